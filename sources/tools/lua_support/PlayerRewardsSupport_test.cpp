// The rewards' and the VIP level's script classes: the helper's answers with
// and without the reward or the item, the massacre tables by index, claims,
// the pointer objects, the constant tables, and Vip through StarBaseHelper.
#include "tools/lua_support/PlayerRewardsSupport.h"

#include "gameAPI/logic/PlayerRewards/RewardsFixture.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaTestEval.h"
#include "lua/LuaZyr.h"
#include "testing/LogCapture.h"

#include <lua.hpp>

#include <string>

namespace
{
using namespace qor_test;
using gameAPI::PlayerReward;
using gameAPI::PlayerRewards;
using zyr_test::evalLua;

// Joins the rewards fixture with a live Lua state, so a test can prepare rewards in C++ and read
// them back through script expressions. The tests that need a base call load() themselves. Without
// that call the helpers run with no current base, which the first test relies on.
class RewardsBindingsTest : public RewardsTest
{
protected:
    void SetUp() override
    {
        // The rewards fixture comes up first, then the bindings are linked, and only then is the
        // state created. TearDown undoes this in reverse.
        RewardsTest::SetUp();
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
    }
    void TearDown() override
    {
        // The state goes first because its objects can point at records inside the loaded base,
        // and those must not outlive what the parent fixture tears down.
        luaZyr::destroy();
        RewardsTest::TearDown();
    }
    // One row of a table test. The code is a bare Lua expression, since expectAll puts the return
    // in front of it, and expected is the result as text: numbers in decimal, booleans as true or
    // false, a missing object as nil.
    struct Case
    {
        const char* code;
        const char* expected;
    };
    // Evaluates the rows in table order within one Lua state, so a row sees the side effects of
    // the rows before it. The array size is deduced from the argument. A mismatch prints the
    // expression and the loop goes on, so one run shows every wrong row.
    template <size_t N>
    void expectAll(const Case (&cases)[N])
    {
        for (const Case& c : cases)
            EXPECT_EQ(evalLua(std::string("return ") + c.code), c.expected) << c.code;
    }
    // NEW: a compensation (id 11) of crystals and a module, and a
    // corporation-massacre reward (id 12) with one corporation, a massacre
    // table of one player and a mini boost.
    void addSampleRewards()
    {
        // The module's tier is set to 1 here, yet the script reads it back as 0 through
        // getItemModule(1, 11, 1):getTier(), so the two sides number tiers differently.
        RewardItemMessage module = item(reward_kinds::MODULE, 1);
        module.mutable_module()->set_module_type(game_logic::modules::ModuleType(2));
        module.mutable_module()->set_tier_type(game_logic::modules::TierType(1));
        module.mutable_module()->set_level(1);
        // Item order matters: the crystals become index 0 and the module index 1, and the rows
        // below address them that way.
        RewardMessage compensation =
            reward(11, PlayerReward::COMPENSATION, {item(reward_kinds::CRYSTALS, 300), module});
        compensation.mutable_compensation_event_info()->set_title("Sorry");
        compensation.set_add_timestamp(4242);
        addProfileReward(compensation);
        // The boost is stored as type 7 in the message. In the script 7 is the answer for a
        // missing item, so the row for it checks only that the value read back is not 7.
        RewardItemMessage boost = item(reward_kinds::MINI_BOOST, 1);
        boost.set_mini_boost(game_logic::mini_boosts::MiniBoostType(7));
        RewardMessage massacre =
            reward(12, PlayerReward::CORPORATION_MASSACRE_REWARD, {resourceItem(ResourceWS::BLUE_CREDITS, 150), boost});
        // The corporations and the players sit in two separate event infos of the same reward. The
        // getCorpMassacre functions are checked against this one, the getPlayerMassacre functions
        // against the one filled further down.
        auto* info = massacre.mutable_corporation_massacre_event_info();
        info->set_place(2);
        auto* corp = info->add_corporations();
        corp->set_damage(700);
        corp->set_name("Wolves");
        corp->set_corporation_id("c-1");
        corp->mutable_logo()->set_bg(4);
        corp->mutable_logo()->set_bg_color("#112233");
        auto* player = massacre.mutable_massacre_event_info()->add_players();
        player->set_damage(55);
        player->set_name("Vega");
        // Grade 30 in the message reads back as rank 2 in the script, so the expected rank is a
        // converted value and not this number.
        player->mutable_player_rating_info()->set_grade(game_logic::ratings::Grade(30));
        // Added second, so id 12 is found at index 1 of the NEW list and id 11 at index 0.
        addProfileReward(massacre);
    }
};

TEST_F(RewardsBindingsTest, WithoutABaseEveryRowAnswersItsDefaultAfterAReport)
{
    zyr_test::AssertCapture asserts;
    // The defaults are not uniform: a reward counts as claimed, an id is -1, and counts and flags
    // are 0 or false.
    const Case cases[] = {
        {"PlayerRewardsHelper:getCount(PlayerRewards.NEW)", "0"},
        {"PlayerRewardsHelper:getRewardClaimed(1, 5)", "true"},
        {"PlayerRewardsHelper:getRewardId(1, 0)", "-1"},
        {"PlayerRewardsHelper:isPlayerSee()", "false"},
        {"PlayerRewardsHelper:loadEventsRewardsList(3)", "false"},
        {"PlayerRewardsHelper:getItemMiniBoostTarget(1, 5, 0)", "0"},
    };
    expectAll(cases);
    // Six rows must leave exactly six reports, so a function that checks the base twice, or
    // answers its default silently, fails here even when its value is right.
    EXPECT_EQ(asserts.countExpression("gStarBase != nullptr"), int(std::size(cases)));
}

TEST_F(RewardsBindingsTest, TheHelperReadsARewardAndItsItemsAndAnswersDefaultsWithoutThem)
{
    addSampleRewards();
    ASSERT_NE(load(), nullptr);
    // List kind 1 is PlayerRewards.NEW. Rewards are looked up per list: id 11 asked for in list 2
    // is not found and its type reads as 22, the value of RewardEventType_END. A missing reward
    // and a missing item can answer differently: getItemMiniBoostTarget gives 0 for the first and
    // -1 for the second.
    const Case cases[] = {
        {"PlayerRewardsHelper:getCount(PlayerRewards.NEW)", "2"},
        {"PlayerRewardsHelper:getCount(PlayerRewards.EVENTS)", "0"},
        {"PlayerRewardsHelper:getRewardId(PlayerRewards.NEW, 1)", "12"},
        {"PlayerRewardsHelper:getRewardId(PlayerRewards.NEW, 2)", "-1"},
        {"PlayerRewardsHelper:getRewardType(1, 11)", "0"},
        {"PlayerRewardsHelper:getRewardClaimed(1, 11)", "false"},
        {"PlayerRewardsHelper:getAddTimestamp(1, 11)", "4242"},
        {"PlayerRewardsHelper:getItemsCount(1, 11)", "2"},
        {"PlayerRewardsHelper:getItemType(1, 11, 0)", "1"},
        {"PlayerRewardsHelper:getItemPrizeCount(1, 11, 0)", "300"},
        {"PlayerRewardsHelper:getCompensationTitle(1, 11)", "Sorry"},
        {"PlayerRewardsHelper:getItemModule(1, 11, 1):getTier()", "0"},
        {"PlayerRewardsHelper:getItemModule(1, 11, 0)", "nil"},
        {"PlayerRewardsHelper:getItemMiniBoostType(1, 12, 1) ~= 7", "true"},
        {"PlayerRewardsHelper:getItemMiniBoostTarget(1, 12, 1) >= -1", "true"},
        {"PlayerRewardsHelper:getItemResourceWSType(1, 12, 0)", "40"},
        // An unknown id reads as claimed, of no event.
        {"PlayerRewardsHelper:getRewardClaimed(1, 999)", "true"},
        {"PlayerRewardsHelper:getRewardType(2, 11)", "22"},
        {"PlayerRewardsHelper:getCompensationTitle(1, 999)", ""},
        {"PlayerRewardsHelper:getItemsCount(1, 999)", "0"},
        {"PlayerRewardsHelper:getTournamentForTopPlayer(1, 999)", "false"},
        // Without the reward and without the item.
        {"PlayerRewardsHelper:getItemMiniBoostTarget(1, 999, 0)", "0"},
        {"PlayerRewardsHelper:getItemMiniBoostTarget(1, 11, 5)", "-1"},
        {"PlayerRewardsHelper:getItemMiniBoostType(1, 11, 5)", "7"},
        {"PlayerRewardsHelper:getItemType(1, 11, 5)", "14"},
        {"PlayerRewardsHelper:getItemArtifact(1, 11, 5)", "22"},
        {"PlayerRewardsHelper:getItemHeroCardType(1, 999, 0)", "3"},
        {"PlayerRewardsHelper:getItemHeroCloneType(1, 11, 9)", "3"},
        {"PlayerRewardsHelper:getItemResourceWSType(1, 11, 9)", "53"},
        {"PlayerRewardsHelper:getItemModule(1, 999, 1)", "nil"},
        {"PlayerRewardsHelper:getChipsCount(1, 11, 3)", "0"},
    };
    expectAll(cases);
}

TEST_F(RewardsBindingsTest, MassacreTablesAnswerByIndexAndTheRowDefaultsForABadOne)
{
    addSampleRewards();
    ASSERT_NE(load(), nullptr);
    // Each table holds one entry, so index 0 is the only good one. Index 1 and index -1 are both
    // out of range and must give the default: an empty name, damage 0, a nil logo or rank 20. An
    // unknown reward id gives the same defaults.
    const Case cases[] = {
        {"PlayerRewardsHelper:getCorpMassacreRewardCount(1, 12, false)", "100"},
        {"PlayerRewardsHelper:getCorpMassacreRewardCount(1, 12, true)", "50"},
        {"PlayerRewardsHelper:getCorpMassacrePlace(1, 12)", "2"},
        {"PlayerRewardsHelper:getCorpMassacreCorporationsCount(1, 12)", "1"},
        {"PlayerRewardsHelper:getCorpMassacreCorporationId(1, 12, 0)", "c-1"},
        {"PlayerRewardsHelper:getCorpMassacreCorporationName(1, 12, 0)", "Wolves"},
        {"PlayerRewardsHelper:getCorpMassacreCorporationDamage(1, 12, 0)", "700"},
        {"PlayerRewardsHelper:getCorpMassacreCorporationLogo(1, 12, 0):bg()", "4"},
        {"PlayerRewardsHelper:getCorpMassacreCorporationLogo(1, 12, 0):bgColor()", "#112233"},
        {"PlayerRewardsHelper:getCorpMassacreCorporationLogo(1, 12, 0):shapeColor()", ""},
        {"PlayerRewardsHelper:getPlayerMassacrePlayersCount(1, 12)", "1"},
        {"PlayerRewardsHelper:getPlayerMassacrePlayerName(1, 12, 0)", "Vega"},
        {"PlayerRewardsHelper:getPlayerMassacrePlayerDamage(1, 12, 0)", "55"},
        {"PlayerRewardsHelper:getPlayerMassacrePlayerRank(1, 12, 0)", "2"},
        // Past the table and without the reward.
        {"PlayerRewardsHelper:getCorpMassacreCorporationId(1, 12, 1)", ""},
        {"PlayerRewardsHelper:getCorpMassacreCorporationDamage(1, 12, -1)", "0"},
        {"PlayerRewardsHelper:getCorpMassacreCorporationLogo(1, 12, 3)", "nil"},
        {"PlayerRewardsHelper:getCorpMassacreCorporationLogo(1, 999, 0)", "nil"},
        {"PlayerRewardsHelper:getPlayerMassacrePlayerName(1, 12, 2)", ""},
        {"PlayerRewardsHelper:getPlayerMassacrePlayerRank(1, 12, 1)", "20"},
        {"PlayerRewardsHelper:getPlayerMassacrePlayerRank(1, 999, 0)", "20"},
    };
    expectAll(cases);
}

TEST_F(RewardsBindingsTest, ApplyingFromNewDropsTheRewardAndALoadArgumentMustBeANumber)
{
    addSampleRewards();
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // Taken before the reward is applied, because the check below measures the difference: the
    // reward's first item adds 300.
    const int32_t crystals = base->getCrystals();
    // Two statements with their own return, so this goes to evalLua directly instead of through
    // expectAll. The count falls from 2 to 1.
    EXPECT_EQ(evalLua("PlayerRewardsHelper:applyReward(PlayerRewards.NEW, 11) "
                      "return PlayerRewardsHelper:getCount(PlayerRewards.NEW)"),
              "1");
    EXPECT_EQ(base->getCrystals(), crystals + 300);
    // The reward has left the list, and an id that is not found reads as claimed, so scripts get
    // true without any record remaining.
    EXPECT_EQ(evalLua("return PlayerRewardsHelper:getRewardClaimed(PlayerRewards.NEW, 11)"), "true");
    // A string where a number is due is logged once but does not stop the call: it still returns
    // true and the list request starts.
    EXPECT_EQ(evalLua("return PlayerRewardsHelper:loadEventsRewardsList('league')"), "true");
    EXPECT_EQ(mLogLines.count("function must return a number, actual return type is [string]"), 1);
    EXPECT_TRUE(base->getPlayerRewards().isListRequesting());
}

TEST_F(RewardsBindingsTest, PointerObjectsOfARewardAndItsItem)
{
    addSampleRewards();
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // The pointer stays owned by the base. The script objects made from it refer to that record,
    // so nothing between here and the checks may remove the reward.
    PlayerReward* reward = base->getPlayerRewards().getReward(PlayerRewards::NEW, 12);
    ASSERT_NE(reward, nullptr);
    lua_State* L = luaZyr::getState();
    lua_support::pushBaseObject<PlayerReward>(L, reward);
    lua_setglobal(L, "reward");
    // getItem hands out a pointer to const while the push takes a mutable one, hence the cast.
    // Index 1 is the mini boost.
    lua_support::pushBaseObject<gameAPI::PlayerRewardItem>(L,
                                                           const_cast<gameAPI::PlayerRewardItem*>(reward->getItem(1)));
    lua_setglobal(L, "boost");
    // Index 7 is past the two items and gives the item defaults, 14 and 53. The boost object
    // answers the same kind of default when asked about something it does not hold: nil for a
    // module, 3 for a hero card, 53 for a resource. Passing the class table as self gives nil
    // instead of an error.
    const Case cases[] = {
        {"reward:getId()", "12"},
        {"reward:isCollected()", "false"},
        {"reward:getItemsCount()", "2"},
        {"reward:getItemType(0)", "13"},
        {"reward:getItemPrizeCount(0)", "150"},
        {"reward:getItemResourceWSType(0)", "40"},
        {"reward:getItemType(7)", "14"},
        {"reward:getItemResourceWSType(7)", "53"},
        {"reward:getStrongestTopRewardsCount()", "0"},
        {"boost:getRewardItemType()", "8"},
        {"boost:getModule()", "nil"},
        {"boost:getHeroCardType()", "3"},
        {"boost:getResourceWSType()", "53"},
        {"PlayerReward.getId(PlayerReward)", "nil"},
    };
    expectAll(cases);
}

TEST_F(RewardsBindingsTest, TheConstantTablesShareTheClassTables)
{
    // Constants and methods are read from the same table, so adding the constants must extend the
    // class table and not replace it. No base is loaded, as none of these rows calls a method.
    const Case cases[] = {
        {"PlayerRewardItem.HERO_CLONE", "12"},
        {"PlayerRewardItem.REWARD_FOR_CHOOSE_OFFER", "15"},
        {"PlayerRewardItem.BRONZE_CHEST", "3"},
        {"type(PlayerRewardItem.getCount)", "function"},
        {"PlayerReward.VIP_LEVELUP", "20"},
        {"PlayerReward.RewardEventType_END", "22"},
        {"type(PlayerReward.getStrongestTopDate)", "function"},
        {"PlayerRewards.NEW", "1"},
        {"PlayerRewards.RewardsListType_END", "3"},
        {"Vip.atBlueCreditsBonus", "9"},
        {"type(Vip.getLevel)", "function"},
    };
    expectAll(cases);
}

// Uses plain TEST because the method list is read directly in C++, with neither a Lua state nor a
// base.
TEST(RewardsRegistrationTest, TheHelpersVipRowComesBeforeItsArtifactProtections)
{
    const std::vector<luaL_Reg>& helper = gameLuaExport::getStarBaseHelperMethods();
    int32_t vip = -1, protections = -1;
    for (size_t i = 0; i < helper.size(); ++i)
    {
        const std::string name = helper[i].name;
        if (name == "getVip")
            vip = int32_t(i);
        else if (name == "getArtifactProtections")
            protections = int32_t(i);
    }
    // Needed before the comparison: with getVip absent, vip stays -1, and protections at index 0
    // would equal vip + 1 and pass.
    ASSERT_GE(vip, 0);
    EXPECT_EQ(protections, vip + 1);
}

TEST_F(RewardsBindingsTest, VipThroughTheStarBaseHelper)
{
    setVip(1, 90);
    addVipReward(reward_kinds::CRYSTALS, 30);
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // The last rows depend on their order: collecting is possible, then succeeds, then is no
    // longer possible. The earned crystals are read before that, while the 30 are still waiting.
    const Case cases[] = {
        {"StarBaseHelper:getVip():getLevel()", "1"},
        {"StarBaseHelper:getVip():getExp()", "90"},
        {"StarBaseHelper:getVip():getExpToNextLevel()", "100"},
        {"StarBaseHelper:getVip():getEarnedRewardInCrystals()", "30"},
        {"StarBaseHelper:getVip():getEarnedRewardInResourceWS(ResourceWS.RED_CREDITS)", "0"},
        {"StarBaseHelper:getVip():getAbilityTypeName(Vip.atHeroUpgradeSpeedup)", "heroes_upgrade"},
        {"StarBaseHelper:getVip():getAbilityTypeName(10)", ""},
        {"StarBaseHelper:getVip():getInfo_maxLevel()", "3"},
        {"StarBaseHelper:getVip():getInfo_expForLevel(3)", "300"},
        {"StarBaseHelper:getVip():getInfo_abilityValue(1, Vip.atUnitUpgradeSpeedup)", "100"},
        {"StarBaseHelper:getVip():getInfo_abilityMinLevel(Vip.atAMGenFromTitanSpeedup)", "123"},
        {"StarBaseHelper:getVip():getInfo_levelUpRewardInCrystals(2)", "50"},
        {"StarBaseHelper:getVip():getInfo_levelUpRewardInResourceWS(3, ResourceWS.BLUE_CREDITS)", "9"},
        {"StarBaseHelper:getVip():getInfo_expForPurchase('crystals_pack_1')", "150"},
        {"StarBaseHelper:getVip():canCollectLevelUpReward()", "true"},
        {"StarBaseHelper:getVip():collectLevelUpReward()", "true"},
        {"StarBaseHelper:getVip():canCollectLevelUpReward()", "false"},
        {"Vip.getLevel(Vip)", "nil"},
    };
    expectAll(cases);
}
}  // namespace
