// The missions' progress from its callers: a mine's or generator's
// collection, bought titan and energy, and a building upgrade that ends,
// finishes instantly or is a wall's, each on the own base (daily missions)
// and on the event base (event missions).
#include "gameAPI/logic/Missions/MissionsFixture.h"
#include "gameAPI/logic/Missions/StarBaseMissions.h"
#include "gameAPI/logic/PeriodicalEvent/EventMissions.h"
#include "gameAPI/logic/buildings/BaseMine.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/resources/ResourceWS.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using gameAPI::Building;
using gameAPI::Missions;
using gameAPI::StarBase;
using namespace qor_test;
namespace bt = gameAPI::buildings;

// Adds an event mission worth 10 points. With the default building type of -1 no building
// information is written, and the level is then ignored; a mission about upgrades passes both.
void addEventMission(game_logic::profile_data::ProfileData& profile, int32_t type, uint32_t required,
                     int32_t buildingType = -1, uint32_t level = 0)
{
    missions_pb::EventMission* mission = profile.add_event_missions();
    mission->set_type(missions_pb::MissionType(type));
    mission->set_required(required);
    mission->set_reward_points(10);
    if (buildingType >= 0)
    {
        // The profile holds the protocol's building number, so the game's type is converted first.
        mission->mutable_upgrade_build_mission_info()->set_build_type(
            game_logic::builds::BuildType(bt::typeToProto(buildingType)));
        mission->mutable_upgrade_build_mission_info()->set_build_level(level);
    }
}

class CollectReportsTest : public MissionsTest
{
protected:
    void SetUp() override
    {
        // Runs first, so that the entries below are added to the profile the base fixture has
        // prepared.
        MissionsTest::SetUp();
        // A mine holding 30 titan and a generator holding 40 energy.
        addStorage(200, bt::btTitanMine, 1, {{1, 30}});
        addStorage(201, bt::btEnergyGenerator, 1, {{2, 40}});
        // The first and third daily missions have the same type and differ in what they require,
        // 100 and 20, so one titan collection has to move both.
        setLevels({level(1, 5, 0, 100), level(2, 6, 0, 100), level(3, 5, 0, 20)});
        // The event missions are read by index in the order they are added: 0 counts titan, 1
        // counts energy.
        addEventMission(mProfile, 5, 100);
        addEventMission(mProfile, 6, 100);
    }
    // The cast is not checked, so the id must be that of a mine or generator: 200 or 201 in this
    // fixture.
    static gameAPI::BaseMine* mine(StarBase* base, uint32_t uid)
    {
        return static_cast<gameAPI::BaseMine*>(base->getBuildingByUID(uid));
    }
};

TEST_F(CollectReportsTest, ACollectionAdvancesTheMissionsOfItsResource)
{
    StarBase* own = loadWithHandler();
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(mine(own, 200)->collectResources());
    ASSERT_TRUE(mine(own, 201)->collectResources());
    const Missions& missions = gameAPI::getMissions(*own);
    EXPECT_EQ(missions.getMissionCounter(0), 30);
    EXPECT_EQ(missions.getMissionCounter(1), 40);
    EXPECT_EQ(missions.getMissionCounter(2), 20);  // limited to its required
    // The 30 titan reach missions 1 and 3 first; 3 is full at 20 and reports its completion before
    // its change of state. Mission 2 follows with the energy, in the order of the two collections.
    EXPECT_EQ(missionJournal(), "onMissionStateChanged 1; onMissionComplete 3; onMissionStateChanged 3; "
                                "onMissionStateChanged 2");

    // The event base is loaded with its mine and generator filled again, so both can be collected
    // a second time, now for the event missions.
    StarBase* event = loadWithHandler(game_logic::profile_data::MODE_EVENT_OWN);
    ASSERT_NE(event, nullptr);
    ASSERT_TRUE(mine(event, 200)->collectResources());
    ASSERT_TRUE(mine(event, 201)->collectResources());
    EXPECT_EQ(gameAPI::getEventMissions(*event).getMissionCounter(0), 30);
    EXPECT_EQ(gameAPI::getEventMissions(*event).getMissionCounter(1), 40);
}

TEST_F(CollectReportsTest, BoughtTitanAndEnergyCountForTheEventMissionsOnly)
{
    StarBase* own = loadWithHandler();
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(own->buyResource(resources::titan, 10));
    // Mission 0 counts collected titan; the purchase leaves it at 0, while the same purchase on
    // the event base below counts 10.
    EXPECT_EQ(gameAPI::getMissions(*own).getMissionCounter(0), 0);

    StarBase* event = loadWithHandler(game_logic::profile_data::MODE_EVENT_OWN);
    ASSERT_NE(event, nullptr);
    ASSERT_TRUE(event->buyResource(resources::titan, 10));
    ASSERT_TRUE(event->buyResource(resources::energy, 15));
    EXPECT_EQ(gameAPI::getEventMissions(*event).getMissionCounter(0), 10);
    EXPECT_EQ(gameAPI::getEventMissions(*event).getMissionCounter(1), 15);
}

class UpgradeReportsTest : public ConstructionScriptTest
{
protected:
    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        auto* unlock = mProfile.mutable_player_info()->mutable_unlocks()->Add();
        unlock->set_unlock_type(game_logic::unlocks::MISSIONS);
        unlock->set_unlock_state(game_logic::unlocks::OPENED);
        addHeadquarters(3, 5000);
        addBuilding(5, bt::btDronPod, 1);
        addBuilding(6, bt::btDronPod, 1);
        addStorage(8, bt::btTitanStorage, 1);
        addStorage(9, bt::btTitanStorage, 1);
        addBuilding(10, bt::btWall, 1, 40, 40);
        // Cards for the two building types that the tests upgrade, ten of each.
        for (int32_t type : {bt::btTitanStorage, bt::btWall})
        {
            auto* cards = mProfile.add_resources_without_storage();
            // The protocol's resource number is the game's card type plus one.
            cards->set_type(
                game_logic::resources::ResourceTypeWithoutStorage(ResourceWS::getCardTypeForBuilding(type) + 1));
            cards->set_count(10);
        }
        mProfile.mutable_player_info()->set_crystals(5000);
        // Drops the missions that were there, so the upgrade mission added below is the only daily
        // one and has index 0.
        mProfile.clear_missions();
        LevelMessage upgrades;
        upgrades.set_level(missions_pb::LEVEL_HARD);
        upgrades.set_reward_crystals(10);
        upgrades.mutable_mission()->set_type(missions_pb::MISSION_UPGRADE_BUILDING);
        // More than the two upgrades the test counts, so the mission stays open and reports only
        // changes of state.
        upgrades.mutable_mission()->set_required(5);
        *mProfile.add_missions() = upgrades;
        // Two storages at level 2 or above.
        addEventMission(mProfile, 10, 2, bt::btTitanStorage, 2);
    }
    StarBase* loadStarted(game_logic::profile_data::StarBaseMode mode = game_logic::profile_data::MODE_OWN)
    {
        StarBase* base = load(mode);
        if (!base)
            return nullptr;
        // The handler is set before start() so that it is in place for whatever the start reports.
        // The journal is then read and dropped, which leaves each test with only the calls it
        // causes itself.
        base->setEventHandler(GameAPIEventHandler::createFromScripts());
        base->start();
        journal();
        return base;
    }
    void run(float seconds)
    {
        // Rounds to whole steps of a quarter second: 31 seconds become 124 steps. Adding 0.5
        // before the cast keeps a quotient just under a whole number from losing a step.
        for (int i = 0; i < int(seconds / 0.25f + 0.5f); ++i)
        {
            // Pending transfers are finished before time moves on; then the clock and the update
            // advance by the same quarter second, so both agree on the time passed.
            awaitTransfers();
            mClock.advanceSeconds(0.25f);
            vary::update(0.25f);
        }
    }
};

TEST_F(UpgradeReportsTest, AnEndedOrInstantUpgradeCountsForTheDailyMissionsButAWallsDoesNot)
{
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    const Missions& missions = gameAPI::getMissions(*base);
    ASSERT_TRUE(base->getBuildingByUID(8)->upgradeInstantly(false));
    EXPECT_EQ(missions.getMissionCounter(0), 1);
    // A new building goes through the same path as an upgrade: it counts when its construction
    // ends at level 1, not when it is placed.
    Building* storage = base->createBuilding(bt::btTitanStorage, Vec2(20, 20), false);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(missions.getMissionCounter(0), 1);  // started, not ended
    run(31.0f);
    ASSERT_EQ(storage->getLevel(), 1);
    EXPECT_EQ(missions.getMissionCounter(0), 2);
    // The wall's upgrade succeeds, yet the counter stays at 2.
    ASSERT_TRUE(base->getBuildingByUID(10)->upgradeInstantly(false));  // the wall
    EXPECT_EQ(missions.getMissionCounter(0), 2);
    const std::string text = journal();
    size_t changes = 0;
    // Each search starts one character past the last hit, so every occurrence is counted once. Two
    // are expected, one for each counted upgrade and none for the wall.
    for (size_t at = text.find("onMissionStateChanged 3"); at != std::string::npos;
         at = text.find("onMissionStateChanged 3", at + 1))
        ++changes;
    EXPECT_EQ(changes, 2u) << text;
}

TEST_F(UpgradeReportsTest, AnUpgradeCountsTheEventBasesBuildingsOfItsTypeAtTheLevel)
{
    StarBase* base = loadStarted(game_logic::profile_data::MODE_EVENT_OWN);
    ASSERT_NE(base, nullptr);
    const gameAPI::EventMissions& missions = gameAPI::getEventMissions(*base);
    ASSERT_EQ(missions.getMissionState(0), Missions::msActive);
    // Storage 8 goes from level 1 to 2 and is the first to meet the mission's level; storage 9,
    // still at level 1, is not counted yet.
    ASSERT_TRUE(base->getBuildingByUID(8)->upgradeInstantly(false));
    EXPECT_EQ(missions.getMissionCounter(0), 1);
    ASSERT_TRUE(base->getBuildingByUID(9)->upgradeInstantly(false));
    EXPECT_EQ(missions.getMissionCounter(0), 2);
    // Two storages at level 2 are what the mission requires, so it completes with the second
    // upgrade and its 10 points are credited.
    EXPECT_EQ(missions.getMissionState(0), Missions::msComplete);
    EXPECT_EQ(missions.getPoints(), 10u);
}
}  // namespace
