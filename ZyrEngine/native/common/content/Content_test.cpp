/*
 * Runs the content module against real zip archives in a temporary persistent storage and a test
 * server that answers the diffs request and serves the files. The fixture points the application's
 * storage at a folder of its own and records the module's events in the shared gEvents, which the
 * tests wait on by pumping. An update test sets the server's files and its diffs answer, asks for
 * a check, waits for event 33, starts the download and waits for event 35; startDownload works on
 * what the answer queued, so this order matters. Records stay in gEvents until they are cleared,
 * so a test with several runs must reset them before it waits again.
 */
#include "common/content/Content.h"

#include "core/file/FileZip.h"
#include "common/config/ConfigTestSupport.h"
#include "common/localization/Localization.h"
#include "network/stream/network_stream.h"
#include "network/testing/ProtocolFixture.h"
#include "testing/OtherThread.h"
#include "tools/texture_cache/TextureCache.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
using gameserver::Call;
using gameserver::ContentDiff;
using gameserver::FileReply;
using gameserver::Reply;
using Entries = std::vector<std::pair<std::string, std::string>>;

// The same path as kDefaultRequestUrl, so a handler set here gets the diffs requests as long as no
// control parameter has chosen another path.
const char* const kDiffs = "proto_gs_api/static_content/check_updates";

// Bytes that do not compress, so that an archive is as large as its data.
std::string noise(size_t n)
{
    std::string out(n, '\0');
    // A fixed non-zero seed makes the bytes the same on every run. It must not be zero: the shifts
    // and xors below would then give zeros for ever, which compress to almost nothing.
    uint32_t x = 2463534242u;
    for (char& c : out)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x & 0xFF);
    }
    return out;
}

// Builds the archive as a file in the scratch folder and returns its bytes, so that a test can put
// them on the device, serve them or cut them. Each call replaces the same build.zip, so the folder
// must exist and two calls must not run at once.
std::string zipBytes(const std::filesystem::path& scratch, const Entries& entries)
{
    const std::string path = (scratch / "build.zip").string();
    std::filesystem::remove(path);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : entries)
    {
        // The source refers to the caller's data without copying it, and the last argument 0
        // leaves the ownership there. libzip reads the bytes in zip_close, so the entries must
        // live until then.
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
    }
    zip_close(archive);
    // The file can be read only after zip_close, which is where libzip writes the archive out.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What the module reported since the last reset, in the order it came. The numbers beside the
// fields are the event ids. The two hooks let a test act from inside an event, while the module is
// still in the middle of its work.
struct Events
{
    // The tests expect 0 for an answered request, -2002 for a cancelled one and -1 when there was
    // nothing to send.
    std::vector<int32_t> results;   // 33
    std::vector<int64_t> progress;  // 34
    // One value for each finished run: the tests expect 1 when the archives were applied and 0
    // when the download failed.
    std::vector<int64_t> runs;      // 35
    std::vector<std::string> applied, failed;
    std::function<void(const char*)> onFailed;  // run once, at the next event 37
    std::function<void()> onProgress;           // run once, at the next event 34
};
Events gEvents;

// The data pointer has three forms, and reading the wrong one would crash or record nonsense.
// Event 33 passes the address of an int32_t, events 34 and 35 carry the number in the pointer
// itself, and the applied and failed events pass the archive's name as text, which is copied here.
void onContentEvent(unsigned char id, void* data)
{
    switch (id)
    {
    case EVENT_CONTENT_REQUEST_COMPLETE:
        gEvents.results.push_back(*static_cast<int32_t*>(data));
        break;
    case EVENT_CONTENT_DOWNLOAD_PROGRESS:
        gEvents.progress.push_back(int64_t(reinterpret_cast<uintptr_t>(data)));
        if (gEvents.onProgress)
        {
            // The hook is taken out and cleared before it runs, so a progress event raised from
            // inside it does not run it again. The explicit nullptr is needed because a moved-from
            // std::function may still hold something.
            const std::function<void()> hook = std::move(gEvents.onProgress);
            gEvents.onProgress = nullptr;
            hook();
        }
        break;
    case EVENT_CONTENT_DOWNLOADING_COMPLETE:
        gEvents.runs.push_back(int64_t(reinterpret_cast<uintptr_t>(data)));
        break;
    case EVENT_CONTENT_APPLIED:
        gEvents.applied.push_back(static_cast<const char*>(data));
        break;
    case EVENT_CONTENT_DOWNLOADING_ERROR:
        gEvents.failed.push_back(static_cast<const char*>(data));
        if (gEvents.onFailed)
        {
            // Cleared first, as for progress: a hook that retries the download must not be run
            // again by a second failure, or the test could retry without end.
            const std::function<void(const char*)> hook = std::move(gEvents.onFailed);
            gEvents.onFailed = nullptr;
            hook(static_cast<const char*>(data));
        }
        break;
    default:
        break;
    }
}

// Message box and free space of the platform, as the tests set them.
int64_t gFreeSpace = -1;
std::string gBoxTitle, gBoxText;
// The OK action of the last message box. Nothing calls it by itself; a test does so to stand for
// the user's tap.
platform::VoidCallback gBoxOk = nullptr;
// SetUp stores -1 as the free space, and with that value downloads start without the storage
// question.
int64_t freeSpace(const char*)
{
    return gFreeSpace;
}
void showBox(const char* title, const char* text, platform::VoidCallback ok)
{
    gBoxTitle = title;
    gBoxText = text;
    gBoxOk = ok;
}

// controlParam hands out a pointer into this string, so it has to outlive the call and must not be
// changed while that pointer is in use.
std::string gStaticUrl;
const char* controlParam(const char* name)
{
    return std::string(name) == "url_static_content" ? gStaticUrl.c_str() : "";
}

// Fixture with a storage folder of its own and the test server of ProtocolTest. Tests name files
// relative to the persistent storage, so "downloadable_content/a.zip" is the same file for the
// module and for the helpers here.
class ContentTest : public zyr_test::ProtocolTest
{
protected:
    void SetUp() override
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name are both in the folder name, so tests running at the
        // same time in several processes do not see each other's archives.
        mRoot =
            std::filesystem::temp_directory_path() / ("zyr_content_" + std::to_string(getpid()) + "_" + info->name());
        std::filesystem::remove_all(mRoot);
        std::filesystem::create_directories(mRoot / "persistent");
        std::filesystem::create_directories(mRoot / "scratch");
        // gEvents and the platform values are globals that outlive the fixture, so each test has
        // to start them afresh.
        gEvents = Events();
        gFreeSpace = -1;
        gBoxTitle.clear();
        gBoxText.clear();
        gBoxOk = nullptr;
        // adjustParams builds the storage path from mRoot, so the folders are made before the base
        // class sets anything up.
        ProtocolTest::SetUp();
        platform::setGetAvailableStorageSpace(freeSpace);
        platform::setShowMessageBox(showBox);
        for (unsigned char id :
             {EVENT_CONTENT_REQUEST_COMPLETE, EVENT_CONTENT_DOWNLOAD_PROGRESS, EVENT_CONTENT_DOWNLOADING_COMPLETE,
              EVENT_CONTENT_APPLIED, EVENT_CONTENT_DOWNLOADING_ERROR})
            event::regCallback(id, onContentEvent, true);
        // The client information gets its account part, so that requests go.
        event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    }

    void TearDown() override
    {
        // The base class goes first, so that the folder is deleted only after its tear-down is
        // done with it. The source is a global setting too and is taken out, so that the next test
        // starts without it.
        ProtocolTest::TearDown();
        content::setControlParamSource(nullptr);
        std::filesystem::remove_all(mRoot);
    }

    void adjustParams(app::InitParams& params) override
    {
        app::setParamText(params.persistentPath, app::kPathSize, (mRoot / "persistent").c_str());
    }

    std::filesystem::path persistent(const std::string& path) const { return mRoot / "persistent" / path; }

    // Creates the missing parent folders and replaces a file that is already there. The temporary
    // stream closes at the end of its statement, so the bytes are on disk when the function
    // returns.
    void writeFile(const std::string& path, const std::string& bytes) const
    {
        std::filesystem::create_directories(persistent(path).parent_path());
        std::ofstream(persistent(path), std::ios::binary) << bytes;
    }

    std::string zip(const Entries& entries) const { return zipBytes(mRoot / "scratch", entries); }

    // Gets the expected digest from the engine's own zip code, so a test compares what the module
    // stored with what opening the same archive gives. The probe lies beside
    // "downloadable_content" and not in it, and is deleted again, so it does not turn up as
    // content.
    std::string digestOf(const std::string& bytes) const
    {
        writeFile("digest_probe.zip", bytes);
        file::Archive* archive = file::zipOpen(file::stPersistentStorage, "digest_probe.zip");
        SimpleString<33> md5;
        file::zipGetContentMD5(archive, md5);
        file::zipClose(archive, false);
        std::filesystem::remove(persistent("digest_probe.zip"));
        return md5.c_str();
    }

    // The archive at its place, entry names to data.
    Entries entriesOf(const std::string& path) const
    {
        Entries out;
        int error = 0;
        zip_t* archive = zip_open(persistent(path).c_str(), ZIP_RDONLY, &error);
        // A missing or damaged archive gives an empty list, so the caller's comparison fails
        // instead of the test crashing.
        if (!archive)
            return out;
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        {
            // st.size is the uncompressed size, which is the number of bytes zip_fread delivers
            // for the entry.
            zip_stat_t st;
            zip_stat_index(archive, zip_uint64_t(i), 0, &st);
            std::string data(st.size, '\0');
            zip_file_t* f = zip_fopen_index(archive, zip_uint64_t(i), 0);
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
            out.emplace_back(st.name, data);
        }
        // Closes the archive without writing anything back, so looking at it cannot change the
        // file under test.
        zip_discard(archive);
        return out;
    }

    // The handler runs later, when the request arrives, so it holds its own copy of the list;
    // callers pass temporaries that are gone by then. Another call replaces the answer for the
    // requests that follow.
    void answerDiffs(const std::vector<ContentDiff>& diffs)
    {
        mServer.setHandler(
            kDiffs, [diffs](const Call&) { return Reply::success(gameserver::contentDiffAnswer("all good", diffs)); });
    }

    // One diffs request and the downloads it queues, to event 35.
    bool checkAndDownload()
    {
        // gEvents.results and gEvents.runs must be empty on entry, otherwise a wait ends at once
        // on an old record. A false result means that one of the two events did not come in time,
        // not that a download failed; that is told by the recorded values.
        content::checkForUpdates(nullptr);
        if (!pumpUntil([] { return !gEvents.results.empty(); }))
            return false;
        content::startDownload();
        return pumpUntil([] { return !gEvents.runs.empty(); });
    }

    plist::Element* makeRoot(const std::string& xml)
    {
        // The text is kept in a member so that it lives on beside the returned tree. The next call
        // overwrites it, so a tree is destroyed before another is made. The caller owns the tree
        // and frees it with plist::destroyElement.
        mRootXml = zyr_test::plistXml(xml);
        return plist::load(mRootXml.data(), uint32_t(mRootXml.size()));
    }

    std::filesystem::path mRoot;
    std::string mRootXml;
};

// The list whose key carries the version replaces the plain "content" list, so "old" must not
// appear, while the platform's list is read in addition and brings "ios_pack".
TEST_F(ContentTest, TheVersionedListWinsAndEntriesGetTheirPaths)
{
    plist::Element* root =
        makeRoot("<key>content_5.0.15</key><dict><key>ships</key><dict><key>dir</key><string>packs</string>"
                 "<key>require</key><true/></dict><key>sounds</key><dict/></dict>"
                 "<key>content</key><dict><key>old</key><dict/></dict>"
                 "<key>content_ios</key><dict><key>ios_pack</key><dict/></dict>");
    ASSERT_NE(root, nullptr);
    content::setup(plist::Elem(root));
    plist::destroyElement(root);
    EXPECT_EQ(content::findContentInfo("old"), nullptr);
    const content::ContentInfo* ships = content::findContentInfo("ships");
    ASSERT_NE(ships, nullptr);
    EXPECT_STREQ(ships->path.c_str(), "downloadable_content/packs/ships.zip");
    EXPECT_TRUE(ships->require);
    // No archive is on the device yet, so the entry keeps the digest "0" and the size 0.
    EXPECT_STREQ(ships->md5Value.c_str(), "0");
    EXPECT_EQ(ships->size, 0);
    ASSERT_NE(content::findContentInfo("sounds"), nullptr);
    EXPECT_STREQ(content::findContentInfo("sounds")->path.c_str(), "downloadable_content/sounds.zip");
    EXPECT_FALSE(content::findContentInfo("sounds")->require);
    EXPECT_NE(content::findContentInfo("ios_pack"), nullptr);

    // An unknown name is registered directly under the folder.
    writeFile("downloadable_content/quest7.zip", zip({{"a.txt", "a"}}));
    // The question itself registers the name: "quest7" is in no list, yet afterwards it has an
    // entry with a path and the digest of the file found there.
    EXPECT_TRUE(content::isDownloaded("quest7"));
    ASSERT_NE(content::findContentInfo("quest7"), nullptr);
    EXPECT_STREQ(content::findContentInfo("quest7")->path.c_str(), "downloadable_content/quest7.zip");
    EXPECT_STREQ(content::findContentInfo("quest7")->md5Value.c_str(), digestOf(zip({{"a.txt", "a"}})).c_str());
}

// The set-up lists each folder once instead of opening every entry's
// archive: what it finds must be what opening each would find.
TEST_F(ContentTest, SetupFindsTheArchivesOnTheDeviceInEveryKindOfFolder)
{
    const std::string archive = zip({{"a.txt", "a"}});
    writeFile("downloadable_content/top.zip", archive);
    writeFile("downloadable_content/packs/here.zip", archive);
    writeFile("downloadable_content/packs/slash.zip", archive);
    writeFile("downloadable_content/packs/other.zip", archive);
    writeFile("downloadable_content/afile", "not a folder");
    // Each copy has the same bytes, so one digest serves all the cases that are present.
    const std::string digest = digestOf(archive);
    struct Case
    {
        const char* name;
        const char* dir;  // nullptr: none
        bool present;
    };
    Case cases[] = {
        {"top", nullptr, true},        // directly under the folder
        {"here", "packs", true},       // in a folder of its own
        {"absent", "packs", false},    // a listed folder without it
        {"slash", "packs/", true},     // a path the storage rewrites ("//")
        {"gone", "nowhere", false},    // a folder that is not there
        {"inside", "afile", false},    // a file where the folder would be
        {"Here", "packs", false},      // names are compared as they are
        {"here.zip", "packs", false},  // the entry's own name, then ".zip"
    };
    std::string xml = "<key>content_5.0.15</key><dict>";
    for (const Case& c : cases)
    {
        xml += std::string("<key>") + c.name + "</key><dict>";
        if (c.dir)
            xml += std::string("<key>dir</key><string>") + c.dir + "</string>";
        xml += "</dict>";
    }
    xml += "</dict>";
    // The second round sets up from the same lists, after "absent" has been put on the device. Its
    // digest must then change from "0" to the archive's, while the other cases stay as they were.
    for (int round = 0; round < 2; ++round)
    {
        plist::Element* root = makeRoot(xml);
        ASSERT_NE(root, nullptr);
        content::setup(plist::Elem(root));
        plist::destroyElement(root);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
            const content::ContentInfo* info = content::findContentInfo(c.name);
            ASSERT_NE(info, nullptr);
            EXPECT_STREQ(info->md5Value.c_str(), c.present ? digest.c_str() : "0");
            EXPECT_EQ(info->size, c.present ? int64_t(archive.size()) : 0);
            EXPECT_EQ(content::isDownloaded(c.name), c.present);
        }
        // What the first set-up listed is not kept: an archive that comes
        // later is found by the next one.
        writeFile("downloadable_content/packs/absent.zip", archive);
        // Index 2 is the "absent" case, so a case added before it means this number has to move as
        // well.
        cases[2].present = true;
    }
}

TEST_F(ContentTest, NamesDirsAndStatesThatWouldLeaveTheFolderAreRefused)
{
    zyr_test::LogCapture log;
    // 127 characters are the most that fit, since SimpleString<128> also holds the terminating
    // zero; one more must be refused rather than cut, as a cut name would belong to another
    // archive.
    EXPECT_NE(content::addContentInfo(std::string(127, 'n').c_str(), plist::Elem()), nullptr);
    EXPECT_EQ(content::addContentInfo(std::string(128, 'n').c_str(), plist::Elem()), nullptr);
    EXPECT_TRUE(log.contains("is too long (max len is 127)!"));
    // A name becomes one part of a path, so both kinds of slash are refused. In the last text the
    // hex escape ends at 'n', which is not a hex digit; a letter from a to f in its place would be
    // read as part of the number.
    for (const char* name : {"", "a/b", "..", "a\\b", "bad\x01name"})
        EXPECT_FALSE(content::isValidContentName(name)) << name;
    // "a/../.." starts inside the folder but ends above it, so looking at the beginning of the
    // text is not enough.
    for (const char* dir : {"/etc", "a/../..", "..", "a\\b"})
        EXPECT_FALSE(content::isValidDir(dir)) << dir;
    // A folder may have several levels, unlike a name, for which a slash is refused.
    EXPECT_TRUE(content::isValidDir("packs/sub"));
    // The state becomes part of the temporary file's name, as in "ships_abc123", so a slash or
    // ".." in it would put that file somewhere else.
    for (const char* state : {"../x", "a/b", "x y"})
        EXPECT_FALSE(content::isValidState(state)) << state;
    EXPECT_TRUE(content::isValidState("0123abcdef_-X"));
}

// Opens are counted: the count goes 1, 2, then 1 after the first close, with the archive still
// open, and the second close brings it to 0 and closes the file.
TEST_F(ContentTest, TwoOpensAndOneCloseLeaveTheArchiveOpen)
{
    writeFile("downloadable_content/pack.zip", zip({{"pack/file.txt", "hello"}}));
    ASSERT_TRUE(content::open("pack"));
    ASSERT_TRUE(content::open("pack"));
    content::close("pack");
    EXPECT_TRUE(file::isZipOpenAtPath(file::stPersistentStorage, "downloadable_content/pack.zip"));
    content::close("pack");
    EXPECT_FALSE(file::isZipOpenAtPath(file::stPersistentStorage, "downloadable_content/pack.zip"));
    zyr_test::LogCapture log;
    EXPECT_FALSE(content::open("missing"));
    EXPECT_TRUE(log.contains("Couldn't open content with name 'missing', zip opening failed!"));
}

TEST_F(ContentTest, SetupKeepsAnOpenEntryWithItsOldValues)
{
    writeFile("downloadable_content/packs/kept.zip", zip({{"k", "k"}}));
    plist::Element* first = makeRoot("<key>content</key><dict><key>kept</key><dict><key>dir</key>"
                                     "<string>packs</string></dict><key>dropped</key><dict/></dict>");
    content::setup(plist::Elem(first));
    plist::destroyElement(first);
    // The open entry is what this test is about: its archive is in use at the old path, so the
    // next setup may neither drop the entry nor change its path, although the new list says
    // "other".
    ASSERT_TRUE(content::open("kept"));
    plist::Element* second = makeRoot("<key>content</key><dict><key>kept</key><dict><key>dir</key>"
                                      "<string>other</string></dict><key>fresh</key><dict/></dict>");
    content::setup(plist::Elem(second));
    EXPECT_EQ(content::findContentInfo("dropped"), nullptr);
    EXPECT_NE(content::findContentInfo("fresh"), nullptr);
    const content::ContentInfo* kept = content::findContentInfo("kept");
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept->path.c_str(), "downloadable_content/packs/kept.zip");
    EXPECT_EQ(kept->openCount, 1);
    EXPECT_TRUE(file::isZipOpenAtPath(file::stPersistentStorage, "downloadable_content/packs/kept.zip"));

    // Once closed, the next setup takes the new description.
    content::close("kept");
    // The second tree is read again here, so it is destroyed only after this call. With the count
    // back at 0 the entry is free to take the path under "other".
    content::setup(plist::Elem(second));
    plist::destroyElement(second);
    ASSERT_NE(content::findContentInfo("kept"), nullptr);
    EXPECT_STREQ(content::findContentInfo("kept")->path.c_str(), "downloadable_content/other/kept.zip");
}

TEST_F(ContentTest, CloseAllClosesEveryOpenAndEmptiesTheRegistry)
{
    writeFile("downloadable_content/a.zip", zip({{"a", "a"}}));
    writeFile("downloadable_content/b.zip", zip({{"b", "b"}}));
    ASSERT_TRUE(content::open("a"));
    // "a" is opened twice, so closeAll has to close it whatever its count is and not take just one
    // open off.
    ASSERT_TRUE(content::open("a"));
    ASSERT_TRUE(content::open("b"));
    content::closeAll();
    EXPECT_FALSE(file::isZipOpenAtPath(file::stPersistentStorage, "downloadable_content/a.zip"));
    EXPECT_FALSE(file::isZipOpenAtPath(file::stPersistentStorage, "downloadable_content/b.zip"));
    EXPECT_EQ(content::getNumContentInfos(), 0u);
    // A fresh open counts from one again.
    ASSERT_TRUE(content::open("a"));
    // One close must be enough. Had the two earlier opens still been counted, the archive would
    // stay open here.
    content::close("a");
    EXPECT_FALSE(file::isZipOpenAtPath(file::stPersistentStorage, "downloadable_content/a.zip"));
}

TEST_F(ContentTest, CloseAllDuringADownloadFailsItWithoutTouchingTheGoneEntry)
{
    // 2 MiB of noise keep the download busy long enough for the registry to be emptied while data
    // is still coming in.
    const std::string archive = zip({{"c.txt", noise(2 << 20)}});
    mServer.setFile("files/c.zip", FileReply{archive});
    answerDiffs({{"c", "full", "files/c.zip", int64_t(archive.size()), "v1"}});
    content::requestSingleContent("c");
    ASSERT_TRUE(pumpUntil([] { return !gEvents.results.empty(); }));
    // closeAll runs inside a progress event, so the module comes back from its own event to find
    // the entry of the running download gone. The run must then end as failed, without writing the
    // archive into place.
    gEvents.onProgress = [] { content::closeAll(); };
    content::startDownload();
    ASSERT_TRUE(pumpUntil([] { return !gEvents.runs.empty(); }));
    EXPECT_EQ(gEvents.runs, std::vector<int64_t>{0});
    EXPECT_EQ(gEvents.failed.size(), 1u);
    EXPECT_TRUE(gEvents.applied.empty());
    EXPECT_FALSE(content::isDownloading());
    EXPECT_FALSE(std::filesystem::exists(persistent("downloadable_content/c.zip")));
    // The network stream may end later than event 35, so the test waits for it rather than leave
    // it running into the tear-down.
    EXPECT_TRUE(pumpUntil([] { return network_stream::getNumStreams() == 0; }));
}

TEST_F(ContentTest, TheNamesToCheckStopAtTheLimitWithALogLine)
{
    const std::string archive = zip({{"x", "1"}});
    // 1024 + 6 = 1030 archives, none of them in a config list, so the check has to find them in
    // the folder. Six names do not fit, which gives six log lines below.
    const uint32_t count = content::ENGINE_CONTENT_MAX_NUM + 6;
    for (uint32_t i = 0; i < count; ++i)
        writeFile("downloadable_content/n" + std::to_string(i) + ".zip", archive);
    answerDiffs({});
    zyr_test::AssertCapture asserts;
    zyr_test::LogCapture log;
    gs_protocol::KeyValues args;
    // With an args object the call fills in the names and sends nothing; the server sees one call
    // in total, the one made further down. The log lines are counted before that second call,
    // which logs again.
    content::checkForUpdates(&args);
    EXPECT_EQ(uint32_t(args.pairs_size()), content::ENGINE_CONTENT_MAX_NUM);
    EXPECT_EQ(log.count("namesToCheck is full"), size_t(count - content::ENGINE_CONTENT_MAX_NUM));

    // The request goes with the names that fit, and no limit is broken.
    content::checkForUpdates(nullptr);
    ASSERT_TRUE(pumpUntil([] { return !gEvents.results.empty(); }));
    EXPECT_EQ(gEvents.results, std::vector<int32_t>{0});
    const auto calls = mServer.calls();
    ASSERT_EQ(calls.size(), 1u);
    std::vector<std::string> keys;
    for (const auto& kv : calls[0].request.args())
        keys.push_back(kv.key());
    // The one argument beyond the 1024 names is "static_content_name", which goes with each
    // request.
    EXPECT_EQ(keys.size(), size_t(content::ENGINE_CONTENT_MAX_NUM) + 1);
    std::sort(keys.begin(), keys.end());
    // In the sorted list equal keys would be neighbours, and std::unique returns the end only when
    // it found none. So no archive was reported twice.
    EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end());
    EXPECT_EQ(asserts.count(), 0u);
}

// Checks exactly which pairs go out: "needed" is absent but required and is sent with "0", "here"
// is found on the device and sent with its digest, and "optional" is neither required nor present
// and is left out.
TEST_F(ContentTest, TheDiffsRequestReportsPairsPremiumAndThePlatform)
{
    writeFile("downloadable_content/here.zip", zip({{"x", "1"}}));
    plist::Element* root = makeRoot("<key>content</key><dict><key>needed</key><dict><key>require</key><true/></dict>"
                                    "<key>optional</key><dict/></dict>");
    content::setup(plist::Elem(root));
    plist::destroyElement(root);
    answerDiffs({});
    for (bool premium : {false, true})
    {
        mServer.clearCalls();
        gEvents.results.clear();
        content::setPremium(premium);
        content::checkForUpdates(nullptr);
        ASSERT_TRUE(pumpUntil([] { return !gEvents.results.empty(); }));
        EXPECT_EQ(gEvents.results.back(), 0);
        const auto calls = mServer.calls();
        ASSERT_EQ(calls.size(), 1u);
        std::vector<std::pair<std::string, std::string>> args;
        for (const auto& kv : calls[0].request.args())
            args.emplace_back(kv.key(), kv.value());
        std::vector<std::pair<std::string, std::string>> expected = {{"needed", "0"},
                                                                     {"here", digestOf(zip({{"x", "1"}}))}};
        // The premium value is a single byte of value 1, not the text "1", and without premium the
        // pair is missing rather than zero.
        if (premium)
            expected.emplace_back("is_premium", std::string(1, '\x01'));
        expected.emplace_back("static_content_name", "ios");
        EXPECT_EQ(args, expected) << premium;
    }
}

TEST_F(ContentTest, ASecondDiffsRequestCancelsTheFirst)
{
    writeFile("downloadable_content/here.zip", zip({{"x", "1"}}));
    answerDiffs({});
    content::checkForUpdates(nullptr);
    EXPECT_TRUE(content::isRequestingDiffs());
    content::checkForUpdates(nullptr);
    // Checked without pumping: the cancelled request reports -2002 from inside the second call,
    // before that returns. This also makes back() in the wait below valid, since the list is no
    // longer empty.
    ASSERT_FALSE(gEvents.results.empty());
    EXPECT_EQ(gEvents.results.front(), -2002);
    ASSERT_TRUE(pumpUntil([] { return gEvents.results.back() == 0; }));
    for (size_t i = 0; i + 1 < gEvents.results.size(); ++i)
        EXPECT_EQ(gEvents.results[i], -2002);
    EXPECT_FALSE(content::isRequestingDiffs());

    // Nothing to report sends nothing and says so with -1.
    std::filesystem::remove(persistent("downloadable_content/here.zip"));
    // Both the file and its registry entry have to go, so that the next check has no name left to
    // report.
    content::remove("here");
    gEvents.results.clear();
    content::checkForUpdates(nullptr);
    // Compared straight after the call, since no answer is awaited when nothing was sent.
    EXPECT_EQ(gEvents.results, std::vector<int32_t>{-1});
}

TEST_F(ContentTest, ACompleteArchiveIsDownloadedMovedIntoPlaceAndValidated)
{
    const std::string archive = zip({{"ships/a.txt", std::string(5000, 'a')}, {"ships/b.txt", "bee"}});
    plist::Element* root = makeRoot("<key>content</key><dict><key>ships</key><dict><key>require</key><true/>"
                                    "<key>dir</key><string>packs</string></dict></dict>");
    content::setup(plist::Elem(root));
    plist::destroyElement(root);
    mServer.setFile("files/ships.zip", FileReply{archive});
    answerDiffs({{"ships", "full", "files/ships.zip", int64_t(archive.size()), "abc123"}});
    ASSERT_TRUE(checkAndDownload());
    EXPECT_EQ(gEvents.results, std::vector<int32_t>{0});
    EXPECT_EQ(gEvents.applied, std::vector<std::string>{"ships"});
    EXPECT_TRUE(gEvents.failed.empty());
    EXPECT_EQ(gEvents.runs, std::vector<int64_t>{1});
    EXPECT_EQ(entriesOf("downloadable_content/packs/ships.zip").size(), 2u);
    // The download is collected in "<name>_<state>" at the top of the storage and then renamed, so
    // nothing may be left under that name.
    EXPECT_FALSE(std::filesystem::exists(persistent("ships_abc123")));
    // The stored digest is worked out from the archive's content; it is not the "abc123" the
    // server gave as the state.
    EXPECT_STREQ(content::findContentInfo("ships")->md5Value.c_str(), digestOf(archive).c_str());
    ASSERT_FALSE(gEvents.progress.empty());
    // Progress is counted in ten-thousandths of the whole run, so 10000 is the end and must be the
    // last value.
    for (int64_t p : gEvents.progress)
    {
        EXPECT_GE(p, 0);
        EXPECT_LE(p, 10000);
    }
    EXPECT_EQ(gEvents.progress.back(), 10000);
}

// Handlers ask the registry, and other threads may meanwhile: every event of
// a request and a download goes out with the registry's lock given back.
TEST_F(ContentTest, EveryEventGoesOutWithoutTheRegistryLock)
{
    // A lambda without captures can be registered as a plain function pointer, so it reaches its
    // records through statics. These outlive the test, which is why answered is cleared first.
    static std::vector<std::unique_ptr<zyr_test::OtherThread>> asking;
    static std::vector<std::pair<unsigned char, bool>> answered;
    answered.clear();
    auto onEvent = [](unsigned char id, void*) {
        // Asked from another thread, because a recursive lock would let the handler's own thread
        // in even while it is held. The thread object is kept rather than joined here: if the lock
        // were held by the handler's caller, the join would wait for a lock that cannot be
        // released until the handler returns.
        asking.push_back(std::make_unique<zyr_test::OtherThread>([] { (void)content::isDownloading(); }));
        // The time limit turns a lock that is still held into a recorded false instead of a hang.
        answered.emplace_back(id, asking.back()->doneWithin(std::chrono::seconds(3)));
    };
    const unsigned char ids[] = {EVENT_CONTENT_REGISTRY_REBUILT, EVENT_CONTENT_REQUEST_COMPLETE,
                                 EVENT_CONTENT_DOWNLOAD_PROGRESS, EVENT_CONTENT_APPLIED,
                                 EVENT_CONTENT_DOWNLOADING_COMPLETE};
    for (unsigned char id : ids)
        event::regCallback(id, onEvent);
    const std::string archive = zip({{"p/a.txt", std::string(3000, 'a')}});
    plist::Element* root =
        makeRoot("<key>content</key><dict><key>p</key><dict><key>require</key><true/></dict></dict>");
    content::setup(plist::Elem(root));
    plist::destroyElement(root);
    mServer.setFile("files/p.zip", FileReply{archive});
    answerDiffs({{"p", "full", "files/p.zip", int64_t(archive.size()), "v1"}});
    const bool done = checkAndDownload();
    // The callbacks are taken out before the first ASSERT, which leaves the test when it fails and
    // would let them go on answering in later tests.
    for (unsigned char id : ids)
        event::unregCallback(id, onEvent);
    asking.clear();  // joins: the lock is free by now
    ASSERT_TRUE(done);
    EXPECT_EQ(gEvents.applied, std::vector<std::string>{"p"});
    std::vector<unsigned char> seen;
    for (const auto& [id, free] : answered)
    {
        EXPECT_TRUE(free) << "event " << int(id);
        if (std::find(seen.begin(), seen.end(), id) == seen.end())
            seen.push_back(id);
    }
    std::sort(seen.begin(), seen.end());
    std::vector<unsigned char> all(std::begin(ids), std::end(ids));
    std::sort(all.begin(), all.end());
    // Each listed event must have come at least once, otherwise the lock check above would pass
    // for an event that was never raised. Progress may come several times, so repeats are dropped
    // first.
    EXPECT_EQ(seen, all);
}

// In a patch, "delete.txt" lists the entries to remove and the other files replace or add entries.
// Here "old.txt" goes, "swap.txt" turns from 1 into 2, "new.txt" is added and "keep.txt" stays,
// while "delete.txt" itself must not end up in the archive.
TEST_F(ContentTest, AnUpdateAppliesThePatchAndDeletesTheTemporaryFile)
{
    writeFile("downloadable_content/base.zip", zip({{"keep.txt", "k"}, {"old.txt", "o"}, {"swap.txt", "1"}}));
    const std::string patch = zip({{"delete.txt", "old.txt\n"}, {"swap.txt", "2"}, {"new.txt", "n"}});
    mServer.setFile("files/base.patch", FileReply{patch});
    answerDiffs({{"base", "update", "files/base.patch", int64_t(patch.size()), "v2"}});
    ASSERT_TRUE(checkAndDownload());
    EXPECT_EQ(gEvents.applied, std::vector<std::string>{"base"});
    EXPECT_EQ(gEvents.runs, std::vector<int64_t>{1});
    Entries entries = entriesOf("downloadable_content/base.zip");
    // Sorted because the test does not depend on the order in which the patch leaves the entries.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (Entries{{"keep.txt", "k"}, {"new.txt", "n"}, {"swap.txt", "2"}}));
    EXPECT_FALSE(std::filesystem::exists(persistent("base_v2")));
}

TEST_F(ContentTest, TemporaryFilesAreResumedOrDroppedByTheirSize)
{
    const std::string data = noise(20000);
    const std::string archive = zip({{"r.txt", data}});
    mServer.setFile("files/r.zip", FileReply{archive});
    struct Case
    {
        size_t tempSize;
        const char* range;
    };
    // The three sizes are a partial file, a complete one and one that is too long. With 1000 bytes
    // there the server is asked for "bytes=1000-"; a complete file needs no rest, and one 5 bytes
    // too long cannot be continued, so neither sends a Range.
    for (const Case& c :
         {Case{1000, "bytes=1000-"}, Case{archive.size(), "<none>"}, Case{archive.size() + 5, "<none>"}})
    {
        gEvents = Events();
        mServer.clearCalls();
        // Clears the archive and the entry left by the round before, so that each case has to
        // install the archive anew.
        content::remove("r");
        // The shorter files are true beginnings of the archive, so that the resumed bytes join up
        // to a valid zip.
        writeFile("r_v1", c.tempSize <= archive.size() ? archive.substr(0, c.tempSize) : archive + std::string(5, 'x'));
        answerDiffs({{"r", "full", "files/r.zip", int64_t(archive.size()), "v1"}});
        content::requestSingleContent("r");
        ASSERT_TRUE(pumpUntil([] { return !gEvents.results.empty(); }));
        content::startDownload();
        ASSERT_TRUE(pumpUntil([] { return !gEvents.runs.empty(); }));
        EXPECT_EQ(gEvents.applied, std::vector<std::string>{"r"}) << c.tempSize;
        std::string range = "<none>";
        for (const auto& call : mServer.calls())
            if (call.path == "files/r.zip" && call.headers.count("Range"))
                range = call.headers.find("Range")->second;
        EXPECT_EQ(range, c.range) << c.tempSize;
        EXPECT_EQ(entriesOf("downloadable_content/r.zip"), (Entries{{"r.txt", data}}));
    }
}

TEST_F(ContentTest, ASizeThatDoesNotAddUpKeepsTheFileAndARetryResumes)
{
    const std::string data = noise(30000);
    const std::string archive = zip({{"s.txt", data}});
    // The first answer breaks off half way; the retry gets the rest.
    mServer.setFile("files/s.zip", FileReply{archive, 200, false, int32_t(archive.size() / 2)});
    answerDiffs({{"s", "full", "files/s.zip", int64_t(archive.size()), "v1"}});
    content::requestSingleContent("s");
    ASSERT_TRUE(pumpUntil([] { return !gEvents.results.empty(); }));
    zyr_test::LogCapture log;
    // The whole file is served before the retry asks for the rest.
    gEvents.onFailed = [&](const char* name) {
        mServer.setFile("files/s.zip", FileReply{archive});
        // Called from inside the failure event, so the retry is under way before the run can be
        // closed. That is why the test expects one event 35, with 1, and not a failed run followed
        // by a good one.
        content::retryDownload(name);
    };
    content::startDownload();
    ASSERT_TRUE(pumpUntil([] { return !gEvents.failed.empty(); }));
    EXPECT_TRUE(log.contains("does not match with actual"));
    ASSERT_TRUE(pumpUntil([] { return !gEvents.runs.empty(); }));
    EXPECT_EQ(gEvents.failed, std::vector<std::string>{"s"});
    EXPECT_EQ(gEvents.applied, std::vector<std::string>{"s"});
    EXPECT_EQ(gEvents.runs, std::vector<int64_t>{1});
    EXPECT_EQ(entriesOf("downloadable_content/s.zip"), (Entries{{"s.txt", data}}));
}

TEST_F(ContentTest, AFailedRenameFailsTheDownloadAndKeepsTheTemporaryFile)
{
    const std::string archive = zip({{"m.txt", noise(3000)}});
    // A folder that cannot be replaced stands where the archive goes.
    writeFile("downloadable_content/moved.zip/inside", "x");
    mServer.setFile("files/moved.zip", FileReply{archive});
    answerDiffs({{"moved", "full", "files/moved.zip", int64_t(archive.size()), "v1"}});
    content::requestSingleContent("moved");
    ASSERT_TRUE(pumpUntil([] { return !gEvents.results.empty(); }));
    zyr_test::LogCapture log;
    content::startDownload();
    ASSERT_TRUE(pumpUntil([] { return !gEvents.runs.empty(); }));
    EXPECT_EQ(gEvents.failed, std::vector<std::string>{"moved"});
    EXPECT_TRUE(gEvents.applied.empty());
    EXPECT_EQ(gEvents.runs, std::vector<int64_t>{0});
    EXPECT_TRUE(log.contains("Couldn't move downloaded archive 'moved_v1' to 'downloadable_content/moved.zip'!"));
    // Reported as a failed move: what stands there is not judged or deleted as a damaged download.
    EXPECT_FALSE(log.contains("Fail to validate file after download"));
    // The temporary file must still hold the complete download, since the move failed and not the
    // transfer.
    std::ifstream in(persistent("moved_v1"), std::ios::binary);
    std::ostringstream kept;
    kept << in.rdbuf();
    // Compared with == inside EXPECT_TRUE, so that a failure does not print thousands of binary
    // bytes.
    EXPECT_TRUE(kept.str() == archive);
    EXPECT_TRUE(std::filesystem::is_directory(persistent("downloadable_content/moved.zip")));
}

TEST_F(ContentTest, AnEmptyChunkIsSkippedAndAChunkForNoDownloadAsksToCancel)
{
    const std::string data = noise(40000);
    const std::string archive = zip({{"e.txt", data}});
    mServer.setFile("files/e.zip", FileReply{archive});
    answerDiffs({{"e", "full", "files/e.zip", int64_t(archive.size()), "v1"}});
    content::requestSingleContent("e");
    ASSERT_TRUE(pumpUntil([] { return !gEvents.results.empty(); }));
    struct Case
    {
        std::string url;
        uint32_t count;
        uint8_t cancel;
    };
    // An empty chunk for the running URL must leave the download alone (cancel 0), and four bytes
    // for a URL that no download has must ask to stop (cancel 1).
    const std::vector<Case> cases = {{mServer.baseUrl() + "files/e.zip", 0, 0},
                                     {mServer.baseUrl() + "files/none.zip", 4, 1}};
    std::vector<uint8_t> cancels;
    // Inside a progress report the download is running.
    gEvents.onProgress = [&] {
        const uint8_t bytes[4] = {1, 2, 3, 4};
        for (const Case& c : cases)
        {
            // Starts at 0 for each call, so a 1 can only have come from the module.
            uint8_t cancel = 0;
            content::onDownloadingData(c.url.c_str(), bytes, c.count, &cancel);
            cancels.push_back(cancel);
        }
    };
    content::startDownload();
    ASSERT_TRUE(pumpUntil([] { return !gEvents.runs.empty(); }));
    // Shows that the hook ran at all; without it the loop below would have nothing valid to
    // compare.
    ASSERT_EQ(cancels.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cancels[i], cases[i].cancel) << cases[i].url << " " << cases[i].count;
    EXPECT_EQ(gEvents.applied, std::vector<std::string>{"e"});
    EXPECT_EQ(gEvents.runs, std::vector<int64_t>{1});
    EXPECT_EQ(entriesOf("downloadable_content/e.zip"), (Entries{{"e.txt", data}}));
}

TEST_F(ContentTest, ProgressOfARunAboveThirtyTwoBitsRisesToTheWhole)
{
    // Each archive alone makes (bytes x 10000) pass 32 bits.
    const std::string first = zip({{"one.txt", noise(250000)}});
    const std::string second = zip({{"two.txt", noise(260000)}});
    mServer.setFile("files/one.zip", FileReply{first});
    mServer.setFile("files/two.zip", FileReply{second});
    answerDiffs({{"one", "full", "files/one.zip", int64_t(first.size()), "v1"},
                 {"two", "full", "files/two.zip", int64_t(second.size()), "v1"}});
    // The temporary vector lives until the end of this statement, so its pointer array is valid
    // during the call and not after it.
    content::requestContent(std::vector<const char*>{"one", "two"}.data(), 2);
    ASSERT_TRUE(pumpUntil([] { return !gEvents.results.empty(); }));
    content::startDownload();
    ASSERT_TRUE(pumpUntil([] { return !gEvents.runs.empty(); }));
    EXPECT_EQ(gEvents.applied, (std::vector<std::string>{"one", "two"}));
    ASSERT_GE(gEvents.progress.size(), 2u);
    // The total covers both archives, so the value must not drop back when the second one starts.
    EXPECT_TRUE(std::is_sorted(gEvents.progress.begin(), gEvents.progress.end()));
    EXPECT_GT(gEvents.progress.front(), 0);
    EXPECT_EQ(gEvents.progress.back(), 10000);
}

TEST_F(ContentTest, ProgressIsZeroWithoutATotalAndNeverAboveTheWhole)
{
    const std::string archive = zip({{"p.txt", noise(30000)}});
    mServer.setFile("files/p.zip", FileReply{archive});
    struct Case
    {
        // Each case has a name of its own, so the temporary file of a failed case is not taken up
        // by the next one.
        const char* name;
        // With 0 or -5000 there is no usable total, so progress stays 0 instead of being divided
        // by it. With half the size, the last byte would give size x 10000 / (size / 2) = 20000,
        // which has to be capped at 10000.
        int64_t announced;
        int64_t highest;  // the largest progress reported
    };
    for (const Case& c :
         {Case{"zero", 0, 0}, Case{"negative", -5000, 0}, Case{"half", int64_t(archive.size() / 2), 10000}})
    {
        gEvents = Events();
        answerDiffs({{c.name, "full", "files/p.zip", c.announced, "v1"}});
        content::requestSingleContent(c.name);
        ASSERT_TRUE(pumpUntil([] { return !gEvents.results.empty(); })) << c.name;
        content::startDownload();
        ASSERT_TRUE(pumpUntil([] { return !gEvents.runs.empty(); })) << c.name;
        ASSERT_FALSE(gEvents.progress.empty()) << c.name;
        EXPECT_GE(*std::min_element(gEvents.progress.begin(), gEvents.progress.end()), 0) << c.name;
        EXPECT_EQ(*std::max_element(gEvents.progress.begin(), gEvents.progress.end()), c.highest) << c.name;
        // The size does not add up either way.
        EXPECT_EQ(gEvents.failed, std::vector<std::string>{c.name}) << c.name;
    }
}

TEST_F(ContentTest, NotEnoughSpaceAsksFirstAndOkChecksAgain)
{
    // 3 << 20 is 3,145,728 bytes, which is 3.00 MB at 1,048,576 bytes each; the few bytes the zip
    // format adds do not show in two decimals. The free space of 1 << 20 is shown as 1.00 MB.
    const std::string archive = zip({{"big.txt", noise(3 << 20)}});
    mServer.setFile("files/big.zip", FileReply{archive});
    answerDiffs({{"big", "full", "files/big.zip", int64_t(archive.size()), "v1"}});
    content::requestSingleContent("big");
    ASSERT_TRUE(pumpUntil([] { return !gEvents.results.empty(); }));
    gFreeSpace = 1 << 20;
    content::startDownload();
    // No language is loaded here: the title is the id's own answer.
    EXPECT_EQ(gBoxTitle, localization::getString("IDS_NO_STORAGE_SPACE_TITLE", "Storage space is not enough"));
    EXPECT_NE(gBoxText.find("need 3.00 MB, while only 1.00 MB is available!"), std::string::npos) << gBoxText;
    ASSERT_NE(gBoxOk, nullptr);
    // While the box is up nothing has started; the queued download waits for OK.
    EXPECT_FALSE(content::isDownloading());
    gFreeSpace = int64_t(1) << 30;
    // OK looks at the free space again, so the value is raised first. Otherwise the box would be
    // the answer once more.
    gBoxOk();
    EXPECT_TRUE(content::isDownloading());
    ASSERT_TRUE(pumpUntil([] { return !gEvents.runs.empty(); }));
    EXPECT_EQ(gEvents.applied, std::vector<std::string>{"big"});
}

TEST_F(ContentTest, ADeleteAnswerRemovesOnlyAClosedArchive)
{
    writeFile("downloadable_content/gone.zip", zip({{"g", "g"}}));
    writeFile("downloadable_content/busy.zip", zip({{"b", "b"}}));
    ASSERT_TRUE(content::open("busy"));
    answerDiffs({{"gone", "delete", "", 0, ""}, {"busy", "delete", "", 0, ""}});
    zyr_test::LogCapture log;
    // Only "gone" is asked for, but the answer names both, and "busy" is registered because it was
    // opened above. Its deletion is therefore considered and turned down on account of the open
    // archive.
    content::requestContent(std::vector<const char*>{"gone"}.data(), 1);
    ASSERT_TRUE(pumpUntil([] { return !gEvents.results.empty(); }));
    EXPECT_FALSE(std::filesystem::exists(persistent("downloadable_content/gone.zip")));
    EXPECT_TRUE(log.contains("Removed file 'downloadable_content/gone.zip' with result: 1"));
    // The removal takes the entry out of the registry along with the file, while the open archive
    // below keeps both.
    EXPECT_EQ(content::findContentInfo("gone"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(persistent("downloadable_content/busy.zip")));
    EXPECT_NE(content::findContentInfo("busy"), nullptr);
    content::close("busy");
}

TEST_F(ContentTest, AnAbsoluteUrlWithAnotherSchemeIsNotDownloaded)
{
    answerDiffs({{"x", "full", "ftp://127.0.0.1/x.zip", 10, "v1"}});
    content::requestSingleContent("x");
    ASSERT_TRUE(pumpUntil([] { return !gEvents.results.empty(); }));
    // The answer announces 10 bytes, so a size of 0 shows that the entry was skipped and not
    // queued.
    EXPECT_EQ(content::getDownloadSize(), 0);
}

TEST_F(ContentTest, TheControlParametersChooseTheRequestPath)
{
    content::setControlParamSource(controlParam);
    gStaticUrl = "proto_gs_api/other/check";
    // The path is read from the source when this event is fired, so the text has to be set
    // beforehand; changing gStaticUrl alone has no effect.
    event::fireEvent(EVENT_ACCOUNT_CONTROL_PARAMS, nullptr);
    EXPECT_STREQ(content::getRequestUrl(), "proto_gs_api/other/check");
    gStaticUrl = "";
    event::fireEvent(EVENT_ACCOUNT_CONTROL_PARAMS, nullptr);
    EXPECT_STREQ(content::getRequestUrl(), kDiffs);
}
}  // namespace
