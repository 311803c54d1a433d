#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The store: product requests, the default payment queue with its
// observers and transactions, restoring completed transactions, and the
// currency formatter of a price locale. Nothing leaves the process: what the
// store answers is scripted (products, an outcome per product, transactions
// left from an earlier run, a restorable set), and every answer arrives on
// the application's main queue as the real store's do. Main thread only.
namespace storekit
{
struct Product
{
    std::string productIdentifier;
    std::string localizedTitle;
    double price = 0;         // in the currency of the price locale
    std::string priceLocale;  // "en_US", "de_DE", ...
};

struct Error
{
    std::string localizedDescription;
};

enum TransactionState : int32_t
{
    Purchasing = 0,
    Purchased = 1,
    Failed = 2,
    Restored = 3,
    Deferred = 4,
};

struct Transaction
{
    uint64_t identifier = 0;
    std::string productIdentifier;
    int32_t state = Purchasing;
    std::vector<uint8_t> receipt;
    Error error;  // for Failed
};
using TransactionRef = std::shared_ptr<Transaction>;

class ProductsRequest;

class ProductsRequestDelegate
{
public:
    virtual ~ProductsRequestDelegate() = default;
    // The products the store knows among those asked for.
    virtual void didReceiveResponse(ProductsRequest& request, const std::vector<Product>& products) = 0;
    virtual void didFailWithError(ProductsRequest& request, const Error& error) = 0;
    virtual void requestDidFinish(ProductsRequest& request) = 0;
};

// One question for products; answered once on the main queue unless cancelled.
class ProductsRequest
{
public:
    explicit ProductsRequest(std::set<std::string> productIdentifiers);
    ~ProductsRequest();
    void setDelegate(ProductsRequestDelegate* delegate) { mDelegate = delegate; }
    ProductsRequestDelegate* delegate() const { return mDelegate; }
    const std::set<std::string>& productIdentifiers() const { return mIds; }
    void start();
    void cancel();

private:
    std::set<std::string> mIds;
    ProductsRequestDelegate* mDelegate = nullptr;
    std::shared_ptr<bool> mAlive;  // false once cancelled or destroyed
};

class PaymentQueue;

class PaymentTransactionObserver
{
public:
    virtual ~PaymentTransactionObserver() = default;
    virtual void updatedTransactions(PaymentQueue& queue, const std::vector<TransactionRef>& transactions) = 0;
    virtual void restoreCompletedTransactionsFailed(PaymentQueue& queue, const Error& error) = 0;
    virtual void restoreCompletedTransactionsFinished(PaymentQueue& queue) = 0;
    // A purchase begun on the store's own product page.
    virtual bool shouldAddStorePayment(PaymentQueue& queue, const std::string& productIdentifier,
                                       const Product& product) = 0;
};

// What the store does with a payment for a product.
struct Outcome
{
    int32_t state = Purchased;  // Purchased, Failed or Deferred
    std::string error;          // for Failed
};

class PaymentQueue
{
public:
    static PaymentQueue& defaultQueue();
    static bool canMakePayments();

    // A new observer hears of the unfinished transactions on the main queue.
    void addObserver(PaymentTransactionObserver* observer);
    void removeObserver(PaymentTransactionObserver* observer);
    // A new transaction: purchasing at once, then the product's outcome.
    void addPayment(const std::string& productIdentifier);
    // The unfinished transactions, oldest first.
    const std::vector<TransactionRef>& transactions() const { return mTransactions; }
    void finishTransaction(const TransactionRef& transaction);
    void restoreCompletedTransactions();

    // What tests script.
    void setCanMakePayments(bool can) { mCanMakePayments = can; }
    void setProducts(std::vector<Product> products) { mProducts = std::move(products); }
    const std::vector<Product>& products() const { return mProducts; }
    // Non-empty: product requests fail with this description.
    void setRequestError(std::string error) { mRequestError = std::move(error); }
    const std::string& requestError() const { return mRequestError; }
    void setOutcome(const std::string& productIdentifier, Outcome outcome) { mOutcomes[productIdentifier] = outcome; }
    // A transaction left unfinished by an earlier run: in the queue at once,
    // reported to the observers when `announce` is set.
    TransactionRef addUnfinished(const std::string& productIdentifier, int32_t state, bool announce);
    // What a restore brings back; a non-empty error fails the restore after them.
    void setRestorable(std::vector<std::string> productIdentifiers, std::string error = {});
    // The player bought on the store's page: a payment enters the queue when
    // the observers agree.
    void buyOnStorePage(const std::string& productIdentifier);

    // Records.
    const std::vector<std::string>& payments() const { return mPayments; }
    const std::vector<TransactionRef>& finished() const { return mFinished; }
    int restores() const { return mRestores; }
    // An empty queue, no observers, no script.
    void reset();

private:
    void announce(std::vector<TransactionRef> transactions);
    TransactionRef makeTransaction(const std::string& productIdentifier, int32_t state);

    std::vector<PaymentTransactionObserver*> mObservers;
    std::vector<TransactionRef> mTransactions;
    std::vector<TransactionRef> mFinished;
    std::vector<std::string> mPayments;
    std::vector<Product> mProducts;
    std::string mRequestError;
    std::map<std::string, Outcome> mOutcomes;
    std::vector<std::string> mRestorable;
    std::string mRestoreError;
    bool mCanMakePayments = true;
    uint64_t mNextId = 1;
    int mRestores = 0;
};

// Receipts carry the product, the transaction and a digest of both keyed by
// a secret the store shares with the game server's receipt check:
// "receipt:<product>:<transaction>:<HMAC-SHA256 hex>". The key is the
// environment's QOR_STORE_RECEIPT_KEY, else kDefaultReceiptKey.
constexpr const char* kDefaultReceiptKey = "qor-store-double-receipts";
std::string receiptKey();
std::string receiptFor(const std::string& productIdentifier, uint64_t transaction);

// The price as the currency formatter of the locale writes it: "$4.99",
// "4,99 €", "£4.99", "¥500"; an unknown locale gives the plain number.
std::string formatPrice(double price, const std::string& localeIdentifier);
// The store's subscription-management page.
constexpr const char* kManageSubscriptionsURL = "https://apps.apple.com/account/subscriptions";
}  // namespace storekit
