#pragma once

#include "ios/services/social/FacebookService.h"

#include <memory>

// The game's social service: it starts the social network's client (launch,
// URL opening, app-activation events, advertiser tracking by consent) but
// offers no sign-in or sharing, so every action is refused.
class FacebookServiceDefault : public zyr_ios::FacebookService
{
public:
    static std::unique_ptr<FacebookServiceDefault> create();

    FacebookService* setup(zyr_ios::FacebookServiceDelegate* delegate, uikit::Application* application,
                           const zyr_ios::LaunchOptions& options, uikit::ViewController* rootVC) override;
    void onActivate() override;
    bool handleOpenURL(uikit::Application* application, const std::string& url,
                       const std::string& sourceApplication) override;
    bool login() override { return false; }
    bool logout() override { return false; }
    bool share(const std::string&, const std::string&) override { return false; }

    zyr_ios::FacebookServiceDelegate* delegate() const { return mDelegate; }
    uikit::ViewController* rootVC() const { return mRootVC; }

private:
    zyr_ios::FacebookServiceDelegate* mDelegate = nullptr;
    uikit::ViewController* mRootVC = nullptr;
};
