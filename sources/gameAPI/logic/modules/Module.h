#pragma once

#include <cstdint>

namespace gameAPI
{
// A module that improves a tower, unit, technology or hero. The protocol's
// type and tier are the value + 1.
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
};
}  // namespace gameAPI
