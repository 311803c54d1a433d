/*
 * Drives the account module's sign-in, connect and sign-out against a fake platform and a local
 * game server, then checks states, requests, log text and what a restart reads back. The free
 * functions become platform slots that read and record into the global gPlatform. SetUp resets it,
 * a test fills it, and start() installs the slots, starts the engine and waits for an account id.
 * Server answers arrive while frames are pumped, whereas the platform's callbacks are fired by the
 * test itself. A handler must be in place before the call that sends its request.
 */
#include "common/account/Account.h"

#include "SignInMode.h"
#include "core/Memory.h"
#include "network/game_center/GameCenter.h"
#include "network/testing/ProtocolFixture.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
using gameserver::Call;
using gameserver::ConnectResult;
using gameserver::Reply;

// These paths serve twice: a test replaces the server's handler under them, and callsTo() filters
// the recorded calls by them. They must therefore match the recorded path exactly.
const std::string kGcCheck = gameserver::credentialsCheckPath("apple_gc");
const std::string kGcConnect = gameserver::credentialsConnectPath("apple_gc");
const std::string kFbCheck = gameserver::credentialsCheckPath("facebook");
const std::string kFbConnect = gameserver::credentialsConnectPath("facebook");

// The platform as the sign-in flows see it: a game service and a social
// service behind their slots, a host platform with launch parameters.
struct Platform
{
    bool gcSupported = true;
    // The login and logout slots leave this flag alone; reportLogin() changes it, so a test
    // decides when a login takes effect. Set before start(), it stands for a player who was logged
    // in already.
    bool gcLoggedIn = false;
    std::string gcName = "Pilot";
    std::string gcId = "G:1";
    int32_t gcLogins = 0;
    int32_t gcLogouts = 0;
    // Null until the module registers its callback through gcSetCallback, which reportLogin()
    // asserts before calling it.
    platform::LoginChangeCallback gcCallback = nullptr;

    // The answer of socialLogin(), as 1 or 0. The callback is recorded in both cases, so a refused
    // attempt still adds an entry to socialLogins.
    bool socialAccepts = true;
    std::vector<platform::SocialCallback> socialLogins;
    std::vector<platform::SocialCallback> socialLogouts;  // null: a logout without completion

    // Decides in start() whether the host slot is installed at all, which is a different case from
    // an installed slot that answers 0.
    bool hasHost = false;
    int32_t host = 0;
    // One map answers both launch parameter slots, so the two cannot disagree about a value.
    std::map<std::string, std::string> launchParams;
};
// Global because the slots are plain functions with no context argument. SetUp assigns a fresh
// Platform, which also drops the callbacks recorded by the test before.
Platform gPlatform;

// Keeps the module's callback so that reportLogin() can play the game service's part later.
void gcSetCallback(platform::LoginChangeCallback callback)
{
    gPlatform.gcCallback = callback;
}
bool gcSupported()
{
    return gPlatform.gcSupported;
}
bool gcLoggedIn()
{
    return gPlatform.gcLoggedIn;
}
// Accepts the request without logging in. The module has to wait in ssSigningIn until the login
// change is reported, which lets a test look at the state in between.
int32_t gcLogin()
{
    ++gPlatform.gcLogins;
    return 1;
}
// Like gcLogin(), this counts and accepts but changes no login state; the end of a sign-out has to
// come through reportLogin(false).
int32_t gcLogout()
{
    ++gPlatform.gcLogouts;
    return 1;
}
// An empty name answers false, the slot's way of saying that there is none.
bool gcName(platform::TextAnswer& out)
{
    out = gPlatform.gcName.c_str();
    return !gPlatform.gcName.empty();
}
bool gcId(platform::TextAnswer& out)
{
    out = gPlatform.gcId.c_str();
    return !gPlatform.gcId.empty();
}
// Records the callback before answering, and does not call it. The test fires it later with a
// result of its choice.
int32_t socialLogin(platform::SocialCallback callback)
{
    gPlatform.socialLogins.push_back(callback);
    return gPlatform.socialAccepts;
}
// A null callback is recorded like any other, because whether the module passed one is itself
// under test.
int32_t socialLogout(platform::SocialCallback callback)
{
    gPlatform.socialLogouts.push_back(callback);
    return 1;
}
void hostId(int32_t* out)
{
    *out = gPlatform.host;
}
bool launchParam(const char* name, char* buffer, uint32_t size)
{
    const auto it = gPlatform.launchParams.find(name);
    if (it == gPlatform.launchParams.end())
        return false;
    // snprintf cuts the value to size - 1 characters and ends it with a zero, so a long value
    // cannot overrun the caller's buffer. For an unknown name the buffer stays untouched.
    snprintf(buffer, size, "%s", it->second.c_str());
    return true;
}
// Reads the same map as launchParam(), but without a buffer size, so the value is not cut here.
int32_t launchParamString(const char* name, platform::TextAnswer& out)
{
    const auto it = gPlatform.launchParams.find(name);
    if (it == gPlatform.launchParams.end())
        return 0;
    out = it->second.c_str();
    return 1;
}

// A social sign-in result as the social centre hands it over: an XML property list.
std::string socialResult(const std::map<std::string, std::string>& values)
{
    return gameserver::xmlDictionary(values);
}

// Each character of the text as four little-endian bytes, no terminator.
std::string wideBytes(const std::u32string& text)
{
    // Shifting the value fixes the byte order whatever the machine's own order is. U+00E9 gives E9
    // 00 00 00, and the five characters of "Pilét" give 20 bytes.
    std::string out;
    for (char32_t c : text)
        for (int b = 0; b < 4; ++b)
            out += char((uint32_t(c) >> (8 * b)) & 0xFF);
    return out;
}

// Owns one test's storage folder and log capture. The folder outlives an engine stop, which is
// what lets restart() show what was really written to the identity file.
class SignInTest : public zyr_test::ProtocolTest
{
protected:
    void SetUp() override
    {
        // The process id and the test's name keep parallel runs apart. A parameterized test's name
        // holds a slash, as in "TheResultDecidesTheStateAndTheAccount/success_rewrite", so mRoot
        // is then two levels deep and create_directories has to make both.
        mRoot =
            std::filesystem::temp_directory_path() / ("zyr_signin_" + std::to_string(getpid()) + "_" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
        // An identity file left by a run that ended early would turn the first start into a load
        // of an old account.
        std::filesystem::remove_all(mRoot);
        std::filesystem::create_directories(mRoot);
        gPlatform = Platform();
        ASSERT_TRUE(mServer.start(serverOptions()));
    }
    void TearDown() override
    {
        // The base class tears down first; the settings and the folder that the engine was started
        // with go after it.
        ProtocolTest::TearDown();
        account::resetSettings();
        std::filesystem::remove_all(mRoot);
    }
    bool keepAccount() override { return true; }
    void adjustParams(app::InitParams& params) override { zyr_test::useStorageRoots(params, mRoot); }

    // Starts the engine on the fake platform and waits for the account's id.
    void start()
    {
        account::Settings settings;
        // With "none" the define service is not asked, so authentication need not wait for control
        // parameters and callsTo() sees sign-in traffic without it.
        settings.controlParamsUrl = "none";
        account::setSettings(settings);
        // The slots go in before startEngine() so that whatever the start asks of the platform
        // already reaches the fakes.
        platform::setGameServicesSetStatusCallback(gcSetCallback);
        platform::setGameServicesIsSupported(gcSupported);
        platform::setGameServicesIsLoggedIn(gcLoggedIn);
        platform::setGameServicesLogin(gcLogin);
        platform::setGameServicesLogout(gcLogout);
        platform::setGameServicesGetPlayerName(gcName);
        platform::setGameServicesGetPlayerId(gcId);
        platform::setSocialLogin(socialLogin);
        platform::setSocialLogout(socialLogout);
        if (gPlatform.hasHost)
            platform::setGetHostPlatformId(hostId);
        platform::setGetLaunchParam(launchParam);
        platform::setGetLaunchParamString(launchParamString);
        startEngine();
        // On a first start the id has to come from the server, on a restart it comes from the
        // file. Either way the tests begin with a known account.
        ASSERT_TRUE(pumpUntil([] { return account::isAuthenticated(); }));
        // Drops the requests of the start itself, so that a count such as callsTo(kGcCheck).size()
        // begins at zero for the test, after a restart too.
        mServer.clearCalls();
    }
    // A new engine run over the same mRoot and gPlatform. What a service shows afterwards was read
    // from the identity file, since nothing has signed in yet.
    void restart()
    {
        stopEngine();
        platform::setGameServicesLogout(nullptr);
        start();
    }

    // The game service reports a login change as it would through slot 53.
    void reportLogin(bool loggedIn, bool cancelled = false)
    {
        // The flag changes before the callback runs, so that the login slot and the callback tell
        // the same story if the module asks for the login state from inside it.
        gPlatform.gcLoggedIn = loggedIn;
        ASSERT_NE(gPlatform.gcCallback, nullptr);
        gPlatform.gcCallback(loggedIn ? 1 : 0, cancelled);
    }

    // Returns copies in the order the server recorded them. The path must match in full.
    std::vector<Call> callsTo(const std::string& path) const
    {
        std::vector<Call> out;
        for (const Call& call : mServer.calls())
            if (call.path == path)
                out.push_back(call);
        return out;
    }

    // Runs frames until the service reaches the state, and gives false if pumpUntil() gives up
    // first. Network results need these frames; platform callbacks do not.
    bool pumpUntilState(int32_t service, int32_t state)
    {
        return pumpUntil([=] { return account::getServiceState(service) == state; });
    }

    // Game Center signed in, checked and connected with the answers given.
    void connectGameCenter(ConnectResult result = ConnectResult::successConnect, const std::string& exists = "")
    {
        // Installed before the sign-in below, because both branches send the status check straight
        // away.
        gameserver::installSignInService(mServer, "apple_gc", {{"status", "free"}}, result, exists);
        // Two ways lead to the same check: a reported login for a player who was logged out, or an
        // explicit sign-in for one who is already in, where no login change will come.
        if (!gPlatform.gcLoggedIn)
            reportLogin(true);
        else
            ASSERT_TRUE(account::signInService(account::sGameCenter));
        ASSERT_TRUE(pumpUntilState(account::sGameCenter, account::ssStatusReceived));
        ASSERT_TRUE(account::connectService(account::sGameCenter));
        // Stops at either end, so that tests of refused answers can use this helper too. The
        // caller checks which of the two states was reached.
        ASSERT_TRUE(pumpUntil([] {
            const int32_t s = account::getServiceState(account::sGameCenter);
            return s == account::ssConnected || s == account::ssDisconnected;
        }));
    }

    std::filesystem::path mRoot;
    // As a member it is built before SetUp runs, so it also holds the log of the engine's start
    // unless a test clears it.
    zyr_test::LogCapture mCapture;
};

// The direct path: the player is already logged in, so signInService() goes straight to the status
// check, and connecting is a second call of its own.
TEST_F(SignInTest, GameCenterLoggedInChecksAtOnceKeepsTheStatusThenConnectsAndSaves)
{
    gPlatform.gcLoggedIn = true;
    gPlatform.gcName = "Pil\xc3\xa9t";  // UTF-8 "Pilét"
    start();
    gameserver::installSignInService(mServer, "apple_gc", {{"status", "free"}, {"can_auto_connect", "1"}},
                                     ConnectResult::successConnect);
    ASSERT_TRUE(account::signInService(account::sGameCenter));
    // With the login flag already true the module has no reason to call the login slot.
    EXPECT_EQ(gPlatform.gcLogins, 0);
    // The state changes inside the call, before a frame is pumped. That is what makes the refusal
    // of the second sign-in below testable.
    EXPECT_EQ(account::getServiceState(account::sGameCenter), account::ssRequestingStatus);
    // A second sign-in while the check runs is refused and sends nothing.
    EXPECT_FALSE(account::signInService(account::sGameCenter));
    EXPECT_TRUE(mCapture.contains("Fail to sign in service 'GameCenter', request is in progress."));
    ASSERT_TRUE(pumpUntilState(account::sGameCenter, account::ssStatusReceived));
    const std::vector<Call> checks = callsTo(kGcCheck);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].arg("player_id"), "G:1");
    // The check's answer stays readable as the dictionary the server sent, including keys such as
    // can_auto_connect, with the values still as text.
    const plist::Elem status(account::getServiceStatusInfo(account::sGameCenter));
    EXPECT_STREQ(plist::getString(plist::getElem(status, "status"), ""), "free");
    EXPECT_STREQ(plist::getString(plist::getElem(status, "can_auto_connect"), ""), "1");
    EXPECT_STREQ(account::getServiceUserName(account::sGameCenter), "Pil\xc3\xa9t");
    EXPECT_TRUE(mCapture.contains("Service 'GameCenter' status received:\n"));

    ASSERT_TRUE(account::connectService(account::sGameCenter));
    EXPECT_EQ(account::getServiceState(account::sGameCenter), account::ssConnecting);
    ASSERT_TRUE(pumpUntilState(account::sGameCenter, account::ssConnected));
    const std::vector<Call> connects = callsTo(kGcConnect);
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].arg("player_id"), "G:1");
    // The game service's name is UTF-8, 6 bytes here, but is sent as four bytes per character: 5
    // characters, 20 bytes.
    EXPECT_EQ(connects[0].arg("display_name"), wideBytes(U"Pil\u00e9t"));
    // An ordinary connect asks for no rewrite; the reconnect inside setAccountId() sends "True"
    // instead.
    EXPECT_EQ(connects[0].arg("rewrite"), "False");
    EXPECT_TRUE(mCapture.contains("Connect response 'success_connect' received for service 'GameCenter'\n"));

    // The identity file keeps the link.
    restart();
    EXPECT_EQ(account::getServiceState(account::sGameCenter), account::ssConnected);
    EXPECT_STREQ(account::getServiceUserName(account::sGameCenter), "Pil\xc3\xa9t");
}

// The indirect path: signInService() starts a login, and the status check is sent when the login
// change arrives, not before.
TEST_F(SignInTest, GameCenterLoggedOutLogsInAndEachLoginChangeRechecks)
{
    start();
    gameserver::installSignInService(mServer, "apple_gc", {{"status", "free"}}, ConnectResult::successConnect);
    ASSERT_TRUE(account::signInService(account::sGameCenter));
    EXPECT_EQ(gPlatform.gcLogins, 1);
    // The login slot has accepted, but the service stays here until the callback fires.
    EXPECT_EQ(account::getServiceState(account::sGameCenter), account::ssSigningIn);
    EXPECT_TRUE(account::signInService(account::sGameCenter));  // already signing in
    EXPECT_EQ(gPlatform.gcLogins, 1);
    reportLogin(true);
    // The callback itself starts the check, with no second signInService() call.
    EXPECT_EQ(account::getServiceState(account::sGameCenter), account::ssRequestingStatus);
    ASSERT_TRUE(pumpUntilState(account::sGameCenter, account::ssStatusReceived));
    EXPECT_EQ(callsTo(kGcCheck).size(), 1u);

    // Logging out ends the service at the login change.
    reportLogin(false, true);
    EXPECT_EQ(account::getServiceState(account::sGameCenter), account::ssDisconnected);
    EXPECT_TRUE(mCapture.contains("Fail to check GameCenter status, it's not logged in...\n"));

    // Not supported: refused without a login.
    gPlatform.gcSupported = false;
    reportLogin(false);
    EXPECT_FALSE(account::signInService(account::sGameCenter));
    EXPECT_TRUE(mCapture.contains("Fail to connect Game Center, it's not supported\n"));
    // Still the one login from the beginning, so the refusal came before the login slot was
    // reached.
    EXPECT_EQ(gPlatform.gcLogins, 1);
}

// One row of the connect answer table: what the server says, and the state, account and warning
// that must follow.
struct ConnectCase
{
    const char* name;
    ConnectResult result;
    // Serves as the exists_account_id of the answer and as the account expected afterwards. When
    // accountChanges is true and this is empty, the account id itself becomes empty.
    std::string existsId;
    int32_t finalState;
    bool accountChanges;  // to existsId, or to "" for the empty reference
    // The one warning an answer that links nothing gets, naming its address;
    // null for an answer that links.
    const char* warning = nullptr;
};

// SignInTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface, which adds GetParam() without a second test base.
class ConnectAnswerTest : public SignInTest, public testing::WithParamInterface<ConnectCase>
{
};

TEST_P(ConnectAnswerTest, TheResultDecidesTheStateAndTheAccount)
{
    const ConnectCase& c = GetParam();
    gPlatform.gcLoggedIn = true;
    start();
    // Copied into a string, because the connect below may change the account that getId() reports.
    const std::string before = account::getId();
    // Kongregate serves as a witness. An account change resets the other services, so whether it
    // is still Connected afterwards tells if such a change took place.
    account::_setServiceState(account::sKongregate, account::ssConnected);
    connectGameCenter(c.result, c.existsId);
    EXPECT_EQ(account::getServiceState(account::sGameCenter), c.finalState);
    if (c.accountChanges)
    {
        EXPECT_EQ(std::string(account::getId()), c.existsId);
        EXPECT_EQ(account::getServiceState(account::sKongregate), account::ssDisconnected);
    }
    else
    {
        EXPECT_EQ(std::string(account::getId()), before);
        EXPECT_EQ(account::getServiceState(account::sKongregate), account::ssConnected);
    }
    if (!c.existsId.empty() && c.accountChanges)
    {
        EXPECT_TRUE(mCapture.contains("Account changing from '" + before + "' to '" + c.existsId +
                                      "' by connected service 'GameCenter'\n"));
    }
    if (c.warning)
    {
        // The path is followed by the closing quote of the address in the warning, so the match
        // also proves which address was named. The count of 1 rules out a repeated warning.
        EXPECT_EQ(mCapture.count(kGcConnect + "' " + c.warning), 1);
    }
    else
    {
        EXPECT_FALSE(mCapture.contains("The connect answer of"));
    }
    // The final state was saved; an empty account makes a new one at the
    // next start, which starts every service anew.
    const bool kept = c.finalState == account::ssConnected && *account::getId();
    // kept was worked out before this restart, since the next run may fetch a new id. In the row
    // new_empty_reference the service ends Connected but the id is empty, so kept is false and
    // Disconnected is expected after the restart.
    restart();
    EXPECT_EQ(account::getServiceState(account::sGameCenter), kept ? account::ssConnected : account::ssDisconnected);
    if (c.accountChanges && !c.existsId.empty())
    {
        EXPECT_EQ(std::string(account::getId()), c.existsId);
    }
}

// Two rows use referenceAlreadyExists: with the id "X" the service links and the account moves to
// X, without an id it links nothing and the account stays. The row's name becomes the test's
// suffix, so it must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Results, ConnectAnswerTest,
    testing::Values(
        ConnectCase{"success_rewrite", ConnectResult::successRewrite, "", account::ssConnected, false},
        ConnectCase{"already_connect", ConnectResult::alreadyConnect, "", account::ssConnected, false},
        ConnectCase{"new_empty_reference", ConnectResult::newEmptyReference, "", account::ssConnected, true},
        ConnectCase{"exists_with_id", ConnectResult::referenceAlreadyExists, "X", account::ssConnected, true},
        ConnectCase{"exists_without_id", ConnectResult::referenceAlreadyExists, "", account::ssDisconnected, false,
                    "names no exists_account_id: the service stays disconnected"},
        ConnectCase{"other_result", ConnectResult::refused, "", account::ssDisconnected, false,
                    "has an unknown result 'refused': the service stays disconnected"}),
    [](const testing::TestParamInfo<ConnectCase>& info) { return std::string(info.param.name); });

// Three failures in one run: the check answers an error, the check answers something unusable, and
// a connect fails on a service that was linked before.
TEST_F(SignInTest, FailedChecksAndConnectsEndDisconnectedAndSaved)
{
    gPlatform.gcLoggedIn = true;
    start();
    // The code 7 and the text "no such player" are the two parts that have to come back in the log
    // line below.
    mServer.setHandler(kGcCheck, [](const Call&) { return Reply::error(7, "Bad", "no such player", "", 200); });
    ASSERT_TRUE(account::signInService(account::sGameCenter));
    // This wait cannot pass on the old state, because signInService() has already moved the
    // service to ssRequestingStatus.
    ASSERT_TRUE(pumpUntilState(account::sGameCenter, account::ssDisconnected));
    EXPECT_TRUE(mCapture.contains(
        "Request status for service 'GameCenter' was failed and return error code '7' and msg 'no such player'\n"));

    // A status answer without a dictionary is refused with a warning.
    mServer.setHandler(kGcCheck, [](const Call&) { return Reply::success("plain"); });
    // Accepted again, which shows that the failed check left no request marked as in progress.
    ASSERT_TRUE(account::signInService(account::sGameCenter));
    ASSERT_TRUE(pumpUntilState(account::sGameCenter, account::ssDisconnected));
    EXPECT_TRUE(mCapture.contains("holds no dictionary"));
    EXPECT_EQ(account::getServiceStatusInfo(account::sGameCenter), nullptr);

    // A connect that fails after a link: Disconnected in the file too.
    connectGameCenter();
    ASSERT_EQ(account::getServiceState(account::sGameCenter), account::ssConnected);
    // connectGameCenter() above put working answers back on both paths, so the link is real. From
    // here on the connect answer is an error.
    mServer.setHandler(kGcConnect, [](const Call&) { return Reply::error(9, "Bad", "busy", "", 200); });
    // A service that is already Connected may be connected again, and a failure then costs it the
    // link it had.
    ASSERT_TRUE(account::connectService(account::sGameCenter));
    ASSERT_TRUE(pumpUntilState(account::sGameCenter, account::ssDisconnected));
    EXPECT_TRUE(mCapture.contains(
        "Request for connect service 'GameCenter' was failed and return error code '9' and msg 'busy'\n"));
    restart();
    EXPECT_EQ(account::getServiceState(account::sGameCenter), account::ssDisconnected);
}

// Switching the account id sends a new connect for the connected services, now under the new id
// and with rewrite "True".
TEST_F(SignInTest, SetAccountIdReconnectsTheConnectedServicesWithRewrite)
{
    gPlatform.gcLoggedIn = true;
    start();
    connectGameCenter();
    // Facebook connected through its sign-in result.
    gameserver::installSignInService(mServer, "facebook", {{"status", "free"}}, ConnectResult::successConnect);
    const std::string result = socialResult({{"id", "F1"}, {"name", "Ann"}, {"email", "a@b"}, {"token", "T"}});
    // Hands over the sign-in result directly, without signInService() or the social slot. The
    // length goes along because the bytes are passed as raw data.
    account::_onFacebookLoginResult(true, reinterpret_cast<const uint8_t*>(result.data()), uint32_t(result.size()));
    ASSERT_TRUE(pumpUntilState(account::sFacebook, account::ssStatusReceived));
    ASSERT_TRUE(account::connectService(account::sFacebook));
    ASSERT_TRUE(pumpUntilState(account::sFacebook, account::ssConnected));
    // Clears the calls and the log of the first links, so that the counts and positions below
    // belong to setAccountId() alone.
    mServer.clearCalls();
    mCapture.clear();

    account::setAccountId("B");
    EXPECT_STREQ(account::getId(), "B");
    // Taken before a frame is pumped: the connects are started inside setAccountId() itself.
    const std::string log = mCapture.text();
    const size_t on = log.find("gOverrideAccount set to TRUE\n");
    const size_t gc = log.find("Connect initiated for service 'GameCenter'");
    const size_t fb = log.find("Connect initiated for service 'Facebook'");
    const size_t off = log.find("gOverrideAccount set to FALSE\n");
    // The end marker needs a check of its own: npos is the largest size_t, so fb < npos would pass
    // with the marker missing. A missing connect line breaks the chain of comparisons by itself.
    ASSERT_NE(on, std::string::npos);
    ASSERT_NE(off, std::string::npos);
    EXPECT_TRUE(on < gc && gc < fb && fb < off);
    ASSERT_TRUE(pumpUntil([&] { return callsTo(kGcConnect).size() == 1 && callsTo(kFbConnect).size() == 1; }));
    EXPECT_EQ(callsTo(kGcConnect)[0].arg("rewrite"), "True");
    EXPECT_EQ(callsTo(kFbConnect)[0].arg("rewrite"), "True");
    // The new id is already in the request, so the reconnect links the service to "B" and not to
    // the account before it.
    EXPECT_EQ(callsTo(kFbConnect)[0].request.client_info().account().id(), "B");
    ASSERT_TRUE(pumpUntilState(account::sFacebook, account::ssConnected));
    ASSERT_TRUE(pumpUntilState(account::sGameCenter, account::ssConnected));

    // Game Center connected in the file but logged out at start is not reconnected.
    gPlatform.gcLoggedIn = false;
    restart();
    // The state comes from the file and says nothing of the present login, which is false in this
    // run.
    ASSERT_EQ(account::getServiceState(account::sGameCenter), account::ssConnected);
    mCapture.clear();
    account::setAccountId("C");
    EXPECT_FALSE(mCapture.contains("Connect initiated for service 'GameCenter'"));
    // The social sign-in's result lives only as long as the run.
    EXPECT_TRUE(mCapture.contains("Connect initiated for service 'Facebook'"));
    EXPECT_TRUE(mCapture.contains("Fail to connect Facebook service, because fbId is empty!\n"));
    EXPECT_EQ(account::getServiceState(account::sFacebook), account::ssDisconnected);
    EXPECT_TRUE(callsTo(kGcConnect).empty());
    // The new id resets the service, and without a login nothing reconnects it.
    EXPECT_EQ(account::getServiceState(account::sGameCenter), account::ssDisconnected);
}

// The whole social path: a refused login, an accepted one with its result, the connect and the
// sign-out.
TEST_F(SignInTest, SocialSignInGoesThroughTheSocialSlotAndItsResult)
{
    start();
    gameserver::installSignInService(mServer, "facebook", {{"status", "linked"}}, ConnectResult::successConnect);

    // Refused by the social centre: Disconnected at once.
    gPlatform.socialAccepts = false;
    EXPECT_FALSE(account::signInService(account::sFacebook));
    // The slot was asked, so the refusal is its answer. The callback it recorded is not fired.
    EXPECT_EQ(gPlatform.socialLogins.size(), 1u);
    EXPECT_EQ(account::getServiceState(account::sFacebook), account::ssDisconnected);

    // Accepted: the result's id is checked, then connected with the rest.
    gPlatform.socialAccepts = true;
    ASSERT_TRUE(account::signInService(account::sFacebook));
    EXPECT_EQ(account::getServiceState(account::sFacebook), account::ssSigningIn);
    const std::string result = socialResult({{"id", "F1"}, {"name", "Ann"}, {"email", "a@b"}, {"token", "T0K"}});
    // back() belongs to the accepted attempt; the refused one recorded its callback before it.
    gPlatform.socialLogins.back()(true, reinterpret_cast<const uint8_t*>(result.data()), uint32_t(result.size()));
    ASSERT_TRUE(pumpUntilState(account::sFacebook, account::ssStatusReceived));
    // The server answered "linked" here and "free" in the other tests. Both lead to
    // ssStatusReceived, so the state does not depend on the status text.
    ASSERT_EQ(callsTo(kFbCheck).size(), 1u);
    EXPECT_EQ(callsTo(kFbCheck)[0].arg("player_id"), "F1");
    ASSERT_TRUE(account::connectService(account::sFacebook));
    ASSERT_TRUE(pumpUntilState(account::sFacebook, account::ssConnected));
    // Copied, because callsTo() returns a temporary vector. at() throws if the request is missing
    // instead of reading past the end.
    const Call connect = callsTo(kFbConnect).at(0);
    EXPECT_EQ(connect.arg("fid"), "F1");
    EXPECT_EQ(connect.arg("token"), "T0K");
    // Sent as plain text, unlike Game Center's display name, which goes out as four bytes per
    // character.
    EXPECT_EQ(connect.arg("display_name"), "Ann");
    EXPECT_EQ(connect.arg("email"), "a@b");
    EXPECT_EQ(connect.arg("rewrite"), "False");
    EXPECT_STREQ(account::getServiceUserName(account::sFacebook), "Ann");

    // Signing out: the logout's completion ends it.
    ASSERT_TRUE(account::signOutService(account::sFacebook));
    EXPECT_EQ(account::getServiceState(account::sFacebook), account::ssSigningOut);
    ASSERT_EQ(gPlatform.socialLogouts.size(), 1u);
    // The completion brings no data; its arrival is enough to end the sign-out and clear the
    // user's name.
    gPlatform.socialLogouts.back()(true, nullptr, 0);
    EXPECT_EQ(account::getServiceState(account::sFacebook), account::ssDisconnected);
    EXPECT_STREQ(account::getServiceUserName(account::sFacebook), "");
}

TEST_F(SignInTest, BadOrCancelledSocialResultsEndDisconnectedAndSignOut)
{
    start();
    struct Case
    {
        bool ok;
        std::string data;
        const char* line;
    };
    // The first row is a cancelled login. The other three claim success but bring nothing usable:
    // no bytes, bytes that are no property list, and a property list whose root is a string. Those
    // three share one message.
    const Case cases[] = {
        {false, "", "Facebook sign in failed (cancelled)!\n"},
        {true, "", "Fail to request Facebook service status, has no response!\n"},
        {true, "not a property list", "Fail to request Facebook service status, has no response!\n"},
        {true, "<plist version=\"1.0\"><string>id</string></plist>",
         "Fail to request Facebook service status, has no response!\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.data);
        // Needed in every round, since three rows expect the same line and an older one would
        // satisfy the check.
        mCapture.clear();
        gPlatform.socialLogouts.clear();
        ASSERT_TRUE(account::signInService(account::sFacebook));
        gPlatform.socialLogins.back()(c.ok, reinterpret_cast<const uint8_t*>(c.data.data()), uint32_t(c.data.size()));
        EXPECT_TRUE(mCapture.contains(c.line));
        EXPECT_EQ(account::getServiceState(account::sFacebook), account::ssDisconnected);
        ASSERT_EQ(gPlatform.socialLogouts.size(), 1u);
        // A null completion means that the module does not wait for this logout, which is why the
        // service is Disconnected already. signOutService() does pass a callback.
        EXPECT_EQ(gPlatform.socialLogouts[0], nullptr);
    }
    EXPECT_TRUE(callsTo(kFbCheck).empty());
}

// Calls sign-in for services that belong to a web host, with no host present, then covers services
// and numbers that have no sign-in or sign-out to run.
TEST_F(SignInTest, WithoutAHostPlatformEveryPublisherConnectLogsAndAnswersFalse)
{
    start();
    struct Case
    {
        int32_t service;
        const char* line;
        bool changesNothing;
    };
    const Case cases[] = {
        {account::sKongregate, "Fail to connect Kongregate publisher, because web publisher is not kongregate!\n",
         true},
        {account::sArmorGames, "Fail to connect Armor Games publisher, because web publisher is not Armor Games!\n",
         true},
        {account::sVK, "Fail to connect VK service, because player ID is empty!\n", false},
        {account::sRambler, "Fail to connect RAMBLER service, because params is invalid!\n", false},
        {account::sFotostrana, "Fail to connect FS service, because player ID is empty!\n", false},
        {account::sRBKgames, "Fail to connect RBKgames service, because user ID is empty!\n", false},
        {account::sForgamer, "Fail to connect Forgamer service, because user ID is empty!\n", false},
        {account::sMailru, "Fail to connect Mailru service, because player ID is empty!\n", false},
        {account::sChrome, "Fail to connect Chrome service, because player ID is empty!\n", false},
        {account::sOk, "Fail to connect OK service, because player ID is empty!\n", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(account::getServiceName(c.service));
        // Starts from a saved Connected state so that the two outcomes can be told apart: a row
        // either keeps the link or loses it.
        account::_setServiceState(c.service, account::ssConnected);
        ASSERT_TRUE(account::_save());
        mCapture.clear();
        EXPECT_FALSE(account::signInService(c.service));
        EXPECT_TRUE(mCapture.contains(c.line));
        EXPECT_EQ(account::getServiceState(c.service),
                  c.changesNothing ? account::ssConnected : account::ssDisconnected);
    }
    // The ends were saved.
    restart();
    // Inside the first loop, the next row's _save() also writes the row before it. The last row
    // has no such help, so its Disconnected must have been saved by the failed connect.
    for (const Case& c : cases)
        EXPECT_EQ(account::getServiceState(c.service),
                  c.changesNothing ? account::ssConnected : account::ssDisconnected)
            << account::getServiceName(c.service);

    // Steam: nothing at all; Idnet's sign-out is our own mistake.
    zyr_test::AssertCapture asserts;
    // The captured asserts are counted, and the calls go on to return false, so several misuses
    // can be checked in one run.
    account::_setServiceState(account::sSteam, account::ssConnected);
    EXPECT_FALSE(account::connectService(account::sSteam));
    EXPECT_FALSE(account::signInService(account::sSteam));
    EXPECT_EQ(account::getServiceState(account::sSteam), account::ssConnected);
    account::_setServiceState(account::sIdnet, account::ssConnected);
    EXPECT_FALSE(account::signOutService(account::sIdnet));
    EXPECT_EQ(asserts.countExpression("Forgot anything?"), 1);
    // 15 and -1 lie outside the service numbers, one on each side, and both must be caught before
    // they are used as an index.
    EXPECT_FALSE(account::signInService(15));
    EXPECT_EQ(asserts.countExpression("Try to sign in unknown service!"), 1);
    EXPECT_FALSE(account::signOutService(-1));
    EXPECT_EQ(asserts.countExpression("Try to sign out unknown service!"), 1);
    EXPECT_TRUE(mServer.calls().empty());
}

TEST_F(SignInTest, OnItsHostAPublisherConnectsWithItsLaunchParametersAndMasksTheSignature)
{
    // Set before start(), which installs the host slot only if this is true.
    gPlatform.hasHost = true;
    gPlatform.host = 6;
    gPlatform.launchParams = {
        {"user_id", "R7"}, {"game_id", "g"}, {"slug", "qor"}, {"timestamp", "1700000000"}, {"sig", "0123456789abcdef"}};
    start();
    const std::string connectPath = gameserver::credentialsConnectPath("rambler");
    mServer.setHandler(connectPath, gameserver::connectAnswer(ConnectResult::successConnect));
    // This one call carries the service to Connected: the test makes no connectService() call and
    // installs no check handler.
    ASSERT_TRUE(account::signInService(account::sRambler));
    ASSERT_TRUE(pumpUntilState(account::sRambler, account::ssConnected));
    const Call connect = callsTo(connectPath).at(0);
    // The launch's user_id is sent as player_id; the other four parameters keep their names.
    EXPECT_EQ(connect.arg("player_id"), "R7");
    EXPECT_EQ(connect.arg("game_id"), "g");
    EXPECT_EQ(connect.arg("slug"), "qor");
    EXPECT_EQ(connect.arg("timestamp"), "1700000000");
    EXPECT_EQ(connect.arg("sig"), "0123456789abcdef");
    EXPECT_EQ(connect.arg("rewrite"), "False");
    // The request above carries the full signature, the log just its first four characters and
    // dots.
    EXPECT_TRUE(mCapture.contains("Connecting RAMBLER as publisher with params 'R7', 'g', 'qor', '1700000000', "
                                  "'0123...'.\n"));
    EXPECT_FALSE(mCapture.contains("0123456789abcdef"));
}

// The logout slot merely starts the sign-out; the reported login change completes it.
TEST_F(SignInTest, GameCenterSignOutWaitsForTheLoginChange)
{
    gPlatform.gcLoggedIn = true;
    start();
    connectGameCenter();
    ASSERT_TRUE(account::signOutService(account::sGameCenter));
    EXPECT_EQ(gPlatform.gcLogouts, 1);
    EXPECT_EQ(account::getServiceState(account::sGameCenter), account::ssSigningOut);
    // The status answer is dropped when the sign-out starts, not when it ends.
    EXPECT_EQ(account::getServiceStatusInfo(account::sGameCenter), nullptr);
    reportLogin(false);
    EXPECT_EQ(account::getServiceState(account::sGameCenter), account::ssDisconnected);
    EXPECT_TRUE(account::signOutService(account::sGameCenter));  // already out
    // Signing out a service that is already out succeeds without calling the logout slot again.
    EXPECT_EQ(gPlatform.gcLogouts, 1);
}
}  // namespace
