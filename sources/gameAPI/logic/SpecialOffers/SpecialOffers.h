#pragma once

#include "common/SimpleArray.h"
#include "common/SimpleString.h"
#include "core/Event.h"
#include "gameAPI/logic/StarBase/LiveCount.h"
#include "gameAPI/protocol/image_loader/image_loader.h"
#include "network/GSProtocol/GSProtocol.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Material;

namespace game_logic::profile_data
{
class ProfileData;
}
namespace game_logic::special_offers
{
class SyncActions;
class ResourceUrl;
class LocalisedBackground;
class LocalisedVideo;
class SpecialOffer;
class SpecialOfferDiscount;
class SpectiaOfferFortune;
class SpecialOfferMonetizer;
class SpecialOfferBuildings;
}  // namespace game_logic::special_offers
namespace google::protobuf
{
template <typename T>
class RepeatedPtrField;
}

namespace gameAPI
{
class StarBase;

// One special-offer slot of the player's own base: at most one current
// offer of the slot's kind, loaded from the profile or asked from the
// server in the slot's own request folder, its pictures downloaded, its
// purchase run by crystals, the store, a share or as a gift, and the
// server's sync actions of a bought offer applied to the base.
class SpecialOffers : public event::Listener, public LiveCount<SpecialOffers>
{
public:
    // One slot per type. Protocol offer types 1 to 5 are 0 to 4, protocol 7
    // is SOT_CRYSTALS_DISCOUNT_V2; the DLC offer has no protocol type.
    enum OfferType : int32_t
    {
        SOT_CRYSTALS_DISCOUNT,
        SOT_CONSTRUCTOR,
        SOT_WHELL_OF_FORTUNE,
        SOT_MONETIZER,
        SOT_BUILDINGS,
        SOT_DLC_OFFER,
        SOT_CRYSTALS_DISCOUNT_V2,
        SOT_END,
    };

    enum PurchaseType : int32_t
    {
        PT_ON_CRYSTALS,
        PT_INN_APP_PURCHASE,
        PT_FOR_SHARING,
        PT_FREE_GIFT,
        PT_END,
    };

    // The protocol's design type minus 1.
    enum DesignBackgroundType : int32_t
    {
        DBT_DEFAULT,
        DBT_RAMADAN,
        DBT_NEW_YEAR,
        DBT_END,
    };

    // What a bought offer applies; the protocol's number is the type + 1.
    enum SyncActionType : int32_t
    {
        satBuildAdd,
        satBuildUpgrade,
        satRemoveGarbage,
        satModuleAdd,
        satModuleUpdate,
        satAntimatterAdd,
        satCrystalsAdd,
        satReinforcementAdd,
        satSetResourcesCount,
        satEnabledOrExtendPremiumAdvisor,
        satStarShipAdd,
        satStarShipUpgrade,
        satUnitUpgrade,
        satError,
        satCrystalsJeckpotAdd,
        satNotApplied,       // no script constant: not applied by the game
        satAdditionalDrone,  // no script constant
        satHeroCards,        // no script constant
        satSurface,          // no script constant
        numSyncActionTypes,
    };

    // The protocol's fortune apply type minus 1.
    enum FortuneApplyType : int32_t
    {
        fatWithVideo,
        fatFree,
        fatWithForceVideo,
        numFortuneApplyType,
    };

    // The fixed capacities of an offer's lists; extra entries are refused.
    static constexpr uint32_t kMaxPurchases = 16;
    static constexpr uint32_t kMaxFortuneItems = 32;
    static constexpr uint32_t kMaxJackpotWinners = 8;

    struct Purchase
    {
        SimpleString<64> productId;
        uint32_t crystals = 0;   // getPurchaseCrystals(flag true)
        uint32_t crystals2 = 0;  // getPurchaseCrystals(flag false)
    };
    struct PurchaseV2
    {
        SimpleString<64> productId;
        SimpleString<64> secondProduct;  // never filled
        SimpleString<64> profitability;
        uint32_t bonusPercent = 0;  // no message field fills it
        uint32_t normalCrystals = 0;
        uint32_t crystals = 0;
        uint32_t freeCrystals = 0;
    };
    struct FortuneItem
    {
        int32_t type = numSyncActionTypes;  // a SyncActionType
        int32_t resourceType = 3;           // 3: no resource
        uint32_t count = 0;
        int32_t moduleTier = 3;  // 3: no module
    };
    struct JackpotWinner
    {
        SimpleString<64> name;
        SimpleString<64> id;
        uint32_t timestamp = 0;
        uint32_t rewardValue = 0;
    };
    struct MonetizerInfo
    {
        int32_t provider = 3;  // 1..3; only 1 pays its crystal reward
        SimpleString<512> url;
        SimpleString<128> name;
        std::string description;
        std::string text17;  // kept as sent; nothing reads it
        std::string guideline;
        uint32_t crystalsReward = 0;
    };

    // The slot's current offer: its key, timing, purchase data, pictures and
    // the data of its kind. Owned by the slot.
    class OfferInfo
    {
    public:
        OfferInfo() = default;
        ~OfferInfo();
        OfferInfo(const OfferInfo&) = delete;
        OfferInfo& operator=(const OfferInfo&) = delete;

        // Each asks the image loader for one picture; the arrived picture
        // replaces the material before it, a failed one keeps it.
        void loadButtonImage(const SimpleString<512>& url);
        void loadBackgroundImage(const SimpleString<512>& url);
        void loadShopImage(const SimpleString<512>& url);

        bool mIsActive = true;
        SimpleString<64> mKey;
        int64_t mEndTime = 0;  // server seconds
        bool mIsPlayerSee = false;
        bool mIsNeedPlayerRepeatSee = false;
        bool mIsNeedShowVideo = false;
        SimpleArray<Purchase, kMaxPurchases> mPurchases;
        int32_t mPurchaseType = PT_END;
        int32_t mCrystalsPrice = 0;
        uint32_t mInAppCounts[2] = {};  // copies of message fields 10 and 11
        SimpleString<64> mInAppProductName;
        SimpleString<64> mButtonMaterialName;
        SimpleString<64> mBackgroundMaterialName;
        SimpleString<64> mShopImageMaterialName;
        Material* buttonMaterial = nullptr;  // one reference held each
        Material* backgroundMaterial = nullptr;
        Material* shopImageMaterial = nullptr;
        image_loader::Callback mButtonCallback;
        image_loader::Callback mBackgroundCallback;
        image_loader::Callback mShopImageCallback;
        SimpleString<512> mVideoUrl;
        bool mIsVideoReady = false;
        bool mIsTimerStarted = false;
        uint32_t mDuration = 0;  // seconds from the first sight
        bool mIsStayAfterPurchase = false;
        int32_t mDiscountBackgroundType = DBT_DEFAULT;
        SimpleArray<FortuneItem, kMaxFortuneItems> mFortuneItems;
        SimpleArray<JackpotWinner, kMaxJackpotWinners> mJackpotWinners;
        int32_t mFortuneApplyType = numFortuneApplyType;
        std::vector<PurchaseV2> mPurchasesV2;
        MonetizerInfo mMonetizer;
        uint32_t mBuildingUID = 0;
        int32_t mBuildingLevel = 0;
        int32_t mBuildingDiscountPercent = 0;
        bool mIsNeedShowTimer = true;
        SimpleString<512> mSharingUrl;
        std::string mShareText;
        bool mIsAdSee = false;
        bool mIsPriceOnButton = false;
        SimpleString<16> mProfitability;

    private:
        void loadImage(const SimpleString<512>& url, image_loader::Callback& holder, Material** material,
                       const char* holderName, const char* failText);
    };

    SpecialOffers(StarBase* starBase, int32_t kind);
    ~SpecialOffers() override;
    SpecialOffers(const SpecialOffers&) = delete;
    SpecialOffers& operator=(const SpecialOffers&) = delete;

    bool load(const game_logic::profile_data::ProfileData* profile);
    void onEvent(unsigned char id, void* data) override;

    // ---- Requests and state ----
    void onNewSpecialOffer(const char* offerName);
    void setPlayerSee();
    void setPlayerRepeatSee();
    int32_t getOfferTimeLeft() const;
    int32_t getOfferDuration() const;
    bool needShowTimer() const;
    bool isOfferActive() const;

    // ---- Purchases ----
    void startPurchase(const char* purchaseName, bool startByOfferWithAutoPopup);
    bool isValidPurchase(const SimpleString<64>& productId) const;
    void onSpecialOfferPurchased();
    void onSpecialOfferPurchaseFailed();
    // Null flag: not sent; null or empty post id: not sent.
    void applyPurchase(const bool* startByOfferWithAutoPopup, const char* sharedPostId);
    void cancelOffer();
    void setAdSee(bool seen);
    bool isAdSee() const;
    void requestCrystalsPrice();

    // ---- The offer's content ----
    const char* getOfferName() const;
    const char* getOfferKey() const;
    bool isPlayerSee() const;
    bool isNeedPlayerRepeatSee() const;
    bool isPriceOnButton() const;
    bool isNeedShowVideo() const;
    int32_t getPurchaseType() const;
    int32_t crystalsCountForBuy() const;
    const char* getInAppProductName() const;
    const char* getProfitability() const;
    const char* getButtonMaterial() const;
    const char* getBackgroundMaterial() const;
    const char* getShopImageMaterial() const;
    const char* getPurchase(int32_t index) const;
    uint32_t getPurchaseCrystals(int32_t index, bool first) const;
    // Null, with an error line, for a name no v2 purchase has.
    const PurchaseV2* getPurchaseV2(const char* name) const;
    uint32_t getPurchaseCrystalsV2(const char* name, bool normal) const;
    uint32_t getPurchaseFreeCrystalsV2(const char* name) const;
    uint32_t getPurchaseBonusPercentV2(const char* name) const;
    const char* getPurchaseProfitabilityV2(const char* name) const;
    int32_t getDiscountBackgroundType() const;
    int32_t getFortuneApplyType() const;
    int32_t getFortuneItemsNum() const;
    int32_t getFortuneItemType(int32_t index) const;
    int32_t getFortuneItemResourceType(int32_t index) const;
    uint32_t getFortuneItemCount(int32_t index) const;
    int32_t getFortuneItemModuleTier(int32_t index) const;
    int32_t getJackpotWinnersNum() const;
    const char* getJackpotWinnerName(int32_t index) const;
    const char* getJackpotWinnerId(int32_t index) const;
    uint32_t getJackpotWinnerTimestamp(int32_t index) const;
    uint32_t getJackpotWinnerRewardValue(int32_t index) const;
    const char* getMonetizerName() const;
    const char* getMonetizerDescription() const;
    const char* getMonetizerGuideline() const;
    uint32_t getMonetizerCrystalsReward() const;
    int32_t getMonetizerProvider() const;
    const char* getMonetizerUrl() const;
    uint32_t getBuildingsBuildingUID() const;
    int32_t getBuildingsBuildingLevel() const;
    int32_t getBuildingsDiscountPercent() const;

    // ---- Kind setups from the server's messages ----
    void setupOfferDiscount(const game_logic::special_offers::SpecialOfferDiscount& message);
    void setupOffer(const game_logic::special_offers::SpecialOffer& message);
    void setupOfferFortune(const game_logic::special_offers::SpectiaOfferFortune& message);
    void setupOfferMonetizer(const game_logic::special_offers::SpecialOfferMonetizer& message);
    void setupOfferBuildingFinishNow(const game_logic::special_offers::SpecialOfferBuildings& message);
    void setupOfferDiscountV2(const game_logic::special_offers::SpecialOfferDiscount& message);

    // The base's slot of a kind, 0..6; null for another kind or a base
    // without slots. The base owns its seven slots, one per kind, made with
    // it in every mode and released with it.
    static SpecialOffers* of(const StarBase* base, int32_t kind);

    int32_t getType() const { return mType; }
    const OfferInfo* getOffer() const { return mOffer.get(); }
    const char* getStartBuyName() const { return mStartBuyName.c_str(); }
    const char* getVideoFolder() const { return mVideoFolder.c_str(); }

    // The path as written with "/special_offer/" turned into the kind's
    // folder; one shared buffer, valid until the next call.
    static const char* getSlotPath(const char* path, int32_t kind);
    // The "offer_type" of a kind: its protocol type.
    static int32_t getOfferTypeCode(int32_t kind);
    // Applies a bought offer's sync actions to the current star base.
    static void applyActions(const game_logic::special_offers::SyncActions& actions);

    // The picture and video choices of the offers' messages.
    static SimpleString<512> chooseImageUrl(const game_logic::special_offers::ResourceUrl& url);
    static SimpleString<512> chooseVideoUrl(const game_logic::special_offers::ResourceUrl& url);
    static SimpleString<512>
    chooseBackground(const google::protobuf::RepeatedPtrField<game_logic::special_offers::LocalisedBackground>& list);
    static SimpleString<512>
    chooseVideo(const google::protobuf::RepeatedPtrField<game_logic::special_offers::LocalisedVideo>& list);

private:
    // The v2 purchase of that product id, or null; the callers log.
    const PurchaseV2* findPurchaseV2(const char* name) const;
    struct CommonSetup;
    bool setupCommon(const CommonSetup& setup);
    // The chosen background loaded; without one the offer is inactive.
    void setupBackground(const SimpleString<512>& url, bool tellWhenPresent);
    bool needsVideo() const;
    void post(GSProtocol::Handle& handle, const char* path, const gs_protocol::KeyValues& keys);
    void onRequestFinished(const GSProtocol::Response& response);
    void onApplyAnswer(const GSProtocol::Response& response);
    void onCrystalsPriceAnswer(const GSProtocol::Response& response);
    void shareOffer();
    void tellUpdate() const;
    void destroyOffer();

    std::unique_ptr<OfferInfo> mOffer;
    StarBase* mStarBase;  // not owned
    GSProtocol::Handle mOfferRequestHandle = GSProtocol::GS_HANDLE_INVALID;
    GSProtocol::Handle mBuyRequestHandle = GSProtocol::GS_HANDLE_INVALID;
    GSProtocol::Handle mPlayerSeenHandle = GSProtocol::GS_HANDLE_INVALID;
    GSProtocol::Handle mStartBuyHandle = GSProtocol::GS_HANDLE_INVALID;
    SimpleString<64> mStartBuyName;  // store product id of the purchase being started
    GSProtocol::Handle mCancelBuyHandle = GSProtocol::GS_HANDLE_INVALID;
    GSProtocol::Handle mCrystalsPriceHandle = GSProtocol::GS_HANDLE_INVALID;
    int32_t mType;
    SimpleString<256> mVideoFolder;  // "specialoffervideo<kind>"
    GSProtocol::Handle mCancelHandle = GSProtocol::GS_HANDLE_INVALID;
};
}  // namespace gameAPI
