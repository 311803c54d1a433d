/*
 * Registers the script classes for hero logic, hero pad logic and model entities, and adds two
 * creators to the scene object's class. Most logic methods are generated from member function
 * pointers by the logic_binding templates. The Entity methods are written out by hand and resolve
 * their pointers through entitySelf or entityAt, which check them against the live heroes.
 * addHeroLogicBindings is the single entry point and feeds the static tables to the registries.
 */
#include "tools/lua_support/HeroLogicLuaSupport.h"

#include "gameAPI/logic/heroes/Hero.h"
#include "gameplay/update_logic/heroes_logic/HeroUpdateLogic.h"
#include "gameplay/update_logic/heroes_logic/HeropadUpdateLogic.h"
#include "graphics/render/Entity.h"
#include "lua/LuaZyrEngineExport.h"
#include "tools/lua_support/LogicBindings.h"
#include "tools/lua_support/UnitLogicLuaSupport.h"

#include <algorithm>

ZYR_LOGIC_HANDLE(HeroLogicHandle, HeroUpdateLogic, "HeroUpdateLogic")
ZYR_LOGIC_HANDLE(HeropadLogicHandle, HeropadUpdateLogic, "HeropadUpdateLogic")
ZYR_LUA_TYPE(Entity)
ZYR_LUA_CLASS(Entity, "Entity")

namespace lua_support
{
namespace
{
using logic_binding::classOf;
// Being constexpr, this pointer serves both as a plain call and as the template argument of
// logic_binding::receiveDamage.
constexpr auto heroSelf = &logic_binding::kindSelf<HeroLogicHandle>;
constexpr auto padSelf = &logic_binding::kindSelf<HeropadLogicHandle>;

// The member pointer is a template argument, so each table row gets its own plain lua_CFunction
// and needs no upvalue to know its target.
template <auto Fn>
constexpr lua_CFunction hero = logic_binding::kindMethod<HeroLogicHandle, Fn>;
template <auto Fn>
constexpr lua_CFunction pad = logic_binding::kindMethod<HeropadLogicHandle, Fn>;

using logic_binding::boolArg;
using logic_binding::intArg;
using logic_binding::numArg;

// An entity is reached only while a live hero's model holds it.
bool isHeldByHero(const Entity* entity)
{
    // The null test is part of the loop condition: a null entity runs no pass and falls through to
    // false.
    for (int32_t i = 0; entity && i < HeroUpdateLogic::getHeroesCount(); ++i)
        if (HeroUpdateLogic::getHero(i)->ownsEntity(entity))
            return true;
    return false;
}

// Answers null instead of raising, so the caller words the error. An entity that no live hero
// holds also comes back as null.
Entity* entityAt(lua_State* L, int index)
{
    auto* entity = static_cast<Entity*>(luaZyr::LuaType<Entity>::luaClass().toOwnObject(L, index));
    return isHeldByHero(entity) ? entity : nullptr;
}

// Null for a call on the class table.
Entity* entitySelf(lua_State* L)
{
    auto* entity = static_cast<Entity*>(luaZyr::LuaType<Entity>::luaClass().checkOwnSelf(L));
    // Null passes without an error and each method picks its own neutral answer for it. luaL_error
    // does not return, so a non-null result is always held by a hero.
    if (entity && !isHeldByHero(entity))
        luaL_error(L, "Entity used after its hero ended");
    return entity;
}

// ---- HeroUpdateLogic

int h_getUnitUpdateLogic(lua_State* L)
{
    // Called only for its check of argument 1; the same logic is then pushed under the unit class.
    heroSelf(L);
    return pushLogicAs(L, 1, classOf<HeroLogicHandle>(), unitLogicClass());
}

using H = HeroUpdateLogic;
const luaL_Reg kHeroMethods[] = {
    {"getUnitUpdateLogic", h_getUnitUpdateLogic},
    {"setHeroType", hero<&H::setHeroType>},
    {"addAbility", hero<&H::addAbility>},
    {"addHeroEntity", hero<&H::addHeroEntity>},
    {"setHeroScale", hero<&H::setHeroScale>},
    {"startIdleAnimation", hero<&H::startIdleAnimation>},
    {"startWalkAnimation", hero<&H::startWalkAnimation>},
    {"startFireAnimation", hero<&H::startFireAnimation>},
    {"setMainAnimationsSpeed", hero<&H::setMainAnimationsSpeed>},
    {"setMoving", hero<&H::setMoving>},
    {"setMovingZ", hero<&H::setMovingZ>},
    {"getHackingPerformance", hero<&H::getHackingPerformance>},
    {"isHacked", hero<&H::isHacked>},
    {"receiveDamage", logic_binding::receiveDamage<heroSelf>},
    {"receiveDamageForTechs", hero<&H::receiveDamageForTechs>},
};

// The rows are not in value order: fullShield is 0, criticalDamage 1 and healing 2.
const luaZyr::LuaConstant kAbilityTypes[] = {
    {"criticalDamage", gameAPI::Hero::criticalDamage},
    {"healing", gameAPI::Hero::healing},
    {"fullShield", gameAPI::Hero::fullShield},
};

// ---- HeropadUpdateLogic

// Hero pads use no artifacts: the flag is read and dropped.
int p_setEnabledArtifacts(lua_State* L)
{
    // The self check still runs, although the pad itself is not needed.
    padSelf(L);
    (void)boolArg(L, 2);
    return 0;
}

using P = HeropadUpdateLogic;
const luaL_Reg kPadMethods[] = {
    {"isStateDestroyed", pad<&P::isStateDestroyed>},
    {"isEmpBlocking", pad<&P::isEmpBlocking>},
    {"isHacking", pad<&P::isHacking>},
    {"canUseDurabilityArtifact", pad<&P::canUseDurabilityArtifact>},
    {"isUsingArtifact", pad<&P::isUsingArtifact>},
    {"makeDamage", pad<&P::makeDamage>},
    {"setEnabledArtifacts", p_setEnabledArtifacts},
    {"getDurabilityDuration", pad<&P::getDurabilityDuration>},
    {"setBuildingUID", pad<&P::setBuildingUID>},
    {"setNeedExternalUpdate", pad<&P::setNeedExternalUpdate>},
    {"receiveDamage", logic_binding::receiveDamage<padSelf>},
};

// ---- Entity

int e_GetEntityByName(lua_State* L)
{
    Entity* e = entitySelf(L);
    // lua_isstring also accepts numbers, so the name 5 is looked up as "5". Any other type gives
    // null and the answer is nil.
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
// Nil or a missing second argument detaches the entity, and the third argument is then not read.
// Otherwise argument 2 must be a held entity and argument 3 is the node index.
int e_setParent(lua_State* L)
{
    Entity* e = entitySelf(L);
    if (!e)
        return 0;
    if (lua_isnoneornil(L, 2))
    {
        // An entity that already has no parent is left untouched.
        if (e->getParent())
            e->attachTo(nullptr, -1);
        return 0;
    }
    Entity* parent = entityAt(L, 2);
    // A parent whose hero has ended gets the same error as a value of the wrong type.
    if (!parent)
        return luaL_error(L, "setParent: Entity or nil expected");
    e->attachTo(parent, intArg(L, 3));
    return 0;
}
int e_play(lua_State* L)
{
    // The channel is clamped before the cast, since -1 would turn into 4294967295 as uint32_t.
    // With the clamp, -1 means channel 0.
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
    // Takes no channel: the animation index alone selects what changes, as in e_setAnimLoop.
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
    // A value that is neither nil nor a path raises here, while the object still has its former
    // logic.
    UnitPath* path = readPath(L, 2);
    return placeLogic(L, owner, HeroUpdateLogic::create(owner->getGamePosition(), path), classOf<HeroLogicHandle>());
}

int obj_createHeropadUpdateLogic(lua_State* L)
{
    // The pad takes no path, so the shared helper needs only the class and the factory.
    return logic_binding::createOn(L, classOf<HeropadLogicHandle>(), &HeropadUpdateLogic::create);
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
    // The creators extend the scene object's existing class, which is why scripts call them as
    // methods of the object.
    luaZyr::LuaClass& objects = luaZyr::LuaType<GameLuaObject>::luaClass();
    // The range-for takes its length from the array, so kObjectCreators has no null end row;
    // adding one would register a null name.
    for (const luaL_Reg& creator : kObjectCreators)
        objects.addLuaMethod(creator.name, creator.func);
}
}  // namespace lua_support
