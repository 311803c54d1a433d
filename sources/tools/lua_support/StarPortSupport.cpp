#include "tools/lua_support/StarPortSupport.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "tools/lua_support/SpaceBuildingsSupport.h"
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

UnitProducer& producerOf(StarPort* port)
{
    return port->getUnitProducer();
}
UnitProducer& producerOf(gameAPI::SpaceShuttle* shuttle)
{
    return shuttle->getUnitProducer();
}
template <class B>
UnitProducer& producer(lua_State* L)
{
    return producerOf(buildingSelf<B>(L));
}

// ---- The unit production set, of the building class B ----
template <class B, auto Query>
int producerQuery(lua_State* L)
{
    return toLua(L, callMember<Query>(producer<B>(L)));
}
template <class B, auto Query>
int producerIndexQuery(lua_State* L)
{
    UnitProducer& self = producer<B>(L);
    return toLua(L, callMember<Query>(self, fromLua<int>(L, 2)));
}
template <class B, auto Change>
int producerTypeCount(lua_State* L)
{
    UnitProducer& self = producer<B>(L);
    const int32_t type = unitTypeArg(L, 2);
    return toLua(L, callMember<Change>(self, type, fromLua<int>(L, 3)));
}
template <class B>
int units_getProductionRemainedTime(lua_State* L)
{
    UnitProducer& self = producer<B>(L);
    return toLua(L, self.getProcess() ? self.getProductionRemainedTime() : 0.0f);
}
template <class B>
int units_getProductionRemainedTimeForCrystalsCost(lua_State* L)
{
    UnitProducer& self = producer<B>(L);
    return toLua(L, float(self.getProcess() ? self.getProductionRemainedTimeForCrystalsCost() : 0));
}
template <class B>
int units_getProductionTotalTime(lua_State* L)
{
    return toLua(L, float(producer<B>(L).getProductionTotalTime()));
}
template <class B>
int units_getStoredIndex(lua_State* L)
{
    UnitProducer& self = producer<B>(L);
    return toLua(L, self.getStoredIndex(fromLua<int>(L, 2)));
}
template <class B, auto Query>
int unitsIfProcess(lua_State* L)
{
    UnitProducer& self = producer<B>(L);
    return toLua(L, self.getProcess() ? callMember<Query>(self) : 0);
}

// The shuttle's rows of the set, in its own order.
using gameAPI::SpaceShuttle;
const luaL_Reg kShuttleUnitRows[] = {
    {"units_hasProduction", producerQuery<SpaceShuttle, &UnitProducer::hasProduction>},
    {"units_isProductionInProgress", producerQuery<SpaceShuttle, &UnitProducer::isProductionInProgress>},
    {"units_getProductionTotalTime", units_getProductionTotalTime<SpaceShuttle>},
    {"units_getProductionRemainedTime", units_getProductionRemainedTime<SpaceShuttle>},
    {"units_getProductionRemainedTimeForCrystalsCost", units_getProductionRemainedTimeForCrystalsCost<SpaceShuttle>},
    {"units_getProductionCurrentPercent", unitsIfProcess<SpaceShuttle, &UnitProducer::getProductionCurrentPercent>},
    {"units_getProductionCurrentRemainedTime",
     unitsIfProcess<SpaceShuttle, &UnitProducer::getProductionCurrentRemainedTime>},
    {"units_getProductionCurrentType", producerQuery<SpaceShuttle, &UnitProducer::getProductionCurrentType>},
    {"units_getProductionNumGroups", producerQuery<SpaceShuttle, &UnitProducer::getProductionNumGroups>},
    {"units_getProductionType", producerIndexQuery<SpaceShuttle, &UnitProducer::getProductionType>},
    {"units_getProductionCount", producerIndexQuery<SpaceShuttle, &UnitProducer::getProductionCount>},
    {"units_canAddToProduction", producerTypeCount<SpaceShuttle, &UnitProducer::canAddToProduction>},
    {"units_addToProduction", producerTypeCount<SpaceShuttle, &UnitProducer::addToProduction>},
    {"units_removeFromProduction", producerTypeCount<SpaceShuttle, &UnitProducer::removeFromProduction>},
    {"units_canFinishProduction", producerQuery<SpaceShuttle, &UnitProducer::canFinishProduction>},
    {"units_getNumCrystalsForFinishProduction",
     producerQuery<SpaceShuttle, &UnitProducer::getNumCrystalsForFinishProduction>},
    {"units_finishProduction", producerQuery<SpaceShuttle, &UnitProducer::finishProduction>},
    {"units_getTotalCapacity", producerQuery<SpaceShuttle, &UnitProducer::getTotalCapacity>},
    {"units_getTotalFreeSpace", producerQuery<SpaceShuttle, &UnitProducer::getTotalFreeSpace>},
    {"units_getNumStoredGroups", producerQuery<SpaceShuttle, &UnitProducer::getNumStoredGroups>},
    {"units_getStoredSpaceSize", producerQuery<SpaceShuttle, &UnitProducer::getStoredSpaceSize>},
    {"units_getStoredIndex", units_getStoredIndex<SpaceShuttle>},
    {"units_getStoredCount", producerIndexQuery<SpaceShuttle, &UnitProducer::getStoredCount>},
    {"units_removeFromStore", producerTypeCount<SpaceShuttle, &UnitProducer::removeFromStore>},
};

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
    {"units_isProductionInProgress", producerQuery<StarPort, &UnitProducer::isProductionInProgress>},
    {"getStartTime", portQuery<&StarPort::getStartTime>},
    {"units_hasProduction", producerQuery<StarPort, &UnitProducer::hasProduction>},
    {"units_getProductionTotalTime", units_getProductionTotalTime<StarPort>},
    {"units_getProductionRemainedTime", units_getProductionRemainedTime<StarPort>},
    {"units_getProductionRemainedTimeForCrystalsCost", units_getProductionRemainedTimeForCrystalsCost<StarPort>},
    {"units_getProductionCurrentPercent", unitsIfProcess<StarPort, &UnitProducer::getProductionCurrentPercent>},
    {"units_getProductionCurrentRemainedTime",
     unitsIfProcess<StarPort, &UnitProducer::getProductionCurrentRemainedTime>},
    {"units_getProductionCurrentType", producerQuery<StarPort, &UnitProducer::getProductionCurrentType>},
    {"units_getProductionNumGroups", producerQuery<StarPort, &UnitProducer::getProductionNumGroups>},
    {"units_getProductionType", producerIndexQuery<StarPort, &UnitProducer::getProductionType>},
    {"units_getProductionCount", producerIndexQuery<StarPort, &UnitProducer::getProductionCount>},
    {"units_canAddToProduction", producerTypeCount<StarPort, &UnitProducer::canAddToProduction>},
    {"units_addToProduction", producerTypeCount<StarPort, &UnitProducer::addToProduction>},
    {"units_removeFromProduction", producerTypeCount<StarPort, &UnitProducer::removeFromProduction>},
    {"units_canFinishProduction", producerQuery<StarPort, &UnitProducer::canFinishProduction>},
    {"units_getNumCrystalsForFinishProduction",
     producerQuery<StarPort, &UnitProducer::getNumCrystalsForFinishProduction>},
    {"units_finishProduction", producerQuery<StarPort, &UnitProducer::finishProduction>},
    {"units_getTotalCapacity", producerQuery<StarPort, &UnitProducer::getTotalCapacity>},
    {"units_getTotalFreeSpace", producerQuery<StarPort, &UnitProducer::getTotalFreeSpace>},
    {"units_getNumStoredGroups", producerQuery<StarPort, &UnitProducer::getNumStoredGroups>},
    {"units_getStoredSpaceSize", producerQuery<StarPort, &UnitProducer::getStoredSpaceSize>},
    {"units_getStoredIndex", units_getStoredIndex<StarPort>},
    {"units_getStoredCount", producerIndexQuery<StarPort, &UnitProducer::getStoredCount>},
    {"units_removeFromStore", producerTypeCount<StarPort, &UnitProducer::removeFromStore>},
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
        luaZyr::answerWithoutObject(L);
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

// The base's first space shuttle, or null.
SpaceShuttle* firstShuttle(const StarBase& base)
{
    const std::vector<gameAPI::Building*>* list = base.getBuildingsOfType(gameAPI::buildings::btSpaceShuttle);
    return list && !list->empty() ? static_cast<SpaceShuttle*>(list->front()) : nullptr;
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
    static int getCorporateHQ(lua_State* L) { return pushBuildingAs(L, Base(L).getCorporateHQ()); }
    static int getSpaceShuttleUID(lua_State* L)
    {
        const SpaceShuttle* shuttle = firstShuttle(Base(L));
        return toLua(L, shuttle ? int32_t(shuttle->getUID()) : -1);
    }
    static int getSpaceShuttle(lua_State* L) { return pushBuildingAs(L, firstShuttle(Base(L))); }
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
        {"getCorporateHQ", R::getCorporateHQ},
        {"getSpaceShuttleUID", R::getSpaceShuttleUID},
        {"getSpaceShuttle", R::getSpaceShuttle},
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
        {"getSpaceShuttleUID", R::getSpaceShuttleUID},
        {"getSpaceShuttle", R::getSpaceShuttle},
        {"getUnitProductionTimeForCrystalsCost", R::unitTime<&StarBase::getUnitProductionTimeForCrystalsCost>},
        {"getUnitProductionTime", R::unitTime<&StarBase::getUnitProductionTime>},
        {"getStarPortShipUpgradeCost", R::byValue<&StarBase::getStarPortShipUpgradeCost>},
        {"getStarPortShipUpgradeTime", R::byValue<&StarBase::getStarPortShipUpgradeTime>},
    };
    rows.insert(rows.end(), std::begin(own), std::end(own));
}
void appendShuttleUnitRows(std::vector<luaL_Reg>& rows)
{
    rows.insert(rows.end(), std::begin(kShuttleUnitRows), std::end(kShuttleUnitRows));
}
}  // namespace lua_support
