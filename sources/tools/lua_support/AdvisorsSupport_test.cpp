#include "tools/lua_support/AdvisorsSupport.h"

#include "gameAPI/logic/advisors/testing/AdvisorsFixture.h"
#include "lua/LuaTestEval.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace qor_test;
using gameAPI::StarBase;
using zyr_test::evalLua;

class AdvisorsSupportTest : public AdvisorTest
{
protected:
    void SetUp() override
    {
        AdvisorTest::SetUp();
        addAdvisorConfigs({}, "1d");
        addConfig("mini_boosts", [](plist::Elem root) {
            plist::Elem boost = plist::addDict(plist::addDict(root, "boosts"), "PROD_TITAN");
            plist::addString(boost, "duration", "90m");
            plist::Elem level = plist::addDict(plist::addArray(boost, "level_info"), nullptr);
            plist::addInt(level, "value", 40);
            plist::addInt(level, "crystals_price", 25);
        });
        auto* record = adviser(false);
        record->set_is_enabled(true);
        record->set_id(1);
        record->set_finish_time(kNow + 100);
        record->set_amount(1);
        record->set_level(3);
    }
};

TEST_F(AdvisorsSupportTest, ScriptsReachTheAdvisorsAndTheOneEndingFirst)
{
    StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    const std::pair<const char*, const char*> rows[] = {
        {"return StarBaseHelper:getPremiumAdvisor():getAdvisorTimeLeft()", "100"},
        {"return StarBaseHelper:getPremiumAdvisor():getLevel() == PremiumAdvisor.alLevel3", "true"},
        {"return StarBaseHelper:getPremiumAdvisor():isActiveBonus(PremiumAdvisor.btLoot)", "true"},
        {"return StarBaseHelper:getPremiumAdvisor():getExchangeRatio()", "1"},
        {"return StarBaseHelper:getSpecialAdvisor():isActive()", "false"},
        {"return PremiumAdvisor:getFullTime()", "86400"},
        {"return PremiumAdvisor:getInfo_LootIncreaseCoeff(PremiumAdvisor.alLevel3)", "0.30000001192093"},
        {"return PremiumAdvisor.numAdvisorLevels .. ' ' .. PremiumAdvisor.numBonusTypes", "5 6"},
        {"return StarBaseHelper:getPremiumAdvisor():getNumDestResourceAfterExchange(0, 1, 7)", "7"},
        {"return StarBaseHelper:getActiveAdvisorWithMinTimeLeft():getLevel()", "2"},
    };
    for (auto [code, expected] : rows)
        EXPECT_EQ(evalLua(code), expected) << code;
    // Neither active: nil; both: the one with less time, the premium one on a tie.
    base->getPremiumAdvisor().setAdvisorTimeLeft(0);
    EXPECT_EQ(evalLua("return StarBaseHelper:getActiveAdvisorWithMinTimeLeft()"), "nil");
    base->getSpecialAdvisor().setAdvisorTimeLeft(50);
    EXPECT_EQ(evalLua("return StarBaseHelper:getActiveAdvisorWithMinTimeLeft():getAdvisorTimeLeft()"), "50");
    base->getPremiumAdvisor().setAdvisorTimeLeft(40);
    EXPECT_EQ(evalLua("return StarBaseHelper:getActiveAdvisorWithMinTimeLeft():getAdvisorTimeLeft()"), "40");
    base->getSpecialAdvisor().setAdvisorTimeLeft(40);
    EXPECT_EQ(evalLua("return StarBaseHelper:getActiveAdvisorWithMinTimeLeft() == nil"), "false");
    base->getSpecialAdvisor().setAdvisorTimeLeft(30);
    base->getPremiumAdvisor().setAdvisorTimeLeft(30);
    // On a tie the premium one: its level tells.
    EXPECT_EQ(evalLua("return StarBaseHelper:getActiveAdvisorWithMinTimeLeft():getLevel()"), "2");
    // The exchange through the script object.
    EXPECT_EQ(evalLua("return StarBaseHelper:getPremiumAdvisor():exchangeResource(0, 50, 1)"), "true");
    EXPECT_EQ(base->getResource(resources::energy), 9950);
}

TEST_F(AdvisorsSupportTest, BoostHelpersBuyAndReadTheCurrentBasesBoosts)
{
    StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    const int32_t crystals = base->getCrystals();
    const std::pair<const char*, const char*> rows[] = {
        {"return MiniBoostsHelper:getBoostPrice(MiniBoost.mbpResourceProduce, 0)", "25"},
        {"return MiniBoostsHelper:config_getBoostValue(3, 0)", "40"},
        {"return MiniBoostsHelper:config_getBoostDuration(3, 0)", "1"},
        {"return MiniBoostsHelper:config_getMinHQLevel()", "1"},
        {"return MiniBoostsHelper:getBoostValue(3, 0)", "0"},
        {"return MiniBoostsHelper:getBoostEndTimestamp(3, 0)", "0"},
        {"MiniBoostsHelper:onBuy(3, 0) return MiniBoostsHelper:getBoostValue(3, 0)", "40"},
        {"return MiniBoostsHelper:getBoostEndTimestamp(3, 0)", "10400"},
        {"MiniBoostsHelper:onFinish(3, 0) return MiniBoostsHelper:getBoostValue(3, 0)", "40"},
        {"return DroneBonusesHelper:getBuildingUpgradeCostBonus(2)", "20"},
        {"return DroneBonusesHelper:getCurrentUnitResearchTimeBonus()", "0"},
    };
    for (auto [code, expected] : rows)
        EXPECT_EQ(evalLua(code), expected) << code;
    EXPECT_EQ(base->getCrystals(), crystals - 25);
    // A space base has no drone bonuses.
    base->setBaseKind(1);
    EXPECT_EQ(evalLua("return DroneBonusesHelper:getBuildingUpgradeCostBonus(2)"), "0");
}

TEST_F(AdvisorsSupportTest, TheCurrentDroneBonusesCountTheBasesDronePods)
{
    addStorage(10, gameAPI::buildings::btDronPod, 1);
    addStorage(11, gameAPI::buildings::btDronPod, 1);
    StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    // Two pods: the drones' table at 2.
    const std::pair<const char*, const char*> rows[] = {
        {"return DroneBonusesHelper:getCurrentBuildingUpgradeCostBonus()", "20"},
        {"return DroneBonusesHelper:getCurrentBuildingUpgradeTimeBonus()", "40"},
        {"return DroneBonusesHelper:getCurrentUnitResearchCostBonus()", "10"},
        {"return DroneBonusesHelper:getCurrentUnitResearchTimeBonus()", "50"},
        {"return DroneBonusesHelper:getUnitResearchTimeBonus(1)", "25"},
    };
    for (auto [code, expected] : rows)
        EXPECT_EQ(evalLua(code), expected) << code;
    base->setBaseKind(1);
    EXPECT_EQ(evalLua("return DroneBonusesHelper:getCurrentUnitResearchTimeBonus()"), "0");
}

TEST_F(AdvisorsSupportTest, TheOfferIsOneObjectBehindEveryScriptObject)
{
    ASSERT_NE(loadBase(), nullptr);
    gameAPI::OfferForAdvisor& offer = lua_support::getOfferForAdvisor();
    offer = gameAPI::OfferForAdvisor();
    const std::pair<const char*, const char*> rows[] = {
        {"return game_getOfferForAdvisor() ~= game_getOfferForAdvisor()", "true"},
        {"return game_getOfferForAdvisor():isActive(OfferForAdvisor.oatDron)", "true"},
        {"game_getOfferForAdvisor():setNeedShow(OfferForAdvisor.oatMine) return "
         "game_getOfferForAdvisor():getNeedShow()",
         "3"},
        {"game_getOfferForAdvisor():setCountdown(1) return game_getOfferForAdvisor():isActive(0)", "false"},
        {"return game_getOfferForAdvisor():isActive('x')", "false"},
        {"return OfferForAdvisor.numOfferForAdvisorTypes", "4"},
    };
    for (auto [code, expected] : rows)
        EXPECT_EQ(evalLua(code), expected) << code;
    EXPECT_EQ(offer.getNeedShow(), gameAPI::OfferForAdvisor::oatMine);
    offer = gameAPI::OfferForAdvisor();
}
}  // namespace
