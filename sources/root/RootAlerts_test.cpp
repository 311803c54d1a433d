// The game root's answers to the game's network errors and to going to the
// background, over the profile root and the loopback server: the report to
// the scripts' handler, the one fatal alert with its texts, its dismissal,
// the required update's address, the restart checker armed.
#include "root/Root.h"

#include "ads/video_ads.h"

#include "common/localization/Localization.h"
#include "testing/EngineTestParams.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "lua/LuaZyr.h"
#include "network/purchase/Purchase.h"
#include "core/PlatformCallbacks.h"
#include "core/plist/Plist.h"
#include "tools/GameRestartChecker/GameRestartChecker.h"

#include <lua.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;

// One message box as the platform was asked to show it. Nothing closes it by itself: a test calls
// onClose to play the player's dismissal.
struct ShownAlert
{
    std::string title;
    std::string text;
    platform::VoidCallback onClose = nullptr;
};
std::vector<ShownAlert> gAlerts;
std::vector<std::string> gOpened;
// The reachability hook's answer, read at each call, so a test can change the network between two
// events; 1 is reachable, 0 is not.
int32_t gReachable = 1;
std::vector<std::string> gRootSteps;

// Each report becomes "name|errorName|message|code", for example
// "NON_SPECIALISED_NETWORK_ERROR|ERR|msg|1234". Running the script again empties reports and sets
// cheats back to 0.
const char* const kHandler = R"(
reports = {}
Handler = {}
function Handler:onNetworkError(name, errorName, message, code)
  reports[#reports + 1] = name .. "|" .. errorName .. "|" .. message .. "|" .. code
end
function luaCreateGameAPIEventHandler() return Handler end
cheats = 0
GUICallbackCenter = {}
function GUICallbackCenter.onStarBasePlayerIsCheater() cheats = cheats + 1 end
)";

// Strings of the alerts' keys, so that each text shows where it came from.
const char* const kStrings =
    "IDS_ERROR_OPPONENT_NOT_FOUND_TITLE;nf title\nIDS_ERROR_OPPONENT_NOT_FOUND_TEXT;nf text\n"
    "IDS_SESSION_EXPIRED_TITLE;se title\nIDS_SESSION_EXPIRED_TEXT;se text\n"
    "IDS_ERROR_ANOTHER_DEVICE_ONLINE_TITLE;ado title\nIDS_ERROR_ANOTHER_DEVICE_ONLINE_TEXT;ado text\n"
    "IDS_NO_INTERNET_TITLE;ni title\nIDS_NO_INTERNET_TEXT;ni text\nIDS_NETWORK_ERROR_TITLE;ne title\n"
    "IDS_TRY_AGAIN_LATER;later\nIDS_UPDATE_AVAILABLE_TITLE;up title\nIDS_UPDATE_AVAILABLE_TEXT;up text\n";

// Puts recorders in place of the message box, the URL opener and the reachability query. A test
// fires an event at the root, reads what was recorded, then calls the alert's onClose to see what
// the dismissal does.
class RootAlertsTest : public GameAPITest
{
protected:
    void adjustParams(app::InitParams& params) override
    {
        char pattern[] = "/tmp/qor_alerts_XXXXXX";
        mRoot = mkdtemp(pattern);
        zyr_test::useStorageRoots(params, mRoot);
        // The directories come first, since an ofstream does not create them.
        std::filesystem::create_directories(mRoot + "/data/strings");
        // The stream is a temporary, so the file is flushed and closed when this statement ends.
        // Each of its lines is a key, a semicolon and the text.
        std::ofstream(mRoot + "/data/strings/strings_eng.txt") << kStrings;
    }
    void SetUp() override
    {
        GameAPITest::SetUp();
        gAlerts.clear();
        gOpened.clear();
        gRootSteps.clear();
        gReachable = 1;
        // A null title or text is stored as "", because a std::string must not be built from a
        // null pointer.
        platform::setShowMessageBox([](const char* title, const char* text, platform::VoidCallback onClose) {
            gAlerts.push_back({title ? title : "", text ? text : "", onClose});
        });
        platform::setOpenURL([](const char* url) { gOpened.push_back(url ? url : ""); });
        platform::setIsNetworkReachable([] { return gReachable; });
        root::setStepObserver(
            [](const char* list, const char* step) { gRootSteps.push_back(std::string(list) + ": " + step); });
        localization::setLanguage(localization::lEnglish);
        luaZyr::create(nullptr);
        freshBase();
        // The observer was already on during the set-up above, so steps recorded there are dropped
        // before the test counts its own.
        gRootSteps.clear();
    }
    void TearDown() override
    {
        // The root keeps its shown flag across tests: every alert is dismissed.
        const std::vector<ShownAlert> open = gAlerts;
        // The loop below walks the copy, so an alert that a dismissal pushes into gAlerts cannot
        // invalidate the iteration.
        gAlerts.clear();
        for (const ShownAlert& alert : open)
            if (alert.onClose)
                alert.onClose();
        root::setStepObserver(nullptr);
        GameRestartChecker::arm(false);
        // Comes after the dismissals, which can restart the game and so leave another script state
        // than the one SetUp created.
        luaZyr::destroy();
        GameAPITest::TearDown();
        std::filesystem::remove_all(mRoot);
    }

    std::string mRoot;

    // A restart opens the main page in a new script state: the handler's
    // script runs again in whichever state there is, on a new base.
    void freshBase()
    {
        if (!luaZyr::getState())
            luaZyr::create(nullptr);
        // Run even in a state that was kept, which gives the next case empty reports and a new
        // Handler table.
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kHandler), 0);
        ASSERT_TRUE(gameAPI::profile::getStarBase() || loadOwnBase());
        gameAPI::profile::getStarBase()->setEventHandler(GameAPIEventHandler::createFromScripts());
    }

    // Builds a failed response with a fixed url, which the general error's text quotes. The
    // default transport of -1 adds no code to the alert's text.
    static GSProtocol::Response error(int32_t code, const char* name = "ERR", const char* message = "msg",
                                      int32_t transport = -1)
    {
        GSProtocol::Response r;
        r.url = "http://127.0.0.1/proto_gs_api/x";
        r.status = GSProtocol::sFailed;
        r.errorCode = code;
        r.errorName = name;
        r.errorMessage = message;
        r.transportCode = transport;
        return r;
    }

    static std::string lua(const char* expression)
    {
        lua_State* L = luaZyr::getState();
        // The marker makes a comparison fail with a readable text when no state exists, where the
        // Lua calls would crash on null.
        if (!L)
            return "<no script state>";
        luaL_dostring(L, (std::string("return ") + expression).c_str());
        std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, 0);
        return out;
    }
    static std::string reports() { return lua("table.concat(reports, ', ')"); }
    // Counts the main-page step, which stands for one whole restart however many other steps the
    // restart list runs.
    static size_t restarts()
    {
        size_t n = 0;
        for (const std::string& step : gRootSteps)
            n += step == "restart: main page" ? 1 : 0;
        return n;
    }
};

TEST_F(RootAlertsTest, EachCodeGivesItsReportTextsAndARestartingAlert)
{
    struct Case
    {
        int32_t code;
        // Shown in the text when it is 7 or 9, left out when it is 0 or -1.
        int32_t transport;
        int32_t reachable;
        const char* report;  // "" for none
        const char* title;
        const char* text;
    };
    // The texts follow the code, the network and the transport. Code -101 with transport 7 gives
    // "ne title (code: 7)" on a reachable network and "ni text (code: 7)" on an unreachable one.
    // Code 1234 is reported when reachable but not when unreachable. Codes 667 and 4300 use the
    // same strings, and 667 adds "!" to both, which tells the two alerts apart.
    const Case kCases[] = {
        {404, -1, 1, "STAR_BASE_REQUEST_ATTACK_ERROR_OPPONENT_NOT_FOUND|ERR|msg|404", "nf title", "nf text"},
        {667, -1, 1, "STAR_BASE_REQUEST_LOCK_ERROR_SESSION_EXPIRED|ERR|msg|667", "se title!", "se text!"},
        {4200, -1, 1, "STAR_BASE_REQUEST_ATTACK_ERROR_OPPONENT_NOT_FOUND|ERR|msg|4200", "ado title", "ado text"},
        {4300, -1, 1, "STAR_BASE_REQUEST_LOCK_ERROR_SESSION_EXPIRED|ERR|msg|4300", "se title", "se text"},
        {-101, 7, 1, "", "ne title", "ne title (code: 7)"},
        {-101, 0, 1, "", "ne title", "ne title"},
        {-101, 7, 0, "", "ni title", "ni text (code: 7)"},
        {1234, -1, 0, "", "ni title", "ni text"},
        {1234, 9, 1, "NON_SPECIALISED_NETWORK_ERROR|ERR|msg|1234", "ne title",
         "Request to url 'http://127.0.0.1/proto_gs_api/x' returned error with code: ERR (error: 1234) - msg "
         "(opcode: 9)\nlater"},
    };
    for (const Case& c : kCases)
    {
        // The previous case's dismissal restarted the game and took the base, so each case needs
        // another one with its handler set.
        freshBase();
        gAlerts.clear();
        gRootSteps.clear();
        gReachable = c.reachable;
        GSProtocol::Response r = error(c.code, "ERR", "msg", c.transport);
        root::onEvent(EVENT_GAME_NETWORK_ERROR, &r);
        EXPECT_EQ(reports(), c.report) << c.code;
        // An ASSERT and not an EXPECT, since the lines below index the first alert.
        ASSERT_EQ(gAlerts.size(), 1u) << c.code;
        EXPECT_EQ(gAlerts[0].title, c.title) << c.code;
        EXPECT_EQ(gAlerts[0].text, c.text) << c.code;
        ASSERT_NE(gAlerts[0].onClose, nullptr);
        // Showing the alert restarts nothing yet; the restart belongs to its dismissal.
        EXPECT_EQ(restarts(), 0u);
        gAlerts[0].onClose();
        EXPECT_EQ(restarts(), 1u) << c.code;
        EXPECT_EQ(gameAPI::profile::getStarBase(), nullptr) << "the restart took the base";
    }
}

TEST_F(RootAlertsTest, OneAlertAtATimeWhileTheReportsGoOnAndADismissalAllowsTheNext)
{
    GSProtocol::Response first = error(4300);
    GSProtocol::Response second = error(4200);
    root::onEvent(EVENT_GAME_NETWORK_ERROR, &first);
    root::onEvent(EVENT_GAME_NETWORK_ERROR, &second);
    // The second error arrives while the first alert is open: it reaches the handler but adds no
    // alert.
    EXPECT_EQ(gAlerts.size(), 1u);
    EXPECT_EQ(reports(), "STAR_BASE_REQUEST_LOCK_ERROR_SESSION_EXPIRED|ERR|msg|4300, "
                         "STAR_BASE_REQUEST_ATTACK_ERROR_OPPONENT_NOT_FOUND|ERR|msg|4200");
    gAlerts[0].onClose();
    EXPECT_EQ(restarts(), 1u);
    root::onEvent(EVENT_GAME_NETWORK_ERROR, &second);
    // Two in the list because dismissed alerts are not removed from it: the first one, and the one
    // this event showed after the dismissal.
    EXPECT_EQ(gAlerts.size(), 2u);
    // Without a response record: by the network's reachability, no report.
    gAlerts.clear();
    root::restartGame();  // a restart clears the shown flag too
    gReachable = 0;
    // Null data is accepted and still brings an alert, here with no base left after the restart.
    root::onEvent(EVENT_GAME_NETWORK_ERROR, nullptr);
    ASSERT_EQ(gAlerts.size(), 1u);
    // Dismissed so that the shown flag does not hold back the next alert.
    gAlerts[0].onClose();
    gReachable = 1;
    root::onEvent(EVENT_GAME_NETWORK_ERROR, nullptr);
    EXPECT_EQ(gAlerts.size(), 2u);
}

TEST_F(RootAlertsTest, TheCheckersCodesShowNothingAndTheCheatersCodeCallsItsScript)
{
    for (int32_t code : {503, 4100, 4110, 666})
    {
        GSProtocol::Response r = error(code);
        root::onEvent(EVENT_GAME_NETWORK_ERROR, &r);
    }
    EXPECT_TRUE(gAlerts.empty());
    // None of the four codes reaches the handler's onNetworkError, and exactly one of them calls
    // the cheater function.
    EXPECT_EQ(reports(), "");
    EXPECT_EQ(lua("cheats"), "1");
}

TEST_F(RootAlertsTest, AnUpdateOpensOnlyAWebAddressAndOtherwiseRestarts)
{
    struct Case
    {
        const char* message;
        const char* opened;  // "" for a restart
    };
    const Case kCases[] = {
        {"https://update.example.test/qor", "https://update.example.test/qor"},
        {"http://update.example.test/", "http://update.example.test/"},
        {"", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"httpx://update.example.test/", ""},
    };
    for (const Case& c : kCases)
    {
        freshBase();
        gAlerts.clear();
        gOpened.clear();
        gRootSteps.clear();
        // The address to open travels in the response's message field.
        GSProtocol::Response r = error(505, "UPDATE", c.message);
        root::onEvent(EVENT_GAME_NETWORK_ERROR, &r);
        // The pages close and the profile root goes while the alert waits.
        EXPECT_EQ(gameAPI::profile::getStarBase(), nullptr) << c.message;
        ASSERT_EQ(gAlerts.size(), 1u) << c.message;
        EXPECT_EQ(gAlerts[0].title + "/" + gAlerts[0].text, "up title/up text");
        // The address is opened, or the game restarted, at the dismissal and not when the alert
        // appears.
        gAlerts[0].onClose();
        EXPECT_EQ(gOpened, *c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{}) << c.message;
        // The two outcomes exclude each other: an opened address comes with 0 restarts, a refused
        // one with 1.
        EXPECT_EQ(restarts(), *c.opened ? 0u : 1u) << c.message;
        // After an opened address another alert may come.
        GSProtocol::Response again = error(4300);
        root::onEvent(EVENT_GAME_NETWORK_ERROR, &again);
        EXPECT_EQ(gAlerts.size(), 2u) << c.message;
        // Clears the shown flag for the next case; the restart this causes is dropped with the
        // steps at the top of the loop.
        gAlerts[1].onClose();
    }
}

TEST_F(RootAlertsTest, GoingToTheBackgroundSendsThePendingActionsAndArmsTheRestartChecker)
{
    GameRestartChecker::arm(false);
    // Forgets the requests made during set-up, so the first action posted below is the one this
    // test queues.
    mServer.clearCalls();
    gameAPI::protocol::sendStarBaseAction(gameAPI::protocol::sbaBuildingUpgradeStart);
    root::onEvent(EVENT_ENTERED_BACKGROUND, nullptr);
    EXPECT_TRUE(GameRestartChecker::isArmed());
    ASSERT_TRUE(settle());
    ASSERT_FALSE(gPosted.empty());
    // The queued action went out without a further send call from the test, so the background
    // event was what flushed it.
    EXPECT_EQ(names(postedActions()).front(), "building_upgrade_start");
}
}  // namespace

namespace
{
bool anyAdReady(int32_t, const char*, int32_t)
{
    return true;
}
// Never calls the callback it is given, so the video counts as still showing for as long as the
// test needs.
void showWithoutEnd(int32_t, const char*, platform::AdShowCallback, int32_t) {}

// A rewarded video took the game away: on return the chat connects again,
// and nothing else changes (no restart armed).
TEST_F(RootAlertsTest, AVideoOnScreenOnlyHasTheChatReconnectOnReturn)
{
    loadDataConfigs({"ad"});
    platform::setIsAdAvailable(anyAdReady);
    platform::setShowAd(showWithoutEnd);
    // The ad configuration and both platform hooks are in place before the videos start up.
    video_ads::init();
    video_ads::setVideosLeft(-1);
    ASSERT_TRUE(video_ads::showVideoAd(video_ads::vatFortune, 0));
    ASSERT_TRUE(video_ads::isShowingVideo());
    GameRestartChecker::arm(false);
    root::onEvent(EVENT_ENTERED_BACKGROUND, nullptr);
    // With a video showing, the event neither arms the checker nor asks for the chat yet; the
    // request appears once the application is active again.
    EXPECT_FALSE(GameRestartChecker::isArmed());
    EXPECT_FALSE(root::isChatReconnectRequested());
    root::onEvent(EVENT_APP_ACTIVE, nullptr);
    EXPECT_TRUE(root::isChatReconnectRequested());

    // Without a video the same stay arms the restart checker.
    video_ads::shutdown();
    // Shutting down and starting again drops the video that never ended, as the next check
    // confirms.
    video_ads::init();
    ASSERT_FALSE(video_ads::isShowingVideo());
    root::onEvent(EVENT_ENTERED_BACKGROUND, nullptr);
    EXPECT_TRUE(GameRestartChecker::isArmed());
    video_ads::shutdown();
    platform::setIsAdAvailable(nullptr);
    platform::setShowAd(nullptr);
}

// Kept from the store's start call, so the test decides when the purchase ends.
platform::ResultCallback gRootStoreCallback = nullptr;
int32_t rootStoreStart(const char*, const void*, bool, platform::ResultCallback callback)
{
    gRootStoreCallback = callback;
    return 1;
}
int32_t rootReachable()
{
    return 1;
}

TEST_F(RootAlertsTest, AStorePurchaseUnderWayKeepsTheRestartCheckerDisarmed)
{
    platform::setStartPurchase(rootStoreStart);
    // Replaces the fixture's hook with a constant answer, so the purchase does not depend on
    // gReachable.
    platform::setIsNetworkReachable(rootReachable);
    // The smallest purchases configuration in which "crys500" is an item that can be started.
    const char* items = R"(<?xml version="1.0"?><plist version="1.0"><dict><key>items</key><dict>
      <key>crys500</key><dict><key>def_price</key><string>$4.99</string></dict></dict></dict></plist>)";
    plist::Element* root = plist::load(items, uint32_t(strlen(items)));
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(config::setConfig(config::kConfigPurchases, root, config::MD5Text()));
    // One bit for each configuration, at its index: index 3 would give 8. The cast comes before
    // the shift, so that an index above 31 still fits.
    uint64_t mask = uint64_t(1) << config::kConfigPurchases;
    event::fireEvent(EVENT_CONFIGS_APPLIED, &mask);
    ASSERT_TRUE(purchase::start("crys500"));
    ASSERT_TRUE(purchase::isBusy());
    GameRestartChecker::arm(false);
    root::onEvent(EVENT_ENTERED_BACKGROUND, nullptr);
    EXPECT_FALSE(GameRestartChecker::isArmed());

    // Once the store ends it, going away arms the checker again.
    purchase::StoreResult result;
    result.status = purchase::ssFailed;
    result.product = "crys500";
    ASSERT_NE(gRootStoreCallback, nullptr);
    gRootStoreCallback(1, &result);
    // The store's answer may be taken up in a later update, so the test pumps until the purchase
    // is no longer busy before it goes to the background again.
    ASSERT_TRUE(pumpUntil([] { return !purchase::isBusy(); }));
    root::onEvent(EVENT_ENTERED_BACKGROUND, nullptr);
    EXPECT_TRUE(GameRestartChecker::isArmed());
    platform::setStartPurchase(nullptr);
    platform::setIsNetworkReachable(nullptr);
}

// What the store hook returns: 0 declines the request, 1 accepts it.
int32_t gCollectAnswer = 0;
int32_t gCollectAsks = 0;
int32_t rootCollectForgotten(platform::ResultCallback)
{
    ++gCollectAsks;
    return gCollectAnswer;
}

// The store's unfinished transactions are asked for when the main page is
// ready, from the own base, until the store once accepts; a store out of
// reach is not asked.
TEST_F(RootAlertsTest, TheMainPageAsksForUnfinishedPurchasesUntilTheStoreAcceptsOnce)
{
    platform::setCollectForgottenPurchases(rootCollectForgotten);
    gCollectAsks = 0;
    struct Step
    {
        int32_t reachable;
        int32_t answer;
        // The running total of asks after this step, not the asks made by the step itself.
        int32_t asksAfter;
    };
    // Traced: out of reach leaves 0 asks; two declined asks make 1 and 2; the accepted one makes
    // 3. The last two steps stay at 3, even where the answer would be 0 again, because one
    // acceptance ends the asking.
    const Step steps[] = {{0, 1, 0}, {1, 0, 1}, {1, 0, 2}, {1, 1, 3}, {1, 1, 3}, {1, 0, 3}};
    for (const Step& step : steps)
    {
        gReachable = step.reachable;
        gCollectAnswer = step.answer;
        root::onEvent(EVENT_MAIN_PAGE_READY, nullptr);
        EXPECT_EQ(gCollectAsks, step.asksAfter);
    }
    platform::setCollectForgottenPurchases(nullptr);
}
}  // namespace
