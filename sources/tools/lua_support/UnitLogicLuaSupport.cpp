#include "tools/lua_support/UnitLogicLuaSupport.h"

#include "gameplay/map/Map.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "lua/LuaZyrEngineExport.h"
#include "tools/lua_support/LogicBindings.h"

// A hero's script object reaches the unit methods as a unit.
ZYR_LOGIC_HANDLE(UnitLogicHandle, UnitUpdateLogic, "UnitUpdateLogic")
ZYR_LOGIC_HANDLE(DronLogicHandle, UnitUpdateLogic, "DronUpdateLogic")

namespace lua_support
{
namespace
{
using logic_binding::classOf;
constexpr auto unitSelf = &logic_binding::kindSelf<UnitLogicHandle>;
constexpr auto dronSelf = &logic_binding::kindSelf<DronLogicHandle>;

template <auto Fn, class Handle = UnitLogicHandle>
constexpr lua_CFunction unit = logic_binding::kindMethod<Handle, Fn>;

using logic_binding::boolArg;
using logic_binding::intArg;
using logic_binding::numArg;

int u_removeSpriteFromUpdateList(lua_State* L)
{
    UnitUpdateLogic* u = unitSelf(L);
    if (Sprite* sprite = luaZyr::fromLua<Sprite*>(L, 2))
        u->removeSpriteFromUpdateList(sprite);
    return 0;
}

// A target: the registry entry of its script reference, nil for none.
template <int32_t (UnitUpdateLogic::*Find)(float)>
int u_findTarget(lua_State* L)
{
    UnitUpdateLogic* u = unitSelf(L);
    return ScriptObject::pushRef(L, (u->*Find)(numArg(L, 2)));
}
int u_findClosestTargetOnAttackLines(lua_State* L)
{
    UnitUpdateLogic* u = unitSelf(L);
    GameLuaObject* wall = u->findTargetOnAttackLines(boolArg(L, 2), boolArg(L, 3), boolArg(L, 4), boolArg(L, 5));
    return ScriptObject::pushRef(L, wall ? wall->getLuaObj() : -1);
}
int u_gotoAnotherPointNearTarget(lua_State* L)
{
    UnitUpdateLogic* u = unitSelf(L);
    const Vec2 cell = luaZyr::fromLua<Vec2>(L, 2);
    GameLuaObject* target = readGameObject(L, 3);
    return luaZyr::toLua(L, u->gotoAnotherPointNearTarget(cell, target, numArg(L, 4)));
}

using U = UnitUpdateLogic;
const luaL_Reg kUnitMethods[] = {
    {"setState", unit<&U::setState>},
    {"addSpriteToUpdateList", logic_binding::addSpriteToUpdateList<unitSelf>},
    {"removeAllSpritesFromUpdateList", unit<&U::removeAllSpritesFromUpdateList>},
    {"removeSpriteFromUpdateList", u_removeSpriteFromUpdateList},
    {"isEnemy", unit<&U::isEnemy>},
    {"setIsEnemy", unit<&U::setIsEnemy>},
    {"setIsFlying", unit<&U::setIsFlying>},
    {"isFlying", unit<&U::isFlying>},
    {"getTargetType", unit<&U::getTargetType>},
    {"setTargetType", unit<&U::setTargetType>},
    {"getUID", unit<&U::getUID>},
    {"setupShield", unit<&U::setupShield>},
    {"canBeAttackedBy", unit<&U::canBeAttackedBy>},
    {"findNearestHero", u_findTarget<&U::findNearestHero>},
    {"findClosestTarget", u_findTarget<&U::findClosestTarget>},
    {"findClosestTargetOnAttackLines", u_findClosestTargetOnAttackLines},
    {"mayBeNeedAnotherPosNearTarget", unit<&U::hasCompanionAtSamePosition>},
    {"gotoAnotherPointNearTarget", u_gotoAnotherPointNearTarget},
    {"getFreePosNearInRange", unit<&U::getFreePosNearInRange>},
    {"receiveDamage", logic_binding::receiveDamage<unitSelf>},
    {"receiveDamageForTechs", unit<&U::receiveDamageForTechs>},
    {"setHasQuantumArtifact", unit<&U::setHasQuantumArtifact>},
    {"setHasReflectionArtifact", unit<&U::setHasReflectionArtifact>},
};

const luaL_Reg kDronMethods[] = {
    {"setState", unit<&U::setState, DronLogicHandle>},
    {"addSpriteToUpdateList", logic_binding::addSpriteToUpdateList<dronSelf>},
    {"setIsEnemy", unit<&U::setIsEnemy, DronLogicHandle>},
    {"setTargetType", unit<&U::setTargetType, DronLogicHandle>},
};

const luaZyr::LuaConstant kUnitStates[] = {
    {"stateAlive", UnitUpdateLogic::stateAlive},   {"stateDead", UnitUpdateLogic::stateDead},
    {"stateRising", UnitUpdateLogic::stateRising}, {"stateDurability", UnitUpdateLogic::stateDurability},
    {"statePaused", UnitUpdateLogic::statePaused}, {"stateNumStates", UnitUpdateLogic::stateNumStates},
};

const luaZyr::LuaConstant kDronStates[] = {
    {"stateAlive", UnitUpdateLogic::stateAlive},
    {"stateDead", UnitUpdateLogic::stateDead},
    {"stateNumStates", UnitUpdateLogic::stateNumStates},
};

const luaZyr::LuaConstant kBuffTypes[] = {
    {"kineticArmor", BuffType::kineticArmor},
    {"moveSpeed", BuffType::moveSpeed},
    {"attackDPS", BuffType::attackDPS},
    {"attackRange", BuffType::attackRange},
    {"invulnerability", BuffType::invulnerability},
    {"healthRecover", BuffType::healthRecover},
    {"kineticArmorHeroAbility", BuffType::kineticArmorHeroAbility},
};

// ---- Creators: the path is read first, so a bad argument makes no logic.

int obj_createUnitUpdateLogic(lua_State* L)
{
    GameLuaObject* owner = readGameObject(L, 1);
    if (!owner)
        return luaL_error(L, "createUnitUpdateLogic called without its object");
    UnitPath* path = readPath(L, 2);
    const bool listed = boolArg(L, 3);
    // The new unit takes its id while the old logic still exists.
    std::unique_ptr<UnitUpdateLogic> logic = UnitUpdateLogic::create(owner->getGamePosition(), path, listed);
    return placeLogic(L, owner, std::move(logic), classOf<UnitLogicHandle>());
}

int obj_createDronUpdateLogic(lua_State* L)
{
    GameLuaObject* owner = readGameObject(L, 1);
    if (!owner)
        return luaL_error(L, "createDronUpdateLogic called without its object");
    UnitPath* path = readPath(L, 2);
    return placeLogic(L, owner, DronUpdateLogic::create(owner->getGamePosition(), path), classOf<DronLogicHandle>());
}

int f_getUnitLastJourneyDestination(lua_State* L)
{
    return luaZyr::toLua(L, map::getUnitLastJourneyDestination());
}

const luaL_Reg kFunctions[] = {
    {"map_getUnitLastJorneyDestination", f_getUnitLastJourneyDestination},
};

const luaL_Reg kObjectCreators[] = {
    {"createDronUpdateLogic", obj_createDronUpdateLogic},
    {"createUnitUpdateLogic", obj_createUnitUpdateLogic},
};
}  // namespace

const luaZyr::LuaClass& unitLogicClass()
{
    return classOf<UnitLogicHandle>();
}

void addUnitLogicBindings()
{
    luaZyr::addLuaClass<UnitLogicHandle>(kUnitMethods);
    luaZyr::addLuaClass<DronLogicHandle>(kDronMethods);
    luaZyr::addLuaConstants("UnitUpdateLogic", kUnitStates);
    luaZyr::addLuaConstants("DronUpdateLogic", kDronStates);
    luaZyr::addLuaConstants("UnitBuffType", kBuffTypes);
    luaZyr::addLuaFunctions(kFunctions);
    luaZyr::LuaClass& objects = luaZyr::LuaType<GameLuaObject>::luaClass();
    for (const luaL_Reg& creator : kObjectCreators)
        objects.addLuaMethod(creator.name, creator.func);
}
}  // namespace lua_support
