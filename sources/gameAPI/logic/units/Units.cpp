/*
 * Answers questions about units straight from the config, keeping no state of its own. A per-level
 * reader goes through key, which finds the unit's array by name, then the level's entry, then the
 * value. Bad types and missing levels give an invalid element on the way, and the plist getter at
 * the end turns that into the reader's default. Text values take one more step, into an
 * enumeration value, a resource, a building or seconds.
 */
#include "gameAPI/logic/units/Units.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "gameAPI/logic/levels/LevelTable.h"
#include "gameAPI/logic/buildings/Building.h"
#include "tools/game_tools/GameTools.h"

#include <cstring>

namespace gameAPI::units
{
namespace
{
// The numbers by which config::getConfig finds the two tables. They have to agree with its
// numbering, or the readers would search another table.
constexpr uint32_t kConfigUnits = 12;
constexpr uint32_t kConfigBuildingLevelLimits = 48;

// The position of a name is the enumeration value it stands for, so these lists must keep the
// order of the enums in the header.
const char* const kTargetNames[numTargetTypes] = {"ground", "air", "all"};
const char* const kDamageNames[numDamageTypes] = {"unit", "splash"};
const char* const kPriorityNames[numPriorityTargetTypes] = {"closest", "favorite"};

// Returns the index of the name, or count when there is no match. Callers pass the enum's size as
// count, so a miss becomes its num... value: "air" gives 1, an unknown target gives 3. A null name
// ends the loop before strcmp can see it.
int32_t findName(const char* const* names, int32_t count, const char* name)
{
    for (int32_t i = 0; name && i < count; ++i)
        if (strcmp(names[i], name) == 0)
            return i;
    return count;
}

// Checks both ends of the range, since the type is a signed number that may come in negative. It
// has to pass before the type is used to get a name or a card.
bool validType(int32_t unitType)
{
    return ZYR_CHECK_TEXT(unitType >= 0 && unitType < numUnitTypes, "unitType < numUnitTypes");
}

// Looks the entry up afresh on each call, so no element is held between reads.
plist::Elem key(int32_t unitType, int32_t level, const char* name)
{
    return plist::getElem(getUnitLevelParams(unitType, level), name);
}

// Turns config time text into seconds, "1m 30s" into 90. A float holds whole seconds exactly up to
// 16777216, about 194 days.
float seconds(const char* text)
{
    return float(game_tools::parseConfigTimeStr(text));
}

int32_t resourceOf(const char* text)
{
    return resources::getResourceTypeByName(text);
}
}  // namespace

// An unknown name is reported and still returned as numTargetTypes, so a caller must check for
// that value before using the result as an index. The two lookups below work the same way.
int32_t getTargetTypeByName(const char* name)
{
    const int32_t type = findName(kTargetNames, numTargetTypes, name);
    if (type == numTargetTypes)
        ZYR_REPORT("!\"Unknown target type name!\"");
    return type;
}

int32_t getDamageTypeByName(const char* name)
{
    const int32_t type = findName(kDamageNames, numDamageTypes, name);
    if (type == numDamageTypes)
        ZYR_REPORT("!\"Unknown damage type name!\"");
    return type;
}

int32_t getPriorityTargetTypeByName(const char* name)
{
    const int32_t type = findName(kPriorityNames, numPriorityTargetTypes, name);
    if (type == numPriorityTargetTypes)
        ZYR_REPORT("!\"Unknown priority target type name!\"");
    return type;
}

// The type is checked before getUnitName is asked for its name.
plist::Elem getUnitLevels(int32_t unitType)
{
    if (!validType(unitType))
        return plist::Elem();
    return plist::getElem(config::getConfig(kConfigUnits), getUnitName(unitType));
}

plist::Elem getUnitLevelParams(int32_t unitType, int32_t level)
{
    return level_table::levelParams(getUnitLevels(unitType), level);
}

int32_t getUnitMaxLevel(int32_t unitType)
{
    return level_table::maxLevel(getUnitLevels(unitType));
}

int32_t getUnitWithoutResearchMaxLevel(int32_t unitType)
{
    return level_table::withoutResearchMaxLevel(getUnitLevels(unitType));
}

int32_t getUnitLevelLimit(int32_t unitType)
{
    // Taken before the type check, so an invalid type also gets getUnitMaxLevel's answer, -1.
    const int32_t maxLevel = getUnitMaxLevel(unitType);
    if (!validType(unitType))
        return maxLevel;
    const plist::Elem cap = plist::getElemByPath(config::getConfig(kConfigBuildingLevelLimits), "units");
    const plist::Elem limit = plist::getElem(cap, getUnitName(unitType));
    if (!limit)
        return maxLevel;
    const int32_t levelLimit = plist::getInt(limit, maxLevel);
    // A cap may lower the maximum but not raise it: with a maximum of 3, a cap of 5 is reported
    // and 3 is returned, while a cap of 1 is returned as 1.
    if (!ZYR_CHECK_TEXT(levelLimit <= maxLevel, "levelLimit <= maxLevel"))
        return maxLevel;
    return levelLimit;
}

float getUnitProductionTime(int32_t unitType, int32_t level)
{
    return seconds(plist::getString(key(unitType, level, "prod_time"), ""));
}
int32_t getUnitResourceType(int32_t unitType, int32_t level)
{
    return resourceOf(plist::getString(key(unitType, level, "prod_cost_resource"), ""));
}
int32_t getUnitProductionCost(int32_t unitType, int32_t level)
{
    return plist::getInt(key(unitType, level, "prod_cost"), 0);
}
int32_t getUnitHealth(int32_t unitType, int32_t level)
{
    return plist::getInt(key(unitType, level, "health"), 0);
}
float getUnitSpeed(int32_t unitType, int32_t level)
{
    return plist::getFloat(key(unitType, level, "speed"), 0);
}
float getUnitRange(int32_t unitType, int32_t level)
{
    return plist::getFloat(key(unitType, level, "range"), 0);
}
int32_t getUnitDPS(int32_t unitType, int32_t level)
{
    return plist::getInt(key(unitType, level, "dps"), 0);
}
float getUnitAttackSpeed(int32_t unitType, int32_t level)
{
    return plist::getFloat(key(unitType, level, "attack_speed"), 0);
}
float getUnitSplashSize(int32_t unitType, int32_t level)
{
    return plist::getFloat(key(unitType, level, "splash_size"), 0);
}
int32_t getUnitTargetType(int32_t unitType, int32_t level)
{
    return getTargetTypeByName(plist::getString(key(unitType, level, "target"), ""));
}
int32_t getUnitPriorityTargetType(int32_t unitType, int32_t level)
{
    return getPriorityTargetTypeByName(plist::getString(key(unitType, level, "priority"), ""));
}
int32_t getUnitPlacesCount(int32_t unitType, int32_t level)
{
    return plist::getInt(key(unitType, level, "places_count"), 0);
}
bool getUnitShootOverWall(int32_t unitType, int32_t level)
{
    return plist::getBool(key(unitType, level, "shoot_over_wall"), false);
}
int32_t getUnitFavoriteTarget(int32_t unitType, int32_t level)
{
    const char* name = plist::getString(key(unitType, level, "favorite_target"), "");
    // Empty text means no favourite and skips the group lookup. Callers have to expect
    // numBuildingGroups, which is not a real group.
    return *name ? Building::getGroupByName(name) : int32_t(Building::numBuildingGroups);
}
float getUnitFavoriteTargetDamageCoef(int32_t unitType, int32_t level)
{
    // The default is 1, not 0, so a unit without this key has a neutral factor.
    return plist::getFloat(key(unitType, level, "favorite_damage_coef"), 1.0f);
}
int32_t getUnitResearcher(int32_t unitType, int32_t level)
{
    const char* name = plist::getString(key(unitType, level, "researcher"), "");
    return Building::getTypeByName(*name ? name : "academy");
}
int32_t getUnitResearcherLevel(int32_t unitType, int32_t level)
{
    // Like the other research readers, this describes the step up from the given level: the entry
    // of level 1 holds what going to level 2 takes.
    return plist::getInt(key(unitType, level, "researcher_level"), 0);
}
float getUnitResearchTime(int32_t unitType, int32_t level)
{
    return seconds(plist::getString(key(unitType, level, "research_time"), ""));
}
int32_t getUnitResearchCost(int32_t unitType, int32_t level)
{
    return plist::getInt(key(unitType, level, "research_cost"), 0);
}
int32_t getUnitResearchCostCards(int32_t unitType, int32_t level)
{
    return plist::getInt(key(unitType, level, "cards_required"), 0);
}
int32_t getUnitResearchResouceType(int32_t unitType, int32_t level)
{
    return resourceOf(plist::getString(key(unitType, level, "research_cost_resource"), ""));
}
int32_t getUnitCardResource(int32_t unitType)
{
    if (!validType(unitType))
        return ResourceWS::numResourceWSTypes;
    // Relies on the card resources following the order of the unit types without gaps, starting at
    // SPACE_MARINE_CARD. A new unit type needs its card at the matching place, or later units
    // would get another unit's cards.
    return ResourceWS::SPACE_MARINE_CARD + unitType;
}
}  // namespace gameAPI::units
