/*
 * Lets scripts send requests to the game server and receive the answers. Scripts fill one shared
 * argument bag, then makeRequest() checks the address, posts to a queue and records the handle
 * with its callback in gRequests. When the finish event arrives, onEvent() finds that record by
 * handle, removes it and calls the callback, which for script requests calls the named script
 * function. The state is global and has no locks, and init() has to run before the module's own
 * queue can be used.
 */
#include "network/GSProtocol/GSAsync.h"

#include "common/SimpleString.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameLuaCalls.h"
#include "lua/LuaZyr.h"
#include "lua/LuaZyrPrivate.h"
#include "network/protocol/KeyValues.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace GSAsync
{
namespace
{
// One request in flight: the handle that its finish event will carry, and who gets the answer.
struct Record
{
    Callback callback = nullptr;
    GSProtocol::Handle request = GSProtocol::GS_HANDLE_INVALID;
};

GSProtocol::Queue* gQueue = GSProtocol::GS_QUEUE_INVALID;
// Only the first gNumRequests entries are valid, in no lasting order. Requests on the game-API
// queue are recorded here as well, so the limit covers both queues.
Record gRequests[kMaxRequests];
uint32_t gNumRequests = 0;
SimpleString<32> gHandlerName;            // the scripts' answer function; empty: answers are dropped
gs_protocol::KeyValues* gArgs = nullptr;  // shared by every script request
SimpleString<32> gHandleText;

// Created on first use and then kept, so the arguments survive from one request to the next.
gs_protocol::KeyValues& args()
{
    if (!gArgs)
        gArgs = new gs_protocol::KeyValues();
    return *gArgs;
}

// "scheme://host[:port]" of an absolute address, or empty for a path.
SimpleString<512> originOf(const char* url)
{
    SimpleString<512> origin;
    const char* scheme = strstr(url, "://");
    const char* authority = scheme ? scheme + 3 : (url[0] == '/' && url[1] == '/' ? url + 2 : nullptr);
    if (!authority)
        return origin;
    const char* end = authority + strcspn(authority, "/?#");
    char text[512];
    snprintf(text, sizeof text, "%.*s", int(end - url), url);
    origin = text;
    return origin;
}

// The script requests' callback: the answer to the scripts' function.
void onScriptAnswer(const GSProtocol::Response& response)
{
    if (gHandlerName.empty())
        return;
    // The name is copied because the called script may itself set another handler, which would
    // change gHandlerName during the call.
    const SimpleString<32> name(gHandlerName.c_str());
    game::callLuaProc(nullptr, name.c_str(), formatHandle(response.request),
                      game::ScriptObject{const_cast<GSProtocol::Response*>(&response), "luaL_Response"});
}

// ---- Script functions ----------------------------------------------------------

int setLuaHandlerName(lua_State* L)
{
    const char* name = luaZyr::fromLua<const char*>(L, 1);
    // A missing name clears the handler, and later answers are then dropped.
    gHandlerName = name ? name : "";
    return 0;
}

// Sending a request does not empty the bag, so a script has to call this before it fills in a
// different set of arguments.
int clearArgs(lua_State*)
{
    gs_protocol::clearKeyValues(args());
    return 0;
}

int addArgString(lua_State* L)
{
    const char* key = luaZyr::fromLua<const char*>(L, 1);
    const char* value = luaZyr::fromLua<const char*>(L, 2);
    if (key && value)
        gs_protocol::addKeyValue(args(), key, value);
    return 0;
}

int addArgInt(lua_State* L)
{
    const char* key = luaZyr::fromLua<const char*>(L, 1);
    // Unsigned, so that the shifts below are well defined for negative numbers: 258 becomes the
    // bytes 02 01 00 00, and -2 becomes FE FF FF FF.
    const uint32_t value = uint32_t(luaZyr::fromLua<int>(L, 2));
    // The protocol's integers: four bytes, least significant first.
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    // The length is passed explicitly because the bytes may contain zeros, which would end a text
    // early.
    if (key)
        gs_protocol::addKeyValueImpl(args(), key, uint32_t(strlen(key)), bytes, 4);
    return 0;
}

int scriptMakeRequest(lua_State* L)
{
    const char* path = luaZyr::fromLua<const char*>(L, 1);
    const bool useGameQueue = luaZyr::fromLua<bool>(L, 2);
    // The arguments go in as they stand. Without a path nothing is sent, and the script gets the
    // text of the null handle, which findRequestByText() does not accept.
    GSProtocol::Handle handle =
        path ? makeRequest(path, args(), onScriptAnswer, useGameQueue) : GSProtocol::GS_HANDLE_INVALID;
    return luaZyr::toLua(L, formatHandle(handle));
}

int scriptCancelRequest(lua_State* L)
{
    // A text that matches no request in flight becomes the invalid handle, which cancelRequest()
    // ignores.
    GSAsync::cancelRequest(findRequestByText(luaZyr::fromLua<const char*>(L, 1)));
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"GSAsync_setLuaHandlerName", setLuaHandlerName}, {"GSAsync_clearArgs", clearArgs},
    {"GSAsync_addArgString", addArgString},           {"GSAsync_addArgInt", addArgInt},
    {"GSAsync_makeRequest", scriptMakeRequest},       {"GSAsync_cancelRequest", scriptCancelRequest},
};

const luaZyr::LuaBindings gBindings([] { luaZyr::addLuaFunctions(kFunctions); });
}  // namespace

bool init()
{
    // The queue holds as many requests as the table, so the table's limit is reached no later than
    // the queue's.
    gQueue = GSProtocol::createQueue(kMaxRequests, false, 7, 2, false);
    if (!ZYR_CHECK_TEXT(gQueue != GSProtocol::GS_QUEUE_INVALID, "gQueue != GS_QUEUE_INVALID"))
    {
        ZYR_LOG_ERROR("Invalid GSQueue returned when tried to add queue!\n");
        return false;
    }
    event::regCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    return true;
}

void shutdown()
{
    // The listener is removed first, so a finish event raised while the queue goes away no longer
    // reaches onEvent().
    event::unregCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    if (gQueue != GSProtocol::GS_QUEUE_INVALID && GSProtocol::hasQueue(gQueue))
        GSProtocol::removeQueue(gQueue);
    gQueue = GSProtocol::GS_QUEUE_INVALID;
    // Requests still recorded are forgotten without calling their callbacks.
    gNumRequests = 0;
}

bool isInited()
{
    return gQueue != GSProtocol::GS_QUEUE_INVALID;
}

bool isAllowedPath(const char* path)
{
    if (!path)
        return false;
    const SimpleString<512> origin = originOf(path);
    // No origin means a plain path, which is asked of the game server itself.
    if (origin.empty())
        return true;
    const SimpleString<512> server = originOf(GSProtocol::getServerURL());
    return !server.empty() && strcasecmp(origin.c_str(), server.c_str()) == 0;
}

GSProtocol::Handle makeRequest(const char* path, const gs_protocol::KeyValues& keys, Callback callback,
                               bool useGameQueue)
{
    // Checked before posting, so a request that the queue accepts is sure to have a free record.
    if (!ZYR_CHECK_TEXT(gNumRequests < kMaxRequests, "gRequests.canAdd()"))
        return GSProtocol::GS_HANDLE_INVALID;
    if (!isAllowedPath(path))
    {
        ZYR_LOG_WARNING("GSAsync: a script asked for '%s', which is not on the game server; refused\n",
                        path ? path : "");
        return GSProtocol::GS_HANDLE_INVALID;
    }
    GSProtocol::Queue* queue = useGameQueue ? gameAPI::profile::getGameAPIQueue() : gQueue;
    if (queue == GSProtocol::GS_QUEUE_INVALID)
        return GSProtocol::GS_HANDLE_INVALID;
    GSProtocol::Handle handle = gameAPI::protocol::makeRequest(path, keys, queue);
    // A request that was not taken leaves no record, since no finish event would come to remove
    // it.
    if (handle == GSProtocol::GS_HANDLE_INVALID)
        return handle;
    gRequests[gNumRequests++] = {callback, handle};
    return handle;
}

void cancelRequest(GSProtocol::Handle handle)
{
    if (handle == GSProtocol::GS_HANDLE_INVALID)
        return;
    // Only requests recorded here are cancelled, so a handle belonging to another user of the
    // game-API queue is left alone. The record stays until the finish event, through which the
    // callback still hears of the cancellation.
    for (uint32_t i = 0; i < gNumRequests; ++i)
        if (gRequests[i].request == handle)
        {
            GSProtocol::cancelRequest(handle);
            return;
        }
}

uint32_t getNumRequests()
{
    return gNumRequests;
}

const char* formatHandle(GSProtocol::Handle handle)
{
    // The text lives in one shared buffer, so the returned pointer shows this handle only until
    // the next call.
    gHandleText.format("%p", static_cast<void*>(handle));
    return gHandleText.c_str();
}

GSProtocol::Handle findRequestByText(const char* text)
{
    if (!text || !*text)
        return GSProtocol::GS_HANDLE_INVALID;
    // strtoull sets errno on overflow but does not clear it, so an old error would otherwise be
    // taken for a new one.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = strtoull(text, &end, 16);
    // The whole text has to be a number: "0x1f" reads as 31, while "1fz" is refused for its
    // trailing letter. Zero is refused because it is the null handle.
    if (errno != 0 || end == text || *end != '\0' || value == 0)
        return GSProtocol::GS_HANDLE_INVALID;
    for (uint32_t i = 0; i < gNumRequests; ++i)
        if (reinterpret_cast<uintptr_t>(gRequests[i].request) == uintptr_t(value))
            return gRequests[i].request;
    return GSProtocol::GS_HANDLE_INVALID;
}

GSProtocol::Queue* getQueue()
{
    return gQueue;
}

void onEvent(unsigned char id, void* data)
{
    if (id != EVENT_GS_REQUEST_FINISHED || !data)
        return;
    const GSProtocol::Response& response = *static_cast<const GSProtocol::Response*>(data);
    // The event also comes for requests made elsewhere; those match no record and are ignored.
    for (uint32_t i = 0; i < gNumRequests; ++i)
    {
        if (gRequests[i].request != response.request)
            continue;
        // Copied because the slot is overwritten before the callback runs. With A, B and C in
        // flight, an answer to A leaves C and B. Removing the record first also lets the callback
        // make a new request when the table was full.
        const Record record = gRequests[i];
        // The last record takes the place of the one answered.
        gRequests[i] = gRequests[--gNumRequests];
        if (record.callback)
            record.callback(response);
        // The callback may have changed the table, so the loop must not go on with it.
        return;
    }
}

// Empty because the call itself is the point: a reference to this function makes the linker keep
// this object file, and gBindings with it.
void linkBindings() {}
}  // namespace GSAsync
