/*
 * Tests the social centre alone, with a service driven by hand, and then as part of the account
 * sign-in against the loopback server. The service double only records that an action was started;
 * nothing completes until a test calls finish(), so the test decides the order of results and
 * activations. Most actions enter through the platform functions, which covers the slots along
 * with the centre. Both fixtures keep a plain pointer to a service that the centre owns, valid
 * only while that centre lives.
 */
#include "ios/services/social/FacebookCenter.h"

#include "SignInMode.h"
#include "core/Memory.h"
#include "ios/app/ZyrViewController.h"
#include "network/testing/ProtocolFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// A social service that signs in: each action is started, and the test
// finishes it through the delegate with the property list it chooses.
class TestSocialService : public zyr_ios::FacebookService
{
public:
    FacebookService* setup(zyr_ios::FacebookServiceDelegate* d, uikit::Application*, const zyr_ios::LaunchOptions&,
                           uikit::ViewController* root) override
    {
        // Kept because finish() reports through the delegate, just as a real service would.
        delegate = d;
        rootVC = root;
        ++setups;
        return this;
    }
    void onActivate() override { ++activations; }
    bool handleOpenURL(uikit::Application*, const std::string& url, const std::string&) override
    {
        urls.push_back(url);
        // Claims one address only, so a test can see the centre pass on both a yes and a no.
        return url == "social:return";
    }
    bool login() override
    {
        ++logins;
        return accepts;
    }
    bool logout() override
    {
        ++logouts;
        return accepts;
    }
    bool share(const std::string& text, const std::string& message) override
    {
        shares.push_back(text + "|" + message);
        return accepts;
    }

    // Finishes an action with a dictionary of texts (none: no data).
    void finish(uint64_t action, bool ok, const std::map<std::string, std::string>& values)
    {
        // Without values the delegate gets a null element and not an empty dictionary, which is
        // the case where the centre must hand on no bytes.
        if (values.empty())
        {
            delegate->onActionResult(action, ok, nullptr);
            return;
        }
        plist::Element* dict = plist::createElement(plist::tDict, nullptr, nullptr);
        for (const auto& [key, value] : values)
            plist::addString(plist::Elem(dict), key.c_str(), value.c_str());
        delegate->onActionResult(action, ok, dict);
        // The dictionary stays with the test: the centre has saved it to bytes during the call and
        // keeps no pointer to it.
        plist::destroyElement(dict);
    }

    zyr_ios::FacebookServiceDelegate* delegate = nullptr;
    uikit::ViewController* rootVC = nullptr;
    // The answer of login, logout and share. With false the service refuses to start, but the
    // attempt is recorded all the same.
    bool accepts = true;
    int setups = 0, activations = 0, logins = 0, logouts = 0;
    std::vector<std::string> shares;
    std::vector<std::string> urls;
};

// What the last completion brought. The number of calls tells a completion that never came from
// one that reported failure, since both leave success false.
struct Completion
{
    int calls = 0;
    bool success = false;
    std::string data;
};
Completion gCompletion;
void recordCompletion(bool success, const uint8_t* data, uint32_t length)
{
    ++gCompletion.calls;
    gCompletion.success = success;
    // Copied at once, as the centre frees the bytes after the call. A null pointer is replaced by
    // an empty text so that assign() gets a valid pointer along with the length 0.
    gCompletion.data.assign(reinterpret_cast<const char*>(data ? data : reinterpret_cast<const uint8_t*>("")), length);
}

class FacebookCenterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gCompletion = Completion();
        auto service = std::make_unique<TestSocialService>();
        // Taken before the move, which leaves the local pointer empty and makes the centre the
        // owner.
        mService = service.get();
        mCenter = std::make_unique<zyr_ios::FacebookCenter>(std::move(service), zyr_ios::LaunchOptions{}, &mRoot);
    }
    void TearDown() override { mCenter.reset(); }

    uikit::ViewController mRoot;
    TestSocialService* mService = nullptr;
    std::unique_ptr<zyr_ios::FacebookCenter> mCenter;
};

TEST_F(FacebookCenterTest, ItSetsTheServiceUpAndFillsTheSocialSlotsWhileItLives)
{
    EXPECT_EQ(mService->setups, 1);
    EXPECT_EQ(mService->delegate, mCenter.get());
    EXPECT_EQ(mService->rootVC, &mRoot);
    EXPECT_EQ(zyr_ios::FacebookCenter::get(), mCenter.get());
    EXPECT_TRUE(platform::isInstalled(platform::slSocialLogin));
    EXPECT_TRUE(platform::isInstalled(platform::slSocialShare));
    EXPECT_TRUE(mCenter->handleOpenURL(nullptr, "social:return", ""));
    EXPECT_FALSE(mCenter->handleOpenURL(nullptr, "other:x", ""));
    // Has to come before the centre without a service is made below, since the constructor accepts
    // no second instance. The service is destroyed along with this centre, so mService is not used
    // again.
    mCenter.reset();
    EXPECT_EQ(zyr_ios::FacebookCenter::get(), nullptr);
    EXPECT_FALSE(platform::isInstalled(platform::slSocialLogin));
    EXPECT_FALSE(platform::isInstalled(platform::slSocialLogout));
    EXPECT_EQ(platform::socialLogin(recordCompletion), 0);

    // Without a service no slot is filled and nothing starts.
    zyr_ios::FacebookCenter empty(nullptr, zyr_ios::LaunchOptions{}, &mRoot);
    EXPECT_FALSE(platform::isInstalled(platform::slSocialLogin));
    EXPECT_FALSE(empty.login(recordCompletion));
    EXPECT_FALSE(empty.handleOpenURL(nullptr, "social:return", ""));
}

TEST_F(FacebookCenterTest, OneActionAtATimeAndItsResultAsAPropertyList)
{
    ASSERT_TRUE(platform::socialLogin(recordCompletion));
    EXPECT_EQ(mCenter->currentAction(), zyr_ios::faLogin);
    // The gate in start() turns the logout away, so the service is not even asked, as the count of
    // 0 shows.
    EXPECT_FALSE(platform::socialLogout(recordCompletion));  // the login runs
    EXPECT_EQ(mService->logouts, 0);

    // A late result of another action leaves the completion in place.
    mService->finish(zyr_ios::faShare, true, {{"id", "x"}});
    EXPECT_EQ(gCompletion.calls, 0);
    // Still busy with the login, which is the action the centre is waiting for.
    EXPECT_FALSE(mCenter->canChangeAction());

    mService->finish(zyr_ios::faLogin, true, {{"id", "F1"}, {"token", "T"}});
    ASSERT_EQ(gCompletion.calls, 1);
    EXPECT_TRUE(gCompletion.success);
    // Loaded back and queried by key, so the test does not depend on how the list is laid out.
    plist::Element* root = plist::load(gCompletion.data.data(), uint32_t(gCompletion.data.size()));
    ASSERT_NE(root, nullptr);
    EXPECT_NE(gCompletion.data.find("<plist"), std::string::npos);
    EXPECT_STREQ(plist::getString(plist::getElem(plist::Elem(root), "id"), ""), "F1");
    plist::destroyElement(root);
    EXPECT_EQ(mCenter->currentAction(), zyr_ios::faNone);

    // No data gives no bytes.
    ASSERT_TRUE(platform::socialLogout(recordCompletion));
    mService->finish(zyr_ios::faLogout, false, {});
    EXPECT_EQ(gCompletion.calls, 2);
    EXPECT_FALSE(gCompletion.success);
    // The login had left its list here, so an empty text proves that this completion came with no
    // data.
    EXPECT_TRUE(gCompletion.data.empty());

    // A share needs a text; without one the centre is not touched.
    EXPECT_FALSE(platform::socialShare("", "m", recordCompletion));
    EXPECT_FALSE(platform::socialShare(nullptr, "m", recordCompletion));
    EXPECT_TRUE(mService->shares.empty());
    // The refused shares have not closed the gate, so the next one can start at once.
    EXPECT_TRUE(mCenter->canChangeAction());
    ASSERT_TRUE(platform::socialShare("link", "hello", recordCompletion));
    EXPECT_EQ(mService->shares, (std::vector<std::string>{"link|hello"}));
}

// The login count follows the gate. The first login reaches the service and is refused, which
// leaves the gate closed; the second stops at the gate and the count stays 1; after the activation
// the third reaches the service and makes it 2.
TEST_F(FacebookCenterTest, ARefusedStartKeepsTheCentreBusyUntilTheNextActivation)
{
    mService->accepts = false;
    EXPECT_FALSE(platform::socialLogin(recordCompletion));
    EXPECT_EQ(mService->logins, 1);
    EXPECT_FALSE(platform::socialLogin(recordCompletion));
    EXPECT_EQ(mService->logins, 1);  // refused by the busy centre
    mCenter->onActivate();
    EXPECT_EQ(mService->activations, 1);
    EXPECT_FALSE(platform::socialLogin(recordCompletion));
    EXPECT_EQ(mService->logins, 2);
}

// The social sign-in through the real centre, against the loopback server.
class SocialSignInTest : public zyr_test::ProtocolTest
{
protected:
    bool keepAccount() override { return true; }
    void adjustParams(app::InitParams& params) override { zyr_test::useStorageRoots(params, mDir); }
    void SetUp() override
    {
        // The process id keeps parallel runs apart, and a directory left by an earlier process
        // with the same id is removed first.
        mDir = std::filesystem::temp_directory_path() / ("zyr_social_" + std::to_string(getpid()));
        std::filesystem::remove_all(mDir);
        account::Settings settings;
        settings.controlParamsUrl = "none";
        account::setSettings(settings);
        // Comes after the directory and the settings are in place, since adjustParams() points the
        // engine's storage at mDir.
        ProtocolTest::SetUp();
        // The account has to be authenticated before a social service is added to it.
        ASSERT_TRUE(pumpUntil([] { return account::isAuthenticated(); }));
        auto service = std::make_unique<TestSocialService>();
        mService = service.get();
        mCenter = std::make_unique<zyr_ios::FacebookCenter>(std::move(service), zyr_ios::LaunchOptions{}, &mRoot);
    }
    void TearDown() override
    {
        // The centre empties its slots before the base fixture is torn down, and the directory
        // goes last, after the engine's storage is no longer needed.
        mCenter.reset();
        ProtocolTest::TearDown();
        account::resetSettings();
        std::filesystem::remove_all(mDir);
    }

    std::filesystem::path mDir;
    uikit::ViewController mRoot;
    TestSocialService* mService = nullptr;
    std::unique_ptr<zyr_ios::FacebookCenter> mCenter;
};

TEST_F(SocialSignInTest, TheServicesAnswerReachesTheCheckAndTheConnect)
{
    // The server is set to answer the check with the status "free" and the connect with success,
    // which allows both steps below.
    gameserver::installSignInService(mServer, "facebook", {{"status", "free"}},
                                     gameserver::ConnectResult::successConnect);
    ASSERT_TRUE(account::signInService(account::sFacebook));
    EXPECT_EQ(mService->logins, 1);
    // The id and the token are the two texts followed through to the server; they pass through the
    // centre as a property list on the way.
    mService->finish(zyr_ios::faLogin, true, {{"id", "F77"}, {"name", "Ann"}, {"email", "a@b.c"}, {"token", "TK"}});
    // The service's answer leads only to the check. The connect is a second step that has to be
    // asked for once the status is there.
    ASSERT_TRUE(pumpUntil([] { return account::getServiceState(account::sFacebook) == account::ssStatusReceived; }));
    ASSERT_TRUE(account::connectService(account::sFacebook));
    ASSERT_TRUE(pumpUntil([] { return account::getServiceState(account::sFacebook) == account::ssConnected; }));
    std::string checkId, fid, token;
    // Picks the arguments out of the recorded calls by path. The same id travels as player_id in
    // the check and as fid in the connect, so both are compared with F77.
    for (const gameserver::Call& call : mServer.calls())
    {
        if (call.path == gameserver::credentialsCheckPath("facebook"))
            checkId = call.arg("player_id");
        if (call.path == gameserver::credentialsConnectPath("facebook"))
        {
            fid = call.arg("fid");
            token = call.arg("token");
        }
    }
    EXPECT_EQ(checkId, "F77");
    EXPECT_EQ(fid, "F77");
    EXPECT_EQ(token, "TK");

    // A refusing service ends the sign-in Disconnected, and the centre
    // stays busy until the next activation.
    ASSERT_TRUE(account::signOutService(account::sFacebook));
    // Without this result the centre would still be busy with the logout, and the next sign-in
    // would stop at the gate instead of reaching the service.
    mService->finish(zyr_ios::faLogout, true, {});
    EXPECT_EQ(account::getServiceState(account::sFacebook), account::ssDisconnected);
    mService->accepts = false;
    EXPECT_FALSE(account::signInService(account::sFacebook));
    EXPECT_EQ(account::getServiceState(account::sFacebook), account::ssDisconnected);
    EXPECT_FALSE(account::signInService(account::sFacebook));
    // The first sign-in counted 1 and the refused one 2, while the one after it was stopped by the
    // busy centre and did not count. The activation lets the next one through, which makes 3.
    EXPECT_EQ(mService->logins, 2);
    mCenter->onActivate();
    EXPECT_FALSE(account::signInService(account::sFacebook));
    EXPECT_EQ(mService->logins, 3);
}
}  // namespace
