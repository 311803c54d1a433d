#pragma once

#include <cstdint>

namespace gameAPI
{
// The corporation war: the protocol's war state (0 to 4) unchanged; STATUS_NUM
// until the first state arrives. Nothing in the game sets FAIL_RESULTS.
class CorporateWars
{
public:
    enum Status : int32_t
    {
        FAIL_RESULTS = -1,
        NO_ACTIVE,
        QUALIFICATION,
        WAITING,
        WAR,
        WAITING_RESULTS,
        STATUS_NUM,
    };
};
}  // namespace gameAPI
