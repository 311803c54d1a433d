#pragma once

#include "core/plist/Plist.h"

#include <atomic>
#include <cstdint>

// The way game and engine code read and build property lists: a non-owning
// handle and free functions that answer the caller's default for a missing
// element or one of another type.
namespace plist
{
// Points at an element or at nothing; copying it copies the pointer. Valid
// while the element lives.
struct Elem
{
    Element* elem = nullptr;

    Elem() = default;
    Elem(Element* element) : elem(element) {}  // NOLINT: handles convert freely
    explicit operator bool() const { return elem != nullptr; }
    bool operator==(const Elem& other) const { return elem == other.elem; }
};

// Debug switches, both off: when on, a read that falls back to its default
// because of a wrong type (gTypeValidation) or a missing element
// (gCheckForConsistancy) is reported.
extern std::atomic<bool> gTypeValidation;
extern std::atomic<bool> gCheckForConsistancy;

// ---- Readers

// tNum for an empty handle.
uint32_t getType(Elem h);
// Null for a nameless element, "" for an empty handle.
const char* getName(Elem h);
bool getBool(Elem h, bool def);
// A float from outside (a file, a script, the server) as an integer:
// truncated toward zero, clamped to the int32_t range, NaN as 0. A plain cast
// of a value outside the range is undefined.
int32_t clampToInt(double value);
// A float is read through clampToInt.
int32_t getInt(Elem h, int32_t def);
// An integer is converted.
float getFloat(Elem h, float def);
// The element's own text, valid while it lives.
const char* getString(Elem h, const char* def);
// A data element's bytes (not a string's), or null.
const uint8_t* getData(Elem h, uint32_t* outSize);
// A new text (zyr_free): "%d", "%f", "true"/"false", the string, "[data]",
// "[array]", "[dict]", or "" for an empty handle.
char* elemToString(Elem h);

// A dictionary's child by name.
Elem getElem(Elem h, const char* name);
// Names joined by "."; each one before a "." shorter than 64 characters.
Elem getElemByPath(Elem h, const char* path);
uint32_t getNumElems(Elem h);
Elem getElemByIndex(Elem h, uint32_t index);
// The child pointers of an array or dictionary; null for other elements.
Element** begin(Elem h);
Element** end(Elem h);

// ---- Writers: the new child on the parent's allocator, or an empty handle
// when the parent is not a container (or a dictionary gets no name).

Elem addArray(Elem h, const char* name);
Elem addDict(Elem h, const char* name);
Elem addBool(Elem h, const char* name, bool value);
Elem addInt(Elem h, const char* name, int32_t value);
Elem addFloat(Elem h, const char* name, float value);
Elem addString(Elem h, const char* name, const char* text);
// Dictionaries only; the child is destroyed.
void removeElem(Elem h, const char* name);
void removeElemAt(Elem h, uint32_t index);
// Destroys the element with its children and empties the handle.
void clear(Elem& h);

// The allocator that modules building a tree to save share. One module sets
// it around one build, from one thread.
class Serializable
{
public:
    static Allocator* getAllocator();
    // Releases the previous allocator and holds a reference on the new one.
    static void setAllocator(Allocator* allocator);

    static bool addBool(Element* parent, bool value, const char* name);
    static bool addString(Element* parent, const char* text, const char* name);
    // Adds `child` to an array or dictionary; otherwise destroys it and
    // answers false.
    static bool addElem(Element* parent, Element* child);
};
}  // namespace plist
