#pragma once

#include "common/SimpleString.h"
#include "common/UniParam.h"

#include <cstdint>

namespace gameAPI::protocol
{
// One named argument of a player action: a value box of 64 bytes and a name
// of at most 31 characters (a longer one is cut and reported).
struct NamedUniParam
{
    NamedUniParam() = default;
    template <typename T>
    NamedUniParam(const char* paramName, const T& paramValue) : name(paramName), value(paramValue)
    {
    }

    SimpleString<32> name;
    UniParam<64> value;
};

// An argument value sent as bytes alone (the raw value, no typed field), for
// data that does not fit a value box, such as a slice of the replay stream.
// The bytes are the caller's and must live until the action is written.
struct RawBytes
{
    const void* data;
    uint32_t count;
};
}  // namespace gameAPI::protocol
