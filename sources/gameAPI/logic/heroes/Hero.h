#pragma once

#include "gameAPI/protocol/ProtocolKinds.h"

#include <cstdint>

namespace gameAPI
{
// A hero; its types are heroes::Type.
class Hero
{
public:
    enum AbilityType : int32_t
    {
        fullShield,      // "full_shield"
        criticalDamage,  // "critical_damage"
        healing,         // "healing"
        numAbilityTypes,
    };
};
}  // namespace gameAPI
