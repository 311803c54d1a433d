#include "lua/ScriptLife.h"

#include "core/Assert.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace luaZyr
{
namespace
{
// A serial names a slot (its low 32 bits, slot number + 1) and the slot's
// generation for that object (its high 32 bits, from 1). A living object's
// slot holds its generation; an ended one's holds 0 until the slot is given
// again, with the next generation. So no serial is given twice, and whether
// one lives is one load of its slot, without the lock: slots live in pages
// that are made once and never move or go, and only their owner's end and
// the next object given the slot write them. A slot whose generations run
// out is not given again.
constexpr uint32_t kPageBits = 12;
constexpr uint32_t kPageSlots = 1u << kPageBits;
constexpr uint32_t kMaxPages = 1u << 16;  // 268 million objects alive at once

struct Slot
{
    std::atomic<uint32_t> live{0};  // the living object's generation, or 0
    uint32_t generation = 0;        // the last one given (under the lock)
};

struct Registry
{
    std::mutex mutex;  // giving and freeing slots
    std::atomic<Slot*> pages[kMaxPages] = {};
    uint32_t slotsMade = 0;
    std::vector<uint32_t> freeSlots;
    uint32_t numLive = 0;

    // The slot, or null when none was ever made for that number.
    Slot* slot(uint32_t index) const
    {
        if (index >= kMaxPages * kPageSlots)
            return nullptr;
        Slot* page = pages[index >> kPageBits].load(std::memory_order_acquire);
        return page ? &page[index & (kPageSlots - 1)] : nullptr;
    }
};

// Never destroyed: objects that end during the program's exit still
// unregister.
Registry& registry()
{
    static Registry* sRegistry = new Registry();
    return *sRegistry;
}

uint32_t slotOf(uint64_t serial)
{
    return uint32_t(serial) - 1;
}
uint32_t generationOf(uint64_t serial)
{
    return uint32_t(serial >> 32);
}
}  // namespace

ScriptLife::~ScriptLife()
{
    if (!mScriptSerial)
        return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    Slot* slot = r.slot(slotOf(mScriptSerial));
    if (!slot)
        return;  // the serial that names no slot (see getScriptSerial)
    slot->live.store(0, std::memory_order_release);
    --r.numLive;
    if (slot->generation != UINT32_MAX)
        r.freeSlots.push_back(slotOf(mScriptSerial));
}

uint64_t ScriptLife::getScriptSerial() const
{
    if (mScriptSerial)
        return mScriptSerial;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    uint32_t index = 0;
    if (!r.freeSlots.empty())
    {
        index = r.freeSlots.back();
        r.freeSlots.pop_back();
    }
    else
    {
        if (!ZYR_CHECK_MSG(r.slotsMade < kMaxPages * kPageSlots, "too many objects alive for their scripts"))
            return mScriptSerial = uint64_t(UINT32_MAX) << 32;  // names no slot: never lives
        index = r.slotsMade++;
        if (!r.slot(index))
            r.pages[index >> kPageBits].store(new Slot[kPageSlots], std::memory_order_release);
    }
    Slot* slot = r.slot(index);
    const uint32_t generation = ++slot->generation;
    slot->live.store(generation, std::memory_order_release);
    ++r.numLive;
    mScriptSerial = (uint64_t(generation) << 32) | (uint64_t(index) + 1);
    return mScriptSerial;
}

bool ScriptLife::isLive(uint64_t serial)
{
    const uint32_t generation = generationOf(serial);
    const Slot* slot = registry().slot(slotOf(serial));
    return generation != 0 && slot && slot->live.load(std::memory_order_acquire) == generation;
}

uint32_t ScriptLife::getNumLive()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.numLive;
}
}  // namespace luaZyr
