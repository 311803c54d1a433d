// The achievements of a loaded base: which profile entries are kept, the
// percent of the next star, claiming on the own base and elsewhere, the
// config readers, and waiting for the game services' list.
#include "gameAPI/logic/Achievements/Achievements.h"

#include "core/Event.h"
#include "core/EventIds.h"
#include "gameAPI/logic/testing/EconomyFixture.h"
#include "testing/LogCapture.h"

#include "achievements.pb.h"

#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace qor_test;
using gameAPI::Achievements;

// Adds an achievements config to the economy fixture. Entries go into mProfile, so a test adds
// them before it loads a base or an Achievements from that profile.
class AchievementsTest : public EconomyTest
{
protected:
    void SetUp() override
    {
        EconomyTest::SetUp();
        // destroy_walls: targets 50, 200, 400; star 0 pays 10 crystals and 50 exp.
        // upgrade_hq: star 0 has a target of 0; win_battles has no stars.
        addConfig("achievements", [](plist::Elem root) {
            // The position in the array is the star's index, so the order of the three tuples
            // matters.
            plist::Elem walls = plist::addArray(root, "destroy_walls");
            for (auto [target, crystals, exp] :
                 {std::tuple{50, 10, 50}, std::tuple{200, 20, 60}, std::tuple{400, 30, 70}})
            {
                plist::Elem star = plist::addDict(walls, nullptr);
                plist::addInt(star, "target", target);
                plist::addInt(star, "crystals", crystals);
                plist::addInt(star, "exp", exp);
            }
            plist::Elem hq = plist::addArray(root, "upgrade_hq");
            // This entry has neither crystals nor exp, which the config reader test uses as its
            // missing key.
            plist::addInt(plist::addDict(hq, nullptr), "target", 0);
            // Known to the config, so load keeps such an entry, but there is no star to read a
            // target from.
            plist::addArray(root, "win_battles");
        });
    }
    void addAchievement(const std::string& name, uint32_t stars, uint32_t progress)
    {
        auto* entry = mProfile.add_achievements();
        entry->set_achievement_key(name);
        entry->set_star(stars);
        entry->set_progress(progress);
    }
    // Sends the queued actions and returns what was posted. gPosted is emptied, so the next call
    // returns only newer actions.
    std::vector<PostedAction> flushed()
    {
        gameAPI::protocol::sendActionsForced(false);
        settle();
        std::vector<PostedAction> all = postedActions();
        gPosted.clear();
        return all;
    }
    zyr_test::AssertCapture mAsserts;
};

TEST_F(AchievementsTest, EntriesTheConfigDoesNotKnowAreDroppedAndTheIndexesCloseUp)
{
    addAchievement("destroy_walls", 0, 37);
    addAchievement("unknown_goal", 1, 5);
    addAchievement("upgrade_hq", 2, 9);
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // Made by the test on top of the base and loaded from the same profile, so load can be called
    // and checked directly.
    Achievements achievements(base);
    ASSERT_TRUE(achievements.load(&mProfile));
    ASSERT_EQ(achievements.getNumInfos(), 2);
    EXPECT_STREQ(achievements.getName(0), "destroy_walls");
    EXPECT_STREQ(achievements.getName(1), "upgrade_hq");
    EXPECT_EQ(achievements.getNumStars(1), 2);
    EXPECT_EQ(achievements.getProgress(1), 9);

    // Forgets reports made while loading, so the counts below come from these calls alone.
    mAsserts.clear();
    EXPECT_STREQ(achievements.getName(2), "");
    EXPECT_EQ(achievements.getNumStars(-1), 0);
    EXPECT_EQ(achievements.getProgress(2), 0);
    EXPECT_EQ(achievements.getItem(2), nullptr);
    // Each of the four reads above passes through getItem once, and each reports once.
    EXPECT_EQ(mAsserts.countExpression("index < mNumInfos"), 4);

    EXPECT_FALSE(achievements.load(nullptr));
    EXPECT_EQ(mAsserts.countExpression("info"), 1);
}

TEST_F(AchievementsTest, PercentIsOfTheNextStarsTargetClampedAndZeroWithoutATarget)
{
    // Stars and progress as the profile sends them, and the percent expected from them.
    struct Case
    {
        const char* name;
        uint32_t stars;
        uint32_t progress;
        int32_t percent;
    };
    // 37 of 50 is 74; 80 of 50 would be 160 and is clamped to 100; 50 of star 1's 200 is 25. Three
    // claimed stars leave no entry to read, so 900 gives 0. The last progress does not fit int32_t
    // and is kept as 2147483647, far over the target of 400.
    const Case cases[] = {
        {"destroy_walls", 0, 37, 74}, {"destroy_walls", 0, 80, 100},
        {"destroy_walls", 1, 50, 25}, {"destroy_walls", 0, 0, 0},
        {"upgrade_hq", 0, 10, 0},     {"destroy_walls", 3, 900, 0},
        {"win_battles", 0, 10, 0},    {"destroy_walls", 2, 4000000000u, 100},
    };
    for (const Case& c : cases)
        addAchievement(c.name, c.stars, c.progress);
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    Achievements achievements(base);
    ASSERT_TRUE(achievements.load(&mProfile));
    // Entries with the same name are not merged and none is dropped here, so index i of the
    // achievements is case i.
    ASSERT_EQ(achievements.getNumInfos(), int32_t(std::size(cases)));
    for (int32_t i = 0; i < achievements.getNumInfos(); ++i)
        EXPECT_EQ(achievements.getCompletePercent(i), cases[i].percent) << i;
    EXPECT_EQ(achievements.getCompletePercent(99), 0);
}

TEST_F(AchievementsTest, AClaimPaysTheStarQueuesTheActionAndMovesToTheNextTarget)
{
    // 60 is over star 0's target of 50 but under star 1's 200, so one claim succeeds and the next
    // must not.
    addAchievement("destroy_walls", 0, 60);
    mProfile.mutable_player_info()->set_exp(0);  // 50 more stays below rank 1's 100
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    Achievements achievements(base);
    ASSERT_TRUE(achievements.load(&mProfile));
    // Read after loading, so the checks compare what the claim added and not fixed balances.
    const int32_t crystals = base->getCrystals();
    const int32_t exp = base->getExp();

    ASSERT_TRUE(achievements.canClaimReward(0));
    ASSERT_TRUE(achievements.claimReward(0));
    EXPECT_EQ(base->getCrystals(), crystals + 10);
    EXPECT_EQ(base->getExp(), exp + 50);
    EXPECT_EQ(achievements.getNumStars(0), 1);
    // 60 of star 1's 200.
    EXPECT_EQ(achievements.getCompletePercent(0), 30);
    // Queued, not flushed.
    EXPECT_TRUE(gPosted.empty());
    // The claim is the only action expected, and it carries the achievement's name but neither the
    // star nor the amounts.
    const std::vector<PostedAction> actions = flushed();
    ASSERT_EQ(names(actions), std::vector<std::string>{"achievement_claim_reward"});
    EXPECT_EQ(actions[0].args,
              (std::vector<std::pair<std::string, std::string>>{{"achievement_key", "s:destroy_walls"}}));

    // Below 100 percent: refused, nothing paid, nothing sent.
    mAsserts.clear();
    EXPECT_FALSE(achievements.claimReward(0));
    EXPECT_EQ(mAsserts.countExpression("canClaim"), 1);
    EXPECT_EQ(base->getCrystals(), crystals + 10);
    EXPECT_TRUE(flushed().empty());
}

TEST_F(AchievementsTest, ThreeStarsABadIndexOrAnotherModeCannotClaim)
{
    // The same goal twice: the first has all its stars, the second has one left, with 5000 far
    // over its target of 400.
    addAchievement("destroy_walls", 3, 5000);
    addAchievement("destroy_walls", 2, 5000);
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    Achievements achievements(base);
    ASSERT_TRUE(achievements.load(&mProfile));
    // Refused by the star limit before the config is asked for a fourth star.
    EXPECT_FALSE(achievements.canClaimReward(0));
    EXPECT_TRUE(achievements.canClaimReward(1));
    // Index 2 is one past the two loaded entries.
    EXPECT_FALSE(achievements.canClaimReward(2));
    EXPECT_FALSE(achievements.canClaimReward(-1));
    // Pays entry 2, the last star, and brings the count to 3, after which the same entry is
    // closed.
    ASSERT_TRUE(achievements.claimReward(1));
    EXPECT_EQ(achievements.getNumStars(1), 3);
    EXPECT_FALSE(achievements.canClaimReward(1));
    // Sends the claim's action so that it is not left queued when the test ends.
    flushed();
}

TEST_F(AchievementsTest, AGuestBaseCannotClaim)
{
    addAchievement("destroy_walls", 0, 5000);
    gameAPI::StarBase* base = load(game_logic::profile_data::MODE_GUEST);
    ASSERT_NE(base, nullptr);
    Achievements achievements(base);
    ASSERT_TRUE(achievements.load(&mProfile));
    // The percent does not depend on the mode; only the claim does.
    EXPECT_EQ(achievements.getCompletePercent(0), 100);
    EXPECT_FALSE(achievements.canClaimReward(0));
    const int32_t crystals = base->getCrystals();
    EXPECT_FALSE(achievements.claimReward(0));
    EXPECT_EQ(base->getCrystals(), crystals);
}

TEST_F(AchievementsTest, ConfigReadersNeedOnlyTheNameAndReportWhatIsMissing)
{
    // The readers are static and need the config but no Achievements object.
    ASSERT_NE(load(), nullptr);
    EXPECT_EQ(Achievements::getInfo_target("destroy_walls", 2), 400);
    EXPECT_EQ(Achievements::getInfo_crystals("destroy_walls", 1), 20);
    EXPECT_EQ(Achievements::getInfo_exp("destroy_walls", 0), 50);
    mAsserts.clear();
    EXPECT_EQ(Achievements::getInfo_crystals("upgrade_hq", 0), 0);  // no "crystals"
    EXPECT_EQ(Achievements::getInfo_target("destroy_walls", 3), 0);
    EXPECT_EQ(Achievements::getInfo_target("nothing", 0), 0);
    // One report for each miss: a key absent from an existing entry, a star past the last one, and
    // an unknown name. The first comes from starValue, the other two from starConfig.
    EXPECT_EQ(mAsserts.countExpression("attr.isValid()"), 3);
    EXPECT_EQ(Achievements::getInfo_exp("", 0), 0);
    EXPECT_EQ(Achievements::getInfo_exp(nullptr, 0), 0);
    EXPECT_EQ(Achievements::getInfo_exp("destroy_walls", -1), 0);
    // An empty name, a null name and a negative star are refused before the config is searched,
    // hence the different expression.
    EXPECT_EQ(mAsserts.countExpression("name && *name && forStar >= 0"), 3);
}

TEST_F(AchievementsTest, TheReportWaitsForTheGameServicesListAndTheTableTakesOnlyItsNames)
{
    addAchievement("destroy_walls", 1, 60);
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    {
        // The inner scope destroys the object while it is waiting for the event again.
        Achievements achievements(base);
        ASSERT_TRUE(achievements.load(&mProfile));
        // The list is not loaded here: the achievements wait for event 101,
        // and hear it once.
        EXPECT_EQ(achievements._numRegs, 1);
        event::fireEvent(EVENT_ACHIEVEMENTS_RESERVED, nullptr);
        EXPECT_EQ(achievements._numRegs, 0);
        // The event ended the first wait, so this load registers once more and leaves the
        // destructor something to undo.
        ASSERT_TRUE(achievements.load(&mProfile));
    }
    // A destroyed one waiting is no longer on the bus (the bus would fail fatally).
    event::fireEvent(EVENT_ACHIEVEMENTS_RESERVED, nullptr);

    EXPECT_STREQ(Achievements::getGameServicesName(0), "destroy_dron_pods");
    EXPECT_STREQ(Achievements::getGameServicesName(14), "win_defense");
    EXPECT_STREQ(Achievements::getGameServicesName(15), "");
    EXPECT_TRUE(Achievements::setGameServicesId("destroy_walls", "grp.destroy.walls1"));
    EXPECT_STREQ(Achievements::getGameServicesId("destroy_walls"), "grp.destroy.walls1");
    EXPECT_FALSE(Achievements::setGameServicesId("unknown_goal", "x"));
    EXPECT_STREQ(Achievements::getGameServicesId("unknown_goal"), "");
    // The identifiers outlive the test, so the one set above is cleared.
    EXPECT_TRUE(Achievements::setGameServicesId("destroy_walls", ""));
}
}  // namespace

namespace
{
// Reads the achievements the base itself holds, not ones made by the test.
TEST_F(AchievementsTest, TheLoadedBaseHoldsTheProfilesAchievements)
{
    addAchievement("destroy_walls", 1, 250);
    addAchievement("unknown_goal", 0, 1);
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    const Achievements& achievements = base->getAchievements();
    ASSERT_EQ(achievements.getNumInfos(), 1);
    EXPECT_STREQ(achievements.getName(0), "destroy_walls");
    // 250 of star 1's 200 would be 125 and is clamped to 100.
    EXPECT_EQ(achievements.getCompletePercent(0), 100);
}
}  // namespace
