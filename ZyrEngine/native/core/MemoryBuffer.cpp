/*
 * Keeps one heap block with a size and a position, and copies bytes in and out of it behind limit
 * checks. allocate and setData replace the block, write and setPos may enlarge it through grow,
 * and read is peek plus a move of the position. A refused read, write or move leaves the position
 * where it was. The position stays within 0..mSize, and the bounds checks rely on that.
 */
#include "core/MemoryBuffer.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Memory.h"

#include <cstring>

// Replaces the whole set, the ownership bit included, so it has to run after free has used the old
// bit.
void MemoryBuffer::takeFlags(uint8_t flags)
{
    if (flags != fKeepFlags)
        mFlags = flags;
}

void MemoryBuffer::free()
{
    if (mBuffer && hasFlag(fOwnData))
        zyr_free(mBuffer);
    mBuffer = nullptr;
    mSize = 0;
    mPos = 0;
}

bool MemoryBuffer::allocate(uint32_t size, uint8_t flags)
{
    free();
    takeFlags(flags);
    mBuffer = static_cast<uint8_t*>(zyr_malloc(size));
    if (mBuffer)
    {
        mSize = size;
        mFlags |= fOwnData;
    }
    return mBuffer != nullptr;
}

// The source must lie outside this buffer's own block, because that block is freed before the
// copy.
bool MemoryBuffer::setData(const void* source, uint32_t length, uint8_t flags)
{
    free();
    // The new flags count for this call already: a caller that asks for safe
    // mode is not reported for an empty source.
    takeFlags(flags);
    if (!source || length == 0)
    {
        ZYR_CHECK(hasFlag(fSafeMode));
        // Nothing to copy; a null source with a length is refused rather than
        // read from.
        return false;
    }
    mBuffer = static_cast<uint8_t*>(zyr_malloc(length));
    if (!mBuffer)
    {
        ZYR_CHECK((mBuffer || mSize == 0) || hasFlag(fSafeMode));
        return false;
    }
    memcpy(mBuffer, source, length);
    mSize = length;
    mFlags |= fOwnData;
    return true;
}

bool MemoryBuffer::grow(uint64_t neededEnd)
{
    const uint64_t oldSize = mSize;
    // Worked in 64 bits, so doubling cannot wrap. With 1,034 bytes, a needed end of 2,010 gives
    // 2,068; an empty buffer asked for 100 gets 100 + 0 + 1,024 = 1,124.
    uint64_t newSize = oldSize * 2;
    if (newSize <= neededEnd)
        newSize = neededEnd + oldSize + (oldSize == 0 ? 1024 : 0);
    // The size is a 32-bit value: a block that large cannot be described.
    uint8_t* block = newSize <= UINT32_MAX ? static_cast<uint8_t*>(zyr_malloc(uint32_t(newSize))) : nullptr;
    if (!block)
    {
        ZYR_LOG_ERROR("Fail to allocate memory buffer with size '%d'\n", int32_t(newSize));
        return false;
    }
    if (mBuffer)
    {
        memcpy(block, mBuffer, mSize);
        if (hasFlag(fOwnData))
            zyr_free(mBuffer);
    }
    mBuffer = block;
    mSize = uint32_t(newSize);
    mFlags |= fOwnData;
    return true;
}

bool MemoryBuffer::write(const void* source, uint32_t length)
{
    if (hasFlag(fReadOnly))
    {
        ZYR_CHECK(!hasFlag(fReadOnly) || hasFlag(fSafeMode));
        return false;
    }
    // The 64-bit sum cannot wrap, so a huge length fails the size test instead of passing as a
    // small end.
    const uint64_t newPos = uint64_t(mPos) + length;
    if (hasFlag(fGrowable) && newPos > mSize && !grow(newPos))
    {
        ZYR_CHECK(hasFlag(fSafeMode));
        return false;
    }
    // The block test also refuses a zero-length write to a buffer without a block, where 0 <= 0
    // alone would pass.
    if (!(newPos <= mSize && mBuffer))
    {
        ZYR_CHECK((newPos <= mSize && mBuffer) || hasFlag(fSafeMode));
        return false;
    }
    if (length)
        memcpy(mBuffer + mPos, source, length);
    mPos = uint32_t(newPos);
    return true;
}

bool MemoryBuffer::setPos(uint32_t pos)
{
    // The result of grow is not needed: after a failure pos is still above mSize and is refused
    // below.
    if (hasFlag(fGrowable) && pos > mSize)
        grow(pos);
    if (pos > mSize)
    {
        ZYR_CHECK(pos <= mSize || hasFlag(fSafeMode));
        return false;
    }
    mPos = pos;
    return true;
}

bool MemoryBuffer::seek(int32_t delta)
{
    const int64_t newPos = int64_t(mPos) + delta;
    if (newPos < 0)
    {
        ZYR_CHECK(newPos >= 0 || hasFlag(fSafeMode));
        return false;
    }
    if (newPos > int64_t(UINT32_MAX))
    {
        ZYR_CHECK(newPos <= int64_t(UINT32_MAX) || hasFlag(fSafeMode));
        return false;
    }
    return setPos(uint32_t(newPos));
}

void MemoryBuffer::rewind(bool clear)
{
    mPos = 0;
    if (clear && mBuffer)
        memset(mBuffer, 0, mSize);
}

// mSize - mPos cannot go below zero, because the position does not pass the size.
bool MemoryBuffer::peek(void* destination, uint32_t size) const
{
    // Compared without the sum, which could wrap.
    if (!mBuffer || size > mSize - mPos)
    {
        if (!hasFlag(fSafeMode))
            ZYR_REPORT("(mPos + size <= mSize && mBuffer) || hasFlag(fSafeMode)");
        return false;
    }
    if (size)
        memcpy(destination, mBuffer + mPos, size);
    return true;
}

bool MemoryBuffer::read(void* destination, uint32_t size)
{
    if (!peek(destination, size))
        return false;
    mPos += size;
    return true;
}

uint8_t* MemoryBuffer::detach(uint32_t* outUsed)
{
    uint8_t* block = mBuffer;
    if (outUsed)
        *outUsed = mPos;
    mFlags &= uint8_t(~fOwnData);
    mBuffer = nullptr;
    mSize = 0;
    mPos = 0;
    return block;
}
