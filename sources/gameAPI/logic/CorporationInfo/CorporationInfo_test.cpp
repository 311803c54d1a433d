// The corporation record of a loaded base: what the profile gives it, the
// bonuses of its level, and the changes it refuses.
#include "gameAPI/logic/CorporationInfo/CorporationInfo.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/BaseMine.h"
#include "gameAPI/logic/testing/EconomyFixture.h"
#include "network/GSProtocol/ServerTime.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace qor_test;
using gameAPI::StarBase;

// Per level: {builds_defense, builds_attack, titan_mining, energy_mininig, add_capacity}.
constexpr int32_t kLevels[][5] = {
    {0, 0, 0, 0, 0},
    {-20, -10, 10, 20, 5},
    {30, 15, 40, 50, 8},
};

// Puts both corporation configs into the profile, with values picked so that the levels can be
// told apart: level 1 has negative defense and attack, level 2 raises everything. The table covers
// levels 0 to 2, so a higher one is a level the config lacks.
class CorporationInfoTest : public EconomyTest
{
protected:
    void SetUp() override
    {
        EconomyTest::SetUp();
        // An array, because levels are found by position; its entries therefore have no names.
        addRootConfig("corporation_bonuces", plist::tArray, [](plist::Elem root) {
            for (const auto& level : kLevels)
            {
                plist::Elem entry = plist::addDict(root, nullptr);
                plist::addInt(entry, "builds_defense", level[0]);
                plist::addInt(entry, "builds_attack", level[1]);
                plist::addInt(entry, "titan_mining", level[2]);
                plist::addInt(entry, "energy_mininig", level[3]);
                plist::addInt(entry, "add_capacity", level[4]);
            }
        });
        addRootConfig("corporations", plist::tDict, [](plist::Elem root) {
            plist::Elem vars = plist::addDict(root, "exp_formula_vars");
            // "N2" and "war_reward_type" are left out, so the code falls back to its defaults for
            // them.
            plist::addInt(vars, "N1", 3);
            plist::Elem rewards = plist::addArray(root, "war_group_reward");
            // Group 0 pays 150 and group 1 pays 0, which the reward code refuses.
            plist::addInt(rewards, nullptr, 150);
            plist::addInt(rewards, nullptr, 0);
            plist::Elem places = plist::addDict(root, "war_group_place_group");
            plist::Elem first = plist::addDict(places, "first");
            plist::addInt(first, "reward_percent", 33);
            plist::addInt(first, "size", 4);
            plist::Elem last = plist::addDict(places, "last");
            // A negative percent, to show that the reward stops at 0.
            plist::addInt(last, "reward_percent", -5);
        });
    }

    // Builds an element tree of the wanted root type, saves it to bytes and adds these to the
    // profile as a named config. It has to run before the base is loaded from that profile.
    void addRootConfig(const char* name, uint32_t type, const std::function<void(plist::Elem)>& fill)
    {
        plist::Element* root = plist::createElement(type, nullptr, nullptr);
        fill(root);
        uint32_t length = 0;
        uint8_t* bytes = plist::save(root, true, &length);
        auto* entry = mProfile.add_configs();
        entry->set_name(name);
        // The protobuf setter copies the bytes, so the buffer and the tree can both be released
        // below.
        entry->set_data(bytes, length);
        entry->set_md5("");
        zyr_free(bytes);
        plist::destroyElement(root);
    }

    // Fills the profile's corporation record and must be called before load(). A test that leaves
    // it out gets a base without a corporation.
    void giveCorporation(uint32_t level, const std::string& name = "Wolves")
    {
        auto* corp = mProfile.mutable_corporation_info();
        corp->set_corporation_id("corp7");
        corp->set_name(name);
        corp->set_level(level);
        corp->set_trophies(900);
        corp->set_player_position("officer");
        corp->set_is_in_war(true);
        corp->set_war_points(42);
    }
};

// Covers the plain fields along with two corrections made while loading: the level is raised from
// 0 to 1 and the name ends at its zero byte.
TEST_F(CorporationInfoTest, TheProfilesRecordLoadsWithALevelOfAtLeastOneAndTheNameUpToAZeroByte)
{
    // The length of 7 is given explicitly; built from the literal alone, the string would already
    // end at the zero byte and the loading code would not be tested.
    giveCorporation(0, std::string("Wol\0ves", 7));
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    const gameAPI::CorporationInfo& corp = base->getCorporationInfo();
    EXPECT_TRUE(corp.isLoaded());
    EXPECT_STREQ(corp.getId(), "corp7");
    EXPECT_STREQ(corp.getName(), "Wol");
    EXPECT_EQ(corp.getLevel(), 1);
    // The bonus level is raised together with the level, so bonuses start from entry 1, not entry
    // 0.
    EXPECT_EQ(corp.getBonusLevel(), 1);
    EXPECT_EQ(corp.getTrophies(), 900);
    EXPECT_STREQ(corp.getPlayerPosition(), "officer");
    EXPECT_EQ(corp.getIsInWar(), 1);
    EXPECT_EQ(corp.getCorporationWarpoints(), 42);
}

// Name and position are both too long, yet one warning is expected, as a single condition covers
// all the texts.
TEST_F(CorporationInfoTest, OverlongTextsFromTheServerAreCutWithOneWarning)
{
    giveCorporation(1, std::string(200, 'n'));
    mProfile.mutable_corporation_info()->set_player_position(std::string(40, 'p'));
    zyr_test::AssertCapture asserts;
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // 127 and 15 characters remain, one less than each room because of the closing zero.
    EXPECT_EQ(std::string(base->getCorporationInfo().getName()), std::string(127, 'n'));
    EXPECT_EQ(std::string(base->getCorporationInfo().getPlayerPosition()), std::string(15, 'p'));
    EXPECT_EQ(mLogLines.count("CorporationInfo: the profile's corporation record has texts longer"), 1);
    // Overlong server texts are logged but are not a failed check.
    EXPECT_EQ(asserts.count(), 0u);
}

// The profile has no corporation record here, so the object stays as constructed, with an empty
// id.
TEST_F(CorporationInfoTest, WithoutACorporationTheMiningFactorsAreOneAndThereIsNoCapacityBonus)
{
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    gameAPI::CorporationInfo& corp = base->getCorporationInfo();
    EXPECT_FALSE(corp.isLoaded());
    EXPECT_FALSE(corp.hasCorporation());
    // Level 2 has 40, 50 and 8 in the table, so the neutral answers below cannot come from an
    // entry of zeros.
    corp.setLevel(2);  // whatever the level
    EXPECT_FLOAT_EQ(corp.titanMiningFactor(), 1.0f);
    EXPECT_FLOAT_EQ(corp.energyMiningFactor(), 1.0f);
    EXPECT_EQ(corp.getPlayerCapacityBonus(), 0);
}

// Pins the split between the two levels: after setLevel the capacity follows, while mining and
// attack stay with the level that was loaded.
TEST_F(CorporationInfoTest, LevelBonusesUseTheLoadedLevelAndTheCapacityBonusTheCurrentOne)
{
    giveCorporation(1);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    gameAPI::CorporationInfo& corp = base->getCorporationInfo();
    EXPECT_DOUBLE_EQ(corp.buildsDefenseFactor(), 1.0);  // -20 % never weakens
    // 1 + (-10 x 0.01): the attack may fall below 1, unlike the defense above.
    EXPECT_FLOAT_EQ(corp.buildsAttackFactor(), 0.9f);
    EXPECT_FLOAT_EQ(corp.titanMiningFactor(), 1.1f);
    EXPECT_FLOAT_EQ(corp.energyMiningFactor(), 1.2f);
    EXPECT_EQ(corp.getPlayerCapacityBonus(), 5);

    // Were the bonuses to follow the new level, the mining factors would become 1.4 and 1.5 and
    // the attack 1.15.
    corp.setLevel(2);
    EXPECT_EQ(corp.getLevel(), 2);
    EXPECT_EQ(corp.getPlayerCapacityBonus(), 8);
    EXPECT_FLOAT_EQ(corp.titanMiningFactor(), 1.1f);
    EXPECT_FLOAT_EQ(corp.energyMiningFactor(), 1.2f);
    EXPECT_FLOAT_EQ(corp.buildsAttackFactor(), 0.9f);

    // The minimum of 1 holds for later changes as well as for loading.
    corp.setLevel(0);
    EXPECT_EQ(corp.getLevel(), 1);
}

// Checks that the factors reach the mines, each for its own resource: titan takes 10 percent and
// energy 20.
TEST_F(CorporationInfoTest, TheMinesProductionTakesTheCorporationsMiningFactorOfItsResource)
{
    giveCorporation(1);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    EXPECT_FLOAT_EQ(gameAPI::BaseMine::getProductionCoef(base, resources::titan), 1.1f);
    EXPECT_FLOAT_EQ(gameAPI::BaseMine::getProductionCoef(base, resources::energy), 1.2f);
    // Antimatter has no corporation factor, and a null base is answered with 1 as well.
    EXPECT_FLOAT_EQ(gameAPI::BaseMine::getProductionCoef(base, resources::antimatter), 1.0f);
    EXPECT_FLOAT_EQ(gameAPI::BaseMine::getProductionCoef(nullptr, resources::titan), 1.0f);
}

// Level 7 lies past the three entries, so the bonus counts as 0 and the factor stays 1.
TEST_F(CorporationInfoTest, ALevelTheConfigLacksIsReportedAndGivesNoBonus)
{
    giveCorporation(7);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // The capture starts after loading, so reports made while the base was built are not counted.
    zyr_test::AssertCapture asserts;
    EXPECT_FLOAT_EQ(base->getCorporationInfo().titanMiningFactor(), 1.0f);
    EXPECT_GT(asserts.countExpression("attr.isValid()"), 0);
}

// Runs a table of changes against one balance, then checks that experience refuses a negative
// value in the same way.
TEST_F(CorporationInfoTest, CrystalsAndExperienceChangeOnTheOwnBaseOnlyAndNeverGoBelowZero)
{
    giveCorporation(1);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    gameAPI::CorporationInfo& corp = base->getCorporationInfo();

    struct Step
    {
        const char* what;
        int32_t value;
        int32_t balance;        // the crystal balance afterwards
        const char* assertion;  // null: none
    };
    // The rows depend on their order, as each starts from the balance the row before left: 50,
    // then 70, then 40. Taking 41 from 40 would give -1, so that row and the two after it keep 40.
    const Step steps[] = {
        {"set", 50, 50, nullptr},
        {"add", 20, 70, nullptr},
        {"add", -30, 40, nullptr},  // a negative amount spends
        {"add", -41, 40, "(mCorporationCrystals - crystals) >= 0"},
        {"add", 0, 40, "crystals != 0"},
        {"set", -1, 40, "crystals >= 0"},
        {"set", 0, 0, nullptr},
    };
    for (const Step& step : steps)
    {
        // A fresh capture for each row, so a report of one row cannot satisfy or spoil the next.
        zyr_test::AssertCapture asserts;
        if (std::string(step.what) == "set")
            corp.setCorporationCrystals(step.value);
        else
            corp.addCorporationCrystals(step.value);
        EXPECT_EQ(corp.getCorporationCrystals(), step.balance) << step.what << " " << step.value;
        if (step.assertion)
            EXPECT_GT(asserts.countExpression(step.assertion), 0) << step.what << " " << step.value;
        else
            EXPECT_EQ(asserts.count(), 0u) << step.what << " " << step.value;
    }

    corp.setExp(120);
    EXPECT_EQ(corp.getExp(), 120);
    zyr_test::AssertCapture asserts;
    corp.setExp(-5);
    // The refused value leaves the earlier 120 in place.
    EXPECT_EQ(corp.getExp(), 120);
    EXPECT_GT(asserts.countExpression("exp >= 0"), 0);
}

// All three values would be accepted on the own base, so each refusal comes from the mode.
TEST_F(CorporationInfoTest, OutsideTheOwnBaseNoChangeIsMade)
{
    giveCorporation(1);
    StarBase* base = load(game_logic::profile_data::MODE_GUEST);
    ASSERT_NE(base, nullptr);
    ASSERT_FALSE(base->canChange());
    gameAPI::CorporationInfo& corp = base->getCorporationInfo();
    zyr_test::AssertCapture asserts;
    corp.setExp(10);
    corp.setCorporationCrystals(10);
    corp.addCorporationCrystals(10);
    EXPECT_EQ(corp.getExp(), 0);
    EXPECT_EQ(corp.getCorporationCrystals(), 0);
    // One report for each of the three calls.
    EXPECT_EQ(asserts.countExpression("mStarbase->canChange()"), 3);
}

// Sets null apart from empty: null is reported and changes nothing, while an empty id is valid and
// ends the membership.
TEST_F(CorporationInfoTest, NullTextsAreRefusedAndTheTroopsTimeCountsDownToZero)
{
    giveCorporation(1);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    gameAPI::CorporationInfo& corp = base->getCorporationInfo();
    zyr_test::AssertCapture asserts;
    corp.setId(nullptr);
    corp.setName(nullptr);
    corp.setPlayerPosition(nullptr);
    EXPECT_STREQ(corp.getId(), "corp7");
    EXPECT_STREQ(corp.getName(), "Wolves");
    EXPECT_STREQ(corp.getPlayerPosition(), "officer");
    for (const char* text : {"corporationId", "name", "playerPosition"})
        EXPECT_GT(asserts.countExpression(text), 0) << text;

    corp.setId("");
    EXPECT_FALSE(corp.hasCorporation());

    const int64_t now = GSProtocol::getServerTimeCurrent();
    corp.updateTimeToNextRequestTroopsFromString(std::to_string(now + 100).c_str());
    // The tolerance allows for the server clock moving on between reading the time here and
    // reading it in the getter.
    EXPECT_NEAR(corp.getTimeToNextRequestTroopsAvailable(), 100.0f, 2.0f);
    corp.updateTimeToNextRequestTroopsFromString(std::to_string(now - 100).c_str());
    // A moment 100 seconds in the past gives 0, not -100.
    EXPECT_FLOAT_EQ(corp.getTimeToNextRequestTroopsAvailable(), 0.0f);
}

// Needs no corporation in the profile, as rewards and group sizes come from the config alone.
TEST_F(CorporationInfoTest, WarRewardsArePercentsOfTheGroupsRewardInWholeNumbers)
{
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    const gameAPI::CorporationInfo& corp = base->getCorporationInfo();
    // With the default kind the rewards are read from "war_group_reward", the only reward list
    // this fixture adds.
    EXPECT_STREQ(corp.getInfo_warRewardType(), "crystals");
    EXPECT_EQ(corp.getInfo_warGroupReward(0, "first"), 49u);  // 150 x 33 %
    EXPECT_EQ(corp.getInfo_warGroupReward(0, "last"), 0u);    // a negative percent
    EXPECT_EQ(corp.getInfo_warGroupSize("first"), 4);
    EXPECT_EQ(corp.getInfo_warGroupSize("nowhere"), 0);

    struct Refusal
    {
        int32_t group;
        const char* place;
        const char* assertion;
    };
    // Each row passes the checks before the one it names: an empty place stops first, groups 2 and
    // -1 lie just outside the two listed, and group 1 exists but pays 0.
    const Refusal refusals[] = {
        {0, "", "forPlace && *forPlace"},
        {2, "first", "warGroupIndex >= 0 && warGroupIndex < (int)rewardsAttr.getNumElems()"},
        {-1, "first", "warGroupIndex >= 0 && warGroupIndex < (int)rewardsAttr.getNumElems()"},
        {1, "first", "baseReward > 0"},
    };
    for (const Refusal& r : refusals)
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(corp.getInfo_warGroupReward(r.group, r.place), 0u) << r.group << " " << r.place;
        EXPECT_GT(asserts.countExpression(r.assertion), 0) << r.group << " " << r.place;
    }
}
}  // namespace
