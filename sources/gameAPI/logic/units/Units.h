#pragma once

#include "gameAPI/protocol/ProtocolKinds.h"

#include <cstdint>

namespace gameAPI::units
{
// The four armies of an attack.
enum ArmyType : int32_t
{
    atOwn,
    atReinf,
    atMerc,
    atDailyUnits,
    numArmyTypes,
};

// What a unit, hero or tower can attack ("ground", "air", "all").
enum TargetType : int32_t
{
    ttGround,
    ttAir,
    ttAll,
    numTargetTypes,
};

enum AttackType : int32_t
{
    atDamage,
    atHeal,
    numAttackTypes,
};

// "unit": a single target; "splash": area damage.
enum DamageType : int32_t
{
    dtUnit,
    dtSplash,
    numDamageTypes,
};

// "closest", "favorite".
enum PriorityTargetType : int32_t
{
    pttClosest,
    pttFavorite,
    numPriorityTargetTypes,
};
}  // namespace gameAPI::units
