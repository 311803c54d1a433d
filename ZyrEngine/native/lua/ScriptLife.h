#pragma once

// The life of an engine object as its script objects see it. A script object
// never owns the object behind it: the page tree, an update queue, a template
// registry or a reference count decides when it goes. An object whose class
// derives from ScriptLife is given a serial number when it is first pushed to
// a script; its script objects keep that number, and the number leaves the
// registry of living serials when the object is destroyed. A script object
// whose serial is no longer registered has outlived its object, and the
// binding layer refuses it without touching the pointer it holds.
//
// No Lua here, so that the classes of the UI, graphics and sound modules can
// derive from it. Giving a serial and an object's end take the registry's
// lock (materials and textures may end on the resource loader's thread);
// asking whether a serial lives, which every script call on an object and
// every held sprite does, takes none.

#include <cstdint>

namespace luaZyr
{
class ScriptLife
{
public:
    ScriptLife() = default;
    // A copy is another object: it has no script objects yet.
    ScriptLife(const ScriptLife&) {}
    ScriptLife& operator=(const ScriptLife&) { return *this; }
    // Unregisters the serial, if one was given.
    ~ScriptLife();

    // The serial of this object's script objects, given and registered on
    // the first call; never 0.
    uint64_t getScriptSerial() const;
    // Whether an object carrying `serial` still lives.
    static bool isLive(uint64_t serial);
    // Serials given so far whose objects live (for tests).
    static uint32_t getNumLive();

private:
    mutable uint64_t mScriptSerial = 0;  // 0: never pushed
};

// The life of an object whose class derives from ScriptLife. A plain record
// that holds a ScriptLife member gives an overload of its own, in its
// namespace.
inline const ScriptLife* scriptLifeOf(const ScriptLife* object)
{
    return object;
}
}  // namespace luaZyr
