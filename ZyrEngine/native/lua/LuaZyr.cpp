#include "lua/LuaZyr.h"

namespace luaZyr
{
void getTraceback(SimpleString<2048>& /*out*/)
{
    // No Lua host is running in this build, so there is no call stack to add.
}
}  // namespace luaZyr
