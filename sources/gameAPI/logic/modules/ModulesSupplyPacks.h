#pragma once

#include <cstdint>

namespace gameAPI
{
// The module supply packs of the shop, read from the "supply_packs" config
// ("module_packs": one dictionary per pack name) at every call: the pack's
// visibility, tier, order, price and slots, each slot with the chances of
// its content and tiers. A null or unknown pack name or a missing slot is
// reported and answered with the accessor's default.
class ModulesSupplyPacks
{
public:
    // What a pack's slot holds.
    enum SlotType : int32_t
    {
        stModule,
        stHeroCards,
        stMixed,
        numSlotTypes,
    };

    static int32_t getPacksCount();
    // "" for an index past the packs.
    static const char* getPackName(int32_t index);
    static bool isPackVisible(const char* name);
    static int32_t getPackTier(const char* name);
    static int32_t getPackOrder(const char* name);
    static int32_t getPackTimestamp(const char* name);
    // Null when the pack names no module type.
    static const char* getPackModuleType(const char* name);
    static bool isPackByCrystals(const char* name);
    // The resource of "cost_resource"; reported when it names none.
    static int32_t getPackCostType(const char* name);
    static int32_t getPackCost(const char* name);
    static int32_t getPackSlotsNum(const char* name);
    // numSlotTypes when neither content has a chance.
    static int32_t getPackSlotType(const char* name, int32_t slot);
    // The highest and the lowest tier with a chance above 0; 0 for a slot
    // without chances.
    static int32_t getPackSlotRarestTier(const char* name, int32_t slot);
    static int32_t getPackSlotSimplestTier(const char* name, int32_t slot);
    static int32_t getPackSlotHeroCardCountMin(const char* name, int32_t slot);
    static int32_t getPackSlotHeroCardCountMax(const char* name, int32_t slot);
};
}  // namespace gameAPI
