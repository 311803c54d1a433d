/*
 * Connects the engine's C-style analytics, crash and consent callbacks to service objects held by
 * one live instance. Construction publishes the instance, installs the static slot functions, and
 * then either waits for the consent service or goes straight on to setting the services up. A
 * later engine call enters through a static slot, which checks its arguments, and goes on to a
 * member function that finds the service by kind and returns its answer. Attribution data travels
 * the other way, from a service to the engine's callback, and is stored while no callback is
 * installed.
 */
#include "ios/services/analytics/AnalyticsCenter.h"

#include "core/Assert.h"
#include "ios/app/ZyrViewController.h"
#include "uikit/Application.h"

#include <cctype>

namespace zyr_ios
{
namespace
{
AnalyticsCenter* gInstance = nullptr;

bool given(const char* text)
{
    return text != nullptr;
}

// Stricter than `given`: an event or parameter name must have at least one character, while values
// and parameter lists may be empty as long as they are not null.
bool named(const char* name)
{
    return name != nullptr && name[0] != '\0';
}

// The table's slot 76 answers nothing; the centre's answer is for its callers.
void installedLogPurchase(int32_t kind, const char* name, const char* productId, double usdAmount,
                          const char* transactionId, const char* additionalParams)
{
    AnalyticsCenter::slotLogPurchase(kind, name, productId, usdAmount, transactionId, additionalParams);
}
}  // namespace

// Cuts the text at every bar and pairs neighbouring parts, so "a|1|b" becomes the parts a, 1, b
// and yields only {a, 1}. Repeated names stay as separate pairs in their original order, and there
// is no escape for a bar inside a value.
std::vector<std::pair<std::string, std::string>> splitParams(const char* text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!text)
        return pairs;
    std::vector<std::string> parts;
    const std::string all(text);
    size_t start = 0;
    for (;;)
    {
        const size_t bar = all.find('|', start);
        // The rest after the last bar counts as a part too, even when empty: "a|" gives "a" and
        // "", hence the pair {a, ""}, while "" gives a single empty part and no pair.
        parts.push_back(all.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

// Without a consent service the completion runs before this constructor returns, so it cannot rely
// on the caller's own pointer to the centre being assigned yet; `get()` already works by then.
AnalyticsCenter::AnalyticsCenter(std::vector<std::unique_ptr<AnalyticsService>> services,
                                 std::unique_ptr<CrashlyticsService> crashlyticsService,
                                 std::unique_ptr<ConsentService> consentService, const LaunchOptions& launchOptions,
                                 Completion completeHandler)
    : mServices(std::move(services)), mCrashlyticsService(std::move(crashlyticsService)),
      mConsentService(std::move(consentService)), mLaunchOptions(std::make_unique<LaunchOptions>(launchOptions)),
      mCompleteHandler(std::move(completeHandler))
{
    if (gInstance)
        ZYR_FATAL_ERROR("gInstance == nil");
    // Published before the slots are filled and any service starts, because the slot functions
    // find the centre only through this pointer and a service may report news during its own
    // set-up.
    gInstance = this;

    ::platform::setCrashSetParams(slotCrashSetParams);
    ::platform::setCrashLogMessage(slotCrashLogMessage);
    ::platform::setAnalyticsLogEvent(slotLogEvent);
    ::platform::setAnalyticsLogPurchase(installedLogPurchase);
    ::platform::setAnalyticsSetCustomParam(slotSetCustomParam);
    ::platform::setAnalyticsSetConversionDataCallback(slotSetConversionDataCallback);
    ::platform::setConsentGetFlag(slotConsentGetFlag);
    ::platform::setConsentShowPreferences(slotConsentShowPreferences);

    // The consent chain runs first; its completion arrives on the main queue.
    if (mConsentService)
        mConsentService->init([this] { setupServices(); });
    else
        setupServices();
}

AnalyticsCenter::~AnalyticsCenter()
{
    ::platform::setCrashSetParams(nullptr);
    ::platform::setCrashLogMessage(nullptr);
    ::platform::setAnalyticsLogEvent(nullptr);
    ::platform::setAnalyticsLogPurchase(nullptr);
    ::platform::setAnalyticsSetCustomParam(nullptr);
    ::platform::setAnalyticsSetConversionDataCallback(nullptr);
    ::platform::setConsentGetFlag(nullptr);
    ::platform::setConsentShowPreferences(nullptr);
    // The services go while this is still the centre: the consent service's
    // late news finds no centre afterwards.
    mServices.clear();
    mConsentService.reset();
    mCrashlyticsService.reset();
    if (gInstance == this)
        gInstance = nullptr;
}

AnalyticsCenter* AnalyticsCenter::get()
{
    return gInstance;
}

// Reached from the constructor or from the consent service's completion. The crash reporter is set
// up ahead of the analytics services, and the completion comes last, when all of them have been
// set up.
void AnalyticsCenter::setupServices()
{
    if (mSetUp)
        return;
    // Raised before any service is called, so a repeated or nested consent completion returns at
    // the check above and sets nothing up twice.
    mSetUp = true;
    if (mCrashlyticsService)
        mCrashlyticsService->setup();
    for (const std::unique_ptr<AnalyticsService>& service : mServices)
        service->setup(uikit::Application::shared(), *mLaunchOptions);
    // Moved into a local so that the member is already empty when the callback runs and its
    // captures are released when this function ends. A moved-from std::function has an unspecified
    // state, which is why the member is also set to null.
    Completion completion = std::move(mCompleteHandler);
    mCompleteHandler = nullptr;
    if (completion)
        completion();
}

bool AnalyticsCenter::onOpenURL(uikit::Application* application, const std::string& url, const URLOptions& options)
{
    bool handled = false;
    // The call stands left of `||` on purpose: with `handled` first, short-circuiting would skip
    // the remaining services once one had answered true.
    for (const std::unique_ptr<AnalyticsService>& service : mServices)
        handled = service->onOpenURL(application, url, options) || handled;
    return handled;
}

bool AnalyticsCenter::onContinueUserActivity(uikit::Application* application, const UserActivity& activity,
                                             std::function<void()> restorationHandler)
{
    bool handled = false;
    for (const std::unique_ptr<AnalyticsService>& service : mServices)
        handled = service->onContinueUserActivity(application, activity, restorationHandler) || handled;
    return handled;
}

void AnalyticsCenter::onReceiveRemoteNotification(const NotificationPayload& payload)
{
    for (const std::unique_ptr<AnalyticsService>& service : mServices)
        service->onReceiveRemoteNotification(payload);
}

void AnalyticsCenter::onActivate()
{
    for (const std::unique_ptr<AnalyticsService>& service : mServices)
        service->onActivate();
}

// With two services of one kind the earlier in the list wins, so the order given to the
// constructor decides who gets the engine's calls.
AnalyticsService* AnalyticsCenter::getService(uint32_t kind) const
{
    for (const std::unique_ptr<AnalyticsService>& service : mServices)
        if (service->getType() == kind)
            return service.get();
    return nullptr;
}

bool AnalyticsCenter::logEvent(uint32_t kind, const char* name, const char* params)
{
    AnalyticsService* service = getService(kind);
    return service && service->logEvent(name, params);
}

bool AnalyticsCenter::logPurchase(uint32_t kind, const char* name, const char* productId, double usdAmount,
                                  const char* transactionId, const char* additionalParams)
{
    AnalyticsService* service = getService(kind);
    return service && service->logPurchase(name, productId, usdAmount, transactionId, additionalParams);
}

bool AnalyticsCenter::setCustomParam(uint32_t kind, const char* name, const char* value)
{
    AnalyticsService* service = getService(kind);
    return service && service->setCustomParam(name, value);
}

void AnalyticsCenter::setConversionDataCallback(::platform::ConversionCallback callback)
{
    mConversionDataCallback = callback;
    if (!callback)
        return;
    // The store is emptied into a local before delivery, so a callback that causes new data to
    // arrive cannot disturb this loop. Each item goes back through `onConversionData`, which
    // checks the callback again: if it is removed halfway, the remaining items return to the
    // store. Delivery follows ascending kind, not order of arrival.
    std::map<uint32_t, std::string> stored;
    stored.swap(mStoredConversionData);
    for (const auto& [kind, text] : stored)
        onConversionData(kind, text);
}

void AnalyticsCenter::onConversionData(uint32_t kind, const std::string& text)
{
    // The text pointer is only good during the call, since drained items live in a local map; a
    // callback must copy what it wants to keep.
    if (mConversionDataCallback)
        mConversionDataCallback(int32_t(kind), text.c_str());
    else
        mStoredConversionData[kind] = text;
}

bool AnalyticsCenter::crashlyticsLogMessage(const char* text)
{
    return mCrashlyticsService && mCrashlyticsService->logMessage(text);
}

bool AnalyticsCenter::crashlyticsSetParams(const char* text)
{
    return mCrashlyticsService && mCrashlyticsService->setParams(text);
}

bool AnalyticsCenter::consentGetFlag(int32_t flag)
{
    return mConsentService && mConsentService->getFlagValue(flag);
}

void AnalyticsCenter::consentShowPreferences()
{
    if (mConsentService)
        mConsentService->showPreferences();
}

bool AnalyticsCenter::getConsentFlagValue(int32_t flag)
{
    return consentGetFlag(flag);
}

std::set<std::string> AnalyticsCenter::getConsentEnabledVendorsIds()
{
    return mConsentService ? mConsentService->getEnabledVendorsIds() : std::set<std::string>();
}

void AnalyticsCenter::setLaunchStepInfo(const std::string& text)
{
    std::string line = "launch_step_";
    // `tolower` is undefined for negative values other than EOF, and a plain char may be negative
    // for non-ASCII bytes, hence the cast.
    for (char c : text)
        line += c == ' ' ? '_' : char(std::tolower(static_cast<unsigned char>(c)));
    crashlyticsLogMessage(line.c_str());
}

int32_t AnalyticsCenter::slotLogEvent(int32_t kind, const char* name, const char* params)
{
    if (!gInstance || !named(name) || !given(params))
        return 0;
    return gInstance->logEvent(uint32_t(kind), name, params);
}

bool AnalyticsCenter::slotLogPurchase(int32_t kind, const char* name, const char* productId, double usdAmount,
                                      const char* transactionId, const char* additionalParams)
{
    if (!gInstance || !named(name) || !given(productId) || !given(transactionId) || !given(additionalParams))
        return false;
    return gInstance->logPurchase(uint32_t(kind), name, productId, usdAmount, transactionId, additionalParams);
}

int32_t AnalyticsCenter::slotSetCustomParam(int32_t kind, const char* name, const char* value)
{
    if (!gInstance || !named(name) || !given(value))
        return 0;
    return gInstance->setCustomParam(uint32_t(kind), name, value);
}

// A null callback is accepted and answers 1: it uninstalls the current one, and later data is
// stored again. An answer of 0 means that nothing was remembered, so the callback has to be
// installed again once a centre exists.
int32_t AnalyticsCenter::slotSetConversionDataCallback(::platform::ConversionCallback callback)
{
    if (!gInstance)
        return 0;
    gInstance->setConversionDataCallback(callback);
    return 1;
}

// The return value says nothing about the flag; the caller has to read `out`, which may be null. A
// missing centre, a missing consent service and a refused flag all read as 0.
int32_t AnalyticsCenter::slotConsentGetFlag(int32_t flag, uint8_t* out)
{
    const bool value = gInstance && gInstance->consentGetFlag(flag);
    if (out)
        *out = value ? 1 : 0;
    return 1;
}

int32_t AnalyticsCenter::slotConsentShowPreferences()
{
    if (gInstance)
        gInstance->consentShowPreferences();
    return 1;
}

int32_t AnalyticsCenter::slotCrashSetParams(const char* text)
{
    if (!gInstance || !named(text))
        return 0;
    return gInstance->crashlyticsSetParams(text);
}

int32_t AnalyticsCenter::slotCrashLogMessage(const char* text)
{
    if (!gInstance || !named(text))
        return 0;
    return gInstance->crashlyticsLogMessage(text);
}
}  // namespace zyr_ios
