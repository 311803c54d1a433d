/*
 * Checks the game tools in two groups. Plain tests cover the functions that need no engine:
 * durations, property lists, sectors, language indexes and the popup wish. The fixture tests run
 * on an engine with a root queue and cover frame groups, server time, the admin panel link and the
 * restart. Many tests walk a table of cases and print the failing input. Several change
 * process-wide state, such as the server hosts or the step observer, and put it back before they
 * end.
 */
#include "tools/game_tools/GameTools.h"

#include "core/plist/Plist.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
TEST(GameTools, DurationTextsCountEachUnitOnceInTheirOrder)
{
    struct Case
    {
        const char* text;
        uint32_t seconds;
    };
    // The sums can be followed by hand: "1w2d" is 604800 + 172800, and "2H30M" is 7200 + 1800.
    // "30" has no unit letter, so nothing is added.
    const Case cases[] = {
        {"7d", 604800},
        {"1w2d", 777600},
        {"10s", 10},
        {"2H30M", 9000},
        {"1d12h", 129600},
        {"90m", 5400},
        {"30", 0},
        {"", 0},
        {nullptr, 0},
        // "h" is looked for before "m": the 5 at the start counts as hours.
        {"5m1h", 18000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game_tools::parseConfigTimeStr(c.text), c.seconds) << (c.text ? c.text : "null");
}

TEST(GameTools, ABufferThatIsNoPropertyListIsReportedWithItsSource)
{
    zyr_test::LogCapture log;
    const char bad[] = "not a plist";
    // The size leaves out the literal's terminating zero, so the parser gets just the visible
    // characters.
    EXPECT_EQ(game_tools::loadPlistFromBuffer(bad, sizeof(bad) - 1, nullptr, "cfgName='x'", "/a/b/Reader.cpp", 12),
              nullptr);
    EXPECT_TRUE(log.contains("Reader.cpp:12, cfgName='x'"));
    // Only the name after the last slash may appear, so the directory part must be missing from
    // the log.
    EXPECT_FALSE(log.contains("/a/b/"));

    const char good[] = "<plist version=\"1.0\"><dict><key>a</key><integer>1</integer></dict></plist>";
    plist::Element* root = game_tools::loadPlistFromBuffer(good, sizeof(good) - 1, nullptr, "", __FILE__, __LINE__);
    // A fatal check, so that a null root never reaches destroyElement. The caller owns a loaded
    // root and has to destroy it.
    ASSERT_NE(root, nullptr);
    plist::destroyElement(root);
}
}  // namespace

#include "app/App.h"
#include "common/account/Account.h"
#include "core/Time.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameplay/perf_manager/PerfManager.h"
#include "gameAPI/profile/profile.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/Material.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/GSProtocol/ServerTime.h"
#include "root/Root.h"
#include "tools/lua_support/ToolsLuaSupportTestFixture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;

TEST(GameTools, DirectionIndexesWrapIntoOneTurn)
{
    const float pi = 3.14159265f;
    struct Case
    {
        float angle;
        uint32_t count;
        uint32_t sector;
    };
    // The added 1e-4 moves an angle off a sector border, where rounding would otherwise decide the
    // result. 5 * pi is 2.5 turns, whose fraction 0.5 falls in sector 1 of 2.
    const Case cases[] = {
        {-pi / 2, 4, 3},        {0, 8, 0},      {2 * pi, 8, 0}, {pi / 4 + 1e-4f, 8, 1}, {-pi / 4 + 1e-4f, 8, 7},
        {2 * pi - 1e-3f, 8, 7}, {5 * pi, 2, 1}, {0.1f, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game_tools::rotationToIntRange(c.angle, c.count), c.sector) << c.angle << " / " << c.count;
}

TEST(GameTools, LanguagesAreOneBasedAndAnUnknownOneIsReported)
{
    zyr_test::AssertCapture asserts;
    const std::pair<int32_t, int32_t> kCases[] = {{1, 0}, {2, 1}, {18, 17}, {0, 0}, {19, 0}, {-5, 0}};
    for (const auto& [language, index] : kCases)
        EXPECT_EQ(game_tools::toLanguageIndex(language), index) << language;
    // The three values outside 1 to 18, namely 0, 19 and -5, each cause one report; the valid ones
    // cause none.
    EXPECT_EQ(asserts.countExpression("!\"Invalid Language enum value!!!\""), 3);
}

TEST(GameTools, TheWantFlagAnswersOnce)
{
    EXPECT_FALSE(game_tools::takeWantToOpenAttackSpaceMapPopup());
    game_tools::setWantToOpenAttackSpaceMapPopup(true);
    EXPECT_TRUE(game_tools::takeWantToOpenAttackSpaceMapPopup());
    // The second read finds the flag already cleared by the first.
    EXPECT_FALSE(game_tools::takeWantToOpenAttackSpaceMapPopup());
}

// Tools on a running engine: materials, the server clock, the root's queue.
class GameToolsEngineTest : public ToolsTest
{
protected:
    // The root queue is created on top of the base fixture's engine, because restartGame adds its
    // caller to that queue.
    void SetUp() override
    {
        ToolsTest::SetUp();
        vary::QueueParams params;
        params.capacity = 16;
        params.minStep = 0.01f;
        params.maxStep = 0.25f;
        params.name = "VARY_ROOT_QUEUE";
        ASSERT_TRUE(vary::createQueue(game_queues::kRoot, params));
    }
    void TearDown() override
    {
        // A restart starts the profile root on this engine's queues; left
        // running, it would refuse the next test's start and keep a request
        // queue of an engine that is gone.
        gameAPI::profile::shutdown();
        // Tears down in reverse order of SetUp: the queue goes while the engine of the base
        // fixture still exists.
        vary::destroyQueue(game_queues::kRoot);
        ToolsTest::TearDown();
    }
    // Creates plain coloured materials numbered from 1 through the script interface, so ("fr_", 3)
    // gives fr_1, fr_2 and fr_3.
    static void makeFrames(const char* prefix, int count)
    {
        for (int i = 1; i <= count; ++i)
            eval(std::string("Material_createWithColor('") + prefix + std::to_string(i) + "', 0xff00ff00)");
    }
    // Reads frames until the storage returns null for an index and joins their names with commas,
    // which lets a whole group be compared as one text.
    static std::string frameNames(int32_t slot)
    {
        std::string out;
        for (int32_t i = 0; Material* frame = AnimSprite::getStorageFrame(slot, i); ++i)
            out += std::string(i ? "," : "") + frame->getName();
        return out;
    }
};

TEST_F(GameToolsEngineTest, FrameGroupsRunUpDownUntilAGapAndBackAgain)
{
    makeFrames("fr_", 3);
    ASSERT_NE(Material::get("fr_3"), nullptr);
    struct Case
    {
        int32_t first;
        int32_t last;
        bool pingPong;
        const char* frames;
    };
    // A first of -4 counts as 1. A last of -1 stops at the missing fr_4. A single frame has
    // nothing to run back through, so ping-pong leaves it alone.
    const Case cases[] = {
        {1, 3, true, "fr_1,fr_2,fr_3,fr_2,fr_1"},
        {1, -1, false, "fr_1,fr_2,fr_3"},
        {3, 1, false, "fr_3,fr_2,fr_1"},
        {-4, 2, false, "fr_1,fr_2"},
        {2, 2, true, "fr_2"},
        {2, -1, true, "fr_2,fr_3,fr_2"},
    };
    for (const Case& c : cases)
    {
        SimpleString<2048> error;
        const int32_t slot = game_tools::_loadAnimFrames("fr_%d", c.first, c.last, c.pingPong, true, &error);
        ASSERT_GE(slot, 0) << c.first << ".." << c.last;
        EXPECT_EQ(frameNames(slot), c.frames) << c.first << ".." << c.last;
        // Each case gives its slot back, as the frames storage has a limit.
        AnimSprite::removeFramesStorage(slot);
    }
}

TEST_F(GameToolsEngineTest, AMissingFrameEndsTheGroupWithItsMessagesAndAnEmptyGroupIsRefused)
{
    makeFrames("gap_", 2);
    zyr_test::AssertCapture asserts;
    SimpleString<2048> error;
    // The range asks for four frames but only two exist. The walk stops at gap_3, so gap_4 is
    // never looked up, and the two frames found still make a group.
    const int32_t slot = game_tools::_loadAnimFrames("gap_%d", 1, 4, false, false, &error);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(frameNames(slot), "gap_1,gap_2");
    EXPECT_EQ(std::string(error.c_str()),
              "_loadAnimFrames() Couldn't find material with name 'gap_3'(ignoreNonExistentMats is false)\n"
              "_loadAnimFrames() Couldn't find material with name 'gap_3'\n");
    // The report comes only for a fixed range with ignoreNonExistentMats false, which is the case
    // here.
    EXPECT_EQ(asserts.countExpression("mat || last < 0"), 1);
    EXPECT_TRUE(mLog.contains("Couldn't find material with name 'gap_3'"));
    AnimSprite::removeFramesStorage(slot);

    // Messages are appended, so the text is emptied before the next call is compared in full.
    error = "";
    EXPECT_EQ(game_tools::_loadAnimFrames("none_%d", 1, 3, true, true, &error), -1);
    EXPECT_EQ(std::string(error.c_str()),
              "_loadAnimFrames() Couldn't find material with name 'none_1'\n_loadAnimFrames() numFrames is zero.\n"
              "\nperf mem:" +
                  std::to_string(perf_manager::getMemLevel()) +
                  ", cpu:" + std::to_string(perf_manager::getPerfLevel()));
    // The same failure without an error text: the messages are dropped and the result stays -1.
    EXPECT_EQ(game_tools::_loadAnimFrames("none_%d", 1, 3, true, true, nullptr), -1);
}

TEST_F(GameToolsEngineTest, OnlyIntegerFormatsOfAtMostOneConversionAreTaken)
{
    makeFrames("fmt_", 2);
    // This name holds a real percent sign, which the format further down must write as "%%".
    eval("Material_createWithColor('100%_fmt_001', 0xff00ff00)");
    // Covers a non-integer conversion, two conversions, a lone "%" at the end, a width taken from
    // an argument, and null.
    const char* const kRefused[] = {"%s", "fmt_%d%d", "%n", "fmt_%p", "fmt_%", "%f", "%*d", nullptr};
    for (const char* format : kRefused)
    {
        // Clearing the log makes every format prove its own refusal instead of finding the message
        // of the one before.
        mLog.clear();
        SimpleString<2048> error;
        EXPECT_EQ(game_tools::_loadAnimFrames(format, 1, 2, false, true, &error), -1) << (format ? format : "null");
        EXPECT_TRUE(mLog.contains("_loadAnimFrames: refused the name format")) << (format ? format : "null");
    }
    // "%%" is not counted, so "%03d" is the only conversion; filled with 1 it gives
    // "100%_fmt_001".
    const int32_t slot = game_tools::_loadAnimFrames("100%%_fmt_%03d", 1, 1, false, true, nullptr);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(frameNames(slot), "100%_fmt_001");
    AnimSprite::removeFramesStorage(slot);
}

TEST_F(GameToolsEngineTest, ServerTimeFallsBackToTheLocalClockBeforeTheFirstSync)
{
    // The local clock is expected only while no sync has happened, so the check is skipped when
    // one already has.
    if (GSProtocol::getServerTimeLastSync() == 0)
    {
        EXPECT_EQ(game_tools::getServerTime(), zyr_time::getSecondsSince1970());
    }
    const int64_t now = zyr_time::getSecondsSince1970();
    // Stopped again at the end when this test started it: a started clock
    // outlives the process reset between tests, and its synchronised time
    // would be the next test's server time.
    struct StopServerTime
    {
        bool started;
        ~StopServerTime()
        {
            if (started)
                GSProtocol::shutdownServerTime();
        }
    } stop{GSProtocol::initServerTime()};
    GSProtocol::syncServerTime(now + 5000, 0.0);
    const int64_t server = game_tools::getServerTime();
    // The clock may have run on since the sync, hence at least 5000 seconds ahead and not exactly
    // that.
    EXPECT_GE(server, now + 5000);
    EXPECT_EQ(game_tools::getServerTimeCurrent(), server);
    // An end in the past gives 0 instead of wrapping to a huge unsigned number.
    EXPECT_EQ(game_tools::getTimeLeft(server - 10), 0u);
    EXPECT_EQ(game_tools::getTimeLeft(server + 30), 30u);
    EXPECT_TRUE(game_tools::isInFuture(server + 1));
    // The present second itself does not count as future.
    EXPECT_FALSE(game_tools::isInFuture(server));
}

TEST_F(GameToolsEngineTest, TheAdminPanelLinkIsDerivedFromTheServerAddressAndTheSettings)
{
    account::debugSetAccountId("A7");
    root::setServerUrlOverride(nullptr);
    root::setServerHosts("game.example.com", "proxy.example.com");
    game_tools::setAdminPanelSettings(".example.com", "panel.example.com");
    struct Case
    {
        const char* server;
        const char* link;
    };
    // In order: the root's chosen host becomes the panel host; another host under the suffix gets
    // "admin-"; ".dev" is also cut out; an address containing ".dev." stays as it is; so does one
    // without the suffix.
    const Case cases[] = {
        {"https://game.example.com", "https://panel.example.com/star_base/players/A7/player_info"},
        {"https://qa.example.com/", "https://admin-qa.example.com/star_base/players/A7/player_info"},
        {"https://stage.dev-eu.example.com", "https://admin-stage-eu.example.com/star_base/players/A7/player_info"},
        {"https://x.dev.example.com", "https://x.dev.example.com/star_base/players/A7/player_info"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/star_base/players/A7/player_info"},
    };
    for (const Case& c : cases)
    {
        GSProtocol::setServerURL(c.server);
        EXPECT_STREQ(game_tools::getAdminPanelLink().c_str(), c.link) << c.server;
    }
    // Without the settings the address is used as it is.
    game_tools::setAdminPanelSettings("", "");
    GSProtocol::setServerURL("https://game.example.com");
    EXPECT_STREQ(game_tools::getAdminPanelLink().c_str(), "https://game.example.com/star_base/players/A7/player_info");
    // Clears the hosts set above so that they do not carry over into other tests.
    root::setServerHosts("", "");
}

std::vector<std::string> gToolSteps;
// The observer is a plain function without a context, so the steps are collected in a global list
// as "list: step".
void recordStep(const char* list, const char* step)
{
    gToolSteps.push_back(std::string(list) + ": " + step);
}

TEST_F(GameToolsEngineTest, ARestartWaitsWhileTheApplicationIsInactiveAndRunsOnce)
{
    root::setStepObserver(recordStep);
    gToolSteps.clear();
    // The application is made inactive before the restart is asked for, so the queued caller has
    // to wait.
    app::onResignActive();
    game_tools::restartGame();
    EXPECT_TRUE(gToolSteps.empty());  // never inside its caller
    frames(3);
    EXPECT_TRUE(gToolSteps.empty());
    EXPECT_TRUE(mLog.contains("wait"));
    app::onBecomeActive();
    frames(3);
    // The observer is removed before the checks because a failing ASSERT_GE leaves the test at
    // once.
    root::setStepObserver(nullptr);
    // Guards the two indexed reads below against a list that is too short.
    ASSERT_GE(gToolSteps.size(), 2u);
    EXPECT_EQ(gToolSteps[0], "restart: space re-entry");
    EXPECT_EQ(gToolSteps[1], "restart: alert shown");
    // Several frames ran after activation, so a caller that stayed queued would have restarted
    // more than once.
    EXPECT_EQ(std::count(gToolSteps.begin(), gToolSteps.end(), "restart: main page"), 1);
}
}  // namespace
