// Starting store purchases from the game: the refusals, the scripts'
// "onPurchaseStart", and the advisor subscriptions whose new level replaces
// the running one, seen at the store's purchase slots.
#include "gameAPI/profile/PurchaseItems.h"

#include "core/PlatformCallbacks.h"
#include "gameAPI/logic/advisors/testing/AdvisorsFixture.h"
#include "gameAPI/logic/testing/ScriptRecorder.h"
#include "network/purchase/Purchase.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using gameAPI::profile::startPurchase;
using gameAPI::profile::startPurchaseByName;

// What the store was asked to start: "product" or "product from old".
std::vector<std::string> gStarted;
// The callback of the purchase under way at the fake store, null when there is none. storeCancels
// uses it to end that purchase.
platform::ResultCallback gStoreCallback = nullptr;
std::string gStoreProduct;
// Stands in for the platform's plain purchase: it notes the product, keeps the callback and
// answers 1 for started, leaving the purchase open.
int32_t storeStart(const char* product, const void*, bool, platform::ResultCallback callback)
{
    gStarted.push_back(product);
    gStoreCallback = callback;
    gStoreProduct = product;
    return 1;
}
int32_t storeStartSubscription(const char* product, const void*, const char* old, platform::ResultCallback callback)
{
    // The old product is noted only when one was given, so the list tells a replacement,
    // "advisor_high from advisor", from a first subscription, "advisor_high".
    gStarted.push_back(old && *old ? std::string(product) + " from " + old : std::string(product));
    gStoreCallback = callback;
    gStoreProduct = product;
    return 1;
}
// The store ends the started purchase as cancelled, so that another may start.
void storeCancels()
{
    if (!gStoreCallback)
        return;
    purchase::StoreResult result;
    result.status = purchase::ssFailed;
    result.product = gStoreProduct.c_str();
    // The callback is copied and the global cleared before the call, so a purchase started from
    // inside the callback keeps the callback it stores.
    const platform::ResultCallback callback = gStoreCallback;
    gStoreCallback = nullptr;
    callback(1, &result);
}
// Accepts the request for product details and never answers it; the tests need the store ready,
// not its prices.
int32_t storeRequestInfo(const char* const*, int32_t, const char* const*, int32_t, platform::ResultCallback)
{
    return 1;
}
int32_t reachable()
{
    return 1;
}
bool supported()
{
    return true;
}

// The store's items of the game: a crystal pack and the advisors' levels.
constexpr const char* kStoreItems = R"(<?xml version="1.0"?><plist version="1.0"><dict><key>items</key><dict>
  <key>crys500</key><dict><key>def_price</key><string>$4.99</string></dict>
  <key>advisor</key><dict><key>subscription</key><true/></dict>
  <key>advisor_chief</key><dict><key>subscription</key><true/></dict>
  <key>advisor_high</key><dict><key>subscription</key><true/></dict>
  <key>advisor_special_1</key><dict><key>subscription</key><true/></dict>
  <key>advisor_special_2</key><dict><key>subscription</key><true/></dict>
</dict></dict></plist>)";

// Puts fake store functions under the real purchase module, so the tests see what reaches the
// platform after the game's own checks.
class PurchaseStartTest : public AdvisorTest
{
protected:
    void SetUp() override
    {
        AdvisorTest::SetUp();
        // The recorders are globals and would carry entries over from the test before.
        gStarted.clear();
        gStoreCallback = nullptr;
        platform::setStartPurchase(storeStart);
        platform::setStartSubscription(storeStartSubscription);
        platform::setRequestProductInfo(storeRequestInfo);
        platform::setIsNetworkReachable(reachable);
        platform::setAreSubscriptionUpdatesSupported(supported);
        addAdvisorConfigs();
        plist::Element* root = plist::load(kStoreItems, uint32_t(strlen(kStoreItems)));
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(config::setConfig(config::kConfigPurchases, root, config::MD5Text()));
        // One bit per config index: this mask says that the purchases config alone was applied,
        // which makes the purchase module take up the items set above.
        uint64_t mask = uint64_t(1) << config::kConfigPurchases;
        event::fireEvent(EVENT_CONFIGS_APPLIED, &mask);
    }
    void TearDown() override
    {
        // The platform hooks are global, so they are taken out again before the base fixture shuts
        // down.
        platform::setStartPurchase(nullptr);
        platform::setStartSubscription(nullptr);
        platform::setRequestProductInfo(nullptr);
        platform::setIsNetworkReachable(nullptr);
        platform::setAreSubscriptionUpdatesSupported(nullptr);
        AdvisorTest::TearDown();
    }
    // Writes a running subscription into the profile. It has to be called before loadBase, since
    // the base is built from that profile; the finish time lies 1000 after kNow, so the
    // subscription has not run out.
    void runningAdvisor(bool special, uint32_t level)
    {
        auto* record = adviser(special);
        record->set_is_enabled(true);
        record->set_id(1);
        record->set_finish_time(kNow + 1000);
        record->set_amount(1);
        record->set_level(level);
    }
};

TEST_F(PurchaseStartTest, ACrystalPackStartsAtTheStoreAfterTellingTheScripts)
{
    ASSERT_NE(loadBase(), nullptr);
    takeJournal();
    ASSERT_TRUE(purchase::isReady());
    EXPECT_TRUE(startPurchase(gameAPI::profile::piCrystal500));
    EXPECT_EQ(takeJournal(), "onPurchaseStart crys500");
    EXPECT_EQ(gStarted, std::vector<std::string>{"crys500"});
}

// Refusals happen at different depths, which shows in what the scripts hear: a bad item number, an
// unknown id and a guest base stop before the event, while a product the store lacks stops after
// it.
TEST_F(PurchaseStartTest, ItemsOutsideTheListUnknownIdsAndOtherModesAreRefused)
{
    ASSERT_NE(loadBase(), nullptr);
    takeJournal();
    mAsserts.clear();
    EXPECT_FALSE(startPurchase(-1));
    EXPECT_FALSE(startPurchase(gameAPI::profile::numPurchaseItems));
    // One report for -1 and one for 46, the first number past the list.
    EXPECT_EQ(mAsserts.countExpression("item < numPurchaseItems"), 2);
    EXPECT_FALSE(startPurchaseByName("no_such_product"));
    EXPECT_STREQ(gameAPI::profile::getPurchaseItemName(46), "");
    EXPECT_STREQ(gameAPI::profile::getPurchaseItemName(31), "dblCrys5");
    // A known id that the store's items lack: the scripts hear of it, the store refuses.
    EXPECT_FALSE(startPurchaseByName("dblCrys5"));
    // This single entry also shows that the three refused starts before it told the scripts
    // nothing.
    EXPECT_EQ(takeJournal(), "onPurchaseStart dblCrys5");
    EXPECT_TRUE(gStarted.empty());

    ASSERT_NE(load(game_logic::profile_data::MODE_GUEST), nullptr);
    mAsserts.clear();
    EXPECT_FALSE(startPurchase(gameAPI::profile::piCrystal500));
    EXPECT_EQ(mAsserts.countExpression("gStarBase && gStarBase->getMode() == StarBase::modeOwn"), 1);
    EXPECT_TRUE(gStarted.empty());
}

// Profile levels count from 1 while the game's premium levels count from 0: record level 2 is
// level 1 in the game, so the product replaced is row 25 + 1, "advisor_chief".
TEST_F(PurchaseStartTest, ANewAdvisorLevelReplacesTheRunningSubscription)
{
    struct Case
    {
        const char* what;
        bool special;
        uint32_t runningLevel;  // 0: none runs
        int32_t item;
        const char* started;
    };
    using namespace gameAPI::profile;
    const Case cases[] = {
        {"no advisor runs", false, 0, piAdvisorChief, "advisor_chief"},
        {"level 1 runs", false, 1, piAdvisorHigh, "advisor_high from advisor"},
        {"level 2 runs", false, 2, piAdvisor, "advisor from advisor_chief"},
        {"special level 1 runs", true, 1, piAdvisorSpecial2, "advisor_special_2 from advisor_special_1"},
        {"a premium level while only the special runs", true, 2, piAdvisorChief, "advisor_chief"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Removes the record of the previous row; otherwise a row could run with two advisors at
        // once.
        mProfile.clear_profile_advisers();
        if (c.runningLevel)
            runningAdvisor(c.special, c.runningLevel);
        ASSERT_NE(loadBase(), nullptr);
        gStarted.clear();
        EXPECT_TRUE(startPurchase(c.item));
        EXPECT_EQ(gStarted, std::vector<std::string>{c.started});
        // The fake store keeps a purchase open until told otherwise, and the next row can start
        // only after this one has ended and the purchase module is ready again.
        storeCancels();
        ASSERT_TRUE(pumpUntil([] { return purchase::isReady(); }));
    }
}

// The advisor is active but its level maps to no product, so there is no old subscription to name.
// The purchase must still go through, as a first one.
TEST_F(PurchaseStartTest, ARunningLevelOutsideTheRangeIsReportedAndThePurchaseStartsPlainly)
{
    // An enabled record of no known level runs without a level of its own.
    runningAdvisor(false, 7);
    ASSERT_NE(loadBase(), nullptr);
    ASSERT_TRUE(gameAPI::profile::getStarBaseRef().getPremiumAdvisor().isActive());
    mAsserts.clear();
    EXPECT_TRUE(startPurchase(gameAPI::profile::piAdvisorChief));
    // The report comes once, from the lookup of the running product; the purchase below then
    // starts without an old product.
    EXPECT_EQ(mAsserts.countExpression("!\"Fail to cancel advisor prev subscription!\""), 1);
    EXPECT_EQ(gStarted, std::vector<std::string>{"advisor_chief"});
}
}  // namespace
