/*
 * Tests the clock file from both ends within one process. Each test gets its own temporary
 * directory, and writer and reader share nothing but the path, so each value a reader returns has
 * travelled through the file. The record functions are also tested directly on byte arrays, where
 * single bytes can be spoiled.
 */
#include "core/SharedClock.h"

#include "core/ClockSource.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class SharedClock : public testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the six X's in place.
        char dir[] = "/tmp/zyr_shared_clock_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        mDir = dir;
        mPath = mDir + "/clock";
    }
    void TearDown() override
    {
        // The file goes first, since rmdir removes only an empty directory. A test that made no
        // file just has this call fail, which is ignored.
        unlink(mPath.c_str());
        rmdir(mDir.c_str());
    }

    std::string mDir;
    std::string mPath;
};

TEST_F(SharedClock, AReaderSeesEveryTimeTheWriterPublishesOnceTheFileIsThere)
{
    zyr_time::SharedClockReader reader(mPath);
    int64_t ms = -1;
    // The servers start before the run: no file yet, then an empty one.
    EXPECT_FALSE(reader.read(ms));
    std::ofstream(mPath).close();
    EXPECT_FALSE(reader.read(ms));

    zyr_time::SharedClockWriter writer;
    ASSERT_TRUE(writer.open(mPath, 1700000000000LL));
    ASSERT_TRUE(reader.read(ms));
    EXPECT_EQ(ms, 1700000000000LL);
    writer.publish(1700000000100LL);
    ASSERT_TRUE(reader.read(ms));
    EXPECT_EQ(ms, 1700000000100LL);
    // A time out of bounds is not published.
    writer.publish(-1);
    // One past each bound: -1 and the maximum plus 1 must both leave the last good time in place.
    writer.publish(zyr_time::kSharedClockMaxMs + 1);
    ASSERT_TRUE(reader.read(ms));
    EXPECT_EQ(ms, 1700000000100LL);

    struct stat info
    {
    };
    ASSERT_EQ(stat(mPath.c_str(), &info), 0);
    // The stream above created this file with default permissions, so this also shows that open
    // narrows an existing file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(size_t(info.st_size), zyr_time::kSharedClockRecordSize);
}

TEST_F(SharedClock, AVirtualClockPublishesItsStartItsStepsAndItsJumps)
{
    zyr_time::SharedClockWriter writer;
    // Opened at 0, so the time read below can only have come from attaching the clock.
    ASSERT_TRUE(writer.open(mPath, 0));
    zyr_time::SharedClockReader reader(mPath);
    zyr_time::VirtualClock clock(1700000000000LL);
    int64_t ms = -1;
    clock.setPublisher(&writer);
    ASSERT_TRUE(reader.read(ms));
    EXPECT_EQ(ms, 1700000000000LL);
    // The two steps make 101 ms together; cutting each to whole milliseconds would give 100.
    clock.advanceMs(100.5);
    clock.advanceMs(0.5);
    ASSERT_TRUE(reader.read(ms));
    EXPECT_EQ(ms, 1700000000101LL);
    clock.setSystemMs(1700000010000LL);
    ASSERT_TRUE(reader.read(ms));
    EXPECT_EQ(ms, 1700000010000LL);
    clock.setPublisher(nullptr);
    clock.advanceMs(5000);
    ASSERT_TRUE(reader.read(ms));
    EXPECT_EQ(ms, 1700000010000LL);
}

TEST_F(SharedClock, ASecondRunWritingTheSameFileKeepsAMappedReaderValid)
{
    zyr_time::SharedClockReader reader(mPath);
    int64_t ms = -1;
    {
        zyr_time::SharedClockWriter first;
        ASSERT_TRUE(first.open(mPath, 1000));
        ASSERT_TRUE(reader.read(ms));
        EXPECT_EQ(ms, 1000);
    }
    // A file that another program left longer is cut back to the record.
    std::ofstream(mPath, std::ios::app) << "trailing bytes";
    zyr_time::SharedClockWriter second;
    // The file is 30 bytes long here, 16 of record and 14 appended. It is cut to 16 and never to
    // 0, so the page the reader has mapped stays backed by the file.
    ASSERT_TRUE(second.open(mPath, 2000));
    second.publish(3000);
    ASSERT_TRUE(reader.read(ms));
    EXPECT_EQ(ms, 3000);
}

TEST_F(SharedClock, RecordsThatAreNoClockAreRefused)
{
    uint8_t good[zyr_time::kSharedClockRecordSize];
    zyr_time::writeSharedClockRecord(1700000000000LL, good);
    int64_t ms = -1;
    ASSERT_TRUE(zyr_time::readSharedClockRecord(good, sizeof(good), ms));
    EXPECT_EQ(ms, 1700000000000LL);

    // Offsets count from the start of the record, so 15 is the time's highest byte, where 0x80
    // sets the sign bit. At offset 14, 0x7f adds 127 * 2^48 ms, far past the upper bound.
    const struct
    {
        const char* what;
        size_t at;  // byte changed, or past the record to cut it short
        uint8_t value;
    } cases[] = {
        {"a wrong magic", 0, 'X'},      {"a wrong version", 7, '2'}, {"a negative time", 15, 0x80},
        {"a time past 2999", 14, 0x7f}, {"a short record", 15, 0},
    };
    for (const auto& c : cases)
    {
        uint8_t record[zyr_time::kSharedClockRecordSize];
        std::memcpy(record, good, sizeof(record));
        size_t size = sizeof(record);
        // The bytes stay good and only the size drops to 15, so the length alone causes the
        // refusal.
        if (std::strcmp(c.what, "a short record") == 0)
            size = c.at;
        else
            record[c.at] = c.value;
        ms = -1;
        EXPECT_FALSE(zyr_time::readSharedClockRecord(record, size, ms)) << c.what;
        EXPECT_EQ(ms, -1) << c.what;
    }
    EXPECT_FALSE(zyr_time::readSharedClockRecord(nullptr, sizeof(good), ms));

    // A file of the wrong kind is no clock either.
    std::ofstream(mPath) << "not a clock at all, long enough";
    // The text is longer than a record, so the file gets mapped and the magic is what refuses it.
    zyr_time::SharedClockReader reader(mPath);
    EXPECT_FALSE(reader.read(ms));
}

TEST_F(SharedClock, AWriterThatCannotMakeItsFileSaysSoOnce)
{
    zyr_test::LogCapture log;
    zyr_time::SharedClockWriter writer;
    EXPECT_FALSE(writer.open(mDir + "/missing/clock", 1000));
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(log.count("Couldn't open the shared clock '" + mDir + "/missing/clock'"), 1);
    writer.publish(2000);  // nothing to write to: no effect
}
}  // namespace
