#pragma once

#include "ios/app/ZyrViewController.h"
#include "uikit/Application.h"
#include "uikit/View.h"

#include <memory>
#include <string>

namespace foundation
{
struct Bundle;
}

namespace zyr_ios
{
// Reads the string settings of "<resourcePath>/Info.plist" into the
// bundle's info; a list that cannot be read leaves them as they were, with
// one warning.
void loadInfoPlist(foundation::Bundle& bundle);

// The platform layer's application delegate: it owns the window, the one
// view controller and the background task, and passes every life-cycle
// message on to the controller. A game supplies its controller by
// overriding createViewController.
class ZyrAppDelegate : public uikit::ApplicationDelegate
{
public:
    explicit ZyrAppDelegate(LaunchOptions options);
    ~ZyrAppDelegate() override;

    // The delegate of the running application, or null.
    static ZyrAppDelegate* current();

    bool didFinishLaunching(uikit::Application& application) override;
    void didBecomeActive(uikit::Application& application) override;
    void willResignActive(uikit::Application& application) override;
    void didEnterBackground(uikit::Application& application) override;
    void willEnterForeground(uikit::Application& application) override;
    void didReceiveMemoryWarning(uikit::Application& application) override;
    void willTerminate(uikit::Application& application) override;
    // An URL handed to the application: offered to the analytics centre, then
    // to the social centre, both always; whether either handled it.
    bool openURL(uikit::Application& application, const std::string& url, const URLOptions& options) override;
    // An activity (a universal link): the analytics centre's answer.
    bool continueUserActivity(uikit::Application& application, const UserActivity& activity,
                              std::function<void()> restorationHandler) override;
    // Landscape only.
    uint32_t supportedInterfaceOrientations(uikit::Application& application) override;

    // The system's remote-notification messages, for the notifications
    // centre; a payload's fetch then completes with no new data.
    void didRegisterForRemoteNotifications(uikit::Application& application,
                                           const std::string& tokenDescription) override;
    void didFailToRegisterForRemoteNotifications(uikit::Application& application, const std::string& error) override;
    void didReceiveRemoteNotification(uikit::Application& application, const NotificationPayload& userInfo,
                                      std::function<void(int32_t fetchResult)> completion) override;
    void didRegisterForRemoteNotifications(const std::string& tokenDescription);
    void didFailToRegisterForRemoteNotifications(const std::string& error);
    void didReceiveRemoteNotification(const NotificationPayload& userInfo);

    // Ends the background task when one runs.
    void stopBGTask();

    // The project's controller; the base stops the program.
    virtual std::unique_ptr<ZyrViewController> createViewController();

    ZyrViewController* viewController() const { return mViewController.get(); }
    uikit::Window* window() const { return mWindow.get(); }
    // The engine view; null before launch and after termination.
    ZyrMTKView* view() const { return mViewController ? mViewController->engineView() : nullptr; }
    uint64_t backgroundTask() const { return mTaskId; }

private:
    bool pointFolders();

    LaunchOptions mOptions;
    std::unique_ptr<uikit::Window> mWindow;
    std::unique_ptr<ZyrViewController> mViewController;
    uint64_t mTaskId = uikit::Application::kBackgroundTaskInvalid;
    uikit::Application* mApplication = nullptr;
};
}  // namespace zyr_ios
