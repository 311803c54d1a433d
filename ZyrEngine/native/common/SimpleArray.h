#pragma once

#include "core/Assert.h"

#include <cstdint>
#include <utility>

// An array of fixed capacity stored inline: SIZE items, then the count.
// Overflow and out-of-range access are programming errors and stop the program.
template <typename T, uint32_t SIZE>
class SimpleArray
{
public:
    using value_type = T;

    bool canAdd() const { return mNumElems < SIZE; }
    bool empty() const { return mNumElems == 0; }
    uint32_t size() const { return mNumElems; }
    static constexpr uint32_t capacity() { return SIZE; }

    T* begin() { return mItems; }
    T* end() { return mItems + mNumElems; }
    const T* begin() const { return mItems; }
    const T* end() const { return mItems + mNumElems; }

    void clear() { mNumElems = 0; }

    // Sets the count; elements past the old count keep whatever they held.
    void resize(uint32_t size)
    {
        if (ZYR_CHECK(size <= SIZE))
            mNumElems = size;
    }

    // Extends the count by one and returns the new last element to be filled.
    T& add()
    {
        ZYR_FATAL_CHECK(canAdd());
        return mItems[mNumElems++];
    }

    void pushBack(const T& value)
    {
        ZYR_FATAL_CHECK(canAdd());
        mItems[mNumElems++] = value;
    }

    void popBack()
    {
        ZYR_FATAL_CHECK(!empty());
        --mNumElems;
    }

    void popFront()
    {
        ZYR_FATAL_CHECK(!empty());
        removeAt(0, true);
    }

    // keepOrder: the following elements move down one place; otherwise the
    // last element moves into the hole.
    void removeAt(uint32_t index, bool keepOrder)
    {
        ZYR_FATAL_CHECK(index < mNumElems);
        if (keepOrder)
        {
            for (uint32_t i = index + 1; i < mNumElems; ++i)
                mItems[i - 1] = std::move(mItems[i]);
        }
        else if (index != mNumElems - 1)
        {
            mItems[index] = std::move(mItems[mNumElems - 1]);
        }
        --mNumElems;
    }

    // Inserts before `where`; the following elements move up one place.
    void insert(T* where, const T& value)
    {
        ZYR_FATAL_CHECK(canAdd() && where >= begin() && where <= end());
        for (T* p = end(); p != where; --p)
            *p = std::move(*(p - 1));
        *where = value;
        ++mNumElems;
    }

    // Index of the first element equal to `value`, or -1.
    int32_t find(const T& value) const
    {
        for (uint32_t i = 0; i < mNumElems; ++i)
            if (mItems[i] == value)
                return int32_t(i);
        return -1;
    }

    T& operator[](uint32_t index)
    {
        ZYR_FATAL_CHECK(index < mNumElems);
        return mItems[index];
    }
    const T& operator[](uint32_t index) const
    {
        ZYR_FATAL_CHECK(index < mNumElems);
        return mItems[index];
    }

private:
    T mItems[SIZE]{};
    uint32_t mNumElems = 0;  // elements in use, from the front
};
