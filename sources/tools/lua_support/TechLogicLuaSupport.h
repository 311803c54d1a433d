#pragma once

// Script classes of the battle technologies: "TechUpdateLogic" (the base,
// with the class function "hasAliveTech"), the ten kinds
// ("KineticArmorUpdateLogic" ... "HackingUpdateLogic"; "addTarget" on the
// five that strike the defender, "isCanPlaceTeleportHere" on the teleport)
// and their creators on the scene object. A script object checks that its
// logic still lives before every use and raises a Lua error when it does not.

namespace lua_support
{
// Adds the classes and creators to the start-up registries.
void addTechLogicBindings();
}  // namespace lua_support
