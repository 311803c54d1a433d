#pragma once

#include "gameAPI/protocol/ProtocolKinds.h"

#include <cstdint>

namespace gameAPI::units
{
// The four armies of an attack.
enum ArmyType : int32_t
{
    atOwn,
    atReinf,
    atMerc,
    atDailyUnits,
    numArmyTypes,
};

// What a unit, hero or tower can attack ("ground", "air", "all").
enum TargetType : int32_t
{
    ttGround,
    ttAir,
    ttAll,
    numTargetTypes,
};

enum AttackType : int32_t
{
    atDamage,
    atHeal,
    numAttackTypes,
};

// "unit": a single target; "splash": area damage.
enum DamageType : int32_t
{
    dtUnit,
    dtSplash,
    numDamageTypes,
};

// "closest", "favorite".
enum PriorityTargetType : int32_t
{
    pttClosest,
    pttFavorite,
    numPriorityTargetTypes,
};
}  // namespace gameAPI::units

#include "core/plist/PlistAccess.h"

// Stateless readers of the "units" config (one array of level entries per
// unit name, level 0 first) and of the unit caps in "building_level_limits".
// A type outside the enumeration or a level without an entry is reported and
// answered with the key's default; no reader indexes a table with it.
namespace gameAPI::units
{
// "ground", "air", "all"; numTargetTypes, reported, for any other name.
int32_t getTargetTypeByName(const char* name);
// "unit", "splash"; numDamageTypes, reported, otherwise.
int32_t getDamageTypeByName(const char* name);
// "closest", "favorite"; numPriorityTargetTypes, reported, otherwise.
int32_t getPriorityTargetTypeByName(const char* name);

// The unit's level entries; invalid, reported, for a type out of range.
plist::Elem getUnitLevels(int32_t unitType);
// Entry [level]; invalid, reported ("attr.isValid()"), when there is none.
plist::Elem getUnitLevelParams(int32_t unitType, int32_t level);

// Number of level entries - 1; -1, reported, without entries.
int32_t getUnitMaxLevel(int32_t unitType);
// The highest level reachable before the first entry marked
// "required_space_unlock"; getUnitMaxLevel when none is marked.
int32_t getUnitWithoutResearchMaxLevel(int32_t unitType);
// The cap of "building_level_limits"."units" when it is present and not
// above getUnitMaxLevel (a larger one is reported), else getUnitMaxLevel.
int32_t getUnitLevelLimit(int32_t unitType);

float getUnitProductionTime(int32_t unitType, int32_t level);  // whole seconds
int32_t getUnitResourceType(int32_t unitType, int32_t level);
int32_t getUnitProductionCost(int32_t unitType, int32_t level);
int32_t getUnitHealth(int32_t unitType, int32_t level);
float getUnitSpeed(int32_t unitType, int32_t level);
float getUnitRange(int32_t unitType, int32_t level);
int32_t getUnitDPS(int32_t unitType, int32_t level);
float getUnitAttackSpeed(int32_t unitType, int32_t level);
float getUnitSplashSize(int32_t unitType, int32_t level);
int32_t getUnitTargetType(int32_t unitType, int32_t level);
int32_t getUnitPriorityTargetType(int32_t unitType, int32_t level);
int32_t getUnitPlacesCount(int32_t unitType, int32_t level);
bool getUnitShootOverWall(int32_t unitType, int32_t level);
// A building group; numBuildingGroups (no favourite) when the text is empty.
int32_t getUnitFavoriteTarget(int32_t unitType, int32_t level);
float getUnitFavoriteTargetDamageCoef(int32_t unitType, int32_t level);
// The ground building that researches the upgrade from this level; the
// academy when "researcher" is empty.
int32_t getUnitResearcher(int32_t unitType, int32_t level);
int32_t getUnitResearcherLevel(int32_t unitType, int32_t level);
float getUnitResearchTime(int32_t unitType, int32_t level);  // whole seconds
int32_t getUnitResearchCost(int32_t unitType, int32_t level);
int32_t getUnitResearchCostCards(int32_t unitType, int32_t level);
int32_t getUnitResearchResouceType(int32_t unitType, int32_t level);
// The resource without storage that holds the type's cards.
int32_t getUnitCardResource(int32_t unitType);
}  // namespace gameAPI::units
