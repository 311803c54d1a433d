#pragma once

#include <cstdint>

namespace gameAPI
{
// The base shield: the kinds a base's shield record holds. The protocol's
// shield type is the kind + 1.
class Shield
{
public:
    enum Type : int32_t
    {
        stOneDay,       // "one_day"
        stTwoDays,      // "two_days"
        stWeek,         // "week"
        stAfterBattle,  // "after_battle": given after a battle, never sold
        numShieldTypes,
    };
};
}  // namespace gameAPI
