#pragma once

#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/technology/Techs.h"

#include <cstdint>

namespace game_logic::modules
{
class Module;
class ModuleReward;
}

namespace gameAPI
{
// A module that improves a tower, unit, technology or hero: one of 35 types
// in one of three tiers, with a level, spare parts and a set of attributes
// whose values grow with the level. The static helpers read the "modules"
// config: the attribute lists ("module_attributes"), the value tables
// ("module_stat", "module_stat_for_hero": one row per level, keys
// "tier<tier + 1>_<attribute>"), the upgrade tables ("upgrade") and the sale
// resource. The protocol's type and tier are the value + 1.
//
// A module whose type or tier is out of range keeps it and takes every
// fallback: no name, no attributes, values 0. The inventory owns its
// modules. Main thread only.
class Module
{
public:
    enum Type : int32_t
    {
        tTowerGatling,         // "gatling"
        tTowerRocketLauncher,  // "rocket"
        tTowerMultiRocket,     // "multirocket"
        tTowerAntiAir,         // "aa"
        tTowerTesla,           // "tesla"
        tTowerPlasma,          // "plasma"
        tUnitMarine,           // "marine"
        tUnitGrenadier,        // "grenadier"
        tUnitRaider,           // "raider"
        tUnitLightRobot,       // "light_robot"
        tUnitRoboMine,         // "robotic_mines"
        tUnitHelicopter,       // "helicopter"
        tUnitBuggy,            // "buggy"
        tUnitEmitter,          // "protoplasm_emitter"
        tUnitBattlecruiser,    // "battlecruiser"
        tUnitHeavyRobot,       // "heavy_robot"
        tTechAirStrike,        // "rocket_strike"
        tTechKineticArmor,     // "kinetic_armor"
        tTechEarthQuake,       // "earthquake"
        tTechFury,             // "fury"
        tTechEMPBlock,         // "emp_strike"
        tTechNanoHeal,         // "nano_heal"
        tTechTeleport,         // "teleport"
        tTechEnergyShield,     // "energy_shield"
        tTechDurtyBomb,        // "durty_bomb"
        tTechHacking,          // "hacking"
        tHeroTank_attack,      // "tank_attack"
        tHeroTank_health,      // "tank_health"
        tHeroTank_shield,      // "tank_shield"
        tHeroKiller_attack,    // "killer_attack"
        tHeroKiller_health,    // "killer_health"
        tHeroKiller_shield,    // "killer_shield"
        tHeroHealer_attack,    // "healer_attack"
        tHeroHealer_health,    // "healer_health"
        tHeroHealer_shield,    // "healer_shield"
        numTypes,
    };

    // The three modules of each hero, in this order.
    enum SubType : int32_t
    {
        tsAttack,
        tsHealth,
        tsShield,
        tsNumSubTypes,
    };

    enum Attribute : int32_t
    {
        aDamage,           // "attack"
        aHealth,           // "health"
        aRange,            // "range"
        aShield,           // "unit_shield"
        aDuration,         // "duration"
        aShieldCapacity,   // "shield_capacity"
        aBonus,            // "personal_bonus"
        aCapacity,         // "capacity"
        aPerfomance,       // "performance"
        aDamageDOT,        // "attack_dot"
        aShieldDuration,   // "shield_duration"
        aHealthBuildings,  // "health_buildings"
        aDamageFury,       // "attack_fury"
        numAttributes,
    };

    enum Tier : int32_t
    {
        tSimple,     // "simple"
        tRare,       // "rare"
        tLegendary,  // "legendary"
        numTiers,
    };

    // What a module's personal bonus applies to.
    enum PersonalBonusType : int32_t
    {
        pbtUnit,
        pbtBuilding,
        pbtAttackGroup,
        pbtDefenceGroup,
        numPersonalBonusTypes,
    };

    // Told when a module's upgrade finishes (the inventory).
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onModuleUpgradeFinished(int32_t type, int32_t tier) = 0;
    };

    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // A module of the player's inventory. The attribute flags come from the
    // config. False, reported, for null.
    bool load(const game_logic::modules::Module* info);
    // A module a reward gives: active, no parts, everything seen.
    bool loadReward(const game_logic::modules::ModuleReward* info);

    int32_t getType() const { return mType; }
    int32_t getTier() const { return mTier; }
    int32_t getLevel() const { return mLevel; }
    bool isActive() const { return mActive; }
    bool hasAttribute(int32_t attribute) const;
    bool hasAnyAttribute() const;
    // 0 without the attribute (the config is not read); else the value of
    // the module's tier and level in the plain or the hero table.
    int32_t getAttributeValue(int32_t attribute, bool forHero) const;
    int32_t countPlayerNotSeen() const { return mCountNotSeen > 0 ? mCountNotSeen : 0; }
    int32_t getCountNotSeenRaw() const { return mCountNotSeen; }
    bool isNeedUpgradeNotification() const { return mNeedUpgradeNotification; }
    int32_t getPartsCount() const { return mParts; }
    // Seconds to the upgrade's end on the server clock (negative once past).
    int32_t getUpgradeTime() const;
    uint32_t getUpgradeTimestamp() const { return mUpgradeEnd; }
    bool isUpgrading() const { return mUpgradeEnd > 0; }
    int32_t getSellPrice() const { return getSalePrice(mTier); }
    int32_t getSellResourceType() const { return getSaleResourceType(mTier); }
    // heroes::numTypes when not a hero module.
    int32_t getHeroTypeMatching() const { return getHeroTypeOfType(mType); }
    // The personal-bonus fields when the module has aBonus, else their none values.
    int32_t getPersonalBonusType() const;
    int32_t getPersonalBonusUnitType() const;
    int32_t getPersonalBonusBuildingType() const;
    bool isPersonalBonusForGroup(int32_t group) const;

    // ---- Changes made by the inventory ----
    void setListener(Listener* listener) { mListener = listener; }
    void setActive(bool active) { mActive = active; }
    // Parts the next level takes: the level-to-count difference; false when
    // the table has no entry for this level or the next.
    bool getPartsForNextLevel(int32_t& parts) const;
    // Whether an upgrade may start now: none runs, the tables hold the next
    // level, and enough parts are there.
    bool canStartUpgrade() const;
    // Spends the parts and sets the end on the server clock; false, nothing
    // changed, when canStartUpgrade refuses.
    bool startUpgrade();
    // Raises the level, ends the upgrade and tells the listener.
    bool finishUpgradeNow();
    bool spendParts(int32_t count);
    void clearParts() { mParts = 0; }
    void clearSeen();
    // Finishes the upgrade once the server time has reached its end.
    void update();

    // ---- Names ----
    // "" reported for a value out of range.
    static const char* getTypeName(int32_t type);
    static const char* getTierName(int32_t tier);
    static const char* getAttributeName(int32_t attribute);
    // numTypes, numTiers, numAttributes, reported, for a null, empty or unknown name.
    static int32_t getTypeByName(const char* name);
    static int32_t getTierByName(const char* name);
    static int32_t getAttributeByName(const char* name);

    // ---- Protocol forms ----
    static int32_t typeFromProto(int32_t protoType);
    static int32_t tierFromProto(int32_t protoTier);
    static int32_t typeToProto(int32_t type);
    static int32_t tierToProto(int32_t tier);

    // ---- Config readers ----
    static int32_t getInfo_attributeValue(int32_t attribute, int32_t tier, int32_t level);
    static int32_t getInfo_attributeValueForHero(int32_t attribute, int32_t tier, int32_t level);
    // The price of one part: "sell_cost_resource_amount" of the first upgrade row.
    static int32_t getSalePrice(int32_t tier);
    // The resource of "module_sale_resource"; numResourceTypes for a bad tier.
    static int32_t getSaleResourceType(int32_t tier);
    // "hq_required" of the row before `level`; 0 for level 0.
    static int32_t getHQLevelForUpgrade(int32_t tier, int32_t unused, int32_t level);
    // The tier's entry of "upgrade.module_upgrade"[level]; invalid when missing.
    static plist::Elem getUpgradeParams(int32_t level, int32_t tier);
    static plist::Elem getConfig();

    // ---- Type conversions ----
    static int32_t getTypeForUnit(int32_t unitType);
    static int32_t getTypeForBuilding(int32_t buildingType);
    static int32_t getTypeForTech(int32_t techType);
    static int32_t getTypeForHero(int32_t heroType, int32_t subType);
    static int32_t getUnitTypeOfType(int32_t type);
    static int32_t getBuildingTypeOfType(int32_t type);
    static int32_t getTechTypeOfType(int32_t type);
    static int32_t getHeroTypeOfType(int32_t type);
    static bool isForUnit(int32_t type) { return type >= tUnitMarine && type <= tUnitHeavyRobot; }
    static bool isForBuilding(int32_t type) { return type >= tTowerGatling && type <= tTowerPlasma; }
    static bool isForTech(int32_t type) { return type >= tTechAirStrike && type <= tTechHacking; }
    static bool isForHero(int32_t type) { return type >= tHeroTank_attack && type <= tHeroHealer_shield; }
    static bool isForTower(int32_t type) { return isForBuilding(type); }

private:
    void loadAttributes();
    static int32_t statValue(const char* table, int32_t attribute, int32_t tier, int32_t level);

    int32_t mType = numTypes;
    bool mAttributes[numAttributes] = {};
    int32_t mTier = numTiers;
    int32_t mLevel = 0;
    bool mActive = false;
    int32_t mCountNotSeen = 0;
    int32_t mParts = 0;
    uint32_t mUpgradeEnd = 0;  // server seconds; 0: no upgrade runs
    bool mNeedUpgradeNotification = false;
    Listener* mListener = nullptr;  // not owned
    // Nothing fills the personal bonus yet: it answers its none values.
    int32_t mPersonalBonusType = numPersonalBonusTypes;
    int32_t mPersonalBonusUnitType = 10;      // units::numUnitTypes
    int32_t mPersonalBonusBuildingType = 57;  // buildings::numBuildingTypes
    bool mPersonalBonusGroups[techs::numObjectsGroups] = {};
};
}  // namespace gameAPI
