#pragma once

#include "core/plist/PlistAccess.h"

#include <cstdint>

// Two device scores, roughly between 0 and 1, from limits in config 0's
// "performance_test" section: the memory score from the platform's physical
// memory, the processor score from its frequency or, without one, from a
// short benchmark. Neither score is clamped. Main thread only.
namespace performance_tester
{
// The limits in use. Before init: the built-in defaults.
struct Settings
{
    int32_t loops = 1;
    int32_t vectorsCount = 128;
    float timeMsWeak = 100.0f;  // benchmark time of the weakest device (score 0)
    float timeMsStrong = 1.0f;  // benchmark time of the strongest device (score 1)
    float freqMin = 0.0f;       // processor frequency of score 0, in the platform's unit
    float freqMax = 0.0f;       // of score 1
    float limitLow = 128.0f;    // MiB of memory score 0
    float limitHigh = 256.0f;   // MiB of memory score 1
};

// Config 0's "performance_test", or its child named after the platform when
// it has one; an empty handle without a config.
plist::Elem getSettingsSection();

// Reads the limits; a missing key reads as 0.
void init();
// Computes the memory score, then the processor score, and logs both.
void test();

float getCpuScore();
float getMemoryScore();
const Settings& getSettings();
// Back to the defaults and scores of 0.
void reset();
}  // namespace performance_tester
