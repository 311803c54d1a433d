#pragma once

#include "core/PlatformCallbacks.h"
#include "storekit/StoreKit.h"

#include <memory>
#include <string>
#include <vector>

namespace uikit
{
class AlertView;
}

namespace zyr_ios
{
// The platform side of in-app purchases: the store's product requests, its
// payment queue (observed while the centre lives), restoring and finishing
// transactions, answering the engine's purchase queue through the purchase
// slots (16, 19 to 24 and 26) while it lives. One session at a time (a
// purchase, a restore, product information, forgotten purchases); every
// session calls the engine back exactly once. Main thread only.
class PurchaseCenter : public storekit::ProductsRequestDelegate, public storekit::PaymentTransactionObserver
{
public:
    enum Mode
    {
        mPurchase = 0,
        mRestore = 1,
        mProductInfo = 2,
        mForgotten = 3,
        mIdle = 4,
    };

    // Only while no centre exists: a second one stops the program.
    PurchaseCenter();
    ~PurchaseCenter() override;
    PurchaseCenter(const PurchaseCenter&) = delete;
    PurchaseCenter& operator=(const PurchaseCenter&) = delete;

    static PurchaseCenter* get();

    bool isBusy() const { return mMode < mIdle; }
    Mode mode() const { return Mode(mMode); }
    void closeSession();

    bool requestProductInfo(const std::vector<std::string>& productIds, ::platform::ResultCallback callback);
    bool startPurchase(const char* productId, const char* itemName, bool consumable,
                       ::platform::ResultCallback callback);
    bool restorePurchases(::platform::ResultCallback callback);
    bool collectForgottenPurchases(::platform::ResultCallback callback);
    bool consumePurchase(const char* productId, const char* itemName, ::platform::ResultCallback callback);
    void openSubscriptionSettings();

    size_t forgottenPurchases() const { return mForgottenPurchases.size(); }

    // The store's news.
    void didReceiveResponse(storekit::ProductsRequest& request,
                            const std::vector<storekit::Product>& products) override;
    void didFailWithError(storekit::ProductsRequest& request, const storekit::Error& error) override;
    void requestDidFinish(storekit::ProductsRequest& request) override;
    void updatedTransactions(storekit::PaymentQueue& queue,
                             const std::vector<storekit::TransactionRef>& transactions) override;
    void restoreCompletedTransactionsFailed(storekit::PaymentQueue& queue, const storekit::Error& error) override;
    void restoreCompletedTransactionsFinished(storekit::PaymentQueue& queue) override;
    bool shouldAddStorePayment(storekit::PaymentQueue& queue, const std::string& productIdentifier,
                               const storekit::Product& product) override;

private:
    struct RestoredInfo
    {
        std::string product;
        std::vector<uint8_t> receipt;
    };

    void processProductInfos(const std::vector<storekit::Product>& products);
    // Whether the engine was called back.
    bool processPurchaseTransactions(const std::vector<storekit::TransactionRef>& transactions);
    void collectRestoredProducts(const std::vector<storekit::TransactionRef>& transactions);
    void processRestoredProducts();

    std::unique_ptr<storekit::ProductsRequest> mRequest;
    int mMode = mIdle;
    ::platform::ResultCallback mRequestProductInfoFinishCallback = nullptr;
    ::platform::ResultCallback mFinishCallback = nullptr;
    bool mResponseProcessed = false;
    std::string mProductId;
    std::string mItemName;  // at most 63 characters
    bool mItemIsConsumable = false;
    std::vector<RestoredInfo> mRestoredProducts;
    std::vector<storekit::TransactionRef> mForgottenPurchases;
    bool mForgottenPurchasesChecked = false;
    std::unique_ptr<uikit::AlertView> mErrorAlert;
};
}  // namespace zyr_ios
