/*
 * Turns the profile's space map records into items and gives each a sector and a spot that stay
 * the same between starts. load rebuilds the items and the notice; in own mode it goes on to
 * layout, which reads sm.plist, lets layoutItems match the remembered places to the items by key,
 * and writes the file back after a change. The getters read the items through itemAt. The text
 * they return points into the items, so it holds only until the next load.
 */
#include "gameAPI/logic/SpaceMap/SpaceMap.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/file/File.h"
#include "core/plist/PlistTools.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/protocol/protocol.h"
#include "math/Random.h"

#include "profile_data.pb.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace gameAPI
{
namespace
{
constexpr file::StorageType kStorage = file::stDocuments;
// A file child's name is a key of eight hex digits.
constexpr uint32_t kKeyLength = 8;

// `text` of the profile into `out`, cut with a warning past its capacity.
void copyId(SimpleString<64>& out, const std::string& text, const char* what, int32_t record)
{
    // One less than the capacity leaves room for the terminator. Ids that differ only past the
    // limit become equal here and share a place.
    const uint32_t limit = SimpleString<64>::capacity() - 1;
    if (text.size() > limit)
        ZYR_LOG_WARNING("SpaceMap: the profile's space map record %d has a %s of %zu characters; cut to %u\n", record,
                        what, text.size(), limit);
    out.set(text.c_str(), uint32_t(std::min<size_t>(text.size(), limit)));
}

// A coordinate read back from the file, inside 0..1 (NaN as 0).
float unitCoordinate(float value)
{
    // NaN is tested first because std::clamp lets it through: its comparisons with NaN are false.
    // An infinity is clamped to 0 or 1.
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

// The encoded bytes belong to this function and are freed whether or not the write succeeds. After
// a failure the items still keep their places in memory.
bool writeWhole(const plist::Element* root)
{
    uint32_t length = 0;
    uint8_t* bytes = plist::save(root, false, &length);
    if (!bytes)
    {
        ZYR_LOG_WARNING("SpaceMap: could not encode '%s'\n", SpaceMap::kFileName);
        return false;
    }
    const bool ok = file::writeDataWhole(kStorage, SpaceMap::kFileName, bytes, length, false);
    zyr_free(bytes);
    if (!ok)
        ZYR_LOG_WARNING("SpaceMap: could not write '%s' in storage %d; the places stay in memory only\n",
                        SpaceMap::kFileName, int32_t(kStorage));
    else
        ZYR_LOG_INFO("SpaceMap: the places are saved\n");
    return ok;
}
}  // namespace

SpaceMap::SpaceMap(StarBase* starBase) : mStarBase(starBase)
{
    ZYR_FATAL_CHECK(mStarBase != nullptr);
}

SpaceMap::~SpaceMap() = default;

bool SpaceMap::load(const game_logic::profile_data::ProfileData* profile)
{
    if (!profile)
        return false;
    mItems.clear();
    mNewPointNotif = false;
    int32_t index = 0;
    for (const game_logic::profile_data::SpaceMap& record : profile->space_maps())
    {
        Item item;
        item.playerName = record.player_name();
        copyId(item.playerId, record.player_id(), "player id", index);
        item.expiredTimeStamp = record.expire_time();
        // Limited before the cast: 3000000000 becomes 2147483647 instead of a negative count.
        item.antimatter = int32_t(std::min<uint32_t>(record.antimatter_count(), INT32_MAX));
        copyId(item.matchId, record.match_id(), "match id", index);
        // One unseen base sets the notice; later records cannot clear it.
        if (record.has_is_seen() && !mNewPointNotif)
            mNewPointNotif = !record.is_seen();
        if (item.playerId.empty())
            ZYR_LOG_WARNING("SpaceMap: the profile's space map record %d has no player id; it is left out\n", index);
        else
            mItems.push_back(std::move(item));
        ++index;
    }
    // In other modes the items keep sector 0, and sm.plist is neither read nor written.
    if (mStarBase->getMode() == StarBase::modeOwn)
        layout();
    return true;
}

const SpaceMap::Item* SpaceMap::itemAt(int32_t index) const
{
    if (index < 0 || index >= getItemsCount())
    {
        ZYR_REPORT("!\"Invalid space map item index!\"");
        return nullptr;
    }
    return &mItems[size_t(index)];
}

const char* SpaceMap::getPlayerName(int32_t index) const
{
    const Item* item = itemAt(index);
    return item ? item->playerName.c_str() : "";
}

const char* SpaceMap::getPlayerId(int32_t index) const
{
    const Item* item = itemAt(index);
    return item ? item->playerId.c_str() : "";
}

uint64_t SpaceMap::getExpiredTimeStamp(int32_t index) const
{
    const Item* item = itemAt(index);
    return item ? item->expiredTimeStamp : 0;
}

int32_t SpaceMap::getAntimatterCount(int32_t index) const
{
    const Item* item = itemAt(index);
    return item ? item->antimatter : 0;
}

const char* SpaceMap::getMatchId(int32_t index) const
{
    const Item* item = itemAt(index);
    return item ? item->matchId.c_str() : "";
}

int32_t SpaceMap::getSectorId(int32_t index) const
{
    const Item* item = itemAt(index);
    return item ? item->sector : 0;
}

Vec2 SpaceMap::getPosInSector(int32_t index) const
{
    const Item* item = itemAt(index);
    return item ? item->posInSector : Vec2(0, 0);
}

void SpaceMap::sendGalaxyMapHaveSeen()
{
    if (!mNewPointNotif)
        return;
    mNewPointNotif = false;
    protocol::sendStarBaseAction(protocol::sbaSeeSpaceMap);
}

const char* SpaceMap::getNextPlayerId(const char* playerId) const
{
    // The modulo leads from the last item to the first: of three items, i = 2 gives 3 % 3 = 0. A
    // null id skips the loop and ends in the report.
    for (size_t i = 0; playerId && i < mItems.size(); ++i)
        if (strcmp(mItems[i].playerId.c_str(), playerId) == 0)
            return mItems[(i + 1) % mItems.size()].playerId.c_str();
    ZYR_REPORT("!\"Fail to find space map item with this playerId!\"");
    return "";
}

SimpleString<16> SpaceMap::keyOf(const char* playerId)
{
    const uint32_t length = playerId ? uint32_t(strlen(playerId)) : 0;
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(playerId ? playerId : ""), uInt(length));
    SimpleString<16> key;
    // uLong can be 64 bits wide, so the value is cast to fit %x. The zero padding makes every key
    // exactly kKeyLength long, which layoutItems relies on when it cuts the children's names to
    // that length.
    key.format("%08x", uint32_t(crc));
    return key;
}

plist::Element* SpaceMap::readPlaces(const void* data, uint32_t size)
{
    plist::Element* root = data ? tools::loadPlistFromData(data, size, kFileName, kStorage) : nullptr;
    if (root && root->getType() != plist::tDict)
    {
        ZYR_LOG_WARNING("SpaceMap: '%s' in storage %d holds no dictionary; its places are dropped\n", kFileName,
                        int32_t(kStorage));
        plist::destroyElement(root);
        root = nullptr;
    }
    return root ? root : plist::createElement(plist::tDict, nullptr, nullptr);
}

// Works in two passes: first each child of `places` is matched to the items with its key or
// removed, then the items still without a place get a new one. The first pass must come first,
// because it fills the counters by which the second chooses.
bool SpaceMap::layoutItems(std::vector<Item>& items, plist::Elem places)
{
    bool changed = false;
    std::vector<SimpleString<16>> keys(items.size());
    // Starts as true so that an item without an id, which never gets a key, is skipped by both
    // passes; the loop below clears it for the others.
    std::vector<bool> placed(items.size(), true);
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (items[i].playerId.empty())
        {
            ZYR_REPORT("!\"Invalid player id!\"");
            continue;
        }
        keys[i] = keyOf(items[i].playerId.c_str());
        placed[i] = false;
    }
    int32_t counters[kNumSectors] = {};
    std::vector<SimpleString<16>> seen;  // the children's keys met so far
    // `child` moves on only past a kept entry. Removing one brings the next entry to the same
    // index, so advancing then would skip it; the number of entries is read anew each round, as it
    // shrinks.
    for (uint32_t child = 0; child < plist::getNumElems(places);)
    {
        const plist::Elem entry = plist::getElemByIndex(places, child);
        const char* name = plist::getName(entry);
        SimpleString<16> key;
        const uint32_t length = name ? uint32_t(strlen(name)) : 0;
        if (length > kKeyLength)
            ZYR_LOG_WARNING("SpaceMap: '%s' has a child named with %u characters; only its first %u are read\n",
                            kFileName, length, kKeyLength);
        key.set(name ? name : "", std::min(length, kKeyLength));
        // A second child of the same player is no place of its own.
        const bool duplicate = std::any_of(seen.begin(), seen.end(), [&key](const SimpleString<16>& k) {
            return strcmp(k.c_str(), key.c_str()) == 0;
        });
        bool found = false;
        // There is no break: every item with this key takes the place, and each one counts in the
        // sector's counter.
        for (size_t i = 0; !duplicate && i < items.size(); ++i)
        {
            if (placed[i] || strcmp(keys[i].c_str(), key.c_str()) != 0)
                continue;
            // The sector is taken modulo 8 into 0..7, also for a negative number.
            const int32_t sector = plist::getInt(plist::getElem(entry, "sector"), 0) % kNumSectors;
            // The remainder keeps the sign of the stored number, so -3 is still -3 here and
            // becomes 5.
            items[i].sector = sector < 0 ? sector + kNumSectors : sector;
            items[i].posInSector = Vec2(unitCoordinate(plist::getFloat(plist::getElem(entry, "posX"), 0.0f)),
                                        unitCoordinate(plist::getFloat(plist::getElem(entry, "posY"), 0.0f)));
            ++counters[items[i].sector];
            placed[i] = true;
            found = true;
        }
        if (found)
        {
            seen.push_back(key);
            ++child;
            continue;
        }
        plist::removeElemAt(places, child);
        changed = true;
    }
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (placed[i])
            continue;
        // The least filled sector, searched from a random one on; the first of equals.
        const int32_t start = math::randomInt(0, kNumSectors - 1);
        // With counters 2, 1, 1, 0, 0, 3, 1, 1 and start 5, the choice moves from 5 to 6 (1 < 3)
        // and then to 3 (0 < 1); sector 4 only equals it and does not replace it.
        int32_t sector = start;
        for (int32_t step = 1; step < kNumSectors; ++step)
        {
            const int32_t candidate = (start + step) % kNumSectors;
            if (counters[candidate] < counters[sector])
                sector = candidate;
        }
        const float u = math::randomFloat();
        const float v = math::randomFloat();
        // For draws in 0..1, x lies in 0.2..0.8 and y in 0.4..0.9, so a new spot stays off the
        // sector's edges.
        const Vec2 position(0.2f + 0.6f * u, 0.4f + 0.5f * v);
        plist::Elem entry = plist::addDict(places, keys[i].c_str());
        plist::addInt(entry, "sector", sector);
        plist::addFloat(entry, "posX", position.x);
        plist::addFloat(entry, "posY", position.y);
        changed = true;
        // The same player listed again stands at the same place.
        for (size_t j = i; j < items.size(); ++j)
            if (!placed[j] && strcmp(keys[j].c_str(), keys[i].c_str()) == 0)
            {
                items[j].sector = sector;
                items[j].posInSector = position;
                ++counters[sector];
                placed[j] = true;
            }
    }
    return changed;
}

void SpaceMap::layout()
{
    plist::Element* places = nullptr;
    if (file::isExists(kStorage, kFileName))
    {
        uint32_t size = 0;
        uint8_t* bytes = file::readData(kStorage, kFileName, &size);
        if (!bytes)
            ZYR_LOG_WARNING("SpaceMap: '%s' in storage %d cannot be read; its places are dropped\n", kFileName,
                            int32_t(kStorage));
        // Null bytes, like bytes that do not parse, give an empty dictionary: all items are then
        // placed anew, and the old file is overwritten if there is any item to place.
        places = readPlaces(bytes, size);
        zyr_free(bytes);
    }
    else
    {
        places = plist::createElement(plist::tDict, nullptr, nullptr);
    }
    if (layoutItems(mItems, places))
        writeWhole(places);
    plist::destroyElement(places);
}
}  // namespace gameAPI
