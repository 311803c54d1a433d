#include "tools/lua_support/GameLuaObjectSupport.h"

#include "gameplay/map/Map.h"

#include <iterator>
#include <new>

ZYR_LUA_CLASS(GameLuaObject, "GameLuaObject")
ZYR_LUA_CLASS(GamePosition, "GamePosition")

namespace lua_support
{
namespace
{
// The owner of the script object at `index` of `luaClass` if it still lives;
// a Lua error otherwise. Only this unit's pushers make these objects, so a
// userdata of another size under their classes is refused as well.
GameLuaObject* checkLive(lua_State* L, int index, const luaZyr::LuaClass& luaClass)
{
    const auto* container = static_cast<const GameObjectContainer*>(lua_touserdata(L, index));
    GameLuaObject* owner = nullptr;
    if (container && lua_objlen(L, index) == sizeof(GameObjectContainer))
        owner = GameLuaObject::findLive(container->mSerial);
    if (!owner)
        luaL_error(L, "%s object used after its scene object ended", luaClass.getMetatableName());
    return owner;
}

int pushPosition(lua_State* L, GameLuaObject* owner)
{
    new (lua_newuserdata(L, sizeof(GameObjectContainer)))
        GameObjectContainer(owner->getGamePosition(), owner->getSerial());
    luaZyr::LuaType<GamePosition>::luaClass().setMetatable(L);
    return 1;
}

GameLuaObject* objSelf(lua_State* L)
{
    const luaZyr::LuaClass& cls = luaZyr::LuaType<GameLuaObject>::luaClass();
    if (!cls.checkOwnSelf(L))
        luaL_error(L, "%s method called without its object", cls.getMetatableName());
    return checkLive(L, 1, cls);
}

GamePosition* posSelf(lua_State* L)
{
    const luaZyr::LuaClass& cls = luaZyr::LuaType<GamePosition>::luaClass();
    if (!cls.checkOwnSelf(L))
        luaL_error(L, "%s method called without its object", cls.getMetatableName());
    return checkLive(L, 1, cls)->getGamePosition();
}

Vec2 vecArg(lua_State* L, int index)
{
    return luaZyr::fromLua<Vec2>(L, index);
}

int intArg(lua_State* L, int index)
{
    return luaZyr::fromLua<int>(L, index);
}

// ---- Scene object methods

int obj_regEvent(lua_State* L)
{
    objSelf(L)->regEvent(uint8_t(intArg(L, 2) & 0xff));
    return 0;
}

int obj_unregEvent(lua_State* L)
{
    objSelf(L)->unregEvent(uint8_t(intArg(L, 2) & 0xff));
    return 0;
}

// The script table itself (the value at the reference), nil without one.
int obj_getLuaObj(lua_State* L)
{
    return ScriptObject::pushRef(L, objSelf(L)->getLuaObj());
}

int obj_removeSelf(lua_State* L)
{
    objSelf(L)->removeSelf();
    return 0;
}

int obj_getGamePosition(lua_State* L)
{
    return pushPosition(L, objSelf(L));
}

int obj_setSize(lua_State* L)
{
    GameLuaObject* self = objSelf(L);
    self->setSize(intArg(L, 2));
    return 0;
}

int obj_setPosFromCenter(lua_State* L)
{
    GameLuaObject* self = objSelf(L);
    self->setPosFromCenter(vecArg(L, 2));
    return 0;
}

int obj_setPosition(lua_State* L)
{
    GameLuaObject* self = objSelf(L);
    self->setPosition(vecArg(L, 2));
    return 0;
}

int obj_getPosition(lua_State* L)
{
    return luaZyr::toLua(L, objSelf(L)->getPosition());
}

int obj_getCenterPosition(lua_State* L)
{
    return luaZyr::toLua(L, objSelf(L)->getCenterPosition());
}

int obj_getSize(lua_State* L)
{
    return luaZyr::toLua(L, objSelf(L)->getSize());
}

int obj_getZ(lua_State* L)
{
    return luaZyr::toLua(L, objSelf(L)->getZ());
}

int obj_destroyUpdateLogic(lua_State* L)
{
    return luaZyr::toLua(L, objSelf(L)->destroyUpdateLogic());
}

const luaL_Reg kObjectMethods[] = {
    {"regEvent", obj_regEvent},
    {"unregEvent", obj_unregEvent},
    {"getLuaObj", obj_getLuaObj},
    {"removeSelf", obj_removeSelf},
    {"getGamePosition", obj_getGamePosition},
    {"setSize", obj_setSize},
    {"setPosFromCenter", obj_setPosFromCenter},
    {"setPosition", obj_setPosition},
    {"getPosition", obj_getPosition},
    {"getCenterPosition", obj_getCenterPosition},
    {"getSize", obj_getSize},
    {"getZ", obj_getZ},
    {"destroyUpdateLogic", obj_destroyUpdateLogic},
};

// ---- Footprint methods

int pos_setSize(lua_State* L)
{
    GamePosition* self = posSelf(L);
    self->setSize(intArg(L, 2));
    return 0;
}

int pos_setPosFromCenter(lua_State* L)
{
    GamePosition* self = posSelf(L);
    self->setPosFromCenter(vecArg(L, 2));
    return 0;
}

int pos_setPosition(lua_State* L)
{
    GamePosition* self = posSelf(L);
    self->setPosition(vecArg(L, 2));
    return 0;
}

int pos_getPosition(lua_State* L)
{
    return luaZyr::toLua(L, posSelf(L)->getPosition());
}

int pos_getPositionInPoints(lua_State* L)
{
    return luaZyr::toLua(L, posSelf(L)->getPositionInPoints());
}

int pos_getCenterPosition(lua_State* L)
{
    return luaZyr::toLua(L, posSelf(L)->getCenterPosition());
}

int pos_getCenterPositionInPoints(lua_State* L)
{
    return luaZyr::toLua(L, posSelf(L)->getCenterPositionInPoints());
}

int pos_getSize(lua_State* L)
{
    return luaZyr::toLua(L, posSelf(L)->getSize());
}

int pos_getZ(lua_State* L)
{
    return luaZyr::toLua(L, posSelf(L)->getZ());
}

int pos_getRadius(lua_State* L)
{
    return luaZyr::toLua(L, posSelf(L)->getRadius());
}

const luaL_Reg kPositionMethods[] = {
    {"setSize", pos_setSize},
    {"setPosFromCenter", pos_setPosFromCenter},
    {"setPosition", pos_setPosition},
    {"getPosition", pos_getPosition},
    {"getPositionInPoints", pos_getPositionInPoints},
    {"getCenterPosition", pos_getCenterPosition},
    {"getCenterPositionInPoints", pos_getCenterPositionInPoints},
    {"getSize", pos_getSize},
    {"getZ", pos_getZ},
    {"getRadius", pos_getRadius},
};

// ---- Map functions

int f_cellToPos(lua_State* L)
{
    return luaZyr::toLua(L, map::cellToPos(vecArg(L, 1)));
}

int f_posToCell(lua_State* L)
{
    return luaZyr::toLua(L, map::posToCell(vecArg(L, 1)));
}

int f_scaleCellToMap(lua_State* L)
{
    return luaZyr::toLua(L, map::scaleCellToMap(vecArg(L, 1)));
}

int f_getCellSizes(lua_State* L)
{
    return luaZyr::toLua(L, map::getCellSizes());
}

int f_getMapSize(lua_State* L)
{
    return luaZyr::toLua(L, map::getMapSize());
}

int f_checkEstablishHereVec2(lua_State* L)
{
    return luaZyr::toLua(L, map::canEstablishRect(vecArg(L, 1), vecArg(L, 2)));
}

int f_checkEstablishHere(lua_State* L)
{
    return luaZyr::toLua(L, map::canEstablishSquare(vecArg(L, 1), intArg(L, 2)));
}

int f_fillCellsWithObject(lua_State* L)
{
    const Vec2 cell = vecArg(L, 1);
    const int n = intArg(L, 2);
    map::fillCellsWithObject(cell, n, readGameObject(L, 3));
    return 0;
}

int f_releaseCellsWithObject(lua_State* L)
{
    map::releaseCellsWithObject(vecArg(L, 1), intArg(L, 2));
    return 0;
}

int f_fillCellsWithWeight(lua_State* L)
{
    const Vec2 cell = vecArg(L, 1);
    const int n = intArg(L, 2);
    const int weight = intArg(L, 3);
    map::fillCellsWithWeight(cell, n, float(weight), readGameObject(L, 4));
    return 0;
}

int f_fillCellsWithObjectType(lua_State* L)
{
    map::fillCellsWithObjectType(vecArg(L, 1), intArg(L, 2), intArg(L, 3));
    return 0;
}

int f_releaseCellsWithWeight(lua_State* L)
{
    map::releaseCellsWithWeight(vecArg(L, 1), intArg(L, 2));
    return 0;
}

int f_getObjectAt(lua_State* L)
{
    const Vec2 cell = vecArg(L, 1);
    return pushGameObject(L, map::getObjectAt(int32_t(cell.x), int32_t(cell.y)));
}

int f_checkEstablishPlatformHere(lua_State* L)
{
    return luaZyr::toLua(L, map::canEstablishPlatform(vecArg(L, 1), intArg(L, 2), true));
}

int f_fillCellsWithSpacePlatform(lua_State* L)
{
    const Vec2 cell = vecArg(L, 1);
    const int n = intArg(L, 2);
    map::fillCellsWithSpacePlatform(cell, n, readGameObject(L, 3));
    return 0;
}

int f_releaseCellsWithSpacePlatform(lua_State* L)
{
    map::releaseCellsWithSpacePlatform(vecArg(L, 1), intArg(L, 2));
    return 0;
}

int f_getSpacePlatformAt(lua_State* L)
{
    const Vec2 cell = vecArg(L, 1);
    return pushGameObject(L, map::getSpacePlatformAt(int32_t(cell.x), int32_t(cell.y)));
}

int f_isCellOutOfSpace(lua_State* L)
{
    return luaZyr::toLua(L, map::isCellOutOfSpace(vecArg(L, 1)));
}

int f_createGameObject(lua_State* L)
{
    const char* name = luaZyr::fromLua<const char*>(L, 1);
    return pushGameObject(L, map::createGameObject(name ? name : ""));
}

int f_createSprites(lua_State* L)
{
    return luaZyr::toLua(L, map::createTileSprites(intArg(L, 1)));
}

int f_destroySprites(lua_State*)
{
    map::destroySprites();
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"cellToPos", f_cellToPos},
    {"posToCell", f_posToCell},
    {"scaleCellToMap", f_scaleCellToMap},
    {"getCellSizes", f_getCellSizes},
    {"getMapSize", f_getMapSize},
    {"checkEstablishHereVec2", f_checkEstablishHereVec2},
    {"checkEstablishHere", f_checkEstablishHere},
    {"checkEstablishPlatformHere", f_checkEstablishPlatformHere},
    {"fillCellsWithObject", f_fillCellsWithObject},
    {"fillCellsWithSpacePlatform", f_fillCellsWithSpacePlatform},
    {"releaseCellsWithObject", f_releaseCellsWithObject},
    {"releaseCellsWithSpacePlatform", f_releaseCellsWithSpacePlatform},
    {"fillCellsWithWeight", f_fillCellsWithWeight},
    {"fillCellsWithObjectType", f_fillCellsWithObjectType},
    {"releaseCellsWithWeight", f_releaseCellsWithWeight},
    {"map_getObjectAt", f_getObjectAt},
    {"map_getSpacePlatformAt", f_getSpacePlatformAt},
    {"isCellOutOfSpace", f_isCellOutOfSpace},
    {"createGameObject", f_createGameObject},
    {"map_createSprites", f_createSprites},
    {"map_destroySprites", f_destroySprites},
};
}  // namespace

int pushGameObject(lua_State* L, GameLuaObject* object)
{
    if (!object)
    {
        lua_pushnil(L);
        return 1;
    }
    new (lua_newuserdata(L, sizeof(GameObjectContainer))) GameObjectContainer(object, object->getSerial());
    luaZyr::LuaType<GameLuaObject>::luaClass().setMetatable(L);
    return 1;
}

GameLuaObject* readGameObject(lua_State* L, int index)
{
    if (lua_isnoneornil(L, index))
        return nullptr;
    const luaZyr::LuaClass& cls = luaZyr::LuaType<GameLuaObject>::luaClass();
    if (!cls.toOwnObject(L, index))
        luaL_argerror(L, index, "luaL_GameLuaObject expected");
    return checkLive(L, index, cls);
}

void addGameLuaObjectBindings()
{
    luaZyr::addLuaClass<GameLuaObject>(kObjectMethods);
    luaZyr::addLuaClass<GamePosition>(kPositionMethods);
    luaZyr::addLuaFunctions(kFunctions);
}
}  // namespace lua_support
