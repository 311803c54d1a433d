#include "tools/lua_support/HeroLogicLuaSupport.h"

#include "gameAPI/logic/heroes/Hero.h"
#include "gameplay/update_logic/heroes_logic/HeroUpdateLogic.h"
#include "gameplay/update_logic/heroes_logic/HeropadUpdateLogic.h"
#include "graphics/render/Entity.h"
#include "lua/LuaZyrEngineExport.h"
#include "tools/lua_support/GameLuaObjectSupport.h"
#include "tools/lua_support/PathfingerLuaSupport.h"
#include "tools/lua_support/UnitLogicLuaSupport.h"

#include <algorithm>

namespace
{
struct HeroLogicHandle;
struct HeropadLogicHandle;
}  // namespace

ZYR_LUA_TYPE(HeroLogicHandle)
ZYR_LUA_TYPE(HeropadLogicHandle)
ZYR_LUA_TYPE(Entity)
ZYR_LUA_CLASS(HeroLogicHandle, "HeroUpdateLogic")
ZYR_LUA_CLASS(HeropadLogicHandle, "HeropadUpdateLogic")
ZYR_LUA_CLASS(Entity, "Entity")

namespace lua_support
{
namespace
{
const luaZyr::LuaClass& heroClass()
{
    return luaZyr::LuaType<HeroLogicHandle>::luaClass();
}

const luaZyr::LuaClass& padClass()
{
    return luaZyr::LuaType<HeropadLogicHandle>::luaClass();
}

HeroUpdateLogic* heroSelf(lua_State* L)
{
    heroClass().checkOwnSelf(L);
    UpdateLogic* logic = liveLogicAt(L, 1, heroClass());
    if (!logic || logic->getLogicType() != UpdateLogic::ltHero)
        luaL_error(L, "HeroUpdateLogic used after its logic ended");
    return static_cast<HeroUpdateLogic*>(logic);
}

HeropadUpdateLogic* padSelf(lua_State* L)
{
    padClass().checkOwnSelf(L);
    auto* pad = dynamic_cast<HeropadUpdateLogic*>(liveLogicAt(L, 1, padClass()));
    if (!pad)
        luaL_error(L, "HeropadUpdateLogic used after its logic ended");
    return pad;
}

// An entity is reached only while a live hero's model holds it.
bool isHeldByHero(const Entity* entity)
{
    for (int32_t i = 0; entity && i < HeroUpdateLogic::getHeroesCount(); ++i)
        if (HeroUpdateLogic::getHero(i)->ownsEntity(entity))
            return true;
    return false;
}

Entity* entityAt(lua_State* L, int index)
{
    auto* entity = static_cast<Entity*>(luaZyr::LuaType<Entity>::luaClass().toOwnObject(L, index));
    return isHeldByHero(entity) ? entity : nullptr;
}

// Null for a call on the class table.
Entity* entitySelf(lua_State* L)
{
    auto* entity = static_cast<Entity*>(luaZyr::LuaType<Entity>::luaClass().checkOwnSelf(L));
    if (entity && !isHeldByHero(entity))
        luaL_error(L, "Entity used after its hero ended");
    return entity;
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

// ---- HeroUpdateLogic

int h_getUnitUpdateLogic(lua_State* L)
{
    heroSelf(L);
    return pushLogicAs(L, 1, heroClass(), unitLogicClass());
}

int h_setHeroType(lua_State* L)
{
    HeroUpdateLogic* h = heroSelf(L);
    h->setHeroType(intArg(L, 2));
    return 0;
}

int h_addAbility(lua_State* L)
{
    HeroUpdateLogic* h = heroSelf(L);
    return luaZyr::toLua(L, h->addAbility(intArg(L, 2), intArg(L, 3)));
}

int h_addHeroEntity(lua_State* L)
{
    HeroUpdateLogic* h = heroSelf(L);
    return luaZyr::toLua(L, h->addHeroEntity(luaZyr::fromLua<Vec2>(L, 2), numArg(L, 3)));
}

int h_setHeroScale(lua_State* L)
{
    HeroUpdateLogic* h = heroSelf(L);
    h->setHeroScale(numArg(L, 2));
    return 0;
}

int h_startIdleAnimation(lua_State* L)
{
    heroSelf(L)->startIdleAnimation();
    return 0;
}

int h_startWalkAnimation(lua_State* L)
{
    heroSelf(L)->startWalkAnimation();
    return 0;
}

int h_startFireAnimation(lua_State* L)
{
    heroSelf(L)->startFireAnimation();
    return 0;
}

int h_setMainAnimationsSpeed(lua_State* L)
{
    HeroUpdateLogic* h = heroSelf(L);
    h->setMainAnimationsSpeed(numArg(L, 2), numArg(L, 3), numArg(L, 4));
    return 0;
}

int h_setMoving(lua_State* L)
{
    HeroUpdateLogic* h = heroSelf(L);
    h->setMoving(boolArg(L, 2));
    return 0;
}

int h_setMovingZ(lua_State* L)
{
    HeroUpdateLogic* h = heroSelf(L);
    h->setMovingZ(intArg(L, 2));
    return 0;
}

int h_getHackingPerformance(lua_State* L) { return luaZyr::toLua(L, heroSelf(L)->getHackingPerformance()); }
int h_isHacked(lua_State* L) { return luaZyr::toLua(L, heroSelf(L)->isHacked()); }

// Only an object attacker gets a reference (kept for the object's life).
int h_receiveDamage(lua_State* L)
{
    HeroUpdateLogic* h = heroSelf(L);
    const int32_t attacker = lua_istable(L, 3) || lua_isuserdata(L, 3) ? luaZyr::makeRegistryRef(L, 3) : -1;
    return luaZyr::toLua(L, h->receiveDamage(attacker, numArg(L, 2)));
}

int h_receiveDamageForTechs(lua_State* L)
{
    HeroUpdateLogic* h = heroSelf(L);
    return luaZyr::toLua(L, h->receiveDamageForTechs(numArg(L, 2)));
}

const luaL_Reg kHeroMethods[] = {
    {"getUnitUpdateLogic", h_getUnitUpdateLogic},
    {"setHeroType", h_setHeroType},
    {"addAbility", h_addAbility},
    {"addHeroEntity", h_addHeroEntity},
    {"setHeroScale", h_setHeroScale},
    {"startIdleAnimation", h_startIdleAnimation},
    {"startWalkAnimation", h_startWalkAnimation},
    {"startFireAnimation", h_startFireAnimation},
    {"setMainAnimationsSpeed", h_setMainAnimationsSpeed},
    {"setMoving", h_setMoving},
    {"setMovingZ", h_setMovingZ},
    {"getHackingPerformance", h_getHackingPerformance},
    {"isHacked", h_isHacked},
    {"receiveDamage", h_receiveDamage},
    {"receiveDamageForTechs", h_receiveDamageForTechs},
};

const luaZyr::LuaConstant kAbilityTypes[] = {
    {"criticalDamage", gameAPI::Hero::criticalDamage},
    {"healing", gameAPI::Hero::healing},
    {"fullShield", gameAPI::Hero::fullShield},
};

// ---- HeropadUpdateLogic

int p_isStateDestroyed(lua_State* L) { return luaZyr::toLua(L, padSelf(L)->isStateDestroyed()); }
int p_isEmpBlocking(lua_State* L) { return luaZyr::toLua(L, padSelf(L)->isEmpBlocking()); }
int p_isHacking(lua_State* L) { return luaZyr::toLua(L, padSelf(L)->isHacking()); }
int p_canUseDurabilityArtifact(lua_State* L) { return luaZyr::toLua(L, padSelf(L)->canUseDurabilityArtifact()); }
int p_isUsingArtifact(lua_State* L)
{
    HeropadUpdateLogic* p = padSelf(L);
    return luaZyr::toLua(L, p->isUsingArtifact(intArg(L, 2)));
}
int p_makeDamage(lua_State* L)
{
    HeropadUpdateLogic* p = padSelf(L);
    return luaZyr::toLua(L, p->makeDamage(luaL_optnumber(L, 2, 0)));
}
// Hero pads use no artifacts: the flag is read and dropped.
int p_setEnabledArtifacts(lua_State* L)
{
    padSelf(L);
    (void)boolArg(L, 2);
    return 0;
}
int p_getDurabilityDuration(lua_State* L) { return luaZyr::toLua(L, padSelf(L)->getDurabilityDuration()); }
int p_setBuildingUID(lua_State* L)
{
    HeropadUpdateLogic* p = padSelf(L);
    p->setBuildingUID(uint32_t(luaL_optnumber(L, 2, 0)));
    return 0;
}
int p_setNeedExternalUpdate(lua_State* L)
{
    HeropadUpdateLogic* p = padSelf(L);
    p->setNeedExternalUpdate(boolArg(L, 2));
    return 0;
}
int p_receiveDamage(lua_State* L)
{
    HeropadUpdateLogic* p = padSelf(L);
    const int32_t attacker = lua_istable(L, 3) || lua_isuserdata(L, 3) ? luaZyr::makeRegistryRef(L, 3) : -1;
    return luaZyr::toLua(L, p->receiveDamage(attacker, numArg(L, 2)));
}

const luaL_Reg kPadMethods[] = {
    {"isStateDestroyed", p_isStateDestroyed},
    {"isEmpBlocking", p_isEmpBlocking},
    {"isHacking", p_isHacking},
    {"canUseDurabilityArtifact", p_canUseDurabilityArtifact},
    {"isUsingArtifact", p_isUsingArtifact},
    {"makeDamage", p_makeDamage},
    {"setEnabledArtifacts", p_setEnabledArtifacts},
    {"getDurabilityDuration", p_getDurabilityDuration},
    {"setBuildingUID", p_setBuildingUID},
    {"setNeedExternalUpdate", p_setNeedExternalUpdate},
    {"receiveDamage", p_receiveDamage},
};

// ---- Entity

int e_GetEntityByName(lua_State* L)
{
    Entity* e = entitySelf(L);
    const char* name = lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr;
    return luaZyr::toLua(L, e && name ? e->findByName(name) : nullptr);
}
int e_isHidden(lua_State* L)
{
    Entity* e = entitySelf(L);
    return luaZyr::toLua(L, e && e->isHidden());
}
int e_setHidden(lua_State* L)
{
    if (Entity* e = entitySelf(L))
        e->setHidden(boolArg(L, 2));
    return 0;
}
int e_setParent(lua_State* L)
{
    Entity* e = entitySelf(L);
    if (!e)
        return 0;
    if (lua_isnoneornil(L, 2))
    {
        if (e->getParent())
            e->attachTo(nullptr, -1);
        return 0;
    }
    Entity* parent = entityAt(L, 2);
    if (!parent)
        return luaL_error(L, "setParent: Entity or nil expected");
    e->attachTo(parent, intArg(L, 3));
    return 0;
}
int e_play(lua_State* L)
{
    if (Entity* e = entitySelf(L))
        e->playAnimation(intArg(L, 2), uint32_t(std::max(0, intArg(L, 3))), numArg(L, 4));
    return 0;
}
int e_stop(lua_State* L)
{
    if (Entity* e = entitySelf(L))
        e->stopAnimation(intArg(L, 2), uint32_t(std::max(0, intArg(L, 3))));
    return 0;
}
int e_setAnimLoop(lua_State* L)
{
    if (Entity* e = entitySelf(L))
        e->setAnimationLoop(intArg(L, 2), boolArg(L, 3));
    return 0;
}
int e_setAnimSpeedCoef(lua_State* L)
{
    if (Entity* e = entitySelf(L))
        e->setAnimationSpeed(intArg(L, 2), numArg(L, 3));
    return 0;
}
int e_setColor(lua_State* L)
{
    if (Entity* e = entitySelf(L))
        e->setColor(numArg(L, 2), numArg(L, 3), numArg(L, 4), numArg(L, 5));
    return 0;
}

const luaL_Reg kEntityMethods[] = {
    {"GetEntityByName", e_GetEntityByName},
    {"isHidden", e_isHidden},
    {"setHidden", e_setHidden},
    {"setParent", e_setParent},
    {"play", e_play},
    {"stop", e_stop},
    {"setAnimLoop", e_setAnimLoop},
    {"setAnimSpeedCoef", e_setAnimSpeedCoef},
    {"setColor", e_setColor},
};

// ---- Creators: the path is read first, so a bad argument makes no logic.

int obj_createHeroUpdateLogic(lua_State* L)
{
    GameLuaObject* owner = readGameObject(L, 1);
    if (!owner)
        return luaL_error(L, "createHeroUpdateLogic called without its object");
    UnitPath* path = readPath(L, 2);
    return placeLogic(L, owner, HeroUpdateLogic::create(owner->getGamePosition(), path), heroClass());
}

int obj_createHeropadUpdateLogic(lua_State* L)
{
    GameLuaObject* owner = readGameObject(L, 1);
    if (!owner)
        return luaL_error(L, "createHeropadUpdateLogic called without its object");
    owner->destroyUpdateLogic();
    std::unique_ptr<HeropadUpdateLogic> logic = HeropadUpdateLogic::create(owner->getGamePosition());
    if (!logic)
    {
        lua_pushnil(L);
        return 1;
    }
    return placeLogic(L, owner, std::move(logic), padClass());
}

const luaL_Reg kObjectCreators[] = {
    {"createHeroUpdateLogic", obj_createHeroUpdateLogic},
    {"createHeropadUpdateLogic", obj_createHeropadUpdateLogic},
};
}  // namespace

void addHeroLogicBindings()
{
    luaZyr::addLuaClass<HeroLogicHandle>(kHeroMethods);
    luaZyr::addLuaClass<HeropadLogicHandle>(kPadMethods);
    luaZyr::addLuaClass<Entity>(kEntityMethods);
    luaZyr::addLuaConstants("HeroAbilityType", kAbilityTypes);
    luaZyr::LuaClass& objects = luaZyr::LuaType<GameLuaObject>::luaClass();
    for (const luaL_Reg& creator : kObjectCreators)
        objects.addLuaMethod(creator.name, creator.func);
}
}  // namespace lua_support
