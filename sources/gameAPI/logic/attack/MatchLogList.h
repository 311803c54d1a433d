#pragma once

#include <cstdint>

namespace gameAPI
{
// The star base's two match-log lists.
class MatchLogList
{
public:
    enum LogType : int32_t
    {
        ltAttack,   // the player's attacks ("attack")
        ltDefense,  // attacks on the player ("defence")
        numLogTypes,
    };
};
}  // namespace gameAPI
