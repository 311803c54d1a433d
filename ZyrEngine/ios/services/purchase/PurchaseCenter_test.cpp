/*
 * Drives the purchase centre through the engine's platform callbacks against the in-process store
 * queue and checks what the engine is told. A test sets products and outcomes on the shared
 * PaymentQueue, makes a platform call, runs the main queue with pump() and compares the answers
 * that two recording callbacks left in file-level vectors. Consuming and collecting are expected
 * to answer within the call, while product requests, purchases and restores are checked after
 * pumping. The queue, the callback table and the vectors outlive a test, so the fixture clears
 * them each time.
 */
#include "ios/services/purchase/PurchaseCenter.h"

#include "core/ClockSource.h"
#include "ios/VirtualRunLoopClock.h"
#include "network/purchase/Purchase.h"
#include "storekit/StoreKit.h"
#include "testing/LogCapture.h"
#include "uikit/Alert.h"
#include "uikit/Application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using storekit::PaymentQueue;

// What the engine was told, one call per entry: "status product item receipt", ...
std::vector<std::vector<std::string>> gPurchaseCalls;
// One entry per answer, made of "id|title|price" texts. An answer without products is an empty
// entry, so answers can be counted apart from their contents.
std::vector<std::vector<std::string>> gProductCalls;

// Copies the results into text during the call, so nothing depends on how long the data lives. An
// empty item name leaves two spaces in a row, as in "3 gems  receipt", and an empty receipt leaves
// a trailing space, as in "0 nothing ghost ".
void onPurchases(int32_t count, const void* data)
{
    const auto* results = static_cast<const purchase::StoreResult*>(data);
    std::vector<std::string> call;
    // The receipt comes as bytes with a length, so its text is built from both and not read up to
    // a terminator.
    for (int32_t i = 0; i < count; ++i)
        call.push_back(std::to_string(results[i].status) + " " + results[i].product.c_str() + " " +
                       results[i].itemName.c_str() + " " +
                       std::string(reinterpret_cast<const char*>(results[i].receipt), results[i].receiptLength));
    // Pushed for a count of 0 as well; the tests rely on this to see an empty answer.
    gPurchaseCalls.push_back(call);
}

void onProducts(int32_t count, const void* data)
{
    const auto* results = static_cast<const purchase::ProductInfoResult*>(data);
    std::vector<std::string> call;
    for (int32_t i = 0; i < count; ++i)
        call.push_back(std::string(results[i].productId.c_str()) + "|" + results[i].title.c_str() + "|" +
                       results[i].price.c_str());
    gProductCalls.push_back(call);
}

// Each test gets a freshly stocked store, an application on virtual time and a new centre.
class PurchaseCenterTest : public testing::Test
{
protected:
    // The centre is made in the body, once the queue is reset and stocked, so it meets no
    // transaction of an earlier test. The application and the clocks are members and exist by
    // then.
    PurchaseCenterTest()
    {
        gPurchaseCalls.clear();
        gProductCalls.clear();
        PaymentQueue::defaultQueue().reset();
        // Three locales give three price formats: 4.99 is shown with a leading dollar sign, 9.99
        // with a decimal comma and the euro sign behind it, and 2 yen without decimals.
        PaymentQueue::defaultQueue().setProducts(
            {{"gems", "Gems", 4.99, "en_US"}, {"starter", "Starter pack", 9.99, "de_DE"}, {"vip", "VIP", 2, "ja_JP"}});
        mCentre = std::make_unique<zyr_ios::PurchaseCenter>();
    }
    ~PurchaseCenterTest() override
    {
        // The centre goes first, while the queue and the callback table it worked with are still
        // as it left them.
        mCentre.reset();
        PaymentQueue::defaultQueue().reset();
        ::platform::resetCallbacks();
    }

    void pump()
    {
        // A turn may queue work for a later one, hence several turns. Four is a fixed number and
        // not a wait for idleness, so a longer chain of steps would need more.
        for (int i = 0; i < 4; ++i)
            mApplication.drainMainQueue();
    }

    // The order of these members matters: the scoped source and the run loop clock are built from
    // mClock, and the application from mDelegate and mRunLoopClock. Each must be built after, and
    // destroyed before, what it uses.
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_ios::VirtualRunLoopClock mRunLoopClock{mClock};
    uikit::ApplicationDelegate mDelegate;
    uikit::Application mApplication{mDelegate, mRunLoopClock};
    zyr_test::LogCapture mLog;
    zyr_test::AssertCapture mAsserts;
    // Held by pointer so that a test can drop the centre midway and build another.
    std::unique_ptr<zyr_ios::PurchaseCenter> mCentre;
};

TEST_F(PurchaseCenterTest, TheCentreFillsThePurchaseSlotsButNotTheApiTestModeAndUpdateOnes)
{
    using namespace ::platform;
    for (CallbackSlot slot :
         {slRequestProductInfo, slStartPurchase, slConsumePurchase, slRestorePurchases, slStartSubscription,
          slCollectForgottenPurchases, slAreSubscriptionsSupported, slOpenSubscriptionSettings})
        EXPECT_TRUE(isInstalled(slot)) << slot;
    // An empty slot is still callable through the platform function, which then gives a plain
    // answer, as with false for subscription updates below.
    for (CallbackSlot slot : {slChangePurchaseAPI, slSetPurchaseTestMode, slAreSubscriptionUpdatesSupported})
        EXPECT_FALSE(isInstalled(slot)) << slot;
    EXPECT_TRUE(areSubscriptionsSupported());
    EXPECT_FALSE(areSubscriptionUpdatesSupported());
    openSubscriptionSettings();
    EXPECT_EQ(mApplication.openedURLs(), std::vector<std::string>{storekit::kManageSubscriptionsURL});
    // The slots have to be emptied with the centre, or the engine would go on calling into an
    // object that is gone.
    mCentre.reset();
    EXPECT_FALSE(isInstalled(slStartPurchase));
    EXPECT_EQ(startPurchase("gems", "g", true, onPurchases), 0);
}

// Products and subscriptions are asked for in two lists but answered in one call. The id "unknown"
// is left out of the answer, so four ids give three entries.
TEST_F(PurchaseCenterTest, ProductInformationCarriesTitlesAndPricesInTheirLocalesCurrency)
{
    const char* products[] = {"gems", "starter", "unknown"};
    const char* subscriptions[] = {"vip"};
    ASSERT_EQ(::platform::requestProductInfo(products, 3, subscriptions, 1, onProducts), 1);
    EXPECT_EQ(::platform::requestProductInfo(products, 3, nullptr, 0, onProducts), 0);  // one session at a time
    pump();
    ASSERT_EQ(gProductCalls.size(), 1u);
    std::vector<std::string> got = gProductCalls[0];
    std::sort(got.begin(), got.end());
    // The signs are written as UTF-8 bytes. The yen price is split into two literals because a hex
    // escape takes in every hex digit that follows, so the 2 would otherwise become part of the
    // escape.
    EXPECT_EQ(got, (std::vector<std::string>{"gems|Gems|$4.99", "starter|Starter pack|9,99 \xE2\x82\xAC",
                                             "vip|VIP|\xC2\xA5"
                                             "2"}));
    EXPECT_FALSE(mCentre->isBusy());

    // A failed request and one without products each answer once with nothing.
    PaymentQueue::defaultQueue().setRequestError("The network is down");
    ASSERT_EQ(::platform::requestProductInfo(products, 1, nullptr, 0, onProducts), 1);
    pump();
    // The error is replaced so that the next request gets as far as the product lookup and comes
    // back empty for that reason instead.
    PaymentQueue::defaultQueue().setRequestError("");
    const char* none[] = {"unknown"};
    ASSERT_EQ(::platform::requestProductInfo(none, 1, nullptr, 0, onProducts), 1);
    pump();
    EXPECT_EQ(gProductCalls.size(), 3u);
    // Entry 0 belongs to the first request. The failed and the empty request look the same to the
    // engine and differ only in the log.
    EXPECT_TRUE(gProductCalls[1].empty() && gProductCalls[2].empty());
    EXPECT_EQ(mLog.count("PurchaseCenter: Failed to connect with error: The network is down"), 1);
    EXPECT_EQ(mLog.count("PurchaseCenter: productsRequest: have no products"), 1);
}

// The third argument of startPurchase decides: true leaves the transaction in the queue after it
// is reported, false finishes it with the report.
TEST_F(PurchaseCenterTest, AConsumableStaysInTheQueueUntilConsumedAndANonConsumableIsFinishedAtOnce)
{
    PaymentQueue& queue = PaymentQueue::defaultQueue();
    ASSERT_EQ(::platform::startPurchase("gems", "gems_small", true, onPurchases), 1);
    EXPECT_TRUE(mCentre->isBusy());
    pump();
    EXPECT_EQ(queue.payments(), std::vector<std::string>{"gems"});
    ASSERT_EQ(gPurchaseCalls.size(), 1u);
    // Status 1 is a purchase. The number given to receiptFor counts the store's transactions from
    // 1, so gems is 1 here and starter is 2 below.
    EXPECT_EQ(gPurchaseCalls[0], std::vector<std::string>{"1 gems gems_small " + storekit::receiptFor("gems", 1)});
    EXPECT_FALSE(mCentre->isBusy());
    ASSERT_EQ(queue.transactions().size(), 1u);  // not finished before it is consumed

    ASSERT_EQ(::platform::consumePurchase("gems", "gems_small", onPurchases), 1);
    // Status 3 is a consumption, answered without pumping and with an empty item name although one
    // was passed in.
    EXPECT_EQ(gPurchaseCalls.back(), std::vector<std::string>{"3 gems  " + storekit::receiptFor("gems", 1)});
    EXPECT_TRUE(queue.transactions().empty());
    EXPECT_EQ(::platform::consumePurchase("gems", "gems_small", onPurchases), 0);
    EXPECT_EQ(mLog.count("PurchaseCenter: fail to consume, transaction with name 'gems' not found"), 1);

    ASSERT_EQ(::platform::startPurchase("starter", "starter", false, onPurchases), 1);
    pump();
    EXPECT_EQ(gPurchaseCalls.back(),
              std::vector<std::string>{"1 starter starter " + storekit::receiptFor("starter", 2)});
    EXPECT_TRUE(queue.transactions().empty());
    // One was finished by the consume and one by the non-consumable purchase itself.
    EXPECT_EQ(queue.finished().size(), 2u);
}

// The number of recorded answers is checked after each case and has to grow by exactly one: 1, 2,
// then 3.
TEST_F(PurchaseCenterTest, EverySessionEndsWithOneAnswerWhateverTheStoreDoes)
{
    PaymentQueue& queue = PaymentQueue::defaultQueue();
    // No such product: one Failed result.
    ASSERT_EQ(::platform::startPurchase("nothing", "ghost", true, onPurchases), 1);
    pump();
    ASSERT_EQ(gPurchaseCalls.size(), 1u);
    // The receipt is empty because no transaction was made, which is also why the next purchase
    // still gets number 1.
    EXPECT_EQ(gPurchaseCalls[0], std::vector<std::string>{"0 nothing ghost "});

    // Refused by the store: one Failed result, the transaction finished.
    queue.setOutcome("gems", {storekit::Failed, "Cancelled by the player"});
    ASSERT_EQ(::platform::startPurchase("gems", "gems_small", true, onPurchases), 1);
    pump();
    ASSERT_EQ(gPurchaseCalls.size(), 2u);
    EXPECT_EQ(gPurchaseCalls[1], std::vector<std::string>{"0 gems gems_small " + storekit::receiptFor("gems", 1)});
    EXPECT_TRUE(queue.transactions().empty());
    EXPECT_EQ(mLog.count("PurchaseCenter: transaction with name 'gems' failed with error: 'Cancelled by the player'"),
              1);

    // Deferred: the session stays open, and every start is refused meanwhile;
    // closing it answers Failed once.
    queue.setOutcome("gems", {storekit::Deferred, ""});
    ASSERT_EQ(::platform::startPurchase("gems", "gems_small", true, onPurchases), 1);
    pump();
    EXPECT_TRUE(mCentre->isBusy());
    // These refusals return 0 without using the callback, so the count below stays at 2.
    EXPECT_EQ(::platform::startPurchase("starter", "starter", false, onPurchases), 0);
    EXPECT_EQ(::platform::collectForgottenPurchases(onPurchases), 0);
    const char* ids[] = {"gems"};
    EXPECT_EQ(::platform::requestProductInfo(ids, 1, nullptr, 0, onProducts), 0);
    EXPECT_EQ(gPurchaseCalls.size(), 2u);
    mCentre->closeSession();
    // The second close finds no open session and must not answer again.
    mCentre->closeSession();
    ASSERT_EQ(gPurchaseCalls.size(), 3u);
    EXPECT_EQ(gPurchaseCalls[2], std::vector<std::string>{"0 gems gems_small "});

    // Payments switched off: refused, product information still allowed.
    queue.setCanMakePayments(false);
    // The session was closed above, so this refusal comes from the payment switch and not from a
    // busy centre.
    EXPECT_EQ(::platform::startPurchase("gems", "gems_small", true, onPurchases), 0);
    EXPECT_EQ(::platform::collectForgottenPurchases(onPurchases), 0);
    EXPECT_EQ(::platform::requestProductInfo(ids, 1, nullptr, 0, onProducts), 1);
}

// The store already holds a purchased gems transaction when the player buys. The start is answered
// from it under the item name just given, and the empty payments() shows that no new payment was
// made.
TEST_F(PurchaseCenterTest, AProductBoughtAndNotConsumedIsReportedAgainRatherThanCharged)
{
    PaymentQueue& queue = PaymentQueue::defaultQueue();
    queue.addUnfinished("gems", storekit::Purchased, false);
    ASSERT_EQ(::platform::startPurchase("gems", "gems_small", true, onPurchases), 1);
    pump();
    EXPECT_TRUE(queue.payments().empty());
    ASSERT_EQ(gPurchaseCalls.size(), 1u);
    EXPECT_EQ(gPurchaseCalls[0], std::vector<std::string>{"1 gems gems_small " + storekit::receiptFor("gems", 1)});
    EXPECT_FALSE(mCentre->isBusy());
}

// Transaction 1 is still being bought and transaction 2 is restored, both for gems. The consume
// has to pass over the first, as the 2 in the receipt shows.
TEST_F(PurchaseCenterTest, AConsumeNeverTakesATransactionStillBeingBought)
{
    PaymentQueue& queue = PaymentQueue::defaultQueue();
    queue.addUnfinished("gems", storekit::Purchasing, false);
    queue.addUnfinished("gems", storekit::Restored, false);
    ASSERT_EQ(::platform::consumePurchase("gems", "", onPurchases), 1);
    EXPECT_EQ(gPurchaseCalls.back(), std::vector<std::string>{"3 gems  " + storekit::receiptFor("gems", 2)});
    ASSERT_EQ(queue.transactions().size(), 1u);
    EXPECT_EQ(queue.transactions()[0]->state, storekit::Purchasing);
    // Only the one in progress is left, so the consume is refused. StoreKit does not allow a
    // transaction in the purchasing state to be finished.
    EXPECT_EQ(::platform::consumePurchase("gems", "", onPurchases), 0);
    EXPECT_EQ(queue.transactions().size(), 1u);
}

int32_t reachable()
{
    return 1;
}

// A purchased transaction that arrives with no session open is held for later, while a failed one
// has nothing to deliver and is finished.
TEST_F(PurchaseCenterTest, TransactionsOutsideASessionAreHeldAsForgottenAndCollectedLater)
{
    PaymentQueue& queue = PaymentQueue::defaultQueue();
    queue.addUnfinished("gems", storekit::Purchased, true);
    queue.addUnfinished("starter", storekit::Failed, true);
    pump();
    EXPECT_EQ(mCentre->forgottenPurchases(), 1u);
    ASSERT_EQ(queue.transactions().size(), 1u);  // the failed one is finished
    EXPECT_EQ(mLog.count("PurchaseCenter: Unknown transaction 'gems' with state 1 found, add to forgotten..."), 1);

    ASSERT_EQ(::platform::collectForgottenPurchases(onPurchases), 1);
    ASSERT_EQ(gPurchaseCalls.size(), 1u);
    // The item name is empty, since no start ever gave one for this transaction.
    EXPECT_EQ(gPurchaseCalls[0], std::vector<std::string>{"1 gems  " + storekit::receiptFor("gems", 1)});
    EXPECT_EQ(mCentre->forgottenPurchases(), 0u);
    EXPECT_FALSE(mCentre->isBusy());
    // Nothing left: still one answer, empty.
    ASSERT_EQ(::platform::collectForgottenPurchases(onPurchases), 1);
    EXPECT_EQ(gPurchaseCalls.size(), 2u);
    EXPECT_TRUE(gPurchaseCalls[1].empty());

    // Once collected, a new purchase from the store's page makes the engine
    // collect again at once.
    ::platform::setIsNetworkReachable(reachable);
    // The engine's own purchase code is brought up only here, so the steps above are answered to
    // the test's callback alone.
    purchase::init();
    queue.buyOnStorePage("vip");
    pump();
    EXPECT_EQ(queue.payments(), std::vector<std::string>{"vip"});
    // A count of 0 could also mean that the purchase went unnoticed; the payments check above
    // rules out that it was never made.
    EXPECT_EQ(mCentre->forgottenPurchases(), 0u);  // handed to the engine's collection
    purchase::shutdown();
}

// The transactions are added while no centre exists, so the new one must find them in the queue by
// itself. Both come in one answer, with status 1 for the purchased and 2 for the restored one.
TEST_F(PurchaseCenterTest, TransactionsLeftFromAnEarlierRunAreForgottenOnesOfTheNewCentre)
{
    mCentre.reset();
    PaymentQueue& queue = PaymentQueue::defaultQueue();
    queue.addUnfinished("gems", storekit::Purchased, false);
    queue.addUnfinished("starter", storekit::Restored, false);
    mCentre = std::make_unique<zyr_ios::PurchaseCenter>();
    pump();
    EXPECT_EQ(mCentre->forgottenPurchases(), 2u);
    ASSERT_EQ(::platform::collectForgottenPurchases(onPurchases), 1);
    ASSERT_EQ(gPurchaseCalls.size(), 1u);
    EXPECT_EQ(gPurchaseCalls[0], (std::vector<std::string>{"1 gems  " + storekit::receiptFor("gems", 1),
                                                           "2 starter  " + storekit::receiptFor("starter", 2)}));
}

TEST_F(PurchaseCenterTest, AFailedRestoreReportsWhatItCollectedAndShowsTheError)
{
    PaymentQueue& queue = PaymentQueue::defaultQueue();
    queue.setRestorable({"starter", "vip"}, "Sign-in failed");
    ASSERT_EQ(::platform::collectForgottenPurchases(onPurchases), 1);  // marks the forgotten ones checked
    // Drops the answer of that collection, so the restore's own answer is entry 0.
    gPurchaseCalls.clear();
    const size_t alertsBefore = uikit::openAlerts().size();  // earlier tests may leave theirs
    ASSERT_TRUE(mCentre->restorePurchases(onPurchases));
    // Refused because the first restore is still open.
    EXPECT_FALSE(mCentre->restorePurchases(onPurchases));
    pump();
    ASSERT_EQ(gPurchaseCalls.size(), 1u);
    EXPECT_EQ(gPurchaseCalls[0], (std::vector<std::string>{"2 starter  " + storekit::receiptFor("starter", 1),
                                                           "2 vip  " + storekit::receiptFor("vip", 2)}));
    // Restored transactions are finished without a consume, even though the restore ended in an
    // error.
    EXPECT_TRUE(queue.transactions().empty());
    ASSERT_EQ(uikit::openAlerts().size(), alertsBefore + 1);
    uikit::AlertView* alert = uikit::openAlerts().back();
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(), "Sign-in failed");
    EXPECT_EQ(alert->buttons(), std::vector<std::string>{"Ok"});
    // Closing the alert also keeps it from staying open for later tests.
    alert->press(0);
    EXPECT_EQ(uikit::openAlerts().size(), alertsBefore);
    EXPECT_EQ(mLog.count("PurchaseCenter: Transactions restore finished with error: 'Sign-in failed'!"), 1);

    // A restore that brings nothing still owes the engine one answer, here with a count of 0.
    queue.setRestorable({}, "");
    ASSERT_TRUE(mCentre->restorePurchases(onPurchases));
    pump();
    ASSERT_EQ(gPurchaseCalls.size(), 2u);
    EXPECT_TRUE(gPurchaseCalls[1].empty());
}
}  // namespace
