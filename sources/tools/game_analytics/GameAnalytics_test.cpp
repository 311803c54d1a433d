// The game's analytics against the loopback server: the error reports with
// their switch, text and repeat rule, the first login of a run, and the
// install data forwarded once the attribution id is known.
#include "tools/game_analytics/GameAnalytics.h"

#include "common/account/Account.h"
#include "common/config/Config.h"
#include "core/PlatformCallbacks.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"
#include "root/Root.h"
#include "testing/LogCapture.h"
#include "tools/Tools.h"
#include "tools/game_tools/GameTools.h"

#include "analytics.pb.h"

#include <lua.hpp>

#include <string>
#include <vector>

namespace
{
using namespace qor_test;

// trackException posts to this path with a leading slash, but the server records it without one.
constexpr const char* kTrack = "proto_gs_api/analytics/track_exception";
constexpr const char* kAttribution = "proto_gs_api/star_base/owner/set_appsflyer_id";

// The platform hooks are lambdas that capture nothing, so what they record has to live in globals.
// SetUp empties these for each test.
std::vector<std::string> gCrashLog;
std::vector<std::string> gEvents;  // "service name"
std::string gCrashParams;
// The listener that init hands to the platform. Tests call it directly to deliver install data as
// the platform would.
platform::ConversionCallback gListener = nullptr;

// Uses the same function as the report itself, so the tests check which text is summed and where
// the number stands, not the checksum's arithmetic.
std::string crc(const std::string& text)
{
    return std::to_string(tools::crc32(text.data(), uint32_t(text.size())));
}

class GameAnalyticsTest : public GameAPITest
{
protected:
    void SetUp() override
    {
        GameAPITest::SetUp();
        gCrashLog.clear();
        gEvents.clear();
        gCrashParams.clear();
        gListener = nullptr;
        // The hooks have to be in place before init, which sets the crash reporter's label and
        // registers the conversion listener right away.
        platform::setCrashLogMessage([](const char* text) {
            gCrashLog.push_back(text);
            return int32_t(1);
        });
        platform::setCrashSetParams([](const char* text) {
            gCrashParams = text;
            return int32_t(1);
        });
        platform::setAnalyticsLogEvent([](int32_t kind, const char* name, const char*) {
            gEvents.push_back(std::to_string(kind) + " " + name);
            return int32_t(1);
        });
        platform::setAnalyticsSetConversionDataCallback([](platform::ConversionCallback callback) {
            gListener = callback;
            return int32_t(1);
        });
        // The switch counts as off when it is missing, so without this line no error would be
        // reported.
        setHandleErrors(true);
        game_analytics::init();
        mServer.setHandler(kTrack, [](const Call&) { return Reply::success("", 1000); });
        mServer.setHandler(kAttribution, [](const Call&) { return Reply::success("", 1000); });
    }
    void TearDown() override
    {
        // Comes first, while the hooks and the server of the base fixture are still there.
        game_analytics::shutdown();
        platform::setCrashLogMessage(nullptr);
        platform::setCrashSetParams(nullptr);
        platform::setAnalyticsLogEvent(nullptr);
        platform::setAnalyticsSetConversionDataCallback(nullptr);
        GameAPITest::TearDown();
    }

    // Replaces the whole of config 0 with a list holding just this one switch, so a test can turn
    // reporting on or off between two errors.
    static void setHandleErrors(bool on)
    {
        plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
        plist::addBool(plist::addDict(root, "analytics"), "handle_errors", on);
        ASSERT_TRUE(config::setConfig(0, root, config::MD5Text()));
    }

    // The reports the server got, as {report text, "msg" argument}.
    std::vector<std::pair<std::string, std::string>> reports() const
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const Call& call : mServer.calls())
        {
            // Calls to other paths and reports that cannot be parsed are left out, so the list can
            // be shorter than the server's call count. Tests that care check its size as well.
            zyr_proto::analytics::ExceptionEvent event;
            if (call.path == kTrack && gameserver::readExceptionReport(call, event) == gameserver::ReportRead::ok)
                out.emplace_back(event.message(), event.kwargs_size() ? event.kwargs(0).string_value() : "");
        }
        return out;
    }
    bool reportsArrive(size_t count)
    {
        // Waits for at least this many reports and does not notice extra ones; the tests compare
        // the exact number afterwards.
        return pumpUntil([&] { return mServer.callCount(kTrack) >= count; });
    }
};

// Needs no fixture: formatting a report uses neither the queue, the configuration nor the server.
TEST(GameAnalyticsReport, TheReportNamesTheQuotedScriptAndItsLineThenTheMessagesCrc)
{
    struct Case
    {
        const char* message;
        bool withLocation;
        std::string expected;  // without the CRC
    };
    // The rows cover a quoted name with and without its extension, the unquoted form, which keeps
    // only the file name, and line numbers that are missing or lack the closing colon. The last
    // three get no brackets: no script named, location not asked for, empty quotes.
    const Case cases[] = {
        {"[string \"scripts/ui/HUD.lua\"]:123: attempt to index a nil value", true,
         "Lua Error [scripts/ui/HUD.lua:123]"},
        {"[string \"scripts/ui/HUD\"]:7: boom", true, "Lua Error [scripts/ui/HUD.lua:7]"},
        {"error in /data/scripts/map/Grid.lua ]:40: bad cell", true, "Lua Error [Grid.lua:40]"},
        {"[string \"scripts/x.lua\"] no line here", true, "Lua Error [scripts/x.lua]"},
        {"[string \"scripts/x.lua\"]:12 no closing colon", true, "Lua Error [scripts/x.lua]"},
        {"nothing that names a script", true, "Lua Error"},
        {"[string \"scripts/ui/HUD.lua\"]:123: boom", false, "Lua Error"},
        {"[string \"\"]:5: empty quotes", true, "Lua Error"},
    };
    for (const Case& c : cases)
    {
        char report[1024];
        game_analytics::formatReport("Lua Error", c.message, c.withLocation, report, sizeof report);
        // The expected checksum is that of the complete message, also where only part of it
        // appears in the brackets.
        EXPECT_EQ(report, c.expected + " " + crc(c.message)) << c.message;
    }
}

TEST_F(GameAnalyticsTest, AnErrorIsPostedWithItsReportAndMessageAndARepeatInARowOnce)
{
    const std::string first = "[string \"scripts/ui/HUD.lua\"]:123: boom";
    game_analytics::trackException("Lua Error", first.c_str(), true);
    game_analytics::trackException("Lua Error", first.c_str(), true);
    // A different message in between ends the row of repeats, so the first one is sent again
    // afterwards: four calls, three reports.
    game_analytics::trackException("Lua Error", "second", true);
    game_analytics::trackException("Lua Error", first.c_str(), true);
    ASSERT_TRUE(reportsArrive(3));
    const auto got = reports();
    // The wait above accepts more than three, so this is the check that the direct repeat was
    // dropped.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first, "Lua Error [scripts/ui/HUD.lua:123] " + crc(first));
    EXPECT_EQ(got[0].second, first);
    EXPECT_EQ(got[1].second, "second");
    EXPECT_EQ(got[2].second, first);
    // Every message reaches the crash reporter's log, repeats too.
    EXPECT_EQ(gCrashLog.size(), 4u);
}

TEST_F(GameAnalyticsTest, WithTheSwitchOffErrorsGoNowhere)
{
    setHandleErrors(false);
    game_analytics::trackException("Lua Error", "off", true);
    // The switch is tested before anything else, so not even the crash reporter's log gets the
    // message.
    EXPECT_TRUE(gCrashLog.empty());
    // The queue runs one at a time: the first report the server gets is the next one.
    setHandleErrors(true);
    game_analytics::trackException("Lua Error", "on", true);
    ASSERT_TRUE(reportsArrive(1));
    // The report for "off" would have been ahead of this one in the queue, so a single report
    // proves it was not posted.
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].second, "on");
}

TEST_F(GameAnalyticsTest, MissingTextsAreRefused)
{
    // Catches the failed checks so that they can be counted by their expression. The message is
    // checked before the category, and both before the crash log is written.
    zyr_test::AssertCapture asserts;
    game_analytics::trackException("Lua Error", "", true);
    game_analytics::trackException("Lua Error", nullptr, true);
    game_analytics::trackException("", "text", true);
    // Two, because an empty and a null message fail the same check.
    EXPECT_EQ(asserts.countExpression("msg && *msg"), 2);
    EXPECT_EQ(asserts.countExpression("category && *category"), 1);
    EXPECT_TRUE(gCrashLog.empty());
}

TEST_F(GameAnalyticsTest, AnUnreadablePropertyListIsReportedWithItsSourceLine)
{
    // Ten characters and the terminating zero make the 11 bytes that the description below
    // mentions.
    const char junk[] = "not a list";
    EXPECT_EQ(game_tools::loadPlistFromBuffer(junk, sizeof junk, nullptr, "dataSize='11'", "a/b/Reader.cpp", 42),
              nullptr);
    ASSERT_TRUE(reportsArrive(1));
    // The directories of the source path are dropped: "a/b/Reader.cpp" and 42 become
    // "Reader.cpp:42", followed by the description.
    EXPECT_EQ(reports()[0].second, "Reader.cpp:42, dataSize='11'");
    // No brackets here, as the message names no script; the category is followed directly by the
    // checksum.
    EXPECT_EQ(reports()[0].first, "plist_load " + crc("Reader.cpp:42, dataSize='11'"));
}

TEST_F(GameAnalyticsTest, ScriptErrorsAndSpritesThatCannotBeMadeAreReportedWithTheirLocation)
{
    gameLuaExport::linkBindings();
    luaZyr::create(root::onLuaError);
    // The script itself succeeds although the sprite cannot be made, so the first report comes
    // from the failed creation and not from a Lua error.
    ASSERT_EQ(luaL_dostring(luaZyr::getState(), "tools_createSprite('no_such_material', 5)"), 0)
        << lua_tostring(luaZyr::getState(), -1);
    // Called directly, as Lua would call the handler given to create, to get a message with a
    // known file and line.
    root::onLuaError("[string \"scripts/ui/HUD.lua\"]:9: broken on purpose");
    ASSERT_TRUE(reportsArrive(2));
    const auto got = reports();
    ASSERT_EQ(got.size(), 2u);
    // Searching backwards from position 0 finds the text only at the very start, so this is a
    // prefix test; what follows the material's name is left open.
    EXPECT_EQ(got[0].second.rfind("createSprite failed: no_such_material", 0), 0u) << got[0].second;
    EXPECT_EQ(got[0].first.rfind("Lua Error ", 0), 0u) << got[0].first;
    EXPECT_EQ(got[1].first, "Lua Error [scripts/ui/HUD.lua:9] " + crc(got[1].second));
    luaZyr::destroy();
}

TEST_F(GameAnalyticsTest, TheCrashReporterIsLabelledWithTheAccount)
{
    // The start count and the account id differ between runs, so only the fixed parts of the label
    // are compared.
    EXPECT_EQ(gCrashParams.rfind("app_uid|", 0), 0u);
    EXPECT_NE(gCrashParams.find("|zyr_account_id|"), std::string::npos);
}

TEST_F(GameAnalyticsTest, OnlyTheFirstBaseOfARunReportsTheLogin)
{
    ASSERT_TRUE(loadOwnBase());
    // A copy, so that the events after the second base can be compared with those after the first.
    const std::vector<std::string> afterFirst = gEvents;
    ASSERT_FALSE(afterFirst.empty());
    EXPECT_EQ(afterFirst.back(), "4 login");
    // "registration" comes first, on a fresh install only.
    EXPECT_EQ(afterFirst.size(), account::isNewAccount() ? 2u : 1u);
    if (afterFirst.size() == 2)
    {
        EXPECT_EQ(afterFirst[0], "4 registration");
    }
    // Restarting the profile lets a base load for the second time while the analytics module keeps
    // running, so its first-login mark stays used up.
    gameAPI::profile::shutdown();
    gameAPI::profile::init();
    ASSERT_TRUE(loadOwnBase());
    EXPECT_EQ(gEvents, afterFirst);
}

TEST_F(GameAnalyticsTest, InstallDataWaitsForTheAttributionIdAndEachTextGoesOnce)
{
    ASSERT_NE(gListener, nullptr);
    ASSERT_TRUE(loadOwnBase());
    EXPECT_TRUE(gListener(game_analytics::cdtConversionData, "campaign=7"));
    EXPECT_TRUE(gListener(game_analytics::cdtOrganicData, "organic"));
    // An own base and two texts are there, but without the id nothing may be sent yet.
    EXPECT_EQ(mServer.callCount(kAttribution), 0u);
    EXPECT_TRUE(gListener(game_analytics::cdtAttributionUserId, "af-1"));
    // The id's arrival alone releases both stored texts, each in its own request.
    ASSERT_TRUE(pumpUntil([&] { return mServer.callCount(kAttribution) == 2; }));
    std::vector<std::string> sent;
    for (const Call& call : mServer.calls())
        if (call.path == kAttribution)
            sent.push_back(call.arg("appsflyer_id") + " " + call.arg("conversion_data") + "/" +
                           call.arg("organic_data"));
    // An argument the request lacks reads as empty, so "af-1 campaign=7/" shows that the first
    // request carried no organic data and "af-1 /organic" that the second had no conversion data.
    EXPECT_EQ(sent, (std::vector<std::string>{"af-1 campaign=7/", "af-1 /organic"}));

    // The same text again sends nothing; a new one goes.
    gListener(game_analytics::cdtConversionData, "campaign=7");
    // Delivering the id again also runs the sending step, but both texts are already marked as
    // sent.
    gListener(game_analytics::cdtAttributionUserId, "af-1");
    gListener(game_analytics::cdtConversionData, "campaign=8");
    // Of the three deliveries above only "campaign=8" differs from what is stored, which takes the
    // total from two to three.
    ASSERT_TRUE(pumpUntil([&] { return mServer.callCount(kAttribution) == 3; }));

    zyr_test::AssertCapture asserts;
    // 4 equals numConversionDataTypes, the first value past the valid kinds 0 to 3, so it tests
    // the exact edge of the range.
    EXPECT_FALSE(gListener(4, "beyond"));
    EXPECT_EQ(asserts.count(), 1u);
}
}  // namespace
