/*
 * Plays a game service in memory around one replaceable LocalPlayer. Installing an authenticate
 * handler starts a sign-in, which answerSignIn schedules on the application's run loop and
 * completeAuthentication finishes by updating the state and calling the handler. The achievement,
 * score and saved-game calls work on the player's own lists and run their callbacks before they
 * return. An error set beforehand makes the matching calls answer with it and leave those lists
 * alone.
 */
#include "gamekit/GameKit.h"

#include "uikit/Application.h"

#include <utility>

namespace gamekit
{
namespace
{
// Grows with each player made and is not set back by reset, so a serial is not used twice.
uint64_t gPlayersMade = 0;

// Made on first use, so the service is present until reset(false). The reference lets reset
// replace the pointer itself.
std::unique_ptr<LocalPlayer>& localPlayer()
{
    static std::unique_ptr<LocalPlayer> player = std::make_unique<LocalPlayer>();
    return player;
}

Error cancelled()
{
    return {kErrorCancelled, "The requested operation has been cancelled or disabled by the user."};
}
}  // namespace

// The match is exact, case included; on false `out` keeps its value.
bool parseSignInAnswer(const std::string& text, SignInAnswer& out)
{
    static const std::pair<const char*, SignInAnswer> kNames[] = {
        {"signed_in", SignInAnswer::signedIn},   {"cancels", SignInAnswer::cancels},
        {"fails", SignInAnswer::fails},          {"unsupported", SignInAnswer::unsupported},
        {"no_account", SignInAnswer::noAccount},
    };
    for (const auto& [name, answer] : kNames)
        if (text == name)
        {
            out = answer;
            return true;
        }
    return false;
}

LocalPlayer::LocalPlayer() : mSerialOfPlayer(++gPlayersMade) {}

LocalPlayer* LocalPlayer::local()
{
    return localPlayer().get();
}

// Destroys the previous player, so pointers from an earlier local() must not be used afterwards.
// The new player is made without a handler or behaviour.
void LocalPlayer::reset(bool present)
{
    localPlayer() = present ? std::make_unique<LocalPlayer>() : nullptr;
}

// An empty handler just removes the old one and does not count as a start. Without a behaviour the
// sign-in stays open until completeAuthentication is called.
void LocalPlayer::setAuthenticateHandler(AuthenticateHandler handler)
{
    mHandler = std::move(handler);
    if (!mHandler)
        return;
    ++mAuthenticationStarts;
    if (mBehaviour)
        answerSignIn(*mBehaviour);
}

void LocalPlayer::answerSignInsBy(std::optional<SignInBehaviour> behaviour)
{
    mBehaviour = std::move(behaviour);
}

// The step is tied to the player's serial instead of a pointer, because reset may destroy the
// player before the delay ends. Without an application the answer is dropped.
void LocalPlayer::answerLater(uint64_t player, double seconds, std::function<void(LocalPlayer&)> step)
{
    uikit::Application* application = uikit::Application::shared();
    if (!application)
        return;  // no run loop to answer on
    application->performAfterDelay(seconds, [player, step = std::move(step)] {
        // A player of a later reset does not hear an earlier one's answer.
        LocalPlayer* local = LocalPlayer::local();
        if (local && local->mSerialOfPlayer == player)
            step(*local);
    });
}

void LocalPlayer::answerSignIn(const SignInBehaviour& behaviour)
{
    switch (behaviour.answer)
    {
    case SignInAnswer::signedIn:
        // The behaviour is captured by value, since answerSignInsBy may replace mBehaviour before
        // the answer runs. Id and alias are set first, so the handler already sees them.
        answerLater(mSerialOfPlayer, kSignInAnswerSeconds, [behaviour](LocalPlayer& player) {
            player.mPlayerId = behaviour.playerId;
            player.mAlias = behaviour.alias;
            player.completeAuthentication({});
        });
        return;
    case SignInAnswer::cancels:
        answerLater(mSerialOfPlayer, kSignInAnswerSeconds, [](LocalPlayer& player) {
            player.completeAuthentication({nullptr, cancelled()});
        });
        return;
    case SignInAnswer::fails:
        answerLater(mSerialOfPlayer, kSignInAnswerSeconds, [](LocalPlayer& player) {
            player.completeAuthentication(
                {nullptr, Error{kErrorCommunicationsFailure,
                                "The requested operation could not be completed due to an error communicating "
                                "with the server."}});
        });
        return;
    case SignInAnswer::unsupported:
        answerLater(mSerialOfPlayer, kSignInAnswerSeconds, [](LocalPlayer& player) {
            player.completeAuthentication(
                {nullptr, Error{kErrorNotSupported, "The requested operation is not supported on this device."}});
        });
        return;
    case SignInAnswer::noAccount:
        answerLater(mSerialOfPlayer, kSignInAnswerSeconds, [](LocalPlayer& player) {
            // The first of two answers: the screen comes after 0.5 s and the cancellation 2 s
            // later, 2.5 s from the start. The second delay is started from inside the first step,
            // so the handler hears them in that order.
            player.completeAuthentication({&player.mSignInScreen, {}});
            // Nobody signs in: the player closes the screen.
            answerLater(player.mSerialOfPlayer, kSignInScreenSeconds, [](LocalPlayer& closing) {
                closing.completeAuthentication({nullptr, cancelled()});
            });
        });
        return;
    }
}

void LocalPlayer::completeAuthentication(const AuthenticationOutcome& outcome)
{
    // Offering a screen is not yet an outcome, so the state stays as it was. Otherwise no error
    // means signed in, and an error signs the player out. This comes before the handler, which may
    // ask isAuthenticated.
    if (!outcome.screen)
        mAuthenticated = !outcome.error;
    if (mHandler)
    {
        // The handler may replace itself; it runs from a copy.
        const AuthenticateHandler handler = mHandler;
        handler(outcome.screen, outcome.error);
    }
}

void LocalPlayer::loadAchievements(
    const std::function<void(const std::vector<Achievement>&, const OptionalError&)>& done)
{
    // A set error wins over the list, which is kept and answers again once the error is cleared.
    // `done` is called unchecked and must not be empty; the report methods below do accept an
    // empty one.
    if (mAchievementsError)
        done({}, mAchievementsError);
    else
        done(mAchievements, {});
}

void LocalPlayer::loadAchievementDescriptions(
    const std::function<void(const std::vector<AchievementDescription>&, const OptionalError&)>& done)
{
    if (mDescriptionsError)
        done({}, mDescriptionsError);
    else
        done(mDescriptions, {});
}

void LocalPlayer::reportAchievements(const std::vector<Achievement>& achievements,
                                     const std::function<void(const OptionalError&)>& done)
{
    if (!mReportError)
        for (const Achievement& a : achievements)
        {
            // mReported logs each report while mAchievements holds the state per identifier:
            // reporting one at 50 and then 100 leaves two entries in the log and one achievement
            // at 100. A known achievement keeps its `hidden` flag.
            mReported.push_back(a);
            bool known = false;
            for (Achievement& kept : mAchievements)
                if (kept.identifier == a.identifier)
                {
                    kept.percentComplete = a.percentComplete;
                    known = true;
                }
            if (!known)
                mAchievements.push_back(a);
        }
    if (done)
        done(mReportError);
}

void LocalPlayer::reportScores(const std::vector<Score>& scores, const std::function<void(const OptionalError&)>& done)
{
    if (!mReportError)
        mScores.insert(mScores.end(), scores.begin(), scores.end());
    if (done)
        done(mReportError);
}

void LocalPlayer::saveGameData(const std::string& data, const std::string& name,
                               const std::function<void(const std::shared_ptr<SavedGame>&, const OptionalError&)>& done)
{
    if (mSavedGameError)
    {
        done(nullptr, mSavedGameError);
        return;
    }
    // The clock starts at 1000 and moves before use, so the first save is dated 1001 and the next
    // 1002. Saving under an existing name adds another game and replaces none.
    auto game = addSavedGame(name, data, mClock += 1.0);
    done(game, {});
}

void LocalPlayer::fetchSavedGames(const std::function<void(const SavedGameList&, const OptionalError&)>& done)
{
    if (mSavedGameError)
        done({}, mSavedGameError);
    else
        done(mSavedGames, {});
}

void LocalPlayer::loadData(const SavedGame& game,
                           const std::function<void(const std::string&, const OptionalError&)>& done)
{
    if (mSavedGameError)
        done(std::string(), mSavedGameError);
    else
        done(game.data, {});
}

void LocalPlayer::resolveConflictingSavedGames(
    const SavedGameList& conflicts, const std::string& data,
    const std::function<void(const SavedGameList&, const OptionalError&)>& done)
{
    if (mSavedGameError || conflicts.empty())
    {
        // An empty list is refused because the name of the resolved game comes from its first
        // entry.
        done({}, mSavedGameError ? mSavedGameError : OptionalError(Error{1, "nothing to resolve"}));
        return;
    }
    ++mResolves;
    // Copied before mSavedGames changes, as `conflicts` may be a reference to that very list.
    const std::string name = conflicts.front()->name;
    SavedGameList kept;
    for (const auto& game : mSavedGames)
    {
        bool conflicting = false;
        // Games are matched by pointer, not by name, so one of the same name outside `conflicts`
        // stays. With three saved games and two in conflict, one is kept and the resolved one
        // makes two.
        for (const auto& c : conflicts)
            conflicting = conflicting || c == game;
        if (!conflicting)
            kept.push_back(game);
    }
    mSavedGames = kept;
    auto resolved = addSavedGame(name, data, mClock += 1.0);
    done({resolved}, {});
}

void LocalPlayer::setAchievements(std::vector<Achievement> achievements, OptionalError error)
{
    mAchievements = std::move(achievements);
    mAchievementsError = std::move(error);
}

void LocalPlayer::setAchievementDescriptions(std::vector<AchievementDescription> descriptions, OptionalError error)
{
    mDescriptions = std::move(descriptions);
    mDescriptionsError = std::move(error);
}

std::shared_ptr<SavedGame> LocalPlayer::addSavedGame(const std::string& name, const std::string& data,
                                                     std::optional<double> modificationDate)
{
    auto game = std::make_shared<SavedGame>();
    game->name = name;
    game->data = data;
    game->modificationDate = modificationDate;
    // Serials start at 1 and rise with each game added. The list and the caller share the object,
    // so a change made through the returned pointer shows in later fetches.
    game->serial = mNextSerial++;
    mSavedGames.push_back(game);
    return game;
}
}  // namespace gamekit
