#pragma once

// Script classes and functions of path finding and of the building and
// timed-events logics: "Path" and "createPath", the grid queries, the
// "pathFinder" walker constants, the one-step mover, "BuildingUpdateLogic",
// "BasicUpdateLogic", "TimedEventsUpdater" and their creators on the scene
// object. Script objects never own what they point at: each checks that its
// path or logic still lives before every use and raises a Lua error when not.

#include "lua/LuaZyrPrivate.h"

#include <cstdint>
#include <memory>

class GameLuaObject;
class UnitPath;
class UpdateLogic;

namespace lua_support
{
// Adds the classes and functions to the start-up registries.
void addPathfingerBindings();
// Paths that scripts have made and not destroyed.
int32_t getNumLivePaths();
// Frees every script path (the scene's reset); units following one let go.
void destroyAllPaths();

// ---- What the other logic bindings share with these.
// The path at `index`: null for nil; any other value, or a destroyed path,
// raises a Lua error.
UnitPath* readPath(lua_State* L, int index);
// Replaces the object's logic (the old one goes first) and pushes a script
// object of `cls` that can tell this logic from any later one.
int placeLogic(lua_State* L, GameLuaObject* owner, std::unique_ptr<UpdateLogic> logic, const luaZyr::LuaClass& cls);
// The live logic of a script object of exactly `cls` at `index`, else null.
UpdateLogic* liveLogicAt(lua_State* L, int index, const luaZyr::LuaClass& cls);
// The same logic as the script object at `index` (its liveness checked as
// its own), pushed as a "BuildingUpdateLogic".
int pushAsBuildingLogic(lua_State* L, int index);
// The same logic as the script object of `from` at `index`, pushed as a
// script object of `to` (nil when that one is not a live logic of `from`).
int pushLogicAs(lua_State* L, int index, const luaZyr::LuaClass& from, const luaZyr::LuaClass& to);
}  // namespace lua_support
