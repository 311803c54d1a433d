// Building construction and upgrades: the count limits, prices and level
// caps of the configs, placing a new building, and the upgrade operations.

#include "gameAPI/logic/buildings/Building.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "tools/game_tools/GameTools.h"

#include <algorithm>
#include <cstring>

namespace gameAPI
{
namespace
{
using namespace buildings;

plist::Elem configNamed(const char* name)
{
    const int32_t index = config::getIndexByName(name);
    return index < 0 ? plist::Elem() : plist::Elem(config::getConfig(uint32_t(index)));
}

bool validType(int32_t type)
{
    return ZYR_CHECK(type >= 0 && type < Building::numBuildingTypes);
}

// The type's entry [n] of "buildings_crystals"; invalid, reported, when missing.
plist::Elem crystalEntry(int32_t type, int32_t n)
{
    const plist::Elem rows = plist::getElem(configNamed("buildings_crystals"), Building::getTypeName(type));
    const plist::Elem attr = n >= 0 ? plist::getElemByIndex(rows, uint32_t(n)) : plist::Elem();
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return attr;
}

// The first level entry that needs the space unlock; -1 when none does.
int32_t firstSpaceLockedLevel(int32_t type)
{
    const plist::Elem levels = plist::getElem(configNamed("buildings"), Building::getTypeName(type));
    const uint32_t count = plist::getNumElems(levels);
    for (uint32_t level = 0; level < count; ++level)
        if (plist::getBool(plist::getElem(plist::getElemByIndex(levels, level), "required_space_unlock"), false))
            return int32_t(level);
    return -1;
}

int32_t resourceOfName(const char* name)
{
    static const char* const kNames[] = {"titan", "energy", "antimatter"};
    for (int32_t type = 0; name && type < resources::numResourceTypes; ++type)
        if (strcmp(kNames[type], name) == 0)
            return type;
    return resources::numResourceTypes;
}
}  // namespace

int32_t Building::getMaxCount(int32_t type, int32_t hqLevel)
{
    if (!validType(type))
        return 0;
    if (type == btSpacePlatform)
    {
        if (!ZYR_CHECK_TEXT(hqLevel > 0, "headquartersLevel > 0"))
            return 0;
        const plist::Elem rows = plist::getElemByPath(configNamed("space_star_base"), "tile_build_limit");
        const uint32_t count = plist::getNumElems(rows);
        const uint32_t row = std::min(uint32_t(hqLevel), count);
        return row ? plist::getInt(plist::getElemByIndex(rows, row - 1), 0) : 0;
    }
    if (isSpaceTowerType(type))
        return getSpaceTowersMaxCount(hqLevel);
    const plist::Elem row = plist::getElem(configNamed("building_limits"), getTypeName(type));
    return hqLevel >= 0 ? plist::getInt(plist::getElemByIndex(row, uint32_t(hqLevel)), 0) : 0;
}

int32_t Building::getSpaceTowersMaxCount(int32_t hqLevel)
{
    const plist::Elem row = plist::getElem(configNamed("building_limits"), "space_sb_towers");
    const plist::Elem attr = hqLevel >= 0 ? plist::getElemByIndex(row, uint32_t(hqLevel)) : plist::Elem();
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return plist::getInt(attr, 0);
}

int32_t Building::getHqMinLevel(int32_t type, int32_t level)
{
    if (type == btSpacePlatform)
        return 1;
    return plist::getInt(plist::getElem(getLevelParams(type, level), "hq_level"), 0);
}

bool Building::needCrystalsForBuild(int32_t type)
{
    if (type < 0 || type >= numBuildingTypes)
        return false;
    const plist::Elem rows = plist::getElem(configNamed("buildings_crystals"), getTypeName(type));
    return bool(plist::getElemByIndex(rows, 0));
}

int32_t Building::getNumCrystalsForBuildNew(int32_t type, int32_t n)
{
    return plist::getInt(plist::getElem(crystalEntry(type, n), "crystal_cost"), -1);
}

int32_t Building::getNumCrystalsForBuildNewWithDiscount(int32_t type, int32_t n)
{
    const plist::Elem discount = plist::getElem(crystalEntry(type, n), "crystal_discount_cost");
    return discount ? plist::getInt(discount, -1) : getNumCrystalsForBuildNew(type, n);
}

int32_t Building::getUpgradeCost(int32_t type, int32_t level)
{
    return plist::getInt(plist::getElem(getLevelParams(type, level), type == btSpacePlatform ? "resource_count" : "cost"),
                         0);
}

int32_t Building::getUpgradeCostResource(int32_t type, int32_t level)
{
    const plist::Elem name =
        plist::getElem(getLevelParams(type, level), type == btSpacePlatform ? "resource_type" : "cost_resource");
    return resourceOfName(plist::getString(name, ""));
}

bool Building::needAntimatterForBuild(int32_t type, int32_t level)
{
    return getUpgradeCostResource(type, level) == resources::antimatter;
}

int32_t Building::getNumAntimatterForBuild(int32_t type, int32_t level)
{
    if (!ZYR_CHECK_TEXT(needAntimatterForBuild(type, level), "isAm"))
        return -1;
    return getUpgradeCost(type, level);
}

int32_t Building::getBuildTime(int32_t type, int32_t level)
{
    const plist::Elem text =
        plist::getElem(getLevelParams(type, level), type == btSpacePlatform ? "build_duration" : "build_time");
    return int32_t(game_tools::parseConfigTimeStr(plist::getString(text, "")));
}

int32_t Building::getCardsRequired(int32_t type, int32_t level)
{
    return plist::getInt(plist::getElem(getLevelParams(type, level), "cards_required"), 0);
}

int32_t Building::getTypeMaxLevel(int32_t type, bool limitBySpaceUnlock)
{
    const int32_t maxLevel = getTypeMaxLevel(type);
    if (!limitBySpaceUnlock || type == btSpacePlatform)
        return maxLevel;
    const int32_t locked = firstSpaceLockedLevel(type);
    return locked < 0 ? maxLevel : locked - 1;
}

bool Building::hasLockForMaxLevel(int32_t type)
{
    return type != btSpacePlatform && firstSpaceLockedLevel(type) >= 0;
}

int32_t Building::getMaxLevelWithLimits(int32_t type)
{
    const int32_t maxLevel = getTypeMaxLevel(type);
    const plist::Elem limit = plist::getElem(configNamed("building_level_limits"), getTypeName(type));
    return std::min(maxLevel, plist::getInt(limit, maxLevel));
}
}  // namespace gameAPI
