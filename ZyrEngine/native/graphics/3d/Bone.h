#pragma once

#include "common/SimpleString.h"

#include <cstdint>

// One bone of a model's skeleton in its bind pose, in model space.
struct Bone
{
    int32_t parent = -1;  // negative for a root
    SimpleString<32> name;
    float position[3] = {0, 0, 0};
    float orientation[4] = {0, 0, 0, 1};  // x, y, z, w
};
