#pragma once

#include "common/MemoryPool.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Memory.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

// The storage of one affector kind: a block of elements with a free stack,
// made by create() and given back by destroy(). Without storage, or with
// every element out, an affector gets its own allocation from the engine
// allocator; a release gives the memory back where it came from. Main thread
// only, like the game sprites.
template <typename T>
class AffectorPool
{
public:
    // `name` is the block's name in its own failure lines; empty keeps them quiet.
    constexpr explicit AffectorPool(const char* name = "") : mName(name) {}
    AffectorPool(const AffectorPool&) = delete;
    AffectorPool& operator=(const AffectorPool&) = delete;
    // Storage with elements still out is left alone: they may still be used.
    ~AffectorPool()
    {
        if (mPool && !mPool->empty())
            (void)mPool.release();
    }

    // A second create while storage exists is reported and changes nothing.
    bool create(uint32_t capacity)
    {
        if (mPool)
        {
            ZYR_REPORT("!mPool && !mFreeStack");
            return false;
        }
        mPool.reset(new MemoryPool<T>(mName, mName[0] != 0));
        mPool->create(capacity);
        return true;
    }

    // Frees the storage once every element is back. With elements out it is
    // reported and kept (false): freeing it would leave live affectors in
    // freed memory. A pool without storage answers true.
    bool destroy()
    {
        if (!mPool)
            return true;
        if (!mPool->empty())
        {
            ZYR_LOG_ERROR("Affector pool of %u kept at its release: %u still in use\n", mPool->getCapacity(),
                          mPool->getCapacity() - mPool->getNumFree());
            return false;
        }
        mPool.reset();
        return true;
    }

    // Room for one T: a free element, else the engine allocator's (null only
    // when that fails).
    void* obtainStorage()
    {
        if (mPool && mPool->canObtain())
            return mPool->obtain();
        return zyr_malloc(sizeof(T));
    }

    // Null only when the engine allocator fails.
    template <typename... Args>
    T* obtain(Args&&... args)
    {
        void* memory = obtainStorage();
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
        if (own(affector))
            mPool->remove(affector);
        else
            zyr_free(affector);
    }

    bool hasStorage() const { return mPool != nullptr; }
    bool own(const T* affector) const { return mPool && mPool->own(affector); }
    // Free elements of the block; 0 without storage.
    uint32_t getNumFree() const { return mPool ? mPool->getNumFree() : 0; }
    // Elements of the block; 0 without storage.
    uint32_t getCapacity() const { return mPool ? mPool->getCapacity() : 0; }
    // True when no element is out (also without storage).
    bool isFull() const { return !mPool || mPool->empty(); }

private:
    std::unique_ptr<MemoryPool<T>> mPool;
    const char* mName;
};
