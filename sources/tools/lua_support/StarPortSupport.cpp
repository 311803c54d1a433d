#include "tools/lua_support/StarPortSupport.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "tools/lua_support/StarBaseSupportBuildings.h"
#include "tools/lua_support/StarBaseSupportResearch.h"

#include <iterator>

ZYR_LUA_CLASS(gameAPI::StarPort, "StarPort")
ZYR_LUA_CLASS(gameAPI::CommandCenter, "CommandCenter")

namespace lua_support
{
namespace
{
using gameAPI::CommandCenter;
using gameAPI::StarBase;
using gameAPI::StarPort;
using gameAPI::UnitProducer;
using luaZyr::toLua;

// A unit type argument; out of range it becomes numUnitTypes, which every
// operation refuses without indexing by it.
int32_t unitTypeArg(lua_State* L, int index)
{
    const int32_t type = fromLua<int>(L, index);
    return type >= 0 && type < gameAPI::units::numUnitTypes ? type : gameAPI::units::numUnitTypes;
}

UnitProducer& producer(lua_State* L)
{
    return buildingSelf<StarPort>(L)->getUnitProducer();
}

// ---- The unit production set ----
template <auto Query>
int producerQuery(lua_State* L)
{
    return toLua(L, (producer(L).*Query)());
}
template <auto Query>
int producerIndexQuery(lua_State* L)
{
    UnitProducer& self = producer(L);
    return toLua(L, (self.*Query)(fromLua<int>(L, 2)));
}
template <auto Change>
int producerTypeCount(lua_State* L)
{
    UnitProducer& self = producer(L);
    const int32_t type = unitTypeArg(L, 2);
    return toLua(L, (self.*Change)(type, fromLua<int>(L, 3)));
}
int units_getProductionRemainedTime(lua_State* L)
{
    UnitProducer& self = producer(L);
    return toLua(L, self.getProcess() ? self.getProductionRemainedTime() : 0.0f);
}
int units_getProductionRemainedTimeForCrystalsCost(lua_State* L)
{
    UnitProducer& self = producer(L);
    return toLua(L, float(self.getProcess() ? self.getProductionRemainedTimeForCrystalsCost() : 0));
}
int units_getProductionTotalTime(lua_State* L)
{
    return toLua(L, float(producer(L).getProductionTotalTime()));
}
int units_getStoredIndex(lua_State* L)
{
    UnitProducer& self = producer(L);
    return toLua(L, self.getStoredIndex(fromLua<int>(L, 2)));
}
template <auto Query>
int unitsIfProcess(lua_State* L)
{
    UnitProducer& self = producer(L);
    return toLua(L, self.getProcess() ? (self.*Query)() : 0);
}

// ---- Ships ----
template <auto Query>
int portQuery(lua_State* L)
{
    return toLua(L, (buildingSelf<StarPort>(L)->*Query)());
}
template <auto Query>
int portIndexQuery(lua_State* L)
{
    StarPort* self = buildingSelf<StarPort>(L);
    return toLua(L, (self->*Query)(fromLua<int>(L, 2)));
}
int port_dev_setUnits(lua_State* L)
{
    StarPort* self = buildingSelf<StarPort>(L);
    const int32_t type = unitTypeArg(L, 2);
    return toLua(L, self->dev_setUnits(type, fromLua<int>(L, 3)));
}

// The configuration readers: the object or the class table.
template <int32_t (*Reader)()>
int portInfo(lua_State* L)
{
    baseSelf<StarPort>(L);
    return toLua(L, Reader());
}
template <int32_t (*Reader)(int32_t)>
int portInfoOf(lua_State* L)
{
    baseSelf<StarPort>(L);
    return toLua(L, Reader(fromLua<int>(L, 2)));
}

const luaL_Reg kStarPortRows[] = {
    {"units_isProductionInProgress", producerQuery<&UnitProducer::isProductionInProgress>},
    {"getStartTime", portQuery<&StarPort::getStartTime>},
    {"units_hasProduction", producerQuery<&UnitProducer::hasProduction>},
    {"units_getProductionTotalTime", units_getProductionTotalTime},
    {"units_getProductionRemainedTime", units_getProductionRemainedTime},
    {"units_getProductionRemainedTimeForCrystalsCost", units_getProductionRemainedTimeForCrystalsCost},
    {"units_getProductionCurrentPercent", unitsIfProcess<&UnitProducer::getProductionCurrentPercent>},
    {"units_getProductionCurrentRemainedTime", unitsIfProcess<&UnitProducer::getProductionCurrentRemainedTime>},
    {"units_getProductionCurrentType", producerQuery<&UnitProducer::getProductionCurrentType>},
    {"units_getProductionNumGroups", producerQuery<&UnitProducer::getProductionNumGroups>},
    {"units_getProductionType", producerIndexQuery<&UnitProducer::getProductionType>},
    {"units_getProductionCount", producerIndexQuery<&UnitProducer::getProductionCount>},
    {"units_canAddToProduction", producerTypeCount<&UnitProducer::canAddToProduction>},
    {"units_addToProduction", producerTypeCount<&UnitProducer::addToProduction>},
    {"units_removeFromProduction", producerTypeCount<&UnitProducer::removeFromProduction>},
    {"units_canFinishProduction", producerQuery<&UnitProducer::canFinishProduction>},
    {"units_getNumCrystalsForFinishProduction", producerQuery<&UnitProducer::getNumCrystalsForFinishProduction>},
    {"units_finishProduction", producerQuery<&UnitProducer::finishProduction>},
    {"units_getTotalCapacity", producerQuery<&UnitProducer::getTotalCapacity>},
    {"units_getTotalFreeSpace", producerQuery<&UnitProducer::getTotalFreeSpace>},
    {"units_getNumStoredGroups", producerQuery<&UnitProducer::getNumStoredGroups>},
    {"units_getStoredSpaceSize", producerQuery<&UnitProducer::getStoredSpaceSize>},
    {"units_getStoredIndex", units_getStoredIndex},
    {"units_getStoredCount", producerIndexQuery<&UnitProducer::getStoredCount>},
    {"units_removeFromStore", producerTypeCount<&UnitProducer::removeFromStore>},
    {"getNumShips", portQuery<&StarPort::getNumShips>},
    {"getShipLevel", portIndexQuery<&StarPort::getShipLevel>},
    {"canShipUpgrade", portIndexQuery<&StarPort::canShipUpgrade>},
    {"canShipBuild", portQuery<&StarPort::canShipBuild>},
    {"startShipUpgrade", portIndexQuery<&StarPort::startShipUpgrade>},
    {"cancelShipUpgrade", portIndexQuery<&StarPort::cancelShipUpgrade>},
    {"isShipUpgrading", portIndexQuery<&StarPort::isShipUpgrading>},
    {"getShipUpgradeTime", portIndexQuery<&StarPort::getShipUpgradeTime>},
    {"getShipUpgradeRemainedTime", portIndexQuery<&StarPort::getShipUpgradeRemainedTime>},
    {"isAnyShipUpgrading", portQuery<&StarPort::isAnyShipUpgrading>},
    {"getUpgradingShipIndex", portQuery<&StarPort::getUpgradingShipIndex>},
    {"getAnyShipUpgradePercent", portQuery<&StarPort::getAnyShipUpgradePercent>},
    {"getAnyShipUpgradeRemainedTime", portQuery<&StarPort::getAnyShipUpgradeRemainedTime>},
    {"canFinishShipUpgrade", portIndexQuery<&StarPort::canFinishShipUpgrade>},
    {"getNumCrystalsForFinishShipUpgrade", portIndexQuery<&StarPort::getNumCrystalsForFinishShipUpgrade>},
    {"finishShipUpgrade", portIndexQuery<&StarPort::finishShipUpgrade>},
    {"getInfo_shipsMaxCount", portInfoOf<&StarPort::getShipsMaxCount>},
    {"getInfo_shipMaxLevel", portInfo<&StarPort::getShipMaxLevel>},
    {"getInfo_shipMaxLevelForUI", portInfo<&StarPort::getShipMaxLevelForUI>},
    {"getInfo_shipUpgradeMinStarPortLevel", portInfoOf<&StarPort::getShipUpgradeMinStarPortLevel>},
    {"getInfo_shipUpgradeResourceType", portInfoOf<&StarPort::getShipUpgradeResourceType>},
    {"getInfo_shipCapacity", portInfoOf<&StarPort::getShipCapacity>},
    {"dev_setUnits", port_dev_setUnits},
    {"getTotalMercenariesProcessTime", portQuery<&StarPort::getTotalMercenariesProcessTime>},
    {"getRemainedMercenariesProcessTime", portQuery<&StarPort::getRemainedMercenariesProcessTime>},
};

int center_getInfo_productionSpeedCoef(lua_State* L)
{
    baseSelf<CommandCenter>(L);
    return toLua(L, CommandCenter::getProductionSpeedCoef(fromLua<int>(L, 2)));
}

// ---- The star base's rows ----
StarBase& selfBase(lua_State* L)
{
    StarBase* self = baseSelf<StarBase>(L);
    if (!self)
        luaL_error(L, "a StarBase method needs a star base object");
    return *self;
}
luaZyr::LuaClass* gHelperClass = nullptr;
StarBase& helperBase(lua_State* L)
{
    if (gHelperClass)
        gHelperClass->checkOwnSelf(L);
    StarBase* base = gameAPI::profile::getStarBase();
    if (!base)
        luaL_error(L, "no star base is loaded");
    return *base;
}

template <StarBase& (*Base)(lua_State*)>
struct Rows
{
    // (unit type, level); a third argument is read and not used.
    template <int32_t (StarBase::*Time)(int32_t, int32_t) const>
    static int unitTime(lua_State* L)
    {
        StarBase& base = Base(L);
        const int32_t type = fromLua<int>(L, 2);
        const int32_t level = fromLua<int>(L, 3);
        fromLua<bool>(L, 4);
        return toLua(L, (base.*Time)(type, level));
    }
    template <int32_t (StarBase::*Query)(int32_t) const>
    static int byValue(lua_State* L)
    {
        StarBase& base = Base(L);
        return toLua(L, (base.*Query)(fromLua<int>(L, 2)));
    }
    static int getStarportsCount(lua_State* L) { return toLua(L, Base(L).getStarportsCount()); }
    static int getStarportAtIndex(lua_State* L)
    {
        StarBase& base = Base(L);
        return pushBuildingAs(L, base.getStarportAtIndex(fromLua<int>(L, 2)));
    }
};
}  // namespace

void addStarPortClass()
{
    registerBuildingClass<StarPort>(kStarPortRows, std::size(kStarPortRows));
}

void addCommandCenterClass()
{
    static std::vector<luaL_Reg> rows;
    rows.clear();
    appendBuildingMethodSet<CommandCenter>(rows);
    rows.push_back({"getInfo_productionSpeedCoef", center_getInfo_productionSpeedCoef});
    appendCommandCenterResearchSet(rows);
    luaZyr::addLuaClass(luaZyr::LuaType<CommandCenter>::luaClass(), rows.data(), uint32_t(rows.size()));
}

void appendStarBaseStarPortRows(std::vector<luaL_Reg>& rows)
{
    using R = Rows<selfBase>;
    const luaL_Reg own[] = {
        {"getUnitProductionTime", R::unitTime<&StarBase::getUnitProductionTime>},
        {"getUnitProductionTimeForCrystalsCost", R::unitTime<&StarBase::getUnitProductionTimeForCrystalsCost>},
        {"getStarPortShipUpgradeTime", R::byValue<&StarBase::getStarPortShipUpgradeTime>},
        {"getStarportsCount", R::getStarportsCount},
        {"getStarportAtIndex", R::getStarportAtIndex},
    };
    rows.insert(rows.end(), std::begin(own), std::end(own));
}

void appendStarBaseHelperStarPortRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass)
{
    gHelperClass = &helperClass;
    using R = Rows<helperBase>;
    const luaL_Reg own[] = {
        {"convertToUnitsProductionTimeWithCommandCenter",
         R::byValue<&StarBase::convertToUnitsProductionTimeWithCommandCenter>},
        {"getStarportsCount", R::getStarportsCount},
        {"getStarportAtIndex", R::getStarportAtIndex},
        {"getUnitProductionTimeForCrystalsCost", R::unitTime<&StarBase::getUnitProductionTimeForCrystalsCost>},
        {"getUnitProductionTime", R::unitTime<&StarBase::getUnitProductionTime>},
        {"getStarPortShipUpgradeCost", R::byValue<&StarBase::getStarPortShipUpgradeCost>},
        {"getStarPortShipUpgradeTime", R::byValue<&StarBase::getStarPortShipUpgradeTime>},
    };
    rows.insert(rows.end(), std::begin(own), std::end(own));
}
}  // namespace lua_support
