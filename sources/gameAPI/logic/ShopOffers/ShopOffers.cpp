/*
 * Builds a star base's shop from the server's message plus five built-in crystal packs, then
 * answers list, tab and purchase queries on it. load creates the tabs before the offers, because
 * addOffer attaches an offer to a tab that already exists. List queries run through cachedList,
 * which calls listOffers only when the kept list may have gone stale, and the tab queries are
 * derived from those offer lists. Store callbacks find their offer through startedOffer and then
 * finish or abandon its purchase. The list caches, their revision counter and the last pop-up time
 * are globals shared by all shops in the program.
 */
#include "gameAPI/logic/ShopOffers/ShopOffers.h"

#include "common/config/Config.h"
#include "common/localization/Localization.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/file/File.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "gameAPI/logic/ShopOffers/ShopOffer.h"
#include "gameAPI/logic/ShopOffers/ShopOfferContent.h"
#include "gameAPI/logic/ShopOffers/ShopOfferLists.h"
#include "gameAPI/logic/ShopOffers/ShopOffersTab.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/PurchaseItems.h"
#include "network/protocol/KeyValues.h"
#include "tools/encoding/Base64.h"
#include "tools/game_tools/GameTools.h"

#include "how_offers.pb.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

namespace gameAPI
{
namespace
{
// When an offer was last popped up by itself, for the whole program.
int64_t gLastForcedOfferTime = 0;

constexpr const char* kMarkSeenPath = "proto_gs_api/special_offer/mark_offer_as_seen";

// The scripts ask for an offer list once per offer they read, so each shop
// keeps the lists it was asked for until they may differ: the revision
// counts every change of what a list shows, in every shop; the language
// decides which backgrounds a list waits for; and a list of available
// offers holds until the first end, after its making, of an offer it
// counted. Kept beside the shops, keyed by shop, each shop's entry dropped
// with it.
using OfferList = std::vector<const std::shared_ptr<ShopOffer>*>;
// Starts at 1 while a blank CachedList has 0, so a slot that was never filled cannot pass for a
// current one.
uint64_t gListsRevision = 1;

// One kept list. The first three fields are the key it is looked up by; revision, language and the
// two times decide whether it still holds.
struct CachedList
{
    const ShopOffersTab* tab = nullptr;
    bool checkAvailability = false;
    bool ordinaryOnly = false;
    uint64_t revision = 0;
    int32_t language = 0;
    int64_t builtAt = 0;     // server time (s) once the list was made
    int64_t validUntil = 0;  // server time (s) at which it may differ
    // Points at the shared_ptr elements inside the tabs' own vectors. Adding or removing an offer
    // may move those elements, so such a change must be followed by shopOfferListsChanged before a
    // list is read again.
    OfferList offers;
};
struct ShopListCache
{
    // A key is one tab (or null) with two flags, so a single tab can take up to four slots.
    static constexpr size_t kLists = 16;  // replaced in turn once full
    std::vector<CachedList> lists;
    size_t next = 0;
};
// Keyed by address, so the destructor has to erase the entry: a later shop created at the same
// address would otherwise find lists pointing into destroyed tabs.
std::unordered_map<const ShopOffers*, ShopListCache> gListCaches;

// The first end after `now` of any of the shop's offers, which a list of
// available offers cannot outlive.
int64_t firstEndAfter(const ShopOffers& shop, int64_t now)
{
    // Stays at INT64_MAX when no offer ends after `now`, which means the list never expires by
    // time alone.
    int64_t first = INT64_MAX;
    for (const std::shared_ptr<ShopOffersTab>& tab : shop.getTabs())
        for (const std::shared_ptr<ShopOffer>& offer : tab->getOffers())
            if (offer->getEndTime() > now)
                first = std::min(first, offer->getEndTime());
    return first;
}

// The shop's list for these arguments, made by `build` when none is kept
// or the kept one may differ.
template <class Build>
const OfferList& cachedList(const ShopOffers& shop, const ShopOffersTab* tab, bool checkAvailability, bool ordinaryOnly,
                            Build&& build)
{
    ShopListCache& cache = gListCaches[&shop];
    // Read before the list is built, so an offer that ends during the build still counts as an end
    // to come. With `before` 100, an end at 101 and the build done at 102, validUntil is 101 and
    // builtAt 102: no time lies in that range, and the next call builds again.
    const int64_t before = game_tools::getServerTime();
    const int32_t language = localization::getLanguage();
    CachedList* slot = nullptr;
    for (CachedList& list : cache.lists)
        if (list.tab == tab && list.checkAvailability == checkAvailability && list.ordinaryOnly == ordinaryOnly)
        {
            // The lower bound matters when the server time is set back: an offer counted as ended
            // could be running again, so the list is made anew. The upper bound is exclusive,
            // since at validUntil itself an offer has reached its end.
            if (list.revision == gListsRevision && list.language == language && before >= list.builtAt &&
                before < list.validUntil)
                return list.offers;
            // The key matches but the content is stale: the same slot is refilled, so a key never
            // occupies two slots.
            slot = &list;
            break;
        }
    if (!slot)
    {
        if (cache.lists.size() < ShopListCache::kLists)
        {
            cache.lists.reserve(ShopListCache::kLists);  // a returned list never moves
            slot = &cache.lists.emplace_back();
        }
        else
        {
            // With all 16 slots taken, the slot at `next` gives way and `next` moves on, wrapping
            // from 15 to 0. A reference returned earlier for that slot then shows the new list, so
            // callers use the reference at once and do not keep it.
            slot = &cache.lists[cache.next];
            cache.next = (cache.next + 1) % ShopListCache::kLists;
        }
        slot->tab = tab;
        slot->checkAvailability = checkAvailability;
        slot->ordinaryOnly = ordinaryOnly;
    }
    slot->revision = gListsRevision;
    slot->language = language;
    slot->offers = build();
    // The list was made at some time from `before` on: it holds from the
    // time after it until the first end after `before`.
    slot->builtAt = game_tools::getServerTime();
    // Without the availability check the passing of time does not limit the list; only a new
    // revision or another language does.
    slot->validUntil = checkAvailability ? firstEndAfter(shop, before) : INT64_MAX;
    return slot->offers;
}

struct CrystalOffer
{
    const char* productKey;
    uint32_t crystals;
    uint32_t freeCrystals;
    uint32_t order;
};
// load turns each row into one offer of the crystals tab, without any data from the server.
const CrystalOffer kCrystalOffers[] = {
    {"crys500", 500, 0, 1},      {"crys1200", 1000, 200, 2},    {"crys2500", 2000, 800, 3},
    {"crys6500", 5000, 3000, 4}, {"crys14000", 10000, 8000, 5},
};

// Seconds of a duration text of the config "special_offers".
uint32_t configSeconds(const char* path, const char* def)
{
    // A negative index means the config is not there; the default then goes through the same
    // parser as a configured text, so both must use its format.
    const int32_t index = config::getIndexByName("special_offers");
    const char* text = index >= 0 ? config::getString(uint32_t(index), path, def) : def;
    return game_tools::parseConfigTimeStr(text);
}
}  // namespace

uint32_t offerRewardSize(uint32_t length)
{
    // The decoder's size reports a length of no whole number of groups.
    const uint32_t size = base64::base64_decoded_len(length);
    return length % 4 == 0 ? size : 0;
}

// Decodes, encodes the result again and accepts the text only if both texts are equal. On any
// refusal `out` is left empty. For example "QQ==" is the one spelling of the byte 0x41; "QR=="
// differs from it only in the unused bits, so it fails the comparison.
bool decodeOfferReward(const char* text, size_t length, std::vector<uint8_t>& out)
{
    out.clear();
    // The upper limit keeps the casts to uint32_t below exact and leaves room for the sizes
    // computed from the length.
    if (!text || length == 0 || length % 4 != 0 || length > UINT32_MAX / 2)
        return false;
    const uint32_t size = uint32_t(length);
    // The buffer first gets the size computed from the length, then shrinks to the count the
    // decoder returns, which is smaller when the text ends in padding.
    out.resize(base64::base64_decoded_len(size));
    out.resize(base64::base64_decode(text, size, out.data(), uint32_t(out.size())));
    // Strict: the text must be what the encoder writes for these bytes, so
    // only the alphabet, "=" only as the padding, and the unused bits zero.
    if (out.empty())
        return false;
    std::string again(base64::base64_encoded_len(uint32_t(out.size())), '\0');
    const uint32_t written =
        base64::base64_encode(out.data(), uint32_t(out.size()), again.data(), uint32_t(again.size()));
    // Only the first `length` characters are compared, so spare room at the end of `again` does no
    // harm; `written` catches a result of another length.
    if (written != size || again.compare(0, length, text, length) != 0)
    {
        out.clear();
        return false;
    }
    return true;
}

// The counterpart of saveSeenTabs. Entries with a false or non-boolean value are skipped, so a tab
// missing from the result simply counts as not seen.
std::vector<std::string> readSeenTabs(const void* data, uint32_t size)
{
    std::vector<std::string> seen;
    if (!data || size == 0)
        return seen;
    plist::Element* root = plist::load(data, size);
    const plist::Elem dict(root);
    if (root && plist::getType(dict) == plist::tDict)
        for (uint32_t i = 0; i < plist::getNumElems(dict); ++i)
        {
            const plist::Elem entry = plist::getElemByIndex(dict, i);
            const char* key = plist::getName(entry);
            // The key is copied into a string here, because the tree that holds it is destroyed
            // before the function returns.
            if (key && plist::getType(entry) == plist::tBool && plist::getBool(entry, false))
                seen.emplace_back(key);
        }
    plist::destroyElement(root);
    return seen;
}

ShopOffers::ShopOffers(StarBase* starBase) : mStarBase(starBase)
{
    ZYR_CHECK_TEXT(mStarBase, "mStarBase");
}

ShopOffers::~ShopOffers()
{
    gListCaches.erase(this);
}

// Nothing is freed here: every kept list of every shop becomes stale at once, and each is rebuilt
// when it is next asked for. Whatever changes what a list shows has to end up here, including a
// background that arrives, as the wait in listOffers is kept in the lists too.
void shopOfferListsChanged()
{
    ++gListsRevision;
}

int64_t ShopOffers::getLastForcedOfferTime()
{
    return gLastForcedOfferTime;
}

void ShopOffers::setLastForcedOfferTime(int64_t time)
{
    gLastForcedOfferTime = time;
}

// Fills an empty shop. It appends to mOffersTabs, so a second call would add a second crystals
// tab. An offer that fails to load or names an unknown tab is left out and the rest continues; the
// result is true in either case.
bool ShopOffers::load(const game_logic::how_offers::PlayerOffers& offers)
{
    // The crystals tab comes first, both because its packs need it right away and because callers
    // rely on it being the first entry of getTabs.
    auto crystals = std::make_shared<ShopOffersTab>(mStarBase);
    crystals->initCrystalsTab();
    mOffersTabs.push_back(crystals);
    for (const CrystalOffer& row : kCrystalOffers)
    {
        auto offer = std::make_shared<ShopOffer>(mStarBase);
        offer->loadCrystalOffer(row.crystals, row.freeCrystals, row.order, row.productKey);
        addOffer(offer);
    }
    for (const auto& message : offers.tabs())
    {
        auto tab = std::make_shared<ShopOffersTab>(mStarBase);
        tab->load(message);
        mOffersTabs.push_back(tab);
        if (tab->isDiscount())
            mDiscountTab = tab;
    }
    // Only after all tabs are in place, since addOffer rejects an offer whose tab uid it cannot
    // find.
    for (const auto& message : offers.offers())
        createOffer(message, nullptr, nullptr);
    // Sale offers need both a discount tab among the server's tabs and discount content that
    // loads; otherwise none of them is created.
    if (mDiscountTab)
    {
        const game_logic::how_offers::PlayerDiscountOffers& discount = offers.discount_offers();
        if (mDiscountTab->loadDiscountContent(discount.content()))
            for (const auto& entry : discount.offers())
                createOffer(entry.offer(), discount.discount_id().c_str(), &entry.crystal_info());
    }

    // A missing file leaves `bytes` null and `size` 0, which readSeenTabs answers with an empty
    // list: every tab then keeps the state it was loaded with.
    uint32_t size = 0;
    uint8_t* bytes = file::isExists(file::stDocuments, kSeenTabsFile)
                         ? file::readData(file::stDocuments, kSeenTabsFile, &size)
                         : nullptr;
    const std::vector<std::string> seen = readSeenTabs(bytes, size);
    zyr_free(bytes);
    for (const std::shared_ptr<ShopOffersTab>& tab : mOffersTabs)
        if (std::find(seen.begin(), seen.end(), tab->getUid()) != seen.end())
            tab->setSeen();
    updateSeenOffers();
    // Comes last, so a list asked for while the shop was still being filled is not used
    // afterwards.
    shopOfferListsChanged();
    return true;
}

// `discountId` and `crystalInfo` are null for an ordinary offer and set for one of the sale.
bool ShopOffers::createOffer(const game_logic::how_offers::PlayerOffer& message, const char* discountId,
                             const game_logic::special_offers::PurchaseProductKeyToCrystals* crystalInfo)
{
    auto offer = std::make_shared<ShopOffer>(mStarBase);
    if (!offer->load(message, discountId, crystalInfo))
        return false;
    // Only a warning: the offer is still added and listed.
    if (gameAPI::profile::getPurchaseItemByName(offer->getPurchaseProductKey()) >= gameAPI::profile::numPurchaseItems)
        ZYR_LOG_WARNING("Shop offer '%s' sells '%s', which is no purchase item: the store cannot sell it\n",
                        offer->getUid(), offer->getPurchaseProductKey());
    return addOffer(offer);
}

// The tab is matched by uid. The offer learns its tab before the tab takes it, so an offer reached
// through a tab can already answer getTab.
bool ShopOffers::addOffer(const std::shared_ptr<ShopOffer>& offer)
{
    const auto it = std::find_if(mOffersTabs.begin(), mOffersTabs.end(),
                                 [&](const auto& tab) { return strcmp(tab->getUid(), offer->getTabUid()) == 0; });
    if (!ZYR_CHECK_TEXT(it != mOffersTabs.end(), "it != mOffersTabs.end()"))
    {
        ZYR_REPORT("tab");
        return false;
    }
    offer->setTab(*it);
    (*it)->addOffer(offer);
    return true;
}

// Appends the matching offers of one tab to `out`, unsorted. The caller passes `now`, so that all
// tabs of one list are judged at the same moment.
void ShopOffers::collectTabOffers(const ShopOffersTab* tab, bool checkAvailability, bool ordinaryOnly, int64_t now,
                                  OfferRefs& out) const
{
    if (!ZYR_CHECK_TEXT(tab, "tab"))
        return;
    // Must stay a reference: the address of the loop variable goes into `out`, and a copy would be
    // gone after each round.
    for (const std::shared_ptr<ShopOffer>& offer : tab->getOffers())
    {
        if (ordinaryOnly && (offer->isCrystals() || offer->isDiscountOffer()))
            continue;
        if (offer->isVisible(checkAvailability, now))
            out.push_back(&offer);
    }
}

// The listed offers by order, as references into the tabs' own lists: the
// scripts ask for the list once per offer they read, so it is built without
// touching any offer's reference count.
ShopOffers::OfferRefs ShopOffers::listOffers(const ShopOffersTab* tab, bool checkAvailability, bool ordinaryOnly) const
{
    OfferRefs list;
    const int64_t now = game_tools::getServerTime();
    // Crystal packs are collected before the wait for backgrounds, which is why they can be sold
    // while the pictures are still loading.
    if (!tab || tab->isCrystals())
    {
        const ShopOffersTab* crystals = getCrystalsTab();
        if (ZYR_CHECK_TEXT(crystals, "crystalsTab"))
            collectTabOffers(crystals, checkAvailability, ordinaryOnly, now, list);
    }
    // Until every background of the current language has come, only the crystal offers.
    for (const std::shared_ptr<ShopOffersTab>& each : mOffersTabs)
        for (const std::shared_ptr<ShopOffer>& offer : each->getOffers())
            if (offer->getContent() && !offer->getContent()->isReady())
                return list;
    if (!tab)
    {
        for (const std::shared_ptr<ShopOffersTab>& each : mOffersTabs)
            if (!each->isCrystals())
                collectTabOffers(each.get(), checkAvailability, ordinaryOnly, now, list);
    }
    else if (!tab->isCrystals())
    {
        collectTabOffers(tab, checkAvailability, ordinaryOnly, now, list);
    }
    // Sorts across all tabs together, so offers of different tabs may alternate. Offers of equal
    // order may come out in either order.
    std::sort(list.begin(), list.end(),
              [](const auto* a, const auto* b) { return (*a)->getOrder() < (*b)->getOrder(); });
    return list;
}

// Copies the shared_ptrs out of the kept list, so the caller may sort the result or hold on to its
// offers without touching the cache.
std::vector<std::shared_ptr<ShopOffer>> ShopOffers::getLoadedOffers(const ShopOffersTab* tab, bool checkAvailability,
                                                                    bool ordinaryOnly) const
{
    std::vector<std::shared_ptr<ShopOffer>> list;
    for (const std::shared_ptr<ShopOffer>* offer : cachedList(*this, tab, checkAvailability, ordinaryOnly, [&] {
             return listOffers(tab, checkAvailability, ordinaryOnly);
         }))
        list.push_back(*offer);
    return list;
}

uint32_t ShopOffers::getLoadedOffersCount(const ShopOffersTab* tab, bool checkAvailability, bool ordinaryOnly) const
{
    return uint32_t(cachedList(*this, tab, checkAvailability, ordinaryOnly, [&] {
                        return listOffers(tab, checkAvailability, ordinaryOnly);
                    }).size());
}

// Reads the kept list without copying it, which keeps a loop over all indices cheap. An index past
// the end gives null; the returned offer stays owned by its tab.
ShopOffer* ShopOffers::getLoadedOffer(uint32_t index, const ShopOffersTab* tab, bool checkAvailability,
                                      bool ordinaryOnly) const
{
    const OfferList& list = cachedList(*this, tab, checkAvailability, ordinaryOnly,
                                       [&] { return listOffers(tab, checkAvailability, ordinaryOnly); });
    return index < list.size() ? list[index]->get() : nullptr;
}

// Looks among the listed offers, sold-out and ended ones included. While any background is still
// awaited, only the crystal packs can be found.
ShopOffer* ShopOffers::getOfferByUid(const char* uid) const
{
    if (!ZYR_CHECK_TEXT(uid && *uid, "uid && *uid"))
        return nullptr;
    // Cuts the wanted uid to 255 characters, so a longer one is compared by its beginning only.
    const SimpleString<256> wanted = SimpleString<256>::fromFormat("%.255s", uid);
    for (const std::shared_ptr<ShopOffer>& offer : getLoadedOffers(nullptr, false, false))
        if (strcmp(offer->getUid(), wanted.c_str()) == 0)
            return offer.get();
    return nullptr;
}

// The index counts the tab's own vector, hidden offers included, so it does not fit
// getLoadedOffer. If a tab holds A, sold out, and then B, the index of B is 1 although B is the
// first one listed.
int32_t ShopOffers::getLoadedOfferIndex(const char* uid) const
{
    if (!uid)
        return -1;
    for (const std::shared_ptr<ShopOffersTab>& tab : getLoadedTabs(true))
    {
        const auto& offers = tab->getOffers();
        for (size_t i = 0; i < offers.size(); ++i)
            if (strcmp(offers[i]->getUid(), uid) == 0)
                return int32_t(i);
    }
    return -1;
}

// A tab appears only through its listed offers: one without any is left out, and one with several
// is added once. The result follows the tabs' order, not that of the offers.
std::vector<std::shared_ptr<ShopOffersTab>> ShopOffers::getLoadedTabs(bool checkAvailability) const
{
    std::vector<std::shared_ptr<ShopOffersTab>> tabs;
    for (const std::shared_ptr<ShopOffer>& offer : getLoadedOffers(nullptr, checkAvailability, false))
    {
        std::shared_ptr<ShopOffersTab> tab = offer->getTab();
        if (tab && std::find(tabs.begin(), tabs.end(), tab) == tabs.end())
            tabs.push_back(std::move(tab));
    }
    std::sort(tabs.begin(), tabs.end(), [](const auto& a, const auto& b) { return a->getOrder() < b->getOrder(); });
    return tabs;
}

uint32_t ShopOffers::getLoadedTabsCount(bool checkAvailability) const
{
    return uint32_t(getLoadedTabs(checkAvailability).size());
}

// The index belongs to a list made with the same `checkAvailability`. The local vector ends here,
// but mOffersTabs keeps the tab alive.
ShopOffersTab* ShopOffers::getLoadedTab(uint32_t index, bool checkAvailability) const
{
    const auto tabs = getLoadedTabs(checkAvailability);
    return index < tabs.size() ? tabs[index].get() : nullptr;
}

ShopOffersTab* ShopOffers::getTabByUid(const char* uid, bool checkAvailability) const
{
    if (!uid)
        return nullptr;
    for (const std::shared_ptr<ShopOffersTab>& tab : getLoadedTabs(checkAvailability))
        if (strcmp(tab->getUid(), uid) == 0)
            return tab.get();
    return nullptr;
}

// Stricter than mDiscountTab: the tab is returned only while at least one of its offers is
// available and listed.
ShopOffersTab* ShopOffers::getDiscountTab() const
{
    for (const std::shared_ptr<ShopOffersTab>& tab : getLoadedTabs(true))
        if (tab->isDiscount())
            return tab.get();
    return nullptr;
}

// Searches mOffersTabs directly. listOffers depends on this method, so going through getLoadedTabs
// would call back into the list being built.
ShopOffersTab* ShopOffers::getCrystalsTab() const
{
    for (const std::shared_ptr<ShopOffersTab>& tab : mOffersTabs)
        if (tab->isCrystals())
            return tab.get();
    return nullptr;
}

// Starts a new pop-up round once every non-crystal offer has been seen. With one offer seen and
// another not, nothing changes; when the second is seen as well, the pop-up flags of both are
// cleared. An unseen sale offer also holds the round open, though its own flag is not cleared.
void ShopOffers::updateSeenOffers()
{
    if (mOffersTabs.empty())
        return;
    for (const std::shared_ptr<ShopOffersTab>& tab : mOffersTabs)
        for (const std::shared_ptr<ShopOffer>& offer : tab->getOffers())
            if (!offer->isCrystals() && !offer->isSeen())
                return;
    for (const std::shared_ptr<ShopOffersTab>& tab : mOffersTabs)
        for (const std::shared_ptr<ShopOffer>& offer : tab->getOffers())
            if (!offer->isCrystals() && !offer->isDiscountOffer())
                offer->setPopupIsShown(false);
}

// The flag is set before updateSeenOffers, which may clear it again if this was the last unseen
// offer. Crystal and sale offers stop after the flag: the server is not told about them.
void ShopOffers::markOfferAsSeen(ShopOffer& offer)
{
    offer.setPopupIsShown(true);
    if (offer.isCrystals() || offer.isDiscountOffer())
        return;
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "offer_key", offer.getUid());
    GSProtocol::makeRequest(kMarkSeenPath, keys, GSProtocol::getDefaultQueue());
    updateSeenOffers();
}

// Rewrites the whole file from the current tabs, so the uid of a tab the shop no longer has drops
// out. Unseen tabs are not written at all.
void ShopOffers::saveSeenTabs() const
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    for (const std::shared_ptr<ShopOffersTab>& tab : mOffersTabs)
        if (tab->isSeen())
            plist::addBool(root, tab->getUid(), true);
    uint32_t length = 0;
    uint8_t* bytes = plist::save(root, true, &length);
    plist::destroyElement(root);
    if (!bytes)
    {
        ZYR_LOG_WARNING("The seen shop tabs could not be written\n");
        return;
    }
    file::writeDataWhole(file::stDocuments, kSeenTabsFile, bytes, length, true);
    zyr_free(bytes);
}

// Picks the first unseen available offer by forced order, or null while the delay since the last
// pop-up runs. With the default of five minutes and a pop-up at 1000, it answers null up to 1299.
// It records nothing itself: notifyAboutShowingForcedOffer starts the next delay.
ShopOffer* ShopOffers::canShowOfferForcibly() const
{
    const int64_t delay = int64_t(int32_t(configSeconds("premium_shop.offer_pop_up_delay", "5m")));
    if (game_tools::getServerTime() < gLastForcedOfferTime + delay)
        return nullptr;
    // A copy, so sorting by forced order leaves the kept list in its shop order.
    auto list = getLoadedOffers(nullptr, true, false);
    std::sort(list.begin(), list.end(),
              [](const auto& a, const auto& b) { return a->getForcedOrder() < b->getForcedOrder(); });
    for (const std::shared_ptr<ShopOffer>& offer : list)
        if (!offer->isSeen())
            return offer.get();
    return nullptr;
}

void ShopOffers::notifyAboutShowingForcedOffer()
{
    gLastForcedOfferTime = game_tools::getServerTime();
}

int32_t ShopOffers::cfg_offerInHUDTime()
{
    return int32_t(configSeconds("premium_shop.hud_offers_change", "10s"));
}

void ShopOffers::freeOffersMaterials() const
{
    // Availability is not checked, so ended and sold-out offers give up their materials too.
    for (const std::shared_ptr<ShopOffer>& offer : getLoadedOffers(nullptr, false, false))
        if (offer->getContent())
            offer->getContent()->freeBackgroundMaterial();
}

// Several offers may sell the same product, so the key alone is not enough: the offer must also
// have a purchase under way.
ShopOffer* ShopOffers::startedOffer(const char* productId) const
{
    if (!productId)
        return nullptr;
    for (const std::shared_ptr<ShopOffer>& offer : getLoadedOffers(nullptr, true, false))
        if (strcmp(offer->getPurchaseProductKey(), productId) == 0 && offer->isPurchaseStarted())
            return offer.get();
    return nullptr;
}

bool ShopOffers::isValidPurchase(const char* productId) const
{
    if (startedOffer(productId))
        return true;
    ZYR_LOG_ERROR("isValidPurchase(%s): not valid purchase.\n", productId ? productId : "");
    return false;
}

// Checks in steps: the text's length, the Base64, the message, then the reward. `reward` is
// touched only in the last step, so any earlier failure leaves it as it was.
bool readOfferReward(const plist::Element* validationAnswer, const char* productId, ShopOfferReward& reward)
{
    const plist::Elem element =
        plist::getElem(plist::Elem(const_cast<plist::Element*>(validationAnswer)), "offer_reward");
    if (!element)
        return false;
    // A value that is not a string is treated like an empty one and ends at the length check
    // without a warning.
    const char* text = plist::getType(element) == plist::tString ? plist::getString(element, "") : "";
    std::vector<uint8_t> bytes;
    game_logic::how_offers::OfferReward message;
    const size_t length = strlen(text);
    if (length == 0 || length > UINT32_MAX / 2 || offerRewardSize(uint32_t(length)) == 0)
    {
        // Nothing to decode: only the offer's own reward applies.
        return false;
    }
    if (!decodeOfferReward(text, length, bytes))
    {
        ZYR_LOG_WARNING("The offer_reward of '%s' is no Base64 text: only the offer's own reward applies\n",
                        productId ? productId : "");
        return false;
    }
    // The cast to int cannot overflow: the text has at most 2147483647 characters and the decoded
    // bytes are about three quarters of that.
    if (!message.ParseFromArray(bytes.data(), int(bytes.size())))
    {
        ZYR_LOG_INFO("ERROR: protoOfferReward.ParseFromArray(decodedData, decodedLen) return false.\n");
        return false;
    }
    if (!reward.load(message))
    {
        ZYR_LOG_INFO("ERROR: reward.load(protoOfferReward) return false.\n");
        return false;
    }
    return true;
}

// Needs an offer with a started purchase; otherwise it logs an error and grants nothing. The
// answer's extra reward is optional and comes on top of the offer's own: an offer worth 400
// crystals with an extra reward of 300 brings 700.
void ShopOffers::onOfferPurchased(const char* productId, const plist::Element* validationAnswer)
{
    ShopOffer* offer = startedOffer(productId);
    if (!offer)
    {
        ZYR_LOG_ERROR("onOfferPurchased(%s): not valid purchase.\n", productId ? productId : "");
        return;
    }
    ShopOfferReward reward;
    if (readOfferReward(validationAnswer, productId, reward))
    {
        // Stored and applied before finishPurchase, so the extra reward is already on the offer
        // and in the star base when the purchase ends.
        offer->setRandomRewardResult(reward);
        reward.apply(*mStarBase);
    }
    offer->finishPurchase(true);
}

// Without a started purchase for this product nothing happens, so a late or repeated failure
// report has no effect.
void ShopOffers::onOfferPurchaseFailed(const char* productId)
{
    if (ShopOffer* offer = startedOffer(productId))
        offer->finishPurchase(false);
}

void ShopOffers::onOfferPurchaseUnconfirmed(const char* productId)
{
    if (ShopOffer* offer = startedOffer(productId))
        offer->abandonPurchase();
}
}  // namespace gameAPI
