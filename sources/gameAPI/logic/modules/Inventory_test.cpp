// The module inventory of a loaded own base: its order and hero slots, the
// operations that change modules and the actions they send, the free modules,
// and the requests it makes of the loopback game server with their answers.
#include "gameAPI/logic/modules/Inventory.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/modules/ModulesFixture.h"
#include "gameAPI/logic/modules/ModulesSupplyPacks.h"
#include "gameAPI/logic/resources/resources.h"
#include "tools/game_tools/GameTools.h"

#include "modules.pb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace
{
using namespace qor_test;
using gameAPI::Inventory;
using gameAPI::Module;
using gameAPI::StarBase;

// The strings serve twice: as the keys under which a test registers its handler on the loopback
// server, and as the paths compared with those of the received calls. They must match the names
// the inventory posts.
constexpr const char* kPlayerModules = "proto_gs_api/star_base/owner/player_modules";
constexpr const char* kBuySupplyPack = "proto_gs_api/star_base/owner/buy_supply_pack";
constexpr const char* kBuyModule = "proto_gs_api/star_base/owner/buy_module";
constexpr const char* kBuyRandomModule = "proto_gs_api/star_base/owner/buy_random_module";

using Key = std::tuple<int32_t, int32_t, int32_t>;  // type, tier, level

// Turns the list into plain tuples in list order, so that one EXPECT_EQ checks contents and order
// together. Activity and parts are not in the tuple; tests that care about them ask the module
// itself.
std::vector<Key> listOf(const Inventory& inventory)
{
    std::vector<Key> out;
    for (uint32_t i = 0; i < inventory.getNumModules(); ++i)
    {
        const Module* m = inventory.getModule(i);
        out.emplace_back(m->getType(), m->getTier(), m->getLevel());
    }
    return out;
}

// "name module_type module_tier" of each module action.
std::vector<std::string> moduleActions(const std::vector<PostedAction>& actions)
{
    std::vector<std::string> out;
    for (const PostedAction& action : actions)
    {
        std::string line = action.name;
        // Arguments are appended in the order the action holds them, and each value keeps its type
        // prefix, as in "i:2". The expected strings therefore have to name module_type before
        // module_tier.
        for (const auto& [name, value] : action.args)
            line += " " + name + "=" + value;
        out.push_back(line);
    }
    return out;
}

// Actions carry the protocol's numbering, which is one above the client's for both type and tier:
// the rare gatling module, type 0 and tier 1 here, is expected as module_type=i:1 module_tier=i:2.
std::string enable(int32_t type, int32_t tier)
{
    return "module_enable module_type=i:" + std::to_string(type + 1) + " module_tier=i:" + std::to_string(tier + 1);
}

std::string disable(int32_t type, int32_t tier)
{
    return "module_disable module_type=i:" + std::to_string(type + 1) + " module_tier=i:" + std::to_string(tier + 1);
}

// Tests describe the player in mProfile, call loadInventory to build the base from it, and then
// work on the returned inventory. What is put into mProfile after that does not reach the base
// until another load.
class InventoryTest : public ModulesTest
{
protected:
    void SetUp() override
    {
        ModulesTest::SetUp();
        addSmallBase();
        // The purchase tests subtract prices from this amount, so changing it changes their
        // expected balances. A test that needs another balance sets it again before it loads.
        mProfile.mutable_player_info()->set_crystals(500);
        mProfile.mutable_star_base()->mutable_player_modules()->set_need_hud_notification(true);
    }

    // Loads an own base from mProfile as it stands now and remembers it in mBase. Tests that loop
    // over cases call it once per case and take the new reference each time.
    Inventory& loadInventory()
    {
        StarBase* base = loadWithHandler();
        // EXPECT and not ASSERT, because the ASSERT macros leave the function with a plain return,
        // which does not compile in a function that returns a reference.
        EXPECT_NE(base, nullptr);
        mBase = base;
        // Reading the journal empties it. The entries made by the load are dropped here, so that a
        // test's first journal() shows what its own calls caused.
        journal();
        return base->getInventory();
    }

    // An encoded PlayerModules of modules {type, tier, level}.
    static std::string playerModules(std::initializer_list<Key> modules)
    {
        game_logic::modules::PlayerModules message;
        for (const auto& [type, tier, level] : modules)
        {
            auto* record = message.add_modules();
            // The message's enums start one above the client's types and tiers, hence the + 1 here
            // and on the tier. Client tier 2, legendary, is written as 3 and read back as 2.
            record->set_module_type(game_logic::modules::ModuleType(type + 1));
            record->set_tier_type(game_logic::modules::TierType(tier + 1));
            record->set_level(uint32_t(level));
            record->set_parts_count(1);
        }
        return message.SerializeAsString();
    }

    // Runs frames until `inventory` has no request pending.
    bool answered(const Inventory& inventory)
    {
        // Requests wait in a queue until a frame runs, so a test has to pump frames before it can
        // look at an answer. The result should be asserted: the checks that follow mean nothing
        // while the request is still pending.
        return pumpUntil([&] { return !inventory.hasRequestPending(); });
    }

    // The base behind the inventory that loadInventory returned last, for checks of crystals and
    // stored resources. Null until the first load.
    StarBase* mBase = nullptr;
};

// Tier decides before level. In the first case the rare tesla of level 5 ends behind both
// legendary modules, and between those two level 3 goes before level 1.
TEST_F(InventoryTest, ModulesAreSortedByTierThenLevelAndEqualOnesKeepTheirOrder)
{
    struct Case
    {
        const char* name;
        std::vector<Key> loaded;
        std::vector<Key> sorted;
    };
    const int32_t g = Module::tTowerGatling, t = Module::tTowerTesla, m = Module::tUnitMarine;
    // In the last case the module to be dropped is legendary and of level 4, so it would stand
    // first in the list if it were kept. It cannot be missed at the end.
    const Case cases[] = {
        {"tiers and levels",
         {{g, Module::tLegendary, 1}, {t, Module::tRare, 5}, {m, Module::tLegendary, 3}},
         {{m, Module::tLegendary, 3}, {g, Module::tLegendary, 1}, {t, Module::tRare, 5}}},
        {"simple after rare whatever the level",
         {{g, Module::tSimple, 9}, {t, Module::tRare, 0}},
         {{t, Module::tRare, 0}, {g, Module::tSimple, 9}}},
        {"equal ones in arrival order",
         {{g, Module::tRare, 2}, {t, Module::tRare, 2}, {m, Module::tRare, 2}},
         {{g, Module::tRare, 2}, {t, Module::tRare, 2}, {m, Module::tRare, 2}}},
        {"a module without attributes is dropped",
         {{Module::tTechHacking, Module::tLegendary, 4}, {g, Module::tSimple, 0}},
         {{g, Module::tSimple, 0}}},
    };
    for (const Case& c : cases)
    {
        // addModule appends to the profile, so without this each case would also load the modules
        // of the cases before it.
        mProfile.mutable_star_base()->mutable_player_modules()->clear_modules();
        for (const auto& [type, tier, level] : c.loaded)
            addModule(type, tier, uint32_t(level));
        Inventory& inventory = loadInventory();
        EXPECT_EQ(listOf(inventory), c.sorted) << c.name;
    }
}

// The loaded list is rare marine (level 2), rare gatling (level 1), simple gatling (level 3). The
// expected indexes below follow from that order and not from the order of the addModule calls.
TEST_F(InventoryTest, LookupsByTierTypeAndActivity)
{
    addModule(Module::tTowerGatling, Module::tRare, 1, true);
    addModule(Module::tTowerGatling, Module::tSimple, 3);
    addModule(Module::tUnitMarine, Module::tRare, 2);
    Inventory& inventory = loadInventory();
    EXPECT_EQ(inventory.getNumModulesByTier(Module::tRare), 2u);
    // The index counts within the tier: of the two rare modules the marine has the higher level
    // and so is number 0, although it was added last.
    EXPECT_EQ(inventory.getModuleByTier(Module::tRare, 0)->getType(), Module::tUnitMarine);
    EXPECT_EQ(inventory.getModuleByTier(Module::tRare, 1)->getType(), Module::tTowerGatling);
    EXPECT_EQ(inventory.getModuleByTier(Module::tRare, 2), nullptr);
    EXPECT_EQ(inventory.getModuleByTypeAndTier(Module::tTowerGatling, Module::tSimple)->getLevel(), 3);
    EXPECT_EQ(inventory.getActiveModuleByType(Module::tTowerGatling)->getTier(), Module::tRare);
    EXPECT_EQ(inventory.getActiveModuleByType(Module::tUnitMarine), nullptr);
    // The capture begins here so that the counts below cover the out-of-range lookups alone. Each
    // of the four lookups breaks a different bound and must give null and one report of its own
    // expression.
    zyr_test::AssertCapture reports;
    // Three modules are loaded, so 3 is the first index past the end. In the same way 3 is the
    // first invalid hero type and the first invalid slot in the lookups below.
    EXPECT_EQ(inventory.getModule(3), nullptr);
    EXPECT_EQ(inventory.getActiveModuleByType(Module::numTypes), nullptr);
    EXPECT_EQ(inventory.getModuleFromHero(3, 0), nullptr);
    EXPECT_EQ(inventory.getModuleFromHero(0, 3), nullptr);
    EXPECT_EQ(reports.countExpression("index < mModules.size()"), 1);
    EXPECT_EQ(reports.countExpression("type < Module::numTypes"), 1);
    EXPECT_EQ(reports.countExpression("heroType < Hero::numTypes"), 1);
    EXPECT_EQ(reports.countExpression("slotID < Hero::HERO_MODULE_SLOTS_NUM"), 1);
}

// Slots are filled while walking the sorted list, so the best modules get them. The simple attack
// module is added first but comes last in the list, and it finds the tank's three slots taken.
TEST_F(InventoryTest, ActiveHeroModulesFillTheirHerosThreeSlotsAndAFourthKeepsNone)
{
    addModule(Module::tHeroTank_attack, Module::tSimple, 1, true);
    addModule(Module::tHeroTank_health, Module::tLegendary, 1, true);
    addModule(Module::tHeroTank_shield, Module::tRare, 1, true);
    addModule(Module::tHeroTank_attack, Module::tRare, 0, true);
    addModule(Module::tHeroHealer_health, Module::tSimple, 0, true);
    // Must exist before the load, because the report about the fourth module is made while the
    // profile is being loaded.
    zyr_test::AssertCapture reports;
    Inventory& inventory = loadInventory();
    // List order: legendary health, rare shield, rare attack, then simple attack.
    EXPECT_EQ(inventory.getModuleFromHero(0, 0)->getType(), Module::tHeroTank_health);
    EXPECT_EQ(inventory.getModuleFromHero(0, 1)->getType(), Module::tHeroTank_shield);
    // Both attack modules have the same type, so the tier tells which of them took the last slot:
    // the rare one, in spite of its lower level.
    EXPECT_EQ(inventory.getModuleFromHero(0, 2)->getTier(), Module::tRare);
    EXPECT_EQ(inventory.getModuleFromHero(2, 0)->getType(), Module::tHeroHealer_health);
    // Hero type 1 has no active module in the profile. Its slots stay null and do not take over
    // the tank's surplus module.
    EXPECT_EQ(inventory.getModuleFromHero(1, 0), nullptr);
    EXPECT_TRUE(mLogLines.contains("Too match active modules for hero 'tank', module name = 'tank_attack'"));
    EXPECT_EQ(reports.countExpression("Too match active modules for hero!"), 1);
    // The module that found no slot keeps its active flag. Being active therefore does not prove
    // that a hero module is in one of the slots.
    EXPECT_TRUE(inventory.getModuleByTypeAndTier(Module::tHeroTank_attack, Module::tSimple)->isActive());
}

TEST_F(InventoryTest, ActivatingReplacesTheActiveModuleOfItsType)
{
    // Two active of one type both stay; a third replaces the first found.
    addModule(Module::tTowerGatling, Module::tRare, 1, true);
    addModule(Module::tTowerGatling, Module::tSimple, 1, true);
    addModule(Module::tTowerGatling, Module::tLegendary, 0);
    Inventory& inventory = loadInventory();
    Module* legendary = inventory.getModuleByTypeAndTier(Module::tTowerGatling, Module::tLegendary);
    ASSERT_TRUE(inventory.canActivateModule(legendary));
    ASSERT_TRUE(inventory.activateModule(legendary));
    EXPECT_TRUE(legendary->isActive());
    // The rare module is the one replaced because the search follows the sorted list: the
    // legendary one stands first but is not active yet, the rare one is the first active, and the
    // simple one behind it is not reached.
    EXPECT_FALSE(inventory.getModuleByTypeAndTier(Module::tTowerGatling, Module::tRare)->isActive());
    EXPECT_TRUE(inventory.getModuleByTypeAndTier(Module::tTowerGatling, Module::tSimple)->isActive());
    // The order matters as well as the contents: the old module's disable goes out before the new
    // one's enable.
    EXPECT_EQ(moduleActions(flushedActions()),
              (std::vector<std::string>{disable(Module::tTowerGatling, Module::tRare),
                                        enable(Module::tTowerGatling, Module::tLegendary)}));
    // An active module is not activated again.
    zyr_test::AssertCapture reports;
    // Both refusals, for the module that is already active and for null, go through the same "can"
    // check, hence the count of two. Neither may change the list.
    EXPECT_FALSE(inventory.activateModule(legendary));
    EXPECT_FALSE(inventory.activateModule(nullptr));
    EXPECT_EQ(reports.countExpression("can"), 2);
}

TEST_F(InventoryTest, HeroModulesGoOnlyIntoAFreeSlotOfTheirHero)
{
    addModule(Module::tHeroKiller_attack, Module::tRare, 1);
    addModule(Module::tHeroTank_attack, Module::tRare, 1);
    addModule(Module::tHeroTank_health, Module::tRare, 1, true);
    // The health module is the tank's one active module, so the load puts it into slot 0. This is
    // what makes slot 0 taken in the last refusal and leaves slots 1 and 2 free.
    Inventory& inventory = loadInventory();
    Module* killer = inventory.getModuleByTypeAndTier(Module::tHeroKiller_attack, Module::tRare);
    Module* tank = inventory.getModuleByTypeAndTier(Module::tHeroTank_attack, Module::tRare);
    Module* tankActive = inventory.getModuleByTypeAndTier(Module::tHeroTank_health, Module::tRare);
    struct Case
    {
        const char* name;
        Module* module;
        int32_t hero, slot;
        const char* log;  // null: none expected
        const char* report;
    };
    // Each case breaks one condition and keeps the others in order: slot 1 is free where the hero
    // or the activity is wrong, and the module is the tank's own and inactive where the slot is
    // wrong.
    const Case refusals[] = {
        {"another hero's module", killer, 0, 1,
         "Can't activate module 'killer_attack' , it not suitable for hero 'tank'", nullptr},
        {"already active", tankActive, 0, 1, nullptr, nullptr},
        {"slot past the three", tank, 0, 3, nullptr, "slotID < Hero::HERO_MODULE_SLOTS_NUM"},
        {"slot taken", tank, 0, 0,
         "hero slot(0) is not empty for hero 'tank', can't activate module name = 'tank_attack'", nullptr},
    };
    for (const Case& c : refusals)
    {
        // Old lines have to go, or a message logged by an earlier case could satisfy the check of
        // this one.
        mLogLines.clear();
        zyr_test::AssertCapture reports;
        EXPECT_FALSE(inventory.activateModuleToHero(c.module, c.hero, c.slot)) << c.name;
        if (c.log)
        {
            EXPECT_TRUE(mLogLines.contains(c.log)) << c.name;
        }
        // Most refusals are logged or silent and must not raise an assertion. The slot past the
        // end is the exception, with exactly one report.
        EXPECT_EQ(reports.count(), c.report ? 1u : 0u) << c.name;
    }
    // A refusal must come before anything is sent, so after the four cases the action list is
    // still empty.
    EXPECT_TRUE(flushedActions().empty());
    // Through activateModule a hero module is refused with its line.
    mLogLines.clear();
    // The tank module could be activated, as the call with a hero and a slot shows below. It is
    // refused here because activateModule has no slot to put it in.
    EXPECT_FALSE(inventory.activateModule(tank));
    EXPECT_TRUE(mLogLines.contains("hero mudules must bee activate by activateModuleToHero(..) only!"));

    // Slot 2 is taken while slot 1 is still empty: slots need not be filled in order.
    ASSERT_TRUE(inventory.activateModuleToHero(tank, 0, 2));
    EXPECT_EQ(inventory.getModuleFromHero(0, 2), tank);
    ASSERT_TRUE(inventory.deactivateModule(tankActive));
    // Deactivating clears the slot as well as the flag. The slot array holds plain pointers, so it
    // has to follow each such change.
    EXPECT_EQ(inventory.getModuleFromHero(0, 0), nullptr);
    EXPECT_EQ(moduleActions(flushedActions()),
              (std::vector<std::string>{enable(Module::tHeroTank_attack, Module::tRare),
                                        disable(Module::tHeroTank_health, Module::tRare)}));
}

// Four calls, two actions: the tesla module has unseen parts and the plasma module an unseen
// upgrade notification, while the anti-air module has nothing to mark and the legendary one is not
// in the inventory.
TEST_F(InventoryTest, SeenMarksAreSentOnlyWhenSomethingChanges)
{
    // Two parts and three unseen: the count takes the module itself as one more thing to see, so 3
    // is what a wholly new module with two parts has.
    addModule(Module::tTowerTesla, Module::tRare, 1, false, 2)->set_not_seen_count(3);
    addModule(Module::tTowerPlasma, Module::tRare, 1)->set_upgrade_notification_seen(false);
    addModule(Module::tTowerAntiAir, Module::tRare, 1);
    Inventory& inventory = loadInventory();
    // Three unseen of two parts plus one: the module itself is new.
    EXPECT_TRUE(inventory.isNeedHUDNotification());
    EXPECT_TRUE(inventory.setModulePlayerSeen(Module::tTowerTesla, Module::tRare));
    EXPECT_EQ(inventory.getModuleByTypeAndTier(Module::tTowerTesla, Module::tRare)->countPlayerNotSeen(), 0);
    // Upgrade notifications are on (field 16) and the plasma module needs one.
    EXPECT_TRUE(inventory.isNeedHUDNotification());
    EXPECT_TRUE(inventory.setModulePlayerSeen(Module::tTowerPlasma, Module::tRare));
    EXPECT_FALSE(inventory.isNeedHUDNotification());
    // Nothing about this module is unseen, so the call succeeds without an action. The false
    // result is kept for a module that is not there, as on the next line.
    EXPECT_TRUE(inventory.setModulePlayerSeen(Module::tTowerAntiAir, Module::tRare));
    EXPECT_FALSE(inventory.setModulePlayerSeen(Module::tTowerAntiAir, Module::tLegendary));
    const std::vector<PostedAction> actions = flushedActions();
    EXPECT_EQ(names(actions),
              (std::vector<std::string>{"modules_set_player_see_setup", "modules_set_player_see_setup"}));
}

TEST_F(InventoryTest, AnUpgradePaysItsResourceSpendsPartsAndFinishesOnTheServerClock)
{
    // Two parts are just what the step from level 1 takes, so the count below drops to 0.
    addModule(Module::tTowerGatling, Module::tRare, 1, true, 2);
    Inventory& inventory = loadInventory();
    const int32_t titan = mBase->getResource(resources::titan);
    // The test's clock moves when the test advances it, so the time read here is also the time at
    // which the upgrade starts, and the end can be compared exactly.
    const int64_t start = game_tools::getServerTime();
    ASSERT_TRUE(inventory.startUpgrade(Module::tTowerGatling, Module::tRare));
    const Module* module = inventory.getModuleByTypeAndTier(Module::tTowerGatling, Module::tRare);
    EXPECT_EQ(mBase->getResource(resources::titan), titan - moduleUpgradeCost(1, Module::tRare));
    EXPECT_EQ(module->getPartsCount(), 0);
    // The module stores the moment its upgrade ends, in server seconds, and not the time that is
    // left.
    EXPECT_EQ(module->getUpgradeTimestamp(), uint32_t(start + moduleUpgradeSeconds(1)));
    EXPECT_TRUE(inventory.isModuleUpgrading(Module::tTowerGatling, Module::tRare));
    // This call has to come before getUpgradingModuleByIndex, because it rebuilds the list of
    // codes that the index reads. For the rare gatling module the code is 0 + 100 x 1 = 100.
    ASSERT_EQ(inventory.getNumUpgradingModules(), 1);
    EXPECT_EQ(inventory.getUpgradingModuleByIndex(0), Module::tTowerGatling + 100 * Module::tRare);
    // Empties the journal of what the start and its payment wrote, so that the check below sees
    // the finish alone.
    journal();

    mClock.advanceSeconds(moduleUpgradeSeconds(1));
    // The small step shows that the end is taken from the server clock: 0.1 seconds of frame time
    // would not complete the upgrade, the clock advanced on the line before does.
    inventory.update(0.1f);
    EXPECT_EQ(module->getLevel(), 2);
    EXPECT_EQ(journal(), "onModuleUpgradeFinished 0 1; onUpdatePower");
    // An upgrade that runs out by itself sends no action of its own; the start is the one thing
    // the server is told.
    EXPECT_EQ(moduleActions(flushedActions()),
              (std::vector<std::string>{"start_upgrade_module module_type=i:1 module_tier=i:2"}));
}

TEST_F(InventoryTest, TheStartedBaseRunsTheModulesUpgradesOnItsQueue)
{
    addModule(Module::tTowerGatling, Module::tRare, 1, true, 2);
    Inventory& inventory = loadInventory();
    // Starting the base puts its updates on the queue. The test never calls the inventory's update
    // itself, so the level can rise only if the base does it.
    ASSERT_TRUE(mBase->start());
    ASSERT_TRUE(inventory.startUpgrade(Module::tTowerGatling, Module::tRare));
    const Module* module = inventory.getModuleByTypeAndTier(Module::tTowerGatling, Module::tRare);
    // The upgrade's action is answered on a real thread: each frame waits for
    // it before the clock moves, so the server stamps the upgrade when the
    // client does, however slow the machine.
    for (int32_t step = 0; step < 4 * (moduleUpgradeSeconds(1) + 1); ++step)
    {
        awaitTransfers();
        mClock.advanceSeconds(0.25f);
        vary::update(0.25f);
    }
    EXPECT_EQ(module->getLevel(), 2);
    EXPECT_FALSE(module->isUpgrading());
}

// Each module is given one reason to be refused and enough of the rest, so that a check that is
// lost shows up as an upgrade that starts.
TEST_F(InventoryTest, UpgradesThatCannotStartAreRefusedBeforeAnythingIsPaid)
{
    addModule(Module::tTowerGatling, Module::tSimple, 1, false, 1);  // needs 2 parts
    addModule(Module::tTowerTesla, Module::tSimple, 3, false, 50);   // no next level
    // This end time lies far past the test's clock, so the module counts as upgrading already. Its
    // five parts rule out a lack of parts as the reason.
    addModule(Module::tTowerPlasma, Module::tSimple, 0, false, 5)->set_upgrade_timestamp(4000000000u);
    addModule(Module::tTowerAntiAir, Module::tLegendary, 0, false, 5);  // costs energy
    // Leaves a single unit of energy in the base's store, as the check below confirms, so the
    // legendary upgrade fails on its price.
    mProfile.mutable_star_base()->mutable_buildings(1)->mutable_resources(0)->set_count(1);
    Inventory& inventory = loadInventory();
    const int32_t titan = mBase->getResource(resources::titan);
    for (int32_t type : {Module::tTowerGatling, Module::tTowerTesla, Module::tTowerPlasma})
        EXPECT_FALSE(inventory.startUpgrade(type, Module::tSimple)) << type;
    EXPECT_FALSE(inventory.startUpgrade(Module::tTowerAntiAir, Module::tLegendary));
    // No simple anti-air module was loaded; the type alone is not enough to find one.
    EXPECT_FALSE(inventory.startUpgrade(Module::tTowerAntiAir, Module::tSimple));
    EXPECT_EQ(mBase->getResource(resources::titan), titan);
    EXPECT_EQ(mBase->getResource(resources::energy), 1);
    // Unchanged parts and resources together show that a refused start does not pay first and give
    // back later.
    EXPECT_EQ(inventory.getModuleByTypeAndTier(Module::tTowerGatling, Module::tSimple)->getPartsCount(), 1);
    EXPECT_EQ(inventory.getModuleByTypeAndTier(Module::tTowerTesla, Module::tSimple)->getPartsCount(), 50);
    EXPECT_TRUE(flushedActions().empty());
}

TEST_F(InventoryTest, FinishingNowCostsTheCrystalsOfTheSecondsLeft)
{
    addModule(Module::tTowerGatling, Module::tRare, 1, true, 2);
    addModule(Module::tTowerTesla, Module::tRare, 1, true, 0);
    // The tesla module is active but has no upgrade under way, which is the one thing that keeps
    // it from being finished.
    Inventory& inventory = loadInventory();
    // Nothing runs: nothing to finish.
    EXPECT_FALSE(inventory.finishNowUpgrade(Module::tTowerTesla, Module::tRare));
    ASSERT_TRUE(inventory.startUpgrade(Module::tTowerGatling, Module::tRare));
    // Letting part of the time pass separates the price of the remaining seconds from the price of
    // the whole upgrade. The upgrade must last longer than this, which the check of the price
    // against 0 makes sure of.
    mClock.advanceSeconds(20);
    const int32_t left =
        int32_t(inventory.getModuleByTypeAndTier(Module::tTowerGatling, Module::tRare)->getUpgradeTimestamp() -
                game_tools::getServerTime());
    const int32_t price = resources::getCrystalsForTime(left);
    ASSERT_GT(price, 0);
    const int32_t crystals = mBase->getCrystals();
    journal();
    ASSERT_TRUE(inventory.finishNowUpgrade(Module::tTowerGatling, Module::tRare));
    EXPECT_EQ(mBase->getCrystals(), crystals - price);
    EXPECT_EQ(inventory.getModuleByTypeAndTier(Module::tTowerGatling, Module::tRare)->getLevel(), 2);
    // The order is part of the check: the level and the power change first, then the crystals are
    // taken.
    EXPECT_EQ(journal(), "onModuleUpgradeFinished 0 1; onUpdatePower; onCrystalsChange -" + std::to_string(price) +
                             " finish now module upgrade");
    // Unlike an upgrade that runs out, finishing early is sent as an action, after the one that
    // started it.
    EXPECT_EQ(names(flushedActions()), (std::vector<std::string>{"start_upgrade_module", "finish_now_upgrade_module"}));
}

TEST_F(InventoryTest, FinishingAnUpgradeWhoseEndHasPassedIsFree)
{
    // The end time 10 is long past on the server's clock, yet the load leaves the upgrade
    // unfinished, so finishNowUpgrade still has something to finish.
    addModule(Module::tTowerGatling, Module::tRare, 1, true)->set_upgrade_timestamp(10);
    // Replaces the 500 crystals of the fixture, so the finish can succeed only if its price is 0.
    mProfile.mutable_player_info()->set_crystals(0);
    Inventory& inventory = loadInventory();
    ASSERT_TRUE(inventory.finishNowUpgrade(Module::tTowerGatling, Module::tRare));
    EXPECT_EQ(inventory.getModuleByTypeAndTier(Module::tTowerGatling, Module::tRare)->getLevel(), 2);
    EXPECT_EQ(mBase->getCrystals(), 0);
}

TEST_F(InventoryTest, SellingPaysEveryPartAtTheTiersPrice)
{
    addModule(Module::tTowerGatling, Module::tLegendary, 1, false, 4);
    Inventory& inventory = loadInventory();
    const int32_t energy = mBase->getResource(resources::energy);
    ASSERT_TRUE(inventory.sellModuleParts(Module::tTowerGatling, Module::tLegendary));
    // The price is per part: four parts give four times the legendary tier's price, paid in
    // energy.
    EXPECT_EQ(mBase->getResource(resources::energy), energy + 4 * moduleSalePrice(Module::tLegendary));
    // The module is still found after the sale: selling empties its parts and does not remove it
    // from the list.
    EXPECT_EQ(inventory.getModuleByTypeAndTier(Module::tTowerGatling, Module::tLegendary)->getPartsCount(), 0);
    // The simple gatling module is not owned. The refusal must leave no trace, so the list of
    // actions below holds a single sale.
    EXPECT_FALSE(inventory.sellModuleParts(Module::tTowerGatling, Module::tSimple));
    EXPECT_EQ(moduleActions(flushedActions()),
              (std::vector<std::string>{"sell_excess_module_parts module_type=i:1 module_tier=i:3"}));
}

TEST_F(InventoryTest, TheBuildingHealthBonusCountsEachActiveTowerModuleTypeOnce)
{
    // The base has gatling towers (two kinds) but no tesla tower.
    addBuilding(5, gameAPI::buildings::btGattlingTower_am, 1, 50, 10);
    addModule(Module::tTowerGatling, Module::tRare, 2, true);
    addModule(Module::tTowerTesla, Module::tRare, 2, true);
    addModule(Module::tTowerPlasma, Module::tRare, 2);
    Inventory& inventory = loadInventory();
    // Equal to one module's value: the gatling module counts once for its two kinds of tower, the
    // tesla module has no tower to count for, and the plasma module is not active.
    EXPECT_EQ(inventory.getHealthBuildingsBonus(), moduleStat(Module::tRare, 2, Module::aHealthBuildings));
}

TEST_F(InventoryTest, AnAttackedBaseGivesItsOtherBuildingsTheBonus)
{
    addModule(Module::tTowerGatling, Module::tSimple, 0, true);
    // The attribute is a percentage, so a value of 5 would give the factor 1.05.
    const float coefficient = 1.0f + moduleStat(Module::tSimple, 0, Module::aHealthBuildings) * 0.01f;
    StarBase* own = load();
    ASSERT_NE(own, nullptr);
    // Both healths are copied from the own base, which is the measure without the bonus, before
    // the attacked base is loaded. The comparisons below then do not depend on the first base any
    // more.
    const double wallHealth = own->getBuildingByUID(kWall)->getMaxHealth();
    const double towerHealth = own->getBuildingByUID(kTower)->getMaxHealth();
    *mProfile.mutable_attack_mode_data()->mutable_player_info() = mProfile.player_info();
    mProfile.mutable_attack_mode_data()->set_hq_level(1);
    StarBase* attacked = load(game_logic::profile_data::MODE_ATTACK);
    ASSERT_NE(attacked, nullptr);
    // The raised health is rounded down to a whole number: a health of 50 with a bonus of 5
    // percent would be 52.5 and end as 52.
    EXPECT_DOUBLE_EQ(attacked->getBuildingByUID(kWall)->getMaxHealth(), std::floor(coefficient * wallHealth));
    // The tower takes its own module's health instead, as battle health.
    const double towerModule = 1.0 + moduleStat(Module::tSimple, 0, Module::aHealth) / 100.0;
    // The tower's health is not rounded, and the bonus for buildings is not added on top of its
    // own module's percentage.
    EXPECT_DOUBLE_EQ(attacked->getBuildingByUID(kTower)->getMaxHealth(), towerHealth * towerModule);
}

TEST_F(InventoryTest, FreeModulesCountTheSummonsLeftAndANewPeriodStartsThemAgain)
{
    auto* counter = mProfile.mutable_modules_summon()->mutable_free_summons();
    counter->set_count(1);
    counter->set_reset_time(500);  // a period began before the server's time of 1000
    Inventory& inventory = loadInventory();
    const int64_t now = game_tools::getServerTime();
    // The counter holds the summons already used in this period, so one used leaves one less than
    // a period gives.
    EXPECT_EQ(inventory.getFreeModulesNum(), kFreeModulesNum - 1);
    // The first period end after now, counted from the counter's time.
    const uint32_t next = inventory.getNextFreeModuleTime();
    // Together the three checks pin the time down: a whole number of periods after 500, later than
    // now, and no more than one period away.
    EXPECT_EQ((next - 500u) % kFreeModulesTimer, 0u);
    EXPECT_GT(int64_t(next), now);
    EXPECT_LE(int64_t(next) - kFreeModulesTimer, now);
    EXPECT_FLOAT_EQ(inventory.getSecondsToNextFreeModule(), float(int64_t(next) - now));
    EXPECT_TRUE(inventory.canBuyModuleFree());

    // The stalled answer keeps the server out of the test. The drop to 0 below is then the
    // inventory's own doing at the moment of the request.
    mServer.setHandler(kBuyRandomModule, [](const Call&) { return Reply::stall(60000); });
    ASSERT_TRUE(inventory.buyModuleFree());
    EXPECT_EQ(inventory.getFreeModulesNum(), 0);
    EXPECT_FALSE(inventory.canBuyModuleFree());
    const float seconds = inventory.getSecondsToNextFreeModule();
    // Exactly the time that was left, so this one update reaches the end of the period and no
    // further.
    inventory.update(seconds);
    EXPECT_EQ(inventory.getFreeModulesNum(), kFreeModulesNum);
    // The next end is counted from the old one and not from the moment of the update, so periods
    // do not drift when a frame comes late.
    EXPECT_EQ(inventory.getNextFreeModuleTime(), next + kFreeModulesTimer);
}

TEST_F(InventoryTest, MoreSummonsUsedThanThePeriodGivesLeaveNoneToTake)
{
    mProfile.mutable_modules_summon()->mutable_free_summons()->set_count(3);
    Inventory& inventory = loadInventory();
    // A period gives two modules and three were used: 2 - 3 = -1. The number is kept negative, so
    // code that asks for free modules has to test for more than 0 and not for a difference from 0.
    EXPECT_EQ(inventory.getFreeModulesNum(), -1);
    EXPECT_FALSE(inventory.canBuyModuleFree());
    EXPECT_FALSE(inventory.canBuyModuleAds());
    zyr_test::AssertCapture reports;
    EXPECT_FALSE(inventory.buyModuleFree());
    EXPECT_EQ(reports.countExpression("can"), 1);
}

TEST_F(InventoryTest, AdModulesNeedThePayerFlagOff)
{
    mProfile.mutable_modules_summon()->mutable_free_summons()->set_reset_time(500);
    for (bool payer : {false, true})
    {
        // The flag is part of the profile, so each value needs a load of its own.
        mProfile.set_is_payer(payer);
        Inventory& inventory = loadInventory();
        EXPECT_EQ(inventory.canBuyModuleAds(), !payer) << payer;
    }
}

TEST_F(InventoryTest, TheModulesAnswerReplacesTheListAndTellsTheScripts)
{
    addModule(Module::tTowerGatling, Module::tSimple, 0);
    Inventory& inventory = loadInventory();
    std::string path;
    mServer.setHandler(kPlayerModules, [&](const Call& call) {
        path = call.path;
        return Reply::success(playerModules({{Module::tTowerTesla, Module::tRare, 4}, {Module::tTowerPlasma, 2, 1}}),
                              1000);
    });
    ASSERT_TRUE(inventory.requestCurrentModules());
    zyr_test::AssertCapture reports;
    // The first request has not left the queue, since no frame has run. A second one is refused
    // and reported, so a single answer will replace the list.
    EXPECT_FALSE(inventory.requestCurrentModules());
    EXPECT_EQ(reports.countExpression("can"), 1);
    ASSERT_TRUE(answered(inventory));
    EXPECT_EQ(path, kPlayerModules);
    // The answer lists tesla before plasma, and the inventory sorts them again: legendary (tier 2)
    // goes before rare (tier 1) in spite of the lower level. The simple gatling module loaded at
    // first is gone.
    EXPECT_EQ(listOf(inventory), (std::vector<Key>{{Module::tTowerPlasma, 2, 1}, {Module::tTowerTesla, 1, 4}}));
    // The power follows the new modules before the scripts hear of them.
    EXPECT_EQ(journal(), "onUpdatePower; onModuleInventoryUpdated true");
}

TEST_F(InventoryTest, AFailedOrUnreadableModulesAnswerKeepsTheModules)
{
    addModule(Module::tTowerGatling, Module::tSimple, 0);
    addModule(Module::tHeroTank_attack, Module::tSimple, 0, true);
    Inventory& inventory = loadInventory();
    const std::vector<Key> before = listOf(inventory);
    struct Case
    {
        const char* name;
        Reply reply;
        std::vector<int32_t> networkErrors;
        const char* journal;
    };
    // The two failures take different ways. An error status becomes a network error and the
    // scripts hear nothing; a body that cannot be parsed is no network error, and the scripts are
    // told that the update failed.
    const Case cases[] = {
        {"error status", Reply::error(4321, "REFUSED", "no"), {4321}, ""},
        {"body that does not parse", Reply::success("\x0a\xff\xff", 1000), {}, "onModuleInventoryUpdated false"},
    };
    for (const Case& c : cases)
    {
        // The list is shared by all cases, so the 4321 of the first would otherwise still be there
        // when the second expects none.
        gNetworkErrors.clear();
        mServer.setHandler(kPlayerModules, [&](const Call&) { return c.reply; });
        zyr_test::AssertCapture reports;
        ASSERT_TRUE(inventory.requestCurrentModules()) << c.name;
        ASSERT_TRUE(answered(inventory)) << c.name;
        EXPECT_EQ(gNetworkErrors, c.networkErrors) << c.name;
        EXPECT_EQ(journal(), c.journal) << c.name;
        EXPECT_EQ(listOf(inventory), before) << c.name;
        // Besides the list, the hero's slot must survive. The answer has to be parsed before
        // anything is cleared, because the slots point at modules that a load deletes.
        EXPECT_NE(inventory.getModuleFromHero(0, 0), nullptr) << c.name;
    }
}

// Adds the three packs the purchase tests name: one paid in crystals, one paid in a stored
// resource, and one that costs nothing.
class PurchaseTest : public InventoryTest
{
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        addConfig("supply_packs", [](plist::Elem root) {
            plist::Elem packs = plist::addDict(root, "module_packs");
            plist::Elem crystal = plist::addDict(packs, "crystal_pack");
            plist::addString(crystal, "cost_resource", "crystals");
            plist::addInt(crystal, "cost", 120);
            plist::Elem titan = plist::addDict(packs, "titan_pack");
            plist::addString(titan, "cost_resource", "titan");
            plist::addInt(titan, "cost", 300);
            plist::Elem free = plist::addDict(packs, "free_pack");
            plist::addString(free, "cost_resource", "crystals");
            plist::addInt(free, "cost", 0);
        });
    }

    // A purchase answer with the modules and two slots: a module, hero cards.
    static std::string purchaseAnswer()
    {
        // Built like a real answer in two parts: the full list that replaces the modules, and the
        // slots that say what was bought. The raider stands in both, so its slot can be matched
        // with a module of the new list.
        game_logic::modules::BuySupplyPackResponse message;
        message.mutable_player_modules()->ParseFromString(
            playerModules({{Module::tUnitRaider, Module::tLegendary, 0}, {Module::tTowerGatling, 0, 0}}));
        auto* moduleSlot = message.mutable_supply_pack_content()->add_slots()->mutable_module();
        moduleSlot->set_module_type(game_logic::modules::UNIT_RAIDER);
        moduleSlot->set_tier_type(game_logic::modules::LEGENDARY);
        auto* cards = message.mutable_supply_pack_content()->add_slots()->mutable_hero_cards();
        // The protocol's hero type 2 is the client's 1, the value the test of the bought slots
        // expects.
        cards->set_hero_type(game_logic::heroes::HeroType(2));
        cards->set_count(7);
        message.mutable_supply_pack_content()->add_slots();  // neither: skipped
        return message.SerializeAsString();
    }
};

TEST_F(PurchaseTest, APackIsPaidBeforeTheRequestAndItsAnswerGivesTheBoughtSlots)
{
    Inventory& inventory = loadInventory();
    Call seen;
    mServer.setHandler(kBuySupplyPack, [&](const Call& call) {
        seen = call;
        return Reply::success(purchaseAnswer(), 1000);
    });
    ASSERT_TRUE(inventory.canBuySupplyPack("crystal_pack", false));
    ASSERT_TRUE(inventory.buySupplyPack("crystal_pack", false));
    // No frame has run yet, so the request is still waiting while the price is already gone: 500 -
    // 120 = 380.
    EXPECT_EQ(mBase->getCrystals(), 500 - 120);
    EXPECT_EQ(journal(), "onCrystalsChange -120 buy supply pack");
    ASSERT_TRUE(answered(inventory));
    EXPECT_EQ(seen.arg("pack_name"), "crystal_pack");
    EXPECT_EQ(seen.arg("is_module_tutorial"), "false");
    // The power is recomputed before the scripts are told, so a script that reacts to the update
    // reads values that fit the new modules.
    EXPECT_EQ(journal(), "onUpdatePower; onModuleInventoryUpdated true");
    EXPECT_EQ(inventory.getNumModules(), 2u);
    ASSERT_EQ(inventory.getBoughtSupplyPackSlotsNum(), 2);
    EXPECT_EQ(inventory.getSupplyPackSlotType(0), gameAPI::ModulesSupplyPacks::stModule);
    // A slot stores type and tier, and its module is looked up in the current list. The legendary
    // raider is sorted to the front, so both calls must give the same object.
    EXPECT_EQ(inventory.getSupplyPackSlotModule(0), inventory.getModule(0));
    EXPECT_EQ(inventory.getSupplyPackSlotType(1), gameAPI::ModulesSupplyPacks::stHeroCards);
    EXPECT_EQ(inventory.getSupplyPackSlotHeroCardsType(1), 1);
    EXPECT_EQ(inventory.getSupplyPackSlotHeroCardsCount(1), 7);
    zyr_test::AssertCapture reports;
    EXPECT_EQ(inventory.getSupplyPackSlotModule(1), nullptr);
    EXPECT_EQ(
        reports.countExpression("mLastBoughtSupplyPackSlots[index].type == ModulesSupplyPacks::SlotType::stModule"), 1);
    // Slot 0 holds a module, so its hero type still has the default, Hero::numTypes, which is 3.
    // Callers must look at the slot's type before they use either pair of values.
    EXPECT_EQ(inventory.getSupplyPackSlotHeroCardsType(0), 3);
    // Two slots were taken from the answer, so 2 is the first invalid index. It gives
    // numSlotTypes, which is no real slot type, and one report.
    EXPECT_EQ(inventory.getSupplyPackSlotType(2), gameAPI::ModulesSupplyPacks::numSlotTypes);
    EXPECT_EQ(reports.countExpression("index >= 0 && index < getBoughtSupplyPackSlotsNum()"), 1);
}

TEST_F(PurchaseTest, WhoMayBuyAPack)
{
    struct Case
    {
        const char* pack;
        bool tutorial;
        int32_t crystals;
        bool can;
    };
    // 119 crystals are one short of the price of 120. The titan pack needs no crystals, so 0 is
    // enough there. The pack without a cost can be had in the tutorial and is refused outside it,
    // however many crystals there are.
    const Case cases[] = {
        {"crystal_pack", false, 500, true}, {"crystal_pack", false, 119, false}, {"titan_pack", false, 0, true},
        {"free_pack", false, 500, false},   {"free_pack", true, 0, true},
    };
    for (const Case& c : cases)
    {
        mProfile.mutable_player_info()->set_crystals(c.crystals);
        Inventory& inventory = loadInventory();
        EXPECT_EQ(inventory.canBuySupplyPack(c.pack, c.tutorial), c.can) << c.pack << " " << c.crystals;
    }
    // A visited base buys nothing, even in the tutorial.
    *mProfile.mutable_guest_mode_data()->mutable_player_info() = mProfile.player_info();
    StarBase* guest = load(game_logic::profile_data::MODE_GUEST);
    ASSERT_NE(guest, nullptr);
    // The pack and the crystals would do on an own base, so the refusal comes from the guest mode
    // alone.
    EXPECT_FALSE(guest->getInventory().canBuySupplyPack("crystal_pack", true));
}

TEST_F(PurchaseTest, APackIsRefusedWhileARequestIsPendingAndAModuleIsNot)
{
    Inventory& inventory = loadInventory();
    // Requests wait for a frame: the modules request stays pending until then.
    mServer.setHandler(kPlayerModules, [](const Call&) { return Reply::success(playerModules({}), 1000); });
    mServer.setHandler(kBuyModule, [](const Call&) { return Reply::success(purchaseAnswer(), 1000); });
    ASSERT_TRUE(inventory.requestCurrentModules());
    zyr_test::AssertCapture reports;
    EXPECT_FALSE(inventory.buySupplyPack("crystal_pack", false));
    EXPECT_EQ(reports.countExpression("can"), 1);
    // The refusal comes before the payment, so nothing has to be given back.
    EXPECT_EQ(mBase->getCrystals(), 500);
    ASSERT_TRUE(inventory.buyModule("raider_legendary", 2, 40, "titan"));
    // The price is 40 although two modules are ordered: the cost passed in is the total and is not
    // multiplied by the count.
    EXPECT_EQ(mBase->getResource(resources::titan), 1000 - 40);
    ASSERT_TRUE(answered(inventory));
    EXPECT_EQ(inventory.getBoughtSupplyPackSlotsNum(), 2);
    // The server has also seen the request for the modules, and the order of the two is not what
    // is tested, so the purchase is picked out by its path.
    const std::vector<Call> calls = mServer.calls();
    bool found = false;
    for (const Call& call : calls)
        if (call.path == kBuyModule)
        {
            found = true;
            EXPECT_EQ(call.arg("instance_name"), "raider_legendary");
            // Numbers travel as four raw bytes, lowest first, so 2 begins with the byte 2. The
            // length has to be given, because a string built from the literal alone would end at
            // its first zero byte.
            EXPECT_EQ(call.arg("count"), std::string("\x02\x00\x00\x00", 4));
        }
    EXPECT_TRUE(found);
}

TEST_F(PurchaseTest, RandomAndFreeModulesSendTheirArguments)
{
    mProfile.mutable_modules_summon()->mutable_free_summons()->set_reset_time(500);
    Inventory& inventory = loadInventory();
    std::vector<std::tuple<std::string, std::string, std::string>> args;  // is_free, safe_id, free_count
    mServer.setHandler(kBuyRandomModule, [&](const Call& call) {
        args.emplace_back(call.arg("is_free"), call.arg("safe_id"), call.arg("free_count"));
        return Reply::success(purchaseAnswer(), 1000);
    });
    // 258 is 1 x 256 + 2, so its bytes are 2, 1, 0, 0. Two different bytes that are not zero show
    // a wrong byte order, which a small number such as 2 might hide less clearly.
    ASSERT_TRUE(inventory.buyRandomModule(258, 100, "crystals"));
    EXPECT_EQ(mBase->getCrystals(), 400);
    // Waits until the first purchase is answered, so that the two calls reach the handler one
    // after the other and args has a fixed order.
    ASSERT_TRUE(answered(inventory));
    ASSERT_TRUE(inventory.buyModuleFree());
    ASSERT_TRUE(answered(inventory));
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], std::make_tuple(std::string(1, '\0'), std::string("\x02\x01\x00\x00", 4), std::string(4, '\0')));
    // The free purchase sets the one-byte flag, sends 0 as safe_id and asks for both modules of
    // the period at once, so free_count is 2.
    EXPECT_EQ(args[1], std::make_tuple(std::string(1, '\1'), std::string(4, '\0'), std::string("\x02\x00\x00\x00", 4)));
}

TEST_F(PurchaseTest, AFailedPurchaseBecomesANetworkErrorAndKeepsTheModules)
{
    addModule(Module::tTowerGatling, Module::tSimple, 0);
    Inventory& inventory = loadInventory();
    mServer.setHandler(kBuySupplyPack, [](const Call&) { return Reply::error(777, "NO", "no"); });
    ASSERT_TRUE(inventory.buySupplyPack("crystal_pack", false));
    ASSERT_TRUE(answered(inventory));
    EXPECT_EQ(gNetworkErrors, std::vector<int32_t>{777});
    EXPECT_EQ(inventory.getNumModules(), 1u);
    // The payment is the journal's only entry. Once the request has gone out, an error answer
    // neither returns the crystals nor tells the scripts of an update.
    EXPECT_EQ(journal(), "onCrystalsChange -120 buy supply pack");
}

TEST_F(PurchaseTest, APurchaseThatCannotBeQueuedGivesItsPaymentBack)
{
    Inventory& inventory = loadInventory();
    // The game-API queue holds 32 requests; nothing is sent until a frame runs.
    for (int32_t i = 0; i < 32; ++i)
        gameAPI::protocol::makeRequest("proto_gs_api/star_base/owner/filler", {}, gameAPI::profile::getGameAPIQueue());
    zyr_test::AssertCapture reports;
    EXPECT_FALSE(inventory.buySupplyPack("crystal_pack", false));
    EXPECT_FALSE(inventory.buyModule("raider", 1, 30, "titan"));
    // Both purchases find the queue full, get an invalid handle and report it, one paid in
    // crystals and the other in titan.
    EXPECT_EQ(reports.countExpression("mBuySupplyPackRequestHandle != GS_HANDLE_INVALID"), 2);
    // Both balances are back at their starting values. The payment is made before the request is
    // queued, so a request that could not be queued has to undo it, in the currency that was used.
    EXPECT_EQ(mBase->getCrystals(), 500);
    EXPECT_EQ(mBase->getResource(resources::titan), 1000);
    // The handle stays invalid after the failure. Otherwise the inventory would wait for an answer
    // that cannot come and refuse the purchases that follow.
    EXPECT_FALSE(inventory.hasRequestPending());
}

TEST_F(PurchaseTest, GuaranteedTiersOfPackItems)
{
    loadInventory();
    struct Case
    {
        int32_t tier, item, guaranteed;
        const char* report;
    };
    // Tier and item together select the guaranteed tier: item 0 of a simple pack promises simple,
    // item 1 promises rare. The last three cases fail in different ways, by an item without a
    // guarantee, an item past the end and a tier without an entry, and all give numTiers.
    const Case cases[] = {
        {Module::tSimple, 0, Module::tSimple, nullptr},
        {Module::tSimple, 1, Module::tRare, nullptr},
        {Module::tRare, 0, Module::tLegendary, nullptr},
        {Module::tRare, 1, Module::numTiers, "No guarantee tiers in module pack!!!"},
        {Module::tRare, 2, Module::numTiers, "itemIndex >= 0 && itemIndex < (int)tierElem.getNumElems()"},
        {Module::tLegendary, 0, Module::numTiers, "tierElem.isValid()"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so that the exact count below belongs to one lookup: none
        // for a valid item, one for a failed one.
        zyr_test::AssertCapture reports;
        EXPECT_EQ(Inventory::getModulePackItemGuaranteeTier(c.tier, c.item), c.guaranteed) << c.tier << c.item;
        EXPECT_EQ(reports.count(), c.report ? 1u : 0u);
        if (c.report)
        {
            EXPECT_EQ(reports.countExpression(c.report), 1);
        }
    }
}
}  // namespace
