#include "tools/lua_support/TechLogicLuaSupport.h"

#include "core/Log.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/update_logic/techs_logic/TechKinds.h"
#include "lua/LuaZyrEngineExport.h"
#include "tools/lua_support/LogicBindings.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
struct TechHandle;
struct KineticArmorHandle;
struct AirStrikeHandle;
struct EarthquakeHandle;
struct FuryHandle;
struct EmpStrikeHandle;
struct NanoHealHandle;
struct TeleportHandle;
struct EnergyShieldHandle;
struct DurtyBombHandle;
struct HackingHandle;
}  // namespace

ZYR_LUA_TYPE(TechHandle)
ZYR_LUA_TYPE(KineticArmorHandle)
ZYR_LUA_TYPE(AirStrikeHandle)
ZYR_LUA_TYPE(EarthquakeHandle)
ZYR_LUA_TYPE(FuryHandle)
ZYR_LUA_TYPE(EmpStrikeHandle)
ZYR_LUA_TYPE(NanoHealHandle)
ZYR_LUA_TYPE(TeleportHandle)
ZYR_LUA_TYPE(EnergyShieldHandle)
ZYR_LUA_TYPE(DurtyBombHandle)
ZYR_LUA_TYPE(HackingHandle)
ZYR_LUA_CLASS(TechHandle, "TechUpdateLogic")
ZYR_LUA_CLASS(KineticArmorHandle, "KineticArmorUpdateLogic")
ZYR_LUA_CLASS(AirStrikeHandle, "AirStrikeUpdateLogic")
ZYR_LUA_CLASS(EarthquakeHandle, "EarthquakeUpdateLogic")
ZYR_LUA_CLASS(FuryHandle, "FuryUpdateLogic")
ZYR_LUA_CLASS(EmpStrikeHandle, "EmpStrikeUpdateLogic")
ZYR_LUA_CLASS(NanoHealHandle, "NanoHealUpdateLogic")
ZYR_LUA_CLASS(TeleportHandle, "TeleportUpdateLogic")
ZYR_LUA_CLASS(EnergyShieldHandle, "EnergyShieldUpdateLogic")
ZYR_LUA_CLASS(DurtyBombHandle, "DurtyBombUpdateLogic")
ZYR_LUA_CLASS(HackingHandle, "HackingUpdateLogic")

namespace lua_support
{
namespace
{
using namespace techs_logic;

template <class Kind>
struct HandleOf;
#define TECH_HANDLE(Kind, Handle) \
    template <>                   \
    struct HandleOf<Kind>         \
    {                             \
        using type = Handle;      \
    };
TECH_HANDLE(TechUpdateLogic, TechHandle)
TECH_HANDLE(KineticArmorUpdateLogic, KineticArmorHandle)
TECH_HANDLE(AirStrikeUpdateLogic, AirStrikeHandle)
TECH_HANDLE(EarthquakeUpdateLogic, EarthquakeHandle)
TECH_HANDLE(FuryUpdateLogic, FuryHandle)
TECH_HANDLE(EmpStrikeUpdateLogic, EmpStrikeHandle)
TECH_HANDLE(NanoHealUpdateLogic, NanoHealHandle)
TECH_HANDLE(TeleportUpdateLogic, TeleportHandle)
TECH_HANDLE(EnergyShieldUpdateLogic, EnergyShieldHandle)
TECH_HANDLE(DurtyBombUpdateLogic, DurtyBombHandle)
TECH_HANDLE(HackingUpdateLogic, HackingHandle)
#undef TECH_HANDLE

template <class Kind>
const luaZyr::LuaClass& classOf()
{
    return luaZyr::LuaType<typename HandleOf<Kind>::type>::luaClass();
}

template <class Kind>
Kind* self(lua_State* L)
{
    return logic_binding::liveSelf<Kind>(L, classOf<Kind>());
}

template <class K, auto Fn>
constexpr lua_CFunction m = logic_binding::method<&self<K>, Fn, logic_binding::TypedArgs>;

// "addTarget": the target's registry reference is the one its scene object
// keeps for its own table. Anything but a table of a building's or a
// defending hero's scene object adds nothing and is logged once.
template <class K>
int t_addTarget(lua_State* L)
{
    K* tech = self<K>(L);
    if (!lua_istable(L, 2))
    {
        ZYR_LOG_WARNING("addTarget: %s is no scene object's table\n", luaL_typename(L, 2));
        return 0;
    }
    if (!tech->addTarget(luaZyr::makeRegistryRef(L, 2)))
        ZYR_LOG_WARNING("addTarget: no target of %s for that object\n", classOf<K>().getName());
    return 0;
}

// The placement check needs no logic: it also works on the class table.
int teleport_isCanPlaceTeleportHere(lua_State* L)
{
    classOf<TeleportUpdateLogic>().checkOwnSelf(L);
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
template <class K>
std::vector<luaL_Reg> sharedMethods(std::vector<luaL_Reg> own, std::initializer_list<const char*> without = {})
{
    const luaL_Reg all[] = {
        {"setUID", m<K, &K::setUID>},
        {"setType", m<K, &K::setType>},
        {"setLevel", m<K, &K::setLevel>},
        {"getLevel", m<K, &K::getLevel>},
        {"start", m<K, &K::start>},
        {"end", m<K, &K::end>},
        {"forceEnd", m<K, &K::forceEnd>},
        {"setRange", m<K, &K::setRange>},
        {"setLiveTime", m<K, &K::setLiveTime>},
        {"getRange", m<K, &K::getRange>},
        {"getLiveTime", m<K, &K::getLiveTime>},
        {"getCenterPosition", m<K, &K::getCenterPosition>},
        {"getTechType", m<K, &K::getTechType>},
        {"setState", m<K, &K::setState>},
        {"setPosition", m<K, &K::setPosition>},
    };
    std::vector<luaL_Reg> methods;
    for (const luaL_Reg& entry : all)
        if (std::none_of(without.begin(), without.end(), [&](const char* name) { return !strcmp(name, entry.name); }))
            methods.push_back(entry);
    methods.insert(methods.end(), own.begin(), own.end());
    return methods;
}

// ---- Creators on the scene object: the old logic goes first.

template <class K>
int obj_create(lua_State* L)
{
    return logic_binding::createOn(L, classOf<K>(), [](GamePosition* footprint) {
        return TechUpdateLogic::create<K>(footprint);
    });
}

template <class K>
void addKind(const char* creator, std::vector<luaL_Reg> own)
{
    std::vector<luaL_Reg> methods = sharedMethods<K>(std::move(own));
    luaZyr::addLuaClass(luaZyr::LuaType<typename HandleOf<K>::type>::luaClass(), methods.data(),
                        uint32_t(methods.size()));
    luaZyr::LuaType<GameLuaObject>::luaClass().addLuaMethod(creator, obj_create<K>);
}

template <class K>
void addStriker(const char* creator)
{
    addKind<K>(creator, {{"addTarget", t_addTarget<K>}});
}
}  // namespace

void addTechLogicBindings()
{
    std::vector<luaL_Reg> base = sharedMethods<TechUpdateLogic>(
        {{"hasAliveTech", tech_hasAliveTech}}, {"getLevel", "forceEnd", "getRange", "getLiveTime", "setPosition"});
    luaZyr::addLuaClass(luaZyr::LuaType<TechHandle>::luaClass(), base.data(), uint32_t(base.size()));
    addKind<KineticArmorUpdateLogic>("createKineticArmorUpdateLogic", {});
    addStriker<AirStrikeUpdateLogic>("createAirStrikeUpdateLogic");
    addStriker<EarthquakeUpdateLogic>("createEarthquakeUpdateLogic");
    addKind<FuryUpdateLogic>("createFuryUpdateLogic", {});
    addStriker<EmpStrikeUpdateLogic>("createEmpStrikeUpdateLogic");
    addKind<NanoHealUpdateLogic>("createNanoHealUpdateLogic", {});
    addKind<TeleportUpdateLogic>("createTeleportUpdateLogic",
                                 {{"isCanPlaceTeleportHere", teleport_isCanPlaceTeleportHere}});
    addKind<EnergyShieldUpdateLogic>("createEnergyShieldUpdateLogic", {});
    addStriker<DurtyBombUpdateLogic>("createDurtyBombUpdateLogic");
    addStriker<HackingUpdateLogic>("createHackingUpdateLogic");
}
}  // namespace lua_support
