#pragma once

#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/units/Units.h"
#include "gameAPI/protocol/ProtocolKinds.h"

#include <cstdint>

namespace gameAPI
{
// A hero; its types are heroes::Type. The static helpers name the hero,
// ability, target, damage and priority types and read the "heroes" config:
// "heroes_params" (per type, a list by level), "grade_info" (per type, a list
// by grade) and "heroes_research_price" (a list by target level). Levels and
// grades count from 1 and index their list at value - 1, 0 also taking the
// first entry. Bad types and missing entries are reported and give defaults.
class Hero
{
public:
    using Type = heroes::Type;
    static constexpr int32_t numTypes = heroes::numTypes;

    enum AbilityType : int32_t
    {
        fullShield,      // "full_shield"
        criticalDamage,  // "critical_damage"
        healing,         // "healing"
        numAbilityTypes,
    };

    // Protocol value - 1; a value outside 1..3 reports and gives numTypes.
    static int32_t typeFromProto(int32_t protoType);
    static int32_t typeToProto(int32_t type);
    static const char* getTypeName(int32_t type);
    // numTypes, reported, for a null or unknown name.
    static int32_t getTypeByName(const char* name);
    static const char* getAbilityTypeName(int32_t type);
    // units::numTargetTypes, reported, for an unknown name.
    static int32_t getTargetTypeByName(const char* name);
    static const char* getDamageTypeName(int32_t damageType);
    // pttFavorite, reported, for an unknown name.
    static int32_t getPriorityTargetTypeByName(const char* name);
    // The ability with the hero type's number; numAbilityTypes otherwise.
    static int32_t getAbilityTypeByHeroType(int32_t type);

    // Level "hp"/"dps" plus grade "hp"/"dps".
    static int32_t getHeroHealth(int32_t type, int32_t level, int32_t grade);
    static int32_t getHeroDPS(int32_t type, int32_t level, int32_t grade);
    static float getHeroSpeed(int32_t type, int32_t level);
    static float getHeroRange(int32_t type, int32_t level);
    static float getHeroAttackSpeed(int32_t type, int32_t level);
    static float getHeroSplashSize(int32_t type, int32_t level);
    static bool getHeroShootOverWall(int32_t type, int32_t level);
    static int32_t getHeroTargetType(int32_t type, int32_t level);
    // units::numPriorityTargetTypes when the text is missing or empty.
    static int32_t getHeroPriorityTargetType(int32_t type, int32_t level);
    // A building group; numBuildingGroups when the text is empty.
    static int32_t getHeroFavoriteTarget(int32_t type, int32_t level);
    static float getHeroFavoriteTargetDamageCoef(int32_t type, int32_t level);

    // The smaller of the grade's "max_hero_level" and the level count - 1.
    static int32_t getMaxLevel(int32_t type, int32_t grade);
    // The grade count; limited: the grades before the first one marked
    // "required_space_unlock".
    static int32_t getMaxGrade(int32_t type, bool limited);
    static int32_t getNumCardForUpgrade(int32_t type, int32_t grade);
    static int32_t getNumModuleSlot(int32_t type, int32_t grade);

    // The research price of reaching `level`; the hero type does not enter.
    static int32_t getHeroLevelUpResourceType(int32_t level);
    static int32_t getLevelUpBaseCost(int32_t type, int32_t level);
    static int32_t getLevelUpBaseTime(int32_t type, int32_t level);  // seconds

    static plist::Elem getAbilityConfig(int32_t abilityType);
    static int32_t getHeroAbilityParameterInt(int32_t abilityType, const char* key);
    static float getHeroAbilityParameterFloat(int32_t abilityType, const char* key);
    // The room a hero takes in a transport.
    static int32_t getPlacesCount() { return 1; }

private:
    static plist::Elem getLevelParams(int32_t type, int32_t level);
    static plist::Elem getGradeParams(int32_t type, int32_t grade);
};
}  // namespace gameAPI
