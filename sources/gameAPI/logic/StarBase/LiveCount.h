#pragma once

#include <cstdint>

namespace gameAPI
{
// How many objects of the class deriving from it are alive: the check that
// an owner's destruction took its parts with it. Main thread only.
template <typename T>
class LiveCount
{
public:
    static int32_t live() { return sLive; }

protected:
    LiveCount() { ++sLive; }
    LiveCount(const LiveCount&) { ++sLive; }
    LiveCount& operator=(const LiveCount&) = default;
    ~LiveCount() { --sLive; }

private:
    static inline int32_t sLive = 0;
};
}  // namespace gameAPI
