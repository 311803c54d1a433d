#pragma once

// Script classes and functions of path finding and of the building and
// timed-events logics: "Path" and "createPath", the grid queries, the
// "pathFinder" walker constants, the one-step mover, "BuildingUpdateLogic",
// "BasicUpdateLogic", "TimedEventsUpdater" and their creators on the scene
// object. Script objects never own what they point at: each checks that its
// path or logic still lives before every use and raises a Lua error when not.

#include <cstdint>

class UnitPath;

namespace lua_support
{
// Adds the classes and functions to the start-up registries.
void addPathfingerBindings();
// Paths that scripts have made and not destroyed.
int32_t getNumLivePaths();
// Frees every script path (the scene's reset).
void destroyAllPaths();
}  // namespace lua_support
