#include "tools/lua_support/UnitLogicLuaSupport.h"

#include "gameplay/map/Map.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "lua/LuaZyrEngineExport.h"
#include "tools/lua_support/GameLuaObjectSupport.h"
#include "tools/lua_support/PathfingerLuaSupport.h"

namespace
{
struct UnitLogicHandle;
struct DronLogicHandle;
}  // namespace

ZYR_LUA_TYPE(UnitLogicHandle)
ZYR_LUA_TYPE(DronLogicHandle)
ZYR_LUA_CLASS(UnitLogicHandle, "UnitUpdateLogic")
ZYR_LUA_CLASS(DronLogicHandle, "DronUpdateLogic")

namespace lua_support
{
namespace
{
const luaZyr::LuaClass& unitClass()
{
    return luaZyr::LuaType<UnitLogicHandle>::luaClass();
}

const luaZyr::LuaClass& dronClass()
{
    return luaZyr::LuaType<DronLogicHandle>::luaClass();
}

UnitUpdateLogic* unitOf(lua_State* L, const luaZyr::LuaClass& cls)
{
    cls.checkOwnSelf(L);
    UpdateLogic* logic = liveLogicAt(L, 1, cls);
    // A hero's script object reaches the unit methods as a unit.
    if (!logic || (logic->getLogicType() != UpdateLogic::ltUnit && logic->getLogicType() != UpdateLogic::ltHero))
        luaL_error(L, "%s used after its logic ended", cls.getName());
    return static_cast<UnitUpdateLogic*>(logic);
}

UnitUpdateLogic* unitSelf(lua_State* L)
{
    return unitOf(L, unitClass());
}

UnitUpdateLogic* dronSelf(lua_State* L)
{
    return unitOf(L, dronClass());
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

// A target: the registry entry of its script reference, nil for none.
int pushTarget(lua_State* L, int32_t ref)
{
    if (ref >= 0)
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    else
        lua_pushnil(L);
    return 1;
}

// Only an object attacker gets a reference (kept for the object's life).
int32_t attackerRef(lua_State* L, int index)
{
    return lua_istable(L, index) || lua_isuserdata(L, index) ? luaZyr::makeRegistryRef(L, index) : -1;
}

template <UnitUpdateLogic* (*Self)(lua_State*)>
int u_setState(lua_State* L)
{
    UnitUpdateLogic* u = Self(L);
    u->setState(intArg(L, 2));
    return 0;
}

template <UnitUpdateLogic* (*Self)(lua_State*)>
int u_addSpriteToUpdateList(lua_State* L)
{
    UnitUpdateLogic* u = Self(L);
    Sprite* sprite = luaZyr::fromLua<Sprite*>(L, 2);
    if (!sprite)
        return 0;
    u->addSpriteToUpdateList(sprite, luaZyr::fromLua<Vec2>(L, 3), int16_t(intArg(L, 4)), boolArg(L, 5),
                             boolArg(L, 6));
    return 0;
}

template <UnitUpdateLogic* (*Self)(lua_State*)>
int u_setIsEnemy(lua_State* L)
{
    UnitUpdateLogic* u = Self(L);
    u->setIsEnemy(boolArg(L, 2));
    return 0;
}

template <UnitUpdateLogic* (*Self)(lua_State*)>
int u_setTargetType(lua_State* L)
{
    UnitUpdateLogic* u = Self(L);
    u->setTargetType(intArg(L, 2));
    return 0;
}

int u_removeAllSpritesFromUpdateList(lua_State* L)
{
    unitSelf(L)->removeAllSpritesFromUpdateList();
    return 0;
}

int u_removeSpriteFromUpdateList(lua_State* L)
{
    UnitUpdateLogic* u = unitSelf(L);
    if (Sprite* sprite = luaZyr::fromLua<Sprite*>(L, 2))
        u->removeSpriteFromUpdateList(sprite);
    return 0;
}

int u_isEnemy(lua_State* L) { return luaZyr::toLua(L, unitSelf(L)->isEnemy()); }
int u_isFlying(lua_State* L) { return luaZyr::toLua(L, unitSelf(L)->isFlying()); }
int u_setIsFlying(lua_State* L)
{
    UnitUpdateLogic* u = unitSelf(L);
    u->setIsFlying(boolArg(L, 2));
    return 0;
}
int u_getTargetType(lua_State* L) { return luaZyr::toLua(L, unitSelf(L)->getTargetType()); }
int u_getUID(lua_State* L) { return luaZyr::toLua(L, unitSelf(L)->getUID()); }
int u_setupShield(lua_State* L)
{
    UnitUpdateLogic* u = unitSelf(L);
    u->setupShield(numArg(L, 2));
    return 0;
}
int u_canBeAttackedBy(lua_State* L)
{
    UnitUpdateLogic* u = unitSelf(L);
    return luaZyr::toLua(L, u->canBeAttackedBy(intArg(L, 2)));
}
int u_findNearestHero(lua_State* L)
{
    UnitUpdateLogic* u = unitSelf(L);
    return pushTarget(L, u->findNearestHero(numArg(L, 2)));
}
int u_findClosestTarget(lua_State* L)
{
    UnitUpdateLogic* u = unitSelf(L);
    return pushTarget(L, u->findClosestTarget(numArg(L, 2)));
}
int u_findClosestTargetOnAttackLines(lua_State* L)
{
    UnitUpdateLogic* u = unitSelf(L);
    GameLuaObject* wall = u->findTargetOnAttackLines(boolArg(L, 2), boolArg(L, 3), boolArg(L, 4), boolArg(L, 5));
    return pushTarget(L, wall ? wall->getLuaObj() : -1);
}
int u_mayBeNeedAnotherPosNearTarget(lua_State* L)
{
    return luaZyr::toLua(L, unitSelf(L)->hasCompanionAtSamePosition());
}
int u_gotoAnotherPointNearTarget(lua_State* L)
{
    UnitUpdateLogic* u = unitSelf(L);
    const Vec2 cell = luaZyr::fromLua<Vec2>(L, 2);
    GameLuaObject* target = readGameObject(L, 3);
    return luaZyr::toLua(L, u->gotoAnotherPointNearTarget(cell, target, numArg(L, 4)));
}
int u_getFreePosNearInRange(lua_State* L)
{
    UnitUpdateLogic* u = unitSelf(L);
    return luaZyr::toLua(L, u->getFreePosNearInRange(numArg(L, 2), numArg(L, 3), numArg(L, 4)));
}
int u_receiveDamage(lua_State* L)
{
    UnitUpdateLogic* u = unitSelf(L);
    const int32_t attacker = attackerRef(L, 3);
    return luaZyr::toLua(L, u->receiveDamage(attacker, numArg(L, 2)));
}
int u_receiveDamageForTechs(lua_State* L)
{
    UnitUpdateLogic* u = unitSelf(L);
    return luaZyr::toLua(L, u->receiveDamageForTechs(numArg(L, 2)));
}
int u_setHasQuantumArtifact(lua_State* L)
{
    UnitUpdateLogic* u = unitSelf(L);
    u->setHasQuantumArtifact(boolArg(L, 2));
    return 0;
}
int u_setHasReflectionArtifact(lua_State* L)
{
    UnitUpdateLogic* u = unitSelf(L);
    u->setHasReflectionArtifact(boolArg(L, 2));
    return 0;
}

const luaL_Reg kUnitMethods[] = {
    {"setState", u_setState<unitSelf>},
    {"addSpriteToUpdateList", u_addSpriteToUpdateList<unitSelf>},
    {"removeAllSpritesFromUpdateList", u_removeAllSpritesFromUpdateList},
    {"removeSpriteFromUpdateList", u_removeSpriteFromUpdateList},
    {"isEnemy", u_isEnemy},
    {"setIsEnemy", u_setIsEnemy<unitSelf>},
    {"setIsFlying", u_setIsFlying},
    {"isFlying", u_isFlying},
    {"getTargetType", u_getTargetType},
    {"setTargetType", u_setTargetType<unitSelf>},
    {"getUID", u_getUID},
    {"setupShield", u_setupShield},
    {"canBeAttackedBy", u_canBeAttackedBy},
    {"findNearestHero", u_findNearestHero},
    {"findClosestTarget", u_findClosestTarget},
    {"findClosestTargetOnAttackLines", u_findClosestTargetOnAttackLines},
    {"mayBeNeedAnotherPosNearTarget", u_mayBeNeedAnotherPosNearTarget},
    {"gotoAnotherPointNearTarget", u_gotoAnotherPointNearTarget},
    {"getFreePosNearInRange", u_getFreePosNearInRange},
    {"receiveDamage", u_receiveDamage},
    {"receiveDamageForTechs", u_receiveDamageForTechs},
    {"setHasQuantumArtifact", u_setHasQuantumArtifact},
    {"setHasReflectionArtifact", u_setHasReflectionArtifact},
};

const luaL_Reg kDronMethods[] = {
    {"setState", u_setState<dronSelf>},
    {"addSpriteToUpdateList", u_addSpriteToUpdateList<dronSelf>},
    {"setIsEnemy", u_setIsEnemy<dronSelf>},
    {"setTargetType", u_setTargetType<dronSelf>},
};

const luaZyr::LuaConstant kUnitStates[] = {
    {"stateAlive", UnitUpdateLogic::stateAlive},         {"stateDead", UnitUpdateLogic::stateDead},
    {"stateRising", UnitUpdateLogic::stateRising},       {"stateDurability", UnitUpdateLogic::stateDurability},
    {"statePaused", UnitUpdateLogic::statePaused},       {"stateNumStates", UnitUpdateLogic::stateNumStates},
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
    return placeLogic(L, owner, std::move(logic), unitClass());
}

int obj_createDronUpdateLogic(lua_State* L)
{
    GameLuaObject* owner = readGameObject(L, 1);
    if (!owner)
        return luaL_error(L, "createDronUpdateLogic called without its object");
    UnitPath* path = readPath(L, 2);
    return placeLogic(L, owner, DronUpdateLogic::create(owner->getGamePosition(), path), dronClass());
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
    return unitClass();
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
