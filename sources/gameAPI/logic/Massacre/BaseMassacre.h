#pragma once

#include <cstdint>

namespace gameAPI
{
// The player and corporation massacres: the protocol's status unchanged;
// STATUS_NUM until the first state arrives.
class BaseMassacre
{
public:
    enum Status : int32_t
    {
        NO_ACTIVE,
        ACTIVE,
        WAITING_RESULTS,
        STATUS_NUM,
    };
};
}  // namespace gameAPI
