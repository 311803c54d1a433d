#include "ios/services/gamecenter/GameCenter.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "foundation/Device.h"
#include "ios/app/ZyrViewController.h"
#include "launch/LaunchParameters.h"
#include "storekit/ReviewController.h"
#include "tools/Tools.h"
#include "uikit/View.h"

#include <algorithm>
#include <cstring>

namespace zyr_ios
{
namespace
{
GameCenter* msInstance = nullptr;
::platform::LoginChangeCallback gLoginChangeCallback = nullptr;

// Slot texts: at most this many bytes of UTF-8.
constexpr size_t kMaxPlayerText = 1023;
constexpr size_t kMaxSavedName = 127;

const char* errorText(const gamekit::OptionalError& error)
{
    return error ? error->description.c_str() : "";
}

// ---- The slots

void slotSetCallback(::platform::LoginChangeCallback callback)
{
    gLoginChangeCallback = callback;
}
bool slotIsSupported()
{
    return msInstance && msInstance->isSupported();
}
int32_t slotLogin()
{
    return msInstance && msInstance->login();
}
int32_t slotLogout()
{
    return msInstance && msInstance->logout();
}
bool slotIsLoggedIn()
{
    return msInstance && msInstance->isLoggedIn();
}
bool playerText(const char* text, ::platform::TextAnswer& out)
{
    const std::string kept = text ? std::string(text).substr(0, kMaxPlayerText) : std::string();
    out = kept.c_str();
    return !out.empty();
}
bool slotPlayerName(::platform::TextAnswer& out)
{
    return playerText(msInstance ? msInstance->getPlayerName() : nullptr, out);
}
bool slotPlayerId(::platform::TextAnswer& out)
{
    return playerText(msInstance ? msInstance->getPlayerId() : nullptr, out);
}
bool slotPlayerToken(::platform::TextAnswer& out)
{
    out.clear();
    return false;
}
void slotGetFriends(::platform::ResultCallback callback)
{
    if (msInstance)
        msInstance->getFriends(callback);
}
void slotInviteFriends(const char* message, ::platform::ResultCallback callback)
{
    if (msInstance)
        msInstance->inviteFriends(message, callback);
}
int32_t slotLoadAchievements(::platform::AchievementsCallback callback)
{
    return msInstance && msInstance->loadAchievements(callback);
}
int32_t slotUpdateAchievement(const char* identifier, double percent, ::platform::ResultCallback)
{
    return msInstance && identifier && msInstance->updateAchievementProgress(identifier, percent);
}
int32_t slotShowAchievements()
{
    return msInstance && msInstance->showAchievementsUI();
}
int32_t slotSubmitScore(int64_t score, const char* leaderboardId)
{
    return msInstance && leaderboardId && msInstance->submitScoreToLeaderboard(score, leaderboardId);
}
int32_t slotShowLeaderboards()
{
    return msInstance && msInstance->showLeaderboardsUI();
}
int32_t slotShowReview()
{
    return msInstance && msInstance->showReviewUI();
}
int32_t slotSaveGame(const void* data, uint32_t size, const char* name, ::platform::SaveGameCallback callback)
{
    if (!msInstance || !name || (!data && size))
        return 0;
    return msInstance->saveGame(std::string(static_cast<const char*>(data), size), name, callback);
}
int32_t slotLoadGame(const char* name, ::platform::LoadGameCallback callback)
{
    return msInstance && name && msInstance->loadGame(name, callback);
}

void copyField(char* field, size_t size, const std::string& text)
{
    tools::strncpyTerminated(field, text.c_str(), uint32_t(size));
}

constexpr const char* kSignInScreenKind = "gamecenter.signin";

// A setting's text and where it came from; null when neither gives it.
const std::string* settingOf(const GameKitSetting& setting, std::string& source)
{
    if (const std::string* value = launch::LaunchParameters::process().find(setting.launchParameter))
    {
        source = std::string("launch parameter '") + setting.launchParameter + "'";
        return value;
    }
    const auto& info = foundation::mainBundle().info;
    auto found = info.find(setting.infoKey);
    if (found == info.end())
        return nullptr;
    source = std::string("info property list's '") + setting.infoKey + "'";
    return &found->second;
}

bool isPlayerText(const std::string& text)
{
    return !text.empty() && text.size() <= kMaxSettingPlayerText && std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
}

// The setting's player text, or `fallback` (with one warning for a text that cannot be taken).
std::string playerSetting(const GameKitSetting& setting, const std::string& fallback)
{
    std::string source;
    const std::string* value = settingOf(setting, source);
    if (!value)
        return fallback;
    if (isPlayerText(*value))
        return *value;
    ZYR_LOG_WARNING("Game Center setting %s is not 1 to %zu printable bytes; '%s' stands for it\n", source.c_str(),
                    kMaxSettingPlayerText, fallback.c_str());
    return fallback;
}
}  // namespace

GameCenter::GameCenter(uikit::ViewController* presenter) : mPresenter(presenter)
{
    ZYR_FATAL_CHECK(!msInstance);
    mSupported = gamekit::LocalPlayer::local() != nullptr;
    mLoggedIn = false;
    msInstance = this;
}

GameCenter::~GameCenter()
{
    if (msInstance == this)
        msInstance = nullptr;
}

GameCenter* GameCenter::get()
{
    return msInstance;
}

void GameCenter::setupCallbacks()
{
    ::platform::setGameServicesSetStatusCallback(slotSetCallback);        // 53
    ::platform::setGameServicesIsSupported(slotIsSupported);              // 54
    ::platform::setGameServicesLogin(slotLogin);                          // 55
    ::platform::setGameServicesLoginAgain(slotLogin);                     // 56
    ::platform::setGameServicesLogout(slotLogout);                        // 57
    ::platform::setGameServicesIsLoggedIn(slotIsLoggedIn);                // 58
    ::platform::setGameServicesGetPlayerName(slotPlayerName);             // 59
    ::platform::setGameServicesGetPlayerId(slotPlayerId);                 // 60
    ::platform::setGameServicesGetPlayerToken(slotPlayerToken);           // 61
    ::platform::setGameServicesGetFriends(slotGetFriends);                // 62
    ::platform::setGameServicesInviteFriends(slotInviteFriends);          // 63
    ::platform::setGameServicesLoadAchievements(slotLoadAchievements);    // 64
    ::platform::setGameServicesUpdateAchievement(slotUpdateAchievement);  // 65
    ::platform::setGameServicesShowAchievements(slotShowAchievements);    // 66
    ::platform::setGameServicesSubmitScore(slotSubmitScore);              // 68
    ::platform::setGameServicesShowLeaderboards(slotShowLeaderboards);    // 69
    ::platform::setShowReview(slotShowReview);                            // 70
    ::platform::setGameServicesSaveGame(slotSaveGame);                    // 71
    ::platform::setGameServicesLoadGame(slotLoadGame);                    // 72
}

void GameCenter::setUpLocalPlayer()
{
    gamekit::LocalPlayer* player = gamekit::LocalPlayer::local();
    if (!player)
        return;
    gamekit::SignInBehaviour behaviour;
    std::string source;
    const std::string* answer = settingOf(kSignInSetting, source);
    if (answer && !gamekit::parseSignInAnswer(*answer, behaviour.answer))
    {
        ZYR_LOG_WARNING("Game Center setting %s '%s' is none of signed_in, cancels, fails, unsupported and "
                        "no_account; the device has no account\n",
                        source.c_str(), answer->substr(0, 64).c_str());
        behaviour.answer = gamekit::SignInAnswer::noAccount;
    }
    behaviour.playerId = playerSetting(kPlayerIdSetting, behaviour.playerId);
    behaviour.alias = playerSetting(kPlayerAliasSetting, behaviour.alias);
    player->answerSignInsBy(behaviour);
}

uikit::ViewController* GameCenter::presenter() const
{
    return mPresenter ? mPresenter : ZyrViewController::get();
}

void GameCenter::onActivate()
{
    const gamekit::LocalPlayer* player = gamekit::LocalPlayer::local();
    setLoggedIn(player && player->isAuthenticated(), false);
}

bool GameCenter::login()
{
    gamekit::LocalPlayer* player = gamekit::LocalPlayer::local();
    if (!player)
        return false;
    if (!player->hasAuthenticateHandler())
        player->setAuthenticateHandler([this](void* screen, const gamekit::OptionalError& error) {
            gamekit::LocalPlayer* local = gamekit::LocalPlayer::local();
            if (screen)
            {
                if (uikit::ViewController* root = presenter())
                    root->presentViewController(kSignInScreenKind, screen, true);
                return;
            }
            // The system's sign-in screen closes with the sign-in.
            uikit::ViewController* root = presenter();
            if (root && root->presented() && root->presented()->kind == kSignInScreenKind)
                root->dismissViewController(true);
            if (local && local->isAuthenticated())
                setLoggedIn(true, false);
            else
            {
                ZYR_LOG_ERROR("GameCenter login failed with error: '%s'", errorText(error));
                if (error && error->code == gamekit::kErrorNotSupported)
                    mSupported = false;
                setLoggedIn(false, bool(error));
            }
        });
    mLoggedIn = player->isAuthenticated();
    if (mLoggedIn)
        setLoggedIn(true, false);
    return true;
}

bool GameCenter::logout()
{
    setLoggedIn(false, false);
    return true;
}

void GameCenter::setLoggedIn(bool loggedIn, bool cancelled)
{
    bool changed = false;
    if (loggedIn)
    {
        const gamekit::LocalPlayer* player = gamekit::LocalPlayer::local();
        const std::string id = player ? player->playerId() : std::string();
        changed = !mLoggedIn || id != mLoggedInPlayerId;
        if (changed)
        {
            mLoggedIn = true;
            mLoggedInPlayerId = id;
        }
    }
    else
    {
        changed = cancelled || mLoggedIn;
        if (mLoggedIn)
        {
            mLoggedIn = false;
            mLoggedInPlayerId.clear();
        }
    }
    if (changed && gLoginChangeCallback)
        gLoginChangeCallback(mLoggedIn ? 1 : 0, cancelled);
}

const char* GameCenter::getPlayerName() const
{
    const gamekit::LocalPlayer* player = gamekit::LocalPlayer::local();
    if (!mLoggedIn || !player)
        return nullptr;
    mTextScratch = player->alias();
    return mTextScratch.c_str();
}

const char* GameCenter::getPlayerId() const
{
    return mLoggedIn ? mLoggedInPlayerId.c_str() : nullptr;
}

bool GameCenter::loadAchievements(::platform::AchievementsCallback callback)
{
    gamekit::LocalPlayer* player = gamekit::LocalPlayer::local();
    if (!callback || mLoadAchievementsCompleteCallback || !player || !player->isAuthenticated())
        return false;
    mLoadAchievementsCompleteCallback = callback;
    mAchievements.clear();
    player->loadAchievements([this, player](const std::vector<gamekit::Achievement>& achievements,
                                            const gamekit::OptionalError& error) {
        if (error)
        {
            ZYR_LOG_ERROR("Fail to load achievements, error is '%s'", errorText(error));
            onLoadAchievementsResult(false, nullptr, 0);
            return;
        }
        player->loadAchievementDescriptions(
            [this, achievements](const std::vector<gamekit::AchievementDescription>& descriptions,
                                 const gamekit::OptionalError& descriptionError) {
                if (descriptionError)
                    ZYR_LOG_ERROR("Fail to load achievement descriptions, error is '%s'", errorText(descriptionError));
                if (descriptions.empty())
                {
                    onLoadAchievementsResult(false, nullptr, 0);
                    return;
                }
                for (const gamekit::Achievement& a : achievements)
                    mAchievements[a.identifier] = a;
                std::vector<::platform::AchievementInfo> records(descriptions.size());
                for (size_t i = 0; i < descriptions.size(); ++i)
                {
                    const gamekit::AchievementDescription& d = descriptions[i];
                    ::platform::AchievementInfo& r = records[i];
                    r = ::platform::AchievementInfo{};
                    auto found = mAchievements.find(d.identifier);
                    if (found == mAchievements.end())
                    {
                        gamekit::Achievement fresh;
                        fresh.identifier = d.identifier;
                        found = mAchievements.emplace(d.identifier, fresh).first;
                    }
                    copyField(r.identifier, sizeof r.identifier, d.identifier);
                    r.progress = found->second.percentComplete;
                    r.completed = found->second.isCompleted();
                    r.hidden = d.hidden;
                    copyField(r.title, sizeof r.title, d.title);
                    copyField(r.description, sizeof r.description,
                              d.unachievedDescription.empty() ? d.achievedDescription : d.unachievedDescription);
                }
                onLoadAchievementsResult(true, records.data(), int32_t(records.size()));
            });
    });
    return true;
}

void GameCenter::onLoadAchievementsResult(bool result, const ::platform::AchievementInfo* infos, int32_t numInfos)
{
    ::platform::AchievementsCallback callback = mLoadAchievementsCompleteCallback;
    mLoadAchievementsCompleteCallback = nullptr;
    if (callback)
        callback(result, infos, numInfos);
}

bool GameCenter::updateAchievementProgress(const std::string& identifier, double percent)
{
    auto found = mAchievements.find(identifier);
    gamekit::LocalPlayer* player = gamekit::LocalPlayer::local();
    if (found == mAchievements.end() || !player)
        return true;
    found->second.percentComplete = percent;
    player->reportAchievements({found->second}, [identifier](const gamekit::OptionalError& error) {
        if (error)
            ZYR_LOG_ERROR("Fail to update progress for achievement '%s', error is '%s'", identifier.c_str(),
                          errorText(error));
        else
            ZYR_LOG_INFO("Successfully update progress for achievement '%s'", identifier.c_str());
    });
    return true;
}

bool GameCenter::showScreen(gamekit::GameCenterViewController::ViewState state, const char* refusal)
{
    if (mGCViewController)
    {
        ZYR_LOG_ERROR("%s", refusal);
        return false;
    }
    mGCViewController = std::make_unique<gamekit::GameCenterViewController>(state);
    mGCViewController->setDelegate(this);
    if (uikit::ViewController* root = presenter())
        root->presentViewController("gamecenter", mGCViewController.get(), true);
    return true;
}

bool GameCenter::showAchievementsUI()
{
    return showScreen(gamekit::GameCenterViewController::ViewState::achievements,
                      "Fail to create GC vew controller for achievements, it's already exist!");
}

bool GameCenter::showLeaderboardsUI()
{
    return showScreen(gamekit::GameCenterViewController::ViewState::leaderboards,
                      "Fail to create GC vew controller for leaderboards, it's already exist!");
}

void GameCenter::gameCenterViewControllerDidFinish(gamekit::GameCenterViewController* controller)
{
    std::unique_ptr<gamekit::GameCenterViewController> finished;
    if (controller == mGCViewController.get())
        finished = std::move(mGCViewController);  // kept alive until the screen is dismissed
    else
        ZYR_LOG_ERROR("Unknown GC view controller! WTF!?");
    if (uikit::ViewController* root = presenter())
        root->dismissViewController(true);
}

bool GameCenter::submitScoreToLeaderboard(int64_t score, const std::string& leaderboardId)
{
    gamekit::LocalPlayer* player = gamekit::LocalPlayer::local();
    if (!player || !player->isAuthenticated())
        return false;
    player->reportScores({{leaderboardId, score}}, [leaderboardId](const gamekit::OptionalError& error) {
        if (error)
            ZYR_LOG_ERROR("Fail to submit score to leaderboard '%s'! Error is %s", leaderboardId.c_str(),
                          errorText(error));
    });
    return true;
}

bool GameCenter::showReviewUI()
{
    if (!storekit::ReviewController::isAvailable())
        return false;
    storekit::ReviewController::requestReview();
    return true;
}

bool GameCenter::saveGame(const std::string& data, const std::string& name, ::platform::SaveGameCallback callback)
{
    gamekit::LocalPlayer* player = gamekit::LocalPlayer::local();
    if (!player || !player->canSaveGames())
    {
        ZYR_LOG_ERROR("Fail to save game progress with name '%s', because it's not supported!", name.c_str());
        return false;
    }
    if (!player->isAuthenticated())
    {
        ZYR_LOG_ERROR("Fail to save game progress with name '%s', because player is not logged in!", name.c_str());
        return false;
    }
    player->saveGameData(
        data, name,
        [name, callback](const std::shared_ptr<gamekit::SavedGame>& saved, const gamekit::OptionalError& error) {
            if (error)
                ZYR_LOG_ERROR("Fail to save game progress with name '%s', error is '%s'", name.c_str(),
                              errorText(error));
            else
                ZYR_LOG_INFO("Successfully save game progress with name '%s'", name.c_str());
            if (callback)
            {
                // The flag is set when the game service reported an error.
                const std::string savedName = (saved ? saved->name : std::string()).substr(0, kMaxSavedName);
                callback(bool(error), savedName.c_str());
            }
        });
    return true;
}

bool GameCenter::loadGame(const std::string& name, ::platform::LoadGameCallback callback)
{
    gamekit::LocalPlayer* player = gamekit::LocalPlayer::local();
    if (!player || !player->canSaveGames())
    {
        ZYR_LOG_ERROR("Fail to load game progress with name '%s', because it's not supported!", name.c_str());
        return false;
    }
    if (!player->isAuthenticated())
    {
        ZYR_LOG_ERROR("Fail to load game progress with name '%s', because player is not logged in!", name.c_str());
        return false;
    }
    if (mHasSavedGames)
    {
        loadFetchedGame(name, callback);
        return true;
    }
    player->fetchSavedGames([this, name, callback](const gamekit::SavedGameList& games,
                                                   const gamekit::OptionalError& error) {
        if (error)
            ZYR_LOG_ERROR("Fail to load game progress with name '%s', error is '%s'", name.c_str(), errorText(error));
        else
            ZYR_LOG_INFO("Successfully fetched saved games for load game with name '%s'", name.c_str());
        mSavedGames = error ? gamekit::SavedGameList() : games;
        mHasSavedGames = true;
        loadFetchedGame(name, callback);
    });
    return true;
}

void GameCenter::loadFetchedGame(const std::string& name, ::platform::LoadGameCallback callback)
{
    gamekit::LocalPlayer* player = gamekit::LocalPlayer::local();
    if (!player || !player->canSaveGames())
    {
        ZYR_LOG_ERROR("Fail to load game progress with name '%s', because it's not supported!", name.c_str());
        return;
    }
    auto answer = [callback, name](const std::string* data) {
        if (callback)
            callback(data ? reinterpret_cast<const uint8_t*>(data->data()) : nullptr, data ? uint32_t(data->size()) : 0,
                     name.c_str());
    };
    if (mSavedGames.empty())
    {
        answer(nullptr);
        return;
    }
    gamekit::SavedGameList candidates;
    for (const auto& game : mSavedGames)
        if (game->name == name)
            candidates.push_back(game);
    if (candidates.empty())
    {
        ZYR_LOG_ERROR("Fail to load game progress with name '%s', because saved game no found!", name.c_str());
        answer(nullptr);
        return;
    }
    std::shared_ptr<gamekit::SavedGame> chosen;
    for (const auto& game : candidates)
        if (!chosen || chosen->modificationDate)
            chosen = game;
    player->loadData(*chosen, [this, player, name, candidates, chosen, answer](const std::string& data,
                                                                               const gamekit::OptionalError& error) {
        if (error)
        {
            ZYR_LOG_ERROR("Fail to load game data with name '%s', error is '%s'", name.c_str(), errorText(error));
            answer(nullptr);
            return;
        }
        ZYR_LOG_INFO("Successfully load saved game data with name '%s'", name.c_str());
        if (candidates.size() > 1)
        {
            ZYR_LOG_INFO("There are conflicts while loading game progress with name '%s', try to resolve...",
                         name.c_str());
            if (player->isAuthenticated())
                player->resolveConflictingSavedGames(
                    candidates, data,
                    [this, name, candidates, chosen](const gamekit::SavedGameList&,
                                                     const gamekit::OptionalError& resolveError) {
                        if (resolveError)
                            ZYR_LOG_ERROR("Fail to resolve game data conflicts with name '%s', error is '%s'",
                                          name.c_str(), errorText(resolveError));
                        else
                            ZYR_LOG_INFO("Successfully resolve saved game data conflicts with name '%s'", name.c_str());
                        gamekit::SavedGameList kept;
                        for (const auto& game : mSavedGames)
                        {
                            bool conflicting = false;
                            for (const auto& c : candidates)
                                conflicting = conflicting || c == game;
                            if (!conflicting)
                                kept.push_back(game);
                        }
                        kept.push_back(chosen);
                        mSavedGames = kept;
                    });
            else
                ZYR_LOG_ERROR("Fail to resolve conflicts while loading game progress with name '%s', because player "
                              "is not logged in...",
                              name.c_str());
        }
        answer(&data);
    });
}
}  // namespace zyr_ios
