// The goods of a shop offer: which reward kinds they keep and how, the item
// set conversions, copies and appends, and applying them once to a loaded
// own base.
#include "gameAPI/logic/ShopOffers/ShopOfferReward.h"

#include "gameAPI/logic/PlayerRewards/RewardsFixture.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/artifacts/Artifact.h"
#include "gameAPI/logic/artifacts/ArtifactList.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/logic/resources/resources.h"
#include "testing/LogCapture.h"

#include "how_offers.pb.h"

#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using gameAPI::ShopOfferReward;
using gameAPI::ShopOfferRewardItem;

// The base of the other item builders. Kinds are passed as plain integers and cast to the
// protocol's enum.
RewardItemMessage shopRewardItem(int32_t kind, uint32_t count)
{
    RewardItemMessage message;
    message.set_item_type(reward_kinds::RewardItemType(kind));
    message.set_count(count);
    return message;
}
// Takes the game's resource type; the wire value is one higher, which load() has to undo.
RewardItemMessage wsItem(int32_t resourceWSType, uint32_t count)
{
    RewardItemMessage message = shopRewardItem(reward_kinds::RESOURCE_WITHOUT_STORAGE, count);
    message.set_resources_without_storage_type(game_logic::resources::ResourceTypeWithoutStorage(resourceWSType + 1));
    return message;
}
// Unlike wsItem and artifactItem, type and tier are given as wire values, so tests expect the
// module to answer one less. The level is fixed at 1.
RewardItemMessage moduleItem(uint32_t count, int32_t protoType, int32_t protoTier)
{
    RewardItemMessage message = shopRewardItem(reward_kinds::MODULE, count);
    message.mutable_module()->set_module_type(game_logic::modules::ModuleType(protoType));
    message.mutable_module()->set_tier_type(game_logic::modules::TierType(protoTier));
    message.mutable_module()->set_level(1);
    return message;
}
// Takes the game's artifact type and sends it plus one.
RewardItemMessage artifactItem(uint32_t count, int32_t artifactType)
{
    RewardItemMessage message = shopRewardItem(reward_kinds::ARTIFACT, count);
    message.set_artifact_type(game_logic::modules::ArtifactType(artifactType + 1));
    return message;
}
// The outer count is 0 on purpose: a loaded count of 3 can then only come from the nested message.
RewardItemMessage itemSet(int32_t protoSafeType, uint32_t count)
{
    RewardItemMessage message = shopRewardItem(reward_kinds::ITEM_SAFE, 0);
    message.mutable_item_safe_reward()->set_safe_type(game_logic::reward_item_types::ItemSafeType(protoSafeType));
    message.mutable_item_safe_reward()->set_count(count);
    return message;
}
// The count stays 0, and unlike modules and artifacts a random set is not raised to 1, so the
// table below expects 0.
RewardItemMessage randomSet(int32_t protoRandomType)
{
    RewardItemMessage message = shopRewardItem(reward_kinds::RANDOM_ITEM_SAFE, 0);
    message.set_random_item_safe_type(game_logic::reward_item_types::RandomItemSafeType(protoRandomType));
    return message;
}
// ShopOfferReward::load reads only the items; the flag and value are fixed fillers.
game_logic::how_offers::OfferReward offer(std::initializer_list<RewardItemMessage> items)
{
    game_logic::how_offers::OfferReward message;
    message.set_flag(false);
    message.set_value(0);
    for (const RewardItemMessage& entry : items)
        *message.add_items() = entry;
    return message;
}

// Fixture for the tests that apply rewards to a real base. It gives the profile a corporation, so
// that corporation crystals have somewhere to go, and records failed checks for the whole test, so
// a test clears the capture before counting the reports of one call.
class ShopOfferRewardTest : public RewardsTest
{
protected:
    void SetUp() override
    {
        // The parent prepares the profile first; the corporation is added to it before a test
        // calls load().
        RewardsTest::SetUp();
        auto* corporation = mProfile.mutable_corporation_info();
        corporation->set_corporation_id("C1");
        corporation->set_name("Corp");
        corporation->set_level(1);
        corporation->set_trophies(0);
        corporation->set_player_position("member");
    }
    zyr_test::AssertCapture mAsserts;
};

// Runs one message of each kind through a fresh item, then looks at the details that only some
// kinds have.
TEST(ShopOfferRewardItemTest, EachKindLoadsAsOfferRewardsCarryIt)
{
    struct Case
    {
        const char* what;
        RewardItemMessage message;
        // What load() must return. When false, the type and count in the row are placeholders and
        // are not compared.
        bool kept;
        int32_t type;
        uint32_t count;
    };
    // The resource type is left unset, which load() must refuse even though the count is valid.
    RewardItemMessage noResourceType = shopRewardItem(reward_kinds::RESOURCE_WITHOUT_STORAGE, 4);
    // The zero counts matter: modules and artifacts become 1, while a module's count of 3 stays.
    // Medals, drones and hero cards are valid reward kinds that shop offers do not carry, so they
    // reach the default case.
    const Case cases[] = {
        {"antimatter", shopRewardItem(reward_kinds::ANTIMATTER, 7), true, ShopOfferRewardItem::tAntimatter, 7},
        {"crystals", shopRewardItem(reward_kinds::CRYSTALS, 500), true, ShopOfferRewardItem::tCrystals, 500},
        {"titan", shopRewardItem(reward_kinds::TITAN, 30), true, ShopOfferRewardItem::tTitan, 30},
        {"energy", shopRewardItem(reward_kinds::ENERGY, 40), true, ShopOfferRewardItem::tEnergy, 40},
        {"module of count 0", moduleItem(0, 1, 2), true, ShopOfferRewardItem::tModule, 1},
        {"module of count 3", moduleItem(3, 1, 2), true, ShopOfferRewardItem::tModule, 3},
        {"artifact of count 0", artifactItem(0, 4), true, ShopOfferRewardItem::tArtifact, 1},
        {"red credits", wsItem(ResourceWS::RED_CREDITS, 9), true, ShopOfferRewardItem::tResourceWS, 9},
        {"no resource type", noResourceType, false, 0, 0},
        {"item set", itemSet(2, 3), true, ShopOfferRewardItem::tItemSet, 3},
        {"random set", randomSet(25), true, ShopOfferRewardItem::tRandomItemSet, 0},
        {"medals", shopRewardItem(reward_kinds::MEDALS, 5), false, 0, 0},
        {"drones", shopRewardItem(reward_kinds::DRONES, 1), false, 0, 0},
        {"hero cards", shopRewardItem(reward_kinds::HERO_CARDS, 2), false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ShopOfferRewardItem item;
        ASSERT_EQ(item.load(c.message), c.kept);
        // A refused item may already have its type and count set, so there is nothing fixed to
        // compare.
        if (!c.kept)
            continue;
        EXPECT_EQ(item.getType(), c.type);
        EXPECT_EQ(item.getCount(), c.count);
        // Holds for kinds without a module too, since callers may use getModule() without a null
        // check.
        EXPECT_NE(item.getModule(), nullptr);
    }

    // Wire type 7 and tier 3 come back as 6 and 2, one less each.
    ShopOfferRewardItem module;
    ASSERT_TRUE(module.load(moduleItem(0, 7, 3)));
    EXPECT_EQ(module.getModule()->getType(), 6);
    EXPECT_EQ(module.getModule()->getTier(), 2);
    ShopOfferRewardItem artifact;
    ASSERT_TRUE(artifact.load(artifactItem(2, 9)));
    EXPECT_EQ(artifact.getArtifactType(), 9);
    // The count is kept twice, in the item and in the resource entry; apply() uses the entry's, so
    // it is checked separately.
    ShopOfferRewardItem credits;
    ASSERT_TRUE(credits.load(wsItem(ResourceWS::RED_CREDITS, 9)));
    EXPECT_EQ(credits.getResource().type, ResourceWS::RED_CREDITS);
    EXPECT_EQ(credits.getResource().mCount, 9);
    ShopOfferRewardItem training;
    ASSERT_TRUE(training.load(itemSet(2, 3)));
    EXPECT_EQ(training.getItemType(), ShopOfferRewardItem::itFreeTraining);
    // Wire 25 is the highest valid random set and maps to 24, the last enumerator before the none
    // value.
    ShopOfferRewardItem random;
    ASSERT_TRUE(random.load(randomSet(25)));
    EXPECT_EQ(random.getRandomItemType(), ShopOfferRewardItem::ritRandomArtifactSet);

    // An empty item answers the none values.
    const ShopOfferRewardItem empty;
    EXPECT_EQ(empty.getType(), ShopOfferRewardItem::numShopOfferRewardItemTypes);
    EXPECT_EQ(empty.getResource().type, ResourceWS::numResourceWSTypes);
    EXPECT_EQ(empty.getArtifactType(), gameAPI::Artifact::numTypes);
    EXPECT_EQ(empty.getItemType(), ShopOfferRewardItem::numItemTypes);
    EXPECT_EQ(empty.getRandomItemType(), ShopOfferRewardItem::numRandomItemTypes);
}

// Feeds the same wire value to both conversions, because their upper limits differ: 2 for item
// sets and 25 for random sets.
TEST(ShopOfferRewardItemTest, WireSetTypesConvertAndBadOnesReportTheNoneValue)
{
    struct Case
    {
        int32_t wire;
        int32_t itemType;
        int32_t randomType;
        // The expected report texts, in the order the checks run; an empty list means the value
        // converts silently.
        std::vector<std::string> itemReports;
        std::vector<std::string> randomReports;
    };
    // These must match the texts given to the checks in the conversions word for word.
    const std::string itemLow = "(int)protoIT > 0", itemRange = "rit < ItemType::numItemTypes";
    const std::string randomLow = "(int)protoRIT > 0", randomRange = "rit < RandomItemType::numRandomItemTypes";
    // Wire 3 is the first value past the item sets but still a valid random set, and 26 is the
    // first past both. Zero and negatives report twice, because the none value that replaces them
    // fails the range check as well.
    const Case cases[] = {
        {1, 0, 0, {}, {}},
        {2, 1, 1, {}, {}},
        {3, 2, 2, {itemRange}, {}},
        {25, 2, 24, {itemRange}, {}},
        {26, 2, 25, {itemRange}, {randomRange}},
        {0, 2, 25, {itemLow, itemRange}, {randomLow, randomRange}},
        {-4, 2, 25, {itemLow, itemRange}, {randomLow, randomRange}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.wire);
        // A capture for each row keeps reports of earlier rows out of the comparison.
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(ShopOfferRewardItem::itemTypeFromProto(c.wire), c.itemType);
        std::vector<std::string> seen;
        for (const auto& report : asserts.reports())
            seen.push_back(report.expression);
        EXPECT_EQ(seen, c.itemReports);
        // Cleared between the two calls, so the second list holds only what the random conversion
        // reported.
        asserts.clear();
        EXPECT_EQ(ShopOfferRewardItem::randomItemTypeFromProto(c.wire), c.randomType);
        seen.clear();
        for (const auto& report : asserts.reports())
            seen.push_back(report.expression);
        EXPECT_EQ(seen, c.randomReports);
    }
}

// Follows one reward through loading, appending, growth, copying and replacement. The steps build
// on each other, so changing the items loaded first shifts the counts and indexes further down.
TEST(ShopOfferRewardListTest, LoadKeepsWhatOfferRewardsCarryAndAppendsCopiesInOrder)
{
    ShopOfferReward reward;
    // The medals in the middle are dropped, so the module moves up to index 1. Its count of 0
    // arrives as 1.
    EXPECT_TRUE(reward.load(offer(
        {shopRewardItem(reward_kinds::CRYSTALS, 500), shopRewardItem(reward_kinds::MEDALS, 3), moduleItem(0, 1, 1)})));
    ASSERT_EQ(reward.getItemsCount(), 2u);
    EXPECT_EQ(reward.getItem(0)->getType(), ShopOfferRewardItem::tCrystals);
    EXPECT_EQ(reward.getItem(0)->getCount(), 500u);
    EXPECT_EQ(reward.getItem(1)->getType(), ShopOfferRewardItem::tModule);
    EXPECT_EQ(reward.getItem(1)->getCount(), 1u);

    // Only dropped kinds: false, and the old items are gone.
    ShopOfferReward dropped = reward;
    // One message has a kind that offers do not carry, the other a resource without a type, which
    // covers both ways to be dropped.
    EXPECT_FALSE(dropped.load(
        offer({shopRewardItem(reward_kinds::MEDALS, 3), shopRewardItem(reward_kinds::RESOURCE_WITHOUT_STORAGE, 2)})));
    EXPECT_EQ(dropped.getItemsCount(), 0u);

    ShopOfferReward three;
    ASSERT_TRUE(three.load(
        offer({shopRewardItem(reward_kinds::TITAN, 1), shopRewardItem(reward_kinds::ENERGY, 2), artifactItem(1, 3)})));
    // Two items plus three make five, with the appended ones after the old ones.
    reward.addReward(three);
    ASSERT_EQ(reward.getItemsCount(), 5u);
    const int32_t types[] = {ShopOfferRewardItem::tCrystals, ShopOfferRewardItem::tModule, ShopOfferRewardItem::tTitan,
                             ShopOfferRewardItem::tEnergy, ShopOfferRewardItem::tArtifact};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(reward.getItem(i)->getType(), types[i]) << i;
    // Appending itself doubles the list.
    three.addReward(three);
    // Three items become six, and index 5 is the copy of the artifact at index 2.
    EXPECT_EQ(three.getItemsCount(), 6u);
    EXPECT_EQ(three.getItem(5)->getType(), ShopOfferRewardItem::tArtifact);

    // Growing the list leaves the items' modules where they are.
    const gameAPI::Module* module = reward.getItem(1)->getModule();
    // Four appends of six items take the list from 5 to 29, enough growth for the vector to move
    // its storage.
    for (int i = 0; i < 4; ++i)
        reward.addReward(three);
    // Depends on the item's move constructor being noexcept: otherwise the vector would copy items
    // when it grows, and each copy makes a new module.
    EXPECT_EQ(reward.getItem(1)->getModule(), module);

    // A copy's module is its own.
    const ShopOfferReward copy = reward;
    // The addresses differ while the types agree, since the copy's module is rebuilt from the
    // stored description.
    EXPECT_NE(copy.getItem(1)->getModule(), reward.getItem(1)->getModule());
    EXPECT_EQ(copy.getItem(1)->getModule()->getType(), reward.getItem(1)->getModule()->getType());

    zyr_test::AssertCapture asserts;
    // The index equal to the count is the first one past the end, so this checks the exact limit.
    EXPECT_EQ(reward.getItem(reward.getItemsCount()), nullptr);
    EXPECT_EQ(asserts.countExpression("index < getItemsCount()"), 1);

    // Starts from a full copy to show that setSingleItem replaces the whole list rather than
    // appending to it.
    ShopOfferReward single = reward;
    single.setSingleItem(*three.getItem(2));
    ASSERT_EQ(single.getItemsCount(), 1u);
    EXPECT_EQ(single.getItem(0)->getType(), ShopOfferRewardItem::tArtifact);
}

// Applies a reward of mixed kinds to a loaded base, then tries twice more to collect from the same
// object.
TEST_F(ShopOfferRewardTest, ApplyGivesEachKindOnceAndARandomSetNothing)
{
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // Starting values are read first, so the checks below compare differences and do not depend on
    // the profile's numbers.
    const int32_t crystals = base->getCrystals();
    const int32_t titan = base->getResource(resources::titan);
    const int32_t counter = base->getPlayerInfo().getForceUnitCounter();
    const int32_t corpCrystals = base->getCorporationInfo().getCorporationCrystals();
    // The artifact must be absent at the start: the parts count expected below includes one part
    // spent on creating it.
    ASSERT_EQ(base->getArtifacts().getArtifactByType(5), nullptr);

    ShopOfferReward reward;
    // Item set 2 is free training and set 1 corporation crystals. The count of 8 shows that the
    // random set is kept in the list although applying it gives nothing.
    ASSERT_TRUE(reward.load(offer({shopRewardItem(reward_kinds::CRYSTALS, 500), shopRewardItem(reward_kinds::TITAN, 30),
                                   wsItem(ResourceWS::RED_CREDITS, 9), itemSet(2, 3), itemSet(1, 40),
                                   artifactItem(3, 5), randomSet(4), moduleItem(1, 1, 1)})));
    ASSERT_EQ(reward.getItemsCount(), 8u);
    reward.apply(*base);
    EXPECT_TRUE(reward.isCollected());
    EXPECT_EQ(base->getCrystals(), crystals + 500);
    EXPECT_EQ(base->getResource(resources::titan), titan + 30);
    // Compared with 9 itself, not a difference, so the loaded base must start without red credits.
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::RED_CREDITS), 9);
    EXPECT_EQ(base->getPlayerInfo().getForceUnitCounter(), counter + 3);
    EXPECT_EQ(base->getCorporationInfo().getCorporationCrystals(), corpCrystals + 40);
    ASSERT_NE(base->getArtifacts().getArtifactByType(5), nullptr);
    // Three parts are given: one becomes the artifact and two remain.
    EXPECT_EQ(base->getArtifacts().getArtifactByType(5)->getPartsCount(), 2);  // the first part is the artifact
    // The module is the server's: the inventory asks for the current set.
    EXPECT_TRUE(base->getInventory().hasRequestPending());

    // A second apply only reports.
    mAsserts.clear();
    reward.apply(*base);
    // Exactly one report is expected, because apply() returns before it reaches the items.
    EXPECT_EQ(mAsserts.countExpression("!mCollected"), 1);
    EXPECT_EQ(base->getCrystals(), crystals + 500);
    EXPECT_EQ(base->getPlayerInfo().getForceUnitCounter(), counter + 3);
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::RED_CREDITS), 9);

    // Loading again keeps the flag.
    reward.load(offer({shopRewardItem(reward_kinds::CRYSTALS, 5)}));
    reward.apply(*base);
    EXPECT_EQ(base->getCrystals(), crystals + 500);
}

// Covers the branch where a module finds a request already pending.
TEST_F(ShopOfferRewardTest, AModuleWhileTheInventoryFetchesAsksNothingMore)
{
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // Started by the test itself, so the fetch is already running when the reward is applied.
    ASSERT_TRUE(base->getInventory().requestCurrentModules());
    ShopOfferReward reward;
    // Two modules, so the pending check is passed through twice in one apply().
    ASSERT_TRUE(reward.load(offer({moduleItem(1, 1, 1), moduleItem(2, 2, 1)})));
    // Drops earlier reports, leaving only those made by apply() to be counted.
    mAsserts.clear();
    reward.apply(*base);
    // A second request would have been refused with the inventory's report.
    EXPECT_EQ(mAsserts.count(), 0u);
    // The reward counts as collected even though it sent no request of its own.
    EXPECT_TRUE(reward.isCollected());
}
}  // namespace
