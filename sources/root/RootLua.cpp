// The root's global script functions: the two e-mails, opening an address,
// leaving, and a few questions about the process.
#include "core/PlatformCallbacks.h"
#include "lua/LuaZyrPrivate.h"
#include "media/sound/SoundManager.h"
#include "root/Root.h"
#include "root/RootMail.h"
#include "tools/texture_cache/TextureCache.h"

namespace
{
using luaZyr::fromLua;
using luaZyr::toLua;

// Lives outside the Lua state, so creating a new state does not reset it.
bool gNewSessionAnswered = false;

// The root:: prefix is needed: the plain name would find this wrapper instead of the root's
// function.
int sendSupportEmail(lua_State* L)
{
    root::sendSupportEmail(fromLua<int>(L, 1), fromLua<const char*>(L, 2));
    return 0;
}

int sendCorporationReportEmail(lua_State* L)
{
    root::sendCorporationReportEmail(fromLua<const char*>(L, 1), fromLua<const char*>(L, 2),
                                     fromLua<const char*>(L, 3));
    return 0;
}

// Called without an address, it does nothing and raises no script error.
int openURL(lua_State* L)
{
    if (const char* address = fromLua<const char*>(L, 1))
        platform::openURL(address);
    return 0;
}

int exitGame(lua_State*)
{
    platform::exitApplication();
    return 0;
}

int isFirstGameLaunch(lua_State* L)
{
    return toLua(L, root::isFirstGameLaunch());
}

// True once per process, whatever restarts the session.
int isNewGameSession(lua_State* L)
{
    // The old value is read before the flag is set, so the first caller gets true and later ones
    // false.
    const bool first = !gNewSessionAnswered;
    gNewSessionAnswered = true;
    return toLua(L, first);
}

// The manager must exist and also report itself ready.
int isSoundSystemValid(lua_State* L)
{
    return toLua(L, SoundManager::get() != nullptr && SoundManager::isReady());
}

int isUseTopBarForWebVersion(lua_State* L)
{
    return toLua(L, false);
}

int resetTextureCache(lua_State*)
{
    texture_cache::clear();
    return 0;
}

// The analytics vendor's events are not sent: the arguments are read only.
int logFirebaseEvent(lua_State* L)
{
    for (int i = 1; i <= 4; ++i)
        (void)fromLua<const char*>(L, i);
    return 0;
}

// The names on the left are what scripts call, so renaming one breaks the scripts that use it. The
// two mail functions have no root_ prefix.
const luaL_Reg kFunctions[] = {
    {"sendSupportEmail", sendSupportEmail},
    {"sendCorporationReportEmail", sendCorporationReportEmail},
    {"root_openURL", openURL},
    {"root_exit", exitGame},
    {"root_isFirstGameLaunch", isFirstGameLaunch},
    {"root_isNewGameSession", isNewGameSession},
    {"root_isSoundSystemValid", isSoundSystemValid},
    {"root_isUseTopBarForWebVersion", isUseTopBarForWebVersion},
    {"root_resetTextureCache", resetTextureCache},
    {"root_logFirebaseEvent", logFirebaseEvent},
};

// A static object: its constructor hands over the registration before main runs.
const luaZyr::LuaBindings gBindings([] { luaZyr::addLuaFunctions(kFunctions); });
}  // namespace

namespace root
{
// Empty on purpose: a call to it makes the linker keep this object file when it comes from a
// static library, and gBindings with it.
void linkScriptFunctions() {}
}  // namespace root
