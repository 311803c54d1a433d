/*
 * Checks the stream calls against real files and zip archives in a temporary folder. Each test
 * starts its own engine run through the fixture, so ids begin at 1 again and the log starts empty.
 * The tests lean on exact log text and exact ids, and therefore on which check inside a call comes
 * first.
 */
#include "core/file/FileStream.h"
#include "core/file/FileTestSupport.h"
#include "core/file/FileZip.h"
#include "tools/compression/CompressionTestData.h"

namespace
{
using zyr_test::FileFixture;

class FileStreamTest : public FileFixture
{
};

TEST_F(FileStreamTest, IdsStartAtOneAndAreNeverReused)
{
    // Storage folders are named from the host side here: "docs" is the root behind stDocuments,
    // "data" behind stData and "cache" behind stCache.
    writeHost("docs", "a.bin", "abc");
    const uint32_t first = file::streamOpen(file::stDocuments, "a.bin");
    EXPECT_EQ(first, 1u);
    EXPECT_TRUE(file::streamClose(first));
    // The table is empty again at this point, so an id made from a slot index would repeat 1.
    const uint32_t second = file::streamOpen(file::stDocuments, "a.bin");
    EXPECT_EQ(second, 2u);
    EXPECT_TRUE(file::streamClose(second));
}

TEST_F(FileStreamTest, ThirtyTwoStreamsAtMost)
{
    writeHost("docs", "a.bin", "abc");
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < file::kMaxStreams; ++i)
        ids.push_back(file::streamOpen(file::stDocuments, "a.bin"));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0u), 0);
    // The table holds ids 1 to 32. This refused open must not use up a number, which the 33
    // expected below depends on.
    EXPECT_EQ(file::streamOpen(file::stDocuments, "a.bin"), 0u);
    EXPECT_EQ(mLog.count("Couldn't open stream at path '" + host("docs", "a.bin") + "', limit reached (32)\n"), 1);
    // Frees a slot in the middle of the table (id 8), so the streams behind it must still be found
    // by id when they are closed at the end.
    EXPECT_TRUE(file::streamClose(ids[7]));
    ids[7] = file::streamOpen(file::stDocuments, "a.bin");
    EXPECT_EQ(ids[7], 33u);
    for (uint32_t id : ids)
        EXPECT_TRUE(file::streamClose(id));
}

TEST_F(FileStreamTest, ReadsAndMovesStayWithinTheFile)
{
    // The two letters mark the boundary: a read from 100 that returned an 'x' would have started
    // too early.
    writeHost("docs", "a.bin", std::string(100, 'x') + std::string(30, 'y'));
    int32_t size = 0;
    const uint32_t id = file::streamOpen(file::stDocuments, "a.bin", &size);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(size, 130);
    std::vector<char> buffer(200);

    EXPECT_TRUE(file::streamSetPosition(id, -5));
    EXPECT_EQ(file::streamGetPosition(id), 0);
    EXPECT_TRUE(file::streamSetPosition(id, 100));
    // Asks for 100 bytes where 30 are left: a short read is a success, and only the next one
    // returns 0.
    EXPECT_EQ(file::streamRead(id, buffer.data(), 100), 30);
    EXPECT_EQ(std::string(buffer.data(), 30), std::string(30, 'y'));
    EXPECT_EQ(file::streamRead(id, buffer.data(), 100), 0);

    EXPECT_TRUE(file::streamSetPosition(id, 5000));
    int32_t reported = 0;
    EXPECT_EQ(file::streamGetPosition(id, &reported), 130);
    EXPECT_EQ(reported, 130);
    EXPECT_EQ(file::streamRead(id, buffer.data(), 10), 0);
    // Clamped moves and reads at the end are normal use and log nothing. This has to be checked
    // before the bad buffers below, which do log.
    EXPECT_EQ(mLog.text(), "");

    // The stream stands at its end here, yet both calls warn, because the buffer is checked before
    // the end.
    EXPECT_EQ(file::streamRead(id, nullptr, 10), 0);
    EXPECT_EQ(file::streamRead(id, buffer.data(), 0), 0);
    EXPECT_EQ(mLog.count("Couldn't read stream next data, output buffer is not valid!\n"), 2);
    EXPECT_TRUE(file::streamClose(id));
}

TEST_F(FileStreamTest, ArchiveEntriesReadTheSameBytesAfterMovingBack)
{
    // Larger than the skip buffer, compressed, so moving means inflating.
    const std::string content = zyr_test::sampleText(300000);
    // The same name exists in the folder with 11 bytes, so the size of 300000 shows that the
    // archive was preferred. The other spelling of the name works because entries are looked up
    // without regard to case.
    writeHost("data", "music.ogg", "folder copy");
    makeZip("cache", "content.zip", {{"music.ogg", content}});
    file::Archive* archive = file::zipOpen(file::stCache, "content.zip");
    int32_t size = 0;
    const uint32_t id = file::streamOpen(file::stData, "MUSIC.OGG", &size);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(size, 300000);

    std::vector<char> buffer(1000);
    struct Move
    {
        int32_t to;
        int32_t expectedAt;
    };
    // The order matters: each move starts where the last read ended. 290000 skips forward over
    // several pieces, 10 comes from 291000 and reopens the entry, 150000 goes forward from 1010,
    // -5 is clamped to 0, and 299990 leaves only 10 bytes to read.
    for (const Move& m : {Move{290000, 290000}, Move{10, 10}, Move{150000, 150000}, Move{-5, 0}, Move{299990, 299990}})
    {
        ASSERT_TRUE(file::streamSetPosition(id, m.to)) << m.to;
        EXPECT_EQ(file::streamGetPosition(id), m.expectedAt);
        const int32_t got = file::streamRead(id, buffer.data(), 1000);
        const int32_t expected = std::min<int32_t>(1000, 300000 - m.expectedAt);
        ASSERT_EQ(got, expected) << m.to;
        EXPECT_EQ(std::string(buffer.data(), size_t(got)), content.substr(size_t(m.expectedAt), size_t(got)));
    }
    // The last move read up to 300000, so this is a read at the end of an entry.
    EXPECT_EQ(file::streamRead(id, buffer.data(), 1000), 0);
    EXPECT_TRUE(file::streamClose(id));
    file::zipClose(archive, false);

    // Without the archive the folder's file is streamed.
    const uint32_t plain = file::streamOpen(file::stData, "music.ogg", &size);
    EXPECT_EQ(size, 11);
    EXPECT_TRUE(file::streamClose(plain));
}

TEST_F(FileStreamTest, ClosedOrUnknownIdsAreReported)
{
    writeHost("docs", "a.bin", "abc");
    const uint32_t id = file::streamOpen(file::stDocuments, "a.bin");
    ASSERT_TRUE(file::streamClose(id));
    char buffer[4];
    // A closed id, the failure value 0 and a number not handed out yet must all be treated alike.
    for (uint32_t stale : {id, 0u, 999u})
    {
        // Each id has to produce its own four messages, so the count starts over.
        mLog.clear();
        EXPECT_EQ(file::streamRead(stale, buffer, 4), -1);
        EXPECT_EQ(file::streamGetPosition(stale), -1);
        EXPECT_FALSE(file::streamSetPosition(stale, 0));
        EXPECT_FALSE(file::streamClose(stale));
        for (const char* message :
             {"Couldn't read stream next data, stream does not exists!\n",
              "Couldn't get stream position, stream does not exists!\n",
              "Couldn't rewind stream, stream does not exists!\n", "Couldn't close stream, stream does not exists!\n"})
            EXPECT_EQ(mLog.count(message), 1) << message;
    }
}

TEST_F(FileStreamTest, OpeningRefusals)
{
    EXPECT_EQ(file::streamOpen(file::stDocuments, "missing.bin"), 0u);
    EXPECT_EQ(mLog.count("Couldn't open stream at path '" + host("docs", "missing.bin") + "', file not found!\n"), 1);

    makeZip("cache", "content.zip", {{"a.bin", "abc"}});
    file::Archive* archive = file::zipOpen(file::stCache, "content.zip");
    // The entry exists in this archive, so the 0 comes from passing an archive at all.
    EXPECT_EQ(file::streamOpen(file::stData, "a.bin", nullptr, false, archive), 0u);
    file::zipClose(archive, false);

    writeHost("docs", "a.bin", "abc");
    zyr_test::AssertCapture asserts;
    const uint32_t id = file::streamOpen(file::stDocuments, "a.bin", nullptr, true);
    // The failed check only reports; the open goes on and the stream has to be closed as usual.
    EXPECT_NE(id, 0u);
    EXPECT_EQ(asserts.countExpression("!inBackgroundThread && \"Not implemented yet!\""), 1);
    EXPECT_TRUE(file::streamClose(id));
}

TEST_F(FileStreamTest, ShutdownReportsAndClosesStreamsLeftOpen)
{
    writeHost("docs", "a.bin", "abc");
    ASSERT_NE(file::streamOpen(file::stDocuments, "a.bin"), 0u);
    zyr_test::AssertCapture asserts;
    // The shutdown happens inside the test so that `asserts` can see it. The fixture's TearDown
    // then finds no running engine and skips its own.
    app::shutdown();
    EXPECT_EQ(asserts.countExpression("gStreams.empty()"), 1);
}
}  // namespace
