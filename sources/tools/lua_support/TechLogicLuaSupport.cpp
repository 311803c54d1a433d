#include "tools/lua_support/TechLogicLuaSupport.h"

#include "core/Log.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/update_logic/techs_logic/TechKinds.h"
#include "lua/LuaZyrEngineExport.h"
#include "tools/lua_support/GameLuaObjectSupport.h"
#include "tools/lua_support/PathfingerLuaSupport.h"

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

// The live logic of argument 1, of the class's own kind; a Lua error otherwise.
template <class Kind>
Kind* self(lua_State* L)
{
    const luaZyr::LuaClass& cls = classOf<Kind>();
    cls.checkOwnSelf(L);
    auto* kind = dynamic_cast<Kind*>(liveLogicAt(L, 1, cls));
    if (!kind)
        luaL_error(L, "%s used after its logic ended", cls.getName());
    return kind;
}

float numArg(lua_State* L, int index)
{
    return luaZyr::fromLua<float>(L, index);
}

int32_t intArg(lua_State* L, int index)
{
    return luaZyr::fromLua<int>(L, index);
}

// ---- The shared method set, in its registered order.

template <class K>
int t_setUID(lua_State* L)
{
    self<K>(L)->setUID(intArg(L, 2));
    return 0;
}
template <class K>
int t_setType(lua_State* L)
{
    self<K>(L)->setType(intArg(L, 2));
    return 0;
}
template <class K>
int t_setLevel(lua_State* L)
{
    self<K>(L)->setLevel(intArg(L, 2));
    return 0;
}
template <class K>
int t_getLevel(lua_State* L)
{
    return luaZyr::toLua(L, self<K>(L)->getLevel());
}
template <class K>
int t_start(lua_State* L)
{
    self<K>(L)->start();
    return 0;
}
template <class K>
int t_end(lua_State* L)
{
    self<K>(L)->end();
    return 0;
}
template <class K>
int t_forceEnd(lua_State* L)
{
    self<K>(L)->forceEnd();
    return 0;
}
template <class K>
int t_setRange(lua_State* L)
{
    self<K>(L)->setRange(numArg(L, 2));
    return 0;
}
template <class K>
int t_setLiveTime(lua_State* L)
{
    self<K>(L)->setLiveTime(numArg(L, 2));
    return 0;
}
template <class K>
int t_getRange(lua_State* L)
{
    return luaZyr::toLua(L, self<K>(L)->getRange());
}
template <class K>
int t_getLiveTime(lua_State* L)
{
    return luaZyr::toLua(L, self<K>(L)->getLiveTime());
}
template <class K>
int t_getCenterPosition(lua_State* L)
{
    return luaZyr::toLua(L, self<K>(L)->getCenterPosition());
}
template <class K>
int t_getTechType(lua_State* L)
{
    return luaZyr::toLua(L, self<K>(L)->getTechType());
}
template <class K>
int t_setState(lua_State* L)
{
    self<K>(L)->setState(numArg(L, 2), numArg(L, 3), numArg(L, 4));
    return 0;
}
template <class K>
int t_setPosition(lua_State* L)
{
    self<K>(L)->setPosition(luaZyr::fromLua<Vec2>(L, 2));
    return 0;
}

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
    return luaZyr::toLua(L, TeleportUpdateLogic::isCanPlaceTeleportHere(luaZyr::fromLua<Vec2>(L, 2), numArg(L, 3)));
}

// Ignores its object.
int tech_hasAliveTech(lua_State* L)
{
    return luaZyr::toLua(L, TechUpdateLogic::hasAliveTech(intArg(L, 2)));
}

template <class K>
std::vector<luaL_Reg> sharedMethods(std::vector<luaL_Reg> own)
{
    std::vector<luaL_Reg> methods = {
        {"setUID", t_setUID<K>},
        {"setType", t_setType<K>},
        {"setLevel", t_setLevel<K>},
        {"getLevel", t_getLevel<K>},
        {"start", t_start<K>},
        {"end", t_end<K>},
        {"forceEnd", t_forceEnd<K>},
        {"setRange", t_setRange<K>},
        {"setLiveTime", t_setLiveTime<K>},
        {"getRange", t_getRange<K>},
        {"getLiveTime", t_getLiveTime<K>},
        {"getCenterPosition", t_getCenterPosition<K>},
        {"getTechType", t_getTechType<K>},
        {"setState", t_setState<K>},
        {"setPosition", t_setPosition<K>},
    };
    methods.insert(methods.end(), own.begin(), own.end());
    return methods;
}

// ---- Creators on the scene object: the old logic goes first.

template <class K>
int obj_create(lua_State* L)
{
    GameLuaObject* owner = readGameObject(L, 1);
    if (!owner)
        return luaL_error(L, "%s's creator called without its object", classOf<K>().getName());
    owner->destroyUpdateLogic();
    std::unique_ptr<K> logic = TechUpdateLogic::create<K>(owner->getGamePosition());
    if (!logic)
    {
        lua_pushnil(L);
        return 1;
    }
    return placeLogic(L, owner, std::move(logic), classOf<K>());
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
    using T = TechUpdateLogic;
    const luaL_Reg base[] = {
        {"setUID", t_setUID<T>},
        {"setType", t_setType<T>},
        {"setLevel", t_setLevel<T>},
        {"start", t_start<T>},
        {"end", t_end<T>},
        {"setRange", t_setRange<T>},
        {"setLiveTime", t_setLiveTime<T>},
        {"getCenterPosition", t_getCenterPosition<T>},
        {"getTechType", t_getTechType<T>},
        {"setState", t_setState<T>},
        {"hasAliveTech", tech_hasAliveTech},
    };
    luaZyr::addLuaClass(luaZyr::LuaType<TechHandle>::luaClass(), base, uint32_t(sizeof(base) / sizeof(base[0])));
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
