#pragma once

#include "FirebaseServiceBase.h"
#include "ios/services/analytics/AnalyticsService.h"

#include <memory>

namespace qor
{
// Analytics kind 0 on the Firebase analytics kit. Every operation answers
// false and sends nothing while the kit is unconfigured.
class AnalyticsServiceFirebase : public zyr_ios::AnalyticsService, public FirebaseServiceBase
{
public:
    static constexpr uint32_t kType = 0;
    static std::unique_ptr<AnalyticsServiceFirebase> create();

    uint32_t getType() const override { return kType; }
    void setup(uikit::Application* application, const zyr_ios::LaunchOptions& options) override;
    void onActivate() override {}
    // Pairs under "item_id_for_items_array" become {"item_id": value}
    // dictionaries of an "items" array.
    bool logEvent(const char* name, const char* params) override;
    bool logPurchase(const char* name, const char* productId, double usdAmount, const char* transactionId,
                     const char* additionalParams) override;
    // "zyr_account_id" is also the user id; "zyr_session_timeout_ms" sets the
    // session time-out; every other name is a user property.
    bool setCustomParam(const char* name, const char* value) override;
    bool generateInviteLink(const std::map<std::string, std::string>&, zyr_ios::InviteLinkHandler) override
    {
        return false;
    }
    bool onContinueUserActivity(uikit::Application*, const zyr_ios::UserActivity&, std::function<void()>) override
    {
        return false;
    }
    bool onOpenURL(uikit::Application*, const std::string&, const zyr_ios::URLOptions&) override { return false; }
    void onReceiveRemoteNotification(const zyr_ios::NotificationPayload&) override {}
};
}  // namespace qor
