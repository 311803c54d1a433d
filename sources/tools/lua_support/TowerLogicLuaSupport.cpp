#include "tools/lua_support/TowerLogicLuaSupport.h"

#include "gameplay/map/GameLuaObject.h"
#include "gameplay/update_logic/towers/TowerKinds.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/Sprite.h"
#include "lua/LuaZyrEngineExport.h"
#include "tools/lua_support/GameLuaObjectSupport.h"
#include "tools/lua_support/PathfingerLuaSupport.h"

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
template <>
struct HandleOf<GatlingUpdateLogic>
{
    using type = GatlingHandle;
};
template <>
struct HandleOf<PlasmaUpdateLogic>
{
    using type = PlasmaHandle;
};
template <>
struct HandleOf<TeslaUpdateLogic>
{
    using type = TeslaHandle;
};
template <>
struct HandleOf<RocketLauncherUpdateLogic>
{
    using type = RocketLauncherHandle;
};
template <>
struct HandleOf<MultiRocketUpdateLogic>
{
    using type = MultiRocketHandle;
};
template <>
struct HandleOf<AntiAirUpdateLogic>
{
    using type = AntiAirHandle;
};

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
    return float(luaL_optnumber(L, index, 0));
}

int32_t intArg(lua_State* L, int index)
{
    return int32_t(luaL_optinteger(L, index, 0));
}

bool boolArg(lua_State* L, int index)
{
    return lua_toboolean(L, index) != 0;
}

const char* textArg(lua_State* L, int index)
{
    return lua_isstring(L, index) ? lua_tostring(L, index) : nullptr;
}

// ---- The shared method set, in its registered order.

template <class K>
int t_pause(lua_State* L)
{
    self<K>(L)->pause();
    return 0;
}
template <class K>
int t_isActive(lua_State* L)
{
    return luaZyr::toLua(L, self<K>(L)->isActive());
}
template <class K>
int t_setDestroyed(lua_State* L)
{
    self<K>(L)->setDestroyed();
    return 0;
}
template <class K>
int t_setAttackRange(lua_State* L)
{
    self<K>(L)->setAttackRange(numArg(L, 2));
    return 0;
}
template <class K>
int t_setDeadZone(lua_State* L)
{
    self<K>(L)->setDeadZone(numArg(L, 2));
    return 0;
}
template <class K>
int t_setDPS(lua_State* L)
{
    self<K>(L)->setDPS(numArg(L, 2));
    return 0;
}
template <class K>
int t_setAttackUnitShieldDeactivated(lua_State* L)
{
    self<K>(L)->setAttackUnitShieldDeactivated(boolArg(L, 2));
    return 0;
}
template <class K>
int t_canDeactivateUnitShield(lua_State* L)
{
    return luaZyr::toLua(L, self<K>(L)->canDeactivateUnitShield());
}
template <class K>
int t_getDPS(lua_State* L)
{
    return luaZyr::toLua(L, self<K>(L)->getDPS());
}
template <class K>
int t_heal(lua_State* L)
{
    K* tower = self<K>(L);
    return luaZyr::toLua(L, tower->heal(float(intArg(L, 2))));
}
template <class K>
int t_configureAttackSound(lua_State* L)
{
    K* tower = self<K>(L);
    tower->configureAttackSound(textArg(L, 2), boolArg(L, 3));
    return 0;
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
int t_setSpriteNames(lua_State* L)
{
    K* tower = self<K>(L);
    tower->setSpriteNames(textArg(L, 2), textArg(L, 3));
    return 0;
}
template <class K>
int t_createSprites(lua_State* L)
{
    self<K>(L)->createSprites();
    return 0;
}
template <class K>
int t_destroySprites(lua_State* L)
{
    self<K>(L)->destroySprites();
    return 0;
}
template <class K>
int t_getSprite(lua_State* L)
{
    return luaZyr::toLua(L, self<K>(L)->getSprite());
}
template <class K>
int t_getShadowSprite(lua_State* L)
{
    return luaZyr::toLua(L, self<K>(L)->getShadowSprite());
}
template <class K>
int t_setCanRotate(lua_State* L)
{
    self<K>(L)->setCanRotate(boolArg(L, 2));
    return 0;
}
template <class K>
int t_setAttackCycleTime(lua_State* L)
{
    self<K>(L)->setAttackCycleTime(numArg(L, 2));
    return 0;
}
template <class K>
int t_setTargetType(lua_State* L)
{
    self<K>(L)->setTargetType(intArg(L, 2));
    return 0;
}
template <class K>
int t_getRotation(lua_State* L)
{
    return luaZyr::toLua(L, self<K>(L)->getRotation());
}
template <class K>
int t_IsAttackUnitShieldDeactivated(lua_State* L)
{
    return luaZyr::toLua(L, self<K>(L)->IsAttackUnitShieldDeactivated());
}
template <class K>
int t_setVisible(lua_State* L)
{
    self<K>(L)->setVisible(boolArg(L, 2));
    return 0;
}
template <class K>
int t_setGameAPIBaseObjectUniqueID(lua_State* L)
{
    self<K>(L)->setGameAPIBaseObjectUniqueID(uint32_t(luaL_optnumber(L, 2, 0)));
    return 0;
}
template <class K>
int t_updateSpritePosition(lua_State* L)
{
    self<K>(L)->updateSpritePosition(intArg(L, 2));
    return 0;
}
template <class K>
int t_getDirection(lua_State* L)
{
    return luaZyr::toLua(L, self<K>(L)->getDirection());
}
template <class K>
int t_asBuildingUpdateLogic(lua_State* L)
{
    self<K>(L);
    return pushAsBuildingLogic(L, 1);
}
template <class K>
int t_setNeedExternalUpdate(lua_State* L)
{
    self<K>(L)->setNeedExternalUpdate(boolArg(L, 2));
    return 0;
}
template <class K>
int t_getTargetsAvg(lua_State* L)
{
    return luaZyr::toLua(L, self<K>(L)->getTargetsAvg());
}
template <class K>
int t_clearTarget(lua_State* L)
{
    self<K>(L)->clearTarget();
    return 0;
}

template <class K>
std::vector<luaL_Reg> sharedMethods()
{
    return {
        {"pause", t_pause<K>},
        {"isActive", t_isActive<K>},
        {"setDestroyed", t_setDestroyed<K>},
        {"setAttackRange", t_setAttackRange<K>},
        {"setDeadZone", t_setDeadZone<K>},
        {"setDPS", t_setDPS<K>},
        {"setAttackUnitShieldDeactivated", t_setAttackUnitShieldDeactivated<K>},
        {"canDeactivateUnitShield", t_canDeactivateUnitShield<K>},
        {"getDPS", t_getDPS<K>},
        {"heal", t_heal<K>},
        {"configureAttackSound", t_configureAttackSound<K>},
        {"configureAnimation", t_configureAnimation<K>},
        {"setSpriteNames", t_setSpriteNames<K>},
        {"createSprites", t_createSprites<K>},
        {"destroySprites", t_destroySprites<K>},
        {"getSprite", t_getSprite<K>},
        {"getShadowSprite", t_getShadowSprite<K>},
        {"setCanRotate", t_setCanRotate<K>},
        {"setAttackCycleTime", t_setAttackCycleTime<K>},
        {"setTargetType", t_setTargetType<K>},
        {"getRotation", t_getRotation<K>},
        {"IsAttackUnitShieldDeactivated", t_IsAttackUnitShieldDeactivated<K>},
        {"setVisible", t_setVisible<K>},
        {"setGameAPIBaseObjectUniqueID", t_setGameAPIBaseObjectUniqueID<K>},
        {"updateSpritePosition", t_updateSpritePosition<K>},
        {"getDirection", t_getDirection<K>},
        {"asBuildingUpdateLogic", t_asBuildingUpdateLogic<K>},
        {"setNeedExternalUpdate", t_setNeedExternalUpdate<K>},
        {"getTargetsAvg", t_getTargetsAvg<K>},
        {"clearTarget", t_clearTarget<K>},
    };
}

// ---- The kinds' own methods

template <class K>
int k_setBulletSpeed(lua_State* L)
{
    self<K>(L)->setBulletSpeed(numArg(L, 2));
    return 0;
}
template <class K>
int k_setShootingAnimationTotalTime(lua_State* L)
{
    self<K>(L)->setShootingAnimationTotalTime(numArg(L, 2));
    return 0;
}
template <class K>
int k_setSplashRange(lua_State* L)
{
    self<K>(L)->setSplashRange(numArg(L, 2));
    return 0;
}
int plasma_setAppeared(lua_State* L)
{
    self<PlasmaUpdateLogic>(L)->setAppeared();
    return 0;
}
int plasma_hasAppeared(lua_State* L)
{
    return luaZyr::toLua(L, self<PlasmaUpdateLogic>(L)->hasAppeared());
}
int plasma_setAppearDelay(lua_State* L)
{
    self<PlasmaUpdateLogic>(L)->setAppearDelay(numArg(L, 2));
    return 0;
}
int plasma_startAppearTowerSprite(lua_State* L)
{
    self<PlasmaUpdateLogic>(L)->startAppearTowerSprite();
    return 0;
}
int tesla_setLightningsDelays(lua_State* L)
{
    self<TeslaUpdateLogic>(L)->setLightningsDelays(numArg(L, 2), numArg(L, 3));
    return 0;
}
int tesla_setAdditionalAttackRange(lua_State* L)
{
    self<TeslaUpdateLogic>(L)->setAdditionalAttackRange(numArg(L, 2));
    return 0;
}
int multi_setTimeToTarget(lua_State* L)
{
    self<MultiRocketUpdateLogic>(L)->setTimeToTarget(numArg(L, 2));
    return 0;
}
int multi_setPrepareForAttackState(lua_State* L)
{
    self<MultiRocketUpdateLogic>(L)->setPrepareForAttackState(intArg(L, 2));
    return 0;
}

// ---- Creators on the scene object: the old logic goes first.

template <class K>
int obj_create(lua_State* L)
{
    GameLuaObject* owner = readGameObject(L, 1);
    if (!owner)
        return luaL_error(L, "%s's creator called without its object", classOf<K>().getName());
    owner->destroyUpdateLogic();
    std::unique_ptr<K> logic = K::create(owner->getGamePosition());
    if (!logic)
    {
        lua_pushnil(L);
        return 1;
    }
    return placeLogic(L, owner, std::move(logic), classOf<K>());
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
    addKind<PlasmaUpdateLogic>({{"setAppeared", plasma_setAppeared},
                                {"hasAppeared", plasma_hasAppeared},
                                {"setAppearDelay", plasma_setAppearDelay},
                                {"setBulletSpeed", k_setBulletSpeed<PlasmaUpdateLogic>},
                                {"startAppearTowerSprite", plasma_startAppearTowerSprite}});
    addKind<TeslaUpdateLogic>({{"setLightningsDelays", tesla_setLightningsDelays},
                               {"setAdditionalAttackRange", tesla_setAdditionalAttackRange}});
    addKind<RocketLauncherUpdateLogic>(
        {{"setBulletSpeed", k_setBulletSpeed<RocketLauncherUpdateLogic>},
         {"setShootingAnimationTotalTime", k_setShootingAnimationTotalTime<RocketLauncherUpdateLogic>}});
    addKind<MultiRocketUpdateLogic>(
        {{"setTimeToTarget", multi_setTimeToTarget},
         {"setShootingAnimationTotalTime", k_setShootingAnimationTotalTime<MultiRocketUpdateLogic>},
         {"setSplashRange", k_setSplashRange<MultiRocketUpdateLogic>},
         {"setPrepareForAttackState", multi_setPrepareForAttackState}});
    addKind<AntiAirUpdateLogic>(
        {{"setBulletSpeed", k_setBulletSpeed<AntiAirUpdateLogic>},
         {"setShootingAnimationTotalTime", k_setShootingAnimationTotalTime<AntiAirUpdateLogic>},
         {"setSplashRange", k_setSplashRange<AntiAirUpdateLogic>}});
    luaZyr::LuaClass& objects = luaZyr::LuaType<GameLuaObject>::luaClass();
    objects.addLuaMethod("createGatlingUpdateLogic", obj_create<GatlingUpdateLogic>);
    objects.addLuaMethod("createPlasmaUpdateLogic", obj_create<PlasmaUpdateLogic>);
    objects.addLuaMethod("createTeslaUpdateLogic", obj_create<TeslaUpdateLogic>);
    objects.addLuaMethod("createRocketLauncherUpdateLogic", obj_create<RocketLauncherUpdateLogic>);
    objects.addLuaMethod("createMultiRocketUpdateLogic", obj_create<MultiRocketUpdateLogic>);
    objects.addLuaMethod("createAntiAirUpdateLogic", obj_create<AntiAirUpdateLogic>);
}
}  // namespace lua_support
