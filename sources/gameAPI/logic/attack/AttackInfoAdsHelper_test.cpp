// The attack's video boosts: which battle ad applies, its eligibility rules,
// the bonuses, the "watch_video" actions and the times from the server.
#include "gameAPI/logic/attack/AttackInfoAdsHelper.h"

#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/attack/testing/AttackFixture.h"
#include "gameAPI/profile/AdsSegment.h"
#include "testing/LogCapture.h"

#include "pvp_match.pb.h"
#include "video.pb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
using gameAPI::AttackInfoAdsHelper;
using gameAPI::StarBase;
using qor_test::PostedAction;

// Tests build an "ad" config with setAdConfig, load an attack whose account age they pick with
// loadWithInstall, then ask the helper of that session for its answers. Boosts that post actions
// are read back through videoActions.
class AttackAdsTest : public qor_test::AttackTest
{
protected:
    // The "ad" config with a battle ad under "forced_ads" and, when given, a
    // segment list; each battle ad is enabled unless `edit` changes it.
    void setAdConfig(const std::function<void(plist::Elem forced)>& edit,
                     const std::function<void(plist::Elem segments)>& segments = nullptr)
    {
        // Dropping the config first lets a test call setAdConfig again: the second call replaces
        // the first one's ads instead of adding to them.
        dropConfig("ad");
        addConfig("ad", [&](plist::Elem root) {
            plist::Elem battle = plist::addDict(plist::addDict(root, "forced_ads"), "battle_ads");
            for (const char* name :
                 {"power_up_army_ads", "extra_life_for_heroes_ads", "multiplication_of_resources_ads",
                  "multiplication_of_medals_and_points_ads", "instant_training_ads"})
            {
                plist::Elem ad = plist::addDict(battle, name);
                plist::addBool(ad, "is_enabled", true);
                // The hour is 3600 s, so the install ages used below fall clearly past it (7200),
                // short of it (1800) and exactly on it (3600).
                plist::addString(ad, "cooldown_from_install", "1h");
            }
            // The three percentages differ so that a mix-up of ads would show: 20 gives a
            // multiplier of 1.2, 50 adds half the loot and 25 adds a quarter of the medals.
            plist::addInt(plist::getElem(battle, "power_up_army_ads"), "percentage_of_power_up", 20);
            plist::addInt(plist::getElem(battle, "multiplication_of_resources_ads"), "increase_percent", 50);
            plist::addInt(plist::getElem(battle, "multiplication_of_medals_and_points_ads"), "increase_percent", 25);
            // The edit runs after the defaults are in place, so it can override a key or remove a
            // whole ad. It receives the "battle_ads" dictionary, not the root.
            if (edit)
                edit(battle);
            // Without a segments callback the "forced_ads_by_segments" key is absent altogether,
            // which is a different case from an empty list.
            if (segments)
                segments(plist::addArray(root, "forced_ads_by_segments"));
        });
    }

    // The install `installedAgo` seconds before the server's time, at 1 at the earliest.
    int64_t installTime(int64_t installedAgo) const { return std::max<int64_t>(1, int64_t(mNow) - installedAgo); }
    StarBase* loadWithInstall(int64_t installedAgo)
    {
        // The timestamp field is unsigned, so a negative install time would wrap to a huge one.
        // The floor of 1 in installTime prevents that and also keeps the time from being zero.
        attack()->mutable_player_info()->set_account_creation_timestamp(uint32_t(installTime(installedAgo)));
        return loadAttack();
    }

    // Takes the attack actions posted so far and keeps the "watch_video" ones in their posting
    // order. Actions of other names are lost to later calls, so a test needing both must read
    // attackActions itself.
    std::vector<PostedAction> videoActions()
    {
        std::vector<PostedAction> out;
        for (PostedAction& action : attackActions())
            if (action.name == "watch_video")
                out.push_back(action);
        return out;
    }
};

TEST_F(AttackAdsTest, TheBattleAdRulesDecideEligibility)
{
    struct Case
    {
        const char* what;
        std::function<void(plist::Elem)> edit;
        int64_t installedAgo;
        bool usable;
    };
    // An install exactly 3600 s old is already usable, so the cooldown's end is inclusive. The
    // last two rows use an old install, which leaves the config as the only reason for refusal.
    const Case cases[] = {
        {"enabled, installed long ago", nullptr, 7200, true},
        {"installed too recently", nullptr, 1800, false},
        {"just at the install cooldown", nullptr, 3600, true},
        {"switched off",
         [](plist::Elem b) { plist::addBool(plist::getElem(b, "power_up_army_ads"), "is_enabled", false); }, 7200,
         false},
        {"no such battle ad", [](plist::Elem b) { plist::removeElem(b, "power_up_army_ads"); }, 7200, false},
    };
    for (const Case& c : cases)
    {
        // Each case writes its config and loads a fresh session, so no boost state passes from one
        // row to the next.
        setAdConfig(c.edit);
        StarBase* base = loadWithInstall(c.installedAgo);
        ASSERT_NE(base, nullptr) << c.what;
        const AttackInfoAdsHelper& ads = AttackInfoAdsHelper::of(&base->getAttackInfo());
        EXPECT_EQ(ads.getInstallTime(), uint64_t(installTime(c.installedAgo))) << c.what;
        EXPECT_EQ(ads.canEnablePowerUp(), c.usable) << c.what;
    }
}

TEST_F(AttackAdsTest, APayerSeesABattleAdOnlyWhenItIsEnabledForPayers)
{
    setAdConfig(nullptr);
    // The purchase is marked once and not again before the second load, so the second half relies
    // on the mark outliving a load.
    gameAPI::profile::setPurchasedInSession();
    StarBase* base = loadWithInstall(7200);
    ASSERT_NE(base, nullptr);
    EXPECT_FALSE(AttackInfoAdsHelper::of(&base->getAttackInfo()).canEnablePowerUp());
    // The payer key is added beside "is_enabled", which stays true. In the first half that general
    // switch alone was not enough for a payer.
    setAdConfig(
        [](plist::Elem b) { plist::addBool(plist::getElem(b, "power_up_army_ads"), "is_enabled_for_payers", true); });
    base = loadWithInstall(7200);
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(AttackInfoAdsHelper::of(&base->getAttackInfo()).canEnablePowerUp());
}

TEST_F(AttackAdsTest, TheSegmentsEntryReplacesTheForcedAdsEvenWithoutTheBattleAd)
{
    // Segment 0 holds only the fast construction, switched off.
    setAdConfig(nullptr, [](plist::Elem segments) {
        // A null key appends an unnamed dictionary to the array, so this becomes entry 0, the one
        // that ad segment 0 selects.
        plist::Elem ad =
            plist::addDict(plist::addDict(plist::addDict(segments, nullptr), "battle_ads"), "instant_training_ads");
        plist::addBool(ad, "is_enabled", false);
    });
    StarBase* base = loadWithInstall(7200);
    ASSERT_NE(base, nullptr);
    // No own profile gave a segment yet: the general rules hold.
    EXPECT_EQ(gameAPI::profile::getAdSegment(), -1);
    EXPECT_TRUE(AttackInfoAdsHelper::of(&base->getAttackInfo()).canUseFastConstruction());
    EXPECT_EQ(AttackInfoAdsHelper::getInfo_PowerUpPercent(), 20);

    // An own profile of segment 0, then the attack again.
    mProfile.set_ads_segment(0);
    ASSERT_NE(load(), nullptr);
    EXPECT_EQ(gameAPI::profile::getAdSegment(), 0);
    // The same profile message serves both loads, so its mode is set to attack before the next
    // one.
    mProfile.set_mode(game_logic::profile_data::MODE_ATTACK);
    base = loadWithInstall(7200);
    ASSERT_NE(base, nullptr);
    const AttackInfoAdsHelper& ads = AttackInfoAdsHelper::of(&base->getAttackInfo());
    EXPECT_FALSE(ads.canUseFastConstruction());
    EXPECT_FALSE(ads.canEnablePowerUp());  // absent from the segment's entry
    // An ad missing from the segment's entry reads as no boost, percent 0 and multiplicator 1.0,
    // instead of falling back to the 20 and 50 percent under "forced_ads".
    EXPECT_EQ(AttackInfoAdsHelper::getInfo_PowerUpPercent(), 0);
    EXPECT_FLOAT_EQ(AttackInfoAdsHelper::getInfo_ResourcesAdsMultiplicator(), 1.0f);
}

TEST_F(AttackAdsTest, EachBoostSendsItsVideoAndTheBonusesFollowTheConfig)
{
    setAdConfig(nullptr);
    StarBase* base = loadWithInstall(7200);
    ASSERT_NE(base, nullptr);
    AttackInfoAdsHelper& ads = AttackInfoAdsHelper::of(&base->getAttackInfo());
    // Both results are thrown away on purpose: they clear what loading left behind, so the checks
    // below see just this test's actions and script calls.
    attackActions();
    journal();

    EXPECT_EQ(ads.calcBonusResource(1000), 0);  // not enabled yet
    EXPECT_FLOAT_EQ(ads.getPowerUpMultiplier(), 1.0f);
    ads.enablePowerUp();
    EXPECT_TRUE(ads.isPowerUpEnabled());
    // 20 percent gives 1 + 20 / 100 = 1.2.
    EXPECT_FLOAT_EQ(ads.getPowerUpMultiplier(), 1.2f);
    ads.enableResources();
    ads.enableMedalsAndPoints();
    // Half of 1001 is 500.5 and comes out as 500; below, a quarter of 10 is 2.5 and comes out as
    // 2. A negative amount gives 0, not a negative bonus.
    EXPECT_EQ(ads.calcBonusResource(1001), 500);
    EXPECT_EQ(ads.calcBonusResource(0), 0);
    EXPECT_EQ(ads.calcBonusResource(-40), 0);
    EXPECT_EQ(ads.calcBonusMedalsAndPoints(10), 2);
    ads.useFastConstruction();
    // No frame is pumped before this check, so the scripts are told within the call itself,
    // without waiting for the server.
    EXPECT_EQ(journal(), "onUnitsRecreationFinish true");
    ads.useForceVideoAfterBattle("forced-9");

    const std::vector<PostedAction> actions = videoActions();
    // This must be an ASSERT: the loop below indexes the five expected pairs by the number of
    // actions.
    ASSERT_EQ(actions.size(), 5u);
    const std::pair<const char*, const char*> expected[] = {
        {"i:5", "s:"}, {"i:2", "s:"}, {"i:3", "s:"}, {"i:4", "s:"}, {"i:1", "s:forced-9"}};
    for (size_t i = 0; i < actions.size(); ++i)
    {
        // The vectors compare in order, so "video_type" has to come before "video_id". The four
        // boosts carry an empty id, and the forced video passes on the one it was given.
        const std::vector<std::pair<std::string, std::string>> args = {{"video_type", expected[i].first},
                                                                       {"video_id", expected[i].second}};
        EXPECT_EQ(actions[i].args, args) << i;
    }
}

TEST_F(AttackAdsTest, HeroRestoreIsKeptPerTypeAndBadTypesTouchNothing)
{
    setAdConfig(nullptr);
    StarBase* base = loadWithInstall(7200);
    ASSERT_NE(base, nullptr);
    AttackInfoAdsHelper& ads = AttackInfoAdsHelper::of(&base->getAttackInfo());
    attackActions();
    EXPECT_EQ(ads.getHeroesRestoreState(1), AttackInfoAdsHelper::hrsCanUse);
    ads.markHeroAsRestored(1);
    EXPECT_EQ(ads.getHeroesRestoreState(1), AttackInfoAdsHelper::hrsAlreadyUsed);
    EXPECT_EQ(ads.getHeroesRestoreState(0), AttackInfoAdsHelper::hrsCanUse);
    // 3 is one past the last type. The negative types must fail the same assertion, which a plain
    // signed comparison with the type count would let through.
    for (int32_t bad : {3, -1, -2147483647 - 1})
    {
        // A new capture per type restarts the count, so 2 means one failure from the getter and
        // one from the mark.
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(ads.getHeroesRestoreState(bad), AttackInfoAdsHelper::hrsCantUse) << bad;
        ads.markHeroAsRestored(bad);
        EXPECT_EQ(asserts.countExpression("heroType < Hero::Type::numTypes"), 2) << bad;
    }
    // Every mark sends its video, the refused ones too.
    EXPECT_EQ(videoActions().size(), 4u);

    // Without a usable battle ad every type answers "can't use".
    setAdConfig(
        [](plist::Elem b) { plist::addBool(plist::getElem(b, "extra_life_for_heroes_ads"), "is_enabled", false); });
    // The new load brings a new helper, so type 0 is judged by the changed config and not by marks
    // made above.
    base = loadWithInstall(7200);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(AttackInfoAdsHelper::of(&base->getAttackInfo()).getHeroesRestoreState(0),
              AttackInfoAdsHelper::hrsCantUse);
}

TEST_F(AttackAdsTest, TheFinishAnswersVideosSetTheLastWatchTimesThatTheCooldownReads)
{
    setAdConfig([](plist::Elem b) {
        plist::addString(plist::getElem(b, "multiplication_of_resources_ads"), "cooldown", "1h");
        // No cooldown key: usable right after a video.
    });
    StarBase* base = loadWithInstall(7200);
    ASSERT_NE(base, nullptr);
    gameAPI::AttackInfo& info = base->getAttackInfo();
    // Resources and medals share the age of 600 s, so their different answers below can come only
    // from the cooldown key. The type 5 record must not disturb the three times that are read.
    for (auto [type, ago] : {std::pair{2, 600}, std::pair{3, 600}, std::pair{4, 100}, std::pair{5, 50}})
    {
        // The records go in after the attack is loaded, because it is the answer to the finish
        // that carries them to the helper.
        game_logic::video::VideoInfo* video = mMatch.mutable_player_video()->add_videos();
        video->set_video_type(game_logic::video::VideoType(type));
        video->set_last_watch_time(uint32_t(mNow - ago));
    }
    ASSERT_TRUE(toBattle(info));
    ASSERT_TRUE(info.finishBattle("done"));
    ASSERT_TRUE(pumpUntil([&] { return info.getStatus() == gameAPI::AttackInfo::sFinished; }));
    const AttackInfoAdsHelper& ads = AttackInfoAdsHelper::of(&info);
    EXPECT_EQ(ads.getResourcesLastWatch(), uint64_t(mNow - 600));
    EXPECT_EQ(ads.getMedalsLastWatch(), uint64_t(mNow - 600));
    EXPECT_EQ(ads.getFastConstructionLastWatch(), uint64_t(mNow - 100));
    EXPECT_FALSE(ads.canEnableResources());       // 10 min of the hour's cooldown
    EXPECT_TRUE(ads.canEnableMedalsAndPoints());  // no cooldown key
    EXPECT_TRUE(ads.canUseFastConstruction());
    // A watch exactly 3600 s ago is usable again, so this cooldown's end is inclusive just like
    // the install one.
    EXPECT_TRUE(ads.canUseBattleAd("multiplication_of_resources_ads", int64_t(mNow) - 3600));
}
}  // namespace
