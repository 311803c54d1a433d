#pragma once

// Script classes of the six tower logics ("GatlingUpdateLogic",
// "PlasmaUpdateLogic", "TeslaUpdateLogic", "RocketLauncherUpdateLogic",
// "MultiRocketUpdateLogic", "AntiAirUpdateLogic") and their creators on the
// scene object. A script object checks that its logic still lives before
// every use and raises a Lua error when it does not.

namespace lua_support
{
// Adds the classes and creators to the start-up registries.
void addTowerLogicBindings();
}  // namespace lua_support
