/*
 * Turns handles into type-checked reads and edits of a property list tree. Readers compare the
 * element's type code before casting, and answer a default or an empty value on a mismatch, so
 * lookups can be chained through missing elements. The add functions share one path that creates
 * the child on the parent's allocator, hands it over and only then sets the value. Serializable
 * instead creates children on a process-wide shared allocator, which must be set before the build
 * starts. Nothing here locks the tree or that allocator pointer.
 */
#include "core/plist/PlistAccess.h"

#include "core/Assert.h"
#include "core/Memory.h"
#include "tools/StringFunctions.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#define ARR_SZ(a) (sizeof(a) / sizeof((a)[0]))

namespace plist
{
std::atomic<bool> gTypeValidation{false};
std::atomic<bool> gCheckForConsistancy{false};

namespace
{
// Holds one reference on the allocator, taken and dropped in setAllocator. While null,
// Serializable's elements are made without an allocator.
Allocator* gSharedAllocator = nullptr;

bool isContainer(const Element* e)
{
    return e && (e->getType() == tArray || e->getType() == tDict);
}

// The fallback of a typed read: a missing element and a wrong type are
// reported when their switch is on.
void reportFallback(Elem h)
{
    if (!h.elem)
        ZYR_CHECK(!gCheckForConsistancy);
    else
        ZYR_CHECK(!gTypeValidation);
}

// Needs a non-null text. The result belongs to the caller, and is null when the allocation fails.
char* copyText(const char* text)
{
    const size_t len = strlen(text);
    char* out = static_cast<char*>(zyr_malloc(uint32_t(len + 1)));
    if (!out)
        return nullptr;
    memcpy(out, text, len + 1);
    return out;
}

Elem addChild(Elem h, uint32_t type, const char* name)
{
    if (!isContainer(h.elem))
    {
        reportFallback(h);
        return {};
    }
    auto* parent = static_cast<Array*>(h.elem);
    // Sharing the parent's allocator keeps the child from counting as held outside it, which would
    // rule out freeing the whole tree at once.
    Element* child = createElement(type, name, parent->getAllocator());
    // In a dictionary this destroys an existing child of the same name, so handles to that one
    // dangle afterwards. When refused, ownership stays here and the child must be destroyed.
    if (!parent->addValue(child))
    {
        destroyElement(child);
        return {};
    }
    return child;
}
}  // namespace

uint32_t getType(Elem h)
{
    if (!h.elem)
    {
        ZYR_CHECK(!gCheckForConsistancy);
        return tNum;
    }
    return h.elem->getType();
}

const char* getName(Elem h)
{
    if (!h.elem)
    {
        ZYR_CHECK(!gCheckForConsistancy);
        return "";
    }
    return h.elem->getName();
}

bool getBool(Elem h, bool def)
{
    if (h.elem && h.elem->getType() == tBool)
        return static_cast<const Bool*>(h.elem)->getValue();
    reportFallback(h);
    return def;
}

int32_t clampToInt(double value)
{
    // NaN compares false with both limits, so without this test it would reach the cast.
    if (std::isnan(value))
        return 0;
    if (value <= double(INT32_MIN))
        return INT32_MIN;
    // The comparison is made in double, which holds INT32_MAX exactly; float would round it up to
    // 2147483648. For example 3e9 gives 2147483647, and -2.9 passes both limits and gives -2.
    if (value >= double(INT32_MAX))
        return INT32_MAX;
    return int32_t(value);
}

int32_t getInt(Elem h, int32_t def)
{
    if (h.elem && h.elem->getType() == tInt)
        return static_cast<const Int*>(h.elem)->getValue();
    if (h.elem && h.elem->getType() == tFloat)
        return clampToInt(static_cast<const Float*>(h.elem)->getValue());
    reportFallback(h);
    return def;
}

float getFloat(Elem h, float def)
{
    if (h.elem && h.elem->getType() == tFloat)
        return static_cast<const Float*>(h.elem)->getValue();
    // Integers beyond 24 bits may be rounded: 16777217 reads as 16777216.
    if (h.elem && h.elem->getType() == tInt)
        return float(static_cast<const Int*>(h.elem)->getValue());
    reportFallback(h);
    return def;
}

const char* getString(Elem h, const char* def)
{
    // A string element that was never given a text also yields null here, so it takes the default
    // and is reported as a type fallback.
    const char* str = h.elem && h.elem->getType() == tString ? static_cast<const String*>(h.elem)->getText() : nullptr;
    if (str)
        return str;
    if (!h.elem)
        ZYR_CHECK(str != nullptr || !gCheckForConsistancy);
    else
        ZYR_CHECK(str != nullptr || !gTypeValidation);
    return def;
}

const uint8_t* getData(Elem h, uint32_t* outSize)
{
    if (h.elem && h.elem->getType() == tData)
        return static_cast<const Data*>(h.elem)->getData(outSize);
    // Zeroed before the fallback so that a caller looping over the size does nothing with the null
    // pointer.
    if (outSize)
        *outSize = 0;
    reportFallback(h);
    return nullptr;
}

char* elemToString(Elem h)
{
    // Large enough for the longest "%f" of a finite float: a sign, 39 digits, the point, 6
    // decimals and the zero byte make 48.
    char number[64];
    switch (getType(h))
    {
    case tBool:
        return copyText(getBool(h, false) ? "true" : "false");
    case tInt:
        simple_string::format(number, sizeof(number), "%d", getInt(h, 0));
        return copyText(number);
    case tFloat:
        simple_string::format(number, sizeof(number), "%f", double(getFloat(h, 0.0f)));
        return copyText(number);
    case tString:
        return copyText(getString(h, ""));
    case tData:
        return copyText("[data]");
    case tArray:
        return copyText("[array]");
    case tDict:
        return copyText("[dict]");
    default:
        return copyText("");
    }
}

Elem getElem(Elem h, const char* name)
{
    Element* elem = h.elem && h.elem->getType() == tDict ? static_cast<const Dict*>(h.elem)->find(name) : nullptr;
    ZYR_CHECK(elem != nullptr || !gCheckForConsistancy);
    return elem;
}

// For "a.b.c" the loop looks up "a" and then "b", and the last lookup takes "c" directly from the
// path, so that name has no length limit. A missing step leaves the handle empty and the remaining
// lookups stay empty. A key that itself contains a dot cannot be reached this way.
Elem getElemByPath(Elem h, const char* path)
{
    if (!path)
        return {};
    char elemName[64];
    uint32_t parsePos = 0;
    while (const char* dot = strchr(path + parsePos, '.'))
    {
        const uint32_t dotPos = uint32_t(dot - path);
        // clang-format off
        if (!ZYR_CHECK(dotPos-parsePos < ARR_SZ(elemName)))
            // clang-format on
            return {};
        // The check above leaves at most 63 characters, so the zero byte fits.
        memcpy(elemName, path + parsePos, dotPos - parsePos);
        elemName[dotPos - parsePos] = 0;
        h = getElem(h, elemName);
        parsePos = dotPos + 1;
    }
    return getElem(h, path + parsePos);
}

uint32_t getNumElems(Elem h)
{
    if (!isContainer(h.elem))
    {
        ZYR_CHECK(!gCheckForConsistancy);
        return 0;
    }
    return static_cast<const Array*>(h.elem)->getNumElems();
}

Elem getElemByIndex(Elem h, uint32_t index)
{
    // The index is tested here because Array::getElem reports a bad one regardless of the switch.
    // An item may still be null after Array::resize has grown the array, which gives an empty
    // handle.
    if (!isContainer(h.elem) || index >= static_cast<const Array*>(h.elem)->getNumElems())
    {
        ZYR_CHECK(!gCheckForConsistancy);
        return {};
    }
    return static_cast<const Array*>(h.elem)->begin()[index];
}

// Null from both begin and end makes a loop over a non-container run zero times.
Element** begin(Elem h)
{
    return isContainer(h.elem) ? static_cast<const Array*>(h.elem)->begin() : nullptr;
}

Element** end(Elem h)
{
    return isContainer(h.elem) ? static_cast<const Array*>(h.elem)->end() : nullptr;
}

Elem addArray(Elem h, const char* name)
{
    return addChild(h, tArray, name);
}

Elem addDict(Elem h, const char* name)
{
    return addChild(h, tDict, name);
}

Elem addBool(Elem h, const char* name, bool value)
{
    Elem child = addChild(h, tBool, name);
    if (child)
        static_cast<Bool*>(child.elem)->setValue(value);
    return child;
}

Elem addInt(Elem h, const char* name, int32_t value)
{
    Elem child = addChild(h, tInt, name);
    if (child)
        static_cast<Int*>(child.elem)->setValue(value);
    return child;
}

Elem addFloat(Elem h, const char* name, float value)
{
    Elem child = addChild(h, tFloat, name);
    if (child)
        static_cast<Float*>(child.elem)->setValue(value);
    return child;
}

Elem addString(Elem h, const char* name, const char* text)
{
    Elem child = addChild(h, tString, name);
    // With a null text the child is still added but holds no text, so getString answers its
    // default for it.
    if (child && text)
        static_cast<String*>(child.elem)->set(text);
    return child;
}

void removeElem(Elem h, const char* name)
{
    if (h.elem && h.elem->getType() == tDict)
        static_cast<Dict*>(h.elem)->remove(name);
}

void removeElemAt(Elem h, uint32_t index)
{
    if (isContainer(h.elem))
        static_cast<Array*>(h.elem)->removeAt(index);
}

// Meant for an element that no container holds: an element keeps no link to its parent, which
// would be left with a dangling pointer. Other copies of the handle dangle too.
void clear(Elem& h)
{
    destroyElement(h.elem);
    h.elem = nullptr;
}

// ---- Serializable

Allocator* Serializable::getAllocator()
{
    return gSharedAllocator;
}

void Serializable::setAllocator(Allocator* allocator)
{
    // The new reference is taken before the old one is dropped, so setting the same allocator
    // again cannot free it in between. Null just drops the current one.
    if (allocator)
        allocator->addRef();
    if (gSharedAllocator)
        gSharedAllocator->release();
    gSharedAllocator = allocator;
}

bool Serializable::addBool(Element* parent, bool value, const char* name)
{
    auto* child = static_cast<Bool*>(createElement(tBool, name, gSharedAllocator));
    child->setValue(value);
    return addElem(parent, child);
}

bool Serializable::addString(Element* parent, const char* text, const char* name)
{
    auto* child = static_cast<String*>(createElement(tString, name, gSharedAllocator));
    if (text)
        child->set(text);
    return addElem(parent, child);
}

// Consumes the child whatever the answer: the parent owns it on true, and it is already destroyed
// on false, so a caller must not touch it then.
bool Serializable::addElem(Element* parent, Element* child)
{
    if (!child)
        return false;
    if (!isContainer(parent) || !static_cast<Array*>(parent)->addValue(child))
    {
        destroyElement(child);
        return false;
    }
    return true;
}
}  // namespace plist
