/*
 * Builds the script classes of the space buildings and hands building objects to scripts under
 * them. Registration joins the common Building methods with a class's own rows, gives the list to
 * the Lua registrar and keeps it in registeredRows, where spaceClassMethods finds it by name. The
 * row functions are mostly templates taking the C++ function as a parameter, so one body serves
 * many methods. At run time pushSpaceBuilding picks the class from the building's type, and the
 * script's calls then arrive at those row functions, which recover the object from argument 1.
 */
#include "tools/lua_support/SpaceBuildingsSupport.h"

#include "tools/lua_support/StarBaseSupportBuildings.h"

#include <iterator>
#include <string>
#include <utility>

ZYR_LUA_CLASS(gameAPI::SpaceShuttle, "SpaceShuttle")
ZYR_LUA_CLASS(gameAPI::AmplifyingTower, "AmplifyingTower")
ZYR_LUA_CLASS(gameAPI::HelicopterPlatform, "HelicopterPlatform")
ZYR_LUA_CLASS(gameAPI::SpacePlatform, "SpacePlatform")
ZYR_LUA_CLASS(gameAPI::SpaceHeadquarters, "SpaceHeadquarters")
ZYR_LUA_CLASS(gameAPI::SpaceAntimatterEnergyGenerator, "SpaceAntimatterEnergyGenerator")
ZYR_LUA_CLASS(gameAPI::SpaceAntimatterTitanGenerator, "SpaceAntimatterTitanGenerator")
ZYR_LUA_CLASS(gameAPI::AntimatterStorage, "AntimatterStorage")
ZYR_LUA_CLASS(gameAPI::CorporateHQ, "CorporateHQ")

namespace lua_support
{
namespace
{
using namespace gameAPI::buildings;
using gameAPI::CorporateHQ;
using gameAPI::HelicopterPlatform;
using gameAPI::SpaceConcentrateMine;
using gameAPI::SpaceShuttle;
using luaZyr::fromLua;
using luaZyr::toLua;

// Each class's rows as registered, by class name (the registrar adds __gc).
std::vector<std::pair<std::string, std::vector<luaL_Reg>>>& registeredRows()
{
    // A local static, so it is ready however early the first registration comes. Adding a class
    // can move the entries, so a reference got from spaceClassMethods holds only until the next
    // registration.
    static std::vector<std::pair<std::string, std::vector<luaL_Reg>>> sRows;
    return sRows;
}

// A building class: the Building method set, then its own rows, kept.
template <class T>
void registerSpaceClass(const luaL_Reg* own, size_t count)
{
    // The rows are copied into this vector, so callers may pass a local array that dies after the
    // call.
    std::vector<luaL_Reg> rows;
    appendBuildingMethodSet<T>(rows);
    // A class with nothing of its own passes null and 0, and gets just the Building set.
    if (own)
        rows.insert(rows.end(), own, own + count);
    luaZyr::addLuaClass(luaZyr::LuaType<T>::luaClass(), rows.data(), uint32_t(rows.size()));
    // Moved only after the registrar has read them. The move hands over the same heap buffer, so
    // the pointer passed above still points at live rows.
    registeredRows().emplace_back(luaZyr::LuaType<T>::luaClass().getName(), std::move(rows));
}

// ---- SpaceConcentrateMine: static lookups of a run's price ----

luaZyr::LuaClass& concentrateMineClass()
{
    static luaZyr::LuaClass sClass("SpaceConcentrateMine");
    return sClass;
}
// Lookup is a template argument because a Lua C function receives only the state; each lookup thus
// becomes a separate function with no upvalue to carry it.
template <int32_t (*Lookup)(int32_t, int32_t)>
int concentrateInfo(lua_State* L)
{
    // There are no objects of this class, so argument 1 must be the class itself and the two
    // lookup arguments are 2 and 3.
    concentrateMineClass().checkOwnSelf(L);
    return toLua(L, Lookup(fromLua<int>(L, 2), fromLua<int>(L, 3)));
}
const luaL_Reg kConcentrateMineMethods[] = {
    {"getInfo_concentrateCost", concentrateInfo<&SpaceConcentrateMine::getConcentrateCost>},
    {"getInfo_concentrateResource", concentrateInfo<&SpaceConcentrateMine::getConcentrateResource>},
};

// ---- SpaceShuttle: the configuration of a level, on the object or the class table ----

template <auto Reader>
int shuttleInfo(lua_State* L)
{
    // Called for its check alone; the result is dropped because Reader is a static function that
    // needs only the level from argument 2.
    baseSelf<SpaceShuttle>(L);
    return toLua(L, Reader(fromLua<int>(L, 2)));
}
const luaL_Reg kShuttleInfoRows[] = {
    {"getInfo_unitsCapacity", shuttleInfo<&SpaceShuttle::getUnitsCapacity>},
    {"getInfo_techsCapacity", shuttleInfo<&SpaceShuttle::getTechsCapacity>},
    {"getInfo_heroesCapacity", shuttleInfo<&SpaceShuttle::getHeroesCapacity>},
    {"getInfo_productionTechSpeedCoef", shuttleInfo<&SpaceShuttle::getProductionTechSpeedCoef>},
    {"getInfo_heroesSlotRequirementLevel", shuttleInfo<&SpaceShuttle::getHeroesSlotRequirementLevel>},
};

// ---- The antimatter generators' runs ----

template <class T, auto Query>
int generatorQuery(lua_State* L)
{
    // Query points to a SpaceConcentrateMine member but is applied to a T, so T must derive from
    // SpaceConcentrateMine. The same body serves questions and actions such as
    // startConcentratingProcess, whose result also goes back to the script.
    return toLua(L, (buildingSelf<T>(L)->*Query)());
}
// One table per generator class, since each entry must check and cast self to that very class.
template <class T>
constexpr luaL_Reg kConcentrateRows[] = {
    {"canStartConcentratingProcess", generatorQuery<T, &SpaceConcentrateMine::canStartConcentratingProcess>},
    {"startConcentratingProcess", generatorQuery<T, &SpaceConcentrateMine::startConcentratingProcess>},
    {"isConcentrating", generatorQuery<T, &SpaceConcentrateMine::isConcentrating>},
    {"canFinishConcentrating", generatorQuery<T, &SpaceConcentrateMine::canFinishConcentrating>},
    {"getConcentrationRemainedTime", generatorQuery<T, &SpaceConcentrateMine::getConcentrationRemainedTime>},
    {"getNumCrystalsForFinishConcentrating",
     generatorQuery<T, &SpaceConcentrateMine::getNumCrystalsForFinishConcentrating>},
    {"finishConcentratingProcess", generatorQuery<T, &SpaceConcentrateMine::finishConcentratingProcess>},
    {"canConcentrateInstantly", generatorQuery<T, &SpaceConcentrateMine::canConcentrateInstantly>},
    {"getNumCrystalsForConcentrateInstantly",
     generatorQuery<T, &SpaceConcentrateMine::getNumCrystalsForConcentrateInstantly>},
    {"concentrateInstantly", generatorQuery<T, &SpaceConcentrateMine::concentrateInstantly>},
};

template <class T>
void registerGeneratorClass()
{
    // The final order is the Building set, the mine rows, then the concentration rows.
    std::vector<luaL_Reg> own;
    appendMineRows<T>(own);
    own.insert(own.end(), std::begin(kConcentrateRows<T>), std::end(kConcentrateRows<T>));
    registerSpaceClass<T>(own.data(), own.size());
}

// ---- The helicopter platform's boost ----

int helipad_getBoostLimitedTime(lua_State* L)
{
    return toLua(L, buildingSelf<HelicopterPlatform>(L)->getBoostLimitedTime());
}
int helipad_getBoostTotalTime(lua_State* L)
{
    // The total time is static, so the result of baseSelf isn't used; the limited time above
    // belongs to one platform and needs the object.
    baseSelf<HelicopterPlatform>(L);
    return toLua(L, HelicopterPlatform::getBoostTotalTime());
}
const luaL_Reg kHelipadRows[] = {
    {"getBoostLimitedTime", helipad_getBoostLimitedTime},
    {"getBoostTotalTime", helipad_getBoostTotalTime},
};

// ---- The corporation headquarters' reinforcements ----

template <auto Query>
int corpQuery(lua_State* L)
{
    return toLua(L, (buildingSelf<CorporateHQ>(L)->*Query)());
}
template <auto Query>
int corpIndexQuery(lua_State* L)
{
    // Self is resolved before the index is read, so a wrong first argument is dealt with first.
    CorporateHQ* self = buildingSelf<CorporateHQ>(L);
    return toLua(L, (self->*Query)(fromLua<int>(L, 2)));
}
int corp_addReinforcement(lua_State* L)
{
    CorporateHQ* self = buildingSelf<CorporateHQ>(L);
    const int type = fromLua<int>(L, 2);
    // A unit type outside the table is the count of types, which no unit has.
    const int32_t unitType = type >= 0 && type < gameAPI::units::numUnitTypes ? type : gameAPI::units::numUnitTypes;
    // Level and count pass through as given; only the type is mapped. A type of -1 thus reaches
    // addReinforcement as numUnitTypes, and the script still gets that method's own answer.
    const int level = fromLua<int>(L, 3);
    const int count = fromLua<int>(L, 4);
    return toLua(L, self->addReinforcement(unitType, level, count));
}
int corp_getInfo_reinforcementCapacity(lua_State* L)
{
    baseSelf<CorporateHQ>(L);
    return toLua(L, CorporateHQ::getInfo_reinforcementCapacity(fromLua<int>(L, 2)));
}
// One row differs in name from its C++ method: getReinforcementsPlacesCount returns getUsedPlaces,
// the places taken, while getCapacity gives the limit. The three rows built on corpIndexQuery take
// an index as argument 2.
const luaL_Reg kCorporateHQRows[] = {
    {"getCapacity", corpQuery<&CorporateHQ::getCapacity>},
    {"getReinforcementsPlacesCount", corpQuery<&CorporateHQ::getUsedPlaces>},
    {"getReinforcementsCount", corpQuery<&CorporateHQ::getReinforcementsCount>},
    {"getReinforcementUnitType", corpIndexQuery<&CorporateHQ::getReinforcementUnitType>},
    {"getReinforcementUnitLevel", corpIndexQuery<&CorporateHQ::getReinforcementUnitLevel>},
    {"getReinforcementUnitCount", corpIndexQuery<&CorporateHQ::getReinforcementUnitCount>},
    {"addReinforcement", corp_addReinforcement},
    {"getInfo_reinforcementCapacity", corp_getInfo_reinforcementCapacity},
};

int spaceHq_canDecreaseLevel(lua_State* L)
{
    return toLua(L, buildingSelf<gameAPI::SpaceHeadquarters>(L)->canDecreaseLevel());
}
}  // namespace

void addSpaceConcentrateMineClass()
{
    // Registered directly and not through registerSpaceClass, which would add Building methods
    // that need an object. The rows are still recorded, so spaceClassMethods knows this class too.
    luaZyr::addLuaClass(concentrateMineClass(), kConcentrateMineMethods, uint32_t(std::size(kConcentrateMineMethods)));
    registeredRows().emplace_back(
        concentrateMineClass().getName(),
        std::vector<luaL_Reg>(std::begin(kConcentrateMineMethods), std::end(kConcentrateMineMethods)));
}

void addSpaceShuttleClass()
{
    // Copied into a vector because the production sets are appended behind the level lookups.
    std::vector<luaL_Reg> own(std::begin(kShuttleInfoRows), std::end(kShuttleInfoRows));
    appendShuttleUnitRows(own);
    appendShuttleTechRows(own);
    registerSpaceClass<SpaceShuttle>(own.data(), own.size());
}

void addSpaceBuildingClasses()
{
    registerSpaceClass<gameAPI::AmplifyingTower>(nullptr, 0);
    registerSpaceClass<HelicopterPlatform>(kHelipadRows, std::size(kHelipadRows));
    registerSpaceClass<gameAPI::SpacePlatform>(nullptr, 0);
    // The headquarters gathers its rows from three places: storage, research, and the one method
    // defined here.
    std::vector<luaL_Reg> hq;
    appendStorageRows<gameAPI::SpaceHeadquarters>(hq);
    appendSpaceHeadquartersResearchSet(hq);
    hq.push_back({"canDecreaseLevel", spaceHq_canDecreaseLevel});
    registerSpaceClass<gameAPI::SpaceHeadquarters>(hq.data(), hq.size());
    registerGeneratorClass<gameAPI::SpaceAntimatterEnergyGenerator>();
    registerGeneratorClass<gameAPI::SpaceAntimatterTitanGenerator>();
    std::vector<luaL_Reg> storage;
    appendStorageRows<gameAPI::AntimatterStorage>(storage);
    registerSpaceClass<gameAPI::AntimatterStorage>(storage.data(), storage.size());
    registerSpaceClass<CorporateHQ>(kCorporateHQRows, std::size(kCorporateHQRows));
}

// Returns a reference in both cases, to the kept rows or to a static empty list, so there is
// nothing to free. The search is linear and the first entry with the name wins.
const std::vector<luaL_Reg>& spaceClassMethods(const char* className)
{
    static const std::vector<luaL_Reg> kNone;
    for (const auto& [name, rows] : registeredRows())
        if (className && name == className)
            return rows;
    return kNone;
}

bool pushSpaceBuilding(lua_State* L, gameAPI::Building* building)
{
    // The null test comes before the type is asked for; -1 stands for no building.
    switch (building ? building->getBuildingType() : -1)
    {
    case btCorporateHQ:
        // The cast is unchecked, so each case label must name the type of building that the cast
        // assumes. A result of 1 from pushBuildingAs counts as success.
        return pushBuildingAs(L, static_cast<CorporateHQ*>(building)) == 1;
    case btAmplifyingTower:
    // Both tower types share one script class.
    case btSpaceAmplifyingTower:
        return pushBuildingAs(L, static_cast<gameAPI::AmplifyingTower*>(building)) == 1;
    case btHelicopterPlatform:
        return pushBuildingAs(L, static_cast<HelicopterPlatform*>(building)) == 1;
    case btSpaceShuttle:
        return pushBuildingAs(L, static_cast<SpaceShuttle*>(building)) == 1;
    case btSpacePlatform:
        return pushBuildingAs(L, static_cast<gameAPI::SpacePlatform*>(building)) == 1;
    // The TT type is the titan generator and the TE type below the energy one; swapping them would
    // compile but cast to the wrong class.
    case btGenerator_TT_am:
        return pushBuildingAs(L, static_cast<gameAPI::SpaceAntimatterTitanGenerator*>(building)) == 1;
    case btGenerator_TE_am:
        return pushBuildingAs(L, static_cast<gameAPI::SpaceAntimatterEnergyGenerator*>(building)) == 1;
    case btAntimatterStorage:
        return pushBuildingAs(L, static_cast<gameAPI::AntimatterStorage*>(building)) == 1;
    case btSpaceHeadquarters:
        return pushBuildingAs(L, static_cast<gameAPI::SpaceHeadquarters*>(building)) == 1;
    default:
        return false;
    }
}
}  // namespace lua_support
