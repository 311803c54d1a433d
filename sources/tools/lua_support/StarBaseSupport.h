#pragma once

// Script objects of the star base and its objects. The base owns its
// buildings and the profile root owns the base, so a script object only
// points at them; it also carries the generation of the base that was loaded
// when it was pushed, and a method called on an object kept past its base's
// release raises a Lua error instead of reaching freed memory. A building's
// object also carries the building's id, and one whose building was deleted
// while the base lives is refused the same way, without touching it.

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/protocol/protocol.h"
#include "lua/LuaZyrPrivate.h"

#include <cstdint>
#include <type_traits>
#include <vector>

ZYR_LUA_TYPE(gameAPI::StarBase)
ZYR_LUA_TYPE(gameAPI::PlayerInfo)
ZYR_LUA_TYPE(gameAPI::Building)
ZYR_LUA_TYPE(gameAPI::protocol::Action)

namespace lua_support
{
// The placed objects whose script objects are checked for life.
enum class PlacedKind : uint8_t
{
    none,  // the base itself and its embedded records
    building,
    garbage,
    decoration,
    module,  // a module of the base's inventory; the id is the inventory's load count
};

// The body of a star-base object's userdata.
struct BaseObjectContainer : luaZyr::LuaPtrContainer
{
    BaseObjectContainer(void* pointer, uint32_t generation, PlacedKind kind, const void* placed, uint32_t uid)
        : LuaPtrContainer(pointer), mGeneration(generation), mKind(kind), mPlaced(placed), mUID(uid)
    {
    }
    // Null while the base of the push and the placed object live.
    const char* goneReason() const override;
    uint32_t mGeneration;  // the profile root's base generation at the push
    PlacedKind mKind;
    const void* mPlaced;  // the building, garbage or decoration behind the object; compared, never read
    uint32_t mUID;        // its id at the push
};

// Pushes `pointer` under `luaClass` with the current base generation; nil for null.
int pushBaseObject(lua_State* L, const luaZyr::LuaClass& luaClass, void* pointer);
// The same for a building: `pointer` is `building` as the class's type.
int pushBuildingObject(lua_State* L, const luaZyr::LuaClass& luaClass, void* pointer, gameAPI::Building* building);
// The same for a garbage object or a decoration with its id: one removed,
// sold or deleted is refused like a deleted building.
int pushPlacedObject(lua_State* L, const luaZyr::LuaClass& luaClass, void* pointer, PlacedKind kind, uint32_t uid);
template <luaZyr::LuaBound T>
int pushBaseObject(lua_State* L, T* pointer)
{
    if constexpr (std::is_base_of_v<gameAPI::Building, T>)
        return pushBuildingObject(L, luaZyr::LuaType<T>::luaClass(), pointer, pointer);
    else
        return pushBaseObject(L, luaZyr::LuaType<T>::luaClass(), pointer);
}

// The object of a method of `luaClass`: null for a call on the class table;
// an object of any other class (a subclass too) or none raises the argument
// error naming the metatable; an object whose base is gone raises
// "%s object used after its star base was released", one whose building was
// deleted "%s object used after its building was deleted", a garbage object
// or decoration that left the base "%s object used after it left its star base".
void* checkBaseSelf(lua_State* L, const luaZyr::LuaClass& luaClass);
template <luaZyr::LuaBound T>
T* baseSelf(lua_State* L)
{
    return static_cast<T*>(checkBaseSelf(L, luaZyr::LuaType<T>::luaClass()));
}
// A method of a base-owned record, whose body gets the object: on the class
// table it answers nil; the errors are baseSelf's.
template <luaZyr::LuaBound T, int (*Body)(lua_State*, T&)>
int objectMethod(lua_State* L)
{
    T* self = baseSelf<T>(L);
    if (!self)
    {
        lua_pushnil(L);
        return 1;
    }
    return Body(L, *self);
}

// An object argument of `luaClass` or a subclass: null for nil, null after a
// report for another value, and the Lua error above for a released base.
void* readBaseObject(lua_State* L, int index, const luaZyr::LuaClass& luaClass);
template <luaZyr::LuaBound T>
T* readBaseArg(lua_State* L, int index)
{
    return static_cast<T*>(readBaseObject(L, index, luaZyr::LuaType<T>::luaClass()));
}
// The economy's rows of the StarBase class and of the StarBaseHelper class
// (whose methods check argument 1 against `helperClass`), in registration
// order, and the PlayerInfo class. PlayerInfo objects carry their base's
// generation like the base's other objects.
void appendStarBaseEconomyRows(std::vector<luaL_Reg>& rows);
void appendStarBaseHelperEconomyRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
void addPlayerInfoClass();

// ---- The meta-game's script classes ----

// The readers of the meta-game's bindings: the host's readers, except that a
// signed 32-bit number saturates at its bounds where the host's keeps the
// low 32 bits. Enumerations, unsigned numbers, booleans, strings and objects
// read as the host reads them.
template <class T>
T fromLua(lua_State* L, int index)
{
    return luaZyr::fromLua<T>(L, index);
}
template <>
inline int fromLua<int>(lua_State* L, int index)
{
    return luaZyr::readInt32(L, index, "int", luaZyr::IntOverflow::saturate);
}

// A method that acts on its object: argument 1 must be an object of exactly
// this class or the class table (anything else raises the argument error
// naming the metatable); on the class table there is no object, and the
// method answers nil without running.
template <luaZyr::LuaBound T, int (*Body)(lua_State*, T&)>
int instanceMethod(lua_State* L)
{
    auto* self = static_cast<T*>(luaZyr::LuaType<T>::luaClass().checkOwnSelf(L));
    if (!self)
    {
        lua_pushnil(L);
        return 1;
    }
    return Body(L, *self);
}
}  // namespace lua_support
