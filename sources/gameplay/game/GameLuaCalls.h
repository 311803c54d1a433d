#pragma once

// The game's calls into its scripts. Each names an optional table and a
// function (the global function when the table does not exist), pushes its
// arguments and runs a protected call with the traceback handler; a failure
// is logged at level 2 with the function name and the error text, reaches
// the Lua host's error callback and is then dropped: the caller goes on.
// Every name called is recorded, so that tests can hold the scripts to it.

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "lua/LuaZyrPrivate.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <set>
#include <string>

namespace game
{
// "table.function" or "function" for every script function called so far.
const std::set<std::string>& calledScriptNames();
// Told of every call just before it is made (table null for a global); null
// stops the telling.
using ScriptCallObserver = void (*)(const char* table, const char* name);
void setScriptCallObserver(ScriptCallObserver observer);

// A system object pushed under a metatable by name ("luaL_UIElement"), for
// classes bound outside the game; nil for null or when no class of that
// metatable is published.
struct ScriptObject
{
    void* pointer;
    const char* metatable;
};

namespace script_call
{
// Records the name and pushes the traceback handler (its index in `handler`)
// and the function; null without a Lua state.
lua_State* begin(const char* table, const char* name, int& handler);
// The protected call; on failure logs "%s %s\n" under `wrapper` and leaves
// one nil per result. The caller empties the stack.
bool finish(lua_State* L, int handler, const char* name, int nargs, int nresults, const char* wrapper);

template <class T>
void push(lua_State* L, const T& value)
{
    luaZyr::toLua(L, value);
}
// Star-base objects carry the base's generation.
inline void push(lua_State* L, gameAPI::StarBase* base)
{
    lua_support::pushBaseObject(L, base);
}
inline void push(lua_State* L, gameAPI::Building* building)
{
    lua_support::pushBaseObject(L, building);
}
void push(lua_State* L, const ScriptObject& object);
}  // namespace script_call

// The object at `index` when it is a script object under `metatable`; null
// for nil, and null after the reader's report for any other value.
void* readScriptObject(lua_State* L, int index, const char* metatable);

template <class... A>
void callLuaProc(const char* table, const char* name, const A&... args)
{
    int handler = 0;
    lua_State* L = script_call::begin(table, name, handler);
    if (!L)
        return;
    (script_call::push(L, args), ...);
    script_call::finish(L, handler, name, int(sizeof...(A)), 0, "callLuaProc");
    lua_settop(L, 0);
}

// The result read with the host's typed readers: a wrong type is logged and
// converted; a failed call reads as the type's default.
template <class R, class... A>
R callLuaFunc(const char* table, const char* name, const A&... args)
{
    int handler = 0;
    lua_State* L = script_call::begin(table, name, handler);
    if (!L)
        return R();
    (script_call::push(L, args), ...);
    script_call::finish(L, handler, name, int(sizeof...(A)), 1, "callLuaFunc");
    R result = luaZyr::fromLua<R>(L, -1);
    lua_settop(L, 0);
    return result;
}

// The same, for a result that is a script object under `metatable`.
template <class... A>
void* callLuaFuncObject(const char* metatable, const char* table, const char* name, const A&... args)
{
    int handler = 0;
    lua_State* L = script_call::begin(table, name, handler);
    if (!L)
        return nullptr;
    (script_call::push(L, args), ...);
    script_call::finish(L, handler, name, int(sizeof...(A)), 1, "callLuaFunc");
    void* result = readScriptObject(L, -1, metatable);
    lua_settop(L, 0);
    return result;
}
}  // namespace game
