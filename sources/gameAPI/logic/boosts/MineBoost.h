#pragma once

#include "core/plist/PlistAccess.h"

#include <cstdint>

namespace gameAPI
{
namespace boost
{
// The production boost of a mine type's level: "production_boosts".<type
// name>[level]. A missing entry is reported ("attr.isValid()") and its reads
// give their defaults.
plist::Elem getProductionBoostInfo(int32_t buildingType, int32_t level);
}  // namespace boost

// The readers of a mine boost's entry.
class MineBoost
{
public:
    static int32_t getInfo_crystalCost(int32_t buildingType, int32_t level);
    // Seconds, from the entry's duration text.
    static int32_t getInfo_time(int32_t buildingType, int32_t level);
    static float getInfo_coef(int32_t buildingType, int32_t level);
    // A level offers a boost when its price and its time are both above 0.
    static bool exists(int32_t buildingType, int32_t level);
};
}  // namespace gameAPI
