/*
 * Exercises garbage from profile record to deletion, on bases loaded through a shared fixture. Two
 * plain tests cover the static type, sprite and decal rules, which need no base. The others put
 * records into the profile, load a base from it, act on the garbage and then compare three things:
 * the base's state, the journal of script and map events, and the action lines sent to the server.
 * Records must be added before the load, since the objects are made from them there.
 */
#include "gameAPI/logic/Garbage/Garbage.h"

#include "gameAPI/logic/Garbage/testing/PlacedObjectsFixture.h"
#include "gameAPI/logic/processes/RemoveGarbageProcess.h"
#include "gameAPI/logic/resources/resources.h"
#include "network/GSProtocol/ServerTime.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using gameAPI::Drones;
using gameAPI::Garbage;
using gameAPI::Process;
using gameAPI::StarBase;
using namespace gameAPI::buildings;
using game_logic::profile_data::StarBaseMode;

// Adds a base that can pay for and carry out a removal to the shared fixture.
class GarbageTest : public qor_test::PlacedObjectsTest
{
protected:
    // A headquarters holding `titan` and a drone pod with its drone (UID 5).
    StarBase* loadOwn(int32_t titan = 1000, StarBaseMode mode = game_logic::profile_data::MODE_OWN)
    {
        // The stock given here is what removals are paid from. With a single pod there is a single
        // drone, so one running removal or one assignment leaves none free.
        addHeadquarters(1, titan);
        addBuilding(5, btDronPod, 1, 40, 40);
        StarBase* base = load(mode);
        if (base)
        {
            // The handler is in place before the base starts, and the journal checks below depend
            // on it.
            base->setEventHandler(GameAPIEventHandler::createFromScripts());
            base->start();
        }
        return base;
    }
    static std::string uid(const Garbage* g) { return std::to_string(g->getUID()); }
};

TEST(GarbageRules, LoadedSpritesAndDecalsFoldIntoTheirRanges)
{
    struct Case
    {
        int32_t type;
        int32_t loaded;
        int32_t expected;
    };
    // gtSatellite3 has 4 variants, gtShip1 has 1 and gtAsteroid1 has 2. The cases take a value
    // just past the range, the top of the range, a multiple of it, and 0.
    const Case sprites[] = {
        {Garbage::gtSatellite3, 5, 1}, {Garbage::gtSatellite3, 4, 4}, {Garbage::gtSatellite3, 7, 3},
        {Garbage::gtSatellite3, 8, 1},  // the remainder 0 becomes 1
        {Garbage::gtShip1, 3, 1},      {Garbage::gtShip1, 0, 1},      {Garbage::gtAsteroid1, 2, 2},
    };
    for (const Case& c : sprites)
        EXPECT_EQ(Garbage::normaliseSprite(c.type, c.loaded), c.expected) << c.type << " sprite " << c.loaded;
    // The type field is unused here. 5 is the highest decal and must survive, while 10 shows a
    // multiple of it going through remainder 0 to 1.
    const Case decals[] = {{0, 7, 2}, {0, 10, 1}, {0, 5, 5}, {0, 6, 1}, {0, 0, 1}, {0, 11, 1}};
    for (const Case& c : decals)
        EXPECT_EQ(Garbage::normaliseDecal(c.loaded), c.expected) << "decal " << c.loaded;
}

TEST(GarbageRules, TypeNamesAndProtocolTypes)
{
    zyr_test::AssertCapture asserts;
    // Known names and types must pass without a report, which the zero count below confirms before
    // the bad inputs begin.
    EXPECT_EQ(Garbage::getTypeByName("ship3"), 7);
    EXPECT_STREQ(Garbage::getTypeName(7), "ship3");
    EXPECT_STREQ(Garbage::getTypeName(Garbage::gtPhantomDronPod), "phantom_dron_pod");
    EXPECT_EQ(asserts.count(), 0u);
    // Differs from the table's name only in case, so it counts as unknown, just as null does; each
    // lookup leaves one report.
    EXPECT_EQ(Garbage::getTypeByName("Ship3"), Garbage::numGarbageTypes);
    EXPECT_EQ(Garbage::getTypeByName(nullptr), Garbage::numGarbageTypes);
    EXPECT_EQ(asserts.countExpression("!\"Unknown garbage type name!\""), 2);
    // 26 is the number of types and so the first value past the table; -1 checks the lower bound.
    EXPECT_STREQ(Garbage::getTypeName(26), "");
    EXPECT_STREQ(Garbage::getTypeName(-1), "");
    EXPECT_EQ(asserts.countExpression("type < numGarbageTypes"), 2);
    // gtOldTesla is 12 in the enum, and the protocol counts from 1.
    EXPECT_EQ(Garbage::toProtocolType(Garbage::gtOldTesla), 13);
}

TEST_F(GarbageTest, LoadingFoldsValuesMarksGuestsFallenAndLoadsPhantomsOnlyWhereTheyStand)
{
    struct Case
    {
        StarBaseMode mode;
        bool fallen;    // of a record that says not fallen
        bool phantoms;  // loaded
    };
    // The developer mode shares a trait with each of the others: like a guest base it shows
    // garbage as already fallen, and like the own base it loads the phantoms.
    const Case cases[] = {
        {game_logic::profile_data::MODE_OWN, false, true},
        {game_logic::profile_data::MODE_GUEST, true, false},
        {game_logic::profile_data::MODE_DEVELOPER, true, true},
    };
    for (const Case& c : cases)
    {
        // The profile outlives each pass, so the records of the previous mode are cleared first.
        mProfile.mutable_star_base()->clear_garbage();
        mProfile.mutable_star_base()->clear_phantom_objects();
        *mProfile.mutable_guest_mode_data()->mutable_player_info() = mProfile.player_info();
        // Sprite 7 and decal 10 are both out of range on purpose: 7 % 4 gives 3, and 10 % 5 gives
        // 0, which becomes 1.
        auto* record = addGarbage(101, Garbage::gtSatellite3, 20, 30, 7, 10);
        record->set_crystals_count(12);
        // Phantom type 2 is the energy and 6 the drone pod; only the pod is given a drone, 77.
        addPhantom(102, 2, 30, 30);
        addPhantom(103, 6, 34, 30, 77);
        StarBase* base = load(c.mode);
        ASSERT_NE(base, nullptr);
        Garbage* garbage = base->getGarbageByIndex(0);
        ASSERT_NE(garbage, nullptr);
        EXPECT_EQ(garbage->getUID(), 101u);
        EXPECT_EQ(garbage->getSprite(), 3);
        EXPECT_EQ(garbage->getDecal(), 1);
        EXPECT_EQ(garbage->getNumCrystals(), 12);
        // The cell 20, 30 given to addGarbage comes out shifted by two in both directions.
        EXPECT_EQ(garbage->getPosition().x, 22);
        EXPECT_EQ(garbage->getPosition().y, 32);
        EXPECT_EQ(garbage->hasFallen(), c.fallen) << c.mode;
        // Ordinary garbage is loaded in every mode, so a guest base is left with that one object.
        ASSERT_EQ(base->getGarbageCount(), c.phantoms ? 3 : 1) << c.mode;
        if (c.phantoms)
        {
            EXPECT_EQ(base->getGarbageByIndex(1)->getGarbageType(), Garbage::gtPhantomEnergy);
            EXPECT_EQ(base->getGarbageByIndex(1)->getPhantomDronePadDroneUID(), -1);
            EXPECT_EQ(base->getGarbageByIndex(2)->getGarbageType(), Garbage::gtPhantomDronPod);
            EXPECT_EQ(base->getGarbageByIndex(2)->getPhantomDronePadDroneUID(), 77);
            // createPhantom does not touch the fallen mark, so it stays false even in developer
            // mode, where the ordinary garbage is marked.
            EXPECT_FALSE(base->getGarbageByIndex(2)->hasFallen());
        }
    }
}

TEST_F(GarbageTest, TheRegistryStopsAt64WithOneReport)
{
    zyr_test::AssertCapture asserts;
    // Lays 70 records out in rows of ten, four cells apart, with UIDs rising from 200.
    for (uint32_t i = 0; i < 70; ++i)
        addGarbage(200 + i, Garbage::gtAsteroid1, 6 + int32_t(i % 10) * 4, 6 + int32_t(i / 10) * 4);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getGarbageCount(), 64);
    // The first 64 records win and the last six are dropped; those six together leave a single
    // report.
    EXPECT_EQ(base->getGarbageByIndex(0)->getUID(), 200u);
    EXPECT_EQ(asserts.countExpression("mGarbages.canAdd()"), 1);
    // The valid indexes run from 0 to 63, so 64 is the first one past the end.
    EXPECT_EQ(base->getGarbageByIndex(64), nullptr);
    EXPECT_EQ(asserts.countExpression("index >= 0 && index < (int)mGarbages.size()"), 1);
}

TEST_F(GarbageTest, ARemovalRecordRunsAgainOnlyOnTheOwnBase)
{
    for (StarBaseMode mode : {game_logic::profile_data::MODE_OWN, game_logic::profile_data::MODE_GUEST})
    {
        mProfile.mutable_star_base()->clear_garbage();
        *mProfile.mutable_guest_mode_data()->mutable_player_info() = mProfile.player_info();
        // The removal is 4 seconds into its 10 and worked by drone 5, which leaves the 6 seconds
        // expected below.
        addRemoval(addGarbage(101, Garbage::gtAsteroid1), 4, 10, 5);
        StarBase* base = loadOwn(1000, mode);
        ASSERT_NE(base, nullptr);
        Garbage* garbage = base->getGarbageByIndex(0);
        const bool own = mode == game_logic::profile_data::MODE_OWN;
        // The guest base keeps the garbage but neither a removal nor a process for it.
        EXPECT_EQ(garbage->isRemoving(), own) << mode;
        EXPECT_EQ(base->getProcessesCount(), own ? 1u : 0u) << mode;
        if (own)
        {
            EXPECT_EQ(garbage->getRemoveProcess()->getType(), Process::ptRemoveGarbage);
            EXPECT_EQ(garbage->getRemoveRemainedTime(), 6.0f);
            EXPECT_EQ(garbage->droneUID(), 5);
        }
    }
}

TEST_F(GarbageTest, ARemovalTakesTheDroneTellsTheServerPaysAndAtItsEndRewardsAndDeletes)
{
    auto* record = addGarbage(101, Garbage::gtAsteroid1);
    record->set_crystals_count(7);
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    Garbage* garbage = base->getGarbageByIndex(0);
    // Noted beforehand because the reward is checked as a difference.
    const int32_t crystals = base->getCrystals();
    // Drops the events of loading and starting, so that the later text holds only those of the
    // removal.
    journal();
    ASSERT_TRUE(garbage->canRemove());
    ASSERT_TRUE(garbage->startRemove());
    // The cost of 100 is taken at the start, not at the end.
    EXPECT_EQ(base->getResource(resources::titan), 900);
    EXPECT_TRUE(garbage->isRemoving());
    EXPECT_TRUE(garbage->hasDrone());
    EXPECT_EQ(garbage->droneUID(), 5);
    // The drone's busy field holds the UID of the object it works for, and -1 once it is free
    // again.
    EXPECT_EQ(base->getDrones().getPodDrone(0)->busy, 101);
    // A second removal cannot start while the first one runs.
    EXPECT_FALSE(garbage->canRemove());
    EXPECT_EQ(garbage->getRemoveTime(), 10.0f);

    // The action is looked at only after the removal's end: waiting for the
    // server's answer runs frames, which would move the removal on by however
    // long the answer took. The base's queue steps whole seconds from the
    // phase its start left, so the checks leave a second either side.
    run(8.0f);
    ASSERT_EQ(base->getGarbageCount(), 1);
    const float left = garbage->getRemoveRemainedTime();
    // 10 seconds less the 8 that ran leaves 2, give or take the second explained above.
    EXPECT_GE(left, 1.0f);
    EXPECT_LE(left, 3.0f);
    EXPECT_EQ(left, std::trunc(left));  // whole seconds
    // Brings the total to 12 seconds, past the end of the removal even with the second of slack.
    // The garbage pointer is dangling after this.
    run(4.0f);
    EXPECT_EQ(base->getGarbageCount(), 0);
    EXPECT_EQ(base->getProcessesCount(), 0u);
    EXPECT_EQ(base->getCrystals(), crystals + 7);
    EXPECT_EQ(base->getExp(), 3);  // the root of the 10 seconds
    EXPECT_EQ(base->getDrones().getPodDrone(0)->busy, -1);
    const std::string events = journal();
    EXPECT_NE(events.find("onCrystalsChange 7 garbage removed"), std::string::npos) << events;
    EXPECT_NE(events.find("onGarbageRemoved 101"), std::string::npos) << events;
    // Only the start is sent; the end of a removal sends no action of its own.
    EXPECT_EQ(actionLines(), std::vector<std::string>{"garbage_remove_start objUID=101"});
}

TEST_F(GarbageTest, WithoutTheResourceOrAFreeDroneARemovalIsRefusedBeforeAnythingChanges)
{
    addGarbage(101, Garbage::gtSatellite3);  // 1000 energy
    addGarbage(102, Garbage::gtAsteroid1, 30, 20);
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    zyr_test::AssertCapture asserts;
    // The base was loaded with titan, not with the energy this type costs, so the stock refuses
    // the removal although the drone is free.
    EXPECT_FALSE(base->getGarbageByIndex(0)->startRemove());
    EXPECT_EQ(asserts.countExpression("can"), 1);
    // Occupies the only drone for another object. The second garbage could be paid for with titan,
    // so the missing drone alone refuses it.
    base->getDrones().assignDrone(5, true, 999);
    EXPECT_FALSE(base->getGarbageByIndex(1)->canRemove());
    EXPECT_FALSE(base->getGarbageByIndex(1)->startRemove());
    EXPECT_EQ(base->getResource(resources::titan), 1000);
    EXPECT_EQ(base->getProcessesCount(), 0u);
    EXPECT_TRUE(actionLines().empty());
}

TEST_F(GarbageTest, CancellingRefundsTheTruncatedShareAndFreesTheDrone)
{
    struct Case
    {
        int32_t percent;
        int32_t type;
        int32_t cost;
        int32_t refund;
    };
    // The costs are those of the types. 33 percent of 10 is 3.3 and gives 3, and 99 percent gives
    // 9 rather than 10, which shows truncation and not rounding; 0 percent refunds nothing.
    const Case cases[] = {
        {50, Garbage::gtAsteroid1, 100, 50},
        {33, Garbage::gtShip1, 10, 3},
        {0, Garbage::gtAsteroid1, 100, 0},
        {99, Garbage::gtShip1, 10, 9},
    };
    for (const Case& c : cases)
    {
        mProfile.mutable_star_base()->clear_garbage();
        // loadOwn adds the headquarters and the pod again in each pass, so the earlier ones must
        // go.
        mProfile.mutable_star_base()->clear_buildings();
        setRefundPercent(c.percent);
        addGarbage(101, c.type);
        StarBase* base = loadOwn();
        ASSERT_NE(base, nullptr);
        Garbage* garbage = base->getGarbageByIndex(0);
        ASSERT_TRUE(garbage->startRemove());
        ASSERT_EQ(base->getResource(resources::titan), 1000 - c.cost);
        // Takes the start action out of the way; the check after the cancel expects its line
        // alone.
        actionLines();
        ASSERT_TRUE(garbage->cancelRemove());
        EXPECT_EQ(base->getResource(resources::titan), 1000 - c.cost + c.refund) << c.percent << "% of " << c.cost;
        EXPECT_FALSE(garbage->isRemoving());
        // The garbage lets go at once, and the drone is free before the cancelled process itself
        // has ended.
        EXPECT_EQ(garbage->droneUID(), -1);
        EXPECT_EQ(base->getDrones().getPodDrone(0)->busy, -1);
        EXPECT_EQ(actionLines(), std::vector<std::string>{"garbage_remove_cancel objUID=101"});
        // The cancelled process ends at the next update, without its reward.
        run(1.25f);  // the base updates once a second
        EXPECT_EQ(base->getProcessesCount(), 0u);
        EXPECT_EQ(base->getGarbageCount(), 1);
        EXPECT_TRUE(garbage->canRemove());
        zyr_test::AssertCapture asserts;
        // With nothing left to cancel the second call is refused and reported, and no second
        // refund is paid.
        EXPECT_FALSE(garbage->cancelRemove());
        EXPECT_EQ(asserts.countExpression("isRemoving()"), 1);
    }
}

TEST_F(GarbageTest, InstantRemovalSendsThePhantomOrForceActionAndPaysNothing)
{
    addGarbage(101, Garbage::gtOldTesla);
    addPhantom(102, 2, 30, 20);
    addPhantom(103, 6, 40, 20, 77);
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    // Gives the base the temporary drone that the pod's record names, so that its dismissal can be
    // seen.
    ASSERT_TRUE(base->getDrones().addAdditionalDrone(Drones::kNever, 77));
    const int32_t crystals = base->getCrystals();
    journal();
    ASSERT_TRUE(base->getGarbageByIndex(0)->startRemove());
    base->getGarbageByIndex(0)->removeInstantly();  // the running removal goes with it
    EXPECT_EQ(base->getProcessesCount(), 0u);
    // Each call deletes its object and the next one moves up to index 0: first the turret 101,
    // then the phantoms 102 and 103.
    base->getGarbageByIndex(0)->removeInstantly();
    base->getGarbageByIndex(0)->removeInstantly();
    EXPECT_EQ(base->getGarbageCount(), 0);
    EXPECT_EQ(base->getCrystals(), crystals);
    // The pod's temporary drone goes at the drone set's next update.
    EXPECT_EQ(base->getDrones().getAdditionalDronesCount(), 1);
    EXPECT_EQ(actionLines(),
              (std::vector<std::string>{"garbage_remove_start objUID=101", "garbage_remove_force objUID=101",
                                        "remove_phantom_object objUID=102", "remove_phantom_object objUID=103"}));
    const std::string events = journal();
    // The event for 101 comes before the drone's change of state, because the handler is told
    // first and the deletion then destroys the running process.
    EXPECT_NE(events.find("onGarbageRemoved 101; onDronesStateChanged; onGarbageRemoved 102; onGarbageRemoved 103"),
              std::string::npos)
        << events;
    EXPECT_TRUE(pumpUntil([&] { return base->getDrones().getAdditionalDronesCount() == 0; }));
}

TEST_F(GarbageTest, FallingIsMarkedOnceAndMovingNeedsTheDeveloperMode)
{
    addGarbage(101, Garbage::gtAsteroid1);
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    Garbage* garbage = base->getGarbageByIndex(0);
    EXPECT_FALSE(garbage->hasFallen());
    EXPECT_TRUE(garbage->setFallen());
    EXPECT_FALSE(garbage->setFallen());
    EXPECT_TRUE(garbage->hasFallen());
    zyr_test::AssertCapture asserts;
    // Cuts down to cell 22, 22, where the garbage already stands, so the call ends before the mode
    // is even checked.
    EXPECT_FALSE(garbage->devSetPosition(Vec2(22.7f, 22.1f)));  // the same cell
    EXPECT_EQ(asserts.count(), 0u);
    // A real move on the own base, which is not in developer mode: it is reported, the position
    // stays, and no action is sent.
    EXPECT_FALSE(garbage->devSetPosition(Vec2(30, 30)));
    EXPECT_EQ(asserts.countExpression("getStarBase() && getStarBase()->isDeveloper()"), 1);
    EXPECT_EQ(garbage->getPosition().x, 22);
    EXPECT_EQ(actionLines(), std::vector<std::string>{"garbage_mark_falled objUID=101"});
}

TEST_F(GarbageTest, NewGarbageNeedsTheOwnBaseAndAPlaceOnTheMap)
{
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    journal();
    Garbage* garbage = base->createGarbage(Garbage::gtShip1, Vec2(30, 30));
    ASSERT_NE(garbage, nullptr);
    EXPECT_EQ(base->getGarbageCount(), 1);
    // The new object is placed on the map in these three steps, and nothing else is journalled.
    EXPECT_EQ(journal(), "map ship1 setStarbaseObjectAPI; map ship1 setupWithAPI; map ship1 establishHere");
    // Off the map: the object is made, cannot stand, and goes again.
    zyr_test::LogCapture log;
    // The refused object must leave the registry again, so the count stays at the one ship made
    // before.
    EXPECT_EQ(base->createGarbage(Garbage::gtShip1, Vec2(1, 1)), nullptr);
    EXPECT_EQ(base->getGarbageCount(), 1);
    EXPECT_TRUE(log.contains("ship1 cannot establish (1:1, 1)"));
    EXPECT_TRUE(actionLines().empty());
}

TEST_F(GarbageTest, OutsideTheOwnBaseNoGarbageIsCreated)
{
    *mProfile.mutable_guest_mode_data()->mutable_player_info() = mProfile.player_info();
    StarBase* base = loadOwn(1000, game_logic::profile_data::MODE_GUEST);
    ASSERT_NE(base, nullptr);
    zyr_test::AssertCapture asserts;
    // The cell is the one that works on the own base, so only the mode can be the reason for the
    // refusal.
    EXPECT_EQ(base->createGarbage(Garbage::gtShip1, Vec2(30, 30)), nullptr);
    EXPECT_EQ(asserts.countExpression("canChange()"), 1);
    EXPECT_EQ(base->getGarbageCount(), 0);
}
}  // namespace
