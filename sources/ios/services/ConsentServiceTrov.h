#pragma once

#include "ios/services/analytics/AnalyticsService.h"
#include "services/ConsentPlatform.h"

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace qor
{
class ConsentServiceTrov;

// The consent platform's news that the user's consent status is known.
class ConsentServiceTrovDelegate : public services::consent::StatusDelegate
{
public:
    void didReceiveConsentStatus() override;
};

// The game's consent service: the chain that runs at launch before anything
// else of the game (the publisher kit's agreement dialog, the tracking
// request, the consent platform with its notice), then the consent answers.
//
// Threads: the tracking answer and the consent platform's handlers arrive
// on the outside packages' threads, and the platform's set-up runs on the
// tracking answer's. Those handlers touch only the atomic flags below; the
// completion is kept and called only on the main queue.
class ConsentServiceTrov : public zyr_ios::ConsentService
{
public:
    static std::unique_ptr<ConsentServiceTrov> create(const std::string& gdprHTMLPath, bool gdprOnlyEU);
    ~ConsentServiceTrov() override;

    // The service whose chain runs (set by init), or null.
    static ConsentServiceTrov* current();

    void init(std::function<void()> completion) override;
    void processGDPR();
    void processATT();
    void processTCF();
    // Any thread: the chain is over; the completion runs once, on the main queue.
    void onInitializationComplete();

    void showPreferences() override;
    bool getFlagValue(int32_t flag) override;
    std::set<std::string> getEnabledVendorsIds() override;

    bool isDidomiReady() const { return didomiIsReady; }
    void setDidomiReady() { didomiIsReady = true; }

private:
    ConsentServiceTrov(std::string gdprHTMLPath, bool gdprOnlyEU);

    bool gdprOnlyEU;
    std::atomic<bool> didomiCompleteInitizationIfError{false};
    std::atomic<bool> didomiIsReady{false};
    std::string gdprHTMLPath;
    std::function<void()> initializationCompleteCallback;  // main queue only
    std::unique_ptr<ConsentServiceTrovDelegate> consentStatusDelegate;
    std::shared_ptr<services::consent::EventListener> didomiListener;
};
}  // namespace qor
