#pragma once

#include <cstdint>

namespace gameAPI
{
// A totem building: its configured properties.
class BaseTotem
{
public:
    enum Property : int32_t
    {
        tpDPS,  // damage per second, configuration name "dps"
        tpNumProperties,
    };
};
}  // namespace gameAPI
