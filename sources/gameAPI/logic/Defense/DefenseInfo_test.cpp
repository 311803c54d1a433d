// The defense-mode record as the profile brings it: its load, its timers on
// the server clock, collecting the reward and resetting the run.
#include "gameAPI/logic/Defense/DefenseInfo.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/HeroPad.h"
#include "gameAPI/logic/heroes/HeroesFixture.h"
#include "network/GSProtocol/ServerTime.h"
#include "testing/LogCapture.h"

#include "defense_mode.pb.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using gameAPI::DefenseInfo;
using gameAPI::HeroPad;
using gameAPI::StarBase;

// The protocol numbers resources one above the game's ResourceWS values, so records built here use
// this constant while the base's own resources are read with RED_CREDITS itself.
constexpr int32_t kProtoRedCredits = ResourceWS::RED_CREDITS + 1;

// The helpers write into mProfile, so a test calls them before it loads the base. After the load,
// the test looks only at the DefenseInfo inside that base.
class DefenseInfoTest : public HeroesTest
{
protected:
    void SetUp() override
    {
        HeroesTest::SetUp();
        // The builder reads mMinHQ through this when it runs. A test that wants another level
        // changes the member, drops the config and adds it again.
        addConfig("defense_mode", [this](plist::Elem root) { plist::addInt(root, "hq_level_required", mMinHQ); });
        // This headquarters just meets the default mMinHQ of 2, so a loaded record is enabled
        // unless a test raises the requirement.
        addHQ(2);
    }

    // The mutable accessor creates the submessage on its first call. A test that never calls
    // record() or a helper built on it therefore loads a profile that has no defense record at
    // all.
    game_logic::defense_mode::DefenseModeData& record() { return *mProfile.mutable_defense_mode_data(); }
    // Each call appends a separate reward entry, and the loaded record gives their sum: 30 and
    // then 10 read back as 40.
    void earn(game_logic::defense_mode::DefenseModeData& data, int32_t credits)
    {
        auto* reward = data.add_rewards();
        reward->set_type(game_logic::resources::ResourceTypeWithoutStorage(kProtoRedCredits));
        reward->set_count(uint32_t(credits));
    }
    // Each call appends one whole result holding a single resource, so results are indexed in the
    // order of the calls.
    void lastResult(int32_t credits)
    {
        auto* reward = record().add_last_results()->add_resources();
        reward->set_type(game_logic::resources::ResourceTypeWithoutStorage(kProtoRedCredits));
        reward->set_count(uint32_t(credits));
    }
    // Health is a fraction where 1.0 is full; a hero with no state also reads back as 1.0.
    void heroState(uint32_t heroType, float health)
    {
        auto* state = record().add_hero_states();
        state->set_hero_type(heroType);
        state->set_health(health);
    }
    static DefenseInfo& defense(StarBase* base) { return base->getDefenseInfo(); }

    int32_t mMinHQ = 2;
};

TEST_F(DefenseInfoTest, TheProfilesRecordLoadsWithItsTimersOnTheServerClock)
{
    // Times are set once the base's answer gave the server time.
    record().set_wave_number(7);
    // This value needs 34 bits, so it would come back as 0 if any step of the load cut the damage
    // down to 32 bits.
    record().set_total_damage(1ull << 33);
    record().set_battle_time_left(300);
    earn(record(), 30);
    earn(record(), 10);
    lastResult(15);
    lastResult(25);
    heroState(1, 0.0f);  // ignored outside a defense base
    // Both times are absolute server seconds, while the getters give what is left of them. The end
    // lies 120 s ahead, nearer than the 300 s of battle time, so the battle's remaining time is
    // capped by the run's.
    record().set_end_time(mNow + 120);
    record().set_reset_progress_time(mNow + 3600);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // The clock may have moved on since mNow while the base loaded, so the expected remainders are
    // worked out from the time read here.
    const int64_t now = GSProtocol::getServerTimeCurrent();
    const DefenseInfo& info = defense(base);
    EXPECT_TRUE(info.isEnabled());
    EXPECT_EQ(info.getWaveNumber(), 7u);
    EXPECT_EQ(info.getTotalDamage(), 1ull << 33);
    EXPECT_EQ(info.getEarnedRedCredits(), 40);
    ASSERT_EQ(info.getNumLastResults(), 2);
    EXPECT_EQ(info.getLastResultRedCreditsCount(1), 25);
    EXPECT_EQ(info.getRemainedTime(), int32_t(mNow + 120 - now));
    EXPECT_EQ(info.getBattleRemainedTime(), int32_t(mNow + 120 - now));  // below the battle's 300 s
    EXPECT_EQ(info.getResetProgressRemainedTime(), int32_t(mNow + 3600 - now));
    EXPECT_EQ(info.getNumHeroHealth(), 0);
    EXPECT_FLOAT_EQ(info.getHeroHealth(1), 1.0f);
    EXPECT_FALSE(info.isFinished());

    // The run finishes on the clock at its end time.
    run(float(mNow + 120 - now) - 2.0f);
    // The clock stands about two seconds before the end time here, so the run must still be open;
    // the next three seconds carry it about one second past.
    EXPECT_FALSE(info.isFinished());
    run(3.0f);
    EXPECT_TRUE(info.isFinished());
    // Past the end both remainders stop at 0 and do not go negative.
    EXPECT_EQ(info.getBattleRemainedTime(), 0);
    EXPECT_EQ(info.getRemainedTime(), 0);
}

TEST_F(DefenseInfoTest, WithoutAnEndTimeOrBelowTheHeadquartersLevelTheRunNeverFinishesByItself)
{
    struct Case
    {
        int32_t minHQ;
        uint32_t endTime;
        bool enabled;
    };
    // The first case is enabled but has no end time. The second has one, but requires level 3 of a
    // level 2 headquarters. Either is enough to keep the clock from finishing the run.
    for (const Case& c : {Case{2, 0, true}, Case{3, 1001, false}})
    {
        mMinHQ = c.minHQ;
        // SetUp has already added this config with the default level, so it is dropped before the
        // one for this case is added.
        dropConfig("defense_mode");
        addConfig("defense_mode", [this](plist::Elem root) { plist::addInt(root, "hq_level_required", mMinHQ); });
        record().set_end_time(c.endTime);
        StarBase* base = loadStarted();
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(defense(base).isEnabled(), c.enabled);
        // Time has to pass before the check, because a run finishes as the clock advances and not
        // on loading.
        run(5.0f);
        EXPECT_FALSE(defense(base).isFinished()) << c.minHQ;
        EXPECT_EQ(defense(base).getRemainedTime(), 0) << c.minHQ;
        EXPECT_EQ(defense(base).getResetProgressRemainedTime(), 0) << c.minHQ;
    }
}

TEST_F(DefenseInfoTest, AProfileWithoutTheRecordLeavesItZeroAndABadLevelSettingIsReportedAndUsed)
{
    // No helper touches the record in this test, so the profile arrives without one. The level of
    // 0 is a setting that the check reports.
    mMinHQ = 0;
    dropConfig("defense_mode");
    addConfig("defense_mode", [this](plist::Elem root) { plist::addInt(root, "hq_level_required", mMinHQ); });
    zyr_test::AssertCapture asserts;
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    EXPECT_FALSE(defense(base).isEnabled());  // not loaded: not checked
    EXPECT_EQ(defense(base).getWaveNumber(), 0u);
    EXPECT_EQ(defense(base).getNumLastResults(), 0);
    // Called directly, the check reports the 0 through its assert and still compares with it: 2 is
    // at least 0, so the mode becomes enabled.
    defense(base).checkHQLevel();
    EXPECT_TRUE(defense(base).isEnabled());
    EXPECT_EQ(asserts.countExpression("minHQ > 0"), 1);
    // With no results even index 0 is out of range; it answers 0 credits and reports once.
    EXPECT_EQ(defense(base).getLastResultRedCreditsCount(0), 0);
    EXPECT_EQ(asserts.countExpression("Invalid index"), 1);
}

TEST_F(DefenseInfoTest, CollectingQueuesItsActionAddsTheCreditsKeepsTheResultAndIsRefusedASecondTime)
{
    record().set_is_finished(true);
    earn(record(), 40);
    lastResult(15);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    DefenseInfo& info = defense(base);
    // The balance is read before collecting, so the test depends on the 40 credits added and not
    // on what the profile starts with.
    const int32_t held = base->getResourcesWS().getCount(ResourceWS::RED_CREDITS);
    ASSERT_TRUE(info.canCollectReward());
    ASSERT_TRUE(info.collectReward());
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::RED_CREDITS), held + 40);
    EXPECT_TRUE(info.isRewardCollected());
    EXPECT_EQ(info.getEarnedRedCredits(), 0);
    // Collecting moves the earned credits to the end of the results: the profile's 15 stays at
    // index 0 and the 40 lands at index 1.
    ASSERT_EQ(info.getNumLastResults(), 2);
    EXPECT_EQ(info.getLastResultRedCreditsCount(1), 40);
    // The capture starts after the successful collect, so the single report counted below belongs
    // to the refused second attempt.
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(info.collectReward());
    EXPECT_EQ(asserts.countExpression("Invalid attempt to collect reward!"), 1);
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::RED_CREDITS), held + 40);
    // One action for two attempts: the refused one queues nothing, just as it adds no credits.
    EXPECT_EQ(names(flushedActions()), std::vector<std::string>{"collect_defense_match_reward"});
}

TEST_F(DefenseInfoTest, AnUnfinishedRunOrAnEmptyRewardCannotBeCollected)
{
    for (bool finished : {false, true})
    {
        // The record outlives each pass, so without clearing it the 5 credits of the first pass
        // would still be there in the second, which needs a finished run with no reward.
        record().Clear();
        record().set_is_finished(finished);
        if (!finished)
            earn(record(), 5);
        StarBase* base = loadStarted();
        ASSERT_NE(base, nullptr);
        zyr_test::AssertCapture asserts;
        EXPECT_FALSE(defense(base).canCollectReward()) << finished;
        EXPECT_FALSE(defense(base).collectReward()) << finished;
        // Asking and then trying to collect give one report between them.
        EXPECT_EQ(asserts.count(), 1u) << finished;
        EXPECT_TRUE(flushedActions().empty()) << finished;
    }
}

TEST_F(DefenseInfoTest, ResettingQueuesItsActionAndZeroesTheRecord)
{
    record().set_wave_number(9);
    record().set_total_damage(500);
    record().set_battle_time_left(300);
    record().set_is_finished(true);
    record().set_reward_collected(true);
    // Every field the reset has to zero is given a non-zero value first, so a field it left alone
    // would show up below.
    record().set_end_time(2000);
    record().set_reset_progress_time(3000);
    earn(record(), 5);
    lastResult(15);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    DefenseInfo& info = defense(base);
    info.resetProgress();
    EXPECT_EQ(names(flushedActions()), std::vector<std::string>{"downgrade_defense_progress"});
    EXPECT_EQ(info.getWaveNumber(), 0u);
    EXPECT_EQ(info.getTotalDamage(), 0u);
    EXPECT_EQ(info.getBattleDuration(), 0u);
    EXPECT_FALSE(info.isFinished());
    EXPECT_FALSE(info.isRewardCollected());
    EXPECT_EQ(info.getEndTime(), 0);
    EXPECT_EQ(info.getEarnedRedCredits(), 0);
    EXPECT_EQ(info.getNumLastResults(), 0);
    EXPECT_EQ(info.getResetProgressRemainedTime(), 0);
    // The reset clears the run's progress but not the headquarters check, so the mode stays
    // enabled without another load.
    EXPECT_TRUE(info.isEnabled());
}

TEST_F(DefenseInfoTest, OnADefenseBaseTheHeroHealthLoadsAndFallenHeroesLeaveTheirPads)
{
    // SetUp put the headquarters in as building 0, and the heroes are stored inside it.
    game_logic::builds::Build* hq = mProfile.mutable_star_base()->mutable_buildings(0);
    addHero(hq, 1, 2, 1, {{0}});
    addHero(hq, 0, 2, 1, {{0}});
    addPad(kPad, 1);
    addPad(4, 0);
    // Hero 1 stands on kPad and hero 0 on pad 4. Only hero 1 is at zero health, so kPad must end
    // up empty while pad 4 keeps its hero.
    heroState(1, 0.0f);
    heroState(0, 0.5f);
    // The states are read because of this mode; the same kind of record loaded for the own base
    // gives no hero health.
    StarBase* base = load(game_logic::profile_data::MODE_DEFENSE);
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(base->isDefenseBase());
    EXPECT_EQ(defense(base).getNumHeroHealth(), 2);
    EXPECT_FLOAT_EQ(defense(base).getHeroHealth(0), 0.5f);
    // Hero 2 has no state in the record, and a missing state counts as full health.
    EXPECT_FLOAT_EQ(defense(base).getHeroHealth(2), 1.0f);
    EXPECT_EQ(static_cast<HeroPad*>(base->getBuildingByUID(kPad))->getHeroesSize(), 0);
    EXPECT_EQ(static_cast<HeroPad*>(base->getBuildingByUID(4))->getHeroesSize(), 1);
}
TEST_F(DefenseInfoTest, AHeroHasFallenAtAHealthOfOneThousandthOrLess)
{
    struct Case
    {
        float health;
        bool fallen;
    };
    // The float nearest to 0.001 is a little above 0.001, so it still stands.
    const Case cases[] = {
        {0.0f, true}, {std::nextafter(0.001f, 0.0f), true}, {0.001f, false}, {0.0011f, false}, {1.0f, false},
    };
    game_logic::builds::Build* hq = mProfile.mutable_star_base()->mutable_buildings(0);
    addHero(hq, 1, 2, 1, {{0}});
    addPad(kPad, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.health);
        // States are appended, so the one from the previous case has to go before the next is
        // added. The hero and the pad are set up once, outside the loop.
        record().clear_hero_states();
        heroState(1, c.health);
        StarBase* base = load(game_logic::profile_data::MODE_DEFENSE);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(static_cast<HeroPad*>(base->getBuildingByUID(kPad))->getHeroesSize(), c.fallen ? 0 : 1);
    }
}
}  // namespace
