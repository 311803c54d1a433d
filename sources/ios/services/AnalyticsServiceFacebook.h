/*
 * Declares an analytics service in which two operations do work, logging an event and logging a
 * purchase; the other entries of the interface are answered inline, doing nothing or returning
 * false.
 */
#pragma once

#include "ios/services/analytics/AnalyticsService.h"

#include <memory>

namespace qor
{
// Analytics kind 3 on the social network's app events: events by name
// (parameters not sent) and purchases in US dollars.
class AnalyticsServiceFacebook : public zyr_ios::AnalyticsService
{
public:
    static constexpr uint32_t kType = 3;
    static std::unique_ptr<AnalyticsServiceFacebook> create();

    uint32_t getType() const override { return kType; }
    // Nothing to prepare: logging calls free functions and reads no member, so this class keeps no
    // order between setup and the first event.
    void setup(uikit::Application*, const zyr_ios::LaunchOptions&) override {}
    void onActivate() override {}
    bool logEvent(const char* name, const char* params) override;
    bool logPurchase(const char* name, const char* productId, double usdAmount, const char* transactionId,
                     const char* additionalParams) override;
    // False for each name, since nothing is stored or forwarded.
    bool setCustomParam(const char*, const char*) override { return false; }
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
