#pragma once

#include <cstdint>

namespace gameAPI
{
// The corporation-crystal packs of the shop, read from the "corporations"
// config ("corp_crystals_pack": one dictionary per pack name) at every call:
// the price in the player's crystals and the corporation crystals bought and
// given on top. A null or unknown pack name is reported and answered with 0.
class CorporationCrystalPacks
{
public:
    static int32_t getPacksCount();
    // "" for an index past the packs.
    static const char* getPackName(int32_t index);
    static int32_t getPackCost(const char* name);
    static int32_t getPackAmount(const char* name);
    static int32_t getPackFreeAmount(const char* name);
};
}  // namespace gameAPI
