// The offer's content: the kinds' setups from the server's messages, the
// choice of pictures and videos, and the accessors the scripts read.

#include "gameAPI/logic/SpecialOffers/SpecialOffers.h"

#include "common/localization/Localization.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/perf_manager/PerfManager.h"
#include "graphics/2d/Material.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "network/GSProtocol/ServerTime.h"
#include "tools/game_tools/VideoPacks.h"

#include "special_offers.pb.h"

#include <algorithm>
#include <cstring>

namespace gameAPI
{
namespace
{
namespace so = game_logic::special_offers;

// Copies a text into a fixed string and keeps at most N - 1 bytes, so that the terminator fits:
// with N = 64 a text of 70 bytes is cut to 63.
template <uint32_t N>
SimpleString<N> cut(const std::string& text)
{
    SimpleString<N> out;
    if (!text.empty())
        out.set(text.c_str(), uint32_t(std::min<size_t>(text.size(), N - 1)));
    return out;
}

// Turns the protocol's localisation into a game language: 1 gives 0, 13 gives 12, and any value
// outside 1 to 13 gives 18.
int32_t languageOf(int32_t localisation)
{
    return localisation >= 1 && localisation <= 13 ? localisation - 1 : 18;
}

// The numbers do not simply shift by one: 6 has no kind here and falls, like any other unlisted
// value, to SOT_END, which setupCommon refuses.
int32_t kindOfProtocolType(int32_t type)
{
    switch (type)
    {
    case 1:
        return SpecialOffers::SOT_CRYSTALS_DISCOUNT;
    case 2:
        return SpecialOffers::SOT_CONSTRUCTOR;
    case 3:
        return SpecialOffers::SOT_WHELL_OF_FORTUNE;
    case 4:
        return SpecialOffers::SOT_MONETIZER;
    case 5:
        return SpecialOffers::SOT_BUILDINGS;
    case 7:
        return SpecialOffers::SOT_CRYSTALS_DISCOUNT_V2;
    default:
        return SpecialOffers::SOT_END;
    }
}

// The first entry of the list whose format is one of the two spellings.
const std::string* urlOfFormat(const google::protobuf::RepeatedPtrField<so::ResourceUrlWithFormat>& list,
                               const char* lower, const char* upper)
{
    for (const so::ResourceUrlWithFormat& entry : list)
        if (entry.format() == lower || entry.format() == upper)
            return &entry.url();
    // Null means that the format is not listed at all; a listed entry with an empty url comes back
    // as a pointer to an empty text, so chooseImageUrl tests for both with webp.
    return nullptr;
}

// Picks one entry for the current game language and lets `choose` turn it into a url. Localisation
// 1 serves as the fallback. The result is empty when neither is present, and the callers treat
// that as a missing url.
template <class List, class Choose>
SimpleString<512> chooseLocalised(const List& list, Choose choose)
{
    const int32_t language = localization::getLanguage();
    SimpleString<512> chosen;
    for (const auto& entry : list)
    {
        const int32_t entryLanguage = languageOf(int32_t(entry.localisation()));
        // An exact match overwrites what was chosen before, while the fallback only fills an empty
        // choice. With language 4 and usable urls, entries 1 then 5 end on the second, and entries
        // 5 then 1 keep the first. Among several exact matches the last one wins.
        if (entryLanguage == language || (entry.localisation() == 1 && chosen.empty()))
            chosen = choose(entry);
    }
    return chosen;
}
}  // namespace

// The fields the offer messages have in common, so that setupCommon need not know the message
// types. Each setup method fills it by position, so a new or moved member must be matched in each
// of those brace lists. The pointers aim into the message, which has to outlive the setupCommon
// call.
struct SpecialOffers::CommonSetup
{
    const std::string* key;
    // The message's IsInitialized(): false when a required protobuf field is missing.
    bool complete;
    int32_t protocolType;
    // Read only when `seen` is set; otherwise the end is worked out from `duration`.
    int64_t endTime;
    bool seen;
    bool repeatSee;
    bool needsVideo;
    uint32_t duration;
    const so::ResourceUrl* button;  // null: none sent
    bool stays;
    int32_t backgroundType;  // the protocol value; 1 when not sent
    bool showTimer;
    bool adSee;
};

// Prefers webp and takes png when webp is not listed or its url is empty. Other formats are
// ignored, and the result is empty when neither is there.
SimpleString<512> SpecialOffers::chooseImageUrl(const so::ResourceUrl& url)
{
    // The choice of list is final: if the chosen resolution has no usable picture, the other list
    // is not tried.
    const auto& list = TextureLoader::isHiResEnabled() ? url.hi_res_urls() : url.low_res_urls();
    const std::string* webp = urlOfFormat(list, "webp", "WEBP");
    if (webp && !webp->empty())
        return cut<512>(*webp);
    const std::string* png = urlOfFormat(list, "png", "PNG");
    return png ? cut<512>(*png) : SimpleString<512>();
}

// Quality level 0 takes the low resolution list, any other level the high one. Unlike for
// pictures, the format is not looked at: the first entry is used.
SimpleString<512> SpecialOffers::chooseVideoUrl(const so::ResourceUrl& url)
{
    const auto& list = perf_manager::getQualityLevel() == 0 ? url.low_res_urls() : url.hi_res_urls();
    return list.empty() ? SimpleString<512>() : cut<512>(list.Get(0).url());
}

SimpleString<512>
SpecialOffers::chooseBackground(const google::protobuf::RepeatedPtrField<so::LocalisedBackground>& list)
{
    return chooseLocalised(list,
                           [](const so::LocalisedBackground& entry) { return chooseImageUrl(entry.image_url()); });
}

SimpleString<512> SpecialOffers::chooseVideo(const google::protobuf::RepeatedPtrField<so::LocalisedVideo>& list)
{
    return chooseLocalised(list, [](const so::LocalisedVideo& entry) { return chooseVideoUrl(entry.zip_url()); });
}

// Checks the shared fields and, if they pass, replaces mOffer. False tells the caller to stop: the
// message repeats the running offer, is incomplete or is of the wrong kind. True means that a new
// mOffer exists, though a missing icon may already have made it inactive.
bool SpecialOffers::setupCommon(const CommonSetup& setup)
{
    // A repeat of the running offer ends here before anything is touched, so its pictures, timer
    // and pending request handles stay. Once that offer is inactive or out of time, the same key
    // builds it anew.
    if (mOffer && isOfferActive() && getOfferTimeLeft() >= 0 && mOffer->mKey == setup.key->c_str())
        return false;
    const int32_t kind = kindOfProtocolType(setup.protocolType);
    // Placed before the completeness test so that an incomplete message also releases the video
    // folder. It is done only for a star base in modeOwn.
    if ((!setup.complete || setup.protocolType == 3) && mStarBase && mStarBase->getMode() == StarBase::modeOwn)
        video_packs::releaseVideoPacks(mVideoFolder.c_str());
    // This refusal and the two below return before the teardown, so the current mOffer stays in
    // place.
    if (!setup.complete)
        return false;
    if (kind == SOT_END)
    {
        ZYR_REPORT("offerType < SOT_END");
        ZYR_LOG_ERROR("setupOffer(): incorrect offer type '%d'.\n", setup.protocolType);
        return false;
    }
    // One SpecialOffers object serves one kind, mType; a message for another kind must not replace
    // its offer.
    if (kind != mType)
    {
        ZYR_REPORT("offerType == mType");
        ZYR_LOG_ERROR("setupOffer(): wrong offer type '%d'.\n", setup.protocolType);
        return false;
    }
    // The old offer is torn down only now that the new message has passed the checks. The handler
    // is called before the reset, so whatever it reads through the accessors during these calls is
    // still the old offer.
    if (mOffer)
    {
        if (GameAPIEventHandler* handler = mStarBase ? mStarBase->getEventHandler() : nullptr)
        {
            handler->onCloseOfferPopup();
            handler->onChangeOffer(mType);
        }
        mOffer.reset();
        // Answers to the old offer's requests are ignored from now on.
        mOfferRequestHandle = GSProtocol::GS_HANDLE_INVALID;
        mBuyRequestHandle = GSProtocol::GS_HANDLE_INVALID;
        mPlayerSeenHandle = GSProtocol::GS_HANDLE_INVALID;
        mStartBuyHandle = GSProtocol::GS_HANDLE_INVALID;
        mCancelBuyHandle = GSProtocol::GS_HANDLE_INVALID;
    }
    // The protocol values 1 to 3 become 0 to 2. A value above 3 is reported, and it ends as
    // DBT_DEFAULT just like a 0, which becomes -1 here.
    int32_t background = setup.backgroundType - 1;
    if (setup.backgroundType > 3)
        ZYR_REPORT(
            "dbt <= special_offers::DEFAULT || dbt == special_offers::RAMADAN || dbt == special_offers::NEW_YEAR");
    if (background < 0 || background > 2)
        background = DBT_DEFAULT;

    // The offer is filled aside and moved into mOffer when its basic fields are complete; the
    // picture steps after that work on mOffer itself.
    auto offer = std::make_unique<OfferInfo>();
    offer->mKey = cut<64>(*setup.key);
    offer->mIsPlayerSee = setup.seen;
    offer->mIsNeedPlayerRepeatSee = setup.repeatSee;
    offer->mIsNeedShowVideo = setup.needsVideo;
    offer->mDuration = setup.duration;
    offer->mIsStayAfterPurchase = setup.stays;
    offer->mDiscountBackgroundType = background;
    offer->mIsNeedShowTimer = setup.showTimer;
    offer->mIsAdSee = setup.adSee;
    // For an offer the player has already seen, the server's end time holds and the timer counts
    // as started. Otherwise the end is set from now: server time 1000 and a duration of 3600 give
    // 4600.
    if (setup.seen)
    {
        offer->mEndTime = setup.endTime;
        offer->mIsTimerStarted = true;
    }
    else
    {
        offer->mEndTime = GSProtocol::getServerTimeCurrent() + int64_t(setup.duration);
    }
    // Key and kind go into the names so that pictures of different offers do not share a material:
    // key "abc" and kind 2 give "OffersButtonabc2".
    offer->mButtonMaterialName.format("OffersButton%s%d", offer->mKey.c_str(), mType);
    offer->mBackgroundMaterialName.format("OffersBackground%s%d", offer->mKey.c_str(), mType);
    offer->mShopImageMaterialName.format("OffersShopImage%s%d", offer->mKey.c_str(), mType);
    mOffer = std::move(offer);
    // This kind leaves before the icon step, so a missing icon is neither logged nor a reason to
    // make it inactive.
    if (mType == SOT_CRYSTALS_DISCOUNT)
        return true;
    const SimpleString<512> button = setup.button ? chooseImageUrl(*setup.button) : SimpleString<512>();
    if (!button.empty())
    {
        mOffer->loadButtonImage(button);
    }
    else
    {
        ZYR_LOG_ERROR("setupOffer(): icon url is empty.\n");
        // The offer object stays and true is still returned, so the caller goes on filling in its
        // own fields.
        mOffer->mIsActive = false;
    }
    return true;
}

// Writes to mOffer without testing it, so it may be called only after setupCommon has returned
// true. An empty url makes the offer inactive instead of removing it.
void SpecialOffers::setupBackground(const SimpleString<512>& url, bool tellWhenPresent)
{
    if (url.empty())
    {
        ZYR_LOG_ERROR("setupOffer(): background url is empty.\n");
        mOffer->mIsActive = false;
        return;
    }
    mOffer->loadBackgroundImage(url);
    // If the material exists right after the load call, the update is told at once; otherwise
    // nothing is told from here.
    if (tellWhenPresent && mOffer->backgroundMaterial)
        tellUpdate();
}

void SpecialOffers::setupOfferDiscount(const so::SpecialOfferDiscount& m)
{
    // The values follow the member order of CommonSetup. The closing false is adSee, which only
    // the fortune offer takes from its message.
    const CommonSetup setup{&m.offer_key(),
                            m.IsInitialized(),
                            int32_t(m.offer_type()),
                            m.expired_timestamp(),
                            m.player_see(),
                            m.need_player_repeat_see(),
                            m.need_show_video(),
                            m.duration(),
                            m.has_hud_icon_url() ? &m.hud_icon_url() : nullptr,
                            m.keep_after_purchase(),
                            int32_t(m.background_type()),
                            m.need_show_timer(),
                            false};
    // setupCommon only ensures that the message agrees with mType. The second test is for a call
    // on an object of another kind whose message names that same kind: the shared part is then set
    // up, but none of the fields below.
    if (!setupCommon(setup) || mType != SOT_CRYSTALS_DISCOUNT)
        return;
    for (const std::string& product : m.purchase_product_keys())
    {
        // The list has a fixed capacity: the first kMaxPurchases products are kept in the order
        // sent and the rest are dropped with one warning.
        if (!mOffer->mPurchases.canAdd())
        {
            ZYR_LOG_WARNING("setupOffer(): more than %u purchases, the rest are refused.\n", kMaxPurchases);
            break;
        }
        Purchase purchase;
        purchase.productId = cut<64>(product);
        mOffer->mPurchases.pushBack(purchase);
    }
    setupBackground(chooseBackground(m.backgrounds()), true);
}

void SpecialOffers::setupOffer(const so::SpecialOffer& m)
{
    // The constants false and 1 fill `stays` and `backgroundType`, which this kind does not take
    // from its message.
    const CommonSetup setup{&m.offer_key(),
                            m.IsInitialized(),
                            int32_t(m.offer_type()),
                            m.expired_timestamp(),
                            m.player_see(),
                            m.need_player_repeat_see(),
                            m.need_show_video(),
                            m.duration(),
                            m.has_hud_icon_url() ? &m.hud_icon_url() : nullptr,
                            false,
                            1,
                            m.need_show_timer(),
                            false};
    if (!setupCommon(setup) || mType != SOT_CONSTRUCTOR)
        return;
    OfferInfo& offer = *mOffer;
    // The protocol counts from 1 here too. Anything outside the known range becomes PT_END, which
    // matches none of the branches below, so neither a price nor a product name is stored for it.
    const int32_t purchaseType = int32_t(m.purchase_type()) - 1;
    offer.mPurchaseType = purchaseType >= PT_ON_CRYSTALS && purchaseType < PT_END ? purchaseType : PT_END;
    offer.mIsPriceOnButton = m.price_on_button();
    if (m.has_profitability())
        offer.mProfitability = cut<16>(m.profitability());
    // Only the fields of the chosen purchase type are filled; the accessors check the same type
    // before they hand them out.
    if (offer.mPurchaseType == PT_INN_APP_PURCHASE)
    {
        offer.mInAppCounts[0] = m.value_10();
        offer.mInAppCounts[1] = m.value_11();
        offer.mInAppProductName = cut<64>(m.purchase_product_key());
    }
    else if (offer.mPurchaseType == PT_ON_CRYSTALS)
    {
        offer.mCrystalsPrice = int32_t(m.crystals_price());
    }
    if (offer.mPurchaseType == PT_FOR_SHARING)
    {
        // A sharing offer loads neither a background nor a shop image, so the name given by
        // setupCommon is cleared. What it cannot do without is the sharing url.
        offer.mBackgroundMaterialName.clear();
        offer.mSharingUrl = cut<512>(m.sharing_url());
        if (offer.mSharingUrl.empty())
        {
            ZYR_LOG_ERROR("Offer for sharing: sharing url is empty!\n");
            offer.mIsActive = false;
        }
    }
    else
    {
        setupBackground(chooseBackground(m.backgrounds()), false);
        // The shop image is optional, but once the message has the field it must yield a url; a
        // field without a usable picture makes the offer inactive.
        if (m.has_shop_image_url())
        {
            const SimpleString<512> shop = chooseImageUrl(m.shop_image_url());
            if (!shop.empty())
            {
                offer.loadShopImage(shop);
            }
            else
            {
                ZYR_LOG_ERROR("setupOffer(): shop image url is empty.\n");
                offer.mIsActive = false;
            }
        }
    }
    // The video matters only if it is going to be shown: it is needed, and the player has either
    // not seen the offer or is to see it again. In the other cases a missing url is no error and
    // nothing is fetched.
    if (offer.mIsNeedShowVideo && (!offer.mIsPlayerSee || offer.mIsNeedPlayerRepeatSee))
    {
        const SimpleString<512> video = chooseVideo(m.videos());
        if (video.empty())
        {
            ZYR_LOG_ERROR("setupOffer(): video url is empty.\n");
            offer.mIsActive = false;
        }
        else
        {
            SimpleString<GSProtocol::kUrlSize> full;
            GSProtocol::constructURL(full, video.c_str());
            offer.mVideoUrl = full.c_str();
            // The pack is named after the offer key, and the fetch and the readiness query must
            // use the same name. The flag records only whether the pack is ready at this moment.
            const SimpleString<128> pack = SimpleString<128>::fromFormat("%s.zip", offer.mKey.c_str());
            video_packs::fetchVideoPack(pack.c_str(), offer.mVideoUrl.c_str(), mVideoFolder.c_str());
            offer.mIsVideoReady = video_packs::isVideoPackReady(pack.c_str());
        }
    }
}

void SpecialOffers::setupOfferFortune(const so::SpectiaOfferFortune& m)
{
    // The only setup that passes on adSee; it stays false when the message does not have the
    // field.
    const CommonSetup setup{&m.offer_key(),
                            m.IsInitialized(),
                            int32_t(m.offer_type()),
                            m.expired_timestamp(),
                            m.player_see(),
                            m.need_player_repeat_see(),
                            m.need_show_video(),
                            m.duration(),
                            m.has_hud_icon_url() ? &m.hud_icon_url() : nullptr,
                            m.keep_after_purchase(),
                            1,
                            m.need_show_timer(),
                            m.has_ad_see() && m.ad_see()};
    if (!setupCommon(setup) || mType != SOT_WHELL_OF_FORTUNE)
        return;
    OfferInfo& offer = *mOffer;
    if (int32_t(m.apply_type()) > 3)
        ZYR_REPORT("fortuneApplyType < numFortuneApplyType");
    // Sent values 1 to 3 become 0 to 2, and -1 means that none was sent. A larger value is
    // reported above but still stored.
    offer.mFortuneApplyType = m.has_apply_type() ? int32_t(m.apply_type()) - 1 : -1;
    for (const so::WhellOfFortuneItem& wheelItem : m.items())
    {
        const so::SyncAction& action = wheelItem.sync_action();
        const int32_t type = int32_t(action.type());
        if (type >= 20)
            ZYR_REPORT("syncActionType < numSyncActionTypes");
        // Tested before the item is built, so the list stays within kMaxFortuneItems; the first
        // break ends the loop for all further items.
        if (!offer.mFortuneItems.canAdd())
        {
            ZYR_LOG_WARNING("setupOfferFortune(): more than %u items, the rest are refused.\n", kMaxFortuneItems);
            break;
        }
        FortuneItem item;
        // The stored type is shifted like in applyOne, while the switch below works on the
        // protocol number: case 15 belongs to a stored type of 14.
        item.type = type - 1;
        // Only the details that a type needs are copied; the other fields of the item keep their
        // defaults.
        switch (type)
        {
        case 4:
            item.moduleTier = Module::tierFromProto(int32_t(action.module().tier_type()));
            break;
        case 6:
        case 7:
        case 8:
            item.count = action.count();
            break;
        case 9:
        {
            const int32_t resource = int32_t(action.resource().type());
            // The same mapping as in applyOne: 1, 2 and 4 become 0, 1 and 2, and anything else 3.
            item.resourceType = resource == 1 ? 0 : resource == 2 ? 1 : resource == 4 ? 2 : 3;
            item.count = action.count();
            break;
        }
        case 15:
            item.count = action.count();
            // The winners are kept in one list for the whole offer, not with the item, so a second
            // item of this type would append to it.
            for (const so::FortuneJeckpotWinner& winner : action.jeckpot_winners())
            {
                if (!offer.mJackpotWinners.canAdd())
                {
                    ZYR_LOG_WARNING("setupOfferFortune(): more than %u jackpot winners, the rest are refused.\n",
                                    kMaxJackpotWinners);
                    // Leaves only the winners loop; the item itself is still added below.
                    break;
                }
                JackpotWinner entry;
                entry.name = cut<64>(winner.name());
                entry.id = cut<64>(winner.id());
                entry.timestamp = winner.timestamp();
                entry.rewardValue = winner.reward_value();
                offer.mJackpotWinners.pushBack(entry);
            }
            break;
        default:
            break;
        }
        // Items of types without details are added as well, so an index given to the accessors
        // matches the position in the message.
        offer.mFortuneItems.pushBack(item);
    }
}

void SpecialOffers::setupOfferMonetizer(const so::SpecialOfferMonetizer& m)
{
    // This kind has no video, so needsVideo is a fixed false; the other constants are `stays`,
    // `backgroundType` and `adSee`.
    const CommonSetup setup{&m.offer_key(),
                            m.IsInitialized(),
                            int32_t(m.offer_type()),
                            m.expired_timestamp(),
                            m.player_see(),
                            m.need_player_repeat_see(),
                            false,
                            m.duration(),
                            m.has_hud_icon_url() ? &m.hud_icon_url() : nullptr,
                            false,
                            1,
                            m.need_show_timer(),
                            false};
    if (!setupCommon(setup) || mType != SOT_MONETIZER)
        return;
    OfferInfo& offer = *mOffer;
    const int32_t provider = int32_t(m.provider());
    // Providers 1 and 2 are kept and all other values become 3, which is also what
    // getMonetizerProvider gives when there is no offer.
    offer.mMonetizer.provider = provider == 1 || provider == 2 ? provider : 3;
    offer.mMonetizer.url = cut<512>(m.open_url());
    offer.mMonetizer.name = cut<128>(m.name());
    offer.mMonetizer.description = m.description();
    offer.mMonetizer.text17 = m.text_17();
    offer.mMonetizer.guideline = m.guideline();
    offer.mMonetizer.crystalsReward = m.crystals_reward();
    // Written after setupCommon on purpose of order: the server's disabled flag has the last word
    // on whether this kind is active.
    offer.mIsActive = !m.disabled();
    // The icon takes the place of the background picture. An empty url is no error here, so this
    // does not go through setupBackground, which would make the offer inactive.
    if (!m.icon_url().empty())
    {
        // Replaces the name made from key and kind in setupCommon; it is set before the load is
        // started.
        offer.mBackgroundMaterialName = "MonetizerIcon";
        offer.loadBackgroundImage(cut<512>(m.icon_url()));
    }
}

void SpecialOffers::setupOfferBuildingFinishNow(const so::SpecialOfferBuildings& m)
{
    const CommonSetup setup{&m.offer_key(),
                            m.IsInitialized(),
                            int32_t(m.offer_type()),
                            m.expired_timestamp(),
                            m.player_see(),
                            m.need_player_repeat_see(),
                            false,
                            m.duration(),
                            m.has_hud_icon_url() ? &m.hud_icon_url() : nullptr,
                            false,
                            1,
                            m.need_show_timer(),
                            false};
    if (!setupCommon(setup) || mType != SOT_BUILDINGS)
        return;
    // The message carries no purchase type for this kind; it is fixed here, after setupCommon has
    // created the new offer.
    mOffer->mPurchaseType = PT_ON_CRYSTALS;
    mOffer->mBuildingUID = m.building_uid();
    mOffer->mBuildingLevel = int32_t(m.building_level());
    mOffer->mBuildingDiscountPercent = int32_t(m.discount_percent());
    // Comes last so that the building fields are already filled if the update is told at once.
    setupBackground(chooseBackground(m.backgrounds()), true);
}

void SpecialOffers::setupOfferDiscountV2(const so::SpecialOfferDiscount& m)
{
    const CommonSetup setup{&m.offer_key(),
                            m.IsInitialized(),
                            int32_t(m.offer_type()),
                            m.expired_timestamp(),
                            m.player_see(),
                            m.need_player_repeat_see(),
                            m.need_show_video(),
                            m.duration(),
                            m.has_hud_icon_url() ? &m.hud_icon_url() : nullptr,
                            m.keep_after_purchase(),
                            int32_t(m.background_type()),
                            m.need_show_timer(),
                            false};
    // As in the other setups, nothing below may run without the fresh mOffer that setupCommon
    // leaves behind.
    if (!setupCommon(setup) || mType != SOT_CRYSTALS_DISCOUNT_V2)
        return;
    // Pairs by index, never past the shorter list.
    const int pairs = std::min(m.purchase_product_keys_size(), m.purchase_product_key_to_crystals_size());
    if (pairs < m.purchase_product_keys_size())
        ZYR_LOG_WARNING("setupOfferDiscountV2(): %d product ids but %d crystal entries, only these are paired.\n",
                        m.purchase_product_keys_size(), m.purchase_product_key_to_crystals_size());
    for (int i = 0; i < pairs; ++i)
    {
        // The product id is taken from the crystal entry itself; the list of ids only limits how
        // many entries are read.
        const so::PurchaseProductKeyToCrystals& entry = m.purchase_product_key_to_crystals(i);
        PurchaseV2 purchase;
        purchase.productId = cut<64>(entry.purchase_product_key());
        purchase.profitability = cut<64>(entry.profitability());
        purchase.normalCrystals = entry.crystals_2();
        purchase.crystals = entry.crystals();
        purchase.freeCrystals = entry.free_crystals();
        mOffer->mPurchasesV2.push_back(purchase);
    }
    // An offer without a single pair has nothing to sell and is inactive. This kind loads no
    // background.
    mOffer->mIsActive = !mOffer->mPurchasesV2.empty();
}

// ---- Accessors -----------------------------------------------------------------------

const char* SpecialOffers::getOfferName() const
{
    if (!mOffer)
    {
        ZYR_LOG_WARNING("getOfferName(): mOffer is NULL.\n");
        return "";
    }
    // The pointer leads into mOffer and is good only until setupCommon replaces the offer; the
    // same holds for the other accessors that return a stored text.
    return mOffer->mKey.c_str();
}

const char* SpecialOffers::getOfferKey() const
{
    // The check's result is used as the condition, so a missing offer is noted and the caller
    // still gets an empty text rather than null.
    return ZYR_CHECK_TEXT(mOffer, "mOffer") ? mOffer->mKey.c_str() : "";
}

bool SpecialOffers::isPlayerSee() const
{
    return mOffer && mOffer->mIsPlayerSee;
}

bool SpecialOffers::isNeedPlayerRepeatSee() const
{
    return mOffer && mOffer->mIsNeedPlayerRepeatSee;
}

bool SpecialOffers::isPriceOnButton() const
{
    return mOffer && mOffer->mIsPriceOnButton;
}

bool SpecialOffers::isNeedShowVideo() const
{
    return needsVideo();
}

int32_t SpecialOffers::getPurchaseType() const
{
    // PT_END stands both for no offer and for a purchase type that setupOffer did not recognise.
    return mOffer ? mOffer->mPurchaseType : PT_END;
}

int32_t SpecialOffers::crystalsCountForBuy() const
{
    // Gives 0 for offers that are not paid in crystals, so a 0 alone does not mean that the offer
    // is free.
    return mOffer && mOffer->mPurchaseType == PT_ON_CRYSTALS ? mOffer->mCrystalsPrice : 0;
}

const char* SpecialOffers::getInAppProductName() const
{
    return mOffer && mOffer->mPurchaseType == PT_INN_APP_PURCHASE ? mOffer->mInAppProductName.c_str() : "";
}

const char* SpecialOffers::getProfitability() const
{
    return ZYR_CHECK_TEXT(mOffer, "mOffer") ? mOffer->mProfitability.c_str() : "";
}

const char* SpecialOffers::getButtonMaterial() const
{
    // An offer can exist before or without its picture, so both are tested. The caller gets null
    // here, not an empty text, and must check for it; the two material accessors below do the
    // same.
    if (!mOffer || !mOffer->buttonMaterial)
    {
        ZYR_LOG_ERROR("getButtonMaterial():mOffer or mOffer->buttonMaterial is NULL.\n");
        return nullptr;
    }
    return mOffer->buttonMaterial->getName();
}

const char* SpecialOffers::getBackgroundMaterial() const
{
    if (!mOffer || !mOffer->backgroundMaterial)
    {
        ZYR_LOG_ERROR("getBackgroundMaterial():mOffer or mOffer->backgroundMaterial is NULL.\n");
        return nullptr;
    }
    return mOffer->backgroundMaterial->getName();
}

const char* SpecialOffers::getShopImageMaterial() const
{
    if (!mOffer || !mOffer->shopImageMaterial)
    {
        ZYR_LOG_ERROR("getShopImageMaterial():mOffer or mOffer->shopImageMaterial is NULL.\n");
        return nullptr;
    }
    return mOffer->shopImageMaterial->getName();
}

const char* SpecialOffers::getPurchase(int32_t index) const
{
    // The negative test must come before the cast: as an unsigned number -1 would turn into a very
    // large index.
    if (!mOffer || index < 0 || uint32_t(index) >= mOffer->mPurchases.size())
    {
        ZYR_LOG_ERROR("getPurchase():wrong purchase index - %d.\n", index);
        return nullptr;
    }
    return mOffer->mPurchases[uint32_t(index)].productId.c_str();
}

uint32_t SpecialOffers::getPurchaseCrystals(int32_t index, bool first) const
{
    if (!mOffer || index < 0 || uint32_t(index) >= mOffer->mPurchases.size())
    {
        ZYR_LOG_ERROR("getPurchaseCrystals():wrong purchase index - %d.\n", index);
        return 0;
    }
    const Purchase& purchase = mOffer->mPurchases[uint32_t(index)];
    return first ? purchase.crystals : purchase.crystals2;
}

// Searches the purchases in order by exact product id and returns the first match; null for an
// unknown or null name or a missing offer. It logs nothing, so that each public accessor can log
// its own message. The pointer leads into mPurchasesV2 and ends with the offer.
const SpecialOffers::PurchaseV2* SpecialOffers::findPurchaseV2(const char* name) const
{
    if (mOffer && name)
        for (const PurchaseV2& purchase : mOffer->mPurchasesV2)
            if (strcmp(purchase.productId.c_str(), name) == 0)
                return &purchase;
    return nullptr;
}

const SpecialOffers::PurchaseV2* SpecialOffers::getPurchaseV2(const char* name) const
{
    const PurchaseV2* purchase = findPurchaseV2(name);
    // A null name is replaced by an empty text because %s must not be given a null pointer.
    if (!purchase)
        ZYR_LOG_ERROR("getPurchaseV2():wrong purchase name - %s.\n", name ? name : "");
    return purchase;
}

uint32_t SpecialOffers::getPurchaseCrystalsV2(const char* name, bool normal) const
{
    const PurchaseV2* purchase = findPurchaseV2(name);
    if (!purchase)
    {
        ZYR_LOG_ERROR("getPurchaseCrystals():wrong purchase name - %s.\n", name ? name : "");
        return 0;
    }
    // `normal` selects the number that setupOfferDiscountV2 took from crystals_2, otherwise the
    // one from crystals.
    return normal ? purchase->normalCrystals : purchase->crystals;
}

uint32_t SpecialOffers::getPurchaseFreeCrystalsV2(const char* name) const
{
    const PurchaseV2* purchase = findPurchaseV2(name);
    if (!purchase)
    {
        ZYR_LOG_ERROR("getPurchaseFreeCrystals():wrong purchase name - %s.\n", name ? name : "");
        return 0;
    }
    return purchase->freeCrystals;
}

uint32_t SpecialOffers::getPurchaseBonusPercentV2(const char* name) const
{
    const PurchaseV2* purchase = findPurchaseV2(name);
    if (!purchase)
    {
        ZYR_LOG_ERROR("getPurchaseFreeCrystals():wrong purchase name - %s.\n", name ? name : "");
        return 0;
    }
    return purchase->bonusPercent;
}

const char* SpecialOffers::getPurchaseProfitabilityV2(const char* name) const
{
    const PurchaseV2* purchase = findPurchaseV2(name);
    if (!purchase)
    {
        ZYR_LOG_ERROR("getPurchaseFreeCrystals():wrong purchase name - %s.\n", name ? name : "");
        return "";
    }
    return purchase->profitability.c_str();
}

int32_t SpecialOffers::getDiscountBackgroundType() const
{
    return mOffer ? mOffer->mDiscountBackgroundType : DBT_DEFAULT;
}

int32_t SpecialOffers::getFortuneApplyType() const
{
    // Without an offer the result is numFortuneApplyType, which differs from the -1 stored when
    // the message had no apply type.
    return ZYR_CHECK_TEXT(mOffer, "mOffer") ? mOffer->mFortuneApplyType : numFortuneApplyType;
}

int32_t SpecialOffers::getFortuneItemsNum() const
{
    return ZYR_CHECK_TEXT(mOffer, "mOffer") ? int32_t(mOffer->mFortuneItems.size()) : 0;
}

// Whole body of an item accessor: on a missing offer or an index out of range it returns the
// fallback, otherwise the named field. It relies on a parameter called `index`, and because it
// expands to two statements it cannot be used as an expression or under an if without braces. The
// final semicolon comes from the place of use.
#define QOR_FORTUNE_ITEM(field, fallback)                                                                              \
    if (!ZYR_CHECK_TEXT(mOffer && index >= 0 && index < (int)mOffer->mFortuneItems.size(),                             \
                        "mOffer && index >= 0 && index < (int)mOffer->mFortuneItems.size()"))                          \
        return fallback;                                                                                               \
    return mOffer->mFortuneItems[uint32_t(index)].field

int32_t SpecialOffers::getFortuneItemType(int32_t index) const
{
    QOR_FORTUNE_ITEM(type, numSyncActionTypes);
}
int32_t SpecialOffers::getFortuneItemResourceType(int32_t index) const
{
    // The fallback 3 is the same value that setupOfferFortune stores for a resource it does not
    // map.
    QOR_FORTUNE_ITEM(resourceType, 3);
}
uint32_t SpecialOffers::getFortuneItemCount(int32_t index) const
{
    QOR_FORTUNE_ITEM(count, 0u);
}
int32_t SpecialOffers::getFortuneItemModuleTier(int32_t index) const
{
    QOR_FORTUNE_ITEM(moduleTier, 3);
}
#undef QOR_FORTUNE_ITEM

int32_t SpecialOffers::getJackpotWinnersNum() const
{
    // Counts the winners actually kept, at most kMaxJackpotWinners, so valid indexes for the
    // accessors below run from 0 to this number minus 1.
    return ZYR_CHECK_TEXT(mOffer, "mOffer") ? int32_t(mOffer->mJackpotWinners.size()) : 0;
}

const char* SpecialOffers::getJackpotWinnerName(int32_t index) const
{
    // The offer is tested first, since the size on the right may be read only if it exists.
    if (!ZYR_CHECK_TEXT(mOffer && index >= 0 && index < (int)mOffer->mJackpotWinners.size(),
                        "mOffer && index >= 0 && index < (int)mOffer->mJackpotWinners.size()"))
        return "";
    return mOffer->mJackpotWinners[uint32_t(index)].name.c_str();
}

const char* SpecialOffers::getJackpotWinnerId(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(mOffer && index >= 0 && index < (int)mOffer->mJackpotWinners.size(),
                        "mOffer && index >= 0 && index < (int)mOffer->mJackpotWinners.size()"))
        return "";
    return mOffer->mJackpotWinners[uint32_t(index)].id.c_str();
}

uint32_t SpecialOffers::getJackpotWinnerTimestamp(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(mOffer && index >= 0 && index < (int)mOffer->mJackpotWinners.size(),
                        "index >= 0 && index < (int)mOffer->mJackpotWinners.size()"))
        return 0;
    // The value is handed out as the server sent it; 0 comes back for a bad index or a missing
    // offer.
    return mOffer->mJackpotWinners[uint32_t(index)].timestamp;
}

uint32_t SpecialOffers::getJackpotWinnerRewardValue(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(mOffer && index >= 0 && index < (int)mOffer->mJackpotWinners.size(),
                        "mOffer && index >= 0 && index < (int)mOffer->mJackpotWinners.size()"))
        return 0;
    return mOffer->mJackpotWinners[uint32_t(index)].rewardValue;
}

const char* SpecialOffers::getMonetizerName() const
{
    return ZYR_CHECK_TEXT(mOffer, "mOffer") ? mOffer->mMonetizer.name.c_str() : "";
}

const char* SpecialOffers::getMonetizerDescription() const
{
    return ZYR_CHECK_TEXT(mOffer, "mOffer") ? mOffer->mMonetizer.description.c_str() : "";
}

const char* SpecialOffers::getMonetizerGuideline() const
{
    return ZYR_CHECK_TEXT(mOffer, "mOffer") ? mOffer->mMonetizer.guideline.c_str() : "";
}

uint32_t SpecialOffers::getMonetizerCrystalsReward() const
{
    // Only provider 1 shows a reward; for the others the result is 0 even if the message carried a
    // number. A missing offer gives 0 without a check message.
    return mOffer && mOffer->mMonetizer.provider == 1 ? mOffer->mMonetizer.crystalsReward : 0;
}

int32_t SpecialOffers::getMonetizerProvider() const
{
    return mOffer ? mOffer->mMonetizer.provider : 3;
}

const char* SpecialOffers::getMonetizerUrl() const
{
    // Unlike the name and description accessors, this one treats a missing offer as an ordinary
    // case and returns an empty text without a check message.
    return mOffer ? mOffer->mMonetizer.url.c_str() : "";
}

uint32_t SpecialOffers::getBuildingsBuildingUID() const
{
    // 0 is returned when there is no offer; the level and discount accessors below fall back in
    // the same way.
    return ZYR_CHECK_TEXT(mOffer, "mOffer") ? mOffer->mBuildingUID : 0;
}

int32_t SpecialOffers::getBuildingsBuildingLevel() const
{
    return ZYR_CHECK_TEXT(mOffer, "mOffer") ? mOffer->mBuildingLevel : 0;
}

int32_t SpecialOffers::getBuildingsDiscountPercent() const
{
    return ZYR_CHECK_TEXT(mOffer, "mOffer") ? mOffer->mBuildingDiscountPercent : 0;
}
}  // namespace gameAPI
