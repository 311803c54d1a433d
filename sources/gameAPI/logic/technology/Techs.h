#pragma once

#include "gameAPI/protocol/ProtocolKinds.h"

#include <cstdint>

namespace gameAPI::techs
{
// What a technology is used on ("all", "building", "unit").
enum TargetType : int32_t
{
    ttAny,
    ttBase,
    ttUnits,
    numTargetTypes,
};

// The battle objects for which a technology's configuration gives its own
// rate; the comment is the rate's key.
enum ObjectsGroup : int32_t
{
    ogFlyUnits,      // "fly_units_rate"
    ogGroundUnits,   // "groud_units_rate"
    ogHQ,            // "hq_rate"
    ogTowers,        // "towers_rate"
    ogBuildings,     // "buildings_rate"
    ogStorages,      // "storages_rate"
    ogMinings,       // "minings_rate"
    ogWalls,         // "walls_rate"
    ogFlyHeroes,     // "fly_heroes_rate"
    ogGroundHeroes,  // "ground_heroes_rate"
    numObjectsGroups,
};
}  // namespace gameAPI::techs

#include "core/plist/PlistAccess.h"

// Stateless readers of the "technologies" config (one array of level entries
// per technology name, level 0 first) and the objects groups by which
// technologies rate their effect. A type outside its enumeration or a level
// without an entry is reported and answered with the key's default.
namespace gameAPI::techs
{
// The ground tech facility researches every technology.
constexpr int32_t kTechResearcher = buildings::btTechCenter;

// The type shown at a display position; numTechTypes past the last.
int32_t getTechOrder(int32_t position);
// The type of a config name; numTechTypes, reported, for any other name.
int32_t getTechType(const char* name);
// "all", "building", "unit"; numTargetTypes, reported, otherwise.
int32_t getTargetTypeByName(const char* name);

// The rate key of a group; "", reported, past the table.
const char* getObjectsGroupName(int32_t group);
int32_t getObjectsGroupByUnitType(int32_t unitType);
// numObjectsGroups, reported ("Unknown hero :("), for a type past the heroes.
int32_t getObjectsGroupByHeroType(int32_t heroType);
// ogBuildings, reported ("Unknown building :("), for a type past the table.
int32_t getObjectsGroupByBuildingType(int32_t buildingType);

plist::Elem getTechLevels(int32_t techType);
// Entry [level]; invalid, reported ("attr.isValid()"), when there is none.
plist::Elem getTechLevelParams(int32_t techType, int32_t level);

// Number of level entries - 1; -1, reported, without entries.
int32_t getTechMaxLevel(int32_t techType);
// The highest level before the first entry marked "required_space_unlock".
int32_t getTechWithoutResearchMaxLevel(int32_t techType);

float getTechProductionTime(int32_t techType, int32_t level);  // whole seconds
int32_t getTechResourceType(int32_t techType, int32_t level);
int32_t getTechProductionCost(int32_t techType, int32_t level);
int32_t getTechPlacesCount(int32_t techType, int32_t level);
float getTechDamage(int32_t techType, int32_t level);
float getTechDPS(int32_t techType, int32_t level);
float getTechHPS(int32_t techType, int32_t level);
float getTechShield(int32_t techType, int32_t level);
float getTechRange(int32_t techType, int32_t level);
float getTechDuration(int32_t techType, int32_t level);
float getTechPerfomance(int32_t techType, int32_t level);
int32_t getTechWorkTime(int32_t techType, int32_t level);
int32_t getTechCapacity(int32_t techType, int32_t level);
int32_t getTechTarget(int32_t techType, int32_t level);
// The level's factor for a group: 1 when "rates" has no entry for it.
float getTechRate(int32_t techType, int32_t level, int32_t group);
int32_t getTechResearcher(int32_t techType, int32_t level);
int32_t getTechResearcherLevel(int32_t techType, int32_t level);
float getTechResearchTime(int32_t techType, int32_t level);  // whole seconds
int32_t getTechResearchResouceType(int32_t techType, int32_t level);
int32_t getTechResearchCost(int32_t techType, int32_t level);
int32_t getTechResearchCostCards(int32_t techType, int32_t level);
// The resource without storage that holds the type's cards.
int32_t getTechCardResource(int32_t techType);
}  // namespace gameAPI::techs
