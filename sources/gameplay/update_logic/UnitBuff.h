#pragma once

#include <cstdint>

// The buff kinds a battle unit can carry, one record of each per unit.
namespace BuffType
{
enum : int32_t
{
    kineticArmor = 0,  // absorbs damage
    moveSpeed = 1,
    attackDPS = 2,  // notified only when it was inactive
    attackRange = 3,
    invulnerability = 4,  // every positive hit is ignored while active
    healthRecover = 5,
    kineticArmorHeroAbility = 6,  // absorbs damage after kineticArmor
    NUM = 7,
};
}  // namespace BuffType

// One timed effect on a unit. Each active addition holds a reference; the
// buff goes back to empty when the last one goes or its time runs out.
struct UnitBuff
{
    float time = 0.0f;      // seconds left; 0 or less means no limit
    float value = 0.0f;     // current amount (for absorbing kinds, damage still to absorb)
    float maxValue = 0.0f;  // the amount it was given
    int32_t type = BuffType::NUM;
    int32_t refs = 0;  // active additions; 0 = inactive

    // True when the buff became active. A value and a time both below
    // 0.001 change nothing.
    bool add(int32_t kind, float value, float time);
    // True when the last reference went (the record is empty again).
    bool destroy();
    // False when a timed active buff has expired.
    bool tick(float dt);
    void setValue(float v) { value = v; }
    bool isActive() const { return refs > 0; }
};
