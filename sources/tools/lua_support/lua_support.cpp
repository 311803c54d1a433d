/*
 * Gives scripts the MusicManager class and two global functions for a game_tools flag. The static
 * gBindings holds the registration, so nothing here has to be called to set it up, only linked in.
 * Methods called with a colon read their arguments from index 2, while the global functions start
 * at 1.
 */
#include "tools/lua_support/lua_support.h"

#include "lua/LuaZyrPrivate.h"
#include "media/music/music.h"
#include "tools/game_tools/GameTools.h"
#include "tools/musicManager/musicManager.h"

namespace
{
using luaZyr::fromLua;
using luaZyr::toLua;

// A class without objects: scripts call MusicManager:method(...), and every
// method ignores its first argument.
luaZyr::LuaClass& musicManagerClass()
{
    // Built at first use, so it exists whenever the registration asks for it, whatever the order
    // of static initialisation.
    static luaZyr::LuaClass sClass("MusicManager");
    return sClass;
}

int musicManager_getVolume(lua_State* L)
{
    return toLua(L, musicManager::getVolume());
}

int musicManager_mute(lua_State* L)
{
    musicManager::mute();
    // The script receives the number 0 as a result; setPaused, by contrast, returns no value.
    return toLua(L, 0);
}

int musicManager_unmute(lua_State* L)
{
    musicManager::unmute();
    return toLua(L, 0);
}

int musicManager_playTemp(lua_State* L)
{
    const char* track = fromLua<const char*>(L, 2);
    const bool loop = fromLua<bool>(L, 3);
    // A missing name is stopped here with a warning, so a script's nil does not reach the null
    // check in musicManager::playTemp.
    if (track)
        musicManager::playTemp(track, loop);
    else
        ZYR_LOG_WARNING("MusicManager:playTemp: no track name given\n");
    return toLua(L, 0);
}

int musicManager_isPaused(lua_State* L)
{
    return toLua(L, music::isPaused());
}

int musicManager_setPaused(lua_State* L)
{
    music::setPaused(fromLua<bool>(L, 2));
    return 0;
}

const luaL_Reg kMusicManagerMethods[] = {
    {"getVolume", musicManager_getVolume}, {"mute", musicManager_mute},         {"unmute", musicManager_unmute},
    {"playTemp", musicManager_playTemp},   {"isPaused", musicManager_isPaused}, {"setPaused", musicManager_setPaused},
};

int game_tools_setWantToOpenAttackSpaceMapPopup(lua_State* L)
{
    game_tools::setWantToOpenAttackSpaceMapPopup(fromLua<bool>(L, 1));
    return 0;
}

int game_tools_getWantToOpenAttackSpaceMapPopup(lua_State* L)
{
    return toLua(L, game_tools::takeWantToOpenAttackSpaceMapPopup());
}

const luaL_Reg kFunctions[] = {
    {"game_tools_setWantToOpenAttackSpaceMapPopup", game_tools_setWantToOpenAttackSpaceMapPopup},
    {"game_tools_getWantToOpenAttackSpaceMapPopup", game_tools_getWantToOpenAttackSpaceMapPopup},
};

const luaZyr::LuaBindings gBindings([] {
    luaZyr::addLuaClass(musicManagerClass(), kMusicManagerMethods, uint32_t(std::size(kMusicManagerMethods)));
    luaZyr::addLuaFunctions(kFunctions);
});
}  // namespace

namespace lua_support
{
// A linker may leave out a library's object file that nobody refers to, and gBindings with it; a
// call to this symbol keeps both.
void linkMusicBindings() {}
}  // namespace lua_support
