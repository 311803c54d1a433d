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
    {"<true", 5, tBool},     {"<false", 6, tBool},   {"<integer>", 9, tInt},
    {"<real>", 6, tFloat},   {"<data>", 6, tData},   {"<string>", 8, tString},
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
        uint32_t keyEnd = 0;
        if (!skipPast(s, "</key>", 6, &keyEnd))
            return nullptr;
        const uint32_t strLen = keyEnd - (bufPos + 5);
        if (strLen >= sizeof(name))
        {
            fail(s, LoadError::LongName);
            return nullptr;
        }
        memcpy(name, buf + bufPos + 5, strLen);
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
// sections' contents joined, up to the closing tag that must follow them.
bool readCdata(ReadState& s, String& string)
{
    std::string text;
    uint32_t pos = s.bufPos;
    while (startsWith(s, pos, "<![CDATA[", 9))
    {
        const uint8_t* end = findText(s, pos + 9, "]]>", 3);
        if (!end)
            return fail(s, LoadError::Truncated);
        text.append(reinterpret_cast<const char*>(s.buf + pos + 9), size_t(offsetOf(s, end) - (pos + 9)));
        pos = offsetOf(s, end) + 3;
    }
    if (!startsWith(s, pos, "</", 2))
        return fail(s, pos >= s.bufSize ? LoadError::Truncated : LoadError::BadTag);
    s.bufPos = pos;
    if (!skipPast(s, "</", 2))
        return false;
    string.set(text.data(), int32_t(text.size()));
    return string.getText() != nullptr || fail(s, LoadError::NoMemory);
}

// ---- Binary fields

bool readU32(ReadState& s, uint32_t& out)
{
    const uint8_t* buf = s.buf;
    const uint64_t bufPos = s.bufPos;
    const uint64_t bufSize = s.bufSize;
    if (!buf || bufPos + 4 > bufSize)
        return fail(s, LoadError::Truncated);
    memcpy(&out, buf + bufPos, 4);  // little-endian, as the host
    s.bufPos += 4;
    return true;
}

bool readScalar32(ReadState& s, void* out)
{
    const uint8_t* buf = s.buf;
    const uint64_t bufPos = s.bufPos;
    const uint64_t bufSize = s.bufSize;
    if (!buf || bufPos + 4 > bufSize)
        return fail(s, LoadError::Truncated);
    memcpy(out, buf + bufPos, 4);
    s.bufPos += 4;
    return true;
}

// An element of type T made and read from the position (its own read, called
// without the virtual dispatch); null when the read fails.
template <typename T>
Element* readValue(ReadState& s, const char* name, uint32_t nameLen)
{
    T* elem = internal::makeElement<T>(name, nameLen, s.allocator);
    if (!elem->T::read(s))
    {
        destroyElement(elem);
        return nullptr;
    }
    return elem;
}

// The element at `pos`, which moves past it; null when it cannot be read.
// The position is the caller's local, so that a container's loop keeps it in
// a register: each element's start depends on the one before, and a round
// trip through the read state would lie on that chain. The state's position
// is only handed over to (and taken back from) the reads of texts, data and
// containers.
// The buffer, its size and the allocator come as arguments, which the
// caller's loop holds in registers (no store in between can change them).
template <bool named>
[[gnu::always_inline]] inline Element* readBinaryElementAt(ReadState& s, const uint8_t* buf, uint64_t bufSize,
                                                           Allocator* allocator, uint64_t& pos)
{
    if (!buf || pos >= bufSize)
    {
        fail(s, LoadError::Truncated);
        return nullptr;
    }
    const char* name = nullptr;
    uint32_t nameLen = 0;
    if constexpr (named)
    {
        nameLen = buf[pos++];
        name = reinterpret_cast<const char*>(buf + pos);
        if (pos + nameLen >= bufSize)
        {
            fail(s, LoadError::Truncated);
            return nullptr;
        }
        pos += nameLen;
    }
    const uint32_t elemType = buf[pos++];
    // Each type made and read here without an indirect call: a load reads
    // tens of thousands of them. Scalars are checked before they are made.
    Element* elem = nullptr;
    switch (elemType)
    {
    case tBool:
        if (pos >= bufSize)
            break;
        {
            Bool* value = internal::makeElement<Bool>(name, nameLen, allocator);
            value->setValue(buf[pos] != 0);
            pos += 1;
            return value;
        }
    case tInt:
        if (pos + 4 > bufSize)
            break;
        {
            int32_t number;
            memcpy(&number, buf + pos, 4);
            Int* value = internal::makeElement<Int>(name, nameLen, allocator);
            value->setValue(number);
            pos += 4;
            return value;
        }
    case tFloat:
        if (pos + 4 > bufSize)
            break;
        {
            float number;
            memcpy(&number, buf + pos, 4);
            Float* value = internal::makeElement<Float>(name, nameLen, allocator);
            value->setValue(number);
            pos += 4;
            return value;
        }
    case tData:
    case tString:
    case tArray:
    case tDict:
        s.bufPos = uint32_t(pos);
        elem = elemType == tData     ? readValue<Data>(s, name, nameLen)
               : elemType == tString ? readValue<String>(s, name, nameLen)
               : elemType == tArray  ? readValue<Array>(s, name, nameLen)
                                     : readValue<Dict>(s, name, nameLen);
        pos = s.bufPos;
        return elem;
    default:
        fail(s, LoadError::BadTag);
        return nullptr;
    }
    fail(s, LoadError::Truncated);
    return nullptr;
}

Element* readBinaryElement(ReadState& s, bool named)
{
    uint64_t pos = s.bufPos;
    Element* elem = named ? readBinaryElementAt<true>(s, s.buf, s.bufSize, s.allocator, pos)
                          : readBinaryElementAt<false>(s, s.buf, s.bufSize, s.allocator, pos);
    s.bufPos = uint32_t(pos);
    return elem;
}

Element* readElement(ReadState& s, bool named)
{
    return s.binary ? readBinaryElement(s, named) : readXmlElement(s, named);
}
}  // namespace

// ---- Values

bool Bool::read(ReadState& s)
{
    if (s.binary)
    {
        const uint8_t* buf = s.buf;
        const uint32_t bufPos = s.bufPos;
        const uint32_t bufSize = s.bufSize;
        if (!buf || bufPos >= bufSize)
            return fail(s, LoadError::Truncated);
        setValue(buf[bufPos] != 0);
        ++s.bufPos;
        return true;
    }
    // "<true/>" leaves the position after "true", "<false/>" after "alse".
    setValue(memcmp(s.buf + s.bufPos - 4, "true", 4) == 0);
    return skipPast(s, "/>", 2);
}

bool Int::read(ReadState& s)
{
    if (s.binary)
        return readScalar32(s, &mValue.i);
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
    if (s.binary)
        return readScalar32(s, &mValue.f);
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
    if (s.binary)
    {
        uint32_t dataSize = 0;
        if (!readU32(s, dataSize))
            return false;
        const uint64_t bufPos = s.bufPos;
        const uint64_t bufSize = s.bufSize;
        if (bufPos + dataSize > bufSize)
            return fail(s, LoadError::Truncated);
        setData(s.buf + bufPos, dataSize);
        s.bufPos += dataSize;
        return getData(nullptr) != nullptr || fail(s, LoadError::NoMemory);
    }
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
    shrinkTo(textSize ? base64::base64_decode(reinterpret_cast<const char*>(s.buf + from), textSize, bytes, room)
                      : 0);
    return true;
}

bool String::read(ReadState& s)
{
    uint32_t from = 0;
    uint32_t textSize = 0;
    if (s.binary)
    {
        if (!readU32(s, textSize))
            return false;
        const uint64_t bufPos = s.bufPos;
        const uint64_t bufSize = s.bufSize;
        if (bufPos + textSize > bufSize)
            return fail(s, LoadError::Truncated);
        from = s.bufPos;
        s.bufPos += textSize;
    }
    else if (startsWith(s, s.bufPos, "<![CDATA[", 9))
        return readCdata(s, *this);
    else
    {
        from = s.bufPos;
        uint32_t to = 0;
        if (!skipPast(s, "</", 2, &to))
            return false;
        textSize = to - from;
    }
    set(reinterpret_cast<const char*>(s.buf + from), int32_t(textSize));
    return getText() != nullptr || fail(s, LoadError::NoMemory);
}

// ---- Containers

namespace
{
// `count` children read into `elems` in stored order, even in a dictionary.
// `outRead` receives how many were read, `outWithout` how many of them were
// made without the allocator (no memory for a slot).
template <bool named>
bool readBinaryChildren(ReadState& s, Element** elems, uint32_t count, uint32_t& outRead, uint32_t& outWithout)
{
    const uint8_t* const buf = s.buf;
    const uint64_t bufSize = s.bufSize;
    Allocator* const allocator = s.allocator;
    uint64_t pos = s.bufPos;
    uint32_t i = 0;
    uint32_t without = 0;
    for (; i < count; ++i)
    {
        Element* elem = readBinaryElementAt<named>(s, buf, bufSize, allocator, pos);
        elems[i] = elem;
        if (!elem)
            break;
        without += elem->getAllocator() != allocator;
    }
    s.bufPos = uint32_t(pos);
    outRead = i;
    outWithout = without;
    return i == count;
}
}  // namespace

bool Array::readChildren(ReadState& s, bool named)
{
    if (s.depth >= kMaxNestingDepth)
        return fail(s, LoadError::TooDeep);
    ++s.depth;
    bool ok = true;
    if (s.binary)
    {
        uint32_t count = 0;
        ok = readU32(s, count);
        // A count that the bytes left cannot hold is a cut or damaged file.
        if (ok && count > (s.bufSize - s.bufPos) / (named ? kMinDictChildBytes : kMinArrayChildBytes))
            ok = fail(s, LoadError::Truncated);
        if (ok && !resize(count))
            ok = fail(s, LoadError::NoMemory);
        uint32_t read = 0;
        uint32_t without = 0;
        if (ok)
            ok = named ? readBinaryChildren<true>(s, begin(), count, read, without)
                       : readBinaryChildren<false>(s, begin(), count, read, without);
        // The children were placed directly: adopted here all at once. This
        // array has the load's allocator, or none (no memory for its slot).
        if (mAllocator)
        {
            mAllocator->mTops -= read - without;
            mAllocator->mOutside += without;
        }
    }
    else
    {
        const char* closing = named ? "</dict>" : "</array>";
        const uint32_t closingLen = named ? 7 : 8;
        const uint8_t* nextElem = findOpen(s, s.bufPos);
        ok = nextElem ? true : fail(s, LoadError::Truncated);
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
    }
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

// ---- Whole buffers

const char* describeLoadError(LoadError error)
{
    switch (error)
    {
    case LoadError::None: return "no error";
    case LoadError::Empty: return "empty";
    case LoadError::BadHeader: return "bad header, not a property list";
    case LoadError::Truncated: return "truncated";
    case LoadError::BadTag: return "bad tag or type code";
    case LoadError::TooDeep: return "nested too deep";
    case LoadError::LongName: return "key of 256 characters or more";
    case LoadError::NoMemory: return "out of memory";
    case LoadError::MissingEnd: return "no </plist> after the root";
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
    ReadState s{data, size, 0, nullptr, 0, isBinary, LoadError::None};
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
        s.bufPos = kBinaryHeaderSize;
    }
    else
    {
        const uint8_t* plistTag = findText(s, 0, "<plist", 6);
        const uint8_t* tagEnd = plistTag ? static_cast<const uint8_t*>(
                                               memchr(plistTag, '>', size_t(data + size - plistTag)))
                                         : nullptr;
        const uint8_t* rootAt = tagEnd ? findOpen(s, offsetOf(s, tagEnd) + 1u) : nullptr;
        if (!rootAt)
        {
            error = LoadError::BadHeader;
            return nullptr;
        }
        s.bufPos = offsetOf(s, rootAt);
    }

    Allocator* created = allocator ? nullptr : new Allocator(allocSize);
    s.allocator = allocator ? allocator : created;
    Element* root = readElement(s, false);
    if (created)
        created->release();

    if (!root)
        error = s.error != LoadError::None ? s.error : LoadError::Truncated;
    else if (!isBinary && !startsWith(s, s.bufPos, "</plist>", 8))
        error = LoadError::MissingEnd;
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
