/*
 * Answers questions about technologies from the technologies config and a few fixed tables. Most
 * getters take a tech type and a level, walk from the config to the tech's levels and on to one
 * key, and fall back to a default when something is missing. The name and group functions
 * translate between config strings and enum values, and units, heroes and buildings are sorted
 * into the object groups that getTechRate uses. No state is kept, so calls may come in any order
 * once the config is loaded.
 */
#include "gameAPI/logic/technology/Techs.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "gameAPI/logic/levels/LevelTable.h"
#include "tools/game_tools/GameTools.h"

#include <cstring>

namespace gameAPI::techs
{
namespace
{
// The config is fetched by this fixed index rather than by name, so it must stay in step with the
// config list's order.
constexpr uint32_t kConfigTechnologies = 14;

// Display position -> type.
constexpr int32_t kOrder[numTechTypes] = {ttAirStrike,  ttKineticArmor, ttFury,     ttEMPBlock,  ttEnergyShield,
                                          ttEarthQuake, ttNanoHeal,     ttTeleport, ttDurtyBomb, ttHacking};
// The position is the target type, so the order has to follow the enum.
const char* const kTargetNames[numTargetTypes] = {"all", "building", "unit"};
// These strings are the keys looked up under "rates", so their spelling must match the config,
// "groud_units_rate" included. A mismatch raises no error: getTechRate just returns 1.
const char* const kGroupNames[numObjectsGroups] = {
    "fly_units_rate", "groud_units_rate", "hq_rate",    "towers_rate",     "buildings_rate",
    "storages_rate",  "minings_rate",     "walls_rate", "fly_heroes_rate", "ground_heroes_rate",
};

// Objects group of each building type.
constexpr int32_t H = ogHQ, B = ogBuildings, M = ogMinings, S = ogStorages, N = numObjectsGroups, T = ogTowers,
                  W = ogWalls;
// The position is the building type, so a new type needs its entry at its own place. Too few
// entries would still compile, with the rest filled with 0. N marks types that belong to no group,
// such as 13, 14 and 37.
constexpr int32_t kBuildingGroups[buildings::numBuildingTypes] = {
    H, B, M, M, B, S, S, B, B, B,  // 0..9
    B, B, B, N, N, B, T, T, T, T,  // 10..19
    T, T, W, B, M, M, T, T, T, T,  // 20..29
    T, T, T, B, B, B, B, N, M, M,  // 30..39
    S, B, T, B, B, T, H, B, B, T,  // 40..49
    T, T, B, T, W, B, T,           // 50..56
};

// Guards the places where the type is used to pick a name or is added to a card type; a bad type
// is reported and the caller returns its own fallback.
bool validType(int32_t techType)
{
    return ZYR_CHECK_TEXT(techType >= 0 && techType < numTechTypes, "techType < numTechTypes");
}

// Shared path of the getters below: tech, then level, then key. The whole walk is repeated on each
// call, and a missing step leaves an invalid element for which the getter's default is used.
plist::Elem key(int32_t techType, int32_t level, const char* name)
{
    return plist::getElem(getTechLevelParams(techType, level), name);
}

float seconds(const char* text)
{
    return float(game_tools::parseConfigTimeStr(text));
}
}  // namespace

// A position outside the table gives numTechTypes without a report, unlike the lookups by name.
int32_t getTechOrder(int32_t position)
{
    if (position < 0 || position >= numTechTypes)
        return numTechTypes;
    return kOrder[position];
}

int32_t getTechType(const char* name)
{
    // A null name skips the loop and ends in the same report as an unknown one. The comparison is
    // exact, including case.
    for (int32_t type = 0; name && type < numTechTypes; ++type)
        if (strcmp(getTechName(type), name) == 0)
            return type;
    ZYR_REPORT("!\"Unknown tech type name!\"");
    return numTechTypes;
}

int32_t getTargetTypeByName(const char* name)
{
    for (int32_t type = 0; name && type < numTargetTypes; ++type)
        if (strcmp(kTargetNames[type], name) == 0)
            return type;
    ZYR_REPORT("!\"Unknown tech target type name!\"");
    return numTargetTypes;
}

const char* getObjectsGroupName(int32_t group)
{
    // The empty result is also a signal: getTechRate takes it as no such group.
    if (!ZYR_CHECK_TEXT(group >= 0 && group < numObjectsGroups, "objectsGroup < numObjectsGroups"))
        return "";
    return kGroupNames[group];
}

int32_t getObjectsGroupByUnitType(int32_t unitType)
{
    using namespace units;
    switch (unitType)
    {
    case utRoboMine:
    case utHelicopter:
    case utProtoplasmemitter:
    case utBattleCruiser:
        return ogFlyUnits;
    case utMarine:
    case utGrenadier:
    case utRider:
    case utLightRobot:
    case utBuggy:
    case utHeavyRobot:
        return ogGroundUnits;
    // Units not listed get numObjectsGroups silently, while an unknown hero below is reported.
    default:
        return numObjectsGroups;
    }
}

int32_t getObjectsGroupByHeroType(int32_t heroType)
{
    switch (heroType)
    {
    case heroes::tank:
    case heroes::killer:
        return ogGroundHeroes;
    case heroes::healer:
        return ogFlyHeroes;
    default:
        ZYR_REPORT("Unknown hero :(");
        return numObjectsGroups;
    }
}

int32_t getObjectsGroupByBuildingType(int32_t buildingType)
{
    // A number outside the table is reported and treated as an ordinary building. That differs
    // from a known type marked N, which gives numObjectsGroups without a report.
    if (buildingType < 0 || buildingType >= buildings::numBuildingTypes)
    {
        ZYR_REPORT("Unknown building :(");
        return ogBuildings;
    }
    return kBuildingGroups[buildingType];
}

plist::Elem getTechLevels(int32_t techType)
{
    // The invalid element returned here passes on through the level functions, so one bad type
    // produces defaults further down.
    if (!validType(techType))
        return plist::Elem();
    return plist::getElem(config::getConfig(kConfigTechnologies), getTechName(techType));
}

plist::Elem getTechLevelParams(int32_t techType, int32_t level)
{
    return level_table::levelParams(getTechLevels(techType), level);
}

int32_t getTechMaxLevel(int32_t techType)
{
    return level_table::maxLevel(getTechLevels(techType));
}

int32_t getTechWithoutResearchMaxLevel(int32_t techType)
{
    return level_table::withoutResearchMaxLevel(getTechLevels(techType));
}

float getTechProductionTime(int32_t techType, int32_t level)
{
    return seconds(plist::getString(key(techType, level, "prod_time"), ""));
}
int32_t getTechResourceType(int32_t techType, int32_t level)
{
    return resources::getResourceTypeByName(plist::getString(key(techType, level, "prod_cost_resource"), ""));
}
int32_t getTechProductionCost(int32_t techType, int32_t level)
{
    return plist::getInt(key(techType, level, "prod_cost"), 0);
}
int32_t getTechPlacesCount(int32_t techType, int32_t level)
{
    return plist::getInt(key(techType, level, "places_count"), 0);
}
float getTechDamage(int32_t techType, int32_t level)
{
    return plist::getFloat(key(techType, level, "damage"), 0);
}
float getTechDPS(int32_t techType, int32_t level)
{
    return plist::getFloat(key(techType, level, "dps"), 0);
}
float getTechHPS(int32_t techType, int32_t level)
{
    return plist::getFloat(key(techType, level, "hps"), 0);
}
float getTechShield(int32_t techType, int32_t level)
{
    return plist::getFloat(key(techType, level, "shield"), 0);
}
float getTechRange(int32_t techType, int32_t level)
{
    return plist::getFloat(key(techType, level, "radius"), 0);
}
float getTechDuration(int32_t techType, int32_t level)
{
    return plist::getFloat(key(techType, level, "duration"), 0);
}
// The key is spelled as in the config; changing it here alone would make the getter return 0.
float getTechPerfomance(int32_t techType, int32_t level)
{
    return plist::getFloat(key(techType, level, "perfomance"), 0);
}
int32_t getTechWorkTime(int32_t techType, int32_t level)
{
    return plist::getInt(key(techType, level, "work_time"), 0);
}
int32_t getTechCapacity(int32_t techType, int32_t level)
{
    return plist::getInt(key(techType, level, "capacity"), 0);
}
// A target name outside the table is reported and gives numTargetTypes, so check for that value
// before using the result as an index.
int32_t getTechTarget(int32_t techType, int32_t level)
{
    return getTargetTypeByName(plist::getString(key(techType, level, "favorite_target"), ""));
}
// 1 is the neutral rate, returned for a group or key that is not there. For building type 13 the
// group is numObjectsGroups, so passing it here raises the group name's report and then gives 1.
float getTechRate(int32_t techType, int32_t level, int32_t group)
{
    const char* name = getObjectsGroupName(group);
    if (!*name)
        return 1.0f;
    return plist::getFloat(plist::getElem(key(techType, level, "rates"), name), 1.0f);
}
// Type and level are ignored: the researcher is the same building for all technologies.
int32_t getTechResearcher(int32_t, int32_t)
{
    return kTechResearcher;
}
int32_t getTechResearcherLevel(int32_t techType, int32_t level)
{
    return plist::getInt(key(techType, level, "researcher_level"), 0);
}
float getTechResearchTime(int32_t techType, int32_t level)
{
    return seconds(plist::getString(key(techType, level, "research_time"), ""));
}
int32_t getTechResearchResouceType(int32_t techType, int32_t level)
{
    return resources::getResourceTypeByName(plist::getString(key(techType, level, "research_cost_resource"), ""));
}
int32_t getTechResearchCost(int32_t techType, int32_t level)
{
    return plist::getInt(key(techType, level, "research_cost"), 0);
}
// Gives the number of cards alone; which card is meant comes from getTechCardResource.
int32_t getTechResearchCostCards(int32_t techType, int32_t level)
{
    return plist::getInt(key(techType, level, "cards_required"), 0);
}
int32_t getTechCardResource(int32_t techType)
{
    if (!validType(techType))
        return ResourceWS::numResourceWSTypes;
    // Relies on the tech cards following ROCKET_STRIKE_CARD in the order of the tech types, so
    // type 3 is the third card after it. Reordering either enum alone would charge the wrong card.
    return ResourceWS::ROCKET_STRIKE_CARD + techType;
}
}  // namespace gameAPI::techs
