#include "core/PlatformCallbacks.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/testing/EconomyFixture.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"
#include "network/purchase/Purchase.h"
#include "lua/LuaTestEval.h"

#include <lua.hpp>

#include <string>

namespace
{
using namespace qor_test;

class EconomyBindingsTest : public EconomyTest
{
protected:
    void SetUp() override
    {
        EconomyTest::SetUp();
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
    }
    void TearDown() override
    {
        luaZyr::destroy();
        EconomyTest::TearDown();
    }
    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }
};

TEST_F(EconomyBindingsTest, PricesNeedNoBaseAndEveryOtherRowDoes)
{
    EXPECT_EQ(eval("return StarBaseHelper:getNumCrystalsForFinishProcess(3600)"), "20");
    EXPECT_EQ(eval("return StarBaseHelper:getCrystalCost(0, 0)"), "0");
    EXPECT_EQ(eval("return StarBaseHelper:getCrystalCost(3, 10)"), "-1");
    EXPECT_EQ(eval("return StarBaseHelper:getResourceTypeByNameWS('duel_ticket')"), "52");
    EXPECT_NE(eval("return StarBaseHelper:getCrystals()").find("no star base is loaded"), std::string::npos);
}

TEST_F(EconomyBindingsTest, TheHelperAndTheObjectReadAndChangeTheCurrentBase)
{
    addStorage(1, gameAPI::buildings::btHeadquarters, 1);
    addStorage(100, gameAPI::buildings::btTitanStorage, 3, {{1, 40}});
    mProfile.mutable_player_info()->set_name("Commander");
    ASSERT_NE(load(), nullptr);
    EXPECT_EQ(eval("return StarBaseHelper:getResource(0)"), "40");
    EXPECT_EQ(eval("return StarBaseHelper:getResourceCapacity(0)"), "110");
    EXPECT_EQ(eval("return StarBaseHelper:getPlayerName()"), "Commander");
    EXPECT_EQ(eval("return StarBaseHelper:getStarBase():getPlayerInfoPtr():getName()"), "Commander");
    EXPECT_EQ(eval("return StarBaseHelper:getStarBase():getCrystals()"), "500");
    EXPECT_EQ(eval("return StarBaseHelper:getCurrentHQ():getUID()"), "1");
    EXPECT_EQ(eval("return StarBaseHelper:getHeadquartersLevel()"), "1");

    // Bought with force: the headquarters and the storage take what they have room for.
    EXPECT_EQ(eval("return StarBaseHelper:buyResource(0, 5500)"), "true");
    EXPECT_EQ(eval("return StarBaseHelper:getCrystals()"), "470");
    EXPECT_EQ(eval("return StarBaseHelper:getResource(0)"), "110");
    EXPECT_EQ(eval("return StarBaseHelper:getStarBase():addResource(0, -10)"), "true");
    EXPECT_EQ(eval("return StarBaseHelper:getShopItemResourceCount('titan_pack_10')"), "10");
    EXPECT_EQ(eval("return StarBaseHelper:canBuyShopItem('titan_pack_10')"), "true");
    EXPECT_EQ(eval("return StarBaseHelper:addCrystals(-1000, 'too much')"), "false");
    EXPECT_EQ(eval("return StarBaseHelper:getExpForRankUp()"), "100");
}

TEST_F(EconomyBindingsTest, APlayerRecordKeptPastItsBaseIsRefused)
{
    ASSERT_NE(load(), nullptr);
    EXPECT_EQ(eval("kept = StarBaseHelper:getStarBase():getPlayerInfoPtr() return kept:isValid()"), "true");
    EXPECT_EQ(eval("return kept:countNameSelected()"), "0");
    gameAPI::profile::shutdown();
    gameAPI::profile::init();
    ASSERT_NE(load(), nullptr);
    EXPECT_NE(eval("return kept:getName()").find("object used after its star base was released"), std::string::npos);
    EXPECT_EQ(eval("return PlayerInfo:getName()"), "nil");
}

TEST_F(EconomyBindingsTest, ThePurchaseInfoNamesTheStoreInterfaceInUse)
{
    ASSERT_NE(load(), nullptr);
    const std::string info = "return StarBaseHelper:getStarBase():getPlayerInfoPtr():getPurchaseAPIInfo()";
    EXPECT_EQ(eval(info), "Default");
    // The platform lets the store switch; the payment service names its side.
    ::platform::setChangePurchaseAPI([](int32_t) { return int32_t(1); });
    ASSERT_TRUE(purchase::changeAPI(1));
    EXPECT_EQ(eval(info), "Yookassa - prod");
    EXPECT_EQ(eval("local p = StarBaseHelper:getStarBase():getPlayerInfoPtr() p:changePurchaseAPI() "
                   "return p:getPurchaseAPIInfo()"),
              "Yookassa - prod");  // the script's switch changes nothing
    ASSERT_TRUE(purchase::changeAPI(0));
    EXPECT_EQ(eval(info), "Default");
    ::platform::setChangePurchaseAPI(nullptr);
    EXPECT_EQ(eval("return PlayerInfo:getPurchaseAPIInfo()"), "nil");
}
}  // namespace
