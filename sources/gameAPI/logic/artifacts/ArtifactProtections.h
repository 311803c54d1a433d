#pragma once

#include <cstdint>

namespace gameAPI
{
// The artifact protections of a star base: what an exchange option costs.
class ArtifactProtections
{
public:
    enum ExchangeOptionCostType : int32_t
    {
        aptResource,
        aptCrystal,
        aptModule,
        aptArtifact,
        numExchangeOptionCostType,
    };
};
}  // namespace gameAPI
