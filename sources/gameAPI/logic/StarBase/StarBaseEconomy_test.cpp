/*
 * Checks the base's stock, prices and purchases against small bases whose numbers can be worked
 * out by hand. A test writes buildings and player data into mProfile, calls load to build a
 * StarBase from them, and compares totals, single storages and reported assertions. Tests that
 * need a second base shut the profile down and start it again before loading. EconomyScriptTest
 * adds a Lua state whose recorder notes the notifications, so the order of events can be compared
 * as one line of text.
 */
#include "gameAPI/logic/StarBase/StarBase.h"

#include "gameAPI/logic/buildings/Headquarters.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/logic/testing/EconomyFixture.h"
#include "gameAPI/logic/testing/ScriptRecorder.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"

#include <lua.hpp>

#include <numeric>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using namespace gameAPI::buildings;
using gameAPI::BaseStorage;
using gameAPI::Headquarters;
using gameAPI::StarBase;
using resources::antimatter;
using resources::energy;
using resources::titan;
// The numbers that stand for titan and antimatter in the profile's storages, as opposed to
// resources::titan and resources::antimatter in the calls. The titan number also turns up as
// resource_type in the purchase action.
constexpr int32_t kProtoTitan = 1, kProtoAntimatter = 4;

// The base's total and the sum of its storages, which must agree.
double heldInStorages(StarBase* base, int32_t resourceType)
{
    std::vector<BaseStorage*> storages;
    // Both filters are off, so that empty and full storages are part of the sum.
    base->getStorages(resourceType, storages, false, false);
    double sum = 0;
    for (const BaseStorage* s : storages)
        sum += s->getResource(resourceType);
    return sum;
}

// Runs the sharing on titan, where nothing overflows: what does not fit is gone. The storages here
// hold 10 at level 1, 50 at level 2 and 100 at level 3, and the cases rest on these capacities.
TEST_F(EconomyTest, AddingTitanSharesItOverTheStoragesBySmallestFreeSpace)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> storages;  // level, held
        int32_t count;
        std::vector<double> after;
        // Smaller than count where something was lost, so it shows that the total follows what the
        // storages took and not what was asked for.
        int32_t totalGrowth;
    };
    // The case of 50 into two empty storages of 10 runs as follows: the share is min(25, 10) = 10,
    // both fill up and leave the set, and the remaining 30 have nowhere to go, so the total grows
    // by 20.
    const Case cases[] = {
        // 2 over three storages gives a share of 0: the first takes the whole rest.
        {"share 0 becomes the rest", {{1, 5}, {1, 5}, {3, 91}}, 2, {7, 5, 91}, 2},
        // min(15, 10) = 10: the first fills and leaves, the second takes the rest in two passes.
        {"a full storage leaves the set", {{1, 0}, {2, 0}}, 30, {10, 20}, 30},
        // The first can take only 1 of the whole rest of 2: the total grows by what was placed.
        {"the rest beyond the first storage is lost", {{1, 9}, {3, 91}, {3, 91}}, 2, {10, 91, 91}, 1},
        {"what no storage takes is lost", {{1, 0}, {1, 0}}, 50, {10, 10}, 20},
        {"full storages are skipped", {{1, 10}, {2, 0}}, 7, {10, 7}, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A base from the previous case is still loaded, so the profile has to be restarted.
        // mProfile also outlives the case, hence the clearing of its buildings.
        gameAPI::profile::shutdown();
        gameAPI::profile::init();
        mProfile.mutable_star_base()->clear_buildings();
        // Ids count up from 100 in the order of the case, which lets the check below find storage
        // i as 100 + i.
        uint32_t uid = 100;
        for (auto [level, held] : c.storages)
            addStorage(uid++, btTitanStorage, level, {{kProtoTitan, held}});
        StarBase* base = load();
        ASSERT_NE(base, nullptr);
        const int32_t before = base->getResource(titan);
        // Right after loading, the total must already equal the amounts written into the profile.
        EXPECT_EQ(before, int32_t(std::accumulate(c.storages.begin(), c.storages.end(), 0u,
                                                  [](uint32_t sum, auto s) { return sum + s.second; })));
        // True is expected in the cases with losses as well, because storages with room were
        // found.
        EXPECT_TRUE(base->addResource(titan, c.count, false));
        for (size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(storage(base, uint32_t(100 + i))->getResource(titan), c.after[i]) << "storage " << i;
        EXPECT_EQ(base->getResource(titan) - before, c.totalGrowth);
        EXPECT_EQ(double(base->getResource(titan)), heldInStorages(base, titan));
    }
}

// Covers the way down: sharing a cost, refusing one that is too large, and the answer to a change
// of 0.
TEST_F(EconomyTest, SpendingTakesSharesOfWhatIsHeldAndRefusesMoreThanTheTotal)
{
    addStorage(100, btTitanStorage, 1, {{kProtoTitan, 10}});
    addStorage(101, btTitanStorage, 2, {{kProtoTitan, 40}});
    // If this empty storage took part, the smallest holding would be 0 and the first storage would
    // be asked for the whole cost.
    addStorage(102, btTitanStorage, 2);  // empty: not among the storages spent from
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->getResource(titan), 50);
    // Capacities are 10 + 50 + 50 = 110, and with 50 held the free space is 0 + 10 + 50 = 60.
    EXPECT_EQ(base->getResourceCapacity(titan), 110);
    EXPECT_EQ(base->getFreeCapacity(titan), 60);

    // The share is min(30 / 2, 10) = 10. Both storages pay it, the first is empty and drops out,
    // and the second pays the remaining 10, which leaves 40 - 20 = 20.
    EXPECT_TRUE(base->addResource(titan, -30, false));
    EXPECT_EQ(storage(base, 100)->getResource(titan), 0);
    EXPECT_EQ(storage(base, 101)->getResource(titan), 20);
    EXPECT_EQ(base->getResource(titan), 20);

    zyr_test::AssertCapture asserts;
    // One more than the total of 20. The refusal comes before any storage is touched, so the total
    // has to be the same afterwards.
    EXPECT_FALSE(base->addResource(titan, -21, false));
    EXPECT_EQ(asserts.countExpression("mResources[resourceType] >= count"), 1);
    EXPECT_EQ(base->getResource(titan), 20);
    EXPECT_FALSE(base->addResource(titan, 0, false));
    EXPECT_TRUE(base->canSpendResource(titan, 20));
    EXPECT_FALSE(base->canSpendResource(titan, 21));
}

// Follows one headquarters with a capacity of 1000 through a capped add, a forced add and a spend
// that reaches below the overflow.
TEST_F(EconomyTest, AntimatterIsCappedWithoutForceAndOverflowsIntoTheHeadquartersWithIt)
{
    addStorage(1, btHeadquarters, 1, {{kProtoAntimatter, 900}});
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    auto* hq = static_cast<Headquarters*>(base->getBuildingByUID(1));
    ASSERT_EQ(base->getResource(antimatter), 900);

    // Without force only the free capacity is taken.
    EXPECT_TRUE(base->addResource(antimatter, 300, false));
    // 900 held leave room for 100, so 200 of the 300 are dropped before the storages are asked.
    EXPECT_EQ(base->getResource(antimatter), 1000);
    EXPECT_EQ(hq->getAntimatterOverflow(), 0);
    EXPECT_FALSE(base->addResource(antimatter, 50, false));  // no free capacity: nothing to add

    // With force what no storage takes is kept by the headquarters beyond its capacity.
    EXPECT_TRUE(base->addResource(antimatter, 250, true));
    EXPECT_EQ(hq->getAntimatterOverflow(), 250);
    EXPECT_EQ(hq->getResource(antimatter), 1250);
    EXPECT_EQ(base->getResource(antimatter), 1250);
    // Free space stops at 0 and does not turn negative by the 250 held beyond the capacity.
    EXPECT_EQ(base->getFreeCapacity(antimatter), 0);

    // A spend drains the overflow first.
    EXPECT_TRUE(base->addResource(antimatter, -300, false));
    // 250 of the 300 come out of the overflow and the other 50 out of the regular stock: 1000 - 50
    // = 950.
    EXPECT_EQ(hq->getAntimatterOverflow(), 0);
    EXPECT_EQ(hq->getResource(antimatter), 950);
    EXPECT_EQ(base->getResource(antimatter), 950);
}

// The storage has 6 units free, so 6 of the 20 are placed and 14 find no headquarters. The total
// must grow by the 6 alone, though the call still answers true, and the lost amount has to appear
// in the log.
TEST_F(EconomyTest, AForcedAntimatterAddWithoutHeadquartersPlacesOnlyWhatTheStoragesTake)
{
    addStorage(100, btAntimatterStorage, 1, {{kProtoAntimatter, 4}});
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(base->addResource(antimatter, 20, true));
    EXPECT_EQ(storage(base, 100)->getResource(antimatter), 10);
    EXPECT_EQ(base->getResource(antimatter), 10);
    EXPECT_TRUE(mLogLines.contains("14 antimatter found no headquarters"));
}

// The player's extra antimatter is added on top of the storages when the own base loads, and goes
// past the capacity like a forced add.
TEST_F(EconomyTest, TheProfilesExtraAntimatterIsPlacedOnTheOwnBaseOnly)
{
    addStorage(1, btHeadquarters, 1, {{kProtoAntimatter, 900}});
    mProfile.mutable_player_info()->set_extra_antimatter(300);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getResource(antimatter), 1200);
    // 900 + 300 = 1200 against a capacity of 1000 leaves 200 in the overflow.
    EXPECT_EQ(static_cast<Headquarters*>(base->getBuildingByUID(1))->getAntimatterOverflow(), 200);

    gameAPI::profile::shutdown();
    gameAPI::profile::init();
    // The same profile loaded for a developer shows the 900 of the building without the extra 300.
    base = load(game_logic::profile_data::MODE_DEVELOPER);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getResource(antimatter), 900);
    // A developer base answers true and keeps its figures.
    const int32_t exp = base->getExp();
    EXPECT_TRUE(base->addResource(titan, 10, false));
    // Far more than the 500 crystals at hand, yet the answer is true and the balance stays,
    // because a developer base returns before the checks.
    EXPECT_TRUE(base->addCrystals(-10000, "test"));
    EXPECT_TRUE(base->addExp(1000));
    EXPECT_EQ(base->getResource(titan), 0);
    EXPECT_EQ(base->getCrystals(), 500);
    EXPECT_EQ(base->getExp(), exp);
}

// Calls the storages directly, without the filters of getStorages, to pin down what they answer
// for a resource they do not hold.
TEST_F(EconomyTest, StoragesRefuseWhatTheyCannotStore)
{
    addStorage(1, btHeadquarters, 1);
    addStorage(2, btSpaceHeadquarters, 1);
    addStorage(3, btTitanStorage, 2, {{kProtoTitan, 20}});
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    zyr_test::AssertCapture asserts;
    BaseStorage* spaceHQ = storage(base, 2);
    // Amount and free space answer -1, which can be told apart from an empty or full storage,
    // while the capacity answers 0.
    EXPECT_EQ(spaceHQ->getResource(titan), -1);
    EXPECT_EQ(spaceHQ->getFreeSpace(titan), -1);
    EXPECT_EQ(spaceHQ->getResourceCapacity(titan), 0);
    EXPECT_FALSE(spaceHQ->addResource(titan, 5));
    EXPECT_EQ(asserts.countExpression("canStoreResource(resourceType)"), 2);
    EXPECT_EQ(asserts.countExpression("Wrong resource type!"), 1);

    BaseStorage* titanStorage = storage(base, 3);
    // Taking more than is held is refused as a whole; the storage is not emptied as far as it
    // goes.
    EXPECT_FALSE(titanStorage->addResource(titan, -30));
    EXPECT_EQ(titanStorage->getResource(titan), 20);
    // Adding behaves differently: 500 are accepted, 30 fit into the capacity of 50, and the answer
    // is still true. This is why addToStorages measures the growth itself.
    EXPECT_TRUE(titanStorage->addResource(titan, 500));
    EXPECT_EQ(titanStorage->getResource(titan), 50);
    // Once destroyed, a storage answers -1 although it held 50, so getStorages passes over it when
    // it looks for stock to spend.
    titanStorage->setDestroyed(true);
    EXPECT_EQ(titanStorage->getResource(titan), -1);

    // The space headquarters clamps antimatter like any storage.
    EXPECT_TRUE(spaceHQ->addResource(antimatter, 25));
    EXPECT_EQ(spaceHQ->getResource(antimatter), 10);
}

// Works on the building itself, without the base's sharing: adding past the capacity has to fill
// the overflow even when no caller asks for it.
TEST_F(EconomyTest, TheHeadquartersOverflowFollowsItsAntimatterCapacity)
{
    addStorage(1, btHeadquarters, 1, {{kProtoAntimatter, 900}});
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    auto* hq = static_cast<Headquarters*>(base->getBuildingByUID(1));
    EXPECT_TRUE(hq->addResource(antimatter, 300));
    EXPECT_EQ(hq->getAntimatterOverflow(), 200);
    EXPECT_EQ(hq->getResource(antimatter), 1200);
    // 1300 is more than the 1200 held with the overflow included, so nothing is taken.
    EXPECT_FALSE(hq->addResource(antimatter, -1300));
    EXPECT_EQ(hq->getResource(antimatter), 1200);
    // The 200 of overflow go first, then 900 of the regular 1000, which leaves 100.
    EXPECT_TRUE(hq->addResource(antimatter, -1100));
    EXPECT_EQ(hq->getResource(antimatter), 100);
    EXPECT_EQ(hq->getAntimatterOverflow(), 0);
    // Titan is clamped at the plain capacity.
    EXPECT_TRUE(hq->addResource(titan, 15));
    EXPECT_EQ(hq->getResource(titan), 10);
}

// Checks how far the headquarters could go down before a wall would stand above the level it
// needs.
TEST_F(EconomyTest, TheHeadquartersLevelIsBoundByWhatTheOtherBuildingsNeed)
{
    // A wall at level l needs the headquarters level of its entry l - 1: l.
    struct Case
    {
        uint32_t hqLevel;
        std::vector<uint32_t> wallLevels;
        bool canDecrease;
        int32_t minLevel;
    };
    // The highest wall sets the limit. Walls of 1 and 2 under a headquarters of 3 allow 2, so it
    // can go down; a wall of 3 holds it at 3. A wall at level 0 asks for nothing, and the limit
    // does not fall below 1.
    const Case cases[] = {
        {1, {}, false, 1}, {3, {1, 2}, true, 2}, {3, {3, 1}, false, 3}, {3, {0}, true, 1}, {2, {1}, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "hq " << c.hqLevel);
        gameAPI::profile::shutdown();
        gameAPI::profile::init();
        mProfile.mutable_star_base()->clear_buildings();
        addStorage(1, btHeadquarters, c.hqLevel);
        // Wall ids start at 10 to stay clear of the headquarters' id 1.
        uint32_t uid = 10;
        for (uint32_t level : c.wallLevels)
        {
            addStorage(uid, btWall, level);
            ++uid;
        }
        StarBase* base = load();
        ASSERT_NE(base, nullptr);
        auto* hq = static_cast<Headquarters*>(base->getBuildingByUID(1));
        EXPECT_EQ(hq->canDecreaseLevel(), c.canDecrease);
        EXPECT_EQ(hq->getMinLevelWithCurrentStarbase(), c.minLevel);
        EXPECT_EQ(base->getHeadquartersLevel(), int32_t(c.hqLevel));
    }
}

// Compares both price functions at their fixed points, between them and beyond them, and then with
// input they must turn away.
TEST_F(EconomyTest, PricesFollowTheAnchorsAndThePriceTable)
{
    ASSERT_NE(load(), nullptr);
    // The prices in between fit straight lines cut to whole crystals: 43200 lies between 3600 for
    // 20 and 86400 for 260, and 20 + 240 * 39600 / 82800 = 134.8 gives 134. The last pair
    // continues the line from one day to seven days.
    const std::pair<int32_t, int32_t> times[] = {{0, 0},         {1, 1},         {60, 1},      {61, 1},
                                                 {1800, 10},     {3600, 20},     {43200, 134}, {86400, 260},
                                                 {604800, 1000}, {1209600, 1863}};
    for (auto [seconds, price] : times)
        EXPECT_EQ(resources::getCrystalsForTime(seconds), price) << seconds;
    zyr_test::AssertCapture asserts;
    // A negative time is reported but still costs 1 crystal, unlike a negative count of resources,
    // which gives -1.
    EXPECT_EQ(resources::getCrystalsForTime(-5), 1);
    EXPECT_EQ(asserts.countExpression("seconds >= 0"), 1);

    // 5500 is halfway between 1000 for 10 and 10000 for 50, so it costs 30. Outside these two rows
    // the price stays flat: 500 costs as much as 1000, and 20000 as much as 10000.
    const std::pair<int32_t, int32_t> counts[] = {{0, 0},      {500, 10},   {1000, 10}, {5500, 30},
                                                  {10000, 50}, {20000, 50}, {-5, -1}};
    for (auto [count, price] : counts)
        for (int32_t type : {titan, antimatter})
            EXPECT_EQ(resources::getCrystalsForResources(type, count), price) << count;
    EXPECT_EQ(resources::getCrystalsForResources(3, 10), -1);
    // The count of -5 is reported once for titan and once for antimatter, and the unknown type 3
    // adds the third.
    EXPECT_EQ(asserts.countExpression("resourceType < numResourceTypes && resourceCount >= 0"), 3);
}

// The table must be replaced before load. Its two rows cost the same, so there is no slope to work
// out a price between them, and antimatter finds no rows at all. Both cases must give -1 and not a
// price of 0.
TEST_F(EconomyTest, APriceTableWithoutRowsOrRisingPricesIsRefused)
{
    addConfig("resource_crystals", [](plist::Elem root) {
        plist::Elem rows = plist::addArray(root, "resource_crystals");
        for (auto [count, cost] : {std::pair{1000, 50}, std::pair{10000, 50}})
        {
            plist::Elem row = plist::addDict(rows, nullptr);
            plist::addInt(row, "resource_count", count);
            plist::addInt(row, "crystal_cost", cost);
        }
    });
    ASSERT_NE(load(), nullptr);
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(resources::getCrystalsForResources(titan, 5000), -1);
    EXPECT_EQ(asserts.countExpression("crysMax > crysMin"), 1);
    EXPECT_EQ(resources::getCrystalsForResources(antimatter, 5000), -1);
    EXPECT_EQ(asserts.countExpression("arrayElem.getNumElems() > 0"), 1);
}

// The expected figures are the plain configured ones, so no discount may take effect on this base.
// 3900 seconds are one hour and five minutes, read from a text in the configuration.
TEST_F(EconomyTest, BuildingPricesAreTheConfiguredOnes)
{
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getBuildingUpgradeCost(btTitanStorage, 2), 300);
    EXPECT_EQ(base->getBuildingUpgradeCostCards(btTitanStorage, 2), 2);
    EXPECT_EQ(base->getBuildingUpgradeTime(btTitanStorage, 1), 3900);
    EXPECT_EQ(base->getBuildingUpgradeTime(btTitanStorage, 0), 30);
}

// The scripts' handler records each notification.
class EconomyScriptTest : public EconomyTest
{
protected:
    // The order matters: the bindings are linked before the Lua state is created, and the recorder
    // script needs that state to run in.
    void SetUp() override
    {
        EconomyTest::SetUp();
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kScriptRecorder), 0);
    }
    // Goes in reverse, so the Lua state is gone before the base fixture is taken down.
    void TearDown() override
    {
        luaZyr::destroy();
        EconomyTest::TearDown();
    }
    // The handler is attached after loading, so whatever happens during the load stays out of the
    // journal. A failed load returns null for the test to assert on.
    StarBase* loadWithHandler()
    {
        StarBase* base = load();
        if (base)
            base->setEventHandler(GameAPIEventHandler::createFromScripts());
        return base;
    }
    // Reading also empties the journal, so a later call shows just what has happened since.
    static std::string journal() { return takeJournal(); }
};

// Follows the balance from 500: minus 120 gives 380, plus 20 gives 400, and minus 401 would end at
// -1 and is refused.
TEST_F(EconomyScriptTest, CrystalsChangeOnlyOnTheOwnBaseAndNeverBelowZero)
{
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    zyr_test::AssertCapture asserts;
    EXPECT_TRUE(base->addCrystals(-120, "boost mine"));
    // The missing reason is reported, yet the crystals arrive, and the script is handed "not
    // specified" in its place.
    EXPECT_TRUE(base->addCrystals(20, nullptr));
    EXPECT_EQ(asserts.countExpression("reason && strlen(reason) > 0"), 1);
    EXPECT_FALSE(base->addCrystals(-401, "too much"));
    EXPECT_EQ(asserts.countExpression("newCrystals >= 0"), 1);
    EXPECT_EQ(base->getCrystals(), 400);
    // The refused change left no entry.
    EXPECT_EQ(journal(), "onCrystalsChange -120 boost mine; onCrystalsChange 20 not specified");
    EXPECT_TRUE(base->hasCrystals(400));
    EXPECT_FALSE(base->hasCrystals(401));

    gameAPI::profile::shutdown();
    gameAPI::profile::init();
    // A guest base may not be changed, so even a gain is turned down.
    base = load(game_logic::profile_data::MODE_GUEST);
    ASSERT_NE(base, nullptr);
    EXPECT_FALSE(base->addCrystals(10, "guest"));
    EXPECT_EQ(asserts.countExpression("canAddCrystals()"), 1);
}

// The step is 100, so rank 2 costs 200. The rank has to be announced first, although experience is
// what was added.
TEST_F(EconomyScriptTest, ExperienceRaisesTheRankInALoopAndTellsRankBeforeExperience)
{
    mProfile.mutable_player_info()->set_rank(2);
    mProfile.mutable_player_info()->set_exp(50);
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getExpForRankUp(), 200);
    // 300 >= 200 gives rank 3 with 100; 100 < 300 stops.
    EXPECT_TRUE(base->addExp(250));
    EXPECT_EQ(base->getRank(), 3);
    EXPECT_EQ(base->getExp(), 100);
    EXPECT_EQ(journal(), "onRankChanged; onExpChanged");
    EXPECT_TRUE(base->addExpForSeconds(10));  // the square root, truncated: 3
    EXPECT_EQ(base->getExp(), 103);
    // 103 is below the 300 that rank 3 needs, so there is no second rank notification.
    EXPECT_EQ(journal(), "onExpChanged");
    EXPECT_FALSE(base->addExpForSeconds(0));
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(base->addExp(-1));
    EXPECT_EQ(asserts.countExpression("exp >= 0"), 1);
    // Neither the duration of 0 nor the negative amount told the scripts anything.
    EXPECT_EQ(journal(), "");
}

// Goes through a whole purchase: price, payment, storing, notifications and the action sent to the
// server, followed by the ways it can fail.
TEST_F(EconomyScriptTest, BuyingTitanPaysCoversAndTellsTheServer)
{
    addStorage(100, btTitanStorage, 3, {{kProtoTitan, 40}});
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(base->canBuyResource(titan, 5500));
    EXPECT_TRUE(base->buyResource(titan, 5500));
    // 5500 titan cost 30 of the 500 crystals.
    EXPECT_EQ(base->getCrystals(), 470);
    // Added with force: the storage is full and the rest is lost.
    EXPECT_EQ(base->getResource(titan), 100);
    EXPECT_EQ(journal(), "onCrystalsChange -30 buy titan; onChangeResourcesCount");
    // Actions wait to be sent, so they are pushed out and settled before the posted ones are read.
    ASSERT_TRUE(gameAPI::protocol::sendActionsForced(false));
    ASSERT_TRUE(settle());
    const std::vector<PostedAction> actions = postedActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "resource_buy_v2");
    // The server is told the 5500 paid for, though the storage had room for 60.
    const std::vector<std::pair<std::string, std::string>> args = {
        {"resource_type", "i:1"}, {"resource_count", "i:5500"}, {"crystals_count", "i:30"}};
    EXPECT_EQ(actions[0].args, args);

    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(base->buyResource(titan, 0));  // no price
    // Paid, but no storage has room: the crystals come back.
    EXPECT_FALSE(base->buyResource(titan, 900000));
    EXPECT_EQ(base->getCrystals(), 470);
    // The resource notification sits between payment and refund because addResource sends it even
    // when nothing could be stored. The refund carries the same reason as the payment.
    EXPECT_EQ(journal(), "onCrystalsChange -50 buy titan; onChangeResourcesCount; onCrystalsChange 50 buy titan");
    base->getPlayerInfo().setCrystals(10);
    EXPECT_FALSE(base->canBuyResource(antimatter, 5500));
    EXPECT_FALSE(base->buyResource(antimatter, 5500));
    // The count of 0 and the purchase with 10 crystals against a price of 30 are reported.
    // canBuyResource says no without a report.
    EXPECT_EQ(asserts.countExpression("can"), 2);
}

// Prices and buys a pack whose size depends on the storages, and checks that unusable packs give
// -1.
TEST_F(EconomyScriptTest, TheShopSellsAShareOfTheCapacityWithinTheFreeSpace)
{
    addStorage(100, btTitanStorage, 3, {{kProtoTitan, 60}});
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    // 10 % of the capacity of 100, within 40 free.
    EXPECT_EQ(base->getShopItemResourceCount("titan_pack_10"), 10);
    // Ten units already cost 10 crystals, the price of the lowest row.
    EXPECT_EQ(base->getShopItemCrystalCost("titan_pack_10"), 10);
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(base->getShopItemResourceCount("stone_pack"), -1);
    EXPECT_EQ(base->getShopItemResourceCount("no_such_pack"), -1);
    EXPECT_FALSE(base->canBuyShopItem("stone_pack"));
    EXPECT_TRUE(base->buyShopItem("titan_pack_10"));
    // The storage goes from 60 to 70 and the balance from 500 to 490, matching the two figures
    // asked for above.
    EXPECT_EQ(base->getResource(titan), 70);
    EXPECT_EQ(base->getCrystals(), 490);
}

// Covers the stock kept outside the storages: the ticket limit, a spend beyond the stock and a
// type out of range. The last two change no count.
TEST_F(EconomyScriptTest, ResourcesWithoutStorageTellTheScriptsAndCapDuelTickets)
{
    mProfile.add_resources_without_storage()->set_type(game_logic::resources::DUEL_TICKET);
    mProfile.mutable_resources_without_storage(0)->set_count(3);
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::DUEL_TICKET), 3);
    base->addResourceWS(ResourceWS::DUEL_TICKET, 4);  // capped at 5
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::DUEL_TICKET), 5);
    base->addResourceWS(ResourceWS::RED_CREDITS, 7);
    zyr_test::AssertCapture asserts;
    base->spendResourceWS(ResourceWS::RED_CREDITS, 8);  // kept
    EXPECT_EQ(asserts.countExpression("mCount >= count"), 1);
    base->addResourceWS(ResourceWS::numResourceWSTypes, 1);  // refused without a word
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::RED_CREDITS), 7);
    // Four calls were made after loading, and three of them show up here.
    EXPECT_EQ(journal(), "onChangeResourcesCount; onChangeResourcesCount; onChangeResourcesCount");
}
}  // namespace
