#pragma once

#include <cstdint>

// The device rating of the game: a memory level and a performance level
// (0 low, 1 med, 2 high; 3 while not rated) from the performance test, and
// the switch to 16-bit textures on devices with little memory.
namespace perf_manager
{
enum Level : int32_t
{
    plLow = 0,
    plMed = 1,
    plHigh = 2,
    plNotRated = 3
};

// Reads the test's limits, runs it, rates the device and, when config 0's
// "performance_test" "memory.levelFor16bit" names a level at or above the
// memory level, turns on the texture loader's colour reduction with
// reductionFilter.
void init();
// Both levels back to not rated.
void shutdown();

int32_t getMemLevel();
int32_t getPerfLevel();
void setMemLevel(int32_t level);
// The lower of the two levels.
int32_t getQualityLevel();
// "low", "med", "high", or null for any other level.
const char* getLevelName(int32_t level);
// The index of a level name, or plNotRated for an unknown or null name.
int32_t getLevelByName(const char* name);

// Levels of the scores: memory below 0.4 low, above 1.2 high; processor
// below 0.8 low, above 1.5 high; med between, bounds included.
int32_t memoryLevelOf(float score);
int32_t performanceLevelOf(float score);

// The textures to reduce to 16 bits: every path but those of the popups,
// their backgrounds, the lucky-wheel extras and the editor; a null path too.
bool reductionFilter(const char* path);
}  // namespace perf_manager
