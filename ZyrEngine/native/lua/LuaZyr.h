#pragma once

#include "common/SimpleString.h"

namespace luaZyr
{
// Writes the running script's call stack into `out` when a Lua host exists;
// otherwise leaves `out` as the caller prepared it.
void getTraceback(SimpleString<2048>& out);
}  // namespace luaZyr
