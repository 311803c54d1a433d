#pragma once

// Script classes of heroes in battle: "HeroUpdateLogic" with the ability
// types "HeroAbilityType", "HeropadUpdateLogic", the hero's 3D model
// "Entity", and the two creators on the scene object. A logic's script
// object checks that its logic still lives before every use; an entity's
// checks that a live hero still carries it.

namespace lua_support
{
// Adds the classes to the start-up registries.
void addHeroLogicBindings();
}  // namespace lua_support
