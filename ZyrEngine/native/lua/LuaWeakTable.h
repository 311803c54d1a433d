#pragma once

#include <lua.hpp>

namespace luaZyr
{
// Pushes the table that the registry keeps under the light userdata `key`,
// made on first use with weak keys: what it maps from can still be collected.
inline void pushWeakKeyedRegistryTable(lua_State* L, const void* key)
{
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}
}  // namespace luaZyr
