// The root's build-info label on a running engine with the software GPU and
// the loopback server: its text, place, colour and kept visibility, the
// admin-panel link, the double tap and the modified tap; the two e-mails and
// the root's script functions.
#include "root/BuildInfo.h"
#include "root/Root.h"
#include "root/RootMail.h"

#include "app/InputEvent.h"
#include "common/account/Account.h"
#include "common/config/Config.h"
#include "common/config/ConfigTestSupport.h"
#include "common/localization/Localization.h"
#include "core/plist/Plist.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "gameplay/game/GameLuaExport.h"
#include "gameplay/perf_manager/PerfManager.h"
#include "graphics/2d/Sprite.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "graphics/render/Render.h"
#include "graphics/text/TextRenderer.h"
#include "lua/LuaZyr.h"
#include "metal/FrameState.h"
#include "network/GSProtocol/GSProtocol.h"
#include "testing/EngineTestParams.h"
#include "testing/LogCapture.h"
#include "tools/debug_hotkeys/debug_hotkeys.h"
#include "tools/game_tools/GameTools.h"

#include <lua.hpp>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;
namespace fs = std::filesystem;

// One message as the mail stub received it. The strings are copied, so a test can compare them
// after the sender's own buffers are gone.
struct Mail
{
    std::string recipient;
    std::string subject;
    std::string body;
};
// The platform stubs set in SetUp are lambdas without captures, so what they record has to live at
// namespace scope. SetUp empties it because it outlasts a single test.
std::vector<Mail> gMails;
// False makes the mail stub refuse, which sends the caller down its message box path.
bool gCanMail = true;
std::vector<std::string> gOpened;
std::vector<std::string> gBoxes;
int gExits = 0;

// The strings file of these tests, one "id;text" pair per line. The no-mail text holds &email
// twice, so a replacement that stopped after the first match would show.
const char* const kStrings =
    "IDS_SUPPORT_DESCRIPTION;Describe it\nIDS_SUPPORT_BODY;Thanks\n"
    "IDS_SUPPORT_NO_MAIL;Write to &email, please (&email)\nIDS_REPORT_SUBJECT;Player report\n"
    "IDS_REPORT_BODY;Report\nIDS_REPORT_UID;uid=&uid\nIDS_REPORT_NAME;name=&name\nIDS_REPORT_DESC;desc=&desc\n";

class RootBuildInfoTest : public GameAPITest
{
protected:
    // Gives the engine a private storage root holding just the font and the strings file the tests
    // need, so the expected texts depend on kStrings and not on the game's data.
    void adjustParams(app::InitParams& params) override
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qor_buildinfo_XXXXXX";
        mRoot = mkdtemp(pattern);
        zyr_test::useStorageRoots(params, mRoot);
        fs::create_directories(mRoot + "/data/fonts");
        fs::create_directories(mRoot + "/data/strings");
        fs::copy_file(qor_test::dataPath("fonts/Arial-Bold.ttf"), mRoot + "/data/fonts/Arial-Bold.ttf");
        std::ofstream(mRoot + "/data/strings/strings_eng.txt") << kStrings;
    }
    void SetUp() override
    {
        mView = mtl::FrameState::create(800, 600);
        GameAPITest::SetUp();
        ASSERT_TRUE(zyr_freetype::loadFont("Arial-BoldMT", "fonts/Arial-Bold.ttf"));
        Render::get()->resize(800, 600);
        localization::setLanguage(localization::lEnglish);
        // These globals carry over from the test before in the same process; without the reset,
        // the counts and the [0] lookups would see old entries.
        gMails.clear();
        gOpened.clear();
        gBoxes.clear();
        gExits = 0;
        gCanMail = true;
        // Returning false stands for a device that cannot send mail; in that case nothing is
        // recorded.
        platform::setComposeMail([](const char* to, const char* subject, const char* body) {
            if (!gCanMail)
                return false;
            gMails.push_back({to, subject, body});
            return true;
        });
        platform::setOpenURL([](const char* url) { gOpened.push_back(url); });
        // Title and text are joined with a bar, so an empty title shows up as a leading "|".
        platform::setShowMessageBox([](const char* title, const char* text, platform::VoidCallback) {
            gBoxes.push_back(std::string(title) + "|" + text);
        });
        platform::setExitApplication([] { ++gExits; });
        // The account the tests expect in the label's text and in the mail's system information
        // until they set another.
        account::setAccountId("A1");
        useConfig(true);
    }
    void TearDown() override
    {
        // The label and the script state go while the engine is still up; the view is released
        // after the base teardown, and the directory is removed last.
        root::stopHomeBuildInfo();
        luaZyr::destroy();
        GameAPITest::TearDown();
        mView.reset();
        fs::remove_all(mRoot);
    }

    // Config 0 with the developer setting and the label's other keys.
    static void useConfig(bool developer, const std::string& more = "")
    {
        // The extra keys land inside the "game" dictionary, so `more` must be complete key and
        // value pairs. For example, "<key>support_email</key><string>..." is read back as
        // game.support_email.
        const std::string xml = zyr_test::plistXml(std::string("<key>game</key><dict><key>developer_settings</key>") +
                                                   (developer ? "<true/>" : "<false/>") + more + "</dict>");
        plist::Element* root = plist::load(xml.data(), uint32_t(xml.size()));
        ASSERT_NE(root, nullptr);
        // A failed ASSERT in this helper leaves the helper, not the test that called it; the test
        // is marked as failed but runs on.
        ASSERT_TRUE(config::setConfig(config::kConfigMain, root, config::MD5Text()));
    }

    static std::string server() { return GSProtocol::getServerURL(); }

    // Puts every finger on the same point, so a two-finger record differs from a single tap in its
    // count alone. The count must fit the record's positions array.
    static InputEvent touch(Vec2 at, int32_t count = 1, int32_t type = InputEvent::itBegan)
    {
        InputEvent record;
        record.type = type;
        record.count = count;
        for (int32_t i = 0; i < count; ++i)
            record.positions[i] = at;
        return record;
    }
    static InputKeys withModifier()
    {
        InputKeys keys;
        keys.modifier = true;
        return keys;
    }
    // The middle of the label, well away from its edges. The label must exist, so the tests assert
    // that before calling this.
    static Vec2 insideLabel()
    {
        const Sprite* label = root::getHomeBuildInfoLabel();
        return label->getPosition() + label->getSize() * 0.5f;
    }
    // Moves the test clock first and taps afterwards, so `ms` is the gap since the previous tap or
    // clock step. No real time passes.
    void tapAfter(double ms, Vec2 at)
    {
        mClock.advanceMs(ms);
        root::onHomeBuildInfoInput(touch(at), InputKeys());
    }

    // Runs a piece of script and returns its single result as text. lua_pcall pads a missing
    // result with nil, so a function that returns nothing reads as "nil". A load or run error
    // comes back as "<error: ...>", which puts the message straight into a failed comparison.
    static std::string eval(const std::string& code)
    {
        lua_State* L = luaZyr::getState();
        std::string result;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
            result = std::string("<error: ") + lua_tostring(L, -1) + ">";
        else if (lua_isboolean(L, -1))
            result = lua_toboolean(L, -1) ? "true" : "false";
        else
            result = lua_tostring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
        // The text was copied into `result` above; Lua's own string may be collected once it is
        // off the stack.
        lua_settop(L, 0);
        return result;
    }

    std::string mRoot;
    std::shared_ptr<mtl::FrameState> mView;
    zyr_test::LogCapture mLines;
};

// Compares the whole text twice, with the developer setting on and off, to show that the setting
// does not change it. The memory level is set by hand, and the texture extension is asked of the
// loader because it depends on the renderer in use.
TEST_F(RootBuildInfoTest, TheTextNamesVersionServerAccountLevelsAndBuildWithOrWithoutTheDeveloperSetting)
{
    perf_manager::setMemLevel(perf_manager::plMed);
    const std::string tail = std::string(", mem: med, cpu: error, tex: ") + TextureLoader::getCompressedExtension() +
                             ", build: ios, x64, git: 533";
    EXPECT_EQ(std::string(root::homeBuildInfoText(false).c_str()), "v5.0.15, " + server() + ", acc: A1" + tail);
    useConfig(false);
    EXPECT_EQ(std::string(root::homeBuildInfoText(false).c_str()), "v5.0.15, " + server() + ", acc: A1" + tail);
    // A long server address is cut at the label's capacity, not past it.
    GSProtocol::setServerURL(("http://" + std::string(300, 'h')).c_str());
    EXPECT_EQ(root::homeBuildInfoText(false).length(), 255u);
}

// Covers the ways an address gets its colour. The configured production host matches whatever its
// letter case and with a path behind it, while the host given to setServerHosts stops matching
// once "/other" follows. A 192.168 address is yellow; the loopback and an empty address are white.
TEST_F(RootBuildInfoTest, TheColourFollowsTheServerAddress)
{
    useConfig(true, "<key>production_host</key><string>prod.example</string>");
    root::setServerHosts("main.example", "proxy.example");
    const struct
    {
        const char* url;
        root::BuildInfoColour colour;
    } kCases[] = {
        {"https://PROD.example/api", root::BuildInfoColour::red},
        {"https://main.example", root::BuildInfoColour::red},
        {"https://main.example/other", root::BuildInfoColour::white},
        {"http://192.168.1.5:8080", root::BuildInfoColour::yellow},
        {"http://127.0.0.1:9000", root::BuildInfoColour::white},
        {"", root::BuildInfoColour::white},
    };
    for (const auto& c : kCases)
    {
        EXPECT_EQ(root::homeBuildInfoColour(c.url, false), c.colour) << c.url;
        // A marked account is red on any server.
        EXPECT_EQ(root::homeBuildInfoColour(c.url, true), root::BuildInfoColour::red) << c.url;
    }
    // Clears the hosts again, so the names set here do not colour the label in a later test.
    root::setServerHosts("", "");
}

// Checks the label's place and layer first, then that hiding it survives a rebuild, and last that
// the configuration can remove it altogether.
TEST_F(RootBuildInfoTest, TheLabelSitsAtTheBottomOnTopAndKeepsItsVisibilityWhenRebuilt)
{
    root::updateHomeBuildInfo();
    Sprite* label = root::getHomeBuildInfoLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isKeptByOwner());  // the label's module destroys it, not a script
    const Vec2 screen = Render::get()->getScreenSize();
    // Position is the top left corner and y grows downwards, so position plus height lands exactly
    // on the screen's bottom edge.
    EXPECT_FLOAT_EQ(label->getPosition().y + label->getSize().y, screen.y);
    EXPECT_LE(label->getSize().x, screen.x);
    EXPECT_EQ(label->getLayer(), INT_MAX);
    EXPECT_TRUE(label->isVisible());
    // White against the loopback address.
    EXPECT_FLOAT_EQ(label->getColorG(), 1.0f);

    root::setHomeBuildInfoVisible(false);
    root::updateHomeBuildInfo();
    // The label is fetched again after each update, since a rebuild may leave the earlier pointer
    // dangling.
    ASSERT_NE(root::getHomeBuildInfoLabel(), nullptr);
    EXPECT_FALSE(root::getHomeBuildInfoLabel()->isVisible());

    root::setHomeBuildInfoVisible(true);
    // Visibility is switched back on beforehand, so the missing label is the work of
    // disable_home_info and not of the earlier hiding.
    useConfig(true, "<key>disable_home_info</key><true/>");
    root::updateHomeBuildInfo();
    EXPECT_EQ(root::getHomeBuildInfoLabel(), nullptr);
}

// The key flips the overlay, and the label follows its new state. If the overlay starts off, the
// first key shows the label and the second hides it.
TEST_F(RootBuildInfoTest, TheDebugOverlayKeyHidesAndShowsTheLabel)
{
    ASSERT_TRUE(loadOwnBase());
    gameAPI::profile::getStarBase()->start();
    root::updateHomeBuildInfo();
    ASSERT_NE(root::getHomeBuildInfoLabel(), nullptr);
    InputEvent f2;
    f2.type = InputEvent::itKeyUp;
    InputKeys keys;
    keys.keyCode = debug_hotkeys::kF2;
    // The starting state is read rather than assumed, so the test holds whichever way the overlay
    // was left.
    const bool overlay = debug_hotkeys::isDebugOverlayOn();
    debug_hotkeys::onKey(f2, keys);
    EXPECT_EQ(root::getHomeBuildInfoLabel()->isVisible(), !overlay);
    debug_hotkeys::onKey(f2, keys);
    EXPECT_EQ(root::getHomeBuildInfoLabel()->isVisible(), overlay);
}

// Repeated updates with the same account and server add no second line; a new account does. With
// the developer setting off, even the new account C3 logs nothing, so the count stays at 2.
TEST_F(RootBuildInfoTest, TheAdminPanelLinkIsLoggedOncePerAccountAndServerUnderTheDeveloperSetting)
{
    const std::string line = "Link to admin panel is '" + std::string(game_tools::getAdminPanelLink().c_str()) + "'";
    root::updateHomeBuildInfo();
    root::updateHomeBuildInfo();
    EXPECT_EQ(mLines.count(line), 1);
    account::setAccountId("B2");
    root::updateHomeBuildInfo();
    // Counts the fixed start of the line, because the link behind it may differ for the new
    // account.
    EXPECT_EQ(mLines.count("Link to admin panel is"), 2);
    useConfig(false);
    account::setAccountId("C3");
    root::updateHomeBuildInfo();
    EXPECT_EQ(mLines.count("Link to admin panel is"), 2);
}

// Walks through the pairing rule with the test clock. Counts are compared with the value at the
// start, because the counter is not reset between tests.
TEST_F(RootBuildInfoTest, TwoTapsWithinHalfASecondCountOnceAndOthersAreIgnored)
{
    root::updateHomeBuildInfo();
    ASSERT_NE(root::getHomeBuildInfoLabel(), nullptr);
    const Vec2 inside = insideLabel();
    const uint32_t before = root::getHomeBuildInfoDoubleTaps();
    tapAfter(1000, inside);
    // Exactly 500 ms still makes a pair; the 501 ms gap further down does not.
    tapAfter(500, inside);
    EXPECT_EQ(root::getHomeBuildInfoDoubleTaps(), before + 1);
    // A third tap starts a new count; one too late starts another.
    tapAfter(100, inside);
    tapAfter(501, inside);
    EXPECT_EQ(root::getHomeBuildInfoDoubleTaps(), before + 1);
    // The late tap was kept as the first of a new pair, so this one, 200 ms after it, completes
    // the second double tap.
    tapAfter(200, inside);
    EXPECT_EQ(root::getHomeBuildInfoDoubleTaps(), before + 2);

    // Outside, two fingers, a move, or a hidden label: no count at all.
    const Vec2 above(inside.x, root::getHomeBuildInfoLabel()->getPosition().y - 2);
    // The label's exact corner counts as outside, so the hit test leaves out its top left edge.
    const Vec2 edge = root::getHomeBuildInfoLabel()->getPosition();
    const InputEvent ignored[] = {touch(above), touch(edge), touch(inside, 2), touch(inside, 1, InputEvent::itMoved)};
    // Each record is sent twice, 100 ms apart; if it were accepted, the two would make a pair and
    // raise the count.
    for (const InputEvent& record : ignored)
    {
        mClock.advanceMs(100);
        root::onHomeBuildInfoInput(record, InputKeys());
        mClock.advanceMs(100);
        root::onHomeBuildInfoInput(record, InputKeys());
    }
    // The same point as before now lies on a hidden label, so a pair that would otherwise count is
    // ignored.
    root::setHomeBuildInfoVisible(false);
    tapAfter(1000, inside);
    tapAfter(100, inside);
    EXPECT_EQ(root::getHomeBuildInfoDoubleTaps(), before + 2);
    // Plain double taps open no address; that takes the modifier key.
    EXPECT_TRUE(gOpened.empty());
}

// A modified tap goes to the link instead of the double-tap count: two of them 100 ms apart leave
// the counter unchanged.
TEST_F(RootBuildInfoTest, AModifiedTapOpensTheAdminPanelLinkOnlyUnderTheDeveloperSetting)
{
    root::updateHomeBuildInfo();
    ASSERT_NE(root::getHomeBuildInfoLabel(), nullptr);
    const uint32_t before = root::getHomeBuildInfoDoubleTaps();
    root::onHomeBuildInfoInput(touch(insideLabel()), withModifier());
    ASSERT_EQ(gOpened.size(), 1u);
    EXPECT_EQ(gOpened[0], game_tools::getAdminPanelLink().c_str());
    mClock.advanceMs(100);
    root::onHomeBuildInfoInput(touch(insideLabel()), withModifier());
    EXPECT_EQ(root::getHomeBuildInfoDoubleTaps(), before);

    useConfig(false);
    root::onHomeBuildInfoInput(touch(insideLabel()), withModifier());
    // The first two modified taps opened one link each; the third, with the developer setting off,
    // adds nothing.
    EXPECT_EQ(gOpened.size(), 2u);
}

// Goes through the topics and then compares whole bodies. Kinds 1 to 4 append their topic to the
// subject; 0 and 5 lie on either side of that range and get the bare subject.
TEST_F(RootBuildInfoTest, TheSupportMailCarriesTheTopicTheTextAndTheSystemInformation)
{
    ASSERT_TRUE(loadOwnBase());
    const std::string player = gameAPI::profile::getStarBase()->getPlayerInfo().getName();
    const struct
    {
        int32_t kind;
        const char* subject;
    } kCases[] = {
        {1, "Support request (Qor v5.0.15) - Didn't receive purchased item"},
        {2, "Support request (Qor v5.0.15) - Lost my account"},
        {3, "Support request (Qor v5.0.15) - Game bug"},
        {4, "Support request (Qor v5.0.15) - Other"},
        {5, "Support request (Qor v5.0.15)"},
        {0, "Support request (Qor v5.0.15)"},
    };
    for (const auto& c : kCases)
    {
        gMails.clear();
        root::sendSupportEmail(c.kind, nullptr);
        ASSERT_EQ(gMails.size(), 1u) << c.kind;
        EXPECT_EQ(gMails[0].subject, c.subject);
    }
    const std::string info = "System info: TestPhone1,1, TestOS(v17.2)(ios)(rev.533)\n(D1)\n(A1)\n(" + player + ")";
    // gMails still holds the last case of the loop, kind 0 without script text, so the body goes
    // from the blank lines straight to the description.
    EXPECT_EQ(gMails[0].recipient, "support@qor.game");
    EXPECT_EQ(gMails[0].body, "\n\n\n\nDescribe it\nThanks\n" + info);

    gMails.clear();
    useConfig(true, "<key>support_email</key><string>help@example.org</string>");
    root::sendSupportEmail(3, "It crashed");
    ASSERT_EQ(gMails.size(), 1u);
    EXPECT_EQ(gMails[0].recipient, "help@example.org");
    EXPECT_EQ(gMails[0].body, "\n\n\n\nIt crashed\n\nDescribe it\nThanks\n" + info);

    // A script's text longer than the body is cut at the body's capacity.
    gMails.clear();
    root::sendSupportEmail(3, std::string(5000, 'x').c_str());
    ASSERT_EQ(gMails.size(), 1u);
    // The x's fill the 2048-byte body up to its terminator, so the texts and the system
    // information that normally follow are cut off completely.
    EXPECT_EQ(gMails[0].body.size(), 2047u);
}

// Both senders share the same fallback, hence two equal entries. The leading bar is the empty
// title.
TEST_F(RootBuildInfoTest, WithoutMailThePlayerIsToldTheAddress)
{
    gCanMail = false;
    root::sendSupportEmail(1, "x");
    root::sendCorporationReportEmail("7", "n", "d");
    const std::vector<std::string> expected(2, "|Write to support@qor.game, please (support@qor.game)");
    EXPECT_EQ(gBoxes, expected);
}

// The name and the description contain placeholders of other lines. They must arrive as typed,
// which works because each line is filled before it joins the body.
TEST_F(RootBuildInfoTest, TheReportMailFillsItsPlaceholdersOnceEach)
{
    root::sendCorporationReportEmail("P-9", "Ann &desc", "spams &uid");
    ASSERT_EQ(gMails.size(), 1u);
    EXPECT_EQ(gMails[0].subject, "Player report");
    EXPECT_EQ(gMails[0].body, "\n\n\n\nReport\nuid=P-9\nname=Ann &desc\ndesc=spams &uid");

    // A missing argument leaves its line empty with a warning.
    gMails.clear();
    root::sendCorporationReportEmail("P-9", nullptr, "d");
    ASSERT_EQ(gMails.size(), 1u);
    EXPECT_EQ(gMails[0].body, "\n\n\n\nReport\nuid=P-9\nname=\ndesc=d");
    EXPECT_EQ(mLines.count("no value for '&name'"), 1);
}

// Calls the functions by their script names, so the binding table is tested along with what lies
// behind it. Both link calls come before the state is created.
TEST_F(RootBuildInfoTest, TheScriptFunctionsReachTheRootAndThePlatform)
{
    gameLuaExport::linkBindings();
    root::linkScriptFunctions();
    luaZyr::create(nullptr);
    // Once per process (no other test asks): a later state answers false too.
    EXPECT_EQ(eval("return root_isNewGameSession()"), "true");
    EXPECT_EQ(eval("return root_isNewGameSession()"), "false");
    // Replaces the state to show that the answer is remembered outside Lua.
    luaZyr::create(nullptr);
    EXPECT_EQ(eval("return root_isNewGameSession()"), "false");
    const std::pair<const char*, const char*> kAnswers[] = {
        {"return root_isFirstGameLaunch()", "false"},
        {"return root_isUseTopBarForWebVersion()", "false"},
        {"return root_logFirebaseEvent('a', 'b', 'c', 'd')", "nil"},
        {"return root_resetTextureCache()", "nil"},
    };
    for (const auto& [code, answer] : kAnswers)
        EXPECT_EQ(eval(code), answer) << code;

    // The middle call has no address and must be skipped without an error. An error there would
    // end the chunk before root_exit, so the single exit also shows that the chunk ran to its end.
    eval("root_openURL('https://example.org/x') root_openURL() root_exit()");
    EXPECT_EQ(gOpened, std::vector<std::string>{"https://example.org/x"});
    EXPECT_EQ(gExits, 1);
    eval("sendSupportEmail(2, 'lost') sendCorporationReportEmail('1', 'n', 'd')");
    ASSERT_EQ(gMails.size(), 2u);
    EXPECT_EQ(gMails[0].subject, "Support request (Qor v5.0.15) - Lost my account");
    EXPECT_EQ(gMails[1].subject, "Player report");
}
}  // namespace
