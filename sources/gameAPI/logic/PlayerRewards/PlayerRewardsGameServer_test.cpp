// The rewards and the VIP level against the loopback server: the sample
// profile's rewards and VIP record, claims and the VIP collect in the
// transcript, the reward lists per event type, and the answers that fail or
// do not parse.
#include "gameAPI/logic/PlayerRewards/PlayerRewards.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/testing/SampleServerFixture.h"
#include "network/GSProtocol/GSProtocol.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using gameAPI::PlayerReward;
using gameAPI::PlayerRewards;
using gameAPI::StarBase;
using namespace qor_test;
namespace profile = gameAPI::profile;

// Written without the leading slash of PlayerRewards::kListPath. It serves as the path in the
// server's failure script, as the key of the call count and as a part to look for in request URLs.
constexpr const char* kListPath = "proto_gs_api/star_base/rewards/player_rewards";

// Adds the scripts these tests need, a transcript limited to reward traffic, and a wait for the
// list answer.
class PlayerRewardsGameServerTest : public SampleServerTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since the scripts are started on top of it.
        SampleServerTest::SetUp();
        startScripts({"vip", "massacre", "corp_massacre", "mini_boosts", "modules", "buildings", "mining", "heroes",
                      "pvp_duel"});
    }
    // The transcript lines of the rewards' actions and requests.
    std::vector<std::string> transcript() const
    {
        // Other actions of the session are filtered out, so the tests can compare the transcript
        // as a whole.
        return transcriptOf([](const std::string& name) {
            return name == "claim_reward" || name == "player_rewards" || name == "collect_vip_level_reward";
        });
    }
    bool answered(const PlayerRewards& rewards)
    {
        // The handle is released for failed answers as well, so this wait ends in those cases too;
        // it does not show that the answer was good.
        return pumpUntil([&] { return !rewards.isListRequesting(); });
    }
};

// Checks loading alone, with nothing claimed: list order, texts, chip totals, the massacre split
// and the VIP fields.
TEST_F(PlayerRewardsGameServerTest, TheSampleProfileBringsFiveNewRewardsAndTheVipRecord)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    const PlayerRewards& rewards = base->getPlayerRewards();
    ASSERT_EQ(rewards.getCount(PlayerRewards::NEW), 5);
    // The valuable cargo comes last.
    EXPECT_EQ(rewards.getRewardByIndex(PlayerRewards::NEW, 4)->getId(), 105);
    const PlayerReward* compensation = rewards.getReward(PlayerRewards::NEW, 101);
    ASSERT_NE(compensation, nullptr);
    EXPECT_EQ(compensation->getTitle(), "Server maintenance");
    EXPECT_EQ(compensation->getItemsCount(), 3u);
    // The two numbers have different sources: 3 is the sum of chip counts in the event block, 1 is
    // the number of module items among the reward's items.
    EXPECT_EQ(rewards.getChipsCount(PlayerRewards::NEW, 102, 0), 3);
    EXPECT_EQ(rewards.getChipsModulesCount(PlayerRewards::NEW, 102, 0), 1);
    const PlayerReward* massacre = rewards.getReward(PlayerRewards::NEW, 103);
    ASSERT_NE(massacre, nullptr);
    // 150 blue credits at place 2 (coefficient 1.25); VIP level 1 has no bonus.
    EXPECT_EQ(massacre->getItem(0)->getCount(), 150);
    EXPECT_EQ(massacre->getMassacreRewardCount(), 120);
    EXPECT_EQ(massacre->getMassacrePlaceBonus(), 30);
    EXPECT_EQ(massacre->getMassacrePlayers().size(), 2u);

    const Vip& vip = base->getVip();
    EXPECT_EQ(vip.getLevel(), 1u);
    EXPECT_EQ(vip.getExp(), 40u);
    EXPECT_EQ(vip.getExpToNextLevel(), 100u);
    EXPECT_EQ(vip.getEarnedRewardInCrystals(), 25u);
}

TEST_F(PlayerRewardsGameServerTest, ClaimingEveryRewardReachesTheTranscriptAndRaisesTheVipLevel)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    PlayerRewards& rewards = base->getPlayerRewards();
    const int32_t crystals = base->getCrystals();
    const int32_t drones = base->getDrones().getAdditionalDronesCount();
    // The ids are copied first because applyReward removes the claimed reward from NEW, which
    // would shift the indexes during a direct loop.
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < rewards.getCount(PlayerRewards::NEW); ++i)
        ids.push_back(rewards.getRewardByIndex(PlayerRewards::NEW, i)->getId());
    for (int32_t id : ids)
        rewards.applyReward(PlayerRewards::NEW, id);
    EXPECT_EQ(rewards.getCount(PlayerRewards::NEW), 0);
    // Balances are compared with values read before the claims, so the test depends on what the
    // rewards give and not on the profile's starting amount.
    EXPECT_EQ(base->getCrystals(), crystals + 150);
    EXPECT_EQ(base->getDrones().getAdditionalDronesCount(), drones + 1);
    // The profile holds 60 blue and 30 red credits of its own.
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::BLUE_CREDITS), 60 + 150);
    EXPECT_EQ(base->getVip().getLevel(), 2u);  // 40 + 120 experience
    EXPECT_EQ(takeJournal().find("onVipLevelUp") != std::string::npos, true);
    // The level rewards of levels 1 (from the profile) and 2 are collected.
    ASSERT_TRUE(base->getVip().collectLevelUpReward());
    // Collecting adds both levels at once: 150 from the claims, 25 already waiting in the profile
    // for level 1 and 40 for level 2, 215 crystals in all.
    EXPECT_EQ(base->getCrystals(), crystals + 150 + 25 + 40);
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::RED_CREDITS), 30 + 10);
    // Actions are sent in batches, so the transcript is complete only after the flush.
    ASSERT_TRUE(flushed());
    std::vector<std::string> expected;
    for (int32_t id : ids)
        expected.push_back("claim_reward reward_id=i:" + std::to_string(id));
    // One collect action covers both levels, and it comes last because it was queued after the
    // claims.
    expected.push_back("collect_vip_level_reward");
    EXPECT_EQ(transcript(), expected);
    EXPECT_TRUE(mGameMode.problems().empty());
}

// Follows one reward through EVENTS: it arrives unclaimed, is claimed locally, and is then
// repeated by the server beside a new one.
TEST_F(PlayerRewardsGameServerTest, AListAnswerJoinsEventsAndLaterAnswersOnlyMarkKnownIdsClaimed)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    PlayerRewards& rewards = base->getPlayerRewards();
    // A second ask while the first is in flight sends nothing more.
    ASSERT_TRUE(rewards.loadEventsRewardsList(PlayerReward::LEAGUE_REWARD));
    ASSERT_TRUE(rewards.loadEventsRewardsList(PlayerReward::LEAGUE_REWARD));
    ASSERT_TRUE(answered(rewards));
    // A single journal entry for two asks shows that the second one brought no answer of its own.
    EXPECT_EQ(takeJournal(), "onRewardsLoaded true");
    ASSERT_EQ(rewards.getCount(PlayerRewards::EVENTS), 1);
    const PlayerReward* first = rewards.getRewardByIndex(PlayerRewards::EVENTS, 0);
    const int32_t id = first->getId();
    EXPECT_FALSE(first->isClaimed());
    EXPECT_EQ(first->getItemsCount(), 2u);
    EXPECT_EQ(first->getLeaguePlace(), 1);
    // The seen flag is still at its default of true, so the unclaimed reward alone makes this
    // false.
    EXPECT_FALSE(rewards.isPlayerSee());
    const int32_t crystals = base->getCrystals();
    // Unlike a NEW reward, this one stays in its list after the claim, which the count of 2
    // further down relies on.
    rewards.applyReward(PlayerRewards::EVENTS, id);
    EXPECT_EQ(base->getCrystals(), crystals + 25);
    // The claim goes out at the next tick; the server has it before the next ask.
    ASSERT_TRUE(pumpUntil([&] { return transcript().size() == 2; }));

    // The server repeats the claimed id.
    ASSERT_TRUE(rewards.loadEventsRewardsList(PlayerReward::LEAGUE_REWARD));
    ASSERT_TRUE(answered(rewards));
    // The second answer holds the known id and one new reward, so the list grows from 1 to 2 and
    // not to 3.
    ASSERT_EQ(rewards.getCount(PlayerRewards::EVENTS), 2);
    EXPECT_TRUE(rewards.getReward(PlayerRewards::EVENTS, id)->isClaimed());
    EXPECT_FALSE(rewards.getRewardByIndex(PlayerRewards::EVENTS, 1)->isClaimed());
    // Another type's rewards gather in the same list.
    ASSERT_TRUE(rewards.loadEventsRewardsList(PlayerReward::MASSACRE_REWARD));
    ASSERT_TRUE(answered(rewards));
    EXPECT_EQ(rewards.getCount(PlayerRewards::EVENTS), 3);
    // Type 3 is LEAGUE_REWARD and 18 is MASSACRE_REWARD. The claim stands between the two league
    // asks, which is why the second answer could report it as claimed.
    EXPECT_EQ(transcript(), (std::vector<std::string>{
                                "player_rewards event_type=i:3", "claim_reward reward_id=i:" + std::to_string(id),
                                "player_rewards event_type=i:3", "player_rewards event_type=i:18"}));
    // Four calls returned true, but the one made during a request was not sent, which leaves
    // three.
    EXPECT_EQ(mServer.callCount(kListPath), 3u);
}

TEST_F(PlayerRewardsGameServerTest, AListAskSendsThePendingActionsFirstAndGoesOnTheDefaultQueue)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    // Actions left from the start are sent first, so the in-flight checks below concern the claim
    // alone.
    ASSERT_TRUE(flushed());
    PlayerRewards& rewards = base->getPlayerRewards();
    const int32_t id = rewards.getRewardByIndex(PlayerRewards::NEW, 0)->getId();
    // The claim waits for the next flush tick...
    rewards.applyReward(PlayerRewards::NEW, id);
    // Shows that applying a reward only queues its claim; otherwise the check after the ask would
    // prove nothing.
    ASSERT_FALSE(gameAPI::protocol::isActionRequestInFlight());
    // ...and the ask posts it before its own request.
    ASSERT_TRUE(rewards.loadEventsRewardsList(PlayerReward::LEAGUE_REWARD));
    // No pumping happens between the claim and this check, so the ask itself must have posted the
    // action.
    EXPECT_TRUE(gameAPI::protocol::isActionRequestInFlight());
    const GSProtocol::Queue* queue = GSProtocol::getDefaultQueue();
    ASSERT_NE(queue, nullptr);
    uint32_t asks = 0;
    // The queue is inspected before anything is pumped, while the request is still in it. The URL
    // is searched for the path because it may hold more than that.
    for (uint32_t i = 0; i < queue->count; ++i)
        if (std::string(queue->requests[i]->url.c_str()).find(kListPath) != std::string::npos)
            ++asks;
    EXPECT_EQ(asks, 1u);
    ASSERT_TRUE(answered(rewards));
    ASSERT_TRUE(pumpUntil([] { return !gameAPI::protocol::isActionRequestInFlight(); }));
    // Both reach the server; the two queues may deliver them in either order.
    std::vector<std::string> lines = transcript();
    // Sorting makes the comparison independent of arrival order; claim_reward then comes before
    // player_rewards.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"claim_reward reward_id=i:" + std::to_string(id),
                                               "player_rewards event_type=i:3"}));
}

// Runs three asks against a server told to fail the first and spoil the body of the second, to
// show that neither blocks the next.
TEST_F(PlayerRewardsGameServerTest, AFailedOrUnreadableAnswerLeavesTheListsAndStillTellsTheScripts)
{
    StarBase* base = install(std::string("error ") + kListPath + " 1 4444\nbad_body " + kListPath + " 2\n");
    ASSERT_NE(base, nullptr);
    PlayerRewards& rewards = base->getPlayerRewards();
    ASSERT_TRUE(rewards.loadEventsRewardsList(PlayerReward::WAR_REWARD));
    ASSERT_TRUE(answered(rewards));
    EXPECT_EQ(
        mLogLines.count("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is mListHandle.\n"), 1);
    // This ask can be sent only because the failed answer released the handle; otherwise it would
    // return true without a request.
    ASSERT_TRUE(rewards.loadEventsRewardsList(PlayerReward::WAR_REWARD));
    ASSERT_TRUE(answered(rewards));
    EXPECT_EQ(
        mLogLines.count("onEvent(EVENT_GS_REQUEST_FINISHED):error in ParseFromArray(), response is mListHandle.\n"), 1);
    // Both lists are checked after the two bad answers: EVENTS gained nothing and NEW still has
    // the profile's five rewards.
    EXPECT_EQ(rewards.getCount(PlayerRewards::EVENTS), 0);
    EXPECT_EQ(rewards.getCount(PlayerRewards::NEW), 5);
    EXPECT_EQ(takeJournal(), "onRewardsLoaded true; onRewardsLoaded true");
    // The third answer is whole.
    ASSERT_TRUE(rewards.loadEventsRewardsList(PlayerReward::WAR_REWARD));
    ASSERT_TRUE(answered(rewards));
    // The good answer fills EVENTS as usual, so the earlier failures left nothing behind that
    // disturbs it.
    EXPECT_EQ(rewards.getCount(PlayerRewards::EVENTS), 1);
    EXPECT_EQ(mLogLines.count("onEvent(EVENT_GS_REQUEST_FINISHED):rewards is ok: count - 1.\n"), 1);
}
}  // namespace
