#pragma once

#include <cstdint>

namespace gameAPI
{
class StarBase;

// The speed-ups a watched rewarded video grants to a building of the base:
// `service` is the ad network (0 to 5, else refused with a report); an
// unknown building or one of another type gets nothing. On success the
// scripts' "GUICallbackCenter" hears of the seconds taken off.
bool speedUpUpgradeForVideoAd(StarBase& base, int32_t service, uint32_t objUID);
bool speedUpUnitProductionForVideoAd(StarBase& base, int32_t service, uint32_t objUID);
bool speedUpTechProductionForVideoAd(StarBase& base, int32_t service, uint32_t objUID);
}  // namespace gameAPI
