#pragma once

#include <cstdint>

namespace gameAPI
{
// The rewarded video that restores heroes in an attack, per hero type.
class AttackInfoAdsHelper
{
public:
    enum HeroesRestoreState : int32_t
    {
        hrsCanUse,
        hrsAlreadyUsed,
        hrsCantUse,
        numHeroesRestoreStates,
    };
};
}  // namespace gameAPI
