#include "lua/LuaZyr.h"

#include "app/App.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/file/File.h"
#include "lua/LuaErrorHandler.h"
#include "lua/LuaSandbox.h"
#include "lua/LuaTraceback.h"
#include "lua/LuaWeakTable.h"
#include "lua/LuaZyrEngineExport.h"
#include "lua/LuaZyrPrivate.h"
#include "tools/compression/ZyraArchive.h"

#include <lua.hpp>
extern "C"
{
#include <lua-bit32.h>
}

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace luaZyr
{
namespace
{
lua_State* gLuaState = nullptr;
uint64_t gStateSerial = 0;
ErrorCallback gErrorCallback = nullptr;
// Registry slots 1 .. gRefCount-1 may hold values handed out by
// makeRegistryRef; reset with each new state.
int32_t gRefCount = 0;
// Its address is the registry key of makeRegistryRef's reverse index.
char gRefIndexKey;
// The thread that created the state: the only one that may walk its stack.
std::thread::id gOwnerThread;
// Its address is the registry key of the state's one traceback handler, made
// once so that a protected call allocates no closure of its own.
char gHandlerKey;

// Each script error text met since the state was made, with the number of
// times it came again: a broken script fails the same way every frame, and
// is reported once, with its count when the state goes.
std::vector<std::pair<std::string, uint32_t>> gErrorsSeen;
// More different texts are reported every time.
constexpr size_t kMaxErrorsSeen = 256;
bool gLastErrorRepeated = false;

using ModuleName = SimpleString<256>;
using ScriptPath = SimpleString<256>;

// A module name that stays inside the scripts folder: no "..", no leading
// slash or backslash, no NUL inside.
bool isSafeModuleName(const char* name, size_t length)
{
    return length > 0 && strlen(name) == length && name[0] != '/' && name[0] != '\\' && !strstr(name, "..");
}

// Pushes the chunk of "scripts/<name>.lua" from the data storage, or the
// name (argument 1) when it does not load.
void loadModule(lua_State* L)
{
    size_t length = 0;
    const char* arg = luaL_checklstring(L, 1, &length);
    const ModuleName name(arg);
    ScriptPath path;
    path.format("scripts/%s.lua", name.c_str());
    uint32_t size = 0;
    uint8_t* data = isSafeModuleName(arg, length) ? file::readData(file::stData, path.c_str(), &size) : nullptr;
    if (!data)
    {
        ZYR_LOG_ERROR("no file with name '%s' and path '%s'\n", name.c_str(), path.c_str());
        lua_pushvalue(L, 1);
        return;
    }
    if (!loadScript_with_data(L, data, size, name.c_str()))
        lua_pushvalue(L, 1);
    zyr_free(data);
}

int zyr_loadfile(lua_State* L)
{
    loadModule(L);
    return 1;
}

int zyr_loadfileToEnvironment(lua_State* L)
{
    luaL_checktype(L, 2, LUA_TTABLE);
    loadModule(L);
    if (lua_isfunction(L, -1))
    {
        lua_pushvalue(L, 2);
        lua_setfenv(L, -2);
    }
    return 1;
}

int printNothing(lua_State*)
{
    return 0;
}

void reportText(const char* text)
{
    if (gErrorCallback)
        gErrorCallback(text);
}

void setPackagePath(lua_State* L)
{
    SimpleString<256> path;
    path.format("%s/scripts/?.lua", app::getInitParams().dataPath);
    lua_getglobal(L, "package");
    lua_pushstring(L, path.c_str());
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
}

// The first line of an error text, for the count of its repeats.
std::string firstLine(const std::string& text)
{
    const size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// One line for each error that came again, with how often.
void reportRepeats()
{
    for (const auto& [text, repeats] : gErrorsSeen)
        if (repeats > 0)
            ZYR_LOG_WARNING("The script error '%s' came %u more time(s) after it was reported\n",
                            firstLine(text).c_str(), repeats);
    gErrorsSeen.clear();
    gLastErrorRepeated = false;
}

void openLibraries(lua_State* L)
{
    lua_checkstack(L, 128);
    openSandboxedLibraries(L);
    lua_pushcfunction(L, luaopen_bit32);
    lua_pushstring(L, "bit32");
    lua_call(L, 1, 1);
    // Debian's build answers the library without setting the global.
    if (lua_istable(L, -1))
        lua_setglobal(L, "bit32");
    else
        lua_pop(L, 1);

    lua_pushcfunction(L, zyr_loadfileToEnvironment);
    lua_setglobal(L, "zyr_loadfileToEnvironment");
    lua_pushcfunction(L, zyr_loadfile);
    lua_setglobal(L, "zyr_loadfile");
    luaL_loadstring(L, "table.insert(package.loaders, 1, zyr_loadfile)");
    lua_call(L, 0, 0);

    const luaL_Reg globals[] = {{"print", printNothing}, {nullptr, nullptr}};
    luaL_register(L, "_G", globals);
    lua_pop(L, 1);
    setPackagePath(L);

    lua_pushlightuserdata(L, &gHandlerKey);
    lua_pushcfunction(L, tracebackHandler);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// The state's traceback handler; made anew for a state without one (or whose
// entry a script replaced).
void pushTracebackHandler(lua_State* L)
{
    lua_pushlightuserdata(L, &gHandlerKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_tocfunction(L, -1) != tracebackHandler)
    {
        lua_pop(L, 1);
        lua_pushcfunction(L, tracebackHandler);
    }
}
}  // namespace

void init()
{
    ZYR_LOG_INFO("LUA init\n");
}

void shutdown()
{
    reportRepeats();
    ZYR_LOG_INFO("LUA shutdown\n");
}

void create(ErrorCallback errorCallback)
{
    ZYR_LOG_INFO("luaZyr::create\n");
    if (gLuaState)
    {
        ZYR_LOG_ERROR("already initLua!  old lua_state will be destroyed\n");
        destroy();
    }
    gErrorCallback = errorCallback;
    gRefCount = 0;
    reportRepeats();
    gLuaState = luaL_newstate();
    ++gStateSerial;
    if (!ZYR_CHECK(gLuaState != NULL))
    {
        ZYR_LOG_ERROR("Fail to create Lua state! Couldn't initialize LUA library!\n");
        return;
    }
    gOwnerThread = std::this_thread::get_id();
    luaZyrEngineExport::linkBindings();
    openLibraries(gLuaState);
    registerAll(getLuaFuncsRegistry());
    registerAll(getLuaClassesRegistry());
    registerAll(getLuaEnumsRegistry());
    if (file::isExists(file::stData, "scripts/init.lua"))
        loadScript("scripts/init.lua", file::stData);
}

void destroy()
{
    if (!gLuaState)
        return;
    lua_close(gLuaState);
    gLuaState = nullptr;
    luaZyrEngineExport::destroyScriptRoots();
    gErrorCallback = nullptr;
    reportRepeats();
}

lua_State* getState()
{
    return gLuaState;
}

uint64_t getStateSerial()
{
    return gStateSerial;
}

bool loadScript_with_data(lua_State* L, const uint8_t* data, uint32_t size, const char* name)
{
    uint8_t* unpacked = nullptr;
    if (compression::isZyraArchive(data, size))
    {
        // The reader unscrambles in place: it gets a copy.
        uint8_t* packed = static_cast<uint8_t*>(zyr_malloc(size));
        if (packed)
        {
            memcpy(packed, data, size);
            unpacked = compression::zyra_decompress(packed, size, &size);
            zyr_free(packed);
        }
        if (!unpacked || size == 0)
        {
            zyr_free(unpacked);
            ZYR_LOG_ERROR("Lua script '%s' was failed to decompress\n", name);
            return false;
        }
        data = unpacked;
    }
    // Lua 5.1 loads precompiled chunks unchecked, and a crafted one reaches
    // memory outside the state: a downloaded script runs as source only.
    if (size > 0 && data[0] == uint8_t(LUA_SIGNATURE[0]))
    {
        zyr_free(unpacked);
        ZYR_LOG_ERROR("Lua script '%s' is a precompiled chunk; only source scripts are run\n", name);
        return false;
    }
    const int status = luaL_loadbuffer(L, reinterpret_cast<const char*>(data), size, name);
    zyr_free(unpacked);
    if (status == 0)
        return true;
    if (status == LUA_ERRSYNTAX)
    {
        const char* message = lua_tostring(L, -1);
        ZYR_LOG_ERROR("Fail to parse lua script: [%s]\n", name);
        ZYR_LOG_ERROR("%s\n", message);
        SimpleString<2048> text;
        text.format("Fail to parse lua script: [%s]\n%s", name, message);
        reportText(text.c_str());
        lua_pop(L, 1);
        return false;
    }
    ZYR_LOG_ERROR("Lua script '%s' was failed with result '%d'\n", name, status);
    lua_pop(L, 1);
    return false;
}

bool loadScript(const char* path, int32_t storage)
{
    if (!path || !*path)
        return false;
    lua_State* L = gLuaState;
    if (!L)
    {
        ZYR_LOG_ERROR("first call initLua!\n");
        return false;
    }
    if (!isScriptStorage(storage, false))
    {
        ZYR_LOG_ERROR("Couldn't load script '%s': storage %d is no storage scripts are read from\n", path,
                      int(storage));
        return false;
    }
    uint32_t size = 0;
    uint8_t* data = file::readData(file::StorageType(storage), path, &size);
    if (!data)
    {
        ZYR_LOG_ERROR("file not found [%s]\n", path);
        SimpleString<512> text;
        text.format("file not found [%s]", path);
        reportText(text.c_str());
        return false;
    }
    const bool loaded = loadScript_with_data(L, data, size, path);
    zyr_free(data);
    if (!loaded)
        return false;
    // The protected call has already passed the text to the error callback.
    if (pcallWithTraceback(L, 0, 0) != 0)
    {
        if (!gLastErrorRepeated)
            ZYR_LOG_ERROR("Something went wrong during execution: %s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    return true;
}

void callLuaProc(const char* table, const char* name)
{
    lua_State* L = gLuaState;
    if (!L)
        return;
    pushNamedFunction(L, table, name);
    if (pcallWithTraceback(L, 0, 0) != 0 && !gLastErrorRepeated)
        ZYR_LOG_WARNING("callLuaProc error: %s %s\n", name, lua_tostring(L, -1));
    lua_settop(L, 0);
}

void callLuaObjProc(int32_t ref, const char* method)
{
    lua_State* L = gLuaState;
    if (!L)
        return;
    pushObjectMethod(L, ref, method);
    if (pcallWithTraceback(L, 1, 0) != 0 && !gLastErrorRepeated)
        ZYR_LOG_ERROR("callLuaObjProc error: %s %s\n", method, lua_tostring(L, -1));
    lua_settop(L, 0);
}

bool hasFunction(const char* table, const char* name)
{
    lua_State* L = gLuaState;
    if (!L)
        return false;
    if (table)
    {
        lua_getglobal(L, table);
        if (lua_isnil(L, -1))
            return false;
        pushField(L, -1, name);
    }
    else
        lua_getglobal(L, name);
    return !lua_isnil(L, -1);
}

// Pushes the state's reverse index of makeRegistryRef: value -> reference.
// Its keys are weak, so a value whose reference a holder has released can be
// collected; an entry is trusted only while its slot still holds the value.
static void pushRegistryRefIndex(lua_State* L)
{
    luaZyr::pushWeakKeyedRegistryTable(L, &gRefIndexKey);
}

int32_t makeRegistryRef(lua_State* L, int32_t index)
{
    const int value = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
    const int type = lua_type(L, value);
    // Nil and numbers never match an entry (freed slots hold numbers): each
    // gets a reference of its own, as a search of every slot would give.
    if (type == LUA_TNIL || type == LUA_TNUMBER || type == LUA_TNONE)
    {
        lua_pushvalue(L, value);
        const int32_t ref = luaL_ref(L, LUA_REGISTRYINDEX);
        if (ref >= gRefCount)
            gRefCount = ref + 1;
        return ref;
    }
    pushRegistryRefIndex(L);
    const int indexTable = lua_gettop(L);
    lua_pushvalue(L, value);
    lua_rawget(L, indexTable);
    if (lua_type(L, -1) == LUA_TNUMBER)
    {
        const int32_t ref = int32_t(lua_tointeger(L, -1));
        lua_pop(L, 1);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        const bool same = lua_rawequal(L, -1, value) != 0;
        lua_pop(L, 1);
        if (same)
        {
            lua_pop(L, 1);
            return ref;
        }
        // Released since: the slot is free or holds another value.
        lua_pushvalue(L, value);
        lua_pushnil(L);
        lua_rawset(L, indexTable);
    }
    else
        lua_pop(L, 1);
    lua_pushvalue(L, value);
    const int32_t ref = luaL_ref(L, LUA_REGISTRYINDEX);
    if (ref >= gRefCount)
        gRefCount = ref + 1;
    lua_pushvalue(L, value);
    lua_pushinteger(L, ref);
    lua_rawset(L, indexTable);
    lua_pop(L, 1);
    return ref;
}

int32_t pushRegistryRef(lua_State* L, int32_t ref)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    return 1;
}

void reportError(lua_State* L)
{
    const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "<no error string>";
    gLastErrorRepeated = false;
    for (auto& [seen, repeats] : gErrorsSeen)
        if (seen == text)
        {
            if (repeats++ == 0)
                ZYR_LOG_WARNING("The script error '%s' came again; its repeats are counted, not reported\n",
                                firstLine(seen).c_str());
            gLastErrorRepeated = true;
            return;
        }
    if (gErrorsSeen.size() < kMaxErrorsSeen)
        gErrorsSeen.emplace_back(text, 0u);
    if (gErrorCallback)
        gErrorCallback(text);
}

bool isErrorRepeated()
{
    return gLastErrorRepeated;
}

void debugPrintLuaTraceback(lua_State* L, SimpleString<2048>* out)
{
    pushTraceback(L);
    if (lua_type(L, -1) == LUA_TSTRING)
    {
        if (out)
            *out = lua_tostring(L, -1);
        else
            ZYR_LOG_WARNING("Callstack:\n%s\n", lua_tostring(L, -1));
    }
    lua_pop(L, 1);
}

void getTraceback(SimpleString<2048>& out)
{
    // Only the owning thread may read the state, and only while a script runs.
    lua_Debug ar;
    lua_State* L = gLuaState;
    if (L && std::this_thread::get_id() == gOwnerThread && lua_getstack(L, 0, &ar))
        debugPrintLuaTraceback(L, &out);
}

void pushErrorHandler(lua_State* L)
{
    pushTracebackHandler(L);
}

int pcallWithHandler(lua_State* L, int nargs, int nresults, int handler)
{
    const int status = lua_pcall(L, nargs, nresults, handler);
    if (status == 0)
        return 0;
    for (int i = 0; i < nresults; ++i)
    {
        lua_pushnil(L);
        lua_insert(L, -2);
    }
    reportError(L);
    return status;
}

int pcallWithTraceback(lua_State* L, int nargs, int nresults)
{
    pushTracebackHandler(L);
    const int handler = lua_gettop(L) - nargs - 1;
    lua_insert(L, handler);
    const int status = lua_pcall(L, nargs, nresults, handler);
    if (status == 0)
    {
        lua_remove(L, handler);
        return 0;
    }
    lua_remove(L, -2);
    for (int i = 0; i < nresults; ++i)
    {
        lua_pushnil(L);
        lua_insert(L, -2);
    }
    reportError(L);
    return status;
}
}  // namespace luaZyr
