/*
 * Runs the social service inside a real FacebookCenter and reads the results from the shared
 * SocialClient. Consent answers come from gConsent through a callback that a test installs before
 * it builds the centre, because setup reads them at that moment.
 */
#include "ios/services/FacebookServiceDefault.h"

#include "core/PlatformCallbacks.h"
#include "ios/app/ZyrViewController.h"
#include "ios/services/social/FacebookCenter.h"
#include "services/SocialClient.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Indexed by consent flag. The service under test reads entries 0 and 2.
uint8_t gConsent[5] = {};
int32_t answerConsent(int32_t flag, uint8_t* out)
{
    // An unknown flag returns 0 and leaves *out as the caller set it.
    if (flag < 0 || flag > 4)
        return 0;
    *out = gConsent[flag];
    return 1;
}

int gCompletions = 0;
void countCompletion(bool, const uint8_t*, uint32_t)
{
    ++gCompletions;
}

class FacebookServiceDefaultTest : public testing::Test
{
protected:
    void SetUp() override
    {
        services::SocialClient::shared().clear();
        for (uint8_t& flag : gConsent)
            flag = 0;
        gCompletions = 0;
    }
    // The callback slot is global, so it is emptied to keep answerConsent out of later tests.
    void TearDown() override { platform::setConsentGetFlag(nullptr); }

    std::unique_ptr<zyr_ios::FacebookCenter> makeCenter()
    {
        return std::make_unique<zyr_ios::FacebookCenter>(FacebookServiceDefault::create(), zyr_ios::LaunchOptions{},
                                                         &mRoot);
    }
    uikit::ViewController mRoot;
};

TEST_F(FacebookServiceDefaultTest, SetupStartsTheClientAndTrackingFollowsConsentWhenRequired)
{
    // slot says whether the consent callback is installed; tracking lists the values expected to
    // reach the client, empty when the setter must not be called.
    struct Case
    {
        bool slot;
        uint8_t required;
        uint8_t accepted;
        std::vector<bool> tracking;
    };
    const Case cases[] = {
        {false, 0, 0, {}},  // no analytics centre: consent is not required
        {true, 0, 1, {}},   // not required: the client's own default stays
        {true, 1, 1, {true}},
        {true, 1, 0, {false}},
    };
    for (const Case& c : cases)
    {
        // Gives each consent pair its own number in a failure: required 1 with accepted 0 shows as
        // 2, and both set as 3.
        SCOPED_TRACE(int(c.required) * 2 + c.accepted);
        // The client is shared, so without this the launch count would grow with each case.
        services::SocialClient::shared().clear();
        platform::setConsentGetFlag(c.slot ? answerConsent : nullptr);
        gConsent[0] = c.required;
        gConsent[2] = c.accepted;
        auto center = makeCenter();
        EXPECT_EQ(services::SocialClient::shared().launches(), 1u);
        EXPECT_EQ(services::SocialClient::shared().advertiserTracking(), c.tracking);
        // The cast holds because makeCenter() hands the centre a FacebookServiceDefault.
        auto* service = static_cast<FacebookServiceDefault*>(center->service());
        EXPECT_EQ(service->delegate(), center.get());
        EXPECT_EQ(service->rootVC(), &mRoot);
    }
}

TEST_F(FacebookServiceDefaultTest, EveryActionIsRefusedAndTheCentreWaitsForTheNextActivation)
{
    auto center = makeCenter();
    EXPECT_FALSE(platform::socialLogin(countCompletion));
    // Even a refused login blocks further actions until the next activation.
    EXPECT_FALSE(center->canChangeAction());
    EXPECT_FALSE(platform::socialLogout(countCompletion));
    EXPECT_FALSE(platform::socialShare("link", "text", countCompletion));
    center->onActivate();
    EXPECT_EQ(services::SocialClient::shared().activations(), 1u);
    EXPECT_TRUE(center->canChangeAction());
    // The centre accepts actions again here, so this refusal comes from the service's own share().
    EXPECT_FALSE(platform::socialShare("link", "text", countCompletion));
    // Refusals are told by the return value alone; the callback is not called.
    EXPECT_EQ(gCompletions, 0);

    // URLs go to the social client, which takes its own scheme only.
    EXPECT_TRUE(center->handleOpenURL(nullptr, "fb:authorize", ""));
    EXPECT_FALSE(center->handleOpenURL(nullptr, "https://example.invalid/", ""));
    // The refused address counts too, since both were passed on to the client.
    EXPECT_EQ(services::SocialClient::shared().openedURLs().size(), 2u);
}
}  // namespace
