#pragma once

#include <cstdint>

// A byte block with a read/write position. Flags choose the behaviour at the
// limits: a growable buffer grows on write, a read-only one refuses writes,
// and in safe mode running past the end is an ordinary refusal (false) rather
// than a reported programming error. Safe mode is for outside data (downloaded
// or stored bytes), where a short read is an expected outcome.
class MemoryBuffer
{
public:
    enum Flags : uint8_t
    {
        fReadOnly = 1 << 0,
        fSafeMode = 1 << 2,
        fOwnData = 1 << 3,  // the buffer frees its block
        fGrowable = 1 << 4,
        fKeepFlags = 255  // passed to an operation: keep the current flags
    };

    explicit MemoryBuffer(uint8_t flags = 0) : mFlags(flags) {}
    ~MemoryBuffer() { free(); }
    MemoryBuffer(const MemoryBuffer&) = delete;
    MemoryBuffer& operator=(const MemoryBuffer&) = delete;

    // Drops the current block and allocates `size` bytes (not cleared).
    // Answers whether a block exists.
    bool allocate(uint32_t size, uint8_t flags = fKeepFlags);
    // Drops the current block and takes an owned copy of `length` bytes.
    bool setData(const void* source, uint32_t length, uint8_t flags = fKeepFlags);
    void free();

    bool setPos(uint32_t pos);
    bool seek(int32_t delta);
    // Position 0; with `clear` the whole block is zeroed.
    void rewind(bool clear = false);
    bool isEnd() const { return mPos == mSize; }

    // Copies `size` bytes from the position without moving it.
    bool peek(void* destination, uint32_t size) const;
    bool read(void* destination, uint32_t size);
    bool write(const void* source, uint32_t length);

    // Hands the block to the caller, who frees it with zyr_free. `outUsed`
    // receives the position (the bytes written). The buffer is left empty.
    uint8_t* detach(uint32_t* outUsed = nullptr);

    uint8_t* getData() { return mBuffer; }
    const uint8_t* getData() const { return mBuffer; }
    uint32_t getSize() const { return mSize; }
    uint32_t getPos() const { return mPos; }
    uint8_t getFlags() const { return mFlags; }
    bool hasFlag(uint8_t flag) const { return (mFlags & flag) != 0; }

private:
    bool grow(uint64_t neededEnd);
    void takeFlags(uint8_t flags);

    uint8_t mFlags = 0;
    uint8_t* mBuffer = nullptr;  // the block, or null
    uint32_t mSize = 0;          // bytes in the block
    uint32_t mPos = 0;           // 0..mSize
};
