#pragma once

#include <cstdint>

namespace gameAPI
{
// Module supply packs: what a pack's slot holds.
class ModulesSupplyPacks
{
public:
    enum SlotType : int32_t
    {
        stModule,
        stHeroCards,
        stMixed,
        numSlotTypes,
    };
};
}  // namespace gameAPI
