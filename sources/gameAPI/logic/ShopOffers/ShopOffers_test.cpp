// The premium shop of the own base: the built-in crystals tab, the server's
// tabs, offers and discount sale with their pictures from the loopback
// server, the lists and their readiness gate, the seen tabs and offers, the
// pop-up choice, and the road of a purchase through the start request, the
// store and the server's receipt check.
#include "gameAPI/logic/ShopOffers/testing/ShopFixture.h"
#include "core/file/FileTestSupport.h"

#include "common/localization/Localization.h"
#include "gameAPI/logic/ShopOffers/ShopOfferContent.h"
#include "gameAPI/profile/profile.h"
#include "graphics/2d/Material.h"
#include "network/GSProtocol/ServerTime.h"
#include "tools/game_tools/GameTools.h"

#include <algorithm>

namespace
{
using namespace qor_test;
using gameAPI::ShopOffer;
using gameAPI::ShopOffers;
using gameAPI::ShopOffersTab;

// The packs in the order the lists return them. Each uid is also the pack's product key in the
// store, which is why the purchase tests pass the same strings to storeReports.
const std::vector<std::string> kCrystalUids = {"crys500", "crys1200", "crys2500", "crys6500", "crys14000"};

TEST_F(ShopTest, AnEmptyShopHoldsTheCrystalsTabWithItsFiveBuiltInPacks)
{
    gameAPI::StarBase* base = loadShop();
    ASSERT_NE(base, nullptr);
    ShopOffers& shop = base->getShopOffers();
    ASSERT_EQ(shop.getTabs().size(), 1u);
    ShopOffersTab* tab = shop.getCrystalsTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_STREQ(tab->getTitle(), localization::getString("CRYSTALS", "Crystals"));
    EXPECT_TRUE(tab->isCrystals());
    EXPECT_TRUE(tab->hasIcon());
    EXPECT_EQ(tab->getOrder(), 4294967295u);
    // The second argument keeps only available offers and the third leaves out the crystal packs,
    // so the same shop gives five offers here and none in the next check.
    EXPECT_EQ(uids(shop.getLoadedOffers(nullptr, true, false)), kCrystalUids);
    EXPECT_TRUE(shop.getLoadedOffers(nullptr, true, true).empty());
    ASSERT_EQ(shop.getLoadedTabsCount(true), 1u);
    EXPECT_EQ(shop.getLoadedTab(0, true), tab);
    // One tab is loaded, so index 1 is just past the end and must give null.
    EXPECT_EQ(shop.getLoadedTab(1, true), nullptr);

    struct Pack
    {
        const char* uid;
        uint32_t crystals, freeCrystals;
        const char* background;
    };
    // The number in a uid is not always the amount granted: crys2500 gives 2000 plus 800 free, so
    // its single reward item counts 2800, while crys1200 gives 1000 plus 200, which does match.
    const Pack packs[] = {{"crys500", 500, 0, "crystal_offer_1"},
                          {"crys1200", 1000, 200, "crystal_offer_2"},
                          {"crys2500", 2000, 800, "crystal_offer_3"},
                          {"crys6500", 5000, 3000, "crystal_offer_4"},
                          {"crys14000", 10000, 8000, "crystal_offer_5"}};
    for (const Pack& p : packs)
    {
        SCOPED_TRACE(p.uid);
        ShopOffer* offer = shop.getOfferByUid(p.uid);
        ASSERT_NE(offer, nullptr);
        EXPECT_EQ(offer->getCrystalsCount(), p.crystals);
        EXPECT_EQ(offer->getFreeCrystalsCount(), p.freeCrystals);
        // The largest uint32_t as the count and a fixed million seconds left mean that a pack is
        // in practice neither sold out nor ended.
        EXPECT_EQ(offer->getAvailableCount(), 4294967295u);
        EXPECT_EQ(offer->getRemainedTime(), 1000000u);
        EXPECT_TRUE(offer->isSeen());
        EXPECT_STREQ(offer->getPurchaseProductKey(), p.uid);
        EXPECT_STREQ(offer->getContent()->getLocalBackgroundName(), p.background);
        EXPECT_STREQ(offer->getContent()->getLocalizedName(), "");
        ASSERT_EQ(offer->getReward().getItemsCount(), 1u);
        EXPECT_EQ(offer->getReward().getItem(0)->getCount(), p.crystals + p.freeCrystals);
    }
    // Reports from loading are dropped first, so the one counted below belongs to the lookup with
    // an empty uid. An unknown but non-empty uid gives null as well.
    mAsserts.clear();
    EXPECT_EQ(shop.getOfferByUid(""), nullptr);
    EXPECT_EQ(mAsserts.countExpression("uid && *uid"), 1);
    EXPECT_EQ(shop.getOfferByUid("crys28000"), nullptr);
}

// Mixes good offers with ones that must drop out: 14 names a tab that does not exist, 15 has no
// content and 16 has a picture that cannot be fetched. Only 11, 12 and 13 may reach the lists, and
// not before their pictures are there.
TEST_F(ShopTest, ServerOffersJoinTheListsSortedOnceEveryBackgroundHasArrived)
{
    // The second argument is the tab's order. A gets 5 and B gets 0, so the sorted tabs run
    // against the order in which they were added.
    addTab("A", 5);
    addTab("B", 0);
    addOffer(11, "A", "qorpromo499", 30);
    addOffer(12, "B", "qorpromo999", 10);
    addOffer(13, "A", "qorpromo499", 20)->set_end_time(kNow + 3000);  // the tab's last to end
    addOffer(14, "nowhere", "qorpromo499", 40);
    fillOffer(*offers().add_offers(), 15, "A", "qorpromo499", 50);  // content without pictures
    // Index 4 is the fifth offer added, number 15. Adding or moving an offer above this line would
    // clear the content of a different one.
    offers().mutable_offers(4)->clear_content();                    // then none at all
    addOffer(16, "A", "qorpromo499", 60, "files/img/missing.png");
    gameAPI::StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    ShopOffers& shop = base->getShopOffers();
    // Offer 14 finds no tab, which is reported once and does not stop the other offers from
    // loading.
    EXPECT_EQ(mAsserts.countExpression("it != mOffersTabs.end()"), 1);
    // The backgrounds are on their way: only the crystal packs.
    EXPECT_EQ(uids(shop.getLoadedOffers(nullptr, false, false)), kCrystalUids);
    EXPECT_TRUE(shop.getLoadedOffers(shop.getTabs()[1].get(), false, false).empty());

    ASSERT_TRUE(waitForPictures(base));
    // The packs come first even though their tab sorts last. The server's offers follow by their
    // own order values: 12 with 10, 13 with 20, 11 with 30.
    std::vector<std::string> expected = kCrystalUids;
    for (const char* uid : {"12", "13", "11"})
        expected.push_back(uid);
    EXPECT_EQ(uids(shop.getLoadedOffers(nullptr, true, false)), expected);
    EXPECT_EQ(uids(shop.getLoadedOffers(nullptr, true, true)), (std::vector<std::string>{"12", "13", "11"}));
    ShopOffersTab* tabA = shop.getTabByUid("A", true);
    ASSERT_NE(tabA, nullptr);
    EXPECT_EQ(uids(shop.getLoadedOffers(tabA, true, false)), (std::vector<std::string>{"13", "11"}));
    EXPECT_TRUE(mLogLines.contains("Fail to load icon for offer '16'. Removing offer..."));
    // Removal goes further than hiding: the offer can no longer be found by its uid either.
    EXPECT_EQ(shop.getOfferByUid("16"), nullptr);

    std::vector<std::string> tabs;
    for (const auto& tab : shop.getLoadedTabs(true))
        tabs.push_back(tab->getUid());
    // Sorted by order: B with 0, A with 5, then the crystals tab with 4294967295.
    EXPECT_EQ(tabs, (std::vector<std::string>{"B", "A", "Crystals"}));
    // Positions within each offer's own tab, in load order.
    struct Index
    {
        const char* uid;
        int32_t index;
    };
    // Offer 11 was added before 13 and so has index 0, although the sorted list shows 13 first.
    // Offer 16 still counts as index 2 after its removal, and 15 takes no place because it had no
    // content. An unknown uid gives -1.
    for (const Index& c :
         {Index{"11", 0}, Index{"13", 1}, Index{"16", 2}, Index{"12", 0}, Index{"crys6500", 3}, Index{"99", -1}})
        EXPECT_EQ(shop.getLoadedOfferIndex(c.uid), c.index) << c.uid;
    // Offer 13 ends last in tab A, so its 3000 seconds decide the tab's time. The lower bound of
    // 2000 leaves room for time passing during the test while still ruling out an offer that ends
    // 1000 seconds after kNow.
    EXPECT_EQ(tabA->getRemainedTime(), game_tools::getTimeLeft(kNow + 3000));
    EXPECT_GT(tabA->getRemainedTime(), 2000u);
    EXPECT_NE(tabA->getIconMaterial(), nullptr);
}

// The lists are kept between calls: each change of what they show must
// still reach the next call of the same list.
TEST_F(ShopTest, AKeptListFollowsThePicturesTheClockTheLastPurchaseAndARemoval)
{
    // The three offers are added with order values 3, 1 and 2, so the list must read 22, 23, 21.
    // Their end times and counts differ so that each later step removes exactly one of them.
    addTab("A", 1);
    addOffer(21, "A", "qorpromo499", 3);  // ends at kNow + 1000
    addOffer(22, "A", "qorpromo499", 1)->set_end_time(kNow + 3000);
    auto* single = addOffer(23, "A", "qorpromo499", 2);
    single->set_available_count(1);
    single->set_end_time(kNow + 3000);
    gameAPI::StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    ShopOffers& shop = base->getShopOffers();
    // Reads the list through the count and index calls instead of the vector, and asks again on
    // every pass, so both calls must agree on the same kept list.
    auto listed = [&shop] {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < shop.getLoadedOffersCount(nullptr, true, true); ++i)
            out.push_back(shop.getLoadedOffer(i, nullptr, true, true)->getUid());
        return out;
    };
    EXPECT_TRUE(listed().empty());  // the pictures are on their way

    ASSERT_TRUE(waitForPictures(base));
    EXPECT_EQ(listed(), (std::vector<std::string>{"22", "23", "21"}));
    // The repeated call, with nothing changed in between, must give the same result as the one
    // before it.
    EXPECT_EQ(listed(), (std::vector<std::string>{"22", "23", "21"}));

    // Only the clock moves here and no offer is touched. At 1500 seconds past kNow offer 21, which
    // ended at 1000, is over, while 22 and 23 run to 3000.
    GSProtocol::syncServerTime(kNow + 1500, 0);  // past 21's end
    EXPECT_EQ(listed(), (std::vector<std::string>{"22", "23"}));
    EXPECT_EQ(shop.getLoadedOffersCount(nullptr, false, true), 3u);  // ended offers stay in the full list

    // The count goes from 1 to 0, which takes the offer out of the available list while the full
    // list keeps it.
    shop.getOfferByUid("23")->onPurchased();  // its only purchase
    EXPECT_EQ(listed(), (std::vector<std::string>{"22"}));

    // A removed offer leaves the full list too, unlike an ended or sold-out one. What remains
    // there is sorted by order value, 23 with 2 before 21 with 3.
    shop.getOfferByUid("22")->setRemoved();
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(uids(shop.getLoadedOffers(nullptr, false, true)), (std::vector<std::string>{"23", "21"}));
}

// Checks three answers that must not be confused: listed at all, listed as available, and ready to
// buy. An offer that has not started is listed as available but cannot be bought yet, and one
// without an icon is hidden although it is ready.
TEST_F(ShopTest, OfferVisibilityFollowsAvailabilityTimeAndTheTabsIcon)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(game_logic::how_offers::PlayerOffer&);
        bool listedAll, listedAvailable, readyToBuy;
    };
    // Clearing the available count makes the protobuf field read as its default of 0, so that row
    // stands for a sold-out offer, not an unlimited one.
    const Case cases[] = {
        {"an open offer", [](auto&) {}, true, true, true},
        {"no purchases left", [](auto& o) { o.clear_available_count(); }, true, false, false},
        {"not started yet", [](auto& o) { o.set_start_time(kNow + 500); }, true, true, false},
        {"ended", [](auto& o) { o.set_end_time(kNow - 1); }, true, false, false},
        // Readiness does not look at the pictures.
        {"no icon", [](auto& o) { o.mutable_content()->clear_hud_icon_url(); }, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case rebuilds the profile from nothing; otherwise the offers of earlier cases would
        // add to the counts.
        mProfile.clear_player_offers();
        addTab("A", 1);
        c.change(*addOffer(7, "A", "qorpromo499", 1));
        gameAPI::StarBase* base = loadShop();
        ASSERT_NE(base, nullptr);
        ShopOffers& shop = base->getShopOffers();
        EXPECT_EQ(shop.getLoadedOffersCount(nullptr, false, true), c.listedAll ? 1u : 0u);
        EXPECT_EQ(shop.getLoadedOffersCount(nullptr, true, true), c.listedAvailable ? 1u : 0u);
        // Taken from the tab, whose vector also holds offers that the lists hide, so readiness can
        // be checked in the row without an icon. Tab 0 is the crystals tab and tab 1 is A.
        ShopOffer* offer = shop.getTabs()[1]->getOffers()[0].get();
        EXPECT_EQ(offer->isReadyToBuy(), c.readyToBuy);
    }
    // A tab whose icon cannot be had hides its offers.
    mProfile.clear_player_offers();
    // The offer's own pictures are fine here, so the count of 0 can only come from the tab's
    // missing icon.
    addTab("A", 1, false, "files/img/missing.png");
    addOffer(7, "A", "qorpromo499", 1);
    gameAPI::StarBase* base = loadShop();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getShopOffers().getLoadedOffersCount(nullptr, false, true), 0u);
    EXPECT_TRUE(mLogLines.contains("Fail to load tab icon at url: '" + url("files/img/missing.png") + "'"));
}

// The sale is taken in whole or not at all: without a tab marked as discount, or with one of the
// three pictures lacking an address, tab D ends up with no offers instead of part of them.
TEST_F(ShopTest, DiscountOffersNeedTheDiscountTabAndEveryDiscountPicture)
{
    struct Case
    {
        const char* what;
        bool discountTab;
        const char* saleIcon;
        size_t discountOffers;
    };
    const Case cases[] = {
        {"a discount tab with all pictures", true, "files/img/badge.png", 2},
        {"no discount tab", false, "files/img/badge.png", 0},
        {"a sale icon without an address", true, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mProfile.clear_player_offers();
        addTab("A", 1);
        addTab("D", 2, c.discountTab);
        auto* discount = offers().mutable_discount_offers();
        discount->set_discount_id("sale1");
        auto* content = discount->mutable_content();
        picture(content->mutable_icon_hud_modules_image(), "files/img/icon.png");
        // The mutable call creates the message even when no picture follows, so the last case has
        // a sale icon that is present but names nothing to download.
        content->mutable_icon_sale_tab();
        if (c.saleIcon)
            picture(content->mutable_icon_sale_tab(), c.saleIcon);
        picture(content->mutable_icon_shop_image(), "files/img/banner.png");
        auto* banner = content->add_backgrounds();
        // The wait below needs this banner to be the chosen one, so its language must map to the
        // current language or to index 0.
        banner->set_localisation(localisations::Localisation(1));
        picture(banner->mutable_image_url(), "files/img/banner.png");
        for (const char* product : {"crys500", "crys1200"})
        {
            auto* entry = discount->add_offers();
            // The offer's own number is 0 because sale offers get their uid from the discount id
            // and the product key, as in sale1_crys500.
            fillOffer(*entry->mutable_offer(), 0, "D", product, 1);
            entry->mutable_offer()->set_offer_type(game_logic::special_offers::Type(7));
            // Without an end time the offer is given one a million seconds after kNow - 100, which
            // the check on getEndTime confirms.
            entry->mutable_offer()->clear_end_time();
            entry->mutable_crystal_info()->set_purchase_product_key(product);
            // The three amounts play different parts: 400 is the normal count to compare with,
            // while 600 plus 60 free make the 660 of the reward.
            entry->mutable_crystal_info()->set_crystals_2(400);
            entry->mutable_crystal_info()->set_crystals(600);
            entry->mutable_crystal_info()->set_free_crystals(60);
        }
        gameAPI::StarBase* base = loadShop();
        ASSERT_NE(base, nullptr);
        ShopOffers& shop = base->getShopOffers();
        // Tabs are kept in load order here, with the crystals tab at 0, A at 1 and D at 2.
        const auto& tabD = shop.getTabs()[2];
        ASSERT_EQ(tabD->getOffers().size(), c.discountOffers);
        if (!c.discountOffers)
            continue;
        // The sale icon and the banner arrive through callbacks of their own, so the material
        // checks have to wait for them.
        ASSERT_TRUE(pumpUntil([&] { return tabD->getIconSaleTabMaterial() && tabD->getBannerImageMaterial(); }));
        const ShopOffer& offer = *tabD->getOffers()[0];
        EXPECT_STREQ(offer.getUid(), "sale1_crys500");
        EXPECT_TRUE(offer.isDiscountOffer());
        EXPECT_TRUE(offer.isSeen());
        EXPECT_EQ(offer.getEndTime(), kNow - 100 + 1000000);
        EXPECT_EQ(offer.getAvailableCount(), 4294967295u);
        EXPECT_EQ(offer.getNormalCrystalsCount(), 400u);
        EXPECT_EQ(offer.getReward().getItem(0)->getCount(), 660u);
        EXPECT_EQ(shop.getDiscountTab(), tabD.get());
        // The sale icon must win over the tab's ordinary icon, which is what getIconMaterial
        // returns for a discount tab once the picture has arrived.
        EXPECT_EQ(tabD->getIconMaterial(), tabD->getIconSaleTabMaterial());
        EXPECT_NE(tabD->getHudModulesImageMaterial(), nullptr);
    }
}

// Buys one offer of each kind in turn: a server offer, a crystal pack and a sale offer. They share
// the same flow but differ in the path and arguments of the start request, and the store opens
// only after the server has accepted it.
TEST_F(ShopTest, APurchaseStartPostsItsKindsArgumentsAndTheAcceptedStartOpensTheStore)
{
    addTab("A", 1);
    addTab("D", 2, true);
    addOffer(42, "A", "qorpromo499", 1);
    auto* discount = offers().mutable_discount_offers();
    discount->set_discount_id("sale1");
    // All three pictures need an address, or the sale would be rejected and sale1_crys1200 would
    // not exist. No banner is needed for that.
    for (auto* image :
         {discount->mutable_content()->mutable_icon_hud_modules_image(),
          discount->mutable_content()->mutable_icon_sale_tab(), discount->mutable_content()->mutable_icon_shop_image()})
        picture(image, "files/img/badge.png");
    auto* entry = discount->add_offers();
    fillOffer(*entry->mutable_offer(), 0, "D", "crys1200", 1);
    entry->mutable_offer()->set_offer_type(game_logic::special_offers::Type(7));
    entry->mutable_crystal_info()->set_purchase_product_key("crys1200");
    entry->mutable_crystal_info()->set_crystals_2(1);
    entry->mutable_crystal_info()->set_crystals(2);
    gameAPI::StarBase* base = loadShop();
    ASSERT_NE(base, nullptr);
    struct Case
    {
        const char* uid;
        const char* path;
        std::vector<std::string> args;
    };
    // Only the server offer sends an offer_key, and only the sale sends a discount_id, to a path
    // of its own. The sale offer is set up with type 7 but posts offer_type 1, the same as a plain
    // crystal pack.
    const Case cases[] = {
        {"42",
         kStartBuy,
         {"purchase_product_key=qorpromo499", "start_by_offer_with_auto_popup=?", "offer_key=42", "offer_type=8"}},
        {"crys500", kStartBuy, {"purchase_product_key=crys500", "start_by_offer_with_auto_popup=?", "offer_type=1"}},
        {"sale1_crys1200",
         kDiscountStartBuy,
         {"purchase_product_key=crys1200", "start_by_offer_with_auto_popup=?", "discount_id=sale1", "offer_type=1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.uid);
        // The calls and started products are compared as whole lists, so what the previous case
        // left must go first.
        mServer.clearCalls();
        mStore.started.clear();
        ShopOffer* offer = base->getShopOffers().getOfferByUid(c.uid);
        ASSERT_NE(offer, nullptr);
        ASSERT_TRUE(offer->isReadyToBuy());
        offer->startPurchase();
        // The purchase counts as started from the call itself, before the server has answered.
        EXPECT_TRUE(offer->isPurchaseStarted());
        ASSERT_TRUE(pumpUntil([&] { return !mStore.started.empty(); }));
        EXPECT_EQ(callsTo(c.path), std::vector<std::vector<std::string>>{c.args});
        EXPECT_EQ(mStore.started, std::vector<std::string>{offer->getPurchaseProductKey()});
        // A failed result ends the purchase. Without it the store would still be busy and the next
        // case's offer would not be ready.
        storeReports(purchase::ssFailed, offer->getPurchaseProductKey());
        EXPECT_FALSE(offer->isPurchaseStarted());
    }
}

// An offer that is not ready refuses its start before anything reaches the
// server or the store; a store purchase under way makes every other offer
// wait, as does a store out of reach.
TEST_F(ShopTest, AStartThatIsNotReadyToBuyReportsAndSendsNothing)
{
    struct Case
    {
        const char* what;
        void (*change)(game_logic::how_offers::PlayerOffer&);
        bool reachable;
    };
    const Case cases[] = {
        {"not started yet", [](auto& o) { o.set_start_time(kNow + 500); }, true},
        {"ended", [](auto& o) { o.set_end_time(kNow - 1); }, true},
        {"no purchases left", [](auto& o) { o.set_available_count(0); }, true},
        {"the store out of reach", [](auto&) {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mProfile.clear_player_offers();
        addTab("A", 1);
        c.change(*addOffer(7, "A", "qorpromo499", 1));
        gameAPI::StarBase* base = loadShop();
        ASSERT_NE(base, nullptr);
        ShopOffer* offer = base->getShopOffers().getOfferByUid("7");
        ASSERT_NE(offer, nullptr);
        // Switched off only after the shop has loaded, so the pictures arrive normally and the
        // purchase alone meets an unreachable store.
        if (!c.reachable)
            platform::setIsNetworkReachable([] { return int32_t(0); });
        mServer.clearCalls();
        mStore.started.clear();
        zyr_test::AssertCapture asserts;
        EXPECT_FALSE(offer->isReadyToBuy());
        offer->startPurchase();
        EXPECT_EQ(asserts.countExpression("!\"Not ready to buy!\""), 1);
        EXPECT_FALSE(offer->isPurchaseStarted());
        // Put back in every case, because the crystal pack below must be ready and later tests
        // need the store reachable.
        platform::setIsNetworkReachable(shopReachable);
        // The crystal pack, ready, goes out: nothing of the refused start went before it.
        base->getShopOffers().getOfferByUid("crys500")->startPurchase();
        ASSERT_TRUE(pumpUntil([&] { return !mStore.started.empty(); }));
        EXPECT_EQ(mStore.started, std::vector<std::string>{"crys500"});
        // Exactly one start request in total, the crystal pack's, shows that the refused offer
        // posted nothing even with a delay.
        EXPECT_EQ(callsTo(kStartBuy).size(), 1u);
        // While the store holds that purchase, no other offer is ready.
        EXPECT_FALSE(base->getShopOffers().getOfferByUid("crys1200")->isReadyToBuy());
        // Ending the store's purchase makes the waiting pack ready again, so the block lasts no
        // longer than the purchase itself.
        storeReports(purchase::ssFailed, "crys500");
        EXPECT_TRUE(base->getShopOffers().getOfferByUid("crys1200")->isReadyToBuy());
    }
}

// A start request that cannot be made (the request queue is full) is
// reported and ends the purchase for the scripts; the store is not asked.
TEST_F(ShopTest, AStartRequestThatCannotBeMadeTellsTheScriptsFalse)
{
    addTab("A", 1);
    addOffer(42, "A", "qorpromo499", 1);
    gameAPI::StarBase* base = loadShop();
    ASSERT_NE(base, nullptr);
    ShopOffer* offer = base->getShopOffers().getOfferByUid("42");
    ASSERT_NE(offer, nullptr);
    // The handler holds its replies for a long time, so the requests made below stay in the queue
    // and keep it full.
    mServer.setHandler("proto_gs_api/test/stall", [](const Call&) { return Reply::stall(60000); });
    GSProtocol::Queue* queue = GSProtocol::getDefaultQueue();
    // Filled to its capacity, the queue must turn down the next request, so the start gets
    // GS_HANDLE_INVALID. Each filler has to succeed, or the loop would not end.
    while (queue->count < queue->capacity)
        ASSERT_NE(GSProtocol::makeRequest("proto_gs_api/test/stall", gs_protocol::KeyValues(), queue),
                  GSProtocol::GS_HANDLE_INVALID);
    // Discards what loading wrote, since takeJournal both returns and empties the journal.
    takeJournal();
    zyr_test::AssertCapture asserts;
    offer->startPurchase();
    EXPECT_EQ(asserts.countExpression("mStartBuyHandle != GS_HANDLE_INVALID"), 1);
    EXPECT_TRUE(mLogLines.contains("startPurchase():error in request START_BUY_OFFER."));
    // The journal has no onPurchaseStart because the store was not reached; the scripts hear only
    // that the purchase is over.
    EXPECT_EQ(takeJournal(), "onShopOfferPurchaseFinished false");
    GSProtocol::cancelQueue(queue);
    // The queue must drain before the checks and the second try, as a start made while it is full
    // would fail again.
    ASSERT_TRUE(pumpUntil([&] { return queue->count == 0; }));
    EXPECT_TRUE(mStore.started.empty());
    EXPECT_EQ(mServer.callCount(kStartBuy), 0u);
    // With room again the same offer starts.
    offer->startPurchase();
    ASSERT_TRUE(pumpUntil([&] { return !mStore.started.empty(); }));
    EXPECT_EQ(mServer.callCount(kStartBuy), 1u);
    storeReports(purchase::ssFailed, "qorpromo499");
}

// Follows a purchase to its end. The receipt brings a drawn reward of 250 crystals and the offer
// itself grants 100, so the base gains 350 and one of the offer's two purchases is used up.
TEST_F(ShopTest, ABoughtOfferAppliesTheDrawnRewardAndItsOwnAndCountsOnePurchaseLess)
{
    addTab("A", 1);
    addOffer(42, "A", "qorpromo499", 1);
    gameAPI::StarBase* base = loadShop();
    ASSERT_NE(base, nullptr);
    ShopOffer* offer = base->getShopOffers().getOfferByUid("42");
    ASSERT_NE(offer, nullptr);
    const int32_t crystals = base->getCrystals();
    // Must be set before the store reports, as the receipt check asks the server for this answer.
    answerReceipts(
        Reply::success(gameserver::xmlDictionary({{"transaction_id", "T-9"}, {"offer_reward", offerReward(250)}})));
    takeJournal();
    offer->startPurchase();
    ASSERT_TRUE(pumpUntil([&] { return !mStore.started.empty(); }));
    storeReports(purchase::ssPurchased, "qorpromo499");
    EXPECT_EQ(base->getCrystals(), crystals + 250 + 100);
    EXPECT_EQ(offer->getAvailableCount(), 1u);
    EXPECT_FALSE(offer->isPurchaseStarted());
    ASSERT_EQ(offer->getRandomRewardResult().getItemsCount(), 1u);
    EXPECT_EQ(offer->getRandomRewardResult().getItem(0)->getCount(), 250u);
    // The offer can be bought again, so its own reward must not remain marked as collected after
    // the first purchase.
    EXPECT_FALSE(offer->getReward().isCollected());
    EXPECT_TRUE(gameAPI::profile::hasPurchasedInSession());
    // The order is part of the check: the drawn reward is applied first, then the offer's own, and
    // the scripts hear of the finish only when both are in place.
    EXPECT_EQ(takeJournal(),
              "onPurchaseStart qorpromo499; onCrystalsChange 250 shop offer; onCrystalsChange 100 shop offer; "
              "onShopOfferPurchaseFinished true; onPurchaseSuccess qorpromo499");
    // The cancel request belongs to failed purchases, so a successful one must not post it.
    EXPECT_TRUE(callsTo(kCancelBuy).empty());

    // The second and last purchase empties it from the available lists.
    offer->startPurchase();
    // The started list still holds the first purchase, so the second shows as a size of 2.
    ASSERT_TRUE(pumpUntil([&] { return mStore.started.size() == 2; }));
    storeReports(purchase::ssPurchased, "qorpromo499");
    EXPECT_EQ(offer->getAvailableCount(), 0u);
    EXPECT_EQ(base->getShopOffers().getLoadedOffersCount(nullptr, true, true), 0u);
    EXPECT_EQ(base->getShopOffers().getLoadedOffersCount(nullptr, false, true), 1u);
}

// A bad drawn reward must not cost the player the offer itself: in every case the base gains
// exactly the offer's own 100 crystals and no drawn result is left behind.
TEST_F(ShopTest, AnOfferRewardThatIsNotStrictBase64OrNoRewardGrantsOnlyTheOffersOwn)
{
    addTab("A", 1);
    // Each of the seven cases buys the offer once, so it needs more than its usual two purchases.
    addOffer(42, "A", "qorpromo499", 1)->set_available_count(20);
    gameAPI::StarBase* base = loadShop();
    ASSERT_NE(base, nullptr);
    ShopOffer* offer = base->getShopOffers().getOfferByUid("42");
    const std::string good = offerReward(250);
    struct Case
    {
        const char* what;
        std::string text;
        const char* logged;  // null: nothing of the reward is logged
        int reports = 0;     // of "!(base64len % 4)"
    };
    // Each text fails at a different stage. Cutting one character breaks the length, and QU*D
    // replaces four characters to keep the length right while spoiling the alphabet. AAAA is
    // proper Base64 for three zero bytes, but a zero byte is no valid protobuf tag, so parsing
    // fails. The last one parses but carries a kind of item that offers do not accept.
    const Case cases[] = {
        {"empty", "", nullptr},
        // The decoded size is 0 after the decoder's report: no warning.
        {"a length not a multiple of four", good.substr(0, good.size() - 1), nullptr, 1},
        {"a single character", "Q", nullptr, 1},
        {"a character outside the alphabet", "QU*D" + good.substr(4), "is no Base64 text"},
        {"padding inside the text", "QQ==" + good, "is no Base64 text"},
        {"bytes that are no reward", "AAAA", "protoOfferReward.ParseFromArray"},
        {"a reward of no kind offers carry", offerReward(3, game_logic::reward_item_types::MEDALS),
         "reward.load(protoOfferReward) return false"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string& text = c.text;
        answerReceipts(Reply::success(gameserver::xmlDictionary({{"transaction_id", "T"}, {"offer_reward", text}})));
        mLogLines.clear();
        const int32_t crystals = base->getCrystals();
        offer->startPurchase();
        // Waits for the callback and not for the started list, which still holds the products of
        // earlier cases.
        ASSERT_TRUE(pumpUntil([&] { return mStore.callback != nullptr; }));
        // Created just before the store reports, so only the handling of the receipt is counted.
        zyr_test::AssertCapture asserts;
        storeReports(purchase::ssPurchased, "qorpromo499");
        EXPECT_EQ(base->getCrystals(), crystals + 100);
        if (c.logged)
        {
            EXPECT_TRUE(mLogLines.contains(c.logged));
        }
        else
        {
            EXPECT_FALSE(mLogLines.contains("offer_reward"));
            EXPECT_FALSE(mLogLines.contains("ERROR:"));
        }
        EXPECT_EQ(asserts.countExpression("!(base64len % 4)"), c.reports);
        // The total must equal the expected length reports, so any other assert raised along the
        // way fails the case.
        EXPECT_EQ(int(asserts.count()), c.reports);
        EXPECT_EQ(offer->getRandomRewardResult().getItemsCount(), 0u);
    }
}

// Covers two ways to fail. When the store fails, a cancel request goes to the server and the
// purchase is closed. When the server refuses the start, the scripts are told but the offer stays
// marked as started, so that a late result from the store still finds it.
TEST_F(ShopTest, AFailedStoreOrRefusedStartEndsThePurchaseForTheScripts)
{
    addTab("A", 1);
    addOffer(42, "A", "qorpromo499", 1);
    gameAPI::StarBase* base = loadShop();
    ASSERT_NE(base, nullptr);
    ShopOffer* offer = base->getShopOffers().getOfferByUid("42");
    const int32_t crystals = base->getCrystals();
    takeJournal();
    offer->startPurchase();
    offer->startPurchase();  // before the answer: logged, nothing posted
    EXPECT_TRUE(mLogLines.contains("startPurchase():purchase already started."));
    ASSERT_TRUE(pumpUntil([&] { return !mStore.started.empty(); }));
    EXPECT_EQ(callsTo(kStartBuy).size(), 1u);
    storeReports(purchase::ssFailed, "qorpromo499");
    // The cancel is a request of its own that follows the store's report, so the test has to wait
    // for it to reach the server.
    ASSERT_TRUE(pumpUntil([&] { return mServer.callCount(kCancelBuy) == 1; }));
    EXPECT_EQ(callsTo(kCancelBuy),
              (std::vector<std::vector<std::string>>{{"purchase_product_key=qorpromo499", "reason=common reason"}}));
    EXPECT_FALSE(offer->isPurchaseStarted());
    EXPECT_EQ(takeJournal(),
              "onPurchaseStart qorpromo499; onShopOfferPurchaseFinished false; onPurchaseFailed qorpromo499");

    // A refused start tells the scripts at once; a late validated result is still the offer's.
    refuse(kStartBuy);
    offer->startPurchase();
    ASSERT_TRUE(pumpUntil([&] { return mLogLines.contains("response is mStartBuyHandle"); }));
    // Only the finish is reported, with no start and no failure of the store, because the store
    // was not asked.
    EXPECT_EQ(takeJournal(), "onShopOfferPurchaseFinished false");
    EXPECT_TRUE(offer->isPurchaseStarted());
    EXPECT_TRUE(base->getShopOffers().isValidPurchase("qorpromo499"));
    EXPECT_EQ(base->getCrystals(), crystals);

    // Refused receipts grant nothing.
    EXPECT_FALSE(base->getShopOffers().isValidPurchase("crys500"));
    EXPECT_TRUE(mLogLines.contains("isValidPurchase(crys500): not valid purchase."));
}

TEST_F(ShopTest, SeenOffersGoToTheServerOnceAndTheLastResetsThemAll)
{
    addTab("A", 1);
    addOffer(1, "A", "qorpromo499", 1);
    // A forced order of -5 puts offer 2 ahead of offer 1 for the pop-up, whatever their places in
    // the list.
    addOffer(2, "A", "qorpromo499", 2)->set_forced_show_order(-5);
    gameAPI::StarBase* base = loadShop();
    ASSERT_NE(base, nullptr);
    ShopOffers& shop = base->getShopOffers();
    ShopOffer* first = shop.getOfferByUid("1");
    ShopOffer* second = shop.getOfferByUid("2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The lowest forced order pops up first, at once before any pop-up.
    EXPECT_EQ(shop.canShowOfferForcibly(), second);
    // Records that a pop-up was just shown, which holds back the next one for 300 seconds.
    ShopOffers::notifyAboutShowingForcedOffer();
    EXPECT_EQ(shop.canShowOfferForcibly(), nullptr);
    // The two times sit on both sides of the limit: after 299 seconds nothing may pop up, at
    // exactly 300 it may again.
    ShopOffers::setLastForcedOfferTime(game_tools::getServerTime() - 299);
    EXPECT_EQ(shop.canShowOfferForcibly(), nullptr);
    ShopOffers::setLastForcedOfferTime(game_tools::getServerTime() - 300);
    EXPECT_EQ(shop.canShowOfferForcibly(), second);

    second->setSeen();
    EXPECT_TRUE(second->isSeen());
    EXPECT_EQ(shop.canShowOfferForcibly(), first);
    // With offer 2 already seen, this is the last unseen server offer, so marking it starts a new
    // round and both become unseen. That is why first itself reads as not seen right after
    // setSeen.
    first->setSeen();
    EXPECT_FALSE(first->isSeen());
    EXPECT_FALSE(second->isSeen());
    shop.getOfferByUid("crys500")->setSeen();  // seen already: nothing sent
    ASSERT_TRUE(pumpUntil([&] { return callsTo(kMarkSeen).size() == 2; }));
    // The reset sends nothing of its own: there is one request per marked offer, in the order in
    // which they were marked.
    EXPECT_EQ(callsTo(kMarkSeen), (std::vector<std::vector<std::string>>{{"offer_key=2"}, {"offer_key=1"}}));
    EXPECT_EQ(ShopOffers::cfg_offerInHUDTime(), 10);
}

// Seen tabs are kept in a file in the documents storage, so a newly loaded base must find them
// again. If the file cannot be read, the tabs simply count as unseen and the shop still loads.
TEST_F(ShopTest, SeenTabsSurviveTheNextBaseAndAnUnreadableFileSeesNone)
{
    addTab("A", 1);
    addTab("B", 2);
    addOffer(1, "A", "qorpromo499", 1);
    gameAPI::StarBase* base = loadShop();
    ASSERT_NE(base, nullptr);
    base->getShopOffers().getTabs()[1]->setSeen();
    // A second load replaces the base, so the flag checked below can only come from the file.
    base = loadShop();
    ASSERT_NE(base, nullptr);
    const auto& tabs = base->getShopOffers().getTabs();
    EXPECT_FALSE(tabs[0]->isSeen());
    EXPECT_TRUE(tabs[1]->isSeen());
    EXPECT_FALSE(tabs[2]->isSeen());
    // After the save no temporary file may be left beside the real one.
    EXPECT_EQ(zyr_test::temporariesBeside(file::stDocuments, "offer_seen_tabs.info"), std::vector<std::string>{});

    // Starts like a binary property list but has no valid body, so the reader has to fail on the
    // content and not just on the first bytes.
    const std::string garbage = "bplist00 not really";
    ASSERT_TRUE(
        file::writeData(file::stDocuments, ShopOffers::kSeenTabsFile, garbage.data(), uint32_t(garbage.size())));
    base = loadShop();
    ASSERT_NE(base, nullptr);
    for (const auto& tab : base->getShopOffers().getTabs())
        EXPECT_FALSE(tab->isSeen()) << tab->getUid();
}

// Background materials are made lazily: loading the shop creates none, the first request makes
// one, later requests return the same one, and freeing them only means that the next request makes
// a new one.
TEST_F(ShopTest, BackgroundMaterialsAreMadeOnRequestAndFreedUntilAskedAgain)
{
    addTab("A", 1);
    addOffer(1, "A", "qorpromo499", 1);
    gameAPI::StarBase* base = loadShop();
    ASSERT_NE(base, nullptr);
    gameAPI::ShopOfferContent* content = base->getShopOffers().getOfferByUid("1")->getContent();
    EXPECT_FALSE(content->hasBackgroundMaterial());
    Material* material = content->createAndGetBackgroundMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(content->createAndGetBackgroundMaterial(), material);
    base->getShopOffers().freeOffersMaterials();
    EXPECT_FALSE(content->hasBackgroundMaterial());
    EXPECT_NE(content->createAndGetBackgroundMaterial(), nullptr);
    EXPECT_EQ(content->getBackgroundLanguage(), 0);
}

// Strict means one accepted spelling for each byte sequence: full groups of four, padding only at
// the end, and no stray bits, line breaks or foreign characters.
TEST(ShopOfferReward, OfferRewardTextsDecodeOnlyAsStrictBase64)
{
    struct Case
    {
        const char* text;
        bool ok;
        std::vector<uint8_t> bytes;
    };
    // In TR== the R stands for 010001. Its first two bits complete the M and the remaining 0001
    // should be zero, as they are in TQ==. T=== carries only six bits, too few for one byte, and
    // the line break makes the last text five characters long.
    const Case cases[] = {
        {"TWFu", true, {'M', 'a', 'n'}},
        {"TWE=", true, {'M', 'a'}},
        {"TQ==", true, {'M'}},
        {"", false, {}},
        {"TWF", false, {}},
        {"T===", false, {}},
        {"TW=u", false, {}},
        {"TR==", false, {}},  // bits after the last byte set
        {"TW-u", false, {}},
        {"TWFu\n", false, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out;
        EXPECT_EQ(gameAPI::decodeOfferReward(c.text, strlen(c.text), out), c.ok) << c.text;
        // The bytes are compared only after a success, so what a failed decode leaves in the
        // vector is not fixed by this test.
        if (c.ok)
        {
            EXPECT_EQ(out, c.bytes) << c.text;
        }
    }
}
// The size comes from the length alone, three bytes for each four characters, so 8 gives 6. It is
// an upper bound, since padding is not seen: TQ== also counts as 3 but holds one byte. A length of
// 5 gives 0 and not the 3 of its one full group.
TEST(OfferRewardSize, WholeGroupsGiveThreeBytesEachAndAStrayLengthGivesNoneAfterItsReport)
{
    const struct
    {
        uint32_t length;
        uint32_t size;
        int reports;
    } cases[] = {{0, 0, 0}, {4, 3, 0}, {8, 6, 0}, {1, 0, 1}, {5, 0, 1}, {7, 0, 1}};
    for (const auto& c : cases)
    {
        // A new capture for each case keeps the report of one stray length out of the next count.
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(gameAPI::offerRewardSize(c.length), c.size) << c.length;
        EXPECT_EQ(asserts.countExpression("!(base64len % 4)"), c.reports) << c.length;
    }
}
}  // namespace
