#pragma once

struct lua_State;

namespace luaZyr
{
// Pushes "stack traceback:" and one line per level of the running stack from
// level 1 (level 0 is the caller itself). Beyond 22 levels only the first 10
// and the last 11 are written, with one "\n\t..." between them.
void pushTraceback(lua_State* L);

// The message handler of every protected call: the error text (or "no error
// message" when the error value is not a string), a newline and the traceback.
int tracebackHandler(lua_State* L);
}  // namespace luaZyr
