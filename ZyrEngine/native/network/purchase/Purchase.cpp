/*
 * Keeps the list of purchasable items and a queue of purchases, and carries each queued purchase
 * from the store's report through validation by the game server to a final event. Store results
 * enter through purchaseFinishCallback and server answers through onEvent; both change a record's
 * state and then let processQueue act on the front of the queue. A validated consumable goes back
 * to the store to be consumed, and that result returns through the same callback. The item and
 * product lists, the queue and the flags are shared by every function here, without locks. Call
 * init first, and load the items before starting a purchase.
 */
#include "network/purchase/Purchase.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/protocol/KeyValues.h"
#include "tools/encoding/Base64.h"

#include "gs_protocol.pb.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace purchase
{
namespace
{
// A validated consumable passes through sNeedConsume and consuming, while other products go
// straight from sValidating to finished. A service that is unavailable can send a record back from
// sValidating to sNeedValidate. Only finished and failed let processQueue remove the record.
enum class PurchaseState
{
    waitingForStore = 0,
    sNeedValidate = 1,
    sValidating = 2,
    sNeedConsume = 3,
    consuming = 4,
    finished = 5,
    failed = 6,
};

// One purchase in progress, found by item name when the store reports and by requestHandle when
// the server answers. There is no destructor, so info has to be released or handed over before a
// record is erased.
struct PurchaseRecord
{
    PurchaseState status = PurchaseState::waitingForStore;
    bool restored = false;
    SimpleString<64> name;
    // Valid only while a validation request is under way. onValidationAnswer resets it, and
    // validatePurchase refuses to send a second request until that has happened.
    GSProtocol::Handle requestHandle = GSProtocol::GS_HANDLE_INVALID;
    gs_protocol::KeyValues args;
    // Validation requests sent so far, compared with kMaxValidationAttempts when the service is
    // unavailable.
    int32_t count = 0;
    bool alreadyConsumed = false;
    plist::Element* info = nullptr;  // owned
    std::string transactionId;
    std::string receipt;  // Base64
    std::string message;
};

constexpr uint32_t kItemsConfig = 3;
// Bit 3 of the mask sent with EVENT_CONFIGS_APPLIED, so the value is 1 << 3 = 8.
constexpr uint64_t kItemsConfigBit = 1ull << kItemsConfig;
constexpr uint32_t kMaxProductsPerRequest = 256;
// The host-platform id the platform answers when it gives none.
constexpr int32_t kDefaultHostPlatform = 17;
constexpr int32_t kHostPlatformWithoutBusyQueue = 15;

std::vector<ItemInfo> gItems;
// Holds one entry per product id, even when several items sell the same product. Pointers to its
// entries are handed out, and they stay valid only until loadItems or shutdown clears the list.
std::vector<ProductInfo> gProducts;
// A deque keeps references to existing records valid when a new one is appended at the back.
// Erasing a record does not give that guarantee, so no record reference may be used after
// finishPurchase.
std::deque<PurchaseRecord> gPurchaseQueue;

bool gProductInfoReceived = false;
bool gIsUpdatingProductInfo = false;
// This flag, gValidating and gAllOwned are summaries of the queue. processQueue recomputes them
// from the records, so a value set elsewhere lasts only until its next run.
bool gWaitingForStore = false;
bool gValidating = false;
// Set while a collection of forgotten purchases is awaited. The next purchaseFinishCallback marks
// its receipts with it and then clears it.
bool gCollectingForgotten = false;
bool gAllOwned = false;
// The state last sent to the platform, kept so that updateWaitAlert calls it only on a change.
bool gWaitAlertShown = false;
uint32_t gApi = 0;
bool gInited = false;

// Returns a pointer into gProducts that callers may write through. It logs nothing on a miss,
// because loadItems and the cache loader expect unknown ids.
ProductInfo* productById(const char* productId)
{
    for (ProductInfo& product : gProducts)
        if (strcmp(product.productId.c_str(), productId) == 0)
            return &product;
    return nullptr;
}

const char* statusName(uint32_t status)
{
    // The order must follow StoreStatus, since the status value is the index.
    static const char* const kNames[] = {"Failed", "Purchased", "Restored", "Consumed"};
    return status < 4 ? kNames[status] : "Unknown";
}

std::string toBase64(const uint8_t* data, uint32_t length)
{
    // A result without a receipt, such as null data or length 0, gives an empty string and never
    // reaches the encoder.
    if (!data || length == 0)
        return std::string();
    std::string text(base64::base64_encoded_len(length), '\0');
    base64::base64_encode(data, length, text.data(), uint32_t(text.size()));
    return text;
}

// Nulling the pointer makes a second call on the same record harmless to the element already
// destroyed.
void freeRecord(PurchaseRecord& record)
{
    plist::destroyElement(record.info);
    record.info = nullptr;
}

void updateWaitAlert()
{
    // The alert stays up while anything is queued, unless every queued product is already owned.
    // For example, one queued consumable shows it, while a queue holding just an owned
    // non-consumable hides it.
    const bool show = !gAllOwned && (gWaitingForStore || gValidating || !gPurchaseQueue.empty());
    if (show == gWaitAlertShown)
        return;
    gWaitAlertShown = show;
    platform::showWaitAlert(show);
}

void processQueue();

// Ends the record at `index` with event 67 and runs the queue again.
void finishPurchase(size_t index, const GSProtocol::Response* response)
{
    // The index is checked before use because the record is erased below; later records then move
    // down by one, so an index kept from before this call may name another record.
    if (!ZYR_CHECK(index < gPurchaseQueue.size()))
    {
        ZYR_LOG_ERROR("Couldn't finish purchase, it's invalid!\n");
        return;
    }
    PurchaseRecord& record = gPurchaseQueue[index];
    if (!response)
        ZYR_LOG_INFO("Finishing purchase without response for item='%s'\n", record.name.c_str());
    const ItemInfo* item = getItemInfo(record.name.c_str());
    ProductInfo* product = item ? productById(item->productId.c_str()) : nullptr;
    // Any state other than finished counts as a failure here, including a record that
    // validatePurchase gives up on.
    const bool failed = record.status != PurchaseState::finished;
    if (product && product->nonConsumable)
        product->owned = !failed;

    PurchaseFinished finished;
    // The first match wins: failure hides everything else, and restored comes before
    // alreadyConsumed. A restored purchase that the server reports as already consumed is
    // therefore announced as rRestored.
    finished.result = failed                   ? rFailed
                      : record.restored        ? rRestored
                      : record.alreadyConsumed ? rAlreadyConsumed
                                               : rPurchased;
    finished.itemName = record.name;
    finished.productId = item ? item->productId.c_str() : "";
    finished.info = record.info;
    // Ownership of the element moves to the event data. Without this reset freeRecord would
    // destroy it before the listeners have read it.
    record.info = nullptr;
    finished.transactionId = std::move(record.transactionId);
    finished.receipt = std::move(record.receipt);
    finished.message = std::move(record.message);
    // Only a validation answer can set this. A failure reported by the store arrives without a
    // response and stays confirmed as failed.
    finished.unconfirmed = failed && response && response->errorCode == kErrorServiceUnavailable;
    // The server's error text replaces whatever message the store had supplied. snprintf cuts it
    // to 1023 characters plus the terminator.
    if (failed && response)
    {
        char text[1024];
        snprintf(text, sizeof text, "Network error info, code: '%d', title: '%s', msg: '%s'", int(response->errorCode),
                 response->errorName ? response->errorName : "", response->errorMessage ? response->errorMessage : "");
        finished.message = text;
    }
    freeRecord(record);
    // The record leaves the queue before the event is fired, so a listener that asks isBusy or
    // queueSize no longer counts it. Everything the listener needs has been moved or copied into
    // the local data.
    gPurchaseQueue.erase(gPurchaseQueue.begin() + long(index));
    event::fireEvent(EVENT_PURCHASE_FINISHED, &finished);
    // The info element lives only as long as the event call, so a listener that wants to keep it
    // has to clone it.
    plist::destroyElement(finished.info);
    // The next record gets its turn here. If that one has also ended, the two functions call each
    // other again, removing one record each time until the front is unfinished or the queue is
    // empty.
    processQueue();
}

// Asks the store to consume a validated purchase. A true answer only means the request was
// accepted: the record stays in consuming until purchaseFinishCallback reports ssConsumed or a
// failure for the same item name.
void consumePurchase(size_t index)
{
    if (!ZYR_CHECK(index < gPurchaseQueue.size() && gPurchaseQueue[index].status == PurchaseState::sNeedConsume))
    {
        ZYR_LOG_ERROR("Couldn't consume purchase, it's invalid!\n");
        return;
    }
    PurchaseRecord& record = gPurchaseQueue[index];
    record.status = PurchaseState::consuming;
    ZYR_LOG_INFO("Start consuming purchase for item='%s'\n", record.name.c_str());
    const ItemInfo* item = getItemInfo(record.name.c_str());
    if (!item)
    {
        ZYR_LOG_ERROR("Fail to consume purchase with item name '%s', its not found!\n", record.name.c_str());
        record.status = PurchaseState::failed;
        finishPurchase(index, nullptr);
        return;
    }
    if (!platform::consumePurchase(item->productId.c_str(), record.name.c_str(), purchaseFinishCallback))
    {
        record.status = PurchaseState::failed;
        finishPurchase(index, nullptr);
    }
}

// Sends the record's prepared args to the server and remembers the handle, by which onEvent later
// finds the record again. The state changes to sValidating only once a valid handle exists.
void validatePurchase(size_t index)
{
    if (!ZYR_CHECK(index < gPurchaseQueue.size() && gPurchaseQueue[index].status == PurchaseState::sNeedValidate))
    {
        ZYR_LOG_ERROR("Couldn't validate purchase, it's invalid!\n");
        if (index < gPurchaseQueue.size())
            finishPurchase(index, nullptr);
        return;
    }
    PurchaseRecord& record = gPurchaseQueue[index];
    if (!ZYR_CHECK(record.requestHandle == GSProtocol::GS_HANDLE_INVALID))
    {
        ZYR_LOG_ERROR("Couldn't validate purchase, validating is already in progress!\n");
        return;
    }
    ZYR_LOG_INFO("start validating purchase for item='%s'\n", record.name.c_str());
    record.requestHandle = GSProtocol::makeRequest(kValidationPath, record.args, GSProtocol::getDefaultQueue());
    if (!ZYR_CHECK(record.requestHandle != GSProtocol::GS_HANDLE_INVALID))
    {
        ZYR_LOG_ERROR("Fail to make validation request for item '%s'\n", record.name.c_str());
        return;
    }
    // Counted per request actually sent, so an attempt that never got a handle does not use up one
    // of the tries.
    ++record.count;
    record.status = PurchaseState::sValidating;
    gValidating = true;
}

// Recomputes the summary flags and then acts on the front record only, so records behind it wait
// until it has left the queue. Call it after any change of a record's state; the wait alert is
// also brought up to date here.
void processQueue()
{
    gWaitingForStore = false;
    gValidating = false;
    // Starts true only for a non-empty queue, and one record whose product is missing or not owned
    // turns it false. With two records, one owned and one not, the result is false.
    gAllOwned = !gPurchaseQueue.empty();
    for (const PurchaseRecord& record : gPurchaseQueue)
    {
        gWaitingForStore = gWaitingForStore || record.status == PurchaseState::waitingForStore;
        gValidating = gValidating || record.status == PurchaseState::sValidating;
        const ItemInfo* item = getItemInfo(record.name.c_str());
        const ProductInfo* product = item ? productById(item->productId.c_str()) : nullptr;
        gAllOwned = gAllOwned && product && product->owned;
    }
    if (!gPurchaseQueue.empty())
    {
        const PurchaseState first = gPurchaseQueue.front().status;
        if (first == PurchaseState::finished || first == PurchaseState::failed)
        {
            finishPurchase(0, nullptr);  // runs the queue again
            // finishPurchase has already run this function again with fresh flags and updated the
            // alert, so nothing is left to do for the old queue.
            return;
        }
        if (first == PurchaseState::sNeedValidate)
            validatePurchase(0);
    }
    updateWaitAlert();
}

// The validation answer of the record at `index`.
void onValidationAnswer(size_t index, const GSProtocol::Response& response)
{
    PurchaseRecord& record = gPurchaseQueue[index];
    ZYR_LOG_INFO("Finishing purchase with response status %d and for item='%s'\n", int(response.status),
                 record.name.c_str());
    // Cleared before anything else, because the retry below goes through validatePurchase, which
    // refuses a record that still has a handle.
    record.requestHandle = GSProtocol::GS_HANDLE_INVALID;
    const int32_t code = response.errorCode;
    const bool completed = response.status == GSProtocol::sCompleted;
    // The count already includes the request just answered. With a limit of 3, counts 1 and 2 lead
    // to a new request at once, and the third unavailable answer falls through to the failure
    // below, making three requests in all.
    if (!completed && code == kErrorServiceUnavailable && record.count < kMaxValidationAttempts)
    {
        ZYR_LOG_WARNING("Validation service is unavailable, try to retry for item='%s'\n", record.name.c_str());
        record.status = PurchaseState::sNeedValidate;
        validatePurchase(index);
        processQueue();
        return;
    }
    // The server's own verdicts count as validated. A service that stayed
    // unavailable did not validate anything: the purchase fails and is not
    // consumed, so the store keeps the transaction for the next collection.
    const bool validated =
        completed || code == kErrorValidatedA || code == kErrorValidatedB || code == kErrorAlreadyConsumed;
    if (!validated)
    {
        record.status = PurchaseState::failed;
        finishPurchase(index, &response);
        return;
    }
    ValidationAnswer answer = readValidationAnswer(plist::Elem(response.info));
    // Releases the element of an earlier answer, if any, before the record takes over the new
    // copy. The copy is needed because the record outlives the response.
    plist::destroyElement(record.info);
    record.info = answer.info;
    record.transactionId = std::move(answer.transactionId);
    // An already consumed purchase still takes the consume step below when its product is a
    // consumable; the flag only changes the result announced at the end.
    record.alreadyConsumed = code == kErrorAlreadyConsumed;
    const ItemInfo* item = getItemInfo(record.name.c_str());
    const ProductInfo* product = item ? productById(item->productId.c_str()) : nullptr;
    // Only plain consumables are consumed. Non-consumables and subscriptions remain with the store
    // and finish right here.
    if (product && !product->nonConsumable && !product->subscription)
    {
        record.status = PurchaseState::sNeedConsume;
        consumePurchase(index);
        processQueue();
        return;
    }
    record.status = PurchaseState::finished;
    finishPurchase(index, &response);
}

void onEvent(unsigned char id, void* data)
{
    if (id == EVENT_CONFIGS_APPLIED)
    {
        const auto* mask = static_cast<const uint64_t*>(data);
        // Missing event data is treated as if every config had changed, so the items are loaded
        // again.
        if (!mask || (*mask & kItemsConfigBit))
            loadItems();
        return;
    }
    if (id != EVENT_GS_REQUEST_FINISHED || !data)
        return;
    const auto* response = static_cast<const GSProtocol::Response*>(data);
    for (size_t i = 0; i < gPurchaseQueue.size(); ++i)
        if (gPurchaseQueue[i].requestHandle == response->request)
        {
            if (!ZYR_CHECK(gPurchaseQueue[i].status == PurchaseState::sValidating))
                return;
            onValidationAnswer(i, *response);
            // Leave the loop at once: handling the answer may have erased records, and the index
            // would no longer be reliable.
            return;
        }
}

// Puts the titles and prices of an earlier session over the config's defaults. The known flag is
// left alone, so requestProductInfo still asks the store about these products. Entries for
// products no longer in the config are skipped.
void purchaseCacheLoad()
{
    plist::Element* root = tools::loadPlistFromFile(cacheFileName().c_str(), file::stDocuments);
    if (!root)
        return;
    const plist::Elem cache(root);
    if (plist::getType(cache) == plist::tDict)
        for (uint32_t i = 0; i < plist::getNumElems(cache); ++i)
        {
            const plist::Elem entry = plist::getElemByIndex(cache, i);
            const char* key = plist::getName(entry);
            ProductInfo* product = key ? productById(key) : nullptr;
            if (!product || plist::getType(entry) != plist::tDict)
                continue;
            product->title = plist::getString(plist::getElem(entry, "title"), product->title.c_str());
            product->price = plist::getString(plist::getElem(entry, "price"), product->price.c_str());
        }
    plist::destroyElement(root);
}

// Writes every product, including those the store has not described, with whatever title and price
// it currently holds. The file is keyed by product id, which is how purchaseCacheLoad finds the
// product again.
void purchaseCacheSave()
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    for (const ProductInfo& product : gProducts)
    {
        const plist::Elem entry = plist::addDict(root, product.productId.c_str());
        plist::addString(entry, "title", product.title.c_str());
        plist::addString(entry, "price", product.price.c_str());
    }
    const std::string name = cacheFileName();
    if (!tools::savePlistToFile(name.c_str(), file::stDocuments, root, false))
        ZYR_LOG_ERROR("Couldn't save %s\n", name.c_str());
    plist::destroyElement(root);
}

// Common path of start and startUpdate; a null or empty oldName means a plain purchase. Every
// refusal comes before the platform is asked, so a false result leaves the queue as it was and
// fires no event from here.
bool startImpl(const char* name, const char* oldName)
{
    if (!isReady())
    {
        ZYR_LOG_WARNING("Fail to start purchase for item '%s', because service is busy...\n", name ? name : "");
        return false;
    }
    const ItemInfo* item = getItemInfo(name);
    if (!item)
    {
        ZYR_LOG_ERROR("Try to buy to unknown item with name '%s'\n", name ? name : "");
        return false;
    }
    const ProductInfo* product = getProductInfo(item->productId.c_str());
    if (!ZYR_CHECK(product))
        return false;
    ZYR_LOG_INFO("Starting purchase for item='%s' and product='%s' %s\n", item->name.c_str(),
                 product->productId.c_str(), product->subscription ? "(subscription)" : "");
    if (product->subscription)
    {
        // Both flags are needed: a subscription the store has not described yet is let through,
        // and the store decides.
        if (product->known && product->owned)
        {
            ZYR_LOG_WARNING(
                "Try to subscribe '%s' was failed, because this subscription already purchased and active.\n",
                item->name.c_str());
            return false;
        }
        if (!platform::areSubscriptionsSupported())
        {
            ZYR_LOG_WARNING("Try to subscribe '%s' was failed, because subscriptions are not supported here.\n",
                            item->name.c_str());
            return false;
        }
    }
    const ProductInfo* oldProduct = nullptr;
    if (oldName && oldName[0] != '\0')
    {
        if (!product->subscription)
        {
            ZYR_LOG_WARNING("Try to update subscribe was failed, because '%s' is not subscription.\n",
                            item->name.c_str());
            return false;
        }
        if (!platform::areSubscriptionUpdatesSupported())
        {
            ZYR_LOG_WARNING("Try to update subscribe '%s' to '%s' was failed, because update subscriptions are not "
                            "supported here.\n",
                            oldName, item->name.c_str());
            return false;
        }
        const ItemInfo* oldItem = getItemInfo(oldName);
        oldProduct = oldItem ? getProductInfo(oldItem->productId.c_str()) : nullptr;
        if (!ZYR_CHECK(oldProduct))
            return false;
        // Comparing pointers is enough because gProducts has one entry per product id. Two
        // different items that sell the same product are therefore also identical here.
        if (oldProduct == product)
        {
            ZYR_LOG_WARNING("Try to update subscribe was failed, because items are identical.\n");
            return false;
        }
    }
    const bool started =
        product->subscription
            ? platform::startSubscription(product->productId.c_str(), item->name.c_str(),
                                          oldProduct ? oldProduct->productId.c_str() : "", purchaseFinishCallback)
            : platform::startPurchase(product->productId.c_str(), item->name.c_str(), !product->nonConsumable,
                                      purchaseFinishCallback);
    if (!started)
        return false;
    // The record starts in waitingForStore and is matched by item name when the store reports. Its
    // args are filled in only then, since they depend on the receipt.
    PurchaseRecord record;
    record.name = item->name;
    gPurchaseQueue.push_back(std::move(record));
    gWaitingForStore = true;
    updateWaitAlert();
    return true;
}
}  // namespace

const char* resultName(uint32_t result)
{
    static const char* const kNames[] = {"failed", "purchased", "restored", "already_consumed"};
    return result < 4 ? kNames[result] : "";
}

void init()
{
    // Both events go to the same handler, which tells them apart by id. shutdown has to unregister
    // the same pairs.
    event::regCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    event::regCallback(EVENT_CONFIGS_APPLIED, onEvent);
    gProductInfoReceived = false;
    gIsUpdatingProductInfo = false;
    gWaitingForStore = false;
    gValidating = false;
    gCollectingForgotten = false;
    gAllOwned = false;
    gWaitAlertShown = false;
    gApi = 0;
    gInited = true;
}

// Drops queued purchases without announcing them. A validation answer that arrives later finds no
// record with its handle and is ignored. Calling it twice, or before init, does nothing.
void shutdown()
{
    if (!gInited)
        return;
    event::unregCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    event::unregCallback(EVENT_CONFIGS_APPLIED, onEvent);
    gItems.clear();
    gProducts.clear();
    for (PurchaseRecord& record : gPurchaseQueue)
        freeRecord(record);
    gPurchaseQueue.clear();
    if (gWaitAlertShown)
        platform::showWaitAlert(false);
    gWaitAlertShown = false;
    gIsUpdatingProductInfo = false;
    gInited = false;
}

// Rebuilds both lists from the config, which resets known and owned on every product. The refusal
// while a request or purchase is running protects the pointers and product entries still in use.
void loadItems()
{
    if (gIsUpdatingProductInfo || !ZYR_CHECK(!isBusy()))
        return;
    gItems.clear();
    gProducts.clear();
    const plist::Elem items = plist::getElem(plist::Elem(config::getConfig(kItemsConfig)), "items");
    // Runs parallel to gItems: entry i is the config node of item i. Both are appended together
    // after the filters, so a skipped node cannot shift them.
    std::vector<plist::Elem> entries;
    for (uint32_t i = 0; i < plist::getNumElems(items); ++i)
    {
        const plist::Elem entry = plist::getElemByIndex(items, i);
        const char* name = plist::getName(entry);
        if (!name || name[0] == '\0' || plist::getType(entry) != plist::tDict)
            continue;
        if (plist::getBool(plist::getElem(entry, "disabled"), false) ||
            plist::getBool(plist::getElemByPath(entry, "info.ios.disabled"), false))
            continue;
        ItemInfo item;
        // At most the first 63 characters are kept, leaving room for the terminator in a
        // 64-character string.
        item.name = SimpleString<64>::fromFormat("%.63s", name);
        gItems.push_back(item);
        entries.push_back(entry);
    }
    for (size_t i = 0; i < gItems.size(); ++i)
    {
        const plist::Elem entry = entries[i];
        // The product id is taken from "ios.product", then "default.product", then the item's own
        // name. An item "gems" with neither key is sold as product "gems".
        const char* productId = plist::getString(plist::getElemByPath(entry, "ios.product"), nullptr);
        if (!productId)
            productId = plist::getString(plist::getElemByPath(entry, "default.product"), nullptr);
        if (!productId)
            productId = gItems[i].name.c_str();
        gItems[i].productId = SimpleString<64>::fromFormat("%.63s", productId);
        const bool nonConsumable = plist::getBool(plist::getElem(entry, "non_consumable"), false);
        const bool subscription = plist::getBool(plist::getElem(entry, "subscription"), false);
        // For items sharing a product, the last one decides the two flags, while title and price
        // stay those of the first.
        if (ProductInfo* product = productById(gItems[i].productId.c_str()))
        {
            product->nonConsumable = nonConsumable;
            product->subscription = subscription;
            continue;
        }
        ProductInfo product;
        product.productId = gItems[i].productId;
        product.nonConsumable = nonConsumable;
        product.subscription = subscription;
        product.title =
            SimpleString<256>::fromFormat("%.255s", plist::getString(plist::getElem(entry, "def_title"), ""));
        product.price =
            SimpleString<128>::fromFormat("%.127s", plist::getString(plist::getElem(entry, "def_price"), ""));
        gProducts.push_back(product);
    }
    // Has to come last, because the cache only updates products already in the list.
    purchaseCacheLoad();
}

void requestProductInfoIfNeeded()
{
    if (!gProductInfoReceived)
        requestProductInfo();
}

// Asks the store about products not yet known, with subscriptions in a list of their own. The
// answer arrives in productInfoCallback, and until then isReady is false, so no purchase can
// start.
bool requestProductInfo()
{
    if (!isReady())
        return false;
    // These pointers refer to strings inside gProducts and are valid for the platform call only as
    // long as that list is unchanged.
    std::vector<const char*> products;
    std::vector<const char*> subscriptions;
    for (const ProductInfo& product : gProducts)
    {
        if (product.known)
            continue;
        std::vector<const char*>& list = product.subscription ? subscriptions : products;
        // Products beyond 256 in one list are left out of this request. They stay unknown, so a
        // later request can include them.
        if (!ZYR_CHECK(list.size() < kMaxProductsPerRequest))
            continue;
        list.push_back(product.productId.c_str());
    }
    if (products.empty())
        return false;
    gIsUpdatingProductInfo =
        platform::requestProductInfo(products.data(), int32_t(products.size()), subscriptions.data(),
                                     int32_t(subscriptions.size()), productInfoCallback) != 0;
    return gIsUpdatingProductInfo;
}

bool isReady()
{
    return !gIsUpdatingProductInfo && !isBusy() && platform::isNetworkReachable() != 0;
}

bool isBusy()
{
    // A running validation blocks on every host, even on the one that ignores the queue below.
    if (gValidating)
        return true;
    int32_t host = kDefaultHostPlatform;
    platform::getHostPlatformId(&host);
    if (host == kHostPlatformWithoutBusyQueue)
        return false;
    return gWaitingForStore || !gPurchaseQueue.empty();
}

// Returns a pointer into gItems that becomes invalid when the items are loaded again or on
// shutdown. Both a null name and an unknown one give null and are logged, so callers need not
// report them again.
const ItemInfo* getItemInfo(const char* name)
{
    if (!name)
    {
        ZYR_LOG_ERROR("Couldn't item info by name! Name is invalid!\n");
        return nullptr;
    }
    for (const ItemInfo& item : gItems)
        if (strcmp(item.name.c_str(), name) == 0)
            return &item;
    ZYR_LOG_WARNING("Item info with name '%s' not found!\n", name);
    return nullptr;
}

const ItemInfo* findItemByProductId(const char* productId)
{
    for (const ItemInfo& item : gItems)
        if (strcmp(item.productId.c_str(), productId) == 0)
            return &item;
    ZYR_LOG_WARNING("Couldn't find item by productId '%s'!\n", productId);
    return nullptr;
}

const ProductInfo* getProductInfo(const char* productId)
{
    return productId ? productById(productId) : nullptr;
}

// Gives the price as last known: the store's if it has answered, otherwise the cached one or the
// config's default. An unknown item gives "".
const char* getItemPrice(const char* name)
{
    const ItemInfo* item = getItemInfo(name);
    const ProductInfo* product = item ? productById(item->productId.c_str()) : nullptr;
    return product ? product->price.c_str() : "";
}

namespace
{
// The items config's entry of a loaded item (a disabled one is not found).
plist::Elem itemEntry(const char* name)
{
    if (!getItemInfo(name))
        return plist::Elem();
    return plist::getElem(plist::getElem(plist::Elem(config::getConfig(kItemsConfig)), "items"), name);
}
}  // namespace

const char* getDefPrice(const char* name)
{
    return plist::getString(plist::getElem(itemEntry(name), "def_price"), "");
}

double getDollarPrice(const char* name)
{
    // The config comes from the server: a price of another form is its
    // fault, reported, and counts as no price.
    const plist::Elem entry = itemEntry(name);
    if (!entry)
        return 0;  // reported by the look-up
    const char* text = plist::getString(plist::getElem(entry, "def_price"), "");
    double dollars = 0;
    if (parseDollarPrice(text, dollars))
        return dollars;
    // Text without a leading "$", such as a missing price, is reported as "not a dollar price".
    ZYR_LOG_WARNING("Items config: the def_price '%s' of item '%s' is %s\n", text, name ? name : "",
                    text[0] == '$' ? "not above 0" : "not a dollar price");
    return 0;
}

ValidationAnswer readValidationAnswer(plist::Elem info)
{
    ValidationAnswer answer;
    answer.info = info.elem ? tools::cloneElement(info.elem, nullptr, nullptr) : nullptr;
    answer.transactionId = plist::getString(plist::getElem(info, "transaction_id"), "");
    return answer;
}

bool parseDollarPrice(const char* text, double& dollars)
{
    dollars = 0;
    if (!text || text[0] != '$')
        return false;
    char* end = nullptr;
    // Parsing starts after the "$" and stops at the first character that is not part of the
    // number: "$1.99 USD" gives 1.99. If nothing was read, end still equals text + 1. "$0" and
    // "$-1" are rejected by the test above 0, and dollars stays 0.
    const double value = strtod(text + 1, &end);
    if (end == text + 1 || !std::isfinite(value) || !(value > 0))
        return false;
    dollars = value;
    return true;
}

plist::Element* getItemCustom(const char* name)
{
    const plist::Elem custom = plist::getElem(itemEntry(name), "custom");
    return plist::getType(custom) == plist::tDict ? custom.elem : nullptr;
}

uint32_t numItems()
{
    return uint32_t(gItems.size());
}

bool isSubscriptionSupported()
{
    return platform::areSubscriptionsSupported();
}

// Each account override and API has a cache of its own, so their prices do not mix. Account "42"
// with API 1 gives "purchaseCache_42_Yookassa.plist"; without an override and with API 0 it is
// "purchaseCache.plist".
std::string cacheFileName()
{
    std::string name = "purchaseCache";
    platform::TextAnswer account;
    if (platform::getAccountIdOverride(account) && !account.empty())
        name += std::string("_") + account.c_str();
    if (gApi == 1)
        name += "_Yookassa";
    return name + ".plist";
}

bool start(const char* name)
{
    return startImpl(name, nullptr);
}

bool startUpdate(const char* name, const char* oldName)
{
    return startImpl(name, oldName);
}

bool collectForgotten()
{
    if (!isReady())
        return false;
    // Set before asking: a platform may deliver the transactions inside the
    // call, and a flag set afterwards would mark the next purchase instead.
    gCollectingForgotten = true;
    if (!platform::collectForgottenPurchases(purchaseFinishCallback))
    {
        // Undone on refusal, since no callback will come to clear the flag and the next ordinary
        // purchase would be marked as collected.
        gCollectingForgotten = false;
        return false;
    }
    return true;
}

void openSubscriptionSettings()
{
    platform::openSubscriptionSettings();
}

// Switches the platform first, so a refusal leaves items, queue and API untouched. On success the
// module restarts, and purchases still queued are dropped by shutdown.
bool changeAPI(uint32_t api)
{
    if (api == gApi)
        return true;
    if (api >= 2)
    {
        ZYR_LOG_ERROR("Fail to change API! Invalid value: '%u'\n", api);
        return false;
    }
    if (!platform::changePurchaseAPI(int32_t(api)))
    {
        ZYR_LOG_ERROR("Fail to change API! Platform error.\n");
        return false;
    }
    shutdown();
    init();
    // Must stand between init, which resets gApi to 0, and loadItems, which picks the cache file
    // by gApi.
    gApi = api;
    loadItems();
    requestProductInfo();
    return true;
}

uint32_t getAPI()
{
    return gApi;
}

const char* getAPIName(uint32_t api)
{
    if (api == 0)
        return "Default";
    if (api == 1)
        return "Yookassa";
    ZYR_REPORT("Invalid api value!");
    return "";
}

uint32_t getAPIByName(const char* name)
{
    // The value 2 stands for no API, and changeAPI rejects it.
    if (!name || name[0] == '\0')
        return 2;
    if (strcmp(name, "Default") == 0)
        return 0;
    if (strcmp(name, "Yookassa") == 0)
        return 1;
    return 2;
}

bool setTestMode(bool testMode)
{
    return platform::setPurchaseTestMode(testMode) != 0;
}

uint32_t queueSize()
{
    return uint32_t(gPurchaseQueue.size());
}

void productInfoCallback(int32_t count, const void* data)
{
    if (!ZYR_CHECK(gIsUpdatingProductInfo))
        return;
    const auto* results = static_cast<const ProductInfoResult*>(data);
    for (int32_t i = 0; results && i < count; ++i)
    {
        ProductInfo* product = productById(results[i].productId.c_str());
        if (!product)
            continue;
        // A title alone makes the product known; without one, a price is enough. Empty fields
        // never overwrite the text already held, so a cached or default price survives an answer
        // that lacks it.
        if (!results[i].title.empty())
        {
            product->known = true;
            product->title = results[i].title;
        }
        else
            product->known = !results[i].price.empty();
        if (!results[i].price.empty())
            product->price = results[i].price;
        // Only subscriptions take their ownership from this answer. For non-consumables,
        // finishPurchase sets it.
        if (product->subscription)
            product->owned = results[i].active;
    }
    purchaseCacheSave();
    // Cleared before the event so that a listener can start a purchase straight away; isReady
    // would refuse it otherwise.
    gIsUpdatingProductInfo = false;
    gProductInfoReceived = true;
    event::fireEvent(EVENT_PRODUCT_INFO, nullptr);
}

// Receives every store result: new purchases, restored or forgotten ones, and the outcome of
// consuming. It only updates records, and processQueue runs once after the whole batch, so a
// record cannot be erased while the loop is still working.
void purchaseFinishCallback(int32_t count, const void* data)
{
    platform::TextAnswer bundleId;
    platform::getClientInfo(6, bundleId);
    const auto* results = static_cast<const StoreResult*>(data);
    for (int32_t i = 0; results && i < count; ++i)
    {
        const StoreResult& result = results[i];
        ZYR_LOG_INFO("purchaseFinishCallback: status='%s', item='%s', product='%s'\n", statusName(result.status),
                     result.itemName.c_str(), result.product.c_str());
        const ItemInfo* item = nullptr;
        if (!result.itemName.empty())
        {
            item = getItemInfo(result.itemName.c_str());
            // When the item's product differs from the reported one, the product wins and the item
            // is looked up again by product id.
            if (item && !ZYR_CHECK_TEXT(strcmp(item->productId.c_str(), result.product.c_str()) == 0,
                                        "productInfo->productId == result.product"))
                item = nullptr;
        }
        if (!item)
            item = findItemByProductId(result.product.c_str());
        if (!item)
        {
            ZYR_LOG_ERROR("Couldn't find item for purchased product '%s'! Ignore purchased item... :(\n",
                          result.product.c_str());
            continue;
        }
        PurchaseRecord* record = nullptr;
        for (PurchaseRecord& queued : gPurchaseQueue)
            if (queued.name == item->name)
            {
                record = &queued;
                break;
            }
        // A started purchase already has its record. A transaction nobody started in this session,
        // such as a forgotten one, gets a new record here and then follows the same path.
        if (!record)
        {
            gPurchaseQueue.emplace_back();
            record = &gPurchaseQueue.back();
            record->name = item->name;
        }
        record->restored = result.status == ssRestored;
        if (result.status == ssPurchased || result.status == ssRestored)
        {
            record->status = PurchaseState::sNeedValidate;
            // The record may be reused for another result, and old arguments would otherwise be
            // sent along with the new receipt.
            gs_protocol::clearKeyValues(record->args);
            gs_protocol::addKeyValue(record->args, "bundle_id", bundleId.c_str());
            gs_protocol::addKeyValue(record->args, "product_id", result.product.c_str());
            gs_protocol::addKeyValueBytes(record->args, "receipt_data", result.receipt, result.receiptLength);
            if (result.error)
                record->message = result.error;
            record->receipt = toBase64(result.receipt, result.receiptLength);
            if (gCollectingForgotten)
                gs_protocol::addKeyValueBytes(record->args, "collect_forgotten", "\x01", 1);
        }
        else if (result.status == ssConsumed)
            record->status = PurchaseState::finished;
        else
        {
            record->status = PurchaseState::failed;
            if (result.error)
                record->message = result.error;
        }
    }
    // The mark applies to this batch only. It is cleared even when the batch is empty, so later
    // purchases are not sent as collected ones.
    gCollectingForgotten = false;
    processQueue();
}
}  // namespace purchase
