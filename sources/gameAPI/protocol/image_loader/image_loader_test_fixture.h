#pragma once

// A running engine with update queue 9, storages of the test's own and the
// loopback server, for the image loader's and its worker's tests.

#include "core/Event.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "core/Task.h"
#include "core/Vary.h"
#include "core/file/File.h"
#include "network/testing/ProtocolFixture.h"
#include "testing/EngineTestParams.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace image_loader_test
{
inline int gWorkerThreadsEnded = 0;

inline void countWorkerThreadEnd(unsigned char, void* data)
{
    const auto* finished = static_cast<const task::TaskFinished*>(data);
    if (finished && finished->task && std::strcmp(finished->task->name.c_str(), "zyr_il_worker") == 0)
        ++gWorkerThreadsEnded;
}

class EngineTest : public zyr_test::ProtocolTest
{
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        if (!vary::hasQueue(9))
        {
            vary::QueueParams params;
            params.capacity = 16;
            params.minStep = 0.01f;
            params.maxStep = 0.25f;
            params.name = "VARY_ROOT_QUEUE";
            ASSERT_TRUE(vary::createQueue(9, params));
        }
        gWorkerThreadsEnded = 0;
        event::regCallback(EVENT_TASK_FINISHED, countWorkerThreadEnd, true);
    }

    void TearDown() override
    {
        EXPECT_TRUE(waitForWorkerThreads());
        event::unregCallback(EVENT_TASK_FINISHED, countWorkerThreadEnd);
        ProtocolTest::TearDown();
        std::filesystem::remove_all(mRoot);
    }

    void adjustParams(app::InitParams& params) override
    {
        if (mRoot.empty())
        {
            const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
            mRoot = std::filesystem::temp_directory_path() / ("qor_image_loader_" + std::to_string(getpid()) + "_" +
                                                              info->test_suite_name() + "_" + info->name());
            std::filesystem::remove_all(mRoot);
        }
        zyr_test::useStorageRoots(params, mRoot);
    }

    // Waits, without running the engine, until no worker thread runs; false
    // after 20 seconds.
    static bool waitForWorkerThreads()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (task::countRunning("zyr_il_worker") != 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            task::sleep(1);
        }
        return true;
    }

    std::filesystem::path documents() const { return mRoot / "docs"; }

    std::string readDocument(const std::string& path) const
    {
        std::ifstream in(documents() / path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    bool documentExists(const std::string& path) const { return std::filesystem::exists(documents() / path); }

    // Files of the image folder other than the index.
    int imageFiles() const
    {
        int n = 0;
        if (std::filesystem::is_directory(documents() / "ild"))
            for (const auto& item : std::filesystem::directory_iterator(documents() / "ild"))
                n += item.path().filename() != "il" ? 1 : 0;
        return n;
    }

    std::filesystem::path mRoot;
};
}  // namespace image_loader_test
