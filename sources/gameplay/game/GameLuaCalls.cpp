#include "gameplay/game/GameLuaCalls.h"

#include "core/Log.h"
#include "lua/LuaZyr.h"

namespace game
{
namespace
{
std::set<std::string>& names()
{
    static std::set<std::string> sNames;
    return sNames;
}
ScriptCallObserver gObserver = nullptr;
}  // namespace

void setScriptCallObserver(ScriptCallObserver observer)
{
    gObserver = observer;
}

const std::set<std::string>& calledScriptNames()
{
    return names();
}

namespace script_call
{
lua_State* begin(const char* table, const char* name)
{
    names().insert(table ? std::string(table) + "." + name : std::string(name));
    if (gObserver)
        gObserver(table, name);
    lua_State* L = luaZyr::getState();
    if (!L)
        return nullptr;
    luaZyr::pushNamedFunction(L, table, name);
    return L;
}

bool finish(lua_State* L, const char* name, int nargs, int nresults, const char* wrapper)
{
    // The host's protected call has handed the text to the error callback.
    if (luaZyr::pcallWithTraceback(L, nargs, nresults) == 0)
        return true;
    const char* text = lua_tostring(L, -1);
    debugprint_sys(elWarning, __FILE__, wrapper, __LINE__, "%s %s\n", name, text ? text : "");
    lua_pop(L, 1);
    return false;
}

void push(lua_State* L, const ScriptObject& object)
{
    if (!object.pointer)
    {
        lua_pushnil(L);
        return;
    }
    luaL_getmetatable(L, object.metatable);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_pushnil(L);
        return;
    }
    new (lua_newuserdata(L, sizeof(luaZyr::LuaPtrContainer))) luaZyr::LuaPtrContainer(object.pointer);
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
}
}  // namespace script_call

void* readScriptObject(lua_State* L, int index, const char* metatable)
{
    const int type = lua_type(L, index);
    if (type == LUA_TNIL || type == LUA_TNONE)
        return nullptr;
    bool matches = false;
    if (type == LUA_TUSERDATA && lua_getmetatable(L, index))
    {
        luaL_getmetatable(L, metatable);
        matches = lua_istable(L, -1) && lua_rawequal(L, -1, -2);
        lua_pop(L, 2);
    }
    if (!matches)
    {
        ZYR_LOG_WARNING("function must return a userdata [%s], index: %d\n", luaL_typename(L, index), index);
        luaZyr::debugPrintLuaTraceback(L);
        return nullptr;
    }
    return static_cast<luaZyr::LuaPtrContainer*>(lua_touserdata(L, index))->mPointer;
}
}  // namespace game
