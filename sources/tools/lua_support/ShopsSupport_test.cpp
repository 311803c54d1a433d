// The script side of the small shops and offer rewards: AchievementsHelper,
// ShopOfferReward and its items (which keep their reward alive), the
// "resourceWS_" globals, the three shops, RewardForChooseOffer through
// StarBaseHelper, and the purchase globals.
#include "tools/lua_support/ShopsSupport.h"

#include "common/config/Config.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "core/file/File.h"
#include "gameAPI/logic/PlayerRewards/RewardsFixture.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaTestEval.h"
#include "lua/LuaZyr.h"
#include "network/purchase/Purchase.h"
#include "testing/LogCapture.h"

#include "how_offers.pb.h"

#include <lua.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using zyr_test::evalLua;

// Products handed to the fake store, in order. The platform hooks are plain functions, so what
// they record has to live in globals, which SetUp resets.
std::vector<std::string> gStarted;
// Null means that the store has not been asked yet; a test calls it to play the store's answer.
platform::ResultCallback gProductCallback = nullptr;
// Accepts the purchase but never calls the result callback, so a started purchase stays open for
// the rest of the test.
int32_t storeStart(const char* product, const void*, bool, platform::ResultCallback)
{
    gStarted.push_back(product);
    return 1;
}
int32_t storeRequestInfo(const char* const*, int32_t, const char* const*, int32_t, platform::ResultCallback callback)
{
    // Keeps the callback instead of answering at once, so a test can look at the shop both before
    // and after the store's answer.
    gProductCallback = callback;
    return 1;
}
int32_t reachable()
{
    return 1;
}

// Store items: crys500 with a "custom" amount, dblCrys5 without one.
constexpr const char* kStoreItems = R"(<?xml version="1.0"?><plist version="1.0"><dict><key>items</key><dict>
  <key>crys500</key><dict><key>custom</key><dict><key>amount</key><integer>500</integer>
    <key>old_amount</key><integer>400</integer></dict></dict>
  <key>dblCrys5</key><dict><key>def_price</key><string>$5.00</string></dict>
</dict></dict></plist>)";

// Prepares the fake store, the configs, a corporation in the profile and a fresh Lua state. It
// does not load the base: a test first adds what it needs to mProfile and then calls load().
class ShopsBindingsTest : public RewardsTest
{
protected:
    void SetUp() override
    {
        RewardsTest::SetUp();
        gStarted.clear();
        gProductCallback = nullptr;
        // The hooks go in before the configs event fired below, because that event can already
        // make the purchase code ask the store for its products.
        platform::setStartPurchase(storeStart);
        platform::setRequestProductInfo(storeRequestInfo);
        platform::setIsNetworkReachable(reachable);
        // An earlier test's product information is not this one's.
        file::remove(file::stDocuments, purchase::cacheFileName().c_str());
        plist::Element* root = plist::load(kStoreItems, uint32_t(strlen(kStoreItems)));
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(config::setConfig(config::kConfigPurchases, root, config::MD5Text()));
        // The event's mask has one bit for each config; it is widened to 64 bits before the shift.
        // The new config must be set first, since listeners read it when the event arrives.
        uint64_t mask = uint64_t(1) << config::kConfigPurchases;
        event::fireEvent(EVENT_CONFIGS_APPLIED, &mask);

        addConfig("achievements", [](plist::Elem root) {
            plist::Elem walls = plist::addArray(root, "destroy_walls");
            for (int32_t star = 0; star < 3; ++star)
            {
                plist::Elem entry = plist::addDict(walls, nullptr);
                // Gives the targets 50, 100 and 150 for stars 0, 1 and 2, on which the percentages
                // and claims in the tests rest.
                plist::addInt(entry, "target", 50 * (star + 1));
                plist::addInt(entry, "crystals", 10);
                plist::addInt(entry, "exp", 5);
            }
        });
        addConfig("corporations", [](plist::Elem root) {
            plist::Elem pack = plist::addDict(plist::addDict(root, "corp_crystals_pack"), "small");
            plist::addInt(pack, "crystals_cost", 100);
            plist::addInt(pack, "corp_crystals", 40);
            plist::addInt(pack, "corp_crystals_free", 5);
        });
        addConfig("supply_packs", [](plist::Elem root) {
            plist::Elem pack = plist::addDict(plist::addDict(root, "module_packs"), "towers_pack");
            plist::addBool(pack, "visible", true);
            plist::addString(pack, "cost_resource", "crystals");
            plist::addInt(pack, "cost", 90);
            plist::Elem slot = plist::addDict(plist::addArray(pack, "slots_info"), nullptr);
            plist::Elem content = plist::addDict(slot, "slot_content_chance");
            // Hero cards have no chance at all, so the slot's type is expected to be the module
            // one, 0.
            plist::addFloat(content, "module", 0.5f);
            plist::addFloat(content, "hero_cards", 0.0f);
            plist::Elem tiers = plist::addDict(slot, "tier_type_chance");
            // All three chances are 0, yet the tests expect 0 as the rarest tier and 2 as the
            // simplest.
            plist::addFloat(tiers, "simple", 0.0f);
            plist::addFloat(tiers, "rare", 0.0f);
            plist::addFloat(tiers, "legendary", 0.0f);
        });
        // Puts the player into a corporation, because canBuyPack and buyPack work through the
        // base's corporation info.
        auto* corporation = mProfile.mutable_corporation_info();
        corporation->set_corporation_id("C1");
        corporation->set_name("Corp");
        corporation->set_level(1);
        corporation->set_trophies(0);
        corporation->set_player_position("member");
        // The bindings are linked before the Lua state is created, and both come before load().
        // That order works because the bindings look the base up at each call.
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
    }
    void TearDown() override
    {
        // The Lua state goes first, while the base still exists, since script objects may point
        // into it. The hooks are then cleared so that later tests do not reach these fakes.
        luaZyr::destroy();
        platform::setStartPurchase(nullptr);
        platform::setRequestProductInfo(nullptr);
        platform::setIsNetworkReachable(nullptr);
        RewardsTest::TearDown();
    }
    // Writes to the profile message only, so it has no effect on a base that is already loaded:
    // call it before load().
    void addAchievement(const char* name, uint32_t stars, uint32_t progress)
    {
        auto* entry = mProfile.add_achievements();
        entry->set_achievement_key(name);
        entry->set_star(stars);
        entry->set_progress(progress);
    }
    struct Case
    {
        // Must be a Lua expression, not a statement, because expectAll puts "return " in front of
        // it.
        const char* code;
        const char* expected;
    };
    template <size_t N>
    void expectAll(const Case (&cases)[N])
    {
        // The rows share one Lua state and one base and run in order, so a row that claims, buys
        // or collects changes what the rows after it see.
        for (const Case& c : cases)
            EXPECT_EQ(evalLua(std::string("return ") + c.code), c.expected) << c.code;
    }
    std::vector<PostedAction> flushed()
    {
        // Forces the queued actions out and lets the exchange settle before reading them. The list
        // is then cleared, so a second call in the same test returns just what was posted in
        // between.
        gameAPI::protocol::sendActionsForced(false);
        settle();
        std::vector<PostedAction> all = postedActions();
        gPosted.clear();
        return all;
    }
    // Lives as long as the test and collects failed checks, so that a test can count them by their
    // expression.
    zyr_test::AssertCapture mAsserts;
};

TEST_F(ShopsBindingsTest, AchievementsHelperAnswersForTheCurrentBaseAndClaims)
{
    // Place 0 has 20 of the 50 needed for its first star, which makes 40 percent and no claim.
    // Place 1 already has one star and 100 of the 100 for its second, so it can be claimed.
    addAchievement("destroy_walls", 0, 20);
    addAchievement("destroy_walls", 1, 100);
    ASSERT_NE(load(), nullptr);
    // Taken before the claims, so that the comparison below measures the reward alone.
    const int32_t crystals = gameAPI::profile::getStarBaseRef().getCrystals();
    expectAll({
        {"AchievementsHelper:getNum()", "2"},
        {"AchievementsHelper:getName(1)", "destroy_walls"},
        {"AchievementsHelper:getCompletePercent(0)", "40"},
        {"AchievementsHelper:getNumStars(1)", "1"},
        {"AchievementsHelper:getProgress(1)", "100"},
        {"AchievementsHelper:canClaimReward(0)", "false"},
        {"AchievementsHelper:claimReward(0)", "false"},
        {"AchievementsHelper:getName(5)", ""},
        {"AchievementsHelper:getInfo_target('destroy_walls', 2)", "150"},
        {"AchievementsHelper:getInfo_crystals('destroy_walls', 0)", "10"},
        {"AchievementsHelper:getInfo_exp('destroy_walls', 1)", "5"},
        {"AchievementsHelper:claimReward(1)", "true"},
        {"AchievementsHelper:getNumStars(1)", "2"},
    });
    // One star's reward is 10 crystals. The refused claim on place 0 must neither pay nor post an
    // action, hence the single action expected next.
    EXPECT_EQ(gameAPI::profile::getStarBaseRef().getCrystals(), crystals + 10);
    EXPECT_EQ(names(flushed()), std::vector<std::string>{"achievement_claim_reward"});
}

TEST_F(ShopsBindingsTest, RewardItemsReadByIndexAndKeepTheirRewardAlive)
{
    ASSERT_NE(load(), nullptr);
    game_logic::how_offers::OfferReward message;
    message.set_flag(false);
    message.set_value(0);
    RewardItemMessage crystals = item(reward_kinds::CRYSTALS, 500);
    *message.add_items() = crystals;
    // The message says 0 modules, but the item is expected to report a count of 1.
    RewardItemMessage module = item(reward_kinds::MODULE, 0);
    // Type numbers in the message are one higher than those scripts see: ModuleType(2) comes back
    // as getType() 1.
    module.mutable_module()->set_module_type(game_logic::modules::ModuleType(2));
    module.mutable_module()->set_tier_type(game_logic::modules::TierType(1));
    module.mutable_module()->set_level(1);
    *message.add_items() = module;
    gameAPI::ShopOfferReward reward;
    ASSERT_TRUE(reward.load(message));
    lua_State* L = luaZyr::getState();
    lua_support::pushShopOfferRewardCopy(L, reward);
    // Pops the object from the stack, so the global is the script's one reference to the copy.
    // Setting it to nil later leaves just the item and module objects to hold it.
    lua_setglobal(L, "reward");

    // Item 0 is crystals, so its resource and artifact getters answer with their none values, 53
    // and 22. Index 2 is one past the end and gives nil.
    expectAll({
        {"reward:getItemsCount()", "2"},
        {"reward:getItem(0):getType()", "1"},
        {"reward:getItem(0):getCount()", "500"},
        {"reward:getItem(1):getType() == ShopOfferRewardItem.tModule", "true"},
        {"reward:getItem(1):getCount()", "1"},
        {"reward:getItem(1):getModule():getType()", "1"},
        {"reward:getItem(0):getResourceWSType()", "53"},
        {"reward:getItem(0):getArtifactType()", "22"},
        {"reward:getItem(2)", "nil"},
        {"ShopOfferRewardItem.numShopOfferRewardItemRandomItemTypeTypes", "25"},
    });
    // The items outlive the script's last reference to their copy, and the
    // list growing under them.
    ASSERT_EQ(evalLua("first = reward:getItem(0); mod = reward:getItem(1):getModule(); "
                      "reward:addReward(reward); count = reward:getItemsCount(); reward = nil; "
                      "collectgarbage(); collectgarbage(); return count"),
              "4");
    // The item is looked up again by its index 0 in a list that has grown from 2 to 4. The module
    // is reached through its chain of environments: module object, item object, reward copy.
    expectAll({{"first:getCount()", "500"}, {"mod:getType()", "1"}});
    // Anything but a reward is a script error.
    EXPECT_EQ(evalLua("local r = first; return pcall(function() return ShopOfferReward.addReward(nil, 5) end)"),
              "false");
}

TEST_F(ShopsBindingsTest, ResourceWSGlobalsGoBothWaysWithTheirNoneValues)
{
    // No base is loaded in this test: these globals are pure lookups. The rows with 53 check that
    // the none value of one side maps to the none value of the other, in both directions.
    expectAll({
        {"resourceWS_getResourceTypeName(39)", "red_credits"},
        {"resourceWS_getResourceTypeByName('red_credits')", "39"},
        {"resourceWS_getResourceTypeByName('no_such')", "53"},
        {"resourceWS_getResourceTypeName(99)", ""},
        {"resourceWS_getCardTypeForHero(3)", "53"},
        {"resourceWS_getHeroType(53)", "3"},
        {"resourceWS_getResourceGroup(39) == ResourceWS.CREDITS", "true"},
        {"resourceWS_getBuildingType(53)", "57"},
        {"resourceWS_getUnitType(53)", "10"},
        {"resourceWS_getTechType(53)", "10"},
        {"resourceWS_getCardTypeForUnit(10)", "53"},
        {"resourceWS_getCardTypeForTech(10)", "53"},
        {"resourceWS_getCardTypeForBuilding(57)", "53"},
        {"ResourceWS.numResourceWSTypes", "53"},
    });
}

TEST_F(ShopsBindingsTest, StoreCrystalPacksGoToTheStoreAndOtherNamesToTheBasesShop)
{
    ASSERT_NE(load(), nullptr);
    // A precondition of the canBuyResource row for dblCrys5: that answer is isReady() itself, so a
    // queue that is not ready would look like a fault in the binding.
    ASSERT_TRUE(purchase::isReady());
    expectAll({
        {"ResourcesShop:canBuyResource('dblCrys5')", "true"},
        {"ResourcesShop:canBuyResource('titan_pack_10')", "true"},
        {"ResourcesShop:getShopItemResourceType('titan_pack_10')", "0"},
        {"ResourcesShop:getCrystalTypeName()", "crystals"},
        {"ResourcesShop:getResourceTypeByName('energy')", "1"},
        {"ResourcesShop:getInAppPurchasePrice('crys500')", "nil"},
        {"ResourcesShop:getInAppPurchaseAmount('crys500')", "0"},  // no product information yet
    });
    // With the store's product information, its price and the custom amounts.
    // The configs' arrival has asked the store already.
    if (!gProductCallback)
    {
        ASSERT_TRUE(purchase::requestProductInfo());
    }
    // The callback is called directly below, so a null must end the test here instead of crashing
    // it.
    ASSERT_NE(gProductCallback, nullptr);
    purchase::ProductInfoResult info[2];
    // The prices differ from the config's def_price on purpose of the check: the shop is to show
    // the store's text unchanged, euro sign and comma included.
    info[0].productId = "crys500";
    info[0].price = "4,99 €";
    info[1].productId = "dblCrys5";
    info[1].price = "5,00 €";
    gProductCallback(2, info);
    expectAll({
        {"ResourcesShop:getInAppPurchasePrice('crys500')", "4,99 €"},
        {"ResourcesShop:getInAppPurchaseAmount('crys500')", "500"},
        {"ResourcesShop:getInAppPurchaseOldAmount('crys500')", "400"},
        {"ResourcesShop:getInAppPurchaseAmount('dblCrys5')", "0"},
    });
    // crys500 is purchase item 0 and so within the store range: the purchase is seen by the fake
    // store under its product name.
    EXPECT_EQ(evalLua("return ResourcesShop:buyResource('crys500')"), "true");
    EXPECT_EQ(gStarted, std::vector<std::string>{"crys500"});
    // While the store's purchase runs the queue is not ready for another.
    EXPECT_EQ(evalLua("return ResourcesShop:canBuyResource('dblCrys5')"), "false");
}

TEST_F(ShopsBindingsTest, CorporationAndSupplyPacksForwardToTheirRecords)
{
    ASSERT_NE(load(), nullptr);
    expectAll({
        {"CorporationCrystalsShop:getPacksCount()", "1"},
        {"CorporationCrystalsShop:getPackName(0)", "small"},
        {"CorporationCrystalsShop:getPackCost('small')", "100"},
        {"CorporationCrystalsShop:getPackAmount('small')", "40"},
        {"CorporationCrystalsShop:getPackFreeAmount('small')", "5"},
        {"CorporationCrystalsShop:canBuyPack('small')", "true"},
        {"CorporationCrystalsShop:buyPack('small')", "true"},
        {"ModulesSupplyPacksShop:getPacksCount()", "1"},
        {"ModulesSupplyPacksShop:getPackName(0)", "towers_pack"},
        {"ModulesSupplyPacksShop:isPackVisible('towers_pack')", "true"},
        {"ModulesSupplyPacksShop:isPackByCrystals('towers_pack')", "true"},
        {"ModulesSupplyPacksShop:getPackCost('towers_pack')", "90"},
        {"ModulesSupplyPacksShop:getPackModuleType('towers_pack')", "nil"},
        {"ModulesSupplyPacksShop:getPackSlotsNum('towers_pack')", "1"},
        {"ModulesSupplyPacksShop:getPackSlotType('towers_pack', 0)", "0"},
        {"ModulesSupplyPacksShop:getPackSlotRarestTier('towers_pack', 0)", "0"},
        {"ModulesSupplyPacksShop:getPackSlotSimplestTier('towers_pack', 0)", "2"},
    });
    const std::vector<PostedAction> actions = flushed();
    // buyPack is the one call above that posts; reading the supply packs must add nothing.
    ASSERT_EQ(names(actions), std::vector<std::string>{"buy_corp_crystals"});
    // The prefix in a posted value tells its kind: "s:" for a text here, "i:" for an integer in
    // the choose-one test.
    EXPECT_EQ(actions[0].args, (std::vector<std::pair<std::string, std::string>>{{"pack_name", "s:small"}}));
}

TEST_F(ShopsBindingsTest, TheChooseOneOfferIsReachedThroughTheStarBaseHelper)
{
    auto* offer = mProfile.mutable_reward_for_choose_offer();
    offer->set_duration(600);
    // Types as scripts see them, with their costs; the message wants them one higher, hence type +
    // 1 below.
    for (auto [type, cost] : {std::pair{4, 30u}, std::pair{7, 60u}, std::pair{9, 90u}})
    {
        auto* entry = offer->add_items();
        RewardItemMessage reward = item(reward_kinds::ARTIFACT, 1);
        reward.set_artifact_type(game_logic::modules::ArtifactType(type + 1));
        *entry->mutable_reward_item() = reward;
        entry->set_cost(cost);
    }
    ASSERT_NE(load(), nullptr);
    // Stores the object in a Lua global, since the rows that follow all go through "offer".
    ASSERT_EQ(evalLua("offer = StarBaseHelper:getRewardForChooseOffer(); return offer ~= nil"), "true");
    // The order matters: before the first choice the offer is free and has expiry 0. After
    // collectReward(7) further choices cost crystals and the 600 seconds are running, so
    // isForCrystals and the timestamp change.
    expectAll({
        {"offer:isActive()", "true"},
        {"offer:isForCrystals()", "false"},
        {"offer:getRewardsCount()", "3"},
        {"offer:getRewardIndex(9)", "2"},
        {"offer:getRewardIndex(12)", "-1"},
        {"offer:getReward(1):getArtifactType()", "7"},
        {"offer:getReward(5)", "nil"},
        {"offer:isCollected(5)", "true"},
        {"offer:getCost(2)", "90"},
        {"offer:getCost(5)", "0"},
        {"offer:getDuration()", "600"},
        {"offer:getExpiredTimestamp()", "0"},
        {"offer:collectReward(7)", "true"},
        {"offer:isAnyCollected()", "true"},
        {"offer:isForCrystals()", "true"},
        {"offer:getExpiredTimestamp() > 0", "true"},
    });
    const std::vector<PostedAction> actions = flushed();
    ASSERT_EQ(names(actions), std::vector<std::string>{"choose_reward"});
    // The server gets the place in the list, not the type: artifact 7 is the second entry, hence
    // 1.
    EXPECT_EQ(actions[0].args, (std::vector<std::pair<std::string, std::string>>{{"reward_item_id", "i:1"}}));
}

TEST_F(ShopsBindingsTest, PurchaseGlobalsNameItemsAndRefuseOutsideTheList)
{
    ASSERT_NE(load(), nullptr);
    // Drops whatever was captured during loading, so that the count below covers only the calls of
    // this test.
    mAsserts.clear();
    expectAll({
        {"getPurchaseItemName(31)", "dblCrys5"},
        {"getPurchaseItemName(PurchaseItem.piCrystal1200)", "crys1200"},
        {"getPurchaseItemName(PurchaseItem.piDoubleCrystals14000)", "dblCrys14000"},
        {"getPurchaseItemName(PurchaseItem.piSpecialOffer2StarterPack)", "special_offer_2_starter_pack"},
        {"getPurchaseItemName(PurchaseItem.dblCrys100)", "dblCrys100"},
        {"getPurchaseItemName(PurchaseItem.numPurchaseItems)", ""},
        {"getPurchaseItemName(46)", ""},
        {"startPurchase(46)", "false"},
        {"startPurchase(0)", "true"},
    });
    // The three are getPurchaseItemName with numPurchaseItems and with 46, and startPurchase with
    // 46.
    EXPECT_EQ(mAsserts.countExpression("item < numPurchaseItems"), 3);
    // Item 0 alone arrives at the store; the refused 46 must leave no trace there.
    EXPECT_EQ(gStarted, std::vector<std::string>{"crys500"});
}

// The sample scene's panels and steps on this base: what they journal.
TEST_F(ShopsBindingsTest, TheSampleSceneShowsClaimsTakesAndBuys)
{
    // 60 of 50 is past the target, so the panel is expected to show the percentage capped at 100
    // and the reward as ready to claim.
    addAchievement("destroy_walls", 0, 60);
    auto* offer = mProfile.mutable_reward_for_choose_offer();
    offer->set_duration(600);
    for (auto [type, cost] : {std::pair{4, 30u}, std::pair{7, 60u}})
    {
        auto* entry = offer->add_items();
        RewardItemMessage reward = item(reward_kinds::ARTIFACT, 1);
        reward.set_artifact_type(game_logic::modules::ArtifactType(type + 1));
        *entry->mutable_reward_item() = reward;
        entry->set_cost(cost);
    }
    ASSERT_NE(load(), nullptr);
    // GameEvents.write is replaced before the scene is loaded, so its output lands in a Lua table
    // that the test can read back.
    ASSERT_EQ(evalLua("journal = {}; GameEvents = {write = function(line) journal[#journal + 1] = line end}; "
                      "return true"),
              "true");
    // The scene is read from the source tree, outside the storages: the test, not a script, runs it.
    ASSERT_EQ(luaL_dofile(luaZyr::getState(), qor_test::dataPath("scripts/ui/ShopsScene.lua").c_str()), 0)
        << lua_tostring(luaZyr::getState(), -1);
    ASSERT_EQ(evalLua("return ShopsScene ~= nil"), "true");
    // The order is part of the test: a panel is opened before its action, and "ch_take" comes
    // twice because the first choice is free and the second is paid.
    for (const char* button : {"achieve", "ach_claim", "choose", "ch_take", "ch_take", "shops", "sh_buy"})
        ASSERT_EQ(evalLua(std::string("return ShopsScene.onButtonClicked('") + button + "')"), "true") << button;
    const std::string journal = evalLua("return table.concat(journal, '\\n')");
    // Each text is searched for anywhere in the journal, so additional lines do no harm and the
    // order of the lines is not checked here.
    for (const char* line :
         {"achieve panel: destroy_walls: 0 stars, 100%, next star 60 of 50 for 10 crystals (claim)",
          "achievement claim destroy_walls: true, 1 stars",
          "choose-one offer: active true, free, expiry 0 (600 s after the first choice) |   artifact 4: free",
          "choose take artifact 4 (free): true", "choose take artifact 7 (paid): true",
          "corp pack small: 40 + 5 corp crystals for 100 crystals",
          "supply towers_pack: tier 3, 90 crystals, slots module 2-0", "store crys500: no price, 0 crystals",
          "shops buy titan_pack_10: true, small: true, store crys500: true"})
        EXPECT_NE(journal.find(line), std::string::npos) << line << "\n" << journal;
    EXPECT_EQ(gStarted, std::vector<std::string>{"crys500"});
    // Here the order does count and follows the clicks. The crys500 purchase is absent because it
    // went to the store, not into the action queue.
    EXPECT_EQ(names(flushed()), (std::vector<std::string>{"achievement_claim_reward", "choose_reward", "choose_reward",
                                                          "resource_buy_v2", "buy_corp_crystals"}));
}
}  // namespace
