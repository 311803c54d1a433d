// Store purchase results (event 67) on the loaded base: which manager each
// item goes to, the payer flag, the VIP experience, the scripts' events and
// the actions sent at once; results that grant nothing.
#include "gameAPI/logic/ShopOffers/testing/ShopFixture.h"

#include "gameAPI/profile/PurchaseItems.h"
#include "gameAPI/profile/profile.h"

namespace
{
using namespace qor_test;

// Feeds purchase results to the module as events, the way the purchase code does, with a shop that
// sells "qorpromo499" as offer 42 and a VIP config that rewards one product.
class PurchaseResultTest : public ShopTest
{
protected:
    void SetUp() override
    {
        ShopTest::SetUp();
        loadDataConfigs({"vip"});
        // What the VIP record grants per product.
        const plist::Elem vip(config::getConfig(uint32_t(config::getIndexByName("vip"))));
        plist::Elem exp = plist::getElem(vip, "vip_exp_for_purchase");
        // Only this product earns VIP experience, so a gain of 40 can come from nothing else in
        // these tests.
        plist::addInt(exp, "redCredits5", 40);
        mProfile.mutable_vip_level()->set_level(0);
        mProfile.mutable_vip_level()->set_exp(0);
        addTab("A", 1);
        // The offer must be in the profile before loadShop builds the base from it.
        addOffer(42, "A", "qorpromo499", 1);
    }
    void finished(uint32_t result, const char* product, bool unconfirmed = false)
    {
        // The record lives on the stack, so its handling has to be complete when fireEvent
        // returns. The expectations right after a call rely on that.
        purchase::PurchaseFinished record;
        record.result = result;
        record.productId = product;
        record.itemName = product;
        record.transactionId = "T-7";
        record.unconfirmed = unconfirmed;
        event::fireEvent(EVENT_PURCHASE_FINISHED, &record);
    }
};

// Each row runs on a freshly loaded base and states the full script journal, so an extra event
// fails the row as much as a missing one.
TEST_F(PurchaseResultTest, EachResultGoesWhereItsItemBelongs)
{
    struct Case
    {
        const char* what;
        uint32_t result;
        const char* product;
        bool startOffer;  // the offer of qorpromo499 started its purchase first
        bool unconfirmed;
        const char* journal;  // after the start
        int32_t crystals;     // gained
        bool payer;
        bool advisorActive;
        const char* assertion;  // reported once, or null
        size_t cancels;
    };
    const Case cases[] = {
        {"the offer's product, bought", purchase::rPurchased, "qorpromo499", true, false,
         "onCrystalsChange 100 shop offer; onShopOfferPurchaseFinished true; onPurchaseSuccess qorpromo499", 100, true,
         false, nullptr, 0},
        {"a bought product no started offer owns", purchase::rPurchased, "qorpromo499", false, false,
         "onPurchaseSuccess qorpromo499", 0, true, false, "!\"Unknown purchased game item!\"", 0},
        {"an advisor subscription", purchase::rPurchased, "advisor_chief", false, false,
         "onHireAdvisor 0; onHireAdvisor 0; onSpawnAdditionalDron 11; onPurchaseSuccess advisor_chief", 0, true, true,
         nullptr, 0},
        {"the starter pack does nothing more", purchase::rPurchased, "special_offer_2_starter_pack", false, false,
         "onPurchaseSuccess special_offer_2_starter_pack", 0, true, false, nullptr, 0},
        {"an unknown product", purchase::rPurchased, "nope", false, false, "onPurchaseSuccess nope", 0, true, false,
         "gameItem < numPurchaseItems", 0},
        {"restored", purchase::rRestored, "qorpromo499", true, false, "", 0, false, false, nullptr, 0},
        {"already consumed", purchase::rAlreadyConsumed, "qorpromo499", true, false, "", 0, false, false, nullptr, 0},
        {"failed", purchase::rFailed, "qorpromo499", true, false,
         "onShopOfferPurchaseFinished false; onPurchaseFailed qorpromo499", 0, false, false, nullptr, 1},
        {"never confirmed by the server", purchase::rFailed, "qorpromo499", true, true,
         "onShopOfferPurchaseFinished false; onPurchaseFailed qorpromo499", 0, false, false, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The payer flag outlives bases and is cleared by shutdown, so without this restart one
        // bought item would make the later rows see a payer.
        gameAPI::profile::shutdown();
        gameAPI::profile::init();
        gameAPI::StarBase* base = loadShop();
        ASSERT_NE(base, nullptr);
        gameAPI::ShopOffer* offer = base->getShopOffers().getOfferByUid("42");
        if (c.startOffer)
        {
            offer->startPurchase();
            // Waits until the start has reached the store, so that the result meets a purchase
            // that is really under way.
            ASSERT_TRUE(pumpUntil([&] { return !mStore.started.empty(); }));
            mStore.started.clear();
        }
        // Drops what loading and starting left behind; the row's expectations cover only what the
        // result itself causes.
        takeJournal();
        mServer.clearCalls();
        mAsserts.clear();
        const int32_t crystals = base->getCrystals();
        finished(c.result, c.product, c.unconfirmed);
        EXPECT_EQ(takeJournal(), c.journal);
        EXPECT_EQ(base->getCrystals() - crystals, c.crystals);
        EXPECT_EQ(gameAPI::profile::hasPurchasedInSession(), c.payer);
        EXPECT_EQ(base->getPremiumAdvisor().isActive(), c.advisorActive);
        if (c.assertion)
        {
            EXPECT_EQ(mAsserts.countExpression(c.assertion), 1);
        }
        // A restored or already consumed result ends at the log line and leaves the offer's
        // started purchase as it was. After the other results the offer must no longer count as
        // started.
        EXPECT_FALSE(offer->isPurchaseStarted() && c.result != purchase::rRestored &&
                     c.result != purchase::rAlreadyConsumed);
        // A cancel goes out at once; a few frames more would show one that should not.
        ASSERT_TRUE(pumpUntil([&] { return mServer.callCount(kCancelBuy) >= c.cancels; }));
        // For rows that expect no cancel the wait above is satisfied at once. These frames give a
        // wrong cancel time to show up before the exact count is compared.
        for (int frame = 0; frame < 5; ++frame)
            pumpUntil([] { return true; });
        EXPECT_EQ(callsTo(kCancelBuy).size(), c.cancels);
        // The store's own end of the started purchase frees it for the next case.
        if (c.startOffer)
            storeReports(purchase::ssFailed, "qorpromo499");
    }
}

// The same product is reported twice, before and after the start: the first adds nothing, the
// second brings the experience from 0 to 40.
TEST_F(PurchaseResultTest, APurchaseAddsVipExperienceOnlyOnceTheBaseHasStartedAndSendsTheActionsAtOnce)
{
    gameAPI::StarBase* base = loadShop();
    ASSERT_NE(base, nullptr);
    finished(purchase::rPurchased, "redCredits5");
    EXPECT_EQ(base->getVip().getExp(), 0u);
    ASSERT_TRUE(base->start());
    // Queues an ordinary action, so that there is something for the purchase to push out.
    gameAPI::protocol::sendStarBaseAction(gameAPI::protocol::sbaBuildingUpgradeStart);
    gPosted.clear();
    finished(purchase::rPurchased, "redCredits5");
    EXPECT_EQ(base->getVip().getExp(), 40u);
    ASSERT_TRUE(settle());
    ASSERT_FALSE(gPosted.empty());
    // The queued action heads the posted ones, which shows that the forced send kept the order.
    EXPECT_EQ(names(postedActions()).front(), "building_upgrade_start");
    base->stop();
}

// A guest base has the wrong mode, so the result is dropped before the log line. Journal, payer
// flag and log are checked because a later return would leave a trace in one of them.
TEST_F(PurchaseResultTest, ResultsForAnotherPlayersBaseAreIgnored)
{
    gameAPI::StarBase* base = load(game_logic::profile_data::MODE_GUEST);
    ASSERT_NE(base, nullptr);
    // Gives the guest base a script handler; without one an empty journal would prove nothing.
    base->setEventHandler(GameAPIEventHandler::createFromScripts());
    ASSERT_TRUE(waitForPictures(base));
    takeJournal();
    mLogLines.clear();
    finished(purchase::rPurchased, "advisor_chief");
    EXPECT_EQ(takeJournal(), "");
    EXPECT_FALSE(gameAPI::profile::hasPurchasedInSession());
    EXPECT_FALSE(mLogLines.contains("Purchase result for item"));
}
}  // namespace
