#pragma once

// The binding machinery of the script API: the start-up registries, bound
// classes and their script objects, typed readers and pushers, and typed calls
// from system code into scripts.
//
// A binding unit publishes its API from one static initialiser, as tables:
//
//   int elem_isValid(lua_State* L)
//   {
//       plist::Elem* self = luaZyr::luaSelf<plist::Elem>(L);
//       return luaZyr::toLua(L, self && self->isValid());
//   }
//   const luaL_Reg kElemMethods[] = {{"isValid", elem_isValid}, ...};
//   const luaL_Reg kFunctions[] = {{"plist_createNewDict", createNewDict}, ...};
//   const luaZyr::LuaConstant kTypes[] = {{"tBool", 0}, ...};
//
//   const luaZyr::LuaBindings gBindings([] {
//       luaZyr::addLuaConstants("plist", kTypes);
//       luaZyr::addLuaClass<plist::Elem>(kElemMethods);
//       luaZyr::addLuaFunctions(kFunctions);
//   });
//
// and declares each bound type once, at global scope: ZYR_LUA_TYPE(plist::Elem)
// in a header (so other units can push and read it) and
// ZYR_LUA_CLASS(plist::Elem, "Elem") or ZYR_LUA_SUBCLASS(T, "Name", Base) in
// its source.

#include "common/SimpleString.h"
#include "core/Log.h"
#include "lua/ScriptLife.h"
#include "math/Vec2.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

// Entries of one class's method table, the terminating entry included.
#define _LUA_MAX_EXPORT_METHODS_COUNT 320

namespace luaZyr
{
class LuaClass;

// ---- Start-up registries ---------------------------------------------------

struct LuaRegistrar;
using LuaRegFunc = void (*)(lua_State* L, const LuaRegistrar& registrar);

// One step of a registry: the function and the table it publishes.
struct LuaRegistrar
{
    LuaRegFunc run;
    const void* entries;  // the table (functions, constants) or the class
    uint32_t count;       // entries the step publishes, for the log line
    const char* table;    // constants: the global table (null: the globals)
};

class LuaRegistry
{
public:
    explicit LuaRegistry(const char* name);

    // Appends a step; a null function is refused.
    bool add(const LuaRegistrar& registrar);
    const char* getName() const { return mName.c_str(); }
    // Entries published by all steps (functions, classes or constants).
    uint32_t getNumEntries() const;
    uint32_t getNumRegistrars() const { return uint32_t(mRegistrars.size()); }
    void run(lua_State* L) const;

private:
    SimpleString<16> mName;
    std::vector<LuaRegistrar> mRegistrars;
};

LuaRegistry& getLuaFuncsRegistry();
LuaRegistry& getLuaClassesRegistry();
LuaRegistry& getLuaEnumsRegistry();

bool addLuaRegFunc(LuaRegistry& registry, LuaRegFunc regF, const void* entries = nullptr, uint32_t count = 1,
                   const char* table = nullptr);
// Logs "Registering %d lua %s\n" and runs every step in order.
void registerAll(LuaRegistry& registry);

// A number published in a constant table.
struct LuaConstant
{
    const char* name;
    double value;
};

// Global functions, published by "funcs".
void addLuaFunctions(const luaL_Reg* list, uint32_t count);
template <size_t N>
void addLuaFunctions(const luaL_Reg (&list)[N])
{
    addLuaFunctions(list, uint32_t(N));
}

// Constants set into the global table `table` (created when missing; a null
// name sets globals), published by "enums" after every class, so a table that
// shares a class's name gets the constants added to the class table.
void addLuaConstants(const char* table, const LuaConstant* list, uint32_t count);
template <size_t N>
void addLuaConstants(const char* table, const LuaConstant (&list)[N])
{
    addLuaConstants(table, list, uint32_t(N));
}

// Runs a binding unit's registration during static initialisation.
struct LuaBindings
{
    explicit LuaBindings(void (*body)()) { body(); }
};

// ---- Bound classes -----------------------------------------------------------

// The body of every script object: a pointer to a system object that the
// script object does not own.
//
// Liveness: every bound function (method or global) first asks each script
// object among its arguments whether its object is gone, and a gone one
// raises "<metatable> object used after <reason>, in <Class>:<method>" (or
// ", as argument <n> of <function>") before the function runs, so nothing
// else happens. A reader that meets a gone object elsewhere (a table field, a
// script's result) warns and reads null. A body whose object's life it
// cannot tell answers "alive": the owner's own rules hold there.
struct LuaPtrContainer
{
    explicit LuaPtrContainer(void* pointer) : mPointer(pointer) {}
    virtual void release() {}
    // Null while the object lives; otherwise what ended it, worded to follow
    // "used after" ("it was destroyed", "its star base was released").
    virtual const char* goneReason() const { return nullptr; }
    void* mPointer;
};

// The body of a script object of a ScriptLife object: it lives while the
// object's serial does. The pointer is never read once the serial is gone.
struct LiveContainer : LuaPtrContainer
{
    LiveContainer(void* pointer, uint64_t serial) : LuaPtrContainer(pointer), mSerial(serial) {}
    const char* goneReason() const override { return ScriptLife::isLive(mSerial) ? nullptr : "it was destroyed"; }
    uint64_t mSerial;
};

// A script object that owns a copy of a value; the pointer points at it.
// A script may call "__gc" before Lua collects the object: the copy ends
// once, and a released object holds no pointer any more.
template <class T>
struct LuaValueTypeContainer : LuaPtrContainer
{
    explicit LuaValueTypeContainer(const T& value) : LuaPtrContainer(nullptr), mValue(value) { mPointer = &mValue; }
    ~LuaValueTypeContainer() {}  // never run: Lua frees the memory, release() ends the value
    void release() override
    {
        if (mReleased)
            return;
        mReleased = true;
        mPointer = nullptr;
        mValue.~T();
    }
    const char* goneReason() const override { return mReleased ? "it was released" : nullptr; }
    bool mReleased = false;
    union
    {
        T mValue;
    };
};

// A value object of a type aligned beyond what Lua gives a userdata: the copy
// follows the container inside the same block, at its own alignment.
template <class T>
struct LuaOverAlignedContainer : LuaPtrContainer
{
    LuaOverAlignedContainer() : LuaPtrContainer(nullptr) {}
    void release() override
    {
        if (!mPointer)
            return;
        T* value = static_cast<T*>(mPointer);
        mPointer = nullptr;
        value->~T();
    }
    const char* goneReason() const override { return mPointer ? nullptr : "it was released"; }
};

// One script class: its method table and metatable "luaL_<name>", which is
// also the global class table. A subclass's objects are accepted wherever its
// base class is expected.
class LuaClass
{
public:
    // Converts a pointer of this class to its base class's pointer.
    using Upcast = void* (*)(void* pointer);
    // The life of an object of this class (declared with ZYR_LUA_LIVE_CLASS).
    using LifeOf = const ScriptLife* (*)(void* pointer);

    LuaClass(const char* name, const LuaClass* base = nullptr, Upcast upcast = nullptr, LifeOf lifeOf = nullptr);

    // Adds a method; a full table (319 methods) is reported and refused.
    bool addLuaMethod(const char* name, lua_CFunction function);
    void addLuaMethods(const luaL_Reg* list, uint32_t count);

    const char* getName() const { return mName.c_str(); }
    const char* getMetatableName() const { return mMetatableName.c_str(); }
    uint32_t getNumMethods() const { return numRegs; }
    const LuaClass* getBase() const { return mBase; }

    // The class registrar: builds the metatable (reused when one of that
    // name exists), fills it with the methods (each behind the liveness check
    // of its arguments) and `__gc`, and sets the global.
    void publish(lua_State* L) const;

    // Pushes a script object holding `pointer`; nil for null. An object of a
    // class with a life gets a script object that knows when it is gone.
    int pushPointer(lua_State* L, void* pointer) const;
    bool hasLife() const { return mLifeOf != nullptr; }
    // Gives the new userdata at the top this class's metatable.
    void setMetatable(lua_State* L) const;

    // The object at `index` as a pointer of this class: null when the value
    // is not a script object of this class or a subclass, or its object is gone.
    void* toObject(lua_State* L, int index) const;
    // The object of a method (argument 1): null for a call on a table (the
    // class table) or without arguments; any other value that is not an object of this class
    // raises the standard argument error naming the metatable.
    void* checkSelf(lua_State* L) const;
    // The same for a class whose methods take objects of their own class
    // only: an object of a subclass raises the argument error too.
    void* checkOwnSelf(lua_State* L) const;
    // The object at `index` when its class is exactly this one, else null.
    void* toOwnObject(lua_State* L, int index) const;
    // The class of the script object at `index`, or null.
    static const LuaClass* classOf(lua_State* L, int index);
    // What ended the object of the script object at `index`; null for a
    // living object and for a value that is no script object.
    static const char* goneReasonAt(lua_State* L, int index);

private:
    static int gc(lua_State* L);
    static int callMethod(lua_State* L);
    bool isSameOrBaseOf(const LuaClass* other) const;
    void* upcastTo(const LuaClass* from, void* pointer) const;

    luaL_Reg mMethods[_LUA_MAX_EXPORT_METHODS_COUNT];  // numRegs methods, then {null, null}
    uint32_t numRegs = 0;
    SimpleString<64> mName;
    SimpleString<80> mMetatableName;
    const LuaClass* mBase;
    Upcast mUpcast;
    LifeOf mLifeOf;
};

// Pushes `pointer` as a script object of the class whose metatable is named
// `metatable`, through that class's pusher (a metatable of no class gets a
// plain script object); nil for null and for a name no metatable has.
int pushObject(lua_State* L, const char* metatable, void* pointer);

// Raises the error of a gone object when the script object at `index` is one
// ("<metatable> object used after <reason>"); returns otherwise. For binding
// code that reaches script objects other than its arguments.
void checkLive(lua_State* L, int index);

// Ends a method that needs its object but was called on its class table
// (with the colon, or with the dot and the class table): the call answers
// nil, as a method does for a null object. Only inside a method of a bound
// class, whose call on a table is run protected for it; never returns.
int answerWithoutObject(lua_State* L);

// Publishes a class in "classes" with its methods.
void addLuaClass(LuaClass& luaClass, const luaL_Reg* methods, uint32_t count);

// The script class of a bound type, declared by ZYR_LUA_TYPE.
template <class T>
struct LuaType;

template <class T>
concept LuaBound = requires
{
    LuaType<T>::luaClass();
};

template <LuaBound T, size_t N>
void addLuaClass(const luaL_Reg (&methods)[N])
{
    addLuaClass(LuaType<T>::luaClass(), methods, uint32_t(N));
}
// A class that only inherits its base class's methods.
template <LuaBound T>
void addLuaClass()
{
    addLuaClass(LuaType<T>::luaClass(), nullptr, 0);
}

// ---- Typed pushers: push one value, answer 1 ---------------------------------

int toLua(lua_State* L, bool value);
int toLua(lua_State* L, short value);
int toLua(lua_State* L, int value);
int toLua(lua_State* L, unsigned int value);
int toLua(lua_State* L, long value);
int toLua(lua_State* L, unsigned long value);
int toLua(lua_State* L, long long value);
int toLua(lua_State* L, unsigned long long value);
int toLua(lua_State* L, float value);
int toLua(lua_State* L, double value);
int toLua(lua_State* L, const char* value);  // nil for null
// Calls the scripts' global Vec2(x, y); nil when that fails.
int toLua(lua_State* L, const Vec2& value);

// A system object as a non-owning script object of its class; nil for null.
// The pusher's class decides, never the object's dynamic type.
template <LuaBound T>
int toLua(lua_State* L, T* pointer)
{
    return LuaType<T>::luaClass().pushPointer(L, pointer);
}

// A value as a script object that owns a copy of it.
template <LuaBound T>
int toLua(lua_State* L, const T& value)
{
    if constexpr (alignof(LuaValueTypeContainer<T>) <= alignof(double))
        new (lua_newuserdata(L, sizeof(LuaValueTypeContainer<T>))) LuaValueTypeContainer<T>(value);
    else
    {
        // Lua aligns userdata as a double: an over-aligned value goes at the
        // first address of its alignment after the container.
        void* memory = lua_newuserdata(L, sizeof(LuaOverAlignedContainer<T>) + sizeof(T) + alignof(T));
        auto* container = new (memory) LuaOverAlignedContainer<T>();
        const uintptr_t after = reinterpret_cast<uintptr_t>(container + 1);
        const uintptr_t at = (after + alignof(T) - 1) & ~uintptr_t(alignof(T) - 1);
        container->mPointer = new (reinterpret_cast<void*>(at)) T(value);
    }
    LuaType<T>::luaClass().setMetatable(L);
    return 1;
}

// ---- Typed readers -------------------------------------------------------------
// A wrong type is logged with the call stack and converted: it never raises.

void logWrongType(lua_State* L, const char* expected, int index);
// What a signed 32-bit reader makes of a whole number beyond its range: the
// engine keeps the low 32 bits, the game's meta-game readers saturate.
enum class IntOverflow
{
    lowBits,
    saturate,
};
// The number at `index` truncated toward zero (NaN 0, clamped to 64 bits
// first); a wrong type is logged as "a <expected>" with the call stack.
int32_t readInt32(lua_State* L, int index, const char* expected, IntOverflow overflow);
// The reader of enumerations and storage numbers: "number" in its message.
int readNumberArg(lua_State* L, int index);
// A script's number narrowed without undefined behaviour: truncated toward
// zero into the signed 64-bit range (NaN gives 0); beyond the float range,
// the infinity of its sign, as rounding would give.
int64_t truncateToInt64(double value);
float saturateToFloat(double value);
// The object at `index` for the class `expected`: null for nil, and null
// after a report for a value that is not an object of that class.
void* readObject(lua_State* L, int index, const LuaClass& expected);

template <class T>
struct LuaReader
{
    static T read(lua_State* L, int index)
    {
        if constexpr (std::is_enum_v<T>)
            return T(readNumberArg(L, index));
        else
        {
            // A bound value class: the held copy, or a default value.
            static_assert(LuaBound<T>, "no reader for this type");
            T* held = static_cast<T*>(readObject(L, index, LuaType<T>::luaClass()));
            return held ? *held : T();
        }
    }
};

template <class T>
struct LuaReader<T*>
{
    static T* read(lua_State* L, int index) { return static_cast<T*>(readObject(L, index, LuaType<T>::luaClass())); }
};

#define ZYR_LUA_DECLARE_READER(Type)                                                                                   \
    template <>                                                                                                        \
    struct LuaReader<Type>                                                                                             \
    {                                                                                                                  \
        static Type read(lua_State* L, int index);                                                                     \
    };
ZYR_LUA_DECLARE_READER(int)
ZYR_LUA_DECLARE_READER(unsigned int)
ZYR_LUA_DECLARE_READER(short)
ZYR_LUA_DECLARE_READER(unsigned short)
ZYR_LUA_DECLARE_READER(unsigned long)
ZYR_LUA_DECLARE_READER(float)
ZYR_LUA_DECLARE_READER(double)
ZYR_LUA_DECLARE_READER(bool)
ZYR_LUA_DECLARE_READER(const char*)
ZYR_LUA_DECLARE_READER(char*)
ZYR_LUA_DECLARE_READER(Vec2)
#undef ZYR_LUA_DECLARE_READER

template <class T>
T fromLua(lua_State* L, int index)
{
    return LuaReader<T>::read(L, index);
}

// The object of a method; null for a call on the class table.
template <LuaBound T>
T* luaSelf(lua_State* L)
{
    return static_cast<T*>(LuaType<T>::luaClass().checkSelf(L));
}

// The index of the first argument of a method that needs no object: 2 when
// it is called on the class table with a colon (`C:get(name)`), otherwise 1
// (`C.get(name)`), so that both forms read the same arguments.
inline int staticArg(lua_State* L)
{
    return lua_istable(L, 1) ? 2 : 1;
}

// ---- Typed calls into scripts ------------------------------------------------

lua_State* callState();
// Pushes value[name] for a table or an indexable userdata; nil for anything
// else, which could not be indexed without raising.
void pushField(lua_State* L, int index, const char* name);
// Pushes table.name (globals when `table` is null or not a global table).
void pushNamedFunction(lua_State* L, const char* table, const char* name);
// Pushes ref[method] and then the object as the first argument.
void pushObjectMethod(lua_State* L, int32_t ref, const char* method);
// The protected call; on failure logs the error text with `format` (which
// takes the function name first when `name` is given) and pops it.
bool callWithReport(lua_State* L, int nargs, int nresults, int level, const char* format, const char* name);

template <class... A>
void callLuaProc(const char* table, const char* name, const A&... args)
{
    lua_State* L = callState();
    if (!L)
        return;
    pushNamedFunction(L, table, name);
    (toLua(L, args), ...);
    callWithReport(L, int(sizeof...(A)), 1, elWarning, "%s %s\n", name);
    lua_settop(L, 0);
}

template <class R, class... A>
R callLuaFunc(const char* table, const char* name, const A&... args)
{
    lua_State* L = callState();
    if (!L)
        return R();
    pushNamedFunction(L, table, name);
    (toLua(L, args), ...);
    callWithReport(L, int(sizeof...(A)), 1, elWarning, "%s %s\n", name);
    R result = fromLua<R>(L, -1);
    lua_settop(L, 0);
    return result;
}

template <class R, class... A>
R callLuaObjFunc(int32_t ref, const char* method, const A&... args)
{
    lua_State* L = callState();
    if (!L)
        return R();
    pushObjectMethod(L, ref, method);
    (toLua(L, args), ...);
    callWithReport(L, int(sizeof...(A)) + 1, 1, elError, "callLuaObjFunc error: %s\n", nullptr);
    R result = fromLua<R>(L, -1);
    lua_settop(L, 0);
    return result;
}

template <class A0, class... A>
void callLuaObjProc(int32_t ref, const char* method, const A0& arg0, const A&... args)
{
    lua_State* L = callState();
    if (!L)
        return;
    pushObjectMethod(L, ref, method);
    toLua(L, arg0);
    (toLua(L, args), ...);
    callWithReport(L, int(sizeof...(A)) + 2, 0, elError, "%s\n", nullptr);
    lua_settop(L, 0);
}
}  // namespace luaZyr

// Declares the script class of `Type` (at global scope, in a header).
#define ZYR_LUA_TYPE(Type)                                                                                             \
    template <>                                                                                                        \
    struct luaZyr::LuaType<Type>                                                                                       \
    {                                                                                                                  \
        static luaZyr::LuaClass& luaClass();                                                                           \
    };

// Defines it (at global scope, in the binding unit): the class is created on
// first use, so units may refer to each other's classes in any order.
#define ZYR_LUA_CLASS(Type, scriptName)                                                                                \
    luaZyr::LuaClass& luaZyr::LuaType<Type>::luaClass()                                                                \
    {                                                                                                                  \
        static luaZyr::LuaClass sClass(scriptName);                                                                    \
        return sClass;                                                                                                 \
    }

#define ZYR_LUA_SUBCLASS(Type, scriptName, BaseType)                                                                   \
    static_assert(std::is_base_of_v<BaseType, Type>);                                                                  \
    luaZyr::LuaClass& luaZyr::LuaType<Type>::luaClass()                                                                \
    {                                                                                                                  \
        static luaZyr::LuaClass sClass(scriptName, &luaZyr::LuaType<BaseType>::luaClass(), [](void* p) -> void* {      \
            return static_cast<BaseType*>(static_cast<Type*>(p));                                                      \
        });                                                                                                            \
        return sClass;                                                                                                 \
    }

// The same for a type with a life: one derived from luaZyr::ScriptLife, or
// one that holds it and has a scriptLifeOf(const Type*) beside it. Its script
// objects refuse to be used once the object is destroyed.
#define ZYR_LUA_LIVE_CLASS(Type, scriptName)                                                                           \
    luaZyr::LuaClass& luaZyr::LuaType<Type>::luaClass()                                                                \
    {                                                                                                                  \
        static luaZyr::LuaClass sClass(scriptName, nullptr, nullptr, [](void* p) -> const luaZyr::ScriptLife* {        \
            using luaZyr::scriptLifeOf;                                                                                \
            return scriptLifeOf(static_cast<const Type*>(p));                                                          \
        });                                                                                                            \
        return sClass;                                                                                                 \
    }

#define ZYR_LUA_LIVE_SUBCLASS(Type, scriptName, BaseType)                                                              \
    static_assert(std::is_base_of_v<BaseType, Type>);                                                                  \
    luaZyr::LuaClass& luaZyr::LuaType<Type>::luaClass()                                                                \
    {                                                                                                                  \
        static luaZyr::LuaClass sClass(                                                                                \
            scriptName, &luaZyr::LuaType<BaseType>::luaClass(),                                                        \
            [](void* p) -> void* { return static_cast<BaseType*>(static_cast<Type*>(p)); },                            \
            [](void* p) -> const luaZyr::ScriptLife* {                                                                 \
                using luaZyr::scriptLifeOf;                                                                            \
                return scriptLifeOf(static_cast<const Type*>(p));                                                      \
            });                                                                                                        \
        return sClass;                                                                                                 \
    }
