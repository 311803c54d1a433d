/*
 * Carries game events to a script object held in the Lua registry and answers object creation by
 * asking the game for a scene object. One delivery runs in a fixed order: begin lays out the stack
 * and gives back the state, the push overloads add the arguments, and finish calls the method and
 * restores the stack. Registry references mean something only in the Lua state that issued them,
 * so delivery and clean-up first check that this state is still the current one.
 */
#include "gameplay/game/GameAPIEventHandler.h"

#include "core/Log.h"
#include "gameAPI/logic/Decoration/Decoration.h"
#include "gameAPI/logic/Garbage/Garbage.h"
#include "gameplay/game/Game.h"
#include "lua/LuaErrorHandler.h"
#include "lua/LuaZyr.h"
#include "lua/LuaZyrEngineExport.h"
#include "lua/LuaZyrPrivate.h"

GameAPIEventHandler::GameAPIEventHandler(int32_t luaObjectRef)
    : mRef(luaObjectRef), mState(luaZyr::getState()), mStateSerial(luaZyr::getStateSerial())
{
    if (lua_State* L = luaZyr::getState())
    {
        luaZyr::pushErrorHandler(L);
        mTraceback = lua_tocfunction(L, -1);
        mTracebackRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
}

GameAPIEventHandler::~GameAPIEventHandler()
{
    // Once the state is replaced, these reference numbers may name other values in the new
    // registry, and releasing them there would free slots that belong to someone else.
    if (!isDeliverable())
        return;
    lua_State* L = luaZyr::getState();
    for (const NameRef& name : mNames)
        if (name.ref > 0)
            luaL_unref(L, LUA_REGISTRYINDEX, name.ref);
    if (mTracebackRef > 0)
        luaL_unref(L, LUA_REGISTRYINDEX, mTracebackRef);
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
            // The range tests come before the cast because converting an out-of-range double to
            // int32_t is undefined; NaN fails the first one. The last test refuses fractions: 2.5
            // casts to 2, which differs from 2.5.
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

// The pointer alone is not enough, since a new state can be allocated at the address of a closed
// one; the serial tells them apart.
bool GameAPIEventHandler::isDeliverable() const
{
    lua_State* L = luaZyr::getState();
    return L && L == mState && luaZyr::getStateSerial() == mStateSerial;
}

// On null nothing was pushed and `top` is not set, so the caller must stop there. Otherwise the
// stack above `top` holds the error handler, the object, the method and the object again, ready
// for arguments.
lua_State* GameAPIEventHandler::begin(game::Notifier notifier, int& top)
{
    const char* method = game::notifierRow(notifier).method;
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
    // The traceback handler, then the method and the object as its first
    // argument; the object's copy under the method goes with the rest. The
    // handler's own copy is checked like the host's (a slot given to another
    // value holds no such function).
    lua_rawgeti(L, LUA_REGISTRYINDEX, mTracebackRef);
    if (!mTraceback || lua_tocfunction(L, -1) != mTraceback)
    {
        lua_pop(L, 1);
        luaZyr::pushErrorHandler(L);
    }
    luaZyr::pushRegistryRef(L, mRef);
    if (lua_type(L, -1) == LUA_TTABLE)
    {
        pushMethodName(L, notifier);
        lua_gettable(L, -2);
    }
    else
        luaZyr::pushField(L, -1, method);
    lua_pushvalue(L, -2);
    return L;
}

// Leaves exactly one value on the stack on either path. The name is stored in the registry on
// first use, so later events reuse that string.
void GameAPIEventHandler::pushMethodName(lua_State* L, game::Notifier notifier)
{
    NameRef& name = mNames[size_t(notifier)];
    if (name.ref > 0)
    {
        // The same string object while the slot holds it: a slot released and
        // given to another value by someone else gives another address.
        lua_rawgeti(L, LUA_REGISTRYINDEX, name.ref);
        if (lua_tostring(L, -1) == name.text)
            return;
        lua_pop(L, 1);
    }
    lua_pushstring(L, game::notifierRow(notifier).method);
    name.text = lua_tostring(L, -1);
    lua_pushvalue(L, -1);
    // luaL_ref pops the copy, leaving the other for the caller. A reference that failed the check
    // above is overwritten without being released, because its slot now holds another's value.
    name.ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

void GameAPIEventHandler::finish(lua_State* L, const char* method, int nargs, int top)
{
    // The extra argument is the object itself, and top + 1 is the error handler's slot. With top 5
    // and two arguments, the handler is at 6, the method at 8, and three arguments are passed.
    if (luaZyr::pcallWithHandler(L, nargs + 1, 0, top + 1) != 0 && !luaZyr::isErrorRepeated())
    {
        const char* text = lua_tostring(L, -1);
        ZYR_LOG_ERROR("GameAPIEventHandler::%s %s\n", method, text ? text : "");
    }
    lua_settop(L, top);
}

void GameAPIEventHandler::push(lua_State* L, uint32_t value)
{
    lua_pushnumber(L, lua_Number(value));
}
void GameAPIEventHandler::push(lua_State* L, int32_t value)
{
    lua_pushnumber(L, lua_Number(value));
}
void GameAPIEventHandler::push(lua_State* L, const char* value)
{
    luaZyr::toLua(L, value);
}
void GameAPIEventHandler::push(lua_State* L, bool value)
{
    lua_pushboolean(L, value ? 1 : 0);
}
void GameAPIEventHandler::push(lua_State* L, float value)
{
    luaZyr::toLua(L, value);
}
void GameAPIEventHandler::push(lua_State* L, const plist::Elem& value)
{
    luaZyr::toLua(L, value);
}

// On false the garbage object has already been destroyed, so the caller must not use the pointer
// again.
bool GameAPIEventHandler::onGarbageCreated(gameAPI::Garbage* garbage)
{
    if (game::createGarbageMapObject(garbage))
        return true;
    gameAPI::Garbage::destroy(garbage);
    return false;
}

bool GameAPIEventHandler::onDecorationCreated(gameAPI::Decoration* decoration)
{
    if (game::createBaseObjectMapObject(decoration))
        return true;
    gameAPI::Decoration::destroy(decoration);
    return false;
}

bool GameAPIEventHandler::canDecorationStand(int32_t type, const Vec2& cell)
{
    return game::canDecorationStand(type, cell);
}
