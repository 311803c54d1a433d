// The VIP level on a loaded own base: its load with the accrued rewards,
// level-ups by experience and purchases, collecting, the bonus rules, the
// config queries, and each duration and income that the bonus adjusts, seen
// from its caller.
#include "gameAPI/logic/Vip/VipFixture.h"

#include "core/Event.h"
#include "core/EventIds.h"
#include "gameAPI/logic/Defense/DefenseInfo.h"
#include "gameAPI/logic/MatchLogs/MatchLog.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/testing/ScriptRecorder.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"
#include "testing/LogCapture.h"

#include "defense_mode.pb.h"
#include "pvp_match.pb.h"

#include <lua.hpp>

#include <climits>
#include <string>

namespace
{
using namespace qor_test;
using gameAPI::StarBase;

// A global, because the event callback is a plain function that gets no pointer to the fixture. It
// outlives each test, so SetUp() resets it.
int gVipEvents = 0;
void countVipEvent(unsigned char, void*)
{
    ++gVipEvents;
}

// Adds two things to the VIP config fixture: a count of the level-changed events, and an optional
// Lua state whose recorder script notes what the event handler is told.
class VipBaseTest : public VipTest
{
protected:
    void SetUp() override
    {
        VipTest::SetUp();
        gVipEvents = 0;
        event::regCallback(EVENT_VIP_LEVEL_CHANGED, countVipEvent);
    }
    void TearDown() override
    {
        // Undoes the registration in SetUp() with the same event and function; otherwise the next
        // test's registration would come on top of this one.
        event::unregCallback(EVENT_VIP_LEVEL_CHANGED, countVipEvent);
        // Only the tests that went through loadWithScripts() have a Lua state to destroy.
        if (mScripts)
            luaZyr::destroy();
        VipTest::TearDown();
    }
    // The base with the scripts' handler journalling what it hears.
    StarBase* loadWithScripts()
    {
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        // Set as soon as the state exists, so that TearDown() destroys it even when the recorder
        // script fails to run or the base does not load.
        mScripts = true;
        if (luaL_dostring(luaZyr::getState(), kScriptRecorder) != 0)
            return nullptr;
        StarBase* base = load();
        // The handler is attached after loading, so the journal covers what the test does to the
        // base and not the load itself.
        if (base)
            base->setEventHandler(GameAPIEventHandler::createFromScripts());
        return base;
    }
    bool mScripts = false;
};

TEST_F(VipBaseTest, TheProfileGivesLevelExperienceAndTheAccruedRewardsSkippingOtherItems)
{
    setVip(1, 90);
    addVipReward(game_logic::reward_item_types::CRYSTALS, 30);
    addVipReward(game_logic::reward_item_types::RESOURCE_WITHOUT_STORAGE, 5, kProtoRedCredits);
    // A kind that load() does not support: it must be logged and skipped without disturbing the
    // two rewards before it.
    addVipReward(game_logic::reward_item_types::TITAN, 400);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    const Vip& vip = base->getVip();
    EXPECT_EQ(vip.getLevel(), 1u);
    EXPECT_EQ(vip.getExp(), 90u);
    // Not part of the profile set up above: level 1 looks up the "exp_required" of level 2, which
    // is 100.
    EXPECT_EQ(vip.getExpToNextLevel(), 100u);
    EXPECT_EQ(vip.getEarnedRewardInCrystals(), 30u);
    EXPECT_EQ(vip.getEarnedRewardInResourceWS(ResourceWS::RED_CREDITS), 5u);
    EXPECT_TRUE(vip.canCollectLevelUpReward());
    // The 2 in the message is the item's type, not its count of 400.
    EXPECT_EQ(mLogLines.count("Unsupported reward item detected: '2'!\n"), 1);
}

TEST_F(VipBaseTest, HugeAccruedRewardsAddUpToTheLargestCount)
{
    setVip(1, 90);
    // Each item alone already exceeds the signed range, and the second is added to a total that is
    // already at the limit, so both the single count and the sum are covered.
    for (int i = 0; i < 2; ++i)
    {
        addVipReward(game_logic::reward_item_types::CRYSTALS, UINT32_MAX);
        addVipReward(game_logic::reward_item_types::RESOURCE_WITHOUT_STORAGE, UINT32_MAX, kProtoRedCredits);
    }
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    Vip& vip = base->getVip();
    EXPECT_EQ(vip.getEarnedRewardInCrystals(), uint32_t(INT32_MAX));
    EXPECT_EQ(vip.getEarnedRewardInResourceWS(ResourceWS::RED_CREDITS), uint32_t(INT32_MAX));
    // A level's reward on top stays there too.
    vip.addExp(10);
    EXPECT_EQ(vip.getLevel(), 2u);
    EXPECT_EQ(vip.getEarnedRewardInCrystals(), uint32_t(INT32_MAX));
}

TEST_F(VipBaseTest, ExperienceClimbsEveryLevelItReachesAccruingEachRewardAndTellsOnce)
{
    setVip(1, 90);
    StarBase* base = loadWithScripts();
    ASSERT_NE(base, nullptr);
    Vip& vip = base->getVip();
    // 90 + 250 = 340 passes both 100 and 300, so two levels are climbed in one call.
    vip.addExp(250);
    EXPECT_EQ(vip.getLevel(), 3u);
    EXPECT_EQ(vip.getExp(), 340u);
    EXPECT_EQ(vip.getExpToNextLevel(), 0u);  // the highest level
    // 50 crystals from level 2 and 20 from level 3; the credits checked below come from level 3
    // alone.
    EXPECT_EQ(vip.getEarnedRewardInCrystals(), 70u);
    EXPECT_EQ(vip.getEarnedRewardInResourceWS(ResourceWS::RED_CREDITS), 7u);
    EXPECT_EQ(vip.getEarnedRewardInResourceWS(ResourceWS::BLUE_CREDITS), 9u);
    // One event and one script call for the two levels, because both are sent after the climb.
    EXPECT_EQ(gVipEvents, 1);
    EXPECT_EQ(takeJournal(), "onVipLevelUp");
    // At the highest level experience no longer counts.
    vip.addExp(1000);
    // Still 340 and not 1340: with no next threshold, addExp() returns before adding.
    EXPECT_EQ(vip.getExp(), 340u);
    EXPECT_EQ(gVipEvents, 1);
    EXPECT_EQ(takeJournal(), "");
}

TEST_F(VipBaseTest, ExperienceBelowTheNextLevelOrAnUnknownProductRaisesNothing)
{
    setVip(1, 10);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    Vip& vip = base->getVip();
    // 10 + 80 = 90 stays 10 short of level 2, so the experience is stored but no event is sent.
    vip.addExp(80);
    // A product missing from the config is worth 0 experience, so the total checked below is still
    // 90.
    vip.onItemPurchased("no_such_product");
    EXPECT_EQ(vip.getLevel(), 1u);
    EXPECT_EQ(vip.getExp(), 90u);
    EXPECT_EQ(gVipEvents, 0);
    // The configured product's experience takes the player to level 2.
    vip.onItemPurchased(kVipProduct);
    EXPECT_EQ(vip.getLevel(), 2u);
    EXPECT_EQ(vip.getExp(), 90u + kVipExpForProduct);
    EXPECT_EQ(vip.getExpToNextLevel(), 300u);
    EXPECT_EQ(gVipEvents, 1);
}

TEST_F(VipBaseTest, VipExperienceAddedToTheBaseRaisesTheLevel)
{
    setVip(0, 0);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getVip().getExpToNextLevel(), 50u);
    // Experience arrives here as a resource of the base, not through addExp() directly. 60 passes
    // the first threshold of 50, and the resource count keeps the full 60 as well.
    base->addResourceWS(ResourceWS::VIP_EXP, 60);
    EXPECT_EQ(base->getVip().getLevel(), 1u);
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::VIP_EXP), 60);
}

TEST_F(VipBaseTest, CollectingPaysCrystalsAndCreditsTellsTheServerAndClears)
{
    setVip(1, 90);
    addVipReward(game_logic::reward_item_types::CRYSTALS, 30);
    addVipReward(game_logic::reward_item_types::RESOURCE_WITHOUT_STORAGE, 5, kProtoRedCredits);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    Vip& vip = base->getVip();
    // Adds the rewards of levels 2 and 3 to those from the profile, so that one collection has to
    // pay both sources.
    vip.addExp(250);
    // The balance is compared with its value before collecting, so the test does not depend on
    // what the profile starts with.
    const int32_t crystals = base->getCrystals();
    ASSERT_TRUE(vip.collectLevelUpReward());
    // 30 from the profile, 50 from level 2 and 20 from level 3 make 100. The red credits below are
    // 5 + 7 = 12.
    EXPECT_EQ(base->getCrystals(), crystals + 100);
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::RED_CREDITS), 12);
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::BLUE_CREDITS), 9);
    EXPECT_FALSE(vip.canCollectLevelUpReward());
    EXPECT_EQ(vip.getEarnedRewardInCrystals(), 0u);
    // Pushes out the queued action now; settle() then lets it arrive before the posted actions are
    // read.
    gameAPI::protocol::sendActionsForced(false);
    ASSERT_TRUE(settle());
    const std::vector<PostedAction> actions = postedActions();
    ASSERT_EQ(names(actions), std::vector<std::string>{"collect_vip_level_reward"});
    // The action has no arguments: the amounts paid locally are not sent along.
    EXPECT_TRUE(actions[0].args.empty());

    // Nothing left: reported, refused, nothing sent.
    gPosted.clear();
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(vip.collectLevelUpReward());
    EXPECT_EQ(asserts.countExpression("!\"You should not attempt to collect non-existent reward!\""), 1);
    // The same sum as after the first collection, so the refused call paid nothing.
    EXPECT_EQ(base->getCrystals(), crystals + 100);
    gameAPI::protocol::sendActionsForced(false);
    settle();
    EXPECT_TRUE(postedActions().empty());
}

TEST_F(VipBaseTest, TheBonusDividesDurationsAndMultipliesIncomesTruncated)
{
    setVip(1, 60);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    const Vip& vip = base->getVip();
    struct Case
    {
        int32_t type;
        int32_t value;
        bool changed;
        int32_t expected;
    };
    // At level 1 the speed-ups divide and the others add their share. Truncation is towards zero,
    // and the negative income grows in size: -50 - 5 = -55. The last two rows start at the ends of
    // the 32-bit range, where any increase has to be clamped.
    const Case cases[] = {
        {Vip::atNonBattleBuildSpeedup, 3600, true, 3000},       // 20 %
        {Vip::atBattleBuildSpeedup, 100, true, 66},             // 50 %: 66.67 truncated
        {Vip::atUnitUpgradeSpeedup, 7, true, 3},                // 100 %: 3.5
        {Vip::atRedCreditsBonus, 100, true, 125},               // 25 %
        {Vip::atBlueCreditsBonus, 99, true, 118},               // 20 %: 118.8
        {Vip::atAMGenFromEnergySpeedup, -50, true, -55},        // 10 %
        {Vip::atAMGenFromTitanSpeedup, 100, false, 100},        // no bonus at this level
        {Vip::atBlueCreditsBonus, INT32_MAX, true, INT32_MAX},  // clamped, not wrapped
        {Vip::atRedCreditsBonus, INT32_MIN, true, INT32_MIN},
    };
    for (const Case& c : cases)
    {
        // A fresh copy, because getAbilityBonus() writes its result into the argument.
        int32_t value = c.value;
        EXPECT_EQ(vip.getAbilityBonus(value, c.type), c.changed) << c.type << " " << c.value;
        EXPECT_EQ(value, c.expected) << c.type << " " << c.value;
    }
    // An unknown type reads the level's empty key, which holds no bonus here.
    zyr_test::AssertCapture asserts;
    // The two values just outside the enum, one on each side.
    for (int32_t type : {-1, int32_t(Vip::numAbilityTypes)})
    {
        int32_t value = 40;
        EXPECT_FALSE(vip.getAbilityBonus(value, type));
        EXPECT_EQ(value, 40);
    }
    // The invalid-type report comes after the bonus check, so a type whose lookup gives 0 is
    // refused before reaching it.
    EXPECT_EQ(asserts.countExpression("!\"Invalid ability type!\""), 0);
}

TEST_F(VipBaseTest, WithoutALevelNothingChangesAndTheEventBaseKeepsItsDurations)
{
    {
        // Level 0 is refused before the config is read, whatever bonuses it holds.
        setVip(0, 0);
        StarBase* base = load();
        ASSERT_NE(base, nullptr);
        int32_t value = 3600;
        EXPECT_FALSE(base->getVip().getAbilityBonus(value, Vip::atNonBattleBuildSpeedup));
        EXPECT_EQ(value, 3600);
    }
    setVip(1, 60);
    StarBase* base = load(game_logic::profile_data::MODE_EVENT_OWN);
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(base->isEventBase());
    // Covers the six speed-ups, from the first enum value to the last one that divides. Level 1
    // has a bonus for each of them, so only the event base can be the reason for the refusal.
    for (int32_t type = Vip::atNonBattleBuildSpeedup; type <= Vip::atResearchingSpeedup; ++type)
    {
        int32_t value = 3600;
        EXPECT_FALSE(base->getVip().getAbilityBonus(value, type)) << type;
        EXPECT_EQ(value, 3600) << type;
    }
    int32_t credits = 100;
    // The event base blocks only the speed-ups; the 25 % on red credits still applies.
    EXPECT_TRUE(base->getVip().getAbilityBonus(credits, Vip::atRedCreditsBonus));
    EXPECT_EQ(credits, 125);
}

TEST_F(VipBaseTest, TheConfigQueries)
{
    // The queries are static but read the config that comes with the profile, so a base has to be
    // loaded first.
    ASSERT_NE(load(), nullptr);
    EXPECT_EQ(Vip::getInfo_maxLevel(), 3u);
    EXPECT_EQ(Vip::getInfo_expForLevel(2), 100u);
    EXPECT_EQ(Vip::getInfo_levelUpRewardInCrystals(3), 20u);
    EXPECT_EQ(Vip::getInfo_levelUpRewardInResourceWS(3, ResourceWS::BLUE_CREDITS), 9u);
    // Level 3 rewards only crystals, red and blue credits; a type without an entry sums to 0.
    EXPECT_EQ(Vip::getInfo_levelUpRewardInResourceWS(3, ResourceWS::VIP_EXP), 0u);
    EXPECT_EQ(Vip::getInfo_expForPurchase(kVipProduct), uint32_t(kVipExpForProduct));
    EXPECT_EQ(Vip::getInfo_expForPurchase("other"), 0u);
    EXPECT_FLOAT_EQ(Vip::getAbilityBonusPercent(2, Vip::atHeroUpgradeSpeedup), 50.0f);
    // Level 3 stores 4.9999, and the 0.001 added before the conversion makes it 5.
    EXPECT_EQ(Vip::getInfo_abilityValue(3, Vip::atNonBattleBuildSpeedup), 5);  // 4.9999
    EXPECT_EQ(Vip::getInfo_abilityMinLevel(Vip::atTechUpgradeSpeedup), 1u);
    // No level has this bonus, so the search ends with kNoAbilityLevel.
    EXPECT_EQ(Vip::getInfo_abilityMinLevel(Vip::atAMGenFromTitanSpeedup), 123u);
    EXPECT_STREQ(Vip::getAbilityTypeName(Vip::atBlueCreditsBonus), "receiving_blue_credits");
    EXPECT_STREQ(Vip::getAbilityTypeName(10), "");
    // Levels past the table, and a level without rewards, are reported.
    zyr_test::AssertCapture asserts;
    // The array ends at level 3, and level 1 has an entry but no "rewards". Both queries give 0,
    // and each accounts for one of the two reports counted below.
    EXPECT_EQ(Vip::getInfo_expForLevel(4), 0u);
    EXPECT_EQ(Vip::getInfo_levelUpRewardInCrystals(1), 0u);
    EXPECT_EQ(asserts.countExpression("elem.isValid()"), 2);
}

// Every duration the level shortens, read before and after the level rises.
TEST_F(VipBaseTest, TheDurationsOfUpgradesAndResearchTakeTheLevelsSpeedUp)
{
    // Gives the star-port ship three levels of one hour each, so its upgrade time has a positive
    // value to shorten.
    addConfig("star_port_ship", [](plist::Elem root) {
        plist::Elem levels = plist::addArray(root, "star_port_ship");
        for (int32_t level = 0; level < 3; ++level)
            plist::addString(plist::addDict(levels, nullptr), "build_time", "1h");
    });
    setVip(0, 0);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    struct Duration
    {
        const char* what;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        int32_t (*read)(const StarBase&);
        double percent;
    };
    const Duration durations[] = {
        {"headquarters upgrade",
         [](const StarBase& b) { return b.getBuildingUpgradeTime(gameAPI::buildings::btHeadquarters, 1); }, 20},
        {"unit research", [](const StarBase& b) { return b.getUnitResearchTime(0, 1); }, 100},
        {"technology research", [](const StarBase& b) { return b.getTechResearchTime(0, 0); }, 60},
        {"unlock research", [](const StarBase& b) { return b.getResearchUnlockTime(1, 2, 3); }, 20},
        {"hero level-up", [](const StarBase& b) { return b.getHeroLevelUpTime(0, 2); }, 25},
        {"star-port ship upgrade", [](const StarBase& b) { return b.getStarPortShipUpgradeTime(1); }, 20},
    };
    // Read at level 0, where no bonus applies, so these are the unshortened times.
    std::vector<int32_t> before;
    for (const Duration& d : durations)
    {
        before.push_back(d.read(*base));
        // A duration of 0 would stay 0 after any division and prove nothing.
        EXPECT_GT(before.back(), 0) << d.what;
    }
    // Raises the level on the same loaded base, so the second reading has to follow the current
    // level and not one remembered from loading.
    base->addResourceWS(ResourceWS::VIP_EXP, 60);
    ASSERT_EQ(base->getVip().getLevel(), 1u);
    // Repeats the rule of getAbilityBonus(), division and then truncation: the ship's 3600 s at 20
    // % must become 3000 s.
    for (size_t i = 0; i < std::size(durations); ++i)
        EXPECT_EQ(durations[i].read(*base), int32_t(double(before[i]) / (1.0 + durations[i].percent / 100.0)))
            << durations[i].what;
}

TEST_F(VipBaseTest, TowersTakeTheTowerSpeedUpAndOtherBuildingsTheBuildSpeedUp)
{
    // Removes the existing config of that name first, leaving the one added below as the only
    // "buildings".
    dropConfig("buildings");
    addConfig("buildings", [](plist::Elem root) {
        // Both buildings get the same one-hour build time, so a difference in the results can come
        // only from the kind of speed-up applied.
        for (const char* name : {"gattling_tower", "titan_storage"})
        {
            plist::Elem levels = plist::addArray(root, name);
            for (int32_t level = 0; level < 3; ++level)
                plist::addString(plist::addDict(levels, nullptr), "build_time", "1h");
        }
    });
    setVip(1, 60);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getBuildingUpgradeTime(gameAPI::buildings::btGattlingTower, 1), 2400);  // 3600 / 1.5
    EXPECT_EQ(base->getBuildingUpgradeTime(gameAPI::buildings::btTitanStorage, 1), 3000);   // 3600 / 1.2
}

TEST_F(VipBaseTest, DefenseRedCreditsAndMatchLogMassacreCreditsTakeTheCreditBonuses)
{
    setVip(1, 60);
    // The profile's enum values lie one above those of ResourceWS, hence the kProto constant here.
    auto* reward = mProfile.mutable_defense_mode_data()->add_rewards();
    reward->set_type(game_logic::resources::ResourceTypeWithoutStorage(kProtoRedCredits));
    reward->set_count(40);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // 40 red credits with the 25 % bonus of level 1 give 50.
    EXPECT_EQ(base->getDefenseInfo().getEarnedRedCredits(), 50);  // 25 %

    game_logic::pvp_match::PVPMatch match;
    match.set_match_id("m-1");
    for (auto* side : {match.mutable_attacker_player_info(), match.mutable_defenser_player_info()})
    {
        side->set_name("Nova");
        side->set_exp(0);
        side->set_rank(1);
        side->set_trophies(0);
        side->set_is_tutorial(false);
    }
    match.mutable_corp_massacre_data()->set_credits(100);
    match.mutable_massacre_data()->set_credits(55);
    gameAPI::MatchLog log;
    // The log is handed neither a base nor a level, yet its credits must reflect level 1.
    ASSERT_TRUE(log.load(match));
    // 100 + 20 = 120, and 55 + 11 = 66 below: the rate is the 20 % of the blue credits, not the 25
    // % of the red ones.
    EXPECT_EQ(log.getCorpMassacreCredits(), 120u);  // 20 %
    EXPECT_EQ(log.getPlayerMassacreCredits(), 66u);
}
}  // namespace
