#pragma once

#include <cstdint>

namespace gameAPI
{
// The corporation massacre. Its place coefficients are read by the rewards
// that split a massacre's blue credits into the reward and the place bonus.
class CorpMassacre
{
public:
    // The "corp_massacre" config's "reward_coeff_from_place" entry keyed by
    // the place in decimal; 1 without one.
    static float getRewardCoeffFromPlace(uint32_t place);
};
}  // namespace gameAPI
