/*
 * Connects the application's messages to a project's view controller and owns the background task
 * that may outlast the active state. Launch resolves the folders, reads the bundle's settings and
 * localized strings, then builds the window and controller; the later messages go to the
 * controller or to one of its centres, and are dropped when that is absent. A file-level pointer
 * to the current delegate lets the view's plain callback reach the background task. The task id is
 * the shared state here: the invalid value means none runs, and whoever ends the task puts that
 * value back.
 */
#include "ios/app/ZyrAppDelegate.h"

#include "ios/NetworkReachability.h"
#include "ios/services/analytics/AnalyticsCenter.h"
#include "ios/services/social/FacebookCenter.h"

#include "app/App.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/file/File.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "foundation/Device.h"
#include "foundation/StringsFile.h"

#include <utility>

#include <filesystem>

namespace zyr_ios
{
namespace fs = std::filesystem;

// The string settings of the bundle's info property list; a list that
// cannot be read leaves the settings at their defaults, with one warning.
void loadInfoPlist(foundation::Bundle& bundle)
{
    const std::string path = bundle.resourcePath + "/Info.plist";
    uint32_t size = 0;
    file::ReadStatus status = file::ReadStatus::Read;
    uint8_t* bytes = file::readWhole(file::stNone, path.c_str(), &size, &status);
    if (!bytes)
    {
        // A missing list is normal and passes without a warning; the warning is for one that
        // exists but could not be read.
        if (status == file::ReadStatus::Missing)
            return;
        ZYR_LOG_WARNING("Info.plist '%s' %s; the built-in settings stay\n", path.c_str(),
                        file::describeReadStatus(status));
        return;
    }
    plist::Element* root = plist::load(bytes, size);
    // The raw bytes are released as soon as the tree is built; from here on the tree is the only
    // source, and each way out destroys it.
    zyr_free(bytes);
    if (!root || plist::getType(root) != 6)
    {
        ZYR_LOG_WARNING("Info.plist '%s' is not a dictionary; the built-in settings stay\n", path.c_str());
        plist::destroyElement(root);
        return;
    }
    for (uint32_t i = 0; i < plist::getNumElems(root); ++i)
    {
        const plist::Elem child = plist::getElemByIndex(root, i);
        // A nameless child (a binary dictionary may hold one) is no setting.
        const char* name = plist::getName(child);
        // Children of another type are skipped. A setting already in the bundle is overwritten by
        // one of the same name, and the others stay as they were.
        if (plist::getType(child) == 4 && name)
            bundle.info[name] = plist::getString(child, "");
    }
    plist::destroyElement(root);
}

namespace
{
// Does not own the delegate; the constructor sets it and the destructor clears it.
ZyrAppDelegate* gCurrent = nullptr;

// The bundle's localized strings of the preferred language; a file that
// cannot be read leaves every key standing for its text, with one warning.
void loadLocalizedStrings(foundation::Bundle& bundle)
{
    std::string error;
    const std::string path = foundation::readLocalizedStrings(
        bundle.resourcePath, foundation::device().preferredLanguages, bundle.localizedStrings, error);
    if (!error.empty())
        ZYR_LOG_WARNING("Localized strings file '%s' %s%s; the keys stand for their texts\n", path.c_str(),
                        error.compare(0, 5, "line ") == 0 ? "does not parse at " : "", error.c_str());
}

void stopCurrentBackgroundTask()
{
    if (gCurrent)
        gCurrent->stopBGTask();
}
}  // namespace

ZyrAppDelegate::ZyrAppDelegate(LaunchOptions options) : mOptions(std::move(options))
{
    // The delegate built last becomes the current one, and the view's hook reaches it through
    // gCurrent, not through a captured pointer.
    gCurrent = this;
    ZyrView::setStopBackgroundTask(stopCurrentBackgroundTask);
}

ZyrAppDelegate::~ZyrAppDelegate()
{
    // The controller is destroyed while gCurrent and the hook are still set, so a request to stop
    // the background task during its teardown still finds this delegate.
    mViewController.reset();
    mWindow.reset();
    // If a newer delegate has taken over, its pointer and hook are left alone.
    if (gCurrent == this)
    {
        gCurrent = nullptr;
        ZyrView::setStopBackgroundTask(nullptr);
    }
}

ZyrAppDelegate* ZyrAppDelegate::current()
{
    return gCurrent;
}

// Called once per launch, after the folders are set, so an override can already use the bundle's
// resource path and the home folder.
std::unique_ptr<ZyrViewController> ZyrAppDelegate::createViewController()
{
    ZYR_FATAL_ERROR("You should override this method to create per project class!");
}

bool ZyrAppDelegate::pointFolders()
{
    std::error_code error;
    // Links are resolved before the name is tested, so it is the real folder that must be called
    // data, whatever the link to it is called.
    const fs::path data = fs::canonical(mOptions.dataFolder, error);
    if (error || !fs::is_directory(data, error))
    {
        ZYR_LOG_ERROR("Data folder '%s' not found\n", mOptions.dataFolder.c_str());
        return false;
    }
    // The engine reads its data from the bundle's "data" folder.
    if (data.filename() != "data")
    {
        ZYR_LOG_ERROR("Data folder '%s' is not named 'data'\n", mOptions.dataFolder.c_str());
        return false;
    }
    // The parent becomes the resource path, /run/bundle for /run/bundle/data. Both loaders below
    // build their file paths from it, so it has to be set before they run.
    foundation::mainBundle().resourcePath = data.parent_path().string();
    loadInfoPlist(foundation::mainBundle());
    loadLocalizedStrings(foundation::mainBundle());
    if (mOptions.homeFolder.empty())
    {
        ZYR_LOG_ERROR("No home folder for the writable storages\n");
        return false;
    }
    foundation::setHomeFolder(mOptions.homeFolder);
    if (!foundation::prepareHomeFolders())
    {
        ZYR_LOG_ERROR("Couldn't create the folders under '%s'\n", foundation::homeFolder().c_str());
        return false;
    }
    return true;
}

bool ZyrAppDelegate::didFinishLaunching(uikit::Application& application)
{
    // The folders come from the command line here, where the platform has
    // them from the sandbox; a bad one refuses the launch.
    if (!pointFolders())
        return false;
    // Before the first question: the launch's consent chain asks at once.
    configureReachability();
    // Kept for stopBGTask, which gets no application argument and does nothing until this is set.
    mApplication = &application;
    application.setStatusBarHidden(true);
    mTaskId = uikit::Application::kBackgroundTaskInvalid;
    const uikit::Screen& screen = application.screen();
    mWindow = std::make_unique<uikit::Window>(uikit::Rect::make(0, 0, screen.width, screen.height));
    mViewController = createViewController();
    // The controller makes its view and then adopts it; engineView and view below are asked only
    // after that.
    mViewController->adoptView(mViewController->createView());
    if (ZyrMTKView* view = mViewController->engineView())
        view->setProgressLogInterval(mOptions.logEverySeconds);
    mWindow->setRootViewController(mViewController.get());
    application.setRootViewController(mViewController.get());
    mWindow->addSubview(mViewController->view());
    // Runs once the view is in the window and the log interval is set, so the controller starts
    // with its view hierarchy in place.
    mViewController->initWithParams(mOptions);
    mWindow->makeKeyAndVisible();
    mWindow->setMultipleTouchEnabled(true);
    mWindow->setExclusiveTouch(true);
    return true;
}

void ZyrAppDelegate::didBecomeActive(uikit::Application& application)
{
    application.setApplicationIconBadgeNumber(0);
    // Back in the foreground the task has no more use, so it ends before the controller resumes.
    stopBGTask();
    if (mViewController)
        mViewController->onActivate();
}

void ZyrAppDelegate::willResignActive(uikit::Application& application)
{
    if (!mViewController)
        return;
    // The controller is told first, so needBGRun is asked of a controller that has already been
    // deactivated.
    mViewController->onDeactivate();
    // One task at a time: a second resign without an activation between them keeps the running
    // task, since a new id would overwrite the only record of the old one.
    if (mTaskId != uikit::Application::kBackgroundTaskInvalid)
        return;
    if (!mViewController->needBGRun())
        return;
    uikit::Application* app = &application;
    // The handler runs if the system's time limit expires. It reads mTaskId at that moment, not
    // when it is created, because the id is assigned only after this call returns. Resetting it
    // makes a later stopBGTask do nothing.
    mTaskId = application.beginBackgroundTask([this, app] {
        app->endBackgroundTask(mTaskId);
        mTaskId = uikit::Application::kBackgroundTaskInvalid;
    });
}

void ZyrAppDelegate::didRegisterForRemoteNotifications(uikit::Application&, const std::string& tokenDescription)
{
    didRegisterForRemoteNotifications(tokenDescription);
}

void ZyrAppDelegate::didFailToRegisterForRemoteNotifications(uikit::Application&, const std::string& error)
{
    didFailToRegisterForRemoteNotifications(error);
}

void ZyrAppDelegate::didReceiveRemoteNotification(uikit::Application&, const NotificationPayload& userInfo,
                                                  std::function<void(int32_t fetchResult)> completion)
{
    didReceiveRemoteNotification(userInfo);
    // Called once the centre has returned, even when there is no centre, so the system's fetch is
    // answered either way. An empty function is skipped.
    if (completion)
        completion(uikit::backgroundFetchNoData);
}

void ZyrAppDelegate::didRegisterForRemoteNotifications(const std::string& tokenDescription)
{
    if (NotificationsCenter* centre = mViewController ? mViewController->notificationsCenter() : nullptr)
        centre->didRegisterForRemoteNotificationsWithDeviceToken(tokenDescription);
}

void ZyrAppDelegate::didFailToRegisterForRemoteNotifications(const std::string& error)
{
    if (NotificationsCenter* centre = mViewController ? mViewController->notificationsCenter() : nullptr)
        centre->didFailToRegisterForRemoteNotificationsWithError(error);
}

void ZyrAppDelegate::didReceiveRemoteNotification(const NotificationPayload& userInfo)
{
    if (NotificationsCenter* centre = mViewController ? mViewController->notificationsCenter() : nullptr)
        centre->didReceiveRemoteNotification(userInfo);
}

// May be called at any time and repeatedly: after the first call the id is invalid and the next
// one returns at once.
void ZyrAppDelegate::stopBGTask()
{
    if (mTaskId == uikit::Application::kBackgroundTaskInvalid || !mApplication)
        return;
    mApplication->endBackgroundTask(mTaskId);
    mTaskId = uikit::Application::kBackgroundTaskInvalid;
}

void ZyrAppDelegate::didEnterBackground(uikit::Application&)
{
    if (mViewController)
        mViewController->onEnterBackground();
}

void ZyrAppDelegate::willEnterForeground(uikit::Application&)
{
    if (mViewController)
        mViewController->onResumeForeground();
}

void ZyrAppDelegate::didReceiveMemoryWarning(uikit::Application&)
{
    if (mViewController)
        mViewController->onReceiveMemoryWarning();
}

// A second call finds no controller and returns, so the teardown and its log line happen once.
void ZyrAppDelegate::willTerminate(uikit::Application& application)
{
    if (!mViewController)
        return;
    // Taken before the controller is invalidated, and zero when it has no engine view.
    const uint64_t frames = view() ? view()->framesDrawn() : 0;
    mViewController->invalidate();
    ZYR_LOG_INFO("%llu frames\n", static_cast<unsigned long long>(frames));
    // The application was given a raw pointer to the controller, so it is cleared before the
    // controller is destroyed.
    application.setRootViewController(nullptr);
    mViewController.reset();
    mWindow.reset();
}

uint32_t ZyrAppDelegate::supportedInterfaceOrientations(uikit::Application&)
{
    return uikit::orientationLandscapeLeft | uikit::orientationLandscapeRight;
}
bool ZyrAppDelegate::openURL(uikit::Application& application, const std::string& url, const URLOptions& options)
{
    if (!mViewController)
        return false;
    bool handled = false;
    if (AnalyticsCenter* analytics = mViewController->analyticsCenter())
        handled = analytics->onOpenURL(&application, url, options);
    if (FacebookCenter* social = mViewController->facebookCenter())
    {
        const auto source = options.find(uikit::kOpenURLOptionsSourceApplicationKey);
        // The social centre's call stands left of the ||, so it runs even when analytics has
        // handled the URL; the other way round it would be skipped. An answer of true from
        // analytics and false from social gives true. A missing source application is passed as an
        // empty string.
        handled = social->handleOpenURL(&application, url, source != options.end() ? source->second : "") || handled;
    }
    return handled;
}

bool ZyrAppDelegate::continueUserActivity(uikit::Application& application, const UserActivity& activity,
                                          std::function<void()> restorationHandler)
{
    AnalyticsCenter* analytics = mViewController ? mViewController->analyticsCenter() : nullptr;
    // Without an analytics centre the answer is false and the restoration handler is dropped
    // without being called.
    return analytics && analytics->onContinueUserActivity(&application, activity, std::move(restorationHandler));
}
}  // namespace zyr_ios
