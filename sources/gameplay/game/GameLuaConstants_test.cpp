/*
 * Checks the script constants from the Lua side: a fixture links the bindings, creates the shared
 * state and loads a bridge script, and the tests then evaluate short Lua snippets and compare the
 * printed answers with C++ values. One map of expected table sizes drives both the count test and
 * the comparison of two successive states. Protocol conversions are checked against the numbers
 * read from Lua, with their assertions captured and counted by expression text. The last test runs
 * the registries itself on a bare state, because it has to see the class tables before the
 * constants are written into them.
 */
#include "gameplay/game/GameLuaConstants.h"

#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"
#include "testing/LogCapture.h"
#include "lua/LuaTestEval.h"
#include "testing/TestPaths.h"

#include <lua.hpp>

#include <map>
#include <set>
#include <string>

namespace
{
using namespace qor_test;

// Gives every test a fresh script state on top of the game fixture. A test may destroy and
// recreate the state itself, as long as one is alive again when TearDown runs.
class GameConstantsTest : public GameAPITest
{
protected:
    void SetUp() override
    {
        GameAPITest::SetUp();
        // Linking comes before create, so that the state is filled from registries that already
        // know all the binding units.
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        // The test's own bridge lies outside the storages: the test, not a script, runs it.
        const std::string bridge = zyr_test::sourcePath("sources/gameplay/game/testdata/bridge.lua");
        // luaL_dofile answers 0 on success and otherwise leaves the error text on top of the
        // stack, which the failure message prints. A fatal failure in SetUp also keeps the test
        // body from running on a half-prepared state.
        ASSERT_EQ(luaL_dofile(luaZyr::getState(), bridge.c_str()), 0) << lua_tostring(luaZyr::getState(), -1);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the script state goes while the game fixture
        // beneath it still stands.
        luaZyr::destroy();
        GameAPITest::TearDown();
    }

    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }

    // "name=value" of every number field of the global `table`, sorted.
    static std::string dump(const std::string& table)
    {
        // The keys are sorted because pairs promises no order; a table with b = 2 and a = 1 gives
        // "a=1 b=2". Methods are skipped, so the text can be compared between two states, and a
        // missing table answers "missing" instead of raising.
        return eval("local t = " + table +
                    " if type(t) ~= 'table' then return 'missing' end "
                    "local keys = {} for k, v in pairs(t) do if type(v) == 'number' then "
                    "keys[#keys + 1] = k .. '=' .. v end end table.sort(keys) return table.concat(keys, ' ')");
    }

    // As a member it exists before SetUp and outlasts TearDown, so the counts cover the whole of
    // one test and start anew for the next.
    zyr_test::AssertCapture mAsserts;
};

// Every table with its number of constants: a missing constant, and two
// constants of one table under one name, change the count.
const std::map<std::string, int> kTableSizes = {
    {"StarBase", 16},
    {"resources", 4},
    {"Building", 66},
    {"BaseTotem", 2},
    {"Shield", 4},
    {"Garbage", 15},
    {"Decoration", 29},
    {"ResourceWS", 62},
    {"BaseAdvisor", 2},
    {"ResearchedUnlocks", 6},
    {"UnlockType", 14},
    {"UnlockState", 4},
    {"units", 26},
    {"heroes", 4},
    {"HeroAbility", 4},
    {"techs", 26},
    {"Module", 63},
    {"ModulesSupplyPacks", 4},
    {"Artifact", 23},
    {"ArtifactProtections", 5},
    {"MiniBoost", 8},
    {"AttackInfo", 7},
    {"AttackInfoAdsHelper", 4},
    {"MatchLogList", 3},
    {"Quest", 8},
    {"SpecialOffers", 37},
    {"DuelState", 4},
    {"WarGames", 7},
    {"CorporateWars", 7},
    {"BaseMassacre", 4},
    {"strongest_top", 5},
    {"DailyRewards", 11},
    {"Missions", 14},
    {"EventMissions", 2},
    {"PlayerRank", 20},
    {"SeasonState", 3},
    {"RecruitinigFilter", 5},
    {"RecruitingStatus", 4},
    {"Authorization", 3},
    {"debug_logic", 3},
    {"CardsShop", 3},
    {"Vip", 11},
    {"ShopOfferRewardItem", 39},
    {"gdpr", 3},
};

TEST_F(GameConstantsTest, EveryTableHoldsAllItsConstantsEachUnderItsOwnName)
{
    // Only number fields are counted, so the methods and the __index of a class table do not
    // disturb the total. If two of the four rows of resources shared a name, the second would
    // overwrite the first and the count would be 3.
    for (const auto& [table, size] : kTableSizes)
    {
        SCOPED_TRACE(table);
        EXPECT_EQ(eval("local n = 0 for k, v in pairs(" + table +
                       ") do if type(v) == 'number' then n = n + 1 end "
                       "end return n"),
                  std::to_string(size));
    }
}

TEST_F(GameConstantsTest, NamesAndValuesAsTheGameNumbersThemMisspellingsKept)
{
    // The values are written out as literals on purpose. A renumbering inside an enumeration's
    // range still passes the compile-time check of the rows, and only a literal here notices it.
    // One table can publish several enumerations, so equal values are normal: StarBase.stateSpace
    // and StarBase.ReplayBase are both 1.
    const struct
    {
        const char* constant;
        int value;
    } cases[] = {
        {"StarBase.modeEditor", 5},
        {"StarBase.numModes", 6},
        {"StarBase.stateSpace", 1},
        {"StarBase.ReplayBase", 1},
        {"StarBase.numReplayTypes", 6},
        {"resources.rtAntimatter", 2},
        {"Building.btWall", 22},
        {"Building.btSpacePlatform", 37},
        {"Building.btSpaceAmplifyingTower", 56},
        {"Building.numBuildingTypes", 57},
        {"Building.bgSpacePlatform", 6},
        {"BaseTotem.tpNumProperties", 1},
        {"Shield.stAfterBattle", 3},
        {"Garbage.gtOldGenerator", 13},
        {"Garbage.numGarbageTypes", 26},
        {"Decoration.dtFlagRus", 0},
        {"Decoration.dtFlagUSA", 18},
        {"Decoration.numDecorationTypes", 28},
        {"ResourceWS.DUEL_TICKET", 52},
        {"ResourceWS.numResourceWSTypes", 53},
        {"ResourceWS.CARD_BUILDING", 3},
        {"ResourceWS.numResourceGroups", 7},
        {"BaseAdvisor.atNum", 2},
        {"ResearchedUnlocks.numResearchedUnlockTypes", 5},
        {"UnlockType.REVENGE", 9},
        {"UnlockType.RAID", 13},
        {"UnlockType.NUM", 17},
        {"UnlockState.NOTLOADED", 0},
        {"units.atDailyUnits", 3},
        {"units.atHeal", 1},
        {"units.utProtoplasmemitter", 7},
        {"units.pttFavorite", 1},
        {"heroes.numTypes", 3},
        {"HeroAbility.numHeroAbilities", 3},
        {"techs.ttDurtyBomb", 8},
        {"techs.ttUnits", 2},
        {"techs.ogGroundHeroes", 9},
        {"Module.tHeroHealer_shield", 34},
        {"Module.numTypes", 35},
        {"Module.aPerfomance", 8},
        {"Module.tLegendary", 2},
        {"Module.numPersonalBonusTypes", 4},
        {"Artifact.tTowersReflection", 21},
        {"Artifact.numTypes", 22},
        {"ArtifactProtections.numExchangeOptionCostType", 4},
        {"MiniBoost.mbpUnitRecreation", 6},
        {"AttackInfo.sFinished", 6},
        {"AttackInfoAdsHelper.hrsCantUse", 2},
        {"MatchLogList.ltDefense", 1},
        {"Quest.atStarPortCapacity", 7},
        {"Quest.numActionTypes", 10},
        {"SpecialOffers.SOT_WHELL_OF_FORTUNE", 2},
        {"SpecialOffers.SOT_END", 7},
        {"SpecialOffers.PT_INN_APP_PURCHASE", 1},
        {"SpecialOffers.satCrystalsJeckpotAdd", 14},
        {"SpecialOffers.numSyncActionTypes", 19},
        {"SpecialOffers.numFortuneApplyType", 3},
        {"DuelState.dsFinished", 2},
        {"WarGames.wgsCountdown", 3},
        {"CorporateWars.FAIL_RESULTS", -1},
        {"CorporateWars.STATUS_NUM", 5},
        {"BaseMassacre.WAITING_RESULTS", 2},
        {"BaseMassacre.STATUS_NUM", 3},
        {"strongest_top.dsFinished", 4},
        {"DailyRewards.drBuilding", 4},
        {"DailyRewards.dsNotAvailable", 3},
        {"Missions.msComplete", 2},
        {"Missions.dmTypes", 11},
        {"EventMissions.NOTIFICATION_DONE", 1},
        {"PlayerRank.WarrantOfficer", 7},
        {"PlayerRank.GeneralOfGalaxy", 19},
        {"SeasonState.OutOfSeason", 1},
        {"RecruitinigFilter.PlayerRank", 1},
        {"RecruitinigFilter.None", 4},
        {"RecruitingStatus.Purchased", 4},
        {"Authorization.GAME_CENTER", 2},
        {"debug_logic.eDeactivate", 2},
        {"CardsShop.ptRandomCards", 2},
        {"Vip.atBlueCreditsBonus", 9},
        {"Vip.numAbilityTypes", 10},
        {"ShopOfferRewardItem.tTitan", 2},
        {"ShopOfferRewardItem.numShopOfferRewardItemItemTypes", 2},
        {"ShopOfferRewardItem.ritRandomTowerAritifactSet", 2},
        {"ShopOfferRewardItem.numShopOfferRewardItemRandomItemTypeTypes", 25},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.constant);
        // The comparison is between texts, so a constant has to print as a plain integer, with its
        // sign where it has one: CorporateWars.FAIL_RESULTS must read "-1".
        EXPECT_EQ(eval(std::string("return ") + c.constant), std::to_string(c.value));
    }
    // The ones the game has no constant for stay absent.
    EXPECT_EQ(eval("return tostring(Garbage.gtForestLittle1) .. tostring(BaseAdvisor.atSpecial) .. "
                   "tostring(UnlockType.CORPORATION_WAR) .. tostring(Quest.atJoinCorp)"),
              "nilnilnilnil");
}

TEST_F(GameConstantsTest, TheCountConstantsAreTheSizesOfTheEnumerationsOfThisBuild)
{
    // The expected side is the enumerator itself, not a literal. Together with the literals of the
    // test before, this ties the script's number, the enumeration and the written value to each
    // other.
    EXPECT_EQ(eval("return Building.numBuildingTypes"), std::to_string(gameAPI::buildings::numBuildingTypes));
    EXPECT_EQ(eval("return ResourceWS.numResourceWSTypes"), std::to_string(ResourceWS::numResourceWSTypes));
    EXPECT_EQ(eval("return units.numUnitTypes"), std::to_string(gameAPI::units::numUnitTypes));
    EXPECT_EQ(eval("return techs.numTechTypes"), std::to_string(gameAPI::techs::numTechTypes));
    EXPECT_EQ(eval("return resources.numResourceTypes"), std::to_string(resources::numResourceTypes));
}

// A number that scripts read from a table converts to the protocol's number
// by the game's own rules, and the values without one are reported.
TEST_F(GameConstantsTest, ProtocolNumbersFollowFromThePublishedValues)
{
    // std::stoi throws when the text does not begin with a number, so a constant that has vanished
    // fails the test instead of being converted as 0.
    const auto value = [](const char* constant) { return std::stoi(eval(std::string("return ") + constant)); };
    EXPECT_EQ(resources::toProtoResourceType(value("resources.rtTitan")), 1);
    EXPECT_EQ(resources::toProtoResourceType(value("resources.rtEnergy")), 2);
    EXPECT_EQ(resources::toProtoResourceType(value("resources.rtAntimatter")), 4);
    // 3 lies in the gap of the protocol's numbers, between energy at 2 and antimatter at 4. The
    // answer for it is the count constant, which is no resource.
    EXPECT_EQ(resources::fromProtoResourceType(3), value("resources.numResourceTypes"));
    // Exactly one: the valid conversions above must not have raised this assertion, and the
    // unknown number must have raised it.
    EXPECT_EQ(mAsserts.countExpression("!\"Unknown proto resource type!\""), 1);

    // The cases sit on both sides of the space platform, which is 37 in the game and has no
    // protocol number. Below it the protocol is one ahead, so btWall goes from 22 to 23; above it
    // the two agree, so btSpaceAmplifyingTower is 56 in both.
    const struct
    {
        const char* constant;
        int proto;
    } buildings[] = {
        {"Building.btHeadquarters", 1},          {"Building.btWall", 23},
        {"Building.btSpaceShuttle", 37},         {"Building.btGenerator_TT_am", 38},
        {"Building.btSpaceAmplifyingTower", 56},
    };
    for (const auto& b : buildings)
    {
        SCOPED_TRACE(b.constant);
        // Both directions are checked for each case, so a shift corrected in one conversion but
        // not in its inverse is noticed.
        EXPECT_EQ(gameAPI::buildings::typeToProto(value(b.constant)), b.proto);
        EXPECT_EQ(gameAPI::buildings::typeFromProto(b.proto), value(b.constant));
    }
    // Called for its assertion alone; the returned number is of no interest.
    gameAPI::buildings::typeToProto(value("Building.btSpacePlatform"));
    EXPECT_EQ(mAsserts.countExpression("!\"SpacePlatform is not a type of building proto!\""), 1);

    // Here too the protocol number is one ahead at the upper end: 53 comes back as DUEL_TICKET,
    // whose constant is 52.
    EXPECT_EQ(ResourceWS::fromProto(53), value("ResourceWS.DUEL_TICKET"));
    EXPECT_EQ(ResourceWS::fromProto(1), value("ResourceWS.HEADQUARTERS_CARD"));
}

TEST_F(GameConstantsTest, ClassTablesTakeTheirConstantsAndPlainTablesAreMadeByTheFirst)
{
    // Building is a class: its table is its metatable, so constants and
    // methods share it; resources is a plain table of numbers.
    EXPECT_EQ(eval("return Building.__index == Building and type(Building.getTypeName) == 'function' and "
                   "debug.getregistry().luaL_Building == Building"),
              "true");
    // In Lua, "and" yields its second operand when the first is true. The text "1" therefore
    // proves both that the table is its own __index and that modeGuest is in it.
    EXPECT_EQ(eval("return StarBase.__index == StarBase and StarBase.modeGuest"), "1");
    EXPECT_EQ(eval("return resources.__index == nil and getmetatable(resources) == nil"), "true");

    // A new state gets the same tables again.
    std::map<std::string, std::string> before;
    // The tables die with their state, so their contents are kept as text for the comparison.
    for (const auto& entry : kTableSizes)
        before[entry.first] = dump(entry.first);
    // The bindings are not linked again: the same registries have to be able to fill more than one
    // state in a process.
    luaZyr::destroy();
    luaZyr::create(nullptr);
    for (const auto& entry : kTableSizes)
    {
        SCOPED_TRACE(entry.first);
        EXPECT_EQ(dump(entry.first), before[entry.first]);
    }
}

// The registries run by hand on a bare state: every field that the classes
// put into their tables survives the constants.
TEST(GameConstantsRegistration, NoConstantOfAClassTableHidesAMethod)
{
    // There is no fixture here, so the test links the bindings itself and owns the state, which it
    // closes at the end.
    gameLuaExport::linkBindings();
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // Functions and classes run first and the constants are held back, so that the methods can be
    // listed before a constant could overwrite one.
    luaZyr::getLuaFuncsRegistry().run(L);
    luaZyr::getLuaClassesRegistry().run(L);
    // A class table is recognised by being its own __index; rawget keeps a metatable from
    // answering in its place. The result is one string of names such as Building.getTypeName,
    // parted by spaces.
    const char* kCollect =
        "local out = {} for name, t in pairs(_G) do if type(t) == 'table' and rawget(t, '__index') == t then "
        "for k, v in pairs(t) do if type(v) == 'function' then out[#out + 1] = name .. '.' .. k end end end end "
        "return table.concat(out, ' ')";
    ASSERT_EQ(luaL_dostring(L, kCollect), 0);
    // Copied into a std::string before the stack is cleared, since Lua may collect its own string
    // once nothing refers to it.
    const std::string methods = lua_tostring(L, -1);
    lua_settop(L, 0);
    luaZyr::getLuaEnumsRegistry().run(L);
    std::set<std::string> hidden;
    size_t at = 0;
    while (at < methods.size())
    {
        // For the last name find answers npos, which min cuts to the length. In "A.x B.y" the ends
        // are 3 and 7, and the next start, 8, lies past the length and stops the loop.
        const size_t end = std::min(methods.find(' ', at), methods.size());
        const std::string qualified = methods.substr(at, end - at);
        at = end + 1;
        // Building.getTypeName becomes type(Building['getTypeName']). The bracket form also takes
        // field names that the dot form would reject, such as Lua keywords.
        const std::string code = "return type(" + qualified.substr(0, qualified.find('.')) + "['" +
                                 qualified.substr(qualified.find('.') + 1) + "'])";
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0);
        if (std::string(lua_tostring(L, -1)) != "function")
            hidden.insert(qualified);
        lua_settop(L, 0);
    }
    // With an empty list the loop would check nothing and the test would pass without having
    // proved anything.
    EXPECT_FALSE(methods.empty());
    EXPECT_TRUE(hidden.empty()) << testing::PrintToString(hidden);
    lua_close(L);
}
}  // namespace
