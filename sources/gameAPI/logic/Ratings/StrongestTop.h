#pragma once

#include <cstdint>

namespace gameAPI
{
// The strongest-top event: its duel state, the protocol's value unchanged;
// dsInvalid until a state arrives.
class StrongestTop
{
public:
    enum DuelState : int32_t
    {
        dsInvalid,
        dsNoActive,
        dsPlayerLocked,
        dsActive,
        dsFinished,
        numDuelStates,
    };
};
}  // namespace gameAPI
