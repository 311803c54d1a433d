#include "network/game_center/GameCenter.h"

#include "core/Event.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A platform game service driven by the test through its slots.
struct FakeService
{
    bool supported = true;
    bool loggedIn = false;
    std::string name = "Pilot";
    std::string id = "G:1";
    int32_t loginAnswer = 1;
    int32_t logins = 0;
    int32_t logouts = 0;
    int32_t achievementScreens = 0;
    platform::LoginChangeCallback callback = nullptr;
};
FakeService gService;

void setCallback(platform::LoginChangeCallback callback)
{
    gService.callback = callback;
}
bool isSupported()
{
    return gService.supported;
}
bool isLoggedIn()
{
    return gService.loggedIn;
}
int32_t doLogin()
{
    ++gService.logins;
    return gService.loginAnswer;
}
int32_t doLogout()
{
    ++gService.logouts;
    return 1;
}
bool playerName(platform::TextAnswer& out)
{
    out = gService.name.c_str();
    return !gService.name.empty();
}
bool playerId(platform::TextAnswer& out)
{
    out = gService.id.c_str();
    return !gService.id.empty();
}
int32_t showAchievements()
{
    ++gService.achievementScreens;
    return 1;
}

std::vector<uintptr_t> gStates;
void recordState(unsigned char, void* data)
{
    gStates.push_back(reinterpret_cast<uintptr_t>(data));
}

class GameCenterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gService = FakeService();
        gStates.clear();
        event::enable();
        event::regCallback(EVENT_GAME_SERVICES_STATE, recordState);
        platform::setGameServicesSetStatusCallback(setCallback);
        platform::setGameServicesIsSupported(isSupported);
        platform::setGameServicesIsLoggedIn(isLoggedIn);
        platform::setGameServicesLogin(doLogin);
        platform::setGameServicesLogout(doLogout);
        platform::setGameServicesGetPlayerName(playerName);
        platform::setGameServicesGetPlayerId(playerId);
        platform::setGameServicesShowAchievements(showAchievements);
    }
    void TearDown() override
    {
        game_center::shutdown();
        platform::resetCallbacks();
        platform::setGameServicesLogout(nullptr);
        event::disableAndClear();
    }

    // The platform reports a change as it would through slot 53.
    void report(int32_t loggedIn, bool cancelled)
    {
        gService.loggedIn = loggedIn != 0;
        ASSERT_NE(gService.callback, nullptr);
        gService.callback(loggedIn, cancelled);
    }

    zyr_test::LogCapture mLog;
};

TEST_F(GameCenterTest, InitInstallsTheCallbackAndReadsALoggedInPlayer)
{
    gService.loggedIn = true;
    game_center::init();
    EXPECT_EQ(gService.callback, &game_center::loggedInStatusChanged);
    EXPECT_TRUE(game_center::isSupported());
    EXPECT_TRUE(game_center::isLoggedIn());
    EXPECT_STREQ(game_center::getPlayerName(), "Pilot");
    EXPECT_STREQ(game_center::getPlayerId(), "G:1");
    EXPECT_TRUE(gStates.empty());
    game_center::shutdown();
    EXPECT_EQ(gService.callback, nullptr);
    EXPECT_FALSE(game_center::isLoggedIn());
    EXPECT_STREQ(game_center::getPlayerId(), "");
}

TEST_F(GameCenterTest, LoginChangesFireTheirEventAndFillOrEmptyThePlayer)
{
    game_center::init();
    ASSERT_TRUE(game_center::login());
    EXPECT_TRUE(game_center::isLoginInProgress());
    EXPECT_EQ(gService.logins, 1);

    report(1, false);
    EXPECT_FALSE(game_center::isLoginInProgress());
    EXPECT_TRUE(mLog.contains("loggedInStatusChanged: 0->1! \n"));
    EXPECT_STREQ(game_center::getPlayerName(), "Pilot");
    EXPECT_STREQ(game_center::getPlayerId(), "G:1");
    EXPECT_FALSE(game_center::login());  // already logged in
    EXPECT_TRUE(mLog.contains("Attempt to login was ignored, because player is already logged in.\n"));
    EXPECT_EQ(gService.logins, 1);

    report(0, false);
    EXPECT_STREQ(game_center::getPlayerId(), "");
    EXPECT_TRUE(mLog.contains("Request Player ID without logged in!\n"));
    EXPECT_STREQ(game_center::getPlayerName(), "");
    EXPECT_TRUE(mLog.contains("Request Player Name without logged in!\n"));

    report(0, true);
    EXPECT_TRUE(mLog.contains("loggedInStatusChanged: 0->0! (cancelled)\n"));
    EXPECT_EQ(gStates, (std::vector<uintptr_t>{1, 0, 2}));
}

TEST_F(GameCenterTest, ACancelledLoginBlocksTheNextUntilAChangeWithoutCancellation)
{
    game_center::init();
    report(0, true);
    EXPECT_FALSE(game_center::login());
    EXPECT_TRUE(mLog.contains("iOS Game Center: Attempt to login after it was cancelled! Please try to login from "
                              "device settins or restart app.\n"));
    EXPECT_EQ(gService.logins, 0);
    report(0, false);  // the player came back from the settings
    EXPECT_TRUE(game_center::login());
    EXPECT_EQ(gService.logins, 1);
}

TEST_F(GameCenterTest, RefusedCallsLogAndAnswerFalse)
{
    game_center::init();
    gService.loginAnswer = 0;
    EXPECT_FALSE(game_center::login());
    EXPECT_TRUE(mLog.contains("Fail to login to Game Center! Unknown error!\n"));
    EXPECT_FALSE(game_center::logout());
    EXPECT_TRUE(mLog.contains("Attempt to logout was ignored, because player is not logged in.\n"));
    EXPECT_EQ(gService.logouts, 0);
    EXPECT_FALSE(game_center::showAchievementsUI());
    EXPECT_TRUE(mLog.contains("To show achievements UI you must login first!\n"));
    EXPECT_FALSE(game_center::showSettingsUI());
    EXPECT_TRUE(mLog.contains("To show settings UI you must login first!\n"));

    report(1, false);
    EXPECT_TRUE(game_center::showAchievementsUI());
    EXPECT_EQ(gService.achievementScreens, 1);
    // The settings screen has no slot on this platform.
    EXPECT_FALSE(game_center::showSettingsUI());
    EXPECT_TRUE(game_center::logout());
    EXPECT_EQ(gService.logouts, 1);

    // The achievement sync of another platform's service is not available.
    EXPECT_EQ(game_center::getSignInMode(), 0);
    EXPECT_FALSE(game_center::isAchievementsReady());
    EXPECT_EQ(game_center::getAchievementProgress("a"), 0.0);
    EXPECT_FALSE(game_center::unlockAchievement("a"));
}

TEST_F(GameCenterTest, AnUnsupportedOrMissingServiceReadsAsLoggedOutAndEmpty)
{
    gService.supported = false;
    gService.loggedIn = true;
    game_center::init();
    EXPECT_TRUE(mLog.contains("Game Center is not supported on this device!\n"));
    EXPECT_FALSE(game_center::isSupported());
    EXPECT_STREQ(game_center::getPlayerName(), "");
    game_center::shutdown();

    platform::resetCallbacks();
    platform::setGameServicesLogout(nullptr);
    game_center::init();
    EXPECT_FALSE(game_center::isSupported());
    EXPECT_FALSE(game_center::isLoggedIn());
    EXPECT_FALSE(game_center::login());
    EXPECT_STREQ(game_center::getPlayerId(), "");
}
}  // namespace
