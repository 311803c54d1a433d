/*
 * Answers the shop's questions about supply packs by walking the config tree anew on every call,
 * so nothing is cached and no call depends on an earlier one. Pack accessors look the name up
 * through packParams(), slot accessors go on through slotOf(), and the value is then read with a
 * default. A failed lookup gives an invalid element that further reads accept, so most accessors
 * reach their default without checking each step; the reports come from the lookup helpers.
 */
#include "gameAPI/logic/modules/ModulesSupplyPacks.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/protocol/ProtocolKinds.h"

#include <cstring>

namespace gameAPI
{
namespace
{
plist::Elem packs()
{
    const plist::Elem root = config::getConfigByName("supply_packs");
    return plist::getElem(root, "module_packs");
}

// The pack's dictionary; invalid, reported twice, for a null or unknown name.
plist::Elem packParams(const char* name)
{
    const plist::Elem attr = name ? plist::getElem(packs(), name) : plist::Elem();
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    ZYR_CHECK_TEXT(attr, "packParams.isValid()");
    return attr;
}

// The slot's dictionary; invalid, reported, for a missing pack or slot.
plist::Elem slotOf(const char* name, int32_t slot)
{
    // An unknown pack is reported here a third time, after the two reports of packParams(),
    // because its slot array is invalid too.
    const plist::Elem slotsArray = plist::getElem(packParams(name), "slots_info");
    if (!ZYR_CHECK_TEXT(slotsArray, "slotsArray.isValid()"))
        return {};
    // The sign is tested before the cast to unsigned. With five slots, 0 to 4 pass and 5 is
    // reported.
    if (!ZYR_CHECK_TEXT(slot >= 0 && uint32_t(slot) < plist::getNumElems(slotsArray),
                        "index >= 0 && index < slotsArray.getNumElems()"))
        return {};
    return plist::getElemByIndex(slotsArray, uint32_t(slot));
}

// In a chance table the key is the tier's name and the value its chance. An unknown name is
// reported but its result is still returned, so callers must keep numTiers out of their answer.
int32_t tierOf(plist::Elem chance)
{
    const int32_t tier = Module::getTierByName(plist::getName(chance));
    ZYR_CHECK_TEXT(tier < Module::numTiers, "tierType < Module::Tier::numTiers");
    return tier;
}

// The key is "min_val" or "max_val". A missing slot or count table is reported, while a missing
// key quietly gives 0.
int32_t heroCardCount(const char* name, int32_t slot, const char* key)
{
    const plist::Elem slotElem = slotOf(name, slot);
    if (!ZYR_CHECK_TEXT(slotElem, "slotElem.isValid()"))
        return 0;
    const plist::Elem heroCardCountElem = plist::getElem(slotElem, "hero_cards_count");
    if (!ZYR_CHECK_TEXT(heroCardCountElem, "heroCardCountElem.isValid()"))
        return 0;
    return plist::getInt(plist::getElem(heroCardCountElem, key), 0);
}
}  // namespace

int32_t ModulesSupplyPacks::getPacksCount()
{
    return int32_t(plist::getNumElems(packs()));
}

const char* ModulesSupplyPacks::getPackName(int32_t index)
{
    // A negative index gets an invalid element instead of being cast, so it ends in the same
    // report as one past the end.
    const plist::Elem elem = index >= 0 ? plist::getElemByIndex(packs(), uint32_t(index)) : plist::Elem();
    if (!ZYR_CHECK_TEXT(elem, "elem.isValid()"))
        return "";
    const char* name = plist::getName(elem);
    return name ? name : "";
}

bool ModulesSupplyPacks::isPackVisible(const char* name)
{
    return plist::getBool(plist::getElem(packParams(name), "visible"), false);
}

int32_t ModulesSupplyPacks::getPackTier(const char* name)
{
    const plist::Elem params = packParams(name);
    // packParams() has already reported the name; going on would add a tier report for a pack that
    // does not exist.
    if (!params)
        return Module::numTiers;
    const int32_t tier = Module::getTierByName(plist::getString(plist::getElem(params, "tier"), ""));
    ZYR_CHECK_TEXT(tier < Module::numTiers, "tierType < Module::Tier::numTiers");
    return tier;
}

int32_t ModulesSupplyPacks::getPackOrder(const char* name)
{
    return plist::getInt(plist::getElem(packParams(name), "order"), 1);
}

int32_t ModulesSupplyPacks::getPackTimestamp(const char* name)
{
    return plist::getInt(plist::getElem(packParams(name), "timestamp"), 0);
}

const char* ModulesSupplyPacks::getPackModuleType(const char* name)
{
    const plist::Elem type = plist::getElem(packParams(name), "module_type");
    // Null means the key is absent; a key that is present never gives null.
    return type ? plist::getString(type, "") : nullptr;
}

bool ModulesSupplyPacks::isPackByCrystals(const char* name)
{
    return strcmp(plist::getString(plist::getElem(packParams(name), "cost_resource"), ""), "crystals") == 0;
}

int32_t ModulesSupplyPacks::getPackCostType(const char* name)
{
    const plist::Elem params = packParams(name);
    const char* resource = plist::getString(plist::getElem(params, "cost_resource"), "");
    // A pack paid in crystals names no resource: the reader's own report
    // would repeat this one.
    const int32_t type = *resource && strcmp(resource, "crystals") != 0 ? resources::getResourceTypeByName(resource)
                                                                        : resources::numResourceTypes;
    // Crystals, a missing resource and an unknown name all end here with one report. Ask
    // isPackByCrystals() first: a pack priced in crystals has no resource type.
    ZYR_CHECK_TEXT(type >= 0 && type < resources::numResourceTypes,
                   "resType < resources::ResourceType::numResourceTypes");
    return type;
}

int32_t ModulesSupplyPacks::getPackCost(const char* name)
{
    return plist::getInt(plist::getElem(packParams(name), "cost"), 0);
}

int32_t ModulesSupplyPacks::getPackSlotsNum(const char* name)
{
    return int32_t(plist::getNumElems(plist::getElem(packParams(name), "slots_info")));
}

int32_t ModulesSupplyPacks::getPackSlotType(const char* name, int32_t slot)
{
    const plist::Elem slotElem = slotOf(name, slot);
    if (!slotElem)
        return numSlotTypes;
    const plist::Elem chances = plist::getElem(slotElem, "slot_content_chance");
    // A slot with no content table counts as a module slot, unlike one whose table gives neither
    // content a chance, which ends as numSlotTypes.
    if (!chances)
        return stModule;
    // Only the sign of a chance matters, not its size: 60 and 40 make a mixed slot, 100 and 0 a
    // module slot.
    const bool module = plist::getFloat(plist::getElem(chances, "module"), 0) > 0;
    const bool heroCards = plist::getFloat(plist::getElem(chances, "hero_cards"), 0) > 0;
    if (module && heroCards)
        return stMixed;
    if (module)
        return stModule;
    return heroCards ? stHeroCards : numSlotTypes;
}

int32_t ModulesSupplyPacks::getPackSlotRarestTier(const char* name, int32_t slot)
{
    const plist::Elem chances = plist::getElem(slotOf(name, slot), "tier_type_chance");
    // The search climbs from the lowest tier, so it also serves as the answer when no tier has a
    // chance. Chances of 0.7 simple, 0.3 rare and 0 legendary give rare.
    int32_t answer = Module::tSimple;
    for (uint32_t index = 0; index < plist::getNumElems(chances); ++index)
    {
        const plist::Elem chance = plist::getElemByIndex(chances, index);
        // Skipped before the name is looked up, so an unknown tier with no chance is not reported.
        if (plist::getFloat(chance, 0) <= 0)
            continue;
        const int32_t tier = tierOf(chance);
        // numTiers lies above every real tier and would win the comparison, so it is excluded
        // first.
        if (tier < Module::numTiers && tier > answer)
            answer = tier;
    }
    return answer;
}

int32_t ModulesSupplyPacks::getPackSlotSimplestTier(const char* name, int32_t slot)
{
    const plist::Elem chances = plist::getElem(slotOf(name, slot), "tier_type_chance");
    if (plist::getNumElems(chances) == 0)
        return Module::tSimple;
    // The search descends from the highest tier. Chances of 0 simple, 0.2 rare and 0.8 legendary
    // give rare.
    int32_t answer = Module::tLegendary;
    for (uint32_t index = 0; index < plist::getNumElems(chances); ++index)
    {
        const plist::Elem chance = plist::getElemByIndex(chances, index);
        if (plist::getFloat(chance, 0) <= 0)
            continue;
        const int32_t tier = tierOf(chance);
        // An unknown tier needs no extra check here, since numTiers is never below the starting
        // value.
        if (tier < answer)
            answer = tier;
    }
    return answer;
}

int32_t ModulesSupplyPacks::getPackSlotHeroCardCountMin(const char* name, int32_t slot)
{
    return heroCardCount(name, slot, "min_val");
}

int32_t ModulesSupplyPacks::getPackSlotHeroCardCountMax(const char* name, int32_t slot)
{
    return heroCardCount(name, slot, "max_val");
}
}  // namespace gameAPI
