/*
 * Creates the buildings of a base, reads the config data of each building type, and keeps a
 * building's level, health, position and removal consistent. A type number runs through it all: it
 * picks the class in create, the name in the name table, and through that name the rows in the
 * configs. Buildings from the server come in through createFromProto, which creates the object,
 * adds it to its base and then loads position, level, health and processes in that order. Level
 * changes refill health from the config, so anything that sets a damaged state has to come after
 * them. Removal goes through removeAndDelete, which takes the building off its base and puts off
 * the delete while a Hold is alive.
 */
#include "gameAPI/logic/buildings/Building.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/BaseMine.h"
#include "gameAPI/logic/buildings/BaseTotem.h"
#include "gameAPI/logic/buildings/BaseUnitResearch.h"
#include "gameAPI/logic/buildings/CommandCenter.h"
#include "gameAPI/logic/buildings/CorporateHQ.h"
#include "gameAPI/logic/buildings/DronPod.h"
#include "gameAPI/logic/buildings/Headquarters.h"
#include "gameAPI/logic/buildings/Towers.h"
#include "gameAPI/logic/buildings/HeroPad.h"
#include "gameAPI/logic/buildings/MercenaryBuildings.h"
#include "gameAPI/logic/buildings/SpaceConcentrateMine.h"
#include "gameAPI/logic/buildings/SpacePlatform.h"
#include "gameAPI/logic/buildings/SpaceShuttle.h"
#include "gameAPI/logic/buildings/StarPort.h"
#include "gameAPI/logic/buildings/TechCenter.h"
#include "gameAPI/logic/processes/CountdownProcess.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/map/MapCoords.h"
#include "tools/game_tools/GameTools.h"

#include "builds.pb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gameAPI
{
namespace
{
using namespace buildings;
using protocol::NamedUniParam;

// Table numbers for config::getConfig: the per-level rows of each type, the types with a time
// limit, and the star base table that holds the platform rows.
constexpr uint32_t kConfigBuildings = 4;
constexpr uint32_t kConfigBuildingsLimitedTime = 5;
constexpr uint32_t kConfigSpaceStarBase = 49;

// The position in the array is the type value, and the string is also the key of the type in the
// config tables. Moving or renaming an entry changes both the result of getTypeByName and the rows
// that getLevelParams finds.
const char* const kTypeNames[numBuildingTypes] = {
    "headquarters",                      // 0
    "dron_pod",                          // 1
    "titan_mine",                        // 2
    "energy_generator",                  // 3
    "atomic_cavalry",                    // 4
    "titan_storage",                     // 5
    "energy_storage",                    // 6
    "shell_squadron",                    // 7
    "command_center",                    // 8
    "star_port",                         // 9
    "academy",                           // 10
    "machine_shop",                      // 11
    "heavy_vehicle_factory",             // 12
    "science_facility",                  // 13
    "experimental_lab",                  // 14
    "corporate_hq",                      // 15
    "gattling_tower",                    // 16
    "rocket_launcher",                   // 17
    "multi_rocket",                      // 18
    "anti_aircraft_tower",               // 19
    "tesla_tower",                       // 20
    "plasma_tower",                      // 21
    "wall",                              // 22
    "tech_force_zeta",                   // 23
    "am_titan_mine",                     // 24
    "am_energy_generator",               // 25
    "am_gattling_tower",                 // 26
    "am_rocket_launcher",                // 27
    "am_multi_rocket",                   // 28
    "am_anti_aircraft_tower",            // 29
    "am_tesla_tower",                    // 30
    "am_plasma_tower",                   // 31
    "amplifying_tower",                  // 32
    "helipad",                           // 33
    "tech_facility",                     // 34
    "hero_pad",                          // 35
    "space_shuttle",                     // 36
    "space_platform",                    // 37
    "space_sb_antimatter_generator_tt",  // 38
    "space_sb_antimatter_generator_te",  // 39
    "space_sb_antimatter_storage",       // 40
    "space_sb_academy",                  // 41
    "space_sb_anti_aircraft_tower",      // 42
    "space_sb_command_center",           // 43
    "space_sb_dron_pod",                 // 44
    "space_sb_gattling_tower",           // 45
    "space_sb_headquarters",             // 46
    "space_sb_heavy_vehicle_factory",    // 47
    "space_sb_machine_shop",             // 48
    "space_sb_multi_rocket",             // 49
    "space_sb_plasma_tower",             // 50
    "space_sb_rocket_launcher",          // 51
    "space_sb_tech_facility",            // 52
    "space_sb_tesla_tower",              // 53
    "space_sb_wall",                     // 54
    "space_sb_hero_pad",                 // 55
    "space_sb_amplifying_tower",         // 56
};

// Side of the square a type covers, in cells; 0: the type has no building.
const int32_t kSizeOnMap[numBuildingTypes] = {
    8, 2, 6, 6, 4, 6, 6, 4, 6,  8, 6, 6, 8, 0, 0, 6, 4, 4, 4, 4, 4, 2, 2, 4, 6, 6, 4, 4, 4,
    4, 4, 2, 2, 4, 6, 4, 6, 10, 6, 6, 6, 6, 4, 6, 2, 4, 8, 8, 6, 4, 2, 4, 6, 4, 2, 4, 2,
};

// The position is the group value that getGroupByName returns, so the order has to follow the
// BuildingGroup enum.
const char* const kGroupNames[Building::numBuildingGroups] = {"none",  "resource", "tower", "wall",
                                                              "totem", "platform", "tile"};

// The six space tower types, in the order of their shared count limit.
const int32_t kSpaceTowerTypes[] = {btSpaceGattlingTower,     btSpaceRocketLauncher, btSpaceMultiRocket,
                                    btSpaceAntiAircraftTower, btSpaceTeslaTower,     btSpacePlasmaTower};

// Headquarters and storages share the resource group with the mines and generators. A type without
// a case here has no group, and setPosition then does not recalculate tower power when it moves.
Building::BuildingGroup groupOf(int32_t type)
{
    switch (type)
    {
    case btHeadquarters:
    case btTitanMine:
    case btEnergyGenerator:
    case btTitanStorage:
    case btEnergyStorage:
    case btTitanMine_am:
    case btEnergyGenerator_am:
    case btGenerator_TT_am:
    case btGenerator_TE_am:
    case btAntimatterStorage:
    case btSpaceHeadquarters:
        return Building::bgResource;
    case btGattlingTower:
    case btRocketLauncher:
    case btMultiRocket:
    case btAntiAircraftTower:
    case btTeslaTower:
    case btPlasmaTower:
    case btGattlingTower_am:
    case btRocketLauncher_am:
    case btMultiRocket_am:
    case btAntiAircraftTower_am:
    case btTeslaTower_am:
    case btPlasmaTower_am:
    case btSpaceAntiAircraftTower:
    case btSpaceGattlingTower:
    case btSpaceMultiRocket:
    case btSpacePlasmaTower:
    case btSpaceRocketLauncher:
    case btSpaceTeslaTower:
        return Building::bgTower;
    case btWall:
    case btSpaceWall:
        return Building::bgWall;
    case btAmplifyingTower:
    case btSpaceAmplifyingTower:
        return Building::bgTotem;
    case btHelicopterPlatform:
        return Building::bgPlatform;
    case btSpacePlatform:
        return Building::bgSpacePlatform;
    default:
        return Building::bgNone;
    }
}

// The health percent a loaded building keeps: the owner's own view of the
// base, and the battles that replay a base as it was. Elsewhere buildings
// are whole.
bool keepsRecordedHealth(const StarBase& base)
{
    return base.getMode() == StarBase::modeOwn || base.isRevenge() || base.isEpicBase() || base.isDefenseBase();
}

}  // namespace

// Sets no level, health or position of its own; load or setLevel supplies those. It does not add
// the building to the base either, which create does once the object is complete.
Building::Building(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace)
    : BaseObjectUID(starBase, uid), mType(type), mIsSpace(isSpace)
{
}

// Returns null for a type out of range and for the two types that have no building, the same two
// whose size on the map is 0. The base may be null; the building then belongs to no base and the
// caller alone holds the pointer.
Building* Building::create(int32_t type, uint32_t uid, StarBase* starBase)
{
    if (!ZYR_CHECK(type < numBuildingTypes) || type < 0)
        return nullptr;
    if (type == btScienceFacility || type == btExperimentalLab)
    {
        ZYR_REPORT("Unknown building type!");
        return nullptr;
    }
    // Relies on the order of the types: from the space platform on they are all space types. By
    // the positions in the name table, 36 (space_shuttle) gives false and 37 (space_platform)
    // gives true.
    const bool isSpace = type >= btSpacePlatform;
    Building* building = nullptr;
    switch (type)
    {
    case btHeadquarters:
        building = new Headquarters(type, uid, starBase, isSpace);
        break;
    case btSpaceHeadquarters:
        building = new SpaceHeadquarters(type, uid, starBase, isSpace);
        break;
    case btTitanStorage:
        building = new TitanStorage(type, uid, starBase, isSpace);
        break;
    case btEnergyStorage:
        building = new EnergyStorage(type, uid, starBase, isSpace);
        break;
    case btAntimatterStorage:
        building = new AntimatterStorage(type, uid, starBase, isSpace);
        break;
    // Where a ground type and its space twin share a class, the type and the space flag passed to
    // the constructor are what tell them apart. Headquarters have a separate class for each.
    case btDronPod:
    case btSpaceDronPod:
        building = new DronPod(type, uid, starBase, isSpace);
        break;
    case btHeroPad:
    case btSpaceHeroPad:
        building = new HeroPad(type, uid, starBase, isSpace);
        break;
    case btTitanMine:
        building = new TitanMine(type, uid, starBase, isSpace);
        break;
    case btEnergyGenerator:
        building = new EnergyGenerator(type, uid, starBase, isSpace);
        break;
    case btTitanMine_am:
        building = new TitanMine_am(type, uid, starBase, isSpace);
        break;
    case btEnergyGenerator_am:
        building = new EnergyGenerator_am(type, uid, starBase, isSpace);
        break;
    case btGattlingTower:
    case btSpaceGattlingTower:
        building = new GattlingTower(type, uid, starBase, isSpace);
        break;
    case btGattlingTower_am:
        building = new GattlingTower_am(type, uid, starBase, isSpace);
        break;
    case btRocketLauncher:
    case btSpaceRocketLauncher:
        building = new RocketLauncher(type, uid, starBase, isSpace);
        break;
    case btRocketLauncher_am:
        building = new RocketLauncher_am(type, uid, starBase, isSpace);
        break;
    case btAntiAircraftTower:
    case btSpaceAntiAircraftTower:
        building = new AntiAircraftTower(type, uid, starBase, isSpace);
        break;
    case btAntiAircraftTower_am:
        building = new AntiAircraftTower_am(type, uid, starBase, isSpace);
        break;
    case btPlasmaTower:
    case btSpacePlasmaTower:
        building = new PlasmaTower(type, uid, starBase, isSpace);
        break;
    case btPlasmaTower_am:
        building = new PlasmaTower_am(type, uid, starBase, isSpace);
        break;
    case btTeslaTower:
    case btSpaceTeslaTower:
        building = new TeslaTower(type, uid, starBase, isSpace);
        break;
    case btTeslaTower_am:
        building = new TeslaTower_am(type, uid, starBase, isSpace);
        break;
    case btMultiRocket:
    case btSpaceMultiRocket:
        building = new MultiRocket(type, uid, starBase, isSpace);
        break;
    case btMultiRocket_am:
        building = new MultiRocket_am(type, uid, starBase, isSpace);
        break;
    case btWall:
    case btSpaceWall:
        building = new Wall(type, uid, starBase, isSpace);
        break;
    case btAmplifyingTower:
    case btSpaceAmplifyingTower:
        building = new AmplifyingTower(type, uid, starBase, isSpace);
        break;
    case btAcademy:
    case btSpaceAcademy:
        building = new Academy(type, uid, starBase, isSpace);
        break;
    case btMachineShop:
    case btSpaceMachineShop:
        building = new MachineShop(type, uid, starBase, isSpace);
        break;
    case btHeavyVehicleFactory:
    case btSpaceHeavyVehicleFactory:
        building = new HeavyVehicleFactory(type, uid, starBase, isSpace);
        break;
    case btStarPort:
        building = new StarPort(type, uid, starBase, isSpace);
        break;
    case btTechCenter:
    case btSpaceTechCenter:
        building = new TechCenter(type, uid, starBase, isSpace);
        break;
    case btCommandCenter:
    case btSpaceCommandCenter:
        building = new CommandCenter(type, uid, starBase, isSpace);
        break;
    case btAtomicCavalry:
        building = new AtomicCavalry(type, uid, starBase, isSpace);
        break;
    case btShellSquadron:
        building = new ShellSquadron(type, uid, starBase, isSpace);
        break;
    case btTechForceZeta:
        building = new TechForceZeta(type, uid, starBase, isSpace);
        break;
    case btHelicopterPlatform:
        building = new HelicopterPlatform(type, uid, starBase, isSpace);
        break;
    case btCorporateHQ:
        building = new CorporateHQ(type, uid, starBase, isSpace);
        break;
    case btSpaceShuttle:
        building = new SpaceShuttle(type, uid, starBase, isSpace);
        break;
    case btSpacePlatform:
        building = new SpacePlatform(type, uid, starBase, isSpace);
        break;
    case btGenerator_TT_am:
        building = new SpaceAntimatterTitanGenerator(type, uid, starBase, isSpace);
        break;
    case btGenerator_TE_am:
        building = new SpaceAntimatterEnergyGenerator(type, uid, starBase, isSpace);
        break;
    default:
        building = new Building(type, uid, starBase, isSpace);
        break;
    }
    // Done last, so the base receives a fully constructed object of the derived class. From here
    // on, dropping the building needs removeAndDelete instead of a plain delete.
    if (starBase)
        starBase->addBuilding(building);
    return building;
}

// The type in the message uses the server's numbering and has to be translated before any table
// here is indexed with it. A null result means that nothing is left behind in the base.
Building* Building::createFromProto(StarBase* starBase, const game_logic::builds::Build* info)
{
    if (!ZYR_CHECK(starBase && info))
        return nullptr;
    const int32_t buildingType = typeFromProto(info->type());
    if (!ZYR_CHECK(buildingType < numBuildingTypes) || buildingType < 0)
        return nullptr;
    Building* building = create(buildingType, info->uid(), starBase);
    if (!building)
        return nullptr;
    if (!building->load(info))
    {
        // create has already added the building to the base, so it has to be taken off the list
        // again before the memory goes.
        building->removeAndDelete();
        return nullptr;
    }
    return building;
}

// Gives a string even for a bad type, never null, so callers can pass the result straight to a
// config lookup.
const char* Building::getTypeName(int32_t type)
{
    if (!ZYR_CHECK(type < numBuildingTypes) || type < 0)
        return "";
    return kTypeNames[type];
}

// Compares the exact spelling, so "wall" gives 22 while "Wall" is not found. A null or unknown
// name gives numBuildingTypes, a value that create and getTypeName refuse; callers should compare
// with it before indexing an array.
int32_t Building::getTypeByName(const char* name)
{
    for (int32_t type = 0; name && type < numBuildingTypes; ++type)
        if (strcmp(kTypeNames[type], name) == 0)
            return type;
    // A null pointer must not reach the %s of the format, hence the replacement.
    ZYR_LOG_INFO("Can't fins building typename = '%s'\n", name ? name : "");
    ZYR_REPORT("Unknown building type name!");
    return numBuildingTypes;
}

// Works like getTypeByName: "tower" gives 2, and a null or unknown name gives numBuildingGroups.
int32_t Building::getGroupByName(const char* name)
{
    for (int32_t group = 0; name && group < numBuildingGroups; ++group)
        if (strcmp(kGroupNames[group], name) == 0)
            return group;
    ZYR_REPORT("Unknown building group name!");
    return numBuildingGroups;
}

// Unlike the other lookups by type, this one takes a type out of range without a report and treats
// it as having no group.
int32_t Building::getGroupByBuildingType(int32_t type)
{
    return type >= 0 && type < numBuildingTypes ? groupOf(type) : bgNone;
}

// Maps an _am type to its ordinary counterpart and returns other types unchanged, space types and
// values out of range included.
int32_t Building::getPlainType(int32_t type)
{
    switch (type)
    {
    case btTitanMine_am:
        return btTitanMine;
    case btEnergyGenerator_am:
        return btEnergyGenerator;
    case btGattlingTower_am:
    case btRocketLauncher_am:
    case btMultiRocket_am:
    case btAntiAircraftTower_am:
    case btTeslaTower_am:
    case btPlasmaTower_am:
        // Works because both blocks of six towers stand in the same order. By the positions in the
        // name table, am_rocket_launcher gives 27 - 26 + 16 = 17, which is rocket_launcher.
        return type - btGattlingTower_am + btGattlingTower;
    default:
        return type;
    }
}

// The result is the side of a square, so 10 for the space platform means 10 by 10 cells. A result
// of 0 is reported and means there is nothing to place.
int32_t Building::getSizeOnMap(int32_t type)
{
    if (type < 0 || type >= numBuildingTypes || kSizeOnMap[type] == 0)
    {
        ZYR_REPORT("false");
        return 0;
    }
    return kSizeOnMap[type];
}

// Covers only the six space towers with a shared limit; the ground towers, their _am forms and the
// space amplifying tower give false. onDelete uses it to decide what may be deleted.
bool Building::isSpaceTowerType(int32_t type)
{
    for (int32_t tower : kSpaceTowerTypes)
        if (tower == type)
            return true;
    return false;
}

// The level is used directly as the row index, so row 0 describes level 0. The returned element
// may be invalid when the type, level or table is missing: the check at the end reports it but
// does not stop the call, and getHealth then falls back to 0.
plist::Elem Building::getLevelParams(int32_t type, int32_t level)
{
    plist::Elem attr;
    if (type == btSpacePlatform)
    {
        if (level != 0)
            ZYR_REPORT("You should not use level for space platform");
        const plist::Elem rows = plist::getElemByPath(config::getConfig(kConfigSpaceStarBase), "tile_build_info");
        const uint32_t count = plist::getNumElems(rows);
        // The row of the platforms counted as built, not of those in the
        // lists: a platform being placed is not priced by itself.
        const StarBase* base = profile::getStarBase();
        const uint32_t built = base ? uint32_t(base->getSpacePlatforms().getBuiltCount()) : 0;
        // Once more platforms are built than there are rows, the last row goes on applying: with 4
        // rows, 2 built takes row 2 and 9 built takes row 3. The test for an empty table also
        // keeps the unsigned count - 1 from wrapping round.
        attr = count ? plist::getElemByIndex(rows, built < count ? built : count - 1) : plist::Elem();
    }
    else if (type >= 0 && type < numBuildingTypes)
    {
        const plist::Elem levels = plist::getElem(config::getConfig(kConfigBuildings), kTypeNames[type]);
        // A negative level is stopped before the cast, which would turn -1 into a huge index.
        attr = level >= 0 ? plist::getElemByIndex(levels, uint32_t(level)) : plist::Elem();
    }
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return attr;
}

// The plain config value, without bonuses. A missing entry gives 0, and a building with that
// maximum takes no damage and has a health percent of 0.
int32_t Building::getHealth(int32_t type, int32_t level)
{
    if (type == btSpacePlatform)
    {
        ZYR_REPORT("You should not request health for space platform!");
        return 1;
    }
    return plist::getInt(plist::getElem(getLevelParams(type, level), "health"), 0);
}

// Takes the bonus from the base in the player's own profile, not from the base a building stands
// on. The fraction is cut off: 1001 with a factor of 1.25 is 1251.25 and gives 1251.
int32_t Building::getHealthWithBonuses(int32_t type, int32_t level)
{
    return int32_t(double(getHealth(type, level)) * buildsDefenseFactor(profile::getStarBase(), type));
}

// Only tower types get the corporation bonus; with other types or without a base the factor is
// neutral.
double Building::buildsDefenseFactor(const StarBase* base, int32_t type)
{
    if (!base || !BaseTower::isTowerType(type))
        return 1.0;
    return base->getCorporationInfo().buildsDefenseFactor();
}

// Levels start at 0, so the highest is one less than the number of rows: 11 rows give 10. The
// platform has no rows per level and gets a fixed answer. A missing table gives 0, the same as a
// table with a single row, but is reported.
int32_t Building::getTypeMaxLevel(int32_t type)
{
    if (type == btSpacePlatform)
        return 1;
    const plist::Elem attr = plist::getElem(config::getConfig(kConfigBuildings), getTypeName(type));
    if (!ZYR_CHECK_TEXT(plist::getNumElems(attr) > 0, "attr.getNumElems() > 0"))
        return 0;
    return int32_t(plist::getNumElems(attr)) - 1;
}

// Being listed in the table is enough; the contents of the entry are not looked at.
bool Building::isLimitedTimeType(int32_t type)
{
    return bool(plist::getElem(config::getConfig(kConfigBuildingsLimitedTime), getTypeName(type)));
}

// Meant for types that isLimitedTimeType accepts. For others the check reports, but the call still
// goes on to parse the default.
int32_t Building::getBuildingLimitedTime(int32_t type)
{
    const plist::Elem attr = plist::getElem(config::getConfig(kConfigBuildingsLimitedTime), getTypeName(type));
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return int32_t(game_tools::parseConfigTimeStr(plist::getString(plist::getElem(attr, "active_time"), "")));
}

bool Building::load(const game_logic::builds::Build* info)
{
    if (!ZYR_CHECK(info))
        return false;
    const float x = info->has_position() ? float(info->position().x()) : 0.0f;
    const float y = info->has_position() ? float(info->position().y()) : 0.0f;
    // Written directly, because setPosition would send the move to the server as if the player had
    // made it.
    mPosition = map::fromServerCoord(x, y);
    // Has to come before the health: it sets the maximum that the recorded percent is applied to,
    // and it refills the current health.
    setLevel(int32_t(info->level()));
    if (mStarBase && keepsRecordedHealth(*mStarBase))
        setHealthPercent(plist::clampToInt(info->health_percent()));  // the server's float, toward zero
    else
        mHealth = std::floor(mMaxHealth);
    return loadProcesses(*info);
}

// Restores the processes that were running on the building. False means that process data could
// not be loaded, and createFromProto then discards the whole building.
bool Building::loadProcesses(const game_logic::builds::Build& info)
{
    if (info.has_upgrade_process())
    {
        // A battle shows a construction as built.
        const bool battle =
            mStarBase && (mStarBase->getMode() == StarBase::modeAttack || mStarBase->getMode() == StarBase::modeReplay);
        const bool totem = mType == btAmplifyingTower || mType == btSpaceAmplifyingTower;
        // Level 0 with an upgrade process is a first construction. Here it becomes a finished
        // level 1 building without a process, and setLevel also fills its health to the level 1
        // maximum. On a defense base this holds for every type, in an attack or replay only for
        // totems; other buildings get their process.
        if (mStarBase && mStarBase->isDefenseBase() && mLevel == 0)
            setLevel(1);
        else if (totem && battle && mLevel == 0)
            setLevel(1);
        else
        {
            auto* process = static_cast<UpgradeProcess*>(Process::create(Process::ptUpgrade, mStarBase, this));
            if (!process || !process->load(info.upgrade_process().process_data()))
            {
                Process::destroy(process);
                return false;
            }
            // Stored only after a successful load. A process that fails is destroyed first, so the
            // member never points to a half-loaded one.
            mUpgradeProcess = process;
        }
    }
    if (info.has_limited_time_process())
    {
        auto* process = static_cast<LimitedTimeProcess*>(Process::create(Process::ptLimitedTime, mStarBase, this));
        if (!process || !process->load(info.limited_time_process().process_data()))
        {
            Process::destroy(process);
            return false;
        }
        mLimitedTimeProcess = process;
    }
    return true;
}

// Sets the current health as well as the maximum, so each level change leaves the building whole.
void Building::updateLevelParams()
{
    mMaxHealth = getHealth(mType, mLevel);
    mHealth = mMaxHealth;
}

// Scales the maximum and keeps the share of health. With 1000 from the config, 500 left and a
// coefficient of 1.5, the percent is 50, the maximum becomes 1500 and the health 750. Each call
// starts from the config value, so coefficients replace one another and do not multiply.
bool Building::applyHealthCoef(float coefficient)
{
    // Read before the maximum changes; afterwards the old health would be measured against the new
    // maximum.
    const int32_t percent = getHealthPercent();
    mMaxHealth = std::floor(double(coefficient) * getHealth(mType, mLevel));
    return setHealthPercent(percent);
}

namespace
{
// One switch for all buildings, in force until it is set again. It lifts both the mode check and
// the running battle check in makeDamage.
bool gIgnoreDamageRestrictions = false;
}  // namespace

void Building::setIgnoreDamageRestrictions(bool ignore)
{
    gIgnoreDamageRestrictions = ignore;
}

// Negative damage heals. True means that the health was processed and the hit was passed on to the
// attack info; each refusal returns false and changes nothing.
bool Building::makeDamage(double damage)
{
    const bool battleMode =
        mStarBase && (mStarBase->getMode() == StarBase::modeAttack || mStarBase->getMode() == StarBase::modeReplay);
    if (!battleMode && !gIgnoreDamageRestrictions)
    {
        ZYR_REPORT("isValidGameMode");
        return false;
    }
    const double health = mHealth;
    // A destroyed building stays destroyed, even for healing. The test also protects the divisions
    // by the maximum below.
    if (health <= 0 || mMaxHealth <= 0)
        return false;
    // An attack or replay may be open before its battle runs; such hits are dropped without a
    // report.
    if (!gIgnoreDamageRestrictions && (!mStarBase || !mStarBase->getAttackInfo().inBattle()))
        return false;
    // A living building counts as at least 1 percent: 4 of 1000 is 0.4, cut to 0 and raised to 1.
    const int32_t before = std::max(int32_t(health * 100.0 / mMaxHealth), 1);
    // Healing a full building is no hit, so nothing is passed on. The small margin absorbs
    // rounding in the doubles.
    if (damage < 0 && health >= mMaxHealth - 0.001)
        return false;
    double after = health - damage;
    // A remainder this small counts as destroyed, so rounding cannot leave a building standing
    // with practically no health.
    if (after <= 0.001)
        after = 0;
    if (after >= mMaxHealth)
        after = mMaxHealth;
    mHealth = after;
    int32_t afterPercent = int32_t(after * 100.0 / mMaxHealth);
    if (after > 0 && afterPercent < 1)
        afterPercent = 1;
    // Percent lost by this hit, negative after healing. With a maximum of 1000, 500 left and 120
    // damage, it goes from 50 to 38 and stores 12. A drop from 4 to 2 stores 0, since both count
    // as 1 percent.
    mLastHitPercent = before - afterPercent;
    // Called after the health and hit percent are stored, so both are current for the receiver.
    // The damage passed is the full amount, even where less health was left.
    if (mStarBase)
        mStarBase->getAttackInfo().buildingHit(this, float(damage));
    return true;
}

// Only space towers can be deleted this way; for other types it returns false and sends nothing.
bool Building::onDelete()
{
    if (!isSpaceTowerType(mType))
        return false;
    protocol::sendStarBaseAction(protocol::sbaDestroyTower, {NamedUniParam("objUID", int32_t(mUID))});
    // Copied because removeSelf may free this object, after which no member can be read.
    StarBase* base = mStarBase;
    const bool removed = removeSelf();
    // Comes after the removal, so the power is worked out without this tower.
    if (removed && base)
        base->updatePower("towers");
    return removed;
}

bool Building::removeSelf()
{
    // Keeps the object alive while the handler runs. removeAndDelete sees the hold and only marks
    // the building, and the delete happens when this goes out of scope on return, so callers must
    // not touch the building after a true result.
    const Hold hold(*this);
    // The scripts hear of it first; a removal they ask for meanwhile is refused.
    if (mRemoving)
        return false;
    mRemoving = true;
    if (mStarBase)
        if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
            handler->onBuildingExpired(mUID);
    removeAndDelete();
    return true;
}

// Returns false when both coordinates keep their whole part, so a move from 12.3 to 12.8 sends and
// stores nothing, while 12.9 to 13.0 counts as a move. The server gets whole cells in its own
// coordinates; the member keeps the exact map position.
bool Building::setPosition(const Vec2& position)
{
    if (std::trunc(position.x) == std::trunc(mPosition.x) && std::trunc(position.y) == std::trunc(mPosition.y))
        return false;
    const Vec2 cell = map::toServerCoord(position);
    const NamedUniParam uid("objUID", int32_t(mUID));
    const NamedUniParam x("x", map::wholeCell(cell.x));
    const NamedUniParam y("y", map::wholeCell(cell.y));
    if (mStarBase && mStarBase->getMode() == StarBase::modeEditor)
    {
        if (mType == btSpacePlatform)
        {
            ZYR_REPORT("Not implemented yet...");
            return false;
        }
        protocol::sendEditorAction(protocol::sbeaBuildingSetPosition, {uid, x, y});
    }
    else
    {
        protocol::sendStarBaseAction(
            mType == btSpacePlatform ? protocol::sbaMoveTile : protocol::sbaBuildingSetPosition, {uid, x, y});
    }
    mPosition = position;
    // Towers and totems count by where they stand.
    const int32_t group = getBuildingGroup();
    if (mStarBase && mStarBase->getMode() == StarBase::modeOwn && (group == bgTower || group == bgTotem))
        mStarBase->updatePower("towers");
    return true;
}

// A level outside 0 to the type's maximum leaves the building unchanged. An accepted one also
// restores full health, even if the level is the same as before, so set a damaged health
// afterwards.
bool Building::setLevel(int32_t level)
{
    const int32_t maxLevel = getTypeMaxLevel(mType);
    if (!ZYR_CHECK(level >= 0 && level <= maxLevel))
        return false;
    mLevel = level;
    updateLevelParams();
    return true;
}

// Values outside the range are pulled to 0 or the maximum, and since fmax prefers a number, NaN
// ends as 0. Unlike makeDamage it checks no mode and notifies nobody.
bool Building::setHealth(float health)
{
    mHealth = std::fmin(std::fmax(double(health), 0.0), mMaxHealth);
    return true;
}

// A percent outside 0 to 100 is reported but still applied, and the result is then limited. It
// rounds down, as getHealthPercent does, so 33 percent of 1250 is stored as 412, which reads back
// as 32.
bool Building::setHealthPercent(int32_t percent)
{
    ZYR_CHECK(percent >= 0 && percent <= 100);
    const double health = std::floor(double(percent) / 100.0 * mMaxHealth);
    mHealth = std::fmin(std::fmax(health, 0.0), mMaxHealth);
    return true;
}

// Needs a positive maximum, so a level must have been set. It rounds down to 0 for a building
// barely alive, where makeDamage counts at least 1; a result of 0 therefore does not prove that
// the building is destroyed.
int32_t Building::getHealthPercent() const
{
    if (!ZYR_CHECK(mMaxHealth > 0))
        return 0;
    const int32_t percent = int32_t(mHealth * 100.0 / mMaxHealth);
    return percent < 0 ? 0 : percent > 100 ? 100 : percent;
}

// Takes the building off its base at once, but frees it only when no Hold is left. Without a hold
// the object is gone on return. A second call while the delete is pending does nothing, which
// prevents a double removal.
void Building::removeAndDelete()
{
    if (mRemovalPending)
        return;
    if (mStarBase)
        mStarBase->removeBuilding(this);
    if (mHolds > 0)
    {
        mRemovalPending = true;
        return;
    }
    delete this;
}

// Holds can be nested; only the last one to end carries out a pending delete. The building must
// not be used after that, so a Hold has to outlive every use of it in its scope.
Building::Hold::~Hold()
{
    if (--mBuilding.mHolds == 0 && mBuilding.mRemovalPending)
        delete &mBuilding;
}
}  // namespace gameAPI
