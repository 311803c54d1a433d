/*
 * Checks the advisor offers' schedule against a configuration built by each test. The fixture
 * writes the settings into the profile, loads a base so that they take effect and starts with a
 * fresh offer object, which stands for a new run of the game. Tests that need a certain countdown
 * put it in through a saved state, because scheduling a kind would also block the others.
 */
#include "gameAPI/logic/OfferForAdvisor/OfferForAdvisor.h"

#include "core/plist/Plist.h"
#include "gameAPI/logic/testing/EconomyFixture.h"
#include "network/GSProtocol/ServerTime.h"

#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using gameAPI::OfferForAdvisor;

constexpr int64_t kDay = 86400;

// Holds the object under test, the server time taken when the settings were loaded and a capture
// of assertions that lasts for the whole test.
class OfferForAdvisorTest : public EconomyTest
{
protected:
    // The settings with these delays (days) and "is_enabled"; loaded with a base.
    void loadSettings(std::vector<float> delays, int32_t enabled = 1)
    {
        // Drops the configuration of an earlier call, so a test can load different settings one
        // after another.
        mProfile.clear_configs();
        addConfig("offer_for_advisor", [delays, enabled](plist::Elem root) {
            plist::addInt(root, "is_enabled", enabled);
            plist::Elem list = plist::addArray(root, "delay");
            for (float days : delays)
                plist::addFloat(list, nullptr, days);
            plist::addInt(root, "offer_mine_percent", 30);
            plist::addInt(root, "offer_resources_percent", 40);
            plist::addInt(root, "onscreen_time", 12);
        });
        // The configuration comes into force with the base, so this has to come before the
        // settings are read.
        ASSERT_NE(load(), nullptr);
        // A new object also clears the "shown in this run" block, which loading settings alone
        // would leave in place.
        mOffer = OfferForAdvisor();
        mOffer.loadSettings();
        // The tests compare countdowns exactly with this value, so they count on the server time
        // standing still after this point.
        mNow = GSProtocol::getServerTimeCurrent();
    }

    OfferForAdvisor mOffer;
    int64_t mNow = 0;
    zyr_test::AssertCapture mAsserts;
};

TEST_F(OfferForAdvisorTest, CountdownsWalkTheDelaysAndTheLastRepeats)
{
    loadSettings({1, 3, 7});
    EXPECT_TRUE(mOffer.isEnabled());
    EXPECT_EQ(mOffer.getMinePercent(), 30);
    EXPECT_EQ(mOffer.getResoucesPercent(), 40);
    EXPECT_EQ(mOffer.getOnScreenTime(), 12);
    for (int32_t type = 0; type < OfferForAdvisor::numOfferForAdvisorTypes; ++type)
        EXPECT_TRUE(mOffer.isActive(type)) << type;
    // The index moves on after each use and stops at 2, the last of the three delays, so the
    // fourth call waits 7 days again. Each countdown starts from now and not from the end of the
    // previous one.
    const std::pair<int64_t, int32_t> steps[] = {{1, 1}, {3, 2}, {7, 2}, {7, 2}};  // days ahead, next index
    for (const auto& [days, index] : steps)
    {
        mOffer.setCountdown(OfferForAdvisor::oatMine);
        EXPECT_EQ(mOffer.getCountdown(OfferForAdvisor::oatMine), mNow + days * kDay) << days;
        EXPECT_EQ(mOffer.getDelayIndex(OfferForAdvisor::oatMine), index) << days;
    }
    // Once one kind was scheduled, none is offered again in this run.
    for (int32_t type = 0; type < OfferForAdvisor::numOfferForAdvisorTypes; ++type)
        EXPECT_FALSE(mOffer.isActive(type)) << type;
    // Scheduling one kind leaves the countdown of the others at 0; they are held back by the block
    // for the run alone.
    EXPECT_EQ(mOffer.getCountdown(OfferForAdvisor::oatUnits), 0);
    // A kind of 4 or more is refused.
    EXPECT_FALSE(mOffer.isActive(4));
    mOffer.setCountdown(OfferForAdvisor::numOfferForAdvisorTypes);
    // One report from the query and one from the attempt to schedule; both used the index just
    // past the last kind.
    EXPECT_EQ(mAsserts.countExpression("index < mNumElems"), 2);
}

TEST_F(OfferForAdvisorTest, ACountdownInThePastOffersTheKindAgainInANewRun)
{
    loadSettings({0.5f});
    plist::Element* state = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::Elem mine = plist::addDict(state, "oatMine");
    // One kind is due in 100 seconds and one was due a second ago, so only the second may be
    // offered. Nothing has been scheduled yet, so the block for the run does not hide the
    // difference.
    plist::addInt(mine, "countdown", int32_t(mNow + 100));
    plist::Elem units = plist::addDict(state, "oatUnits");
    plist::addInt(units, "countdown", int32_t(mNow - 1));
    ASSERT_TRUE(mOffer.loadState(state));
    EXPECT_FALSE(mOffer.isActive(OfferForAdvisor::oatMine));
    EXPECT_TRUE(mOffer.isActive(OfferForAdvisor::oatUnits));
    EXPECT_TRUE(mOffer.isActive(OfferForAdvisor::oatDron));  // missing: 0, at once
    plist::destroyElement(state);
    mOffer.setCountdown(OfferForAdvisor::oatDron);
    // Half a day is 43200 seconds: the fraction of the delay is kept and not rounded to whole
    // days.
    EXPECT_EQ(mOffer.getCountdown(OfferForAdvisor::oatDron), mNow + kDay / 2);
    EXPECT_EQ(mOffer.getDelayIndex(OfferForAdvisor::oatDron), 0);  // one delay: it repeats
}

TEST_F(OfferForAdvisorTest, ClearingPullsCountdownsBackToTheFirstDelay)
{
    loadSettings({2, 5});
    mOffer.setCountdown(OfferForAdvisor::oatMine);  // 2 days
    mOffer.setCountdown(OfferForAdvisor::oatMine);  // 5 days
    plist::Element* state = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::Elem units = plist::addDict(state, "oatUnits");
    // This wait of 1 day is already shorter than the first delay of 2 days, so clearing must leave
    // it alone. The mine's 5 days must come down to 2.
    plist::addInt(units, "countdown", int32_t(mNow + kDay));
    plist::addInt(units, "delayIndex", 1);
    plist::Elem mine = plist::addDict(state, "oatMine");
    plist::addInt(mine, "countdown", mOffer.getCountdown(OfferForAdvisor::oatMine));
    plist::addInt(mine, "delayIndex", 1);
    ASSERT_TRUE(mOffer.loadState(state));
    plist::destroyElement(state);
    mOffer.clearCountdowns();
    EXPECT_EQ(mOffer.getCountdown(OfferForAdvisor::oatMine), mNow + 2 * kDay);
    EXPECT_EQ(mOffer.getCountdown(OfferForAdvisor::oatUnits), mNow + kDay);
    EXPECT_EQ(mOffer.getCountdown(OfferForAdvisor::oatDron), 0);
    for (int32_t type = 0; type < OfferForAdvisor::numOfferForAdvisorTypes; ++type)
        EXPECT_EQ(mOffer.getDelayIndex(type), 0) << type;
    // Without delays every countdown is cleared.
    loadSettings({});
    EXPECT_FALSE(mOffer.loadState(plist::Elem()));
    mOffer.setCountdown(OfferForAdvisor::oatResouces);
    // With no delays configured the wait is 0 seconds, so the countdown is the current time itself
    // and not 0.
    EXPECT_EQ(mOffer.getCountdown(OfferForAdvisor::oatResouces), mNow);
    mOffer.clearCountdowns();
    EXPECT_EQ(mOffer.getCountdown(OfferForAdvisor::oatResouces), 0);
}

TEST_F(OfferForAdvisorTest, SettingsTakeOnlyAnEnabledOfOneAndTwentyDelays)
{
    // The flag is compared with 1, so another non-zero value such as 2 does not enable the offers.
    const std::pair<int32_t, bool> enabled[] = {{1, true}, {2, false}, {0, false}};
    for (const auto& [value, on] : enabled)
    {
        loadSettings({1}, value);
        EXPECT_EQ(mOffer.isEnabled(), on) << value;
    }
    // One delay more than the list can hold: the first 20 are kept and the extra one is reported
    // once.
    loadSettings(std::vector<float>(21, 1.0f));
    EXPECT_EQ(mOffer.getNumDelays(), OfferForAdvisor::kMaxDelays);
    EXPECT_EQ(mAsserts.countExpression("canAdd()"), 1);
}

TEST_F(OfferForAdvisorTest, TheStateIsSavedAndReadBackUnderTheKindsNames)
{
    loadSettings({1, 3});
    mOffer.setCountdown(OfferForAdvisor::oatResouces);
    mOffer.setNeedShow(OfferForAdvisor::oatResouces);
    EXPECT_EQ(mOffer.getNeedShow(), OfferForAdvisor::oatResouces);
    EXPECT_FALSE(mOffer.saveState(plist::Elem()));
    plist::Element* state = plist::createElement(plist::tDict, nullptr, nullptr);
    ASSERT_TRUE(mOffer.saveState(state));
    // In these reads the default differs from the expected value, so a missing key fails the test
    // and cannot pass by chance.
    EXPECT_EQ(plist::getInt(plist::getElemByPath(state, "oatResouces.countdown"), 0), int32_t(mNow + kDay));
    EXPECT_EQ(plist::getInt(plist::getElemByPath(state, "oatResouces.delayIndex"), -1), 1);
    EXPECT_EQ(plist::getInt(plist::getElemByPath(state, "oatDron.countdown"), -1), 0);
    // One dictionary for each kind and nothing else: the kind marked as needing to be shown is not
    // part of the saved state.
    EXPECT_EQ(plist::getNumElems(state), 4u);
    // Stands for the next run of the game: it takes the countdowns from the state but not the
    // block left by the showing above.
    OfferForAdvisor restored;
    ASSERT_TRUE(restored.loadState(state));
    EXPECT_EQ(restored.getCountdown(OfferForAdvisor::oatResouces), int32_t(mNow + kDay));
    EXPECT_EQ(restored.getDelayIndex(OfferForAdvisor::oatResouces), 1);
    // A fresh run offers the other kinds; this one waits for its day.
    EXPECT_TRUE(restored.isActive(OfferForAdvisor::oatMine));
    EXPECT_FALSE(restored.isActive(OfferForAdvisor::oatResouces));
    plist::destroyElement(state);
}
}  // namespace
