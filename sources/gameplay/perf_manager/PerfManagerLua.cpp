// The performance manager's script functions and its "PerfLevel" table.
#include "gameplay/perf_manager/PerfManager.h"

#include "common/content/Content.h"
#include "lua/LuaZyrPrivate.h"

namespace
{
using luaZyr::fromLua;
using luaZyr::toLua;

// The functions here bear the same names as the manager's, so the perf_manager:: qualification is
// what makes them reach the manager. A missing argument arrives as null and gives plNotRated, 3.
int getLevelByName(lua_State* L)
{
    return toLua(L, perf_manager::getLevelByName(fromLua<const char*>(L, 1)));
}

// The manager answers null for a level without a name, such as 3, and the script then gets an
// explicit nil as its one result.
int getNameByLevel(lua_State* L)
{
    const char* name = perf_manager::getLevelName(fromLua<int32_t>(L, 1));
    if (!name)
    {
        lua_pushnil(L);
        return 1;
    }
    return toLua(L, name);
}

// Both answer the lower of the two levels.
int getLevel(lua_State* L)
{
    return toLua(L, perf_manager::getQualityLevel());
}

// This is the one level function that does not take memory into account: with high memory and low
// performance it answers 0, as getLevel does, but with the two swapped it answers 2 and getLevel
// 0.
int getPerfLevel(lua_State* L)
{
    return toLua(L, perf_manager::getPerfLevel());
}

// The manager's text lasts only until its next call, so it is handed to Lua at once.
int getZipNameForCurrentConfiguration(lua_State* L)
{
    return toLua(L, perf_manager::getZipNameForCurrentConfiguration(fromLua<const char*>(L, 1)));
}

int getZipNameForCommonConfiguration(lua_State* L)
{
    return toLua(L, perf_manager::getZipNameForCommonConfiguration(fromLua<const char*>(L, 1)));
}

// Asks the content module directly, so unlike wantZip it neither opens nor queues anything. The
// null check comes first, and a missing name answers false.
int hasZip(lua_State* L)
{
    const char* name = fromLua<const char*>(L, 1);
    return toLua(L, name && content::isDownloaded(name));
}

// False is not a failure: the archive is already downloaded and needs no query.
int wantZip(lua_State* L)
{
    return toLua(L, perf_manager::wantZip(fromLua<const char*>(L, 1)));
}

int wantZipSize(lua_State* L)
{
    return toLua(L, perf_manager::wantZipSize(fromLua<const char*>(L, 1)));
}

int needDownload(lua_State* L)
{
    return toLua(L, perf_manager::needDownload());
}

// The result says only whether the query was started; its outcome comes later with event 139.
int queryContent(lua_State* L)
{
    return toLua(L, perf_manager::queryContent());
}

// With an empty list event 143 is fired before this returns, so a script must be ready for it
// before calling.
int queryContentSize(lua_State* L)
{
    return toLua(L, perf_manager::queryContentSize());
}

int openZipIfNotOpen(lua_State* L)
{
    return toLua(L, perf_manager::openZipIfNotOpen(fromLua<const char*>(L, 1)));
}

int getStartedContentName(lua_State* L)
{
    return toLua(L, perf_manager::kStarterName);
}

// Returning 0 tells Lua that there are no results on the stack.
int clearZipSizeQueue(lua_State*)
{
    perf_manager::clearZipSizeQueue();
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"perf_manager_getLevelByName", getLevelByName},
    {"perf_manager_getNameByLevel", getNameByLevel},
    {"perf_manager_getMemLevel", getLevel},
    {"perf_manager_getPerfLevel", getPerfLevel},
    {"perf_manager_getLevel", getLevel},
    {"perf_manager_getZipNameForCurrentConfiguration", getZipNameForCurrentConfiguration},
    {"perf_manager_getZipNameForCommonConfiguration", getZipNameForCommonConfiguration},
    {"perf_manager_hasZip", hasZip},
    {"perf_manager_wantZip", wantZip},
    {"perf_manager_wantZipSize", wantZipSize},
    {"perf_manager_needDownload", needDownload},
    {"perf_manager_queryContent", queryContent},
    {"perf_manager_queryContentSize", queryContentSize},
    {"perf_manager_openZipIfNotOpen", openZipIfNotOpen},
    {"perf_manager_getStartedContentName", getStartedContentName},
    {"perf_manager_clearZipSizeQueue", clearZipSizeQueue},
};

// There is no entry for plNotRated, so a script that looks up an unknown level name gets 3, which
// matches none of these.
const luaZyr::LuaConstant kPerfLevels[] = {
    {"low", perf_manager::plLow},
    {"med", perf_manager::plMed},
    {"high", perf_manager::plHigh},
};

// The constructor of this object does the registration during static initialisation, before any
// script state is created.
const luaZyr::LuaBindings gBindings([] {
    luaZyr::addLuaFunctions(kFunctions);
    luaZyr::addLuaConstants("PerfLevel", kPerfLevels);
});
}  // namespace

namespace perf_manager
{
// The empty body is enough: a call to it makes the linker keep this object file, and with it
// gBindings, when the code comes from a static library.
void linkScriptFunctions() {}
}  // namespace perf_manager
