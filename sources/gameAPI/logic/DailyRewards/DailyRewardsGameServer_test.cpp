// The daily calendar and the small shops against the loopback server: the
// sample profile's table, a claim and a day change in the transcript, the
// renewal after the last day, a cards safe and a credits pack, and the
// answers that fail or do not parse.
#include "gameAPI/logic/DailyRewards/DailyRewardsFixture.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/testing/SampleServerFixture.h"
#include "tools/game_tools/GameTools.h"

#include <string>
#include <vector>

namespace
{
using gameAPI::CardsShop;
using gameAPI::DailyRewards;
using gameAPI::StarBase;
using namespace qor_test;
namespace profile = gameAPI::profile;

// The request that renews the whole table. The second test puts it into the text given to
// install(), so that the first renewal fails and the next one is answered. The action
// update_daily_rewards in the transcripts is something else: the move to the next day.
constexpr const char* kUpdatePath = "proto_gs_api/star_base/owner/update_daily_rewards";

class DailyRewardsGameServerTest : public SampleServerTest
{
protected:
    void SetUp() override
    {
        SampleServerTest::SetUp();
        startScripts({"vip", "massacre", "corp_massacre", "mini_boosts", "modules", "buildings", "mining", "heroes",
                      "pvp_duel", "daily_rewards", "special_offers", "resources_without_storage_shop"});
    }
    std::vector<std::string> transcript() const
    {
        // Whatever else the base posts is left out, so the comparisons don't depend on it. "daily"
        // matches the claim, the day change and the table's renewal; the two shop actions lack
        // that word and are named in full.
        return transcriptOf([](const std::string& name) {
            return name.find("daily") != std::string::npos || name == "buy_cards_safe" || name == "buy_credits";
        });
    }
};

TEST_F(DailyRewardsGameServerTest, TheSampleTableClaimsItsCurrentDayAndMovesOnWhenTheTimeIsUp)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    DailyRewards& rewards = base->getDailyRewards();
    ASSERT_TRUE(rewards.isValid());
    ASSERT_EQ(rewards.getDaysCount(), 5u);
    EXPECT_EQ(rewards.getCurrentDay(), 1u);
    EXPECT_EQ(rewards.getDayState(0), DailyRewards::dsTaken);
    EXPECT_TRUE(rewards.checkCanTakeCurrentDay());
    EXPECT_EQ(rewards.getBuildingType(4, 0), gameAPI::buildings::btWall);
    // The reset is 600 s after the server's answer, on the server's clock.
    EXPECT_NEAR(double(rewards.getUpdateTableRemainingTime()),
                double(int64_t(rewards.getResetRewardsTime()) - game_tools::getServerTime()), 1.0);
    const int32_t crystals = base->getCrystals();
    rewards.claimReward(1);
    EXPECT_EQ(base->getCrystals(), crystals + 35);
    // Blue credits start at 60, as the shop test below pays 15 from the same profile and is left
    // with 45. This day therefore adds 3 of them beside its 35 crystals.
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::BLUE_CREDITS), 63);
    EXPECT_EQ(dailyJournal(), "onDailyRewardsDayReached 1");
    EXPECT_EQ(rewards.getUpdateTableRemainingTime(), 5);  // the sample's "update_time"

    // The claim replaced the 600 s reset with a 5 s wait, so one step of 5.5 s is enough to reach
    // the next day.
    base->update(5.5f);
    EXPECT_EQ(dailyJournal(), "onDailyRewardsTimeIsUp");
    EXPECT_EQ(rewards.getCurrentDay(), 2u);
    ASSERT_TRUE(flushed());
    // Day 2 is not the last of the five, so the end of the time sends the day change alone and
    // asks for no table.
    EXPECT_EQ(transcript(), (std::vector<std::string>{"claim_daily_reward day=i:1", "update_daily_rewards"}));
    EXPECT_TRUE(mGameMode.problems().empty());
}

TEST_F(DailyRewardsGameServerTest, TheLastDayBringsANewTableAndAFailedRenewalKeepsTheOldOne)
{
    StarBase* base = install(std::string("error ") + kUpdatePath + " 1 500\n");
    ASSERT_NE(base, nullptr);
    DailyRewards& rewards = base->getDailyRewards();
    // Day by day to the last one, a building day paid by its building.
    for (uint32_t day = 1; day < 4; ++day)
    {
        // Each 6 s step outlasts the 5 s wait that follows a claim, so the next day is open when
        // the loop comes round. Days 1, 2 and 3 are paid and day 4 is left current.
        rewards.claimReward(day);
        base->update(6.0f);
    }
    ASSERT_EQ(rewards.getCurrentDay(), 4u);
    takeJournal();
    // Claiming a building day only asks the scripts for the building. The payment in
    // onBuildBuilding() is what finishes the last day and starts the renewal, hence no request
    // before that call and one after it.
    rewards.claimReward(4);
    EXPECT_EQ(dailyJournal(), "onDailyRewardsBuildBuilding " + std::to_string(gameAPI::buildings::btWall));
    EXPECT_FALSE(rewards.isRequesting());
    rewards.onBuildBuilding(gameAPI::buildings::btWall);
    ASSERT_TRUE(rewards.isRequesting());
    ASSERT_TRUE(pumpUntil([&] { return !rewards.isRequesting(); }));
    EXPECT_EQ(mLogLines.count("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is "
                              "mDailyMissionsRequestHandle.\n"),
              1);
    EXPECT_EQ(rewards.getDaysCount(), 5u);
    EXPECT_EQ(dailyJournal(), "");
    // The failed answer released the request, so a new one can go out. The day told afterwards is
    // the new table's current day 0, not the day 4 that was paid.
    rewards.requestDailyRewards();
    ASSERT_TRUE(pumpUntil([&] { return !rewards.isRequesting(); }));
    EXPECT_EQ(dailyJournal(), "onDailyRewardsLoaded; onDailyRewardsDayReached 0");
    EXPECT_EQ(rewards.getDaysCount(), 3u);
    EXPECT_TRUE(rewards.checkCanTakeCurrentDay());
    ASSERT_TRUE(flushed());
    const std::vector<std::string> lines = transcript();
    // The building day is never claimed at the server.
    for (const std::string& line : lines)
        EXPECT_NE(line, "claim_daily_reward day=i:4");
    EXPECT_EQ(lines.back(), "update_daily_rewards_table");
}

TEST_F(DailyRewardsGameServerTest, ASafeForBlueCreditsAndACreditsPackForCrystals)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    CardsShop& shop = base->getCardsShop();
    // The blue sale runs at the server's time: 15 for the first safe.
    EXPECT_EQ(CardsShop::getResultPrice(CardsShop::ptBuildingsCards, 0), 15u);
    EXPECT_EQ(CardsShop::getResultPrice(CardsShop::ptAttackCards, 0), 25u);
    ASSERT_TRUE(shop.buyPack(CardsShop::ptBuildingsCards, 0));
    // The price leaves at once, 60 - 15 = 45, while the contents of the safe are known only when
    // isBuying() has turned false.
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::BLUE_CREDITS), 45);
    ASSERT_TRUE(pumpUntil([&] { return !shop.isBuying(); }));
    EXPECT_EQ(dailyJournal(), "onBuyCardPack");
    ASSERT_EQ(shop.lastBoughtSafesCount(), 2u);
    ASSERT_EQ(shop.lastBoughtCardsCount(), 3u);
    EXPECT_EQ(shop.lastBoughtCardType(2), ResourceWS::WALL_CARD);
    EXPECT_EQ(shop.lastBoughtCardAmount(2), 10u);

    const int32_t crystals = base->getCrystals();
    // Both sides of this trade are booked inside buy(): the checks below run before anything is
    // flushed or answered.
    base->getCreditsShop().buy("red_pack");
    EXPECT_EQ(base->getCrystals(), crystals - 30);
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::RED_CREDITS), 30 + 55);
    ASSERT_TRUE(flushed());
    EXPECT_EQ(transcript(), (std::vector<std::string>{"buy_cards_safe safe_type=i:1 safe_id=i:0",
                                                      "buy_credits pack_key=s:red_pack"}));
    EXPECT_TRUE(mGameMode.problems().empty());
}

TEST_F(DailyRewardsGameServerTest, ASafeAnswerThatDoesNotParseKeepsThePriceAndStillTellsTheScripts)
{
    StarBase* base = install("bad_body proto_gs_api/star_base/owner/buy_cards_safe 1\n");
    ASSERT_NE(base, nullptr);
    CardsShop& shop = base->getCardsShop();
    ASSERT_TRUE(shop.buyPack(CardsShop::ptAttackCards, 0));
    ASSERT_TRUE(pumpUntil([&] { return !shop.isBuying(); }));
    // The profile's 30 red credits less the price of 25 leave 5: an answer that can't be read
    // gives nothing back. The purchase still ends and its event still fires, with an empty list of
    // cards.
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::RED_CREDITS), 5);
    EXPECT_EQ(shop.lastBoughtCardsCount(), 0u);
    EXPECT_EQ(dailyJournal(), "onBuyCardPack");
}
}  // namespace
