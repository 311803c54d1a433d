/*
 * Connects the engine's social callbacks to a single service object. A slot function forwards to
 * the one instance, start() notes the action and its completion, and the service is then asked to
 * begin. The result comes back through onActionResult(), which turns the data into bytes and calls
 * the completion. mCanChangeAction is the gate: start() closes it, and a matching result or
 * onActivate() opens it. Without a service no slot is filled and every action is refused.
 */
#include "ios/services/social/FacebookCenter.h"

#include "core/Assert.h"
#include "core/Memory.h"
#include "core/plist/Plist.h"
#include "ios/app/ZyrViewController.h"
#include "uikit/Application.h"

namespace zyr_ios
{
namespace
{
FacebookCenter* msInstance = nullptr;

int32_t slotLogin(::platform::SocialCallback callback)
{
    return msInstance && msInstance->login(callback);
}

int32_t slotLogout(::platform::SocialCallback callback)
{
    return msInstance && msInstance->logout(callback);
}

int32_t slotShare(const char* text, const char* message, ::platform::SocialCallback callback)
{
    // Checked before start(), so a share without text does not make the centre busy.
    if (!text || !*text || !msInstance)
        return 0;
    return msInstance->share(text, message ? message : "", callback);
}
}  // namespace

FacebookCenter::FacebookCenter(std::unique_ptr<FacebookService> service, const LaunchOptions& options,
                               uikit::ViewController* rootVC)
    : mService(std::move(service))
{
    // A second centre would take over the instance and the slots while the first one still lived.
    ZYR_FATAL_CHECK(!msInstance);
    msInstance = this;
    if (mService)
    {
        ::platform::setSocialLogin(slotLogin);    // 36
        ::platform::setSocialLogout(slotLogout);  // 37
        ::platform::setSocialShare(slotShare);    // 38
    }
    mCurrentAction = faNone;
    mCanChangeAction = true;
    // Comes last, so slots and state are ready if the service calls its delegate during setup.
    if (mService)
        mService->setup(this, uikit::Application::shared(), options, rootVC);
}

FacebookCenter::~FacebookCenter()
{
    if (msInstance != this)
        return;
    if (mService)
    {
        ::platform::setSocialLogin(nullptr);
        ::platform::setSocialLogout(nullptr);
        ::platform::setSocialShare(nullptr);
    }
    msInstance = nullptr;
}

FacebookCenter* FacebookCenter::get()
{
    return msInstance;
}

void FacebookCenter::onActivate()
{
    // Only the gate opens. The action and its completion stay, so a late result is still delivered
    // unless a new start has replaced them.
    mCanChangeAction = true;
    if (mService)
        mService->onActivate();
}

bool FacebookCenter::handleOpenURL(uikit::Application* application, const std::string& url,
                                   const std::string& sourceApplication)
{
    return mService && mService->handleOpenURL(application, url, sourceApplication);
}

bool FacebookCenter::start(uint64_t action, ::platform::SocialCallback callback)
{
    if (!mService || !mCanChangeAction)
        return false;
    mCompleteCallback = callback;
    mCurrentAction = action;
    // A start the service refuses leaves the centre busy until the next activation.
    mCanChangeAction = false;
    return true;
}

bool FacebookCenter::login(::platform::SocialCallback callback)
{
    return start(faLogin, callback) && mService->login();
}

bool FacebookCenter::logout(::platform::SocialCallback callback)
{
    return start(faLogout, callback) && mService->logout();
}

bool FacebookCenter::share(const std::string& text, const std::string& message, ::platform::SocialCallback callback)
{
    return start(faShare, callback) && mService->share(text, message);
}

void FacebookCenter::onActionResult(uint64_t action, bool result, const plist::Element* data)
{
    if (action != mCurrentAction)
        return;
    uint32_t length = 0;
    uint8_t* bytes = data ? plist::save(data, false, &length) : nullptr;
    // Taken out and cleared before the call, so the completion may start the next action without
    // having its state wiped afterwards.
    const ::platform::SocialCallback callback = mCompleteCallback;
    mCompleteCallback = nullptr;
    mCurrentAction = faNone;
    mCanChangeAction = true;
    if (callback)
        callback(result, bytes, bytes ? length : 0);
    // The bytes live only as long as the call, so a completion must copy what it wants to keep.
    zyr_free(bytes);
}
}  // namespace zyr_ios
