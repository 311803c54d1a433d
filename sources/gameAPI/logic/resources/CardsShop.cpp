/*
 * Sells card safes: it looks up the price, takes it from the base, sends the purchase to the
 * server and books the cards that come back. buyPack empties the last-purchase lists, pays and
 * keeps the request handle, which blocks a second purchase while it is valid. The finished request
 * arrives through onEvent, where takeBuyAnswer fills the lists and credits the base before the
 * event handler is told. If the request cannot be made, the price is returned at once.
 */
#include "gameAPI/logic/resources/CardsShop.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/GSProtocol/ServerTime.h"
#include "network/protocol/KeyValues.h"

#include "modules.pb.h"

#include <algorithm>
#include <cstring>

namespace gameAPI
{
namespace
{
// The table below is indexed by PackType, so its rows must keep the enum's order, and a new pack
// type needs a row of its own.
struct PackInfo
{
    const char* name;
    const char* priceKey;  // in "resources_without_storage_shop"
    const char* saleKey;   // in "special_offers"
};
// Random cards share the buildings cards' prices and sale.
constexpr PackInfo kPacks[CardsShop::numPackTypes] = {
    {"buildings_cards", "cards_shop.buildings_cards", "cards_sale_offer.blue_credits"},
    {"attack_cards", "cards_shop.attack_cards", "cards_sale_offer.red_credits"},
    {"random_cards", "cards_shop.buildings_cards", "cards_sale_offer.blue_credits"},
};
// Indexed by safe id; the same keys select a safe in the regular price list and in a sale's new
// prices.
constexpr const char* kSafeKeys[CardsShop::kNumSafes] = {"first_purchase_button", "second_purchase_button",
                                                         "third_purchase_button"};

plist::Elem configNamed(const char* name)
{
    return config::getConfigByName(name);
}

uint32_t nonNegative(int32_t value)
{
    // Stops a negative config value or count from turning into a huge unsigned one: -1 becomes 0,
    // not 4294967295.
    return value > 0 ? uint32_t(value) : 0u;
}

// The credits a pack type is paid with; antimatter packs have none.
int32_t creditsType(int32_t packType)
{
    // Whatever is not an attack pack gives blue, random cards included, so callers must handle
    // ptRandomCards before asking.
    return packType == CardsShop::ptAttackCards ? ResourceWS::RED_CREDITS : ResourceWS::BLUE_CREDITS;
}

void appendBytes(gs_protocol::KeyValues& keys, const char* key, int32_t value)
{
    uint8_t bytes[4];
    // Lowest byte first, whatever the machine's byte order: 258 is sent as 2, 1, 0, 0.
    for (int32_t i = 0; i < 4; ++i)
        bytes[i] = uint8_t((uint32_t(value) >> (8 * i)) & 0xff);
    gs_protocol::addKeyValueBytes(keys, key, bytes, 4);
}

void sortByGroup(std::vector<CardsShop::Cards>& cards)
{
    // The sort is stable, so cards of the same resource group stay in the order they were added.
    std::stable_sort(cards.begin(), cards.end(), [](const CardsShop::Cards& a, const CardsShop::Cards& b) {
        return ResourceWS::getResourceGroup(a.type) < ResourceWS::getResourceGroup(b.type);
    });
}
}  // namespace

CardsShop::CardsShop(StarBase* starBase) : mStarBase(starBase)
{
    event::regListener(EVENT_GS_REQUEST_FINISHED, this);
}

CardsShop::~CardsShop()
{
    // A purchase still under way is cancelled so that its request does not outlive the shop; the
    // listener registered in the constructor is then removed.
    if (mRequestHandle != GSProtocol::GS_HANDLE_INVALID)
        GSProtocol::cancelRequest(mRequestHandle);
    event::unregListener(EVENT_GS_REQUEST_FINISHED, this);
}

const char* CardsShop::getPackTypeName(int32_t packType)
{
    if (!ZYR_CHECK_TEXT(packType >= 0 && packType < numPackTypes, "pt < numPackTypes"))
        return "";
    return kPacks[packType].name;
}

uint32_t CardsShop::getNeedHQLevel()
{
    return nonNegative(plist::getInt(
        plist::getElemByPath(configNamed("resources_without_storage_shop"), "cards_shop.hq_required"), 15));
}

uint32_t CardsShop::getResultPrice(int32_t packType, int32_t safeId)
{
    if (!ZYR_CHECK_TEXT(packType >= 0 && packType < numPackTypes, "pt < numPackTypes") ||
        !ZYR_CHECK_TEXT(safeId >= 0 && safeId < kNumSafes, "safeId < numSafes"))
        return 0;
    const PackInfo& pack = kPacks[packType];
    const char* safeKey = kSafeKeys[safeId];
    const plist::Elem sale = plist::getElemByPath(configNamed("special_offers"), pack.saleKey);
    // Missing dates read as 0, which puts the window in the past and leaves the regular price in
    // force.
    const int64_t start = plist::getInt(plist::getElem(sale, "start_date_timestamp"), 0);
    const int64_t end = plist::getInt(plist::getElem(sale, "end_date_timestamp"), 0);
    const int64_t now = GSProtocol::getServerTimeCurrent();
    // The price depends on the moment of the call, so canBuyPack and buyPack can see different
    // prices when a sale begins or ends between them.
    if (now >= start && now <= end)
        return nonNegative(plist::getInt(plist::getElem(plist::getElem(sale, "new_prices"), safeKey), 0));
    const plist::Elem prices = plist::getElemByPath(configNamed("resources_without_storage_shop"), pack.priceKey);
    return nonNegative(plist::getInt(plist::getElem(plist::getElem(prices, safeKey), "cost"), 0));
}

bool CardsShop::canBuyPack(int32_t packType, int32_t safeId) const
{
    // Bad arguments are turned away quietly here, before getResultPrice would report them.
    if (!mStarBase || packType < 0 || packType >= numPackTypes || safeId < 0 || safeId >= kNumSafes)
        return false;
    const uint32_t price = getResultPrice(packType, safeId);
    // The price is capped at INT32_MAX before the cast, as a larger value would turn negative.
    if (packType == ptRandomCards)
        return mStarBase->canSpendResource(resources::antimatter, int32_t(std::min<uint32_t>(price, INT32_MAX)));
    // A negative count is taken as 0 so that the unsigned comparison cannot mistake it for a large
    // balance.
    return uint32_t(std::max(mStarBase->getResourcesWS().getCount(creditsType(packType)), 0)) >= price;
}

void CardsShop::refund(int32_t packType, uint32_t price)
{
    if (price == 0)
        return;
    // Mirrors the payment branches of buyPack; a change to what a pack is paid with has to be made
    // in both.
    if (packType == ptRandomCards)
        mStarBase->addResource(resources::antimatter, int32_t(price), true);
    else
        mStarBase->addResourceWS(creditsType(packType), int32_t(price));
}

bool CardsShop::buyPack(int32_t packType, int32_t safeId)
{
    // One purchase at a time: there is a single handle and a single set of result lists.
    if (mRequestHandle != GSProtocol::GS_HANDLE_INVALID || !mStarBase)
        return false;
    if (!ZYR_CHECK_TEXT(packType >= 0 && packType < numPackTypes, "!\"Wrong pack type.\"") ||
        !ZYR_CHECK_TEXT(safeId >= 0 && safeId < kNumSafes, "safeId < numSafes"))
        return false;
    // Cleared before the balance is checked, so a purchase refused for lack of funds also leaves
    // the lists empty.
    mLastBoughtCards.clear();
    mLastBoughtSafes.clear();
    protocol::sendActionsForced(false);
    const uint32_t price = getResultPrice(packType, safeId);
    // This capped amount is what gets checked, spent and, if need be, refunded, so the three
    // always agree.
    const int32_t amount = int32_t(std::min<uint32_t>(price, INT32_MAX));
    if (packType == ptRandomCards)
    {
        if (!mStarBase->canSpendResource(resources::antimatter, amount))
            return false;
        mStarBase->addResource(resources::antimatter, -amount, false);
    }
    else
    {
        if (mStarBase->getResourcesWS().getCount(creditsType(packType)) < amount)
            return false;
        mStarBase->spendResourceWS(creditsType(packType), amount);
    }
    // Actions are sent before the price is taken and again after it, ahead of the purchase
    // request; keep this order.
    protocol::sendActionsForced(false);
    gs_protocol::KeyValues keys;
    // Attack cards, type 1, go out as safe_type 2, while the safe id is sent unshifted, from 0 to
    // 2.
    appendBytes(keys, "safe_type", packType + 1);
    appendBytes(keys, "safe_id", safeId);
    mRequestHandle = GSProtocol::makeRequest(kBuyPath, keys, GSProtocol::getDefaultQueue());
    if (!ZYR_CHECK_TEXT(mRequestHandle != GSProtocol::GS_HANDLE_INVALID, "mRequestHandle != GS_HANDLE_INVALID"))
    {
        ZYR_LOG_ERROR("buyPack():error in request \"/%s\".\n", kBuyPath);
        // The server never saw the purchase: the price goes back.
        refund(packType, uint32_t(amount));
        return false;
    }
    return true;
}

bool CardsShop::takeBuyAnswer(const uint8_t* data, int32_t size)
{
    game_logic::modules::BuyCardsSafeResponse message;
    // Parsing comes before any change to the base or the lists. The lists are appended to, not
    // cleared, since buyPack has already emptied them.
    if (!data || size < 0 || !message.ParseFromArray(data, size))
        return false;
    for (const game_logic::modules::CardsSafe& safe : message.cards_safes())
    {
        std::vector<Cards> cards;
        for (const auto& resource : safe.resources())
        {
            const int32_t type = ResourceWS::fromProto(int32_t(resource.type()));
            const int32_t count = int32_t(std::min<uint32_t>(resource.count(), INT32_MAX));
            // An unknown card was reported by the conversion; it joins nothing.
            if (type == ResourceWS::numResourceWSTypes)
                continue;
            cards.push_back({type, count});
            // Totals merge by type across safes, while the per-safe lists keep what each safe
            // held: 2 of a type in one safe and 3 in the next give a total entry of 5.
            auto known = std::find_if(mLastBoughtCards.begin(), mLastBoughtCards.end(),
                                      [type](const Cards& entry) { return entry.type == type; });
            // Added in 64 bits, then capped, so that two large counts cannot overflow.
            if (known != mLastBoughtCards.end())
                known->count = int32_t(std::min<int64_t>(int64_t(known->count) + count, INT32_MAX));
            else
                mLastBoughtCards.push_back({type, count});
            if (mStarBase)
                mStarBase->addResourceWS(type, count);
        }
        sortByGroup(cards);
        // A safe without known cards is still added as an empty list, which keeps safe indexes in
        // step with the answer. The safes are not sorted, just the cards inside them.
        mLastBoughtSafes.push_back(std::move(cards));
    }
    sortByGroup(mLastBoughtCards);
    return true;
}

void CardsShop::onEvent(unsigned char id, void* data)
{
    // Null means the event is not the end of this shop's request, and it is ignored.
    const GSProtocol::Response* finished = GSProtocol::takeFinished(id, data, mRequestHandle);
    if (!finished)
        return;
    const GSProtocol::Response& response = *finished;
    // A failed answer keeps the price paid: the server's state is unknown.
    if (!GSProtocol::isAnswered(response))
        ZYR_LOG_INFO("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is mRequestHandle.\n");
    else if (!takeBuyAnswer(response.data, response.dataSize))
        ZYR_LOG_WARNING("onEvent(EVENT_GS_REQUEST_FINISHED):error in ParseFromArray(), response is mRequestHandle.\n");
    // The handler is called after a failed or unreadable answer too; the lists are then still
    // empty from buyPack, so it must cope with no cards.
    if (mStarBase)
        if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
            handler->onBuyCardPack();
}

int32_t CardsShop::lastBoughtCardType(uint32_t index) const
{
    // The index refers to the merged list, sorted by resource group; a bad one yields the type
    // count, which is no real card type.
    if (!ZYR_CHECK_TEXT(index < mLastBoughtCards.size(), "index < mLastBoughtCards.size()"))
        return ResourceWS::numResourceWSTypes;
    return mLastBoughtCards[index].type;
}

uint32_t CardsShop::lastBoughtCardAmount(uint32_t index) const
{
    if (!ZYR_CHECK_TEXT(index < mLastBoughtCards.size(), "index < mLastBoughtCards.size()"))
        return 0;
    return nonNegative(mLastBoughtCards[index].count);
}

uint32_t CardsShop::lastBoughtCardsCountInSafe(uint32_t safe) const
{
    // A count of 0 can mean a bad safe index as well as a safe with no known cards.
    if (!ZYR_CHECK_TEXT(safe < mLastBoughtSafes.size(), "safe < mLastBoughtSafes.size()"))
        return 0;
    return uint32_t(mLastBoughtSafes[safe].size());
}

int32_t CardsShop::lastBoughtCardTypeInSafe(uint32_t safe, uint32_t index) const
{
    // The safe index is tested first, and the || stops there on failure, so the second test does
    // not index a missing safe.
    if (!ZYR_CHECK_TEXT(safe < mLastBoughtSafes.size(), "safe < mLastBoughtSafes.size()") ||
        !ZYR_CHECK_TEXT(index < mLastBoughtSafes[safe].size(), "index < safeInfo.size()"))
        return ResourceWS::numResourceWSTypes;
    return mLastBoughtSafes[safe][index].type;
}

uint32_t CardsShop::lastBoughtCardAmountInSafe(uint32_t safe, uint32_t index) const
{
    // Uses the same index pair as lastBoughtCardTypeInSafe, so type and amount read with equal
    // arguments belong to one entry.
    if (!ZYR_CHECK_TEXT(safe < mLastBoughtSafes.size(), "safe < mLastBoughtSafes.size()") ||
        !ZYR_CHECK_TEXT(index < mLastBoughtSafes[safe].size(), "index < safeInfo.size()"))
        return 0;
    return nonNegative(mLastBoughtSafes[safe][index].count);
}
}  // namespace gameAPI
