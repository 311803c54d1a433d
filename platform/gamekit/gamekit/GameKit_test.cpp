#include "gamekit/GameKit.h"

#include "uikit/Application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using gamekit::LocalPlayer;
using gamekit::SignInAnswer;

class StepClock : public uikit::RunLoopClock
{
public:
    double now() override { return mNow; }
    void waitUntil(double seconds) override { mNow = std::max(mNow, seconds); }
    void advance(double seconds) { mNow += seconds; }

private:
    double mNow = 10.0;
};

// What the authentication handler heard, in order.
struct Heard
{
    bool screen = false;
    int32_t error = 0;  // 0: none
    bool authenticated = false;
    bool operator==(const Heard& o) const
    {
        return screen == o.screen && error == o.error && authenticated == o.authenticated;
    }
};

class SignInTest : public testing::Test
{
protected:
    void SetUp() override { LocalPlayer::reset(true); }
    void TearDown() override { LocalPlayer::reset(true); }

    void signIn()
    {
        player().setAuthenticateHandler([this](void* screen, const gamekit::OptionalError& error) {
            if (screen)
            {
                EXPECT_EQ(screen, &player().signInScreen());
            }
            mHeard.push_back({screen != nullptr, error ? error->code : 0, player().isAuthenticated()});
        });
    }
    // Moves the run loop on and runs what fell due.
    void wait(double seconds)
    {
        mClock.advance(seconds);
        mApplication.drainMainQueue();
    }
    static LocalPlayer& player() { return *LocalPlayer::local(); }

    uikit::ApplicationDelegate mDelegate;
    StepClock mClock;
    uikit::Application mApplication{mDelegate, mClock};
    std::vector<Heard> mHeard;
};

TEST_F(SignInTest, EachBehaviourAnswersOnTheRunLoopAfterTheServicesDelay)
{
    struct Case
    {
        const char* name;
        SignInAnswer answer;
        std::vector<Heard> heard;  // after the first delay
    };
    const Case cases[] = {
        {"signed in", SignInAnswer::signedIn, {{false, 0, true}}},
        {"cancels", SignInAnswer::cancels, {{false, gamekit::kErrorCancelled, false}}},
        {"fails", SignInAnswer::fails, {{false, gamekit::kErrorCommunicationsFailure, false}}},
        {"unsupported", SignInAnswer::unsupported, {{false, gamekit::kErrorNotSupported, false}}},
        {"no account", SignInAnswer::noAccount, {{true, 0, false}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LocalPlayer::reset(true);
        mHeard.clear();
        player().answerSignInsBy(gamekit::SignInBehaviour{c.answer, "G:77", "Vega"});
        signIn();
        wait(gamekit::kSignInAnswerSeconds - 0.01);
        EXPECT_TRUE(mHeard.empty());
        wait(0.01);
        EXPECT_EQ(mHeard, c.heard);
        EXPECT_EQ(player().playerId(), c.answer == SignInAnswer::signedIn ? "G:77" : "G:0001");
        EXPECT_EQ(player().alias(), c.answer == SignInAnswer::signedIn ? "Vega" : "Player");
    }
}

TEST_F(SignInTest, WithoutAnAccountTheSignInScreenIsClosedAndTheSignInCancelled)
{
    player().answerSignInsBy(gamekit::SignInBehaviour{});  // the default: no account
    signIn();
    wait(gamekit::kSignInAnswerSeconds);
    wait(gamekit::kSignInScreenSeconds - 0.01);
    EXPECT_EQ(mHeard, (std::vector<Heard>{{true, 0, false}}));
    wait(0.01);
    EXPECT_EQ(mHeard, (std::vector<Heard>{{true, 0, false}, {false, gamekit::kErrorCancelled, false}}));
    EXPECT_FALSE(player().isAuthenticated());
}

TEST_F(SignInTest, WithoutABehaviourOnlyTheTestAnswersAndAResetPlayerHearsNoEarlierAnswer)
{
    signIn();
    wait(60);
    EXPECT_TRUE(mHeard.empty());
    player().completeAuthentication({});
    EXPECT_EQ(mHeard, (std::vector<Heard>{{false, 0, true}}));

    // A sign-in under way when the device is reset answers nobody.
    LocalPlayer::reset(true);
    mHeard.clear();
    player().answerSignInsBy(gamekit::SignInBehaviour{SignInAnswer::signedIn});
    signIn();
    LocalPlayer::reset(true);
    wait(gamekit::kSignInAnswerSeconds);
    EXPECT_TRUE(mHeard.empty());
    EXPECT_FALSE(player().isAuthenticated());
}

TEST(SignInAnswerTest, TheNamesOfTheFiveAnswers)
{
    const std::pair<const char*, SignInAnswer> names[] = {
        {"signed_in", SignInAnswer::signedIn},   {"cancels", SignInAnswer::cancels},
        {"fails", SignInAnswer::fails},          {"unsupported", SignInAnswer::unsupported},
        {"no_account", SignInAnswer::noAccount},
    };
    for (const auto& [text, answer] : names)
    {
        SignInAnswer parsed = SignInAnswer::fails;
        EXPECT_TRUE(gamekit::parseSignInAnswer(text, parsed)) << text;
        EXPECT_EQ(parsed, answer) << text;
    }
    SignInAnswer parsed = SignInAnswer::fails;
    for (const char* text : {"", "signed-in", "Signed_in", "none", "signed_in "})
        EXPECT_FALSE(gamekit::parseSignInAnswer(text, parsed)) << text;
}
}  // namespace
