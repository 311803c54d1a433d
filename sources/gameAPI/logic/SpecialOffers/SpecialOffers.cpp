/*
 * Runs the special offer slots of a star base, one per kind. An offer comes from the profile or a
 * get_current answer, is timed once the player sees it, and is then bought, applied or cancelled.
 * Requests whose answers matter keep their handle in a member; onRequestFinished finds the
 * matching one and takes the next step. A store purchase thus goes from startPurchase through the
 * start_buy_offer answer to the store, and onSpecialOfferPurchased leads on to applyPurchase and
 * onApplyAnswer. mOffer can be gone at any of these steps, so the methods test it first.
 */
#include "gameAPI/logic/SpecialOffers/SpecialOffers.h"

#include "common/localization/Localization.h"
#include "core/Assert.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/logic/processes/Process.h"
#include "gameAPI/profile/PurchaseItems.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/ActionNames.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/perf_manager/PerfManager.h"
#include "graphics/2d/Material.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "network/GSProtocol/ServerTime.h"
#include "network/protocol/KeyValues.h"
#include "tools/game_tools/GameTools.h"
#include "tools/game_tools/VideoPacks.h"

#include "profile_data.pb.h"
#include "special_offers.pb.h"

#include <cmath>
#include <cstring>

namespace gameAPI
{
namespace
{
namespace so = game_logic::special_offers;

constexpr const char* kGetCurrentPath = "proto_gs_api/special_offer/get_current";
constexpr const char* kPlayerSeePath = "proto_gs_api/special_offer/set_current_player_see";
constexpr const char* kStartBuyPath = "proto_gs_api/special_offer/start_buy_offer";
constexpr const char* kApplyPath = "proto_gs_api/special_offer/apply_offer";
constexpr const char* kCancelBuyPath = "proto_gs_api/special_offer/cancel_buy_offer";
constexpr const char* kCancelOfferPath = "proto_gs_api/special_offer/cancel_offer";
constexpr const char* kCrystalsPricePath = "proto_gs_api/special_offer/get_crystals_price";
constexpr const char* kAdSeePath = "proto_gs_api/special_offer_fortune/set_ad_see";
// The part of a path that getSlotPath exchanges for the kind's own folder. Paths given straight to
// makeRequest, such as kCrystalsPricePath, keep theirs for every kind.
constexpr const char* kDefaultFolder = "/special_offer/";

// The request folder of each kind.
const char* const kFolders[SpecialOffers::SOT_END] = {
    "/special_offer_discount/",  "/special_offer/", "/special_offer_fortune/",     "/special_offer_monetizer/",
    "/special_offer_buildings/", "/special_offer/", "/special_offer_discount_v2/",
};
// The protocol type of each kind; 0: none.
const int32_t kProtocolTypes[SpecialOffers::SOT_END] = {1, 2, 3, 4, 5, 0, 7};

// Shared by all slots: the text getSlotPath returns is overwritten by its next call, so it must be
// used or copied before then.
SimpleString<256> gSlotPath;

bool isWebAddress(const char* url)
{
    return url && (strncmp(url, "http://", 7) == 0 || strncmp(url, "https://", 8) == 0);
}

GameAPIEventHandler* handlerOf(const StarBase* base)
{
    return base ? base->getEventHandler() : nullptr;
}

// Takes the pointer by reference to null it, so a second call does not release twice and
// isOfferActive sees that the image is missing.
void releaseMaterial(Material*& material)
{
    if (material)
        material->release();
    material = nullptr;
}

// The share completion: the current base's offer slot, while it holds a sharing offer.
void onShareFinished(bool ok, const uint8_t* data, uint32_t size)
{
    // The callback carries no slot, and the base or its offer may have changed while sharing was
    // open, so both are looked up and tested anew.
    StarBase* base = profile::getStarBase();
    if (!base)
        return;
    SpecialOffers* slot = SpecialOffers::of(base, SpecialOffers::SOT_CONSTRUCTOR);
    if (!slot || !slot->getOffer() || slot->getOffer()->mPurchaseType != SpecialOffers::PT_FOR_SHARING)
        return;
    if (!ok)
    {
        slot->onSpecialOfferPurchaseFailed();
        return;
    }
    std::string postId;
    // Only a property list is searched for the post id. With any other data the id stays empty and
    // applyPurchase leaves out its key, but the offer is still applied.
    plist::Element* root = data && size > 0 && plist::isPlist(data, size) ? plist::load(data, size) : nullptr;
    if (root)
        postId = plist::getString(plist::getElem(plist::Elem(root), "post_id"), "");
    plist::destroyElement(root);
    slot->applyPurchase(nullptr, postId.c_str());
}
}  // namespace

// ---- OfferInfo ----------------------------------------------------------------------

SpecialOffers::OfferInfo::~OfferInfo()
{
    releaseMaterial(buttonMaterial);
    releaseMaterial(backgroundMaterial);
    releaseMaterial(shopImageMaterial);
}

// Builds the full address and asks the image loader for it; the callback later makes the material
// and stores it through `material`. That points to a field of this OfferInfo, so the object must
// still exist when the callback runs. `failText` is a format with one %s for the address, used
// both when the request cannot start and when the image yields no material.
void SpecialOffers::OfferInfo::loadImage(const SimpleString<512>& url, image_loader::Callback& holder,
                                         Material** material, const char* holderName, const char* failText)
{
    SimpleString<GSProtocol::kUrlSize> full;
    GSProtocol::constructURL(full, url.c_str());
    const image_loader::ImageInfos infos(full.c_str());
    if (holder)
        ZYR_REPORT(holderName);
    // The callback runs after `full` is gone, so it captures its own copy. `failText` is captured
    // as a bare pointer and must therefore be a string literal.
    const std::string address = full.c_str();
    holder = std::make_shared<std::function<void(const image_loader::ImageInfos::ImageInfo*)>>(
        [material, address, failText](const image_loader::ImageInfos::ImageInfo* image) {
            Material* made = image_loader::createMaterial(image);
            if (!made)
            {
                ZYR_LOG_ERROR(failText, address.c_str());
                return;
            }
            // The old material is released only once a new one exists, so a failed image leaves
            // the previous one in place.
            releaseMaterial(*material);
            *material = made;
        });
    if (!image_loader::isInited() || !infos.hasItems() || !image_loader::loadImage(infos, holder))
        ZYR_LOG_ERROR(failText, address.c_str());
}

void SpecialOffers::OfferInfo::loadButtonImage(const SimpleString<512>& url)
{
    loadImage(url, mButtonCallback, &buttonMaterial, "mButtonCallback == nullptr",
              "Fail to load offer button at url: '%s'\n");
}

void SpecialOffers::OfferInfo::loadBackgroundImage(const SimpleString<512>& url)
{
    loadImage(url, mBackgroundCallback, &backgroundMaterial, "mBackgroundCallback == nullptr",
              "Fail to load offer background at url: '%s'\n");
}

void SpecialOffers::OfferInfo::loadShopImage(const SimpleString<512>& url)
{
    loadImage(url, mShopImageCallback, &shopImageMaterial, "mShopImageCallback == nullptr",
              "Fail to load offer shop image at url: '%s'\n");
}

// ---- Slot ----------------------------------------------------------------------------

static_assert(SpecialOffers::SOT_END == StarBase::kSpecialOfferKinds, "a star base holds one slot per kind");

SpecialOffers* SpecialOffers::of(const StarBase* base, int32_t kind)
{
    if (!base || kind < 0 || kind >= SOT_END)
        return nullptr;
    return base->getSpecialOfferSlot(kind);
}

SpecialOffers::SpecialOffers(StarBase* starBase, int32_t kind) : mStarBase(starBase), mType(kind)
{
    mVideoFolder.format("%s%d", "specialoffervideo", kind);
    // The event system is given a bare pointer to this slot, so the destructor must unregister the
    // same three events; one added here needs its counterpart there.
    event::regListener(EVENT_GS_REQUEST_FINISHED, this);
    event::regListener(EVENT_OFFERS_RESERVED_145, this);
    event::regListener(EVENT_OFFERS_RESERVED_146, this);
}

SpecialOffers::~SpecialOffers()
{
    event::unregListener(EVENT_GS_REQUEST_FINISHED, this);
    event::unregListener(EVENT_OFFERS_RESERVED_145, this);
    event::unregListener(EVENT_OFFERS_RESERVED_146, this);
}

// For SOT_MONETIZER, "proto_gs_api/special_offer/get_current" becomes
// "proto_gs_api/special_offer_monetizer/get_current". Kinds outside the list below get the path
// unchanged, which also keeps an invalid kind from indexing kFolders.
const char* SpecialOffers::getSlotPath(const char* path, int32_t kind)
{
    gSlotPath = path;
    const bool replaced = kind == SOT_CRYSTALS_DISCOUNT || kind == SOT_WHELL_OF_FORTUNE || kind == SOT_MONETIZER ||
                          kind == SOT_BUILDINGS || kind == SOT_CRYSTALS_DISCOUNT_V2;
    if (!replaced)
        return gSlotPath.c_str();
    const char* folder = kFolders[kind];
    const size_t from = strlen(kDefaultFolder);
    const size_t to = strlen(folder);
    std::string text = gSlotPath.c_str();
    // The search resumes behind the inserted folder, so text that was just put in is not looked at
    // again.
    for (size_t at = text.find(kDefaultFolder); at != std::string::npos; at = text.find(kDefaultFolder, at + to))
    {
        // 255 characters are what gSlotPath holds beside its terminator; a replacement that would
        // pass that is not made.
        if (text.size() - from + to > 255)
            break;
        text.replace(at, from, folder);
    }
    gSlotPath = text.c_str();
    return gSlotPath.c_str();
}

// The code is not the kind's own number: the kind at index 6 has code 7, and the one at index 5
// has none. An invalid kind or one without a code is reported and answered with 3.
int32_t SpecialOffers::getOfferTypeCode(int32_t kind)
{
    if (kind < 0 || kind >= SOT_END || kProtocolTypes[kind] == 0)
    {
        ZYR_REPORT("false && \"Unknown special offer type\"");
        return 3;
    }
    return kProtocolTypes[kind];
}

// Hands the profile's field for this kind to its setup method. True only says that profile and
// base were there: a kind without a case below sets nothing up and still returns true.
bool SpecialOffers::load(const game_logic::profile_data::ProfileData* profile)
{
    if (!ZYR_CHECK_TEXT(profile && mStarBase, "info && mStarBase"))
    {
        ZYR_LOG_ERROR("load(): ProfileData* or StarBase* is NULL.\n");
        return false;
    }
    switch (mType)
    {
    case SOT_CRYSTALS_DISCOUNT:
        setupOfferDiscount(profile->special_offer_discount());
        break;
    case SOT_CONSTRUCTOR:
        setupOffer(profile->special_offer());
        break;
    case SOT_WHELL_OF_FORTUNE:
        setupOfferFortune(profile->special_offer_fortune());
        break;
    case SOT_MONETIZER:
        setupOfferMonetizer(profile->special_offer_monetizer());
        break;
    case SOT_BUILDINGS:
        setupOfferBuildingFinishNow(profile->special_offer_buildings());
        break;
    case SOT_CRYSTALS_DISCOUNT_V2:
        setupOfferDiscountV2(profile->special_offer_discount_v2());
        break;
    default:
        break;
    }
    return true;
}

// Overwrites `handle`, and onRequestFinished knows only the value stored last. The answer to an
// earlier request through the same member then matches nothing, so a caller that needs that answer
// must first check that the handle is free.
void SpecialOffers::post(GSProtocol::Handle& handle, const char* path, const gs_protocol::KeyValues& keys)
{
    handle = GSProtocol::makeRequest(getSlotPath(path, mType), keys, GSProtocol::getDefaultQueue());
}

void SpecialOffers::tellUpdate() const
{
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onSpecialOfferUpdate();
}

void SpecialOffers::destroyOffer()
{
    mOffer.reset();
}

// Asks the server for the current offer unless the held one already has this name. A null name
// always asks, which the answer to cancel_offer uses. The held offer stays until the answer
// arrives.
void SpecialOffers::onNewSpecialOffer(const char* offerName)
{
    if (offerName && mOffer && strcmp(mOffer->mKey.c_str(), offerName) == 0)
        return;
    const gs_protocol::KeyValues keys;
    post(mOfferRequestHandle, kGetCurrentPath, keys);
    if (!ZYR_CHECK_TEXT(mOfferRequestHandle != GSProtocol::GS_HANDLE_INVALID,
                        "mOfferRequestHandle != GS_HANDLE_INVALID"))
        ZYR_LOG_ERROR("onNewSpecialOffer():error in request \"/proto_gs_api/special_offer/get_current\".\n");
}

void SpecialOffers::setPlayerSee()
{
    if (!mOffer || mOffer->mIsPlayerSee)
        return;
    mOffer->mIsPlayerSee = true;
    // The timer starts at once, without waiting for the server: at time 1000 a duration of 600
    // ends at 1600. The answer to the request below may replace this end by the server's own.
    mOffer->mEndTime = GSProtocol::getServerTimeCurrent() + int64_t(mOffer->mDuration);
    mOffer->mIsTimerStarted = true;
    const gs_protocol::KeyValues keys;
    post(mPlayerSeenHandle, kPlayerSeePath, keys);
    if (mPlayerSeenHandle == GSProtocol::GS_HANDLE_INVALID)
        ZYR_LOG_ERROR("setPlayerSee():error in request \"/proto_gs_api/special_offer/set_current_player_see\".\n");
}

void SpecialOffers::setPlayerRepeatSee()
{
    if (!mOffer || !mOffer->mIsNeedPlayerRepeatSee)
        return;
    // Cleared first, so the action goes out once per request for a repeat. It also ends the need
    // for the video in needsVideo, provided the offer was already seen.
    mOffer->mIsNeedPlayerRepeatSee = false;
    protocol::sendStarBaseAction(protocol::sbaSpecialOfferPlayerRepeatSee,
                                 {protocol::NamedUniParam("offer_type", getOfferTypeCode(mType))});
}

int32_t SpecialOffers::getOfferTimeLeft() const
{
    if (!mOffer)
    {
        ZYR_REPORT("false");
        ZYR_LOG_WARNING("getOfferTimeLeft(): mOffer is NULL.\n");
        return -1;
    }
    if (!mOffer->mIsTimerStarted)
        return int32_t(mOffer->mDuration);
    // The subtraction is done in 32 bits without sign and read back as signed, so a passed end
    // gives a negative number: end 1000 at time 1010 gives -10. -1 can thus also mean one second
    // over, not just a missing offer.
    return int32_t(uint32_t(mOffer->mEndTime) - uint32_t(GSProtocol::getServerTimeCurrent()));
}

int32_t SpecialOffers::getOfferDuration() const
{
    if (!mOffer)
    {
        ZYR_REPORT("false");
        ZYR_LOG_WARNING("getOfferDuration(): mOffer is NULL.\n");
        return -1;
    }
    return int32_t(mOffer->mDuration);
}

bool SpecialOffers::needShowTimer() const
{
    if (!mOffer)
    {
        ZYR_REPORT("false");
        ZYR_LOG_WARNING("needShowTimer(): mOffer is NULL.\n");
        return false;
    }
    return mOffer->mIsNeedShowTimer && mOffer->mIsTimerStarted;
}

bool SpecialOffers::needsVideo() const
{
    return mOffer && mOffer->mIsNeedShowVideo && (!mOffer->mIsPlayerSee || mOffer->mIsNeedPlayerRepeatSee);
}

// An offer counts as active only when it can be shown in full: it is switched on, has at least one
// second left if its timer runs, has its video if one is needed, and has the images its kind
// needs. As images and videos arrive later, the answer can change from false to true without a new
// offer.
bool SpecialOffers::isOfferActive() const
{
    if (!mOffer || !mOffer->mIsActive)
        return false;
    if (mOffer->mIsTimerStarted && getOfferTimeLeft() < 1)
        return false;
    if (needsVideo() && !mOffer->mIsVideoReady)
        return false;
    switch (mType)
    {
    case SOT_CRYSTALS_DISCOUNT:
    case SOT_BUILDINGS:
        return mOffer->backgroundMaterial != nullptr;
    case SOT_CONSTRUCTOR:
        // A constructor offer names its images itself; an empty name means there is nothing to
        // wait for.
        if (!mOffer->buttonMaterial && !mOffer->mButtonMaterialName.empty())
            return false;
        return mOffer->backgroundMaterial != nullptr || mOffer->mBackgroundMaterialName.empty();
    case SOT_WHELL_OF_FORTUNE:
        return mOffer->mFortuneApplyType == fatWithForceVideo || mOffer->buttonMaterial != nullptr;
    case SOT_MONETIZER:
    case SOT_CRYSTALS_DISCOUNT_V2:
        return true;
    default:
        return false;
    }
}

// ---- Purchases -----------------------------------------------------------------------

void SpecialOffers::startPurchase(const char* purchaseName, bool autoPopup)
{
    if (!mOffer)
        return;
    protocol::sendActionsForced(false);
    const uint8_t flag = autoPopup ? 1 : 0;
    switch (mType)
    {
    case SOT_CRYSTALS_DISCOUNT:
    case SOT_CRYSTALS_DISCOUNT_V2:
    {
        // The handle stays set until the start_buy_offer answer, so a second press in the meantime
        // does not start another purchase.
        if (mStartBuyHandle != GSProtocol::GS_HANDLE_INVALID)
        {
            ZYR_LOG_INFO("startPurchase():purchase already started.\n");
            return;
        }
        mStartBuyName.clear();
        const char* found = nullptr;
        if (purchaseName && mType == SOT_CRYSTALS_DISCOUNT)
        {
            for (const Purchase& purchase : mOffer->mPurchases)
                if (strcmp(purchase.productId.c_str(), purchaseName) == 0)
                {
                    found = purchase.productId.c_str();
                    break;
                }
        }
        else if (purchaseName)
        {
            for (const PurchaseV2& purchase : mOffer->mPurchasesV2)
                if (strcmp(purchase.productId.c_str(), purchaseName) == 0)
                {
                    found = purchase.productId.c_str();
                    break;
                }
        }
        // Only a product of this offer's own list goes on; a null or foreign name ends here,
        // before any request is made.
        if (!found)
        {
            ZYR_LOG_ERROR("startPurchase(): incorrect purchase name '%s'.\n", purchaseName ? purchaseName : "");
            return;
        }
        const SimpleString<64> product = found;
        gs_protocol::KeyValues keys;
        gs_protocol::addKeyValue(keys, "offer_key", mOffer->mKey.c_str());
        gs_protocol::addKeyValue(keys, "purchase_product_key", product.c_str());
        gs_protocol::addKeyValueBytes(keys, "start_by_offer_with_auto_popup", &flag, 1);
        post(mStartBuyHandle, kStartBuyPath, keys);
        mOffer->mInAppProductName = product;
        // The store purchase starts only with the answer to this request, and onRequestFinished
        // takes the product name from here.
        mStartBuyName = product;
        return;
    }
    case SOT_CONSTRUCTOR:
        switch (mOffer->mPurchaseType)
        {
        case PT_ON_CRYSTALS:
            // Crystals are checked and taken off locally, and the offer is then applied without a
            // start_buy_offer request. This is the one way to buy that passes the popup flag on to
            // applyPurchase.
            if (!mStarBase || !mStarBase->hasCrystals(mOffer->mCrystalsPrice))
                return;
            mStarBase->addCrystals(-mOffer->mCrystalsPrice, "special offer");
            if (GameAPIEventHandler* handler = handlerOf(mStarBase))
                handler->onChangeResourcesCount();
            applyPurchase(&autoPopup, nullptr);
            return;
        case PT_INN_APP_PURCHASE:
        {
            if (mStartBuyHandle != GSProtocol::GS_HANDLE_INVALID)
            {
                ZYR_LOG_INFO("startPurchase():purchase already started.\n");
                return;
            }
            gs_protocol::KeyValues keys;
            gs_protocol::addKeyValue(keys, "offer_key", mOffer->mKey.c_str());
            gs_protocol::addKeyValue(keys, "purchase_product_key", mOffer->mInAppProductName.c_str());
            gs_protocol::addKeyValueBytes(keys, "start_by_offer_with_auto_popup", &flag, 1);
            post(mStartBuyHandle, kStartBuyPath, keys);
            mStartBuyName = mOffer->mInAppProductName;
            return;
        }
        case PT_FOR_SHARING:
        {
            if (mStartBuyHandle != GSProtocol::GS_HANDLE_INVALID)
            {
                ZYR_LOG_INFO("startPurchase(): purchase already started.\n");
                return;
            }
            gs_protocol::KeyValues keys;
            gs_protocol::addKeyValue(keys, "offer_key", mOffer->mKey.c_str());
            post(mStartBuyHandle, kStartBuyPath, keys);
            // For a sharing offer the argument is the text to share, not a product. It is kept
            // until the answer, when shareOffer uses it.
            mOffer->mShareText = purchaseName ? purchaseName : "";
            return;
        }
        case PT_FREE_GIFT:
            applyPurchase(nullptr, nullptr);
            return;
        default:
            return;
        }
    case SOT_WHELL_OF_FORTUNE:
        applyPurchase(nullptr, nullptr);
        protocol::resetNoActionTimer();
        return;
    case SOT_MONETIZER:
    {
        // Copied before the offer is applied, because applyPurchase calls the event handler, after
        // which mOffer may be gone.
        const std::string url = mOffer->mMonetizer.url.c_str();
        applyPurchase(nullptr, nullptr);
        // The address is the server's: only web addresses are opened.
        if (isWebAddress(url.c_str()))
            platform::openURL(url.c_str());
        else
            ZYR_LOG_WARNING("startPurchase(): the monetizer address is no web address, nothing is opened.\n");
        return;
    }
    case SOT_BUILDINGS:
    {
        StarBase* base = profile::getStarBase();
        Building* building = base ? base->getBuildingByUID(mOffer->mBuildingUID) : nullptr;
        // The offer holds only for the upgrade it was made for. If the building is gone, no longer
        // upgrading or at another level, nothing is charged and nothing is applied.
        if (!building || !building->isUpgrading() || building->getLevel() != mOffer->mBuildingLevel)
            return;
        const int32_t price = building->getNumCrystalsForFinishUpgrade();
        const float factor = float(100 - mOffer->mBuildingDiscountPercent) / 100.0f;
        // Adding 0.5 before the cast rounds to the nearest whole crystal: a price of 99 at 30
        // percent off is 69.3, plus 0.5 gives 69.8, so 69 are taken.
        const int32_t discounted = int32_t(std::fmaf(float(price), factor, 0.5f));
        if (!base->hasCrystals(discounted))
            return;
        base->addCrystals(-discounted, "special offer");
        if (GameAPIEventHandler* handler = handlerOf(base))
            handler->onChangeResourcesCount();
        building->finishUpgradeProcessNow();
        applyPurchase(nullptr, nullptr);
        return;
    }
    default:
        return;
    }
}

bool SpecialOffers::isValidPurchase(const SimpleString<64>& productId) const
{
    if (!mOffer)
        return false;
    // The lengths are compared first, so a name that is only the beginning of another does not
    // match.
    auto same = [&productId](const SimpleString<64>& other) {
        return other.length() == productId.length() &&
               memcmp(other.c_str(), productId.c_str(), productId.length()) == 0;
    };
    switch (mType)
    {
    case SOT_CRYSTALS_DISCOUNT:
        for (const Purchase& purchase : mOffer->mPurchases)
            if (same(purchase.productId))
                return true;
        return false;
    case SOT_CRYSTALS_DISCOUNT_V2:
        for (const PurchaseV2& purchase : mOffer->mPurchasesV2)
            if (same(purchase.productId))
                return true;
        return false;
    case SOT_CONSTRUCTOR:
        return same(mOffer->mInAppProductName);
    default:
        ZYR_LOG_ERROR("isValidPurchase(): not valid offer type.\n");
        return false;
    }
}

void SpecialOffers::onSpecialOfferPurchased()
{
    if (!mOffer)
    {
        ZYR_LOG_WARNING("onSpecialOfferPurchased():mOffer is NULL, can not apply purchase.\n");
        return;
    }
    applyPurchase(nullptr, nullptr);
}

// Tells the server that the started purchase is off. The product is named only for an in-app
// purchase, as a sharing offer has none. The event handler hears of the failure only when the
// server has answered this request.
void SpecialOffers::onSpecialOfferPurchaseFailed()
{
    if (!mOffer)
    {
        ZYR_LOG_WARNING("onSpecialOfferPurchaseFailed():mOffer is NULL, can not send "
                        "\"/proto_gs_api/special_offer/cancel_buy_offer\".\n");
        return;
    }
    gs_protocol::KeyValues keys;
    if (mOffer->mPurchaseType == PT_INN_APP_PURCHASE)
        gs_protocol::addKeyValue(keys, "purchase_product_key", mOffer->mInAppProductName.c_str());
    gs_protocol::addKeyValue(keys, "reason", "common reason");
    post(mCancelBuyHandle, kCancelBuyPath, keys);
}

// Sends apply_offer, the last step of every way to buy. `autoPopup` and `sharedPostId` are
// optional: a null flag leaves its key out, which differs from sending 0, and a null or empty post
// id is not sent. The reward is not given here but by the actions in the answer.
void SpecialOffers::applyPurchase(const bool* autoPopup, const char* sharedPostId)
{
    if (!mOffer)
    {
        ZYR_LOG_WARNING("applyPurchase(): mOffer is NULL.\n");
        return;
    }
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onSpecialOfferStartApply();
    // The event handler may have changed the slot.
    if (!mOffer)
        return;
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "offer_key", mOffer->mKey.c_str());
    if (autoPopup)
    {
        const uint8_t flag = *autoPopup ? 1 : 0;
        gs_protocol::addKeyValueBytes(keys, "start_by_offer_with_auto_popup", &flag, 1);
    }
    if (sharedPostId && *sharedPostId)
        gs_protocol::addKeyValue(keys, "shared_post_id", sharedPostId);
    post(mBuyRequestHandle, kApplyPath, keys);
    if (!ZYR_CHECK_TEXT(mBuyRequestHandle != GSProtocol::GS_HANDLE_INVALID, "mBuyRequestHandle != GS_HANDLE_INVALID"))
    {
        ZYR_LOG_ERROR("applyPurchase():error in request \"/proto_gs_api/special_offer/apply_offer\".\n");
        // Crystals may already be taken off locally, and without a request no answer can settle
        // the purchase, so the game starts anew instead of going on with that state.
        game_tools::restartGame();
    }
    mOffer->mIsAdSee = false;
    // Switched off before the answer comes, so isOfferActive already refuses the offer while the
    // server works on it. One that stays after a purchase remains active, and onApplyAnswer keeps
    // it too.
    if (!mOffer->mIsStayAfterPurchase)
        mOffer->mIsActive = false;
}

// Only the fortune kind tells the server, and its answer then asks for the next offer; the other
// kinds are just dropped here. The key must be read before destroyOffer. The event handler is told
// even when there was no offer.
void SpecialOffers::cancelOffer()
{
    if (mOffer)
    {
        if (mType == SOT_WHELL_OF_FORTUNE)
        {
            gs_protocol::KeyValues keys;
            gs_protocol::addKeyValue(keys, "offer_key", mOffer->mKey.c_str());
            post(mCancelHandle, kCancelOfferPath, keys);
            if (!ZYR_CHECK_TEXT(mCancelHandle != GSProtocol::GS_HANDLE_INVALID, "mCancelHandle != GS_HANDLE_INVALID"))
            {
                ZYR_LOG_ERROR("cancelOffer():error in request \"/proto_gs_api/special_offer/cancel_offer\".\n");
                game_tools::restartGame();
            }
        }
        destroyOffer();
    }
    tellUpdate();
}

// Setting the flag is told to the server, clearing it stays local. The request's handle is not
// kept, so its answer matches nothing in onRequestFinished and the flag does not depend on it.
void SpecialOffers::setAdSee(bool seen)
{
    if (!ZYR_CHECK_TEXT(mOffer, "mOffer"))
    {
        ZYR_LOG_WARNING("setAdSee(): mOffer is NULL.\n");
        return;
    }
    mOffer->mIsAdSee = seen;
    if (!seen)
        return;
    const gs_protocol::KeyValues keys;
    if (GSProtocol::makeRequest(kAdSeePath, keys, GSProtocol::getDefaultQueue()) == GSProtocol::GS_HANDLE_INVALID)
        ZYR_LOG_ERROR("setAdSee():error in request \"/proto_gs_api/special_offer_fortune/set_ad_see\".\n");
}

bool SpecialOffers::isAdSee() const
{
    if (!ZYR_CHECK_TEXT(mOffer, "mOffer"))
        return false;
    return mOffer->mIsAdSee;
}

void SpecialOffers::requestCrystalsPrice()
{
    // One price request at a time: the handle is free again once an answer, good or bad, has
    // arrived.
    if (mCrystalsPriceHandle != GSProtocol::GS_HANDLE_INVALID)
        return;
    protocol::sendActionsForced(false);
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "offer_key", getOfferName());
    if (mType == SOT_CRYSTALS_DISCOUNT)
    {
        ZYR_REPORT("false");
        return;
    }
    mCrystalsPriceHandle = GSProtocol::makeRequest(kCrystalsPricePath, keys, profile::getGameAPIQueue());
    if (!ZYR_CHECK_TEXT(mCrystalsPriceHandle != GSProtocol::GS_HANDLE_INVALID,
                        "mCrystalsPriceHandle != GS_HANDLE_INVALID"))
        ZYR_LOG_ERROR("requestCrystalsPrice():error in request \"/proto_gs_api/special_offer/get_crystals_price\".\n");
}

void SpecialOffers::shareOffer()
{
    if (!mOffer)
        return;
    // The address is the server's: only web addresses are shared.
    if (!isWebAddress(mOffer->mSharingUrl.c_str()))
    {
        ZYR_LOG_WARNING("shareOffer(): the sharing address is no web address, nothing is shared.\n");
        return;
    }
    // The result goes to onShareFinished, which applies the offer or cancels the purchase.
    platform::socialShare(mOffer->mSharingUrl.c_str(), mOffer->mShareText.c_str(), onShareFinished);
}

// ---- Answers -------------------------------------------------------------------------

void SpecialOffers::onEvent(unsigned char id, void* data)
{
    if (id == EVENT_GS_REQUEST_FINISHED)
    {
        // Every slot hears of every finished request, whoever made it; onRequestFinished picks out
        // its own by their handles.
        if (data)
            onRequestFinished(*static_cast<const GSProtocol::Response*>(data));
        return;
    }
    if (id == EVENT_OFFERS_RESERVED_145)
    {
        if (!needsVideo())
            return;
        // The pack is named after the offer's key, so the key "summer" is looked for as
        // "summer.zip". Once it is ready, isOfferActive no longer holds the offer back for its
        // video.
        const SimpleString<128> pack = SimpleString<128>::fromFormat("%s.zip", mOffer->mKey.c_str());
        mOffer->mIsVideoReady = video_packs::isVideoPackReady(pack.c_str());
        if (mOffer->mIsVideoReady)
            if (GameAPIEventHandler* handler = handlerOf(mStarBase))
                handler->onVideoPackReady(mOffer->mVideoUrl.c_str());
        return;
    }
    if (id == EVENT_OFFERS_RESERVED_146 && mOffer)
    {
        // The offer goes on without its video: with the need cleared, needsVideo turns false, and
        // an offer that waited for nothing else becomes active and is announced at once.
        mOffer->mIsVideoReady = false;
        mOffer->mIsNeedShowVideo = false;
        if (isOfferActive())
            tellUpdate();
    }
}

namespace
{
// Parses the slot kind's offer message and runs its setup; false when it does not parse.
template <class Message>
bool parseInto(Message& message, const GSProtocol::Response& response)
{
    // Only fills the message; the caller runs the setup if this returns true. Null data fails,
    // while an empty answer with non-null data is still handed to the parser, as a message may
    // have no fields set.
    return response.data && response.dataSize >= 0 && message.ParseFromArray(response.data, response.dataSize);
}
}  // namespace

void SpecialOffers::onRequestFinished(const GSProtocol::Response& response)
{
    // A slow request's notice is no answer: the request still runs.
    if (response.request == GSProtocol::GS_HANDLE_INVALID || response.status == GSProtocol::sPending)
        return;
    const bool ok = response.status == GSProtocol::sCompleted;
    if (response.request == mOfferRequestHandle)
    {
        // Each branch frees its handle before anything else, also for a failed request. What
        // follows may then store a new request in it, and checks such as the one in startPurchase
        // do not stay shut after an error.
        mOfferRequestHandle = GSProtocol::GS_HANDLE_INVALID;
        if (!ok)
        {
            ZYR_LOG_ERROR("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is "
                          "mOfferRequestHandle.\n");
            return;
        }
        bool parsed = false;
        switch (mType)
        {
        case SOT_CRYSTALS_DISCOUNT:
        case SOT_CRYSTALS_DISCOUNT_V2:
        {
            so::SpecialOfferDiscount message;
            if ((parsed = parseInto(message, response)))
                mType == SOT_CRYSTALS_DISCOUNT ? setupOfferDiscount(message) : setupOfferDiscountV2(message);
            break;
        }
        case SOT_CONSTRUCTOR:
        {
            so::SpecialOffer message;
            if ((parsed = parseInto(message, response)))
                setupOffer(message);
            break;
        }
        case SOT_WHELL_OF_FORTUNE:
        {
            so::SpectiaOfferFortune message;
            if ((parsed = parseInto(message, response)))
                setupOfferFortune(message);
            break;
        }
        case SOT_MONETIZER:
        {
            so::SpecialOfferMonetizer message;
            if ((parsed = parseInto(message, response)))
                setupOfferMonetizer(message);
            break;
        }
        case SOT_BUILDINGS:
        {
            so::SpecialOfferBuildings message;
            if ((parsed = parseInto(message, response)))
                setupOfferBuildingFinishNow(message);
            break;
        }
        default:
            break;
        }
        if (!parsed)
            ZYR_LOG_ERROR("onEvent(EVENT_GS_REQUEST_FINISHED):error in ParseFromArray(), response is "
                          "mOfferRequestHandle.\n");
        return;
    }
    if (response.request == mPlayerSeenHandle)
    {
        mPlayerSeenHandle = GSProtocol::GS_HANDLE_INVALID;
        if (!ok)
        {
            ZYR_LOG_ERROR("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is "
                          "mPlayerSeenHandle.\n");
            return;
        }
        bool seen = false;
        int64_t endTime = 0;
        switch (mType)
        {
        case SOT_CRYSTALS_DISCOUNT:
        case SOT_CRYSTALS_DISCOUNT_V2:
        {
            so::SpecialOfferDiscount message;
            if (parseInto(message, response))
                seen = message.player_see(), endTime = message.expired_timestamp();
            break;
        }
        case SOT_CONSTRUCTOR:
        {
            so::SpecialOffer message;
            if (parseInto(message, response))
                seen = message.player_see(), endTime = message.expired_timestamp();
            break;
        }
        case SOT_WHELL_OF_FORTUNE:
        {
            so::SpectiaOfferFortune message;
            if (parseInto(message, response))
                seen = message.player_see(), endTime = message.expired_timestamp();
            break;
        }
        case SOT_MONETIZER:
        {
            so::SpecialOfferMonetizer message;
            if (parseInto(message, response))
                seen = message.player_see(), endTime = message.expired_timestamp();
            break;
        }
        case SOT_BUILDINGS:
        {
            so::SpecialOfferBuildings message;
            if (parseInto(message, response))
                seen = message.player_see(), endTime = message.expired_timestamp();
            break;
        }
        default:
            break;
        }
        // The server's end replaces the local one from setPlayerSee only if the answer says the
        // offer was seen and gives a time. Otherwise, as after a failed parse, the local end stays
        // in force.
        if (seen && endTime != 0 && mOffer)
        {
            mOffer->mEndTime = endTime;
            mOffer->mIsTimerStarted = true;
        }
        else
        {
            ZYR_LOG_ERROR("onEvent(EVENT_GS_REQUEST_FINISHED):cannot set expired timestamp, response is "
                          "mPlayerSeenHandle.\n");
        }
        return;
    }
    if (response.request == mStartBuyHandle)
    {
        mStartBuyHandle = GSProtocol::GS_HANDLE_INVALID;
        if (!ok)
        {
            ZYR_LOG_ERROR("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is "
                          "mStartBuyHandle.\n");
            return;
        }
        // With no offer left, PT_END takes the store branch below. The product name is kept in the
        // slot and not read from the offer, so it is still there.
        const int32_t purchaseType = mOffer ? mOffer->mPurchaseType : PT_END;
        if (purchaseType == PT_FOR_SHARING)
            shareOffer();
        else if (purchaseType != PT_FREE_GIFT)
            profile::startPurchaseByName(mStartBuyName.c_str());
        mStartBuyName.clear();
        return;
    }
    if (response.request == mCancelBuyHandle)
    {
        mCancelBuyHandle = GSProtocol::GS_HANDLE_INVALID;
        if (!ok)
        {
            ZYR_LOG_ERROR("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is "
                          "mCancelBuyHandle.\n");
            return;
        }
        // Told only now, when the server has accepted the cancellation that
        // onSpecialOfferPurchaseFailed asked for.
        if (GameAPIEventHandler* handler = handlerOf(mStarBase))
            handler->onSpecialOfferPurchaseFailed();
        return;
    }
    if (response.request == mBuyRequestHandle)
    {
        mBuyRequestHandle = GSProtocol::GS_HANDLE_INVALID;
        onApplyAnswer(response);
        return;
    }
    if (response.request == mCancelHandle)
    {
        mCancelHandle = GSProtocol::GS_HANDLE_INVALID;
        if (!ok)
        {
            ZYR_LOG_ERROR("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is mCancelHandle.\n");
            return;
        }
        // The cancelled offer is already destroyed, so the next one is asked for without a name to
        // compare.
        if (SpecialOffers* fortune = of(mStarBase, SOT_WHELL_OF_FORTUNE))
            fortune->onNewSpecialOffer(nullptr);
        return;
    }
    if (response.request == mCrystalsPriceHandle)
    {
        mCrystalsPriceHandle = GSProtocol::GS_HANDLE_INVALID;
        onCrystalsPriceAnswer(response);
    }
}

void SpecialOffers::onApplyAnswer(const GSProtocol::Response& response)
{
    // applyPurchase has by now switched the offer off, and crystals may be gone, so a failed or
    // unreadable answer leaves a state only a new start can bring back in step.
    if (response.status != GSProtocol::sCompleted)
    {
        ZYR_LOG_ERROR("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is mBuyRequestHandle.\n");
        game_tools::restartGame();
        return;
    }
    so::SyncActions actions;
    if (!parseInto(actions, response))
    {
        ZYR_LOG_ERROR("onEvent(EVENT_GS_REQUEST_FINISHED):error in ParseFromArray(), response is mBuyRequestHandle.\n");
        game_tools::restartGame();
        return;
    }
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
    {
        handler->onSpecialOfferUpdate();
        handler->onCloseOfferPopup();
    }
    // Tested after the handler's calls, which may have changed the slot. The actions below come
    // from the answer and do not need the offer, so they are applied after it is destroyed.
    if (mOffer && !mOffer->mIsStayAfterPurchase)
        destroyOffer();
    applyActions(actions);
}

void SpecialOffers::onCrystalsPriceAnswer(const GSProtocol::Response& response)
{
    // These stay as they are on each failure, and all paths run on to the event handler at the
    // end, so whoever waits for the price hears of a failed answer too.
    bool ok = false;
    int32_t price = 0;
    if (response.status != GSProtocol::sCompleted)
    {
        ZYR_LOG_ERROR("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is "
                      "mCrystalsPriceHandle.\n");
    }
    else if (!response.data || response.dataSize <= 0 || !plist::isPlist(response.data, uint32_t(response.dataSize)))
    {
        ZYR_LOG_WARNING("onEvent(EVENT_GS_REQUEST_FINISHED):response->data isn't valid, response is "
                        "mCrystalsPriceHandle.\n");
    }
    else
    {
        const SimpleString<256> context = SimpleString<256>::fromFormat(
            "dataSize='%d', offerName='%s'", response.dataSize, mOffer ? mOffer->mKey.c_str() : "");
        plist::Element* root = game_tools::loadPlistFromBuffer(response.data, uint32_t(response.dataSize), nullptr,
                                                               context.c_str(), __FILE__, __LINE__);
        ok = root != nullptr;
        // A readable list without "crystals_price" still counts as a success, with a price of 0.
        if (root)
            price = plist::getInt(plist::getElem(plist::Elem(root), "crystals_price"), 0);
        plist::destroyElement(root);
    }
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onOffersCrystalPriceLoaded(ok, price);
}
}  // namespace gameAPI
