#pragma once

#include <cstdint>

namespace gameAPI
{
// The daily rewards.
class DailyRewards
{
public:
    // The kinds of item a day's reward holds; there is no kind 0.
    enum RewardType : int32_t
    {
        drResources = 1,
        drModule,
        drUnits,
        drBuilding,
        drUnitProductionAccelerate,
        drBoost,
        drTypes,
    };

    enum DayState : int32_t
    {
        dsCanTake,
        dsTaken,
        dsProcessing,  // claimed, being applied
        dsNotAvailable,
        numDayStates,
    };
};
}  // namespace gameAPI
