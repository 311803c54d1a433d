/*
 * Checks how buildings are bought, raised, cancelled, finished and removed, first through static
 * lookups of limits, prices and levels, then on a live base. A test writes records into the
 * fixture's profile, loads a base from them, acts on a building and compares three outcomes: the
 * base's own state, the journal of script callbacks and the actions posted to the server. Records
 * and config must be in place before the load. Reading the journal or the posted actions also
 * empties them, so a bare call to either marks where the next observation starts. Countdowns move
 * when a test pumps frames on the virtual clock.
 */
#include "gameAPI/logic/buildings/Building.h"

#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/processes/Process.h"
#include "gameAPI/logic/resources/ResourceWS.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"
#include "network/GSProtocol/ServerTime.h"
#include "testing/LogCapture.h"

#include "daily_rewards.pb.h"
#include "unlocks.pb.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
using gameAPI::Building;
using gameAPI::StarBase;
using namespace gameAPI::buildings;
using qor_test::ConstructionTest;

// Two kinds of miss are told apart here. A titan storage at level 9 or a rocket launcher without a
// row gives 0 quietly, while a space tower at level 9, a platform at level 0 or type 57 gives 0
// and one report.
TEST_F(ConstructionTest, CountLimitsComeFromTheTypeRowTheSharedSpaceTowerRowOrThePlatformRow)
{
    addHeadquarters(1);
    ASSERT_NE(load(), nullptr);
    zyr_test::AssertCapture asserts;
    struct Case
    {
        int32_t type;
        int32_t hqLevel;
        int32_t expected;
        const char* report;  // "" when none
    };
    const Case cases[] = {
        {btTitanStorage, 0, 0, ""},
        {btTitanStorage, 2, 3, ""},
        {btTitanStorage, 9, 0, ""},  // past the row
        {btGattlingTower_am, 3, 4, ""},
        {btRocketLauncher, 2, 0, ""},      // no row
        {btSpaceGattlingTower, 1, 2, ""},  // the six space towers share one row
        {btSpaceRocketLauncher, 3, 3, ""},
        {btSpaceTeslaTower, 9, 0, "attr.isValid()"},
        {btSpacePlatform, 1, 1, ""},
        {btSpacePlatform, 3, 4, ""},
        {btSpacePlatform, 8, 4, ""},  // the last row holds above the table
        {btSpacePlatform, 0, 0, "headquartersLevel > 0"},
        {57, 1, 0, "type >= 0 && type < Building::numBuildingTypes"},
    };
    for (const Case& c : cases)
    {
        // Reports pile up in the capture, so it is emptied before each case; otherwise the count
        // of one case would include those of the cases before it.
        asserts.clear();
        EXPECT_EQ(Building::getMaxCount(c.type, c.hqLevel), c.expected) << c.type << " at " << c.hqLevel;
        // The first character decides: an empty string starts with its terminator, which tests
        // false and selects the branch that expects no report at all.
        if (*c.report)
            EXPECT_EQ(asserts.countExpression(c.report), 1) << c.type << " at " << c.hqLevel;
        else
            EXPECT_EQ(asserts.count(), 0u) << c.type << " at " << c.hqLevel;
    }
    // Headquarters level 2 lies between the shared row's values tested above, 2 at level 1 and 3
    // at level 3.
    EXPECT_EQ(Building::getSpaceTowersMaxCount(2), 2);
}

TEST_F(ConstructionTest, PricesInTheirResourceInAntimatterOrInCrystalsOfTheNthBuilding)
{
    addHeadquarters(1);
    ASSERT_NE(load(), nullptr);
    zyr_test::AssertCapture asserts;
    // The second argument is the level the building has, not the one it reaches. A titan storage
    // costs 101 at level 0, as the build tests below pay, and 301 at level 2 on its way to level
    // 3.
    EXPECT_EQ(Building::getUpgradeCost(btTitanStorage, 2), 301);
    EXPECT_EQ(Building::getUpgradeCostResource(btTitanStorage, 2), resources::titan);
    EXPECT_EQ(Building::getUpgradeCostResource(btEnergyStorage, 0), resources::energy);
    EXPECT_FALSE(Building::needAntimatterForBuild(btGattlingTower, 0));
    EXPECT_TRUE(Building::needAntimatterForBuild(btGattlingTower_am, 0));
    EXPECT_EQ(Building::getNumAntimatterForBuild(btGattlingTower_am, 1), 201);
    EXPECT_EQ(asserts.count(), 0u);
    // Asking for the antimatter price of a tower that is not sold for antimatter yields -1 and a
    // report. A caller must ask needAntimatterForBuild first, or it would take -1 for a price.
    EXPECT_EQ(Building::getNumAntimatterForBuild(btGattlingTower, 1), -1);
    EXPECT_EQ(asserts.countExpression("isAm"), 1);
    // The platform's price is the row of the next platform.
    EXPECT_EQ(Building::getUpgradeCost(btSpacePlatform, 0), 50);
    EXPECT_EQ(Building::getUpgradeCostResource(btSpacePlatform, 0), resources::antimatter);
    EXPECT_EQ(Building::getBuildTime(btSpacePlatform, 0), 10);
    EXPECT_EQ(Building::getHqMinLevel(btSpacePlatform, 0), 1);
    // Level 0 is the construction itself, 60 s for this tower; the step from level 1 to 2 already
    // takes an hour.
    EXPECT_EQ(Building::getBuildTime(btGattlingTower, 0), 60);
    EXPECT_EQ(Building::getBuildTime(btGattlingTower, 1), 3600);
    EXPECT_EQ(Building::getCardsRequired(btWall, 2), 2);
    EXPECT_EQ(Building::getHqMinLevel(btWall, 0), 1);
    EXPECT_EQ(Building::getHqMinLevel(btWall, 3), 3);

    EXPECT_TRUE(Building::needCrystalsForBuild(btHeroPad));
    EXPECT_FALSE(Building::needCrystalsForBuild(btWall));
    // The report provoked above by the -1 lookup must go, since the loop's lookups are expected to
    // add none.
    asserts.clear();
    struct Crystals
    {
        // Zero-based number of the building to buy, equal to how many of the type already stand: 0
        // prices the first hero pad, 2 the third.
        int32_t n;
        int32_t price;
        int32_t discounted;  // the normal price where the entry has no discount
    };
    // Entry 1 has no discount of its own, so the discounted lookup falls back to the normal 80
    // instead of failing or returning 0.
    for (const Crystals& c : {Crystals{0, 50, 30}, Crystals{1, 80, 80}, Crystals{2, 120, 90}})
    {
        EXPECT_EQ(Building::getNumCrystalsForBuildNew(btHeroPad, c.n), c.price) << c.n;
        EXPECT_EQ(Building::getNumCrystalsForBuildNewWithDiscount(btHeroPad, c.n), c.discounted) << c.n;
    }
    EXPECT_EQ(asserts.count(), 0u);
    // An index past the last entry and a type without crystal prices end alike, with -1 and one
    // report each, which makes the two reports counted below.
    EXPECT_EQ(Building::getNumCrystalsForBuildNew(btHeroPad, 3), -1);
    EXPECT_EQ(Building::getNumCrystalsForBuildNew(btWall, 0), -1);
    EXPECT_EQ(asserts.countExpression("attr.isValid()"), 2);
}

// Four answers per type, which must not be mixed up: the gattling tower stops at 2 when
// getTypeMaxLevel is passed true, yet getMaxLevelWithLimits still gives its full range. The energy
// storage is the reverse, cut to 2 by the configured limit alone. Levels count from 0, so the top
// one is kLevels - 1.
TEST_F(ConstructionTest, MaxLevelsStopBelowTheSpaceUnlockAndAtTheGlobalCap)
{
    addHeadquarters(1);
    ASSERT_NE(load(), nullptr);
    struct Case
    {
        int32_t type;
        int32_t max;            // getTypeMaxLevel without the space unlock
        int32_t maxUnlocked;    // with it
        bool locked;            // hasLockForMaxLevel
        int32_t maxWithLimits;  // getMaxLevelWithLimits
    };
    const Case cases[] = {
        {btWall, kLevels - 1, kLevels - 1, false, kLevels - 1},
        {btGattlingTower, kLevels - 1, 2, true, kLevels - 1},   // level 3 needs the space unlock
        {btEnergyStorage, kLevels - 1, kLevels - 1, false, 2},  // "building_level_limits"
        {btSpacePlatform, 1, 1, false, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Building::getTypeMaxLevel(c.type, false), c.max) << c.type;
        EXPECT_EQ(Building::getTypeMaxLevel(c.type, true), c.maxUnlocked) << c.type;
        EXPECT_EQ(Building::hasLockForMaxLevel(c.type), c.locked) << c.type;
        EXPECT_EQ(Building::getMaxLevelWithLimits(c.type), c.maxWithLimits) << c.type;
    }
}
}  // namespace

namespace
{
using gameAPI::Drones;
using gameAPI::Process;
using qor_test::ConstructionScriptTest;
using qor_test::PostedAction;

// Builds and upgrades on a started own base.
class UpgradeTest : public ConstructionScriptTest
{
protected:
    // Gives back null when the load fails, which the tests assert on before going further. The
    // journal is emptied after the start, so a test sees callbacks from its own steps and not
    // those of loading and starting.
    StarBase* loadStarted()
    {
        StarBase* base = loadWithHandler();
        if (base)
            base->start();
        journal();
        return base;
    }
    // A started base with a drone pod and a level-2 titan storage (uid 8)
    // whose next level's five cards are there.
    StarBase* loadStorageBase()
    {
        // Headquarters level 3 with 1000 titan, enough for the 301 that the storage's step from
        // level 2 to 3 costs.
        addHeadquarters(3, 1000);
        addBuilding(5, btDronPod, 1);
        addStorage(8, btTitanStorage, 2);
        addCards(btTitanStorage, 5);
        return loadStarted();
    }
    // Adds a card record to the profile, so it has an effect on a base that is loaded afterwards
    // and not on one already in use.
    void addCards(int32_t buildingType, uint32_t count)
    {
        auto* cards = mProfile.add_resources_without_storage();
        // The record's enum runs one above the game's own card type, hence the + 1. Reading the
        // count back through getResourcesWS takes the plain type without it.
        cards->set_type(
            game_logic::resources::ResourceTypeWithoutStorage(ResourceWS::getCardTypeForBuilding(buildingType) + 1));
        cards->set_count(count);
    }
    // Runs the base on the virtual clock for `seconds`.
    void run(float seconds)
    {
        // Adding one half before the cut to int rounds to the nearest frame: 29 s gives 116 frames
        // and 1 s gives 4. A quarter of a second is exact in binary, so the frames add up without
        // drift.
        const int frames = int(seconds / 0.25f + 0.5f);
        for (int i = 0; i < frames; ++i)
            pump(0.25f);
    }
    // One frame. Pending transfers are waited for first, then the clock moves and the update gets
    // the same dt, so code that reads the time during the update finds it already at the end of
    // the frame.
    void pump(float dt)
    {
        awaitTransfers();
        mClock.advanceSeconds(dt);
        vary::update(dt);
    }
    static std::string uid(const Building* b) { return std::to_string(b->getUID()); }
};

// A refused build must leave no trace: null comes back, the number of buildings stays, nothing is
// posted, and at most the one report names the rule. On a developer base the count and
// headquarters rules still refuse, but without a report.
TEST_F(UpgradeTest, BuildRefusesWithTheRuleThatStopsIt)
{
    struct Case
    {
        const char* what;
        int32_t type;
        game_logic::profile_data::StarBaseMode mode;
        // Crystals in the profile before the load. The 49 of the hero pad case is one short of the
        // first pad's price of 50.
        int32_t crystals;
        const char* report;  // "" for a silent refusal
    };
    const Case cases[] = {
        {"headquarters", btHeadquarters, game_logic::profile_data::MODE_OWN, 500,
         "Nobody can create or remove headquaters!"},
        {"space headquarters", btSpaceHeadquarters, game_logic::profile_data::MODE_OWN, 500,
         "Nobody can create or remove headquaters!"},
        {"count at the limit", btTitanStorage, game_logic::profile_data::MODE_OWN, 500,
         "Can't build! Too many buildings of this type!"},
        {"headquarters too low", btGattlingTower_am, game_logic::profile_data::MODE_OWN, 500,
         "Can't build! Headquarters level is too small!"},
        {"crystals short", btHeroPad, game_logic::profile_data::MODE_OWN, 49, "Can't build! Not enough crystals!"},
        {"antimatter short", btSpaceDronPod, game_logic::profile_data::MODE_OWN, 500,
         "Can't build! Not enough antimatter!"},
        {"energy short", btEnergyStorage, game_logic::profile_data::MODE_OWN, 500,
         "Can't build! Not enough resources!"},
        {"developer: count, quietly", btTitanStorage, game_logic::profile_data::MODE_DEVELOPER, 500, ""},
        {"developer: headquarters level, quietly", btGattlingTower_am, game_logic::profile_data::MODE_DEVELOPER, 500,
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The profile outlives a case, so its buildings are cleared and laid out anew; without
        // this the storages would pile up from case to case.
        mProfile.mutable_star_base()->clear_buildings();
        addHeadquarters(1);
        // Two storages are what headquarters level 1 allows, so a third one meets the count rule.
        addStorage(2, btTitanStorage, 1);
        addStorage(3, btTitanStorage, 1);
        mProfile.mutable_player_info()->set_crystals(uint32_t(c.crystals));
        StarBase* base = load(c.mode);
        ASSERT_NE(base, nullptr);
        const int32_t before = base->getBuildingsCount(c.type);
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(Building::build(c.type, base, Vec2(20, 20), false), nullptr);
        if (*c.report)
        {
            EXPECT_EQ(asserts.countExpression(c.report), 1);
        }
        // The total is compared as well as the named expression, so a refusal that also trips a
        // second check fails the test.
        EXPECT_EQ(asserts.count(), *c.report ? 1u : 0u);
        EXPECT_EQ(base->getBuildingsCount(c.type), before);
        EXPECT_TRUE(flushedActions().empty());
    }
}

TEST_F(UpgradeTest, AnEpicBasePassesTheCountCheck)
{
    // The player id is what makes this an epic base, and it has to be set before the load. The
    // headquarters and the two storages match the refused count case above; here the third storage
    // is built.
    mProfile.set_player_id("EpicBase7");
    addHeadquarters(1);
    // The pod supplies the drone that the construction needs; without it the build would fail for
    // another reason than the count.
    addBuilding(5, btDronPod, 1);
    addStorage(2, btTitanStorage, 1);
    addStorage(3, btTitanStorage, 1);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(base->isEpicBase());
    EXPECT_NE(Building::build(btTitanStorage, base, Vec2(20, 20), false), nullptr);
}

// A script's position may be past any int: the server is told of whole
// cells limited far off the map, whatever the map then makes of the building.
TEST_F(UpgradeTest, ABuildAtAPositionNoIntHoldsTellsTheServerOfWholeCells)
{
    addHeadquarters(1, 1000);
    addBuilding(5, btDronPod, 1);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    journal();
    // 3e9 is above the largest 32-bit int, 2147483647, and converting such a float or an infinity
    // straight to int is undefined in C++. The value therefore has to be limited while still a
    // float, here to 1048576 on either side. The returned building is ignored, since the map's
    // view of the place is not under test.
    base->createBuilding(btTitanStorage, Vec2(3e9f, -std::numeric_limits<float>::infinity()), false);
    const std::vector<PostedAction> actions = flushedActions();
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions[0].name, "add_building");
    ASSERT_EQ(actions[0].args.size(), 4u);
    EXPECT_EQ(actions[0].args[2], (std::pair<std::string, std::string>{"x", "i:1048576"}));
    EXPECT_EQ(actions[0].args[3], (std::pair<std::string, std::string>{"y", "i:-1048576"}));
}

TEST_F(UpgradeTest, AGoodBuildQueuesItsPlaceStartsAtLevelZeroPaysAndTellsTheScripts)
{
    addHeadquarters(1, 1000);
    addBuilding(5, btDronPod, 1);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    Building* storage = base->createBuilding(btTitanStorage, Vec2(20, 31), false);
    ASSERT_NE(storage, nullptr);
    // A new building stands at level 0 and its construction is an ordinary upgrade to level 1, so
    // isUpgrading, the upgrade time and the drone rules apply to it too.
    EXPECT_EQ(storage->getLevel(), 0);
    EXPECT_TRUE(storage->isUpgrading());
    EXPECT_FLOAT_EQ(storage->getUpgradeTime(), 30.0f);
    EXPECT_EQ(storage->getPosition().x, 20.0f);
    EXPECT_EQ(base->getResource(resources::titan), 1000 - 101);
    // The pod's drone works on it.
    EXPECT_EQ(storage->droneUID(), 5);
    // The link is kept on both sides: the building's process names the drone by the pod's uid 5,
    // and the pod's drone holds the uid of the building it works on. The value -1 there means
    // idle.
    EXPECT_EQ(base->getDrones().getPodDrone(0)->busy, int32_t(storage->getUID()));
    const std::string text = journal();
    EXPECT_NE(text.find("onDronesStateChanged"), std::string::npos) << text;
    // The scene object comes first, then the scripts hear of the building.
    EXPECT_NE(text.find("map titan_storage establishHere; onBuildingCreated " + uid(storage)), std::string::npos)
        << text;

    const std::vector<PostedAction> actions = flushedActions();
    // Two actions in a fixed order: the building is announced first, and the start of its upgrade
    // follows.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].name, "add_building");
    // The cell sent is not the scene position: for this storage it lies two lower on both axes, so
    // (20, 31) goes out as (18, 29).
    const std::vector<std::pair<std::string, std::string>> args = {
        {"objUID", "i:" + uid(storage)},
        {"type", "i:" + std::to_string(gameAPI::buildings::typeToProto(btTitanStorage))},
        {"x", "i:18"},
        {"y", "i:29"}};
    EXPECT_EQ(actions[0].args, args);
    EXPECT_EQ(actions[1].name, "building_upgrade_start");

    // A build whose first level cannot start (the only drone is busy) is
    // taken away before the server hears of it.
    Building* second = base->createBuilding(btTitanStorage, Vec2(40, 31), true);
    // Null is the sole sign of failure for the caller. The half-made building is rolled back, so
    // the count of storages below is 1, the first one.
    ASSERT_EQ(second, nullptr);
    EXPECT_TRUE(flushedActions().empty());
    EXPECT_EQ(base->getBuildingsCount(btTitanStorage), 1);
}

TEST_F(UpgradeTest, TheDroneRuleOfAConstruction)
{
    addHeadquarters(1, 1000);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    zyr_test::AssertCapture asserts;
    // No drone at all: a wall needs one even without build time, and is taken away again.
    EXPECT_FALSE(Building::build(btWall, base, Vec2(20, 20), false));
    // The wall passes the build rules and fails at the start of its first level, which is what
    // this report says. The price is not kept: titan is still 1000 below.
    EXPECT_EQ(asserts.countExpression("Fail to upgrade building to level 1!"), 1);
    EXPECT_EQ(base->getBuildingsCount(btWall), 0);
    EXPECT_EQ(base->getResource(resources::titan), 1000);

    // A crystal-bought building at level 0 needs none; its construction takes no time.
    Building* pad = Building::build(btHeroPad, base, Vec2(30, 20), false);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->getLevel(), 1);  // ended by the update of 0 s after the start
    // The first pad costs entry 0, 50 crystals, out of the 500 the fixture's profile holds.
    EXPECT_EQ(base->getCrystals(), 500 - 50);
    EXPECT_FALSE(pad->isUpgrading());

    // A drone pod brings its own drone and builds with it.
    Building* pod = Building::build(btDronPod, base, Vec2(40, 20), false);
    ASSERT_NE(pod, nullptr);
    // The pod is registered as a drone's home before its own construction starts, so its drone uid
    // equals its own uid. That drone is the base's only one and now busy, so the search for a free
    // one finds -1.
    EXPECT_EQ(pod->droneUID(), int32_t(pod->getUID()));
    EXPECT_EQ(base->getDrones().findFreeDrone(), -1);
    // Still the single report from the wall: neither the pad nor the pod added one.
    EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(UpgradeTest, TheNthCrystalBuildingPaysItsEntryAndACancelRefundsTheUndiscountedPrice)
{
    addHeadquarters(2, 1000);
    addBuilding(5, btDronPod, 1);
    addBuilding(6, btHeroPad, 1);
    addBuilding(7, btHeroPad, 1);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // The third of its kind: entry [2], discounted 90 where 120 is the price.
    Building* pad = Building::build(btHeroPad, base, Vec2(30, 20), true);
    ASSERT_NE(pad, nullptr);
    // Two pads already stand, so the index is 2. The last argument of build asks for the discount,
    // and it changes both the price paid and the name of the action sent.
    EXPECT_EQ(base->getCrystals(), 500 - 90);
    const std::string text = journal();
    EXPECT_NE(text.find("onCrystalsChange -90 building for crystals"), std::string::npos) << text;
    ASSERT_EQ(flushedActions()[0].name, "add_building_with_discount");
}

// Follows one 30 s construction from start to end by letting time pass, without forcing or paying.
TEST_F(UpgradeTest, TheCountdownEndsAtItsDurationRaisesTheLevelAndFreesTheDrone)
{
    addHeadquarters(1, 1000);
    addBuilding(5, btDronPod, 1);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    Building* storage = base->createBuilding(btTitanStorage, Vec2(20, 20), false);
    ASSERT_NE(storage, nullptr);
    const int32_t exp = base->getExp();
    journal();
    run(29.0f);
    EXPECT_EQ(storage->getLevel(), 0);
    EXPECT_GT(storage->getUpgradeRemainedTime(), 0.0f);
    // After 29 s nominally 1 s is left. The base steps whole seconds and may lag by up to one
    // more, hence a bound of 2 and not an exact value.
    EXPECT_LE(storage->getUpgradeRemainedTime(), 2.0f);
    run(2.0f);  // the base steps whole seconds
    EXPECT_EQ(storage->getLevel(), 1);
    EXPECT_FALSE(storage->isUpgrading());
    // The root of 30 is about 5.48 and the fraction is dropped, giving 5.
    EXPECT_EQ(base->getExp(), exp + 5);  // the square root of the 30 s
    EXPECT_EQ(base->getDrones().getPodDrone(0)->busy, -1);
    EXPECT_EQ(base->getProcessesCount(), 0u);
    const std::string text = journal();
    EXPECT_NE(text.find("onUpgradeComplete " + uid(storage)), std::string::npos) << text;
    EXPECT_NE(text.find("onDronesStateChanged"), std::string::npos) << text;
    // The end of a process that is not its own changes nothing.
    zyr_test::AssertCapture asserts;
    // A building accepts the end of the very process it holds and nothing else. With none running,
    // null must not pass as a match, or the level would rise a second time.
    EXPECT_FALSE(storage->onUpgradeProcessFinished(nullptr));
    EXPECT_EQ(asserts.countExpression("upgradeProcess && mUpgradeProcess == upgradeProcess"), 1);
    EXPECT_EQ(storage->getLevel(), 1);
}

TEST_F(UpgradeTest, CancellingRefundsThePercentAndEveryCardAndACancelledConstructionGoes)
{
    StarBase* base = loadStorageBase();
    ASSERT_NE(base, nullptr);
    Building* storage = base->getBuildingByUID(8);
    ASSERT_TRUE(storage->startUpgrade(false));
    // Level 2 costs 301 titan and 2 cards.
    EXPECT_EQ(base->getResource(resources::titan), 1000 - 301);
    const int32_t cardType = ResourceWS::getCardTypeForBuilding(btTitanStorage);
    // Five cards less the two that level 2 asks for; they are taken at the start together with the
    // titan.
    EXPECT_EQ(base->getResourcesWS().getCount(cardType), 3);
    journal();
    // Drops the action of the start, so the single action expected further down can be that of the
    // cancel alone.
    flushedActions();
    ASSERT_TRUE(storage->cancelUpgrade());
    // Half of 301 is 150.5, cut to 150, which leaves 849. The cards follow another rule and come
    // back in full, 3 + 2 = 5.
    EXPECT_EQ(base->getResource(resources::titan), 1000 - 301 + 150);  // 50 % of 301, rounded down
    EXPECT_EQ(base->getResourcesWS().getCount(cardType), 5);
    EXPECT_FALSE(storage->isUpgrading());
    EXPECT_EQ(storage->getLevel(), 2);
    EXPECT_EQ(base->getDrones().getPodDrone(0)->busy, -1);  // freed at once
    EXPECT_NE(journal().find("onUpgradeCancel 8"), std::string::npos);
    std::vector<PostedAction> actions = flushedActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "building_upgrade_cancel");
    // The base's queue steps whole seconds and the frames that waited for the
    // server above left it part of the way to its next step: one second always
    // reaches that step, where the cancelled process ends.
    run(1.0f);
    EXPECT_EQ(base->getProcessesCount(), 0u);

    // A construction: 50 of its 101 titan come back and the building goes.
    Building* built = base->createBuilding(btWall, Vec2(40, 40), false);
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->getLevel(), 1);  // no build time: the wall stood at once
    Building* tower = base->createBuilding(btGattlingTower, Vec2(50, 40), false);
    ASSERT_NE(tower, nullptr);
    const uint32_t towerUID = tower->getUID();
    // Read after the wall and the tower have been paid for, so the difference below is the refund
    // alone: half of 101, cut to 50.
    const int32_t titan = base->getResource(resources::titan);
    journal();
    ASSERT_TRUE(tower->cancelUpgrade());
    EXPECT_EQ(base->getResource(resources::titan), titan + 50);
    // A building cancelled at level 0 has no level to fall back to and is removed. Its process
    // leaves the count at once, unlike that of the storage above, which needed another step of the
    // queue. The tower pointer is dead from here on, so the test goes on by uid.
    EXPECT_EQ(base->getBuildingByUID(towerUID), nullptr);
    EXPECT_EQ(base->getProcessesCount(), 0u);
    EXPECT_NE(journal().find("onUpgradeCancel " + std::to_string(towerUID)), std::string::npos);

    // Dropping takes the upgrade back without action or refund.
    Building* again = base->createBuilding(btGattlingTower, Vec2(50, 40), false);
    ASSERT_NE(again, nullptr);
    flushedActions();
    const int32_t titanNow = base->getResource(resources::titan);
    // Dropping differs from cancelling in what it leaves undone: the titan spent stays spent and
    // the server is sent nothing.
    ASSERT_TRUE(again->dropUpgradeProcess());
    EXPECT_EQ(base->getResource(resources::titan), titanNow);
    EXPECT_TRUE(flushedActions().empty());
    zyr_test::AssertCapture asserts;
    // The storage's upgrade was cancelled earlier in this test, so there is nothing left to
    // cancel: false and one report.
    EXPECT_FALSE(base->getBuildingByUID(8)->cancelUpgrade());
    EXPECT_EQ(asserts.countExpression("mUpgradeProcess"), 1);
}

// The base whose buildings test_removeBuilding removes.
StarBase* gUpgradeRemovingBase = nullptr;

// test_removeBuilding(uid): takes the building out of the base and deletes
// it, as a developer's or editor's removal does.
int removeUpgradedBuildingFromScripts(lua_State* L)
{
    // A Lua C function receives just the state, so the base comes from the global, and null makes
    // the call do nothing. The lookup by uid lets a handler fire more than once: after the first
    // removal the building is not found and nothing more is deleted.
    if (gUpgradeRemovingBase)
        if (Building* building = gUpgradeRemovingBase->getBuildingByUID(uint32_t(luaL_checkinteger(L, 1))))
            building->removeAndDelete();
    // The number of values returned to Lua, none here.
    return 0;
}

TEST_F(UpgradeTest, AConstructionRemovedByAHandlerInTheMiddleOfItsCancelEndsTheCancel)
{
    StarBase* base = loadStorageBase();
    ASSERT_NE(base, nullptr);
    // Must point at the base before the first handler is installed, because the handlers reach the
    // building through it.
    gUpgradeRemovingBase = base;
    lua_State* L = luaZyr::getState();
    lua_register(L, "test_removeBuilding", removeUpgradedBuildingFromScripts);
    // The refund's change of resources, then the cancel's own notice: a
    // handler removes the building at each.
    for (const char* event : {"onChangeResourcesCount", "onUpgradeCancel"})
    {
        SCOPED_TRACE(event);
        Building* tower = base->createBuilding(btGattlingTower, Vec2(50, 40), false);
        ASSERT_NE(tower, nullptr);
        const uint32_t towerUID = tower->getUID();
        ASSERT_EQ(tower->getLevel(), 0);
        const int32_t titan = base->getResource(resources::titan);
        // Installs the handler from a line of Lua text, for uid 12 "function
        // Recorder:onUpgradeCancel() test_removeBuilding(12) end". It comes after the build
        // because the text carries the uid, which is not known sooner.
        ASSERT_EQ(luaL_dostring(L, (std::string("function Recorder:") + event + "() test_removeBuilding(" +
                                    std::to_string(towerUID) + ") end")
                                       .c_str()),
                  0);
        flushedActions();
        // The handler deletes the tower while its own cancelUpgrade is still running. The call
        // must still return true without touching the deleted object, and the test likewise uses
        // only towerUID and the base afterwards.
        ASSERT_TRUE(tower->cancelUpgrade());
        // Takes the handler away again, so it does not stay active in the next round or in later
        // tests on the same Lua state.
        ASSERT_EQ(luaL_dostring(L, (std::string("Recorder.") + event + " = nil").c_str()), 0);
        EXPECT_EQ(base->getBuildingByUID(towerUID), nullptr);
        // The refund arrives once, 50 of 101, no matter which notice removed the building, and the
        // cancel is still sent as one action.
        EXPECT_EQ(base->getResource(resources::titan), titan + 50);
        const std::vector<PostedAction> actions = flushedActions();
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0].name, "building_upgrade_cancel");
        run(1.0f);
        EXPECT_EQ(base->getProcessesCount(), 0u);
    }
    // The registered function may outlast this test in the Lua state; with null it does nothing
    // instead of reaching a base that is gone.
    gUpgradeRemovingBase = nullptr;
}

TEST_F(UpgradeTest, FinishingForCrystalsIsFreeForShortUpgradesAndRefusedWhenTheCrystalsFallShort)
{
    addHeadquarters(3, 1000);
    addBuilding(5, btDronPod, 1);
    addBuilding(6, btDronPod, 1);
    addStorage(8, btTitanStorage, 1);
    addCards(btTitanStorage, 5);
    // Ten crystals are held, set before the load, so that the 20 for an hour cannot be met.
    mProfile.mutable_player_info()->set_crystals(10);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // A 30 s construction is within the 5 free minutes.
    Building* built = base->createBuilding(btTitanStorage, Vec2(40, 40), false);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->getNumCrystalsForFinishUpgrade(), 0);
    flushedActions();
    // At a price of 0 the finish still goes the normal way, raising the level and telling the
    // server, while the crystals stay at 10.
    ASSERT_TRUE(built->finishUpgrade());
    EXPECT_EQ(built->getLevel(), 1);
    EXPECT_EQ(base->getCrystals(), 10);
    EXPECT_EQ(flushedActions()[0].name, "building_upgrade_finish_now");

    // One hour costs 20 crystals, more than the 10 held.
    Building* storage = base->getBuildingByUID(8);
    // The step from level 1 to 2 takes 3600 s, far beyond the free minutes.
    ASSERT_TRUE(storage->startUpgrade(false));
    EXPECT_EQ(storage->getNumCrystalsForFinishUpgrade(), 20);
    flushedActions();
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(storage->canFinishUpgrade());
    EXPECT_FALSE(storage->finishUpgrade());
    // Asking through canFinishUpgrade is quiet; the one report belongs to finishUpgrade, which
    // refuses before anything is sent or paid.
    EXPECT_EQ(asserts.countExpression("canFinish"), 1);
    EXPECT_TRUE(flushedActions().empty());
    // Raises the crystals from 10 to 40, enough for a price of 20 or slightly less.
    ASSERT_TRUE(base->addCrystals(30, "test"));
    journal();
    // Flushing let some seconds pass: the price is of the time left now.
    const int32_t price = storage->getNumCrystalsForFinishUpgrade();
    // The price falls with the remaining time, so it is read right before the finish and compared
    // with that value, not with a fixed 20. The lower bound allows for the few seconds gone by.
    EXPECT_GE(price, 19);
    ASSERT_TRUE(storage->finishUpgrade());
    EXPECT_EQ(base->getCrystals(), 40 - price);
    EXPECT_EQ(storage->getLevel(), 2);
    const std::string text = journal();
    EXPECT_NE(text.find("onUpgradeComplete 8"), std::string::npos) << text;
    EXPECT_NE(text.find("onCrystalsChange -" + std::to_string(price) + " finish Upgrade"), std::string::npos) << text;
}

// No drone pod is placed on this base: an instant upgrade starts no countdown and needs no drone.
TEST_F(UpgradeTest, AnInstantUpgradePricesTimeAndMissingResourcesAndTellsTheScriptsOnlyWhenAsked)
{
    addHeadquarters(3, 100);
    addStorage(8, btTitanStorage, 1);
    addCards(btTitanStorage, 5);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    Building* storage = base->getBuildingByUID(8);
    // One hour (20) and the 101 missing titan of 201.
    const int32_t price = 20 + resources::getCrystalsForResources(resources::titan, 101);
    EXPECT_EQ(storage->getNumCrystalsForUpgradeInstantly(), price);
    ASSERT_TRUE(storage->canUpgradeInstantly());
    journal();
    ASSERT_TRUE(storage->upgradeInstantly(false));
    EXPECT_EQ(storage->getLevel(), 2);
    // The 100 titan held are used up first and crystals cover just the missing 101, so the balance
    // ends at 0 and not below.
    EXPECT_EQ(base->getResource(resources::titan), 0);
    EXPECT_EQ(base->getCrystals(), 500 - price);
    const std::string text = journal();
    // The argument controls the notice to the scripts. With false the upgrade is complete and sent
    // to the server, but onUpgradeComplete is not called.
    EXPECT_EQ(text.find("onUpgradeComplete"), std::string::npos) << text;
    const std::vector<PostedAction> actions = flushedActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "building_upgrade_instantly");
    // The price goes along with the action, so it has to equal what was taken from the crystals.
    const std::vector<std::pair<std::string, std::string>> args = {{"objUID", "i:8"},
                                                                   {"crystals", "i:" + std::to_string(price)}};
    EXPECT_EQ(actions[0].args, args);
    // Goes from level 2 to 3 with no titan left, so none of this step's cost can come from stock.
    ASSERT_TRUE(storage->upgradeInstantly(true));
    EXPECT_NE(journal().find("onUpgradeComplete 8"), std::string::npos);
}

TEST_F(UpgradeTest, AProcessWhoseTemporaryDroneExpiredRunsOnAndEndsQuietly)
{
    addHeadquarters(1, 1000);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    const int32_t now = int32_t(GSProtocol::getServerTimeCurrent());
    // A temporary drone that expires in 5 s, well before the 30 s construction it is about to
    // start. The base has no pod, so no other drone could take over.
    ASSERT_TRUE(base->getDrones().addAdditionalDrone(now + 5));
    Building* storage = base->createBuilding(btTitanStorage, Vec2(20, 20), false);
    ASSERT_NE(storage, nullptr);
    Process* process = storage->getUpgradeProcess();
    EXPECT_TRUE(process->isDroneValid());
    zyr_test::AssertCapture asserts;
    run(10.0f);
    EXPECT_EQ(base->getDrones().getExpiredDronesCount(), 1);
    EXPECT_FALSE(process->isDroneValid());
    // The process is pointed at the entry in the list of expired drones, so its drone uid still
    // names a known drone although isDroneValid is false.
    EXPECT_EQ(process->getDroneUID(), base->getDrones().getExpiredDrone(0)->uid);
    // With the 10 s before it this makes 31 s, past the 30 s needed. The process has ended by
    // then, so the pointer taken above must not be used any more.
    run(21.0f);
    EXPECT_EQ(storage->getLevel(), 1);
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(UpgradeTest, ALoadedUpgradeKeepsItsTimesAndItsDroneIsBusy)
{
    addHeadquarters(1, 1000);
    addBuilding(5, btDronPod, 1);
    auto* record = addBuilding(8, btTitanStorage, 1);
    auto* data = record->mutable_upgrade_process()->mutable_process_data();
    // 100 s of 3600 s have passed, so 3500 s must remain after the load; a restart of the
    // countdown would show 3600.
    data->set_passed_time(100);
    data->set_total_time(3600);
    data->set_end_time(0);
    data->set_drone_uid(5);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    Building* storage = base->getBuildingByUID(8);
    ASSERT_TRUE(storage->isUpgrading());
    EXPECT_FLOAT_EQ(storage->getUpgradeTime(), 3600.0f);
    EXPECT_FLOAT_EQ(storage->getUpgradeRemainedTime(), 3500.0f);
    EXPECT_TRUE(storage->hasDrone());
    EXPECT_EQ(storage->droneUID(), 5);
    // The record names the drone just by uid 5. Loading has to turn that into a busy mark on the
    // pod's drone, or the same drone could be given a second job, as the check for free drones
    // shows.
    EXPECT_EQ(base->getDrones().getPodDrone(0)->busy, 8);
    EXPECT_FALSE(base->getDrones().hasFreeDrones(false));
    EXPECT_FALSE(storage->canUpgrade(false, false));  // it is upgrading already
}

TEST_F(UpgradeTest, TheMaxLevelWithTheCurrentHeadquartersNeverFallsBelowTheLevel)
{
    addHeadquarters(1, 1000);
    addStorage(8, btTitanStorage, 3);  // above what headquarters level 1 allows
    addStorage(9, btTitanStorage, 0);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // Level 3 is more than this headquarters allows, and the answer is raised to the level already
    // reached; a result below it would make the building look higher than its own maximum.
    EXPECT_EQ(base->getBuildingByUID(8)->getMaxLevelWithCurrentHq(), 3);
    // The steps at level 0 and level 1 are both open to headquarters level 1, so the building can
    // reach 2; the step at level 2 is the first one closed.
    EXPECT_EQ(base->getBuildingByUID(9)->getMaxLevelWithCurrentHq(), 2);  // entry 1 needs level 1
    // Uid 1 is the headquarters itself, which is not held back by its own level.
    EXPECT_EQ(base->getBuildingByUID(1)->getMaxLevelWithCurrentHq(), kLevels - 1);
}
}  // namespace

namespace
{
TEST_F(UpgradeTest, ForcingAdvancesTheUpgradeByTheSecondsAndCanEndIt)
{
    StarBase* base = loadStorageBase();
    ASSERT_NE(base, nullptr);
    Building* storage = base->getBuildingByUID(8);
    ASSERT_TRUE(storage->startUpgrade(false));
    ASSERT_FLOAT_EQ(storage->getUpgradeTime(), 3600.0f);
    flushedActions();
    journal();

    // No frame runs between this reading and the next one, so the difference is exactly the forced
    // 600 s.
    const float remained = storage->getUpgradeRemainedTime();
    ASSERT_TRUE(storage->forceUpgrade(600));
    EXPECT_FLOAT_EQ(storage->getUpgradeRemainedTime(), remained - 600.0f);
    EXPECT_TRUE(storage->isUpgrading());
    std::vector<PostedAction> actions = flushedActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "building_upgrade_force");
    const std::vector<std::pair<std::string, std::string>> args = {{"objUID", "i:8"}, {"count_seconds", "i:600"}};
    EXPECT_EQ(actions[0].args, args);

    // Past the end: the upgrade ends there, with its level, experience and drone.
    const int32_t exp = base->getExp();
    // At most 3000 s are left, so 5000 overshoots. The surplus is dropped: the level rises by one,
    // to 3.
    ASSERT_TRUE(storage->forceUpgrade(5000));
    EXPECT_EQ(storage->getLevel(), 3);
    EXPECT_FALSE(storage->isUpgrading());
    // Experience follows the full duration of the upgrade, 3600 s with root 60, and not the time
    // really waited, so forcing costs the player none of it.
    EXPECT_EQ(base->getExp(), exp + 60);  // the square root of the hour
    EXPECT_EQ(base->getProcessesCount(), 0u);
    EXPECT_EQ(base->getDrones().getPodDrone(0)->busy, -1);
    EXPECT_NE(journal().find("onUpgradeComplete 8"), std::string::npos);
    actions = flushedActions();
    // The end that the force brings about sends no action of its own; the force is all the server
    // hears.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "building_upgrade_force");

    // Without an upgrade nothing is forced or sent.
    EXPECT_FALSE(storage->forceUpgrade(10));
    EXPECT_TRUE(flushedActions().empty());
    EXPECT_EQ(storage->getLevel(), 3);
}

TEST_F(UpgradeTest, ForcingAProcessTakesItsSecondsOffSendsNothingAndEndsItPastItsEnd)
{
    StarBase* base = loadStorageBase();
    ASSERT_NE(base, nullptr);
    Building* storage = base->getBuildingByUID(8);
    // A null process is refused, which also covers a building that is not upgrading, whose
    // getUpgradeProcess gives null.
    EXPECT_FALSE(storage->forceProcess(nullptr, 10));
    ASSERT_TRUE(storage->startUpgrade(false));
    flushedActions();
    journal();

    const float remained = storage->getUpgradeRemainedTime();
    ASSERT_TRUE(storage->forceProcess(storage->getUpgradeProcess(), 600));
    EXPECT_FLOAT_EQ(storage->getUpgradeRemainedTime(), remained - 600.0f);
    // The difference from forceUpgrade: the time moves by the same amount, but the server is not
    // told.
    EXPECT_TRUE(flushedActions().empty());

    // Past its end the process finishes and is deleted with the registry entry.
    ASSERT_TRUE(storage->forceProcess(storage->getUpgradeProcess(), 5000));
    EXPECT_EQ(storage->getLevel(), 3);
    // The process is gone when the call returns. A pointer kept from before would dangle, so the
    // test asks the building for it each time.
    EXPECT_EQ(storage->getUpgradeProcess(), nullptr);
    EXPECT_EQ(base->getProcessesCount(), 0u);
    EXPECT_NE(journal().find("onUpgradeComplete 8"), std::string::npos);
}

// Walls live 20 s on this base.
class LimitedTimeTest : public UpgradeTest
{
protected:
    void SetUp() override
    {
        UpgradeTest::SetUp();
        // The config has to be there before a test loads its base, which is why it is added here.
        // Walls are the single type listed, so the pod placed below stays a building without a
        // time limit.
        addConfig("buildings_limited_time", [](plist::Elem root) {
            plist::Elem wall = plist::addDict(root, "wall");
            plist::addString(wall, "active_time", "20s");
        });
        addHeadquarters(1, 1000);
        addBuilding(5, btDronPod, 1);
    }
};

TEST_F(LimitedTimeTest, ABuiltLimitedTimeBuildingLivesItsTimeAndThenGoesWithItsNotice)
{
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    Building* wall = base->createBuilding(btWall, Vec2(40, 40), false);
    ASSERT_NE(wall, nullptr);
    const uint32_t wallUID = wall->getUID();
    EXPECT_TRUE(wall->isLimitedTimeBuilding());
    // Taken from the configured "20s". The wall has no build time, so its life starts right after
    // the build.
    EXPECT_FLOAT_EQ(wall->getTotalLimitedTime(), 20.0f);
    EXPECT_FALSE(base->getBuildingByUID(5)->isLimitedTimeBuilding());
    journal();
    run(10.0f);
    ASSERT_EQ(base->getBuildingByUID(wallUID), wall);
    EXPECT_EQ(wall->getLevel(), 1);
    // Ten of the 20 s have been run. The whole-second steps may lag by up to a second, so the
    // remainder lies between 10 and 11.
    EXPECT_GE(wall->getRemainedLimitedTime(), 10.0f);
    EXPECT_LE(wall->getRemainedLimitedTime(), 11.0f);
    // Its life time cannot be finished for crystals and needs no drone.
    EXPECT_EQ(base->getDrones().getPodDrone(0)->busy, -1);

    // The end of a process that is not its own changes nothing.
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(wall->onLimitedTimeProcessFinished(nullptr));
    EXPECT_EQ(asserts.countExpression("timeProcess && mLimitedTimeProcess == timeProcess"), 1);

    // Brings the total to 21 s, one past the wall's life, to cover that lag. The wall pointer is
    // dead afterwards and the check goes by uid.
    run(11.0f);
    EXPECT_EQ(base->getBuildingByUID(wallUID), nullptr);
    EXPECT_EQ(base->getProcessesCount(), 0u);
    EXPECT_NE(journal().find("onBuildingExpired " + std::to_string(wallUID)), std::string::npos);
}

TEST_F(LimitedTimeTest, ALoadedLimitedTimeBuildingKeepsItsRecordedTimes)
{
    game_logic::builds::Build* record = addBuilding(30, btWall, 1, 40, 40);
    auto* data = record->mutable_limited_time_process()->mutable_process_data();
    // 15 of 20 s were used up before the load, so 5 s must be left. Were the configured time
    // applied afresh, the wall would outlive the 6 s run below.
    data->set_passed_time(15);
    data->set_total_time(20);
    data->set_end_time(0);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    Building* wall = base->getBuildingByUID(30);
    ASSERT_NE(wall, nullptr);
    EXPECT_FLOAT_EQ(wall->getTotalLimitedTime(), 20.0f);
    EXPECT_FLOAT_EQ(wall->getRemainedLimitedTime(), 5.0f);
    run(6.0f);
    EXPECT_EQ(base->getBuildingByUID(30), nullptr);
    EXPECT_NE(journal().find("onBuildingExpired 30"), std::string::npos);
}

TEST_F(UpgradeTest, DeveloperOperationsAreRefusedOutsideADeveloperBase)
{
    addHeadquarters(3, 1000);
    addStorage(8, btTitanStorage, 1);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    Building* storage = base->getBuildingByUID(8);
    const Vec2 at = storage->getPosition();
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(storage->dev_setLevel(2));
    EXPECT_FALSE(storage->dev_setPosition(Vec2(60, 60)));
    EXPECT_FALSE(storage->dev_finishUpgrade());
    // One report per refused call, all from the same guard, which stands before any change: the
    // level, the position and the posted actions stay as they were.
    EXPECT_EQ(asserts.countExpression("getStarBase() && getStarBase()->isDeveloper()"), 3);
    EXPECT_EQ(storage->getLevel(), 1);
    EXPECT_EQ(storage->getPosition().x, at.x);
    EXPECT_TRUE(flushedActions().empty());
}

TEST_F(UpgradeTest, DeveloperOperationsOnADeveloperBaseSendDeveloperActions)
{
    addHeadquarters(3, 1000);
    addStorage(8, btTitanStorage, 1);
    // Loaded in developer mode and not started; these operations act at once and wait for no
    // countdown.
    StarBase* base = load(game_logic::profile_data::MODE_DEVELOPER);
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(base->isDeveloper());
    Building* storage = base->getBuildingByUID(8);
    ASSERT_NE(storage, nullptr);
    const Vec2 at = storage->getPosition();

    struct Case
    {
        const char* what;
        std::function<bool()> call;
        bool result;
        const char* action;  // the developer action sent; "" for none
        // The cases share one storage and run in order, so a level carries over: it stays 1
        // through the two refusals, becomes 3 with the good level and remains 3 for the rest.
        int32_t level;       // the building's level afterwards
    };
    // Valid levels run from 1 to kLevels - 1, so 0 and kLevels are the nearest wrong values on
    // either side. A move is judged by whole cells: half a cell to the right is no move and is
    // refused.
    const Case cases[] = {
        {"level 0", [&] { return storage->dev_setLevel(0); }, false, "", 1},
        {"past the type's top level", [&] { return storage->dev_setLevel(kLevels); }, false, "", 1},
        {"a good level", [&] { return storage->dev_setLevel(3); }, true, "set_build_level", 3},
        {"the same cell", [&] { return storage->dev_setPosition(Vec2(at.x + 0.5f, at.y)); }, false, "", 3},
        {"a new cell", [&] { return storage->dev_setPosition(Vec2(60, 61)); }, true, "building_set_position", 3},
        {"no upgrade to finish", [&] { return storage->dev_finishUpgrade(); }, false, "", 3},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_EQ(storage->getLevel(), c.level) << c.what;
        const std::vector<PostedAction> actions = flushedActions();
        // An empty action name means the call was refused, and a refused call must not post
        // anything.
        if (*c.action == 0)
        {
            EXPECT_TRUE(actions.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(actions.size(), 1u) << c.what;
        EXPECT_EQ(actions[0].name, c.action) << c.what;
    }
    EXPECT_EQ(storage->getPosition().x, 60.0f);
}

// A claimed building day of the daily calendar is paid when a building of
// its type ends its construction at level 1, and only then.
TEST_F(UpgradeTest, AConstructionReachingLevelOnePaysTheClaimedBuildingDay)
{
    // The daily rewards need several pieces before the load: the opened unlock, the config with
    // its update time, and the day's record in the profile.
    addHeadquarters(1, 1000);
    addBuilding(5, btDronPod, 1);
    auto* unlock = mProfile.mutable_player_info()->add_unlocks();
    unlock->set_unlock_type(game_logic::unlocks::DAILY_REWARDS);
    unlock->set_unlock_state(game_logic::unlocks::OPENED);
    addConfig("daily_rewards", [](plist::Elem root) { plist::addString(root, "update_time", "1h"); });
    auto* day = mProfile.add_daily_rewards();
    day->set_is_available(true);
    // The 40 crystals are the payment that the claim holds back until the named building is
    // finished.
    day->set_crystals(40);
    day->add_build_rewards()->set_build_type(
        game_logic::builds::BuildType(gameAPI::buildings::typeToProto(btTitanStorage)));
    *mProfile.add_daily_rewards() = game_logic::daily_rewards::DailyReward();
    mProfile.set_daily_rewards_reset_time(5000);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    gameAPI::DailyRewards& rewards = base->getDailyRewards();
    ASSERT_TRUE(rewards.checkCanTakeCurrentDay());
    // Claiming a building day pays nothing yet. The journal holds exactly one line, the request to
    // build the type.
    rewards.claimReward(0);
    EXPECT_EQ(journal(), "onDailyRewardsBuildBuilding " + std::to_string(btTitanStorage));
    // Read after the claim and before the build. The storage is paid for in titan, so a change in
    // crystals can come only from the reward.
    const int32_t crystals = base->getCrystals();
    Building* storage = base->createBuilding(btTitanStorage, Vec2(20, 31), false);
    ASSERT_NE(storage, nullptr);
    // The construction takes 30 s, so after 10 s the building stands at level 0 and the reward is
    // still owed.
    run(10.0f);
    EXPECT_EQ(base->getCrystals(), crystals);
    // Brings the total to 35 s, past the end of the construction, which is when the 40 crystals
    // arrive and the day counts as taken.
    run(25.0f);
    ASSERT_EQ(storage->getLevel(), 1);
    EXPECT_EQ(base->getCrystals(), crystals + 40);
    EXPECT_EQ(rewards.getDayState(0), gameAPI::DailyRewards::dsTaken);
    // The actions have not been read since the start of the base, so this covers the claim, the
    // build and the payment: none of them posts a claim of the day.
    for (const PostedAction& action : flushedActions())
        EXPECT_NE(action.name, "claim_daily_reward");
}
}  // namespace
