#include "common/config/Config.h"

#include "common/config/ConfigState.h"
#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/file/File.h"
#include "core/plist/PlistTools.h"
#include "tools/Tools.h"

#include <atomic>
#include <cstring>

namespace config
{
namespace
{
std::atomic<bool> gInited{false};
SimpleString<64> gCacheDirectory;  // "" is the top of the cache storage

using Path = SimpleString<512>;

Path defaultPath(const ConfigInfo& info)
{
    return Path::fromFormat("%s/%s.plist", info.directory, info.name);
}

// The slot of a valid index, or null (reported) before init or beyond the table.
ConfigData* slotOf(uint32_t index)
{
    // Before init the table has no entries, so every index is out of range.
    const uint32_t gNumConfigs = gSlots ? config::gNumConfigs : 0;
    if (!ZYR_CHECK(index < gNumConfigs))
        return nullptr;
    return &gSlots[index];
}

// The same without a report.
ConfigData* findSlot(uint32_t index)
{
    return gSlots != nullptr && index < gNumConfigs ? &gSlots[index] : nullptr;
}

void destroy(plist::Element*& element)
{
    if (element)
        plist::destroyElement(element);
    element = nullptr;
}

// The cached copy's path: in the cache directory, else at the top of the
// cache storage.
Path cachedCopyPath(const ConfigInfo& info)
{
    Path path = getCachePath(info.name);
    if (!gCacheDirectory.empty() && !file::isExists(file::stCache, path.c_str()))
        path = Path::fromFormat("%s.plist", info.name);
    return path;
}

// Takes the bytes as the config's next version unless they are the current
// ones (same MD5). False, with the reason, when they do not load as a
// property list.
bool takeVersion(ConfigData& slot, const uint8_t* data, uint32_t size, plist::LoadError& error)
{
    error = plist::LoadError::None;
    const MD5Text md5 = md5Of(data, size);
    if (md5 == slot.md5Value)
        return true;
    plist::Element* root = plist::load(data, size, nullptr, &error);
    if (!root)
        return false;
    destroy(slot.downloaded);
    slot.downloaded = root;
    slot.md5Value = md5;
    slot.needSaveToCache = false;
    return true;
}

// The cached copy wins; an empty or missing one falls back to the default
// copy in the application data. A cached copy that does not load (cut short
// by an interrupted write, damaged) is treated as absent: it is removed, with
// one warning, so that the intact default copy is used now and on later runs.
void loadSlot(ConfigData& slot)
{
    const Path cached = cachedCopyPath(*slot.info);
    plist::LoadError error = plist::LoadError::None;
    uint32_t size = 0;
    file::ReadStatus status = file::ReadStatus::Read;
    uint8_t* data = file::readWhole(file::stCache, cached.c_str(), &size, &status);
    // No cached copy is the usual case; one that is there but does not read is worth a word.
    if (!data && status != file::ReadStatus::Missing)
        ZYR_LOG_WARNING("Cached config '%s' in storage 'Cache' %s; the default copy is used\n", cached.c_str(),
                        file::describeReadStatus(status));
    if (data && size > 0)
    {
        const bool taken = takeVersion(slot, data, size, error);
        zyr_free(data);
        if (taken)
            return;
        ZYR_LOG_WARNING("Cached config '%s' in storage 'Cache' does not load (%s); it is removed and the default "
                        "copy is used\n",
                        cached.c_str(), plist::describeLoadError(error));
        file::remove(file::stCache, cached.c_str());
        data = nullptr;
    }
    zyr_free(data);
    const Path fallback = defaultPath(*slot.info);
    size = 0;
    data = file::readWhole(file::stData, fallback.c_str(), &size, &status);
    if (!data)
    {
        ZYR_LOG_WARNING("Fail to load config '%s' from cache! Its default copy '%s' in storage 'Data' %s\n",
                        slot.info->name, fallback.c_str(), file::describeReadStatus(status));
        return;
    }
    if (!takeVersion(slot, data, size, error))
    {
        ZYR_LOG_WARNING("Config '%s' in storage 'Data' does not load (%s)\n", fallback.c_str(),
                        plist::describeLoadError(error));
        // Recorded, so that the same bytes are not loaded and reported again.
        slot.md5Value = md5Of(data, size);
    }
    zyr_free(data);
}

void saveDataToCache(ConfigData& slot)
{
    if (!slot.root)
        return;
    if (tools::savePlistToFile(getCachePath(slot.info->name).c_str(), file::stCache, slot.root, true))
        ZYR_LOG_INFO("Config with name '%s' was successfully cached.\n", slot.info->name);
    slot.needSaveToCache = false;
}

plist::Elem valueAt(uint32_t index, const char* path)
{
    const ConfigData* slot = findSlot(index);
    if (!slot || !slot->root)
        return {};
    return plist::getElemByPath(plist::Elem(slot->root), path);
}
}  // namespace

const ConfigInfo gConfigInfos[gNumConfigs] = {
    {"config", "configs", 1, 1},
    {"content", "configs", 1, 1},
    {"sounds", "configs", 1, 1},
    {"purchases", "configs", 1, 1},
    {"buildings", "configs/logic", 0, 1},
    {"buildings_limited_time", "configs/logic", 0, 1},
    {"buildings_mercenary", "configs/logic", 0, 1},
    {"building_limits", "configs/logic", 0, 1},
    {"mining", "configs/logic", 0, 1},
    {"star_port", "configs/logic", 0, 1},
    {"star_port_ship", "configs/logic", 0, 1},
    {"towers", "configs/logic", 0, 1},
    {"units", "configs/logic", 0, 1},
    {"heroes", "configs/logic", 0, 1},
    {"technologies", "configs/logic", 0, 1},
    {"garbage", "configs/logic", 0, 1},
    {"decorations", "configs/logic", 0, 1},
    {"decoration_limit", "configs/logic", 0, 1},
    {"resources", "configs/logic", 0, 1},
    {"corporateHQ", "configs/logic", 0, 1},
    {"shield", "configs/logic", 0, 1},
    {"attack", "configs/logic", 0, 1},
    {"revenge", "configs/logic", 0, 1},
    {"advisor_premium", "configs/logic", 0, 1},
    {"resource_pack_shop", "configs/logic", 0, 1},
    {"corporation_bonuces", "configs/logic", 0, 1},
    {"production_boosts", "configs/logic", 0, 1},
    {"buildings_crystals", "configs/logic", 0, 1},
    {"resource_crystals", "configs/logic", 0, 1},
    {"command_center", "configs/logic", 0, 1},
    {"tech_facility", "configs/logic", 0, 1},
    {"achievements", "configs/logic", 0, 1},
    {"quests", "configs/logic", 0, 1},
    {"corporations", "configs/logic", 0, 1},
    {"modules", "configs/logic", 0, 1},
    {"swearing", "configs/logic", 0, 1},
    {"backgrounds", "configs/logic", 0, 1},
    {"ad", "configs/logic", 0, 1},
    {"pvp_duel", "configs/logic", 0, 1},
    {"missions", "configs/logic", 0, 1},
    {"daily_rewards", "configs/logic", 0, 1},
    {"mini_boosts", "configs/logic", 0, 1},
    {"pvp_duel_tournament", "configs/logic", 0, 1},
    {"offer_for_advisor", "configs/logic", 0, 1},
    {"player_settings", "configs/logic", 0, 1},
    {"ratings", "configs/logic", 0, 1},
    {"corporation_war", "configs/logic", 0, 1},
    {"supply_packs", "configs/logic", 0, 1},
    {"building_level_limits", "configs/logic", 0, 1},
    {"space_star_base", "configs/logic", 0, 1},
    {"research_unlocks", "configs/logic", 0, 1},
    {"space_shuttle", "configs/logic", 0, 1},
    {"special_offers", "configs/logic", 0, 1},
    {"resources_without_storage_shop", "configs/logic", 0, 1},
    {"defense_mode", "configs/logic", 0, 1},
    {"corp_massacre", "configs/logic", 0, 1},
    {"massacre", "configs/logic", 0, 1},
    {"vip", "configs/logic", 0, 1},
    {"strongest_top", "configs/logic", 0, 1},
    {"league_tournament", "configs/logic", 0, 1},
    {"artifact_protection", "configs/logic", 0, 1},
    {"corporation_league", "configs/logic", 0, 1},
};

CriticalSection* gLock = nullptr;
ConfigData* gSlots = nullptr;
GSProtocol::Handle gRequest = GSProtocol::GS_HANDLE_INVALID;

MD5Text md5Of(const void* data, uint32_t size)
{
    SimpleString<33> hex;
    tools::md5Hex(data, size, hex);
    return MD5Text(hex);
}

void init()
{
    if (!ZYR_CHECK(!gInited))
        return;
    gLock = task::createCriticalSection();
    {
        CriticalSectionLock lock(gLock);
        gInited = true;
        gRequest = GSProtocol::GS_HANDLE_INVALID;
        gCacheDirectory.clear();
        gSlots = new ConfigData[gNumConfigs];
        for (uint32_t i = 0; i < gNumConfigs; ++i)
            gSlots[i].info = &gConfigInfos[i];
    }
    event::regCallback(EVENT_APP_ACTIVE, onEvent);
    event::regCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    loadFromCache(kAllConfigs);
    processDownloaded(kAllConfigs);
}

void shutdown()
{
    if (!gInited)
        return;
    {
        CriticalSectionLock lock(gLock);
        for (uint32_t i = 0; i < gNumConfigs; ++i)
        {
            destroy(gSlots[i].root);
            destroy(gSlots[i].downloaded);
        }
        delete[] gSlots;
        gSlots = nullptr;
        gInited = false;
        gRequest = GSProtocol::GS_HANDLE_INVALID;
    }
    event::unregCallback(EVENT_APP_ACTIVE, onEvent);
    event::unregCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    task::destroyCriticalSection(gLock);
    gLock = nullptr;
    gCacheDirectory.clear();
}

bool isInited()
{
    return gInited;
}

int32_t getNum()
{
    CriticalSectionLock lock(gLock);
    return gInited ? int32_t(gNumConfigs) : 0;
}

plist::Element* getConfig(uint32_t index)
{
    CriticalSectionLock lock(gLock);
    const ConfigData* slot = slotOf(index);
    return slot ? slot->root : nullptr;
}

const ConfigInfo* getConfigInfo(uint32_t index)
{
    CriticalSectionLock lock(gLock);
    const ConfigData* slot = slotOf(index);
    return slot ? slot->info : nullptr;
}

bool isCheckForUpdate(uint32_t index)
{
    CriticalSectionLock lock(gLock);
    const ConfigData* slot = slotOf(index);
    return slot && slot->info->checkForUpdate == 1;
}

const char* getName(uint32_t index)
{
    CriticalSectionLock lock(gLock);
    const ConfigData* slot = findSlot(index);
    return slot ? slot->info->name : nullptr;
}

const char* getMD5(uint32_t index)
{
    CriticalSectionLock lock(gLock);
    const ConfigData* slot = findSlot(index);
    return slot ? slot->md5Value.c_str() : nullptr;
}

int32_t getIndexByName(const char* name)
{
    CriticalSectionLock lock(gLock);
    if (!name || !gSlots)
        return -1;
    for (uint32_t i = 0; i < gNumConfigs; ++i)
        if (strcmp(gConfigInfos[i].name, name) == 0)
            return int32_t(i);
    return -1;
}

plist::Element* getConfigByName(const char* name)
{
    const int32_t index = getIndexByName(name);
    return index < 0 ? nullptr : getConfig(uint32_t(index));
}

bool getBool(uint32_t index, const char* path, bool def)
{
    CriticalSectionLock lock(gLock);
    return plist::getBool(valueAt(index, path), def);
}

int32_t getInt(uint32_t index, const char* path, int32_t def)
{
    CriticalSectionLock lock(gLock);
    return plist::getInt(valueAt(index, path), def);
}

float getFloat(uint32_t index, const char* path, float def)
{
    CriticalSectionLock lock(gLock);
    return plist::getFloat(valueAt(index, path), def);
}

const char* getString(uint32_t index, const char* path, const char* def)
{
    CriticalSectionLock lock(gLock);
    return plist::getString(valueAt(index, path), def);
}

SimpleString<512> getCachePath(const char* name)
{
    CriticalSectionLock lock(gLock);
    if (gCacheDirectory.empty())
        return Path::fromFormat("%s.plist", name);
    return Path::fromFormat("%s/%s.plist", gCacheDirectory.c_str(), name);
}

void setDirectory(const char* dirName)
{
    if (!ZYR_CHECK(dirName))
        return;
    {
        CriticalSectionLock lock(gLock);
        if (gCacheDirectory == dirName)
            return;
        gCacheDirectory = dirName;
        if (!gCacheDirectory.empty() && !file::isDirectory(file::stCache, gCacheDirectory.c_str()))
            file::createDirectory(file::stCache, gCacheDirectory.c_str());
    }
    loadFromCache(kAllConfigs);
    processDownloaded(kAllConfigs);
}

const char* getDirectory()
{
    CriticalSectionLock lock(gLock);
    return gCacheDirectory.c_str();
}

void loadFromCache(uint64_t mask)
{
    CriticalSectionLock lock(gLock);
    for (uint32_t i = 0; i < gNumConfigs && gSlots; ++i)
        if (inMask(mask, i))
            loadSlot(gSlots[i]);
}

void processDownloaded(uint64_t mask)
{
    uint64_t replaced = 0;
    {
        CriticalSectionLock lock(gLock);
        for (uint32_t i = 0; i < gNumConfigs && gSlots; ++i)
        {
            ConfigData& slot = gSlots[i];
            if (!inMask(mask, i) || !slot.downloaded)
                continue;
            if (slot.root)
            {
                ZYR_LOG_INFO("Config with name '%s' has been updated\n", slot.info->name);
                destroy(slot.root);
            }
            slot.root = slot.downloaded;
            slot.downloaded = nullptr;
            if (slot.needSaveToCache)
                saveDataToCache(slot);
            replaced |= uint64_t(1) << i;
        }
    }
    // Outside the lock: handlers run under the bus's lock and may read configs.
    event::fireEvent(EVENT_CONFIGS_APPLIED, &replaced);
}

bool setConfig(uint32_t index, plist::Element* root, const MD5Text& md5)
{
    CriticalSectionLock lock(gLock);
    ConfigData* slot = slotOf(index);
    if (!slot)
        return false;
    // The caller may hand back the tree the slot already holds.
    if (slot->downloaded != root)
        destroy(slot->downloaded);
    if (slot->root != root)
        destroy(slot->root);
    slot->downloaded = nullptr;
    slot->root = root;
    slot->md5Value = md5;
    slot->needSaveToCache = false;
    if (root && md5.empty())
    {
        uint32_t length = 0;
        if (uint8_t* bytes = plist::save(root, true, &length))
        {
            slot->md5Value = md5Of(bytes, length);
            zyr_free(bytes);
        }
    }
    if (slot->info->saveToCache == 1)
        saveDataToCache(*slot);
    return true;
}
}  // namespace config
