/*
 * Implements the storage and ownership of plist trees: byte blocks, arrays, dictionaries sorted by
 * name, and the pool that hands out element slots. An added child passes from the dictionary's
 * search to the array's insert, which grows the item block and then records in the allocator's
 * counters whether the child lies in the same pool. Those counters let destruction choose between
 * emptying a whole pool at once and taking a tree apart element by element. A container owns its
 * children, and a refused child stays with the caller. Blocks carry their sizes in a small header,
 * and a null block pointer stands for an empty value.
 */
#include "core/plist/Plist.h"

#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/plist/PlistInternal.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace plist
{
namespace internal
{
CriticalSection* lock()
{
    // A function-local static is built once, by the first caller, even when several threads arrive
    // together. The section is not destroyed here, so it stays usable until the process ends.
    static CriticalSection* const section = task::createCriticalSection();
    return section;
}

std::atomic<DestroyListener*> gDestroyListener{nullptr};
}  // namespace internal

void setDestroyListener(DestroyListener* listener)
{
    // The release store pairs with the acquire load in releaseAllElements, so a thread that sees
    // the pointer also sees what was written to the listener before it was set. Null switches the
    // calls off.
    internal::gDestroyListener.store(listener, std::memory_order_release);
}

using internal::roundUp8;
using internal::sortName;

namespace
{
// Item block: u32 capacity, u32 count, then `capacity` element pointers.
constexpr uint32_t kItemHeader = 8;
// Data block: u32 size, then the bytes.
constexpr uint32_t kDataHeader = 4;

uint32_t* header(void* block)
{
    return static_cast<uint32_t*>(block);
}

// The header takes 8 bytes, so the pointers behind it keep the 8-byte alignment of the block.
Element** items(void* block)
{
    return reinterpret_cast<Element**>(static_cast<uint8_t*>(block) + kItemHeader);
}

// Gives makeElement one plain signature per type, so that the makers fit in a table of function
// pointers.
template <typename T>
Element* create(const char* name, uint32_t nameLen, Allocator* allocator)
{
    return internal::makeElement<T>(name, nameLen, allocator);
}

// Slots of the first chunk of a pool, and of the largest; chunks double in between.
constexpr uint32_t kFirstChunkSlots = 16;
constexpr uint32_t kLargestChunkSlots = 8192;

using CreateFunc = Element* (*)(const char*, uint32_t, Allocator*);
// Indexed by the type number, so the order here must match the type constants. The assert below
// checks only the count and would not notice two swapped entries.
const CreateFunc createFuncs[] = {
    create<Bool>, create<Int>, create<Float>, create<Data>, create<String>, create<Array>, create<Dict>,
};
static_assert(sizeof(createFuncs) / sizeof(createFuncs[0]) == tNum);

// The sort key of a dictionary item; a null item sorts as the empty name.
const char* keyOf(const Element* item)
{
    return item ? sortName(item->getName()) : "";
}
}  // namespace

// ---- Allocator

Allocator::Allocator(uint32_t size)
{
    mBlock = size ? static_cast<uint8_t*>(zyr_malloc(size)) : nullptr;
    // The capacity follows the block: with a size of zero or a failed allocation it is 0, so it
    // never promises memory that is not there.
    mCapacity = mBlock ? size : 0;
}

// Runs no element destructors. Each element holds a reference, so the count reaches zero only
// after the elements are gone or have been given up together by releaseAllElements.
Allocator::~Allocator()
{
    zyr_free(mBlock);
    while (mChunks)
    {
        SlotChunk* next = mChunks->next;
        zyr_free(mChunks);
        mChunks = next;
    }
}

// A chunk's used counts slots handed out at least once, including those now on the free list. With
// 16 and 5 used and 3 free, 18 elements are live.
uint32_t Allocator::getLiveElements() const
{
    uint32_t handedOut = 0;
    for (const SlotChunk* chunk = mChunks; chunk; chunk = chunk->next)
        handedOut += chunk->used;
    return handedOut - mFreeCount;
}

// Drops all elements without running their destructors, so the caller must know that none of them
// owns anything outside this allocator. The listener is told first, while the elements are still
// in place.
void Allocator::releaseAllElements()
{
    if (DestroyListener* listener = internal::gDestroyListener.load(std::memory_order_acquire))
        listener->allocatorCleared(this);
    // Must be counted before the chunks are reset below, since the count is read from them.
    const uint32_t live = getLiveElements();
    // The newest chunk, the largest, stays for the next tree, empty.
    if (mChunks)
    {
        SlotChunk* older = mChunks->next;
        while (older)
        {
            SlotChunk* next = older->next;
            zyr_free(older);
            older = next;
        }
        mChunks->next = nullptr;
        mChunks->used = 0;
    }
    mFreeSlots = nullptr;
    mFreeCount = 0;
    mTops = 0;
    // Held by the elements alone (a loaded tree's own allocator): it goes
    // with them, without counting each reference down.
    if (getRefCount() == int32_t(live))
    {
        destroy();
        return;
    }
    // Gives back the one reference each element held. With a count of 3 and 2 live elements, 1
    // remains for the holder outside the tree.
    for (uint32_t i = 0; i < live; ++i)
        release();
}

// Puts a new chunk in front of the list and hands out its first slot at once, which is why used
// starts at 1. Sizes run 16, 32, 64 and so on up to 8192, so the front chunk is the largest, as
// releaseAllElements relies on. If the allocation fails, the list is left as it was.
void* Allocator::allocElementInNewChunk()
{
    // Keeps the slots behind the chunk header aligned to 8 bytes.
    static_assert(sizeof(SlotChunk) % 8 == 0);
    const uint32_t slots = mChunks ? std::min(mChunks->slots * 2, kLargestChunkSlots) : kFirstChunkSlots;
    auto* chunk = static_cast<SlotChunk*>(zyr_malloc(sizeof(SlotChunk) + slots * kElementSlotSize));
    if (!chunk)
        return nullptr;
    chunk->next = mChunks;
    chunk->slots = slots;
    chunk->used = 1;
    mChunks = chunk;
    return slotsOf(chunk);
}

// ---- Element

void Element::destroy()
{
    // Copied to a local because the member cannot be read once the element is destroyed.
    Allocator* allocator = mAllocator;
    if (!allocator)
    {
        delete this;
        return;
    }
    // The only top element, holding nothing outside: its tree is every
    // element of the allocator, freed at once.
    if (allocator->holdsOnlyTree())
    {
        allocator->releaseAllElements();
        return;
    }
    // The destructor drops this element's reference (and a container's
    // children drop theirs), which may be the last: one more is held until
    // the slot is back in the pool.
    allocator->addRef();
    // An element that gets here still counts as a top of its pool: children in their parent's pool
    // are freed by destroyChild instead, and adopt leaves a child from another pool counted as a
    // top there.
    --allocator->mTops;
    this->~Element();
    allocator->freeElement(this);
    allocator->release();
}

void* Element::allocHeapBytes(uint32_t size)
{
    return zyr_malloc(size);
}

void Element::freeHeapBytes(void* ptr)
{
    zyr_free(ptr);
}

// ---- Data and String

Data::~Data()
{
    freeBytes(mValue.ptr);
}

// Sets the size and returns the place for the bytes, whose contents the caller must fill in. A
// block is reused when the size stored in it is large enough; that is the last size set, not the
// size first allocated, so going from 3 bytes to 1 and back to 3 takes a new block. The old block
// is freed only once the new one exists, so a failure keeps the old value.
uint8_t* Data::makeRoom(uint32_t size)
{
    // Keeps size plus the 4-byte header from wrapping around 32 bits.
    if (!ZYR_CHECK(size <= std::numeric_limits<uint32_t>::max() - 8))
        return nullptr;
    if (!mValue.ptr || *header(mValue.ptr) < size)
    {
        void* mPtr = allocBytes(size + kDataHeader);
        if (!ZYR_CHECK(mPtr != nullptr))
            return nullptr;
        freeBytes(mValue.ptr);
        mValue.ptr = mPtr;
    }
    *header(mValue.ptr) = size;
    return static_cast<uint8_t*>(mValue.ptr) + kDataHeader;
}

// Lowers the recorded size and leaves the block alone. A larger size is ignored.
void Data::shrinkTo(uint32_t size)
{
    if (mValue.ptr && size < *header(mValue.ptr))
        *header(mValue.ptr) = size;
}

void Data::setData(const void* data, uint32_t size)
{
    uint8_t* room = makeRoom(size);
    // With size 0 the data pointer may be null, which memcpy does not allow even for no bytes.
    if (room && size)
        memcpy(room, data, size);
}

const uint8_t* Data::getData(uint32_t* outSize) const
{
    if (outSize)
        *outSize = getSize();
    // Null means that no block was ever made. Data set to zero bytes has a block and gives a
    // non-null pointer.
    return mValue.ptr ? static_cast<const uint8_t*>(mValue.ptr) + kDataHeader : nullptr;
}

uint32_t Data::getSize() const
{
    return mValue.ptr ? *header(mValue.ptr) : 0;
}

uint32_t Data::getStorageSize() const
{
    return mValue.ptr ? roundUp8(getSize() + kDataHeader) : 8;
}

// A negative length means that str ends with a zero; otherwise exactly length bytes are copied.
// The added zero counts in the size, so "abc" has size 4. A null str asserts and keeps the old
// text.
void String::set(const char* str, int32_t length)
{
    if (!ZYR_CHECK(str))
        return;
    const uint32_t len = length < 0 ? uint32_t(strlen(str)) : uint32_t(length);
    uint8_t* room = makeRoom(len + 1);
    if (!room)
        return;
    memcpy(room, str, len);
    room[len] = 0;
}

// ---- Array

Array::~Array()
{
    if (!mValue.ptr)
        return;
    Element** elems = items(mValue.ptr);
    for (uint32_t i = getNumElems(); i-- > 0;)
        destroyChild(elems[i]);
    freeBytes(mValue.ptr);
}

// Keeps the counters that allow a pool to be freed at once. A child from the same pool stops being
// a top element, so a root and one child go from two tops to one; any other child counts as
// outside. A heap array keeps no counters, and a null child is skipped because setValue may store
// one.
void Array::adopt(const Element* child)
{
    if (!mAllocator || !child)
        return;
    if (child->mAllocator == mAllocator)
        --mAllocator->mTops;
    else
        ++mAllocator->mOutside;
}

void Array::destroyChild(Element* child)
{
    if (!child)
        return;
    // A child in this array's pool goes back to it directly: this array
    // still holds its own reference, so the pool outlives the child's
    // destructor without the extra one destroy() takes.
    if (mAllocator && child->mAllocator == mAllocator)
    {
        child->~Element();
        mAllocator->freeElement(child);
        return;
    }
    // Undoes the outside count that adopt added for this child.
    if (mAllocator)
        --mAllocator->mOutside;
    child->destroy();
}

uint32_t Array::getNumElems() const
{
    return mValue.ptr ? header(mValue.ptr)[1] : 0;
}

uint32_t Array::getCapacity() const
{
    return mValue.ptr ? header(mValue.ptr)[0] : 0;
}

Element** Array::begin() const
{
    return mValue.ptr ? items(mValue.ptr) : nullptr;
}

Element** Array::end() const
{
    return mValue.ptr ? items(mValue.ptr) + getNumElems() : nullptr;
}

Element* Array::getElem(uint32_t index) const
{
    const uint32_t numElems = getNumElems();
    if (!ZYR_CHECK(index < numElems))
        return nullptr;
    return items(mValue.ptr)[index];
}

// Capacity is in items and never shrinks. The old block is freed only after its items are copied,
// so a failure leaves the array intact. Slots past the count stay uninitialised.
bool Array::reserve(uint32_t capacity)
{
    if (capacity <= getCapacity())
        return true;
    // The largest capacity allowed is 536870910, which needs 4294967288 bytes and still fits in 32
    // bits.
    if (!ZYR_CHECK(capacity <= (std::numeric_limits<uint32_t>::max() - kItemHeader) / 8))
        return false;
    void* newData = allocBytes(capacity * 8 + kItemHeader);
    if (!ZYR_CHECK(newData))
        return false;
    const uint32_t count = getNumElems();
    if (count)
        memcpy(items(newData), items(mValue.ptr), count * sizeof(Element*));
    header(newData)[0] = capacity;
    header(newData)[1] = count;
    freeBytes(mValue.ptr);
    mValue.ptr = newData;
    return true;
}

// Capacity goes 0, 4, 8, 16, so a run of appends copies the items only now and then.
bool Array::grow()
{
    const uint32_t capacity = getCapacity();
    if (getNumElems() < capacity)
        return true;
    const bool res = reserve(capacity ? capacity * 2 : 4);
    return ZYR_CHECK(res);
}

// Shrinking destroys the surplus children from the end. Growing fills the new slots with null, so
// code that walks the items must expect null, and takes exactly the needed capacity instead of
// doubling.
bool Array::resize(uint32_t count)
{
    const uint32_t numElems = getNumElems();
    if (count < numElems)
    {
        Element** elems = items(mValue.ptr);
        for (uint32_t i = numElems; i-- > count;)
            destroyChild(elems[i]);
    }
    else if (count > numElems)
    {
        if (!reserve(count))
            return false;
        memset(items(mValue.ptr) + numElems, 0, (count - numElems) * sizeof(Element*));
    }
    // There is no block when an array that never held anything is resized to 0.
    if (mValue.ptr)
        header(mValue.ptr)[1] = count;
    return true;
}

void Array::removeAt(uint32_t index)
{
    const uint32_t numElems = getNumElems();
    if (!ZYR_CHECK(index < numElems))
        return;
    Element** elems = items(mValue.ptr);
    destroyChild(elems[index]);
    memmove(elems + index, elems + index + 1, (numElems - index - 1) * sizeof(Element*));
    header(mValue.ptr)[1] = numElems - 1;
}

// Takes ownership of v only when it returns true. An index equal to the count appends.
bool Array::insertValue(Element* v, uint32_t index)
{
    if (!ZYR_CHECK(v) || !ZYR_CHECK(index <= getNumElems()) || !grow())
        return false;
    // Read after grow, which may have moved the items to a new block.
    Element** elems = items(mValue.ptr);
    const uint32_t count = getNumElems();
    memmove(elems + index + 1, elems + index, (count - index) * sizeof(Element*));
    elems[index] = v;
    header(mValue.ptr)[1] = count + 1;
    adopt(v);
    return true;
}

bool Array::addValue(Element* v)
{
    return Array::insertValue(v, getNumElems());
}

// The old child is destroyed before v is stored, so v must not be the element already in that
// slot.
bool Array::setValue(Element* v, uint32_t index)
{
    if (!ZYR_CHECK(index < getNumElems()))
        return false;
    Element** elems = items(mValue.ptr);
    destroyChild(elems[index]);
    elems[index] = v;
    adopt(v);
    return true;
}

// Counts items in use, not capacity. Names count only in dictionaries, as length plus 2 rounded up
// to 8, so a 7-letter name takes 16. A null item costs just its 8-byte slot.
uint32_t Array::getStorageSize() const
{
    const uint32_t count = getNumElems();
    uint32_t size = kItemHeader + 8 * count;
    const bool named = getType() == tDict;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Element* child = items(mValue.ptr)[i];
        if (!child)
            continue;
        if (named)
            size += roundUp8(uint32_t(strlen(sortName(child->getName()))) + 2);
        size += child->getStorageSize();
    }
    return roundUp8(size);
}

// ---- Dict

bool Dict::addValue(Element* v)
{
    // On refusal v still belongs to the caller.
    if (!ZYR_CHECK(v && v->getName()))
        return false;
    const char* name = v->getName();
    const uint32_t count = getNumElems();
    Element** elems = begin();
    // Files list their keys in order, so appending is the common case.
    if (count == 0 || strcmp(keyOf(elems[count - 1]), name) < 0)
        return Array::insertValue(v, count);
    // Finds the first item whose name is not less than the new one. Adding "b" to a, b, c tries
    // index 1, then 0, and ends at 1, where the equal name means replacing.
    uint32_t lo = 0;
    uint32_t hi = count;
    while (lo < hi)
    {
        const uint32_t mid = (lo + hi) / 2;
        if (strcmp(keyOf(elems[mid]), name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < count && elems[lo] && strcmp(keyOf(elems[lo]), name) == 0)
        return Array::setValue(v, lo);
    // The Array:: prefix matters: a plain insertValue would pick the dictionary's own version,
    // which calls back into addValue without end.
    return Array::insertValue(v, lo);
}

// The index is ignored, because an item out of name order would break the binary search in
// findIndex.
bool Dict::insertValue(Element* v, uint32_t)
{
    ZYR_LOG_INFO("!!!Trying to insert elem in DictElem at concrete index! Inserting by name will be performed...");
    return addValue(v);
}

bool Dict::setValue(Element* v, uint32_t)
{
    ZYR_LOG_INFO("!!!Trying to setValue elem in DictElem at concrete index! Inserting by name will be performed...");
    return addValue(v);
}

// Works only while the items are sorted by name in strcmp order. A null item matches the empty
// name but still gives -1.
int32_t Dict::findIndex(const char* name) const
{
    const uint32_t count = getNumElems();
    if (!name || count == 0)
        return -1;
    Element** elems = begin();
    uint32_t lo = 0;
    uint32_t hi = count;
    while (lo < hi)
    {
        const uint32_t mid = (lo + hi) / 2;
        const int cmp = strcmp(keyOf(elems[mid]), name);
        if (cmp == 0)
            return elems[mid] ? int32_t(mid) : -1;
        if (cmp < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

Element* Dict::find(const char* name) const
{
    const int32_t index = findIndex(name);
    return index < 0 ? nullptr : begin()[index];
}

void Dict::remove(const char* name)
{
    const int32_t index = findIndex(name);
    if (index >= 0)
        removeAt(uint32_t(index));
}

// ---- Creation

void init()
{
    // Creates the critical section now instead of at its first use.
    internal::lock();
}

void shutdown() {}

// The text of the check is compared literally by a test, so its spacing must stay as it is.
Element* createElement(uint32_t type, const char* name, uint32_t nameLen, Allocator* allocator)
{
    // clang-format off
    if (!ZYR_CHECK(type < (sizeof(createFuncs)/sizeof(createFuncs[0]))))
        // clang-format on
        return nullptr;
    return createFuncs[type](name, nameLen, allocator);
}

Element* createElement(uint32_t type, const char* name, Allocator* allocator)
{
    return createElement(type, name, name ? uint32_t(strlen(name)) : 0, allocator);
}

// Accepts null. The element must not sit in a container, which would keep pointing at it.
void destroyElement(Element* element)
{
    if (element)
        element->destroy();
}
}  // namespace plist
