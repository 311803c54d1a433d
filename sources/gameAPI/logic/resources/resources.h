#pragma once

#include "core/plist/PlistAccess.h"
#include "gameAPI/protocol/ProtocolKinds.h"

#include <cstdint>

// Crystal prices of waiting and of missing resources, and small readers of
// the economy configs ("resources", "resource_crystals",
// "resource_pack_shop"). Missing keys give their defaults; bad arguments are
// reported and answered with -1 (prices, sizes) or none (types).
namespace resources
{
const char* getCrystalTypeName();

// Linear between (60 s, minute_cost), (3600 s, hour_cost), (86400 s,
// day_cost) and (604800 s, week_cost), continuing past a week; flat below a
// minute, 0 for 0 s. A negative time is reported and priced as a minute.
int32_t getCrystalsForTime(int32_t seconds);
// Interpolated in the type's price table ("antimatter_crystals" for
// antimatter, else "resource_crystals"), held at its first and last rows,
// halves rounded up; -1 for a bad type, a negative count, an empty table or
// a table whose prices do not rise.
int32_t getCrystalsForResources(int32_t resourceType, int32_t resourceCount);

int32_t getFreeTimeForUpgrade();  // minutes
int32_t getCancelResourceRestorePercent();
int32_t getExpPerRank();

// The shop item's config entry; invalid, reported, for an unknown item.
plist::Elem getShopItemInfo(const char* itemName);
ResourceType getShopItemResourceType(const char* itemName);
// -1, reported, when the item has no "size".
int32_t getShopItemSize(const char* itemName);
}  // namespace resources
