// The script API of game sounds and sound affectors. A game sound's script
// object does not own it; a sound affector's holds one reference, dropped
// when the script object is collected.

#include "game/GameSound/GameSound.h"
#include "game/GameSound/GameSoundTemplate.h"
#include "lua/LuaZyrEngineExport.h"
#include "lua/LuaZyrEngineExportFamilies.h"

#include <new>

ZYR_LUA_LIVE_CLASS(GameSound::Affector, "GameSoundAffector")
ZYR_LUA_LIVE_CLASS(GameSound, "GameSound")

namespace
{
// The body of a sound affector's script object: it holds one reference,
// dropped once, by Lua's collection or by a script's own "__gc" call before
// it; the object is refused from then on.
struct SoundAffectorContainer : luaZyr::LiveContainer
{
    explicit SoundAffectorContainer(GameSound::Affector* affector)
        : LiveContainer(affector, affector->getScriptSerial())
    {
    }
    void release() override
    {
        if (mReleased)
            return;
        mReleased = true;
        static_cast<GameSound::Affector*>(mPointer)->release();
    }
    const char* goneReason() const override { return mReleased ? "it was released" : LiveContainer::goneReason(); }
    bool mReleased = false;
};
}  // namespace

int luaZyr::toLua(lua_State* L, GameSound::Affector* affector)
{
    if (!affector)
    {
        lua_pushnil(L);
        return 1;
    }
    affector->addRef();
    new (lua_newuserdata(L, sizeof(SoundAffectorContainer))) SoundAffectorContainer(affector);
    LuaType<GameSound::Affector>::luaClass().setMetatable(L);
    return 1;
}

namespace luaZyrEngineExport
{
namespace
{
using luaZyr::fromLua;
using luaZyr::luaSelf;
using luaZyr::toLua;

using Affector = GameSound::Affector;

// The answer of a getter called on the class table.
int pushNil(lua_State* L)
{
    lua_pushnil(L);
    return 1;
}

// ---- Sound affectors -------------------------------------------------------------

// A new copy, held by its script object alone.
int affector_clone(lua_State* L)
{
    const Affector* self = luaSelf<Affector>(L);
    if (!self)
        return pushNil(L);
    Affector* copy = self->clone();
    toLua(L, copy);
    if (copy)
        copy->release();
    return 1;
}

const luaL_Reg kAffectorMethods[] = {
    {"clone", affector_clone},
};

// ---- Game sounds -----------------------------------------------------------------

int gameSound_play(lua_State* L)
{
    GameSound* self = luaSelf<GameSound>(L);
    return toLua(L, self && GameSound::play(self));
}

int gameSound_stop(lua_State* L)
{
    GameSound* self = luaSelf<GameSound>(L);
    return toLua(L, self && GameSound::stop(self));
}

int gameSound_isPlaying(lua_State* L)
{
    const GameSound* self = luaSelf<GameSound>(L);
    return toLua(L, self && self->getState() == GameSound::sPlaying);
}

int gameSound_isLoop(lua_State* L)
{
    const GameSound* self = luaSelf<GameSound>(L);
    return toLua(L, self && self->isLooping());
}

int gameSound_setLoop(lua_State* L)
{
    GameSound* self = luaSelf<GameSound>(L);
    const bool on = fromLua<bool>(L, 2);
    return toLua(L, self && self->setLoop(on));
}

int gameSound_getPosition(lua_State* L)
{
    const GameSound* self = luaSelf<GameSound>(L);
    return self ? toLua(L, self->getPosition()) : pushNil(L);
}

int gameSound_setPosition(lua_State* L)
{
    GameSound* self = luaSelf<GameSound>(L);
    const Vec2 position = fromLua<Vec2>(L, 2);
    return toLua(L, self && self->setPosition(position));
}

int gameSound_setSpeed(lua_State* L)
{
    GameSound* self = luaSelf<GameSound>(L);
    const float speed = fromLua<float>(L, 2);
    return toLua(L, self && self->setSpeed(speed));
}

int gameSound_setVolume(lua_State* L)
{
    GameSound* self = luaSelf<GameSound>(L);
    const float volume = fromLua<float>(L, 2);
    return toLua(L, self && self->setVolume(volume));
}

// The sound takes its own reference on the affector.
int gameSound_addAffector(lua_State* L)
{
    GameSound* self = luaSelf<GameSound>(L);
    Affector* affector = fromLua<Affector*>(L, 2);
    return toLua(L, self && affector && GameSound::addAffector(self, affector));
}

const luaL_Reg kGameSoundMethods[] = {
    {"play", gameSound_play},
    {"stop", gameSound_stop},
    {"isPlaying", gameSound_isPlaying},
    {"isLoop", gameSound_isLoop},
    {"setLoop", gameSound_setLoop},
    {"getPosition", gameSound_getPosition},
    {"setPosition", gameSound_setPosition},
    {"setSpeed", gameSound_setSpeed},
    {"setVolume", gameSound_setVolume},
    {"addAffector", gameSound_addAffector},
};

// ---- Global functions ------------------------------------------------------------

// Plays and lets go: the active list holds the only reference.
int gameSound_playByName(lua_State* L)
{
    const char* name = fromLua<const char*>(L, 1);
    return toLua(L, name && GameSound::playByName(name, nullptr));
}

// A new instance, not playing, with one reference for the caller.
int gameSound_create(lua_State* L)
{
    const char* name = fromLua<const char*>(L, 1);
    return toLua(L, name ? GameSound::create(name, nullptr) : nullptr);
}

int gameSound_remove(lua_State* L)
{
    if (GameSound* sound = fromLua<GameSound*>(L, 1))
        GameSound::remove(sound);
    return 0;
}

int gameSound_removeAll(lua_State*)
{
    GameSound::removeAll();
    return 0;
}

int gameSoundTemplate_preloadByName(lua_State* L)
{
    const char* name = fromLua<const char*>(L, 1);
    const bool deferred = fromLua<bool>(L, 2);
    return toLua(L, name && GameSoundTemplate::preloadByName(name, deferred));
}

const luaL_Reg kGameSoundFunctions[] = {
    {"GameSound_play", gameSound_playByName},
    {"GameSound_create", gameSound_create},
    {"GameSound_remove", gameSound_remove},
    {"GameSound_removeAll", gameSound_removeAll},
    {"GameSoundTemplate_preloadByName", gameSoundTemplate_preloadByName},
};
}  // namespace

void addSoundBindings()
{
    luaZyr::addLuaClass<Affector>(kAffectorMethods);
    luaZyr::addLuaClass<GameSound>(kGameSoundMethods);
    luaZyr::addLuaFunctions(kGameSoundFunctions);
}

const char* getGameSoundAffectorMetatableName()
{
    return luaZyr::LuaType<Affector>::luaClass().getMetatableName();
}

const char* getGameSoundMetatableName()
{
    return luaZyr::LuaType<GameSound>::luaClass().getMetatableName();
}
}  // namespace luaZyrEngineExport
