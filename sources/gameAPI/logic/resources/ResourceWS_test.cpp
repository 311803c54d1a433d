/*
 * Checks the resource type numbering and the list built on it, without loading a base or any
 * config. The first test pins the numeric layout: which group a type belongs to, and how card
 * types convert to building, unit, hero and tech types and back. The second pins names and wire
 * values, and the third follows one list through adds, spends and a copy. Type 53 recurs as the
 * answer for no resource, and the literal numbers make a shifted enum fail here.
 */
#include "gameAPI/logic/resources/ResourceWS.h"

#include "testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
using namespace gameAPI::buildings;

TEST(ResourceWSTypes, GroupsAndCardsFollowTheTypeTable)
{
    struct Group
    {
        int32_t type;
        ResourceWS::ResourceGroup group;
    };
    // Rows come in pairs holding the first and last type of each run, so a boundary moved by one
    // fails. Building cards have two runs, 0 to 21 and 35 to 38; 53 and -1 lie outside the types.
    const Group groups[] = {
        {0, ResourceWS::CARD_BUILDING},     {21, ResourceWS::CARD_BUILDING}, {22, ResourceWS::CARD_HERO},
        {24, ResourceWS::CARD_HERO},        {25, ResourceWS::CARD_UNIT},     {34, ResourceWS::CARD_UNIT},
        {35, ResourceWS::CARD_BUILDING},    {38, ResourceWS::CARD_BUILDING}, {39, ResourceWS::CREDITS},
        {40, ResourceWS::CREDITS},          {41, ResourceWS::CARD_TECH},     {50, ResourceWS::CARD_TECH},
        {51, ResourceWS::VIP_GROUP},        {52, ResourceWS::DUEL_GROUP},    {53, ResourceWS::numResourceGroups},
        {-1, ResourceWS::numResourceGroups}};
    for (const Group& g : groups)
        EXPECT_EQ(ResourceWS::getResourceGroup(g.type), g.group) << g.type;

    struct Card
    {
        int32_t building;
        int32_t card;
    };
    // Several buildings may share a card, as both headquarters share 0; 53 means the building has
    // no card.
    const Card cards[] = {{btHeadquarters, 0},
                          {btSpaceHeadquarters, 0},
                          {btTitanMine_am, 1},
                          {btRocketLauncher_am, 13},
                          {btSpaceRocketLauncher, 13},
                          {btSpaceWall, 18},
                          {btSpaceTechCenter, 20},
                          {btSpaceHeroPad, 21},
                          {btSpaceShuttle, 35},
                          {btAntimatterStorage, 38},
                          {btDronPod, 53},
                          {btSpacePlatform, 53},
                          {btScienceFacility, 53},
                          {btSpaceDronPod, 53},
                          {57, 53}};
    for (const Card& c : cards)
        EXPECT_EQ(ResourceWS::getCardTypeForBuilding(c.building), c.card) << c.building;
    // The way back loses the variant: btRocketLauncher_am gives card 13, but card 13 gives
    // btRocketLauncher. 57 stands for no building.
    const std::pair<int32_t, int32_t> buildingsOfCards[] = {{13, btRocketLauncher},
                                                            {22, 57},
                                                            {0, btHeadquarters},
                                                            {10, btExperimentalLab},
                                                            {38, btAntimatterStorage},
                                                            {39, 57},
                                                            {53, 57}};
    for (auto [card, building] : buildingsOfCards)
        EXPECT_EQ(ResourceWS::getBuildingType(card), building) << card;

    // Unit cards 25 to 34 map to units 0 to 9; a card of another group gives the value one past
    // the last, here 10.
    EXPECT_EQ(ResourceWS::getUnitType(25), 0);
    EXPECT_EQ(ResourceWS::getUnitType(22), 10);
    EXPECT_EQ(ResourceWS::getHeroType(24), 2);
    EXPECT_EQ(ResourceWS::getHeroType(25), 3);
    EXPECT_EQ(ResourceWS::getTechType(50), 9);
    EXPECT_EQ(ResourceWS::getTechType(51), 10);
    EXPECT_EQ(ResourceWS::getCardTypeForUnit(9), 34);
    EXPECT_EQ(ResourceWS::getCardTypeForUnit(10), 53);
    EXPECT_EQ(ResourceWS::getCardTypeForHero(2), 24);
    EXPECT_EQ(ResourceWS::getCardTypeForTech(0), 41);
    EXPECT_EQ(ResourceWS::getCardTypeForTech(-1), 53);
}

TEST(ResourceWSTypes, NamesAndWireValuesGoBothWays)
{
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(ResourceWS::getResourceTypeByName("titanmine_card"), 1);
    // Matching is case-sensitive, and an unknown name gives 53.
    EXPECT_EQ(ResourceWS::getResourceTypeByName("Titanmine_card"), 53);
    EXPECT_EQ(ResourceWS::getResourceTypeByName(""), 53);
    EXPECT_STREQ(ResourceWS::getResourceTypeName(52), "duel_ticket");
    EXPECT_STREQ(ResourceWS::getResourceTypeName(53), "");
    // Wire values are the type plus one, so 53 is type 52, while 0 and 54 fall outside.
    EXPECT_EQ(ResourceWS::fromProto(0), 53);
    EXPECT_EQ(ResourceWS::fromProto(54), 53);
    EXPECT_EQ(ResourceWS::fromProto(53), 52);
}

TEST(ResourceWSList, EntriesKeepTheirOrderAndNeverGoBelowWhatTheyHold)
{
    zyr_test::AssertCapture asserts;
    ResourceWSList list;
    EXPECT_TRUE(ResourceWS::isEmpty(list));
    ResourceWS::add(list, 40, 5);
    ResourceWS::add(list, 3, 1);
    // A negative add merges into the existing entry: 5 - 2 = 3, with no second entry for type 40.
    ResourceWS::add(list, 40, -2);
    ASSERT_EQ(list.entries().size(), 2u);
    EXPECT_EQ(list.entries()[0].type, 40);
    EXPECT_EQ(ResourceWS::getCount(list, 40), 3);
    EXPECT_EQ(ResourceWS::getCount(list, 7), 0);

    ResourceWS::add(list, 53, 1);
    EXPECT_EQ(asserts.countExpression("type != ResourceWS::ResourceType::numResourceWSTypes"), 1);
    EXPECT_EQ(list.entries().size(), 2u);
    // Spending 4 of 3 is refused whole; the count stays 3 instead of dropping to 0.
    ResourceWS::spend(list, 40, 4);
    EXPECT_EQ(asserts.countExpression("mCount >= count"), 1);
    EXPECT_EQ(ResourceWS::getCount(list, 40), 3);
    ResourceWS::spend(list, 7, 1);
    EXPECT_EQ(asserts.countExpression("it != mResources.end()"), 1);
    ResourceWS::spend(list, 3, 1);
    EXPECT_EQ(ResourceWS::getCount(list, 3), 0);
    EXPECT_FALSE(ResourceWS::isEmpty(list));  // an entry at 0 still counts

    // The copy is independent: the source goes on to 13 while the copy stays at 3. The entry at 0
    // is copied too, hence two entries.
    ResourceWSList copy;
    ResourceWS::copy(copy, list);
    ResourceWS::add(list, 40, 10);
    EXPECT_EQ(ResourceWS::getCount(copy, 40), 3);
    EXPECT_EQ(copy.entries().size(), 2u);
}
}  // namespace
