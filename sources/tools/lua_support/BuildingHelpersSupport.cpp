/*
 * Binds three groups of script classes to Lua. A mercenary method resolves its self through
 * buildingSelf and returns what toLua returns, which Lua takes as the number of results. The totem
 * queries have no object behind them: they check argument 1 against the class, then call a static
 * query with a building type and a level. The wall methods check argument 1 in the same way but
 * act on the WallsHelper singleton whichever self was used. The add functions register the method
 * tables, and pushMercenaryBuilding picks a building's class from its type code.
 */
#include "tools/lua_support/BuildingHelpersSupport.h"

#include "gameAPI/logic/buildings/BaseTotem.h"
#include "gameAPI/logic/buildings/MercenaryBuildings.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/WallsHelper.h"
#include "graphics/2d/Sprite.h"
#include "lua/LuaZyrEngineExport.h"
#include "tools/lua_support/GameLuaObjectSupport.h"
#include "tools/lua_support/StarBaseSupportBuildings.h"

#include <iterator>

ZYR_LUA_TYPE(gameAPI::ShellSquadron)
ZYR_LUA_TYPE(gameAPI::AtomicCavalry)
ZYR_LUA_TYPE(gameAPI::TechForceZeta)
ZYR_LUA_TYPE(WallsHelper)
ZYR_LUA_CLASS(gameAPI::ShellSquadron, "ShellSquadron")
ZYR_LUA_CLASS(gameAPI::AtomicCavalry, "AtomicCavalry")
ZYR_LUA_CLASS(gameAPI::TechForceZeta, "TechForceZeta")
ZYR_LUA_CLASS(WallsHelper, "WallsHelper")

namespace lua_support
{
namespace
{
using luaZyr::fromLua;
using luaZyr::toLua;

// ---- Mercenary buildings

template <class T>
int merc_getUnitType(lua_State* L)
{
    return toLua(L, buildingSelf<T>(L)->getUnitType());
}
template <class T>
int merc_getUnitCount(lua_State* L)
{
    return toLua(L, buildingSelf<T>(L)->getUnitCount());
}
template <class T>
void registerMercenaryClass()
{
    const luaL_Reg own[] = {
        {"getUnitType", merc_getUnitType<T>},
        {"getUnitCount", merc_getUnitCount<T>},
    };
    registerBuildingClass<T>(own, std::size(own));
}

// ---- BaseTotem: queries on the class table; no building is pushed as one.

luaZyr::LuaClass& totemClass()
{
    // Built on first use, and shared by the registration and by the self check in totemInfo, so
    // both work with the same class object.
    static luaZyr::LuaClass sClass("BaseTotem");
    return sClass;
}
// Query is a template argument, so each table row gets a plain C function of its own without
// upvalues. In a colon call the class table is argument 1, which puts the building type at 2 and
// the level at 3.
template <auto Query>
int totemInfo(lua_State* L)
{
    luaL_checkany(L, 1);
    totemClass().checkOwnSelf(L);
    return toLua(L, Query(fromLua<int>(L, 2), fromLua<int>(L, 3)));
}
const luaL_Reg kTotemMethods[] = {
    {"getInfo_targetType", totemInfo<&gameAPI::BaseTotem::getTargetType>},
    {"getInfo_targetProperty", totemInfo<&gameAPI::BaseTotem::getTargetProperty>},
    {"getInfo_actionRadius", totemInfo<&gameAPI::BaseTotem::getActionRadius>},
    {"getInfo_actionValue", totemInfo<&gameAPI::BaseTotem::getActionValue>},
};

// ---- WallsHelper: every method acts on the one helper.

void checkHelper(lua_State* L)
{
    luaL_checkany(L, 1);
    luaZyr::LuaType<WallsHelper>::luaClass().checkOwnSelf(L);
}

// A footprint argument: only a GamePosition object whose scene object
// still lives; nil or any other value gives null.
GamePosition* positionArg(lua_State* L, int index)
{
    if (!luaZyr::LuaType<GamePosition>::luaClass().toOwnObject(L, index))
        return nullptr;
    // Takes the serial rather than a scene object pointer: Lua can keep the userdata after the
    // object is gone, and the lookup then gives null.
    const auto* c = static_cast<const GameObjectContainer*>(lua_touserdata(L, index));
    GameLuaObject* owner = GameLuaObject::findLive(c->mSerial);
    return owner ? owner->getGamePosition() : nullptr;
}

// A sprite argument: a Sprite object (or a subclass's); anything else gives null.
Sprite* spriteArg(lua_State* L, int index)
{
    return static_cast<Sprite*>(luaZyr::LuaType<Sprite>::luaClass().toObject(L, index));
}

int walls_getInstance(lua_State* L)
{
    // Accepts the class table as well as the helper, so a script can fetch the instance before it
    // holds one.
    checkHelper(L);
    return toLua(L, &WallsHelper::getInstance());
}
int walls_addWall(lua_State* L)
{
    checkHelper(L);
    // A null position or sprite is passed on as it is; the helper then logs the call and adds no
    // entry, and the script carries on.
    WallsHelper::getInstance().addWall(positionArg(L, 2), spriteArg(L, 3), fromLua<Vec2>(L, 4), "WallsHelper:addWall");
    return 0;
}
int walls_clearAll(lua_State* L)
{
    checkHelper(L);
    WallsHelper::getInstance().clearAll();
    return 0;
}
int walls_setPosition(lua_State* L)
{
    checkHelper(L);
    WallsHelper::getInstance().setPosition(fromLua<Vec2>(L, 2));
    return 0;
}
const luaL_Reg kWallsHelperMethods[] = {
    {"getInstance", walls_getInstance},
    {"addWall", walls_addWall},
    {"clearAll", walls_clearAll},
    {"setPosition", walls_setPosition},
};
}  // namespace

void addMercenaryAndTotemClasses()
{
    registerMercenaryClass<gameAPI::ShellSquadron>();
    registerMercenaryClass<gameAPI::AtomicCavalry>();
    registerMercenaryClass<gameAPI::TechForceZeta>();
    luaZyr::addLuaClass(totemClass(), kTotemMethods, uint32_t(std::size(kTotemMethods)));
}

void addWallsHelperClass()
{
    luaZyr::addLuaClass<WallsHelper>(kWallsHelperMethods);
}

// A null building becomes type -1, which matches no case, so the result is false with nothing
// pushed. The casts are unchecked, so the type code has to agree with the object's real class.
bool pushMercenaryBuilding(lua_State* L, gameAPI::Building* building)
{
    switch (building ? building->getBuildingType() : -1)
    {
    case gameAPI::buildings::btShellSquadron:
        return pushBuildingAs(L, static_cast<gameAPI::ShellSquadron*>(building)) == 1;
    case gameAPI::buildings::btAtomicCavalry:
        return pushBuildingAs(L, static_cast<gameAPI::AtomicCavalry*>(building)) == 1;
    case gameAPI::buildings::btTechForceZeta:
        return pushBuildingAs(L, static_cast<gameAPI::TechForceZeta*>(building)) == 1;
    default:
        return false;
    }
}
}  // namespace lua_support
