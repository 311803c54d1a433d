/*
 * Keeps the state of one game module (type, tier, level, parts and upgrade timer) and answers
 * questions about it from the "modules" config. Loading turns a protocol record into zero-based
 * type and tier indices, and those then select which attributes the module has. Attribute values
 * aren't stored: each query looks them up by level, tier and attribute name. An upgrade takes its
 * parts at the start and raises the level only when the server clock reaches the stored end time,
 * so update() has to be called repeatedly. The static functions translate between module types and
 * names, protocol numbers, units, buildings, techs and heroes.
 */
#include "gameAPI/logic/modules/Module.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "tools/game_tools/GameTools.h"

#include "modules.pb.h"

#include <cstdio>
#include <cstring>

namespace gameAPI
{
namespace
{
// Indexed by module type, so the order must follow the type enum. The strings are also config keys
// and are compared exactly, so the spelling, "durty_bomb" included, has to match the data. A type
// added to the enum without a name here would leave a null pointer that findName hands to strcmp.
const char* const kTypeNames[Module::numTypes] = {
    "gatling",       "rocket",
    "multirocket",   "aa",
    "tesla",         "plasma",
    "marine",        "grenadier",
    "raider",        "light_robot",
    "robotic_mines", "helicopter",
    "buggy",         "protoplasm_emitter",
    "battlecruiser", "heavy_robot",
    "rocket_strike", "kinetic_armor",
    "earthquake",    "fury",
    "emp_strike",    "nano_heal",
    "teleport",      "energy_shield",
    "durty_bomb",    "hacking",
    "tank_attack",   "tank_health",
    "tank_shield",   "killer_attack",
    "killer_health", "killer_shield",
    "healer_attack", "healer_health",
    "healer_shield",
};
// Indexed by tier; these are the last part of the attribute paths and the keys inside each upgrade
// row.
const char* const kTierNames[Module::numTiers] = {"simple", "rare", "legendary"};
// Indexed by attribute. The names serve twice: to read attribute lists from the config and to
// build the stat keys in statValue.
const char* const kAttributeNames[Module::numAttributes] = {
    "attack",   "health",      "range",      "unit_shield",     "duration",         "shield_capacity", "personal_bonus",
    "capacity", "performance", "attack_dot", "shield_duration", "health_buildings", "attack_fury",
};

// The enum counts double as "none" results, one past the last valid value, so callers compare with
// the count and not with -1.
constexpr int32_t kNoUnit = units::numUnitTypes;
constexpr int32_t kNoTech = techs::numTechTypes;
constexpr int32_t kNoBuilding = buildings::numBuildingTypes;

// The tower module of each tower building type, ground, antimatter and space.
struct TowerRow
{
    int32_t buildingType;
    int32_t moduleType;
};
// Several buildings share one module type, so this mapping can't be computed by an offset or
// undone: a module type doesn't tell which family of towers it came from.
constexpr TowerRow kTowerModules[] = {
    {buildings::btGattlingTower, Module::tTowerGatling},
    {buildings::btRocketLauncher, Module::tTowerRocketLauncher},
    {buildings::btMultiRocket, Module::tTowerMultiRocket},
    {buildings::btAntiAircraftTower, Module::tTowerAntiAir},
    {buildings::btTeslaTower, Module::tTowerTesla},
    {buildings::btPlasmaTower, Module::tTowerPlasma},
    {buildings::btGattlingTower_am, Module::tTowerGatling},
    {buildings::btRocketLauncher_am, Module::tTowerRocketLauncher},
    {buildings::btMultiRocket_am, Module::tTowerMultiRocket},
    {buildings::btAntiAircraftTower_am, Module::tTowerAntiAir},
    {buildings::btTeslaTower_am, Module::tTowerTesla},
    {buildings::btPlasmaTower_am, Module::tTowerPlasma},
    {buildings::btSpaceGattlingTower, Module::tTowerGatling},
    {buildings::btSpaceRocketLauncher, Module::tTowerRocketLauncher},
    {buildings::btSpaceMultiRocket, Module::tTowerMultiRocket},
    {buildings::btSpaceAntiAircraftTower, Module::tTowerAntiAir},
    {buildings::btSpaceTeslaTower, Module::tTowerTesla},
    {buildings::btSpacePlasmaTower, Module::tTowerPlasma},
};

bool validType(int32_t type)
{
    return type >= 0 && type < Module::numTypes;
}

bool validTier(int32_t tier)
{
    return tier >= 0 && tier < Module::numTiers;
}

bool validAttribute(int32_t attribute)
{
    return attribute >= 0 && attribute < Module::numAttributes;
}

// The group of a module type's attribute list; null for technology modules,
// which list theirs by their own name, and for a type out of range.
const char* attributeGroupOf(int32_t type)
{
    if (Module::isForHero(type))
    {
        static const char* const kHeroGroups[Module::tsNumSubTypes] = {"heroes_attack", "heroes_health",
                                                                       "heroes_shield"};
        // Hero types come in runs of one sub-type after another, so the remainder gives the
        // sub-type whichever hero it is. With three sub-types, offset 5 gives 5 % 3 = 2,
        // "heroes_shield".
        return kHeroGroups[(type - Module::tHeroTank_attack) % Module::tsNumSubTypes];
    }
    if (Module::isForTower(type))
        return "towers";
    if (Module::isForUnit(type))
        return "units";
    return nullptr;
}

int32_t findName(const char* const* names, int32_t count, const char* name)
{
    // Linear, case-sensitive search. A miss returns count, which the callers use as their "not
    // found" value.
    for (int32_t index = 0; index < count; ++index)
        if (strcmp(names[index], name) == 0)
            return index;
    return count;
}
}  // namespace

plist::Elem Module::getConfig()
{
    return config::getConfigByName("modules");
}

bool Module::load(const game_logic::modules::Module* info)
{
    // A null record leaves the module as it was.
    if (!ZYR_CHECK_TEXT(info, "info"))
        return false;
    // A record without a type or tier counts as none: -1.
    mType = typeFromProto(info->has_module_type() ? int32_t(info->module_type()) : 0);
    mTier = tierFromProto(info->has_tier_type() ? int32_t(info->tier_type()) : 0);
    mLevel = int32_t(info->level());
    mActive = info->is_active();
    mParts = int32_t(info->parts_count());
    mUpgradeEnd = info->upgrade_timestamp();
    mCountNotSeen = int32_t(info->not_seen_count());
    // The record stores "already seen", the field stores "still to be shown", hence the negation.
    mNeedUpgradeNotification = !info->upgrade_notification_seen();
    // Must come after type and tier are set, as both select the attribute list.
    loadAttributes();
    return true;
}

bool Module::loadReward(const game_logic::modules::ModuleReward* info)
{
    if (!ZYR_CHECK_TEXT(info, "info"))
        return false;
    mType = typeFromProto(int32_t(info->module_type()));
    mTier = tierFromProto(int32_t(info->tier_type()));
    mLevel = int32_t(info->level());
    // A reward record supplies only type, tier and level here; the module starts active, with no
    // parts and nothing to notify about.
    mActive = true;
    mParts = 0;
    mCountNotSeen = 0;
    mNeedUpgradeNotification = false;
    loadAttributes();
    return true;
}

void Module::loadAttributes()
{
    // Cleared before the range check, so reloading drops the old flags, and a module with no valid
    // type or tier ends up with no attributes.
    for (bool& flag : mAttributes)
        flag = false;
    if (!validType(mType) || !validTier(mTier))
        return;
    // Units, towers and heroes share lists by group, while techs have their own. A legendary
    // marine reads "module_attributes.attributes_by_group.units.legendary", a rare teleport
    // "module_attributes.attributes_by_module.teleport.rare".
    char path[160];
    if (const char* group = attributeGroupOf(mType))
        snprintf(path, sizeof(path), "module_attributes.attributes_by_group.%s.%s", group, kTierNames[mTier]);
    else
        snprintf(path, sizeof(path), "module_attributes.attributes_by_module.%s.%s", kTypeNames[mType],
                 kTierNames[mTier]);
    const plist::Elem list = plist::getElemByPath(getConfig(), path);
    for (uint32_t index = 0; index < plist::getNumElems(list); ++index)
    {
        const int32_t attribute = getAttributeByName(plist::getString(plist::getElemByIndex(list, index), ""));
        if (!ZYR_CHECK_TEXT(attribute <= numAttributes, "type <= Attribute::numAttributes"))
            continue;
        // getAttributeByName returns numAttributes for an unknown or empty name. That passes the
        // check above but is not a valid index, so the entry is skipped here.
        if (attribute < numAttributes)
            mAttributes[attribute] = true;
    }
}

bool Module::hasAttribute(int32_t attribute) const
{
    return validAttribute(attribute) && mAttributes[attribute];
}

bool Module::hasAnyAttribute() const
{
    for (bool flag : mAttributes)
        if (flag)
            return true;
    return false;
}

int32_t Module::getAttributeValue(int32_t attribute, bool forHero) const
{
    if (!ZYR_CHECK_TEXT(attribute >= 0 && attribute < numAttributes, "attribute < numAttributes"))
        return 0;
    // An attribute the module lacks is an ordinary case and gives 0 without a failed check, unlike
    // an index out of range.
    if (!mAttributes[attribute] || !validTier(mTier))
        return 0;
    return statValue(forHero ? "module_stat_for_hero" : "module_stat", attribute, mTier, mLevel);
}

int32_t Module::statValue(const char* table, int32_t attribute, int32_t tier, int32_t level)
{
    // Rows are picked by level. A negative level is caught before the cast to unsigned would turn
    // it into a huge index; it yields an empty element and so 0.
    const plist::Elem statElem =
        level >= 0 ? plist::getElemByIndex(plist::getElem(getConfig(), table), uint32_t(level)) : plist::Elem();
    if (!ZYR_CHECK_TEXT(statElem, "statElem.isValid()"))
        return 0;
    char key[64];
    // Tiers count from 1 in the keys but from 0 in the code: tier 0 with attribute "attack" reads
    // "tier1_attack". Tier and attribute aren't checked here, so callers must pass valid ones.
    snprintf(key, sizeof(key), "tier%d_%s", tier + 1, kAttributeNames[attribute]);
    const plist::Elem valueElem = plist::getElem(statElem, key);
    if (!ZYR_CHECK_TEXT(valueElem, "valueElem.isValid()"))
        return 0;
    return plist::getInt(valueElem, 0);
}

int32_t Module::getInfo_attributeValue(int32_t attribute, int32_t tier, int32_t level)
{
    if (!ZYR_CHECK_TEXT(validTier(tier), "tier < Module::numTiers") ||
        !ZYR_CHECK_TEXT(validAttribute(attribute), "attribute < Module::numAttributes"))
        return 0;
    return statValue("module_stat", attribute, tier, level);
}

int32_t Module::getInfo_attributeValueForHero(int32_t attribute, int32_t tier, int32_t level)
{
    if (!ZYR_CHECK_TEXT(validTier(tier), "tier < Module::numTiers") ||
        !ZYR_CHECK_TEXT(validAttribute(attribute), "attribute < Module::numAttributes"))
        return 0;
    return statValue("module_stat_for_hero", attribute, tier, level);
}

int32_t Module::getUpgradeTime() const
{
    // Widened to 64 bits before subtracting, so a time already past gives a negative result and
    // doesn't wrap. With no upgrade running the end is 0 and the result is the negated server
    // time, so check for a running upgrade first.
    return int32_t(int64_t(mUpgradeEnd) - game_tools::getServerTime());
}

int32_t Module::getPersonalBonusType() const
{
    // The stored bonus fields count only while the module has the aBonus attribute; otherwise the
    // getters answer with the "none" value of their enum.
    return mAttributes[aBonus] ? mPersonalBonusType : numPersonalBonusTypes;
}

int32_t Module::getPersonalBonusUnitType() const
{
    return mAttributes[aBonus] ? mPersonalBonusUnitType : kNoUnit;
}

int32_t Module::getPersonalBonusBuildingType() const
{
    return mAttributes[aBonus] ? mPersonalBonusBuildingType : kNoBuilding;
}

bool Module::isPersonalBonusForGroup(int32_t group) const
{
    if (!ZYR_CHECK_TEXT(group >= 0 && group < techs::numObjectsGroups,
                        "(group >= 0) && (group < techs::ObjectsGroup::numObjectsGroups)"))
        return false;
    return mAttributes[aBonus] && mPersonalBonusGroups[group];
}

// ---- Upgrades ----

bool Module::getPartsForNextLevel(int32_t& parts) const
{
    const plist::Elem counts = plist::getElemByPath(getConfig(), "upgrade.module_level_to_count");
    // The last row has no successor, so at the top level this returns false and leaves parts
    // untouched.
    if (mLevel < 0 || uint32_t(mLevel) + 1 >= plist::getNumElems(counts))
        return false;
    // The table holds running totals, so the price of one step is the difference of neighbouring
    // rows. With totals 0, 10, 30 a module at level 1 needs 30 - 10 = 20 parts.
    parts = plist::getInt(plist::getElemByIndex(counts, uint32_t(mLevel) + 1), 0) -
            plist::getInt(plist::getElemByIndex(counts, uint32_t(mLevel)), 0);
    return true;
}

bool Module::canStartUpgrade() const
{
    int32_t need = 0;
    // An end time of 0 means no upgrade is running. A negative need, from totals that fall, is
    // refused because startUpgrade would otherwise add parts. The row for this level and tier must
    // exist too, since the duration comes from it.
    return mUpgradeEnd == 0 && getPartsForNextLevel(need) && need >= 0 && getUpgradeParams(mLevel, mTier) &&
           mParts >= need;
}

bool Module::startUpgrade()
{
    if (!canStartUpgrade())
        return false;
    int32_t need = 0;
    getPartsForNextLevel(need);
    // Parts go at the start, not at the end. The level stays unchanged until the upgrade finishes,
    // so the duration below is read from the row of the level being left.
    mParts -= need;
    const uint32_t duration = game_tools::parseConfigTimeStr(
        plist::getString(plist::getElem(getUpgradeParams(mLevel, mTier), "duration"), ""));
    mUpgradeEnd = uint32_t(game_tools::getServerTime()) + duration;
    return true;
}

bool Module::finishUpgradeNow()
{
    // Raises the level whether or not the timer has run out or was even set; the caller decides
    // when that is right.
    ++mLevel;
    // Reset before the listener is called, so the listener sees the new level and no running
    // upgrade.
    mUpgradeEnd = 0;
    if (mListener)
        mListener->onModuleUpgradeFinished(mType, mTier);
    return true;
}

void Module::update()
{
    // Without the test for 0, an idle module would look long overdue and gain a level on each
    // call.
    if (mUpgradeEnd > 0 && game_tools::getServerTime() >= int64_t(mUpgradeEnd))
        finishUpgradeNow();
}

bool Module::spendParts(int32_t count)
{
    // A negative count is refused as well, since subtracting it would add parts.
    if (count < 0 || mParts < count)
    {
        ZYR_REPORT("Invalid attempt to spend module parts!");
        return false;
    }
    mParts -= count;
    return true;
}

void Module::clearSeen()
{
    mCountNotSeen = 0;
    mNeedUpgradeNotification = false;
}

plist::Elem Module::getUpgradeParams(int32_t level, int32_t tier)
{
    // An empty element stands for "no such row"; canStartUpgrade relies on it to refuse. The level
    // is the one the upgrade starts from.
    if (level < 0 || !validTier(tier))
        return {};
    const plist::Elem rows = plist::getElemByPath(getConfig(), "upgrade.module_upgrade");
    return plist::getElem(plist::getElemByIndex(rows, uint32_t(level)), kTierNames[tier]);
}

int32_t Module::getSalePrice(int32_t tier)
{
    if (!ZYR_CHECK_TEXT(validTier(tier), "tier < numTiers"))
        return 0;
    // Read from the level 0 row, so the price depends on the tier alone and not on how far a
    // module was upgraded.
    const plist::Elem valueElem = plist::getElem(getUpgradeParams(0, tier), "sell_cost_resource_amount");
    if (!ZYR_CHECK_TEXT(valueElem, "valueElem.isValid()"))
        return 0;
    return plist::getInt(valueElem, 0);
}

int32_t Module::getSaleResourceType(int32_t tier)
{
    if (!validTier(tier))
        return resources::numResourceTypes;
    // One resource applies to all tiers; the tier is only checked for range.
    const plist::Elem valueElem = plist::getElem(getConfig(), "module_sale_resource");
    if (!ZYR_CHECK_TEXT(valueElem, "valueElem.isValid()"))
        return resources::numResourceTypes;
    const int32_t type = resources::getResourceTypeByName(plist::getString(valueElem, ""));
    ZYR_CHECK_TEXT(type >= 0 && type < resources::numResourceTypes,
                   "resType < resources::ResourceType::numResourceTypes");
    return type;
}

int32_t Module::getHQLevelForUpgrade(int32_t tier, int32_t, int32_t level)
{
    if (!ZYR_CHECK_TEXT(validTier(tier), "tier < numTiers"))
        return 0;
    if (level <= 0)
        return 0;
    // Here level is the one to be reached, while rows are kept by starting level: the requirement
    // for level 3 is in row 2. Level 0 needs no upgrade and gives 0 above.
    return plist::getInt(plist::getElem(getUpgradeParams(level - 1, tier), "hq_required"), 0);
}

// ---- Names ----

const char* Module::getTypeName(int32_t type)
{
    if (!ZYR_CHECK_TEXT(validType(type), "type < numTypes"))
        return "";
    return kTypeNames[type];
}

const char* Module::getTierName(int32_t tier)
{
    if (!ZYR_CHECK_TEXT(validTier(tier), "tier < numTiers"))
        return "";
    return kTierNames[tier];
}

const char* Module::getAttributeName(int32_t attribute)
{
    if (!ZYR_CHECK_TEXT(validAttribute(attribute), "attribute < numAttributes"))
        return "";
    return kAttributeNames[attribute];
}

int32_t Module::getTypeByName(const char* name)
{
    if (!ZYR_CHECK_TEXT(name && *name, "typeName && *typeName"))
        return numTypes;
    // Unknown and empty names both give numTypes, so test the result before using it as an index.
    const int32_t type = findName(kTypeNames, numTypes, name);
    if (type == numTypes)
        ZYR_REPORT("Couldn't find type by name!");
    return type;
}

int32_t Module::getTierByName(const char* name)
{
    if (!ZYR_CHECK_TEXT(name && *name, "tierName && *tierName"))
        return numTiers;
    const int32_t tier = findName(kTierNames, numTiers, name);
    if (tier == numTiers)
        ZYR_REPORT("Couldn't find tier by name!");
    return tier;
}

int32_t Module::getAttributeByName(const char* name)
{
    if (!ZYR_CHECK_TEXT(name && *name, "attributeName && *attributeName"))
        return numAttributes;
    const int32_t attribute = findName(kAttributeNames, numAttributes, name);
    if (attribute == numAttributes)
        ZYR_REPORT("Couldn't find atribute by name!");
    return attribute;
}

// ---- Protocol forms ----

int32_t Module::typeFromProto(int32_t protoType)
{
    ZYR_CHECK_TEXT(protoType <= numTypes, "moduleType < numTypes");
    // Protocol numbers start at 1 and 0 means none, so 0 becomes -1, which validType rejects.
    // Tiers work the same way.
    return protoType - 1;
}

int32_t Module::tierFromProto(int32_t protoTier)
{
    ZYR_CHECK_TEXT(protoTier <= numTiers, "moduleTier < numTiers");
    return protoTier - 1;
}

int32_t Module::typeToProto(int32_t type)
{
    ZYR_CHECK_TEXT(type < numTypes, "moduleType < numTypes");
    // Inverse of typeFromProto: -1 goes back to 0, "none".
    return type + 1;
}

int32_t Module::tierToProto(int32_t tier)
{
    ZYR_CHECK_TEXT(tier < numTiers, "moduleTier < numTiers");
    return tier + 1;
}

// ---- Type conversions ----

int32_t Module::getTypeForUnit(int32_t unitType)
{
    // Relies on the unit modules standing in one run from tUnitMarine in the order of the unit
    // enum. A unit inserted in one enum only would shift all the later pairs.
    if (unitType >= 0 && unitType < units::numUnitTypes)
        return tUnitMarine + unitType;
    ZYR_REPORT("Unknown unit type!!");
    return numTypes;
}

int32_t Module::getTypeForBuilding(int32_t buildingType)
{
    for (const TowerRow& row : kTowerModules)
        if (row.buildingType == buildingType)
            return row.moduleType;
    ZYR_REPORT("Unknown building type!!");
    return numTypes;
}

int32_t Module::getTypeForTech(int32_t techType)
{
    // The same rule of matching order holds for techs, counted from tTechAirStrike.
    if (techType >= 0 && techType < techs::numTechTypes)
        return tTechAirStrike + techType;
    ZYR_REPORT("Unknown tech type!!");
    return numTypes;
}

int32_t Module::getTypeForHero(int32_t heroType, int32_t subType)
{
    ZYR_CHECK_TEXT(subType < tsNumSubTypes, "subType < SubType::tsNumSubTypes");
    if (heroType < 0 || heroType >= heroes::numTypes)
    {
        ZYR_REPORT("Unknown hero type!!");
        return numTypes;
    }
    // Each hero takes a block of tsNumSubTypes values. With three sub-types, hero 1 and sub-type 2
    // give offset 3 * 1 + 2 = 5; getHeroTypeOfType gets the hero back as 5 / 3 = 1.
    return tHeroTank_attack + tsNumSubTypes * heroType + subType;
}

int32_t Module::getUnitTypeOfType(int32_t type)
{
    return isForUnit(type) ? type - tUnitMarine : kNoUnit;
}

int32_t Module::getBuildingTypeOfType(int32_t type)
{
    // Counts from btGattlingTower, so the tower modules must start at 0 and follow the building
    // order from there. The result isn't always the building passed to getTypeForBuilding, as
    // several share a module type.
    return isForBuilding(type) ? type + buildings::btGattlingTower : kNoBuilding;
}

int32_t Module::getTechTypeOfType(int32_t type)
{
    return isForTech(type) ? type - tTechAirStrike : kNoTech;
}

int32_t Module::getHeroTypeOfType(int32_t type)
{
    return isForHero(type) ? (type - tHeroTank_attack) / tsNumSubTypes : heroes::numTypes;
}
}  // namespace gameAPI
