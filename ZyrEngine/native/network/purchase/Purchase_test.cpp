/*
 * Runs the purchase module against a fake store and a scripted validation server. The platform
 * slots record their arguments in the current FakeStore and keep the result callback, so a test
 * plays the store by calling that callback itself. A purchase goes from its start through the
 * store's report to the validation request, then to consumption if the item is consumable, and
 * ends in an event that is copied to gAnnounced. The server's handler runs on another thread, so
 * the data it shares with the tests is held under mValidationsLock. SetUp fires the identity event
 * and then loads the items, which the tests rely on.
 */
#include "network/purchase/Purchase.h"

#include "common/config/Config.h"
#include "core/file/File.h"
#include "core/plist/PlistTools.h"
#include "network/testing/ProtocolFixture.h"
#include "tools/encoding/Base64.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using gameserver::Call;
using gameserver::Reply;

// The store as the engine sees it through the purchase slots.
struct FakeStore
{
    std::vector<std::string> requestedProducts;
    std::vector<std::string> requestedSubscriptions;
    platform::ResultCallback productCallback = nullptr;
    std::vector<std::string> started;  // "product item consumable"
    // Starting, subscribing, consuming and collecting overwrite this one field, so a report goes
    // to the callback passed in the latest of those calls.
    platform::ResultCallback purchaseCallback = nullptr;
    std::vector<std::string> consumed;  // "product item"
    bool answer = true;
    std::vector<bool> waitAlert;
    bool subscriptions = true;
};
// The slots are free functions without a context argument, so they reach the running test's store
// through this global. It is null between tests.
FakeStore* gStore = nullptr;

int32_t requestProductInfo(const char* const* ids, int32_t n, const char* const* subs, int32_t m,
                           platform::ResultCallback callback)
{
    for (int32_t i = 0; i < n; ++i)
        gStore->requestedProducts.push_back(ids[i]);
    for (int32_t i = 0; i < m; ++i)
        gStore->requestedSubscriptions.push_back(subs[i]);
    gStore->productCallback = callback;
    return gStore->answer;
}

// The item passes through the slot as an opaque pointer; the cast relies on it being a
// zero-terminated name. Buying gems_small is recorded as "com.qor.gems1 gems_small consumable".
int32_t startPurchase(const char* product, const void* item, bool consumable, platform::ResultCallback callback)
{
    gStore->started.push_back(std::string(product) + " " + static_cast<const char*>(item) + " " +
                              (consumable ? "consumable" : "durable"));
    gStore->purchaseCallback = callback;
    return gStore->answer;
}

int32_t startSubscription(const char* product, const void* item, const char* old, platform::ResultCallback callback)
{
    gStore->started.push_back(std::string(product) + " " + static_cast<const char*>(item) + " from " + old);
    gStore->purchaseCallback = callback;
    return gStore->answer;
}

int32_t consumePurchase(const char* product, const void* item, platform::ResultCallback callback)
{
    gStore->consumed.push_back(std::string(product) + " " + static_cast<const char*>(item));
    gStore->purchaseCallback = callback;
    return gStore->answer;
}

int32_t collectForgotten(platform::ResultCallback callback)
{
    gStore->purchaseCallback = callback;
    return gStore->answer;
}

void showWaitAlert(bool show)
{
    gStore->waitAlert.push_back(show);
}

bool subscriptionsSupported()
{
    return gStore->subscriptions;
}

int32_t reachable()
{
    return 1;
}

// A copy of one event 67 record.
struct Announced
{
    uint32_t result;
    std::string item, product, transactionId, message, receipt, infoTransaction;
    size_t validationsSent;
    bool unconfirmed;
};
std::function<size_t()> gValidationsSent;
std::vector<Announced> gAnnounced;
int gProductEvents = 0;

// Serves both events. For product information it counts and leaves the data alone. For a finished
// purchase it copies the fields at once, because the pointers in the record need not outlive the
// callback. "(none)" tells a missing transaction_id from an empty one.
void onPurchaseEvent(unsigned char id, void* data)
{
    if (id == EVENT_PRODUCT_INFO)
    {
        ++gProductEvents;
        return;
    }
    const auto* r = static_cast<const purchase::PurchaseFinished*>(data);
    gAnnounced.push_back({r->result, r->itemName.c_str(), r->productId.c_str(), r->transactionId, r->message,
                          r->receipt,
                          plist::getString(plist::getElem(plist::Elem(r->info), "transaction_id"), "(none)"),
                          gValidationsSent ? gValidationsSent() : 0, r->unconfirmed});
}

// gems_small and gems_promo share one iOS product, starter has just a default product and is not
// consumable, and the two vip items name no product, so their own name serves. old_offer is
// disabled outright, android_only for iOS. The tests expect the ios entries to apply: gems_small
// resolves to com.qor.gems1, not to gems1.
constexpr const char* kItems = R"(<?xml version="1.0"?><plist version="1.0"><dict><key>items</key><dict>
  <key>gems_small</key><dict><key>ios</key><dict><key>product</key><string>com.qor.gems1</string></dict>
    <key>default</key><dict><key>product</key><string>gems1</string></dict>
    <key>def_title</key><string>Few gems</string><key>def_price</key><string>$0.99</string></dict>
  <key>gems_promo</key><dict><key>ios</key><dict><key>product</key><string>com.qor.gems1</string></dict>
    <key>def_price</key><string>$1.99</string></dict>
  <key>starter</key><dict><key>default</key><dict><key>product</key><string>starter_pack</string></dict>
    <key>non_consumable</key><true/></dict>
  <key>vip</key><dict><key>subscription</key><true/></dict>
  <key>vip_gold</key><dict><key>subscription</key><true/></dict>
  <key>old_offer</key><dict><key>disabled</key><true/></dict>
  <key>android_only</key><dict><key>info</key><dict><key>ios</key><dict><key>disabled</key><true/></dict></dict></dict>
</dict></dict></plist>)";

// The zero byte would cut the receipt short if a step treated it as a C string, so the bytes must
// travel with their length.
const uint8_t kReceipt[] = {'R', 0, 0xff, 'c', 'p', 't'};

// Replies are taken from the front of mAnswers. Once these run out the handler answers with
// success and transaction T-1, so a test lists just the answers that differ.
class PurchaseTest : public zyr_test::ProtocolTest
{
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        gStore = &mStore;
        gAnnounced.clear();
        gProductEvents = 0;
        gValidationsSent = [this] { return validations(); };
        platform::setRequestProductInfo(requestProductInfo);
        platform::setStartPurchase(startPurchase);
        platform::setStartSubscription(startSubscription);
        platform::setConsumePurchase(consumePurchase);
        platform::setCollectForgottenPurchases(collectForgotten);
        platform::setShowWaitAlert(showWaitAlert);
        platform::setAreSubscriptionsSupported(subscriptionsSupported);
        platform::setIsNetworkReachable(reachable);
        event::regCallback(EVENT_PURCHASE_FINISHED, onPurchaseEvent, true);
        event::regCallback(EVENT_PRODUCT_INFO, onPurchaseEvent, true);
        // The identity arrives: requests may be made from now on.
        event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
        file::remove(file::stDocuments, "purchaseCache.plist");  // an earlier run's
        // Must follow the removal of the cache file: loading the items reads that file back, and a
        // price saved by another test would hide the defaults.
        setItems(kItems);
        mServer.setHandler(purchase::kValidationPath, [this](const Call& call) {
            std::lock_guard<std::mutex> lock(mValidationsLock);
            mValidations.push_back(call);
            if (mAnswers.empty())
                return Reply::success(gameserver::xmlDictionary({{"transaction_id", "T-1"}, {"gems", "50"}}));
            Reply reply = mAnswers.front();
            mAnswers.erase(mAnswers.begin());
            return reply;
        });
    }
    void TearDown() override
    {
        event::unregCallback(EVENT_PURCHASE_FINISHED, onPurchaseEvent);
        event::unregCallback(EVENT_PRODUCT_INFO, onPurchaseEvent);
        ProtocolTest::TearDown();
        gStore = nullptr;
        // The lambda holds this fixture's address and must not outlive it.
        gValidationsSent = nullptr;
    }

    void setItems(const char* xml)
    {
        plist::Element* root = plist::load(xml, uint32_t(strlen(xml)));
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(config::setConfig(3, root, ""));
        // The event takes a bit mask of config numbers: config 3 is bit 3, value 8.
        uint64_t mask = 1u << 3;
        event::fireEvent(EVENT_CONFIGS_APPLIED, &mask);
    }

    // Plays the store's report of a single purchase through the latest callback, on the test's own
    // thread. The result lives on the stack and is valid just for the length of the call. With the
    // default item name the engine has only the product to go by.
    void storeReports(uint32_t status, const char* product, const char* item = "")
    {
        purchase::StoreResult result;
        result.status = status;
        result.product = product;
        result.itemName = item;
        result.receipt = kReceipt;
        result.receiptLength = sizeof kReceipt;
        ASSERT_NE(mStore.purchaseCallback, nullptr);
        mStore.purchaseCallback(1, &result);
    }

    size_t validations()
    {
        std::lock_guard<std::mutex> lock(mValidationsLock);
        return mValidations.size();
    }
    // A copy: the server's thread may add another meanwhile.
    Call validation(size_t i)
    {
        std::lock_guard<std::mutex> lock(mValidationsLock);
        return i < mValidations.size() ? mValidations[i] : Call();
    }
    // Starts a new scenario. The recorded calls and the leftover answers are replaced under one
    // lock, so a request cannot fall between the two.
    void expectValidations(std::vector<Reply> answers)
    {
        std::lock_guard<std::mutex> lock(mValidationsLock);
        mValidations.clear();
        mAnswers = std::move(answers);
    }
    // The number of calls rises as soon as the server has a request, before the engine has its
    // reply. Counting the finished requests as well makes the wait last until the engine is
    // through with them.
    bool waitForValidations(size_t n)
    {
        return pumpUntil([&] { return validations() >= n && mLog.count(EVENT_GS_REQUEST_FINISHED) >= n; });
    }

    zyr_test::LogCapture mCapture;
    FakeStore mStore;
    std::mutex mValidationsLock;  // the server's thread adds to mValidations
    std::vector<Call> mValidations;
    std::vector<Reply> mAnswers;
};

// Follows the product data through three stages: defaults from the config, the store's answer, and
// the cache file at the next load. The cache brings back price and title, but known is false after
// the reload, as a cached price is not an answer of the store.
TEST_F(PurchaseTest, ItemsComeFromTheConfigAndProductInformationIsCachedAndReadBack)
{
    EXPECT_EQ(purchase::numItems(), 5u);  // the two disabled ones are skipped
    EXPECT_EQ(purchase::getItemInfo("old_offer"), nullptr);
    EXPECT_EQ(purchase::getItemInfo("android_only"), nullptr);
    struct Case
    {
        const char* item;
        const char* product;
    };
    for (const Case& c : {Case{"gems_small", "com.qor.gems1"}, Case{"gems_promo", "com.qor.gems1"},
                          Case{"starter", "starter_pack"}, Case{"vip", "vip"}})
    {
        const purchase::ItemInfo* item = purchase::getItemInfo(c.item);
        ASSERT_NE(item, nullptr) << c.item;
        EXPECT_STREQ(item->productId.c_str(), c.product);
    }
    // The shared product is made by the first of its items in the config's
    // (sorted) order, gems_promo, and keeps that item's default price.
    EXPECT_STREQ(purchase::getItemPrice("gems_small"), "$1.99");
    EXPECT_STREQ(purchase::getItemPrice("gems_promo"), "$1.99");

    ASSERT_TRUE(purchase::requestProductInfo());
    // Five items give four products, because the two gem items share one. Subscriptions go in a
    // list of their own.
    EXPECT_EQ(mStore.requestedProducts, (std::vector<std::string>{"com.qor.gems1", "starter_pack"}));
    EXPECT_EQ(mStore.requestedSubscriptions, (std::vector<std::string>{"vip", "vip_gold"}));
    purchase::ProductInfoResult answers[3];
    answers[0].productId = "com.qor.gems1";
    answers[0].title = "Handful of gems";
    answers[0].price = "1,09 €";
    answers[1].productId = "vip";
    answers[1].price = "4,99 €";
    answers[1].active = true;
    answers[2].productId = "unknown.product";
    answers[2].title = "x";
    mStore.productCallback(3, answers);
    EXPECT_EQ(gProductEvents, 1);
    const purchase::ProductInfo* gems = purchase::getProductInfo("com.qor.gems1");
    EXPECT_TRUE(gems->known);
    EXPECT_STREQ(gems->title.c_str(), "Handful of gems");
    EXPECT_STREQ(purchase::getItemPrice("gems_small"), "1,09 €");
    EXPECT_TRUE(purchase::getProductInfo("vip")->known);
    EXPECT_TRUE(purchase::getProductInfo("vip")->owned);
    EXPECT_FALSE(purchase::getProductInfo("starter_pack")->known);
    EXPECT_EQ(purchase::cacheFileName(), "purchaseCache.plist");
    EXPECT_TRUE(file::isExists(file::stDocuments, "purchaseCache.plist"));

    // The next load reads the cache back.
    setItems(kItems);
    EXPECT_STREQ(purchase::getItemPrice("gems_small"), "1,09 €");
    EXPECT_STREQ(purchase::getProductInfo("com.qor.gems1")->title.c_str(), "Handful of gems");
    EXPECT_FALSE(purchase::getProductInfo("com.qor.gems1")->known);
}

TEST_F(PurchaseTest, DefaultPricesDollarsAndCustomDataComeFromTheItemsConfig)
{
    setItems(R"(<?xml version="1.0"?><plist version="1.0"><dict><key>items</key><dict>
  <key>a</key><dict><key>def_price</key><string>$0.99</string>
    <key>custom</key><dict><key>gems</key><integer>50</integer></dict></dict>
  <key>b</key><dict><key>def_price</key><string>$12.5 off</string><key>custom</key><string>x</string></dict>
  <key>c</key><dict><key>def_price</key><string>0,99 €</string></dict>
  <key>d</key><dict><key>def_price</key><string>$</string></dict>
  <key>e</key><dict><key>def_price</key><string>$0</string></dict>
  <key>f</key><dict><key>def_price</key><string>$-3</string></dict>
  <key>g</key><dict><key>def_price</key><integer>5</integer></dict>
  <key>h</key><dict/>
  <key>off</key><dict><key>disabled</key><true/><key>def_price</key><string>$9</string></dict>
</dict></dict></plist>)");
    struct Case
    {
        const char* item;
        const char* defPrice;
        double dollars;
        const char* warning;  // null: none
    };
    // c lacks the leading '$', while d, e and f have it but no amount above 0. g holds an integer
    // where a string is expected, so it reads as empty text, just as h does without a price. off
    // is disabled and counts as not found.
    const Case kCases[] = {
        {"a", "$0.99", 0.99, nullptr},
        {"b", "$12.5 off", 12.5, nullptr},
        {"c", "0,99 €", 0, "the def_price '0,99 €' of item 'c' is not a dollar price"},
        {"d", "$", 0, "the def_price '$' of item 'd' is not above 0"},
        {"e", "$0", 0, "the def_price '$0' of item 'e' is not above 0"},
        {"f", "$-3", 0, "the def_price '$-3' of item 'f' is not above 0"},
        {"g", "", 0, "the def_price '' of item 'g' is not a dollar price"},
        {"h", "", 0, "the def_price '' of item 'h' is not a dollar price"},
        {"off", "", 0, "Item info with name 'off' not found!"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.item);
        EXPECT_STREQ(purchase::getDefPrice(c.item), c.defPrice);
        // Taken after getDefPrice, which may log the same line for a missing item, so the
        // difference is what getDollarPrice alone adds.
        const int before = c.warning ? mCapture.count(c.warning) : 0;
        EXPECT_DOUBLE_EQ(purchase::getDollarPrice(c.item), c.dollars);
        if (c.warning)
        {
            EXPECT_EQ(mCapture.count(c.warning), before + 1);
        }
    }
    // The totals over the table: c, g and h for the first text, d, e and f for the second. So the
    // remaining rows log neither.
    EXPECT_EQ(mCapture.count("is not a dollar price"), 3);
    EXPECT_EQ(mCapture.count("is not above 0"), 3);

    plist::Element* custom = purchase::getItemCustom("a");
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(plist::getInt(plist::getElem(plist::Elem(custom), "gems"), 0), 50);
    // Not a dictionary, none, a disabled or an unknown item.
    for (const char* item : {"b", "h", "off", "nothing", static_cast<const char*>(nullptr)})
        EXPECT_EQ(purchase::getItemCustom(item), nullptr) << (item ? item : "null");
    EXPECT_STREQ(purchase::getDefPrice(nullptr), "");
    EXPECT_DOUBLE_EQ(purchase::getDollarPrice(nullptr), 0);
    // Amounts that are no number above 0.
    for (const char* text : {"$inf", "$nan", "$1e999", "$ ", "", static_cast<const char*>(nullptr)})
    {
        // The start value of -1 shows that a failed parse sets the output to 0 and does not leave
        // it as it was. "$1e999" is beyond the range of a double.
        double dollars = -1;
        EXPECT_FALSE(purchase::parseDollarPrice(text, dollars)) << (text ? text : "null");
        EXPECT_EQ(dollars, 0);
    }
}

// The store's two reports are sent by hand, one after the other, so an announcement that came
// between them would be noticed.
TEST_F(PurchaseTest, AConsumableIsValidatedConsumedAndThenAnnounced)
{
    ASSERT_TRUE(purchase::start("gems_small"));
    EXPECT_EQ(mStore.started, std::vector<std::string>{"com.qor.gems1 gems_small consumable"});
    EXPECT_FALSE(purchase::start("starter"));  // one at a time
    storeReports(purchase::ssPurchased, "com.qor.gems1", "gems_small");
    ASSERT_TRUE(waitForValidations(1));
    const Call call = validation(0);
    EXPECT_EQ(call.arg("bundle_id"), "com.zyr.qor");
    EXPECT_EQ(call.arg("product_id"), "com.qor.gems1");
    EXPECT_EQ(call.arg("receipt_data"), std::string(reinterpret_cast<const char*>(kReceipt), sizeof kReceipt));
    EXPECT_EQ(call.arg("collect_forgotten"), "");
    ASSERT_TRUE(pumpUntil([&] { return !mStore.consumed.empty(); }));
    EXPECT_EQ(mStore.consumed, std::vector<std::string>{"com.qor.gems1 gems_small"});
    EXPECT_TRUE(gAnnounced.empty());  // not before the store consumed it
    storeReports(purchase::ssConsumed, "com.qor.gems1", "gems_small");
    ASSERT_EQ(gAnnounced.size(), 1u);
    const Announced& a = gAnnounced[0];
    EXPECT_EQ(a.result, purchase::rPurchased);
    EXPECT_EQ(a.item, "gems_small");
    EXPECT_EQ(a.product, "com.qor.gems1");
    EXPECT_EQ(a.transactionId, "T-1");
    EXPECT_EQ(a.infoTransaction, "T-1");
    // Base64 of the six receipt bytes: 52 00 ff gives "UgD/" and 63 70 74 gives "Y3B0".
    EXPECT_EQ(a.receipt, "UgD/Y3B0");
    // Shown once and hidden once over the whole purchase, although it takes two calls to the
    // store.
    EXPECT_EQ(mStore.waitAlert, (std::vector<bool>{true, false}));
    EXPECT_EQ(purchase::queueSize(), 0u);
}

// Without a consumption step the announcement follows the validation directly, so no ssConsumed is
// reported here.
TEST_F(PurchaseTest, ANonConsumableIsAnnouncedAfterValidationAndBecomesOwned)
{
    ASSERT_TRUE(purchase::start("starter"));
    EXPECT_EQ(mStore.started, std::vector<std::string>{"starter_pack starter durable"});
    storeReports(purchase::ssPurchased, "starter_pack", "starter");
    ASSERT_TRUE(pumpUntil([&] { return !gAnnounced.empty(); }));
    EXPECT_TRUE(mStore.consumed.empty());
    EXPECT_EQ(gAnnounced[0].result, purchase::rPurchased);
    // No product information was requested in this test, so the flag comes from the purchase
    // itself.
    EXPECT_TRUE(purchase::getProductInfo("starter_pack")->owned);
}

// Makes one purchase per row with scripted answers. Codes 282202 and 282208 count as validated,
// 282500 as already consumed, and 282207 is asked again up to three requests in total, while
// 282100 fails at once. The row with three requests and two answers gets its success from the
// handler's default reply.
TEST_F(PurchaseTest, ValidationAnswersDecideTheResult)
{
    struct Case
    {
        const char* name;
        std::vector<Reply> answers;
        size_t requests;
        bool consumed;
        uint32_t result;
        const char* message;
        bool unconfirmed = false;  // the store may have charged without a verdict
    };
    const std::vector<Case> cases = {
        {"validated verdict A", {Reply::error(282202, "Dup", "seen")}, 1, true, purchase::rPurchased, ""},
        {"validated verdict B", {Reply::error(282208, "Sandbox", "test")}, 1, true, purchase::rPurchased, ""},
        {"already consumed", {Reply::error(282500, "Used", "done")}, 1, true, purchase::rAlreadyConsumed, ""},
        {"unavailable, then success",
         {Reply::error(282207, "Unavailable", "later"), Reply::error(282207, "Unavailable", "later")},
         3,
         true,
         purchase::rPurchased,
         ""},
        {"unavailable to the end",
         {Reply::error(282207, "Unavailable", "later"), Reply::error(282207, "Unavailable", "later"),
          Reply::error(282207, "Unavailable", "later")},
         3,
         false,
         purchase::rFailed,
         "Network error info, code: '282207', title: 'Unavailable', msg: 'later'",
         true},
        {"other failure",
         {Reply::error(282100, "Bad", "forged receipt")},
         1,
         false,
         purchase::rFailed,
         "Network error info, code: '282100', title: 'Bad', msg: 'forged receipt'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        expectValidations(c.answers);
        mStore.consumed.clear();
        gAnnounced.clear();
        mLog.events.clear();
        ASSERT_TRUE(purchase::start("gems_small"));
        storeReports(purchase::ssPurchased, "com.qor.gems1", "gems_small");
        // Either condition ends the wait: an accepted consumable first asks the store to consume
        // it and is not announced yet, while a failed one is announced without that step.
        ASSERT_TRUE(pumpUntil([&] { return !gAnnounced.empty() || !mStore.consumed.empty(); }));
        EXPECT_EQ(validations(), c.requests);
        EXPECT_EQ(!mStore.consumed.empty(), c.consumed);
        // Closes the purchase. Without this report the next row's start would be refused, as one
        // purchase runs at a time.
        if (c.consumed)
            storeReports(purchase::ssConsumed, "com.qor.gems1", "gems_small");
        ASSERT_EQ(gAnnounced.size(), 1u);
        EXPECT_EQ(gAnnounced[0].result, c.result);
        EXPECT_EQ(gAnnounced[0].message, c.message);
        EXPECT_EQ(gAnnounced[0].unconfirmed, c.unconfirmed);
        EXPECT_EQ(purchase::queueSize(), 0u);
    }
}

// The store hands over forgotten purchases in one batch and without item names. The engine queues
// them, finds each item by its product and works from the front.
TEST_F(PurchaseTest, ForgottenPurchasesAreValidatedAndAnnouncedOneAtATimeInOrder)
{
    ASSERT_TRUE(purchase::collectForgotten());
    purchase::StoreResult results[3];
    const char* products[] = {"starter_pack", "unknown.product", "com.qor.gems1"};
    for (int i = 0; i < 3; ++i)
    {
        results[i].status = purchase::ssPurchased;
        results[i].product = products[i];
        results[i].receipt = kReceipt;
        results[i].receiptLength = sizeof kReceipt;
    }
    mStore.purchaseCallback(3, results);
    EXPECT_EQ(purchase::queueSize(), 2u);  // the unknown product is ignored
    ASSERT_TRUE(pumpUntil([&] { return !gAnnounced.empty(); }));
    // The second was sent only once the first was answered.
    EXPECT_EQ(gAnnounced[0].validationsSent, 1u);
    EXPECT_EQ(validation(0).arg("product_id"), "starter_pack");
    EXPECT_EQ(validation(0).arg("collect_forgotten"), "\x01");
    // The gems are consumable, so the second purchase waits at the store until ssConsumed is
    // reported, whereas starter was announced right after its validation.
    ASSERT_TRUE(pumpUntil([&] { return !mStore.consumed.empty(); }));
    EXPECT_EQ(validation(1).arg("product_id"), "com.qor.gems1");
    storeReports(purchase::ssConsumed, "com.qor.gems1");
    ASSERT_EQ(gAnnounced.size(), 2u);
    EXPECT_EQ(gAnnounced[0].item, "starter");
    EXPECT_EQ(gAnnounced[1].item, "gems_promo");  // the product's first item
}

// Each refusal must log its own reason once and leave the store uncalled. After them, one
// permitted update shows that the store is reached when nothing stands against it.
TEST_F(PurchaseTest, RefusedStartsLogTheirReasons)
{
    // An owned, known subscription.
    ASSERT_TRUE(purchase::requestProductInfo());
    purchase::ProductInfoResult vip;
    vip.productId = "vip";
    vip.price = "4,99 €";
    vip.active = true;
    mStore.productCallback(1, &vip);
    EXPECT_FALSE(purchase::start("vip"));
    // Support is checked before the items are compared: SetUp installs no slot for updates, so
    // even identical items are reported as not supported.
    EXPECT_FALSE(purchase::startUpdate("vip_gold", "vip_gold"));
    EXPECT_FALSE(purchase::start("nothing"));
    mStore.subscriptions = false;
    EXPECT_FALSE(purchase::start("vip_gold"));
    EXPECT_TRUE(mStore.started.empty());
    for (const char* line :
         {"Try to subscribe 'vip' was failed, because this subscription already purchased and active.",
          "Try to update subscribe 'vip_gold' to 'vip_gold' was failed, because update subscriptions "
          "are not supported here.",
          "Try to buy to unknown item with name 'nothing'",
          "Try to subscribe 'vip_gold' was failed, because subscriptions are not supported here."})
        EXPECT_EQ(mCapture.count(line), 1) << line;

    // With updates supported, the same product is refused for what it is.
    platform::setAreSubscriptionUpdatesSupported([] { return true; });
    mStore.subscriptions = true;
    EXPECT_FALSE(purchase::startUpdate("vip_gold", "vip_gold"));
    EXPECT_EQ(mCapture.count("Try to update subscribe was failed, because items are identical."), 1);
    // The first argument is the new item, the second the one it replaces. starter is refused as
    // the new one, and below, vip may be replaced although it is owned.
    EXPECT_FALSE(purchase::startUpdate("starter", "vip"));
    EXPECT_EQ(mCapture.count("Try to update subscribe was failed, because 'starter' is not subscription."), 1);
    EXPECT_TRUE(purchase::startUpdate("vip_gold", "vip"));
    EXPECT_EQ(mStore.started, std::vector<std::string>{"vip_gold vip_gold from vip"});

    EXPECT_EQ(purchase::getAPIByName("Default"), 0u);
    EXPECT_EQ(purchase::getAPIByName("Yookassa"), 1u);
    // An empty, null or unknown name gives 2, one past the two known APIs.
    EXPECT_EQ(purchase::getAPIByName(""), 2u);
    EXPECT_EQ(purchase::getAPIByName(nullptr), 2u);
    EXPECT_EQ(purchase::getAPIByName("Other"), 2u);
    EXPECT_STREQ(purchase::getAPIName(1), "Yookassa");
    EXPECT_FALSE(purchase::changeAPI(1));  // the platform has no other API
    EXPECT_FALSE(purchase::changeAPI(5));
    EXPECT_TRUE(purchase::changeAPI(0));  // the current one
}
}  // namespace
