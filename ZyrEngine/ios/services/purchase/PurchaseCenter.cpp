#include "ios/services/purchase/PurchaseCenter.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "network/purchase/Purchase.h"
#include "uikit/Alert.h"
#include "uikit/Application.h"

#include <algorithm>
#include <set>

namespace zyr_ios
{
namespace
{
PurchaseCenter* gInstance = nullptr;

// Product identifiers on the engine's side hold at most 63 characters.
SimpleString<64> engineText(const std::string& text)
{
    return SimpleString<64>::fromFormat("%.63s", text.c_str());
}

int32_t slotRequestProductInfo(const char* const* productIds, int32_t numProducts, const char* const* subscriptionIds,
                               int32_t numSubscriptions, ::platform::ResultCallback callback)
{
    if (!gInstance)
        return 0;
    std::vector<std::string> ids;
    for (int32_t i = 0; productIds && i < numProducts; ++i)
        if (productIds[i])
            ids.emplace_back(productIds[i]);
    for (int32_t i = 0; subscriptionIds && i < numSubscriptions; ++i)
        if (subscriptionIds[i])
            ids.emplace_back(subscriptionIds[i]);
    return gInstance->requestProductInfo(ids, callback);
}

int32_t slotStartPurchase(const char* productId, const void* item, bool consumable, ::platform::ResultCallback callback)
{
    return gInstance && gInstance->startPurchase(productId, static_cast<const char*>(item), consumable, callback);
}

int32_t slotConsumePurchase(const char* productId, const void* item, ::platform::ResultCallback callback)
{
    return gInstance && gInstance->consumePurchase(productId, static_cast<const char*>(item), callback);
}

void slotRestorePurchases(::platform::ResultCallback callback)
{
    if (gInstance)
        gInstance->restorePurchases(callback);
}

// The replaced product is not needed: the store moves the subscription group itself.
int32_t slotStartSubscription(const char* productId, const void* item, const char*, ::platform::ResultCallback callback)
{
    return gInstance && gInstance->startPurchase(productId, static_cast<const char*>(item), false, callback);
}

int32_t slotCollectForgotten(::platform::ResultCallback callback)
{
    return gInstance && gInstance->collectForgottenPurchases(callback);
}

bool slotSubscriptionsSupported()
{
    return true;
}

int32_t slotOpenSubscriptionSettings()
{
    if (gInstance)
        gInstance->openSubscriptionSettings();
    return gInstance != nullptr;
}

bool reportable(int32_t state)
{
    return state == storekit::Purchased || state == storekit::Restored;
}
}  // namespace

PurchaseCenter::PurchaseCenter()
{
    if (gInstance)
        ZYR_FATAL_ERROR("gInstance == nil");
    gInstance = this;
    ::platform::setRequestProductInfo(slotRequestProductInfo);
    ::platform::setStartPurchase(slotStartPurchase);
    ::platform::setConsumePurchase(slotConsumePurchase);
    ::platform::setRestorePurchases(slotRestorePurchases);
    ::platform::setStartSubscription(slotStartSubscription);
    ::platform::setCollectForgottenPurchases(slotCollectForgotten);
    ::platform::setAreSubscriptionsSupported(slotSubscriptionsSupported);
    ::platform::setOpenSubscriptionSettings(slotOpenSubscriptionSettings);
    storekit::PaymentQueue::defaultQueue().addObserver(this);
}

PurchaseCenter::~PurchaseCenter()
{
    closeSession();
    storekit::PaymentQueue::defaultQueue().removeObserver(this);
    ::platform::setRequestProductInfo(nullptr);
    ::platform::setStartPurchase(nullptr);
    ::platform::setConsumePurchase(nullptr);
    ::platform::setRestorePurchases(nullptr);
    ::platform::setStartSubscription(nullptr);
    ::platform::setCollectForgottenPurchases(nullptr);
    ::platform::setAreSubscriptionsSupported(nullptr);
    ::platform::setOpenSubscriptionSettings(nullptr);
    if (gInstance == this)
        gInstance = nullptr;
}

PurchaseCenter* PurchaseCenter::get()
{
    return gInstance;
}

void PurchaseCenter::closeSession()
{
    if (mRequest)
    {
        mRequest->setDelegate(nullptr);
        mRequest->cancel();
        mRequest.reset();
    }
    if (!mResponseProcessed)
    {
        if (mMode == mRestore)
            processRestoredProducts();
        else if (mMode == mProductInfo && mRequestProductInfoFinishCallback)
            mRequestProductInfoFinishCallback(0, nullptr);
        else if (mMode == mPurchase && mFinishCallback)
        {
            if (mProductId.empty())
                mFinishCallback(0, nullptr);
            else
            {
                purchase::StoreResult result;
                result.status = purchase::ssFailed;
                result.product = engineText(mProductId);
                result.itemName = engineText(mItemName);
                mFinishCallback(1, &result);
            }
        }
        mResponseProcessed = true;
    }
    mMode = mIdle;
    mRequestProductInfoFinishCallback = nullptr;
    mFinishCallback = nullptr;
    mProductId.clear();
    mItemName.clear();
    mItemIsConsumable = false;
}

bool PurchaseCenter::requestProductInfo(const std::vector<std::string>& productIds, ::platform::ResultCallback callback)
{
    if (isBusy() || !callback || productIds.empty())
        return false;
    mMode = mProductInfo;
    mResponseProcessed = false;
    mRequestProductInfoFinishCallback = callback;
    mRequest = std::make_unique<storekit::ProductsRequest>(std::set<std::string>(productIds.begin(), productIds.end()));
    mRequest->setDelegate(this);
    mRequest->start();
    return true;
}

bool PurchaseCenter::startPurchase(const char* productId, const char* itemName, bool consumable,
                                   ::platform::ResultCallback callback)
{
    if (isBusy() || !callback || !storekit::PaymentQueue::canMakePayments())
        return false;
    ZYR_FATAL_CHECK(productId);
    if (productId[0] == '\0')
        return false;
    mMode = mPurchase;
    mResponseProcessed = false;
    mProductId = productId;
    mItemName = engineText(itemName ? itemName : "").c_str();
    mItemIsConsumable = consumable;
    mFinishCallback = callback;
    mRequest = std::make_unique<storekit::ProductsRequest>(std::set<std::string>{mProductId});
    mRequest->setDelegate(this);
    mRequest->start();
    return true;
}

bool PurchaseCenter::restorePurchases(::platform::ResultCallback callback)
{
    if (isBusy() || !callback || !storekit::PaymentQueue::canMakePayments())
        return false;
    mMode = mRestore;
    mResponseProcessed = false;
    mFinishCallback = callback;
    mRestoredProducts.clear();
    storekit::PaymentQueue::defaultQueue().restoreCompletedTransactions();
    return true;
}

bool PurchaseCenter::collectForgottenPurchases(::platform::ResultCallback callback)
{
    if (isBusy() || !callback || !storekit::PaymentQueue::canMakePayments())
        return false;
    mMode = mForgotten;
    mResponseProcessed = false;
    mFinishCallback = callback;
    mForgottenPurchasesChecked = true;
    const std::vector<storekit::TransactionRef> forgotten = std::move(mForgottenPurchases);
    mForgottenPurchases.clear();
    // The engine hears back once even when nothing was left over, so it
    // knows the collection is over.
    if (!processPurchaseTransactions(forgotten))
        callback(0, nullptr);
    closeSession();
    return true;
}

bool PurchaseCenter::consumePurchase(const char* productId, const char* itemName, ::platform::ResultCallback callback)
{
    (void)itemName;  // the item comes from the purchase session, if one runs
    if (!callback || !productId || !storekit::PaymentQueue::canMakePayments())
        return false;
    storekit::PaymentQueue& queue = storekit::PaymentQueue::defaultQueue();
    // Only a transaction the store has completed is consumed; one still
    // being bought is never finished here.
    storekit::TransactionRef found;
    for (const storekit::TransactionRef& transaction : queue.transactions())
        if (transaction->productIdentifier == productId && reportable(transaction->state))
        {
            found = transaction;
            break;
        }
    if (!found)
    {
        ZYR_LOG_WARNING("PurchaseCenter: fail to consume, transaction with name '%s' not found\n", productId);
        return false;
    }
    purchase::StoreResult result;
    result.status = purchase::ssConsumed;
    result.product = engineText(found->productIdentifier);
    result.itemName = engineText(mMode == mPurchase ? mItemName : std::string());
    result.receipt = found->receipt.data();
    result.receiptLength = uint32_t(found->receipt.size());
    mResponseProcessed = true;
    const storekit::TransactionRef keep = found;  // the receipt outlives the finish
    queue.finishTransaction(found);
    callback(1, &result);
    closeSession();
    return true;
}

void PurchaseCenter::openSubscriptionSettings()
{
    if (uikit::Application* application = uikit::Application::shared())
        application->openURL(storekit::kManageSubscriptionsURL);
}

void PurchaseCenter::didReceiveResponse(storekit::ProductsRequest&, const std::vector<storekit::Product>& products)
{
    if (!storekit::PaymentQueue::canMakePayments())
    {
        ZYR_LOG_WARNING("PurchaseCenter: productsRequest: payments disabled\n");
        closeSession();
        return;
    }
    if (products.empty())
    {
        ZYR_LOG_WARNING("PurchaseCenter: productsRequest: have no products\n");
        closeSession();
        return;
    }
    if (mMode == mProductInfo)
    {
        processProductInfos(products);
        closeSession();
        return;
    }
    if (mMode == mPurchase)
    {
        storekit::PaymentQueue& queue = storekit::PaymentQueue::defaultQueue();
        for (const storekit::TransactionRef& transaction : queue.transactions())
            if (transaction->productIdentifier == mProductId && transaction->state == storekit::Purchased)
            {
                // Bought before and not yet consumed: report it rather than charge again.
                const std::vector<storekit::TransactionRef> all = queue.transactions();
                processPurchaseTransactions(all);
                return;
            }
        for (const storekit::Product& product : products)
            queue.addPayment(product.productIdentifier);
        return;
    }
    ZYR_REPORT("Unknown product response!");
    ZYR_LOG_ERROR("PurchaseCenter: Unknown product response!\n");
    closeSession();
}

void PurchaseCenter::didFailWithError(storekit::ProductsRequest&, const storekit::Error& error)
{
    ZYR_LOG_WARNING("PurchaseCenter: Failed to connect with error: %s\n", error.localizedDescription.c_str());
    closeSession();
}

void PurchaseCenter::requestDidFinish(storekit::ProductsRequest& request)
{
    request.setDelegate(nullptr);
}

void PurchaseCenter::processProductInfos(const std::vector<storekit::Product>& products)
{
    std::vector<purchase::ProductInfoResult> results(products.size());
    for (size_t i = 0; i < products.size(); ++i)
    {
        results[i].productId = engineText(products[i].productIdentifier);
        results[i].title = SimpleString<256>::fromFormat("%.255s", products[i].localizedTitle.c_str());
        results[i].price = SimpleString<128>::fromFormat(
            "%.127s", storekit::formatPrice(products[i].price, products[i].priceLocale).c_str());
    }
    mResponseProcessed = true;
    if (mRequestProductInfoFinishCallback)
        mRequestProductInfoFinishCallback(int32_t(results.size()), results.data());
}

void PurchaseCenter::updatedTransactions(storekit::PaymentQueue& queue,
                                         const std::vector<storekit::TransactionRef>& transactions)
{
    if (mMode == mRestore)
    {
        collectRestoredProducts(transactions);
        return;
    }
    if (mMode == mPurchase)
    {
        processPurchaseTransactions(transactions);
        return;
    }
    bool collectAgain = false;
    for (const storekit::TransactionRef& transaction : transactions)
    {
        // One held since it was being bought counts once it is bought.
        collectAgain = collectAgain || reportable(transaction->state);
        if (std::find(mForgottenPurchases.begin(), mForgottenPurchases.end(), transaction) != mForgottenPurchases.end())
            continue;
        if (transaction->state == storekit::Failed)
        {
            queue.finishTransaction(transaction);
            continue;
        }
        ZYR_LOG_INFO("PurchaseCenter: Unknown transaction '%s' with state %ld found, add to forgotten...\n",
                     transaction->productIdentifier.c_str(), long(transaction->state));
        mForgottenPurchases.push_back(transaction);
    }
    if (mForgottenPurchasesChecked && collectAgain)
        purchase::collectForgotten();
}

bool PurchaseCenter::processPurchaseTransactions(const std::vector<storekit::TransactionRef>& transactions)
{
    storekit::PaymentQueue& queue = storekit::PaymentQueue::defaultQueue();
    std::vector<purchase::StoreResult> results;
    std::vector<storekit::TransactionRef> toFinish;
    for (const storekit::TransactionRef& transaction : transactions)
    {
        purchase::StoreResult result;
        switch (transaction->state)
        {
        case storekit::Purchased:
            result.status = purchase::ssPurchased;
            break;
        case storekit::Failed:
            result.status = purchase::ssFailed;
            ZYR_LOG_WARNING("PurchaseCenter: transaction with name '%s' failed with error: '%s'\n",
                            transaction->productIdentifier.c_str(), transaction->error.localizedDescription.c_str());
            break;
        case storekit::Restored:
            result.status = purchase::ssRestored;
            break;
        case storekit::Purchasing:
        case storekit::Deferred:
            continue;
        default:
            ZYR_REPORT("Unknown transaction state!");
            continue;
        }
        result.product = engineText(transaction->productIdentifier);
        result.receipt = transaction->receipt.data();
        result.receiptLength = uint32_t(transaction->receipt.size());
        const bool sessionProduct = mMode == mPurchase && transaction->productIdentifier == mProductId;
        if (sessionProduct)
        {
            result.itemName = engineText(mItemName);
            mResponseProcessed = true;
        }
        results.push_back(result);
        // A purchased consumable stays in the queue until it is consumed.
        if (transaction->state == storekit::Failed || (sessionProduct && !mItemIsConsumable))
            toFinish.push_back(transaction);
    }
    // The results point at the receipts: the transactions are finished after the callback.
    const std::vector<storekit::TransactionRef> keep = transactions;
    const bool reported = !results.empty() && mFinishCallback;
    if (reported)
        mFinishCallback(int32_t(results.size()), results.data());
    for (const storekit::TransactionRef& transaction : toFinish)
        queue.finishTransaction(transaction);
    if (mResponseProcessed && mMode == mPurchase)
        closeSession();
    return reported;
}

void PurchaseCenter::collectRestoredProducts(const std::vector<storekit::TransactionRef>& transactions)
{
    storekit::PaymentQueue& queue = storekit::PaymentQueue::defaultQueue();
    for (const storekit::TransactionRef& transaction : transactions)
    {
        if (transaction->state == storekit::Restored)
            mRestoredProducts.push_back({transaction->productIdentifier, transaction->receipt});
        if (transaction->state != storekit::Purchasing)
            queue.finishTransaction(transaction);
    }
}

void PurchaseCenter::restoreCompletedTransactionsFinished(storekit::PaymentQueue&)
{
    ZYR_LOG_INFO("PurchaseCenter: Transactions restore finished!\n");
    if (mMode == mRestore)
        processRestoredProducts();
}

void PurchaseCenter::restoreCompletedTransactionsFailed(storekit::PaymentQueue&, const storekit::Error& error)
{
    ZYR_LOG_WARNING("PurchaseCenter: Transactions restore finished with error: '%s'!\n",
                    error.localizedDescription.c_str());
    if (mMode == mRestore)
        processRestoredProducts();
    mErrorAlert = std::make_unique<uikit::AlertView>("Error", error.localizedDescription, "Ok");
    mErrorAlert->show();
}

void PurchaseCenter::processRestoredProducts()
{
    std::vector<purchase::StoreResult> results(mRestoredProducts.size());
    for (size_t i = 0; i < mRestoredProducts.size(); ++i)
    {
        results[i].status = purchase::ssRestored;
        results[i].product = engineText(mRestoredProducts[i].product);
        results[i].receipt = mRestoredProducts[i].receipt.data();
        results[i].receiptLength = uint32_t(mRestoredProducts[i].receipt.size());
    }
    mResponseProcessed = true;
    ::platform::ResultCallback callback = mFinishCallback;
    if (callback)
        callback(int32_t(results.size()), results.data());
    mRestoredProducts.clear();
    closeSession();
}

bool PurchaseCenter::shouldAddStorePayment(storekit::PaymentQueue&, const std::string&, const storekit::Product&)
{
    return true;
}
}  // namespace zyr_ios
