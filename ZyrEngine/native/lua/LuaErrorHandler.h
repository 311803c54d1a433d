#pragma once

struct lua_State;

// For callers that push the handler first: the state's traceback handler on
// the top, then pcallWithHandler with its absolute index, below the function.
// The same call and report as pcallWithTraceback (LuaZyr.h), without moving
// the handler under the arguments and out again; it stays where it was
// pushed.
namespace luaZyr
{
void pushErrorHandler(lua_State* L);
int pcallWithHandler(lua_State* L, int nargs, int nresults, int handler);
}  // namespace luaZyr
