// One reward item: what it reads from the server's message, the VIP bonus of
// credits, what each kind gives to the base, the event base's crystals-only
// rule, and copies that own their module.
#include "gameAPI/logic/resources/PlayerRewardItem.h"

#include "gameAPI/logic/PlayerRewards/RewardsFixture.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/modules/Module.h"
#include "network/GSProtocol/ServerTime.h"

#include <climits>
#include <functional>
#include <string>

namespace
{
using namespace qor_test;
using gameAPI::PlayerRewardItem;
using gameAPI::StarBase;

// Adds nothing to RewardsTest; the name just groups these tests.
class PlayerRewardItemTest : public RewardsTest
{
};

// Checks the empty item first, then a message with many fields set at once, and last a resource
// item with an absolute count.
TEST_F(PlayerRewardItemTest, AnItemReadsEveryFieldItCarriesAndKeepsTheDefaultsOfTheOthers)
{
    PlayerRewardItem empty;
    // These numbers are the "none" values of their kinds, so a change in the size of one of those
    // enums shows up here.
    EXPECT_EQ(empty.getType(), PlayerRewardItem::RewardItemType_END);
    EXPECT_EQ(empty.getArtifactType(), 22);
    EXPECT_EQ(empty.getHeroCardType(), 3);
    EXPECT_EQ(empty.getMiniBoost().type, 7);
    EXPECT_EQ(empty.getMiniBoost().param, -1);
    EXPECT_EQ(empty.getResourceType(), 53);

    // The kind is hero cards, yet the message also carries a module, a clone and a level: load
    // reads those fields by their presence and not by the item's kind.
    RewardItemMessage message = item(reward_kinds::HERO_CARDS, 4);
    message.set_visualization_type(game_logic::rewards::SILVER_CHEST);
    message.set_artifact_level(2);
    message.set_drones_duration("1d 2h");
    message.mutable_hero_card()->set_hero_cards_type(game_logic::heroes::HeroType(2));
    message.mutable_hero_card()->set_is_random(true);
    message.set_hero_clone(game_logic::heroes::HeroType(3));
    message.mutable_module()->set_module_type(game_logic::modules::ModuleType(1));
    message.mutable_module()->set_tier_type(game_logic::modules::TierType(2));
    message.mutable_module()->set_level(1);
    message.mutable_module()->set_is_random(true);
    // Field 12 counts for resources without storage only.
    message.set_resources_without_storage_type(game_logic::resources::ResourceTypeWithoutStorage(40));
    PlayerRewardItem loaded;
    loaded.load(message, nullptr);
    // The wire's visualization number is stored unchanged, so both enums have to number the chests
    // alike.
    EXPECT_EQ(loaded.getVisualization(), PlayerRewardItem::SILVER_CHEST);
    EXPECT_EQ(loaded.getType(), PlayerRewardItem::HERO_CARDS);
    EXPECT_EQ(loaded.getCount(), 4);
    EXPECT_TRUE(loaded.isPercent());  // no absolute flag
    // The message said 2; load adds one to an artifact level.
    EXPECT_EQ(loaded.getArtifactLevel(), 3);
    // One day and two hours are 24 + 2 = 26 hours, or 93600 seconds.
    EXPECT_EQ(loaded.getDronesDuration(), 26 * 3600);
    // Hero types on the wire are one above the game's: 2 reads as 1 here, and the clone's 3 reads
    // as 2 below.
    EXPECT_EQ(loaded.getHeroCardType(), 1);
    EXPECT_TRUE(loaded.isRandomHeroCard());
    EXPECT_EQ(loaded.getHeroCloneType(), 2);
    ASSERT_NE(loaded.getModule(), nullptr);
    // The expected type and tier go through the same wire conversions, so the test doesn't depend
    // on how the game numbers them.
    EXPECT_EQ(loaded.getModule()->getType(), gameAPI::Module::typeFromProto(1));
    EXPECT_EQ(loaded.getModule()->getTier(), gameAPI::Module::tierFromProto(2));
    EXPECT_TRUE(loaded.isModuleRandom());
    // The message named a resource type, but its kind is hero cards, so the default 53 has to
    // survive.
    EXPECT_EQ(loaded.getResourceType(), 53);

    RewardItemMessage absolute = resourceItem(ResourceWS::VIP_EXP, 9);
    absolute.set_absolute_count(true);
    PlayerRewardItem resource;
    resource.load(absolute, nullptr);
    EXPECT_FALSE(resource.isPercent());
    EXPECT_EQ(resource.getResourceType(), ResourceWS::VIP_EXP);
    EXPECT_EQ(resource.getModule(), nullptr);
}

// Each case loads 100 of a resource. With the base, blue credits gain 20 and red credits 25;
// without it, or for VIP experience, the count stays 100.
TEST_F(PlayerRewardItemTest, CreditsTakeTheVipBonusOnlyWhenLoadedWithABase)
{
    setVip(1, 60);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    struct Case
    {
        int32_t type;
        const StarBase* base;
        int32_t expected;
    };
    const Case cases[] = {
        {ResourceWS::BLUE_CREDITS, base, 120},
        {ResourceWS::BLUE_CREDITS, nullptr, 100},
        {ResourceWS::RED_CREDITS, base, 125},
        {ResourceWS::VIP_EXP, base, 100},
    };
    for (const Case& c : cases)
    {
        PlayerRewardItem credits;
        // The bonus is already visible after load, as it goes into the count before anything is
        // applied.
        credits.load(resourceItem(c.type, 100), c.base);
        EXPECT_EQ(credits.getCount(), c.expected) << c.type << (c.base ? " with a base" : "");
    }
}

// Runs a table of items through load and apply on one base and compares what each adds. A case
// reads its value before and after, so what earlier cases left behind doesn't matter.
TEST_F(PlayerRewardItemTest, EachKindGivesTheBaseWhatItNames)
{
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // The storages' 100 and the headquarters' 10 of each.
    ASSERT_EQ(base->getResourceCapacity(resources::titan), 110);
    // Both capacities must be 110 for the percentages below: 25 percent is 27.5 and gives 27, and
    // 55 percent is 60.5 and gives 60.
    ASSERT_EQ(base->getResourceCapacity(resources::energy), 110);
    // With the absolute flag, 7 means seven units; as a percentage of 110 it would give 7.7 and
    // also end at 7.
    RewardItemMessage absoluteTitan = item(reward_kinds::TITAN, 7);
    absoluteTitan.set_absolute_count(true);
    RewardItemMessage drones = item(reward_kinds::DRONES, 2);
    drones.set_drones_duration("1d");
    RewardItemMessage cards = item(reward_kinds::HERO_CARDS, 3);
    cards.mutable_hero_card()->set_hero_cards_type(game_logic::heroes::HeroType(3));
    // Clone type 1 on the wire is hero type 0 in the game, which is the type the table's read
    // function counts.
    RewardItemMessage clone = item(reward_kinds::HERO_CLONE, 1);
    clone.set_hero_clone(game_logic::heroes::HeroType(1));
    RewardItemMessage boost = item(reward_kinds::MINI_BOOST, 1);
    boost.set_mini_boost(game_logic::mini_boosts::MiniBoostType(1));
    // No resource type is set, so the item keeps 53 and applying it must not create an entry in
    // the base's list.
    RewardItemMessage noType = item(reward_kinds::RESOURCE_WITHOUT_STORAGE, 5);

    struct Case
    {
        const char* what;
        RewardItemMessage message;
        // Gives the quantity to watch as a 64-bit number, so that counters, resources and
        // yes-or-no states fit one table.
        std::function<int64_t(StarBase&)> read;
        int64_t gain;
    };
    // The key is made with the conversion that load uses, so the lookup asks for the same boost
    // the item buys.
    const gameAPI::MiniBoost::Key boostKey = [] {
        gameAPI::MiniBoost::Key key;
        gameAPI::MiniBoost::fromProtoType(1, key);
        return key;
    }();
    // Medals, the gold nick and the artifact watch the crystals and expect 0, which shows just
    // that they give none.
    const Case cases[] = {
        {"antimatter", item(reward_kinds::ANTIMATTER, 30),
         [](StarBase& b) { return b.getResource(resources::antimatter); }, 30},
        {"crystals", item(reward_kinds::CRYSTALS, 40), [](StarBase& b) { return b.getCrystals(); }, 40},
        {"titan by percent", item(reward_kinds::TITAN, 25), [](StarBase& b) { return b.getResource(resources::titan); },
         27},  // 27.5,
        {"titan absolute", absoluteTitan, [](StarBase& b) { return b.getResource(resources::titan); }, 7},
        {"energy by percent", item(reward_kinds::ENERGY, 55),
         [](StarBase& b) { return b.getResource(resources::energy); }, 60},  // 60.5,
        {"reinforcement", item(reward_kinds::REINFORCEMENT, 2),
         [](StarBase& b) { return b.getPlayerInfo().getForceUnitCounter(); }, 2},
        {"drones", drones, [](StarBase& b) { return b.getDrones().getAdditionalDronesCount(); }, 2},
        {"hero cards", cards,
         [](StarBase& b) { return b.getResourcesWS().getCount(ResourceWS::getCardTypeForHero(2)); }, 3},
        {"hero clone", clone, [](StarBase& b) { return b.getHeroesInventory().getHeroesCountByType(0); }, 1},
        {"mini boost", boost, [boostKey](StarBase& b) { return b.getMiniBoosts().findActiveBoost(boostKey) ? 1 : 0; },
         1},
        {"red credits", resourceItem(ResourceWS::RED_CREDITS, 11),
         [](StarBase& b) { return b.getResourcesWS().getCount(ResourceWS::RED_CREDITS); }, 11},
        {"medals", item(reward_kinds::MEDALS, 50), [](StarBase& b) { return b.getCrystals(); }, 0},
        {"gold nick", item(reward_kinds::GOLD_NICK_NAME, 1), [](StarBase& b) { return b.getCrystals(); }, 0},
        {"artifact", item(reward_kinds::ARTIFACT, 1), [](StarBase& b) { return b.getCrystals(); }, 0},
        {"resource without a type", noType, [](StarBase& b) { return int64_t(b.getResourcesWS().entries().size()); },
         0},
    };
    for (const Case& c : cases)
    {
        PlayerRewardItem reward;
        reward.load(c.message, base);
        // Read after load and before apply, so the gain is the work of apply alone.
        const int64_t before = c.read(*base);
        reward.apply(*base);
        // The case's name is printed on a failure, as the loop makes all cases share this line.
        EXPECT_EQ(c.read(*base) - before, c.gain) << c.what;
    }
    // Each rewarded drone lives the item's duration from now.
    const int32_t last = base->getDrones().getAdditionalDronesCount() - 1;
    // The drones case added two, so the last two entries are its own. "1d" is 86400 seconds, and
    // the margin of 5 covers the time that passes between applying and checking.
    for (int32_t index : {last - 1, last})
        EXPECT_NEAR(double(base->getDrones().getAdditionalDroneEndTimestamp(index)),
                    double(GSProtocol::getServerTimeCurrent() + 86400), 5.0);
}

// Applies the same item twice and expects one request, because the second call finds the first
// still pending.
TEST_F(PlayerRewardItemTest, AModuleItemAsksTheServerForTheModulesUnlessARequestIsInFlight)
{
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // Paths posted while the base was loading must not count.
    gPostedPaths.clear();
    PlayerRewardItem module;
    // The item carries no module description; the fetch depends on the item's kind alone.
    module.load(item(reward_kinds::MODULE, 1), base);
    module.apply(*base);
    module.apply(*base);
    int32_t requests = 0;
    // Other requests may be posted as well, so just the paths that name the modules are counted.
    for (const std::string& path : gPostedPaths)
        requests += path.find("player_modules") != std::string::npos ? 1 : 0;
    EXPECT_EQ(requests, 1);
}

// Gives three items to an event base: the 100 crystals arrive, while the titan and the red credits
// are dropped at the start of apply.
TEST_F(PlayerRewardItemTest, TheEventBaseTakesTheCrystalsOfARewardOnly)
{
    StarBase* base = load(game_logic::profile_data::MODE_EVENT_OWN);
    ASSERT_NE(base, nullptr);
    // The crystals are compared with this starting value, while titan and red credits are expected
    // to be exactly 0.
    const int32_t crystals = base->getCrystals();
    for (const RewardItemMessage& message :
         {item(reward_kinds::CRYSTALS, 100), item(reward_kinds::TITAN, 50), resourceItem(ResourceWS::RED_CREDITS, 5)})
    {
        PlayerRewardItem reward;
        reward.load(message, base);
        reward.apply(*base);
    }
    EXPECT_EQ(base->getCrystals(), crystals + 100);
    EXPECT_EQ(base->getResource(resources::titan), 0);
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::RED_CREDITS), 0);
}

// Covers both ways of copying, since the constructor and the assignment each have to rebuild the
// module.
TEST_F(PlayerRewardItemTest, ACopyOwnsAModuleOfItsOwn)
{
    RewardItemMessage message = item(reward_kinds::MODULE, 1);
    message.mutable_module()->set_module_type(game_logic::modules::ModuleType(3));
    message.mutable_module()->set_tier_type(game_logic::modules::TierType(3));
    message.mutable_module()->set_level(2);
    // Held by pointer so that it can be destroyed before the copies are read.
    auto original = std::make_unique<PlayerRewardItem>();
    original->load(message, nullptr);
    PlayerRewardItem copy(*original);
    PlayerRewardItem assigned;
    assigned = *original;
    ASSERT_NE(copy.getModule(), nullptr);
    // Differing addresses prove that the copies share no module, neither with the original nor
    // with each other.
    EXPECT_NE(copy.getModule(), original->getModule());
    EXPECT_NE(assigned.getModule(), copy.getModule());
    // Saved now, as the original's module is gone by the time the copy is compared.
    const int32_t type = original->getModule()->getType();
    original.reset();
    // A copy that merely pointed at the original's module would read freed memory here.
    EXPECT_EQ(copy.getModule()->getType(), type);
    EXPECT_EQ(assigned.getModule()->getLevel(), 2);
    EXPECT_EQ(copy.getType(), PlayerRewardItem::MODULE);
}

// Covers a fraction, zero, overflow and a negative percentage: 1234.5 is cut to 1234, and the
// product of two INT32_MAX stops at INT32_MAX.
TEST_F(PlayerRewardItemTest, ACapacityShareTruncatesAndStaysInRange)
{
    EXPECT_EQ(PlayerRewardItem::capacityShare(10, 12345), 1234);
    EXPECT_EQ(PlayerRewardItem::capacityShare(0, 12345), 0);
    EXPECT_EQ(PlayerRewardItem::capacityShare(INT32_MAX, INT32_MAX), INT32_MAX);
    EXPECT_EQ(PlayerRewardItem::capacityShare(-5, 100), -5);
}
}  // namespace
