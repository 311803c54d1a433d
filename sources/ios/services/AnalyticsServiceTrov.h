#pragma once

#include "ios/services/analytics/AnalyticsService.h"
#include "services/TrovKit.h"

#include <memory>

namespace qor
{
// Analytics kind 4 on the publisher's services kit and its attribution
// module: custom events by name, the account id as the kit's user id,
// invite links, the application's entries, and the attribution module's
// conversion data handed to the analytics centre.
class AnalyticsServiceTrov : public zyr_ios::AnalyticsService, public services::trov::AttributionDelegate
{
public:
    static constexpr uint32_t kType = 4;
    static std::unique_ptr<AnalyticsServiceTrov> create();
    ~AnalyticsServiceTrov() override;

    uint32_t getType() const override { return kType; }
    void setup(uikit::Application* application, const zyr_ios::LaunchOptions& options) override;
    void onActivate() override {}
    bool logEvent(const char* name, const char* params) override;
    // The kit tracks payments itself: nothing is sent.
    bool logPurchase(const char*, const char*, double, const char*, const char*) override { return true; }
    bool setCustomParam(const char* name, const char* value) override;
    // The answer arrives on the module's own thread; `handler` runs on the main queue.
    bool generateInviteLink(const std::map<std::string, std::string>& params,
                            zyr_ios::InviteLinkHandler handler) override;
    bool onContinueUserActivity(uikit::Application* application, const zyr_ios::UserActivity& activity,
                                std::function<void()> restorationHandler) override;
    bool onOpenURL(uikit::Application* application, const std::string& url,
                   const zyr_ios::URLOptions& options) override;
    void onReceiveRemoteNotification(const zyr_ios::NotificationPayload&) override {}

    void onConversionDataSuccess(const nlohmann::json& data) override;
    void onAppOpenAttribution(const nlohmann::json& data) override;

    // The attribution dictionary as pretty-printed JSON; empty when it
    // cannot be written (a text that is not UTF-8).
    static std::string conversionText(const nlohmann::json& data);
};
}  // namespace qor
