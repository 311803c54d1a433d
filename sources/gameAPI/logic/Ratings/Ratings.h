#pragma once

#include <cstdint>

namespace gameAPI::ratings
{
// The rating season, the protocol's state unchanged.
enum SeasonState : int32_t
{
    OutOfSeason = 1,
    InProgress,
    Finish,
    numSeasonStates,
};
}  // namespace gameAPI::ratings
