#pragma once

#include "common/SimpleString.h"
#include "core/Log.h"
#include "core/Memory.h"

#include <cstdint>

// A named pool of `capacity` fixed-size elements with a stack of free ones.
// Elements are raw storage: the caller constructs and destroys what it puts
// there. An exhausted pool is a programming error and stops the program.
template <typename T, uint32_t ELEM_SIZE = sizeof(T)>
class MemoryPool
{
public:
    explicit MemoryPool(const char* name = "", bool logFailures = false) : mName(name), mLogFailures(logFailures) {}
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;
    ~MemoryPool()
    {
        if (mPool)
            destroy();
    }

    // Allocates the block and pushes every element, so the first obtain()
    // returns the last element of the block.
    void create(uint32_t capacity)
    {
        check(!mPool && !mFreeStack, "!mPool && !mFreeStack", true);
        mPool = static_cast<uint8_t*>(zyr_malloc(capacity * ELEM_SIZE));
        mFreeStack = static_cast<T**>(zyr_malloc(capacity * uint32_t(sizeof(T*))));
        mCapacity = capacity;
        mStackTop = 0;
        for (uint32_t i = 0; i < capacity; ++i)
            mFreeStack[mStackTop++] = reinterpret_cast<T*>(mPool + i * ELEM_SIZE);
    }

    // Frees the block and the stack; elements still out are reported.
    void destroy()
    {
        check(empty(), "empty()", false);
        zyr_free(mPool);
        zyr_free(mFreeStack);
        mPool = nullptr;
        mFreeStack = nullptr;
        mCapacity = 0;
        mStackTop = 0;
    }

    T* obtain()
    {
        check(canObtain(), "canObtain()", true);
        return mFreeStack[--mStackTop];
    }

    void remove(T* ptr)
    {
        check(own(ptr), "own(ptr)", true);
        check(((intptr_t)ptr - (intptr_t)mPool) % ELEM_SIZE == 0, "((intptr_t)ptr - (intptr_t)mPool) % ELEM_SIZE == 0",
              true);
        check(mStackTop < mCapacity, "mStackTop <= mCapacity", true);
        mFreeStack[mStackTop++] = ptr;
    }

    bool own(const T* ptr) const
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(ptr);
        return mPool && p >= mPool && p < mPool + mCapacity * ELEM_SIZE;
    }

    bool canObtain() const { return mStackTop > 0; }
    // True when no element is out.
    bool empty() const { return mStackTop == mCapacity; }
    uint32_t getCapacity() const { return mCapacity; }
    uint32_t getNumFree() const { return mStackTop; }
    const char* getName() const { return mName.c_str(); }

private:
    // Logs the failed check with the pool's name when asked to, then makes the
    // check's own report (fatal or soft).
    void check(bool ok, const char* text, bool fatal) const
    {
        if (ok)
            return;
        if (mLogFailures)
            ZYR_LOG_ERROR("MemoryPool '%s' failed with '%s'\n", mName.c_str(), text);
        ZYR_REPORT(text);
        if (fatal)
            zyr_stop_program();
    }

    uint8_t* mPool = nullptr;  // capacity x ELEM_SIZE bytes
    uint32_t mCapacity = 0;    // elements in the block
    T** mFreeStack = nullptr;  // free elements, the next one on top
    uint32_t mStackTop = 0;    // number of free elements
    SimpleString<32> mName;
    bool mLogFailures = false;  // also log failed checks with the pool's name
};
