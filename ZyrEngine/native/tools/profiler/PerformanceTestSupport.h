#pragma once
// Test support of the device rating and the performance test: the
// platform's memory and CPU readings as tests set them, a clock that steps
// on each reading, and the config section's XML pieces.

#include "core/ClockSource.h"

#include <cstdint>
#include <string>

namespace perf_test_support
{
inline int64_t gMemoryKb = 0;
inline uint64_t gFrequency = 0;  // 0: the platform knows none

inline int64_t fakeMemoryKb()
{
    return gMemoryKb;
}

inline bool fakeCpuFrequency(uint64_t* hz)
{
    *hz = gFrequency;
    return gFrequency != 0;
}

// A clock whose every reading is `stepMs` later than the one before: the
// benchmark, which reads it at its start and its end, takes exactly that long.
class SteppingClock : public zyr_time::VirtualClock
{
public:
    double stepMs = 0;
    uint64_t getTicks() override
    {
        const uint64_t now = VirtualClock::getTicks();
        advanceMs(stepMs);
        return now;
    }
};

inline std::string section(const std::string& cpu, const std::string& memory, const std::string& extra = "")
{
    return "<key>performance_test</key><dict><key>cpu</key><dict>" + cpu + "</dict><key>memory</key><dict>" + memory +
           "</dict>" + extra + "</dict>";
}

inline std::string intKey(const char* key, int32_t value)
{
    return std::string("<key>") + key + "</key><integer>" + std::to_string(value) + "</integer>";
}

inline std::string realKey(const char* key, double value)
{
    return std::string("<key>") + key + "</key><real>" + std::to_string(value) + "</real>";
}

inline std::string stringKey(const char* key, const char* value)
{
    return std::string("<key>") + key + "</key><string>" + value + "</string>";
}

inline std::string benchmarkCpu(double weak, double strong)
{
    return intKey("loops", 2) + intKey("vectorsCount", 16) + realKey("timeMsWeak", weak) +
           realKey("timeMsStrong", strong);
}
}  // namespace perf_test_support
