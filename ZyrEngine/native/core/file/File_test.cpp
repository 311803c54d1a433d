/*
 * Exercises storage paths, reads, writes, renames, folder handling and start-up recovery on real
 * folders below the fixture's root. Whole-file writes go to a temporary beside the target that is
 * renamed over it at the end. A hook called before and after each step lets the tests fail the
 * write, observe it or kill the process there. Recovery is tested by shutting the engine down and
 * starting it again on the same folders. The hook, the log and the open archives are shared state,
 * so tests remove the hook after use and clear the log before they count messages.
 */
#include "core/file/FileTestSupport.h"
#include "core/file/FileState.h"
#include "core/file/FileStream.h"
#include "core/file/FileZip.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace
{
using file::StorageType;
using zyr_test::FileFixture;

// Adds one check of the captured log that the table of read results uses for its cases.
class FileTest : public FileFixture
{
protected:
    // The log holds that one warning, or nothing for "".
    void expectOnlyWarning(const std::string& warning, const std::string& what)
    {
        if (warning.empty())
        {
            EXPECT_EQ(mLog.text(), "") << what;
            return;
        }
        // The record count rules out further messages, and the second check rules out a different
        // one.
        EXPECT_EQ(mLog.records().size(), 1u) << what << "\n" << mLog.text();
        EXPECT_EQ(mLog.count(warning), 1) << what << "\n" << mLog.text();
    }
};

TEST_F(FileTest, FullPathsFollowTheLanguageAndSlashRules)
{
    // host() with an empty name gives the storage folder with its closing slash, so an expected
    // path is this plus the relative part.
    const std::string data = host("data", "");
    struct Case
    {
        int language;
        StorageType storage;
        const char* path;
        const char* expected;  // null: refused
    };
    // Language 0 turns "_lng" into "_eng" and 1 into "_rus", at each occurrence; 18 leaves it
    // alone. A pair of slashes becomes one in a single pass, so "a///b" ends as "a//b" and not
    // "a/b". Dots inside a longer name, as in "..b" or "...", are no step upwards. Storage "None"
    // gets neither rewrite.
    const Case cases[] = {
        {18, file::stData, "textures_lng/ui.plist", "textures_lng/ui.plist"},
        {0, file::stData, "textures_lng/ui.plist", "textures_eng/ui.plist"},
        {1, file::stData, "a_lng/b_lng.txt", "a_rus/b_rus.txt"},
        {18, file::stData, "a///b", "a//b"},
        {18, file::stData, "a//b", "a/b"},
        {0, file::stNone, "/tmp/x_lng//y", "/tmp/x_lng//y"},
        {18, file::stData, "a/..b/...", "a/..b/..."},
        {18, file::StorageType(7), "x", nullptr},
        {18, file::StorageType(12), "x", nullptr},
        {18, file::StorageType(-1), "x", nullptr},
        {18, file::stData, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        useLanguage(c.language);
        file::Path out;
        const bool ok = file::getFullPath(c.storage, c.path, out);
        ASSERT_EQ(ok, c.expected != nullptr) << (c.path ? c.path : "null");
        if (!c.expected)
            continue;
        const std::string expected = c.storage == file::stNone ? c.expected : data + c.expected;
        EXPECT_EQ(out.c_str(), expected);
    }
    // The refusals for an unknown storage or a null path are silent, unlike those for a path that
    // leaves its storage.
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(FileTest, PathsThatLeaveTheirStorageAreRefusedWithAWarning)
{
    writeHost("docs", "inside.txt", "ok");
    // Covers a plain step up, one hidden behind a folder, a bare "..", an absolute path, and one
    // with a doubled slash. "a/.." is refused too, although it would end at the storage's own
    // root.
    for (const char* path : {"../escape.txt", "a/../../b", "..", "/etc/passwd", "a/..", "..//x"})
    {
        mLog.clear();
        file::Path out;
        EXPECT_FALSE(file::getFullPath(file::stDocuments, path, out)) << path;
        EXPECT_FALSE(file::writeData(file::stDocuments, path, "x", 1)) << path;
        EXPECT_EQ(readText(file::stDocuments, path), "<null>") << path;
        // One warning from each of the three calls above: the path itself, the write and the read.
        EXPECT_EQ(mLog.count("leaves the storage"), 3) << mLog.text();
        EXPECT_EQ(mLog.records()[0].rfind("[?]", 0), 0u) << mLog.records()[0];
    }
    // Where the first path would have landed: one level above "docs", which is the root.
    EXPECT_FALSE(std::filesystem::exists(mRoot / "escape.txt"));
    // Storage "None" takes any path as it is.
    EXPECT_EQ(readText(file::stNone, host("docs", "inside.txt").c_str()), "ok");
}

TEST_F(FileTest, StorageNamesAndRoots)
{
    // An out-of-range storage raises an assertion. Capturing it lets the test go on and look at
    // the fallback value.
    zyr_test::AssertCapture asserts;
    EXPECT_STREQ(file::getStorageName(file::stPersistentStorage), "PersistentStorage");
    EXPECT_STREQ(file::getStorageName(file::StorageType(-3)), "Data");
    EXPECT_STREQ(file::getStorageName(file::StorageType(8)), "Unknown");
    // Two of the three calls above were out of range, -3 and 8. The valid one raises nothing.
    EXPECT_EQ(asserts.countExpression("storageInt >= 0 && storageInt < ARR_SZ(StorageTypeToString)"), 2);
    // A storage root has no closing slash, so the one that host() adds is cut off before
    // comparing.
    EXPECT_EQ(std::string(file::getStorageRoot(file::stCache)),
              host("cache", "").substr(0, host("cache", "").size() - 1));
    EXPECT_STREQ(file::getStorageRoot(file::stNone), "");
    EXPECT_STREQ(file::getStorageRoot(file::stUnknown), "");
}

TEST_F(FileTest, ChangesOutsideTheWritableStoragesAreRefusedSilently)
{
    writeHost("data", "f.txt", "shipped");
    writeHost("res", "f.txt", "shipped");
    for (int storage : {0, 4, 5, 6, 7, 9})
    {
        const StorageType s = StorageType(storage);
        // Storage 4 takes its path as it is, so it gets the full path of a file that exists. The
        // refusal then cannot come from a path that leads nowhere.
        const std::string path = storage == 4 ? host("data", "f.txt") : "f.txt";
        EXPECT_FALSE(file::writeData(s, path.c_str(), "x", 1)) << storage;
        EXPECT_FALSE(file::rename(s, path.c_str(), file::stDocuments, "g.txt")) << storage;
        // The refused storage is tried as the source and as the destination. "g.txt" does not
        // exist, and the empty log shows that the refusal comes before the file is looked for.
        EXPECT_FALSE(file::rename(file::stDocuments, "g.txt", s, path.c_str())) << storage;
        EXPECT_FALSE(file::remove(s, path.c_str())) << storage;
        EXPECT_FALSE(file::createDirectory(s, "dir")) << storage;
        EXPECT_FALSE(file::createDirectotyAtPath(s, "dir/sub")) << storage;
        // Returns nothing, so its refusal shows in the shipped files still being readable after
        // the loop.
        file::removeDirTree(s, "");
    }
    EXPECT_EQ(mLog.text(), "");
    EXPECT_EQ(readText(file::stData, "f.txt"), "shipped");
    EXPECT_EQ(readText(file::stLocal, "f.txt"), "shipped");
    EXPECT_FALSE(file::writeData(file::stDocuments, "", "x", 1));
    EXPECT_FALSE(file::writeData(file::stDocuments, nullptr, "x", 1));
}

TEST_F(FileTest, ReadBuffersCarryATrailingZeroAndOptionalAlignment)
{
    writeHost("docs", "empty.txt", "");
    writeHost("docs", "text.txt", "hello");
    // Starts at a value no file here has, so the zero below must have been written by the read.
    uint32_t size = 99;
    uint8_t* data = file::readData(file::stDocuments, "empty.txt", &size);
    // An empty file gives a buffer with just the closing zero, which keeps it apart from a missing
    // file, whose result is null.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data[0], 0);
    zyr_free(data);

    for (uint32_t alignment : {0u, 16u, 64u, 4096u})
    {
        uint8_t* aligned = nullptr;
        data = file::readData(file::stDocuments, "text.txt", &size, nullptr, &aligned, alignment);
        ASSERT_NE(data, nullptr);
        // Without an alignment the contents begin at the returned pointer. With one they begin at
        // `aligned`, inside the same allocation.
        const uint8_t* start = alignment ? aligned : data;
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(start) % (alignment ? alignment : 1), 0u);
        // Built without a length, so the string ends at the first zero byte. This holds only if
        // the read put one after the 5 bytes.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(start)), "hello");
        EXPECT_EQ(size, 5u);
        // The returned pointer is the one to free, not the aligned one, which may lie further
        // inside the block.
        zyr_free(data);
    }
    // Missing files and folders read as nothing, silently.
    EXPECT_EQ(readText(file::stDocuments, "missing.txt"), "<null>");
    EXPECT_EQ(readText(file::stDocuments, ""), "<null>");
    EXPECT_EQ(file::getFileSize(file::stDocuments, "missing.txt"), -1);
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(FileTest, WritesAppendsAndAnEmptyWrite)
{
    EXPECT_TRUE(file::writeData(file::stCache, "log.txt", "one", 3));
    // The last flag appends, so the two writes of 3 bytes make the 6 checked below.
    EXPECT_TRUE(file::writeData(file::stCache, "log.txt", "two", 3, false, true));
    EXPECT_EQ(readText(file::stCache, "log.txt"), "onetwo");
    EXPECT_EQ(file::getFileSize(file::stCache, "log.txt"), 6);

    // An empty write fails and, like every failed whole-file write, leaves
    // the old file as it was.
    EXPECT_FALSE(file::writeData(file::stCache, "log.txt", "", 0));
    EXPECT_EQ(mLog.count("Error has occurred while writing data with size 0 to file: " + host("cache", "log.txt")), 1);
    EXPECT_EQ(readText(file::stCache, "log.txt"), "onetwo");

    // A write does not create missing folders on the way to its target.
    EXPECT_FALSE(file::writeData(file::stCache, "no/such/dir.txt", "x", 1));
    EXPECT_EQ(mLog.count("Couldn't open file for write (wb): " + host("cache", "no/such/dir.txt")), 1);
}

// The step that failAtStep refuses. A plain function serves as the hook, so the choice has to be a
// global.
file::WriteStep gFailingStep = file::WriteStep::Create;
// Returning true makes the step fail. It does so on the call before the step alone, so the step
// itself is not carried out first.
bool failAtStep(file::WriteStep step, bool after)
{
    return !after && step == gFailingStep;
}

// The names in a host folder, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    // File names without their folder, one level deep. Folder order is up to the file system, so
    // the list is sorted before it is compared.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FileTest, AWholeFileWriteThatFailsAtAnyStepLeavesTheOldFileByteForByte)
{
    // The length is given because of the zero inside: 3 + 1 + 8 + 1 = 13 bytes. Without it the
    // string would end after "old", and a file cut short at that point would go unnoticed.
    const std::string old = std::string("old\0contents\n", 13);
    // A failure is reported by the stage it hits: opening, anything between the first byte and the
    // close, or the final rename. The 9 is the length of "new bytes".
    const struct
    {
        file::WriteStep step;
        const char* message;
    } cases[] = {
        {file::WriteStep::Create, "Couldn't open file for write (wb): "},
        {file::WriteStep::Write, "Error has occurred while writing data with size 9 to file: "},
        {file::WriteStep::Sync, "Error has occurred while writing data with size 9 to file: "},
        {file::WriteStep::Mark, "Error has occurred while writing data with size 9 to file: "},
        {file::WriteStep::Close, "Error has occurred while writing data with size 9 to file: "},
        {file::WriteStep::Rename, "Error (-1) was occurred while renaming file from\n"},
    };
    // Both write functions have to keep the promise, so each step is failed once through either of
    // them.
    for (const bool whole : {false, true})
        for (const auto& c : cases)
        {
            writeHost("docs", "saves/state.bin", old);
            gFailingStep = c.step;
            file::setWriteFaultHook(failAtStep);
            mLog.clear();
            EXPECT_FALSE(whole ? file::writeDataWhole(file::stDocuments, "saves/state.bin", "new bytes", 9)
                               : file::writeData(file::stDocuments, "saves/state.bin", "new bytes", 9))
                << int(c.step);
            // Removed before the next round prepares its file, and so that no later write in the
            // process is failed by accident.
            file::setWriteFaultHook(nullptr);
            EXPECT_EQ(readText(file::stDocuments, "saves/state.bin"), old) << int(c.step);
            // The old contents alone would not show a temporary left beside the file; this does.
            EXPECT_EQ(namesIn(mRoot / "docs" / "saves"), std::vector<std::string>{"state.bin"}) << int(c.step);
            EXPECT_EQ(mLog.count(c.message), 1) << int(c.step) << "\n" << mLog.text();
        }
    // Without a fault the new bytes replace the old ones, and nothing else is left.
    EXPECT_TRUE(file::writeData(file::stDocuments, "saves/state.bin", "new bytes", 9));
    EXPECT_EQ(readText(file::stDocuments, "saves/state.bin"), "new bytes");
    EXPECT_EQ(namesIn(mRoot / "docs" / "saves"), std::vector<std::string>{"state.bin"});
    // A folder that cannot be flushed after the rename leaves the new file in
    // place, with a warning.
    gFailingStep = file::WriteStep::SyncFolder;
    file::setWriteFaultHook(failAtStep);
    // By this step the rename has already happened, so the write reports success and the missing
    // flush is just a warning.
    EXPECT_TRUE(file::writeDataWhole(file::stDocuments, "saves/state.bin", "newer", 5));
    file::setWriteFaultHook(nullptr);
    EXPECT_EQ(readText(file::stDocuments, "saves/state.bin"), "newer");
    EXPECT_EQ(mLog.count("Couldn't flush the folder of '" + host("docs", "saves/state.bin") + "' to the disk"), 1);
    // A target that is a folder is not replaced, and nothing is left behind.
    std::filesystem::create_directories(mRoot / "docs" / "saves" / "folder" / "inner");
    EXPECT_FALSE(file::writeData(file::stDocuments, "saves/folder", "x", 1));
    EXPECT_FALSE(file::writeDataWhole(file::stDocuments, "saves/folder", "x", 1));
    // The folder holds another folder and so must survive as it was. The next check shows that
    // both attempts also cleared away their temporaries.
    EXPECT_TRUE(std::filesystem::is_directory(mRoot / "docs" / "saves" / "folder" / "inner"));
    EXPECT_EQ(namesIn(mRoot / "docs" / "saves"), (std::vector<std::string>{"folder", "state.bin"}));
}

TEST_F(FileTest, AWholeFileIsGivenItsPermissionsOnlyOnceItIsOnTheDisk)
{
    // Each call as it is seen: the temporary's permission bits before and after.
    static std::vector<std::string>* sSeen = nullptr;
    // Static, like the pointer above, because the hook is a lambda without captures and can reach
    // no local of the test.
    static std::filesystem::path sFolder;
    std::vector<std::string> seen;
    sSeen = &seen;
    sFolder = mRoot / "docs";
    file::setWriteFaultHook([](file::WriteStep step, bool after) {
        // The write's temporary: "x.bin.tmp-<pid>-<n>".
        int mode = -1;
        // The temporary is found by its prefix, as its full name holds a process number and a
        // counter. The mode stays -1 while none exists: before it is created and after it is
        // renamed away.
        for (const auto& entry : std::filesystem::directory_iterator(sFolder))
            if (entry.path().filename().string().rfind("x.bin.tmp-", 0) == 0)
            {
                struct stat info = {};
                // Keeps the nine permission bits and drops the file type that st_mode also holds.
                if (::stat(entry.path().c_str(), &info) == 0)
                    mode = int(info.st_mode & 0777);
            }
        sSeen->push_back(std::to_string(int(step)) + (after ? " after " : " before ") + std::to_string(mode));
        // Lets each step go ahead; this hook watches and fails nothing.
        return false;
    });
    // Two full pieces and 10 bytes more, so the list below has three writes.
    std::string data(2 * file::kWritePiece + 10, 'n');
    ASSERT_TRUE(file::writeDataWhole(file::stDocuments, "x.bin", data.data(), uint32_t(data.size()), true, true));
    file::setWriteFaultHook(nullptr);
    // `seen` is a local of this test, so the static pointer to it is dropped once the hook is
    // gone.
    sSeen = nullptr;
    using S = file::WriteStep;
    // Formats an expected entry just as the hook does. The mode is printed in decimal, so 0600
    // appears as 384 in a failure message.
    auto at = [](S step, bool after, int mode) {
        return std::to_string(int(step)) + (after ? " after " : " before ") + std::to_string(mode);
    };
    // The mode is 0 through the writes and the flush and becomes 0600 with Mark. Permissions thus
    // say whether a temporary is complete, and this holds only if Mark comes after Sync. Marked
    // earlier, a half-written file could pass for a whole one after a crash.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        at(S::Create, false, -1),
                        at(S::Create, true, 0),
                        at(S::Write, false, 0),
                        at(S::Write, true, 0),
                        at(S::Write, false, 0),
                        at(S::Write, true, 0),
                        at(S::Write, false, 0),
                        at(S::Write, true, 0),
                        at(S::Sync, false, 0),
                        at(S::Sync, true, 0),
                        at(S::Mark, false, 0),
                        at(S::Mark, true, 0600),
                        at(S::Close, false, 0600),
                        at(S::Close, true, 0600),
                        at(S::Rename, false, 0600),
                        at(S::Rename, true, -1),
                        at(S::SyncFolder, false, -1),
                        at(S::SyncFolder, true, -1),
                    }));
    EXPECT_EQ(readText(file::stDocuments, "x.bin"), data);
    EXPECT_EQ(std::filesystem::status(mRoot / "docs" / "x.bin").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The calls of one whole-file write of `size` bytes, in order, each before
// and after: the points at which a kill is tried.
std::vector<std::pair<file::WriteStep, bool>> callsOfAWrite(uint32_t size)
{
    using S = file::WriteStep;
    std::vector<std::pair<S, bool>> calls;
    std::vector<S> steps = {S::Create};
    // One step per started piece: for two pieces and 77 bytes `done` takes the values 0, one piece
    // and two pieces, which gives three writes.
    for (uint32_t done = 0; done < size; done += file::kWritePiece)
        steps.push_back(S::Write);
    // The order has to match that of the real write, because the kill test works out from a
    // position in this list what must be on the disk.
    for (S step : {S::Sync, S::Mark, S::Close, S::Rename, S::SyncFolder})
        steps.push_back(step);
    // Step i gives entry 2i for the call before it and 2i + 1 for the call after it.
    for (S step : steps)
    {
        calls.emplace_back(step, false);
        calls.emplace_back(step, true);
    }
    return calls;
}

// The hook of a child process: a kill at the `gKillAt`th call (counted from 0).
int gKillAt = -1;
// Counts the hook's calls. The child sets it to 0 before its write, so the count starts with that
// write.
int gCallsSeen = 0;
// The count is compared before it goes up, so a `gKillAt` of 0 kills at the first call. SIGKILL
// cannot be caught, so no clean-up code of the process runs, which is the point of the test.
bool killAtCall(file::WriteStep, bool)
{
    if (gCallsSeen++ == gKillAt)
        raise(SIGKILL);
    return false;
}

TEST_F(FileTest, AProcessKilledAtAnyCallOfAWholeFileWriteLeavesTheOldOrTheNewFileNeverNeither)
{
    const std::string old(3 * 1000, 'o');
    std::string fresh(2 * file::kWritePiece + 77, 'n');
    fresh[0] = 'N';
    const auto calls = callsOfAWrite(uint32_t(fresh.size()));
    // One create, three writes and five closing steps make 9, and 18 points with before and after.
    // The limits further down are built from the same numbers.
    ASSERT_EQ(calls.size(), 2u * (1 + 3 + 5));
    for (const bool firstWrite : {false, true})
        for (size_t point = 0; point < calls.size(); ++point)
        {
            const std::string what = std::string(firstWrite ? "first write, " : "rewrite, ") + "kill " +
                                     (calls[point].second ? "after" : "before") + " call " +
                                     std::to_string(int(calls[point].first)) + " (point " + std::to_string(point) + ")";
            // Each point starts from a folder without leftovers. For a first write it is then made
            // empty, as the write would not create it.
            std::filesystem::remove_all(mRoot / "docs" / "saves");
            if (firstWrite)
                std::filesystem::create_directories(mRoot / "docs" / "saves");
            else
                writeHost("docs", "saves/om", old);
            // Empties the output buffers before the fork, so the child does not start with a copy
            // of text that the parent will print.
            fflush(nullptr);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0)
            {
                // Set in the child alone. The parent's copies of these globals stay unchanged by
                // the fork, so it can go on writing and restarting the engine.
                gKillAt = int(point);
                gCallsSeen = 0;
                file::setWriteFaultHook(killAtCall);
                file::writeDataWhole(file::stDocuments, "saves/om", fresh.data(), uint32_t(fresh.size()));
                _exit(3);  // the kill did not come
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            // A child that reached its _exit ends without a signal and fails here, so a point that
            // was not hit cannot pass as a success.
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << what;

            // The next start finds what the write left.
            mLog.clear();
            // Recovery runs when the engine starts, so the restart has to come before the file is
            // read. The log was cleared first and now holds what the restart says.
            app::shutdown();
            app::InitParams params = zyr_test::engineTestParams();
            zyr_test::useStorageRoots(params, mRoot);
            app::init(params);
            const std::string found = readText(file::stDocuments, "saves/om");
            // Renamed over the old file: the new one. Whole but not renamed
            // where there was no file: taken as the new one.
            const bool renamed = point >= 2 * (1 + 3 + 3) + 1;
            // Entry 11, the call after Mark: 2 * 5 + 1. `renamed` starts at 2 * 7 + 1 = 15, the
            // call after Rename. From 11 to 14 a complete temporary exists beside the target.
            const bool markedWhole = point >= 2 * (1 + 3 + 1) + 1;
            // In that span the result depends on the target. Without an old file the temporary is
            // taken as the new one; with an old file the old one stays. Earlier than that it is
            // the old file or none.
            const std::string expected = renamed || (firstWrite && markedWhole) ? fresh : firstWrite ? "<null>" : old;
            // Compares sizes first, so a mismatch prints two numbers in place of the whole
            // contents.
            EXPECT_EQ(found.size(), expected.size()) << what;
            EXPECT_TRUE(found == expected) << what;
            // The start must also have cleared the temporary, whether it took it or removed it.
            EXPECT_EQ(namesIn(mRoot / "docs" / "saves"),
                      expected == "<null>" ? std::vector<std::string>{} : std::vector<std::string>{"om"})
                << what;
            // A temporary left behind is named once.
            const bool leftTemporary = point >= 1 && !renamed;
            // A temporary exists from point 1, after its creation, to point 14, before the rename.
            // The message about it holds its path, and the prefix matches it whatever process
            // number and counter follow.
            EXPECT_EQ(mLog.count(host("docs", "saves/om.tmp")), leftTemporary ? 1 : 0) << what << "\n" << mLog.text();
        }
}

TEST_F(FileTest, AtStartALeftoverTemporaryIsTakenWhenWholeAndRemovedOtherwise)
{
    namespace fs = std::filesystem;
    struct Case
    {
        const char* name;     // the leftover, in docs/left/
        fs::perms mode;       // its permissions; none: an unfinished one
        const char* beside;   // the file beside it, or null
        const char* remains;  // what the folder holds after the start
        const char* warning;  // the warning's start
    };
    // The rules in the table: a leftover with permissions and no file beside it becomes that file;
    // one without permissions, or with a file beside it, is removed. The target's name is what
    // stands before the last mark, so "om.tmp-b.tmp-99999999-4" belongs to "om.tmp-b". A name with
    // no target, or with something other than numbers after the mark, is left alone without a
    // word.
    const Case cases[] = {
        {"om.tmp", fs::perms::owner_read | fs::perms::owner_write, nullptr, "om=new", "Took '"},
        {"om.tmp", fs::perms::none, nullptr, "", "Removed '"},
        {"om.tmp", fs::perms::owner_read | fs::perms::owner_write, "om", "om=old", "Removed '"},
        // A write's own temporary, of a process that is gone (no process
        // number is that high).
        {"om.tmp-99999999-4", fs::perms::owner_read, nullptr, "om=new", "Took '"},
        {"om.tmp-99999999-4", fs::perms::none, nullptr, "", "Removed '"},
        {"om.tmp-99999999-4", fs::perms::owner_read, "om", "om=old", "Removed '"},
        // The temporary of a target whose own name holds the mark.
        {"om.tmp-b.tmp-99999999-4", fs::perms::owner_read, nullptr, "om.tmp-b=new", "Took '"},
        // Not what a write leaves.
        {".tmp", fs::perms::owner_read, nullptr, ".tmp=new", nullptr},
        {"om.tmp-x-4", fs::perms::owner_read, nullptr, "om.tmp-x-4=new", nullptr},
        {"om.tmpl", fs::perms::owner_read, nullptr, "om.tmpl=new", nullptr},
    };
    for (const Case& c : cases)
        for (const char* root : {"docs", "cache", "persistent"})
        {
            // Two levels down, so the start has to search the storage's folders and not just its
            // top. The three roots show that it does so in each of these storages.
            const std::string folder = std::string(root) + "/left/deeper";
            fs::remove_all(mRoot / root / "left");
            writeHost(folder, c.name, "new");
            // Set after the file is written, since a mode without permissions would stop an
            // ordinary user from opening it.
            fs::permissions(mRoot / folder / c.name, c.mode);
            if (c.beside)
                writeHost(folder, c.beside, "old");
            mLog.clear();
            app::shutdown();
            app::InitParams params = zyr_test::engineTestParams();
            zyr_test::useStorageRoots(params, mRoot);
            app::init(params);
            std::string remains;
            for (const std::string& name : namesIn(mRoot / folder))
            {
                // Gives back the permission to read, as some of the files looked at may not have
                // it.
                fs::permissions(mRoot / folder / name, fs::perms::owner_read | fs::perms::owner_write);
                std::ifstream in(mRoot / folder / name);
                std::string content;
                in >> content;
                // Builds the "name=content" form of the table; an empty folder gives an empty
                // string.
                remains += (remains.empty() ? "" : " ") + name + "=" + content;
            }
            EXPECT_EQ(remains, c.remains) << c.name << " in " << root;
            const std::string path = host(folder, c.name);
            // With a warning expected, its start and the quoted path must appear once. Without
            // one, the path must not appear in the log at all.
            EXPECT_EQ(mLog.count(c.warning ? std::string(c.warning) + path + "'" : path), c.warning ? 1 : 0)
                << c.name << " in " << root << "\n"
                << mLog.text();
        }
    // A folder of that name is nobody's temporary.
    fs::create_directories(mRoot / "docs" / "om.tmp" / "keep");
    app::shutdown();
    app::InitParams params = zyr_test::engineTestParams();
    zyr_test::useStorageRoots(params, mRoot);
    app::init(params);
    // Its name fits the pattern of a leftover, but it is a folder and has to survive with its
    // contents.
    EXPECT_TRUE(fs::is_directory(mRoot / "docs" / "om.tmp" / "keep"));
}

TEST_F(FileTest, OfSeveralLeftoversTheNewestWholeOneIsTakenAndALivingWritersIsLeftAlone)
{
    namespace fs = std::filesystem;
    const fs::path folder = mRoot / "docs" / "several";
    // Writes a leftover and then backdates it by `age` seconds. The time comes last, as writing
    // the file would set it to now.
    const auto leftover = [&](const std::string& name, const std::string& content, fs::perms mode, int age) {
        writeHost("docs", "several/" + name, content);
        fs::permissions(folder / name, mode);
        fs::last_write_time(folder / name, fs::file_time_type::clock::now() - std::chrono::seconds(age));
    };
    const fs::perms whole = fs::perms::owner_read | fs::perms::owner_write;
    leftover("om.tmp", "legacy", whole, 40);
    leftover("om.tmp-99999998-1", "older", whole, 30);
    leftover("om.tmp-99999998-2", "newest", whole, 20);
    leftover("om.tmp-99999998-3", "unfinished", fs::perms::none, 10);
    // The parent of this process is alive: its temporary may be under way.
    const std::string living = "om.tmp-" + std::to_string(int(getppid())) + "-7";
    // The newest of all and complete, and still not a candidate: the number in its name is that of
    // a running process, which could be about to rename it.
    leftover(living, "living", whole, 5);
    mLog.clear();
    app::shutdown();
    app::InitParams params = zyr_test::engineTestParams();
    zyr_test::useStorageRoots(params, mRoot);
    app::init(params);
    // Ages decide among the complete ones: 20 seconds beats 30 and 40. The one of 10 seconds is
    // newer but has no permissions, so it counts as unfinished.
    EXPECT_EQ(readText(file::stDocuments, "several/om"), "newest");
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"om", living}));
    EXPECT_EQ(mLog.count("Took '" + host("docs", "several/om.tmp-99999998-2") + "'"), 1) << mLog.text();
    for (const char* removed : {"om.tmp", "om.tmp-99999998-1", "om.tmp-99999998-3"})
        EXPECT_EQ(mLog.count("Removed '" + host("docs", std::string("several/") + removed) + "'"), 1) << removed << "\n"
                                                                                                      << mLog.text();
    EXPECT_EQ(mLog.count(living), 0);
    // With the three paths checked above this leaves no further removal, and the next line no
    // second file taken.
    EXPECT_EQ(mLog.count("Removed '"), 3);
    EXPECT_EQ(mLog.count("Took '"), 1);
    // The same for a file outside the storages.
    fs::permissions(folder / living, whole);
    // The target has to be absent, since a leftover beside an existing file is removed and not
    // taken.
    fs::remove(folder / "om");
    leftover("om.tmp-99999998-5", "outside", whole, 1);
    mLog.clear();
    EXPECT_TRUE(file::recoverWholeAtPath(host("docs", "several/om").c_str()));
    EXPECT_EQ(readText(file::stDocuments, "several/om"), "outside");
    // The living writer's temporary survives this path to recovery as well.
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"om", living}));
}

// Every writer of `size` bytes of one byte value, so that a file read back
// tells whether it is one writer's whole file.
bool isOneWholeWrite(const std::string& text, const std::map<char, size_t>& sizes)
{
    // The next step looks at the first byte, so an empty text is turned away before it.
    if (text.empty())
        return false;
    // The first byte names the writer, and the rest must fit: 100 times 'a' passes, while 'a's
    // followed by 'b's, or 99 'a's, do not. The "<null>" of a failed read starts with a byte no
    // writer uses and fails as well.
    const auto size = sizes.find(text[0]);
    return size != sizes.end() && text.size() == size->second &&
           std::all_of(text.begin(), text.end(), [&](char c) { return c == text[0]; });
}

TEST_F(FileTest, WritersOfOneFileAtOnceEachLeaveAWholeFileInThreadsAndInProcesses)
{
    const char* path = "shared/state.bin";
    std::filesystem::create_directories(mRoot / "docs" / "shared");
    // Sizes across the write pieces, so that a mixture would show.
    const std::map<char, size_t> sizes = {{'a', 100},  {'b', file::kWritePiece + 3}, {'c', 2 * file::kWritePiece + 7},
                                          {'d', 5000}, {'e', file::kWritePiece},     {'f', 17}};
    // The file exists before the reader starts, so a read that finds nothing is counted as torn
    // and not excused as too early.
    ASSERT_TRUE(file::writeDataWhole(file::stDocuments, path, std::string(100, 'a').data(), 100));
    constexpr int kWrites = 40;
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    // Reads without a pause while the writers work. Each look must show one writer's complete
    // file, even if it is replaced during the read.
    std::thread reader([&] {
        while (writing)
        {
            uint32_t size = 0;
            uint8_t* bytes = file::readData(file::stDocuments, path, &size);
            if (!bytes || !isOneWholeWrite(std::string(reinterpret_cast<char*>(bytes), size), sizes))
                ++torn;
            zyr_free(bytes);
            ++reads;
        }
    });
    // Three processes, then three threads of this one.
    std::vector<pid_t> children;
    for (char value : {'a', 'b', 'c'})
    {
        fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // The child has its own copy of everything, so it can report a failed write through
            // its exit code alone. It leaves by _exit, which skips the test framework's ending.
            const std::string data(sizes.at(value), value);
            for (int i = 0; i < kWrites; ++i)
                if (!file::writeDataWhole(file::stDocuments, path, data.data(), uint32_t(data.size())))
                    _exit(1);
            _exit(0);
        }
        children.push_back(child);
    }
    std::atomic<int> failed{0};
    std::vector<std::thread> writers;
    // These threads alternate between the two functions, 20 writes through each, so that both meet
    // in one file. `value` is captured as a copy because the loop variable is gone before the
    // thread ends.
    for (char value : {'d', 'e', 'f'})
        writers.emplace_back([&, value] {
            const std::string data(sizes.at(value), value);
            for (int i = 0; i < kWrites; ++i)
                if (!(i % 2 ? file::writeData(file::stDocuments, path, data.data(), uint32_t(data.size()))
                            : file::writeDataWhole(file::stDocuments, path, data.data(), uint32_t(data.size()))))
                    ++failed;
        });
    // Joined before the children are waited for; both have to finish before the reader is stopped.
    for (std::thread& writer : writers)
        writer.join();
    for (pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process's write failed";
    }
    // Cleared after the last writer is done, so the reader overlaps with all of them.
    writing = false;
    reader.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    // Without a single read, the zero for torn files would mean nothing.
    EXPECT_GT(reads, 0);
    EXPECT_TRUE(isOneWholeWrite(readText(file::stDocuments, path), sizes));
    // Six writers shared one target, and none left a temporary behind or removed one that another
    // was still using.
    EXPECT_EQ(namesIn(mRoot / "docs" / "shared"), std::vector<std::string>{"state.bin"});
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(FileTest, AFileOutsideTheStoragesIsWrittenWholeAndItsLeftoverTaken)
{
    // A full path into a folder that the storage functions refuse to change; the functions under
    // test take such a path directly.
    const std::string path = host("res", "prefs.txt");
    ASSERT_TRUE(file::writeWholeAtPath(path.c_str(), "a=1\n", 4));
    EXPECT_EQ(readText(file::stNone, path.c_str()), "a=1\n");
    // Nothing was left over, so there is nothing to take, and the good file stays.
    EXPECT_FALSE(file::recoverWholeAtPath(path.c_str()));
    // Stages a write that ended just before its rename. The file keeps the permissions its write
    // gave it, so it counts as complete.
    std::filesystem::rename(path, path + ".tmp");
    EXPECT_TRUE(file::recoverWholeAtPath(path.c_str()));
    EXPECT_EQ(readText(file::stNone, path.c_str()), "a=1\n");
    EXPECT_EQ(mLog.count("Took '" + path + ".tmp'"), 1);
    EXPECT_FALSE(file::writeWholeAtPath(host("res", "no/such/folder").c_str(), "x", 1));
    EXPECT_FALSE(file::writeWholeAtPath("", "x", 1));
}

TEST_F(FileTest, ARenameReplacesItsDestinationInOneStepAndAFailedOneKeepsIt)
{
    writeHost("docs", "a.txt", "A");
    writeHost("docs", "b.txt", "B");
    // No moment without a destination: the only call is the rename itself.
    static std::vector<int>* sCalls = nullptr;
    std::vector<int> calls;
    sCalls = &calls;
    // Notes the call before each step and lets it go ahead. It has no captures, which is why the
    // list is reached through a static pointer.
    file::setWriteFaultHook([](file::WriteStep step, bool after) {
        if (!after)
            sCalls->push_back(int(step));
        return false;
    });
    EXPECT_TRUE(file::rename(file::stDocuments, "a.txt", file::stDocuments, "b.txt"));
    file::setWriteFaultHook(nullptr);
    sCalls = nullptr;
    // A version that removed the destination first or copied through a temporary would show other
    // steps here.
    EXPECT_EQ(calls, (std::vector<int>{int(file::WriteStep::Rename), int(file::WriteStep::SyncFolder)}));
    EXPECT_EQ(readText(file::stDocuments, "b.txt"), "A");
    // A rename that fails leaves the destination as it was.
    writeHost("docs", "c.txt", "C");
    // The missing source makes the rename fail. A destination cleared in advance would be lost at
    // this point.
    EXPECT_FALSE(file::rename(file::stDocuments, "missing.txt", file::stDocuments, "c.txt"));
    EXPECT_EQ(readText(file::stDocuments, "c.txt"), "C");
}

TEST_F(FileTest, AFifoInPlaceOfAFileIsRefusedAtOnce)
{
    std::filesystem::create_directories(mRoot / "data" / "configs");
    // Opening a FIFO for reading normally waits until something opens it for writing. A call that
    // did so here would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((mRoot / "data" / "configs" / "config.plist").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((mRoot / "data" / "pack.zip").c_str(), 0644), 0);
    mLog.clear();
    uint32_t size = 7;
    EXPECT_EQ(file::readData(file::stData, "configs/config.plist", &size), nullptr);
    EXPECT_EQ(file::getFileSize(file::stData, "configs/config.plist"), -1);
    EXPECT_EQ(file::streamOpen(file::stData, "configs/config.plist", nullptr, false, nullptr), 0u);
    EXPECT_EQ(file::zipOpen(file::stData, "pack.zip"), nullptr);
    EXPECT_FALSE(file::validateZipAtPath(file::stData, "pack.zip"));
    EXPECT_EQ(file::readFirstFileInZip(file::stData, "pack.zip", &size), nullptr);
    const std::string fifo = host("data", "configs/config.plist");
    // One message each from the read, the size query and the stream. The three archive calls
    // account for the same number on the next line.
    EXPECT_EQ(mLog.count("Couldn't read '" + fifo + "': not a regular file\n"), 3) << mLog.text();
    EXPECT_EQ(mLog.count("Couldn't read '" + host("data", "pack.zip") + "': not a regular file\n"), 3);
    // A folder is no file either, but not worth a word.
    mLog.clear();
    EXPECT_EQ(file::readData(file::stData, "configs", &size), nullptr);
    EXPECT_EQ(mLog.count("not a regular file"), 0);
}

TEST_F(FileTest, AReadTellsWhyItGaveNothingAndWarnsOnlyOfWhatIsNoOrdinaryAbsence)
{
    namespace fs = std::filesystem;
    writeHost("docs", "plain.txt", "plain");
    writeHost("docs", "empty.txt", "");
    fs::create_directories(mRoot / "docs" / "folder");
    ASSERT_EQ(mkfifo((mRoot / "docs" / "fifo").c_str(), 0644), 0);
    // Sparse: over the storages' limit without taking the disk.
    {
        std::ofstream(mRoot / "docs" / "huge.bin");
        fs::resize_file(mRoot / "docs" / "huge.bin", uintmax_t(file::kMaxFileSize) + 1);
    }
    writeHost("docs", "locked.txt", "secret");
    fs::permissions(mRoot / "docs" / "locked.txt", fs::perms::none);
    // The superuser reads a file whatever its permissions, so the expected result for "locked.txt"
    // depends on who runs the test.
    const bool locksHold = geteuid() != 0;
    struct Case
    {
        file::StorageType storage;
        std::string path;
        uint32_t limit;
        file::ReadStatus status;
        const char* content;  // for a read
        std::string warning;  // "" for none
    };
    const std::string fifo = host("docs", "fifo");
    const std::string huge = host("docs", "huge.bin");
    // The limit is inclusive at the lower end of failure: 5 bytes against 4 is too large. For a
    // file that reports its size, the message can name it; "/proc/self/status" reports 0, so the
    // read finds out on the way that 8 bytes are not enough and says so differently.
    const Case cases[] = {
        {file::stDocuments, "plain.txt", file::kMaxFileSize, file::ReadStatus::Read, "plain", ""},
        {file::stDocuments, "empty.txt", file::kMaxFileSize, file::ReadStatus::Read, "", ""},
        {file::stDocuments, "missing.txt", file::kMaxFileSize, file::ReadStatus::Missing, nullptr, ""},
        {file::stDocuments, "folder", file::kMaxFileSize, file::ReadStatus::Folder, nullptr, ""},
        {file::stDocuments, "fifo", file::kMaxFileSize, file::ReadStatus::NotRegular, nullptr,
         "Couldn't read '" + fifo + "': not a regular file\n"},
        {file::stDocuments, "huge.bin", file::kMaxFileSize, file::ReadStatus::TooLarge, nullptr,
         "Couldn't read '" + huge + "': its 2147483647 bytes are over the limit of 2147483646\n"},
        {file::stDocuments, "plain.txt", 4, file::ReadStatus::TooLarge, nullptr,
         "Couldn't read '" + host("docs", "plain.txt") + "': its 5 bytes are over the limit of 4\n"},
        {file::stDocuments, "locked.txt", file::kMaxFileSize,
         locksHold ? file::ReadStatus::Unreadable : file::ReadStatus::Read, locksHold ? nullptr : "secret", ""},
        // The system's generated files report size 0 and are read to their end.
        {file::stNone, "/proc/self/status", file::kMaxFileSize, file::ReadStatus::Read, "Name:", ""},
        {file::stNone, "/proc/self/status", 8, file::ReadStatus::TooLarge, nullptr,
         "Couldn't read '/proc/self/status': it holds more than the limit of 8 bytes\n"},
    };
    for (const Case& c : cases)
    {
        mLog.clear();
        uint32_t size = 12345;
        file::ReadStatus status = file::ReadStatus::Read;
        uint8_t* data = file::readWhole(c.storage, c.path.c_str(), &size, &status, c.limit);
        EXPECT_EQ(int(status), int(c.status)) << c.path << " " << file::describeReadStatus(status);
        if (c.content)
        {
            ASSERT_NE(data, nullptr) << c.path;
            const std::string text(reinterpret_cast<char*>(data), size);
            // Compares just the expected beginning, since what follows "Name:" differs from run to
            // run.
            EXPECT_EQ(text.compare(0, strlen(c.content), c.content), 0) << c.path << ": " << text;
            EXPECT_EQ(data[size], 0);
        }
        else
            EXPECT_EQ(data, nullptr) << c.path;
        zyr_free(data);
        // The caller of readWhole names the refusal: the read says nothing.
        expectOnlyWarning("", c.path);
        // readData is the same read without the reason, and names what is
        // no ordinary absence itself.
        if (c.limit == file::kMaxFileSize)
        {
            mLog.clear();
            data = file::readData(c.storage, c.path.c_str(), &size);
            // A missing file, a folder and an unreadable file give null without a message. The
            // FIFO and the file over the limit give null with one.
            EXPECT_EQ(data != nullptr, c.content != nullptr) << c.path;
            zyr_free(data);
            expectOnlyWarning(c.warning, c.path);
        }
    }
    fs::permissions(mRoot / "docs" / "locked.txt", fs::perms::owner_all);
    EXPECT_STREQ(file::describeReadStatus(file::ReadStatus::Folder), "is a folder");
    EXPECT_STREQ(file::describeReadStatus(file::ReadStatus::TooLarge), "is over its size limit");
}

TEST_F(FileTest, RenameAndRemove)
{
    writeHost("docs", "a.txt", "A");
    writeHost("persistent", "b.txt", "B");
    // Renaming a file to its own name succeeds and must not lose it.
    EXPECT_TRUE(file::rename(file::stDocuments, "a.txt", file::stDocuments, "a.txt"));
    EXPECT_EQ(readText(file::stDocuments, "a.txt"), "A");

    // An existing destination is replaced.
    EXPECT_TRUE(file::rename(file::stDocuments, "a.txt", file::stPersistentStorage, "b.txt"));
    EXPECT_EQ(readText(file::stPersistentStorage, "b.txt"), "A");
    EXPECT_FALSE(file::isExists(file::stDocuments, "a.txt"));

    EXPECT_FALSE(file::rename(file::stDocuments, "missing.txt", file::stDocuments, "c.txt"));
    EXPECT_EQ(mLog.count("was occurred while renaming file from"), 1);
    EXPECT_TRUE(file::remove(file::stPersistentStorage, "b.txt"));
    // The second removal finds nothing, which is a failure with a message and not a silent
    // success.
    EXPECT_FALSE(file::remove(file::stPersistentStorage, "b.txt"));
    EXPECT_EQ(mLog.count("was occurred while removing file at path\n" + host("persistent", "b.txt")), 1);
}

TEST_F(FileTest, NestedFoldersAreCreatedOnceAndTreesRemoved)
{
    // A closing slash adds no empty folder at the end, and the missing parents "a" and "a/b" are
    // created on the way.
    EXPECT_TRUE(file::createDirectotyAtPath(file::stDocuments, "a/b/c/"));
    EXPECT_TRUE(file::isDirectory(file::stDocuments, "a/b/c"));
    // Folders that exist already count as success here and log nothing. createDirectory below
    // treats the same situation as a failure.
    EXPECT_TRUE(file::createDirectotyAtPath(file::stDocuments, "a/b/c"));
    EXPECT_TRUE(file::createDirectotyAtPath(file::stDocuments, ""));
    EXPECT_EQ(mLog.text(), "");

    EXPECT_FALSE(file::createDirectory(file::stDocuments, "a"));
    EXPECT_EQ(mLog.count("was occurred while creating directory at path\n" + host("docs", "a")), 1);

    // A file where a folder is needed stops the creation. The message names the part reached,
    // "a/file", and the path asked for.
    writeHost("docs", "a/file", "x");
    EXPECT_FALSE(file::createDirectotyAtPath(file::stDocuments, "a/file/sub"));
    EXPECT_EQ(mLog.count("Couldn't create 'a/file' dir for path 'a/file/sub'\n"), 1);

    writeHost("docs", "a/b/c/deep.txt", "x");
    writeHost("docs", "a/b/other.txt", "x");
    file::removeDirTree(file::stDocuments, "a");
    EXPECT_FALSE(std::filesystem::exists(mRoot / "docs" / "a"));
    // The tree is removed together with its own top folder, but the storage's root stays.
    EXPECT_TRUE(std::filesystem::exists(mRoot / "docs"));
}

// The listing as "D rel name" / "F rel name" lines.
std::vector<std::string> listAll(StorageType storage, const char* path, uint32_t depth)
{
    std::vector<std::string> lines;
    file::DirHandle* handle = file::openDir(storage, path, depth);
    // A folder that cannot be opened gives one marker line, so it cannot be mistaken for an empty
    // listing.
    if (!handle)
        return {"<null>"};
    bool folder = false;
    file::Path relative;
    while (const char* name = file::readDir(handle, &folder, &relative))
        lines.push_back(std::string(folder ? "D " : "F ") + relative.c_str() + " " + name);
    file::closeDir(handle);
    // closeDir takes the handle by reference and sets it to null.
    EXPECT_EQ(handle, nullptr);
    return lines;
}

TEST_F(FileTest, FolderListingsAreDepthFirstAndHonourTheDepth)
{
    writeHost("data", "tree/top.txt", "");
    writeHost("data", "tree/a/one.txt", "");
    writeHost("data", "tree/a/b/two.txt", "");
    const std::vector<std::string> all = listAll(file::stData, "tree", file::kNoDepthLimit);
    // Compared as sets, since the order of neighbours comes from the file system. What the order
    // must keep is checked separately.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()),
              (std::set<std::string>{"F top.txt top.txt", "D a a", "F a/one.txt one.txt", "D a/b b",
                                     "F a/b/two.txt two.txt"}));
    // Every folder's content follows it.
    std::map<std::string, size_t> at;
    // Cuts the relative path out of a line as its key. In "F a/one.txt one.txt" the second blank
    // is at 11, so 9 characters from position 2 give "a/one.txt".
    for (size_t i = 0; i < all.size(); ++i)
        at[all[i].substr(2, all[i].find(' ', 2) - 2)] = i;
    EXPECT_LT(at["a"], at["a/one.txt"]);
    EXPECT_LT(at["a"], at["a/b"]);
    EXPECT_LT(at["a/b"], at["a/b/two.txt"]);

    const std::vector<std::string> direct = listAll(file::stData, "tree", 0);
    EXPECT_EQ(std::set<std::string>(direct.begin(), direct.end()),
              (std::set<std::string>{"F top.txt top.txt", "D a a"}));
    // Depth 0 lists the direct contents, and each further level opens one more. Depth 1 gives
    // top.txt, a, a/one.txt and a/b, but not two.txt.
    const std::vector<std::string> one = listAll(file::stData, "tree", 1);
    EXPECT_EQ(one.size(), 4u);

    EXPECT_EQ(listAll(file::stData, "nothing", 0), std::vector<std::string>{"<null>"});
    EXPECT_EQ(mLog.count("Fail to open dir '" + host("data", "nothing") + "' to scan!"), 1);
}

TEST_F(FileTest, ArchiveListingsDeriveTheirFolders)
{
    // The archive has no entries for "a/" or "a/b/"; the listing makes them up from the path of
    // c.txt. "e/" is an entry of its own.
    makeZip("docs", "pack.zip", {{"a/b/c.txt", "c"}, {"d.txt", "d"}, {"e/", ""}});
    // Compared in order this time, because the listing follows the entries of the archive.
    EXPECT_EQ(listAll(file::stDocuments, "pack.zip", file::kNoDepthLimit),
              (std::vector<std::string>{"D a a", "D a/b b", "F a/b/c.txt c.txt", "F d.txt d.txt", "D e e"}));
    EXPECT_EQ(listAll(file::stDocuments, "pack.zip", 0), (std::vector<std::string>{"D a a", "F d.txt d.txt", "D e e"}));
    // The listing's use of the archive ended with it.
    EXPECT_FALSE(file::isZipOpenAtPath(file::stDocuments, "pack.zip"));
}

TEST_F(FileTest, ClosingAnArchiveListingKeepsOtherUsersChanges)
{
    makeZip("docs", "pack.zip", {{"a.txt", "a"}});
    file::Archive* archive = file::zipOpen(file::stDocuments, "pack.zip");
    ASSERT_NE(archive, nullptr);
    char added[] = "new";
    // Added without ownership, so `added` has to stay unchanged until the close that writes it.
    ASSERT_TRUE(file::zipAddFile(archive, "added.txt", added, 3, false));
    // Opens and closes the same archive as a second user. If its close discarded changes, the
    // pending entry would be gone for the first user too.
    listAll(file::stDocuments, "pack.zip", file::kNoDepthLimit);
    ASSERT_TRUE(file::zipClose(archive, true));
    const zyr_test::ZipEntries entries = readZipFile("docs", "pack.zip");
    EXPECT_EQ(entries, (zyr_test::ZipEntries{{"a.txt", "a"}, {"added.txt", "new"}}));
}

TEST_F(FileTest, FindFileDirNamesTheFolderHoldingTheFile)
{
    writeHost("data", "textures/ui/icons/atlas.plist", "");
    writeHost("data", "textures/root.png", "");
    struct Case
    {
        const char* name;
        bool withFolder;
        bool found;
        const char* out;
    };
    // The folder comes back relative to the searched one, or with that one in front when asked
    // for. A name matches with or without its extension, but not with another one. For a file
    // directly in "textures" the relative folder would be empty, which counts as not found; with
    // the folder in front it is "textures/".
    const Case cases[] = {
        {"atlas.plist", false, true, "ui/icons"},
        {"atlas.plist", true, true, "textures/ui/icons"},
        {"atlas", false, true, "ui/icons"},
        {"atlas.png", false, false, ""},
        {"root.png", true, true, "textures/"},
        {"root.png", false, false, ""},
        {"", false, false, ""},
        {nullptr, false, false, ""},
    };
    for (const Case& c : cases)
    {
        // Starts with old text, so the cases that find nothing also show that the result is
        // emptied.
        file::Path out("stale");
        EXPECT_EQ(file::findFileDir(file::stData, "textures", c.name, out, c.withFolder), c.found)
            << (c.name ? c.name : "null");
        EXPECT_STREQ(out.c_str(), c.out);
    }
}

TEST_F(FileTest, DataReadsPreferOpenArchivesAndEmptyEntriesFallThrough)
{
    writeHost("data", "x.txt", "dir");
    writeHost("data", "empty.txt", "dir");
    makeZip("cache", "content.zip", {{"x.txt", "zip"}, {"empty.txt", ""}, {"only.txt", "archive"}});
    file::Archive* archive = file::zipOpen(file::stCache, "content.zip");
    ASSERT_NE(archive, nullptr);

    EXPECT_EQ(readText(file::stData, "x.txt"), "zip");
    EXPECT_EQ(readText(file::stData, "X.TXT"), "zip");
    // An empty entry reads as null from the archive, so the search goes on to the file in the
    // folder.
    EXPECT_EQ(readText(file::stData, "empty.txt"), "dir");
    EXPECT_EQ(readText(file::stData, "only.txt", archive), "archive");
    EXPECT_EQ(file::getFileSize(file::stData, "only.txt"), 7);
    EXPECT_TRUE(file::isExists(file::stData, "only.txt"));
    // Only the data storage looks into archives.
    EXPECT_EQ(readText(file::stCache, "x.txt"), "<null>");
    // The file exists in the cache, yet a read limited to an archive does not fall back to it.
    EXPECT_EQ(readText(file::stCache, "content.zip", archive), "<null>");

    // Limited to an archive: a miss reads nothing but exists falls back.
    makeZip("cache", "other.zip", {{"y.txt", "y"}});
    file::Archive* other = file::zipOpen(file::stCache, "other.zip");
    // Limited to an archive without this name, the read gives nothing, although the other open
    // archive and the folder both have it.
    EXPECT_EQ(readText(file::stData, "x.txt", other), "<null>");
    EXPECT_TRUE(file::isExists(file::stData, "x.txt", other));
    EXPECT_EQ(file::getFileSize(file::stData, "x.txt", other), 3);

    EXPECT_TRUE(file::zipClose(other, false));
    EXPECT_TRUE(file::zipClose(archive, false));
    // With the archives closed the same path shows the file in the folder again.
    EXPECT_EQ(readText(file::stData, "x.txt"), "dir");
    EXPECT_FALSE(file::isExists(file::stData, "only.txt"));
}

TEST_F(FileTest, ArchiveLookupsUseTheRewrittenRelativePath)
{
    makeZip("cache", "content.zip", {{"strings/strings_rus.txt", "ru"}});
    file::Archive* archive = file::zipOpen(file::stCache, "content.zip");
    useLanguage(1);
    // The lookup has to use the path after both rewrites, "strings/strings_rus.txt". The path as
    // passed in matches no entry.
    EXPECT_EQ(readText(file::stData, "strings//strings_lng.txt"), "ru");
    useLanguage(18);
    // Language 18 leaves "_lng" in the name, and the archive has no such entry.
    EXPECT_EQ(readText(file::stData, "strings/strings_lng.txt"), "<null>");
    file::zipClose(archive, false);
}
}  // namespace
