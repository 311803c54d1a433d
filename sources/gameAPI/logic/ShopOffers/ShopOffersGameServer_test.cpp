// The premium shop against the loopback server's sample game: the sample
// profile's tabs, offers and discount sale with the file area's pictures,
// and the server's receipt check, which grants only on receipts the store
// signed, once each and for their own product.
#include "gameAPI/logic/ShopOffers/testing/ShopFixture.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameAPI/logic/testing/SampleServerFixture.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;

// A receipt as the store double signs it, with its built-in key.
std::string signedReceipt(const std::string& product, uint64_t transaction,
                          const std::string& key = "qor-store-double-receipts")
{
    // Only "product:transaction" is signed; the "receipt:" prefix is added afterwards. Changing
    // either part, or passing another `key`, gives a receipt whose digest does not match.
    const std::string text = product + ":" + std::to_string(transaction);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
         digest, &length);
    std::string hex;
    // High half of the byte first: 0xa7 becomes "a7". SHA-256 yields 32 bytes, hence 64 digits.
    for (unsigned int i = 0; i < length; ++i)
    {
        static const char kHex[] = "0123456789abcdef";
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return "receipt:" + text + ":" + hex;
}

// Runs the real shop and purchase queue against the sample server, with only the store replaced by
// mStore. A test starts a purchase on an offer, waits until the store double holds a callback, and
// plays the store's answer with storeCharges.
class ShopGameServerTest : public SampleServerTest
{
protected:
    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);
        SampleServerTest::SetUp();
        startScripts({"vip", "massacre", "corp_massacre", "mini_boosts", "modules", "buildings", "mining", "heroes",
                      "pvp_duel", "special_offers", "advisor_premium"});
        // The platform hooks are plain functions without an object, so they reach this test's
        // store through the global. It is set before the hooks and cleared after they are gone.
        gShopStore = &mStore;
        platform::setStartPurchase(shopStoreStart);
        platform::setStartSubscription(shopStoreSubscribe);
        platform::setConsumePurchase(shopStoreConsume);
        platform::setRequestProductInfo(shopStoreInfo);
        platform::setIsNetworkReachable(shopReachable);
        // Seen tabs and unfinished purchases are kept on disk and would otherwise carry over from
        // an earlier test.
        file::remove(file::stDocuments, gameAPI::ShopOffers::kSeenTabsFile);
        file::remove(file::stDocuments, "purchaseCache.plist");
        loadDataConfigsAs(config::kConfigPurchases, "purchases.plist");
        // The pictures come from this file area, so it must stand before a profile is installed
        // and the shop asks for them.
        gameserver::installFileArea(mServer);
        image_loader::init();
    }
    void TearDown() override
    {
        // The loader stops first, while the server and the view still exist; the view goes last.
        image_loader::shutdown();
        platform::setStartPurchase(nullptr);
        platform::setStartSubscription(nullptr);
        platform::setConsumePurchase(nullptr);
        platform::setRequestProductInfo(nullptr);
        platform::setIsNetworkReachable(nullptr);
        SampleServerTest::TearDown();
        gShopStore = nullptr;
        mView.reset();
    }
    // The data folder's config file as the config at `index`.
    void loadDataConfigsAs(uint32_t index, const char* file)
    {
        std::ifstream in(qor_test::dataPath("configs/") + file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        plist::Element* root = plist::load(bytes.data(), uint32_t(bytes.size()));
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(config::setConfig(index, root, config::MD5Text()));
        // One bit per config, so `index` must be below 64: index 3 gives the mask 8.
        uint64_t mask = uint64_t(1) << index;
        event::fireEvent(EVENT_CONFIGS_APPLIED, &mask);
    }
    // Installs the scenario and waits until no tab or offer picture is loading any more, since the
    // shop lists only crystal packs before that. Null means that the install failed or the
    // pictures did not settle in time.
    gameAPI::StarBase* installShop(const std::string& scenario)
    {
        gameAPI::StarBase* base = install(scenario);
        if (!base)
            return nullptr;
        const bool settled = pumpUntil([base] {
            // Walks the tabs afresh on each turn: an offer whose icon fails is removed while the
            // test waits.
            for (const auto& tab : base->getShopOffers().getTabs())
            {
                if (tab->isIconLoading())
                    return false;
                for (const auto& offer : tab->getOffers())
                    if (offer->getContent()->isBackgroundLoading() || offer->getContent()->isIconLoading())
                        return false;
            }
            return true;
        });
        return settled ? base : nullptr;
    }
    // The store reports the started purchase of `product` with `receipt`,
    // consumes it once the server validated it, and the queue empties.
    void storeCharges(const std::string& product, const std::string& receipt)
    {
        ASSERT_NE(mStore.callback, nullptr);
        purchase::StoreResult result;
        result.status = purchase::ssPurchased;
        // `result` only points into the caller's strings, which therefore have to live until the
        // last callback below.
        result.product = product.c_str();
        result.itemName = product.c_str();
        result.receipt = reinterpret_cast<const uint8_t*>(receipt.data());
        result.receiptLength = uint32_t(receipt.size());
        // The callback is taken out and cleared before it is called, so one set during the call is
        // kept, and the next purchase can wait for a non-null callback.
        const platform::ResultCallback callback = mStore.callback;
        mStore.callback = nullptr;
        // Counted before the callback runs. A higher count afterwards means the receipt was
        // accepted and the store was asked to consume it; an empty queue without that means it was
        // refused.
        const size_t consumed = mStore.consumed.size();
        callback(1, &result);
        ASSERT_TRUE(pumpUntil([&] { return purchase::queueSize() == 0 || mStore.consumed.size() > consumed; }));
        if (mStore.consumed.size() > consumed)
        {
            // The consume answer repeats the same product and receipt with only the status
            // changed.
            result.status = purchase::ssConsumed;
            const platform::ResultCallback consume = mStore.callback;
            mStore.callback = nullptr;
            consume(1, &result);
        }
        ASSERT_TRUE(pumpUntil([] { return purchase::queueSize() == 0; }));
    }
    // Keeps only the offer requests and receipt checks, so tests can name lines by position
    // whatever else the game sends.
    std::vector<std::string> shopTranscript() const
    {
        return transcriptOf(
            [](const std::string& name) { return name.find("offer") != std::string::npos || name == "check_receipt"; });
    }

    std::shared_ptr<mtl::FrameState> mView;
    FakeShopStore mStore;
};

// With all pictures settled, checks the listed tabs and offers, the offer dropped for its missing
// icon, and the sale's own pictures and amounts.
TEST_F(ShopGameServerTest, TheSampleShopListsItsTabsOffersAndSaleWithTheirPictures)
{
    gameAPI::StarBase* base = installShop("");
    ASSERT_NE(base, nullptr);
    gameAPI::ShopOffers& shop = base->getShopOffers();
    std::vector<std::string> tabs;
    for (const auto& tab : shop.getLoadedTabs(true))
        tabs.push_back(tab->getUid());
    // Crystals comes last here although it is the first entry of getTabs: this list is sorted by
    // the tabs' order.
    EXPECT_EQ(tabs, (std::vector<std::string>{"specials", "sale", "Crystals"}));
    std::vector<std::string> offers;
    for (const auto& offer : shop.getLoadedOffers(nullptr, true, false))
        if (!offer->isCrystals())
            offers.push_back(offer->getUid());
    // Equal orders come in no defined order.
    std::sort(offers.begin(), offers.end());
    EXPECT_EQ(offers, (std::vector<std::string>{"501", "502", "spring_crys1200", "spring_crys500"}));
    EXPECT_TRUE(mLogLines.contains("Fail to load icon for offer '503'. Removing offer..."));
    gameAPI::ShopOffer* crate = shop.getOfferByUid("501");
    ASSERT_NE(crate, nullptr);
    EXPECT_STREQ(crate->getContent()->getLocalizedName(), "Commander's crate");
    EXPECT_NE(crate->getContent()->createAndGetBackgroundMaterial(), nullptr);
    EXPECT_STREQ(crate->getLocalizedPrice(), "$4.99");
    gameAPI::ShopOffersTab* sale = shop.getDiscountTab();
    ASSERT_NE(sale, nullptr);
    // The conditions are evaluated left to right, so each turn stops at the first picture still
    // missing; all four must be there in the same turn.
    ASSERT_TRUE(pumpUntil([sale] {
        return sale->getHudModulesImageMaterial() && sale->getIconSaleTabMaterial() &&
               sale->getIconShopImageMaterial() && sale->getBannerImageMaterial();
    }));
    EXPECT_EQ(sale->getIconMaterial(), sale->getIconSaleTabMaterial());
    // The sale's pack counts 850, not the 500 of the built-in crys500 row.
    EXPECT_EQ(shop.getOfferByUid("spring_crys500")->getReward().getItem(0)->getCount(), 850u);
}

// The uids a list of offers holds, in its order.
template <class Offers>
std::vector<std::string> uidsOf(const Offers& offers)
{
    std::vector<std::string> uids;
    for (const auto& offer : offers)
        uids.push_back(offer->getUid());
    return uids;
}

// Asks for the same lists before and after the pictures arrive. That also covers the list cache: a
// list kept from the waiting time must not be given out afterwards.
TEST_F(ShopGameServerTest, TheFirstProfileListsOnlyTheCrystalPacksUntilTheBackgroundsHaveCome)
{
    // No picture kept from an earlier test: every one comes from the server.
    image_loader::shutdown();
    file::removeDirTree(file::stDocuments, "ild");
    image_loader::init();
    // Checked in the frame the profile answer was handled: the backgrounds
    // were asked for then and their downloads are read on a later frame.
    gameAPI::StarBase* base = install("");
    ASSERT_NE(base, nullptr);
    gameAPI::ShopOffers& shop = base->getShopOffers();
    const std::vector<std::string> crystals{"crys500", "crys1200", "crys2500", "crys6500", "crys14000"};
    // Secures the premise: were the background already here, the checks below would show nothing
    // about waiting. Index 1 is the first server tab, as the crystals tab takes index 0.
    ASSERT_TRUE(shop.getTabs()[1]->getOffers()[0]->getContent()->isBackgroundLoading());
    EXPECT_EQ(uidsOf(shop.getLoadedOffers(nullptr, false, false)), crystals);
    EXPECT_EQ(uidsOf(shop.getLoadedOffers(nullptr, true, false)), crystals);
    // Ordinary offers exclude the crystal packs, so nothing is left while the backgrounds are
    // awaited.
    EXPECT_EQ(shop.getLoadedOffersCount(nullptr, true, true), 0u);
    EXPECT_EQ(shop.getLoadedOffersCount(shop.getTabs()[1].get(), false, false), 0u);
    EXPECT_EQ(uidsOf(shop.getLoadedTabs(false)), (std::vector<std::string>{"Crystals"}));
    // The offer exists in its tab, yet a search by uid covers listed offers only.
    EXPECT_EQ(shop.getOfferByUid("501"), nullptr);

    ASSERT_TRUE(pumpUntil([&shop] {
        for (const auto& tab : shop.getTabs())
            for (const auto& offer : tab->getOffers())
                if (tab->isIconLoading() || offer->getContent()->isBackgroundLoading() ||
                    offer->getContent()->isIconLoading())
                    return false;
        return true;
    }));
    EXPECT_EQ(uidsOf(shop.getLoadedTabs(true)), (std::vector<std::string>{"specials", "sale", "Crystals"}));
    EXPECT_EQ(uidsOf(shop.getLoadedOffers(nullptr, true, true)), (std::vector<std::string>{"501", "502"}));
    // Five crystal packs, the two ordinary offers and the two of the sale. The same arguments gave
    // five before.
    EXPECT_EQ(shop.getLoadedOffersCount(nullptr, true, false), 9u);
    ASSERT_NE(shop.getOfferByUid("501"), nullptr);
    EXPECT_NE(shop.getOfferByUid("501")->getContent()->createAndGetBackgroundMaterial(), nullptr);
}

// Plays five receipts against one offer in a single shop. The order of the cases matters: the
// second repeats the transaction that the first one used up.
TEST_F(ShopGameServerTest, TheReceiptCheckGrantsOnlyTheStoresSignedReceiptsOnceAndForTheirProduct)
{
    struct Case
    {
        const char* what;
        std::string receipt;
        const char* verdict;
        int32_t crystals;  // gained
        // What the finish event should report; null when no such event is expected for the
        // receipt.
        const char* finished;
    };
    const std::string product = "qorpromo499";
    const Case cases[] = {
        {"the store's receipt", signedReceipt(product, 7), "valid", 400 + 300, "true"},
        {"the same transaction again", signedReceipt(product, 7), "already consumed", 0, nullptr},
        {"another product's receipt", signedReceipt("qorpromo999", 8), "another product's", 0, "false"},
        {"a receipt without the store's digest", "receipt:qorpromo499:9:00", "not the store's", 0, "false"},
        {"a receipt signed with another key", signedReceipt(product, 9, "another key"), "not the store's", 0, "false"},
    };
    gameAPI::StarBase* base = installShop("offer_reward 501\n");
    ASSERT_NE(base, nullptr);
    gameAPI::ShopOffer* offer = base->getShopOffers().getOfferByUid("501");
    ASSERT_NE(offer, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int32_t crystals = base->getCrystals();
        // Empties the journal, so that the one read after the purchase holds this case's events
        // only.
        takeJournal();
        offer->startPurchase();
        ASSERT_TRUE(pumpUntil([&] { return mStore.callback != nullptr; }));
        storeCharges(product, c.receipt);
        // Compared as a gain, because the crystals of the first case stay in the star base for the
        // later ones.
        EXPECT_EQ(base->getCrystals() - crystals, c.crystals);
        // A refusal's cancel may already stand after the check: read the last check itself.
        const std::vector<std::string> transcript = shopTranscript();
        const auto check = std::find_if(transcript.rbegin(), transcript.rend(),
                                        [](const std::string& line) { return line.starts_with("check_receipt "); });
        ASSERT_NE(check, transcript.rend());
        EXPECT_NE(check->find(std::string("verdict=s:") + c.verdict), std::string::npos) << *check;
        const std::string journal = takeJournal();
        if (c.finished)
        {
            EXPECT_NE(journal.find(std::string("onShopOfferPurchaseFinished ") + c.finished), std::string::npos)
                << journal;
        }
        // An already consumed transaction ends at the log line: the offer's purchase stays started.
        if (!c.finished)
            offer->finishPurchase(false);
    }
    // Only the first of the five attempts is a purchase, so the count goes down once.
    EXPECT_EQ(offer->getAvailableCount(), 2u);
    // Four cancels: one for each of the three refused receipts and one for the purchase the loop
    // ends by hand after the repeated transaction.
    ASSERT_TRUE(pumpUntil([this] { return mServer.callCount("proto_gs_api/special_offer/cancel_buy_offer") >= 4; }));
    const std::vector<std::string> transcript = shopTranscript();
    ASSERT_GE(transcript.size(), 2u);
    EXPECT_EQ(transcript[0], "start_buy_offer purchase_product_key=s:qorpromo499 start_by_offer_with_auto_popup=s:? "
                             "offer_key=s:501 offer_type=s:8");
    EXPECT_EQ(transcript[1], "check_receipt product_id=s:qorpromo499 transaction=s:7 verdict=s:valid");
}

// Two correctly signed receipts, of which the scenario refuses the first. The profile is then
// loaded again to check that the purchase and the seen mark were kept by the server and not just
// in the local offer.
TEST_F(ShopGameServerTest, TheScenarioRefusesAReceiptAndTheNextProfileCountsThePurchaseAndTheSeenMark)
{
    gameAPI::StarBase* base = installShop("refuse_receipt 1\n");
    ASSERT_NE(base, nullptr);
    gameAPI::ShopOffer* offer = base->getShopOffers().getOfferByUid("501");
    ASSERT_NE(offer, nullptr);
    const int32_t crystals = base->getCrystals();
    offer->startPurchase();
    ASSERT_TRUE(pumpUntil([&] { return mStore.callback != nullptr; }));
    storeCharges("qorpromo499", signedReceipt("qorpromo499", 1));
    EXPECT_EQ(base->getCrystals(), crystals);
    offer->startPurchase();
    ASSERT_TRUE(pumpUntil([&] { return mStore.callback != nullptr; }));
    // A new transaction number, so this receipt cannot be taken for a repeat of the refused one.
    storeCharges("qorpromo499", signedReceipt("qorpromo499", 2));
    // Only the offer's own 400, as this scenario adds no offer_reward.
    EXPECT_EQ(base->getCrystals(), crystals + 400);
    offer->setSeen();
    // The request must have reached the server before the profile is asked for, or the new profile
    // could still show the offer as unseen.
    ASSERT_TRUE(pumpUntil([this] { return mServer.callCount("proto_gs_api/special_offer/mark_offer_as_seen") == 1; }));

    namespace profile = gameAPI::profile;
    ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));
    ASSERT_TRUE(pumpUntil([] { return !profile::isStarBaseRequesting() && profile::getStarBase(); }));
    // Taken straight from the tabs: the new shop's pictures may still be loading, and
    // getOfferByUid would give null until they are there. The offer is read from the new star
    // base, not through the earlier pointers.
    gameAPI::ShopOffer* again = profile::getStarBase()->getShopOffers().getTabs()[1]->getOffers()[0].get();
    EXPECT_STREQ(again->getUid(), "501");
    // The refused attempt did not count: the value is the same as after the single grant in the
    // test before.
    EXPECT_EQ(again->getAvailableCount(), 2u);
    EXPECT_TRUE(again->isSeen());
}
}  // namespace
