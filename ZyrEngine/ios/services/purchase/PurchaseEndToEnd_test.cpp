// A purchase through every layer: the engine's purchase queue, the purchase
// centre on the store's stand-in, and the loopback game server's receipt check.
#include "ios/services/purchase/PurchaseCenter.h"

#include "StoreMode.h"
#include "common/config/Config.h"
#include "core/file/File.h"
#include "ios/VirtualRunLoopClock.h"
#include "network/purchase/Purchase.h"
#include "network/testing/ProtocolFixture.h"
#include "storekit/StoreKit.h"
#include "tools/encoding/Base64.h"
#include "uikit/Application.h"

#include <cstring>

namespace
{
// A copy of one finished-purchase event, kept so that tests can read it after the event has been
// handled.
struct Announced
{
    uint32_t result;
    std::string item, product, transactionId, receipt;
};
std::vector<Announced> gAnnounced;
std::vector<bool> gWaitAlert;

void onPurchaseFinished(unsigned char, void* data)
{
    const auto* r = static_cast<const purchase::PurchaseFinished*>(data);
    gAnnounced.push_back({r->result, r->itemName.c_str(), r->productId.c_str(), r->transactionId, r->receipt});
}

// Records each showing and hiding in order, so a purchase that does both once leaves {true,
// false}.
void showWaitAlert(bool show)
{
    gWaitAlert.push_back(show);
}

int32_t reachable()
{
    return 1;
}

// Maps the game's item names to store products. Only starter has the non_consumable key, so
// gems_small has to be consumed after its check, while starter is finished at once and becomes
// owned.
constexpr const char* kItems = R"(<?xml version="1.0"?><plist version="1.0"><dict><key>items</key><dict>
  <key>gems_small</key><dict><key>ios</key><dict><key>product</key><string>com.qor.gems1</string></dict></dict>
  <key>starter</key><dict><key>ios</key><dict><key>product</key><string>com.qor.starter</string></dict>
    <key>non_consumable</key><true/></dict>
</dict></dict></plist>)";

// Runs the real engine and the real centre between two doubles: the store's queue on one side and
// the game server's receipt check on the other.
class PurchaseEndToEndTest : public zyr_test::ProtocolTest
{
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
        gAnnounced.clear();
        gWaitAlert.clear();
        storekit::PaymentQueue& queue = storekit::PaymentQueue::defaultQueue();
        queue.reset();
        queue.setProducts({{"com.qor.gems1", "Gems", 0.99, "en_US"}, {"com.qor.starter", "Starter", 4.99, "en_US"}});
        mCentre = std::make_unique<zyr_ios::PurchaseCenter>();
        platform::setShowWaitAlert(showWaitAlert);
        platform::setIsNetworkReachable(reachable);
        event::regCallback(EVENT_PURCHASE_FINISHED, onPurchaseFinished, true);
        // A purchase cache on disk would outlive the test and could bring an earlier test's
        // purchases into this one.
        file::remove(file::stDocuments, "purchaseCache.plist");
        plist::Element* root = plist::load(kItems, uint32_t(strlen(kItems)));
        ASSERT_TRUE(config::setConfig(3, root, ""));
        // The mask has one bit for each config, so 1 << 3 = 8 announces config 3, the one set just
        // above, and no other.
        uint64_t mask = 1u << 3;
        event::fireEvent(EVENT_CONFIGS_APPLIED, &mask);
    }
    void TearDown() override
    {
        event::unregCallback(EVENT_PURCHASE_FINISHED, onPurchaseFinished);
        // The centre leaves before the queue is reset and before the base fixture takes down what
        // it set up.
        mCentre.reset();
        storekit::PaymentQueue::defaultQueue().reset();
        ProtocolTest::TearDown();
    }

    // Frames of the engine and turns of the main queue until `done` holds.
    bool runUntil(const std::function<bool()>& done)
    {
        // At most 20000 frames of 0.05 s, which is 1000 s of virtual time. Waits on the virtual
        // clock pass quickly, and a purchase that never ends fails the test instead of hanging it.
        for (int frame = 0; frame < 20000; ++frame)
        {
            if (done())
                return true;
            // The store's queued work and the transfers come before the engine's update, so that
            // frame can already act on their results.
            mApplication.drainMainQueue();
            awaitTransfers();
            app::update(0.05f);
            mClock.advanceSeconds(0.05f);
            task::sleep(1);
        }
        // The last frame may have fulfilled the condition, so it is tested once more.
        return done();
    }

    // Built on the base fixture's clock, which runUntil advances, so the application and the test
    // share one time.
    zyr_ios::VirtualRunLoopClock mRunLoopClock{mClock};
    uikit::ApplicationDelegate mDelegate;
    uikit::Application mApplication{mDelegate, mRunLoopClock};
    gameserver::StoreMode mStore{mServer};
    std::unique_ptr<zyr_ios::PurchaseCenter> mCentre;
};

TEST_F(PurchaseEndToEndTest, AConsumableIsBoughtValidatedConsumedAndAnnounced)
{
    // The product information first, from the store through the centre.
    ASSERT_TRUE(purchase::requestProductInfo());
    // kItems holds no prices, so this text shows that the store's answer has come through the
    // centre to the engine.
    ASSERT_TRUE(runUntil([] { return std::string(purchase::getItemPrice("gems_small")) == "$0.99"; }));

    // The engine is given the game's item name and finds the store product for it in kItems.
    ASSERT_TRUE(purchase::start("gems_small"));
    ASSERT_TRUE(runUntil([] { return !gAnnounced.empty(); }));
    const std::vector<gameserver::StoreMode::Receipt> receipts = mStore.receipts();
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(receipts[0].bundleId, "com.zyr.qor");
    EXPECT_EQ(receipts[0].productId, "com.qor.gems1");
    // The store double signs its receipts for the server's check.
    const std::string receipt = storekit::receiptFor("com.qor.gems1", 1);
    EXPECT_EQ(receipts[0].receiptData, receipt);
    const Announced& a = gAnnounced[0];
    EXPECT_EQ(a.result, purchase::rPurchased);
    EXPECT_EQ(a.item, "gems_small");
    EXPECT_EQ(a.product, "com.qor.gems1");
    EXPECT_EQ(a.transactionId, "T-1");
    std::string encoded(base64::base64_encoded_len(uint32_t(receipt.size())), '\0');
    base64::base64_encode(receipt.data(), uint32_t(receipt.size()), encoded.data(), uint32_t(encoded.size()));
    EXPECT_EQ(a.receipt, encoded);  // sent to the server in Base64
    // Consumed in the store: nothing is left to deliver twice.
    EXPECT_TRUE(storekit::PaymentQueue::defaultQueue().transactions().empty());
    // A second true would mean that the alert was raised again, and a missing false that it was
    // left standing.
    EXPECT_EQ(gWaitAlert, (std::vector<bool>{true, false}));
    EXPECT_FALSE(mCentre->isBusy());
}

TEST_F(PurchaseEndToEndTest, AnUnconfirmedReceiptStaysInTheStoreAndIsValidatedAgainWithTheForgottenOnes)
{
    using Answer = gameserver::StoreMode::ReceiptAnswer;
    // Three refusals, one for each attempt: the engine has asked three times when it announces the
    // failure, as the receipt count below confirms.
    mStore.queueReceiptAnswers({Answer::error(gameserver::kReceiptServiceUnavailable, "Unavailable", "later"),
                                Answer::error(gameserver::kReceiptServiceUnavailable, "Unavailable", "later"),
                                Answer::error(gameserver::kReceiptServiceUnavailable, "Unavailable", "later")});
    ASSERT_TRUE(purchase::start("gems_small"));
    ASSERT_TRUE(runUntil([] { return !gAnnounced.empty(); }));
    EXPECT_EQ(gAnnounced[0].result, purchase::rFailed);
    EXPECT_EQ(mStore.receipts().size(), 3u);
    ASSERT_EQ(storekit::PaymentQueue::defaultQueue().transactions().size(), 1u);  // not consumed

    // The next start of the game: the store hands the transaction to the new
    // centre, the engine collects it, and the server now confirms it.
    mCentre.reset();
    mCentre = std::make_unique<zyr_ios::PurchaseCenter>();
    mApplication.drainMainQueue();
    EXPECT_EQ(mCentre->forgottenPurchases(), 1u);
    ASSERT_TRUE(purchase::collectForgotten());
    // Two are awaited because the failure of the first attempt is still entry 0.
    ASSERT_TRUE(runUntil([] { return gAnnounced.size() >= 2; }));
    EXPECT_EQ(gAnnounced[1].result, purchase::rPurchased);
    ASSERT_EQ(mStore.receipts().size(), 4u);
    // Index 3 is the fourth check, after the three refused ones, and the server sees it marked as
    // a collection.
    EXPECT_TRUE(mStore.receipts()[3].collectForgotten);
    EXPECT_TRUE(storekit::PaymentQueue::defaultQueue().transactions().empty());
}

TEST_F(PurchaseEndToEndTest, ANonConsumableIsFinishedInTheStoreAndOwned)
{
    ASSERT_TRUE(purchase::start("starter"));
    ASSERT_TRUE(runUntil([] { return !gAnnounced.empty(); }));
    EXPECT_EQ(gAnnounced[0].result, purchase::rPurchased);
    // Once the transaction is finished the store queue no longer holds it, so the engine itself
    // has to remember the ownership.
    EXPECT_TRUE(purchase::getProductInfo("com.qor.starter")->owned);
    EXPECT_TRUE(storekit::PaymentQueue::defaultQueue().transactions().empty());
    // Shows that the queue is empty because the transaction was finished, and not because none was
    // ever made.
    EXPECT_EQ(storekit::PaymentQueue::defaultQueue().finished().size(), 1u);
}
}  // namespace
