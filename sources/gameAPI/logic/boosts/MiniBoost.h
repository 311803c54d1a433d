#pragma once

#include <cstdint>

namespace gameAPI
{
// A mini boost: a boosted parameter and its target.
class MiniBoost
{
public:
    enum ParamType : int32_t
    {
        mbpCapacity,
        mbpHelicopters,
        mbpResourceSteal,
        mbpResourceProduce,
        mbpDamageUnit,
        mbpDamageBuild,
        mbpUnitRecreation,
        numMiniBoostParamTypes,
    };
};
}  // namespace gameAPI
