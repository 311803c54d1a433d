/*
 * Tests the frame saver against real files: numbering, the limit, opaque output, the summary and
 * exit status, and two ways of failing. One failure comes from a folder path that runs through a
 * regular file, the other from a file size limit that cuts a PNG short. The tests share a fixture
 * that supplies a small texture, a captured log and a folder path of their own.
 */
#include "FrameSaver.h"

#include "metal/Device.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The root path holds the process id and the test's name, so tests running side by side do not
// share files. SetUp() clears the path but does not create it, which leaves making the folder to
// save().
class FrameSaverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        mRoot = fs::temp_directory_path() / ("qor_frames_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(mRoot);
        // A 2 x 1 frame: opaque red, then a half-covered blue texel.
        mFrame = mtl::Device::createSystemDefaultDevice()->newTextureWithDescriptor(
            mtl::TextureDescriptor::texture2D(mtl::PixelFormat::RGBA8Unorm, 2, 1, false));
        const uint8_t texels[] = {255, 0, 0, 255, 0, 0, 200, 100};
        // The last argument is the bytes in a row: 2 texels of 4 bytes make 8.
        ASSERT_TRUE(mFrame->replaceRegion(mtl::Region::make2D(0, 0, 2, 1), 0, texels, 8));
    }

    void TearDown() override { fs::remove_all(mRoot); }

    fs::path mRoot;
    mtl::TextureRef mFrame;
    zyr_test::LogCapture mLog;
};

TEST_F(FrameSaverTest, FramesAreNumberedFromOneAndSavedOpaqueUpToTheLimit)
{
    const fs::path folder = mRoot / "frames";
    qor::FrameSaver saver(folder.string(), 2);
    EXPECT_TRUE(saver.save(*mFrame));
    EXPECT_TRUE(saver.save(*mFrame));
    EXPECT_FALSE(saver.save(*mFrame));
    EXPECT_EQ(saver.framesSaved(), 2u);
    EXPECT_TRUE(fs::exists(folder / "frame_0001.png"));
    EXPECT_TRUE(fs::exists(folder / "frame_0002.png"));
    EXPECT_FALSE(fs::exists(folder / "frame_0003.png"));

    mtl::Image image;
    ASSERT_TRUE(mtl::readPng((folder / "frame_0002.png").string(), image));
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 1u);
    // Only the second texel's alpha changes, from 100 to 255; its blue stays 200, so colours are
    // not scaled by alpha.
    EXPECT_EQ(image.rgba, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 200, 255}));
}

TEST_F(FrameSaverTest, WithoutALimitEveryFrameIsSaved)
{
    qor::FrameSaver saver(mRoot.string(), 0);
    // Twelve saves take the number into two digits, with a limit of 0 never stopping them.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(saver.save(*mFrame));
    EXPECT_TRUE(fs::exists(mRoot / "frame_0012.png"));
}

TEST_F(FrameSaverTest, AFrameThatCannotBeWrittenEndsTheSaving)
{
    fs::create_directories(mRoot);
    // A regular file in the middle of the path makes creating the folder fail.
    std::ofstream(mRoot / "taken") << "a file, not a folder";
    qor::FrameSaver saver((mRoot / "taken" / "frames").string(), 0);
    EXPECT_FALSE(saver.save(*mFrame));
    EXPECT_TRUE(mLog.contains("Couldn't save frame 1 to '"));
    EXPECT_FALSE(saver.save(*mFrame));
    // The second save is refused before it reaches fail(), so the log still holds one line.
    EXPECT_EQ(mLog.count("Couldn't save frame"), 1);
    EXPECT_EQ(saver.framesSaved(), 0u);
    EXPECT_TRUE(saver.failed());
    EXPECT_EQ(saver.exitStatus(0), 1);
    // A run's own non-zero status takes precedence over the saver's 1.
    EXPECT_EQ(saver.exitStatus(3), 3);
    EXPECT_NE(saver.summary().find("qor: 0 frames saved to '" + (mRoot / "taken" / "frames").string() +
                                   "'; saving failed at frame 1 to '"),
              std::string::npos)
        << saver.summary();
}

TEST_F(FrameSaverTest, TheSummarySaysHowManyFramesWentWhere)
{
    qor::FrameSaver saver(mRoot.string(), 0);
    EXPECT_EQ(saver.summary(), "qor: 0 frames saved to '" + mRoot.string() + "'");
    ASSERT_TRUE(saver.save(*mFrame));
    EXPECT_EQ(saver.summary(), "qor: 1 frame saved to '" + mRoot.string() + "'");
    EXPECT_FALSE(saver.failed());
    EXPECT_EQ(saver.exitStatus(0), 0);
}

// Files beyond `bytes` cannot grow while it lives, as on a full disk.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &mOld);
        // By default SIGXFSZ ends the process; ignored, the write past the limit fails with an
        // error that the code under test can handle.
        mOldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = mOld;
        // Only the soft limit is lowered, so the destructor may raise it again without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        // The limit goes back before the handler, so no write can meet the low limit with the old
        // handler in place.
        setrlimit(RLIMIT_FSIZE, &mOld);
        signal(SIGXFSZ, mOldHandler);
    }

private:
    rlimit mOld = {};
    void (*mOldHandler)(int) = nullptr;
};

TEST_F(FrameSaverTest, AFrameCutShortByAFullDiskLeavesNoFileAndFailsTheRun)
{
    // A frame of noise, so that its PNG is far larger than the limit.
    mtl::TextureRef big = mtl::Device::createSystemDefaultDevice()->newTextureWithDescriptor(
        mtl::TextureDescriptor::texture2D(mtl::PixelFormat::RGBA8Unorm, 64, 64, false));
    // 64 x 64 texels of 4 bytes are 16384 bytes, and noise hardly compresses, so the PNG passes
    // the 4096 byte limit used below.
    std::vector<uint8_t> texels(64 * 64 * 4);
    uint32_t seed = 12345;
    // The fixed seed gives the same texels on each run; the top byte is taken because the low bits
    // of such a generator repeat after short periods.
    for (uint8_t& t : texels)
        t = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    ASSERT_TRUE(big->replaceRegion(mtl::Region::make2D(0, 0, 64, 64), 0, texels.data(), 64 * 4));

    const fs::path folder = mRoot / "frames";
    qor::FrameSaver saver(folder.string(), 0);
    ASSERT_TRUE(saver.save(*mFrame));
    {
        // The inner scope lifts the limit before the checks below run.
        ScopedFileSizeLimit full(4096);
        EXPECT_FALSE(saver.save(*big));
    }
    EXPECT_TRUE(saver.failed());
    EXPECT_EQ(saver.exitStatus(0), 1);
    EXPECT_EQ(saver.framesSaved(), 1u);
    // Only the first frame is there: no cut frame, no temporary file.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"frame_0001.png"});
    // The failed frame is number 2 because one frame was saved before it.
    EXPECT_EQ(mLog.count("Couldn't save frame 2 to '"), 1);
}
}  // namespace
