#pragma once

#include "core/Log.h"
#include "lua/LuaZyr.h"
#include "lua/LuaZyrPrivate.h"

#include <concepts>
#include <cstdint>
#include <cstdio>
#include <type_traits>

// The Lua object of a scene object as system code calls it: its registry
// reference, what a failing call names (the class and the scene object's
// number), and the count of calls into it now running, which tells its owner
// that freeing it now would free it under its own feet.
class ScriptObject
{
public:
    // Another script object as a call argument: pushed from its registry
    // reference, so the script receives that object itself.
    struct Ref
    {
        int32_t ref = -1;
    };

    // Keeps the object counted as in use while it lives: for system code
    // around the calls (an owner's own update) that must not see it freed.
    class Hold
    {
    public:
        explicit Hold(const ScriptObject& object) : mObject(object) { ++mObject.mDepth; }
        ~Hold() { --mObject.mDepth; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        const ScriptObject& mObject;
    };

    explicit ScriptObject(const char* className = nullptr) : mClass(className) {}

    void setRef(int32_t ref) { mRef = ref; }
    int32_t getRef() const { return mRef; }
    // The names a failing call reports; the class stays the static text given.
    void setClassName(const char* className) { mClass = className; }
    const char* getClassName() const { return mClass ? mClass : "UpdateLogic"; }
    bool hasClassName() const { return mClass != nullptr; }
    void setOwnerSerial(uint64_t serial) { mOwnerSerial = serial; }

    // True while a call into the object (or a Hold) runs.
    bool isInCall() const { return mDepth > 0; }

    // Pushes the registry entry `ref`, nil for none (a negative reference).
    static int pushRef(lua_State* L, int32_t ref)
    {
        if (ref >= 0)
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        else
            lua_pushnil(L);
        return 1;
    }

    // One call argument: a value, a Ref, or a callable that pushes one value.
    template <class T>
    static void pushArg(lua_State* L, const T& value)
    {
        luaZyr::toLua(L, value);
    }
    static void pushArg(lua_State* L, const Ref& object) { pushRef(L, object.ref); }
    template <std::invocable<lua_State*> F>
    static void pushArg(lua_State* L, const F& push)
    {
        push(L);
    }

    // Calls method `method` of the object with the object first, then `args`
    // (values, Refs, or callables that push one value); the stack is left as
    // it was, so the call may come from inside a script's own call. On
    // success with `nresults` > 0, `read` sees the first result at the top.
    // A failure is logged with `format` (its method first when
    // `methodInFormat`), then with the class, the method and the scene
    // object's number; a failure met before is counted instead.
    template <class Read, class... A>
    bool call(const char* method, int nresults, const char* format, bool methodInFormat, Read read,
              const A&... args) const
    {
        lua_State* L = luaZyr::getState();
        if (!L || mRef < 0)
            return false;
        const int top = lua_gettop(L);
        luaZyr::pushObjectMethod(L, mRef, method);
        (pushArg(L, args), ...);
        ++mDepth;
        const bool ok = luaZyr::callWithReport(L, int(sizeof...(A)) + 1, nresults, elError, format,
                                               methodInFormat ? method : nullptr);
        --mDepth;
        if (ok && nresults > 0)
            read(L);
        else if (!ok)
            reportFailure(method);
        lua_settop(L, top);
        return ok;
    }

    // A function of one result read as bool, int32_t or float: false or 0
    // when absent, of another type, or failing ("callLuaObjFunc error: ").
    template <class R, class... A>
    R callFunc(const char* method, const A&... args) const
    {
        R answer = R();
        call(
            method, 1, "callLuaObjFunc error: %s\n", false, [&](lua_State* L) { answer = readAnswer<R>(L); }, args...);
        return answer;
    }

private:
    template <class R>
    static R readAnswer(lua_State* L)
    {
        if constexpr (std::is_same_v<R, bool>)
            return lua_toboolean(L, -1) != 0;
        else if constexpr (std::is_integral_v<R>)
            return lua_isnumber(L, -1) ? R(lua_tointeger(L, -1)) : R();
        else
            return lua_isnumber(L, -1) ? R(lua_tonumber(L, -1)) : R();
    }

    // Where the failure just logged happened; left out with a repeat.
    void reportFailure(const char* method) const
    {
        if (luaZyr::isErrorRepeated())
            return;
        char owner[48] = "no scene object";
        if (mOwnerSerial)
            snprintf(owner, sizeof(owner), "scene object %llu", static_cast<unsigned long long>(mOwnerSerial));
        ZYR_LOG_ERROR("Script call %s:%s of %s failed (Lua object %d); its error and traceback are above\n",
                      getClassName(), method, owner, mRef);
    }

    int32_t mRef = -1;
    const char* mClass = nullptr;
    uint64_t mOwnerSerial = 0;
    mutable int32_t mDepth = 0;
};
