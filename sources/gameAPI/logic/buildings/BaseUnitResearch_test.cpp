/*
 * Checks unit research buildings against a star base that the UnitResearchTest fixture builds from
 * a profile and a small config. A test first adds buildings, cards and levels to the profile, then
 * calls loadStarted and works on the academy it gets back. Results are read from the building and
 * the base, from the journal of handler events, from the actions posted, and from an AssertCapture
 * that counts failed checks. Order matters: profile changes must come before the load, and journal
 * or flushedActions is called midway to drop what earlier steps produced. Table-driven tests
 * rebuild or reload their base for each row.
 */
#include "gameAPI/logic/buildings/BaseUnitResearch.h"

#include "gameAPI/logic/processes/UpgradeUnitProcess.h"
#include "gameAPI/logic/resources/ResourceWS.h"
#include "gameAPI/logic/units/UnitResearchFixture.h"
#include "testing/LogCapture.h"

#include "builds.pb.h"
#include "processes.pb.h"
#include "units.pb.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using gameAPI::BaseUnitResearch;
using gameAPI::Building;
using gameAPI::Process;
namespace researchedUnlocks = gameAPI::researchedUnlocks;
using gameAPI::StarBase;
using gameAPI::UpgradeUnitProcess;
using qor_test::PostedAction;
using namespace gameAPI::buildings;
using namespace gameAPI::units;
using Args = std::vector<std::pair<std::string, std::string>>;

using qor_test::kAcademy;
using qor_test::kPod;
using qor_test::kPod2;
using qor_test::UnitResearchTest;

using Listing = std::vector<std::pair<int32_t, int32_t>>;

// Covers the constructor's choice of types, with buildings created directly instead of loaded, so
// every level is still 0.
TEST_F(UnitResearchTest, EachBuildingListsTheTypesItsConfigNamesItAtLevelZero)
{
    struct Case
    {
        int32_t type;
        Listing units;
    };
    const Case cases[] = {
        {btAcademy, {{utMarine, 0}, {utRider, 0}}},
        {btMachineShop, {{utGrenadier, 0}}},
        {btHeavyVehicleFactory, {{utHelicopter, 0}}},
        // The space academy lists what its research unlocks reach.
        {btSpaceAcademy, {{utRider, 0}}},
        {btSpaceMachineShop, {}},
    };
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    for (const Case& c : cases)
    {
        // Names the building type in a failure, since all rows share the same expectations.
        SCOPED_TRACE(Building::getTypeName(c.type));
        Building* building = Building::create(c.type, 0, base);
        ASSERT_NE(BaseUnitResearch::fromBuilding(building), nullptr);
        EXPECT_EQ(listed(*BaseUnitResearch::fromBuilding(building)), c.units);
        building->removeAndDelete();
    }
    // A drone pod is a valid building of another kind, so this null comes from the type test and
    // not from a missing building.
    EXPECT_EQ(BaseUnitResearch::fromBuilding(base->getBuildingByUID(kPod)), nullptr);
}

// Fills the list one past its 8 places. The units are given one empty level each, and the test
// counts on the academy being the researcher of an entry that names none.
TEST_F(UnitResearchTest, ANinthTypeIsRefused)
{
    dropConfig("units");
    addConfig("units", [](plist::Elem root) {
        for (int32_t type = 0; type < 9; ++type)
            plist::addDict(plist::addArray(root, getUnitName(type)), nullptr);
    });
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // Opened after the base is loaded, so only the building created next is counted.
    zyr_test::AssertCapture asserts;
    Building* building = Building::create(btAcademy, 0, base);
    // One report, because the constructor stops at the first type that does not fit.
    EXPECT_EQ(asserts.countExpression("mUnits.canAdd()"), 1);
    EXPECT_EQ(BaseUnitResearch::fromBuilding(building)->getUnits().size(), 8u);
}

// Covers the three ways through the level entries: all good, a level too high, and a type
// researched elsewhere.
TEST_F(UnitResearchTest, LoadTakesTheLevelsAndStopsAtABadEntryKeepingTheOnesBefore)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int32_t, uint32_t>> entries;
        bool loaded;
        const char* report;
        Listing units;
    };
    // The position of the bad entry matters. In the second row the raider comes first and keeps
    // its level 2, while the marine stays at 0. In the third the grenadier is in the middle, so
    // the marine is kept and the raider's entry is never reached.
    const Case cases[] = {
        {"levels within the maximum", {{utMarine, 3}, {utRider, 1}}, true, "", {{utMarine, 3}, {utRider, 1}}},
        {"a level past the maximum", {{utRider, 2}, {utMarine, 4}}, false, "res", {{utMarine, 0}, {utRider, 2}}},
        {"another building's unit",
         {{utMarine, 1}, {utGrenadier, 1}, {utRider, 1}},
         false,
         "res",
         {{utMarine, 1}, {utRider, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StarBase* base = loadStarted();
        ASSERT_NE(base, nullptr);
        game_logic::builds::Build record;
        record.set_uid(77);
        record.set_type(game_logic::builds::BuildType(gameAPI::buildings::typeToProto(btAcademy)));
        record.set_level(0);  // at level 1 the raider would become usable by itself
        for (auto [type, level] : c.entries)
        {
            game_logic::units::UnitLevel* entry = record.add_unit_levels();
            entry->set_level_type(game_logic::units::UnitLevelType(1));
            entry->set_type(game_logic::units::UnitType(gameAPI::units::typeToProto(type)));
            entry->set_level(level);
        }
        // Each row carries an unlock research as well, to show that a bad unit level does not stop
        // it from loading.
        auto* unlock = record.mutable_research_unlock_process();
        unlock->set_research_type(2);
        unlock->set_target_type(uint32_t(gameAPI::units::typeToProto(utMarine)));
        unlock->set_level(3);
        unlock->mutable_process_data()->set_total_time(60);
        BaseUnitResearch* building = BaseUnitResearch::fromBuilding(Building::create(btAcademy, 77, base));
        // Starts after the building is created, so the counts below belong to load alone.
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(building->load(&record), c.loaded);
        // An empty report text means none is expected. Otherwise exactly one: the load ends at the
        // first bad entry.
        EXPECT_EQ(asserts.count(), *c.report ? 1u : 0u);
        if (*c.report)
        {
            EXPECT_EQ(asserts.countExpression(c.report), 1);
        }
        // The listing is in type order, not in the order of the record's entries.
        EXPECT_EQ(listed(*building), c.units);
        // The unlock research loads whatever the unit levels were.
        EXPECT_TRUE(building->getUnlockResearcher().isResearching());
        building->removeAndDelete();
    }
}

// Loads the same record twice, as a guest and as the owner, to show that the mode decides whether
// the running research is taken up.
TEST_F(UnitResearchTest, TheRecordsUnitResearchRunsOnInOwnModeOnly)
{
    game_logic::builds::Build* record = addAcademy(2, {{utMarine, 1}});
    auto* process = record->mutable_research_unit_process();
    process->set_unit_type(game_logic::units::SPACE_MARINE);
    // 50 of 60 seconds have passed, so the 11 seconds run below are enough to end it.
    process->mutable_process_data()->set_passed_time(50);
    process->mutable_process_data()->set_total_time(60);
    process->mutable_process_data()->set_end_time(0);
    process->mutable_process_data()->set_drone_uid(kPod);
    {
        StarBase* guest = load(game_logic::profile_data::MODE_GUEST);
        ASSERT_NE(guest, nullptr);
        EXPECT_FALSE(academy(guest)->isUnitUpgrading());
        // A guest still gets the unit levels; only the process is left out.
        EXPECT_EQ(academy(guest)->getUnitLevel(utMarine), 1);
    }
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    BaseUnitResearch* building = academy(base);
    ASSERT_TRUE(building->isUnitUpgrading());
    EXPECT_EQ(building->getUpgradingUnitType(), utMarine);
    // The record names no level for the process, so the target can only come from the list.
    EXPECT_EQ(building->getUpgradeUnitProcess()->getLevel(), 2);  // the listed level + 1
    EXPECT_EQ(building->droneUID(), int32_t(kPod));
    // Taken before the run, as the finish adds to it: the root of 60 is about 7.7, which counts as
    // 7.
    const int32_t exp = base->getExp();
    run(11.0f);
    EXPECT_FALSE(building->isUnitUpgrading());
    EXPECT_EQ(building->getUnitLevel(utMarine), 2);
    EXPECT_EQ(base->getExp(), exp + 7);  // the square root of the 60 s
    // The finish has to free the drone the record had assigned.
    EXPECT_EQ(base->getDrones().getPodDrone(0)->busy, -1);
    // An upgrade that simply runs out posts no unit action.
    EXPECT_TRUE(unitActions(flushedActions()).empty());
}

// Covers updateLevelParams both at load and on a later level change.
TEST_F(UnitResearchTest, ABuildingReachingTheResearcherLevelMakesItsLevelZeroUnitsUsable)
{
    // No unit levels are recorded, so the levels seen below come from the building's level alone.
    addAcademy(1, {});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    BaseUnitResearch* building = academy(base);
    // The raider needs academy level 1, the marine level 2.
    EXPECT_EQ(listed(*building), (Listing{{utMarine, 0}, {utRider, 1}}));
    EXPECT_FALSE(building->isUnitAvailable(utMarine));
    // Only the marine changes: the raider is already above 0 and is left alone.
    ASSERT_TRUE(building->setLevel(2));
    EXPECT_EQ(listed(*building), (Listing{{utMarine, 1}, {utRider, 1}}));
    EXPECT_TRUE(building->isUnitAvailable(utMarine));
    EXPECT_TRUE(unitActions(flushedActions()).empty());
}

// Each row is meant to break one condition of canUnitUpgrade while the others are met, so a row
// failing points to that condition.
TEST_F(UnitResearchTest, UpgradeRefusals)
{
    struct Case
    {
        const char* what;
        uint32_t academyLevel;
        int32_t unitType;
        uint32_t unitLevel;
        int32_t titan;
        uint32_t cards;
        bool secondPodBusy;  // no drone free
    };
    // The raider's level 1 upgrade: academy level 2, 201 titan, 3 cards.
    const Case cases[] = {
        {"not listed here", 3, utGrenadier, 1, 1000, 10, false},
        {"academy below the researcher level", 1, utRider, 1, 1000, 10, false},
        {"at the maximum", 3, utRider, 3, 1000, 10, false},
        {"titan short", 2, utRider, 1, 200, 10, false},
        {"cards short", 2, utRider, 1, 1000, 2, false},
        {"no drone free", 2, utRider, 1, 1000, 10, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts every row from an empty base, so that stock or buildings of the row before cannot
        // let an upgrade through.
        mProfile.mutable_star_base()->clear_buildings();
        mProfile.clear_resources_without_storage();
        addHeadquarters(2, c.titan);
        addBuilding(kPod, btDronPod, 1);
        if (c.secondPodBusy)
            mProfile.mutable_star_base()
                ->mutable_buildings(0)
                ->mutable_upgrade_process()
                ->mutable_process_data()
                ->set_drone_uid(kPod);
        // Gives the headquarters, the first building after the clear, a 1000 second upgrade that
        // holds the pod's drone for the whole row.
        if (c.secondPodBusy)
        {
            auto* data =
                mProfile.mutable_star_base()->mutable_buildings(0)->mutable_upgrade_process()->mutable_process_data();
            data->set_total_time(1000);
            data->set_passed_time(0);
            data->set_end_time(0);
        }
        // The grenadier cannot be recorded in an academy, as that would end the load, so that row
        // records a raider instead.
        addAcademy(c.academyLevel, {{c.unitType == utGrenadier ? utRider : c.unitType, c.unitLevel}});
        // Cards go to the type asked about. In the grenadier row the raider therefore lacks its 3
        // cards, and canAnyUnitUpgrade does not find it ready.
        addCards(c.unitType, c.cards);
        StarBase* base = loadStarted();
        ASSERT_NE(base, nullptr);
        BaseUnitResearch* building = academy(base);
        EXPECT_FALSE(building->canUnitUpgrade(c.unitType));
        EXPECT_FALSE(building->canAnyUnitUpgrade());
        zyr_test::AssertCapture asserts;
        EXPECT_FALSE(building->startUnitUpgrade(c.unitType));
        // The refusal comes from the combined check in startUnitUpgrade, before a process is
        // created.
        EXPECT_EQ(asserts.countExpression("unitType < numUnitTypes && can"), 1);
        // A refused start must leave titan and cards as they were and post nothing.
        EXPECT_EQ(base->getResource(resources::titan), c.titan);
        EXPECT_EQ(cards(base, c.unitType), int32_t(c.cards));
        EXPECT_TRUE(unitActions(flushedActions()).empty());
    }
}

// Follows one upgrade from start to finish, with the order of the events it causes.
TEST_F(UnitResearchTest, AStartSendsOnlyTheTypeThenPaysResourceAndCardsAndTellsTheScripts)
{
    addAcademy(2, {{utRider, 1}});
    addCards(utRider, 10);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    BaseUnitResearch* building = academy(base);
    ASSERT_TRUE(building->canAnyUnitUpgrade());
    ASSERT_TRUE(building->startUnitUpgrade(utRider));
    // The drone, the titan, the cards, then the start.
    EXPECT_EQ(journal(),
              "onDronesStateChanged; onChangeResourcesCount; onChangeResourcesCount; onUnitUpgradeStarted 10 2");
    EXPECT_EQ(base->getResource(resources::titan), 1000 - 201);
    EXPECT_EQ(cards(base, utRider), 10 - 3);
    EXPECT_TRUE(building->isUnitUpgrading());
    EXPECT_EQ(building->getUpgradingUnitType(), utRider);
    EXPECT_EQ(building->getUnitUpgradePercent(), 0);
    EXPECT_FLOAT_EQ(building->getUnitUpgradeRemainedTime(), 60.0f);
    EXPECT_EQ(building->droneUID(), int32_t(kPod));
    const std::vector<PostedAction> actions = unitActions(flushedActions());
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "unit_research_start");
    // The action carries the type as the protocol numbers it, one higher than the 2 in the event
    // above.
    EXPECT_EQ(actions[0].args, (Args{{"type", "i:3"}}));
    {
        zyr_test::AssertCapture asserts;
        // The marine is refused because a process exists; whether the marine itself could be
        // upgraded is not even looked at.
        EXPECT_FALSE(building->startUnitUpgrade(utMarine));
        EXPECT_EQ(asserts.countExpression("!mUpgradeUnitProcess"), 1);
    }
    // One second more than the 60 the research takes.
    run(61.0f);
    EXPECT_FALSE(building->isUnitUpgrading());
    EXPECT_EQ(building->getUnitLevel(utRider), 2);
    EXPECT_EQ(building->getUpgradingUnitType(), numUnitTypes);
    zyr_test::AssertCapture asserts;
    // Without a process the percentage is -1, and the request is reported.
    EXPECT_EQ(building->getUnitUpgradePercent(), -1);
    EXPECT_EQ(asserts.countExpression("mUpgradeUnitProcess"), 1);
}

// Checks the refund, the freed drone and that the cancelled research has no later effect.
TEST_F(UnitResearchTest, CancelGivesBackTheRestoreShareAndEveryCard)
{
    addAcademy(2, {{utRider, 1}});
    addCards(utRider, 10);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    BaseUnitResearch* building = academy(base);
    ASSERT_TRUE(building->startUnitUpgrade(utRider));
    // Drops the start action, so that only the cancel is counted below.
    flushedActions();
    ASSERT_TRUE(building->cancelUnitUpgrade());
    EXPECT_EQ(base->getResource(resources::titan), 1000 - 201 + 100);  // half of 201, rounded down
    EXPECT_EQ(cards(base, utRider), 10);
    EXPECT_EQ(building->getUnitLevel(utRider), 1);
    EXPECT_FALSE(building->isUnitUpgrading());
    EXPECT_EQ(base->getDrones().getPodDrone(0)->busy, -1);
    const std::vector<PostedAction> actions = unitActions(flushedActions());
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "unit_research_cancel");
    EXPECT_EQ(actions[0].args, (Args{{"type", "i:3"}}));
    // Runs past the time the research would have ended, to show that a cancelled process no longer
    // raises the level.
    run(61.0f);
    EXPECT_EQ(building->getUnitLevel(utRider), 1);
    zyr_test::AssertCapture asserts;
    // A second cancel finds nothing running, is refused and is reported.
    EXPECT_FALSE(building->cancelUnitUpgrade());
    EXPECT_EQ(asserts.countExpression("isUnitUpgrading()"), 1);
}

// Covers the price and the payment of finishing early, and the answers given while idle.
TEST_F(UnitResearchTest, FinishingIsAlwaysPricedByTheTimeLeft)
{
    addAcademy(2, {{utRider, 1}});
    addCards(utRider, 10);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    BaseUnitResearch* building = academy(base);
    EXPECT_EQ(building->getNumCrystalsForFinishUnitUpgrade(), -1);
    EXPECT_FALSE(building->finishUnitUpgrade());
    ASSERT_TRUE(building->startUnitUpgrade(utRider));
    // Both records are emptied after the start, so that what follows belongs to the finish.
    flushedActions();
    journal();
    // A minute is within the free time of building upgrades, but a research pays.
    EXPECT_EQ(building->getNumCrystalsForFinishUnitUpgrade(), 1);
    const int32_t crystals = base->getCrystals();
    ASSERT_TRUE(building->finishUnitUpgrade());
    EXPECT_EQ(base->getCrystals(), crystals - 1);
    EXPECT_NE(journal().find("onCrystalsChange -1 finish unit upgrade"), std::string::npos);
    // The level is there at once, without running the base any further.
    EXPECT_EQ(building->getUnitLevel(utRider), 2);
    const std::vector<PostedAction> actions = unitActions(flushedActions());
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "unit_research_finish_now");
    EXPECT_EQ(actions[0].args, (Args{{"type", "i:3"}}));
}

// Uses a stock smaller than the cost, so the price is made of two parts.
TEST_F(UnitResearchTest, InstantUpgradePaysTimeShortfallAndCards)
{
    // The new headquarters holds 101 titan. The one the fixture added stands first in the list and
    // is removed next, or its titan would count as well.
    addHeadquarters(2, 101);
    mProfile.mutable_star_base()->mutable_buildings()->DeleteSubrange(0, 1);  // the first headquarters
    addAcademy(2, {{utRider, 1}});
    addCards(utRider, 10);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    BaseUnitResearch* building = academy(base);
    // A minute is 1 crystal; the 100 titan short of 201 cost 10.
    EXPECT_EQ(building->getNumCrystalsForUpgradeUnitInstantly(utRider), 11);
    ASSERT_TRUE(building->canUpgradeUnitInstantly(utRider));
    // Kept for comparison, since the payment is checked as a difference.
    const int32_t crystals = base->getCrystals();
    ASSERT_TRUE(building->upgradeUnitInstantly(utRider));
    EXPECT_EQ(base->getCrystals(), crystals - 11);
    // All 101 titan are used; the other 100 were paid for in crystals.
    EXPECT_EQ(base->getResource(resources::titan), 0);
    EXPECT_EQ(cards(base, utRider), 7);
    EXPECT_EQ(building->getUnitLevel(utRider), 2);
    EXPECT_NE(journal().find("onCrystalsChange -11 unit upgrade instantly"), std::string::npos);
    const std::vector<PostedAction> actions = unitActions(flushedActions());
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "unit_research_instantly");
    EXPECT_EQ(actions[0].args, (Args{{"type", "i:3"}, {"crystals", "i:11"}}));
}

// Shows that the level is tested before any payment, for a type with level -1 and for one already
// at its maximum of 3.
TEST_F(UnitResearchTest, InstantUpgradeOfALevelTheListCannotTakeSpendsNothing)
{
    struct Case
    {
        const char* what;
        int32_t unitType;
        uint32_t riderLevel;
    };
    const Case cases[] = {{"not listed here", utGrenadier, 1}, {"at the maximum", utRider, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mProfile.mutable_star_base()->clear_buildings();
        mProfile.clear_resources_without_storage();
        addHeadquarters(2, 1000);
        addBuilding(kPod, btDronPod, 1);
        addAcademy(3, {{utRider, c.riderLevel}});
        addCards(c.unitType, 10);
        StarBase* base = loadStarted();
        ASSERT_NE(base, nullptr);
        BaseUnitResearch* building = academy(base);
        // The price check alone lets it through.
        ASSERT_TRUE(building->canUpgradeUnitInstantly(c.unitType));
        const int32_t crystals = base->getCrystals();
        zyr_test::AssertCapture asserts;
        EXPECT_FALSE(building->upgradeUnitInstantly(c.unitType));
        // setUnitLevel reports with the same text, so a count of exactly 1 also shows that it was
        // not reached.
        EXPECT_EQ(asserts.countExpression("level >= 0 && level <= maxLevel"), 1);
        // Crystals, titan and cards are checked one by one because each is paid by its own call.
        EXPECT_EQ(base->getCrystals(), crystals);
        EXPECT_EQ(base->getResource(resources::titan), 1000);
        EXPECT_EQ(cards(base, c.unitType), 10);
        EXPECT_TRUE(unitActions(flushedActions()).empty());
    }
}

// Covers the static lookup with and without the building that researches the type.
TEST_F(UnitResearchTest, TheCurrentLevelComesFromTheGroundResearcherOfLevelZero)
{
    struct Case
    {
        const char* what;
        bool withAcademy;
        int32_t unitType;
        int32_t level;
        const char* report;
    };
    // The first two rows differ only in the unit: without an academy the marine counts as level 1
    // and the raider as 0. The last row has a researcher that is no unit research building, which
    // gives -1 and a report.
    const Case cases[] = {
        {"no academy: marines are usable", false, utMarine, 1, ""},
        {"no academy: raiders are not", false, utRider, 0, ""},
        {"the academy's marine", true, utMarine, 3, ""},
        {"the academy's raider", true, utRider, 2, ""},
        {"no machine shop", true, utGrenadier, 0, ""},
        {"researched by the headquarters", true, utLightRobot, -1, "researcherIsValid"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mProfile.mutable_star_base()->clear_buildings();
        addHeadquarters(2, 1000);
        // Without this step the lookup finds no academy and uses its fixed answers.
        if (c.withAcademy)
            addAcademy(3, {{utMarine, 3}, {utRider, 2}});
        StarBase* base = loadStarted();
        ASSERT_NE(base, nullptr);
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(BaseUnitResearch::getUnitCurrentLevel(c.unitType, base), c.level);
        EXPECT_EQ(asserts.count(), *c.report ? 1u : 0u);
        if (*c.report)
        {
            EXPECT_EQ(asserts.countExpression(c.report), 1);
        }
    }
    zyr_test::AssertCapture asserts;
    // A missing base answers 0, not -1, and is reported.
    EXPECT_EQ(BaseUnitResearch::getUnitCurrentLevel(utMarine, nullptr), 0);
    EXPECT_EQ(asserts.countExpression("starBase"), 1);
}

// Starts the three jobs from the lowest priority to the highest, then cancels them from the top,
// so each answer is seen both appearing and coming back.
TEST_F(UnitResearchTest, TheDroneAnswerIsTheUnitUpgradesThenTheUnlockResearchsThenTheBuildings)
{
    // Two more pods, so that three jobs can each have a drone at the same time.
    addBuilding(kPod2, btDronPod, 1);
    addBuilding(7, btDronPod, 1);
    addAcademy(2, {{utRider, 1}, {utMarine, 1}});
    addCards(utRider, 10);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    BaseUnitResearch* building = academy(base);
    ASSERT_TRUE(building->startUpgrade(false));
    const int32_t upgradeDrone = building->getUpgradeProcess()->getDroneUID();
    EXPECT_EQ(building->droneUID(), upgradeDrone);
    // The marine's maximum is 2 until its level-3 unlock, which the academy offers.
    ASSERT_TRUE(building->getUnlockResearcher().startResearch(researchedUnlocks::tUnit, utMarine));
    const int32_t unlockDrone = building->getUnlockResearcher().droneUID();
    // The drones must differ, or the comparisons of droneUID could pass with the wrong job
    // answering.
    EXPECT_NE(unlockDrone, upgradeDrone);
    EXPECT_EQ(building->droneUID(), unlockDrone);
    ASSERT_TRUE(building->startUnitUpgrade(utRider));
    const int32_t unitDrone = building->getUpgradeUnitProcess()->getDroneUID();
    EXPECT_EQ(building->droneUID(), unitDrone);
    EXPECT_TRUE(building->hasDrone());
    // With the unit upgrade gone the unlock research answers again, and after its cancel the
    // building's own upgrade.
    ASSERT_TRUE(building->cancelUnitUpgrade());
    EXPECT_EQ(building->droneUID(), unlockDrone);
    ASSERT_TRUE(building->getUnlockResearcher().cancelResearch());
    EXPECT_EQ(building->droneUID(), upgradeDrone);
}

// Covers the filter the building hands to its UnlockResearcher and the effect of a finished
// unlock.
TEST_F(UnitResearchTest, TheAcademysUnlockResearchRaisesItsUnitsMaximum)
{
    addAcademy(1, {{utRider, 1}, {utMarine, 1}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    BaseUnitResearch* building = academy(base);
    gameAPI::UnlockResearcher& researcher = building->getUnlockResearcher();
    // This is the base's limit, which the unlock moves; the config itself has levels up to 3 for
    // the marine.
    EXPECT_EQ(base->getUnitMaxLevel(utMarine), 2);
    EXPECT_FALSE(researcher.isResearchAvailable(researchedUnlocks::tUnit, utGrenadier));  // not listed here
    // Anything other than a unit is refused by the same filter, even the academy's own type.
    EXPECT_FALSE(researcher.isResearchAvailable(researchedUnlocks::tBuilding, btAcademy));
    ASSERT_TRUE(researcher.startResearch(researchedUnlocks::tUnit, utMarine));
    const std::vector<PostedAction> actions = unitActions(flushedActions());
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "unlock_research_start");
    // The target type is the protocol's number: the marine is type 0 here and 1 in the action.
    EXPECT_EQ(actions[0].args, (Args{{"objUID", "i:10"}, {"research_type", "i:2"}, {"target_type", "i:1"}}));
    EXPECT_EQ(journal(), "onDronesStateChanged; onChangeResourcesCount; onUnlockResearchStarted 10");
    // The process reaches the building through onProcessFinished, which passes it on to the
    // researcher.
    run(61.0f);
    EXPECT_FALSE(researcher.isResearching());
    EXPECT_EQ(base->getUnitMaxLevel(utMarine), 3);
}

// Covers the second branch of onUpgradeUnitProcessFinished, which the building's type selects even
// though the base itself is a ground base.
TEST_F(UnitResearchTest, ASpaceBuildingRecordsAFinishedLevelAsAResearchedUnlock)
{
    // A space academy's record with a research of the raider to level 2, no drone.
    game_logic::builds::Build* record = addBuilding(30, btSpaceAcademy, 1, 50, 50);
    game_logic::units::UnitLevel* entry = record->add_unit_levels();
    entry->set_level_type(game_logic::units::UnitLevelType(1));
    entry->set_type(game_logic::units::RAIDER);
    // Level 1 has to be listed for the process to aim at level 2.
    entry->set_level(1);
    auto* process = record->mutable_research_unit_process();
    process->set_unit_type(game_logic::units::RAIDER);
    process->mutable_process_data()->set_passed_time(0);
    process->mutable_process_data()->set_total_time(10);
    process->mutable_process_data()->set_end_time(0);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    BaseUnitResearch* building = BaseUnitResearch::fromBuilding(base->getBuildingByUID(30));
    ASSERT_NE(building, nullptr);
    ASSERT_TRUE(building->isUnitUpgrading());
    run(11.0f);
    EXPECT_FALSE(building->isUnitUpgrading());
    // The list keeps its 1, and only the unlocks show the new level 2.
    EXPECT_EQ(building->getUnitLevel(utRider), 1);
    EXPECT_EQ(base->getResearchedUnlocks().getLevel(researchedUnlocks::tUnit, utRider), 2);
}

// Works on the process directly, without startUnitUpgrade, to test the checks the process makes
// itself.
TEST_F(UnitResearchTest, TheProcessStartsOnlyTheNextLevelOfItsOwner)
{
    addAcademy(2, {{utRider, 1}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    struct Case
    {
        const char* what;
        int32_t unitType;
        int32_t level;
        const char* report;
    };
    const Case cases[] = {
        {"the next level", utRider, 2, ""},
        {"a level skipped", utRider, 3, "level == curLevel+1"},
        {"the same level", utRider, 1, "level == curLevel+1"},
        {"an unlisted type", utGrenadier, 1, "level == curLevel+1"},
        {"no unit type", numUnitTypes, 1, "unitType < numUnitTypes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The building never stores this process, so it stays idle and its list is the same for
        // every row. The test therefore has to destroy it.
        auto* process = static_cast<UpgradeUnitProcess*>(Process::create(Process::ptUpgradeUnit, base, academy(base)));
        ASSERT_NE(process, nullptr);
        EXPECT_TRUE(process->isIdle());
        EXPECT_FALSE(process->canFinishNow());
        zyr_test::AssertCapture asserts;
        // A row without a report text is the one expected to start.
        EXPECT_EQ(process->start(c.unitType, c.level), !*c.report);
        // An unlisted type's level lookup is reported too.
        EXPECT_EQ(asserts.count(), !*c.report ? 0u : c.unitType == utGrenadier ? 2u : 1u);
        if (*c.report)
        {
            EXPECT_EQ(asserts.countExpression(c.report), 1);
        }
        else
        {
            EXPECT_TRUE(process->canFinishNow());
            EXPECT_EQ(process->getTotalTime(), 0.0f);
            EXPECT_EQ(process->getDuration(), 60);
        }
        Process::destroy(process);
    }
}

// Checks that the discount reaches both the price paid by the building and the duration of its
// process.
TEST_F(UnitResearchTest, GroundDronesDiscountTheResearchThatTheBuildingPays)
{
    addDroneBonuses();
    addAcademy(2, {{utRider, 1}});
    addCards(utRider, 10);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // The number is read from the base, so the expected values follow however many ground drones
    // the fixture provides.
    const int32_t drones = base->getDronesOfKind(false).getDronsCount();
    ASSERT_GE(drones, 1);
    BaseUnitResearch* building = academy(base);
    ASSERT_TRUE(building->startUnitUpgrade(utRider));
    // Each drone takes 5 percent off the cost and 25 percent off the time. With one drone the 60
    // seconds become 45.
    EXPECT_EQ(base->getResource(resources::titan), 1000 - lessPercent(201, 5 * drones));
    EXPECT_FLOAT_EQ(building->getUnitUpgradeRemainedTime(), float(lessPercent(60, 25 * drones)));
}
}  // namespace
