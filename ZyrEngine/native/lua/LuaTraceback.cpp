#include "lua/LuaTraceback.h"

#include "lua/LuaWeakTable.h"

#include <lua.hpp>

namespace luaZyr
{
namespace
{
constexpr int kFirstLevels = 10;  // written before the elision
constexpr int kLastLevels = 11;   // written after it

// The last valid level: doubles a probe while levels exist, then searches
// between the last hit and the first miss.
int countLevels(lua_State* L)
{
    lua_Debug ar;
    int hit = 1;
    int miss = 1;
    while (lua_getstack(L, miss, &ar))
    {
        hit = miss;
        miss *= 2;
    }
    while (hit < miss)
    {
        const int probe = (hit + miss) / 2;
        if (lua_getstack(L, probe, &ar))
            hit = probe + 1;
        else
            miss = probe;
    }
    return miss - 1;
}

// Searches the globals, two levels deep through string keys, for a value
// equal to the one at `objIndex`; pushes the global's key and the key within
// it (nil when the value is a global itself) when found.
bool findGlobalPath(lua_State* L, int objIndex)
{
    luaL_checkstack(L, 3, "not enough stack slots");
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_pushnil(L);
    while (lua_next(L, -2))  // globals, key, value
    {
        if (lua_type(L, -2) == LUA_TSTRING)
        {
            if (lua_rawequal(L, objIndex, -1))
            {
                lua_pop(L, 1);
                lua_remove(L, -2);
                lua_pushnil(L);
                return true;
            }
            if (lua_istable(L, -1))
            {
                luaL_checkstack(L, 3, "not enough stack slots");
                lua_pushnil(L);
                while (lua_next(L, -2))  // globals, key, table, inner key, value
                {
                    if (lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, objIndex, -1))
                    {
                        lua_pop(L, 1);
                        lua_remove(L, -2);
                        lua_remove(L, -3);
                        return true;
                    }
                    lua_pop(L, 1);
                }
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return false;
}

// The paths found, by function, in a table of the registry with weak keys:
// {key, inner key}. The globals hold thousands of values, and a script's
// wrong argument asks for the names of the same few functions again and
// again; a path still leading to its function (one or two raw look-ups) is
// what the search would find there, so it is used without searching. A path
// that no longer leads there is searched for anew.
const char kPathsKey = 0;  // its address is the registry's key

void pushPaths(lua_State* L)
{
    luaZyr::pushWeakKeyedRegistryTable(L, &kPathsKey);
}

// Whether the kept path at the top ({key, inner key}) leads from the globals
// to the value at `objIndex`; leaves the stack as it was.
bool pathLeadsTo(lua_State* L, int objIndex)
{
    if (!lua_istable(L, -1))
        return false;
    luaL_checkstack(L, 3, "not enough stack slots");
    lua_rawgeti(L, -1, 1);
    if (lua_type(L, -1) != LUA_TSTRING)
    {
        lua_pop(L, 1);
        return false;
    }
    lua_rawget(L, LUA_GLOBALSINDEX);
    lua_rawgeti(L, -2, 2);  // global, inner key
    bool leads = false;
    if (lua_isnil(L, -1))
        leads = lua_rawequal(L, objIndex, -2);
    else if (lua_type(L, -1) == LUA_TSTRING && lua_istable(L, -2))
    {
        lua_rawget(L, -2);  // global, its field
        leads = lua_rawequal(L, objIndex, -1);
    }
    lua_pop(L, 2);
    return leads;
}

// The global name of the function of `ar`, pushed ("table.field" for a field
// of a global table); false (nothing pushed) when none is found.
bool pushGlobalFunctionName(lua_State* L, lua_Debug* ar)
{
    const int top = lua_gettop(L);
    lua_getinfo(L, "f", ar);  // the function itself
    const int function = top + 1;
    pushPaths(L);
    const int paths = top + 2;
    lua_pushvalue(L, function);
    lua_rawget(L, paths);
    if (!pathLeadsTo(L, function))
    {
        lua_pop(L, 1);
        if (!findGlobalPath(L, function))
        {
            lua_settop(L, top);
            return false;
        }
        lua_createtable(L, 2, 0);  // key, inner key, path
        lua_insert(L, -3);
        lua_rawseti(L, -3, 2);
        lua_rawseti(L, -2, 1);
        lua_pushvalue(L, function);
        lua_pushvalue(L, -2);
        lua_rawset(L, paths);
    }
    lua_rawgeti(L, -1, 1);
    lua_rawgeti(L, -2, 2);
    if (lua_isnil(L, -1))
        lua_pop(L, 1);
    else
    {
        lua_pushliteral(L, ".");
        lua_insert(L, -2);
        lua_concat(L, 3);
    }
    lua_replace(L, function);
    lua_settop(L, function);
    return true;
}

void pushFunctionDescription(lua_State* L, lua_Debug* ar)
{
    if (ar->namewhat && *ar->namewhat)
        lua_pushfstring(L, "function '%s'", ar->name);
    else if (*ar->what == 'm')
        lua_pushliteral(L, "main chunk");
    else if (*ar->what == 'C')
    {
        if (pushGlobalFunctionName(L, ar))
        {
            lua_pushfstring(L, "function '%s'", lua_tostring(L, -1));
            lua_remove(L, -2);
        }
        else
            lua_pushliteral(L, "?");
    }
    else
        lua_pushfstring(L, "function <[ %s ]:%d>", ar->short_src, ar->linedefined);
}
}  // namespace

void pushTraceback(lua_State* L)
{
    lua_Debug ar;
    const int top = lua_gettop(L);
    const int numLevels = countLevels(L);
    const int mark = numLevels > kFirstLevels + kLastLevels + 1 ? kFirstLevels + 1 : -1;
    lua_pushliteral(L, "stack traceback:");
    int level = 1;
    while (lua_getstack(L, level, &ar))
    {
        if (level == mark)
        {
            lua_pushliteral(L, "\n\t...");
            level = numLevels - kLastLevels + 1;
            continue;
        }
        lua_getinfo(L, "Sln", &ar);  // 5.1 has no "t"
        lua_pushfstring(L, "\n\t[ %s ]:", ar.short_src);
        if (ar.currentline > 0)
            lua_pushfstring(L, "%d:", ar.currentline);
        lua_pushliteral(L, " in ");
        pushFunctionDescription(L, &ar);
        lua_concat(L, lua_gettop(L) - top);
        ++level;
    }
    lua_concat(L, lua_gettop(L) - top);
}

int tracebackHandler(lua_State* L)
{
    if (!lua_isstring(L, -1))
        lua_pushliteral(L, "no error message");
    lua_pushliteral(L, "\n");
    pushTraceback(L);
    lua_concat(L, 3);
    return 1;
}
}  // namespace luaZyr
