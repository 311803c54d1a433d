#pragma once

// Script classes of battle units and drones: "UnitUpdateLogic" with the
// unit states, "DronUpdateLogic", "UnitBuffType", and the two creators on
// the scene object. A script object checks that its logic still lives before
// every use and raises a Lua error when it does not.

namespace luaZyr
{
class LuaClass;
}

namespace lua_support
{
// Adds the classes to the start-up registries.
void addUnitLogicBindings();
// The "UnitUpdateLogic" class, through which a hero reaches the unit methods.
const luaZyr::LuaClass& unitLogicClass();
}  // namespace lua_support
