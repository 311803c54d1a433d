/*
 * Turns waiting time and missing resources into crystal prices, and reads single values and shop
 * items from the economy configs. Both prices are piecewise linear: time runs over four fixed
 * points whose prices come from config, resources over the rows of a config table. Nothing is
 * cached here, so each call looks its config up again by name. Bad input is reported through the
 * check macros, and the function then goes on with a fallback value.
 */
#include "gameAPI/logic/resources/resources.h"

#include "common/config/Config.h"
#include "core/Assert.h"

#include <cmath>

namespace resources
{
namespace
{
plist::Element* configNamed(const char* name)
{
    return config::getConfigByName(name);
}

int32_t readInt(const char* configName, const char* key, int32_t def)
{
    return plist::getInt(plist::getElem(configNamed(configName), key), def);
}

// One segment of the waiting price: start value plus slope times the
// seconds past the segment's start, in double precision, truncated.
int32_t segment(int32_t startValue, int32_t endValue, double length, int32_t seconds, int32_t start)
{
    // The double length keeps this from being an integer division. With prices 1 and 20 over 3540
    // s, 1830 s is 1770 s past the start: 1 + 9.5 = 10.5, truncated to 10.
    const double slope = double(endValue - startValue) / length;
    return int32_t(std::fma(slope, double(seconds - start), double(startValue)));
}
}  // namespace

const char* getCrystalTypeName()
{
    return "crystals";
}

int32_t getCrystalsForTime(int32_t seconds)
{
    // Reports but does not return: a negative time goes on to the test below 61 and costs
    // minute_cost.
    ZYR_CHECK(seconds >= 0);
    const plist::Elem prices = plist::getElem(configNamed("resources"), "finish_crystal_price");
    const int32_t m = plist::getInt(plist::getElem(prices, "minute_cost"), 1);
    const int32_t h = plist::getInt(plist::getElem(prices, "hour_cost"), 20);
    const int32_t d = plist::getInt(plist::getElem(prices, "day_cost"), 260);
    const int32_t w = plist::getInt(plist::getElem(prices, "week_cost"), 1000);
    if (seconds == 0)
        return 0;
    if (seconds < 61)
        return m;
    if (seconds <= 3600)
        return segment(m, h, 3540.0, seconds, 60);
    if (seconds <= 86400)
        return segment(h, d, 82800.0, seconds, 3600);
    // There is no upper bound, so the last slope simply continues. With 260 and 1000, two weeks
    // cost 260 + 740 * 1123200 / 518400, or 1863.
    return segment(d, w, 518400.0, seconds, 86400);
}

int32_t getCrystalsForResources(int32_t resourceType, int32_t resourceCount)
{
    if (!ZYR_CHECK_TEXT(resourceType >= 0 && resourceType < numResourceTypes && resourceCount >= 0,
                        "resourceType < numResourceTypes && resourceCount >= 0"))
        return -1;
    if (resourceCount == 0)
        return 0;
    const plist::Elem table = plist::getElem(configNamed("resource_crystals"),
                                             resourceType == antimatter ? "antimatter_crystals" : "resource_crystals");
    const int32_t n = int32_t(plist::getNumElems(table));
    if (!ZYR_CHECK_TEXT(n > 0, "arrayElem.getNumElems() > 0"))
        return -1;
    auto countOf = [&](int32_t row) {
        return plist::getInt(plist::getElem(plist::getElemByIndex(table, uint32_t(row)), "resource_count"), 0);
    };
    auto costOf = [&](int32_t row) {
        return plist::getInt(plist::getElem(plist::getElemByIndex(table, uint32_t(row)), "crystal_cost"), 0);
    };
    int32_t i = 0;
    // Finds the first row with a larger count; this needs the rows sorted by rising
    // resource_count.
    while (i < n && countOf(i) <= resourceCount)
        ++i;
    // Picks the rows around the count. Below the first row or past the last one both indexes meet,
    // and that row's price is returned as it is. With three rows, i = 0 gives 0 and 0, i = 2 gives
    // 1 and 2, and i = 3 gives 2 and 2.
    const int32_t lo = i <= 1 ? 0 : i - 1;
    const int32_t hi = i >= n - 1 ? n - 1 : i;
    if (lo == hi)
        return costOf(lo);
    const float r0 = float(countOf(lo)), r1 = float(countOf(hi));
    const float c0 = float(costOf(lo)), c1 = float(costOf(hi));
    // The price difference is a divisor below, so equal prices must stop here.
    if (!ZYR_CHECK_TEXT(c1 > c0, "crysMax > crysMin"))
        return -1;
    // For rows (100, 1) and (1000, 10), a count of 250 gives 150 / 100 + 1 = 2.5, and the added
    // half makes it 3.
    return int32_t((float(resourceCount) - r0) / ((r1 - r0) / (c1 - c0)) + c0 + 0.5f);
}

int32_t getFreeTimeForUpgrade()
{
    return readInt("resources", "freeTimeForUpgradingBuildingAndShip", 30);
}

int32_t getCancelResourceRestorePercent()
{
    return readInt("resources", "cancelResourceRestorePercent", 0);
}

int32_t getExpPerRank()
{
    return readInt("resources", "expPerRank", 0);
}

plist::Elem getShopItemInfo(const char* itemName)
{
    const plist::Elem item = itemName ? plist::getElem(configNamed("resource_pack_shop"), itemName) : plist::Elem();
    ZYR_CHECK_TEXT(item, "attr.isValid()");
    return item;
}

ResourceType getShopItemResourceType(const char* itemName)
{
    return getResourceTypeByName(plist::getString(plist::getElem(getShopItemInfo(itemName), "resource"), ""));
}

int32_t getShopItemSize(const char* itemName)
{
    const plist::Elem size = plist::getElem(getShopItemInfo(itemName), "size");
    if (!ZYR_CHECK_TEXT(size, "countElem.isValid()"))
        return -1;
    return plist::getInt(size, -1);
}
}  // namespace resources
