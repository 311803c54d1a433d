#pragma once

#include "graphics/2d/AffectorPool.h"

#include <cstdint>

// The pools of the game's sprite-affector kinds: one per kind, made for the
// whole game at start-up (initBuffers) and given back at its end
// (releaseBuffers). A kind whose pool is empty, or not made, takes its
// objects from general memory and gives them back there. Main thread only.
namespace affector_buffer
{
// The pool of kind T.
template <class T>
inline constinit AffectorPool<T> gBuffer{};

// Room for one T; the caller constructs it there. Null only when general
// memory fails as well.
template <class T>
void* getFromBuffer()
{
    return gBuffer<T>.obtainStorage();
}

// Destroys the affector and gives its memory back where it came from.
template <class T>
void returnToBuffer(T* affector)
{
    gBuffer<T>.release(affector);
}

// Makes and gives back one kind's pool.
class AffectorBufferCreator
{
public:
    virtual ~AffectorBufferCreator() = default;
    virtual void createBuffer() = 0;
    virtual void destroyBuffer() = 0;
};

template <class T, uint32_t Capacity>
class CreatorForBuffer : public AffectorBufferCreator
{
public:
    using Kind = T;
    static constexpr uint32_t kCapacity = Capacity;
    void createBuffer() override { (void)gBuffer<T>.create(Capacity); }
    void destroyBuffer() override { (void)gBuffer<T>.destroy(); }
};

// One registered kind: its class name, capacity and creator.
struct CreatorEntry
{
    const char* kind;
    uint32_t capacity;
    AffectorBufferCreator* creator;
    // Whether the kind's pool has storage, and whether every element is back.
    bool (*hasStorage)();
    bool (*isFull)();
};

// The creators in registration order.
uint32_t getNumCreators();
const CreatorEntry& getCreator(uint32_t index);

// Every pool, in registration order.
void initBuffers();
// Every pool, in registration order; one with affectors still out is kept
// (logged), never freed under them.
void releaseBuffers();
// True when no affector of any pooled kind is out.
bool allBuffersFull();
}  // namespace affector_buffer
