/*
 * Orders moved buildings by comparing each one's present footprint with the old footprints still
 * listed. A building has to be added before it is moved, because its old cells are read at that
 * moment. Establishing then takes out, pass by pass, the entries that nothing blocks, and only
 * afterwards calls the objects. The list is shared by the whole process and holds serials rather
 * than pointers, so an object may vanish in between.
 */
#include "gameplay/pathfinder/OneStepMover.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "gameplay/map/GameLuaObject.h"

#include <cstdint>
#include <vector>

namespace one_step_mover
{
namespace
{
struct Entry
{
    uint64_t serial;  // the object, found again only while it lives
    int32_t x;        // old first cell
    int32_t y;
    int32_t w;  // old footprint size - 1
    int32_t h;
};

std::vector<Entry> gEntries;

bool overlaps(int32_t a0, int32_t a1, int32_t b0, int32_t b1)
{
    // Both ends are inclusive: 21..22 and 20..21 share 21 and overlap, while 22..23 and 20..21 do
    // not.
    return a0 <= b1 && b0 <= a1;
}

// The object's new footprint reaches into another remaining entry's old one.
bool blocked(const Entry& entry, GameLuaObject* object)
{
    const Vec2 first = object->getPosition();
    const int32_t x0 = int32_t(first.x);
    const int32_t y0 = int32_t(first.y);
    const int32_t s = object->getSize();
    // The entry itself is skipped by address, so the caller must pass a reference into gEntries,
    // not a copy; otherwise a building moved by one cell would block itself.
    for (const Entry& other : gEntries)
        if (&other != &entry && overlaps(x0, x0 + s - 1, other.x, other.x + other.w) &&
            overlaps(y0, y0 + s - 1, other.y, other.y + other.h))
            return true;
    return false;
}
}  // namespace

bool add(GameLuaObject* object)
{
    const UpdateLogic* logic = object ? object->getLogic() : nullptr;
    if (!logic || logic->getLogicType() != UpdateLogic::ltBuilding || object->isSpacePlatform())
    {
        ZYR_REPORT("Invalid object for use with one step mover!");
        return false;
    }
    for (const Entry& entry : gEntries)
        if (entry.serial == object->getSerial())
        {
            ZYR_REPORT("Duplicate object found in one step mover!");
            return false;
        }
    const Vec2 first = object->getPosition();
    const int32_t size = object->getSize();
    gEntries.push_back({object->getSerial(), int32_t(first.x), int32_t(first.y), size - 1, size - 1});
    return true;
}

void establish()
{
    std::vector<uint64_t> order;
    // Each pass either removes an entry or, when all are blocked, empties the list, so the loop
    // ends.
    while (!gEntries.empty())
    {
        bool moved = false;
        for (size_t i = 0; i < gEntries.size();)
        {
            GameLuaObject* object = GameLuaObject::findLive(gEntries[i].serial);
            // An object gone since it was added holds its cells no more.
            if (object && blocked(gEntries[i], object))
            {
                ++i;
                continue;
            }
            if (object)
                order.push_back(gEntries[i].serial);
            // The next entry slides into index i, so i stays. Later entries in this same pass no
            // longer see the erased footprint.
            gEntries.erase(gEntries.begin() + std::ptrdiff_t(i));
            moved = true;
        }
        // Buildings that swap places block each other in every pass.
        if (!moved)
        {
            ZYR_LOG_WARNING("Couldn't order %d buildings of the one step mover: established in list order\n",
                            int(gEntries.size()));
            for (const Entry& entry : gEntries)
                order.push_back(entry.serial);
            gEntries.clear();
        }
    }
    // Each serial is looked up again, as an object may go while earlier ones are established.
    // gEntries is already empty here, so an add made during these calls starts a new list.
    for (uint64_t serial : order)
        if (GameLuaObject* object = GameLuaObject::findLive(serial))
            object->establishHere();
}

void clear()
{
    gEntries.clear();
}

int32_t getCount()
{
    return int32_t(gEntries.size());
}
}  // namespace one_step_mover
