// The premium shop's script classes through StarBaseHelper: lists and
// lookups with their nil answers, the tab and content objects, pictures as
// Material objects, the class-table methods, and rewards by pointer and as
// copies that outlive the base.
#include "tools/lua_support/ShopOffersSupport.h"

#include "gameAPI/logic/ShopOffers/testing/ShopFixture.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameAPI/profile/PurchaseItems.h"
#include "lua/LuaTestEval.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using zyr_test::evalLua;

// Adds one promotional offer in a tab of its own to what ShopTest prepares. Both are in place
// before a test calls loadShop, which builds the base that the scripts see.
class ShopOffersBindingsTest : public ShopTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the tab and the offer are added to the data it sets
        // up.
        ShopTest::SetUp();
        addTab("A", 1);
        addOffer(42, "A", "qorpromo499", 7)->add_localized_names()->set_text("Big pack");
        // Completes the same name entry that the line above created. Index 0 is right only while
        // offer 42 is the first one added.
        offers().mutable_offers(0)->mutable_localized_names(0)->set_localisation(localisations::Localisation(1));
    }
};

// Runs all cases on one base and one Lua global, shop, so they are not independent: a case that
// changes the shop's state affects those after it.
TEST_F(ShopOffersBindingsTest, ScriptsListTabsAndOffersAndReadTheirValues)
{
    ASSERT_NE(loadShop(), nullptr);
    // shop is a Lua global on purpose, as it has to last from one evalLua call to the next.
    ASSERT_EQ(evalLua("shop = StarBaseHelper:getShopOffers(); return shop ~= nil"), "true");
    struct Case
    {
        // Either a bare expression or statements with their own return; the loop below tells them
        // apart.
        const char* code;
        const char* expected;
    };
    // Order matters for the forced offer: canShowOfferForcibly must give 42 before
    // notifyAboutShowingForcedOffer runs and nil afterwards. The unfiltered list has 6 offers, so
    // index 6 is the first one past its end. The count 4294967295 is the largest uint32_t and must
    // reach Lua as that positive number, not as -1.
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
        {"getmetatable(shop:getTabByUid('A', true):getIconMaterial()) == "
         "getmetatable(shop:getOfferByUid('42'):getContent():getIconMaterial())",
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
        // evalLua gives results as text, so a bare expression needs "return " in front of it. Code
        // that already contains the word runs as it stands. The script is printed on failure to
        // show which case it was.
        EXPECT_EQ(evalLua(code.find("return") == std::string::npos ? "return " + code : code), c.expected) << c.code;
    }
    // The cases above only show that the two icons share a metatable; this pins it to the one
    // registered for the engine's Material.
    EXPECT_EQ(evalLua("return getmetatable(shop:getTabByUid('A', true):getIconMaterial()) == "
                      "debug.getregistry()['luaL_Material']"),
              "true");
}

TEST_F(ShopOffersBindingsTest, SeenMarksAndTheStartReachTheServer)
{
    ASSERT_NE(loadShop(), nullptr);
    // Empties the journal of what loading the shop sent, so that the checks below see only this
    // test's calls.
    takeJournal();
    // tab and offer stay global for the later scripts. The popup is marked as shown here, before
    // setSeen is tried on the same offer.
    ASSERT_EQ(evalLua("shop = StarBaseHelper:getShopOffers(); tab = shop:getTabByUid('A', true); tab:setSeen(); "
                      "offer = shop:getOfferByUid('42'); offer:setPopupIsShown(true); "
                      "return tostring(tab:isSeen()) .. ' ' .. tostring(offer:getContent() ~= nil)"),
              "true true");
    EXPECT_TRUE(file::isExists(file::stDocuments, gameAPI::ShopOffers::kSeenTabsFile));
    EXPECT_EQ(evalLua("offer:setSeen(); return #journal"), "0");  // seen already: nothing sent
    EXPECT_TRUE(callsTo(kMarkSeen).empty());
    evalLua("offer:startPurchase()");
    // The purchase does not reach the store within the script call, so the test pumps until the
    // store has been started.
    ASSERT_TRUE(pumpUntil([&] { return !mStore.started.empty(); }));
    // The store is asked for the product name qorpromo499 and not for the offer's uid 42.
    EXPECT_EQ(mStore.started, std::vector<std::string>{"qorpromo499"});
}

// Keeps a copied reward and the offer itself in Lua globals, replaces the base and then uses both.
TEST_F(ShopOffersBindingsTest, ARewardCopyOutlivesTheBaseWhileItsPointerObjectsDoNot)
{
    ASSERT_NE(loadShop(), nullptr);
    ASSERT_EQ(evalLua("local o = StarBaseHelper:getShopOffers():getOfferByUid('42'); copy = o:getRewardCopy(); "
                      "ptr = o:getReward(); offer = o; return copy:getItemsCount()"),
              "1");
    ASSERT_NE(loadShop(), nullptr);  // the base is replaced
    // The copy still gives the 100 it had on the old base, so it holds its own items.
    EXPECT_EQ(evalLua("return copy:getItem(0):getCount()"), "100");
    // Using the old offer has to end in a script error with this text, and not in a read through
    // the stale pointer.
    EXPECT_NE(evalLua("return offer:getUid()").find("used after its star base was released"), std::string::npos);
}
}  // namespace

namespace
{
// A global, because captureInfo is handed over as a plain function and cannot carry state of its
// own.
platform::ResultCallback gInfoCallback = nullptr;
// Takes the place of the platform's product query. It ignores the product lists and keeps the
// callback, so the test decides when the answer comes and what is in it.
int32_t captureInfo(const char* const*, int32_t, const char* const*, int32_t, platform::ResultCallback callback)
{
    gInfoCallback = callback;
    return 1;
}

// The data folder's store items: the crystal packs' "custom" amounts as the
// resources shop's scripts read them once the store has told of the products.
TEST_F(ShopOffersBindingsTest, TheDataFoldersCrystalPacksGiveTheirCustomAmounts)
{
    std::ifstream in(qor_test::dataPath("configs/purchases.plist"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plist::Element* root = plist::load(bytes.data(), uint32_t(bytes.size()));
    ASSERT_NE(root, nullptr);
    // Cleared first, so a callback found later must come from a request made in this test.
    gInfoCallback = nullptr;
    platform::setRequestProductInfo(captureInfo);
    ASSERT_TRUE(config::setConfig(config::kConfigPurchases, root, config::MD5Text()));
    // One bit per config index, shifted as a 64-bit value so that an index of 32 or more would
    // work too.
    uint64_t mask = uint64_t(1) << config::kConfigPurchases;
    event::fireEvent(EVENT_CONFIGS_APPLIED, &mask);
    // The config and the game's own list of purchase items must have the same length, so an item
    // added to just one of them fails here.
    EXPECT_EQ(purchase::numItems(), uint32_t(gameAPI::profile::numPurchaseItems));
    ASSERT_NE(loadShop(), nullptr);
    // The request may already have gone out while the configs were applied or the shop was loaded.
    // Only if it did not does the test ask for it.
    if (!gInfoCallback)
    {
        ASSERT_TRUE(purchase::requestProductInfo());
    }
    ASSERT_NE(gInfoCallback, nullptr);
    struct Pack
    {
        const char* product;
        const char* amount;
        const char* oldAmount;
    };
    // The amounts come from the config and not from the product's name: crys14000 gives 18000. The
    // old amount is a second, separate value, as in dblCrys5 with 1000 and 500. Products without a
    // custom amount answer 0 for both.
    const Pack packs[] = {
        {"crys500", "500", "0"},     {"crys1200", "1200", "1000"},     {"crys14000", "18000", "10000"},
        {"dblCrys5", "1000", "500"}, {"dblCrys100", "20000", "10000"}, {"qorpromo499", "0", "0"},
        {"advisor", "0", "0"}};
    std::vector<purchase::ProductInfoResult> info(std::size(packs));
    for (size_t i = 0; i < info.size(); ++i)
    {
        info[i].productId = packs[i].product;
        // One price serves for all products, as the expected amounts do not depend on it.
        info[i].price = "$1.00";
    }
    // Plays the store's answer; the amounts are read only after it has arrived.
    gInfoCallback(int32_t(info.size()), info.data());
    for (const Pack& p : packs)
    {
        EXPECT_EQ(evalLua(std::string("return ResourcesShop:getInAppPurchaseAmount('") + p.product + "')"), p.amount)
            << p.product;
        EXPECT_EQ(evalLua(std::string("return ResourcesShop:getInAppPurchaseOldAmount('") + p.product + "')"),
                  p.oldAmount)
            << p.product;
    }
    // Every purchase item is one of the store's items, the subscriptions as subscriptions.
    for (int32_t item = 0; item < gameAPI::profile::numPurchaseItems; ++item)
        EXPECT_NE(purchase::getItemInfo(gameAPI::profile::getPurchaseItemName(item)), nullptr) << item;
    // advisor_chief is not in the answer given above, so its subscription mark has to come from
    // the config.
    EXPECT_TRUE(purchase::getProductInfo("advisor_chief")->subscription);
    EXPECT_FALSE(purchase::getProductInfo("crys500")->subscription);
}
}  // namespace
