#pragma once

#include <cstdint>

namespace plist
{
class Element;
}

// The scripts' list of pending popups: unique names in order, each with an
// information tree that the queue owns. It lives for the whole process and
// survives session restarts; the game root clears it at its stop.
//
// A tree that leaves the queue (replaced or removed) while a script state
// exists is kept until that state has ended, since a script may still hold a
// value read back from the queue. Main thread only.
namespace popup_queue
{
// Names are cut at 31 characters (reported).
constexpr uint32_t kNameCapacity = 32;

// An entry of that name gets the new tree in its place; otherwise one is
// appended. The queue takes `info` over (null is allowed). A null name is
// refused with a warning and `info` destroyed.
void add(const char* name, plist::Element* info);
// The entry of that name goes; the others keep their order.
void remove(const char* name);
uint32_t size();
// "" outside the list.
const char* keyAt(int32_t index);
// Null outside the list.
plist::Element* infoAt(int32_t index);
// Every entry goes.
void clear();
// Destroys the trees kept for a script state, once no state exists.
void releaseRetired();
uint32_t getNumRetired();
}  // namespace popup_queue
