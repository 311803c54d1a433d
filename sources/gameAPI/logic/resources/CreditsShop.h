#pragma once

#include "gameAPI/protocol/ProtocolKinds.h"

#include <cstdint>

namespace gameAPI
{
class StarBase;
}

// The credits shop of the own base: packs of red or blue credits sold for
// crystals, whose size, free bonus and price depend on the main
// headquarters' level ("resources_without_storage_shop"
// "credits_shop.credits_by_hq"."<level>"."<pack key>"). A purchase is applied
// at once and told to the server as a player action.
class CreditsShop
{
public:
    // The longest pack key an action parameter carries.
    static constexpr uint32_t kMaxPackKeyLength = 63;

    explicit CreditsShop(gameAPI::StarBase* starBase) : mStarBase(starBase) {}

    // "free_credits" with `free`, else "credits"; 0 without the pack.
    uint32_t getCount(const char* packKey, bool free) const;
    uint32_t getCrystalsCost(const char* packKey) const;
    // The type named by "credits_type"; 53 when unknown.
    ResourceWS::ResourceType getCreditsType(const char* packKey) const;
    // Without the crystals, the pack or a key that can be sent, nothing happens.
    void buy(const char* packKey);

private:
    gameAPI::StarBase* mStarBase;
};
