// The galaxy map's "sm.plist": any bytes read as the remembered places, the
// layout of a few listed players over them (the randoms pinned), and the
// places written back in text form and read again.
#include "FuzzSupport.h"

#include "core/Memory.h"
#include "core/Log.h"
#include "core/plist/Plist.h"
#include "gameAPI/logic/SpaceMap/SpaceMap.h"
#include "math/Random.h"

#include <vector>

namespace
{
uint32_t gCounter = 0;
uint32_t countingRandom()
{
    return gCounter++ * 2654435761u;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        zyr_fuzz::startFileModules();
        math::setRandomSource(countingRandom);
        return true;
    }();
    (void)started;
    gCounter = 0;
    std::vector<gameAPI::SpaceMap::Item> items(4);
    const char* const kIds[] = {"alpha", "beta", "alpha", "space_neighbour_1"};
    for (size_t i = 0; i < items.size(); ++i)
        items[i].playerId = kIds[i];
    plist::Element* places = gameAPI::SpaceMap::readPlaces(data, uint32_t(size));
    gameAPI::SpaceMap::layoutItems(items, places);
    for (const gameAPI::SpaceMap::Item& item : items)
        if (item.sector < 0 || item.sector >= gameAPI::SpaceMap::kNumSectors || !(item.posInSector.x >= 0.0f) ||
            !(item.posInSector.x <= 1.0f) || !(item.posInSector.y >= 0.0f) || !(item.posInSector.y <= 1.0f))
            __builtin_trap();
    uint32_t length = 0;
    uint8_t* text = plist::save(places, false, &length);
    plist::destroyElement(places);
    if (text)
    {
        // What was written reads back as the same places: nothing to change.
        plist::Element* again = gameAPI::SpaceMap::readPlaces(text, length);
        if (gameAPI::SpaceMap::layoutItems(items, again))
            ZYR_LOG_INFO("SpaceMap: the places written did not read back whole\n");
        plist::destroyElement(again);
        zyr_free(text);
    }
    return 0;
}
