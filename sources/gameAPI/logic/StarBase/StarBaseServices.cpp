// The star base's placed objects besides buildings (garbage and
// decorations) with their registries and loading, and the small player
// services: the guest record, chat moderation, seen markers, the rate popup,
// interface analytics, want-flags and the watched-video counter.

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/Decoration/Decoration.h"
#include "gameAPI/logic/Garbage/Garbage.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/processes/Process.h"
#include "gameAPI/protocol/protocol.h"
#include "network/GSProtocol/ServerTime.h"

#include "profile_data.pb.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace gameAPI
{
namespace
{
using protocol::NamedUniParam;

constexpr int32_t kFreeVideoCooldownSeconds = 86400;
// Used when "player_settings" gives no "video_watch_freebie_count".
constexpr int32_t kDefaultFreeVideoCount = 15;

// Shared by the garbage and decoration registries. A null, an object already listed or a full list
// is reported and gives false with the list unchanged, so the searches below can call methods on
// entries without testing them for null, and one removal is enough to take an object out.
template <class T, uint32_t N>
bool addTo(SimpleArray<T*, N>& list, T* object)
{
    if (!ZYR_CHECK_TEXT(object && list.find(object) < 0 && list.canAdd(), "object && find(object) < 0 && canAdd()"))
        return false;
    list.pushBack(object);
    return true;
}

template <class T, uint32_t N>
void removeFrom(SimpleArray<T*, N>& list, T* object)
{
    // find gives a negative index for an object that is not listed; the sign is tested before the
    // cast, which would turn it into a huge position.
    const int32_t index = list.find(object);
    if (ZYR_CHECK(index >= 0))
        list.removeAt(uint32_t(index), true);
}

int32_t configInt(const char* configName, const char* key, int32_t def)
{
    plist::Element* root = config::getConfigByName(configName);
    return plist::getInt(plist::getElem(root, key), def);
}

// The profile keeps times and durations unsigned, the base keeps them signed. A plain cast of
// 4294967295 would give -1, a moment long past; here it becomes 2147483647, so a ban with a very
// distant end still holds.
int32_t clampToInt(uint32_t value)
{
    return int32_t(std::min<uint32_t>(value, INT32_MAX));
}
}  // namespace

bool GuestInfo::load(const game_logic::profile_data::ProfileData* profile)
{
    if (!ZYR_CHECK_TEXT(mStarBase && mStarBase->getMode() == StarBase::modeGuest,
                        "mStarBase && mStarBase->getMode() == StarBase::modeGuest"))
        return false;
    if (!ZYR_CHECK_TEXT(profile && mStarBase, "info && mStarBase"))
        return false;
    // A profile without guest data still passes a valid address here: protobuf returns a default
    // message for an unset field.
    return mPlayerInfo.load(&profile->guest_mode_data().player_info());
}

// ---- Registries ----

bool StarBase::addGarbage(Garbage* garbage)
{
    return addTo(mGarbages, garbage);
}

void StarBase::removeGarbage(Garbage* garbage)
{
    removeFrom(mGarbages, garbage);
}

Garbage* StarBase::getGarbageByIndex(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < int32_t(mGarbages.size()), "index >= 0 && index < (int)mGarbages.size()"))
        return nullptr;
    return mGarbages[uint32_t(index)];
}

Garbage* StarBase::getGarbageByUID(uint32_t uid) const
{
    for (Garbage* garbage : mGarbages)
        if (garbage->getUID() == uid)
            return garbage;
    return nullptr;
}

// Tells whether a remembered pointer still stands for the same object. The registry is searched by
// address alone, so a pointer to a destroyed object is not read unless the address is listed. The
// UID then tells the remembered object from a newer one placed at the same address.
bool StarBase::isLiveGarbage(const Garbage* garbage, uint32_t uid) const
{
    return mGarbages.find(const_cast<Garbage*>(garbage)) >= 0 && garbage->getUID() == uid;
}

Garbage* StarBase::createGarbage(int32_t type, const Vec2& cell)
{
    if (!ZYR_CHECK(canChange()) || !ZYR_CHECK(mGarbages.canAdd()))
        return nullptr;
    return Garbage::create(type, this, cell);
}

bool StarBase::addDecoration(Decoration* decoration)
{
    return addTo(mDecorations, decoration);
}

void StarBase::removeDecoration(Decoration* decoration)
{
    removeFrom(mDecorations, decoration);
}

int32_t StarBase::getDecorationsCountOfType(int32_t type) const
{
    // A type out of range gives -1, which a caller can tell from 0, a valid type with no
    // decorations.
    if (!ZYR_CHECK_TEXT(type >= 0 && type < Decoration::numDecorationTypes,
                        "decorationType < Decoration::numDecorationTypes"))
        return -1;
    return int32_t(std::count_if(mDecorations.begin(), mDecorations.end(),
                                 [type](const Decoration* d) { return d->getDecorationType() == type; }));
}

Decoration* StarBase::getDecoration(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && uint32_t(index) < mDecorations.size(), "(uint)index < mDecorations.size()"))
        return nullptr;
    return mDecorations[uint32_t(index)];
}

bool StarBase::isLiveDecoration(const Decoration* decoration, uint32_t uid) const
{
    return mDecorations.find(const_cast<Decoration*>(decoration)) >= 0 && decoration->getUID() == uid;
}

Decoration* StarBase::createDecoration(int32_t type, const Vec2& cell)
{
    // Both conditions are tested before the purchase, so a base that can't change or has no room
    // left never reaches Decoration::buy.
    if (!ZYR_CHECK(canChange()) || !ZYR_CHECK(mDecorations.canAdd()))
        return nullptr;
    return Decoration::buy(type, this, cell);
}

Decoration* StarBase::tutorCreateDecoration(int32_t type, const Vec2& cell)
{
    if (!ZYR_CHECK(canChange()) || !ZYR_CHECK(mDecorations.canAdd()))
        return nullptr;
    return Decoration::tutorCreate(type, this, cell);
}

void StarBase::deletePlacedObjects()
{
    // Each pass reads the size again and takes the last entry. The loops end only because
    // destroying an object also takes it out of its list, so a destroy that left the entry there
    // would repeat forever.
    while (!mGarbages.empty())
        Garbage::destroy(mGarbages[mGarbages.size() - 1]);
    while (!mProcesses.empty())
        Process::destroy(mProcesses[mProcesses.size() - 1]);
    while (!mDecorations.empty())
        Decoration::destroy(mDecorations[mDecorations.size() - 1]);
}

// ---- Loading ----

void StarBase::loadPlacedObjects(const game_logic::profile_data::ProfileData& profile)
{
    const auto& record = profile.star_base();
    for (const auto& garbage : record.garbage())
    {
        // A full registry ends this loop only: the remaining garbage records are skipped, and
        // loading goes on with the later kinds. Phantoms go into the same registry, so ordinary
        // garbage, loaded first, has the first claim on the room.
        if (!ZYR_CHECK(mGarbages.canAdd()))
            break;
        Garbage::createFromInfo(&garbage, this);
    }
    // Phantom objects stand on the own base and the bases being edited only.
    if (mMode == modeOwn || mMode == modeDeveloper || mMode == modeEditor)
        for (const auto& phantom : record.phantom_objects())
        {
            if (!ZYR_CHECK(mGarbages.canAdd()))
                break;
            Garbage::createPhantom(&phantom, this);
        }
    // The layout editor places only what it has positions for.
    if (mMode == modeEditor)
    {
        createEditorDecorations(profile);
        return;
    }
    for (const auto& decoration : record.decorations())
    {
        if (!ZYR_CHECK(mDecorations.canAdd()))
            break;
        Decoration::createFromInfo(&decoration, this);
    }
}

// Reads the player's unlocks from mPlayerInfo, so that must be loaded before this runs.
void StarBase::loadServices(const game_logic::profile_data::ProfileData& profile)
{
    mShield.load(&profile);
    mSurfaces.load(&profile);

    mChatBanEnd = clampToInt(profile.chat_ban_end_time());
    for (const std::string& id : profile.ignored_chat_players())
    {
        if (!mIgnoredPlayers.canAdd())
        {
            ZYR_LOG_WARNING("StarBase: the profile ignores more than %u chat players; the rest are dropped\n",
                            kMaxIgnoredPlayers);
            break;
        }
        SimpleString<64>& entry = mIgnoredPlayers.add();
        // One place of the entry's capacity is kept for the terminating zero. A longer id is cut
        // and still takes its entry, but it no longer equals the player's full id.
        const uint32_t length = uint32_t(std::min<size_t>(id.size(), entry.capacity() - 1));
        if (length < id.size())
            ZYR_LOG_WARNING("StarBase: an ignored chat player id of the profile is longer than %u characters; "
                            "it is cut\n",
                            length);
        entry.set(id.c_str(), length);
    }

    mLastRatingsUpdateTime = int32_t(profile.last_ratings_update_time());
    mShowRatePopup = profile.rate_popup_needed();
    mWarGamesUnlocked = mPlayerInfo.getUnlocks().getState(Unlocks::RAID) == Unlocks::OPENED;
    // The has_ tests keep the member's present value when the profile lacks the field; an
    // unguarded read would overwrite it with the protobuf default.
    if (profile.has_shield_reset_needed())
        mShieldResetNeeded = profile.shield_reset_needed();
    if (profile.has_is_new_year())
        mNewYear = profile.is_new_year();
    mHeroesDiscountDuration = clampToInt(profile.heroes_discount_duration());
    if (profile.has_periodic_event())
    {
        mEventShipStart = profile.periodic_event().start_timestamp();
        mEventShipEnd = profile.periodic_event().finish_timestamp();
    }
}

bool StarBase::isEventShipVisible() const
{
    const int64_t now = GSProtocol::getServerTimeCurrent();
    // Both ends are excluded: with a start of 100 and an end of 200 the ship shows from 101 to
    // 199. mEventBase shows it at any time.
    return (now > mEventShipStart && now < mEventShipEnd) || mEventBase;
}

// ---- Player services ----

void StarBase::ignorePlayerInChat(const char* playerId)
{
    // Only sends the request: mIgnoredPlayers is not changed here. A null id is sent as an empty
    // text.
    protocol::sendStarBaseAction(protocol::sbaChatIgnoreUser, {NamedUniParam("player_id", playerId ? playerId : "")});
}

void StarBase::blamePlayerInChat(const char* playerId)
{
    protocol::sendStarBaseAction(protocol::sbaChatBlameUser, {NamedUniParam("player_id", playerId ? playerId : "")});
}

const char* StarBase::getIgnoredPlayerInChat(int32_t index) const
{
    // Unlike the garbage and decoration getters, an index out of range is not reported and gives
    // an empty text.
    if (index < 0 || uint32_t(index) >= mIgnoredPlayers.size())
        return "";
    return mIgnoredPlayers[uint32_t(index)].c_str();
}

bool StarBase::isBannedInChat() const
{
    // The ban is over at its end second itself, and an end of 0 means no ban.
    return GSProtocol::getServerTimeCurrent() < int64_t(mChatBanEnd);
}

void StarBase::setPlayerSeeHeroesUnlockWindow()
{
    // Zero means the discount has not started, so only the first call sets its end and opening the
    // window again does not prolong it. The sum is limited in 64 bits before it is narrowed. The
    // server is told on every call.
    if (mHeroesDiscountEndTime == 0)
        mHeroesDiscountEndTime =
            int32_t(std::min<int64_t>(GSProtocol::getServerTimeCurrent() + mHeroesDiscountDuration, INT32_MAX));
    protocol::sendStarBaseAction(protocol::sbaPlayerSeeHeroesUnlockWindow);
}

void StarBase::setPlayerSeeTemporaryDroneWindow()
{
    protocol::sendStarBaseAction(protocol::sbaPlayerSeeTemporaryDroneWindow);
}

void StarBase::setPlayerSeeDiscountV2()
{
    protocol::sendStarBaseAction(protocol::sbaPlayerSeeDiscountV2);
}

void StarBase::rateOnPopupCloseWithoutAction()
{
    protocol::sendStarBaseAction(protocol::sbaCloseRateWindow);
}

void StarBase::hudAnalytics(const char* eventType, const char* labelType)
{
    protocol::sendStarBaseAction(protocol::sbaUiAction, {NamedUniParam("event_type", eventType ? eventType : ""),
                                                         NamedUniParam("label_type", labelType ? labelType : "")});
}

int32_t StarBase::getAndClearWantResearchUnlock()
{
    // Reading a want-flag also resets it, so each wish is delivered once. The idle values differ:
    // 0 here, -1 for the upgrade and numBuildingTypes, which is the count and not a type, for the
    // shop.
    return std::exchange(mWantResearchUnlock, 0);
}

int32_t StarBase::getAndClearWantUpgradeInBuilding()
{
    return std::exchange(mWantUpgradeInBuilding, -1);
}

int32_t StarBase::getAndClearWantOpenShopForBuilding()
{
    return std::exchange(mWantOpenShopForBuilding, int32_t(buildings::numBuildingTypes));
}

void StarBase::setVideoWatchCount(int32_t count)
{
    mVideoWatchCount = count;
    // The cooldown starts once, when the count reaches the limit. With a limit of 15, a count of
    // 14 only stores the number, 15 sets the end to now + 86400, and a later 16 leaves that end
    // alone because it is no longer 0.
    if (mFreeVideoCooldownEnd == 0 &&
        count >= configInt("player_settings", "video_watch_freebie_count", kDefaultFreeVideoCount))
        mFreeVideoCooldownEnd =
            int32_t(std::min<int64_t>(GSProtocol::getServerTimeCurrent() + kFreeVideoCooldownSeconds, INT32_MAX));
}
}  // namespace gameAPI
