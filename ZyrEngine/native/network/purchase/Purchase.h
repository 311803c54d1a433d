#pragma once

#include "common/SimpleString.h"

#include <cstdint>
#include <string>

namespace plist
{
class Element;
struct Elem;
}

// The engine's side of in-app purchases: the purchasable items of the items
// config, the store's product information and its cache file, purchases
// started through the platform's store, every receipt the store reports
// validated with the game server, validated consumables consumed, and each
// finished purchase announced with event 67. The store is reached through
// the platform's purchase slots; its results come back through the two
// callbacks below, on the main thread. Main thread only.
namespace purchase
{
// What the store reports for a transaction (an array of them per call).
enum StoreStatus : uint32_t
{
    ssFailed = 0,
    ssPurchased = 1,
    ssRestored = 2,
    ssConsumed = 3,
};
struct StoreResult
{
    uint32_t status = ssFailed;
    SimpleString<64> product;
    SimpleString<64> itemName;  // may be empty
    const uint8_t* receipt = nullptr;
    uint32_t receiptLength = 0;
    const char* error = nullptr;  // may be null
};

// The store's product information (an array of them per call).
struct ProductInfoResult
{
    SimpleString<64> productId;
    SimpleString<256> title;
    SimpleString<128> price;
    bool active = false;  // subscriptions
};

// The result of event 67's record.
enum Result : uint32_t
{
    rFailed = 0,
    rPurchased = 1,
    rRestored = 2,
    rAlreadyConsumed = 3,
};
const char* resultName(uint32_t result);  // "failed", "purchased", "restored", "already_consumed"

// Event 67's data, valid while the event is delivered.
struct PurchaseFinished
{
    uint32_t result = rFailed;
    SimpleString<64> itemName;
    SimpleString<64> productId;
    plist::Element* info = nullptr;  // the validation answer's info, or null
    // Failed because the validation service stayed unavailable: the store may
    // have charged, and only the server can tell what was granted.
    bool unconfirmed = false;
    std::string transactionId;
    std::string message;
    std::string receipt;  // Base64
};

struct ItemInfo
{
    SimpleString<64> name;
    SimpleString<64> productId;
};

struct ProductInfo
{
    SimpleString<64> productId;
    bool nonConsumable = false;
    bool subscription = false;
    SimpleString<256> title;  // the config's default, then the store's
    SimpleString<128> price;
    bool known = false;  // the store answered with a title or a price
    bool owned = false;  // an owned non-consumable or an active subscription
};

// The server's validation error codes.
constexpr int32_t kErrorValidatedA = 282202;
constexpr int32_t kErrorServiceUnavailable = 282207;
constexpr int32_t kErrorValidatedB = 282208;
constexpr int32_t kErrorAlreadyConsumed = 282500;
// Validation requests made for one receipt while the validation service is unavailable.
constexpr int32_t kMaxValidationAttempts = 3;

constexpr const char* kValidationPath = "proto_gs_api/inapppurchases/check_receipt_apple";

// Module.
void init();
void shutdown();
// Items and products from config 3, then the cache file. Refused while busy.
void loadItems();
void requestProductInfoIfNeeded();
bool requestProductInfo();

// Queries.
bool isReady();
bool isBusy();
const ItemInfo* getItemInfo(const char* name);
const ItemInfo* findItemByProductId(const char* productId);
const ProductInfo* getProductInfo(const char* productId);
const char* getItemPrice(const char* name);
// The item's "def_price" text in the items config; "" when it has none.
const char* getDefPrice(const char* name);
// The dollars of a "def_price" of the form "$1.99"; 0, with a warning that
// names the item, for any other text or an amount not above 0.
double getDollarPrice(const char* name);
// The dollars of such a text: true and the amount for "$" followed by a
// finite number above 0 (what follows the number is ignored).
bool parseDollarPrice(const char* text, double& dollars);
// What a validated purchase keeps of the server's validation answer: a copy
// of its property list (null for none; the holder releases it with
// plist::destroyElement) and its "transaction_id" ("" for none).
struct ValidationAnswer
{
    plist::Element* info = nullptr;
    std::string transactionId;
};
ValidationAnswer readValidationAnswer(plist::Elem info);
// The item's "custom" dictionary in the items config, or null; valid until
// the config changes.
plist::Element* getItemCustom(const char* name);
uint32_t numItems();
bool isSubscriptionSupported();
// The product cache's file name in storage 1.
std::string cacheFileName();

// Actions.
bool start(const char* name);
bool startUpdate(const char* name, const char* oldName);
bool collectForgotten();
void openSubscriptionSettings();
bool changeAPI(uint32_t api);
uint32_t getAPI();
const char* getAPIName(uint32_t api);     // "Default", "Yookassa"
uint32_t getAPIByName(const char* name);  // 0, 1, or 2 for anything else
bool setTestMode(bool testMode);

// Records waiting in the queue.
uint32_t queueSize();

// The callbacks handed to the platform: (number of records, the records).
void purchaseFinishCallback(int32_t count, const void* results);
void productInfoCallback(int32_t count, const void* results);
}  // namespace purchase
