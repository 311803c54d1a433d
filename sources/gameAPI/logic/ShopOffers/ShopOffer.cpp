/*
 * Carries one shop offer from its loading through listing to the end of a purchase. A purchase
 * runs in stages: startPurchase posts a request to the game server, the answer arrives in onEvent
 * and opens the store purchase, and finishPurchase or abandonPurchase closes it. The two request
 * handles tie answers to this offer, while the purchasing key marks a purchase as under way across
 * all stages. Changes that affect what may be listed are announced through shopOfferListsChanged,
 * and the scripts hear the outcome through tellScripts.
 */
#include "gameAPI/logic/ShopOffers/ShopOffer.h"

#include "core/Assert.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "gameAPI/logic/ShopOffers/ShopOfferContent.h"
#include "gameAPI/logic/ShopOffers/ShopOfferLists.h"
#include "gameAPI/logic/ShopOffers/ShopOffers.h"
#include "gameAPI/logic/ShopOffers/ShopOffersTab.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/PurchaseItems.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/protocol/KeyValues.h"
#include "network/purchase/Purchase.h"
#include "tools/game_tools/GameTools.h"

#include "how_offers.pb.h"
#include "rewards.pb.h"
#include "special_offers.pb.h"

namespace gameAPI
{
namespace
{
constexpr const char* kStartPath = "proto_gs_api/special_offer/start_buy_offer";
constexpr const char* kDiscountStartPath = "proto_gs_api/special_offer_discount_v2/start_buy_offer";
constexpr const char* kCancelPath = "proto_gs_api/special_offer/cancel_buy_offer";
constexpr const char* kDiscountCancelPath = "proto_gs_api/special_offer_discount_v2/cancel_buy_offer";
constexpr int32_t kDiscountOfferType = 7;

// Goes through a reward message because the item is filled by its load; the result holds that
// single item.
ShopOfferReward crystalsReward(uint32_t crystals)
{
    game_logic::rewards::RewardItem message;
    message.set_item_type(game_logic::reward_item_types::CRYSTALS);
    message.set_count(crystals);
    ShopOfferRewardItem item;
    item.load(message);
    ShopOfferReward reward;
    reward.setSingleItem(item);
    return reward;
}

// 255 characters leave room for the terminator in the 256-byte string; a longer text is cut, not
// refused.
SimpleString<256> cut(const std::string& text)
{
    return SimpleString<256>::fromFormat("%.255s", text.c_str());
}
}  // namespace

// Registers for finished requests right away; the destructor takes the registration back, so
// events don't reach a destroyed offer.
ShopOffer::ShopOffer(StarBase* starBase) : mStarBase(starBase)
{
    event::regListener(EVENT_GS_REQUEST_FINISHED, this);
}

ShopOffer::~ShopOffer()
{
    event::unregListener(EVENT_GS_REQUEST_FINISHED, this);
    // An open request is cancelled with the offer, since nobody would be left to match its answer.
    if (mStartBuyHandle != GSProtocol::GS_HANDLE_INVALID)
        GSProtocol::cancelRequest(mStartBuyHandle);
    if (mCancelBuyHandle != GSProtocol::GS_HANDLE_INVALID)
        GSProtocol::cancelRequest(mCancelBuyHandle);
}

bool ShopOffer::load(const game_logic::how_offers::PlayerOffer& offer, const char* discountId,
                     const game_logic::special_offers::PurchaseProductKeyToCrystals* crystalInfo)
{
    mIsDiscountOffer = offer.has_offer_type() && int32_t(offer.offer_type()) == kDiscountOfferType;
    mPurchaseProductKey = cut(offer.purchase_product_key());
    if (mIsDiscountOffer)
    {
        // The crystal counts below are read from this record, so a discount offer can't be loaded
        // without it.
        if (!ZYR_CHECK_TEXT(crystalInfo, "crystalInfo"))
            return false;
        mDiscountId = discountId ? cut(discountId) : SimpleString<256>();
        // Joins both keys, as one discount may cover several products: "d1" and "p1" give "d1_p1".
        mUid = SimpleString<256>::fromFormat("%s_%s", mDiscountId.c_str(), mPurchaseProductKey.c_str());
        mNormalCrystalsCount = crystalInfo->crystals_2();
        mCrystalsCount = crystalInfo->crystals();
        mFreeCrystalsCount = crystalInfo->free_crystals();
        // Without an end time the offer gets the default lifetime: a start of 5000 ends at
        // 1005000.
        mEndTime = offer.has_end_time() ? int64_t(offer.end_time()) : int64_t(offer.start_time()) + kDefaultLifetime;
        mAvailableCount = kUnlimited;
        mReward = crystalsReward(mCrystalsCount + mFreeCrystalsCount);
    }
    else
    {
        mUid = SimpleString<256>::fromFormat("%d", offer.offer_key());
        mEndTime = offer.end_time();
        mAvailableCount = offer.available_count();
        // An absent reward is loaded from an empty message, so that load runs in either case.
        mReward.load(offer.has_reward() ? offer.reward() : game_logic::how_offers::OfferReward());
    }
    mTabUid = cut(offer.tab_uid());
    if (!ZYR_CHECK_TEXT(!mTabUid.empty(), "!mTabUid.empty()"))
        return false;
    mStartTime = offer.start_time();
    // Discount offers count as seen from the start, so setSeen doesn't pass them to the manager.
    mIsSeen = mIsDiscountOffer || offer.seen();
    mForcedOrder = offer.forced_show_order();
    mOrder = uint32_t(offer.order());
    // The fields above are filled by now, but the caller gets false and no content is made for the
    // offer.
    if (!offer.has_content())
        return false;
    // The content keeps a plain pointer back to this offer, which it uses for the uid and to mark
    // the offer removed.
    mContent = std::make_shared<ShopOfferContent>(this);
    mContent->load(offer, offer.content());
    return true;
}

// Builds an offer from the given numbers alone, with no server message. The product key doubles as
// the uid, and the window opens at the current server time.
void ShopOffer::loadCrystalOffer(uint32_t crystals, uint32_t freeCrystals, uint32_t order, const char* productKey)
{
    mIsCrystals = true;
    mCrystalsCount = crystals;
    mFreeCrystalsCount = freeCrystals;
    mUid = mPurchaseProductKey = productKey;
    mTabUid = ShopOffersTab::kCrystalsUid;
    mStartTime = game_tools::getServerTime();
    mEndTime = mStartTime + kDefaultLifetime;
    mAvailableCount = kUnlimited;
    mIsSeen = true;
    mForcedOrder = 1000;
    mOrder = order;
    mReward = crystalsReward(crystals + freeCrystals);
    mContent = std::make_shared<ShopOfferContent>(this);
    mContent->setCrystalOfferBackground(int32_t(order));
}

bool ShopOffer::isVisible(bool checkAvailability, int64_t serverNow) const
{
    if (mIsRemoved)
        return false;
    bool visible = true;
    // A crystal offer skips this test, as its background is a local material and nothing has to be
    // downloaded. A discount offer needs ready content but no icon.
    if (!mIsCrystals)
        visible = mContent && mContent->isReady() && (mIsDiscountOffer || mContent->hasIcon());
    // Both limits are strict: an offer that ends exactly at serverNow is no longer listed.
    // kUnlimited passes as an ordinary nonzero count.
    if (checkAvailability)
        visible = visible && mAvailableCount != 0 && mEndTime > serverNow;
    // The tab is held weakly and may be gone. That is reported, and the offer's own result then
    // stands without the tab's icon test.
    const std::shared_ptr<ShopOffersTab> tab = getTab();
    if (!ZYR_CHECK_TEXT(tab, "getTab()"))
        return visible;
    return visible && tab->hasIcon();
}

// No time left until the start means the window has opened; time left until the end means it
// hasn't closed.
bool ShopOffer::isReadyToBuy() const
{
    return game_tools::getTimeLeft(mStartTime) == 0 && game_tools::getTimeLeft(mEndTime) > 0 && mAvailableCount != 0 &&
           purchase::isReady();
}

void ShopOffer::tellScripts(bool finished) const
{
    if (GameAPIEventHandler* handler = mStarBase ? mStarBase->getEventHandler() : nullptr)
        handler->onShopOfferPurchaseFinished(finished);
}

void ShopOffer::startPurchase()
{
    if (!ZYR_CHECK_TEXT(isReadyToBuy(), "!\"Not ready to buy!\""))
        return;
    // Comes before the handle test, so it also happens when a request is already open.
    gameAPI::protocol::sendActionsForced(false);
    // One start request at a time; onEvent frees the handle when the answer arrives.
    if (mStartBuyHandle != GSProtocol::GS_HANDLE_INVALID)
    {
        ZYR_LOG_INFO("startPurchase():purchase already started.\n");
        return;
    }
    // From here isPurchaseStarted is true. The mark outlives the request and is cleared only when
    // the purchase is finished or abandoned.
    mPurchasingProductKey = mPurchaseProductKey;
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "purchase_product_key", mPurchaseProductKey.c_str());
    gs_protocol::addKeyValue(keys, "start_by_offer_with_auto_popup", "?");
    if (mIsDiscountOffer)
    {
        gs_protocol::addKeyValue(keys, "discount_id", mDiscountId.c_str());
        gs_protocol::addKeyValue(keys, "offer_type", "1");
    }
    else if (mIsCrystals)
    {
        gs_protocol::addKeyValue(keys, "offer_type", "1");
    }
    else
    {
        // Only an ordinary offer is named by its uid, which load made from the server's offer key.
        gs_protocol::addKeyValue(keys, "offer_key", mUid.c_str());
        gs_protocol::addKeyValue(keys, "offer_type", "8");
    }
    mStartBuyHandle = GSProtocol::makeRequest(mIsDiscountOffer ? kDiscountStartPath : kStartPath, keys,
                                              GSProtocol::getDefaultQueue());
    if (!ZYR_CHECK_TEXT(mStartBuyHandle != GSProtocol::GS_HANDLE_INVALID, "mStartBuyHandle != GS_HANDLE_INVALID"))
    {
        ZYR_LOG_ERROR("startPurchase():error in request START_BUY_OFFER.\n");
        // No answer will arrive without a request, so the scripts are told at once.
        tellScripts(false);
    }
}

void ShopOffer::onEvent(unsigned char id, void* data)
{
    if (id != EVENT_GS_REQUEST_FINISHED || !data)
        return;
    const auto* response = static_cast<const GSProtocol::Response*>(data);
    // Idle handles hold this same value, so such a response would otherwise be taken for the
    // answer to a start request.
    if (response->request == GSProtocol::GS_HANDLE_INVALID)
        return;
    if (response->request == mStartBuyHandle)
    {
        // Freed before the status is looked at, so a new start is possible after a failed answer
        // too.
        mStartBuyHandle = GSProtocol::GS_HANDLE_INVALID;
        if (response->status != GSProtocol::sCompleted)
        {
            ZYR_LOG_ERROR(
                "onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is mStartBuyHandle.\n");
            // The scripts are told; the started mark stays, so that a late
            // validated result is still accepted.
            tellScripts(false);
            return;
        }
        // The product name is passed on with at most 63 characters.
        const SimpleString<64> product = SimpleString<64>::fromFormat("%.63s", mPurchaseProductKey.c_str());
        gameAPI::profile::startPurchaseByName(product.c_str());
    }
    else if (response->request == mCancelBuyHandle)
    {
        // The answer to a cancel changes nothing but the handle; a failure is only logged.
        mCancelBuyHandle = GSProtocol::GS_HANDLE_INVALID;
        if (response->status != GSProtocol::sCompleted)
            ZYR_LOG_ERROR(
                "onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is mCancelBuyHandle.\n");
    }
}

void ShopOffer::finishPurchase(bool success)
{
    if (success)
    {
        // Before the scripts are told, so that they find the count lowered and the reward applied.
        onPurchased();
        tellScripts(true);
    }
    else
    {
        gs_protocol::KeyValues keys;
        gs_protocol::addKeyValue(keys, "purchase_product_key", mPurchaseProductKey.c_str());
        gs_protocol::addKeyValue(keys, "reason", "common reason");
        mCancelBuyHandle = GSProtocol::makeRequest(mIsDiscountOffer ? kDiscountCancelPath : kCancelPath, keys,
                                                   GSProtocol::getDefaultQueue());
        tellScripts(false);
    }
    // Cleared last: a script called from tellScripts still sees the purchase as started, unlike in
    // abandonPurchase, which clears the mark first.
    mPurchasingProductKey.clear();
}

void ShopOffer::abandonPurchase()
{
    mPurchasingProductKey.clear();
    tellScripts(false);
}

void ShopOffer::setRemoved()
{
    mIsRemoved = true;
    // isVisible is false from now on, so lists built earlier are out of date.
    shopOfferListsChanged();
}

void ShopOffer::onPurchased()
{
    // With nothing left, the count would wrap from 0 to 4294967295, which is kUnlimited; the
    // reward isn't applied either.
    if (!ZYR_CHECK_TEXT(mAvailableCount > 0, "mAvailableCount > 0"))
        return;
    --mAvailableCount;
    shopOfferListsChanged();
    // The reward is applied through a copy, since the offer may be bought again and needs mReward
    // for the next time.
    ShopOfferReward copy = mReward;
    if (mStarBase)
        copy.apply(*mStarBase);
}

void ShopOffer::setSeen()
{
    if (!mIsSeen && mStarBase)
        mStarBase->getShopOffers().markOfferAsSeen(*this);
}

const char* ShopOffer::getLocalizedPrice() const
{
    return purchase::getItemPrice(mPurchaseProductKey.c_str());
}

uint32_t ShopOffer::getRemainedTime() const
{
    return game_tools::getTimeLeft(mEndTime);
}
}  // namespace gameAPI
