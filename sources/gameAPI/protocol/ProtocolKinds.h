#pragma once

#include <cstdint>

// The game's own kinds of stored resources, resources without storage,
// units, technologies, heroes, buildings and researched unlocks, and their
// conversions to and from the values of the protocol messages and their
// names in configs.
//
// The game numbers each kind from 0; the count of an enumeration also means
// "none". Out-of-range input is reported through the engine's soft check and
// answered with the kind's fallback, so callers take their own refusal branch.

namespace resources
{
// The stored resources. Protocol ResourcesType: titan 1, energy 2, antimatter 4.
enum ResourceType : int32_t
{
    titan,
    energy,
    antimatter,
    numResourceTypes,
};

// 1, 2, 4 give titan, energy, antimatter; anything else reports and gives none.
ResourceType fromProtoResourceType(int32_t protoType);
// The reverse; a type out of range reports and gives 0 (no protocol value).
int32_t toProtoResourceType(int32_t type);
// "titan", "energy", "antimatter" (exact); anything else reports and gives none.
ResourceType getResourceTypeByName(const char* name);
}  // namespace resources

namespace ResourceWS
{
// Resources without storage, in the order of the protocol's
// ResourceTypeWithoutStorage (whose value is the type + 1).
enum ResourceType : int32_t
{
    HEADQUARTERS_CARD,
    TITANMINE_CARD,
    ENERGY_GENERATOR_CARD,
    TITAN_STORAGE_CARD,
    ENERGY_STORAGE_CARD,
    COMMAND_CENTER_CARD,
    STAR_PORT_CARD,
    ACADEMY_CARD,
    MACHINE_SHOP_CARD,
    HEAVY_VEHICLE_FACTORY_CARD,
    EXPERIMENTAL_LAB_CARD,
    CORPORATEHQ_CARD,
    GATTLING_TOWER_CARD,
    ROCKET_LAUNCHER_CARD,
    MULTI_ROCKET_CARD,
    ANTIAIRCRAFT_TOWER_CARD,
    TESLA_TOWER_CARD,
    PLASMA_TOWER_CARD,
    WALL_CARD,
    AMPLIFYING_TOWER_CARD,
    TECH_FACILITY_CARD,
    HERO_PAD_CARD,
    TANK_CARD,
    KILLER_CARD,
    HEALER_CARD,
    SPACE_MARINE_CARD,
    GRENADIERS_CARD,
    RAIDERS_CARD,
    LIGHT_ROBOTS_CARD,
    ROBOTIC_MINES_CARD,
    HELICOPTER_CARD,
    BUGGY_CARD,
    PROTOPLASM_EMITTERS_CARD,
    BATTLE_CRUISERS_CARD,
    HEAVY_ROBOTS_CARD,
    SPACE_SHUTTLE_CARD,
    SPACE_SB_ANTIMATTER_GENERATOR_TT_CARD,
    SPACE_SB_ANTIMATTER_GENERATOR_TE_CARD,
    SPACE_SB_ANTIMATTER_STORAGE_CARD,
    RED_CREDITS,
    BLUE_CREDITS,
    ROCKET_STRIKE_CARD,
    KINETIC_ARMOR_CARD,
    EARTHQUAKE_CARD,
    FURY_CARD,
    EMP_STRIKE_CARD,
    NANO_HEAL_CARD,
    TELEPORT_CARD,
    ENERGY_SHIELD_CARD,
    DURTY_BOMB_CARD,
    HACKING_CARD,
    VIP_EXP,
    DUEL_TICKET,
    numResourceWSTypes,
};

// Protocol value v (1..53) gives v - 1; anything else reports and gives none.
ResourceType fromProto(int32_t protoRT);
// The config name ("headquarters_card", ..., "vip_exp", "duel_ticket"); the
// empty text, reported, for a type out of range.
const char* getResourceTypeName(int32_t rt);
// The type of a config name (exact, case-sensitive); none, reported, for a
// null, empty or unknown name.
ResourceType getResourceTypeByName(const char* name);
}  // namespace ResourceWS

namespace gameAPI
{
namespace units
{
// Protocol UnitType is the type + 1.
enum UnitType : int32_t
{
    utMarine,
    utGrenadier,
    utRider,
    utLightRobot,
    utRoboMine,
    utHelicopter,
    utBuggy,
    utProtoplasmemitter,
    utBattleCruiser,
    utHeavyRobot,
    numUnitTypes,
};

// Protocol value - 1; a value outside 1..10 reports and gives none.
UnitType typeFromProto(int32_t protoType);
// Type + 1; a type outside 0..9 is reported and still converted.
int32_t typeToProto(int32_t unitType);
// "space_marine" .. "heavy_robot"; the empty text, reported, out of range.
const char* getUnitName(int32_t unitType);
// The type of a config name; none, reported, for a null or unknown name.
UnitType getUnitTypeByName(const char* name);
}  // namespace units

namespace techs
{
// Protocol TechnologyType is the type + 1.
enum TechType : int32_t
{
    ttAirStrike,
    ttKineticArmor,
    ttEarthQuake,
    ttFury,
    ttEMPBlock,
    ttNanoHeal,
    ttTeleport,
    ttEnergyShield,
    ttDurtyBomb,
    ttHacking,
    numTechTypes,
};

// Protocol value - 1; a value outside 1..10 reports and gives none.
TechType typeFromProto(int32_t protoType);
// Type + 1; a type outside 0..9 is reported and still converted.
int32_t typeToProto(int32_t techType);
// "rocket_strike" .. "hacking"; the empty text, reported, out of range.
const char* getTechName(int32_t techType);
}  // namespace techs

namespace heroes
{
// Protocol HeroType is the type + 1.
enum Type : int32_t
{
    tank,
    killer,
    healer,
    numTypes,
};

// Protocol value - 1; a value outside 1..3 reports and gives none.
Type typeFromProto(int32_t protoType);
// Type + 1; a type outside 0..2 is reported and still converted.
int32_t typeToProto(int32_t type);
// "tank", "killer", "healer"; the empty text, reported, out of range.
const char* getTypeName(int32_t type);
}  // namespace heroes

namespace buildings
{
// The game's building types, in the order of the scripts' constants. A
// building class takes them in with `using enum buildings::BuildingType;`.
// Types 13 and 14 have no building object; 37 is the space platform, which
// the protocol carries as a space tile, not as a BuildType.
enum BuildingType : int32_t
{
    btHeadquarters,  // 0
    btDronPod,
    btTitanMine,
    btEnergyGenerator,
    btAtomicCavalry,
    btTitanStorage,
    btEnergyStorage,
    btShellSquadron,
    btCommandCenter,
    btStarPort,
    btAcademy,
    btMachineShop,
    btHeavyVehicleFactory,
    btScienceFacility,  // 13
    btExperimentalLab,  // 14
    btCorporateHQ,
    btGattlingTower,
    btRocketLauncher,
    btMultiRocket,
    btAntiAircraftTower,
    btTeslaTower,
    btPlasmaTower,
    btWall,
    btTechForceZeta,
    btTitanMine_am,
    btEnergyGenerator_am,
    btGattlingTower_am,
    btRocketLauncher_am,
    btMultiRocket_am,
    btAntiAircraftTower_am,
    btTeslaTower_am,
    btPlasmaTower_am,
    btAmplifyingTower,
    btHelicopterPlatform,
    btTechCenter,
    btHeroPad,
    btSpaceShuttle,     // 36
    btSpacePlatform,    // 37
    btGenerator_TT_am,  // 38
    btGenerator_TE_am,
    btAntimatterStorage,
    btSpaceAcademy,
    btSpaceAntiAircraftTower,
    btSpaceCommandCenter,
    btSpaceDronPod,
    btSpaceGattlingTower,
    btSpaceHeadquarters,
    btSpaceHeavyVehicleFactory,
    btSpaceMachineShop,
    btSpaceMultiRocket,
    btSpacePlasmaTower,
    btSpaceRocketLauncher,
    btSpaceTechCenter,
    btSpaceTeslaTower,
    btSpaceWall,
    btSpaceHeroPad,
    btSpaceAmplifyingTower,  // 56
    numBuildingTypes,
};

// The protocol's BuildType value of a building type: type + 1 up to
// btSpaceShuttle, the type itself from btGenerator_TT_am on. The space
// platform and types outside the table are reported and still converted by
// the same rule (so the space platform gives 37).
int32_t typeToProto(int32_t buildingType);
// The building type of a BuildType value: value - 1 up to 37, the value
// itself from 38 to 56. 0 and below give -1 (no building type). A value past
// 56 is reported and comes back unchanged, or as numBuildingTypes when it
// does not fit an int32; either way the caller sees a type past the table.
int32_t typeFromProto(int64_t protoType);
}  // namespace buildings

namespace researchedUnlocks
{
// The kinds of thing whose level limit research raises; the protocol's
// ResearchedUnlockType and the research_type of an unlock research carry the
// same numbers.
enum Type : int32_t
{
    tInvalid,
    tBuilding,
    tUnit,
    tHero,
    tTech,
    numResearchedUnlockTypes,
};

// The game's type of an unlock target: a BuildType value through
// buildings::typeFromProto, a unit, hero or technology value as value - 1.
// A kind outside tBuilding..tTech, a target of 0 and a target of 2^31 or
// more give -1: a result below 0 means the entry is skipped.
int32_t targetFromProto(uint32_t researchType, uint32_t targetType);
}  // namespace researchedUnlocks
}  // namespace gameAPI
