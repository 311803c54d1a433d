#include "ios/services/gamecenter/GameCenter.h"

#include "core/Event.h"
#include "core/EventIds.h"
#include "foundation/Device.h"
#include "launch/LaunchParameters.h"
#include "network/game_center/GameCenter.h"
#include "storekit/ReviewController.h"
#include "testing/LogCapture.h"
#include "uikit/Application.h"
#include "uikit/View.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using gamekit::LocalPlayer;

std::vector<std::pair<int32_t, bool>> gChanges;
void recordChange(int32_t loggedIn, bool cancelled)
{
    gChanges.emplace_back(loggedIn, cancelled);
}

struct Loaded
{
    bool called = false;
    bool result = false;
    std::vector<platform::AchievementInfo> records;
};
Loaded gLoaded;
void recordAchievements(bool result, const platform::AchievementInfo* records, int32_t count)
{
    gLoaded.called = true;
    gLoaded.result = result;
    gLoaded.records.assign(records, records + count);
}

struct GameData
{
    int calls = 0;
    bool hasData = false;
    std::string data;
    std::string name;
};
GameData gGame;
void recordGame(const uint8_t* data, uint32_t length, const char* name)
{
    ++gGame.calls;
    gGame.hasData = data != nullptr;
    gGame.data.assign(reinterpret_cast<const char*>(data ? data : reinterpret_cast<const uint8_t*>("")), length);
    gGame.name = name;
}
std::vector<std::pair<bool, std::string>> gSaves;
void recordSave(bool flag, const char* name)
{
    gSaves.emplace_back(flag, name);
}

class GameCenterPlatformTest : public testing::Test
{
protected:
    void SetUp() override
    {
        LocalPlayer::reset(true);
        storekit::ReviewController::reset();
        gChanges.clear();
        gLoaded = Loaded();
        gGame = GameData();
        gSaves.clear();
    }
    void TearDown() override
    {
        mCenter.reset();
        platform::resetCallbacks();
        platform::setGameServicesLogout(nullptr);
        LocalPlayer::reset(true);
    }
    // The centre with its slots, the engine's login callback recorded.
    void create()
    {
        mCenter = std::make_unique<zyr_ios::GameCenter>(&mPresenter);
        zyr_ios::GameCenter::setupCallbacks();
        platform::gameServicesSetStatusCallback(recordChange);
    }
    LocalPlayer& player() { return *LocalPlayer::local(); }
    void signIn()
    {
        player().setAuthenticated(true);
        ASSERT_TRUE(platform::gameServicesLogin());
    }

    uikit::ViewController mPresenter;
    std::unique_ptr<zyr_ios::GameCenter> mCenter;
    zyr_test::LogCapture mLog;
};

TEST_F(GameCenterPlatformTest, TheSignInHandlerPresentsSignsInOrFailsAndCode16MeansNotSupported)
{
    create();
    EXPECT_TRUE(platform::gameServicesIsSupported());
    ASSERT_TRUE(platform::gameServicesLogin());
    EXPECT_TRUE(player().hasAuthenticateHandler());
    EXPECT_TRUE(gChanges.empty());  // not yet signed in

    int screen = 0;
    player().completeAuthentication({&screen, {}});
    ASSERT_NE(mPresenter.presented(), nullptr);
    EXPECT_EQ(mPresenter.presented()->object, &screen);
    EXPECT_TRUE(mPresenter.presented()->animated);

    player().completeAuthentication({nullptr, {}});
    EXPECT_EQ(gChanges, (std::vector<std::pair<int32_t, bool>>{{1, false}}));
    platform::TextAnswer text;
    EXPECT_TRUE(platform::gameServicesGetPlayerId(text));
    EXPECT_STREQ(text.c_str(), "G:0001");
    EXPECT_TRUE(platform::gameServicesGetPlayerName(text));
    EXPECT_STREQ(text.c_str(), "Player");
    EXPECT_FALSE(platform::gameServicesGetPlayerToken(text));

    player().completeAuthentication({nullptr, gamekit::Error{gamekit::kErrorNotSupported, "no service"}});
    EXPECT_TRUE(mLog.contains("GameCenter login failed with error: 'no service'"));
    EXPECT_FALSE(platform::gameServicesIsSupported());
    EXPECT_EQ(gChanges.back(), (std::pair<int32_t, bool>{0, true}));
    EXPECT_FALSE(platform::gameServicesGetPlayerId(text));
    // The handler is installed once.
    EXPECT_TRUE(platform::gameServicesLogin());
    EXPECT_EQ(player().authenticationStarts(), 1u);
}

TEST_F(GameCenterPlatformTest, ActivationReportsOnlyARealChange)
{
    create();
    signIn();
    ASSERT_EQ(gChanges.size(), 1u);
    mCenter->onActivate();  // the same player
    EXPECT_EQ(gChanges.size(), 1u);
    player().setPlayerId("G:0002");
    mCenter->onActivate();
    ASSERT_EQ(gChanges.size(), 2u);
    EXPECT_EQ(gChanges.back(), (std::pair<int32_t, bool>{1, false}));
    EXPECT_EQ(mCenter->loggedInPlayerId(), "G:0002");
    player().setAuthenticated(false);
    mCenter->onActivate();
    EXPECT_EQ(gChanges.back(), (std::pair<int32_t, bool>{0, false}));
    mCenter->onActivate();  // still out
    EXPECT_EQ(gChanges.size(), 3u);
    // Logging out is the centre's own: the service stays signed in.
    player().setAuthenticated(true);
    mCenter->onActivate();
    EXPECT_TRUE(platform::gameServicesLogout());
    EXPECT_EQ(gChanges.back(), (std::pair<int32_t, bool>{0, false}));
    EXPECT_TRUE(player().isAuthenticated());
}

TEST_F(GameCenterPlatformTest, TheEngineBridgeFollowsTheCentre)
{
    event::enable();
    std::vector<uintptr_t> states;
    static std::vector<uintptr_t>* sStates = nullptr;
    sStates = &states;
    event::regCallback(EVENT_GAME_SERVICES_STATE,
                       [](unsigned char, void* data) { sStates->push_back(reinterpret_cast<uintptr_t>(data)); });
    mCenter = std::make_unique<zyr_ios::GameCenter>(&mPresenter);
    zyr_ios::GameCenter::setupCallbacks();
    game_center::init();
    EXPECT_TRUE(game_center::login());
    player().completeAuthentication({nullptr, {}});
    EXPECT_TRUE(game_center::isLoggedIn());
    EXPECT_STREQ(game_center::getPlayerId(), "G:0001");
    EXPECT_STREQ(game_center::getPlayerName(), "Player");
    EXPECT_TRUE(game_center::showAchievementsUI());
    EXPECT_FALSE(game_center::showSettingsUI());
    EXPECT_TRUE(game_center::logout());
    EXPECT_EQ(states, (std::vector<uintptr_t>{1, 0}));
    game_center::shutdown();
    event::disableAndClear();
}

TEST_F(GameCenterPlatformTest, OneScreenAtATimeUntilThePlayerClosesIt)
{
    create();
    ASSERT_TRUE(platform::gameServicesShowAchievements());
    ASSERT_NE(mCenter->shownScreen(), nullptr);
    EXPECT_EQ(mCenter->shownScreen()->viewState(), gamekit::GameCenterViewController::ViewState::achievements);
    EXPECT_EQ(mPresenter.presented()->object, mCenter->shownScreen());
    EXPECT_FALSE(platform::gameServicesShowAchievements());
    EXPECT_TRUE(mLog.contains("Fail to create GC vew controller for achievements, it's already exist!"));
    EXPECT_FALSE(platform::gameServicesShowLeaderboards());
    EXPECT_TRUE(mLog.contains("Fail to create GC vew controller for leaderboards, it's already exist!"));

    mCenter->shownScreen()->finish();
    EXPECT_EQ(mCenter->shownScreen(), nullptr);
    EXPECT_EQ(mPresenter.dismissCount(), 1u);
    ASSERT_TRUE(platform::gameServicesShowLeaderboards());
    EXPECT_EQ(mCenter->shownScreen()->viewState(), gamekit::GameCenterViewController::ViewState::leaderboards);

    gamekit::GameCenterViewController stranger(gamekit::GameCenterViewController::ViewState::achievements);
    mCenter->gameCenterViewControllerDidFinish(&stranger);
    EXPECT_TRUE(mLog.contains("Unknown GC view controller! WTF!?"));
    EXPECT_NE(mCenter->shownScreen(), nullptr);
}

TEST_F(GameCenterPlatformTest, AchievementsGiveOneRecordPerDescription)
{
    create();
    EXPECT_FALSE(platform::gameServicesLoadAchievements(recordAchievements));  // not signed in
    signIn();
    player().setAchievements({{"a.first", 100.0, false}});
    player().setAchievementDescriptions(
        {{"a.first", "First", "Done it", "Do it", false}, {"a.second", "Second \xc3\xa9", "Got there", "", true}});
    ASSERT_TRUE(platform::gameServicesLoadAchievements(recordAchievements));
    ASSERT_TRUE(gLoaded.called);
    EXPECT_TRUE(gLoaded.result);
    ASSERT_EQ(gLoaded.records.size(), 2u);
    EXPECT_STREQ(gLoaded.records[0].identifier, "a.first");
    EXPECT_EQ(gLoaded.records[0].progress, 100.0);
    EXPECT_TRUE(gLoaded.records[0].completed);
    EXPECT_FALSE(gLoaded.records[0].hidden);
    EXPECT_STREQ(gLoaded.records[0].title, "First");
    EXPECT_STREQ(gLoaded.records[0].description, "Do it");
    EXPECT_STREQ(gLoaded.records[1].identifier, "a.second");
    EXPECT_EQ(gLoaded.records[1].progress, 0.0);
    EXPECT_FALSE(gLoaded.records[1].completed);
    EXPECT_TRUE(gLoaded.records[1].hidden);
    EXPECT_STREQ(gLoaded.records[1].title, "Second \xc3\xa9");
    EXPECT_STREQ(gLoaded.records[1].description, "Got there");

    // The never-reported one can now be reported; unknown ones are not.
    EXPECT_TRUE(platform::gameServicesUpdateAchievement("a.second", 50.0, nullptr));
    EXPECT_TRUE(platform::gameServicesUpdateAchievement("a.unknown", 50.0, nullptr));
    ASSERT_EQ(player().reportedAchievements().size(), 1u);
    EXPECT_EQ(player().reportedAchievements()[0].identifier, "a.second");
    EXPECT_TRUE(mLog.contains("Successfully update progress for achievement 'a.second'"));

    // Failures end with no records.
    player().setAchievements({}, gamekit::Error{3, "offline"});
    gLoaded = Loaded();
    ASSERT_TRUE(platform::gameServicesLoadAchievements(recordAchievements));
    EXPECT_TRUE(gLoaded.called);
    EXPECT_FALSE(gLoaded.result);
    EXPECT_TRUE(mLog.contains("Fail to load achievements, error is 'offline'"));
    player().setAchievements({});
    player().setAchievementDescriptions({}, gamekit::Error{4, "no list"});
    gLoaded = Loaded();
    ASSERT_TRUE(platform::gameServicesLoadAchievements(recordAchievements));
    EXPECT_FALSE(gLoaded.result);
    EXPECT_TRUE(mLog.contains("Fail to load achievement descriptions, error is 'no list'"));
    EXPECT_FALSE(platform::gameServicesLoadAchievements(nullptr));
}

TEST_F(GameCenterPlatformTest, ScoresAndTheReviewPrompt)
{
    create();
    EXPECT_FALSE(platform::gameServicesSubmitScore(10, "board"));
    signIn();
    EXPECT_TRUE(platform::gameServicesSubmitScore(10, "board"));
    ASSERT_EQ(player().reportedScores().size(), 1u);
    EXPECT_EQ(player().reportedScores()[0].leaderboardIdentifier, "board");
    EXPECT_EQ(player().reportedScores()[0].value, 10);
    player().setReportError(gamekit::Error{5, "full"});
    EXPECT_TRUE(platform::gameServicesSubmitScore(11, "board"));
    EXPECT_TRUE(mLog.contains("Fail to submit score to leaderboard 'board'! Error is full"));

    EXPECT_TRUE(platform::showReview());
    EXPECT_EQ(storekit::ReviewController::requestCount(), 1u);
    storekit::ReviewController::setAvailable(false);
    EXPECT_FALSE(platform::showReview());
    EXPECT_EQ(storekit::ReviewController::requestCount(), 1u);
}

TEST_F(GameCenterPlatformTest, SavedGamesSaveAndLoadTheLastOfANameResolvingConflicts)
{
    create();
    EXPECT_FALSE(platform::gameServicesSaveGame("x", 1, "slot", recordSave));
    EXPECT_TRUE(mLog.contains("Fail to save game progress with name 'slot', because player is not logged in!"));
    EXPECT_FALSE(platform::gameServicesLoadGame("slot", recordGame));
    EXPECT_TRUE(mLog.contains("Fail to load game progress with name 'slot', because player is not logged in!"));
    signIn();
    player().addSavedGame("slot", "old", 10.0);
    player().addSavedGame("other", "o", 11.0);
    player().addSavedGame("slot", "new", 12.0);

    ASSERT_TRUE(platform::gameServicesLoadGame("slot", recordGame));
    EXPECT_EQ(gGame.calls, 1);
    EXPECT_EQ(gGame.data, "new");
    EXPECT_EQ(gGame.name, "slot");
    EXPECT_TRUE(mLog.contains("Successfully fetched saved games for load game with name 'slot'"));
    EXPECT_TRUE(mLog.contains("There are conflicts while loading game progress with name 'slot', try to resolve..."));
    EXPECT_TRUE(mLog.contains("Successfully resolve saved game data conflicts with name 'slot'"));
    EXPECT_EQ(player().resolveCount(), 1u);

    // The fetched list was kept and mended: one candidate now, no conflict.
    mLog.clear();
    ASSERT_TRUE(platform::gameServicesLoadGame("slot", recordGame));
    EXPECT_EQ(gGame.calls, 2);
    EXPECT_EQ(gGame.data, "new");
    EXPECT_FALSE(mLog.contains("There are conflicts"));
    EXPECT_FALSE(mLog.contains("fetched"));
    ASSERT_TRUE(platform::gameServicesLoadGame("missing", recordGame));
    EXPECT_FALSE(gGame.hasData);
    EXPECT_TRUE(mLog.contains("Fail to load game progress with name 'missing', because saved game no found!"));

    // Saving reports the service's error through the flag.
    ASSERT_TRUE(platform::gameServicesSaveGame("abc", 3, "slot2", recordSave));
    player().setSavedGameError(gamekit::Error{6, "quota"});
    ASSERT_TRUE(platform::gameServicesSaveGame("abc", 3, "slot3", recordSave));
    EXPECT_EQ(gSaves, (std::vector<std::pair<bool, std::string>>{{false, "slot2"}, {true, ""}}));
    EXPECT_TRUE(mLog.contains("Fail to save game progress with name 'slot3', error is 'quota'"));

    player().setCanSaveGames(false);
    EXPECT_FALSE(platform::gameServicesSaveGame("x", 1, "slot", recordSave));
    EXPECT_TRUE(mLog.contains("Fail to save game progress with name 'slot', because it's not supported!"));
    EXPECT_FALSE(platform::gameServicesLoadGame("slot", recordGame));
    EXPECT_TRUE(mLog.contains("Fail to load game progress with name 'slot', because it's not supported!"));
}

TEST_F(GameCenterPlatformTest, ADeviceWithoutTheServiceAnswersItsDefaults)
{
    LocalPlayer::reset(false);
    create();
    EXPECT_FALSE(platform::gameServicesIsSupported());
    EXPECT_FALSE(platform::gameServicesLogin());
    mCenter->onActivate();
    EXPECT_TRUE(gChanges.empty());
    platform::TextAnswer text;
    EXPECT_FALSE(platform::gameServicesGetPlayerName(text));
}

class StepClock : public uikit::RunLoopClock
{
public:
    double now() override { return mNow; }
    void waitUntil(double seconds) override { mNow = std::max(mNow, seconds); }
    void advance(double seconds) { mNow += seconds; }

private:
    double mNow = 10.0;
};

// The device's player as the launch parameters and the info property list
// set it up, signing in on a run loop.
class GameCenterSignInTest : public GameCenterPlatformTest
{
protected:
    void SetUp() override
    {
        GameCenterPlatformTest::SetUp();
        launch::LaunchParameters::process().clear();
        foundation::mainBundle().info.clear();
    }
    void TearDown() override
    {
        launch::LaunchParameters::process().clear();
        foundation::mainBundle().info.clear();
        GameCenterPlatformTest::TearDown();
    }
    void launchWith(const std::string& parameter)
    {
        std::string reason;
        ASSERT_TRUE(launch::LaunchParameters::process().add(parameter, reason)) << reason;
    }
    void wait(double seconds)
    {
        mClock.advance(seconds);
        mApplication.drainMainQueue();
    }

    uikit::ApplicationDelegate mDelegate;
    StepClock mClock;
    uikit::Application mApplication{mDelegate, mClock};
};

TEST_F(GameCenterSignInTest, TheLaunchParameterOrElseTheInfoListSetsThePlayerUpAndBadValuesWarnOnce)
{
    struct Case
    {
        std::vector<std::string> launch;
        std::vector<std::pair<std::string, std::string>> info;
        gamekit::SignInAnswer answer;
        const char* id;
        const char* alias;
        std::vector<const char*> warnings;  // each exactly once
    };
    const std::string longName(zyr_ios::kMaxSettingPlayerText + 1, 'n');
    const Case cases[] = {
        {{}, {}, gamekit::SignInAnswer::noAccount, "G:0001", "Player", {}},
        {{}, {{"GameKitSignIn", "fails"}}, gamekit::SignInAnswer::fails, "G:0001", "Player", {}},
        {{"gamekit_sign_in=cancels"},
         {{"GameKitSignIn", "signed_in"}},
         gamekit::SignInAnswer::cancels,
         "G:0001",
         "Player",
         {}},
        {{"gamekit_sign_in=signed_in", "gamekit_player_id=G:42"},
         {{"GameKitPlayerID", "G:7"}, {"GameKitPlayerAlias", "Nova"}},
         gamekit::SignInAnswer::signedIn,
         "G:42",
         "Nova",
         {}},
        {{"gamekit_sign_in=yes"},
         {},
         gamekit::SignInAnswer::noAccount,
         "G:0001",
         "Player",
         {"Game Center setting launch parameter 'gamekit_sign_in' 'yes' is none of signed_in"}},
        {{},
         {{"GameKitSignIn", "unsupported"}, {"GameKitPlayerID", ""}, {"GameKitPlayerAlias", longName}},
         gamekit::SignInAnswer::unsupported,
         "G:0001",
         "Player",
         {"Game Center setting info property list's 'GameKitPlayerID' is not 1 to 64 printable bytes; 'G:0001' "
          "stands for it",
          "Game Center setting info property list's 'GameKitPlayerAlias' is not 1 to 64 printable bytes; 'Player' "
          "stands for it"}},
        {{},
         {{"GameKitPlayerAlias", "A\tB"}},
         gamekit::SignInAnswer::noAccount,
         "G:0001",
         "Player",
         {"'GameKitPlayerAlias' is not 1 to 64 printable bytes"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.launch) + " / " + testing::PrintToString(c.info));
        LocalPlayer::reset(true);
        launch::LaunchParameters::process().clear();
        foundation::mainBundle().info.clear();
        for (const std::string& parameter : c.launch)
            launchWith(parameter);
        for (const auto& [key, value] : c.info)
            foundation::mainBundle().info[key] = value;
        mLog.clear();
        zyr_ios::GameCenter::setUpLocalPlayer();
        const auto& behaviour = player().signInBehaviour();
        ASSERT_TRUE(behaviour.has_value());
        EXPECT_EQ(behaviour->answer, c.answer);
        EXPECT_EQ(behaviour->playerId, c.id);
        EXPECT_EQ(behaviour->alias, c.alias);
        EXPECT_EQ(mLog.count("Game Center setting"), int(c.warnings.size()));
        for (const char* warning : c.warnings)
            EXPECT_EQ(mLog.count(warning), 1) << warning;
    }
}

TEST_F(GameCenterSignInTest, ASignedInDeviceReachesTheEngineOnTheRunLoop)
{
    foundation::mainBundle().info["GameKitSignIn"] = "signed_in";
    launchWith("gamekit_player_id=G:42");
    launchWith("gamekit_player_alias=Nova Prime");
    zyr_ios::GameCenter::setUpLocalPlayer();
    create();
    ASSERT_TRUE(platform::gameServicesLogin());
    wait(gamekit::kSignInAnswerSeconds - 0.01);
    EXPECT_TRUE(gChanges.empty());
    wait(0.01);
    EXPECT_EQ(gChanges, (std::vector<std::pair<int32_t, bool>>{{1, false}}));
    platform::TextAnswer text;
    ASSERT_TRUE(platform::gameServicesGetPlayerId(text));
    EXPECT_STREQ(text.c_str(), "G:42");
    ASSERT_TRUE(platform::gameServicesGetPlayerName(text));
    EXPECT_STREQ(text.c_str(), "Nova Prime");
    EXPECT_EQ(mPresenter.presented(), nullptr);
    EXPECT_EQ(mLog.count("GameCenter login failed"), 0);
}

TEST_F(GameCenterSignInTest, WithoutAnAccountTheScreenIsShownThenClosedAndTheSignInCancelled)
{
    zyr_ios::GameCenter::setUpLocalPlayer();  // nothing set: a device without an account
    create();
    ASSERT_TRUE(platform::gameServicesLogin());
    wait(gamekit::kSignInAnswerSeconds);
    ASSERT_NE(mPresenter.presented(), nullptr);
    EXPECT_EQ(mPresenter.presented()->kind, "gamecenter.signin");
    EXPECT_EQ(mPresenter.presented()->object, &player().signInScreen());
    EXPECT_TRUE(gChanges.empty());
    wait(gamekit::kSignInScreenSeconds);
    EXPECT_EQ(mPresenter.presented(), nullptr);
    EXPECT_EQ(mPresenter.dismissCount(), 1u);
    EXPECT_EQ(gChanges, (std::vector<std::pair<int32_t, bool>>{{0, true}}));
    EXPECT_EQ(mLog.count("GameCenter login failed with error: 'The requested operation has been cancelled"), 1);
    EXPECT_TRUE(platform::gameServicesIsSupported());

    // Another screen of the game's own is left alone when a sign-in ends.
    int other = 0;
    mPresenter.presentViewController("shop", &other, false);
    player().completeAuthentication({nullptr, gamekit::Error{gamekit::kErrorNotSupported, "none"}});
    ASSERT_NE(mPresenter.presented(), nullptr);
    EXPECT_EQ(mPresenter.presented()->kind, "shop");
    EXPECT_FALSE(platform::gameServicesIsSupported());
}
}  // namespace
