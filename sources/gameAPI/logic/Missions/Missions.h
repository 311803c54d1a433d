#pragma once

#include <cstdint>

namespace gameAPI
{
// The daily missions; the event missions share the enumerations.
class Missions
{
public:
    enum State : int32_t
    {
        msInactive,
        msActive,
        msComplete,
        numStates,
    };

    // The protocol's mission types; there is no type 0.
    enum Type : int32_t
    {
        dmAttackAlienBase = 1,
        dmDestroyAlienBase,
        dmStealTitan,
        dmStealEnergy,
        dmCollectTitan,
        dmCollectEnergy,
        dmWarGamesPositionUpperOrEqual,
        dmDuelVictory,
        dmDuelParticipate,
        dmAnyBuildingBuildOrUpgrade,
        dmTypes,
    };
};
}  // namespace gameAPI
