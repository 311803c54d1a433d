#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace game_logic::how_offers
{
class PlayerOffers;
class PlayerOffer;
}  // namespace game_logic::how_offers
namespace game_logic::special_offers
{
class PurchaseProductKeyToCrystals;
}
namespace plist
{
class Element;
}

namespace gameAPI
{
class ShopOffer;
class ShopOfferReward;
class ShopOffersTab;
class StarBase;

// The premium shop of one star base: the built-in crystals tab with its five
// crystal packs, the server's tabs and offers, and the discount sale. It
// answers the scripts' lists (built anew on each call), keeps the seen tabs
// in "offer_seen_tabs.info" and the seen offers on the server, picks the
// offer to pop up by itself, and closes a store purchase the scripts
// started on an offer.
class ShopOffers
{
public:
    static constexpr const char* kSeenTabsFile = "offer_seen_tabs.info";

    explicit ShopOffers(StarBase* starBase);
    ~ShopOffers();
    ShopOffers(const ShopOffers&) = delete;
    ShopOffers& operator=(const ShopOffers&) = delete;

    bool load(const game_logic::how_offers::PlayerOffers& offers);

    // `tab` null: every tab. `checkAvailability`: a purchase left and not
    // ended. `ordinaryOnly`: no crystal or discount offers.
    std::vector<std::shared_ptr<ShopOffer>> getLoadedOffers(const ShopOffersTab* tab, bool checkAvailability,
                                                            bool ordinaryOnly) const;
    uint32_t getLoadedOffersCount(const ShopOffersTab* tab, bool checkAvailability, bool ordinaryOnly) const;
    ShopOffer* getLoadedOffer(uint32_t index, const ShopOffersTab* tab, bool checkAvailability,
                              bool ordinaryOnly) const;
    ShopOffer* getOfferByUid(const char* uid) const;
    // The offer's position within its own tab's offers; -1 when no listed tab holds it.
    int32_t getLoadedOfferIndex(const char* uid) const;
    std::vector<std::shared_ptr<ShopOffersTab>> getLoadedTabs(bool checkAvailability) const;
    uint32_t getLoadedTabsCount(bool checkAvailability) const;
    ShopOffersTab* getLoadedTab(uint32_t index, bool checkAvailability) const;
    ShopOffersTab* getTabByUid(const char* uid, bool checkAvailability) const;
    ShopOffersTab* getDiscountTab() const;
    ShopOffersTab* getCrystalsTab() const;

    void markOfferAsSeen(ShopOffer& offer);
    void saveSeenTabs() const;
    ShopOffer* canShowOfferForcibly() const;
    static void notifyAboutShowingForcedOffer();
    static int32_t cfg_offerInHUDTime();
    void freeOffersMaterials() const;

    // The store's side of a purchase the scripts started on an offer.
    bool isValidPurchase(const char* productId) const;
    void onOfferPurchased(const char* productId, const plist::Element* validationAnswer);
    void onOfferPurchaseFailed(const char* productId);
    // The store charged but the server never confirmed: the offer gives its
    // purchase up without a cancel and without a grant.
    void onOfferPurchaseUnconfirmed(const char* productId);

    const std::vector<std::shared_ptr<ShopOffersTab>>& getTabs() const { return mOffersTabs; }

    // The program's time of the last offer popped up by itself (server time, s).
    static int64_t getLastForcedOfferTime();
    static void setLastForcedOfferTime(int64_t time);

private:
    bool createOffer(const game_logic::how_offers::PlayerOffer& offer, const char* discountId,
                     const game_logic::special_offers::PurchaseProductKeyToCrystals* crystalInfo);
    bool addOffer(const std::shared_ptr<ShopOffer>& offer);
    using OfferRefs = std::vector<const std::shared_ptr<ShopOffer>*>;
    void collectTabOffers(const ShopOffersTab* tab, bool checkAvailability, bool ordinaryOnly, int64_t now,
                          OfferRefs& out) const;
    OfferRefs listOffers(const ShopOffersTab* tab, bool checkAvailability, bool ordinaryOnly) const;
    void updateSeenOffers();
    ShopOffer* startedOffer(const char* productId) const;

    StarBase* mStarBase;                                      // not owned
    std::vector<std::shared_ptr<ShopOffersTab>> mOffersTabs;  // the crystals tab, then the server's
    std::shared_ptr<ShopOffersTab> mDiscountTab;
};

// The decoded size of an "offer_reward" of `length` characters: length / 4
// * 3, or 0 for a length that is no multiple of 4 (reported).
uint32_t offerRewardSize(uint32_t length);
// "offer_reward" of a validation answer: standard Base64 with correct
// padding, else false. `out` gets exactly the decoded bytes.
bool decodeOfferReward(const char* text, size_t length, std::vector<uint8_t>& out);
// The "offer_reward" of a validation answer (of the product `productId`, for
// the warnings) decoded and loaded into `reward`: false when the answer has
// none or it does not decode, parse or load (only the offer's own reward
// applies then).
bool readOfferReward(const plist::Element* validationAnswer, const char* productId, ShopOfferReward& reward);
// The seen tabs' uids of a "offer_seen_tabs.info" file's bytes: the keys of
// a dictionary whose value is true; nothing for bytes that do not parse.
std::vector<std::string> readSeenTabs(const void* data, uint32_t size);
}  // namespace gameAPI
