#pragma once

#include <cstdint>

namespace gameAPI
{
// The duel record of the duel info: its status.
class DuelState
{
public:
    enum Status : int32_t
    {
        dsNo,
        dsStarted,
        dsFinished,
        numDuelStatus,
    };
};
}  // namespace gameAPI
