#include "FuzzSupport.h"

#include "app/App.h"
#include "common/config/Config.h"
#include "core/Log.h"
#include "core/file/File.h"
#include "core/plist/Plist.h"
#include "metal/FrameState.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace zyr_fuzz
{
namespace
{
std::string gRoot;
std::shared_ptr<mtl::FrameState> gView;  // the engine's renderer draws into it

// Fuzzing feeds millions of bad inputs; their warnings would only slow it.
void dropLog(const char*, size_t) {}

// The storage roots, each a fresh folder under one temporary root that goes
// at exit.
void makeRoots(app::InitParams& params)
{
    if (!getenv("ZYR_FUZZ_LOG"))
        zyr_log::setSink(dropLog);
    namespace fs = std::filesystem;
    // In memory where the system has a folder for it: the engine flushes
    // what it writes to the disk, millions of times in a run.
    std::error_code error;
    const fs::path base = fs::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    gRoot = (base / ("zyr_fuzz_" + std::to_string(getpid()))).string();
    fs::remove_all(gRoot);
    app::initDefaultParams(params);
    const std::pair<char*, const char*> roots[] = {
        {params.dataPath, "data"},   {params.documentsPath, "docs"}, {params.persistentPath, "persistent"},
        {params.cachePath, "cache"}, {params.resourcePath, "res"},
    };
    for (const auto& [field, name] : roots)
    {
        fs::create_directories(fs::path(gRoot) / name);
        app::setParamText(field, app::kPathSize, (fs::path(gRoot) / name).c_str());
    }
    atexit([] {
        std::error_code error;
        std::filesystem::remove_all(gRoot, error);
    });
}
}  // namespace

void startFileModules()
{
    if (!gRoot.empty())
        return;
    // The engine's start-up block is filled by the application's start;
    // the readers here need only its storage roots.
    makeRoots(const_cast<app::InitParams&>(app::getInitParams()));
    file::init();
    plist::init();
}

void startEngine()
{
    if (!gRoot.empty())
        return;
    setenv("ALSOFT_DRIVERS", "null", 0);
    app::InitParams params;
    makeRoots(params);
    gView = mtl::FrameState::create(64, 48);
    params.renderApi = 1;  // the Metal back end, as on the device
    app::init(params);
    if (app::getInitCount() == 0)
        abort();
    // Before the roots go (atexit runs the later registration first).
    atexit([] {
        if (app::getInitCount() != 0)
            app::shutdown();
        gView.reset();
    });
}

void startConfigModules()
{
    startFileModules();
    config::init();
    atexit(config::shutdown);
}

plist::Element* loadPlist(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return nullptr;
    return plist::load(data, uint32_t(size));
}

bool setConfigFromBytes(const char* name, const uint8_t* data, size_t size)
{
    plist::Element* root = plist::load(data, uint32_t(size));
    if (!root)
        return false;
    const int32_t index = config::getIndexByName(name);
    if (index < 0 || !config::setConfig(uint32_t(index), root, config::MD5Text()))
    {
        plist::destroyElement(root);
        return false;
    }
    return true;
}

const std::string& rootFolder()
{
    return gRoot;
}

void copyFontToData(const char* path)
{
    namespace fs = std::filesystem;
    const fs::path to = fs::path(gRoot) / "data" / path;
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    fs::copy_file(ZYR_FUZZ_FONT, to, fs::copy_options::overwrite_existing, error);
    if (error)
        abort();
}

namespace
{
std::string writeRootFile(const char* folder, const char* path, const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    const fs::path full = fs::path(gRoot) / folder / path;
    std::error_code error;
    fs::create_directories(full.parent_path(), error);
    FILE* out = fopen(full.c_str(), "wb");
    if (!out || (size && fwrite(data, 1, size, out) != size) || fclose(out) != 0)
        abort();
    return full.string();
}
}  // namespace

std::string writeDataFile(const char* path, const uint8_t* data, size_t size)
{
    return writeRootFile("data", path, data, size);
}

std::string writeStorageFile(int32_t storage, const char* path, const uint8_t* data, size_t size)
{
    static const char* const kFolders[] = {"data", "docs", "persistent", "cache"};
    if (storage < 1 || storage > 3)
        abort();
    return writeRootFile(kFolders[storage], path, data, size);
}
}  // namespace zyr_fuzz
