/*
 * Tests the buildings of the space base: generators that turn titan or energy into antimatter, the
 * shuttle, platforms made from tiles, the step distance between platforms, and the script classes
 * over them. The fixture fills a profile and the configs, a test adjusts the records, and
 * loadWithHandler makes a base whose events reach a recording script. Results are read from
 * resources, from the script journal, from posted actions and from captured asserts. Reading the
 * journal or the actions also empties them, so each read covers just what happened since the one
 * before.
 */
#include "gameAPI/logic/buildings/BaseTotem.h"
#include "gameAPI/logic/buildings/SpaceConcentrateMine.h"
#include "gameAPI/logic/buildings/SpacePlatform.h"
#include "gameAPI/logic/buildings/SpaceShuttle.h"

#include "core/Event.h"
#include "core/EventIds.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/processes/MineAntimatterProcess.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/logic/testing/EconomyFixture.h"
#include "gameAPI/logic/testing/ScriptRecorder.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/game/GameLuaExport.h"
#include "gameplay/map/MapCoords.h"
#include "gameplay/map/SpacePlatformsDistance.h"
#include "testing/LogCapture.h"
#include "tools/lua_support/SpaceBuildingsSupport.h"
#include "tools/lua_support/StarBaseSupportBuildings.h"

#include "builds.pb.h"
#include "profile_data.pb.h"
#include "space_tile.pb.h"

#include <lua.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using namespace gameAPI::buildings;
using gameAPI::Building;
using gameAPI::Process;
using gameAPI::SpaceConcentrateMine;
using Args = std::vector<std::pair<std::string, std::string>>;

// A process of the tests that never ends; fills the registry.
class SpaceStillProcess : public Process
{
public:
    SpaceStillProcess(gameAPI::StarBase* base, gameAPI::BaseObject* owner) : Process(base, owner, false) {}
    // Answers as an upgrade because one test installs it as a generator's upgrade process.
    int32_t getType() const override { return ptUpgrade; }
    // True means that the process goes on, so the base's own updates cannot end it; the test that
    // made it destroys it.
    bool update(float) override { return true; }
    bool canFinishNow() const override { return false; }
    float getRemainedTime() const override { return 100; }
    void onFinish() override {}
};

// A titan generator whose upgrade the test sets.
class UpgradableGenerator : public gameAPI::SpaceAntimatterTitanGenerator
{
public:
    using SpaceAntimatterTitanGenerator::SpaceAntimatterTitanGenerator;
    // The pointer is merely stored. Set it back to null before the process is destroyed, or the
    // generator keeps a dangling one.
    void setUpgrade(Process* process) { mUpgradeProcess = process; }
};

constexpr uint32_t kTitanGenerator = 300;   // level 1: 3600 per hour (one a second), store 1000
constexpr uint32_t kEnergyGenerator = 301;  // level 2: 7200 per hour, store 150
constexpr uint32_t kShuttle = 302;

// The own base of the economy fixture (100 titan, 10 energy) with both space
// generators, a shuttle, and the space configs: a titan run of level 1 costs
// 50 titan for 100 s, an energy run of level 2 costs 40 energy for 60 s.
class SpaceBuildingsTest : public EconomyTest
{
protected:
    void SetUp() override
    {
        EconomyTest::SetUp();
        // The order counts: the bindings are linked, the script state is created, and the recorder
        // is then run inside it. It has to stand before a base is loaded, because the event
        // handler is made from the scripts.
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kScriptRecorder), 0);
        addConfig("buildings", [](plist::Elem root) {
            for (const char* name :
                 {"headquarters", "titan_storage", "energy_storage", "space_sb_antimatter_storage",
                  "space_sb_antimatter_generator_tt", "space_sb_antimatter_generator_te", "space_shuttle"})
            {
                plist::Elem levels = plist::addArray(root, name);
                // Six entries give the levels 0 to 5, and level 5 is needed by the titan storage
                // added below.
                for (int32_t level = 0; level < 6; ++level)
                {
                    plist::Elem entry = plist::addDict(levels, nullptr);
                    plist::addInt(entry, "health", 100);
                    plist::addInt(entry, "cost", 100);
                    plist::addString(entry, "build_time", "30s");
                }
            }
        });
        addConfig("mining", [](plist::Elem root) {
            for (const char* name : {"headquarters", "titan_storage", "energy_storage", "space_sb_antimatter_storage"})
            {
                plist::Elem levels = plist::addArray(root, name);
                // One level per capacity of the shared table. A level that stores nothing gets no
                // antimatter capacity either.
                for (int32_t capacity : kStorageCapacity)
                {
                    plist::Elem entry = plist::addDict(levels, nullptr);
                    plist::addInt(entry, "capacity", capacity);
                    plist::addInt(entry, "am_capacity", capacity ? kHQAntimatterCapacity : 0);
                }
            }
            for (const char* name : {"space_sb_antimatter_generator_tt", "space_sb_antimatter_generator_te"})
            {
                plist::Elem levels = plist::addArray(root, name);
                // The position in the list is the level. The energy generator's small store of 150
                // is chosen against its run: 7200 an hour for 60 seconds make 120, which overflow
                // once 100 are already waiting.
                for (auto [capacity, rph] : {std::pair{0, 0}, std::pair{1000, 3600}, std::pair{150, 7200}})
                {
                    plist::Elem entry = plist::addDict(levels, nullptr);
                    plist::addInt(entry, "capacity", capacity);
                    plist::addInt(entry, "rph", rph);
                }
            }
        });
        addConfig("space_star_base", [](plist::Elem root) {
            plist::Elem info = plist::addDict(root, "am_generating_info");
            for (auto [name, resource] : {std::pair{"space_sb_antimatter_generator_tt", "titan"},
                                          std::pair{"space_sb_antimatter_generator_te", "energy"}})
            {
                plist::Elem levels = plist::addArray(info, name);
                // Both generators get the same three rows and differ in the resource they burn.
                // The titan tests use the row of level 1, the energy tests the row of level 2,
                // whose "1m" must be read as 60 seconds.
                for (auto [cost, duration] : {std::pair{10, "10s"}, std::pair{50, "100s"}, std::pair{40, "1m"}})
                {
                    plist::Elem entry = plist::addDict(levels, nullptr);
                    plist::addString(entry, "resource", resource);
                    plist::addInt(entry, "cost", cost);
                    plist::addString(entry, "duration", duration);
                }
            }
            plist::Elem rows = plist::addArray(root, "tile_build_info");
            // These rows are picked by the number of platforms built, not by a level: none built
            // costs 50, one or more cost 70.
            for (int32_t cost : {50, 70})
            {
                plist::Elem row = plist::addDict(rows, nullptr);
                plist::addInt(row, "resource_count", cost);
                plist::addString(row, "resource_type", "antimatter");
                plist::addString(row, "build_duration", "10s");
            }
        });
        addConfig("space_shuttle", [](plist::Elem root) {
            plist::Elem levels = plist::addArray(root, "shuttle");
            // Level 0 leaves every key out: the defaults.
            plist::addDict(levels, nullptr);
            // Levels 1, 2 and 3 hold 10, 20 and 30 units and 2, 3 and 4 technologies, at speeds of
            // 1.5, 2.0 and 2.5. A second hero slot appears at level 3.
            for (int32_t level = 1; level < 4; ++level)
            {
                plist::Elem entry = plist::addDict(levels, nullptr);
                plist::addInt(entry, "units_capacity", 10 * level);
                plist::addInt(entry, "attack_hero_slots_count", level == 3 ? 2 : 1);
                plist::Elem tech = plist::addDict(entry, "technology_info");
                plist::addInt(tech, "capacity", level + 1);
                plist::addFloat(tech, "speed", 1.0f + 0.5f * float(level));
            }
        });
        addConfig("vip", [](plist::Elem root) {
            // The position is the VIP level: an empty entry for level 0, then 100 percent more
            // from titan and 50 percent more from energy at level 1.
            plist::Elem bonuses = plist::addArray(root, "bonuses");
            plist::addDict(bonuses, nullptr);
            plist::Elem first = plist::addDict(bonuses, nullptr);
            plist::addFloat(first, "generate_am_from_titan", 100.0f);
            plist::addFloat(first, "generate_am_from_energy", 50.0f);
        });
        // Some tests reach into the profile by position, so this order matters: the titan
        // generator is building 2 and the shuttle is building 4. Those tests check the UID first,
        // so a changed order fails loudly.
        addStorage(1, btHeadquarters, 1);
        addStorage(100, btTitanStorage, 5, {{1, 100}});
        addStorage(kTitanGenerator, btGenerator_TT_am, 1);
        addStorage(kEnergyGenerator, btGenerator_TE_am, 2);
        addStorage(kShuttle, btSpaceShuttle, 2);
    }
    void TearDown() override
    {
        // The script state goes first, in the reverse order of SetUp.
        luaZyr::destroy();
        EconomyTest::TearDown();
    }

    // Loads the profile as it stands now, so records must be changed before this call. Asserts and
    // journal entries of the load are thrown away, and a test's counts therefore start at zero. A
    // failed load returns null, which the tests check.
    gameAPI::StarBase* loadWithHandler()
    {
        gameAPI::StarBase* base = load();
        if (base)
            base->setEventHandler(GameAPIEventHandler::createFromScripts());
        mAsserts.clear();
        takeJournal();
        return base;
    }

    // Null for an unknown UID as well as for a building of another class.
    static SpaceConcentrateMine* generator(gameAPI::StarBase* base, uint32_t uid)
    {
        return dynamic_cast<SpaceConcentrateMine*>(base->getBuildingByUID(uid));
    }

    // Forces the queued actions out, waits until they have arrived, then hands them over and
    // clears the store. Calling it without using the result is how a test discards earlier
    // traffic.
    std::vector<PostedAction> sent()
    {
        gameAPI::protocol::flushActions(true);
        EXPECT_TRUE(settle());
        std::vector<PostedAction> actions = postedActions();
        gPosted.clear();
        return actions;
    }

    // As a member it is alive before SetUp and until after TearDown, so a test can count reports
    // without opening a capture of its own.
    zyr_test::AssertCapture mAsserts;
};

TEST_F(SpaceBuildingsTest, TheGeneratorsAreTheirClassesWithTheirResourcesAndConfiguredRuns)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    SpaceConcentrateMine* titan = generator(base, kTitanGenerator);
    SpaceConcentrateMine* energy = generator(base, kEnergyGenerator);
    ASSERT_NE(titan, nullptr);
    ASSERT_NE(energy, nullptr);
    EXPECT_NE(dynamic_cast<gameAPI::SpaceAntimatterTitanGenerator*>(titan), nullptr);
    EXPECT_NE(dynamic_cast<gameAPI::SpaceAntimatterEnergyGenerator*>(energy), nullptr);
    EXPECT_EQ(titan->getSourceResourceType(), resources::titan);
    EXPECT_EQ(energy->getSourceResourceType(), resources::energy);
    EXPECT_EQ(titan->getResourceType(), resources::antimatter);
    // Antimatter only; no mining process outside a run.
    EXPECT_TRUE(titan->canStoreResource(resources::antimatter));
    EXPECT_FALSE(titan->canStoreResource(resources::titan));
    EXPECT_EQ(titan->getMiningProcess(), nullptr);
    EXPECT_EQ(titan->getRPH(), 3600);
    EXPECT_EQ(energy->getStorageCapacity(), 150);

    EXPECT_EQ(SpaceConcentrateMine::getConcentrateResource(btGenerator_TT_am, 1), resources::titan);
    EXPECT_EQ(SpaceConcentrateMine::getConcentrateResource(btGenerator_TE_am, 2), resources::energy);
    EXPECT_EQ(SpaceConcentrateMine::getConcentrateCost(btGenerator_TT_am, 1), 50);
    EXPECT_EQ(SpaceConcentrateMine::getConcentrateDuration(btGenerator_TE_am, 2), 60);
    // Without a VIP rate the base gives the configured duration; the VIP test below sees the same
    // call answer 50.
    EXPECT_EQ(base->getConcentrateAMDuration(btGenerator_TT_am, 1), 100);
    EXPECT_EQ(mAsserts.count(), 0u);
    // A level past the table is reported and priced as nothing.
    EXPECT_EQ(SpaceConcentrateMine::getConcentrateCost(btGenerator_TT_am, 7), 0);
    EXPECT_EQ(SpaceConcentrateMine::getConcentrateResource(btGenerator_TT_am, 7), resources::numResourceTypes);
    // One report for each of the two queries at level 7, whose table ends at level 2.
    EXPECT_EQ(mAsserts.countExpression("attr.isValid()"), 2);
}

// Follows one titan run from payment to end. It costs 50 of the 100 titan, lasts 100 seconds and
// yields one antimatter a second, so the amount waiting can be read as seconds passed.
TEST_F(SpaceBuildingsTest, ARunPaysStartsTellsAndDeliversEachWholeSecondUntilItEnds)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    SpaceConcentrateMine* mine = generator(base, kTitanGenerator);
    ASSERT_TRUE(mine->canStartConcentratingProcess());
    ASSERT_TRUE(mine->startConcentratingProcess());
    EXPECT_EQ(base->getResource(resources::titan), 50);
    EXPECT_TRUE(mine->isConcentrating());
    EXPECT_FLOAT_EQ(mine->getConcentrationRemainedTime(), 100.0f);
    EXPECT_EQ(takeJournal(), "onChangeResourcesCount; onMineAntimatterStart 300")
        << "the scripts hear the start after the payment";
    std::vector<PostedAction> actions = sent();
    ASSERT_EQ(names(actions), std::vector<std::string>{"start_generate_antimatter"});
    EXPECT_EQ(actions[0].args, (Args{{"am_generator_id", "i:300"}}));

    // A running run refuses a second one and the instant run.
    EXPECT_FALSE(mine->canStartConcentratingProcess());
    EXPECT_FALSE(mine->canConcentrateInstantly());

    gameAPI::MineAntimatterProcess* run = mine->getMineAntimatterProcess();
    // Output comes in whole seconds and the fractions are carried over: 0.5 gives nothing, 0.75
    // more makes 1.25 and gives 1, and 38.75 more makes exactly 40. All three steps are exact as
    // floats, so no rounding enters the sums.
    EXPECT_TRUE(run->update(0.5f));
    EXPECT_DOUBLE_EQ(mine->getResource(resources::antimatter), 0.0);
    EXPECT_TRUE(run->update(0.75f));
    EXPECT_DOUBLE_EQ(mine->getResource(resources::antimatter), 1.0);
    EXPECT_TRUE(run->update(38.75f));
    EXPECT_DOUBLE_EQ(mine->getResource(resources::antimatter), 40.0);
    EXPECT_FLOAT_EQ(mine->getConcentrationRemainedTime(), 60.0f);
    EXPECT_EQ(takeJournal(), "");

    // The base's own clock ends it: the generator forgets it and tells the scripts.
    ASSERT_TRUE(base->start());
    // One second more than the 60 that remain. The store still ends at 100 and not at 101, since a
    // run yields nothing beyond its duration.
    mClock.advanceSeconds(61.0);
    ASSERT_TRUE(pumpUntil([&] { return !mine->isConcentrating(); }));
    EXPECT_FALSE(mine->isConcentrating());
    EXPECT_DOUBLE_EQ(mine->getResource(resources::antimatter), 100.0);
    EXPECT_EQ(takeJournal(), "onMineAntimatterStop 300");
    EXPECT_FLOAT_EQ(mine->getConcentrationRemainedTime(), 0.0f);
    // The stored antimatter has not been collected, yet a new run may start: the 50 titan left pay
    // for exactly one.
    EXPECT_TRUE(mine->canStartConcentratingProcess());
    EXPECT_EQ(mAsserts.count(), 0u);
}

// An upgrade does not pause a run: its seconds are used up, but they bring no antimatter and are
// not made good later.
TEST_F(SpaceBuildingsTest, AnUpgradingGeneratorsRunLetsItsTimePassWithoutOutput)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    // Built by hand because a generator loaded from the profile is of the plain class, whose
    // upgrade a test cannot set. It starts at level 0, so the level is raised before the run
    // begins.
    auto* mine = new UpgradableGenerator(btGenerator_TT_am, 0, base, true);
    base->addBuilding(mine);
    ASSERT_TRUE(mine->setLevel(1));
    ASSERT_TRUE(mine->startConcentratingProcess());
    gameAPI::MineAntimatterProcess* run = mine->getMineAntimatterProcess();
    EXPECT_TRUE(run->update(10.0f));
    auto* upgrade = new SpaceStillProcess(base, mine);
    ASSERT_TRUE(base->addProcess(upgrade));
    mine->setUpgrade(upgrade);
    EXPECT_FALSE(mine->canStartConcentratingProcess());
    EXPECT_TRUE(run->update(30.0f));
    // After 10 working seconds and 30 under the upgrade, 10 antimatter wait and 100 - 40 = 60
    // seconds are left.
    EXPECT_DOUBLE_EQ(mine->getResource(resources::antimatter), 10.0);
    EXPECT_FLOAT_EQ(mine->getConcentrationRemainedTime(), 60.0f);
    // Detached before it is destroyed, so that the next update does not look at a deleted upgrade.
    mine->setUpgrade(nullptr);
    Process::destroy(upgrade);
    EXPECT_TRUE(run->update(5.0f));
    // Five more seconds add five: 10 + 5 = 15, with nothing caught up for the 30 lost.
    EXPECT_DOUBLE_EQ(mine->getResource(resources::antimatter), 15.0);
    // Deleting the generator deletes its run.
    const uint32_t processes = base->getProcessesCount();
    mine->removeAndDelete();
    // The upgrade is already gone when the count is taken, so the difference of one is the run
    // itself.
    EXPECT_EQ(base->getProcessesCount(), processes - 1);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(SpaceBuildingsTest, ARunThatCannotBeMadeGivesItsPriceBackAndSendsNothing)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    SpaceConcentrateMine* mine = generator(base, kTitanGenerator);
    std::vector<SpaceStillProcess*> fillers;
    // Fills the base's process registry to its limit. The run can then be paid for, but its
    // process cannot be registered.
    while (base->getProcessesCount() < gameAPI::StarBase::kMaxProcesses)
    {
        fillers.push_back(new SpaceStillProcess(base, mine));
        ASSERT_TRUE(base->addProcess(fillers.back()));
    }
    // Empties the action and journal stores, so that what follows can only stem from the failed
    // start.
    sent();
    takeJournal();
    EXPECT_FALSE(mine->startConcentratingProcess());
    EXPECT_EQ(mAsserts.countExpression("mMineAntimatterProcess"), 1);
    // The 50 titan were taken and given back, which restores the full 100.
    EXPECT_EQ(base->getResource(resources::titan), 100);
    EXPECT_FALSE(mine->isConcentrating());
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(takeJournal().find("onMineAntimatterStart"), std::string::npos);
    // With the registry free again, the refusal below can be blamed on the price alone: 100 - 60 =
    // 40 titan are fewer than the 50 needed.
    for (SpaceStillProcess* filler : fillers)
        Process::destroy(filler);

    // Without the price nothing starts.
    ASSERT_TRUE(base->addResource(resources::titan, -60, false));
    mAsserts.clear();
    EXPECT_FALSE(mine->canStartConcentratingProcess());
    EXPECT_FALSE(mine->startConcentratingProcess());
    // The question is silent and the attempt reports: both were refused, but a single assert was
    // raised.
    EXPECT_EQ(mAsserts.countExpression("can"), 1);
}

TEST_F(SpaceBuildingsTest, FinishingNowDeliversTheRestForTheRemainingTimesPrice)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    SpaceConcentrateMine* mine = generator(base, kTitanGenerator);
    // Without a run there is nothing to finish: both calls return false, and the assert count at
    // the end shows that neither reports.
    EXPECT_FALSE(mine->canFinishConcentrating());
    EXPECT_FALSE(mine->finishConcentratingProcess());
    ASSERT_TRUE(mine->startConcentratingProcess());
    EXPECT_TRUE(mine->getMineAntimatterProcess()->update(40.0f));
    sent();
    takeJournal();
    // After 40 of 100 seconds the price is that of the 60 left, taken from the same function the
    // game uses so that the test does not fix a tariff.
    const int32_t price = resources::getCrystalsForTime(60);
    ASSERT_GT(price, 0);
    EXPECT_EQ(mine->getNumCrystalsForFinishConcentrating(), price);
    ASSERT_TRUE(mine->canFinishConcentrating());
    const int32_t crystals = base->getCrystals();
    ASSERT_TRUE(mine->finishConcentratingProcess());
    EXPECT_EQ(base->getCrystals(), crystals - price);
    EXPECT_FALSE(mine->isConcentrating());
    // The 40 already delivered and the 60 of the skipped time arrive together.
    EXPECT_DOUBLE_EQ(mine->getResource(resources::antimatter), 100.0);
    // The scripts hear the end of the run before the crystals change.
    EXPECT_EQ(takeJournal(),
              "onMineAntimatterStop 300; onCrystalsChange " + std::to_string(-price) + " finish concentrating");
    std::vector<PostedAction> actions = sent();
    ASSERT_EQ(names(actions), std::vector<std::string>{"generate_antimatter_finish_now"});
    EXPECT_EQ(actions[0].args, (Args{{"objUID", "i:300"}}));
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(SpaceBuildingsTest, AnInstantRunSpendsWhatTheBaseHoldsAndCrystalsForTheRest)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    // The energy generator's run costs 40 energy; the base holds 10 and the
    // run's 120 antimatter overflow the store of 150 once 100 wait there.
    SpaceConcentrateMine* mine = generator(base, kEnergyGenerator);
    ASSERT_EQ(base->getResource(resources::energy), 0);
    ASSERT_TRUE(base->addResource(resources::energy, 10, false));
    ASSERT_TRUE(mine->addResource(resources::antimatter, 100.0));
    // Two parts add up: the 60 seconds that are skipped, and the energy that is missing. The run
    // needs 40 and the base has 10, so 30 units of resource 1, energy, are bought.
    const int32_t price = resources::getCrystalsForTime(60) + resources::getCrystalsForResources(1, 30);
    EXPECT_EQ(mine->getNumCrystalsForConcentrateInstantly(), price);
    ASSERT_TRUE(mine->canConcentrateInstantly());
    sent();
    takeJournal();
    const int32_t crystals = base->getCrystals();
    ASSERT_TRUE(mine->concentrateInstantly());
    // The 10 energy at hand are spent first; crystals cover only the shortfall.
    EXPECT_EQ(base->getResource(resources::energy), 0);
    EXPECT_EQ(base->getCrystals(), crystals - price);
    // 100 waiting plus 120 from the run would be 220; the store cuts it at 150, and the instant
    // run is allowed all the same.
    EXPECT_DOUBLE_EQ(mine->getResource(resources::antimatter), 150.0);
    // The output is delivered directly and no run is left behind.
    EXPECT_FALSE(mine->isConcentrating());
    EXPECT_NE(takeJournal().find("concentrate antimatter instantly"), std::string::npos);
    std::vector<PostedAction> actions = sent();
    ASSERT_EQ(names(actions), std::vector<std::string>{"generate_antimatter_instantly"});
    EXPECT_EQ(actions[0].args, (Args{{"objUID", "i:301"}}));

    // Too few crystals refuse it.
    ASSERT_TRUE(base->addCrystals(-base->getCrystals(), "test"));
    mAsserts.clear();
    EXPECT_FALSE(mine->canConcentrateInstantly());
    EXPECT_FALSE(mine->concentrateInstantly());
    // As with a normal start, asking whether it can be done raises nothing and trying it raises
    // one report.
    EXPECT_EQ(mAsserts.countExpression("can"), 1);
}

TEST_F(SpaceBuildingsTest, ASavedRunIsRestoredAndARunWithoutTimeLeftEndsAtTheFirstWholeSecond)
{
    struct Case
    {
        uint32_t passed;
        uint32_t total;
        float remaining;
    };
    // A run saved after 40 of 100 seconds comes back with 60 left; one saved at its very end comes
    // back with none, but still exists.
    const Case cases[] = {{40, 100, 60.0f}, {100, 100, 0.0f}};
    for (const Case& c : cases)
    {
        // The second round overwrites the record of the first and loads again, so both cases share
        // one profile. The position is confirmed by the UID check that follows.
        auto* build = mProfile.mutable_star_base()->mutable_buildings(2);
        ASSERT_EQ(build->uid(), kTitanGenerator);
        auto* data = build->mutable_mine_antimatter_process()->mutable_process_data();
        data->set_passed_time(c.passed);
        data->set_total_time(c.total);
        data->set_end_time(0);
        build->mutable_mine_antimatter_process()->set_level(1);
        gameAPI::StarBase* base = loadWithHandler();
        ASSERT_NE(base, nullptr);
        SpaceConcentrateMine* mine = generator(base, kTitanGenerator);
        ASSERT_TRUE(mine->isConcentrating()) << c.passed;
        EXPECT_FLOAT_EQ(mine->getConcentrationRemainedTime(), c.remaining) << c.passed;
        // Half a second ends neither run, not even the one without time left: the end is noticed
        // when a whole second is complete. The next half completes it, and only the run with 60
        // seconds goes on.
        EXPECT_EQ(mine->getMineAntimatterProcess()->update(0.5f), true) << c.passed;
        const bool running = mine->getMineAntimatterProcess()->update(0.5f);
        EXPECT_EQ(running, c.remaining > 1.0f) << c.passed;
        if (!running)
        {
            EXPECT_FALSE(mine->isConcentrating());
            // The restored run tells the scripts about its end exactly as a freshly started one
            // does.
            EXPECT_EQ(takeJournal(), "onMineAntimatterStop 300");
        }
        EXPECT_EQ(mAsserts.count(), 0u);
    }
}

TEST_F(SpaceBuildingsTest, TheVipRateRaisesTheOutputShortensTheRunAndIsRecomputedOnItsEvent)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    SpaceConcentrateMine* titan = generator(base, kTitanGenerator);
    SpaceConcentrateMine* energy = generator(base, kEnergyGenerator);
    ASSERT_EQ(titan->getRPH(), 3600);
    // The level is loaded straight into the VIP data, which fires no event. That separates the
    // change of the rate from the moment the generators take it over.
    game_logic::profile_data::PlayerVipLevel vip;
    vip.set_level(1);
    vip.set_exp(0);
    ASSERT_TRUE(base->getVip().load(&vip));
    // No level change, and nothing recomputed until the event.
    EXPECT_EQ(titan->getRPH(), 3600);
    event::fireEvent(EVENT_VIP_LEVEL_CHANGED, nullptr);
    // 3600 raised by 100 percent is 7200; 7200 raised by 50 percent is 10800.
    EXPECT_EQ(titan->getRPH(), 7200);
    EXPECT_EQ(energy->getRPH(), 10800);
    // The rate was recomputed without touching the generator's level.
    EXPECT_EQ(titan->getLevel(), 1);
    // The same output in less time: 100 s at twice the rate is 50 s.
    EXPECT_EQ(base->getConcentrateAMDuration(btGenerator_TT_am, 1), 50);
    // 60 seconds at one and a half times the rate are 40.
    EXPECT_EQ(base->getConcentrateAMDuration(btGenerator_TE_am, 2), 40);
    ASSERT_TRUE(titan->startConcentratingProcess());
    // A run started now takes the shortened time as its own length.
    EXPECT_FLOAT_EQ(titan->getConcentrationRemainedTime(), 50.0f);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(SpaceBuildingsTest, TheShuttlesCapacitiesFollowItsLevelAndItsProducersLoad)
{
    struct Case
    {
        int32_t level;
        int32_t units;
        int32_t techs;
        int32_t heroes;
        float speed;
    };
    // Adds three units of inner type 0 to the shuttle's record before loading. Types are stored in
    // the profile under their protocol numbers, hence the conversion.
    auto* build = mProfile.mutable_star_base()->mutable_buildings(4);
    ASSERT_EQ(build->uid(), kShuttle);
    auto* stored = build->add_stored_units();
    stored->set_type(game_logic::units::UnitType(gameAPI::units::typeToProto(0)));
    stored->set_count(3);
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    gameAPI::SpaceShuttle* shuttle = gameAPI::SpaceShuttle::fromBuilding(base->getBuildingByUID(kShuttle));
    ASSERT_NE(shuttle, nullptr);
    EXPECT_FALSE(shuttle->isSpace());
    // Level 2 of the configuration: 2 * 10 units and 2 + 1 technologies.
    EXPECT_EQ(shuttle->getUnitProducer().getTotalCapacity(), 20);
    EXPECT_EQ(shuttle->getTechProducer().getTotalCapacity(), 3);
    // Three units of one type are a single group, which shows that the unit producer read its
    // store from the record.
    EXPECT_EQ(shuttle->getUnitProducer().getNumStoredGroups(), 1);
    // A building of another class gives null, so the result doubles as a type check.
    EXPECT_EQ(gameAPI::SpaceShuttle::fromBuilding(base->getBuildingByUID(kTitanGenerator)), nullptr);
    // A level-up changes both capacities.
    ASSERT_TRUE(shuttle->setLevel(3));
    EXPECT_EQ(shuttle->getUnitProducer().getTotalCapacity(), 30);
    EXPECT_EQ(shuttle->getTechProducer().getTotalCapacity(), 4);

    // The configured values of each level; the configs came with the profile.
    const Case cases[] = {
        {0, 1, 1, 1, 1.0f},  // the defaults
        {1, 10, 2, 1, 1.5f},
        {3, 30, 4, 2, 2.5f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(gameAPI::SpaceShuttle::getUnitsCapacity(c.level), c.units) << c.level;
        EXPECT_EQ(gameAPI::SpaceShuttle::getTechsCapacity(c.level), c.techs) << c.level;
        EXPECT_EQ(gameAPI::SpaceShuttle::getHeroesCapacity(c.level), c.heroes) << c.level;
        EXPECT_FLOAT_EQ(gameAPI::SpaceShuttle::getProductionTechSpeedCoef(c.level), c.speed) << c.level;
    }
    // Searches for the first level with enough slots. Level 0 already has the default single slot,
    // and the second arrives with level 3.
    EXPECT_EQ(gameAPI::SpaceShuttle::getHeroesSlotRequirementLevel(1), 0);
    EXPECT_EQ(gameAPI::SpaceShuttle::getHeroesSlotRequirementLevel(2), 3);
    EXPECT_EQ(gameAPI::SpaceShuttle::getHeroesSlotRequirementLevel(5), 4) << "no level has it: the number of levels";
    mAsserts.clear();
    // Past the four configured levels the default capacity of 1 is used, the same as for a level
    // that leaves the key out; the difference is the report.
    EXPECT_EQ(gameAPI::SpaceShuttle::getUnitsCapacity(9), 1);
    EXPECT_EQ(mAsserts.countExpression("params.isValid()"), 1);
}

// ---- Platforms ----

class SpacePlatformTest : public SpaceBuildingsTest
{
protected:
    // Makes a tile record at a server position. With `building` set it also carries a build
    // process of which 4 of 10 seconds have passed.
    static game_logic::space_tile::SpaceTile tile(uint32_t uid, int32_t x, int32_t y, bool building)
    {
        game_logic::space_tile::SpaceTile record;
        record.set_uid(uid);
        record.mutable_position()->set_x(x);
        record.mutable_position()->set_y(y);
        if (building)
        {
            auto* data = record.mutable_build_process()->mutable_process_data();
            data->set_passed_time(4);
            data->set_total_time(10);
            data->set_end_time(0);
        }
        return record;
    }
};

TEST_F(SpacePlatformTest, APlatformComesFromItsTileAsBuiltOrBeingBuilt)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    struct Case
    {
        const char* name;
        uint32_t uid;
        bool building;
        int32_t level;
    };
    // A finished tile starts at level 1, its maximum. A tile with a build process starts at level
    // 0 and is upgrading to it.
    const Case cases[] = {{"built", 700, false, 1}, {"being built", 701, true, 0}};
    for (const Case& c : cases)
    {
        const game_logic::space_tile::SpaceTile record = tile(c.uid, 6, 8, c.building);
        Building* platform = gameAPI::SpacePlatform::createFromTile(base, &record);
        ASSERT_NE(platform, nullptr) << c.name;
        // The tile's UID becomes the building's UID, so a platform can be looked up like other
        // buildings.
        EXPECT_EQ(base->getBuildingByUID(c.uid), platform) << c.name;
        EXPECT_EQ(platform->getBuildingType(), btSpacePlatform) << c.name;
        EXPECT_TRUE(platform->isSpace()) << c.name;
        EXPECT_TRUE(platform->isWall()) << c.name;
        EXPECT_EQ(platform->getLevel(), c.level) << c.name;
        EXPECT_EQ(platform->isUpgrading(), c.building) << c.name;
        if (c.building)
        {
            // 10 seconds in total less the 4 that have passed.
            EXPECT_FLOAT_EQ(platform->getUpgradeRemainedTime(), 6.0f) << c.name;
        }
        EXPECT_FLOAT_EQ(platform->getPosition().x, map::fromServerCoord(6, 8).x) << c.name;
        EXPECT_FLOAT_EQ(platform->getPosition().y, 10.0f) << c.name;
        EXPECT_DOUBLE_EQ(platform->getHealth(), 1.0) << c.name;
        EXPECT_DOUBLE_EQ(platform->getMaxHealth(), 1.0) << c.name;
        EXPECT_EQ(platform->getMaxLevel(), 1) << c.name;
    }
    EXPECT_EQ(mAsserts.count(), 0u);

    // Refusals: no base or record, and a build that cannot be loaded.
    const game_logic::space_tile::SpaceTile record = tile(702, 1, 1, true);
    EXPECT_EQ(gameAPI::SpacePlatform::createFromTile(nullptr, &record), nullptr);
    EXPECT_EQ(gameAPI::SpacePlatform::createFromTile(base, nullptr), nullptr);
    // The missing base and the missing record raise the same report, one for each call.
    EXPECT_EQ(mAsserts.countExpression("starBase && info"), 2);
    std::vector<SpaceStillProcess*> fillers;
    Building* owner = base->getBuildingByUID(1);
    // Tile 702 is still being built and therefore needs a process. With the registry full there is
    // no room for it, and the creation has to fail.
    while (base->getProcessesCount() < gameAPI::StarBase::kMaxProcesses)
    {
        fillers.push_back(new SpaceStillProcess(base, owner));
        ASSERT_TRUE(base->addProcess(fillers.back()));
    }
    const int32_t before = base->getBuildingsCount(btSpacePlatform);
    EXPECT_EQ(gameAPI::SpacePlatform::createFromTile(base, &record), nullptr);
    // The failed platform leaves nothing behind: neither the count nor the lookup by UID finds a
    // half-made building.
    EXPECT_EQ(base->getBuildingsCount(btSpacePlatform), before);
    EXPECT_EQ(base->getBuildingByUID(702), nullptr);
    for (SpaceStillProcess* filler : fillers)
        Process::destroy(filler);

    // Platforms are not loaded from building records.
    mAsserts.clear();
    Building* platform = base->getBuildingByUID(700);
    game_logic::builds::Build build;
    // A platform's data comes from a space tile, so the usual loader reports and refuses even an
    // empty record.
    EXPECT_FALSE(platform->load(&build));
    EXPECT_EQ(mAsserts.countExpression("You should not call this method!"), 1);
}

TEST_F(SpacePlatformTest, TheSpaceBaseStandsOnItsTilesAndCountsThemAsBuilt)
{
    auto* record = mProfile.mutable_star_base();
    // The flag is what makes the load turn tiles into platforms; without it they are ignored.
    record->set_is_space_base(true);
    *record->add_space_tiles() = tile(800, 2, 2, false);
    *record->add_space_tiles() = tile(801, 12, 2, false);
    *record->add_space_tiles() = tile(802, 22, 2, true);
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(base->isSpaceBase());
    gameAPI::SpacePlatforms& platforms = base->getSpacePlatforms();
    EXPECT_EQ(platforms.getCount(), 3);
    // The third tile is still being built and stands at level 0, as checked below, but it counts
    // as built.
    EXPECT_EQ(platforms.getBuiltCount(), 3);
    EXPECT_EQ(platforms.getPlatform(0)->getUID(), 800u);
    EXPECT_EQ(platforms.getPlatform(2)->getLevel(), 0);
    EXPECT_EQ(mAsserts.count(), 0u);
    // An index equal to the count is out of range: null is returned and one assert raised.
    EXPECT_EQ(platforms.getPlatform(3), nullptr);
    EXPECT_EQ(mAsserts.count(), 1u);

    // The next platform's price is the row of the built count; past the
    // table the last row holds.
    EXPECT_EQ(Building::getUpgradeCost(btSpacePlatform, 0), 70);
    // Removed from the highest index down, so the lower indexes still name the same platforms.
    platforms.getPlatform(2)->removeAndDelete();
    platforms.getPlatform(1)->removeAndDelete();
    // The number behind the price is a stored one, renewed by this call. With one platform left
    // the price is row 1, again 70.
    EXPECT_EQ(platforms.updateBuiltCount(), 1);
    EXPECT_EQ(Building::getUpgradeCost(btSpacePlatform, 0), 70);
    platforms.getPlatform(0)->removeAndDelete();
    // Until the count is taken again the price stays that of one built.
    EXPECT_EQ(Building::getUpgradeCost(btSpacePlatform, 0), 70);
    EXPECT_EQ(platforms.updateBuiltCount(), 0);
    // The renewed count of 0 selects the first row.
    EXPECT_EQ(Building::getUpgradeCost(btSpacePlatform, 0), 50);
}

// The profile's base is not marked as a space base, so its tile record is passed over: no platform
// is counted and no building takes the UID.
TEST_F(SpacePlatformTest, AGroundBaseHasNoPlatformsFromTiles)
{
    *mProfile.mutable_star_base()->add_space_tiles() = tile(800, 2, 2, false);
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getSpacePlatforms().getCount(), 0);
    EXPECT_EQ(base->getBuildingByUID(800), nullptr);
}
}  // namespace

// ---- Distances between platforms ----

namespace
{
class SpacePlatformsDistanceTest : public SpacePlatformTest
{
protected:
    void TearDown() override
    {
        // The distance table outlives the base it was made from, so it is cleared before another
        // test can query it.
        space_map::clear();
        SpacePlatformTest::TearDown();
    }

    // Replaces the tiles of an earlier layout, so one test can load many in turn. The tile at
    // position i gets the UID 900 + i, which lets the cases name tiles by index.
    gameAPI::StarBase* loadSpaceBase(const std::vector<std::pair<int32_t, int32_t>>& positions)
    {
        auto* record = mProfile.mutable_star_base();
        record->set_is_space_base(true);
        record->clear_space_tiles();
        for (size_t i = 0; i < positions.size(); ++i)
            *record->add_space_tiles() = tile(kFirst + uint32_t(i), positions[i].first, positions[i].second, false);
        return loadWithHandler();
    }

    static constexpr int32_t kFirst = 900;  // the tiles' UIDs count on from here
};

TEST_F(SpacePlatformsDistanceTest, StepsFollowTheGridNeighboursAndUnreachablePairsAnswerMinusOne)
{
    struct Case
    {
        const char* layout;
        std::vector<std::pair<int32_t, int32_t>> positions;
        int32_t from, to;  // indexes of the tiles
        int32_t steps;
    };
    // Platforms stand 10 apart. They are neighbours when they share part of an edge: offsets of
    // (10, 5) and (9, 10) touch, while (10, 10) meets at a corner and (20, 0) leaves a gap. Around
    // the corner the way goes 0, 1, 2, 4, 3, which are four steps. Index 5 of two tiles is a UID
    // that no platform has.
    const Case cases[] = {
        {"a row: the next", {{0, 0}, {10, 0}, {20, 0}}, 0, 1, 1},
        {"a row: past the next", {{0, 0}, {10, 0}, {20, 0}}, 0, 2, 2},
        {"a row: back", {{0, 0}, {10, 0}, {20, 0}}, 2, 0, 2},
        {"itself", {{0, 0}, {10, 0}, {20, 0}}, 0, 0, 0},
        {"diagonal: no neighbour", {{0, 0}, {10, 10}}, 0, 1, -1},
        {"offset by half a step: a neighbour", {{0, 0}, {10, 5}}, 0, 1, 1},
        {"a column offset on the other axis", {{0, 0}, {9, 10}}, 0, 1, 1},
        {"a gap of two steps", {{0, 0}, {20, 0}}, 0, 1, -1},
        {"around a corner", {{0, 0}, {10, 0}, {10, 10}, {0, 20}, {10, 20}}, 0, 3, 4},
        {"from no platform", {{0, 0}, {10, 0}}, 5, 0, -1},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(loadSpaceBase(c.positions), nullptr) << c.layout;
        // The table of the previous layout would otherwise still answer, because loading a new
        // base does not stand in for a clear.
        space_map::clear();
        mAsserts.clear();
        EXPECT_EQ(space_map::getPlatformsDistance(kFirst + c.from, kFirst + c.to), c.steps) << c.layout;
        // A pair that cannot be reached raises one report next to its -1. A platform's distance to
        // itself is 0 and raises none.
        EXPECT_EQ(mAsserts.countExpression("false"), c.steps < 0 ? 1 : 0) << c.layout;
    }
}

TEST_F(SpacePlatformsDistanceTest, TheTableIsKeptUntilClearedAndAGroundBaseHasNone)
{
    gameAPI::StarBase* base = loadSpaceBase({{0, 0}, {10, 0}, {20, 0}});
    ASSERT_NE(base, nullptr);
    // The first query builds the table for the three platforms in a row; the next one is answered
    // from it.
    EXPECT_EQ(space_map::getPlatformsDistance(kFirst, kFirst + 2), 2);
    // A platform that goes leaves the table as it was built ...
    base->getBuildingByUID(kFirst + 1)->removeAndDelete();
    EXPECT_EQ(space_map::getPlatformsDistance(kFirst, kFirst + 2), 2);
    // ... until the next clear.
    space_map::clear();
    mAsserts.clear();
    // Rebuilt without the middle platform, the outer two are 20 apart and no longer connected.
    EXPECT_EQ(space_map::getPlatformsDistance(kFirst, kFirst + 2), -1);
    EXPECT_EQ(mAsserts.countExpression("false"), 1);

    // A ground base builds nothing: every query searches again and reports.
    mProfile.mutable_star_base()->set_is_space_base(false);
    ASSERT_NE(loadWithHandler(), nullptr);
    space_map::clear();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(space_map::getPlatformsDistance(kFirst, kFirst), -1);
    EXPECT_EQ(mAsserts.countExpression("false"), 2);
    // The lack of platforms is reported for a space base alone; a ground base is not expected to
    // have any.
    EXPECT_EQ(mAsserts.countExpression("spacePlatforms.getNumPlatforms() > 0"), 0);

    // A space base without platforms reports that too.
    mProfile.mutable_star_base()->set_is_space_base(true);
    mProfile.mutable_star_base()->clear_space_tiles();
    ASSERT_NE(loadWithHandler(), nullptr);
    EXPECT_EQ(space_map::getPlatformsDistance(kFirst, kFirst), -1);
    // The load cleared the captured asserts, so this counts the one query made on the empty space
    // base.
    EXPECT_EQ(mAsserts.countExpression("spacePlatforms.getNumPlatforms() > 0"), 1);
}
}  // namespace

// ---- The script classes ----

namespace
{
class SpaceBindingsTest : public SpaceBuildingsTest
{
protected:
    // Runs a piece of script and returns its first result as text. A compile or run error comes
    // back as "<error: ...>" and shows up in the failed comparison instead of stopping the test.
    // Numbers turn into text by themselves, but for booleans and nil the name of the type is
    // returned, which is why the scripts below wrap booleans in tostring.
    static std::string eval(const std::string& code)
    {
        lua_State* L = luaZyr::getState();
        std::string result;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
            result = std::string("<error: ") + lua_tostring(L, -1) + ">";
        else
            result = lua_tostring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
        // The text is copied before the stack is emptied, since the pointer from lua_tostring is
        // good only while its value stays there.
        lua_settop(L, 0);
        return result;
    }
    // Gives scripts a building under a global name. The push leaves the object on the stack and
    // lua_setglobal takes it off again, so the stack ends as it began.
    static void pushTyped(const char* name, Building* building)
    {
        lua_State* L = luaZyr::getState();
        lua_support::pushTypedBuilding(L, building);
        lua_setglobal(L, name);
    }
};

TEST_F(SpaceBindingsTest, TheSceneHandsEachSpaceBuildingOutUnderItsOwnClass)
{
    // Five units stored under the record's number 4; the scripts read them back as resource 2,
    // antimatter.
    addStorage(303, btAntimatterStorage, 1, {{4, 5}});
    addStorage(304, btSpaceHeadquarters, 1);
    addStorage(305, btAmplifyingTower, 1);
    addStorage(306, btSpaceAmplifyingTower, 1);
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    struct Case
    {
        uint32_t uid;
        const char* className;
        int32_t type;
        int32_t group;
    };
    // Types and groups are written as plain numbers because that is the form in which scripts
    // receive them.
    for (const Case& c :
         {Case{kTitanGenerator, "SpaceAntimatterTitanGenerator", 38, 1},
          Case{kEnergyGenerator, "SpaceAntimatterEnergyGenerator", 39, 1}, Case{kShuttle, "SpaceShuttle", 36, 0},
          Case{303, "AntimatterStorage", 40, 1}, Case{304, "SpaceHeadquarters", 46, 1},
          // The space base's tower keeps its own type under the shared class.
          Case{305, "AmplifyingTower", 32, 4}, Case{306, "AmplifyingTower", 56, 4}})
    {
        pushTyped("obj", base->getBuildingByUID(c.uid));
        // An object's class is told by identity: its metatable must be the very table that the
        // scripts know under the class name.
        EXPECT_EQ(eval(std::string("return tostring(getmetatable(obj) == ") + c.className +
                       ") .. ' ' .. "
                       "obj:getBuildingType() .. ' ' .. obj:getBuildingGroup()"),
                  std::string("true ") + std::to_string(c.type) + " " + std::to_string(c.group))
            << c.className << " " << c.uid;
    }
    EXPECT_NE(dynamic_cast<gameAPI::AmplifyingTower*>(base->getBuildingByUID(306)), nullptr);
    // A class's methods take only its own objects.
    pushTyped("storage", base->getBuildingByUID(303));
    // The storage is no space headquarters, so the call ends in a script error, even though both
    // classes have a method of that name.
    EXPECT_NE(eval("return SpaceHeadquarters.getResource(storage, 2)").find("<error:"), std::string::npos);
}

TEST_F(SpaceBindingsTest, StoragesHoldAntimatterOnlyAndTheSpaceHeadquartersResearches)
{
    addStorage(303, btAntimatterStorage, 1, {{4, 5}});
    addStorage(304, btSpaceHeadquarters, 1);
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    pushTyped("storage", base->getBuildingByUID(303));
    pushTyped("hq", base->getBuildingByUID(304));
    // A resource the storage cannot hold reads as -1, not 0, which lets a script tell "not here"
    // from "empty".
    EXPECT_EQ(eval("return tostring(storage:canStoreResource(0)) .. ' ' .. tostring(storage:canStoreResource(2)) "
                   ".. ' ' .. storage:getResource(0) .. ' ' .. storage:getResource(2)"),
              "false true -1 5");
    mAsserts.clear();
    // Asking for the free space of an unsuitable resource also gives -1, but with a report.
    EXPECT_EQ(eval("return storage:getFreeSpace(1)"), "-1");
    EXPECT_EQ(mAsserts.countExpression("canStoreResource(resourceType)"), 1);
    // A spend past what it holds is refused; an addition past the capacity is cut at it.
    EXPECT_EQ(eval("return tostring(storage:addResource(2, -30)) .. ' ' .. storage:getResource(2)"), "false 5");
    EXPECT_EQ(eval("return tostring(storage:addResource(2, 100000)) .. ' ' .. storage:getFreeSpace(2) .. ' ' .. "
                   "tostring(storage:getResource(2) == storage:getCapacity())"),
              "true 0 true");
    // No research runs; a headquarters of level 1 cannot go down.
    EXPECT_EQ(eval("return hq:getResearchingUnlockType() .. ' ' .. hq:getResearchingTargetType() .. ' ' .. "
                   "tostring(hq:isResearching()) .. ' ' .. tostring(hq:canDecreaseLevel())"),
              "5 -1 false false");
}

TEST_F(SpaceBindingsTest, AGeneratorsRunIsStartedAndReadThroughItsClass)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    pushTyped("gen", base->getBuildingByUID(kTitanGenerator));
    // The readers are called on the class table without an object. Type 38 at level 1 costs 50;
    // type 39 at level 2 burns resource 1, which is energy.
    EXPECT_EQ(eval("return SpaceConcentrateMine:getInfo_concentrateCost(38, 1) .. ' ' .. "
                   "SpaceConcentrateMine:getInfo_concentrateResource(39, 2)"),
              "50 1");
    // Resource 2 is antimatter, the product, not the titan that is burnt.
    EXPECT_EQ(eval("return gen:getResourceType() .. ' ' .. tostring(gen:isConcentrating()) .. ' ' .. "
                   "tostring(gen:canStartConcentratingProcess())"),
              "2 false true");
    // The single script sees the state change at once: the start succeeds, the run has its full
    // 100 seconds, and a second start is refused.
    EXPECT_EQ(eval("return tostring(gen:startConcentratingProcess()) .. ' ' .. tostring(gen:isConcentrating()) .. "
                   "' ' .. gen:getConcentrationRemainedTime() .. ' ' .. tostring(gen:canStartConcentratingProcess())"),
              "true true 100 false");
    const std::vector<PostedAction> actions = sent();
    // The start made from a script sends one action, the same as the start made from the code.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "start_generate_antimatter");
}

// The shuttle stands at level 2, so its own capacities must match what the class table says for
// that level. Seven hero slots are reached at no level, which gives 4, the number of levels.
TEST_F(SpaceBindingsTest, TheShuttlesConfigurationAndStoresFollowItsLevel)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    pushTyped("shuttle", base->getBuildingByUID(kShuttle));
    // The readers work on the class table too.
    EXPECT_EQ(eval("return SpaceShuttle:getInfo_unitsCapacity(2) .. ' ' .. SpaceShuttle:getInfo_techsCapacity(2) "
                   ".. ' ' .. SpaceShuttle:getInfo_heroesCapacity(3) .. ' ' .. "
                   "SpaceShuttle:getInfo_heroesSlotRequirementLevel(7)"),
              "20 3 2 4");
    // Nothing is stored, so the technology of type 1 has the index -1.
    EXPECT_EQ(eval("return shuttle:units_getTotalCapacity() .. ' ' .. shuttle:techs_getTotalCapacity() .. ' ' .. "
                   "shuttle:techs_getStoredIndex(1) .. ' ' .. shuttle:getBuildingType()"),
              "20 3 -1 36");
    // The star base's getters find it.
    EXPECT_EQ(eval("return StarBaseHelper:getSpaceShuttleUID() .. ' ' .. "
                   "tostring(getmetatable(StarBaseHelper:getSpaceShuttle()) == SpaceShuttle)"),
              "302 true");
}

TEST_F(SpaceBindingsTest, TheGalaxyMapAndTheSpacePartsFlagsReachTheScripts)
{
    // Starts from an empty map and adds two entries not yet seen; the order in which they are
    // added is the order of the script's indexes.
    mProfile.clear_space_maps();
    for (const char* id : {"orion", "vega"})
    {
        auto* entry = mProfile.add_space_maps();
        entry->set_player_id(id);
        entry->set_is_seen(false);
    }
    ASSERT_NE(loadWithHandler(), nullptr);
    // Indexes start at 0, so entry 1 is "vega". The player after the last one is the first again,
    // "orion". The sector is compared with what the loaded base answers.
    EXPECT_EQ(eval("local m = StarBaseHelper:getSpaceMap() return m:getItemsCount() .. ' ' .. m:getPlayerId(1) .. "
                   "' ' .. m:getNextPlayerId('vega') .. ' ' .. tostring(m:hasNewMapPointNotif()) .. ' ' .. "
                   "m:getSectorId(0)"),
              "2 vega orion true " + std::to_string(gameAPI::profile::getStarBaseRef().getSpaceMap().getSectorId(0)));
    // Marking the map as seen clears the notice at once, without waiting for an answer.
    EXPECT_EQ(
        eval("m = StarBaseHelper:getSpaceMap() m:sendGalaxyMapHaveSeen() return tostring(m:hasNewMapPointNotif())"),
        "false");
    EXPECT_EQ(eval("return tostring(StarBaseHelper:hasSpaceStarBase())"), "false");
    // The switch's functions (the game host's own tests drive them).
    EXPECT_EQ(eval("return type(toggleSpaceStarBase) .. ' ' .. type(game_setDesiredSpaceStarBaseOnNextLoad) .. ' ' .. "
                   "tostring(game_isDesiredSpaceStarBaseOnNextLoad())"),
              "function function false");
    std::vector<std::string> names;
    // Of all the calls above, marking the map as seen is the one that sends something.
    for (const PostedAction& action : sent())
        names.push_back(action.name);
    EXPECT_EQ(names, std::vector<std::string>{"see_space_map"});
}
}  // namespace

// ---- The export unit's rows ----

namespace
{
// Copies the names in their given order, because the tests compare the order as well as the
// contents.
std::vector<std::string> rowNames(const std::vector<luaL_Reg>& rows)
{
    std::vector<std::string> names;
    for (const luaL_Reg& row : rows)
        names.emplace_back(row.name);
    return names;
}

// Appends the lists one after another. It takes pointers because an initializer list would
// otherwise copy each vector into itself.
std::vector<std::string> joined(std::initializer_list<const std::vector<std::string>*> parts)
{
    std::vector<std::string> all;
    for (const std::vector<std::string>* part : parts)
        all.insert(all.end(), part->begin(), part->end());
    return all;
}

// Each space class lists the Building method set, then its own rows; the
// registrar's __gc comes last and is counted in the totals.
TEST(SpaceRegistrationTest, TheSpaceClassesListTheBuildingSetThenTheirOwnRowsInOrder)
{
    // The row lists can be read once the bindings are linked; these tests create no script state.
    gameLuaExport::linkBindings();
    // The set as the Building class lists it, makeDamage to onDelete.
    std::vector<std::string> set;
    // Cuts the shared set out of a longer list. While the set is empty, names are skipped until
    // "makeDamage"; from there on each is taken, and once "onDelete" has been added the condition
    // no longer holds.
    for (const std::string& name : rowNames(lua_support::buildingClassMethods()))
        if (name == "makeDamage" || (!set.empty() && set.back() != "onDelete"))
            set.push_back(name);
    // A renamed first or last row would cut the set wrongly. The two checks stop the test here,
    // before such a set makes the comparisons below misleading.
    ASSERT_EQ(set.size(), 39u);
    ASSERT_EQ(set.back(), "onDelete");
    const std::vector<std::string> none;
    // The storages share these six rows; the space headquarters lists them before its research
    // rows.
    const std::vector<std::string> storage = {"canStoreResource", "getResource", "addResource",
                                              "getFreeSpace",     "getCapacity", "getResourceAvailableForLoot"};
    const std::vector<std::string> research = {"isResearchAvailable",
                                               "canResearch",
                                               "isResearching",
                                               "getResearchingUnlockType",
                                               "getResearchingTargetType",
                                               "startResearch",
                                               "cancelResearch",
                                               "canFinishResearch",
                                               "getNumCrystalsForFinishResearch",
                                               "finishResearch",
                                               "canResearchInstantly",
                                               "getNumCrystalsForResearchInstantly",
                                               "researchInstantly",
                                               "getResearchRemainedTime",
                                               "getResearchPercent",
                                               "canDecreaseLevel"};
    // The first 15 rows are those of a mine, up to "addResource"; the 10 rows about concentrating
    // follow.
    const std::vector<std::string> generator = {"getCollected",
                                                "getResourceType",
                                                "collectResources",
                                                "fillResources",
                                                "getRPH",
                                                "getCapacity",
                                                "isBoostAvailable",
                                                "canBoost",
                                                "boost",
                                                "isBoosting",
                                                "getBoostTimeRemained",
                                                "getBoostMiningCoef",
                                                "getResourceAvailableForLoot",
                                                "getResource",
                                                "addResource",
                                                "canStartConcentratingProcess",
                                                "startConcentratingProcess",
                                                "isConcentrating",
                                                "canFinishConcentrating",
                                                "getConcentrationRemainedTime",
                                                "getNumCrystalsForFinishConcentrating",
                                                "finishConcentratingProcess",
                                                "canConcentrateInstantly",
                                                "getNumCrystalsForConcentrateInstantly",
                                                "concentrateInstantly"};
    const std::vector<std::string> helipad = {"getBoostLimitedTime", "getBoostTotalTime"};
    const std::vector<std::string> corporate = {"getCapacity",
                                                "getReinforcementsPlacesCount",
                                                "getReinforcementsCount",
                                                "getReinforcementUnitType",
                                                "getReinforcementUnitLevel",
                                                "getReinforcementUnitCount",
                                                "addReinforcement",
                                                "getInfo_reinforcementCapacity"};
    // Five readers of the configuration come first, then 24 rows for the units and 20 for the
    // technologies. The technologies have no counterpart to units_isProductionInProgress,
    // units_getNumStoredGroups, units_getStoredSpaceSize and units_removeFromStore.
    const std::vector<std::string> shuttle = {"getInfo_unitsCapacity",
                                              "getInfo_techsCapacity",
                                              "getInfo_heroesCapacity",
                                              "getInfo_productionTechSpeedCoef",
                                              "getInfo_heroesSlotRequirementLevel",
                                              "units_hasProduction",
                                              "units_isProductionInProgress",
                                              "units_getProductionTotalTime",
                                              "units_getProductionRemainedTime",
                                              "units_getProductionRemainedTimeForCrystalsCost",
                                              "units_getProductionCurrentPercent",
                                              "units_getProductionCurrentRemainedTime",
                                              "units_getProductionCurrentType",
                                              "units_getProductionNumGroups",
                                              "units_getProductionType",
                                              "units_getProductionCount",
                                              "units_canAddToProduction",
                                              "units_addToProduction",
                                              "units_removeFromProduction",
                                              "units_canFinishProduction",
                                              "units_getNumCrystalsForFinishProduction",
                                              "units_finishProduction",
                                              "units_getTotalCapacity",
                                              "units_getTotalFreeSpace",
                                              "units_getNumStoredGroups",
                                              "units_getStoredSpaceSize",
                                              "units_getStoredIndex",
                                              "units_getStoredCount",
                                              "units_removeFromStore",
                                              "techs_hasProduction",
                                              "techs_getProductionTotalTime",
                                              "techs_getProductionRemainedTime",
                                              "techs_getProductionRemainedTimeForCrystalsCost",
                                              "techs_getProductionCurrentPercent",
                                              "techs_getProductionCurrentRemainedTime",
                                              "techs_getProductionCurrentType",
                                              "techs_getProductionNumGroups",
                                              "techs_getProductionType",
                                              "techs_getProductionCount",
                                              "techs_canAddToProduction",
                                              "techs_addToProduction",
                                              "techs_removeFromProduction",
                                              "techs_canFinishProduction",
                                              "techs_getNumCrystalsForFinishProduction",
                                              "techs_finishProduction",
                                              "techs_getTotalCapacity",
                                              "techs_getTotalFreeSpace",
                                              "techs_getStoredIndex",
                                              "techs_getStoredCount"};
    struct Case
    {
        const char* className;
        std::vector<std::string> rows;
        size_t total;
    };
    // The totals are written out as a second check on the lists: a titan generator has 39 shared
    // rows, 25 of its own and the __gc, which makes 65. SpaceConcentrateMine is the exception
    // without the Building set: two readers and the __gc make 3.
    const Case cases[] = {
        {"SpaceShuttle", joined({&set, &shuttle}), 89},
        {"AmplifyingTower", set, 40},
        {"HelicopterPlatform", joined({&set, &helipad}), 42},
        {"SpacePlatform", set, 40},
        {"SpaceHeadquarters", joined({&set, &storage, &research}), 62},
        {"SpaceAntimatterEnergyGenerator", joined({&set, &generator}), 65},
        {"SpaceAntimatterTitanGenerator", joined({&set, &generator}), 65},
        {"AntimatterStorage", joined({&set, &storage}), 46},
        {"CorporateHQ", joined({&set, &corporate}), 48},
        {"SpaceConcentrateMine", {"getInfo_concentrateCost", "getInfo_concentrateResource"}, 3},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::string> registered = rowNames(lua_support::spaceClassMethods(c.className));
        EXPECT_EQ(registered, c.rows) << c.className;
        // The registrar's __gc is not in the returned rows, hence the one added here.
        EXPECT_EQ(registered.size() + 1, c.total) << c.className;
    }
    // An unknown class name gives an empty list.
    EXPECT_TRUE(lua_support::spaceClassMethods("Garbage").empty());
}

// The star-base helper's space rows each follow the row the export unit
// puts before them.
TEST(SpaceRegistrationTest, TheHelpersSpaceRowsStandAtTheirPlaces)
{
    gameLuaExport::linkBindings();
    const std::vector<std::string> helper = rowNames(gameLuaExport::getStarBaseHelperMethods());
    // Each pair names a row and the one expected right before it. "getBuildingRPH" occurs on both
    // sides, so three rows are held in one unbroken sequence.
    const std::pair<const char*, const char*> follows[] = {
        {"getSpaceShuttleUID", "getSpaceShuttle"},      {"getBuildingUpgradeTime", "getBuildingRPH"},
        {"getBuildingRPH", "getConcentrateAMDuration"}, {"getEndHeroesDiscountTimestamp", "getSpaceMap"},
        {"getArmyType", "getAttackerSpaceMap"},
    };
    for (auto [before, row] : follows)
    {
        const auto at = std::find(helper.begin(), helper.end(), row);
        ASSERT_NE(at, helper.end()) << row;
        // A row in first place has none before it, and the step back below would leave the list.
        ASSERT_NE(at, helper.begin()) << row;
        EXPECT_EQ(*(at - 1), before) << row;
        // The search stops at the first match, so a row registered twice would go unnoticed
        // without this count.
        EXPECT_EQ(std::count(helper.begin(), helper.end(), row), 1) << row;
    }
}
}  // namespace
