#pragma once

#include "app/App.h"
#include "ios/ZyrView.h"
#include "uikit/Application.h"

#include <string>

namespace zyr_ios
{
struct LaunchOptions
{
    std::string dataFolder;  // the read-only data folder (its parent is the resource folder)
    std::string homeFolder;  // holds the writable storages and the user defaults
    double logEverySeconds = 1.0;
};

// The platform layer's application delegate: at launch it lays out the
// home folder, fills the engine's start-up block and starts the engine;
// it forwards the life-cycle notifications and stops the engine at the end.
class ZyrAppDelegate : public uikit::ApplicationDelegate
{
public:
    // The tablet design size the UI is laid out in.
    static constexpr float kDesignWidth = 1024.0f;
    static constexpr float kDesignHeight = 768.0f;
    static constexpr const char* kDeviceIdKey = "zyr_device_id";

    explicit ZyrAppDelegate(LaunchOptions options);

    bool didFinishLaunching(uikit::Application& application) override;
    void didBecomeActive(uikit::Application& application) override;
    void willResignActive(uikit::Application& application) override;
    void didEnterBackground(uikit::Application& application) override;
    void willEnterForeground(uikit::Application& application) override;
    void didReceiveMemoryWarning(uikit::Application& application) override;
    void willTerminate(uikit::Application& application) override;

    // Fills the start-up block for this screen; false when a folder is
    // missing or a path does not fit.
    bool fillInitParams(const uikit::Screen& screen, app::InitParams& params);

    // What the view sets up before the engine starts: the preferred
    // compressed texture extension and the file-system slots of the
    // platform table (free space, backup mark).
    static void installServices();

    ZyrView& view() { return mView; }

private:
    bool prepareHome();
    std::string deviceIdentifier();

    LaunchOptions mOptions;
    ZyrView mView;
    bool mEngineStarted = false;
};
}  // namespace zyr_ios
