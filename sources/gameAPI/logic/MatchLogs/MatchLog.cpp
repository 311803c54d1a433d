/*
 * Turns a PVP match message into a log entry with guarded getters and lets the player buy back the
 * units of that battle. load() checks the message and marks the entry valid once the required
 * parts have passed. Each recreate method repeats its own can check and posts through
 * sendRecreationRequest(). The two crystal requests are awaited: the object listens for finished
 * requests until onEvent() sees its own or the destructor runs. The request for resources is sent
 * without waiting for its end.
 */
#include "gameAPI/logic/MatchLogs/MatchLog.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"

#include "core/EventIds.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/protocol/KeyValues.h"

#include "pvp_match.pb.h"

#include <algorithm>
#include <cstdint>

namespace gameAPI
{
namespace
{
using game_logic::pvp_match::PVPMatch;

// Hero types 0 to 2 are valid; 3 is the bound in load() and also what getUsedHeroType() answers
// for a bad index.
constexpr int32_t kNoHeroType = 3;

// A unit or technology list of the match, at most 32 groups: type = protocol
// type - 1. A type past the kind's table, a count or a level of 0 is bad data.
template <class Repeated>
bool loadGroups(SimpleArray<MatchLog::Group, MatchLog::kMaxGroups>& out, const Repeated& entries, int32_t numTypes,
                const char* list, const char* matchId)
{
    for (const auto& entry : entries)
    {
        // A protocol type of 1 becomes 0, and a type of 0 becomes -1, which the next check
        // refuses.
        const MatchLog::Group group{int32_t(entry.type()) - 1, int32_t(entry.count()), int32_t(entry.level())};
        if (group.type < 0 || group.type >= numTypes || group.count <= 0 || group.level <= 0)
        {
            ZYR_LOG_WARNING("MatchLog: match '%s': a %s entry of type %d, count %d, level %d; the log is not loaded\n",
                            matchId, list, group.type, group.count, group.level);
            return false;
        }
        // Groups past the limit are dropped without a message, but they have been checked by then:
        // a bad 33rd entry still fails the whole log.
        if (out.canAdd())
            out.pushBack(group);
    }
    return true;
}

// Protocol resource types 1, 2 and 4 are the stored ones; any other gives none.
int32_t storedType(int32_t proto)
{
    // numResourceTypes stands for no type. It is not a valid index, so callers have to compare
    // with it before they use the result on an array.
    switch (proto)
    {
    case 1:
        return resources::titan;
    case 2:
        return resources::energy;
    case 4:
        return resources::antimatter;
    default:
        return resources::numResourceTypes;
    }
}

template <class T>
bool inRange(int32_t index, const T& list)
{
    // The sign is tested first, as the cast would turn a negative index into a large positive one.
    return index >= 0 && uint32_t(index) < uint32_t(list.size());
}
}  // namespace

// Returns false at the first part that is refused. Fields read up to then keep their new values,
// but mValid is not set by that call.
bool MatchLog::load(const PVPMatch& match)
{
    mMatchId = match.match_id().c_str();
    mTime = match.time();
    mStartTime = match.start_time();
    mCanRecreateUnits = match.can_recreate_units();

    if (!mAttacker.load(&match.attacker_player_info()) || !mDefender.load(&match.defenser_player_info()))
        return false;

    mStars = int32_t(match.num_stars());
    mTrophies = match.num_trophies();
    mDestroyedPercent = int32_t(match.destroyed_percent());
    mAttackerWin = match.is_attacker_win();
    mSpaceBaseDetected = match.is_space_base_detected();
    mSpaceAttack = match.is_space_attack();
    mStarBasePower = match.star_base_power();
    mCorpMassacreCredits = match.corp_massacre_data().credits();
    mPlayerMassacreCredits = match.massacre_data().credits();
    // The player's VIP level raises the blue credits of both massacres.
    if (const StarBase* base = profile::getStarBase())
        for (uint32_t* credits : {&mCorpMassacreCredits, &mPlayerMassacreCredits})
        {
            // getAbilityBonus() changes a signed value in place, so the credits are limited to
            // INT32_MAX before it and to 0 after it. With a bonus of 25 percent, 400 become 500.
            // If it returns false, the credits stay exactly as sent.
            int32_t value = int32_t(std::min<uint32_t>(*credits, INT32_MAX));
            if (base->getVip().getAbilityBonus(value, Vip::atBlueCreditsBonus))
                *credits = uint32_t(std::max(value, 0));
        }
    mNew = match.is_new();

    const char* id = mMatchId.c_str();
    // The lists are read in this order and the first bad entry ends the loading, so the later
    // lists then stay unread.
    if (!loadGroups(mSpawnedUnits, match.spawned_units(), units::numUnitTypes, "spawned unit", id) ||
        !loadGroups(mSavedUnits, match.saved_units(), units::numUnitTypes, "saved unit", id) ||
        !loadGroups(mUsedTechs, match.used_techs(), techs::numTechTypes, "used technology", id))
        return false;

    for (const auto& entry : match.used_heroes())
    {
        // Protocol types 1 to 3 become 0 to 2; anything else, or a level below 1, fails the log as
        // a bad group does.
        const UsedHero hero{int32_t(entry.hero_type()) - 1, int32_t(entry.level()), entry.timestamp()};
        if (hero.type < 0 || hero.type >= kNoHeroType || hero.level < 1)
        {
            ZYR_LOG_WARNING("MatchLog: match '%s': a used hero of type %d, level %d; the log is not loaded\n", id,
                            hero.type, hero.level);
            return false;
        }
        mUsedHeroes.push_back(hero);
    }

    for (const auto& entry : match.grab_resources())
    {
        const int32_t proto = int32_t(entry.type());
        const int32_t type = storedType(proto);
        // Has to come before the array access below. An unknown type fails the log here, while one
        // among the recreation costs further down is merely skipped.
        if (type == resources::numResourceTypes)
        {
            ZYR_LOG_WARNING("MatchLog: match '%s': grabbed resources of type %d; the log is not loaded\n", id, proto);
            return false;
        }
        // The amounts are unsigned on the wire; a sum past what the log
        // holds is kept at its largest value.
        const int64_t sum = int64_t(mGrabResources[type]) + int64_t(entry.count());
        if (sum > INT32_MAX)
        {
            ZYR_LOG_WARNING("MatchLog: match '%s': grabbed resources of type %d add up past %d; kept at %d\n", id,
                            proto, INT32_MAX, INT32_MAX);
            mGrabResources[type] = INT32_MAX;
        }
        else
            mGrabResources[type] = int32_t(sum);
    }

    mValue12 = match.value_12();
    mAttackerId = match.attacker_player_id().c_str();
    mDefenderId = match.defenser_player_id().c_str();
    mRevenge = match.is_revenge();
    mAttackerCorpId = match.attacker_corp_id().c_str();
    mAttackerCorpName = match.attacker_corp_name().c_str();
    if (match.has_attacker_corp_crystals())
        mAttackerCorpCrystals = int32_t(match.attacker_corp_crystals());
    mDefenderCorpId = match.defenser_corp_id().c_str();
    mDefenderCorpName = match.defenser_corp_name().c_str();
    mDeleted = match.is_deleted();
    mSharingCountdown = match.sharing_countdown();

    if (match.has_units_recreation_resource())
    {
        const int32_t proto = int32_t(match.units_recreation_resource().type());
        // An unknown type is kept as numResourceTypes. It then equals none of the types that
        // canRecreateUnitsForResource() goes through, so the count is added to no price.
        mRecreationResourceType = storedType(proto);
        mRecreationResourceCount = int32_t(match.units_recreation_resource().count());
    }
    // Stored only when sent, so that a missing price does not turn into a price of 0. The crystal
    // checks refuse a negative price.
    if (match.has_units_recreation_cost_crystals())
        mRecreationCrystals = int32_t(match.units_recreation_cost_crystals());
    if (match.has_units_recreation_cost_crystals_without_discount())
        mRecreationCrystalsWithoutDiscount = int32_t(match.units_recreation_cost_crystals_without_discount());
    if (match.has_units_recreation_time())
        mRecreationTime = int32_t(match.units_recreation_time());
    // Only the three stored resources have a place.
    for (const auto& entry : match.techs_recreation_cost())
    {
        const int32_t proto = int32_t(entry.type());
        const int32_t type = storedType(proto);
        // Assigned and not added, so the last entry of a type counts, unlike with the grabbed
        // resources.
        if (type < resources::numResourceTypes)
            mTechsRecreationCost[type] = int32_t(entry.count());
    }
    if (match.has_need_show_ads())
        mShowAds = match.need_show_ads();
    mBuyer = match.is_buyer() != 0;

    // What follows, the reward modules and the video, is optional and can no longer make the log
    // fail.
    mValid = true;

    // The log is loaded once; a second load would keep the first modules.
    if (ZYR_CHECK_TEXT(mRewardModules.empty(), "mRewardModules.empty()"))
        for (const auto& entry : match.rewards_modules().modules())
        {
            // Counts the modules kept, so one that does not load takes no room from those after
            // it.
            if (mRewardModules.size() >= kMaxRewardModules)
                break;
            auto module = std::make_unique<Module>();
            if (!module->load(&entry))
            {
                ZYR_LOG_WARNING("MatchLog: match '%s': a reward module does not load; it is left out\n", id);
                continue;
            }
            mRewardModules.push_back(std::move(module));
        }

    // The forced video after the battle: the first video of that kind.
    for (const auto& video : match.player_video().videos())
    {
        // Videos of other types are passed over. From the first of type 1 come the id and the sum
        // of its reward items of type 1; the break then keeps a later video from replacing the id
        // or adding to the crystals.
        if (video.video_type() != 1)
            continue;
        mForceVideoId = video.forced_ads_video().video_id().c_str();
        for (const auto& item : video.forced_ads_video().reward().items())
            if (item.item_type() == 1)
                mForceVideoCrystals += item.count();
        break;
    }
    return true;
}

// The 0 is a fixed answer and says nothing about the value before.
int32_t MatchLog::setSharingCountdown(uint32_t value)
{
    mSharingCountdown = value;
    return 0;
}

// Writes one getter that reports an index outside the list with Text and answers Default instead
// of reading. Text is passed in because the message names the list, and for heroes the parameter
// is called index.
#define QOR_GROUP_GETTER(Name, List, Field, Default, Text)                                                             \
    int32_t MatchLog::Name(int32_t group) const                                                                        \
    {                                                                                                                  \
        if (!ZYR_CHECK_TEXT(inRange(group, List), Text))                                                               \
            return Default;                                                                                            \
        return List[uint32_t(group)].Field;                                                                            \
    }

// The type getters answer the number of types for a bad index, which is itself no valid type;
// counts and levels answer 0.
QOR_GROUP_GETTER(getSpawnedUnitType, mSpawnedUnits, type, units::numUnitTypes,
                 "group >= 0 && group < mSpawnedUnits.size()")
QOR_GROUP_GETTER(getSpawnedUnitCount, mSpawnedUnits, count, 0, "group >= 0 && group < mSpawnedUnits.size()")
QOR_GROUP_GETTER(getSpawnedUnitLevel, mSpawnedUnits, level, 0, "group >= 0 && group < mSpawnedUnits.size()")
QOR_GROUP_GETTER(getSavedUnitType, mSavedUnits, type, units::numUnitTypes, "group >= 0 && group < mSavedUnits.size()")
QOR_GROUP_GETTER(getSavedUnitCount, mSavedUnits, count, 0, "group >= 0 && group < mSavedUnits.size()")
QOR_GROUP_GETTER(getSavedUnitLevel, mSavedUnits, level, 0, "group >= 0 && group < mSavedUnits.size()")
QOR_GROUP_GETTER(getUsedTechType, mUsedTechs, type, techs::numTechTypes, "group >= 0 && group < mUsedTechs.size()")
QOR_GROUP_GETTER(getUsedTechCount, mUsedTechs, count, 0, "group >= 0 && group < mUsedTechs.size()")
QOR_GROUP_GETTER(getUsedTechLevel, mUsedTechs, level, 0, "group >= 0 && group < mUsedTechs.size()")
QOR_GROUP_GETTER(getUsedHeroType, mUsedHeroes, type, kNoHeroType, "index >= 0 && index < mUsedHeroes.size()")
QOR_GROUP_GETTER(getUsedHeroLevel, mUsedHeroes, level, 0, "index >= 0 && index < mUsedHeroes.size()")
#undef QOR_GROUP_GETTER

uint32_t MatchLog::getUsedHeroTimestamp(int32_t index) const
{
    // Written out by hand because the macro's getters return int32_t and a timestamp is unsigned.
    if (!ZYR_CHECK_TEXT(inRange(index, mUsedHeroes), "index >= 0 && index < mUsedHeroes.size()"))
        return 0;
    return mUsedHeroes[uint32_t(index)].timestamp;
}

// The log keeps ownership, so the pointer is good only as long as the log lives; a bad index gives
// null.
Module* MatchLog::getRewardModule(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(inRange(index, mRewardModules), "index >= 0 && index < mRewardModules.size()"))
        return nullptr;
    return mRewardModules[uint32_t(index)].get();
}

int32_t MatchLog::getGrabResources(int32_t resourceType) const
{
    // The resource type is the array's index, so numResourceTypes itself, the value for no type,
    // has to be refused too.
    if (!ZYR_CHECK_TEXT(resourceType >= 0 && resourceType < resources::numResourceTypes,
                        "resourceType < resources::numResourceTypes"))
        return 0;
    return mGrabResources[resourceType];
}

int32_t MatchLog::getTechsRecreationCostByResource(int32_t resourceType) const
{
    if (!ZYR_CHECK_TEXT(resourceType >= 0 && resourceType < resources::numResourceTypes,
                        "resourcesType >= 0 && resourcesType < resources::numResourceTypes"))
        return 0;
    return mTechsRecreationCost[resourceType];
}

// Reads the discount from the "attack" config. A missing entry and a negative number are both
// reported and answer 0, so a caller gets no negative percentage.
int32_t MatchLog::getInfo_unitsRecreationCrystalsDiscountPercent()
{
    const plist::Elem info = plist::getElem(config::getConfigByName("attack"), "after_pvp_units_cost_discount");
    if (!ZYR_CHECK_TEXT(bool(info), "info.isValid()"))
        return 0;
    const int32_t discountPercent = plist::getInt(info, 0);
    if (!ZYR_CHECK(discountPercent >= 0))
        return 0;
    return discountPercent;
}

MatchLog::~MatchLog()
{
    // The listener is registered only while a crystal request is awaited. Left in place, it would
    // have the event system call a destroyed object.
    if (isRecreationAwaited())
        event::unregListener(EVENT_GS_REQUEST_FINISHED, this);
}

// Units can be bought back only from a base in attack mode whose attack has finished; without a
// star base the answer is false.
bool MatchLog::recreationBaseReady()
{
    const StarBase* base = profile::getStarBase();
    return base && base->getMode() == StarBase::modeAttack &&
           base->getAttackInfo().getStatus() == AttackInfo::sFinished;
}

bool MatchLog::canRecreateUnitsForResource() const
{
    if (!recreationBaseReady())
        return false;
    for (int32_t type = 0; type < resources::numResourceTypes; ++type)
    {
        // The price of a type is its technology cost plus, for the one resource the units cost,
        // the unit cost. What the attacker held and what was grabbed pay for it together. With
        // costs of 300 and 500 the price is 800, and 600 held plus 250 grabbed cover it. One type
        // that falls short refuses the whole purchase.
        int64_t price = mTechsRecreationCost[type];
        if (type == mRecreationResourceType && mRecreationResourceCount > 0)
            price += mRecreationResourceCount;
        if (int64_t(mAttacker.getResource(type)) + mGrabResources[type] < price)
            return false;
    }
    return true;
}

bool MatchLog::recreateUnitsForResource()
{
    if (!ZYR_CHECK_TEXT(canRecreateUnitsForResource(), "can"))
        return false;
    // Not awaited: no handle is kept, so onUnitsRecreationFinish() is not called for this request.
    return sendRecreationRequest("recreate_spawn_units", false);
}

bool MatchLog::canRecreateUnits() const
{
    // Only one awaited request may be open at a time, and asking while one is pending is reported
    // as an error. The check for resources does not look at this.
    if (!ZYR_CHECK_TEXT(!isRecreationAwaited(), "mRecreationUnitsRequest == GS_HANDLE_INVALID"))
        return false;
    return recreationBaseReady() && mRecreationCrystals >= 0;
}

bool MatchLog::canRecreateUnitsForCrystals() const
{
    if (!canRecreateUnits())
        return false;
    // The star base cannot be null here, because canRecreateUnits() has just tested it through
    // recreationBaseReady(). A force unit counter above 0 allows the purchase whatever crystals
    // the attacker has.
    const int32_t forceUnits = profile::getStarBase()->getAttackInfo().getAttackerInfo().getForceUnitCounter();
    return forceUnits > 0 || mAttacker.getCrystals() >= mRecreationCrystals;
}

bool MatchLog::recreateUnitsForCrystals()
{
    if (!ZYR_CHECK_TEXT(canRecreateUnitsForCrystals(), "can"))
        return false;
    return sendRecreationRequest("recreate_spawn_units_instantly", true);
}

bool MatchLog::canRecreateUnitsForCorporationCrystals() const
{
    if (!ZYR_CHECK_TEXT(!isRecreationAwaited(), "mRecreationUnitsRequest == GS_HANDLE_INVALID"))
        return false;
    // Uses the same crystal price but compares it with the corporation's crystals; the force unit
    // counter plays no part here.
    return recreationBaseReady() && mRecreationCrystals >= 0 && mAttackerCorpCrystals >= mRecreationCrystals;
}

bool MatchLog::recreateUnitsForCorporationCrystals()
{
    if (!ZYR_CHECK_TEXT(canRecreateUnitsForCorporationCrystals(), "can"))
        return false;
    return sendRecreationRequest("recreate_units_for_corp_crystals", true);
}

// Posts the action with the match id under the profile's request URL. With await set, the end of
// the request is reported through onEvent().
bool MatchLog::sendRecreationRequest(const char* action, bool await)
{
    SimpleString<256> path;
    path.format("%s/%s", profile::getRequestBaseUrl(), action);
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "match_id", mMatchId.c_str());
    const GSProtocol::Handle handle = protocol::makeRequest(path.c_str(), keys, profile::getGameAPIQueue());
    // Returns before a listener or handle is set, so after a refused post the log is not waiting
    // and the purchase can be tried again.
    if (!ZYR_CHECK_TEXT(handle != GSProtocol::GS_HANDLE_INVALID, "handle != GS_HANDLE_INVALID"))
        return false;
    if (await)
    {
        // Has to be asked before the new handle is stored, or the log would already count as
        // waiting and no listener would be registered.
        if (isRecreationAwaited())
            ZYR_REPORT("!\"mRecreationUnitsRequest invalid!\"");
        else
            event::regListener(EVENT_GS_REQUEST_FINISHED, this);
        mRecreationUnitsRequest = handle;
    }
    return true;
}

void MatchLog::onEvent(unsigned char id, void* data)
{
    // The event comes for other finished requests as well; only the one with the awaited handle
    // gives a response.
    const GSProtocol::Response* response = GSProtocol::takeFinished(id, data, mRecreationUnitsRequest);
    if (!response)
        return;
    // Removed before the handler is told. A handler that starts the next recreation registers the
    // listener again, and a later removal would undo that.
    event::unregListener(EVENT_GS_REQUEST_FINISHED, this);
    // The handler hears of a failed request too; its argument says whether the server answered.
    if (const StarBase* base = profile::getStarBase())
        if (GameAPIEventHandler* handler = base->getEventHandler())
            handler->onUnitsRecreationFinish(GSProtocol::isAnswered(*response));
}
}  // namespace gameAPI
