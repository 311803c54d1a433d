/*
 * Lets scripts switch and query the mute state, which lives in GameSound and not here. gBindings
 * is constructed during static initialization and ties the class to its method table;
 * linkSoundBindings gives other code a symbol to refer to, so that the linker keeps that object.
 */
#include "tools/lua_support/SoundManagerHelper.h"

#include "game/GameSound/GameSound.h"
#include "lua/LuaZyrPrivate.h"

namespace
{
// A class without objects; the methods ignore their first argument.
luaZyr::LuaClass& soundManagerHelperClass()
{
    // Built on first use, so it exists whenever gBindings needs it.
    static luaZyr::LuaClass sClass("SoundManagerHelper");
    return sClass;
}

int soundManagerHelper_mute(lua_State*)
{
    GameSound::mute();
    return 0;
}

int soundManagerHelper_unmute(lua_State*)
{
    GameSound::unmute();
    return 0;
}

int soundManagerHelper_isMute(lua_State* L)
{
    return luaZyr::toLua(L, GameSound::isMute());
}

const luaL_Reg kMethods[] = {
    {"mute", soundManagerHelper_mute},
    {"unmute", soundManagerHelper_unmute},
    {"isMute", soundManagerHelper_isMute},
};

const luaZyr::LuaBindings gBindings([] {
    luaZyr::addLuaClass(soundManagerHelperClass(), kMethods, uint32_t(std::size(kMethods)));
});
}  // namespace

namespace lua_support
{
void linkSoundBindings() {}
}  // namespace lua_support
