#pragma once

#include "gameAPI/protocol/ProtocolKinds.h"

#include <cstdint>

namespace ResourceWS
{
// The groups of the resources without storage; the count is also the group
// of a type outside the table.
enum ResourceGroup : int32_t
{
    CARD_HERO,      // 22 to 24
    CARD_UNIT,      // 25 to 34
    CARD_TECH,      // 41 to 50
    CARD_BUILDING,  // 0 to 21 and 35 to 38
    CREDITS,        // 39, 40
    VIP_GROUP,      // 51
    DUEL_GROUP,     // 52
    numResourceGroups,
};
}  // namespace ResourceWS
