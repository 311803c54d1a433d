#include "tools/lua_support/TechLogicLuaSupport.h"

#include "core/Log.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/update_logic/techs_logic/TechKinds.h"
#include "lua/LuaZyrEngineExport.h"
#include "tools/lua_support/LogicBindings.h"

#include <algorithm>
#include <cstring>
#include <vector>

ZYR_LOGIC_HANDLE(TechHandle, TechUpdateLogic, "TechUpdateLogic")
ZYR_LOGIC_HANDLE(KineticArmorHandle, techs_logic::KineticArmorUpdateLogic, "KineticArmorUpdateLogic")
ZYR_LOGIC_HANDLE(AirStrikeHandle, techs_logic::AirStrikeUpdateLogic, "AirStrikeUpdateLogic")
ZYR_LOGIC_HANDLE(EarthquakeHandle, techs_logic::EarthquakeUpdateLogic, "EarthquakeUpdateLogic")
ZYR_LOGIC_HANDLE(FuryHandle, techs_logic::FuryUpdateLogic, "FuryUpdateLogic")
ZYR_LOGIC_HANDLE(EmpStrikeHandle, techs_logic::EmpStrikeUpdateLogic, "EmpStrikeUpdateLogic")
ZYR_LOGIC_HANDLE(NanoHealHandle, techs_logic::NanoHealUpdateLogic, "NanoHealUpdateLogic")
ZYR_LOGIC_HANDLE(TeleportHandle, techs_logic::TeleportUpdateLogic, "TeleportUpdateLogic")
ZYR_LOGIC_HANDLE(EnergyShieldHandle, techs_logic::EnergyShieldUpdateLogic, "EnergyShieldUpdateLogic")
ZYR_LOGIC_HANDLE(DurtyBombHandle, techs_logic::DurtyBombUpdateLogic, "DurtyBombUpdateLogic")
ZYR_LOGIC_HANDLE(HackingHandle, techs_logic::HackingUpdateLogic, "HackingUpdateLogic")

namespace lua_support
{
namespace
{
using namespace techs_logic;

using logic_binding::classOf;

template <class H, auto Fn>
constexpr lua_CFunction m = logic_binding::kindMethod<H, Fn, logic_binding::TypedArgs>;

// "addTarget": the target's registry reference is the one its scene object
// keeps for its own table. Anything but a table of a building's or a
// defending hero's scene object adds nothing and is logged once.
template <class H>
int t_addTarget(lua_State* L)
{
    auto* tech = logic_binding::kindSelf<H>(L);
    if (!lua_istable(L, 2))
    {
        ZYR_LOG_WARNING("addTarget: %s is no scene object's table\n", luaL_typename(L, 2));
        return 0;
    }
    if (!tech->addTarget(luaZyr::makeRegistryRef(L, 2)))
        ZYR_LOG_WARNING("addTarget: no target of %s for that object\n", classOf<H>().getName());
    return 0;
}

// The placement check needs no logic: it also works on the class table.
int teleport_isCanPlaceTeleportHere(lua_State* L)
{
    classOf<TeleportHandle>().checkOwnSelf(L);
    const Vec2 cell = luaZyr::fromLua<Vec2>(L, 2);
    return luaZyr::toLua(L, TeleportUpdateLogic::isCanPlaceTeleportHere(cell, luaZyr::fromLua<float>(L, 3)));
}

// Ignores its object.
int tech_hasAliveTech(lua_State* L)
{
    return luaZyr::toLua(L, TechUpdateLogic::hasAliveTech(luaZyr::fromLua<int>(L, 2)));
}

// The methods every kind has, in their registered order; the base class
// has those not named in `without` and its own.
template <class H>
std::vector<luaL_Reg> sharedMethods(std::vector<luaL_Reg> own, std::initializer_list<const char*> without = {})
{
    using K = typename H::Kind;
    const luaL_Reg all[] = {
        {"setUID", m<H, &K::setUID>},
        {"setType", m<H, &K::setType>},
        {"setLevel", m<H, &K::setLevel>},
        {"getLevel", m<H, &K::getLevel>},
        {"start", m<H, &K::start>},
        {"end", m<H, &K::end>},
        {"forceEnd", m<H, &K::forceEnd>},
        {"setRange", m<H, &K::setRange>},
        {"setLiveTime", m<H, &K::setLiveTime>},
        {"getRange", m<H, &K::getRange>},
        {"getLiveTime", m<H, &K::getLiveTime>},
        {"getCenterPosition", m<H, &K::getCenterPosition>},
        {"getTechType", m<H, &K::getTechType>},
        {"setState", m<H, &K::setState>},
        {"setPosition", m<H, &K::setPosition>},
    };
    std::vector<luaL_Reg> methods;
    for (const luaL_Reg& entry : all)
        if (std::none_of(without.begin(), without.end(), [&](const char* name) { return !strcmp(name, entry.name); }))
            methods.push_back(entry);
    methods.insert(methods.end(), own.begin(), own.end());
    return methods;
}

// ---- Creators on the scene object: the old logic goes first.

template <class H>
int obj_create(lua_State* L)
{
    return logic_binding::createOn(
        L, classOf<H>(), [](GamePosition* footprint) { return TechUpdateLogic::create<typename H::Kind>(footprint); });
}

template <class H>
void addKind(const char* creator, std::vector<luaL_Reg> own)
{
    std::vector<luaL_Reg> methods = sharedMethods<H>(std::move(own));
    luaZyr::addLuaClass(luaZyr::LuaType<H>::luaClass(), methods.data(), uint32_t(methods.size()));
    luaZyr::LuaType<GameLuaObject>::luaClass().addLuaMethod(creator, obj_create<H>);
}

template <class H>
void addStriker(const char* creator)
{
    addKind<H>(creator, {{"addTarget", t_addTarget<H>}});
}
}  // namespace

void addTechLogicBindings()
{
    std::vector<luaL_Reg> base = sharedMethods<TechHandle>(
        {{"hasAliveTech", tech_hasAliveTech}}, {"getLevel", "forceEnd", "getRange", "getLiveTime", "setPosition"});
    luaZyr::addLuaClass(luaZyr::LuaType<TechHandle>::luaClass(), base.data(), uint32_t(base.size()));
    addKind<KineticArmorHandle>("createKineticArmorUpdateLogic", {});
    addStriker<AirStrikeHandle>("createAirStrikeUpdateLogic");
    addStriker<EarthquakeHandle>("createEarthquakeUpdateLogic");
    addKind<FuryHandle>("createFuryUpdateLogic", {});
    addStriker<EmpStrikeHandle>("createEmpStrikeUpdateLogic");
    addKind<NanoHealHandle>("createNanoHealUpdateLogic", {});
    addKind<TeleportHandle>("createTeleportUpdateLogic", {{"isCanPlaceTeleportHere", teleport_isCanPlaceTeleportHere}});
    addKind<EnergyShieldHandle>("createEnergyShieldUpdateLogic", {});
    addStriker<DurtyBombHandle>("createDurtyBombUpdateLogic");
    addStriker<HackingHandle>("createHackingUpdateLogic");
}
}  // namespace lua_support
