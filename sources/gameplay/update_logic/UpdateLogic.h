#pragma once

#include "core/Assert.h"
#include "core/Log.h"
#include "lua/LuaZyr.h"
#include "lua/LuaZyrPrivate.h"

#include <cstdint>

// The simulation half of a scene object: owned by its GameLuaObject, ticked
// from the scene queue, and calling back into the object's Lua object.
class UpdateLogic
{
public:
    enum LogicType : int32_t
    {
        ltBuilding = 0,
        ltUnit = 1,
        ltHero = 2,
        ltTech = 3,
        ltTimedEvents = 4,
    };

    // Another logic's script object as a call argument: pushed from its Lua
    // object reference, so the script receives that object itself.
    struct LuaObjArg
    {
        int32_t ref = -1;
    };

    UpdateLogic() = default;
    // Leaves every registry the logic entered.
    virtual ~UpdateLogic() = default;
    UpdateLogic(const UpdateLogic&) = delete;
    UpdateLogic& operator=(const UpdateLogic&) = delete;

    // One simulation step of `dt` seconds; false ends the scene object.
    virtual bool update(float dt) = 0;
    virtual int32_t getLogicType() const = 0;
    // Leaves every registry at once, for a logic whose deletion waits until
    // the call it is inside has returned; the destructor does it otherwise.
    virtual void leaveRegistries() {}

    // True while one of this logic's calls into its script runs: deleting
    // the logic then would free it under its own feet.
    bool isInScriptCall() const { return mCallDepth > 0; }

    void setLuaObj(int32_t ref) { mLuaObj = ref; }
    int32_t getLuaObj() const { return mLuaObj; }

    // ---- Calls into the Lua object, the object first. The stack is left as
    // it was, so a call may come from inside a script's own call.
    // A procedure: an error is logged with its traceback and the call returns.
    template <class... A>
    void callProc(const char* method, const A&... args) const
    {
        call(method, 0, "%s\n", [](lua_State*) {}, args...);
    }
    // A boolean function: false when absent or failing.
    template <class... A>
    bool callBool(const char* method, const A&... args) const
    {
        bool answer = false;
        call(method, 1, "callLuaObjFunc error: %s\n",
             [&](lua_State* L) { answer = lua_toboolean(L, -1) != 0; }, args...);
        return answer;
    }
    // An integer function: 0 when absent or failing.
    template <class... A>
    int32_t callInt(const char* method, const A&... args) const
    {
        int32_t answer = 0;
        call(method, 1, "callLuaObjFunc error: %s\n",
             [&](lua_State* L) { answer = lua_isnumber(L, -1) ? int32_t(lua_tointeger(L, -1)) : 0; }, args...);
        return answer;
    }
    // A number function: 0 when absent or failing.
    template <class... A>
    float callFloat(const char* method, const A&... args) const
    {
        float answer = 0.0f;
        call(method, 1, "callLuaObjFunc error: %s\n",
             [&](lua_State* L) { answer = lua_isnumber(L, -1) ? float(lua_tonumber(L, -1)) : 0.0f; }, args...);
        return answer;
    }
    // A function of the globals, or of the global table `table` when given;
    // an error is logged at warning level with the function's name.
    template <class... A>
    static void callGlobalProc(const char* table, const char* name, const A&... args)
    {
        lua_State* L = luaZyr::getState();
        if (!L)
            return;
        const int top = lua_gettop(L);
        luaZyr::pushNamedFunction(L, table, name);
        (pushArg(L, args), ...);
        luaZyr::callWithReport(L, int(sizeof...(A)), 0, elWarning, "%s %s\n", name);
        lua_settop(L, top);
    }

protected:
    int32_t mLuaObj = -1;  // registry reference of the scene object's Lua object
    mutable int32_t mCallDepth = 0;  // calls into the script now running

private:
    template <class T>
    static void pushArg(lua_State* L, const T& value)
    {
        luaZyr::toLua(L, value);
    }
    static void pushArg(lua_State* L, const LuaObjArg& object)
    {
        if (object.ref >= 0)
            lua_rawgeti(L, LUA_REGISTRYINDEX, object.ref);
        else
            lua_pushnil(L);
    }

    template <class Read, class... A>
    void call(const char* method, int nresults, const char* format, Read read, const A&... args) const
    {
        lua_State* L = luaZyr::getState();
        if (!L || mLuaObj < 0)
            return;
        const int top = lua_gettop(L);
        luaZyr::pushObjectMethod(L, mLuaObj, method);
        (pushArg(L, args), ...);
        ++mCallDepth;
        const bool ok = luaZyr::callWithReport(L, int(sizeof...(A)) + 1, nresults, elError, format, nullptr);
        --mCallDepth;
        if (ok && nresults > 0)
            read(L);
        lua_settop(L, top);
    }
};

// Takes `sprite`'s entry out of a logic's sprite list (entries with a
// `sprite` field), keeping the others in order; a sprite not listed is
// reported and nothing changes.
template <class SpriteList, class SpriteType>
void removeListedSprite(SpriteList& sprites, const SpriteType* sprite)
{
    for (uint32_t i = 0; i < sprites.size(); ++i)
        if (sprites[i].sprite == sprite)
        {
            sprites.removeAt(i, false);
            return;
        }
    ZYR_CHECK_TEXT(false, "index >= 0");
}
