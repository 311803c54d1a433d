#include "tools/lua_support/TowerLogicLuaSupport.h"

#include "gameplay/map/GameLuaObject.h"
#include "gameplay/update_logic/towers/TowerKinds.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/Sprite.h"
#include "lua/LuaZyrEngineExport.h"
#include "tools/lua_support/LogicBindings.h"

#include <vector>

namespace
{
struct GatlingHandle;
struct PlasmaHandle;
struct TeslaHandle;
struct RocketLauncherHandle;
struct MultiRocketHandle;
struct AntiAirHandle;
}  // namespace

ZYR_LUA_TYPE(GatlingHandle)
ZYR_LUA_TYPE(PlasmaHandle)
ZYR_LUA_TYPE(TeslaHandle)
ZYR_LUA_TYPE(RocketLauncherHandle)
ZYR_LUA_TYPE(MultiRocketHandle)
ZYR_LUA_TYPE(AntiAirHandle)
ZYR_LUA_CLASS(GatlingHandle, "GatlingUpdateLogic")
ZYR_LUA_CLASS(PlasmaHandle, "PlasmaUpdateLogic")
ZYR_LUA_CLASS(TeslaHandle, "TeslaUpdateLogic")
ZYR_LUA_CLASS(RocketLauncherHandle, "RocketLauncherUpdateLogic")
ZYR_LUA_CLASS(MultiRocketHandle, "MultiRocketUpdateLogic")
ZYR_LUA_CLASS(AntiAirHandle, "AntiAirUpdateLogic")

namespace lua_support
{
namespace
{
using namespace towers_logic;

// The script class of each kind.
template <class Kind>
struct HandleOf;
#define TOWER_HANDLE(Kind, Handle) \
    template <>                    \
    struct HandleOf<Kind>          \
    {                              \
        using type = Handle;       \
    };
TOWER_HANDLE(GatlingUpdateLogic, GatlingHandle)
TOWER_HANDLE(PlasmaUpdateLogic, PlasmaHandle)
TOWER_HANDLE(TeslaUpdateLogic, TeslaHandle)
TOWER_HANDLE(RocketLauncherUpdateLogic, RocketLauncherHandle)
TOWER_HANDLE(MultiRocketUpdateLogic, MultiRocketHandle)
TOWER_HANDLE(AntiAirUpdateLogic, AntiAirHandle)
#undef TOWER_HANDLE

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

// A member bound as a method; `proc` drops the member's answer.
template <class K, auto Fn>
constexpr lua_CFunction m = logic_binding::method<&self<K>, Fn>;
template <class K, auto Fn>
constexpr lua_CFunction proc = logic_binding::method<&self<K>, Fn, logic_binding::LenientArgs, false>;

using logic_binding::boolArg;
using logic_binding::intArg;
using logic_binding::numArg;
using logic_binding::textArg;

// ---- The shared methods that read their arguments their own way.

template <class K>
int t_heal(lua_State* L)
{
    K* tower = self<K>(L);
    return luaZyr::toLua(L, tower->heal(float(intArg(L, 2))));
}
template <class K>
int t_configureAnimation(lua_State* L)
{
    K* tower = self<K>(L);
    tower->configureAnimation(textArg(L, 2), textArg(L, 3), luaZyr::fromLua<Vec2>(L, 4), numArg(L, 5), intArg(L, 6),
                              float(luaL_optnumber(L, 7, 1.0)));
    return 0;
}
template <class K>
int t_asBuildingUpdateLogic(lua_State* L)
{
    self<K>(L);
    return pushAsBuildingLogic(L, 1);
}
template <class K>
std::vector<luaL_Reg> sharedMethods()
{
    return {
        {"pause", m<K, &K::pause>},
        {"isActive", m<K, &K::isActive>},
        {"setDestroyed", m<K, &K::setDestroyed>},
        {"setAttackRange", m<K, &K::setAttackRange>},
        {"setDeadZone", m<K, &K::setDeadZone>},
        {"setDPS", m<K, &K::setDPS>},
        {"setAttackUnitShieldDeactivated", m<K, &K::setAttackUnitShieldDeactivated>},
        {"canDeactivateUnitShield", m<K, &K::canDeactivateUnitShield>},
        {"getDPS", m<K, &K::getDPS>},
        {"heal", t_heal<K>},
        {"configureAttackSound", m<K, &K::configureAttackSound>},
        {"configureAnimation", t_configureAnimation<K>},
        {"setSpriteNames", m<K, &K::setSpriteNames>},
        {"createSprites", m<K, &K::createSprites>},
        {"destroySprites", m<K, &K::destroySprites>},
        {"getSprite", m<K, &K::getSprite>},
        {"getShadowSprite", m<K, &K::getShadowSprite>},
        {"setCanRotate", m<K, &K::setCanRotate>},
        {"setAttackCycleTime", proc<K, &K::setAttackCycleTime>},
        {"setTargetType", m<K, &K::setTargetType>},
        {"getRotation", m<K, &K::getRotation>},
        {"IsAttackUnitShieldDeactivated", m<K, &K::IsAttackUnitShieldDeactivated>},
        {"setVisible", m<K, &K::setVisible>},
        {"setGameAPIBaseObjectUniqueID", m<K, &K::setGameAPIBaseObjectUniqueID>},
        {"updateSpritePosition", m<K, &K::updateSpritePosition>},
        {"getDirection", m<K, &K::getDirection>},
        {"asBuildingUpdateLogic", t_asBuildingUpdateLogic<K>},
        {"setNeedExternalUpdate", m<K, &K::setNeedExternalUpdate>},
        {"getTargetsAvg", m<K, &K::getTargetsAvg>},
        {"clearTarget", m<K, &K::clearTarget>},
    };
}

// ---- Creators on the scene object: the old logic goes first.

template <class K>
int obj_create(lua_State* L)
{
    return logic_binding::createOn(L, classOf<K>(), [](GamePosition* footprint) { return K::create(footprint); });
}

template <class K>
void addKind(std::vector<luaL_Reg> own)
{
    std::vector<luaL_Reg> methods = sharedMethods<K>();
    methods.insert(methods.end(), own.begin(), own.end());
    luaZyr::addLuaClass(luaZyr::LuaType<typename HandleOf<K>::type>::luaClass(), methods.data(), uint32_t(methods.size()));
}
}  // namespace

void addTowerLogicBindings()
{
    addKind<GatlingUpdateLogic>({});
    using Plasma = PlasmaUpdateLogic;
    addKind<Plasma>({{"setAppeared", m<Plasma, &Plasma::setAppeared>},
                     {"hasAppeared", m<Plasma, &Plasma::hasAppeared>},
                     {"setAppearDelay", m<Plasma, &Plasma::setAppearDelay>},
                     {"setBulletSpeed", m<Plasma, &Plasma::setBulletSpeed>},
                     {"startAppearTowerSprite", m<Plasma, &Plasma::startAppearTowerSprite>}});
    using Tesla = TeslaUpdateLogic;
    addKind<Tesla>({{"setLightningsDelays", m<Tesla, &Tesla::setLightningsDelays>},
                    {"setAdditionalAttackRange", m<Tesla, &Tesla::setAdditionalAttackRange>}});
    using Rocket = RocketLauncherUpdateLogic;
    addKind<Rocket>({{"setBulletSpeed", m<Rocket, &Rocket::setBulletSpeed>},
                     {"setShootingAnimationTotalTime", m<Rocket, &Rocket::setShootingAnimationTotalTime>}});
    using Multi = MultiRocketUpdateLogic;
    addKind<Multi>({{"setTimeToTarget", m<Multi, &Multi::setTimeToTarget>},
                    {"setShootingAnimationTotalTime", m<Multi, &Multi::setShootingAnimationTotalTime>},
                    {"setSplashRange", m<Multi, &Multi::setSplashRange>},
                    {"setPrepareForAttackState", m<Multi, &Multi::setPrepareForAttackState>}});
    using AntiAir = AntiAirUpdateLogic;
    addKind<AntiAir>({{"setBulletSpeed", m<AntiAir, &AntiAir::setBulletSpeed>},
                      {"setShootingAnimationTotalTime", m<AntiAir, &AntiAir::setShootingAnimationTotalTime>},
                      {"setSplashRange", m<AntiAir, &AntiAir::setSplashRange>}});
    luaZyr::LuaClass& objects = luaZyr::LuaType<GameLuaObject>::luaClass();
    objects.addLuaMethod("createGatlingUpdateLogic", obj_create<GatlingUpdateLogic>);
    objects.addLuaMethod("createPlasmaUpdateLogic", obj_create<PlasmaUpdateLogic>);
    objects.addLuaMethod("createTeslaUpdateLogic", obj_create<TeslaUpdateLogic>);
    objects.addLuaMethod("createRocketLauncherUpdateLogic", obj_create<RocketLauncherUpdateLogic>);
    objects.addLuaMethod("createMultiRocketUpdateLogic", obj_create<MultiRocketUpdateLogic>);
    objects.addLuaMethod("createAntiAirUpdateLogic", obj_create<AntiAirUpdateLogic>);
}
}  // namespace lua_support
