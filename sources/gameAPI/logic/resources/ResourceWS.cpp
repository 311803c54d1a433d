/*
 * Maps resource type numbers to groups and to the building, unit, hero or technology behind a
 * card, and back again. The mappings rest on fixed number ranges and two tables, so renumbering a
 * type means changing the ranges, the offsets and the tables together. The list part keeps the
 * counts: loading feeds converted messages into the list's add, and both adding and spending end
 * by telling the owner's event handler.
 */
#include "gameAPI/logic/resources/ResourceWS.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameplay/game/GameAPIEventHandler.h"

#include "resources.pb.h"

#include <algorithm>
#include <cstdint>

namespace ResourceWS
{
namespace
{
// The count of building types is no building itself, so it can stand for none.
constexpr int32_t kNoBuilding = gameAPI::buildings::numBuildingTypes;

// The building type of each building card (0..21, then 35..38).
const int32_t kCardBuildings[] = {0, 2, 3, 5, 6, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 32, 34, 35};
// Indexed by card number minus 35, which makes card 35 building 36 and card 38 building 40.
const int32_t kSpaceCardBuildings[] = {36, 38, 39, 40};
}  // namespace

// Tests the special ranges first and lets what is left be a building card. A new type inside the
// bounds would thus count as a building card unless it gets a test of its own.
ResourceGroup getResourceGroup(int32_t type)
{
    if (type < 0 || type >= numResourceWSTypes)
        return numResourceGroups;
    if (type >= 22 && type <= 24)
        return CARD_HERO;
    if (type >= 25 && type <= 34)
        return CARD_UNIT;
    if (type >= 41 && type <= 50)
        return CARD_TECH;
    if (type == 39 || type == 40)
        return CREDITS;
    if (type == VIP_EXP)
        return VIP_GROUP;
    if (type == DUEL_TICKET)
        return DUEL_GROUP;
    return CARD_BUILDING;
}

int32_t getBuildingType(int32_t card)
{
    // This also turns away negative and too large numbers, so the table lookups below stay in
    // bounds.
    if (getResourceGroup(card) != CARD_BUILDING)
        return kNoBuilding;
    if (card <= 21)
        return kCardBuildings[card];
    // Card 36 gives index 1 and so building 38. The upper test keeps a building-group number past
    // 38 from reading beyond the table.
    return card <= 38 ? kSpaceCardBuildings[card - 35] : kNoBuilding;
}

int32_t getUnitType(int32_t card)
{
    // Unit cards are numbered in unit order from 25, so card 27 is unit 2; the hero and technology
    // versions do the same from 22 and 41.
    return getResourceGroup(card) == CARD_UNIT ? card - 25 : 10;
}

int32_t getHeroType(int32_t card)
{
    return getResourceGroup(card) == CARD_HERO ? card - 22 : 3;
}

int32_t getTechType(int32_t card)
{
    return getResourceGroup(card) == CARD_TECH ? card - 41 : 10;
}

// Works in two steps: a variant is first replaced by its ground building, then both tables are
// searched for the card. A new variant needs a case in the switch, or it ends up without a card.
ResourceType getCardTypeForBuilding(int32_t buildingType)
{
    using namespace gameAPI::buildings;
    if (buildingType < 0 || buildingType >= numBuildingTypes)
        return numResourceWSTypes;
    int32_t plain = buildingType;
    switch (buildingType)
    {
    case btSpaceHeadquarters:
        plain = btHeadquarters;
        break;
    case btTitanMine_am:
        plain = btTitanMine;
        break;
    case btEnergyGenerator_am:
        plain = btEnergyGenerator;
        break;
    case btSpaceCommandCenter:
        plain = btCommandCenter;
        break;
    case btSpaceAcademy:
        plain = btAcademy;
        break;
    case btSpaceMachineShop:
        plain = btMachineShop;
        break;
    case btSpaceHeavyVehicleFactory:
        plain = btHeavyVehicleFactory;
        break;
    case btGattlingTower_am:
    case btSpaceGattlingTower:
        plain = btGattlingTower;
        break;
    case btRocketLauncher_am:
    case btSpaceRocketLauncher:
        plain = btRocketLauncher;
        break;
    case btMultiRocket_am:
    case btSpaceMultiRocket:
        plain = btMultiRocket;
        break;
    case btAntiAircraftTower_am:
    case btSpaceAntiAircraftTower:
        plain = btAntiAircraftTower;
        break;
    case btTeslaTower_am:
    case btSpaceTeslaTower:
        plain = btTeslaTower;
        break;
    case btPlasmaTower_am:
    case btSpacePlasmaTower:
        plain = btPlasmaTower;
        break;
    case btSpaceWall:
        plain = btWall;
        break;
    case btSpaceAmplifyingTower:
        plain = btAmplifyingTower;
        break;
    case btSpaceTechCenter:
        plain = btTechCenter;
        break;
    case btSpaceHeroPad:
        plain = btHeroPad;
        break;
    // Other buildings keep their own type, including those that the second table lists directly.
    default:
        break;
    }
    // The position in the table is the card number: a plain type of 8 is found at index 5 and
    // gives card 5.
    for (int32_t card = 0; card <= 21; ++card)
        if (kCardBuildings[card] == plain)
            return ResourceType(card);
    // Here the position counts from card 35, so a plain type of 39 at index 2 gives card 37.
    for (int32_t i = 0; i < 4; ++i)
        if (kSpaceCardBuildings[i] == plain)
            return ResourceType(35 + i);
    return numResourceWSTypes;
}

ResourceType getCardTypeForUnit(int32_t unitType)
{
    // The reverse of getUnitType: unit 2 gives card 27, and a number outside 0 to 9 gives none.
    return unitType >= 0 && unitType < 10 ? ResourceType(25 + unitType) : numResourceWSTypes;
}

ResourceType getCardTypeForHero(int32_t heroType)
{
    return heroType >= 0 && heroType < 3 ? ResourceType(22 + heroType) : numResourceWSTypes;
}

ResourceType getCardTypeForTech(int32_t techType)
{
    return techType >= 0 && techType < 10 ? ResourceType(41 + techType) : numResourceWSTypes;
}

bool isEmpty(const ResourceWSList& list)
{
    // An entry whose count has fallen to 0 still counts as content, since spending doesn't remove
    // entries.
    return list.entries().empty();
}

void copy(ResourceWSList& to, const ResourceWSList& from)
{
    to = from;
}

void load(ResourceWSList& list,
          const google::protobuf::RepeatedPtrField<game_logic::resources::ResourceWithoutStorage>& messages)
{
    for (const game_logic::resources::ResourceWithoutStorage& message : messages)
    {
        const ResourceType type = fromProto(int32_t(message.type()));
        // Skipped here, before add would refuse the same value with a failed check.
        if (type == numResourceWSTypes)
            continue;
        // A count past the signed range saturates.
        const uint32_t count = message.count();
        // The comparison is made unsigned, before the cast: 3000000000 would otherwise turn
        // negative and lower the holding. Repeated types add up in one entry.
        list.add(type, count > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(count));
    }
}
}  // namespace ResourceWS

void ResourceWSList::add(int32_t type, int32_t count)
{
    // Refusing bad types here keeps them out of the list, so code that walks the entries can rely
    // on valid types.
    if (!ZYR_CHECK_TEXT(type >= 0 && type < ResourceWS::numResourceWSTypes,
                        "type != ResourceWS::ResourceType::numResourceWSTypes"))
        return;
    auto it = std::find_if(mResources.begin(), mResources.end(), [type](const Entry& e) { return e.type == type; });
    // Counts from the server may be huge: the sum stops at the 32-bit range.
    if (it != mResources.end())
        it->mCount = int32_t(std::clamp<int64_t>(int64_t(it->mCount) + count, INT32_MIN, INT32_MAX));
    else
        mResources.push_back({ResourceWS::ResourceType(type), count});
    notifyOwner();
}

void ResourceWSList::spend(int32_t type, int32_t count)
{
    // The entry has to exist and hold enough, or its count stays as it was: spending 5 from 3
    // leaves 3.
    auto it = std::find_if(mResources.begin(), mResources.end(), [type](const Entry& e) { return e.type == type; });
    if (ZYR_CHECK_TEXT(it != mResources.end(), "it != mResources.end()"))
        if (ZYR_CHECK_TEXT(it->mCount >= count, "mCount >= count"))
            it->mCount -= count;
    notifyOwner();
}

int32_t ResourceWSList::getCount(int32_t type) const
{
    for (const Entry& entry : mResources)
        if (entry.type == type)
            return entry.mCount;
    return 0;
}

void ResourceWSList::notifyOwner() const
{
    // A list without an owner, or an owner without a handler, changes silently. The handler isn't
    // told which type changed and has to read the counts itself.
    if (mOwner)
        if (GameAPIEventHandler* handler = mOwner->getEventHandler())
            handler->onChangeResourcesCount();
}
