/*
 * Checks the shield's counters against profile records, update steps and purchases, mostly on a
 * base loaded through the fixture. A test first fills the fixture's profile, then loads the base,
 * since the shield takes its state from the records at load. Refusals are checked in two ways: by
 * the returned value and by counting the captured assertion texts. The countdown test instead
 * drives shields of its own, so that the steps it lists are the only time they see.
 */
#include "gameAPI/logic/Shield/Shield.h"

#include "gameAPI/logic/Garbage/testing/PlacedObjectsFixture.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
using game_logic::profile_data::StarBaseMode;
using gameAPI::Shield;
using gameAPI::StarBase;

constexpr int32_t kDay = 86400;

class ShieldTest : public qor_test::PlacedObjectsTest
{
protected:
    // Adds a headquarters on every call, before the load; the mode decides whether the base may be
    // changed.
    StarBase* loadOwn(StarBaseMode mode = game_logic::profile_data::MODE_OWN)
    {
        addHeadquarters(1);
        return load(mode);
    }
};

TEST_F(ShieldTest, TheLongestActiveRecordGivesRemainingAndFullAndEachTypeKeepsItsOwn)
{
    addShield(Shield::stOneDay, true, 1000, 4600, 0);
    // 8200 - 1000 = 7200 seconds, the longest of the active records, so it's the one expected as
    // remaining and full time below.
    addShield(Shield::stTwoDays, true, 1000, 8200, 50);
    addShield(Shield::stWeek, false, 1000, 900000, 70);     // not active: only its reload counts
    addShield(Shield::stAfterBattle, true, 5000, 4000, 0);  // ends before it starts: nothing left
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    const Shield& shield = base->getShield();
    EXPECT_TRUE(shield.isActive());
    EXPECT_EQ(shield.getRemainedTime(), 7200);
    EXPECT_EQ(shield.getFullTime(), 7200);
    EXPECT_EQ(shield.getRemainedTimeByType(Shield::stOneDay), 3600);
    EXPECT_EQ(shield.getRemainedTimeByType(Shield::stTwoDays), 7200);
    EXPECT_EQ(shield.getRemainedTimeByType(Shield::stWeek), 0);
    EXPECT_EQ(shield.getRemainedTimeByType(Shield::stAfterBattle), 0);
    EXPECT_EQ(shield.getReloadTime(Shield::stTwoDays), 50);
    EXPECT_EQ(shield.getReloadTime(Shield::stWeek), 70);
    // Starts capturing only here, so the count of 2 belongs to the two calls with a kind outside
    // the table, one above it and one below.
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(shield.getReloadTime(4), -1);
    EXPECT_EQ(shield.getRemainedTimeByType(-1), -1);
    EXPECT_EQ(asserts.countExpression("shieldType < numShieldTypes"), 2);
}

TEST_F(ShieldTest, TheCountdownTakesOneWholeSecondACallAndItsEndStartsEveryReload)
{
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    struct Case
    {
        const char* what;
        std::vector<float> updates;
        int32_t remaining;  // of 3 seconds
    };
    // Each case starts at 3 seconds. In the fourth, 2.5 counts one second and leaves 1.5, the next
    // call counts another and leaves 0.5, and the last two find less than a second: 1 remains.
    const Case cases[] = {
        {"a fraction counts nothing", {0.4f, 0.5f}, 3},
        {"fractions gather", {0.4f, 0.4f, 0.4f}, 2},
        {"a long gap counts once", {10}, 2},
        {"and is caught up later", {2.5f, 0, 0, 0}, 1},
        {"one second a call", {1, 1}, 1},
        {"to the end", {1, 1, 1, 1}, 0},
    };
    for (const Case& c : cases)
    {
        // A fresh shield for each case, so no gathered fraction carries over from the case before.
        Shield shield(base);
        // Without this the records of earlier cases would pile up in the shared profile.
        mProfile.clear_shields();
        addShield(Shield::stOneDay, true, 0, 3, 0);
        ASSERT_TRUE(shield.load(&mProfile));
        for (float seconds : c.updates)
            shield.update(seconds);
        EXPECT_EQ(shield.getRemainedTime(), c.remaining) << c.what;
        // The full time stays at the loaded 3 seconds however far the countdown has gone, even at
        // 0.
        EXPECT_EQ(shield.getFullTime(), 3) << c.what;
        if (c.remaining > 0)
        {
            // Only checked while time remains, because reaching 0 starts the reload of this kind
            // too.
            EXPECT_EQ(shield.getReloadTime(Shield::stWeek), 0) << c.what;
        }
    }
    // At 0 every type reloads, also those never bought.
    Shield shield(base);
    mProfile.clear_shields();
    addShield(Shield::stOneDay, true, 0, 1, 0);
    shield.load(&mProfile);
    shield.update(1);
    EXPECT_FALSE(shield.isActive());
    // Exactly the configured value: the call that ends the shield lowers the old reloads first and
    // then sets the new ones.
    EXPECT_EQ(shield.getReloadTime(Shield::stOneDay), 2 * kDay);
    EXPECT_EQ(shield.getReloadTime(Shield::stTwoDays), 3 * kDay);
    EXPECT_EQ(shield.getReloadTime(Shield::stWeek), 7 * kDay);
    EXPECT_EQ(shield.getReloadTime(Shield::stAfterBattle), kDay);
    EXPECT_EQ(shield.getRemainedTimeByType(Shield::stOneDay), 0);
    // The shield is already over, yet the reload still loses a second.
    shield.update(1);
    EXPECT_EQ(shield.getReloadTime(Shield::stOneDay), 2 * kDay - 1);
}

TEST_F(ShieldTest, PurchasesAreRefusedForTheBattleTypeOtherBasesReloadingTypesAndMissingCrystals)
{
    // Between the two prices below: 15 pays for the one-day kind at 10 but not for the two-day
    // kind at 20.
    mProfile.mutable_player_info()->set_crystals(15);
    addShield(Shield::stWeek, false, 0, 0, 5);
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    zyr_test::AssertCapture asserts;
    const Shield& shield = base->getShield();
    EXPECT_FALSE(shield.canPurchase(Shield::stAfterBattle));
    // Past the table, so it has to be refused before the kind is used as an index.
    EXPECT_FALSE(shield.canPurchase(4));
    EXPECT_EQ(asserts.countExpression("shieldType < numShieldTypes && mStarBase && shieldType != stAfterBattle"), 2);
    EXPECT_TRUE(shield.canPurchase(Shield::stOneDay));    // 10
    EXPECT_FALSE(shield.canPurchase(Shield::stTwoDays));  // 20
    mProfile.mutable_player_info()->set_crystals(1000);
    // The crystals are read at load, so the changed profile needs a new base, and the old pointer
    // is replaced.
    base = loadOwn();
    EXPECT_FALSE(base->getShield().canPurchase(Shield::stWeek));  // reloading, whatever the crystals
    asserts.clear();
    EXPECT_FALSE(base->getShield().purchase(Shield::stWeek));
    // The running reload is refused without a report of its own; the one assertion comes from
    // purchase.
    EXPECT_EQ(asserts.countExpression("can"), 1);

    *mProfile.mutable_guest_mode_data()->mutable_player_info() = mProfile.player_info();
    StarBase* guest = loadOwn(game_logic::profile_data::MODE_GUEST);
    ASSERT_NE(guest, nullptr);
    asserts.clear();
    // Refused because a guest base can't be changed, before reload or price is looked at.
    EXPECT_FALSE(guest->getShield().canPurchase(Shield::stOneDay));
    EXPECT_EQ(asserts.countExpression("mStarBase->canChange()"), 1);
    // None of the refused attempts may have sent an action to the server.
    EXPECT_TRUE(actionLines().empty());
}

TEST_F(ShieldTest, APurchaseAddsItsDurationStartsItsReloadTellsTheServerAndPays)
{
    mProfile.mutable_player_info()->set_crystals(100);
    // An hour is still running, which shows that a purchase extends the shield instead of
    // replacing it: 3600 + 172800 = 176400 seconds.
    addShield(Shield::stOneDay, true, 0, 3600, 0);
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    Shield& shield = base->getShield();
    ASSERT_TRUE(shield.purchase(Shield::stTwoDays));
    EXPECT_EQ(shield.getRemainedTime(), 3600 + 2 * kDay);
    EXPECT_EQ(shield.getFullTime(), 3600 + 2 * kDay);
    // The bought kind gets the new total, including the hour that came from the one-day record.
    EXPECT_EQ(shield.getRemainedTimeByType(Shield::stTwoDays), 3600 + 2 * kDay);
    EXPECT_EQ(shield.getReloadTime(Shield::stTwoDays), 3 * kDay);
    // 100 crystals less the price of 20.
    EXPECT_EQ(base->getCrystals(), 80);
    EXPECT_FALSE(shield.canPurchase(Shield::stTwoDays));
    // The kind's value is 1 and goes out as 2, the protocol's numbering.
    EXPECT_EQ(actionLines(), std::vector<std::string>{"shield_purchase shield_type=2"});
}

TEST_F(ShieldTest, TheConfigurationQueriesInSecondsAndCrystals)
{
    ASSERT_NE(loadOwn(), nullptr);
    EXPECT_EQ(Shield::getDuration(Shield::stOneDay), kDay);
    EXPECT_EQ(Shield::getConfigReloadTime(Shield::stWeek), 7 * kDay);
    EXPECT_EQ(Shield::getCrystalCost(Shield::stWeek), 50);
    EXPECT_STREQ(Shield::getTypeName(Shield::stAfterBattle), "after_battle");
    zyr_test::AssertCapture asserts;
    EXPECT_STREQ(Shield::getTypeName(4), "");
    EXPECT_EQ(Shield::getDuration(4), 0);
    // One report from getTypeName itself and one from getDuration, which looks up the name on its
    // way to the configuration.
    EXPECT_EQ(asserts.countExpression("shieldType < numShieldTypes"), 2);
    // Only getDuration gets as far as the configuration, where no entry is found for the kind.
    EXPECT_EQ(asserts.countExpression("attr.isValid()"), 1);
}
}  // namespace
