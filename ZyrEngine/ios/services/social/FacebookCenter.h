#pragma once

#include "core/PlatformCallbacks.h"
#include "ios/services/social/FacebookService.h"

#include <memory>
#include <string>

namespace zyr_ios
{
// Connects the engine to a social service: sign-in, sign-out and sharing,
// one action at a time, the result handed back as an XML property list
// through the completion the engine passed (slots 36 to 38). An action runs
// until its result arrives or the application becomes active again. One
// instance; main thread only.
class FacebookCenter : public FacebookServiceDelegate
{
public:
    FacebookCenter(std::unique_ptr<FacebookService> service, const LaunchOptions& options,
                   uikit::ViewController* rootVC);
    ~FacebookCenter() override;
    FacebookCenter(const FacebookCenter&) = delete;
    FacebookCenter& operator=(const FacebookCenter&) = delete;

    static FacebookCenter* get();

    void onActivate();
    bool handleOpenURL(uikit::Application* application, const std::string& url, const std::string& sourceApplication);
    bool login(::platform::SocialCallback callback);
    bool logout(::platform::SocialCallback callback);
    bool share(const std::string& text, const std::string& message, ::platform::SocialCallback callback);
    void onActionResult(uint64_t action, bool result, const plist::Element* data) override;

    FacebookService* service() const { return mService.get(); }
    uint64_t currentAction() const { return mCurrentAction; }
    bool canChangeAction() const { return mCanChangeAction; }

private:
    bool start(uint64_t action, ::platform::SocialCallback callback);

    std::unique_ptr<FacebookService> mService;
    uint64_t mCurrentAction = faNone;
    bool mCanChangeAction = true;
    ::platform::SocialCallback mCompleteCallback = nullptr;
};
}  // namespace zyr_ios
