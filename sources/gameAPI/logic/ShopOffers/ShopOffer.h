#pragma once

#include "common/SimpleString.h"
#include "core/Event.h"
#include "gameAPI/logic/ShopOffers/ShopOfferReward.h"
#include "network/GSProtocol/GSProtocol.h"

#include <cstdint>
#include <memory>

namespace game_logic::how_offers
{
class PlayerOffer;
}
namespace game_logic::special_offers
{
class PurchaseProductKeyToCrystals;
}

namespace gameAPI
{
class ShopOfferContent;
class ShopOffersTab;
class StarBase;

// One offer of the premium shop: a store product with a reward, a time
// window, a number of purchases left, a place in the lists and a seen flag.
// It posts its own purchase start and cancel and follows their answers
// (event 80); the store's result comes back through the manager. Three
// kinds: built-in crystal offers, the server's discount offers and its
// ordinary offers.
class ShopOffer : public event::Listener
{
public:
    static constexpr uint32_t kUnlimited = 4294967295u;
    // A crystal offer or a discount offer without an end lasts this long.
    static constexpr int64_t kDefaultLifetime = 1000000;

    explicit ShopOffer(StarBase* starBase);
    ~ShopOffer() override;

    void onEvent(unsigned char id, void* data) override;
    // May the offer be listed, at the server time `serverNow` (read once per list).
    virtual bool isVisible(bool checkAvailability, int64_t serverNow) const;
    // The purchase was confirmed: one fewer left, the offer's own reward applied.
    virtual void onPurchased();

    // `discountId` and `crystalInfo` for discount offers only.
    bool load(const game_logic::how_offers::PlayerOffer& offer, const char* discountId,
              const game_logic::special_offers::PurchaseProductKeyToCrystals* crystalInfo);
    void loadCrystalOffer(uint32_t crystals, uint32_t freeCrystals, uint32_t order, const char* productKey);

    void setTab(const std::shared_ptr<ShopOffersTab>& tab) { mTab = tab; }
    std::shared_ptr<ShopOffersTab> getTab() const { return mTab.lock(); }
    ShopOffersTab* getTabPtr() const { return mTab.lock().get(); }

    bool isReadyToBuy() const;
    void startPurchase();
    bool isPurchaseStarted() const { return !mPurchasingProductKey.empty(); }
    // Success: onPurchased and true to the scripts; failure: the cancel
    // request and false. The started mark is cleared both ways.
    void finishPurchase(bool success);
    // The store charged but the server never confirmed: the started mark is
    // cleared and the scripts hear false; nothing is granted or cancelled.
    void abandonPurchase();

    void setRandomRewardResult(const ShopOfferReward& reward) { mRandomRewardResult = reward; }
    // Seen through the manager, which tells the server of an ordinary offer.
    void setSeen();
    void setPopupIsShown(bool shown) { mIsSeen = shown; }
    // Marks the offer removed (its picture could not be had).
    void setRemoved();

    const char* getLocalizedPrice() const;
    uint32_t getRemainedTime() const;
    const char* getUid() const { return mUid.c_str(); }
    uint32_t getAvailableCount() const { return mAvailableCount; }
    const char* getPurchaseProductKey() const { return mPurchaseProductKey.c_str(); }
    ShopOfferContent* getContent() const { return mContent.get(); }
    ShopOfferReward& getReward() { return mReward; }
    const ShopOfferReward& getReward() const { return mReward; }
    ShopOfferReward& getRandomRewardResult() { return mRandomRewardResult; }
    bool isSeen() const { return mIsSeen; }
    int32_t getForcedOrder() const { return mForcedOrder; }
    uint32_t getOrder() const { return mOrder; }
    const char* getTabUid() const { return mTabUid.c_str(); }
    bool isCrystals() const { return mIsCrystals; }
    uint32_t getCrystalsCount() const { return mCrystalsCount; }
    uint32_t getFreeCrystalsCount() const { return mFreeCrystalsCount; }
    uint32_t getNormalCrystalsCount() const { return mNormalCrystalsCount; }
    bool isDiscountOffer() const { return mIsDiscountOffer; }
    bool isRemoved() const { return mIsRemoved; }
    int64_t getStartTime() const { return mStartTime; }
    int64_t getEndTime() const { return mEndTime; }
    StarBase* getStarBase() const { return mStarBase; }

private:
    void tellScripts(bool finished) const;

    SimpleString<256> mUid;
    int64_t mStartTime = 0;
    int64_t mEndTime = 0;
    uint32_t mAvailableCount = 0;
    SimpleString<256> mPurchaseProductKey;
    ShopOfferReward mReward;
    ShopOfferReward mRandomRewardResult;
    bool mIsSeen = false;
    int32_t mForcedOrder = 0;
    uint32_t mOrder = 0;
    SimpleString<256> mTabUid;
    std::weak_ptr<ShopOffersTab> mTab;
    bool mIsCrystals = false;
    uint32_t mCrystalsCount = 0;
    uint32_t mFreeCrystalsCount = 0;
    uint32_t mNormalCrystalsCount = 0;
    SimpleString<256> mDiscountId;
    std::shared_ptr<ShopOfferContent> mContent;
    SimpleString<256> mPurchasingProductKey;  // empty: no purchase under way
    bool mIsRemoved = false;
    GSProtocol::Handle mStartBuyHandle = GSProtocol::GS_HANDLE_INVALID;
    GSProtocol::Handle mCancelBuyHandle = GSProtocol::GS_HANDLE_INVALID;
    bool mIsDiscountOffer = false;
    StarBase* mStarBase;  // not owned
};
}  // namespace gameAPI
