#include "gameplay/game/GameAPIEventHandler.h"

#include "core/Log.h"
#include "lua/LuaZyr.h"
#include "lua/LuaZyrEngineExport.h"
#include "lua/LuaZyrPrivate.h"

namespace
{
// Its address keys each state's stamp in that state's registry.
char gStampKey;
double gLastStamp = 0;

// The stamp of the state: set on first use, different for every state.
double stampOf(lua_State* L)
{
    lua_pushlightuserdata(L, &gStampKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    double stamp = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0;
    lua_pop(L, 1);
    if (stamp == 0)
    {
        stamp = ++gLastStamp;
        lua_pushlightuserdata(L, &gStampKey);
        lua_pushnumber(L, stamp);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    return stamp;
}

// The stamp without setting one.
double currentStamp(lua_State* L)
{
    lua_pushlightuserdata(L, &gStampKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const double stamp = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0;
    lua_pop(L, 1);
    return stamp;
}
}  // namespace

GameAPIEventHandler::GameAPIEventHandler(int32_t luaObjectRef)
    : mRef(luaObjectRef), mState(luaZyr::getState()), mStateStamp(mState ? stampOf(luaZyr::getState()) : -1)
{
}

GameAPIEventHandler* GameAPIEventHandler::createFromScripts()
{
    lua_State* L = luaZyr::getState();
    if (!L)
    {
        ZYR_LOG_ERROR("Couldn't create the game events handler: no Lua state\n");
        return nullptr;
    }
    const int top = lua_gettop(L);
    luaZyr::pushNamedFunction(L, nullptr, "luaCreateGameAPIEventHandler");
    int32_t ref = -1;
    if (luaZyr::callWithReport(L, 0, 1, elError, "%s %s\n", "luaCreateGameAPIEventHandler"))
    {
        const int type = lua_type(L, -1);
        if (type == LUA_TTABLE || type == LUA_TUSERDATA)
            ref = luaZyr::makeRegistryRef(L, -1);
        else if (type == LUA_TNUMBER)
        {
            // The script's own registry reference: it must name an object.
            const double number = lua_tonumber(L, -1);
            if (number >= 1 && number <= 2147483647.0 && number == double(int32_t(number)))
            {
                luaZyr::pushRegistryRef(L, int32_t(number));
                const int held = lua_type(L, -1);
                if (held == LUA_TTABLE || held == LUA_TUSERDATA)
                    ref = int32_t(number);
                lua_pop(L, 1);
            }
        }
        if (ref == -1)
            ZYR_LOG_WARNING("luaCreateGameAPIEventHandler gave a %s, not a handler object: no game events reach "
                            "the scripts\n",
                            luaL_typename(L, -1));
    }
    lua_settop(L, top);
    return ref == -1 ? nullptr : new GameAPIEventHandler(ref);
}

bool GameAPIEventHandler::isDeliverable() const
{
    lua_State* L = luaZyr::getState();
    return L && L == mState && currentStamp(L) == mStateStamp;
}

lua_State* GameAPIEventHandler::begin(const char* method, int& top)
{
    if (!isDeliverable())
    {
        if (!mStateReported)
            ZYR_LOG_WARNING("GameAPIEventHandler: %s not delivered: the handler belongs to a Lua state that is "
                            "gone\n",
                            method);
        mStateReported = true;
        return nullptr;
    }
    lua_State* L = luaZyr::getState();
    top = lua_gettop(L);
    // The object, its method, the object again: the call takes the last two.
    luaZyr::pushObjectMethod(L, mRef, method);
    lua_remove(L, top + 1);
    return L;
}

void GameAPIEventHandler::finish(lua_State* L, const char* method, int nargs, int top)
{
    if (luaZyr::pcallWithTraceback(L, nargs + 1, 0) != 0)
    {
        const char* text = lua_tostring(L, -1);
        ZYR_LOG_ERROR("GameAPIEventHandler::%s %s\n", method, text ? text : "");
    }
    lua_settop(L, top);
}

void GameAPIEventHandler::push(lua_State* L, uint32_t value)
{
    luaZyr::toLua(L, value);
}
void GameAPIEventHandler::push(lua_State* L, int32_t value)
{
    luaZyr::toLua(L, value);
}
void GameAPIEventHandler::push(lua_State* L, const char* value)
{
    luaZyr::toLua(L, value);
}
void GameAPIEventHandler::push(lua_State* L, bool value)
{
    luaZyr::toLua(L, value);
}
void GameAPIEventHandler::push(lua_State* L, float value)
{
    luaZyr::toLua(L, value);
}
void GameAPIEventHandler::push(lua_State* L, const plist::Elem& value)
{
    luaZyr::toLua(L, value);
}
