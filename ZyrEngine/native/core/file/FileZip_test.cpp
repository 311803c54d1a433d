/*
 * Builds small zip archives on disk, runs the archive functions on them, and judges the outcome by
 * return values, by exact counts of log messages and by the entries read back from the file after
 * the close. The fixture supplies the storage folders and the captured log. Archives are shared by
 * path and stay open until their last use is given up, so a test pairs its opens with closes, and
 * a loop that rebuilds an archive closes it before the next round. Data passed with ownership
 * comes from the engine's allocator, while data passed without it has to outlive the close.
 */
#include "core/file/FileStream.h"
#include "core/file/FileTestSupport.h"
#include "core/file/FileZip.h"
#include "tools/Tools.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
using zyr_test::FileFixture;
using zyr_test::ZipEntries;

class FileZipTest : public FileFixture
{
protected:
    // Writes the archive into the cache storage and takes one use of it, null when the open fails.
    // The caller gives the use back with zipClose. Reads of the data storage see the entries
    // meanwhile, although the file itself lies in the cache.
    file::Archive* open(const char* path, const ZipEntries& entries)
    {
        makeZip("cache", path, entries);
        return file::zipOpen(file::stCache, path);
    }

    // A buffer to hand over with takeOwnership, hence zyr_malloc. It holds the terminator too,
    // which the sizes passed along leave out: copyOf("new") allocates 4 bytes and is added with
    // size 3.
    static char* copyOf(const std::string& text)
    {
        char* data = static_cast<char*>(zyr_malloc(uint32_t(text.size() + 1)));
        memcpy(data, text.c_str(), text.size() + 1);
        return data;
    }
};

TEST_F(FileZipTest, OpeningTwiceSharesTheArchiveUntilTheLastClose)
{
    file::Archive* first = open("a.zip", {{"x.txt", "x"}});
    ASSERT_NE(first, nullptr);
    file::Archive* second = file::zipOpen(file::stCache, "a.zip");
    EXPECT_EQ(second, first);
    EXPECT_EQ(file::getZipUseCount(first), 2);
    // Takes the count from 2 to 1, so the same pointer must still answer as open on the next
    // lines.
    EXPECT_TRUE(file::zipClose(first, true));
    EXPECT_TRUE(file::isZipOpen(first));
    EXPECT_TRUE(file::isZipOpenAtPath(file::stCache, "a.zip"));
    EXPECT_TRUE(file::zipClose(first, true));
    EXPECT_FALSE(file::isZipOpenAtPath(file::stCache, "a.zip"));

    // The pointer has outlived its archive here. The close has to notice that it is no longer
    // open, answer false and log once.
    EXPECT_FALSE(file::zipClose(first, true));
    EXPECT_EQ(mLog.count("Couldn't close zip archive, because it does not exist!\n"), 1);
    EXPECT_EQ(file::zipOpen(file::stCache, "missing.zip"), nullptr);
    EXPECT_EQ(mLog.count("Couldn't open zip at path '" + host("cache", "missing.zip") + "'\n"), 1);
}

TEST_F(FileZipTest, ClosingWithoutKeepingDiscardsPendingChangesForEveryUser)
{
    file::Archive* archive = open("a.zip", {{"x.txt", "x"}});
    // A second use, so that the discarding close below is not the last one. Its result is the same
    // pointer and is not kept.
    file::zipOpen(file::stCache, "a.zip");
    // Pending changes are visible to data-storage reads at once, before anything is written to the
    // archive file.
    ASSERT_TRUE(file::zipAddFile(archive, "new.txt", copyOf("new"), 3, true));
    ASSERT_TRUE(file::zipRemoveFile(archive, "x.txt"));
    EXPECT_TRUE(file::isExists(file::stData, "new.txt"));
    EXPECT_FALSE(file::isExists(file::stData, "x.txt"));

    // Lowers the count from 2 to 1 and still undoes both changes, although the other user has not
    // closed.
    EXPECT_TRUE(file::zipClose(archive, false));
    EXPECT_TRUE(file::isZipOpen(archive));
    EXPECT_FALSE(file::isExists(file::stData, "new.txt"));
    EXPECT_EQ(readText(file::stData, "x.txt"), "x");
    // This last close does keep changes, but none are pending any more. The file on disk holding
    // the one original entry shows that the earlier close reverted them and did not merely hide
    // them.
    EXPECT_TRUE(file::zipClose(archive, true));
    EXPECT_EQ(readZipFile("cache", "a.zip"), (ZipEntries{{"x.txt", "x"}}));
}

TEST_F(FileZipTest, KeptChangesAreWrittenAndNamesMatchWithoutCase)
{
    file::Archive* archive = open("a.zip", {{"readme.txt", "old"}, {"gone.txt", "g"}});
    ASSERT_TRUE(file::zipAddFile(archive, "README.TXT", copyOf("new text"), 8, true));
    std::string kept = "kept by caller";
    // Passed without ownership: the archive refers to the string's own bytes, so `kept` must stay
    // alive and unchanged until the zipClose below has written them.
    ASSERT_TRUE(file::zipAddFile(archive, "dir/added.txt", kept.data(), uint32_t(kept.size()), false));
    ASSERT_TRUE(file::zipRemoveFile(archive, "GONE.txt"));
    EXPECT_TRUE(file::zipClose(archive, true));
    // A replaced entry keeps its place and its stored spelling, "readme.txt", while a new one goes
    // to the end.
    EXPECT_EQ(readZipFile("cache", "a.zip"), (ZipEntries{{"readme.txt", "new text"}, {"dir/added.txt", kept}}));
}

TEST_F(FileZipTest, AddAndRemoveRefuseBadArguments)
{
    file::Archive* archive = open("a.zip", {{"x.txt", "x"}});
    char data[] = "d";
    struct Case
    {
        file::Archive* archive;
        const char* name;
        char* data;
        uint32_t size;
    };
    // One bad argument per case: no archive, null name, empty name, no data, zero size. Ownership
    // is not passed, because `data` is an array on the stack and must not be freed.
    for (const Case& c : {Case{nullptr, "n", data, 1}, Case{archive, nullptr, data, 1}, Case{archive, "", data, 1},
                          Case{archive, "n", nullptr, 1}, Case{archive, "n", data, 0}})
        EXPECT_FALSE(file::zipAddFile(c.archive, c.name, c.data, c.size, false));
    EXPECT_EQ(mLog.count("Couldn't move data to zip archive, param is invalid!\n"), 5);
    // Data handed over is freed on refusal too (the leak checker sees it).
    EXPECT_FALSE(file::zipAddFile(archive, "", copyOf("owned"), 5, true));

    // Closed at once, so `closed` is a non-null pointer to an archive that is no longer open. That
    // is a different refusal from a null one, with its own message.
    file::Archive* closed = open("b.zip", {{"y.txt", "y"}});
    file::zipClose(closed, false);
    EXPECT_FALSE(file::zipAddFile(closed, "n", copyOf("owned"), 5, true));
    EXPECT_EQ(mLog.count("Couldn't move data with name 'n' to zip archive, because zip archive does not open!\n"), 1);

    EXPECT_FALSE(file::zipRemoveFile(archive, ""));
    EXPECT_FALSE(file::zipRemoveFile(nullptr, "x.txt"));
    EXPECT_EQ(mLog.count("Couldn't remove file from zip arhive, param is invalid!\n"), 2);
    EXPECT_FALSE(file::zipRemoveFile(archive, "nope.txt"));
    EXPECT_EQ(mLog.count("Couldn't remove file with name 'nope.txt' from zip archive, because file does not exist!\n"),
              1);
    // "y.txt" was in that archive, so the refusal comes from the archive being closed and not from
    // a missing name.
    EXPECT_FALSE(file::zipRemoveFile(closed, "y.txt"));
    EXPECT_EQ(
        mLog.count("Couldn't remove file with name 'y.txt' from zip archive, because zip archive does not open!\n"), 1);
    file::zipClose(archive, false);
}

TEST_F(FileZipTest, TheContentFingerprintHashesSortedNamesAndCrcs)
{
    // The two archives hold the same three entries in different orders. Equal digests therefore
    // depend on the sorting.
    file::Archive* ba = open("ba.zip", {{"b.txt", "bee"}, {"a.txt", "ay"}, {"dir/", ""}});
    file::Archive* ab = open("ab.zip", {{"dir/", ""}, {"a.txt", "ay"}, {"b.txt", "bee"}});
    SimpleString<33> first, second;
    ASSERT_TRUE(file::zipGetContentMD5(ba, first));
    ASSERT_TRUE(file::zipGetContentMD5(ab, second));
    EXPECT_STREQ(first.c_str(), second.c_str());

    // The hashed text rebuilt by hand: "a.txt_<crc> b.txt_<crc> dir/_0". Folder entries take part
    // as well, with the CRC 0 of no data, and the CRCs are written in decimal.
    const std::string text = "a.txt_" + std::to_string(tools::crc32("ay", 2)) + " b.txt_" +
                             std::to_string(tools::crc32("bee", 3)) + " dir/_0";
    SimpleString<33> expected;
    tools::md5Hex(text.data(), uint32_t(text.size()), expected);
    EXPECT_STREQ(first.c_str(), expected.c_str());

    // Pending changes count.
    ASSERT_TRUE(file::zipAddFile(ab, "c.txt", copyOf("c"), 1, true));
    ASSERT_TRUE(file::zipGetContentMD5(ab, second));
    EXPECT_STRNE(first.c_str(), second.c_str());

    // An archive is created with one entry, and removing it leaves none. The removal is still
    // pending, so this also shows that the digest works on the changed list and not on the file.
    file::Archive* empty = open("empty.zip", {{"only.txt", "o"}});
    ASSERT_TRUE(file::zipRemoveFile(empty, "only.txt"));
    EXPECT_FALSE(file::zipGetContentMD5(empty, first));
    EXPECT_EQ(mLog.count("Couldn't get md5 of zip's content, have no files in zip archive!\n"), 1);
    EXPECT_FALSE(file::zipGetContentMD5(nullptr, first));
    EXPECT_EQ(mLog.count("Couldn't get md5 of zip's content, because zip does not exist!\n"), 1);
    for (file::Archive* archive : {ba, ab, empty})
        file::zipClose(archive, false);
}

TEST_F(FileZipTest, APatchRemovesListedEntriesAndCopiesTheRest)
{
    struct Case
    {
        const char* listName;
        bool listCopied;
    };
    // Both spellings are found as the list of removals. The upper-case one is copied into the
    // target as an ordinary entry too, which `listCopied` records.
    for (const Case& c : {Case{"delete.txt", false}, Case{"DELETE.TXT", true}})
    {
        mLog.clear();
        // Rebuilds the same two paths in each round. Both archives are closed at the end of the
        // round, as an open from a path already in use would return the earlier archive.
        file::Archive* target = open("target.zip", {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "old"}});
        file::Archive* patch =
            open("patch.zip", {{c.listName, "a.txt\nb.txt\n"}, {"C.TXT", "new"}, {"n/new.txt", "n"}, {"dir/", ""}});
        ASSERT_TRUE(file::zipApplyContentPatch(target, patch));
        // The empty piece after the last line break and the empty folder entry.
        EXPECT_EQ(mLog.count("Couldn't remove file from zip arhive, param is invalid!\n"), 1);
        EXPECT_EQ(mLog.count("Couldn't move data to zip archive, param is invalid!\n"), 1);
        EXPECT_TRUE(file::zipClose(target, true));
        EXPECT_TRUE(file::zipClose(patch, false));

        // "C.TXT" from the patch replaced "c.txt" in place, so the target's spelling and position
        // remain. The other patch entries follow in patch order.
        ZipEntries expected = {{"c.txt", "new"}};
        if (c.listCopied)
            expected.push_back({c.listName, "a.txt\nb.txt\n"});
        expected.push_back({"n/new.txt", "n"});
        EXPECT_EQ(readZipFile("cache", "target.zip"), expected) << c.listName;
    }
}

TEST_F(FileZipTest, APatchNeedsTwoDifferentOpenArchives)
{
    file::Archive* target = open("target.zip", {{"a.txt", "a"}});
    EXPECT_FALSE(file::zipApplyContentPatch(target, target));
    EXPECT_FALSE(file::zipApplyContentPatch(target, nullptr));
    EXPECT_EQ(mLog.count("Couldn't apply zip patch, because zip patch does not exist!\n"), 1);
    EXPECT_FALSE(file::zipApplyContentPatch(nullptr, target));
    EXPECT_EQ(mLog.count("Couldn't apply zip patch, because zip does not exist!\n"), 1);
    // Three refusals share this beginning. The two counted above have their own endings, which
    // leaves one for the call that passed the target as its own patch.
    EXPECT_EQ(mLog.count("Couldn't apply zip patch"), 3);
    // A carriage return stays part of the name.
    file::Archive* patch = open("patch.zip", {{"delete.txt", "a.txt\r"}});
    // A listed name that is not found is logged but does not fail the patch: "a.txt\r" is not
    // "a.txt", and the call still returns true.
    EXPECT_TRUE(file::zipApplyContentPatch(target, patch));
    EXPECT_EQ(mLog.count("Couldn't remove file with name 'a.txt\r' from zip archive, because file does not exist!\n"),
              1);
    file::zipClose(patch, false);
    file::zipClose(target, false);
}

TEST_F(FileZipTest, ValidationChecksEveryFileEntry)
{
    // The folder entry has no data and must not count as a failure. The empty file entry in the
    // next archive must.
    makeZip("docs", "good.zip", {{"dir/", ""}, {"a.txt", "alpha"}, {"b.bin", std::string(5000, 'b')}});
    EXPECT_TRUE(file::validateZipAtPath(file::stDocuments, "good.zip"));
    makeZip("docs", "hollow.zip", {{"a.txt", "alpha"}, {"empty.txt", ""}});
    EXPECT_FALSE(file::validateZipAtPath(file::stDocuments, "hollow.zip"));
    EXPECT_EQ(mLog.count("validateZip: file has no data! file: 'empty.txt'\n"), 1);

    // Damaged stored bytes: the CRC no longer matches.
    makeZip("docs", "bad.zip", {{"a.txt", "HELLO-WORLD-HELLO"}, {"b.txt", "fine"}}, true);
    std::string bytes;
    {
        std::ifstream in(host("docs", "bad.zip"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The archive was made with its entries stored uncompressed, so the text of a.txt can be found
    // as plain bytes in the file.
    const size_t at = bytes.find("HELLO-WORLD-HELLO");
    ASSERT_NE(at, std::string::npos);
    // Changes one byte without changing a length. Sizes and offsets still agree, so the checksum
    // is what has to catch it.
    bytes[at] = 'J';
    std::ofstream(host("docs", "bad.zip"), std::ios::binary) << bytes;
    mLog.clear();
    EXPECT_FALSE(file::validateZipAtPath(file::stDocuments, "bad.zip"));
    EXPECT_EQ(mLog.count("validateZip: "), 1) << mLog.text();
    EXPECT_TRUE(mLog.contains("'a.txt'"));
    // rfind with position 0 can match at the start alone, so the record itself must begin with the
    // mark.
    EXPECT_EQ(mLog.records()[0].rfind("[?]", 0), 0u);

    EXPECT_FALSE(file::validateZipAtPath(file::stDocuments, "missing.zip"));
    EXPECT_FALSE(file::validateZip(nullptr));
}

size_t gLargestAllocation = 0;
// Notes the largest request and passes it on to malloc. The maximum is a global because a plain
// function has no other place for it; the test zeroes it before a read.
void* trackingAllocator(size_t size)
{
    gLargestAllocation = std::max(gLargestAllocation, size);
    return malloc(size);
}

// Sets the uncompressed size of every entry header (local and central) to `claimed`.
std::string withClaimedSize(std::string bytes, uint32_t claimed)
{
    // In the zip format the uncompressed size lies 22 bytes into a local header and 24 into a
    // central one. Both are patched so that they agree. The CRC and the compressed size stay as
    // they were. memcpy writes the host's byte order, which on a little-endian machine is the
    // format's own.
    const std::pair<const char*, size_t> headers[] = {{"PK\x03\x04", 22}, {"PK\x01\x02", 24}};
    for (const auto& [signature, offset] : headers)
        for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4))
            memcpy(&bytes[at + offset], &claimed, 4);
    return bytes;
}

TEST_F(FileZipTest, AnEntryClaimingMoreThanItsArchiveHoldsIsRefusedBeforeAnyAllocation)
{
    for (bool stored : {true, false})
    {
        makeZip("docs", "huge.zip", {{"big.bin", std::string(4000, 'x')}}, stored);
        std::string bytes;
        {
            std::ifstream in(host("docs", "huge.zip"), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // Stored: the entry cannot grow at all; deflated: not beyond deflate's ratio.
        for (uint32_t claimed : {4001u, 0x7FFF0000u})
        {
            // A claim of 4001 bytes is believable for the deflated entry: deflate can reach
            // roughly 1000 to 1, so even a few dozen compressed bytes could give that many. The
            // check cannot refuse it on size alone.
            if (!stored && claimed == 4001u)
                continue;
            std::ofstream(host("docs", "huge.zip"), std::ios::binary | std::ios::trunc)
                << withClaimedSize(bytes, claimed);
            file::Archive* archive = file::zipOpen(file::stDocuments, "huge.zip");
            ASSERT_NE(archive, nullptr);
            mLog.clear();
            gLargestAllocation = 0;
            // Installed around the one read, so the test's own setup does not count, and taken out
            // again before the checks.
            zyr_memory::setAllocator(trackingAllocator);
            uint32_t size = 0;
            uint8_t* data = file::readZipEntry(archive, 0, &size);
            zyr_memory::setAllocator(nullptr);
            EXPECT_EQ(data, nullptr) << stored << " " << claimed;
            zyr_free(data);
            // Separates small helper allocations from a buffer of the claimed size. It tells most
            // for 0x7FFF0000; a claim of 4001 would stay below it anyway and is judged by the null
            // result and the message.
            EXPECT_LT(gLargestAllocation, 100000u) << stored << " " << claimed;
            EXPECT_EQ(mLog.count("Zip entry 'big.bin' claims " + std::to_string(claimed) +
                                 " bytes, more than its archive holds for it; not read\n"),
                      1)
                << mLog.text();
            // Needed before the next round rewrites the file. With the archive still open, zipOpen
            // would return it again with the old claim.
            file::zipClose(archive, false);
        }
    }
    // The honest archive still reads.
    makeZip("docs", "fine.zip", {{"big.bin", std::string(4000, 'x')}});
    file::Archive* archive = file::zipOpen(file::stDocuments, "fine.zip");
    uint32_t size = 0;
    // The same 4000 bytes with a true size: the limit must let a very compressible entry through.
    uint8_t* data = file::readZipEntry(archive, 0, &size);
    EXPECT_EQ(size, 4000u);
    zyr_free(data);
    file::zipClose(archive, false);
}

TEST_F(FileZipTest, TheFirstFileOfAnArchiveSkipsFolders)
{
    makeZip("docs", "one.zip", {{"dir/", ""}, {"dir/first.txt", "first"}, {"second.txt", "second"}});
    uint32_t size = 0;
    uint8_t* data = file::readFirstFileInZip(file::stDocuments, "one.zip", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "first");
    // The buffer carries a zero byte after its contents that `size` does not count.
    EXPECT_EQ(data[size], 0);
    zyr_free(data);
    makeZip("docs", "folders.zip", {{"dir/", ""}});
    EXPECT_EQ(file::readFirstFileInZip(file::stDocuments, "folders.zip", &size), nullptr);
    EXPECT_EQ(file::readFirstFileInZip(file::stDocuments, "missing.zip", &size), nullptr);
    // Neither read joins the open-archive list.
    EXPECT_FALSE(file::isZipOpenAtPath(file::stDocuments, "one.zip"));
}

TEST_F(FileZipTest, ClosingAnArchiveLosesTheStreamsOnIt)
{
    file::Archive* archive = open("a.zip", {{"song.wav", std::string(1000, 's')}});
    const uint32_t id = file::streamOpen(file::stData, "song.wav");
    ASSERT_NE(id, 0u);
    char buffer[10];
    // Moves the stream to position 10, the number quoted by the failed read further down.
    EXPECT_EQ(file::streamRead(id, buffer, 10), 10);
    EXPECT_TRUE(file::zipClose(archive, false));
    EXPECT_EQ(mLog.count("loses its entry, its zip archive is closed"), 1);

    EXPECT_EQ(file::streamRead(id, buffer, 10), 0);
    EXPECT_EQ(mLog.count("Couldn't read stream data from lost, read error occured! Last stream pos is '10'.\n"), 1);
    EXPECT_FALSE(file::streamSetPosition(id, 0));
    EXPECT_EQ(mLog.count("Couldn't set stream position, zip file seek error!\n"), 1);
    // A lost stream keeps its id, and the close still succeeds, so its owner closes it as usual.
    EXPECT_TRUE(file::streamClose(id));
}

TEST_F(FileZipTest, ShutdownWritesArchivesStillOpen)
{
    file::Archive* archive = open("a.zip", {{"x.txt", "x"}});
    ASSERT_TRUE(file::zipAddFile(archive, "y.txt", copyOf("y"), 1, true));
    // No zipClose was called. The shutdown itself has to close the archive, and to do so with the
    // pending entry kept.
    app::shutdown();
    EXPECT_EQ(readZipFile("cache", "a.zip"), (ZipEntries{{"x.txt", "x"}, {"y.txt", "y"}}));
}
}  // namespace
