#pragma once

#include "uikit/Application.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zyr_ios
{
struct LaunchOptions;

// What the application was asked to continue (a handoff or a universal
// link), the options of an URL opening and a remote notification's payload,
// as the system hands them over.
using UserActivity = uikit::UserActivity;
using URLOptions = uikit::URLOptions;
using NotificationPayload = uikit::NotificationPayload;
using InviteLinkHandler = std::function<void(bool success, const std::string& link)>;

// One outside analytics service behind the analytics centre. Texts given as
// null pointers are missing; the centre never passes null, other callers may.
class AnalyticsService
{
public:
    virtual ~AnalyticsService() = default;
    // The kind the engine names in its analytics calls.
    virtual uint32_t getType() const = 0;
    virtual void setup(uikit::Application* application, const LaunchOptions& options) = 0;
    virtual void onActivate() = 0;
    // `params`: keys and values alternating, separated by "|".
    virtual bool logEvent(const char* name, const char* params) = 0;
    virtual bool logPurchase(const char* name, const char* productId, double usdAmount, const char* transactionId,
                             const char* additionalParams) = 0;
    virtual bool setCustomParam(const char* name, const char* value) = 0;
    virtual bool generateInviteLink(const std::map<std::string, std::string>& params, InviteLinkHandler handler) = 0;
    virtual bool onContinueUserActivity(uikit::Application* application, const UserActivity& activity,
                                        std::function<void()> restorationHandler) = 0;
    virtual bool onOpenURL(uikit::Application* application, const std::string& url, const URLOptions& options) = 0;
    virtual void onReceiveRemoteNotification(const NotificationPayload& payload) = 0;
};

// The crash reporter.
class CrashlyticsService
{
public:
    virtual ~CrashlyticsService() = default;
    virtual void setup() = 0;
    virtual bool setParams(const char* text) = 0;
    virtual bool logMessage(const char* text) = 0;
};

// The consent questions the engine and the scripts ask.
enum ConsentFlag : int32_t
{
    IsConsentRequired = 0,
    HasAcceptedAdvertising = 1,
    HasAcceptedPersonalizedAdvertising = 2,
    IsGDPRShown = 3,
    CanShowConsentPreferences = 4,
};

// The consent chain that runs before anything else of the game starts, and
// the consent answers afterwards.
class ConsentService
{
public:
    virtual ~ConsentService() = default;
    // Starts the chain; `completion` runs once, on the main queue, when it ends.
    virtual void init(std::function<void()> completion) = 0;
    virtual void showPreferences() = 0;
    virtual bool getFlagValue(int32_t flag) = 0;
    virtual std::set<std::string> getEnabledVendorsIds() = 0;
};

// The pairs of a parameter text: keys and values alternating, separated by
// "|", read from the start; an odd last element is ignored. Null: none.
std::vector<std::pair<std::string, std::string>> splitParams(const char* text);
}  // namespace zyr_ios
