/*
 * Drives a headquarters' researcher on a star base built from a test profile and small test
 * configs. A test first writes buildings and researched levels into the profile, then loads the
 * base, because the load is what reads them; later profile edits need another load. Research then
 * moves either by stepping the clock in small frames or by paying crystals. Results are read from
 * the base, the drones, the journal of script events and the queue of posted actions, and refusals
 * from captured assertion reports. Reading the journal or the actions empties them, so a test
 * reads them once to discard earlier steps.
 */
#include "gameAPI/logic/unlocks/UnlockResearcher.h"

#include "gameAPI/logic/buildings/Headquarters.h"
#include "gameAPI/logic/processes/ResearchUnlockProcess.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"
#include "testing/LogCapture.h"

#include "builds.pb.h"
#include "processes.pb.h"
#include "research_unlocks.pb.h"

#include <gtest/gtest.h>

namespace
{
using gameAPI::Building;
using gameAPI::Headquarters;
using gameAPI::Process;
using gameAPI::ResearchUnlockProcess;
using gameAPI::StarBase;
using gameAPI::UnlockResearcher;
using qor_test::PostedAction;
using namespace gameAPI::buildings;
namespace ru = gameAPI::researchedUnlocks;
using Args = std::vector<std::pair<std::string, std::string>>;

// The uid of the headquarters record. The expected action arguments spell it out as "i:1", so the
// two change together.
constexpr uint32_t kHQ = 1;
// The pod's uid also serves as the uid of its drone: the running research answers droneUID with
// it.
constexpr uint32_t kPod = 5;
constexpr int32_t kMarine = gameAPI::units::utMarine;

// The headquarters researches the gattling tower's levels 2 (at its level 1)
// and 3 (at its level 2); a level-3 unlock of the space marine sits at its
// level 2 too. The tower has levels 0..3, the marine 0..3.
class UnlockResearchTest : public qor_test::ConstructionScriptTest
{
protected:
    // Replaces the level limits and the unlock list and adds unit levels and crystal prices, so
    // that the numbers expected in the tests follow from the rows here.
    void SetUp() override
    {
        // Runs first, because the configs and the pod below are put on top of what the base
        // fixture prepares.
        ConstructionScriptTest::SetUp();
        dropConfig("building_level_limits");
        addConfig("building_level_limits", [](plist::Elem root) {
            plist::Elem caps = plist::addDict(root, "units");
            // Deliberately above the marine's highest configured level, 3, so the absolute maximum
            // has to come out as the lower of the two.
            plist::addInt(caps, "space_marine", 9);
        });
        addConfig("units", [](plist::Elem root) {
            plist::Elem marine = plist::addArray(root, "space_marine");
            // Four entries stand for levels 0 to 3, as the index is the level; the highest level
            // is therefore 3, not 4.
            for (int32_t level = 0; level < 4; ++level)
                plist::addInt(plist::addDict(marine, nullptr), "health", 10 + level);
        });
        addConfig("resource_crystals", [](plist::Elem root) {
            plist::Elem rows = plist::addArray(root, "resource_crystals");
            // A shortfall below the first row costs that row's full price: 100 missing titan cost
            // 10 crystals, not a tenth of them.
            for (auto [count, cost] : {std::pair{1000, 10}, std::pair{10000, 50}})
            {
                plist::Elem row = plist::addDict(rows, nullptr);
                plist::addInt(row, "resource_count", count);
                plist::addInt(row, "crystal_cost", cost);
            }
        });
        dropConfig("research_unlocks");
        addConfig("research_unlocks", [](plist::Elem root) {
            plist::Elem hq = plist::addArray(plist::addDict(root, "unlocks_info"), "headquarters");
            // The position in this array is the headquarters level an unlock needs. The empty list
            // fills level 0; without it the unlocks below would be offered one level too early.
            plist::addArray(hq, nullptr);
            // The odd price serves two tests: 300 titan is exactly one short of it, and half of it
            // shows that the refund rounds down to 150.
            addUnlock(plist::addArray(hq, nullptr), "building", "gattling_tower", 2, "1m", "titan", 301);
            plist::Elem two = plist::addArray(hq, nullptr);
            // With 500 titan in stock this leaves 100 to be covered by crystals in the instant
            // research test.
            addUnlock(two, "building", "gattling_tower", 3, "1m", "titan", 600);
            // The config lists this unit at the headquarters, yet the headquarters' filter does
            // not offer it; a researcher whose filter admits everything does find it available.
            addUnlock(two, "unit", "space_marine", 3, "1m", "titan", 100);
        });
        // Gives the tests a drone by default. A test that clears the buildings loses this pod too
        // and has to add it again.
        addBuilding(kPod, btDronPod, 1);
    }

    // `level` is the level the research leads to. The level the researcher itself needs is not in
    // the entry; it follows from the list the entry is added to.
    static void addUnlock(plist::Elem list, const char* type, const char* target, int32_t level, const char* duration,
                          const char* resource, int32_t cost)
    {
        plist::Elem entry = plist::addDict(list, nullptr);
        plist::addString(entry, "research_type", type);
        plist::addString(entry, "target_type", target);
        plist::addInt(entry, "level", level);
        plist::addString(entry, "duration", duration);
        plist::addString(entry, "resource_type", resource);
        plist::addInt(entry, "resource_cost", cost);
    }
    // `target` is the number the profile stores, not the game's own type: buildings go through
    // typeToProto, and the marine is passed one higher. Entries are appended, so a test looping
    // over cases has to clear them.
    void addResearched(game_logic::research_unlocks::ResearchedUnlockType type, uint32_t target, uint32_t level)
    {
        auto* entry = mProfile.add_researched_unlocks();
        entry->set_research_type(type);
        entry->set_target_type(target);
        entry->set_level(level);
    }
    // The tower researched up to `level`.
    void researchedTower(uint32_t level)
    {
        addResearched(game_logic::research_unlocks::BUILDING, uint32_t(typeToProto(btGattlingTower)), level);
    }
    // Loads the base, gives it the script event handler and starts it. A failed load returns null
    // for the caller to assert on.
    StarBase* loadStarted(game_logic::profile_data::StarBaseMode mode = game_logic::profile_data::MODE_OWN)
    {
        StarBase* base = load(mode);
        if (base)
        {
            base->setEventHandler(GameAPIEventHandler::createFromScripts());
            base->start();
        }
        // Drops the events of loading and starting, so the next journal() shows what the test
        // itself caused.
        journal();
        return base;
    }
    // Points into the profile, so a change made through it counts only if it comes before the
    // load. Null until addHeadquarters has added the record, and addRunningResearch expects it
    // non-null.
    game_logic::builds::Build* hqRecord()
    {
        for (game_logic::builds::Build& record : *mProfile.mutable_star_base()->mutable_buildings())
            if (record.uid() == kHQ)
                return &record;
        return nullptr;
    }
    // The cast is unchecked and relies on this uid being given to a headquarters alone.
    static Headquarters* hq(StarBase* base) { return static_cast<Headquarters*>(base->getBuildingByUID(kHQ)); }
    // Plays the time in quarter-second frames instead of one jump, so processes pass through their
    // intermediate states as in a running game.
    void run(float seconds)
    {
        // The added half rounds to the nearest frame count instead of cutting down: 30 seconds
        // give 120 frames, 31 give 124.
        const int frames = int(seconds / 0.25f + 0.5f);
        for (int i = 0; i < frames; ++i)
        {
            awaitTransfers();
            // The clock and the frame update move by the same step; if they differed, time read
            // from the clock and time summed from frames would drift apart.
            mClock.advanceSeconds(0.25f);
            vary::update(0.25f);
        }
    }
    // The arguments in the order they are sent, which matters because the vectors are compared
    // element by element. The target is the stored number, while the research type goes out as it
    // is.
    static Args startArgs(int32_t researchType, int32_t protoTarget)
    {
        return {{"objUID", "i:1"},
                {"research_type", "i:" + std::to_string(researchType)},
                {"target_type", "i:" + std::to_string(protoTarget)}};
    }
};

// The result is the lower of the researched and the configured level: 2 against 3 gives 2, and 7
// against 3 gives 3. A type with no researched entry is not held at 0 but gets its configured
// maximum.
TEST_F(UnlockResearchTest, TheBuildingMaximumIsTheResearchedLevelWithinTheConfiguredCap)
{
    addHeadquarters(1);
    addResearched(game_logic::research_unlocks::BUILDING, uint32_t(typeToProto(btTitanStorage)), 2);
    addResearched(game_logic::research_unlocks::BUILDING, uint32_t(typeToProto(btEnergyStorage)), 7);
    researchedTower(1);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getBuildingMaxLevel(btTitanStorage), 2);
    // Above the configured levels the configured maximum holds.
    EXPECT_EQ(base->getBuildingMaxLevel(btEnergyStorage), 3);
    // The antimatter variant reads its plain type's research.
    EXPECT_EQ(base->getBuildingMaxLevel(btGattlingTower_am), 1);
    // Nothing researched: the configured maximum.
    EXPECT_EQ(base->getBuildingMaxLevel(btWall), 3);
}

TEST_F(UnlockResearchTest, AvailabilityNeedsTheFilterBothMaximaTheResearcherLevelAndRoomAbove)
{
    struct Case
    {
        const char* what;
        uint32_t hqLevel;
        uint32_t towerResearched;  // 0: none
        int32_t researchType;
        int32_t target;
        bool available;
    };
    // The level to research is the current maximum plus one. With the tower at 2 that is level 3,
    // listed under headquarters level 2, so a level 1 headquarters is refused and a level 2 one is
    // not. With the tower at 3, or with no entry at all, the current maximum already equals the
    // absolute 3 and no room is left.
    const Case cases[] = {
        {"next tower unlock at the headquarters' level", 1, 1, ru::tBuilding, btGattlingTower, true},
        {"its antimatter variant shares it", 1, 1, ru::tBuilding, btGattlingTower_am, true},
        {"level 3 needs headquarters level 2", 1, 2, ru::tBuilding, btGattlingTower, false},
        {"which level 2 has", 2, 2, ru::tBuilding, btGattlingTower, true},
        {"current maximum at the absolute one", 2, 3, ru::tBuilding, btGattlingTower, false},
        {"nothing researched: at the configured maximum", 2, 0, ru::tBuilding, btGattlingTower, false},
        {"unit unlocks are not the headquarters'", 2, 0, ru::tUnit, kMarine, false},
        {"a building type past the table", 2, 1, ru::tBuilding, numBuildingTypes, false},
        {"a negative target", 2, 1, ru::tBuilding, -1, false},
        {"no research type", 2, 1, ru::tInvalid, btGattlingTower, false},
        {"a research type past the table", 2, 1, ru::numResearchedUnlockTypes, btGattlingTower, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The profile lives through the whole loop, so without clearing it each case would add to
        // the records of the one before.
        mProfile.clear_researched_unlocks();
        mProfile.mutable_star_base()->clear_buildings();
        addHeadquarters(c.hqLevel);
        // Clearing the buildings also removed the pod from SetUp, and without a drone canResearch
        // would be false in the available cases.
        addBuilding(kPod, btDronPod, 1);
        if (c.towerResearched)
            researchedTower(c.towerResearched);
        StarBase* base = loadStarted();
        ASSERT_NE(base, nullptr);
        const UnlockResearcher& researcher = hq(base)->getUnlockResearcher();
        EXPECT_EQ(researcher.isResearchAvailable(c.researchType, c.target), c.available);
        // Equal to the availability only because the headquarters' default stock covers the price
        // and the pod has a free drone.
        EXPECT_EQ(researcher.canResearch(c.researchType, c.target), c.available);
    }
}

TEST_F(UnlockResearchTest, TheMaximaByResearchType)
{
    addHeadquarters(2);
    researchedTower(1);
    // The profile stores the marine one above its game number, and the load turns it back: the
    // maximum of 2 is read under kMarine below.
    addResearched(game_logic::research_unlocks::UNIT, uint32_t(kMarine + 1), 2);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // A researcher offering everything: the maxima do not depend on the filter.
    UnlockResearcher all(hq(base), [](int32_t, int32_t) { return true; });
    EXPECT_EQ(all.getCurrentMax(ru::tBuilding, btGattlingTower), 1);
    EXPECT_EQ(all.getAbsoluteMax(ru::tBuilding, btGattlingTower), 3);
    EXPECT_EQ(all.getCurrentMax(ru::tUnit, kMarine), 2);
    EXPECT_EQ(all.getAbsoluteMax(ru::tUnit, kMarine), 3);  // the cap of 9 is above the levels
    // The headquarters' level 2 meets the requirement of the level 3 unlock, and the marine's 2 is
    // below its absolute 3.
    EXPECT_TRUE(all.isResearchAvailable(ru::tUnit, kMarine));
    // The count of types is the first number past the last valid one, so it checks the upper bound
    // exactly.
    EXPECT_EQ(all.getCurrentMax(ru::tUnit, gameAPI::units::numUnitTypes), 0);
    EXPECT_EQ(all.getAbsoluteMax(ru::tHero, 7), 0);
    EXPECT_EQ(all.getCurrentMax(ru::numResearchedUnlockTypes, 0), 0);
}

// Follows one research from start to end by the clock: the order of its effects, the getters while
// it runs, the refusal of a second start, and the state left behind.
TEST_F(UnlockResearchTest, AStartSendsThenPaysThenTellsTheScriptsAndItsEndRaisesTheMaximum)
{
    addHeadquarters(1, 1000);
    researchedTower(1);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    Headquarters* building = hq(base);
    UnlockResearcher& researcher = building->getUnlockResearcher();
    // Experience is compared with this starting value, because the base may already have some when
    // loaded.
    const int32_t exp = base->getExp();
    ASSERT_TRUE(researcher.startResearch(ru::tBuilding, btGattlingTower));
    // The process takes its drone, then the price is paid.
    EXPECT_EQ(journal(), "onDronesStateChanged; onChangeResourcesCount; onUnlockResearchStarted 1");
    EXPECT_EQ(base->getResource(resources::titan), 1000 - 301);
    EXPECT_TRUE(researcher.isResearching());
    EXPECT_EQ(researcher.getResearchingUnlockType(), ru::tBuilding);
    EXPECT_EQ(researcher.getResearchingTargetType(), btGattlingTower);
    EXPECT_EQ(researcher.getResearchPercent(), 0);
    EXPECT_FLOAT_EQ(researcher.getResearchRemainedTime(), 60.0f);
    // The pod's drone works on it, and the headquarters answers with it.
    EXPECT_TRUE(building->hasDrone());
    EXPECT_EQ(building->droneUID(), int32_t(kPod));
    // Taking the actions here also empties the queue, so the loop after the end of the research
    // sees only later ones.
    const std::vector<PostedAction> actions = flushedActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "unlock_research_start");
    EXPECT_EQ(actions[0].args, startArgs(ru::tBuilding, typeToProto(btGattlingTower)));
    {
        // A second start is stopped by the running process, before price or drone are looked at.
        // The block ends this capture, so the one further down counts its own reports.
        zyr_test::AssertCapture asserts;
        EXPECT_FALSE(researcher.startResearch(ru::tBuilding, btGattlingTower));
        EXPECT_EQ(asserts.countExpression("!mProcess"), 1);
    }

    run(30.0f);
    // Half of the 60 seconds have passed; the tolerance allows for a frame or so of difference in
    // when the process starts counting.
    EXPECT_NEAR(researcher.getResearchPercent(), 50, 2);
    // Brings the total to 61 seconds, one past the end, so the finish does not depend on the exact
    // last frame.
    run(31.0f);
    EXPECT_FALSE(researcher.isResearching());
    EXPECT_FALSE(building->hasDrone());
    EXPECT_EQ(building->droneUID(), -1);
    EXPECT_EQ(base->getBuildingMaxLevel(btGattlingTower), 2);
    // The root is about 7.75 and is cut down to 7, not rounded to 8.
    EXPECT_EQ(base->getExp(), exp + 7);  // the square root of 60 s
    // `busy` holds the uid of the building the drone works for and -1 when it is free, so the end
    // of the research must have released it.
    EXPECT_EQ(base->getDrones().getPodDrone(0)->busy, -1);
    EXPECT_EQ(base->getProcessesCount(), 0u);
    for (const PostedAction& action : flushedActions())  // the server ends it by its own clock
        EXPECT_EQ(action.name.find("unlock_research"), std::string::npos) << action.name;
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(researcher.getResearchPercent(), -1);
    EXPECT_EQ(researcher.getResearchRemainedTime(), -1.0f);
    // One report from each of the two getters above; they answer -1 instead of using a process
    // that is gone.
    EXPECT_EQ(asserts.countExpression("mProcess"), 2);
}

TEST_F(UnlockResearchTest, StartRefusesWithoutPriceOrDroneAndNothingIsSpentOrSent)
{
    struct Case
    {
        const char* what;
        int32_t titan;
        bool pod;
    };
    // 300 is one titan below the price of 301, which checks the boundary; the other case has ample
    // titan but no pod.
    const Case cases[] = {{"titan short", 300, true}, {"no drone", 1000, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mProfile.mutable_star_base()->clear_buildings();
        addHeadquarters(1, c.titan);
        if (c.pod)
            addBuilding(kPod, btDronPod, 1);
        researchedTower(1);
        StarBase* base = loadStarted();
        ASSERT_NE(base, nullptr);
        UnlockResearcher& researcher = hq(base)->getUnlockResearcher();
        // Price and drone are no part of availability, so the offer stands even though the start
        // below is refused.
        EXPECT_TRUE(researcher.isResearchAvailable(ru::tBuilding, btGattlingTower));
        zyr_test::AssertCapture asserts;
        EXPECT_FALSE(researcher.startResearch(ru::tBuilding, btGattlingTower));
        EXPECT_EQ(asserts.countExpression("can"), 1);
        EXPECT_EQ(base->getResource(resources::titan), c.titan);
        EXPECT_EQ(base->getProcessesCount(), 0u);
        EXPECT_TRUE(flushedActions().empty());
        // The buildings are cleared at the top of the loop, the researched levels here; otherwise
        // the next case would hold two entries for the tower.
        mProfile.clear_researched_unlocks();
    }
}

TEST_F(UnlockResearchTest, CancelRefundsTheRestoreShareAndLeavesTheMaximum)
{
    addHeadquarters(1, 1000);
    researchedTower(1);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    UnlockResearcher& researcher = hq(base)->getUnlockResearcher();
    ASSERT_TRUE(researcher.startResearch(ru::tBuilding, btGattlingTower));
    // Discards the action of the start, so that the list checked below holds the cancel alone.
    flushedActions();
    ASSERT_TRUE(researcher.cancelResearch());
    // Half of 301, rounded down.
    EXPECT_EQ(base->getResource(resources::titan), 1000 - 301 + 150);
    EXPECT_FALSE(researcher.isResearching());
    EXPECT_FALSE(hq(base)->hasDrone());
    const std::vector<PostedAction> actions = flushedActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "unlock_research_cancel");
    EXPECT_EQ(actions[0].args, (Args{{"objUID", "i:1"}}));
    // Runs past the moment the research would have ended. A process left behind by the cancel
    // would raise the maximum here.
    run(61.0f);
    EXPECT_EQ(base->getBuildingMaxLevel(btGattlingTower), 1);
    EXPECT_EQ(base->getProcessesCount(), 0u);
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(researcher.cancelResearch());
    EXPECT_EQ(asserts.countExpression("isResearching()"), 1);
}

TEST_F(UnlockResearchTest, FinishingForCrystalsEndsTheResearchWithTheOneReason)
{
    addHeadquarters(1, 1000);
    researchedTower(1);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    UnlockResearcher& researcher = hq(base)->getUnlockResearcher();
    // With nothing running the price is -1 rather than 0, so it cannot be taken for a free finish,
    // and finishing is refused.
    EXPECT_EQ(researcher.getNumCrystalsForFinishResearch(), -1);
    EXPECT_FALSE(researcher.finishResearch());
    ASSERT_TRUE(researcher.startResearch(ru::tBuilding, btGattlingTower));
    // Both the queue and the journal are emptied, so what follows belongs to the finish and not to
    // the start.
    flushedActions();
    journal();
    EXPECT_TRUE(researcher.canFinishResearch());
    EXPECT_EQ(researcher.getNumCrystalsForFinishResearch(), 1);  // a minute's price
    const int32_t crystals = base->getCrystals();
    ASSERT_TRUE(researcher.finishResearch());
    EXPECT_EQ(base->getCrystals(), crystals - 1);
    EXPECT_NE(journal().find("onCrystalsChange -1 finish unit new max level upgrade"), std::string::npos);
    // Paying leads to the same result as waiting: the level rises and the process is gone, without
    // the clock having moved.
    EXPECT_EQ(base->getBuildingMaxLevel(btGattlingTower), 2);
    EXPECT_FALSE(researcher.isResearching());
    EXPECT_EQ(base->getProcessesCount(), 0u);
    const std::vector<PostedAction> actions = flushedActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "unlock_research_finish_now");
    EXPECT_EQ(actions[0].args, (Args{{"objUID", "i:1"}}));
}

TEST_F(UnlockResearchTest, InstantResearchPaysTimeAndShortfallAndSendsTheCrystals)
{
    addHeadquarters(2, 500);
    // At level 2 the next unlock is level 3 for 600 titan, which the headquarters' level 2 allows.
    researchedTower(2);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    UnlockResearcher& researcher = hq(base)->getUnlockResearcher();
    // A minute is 1 crystal; the 100 titan short of 600 cost 10.
    EXPECT_EQ(researcher.getNumCrystalsForResearchInstantly(ru::tBuilding, btGattlingTower), 11);
    ASSERT_TRUE(researcher.canResearchInstantly(ru::tBuilding, btGattlingTower));
    const int32_t crystals = base->getCrystals();
    const int32_t exp = base->getExp();
    ASSERT_TRUE(researcher.researchInstantly(ru::tBuilding, btGattlingTower));
    EXPECT_EQ(base->getCrystals(), crystals - 11);
    // The stock is used up first, all 500 of it, and crystals cover just the missing 100.
    EXPECT_EQ(base->getResource(resources::titan), 0);
    EXPECT_EQ(base->getBuildingMaxLevel(btGattlingTower), 3);
    // The same experience as for a research that ran its full minute, since it depends on the
    // duration of the unlock.
    EXPECT_EQ(base->getExp(), exp + 7);
    EXPECT_NE(journal().find("onCrystalsChange -11 tech research new max level instantly"), std::string::npos);
    const std::vector<PostedAction> actions = flushedActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "unlock_research_instant");
    Args args = startArgs(ru::tBuilding, typeToProto(btGattlingTower));
    // The arguments are those of a normal start with the crystals spent added at the end: 1 for
    // the minute and 10 for the titan.
    args.emplace_back("crystals", "i:11");
    EXPECT_EQ(actions[0].args, args);
}

TEST_F(UnlockResearchTest, InstantResearchPastTheAbsoluteMaximumIsRefusedBeforeAnyPayment)
{
    addHeadquarters(2, 500);
    // Level 3 is already the tower's absolute maximum, so the next level would be 4.
    researchedTower(3);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    UnlockResearcher& researcher = hq(base)->getUnlockResearcher();
    // The check of the price alone lets it through; the research itself refuses.
    EXPECT_TRUE(researcher.canResearchInstantly(ru::tBuilding, btGattlingTower));
    const int32_t crystals = base->getCrystals();
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(researcher.researchInstantly(ru::tBuilding, btGattlingTower));
    EXPECT_EQ(asserts.countExpression("can"), 1);
    // Crystals, titan, maximum and action queue are all checked, because a refusal after the
    // payment would leave one of them changed.
    EXPECT_EQ(base->getCrystals(), crystals);
    EXPECT_EQ(base->getResource(resources::titan), 500);
    EXPECT_EQ(base->getBuildingMaxLevel(btGattlingTower), 3);
    EXPECT_TRUE(flushedActions().empty());
}

TEST_F(UnlockResearchTest, InstantResearchChecksTypeTargetFilterAndCrystals)
{
    addHeadquarters(2, 500);
    researchedTower(1);
    // The 500 titan cover the price of 301, so the single crystal for the minute is what is
    // missing in the last check.
    mProfile.mutable_player_info()->set_crystals(0);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    UnlockResearcher& researcher = hq(base)->getUnlockResearcher();
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(researcher.getNumCrystalsForResearchInstantly(ru::tInvalid, btGattlingTower), 0);
    EXPECT_EQ(researcher.getNumCrystalsForResearchInstantly(ru::tBuilding, -1), 0);
    // The single report belongs to the negative target; the invalid research type gives 0 without
    // this report.
    EXPECT_EQ(asserts.countExpression("targetType >= 0"), 1);
    EXPECT_FALSE(researcher.canResearchInstantly(ru::tUnit, kMarine));              // not offered here
    EXPECT_FALSE(researcher.canResearchInstantly(ru::tBuilding, btGattlingTower));  // 1 crystal short
}

// A headquarters record with a running research of the tower's level 2.
game_logic::builds::ResearchUnlockProcess* addRunningResearch(game_logic::builds::Build* record, uint32_t researchType,
                                                              uint32_t protoTarget, uint32_t level)
{
    // The mutable accessors create the nested messages, so calling this is what makes the record
    // carry a research at all.
    auto* process = record->mutable_research_unlock_process();
    process->set_research_type(researchType);
    process->set_target_type(protoTarget);
    process->set_level(level);
    auto* data = process->mutable_process_data();
    // 20 of 60 seconds have passed, so a restored research has 40 left.
    data->set_passed_time(20);
    data->set_total_time(60);
    data->set_end_time(0);
    // Names the drone at work; the restored research marks it busy for the headquarters.
    data->set_drone_uid(kPod);
    return process;
}

TEST_F(UnlockResearchTest, TheRecordsResearchRunsOnInOwnModeAndEndsOnTheClock)
{
    addHeadquarters(1, 1000);
    researchedTower(1);
    // Has to come after addHeadquarters, which adds the record, and before the load, which reads
    // it.
    addRunningResearch(hqRecord(), 1, uint32_t(typeToProto(btGattlingTower)), 2);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    Headquarters* building = hq(base);
    const UnlockResearcher& researcher = building->getUnlockResearcher();
    ASSERT_TRUE(researcher.isResearching());
    EXPECT_EQ(researcher.getResearchingTargetType(), btGattlingTower);
    EXPECT_FLOAT_EQ(researcher.getResearchRemainedTime(), 40.0f);
    EXPECT_EQ(building->droneUID(), int32_t(kPod));
    EXPECT_EQ(base->getDrones().getPodDrone(0)->busy, int32_t(kHQ));
    // One second more than the 40 that remain. Had the research started over with its full 60
    // seconds, it would still be running here.
    run(41.0f);
    EXPECT_FALSE(researcher.isResearching());
    EXPECT_EQ(base->getBuildingMaxLevel(btGattlingTower), 2);
    EXPECT_EQ(base->getDrones().getPodDrone(0)->busy, -1);
}

TEST_F(UnlockResearchTest, TheRecordsResearchIsNotRestoredOutsideOwnMode)
{
    addHeadquarters(1, 1000);
    researchedTower(1);
    addRunningResearch(hqRecord(), 1, uint32_t(typeToProto(btGattlingTower)), 2);
    // Same record as in the own mode test, so the mode alone makes the difference. No drone and no
    // process may be taken either.
    StarBase* base = load(game_logic::profile_data::MODE_GUEST);
    ASSERT_NE(base, nullptr);
    EXPECT_FALSE(hq(base)->getUnlockResearcher().isResearching());
    EXPECT_FALSE(hq(base)->hasDrone());
    EXPECT_EQ(base->getProcessesCount(), 0u);
}

TEST_F(UnlockResearchTest, ABadResearchRecordIsDroppedAndTheHeadquartersStillLoads)
{
    struct Case
    {
        const char* what;
        uint32_t researchType;
        uint32_t target;
        uint32_t level;
        const char* processReport;  // "" for a silent refusal of the process
    };
    // Each row breaks one field of an otherwise usable research. A stored target of 0 turns
    // negative when converted, and so does the level 0x80000000, as it is one above the largest
    // int32; both then fail the process's own checks. A bad research type is refused without a
    // report from the process.
    const Case cases[] = {
        {"research type outside 1..4", 7, 17, 2, ""},
        {"no research type", 0, 17, 2, ""},
        {"no target", 1, 0, 2, "targetType >= 0"},
        {"a level past int32", 1, 17, 0x80000000u, "level >= 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Removes the previous case's headquarters together with its bad research, and also the
        // pod, which is added again below.
        mProfile.mutable_star_base()->clear_buildings();
        addHeadquarters(1, 1000);
        addBuilding(kPod, btDronPod, 1);
        addRunningResearch(hqRecord(), c.researchType, c.target, c.level);
        // Both captures must exist before the load, because the reports are made while it runs.
        zyr_test::AssertCapture asserts;
        zyr_test::LogCapture log;
        StarBase* base = loadStarted();
        ASSERT_NE(base, nullptr);
        ASSERT_NE(hq(base), nullptr);
        EXPECT_EQ(hq(base)->getLevel(), 1);
        EXPECT_FALSE(hq(base)->getUnlockResearcher().isResearching());
        EXPECT_EQ(base->getProcessesCount(), 0u);
        // The record names the pod's drone, but a dropped research must not leave it occupied.
        EXPECT_EQ(base->getDrones().getPodDrone(0)->busy, -1);
        // The failed restore is reported once in every case, also when the process itself refuses
        // silently.
        EXPECT_EQ(asserts.countExpression("res"), 1);
        if (*c.processReport)
        {
            EXPECT_EQ(asserts.countExpression(c.processReport), 1);
        }
        EXPECT_TRUE(log.contains("research unlock process")) << log.text();
    }
}

// Checks the rules of the process's start by themselves, without a star base or fixture.
TEST(ResearchUnlockProcessTest, StartRefusals)
{
    struct Case
    {
        const char* what;
        int32_t researchType;
        int32_t target;
        int32_t level;
        const char* report;  // "" when silent
        bool started;
    };
    // The lower bounds are inclusive: target 0 and level 0 are accepted, and -1 is refused for
    // either.
    const Case cases[] = {
        {"a building unlock", ru::tBuilding, btGattlingTower, 2, "", true},
        {"level 0 is a level", ru::tTech, 0, 0, "", true},
        {"no research type", ru::tInvalid, 1, 2, "", false},
        {"a research type past the table", ru::numResearchedUnlockTypes, 1, 2, "", false},
        {"a negative target", ru::tUnit, -1, 2, "targetType >= 0", false},
        {"a negative level", ru::tHero, 1, -1, "level >= 0", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // An ownerless process is enough for its own rules (the missing owner is reported).
        zyr_test::AssertCapture quiet;
        // Created while `quiet` is capturing, so the report about the missing owner stays out of
        // `asserts`, which is set up afterwards.
        ResearchUnlockProcess process(nullptr, nullptr);
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(process.start(c.researchType, c.target, c.level), c.started);
        // The total is checked, not just the expected expression, so a silent refusal has to be
        // really silent and a successful start must report nothing.
        EXPECT_EQ(asserts.count(), *c.report ? 1u : 0u);
        if (*c.report)
        {
            EXPECT_EQ(asserts.countExpression(c.report), 1);
        }
        // A refused start leaves the process idle, with nothing to finish; an accepted one can be
        // finished at once, before any time has passed.
        EXPECT_EQ(process.isIdle(), !c.started);
        EXPECT_EQ(process.canFinishNow(), c.started);
    }
}
}  // namespace
