#include "gameAPI/protocol/ProtocolKinds.h"

#include <cstring>

#include "core/Assert.h"

namespace
{
// Index of `name` in `names`, or `count` when it is not there.
int32_t findName(const char* const* names, int32_t count, const char* name)
{
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(names[i], name) == 0)
            return i;
    return count;
}
}  // namespace

namespace resources
{
namespace
{
const char* const gNames[numResourceTypes] = {"titan", "energy", "antimatter"};
const int32_t gProtoTypes[numResourceTypes] = {1, 2, 4};
}  // namespace

ResourceType fromProtoResourceType(int32_t protoType)
{
    for (int32_t type = 0; type < numResourceTypes; ++type)
        if (gProtoTypes[type] == protoType)
            return ResourceType(type);
    ZYR_CHECK(!"Unknown proto resource type!");
    return numResourceTypes;
}

int32_t toProtoResourceType(int32_t type)
{
    if (type >= 0 && type < numResourceTypes)
        return gProtoTypes[type];
    ZYR_CHECK(!"Unknown resource type!");
    return 0;
}

ResourceType getResourceTypeByName(const char* name)
{
    if (!ZYR_CHECK(name && *name))
        return numResourceTypes;
    const int32_t type = findName(gNames, numResourceTypes, name);
    if (type == numResourceTypes)
        ZYR_CHECK(!"Unknown resource name!");
    return ResourceType(type);
}
}  // namespace resources

namespace ResourceWS
{
namespace
{
// Config names, in type order: each is the protocol value's name in lower case.
const char* const gNames[numResourceWSTypes] = {
    "headquarters_card",
    "titanmine_card",
    "energy_generator_card",
    "titan_storage_card",
    "energy_storage_card",
    "command_center_card",
    "star_port_card",
    "academy_card",
    "machine_shop_card",
    "heavy_vehicle_factory_card",
    "experimental_lab_card",
    "corporatehq_card",
    "gattling_tower_card",
    "rocket_launcher_card",
    "multi_rocket_card",
    "antiaircraft_tower_card",
    "tesla_tower_card",
    "plasma_tower_card",
    "wall_card",
    "amplifying_tower_card",
    "tech_facility_card",
    "hero_pad_card",
    "tank_card",
    "killer_card",
    "healer_card",
    "space_marine_card",
    "grenadiers_card",
    "raiders_card",
    "light_robots_card",
    "robotic_mines_card",
    "helicopter_card",
    "buggy_card",
    "protoplasm_emitters_card",
    "battle_cruisers_card",
    "heavy_robots_card",
    "space_shuttle_card",
    "space_sb_antimatter_generator_tt_card",
    "space_sb_antimatter_generator_te_card",
    "space_sb_antimatter_storage_card",
    "red_credits",
    "blue_credits",
    "rocket_strike_card",
    "kinetic_armor_card",
    "earthquake_card",
    "fury_card",
    "emp_strike_card",
    "nano_heal_card",
    "teleport_card",
    "energy_shield_card",
    "durty_bomb_card",
    "hacking_card",
    "vip_exp",
    "duel_ticket",
};
}  // namespace

ResourceType fromProto(int32_t protoRT)
{
    ZYR_CHECK((int)protoRT > 0);
    // Unsigned, so that a value of 0 or less fails the range check as well.
    const uint32_t rt = static_cast<uint32_t>(protoRT) - 1u;
    if (!ZYR_CHECK(rt < ResourceType::numResourceWSTypes))
        return numResourceWSTypes;
    return ResourceType(rt);
}

const char* getResourceTypeName(int32_t type)
{
    const uint32_t rt = static_cast<uint32_t>(type);
    if (!ZYR_CHECK(rt < numResourceWSTypes))
        return "";
    return gNames[rt];
}

ResourceType getResourceTypeByName(const char* name)
{
    if (!ZYR_CHECK(name && *name))
        return numResourceWSTypes;
    const int32_t type = findName(gNames, numResourceWSTypes, name);
    if (type == numResourceWSTypes)
        ZYR_CHECK(!"Unknown resource name!");
    return ResourceType(type);
}
}  // namespace ResourceWS

namespace gameAPI
{
namespace units
{
namespace
{
const char* const gNames[numUnitTypes] = {
    "space_marine", "grenadier",          "raider",        "light_robot", "robomine", "helicopter",
    "buggy",        "protoplasm_emitter", "battlecruiser", "heavy_robot",
};
}  // namespace

UnitType typeFromProto(int32_t protoType)
{
    const uint32_t unitType = static_cast<uint32_t>(protoType) - 1u;
    if (!ZYR_CHECK(unitType < numUnitTypes))
        return numUnitTypes;
    return UnitType(unitType);
}

int32_t typeToProto(int32_t type)
{
    const uint32_t unitType = static_cast<uint32_t>(type);
    ZYR_CHECK(unitType < numUnitTypes);
    return static_cast<int32_t>(static_cast<uint32_t>(type) + 1u);
}

const char* getUnitName(int32_t type)
{
    const uint32_t unitType = static_cast<uint32_t>(type);
    if (!ZYR_CHECK(unitType < numUnitTypes))
        return "";
    return gNames[unitType];
}

UnitType getUnitTypeByName(const char* name)
{
    const int32_t type = name ? findName(gNames, numUnitTypes, name) : numUnitTypes;
    if (type == numUnitTypes)
        ZYR_CHECK(!"Unknown unit type name!");
    return UnitType(type);
}
}  // namespace units

namespace techs
{
namespace
{
const char* const gNames[numTechTypes] = {
    "rocket_strike", "kinetic_armor", "earthquake",    "fury",       "emp_strike",
    "nano_heal",     "teleport",      "energy_shield", "durty_bomb", "hacking",
};
}  // namespace

TechType typeFromProto(int32_t protoType)
{
    const uint32_t techType = static_cast<uint32_t>(protoType) - 1u;
    if (!ZYR_CHECK(techType < numTechTypes))
        return numTechTypes;
    return TechType(techType);
}

int32_t typeToProto(int32_t type)
{
    const uint32_t techType = static_cast<uint32_t>(type);
    ZYR_CHECK(techType < numTechTypes);
    return static_cast<int32_t>(static_cast<uint32_t>(type) + 1u);
}

const char* getTechName(int32_t type)
{
    const uint32_t techType = static_cast<uint32_t>(type);
    if (!ZYR_CHECK(techType < numTechTypes))
        return "";
    return gNames[techType];
}
}  // namespace techs

namespace heroes
{
namespace
{
const char* const gNames[numTypes] = {"tank", "killer", "healer"};
}  // namespace

Type typeFromProto(int32_t protoType)
{
    if (protoType >= 1 && protoType <= numTypes)
        return Type(protoType - 1);
    ZYR_CHECK(!"Unknown hero type from proto!");
    return numTypes;
}

int32_t typeToProto(int32_t type)
{
    // clang-format off
    ZYR_CHECK(type >=0 && type < numTypes);
    // clang-format on
    return static_cast<int32_t>(static_cast<uint32_t>(type) + 1u);
}

const char* getTypeName(int32_t type)
{
    // clang-format off
    if (!ZYR_CHECK(type >=0 && type < numTypes))
        // clang-format on
        return "";
    return gNames[type];
}
}  // namespace heroes
}  // namespace gameAPI

namespace gameAPI
{
namespace buildings
{
namespace
{
// The space platform has no BuildType; the types after it keep their number.
constexpr int32_t firstUnshiftedProto = btGenerator_TT_am;
}  // namespace

int32_t typeToProto(int32_t type)
{
    // Unsigned, so that a negative type fails the range check as well.
    const uint32_t buildingType = static_cast<uint32_t>(type);
    ZYR_CHECK(buildingType < numBuildingTypes);
    if (type == btSpacePlatform)
        ZYR_CHECK(!"SpacePlatform is not a type of building proto!");
    // Only types below the space platform move, so type + 1 cannot overflow.
    return type < btSpacePlatform ? type + 1 : type;
}

int32_t typeFromProto(int64_t protoType)
{
    if (protoType <= 0)
        return -1;
    const int64_t buildingType = protoType < firstUnshiftedProto ? protoType - 1 : protoType;
    if (!ZYR_CHECK(buildingType < numBuildingTypes))
        return buildingType <= INT32_MAX ? static_cast<int32_t>(buildingType) : int32_t{numBuildingTypes};
    return static_cast<int32_t>(buildingType);
}
}  // namespace buildings

namespace researchedUnlocks
{
int32_t targetFromProto(uint32_t researchType, uint32_t targetType)
{
    // A target that does not fit the game's int32 types names nothing.
    if (targetType == 0 || targetType > INT32_MAX)
        return -1;
    switch (researchType)
    {
    case tBuilding:
        return buildings::typeFromProto(targetType);
    case tUnit:
    case tHero:
    case tTech:
        return static_cast<int32_t>(targetType - 1u);
    default:
        return -1;
    }
}
}  // namespace researchedUnlocks
}  // namespace gameAPI
