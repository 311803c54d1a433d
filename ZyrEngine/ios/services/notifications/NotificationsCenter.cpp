#include "ios/services/notifications/NotificationsCenter.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "foundation/Device.h"
#include "ios/app/ZyrAppDelegate.h"
#include "ios/app/ZyrViewController.h"
#include "ios/services/analytics/AnalyticsCenter.h"
#include "launch/LaunchParameters.h"
#include "notifications/NotificationCenter.h"
#include "uikit/Application.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace zyr_ios
{
namespace
{
NotificationsCenter* msInstance = nullptr;

void postToMain(std::function<void()> action)
{
    uikit::Application::postToSharedMainQueue(std::move(action));
}

int32_t slotRegisterForPush(::platform::PushTokenCallback callback)
{
    return msInstance && msInstance->registerForPushNotification(callback);
}

int32_t slotSchedule(const char* message, const char* action, int32_t delaySeconds, int32_t tag, bool withSound,
                     bool withVibrate, const char* icon)
{
    return msInstance && msInstance->scheduleLocalNotification(message, action, delaySeconds, tag, withSound,
                                                               withVibrate, icon ? icon : "");
}

void slotCancel(int32_t tag)
{
    if (msInstance)
        msInstance->cancelLocalNotification(tag);
}

void slotCancelAll()
{
    if (msInstance)
        msInstance->cancelAllLocalNotifications();
}

void slotSetAvailabilityCallback(::platform::AvailabilityCallback callback)
{
    if (msInstance)
        msInstance->setNotificationsAvailabilityCallback(callback);
}

// Registration answers come back through the application delegate, as the
// system's do; without one they reach the centre itself.
void onRemoteRegistration(const std::string& tokenDescription, const std::string& error)
{
    ZyrAppDelegate* delegate = ZyrAppDelegate::current();
    if (!error.empty())
    {
        if (delegate)
            delegate->didFailToRegisterForRemoteNotifications(error);
        else if (msInstance)
            msInstance->didFailToRegisterForRemoteNotificationsWithError(error);
        return;
    }
    if (delegate)
        delegate->didRegisterForRemoteNotifications(tokenDescription);
    else if (msInstance)
        msInstance->didRegisterForRemoteNotificationsWithDeviceToken(tokenDescription);
}
}  // namespace

void NotificationsCenter::setUpDevicePermission()
{
    static const std::pair<const char*, notifications::Settings> kPermissions[] = {
        {"allowed", {2, 2}}, {"denied", {1, 1}}, {"not_determined", {0, 0}}};
    std::string source;
    const std::string* value = launch::LaunchParameters::process().find(kPermissionParameter);
    if (value)
        source = std::string("launch parameter '") + kPermissionParameter + "'";
    else
    {
        const auto& info = foundation::mainBundle().info;
        auto found = info.find(kPermissionInfoKey);
        if (found != info.end())
        {
            value = &found->second;
            source = std::string("info property list's '") + kPermissionInfoKey + "'";
        }
    }
    if (!value)
        return;  // the device keeps what it had: not determined on a fresh install
    const auto* known = std::find_if(std::begin(kPermissions), std::end(kPermissions),
                                     [&](const auto& p) { return *value == p.first; });
    if (known == std::end(kPermissions))
    {
        ZYR_LOG_WARNING("Notification permission '%s' of the %s is none of allowed, denied and not_determined; "
                        "the device's own is kept\n",
                        value->substr(0, 64).c_str(), source.c_str());
        return;
    }
    ZYR_LOG_INFO("Notification permission '%s' set by the %s\n", known->first, source.c_str());
    notifications::setSettings(known->second);
}

NotificationsCenter::NotificationsCenter(const LaunchOptions& options)
{
    if (msInstance)
        ZYR_FATAL_ERROR("!msInstance");
    msInstance = this;
    ::platform::setRegisterForPushNotifications(slotRegisterForPush);
    ::platform::setScheduleLocalNotification(slotSchedule);
    ::platform::setCancelLocalNotification(slotCancel);
    ::platform::setCancelAllLocalNotifications(slotCancelAll);
    ::platform::setSetNotificationsAvailabilityCallback(slotSetAvailabilityCallback);
    notifications::UserNotificationCenter::current().setDelegate(this);
    if (uikit::Application* application = uikit::Application::shared())
        application->setApplicationIconBadgeNumber(0);
    mLaunchedByRemoteNotification = options.remoteNotification;
}

NotificationsCenter::~NotificationsCenter()
{
    ::platform::setRegisterForPushNotifications(nullptr);
    ::platform::setScheduleLocalNotification(nullptr);
    ::platform::setCancelLocalNotification(nullptr);
    ::platform::setCancelAllLocalNotifications(nullptr);
    ::platform::setSetNotificationsAvailabilityCallback(nullptr);
    notifications::UserNotificationCenter& centre = notifications::UserNotificationCenter::current();
    if (centre.delegate() == this)
        centre.setDelegate(nullptr);
    if (msInstance == this)
        msInstance = nullptr;
}

NotificationsCenter* NotificationsCenter::get()
{
    return msInstance;
}

void NotificationsCenter::onActivate()
{
    if (!mLaunchedByRemoteNotification.is_null())
    {
        const NotificationPayload launched = std::move(mLaunchedByRemoteNotification);
        mLaunchedByRemoteNotification = nullptr;
        didReceiveRemoteNotification(launched);
    }
    checkForNotificationsAvailable();
}

void NotificationsCenter::checkForNotificationsAvailable()
{
    notifications::getNotificationSettings([](const notifications::Settings& settings) {
        // On the settings' own thread.
        const bool allowed = settings.authorizationStatus == 2 && settings.alertSetting == 2;
        postToMain([allowed] {
            NotificationsCenter* centre = msInstance;
            if (!centre || allowed == centre->mCanSendNotifications)
                return;
            centre->mCanSendNotifications = allowed;
            if (centre->mNotificationsAvailabilityCallback)
                centre->mNotificationsAvailabilityCallback(allowed);
        });
    });
}

void NotificationsCenter::setNotificationsAvailabilityCallback(::platform::AvailabilityCallback callback)
{
    mNotificationsAvailabilityCallback = callback;
    if (callback)
        callback(mCanSendNotifications);
}

bool NotificationsCenter::registerForPushNotification(::platform::PushTokenCallback callback)
{
    mPushRegisterCallback = callback;
    notifications::UserNotificationCenter::current().requestAuthorization(
        notifications::optionBadge | notifications::optionSound | notifications::optionAlert,
        [](bool granted, const std::string&) {
            // On the permission's own thread: the answer moves to the main queue.
            postToMain([granted] {
                if (granted)
                    notifications::registerForRemoteNotifications(onRemoteRegistration);
                else if (msInstance)
                    msInstance->onPushRegisterResult(false, "Disabled by user.");
            });
        });
    return true;
}

void NotificationsCenter::didRegisterForRemoteNotificationsWithDeviceToken(const std::string& tokenDescription)
{
    std::string token;
    for (char c : tokenDescription)
        if (c != '<' && c != '>' && c != ' ')
            token += c;
    onPushRegisterResult(true, token);
}

void NotificationsCenter::didFailToRegisterForRemoteNotificationsWithError(const std::string& error)
{
    onPushRegisterResult(false, error);
}

void NotificationsCenter::onPushRegisterResult(bool success, const std::string& tokenOrError)
{
    ::platform::PushTokenCallback callback = mPushRegisterCallback;
    if (!callback)
        return;
    mPushRegisterCallback = nullptr;
    callback(success ? 1 : 0, tokenOrError.c_str());
}

void NotificationsCenter::didReceiveRemoteNotification(const NotificationPayload& userInfo)
{
    if (AnalyticsCenter* analytics = AnalyticsCenter::get())
        analytics->onReceiveRemoteNotification(userInfo);
    // The payload is outside input: only a text id is passed on.
    const bool hasId = userInfo.is_object() && userInfo.contains("push_id") && !userInfo["push_id"].is_null();
    if (!hasId)
    {
        ZYR_LOG_WARNING("Push id is null! Ignoring notification!\n");
        return;
    }
    const NotificationPayload& id = userInfo["push_id"];
    const std::string text = id.is_string() ? id.get<std::string>() : id.dump();
    ::platform::onRemoteNotification(text.c_str());
}

void NotificationsCenter::didReceiveLocalNotification(const NotificationPayload& userInfo)
{
    int32_t tag = 0;
    if (userInfo.is_object() && userInfo.contains("tag") && userInfo["tag"].is_number_integer())
    {
        const int64_t value = userInfo["tag"].get<int64_t>();
        if (value >= INT32_MIN && value <= INT32_MAX)
            tag = int32_t(value);
    }
    ::platform::onLocalNotification(tag);
}

void NotificationsCenter::didReceiveResponse(const notifications::Request& request, std::function<void()> completion)
{
    ZYR_LOG_INFO("Local notification '%s' received (tag %d)\n", request.identifier.c_str(), request.content.tag);
    didReceiveLocalNotification(NotificationPayload{{"tag", request.content.tag}});
    if (completion)
        completion();
}

bool NotificationsCenter::scheduleLocalNotification(const char* message, const char* action, int32_t delaySeconds,
                                                    int32_t tag, bool withSound, bool, const char*)
{
    if (delaySeconds < 1 || !mCanSendNotifications)
        return false;
    notifications::Request request;
    request.identifier = std::to_string(tag);
    request.content.body = message ? message : "";
    request.content.title = action ? action : "";
    request.content.tag = tag;
    request.content.defaultSound = withSound;
    request.content.badge = 1;
    request.triggerSeconds = double(delaySeconds);
    request.repeats = false;
    notifications::UserNotificationCenter::current().addNotificationRequest(request, [](const std::string& error) {
        if (!error.empty())
            ZYR_LOG_WARNING("addNotificationRequest error: %s\n", error.c_str());
    });
    return true;
}

void NotificationsCenter::cancelLocalNotification(int32_t tag)
{
    notifications::UserNotificationCenter::current().removePendingRequests({std::to_string(tag)});
}

void NotificationsCenter::cancelAllLocalNotifications()
{
    notifications::UserNotificationCenter::current().removeAllPendingRequests();
}
}  // namespace zyr_ios
