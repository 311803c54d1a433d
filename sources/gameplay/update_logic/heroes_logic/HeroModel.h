#pragma once

class Entity;

// The shared factory of heroes' 3D models. The game ships no hero models,
// so the factory is off and hands out nothing; tests switch it on to drive
// the model path with a model of their own. With the switch on, a hero is
// an entity of the model "hero" with a gun entity (model "hero_gun") on
// each of the bones "gunLeft" and "gunRigt" and a hidden muzzle flash
// (model "hero_flash") on each gun, named "fireLeft" and "fireRigt"; its
// "idle" animation loops from the start.
namespace hero_model
{
constexpr const char* kModelName = "hero";
constexpr const char* kGunModelName = "hero_gun";
constexpr const char* kFlashModelName = "hero_flash";
constexpr const char* kIdle = "idle";
constexpr const char* kWalk = "walk";
constexpr const char* kFire = "fire";

// Test-only: off unless a test turns it on.
void setEnabled(bool enabled);
bool isEnabled();

// A new model owned by the caller (Entity::destroy takes its nodes with
// it); null while off or without the model "hero".
Entity* createHero();
}  // namespace hero_model
