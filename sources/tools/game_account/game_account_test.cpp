// The game account's choice on the real sign-in flow: Game Center logs in on
// the platform double, the account asks the loopback server for the
// identity's status, and the status decides: connect at once, offer the
// other base, or sign out. The declined identity's file "i", the switch and
// the automatic sign-in.
#include "tools/game_account/game_account.h"

#include "common/account/Account.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/file/File.h"
#include "gameAPI/services/account_migration/account_migration.h"
#include "network/game_center/GameCenter.h"
#include "network/testing/ProtocolFixture.h"
#include "testing/LogCapture.h"

#include <string>

namespace
{
using gameserver::Call;
using gameserver::Reply;

// The loopback server records paths without a leading slash, and callsTo compares them exactly, so
// both are spelled that way here.
const char* const kCheck = "proto_gs_api/credentials/apple_gc/check";
const char* const kConnect = "proto_gs_api/credentials/apple_gc/connect";

// The state behind the platform functions below. They are plain functions without a context
// argument, so it lives in one global, which SetUp replaces with a fresh value before each test.
struct GameCenterDouble
{
    bool loggedIn = false;
    std::string id = "G:7";
    platform::LoginChangeCallback callback = nullptr;
    int32_t logins = 0;
    int32_t settingsShown = 0;
    bool logoutPending = false;  // the platform reports it at finishLogout
};
GameCenterDouble gGc;

// Keeps the listener the engine registers; logIn and finishLogout call it in the platform's place.
void gcSetCallback(platform::LoginChangeCallback callback)
{
    gGc.callback = callback;
}
bool gameCenterSupported()
{
    return true;
}
bool gcLoggedIn()
{
    return gGc.loggedIn;
}
// Only counts the request and leaves loggedIn alone, so a login asked for by the game does not
// complete until a test reports it through logIn.
int32_t gameCenterLogin()
{
    ++gGc.logins;
    return 1;
}
// Accepts the logout but leaves loggedIn true. Between this call and finishLogout the account sees
// a logout that is still under way, as with a platform that answers later.
int32_t gcLogout()
{
    gGc.logoutPending = true;
    return 1;
}
bool gcName(platform::TextAnswer& out)
{
    out = "Pilot";
    return true;
}
bool gcId(platform::TextAnswer& out)
{
    out = gGc.id.c_str();
    return true;
}
int32_t gcShowSettings()
{
    ++gGc.settingsShown;
    return 1;
}

// The body goes into the dictionary unescaped, so it has to be well-formed key and value pairs,
// such as "<key>status</key><string>exists</string>".
std::string plistOf(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

// Each test starts authenticated, with Game Center logged out, no declined identity and the game
// account running. A test sets the server's verdict with answerStatus, reports the login with
// logIn, and completes any logout that follows with finishLogout.
class GameAccountTest : public zyr_test::ProtocolTest
{
protected:
    void SetUp() override
    {
        gGc = GameCenterDouble();
        ASSERT_TRUE(mServer.start(serverOptions()));
        account::Settings settings;
        settings.controlParamsUrl = "none";
        account::setSettings(settings);
        // The double is installed before startEngine so that the engine's listener registration
        // reaches gcSetCallback; without it gGc.callback stays null and logIn fails its assertion.
        platform::setGameServicesSetStatusCallback(gcSetCallback);
        platform::setGameServicesIsSupported(gameCenterSupported);
        platform::setGameServicesIsLoggedIn(gcLoggedIn);
        platform::setGameServicesLogin(gameCenterLogin);
        platform::setGameServicesLogout(gcLogout);
        platform::setGameServicesGetPlayerName(gcName);
        platform::setGameServicesGetPlayerId(gcId);
        platform::setGameServicesShowSettings(gcShowSettings);
        startEngine();
        ASSERT_TRUE(pumpUntil([] { return account::isAuthenticated(); }));
        // Removed before init, since an id left by an earlier run would make the account ignore
        // the double's "G:7" and no offer would appear.
        file::remove(file::stDocuments, "i");
        // Every connect request gets the same answer; the tests only count how many arrive.
        mServer.setHandler(kConnect, [](const Call&) {
            return Reply::success(plistOf("<key>result</key><string>already_connect</string>"));
        });
        game_account::init();
    }
    void TearDown() override
    {
        game_account::shutdown();
        file::remove(file::stDocuments, "i");
        ProtocolTest::TearDown();
        account::resetSettings();
    }
    bool keepAccount() override { return true; }
    void answerStatus(const std::string& body)
    {
        // The handler runs later, while events are pumped, so it holds its own copy of the body. A
        // later call replaces the answer for the next check.
        mServer.setHandler(kCheck, [body](const Call&) { return Reply::success(plistOf(body)); });
    }
    // Game Center logs in; the account checks the identity and the state settles.
    void logIn()
    {
        // Set before the callback, so code that asks gcLoggedIn from inside it already sees the
        // player logged in.
        gGc.loggedIn = true;
        ASSERT_NE(gGc.callback, nullptr);
        gGc.callback(1, false);
        // Any of four outcomes ends the wait: connected, disconnected, an offer waiting, or a
        // logout requested. The last is needed because the double does not finish a logout by
        // itself, so waiting for the disconnected state alone would time out.
        ASSERT_TRUE(pumpUntil([] {
            const int32_t state = account::getServiceState(account::sGameCenter);
            return state == account::ssConnected || state == account::ssDisconnected ||
                   game_account::hasServiceAwaiting() || gGc.logoutPending;
        })) << "state "
            << account::getServiceState(account::sGameCenter);
    }
    // The platform reports a logout the account asked for.
    void finishLogout()
    {
        // Without a requested logout this does nothing, so tests can call it after every logIn
        // whatever the outcome was.
        if (!gGc.logoutPending)
            return;
        // Cleared before the callback: a logout requested from inside it would set the flag again
        // and must not be lost.
        gGc.logoutPending = false;
        gGc.loggedIn = false;
        gGc.callback(0, false);
        ASSERT_TRUE(
            pumpUntil([] { return account::getServiceState(account::sGameCenter) == account::ssDisconnected; }));
    }
    size_t callsTo(const char* path) const
    {
        size_t count = 0;
        for (const Call& call : mServer.calls())
            count += call.path == path;
        return count;
    }
    std::string ownId() const { return account::getId(); }
    zyr_test::LogCapture mLog;
};

// Runs every status answer through a complete login and returns to the starting state after each,
// so the rows do not depend on their order.
TEST_F(GameAccountTest, TheIdentitysStatusDecides)
{
    struct Case
    {
        const char* what;
        std::string status;
        bool offered;
        // Whether a connect request is expected. The three fields after it are compared only when
        // an offer is expected.
        bool connects;
        bool newEmpty;
        int32_t rank;
        const char* name;
    };
    // Read at run time, because the first row needs the identity to belong to the very account
    // that is signed in.
    const std::string own = ownId();
    // The rows differ in small ways that matter. Another base with rank 12 is offered, while the
    // same base without a rank is not. With no account, can_auto_connect true connects at once,
    // and false together with new_account_id offers an empty new base.
    const Case cases[] = {
        {"own account", "<key>status</key><string>exists</string><key>account_id</key><string>" + own + "</string>",
         false, true, false, 0, ""},
        {"another base",
         "<key>status</key><string>exists</string><key>account_id</key><string>player_other</string>"
         "<key>profile_info</key><dict><key>rank</key><integer>12</integer><key>name</key><string>Other</string>"
         "</dict>",
         true, false, false, 12, "Other"},
        {"another base without a rank",
         "<key>status</key><string>exists</string><key>account_id</key><string>player_other</string>"
         "<key>profile_info</key><dict><key>name</key><string>Other</string></dict>",
         false, false, false, 0, ""},
        {"no account, automatic", "<key>status</key><string>not_exists</string><key>can_auto_connect</key><true/>",
         false, true, false, 0, ""},
        {"no account, a new base offered",
         "<key>status</key><string>not_exists</string><key>new_account_id</key><string>player_new</string>"
         "<key>can_auto_connect</key><false/>",
         true, false, true, 0, ""},
        {"unknown status", "<key>status</key><string>banned</string>", false, false, false, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Calls from the previous row would otherwise be counted in this row's connect check.
        mServer.clearCalls();
        answerStatus(c.status);
        logIn();
        finishLogout();
        EXPECT_EQ(game_account::hasServiceAwaiting(), c.offered) << c.what;
        EXPECT_EQ(callsTo(kConnect) == 1, c.connects) << c.what;
        if (c.offered)
        {
            EXPECT_EQ(game_account::isServiceConnectedBaseNewEmpty(), c.newEmpty) << c.what;
            EXPECT_EQ(game_account::getServiceConnectedBaseRank(), c.rank) << c.what;
            EXPECT_STREQ(game_account::getServiceConnectedBaseName(), c.name) << c.what;
        }
        // A row that neither offers nor connects must end signed out, not stuck half way through
        // signing in.
        if (!c.offered && !c.connects)
        {
            EXPECT_EQ(account::getServiceState(account::sGameCenter), account::ssDisconnected) << c.what;
        }
        // Back to the start: logged out, no offer.
        if (game_account::hasServiceAwaiting())
            game_account::cancelServiceAwaiting();
        // Covers the rows that connected, which have no offer to cancel. The logout requested here
        // or by the cancel completes in finishLogout below.
        if (account::getServiceState(account::sGameCenter) != account::ssDisconnected)
            account::signOutService(account::sGameCenter);
        finishLogout();
        // Cancelling an offer stored "G:7" as declined, and every row logs in with that id. The
        // file is removed and the module restarted so the next row is judged by its status and not
        // ignored.
        file::remove(file::stDocuments, "i");
        game_account::shutdown();
        game_account::init();
    }
    // The log covers all rows, so one entry means that only "banned" was treated as unknown.
    EXPECT_EQ(mLog.count("Unknown service status!"), 1);
}

TEST_F(GameAccountTest, ADeclinedGameCenterBaseIsNotOfferedAgainUntilThePlayerAsks)
{
    // The rank is part of the answer because a base without one is not offered, and then there
    // would be nothing to decline.
    answerStatus("<key>status</key><string>exists</string><key>account_id</key><string>player_other</string>"
                 "<key>profile_info</key><dict><key>rank</key><integer>9</integer><key>name</key><string>Other"
                 "</string></dict>");
    logIn();
    ASSERT_TRUE(game_account::hasServiceAwaiting());
    ASSERT_TRUE(game_account::cancelServiceAwaiting());
    finishLogout();
    EXPECT_FALSE(game_account::hasServiceAwaiting());
    EXPECT_FALSE(game_account::cancelServiceAwaiting());  // nothing awaits
    EXPECT_TRUE(mLog.contains("hasServiceAwaiting()"));
    // The declined id survives a run.
    game_account::shutdown();
    game_account::init();
    EXPECT_STREQ(game_account::getIgnoredGameCenterPlayerId(), "G:7");
    // The server still gives the answer that led to an offer the first time, so only the
    // remembered id can account for the missing offer.
    logIn();
    finishLogout();
    EXPECT_FALSE(game_account::hasServiceAwaiting());
    EXPECT_TRUE(mLog.contains("Ignoring Game Center player Id..."));
    EXPECT_EQ(account::getServiceState(account::sGameCenter), account::ssDisconnected);
    // Asking for the Game Center screens forgets it.
    gGc.loggedIn = false;
    game_account::showGameCenterUI();
    EXPECT_STREQ(game_account::getIgnoredGameCenterPlayerId(), "");
    game_account::shutdown();
    // The second restart shows that the id is gone from storage too, and not just from memory.
    game_account::init();
    EXPECT_STREQ(game_account::getIgnoredGameCenterPlayerId(), "");
}

TEST_F(GameAccountTest, SwitchingRunsTheMigrationAndSignsInAgainAfterTheRestart)
{
    answerStatus("<key>status</key><string>exists</string><key>account_id</key><string>player_other</string>"
                 "<key>profile_info</key><dict><key>rank</key><integer>9</integer><key>name</key><string>Other"
                 "</string></dict>");
    logIn();
    ASSERT_TRUE(game_account::hasServiceAwaiting());
    // The test creates queue 9 itself and nothing drains it, so the object changeBase posts stays
    // there to be counted.
    vary::QueueParams root;
    root.capacity = 4;
    root.name = "VARY_ROOT_QUEUE";
    ASSERT_TRUE(vary::createQueue(9, root));
    ASSERT_TRUE(game_account::changeBase());
    int32_t count = 0;
    vary::getQueueObjects(9, count);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(mLog.contains("Account migration confirmed 'player_other'"));
    EXPECT_TRUE(game_account::isBaseChangePending());
    EXPECT_TRUE(game_account::isGameCenterConnected());  // during the switch
    vary::destroyQueue(9);
    // The restarted game takes input: the service signs in again (its
    // status is asked again), the offer goes.
    mServer.clearCalls();
    // No restart really takes place, as the posted object was never processed. Firing the event by
    // hand stands for the restarted game becoming ready.
    event::fireEvent(EVENT_MAIN_PAGE_READY, nullptr);
    EXPECT_FALSE(game_account::hasServiceAwaiting());
    EXPECT_FALSE(game_account::isBaseChangePending());
    EXPECT_TRUE(mLog.contains("service is 0"));
    // The calls were cleared just before the event, so the one check found here belongs to the new
    // sign-in.
    EXPECT_TRUE(pumpUntil([this] { return callsTo(kCheck) == 1; }));
}

TEST_F(GameAccountTest, WithoutAGameCenterLoginTheAutomaticSignInIsOverForTheRun)
{
    // Starting the engine may already have asked for a login, so the test compares with this count
    // and not with zero.
    const int32_t logins = gGc.logins;
    // The event carries the number itself in the pointer, not an address. The 0 reports no login
    // and ends the automatic sign-in; the later 1 must not revive it when the main page is ready
    // again.
    event::fireEvent(EVENT_GAME_SERVICES_STATE, reinterpret_cast<void*>(intptr_t(0)));
    event::fireEvent(EVENT_MAIN_PAGE_READY, nullptr);
    event::fireEvent(EVENT_GAME_SERVICES_STATE, reinterpret_cast<void*>(intptr_t(1)));
    event::fireEvent(EVENT_MAIN_PAGE_READY, nullptr);
    EXPECT_EQ(gGc.logins, logins);
}

TEST_F(GameAccountTest, TheDeclinedFileIsReadOnlyUpToItsLimit)
{
    // 2,000 bytes are well over the limit of 1,024, so the text is refused for its length alone.
    const std::string longId(2000, 'x');
    EXPECT_FALSE(game_account::readIgnoredFile(longId.data(), uint32_t(longId.size())));
    EXPECT_TRUE(mLog.contains("is too long"));
    const char id[] = "G:9";
    // sizeof counts the terminating zero, so four bytes are read and the id still comes out as
    // "G:9".
    EXPECT_TRUE(game_account::readIgnoredFile(id, sizeof id));
    EXPECT_STREQ(game_account::getIgnoredGameCenterPlayerId(), "G:9");
}
}  // namespace
