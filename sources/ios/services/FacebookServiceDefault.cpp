/*
 * Forwards launch, activation and URL opening to the shared social client. During setup it also
 * asks the platform's consent callback whether advertiser tracking may be on.
 */
#include "FacebookServiceDefault.h"

#include "core/PlatformCallbacks.h"
#include "services/SocialClient.h"

namespace
{
// The consent questions the social client's tracking follows.
constexpr int32_t kIsConsentRequired = 0;
constexpr int32_t kHasAcceptedPersonalizedAdvertising = 2;

bool consentFlag(int32_t flag)
{
    // Starts at 0, so a flag that nobody answers reads as false.
    uint8_t value = 0;
    platform::consentGetFlag(flag, &value);
    return value != 0;
}
}  // namespace

std::unique_ptr<FacebookServiceDefault> FacebookServiceDefault::create()
{
    return std::make_unique<FacebookServiceDefault>();
}

zyr_ios::FacebookService* FacebookServiceDefault::setup(zyr_ios::FacebookServiceDelegate* delegate, uikit::Application*,
                                                        const zyr_ios::LaunchOptions&, uikit::ViewController* rootVC)
{
    // Both pointers are only kept for the accessors; this class does not delete them.
    mDelegate = delegate;
    mRootVC = rootVC;
    services::SocialClient& client = services::SocialClient::shared();
    client.applicationDidFinishLaunching();
    // When consent is not required the setter is not called at all, so the client keeps its own
    // default.
    if (consentFlag(kIsConsentRequired))
        client.setAdvertiserTrackingEnabled(consentFlag(kHasAcceptedPersonalizedAdvertising));
    return this;
}

void FacebookServiceDefault::onActivate()
{
    services::SocialClient::shared().activateApp();
}

bool FacebookServiceDefault::handleOpenURL(uikit::Application*, const std::string& url, const std::string&)
{
    return services::SocialClient::shared().openURL(url);
}
