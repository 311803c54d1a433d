#pragma once

// The engine started for a benchmark: a storage folder of its own under the
// temporary directory, the log silenced and a small software view. Declare
// it as the owner's first member, so that the engine shuts down after the
// owner's destructor body and its other members.

#include "app/App.h"
#include "core/Log.h"
#include "metal/FrameState.h"
#include "testing/EngineTestParams.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace zyr_bench
{
class BenchEngine
{
public:
    // The storage folder is `folderPrefix` followed by the process id.
    explicit BenchEngine(const char* folderPrefix)
    {
        std::string folder = folderPrefix;
        folder += std::to_string(getpid());
        mRoot = std::filesystem::temp_directory_path() / folder;
        std::filesystem::remove_all(mRoot);
        app::InitParams params = zyr_test::engineTestParams();
        zyr_test::useStorageRoots(params, mRoot);
        mPreviousSink = zyr_log::setSink(quietSink);
        mView = mtl::FrameState::create(64, 48);
        app::init(params);
    }

    ~BenchEngine()
    {
        app::shutdown();
        mView.reset();
        zyr_log::setSink(mPreviousSink);
        std::filesystem::remove_all(mRoot);
    }

    BenchEngine(const BenchEngine&) = delete;
    BenchEngine& operator=(const BenchEngine&) = delete;

    const std::filesystem::path& root() const { return mRoot; }

private:
    static void quietSink(const char*, size_t) {}

    std::filesystem::path mRoot;
    zyr_log::Sink mPreviousSink = nullptr;
    std::shared_ptr<mtl::FrameState> mView;
};
}  // namespace zyr_bench
