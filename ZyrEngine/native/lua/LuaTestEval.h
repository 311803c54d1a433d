#pragma once

// For tests: runs a chunk in the engine's Lua state and answers its first
// result as text.

#include "lua/LuaZyr.h"

#include <lua.hpp>

#include <string>

namespace zyr_test
{
// "true"/"false", "nil", the value as text, its type name when it has no
// text, or "<error: ...>" when the chunk does not load or raises; the stack
// is left empty.
inline std::string evalLua(const std::string& code)
{
    lua_State* L = luaZyr::getState();
    std::string result;
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
        result = std::string("<error: ") + lua_tostring(L, -1) + ">";
    else if (lua_isboolean(L, -1))
        result = lua_toboolean(L, -1) ? "true" : "false";
    else if (lua_isnil(L, -1))
        result = "nil";
    else
        result = lua_tostring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
    lua_settop(L, 0);
    return result;
}
}  // namespace zyr_test
