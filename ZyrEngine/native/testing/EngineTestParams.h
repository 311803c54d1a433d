#pragma once

#include "app/App.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

namespace zyr_test
{
// Points every writable and read-only storage root of `params` at its own
// folder under `root` ("data", "docs", "persistent", "cache", "res"), made
// when missing.
inline void useStorageRoots(app::InitParams& params, const std::filesystem::path& root)
{
    const std::pair<char*, const char*> roots[] = {
        {params.dataPath, "data"},   {params.documentsPath, "docs"}, {params.persistentPath, "persistent"},
        {params.cachePath, "cache"}, {params.resourcePath, "res"},
    };
    for (const auto& [field, name] : roots)
    {
        std::filesystem::create_directories(root / name);
        app::setParamText(field, app::kPathSize, (root / name).c_str());
    }
}

// The storage folders a test process uses unless its test names others: one
// per process under the temporary folder, so that no test writes outside it.
inline std::filesystem::path processStorageRoot()
{
    return std::filesystem::temp_directory_path() / ("zyr_tests_" + std::to_string(getpid()));
}

// Start-up parameters for tests that run the whole engine: the defaults with
// the Metal back end chosen, since the engine does not start without a
// renderer, and the storages in the process's own folders.
inline app::InitParams engineTestParams()
{
    app::InitParams params;
    app::initDefaultParams(params);
    params.renderApi = 1;
    useStorageRoots(params, processStorageRoot());
    return params;
}
}  // namespace zyr_test
