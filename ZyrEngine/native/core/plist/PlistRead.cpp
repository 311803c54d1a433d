// Reading both file forms. Every search and every field is bounded by the
// buffer's size: blocks handed over by other modules need not end with a
// zero byte.
#include "core/plist/Plist.h"

#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/plist/PlistInternal.h"
#include "tools/StringFunctions.h"
#include "tools/encoding/Base64.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace plist
{
namespace
{
constexpr char kMagic[] = "KVL7_PBH";
constexpr uint32_t kMagicSize = 8;
constexpr uint32_t kBinaryHeaderSize = 12;
// Fewest bytes a child takes in the binary form: a type code and a boolean,
// after a name length in a dictionary. Bounds what a count may reserve.
constexpr uint32_t kMinArrayChildBytes = 2;
constexpr uint32_t kMinDictChildBytes = 3;
// No tree needs more storage than this many times its binary size (a
// dictionary of nameless booleans needs 16 bytes per 3), so a larger header
// value is a corrupt or hostile file and is not allocated.
constexpr uint64_t kMaxStoragePerByte = 6;

// Records the first failure of a load; false, for the caller's return.
bool fail(ReadState& s, LoadError error)
{
    if (s.error == LoadError::None)
        s.error = error;
    return false;
}

template <uint32_t N>
constexpr uint32_t textLen(const char (&)[N])
{
    return N - 1;
}

// ---- XML scanning, bounded by the buffer's size

const uint8_t* findText(const ReadState& s, uint32_t from, const char* pattern, uint32_t len)
{
    if (from >= s.bufSize)
        return nullptr;
    return static_cast<const uint8_t*>(memmem(s.buf + from, s.bufSize - from, pattern, len));
}

bool startsWith(const ReadState& s, uint32_t pos, const char* text, uint32_t len)
{
    return uint64_t(pos) + len <= s.bufSize && memcmp(s.buf + pos, text, len) == 0;
}

uint32_t offsetOf(const ReadState& s, const uint8_t* at)
{
    return uint32_t(at - s.buf);
}

// The next element's "<", past the comments ("<!-- ... -->") that hand-written
// files put between elements; null when none is left or a comment never ends.
const uint8_t* findOpen(const ReadState& s, uint64_t from)
{
    while (from < s.bufSize)
    {
        const auto* at = static_cast<const uint8_t*>(memchr(s.buf + from, '<', s.bufSize - from));
        if (!at || !startsWith(s, offsetOf(s, at), "<!--", 4))
            return at;
        const uint8_t* end = findText(s, offsetOf(s, at) + 4, "-->", 3);
        if (!end)
            return nullptr;
        from = uint64_t(offsetOf(s, end)) + 3;
    }
    return nullptr;
}

// Finds `closing` from the position, hands its offset to the caller and
// moves to the first "<" after it.
bool skipPast(ReadState& s, const char* closing, uint32_t len, uint32_t* closingAt = nullptr)
{
    const uint8_t* at = findText(s, s.bufPos, closing, len);
    const uint8_t* nextElem = at ? findOpen(s, offsetOf(s, at) + uint64_t(len)) : nullptr;
    if (!nextElem)
        return fail(s, LoadError::Truncated);
    if (closingAt)
        *closingAt = offsetOf(s, at);
    s.bufPos = offsetOf(s, nextElem);
    return true;
}

// The bytes of a number, zero-terminated for the C conversions.
void copyNumber(const ReadState& s, uint32_t from, uint32_t to, char (&out)[64])
{
    uint32_t len = to - from;
    if (len >= sizeof(out))
        len = sizeof(out) - 1;
    memcpy(out, s.buf + from, len);
    out[len] = 0;
}

struct OpenTag
{
    const char* text;
    uint32_t len;
    Type type;
};

// Tested as prefixes in this order.
const OpenTag kOpenTags[] = {
    {"<true", 5, tBool},       {"<false", 6, tBool},   {"<integer>", 9, tInt},
    {"<real>", 6, tFloat},     {"<data>", 6, tData},   {"<string>", 8, tString},
    {"<ustring>", 9, tString}, {"<array>", 7, tArray}, {"<dict>", 6, tDict},
};
const OpenTag kEmptyTags[] = {
    {"<array/>", 8, tArray},
    {"<dict/>", 7, tDict},
};

const OpenTag* matchTag(const ReadState& s, const OpenTag* tags, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (startsWith(s, s.bufPos, tags[i].text, tags[i].len))
            return &tags[i];
    return nullptr;
}

bool readSections(ReadState& s, const char* closing, uint32_t closingLen, std::string& text);

Element* readXmlElement(ReadState& s, bool named)
{
    const uint8_t* buf = s.buf;
    const uint32_t bufPos = s.bufPos;
    const uint32_t bufSize = s.bufSize;
    if (!buf || bufPos >= bufSize)
    {
        fail(s, LoadError::Truncated);
        return nullptr;
    }

    char name[kMaxNameLength + 1];
    uint32_t nameLen = 0;
    if (named && startsWith(s, bufPos, "<key>", 5))
    {
        s.bufPos = bufPos + 5;
        std::string sections;
        const bool inSections = startsWith(s, s.bufPos, "<![CDATA[", 9);
        if (inSections && !readSections(s, "</key>", 6, sections))
            return nullptr;
        uint32_t keyEnd = 0;
        if (!skipPast(s, "</key>", 6, &keyEnd))
            return nullptr;
        const uint32_t strLen = inSections ? uint32_t(sections.size()) : keyEnd - (bufPos + 5);
        if (strLen >= sizeof(name))
        {
            fail(s, LoadError::LongName);
            return nullptr;
        }
        memcpy(name, inSections ? reinterpret_cast<const uint8_t*>(sections.data()) : buf + bufPos + 5, strLen);
        name[strLen] = 0;
        nameLen = strLen;
    }

    if (const OpenTag* tag = matchTag(s, kOpenTags, sizeof(kOpenTags) / sizeof(kOpenTags[0])))
    {
        s.bufPos += tag->len;
        Element* elem = createElement(tag->type, name, nameLen, s.allocator);
        if (!elem->read(s))
        {
            destroyElement(elem);
            return nullptr;
        }
        return elem;
    }
    const OpenTag* empty = matchTag(s, kEmptyTags, sizeof(kEmptyTags) / sizeof(kEmptyTags[0]));
    if (!empty)
    {
        // A tag that the end of the buffer cuts off is a cut file.
        const bool closed = memchr(s.buf + s.bufPos, '>', s.bufSize - s.bufPos) != nullptr;
        fail(s, closed ? LoadError::BadTag : LoadError::Truncated);
        return nullptr;
    }
    const uint32_t elemType = empty->type;
    const uint8_t* nextElem = findOpen(s, uint64_t(s.bufPos) + empty->len);
    if (!nextElem)
    {
        fail(s, LoadError::Truncated);
        return nullptr;
    }
    s.bufPos = offsetOf(s, nextElem);
    return createElement(elemType, name, nameLen, s.allocator);
}

// A text in CDATA sections, as the writer puts one that holds "</": the
// sections' contents joined. The closing tag must follow them; the position
// is left on it.
bool readSections(ReadState& s, const char* closing, uint32_t closingLen, std::string& text)
{
    uint32_t pos = s.bufPos;
    while (startsWith(s, pos, "<![CDATA[", 9))
    {
        const uint8_t* end = findText(s, pos + 9, "]]>", 3);
        if (!end)
            return fail(s, LoadError::Truncated);
        text.append(reinterpret_cast<const char*>(s.buf + pos + 9), size_t(offsetOf(s, end) - (pos + 9)));
        pos = offsetOf(s, end) + 3;
    }
    if (!startsWith(s, pos, closing, closingLen))
    {
        // Cut off before the tag, or inside it.
        const bool cut = s.bufSize - pos < closingLen && memcmp(s.buf + pos, closing, s.bufSize - pos) == 0;
        return fail(s, cut ? LoadError::Truncated : LoadError::BadTag);
    }
    s.bufPos = pos;
    return true;
}

// A string in sections, up to the closing tag that follows them.
bool readCdata(ReadState& s, String& string)
{
    std::string text;
    if (!readSections(s, "</", 2, text) || !skipPast(s, "</", 2))
        return false;
    string.set(text.data(), int32_t(text.size()));
    return string.getText() != nullptr || fail(s, LoadError::NoMemory);
}

Element* readElement(ReadState& s, bool named)
{
    return readXmlElement(s, named);
}
}  // namespace

// ---- Values

bool Bool::read(ReadState& s)
{
    // "<true/>" leaves the position after "true", "<false/>" after "alse".
    setValue(memcmp(s.buf + s.bufPos - 4, "true", 4) == 0);
    return skipPast(s, "/>", 2);
}

bool Int::read(ReadState& s)
{
    const uint32_t from = s.bufPos;
    uint32_t to = 0;
    if (!skipPast(s, "</integer>", textLen("</integer>"), &to))
        return false;
    char number[64];
    copyNumber(s, from, to, number);
    setValue(int32_t(strtol(number, nullptr, 10)));
    return true;
}

bool Float::read(ReadState& s)
{
    const uint32_t from = s.bufPos;
    uint32_t to = 0;
    if (!skipPast(s, "</real>", textLen("</real>"), &to))
        return false;
    char number[64];
    copyNumber(s, from, to, number);
    setValue(float(strtod(number, nullptr)));
    return true;
}

bool Data::read(ReadState& s)
{
    const uint32_t from = s.bufPos;
    uint32_t to = 0;
    if (!skipPast(s, "</", 2, &to))
        return false;
    const uint32_t textSize = to - from;
    const uint32_t room = textSize / 4 * 3 + 3;
    uint8_t* bytes = makeRoom(room);
    if (!bytes)
        return fail(s, LoadError::NoMemory);
    // "<data></data>" is empty data, as the writer writes it.
    shrinkTo(textSize ? base64::base64_decode(reinterpret_cast<const char*>(s.buf + from), textSize, bytes, room) : 0);
    return true;
}

bool String::read(ReadState& s)
{
    if (startsWith(s, s.bufPos, "<![CDATA[", 9))
        return readCdata(s, *this);
    const uint32_t from = s.bufPos;
    uint32_t to = 0;
    if (!skipPast(s, "</", 2, &to))
        return false;
    const uint32_t textSize = to - from;
    set(reinterpret_cast<const char*>(s.buf + from), int32_t(textSize));
    return getText() != nullptr || fail(s, LoadError::NoMemory);
}

// ---- Containers

bool Array::readChildren(ReadState& s, bool named)
{
    if (s.depth >= kMaxNestingDepth)
        return fail(s, LoadError::TooDeep);
    ++s.depth;
    const char* closing = named ? "</dict>" : "</array>";
    const uint32_t closingLen = named ? 7 : 8;
    const uint8_t* nextElem = findOpen(s, s.bufPos);
    bool ok = nextElem ? true : fail(s, LoadError::Truncated);
    if (ok)
        s.bufPos = offsetOf(s, nextElem);
    while (ok && !startsWith(s, s.bufPos, closing, closingLen))
    {
        Element* elem = readElement(s, named);
        ok = elem != nullptr;
        // A dictionary child without a key is dropped.
        if (ok && named && !elem->getName())
            destroyElement(elem);
        else if (ok && !addValue(elem))
            destroyElement(elem);
    }
    ok = ok && skipPast(s, closing, closingLen);
    --s.depth;
    return ok;
}

bool Array::read(ReadState& s)
{
    return readChildren(s, false);
}

bool Dict::read(ReadState& s)
{
    return readChildren(s, true);
}

// ---- The binary form

namespace internal
{
// Reads the binary form in one pass. Each element is made in a slot of the
// load's allocator and placed straight into its container, which stands for
// its adoption: the children of a load are no top elements, and the
// references their slots owe the allocator are taken for the whole load at
// its end. A child that fails to read stays in its container, so the tree
// holds every element made and destroying the root frees them all.
class BinaryLoader
{
public:
    BinaryLoader(const uint8_t* buf, uint32_t size, Allocator* allocator)
        : mBuf(buf), mSize(size), mAllocator(allocator)
    {
    }

    // The root at `pos`, or null with the reason in `error`.
    Element* load(uint32_t pos, LoadError& error)
    {
        const uint32_t liveBefore = mAllocator->getLiveElements();
        uint64_t at = pos;
        Element* root = nullptr;
        const bool ok = readElement<false>(mBuf, mSize, mAllocator, at, root, 0);
        const uint32_t made = mAllocator->getLiveElements() - liveBefore;
        for (uint32_t i = 0; i < made; ++i)
            mAllocator->addRef();
        if (root && root->mAllocator)
            ++mAllocator->mTops;
        if (ok)
            return root;
        error = mError != LoadError::None ? mError : LoadError::Truncated;
        destroyElement(root);
        return nullptr;
    }

private:
    // A position past the end: a container could not be read.
    static constexpr uint64_t kFailed = ~uint64_t(0);

    bool fail(LoadError error)
    {
        if (mError == LoadError::None)
            mError = error;
        return false;
    }
    uint64_t failed(LoadError error)
    {
        fail(error);
        return kFailed;
    }

    // A name that finds no memory leaves the element nameless, as for an
    // element made by createElement.
    static void setName(Element* elem, const uint8_t* name, uint32_t nameLen)
    {
        auto* copy = static_cast<char*>(elem->allocBytes(nameLen + 1));
        if (!copy)
            return;
        memcpy(copy, name, nameLen);
        copy[nameLen] = 0;
        elem->mName = copy;
    }

    template <typename T>
    [[gnu::always_inline]] T* make(Allocator* allocator, const uint8_t* name, uint32_t nameLen)
    {
        static_assert(sizeof(T) <= Allocator::kElementSlotSize && alignof(T) <= 8);
        T* elem = nullptr;
        if (void* slot = allocator->allocElement())
            elem = new (slot) T(allocator, LoadedTag());
        else
        {
            // No memory for a slot: a heap element of its own, without the allocator.
            elem = new T(nullptr, LoadedTag());
            mSlotsFailed = true;
        }
        if (nameLen)
            setName(elem, name, nameLen);
        return elem;
    }

    // The element at `pos` (moved past it) in `out`; false when it cannot be
    // read, with `out` holding what was made of it, if anything. The buffer,
    // its size, the allocator and the position come as arguments that a
    // container's loop keeps in registers: each element's start depends on
    // the one before.
    template <bool named>
    [[gnu::always_inline]] bool readElement(const uint8_t* buf, uint64_t size, Allocator* allocator, uint64_t& pos,
                                            Element*& out, uint32_t depth)
    {
        out = nullptr;
        if (pos >= size)
            return fail(LoadError::Truncated);
        const uint8_t* name = nullptr;
        uint32_t nameLen = 0;
        if constexpr (named)
        {
            nameLen = buf[pos++];
            name = buf + pos;
            if (pos + nameLen >= size)
                return fail(LoadError::Truncated);
            pos += nameLen;
        }
        const uint32_t type = buf[pos++];
        switch (type)
        {
        case tBool:
        {
            if (pos >= size)
                return fail(LoadError::Truncated);
            Bool* value = make<Bool>(allocator, name, nameLen);
            value->mValue.b = buf[pos] != 0 ? 1 : 0;
            pos += 1;
            out = value;
            return true;
        }
        case tInt:
        {
            if (pos + 4 > size)
                return fail(LoadError::Truncated);
            int32_t number;
            memcpy(&number, buf + pos, 4);  // little-endian, as the host
            Int* value = make<Int>(allocator, name, nameLen);
            value->mValue.i = number;
            pos += 4;
            out = value;
            return true;
        }
        case tFloat:
        {
            if (pos + 4 > size)
                return fail(LoadError::Truncated);
            float number;
            memcpy(&number, buf + pos, 4);
            Float* value = make<Float>(allocator, name, nameLen);
            value->mValue.f = number;
            pos += 4;
            out = value;
            return true;
        }
        case tData:
        case tString:
        {
            if (pos + 4 > size)
                return fail(LoadError::Truncated);
            uint32_t length;
            memcpy(&length, buf + pos, 4);
            pos += 4;
            if (pos + length > size)
                return fail(LoadError::Truncated);
            const bool text = type == tString;
            Data* value = text ? make<String>(allocator, name, nameLen) : make<Data>(allocator, name, nameLen);
            out = value;
            // The data block: its size, the bytes and a string's zero byte,
            // which the size counts.
            const uint32_t stored = length + (text ? 1 : 0);
            auto* block = static_cast<uint8_t*>(value->allocBytes(stored + 4));
            if (!block)
                return fail(LoadError::NoMemory);
            memcpy(block, &stored, 4);
            memcpy(block + 4, buf + pos, length);
            if (text)
                block[4 + length] = 0;
            value->mValue.ptr = block;
            pos += length;
            return true;
        }
        case tArray:
        case tDict:
        {
            Array* container =
                type == tDict ? make<Dict>(allocator, name, nameLen) : make<Array>(allocator, name, nameLen);
            out = container;
            const uint64_t end =
                type == tDict ? readChildren<true>(container, pos, depth) : readChildren<false>(container, pos, depth);
            if (end == kFailed)
                return false;
            pos = end;
            return true;
        }
        default:
            return fail(LoadError::BadTag);
        }
    }

    // The children of `array` (with `depth` containers open around it) read
    // from `pos` in stored order, even in a dictionary; the position after
    // them, or kFailed.
    template <bool named>
    uint64_t readChildren(Array* array, uint64_t pos, uint32_t depth)
    {
        const uint8_t* const buf = mBuf;
        const uint64_t size = mSize;
        Allocator* const allocator = mAllocator;
        if (depth >= kMaxNestingDepth)
            return failed(LoadError::TooDeep);
        if (pos + 4 > size)
            return failed(LoadError::Truncated);
        uint32_t count;
        memcpy(&count, buf + pos, 4);
        pos += 4;
        // A count that the bytes left cannot hold is a cut or damaged file.
        if (count > (size - pos) / (named ? kMinDictChildBytes : kMinArrayChildBytes))
            return failed(LoadError::Truncated);
        if (count == 0)
            return pos;
        // The item block: u32 capacity, u32 count, the child pointers.
        const uint64_t bytes = uint64_t(count) * sizeof(Element*) + 8;
        void* block = bytes <= 0xFFFFFFFFu ? array->allocBytes(uint32_t(bytes)) : nullptr;
        if (!block)
            return failed(LoadError::NoMemory);
        auto* header = static_cast<uint32_t*>(block);
        header[0] = count;
        header[1] = 0;
        array->mValue.ptr = block;
        auto** items = reinterpret_cast<Element**>(header + 2);
        uint32_t placed = 0;
        bool ok = true;
        while (ok && placed < count)
        {
            Element* child = nullptr;
            ok = readElement<named>(buf, size, allocator, pos, child, depth + 1);
            items[placed] = child;
            placed += child != nullptr;
        }
        header[1] = placed;
        if (mSlotsFailed)
            adoptMixed(array);
        return ok ? pos : kFailed;
    }

    // After a slot could not be had: a child on the heap in a container of
    // the allocator is held outside it, and a child of the allocator in a
    // container on the heap is a top element.
    static void adoptMixed(Array* array)
    {
        for (Element* const* child = array->begin(); child != array->end(); ++child)
        {
            if ((*child)->mAllocator == array->mAllocator)
                continue;
            if (array->mAllocator)
                ++array->mAllocator->mOutside;
            else
                ++(*child)->mAllocator->mTops;
        }
    }

    const uint8_t* const mBuf;
    const uint64_t mSize;
    Allocator* const mAllocator;
    bool mSlotsFailed = false;  // an element was made on the heap
    LoadError mError = LoadError::None;
};
}  // namespace internal

// ---- Whole buffers

const char* describeLoadError(LoadError error)
{
    switch (error)
    {
    case LoadError::None:
        return "no error";
    case LoadError::Empty:
        return "empty";
    case LoadError::BadHeader:
        return "bad header, not a property list";
    case LoadError::Truncated:
        return "truncated";
    case LoadError::BadTag:
        return "bad tag or type code";
    case LoadError::TooDeep:
        return "nested too deep";
    case LoadError::LongName:
        return "key of 256 characters or more";
    case LoadError::NoMemory:
        return "out of memory";
    case LoadError::MissingEnd:
        return "no </plist> after the root";
    }
    return "unknown error";
}

Element* load(const void* buffer, uint32_t size, Allocator* allocator, LoadError* outError)
{
    LoadError ignored = LoadError::None;
    LoadError& error = outError ? *outError : ignored;
    error = LoadError::None;
    if (!buffer || size == 0)
    {
        error = LoadError::Empty;
        return nullptr;
    }
    const auto* data = static_cast<const uint8_t*>(buffer);
    CriticalSectionLock guard(internal::lock());

    const bool isBinary = size >= kMagicSize && memcmp(data, kMagic, kMagicSize) == 0;
    ReadState s{data, size, 0, nullptr, 0, LoadError::None};
    uint32_t allocSize = size;
    if (isBinary)
    {
        if (size < kBinaryHeaderSize)
        {
            error = LoadError::BadHeader;
            return nullptr;
        }
        uint32_t storageSize = 0;
        memcpy(&storageSize, data + kMagicSize, 4);
        const uint64_t limit = uint64_t(size) * kMaxStoragePerByte + 16;
        if (storageSize)
            allocSize = storageSize < limit ? storageSize : uint32_t(limit < 0xFFFFFFFFu ? limit : 0xFFFFFFFFu);
    }
    else
    {
        const uint8_t* plistTag = findText(s, 0, "<plist", 6);
        const uint8_t* tagEnd =
            plistTag ? static_cast<const uint8_t*>(memchr(plistTag, '>', size_t(data + size - plistTag))) : nullptr;
        const uint8_t* rootAt = tagEnd ? findOpen(s, offsetOf(s, tagEnd) + 1u) : nullptr;
        if (!rootAt)
        {
            error = LoadError::BadHeader;
            return nullptr;
        }
        s.bufPos = offsetOf(s, rootAt);
    }

    Allocator* created = allocator ? nullptr : new Allocator(allocSize);
    Allocator* const used = allocator ? allocator : created;
    Element* root = nullptr;
    if (isBinary)
    {
        internal::BinaryLoader loader(data, size, used);
        root = loader.load(kBinaryHeaderSize, error);
    }
    else
    {
        s.allocator = used;
        root = readElement(s, false);
        if (!root)
            error = s.error != LoadError::None ? s.error : LoadError::Truncated;
        else if (!startsWith(s, s.bufPos, "</plist>", 8))
            error = LoadError::MissingEnd;
    }
    if (created)
        created->release();
    return root;
}

bool isPlist(const void* buffer, uint32_t length)
{
    if (!buffer || length < 9)
        return false;
    const auto* text = static_cast<const char*>(buffer);
    return memcmp(text, kMagic, kMagicSize) == 0 || tools::findInWindow(text, "<plist", length) != nullptr;
}
}  // namespace plist
