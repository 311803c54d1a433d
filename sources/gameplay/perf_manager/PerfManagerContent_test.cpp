// The performance manager's content work against the loopback server: the
// wanted archives queried, downloaded and opened, the size query, the
// cancellations, the retries of a failing archive, and its script functions.
#include "gameplay/perf_manager/PerfManager.h"

#include "gameAPI/logic/testing/GameTestPaths.h"
#include "GameMode.h"
#include "common/content/Content.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "gameplay/game/GameLuaExport.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "lua/LuaZyr.h"
#include "testing/EngineTestParams.h"

#include <lua.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;
namespace fs = std::filesystem;
constexpr const char* kSample = gameserver::kSampleArchiveName;
constexpr const char* kContentPath = "proto_gs_api/static_content/check_updates";

struct Fired
{
    // Events other than 140 and 143 leave value at 0, so for them only id and hasData carry
    // meaning.
    unsigned char id;
    bool hasData;
    int64_t value;  // 140: the flag; 143: the size
};
// Both lists are file globals because the lambdas that fill them capture nothing. They outlive a
// single test, so SetUp empties them.
std::vector<Fired> gFired;
std::vector<bool> gIdleTimer;
int32_t gReachable = 1;

// The two payloads need different decoding. Event 140 passes a pointer to a bool, which is read
// here, inside the callback, so that nothing points at it later. Event 143 carries the size in the
// pointer itself and must not be dereferenced; a size of 0 therefore arrives as null and is
// recorded with hasData false and value 0.
void recordContentEvent(unsigned char id, void* data)
{
    Fired f{id, data != nullptr, 0};
    if (id == EVENT_GAME_CONTENT_DOWNLOADED && data)
        f.value = *static_cast<const bool*>(data) ? 1 : 0;
    else if (id == EVENT_GAME_CONTENT_CHECK_RESULT)
        f.value = int64_t(reinterpret_cast<intptr_t>(data));
    gFired.push_back(f);
}

// SetUp registers and TearDown unregisters from this one list, so the two stay matched when an
// event is added.
constexpr unsigned char kGameContentEvents[] = {EVENT_GAME_CONTENT_CHECKED, EVENT_GAME_CONTENT_DOWNLOADED,
                                                EVENT_GAME_CONTENT_PROGRESS, EVENT_GAME_CONTENT_CHECK_RESULT};

class PerfManagerContentTest : public GameAPITest
{
protected:
    void adjustParams(app::InitParams& params) override
    {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/qor_content_XXXXXX";
        mRoot = mkdtemp(pattern);
        zyr_test::useStorageRoots(params, mRoot);
    }
    void SetUp() override
    {
        GameAPITest::SetUp();
        gameserver::GameModeOptions options;
        options.ownProfileFile = qor_test::ownProfilePath();
        ASSERT_TRUE(mGameMode.install(mServer, options));
        gFired.clear();
        gIdleTimer.clear();
        gReachable = 1;
        platform::setSetIdleTimerEnabled([](bool enabled) { gIdleTimer.push_back(enabled); });
        // gReachable is read at each call, so a test can change the answer between two downloads.
        platform::setIsNetworkReachable([] { return gReachable; });
        for (unsigned char id : kGameContentEvents)
            event::regCallback(id, recordContentEvent);
        perf_manager::init();
        ASSERT_TRUE(loadOwnBase());
    }
    void TearDown() override
    {
        // The manager stops first, which also ends a download that a test left running. The
        // storage root is deleted last, after the archives are closed and the base fixture has
        // ended.
        perf_manager::shutdown();
        for (unsigned char id : kGameContentEvents)
            event::unregCallback(id, recordContentEvent);
        content::closeAll();
        GameAPITest::TearDown();
        fs::remove_all(mRoot);
    }

    size_t fired(unsigned char id) const
    {
        size_t n = 0;
        for (const Fired& f : gFired)
            n += f.id == id ? 1 : 0;
        return n;
    }
    // Searches from the newest entry backwards and gives null when the event was never recorded.
    // The pointer leads into gFired, so the next recorded event or a clear can invalidate it; read
    // it before running more frames.
    const Fired* last(unsigned char id) const
    {
        for (auto it = gFired.rbegin(); it != gFired.rend(); ++it)
            if (it->id == id)
                return &*it;
        return nullptr;
    }
    // The count is a total since gFired was last cleared, not a number of new events. A test that
    // has already seen one event 143 has to wait for 2 to catch the next one.
    bool waitFor(unsigned char id, size_t count = 1)
    {
        return pumpUntil([&] { return fired(id) >= count; });
    }

    // The sample's download up to its end (event 140).
    void download(const char* name = kSample)
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on. Callers therefore
        // check the state or the recorded event themselves afterwards.
        ASSERT_TRUE(perf_manager::wantZip(name));
        ASSERT_TRUE(perf_manager::queryContent());
        ASSERT_TRUE(waitFor(EVENT_GAME_CONTENT_CHECKED));
        ASSERT_EQ(perf_manager::getContentState(), perf_manager::csReadyToDownload);
        ASSERT_TRUE(perf_manager::startDownload());
        ASSERT_TRUE(waitFor(EVENT_GAME_CONTENT_DOWNLOADED));
    }

    // The content path offers `name` with the sample's bytes from its own file.
    void offer(const std::string& name, gameserver::FileReply file)
    {
        // The handler runs long after this function has returned, so it captures its strings by
        // value. The announced size is that of the whole archive even when the file reply is set
        // up to break off or stall, which makes the query succeed and moves the trouble to the
        // download.
        const std::string path = "files/" + name + ".zip";
        const std::string bytes = gameserver::sampleArchive();
        mServer.setFile(path, file);
        mServer.setHandler(kContentPath, [name, path, bytes](const Call&) {
            gameserver::ContentDiff diff{name, "full", path, int64_t(bytes.size()), "abc123"};
            return Reply::success(gameserver::contentDiffAnswer("test", {diff}), 1000);
        });
    }

    std::string mRoot;
    gameserver::GameMode mGameMode;
};

TEST_F(PerfManagerContentTest, AWantedArchiveIsQueriedDownloadedAndOpenedOnceWithItsProgress)
{
    EXPECT_FALSE(perf_manager::needDownload());
    download();
    EXPECT_EQ(perf_manager::getContentState(), perf_manager::csDownloaded);
    const Fired* done = last(EVENT_GAME_CONTENT_DOWNLOADED);
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->hasData);
    // The value 0 alone would not prove success, since a failed download also records 0; hasData
    // above tells the two apart.
    EXPECT_EQ(done->value, 0);  // no "starter" among them
    EXPECT_TRUE(content::isDownloaded(kSample));
    EXPECT_TRUE(perf_manager::isOpenedByManager(kSample));
    EXPECT_FALSE(perf_manager::needDownload());
    EXPECT_GE(fired(EVENT_GAME_CONTENT_PROGRESS), 1u);
    // The screen stayed on during the download and the own base let it sleep again.
    EXPECT_EQ(gIdleTimer, (std::vector<bool>{false, true}));
    // The archive's file is readable through the opened content.
    EXPECT_TRUE(file::isExists(file::stData, "sample/readme.txt"));
    // Downloaded now: wanting it again opens nothing twice and answers false.
    EXPECT_FALSE(perf_manager::wantZip(kSample));
    // The two open functions answer differently for an archive the manager has already opened:
    // openZip reports whether it opened it now, so false, while openZipIfNotOpen reports that it
    // is open, so true.
    EXPECT_FALSE(perf_manager::needDownload());
    EXPECT_FALSE(perf_manager::openZip(kSample));
    EXPECT_TRUE(perf_manager::openZipIfNotOpen(kSample));
    EXPECT_FALSE(perf_manager::wantZipSize(kSample));
}

TEST_F(PerfManagerContentTest, TheStarterArchiveOpenedByTheDownloadIsFlaggedInItsEndEvent)
{
    // The bytes are the ordinary sample's; only the archive's name makes the flag 1.
    offer(perf_manager::kStarterName, gameserver::FileReply{gameserver::sampleArchive()});
    download(perf_manager::kStarterName);
    const Fired* done = last(EVENT_GAME_CONTENT_DOWNLOADED);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->value, 1);
}

TEST_F(PerfManagerContentTest, QueriesAreAllowedOnlyFromTheirStatesAndNeedAWantedArchive)
{
    // Nothing wanted: refused, and nothing changes.
    EXPECT_FALSE(perf_manager::queryContent());
    // A refusal must leave no trace: the state is unchanged and the server has received no call.
    EXPECT_EQ(perf_manager::getContentState(), perf_manager::csNone);
    EXPECT_EQ(mServer.callCount(kContentPath), 0u);
    ASSERT_TRUE(perf_manager::wantZip(kSample));
    ASSERT_TRUE(perf_manager::queryContent());
    EXPECT_TRUE(perf_manager::isBusy());
    // The size is known only once the query has ended, so -1 here means not yet known rather than
    // empty.
    EXPECT_EQ(perf_manager::getDownloadSize(), -1);
    EXPECT_FALSE(perf_manager::startDownload());
    ASSERT_TRUE(waitFor(EVENT_GAME_CONTENT_CHECKED));
    // The size stays readable only until startDownload, and the progress only after it; in each
    // state the other one answers -1.
    EXPECT_EQ(perf_manager::getDownloadSize(), int64_t(gameserver::sampleArchive().size()));
    EXPECT_EQ(perf_manager::getDownloadProgress(), -1);
    // Ready to download: a new query is refused until the download ends.
    EXPECT_FALSE(perf_manager::queryContent());
    EXPECT_FALSE(perf_manager::isBusy());
    ASSERT_TRUE(perf_manager::startDownload());
    // Progress is 0 as soon as the download starts, before a frame has run, and not -1. The test
    // ends with the download still running and leaves stopping it to TearDown.
    EXPECT_EQ(perf_manager::getDownloadProgress(), 0);
    EXPECT_FALSE(perf_manager::queryContent());
    EXPECT_FALSE(perf_manager::startDownload());
}

TEST_F(PerfManagerContentTest, AFailedQueryEndsInItsStateWithItsEvent)
{
    mServer.setHandler(kContentPath, [](const Call&) { return Reply::error(500, "BROKEN", "no content today"); });
    ASSERT_TRUE(perf_manager::wantZip(kSample));
    ASSERT_TRUE(perf_manager::queryContent());
    // Event 139 comes for a failed query as well as for a successful one, so a listener has to
    // look at the state to tell them apart.
    ASSERT_TRUE(waitFor(EVENT_GAME_CONTENT_CHECKED));
    EXPECT_EQ(perf_manager::getContentState(), perf_manager::csQueryFailed);
    EXPECT_FALSE(perf_manager::isBusy());
}

TEST_F(PerfManagerContentTest, ACancelledQueryEndsCancelledWhenItsAnswerComesAndEmptiesTheLists)
{
    ASSERT_TRUE(perf_manager::wantZip(kSample));
    ASSERT_TRUE(perf_manager::wantZipSize("ios_common_other"));
    ASSERT_TRUE(perf_manager::queryContent());
    // The cancel works in two steps. The lists are emptied at once, but the request is already
    // under way, so the manager stays busy until its answer arrives and only then becomes
    // csCancelled.
    perf_manager::cancel();
    EXPECT_EQ(perf_manager::getNumWanted(), 0u);
    EXPECT_EQ(perf_manager::getNumSizeQueries(), 0u);
    EXPECT_TRUE(perf_manager::isBusy());
    ASSERT_TRUE(waitFor(EVENT_GAME_CONTENT_CHECKED));
    EXPECT_EQ(perf_manager::getContentState(), perf_manager::csCancelled);
    // Outside a query or download a cancel returns to none.
    perf_manager::cancel();
    EXPECT_EQ(perf_manager::getContentState(), perf_manager::csNone);
}

TEST_F(PerfManagerContentTest, ASizeQueryAnswersTheSizeOrZeroAtOnceForAnEmptyList)
{
    // The event is fired inside the call, which is why it can be checked without pumping frames.
    // The false result means that no request was sent, not that no event will come.
    EXPECT_FALSE(perf_manager::queryContentSize());
    ASSERT_EQ(fired(EVENT_GAME_CONTENT_CHECK_RESULT), 1u);
    EXPECT_EQ(last(EVENT_GAME_CONTENT_CHECK_RESULT)->value, 0);
    EXPECT_EQ(perf_manager::getContentState(), perf_manager::csNone);

    ASSERT_TRUE(perf_manager::wantZipSize(kSample));
    ASSERT_TRUE(perf_manager::queryContentSize());
    // The wait is for 2 because the empty query above has already recorded one event 143.
    ASSERT_TRUE(waitFor(EVENT_GAME_CONTENT_CHECK_RESULT, 2));
    EXPECT_EQ(last(EVENT_GAME_CONTENT_CHECK_RESULT)->value, int64_t(gameserver::sampleArchive().size()));
    EXPECT_EQ(perf_manager::getContentState(), perf_manager::csNone);
    EXPECT_EQ(perf_manager::getNumSizeQueries(), 0u);
    // A size query passes through the same content module but must not report event 139, or a
    // listener would take it for the end of a content query.
    EXPECT_EQ(fired(EVENT_GAME_CONTENT_CHECKED), 0u);
    // A failed size query answers 0.
    mServer.setHandler(kContentPath, [](const Call&) { return Reply::error(500, "BROKEN", "none"); });
    ASSERT_TRUE(perf_manager::wantZipSize(kSample));
    ASSERT_TRUE(perf_manager::queryContentSize());
    ASSERT_TRUE(waitFor(EVENT_GAME_CONTENT_CHECK_RESULT, 3));
    // A size of 0 thus stands for a failure as well as for an empty list, and the event alone does
    // not tell which.
    EXPECT_EQ(last(EVENT_GAME_CONTENT_CHECK_RESULT)->value, 0);
}

TEST_F(PerfManagerContentTest, AFailingArchiveIsRetriedFiveTimesThenTheDownloadFailsWithoutData)
{
    struct Case
    {
        int32_t reachable;
        size_t gets;  // of the archive's file
    };
    // With the network reachable the file is asked for once and then again for each of the
    // kMaxRetries = 5 retries, 6 in all. When it is unreachable the first failure ends the
    // download, so 1.
    const Case kCases[] = {{1, 6}, {0, 1}};
    for (const Case& c : kCases)
    {
        // Both rounds share one manager and one server, so the recorded events and the call counts
        // start again from zero. The second round begins in csDownloadFailed, from which a new
        // query is allowed without a cancel.
        gFired.clear();
        gReachable = c.reachable;
        gameserver::FileReply broken{gameserver::sampleArchive()};
        broken.dropAfter = 10;
        offer("ios_common_broken", broken);
        mServer.clearCalls();
        ASSERT_TRUE(perf_manager::wantZip("ios_common_broken"));
        ASSERT_TRUE(perf_manager::queryContent());
        ASSERT_TRUE(waitFor(EVENT_GAME_CONTENT_CHECKED));
        ASSERT_TRUE(perf_manager::startDownload());
        ASSERT_TRUE(waitFor(EVENT_GAME_CONTENT_DOWNLOADED)) << c.reachable;
        // A failed download fires event 140 with null data, so a listener must check the pointer
        // before reading the flag.
        EXPECT_FALSE(last(EVENT_GAME_CONTENT_DOWNLOADED)->hasData) << c.reachable;
        EXPECT_EQ(perf_manager::getContentState(), perf_manager::csDownloadFailed);
        EXPECT_EQ(mServer.callCount("files/ios_common_broken.zip"), c.gets) << c.reachable;
        EXPECT_FALSE(content::isDownloaded("ios_common_broken"));
        // The content module's own end of the downloads changes nothing more.
        frames(5);
        // The manager has already reported the failure, so a later end from the content module
        // must not fire event 140 a second time.
        EXPECT_EQ(fired(EVENT_GAME_CONTENT_DOWNLOADED), 1u) << c.reachable;
    }
}

TEST_F(PerfManagerContentTest, AGameNetworkErrorDuringTheDownloadStopsItWithoutAnEvent)
{
    gameserver::FileReply slow{gameserver::sampleArchive()};
    // The reply stalls partway, so the download is still running when the error is fired.
    slow.holdAfter = 10;
    offer("ios_common_slow", slow);
    ASSERT_TRUE(perf_manager::wantZip("ios_common_slow"));
    ASSERT_TRUE(perf_manager::queryContent());
    ASSERT_TRUE(waitFor(EVENT_GAME_CONTENT_CHECKED));
    ASSERT_TRUE(perf_manager::startDownload());
    frames(3);
    // Unlike cancel, this takes effect within the call: the state is csNone at once, with no wait
    // for a content event.
    event::fireEvent(EVENT_GAME_NETWORK_ERROR, nullptr);
    EXPECT_EQ(perf_manager::getContentState(), perf_manager::csNone);
    EXPECT_FALSE(perf_manager::isBusy());
    // These frames give a late event 140 time to show up; without them the zero below would prove
    // little.
    frames(20);
    EXPECT_EQ(fired(EVENT_GAME_CONTENT_DOWNLOADED), 0u);
    EXPECT_FALSE(content::isDownloaded("ios_common_slow"));
}

TEST_F(PerfManagerContentTest, AFullListRefusesTheNextNameWithALogLine)
{
    // The names n0 to n511 are all different, so they fill the 512 places exactly and the next new
    // name is the first to be refused.
    for (uint32_t i = 0; i < perf_manager::kMaxWanted; ++i)
        perf_manager::wantZip(("ios_common_n" + std::to_string(i)).c_str());
    EXPECT_EQ(perf_manager::getNumWanted(), perf_manager::kMaxWanted);
    // Cleared after the filling, so the counts below cover only the refused name and the repeated
    // one.
    mLogLines.clear();
    perf_manager::wantZip("ios_common_one_too_many");
    EXPECT_EQ(perf_manager::getNumWanted(), perf_manager::kMaxWanted);
    EXPECT_EQ(mLogLines.count("the wanted list is full (512), 'ios_common_one_too_many' is not added"), 1);
    // A name already there is no new entry.
    perf_manager::wantZip("ios_common_n0");
    // The search for an existing name has to come before the capacity check. In the other order
    // 'ios_common_n0' would be refused with a second log line although it needs no place.
    EXPECT_EQ(mLogLines.count("is full"), 1);
}

TEST_F(PerfManagerContentTest, TheScriptFunctionsAnswerTheLevelsTheNamesAndTheArchives)
{
    // The bindings are linked before the state is created, so that the functions and the table
    // exist in it.
    gameLuaExport::linkBindings();
    luaZyr::create(nullptr);
    perf_manager::setMemLevel(perf_manager::plHigh);
    // The extension is given with its dot but appears without it in the archive name: high memory
    // and \".pvrtc\" give ios_high_pvrtc_ships.
    TextureLoader::setCompressedExtension(".pvrtc");
    // The performance level comes from a measurement on the machine running the test, so it is
    // read here and not written as a constant.
    const std::string kPerfLow = std::to_string(perf_manager::getPerfLevel());
    // The rows run in order in one state and depend on each other: needDownload answers true only
    // because wantZip has just queued the sample. The last row first empties the size list that
    // the row before it filled, so its query answers false.
    const std::pair<const char*, std::string> kCases[] = {
        {"PerfLevel.low .. PerfLevel.med .. PerfLevel.high", "012"},
        {"perf_manager_getLevelByName('med')", "1"},
        {"perf_manager_getLevelByName('top')", "3"},
        {"perf_manager_getLevelByName()", "3"},
        {"tostring(perf_manager_getNameByLevel(2))", "high"},
        {"tostring(perf_manager_getNameByLevel(3))", "nil"},
        {"perf_manager_getStartedContentName()", "starter"},
        {"perf_manager_getZipNameForCurrentConfiguration('ships')", "ios_high_pvrtc_ships"},
        {"perf_manager_getZipNameForCommonConfiguration('ships')", "ios_common_ships"},
        {"tostring(perf_manager_hasZip('ios_common_sample'))", "false"},
        {"tostring(perf_manager_wantZip('ios_common_sample'))", "true"},
        {"tostring(perf_manager_needDownload())", "true"},
        {"tostring(perf_manager_wantZipSize('ios_common_sample'))", "true"},
        {"perf_manager_clearZipSizeQueue() return tostring(perf_manager_queryContentSize())", "false"},
    };
    lua_State* L = luaZyr::getState();
    for (const auto& [code, expected] : kCases)
    {
        // An expression gets \"return \" in front of it; the last row already contains a return
        // after a statement and is run as it is.
        const std::string chunk =
            std::string(code).find("return") == std::string::npos ? std::string("return ") + code : std::string(code);
        ASSERT_EQ(luaL_dostring(L, chunk.c_str()), 0) << code << ": " << lua_tostring(L, -1);
        // lua_tostring gives null for booleans and nil, which would show here as \"?\"; the rows
        // with such answers therefore go through Lua's own tostring.
        EXPECT_EQ(lua_tostring(L, -1) ? std::string(lua_tostring(L, -1)) : "?", expected) << code;
        // Emptying the stack keeps index -1 pointing at the next chunk's result.
        lua_settop(L, 0);
    }
    // A memory-high, performance-low device answers low to both level functions.
    perf_manager::setMemLevel(perf_manager::plHigh);
    // The expected value follows the measured level: with memory at 2, a performance level of 1
    // makes both functions answer 1.
    const int32_t lower = std::min(perf_manager::getPerfLevel(), int32_t(perf_manager::plHigh));
    for (const char* code : {"return perf_manager_getMemLevel()", "return perf_manager_getLevel()"})
    {
        ASSERT_EQ(luaL_dostring(L, code), 0);
        EXPECT_EQ(int32_t(lua_tointeger(L, -1)), lower) << code;
        lua_settop(L, 0);
    }
    luaL_dostring(L, "return perf_manager_getPerfLevel()");
    EXPECT_EQ(std::to_string(lua_tointeger(L, -1)), kPerfLow);
    lua_settop(L, 0);
    luaZyr::destroy();
    // The extension is static state of the loader and would otherwise carry over into later tests.
    TextureLoader::setCompressedExtension(".png");
}
}  // namespace
