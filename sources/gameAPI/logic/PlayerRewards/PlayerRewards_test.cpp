// The player's rewards on a loaded own base: what a reward reads, the order
// of NEW, the massacre split, claiming from either list, and the seen flag.
#include "gameAPI/logic/PlayerRewards/RewardsFixture.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/modules/Module.h"
#include "testing/LogCapture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using gameAPI::PlayerReward;
using gameAPI::PlayerRewards;
using gameAPI::StarBase;

// rewards() looks the object up through the profile at each call and keeps no reference, so a test
// that calls load() again, as the last one here does, does not hold on to an earlier object.
class PlayerRewardsTest : public RewardsTest
{
protected:
    PlayerRewards& rewards() { return gameAPI::profile::getStarBaseRef().getPlayerRewards(); }
    // An EVENTS list as an answer would bring it.
    void answer(std::initializer_list<RewardMessage> list)
    {
        game_logic::rewards::PlayerRewards message;
        for (const RewardMessage& entry : list)
            *message.add_rewards() = entry;
        // The list travels as serialized bytes, so takeListAnswer() has to parse it instead of
        // being handed ready objects.
        const std::string bytes = message.SerializeAsString();
        // A failing ASSERT leaves this helper but not the test that called it: the failure is
        // recorded and the caller goes on.
        ASSERT_TRUE(rewards().takeListAnswer(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size())));
    }
    // Pushes out the queued actions, lets them arrive, and empties gPosted after taking the copy,
    // so the next look at it shows later actions alone.
    std::vector<PostedAction> flushed()
    {
        gameAPI::protocol::sendActionsForced(false);
        settle();
        std::vector<PostedAction> all = postedActions();
        gPosted.clear();
        return all;
    }
};

// The type is RATINGS_SEASON, yet the message carries the blocks of several other events as well.
// All their values are expected back, so load() must read a block because it is present and not
// because the event type asks for it.
TEST_F(PlayerRewardsTest, ARewardReadsEveryEventInformationItCarries)
{
    RewardMessage message = reward(7, PlayerReward::RATINGS_SEASON);
    message.set_claimed(true);
    message.set_add_timestamp(12345);
    message.mutable_compensation_event_info()->set_title("Sorry");
    message.mutable_compensation_event_info()->set_description("For the outage");
    auto* season = message.mutable_ratings_season_event_info();
    season->set_medals(800);
    // Grade 70 is expected back as rank 6, and the massacre table test expects rank 4 from grade
    // 50. A grade and a rank are different scales and cannot be compared directly.
    season->set_grade(game_logic::ratings::Grade(70));
    season->set_year(2026);
    season->set_month(11);
    auto* league = message.mutable_league_tournament_event_info();
    league->set_reward_group(1);
    league->set_place(3);
    league->set_league(4);
    league->set_group_id("g-4");
    auto* tournament = message.mutable_tournament_reward_event_info();
    tournament->set_reward_group(2);
    tournament->set_place(9);
    tournament->set_win_criteria(game_logic::tournaments::TournamentWinCriteria(3));
    // The criteria value is signed and has to come back as -4, just as the war's reward group
    // below comes back as -1.
    tournament->set_criteria_value(-4);
    tournament->set_for_top_player(true);
    tournament->set_group_id("t-g");
    tournament->set_tournament_id(31);
    message.mutable_corporation_war_event_info()->set_player_place(5);
    message.mutable_corporation_war_event_info()->set_corporation_place(6);
    auto* war = message.mutable_war_event_info();
    war->set_reward_group(-1);
    war->set_place(8);
    war->set_war_id(99);
    war->set_corporation_id("c-9");
    // Checkpoints keep the order in which they are added: index 0 is position 3 of the first date,
    // index 1 is the date 2026-11-08.
    for (auto [date, position] : {std::pair{"2026-11-01", 3u}, std::pair{"2026-11-08", 1u}})
    {
        auto* checkpoint = message.mutable_strongest_top_info()->add_checkpoints();
        checkpoint->set_date(date);
        checkpoint->set_position(position);
    }
    auto* corpLeague = message.mutable_corporation_league_event_info();
    corpLeague->set_place(2);
    corpLeague->set_value_2(0);
    corpLeague->set_text_3("");
    // Asking for the mutable logo is enough to make it present with no field set, so load() meets
    // an empty submessage here too.
    corpLeague->mutable_logo();

    PlayerReward loaded;
    // A null base is accepted, and the values then come from the message alone. The massacre split
    // test shows what a base changes.
    loaded.load(message, nullptr);
    EXPECT_EQ(loaded.getId(), 7);
    EXPECT_EQ(loaded.getEventType(), PlayerReward::RATINGS_SEASON);
    EXPECT_TRUE(loaded.isClaimed());
    EXPECT_EQ(loaded.getAddTimestamp(), 12345u);
    EXPECT_EQ(loaded.getTitle(), "Sorry");
    EXPECT_EQ(loaded.getDescription(), "For the outage");
    EXPECT_EQ(loaded.getSeasonMedals(), 800);
    EXPECT_EQ(loaded.getSeasonRank(), 6);
    EXPECT_EQ(loaded.getSeasonYear(), 2026);
    EXPECT_EQ(loaded.getSeasonMonth(), 11);
    EXPECT_EQ(loaded.getLeagueRewardGroup(), 1);
    EXPECT_EQ(loaded.getLeaguePlace(), 3);
    EXPECT_EQ(loaded.getLeague(), 4);
    EXPECT_EQ(loaded.getLeagueGroupId(), "g-4");
    EXPECT_EQ(loaded.getTournamentRewardGroup(), 2);
    EXPECT_EQ(loaded.getTournamentPlace(), 9);
    EXPECT_EQ(loaded.getTournamentWinCriteria(), 3);
    EXPECT_EQ(loaded.getTournamentCriteriaValue(), -4);
    EXPECT_TRUE(loaded.isTournamentForTopPlayer());
    EXPECT_EQ(loaded.getTournamentGroupId(), "t-g");
    EXPECT_EQ(loaded.getTournamentId(), 31);
    EXPECT_EQ(loaded.getWarPlayerPlace(), 5);
    EXPECT_EQ(loaded.getWarCorporationPlace(), 6);
    EXPECT_EQ(loaded.getOldWarRewardGroup(), -1);
    EXPECT_EQ(loaded.getOldWarPlace(), 8);
    EXPECT_EQ(loaded.getOldWarId(), 99);
    EXPECT_EQ(loaded.getOldWarCorporationId(), "c-9");
    ASSERT_EQ(loaded.getStrongestTopRewardsCount(), 2u);
    EXPECT_STREQ(loaded.getStrongestTopDate(1), "2026-11-08");
    EXPECT_EQ(loaded.getStrongestTopPosition(0), 3u);
    EXPECT_EQ(loaded.getCorporationLeaguePlace(), 2);

    // The capture has to exist before the calls with a bad index. With two checkpoints, index 2 is
    // one past the end and -1 lies before the start; both fail the same check, which is why it is
    // counted twice, and the getters fall back to an empty string and 0.
    zyr_test::AssertCapture asserts;
    EXPECT_STREQ(loaded.getStrongestTopDate(2), "");
    EXPECT_EQ(loaded.getStrongestTopPosition(-1), 0u);
    EXPECT_EQ(asserts.countExpression("index < mStrongestTopInfos.size()"), 2);
    EXPECT_EQ(loaded.getItem(0), nullptr);

    // Without field 9 the type is a compensation; a rate-game text wins over it.
    RewardMessage plain;
    // The event type is left unset here, and both texts are filled in so that one has to win.
    plain.set_reward_id(8);
    plain.mutable_compensation_event_info()->set_title("A");
    plain.mutable_rate_game_event_info()->set_title("B");
    plain.mutable_rate_game_event_info()->set_description("Rate us");
    PlayerReward other;
    other.load(plain, nullptr);
    EXPECT_EQ(other.getEventType(), PlayerReward::COMPENSATION);
    EXPECT_EQ(other.getTitle(), "B");
    EXPECT_EQ(other.getDescription(), "Rate us");
}

// Fourteen modules are sent and eleven stay as items, so indices 0 to 10 are valid and 11 gives
// null. The counters are filled from the whole message and not from the kept items, otherwise they
// could not add up to 14.
TEST_F(PlayerRewardsTest, ElevenItemsAreKeptWhileTheChipCountersCountEveryModule)
{
    RewardMessage message = reward(3, PlayerReward::CHIPS_REMOVE);
    // Tier 3 comes twice, and its counts are added: 2 + 5 = 7. The counters are indexed by tier
    // minus 1, so tier 1 is read at index 0 and tier 3 at index 2.
    for (auto [tier, count] : {std::pair{1, 4u}, std::pair{3, 2u}, std::pair{3, 5u}})
    {
        auto* chip = message.mutable_chips_remove_event_info()->add_chips();
        chip->set_tier_type(game_logic::modules::TierType(tier));
        chip->set_count(count);
    }
    for (int32_t i = 0; i < 14; ++i)
    {
        RewardItemMessage entry = item(reward_kinds::MODULE, 1);
        entry.mutable_module()->set_module_type(game_logic::modules::ModuleType(1));
        // The indices 0 to 11 make twelve modules of tier 2, and 12 and 13 make two of tier 1.
        // They are expected at counter indices 1 and 0.
        entry.mutable_module()->set_tier_type(game_logic::modules::TierType(i < 12 ? 2 : 1));
        entry.mutable_module()->set_level(1);
        *message.add_items() = entry;
    }
    PlayerReward loaded;
    loaded.load(message, nullptr);
    EXPECT_EQ(loaded.getItemsCount(), 11u);
    EXPECT_NE(loaded.getItem(10), nullptr);
    EXPECT_EQ(loaded.getItem(11), nullptr);
    EXPECT_EQ(loaded.getChipsCount(0), 4);
    EXPECT_EQ(loaded.getChipsCount(2), 7);
    EXPECT_EQ(loaded.getChipsModulesCount(1), 12);
    EXPECT_EQ(loaded.getChipsModulesCount(0), 2);
    EXPECT_EQ(loaded.getChipsModulesCount(3), 0);

    // The server's counts are unsigned: their sum stops at the largest count.
    for (uint32_t count : {UINT32_MAX, 5u})
    {
        auto* chip = message.mutable_chips_remove_event_info()->add_chips();
        chip->set_tier_type(game_logic::modules::TierType(1));
        // Tier 1 already holds 4. A 32-bit sum would wrap: 4 + UINT32_MAX gives 3, and 5 more
        // gives 8, a small and believable number. The expected result is INT32_MAX, while tier 3
        // keeps its 7.
        chip->set_count(count);
    }
    PlayerReward huge;
    huge.load(message, nullptr);
    EXPECT_EQ(huge.getChipsCount(0), INT32_MAX);
    EXPECT_EQ(huge.getChipsCount(2), 7);

    // Without chips information modules are not counted.
    message.clear_chips_remove_event_info();
    // The fourteen modules are still in the message; the absence of the chips block alone brings
    // the counter to 0.
    PlayerReward plain;
    plain.load(message, nullptr);
    EXPECT_EQ(plain.getChipsModulesCount(1), 0);
}

TEST_F(PlayerRewardsTest, NewIsSortedByEventTypePriority)
{
    // The types go in as 13, 2, 8, 11, 5 and are expected as 2, 5, 11, 8, 13. That is neither the
    // order of adding nor the order of the numbers, so only a separate priority for each type can
    // pass.
    for (auto [id, type] : {std::pair{1, 13}, {2, 2}, {3, 8}, {4, 11}, {5, 5}})
        addProfileReward(reward(uint32_t(id), type));
    // The rewards have to be in the profile before this call, because loading the base is what
    // fills NEW.
    ASSERT_NE(load(), nullptr);
    ASSERT_EQ(rewards().getCount(PlayerRewards::NEW), 5);
    std::vector<int32_t> types;
    for (int32_t i = 0; i < 5; ++i)
        types.push_back(rewards().getRewardByIndex(PlayerRewards::NEW, i)->getEventType());
    // The first two in either order: the sort keeps no order among equals.
    std::sort(types.begin(), types.begin() + 2);
    EXPECT_EQ(types, (std::vector<int32_t>{2, 5, 11, 8, 13}));
    // An index one past the last reward gives null, and the list number 3 below gives a count of 0
    // and a null reward.
    EXPECT_EQ(rewards().getRewardByIndex(PlayerRewards::NEW, 5), nullptr);
    EXPECT_EQ(rewards().getCount(PlayerRewards::EVENTS), 0);
    EXPECT_EQ(rewards().getCount(3), 0);
    EXPECT_EQ(rewards().getReward(3, 1), nullptr);
}

TEST_F(PlayerRewardsTest, AMassacresBlueCreditsSplitByThePlaceCoefficient)
{
    // The VIP level is set before load(), so that the base used in the fourth case has the bonus.
    setVip(1, 60);  // blue credits + 20 %
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // One massacre and the split expected from it. rewardCount is the share without the place, and
    // placeBonus is what the place added; together they make the whole amount of blue credits.
    struct Case
    {
        bool corporation;
        uint32_t place;
        uint32_t credits;
        // Decides whether load() gets the base. Without it no VIP bonus is applied, so the same
        // 150 credits split differently in the first and the fourth case.
        bool withBase;
        int32_t rewardCount;
        int32_t placeBonus;
    };
    // The total is divided by the coefficient, and the bonus is the rest: 150 / 1.5 = 100 leaves
    // 50, and 100 / 1.25 = 80 leaves 20. With the base, 150 becomes 180 first, then 180 / 1.5 =
    // 120 leaves 60. A place without a coefficient gives no bonus.
    const Case cases[] = {
        {true, 2, 150, false, 100, 50},  // 1.5
        {true, 1, 150, false, 150, 0},   // no entry
        {false, 2, 100, false, 80, 20},  // 1.25
        {true, 2, 150, true, 120, 60},   // 180 with the VIP bonus
        {false, 7, 0, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Each message holds two entries of blue credits, and the later one replaces the earlier.
        // With 1 and 150 the total is 150 and not 151, and in the last case it is 0 although the
        // first entry holds 1. The crystals take no part in the split.
        RewardMessage message =
            reward(1, c.corporation ? PlayerReward::CORPORATION_MASSACRE_REWARD : PlayerReward::MASSACRE_REWARD,
                   {item(reward_kinds::CRYSTALS, 5), resourceItem(ResourceWS::BLUE_CREDITS, 1),
                    resourceItem(ResourceWS::BLUE_CREDITS, c.credits)});
        if (c.corporation)
            message.mutable_corporation_massacre_event_info()->set_place(c.place);
        else
            message.mutable_massacre_event_info()->set_place(c.place);
        PlayerReward loaded;
        loaded.load(message, c.withBase ? base : nullptr);
        // The two massacres have separate getters, so the case has to pick the pair that matches
        // the block it filled in.
        const int32_t count = c.corporation ? loaded.getCorpMassacreRewardCount() : loaded.getMassacreRewardCount();
        const int32_t bonus = c.corporation ? loaded.getCorpMassacrePlaceBonus() : loaded.getMassacrePlaceBonus();
        EXPECT_EQ(count, c.rewardCount) << c.place << " " << c.credits;
        EXPECT_EQ(bonus, c.placeBonus) << c.place << " " << c.credits;
    }
}

TEST_F(PlayerRewardsTest, MassacreTablesKeepTheirRowsAndCutLongTextsAtWholeCharacters)
{
    RewardMessage message = reward(4, PlayerReward::CORPORATION_MASSACRE_REWARD);
    auto* corp = message.mutable_corporation_massacre_event_info();
    corp->set_place(3);
    corp->set_player_damage(900);
    auto* entry = corp->add_corporations();
    entry->set_damage(5000);
    // 126 ASCII bytes, then a two-byte character across the 127-byte limit.
    entry->set_name(std::string(126, 'n') + "\xC3\xA9" + "tail");
    entry->set_corporation_id("corp-1");
    entry->mutable_logo()->set_bg(2);
    entry->mutable_logo()->set_shape(5);
    entry->mutable_logo()->set_fg_color("#ff0000");
    // The same message also gets the block of the other massacre. Both tables are expected to be
    // filled, whatever the event type says.
    auto* players = message.mutable_massacre_event_info();
    players->set_damage(77);
    auto* player = players->add_players();
    player->set_damage(321);
    player->set_name("Vega");
    player->mutable_player_rating_info()->set_grade(game_logic::ratings::Grade(50));

    // Created before load(), because the shortened name is reported while the message is being
    // read.
    zyr_test::AssertCapture asserts;
    PlayerReward loaded;
    loaded.load(message, nullptr);
    EXPECT_EQ(asserts.countExpression("name.CAPACITY > name().size()"), 1);
    ASSERT_EQ(loaded.getMassacreCorporations().size(), 1u);
    const PlayerReward::CorpMassacreInfo& row = loaded.getMassacreCorporations()[0];
    // The name has 126 + 2 + 4 = 132 bytes. A plain cut at 127 would keep the first byte of the
    // two-byte character, which is not valid UTF-8 by itself, so the whole character goes and 126
    // bytes remain.
    EXPECT_EQ(std::string(row.name.c_str()), std::string(126, 'n'));
    EXPECT_STREQ(row.corporationId.c_str(), "corp-1");
    EXPECT_EQ(row.damage, 5000u);
    EXPECT_EQ(row.logo.bg, 2u);
    EXPECT_EQ(row.logo.shape, 5u);
    EXPECT_STREQ(row.logo.fgColor.c_str(), "#ff0000");
    EXPECT_EQ(loaded.getCorpMassacrePlace(), 3);
    EXPECT_EQ(loaded.getCorpMassacrePlayerDamage(), 900);
    ASSERT_EQ(loaded.getMassacrePlayers().size(), 1u);
    EXPECT_STREQ(loaded.getMassacrePlayers()[0].name.c_str(), "Vega");
    EXPECT_EQ(loaded.getMassacrePlayers()[0].rank.getRank(), 4);
    EXPECT_EQ(loaded.getMassacrePlayers()[0].damage, 321u);
    EXPECT_EQ(loaded.getMassacreDamage(), 77);

    // A copy owns copies of the rows and items.
    PlayerReward copy(loaded);
    // The source is emptied after the copy was made; rows shared between the two would vanish from
    // the copy as well.
    loaded.clear();
    EXPECT_TRUE(loaded.getMassacreCorporations().empty());
    EXPECT_EQ(copy.getMassacreCorporations().size(), 1u);
}

TEST_F(PlayerRewardsTest, ClaimingANewRewardTellsTheServerGivesItsItemsAndDropsIt)
{
    addProfileReward(reward(5, PlayerReward::COMPENSATION,
                            {item(reward_kinds::CRYSTALS, 300), resourceItem(ResourceWS::RED_CREDITS, 4)}));
    RewardMessage claimed = reward(6, PlayerReward::COMPENSATION, {item(reward_kinds::CRYSTALS, 1000)});
    // A reward that is already claimed still enters NEW at loading, which is why one reward is
    // left there after the first claim.
    claimed.set_claimed(true);
    addProfileReward(claimed);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // The base may start with crystals of its own, so the gain is measured against this value.
    const int32_t crystals = base->getCrystals();

    rewards().applyReward(PlayerRewards::NEW, 5);
    // The log text says index, but the number in it is the reward id that was passed to
    // applyReward().
    EXPECT_EQ(mLogLines.count("applyReward(index = 5) claimed.\n"), 1);
    EXPECT_EQ(base->getCrystals(), crystals + 300);
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::RED_CREDITS), 4);
    EXPECT_EQ(rewards().getCount(PlayerRewards::NEW), 1);
    EXPECT_EQ(rewards().getReward(PlayerRewards::NEW, 5), nullptr);
    // The claim goes out at the next flush tick, without forcing.
    ASSERT_TRUE(pumpUntil([] { return !gPosted.empty(); }));
    settle();
    const std::vector<PostedAction> actions = postedActions();
    // Emptied so that the flush at the end of the test shows just what was sent after this point.
    gPosted.clear();
    ASSERT_EQ(names(actions), std::vector<std::string>{"claim_reward"});
    // The claim names the reward by its id alone. The items are given locally and are not part of
    // the action.
    EXPECT_EQ(actions[0].args, (std::vector<std::pair<std::string, std::string>>{{"reward_id", "i:5"}}));

    // A claimed one gives nothing, sends nothing, and still leaves NEW.
    rewards().applyReward(PlayerRewards::NEW, 6);
    EXPECT_EQ(mLogLines.count("applyReward(index = 6) ERROR already claimed.\n"), 1);
    EXPECT_EQ(base->getCrystals(), crystals + 300);
    EXPECT_EQ(rewards().getCount(PlayerRewards::NEW), 0);
    // A missing one does nothing.
    rewards().applyReward(PlayerRewards::NEW, 77);
    // Nothing has been flushed since the clear above, so the empty result covers both calls: the
    // claimed reward 6 and the missing reward 77.
    EXPECT_TRUE(flushed().empty());
}

TEST_F(PlayerRewardsTest, AnEventsRewardStaysClaimedAndTheSeenFlagFollowsTheList)
{
    // A waiting compensation does not clear the seen flag, unlike the types in the next test.
    mProfile.add_not_applied_rewards(game_logic::rewards::COMPENSATION);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(rewards().isPlayerSee());  // nothing in EVENTS
    answer({reward(20, PlayerReward::LEAGUE_REWARD, {item(reward_kinds::CRYSTALS, 15)}),
            reward(21, PlayerReward::LEAGUE_REWARD)});
    ASSERT_EQ(rewards().getCount(PlayerRewards::EVENTS), 2);
    EXPECT_FALSE(rewards().isPlayerSee());
    const int32_t crystals = base->getCrystals();
    rewards().applyReward(PlayerRewards::EVENTS, 20);
    EXPECT_EQ(base->getCrystals(), crystals + 15);
    // Unlike NEW, the EVENTS list keeps a reward after the claim and just marks it, so the count
    // stays at 2.
    EXPECT_EQ(rewards().getCount(PlayerRewards::EVENTS), 2);
    EXPECT_TRUE(rewards().getReward(PlayerRewards::EVENTS, 20)->isClaimed());
    // Reward 21 is still unclaimed, and one such entry is enough to keep the flag false.
    EXPECT_FALSE(rewards().isPlayerSee());
    // A later answer marks the known id claimed without reloading it, and adds a new one.
    RewardMessage again = reward(21, PlayerReward::LEAGUE_REWARD, {item(reward_kinds::CRYSTALS, 999)});
    again.set_claimed(true);
    answer({again, reward(22, PlayerReward::WAR_REWARD)});
    ASSERT_EQ(rewards().getCount(PlayerRewards::EVENTS), 3);
    EXPECT_TRUE(rewards().getReward(PlayerRewards::EVENTS, 21)->isClaimed());
    // Reward 21 first came without items. The 999 crystals of the later answer are not taken over,
    // so a repeated id cannot change what a reward gives.
    EXPECT_EQ(rewards().getReward(PlayerRewards::EVENTS, 21)->getItemsCount(), 0u);
    EXPECT_FALSE(rewards().isPlayerSee());
    // With 20 claimed by the player and 21 by the answer, 22 is the last open entry, and claiming
    // it turns the flag true.
    rewards().applyReward(PlayerRewards::EVENTS, 22);
    EXPECT_TRUE(rewards().isPlayerSee());
}

TEST_F(PlayerRewardsTest, AWaitingWarTournamentOrLeagueRewardClearsTheSeenFlag)
{
    for (auto type : {game_logic::rewards::WAR_REWARD, game_logic::rewards::TOURNAMENT_REWARD,
                      game_logic::rewards::LEAGUE_REWARD, game_logic::rewards::PVP_DUEL_REWARD})
    {
        // The profile message outlives each pass, so the previous type has to go; otherwise a war
        // reward from the first pass would also clear the flag for the duel.
        mProfile.clear_not_applied_rewards();
        mProfile.add_not_applied_rewards(type);
        ASSERT_NE(load(), nullptr);
        // No EVENTS answer has come in this test, so the waiting type alone decides. The duel
        // reward is the counterexample that leaves the flag set.
        EXPECT_EQ(rewards().isPlayerSee(), type == game_logic::rewards::PVP_DUEL_REWARD) << int(type);
    }
}
}  // namespace
