#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The platform's game service, in process: the local player and its
// sign-in, achievements, leaderboard scores, the game-centre screen and saved
// games. Completions run at once, on the caller's thread, as the real service
// runs them on the main thread. A sign-in answers by itself on the
// application's run loop, as the device it plays is set up (a signed-in
// player, one who cancels, an error, no service, no account), or, for tests,
// only when the test completes it.
namespace gamekit
{
// The service's error codes.
constexpr int32_t kErrorCancelled = 2;
constexpr int32_t kErrorCommunicationsFailure = 3;
constexpr int32_t kErrorNotSupported = 16;  // a device or account without the service

// Run-loop seconds the service takes to answer a sign-in, and that a player
// without an account looks at the sign-in screen before closing it.
constexpr double kSignInAnswerSeconds = 0.5;
constexpr double kSignInScreenSeconds = 2.0;

// How the device answers a sign-in.
enum class SignInAnswer
{
    signedIn,     // the player with the id and alias given
    cancels,      // the player has turned the sign-in down: cancelled
    fails,        // the service cannot be reached
    unsupported,  // the device has no game service
    noAccount,    // the sign-in screen is offered, and closed: cancelled
};
struct SignInBehaviour
{
    SignInAnswer answer = SignInAnswer::noAccount;
    std::string playerId = "G:0001";  // a signed-in player's
    std::string alias = "Player";
};
// "signed_in", "cancels", "fails", "unsupported", "no_account"; false for any other text.
bool parseSignInAnswer(const std::string& text, SignInAnswer& out);

// The system's sign-in screen, as the sign-in offers it to be presented.
struct SignInScreen
{
    std::string title = "Game Center";
};

struct Error
{
    int32_t code = 0;
    std::string description;
};
using OptionalError = std::optional<Error>;

struct Achievement
{
    std::string identifier;
    double percentComplete = 0.0;
    bool hidden = false;
    bool isCompleted() const { return percentComplete >= 100.0; }
};

struct AchievementDescription
{
    std::string identifier;
    std::string title;
    std::string achievedDescription;
    std::string unachievedDescription;
    bool hidden = false;
};

struct Score
{
    std::string leaderboardIdentifier;
    int64_t value = 0;
};

struct SavedGame
{
    std::string name;
    std::optional<double> modificationDate;  // seconds since 1970; none for a game never written
    std::string data;
    uint64_t serial = 0;  // tells two saved games of one name apart
};
using SavedGameList = std::vector<std::shared_ptr<SavedGame>>;

// What the sign-in hands the authentication handler: a screen to present,
// or (with no screen) an error, or neither when the player is signed in.
struct AuthenticationOutcome
{
    void* screen = nullptr;
    OptionalError error;
};

class LocalPlayer
{
public:
    LocalPlayer();

    using AuthenticateHandler = std::function<void(void* screen, const OptionalError& error)>;

    // The device's player; null where the service does not exist.
    static LocalPlayer* local();

    bool isAuthenticated() const { return mAuthenticated; }
    const std::string& alias() const { return mAlias; }
    const std::string& playerId() const { return mPlayerId; }
    bool hasAuthenticateHandler() const { return bool(mHandler); }
    // Installing the handler starts a sign-in; its outcome arrives later:
    // on the run loop as the behaviour says, or when a test completes it.
    void setAuthenticateHandler(AuthenticateHandler handler);
    // From now on sign-ins answer by themselves as `behaviour` says; none:
    // only completeAuthentication answers them.
    void answerSignInsBy(std::optional<SignInBehaviour> behaviour);
    const std::optional<SignInBehaviour>& signInBehaviour() const { return mBehaviour; }
    const SignInScreen& signInScreen() const { return mSignInScreen; }

    void loadAchievements(const std::function<void(const std::vector<Achievement>&, const OptionalError&)>& done);
    void loadAchievementDescriptions(
        const std::function<void(const std::vector<AchievementDescription>&, const OptionalError&)>& done);
    void reportAchievements(const std::vector<Achievement>& achievements,
                            const std::function<void(const OptionalError&)>& done);
    void reportScores(const std::vector<Score>& scores, const std::function<void(const OptionalError&)>& done);

    bool canSaveGames() const { return mCanSave; }
    void saveGameData(const std::string& data, const std::string& name,
                      const std::function<void(const std::shared_ptr<SavedGame>&, const OptionalError&)>& done);
    void fetchSavedGames(const std::function<void(const SavedGameList&, const OptionalError&)>& done);
    void loadData(const SavedGame& game, const std::function<void(const std::string&, const OptionalError&)>& done);
    void resolveConflictingSavedGames(const SavedGameList& conflicts, const std::string& data,
                                      const std::function<void(const SavedGameList&, const OptionalError&)>& done);

    // ---- Test controls
    // A device with (or without) the service; every control returns to its
    // default, and sign-ins wait for the test.
    static void reset(bool present = true);
    // Delivers the sign-in's outcome to the installed handler: the player's
    // state follows it (signed in when neither screen nor error is given).
    void completeAuthentication(const AuthenticationOutcome& outcome);
    void setAuthenticated(bool authenticated) { mAuthenticated = authenticated; }
    void setAlias(const std::string& alias) { mAlias = alias; }
    void setPlayerId(const std::string& id) { mPlayerId = id; }
    void setCanSaveGames(bool can) { mCanSave = can; }
    void setAchievements(std::vector<Achievement> achievements, OptionalError error = {});
    void setAchievementDescriptions(std::vector<AchievementDescription> descriptions, OptionalError error = {});
    void setReportError(OptionalError error) { mReportError = std::move(error); }
    void setSavedGameError(OptionalError error) { mSavedGameError = std::move(error); }
    // A saved game as another device left it.
    std::shared_ptr<SavedGame> addSavedGame(const std::string& name, const std::string& data,
                                            std::optional<double> modificationDate);
    const std::vector<Achievement>& reportedAchievements() const { return mReported; }
    const std::vector<Score>& reportedScores() const { return mScores; }
    const SavedGameList& savedGames() const { return mSavedGames; }
    uint32_t resolveCount() const { return mResolves; }
    uint32_t authenticationStarts() const { return mAuthenticationStarts; }

private:
    // Plays the behaviour's answer of the sign-in this player started.
    void answerSignIn(const SignInBehaviour& behaviour);
    static void answerLater(uint64_t player, double seconds, std::function<void(LocalPlayer&)> step);

    uint64_t mSerialOfPlayer;  // tells the players of successive resets apart
    bool mAuthenticated = false;
    std::string mAlias = "Player";
    std::string mPlayerId = "G:0001";
    AuthenticateHandler mHandler;
    uint32_t mAuthenticationStarts = 0;
    std::optional<SignInBehaviour> mBehaviour;
    SignInScreen mSignInScreen;
    std::vector<Achievement> mAchievements;
    OptionalError mAchievementsError;
    std::vector<AchievementDescription> mDescriptions;
    OptionalError mDescriptionsError;
    OptionalError mReportError;
    std::vector<Achievement> mReported;
    std::vector<Score> mScores;
    bool mCanSave = true;
    OptionalError mSavedGameError;
    SavedGameList mSavedGames;
    uint64_t mNextSerial = 1;
    double mClock = 1000.0;  // modification dates of games saved here
    uint32_t mResolves = 0;
};

// The system's game-centre screen.
class GameCenterViewController
{
public:
    enum class ViewState : int32_t
    {
        leaderboards = 0,
        achievements = 1,
    };
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void gameCenterViewControllerDidFinish(GameCenterViewController* controller) = 0;
    };

    explicit GameCenterViewController(ViewState state) : mState(state) {}
    ViewState viewState() const { return mState; }
    void setDelegate(Delegate* delegate) { mDelegate = delegate; }
    Delegate* delegate() const { return mDelegate; }
    // The player closes the screen.
    void finish()
    {
        if (mDelegate)
            mDelegate->gameCenterViewControllerDidFinish(this);
    }

private:
    ViewState mState;
    Delegate* mDelegate = nullptr;
};
}  // namespace gamekit
