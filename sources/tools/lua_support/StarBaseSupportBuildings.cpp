// The Building class, the one method set every building class binds first,
// the typed push of a building to its scene object, and the resource
// buildings' classes: storages, mines, the headquarters and their lookups.

#include "tools/lua_support/StarBaseSupportBuildings.h"
#include "tools/lua_support/SpaceBuildingsSupport.h"
#include "tools/lua_support/BuildingHelpersSupport.h"
#include "tools/lua_support/StarBaseSupportResearch.h"

#include "tools/lua_support/HeroesSupport.h"
#include "tools/lua_support/StarPortSupport.h"

#include "core/Assert.h"
#include "gameAPI/logic/boosts/MineBoost.h"
#include "gameAPI/profile/profile.h"

ZYR_LUA_CLASS(gameAPI::Headquarters, "Headquarters")
ZYR_LUA_CLASS(gameAPI::TitanStorage, "TitanStorage")
ZYR_LUA_CLASS(gameAPI::EnergyStorage, "EnergyStorage")
ZYR_LUA_CLASS(gameAPI::TitanMine, "TitanMine")
ZYR_LUA_CLASS(gameAPI::EnergyGenerator, "EnergyGenerator")
ZYR_LUA_CLASS(gameAPI::GattlingTower, "GattlingTower")
ZYR_LUA_CLASS(gameAPI::RocketLauncher, "RocketLauncher")
ZYR_LUA_CLASS(gameAPI::AntiAircraftTower, "AntiAircraftTower")
ZYR_LUA_CLASS(gameAPI::PlasmaTower, "PlasmaTower")
ZYR_LUA_CLASS(gameAPI::TeslaTower, "TeslaTower")
ZYR_LUA_CLASS(gameAPI::MultiRocket, "MultiRocket")
ZYR_LUA_CLASS(gameAPI::Wall, "Wall")

namespace lua_support
{
namespace
{
using gameAPI::BaseMine;
using gameAPI::BaseStorage;
using gameAPI::Building;
using gameAPI::Headquarters;
using luaZyr::fromLua;
using luaZyr::toLua;
using namespace gameAPI::buildings;

// ---- Building: type queries and lookups ------------------------------------------
// Argument 1 is the class table or a building, then ignored.

void checkBuildingTable(lua_State* L)
{
    baseSelf<Building>(L);
}
int building_getInfo_health(lua_State* L)
{
    checkBuildingTable(L);
    return toLua(L, Building::getHealth(fromLua<int>(L, 2), fromLua<int>(L, 3)));
}
int building_getInfo_healthWithBonuses(lua_State* L)
{
    checkBuildingTable(L);
    return toLua(L, Building::getHealthWithBonuses(fromLua<int>(L, 2), fromLua<int>(L, 3)));
}
int building_getInfo_getBuildingLimitedTime(lua_State* L)
{
    checkBuildingTable(L);
    return toLua(L, Building::getBuildingLimitedTime(fromLua<int>(L, 2)));
}
int building_getInfo_sizeOnMap(lua_State* L)
{
    checkBuildingTable(L);
    return toLua(L, Building::getSizeOnMap(fromLua<int>(L, 2)));
}
int building_getTypeName(lua_State* L)
{
    checkBuildingTable(L);
    return toLua(L, Building::getTypeName(fromLua<int>(L, 2)));
}
int building_getTypeByName(lua_State* L)
{
    checkBuildingTable(L);
    const char* name = fromLua<const char*>(L, 2);
    return toLua(L, Building::getTypeByName(name ? name : ""));
}
int building_getGroupByBuildingType(lua_State* L)
{
    checkBuildingTable(L);
    return toLua(L, Building::getGroupByBuildingType(fromLua<int>(L, 2)));
}

// The construction queries: (type), (type, level) or (level) after the table.
template <auto Query>
int typeQuery(lua_State* L)
{
    checkBuildingTable(L);
    if constexpr (requires { Query(0); })
        return toLua(L, Query(fromLua<int>(L, 2)));
    else
        return toLua(L, Query(fromLua<int>(L, 2), fromLua<int>(L, 3)));
}
const luaL_Reg kBuildingTypeQueries[] = {
    {"getInfo_maxLevelWithLimits", typeQuery<Building::getMaxLevelWithLimits>},
    {"getInfo_hasLockForMaxLevel", typeQuery<Building::hasLockForMaxLevel>},
    {"getInfo_hqMinLevel", typeQuery<Building::getHqMinLevel>},
    {"getInfo_health", building_getInfo_health},
    {"getInfo_healthWithBonuses", building_getInfo_healthWithBonuses},
    {"getInfo_upgradeCostResource", typeQuery<Building::getUpgradeCostResource>},
    {"getInfo_upgradeCost", typeQuery<Building::getUpgradeCost>},
    {"getInfo_maxCount", typeQuery<Building::getMaxCount>},
    {"getInfo_spaceTowersMaxCount", typeQuery<Building::getSpaceTowersMaxCount>},
    {"getInfo_needCrystalsForBuild", typeQuery<Building::needCrystalsForBuild>},
    {"getInfo_getNumCrystalsForBuildNew", typeQuery<Building::getNumCrystalsForBuildNew>},
    {"getInfo_getNumCrystalsForBuildNewWithDiscount", typeQuery<Building::getNumCrystalsForBuildNewWithDiscount>},
    {"getInfo_needAntimatterForBuild", typeQuery<Building::needAntimatterForBuild>},
    {"getInfo_getNumAntimatterForBuild", typeQuery<Building::getNumAntimatterForBuild>},
    {"getInfo_getBuildingLimitedTime", building_getInfo_getBuildingLimitedTime},
    {"getInfo_sizeOnMap", building_getInfo_sizeOnMap},
};
const luaL_Reg kBuildingTypeLookups[] = {
    {"getTypeName", building_getTypeName},
    {"getTypeByName", building_getTypeByName},
    {"getGroupByBuildingType", building_getGroupByBuildingType},
};

// ---- Storages: the rows the storages, the mines and the headquarters share -------

template <class T>
int storage_canStoreResource(lua_State* L)
{
    return toLua(L, buildingSelf<T>(L)->canStoreResource(fromLua<int>(L, 2)));
}
template <class T>
int storage_getResource(lua_State* L)
{
    return toLua(L, buildingSelf<T>(L)->getResource(fromLua<int>(L, 2)));
}
template <class T>
int storage_addResource(lua_State* L)
{
    T* self = buildingSelf<T>(L);
    return toLua(L, self->addResource(fromLua<int>(L, 2), fromLua<double>(L, 3)));
}
template <class T>
int storage_getFreeSpace(lua_State* L)
{
    return toLua(L, buildingSelf<T>(L)->getFreeSpace(fromLua<int>(L, 2)));
}
template <class T>
int storage_getCapacity(lua_State* L)
{
    return toLua(L, buildingSelf<T>(L)->getStorageCapacity());
}
template <class T>
int storage_getResourceAvailableForLoot(lua_State* L)
{
    return toLua(L, buildingSelf<T>(L)->getResourceAvailableForLoot(fromLua<int>(L, 2)));
}

template <class T>
constexpr luaL_Reg kStorageRows[] = {
    {"canStoreResource", storage_canStoreResource<T>},
    {"getResource", storage_getResource<T>},
    {"addResource", storage_addResource<T>},
    {"getFreeSpace", storage_getFreeSpace<T>},
    {"getCapacity", storage_getCapacity<T>},
    {"getResourceAvailableForLoot", storage_getResourceAvailableForLoot<T>},
};

int hq_canDecreaseLevel(lua_State* L)
{
    return toLua(L, buildingSelf<Headquarters>(L)->canDecreaseLevel());
}
int hq_getMinLevelWithCurrentStarbase(lua_State* L)
{
    return toLua(L, buildingSelf<Headquarters>(L)->getMinLevelWithCurrentStarbase());
}

// ---- Mines -----------------------------------------------------------------------

template <class T>
int mine_getCollected(lua_State* L)
{
    return toLua(L, buildingSelf<T>(L)->getCollected());
}
template <class T>
int mine_getResourceType(lua_State* L)
{
    return toLua(L, buildingSelf<T>(L)->getResourceType());
}
template <class T>
int mine_collectResources(lua_State* L)
{
    return toLua(L, buildingSelf<T>(L)->collectResources());
}
template <class T>
int mine_fillResources(lua_State* L)
{
    return toLua(L, buildingSelf<T>(L)->fillResources());
}
template <class T>
int mine_getRPH(lua_State* L)
{
    return toLua(L, buildingSelf<T>(L)->getRPH());
}
template <class T>
int mine_isBoostAvailable(lua_State* L)
{
    return toLua(L, buildingSelf<T>(L)->isBoostAvailable());
}
template <class T>
int mine_canBoost(lua_State* L)
{
    return toLua(L, buildingSelf<T>(L)->canBoost());
}
template <class T>
int mine_boost(lua_State* L)
{
    return toLua(L, buildingSelf<T>(L)->boost());
}
template <class T>
int mine_isBoosting(lua_State* L)
{
    return toLua(L, buildingSelf<T>(L)->isBoosting());
}
template <class T>
int mine_getBoostTimeRemained(lua_State* L)
{
    return toLua(L, buildingSelf<T>(L)->getBoostTimeRemained());
}
template <class T>
int mine_getBoostMiningCoef(lua_State* L)
{
    return toLua(L, buildingSelf<T>(L)->getBoostMiningCoef());
}

template <class T>
constexpr luaL_Reg kMineRows[] = {
    {"getCollected", mine_getCollected<T>},
    {"getResourceType", mine_getResourceType<T>},
    {"collectResources", mine_collectResources<T>},
    {"fillResources", mine_fillResources<T>},
    {"getRPH", mine_getRPH<T>},
    {"getCapacity", storage_getCapacity<T>},
    {"isBoostAvailable", mine_isBoostAvailable<T>},
    {"canBoost", mine_canBoost<T>},
    {"boost", mine_boost<T>},
    {"isBoosting", mine_isBoosting<T>},
    {"getBoostTimeRemained", mine_getBoostTimeRemained<T>},
    {"getBoostMiningCoef", mine_getBoostMiningCoef<T>},
    {"getResourceAvailableForLoot", storage_getResourceAvailableForLoot<T>},
    {"getResource", storage_getResource<T>},
    {"addResource", storage_addResource<T>},
};

// ---- MineBoostHelper: static lookups of the mine boosts ----------------------------

luaZyr::LuaClass& mineBoostHelperClass()
{
    static luaZyr::LuaClass sClass("MineBoostHelper");
    return sClass;
}
int mineBoost_getInfo_crystalCost(lua_State* L)
{
    mineBoostHelperClass().checkOwnSelf(L);
    return toLua(L, gameAPI::MineBoost::getInfo_crystalCost(fromLua<int>(L, 2), fromLua<int>(L, 3)));
}
const luaL_Reg kMineBoostHelperMethods[] = {
    {"getInfo_crystalCost", mineBoost_getInfo_crystalCost},
};

// ---- BaseStorage: static lookups ----------------------------------------------------

luaZyr::LuaClass& baseStorageClass()
{
    static luaZyr::LuaClass sClass("BaseStorage");
    return sClass;
}
int baseStorage_getInfo_capacity(lua_State* L)
{
    baseStorageClass().checkOwnSelf(L);
    return toLua(L, BaseStorage::getCapacity(fromLua<int>(L, 2), fromLua<int>(L, 3)));
}
int baseStorage_getInfo_am_capacity(lua_State* L)
{
    baseStorageClass().checkOwnSelf(L);
    return toLua(L, BaseStorage::getInfo_am_capacity(fromLua<int>(L, 2), fromLua<int>(L, 3)));
}
const luaL_Reg kBaseStorageMethods[] = {
    {"getInfo_capacity", baseStorage_getInfo_capacity},
    {"getInfo_am_capacity", baseStorage_getInfo_am_capacity},
};
}  // namespace

int pushTypedBuilding(lua_State* L, Building* building)
{
    if (!building)
    {
        lua_pushnil(L);
        return 1;
    }
    if (pushSpaceBuilding(L, building) || pushMercenaryBuilding(L, building))
        return 1;
    switch (building->getBuildingType())
    {
    case btHeadquarters:
        return pushBuildingAs(L, static_cast<Headquarters*>(building));
    case btTitanStorage:
        return pushBuildingAs(L, static_cast<gameAPI::TitanStorage*>(building));
    case btEnergyStorage:
        return pushBuildingAs(L, static_cast<gameAPI::EnergyStorage*>(building));
    case btTitanMine:
    case btTitanMine_am:
        return pushBuildingAs(L, static_cast<gameAPI::TitanMine*>(building));
    case btEnergyGenerator:
    case btEnergyGenerator_am:
        return pushBuildingAs(L, static_cast<gameAPI::EnergyGenerator*>(building));
    case btGattlingTower:
    case btGattlingTower_am:
    case btSpaceGattlingTower:
        return pushBuildingAs(L, static_cast<gameAPI::GattlingTower*>(building));
    case btRocketLauncher:
    case btRocketLauncher_am:
    case btSpaceRocketLauncher:
        return pushBuildingAs(L, static_cast<gameAPI::RocketLauncher*>(building));
    case btAntiAircraftTower:
    case btAntiAircraftTower_am:
    case btSpaceAntiAircraftTower:
        return pushBuildingAs(L, static_cast<gameAPI::AntiAircraftTower*>(building));
    case btPlasmaTower:
    case btPlasmaTower_am:
    case btSpacePlasmaTower:
        return pushBuildingAs(L, static_cast<gameAPI::PlasmaTower*>(building));
    case btTeslaTower:
    case btTeslaTower_am:
    case btSpaceTeslaTower:
        return pushBuildingAs(L, static_cast<gameAPI::TeslaTower*>(building));
    case btMultiRocket:
    case btMultiRocket_am:
    case btSpaceMultiRocket:
        return pushBuildingAs(L, static_cast<gameAPI::MultiRocket*>(building));
    case btWall:
    case btSpaceWall:
        return pushBuildingAs(L, static_cast<gameAPI::Wall*>(building));
    case btDronPod:
    case btSpaceDronPod:
        return pushBuildingAs(L, static_cast<gameAPI::DronPod*>(building));
    case btHeroPad:
    case btSpaceHeroPad:
        return pushBuildingAs(L, static_cast<gameAPI::HeroPad*>(building));
    case btStarPort:
        return pushBuildingAs(L, static_cast<gameAPI::StarPort*>(building));
    case btCommandCenter:
    case btSpaceCommandCenter:
        return pushBuildingAs(L, static_cast<gameAPI::CommandCenter*>(building));
    case gameAPI::buildings::btTechCenter:
    case gameAPI::buildings::btSpaceTechCenter:
        return pushBuildingAs(L, static_cast<gameAPI::TechCenter*>(building));
    default:
        if (pushUnitResearchBuilding(L, building))
            return 1;
        return pushBuildingAs(L, building);
    }
}

const std::vector<luaL_Reg>& buildingClassMethods()
{
    static const std::vector<luaL_Reg> rows = [] {
        std::vector<luaL_Reg> all(std::begin(kBuildingTypeQueries), std::end(kBuildingTypeQueries));
        appendBuildingMethodSet<Building>(all);
        all.insert(all.end(), std::begin(kBuildingTypeLookups), std::end(kBuildingTypeLookups));
        return all;
    }();
    return rows;
}

void addBuildingClass()
{
    const std::vector<luaL_Reg>& rows = buildingClassMethods();
    luaZyr::addLuaClass(luaZyr::LuaType<Building>::luaClass(), rows.data(), uint32_t(rows.size()));
}

void addBaseStorageClass()
{
    luaZyr::addLuaClass(baseStorageClass(), kBaseStorageMethods, uint32_t(std::size(kBaseStorageMethods)));
}

void addHeadquartersClass()
{
    static std::vector<luaL_Reg> own(std::begin(kStorageRows<Headquarters>), std::end(kStorageRows<Headquarters>));
    own.push_back({"canDecreaseLevel", hq_canDecreaseLevel});
    own.push_back({"getMinLevelWithCurrentStarbase", hq_getMinLevelWithCurrentStarbase});
    registerBuildingClass<Headquarters>(own.data(), own.size());
}

void addMineBoostHelperClass()
{
    luaZyr::addLuaClass(mineBoostHelperClass(), kMineBoostHelperMethods, uint32_t(std::size(kMineBoostHelperMethods)));
}

void addMineAndStorageClasses()
{
    registerBuildingClass<gameAPI::TitanMine>(kMineRows<gameAPI::TitanMine>, std::size(kMineRows<gameAPI::TitanMine>));
    registerBuildingClass<gameAPI::EnergyGenerator>(kMineRows<gameAPI::EnergyGenerator>,
                                                    std::size(kMineRows<gameAPI::EnergyGenerator>));
    registerBuildingClass<gameAPI::TitanStorage>(kStorageRows<gameAPI::TitanStorage>,
                                                 std::size(kStorageRows<gameAPI::TitanStorage>));
    registerBuildingClass<gameAPI::EnergyStorage>(kStorageRows<gameAPI::EnergyStorage>,
                                                  std::size(kStorageRows<gameAPI::EnergyStorage>));
}
void addTowerClasses()
{
    registerBuildingClass<gameAPI::GattlingTower>(nullptr, 0);
    registerBuildingClass<gameAPI::RocketLauncher>(nullptr, 0);
    registerBuildingClass<gameAPI::AntiAircraftTower>(nullptr, 0);
    registerBuildingClass<gameAPI::PlasmaTower>(nullptr, 0);
    registerBuildingClass<gameAPI::TeslaTower>(nullptr, 0);
    registerBuildingClass<gameAPI::MultiRocket>(nullptr, 0);
    registerBuildingClass<gameAPI::Wall>(nullptr, 0);
}
template <class T>
void appendStorageRows(std::vector<luaL_Reg>& rows)
{
    rows.insert(rows.end(), std::begin(kStorageRows<T>), std::end(kStorageRows<T>));
}

template <class T>
void appendMineRows(std::vector<luaL_Reg>& rows)
{
    rows.insert(rows.end(), std::begin(kMineRows<T>), std::end(kMineRows<T>));
}

template void appendStorageRows<gameAPI::SpaceHeadquarters>(std::vector<luaL_Reg>& rows);
template void appendStorageRows<gameAPI::AntimatterStorage>(std::vector<luaL_Reg>& rows);
template void appendMineRows<gameAPI::SpaceAntimatterTitanGenerator>(std::vector<luaL_Reg>& rows);
template void appendMineRows<gameAPI::SpaceAntimatterEnergyGenerator>(std::vector<luaL_Reg>& rows);
}  // namespace lua_support
