// The modules' script classes over an own base with a few modules: the
// inventory's rows and the actions they send, the module's rows and its
// class-wide readers, the helper's tower-module rows, and module objects
// refused once a load of the inventory deleted them.
#include "tools/lua_support/ModulesSupport.h"

#include "gameAPI/logic/modules/ModulesFixture.h"
#include "lua/LuaTestEval.h"
#include "testing/LogCapture.h"

#include <string>

namespace
{
using namespace qor_test;
using gameAPI::Module;

// Name of the server request that the reload test answers with its own handler, so the second load
// brings other modules than the first.
constexpr const char* kPlayerModules = "proto_gs_api/star_base/owner/player_modules";

// One script check: a Lua chunk and the text its result must have.
struct ModuleRow
{
    const char* code;
    // A string rather than a literal pointer, because many expectations are built at run time with
    // std::to_string from enum values and the fixture's stat helpers.
    std::string expected;
};

// Sets up three modules that differ in type, tier, level and state, so that a lookup which mixes
// up two of its arguments finds a different module or none.
class ModuleBindingsTest : public ModulesTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the helpers below work on what it prepares.
        ModulesTest::SetUp();
        addSmallBase();
        // Active, rare, level 2, with 3 parts; the later rows read back exactly these numbers.
        addModule(Module::tTowerGatling, Module::tRare, 2, true, 3);
        // Not active, and with an upgrade end so far ahead that the module counts as upgrading
        // throughout the test. 4000000000 is above the signed 32-bit limit of 2147483647, hence
        // the unsigned literal.
        addModule(Module::tTowerTesla, Module::tLegendary, 1, false, 2)->set_upgrade_timestamp(4000000000u);
        addModule(Module::tHeroKiller_attack, Module::tSimple, 0);
        ASSERT_NE(loadWithHandler(), nullptr);
        // Takes out what the first load reported, so the reload test can wait for a new first
        // entry and compare just the events of its own load.
        journal();
        // The script global "inv" stays set between eval calls; the rows of the inventory and
        // module tests depend on it.
        ASSERT_EQ(eval("inv = ModulesInventoryHelper:getBaseInventory() return inv ~= nil"), "true");
    }
    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }
    // Runs the rows in order in one Lua state, so a row may use globals or changes left by an
    // earlier one. A mismatch does not stop the loop, and the chunk is printed to show which row
    // failed.
    static void check(const ModuleRow* rows, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(eval(rows[i].code), rows[i].expected) << rows[i].code;
    }
};

// Index 0 gives the tesla module although the gatling one was added first: scripts see the
// inventory's own order, not the order of adding. Index 3 is one past the last of three modules
// and gives nil instead of an error.
TEST_F(ModuleBindingsTest, InventoryRowsFindTheModulesInTheirOrder)
{
    const ModuleRow rows[] = {
        {"return inv:getNumModules()", "3"},
        {"return inv:getModule(0):getType()", std::to_string(Module::tTowerTesla)},
        {"return inv:getModule(3)", "nil"},
        {"return inv:getNumModulesByTier(Module.tRare)", "1"},
        {"return inv:getModuleByTier(Module.tSimple, 0):getType()", std::to_string(Module::tHeroKiller_attack)},
        {"return inv:getModuleByTypeAndTier(Module.tTowerGatling, Module.tRare):getLevel()", "2"},
        {"return inv:getModuleByType(Module.tTowerGatling, Module.tSimple)", "nil"},
        {"return inv:getActiveModuleByType(Module.tTowerGatling):getTier()", "1"},
        {"return inv:getModuleFromHero(1, 0)", "nil"},
        {"return inv:isModuleUpgrading(Module.tTowerTesla, Module.tLegendary)", "true"},
        {"return inv:getNumUpgradingModules()", "1"},
        {"return inv:getUpgradingModuleByIndex(0)", "204"},
        {"return inv:getHealthBuildingsBonus()",
         std::to_string(moduleStat(Module::tRare, 2, Module::aHealthBuildings))},
        {"return Inventory:getInfo_getModulePackItemGuaranteeTier(Module.tSimple, 1)", "1"},
        {"return inv:getBoughtSupplyPackSlotsNum()", "0"},
        {"return inv:canActivateModule(nil)", "false"},
        {"return inv:canDeactivateModule(inv:getModule(1))", "true"},
    };
    check(rows, std::size(rows));
}

// Rows that change the inventory, followed by the names of the actions they queued. The order of
// the rows matters, because the hero module is read back from hero 1, place 2 right after it was
// put there.
TEST_F(ModuleBindingsTest, OperationsThroughScriptsSendTheirActions)
{
    const ModuleRow rows[] = {
        {"return inv:activateModule(inv:getModuleByTypeAndTier(Module.tTowerTesla, Module.tLegendary))", "true"},
        {"return inv:activateModuleToHero(inv:getModuleByTypeAndTier(Module.tHeroKiller_attack, Module.tSimple), 1, 2)",
         "true"},
        {"return inv:getModuleFromHero(1, 2):getType()", std::to_string(Module::tHeroKiller_attack)},
        {"return inv:deactivateModule(inv:getModuleByTypeAndTier(Module.tTowerGatling, Module.tRare))", "true"},
        {"return inv:sellModuleParts(Module.tTowerGatling, Module.tRare)", "true"},
        {"return inv:startUpgrade(Module.tTowerGatling, Module.tSimple)", "false"},
    };
    check(rows, std::size(rows));
    // Four rows succeed as operations and leave four names, in call order. Both activations, to a
    // building and to a hero, use "module_enable"; the refused startUpgrade adds nothing.
    EXPECT_EQ(names(flushedActions()), (std::vector<std::string>{"module_enable", "module_enable", "module_disable",
                                                                 "sell_excess_module_parts"}));
}

// Covers readers called on a module object and readers called on the class itself; getTypeName is
// tried both ways.
TEST_F(ModuleBindingsTest, ModuleRowsAndClassWideReaders)
{
    // The first row stores the script global "m" for the rows after it, so it must stay first. The
    // argument orders differ: getInfo_attributeValue(1, 2, 4) takes attribute 1, tier 2, level 4,
    // while moduleStat takes tier, level, attribute and is called as (2, 4, 1).
    const ModuleRow rows[] = {
        {"m = inv:getModuleByTypeAndTier(Module.tTowerGatling, Module.tRare) return "
         "m:getAttributeValue(Module.aHealth, false)",
         std::to_string(moduleStat(Module::tRare, 2, Module::aHealth))},
        {"return m:getAttributeValue(Module.aHealth, true)",
         std::to_string(heroModuleStat(Module::tRare, 2, Module::aHealth))},
        {"return m:getAttributeValue(Module.aShield, false)", "0"},
        {"return m:isActive()", "true"},
        {"return m:getPartsCount()", "3"},
        {"return m:getSellPrice()", std::to_string(moduleSalePrice(Module::tRare))},
        {"return m:getSellResourceType()", "1"},
        {"return m:getHeroTypeMatching()", "3"},
        {"return m:getPersonalBonusType()", "4"},
        {"return m:isPersonalBonusForGroup(2)", "false"},
        {"return Module:getTypeName(Module.tTowerAntiAir)", "aa"},
        {"return m:getTypeName(Module.tUnitRaider)", "raider"},
        {"return Module:getTypeByName('gatling')", "0"},
        {"return Module:getTierName(2)", "legendary"},
        {"return Module:getTierByName('rare')", "1"},
        {"return Module:getAttributeByName('range')", "2"},
        {"return Module:getInfo_attributeValue(1, 2, 4)", std::to_string(moduleStat(2, 4, 1))},
        {"return Module:getInfo_attributeValueForHero(0, 0, 1)", std::to_string(heroModuleStat(0, 1, 0))},
        {"return Module:getInfo_salePrice(2, 7)", std::to_string(moduleSalePrice(2))},
        {"return Module:getInfo_HQLevelForUpgrade(1, 30, 3)", "4"},
        {"return Module:getInfo_HQLevelForUpgrade(1, 30, 0)", "0"},
        {"return Module:getTypeForHero(1, 2)", "31"},
        {"return Module:getTypeForHero(5, 0)", "35"},
        {"return Module:getHeroTypeOfType(31)", "1"},
        {"return Module:getBuildingTypeOfType(3)", "19"},
        {"return Module:getBuildingTypeOfType(6)", "57"},
        {"return Module:getUnitTypeOfType(6)", "0"},
        {"return Module:getTechTypeOfType(17)", "1"},
        {"return Module:getTypeForBuilding(45)", "0"},
        {"return Module:getTypeForUnit(3)", "9"},
        {"return Module:getTypeForTech(9)", "25"},
        {"return Module:isForTower(5)", "true"},
        {"return Module:isForHero(25)", "false"},
        {"return Module:isForTech(25)", "true"},
        {"return Module:isForUnit(6)", "true"},
        {"return Module:isForBuilding(6)", "false"},
    };
    check(rows, std::size(rows));
}

// The coefficient is 100 plus the module's stat, so 100 means no change. For the inactive tesla
// module the answers are 100, level 1 and tier 0; as that module is itself level 1 but legendary,
// it is the tier row that shows it was passed over.
TEST_F(ModuleBindingsTest, TheHelpersTowerRowsAnswerWithAndWithoutAModule)
{
    const ModuleRow rows[] = {
        {"return StarBaseHelper:getModuleCoefForBuilding(Building.btGattlingTower, Module.aDamage)",
         std::to_string(100 + moduleStat(Module::tRare, 2, Module::aDamage))},
        {"return StarBaseHelper:getModuleLevelForBuilding(Building.btGattlingTower)", "2"},
        {"return StarBaseHelper:getModuleTierForBuilding(Building.btGattlingTower)", "1"},
        // The tesla module is not active.
        {"return StarBaseHelper:getModuleCoefForBuilding(Building.btTeslaTower, Module.aDamage)", "100"},
        {"return StarBaseHelper:getModuleLevelForBuilding(Building.btTeslaTower)", "1"},
        {"return StarBaseHelper:getModuleTierForBuilding(Building.btTeslaTower)", "0"},
    };
    check(rows, std::size(rows));
}

// Keeps a script object across a reload and checks that using it raises an error, both as the
// object of a call and as an argument.
TEST_F(ModuleBindingsTest, AModuleDeletedByAReloadIsRefused)
{
    // From here on the server answers with one module: the same type and tier as the kept one, but
    // level 5 instead of 2. A match by type and tier would therefore be noticed.
    mServer.setHandler(kPlayerModules, [](const Call&) {
        game_logic::modules::PlayerModules message;
        auto* record = message.add_modules();
        record->set_module_type(game_logic::modules::TOWER_GATLING);
        record->set_tier_type(game_logic::modules::RARE);
        record->set_level(5);
        return Reply::success(message.SerializeAsString(), 1000);
    });
    // Index 1 is the gatling module, as its level 2 confirms before the reload.
    ASSERT_EQ(eval("kept = inv:getModule(1) return kept:getLevel()"), "2");
    // True means the request was started; the new modules arrive later, while the test pumps.
    ASSERT_EQ(eval("return inv:requestCurrentModules()"), "true");
    ASSERT_TRUE(pumpUntil([] { return eval("return journal[1]") != "nil"; }));
    EXPECT_EQ(journal(), "onUpdatePower; onModuleInventoryUpdated true");
    // The error text comes back as the result of eval, so the test searches it for the reason.
    EXPECT_NE(eval("return kept:getLevel()").find("used after its inventory was loaded again"), std::string::npos);
    EXPECT_NE(eval("return inv:activateModule(kept)").find("used after its inventory was loaded again"),
              std::string::npos);
    // The inventory object itself outlives the reload and already shows the new module.
    EXPECT_EQ(eval("return inv:getModule(0):getLevel()"), "5");
}
}  // namespace
