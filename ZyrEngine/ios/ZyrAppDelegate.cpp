/*
 * Launches the engine inside a window, passes the life-cycle notifications on to it and tears it
 * down again. Launch runs in a fixed order: the folders, then the window, controller and view,
 * then the engine through the view. Between launch and termination the notification methods go
 * straight to the app functions and touch no member. Termination and a failed engine start both
 * end in release, which leaves the delegate without a window, controller or view.
 */
#include "ios/ZyrAppDelegate.h"

#include "app/App.h"
#include "core/Log.h"
#include "foundation/Device.h"

#include <filesystem>

namespace zyr_ios
{
namespace fs = std::filesystem;

ZyrAppDelegate::ZyrAppDelegate(LaunchOptions options) : mOptions(std::move(options)) {}

// The view goes first, while the controller and the window it was added to still exist.
ZyrAppDelegate::~ZyrAppDelegate()
{
    mView.reset();
}

bool ZyrAppDelegate::pointFolders()
{
    std::error_code error;
    // Canonical resolves links, so the name test below sees the real folder: a link called data
    // that leads to a folder called assets is refused.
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
    // For /run/bundle/data the resource path becomes /run/bundle. It stays set even if the home
    // folder is refused further down.
    foundation::mainBundle().resourcePath = data.parent_path().string();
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
    if (!pointFolders())
        return false;
    const uikit::Screen& screen = application.screen();
    const uikit::Rect bounds = uikit::Rect::make(0, 0, screen.width, screen.height);
    mWindow = std::make_unique<uikit::Window>(bounds);
    mRootViewController = std::make_unique<uikit::ViewController>();
    mWindow->setRootViewController(mRootViewController.get());
    application.setRootViewController(mRootViewController.get());
    mView = std::make_unique<ZyrMTKView>(bounds);
    mView->setProgressLogInterval(mOptions.logEverySeconds);
    mRootViewController->setView(mView.get());
    mWindow->addSubview(mView.get());
    mWindow->makeKeyAndVisible();
    // The engine starts last, with the view already in the key window. On failure release undoes
    // the steps above.
    if (!mView->initEngine())
    {
        release(application);
        return false;
    }
    return true;
}

void ZyrAppDelegate::didBecomeActive(uikit::Application&)
{
    app::onBecomeActive();
}

void ZyrAppDelegate::willResignActive(uikit::Application&)
{
    app::onResignActive();
}

void ZyrAppDelegate::didEnterBackground(uikit::Application&)
{
    app::onEnterBackground();
}

void ZyrAppDelegate::willEnterForeground(uikit::Application&)
{
    app::onEnterForeground();
}

void ZyrAppDelegate::didReceiveMemoryWarning(uikit::Application&)
{
    app::onMemoryWarning();
}

void ZyrAppDelegate::willTerminate(uikit::Application& application)
{
    if (mView)
    {
        // Read before the view is invalidated and, in release, destroyed.
        const uint64_t frames = mView->framesDrawn();
        mView->invalidate();
        ZYR_LOG_INFO("%llu frames\n", static_cast<unsigned long long>(frames));
    }
    release(application);
}

void ZyrAppDelegate::release(uikit::Application& application)
{
    if (mView)
        mView->invalidate();
    // The application was given a raw pointer to the controller, so it is cleared before the
    // controller is destroyed.
    application.setRootViewController(nullptr);
    mView.reset();
    mRootViewController.reset();
    mWindow.reset();
}
}  // namespace zyr_ios
