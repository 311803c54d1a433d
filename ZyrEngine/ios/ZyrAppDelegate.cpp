#include "ios/ZyrAppDelegate.h"

#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "foundation/FileManager.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "ios/PlatformTextRenderer.h"
#include "ios/ClientInfo.h"
#include "ios/UserDefaults.h"

#include <algorithm>
#include <filesystem>

namespace zyr_ios
{
namespace
{
namespace fs = std::filesystem;

// The sandbox layout under the home folder.
std::string documentsFolder(const std::string& home)
{
    return home + "/Documents";
}
std::string cachesFolder(const std::string& home)
{
    return home + "/Library/Caches";
}
std::string preferencesFolder(const std::string& home)
{
    return home + "/Library/Preferences";
}

// Platform table slot 83: free bytes of the volume holding the path.
int64_t availableStorageSpace(const char* path)
{
    foundation::Error error;
    const int64_t free = foundation::availableStorageSpace(path, &error);
    if (free < 0)
        ZYR_LOG_ERROR("Error obtaining system memory info: domain = %s, error code = %ld", error.domain.c_str(),
                      error.code);
    return free;
}

// Platform table slot 87: 1 when the file was marked.
int32_t excludeFromBackup(const char* path)
{
    if (foundation::excludeFromBackup(path, nullptr))
        return 1;
    ZYR_LOG_ERROR("Fail to setup skip backup attribute to file at path '%s', because no such file found!",
                  path ? path : "");
    return 0;
}

bool makeFolder(const std::string& path)
{
    std::error_code error;
    fs::create_directories(path, error);
    if (error || !fs::is_directory(path, error))
    {
        ZYR_LOG_ERROR("Couldn't create folder '%s': %s\n", path.c_str(), error.message().c_str());
        return false;
    }
    return true;
}
}  // namespace

ZyrAppDelegate::ZyrAppDelegate(LaunchOptions options) : mOptions(std::move(options)), mView(mOptions.logEverySeconds)
{
}

bool ZyrAppDelegate::prepareHome()
{
    std::error_code error;
    const fs::path home = fs::absolute(mOptions.homeFolder, error);
    if (mOptions.homeFolder.empty() || error)
    {
        ZYR_LOG_ERROR("No home folder for the writable storages\n");
        return false;
    }
    mOptions.homeFolder = home.lexically_normal().string();
    while (mOptions.homeFolder.size() > 1 && mOptions.homeFolder.back() == '/')
        mOptions.homeFolder.pop_back();
    return makeFolder(documentsFolder(mOptions.homeFolder)) && makeFolder(cachesFolder(mOptions.homeFolder)) &&
           makeFolder(preferencesFolder(mOptions.homeFolder));
}

std::string ZyrAppDelegate::deviceIdentifier()
{
    UserDefaults defaults(preferencesFolder(mOptions.homeFolder) + "/user_defaults.txt");
    defaults.load();
    std::string id = defaults.get(kDeviceIdKey);
    if (!id.empty())
        return id;
    id = make_uuid();
    defaults.set(kDeviceIdKey, id);
    // Unsaved, the id still serves this run; the next run makes a new one.
    defaults.save();
    return id;
}

bool ZyrAppDelegate::fillInitParams(const uikit::Screen& screen, app::InitParams& params)
{
    app::initDefaultParams(params);

    std::error_code error;
    const fs::path data = fs::canonical(mOptions.dataFolder, error);
    if (error || !fs::is_directory(data, error))
    {
        ZYR_LOG_ERROR("Data folder '%s' not found\n", mOptions.dataFolder.c_str());
        return false;
    }
    if (!prepareHome())
        return false;

    const std::string documents = documentsFolder(mOptions.homeFolder);
    const std::string id = deviceIdentifier();
    const bool fits = app::setParamText(params.dataPath, data.string().c_str()) &&
                      app::setParamText(params.resourcePath, data.parent_path().string().c_str()) &&
                      app::setParamText(params.documentsPath, documents.c_str()) &&
                      app::setParamText(params.persistentPath, documents.c_str()) &&
                      app::setParamText(params.cachePath, cachesFolder(mOptions.homeFolder).c_str()) &&
                      app::setParamText(params.deviceId, id.c_str());
    if (!fits)
        return false;

    params.renderApi = 1;  // Metal
    const float fit = std::min(float(screen.widthPixels) / kDesignWidth, float(screen.heightPixels) / kDesignHeight);
    if (fit > 0)
    {
        params.uiScale = fit;
        params.touchScale = 1.0f / fit;
    }
    return true;
}

bool ZyrAppDelegate::didFinishLaunching(uikit::Application& application)
{
    app::InitParams params;
    if (!fillInitParams(application.screen(), params))
        return false;
    installServices();
    installTextRenderer(params.dataPath);
    installClientInfo(readDeviceFacts(params.deviceId));
    // The renderer finds the Metal view at its start.
    const uikit::Screen& screen = application.screen();
    if (!mView.createMetalView(uint32_t(kDesignWidth * screen.scale), uint32_t(kDesignHeight * screen.scale)))
        return false;
    app::init(params);
    mEngineStarted = true;
    mView.attach(application);
    return true;
}

void ZyrAppDelegate::installServices()
{
    TextureLoader::setCompressedExtension(".pvrtc");
    platform::setGetAvailableStorageSpace(availableStorageSpace);
    platform::setExcludeFromBackup(excludeFromBackup);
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
    if (!mEngineStarted)
        return;
    mView.detach(application);
    app::shutdown();
    mView.releaseMetalView();
    mEngineStarted = false;
}
}  // namespace zyr_ios
