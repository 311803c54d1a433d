#pragma once

#include <cstdint>

namespace gameAPI
{
// The war games, the duel tournament; the protocol's state is the status + 1.
class WarGames
{
public:
    enum Status : int32_t
    {
        wgsInactive,
        wgsStarted,
        wgsActive,
        wgsCountdown,
        wgsBuffering,
        wgsFinished,
        numWarGameStatus,
    };
};
}  // namespace gameAPI
