#pragma once

// The developer tools' script interface: the developer base's StarBase rows
// ("dev_" and the editor's removals), the developer requests and the player
// search, the attack groups of StarBaseHelperDev, and the layout editor's
// EditorHelper, StarBaseEditor and StarBaseEditor_BuildInfo classes with the
// "BuildGroup" and "StarBaseSearchParam" constants.

#include "lua/LuaZyrPrivate.h"

#include <vector>

namespace lua_support
{
void appendStarBaseDeveloperRows(std::vector<luaL_Reg>& rows);
void addDeveloperFunctions();
void addDeveloperClasses();
}  // namespace lua_support
