// The daily calendar on a loaded own base: the day items and states read
// from the profile, claims and payment, the building day, the day timer,
// and the table's renewal from the server.
#include "gameAPI/logic/DailyRewards/DailyRewards.h"

#include "gameAPI/logic/DailyRewards/DailyRewardsFixture.h"
#include "gameAPI/logic/boosts/MiniBoost.h"
#include "gameAPI/logic/modules/Module.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using gameAPI::DailyRewards;
using gameAPI::StarBase;
using namespace qor_test;
namespace bt = gameAPI::buildings;

// Writes each action as its name followed by " name=value" for every argument, in the order args
// holds them, for example "claim_daily_reward day=i:0". Tests compare these lines whole, so an
// added argument or a changed order shows up as a failure.
std::vector<std::string> actionLines(const std::vector<PostedAction>& actions)
{
    std::vector<std::string> out;
    for (const PostedAction& action : actions)
    {
        std::string line = action.name;
        for (const auto& [name, value] : action.args)
            line += " " + name + "=" + value;
        out.push_back(line);
    }
    return out;
}

class DailyRewardsBaseTest : public DailyRewardsTest
{
protected:
    // The actions posted once the pending batch is out.
    std::vector<std::string> flushed()
    {
        // Actions wait in a batch, so it is pushed out and settled before the list is read.
        // Reading first would miss whatever is still waiting.
        gameAPI::protocol::sendActionsForced(false);
        settle();
        std::vector<std::string> lines = actionLines(postedActions());
        // Each call thus reports only what was posted since the one before. The timer test relies
        // on this to throw away the claim and then see the day change alone.
        gPosted.clear();
        return lines;
    }
};

TEST_F(DailyRewardsBaseTest, DayItemsComeInTheirOrderWithRoomForThree)
{
    struct Case
    {
        const char* name;
        std::function<void(DayMessage&)> fill;
        // Expected kinds by slot, as the cases below show them: 1 is a resource share, 2 a module,
        // 3 units, 4 a building, 5 forced units and 6 a power-up. Slots fill in a fixed order of
        // shares, building, modules, units, forced units, power-up, and whatever comes after the
        // third is dropped.
        std::vector<int32_t> kinds;
        int buildingReports;
    };
    const Case cases[] = {
        {"three shares crowd out the building",
         [](DayMessage& d) {
             addResourceShare(d, game_logic::resources::TITAN, 10);
             addResourceShare(d, game_logic::resources::ENERGY, 20);
             addResourceShare(d, game_logic::resources::ANTIMATTER, 5);
             addResourceShare(d, game_logic::resources::TITAN, 1);
             addBuilding(d, bt::btWall);
         },
         {1, 1, 1},
         0},
        {"the building before modules and units",
         [](DayMessage& d) {
             // The units are added first but would come fourth, after the building and the two
             // modules, so they are the ones that find no room.
             addUnits(d, 4);
             addModule(d, game_logic::modules::RARE);
             addModule(d, game_logic::modules::SIMPLE);
             addBuilding(d, bt::btWall);
         },
         {4, 2, 2},
         0},
        {"units, forced units and a power-up",
         [](DayMessage& d) {
             // Set in the reverse of the expected order, to show that the slot depends on the kind
             // of item and not on when it was filled in.
             d.set_mini_boost_type(7);
             d.set_force_units(5);
             addUnits(d, 9);
         },
         {3, 5, 6},
         0},
        {"zero forced units and no power-up add nothing",
         [](DayMessage& d) {
             // Zero in either field means that there is no such item. It must not use up one of
             // the three slots, so the energy share stays alone.
             d.set_force_units(0);
             d.set_mini_boost_type(0);
             addResourceShare(d, game_logic::resources::ENERGY, 3);
         },
         {1},
         0},
        {"a second building is reported and dropped",
         [](DayMessage& d) {
             addBuilding(d, bt::btWall);
             addBuilding(d, bt::btTitanStorage);
         },
         {4},
         1},
    };
    for (const Case& c : cases)
    {
        DayMessage message = day(true);
        c.fill(message);
        setTable({message}, 0);
        // Made before the load because a second building is reported while the profile is being
        // read. A new capture for each case keeps one case's reports out of the next one's count.
        zyr_test::AssertCapture asserts;
        StarBase* base = loadWithHandler();
        ASSERT_NE(base, nullptr) << c.name;
        const DailyRewards& rewards = base->getDailyRewards();
        std::vector<int32_t> kinds;
        for (uint32_t i = 0; i < rewards.getRewardsCount(0); ++i)
            kinds.push_back(rewards.getRewardType(0, i));
        EXPECT_EQ(kinds, c.kinds) << c.name;
        EXPECT_EQ(asserts.countExpression("data->build_rewards_size() <= 1"), c.buildingReports) << c.name;
    }
}

TEST_F(DailyRewardsBaseTest, ItemFieldsAndAmountsAndTheDefaultsOfBadIndexes)
{
    // The first day fills its three slots with a share, a module and a power-up, in that order.
    // Crystals, antimatter and the adviser's part take no slot and are read by day alone, which is
    // why the item indexes below stop at 2.
    DayMessage first = day(true);
    addResourceShare(first, game_logic::resources::ENERGY, 20);
    addModule(first, game_logic::modules::LEGENDARY);
    first.set_mini_boost_type(7);
    first.set_crystals(50);
    first.set_antimatter(30);
    first.mutable_adviser_rewards()->set_crystals(20);
    auto* credits = first.mutable_adviser_rewards()->add_resources();
    // The message's type is one above the ResourceWS index. The getter is asked with the plain
    // index further down, so this offset has to be undone on reading.
    credits->set_type(game_logic::resources::ResourceTypeWithoutStorage(ResourceWS::BLUE_CREDITS + 1));
    credits->set_count(7);
    DayMessage second = day(false);
    addBuilding(second, bt::btTitanStorage);
    addUnits(second, 12);
    second.set_force_units(6);
    setTable({first, second}, 0);
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    const DailyRewards& rewards = base->getDailyRewards();
    ASSERT_EQ(rewards.getDaysCount(), 2u);
    EXPECT_EQ(rewards.getResourceType(0, 0), resources::energy);
    EXPECT_EQ(rewards.getRewardItemPercent(0, 0), 20);
    ASSERT_NE(rewards.getModule(0, 1), nullptr);
    EXPECT_EQ(rewards.getModuleTier(0, 1), gameAPI::Module::tierFromProto(game_logic::modules::LEGENDARY));
    gameAPI::MiniBoost::Key key;
    // The expected type and target come from the same conversion that gives boosts their keys, so
    // the test doesn't repeat the mapping of type 7.
    ASSERT_TRUE(gameAPI::MiniBoost::fromProtoType(7, key));
    EXPECT_EQ(rewards.getPowerUpType(0, 2), key.type);
    EXPECT_EQ(rewards.getPowerUpTarget(0, 2), key.param);
    EXPECT_EQ(rewards.getCrystalsCount(0), 50);
    EXPECT_EQ(rewards.getAntimatterCount(0), 30);
    EXPECT_EQ(rewards.getAdvisorCrystalsCount(0), 20);
    EXPECT_EQ(rewards.getAdvisorResourceWSCount(0, ResourceWS::BLUE_CREDITS), 7);
    EXPECT_EQ(rewards.getAdvisorResourceWSCount(0, ResourceWS::RED_CREDITS), 0);
    EXPECT_EQ(rewards.getBuildingType(1, 0), bt::btTitanStorage);
    EXPECT_EQ(rewards.getUnitType(1, 1), gameAPI::units::typeFromProto(game_logic::units::SPACE_MARINE));
    EXPECT_EQ(rewards.getRewardItemCount(1, 1), 12);
    EXPECT_EQ(rewards.getRewardItemCount(1, 2), 6);

    // From here on the indexes are bad: both days have their slots 0 to 2 filled and there is no
    // day 2. Types of buildings and power-ups fall back to their "num" value and a target to -1,
    // but a resource type falls back to antimatter, which is a real resource, so its value alone
    // doesn't reveal a bad index.
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(rewards.getDayState(2), DailyRewards::dsNotAvailable);
    EXPECT_FALSE(rewards.isCurrentDay(2));
    EXPECT_EQ(rewards.getCrystalsCount(2), 0);
    EXPECT_EQ(rewards.getBuildingType(2, 0), bt::numBuildingTypes);
    EXPECT_EQ(rewards.getBuildingType(1, 3), bt::numBuildingTypes);
    EXPECT_EQ(rewards.getRewardType(0, 3), 0);
    EXPECT_EQ(rewards.getResourceType(0, 3), resources::antimatter);
    EXPECT_EQ(rewards.getPowerUpType(0, 3), gameAPI::MiniBoost::numMiniBoostParamTypes);
    EXPECT_EQ(rewards.getPowerUpTarget(0, 3), -1);
    EXPECT_EQ(rewards.getModule(0, 0), nullptr);  // a field of another kind
    // The count covers every call since the capture was made, so a getter added to or taken from
    // this block can change it.
    EXPECT_EQ(asserts.countExpression("false"), 9);
}

TEST_F(DailyRewardsBaseTest, StatesFromTheTwoFlagsAndTheCurrentDayOnlyBelowClaimed)
{
    struct Case
    {
        bool available;
        bool claimed;
        int32_t state;
        // False only for a day with neither flag. A claimed day may still be current, which is the
        // normal state between a claim and the end of its timer.
        bool current;  // when the table names it current
    };
    const Case cases[] = {
        {true, false, DailyRewards::dsCanTake, true},
        {false, true, DailyRewards::dsTaken, true},
        {true, true, DailyRewards::dsTaken, true},
        {false, false, DailyRewards::dsNotAvailable, false},
    };
    for (const Case& c : cases)
    {
        // The arguments of day() are available, then claimed. The day under test sits at index 1
        // behind a claimed day 0, so an index that was never moved from 0 can be told from one
        // that was set.
        setTable({day(false, true), day(c.available, c.claimed), day(false)}, 1);
        StarBase* base = loadWithHandler();
        ASSERT_NE(base, nullptr);
        const DailyRewards& rewards = base->getDailyRewards();
        EXPECT_EQ(rewards.getDayState(1), c.state) << c.available << c.claimed;
        EXPECT_EQ(rewards.isCurrentDay(1), c.current) << c.available << c.claimed;
        // This holds in the last case too, where getCurrentDay() reads 0. The index alone
        // therefore doesn't prove that a day is current; isCurrentDay() has to be asked.
        EXPECT_FALSE(rewards.isCurrentDay(0));
        // A day that cannot be current leaves the index where it was.
        EXPECT_EQ(rewards.getCurrentDay(), c.current ? 1u : 0u);
        EXPECT_EQ(rewards.checkCanTakeCurrentDay(), c.state == DailyRewards::dsCanTake);
    }
}

TEST_F(DailyRewardsBaseTest, TheProfileLoadTellsTheScriptsAndTheRemainingTimeFollowsTheServerClock)
{
    setTable({day(false, true), day(true), day(false)}, 1, 600);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    const DailyRewards& rewards = base->getDailyRewards();
    EXPECT_TRUE(rewards.isValid());
    EXPECT_EQ(rewards.getResetRewardsTime(), mResetTime);
    // The remaining time was taken against the server's clock.
    EXPECT_NEAR(double(rewards.getUpdateTableRemainingTime()) + double(game_tools::getServerTime()), double(mResetTime),
                1.5);
    // The table resets 600 s ahead and the load takes a little of that, so the check leaves 10 s
    // of slack instead of expecting an exact number.
    EXPECT_GT(rewards.getUpdateTableRemainingTime(), 590);

    // Loaded again with the scripts' handler, they hear of it.
    base = load();
    ASSERT_NE(base, nullptr);
    base->setEventHandler(GameAPIEventHandler::createFromScripts());
    daily::DailyRewards table;
    // A reset time of zero is reported but doesn't reject the table: takeUpdateAnswer() still
    // returns true and the scripts are told. The bytes are handed over directly, so no request or
    // server is involved.
    table.set_reset_rewards_time(0);
    *table.add_rewards() = day(true);
    zyr_test::AssertCapture asserts;
    const std::string bytes = table.SerializeAsString();
    ASSERT_TRUE(base->getDailyRewards().takeUpdateAnswer(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                         int32_t(bytes.size())));
    EXPECT_EQ(asserts.countExpression("mResetRewardsTime > 0"), 1);
    EXPECT_EQ(dailyJournal(), "onDailyRewardsLoaded");

    // A reset time more than 2^31 s ahead saturates the scripts' seconds
    // instead of wrapping them negative.
    table.set_reset_rewards_time(UINT32_MAX);
    // UINT32_MAX is 4294967295, and the remaining time is that less the server's clock. The result
    // exceeds INT32_MAX, 2147483647, as long as the clock reads less than 2147483648, so the test
    // sees the upper limit.
    const std::string far = table.SerializeAsString();
    ASSERT_TRUE(
        base->getDailyRewards().takeUpdateAnswer(reinterpret_cast<const uint8_t*>(far.data()), int32_t(far.size())));
    EXPECT_EQ(base->getDailyRewards().getUpdateTableRemainingTime(), INT32_MAX);
    // Still one report, from the zero reset time of the first answer. The capture spans both
    // answers, and the far reset time adds none.
    EXPECT_EQ(asserts.countExpression("mResetRewardsTime > 0"), 1);
}

TEST_F(DailyRewardsBaseTest, ThirtyDaysAtMostAndNoCalendarWithoutDaysOrWhileLocked)
{
    // The profile is filled by hand with 31 days, one more than kMaxDays. The surplus day is
    // refused with a single report and the first 30 stay usable.
    mProfile.clear_daily_rewards();
    for (int i = 0; i < 31; ++i)
        *mProfile.add_daily_rewards() = day(i == 0);
    mProfile.set_daily_rewards_reset_time(serverNow() + 100);
    zyr_test::AssertCapture asserts;
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getDailyRewards().getDaysCount(), DailyRewards::kMaxDays);
    EXPECT_EQ(asserts.countExpression("canAdd()"), 1);

    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    // The cases change the same profile one after another, so their order matters. "no days" has
    // to run while the calendar is still unlocked, or the lock would hide what it checks. The
    // other two put a good day back first, so that only the unlock can be the cause.
    const Case cases[] = {
        {"no days", [this] { setTable({}, 0); }},
        {"locked",
         [this] {
             setTable({day(true)}, 0);
             openDailyRewards(game_logic::unlocks::LOCKED);
         }},
        {"no unlock entry",
         [this] {
             setTable({day(true)}, 0);
             mProfile.mutable_player_info()->clear_unlocks();
         }},
    };
    for (const Case& c : cases)
    {
        c.change();
        StarBase* loaded = load();
        ASSERT_NE(loaded, nullptr) << c.name;
        EXPECT_FALSE(loaded->getDailyRewards().isValid()) << c.name;
        EXPECT_EQ(loaded->getDailyRewards().getDaysCount(), 0u) << c.name;
    }
}

// Each kind of payment is given a different amount, so a part that is skipped or paid into the
// wrong place changes a checked number. Everything is booked inside claimReward(), so the values
// read before the call can be compared right after it, with no waiting.
TEST_F(DailyRewardsBaseTest, ClaimingPaysEveryPartSendsTheClaimAndStartsTheNextDaysTimer)
{
    DayMessage first = day(true);
    addResourceShare(first, game_logic::resources::TITAN, 10);
    first.set_force_units(4);
    first.set_mini_boost_type(1);  // the fixture's boost
    first.set_crystals(50);
    first.set_antimatter(30);
    first.mutable_adviser_rewards()->set_crystals(20);
    auto* credits = first.mutable_adviser_rewards()->add_resources();
    credits->set_type(game_logic::resources::ResourceTypeWithoutStorage(ResourceWS::BLUE_CREDITS + 1));
    credits->set_count(7);
    setTable({first, day(false), day(false)}, 0);
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    DailyRewards& rewards = base->getDailyRewards();
    const int32_t crystals = base->getCrystals();
    const int32_t antimatter = base->getResource(resources::antimatter);
    const int32_t titan = base->getResource(resources::titan);
    const int32_t capacity = base->getResourceCapacity(resources::titan);
    const int32_t forced = base->getPlayerInfo().getForceUnitCounter();
    gameAPI::MiniBoost::Key key;
    ASSERT_TRUE(gameAPI::MiniBoost::fromProtoType(1, key));
    // The boost must not be running yet, or finding it after the claim would prove nothing.
    ASSERT_EQ(base->getMiniBoosts().findActiveBoost(key), nullptr);

    rewards.claimReward(0);
    // The day's own 50 crystals and the adviser's 20 are paid together by the one claim.
    EXPECT_EQ(base->getCrystals(), crystals + 70);
    EXPECT_EQ(base->getResource(resources::antimatter), antimatter + 30);
    // A share is a percentage of the storage's capacity, not an amount, and is rounded down: 10
    // percent of 1005 would be 100. Antimatter above is paid as a plain count.
    EXPECT_EQ(base->getResource(resources::titan), titan + capacity * 10 / 100);
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::BLUE_CREDITS), 7);
    EXPECT_EQ(base->getPlayerInfo().getForceUnitCounter(), forced + 4);
    EXPECT_NE(base->getMiniBoosts().findActiveBoost(key), nullptr);
    EXPECT_EQ(rewards.getDayState(0), DailyRewards::dsTaken);
    // The claim swaps the time left until the table's reset for the wait until the next day. The
    // taken day stays current meanwhile, so nothing can be claimed before that wait ends.
    EXPECT_EQ(rewards.getUpdateTableRemainingTime(), kDailyUpdateSeconds);
    EXPECT_FALSE(rewards.checkCanTakeCurrentDay());
    const std::string journal = dailyJournal();
    EXPECT_NE(journal.find("onDailyRewardsDayReached 0"), std::string::npos) << journal;
    // The claim went out at once; the free power-up sends nothing.
    EXPECT_EQ(flushed(), std::vector<std::string>{"claim_daily_reward day=i:0"});
    EXPECT_FALSE(rewards.isRequesting());
}

TEST_F(DailyRewardsBaseTest, AClaimNeedsTheDayInRangeAndAvailable)
{
    DayMessage first = day(true);
    first.set_crystals(10);
    setTable({first, day(false)}, 0);
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    DailyRewards& rewards = base->getDailyRewards();
    const int32_t crystals = base->getCrystals();
    zyr_test::AssertCapture asserts;
    // With two days, index 2 is out of range and day 1 is not available yet. Both claims are
    // reported, and neither pays nor sends anything.
    rewards.claimReward(2);
    rewards.claimReward(1);
    EXPECT_EQ(asserts.countExpression("false"), 2);
    EXPECT_EQ(base->getCrystals(), crystals);
    rewards.claimReward(0);
    // A repeated claim is turned away by the day's state, which the first claim changed at once
    // without waiting for the server. That is why 10 crystals are paid once and a single action
    // goes out.
    rewards.claimReward(0);  // taken now
    EXPECT_EQ(asserts.countExpression("false"), 3);
    EXPECT_EQ(base->getCrystals(), crystals + 10);
    EXPECT_EQ(flushed(), std::vector<std::string>{"claim_daily_reward day=i:0"});
}

TEST_F(DailyRewardsBaseTest, ABuildingDayPaysOnlyWhenThatBuildingIsBuiltAndIsNeverClaimedAtTheServer)
{
    DayMessage first = day(true);
    addBuilding(first, bt::btWall);
    first.set_crystals(40);
    setTable({first, day(false)}, 0);
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    DailyRewards& rewards = base->getDailyRewards();
    const int32_t crystals = base->getCrystals();
    zyr_test::AssertCapture asserts;
    // Built before the claim: not paid.
    rewards.onBuildBuilding(bt::btWall);
    EXPECT_EQ(asserts.countExpression("false"), 1);
    // The claim moves the day to dsProcessing and names the building to the scripts. The 40
    // crystals stay back until that building is reported.
    rewards.claimReward(0);
    EXPECT_EQ(dailyJournal(), "onDailyRewardsBuildBuilding " + std::to_string(bt::btWall));
    EXPECT_EQ(rewards.getDayState(0), DailyRewards::dsProcessing);
    EXPECT_EQ(base->getCrystals(), crystals);
    // Another type of building leaves the day waiting. Only the matching one pays it and makes it
    // dsTaken.
    rewards.onBuildBuilding(bt::btTitanStorage);
    EXPECT_EQ(base->getCrystals(), crystals);
    rewards.onBuildBuilding(bt::btWall);
    EXPECT_EQ(base->getCrystals(), crystals + 40);
    EXPECT_EQ(rewards.getDayState(0), DailyRewards::dsTaken);
    EXPECT_EQ(dailyJournal(), "onDailyRewardsDayReached 0");
    // Neither the claim nor the payment of a building day posts an action, unlike an ordinary day,
    // whose claim goes out at once.
    EXPECT_TRUE(flushed().empty());
}

TEST_F(DailyRewardsBaseTest, TheTimerAdvancesAMissedOrTakenDayButNotABuildingDay)
{
    struct Case
    {
        const char* name;
        bool building;  // the current day holds a building
        bool claim;     // claimed before the time runs out
        uint32_t current;
        int32_t state;
        bool advanced;  // "onDailyRewardsTimeIsUp" and "update_daily_rewards"
    };
    // A building on the current day holds the calendar whether it was claimed or not. Without one
    // the day moves on either way, so a missed reward is lost, and the next day becomes claimable
    // without an answer from the server.
    const Case cases[] = {
        {"a missed day is skipped", false, false, 1, DailyRewards::dsCanTake, true},
        {"a taken day moves on", false, true, 1, DailyRewards::dsCanTake, true},
        {"a building day waits", true, false, 0, DailyRewards::dsCanTake, false},
        {"a claimed building day waits", true, true, 0, DailyRewards::dsProcessing, false},
    };
    for (const Case& c : cases)
    {
        DayMessage first = day(true);
        if (c.building)
            addBuilding(first, bt::btWall);
        setTable({first, day(false), day(false)}, 0, 100);
        StarBase* base = loadWithHandler();
        ASSERT_NE(base, nullptr) << c.name;
        DailyRewards& rewards = base->getDailyRewards();
        if (c.claim)
            rewards.claimReward(0);
        // The claim's action and its journal entries are dropped here, so the checks after the
        // timer see only what the timer caused.
        flushed();
        dailyJournal();
        // Read after the claim, because claiming an ordinary day restarts the countdown with
        // another length than the 100 s of the table.
        const double left = rewards.getUpdateTableRemainingTime();
        // Frames below a second count: the timer runs at the clock's pace.
        for (int i = 0; i < 4; ++i)
            runTimer(*base, 0.25f);
        // Four frames of 0.25 s add up to exactly one second. A timer that rounded each frame down
        // to whole seconds would not have moved.
        EXPECT_EQ(rewards.getUpdateTableRemainingTime(), int32_t(left) - 1) << c.name;
        // One second has already gone, so running the full earlier time overshoots the end by a
        // second and doesn't depend on hitting zero exactly.
        runTimer(*base, float(left));
        EXPECT_EQ(rewards.getCurrentDay(), c.current) << c.name;
        EXPECT_EQ(rewards.getDayState(c.current), c.state) << c.name;
        EXPECT_TRUE(rewards.isCurrentDay(c.current)) << c.name;
        EXPECT_EQ(dailyJournal(), c.advanced ? "onDailyRewardsTimeIsUp" : "") << c.name;
        EXPECT_EQ(flushed(), c.advanced ? std::vector<std::string>{"update_daily_rewards"} : std::vector<std::string>{})
            << c.name;
        if (c.advanced)
        {
            EXPECT_FALSE(rewards.isCurrentDay(0)) << c.name;
            // The new day starts with a full wait of its own, so the second of overshoot is not
            // taken from it.
            EXPECT_EQ(rewards.getUpdateTableRemainingTime(), kDailyUpdateSeconds) << c.name;
        }
    }
}

TEST_F(DailyRewardsBaseTest, PayingTheLastDayRenewsTheTableAndTellsTheNewCurrentDayAfterTheLoad)
{
    DayMessage last = day(true);
    last.set_crystals(5);
    setTable({day(false, true), last}, 1);
    setUpdateAnswer(4, 0);
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    DailyRewards& rewards = base->getDailyRewards();
    // Day 1 is the last of the two, so paying it leads straight to a renewal. The "day reached"
    // event, which an ordinary claim gives at once, is held back until the new table has been
    // read.
    rewards.claimReward(1);
    // Told only once the new table is there.
    EXPECT_EQ(dailyJournal(), "");
    EXPECT_TRUE(rewards.isRequesting());
    // Ignored while the first request is open; mUpdateCalls below confirms that the server was
    // asked once.
    rewards.requestDailyRewards();  // one in flight
    ASSERT_TRUE(pumpUntil([&] { return !rewards.isRequesting(); }));
    EXPECT_EQ(mUpdateCalls, 1);
    EXPECT_EQ(dailyJournal(), "onDailyRewardsLoaded; onDailyRewardsDayReached 0");
    EXPECT_EQ(rewards.getDaysCount(), 4u);
    // Neither of the old days held this amount, and the old table had no index 3, so the value can
    // only come from the answer.
    EXPECT_EQ(rewards.getCrystalsCount(3), 103);
    EXPECT_TRUE(rewards.checkCanTakeCurrentDay());
    // The claim was on the server before the request.
    EXPECT_EQ(actionLines(postedActions()), std::vector<std::string>{"claim_daily_reward day=i:1"});
}

TEST_F(DailyRewardsBaseTest, TheLastDayTakenAtTheTimersEndAsksAgainAndBrokenAnswersKeepTheTable)
{
    setTable({day(false, true), day(false, true)}, 1, 50);
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    DailyRewards& rewards = base->getDailyRewards();
    // The timer had 50 s to run. With the last day already taken there is no next day to move to,
    // so its end asks for a new table. No answer was set up, and this first request fails.
    runTimer(*base, 60.0f);
    ASSERT_TRUE(rewards.isRequesting());
    ASSERT_TRUE(pumpUntil([&] { return !rewards.isRequesting(); }));
    EXPECT_EQ(mLogLines.count("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is "
                              "mDailyMissionsRequestHandle.\n"),
              1);
    EXPECT_EQ(rewards.getDaysCount(), 2u);

    // This reply counts as completed, but its four bytes don't parse as a table. It takes another
    // path than the failed request above and is told apart by its own log line.
    mUpdateReply = gameserver::Reply::success(std::string("\x0a\xff\xff\xff", 4), kServerAnswerTime);
    rewards.requestDailyRewards();
    ASSERT_TRUE(pumpUntil([&] { return !rewards.isRequesting(); }));
    EXPECT_EQ(mLogLines.count("onEvent(EVENT_GS_REQUEST_FINISHED):error in ParseFromArray(), response is "
                              "mDailyRewardsRequestHandle.\n"),
              1);
    EXPECT_EQ(rewards.getDaysCount(), 2u);
    EXPECT_TRUE(rewards.isValid());
    // The journal is read for the first time here, so it covers the timer's end and both bad
    // answers: the scripts hear of none of them.
    EXPECT_EQ(dailyJournal(), "");
}

TEST_F(DailyRewardsBaseTest, AModuleRewardWaitsWhileTheModulesAreAskedForAndIsRetriedAtTheTimersEnd)
{
    DayMessage first = day(true);
    addModule(first, game_logic::modules::RARE);
    setTable({first, day(false), day(false)}, 0);
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    // A module list request is put in flight first. The claim then can't hand over its module and
    // keeps it as pending instead of losing it.
    ASSERT_TRUE(base->getInventory().requestCurrentModules());
    DailyRewards& rewards = base->getDailyRewards();
    rewards.claimReward(0);
    EXPECT_EQ(rewards.getPendingModuleRewardsCount(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return !base->getInventory().hasRequestPending(); }));
    // One second more than the wait after a claim, so the timer is sure to end. That end retries
    // the kept module, which leaves the pending list and shows up as a new inventory request.
    runTimer(*base, float(kDailyUpdateSeconds + 1));
    EXPECT_EQ(rewards.getPendingModuleRewardsCount(), 0u);
    EXPECT_TRUE(base->getInventory().hasRequestPending());
}
}  // namespace
