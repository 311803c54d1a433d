#pragma once

#include "core/Event.h"
#include "network/GSProtocol/GSProtocol.h"

#include <cstdint>
#include <vector>

namespace gameAPI
{
class StarBase;

// The cards shop of the own base: three pack types of three safes each, paid
// with red or blue credits or with antimatter and bought through a server
// request whose answer brings the cards. The cards of the last purchase stay
// listed, whole and by safe, until the next purchase.
class CardsShop : public event::Listener
{
public:
    // Buying sends the type + 1.
    enum PackType : int32_t
    {
        ptBuildingsCards,  // "buildings_cards"
        ptAttackCards,     // "attack_cards"
        ptRandomCards,     // "random_cards"
        numPackTypes,
    };
    static constexpr int32_t kNumSafes = 3;
    static constexpr const char* kBuyPath = "proto_gs_api/star_base/owner/buy_cards_safe";

    // One card type of a purchase.
    struct Cards
    {
        int32_t type;  // resource without storage
        int32_t count;
    };

    explicit CardsShop(StarBase* starBase);
    ~CardsShop() override;
    CardsShop(const CardsShop&) = delete;
    CardsShop& operator=(const CardsShop&) = delete;

    // "" after a report for a bad type.
    static const char* getPackTypeName(int32_t packType);
    // "cards_shop.hq_required", 15 without it.
    static uint32_t getNeedHQLevel();
    // The sale's price while the server time lies in the sale window (both
    // ends included), else "cost"; 0 after a report for a bad type or safe.
    static uint32_t getResultPrice(int32_t packType, int32_t safeId);
    bool canBuyPack(int32_t packType, int32_t safeId) const;
    // Pays and asks the server for the safe; true when the request went out.
    bool buyPack(int32_t packType, int32_t safeId);
    bool isBuying() const { return mRequestHandle != GSProtocol::GS_HANDLE_INVALID; }

    // The body of a purchase answer: the cards join the base and the lists.
    // False, nothing changed, when it does not parse.
    bool takeBuyAnswer(const uint8_t* data, int32_t size);
    void onEvent(unsigned char id, void* data) override;

    uint32_t lastBoughtCardsCount() const { return uint32_t(mLastBoughtCards.size()); }
    int32_t lastBoughtCardType(uint32_t index) const;     // 53 for a bad index
    uint32_t lastBoughtCardAmount(uint32_t index) const;  // 0 for a bad index
    uint32_t lastBoughtSafesCount() const { return uint32_t(mLastBoughtSafes.size()); }
    uint32_t lastBoughtCardsCountInSafe(uint32_t safe) const;
    int32_t lastBoughtCardTypeInSafe(uint32_t safe, uint32_t index) const;
    uint32_t lastBoughtCardAmountInSafe(uint32_t safe, uint32_t index) const;

private:
    // Gives the price back when the purchase could not be asked for.
    void refund(int32_t packType, uint32_t price);

    StarBase* mStarBase;
    GSProtocol::Handle mRequestHandle = GSProtocol::GS_HANDLE_INVALID;
    std::vector<Cards> mLastBoughtCards;               // one entry per type, by resource group
    std::vector<std::vector<Cards>> mLastBoughtSafes;  // per safe, in the server's order
};
}  // namespace gameAPI
