/*
 * Holds the calendar of daily rewards and credits a claimed day to the star base. Tables arrive
 * from the profile through load() or from a server answer through onEvent(), and both paths end in
 * loadTable(), which replaces all days and informs the event handler. A claim moves a day from
 * dsCanTake to dsProcessing, and pay() accepts only that state before setting dsTaken. Days
 * without a building are paid inside claimReward(), while a building day waits for
 * onBuildBuilding(). Paying the last day requests a fresh table, and the day-reached event for it
 * is held back until that table is loaded.
 */
#include "gameAPI/logic/DailyRewards/DailyRewards.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/boosts/MiniBoost.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/ActionNames.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/protocol/KeyValues.h"
#include "tools/game_tools/GameTools.h"

#include "daily_rewards.pb.h"
#include "profile_data.pb.h"

#include <algorithm>

namespace gameAPI
{
namespace
{
// The type counts stand for "none" in the getters, so the answer for a missing item cannot be
// mistaken for a type numbered below the count.
constexpr int32_t kNoBuilding = buildings::numBuildingTypes;
constexpr int32_t kNoPowerUp = MiniBoost::numMiniBoostParamTypes;

// Accepts a null base and may return null, so each caller tests the result; the calendar itself
// keeps working without a handler.
GameAPIEventHandler* handlerOf(const StarBase* base)
{
    return base ? base->getEventHandler() : nullptr;
}
}  // namespace

DailyRewards::DailyRewards(StarBase* starBase) : mStarBase(starBase)
{
    // Room for the whole calendar is taken once. loadTable() stops at kMaxDays and clearing a
    // vector keeps its capacity, so adding a day never moves the earlier ones.
    mDays.reserve(kMaxDays);
    event::regListener(EVENT_GS_REQUEST_FINISHED, this);
}

// Defined here rather than in the header because the items own their modules through unique_ptr,
// which needs the complete Module type to delete them.
DailyRewards::~DailyRewards()
{
    // An answer must not reach a base that is gone.
    if (mRequestHandle != GSProtocol::GS_HANDLE_INVALID)
        GSProtocol::cancelRequest(mRequestHandle);
    event::unregListener(EVENT_GS_REQUEST_FINISHED, this);
}

// Reads the config at each call, so a changed "update_time" counts from the next claim or day
// change. For example, "1h" gives 3600, and a missing attribute gives 22 * 3600 = 79200.
int32_t DailyRewards::getUpdateSeconds()
{
    const plist::Elem root = config::getConfigByName("daily_rewards");
    const plist::Elem attr = plist::getElem(root, "update_time");
    if (!ZYR_CHECK_TEXT(bool(attr), "attr.isValid()"))
        return kDefaultUpdateSeconds;
    return int32_t(game_tools::parseConfigTimeStr(plist::getString(attr, "22h")));
}

// Drops the table but leaves the request handle, the waiting module refreshes and
// mDayReachedPending alone. loadTable() clears first and reads that flag afterwards, so resetting
// it here would lose the event of the last day.
void DailyRewards::clear()
{
    // The modules go with their items.
    mDays.clear();
    mResetRewardsTime = 0;
    mRemaining = 0;
    mValid = false;
}

void DailyRewards::load(const game_logic::profile_data::ProfileData* profile)
{
    if (!ZYR_CHECK_TEXT(profile && mStarBase, "false"))
    {
        // Only the flag falls: the old days can still be read through the getters, but
        // checkCanTakeCurrentDay() answers false and update() does nothing.
        mValid = false;
        return;
    }
    loadTable(profile->daily_rewards(), profile->current_daily_reward(), profile->daily_rewards_reset_time());
}

// Flattens the separate reward lists of the message into at most kMaxItems items. The order of the
// blocks decides what is kept: two resources and a building fill the three slots, so a module in
// the same message is left out. Crystals, antimatter and the advisor's rewards lie outside the
// items and are always stored.
void DailyRewards::fillDay(Day& day, const game_logic::daily_rewards::DailyReward& message)
{
    auto room = [&day] { return day.itemCount < kMaxItems; };
    for (const auto& resource : message.resources_rewards())
    {
        if (!room())
            break;
        Item& item = day.items[day.itemCount++];
        item.kind = drResources;
        item.type = resources::fromProtoResourceType(int32_t(resource.resources_type()));
        // The limit is applied while the value is still unsigned, so a large number cannot turn
        // negative in the cast: 3000000000 becomes 2147483647. The other counts below are limited
        // the same way.
        item.percent = int32_t(std::min<uint32_t>(resource.percent(), INT32_MAX));
    }
    // Several buildings are reported, yet the day is still loaded with the first one.
    ZYR_CHECK_TEXT(message.build_rewards_size() <= 1, "data->build_rewards_size() <= 1");
    if (message.build_rewards_size() > 0 && room())
    {
        Item& item = day.items[day.itemCount++];
        item.kind = drBuilding;
        item.type = buildings::typeFromProto(int64_t(message.build_rewards(0).build_type()));
    }
    for (const auto& module : message.module_rewards())
    {
        if (!room())
            break;
        Item& item = day.items[day.itemCount++];
        item.kind = drModule;
        item.module = std::make_unique<Module>();
        item.module->load(&module.applyed_module());
        // The tier comes from the reward entry, not from the module loaded above, so
        // getModuleTier() does not need to look into the module.
        item.moduleTier = Module::tierFromProto(int32_t(module.tier_type()));
    }
    for (const auto& units : message.units_rewards())
    {
        if (!room())
            break;
        Item& item = day.items[day.itemCount++];
        item.kind = drUnits;
        item.type = units::typeFromProto(int32_t(units.units_type()));
        item.count = int32_t(std::min<uint32_t>(units.count(), INT32_MAX));
    }
    if (message.force_units() != 0 && room())
    {
        Item& item = day.items[day.itemCount++];
        item.kind = drUnitProductionAccelerate;
        item.count = int32_t(std::min<uint32_t>(message.force_units(), INT32_MAX));
    }
    if (message.mini_boost_type() != 0 && room())
    {
        MiniBoost::Key key;
        MiniBoost::fromProtoType(int32_t(std::min<uint32_t>(message.mini_boost_type(), INT32_MAX)), key);
        Item& item = day.items[day.itemCount++];
        item.kind = drBoost;
        item.type = key.type;
        item.target = key.param;
    }
    day.crystals = int32_t(std::min<uint32_t>(message.crystals(), INT32_MAX));
    day.antimatter = int32_t(std::min<uint32_t>(message.antimatter(), INT32_MAX));
    day.advisorCrystals = int32_t(std::min<uint32_t>(message.adviser_rewards().crystals(), INT32_MAX));
    ResourceWS::load(day.advisorResources, message.adviser_rewards().resources());
    // Claimed is tested first, so a day marked both claimed and available counts as taken and
    // cannot be claimed again.
    day.state = message.is_claimed() ? dsTaken : message.is_available() ? dsCanTake : dsNotAvailable;
}

void DailyRewards::loadTable(const google::protobuf::RepeatedPtrField<game_logic::daily_rewards::DailyReward>& days,
                             uint32_t currentDay, uint32_t resetTime)
{
    clear();
    for (const game_logic::daily_rewards::DailyReward& message : days)
    {
        // Days beyond the thirtieth are dropped, and those already read stay in use.
        if (!ZYR_CHECK_TEXT(mDays.size() < kMaxDays, "canAdd()"))
            break;
        mDays.emplace_back();
        Day& day = mDays.back();
        fillDay(day, message);
        const uint32_t index = uint32_t(mDays.size() - 1);
        // Relies on the order of DayState: dsCanTake and dsTaken lie below dsProcessing,
        // dsNotAvailable above it. A day that is not available is therefore not marked current
        // even when the server's index points at it.
        day.current = index == currentDay && day.state < dsProcessing;
        if (day.current)
            mCurrentDay = index;
    }
    mResetRewardsTime = resetTime;
    ZYR_CHECK_TEXT(mResetRewardsTime > 0, "mResetRewardsTime > 0");
    // Widened to a signed 64-bit value before subtracting, so the difference is not taken in
    // unsigned 32-bit arithmetic. A reset time of 1600 at server time 1000 leaves 600 seconds.
    mRemaining = double(int64_t(mResetRewardsTime) - game_tools::getServerTime());
    mValid = !mDays.empty();
    if (!mValid)
        return;
    // The handler is called only after the days, the current index, the timer and mValid are set,
    // so it can query the new table from inside the callback. An empty table returns before this
    // point and keeps mDayReachedPending for a later one.
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
    {
        handler->onDailyRewardsLoaded();
        if (mDayReachedPending)
            handler->onDailyRewardsDayReached(int32_t(mCurrentDay));
    }
    mDayReachedPending = false;
}

bool DailyRewards::takeUpdateAnswer(const uint8_t* data, int32_t size)
{
    game_logic::daily_rewards::DailyRewards message;
    // Parsing goes into a local message, so mDays is not touched unless the whole body was read.
    if (!data || size < 0 || !message.ParseFromArray(data, size))
        return false;
    loadTable(message.rewards(), message.current_day(), message.reset_rewards_time());
    return true;
}

void DailyRewards::onEvent(unsigned char id, void* data)
{
    const GSProtocol::Response* finished = GSProtocol::takeFinished(id, data, mRequestHandle);
    if (!finished)
        return;
    const GSProtocol::Response& response = *finished;
    if (!GSProtocol::isAnswered(response))
        ZYR_LOG_INFO("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is "
                     "mDailyMissionsRequestHandle.\n");
    // A broken body keeps the table: loading what little parsed would drop the calendar.
    else if (!takeUpdateAnswer(response.data, response.dataSize))
        ZYR_LOG_WARNING("onEvent(EVENT_GS_REQUEST_FINISHED):error in ParseFromArray(), response is "
                        "mDailyRewardsRequestHandle.\n");
}

void DailyRewards::update(float elapsed)
{
    if (!mValid || mRemaining < 1)
        return;
    // Frames are shorter than a second: the fraction is kept, so the
    // timer runs at the clock's pace.
    mRemaining -= double(elapsed);
    if (mRemaining > 0)
        return;
    const uint32_t count = getDaysCount();
    // Leaves out the last day, which has no successor in this table. There a new table is
    // requested instead, and only if the day was taken.
    if (mCurrentDay + 1 < count)
    {
        if (!buildingItem(mDays[mCurrentDay]))
        {
            if (GameAPIEventHandler* handler = handlerOf(mStarBase))
                handler->onDailyRewardsTimeIsUp();
            advanceDay();
        }
    }
    else if (mCurrentDay < count && mDays[mCurrentDay].state == dsTaken)
        requestDailyRewards();
    for (size_t i = 0; i < mPendingModuleRewards.size();)
    {
        // After an erase the next entry slides into position i, so the index moves on only when an
        // entry stays.
        if (mPendingModuleRewards[i] == drModule && requestModuleRefresh())
            mPendingModuleRewards.erase(mPendingModuleRewards.begin() + ptrdiff_t(i));
        else
            ++i;
    }
}

// The caller must make sure that a day follows the current one, as update() does, because the
// incremented index is not checked here. With index 4 taken, index 5 becomes current and
// claimable, and the timer restarts with the full update time.
void DailyRewards::advanceDay()
{
    protocol::sendStarBaseAction(protocol::sbaUpdateDailyRewards);
    protocol::sendActionsForced(false);
    Day& old = mDays[mCurrentDay];
    old.current = false;
    // A missed or taken day moves on; the server advances the same way.
    if (old.state == dsCanTake || old.state == dsTaken)
        ++mCurrentDay;
    // If the old day was in neither of those states the index has not moved, so this is the same
    // day again, now opened for claiming.
    Day& now = mDays[mCurrentDay];
    now.current = true;
    now.state = dsCanTake;
    mRemaining = double(getUpdateSeconds());
}

void DailyRewards::claimReward(uint32_t index)
{
    // The index is tested before the day is read. Since claiming changes the state at once, a
    // second claim of the same day is refused here.
    if (!ZYR_CHECK_TEXT(index < getDaysCount() && mDays[index].state == dsCanTake, "false"))
        return;
    Day& day = mDays[index];
    day.state = dsProcessing;
    if (const Item* building = buildingItem(day))
    {
        // Paid when the building is built.
        if (GameAPIEventHandler* handler = handlerOf(mStarBase))
            handler->onDailyRewardsBuildBuilding(building->type);
        return;
    }
    pay(index);
}

void DailyRewards::onBuildBuilding(int32_t buildingType)
{
    // With an empty table the count is 0, so this also covers a base without a calendar.
    if (mCurrentDay >= getDaysCount())
        return;
    const Day& day = mDays[mCurrentDay];
    for (uint32_t i = 0; i < day.itemCount; ++i)
        if (day.items[i].kind == drBuilding && day.items[i].type == buildingType)
        {
            // The state is not tested here: pay() refuses a day that is not dsProcessing, so a
            // matching building finished before the claim pays nothing.
            pay(mCurrentDay);
            return;
        }
}

// Needs a base: pay() checks it first, and update() gets here only for entries that pay() has
// queued. False means that no refresh was started, and the caller keeps the entry for another try.
bool DailyRewards::requestModuleRefresh()
{
    Inventory& inventory = mStarBase->getInventory();
    return !inventory.hasRequestPending() && inventory.requestCurrentModules();
}

void DailyRewards::pay(uint32_t index)
{
    if (!ZYR_CHECK_TEXT(mStarBase && index < getDaysCount() && mDays[index].state == dsProcessing, "false"))
        return;
    Day& day = mDays[index];
    if (day.crystals > 0)
        mStarBase->addCrystals(day.crystals, "from_daily_reward");
    if (day.antimatter > 0)
        mStarBase->addResource(resources::antimatter, day.antimatter, false);
    if (day.advisorCrystals > 0)
        mStarBase->addCrystals(day.advisorCrystals, "from_advisor_reward");
    for (const ResourceWSList::Entry& entry : day.advisorResources.entries())
        mStarBase->addResourceWS(entry.type, entry.mCount);
    // For a building day no claim action is sent from here, though its crystals, antimatter and
    // advisor rewards have been credited above like those of other days. The "day" parameter is
    // the zero-based index.
    if (!buildingItem(day))
    {
        protocol::sendStarBaseAction(protocol::sbaClaimDailyReward, {protocol::NamedUniParam("day", index)});
        protocol::sendActionsForced(false);
    }
    for (uint32_t i = 0; i < day.itemCount; ++i)
    {
        const Item& item = day.items[i];
        switch (item.kind)
        {
        case drResources:
        {
            const int64_t capacity = mStarBase->getResourceCapacity(item.type);
            // The reward is a share of the storage capacity, worked out in 64 bits and rounded
            // down: 15 percent of 2000 gives 300, while 5 percent of 10 gives 0 and is skipped. A
            // negative capacity counts as 0.
            const int64_t amount = int64_t(item.percent) * std::max<int64_t>(capacity, 0) / 100;
            if (amount > 0)
                mStarBase->addResource(item.type, int32_t(std::min<int64_t>(amount, INT32_MAX)), false);
            break;
        }
        case drModule:
            // The module held by the item is not handed over; the inventory asks for the player's
            // current modules instead. If that cannot start now, the kind is queued for update().
            if (!requestModuleRefresh())
                mPendingModuleRewards.push_back(item.kind);
            break;
        case drUnitProductionAccelerate:
        {
            PlayerInfo& player = mStarBase->getPlayerInfo();
            // Added in 64 bits and then limited, so a counter near the maximum stops at INT32_MAX
            // instead of overflowing.
            player.setForceUnitCounter(
                int32_t(std::min<int64_t>(int64_t(player.getForceUnitCounter()) + item.count, INT32_MAX)));
            break;
        }
        case drBoost:
        {
            MiniBoost::Key key;
            key.type = item.type;
            key.param = item.target;
            mStarBase->getMiniBoosts().buy(key, false);
            break;
        }
        default:
            break;
        }
    }
    // Must come before the last-day test below, which reads this state to decide whether to
    // request a new table.
    day.state = dsTaken;
    mRemaining = double(getUpdateSeconds());
    const bool last = mCurrentDay + 1 == getDaysCount();
    // With 30 days, index 29 is the last. Its event is not sent now: loadTable() sends it with the
    // current day of the renewed table.
    if (last)
        mDayReachedPending = true;
    else if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onDailyRewardsDayReached(int32_t(index));
    if (last && mDays[mCurrentDay].state == dsTaken)
        requestDailyRewards();
}

void DailyRewards::requestDailyRewards()
{
    if (mRequestHandle != GSProtocol::GS_HANDLE_INVALID)
        return;
    // Queued actions are sent before the table is requested, so the request does not overtake
    // them.
    protocol::sendActionsForced(false);
    gs_protocol::KeyValues keys;
    mRequestHandle = GSProtocol::makeRequest(kUpdatePath, keys, profile::getGameAPIQueue());
    // A failed request leaves the handle invalid, so isRequesting() stays false and a later call
    // can try again.
    if (!ZYR_CHECK_TEXT(mRequestHandle != GSProtocol::GS_HANDLE_INVALID,
                        "mDailyRewardsRequestHandle != GS_HANDLE_INVALID"))
        ZYR_LOG_ERROR("requestDailyRewards():error in request \"%s\".\n", kUpdatePath);
}

bool DailyRewards::checkCanTakeCurrentDay() const
{
    return mValid && mCurrentDay < getDaysCount() && mDays[mCurrentDay].state == dsCanTake;
}

// The shared index check of the getters: a bad index is reported here, and each getter then turns
// null into its own default. The pointer refers into mDays and is good only until the table is
// replaced.
const DailyRewards::Day* DailyRewards::day(uint32_t index) const
{
    if (!ZYR_CHECK_TEXT(index < getDaysCount(), "false"))
        return nullptr;
    return &mDays[index];
}

const DailyRewards::Item* DailyRewards::item(uint32_t dayIndex, uint32_t index) const
{
    const Day* found = day(dayIndex);
    // A bad day has already been reported by day(), so the item index is tested only for a day
    // that exists.
    if (!found || !ZYR_CHECK_TEXT(index < found->itemCount, "false"))
        return nullptr;
    return &found->items[index];
}

const DailyRewards::Item* DailyRewards::buildingItem(const Day& day)
{
    for (uint32_t i = 0; i < day.itemCount; ++i)
        if (day.items[i].kind == drBuilding)
            return &day.items[i];
    return nullptr;
}

int32_t DailyRewards::getDayState(uint32_t index) const
{
    const Day* found = day(index);
    return found ? found->state : dsNotAvailable;
}

bool DailyRewards::isCurrentDay(uint32_t index) const
{
    const Day* found = day(index);
    return found && found->current;
}

uint32_t DailyRewards::getRewardsCount(uint32_t index) const
{
    const Day* found = day(index);
    return found ? found->itemCount : 0;
}

int32_t DailyRewards::getCrystalsCount(uint32_t index) const
{
    const Day* found = day(index);
    return found ? found->crystals : 0;
}

int32_t DailyRewards::getAntimatterCount(uint32_t index) const
{
    const Day* found = day(index);
    return found ? found->antimatter : 0;
}

int32_t DailyRewards::getAdvisorCrystalsCount(uint32_t index) const
{
    const Day* found = day(index);
    return found ? found->advisorCrystals : 0;
}

int32_t DailyRewards::getAdvisorResourceWSCount(uint32_t index, int32_t resourceWSType) const
{
    const Day* found = day(index);
    return found ? found->advisorResources.getCount(resourceWSType) : 0;
}

int32_t DailyRewards::getRewardType(uint32_t dayIndex, uint32_t index) const
{
    const Item* found = item(dayIndex, index);
    return found ? int32_t(found->kind) : 0;
}

// Item::type is shared by resources, units, buildings and power-ups, and the kind is not checked
// here or in the similar getters. Callers should look at getRewardType() first: for a building
// item this returns the building type.
int32_t DailyRewards::getResourceType(uint32_t dayIndex, uint32_t index) const
{
    const Item* found = item(dayIndex, index);
    return found ? found->type : resources::antimatter;
}

int32_t DailyRewards::getUnitType(uint32_t dayIndex, uint32_t index) const
{
    const Item* found = item(dayIndex, index);
    return found ? found->type : 0;
}

int32_t DailyRewards::getRewardItemCount(uint32_t dayIndex, uint32_t index) const
{
    const Item* found = item(dayIndex, index);
    return found ? found->count : 0;
}

int32_t DailyRewards::getRewardItemPercent(uint32_t dayIndex, uint32_t index) const
{
    const Item* found = item(dayIndex, index);
    return found ? found->percent : 0;
}

// The item keeps ownership, so the pointer must not be deleted or kept past the next table load.
// It is also null for an existing item of another kind, since only drModule items create a module.
Module* DailyRewards::getModule(uint32_t dayIndex, uint32_t index) const
{
    const Item* found = item(dayIndex, index);
    return found ? found->module.get() : nullptr;
}

int32_t DailyRewards::getModuleTier(uint32_t dayIndex, uint32_t index) const
{
    const Item* found = item(dayIndex, index);
    return found ? found->moduleTier : 0;
}

int32_t DailyRewards::getBuildingType(uint32_t dayIndex, uint32_t index) const
{
    const Item* found = item(dayIndex, index);
    return found ? found->type : kNoBuilding;
}

int32_t DailyRewards::getPowerUpType(uint32_t dayIndex, uint32_t index) const
{
    const Item* found = item(dayIndex, index);
    return found ? found->type : kNoPowerUp;
}

int32_t DailyRewards::getPowerUpTarget(uint32_t dayIndex, uint32_t index) const
{
    const Item* found = item(dayIndex, index);
    // Only a missing item gives -1; an existing item that is not a power-up answers with its start
    // value 0.
    return found ? found->target : -1;
}
}  // namespace gameAPI
