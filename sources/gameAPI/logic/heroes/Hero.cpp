/*
 * Turns hero, ability, target, damage and priority types into their config names or back, and
 * reads hero values from the "heroes" config. These functions are static and use no Hero object. A
 * typical read goes from type number to name, from name to that type's list, through entryOf to
 * one level or grade, and then to a field with a default. A failed check is reported but rarely
 * ends the read: an empty element travels on and the final getter supplies the default. Nothing is
 * cached here, so every read starts again from config::getConfig.
 */
#include "gameAPI/logic/heroes/Hero.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "gameAPI/logic/buildings/Building.h"
#include "tools/game_tools/GameTools.h"

#include <algorithm>
#include <cstring>

namespace gameAPI
{
namespace
{
constexpr uint32_t kConfigHeroes = 13;

// In these four tables the index is the enum value, so the order must follow the enums. An enum
// that grows without a new name here leaves a null entry at the end, which the strcmp lookups
// below cannot take.
const char* const kAbilityNames[Hero::numAbilityTypes] = {"full_shield", "critical_damage", "healing"};
const char* const kTargetNames[units::numTargetTypes] = {"ground", "air", "all"};
const char* const kDamageNames[units::numDamageTypes] = {"unit", "splash"};
const char* const kPriorityNames[units::numPriorityTargetTypes] = {"closest", "favorite"};

plist::Elem heroesConfig(const char* name)
{
    return plist::getElem(config::getConfig(kConfigHeroes), name);
}

// Entry value - 1 of a list by level or grade; 0 also takes the first.
plist::Elem entryOf(plist::Elem list, int32_t value)
{
    // A hero that was never initialized has level and grade -1. It gets an empty element here
    // instead of a huge unsigned index.
    if (value < 0)
        return plist::Elem();
    // Level 5 reads index 4, while 1 and 0 both read index 0.
    return plist::getElemByIndex(list, uint32_t(value > 0 ? value - 1 : 0));
}

// The list is shared by all hero types and indexed by the level to be reached, so a research to
// level 2 reads index 1.
plist::Elem researchPrice(int32_t level)
{
    const plist::Elem attr = entryOf(heroesConfig("heroes_research_price"), level);
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return attr;
}
}  // namespace

int32_t Hero::typeFromProto(int32_t protoType)
{
    return heroes::typeFromProto(protoType);
}

int32_t Hero::typeToProto(int32_t type)
{
    return heroes::typeToProto(type);
}

const char* Hero::getTypeName(int32_t type)
{
    // The empty string doubles as the failure mark: callers test *name and skip the config lookup.
    // The range check also catches numTypes, the type a Hero has before it is initialized.
    if (!ZYR_CHECK_TEXT(type >= 0 && type < numTypes, "type < numTypes"))
        return "";
    return heroes::getTypeName(type);
}

int32_t Hero::getTypeByName(const char* name)
{
    // A null name fails the loop condition at once and ends in the same report as an unknown one.
    // The other name lookups work the same way.
    for (int32_t type = 0; name && type < numTypes; ++type)
        if (strcmp(heroes::getTypeName(type), name) == 0)
            return type;
    ZYR_REPORT("!\"Unknown hero type name!\"");
    return numTypes;
}

const char* Hero::getAbilityTypeName(int32_t type)
{
    if (!ZYR_CHECK_TEXT(type >= 0 && type < numAbilityTypes, "type < Hero::numAbilityTypes"))
        return "";
    return kAbilityNames[type];
}

int32_t Hero::getTargetTypeByName(const char* name)
{
    for (int32_t type = 0; name && type < units::numTargetTypes; ++type)
        if (strcmp(kTargetNames[type], name) == 0)
            return type;
    ZYR_REPORT("!\"Unknown target type name!\"");
    return units::numTargetTypes;
}

const char* Hero::getDamageTypeName(int32_t damageType)
{
    if (!ZYR_CHECK_TEXT(damageType >= 0 && damageType < units::numDamageTypes, "damageType < numDamageTypes"))
        return "";
    return kDamageNames[damageType];
}

int32_t Hero::getPriorityTargetTypeByName(const char* name)
{
    for (int32_t type = 0; name && type < units::numPriorityTargetTypes; ++type)
        if (strcmp(kPriorityNames[type], name) == 0)
            return type;
    ZYR_REPORT("!\"Unknown priority target type name!\"");
    // Falls back to a usable priority, unlike the target and hero type lookups, which return their
    // count as a "none" value.
    return units::pttFavorite;
}

int32_t Hero::getAbilityTypeByHeroType(int32_t type)
{
    // Hero type and ability share one number, so type 2 gives healing. The two enums must
    // therefore keep the same order and grow together.
    return type >= 0 && type < numTypes ? type : int32_t(numAbilityTypes);
}

plist::Elem Hero::getLevelParams(int32_t type, int32_t level)
{
    // A bad type is reported twice, by getTypeName and again by the check on the empty element.
    // The same holds for getGradeParams.
    const char* name = getTypeName(type);
    const plist::Elem attr =
        *name ? entryOf(plist::getElem(heroesConfig("heroes_params"), name), level) : plist::Elem();
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return attr;
}

plist::Elem Hero::getGradeParams(int32_t type, int32_t grade)
{
    const char* name = getTypeName(type);
    const plist::Elem attr = *name ? entryOf(plist::getElem(heroesConfig("grade_info"), name), grade) : plist::Elem();
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return attr;
}

int32_t Hero::getHeroHealth(int32_t type, int32_t level, int32_t grade)
{
    // The two parts are read independently, so a missing one counts as 0 and the other remains:
    // 500 from the level and 120 from the grade give 620.
    return plist::getInt(plist::getElem(getLevelParams(type, level), "hp"), 0) +
           plist::getInt(plist::getElem(getGradeParams(type, grade), "hp"), 0);
}

int32_t Hero::getHeroDPS(int32_t type, int32_t level, int32_t grade)
{
    return plist::getInt(plist::getElem(getLevelParams(type, level), "dps"), 0) +
           plist::getInt(plist::getElem(getGradeParams(type, grade), "dps"), 0);
}

float Hero::getHeroSpeed(int32_t type, int32_t level)
{
    return plist::getFloat(plist::getElem(getLevelParams(type, level), "speed"), 0);
}
float Hero::getHeroRange(int32_t type, int32_t level)
{
    return plist::getFloat(plist::getElem(getLevelParams(type, level), "range"), 0);
}
float Hero::getHeroAttackSpeed(int32_t type, int32_t level)
{
    return plist::getFloat(plist::getElem(getLevelParams(type, level), "attack_speed"), 0);
}
float Hero::getHeroSplashSize(int32_t type, int32_t level)
{
    return plist::getFloat(plist::getElem(getLevelParams(type, level), "splash_size"), 0);
}
bool Hero::getHeroShootOverWall(int32_t type, int32_t level)
{
    return plist::getBool(plist::getElem(getLevelParams(type, level), "shoot_over_wall"), false);
}
int32_t Hero::getHeroTargetType(int32_t type, int32_t level)
{
    // A missing "target" becomes an empty name, which matches no entry and is reported. The
    // priority and favorite target below treat empty text as a normal "none" and stay silent.
    return getTargetTypeByName(plist::getString(plist::getElem(getLevelParams(type, level), "target"), ""));
}
int32_t Hero::getHeroPriorityTargetType(int32_t type, int32_t level)
{
    const char* name = plist::getString(plist::getElem(getLevelParams(type, level), "priority"), "");
    return *name ? getPriorityTargetTypeByName(name) : int32_t(units::numPriorityTargetTypes);
}
int32_t Hero::getHeroFavoriteTarget(int32_t type, int32_t level)
{
    const char* name = plist::getString(plist::getElem(getLevelParams(type, level), "favorite_target"), "");
    return *name ? Building::getGroupByName(name) : int32_t(Building::numBuildingGroups);
}
float Hero::getHeroFavoriteTargetDamageCoef(int32_t type, int32_t level)
{
    // The default is 1.0, the neutral value for a multiplier, where the other float readers use 0.
    return plist::getFloat(plist::getElem(getLevelParams(type, level), "favorite_damage_coef"), 1.0f);
}

int32_t Hero::getMaxLevel(int32_t type, int32_t grade)
{
    const int32_t desired = plist::getInt(plist::getElem(getGradeParams(type, grade), "max_hero_level"), 0);
    ZYR_CHECK_TEXT(desired > 0, "maxDesiredLevel > 0");
    const char* name = getTypeName(type);
    const plist::Elem levelsAttr = *name ? plist::getElem(heroesConfig("heroes_params"), name) : plist::Elem();
    ZYR_CHECK_TEXT(levelsAttr, "levelsAttr.isValid()");
    const int32_t count = int32_t(plist::getNumElems(levelsAttr));
    // With "max_hero_level" 20 and a list of 16 entries the result is 15; with 10 it is 10. An
    // empty list gives 0 rather than -1.
    return std::min(desired, count > 0 ? count - 1 : 0);
}

int32_t Hero::getMaxGrade(int32_t type, bool limited)
{
    const char* name = getTypeName(type);
    const plist::Elem attr = *name ? plist::getElem(heroesConfig("grade_info"), name) : plist::Elem();
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    const int32_t count = int32_t(plist::getNumElems(attr));
    // The count is checked first so that an empty list is reported whether or not the limit was
    // asked for.
    if (!ZYR_CHECK_TEXT(count > 0, "numLevels > 0") || !limited)
        return count;
    for (int32_t index = 0; index < count; ++index)
        if (plist::getBool(plist::getElem(plist::getElemByIndex(attr, uint32_t(index)), "required_space_unlock"),
                           false))
            return index;
    return count;
}

int32_t Hero::getNumCardForUpgrade(int32_t type, int32_t grade)
{
    return plist::getInt(plist::getElem(getGradeParams(type, grade), "upgrade_price"), 0);
}

int32_t Hero::getNumModuleSlot(int32_t type, int32_t grade)
{
    const int32_t moduleSlots = plist::getInt(plist::getElem(getGradeParams(type, grade), "module_slots"), 0);
    ZYR_CHECK_TEXT(moduleSlots >= 0, "moduleSlots >= 0");
    return moduleSlots;
}

int32_t Hero::getHeroLevelUpResourceType(int32_t level)
{
    return resources::getResourceTypeByName(
        plist::getString(plist::getElem(researchPrice(level), "cost_resource"), ""));
}

int32_t Hero::getLevelUpBaseCost(int32_t, int32_t level)
{
    return plist::getInt(plist::getElem(researchPrice(level), "cost"), 0);
}

int32_t Hero::getLevelUpBaseTime(int32_t, int32_t level)
{
    const char* text = plist::getString(plist::getElem(researchPrice(level), "research_duration"), "");
    return int32_t(game_tools::parseConfigTimeStr(text));
}

plist::Elem Hero::getAbilityConfig(int32_t abilityType)
{
    const char* name = getAbilityTypeName(abilityType);
    const plist::Elem attr = *name ? plist::getElem(heroesConfig("abilities"), name) : plist::Elem();
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return attr;
}

int32_t Hero::getHeroAbilityParameterInt(int32_t abilityType, const char* key)
{
    ZYR_CHECK_TEXT(abilityType >= 0 && abilityType < numAbilityTypes, "type < AbilityType::numAbilityTypes");
    return plist::getInt(plist::getElem(getAbilityConfig(abilityType), key ? key : ""), 0);
}

float Hero::getHeroAbilityParameterFloat(int32_t abilityType, const char* key)
{
    ZYR_CHECK_TEXT(abilityType >= 0 && abilityType < numAbilityTypes, "type < AbilityType::numAbilityTypes");
    return plist::getFloat(plist::getElem(getAbilityConfig(abilityType), key ? key : ""), 0);
}
}  // namespace gameAPI
