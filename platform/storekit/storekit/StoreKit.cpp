#include "storekit/StoreKit.h"

#include "uikit/Application.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace storekit
{
namespace
{
void postToMain(std::function<void()> action)
{
    uikit::Application::postToSharedMainQueue(std::move(action));
}

const Product* findProduct(const std::vector<Product>& products, const std::string& id)
{
    for (const Product& product : products)
        if (product.productIdentifier == id)
            return &product;
    return nullptr;
}

struct CurrencyFormat
{
    const char* locale;
    const char* symbol;
    bool symbolFirst;
    char decimalSeparator;
    int decimals;
};

constexpr CurrencyFormat kFormats[] = {
    {"en_US", "$", true, '.', 2},
    {"en_GB", "\xC2\xA3", true, '.', 2},
    {"de_DE", "\xE2\x82\xAC", false, ',', 2},
    {"fr_FR", "\xE2\x82\xAC", false, ',', 2},
    {"ru_RU", "\xE2\x82\xBD", false, ',', 2},
    {"ja_JP", "\xC2\xA5", true, '.', 0},
};
}  // namespace

ProductsRequest::ProductsRequest(std::set<std::string> ids) : mIds(std::move(ids)), mAlive(std::make_shared<bool>(true))
{
}

ProductsRequest::~ProductsRequest()
{
    *mAlive = false;
}

void ProductsRequest::start()
{
    PaymentQueue& queue = PaymentQueue::defaultQueue();
    std::vector<Product> products;
    for (const Product& product : queue.products())
        if (mIds.count(product.productIdentifier))
            products.push_back(product);
    std::shared_ptr<bool> alive = mAlive;
    // The error text is read at the start, as the store's answer is decided then.
    struct Snapshot
    {
        std::vector<Product> products;
        std::string error;
    };
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->products = std::move(products);
    snapshot->error = queue.requestError();
    postToMain([this, alive, snapshot] {
        if (!*alive || !mDelegate)
            return;
        if (!snapshot->error.empty())
        {
            mDelegate->didFailWithError(*this, Error{snapshot->error});
            return;
        }
        ProductsRequestDelegate* delegate = mDelegate;
        delegate->didReceiveResponse(*this, snapshot->products);
        if (*alive && mDelegate)
            mDelegate->requestDidFinish(*this);
    });
}

void ProductsRequest::cancel()
{
    *mAlive = false;
}

PaymentQueue& PaymentQueue::defaultQueue()
{
    static PaymentQueue queue;
    return queue;
}

bool PaymentQueue::canMakePayments()
{
    return defaultQueue().mCanMakePayments;
}

void PaymentQueue::addObserver(PaymentTransactionObserver* observer)
{
    if (!observer || std::find(mObservers.begin(), mObservers.end(), observer) != mObservers.end())
        return;
    mObservers.push_back(observer);
    // A new observer hears of the transactions still unfinished, as at a launch.
    if (mTransactions.empty())
        return;
    const std::vector<TransactionRef> unfinished = mTransactions;
    postToMain([this, observer, unfinished] {
        if (std::find(mObservers.begin(), mObservers.end(), observer) != mObservers.end())
            observer->updatedTransactions(*this, unfinished);
    });
}

void PaymentQueue::removeObserver(PaymentTransactionObserver* observer)
{
    mObservers.erase(std::remove(mObservers.begin(), mObservers.end(), observer), mObservers.end());
}

TransactionRef PaymentQueue::makeTransaction(const std::string& productIdentifier, int32_t state)
{
    auto transaction = std::make_shared<Transaction>();
    transaction->identifier = mNextId++;
    transaction->productIdentifier = productIdentifier;
    transaction->state = state;
    const std::string receipt = receiptFor(productIdentifier, transaction->identifier);
    transaction->receipt.assign(receipt.begin(), receipt.end());
    return transaction;
}

// Observers hear of transactions on the main queue; one that is finished by
// then is still reported, as the store reports what it had queued.
void PaymentQueue::announce(std::vector<TransactionRef> transactions)
{
    postToMain([this, transactions] {
        const std::vector<PaymentTransactionObserver*> observers = mObservers;
        for (PaymentTransactionObserver* observer : observers)
            observer->updatedTransactions(*this, transactions);
    });
}

void PaymentQueue::addPayment(const std::string& productIdentifier)
{
    mPayments.push_back(productIdentifier);
    TransactionRef transaction = makeTransaction(productIdentifier, Purchasing);
    mTransactions.push_back(transaction);
    announce({transaction});
    auto found = mOutcomes.find(productIdentifier);
    const Outcome outcome = found != mOutcomes.end() ? found->second : Outcome();
    postToMain([this, transaction, outcome] {
        transaction->state = outcome.state;
        transaction->error.localizedDescription = outcome.error;
        announce({transaction});
    });
}

void PaymentQueue::finishTransaction(const TransactionRef& transaction)
{
    auto it = std::find(mTransactions.begin(), mTransactions.end(), transaction);
    if (it == mTransactions.end())
        return;
    mTransactions.erase(it);
    mFinished.push_back(transaction);
}

void PaymentQueue::restoreCompletedTransactions()
{
    ++mRestores;
    std::vector<TransactionRef> restored;
    for (const std::string& id : mRestorable)
    {
        TransactionRef transaction = makeTransaction(id, Restored);
        mTransactions.push_back(transaction);
        restored.push_back(transaction);
    }
    if (!restored.empty())
        announce(restored);
    const std::string error = mRestoreError;
    postToMain([this, error] {
        const std::vector<PaymentTransactionObserver*> observers = mObservers;
        for (PaymentTransactionObserver* observer : observers)
            if (error.empty())
                observer->restoreCompletedTransactionsFinished(*this);
            else
                observer->restoreCompletedTransactionsFailed(*this, Error{error});
    });
}

TransactionRef PaymentQueue::addUnfinished(const std::string& productIdentifier, int32_t state, bool announceIt)
{
    TransactionRef transaction = makeTransaction(productIdentifier, state);
    mTransactions.push_back(transaction);
    if (announceIt)
        announce({transaction});
    return transaction;
}

void PaymentQueue::setRestorable(std::vector<std::string> productIdentifiers, std::string error)
{
    mRestorable = std::move(productIdentifiers);
    mRestoreError = std::move(error);
}

void PaymentQueue::buyOnStorePage(const std::string& productIdentifier)
{
    const Product* product = findProduct(mProducts, productIdentifier);
    const Product none{productIdentifier, "", 0, ""};
    bool add = false;
    for (PaymentTransactionObserver* observer : mObservers)
        add = observer->shouldAddStorePayment(*this, productIdentifier, product ? *product : none) || add;
    if (add)
        addPayment(productIdentifier);
}

void PaymentQueue::reset()
{
    mObservers.clear();
    mTransactions.clear();
    mFinished.clear();
    mPayments.clear();
    mProducts.clear();
    mRequestError.clear();
    mOutcomes.clear();
    mRestorable.clear();
    mRestoreError.clear();
    mCanMakePayments = true;
    mRestores = 0;
    mNextId = 1;
}

std::string formatPrice(double price, const std::string& localeIdentifier)
{
    for (const CurrencyFormat& format : kFormats)
    {
        if (localeIdentifier != format.locale)
            continue;
        char number[64];
        snprintf(number, sizeof number, "%.*f", format.decimals, price);
        std::string text(number);
        std::replace(text.begin(), text.end(), '.', format.decimalSeparator);
        return format.symbolFirst ? format.symbol + text : text + " " + format.symbol;
    }
    char number[64];
    snprintf(number, sizeof number, "%.2f", price);
    return number;
}
std::string receiptKey()
{
    const char* key = std::getenv("QOR_STORE_RECEIPT_KEY");
    return key && *key ? key : kDefaultReceiptKey;
}

std::string receiptFor(const std::string& productIdentifier, uint64_t transaction)
{
    const std::string signedPart = productIdentifier + ":" + std::to_string(transaction);
    const std::string key = receiptKey();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(signedPart.data()),
         signedPart.size(), digest, &length);
    static const char kHex[] = "0123456789abcdef";
    std::string text = "receipt:" + signedPart + ":";
    for (unsigned int i = 0; i < length; ++i)
    {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}
}  // namespace storekit
