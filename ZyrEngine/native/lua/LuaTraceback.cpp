#include "lua/LuaTraceback.h"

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

// Searches the table at the top for a value equal to the one at `objIndex`,
// `depth` levels deep; leaves its dotted name on the stack when found.
bool findField(lua_State* L, int objIndex, int depth)
{
    if (depth == 0 || !lua_istable(L, -1))
        return false;
    luaL_checkstack(L, 3, "not enough stack slots");
    lua_pushnil(L);
    while (lua_next(L, -2))
    {
        if (lua_type(L, -2) == LUA_TSTRING)
        {
            if (lua_rawequal(L, objIndex, -1))
            {
                lua_pop(L, 1);  // the value; the key is the name
                return true;
            }
            if (findField(L, objIndex, depth - 1))
            {
                // key, value, inner name -> "key.inner"
                lua_remove(L, -2);
                lua_pushliteral(L, ".");
                lua_insert(L, -2);
                lua_concat(L, 3);
                return true;
            }
        }
        lua_pop(L, 1);
    }
    return false;
}

// The global name of the function of `ar`, pushed; false (nothing pushed)
// when none is found.
bool pushGlobalFunctionName(lua_State* L, lua_Debug* ar)
{
    const int top = lua_gettop(L);
    lua_getinfo(L, "f", ar);  // the function itself
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    if (findField(L, top + 1, 2))
    {
        lua_replace(L, top + 1);
        lua_settop(L, top + 1);
        return true;
    }
    lua_settop(L, top);
    return false;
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
