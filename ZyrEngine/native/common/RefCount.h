#pragma once

#include "core/Assert.h"

#include <cstdint>

// Intrusive reference count. An object starts owned once (count 1); the
// release that takes the count to 0 calls destroy(), which as a rule deletes it.
class RefCount
{
public:
    virtual void destroy() { delete this; }

    void addRef() { ++mRefCount; }

    // Returns the new count; at 0 the object has been destroyed.
    int32_t release()
    {
        ZYR_CHECK(mRefCount > 0);
        const int32_t count = --mRefCount;
        if (count == 0)
            destroy();
        return count;
    }

    int32_t getRefCount() const { return mRefCount; }

protected:
    RefCount() = default;
    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;
    virtual ~RefCount() = default;

private:
    int32_t mRefCount = 1;
};
