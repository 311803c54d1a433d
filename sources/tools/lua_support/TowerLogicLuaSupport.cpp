/*
 * Builds the Lua classes of the tower logics from one template, so that the kinds share a single
 * method table and differ only in the few entries passed beside it. A script calls a creator on a
 * scene object, the creator makes the logic on that object's footprint, and the script gets a
 * handle of the matching class. Method calls on the handle pass through kindSelf or kindMethod,
 * which turn argument 1 into the C++ tower, and then reach the tower's own member. Nothing here
 * holds state between calls; addTowerLogicBindings fills the class registries and has to run
 * before scripts use the names.
 */
#include "tools/lua_support/TowerLogicLuaSupport.h"

#include "gameplay/map/GameLuaObject.h"
#include "gameplay/update_logic/towers/TowerKinds.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/Sprite.h"
#include "lua/LuaZyrEngineExport.h"
#include "tools/lua_support/LogicBindings.h"

#include <vector>

// The text is the class name scripts see, and the class table under that global name is also the
// metatable of the handles. Changing it breaks scripts that compare metatables or call a method
// through the class.
ZYR_LOGIC_HANDLE(GatlingHandle, towers_logic::GatlingUpdateLogic, "GatlingUpdateLogic")
ZYR_LOGIC_HANDLE(PlasmaHandle, towers_logic::PlasmaUpdateLogic, "PlasmaUpdateLogic")
ZYR_LOGIC_HANDLE(TeslaHandle, towers_logic::TeslaUpdateLogic, "TeslaUpdateLogic")
ZYR_LOGIC_HANDLE(RocketLauncherHandle, towers_logic::RocketLauncherUpdateLogic, "RocketLauncherUpdateLogic")
ZYR_LOGIC_HANDLE(MultiRocketHandle, towers_logic::MultiRocketUpdateLogic, "MultiRocketUpdateLogic")
ZYR_LOGIC_HANDLE(AntiAirHandle, towers_logic::AntiAirUpdateLogic, "AntiAirUpdateLogic")

namespace lua_support
{
namespace
{
using namespace towers_logic;

using logic_binding::classOf;

// A member bound as a method; `proc` drops the member's answer.
template <class H, auto Fn>
constexpr lua_CFunction m = logic_binding::kindMethod<H, Fn>;
template <class H, auto Fn>
constexpr lua_CFunction proc = logic_binding::kindMethod<H, Fn, logic_binding::LenientArgs, false>;

using logic_binding::boolArg;
using logic_binding::intArg;
using logic_binding::numArg;
using logic_binding::textArg;

// ---- The shared methods that read their arguments their own way.

template <class H>
int t_heal(lua_State* L)
{
    // The amount is read as an integer before it becomes a float, so heal(2.9) heals 2 and
    // heal(0.5) counts as heal(0). Binding the member through `m` would read it as the float
    // parameter and lose this truncation.
    auto* tower = logic_binding::kindSelf<H>(L);
    return luaZyr::toLua(L, tower->heal(float(intArg(L, 2))));
}
template <class H>
int t_configureAnimation(lua_State* L)
{
    auto* tower = logic_binding::kindSelf<H>(L);
    // Argument 7 may be left out or nil and then counts as 1.0; another value that is not a number
    // raises a Lua error. Arguments 2 to 6 have no such default here.
    tower->configureAnimation(textArg(L, 2), textArg(L, 3), luaZyr::fromLua<Vec2>(L, 4), numArg(L, 5), intArg(L, 6),
                              float(luaL_optnumber(L, 7, 1.0)));
    return 0;
}
template <class H>
int t_asBuildingUpdateLogic(lua_State* L)
{
    // Called for its check alone: it refuses a wrong or dead tower before the building view is
    // pushed. The view is then made from the same stack slot 1, so nothing may be removed from
    // below it in between.
    logic_binding::kindSelf<H>(L);
    return pushAsBuildingLogic(L, 1);
}
template <class H>
std::vector<luaL_Reg> sharedMethods()
{
    using K = typename H::Kind;
    // Taking &K::name through the kind makes the compiler look the member up there, so a kind
    // lacking one of these members fails to build. There is no closing null entry, because the
    // size travels with the vector.
    return {
        {"pause", m<H, &K::pause>},
        {"isActive", m<H, &K::isActive>},
        {"setDestroyed", m<H, &K::setDestroyed>},
        {"setAttackRange", m<H, &K::setAttackRange>},
        {"setDeadZone", m<H, &K::setDeadZone>},
        {"setDPS", m<H, &K::setDPS>},
        {"setAttackUnitShieldDeactivated", m<H, &K::setAttackUnitShieldDeactivated>},
        {"canDeactivateUnitShield", m<H, &K::canDeactivateUnitShield>},
        {"getDPS", m<H, &K::getDPS>},
        {"heal", t_heal<H>},
        {"configureAttackSound", m<H, &K::configureAttackSound>},
        {"configureAnimation", t_configureAnimation<H>},
        {"setSpriteNames", m<H, &K::setSpriteNames>},
        {"createSprites", m<H, &K::createSprites>},
        {"destroySprites", m<H, &K::destroySprites>},
        {"getSprite", m<H, &K::getSprite>},
        {"getShadowSprite", m<H, &K::getShadowSprite>},
        {"setCanRotate", m<H, &K::setCanRotate>},
        {"setAttackCycleTime", proc<H, &K::setAttackCycleTime>},
        {"setTargetType", m<H, &K::setTargetType>},
        {"getRotation", m<H, &K::getRotation>},
        {"IsAttackUnitShieldDeactivated", m<H, &K::IsAttackUnitShieldDeactivated>},
        {"setVisible", m<H, &K::setVisible>},
        {"setGameAPIBaseObjectUniqueID", m<H, &K::setGameAPIBaseObjectUniqueID>},
        {"updateSpritePosition", m<H, &K::updateSpritePosition>},
        {"getDirection", m<H, &K::getDirection>},
        {"asBuildingUpdateLogic", t_asBuildingUpdateLogic<H>},
        {"setNeedExternalUpdate", m<H, &K::setNeedExternalUpdate>},
        {"getTargetsAvg", m<H, &K::getTargetsAvg>},
        {"clearTarget", m<H, &K::clearTarget>},
    };
}

// ---- Creators on the scene object: the old logic goes first.

template <class H>
int obj_create(lua_State* L)
{
    // createOn supplies the footprint of the scene object, and the lambda captures nothing, so the
    // kind is the one thing that varies between creators. The script gets nil when no logic can be
    // made, as with a full tower registry.
    return logic_binding::createOn(L, classOf<H>(), [](GamePosition* footprint) { return H::Kind::create(footprint); });
}

// The kind's class with the shared methods and `own`, and its creator.
template <class H>
void addKind(const char* creator, std::vector<luaL_Reg> own)
{
    // Shared entries come first and the kind's own follow. The vector dies when addKind returns,
    // so its data pointer must not be kept; the names in it are literals and the functions are
    // static, so those stay valid.
    std::vector<luaL_Reg> methods = sharedMethods<H>();
    methods.insert(methods.end(), own.begin(), own.end());
    luaZyr::addLuaClass(luaZyr::LuaType<H>::luaClass(), methods.data(), uint32_t(methods.size()));
    // The creator goes on the scene object's class and not on the tower's, which is why scripts
    // write o:createTeslaUpdateLogic().
    luaZyr::LuaType<GameLuaObject>::luaClass().addLuaMethod(creator, obj_create<H>);
}
}  // namespace

void addTowerLogicBindings()
{
    // The Gatling adds nothing of its own, so its class is exactly the shared set.
    addKind<GatlingHandle>("createGatlingUpdateLogic", {});
    using Plasma = PlasmaHandle::Kind;
    addKind<PlasmaHandle>("createPlasmaUpdateLogic",
                          {{"setAppeared", m<PlasmaHandle, &Plasma::setAppeared>},
                           {"hasAppeared", m<PlasmaHandle, &Plasma::hasAppeared>},
                           {"setAppearDelay", m<PlasmaHandle, &Plasma::setAppearDelay>},
                           {"setBulletSpeed", m<PlasmaHandle, &Plasma::setBulletSpeed>},
                           {"startAppearTowerSprite", m<PlasmaHandle, &Plasma::startAppearTowerSprite>}});
    using Tesla = TeslaHandle::Kind;
    addKind<TeslaHandle>("createTeslaUpdateLogic",
                         {{"setLightningsDelays", m<TeslaHandle, &Tesla::setLightningsDelays>},
                          {"setAdditionalAttackRange", m<TeslaHandle, &Tesla::setAdditionalAttackRange>}});
    using Rocket = RocketLauncherHandle::Kind;
    addKind<RocketLauncherHandle>(
        "createRocketLauncherUpdateLogic",
        {{"setBulletSpeed", m<RocketLauncherHandle, &Rocket::setBulletSpeed>},
         {"setShootingAnimationTotalTime", m<RocketLauncherHandle, &Rocket::setShootingAnimationTotalTime>}});
    using Multi = MultiRocketHandle::Kind;
    // A method listed for one kind stays unknown to the others: setTimeToTarget exists here alone,
    // while setBulletSpeed is absent here although the rocket launcher and the anti-air tower have
    // it.
    addKind<MultiRocketHandle>(
        "createMultiRocketUpdateLogic",
        {{"setTimeToTarget", m<MultiRocketHandle, &Multi::setTimeToTarget>},
         {"setShootingAnimationTotalTime", m<MultiRocketHandle, &Multi::setShootingAnimationTotalTime>},
         {"setSplashRange", m<MultiRocketHandle, &Multi::setSplashRange>},
         {"setPrepareForAttackState", m<MultiRocketHandle, &Multi::setPrepareForAttackState>}});
    using AntiAir = AntiAirHandle::Kind;
    addKind<AntiAirHandle>(
        "createAntiAirUpdateLogic",
        {{"setBulletSpeed", m<AntiAirHandle, &AntiAir::setBulletSpeed>},
         {"setShootingAnimationTotalTime", m<AntiAirHandle, &AntiAir::setShootingAnimationTotalTime>},
         {"setSplashRange", m<AntiAirHandle, &AntiAir::setSplashRange>}});
}
}  // namespace lua_support
