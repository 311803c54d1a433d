// The premium shop's script classes through StarBaseHelper: lists and
// lookups with their nil answers, the tab and content objects, pictures as
// Material objects, the class-table methods, and rewards by pointer and as
// copies that outlive the base.
#include "tools/lua_support/ShopOffersSupport.h"

#include "gameAPI/logic/ShopOffers/testing/ShopFixture.h"
#include "lua/LuaTestEval.h"

namespace
{
using namespace qor_test;
using zyr_test::evalLua;

class ShopOffersBindingsTest : public ShopTest
{
protected:
    void SetUp() override
    {
        ShopTest::SetUp();
        addTab("A", 1);
        addOffer(42, "A", "qorpromo499", 7)->add_localized_names()->set_text("Big pack");
        offers().mutable_offers(0)->mutable_localized_names(0)->set_localisation(
            localisations::Localisation(1));
    }
};

TEST_F(ShopOffersBindingsTest, ScriptsListTabsAndOffersAndReadTheirValues)
{
    ASSERT_NE(loadShop(), nullptr);
    ASSERT_EQ(evalLua("shop = StarBaseHelper:getShopOffers(); return shop ~= nil"), "true");
    struct Case
    {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"shop:getLoadedOffersCount(nil, true, false)", "6"},
        {"shop:getLoadedOffersCount(nil, true, true)", "1"},
        {"shop:getLoadedOffer(6, nil, true, false)", "nil"},
        {"shop:getLoadedOffer(-1, nil, true, false)", "nil"},
        {"shop:getLoadedOffer(0, nil, true, true):getUid()", "42"},
        {"shop:getLoadedOffer(0, shop:getTabByUid('A', true), false, false):getUid()", "42"},
        {"shop:getOfferByUid('42'):getContent():getLocalizedName()", "Big pack"},
        {"shop:getOfferByUid('crys500'):getContent():getLocalizedName()", ""},
        {"shop:getOfferByUid('crys500'):getAvailableCount()", "4294967295"},
        {"shop:getOfferByUid('42'):getAvailableCount()", "2"},
        {"shop:getOfferByUid('42'):getLocalizedPrice()", "$4.99"},
        {"shop:getOfferByUid('42'):isReadyToBuy()", "true"},
        {"shop:getOfferByUid('42'):getTabPtr():getUid()", "A"},
        {"shop:getOfferByUid('crys1200'):freeCrystalsCount()", "200"},
        {"shop:getOfferByUid('nope')", "nil"},
        {"shop:getLoadedTabsCount(true)", "2"},
        {"shop:getLoadedTab(0, true):getTitle()", "Tab A"},
        {"shop:getLoadedTab(1, true):isCrystals()", "true"},
        {"shop:getLoadedTab(2, true)", "nil"},
        {"shop:getLoadedOfferIndex('crys2500')", "2"},
        {"shop:getLoadedOfferIndex('nope')", "-1"},
        {"shop:getDiscountTab()", "nil"},
        {"shop:getCrystalsTab():getUid()", "Crystals"},
        {"getmetatable(shop:getTabByUid('A', true):getIconMaterial()) == getmetatable(shop:getOfferByUid('42'):getContent():getIconMaterial())",
         "true"},
        {"shop:getOfferByUid('42'):getContent():createAndGetBackgroundMaterial() ~= nil", "true"},
        {"shop:getTabByUid('A', true):getBannerImageMaterial()", "nil"},
        {"ShopOffers.cfg_offerInHUDTime()", "10"},
        {"shop:cfg_offerInHUDTime()", "10"},
        {"shop:canShowOfferForcibly():getUid()", "42"},
        {"ShopOffers.notifyAboutShowingForcedOffer(); return shop:canShowOfferForcibly()", "nil"},
        {"shop:getOfferByUid('42'):getReward():getItem(0):getCount()", "100"},
        {"shop:getOfferByUid('42'):getRandomRewardResult():getItemsCount()", "0"},
    };
    for (const Case& c : cases)
    {
        const std::string code = std::string(c.code);
        EXPECT_EQ(evalLua(code.find("return") == std::string::npos ? "return " + code : code), c.expected) << c.code;
    }
    EXPECT_EQ(evalLua("return getmetatable(shop:getTabByUid('A', true):getIconMaterial()) == "
                      "debug.getregistry()['luaL_Material']"),
              "true");
}

TEST_F(ShopOffersBindingsTest, SeenMarksAndTheStartReachTheServer)
{
    ASSERT_NE(loadShop(), nullptr);
    takeJournal();
    ASSERT_EQ(evalLua("shop = StarBaseHelper:getShopOffers(); tab = shop:getTabByUid('A', true); tab:setSeen(); "
                      "offer = shop:getOfferByUid('42'); offer:setPopupIsShown(true); "
                      "return tostring(tab:isSeen()) .. ' ' .. tostring(offer:getContent() ~= nil)"),
              "true true");
    EXPECT_TRUE(file::isExists(file::stDocuments, gameAPI::ShopOffers::kSeenTabsFile));
    EXPECT_EQ(evalLua("offer:setSeen(); return #journal"), "0");  // seen already: nothing sent
    EXPECT_TRUE(callsTo(kMarkSeen).empty());
    evalLua("offer:startPurchase()");
    ASSERT_TRUE(pumpUntil([&] { return !mStore.started.empty(); }));
    EXPECT_EQ(mStore.started, std::vector<std::string>{"qorpromo499"});
}

TEST_F(ShopOffersBindingsTest, ARewardCopyOutlivesTheBaseWhileItsPointerObjectsDoNot)
{
    ASSERT_NE(loadShop(), nullptr);
    ASSERT_EQ(evalLua("local o = StarBaseHelper:getShopOffers():getOfferByUid('42'); copy = o:getRewardCopy(); "
                      "ptr = o:getReward(); offer = o; return copy:getItemsCount()"),
              "1");
    ASSERT_NE(loadShop(), nullptr);  // the base is replaced
    EXPECT_EQ(evalLua("return copy:getItem(0):getCount()"), "100");
    EXPECT_NE(evalLua("return offer:getUid()").find("used after its star base was released"), std::string::npos);
}
}  // namespace
