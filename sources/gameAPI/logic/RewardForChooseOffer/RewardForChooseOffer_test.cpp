// The choose-one reward offer on a loaded own base: when it is active, the
// free first choice and the paid later ones, the action each sends, the
// expiry, and the answers out of range.
#include "gameAPI/logic/RewardForChooseOffer/RewardForChooseOffer.h"

#include "gameAPI/logic/PlayerRewards/RewardsFixture.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/artifacts/Artifact.h"
#include "gameAPI/logic/artifacts/ArtifactList.h"
#include "testing/LogCapture.h"
#include "tools/game_tools/GameTools.h"

#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using gameAPI::RewardForChooseOffer;
using OfferMessage = game_logic::rewards::RewardForChooseOffer;

RewardItemMessage rewardItem(int32_t kind, uint32_t count)
{
    RewardItemMessage message;
    message.set_item_type(reward_kinds::RewardItemType(kind));
    message.set_count(count);
    return message;
}
// One offer entry in short form, with the artifact type as the game counts it.
struct OfferItem
{
    int32_t artifactType;
    uint32_t cost;
    bool collected = false;
};

// The default expiry of 0 stands for an offer from which nothing has been chosen yet.
OfferMessage offer(std::initializer_list<OfferItem> items, uint32_t duration = 3600, uint32_t expiry = 0)
{
    OfferMessage message;
    message.set_duration(duration);
    message.set_expired_timestamp(expiry);
    for (const OfferItem& entry : items)
    {
        auto* item = message.add_items();
        RewardItemMessage reward = rewardItem(reward_kinds::ARTIFACT, 1);
        // The message's enum lies one above the game's type: type 7 is written as 8 and the loaded
        // item answers to 7 again.
        reward.set_artifact_type(game_logic::modules::ArtifactType(entry.artifactType + 1));
        *item->mutable_reward_item() = reward;
        item->set_cost(entry.cost);
        item->set_collected(entry.collected);
    }
    return message;
}

class RewardForChooseOfferTest : public RewardsTest
{
protected:
    // Sends what is queued, waits for it to settle, and empties the record of posted actions, so
    // each call returns just the actions since the last one.
    std::vector<PostedAction> flushed()
    {
        gameAPI::protocol::sendActionsForced(false);
        settle();
        std::vector<PostedAction> all = postedActions();
        gPosted.clear();
        return all;
    }
    static int32_t parts(gameAPI::StarBase* base, int32_t type)
    {
        const gameAPI::Artifact* artifact = base->getArtifacts().getArtifactByType(type);
        return artifact ? artifact->getPartsCount() + 1 : 0;  // the artifact is its first part
    }
    // Catches failed checks, so that a test can count the one that a choice without enough
    // crystals sets off.
    zyr_test::AssertCapture mAsserts;
};

TEST_F(RewardForChooseOfferTest, TheFirstChoiceIsFreeStartsTheExpiryAndLaterOnesCostCrystals)
{
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    RewardForChooseOffer choice(*base);
    // Costs and types all differ, so the crystals spent and the index sent each identify one item.
    choice.load(offer({{4, 100}, {7, 150}, {9, 200}}, 3600));
    ASSERT_TRUE(choice.isActive());
    EXPECT_FALSE(choice.isForCrystals());
    EXPECT_EQ(choice.getExpiredTimestamp(), 0u);
    const int32_t crystals = base->getCrystals();

    ASSERT_TRUE(choice.collectReward(7));
    // Type 7 has a cost of 150, yet the first choice leaves the crystals alone.
    EXPECT_EQ(base->getCrystals(), crystals);
    EXPECT_EQ(parts(base, 7), 1);
    EXPECT_TRUE(choice.isCollected(1));
    EXPECT_EQ(int64_t(choice.getExpiredTimestamp()), game_tools::getServerTime() + 3600);
    EXPECT_TRUE(choice.isForCrystals());
    EXPECT_TRUE(choice.isActive());
    std::vector<PostedAction> actions = flushed();
    ASSERT_EQ(names(actions), std::vector<std::string>{"choose_reward"});
    // The argument is the item's place in the list, 1 for the second entry, and not its artifact
    // type 7.
    EXPECT_EQ(actions[0].args, (std::vector<std::pair<std::string, std::string>>{{"reward_item_id", "i:1"}}));

    const uint32_t expiry = choice.getExpiredTimestamp();
    ASSERT_TRUE(choice.collectReward(4));
    // Type 4 costs 100 and is the second choice, so now its price is taken.
    EXPECT_EQ(base->getCrystals(), crystals - 100);
    EXPECT_EQ(choice.getExpiredTimestamp(), expiry);  // set once
    actions = flushed();
    ASSERT_EQ(names(actions), std::vector<std::string>{"choose_reward"});
    EXPECT_EQ(actions[0].args, (std::vector<std::pair<std::string, std::string>>{{"reward_item_id", "i:0"}}));

    // Taken already, and a type the offer does not hold.
    EXPECT_FALSE(choice.collectReward(7));
    // Both refusals come from the search for an uncollected item of the type, before any action is
    // queued.
    EXPECT_FALSE(choice.collectReward(12));
    EXPECT_TRUE(flushed().empty());
    EXPECT_EQ(choice.getRewardIndex(7), 1);  // collected or not

    // Past the expiry nothing more can be taken.
    mClock.advanceSeconds(3601.0);
    // The expiry was set 3600 s after the first choice, so 3601 s later the offer is over although
    // type 9 is still there to take.
    EXPECT_FALSE(choice.isActive());
    EXPECT_FALSE(choice.collectReward(9));
    EXPECT_EQ(base->getCrystals(), crystals - 100);
}

TEST_F(RewardForChooseOfferTest, APaidChoiceWithoutTheCrystalsIsRefusedAndChangesNothing)
{
    // 120 crystals would pay for the item at 100 but not for the one at 150.
    mProfile.mutable_player_info()->set_crystals(120);
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    RewardForChooseOffer choice(*base);
    choice.load(offer({{4, 0}, {7, 150}, {7, 100}}));
    // Uses up the free choice, so that the next one has to be paid.
    ASSERT_TRUE(choice.collectReward(4));
    // Drops the first choice's action, so the empty result at the end speaks for the refused
    // choice alone.
    flushed();
    mAsserts.clear();
    // The first uncollected item of the type is the one that costs 150.
    EXPECT_FALSE(choice.collectReward(7));
    EXPECT_EQ(mAsserts.countExpression("mStarBase.hasCrystals(mItems[index].cost)"), 1);
    EXPECT_EQ(base->getCrystals(), 120);
    EXPECT_FALSE(choice.isCollected(1));
    // The cheaper item of the same type is not tried once the first match proves too dear.
    EXPECT_FALSE(choice.isCollected(2));
    EXPECT_EQ(parts(base, 7), 0);
    EXPECT_TRUE(flushed().empty());
}

TEST_F(RewardForChooseOfferTest, TwoItemsOfOneTypeAreTakenInListOrder)
{
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    RewardForChooseOffer choice(*base);
    choice.load(offer({{5, 10}, {5, 20}}));
    const int32_t crystals = base->getCrystals();
    ASSERT_TRUE(choice.collectReward(5));
    ASSERT_TRUE(choice.collectReward(5));
    // The first item is free despite its cost of 10; the second costs its 20, so 20 are gone in
    // total and not 30.
    EXPECT_EQ(base->getCrystals(), crystals - 20);
    EXPECT_EQ(parts(base, 5), 2);
    std::vector<std::string> ids;
    for (const PostedAction& action : flushed())
        ids.push_back(action.args.at(0).second);
    // With two items of one type, the index is what tells the actions apart.
    EXPECT_EQ(ids, (std::vector<std::string>{"i:0", "i:1"}));
    // Nothing is left to take, so the offer ends at once although its hour has not passed.
    EXPECT_TRUE(choice.isAllCollected());
    EXPECT_FALSE(choice.isActive());
}

TEST_F(RewardForChooseOfferTest, ActivityFollowsTheExpiryAndWhatIsCollected)
{
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // One reading of the clock serves the expiries of the table below; 60 s ahead leaves room for
    // the cases to run.
    const uint32_t now = uint32_t(game_tools::getServerTime());
    struct Case
    {
        const char* what;
        OfferMessage message;
        bool active;
    };
    // The pairs show what decides: a taken item keeps the offer active with an expiry ahead but
    // not without one, and a full collection ends it even when time is left.
    const Case cases[] = {
        {"empty", offer({}), false},
        {"not started", offer({{1, 5}, {2, 5}}), true},
        {"expiry ahead", offer({{1, 5, true}, {2, 5}}, 60, now + 60), true},
        {"expiry past before any choice", offer({{1, 5}, {2, 5}}, 60, now - 1), false},
        {"one taken without an expiry", offer({{1, 5, true}, {2, 5}}), false},
        {"everything collected", offer({{1, 5, true}, {2, 5, true}}, 60, now + 60), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new object for each case, because load appends and would otherwise mix the items of
        // several cases.
        RewardForChooseOffer choice(*base);
        choice.load(c.message);
        EXPECT_EQ(choice.isActive(), c.active);
    }

    // Never loaded, so index 0 is already out of range: it reads as collected, costs 0 and has no
    // reward.
    RewardForChooseOffer empty(*base);
    EXPECT_EQ(empty.getRewardIndex(4), -1);
    EXPECT_TRUE(empty.isCollected(0));
    EXPECT_EQ(empty.getCost(0), 0u);
    EXPECT_EQ(empty.getReward(0), nullptr);
    EXPECT_FALSE(empty.collectReward(4));

    RewardForChooseOffer three(*base);
    three.load(offer({{4, 10}, {7, 20}, {9, 30}}, 90));
    EXPECT_EQ(three.getRewardsCount(), 3u);
    EXPECT_EQ(three.getDuration(), 90u);
    EXPECT_EQ(three.getCost(2), 30u);
    ASSERT_NE(three.getReward(2), nullptr);
    EXPECT_EQ(three.getReward(2)->getArtifactType(), 9);
    // With three items the valid indexes are 0 to 2, so 5 and -1 get the same answers as the empty
    // offer gives.
    EXPECT_EQ(three.getReward(5), nullptr);
    EXPECT_EQ(three.getReward(-1), nullptr);
    EXPECT_TRUE(three.isCollected(5));
    EXPECT_EQ(three.getCost(-1), 0u);
}
}  // namespace

namespace
{
// Checks the offer that the base itself loads from the profile, where the tests above build their
// own.
TEST_F(RewardForChooseOfferTest, OnlyTheOwnBaseTakesTheProfilesOffer)
{
    *mProfile.mutable_reward_for_choose_offer() = offer({{4, 10}, {7, 20}}, 120);
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getRewardForChooseOffer().getRewardsCount(), 2u);
    EXPECT_EQ(base->getRewardForChooseOffer().getDuration(), 120u);
    EXPECT_TRUE(base->getRewardForChooseOffer().isActive());

    gameAPI::StarBase* guest = load(game_logic::profile_data::MODE_GUEST);
    ASSERT_NE(guest, nullptr);
    // The profile still carries the offer with its two items, so the count of 0 comes from the
    // guest mode.
    EXPECT_EQ(guest->getRewardForChooseOffer().getRewardsCount(), 0u);
    EXPECT_FALSE(guest->getRewardForChooseOffer().isActive());
}
}  // namespace
