#pragma once

#include "ios/app/ZyrMTKView.h"
#include "uikit/Application.h"
#include "uikit/View.h"

#include <memory>
#include <string>

namespace zyr_ios
{
struct LaunchOptions
{
    std::string dataFolder;  // the read-only data folder (its parent is the resource folder)
    std::string homeFolder;  // holds the writable storages and the user defaults
    double logEverySeconds = 1.0;
};

// The platform layer's application delegate: at launch it points the bundle
// and the home at the folders, makes the window, a root view controller and
// the engine view with the main screen's bounds, and starts the engine
// through the view; it forwards the life-cycle notifications and stops the
// engine through the view at the end.
class ZyrAppDelegate : public uikit::ApplicationDelegate
{
public:
    explicit ZyrAppDelegate(LaunchOptions options);
    ~ZyrAppDelegate() override;

    bool didFinishLaunching(uikit::Application& application) override;
    void didBecomeActive(uikit::Application& application) override;
    void willResignActive(uikit::Application& application) override;
    void didEnterBackground(uikit::Application& application) override;
    void willEnterForeground(uikit::Application& application) override;
    void didReceiveMemoryWarning(uikit::Application& application) override;
    void willTerminate(uikit::Application& application) override;

    // The engine view; null before launch and after termination.
    ZyrMTKView* view() const { return mView.get(); }
    uikit::Window* window() const { return mWindow.get(); }
    uikit::ViewController* rootViewController() const { return mRootViewController.get(); }

private:
    bool pointFolders();
    void release(uikit::Application& application);

    LaunchOptions mOptions;
    std::unique_ptr<uikit::Window> mWindow;
    std::unique_ptr<uikit::ViewController> mRootViewController;
    std::unique_ptr<ZyrMTKView> mView;
};
}  // namespace zyr_ios
