#include "lua/LuaSandbox.h"

#include "core/Log.h"
#include "core/Memory.h"
#include "lua/LuaZyr.h"

#include <lua.hpp>

#include <cerrno>
#include <cstring>
#include <string>

// Lua raises its errors with longjmp: the functions below that raise keep no
// object with a destructor in their frames (file::Path has none).
namespace luaZyr
{
namespace
{
// The storages scripts read from, and the ones they may change.
constexpr file::StorageType kReadable[] = {file::stData, file::stDocuments, file::stPersistentStorage, file::stCache,
                                           file::stLocal};

bool isWritableStorage(int32_t storage)
{
    return storage >= file::stDocuments && storage <= file::stCache;
}

// A function scripts do not get: upvalue 1 is its name.
int refused(lua_State* L)
{
    return luaL_error(L, "'%s' is not available to scripts", lua_tostring(L, lua_upvalueindex(1)));
}

void refuse(lua_State* L, int table, const char* field, const char* name)
{
    lua_pushstring(L, name);
    lua_pushcclosure(L, refused, 1);
    lua_setfield(L, table, field);
}

// The path argument's storage and relative path, or a script error.
void checkPath(lua_State* L, int index, const char* function, bool writes, file::StorageType& storage,
               file::Path& relative)
{
    const char* path = luaL_checkstring(L, index);
    if (!resolveScriptPath(path, writes, storage, relative))
        luaL_error(L, "%s: '%s' is outside the storages scripts may %s", function, path, writes ? "change" : "read");
}

// Pushes the chunk of a storage's script file (archives first for the data
// storage), or nil and the reason.
int pushStorageChunk(lua_State* L, file::StorageType storage, const file::Path& relative, const char* name)
{
    uint32_t size = 0;
    file::ReadStatus status = file::ReadStatus::Read;
    uint8_t* data = file::readWhole(storage, relative.c_str(), &size, &status);
    if (!data)
    {
        lua_pushnil(L);
        lua_pushfstring(L, "cannot open %s: it %s", name, file::describeReadStatus(status));
        return 2;
    }
    const bool loaded = loadScript_with_data(L, data, size, name);
    zyr_free(data);
    if (loaded)
        return 1;
    lua_pushnil(L);
    lua_pushfstring(L, "cannot load %s", name);
    return 2;
}

int sandboxedLoadfile(lua_State* L)
{
    if (lua_isnoneornil(L, 1))
        return luaL_error(L, "loadfile: the standard input is not available to scripts");
    file::StorageType storage = file::stUnknown;
    file::Path relative;
    checkPath(L, 1, "loadfile", false, storage, relative);
    return pushStorageChunk(L, storage, relative, lua_tostring(L, 1));
}

int sandboxedDofile(lua_State* L)
{
    if (lua_isnoneornil(L, 1))
        return luaL_error(L, "dofile: the standard input is not available to scripts");
    file::StorageType storage = file::stUnknown;
    file::Path relative;
    checkPath(L, 1, "dofile", false, storage, relative);
    lua_settop(L, 1);
    if (pushStorageChunk(L, storage, relative, lua_tostring(L, 1)) != 1)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

// The loader of Lua 5.1 takes precompiled chunks unchecked, and a crafted one
// reaches memory outside the state: only source is loaded.
bool isPrecompiled(const char* text, size_t size)
{
    return size > 0 && text[0] == LUA_SIGNATURE[0];
}

int loadBuffer(lua_State* L, const char* text, size_t size, const char* name)
{
    if (isPrecompiled(text, size))
    {
        lua_pushnil(L);
        lua_pushliteral(L, "precompiled chunks are not loaded for scripts");
        return 2;
    }
    if (luaL_loadbuffer(L, text, size, name) == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int sandboxedLoadstring(lua_State* L)
{
    size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    const char* name = luaL_optstring(L, 2, text);
    return loadBuffer(L, text, size, name);
}

// load(reader [, name]): the pieces are gathered first, so that the chunk is
// checked whole before the loader sees it.
int sandboxedLoad(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* name = luaL_optstring(L, 2, "=(load)");
    lua_settop(L, 2);
    lua_pushliteral(L, "");  // 3: the pieces so far
    for (;;)
    {
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1))
        {
            lua_pop(L, 1);
            break;
        }
        if (!lua_isstring(L, -1))
            return luaL_error(L, "reader function must return a string");
        if (lua_objlen(L, -1) == 0)
        {
            lua_pop(L, 1);
            break;
        }
        lua_concat(L, 2);
    }
    size_t size = 0;
    const char* text = lua_tolstring(L, 3, &size);
    return loadBuffer(L, text, size, name);
}

int sandboxedOpen(lua_State* L)
{
    const char* mode = luaL_optstring(L, 2, "r");
    const bool writes = mode[0] != 'r' || strchr(mode, '+') != nullptr;
    file::StorageType storage = file::stUnknown;
    file::Path relative;
    checkPath(L, 1, "io.open", writes, storage, relative);
    // The handle is made first, so that the stream is never without an owner;
    // this function shares the io library's environment, which closes it.
    auto* handle = static_cast<FILE**>(lua_newuserdata(L, sizeof(FILE*)));
    *handle = nullptr;
    luaL_getmetatable(L, LUA_FILEHANDLE);
    lua_setmetatable(L, -2);
    *handle = file::openFile(storage, relative.c_str(), mode);
    if (*handle)
        return 1;
    const int error = errno;
    lua_pushnil(L);
    lua_pushfstring(L, "%s: %s", lua_tostring(L, 1), strerror(error));
    lua_pushinteger(L, error);
    return 3;
}

int resultOf(lua_State* L, bool done, const char* function)
{
    if (done)
    {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushnil(L);
    lua_pushfstring(L, "%s: '%s' was not changed", function, lua_tostring(L, 1));
    return 2;
}

int sandboxedRemove(lua_State* L)
{
    file::StorageType storage = file::stUnknown;
    file::Path relative;
    checkPath(L, 1, "os.remove", true, storage, relative);
    return resultOf(L, file::remove(storage, relative.c_str()), "os.remove");
}

int sandboxedRename(lua_State* L)
{
    file::StorageType fromStorage = file::stUnknown;
    file::StorageType toStorage = file::stUnknown;
    file::Path from, to;
    checkPath(L, 1, "os.rename", true, fromStorage, from);
    checkPath(L, 2, "os.rename", true, toStorage, to);
    return resultOf(L, file::rename(fromStorage, from.c_str(), toStorage, to.c_str()), "os.rename");
}

// The last loader of package.loaders: the templates of package.path, each
// read through the storages.
int storageSearcher(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    const char* templates = lua_tostring(L, -1);
    if (!templates)
        return luaL_error(L, "'package.path' must be a string");
    const char* fileName = luaL_gsub(L, name, ".", "/");  // 4
    lua_pushliteral(L, "");                               // 5: what was not found
    for (const char* at = templates; *at;)
    {
        const char* end = strchr(at, ';');
        const size_t length = end ? size_t(end - at) : strlen(at);
        if (length > 0)
        {
            lua_pushlstring(L, at, length);
            const char* candidate = luaL_gsub(L, lua_tostring(L, -1), "?", fileName);
            lua_remove(L, -2);
            file::StorageType storage = file::stUnknown;
            file::Path relative;
            if (resolveScriptPath(candidate, false, storage, relative) &&
                file::getFileSize(storage, relative.c_str()) >= 0)
            {
                if (pushStorageChunk(L, storage, relative, candidate) == 1)
                    return 1;
                return luaL_error(L, "error loading module '%s' from file '%s'", name, candidate);
            }
            lua_pushfstring(L, "\n\tno file '%s'", candidate);
            lua_remove(L, -2);
            lua_concat(L, 2);
        }
        at += length;
        if (*at == ';')
            ++at;
    }
    return 1;
}

void openLibrary(lua_State* L, lua_CFunction opener, const char* name)
{
    lua_pushcfunction(L, opener);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

void sandboxBase(lua_State* L)
{
    const luaL_Reg functions[] = {
        {"dofile", sandboxedDofile}, {"loadfile", sandboxedLoadfile},
        {"load", sandboxedLoad},     {"loadstring", sandboxedLoadstring},
        {nullptr, nullptr},
    };
    luaL_register(L, "_G", functions);
    lua_pop(L, 1);
}

void sandboxIo(lua_State* L)
{
    lua_getglobal(L, "io");
    const int io = lua_gettop(L);
    // io.open's environment holds what closes its streams: the safe open shares it.
    lua_pushcfunction(L, sandboxedOpen);
    lua_getfield(L, io, "open");
    lua_getfenv(L, -1);
    // The environment's default input is the standard input: reading it
    // would wait for a terminal for ever.
    lua_pushnil(L);
    lua_rawseti(L, -2, 1);
    lua_setfenv(L, -3);
    lua_pop(L, 1);
    lua_setfield(L, io, "open");
    for (const char* field : {"popen", "tmpfile", "read", "write", "lines", "input", "output"})
    {
        const std::string name = std::string("io.") + field;
        refuse(L, io, field, name.c_str());
    }
    // Reading it would wait for a terminal for ever.
    lua_pushnil(L);
    lua_setfield(L, io, "stdin");
    lua_pop(L, 1);
}

void sandboxOs(lua_State* L)
{
    lua_getglobal(L, "os");
    const int os = lua_gettop(L);
    for (const char* field : {"execute", "exit", "getenv", "setlocale", "tmpname"})
    {
        const std::string name = std::string("os.") + field;
        refuse(L, os, field, name.c_str());
    }
    lua_pushcfunction(L, sandboxedRemove);
    lua_setfield(L, os, "remove");
    lua_pushcfunction(L, sandboxedRename);
    lua_setfield(L, os, "rename");
    lua_pop(L, 1);
}

void sandboxPackage(lua_State* L)
{
    lua_getglobal(L, "package");
    const int package = lua_gettop(L);
    refuse(L, package, "loadlib", "package.loadlib");
    // The preload table's loader stays; the file and C loaders go.
    lua_getfield(L, package, "loaders");
    lua_createtable(L, 2, 0);
    lua_rawgeti(L, -2, 1);
    lua_rawseti(L, -2, 1);
    lua_pushcfunction(L, storageSearcher);
    lua_rawseti(L, -2, 2);
    lua_setfield(L, package, "loaders");
    lua_pop(L, 1);
    lua_pushliteral(L, "");
    lua_setfield(L, package, "cpath");
    lua_pop(L, 1);
}

}  // namespace

void openSandboxedLibraries(lua_State* L)
{
    openLibrary(L, luaopen_base, "");
    openLibrary(L, luaopen_package, LUA_LOADLIBNAME);
    openLibrary(L, luaopen_table, LUA_TABLIBNAME);
    openLibrary(L, luaopen_io, LUA_IOLIBNAME);
    openLibrary(L, luaopen_os, LUA_OSLIBNAME);
    openLibrary(L, luaopen_string, LUA_STRLIBNAME);
    openLibrary(L, luaopen_math, LUA_MATHLIBNAME);
    openLibrary(L, luaopen_debug, LUA_DBLIBNAME);
    sandboxBase(L);
    sandboxIo(L);
    sandboxOs(L);
    sandboxPackage(L);
}

bool isScriptStorage(int32_t storage, bool writes)
{
    if (writes)
        return isWritableStorage(storage);
    for (file::StorageType readable : kReadable)
        if (storage == readable)
            return true;
    return false;
}

int refuseScriptStorage(lua_State* L, const char* function, int32_t storage)
{
    return luaL_error(L, "%s: storage %d is no storage scripts may use", function, int(storage));
}

bool resolveScriptPath(const char* fullPath, bool writes, file::StorageType& storage, file::Path& relative)
{
    if (!fullPath || fullPath[0] != '/')
        return false;
    size_t best = 0;
    file::StorageType found = file::stUnknown;
    for (file::StorageType candidate : kReadable)
    {
        const char* root = file::getStorageRoot(candidate);
        const size_t length = root ? strlen(root) : 0;
        if (length > best && strncmp(fullPath, root, length) == 0 && fullPath[length] == '/')
        {
            best = length;
            found = candidate;
        }
    }
    if (found == file::stUnknown || !isScriptStorage(found, writes))
        return false;
    relative = fullPath + best + 1;
    file::Path full;
    // The storages' own checks: no ".." segment, no storage without a folder.
    if (relative.length() == 0 || !file::getFullPath(found, relative.c_str(), full))
        return false;
    storage = found;
    return true;
}
}  // namespace luaZyr
