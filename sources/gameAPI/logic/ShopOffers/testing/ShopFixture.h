/*
 * Puts plain functions into the platform's purchase slots; they record each product started or
 * consumed and keep the latest result callback, so no purchase ends until a test calls
 * storeReports. SetUp installs the slots, the items config and the server handlers. A test then
 * fills the profile through addTab and addOffer, and loadShop builds the base from it and pumps
 * until no picture is loading. The handlers look up refusals and the receipt reply at each
 * request, under the mutex that refuse and answerReceipts also take, so a test can change the
 * answers midway.
 */
#pragma once

// An own base whose profile carries shop offers, the loopback server's
// pictures and offer paths, the image loader, and a store that starts,
// charges and consumes on the test's word, with the server's receipt check
// answered as the test says.
#include "FileArea.h"
#include "core/PlatformCallbacks.h"
#include "core/file/File.h"
#include "gameAPI/logic/ShopOffers/ShopOffer.h"
#include "gameAPI/logic/ShopOffers/ShopOfferContent.h"
#include "gameAPI/logic/ShopOffers/ShopOffers.h"
#include "gameAPI/logic/ShopOffers/ShopOffersTab.h"
#include "gameAPI/logic/advisors/testing/AdvisorsFixture.h"
#include "gameAPI/protocol/image_loader/image_loader.h"
#include "metal/FrameState.h"
#include "network/purchase/Purchase.h"
#include "tools/encoding/Base64.h"

#include "how_offers.pb.h"
#include "rewards.pb.h"
#include "special_offers.pb.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qor_test
{
// These strings serve as handler paths, as keys for refuse and as filters for callsTo, and are
// compared whole in each place.
inline constexpr const char* kStartBuy = "proto_gs_api/special_offer/start_buy_offer";
inline constexpr const char* kCancelBuy = "proto_gs_api/special_offer/cancel_buy_offer";
inline constexpr const char* kMarkSeen = "proto_gs_api/special_offer/mark_offer_as_seen";
inline constexpr const char* kDiscountStartBuy = "proto_gs_api/special_offer_discount_v2/start_buy_offer";
inline constexpr const char* kDiscountCancelBuy = "proto_gs_api/special_offer_discount_v2/cancel_buy_offer";

// The store's side, as the platform's purchase slots see it.
struct FakeShopStore
{
    // Product keys in the order of their starts, subscriptions included.
    std::vector<std::string> started;
    std::vector<std::string> consumed;
    // One slot shared by start, subscribe and consume: a later request overwrites an earlier
    // callback, so only the latest can be answered.
    platform::ResultCallback callback = nullptr;
};
// The slots take plain function pointers, which cannot carry the fixture, so this leads them to
// the running test's store. It must be set before a start or a consume arrives, as both use it
// unchecked.
inline FakeShopStore* gShopStore = nullptr;

// Only notes the request; the result comes later, when storeReports calls the kept callback.
inline int32_t shopStoreStart(const char* product, const void*, bool, platform::ResultCallback callback)
{
    gShopStore->started.push_back(product);
    gShopStore->callback = callback;
    return 1;
}
// Subscriptions land in the same list and callback as purchases, so storeReports answers both
// alike.
inline int32_t shopStoreSubscribe(const char* product, const void*, const char*, platform::ResultCallback callback)
{
    return shopStoreStart(product, nullptr, false, callback);
}
// Leaves a new callback in the shared slot; storeReports sees the consume by the growth of this
// list and then answers that callback.
inline int32_t shopStoreConsume(const char* product, const void*, platform::ResultCallback callback)
{
    gShopStore->consumed.push_back(product);
    gShopStore->callback = callback;
    return 1;
}
// Never calls its callback, so no product information arrives this way.
inline int32_t shopStoreInfo(const char* const*, int32_t, const char* const*, int32_t, platform::ResultCallback)
{
    return 1;
}
inline int32_t shopReachable()
{
    return 1;
}
inline bool shopSupported()
{
    return true;
}

// The store's items: the crystal packs, an ordinary offer's product, the
// advisor's levels.
inline constexpr const char* kShopStoreItems = R"(<?xml version="1.0"?><plist version="1.0"><dict><key>items</key><dict>
  <key>crys500</key><dict><key>def_price</key><string>$4.99</string></dict>
  <key>crys1200</key><dict><key>def_price</key><string>$9.99</string></dict>
  <key>qorpromo499</key><dict><key>def_price</key><string>$4.99</string></dict>
  <key>qorpromo999</key><dict><key>def_price</key><string>$9.99</string></dict>
  <key>special_offer_2_starter_pack</key><dict><key>def_price</key><string>$1.99</string></dict>
  <key>redCredits5</key><dict><key>def_price</key><string>$5.00</string></dict>
  <key>advisor_premium</key><dict><key>subscription</key><true/></dict>
  <key>advisor</key><dict><key>subscription</key><true/></dict>
  <key>advisor_chief</key><dict><key>subscription</key><true/></dict>
  <key>advisor_high</key><dict><key>subscription</key><true/></dict>
  <key>advisor_special_1</key><dict><key>subscription</key><true/></dict>
  <key>advisor_special_2</key><dict><key>subscription</key><true/></dict>
</dict></dict></plist>)";

class ShopTest : public AdvisorTest
{
protected:
    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);  // materials need the device
        AdvisorTest::SetUp();
        // Set before the slots are filled, so a call through them always finds a store.
        gShopStore = &mStore;
        platform::setStartPurchase(shopStoreStart);
        platform::setStartSubscription(shopStoreSubscribe);
        platform::setConsumePurchase(shopStoreConsume);
        platform::setRequestProductInfo(shopStoreInfo);
        platform::setIsNetworkReachable(shopReachable);
        platform::setAreSubscriptionUpdatesSupported(shopSupported);
        addAdvisorConfigs();
        // Both files are removed so that nothing an earlier test left in the documents directory
        // reaches this one.
        file::remove(file::stDocuments, gameAPI::ShopOffers::kSeenTabsFile);
        file::remove(file::stDocuments, "purchaseCache.plist");
        plist::Element* root = plist::load(kShopStoreItems, uint32_t(strlen(kShopStoreItems)));
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(config::setConfig(config::kConfigPurchases, root, config::MD5Text()));
        // The event carries one bit per config index, here the purchases bit alone. The cast comes
        // before the shift so that an index above 31 would still fit.
        uint64_t mask = uint64_t(1) << config::kConfigPurchases;
        event::fireEvent(EVENT_CONFIGS_APPLIED, &mask);
        gameserver::installFileArea(mServer);
        // The path is captured by value: the pointer leads to a constant that outlives the loop.
        // Looking it up at each request lets refuse work after the handlers are installed.
        for (const char* path : {kStartBuy, kCancelBuy, kMarkSeen, kDiscountStartBuy, kDiscountCancelBuy})
            mServer.setHandler(path, [this, path](const Call&) {
                std::lock_guard<std::mutex> lock(mLock);
                return mRefusedPaths.count(path) ? Reply::error(4100, "REFUSED", "test") : Reply::success();
            });
        mServer.setHandler(purchase::kValidationPath, [this](const Call&) {
            std::lock_guard<std::mutex> lock(mLock);
            return mReceiptReply;
        });
        // A static call, so the time is not tied to one base and would carry over from an earlier
        // test without this reset.
        gameAPI::ShopOffers::setLastForcedOfferTime(0);
        image_loader::init();
    }
    void TearDown() override
    {
        // The loader stops first, while the base fixture still stands; mView, created first, goes
        // last because materials need the device.
        image_loader::shutdown();
        platform::setStartPurchase(nullptr);
        platform::setStartSubscription(nullptr);
        platform::setConsumePurchase(nullptr);
        platform::setRequestProductInfo(nullptr);
        platform::setIsNetworkReachable(nullptr);
        platform::setAreSubscriptionUpdatesSupported(nullptr);
        AdvisorTest::TearDown();
        gShopStore = nullptr;
        mView.reset();
    }

    // Adds no slash between the parts, so paths come without a leading one, like the defaults
    // below.
    std::string url(const std::string& path) const { return mServer.baseUrl() + path; }
    // Appends a variant, so a second call on the same message gives it two pictures.
    void picture(game_logic::special_offers::ResourceUrl* out, const std::string& path) const
    {
        auto* variant = out->add_hi_res_urls();
        variant->set_format("png");
        variant->set_url(url(path));
    }
    // Fill this before loadShop. The pointers addTab and addOffer return belong to the profile,
    // and a test may adjust their fields before loading.
    game_logic::how_offers::PlayerOffers& offers() { return *mProfile.mutable_player_offers(); }
    game_logic::how_offers::OffersTab* addTab(const char* uid, uint32_t order, bool discount = false,
                                              const char* icon = "files/img/icon.png")
    {
        // The icon must not be null here, while addOffer takes null to leave a picture out.
        auto* tab = offers().add_tabs();
        tab->set_title(std::string("Tab ") + uid);
        tab->set_order(order);
        tab->set_uid(uid);
        tab->set_is_discount(discount);
        picture(tab->mutable_icon_image(), icon);
        return tab;
    }
    // An ordinary offer with an icon and a background of language 0.
    game_logic::how_offers::PlayerOffer* addOffer(int32_t key, const char* tab, const char* product, int32_t order,
                                                  const char* icon = "files/img/icon.png",
                                                  const char* background = "files/img/banner.png")
    {
        auto* offer = offers().add_offers();
        // Runs before the pictures are added and creates the content message, so an offer without
        // pictures still has content.
        fillOffer(*offer, key, tab, product, order);
        if (icon)
            picture(offer->mutable_content()->mutable_hud_icon_url(), icon);
        if (background)
        {
            auto* entry = offer->mutable_content()->add_backgrounds();
            entry->set_localisation(localisations::Localisation(1));
            picture(entry->mutable_image_url(), background);
        }
        return offer;
    }
    // Static and filling a given message, so it also serves offers that are not in the profile's
    // list.
    static void fillOffer(game_logic::how_offers::PlayerOffer& offer, int32_t key, const char* tab, const char* product,
                          int32_t order)
    {
        offer.set_offer_key(key);
        offer.set_purchase_product_key(product);
        offer.set_purchase_type(game_logic::special_offers::INN_APP_PURCHASE);
        // The offer began 100 before kNow and ends 1000 after it, so it is running at kNow.
        offer.set_start_time(kNow - 100);
        offer.set_end_time(kNow + 1000);
        offer.set_available_count(2);
        offer.set_tab_uid(tab);
        offer.set_order(order);
        // Takes the same number as the order; a test that needs the two to differ sets one
        // afterwards.
        offer.set_forced_show_order(order);
        offer.mutable_content();
        auto* item = offer.mutable_reward()->add_items();
        item->set_item_type(game_logic::reward_item_types::CRYSTALS);
        item->set_count(100);
        offer.mutable_reward()->set_flag(false);
        offer.mutable_reward()->set_value(0);
    }
    // The base with every picture arrived or failed.
    gameAPI::StarBase* loadShop()
    {
        // Null means either that no base was loaded or that the pictures did not settle while
        // pumping.
        gameAPI::StarBase* base = loadBase();
        return base && waitForPictures(base) ? base : nullptr;
    }
    // Waits for loading to stop, not to succeed. Offers are reached through their tabs, so one
    // that is in no tab is not waited for.
    bool waitForPictures(gameAPI::StarBase* base)
    {
        return pumpUntil([base] {
            for (const auto& tab : base->getShopOffers().getTabs())
            {
                if (tab->isIconLoading())
                    return false;
                for (const auto& offer : tab->getOffers())
                    if (offer->getContent() &&
                        (offer->getContent()->isBackgroundLoading() || offer->getContent()->isIconLoading()))
                        return false;
            }
            return true;
        });
    }
    // Keeps the list's order, so a test can compare sorting directly.
    std::vector<std::string> uids(const std::vector<std::shared_ptr<gameAPI::ShopOffer>>& list) const
    {
        std::vector<std::string> out;
        for (const auto& offer : list)
            out.push_back(offer->getUid());
        return out;
    }
    // Each call to `path` as its arguments "key=value", in order.
    std::vector<std::vector<std::string>> callsTo(const std::string& path) const
    {
        // A call without arguments adds an empty list, so the outer size still counts the calls.
        std::vector<std::vector<std::string>> out;
        for (const Call& call : mServer.calls())
            if (call.path == path)
            {
                std::vector<std::string> args;
                for (const auto& pair : call.request.args())
                    args.push_back(pair.key() + "=" + pair.value());
                out.push_back(args);
            }
        return out;
    }
    // A refused path stays refused for the rest of the test and answers with error 4100; other
    // paths still succeed.
    void refuse(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mLock);
        mRefusedPaths.insert(path);
    }
    // The reply stays in force for each later receipt until it is replaced.
    void answerReceipts(Reply reply)
    {
        std::lock_guard<std::mutex> lock(mLock);
        mReceiptReply = std::move(reply);
    }
    // The store reports the started purchase with `status`; a consumable
    // validated by the server is consumed, and its end announced.
    void storeReports(uint32_t status, const char* product)
    {
        // A purchase must have been started first. A failed assertion leaves only this helper, and
        // the test goes on after it.
        ASSERT_NE(mStore.callback, nullptr);
        // Four bytes without a terminator, so the length is passed as 4. The receipt and the
        // result live on this stack frame, which outlasts both callbacks.
        const uint8_t receipt[] = {'r', 'c', 'p', 't'};
        purchase::StoreResult result;
        result.status = status;
        result.product = product;
        result.itemName = product;
        result.receipt = receipt;
        result.receiptLength = sizeof receipt;
        // Taken out and cleared before the call: the call may lead to a consume that stores its
        // own callback, which clearing afterwards would erase.
        const platform::ResultCallback callback = mStore.callback;
        mStore.callback = nullptr;
        const size_t consumed = mStore.consumed.size();
        callback(1, &result);
        // Ends when the queue empties without a consume or when a consume begins, for instance
        // when the list grows from 0 to 1.
        ASSERT_TRUE(pumpUntil([&] { return purchase::queueSize() == 0 || mStore.consumed.size() > consumed; }));
        if (mStore.consumed.size() > consumed)
        {
            // The same result goes out again with only its status changed, so product and receipt
            // match the first report.
            result.status = purchase::ssConsumed;
            const platform::ResultCallback consume = mStore.callback;
            mStore.callback = nullptr;
            consume(1, &result);
        }
        ASSERT_TRUE(pumpUntil([] { return purchase::queueSize() == 0; }));
    }
    // A base64 "offer_reward" of `count` items of `kind`.
    static std::string
    offerReward(uint32_t count,
                game_logic::reward_item_types::RewardItemType kind = game_logic::reward_item_types::CRYSTALS)
    {
        game_logic::how_offers::OfferReward reward;
        // One entry carries the whole count: offerReward(5) gives a single item with count 5, not
        // five items.
        auto* item = reward.add_items();
        item->set_item_type(kind);
        item->set_count(count);
        reward.set_flag(false);
        reward.set_value(0);
        return base64Of(reward.SerializeAsString());
    }
    static std::string base64Of(const std::string& bytes)
    {
        if (bytes.empty())
            return "";
        // The encoder writes into a buffer of given length, so the string gets its full size
        // first.
        std::string text(base64::base64_encoded_len(uint32_t(bytes.size())), '\0');
        base64::base64_encode(bytes.data(), uint32_t(bytes.size()), text.data(), uint32_t(text.size()));
        return text;
    }

    std::shared_ptr<mtl::FrameState> mView;
    // gShopStore points at this member, so the pointer is cleared before the fixture goes away.
    FakeShopStore mStore;
    std::mutex mLock;  // the server's threads read the switches
    std::set<std::string> mRefusedPaths;
    // Until answerReceipts is called, each receipt is accepted with this same transaction id.
    Reply mReceiptReply = Reply::success(gameserver::xmlDictionary({{"transaction_id", "T-1"}}));
    zyr_test::LogCapture mShopLog;
};
}  // namespace qor_test
