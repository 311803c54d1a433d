#pragma once

#include "core/PlatformCallbacks.h"
#include "ios/services/analytics/AnalyticsService.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zyr_ios
{
struct LaunchOptions;

// The one hub between the engine and the outside analytics, attribution,
// crash-report and consent services. Created first of all centres by the
// view controller: it runs the consent chain, then sets the crash reporter
// and the analytics services up, and only then calls the completion that
// continues the start. It fills the engine's analytics, crash and consent
// slots (75 to 82) while it lives, routes each engine call to the service
// of the named kind and holds attribution data until the engine installs
// its callback. Main thread only.
class AnalyticsCenter
{
public:
    using Completion = std::function<void()>;

    // Only while no centre exists: a second one stops the program.
    AnalyticsCenter(std::vector<std::unique_ptr<AnalyticsService>> services,
                    std::unique_ptr<CrashlyticsService> crashlyticsService,
                    std::unique_ptr<ConsentService> consentService, const LaunchOptions& launchOptions,
                    Completion completeHandler);
    ~AnalyticsCenter();
    AnalyticsCenter(const AnalyticsCenter&) = delete;
    AnalyticsCenter& operator=(const AnalyticsCenter&) = delete;

    static AnalyticsCenter* get();

    // The application's news, for every service; the answers are OR-ed.
    bool onOpenURL(uikit::Application* application, const std::string& url, const URLOptions& options);
    bool onContinueUserActivity(uikit::Application* application, const UserActivity& activity,
                                std::function<void()> restorationHandler);
    void onReceiveRemoteNotification(const NotificationPayload& payload);
    void onActivate();

    // The first service of the kind, or null.
    AnalyticsService* getService(uint32_t kind) const;
    // The named kind's operation; false when no service has the kind.
    bool logEvent(uint32_t kind, const char* name, const char* params);
    bool logPurchase(uint32_t kind, const char* name, const char* productId, double usdAmount,
                     const char* transactionId, const char* additionalParams);
    bool setCustomParam(uint32_t kind, const char* name, const char* value);

    // Installing a callback delivers what arrived before it, the latest
    // text of each kind, and empties the store.
    void setConversionDataCallback(::platform::ConversionCallback callback);
    // Kinds: 0 non-organic install, 1 app open, 2 organic install, 3 the
    // attribution service's identifier of this installation.
    void onConversionData(uint32_t kind, const std::string& text);
    const std::map<uint32_t, std::string>& storedConversionData() const { return mStoredConversionData; }

    bool crashlyticsLogMessage(const char* text);
    bool crashlyticsSetParams(const char* text);
    bool consentGetFlag(int32_t flag);
    void consentShowPreferences();
    bool getConsentFlagValue(int32_t flag);
    std::set<std::string> getConsentEnabledVendorsIds();
    // Crash-log line "launch_step_" and the text in lower case, blanks as "_".
    void setLaunchStepInfo(const std::string& text);

    // Whether the set-up step (and so the completion) has run.
    bool isSetUp() const { return mSetUp; }

    // The slots as installed; they reach the centre of the moment. Without a
    // centre 75 to 78, 81 and 82 answer false, 79 writes false and 80 does
    // nothing, both answering true.
    static int32_t slotLogEvent(int32_t kind, const char* name, const char* params);
    static bool slotLogPurchase(int32_t kind, const char* name, const char* productId, double usdAmount,
                                const char* transactionId, const char* additionalParams);
    static int32_t slotSetCustomParam(int32_t kind, const char* name, const char* value);
    static int32_t slotSetConversionDataCallback(::platform::ConversionCallback callback);
    static int32_t slotConsentGetFlag(int32_t flag, uint8_t* out);
    static int32_t slotConsentShowPreferences();
    static int32_t slotCrashSetParams(const char* text);
    static int32_t slotCrashLogMessage(const char* text);

private:
    void setupServices();

    ::platform::ConversionCallback mConversionDataCallback = nullptr;
    std::vector<std::unique_ptr<AnalyticsService>> mServices;
    std::unique_ptr<CrashlyticsService> mCrashlyticsService;
    std::unique_ptr<ConsentService> mConsentService;
    std::map<uint32_t, std::string> mStoredConversionData;
    std::unique_ptr<LaunchOptions> mLaunchOptions;
    Completion mCompleteHandler;
    bool mSetUp = false;
};
}  // namespace zyr_ios
