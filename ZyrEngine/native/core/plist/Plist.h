#pragma once

#include "common/RefCount.h"

#include <atomic>
#include <cstdint>
#include <cstring>

// Property lists: trees of typed elements read from and written to an XML
// form or the binary "KVL7_PBH" form. Game code reads them through the
// handle functions of PlistAccess.h; this header holds the element classes.
namespace plist
{
// Type codes; the binary form stores the same numbers.
enum Type : uint8_t
{
    tBool = 0,
    tInt = 1,
    tFloat = 2,
    tData = 3,
    tString = 4,  // a Data whose bytes end with a zero byte
    tArray = 5,
    tDict = 6,  // an Array whose children are named, sorted and unique
    tNum = 7    // count of types; the "no element" answer of the accessors
};

namespace internal
{
class BinaryLoader;
}

// Only the binary loader makes one: the element constructors that take it
// leave the name, the value and the allocator's counts to the loader.
class LoadedTag
{
    LoadedTag() = default;
    friend class internal::BinaryLoader;
};

// Names of 256 characters or more are refused.
constexpr uint32_t kMaxNameLength = 255;
// Containers nested deeper than this make a load fail (both forms), so that a
// hostile file cannot exhaust the stack.
constexpr uint32_t kMaxNestingDepth = 256;

// Bump allocator shared by a loaded tree: hands out pieces of one block front
// to back, never frees a piece, frees the block when the last reference goes.
// Each element holds one reference on its allocator.
//
// The element objects of a tree come from the same allocator, out of its
// pool of fixed-size slots: chunks of slots (each twice the size of the one
// before) that live as long as the allocator, with a free list, so that a
// destroyed element's slot serves the next one. A load then costs a handful
// of heap blocks instead of one per element. Slots never use the block,
// which the binary form sizes for names and values alone.
//
// A tree is freed with its allocator: the allocator counts its "top"
// elements (those not held by a container of the same allocator) and the
// outside things its elements hold (heap pieces, children of another
// allocator or none). Destroying its only top element while nothing is held
// outside frees every element at once, without visiting them; otherwise the
// elements are destroyed one by one.
class Allocator : public RefCount
{
public:
    // Room for any element object.
    static constexpr uint32_t kElementSlotSize = 32;

    // Capacity stays 0 when the block cannot be allocated.
    explicit Allocator(uint32_t size);

    // Null for size 0 or when the piece does not fit; pieces are 8-aligned.
    // Inline, as a load takes one piece for nearly every element.
    void* alloc(uint32_t size)
    {
        if (size == 0 || uint64_t(mUsed) + size > mCapacity)
            return nullptr;
        void* piece = mBlock + mUsed;
        const uint64_t used = (uint64_t(mUsed) + size + 7u) & ~uint64_t(7);
        mUsed = used > mCapacity ? mCapacity : uint32_t(used);
        return piece;
    }
    void clear() { mUsed = 0; }
    bool owns(const void* ptr) const
    {
        const auto* p = static_cast<const uint8_t*>(ptr);
        return mBlock && p >= mBlock && p < mBlock + mCapacity;
    }

    // A slot of kElementSlotSize bytes for an element object; null only when
    // memory is exhausted. Every element that holds an allocator lies in one
    // of its slots (without memory for one, an element is made without the
    // allocator).
    void* allocElement()
    {
        if (mFreeSlots)
        {
            void* slot = mFreeSlots;
            mFreeSlots = *static_cast<void**>(slot);
            --mFreeCount;
            return slot;
        }
        if (mChunks && mChunks->used < mChunks->slots)
            return slotsOf(mChunks) + size_t(mChunks->used++) * kElementSlotSize;
        return allocElementInNewChunk();
    }
    // Gives a slot of allocElement back for reuse.
    void freeElement(void* slot)
    {
        *static_cast<void**>(slot) = mFreeSlots;
        mFreeSlots = slot;
        ++mFreeCount;
    }

    uint32_t getCapacity() const { return mCapacity; }
    uint32_t getUsed() const { return mUsed; }
    // Elements alive in the slots; each holds one reference.
    uint32_t getLiveElements() const;

protected:
    ~Allocator() override;

private:
    // The element classes keep the counts of whole-tree freeing.
    friend class Element;
    friend class Array;
    friend class internal::BinaryLoader;

    // True when the only top element is the one being destroyed and nothing
    // is held outside: every live element is in its tree.
    bool holdsOnlyTree() const { return mTops == 1 && mOutside == 0; }
    // Ends every element at once (their slots all free again) and drops the
    // references they held; the allocator may be gone afterwards.
    void releaseAllElements();

    struct SlotChunk
    {
        SlotChunk* next;
        uint32_t slots;  // slots in this chunk
        uint32_t used;   // slots handed out from it so far (front to back)
    };
    // The header is 16 bytes, so the slots stay 8-aligned.
    static uint8_t* slotsOf(SlotChunk* chunk) { return reinterpret_cast<uint8_t*>(chunk) + sizeof(SlotChunk); }
    // Adds a chunk (twice the last one's slots) and hands out its first slot.
    void* allocElementInNewChunk();

    uint8_t* mBlock = nullptr;
    uint32_t mCapacity = 0;        // bytes
    uint32_t mUsed = 0;            // bytes, a multiple of 8
    SlotChunk* mChunks = nullptr;  // newest first
    void* mFreeSlots = nullptr;    // a list threaded through the first word of each free slot
    uint32_t mFreeCount = 0;       // slots on that list
    uint32_t mTops = 0;            // live elements not held by a container of this allocator
    uint32_t mOutside = 0;         // heap pieces and foreign children that its elements hold
};

// Why a load failed; describeLoadError gives the text that the caller's
// warning (which names the file) carries. A bad file is outside input: it is
// reported this way, never as an assertion.
enum class LoadError : uint8_t
{
    None = 0,
    Empty,       // no buffer or no bytes
    BadHeader,   // neither form's start: no binary header, no "<plist" root
    Truncated,   // a field, a text or a closing tag runs past the end
    BadTag,      // an unknown type code or tag
    TooDeep,     // containers nested deeper than kMaxNestingDepth
    LongName,    // a key of 256 characters or more
    NoMemory,    // a block could not be allocated
    MissingEnd,  // XML without "</plist>" after the root (the tree still loads)
};
const char* describeLoadError(LoadError error);

// Reading position in a whole buffer, shared by the elements of one XML load.
struct ReadState
{
    const uint8_t* buf;
    uint32_t bufSize;
    uint32_t bufPos;
    Allocator* allocator;  // given to every element read; may be null
    uint32_t depth;        // containers open around the element being read
    LoadError error;       // the first failure met
};

class Element;

// Told of elements as they end, for code that keeps handles to elements it
// does not own (the scripts' binding). Called on the thread that ends them,
// from within their destruction: the element is never read, and no element
// is made or destroyed from a call.
class DestroyListener
{
public:
    // One element ends; a container's children end before it.
    virtual void elementDestroyed(const Element* element) = 0;
    // Every element of `allocator` ends at once, none of them told one by
    // one (a tree freed with its allocator).
    virtual void allocatorCleared(const Allocator* allocator) = 0;

protected:
    ~DestroyListener() = default;
};

// At most one listener, which must live as long as it is set; null stops
// telling. While none is set, an element's end costs one pointer test.
void setDestroyListener(DestroyListener* listener);

namespace internal
{
extern std::atomic<DestroyListener*> gDestroyListener;
}

class Element
{
public:
    // Deletes the element and everything it owns; an element in its
    // allocator's slot gives the slot back.
    virtual void destroy();
    // Bytes written at `buf`, or the bytes needed when `buf` is null. Dictionary
    // children's names are written by the dictionary.
    virtual uint32_t write(uint8_t* buf, bool binary, uint32_t indent) const = 0;
    // Reads the XML value at state.bufPos (its tag and name already read)
    // and moves the position past it.
    virtual bool read(ReadState& state) = 0;
    virtual Type getType() const = 0;
    // Out-of-line bytes this element and its children take when loaded, as
    // the binary header records it (a multiple of 8).
    virtual uint32_t getStorageSize() const = 0;

    // Null for an element without a name.
    const char* getName() const { return mName; }
    Allocator* getAllocator() const { return mAllocator; }

protected:
    // `nameLen` bytes of `name` (need not end with a zero). An empty name
    // leaves the element nameless; one of 256 characters or more is reported.
    // Inline, so that a load makes its elements without a call each.
    Element(const char* name, uint32_t nameLen, Allocator* allocator) : mAllocator(allocator)
    {
        if (mAllocator)
        {
            mAllocator->addRef();
            ++mAllocator->mTops;  // until a container of the allocator takes it
        }
        if (!name || nameLen == 0)
            return;
        if (!ZYR_CHECK((nameLen < 256)))
            return;
        mName = static_cast<char*>(allocBytes(nameLen + 1));
        if (!mName)
            return;
        memcpy(mName, name, nameLen);
        mName[nameLen] = 0;
    }
    Element(Allocator* allocator, LoadedTag) : mAllocator(allocator) {}
    virtual ~Element()
    {
        if (DestroyListener* listener = internal::gDestroyListener.load(std::memory_order_acquire)) [[unlikely]]
            listener->elementDestroyed(this);
        freeBytes(mName);
        if (mAllocator)
            mAllocator->release();
    }
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    // A container's destructor hands its children's slots back itself.
    friend class Array;
    friend class internal::BinaryLoader;

    // From the allocator while it has room, otherwise from the engine heap
    // (counted as held outside the allocator).
    void* allocBytes(uint32_t size) const
    {
        if (!mAllocator)
            return allocHeapBytes(size);
        if (void* piece = mAllocator->alloc(size))
            return piece;
        void* piece = allocHeapBytes(size);
        if (piece)
            ++mAllocator->mOutside;
        return piece;
    }
    static void* allocHeapBytes(uint32_t size);
    // Frees a piece unless it lies in the allocator's block.
    void freeBytes(void* ptr) const
    {
        if (!ptr || (mAllocator && mAllocator->owns(ptr)))
            return;
        if (mAllocator)
            --mAllocator->mOutside;
        freeHeapBytes(ptr);
    }
    static void freeHeapBytes(void* ptr);

    char* mName = nullptr;
    // The pointer comes first so that zero-initialising the union clears all
    // of it: a value-initialised union only sets its first member, and a
    // one-byte first member would leave the pointer of a new Data or Array
    // holding whatever the memory held before.
    union
    {
        void* ptr;  // Data: u32 size + bytes; Array: u32 capacity, u32 count, items
        uint8_t b;
        int32_t i;
        float f;
    } mValue{nullptr};
    Allocator* mAllocator;
};

class Bool : public Element
{
public:
    Bool(const char* name, uint32_t nameLen, Allocator* allocator) : Element(name, nameLen, allocator) {}
    Bool(Allocator* allocator, LoadedTag tag) : Element(allocator, tag) {}
    uint32_t write(uint8_t* buf, bool binary, uint32_t indent) const override;
    bool read(ReadState& state) override;
    Type getType() const override { return tBool; }
    uint32_t getStorageSize() const override { return 0; }

    bool getValue() const { return mValue.b != 0; }
    void setValue(bool value) { mValue.b = value ? 1 : 0; }
};

class Int : public Element
{
public:
    Int(const char* name, uint32_t nameLen, Allocator* allocator) : Element(name, nameLen, allocator) {}
    Int(Allocator* allocator, LoadedTag tag) : Element(allocator, tag) {}
    uint32_t write(uint8_t* buf, bool binary, uint32_t indent) const override;
    bool read(ReadState& state) override;
    Type getType() const override { return tInt; }
    uint32_t getStorageSize() const override { return 0; }

    int32_t getValue() const { return mValue.i; }
    void setValue(int32_t value) { mValue.i = value; }
};

class Float : public Element
{
public:
    Float(const char* name, uint32_t nameLen, Allocator* allocator) : Element(name, nameLen, allocator) {}
    Float(Allocator* allocator, LoadedTag tag) : Element(allocator, tag) {}
    uint32_t write(uint8_t* buf, bool binary, uint32_t indent) const override;
    bool read(ReadState& state) override;
    Type getType() const override { return tFloat; }
    uint32_t getStorageSize() const override { return 0; }

    float getValue() const { return mValue.f; }
    void setValue(float value) { mValue.f = value; }
};

class Data : public Element
{
public:
    Data(const char* name, uint32_t nameLen, Allocator* allocator) : Element(name, nameLen, allocator) {}
    Data(Allocator* allocator, LoadedTag tag) : Element(allocator, tag) {}
    uint32_t write(uint8_t* buf, bool binary, uint32_t indent) const override;
    bool read(ReadState& state) override;
    Type getType() const override { return tData; }
    uint32_t getStorageSize() const override;

    // Replaces the bytes; a failed allocation is reported and changes nothing.
    void setData(const void* data, uint32_t size);
    // The bytes (null without a block) and their count.
    const uint8_t* getData(uint32_t* outSize) const;
    // Stored size; a String's counts its zero byte.
    uint32_t getSize() const;

protected:
    ~Data() override;
    // Room for `size` zeroed bytes (the block is reused when large enough);
    // null when the allocation fails.
    uint8_t* makeRoom(uint32_t size);
    // Lowers the stored size after a decoder wrote fewer bytes than made room.
    void shrinkTo(uint32_t size);
};

class String : public Data
{
public:
    String(const char* name, uint32_t nameLen, Allocator* allocator) : Data(name, nameLen, allocator) {}
    String(Allocator* allocator, LoadedTag tag) : Data(allocator, tag) {}
    uint32_t write(uint8_t* buf, bool binary, uint32_t indent) const override;
    bool read(ReadState& state) override;
    Type getType() const override { return tString; }

    // Stores `length` bytes of `text` and a zero byte; -1 takes the text's own
    // length. A null text is reported and changes nothing.
    void set(const char* text, int32_t length = -1);
    // Null while nothing was set.
    const char* getText() const { return reinterpret_cast<const char*>(getData(nullptr)); }
};

class Array : public Element
{
public:
    Array(const char* name, uint32_t nameLen, Allocator* allocator) : Element(name, nameLen, allocator) {}
    Array(Allocator* allocator, LoadedTag tag) : Element(allocator, tag) {}
    uint32_t write(uint8_t* buf, bool binary, uint32_t indent) const override;
    bool read(ReadState& state) override;
    Type getType() const override { return tArray; }
    uint32_t getStorageSize() const override;

    // Each takes ownership of `v` when it answers true.
    virtual bool insertValue(Element* v, uint32_t index);
    virtual bool addValue(Element* v);
    // Destroys the item at `index` and puts `v` in its place.
    virtual bool setValue(Element* v, uint32_t index);

    uint32_t getNumElems() const;
    // Null (and reported) for an index at or beyond the count.
    Element* getElem(uint32_t index) const;
    bool reserve(uint32_t capacity);
    // Shrinking destroys the items beyond `count`; growing appends nulls.
    bool resize(uint32_t count);
    void removeAt(uint32_t index);

    // The item pointers, null without a block.
    Element** begin() const;
    Element** end() const;

protected:
    ~Array() override;
    // Bookkeeping of a child that this array now holds, and the end of one
    // that it holds: a child of the same allocator goes straight back to the
    // pool (it is no top element, and this array's reference keeps the pool).
    void adopt(const Element* child);
    void destroyChild(Element* child);
    uint32_t getCapacity() const;
    // Room for one more item, doubling the capacity (4 from empty).
    bool grow();
    bool readChildren(ReadState& state, bool named);
    uint32_t writeChildren(uint8_t* buf, bool binary, uint32_t indent, bool named) const;
};

class Dict : public Array
{
public:
    Dict(const char* name, uint32_t nameLen, Allocator* allocator) : Array(name, nameLen, allocator) {}
    Dict(Allocator* allocator, LoadedTag tag) : Array(allocator, tag) {}
    uint32_t write(uint8_t* buf, bool binary, uint32_t indent) const override;
    bool read(ReadState& state) override;
    Type getType() const override { return tDict; }

    // All three insert by name: in byte order, replacing (and destroying) a
    // child of the same name. A child without a name is refused.
    bool insertValue(Element* v, uint32_t index) override;
    bool addValue(Element* v) override;
    bool setValue(Element* v, uint32_t index) override;

    // Binary search; -1 when not found or for a null name.
    int32_t findIndex(const char* name) const;
    Element* find(const char* name) const;
    void remove(const char* name);
};

// Creates the process-wide plist lock, held around every whole-tree load and
// save. shutdown has nothing to do: the lock lives as long as the process.
void init();
void shutdown();

// Null (reported) for a type of tNum or above.
Element* createElement(uint32_t type, const char* name, Allocator* allocator);
// The same with a name of `nameLen` bytes that need not end with a zero.
Element* createElement(uint32_t type, const char* name, uint32_t nameLen, Allocator* allocator);
void destroyElement(Element* element);

// The tree in `buffer` (either form), or null. Without `allocator` the load
// makes one sized for the tree; the tree keeps it alive. An XML text is
// searched only within `size` bytes and needs no zero byte after it.
// `outError` (optional) receives why the load failed, or MissingEnd for an
// XML tree that loaded without its closing "</plist>"; the load logs nothing.
Element* load(const void* buffer, uint32_t size, Allocator* allocator = nullptr, LoadError* outError = nullptr);
// A new buffer (zyr_free) holding the tree in the chosen form, or null. The
// XML form ends with a zero byte that outLength counts.
uint8_t* save(const Element* root, bool binary, uint32_t* outLength);
// The binary magic, or "<plist" within the first `length` bytes.
bool isPlist(const void* buffer, uint32_t length);
}  // namespace plist
