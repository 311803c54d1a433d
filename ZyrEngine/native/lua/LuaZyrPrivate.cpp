/*
 * Publishes C++ functions, constants and classes to Lua and carries values across in both
 * directions. The addLua* calls merely record what to publish in three registries; registerAll()
 * then runs the recorded steps on the current state, so a list has to be added before that call to
 * appear in it. A class becomes a metatable that serves as its global table too, tied to its
 * LuaClass by entries in both directions, and objects are userdata whose body holds the pointer.
 * Calls from scripts first pass checkArguments, which raises an error for objects that are gone,
 * whereas the readers further down log a wrong value and return a substitute.
 */
#include "lua/LuaZyrPrivate.h"

#include "core/Assert.h"
#include "lua/LuaZyr.h"

#include <cmath>
#include <limits>

namespace luaZyr
{
namespace
{
// Its address is the key, in each class table, of the class that owns it.
char gClassKey;

// Turns a negative index into one that stays right while more values are pushed: with five values
// on the stack, -1 becomes 5. Pseudo-indices such as the registry's don't depend on the top and
// are passed through.
int absoluteIndex(lua_State* L, int index)
{
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// Refuses a call whose arguments hold a script object of a gone object,
// before the binding runs. `owner` is the class of a method, null for a
// global function.
void checkArguments(lua_State* L, const LuaClass* owner, const char* name)
{
    const int top = lua_gettop(L);
    for (int i = 1; i <= top; ++i)
    {
        // A null reason covers living objects and values that are not ours; both are left to the
        // binding.
        const char* reason = lua_type(L, i) == LUA_TUSERDATA ? LuaClass::goneReasonAt(L, i) : nullptr;
        if (!reason)
            continue;
        // Can't be null here, because goneReasonAt gives a reason just for values whose class it
        // found.
        const char* object = LuaClass::classOf(L, i)->getMetatableName();
        // luaL_error doesn't return, so the first gone argument ends the call. For a method i
        // counts the object as 1, so the first value inside the parentheses of a colon call is
        // argument 2.
        if (!owner)
            luaL_error(L, "%s object used after %s, as argument %d of %s", object, reason, i, name);
        else if (i == 1)
            luaL_error(L, "%s object used after %s, in %s:%s", object, reason, owner->getName(), name);
        else
            luaL_error(L, "%s object used after %s, as argument %d of %s:%s", object, reason, i, owner->getName(),
                       name);
    }
}

// A global function behind the check of its arguments; its entry is the
// upvalue.
int callFunction(lua_State* L)
{
    // This points into the caller's own list, which is not copied, so the list has to outlive the
    // Lua state.
    const auto* entry = static_cast<const luaL_Reg*>(lua_touserdata(L, lua_upvalueindex(1)));
    checkArguments(L, nullptr, entry->name);
    return entry->func(L);
}

void publishFunctions(lua_State* L, const LuaRegistrar& registrar)
{
    const luaL_Reg* list = static_cast<const luaL_Reg*>(registrar.entries);
    for (uint32_t i = 0; i < registrar.count; ++i)
    {
        lua_pushlightuserdata(L, const_cast<luaL_Reg*>(&list[i]));
        lua_pushcclosure(L, callFunction, 1);
        lua_setglobal(L, list[i].name);
    }
}

// Without a table name the constants become globals, otherwise fields of that table.
void publishConstants(lua_State* L, const LuaRegistrar& registrar)
{
    const LuaConstant* list = static_cast<const LuaConstant*>(registrar.entries);
    if (!registrar.table)
    {
        for (uint32_t i = 0; i < registrar.count; ++i)
        {
            lua_pushnumber(L, list[i].value);
            lua_setglobal(L, list[i].name);
        }
        return;
    }
    // An existing table is added to and not replaced, so several lists may share one name.
    lua_getglobal(L, registrar.table);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
    }
    for (uint32_t i = 0; i < registrar.count; ++i)
    {
        lua_pushnumber(L, list[i].value);
        lua_setfield(L, -2, list[i].name);
    }
    // Also pops the table, which leaves the stack as it was found.
    lua_setglobal(L, registrar.table);
}

void publishClass(lua_State* L, const LuaRegistrar& registrar)
{
    // For a class, `entries` is the LuaClass itself and not an array, and its count is 1.
    static_cast<const LuaClass*>(registrar.entries)->publish(L);
}

// Logs a value that is no number but still returns a result: 0 for anything lua_tonumber can't
// convert. A numeric string such as "12" passes without a warning and reads as 12.
double readNumber(lua_State* L, int index, const char* expected)
{
    if (!lua_isnumber(L, index))
        logWrongType(L, expected, index);
    return lua_tonumber(L, index);
}
}  // namespace

// Drops the fraction, so 2.9 gives 2 and -2.9 gives -2. C++ leaves the cast undefined for NaN and
// for values out of range, so these are answered before it is reached.
int64_t truncateToInt64(double value)
{
    // NaN is the one value that differs from itself.
    if (!(value == value))
        return 0;
    // The literal rounds up to 2^63 as a double, the first value that doesn't fit, so >= lets
    // through exactly those doubles that can be cast.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return int64_t(value);
}

// Values beyond the float range, such as 1e39, become infinity of the same sign, because the plain
// conversion would be undefined. NaN fails both comparisons and is passed on as NaN.
float saturateToFloat(double value)
{
    if (value > double(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (value < -double(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return float(value);
}

// ---- Registries ----------------------------------------------------------------

LuaRegistry::LuaRegistry(const char* name) : mName(name)
{
    mRegistrars.reserve(128);
}

bool LuaRegistry::add(const LuaRegistrar& registrar)
{
    const LuaRegFunc regF = registrar.run;
    if (!ZYR_CHECK(regF))
        return false;
    mRegistrars.push_back(registrar);
    return true;
}

// Adds up the entries inside the lists, not the lists: one list of ten functions counts as ten.
uint32_t LuaRegistry::getNumEntries() const
{
    uint32_t total = 0;
    for (const LuaRegistrar& registrar : mRegistrars)
        total += registrar.count;
    return total;
}

// Steps run in the order they were added, so when two lists publish the same global function the
// later one stays.
void LuaRegistry::run(lua_State* L) const
{
    // By index: a step may, in principle, add another.
    for (size_t i = 0; i < mRegistrars.size(); ++i)
        mRegistrars[i].run(L, mRegistrars[i]);
}

// Being a local static, the registry is built on first use, so lists can be added during static
// initialisation in whatever order the source files run. The two registries below work the same
// way.
LuaRegistry& getLuaFuncsRegistry()
{
    static LuaRegistry sRegistry("funcs");
    return sRegistry;
}

LuaRegistry& getLuaClassesRegistry()
{
    static LuaRegistry sRegistry("classes");
    return sRegistry;
}

LuaRegistry& getLuaEnumsRegistry()
{
    static LuaRegistry sRegistry("enums");
    return sRegistry;
}

bool addLuaRegFunc(LuaRegistry& registry, LuaRegFunc regF, const void* entries, uint32_t count, const char* table)
{
    return registry.add({regF, entries, count, table});
}

// Without a state this just logs. The recorded steps are kept, so a further call after a state has
// been made publishes them all there.
void registerAll(LuaRegistry& registry)
{
    ZYR_LOG_INFO("Registering %d lua %s\n", int(registry.getNumEntries()), registry.getName());
    if (lua_State* L = getState())
        registry.run(L);
}

void addLuaFunctions(const luaL_Reg* list, uint32_t count)
{
    addLuaRegFunc(getLuaFuncsRegistry(), publishFunctions, list, count);
}

void addLuaConstants(const char* table, const LuaConstant* list, uint32_t count)
{
    addLuaRegFunc(getLuaEnumsRegistry(), publishConstants, list, count, table);
}

// The methods are copied into the class, but the recorded step keeps the address of luaClass,
// which must therefore stay in place as long as the registry is in use.
void addLuaClass(LuaClass& luaClass, const luaL_Reg* methods, uint32_t count)
{
    luaClass.addLuaMethods(methods, count);
    addLuaRegFunc(getLuaClassesRegistry(), publishClass, &luaClass, 1);
}

// ---- Classes -------------------------------------------------------------------

LuaClass::LuaClass(const char* name, const LuaClass* base, Upcast upcast, LifeOf lifeOf)
    : mName(name), mBase(base), mUpcast(upcast), mLifeOf(lifeOf)
{
    // For a class named Elem this gives "luaL_Elem", the name shown in argument errors.
    mMetatableName.format("luaL_%s", name);
    mMethods[0] = {nullptr, nullptr};
}

// One slot stays reserved for the null entry that ends the list, hence the limit of one less than
// the array size. A full class refuses the method and returns false.
bool LuaClass::addLuaMethod(const char* name, lua_CFunction function)
{
    // clang-format off
    if (!ZYR_CHECK(numRegs < _LUA_MAX_EXPORT_METHODS_COUNT-1))
        // clang-format on
        return false;
    mMethods[numRegs] = {name, function};
    // Moves the end marker along with each added method, so the array is a finished list at all
    // times.
    mMethods[numRegs + 1] = {nullptr, nullptr};
    ++numRegs;
    return true;
}

// Stops at the first method that is refused; the ones after it are not tried.
void LuaClass::addLuaMethods(const luaL_Reg* list, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (!addLuaMethod(list[i].name, list[i].func))
            return;
}

void LuaClass::publish(lua_State* L) const
{
    // Returns the existing table if a derived class has already made it under this name, so base
    // and derived classes can publish in either order.
    luaL_newmetatable(L, getMetatableName());
    for (uint32_t i = 0; i < numRegs; ++i)
    {
        // The three upvalues are read by position in callMethod: class, entry, bare function. The
        // first two are addresses inside this object, so it must neither move nor end while the
        // state lives.
        lua_pushlightuserdata(L, const_cast<LuaClass*>(this));
        lua_pushlightuserdata(L, const_cast<luaL_Reg*>(&mMethods[i]));
        lua_pushcfunction(L, mMethods[i].func);  // what a call on a table runs protected
        lua_pushcclosure(L, callMethod, 3);
        lua_setfield(L, -2, mMethods[i].name);
    }
    // The metatable is its own __index, so that object:method() finds the methods stored in it.
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pushlightuserdata(L, const_cast<LuaClass*>(this));
    lua_pushcclosure(L, gc, 1);
    // Set after the loop, so it takes the place of a listed method that happens to be called __gc.
    lua_setfield(L, -2, "__gc");
    // This entry leads from the metatable to the class, and the registry entry below from the
    // class to the metatable. classOf compares the two, so both are needed.
    lua_pushlightuserdata(L, &gClassKey);
    lua_pushlightuserdata(L, const_cast<LuaClass*>(this));
    lua_rawset(L, -3);
    lua_pushlightuserdata(L, const_cast<LuaClass*>(this));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    if (mBase)
    {
        // Methods missing here are looked up in the base class's table (made
        // now when the base publishes later; it then reuses it).
        lua_newtable(L);
        // A lookup goes from the object to this class's table, then through the table's own
        // metatable to the base table, and on from there for a longer chain.
        luaL_newmetatable(L, mBase->getMetatableName());
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
    }
    // Pops the last value, the metatable itself, and makes it the global class table; this is why
    // calls like Elem.getType() reach the methods without an object.
    lua_setglobal(L, getName());
}

// Expects the userdata on top of the stack and the class to be published already. The address of
// the class is the key, so no name has to be looked up.
void LuaClass::setMetatable(lua_State* L) const
{
    lua_pushlightuserdata(L, const_cast<LuaClass*>(this));
    lua_rawget(L, LUA_REGISTRYINDEX);
    ZYR_CHECK_MSG(lua_istable(L, -1), "class %s is not published", getName());
    lua_setmetatable(L, -2);
}

int LuaClass::pushPointer(lua_State* L, void* pointer) const
{
    if (!pointer)
    {
        lua_pushnil(L);
        return 1;
    }
    // Where the class can tell an object's life, the body also stores the serial the object has at
    // this moment; otherwise it holds the bare pointer.
    if (mLifeOf)
        new (lua_newuserdata(L, sizeof(LiveContainer))) LiveContainer(pointer, mLifeOf(pointer)->getScriptSerial());
    else
        new (lua_newuserdata(L, sizeof(LuaPtrContainer))) LuaPtrContainer(pointer);
    // The body has to be complete by now, since from here on a collection may call gc, which reads
    // it.
    setMetatable(L);
    return 1;
}

const char* LuaClass::goneReasonAt(lua_State* L, int index)
{
    // The class is established before the body is cast, because a userdata made by another library
    // may have a different layout.
    if (!classOf(L, index))
        return nullptr;
    return static_cast<const LuaPtrContainer*>(lua_touserdata(L, index))->goneReason();
}

const LuaClass* LuaClass::classOf(lua_State* L, int index)
{
    index = absoluteIndex(L, index);
    // lua_getmetatable pushes nothing when there is no metatable, so this early return leaves the
    // stack balanced.
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return nullptr;
    lua_pushlightuserdata(L, &gClassKey);
    lua_rawget(L, -2);
    const LuaClass* found =
        lua_type(L, -1) == LUA_TLIGHTUSERDATA ? static_cast<const LuaClass*>(lua_touserdata(L, -1)) : nullptr;
    lua_pop(L, 1);
    if (found)
    {
        // The key is visible to scripts: trust it only when the registry
        // holds this very table for that class.
        lua_pushlightuserdata(L, const_cast<LuaClass*>(found));
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (!lua_rawequal(L, -1, -2))
            found = nullptr;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return found;
}

// Walks from the actual class towards its bases and adjusts the pointer at each step, since a base
// part may lie at another address than the whole object. Going up two levels applies two upcasts
// in turn; a class that is not in the chain gives null.
void* LuaClass::upcastTo(const LuaClass* from, void* pointer) const
{
    for (const LuaClass* c = from; c; c = c->mBase)
    {
        if (c == this)
            return pointer;
        if (c->mUpcast)
            pointer = c->mUpcast(pointer);
    }
    return nullptr;
}

// Gives the object as a pointer of this class, or null if the value is of an unrelated class or
// its object is gone. Callers that need to know which of the two applies ask goneReasonAt.
void* LuaClass::toObject(lua_State* L, int index) const
{
    index = absoluteIndex(L, index);
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return nullptr;
    LuaPtrContainer* container = static_cast<LuaPtrContainer*>(lua_touserdata(L, index));
    lua_pushlightuserdata(L, const_cast<LuaClass*>(this));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool exact = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    // An object of exactly this class is settled by comparing metatables, with no walk through the
    // bases.
    if (exact)
        return container->goneReason() ? nullptr : container->mPointer;
    const LuaClass* actual = classOf(L, index);
    if (!actual || container->goneReason())
        return nullptr;
    return upcastTo(actual, container->mPointer);
}

void* LuaClass::checkSelf(lua_State* L) const
{
    const int type = lua_type(L, 1);
    // A call on the class table or without arguments has no object. This is reported as null,
    // which the method has to handle, while any other wrong value raises.
    if (type == LUA_TTABLE || type == LUA_TNONE)
        return nullptr;
    void* object = toObject(L, 1);
    if (!object)
    {
        // Comes first so that an ended object is reported as gone, and not as a value of the wrong
        // type.
        checkLive(L, 1);
        luaL_typerror(L, 1, getMetatableName());
    }
    return object;
}

// Unlike toObject, accepts no derived classes: the metatable must be the one of this very class.
void* LuaClass::toOwnObject(lua_State* L, int index) const
{
    index = absoluteIndex(L, index);
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return nullptr;
    lua_pushlightuserdata(L, const_cast<LuaClass*>(this));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool exact = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    if (!exact)
        return nullptr;
    const auto* container = static_cast<const LuaPtrContainer*>(lua_touserdata(L, index));
    return container->goneReason() ? nullptr : container->mPointer;
}

void* LuaClass::checkOwnSelf(lua_State* L) const
{
    const int type = lua_type(L, 1);
    // A missing argument is not let through here as it is in checkSelf; it goes on to the argument
    // error.
    if (type == LUA_TTABLE)
        return nullptr;
    void* object = toOwnObject(L, 1);
    if (!object)
    {
        checkLive(L, 1);
        luaL_typerror(L, 1, getMetatableName());
    }
    return object;
}

namespace
{
// The error object of answerWithoutObject; its address is all that counts.
char gNoObject;
}  // namespace

// For methods called on a class table, where callMethod catches the raised address and returns
// nil. lua_error doesn't come back, so nothing after this call runs.
int answerWithoutObject(lua_State* L)
{
    lua_pushlightuserdata(L, &gNoObject);
    return lua_error(L);
}

// A method behind the check of its arguments; its class, entry and bare
// function are the upvalues. A call on a table (a class table) runs protected, so that a
// method that finds no object there answers nil; other errors go on as
// they were raised.
int LuaClass::callMethod(lua_State* L)
{
    const auto* owner = static_cast<const LuaClass*>(lua_touserdata(L, lua_upvalueindex(1)));
    const auto* entry = static_cast<const luaL_Reg*>(lua_touserdata(L, lua_upvalueindex(2)));
    checkArguments(L, owner, entry->name);
    // Calls on objects, the usual case, skip the cost of a protected call.
    if (lua_type(L, 1) != LUA_TTABLE)
        return entry->func(L);
    const int arguments = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(3));
    // lua_pcall wants the function below its arguments, so the copy just pushed is moved to the
    // bottom.
    lua_insert(L, 1);
    // Function and arguments are gone after the call, so what is on the stack is exactly the
    // results.
    if (lua_pcall(L, arguments, LUA_MULTRET, 0) == 0)
        return lua_gettop(L);
    // An ordinary error message is a string, for which lua_touserdata gives null, so it can't be
    // mistaken for the marker.
    if (lua_touserdata(L, -1) == &gNoObject)
    {
        lua_settop(L, 0);
        lua_pushnil(L);
        return 1;
    }
    return lua_error(L);
}

int pushObject(lua_State* L, const char* metatable, void* pointer)
{
    luaL_getmetatable(L, metatable);
    // A null pointer and an unknown metatable name both give nil, so the caller gets one value in
    // either case.
    if (!pointer || !lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_pushnil(L);
        return 1;
    }
    lua_pushlightuserdata(L, &gClassKey);
    lua_rawget(L, -2);
    const auto* luaClass = static_cast<const LuaClass*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // The key is visible to scripts: trust it only when the registry holds
    // this very table for that class.
    if (luaClass)
    {
        lua_pushlightuserdata(L, const_cast<LuaClass*>(luaClass));
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (!lua_rawequal(L, -1, -2))
            luaClass = nullptr;
        lua_pop(L, 1);
    }
    if (luaClass)
    {
        lua_pop(L, 1);
        return luaClass->pushPointer(L, pointer);
    }
    // A metatable that no LuaClass owns still gets an object, holding the bare pointer. The new
    // userdata is moved below the metatable because lua_setmetatable takes the table from the top.
    new (lua_newuserdata(L, sizeof(LuaPtrContainer))) LuaPtrContainer(pointer);
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
    return 1;
}

// Raises for a gone object and passes everything else, including values that are not objects of a
// published class.
void checkLive(lua_State* L, int index)
{
    if (const char* reason = LuaClass::goneReasonAt(L, index))
        luaL_error(L, "%s object used after %s", LuaClass::classOf(L, index)->getMetatableName(), reason);
}

// Also a method: on the class table it does nothing, and any value that is
// not an object of this class (or a subclass) raises the argument error.
// Lua's own collection always passes an object of the class, so it never
// raises there; a value body released by an earlier call stays released.
int LuaClass::gc(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TTABLE)
        return 0;
    const auto* expected = static_cast<const LuaClass*>(lua_touserdata(L, lua_upvalueindex(1)));
    const LuaClass* actual = classOf(L, 1);
    if (!expected || !actual || !expected->isSameOrBaseOf(actual))
        return luaL_typerror(L, 1, expected ? expected->getMetatableName() : "script object");
    // Ends what the body holds; the memory of the userdata belongs to Lua, which frees it itself.
    static_cast<LuaPtrContainer*>(lua_touserdata(L, 1))->release();
    return 0;
}

// Follows the bases of `other`, so a class counts as a base of itself and a null `other` gives
// false.
bool LuaClass::isSameOrBaseOf(const LuaClass* other) const
{
    for (const LuaClass* c = other; c; c = c->mBase)
        if (c == this)
            return true;
    return false;
}

// ---- Pushers ---------------------------------------------------------------------

int toLua(lua_State* L, bool value)
{
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

// Lua keeps these numbers as doubles, so a 64-bit integer beyond 2^53 may lose its low bits:
// 9007199254740993 arrives as 9007199254740992.
#define ZYR_LUA_NUMBER_PUSHER(Type)                                                                                    \
    int toLua(lua_State* L, Type value)                                                                                \
    {                                                                                                                  \
        lua_pushnumber(L, lua_Number(value));                                                                          \
        return 1;                                                                                                      \
    }
ZYR_LUA_NUMBER_PUSHER(short)
ZYR_LUA_NUMBER_PUSHER(int)
ZYR_LUA_NUMBER_PUSHER(unsigned int)
ZYR_LUA_NUMBER_PUSHER(long)
ZYR_LUA_NUMBER_PUSHER(unsigned long)
ZYR_LUA_NUMBER_PUSHER(long long)
ZYR_LUA_NUMBER_PUSHER(unsigned long long)
ZYR_LUA_NUMBER_PUSHER(float)
ZYR_LUA_NUMBER_PUSHER(double)
#undef ZYR_LUA_NUMBER_PUSHER

int toLua(lua_State* L, const char* value)
{
    if (value)
        lua_pushstring(L, value);
    else
        lua_pushnil(L);
    return 1;
}

int toLua(lua_State* L, const Vec2& value)
{
    // The value is built by the script's own Vec2 function, so the script that defines it must
    // have been loaded.
    lua_getglobal(L, "Vec2");
    lua_pushnumber(L, value.x);
    lua_pushnumber(L, value.y);
    if (pcallWithTraceback(L, 2, 1) != 0)
    {
        if (!isErrorRepeated())
            ZYR_LOG_ERROR("Something went wrong during execution: %s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    return 1;
}

// ---- Readers ---------------------------------------------------------------------

void logWrongType(lua_State* L, const char* expected, int index)
{
    ZYR_LOG_WARNING("function must return a %s, actual return type is [%s]\n", expected, luaL_typename(L, index));
    debugPrintLuaTraceback(L);
}

int readNumberArg(lua_State* L, int index)
{
    // Keeps the low 32 bits of the whole number: 4294967297 (2^32 + 1) reads as 1.
    return int32_t(truncateToInt64(readNumber(L, index, "number")));
}

// Nil and a missing argument mean "no object" and give null silently. Other unsuitable values are
// logged and give null too; nothing is raised, so the binding runs on and has to cope with null.
void* readObject(lua_State* L, int index, const LuaClass& expected)
{
    const int type = lua_type(L, index);
    if (type == LUA_TNIL || type == LUA_TNONE)
        return nullptr;
    if (type != LUA_TUSERDATA)
    {
        ZYR_LOG_WARNING("function must return a userdata [%s], index: %d\n", luaL_typename(L, index), index);
        debugPrintLuaTraceback(L);
        return nullptr;
    }
    void* object = expected.toObject(L, index);
    // Asked before the class is reported, since a gone object may well be of the right class.
    if (!object && LuaClass::goneReasonAt(L, index))
    {
        ZYR_LOG_WARNING("function must return a living userdata: %s object used after %s, index: %d\n",
                        LuaClass::classOf(L, index)->getMetatableName(), LuaClass::goneReasonAt(L, index), index);
        debugPrintLuaTraceback(L);
    }
    else if (!object)
    {
        const LuaClass* actual = LuaClass::classOf(L, index);
        ZYR_LOG_WARNING("function must return a userdata of class [%s], actual class is [%s], index: %d\n",
                        expected.getName(), actual ? actual->getName() : "unknown", index);
        debugPrintLuaTraceback(L);
    }
    return object;
}

// The two modes differ for values beyond 32 bits: 3000000000 gives -1294967296 with lowBits and
// 2147483647 otherwise.
int32_t readInt32(lua_State* L, int index, const char* expected, IntOverflow overflow)
{
    const int64_t value = truncateToInt64(readNumber(L, index, expected));
    // Cut down through unsigned types, where dropping the high bits is well defined.
    if (overflow == IntOverflow::lowBits)
        return int32_t(uint32_t(uint64_t(value)));
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

int LuaReader<int>::read(lua_State* L, int index)
{
    return readInt32(L, index, "int", IntOverflow::lowBits);
}

unsigned int LuaReader<unsigned int>::read(lua_State* L, int index)
{
    // Negative numbers wrap around, so -1 reads as 4294967295.
    return uint32_t(truncateToInt64(readNumber(L, index, "uint")));
}

short LuaReader<short>::read(lua_State* L, int index)
{
    // Keeps the low 16 bits: 40000 reads as -25536.
    return int16_t(truncateToInt64(readNumber(L, index, "short")));
}

unsigned short LuaReader<unsigned short>::read(lua_State* L, int index)
{
    return uint16_t(truncateToInt64(readNumber(L, index, "ushort")));
}

unsigned long LuaReader<unsigned long>::read(lua_State* L, int index)
{
    const double value = readNumber(L, index, "ulong");
    // Written as a negated test so that NaN gives 0 as well, along with zero and negative numbers.
    if (!(value > 0.0))
        return 0;
    // Compares with 2^64 directly; going through truncateToInt64 would cap the upper half of the
    // range at 2^63 - 1.
    if (value >= 18446744073709551616.0)
        return std::numeric_limits<unsigned long>::max();
    return (unsigned long)value;
}

float LuaReader<float>::read(lua_State* L, int index)
{
    return saturateToFloat(readNumber(L, index, "float"));
}

double LuaReader<double>::read(lua_State* L, int index)
{
    return readNumber(L, index, "double");
}

bool LuaReader<bool>::read(lua_State* L, int index)
{
    // A value of another type is logged and then read by Lua's rule of truth, in which nil counts
    // as false but the number 0 counts as true.
    if (!lua_isboolean(L, index))
        logWrongType(L, "boolean", index);
    return lua_toboolean(L, index) != 0;
}

const char* LuaReader<const char*>::read(lua_State* L, int index)
{
    // Numbers pass too, and lua_tostring then turns the number on the stack into a string in
    // place. The pointer is good while that value stays reachable in Lua.
    if (!lua_isstring(L, index))
    {
        logWrongType(L, "const char*", index);
        return nullptr;
    }
    return lua_tostring(L, index);
}

char* LuaReader<char*>::read(lua_State* L, int index)
{
    if (!lua_isstring(L, index))
    {
        logWrongType(L, "char*", index);
        return nullptr;
    }
    // The characters still belong to Lua, so the caller must not write through this pointer.
    return const_cast<char*>(lua_tostring(L, index));
}

Vec2 LuaReader<Vec2>::read(lua_State* L, int index)
{
    if (!lua_istable(L, index))
    {
        logWrongType(L, "vec2", index);
        return Vec2();
    }
    // Both lookups below push a value, which would shift a negative index.
    index = absoluteIndex(L, index);
    lua_getfield(L, index, "x");
    lua_getfield(L, index, "y");
    // A missing x or y reads as 0 without a log line; just a value that is no table is reported.
    const Vec2 value(float(lua_tonumber(L, -2)), float(lua_tonumber(L, -1)));
    lua_pop(L, 2);
    return value;
}

// ---- Calls into scripts ------------------------------------------------------------

lua_State* callState()
{
    lua_State* L = getState();
    ZYR_CHECK_MSG(L, "no Lua state");
    return L;
}

// Pushes exactly one value in every case, nil if the value can't be indexed, so callers can count
// on the stack height.
void pushField(lua_State* L, int index, const char* name)
{
    index = absoluteIndex(L, index);
    // Indexing anything else raises outside any protected call.
    bool indexable = lua_istable(L, index);
    if (!indexable && lua_type(L, index) == LUA_TUSERDATA && luaL_getmetafield(L, index, "__index"))
    {
        // luaL_getmetafield pushes the field when it finds one; its presence is all that matters
        // here.
        lua_pop(L, 1);
        indexable = true;
    }
    if (indexable)
        lua_getfield(L, index, name);
    else
        lua_pushnil(L);
}

// With a table name two values are left, the global of that name (possibly nil) and the function
// above it; without one, just the function. The caller has to allow for the lower value when it
// cleans up.
void pushNamedFunction(lua_State* L, const char* table, const char* name)
{
    if (table)
    {
        lua_getglobal(L, table);
        // A table, the usual case, is indexed at once.
        if (lua_istable(L, -1))
        {
            lua_getfield(L, -1, name);
            return;
        }
        // A table that doesn't exist falls through to a global function of the same name. One that
        // exists but lacks the function gives nil.
        if (!lua_isnil(L, -1))
        {
            pushField(L, -1, name);
            return;
        }
    }
    lua_getglobal(L, name);
}

void pushObjectMethod(lua_State* L, int32_t ref, const char* method)
{
    pushRegistryRef(L, ref);
    pushField(L, -1, method);
    // Leaves object, method, object: the upper copy is the method's first argument, and the lower
    // one remains on the stack after the call.
    lua_pushvalue(L, -2);
}

// On success the results are left on the stack, on failure nothing is. The format must take the
// name and then the error text, or just the text when `name` is null.
bool callWithReport(lua_State* L, int nargs, int nresults, int level, const char* format, const char* name)
{
    if (pcallWithTraceback(L, nargs, nresults) == 0)
        return true;
    const char* text = lua_tostring(L, -1);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // A repeat is counted by the host and reported when the state goes.
    if (!isErrorRepeated() && name)
        ZYR_LOG(level, format, name, text ? text : "");
    else if (!isErrorRepeated())
        ZYR_LOG(level, format, text ? text : "");
#pragma GCC diagnostic pop
    // Popped after logging, because `text` points into this value.
    lua_pop(L, 1);
    return false;
}
}  // namespace luaZyr
