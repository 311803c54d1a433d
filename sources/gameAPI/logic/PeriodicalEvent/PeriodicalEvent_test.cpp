// The periodical event as each base reads it: the window and the show flag,
// the texts of the interface language, the reward items, the automatic
// attack record of the event base, the manual attack in single precision,
// and the finish window.
#include "gameAPI/logic/PeriodicalEvent/PeriodicalEvent.h"
#include "gameAPI/logic/Missions/StarBaseMissions.h"

#include "common/localization/Localization.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/Missions/MissionsFixture.h"
#include "gameAPI/logic/artifacts/Artifact.h"
#include "tools/GameRestartChecker/GameRestartChecker.h"

#include "periodic_event.pb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using gameAPI::PeriodicalEvent;
using gameAPI::PlayerRewardItem;
using gameAPI::StarBase;
using namespace qor_test;
namespace pe = game_logic::periodic_event;

// Tests edit mProfile through the helpers and then load a base from it. Because the profile
// message is kept between loads inside a test, a field set for one base is still there for the
// next unless it is cleared.
class PeriodicalEventTest : public MissionsTest
{
protected:
    void SetUp() override
    {
        MissionsTest::SetUp();
        // The finish time and the first-launch flag are static, so without this reset a test would
        // inherit them from the one before.
        PeriodicalEvent::resetSessionValues();
        localization::setLanguageSupported(localization::lEnglish, true);
        // Pins the interface language, on which the choice of title and message depends.
        localization::setLanguage(localization::lEnglish, false);
    }
    void TearDown() override
    {
        GameRestartChecker::shutdown();
        MissionsTest::TearDown();
    }
    // The event around the server's clock: announced `previewAgo` seconds
    // ago, ending in `finishIn`.
    pe::PeriodicEvent& setEvent(int64_t previewAgo = 100, int64_t finishIn = 1000)
    {
        // The message is edited in place, so titles, rewards and other fields from an earlier call
        // stay. A negative argument moves a time to the other side of the clock: previewAgo of
        // -100 puts the preview 100 seconds ahead, and finishIn of -100 puts the finish 100
        // seconds back.
        pe::PeriodicEvent& event = *mProfile.mutable_periodic_event();
        event.set_preview_timestamp(uint32_t(serverNow() - previewAgo));
        event.set_start_timestamp(uint32_t(serverNow()));
        event.set_finish_timestamp(uint32_t(serverNow() + finishIn));
        return event;
    }
    // The first base since the start, as after a restart.
    StarBase* loadFirst(game_logic::profile_data::StarBaseMode mode = game_logic::profile_data::MODE_OWN)
    {
        // Shutting the checker down and starting it again makes the next base count as the first
        // since a restart. A plain load() skips this and stands for a later base.
        GameRestartChecker::shutdown();
        GameRestartChecker::init(game_queues::kRoot, 600);
        return load(mode);
    }
    // Returns the last attack's time as written.
    uint32_t setAttackRecord(std::vector<std::string> names, bool outcome, int64_t lastAttackAgo, uint32_t bonus = 25)
    {
        pe::EventAttackInfo& info = *mProfile.mutable_event_attack_info();
        // Names and resources are repeated fields, so without the clear each call would add to
        // those of the last.
        info.Clear();
        for (const std::string& name : names)
            info.add_attacker_names(name);
        // Without an outcome the field stays unset, yet the resources below are still written.
        // That lets a test see that a record with no last attack ignores them.
        if (outcome)
            info.set_outcome(pe::ATTACK_RESOURCES_LOST);
        // Energy is left out, so its slot in the record keeps its initial 0.
        for (auto [type, count] :
             {std::pair{game_logic::resources::TITAN, 120u}, std::pair{game_logic::resources::ANTIMATTER, 7u}})
        {
            auto* resource = info.add_resources();
            resource->set_type(type);
            resource->set_count(count);
        }
        info.set_next_attack_bonus(bonus);
        info.set_next_attack_delay(600);
        // The time written is the last attack's, and load adds the delay of 600. An attack 100
        // seconds ago puts the next one 500 ahead; one 700 seconds ago puts it 100 in the past.
        info.set_next_attack_timestamp(uint32_t(serverNow() - lastAttackAgo));
        return info.next_attack_timestamp();
    }
};

// Covers both ways a text is picked, and then the values a base keeps when its profile has no
// event.
TEST_F(PeriodicalEventTest, TheOwnBaseReadsTheEventAndItsTextsInTheInterfaceLanguage)
{
    pe::PeriodicEvent& event = setEvent();
    event.set_need_sign_about_event(true);
    event.set_hq_level(7);
    event.set_need_show_event_finished(true);
    event.set_conversion_rate(1.5f);
    event.set_rewards_hq_level(4);
    event.mutable_default_title()->set_text("Festival");
    event.mutable_default_message()->set_text("Default %s text");
    // The german title comes first and must be skipped, and of the two english ones the earlier
    // must win, so the expected name is "Star week".
    for (auto [text, language] :
         {std::pair{"Sternenfest", "german"}, std::pair{"Star week", "english"}, std::pair{"Second", "english"}})
    {
        auto* title = event.add_titles();
        title->set_text(text);
        title->set_language(language);
    }
    // The sole message is in another language, which forces the fallback to the default text. Its
    // %s must come through unformatted.
    auto* message = event.add_messages();
    message->set_text("Only in German");
    message->set_language("german");
    StarBase* base = loadFirst();
    ASSERT_NE(base, nullptr);
    const PeriodicalEvent& loaded = gameAPI::getPeriodicalEvent(*base);
    EXPECT_EQ(loaded.getEventName(), "Star week");
    EXPECT_EQ(loaded.getEventDesc(), "Default %s text");
    EXPECT_EQ(loaded.getFinishTimestamp(), int32_t(event.finish_timestamp()));
    EXPECT_EQ(PeriodicalEvent::getLastEventFinishTimestamp(), int32_t(event.finish_timestamp()));
    EXPECT_TRUE(loaded.isNeedSignAboutEvent());
    EXPECT_TRUE(loaded.isNeedShowEvent());
    EXPECT_TRUE(PeriodicalEvent::getIsFirstLaunchBySession());
    EXPECT_EQ(loaded.getEventHQLevel(), 7);
    EXPECT_TRUE(loaded.isNeedShowEventFinished());
    EXPECT_FLOAT_EQ(loaded.getConversionRate(), 1.5f);
    EXPECT_EQ(loaded.getRewardsHQLevel(), 4);
    // A base without the event keeps the initial values.
    mProfile.clear_periodic_event();
    // The new base has its own event object, so levels 7 and 4 from the previous one must not show
    // through; 5 and 1 are the initial values.
    base = load();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(gameAPI::getPeriodicalEvent(*base).getEventHQLevel(), 5);
    EXPECT_EQ(gameAPI::getPeriodicalEvent(*base).getRewardsHQLevel(), 1);
    EXPECT_EQ(gameAPI::getPeriodicalEvent(*base).getEventName(), "");
}

// Each row but the first breaks one condition of the show flag: being first since a restart, being
// the own base, lying after the preview, or lying before the finish.
TEST_F(PeriodicalEventTest, TheEventWindowShowsOnlyOnTheFirstOwnBaseInsideTheWindow)
{
    struct Case
    {
        const char* name;
        int64_t previewAgo, finishIn;
        bool first;
        game_logic::profile_data::StarBaseMode mode;
        bool show;
    };
    const Case cases[] = {
        {"inside", 100, 1000, true, game_logic::profile_data::MODE_OWN, true},
        {"a later base", 100, 1000, false, game_logic::profile_data::MODE_OWN, false},
        {"the event base", 100, 1000, true, game_logic::profile_data::MODE_EVENT_OWN, false},
        {"before the preview", -100, 1000, true, game_logic::profile_data::MODE_OWN, false},
        {"after the finish", 1000, -100, true, game_logic::profile_data::MODE_OWN, false},
    };
    for (const Case& c : cases)
    {
        setEvent(c.previewAgo, c.finishIn);
        // Takes any pending restart mark, so the plain load in the "later base" row is not seen as
        // the first. Rows marked first set it again through loadFirst.
        GameRestartChecker::takeRestarted();
        StarBase* base = c.first ? loadFirst(c.mode) : load(c.mode);
        ASSERT_NE(base, nullptr) << c.name;
        EXPECT_EQ(gameAPI::getPeriodicalEvent(*base).isNeedShowEvent(), c.show) << c.name;
        // The event base's texts and window are read all the same.
        EXPECT_NE(gameAPI::getPeriodicalEvent(*base).getFinishTimestamp(), 0) << c.name;
    }
}

// Follows the two static values through a chain of bases, so the order of the loads is part of the
// test.
TEST_F(PeriodicalEventTest, AnAttackViewShowsTheLastOwnFinishTimeAndTheEventBaseClearsTheSessionFlag)
{
    pe::PeriodicEvent& event = setEvent();
    // Copied before the event is changed below, because the reference always shows the current
    // message.
    const int32_t finish = int32_t(event.finish_timestamp());
    *mProfile.mutable_attack_mode_data()->mutable_player_info() = mProfile.player_info();
    mProfile.mutable_attack_mode_data()->set_hq_level(1);
    // Before any own base.
    StarBase* base = load(game_logic::profile_data::MODE_ATTACK);
    ASSERT_NE(base, nullptr);
    // The session values were reset in SetUp and no own base has loaded since, so the saved finish
    // time is still 0.
    EXPECT_EQ(gameAPI::getPeriodicalEvent(*base).getFinishTimestamp(), 0);
    base = loadFirst();
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(PeriodicalEvent::getIsFirstLaunchBySession());
    // The attacked base's own event record is not read.
    event.set_finish_timestamp(uint32_t(finish + 500));
    // The profile now says finish + 500, so getting the plain finish shows that the attack view
    // used the saved time and not the message.
    base = load(game_logic::profile_data::MODE_ATTACK);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(gameAPI::getPeriodicalEvent(*base).getFinishTimestamp(), finish);
    EXPECT_EQ(gameAPI::getPeriodicalEvent(*base).getEventName(), "");
    // The event base reads the window; the flag goes when the event base does.
    base = load(game_logic::profile_data::MODE_EVENT_OWN);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(gameAPI::getPeriodicalEvent(*base).getFinishTimestamp(), finish + 500);
    // Loading the event base doesn't touch the flag; its destruction does.
    EXPECT_TRUE(PeriodicalEvent::getIsFirstLaunchBySession());
    // Loading the own base replaces the event base, whose destructor clears the flag. The saved
    // finish time survives that and stays at finish + 500.
    base = load();
    ASSERT_NE(base, nullptr);
    EXPECT_FALSE(PeriodicalEvent::getIsFirstLaunchBySession());
    EXPECT_EQ(PeriodicalEvent::getLastEventFinishTimestamp(), finish + 500);
}

// Runs the record through its name, outcome and timing variants, then checks the own base, a bad
// resource type and zero values.
TEST_F(PeriodicalEventTest, TheEventBaseReadsItsAttackRecord)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> names;
        bool outcome;
        int64_t lastAttackAgo;
        const char *attacker, *next;
        int32_t titan;
        bool ahead;
    };
    // The titan column is the 120 from the helper with the sign of a loss, or 0 when there was no
    // attack. The last row differs from the first just by the age of the attack: 700 seconds
    // exceeds the delay of 600, so the next attack is no longer ahead.
    const Case cases[] = {
        {"two names, resources taken", {"Vex", "Ogg"}, true, 100, "Vex", "Ogg", -120, true},
        {"one name for both", {"Vex"}, true, 100, "Vex", "Vex", -120, true},
        {"no attack yet", {}, false, 100, "", "", 0, true},
        {"the next attack passed", {"Vex", "Ogg"}, true, 700, "Vex", "Ogg", -120, false},
    };
    for (const Case& c : cases)
    {
        const uint32_t lastAttack = setAttackRecord(c.names, c.outcome, c.lastAttackAgo);
        StarBase* base = load(game_logic::profile_data::MODE_EVENT_OWN);
        ASSERT_NE(base, nullptr) << c.name;
        const PeriodicalEvent& event = gameAPI::getPeriodicalEvent(*base);
        // A last attack exists just when an outcome was written, so the outcome column doubles as
        // the expected answer.
        EXPECT_EQ(event.hasAutoAttackInfo(), c.outcome) << c.name;
        EXPECT_EQ(event.hasAutoNextAttackInfo(), c.ahead) << c.name;
        EXPECT_EQ(event.getAutoAttackInfo().mAttackerName, c.attacker) << c.name;
        EXPECT_EQ(event.getAutoAttackInfo().mNextAttackerName, c.next) << c.name;
        EXPECT_EQ(event.getAutoAttackResource(resources::titan), c.titan) << c.name;
        EXPECT_EQ(event.getAutoAttackResource(resources::antimatter), c.outcome ? -7 : 0) << c.name;
        // The next attack falls one delay after the last, whatever the clock
        // did while the base loaded.
        EXPECT_EQ(event.getAutoAttackInfo().nextAttackTimestamp, int32_t(lastAttack + 600)) << c.name;
    }
    // The own base has no record; a type outside 0..2 reads 0 with its report.
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // The profile still holds the attack record from the last row, so this shows that the own base
    // leaves it unread.
    EXPECT_FALSE(gameAPI::getPeriodicalEvent(*base).hasAutoNextAttackInfo());
    zyr_test::AssertCapture asserts;
    // 3 is the first index past titan, energy and antimatter. The capture has to exist before this
    // call to count its report.
    EXPECT_EQ(gameAPI::getPeriodicalEvent(*base).getAutoAttackResource(3), 0);
    EXPECT_EQ(asserts.countExpression("resourcesType < resources::numResourceTypes"), 1);
    // Zero values are reported and kept.
    setAttackRecord({"Vex"}, true, 0, 0);
    // The helper writes a time based on the clock, so the zero has to be set after it.
    mProfile.mutable_event_attack_info()->set_next_attack_timestamp(0);
    // Drops the report counted above, so the next counts belong to this load.
    asserts.clear();
    base = load(game_logic::profile_data::MODE_EVENT_OWN);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(asserts.countExpression("nextAttackBonus > 0"), 1);
    EXPECT_EQ(asserts.countExpression("nextAttackTimestamp > 0"), 1);
    // The delay is still 600, but with the bonus and the time at 0 it is not added, so the result
    // is 0 and not 600.
    EXPECT_EQ(gameAPI::getPeriodicalEvent(*base).getAutoAttackInfo().nextAttackTimestamp, 0);
}

// Checks the rounding of the gain, the move of the next attack and the queued action for several
// bonuses.
TEST_F(PeriodicalEventTest, AManualAttackAddsEachCapacitysShareInSinglePrecision)
{
    // The storages hold 100 of titan and energy, the headquarters 10 more.
    struct Case
    {
        uint32_t bonus;
        int32_t gain;  // of 110
    };
    // 25 % of 110 = 27.5 + 0.5; 10 % (0.1f a little below 0.1) of 110 = 11.
    const Case cases[] = {{25, 28}, {10, 11}, {0, 0}};
    for (const Case& c : cases)
    {
        setAttackRecord({"Vex"}, true, 100, c.bonus);
        StarBase* base = load(game_logic::profile_data::MODE_EVENT_OWN);
        ASSERT_NE(base, nullptr) << c.bonus;
        // The expected gains are worked out for a capacity of 110, so the test stops here if the
        // fixture's base differs.
        ASSERT_EQ(base->getResourceCapacity(resources::titan), 110);
        PeriodicalEvent& event = gameAPI::getPeriodicalEvent(*base);
        // The stock and the timestamp are read before the attack and compared as differences, so
        // the starting values don't matter. This counts most for a bonus of 0, where load leaves
        // the timestamp at the last attack's time, yet the manual attack still moves it by 600.
        const int32_t titan = base->getResource(resources::titan);
        const int32_t next = event.getAutoAttackInfo().nextAttackTimestamp;
        event.doManualAutoAttack();
        EXPECT_EQ(base->getResource(resources::titan) - titan, c.gain) << c.bonus;
        EXPECT_EQ(event.getAutoAttackInfo().nextAttackTimestamp, next + 600) << c.bonus;
        // Just one action is expected for each bonus, including 0, where nothing is added to the
        // base.
        EXPECT_EQ(flushed(), std::vector<std::string>{"do_autoattack"}) << c.bonus;
    }
    // 0.1 and 0.01 are not exact in single precision: 10 % of 15 is 1, not 2.
    const float share = float(10) * 0.01f;
    // The share falls just under 0.1, so 15 times it plus 0.5 stays just under 2 and the cast cuts
    // it to 1. Exact arithmetic would give 1.5 + 0.5 = 2.
    EXPECT_EQ(int32_t(std::fmaf(15.0f, share, 0.5f)), 1);
    // Here 25 * 0.01f rounds to exactly 0.25, so the sum is 250.5 and the cast drops the half.
    EXPECT_EQ(int32_t(std::fmaf(1000.0f, float(25) * 0.01f, 0.5f)), 250);
}

TEST_F(PeriodicalEventTest, TheFinishWindowIsToldAtOnceAndTheAttackRecordClears)
{
    setAttackRecord({"Vex", "Ogg"}, true, 100);
    StarBase* base = load(game_logic::profile_data::MODE_EVENT_OWN);
    ASSERT_NE(base, nullptr);
    PeriodicalEvent& event = gameAPI::getPeriodicalEvent(*base);
    event.onShowFinishWindow();
    // Sent without waiting for the batch's interval.
    ASSERT_TRUE(settle());
    EXPECT_EQ(actionLines(postedActions()), std::vector<std::string>{"show_finish_window_see"});
    event.setNeedShowEventFinished(true);
    EXPECT_TRUE(event.isNeedShowEventFinished());
    event.clearEventAutoAttackInfo();
    // The record was loaded with an outcome, so this can turn false just through the clear.
    EXPECT_FALSE(event.hasAutoAttackInfo());
    EXPECT_EQ(event.getAutoAttackInfo().mAttackerName, "");
    EXPECT_EQ(event.getAutoAttackResource(resources::titan), 0);
    // The next attacker and the next attack's flag have to outlive the clear, as they describe an
    // attack still to come.
    EXPECT_EQ(event.getAutoAttackInfo().mNextAttackerName, "Ogg");
    EXPECT_TRUE(event.hasAutoNextAttackInfo());
}

// Checks the reward type against the number of items, and that the details come from the first
// item alone.
TEST_F(PeriodicalEventTest, TheRewardTypeAndTheFirstItemsDetailsFollowTheItems)
{
    struct Case
    {
        const char* name;
        std::vector<RewardItemMessage> items;
        int32_t type, count, artifact, heroClone, resourceWS, moduleType, moduleTier;
    };
    RewardItemMessage artifact = item(reward_kinds::ARTIFACT, 2);
    artifact.set_artifact_type(game_logic::modules::BERSERK);
    artifact.set_artifact_level(1);
    RewardItemMessage clone = item(reward_kinds::HERO_CLONE, 1);
    clone.set_hero_clone(game_logic::heroes::KILLER);
    // The expected type comes from the game's own conversion, so the test doesn't depend on how
    // the two enumerations are numbered.
    const int32_t berserk = gameAPI::Artifact::typeFromProto(game_logic::modules::BERSERK);
    // The numbers 22, 3, 53, 35 and 3 are the "none" answers for artifact, hero clone, resource,
    // module type and module tier. An item of another kind gives them too, so the artifact row
    // still expects 3 for the clone. In the last row the clone comes first, so the count is 1 and
    // the artifact type is "none" although an artifact follows.
    const Case cases[] = {
        {"none", {}, PlayerRewardItem::RewardItemType_END, 0, 22, 3, 53, 35, 3},
        {"one artifact", {artifact}, PlayerRewardItem::ARTIFACT, 2, berserk, 3, 53, 35, 3},
        {"two items", {clone, artifact}, PlayerRewardItem::REWARD_FOR_CHOOSE_OFFER, 1, 22, 1, 53, 35, 3},
    };
    for (const Case& c : cases)
    {
        pe::PeriodicEvent& event = setEvent();
        // setEvent returns the same message for each row, so the rewards of the row before would
        // otherwise pile up.
        event.clear_rewards();
        for (const RewardItemMessage& entry : c.items)
            *event.add_rewards() = entry;
        StarBase* base = load();
        ASSERT_NE(base, nullptr) << c.name;
        const PeriodicalEvent& loaded = gameAPI::getPeriodicalEvent(*base);
        EXPECT_EQ(loaded.getRewardType(), c.type) << c.name;
        EXPECT_EQ(loaded.getRewardsCount(), c.count) << c.name;
        EXPECT_EQ(loaded.getArtifactType(), c.artifact) << c.name;
        EXPECT_EQ(loaded.getHeroCloneType(), c.heroClone) << c.name;
        EXPECT_EQ(loaded.getResourceWSType(), c.resourceWS) << c.name;
        EXPECT_EQ(loaded.getModuleType(), c.moduleType) << c.name;
        EXPECT_EQ(loaded.getModuleTier(), c.moduleTier) << c.name;
        EXPECT_EQ(loaded.getOfferArtifactCount(), uint32_t(c.items.size())) << c.name;
    }
    // This is the base of the last row, with the clone at index 0 and the artifact at index 1.
    StarBase* base = gameAPI::profile::getStarBase();
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(gameAPI::getPeriodicalEvent(*base).getOfferArtifactType(1), berserk);
    EXPECT_EQ(gameAPI::getPeriodicalEvent(*base).getOfferArtifactType(2), 0);
    // Index 1 is valid and must add no report, so the one counted belongs to index 2, the first
    // past the end.
    EXPECT_EQ(asserts.countExpression("index < mRewardItems.size()"), 1);
}
}  // namespace
