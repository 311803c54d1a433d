#pragma once

#include "common/MemoryPool.h"
#include "core/Memory.h"

#include <cstdint>
#include <new>
#include <utility>

// The storage of one affector kind: a block of `capacity` elements created on
// first use, with a free stack. When the stack is empty an affector gets its
// own allocation from the engine allocator; a release gives the memory back
// where it came from. Main thread only, like the game sprites.
template <typename T>
class AffectorPool
{
public:
    AffectorPool(const char* name, uint32_t capacity) : mPool(name, true), mCapacity(capacity) {}
    AffectorPool(const AffectorPool&) = delete;
    AffectorPool& operator=(const AffectorPool&) = delete;

    // Null only when the engine allocator fails.
    template <typename... Args>
    T* obtain(Args&&... args)
    {
        if (mPool.getCapacity() == 0)
            mPool.create(mCapacity);
        void* memory = mPool.canObtain() ? static_cast<void*>(mPool.obtain()) : zyr_malloc(sizeof(T));
        if (!memory)
            return nullptr;
        return new (memory) T(std::forward<Args>(args)...);
    }

    // Runs the destructor, then returns the memory.
    void release(T* affector)
    {
        if (!affector)
            return;
        affector->~T();
        if (mPool.own(affector))
            mPool.remove(affector);
        else
            zyr_free(affector);
    }

    bool own(const T* affector) const { return mPool.own(affector); }
    // Free elements of the block (its capacity before first use).
    uint32_t getNumFree() const { return mPool.getCapacity() == 0 ? mCapacity : mPool.getNumFree(); }
    uint32_t getCapacity() const { return mCapacity; }

private:
    MemoryPool<T> mPool;
    uint32_t mCapacity;
};
