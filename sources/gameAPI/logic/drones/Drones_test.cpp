/*
 * Checks sets of drones in two groups. The DronesChoice tests build a set with a null star base,
 * so choosing, marking, capacity and UID handling are tested without scripts or a server clock.
 * The DronesTest tests load a base through the construction fixture, because profile records,
 * expiry and script announcements need a base, its handler and the virtual clock. Reports and log
 * lines are captured and counted, so a silent refusal fails as surely as a wrong result. The
 * object UID counter lives outside the sets, and tests that depend on its value set it first.
 */
#include "gameAPI/logic/drones/Drones.h"

#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"
#include "network/GSProtocol/ServerTime.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
using gameAPI::Drones;
using gameAPI::StarBase;
using namespace gameAPI::buildings;

// A set without a base: no notifications, no server clock.
struct DroneSpec
{
    // Used only for additional drones: addPodDrone takes a UID alone, so the -1 in the pod rows
    // merely fills the column.
    int32_t expiry;
    int32_t uid;
    int32_t busy;
};

// Adds the drones in row order, which matters because findFreeDrone settles equal expiries by
// position in the list.
void fill(Drones& drones, std::initializer_list<DroneSpec> pods, std::initializer_list<DroneSpec> additional)
{
    for (const DroneSpec& d : pods)
    {
        drones.addPodDrone(d.uid);
        // The middle argument is the valid flag. A row with busy -1 passes false, which makes the
        // call do nothing and leaves the drone free.
        drones.assignDrone(d.uid, d.busy != -1, d.busy);
    }
    for (const DroneSpec& d : additional)
    {
        // The counter hands out the value after the one set here, so uid - 1 makes the next object
        // UID equal to the row's UID. Without this, addAdditionalDrone would report a mismatch and
        // the check for zero reports would fail.
        gameAPI::BaseObjectUID::setNextUID(uint32_t(d.uid - 1));
        drones.addAdditionalDrone(d.expiry, d.uid);
        drones.assignDrone(d.uid, d.busy != -1, d.busy);
    }
}

TEST(DronesChoice, AFreePodDroneFirstThenAPermanentOneThenTheOneStayingLongest)
{
    struct Case
    {
        const char* what;
        // Aggregate initialization keeps the arrays behind these lists alive as long as the cases
        // array. Giving Case a constructor would end that and leave the lists dangling in the
        // loop.
        std::initializer_list<DroneSpec> pods;
        std::initializer_list<DroneSpec> additional;
        int32_t expected;
    };
    // Each row removes the reason the previous choice won. In the second row kNever (-2) must beat
    // 500 although it is the smaller number, so permanent drones cannot simply be compared by
    // expiry; in the third, 900 beats 500 and 700 although it stands in the middle.
    const Case cases[] = {
        {"free pod before any additional", {{-1, 10, 7}, {-1, 11, -1}}, {{500, 20, -1}, {-2, 21, -1}}, 11},
        {"permanent when no pod is free", {{-1, 10, 7}, {-1, 11, 8}}, {{500, 20, -1}, {-2, 21, -1}}, 21},
        {"latest expiry among temporary ones", {{-1, 10, 7}}, {{500, 20, -1}, {900, 21, -1}, {700, 22, -1}}, 21},
        {"the first of equal expiries", {}, {{900, 20, -1}, {900, 21, -1}}, 20},
        {"a busy permanent one is skipped", {}, {{-2, 20, 5}, {300, 21, -1}}, 21},
        {"none free", {{-1, 10, 7}}, {{-2, 20, 5}}, -1},
        {"no drones at all", {}, {}, -1},
    };
    for (const Case& c : cases)
    {
        // Created anew for each case, so the count of zero at the end covers this case's set-up
        // and both searches.
        zyr_test::AssertCapture asserts;
        Drones drones(nullptr);
        fill(drones, c.pods, c.additional);
        EXPECT_EQ(drones.findFreeDrone(), c.expected) << c.what;
        // Choosing marks nothing.
        EXPECT_EQ(drones.findFreeDrone(), c.expected) << c.what;
        EXPECT_EQ(asserts.count(), 0u) << c.what;
    }
}

TEST(DronesChoice, OnlyAValidDroneIsMarkedAndFreeingFindsItByUID)
{
    zyr_test::AssertCapture asserts;
    Drones drones(nullptr);
    drones.addPodDrone(10);
    drones.assignDrone(10, false, 99);  // not valid: nothing happens
    EXPECT_EQ(drones.getFreeDronsCountWithAdditional(), 1);
    EXPECT_EQ(asserts.count(), 0u);

    drones.assignDrone(10, true, 99);
    EXPECT_EQ(drones.getPodDrone(0)->busy, 99);
    EXPECT_FALSE(drones.hasFreeDrones(false));

    // An unknown UID with the valid flag set is reported, unlike the invalid call above, which
    // returns without looking for the drone.
    drones.assignDrone(42, true, 99);  // no such drone
    EXPECT_EQ(asserts.countExpression("ok && \"Fail to find dron for process!\""), 1);

    drones.releaseDrone(42, true, false);  // quietly
    // Still the one report from the failed assignment: with reportMissing false, the release of
    // the unknown drone added none.
    EXPECT_EQ(asserts.count(), 1u);
    drones.releaseDrone(42, true, true);
    EXPECT_EQ(asserts.countExpression("false"), 1);
    drones.releaseDrone(10, false, true);  // not valid: stays busy
    EXPECT_EQ(drones.getPodDrone(0)->busy, 99);
    drones.releaseDrone(10, true, true);
    EXPECT_EQ(drones.getPodDrone(0)->busy, -1);
    EXPECT_TRUE(drones.hasFreeDrones(false));
}

TEST(DronesChoice, ARecordPastTheCapacityIsRefusedWithALogLine)
{
    zyr_test::LogCapture lines;
    Drones drones(nullptr);
    // UIDs 1 to 32 fill the list exactly, so the next add is the first one past the capacity.
    for (int32_t uid = 1; uid <= int32_t(Drones::kCapacity); ++uid)
        EXPECT_TRUE(drones.addPodDrone(uid));
    EXPECT_FALSE(drones.addPodDrone(100));
    EXPECT_EQ(drones.getDronsCount(), int32_t(Drones::kCapacity));
    EXPECT_FALSE(drones.hasDrone(100));
    EXPECT_EQ(lines.count("pod drone 100 refused"), 1);
}

TEST(DronesChoice, AGivenUIDThatDiffersFromTheCounterIsReportedAndKept)
{
    zyr_test::AssertCapture asserts;
    Drones drones(nullptr);
    // From 50 the first drone takes 51. The second is given 70 while the counter would yield 52,
    // so it is reported once but still stored under 70.
    gameAPI::BaseObjectUID::setNextUID(50);
    EXPECT_TRUE(drones.addAdditionalDrone(Drones::kNever));
    EXPECT_EQ(drones.getAdditionalDroneUID(0), 51);
    EXPECT_TRUE(drones.addAdditionalDrone(Drones::kNever, 70));
    EXPECT_EQ(drones.getAdditionalDroneUID(1), 70);
    EXPECT_EQ(asserts.countExpression("newUID == uid"), 1);
    // Outside the list: reported, with the none values.
    EXPECT_EQ(drones.getAdditionalDroneUID(2), -1);
    EXPECT_EQ(drones.getAdditionalDroneEndTimestamp(-1), 0);
    // One report for index 2, just past the two drones, and one for index -1, so both ends of the
    // range are covered.
    EXPECT_EQ(asserts.countExpression("index >= 0 && index < mAdditionalDrones.size()"), 2);
}

// The sets of a loaded own base, on the virtual clock.
class DronesTest : public qor_test::ConstructionScriptTest
{
protected:
    // A negative endTime leaves the field unset, which is how a profile record describes a
    // permanent drone; it loads as kNever. The 64-bit parameter leaves room for that marker beside
    // the whole unsigned range of the field.
    void addProfileDrone(uint32_t uid, int64_t endTime)
    {
        auto* drone = mProfile.add_drones();
        drone->set_uid(uid);
        if (endTime >= 0)
            drone->set_end_time(uint32_t(endTime));
    }
    // Advances the server clock by whole seconds.
    void wait(int32_t seconds) { mClock.advanceSeconds(double(seconds)); }
};

TEST_F(DronesTest, TheProfileGivesTheGroundSetItsAdditionalDronesOnlyOnTheOwnBase)
{
    addHeadquarters(1);
    addBuilding(5, btDronPod, 1);
    addBuilding(6, btSpaceDronPod, 1);
    addProfileDrone(300, 5000);
    addProfileDrone(301, -1);
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    const Drones& ground = base->getDronesOfKind(false);
    const Drones& space = base->getDronesOfKind(true);
    EXPECT_EQ(&base->getDrones(), &ground);
    // Each pod brings its drone to the set of its kind.
    EXPECT_EQ(ground.getDronsCount(), 1);
    EXPECT_TRUE(ground.hasDrone(5));
    EXPECT_EQ(space.getDronsCount(), 1);
    EXPECT_TRUE(space.hasDrone(6));
    ASSERT_EQ(ground.getAdditionalDronesCount(), 2);
    EXPECT_EQ(ground.getAdditionalDroneEndTimestamp(0), 5000);
    EXPECT_EQ(ground.getAdditionalDroneEndTimestamp(1), Drones::kNever);
    EXPECT_EQ(ground.getAdditionalDroneUID(1), 301);
    EXPECT_EQ(space.getAdditionalDronesCount(), 0);
    EXPECT_EQ(ground.getDronsCountWithAdditional(), 3);
    EXPECT_EQ(journal(), "");  // loading announces nothing
}

TEST_F(DronesTest, OnlyTheOwnBaseKeepsAdditionalDrones)
{
    addHeadquarters(1);
    addProfileDrone(300, -1);
    StarBase* base = load(game_logic::profile_data::MODE_DEVELOPER);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getDronesOfKind(false).getAdditionalDronesCount(), 0);
}

TEST_F(DronesTest, ThirtyThreeProfileDronesLeaveOneOutWithOneWarning)
{
    addHeadquarters(1);
    // Adds UIDs 300 to 332, which is 33 records for 32 places.
    for (uint32_t uid = 300; uid < 300 + Drones::kCapacity + 1; ++uid)
        addProfileDrone(uid, -1);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getDrones().getAdditionalDronesCount(), int32_t(Drones::kCapacity));
    EXPECT_EQ(mLogLines.count("refused"), 1);
}

TEST_F(DronesTest, AnAdditionalDroneGoesAfterItsTimeOrWhenListedAndIsKeptAmongTheExpired)
{
    addHeadquarters(1);
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    Drones& drones = base->getDrones();
    const int32_t now = int32_t(GSProtocol::getServerTimeCurrent());
    struct Case
    {
        int32_t expiryFromNow;  // Drones::kNever for a permanent drone
        bool listed;            // on the removal list
        int32_t goneAfter;      // seconds after which it is gone; -1 never within the test
    };
    const Case cases[] = {
        {10, false, 11},  // present at its expiry, gone a second later
        {3, false, 4},
        {Drones::kNever, false, -1},
        {100000, true, 0},  // listed: gone at the next update whatever its time
        {Drones::kNever, true, 0},
    };
    std::vector<int32_t> uids;
    for (const Case& c : cases)
    {
        ASSERT_TRUE(
            drones.addAdditionalDrone(c.expiryFromNow == Drones::kNever ? c.expiryFromNow : now + c.expiryFromNow));
        // New drones are appended and no update runs in this loop, so the last index is the drone
        // just added.
        uids.push_back(drones.getAdditionalDroneUID(drones.getAdditionalDronesCount() - 1));
        if (c.listed)
            drones.removeAdditionalDrone(uids.back());
    }
    // The holder is set before the expiry, to show that being busy neither delays the removal nor
    // is lost in the move to the expired list.
    drones.assignDrone(uids[0], true, 77);  // busy when it goes
    // Reading the journal also empties it. This discards the spawn announcements, so the text
    // examined at the end holds only what the updates caused.
    journal();
    std::vector<bool> gone(std::size(cases), false);
    for (int32_t second = 0; second <= 12; ++second)
    {
        // The update runs before the clock moves, so in pass N the server time is now + N. It
        // returns true in three passes: 0 for the two listed drones, 4 for the drone with expiry
        // now + 3, and 11 for the one with now + 10.
        const bool anyGone = drones.update();
        bool expectAny = false;
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            const bool shouldBeGone = cases[i].goneAfter >= 0 && second >= cases[i].goneAfter;
            EXPECT_EQ(!drones.hasDrone(uids[i]), shouldBeGone) << "drone " << i << " at " << second << " s";
            // Only a drone that goes in this very pass counts. Those gone earlier must not make
            // update() return true again.
            expectAny = expectAny || (shouldBeGone && !gone[i]);
            gone[i] = shouldBeGone;
        }
        EXPECT_EQ(anyGone, expectAny) << second << " s";
        wait(1);
    }
    EXPECT_EQ(drones.getAdditionalDronesCount(), 1);
    ASSERT_EQ(drones.getExpiredDronesCount(), 4);
    // The first to go were the two listed, in list order after the swap.
    bool keptBusy = false;
    for (int32_t i = 0; i < drones.getExpiredDronesCount(); ++i)
        keptBusy = keptBusy || (drones.getExpiredDrone(i)->uid == uids[0] && drones.getExpiredDrone(i)->busy == 77);
    EXPECT_TRUE(keptBusy);
    const std::string text = journal();
    EXPECT_NE(text.find("onRemoveAdditionalDrone " + std::to_string(uids[3])), std::string::npos) << text;
    // This drone goes alone in pass 11, so its removal is followed directly by the state change.
    // The listed drone above shared its update with another, so only its own entry is looked for.
    EXPECT_NE(text.find("onRemoveAdditionalDrone " + std::to_string(uids[0]) + "; onDronesStateChanged"),
              std::string::npos)
        << text;
}

TEST_F(DronesTest, WhenEveryDroneIsBusyAnExpiredOneStillCountsForTheUpgradeStart)
{
    addHeadquarters(1);
    addBuilding(5, btDronPod, 1);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    Drones& drones = base->getDrones();
    const int32_t now = int32_t(GSProtocol::getServerTimeCurrent());
    ASSERT_TRUE(drones.addAdditionalDrone(now + 1));
    // The pod's drone is now held, which leaves the additional drone as the only free one until it
    // expires.
    drones.assignDrone(5, true, 1);
    EXPECT_TRUE(drones.hasFreeDrones(false));
    wait(2);
    EXPECT_TRUE(drones.update());
    EXPECT_FALSE(drones.hasFreeDrones(false));
    EXPECT_TRUE(drones.hasFreeDrones(true));
    // An expired drone satisfies hasFreeDrones(true) but is never handed out, so a caller that
    // passed that check can still get -1 here.
    EXPECT_EQ(drones.findFreeDrone(), -1);
}

TEST_F(DronesTest, TheOwnBaseUpdateDropsExpiredDronesOfTheBaseKindInView)
{
    addHeadquarters(1);
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(base->start());
    const int32_t now = int32_t(GSProtocol::getServerTimeCurrent());
    ASSERT_TRUE(base->getDrones().addAdditionalDrone(now + 2));
    const int32_t uid = base->getDrones().getAdditionalDroneUID(0);
    EXPECT_EQ(journal(), "onSpawnAdditionalDron " + std::to_string(uid));
    // The test never calls update() itself; pumping lets the running base do it, and the drone
    // must go without further help.
    ASSERT_TRUE(pumpUntil([&] { return base->getDrones().getAdditionalDronesCount() == 0; }));
    EXPECT_GT(GSProtocol::getServerTimeCurrent(), now + 2);
    EXPECT_EQ(journal(), "onRemoveAdditionalDrone " + std::to_string(uid) + "; onDronesStateChanged");
}
}  // namespace
