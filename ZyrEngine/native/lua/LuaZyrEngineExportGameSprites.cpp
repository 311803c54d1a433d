// The script API of short-lived effects: the screen shaker, game sprites and
// their affectors, and the sprite templates that scripts register and then
// instantiate. Every script object is a non-owning pointer; a game sprite
// goes when its update queue drops it, a template when it is removed, an
// affector when its owner releases it. Their script objects are refused once
// the object is gone.

#include "game/shaker/Shaker.h"
#include "graphics/2d/GameSprite.h"
#include "graphics/2d/GameSpriteTemplate.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "lua/LuaZyrEngineExport.h"
#include "lua/LuaZyrEngineExportFamilies.h"

#include <cstdint>

ZYR_LUA_LIVE_CLASS(GameSprite::Affector, "GameSpriteAffector")
ZYR_LUA_LIVE_CLASS(GameSprite, "GameSprite")
ZYR_LUA_LIVE_CLASS(GameSpriteTemplate, "GameSpriteTemplate")
ZYR_LUA_CLASS(GameSprite::Listener, "GameSpriteListener")

namespace luaZyrEngineExport
{
namespace
{
using luaZyr::fromLua;
using luaZyr::luaSelf;
using luaZyr::toLua;

using Affector = GameSprite::Affector;

// What the creators of this API ask for: the game sprite owns its sprite and
// runs in the game sprites' default queue.
constexpr uint8_t kOwnSprite = GAME_SPRITE_FLAG_DESTROY_SPRITE;
constexpr int32_t kDefaultQueue = -1;

// The answer of a getter called on the class table.
int pushNil(lua_State* L)
{
    lua_pushnil(L);
    return 1;
}

// ---- Shaker ----------------------------------------------------------------------

int shaker_init(lua_State* L)
{
    shaker::init(uint32_t(fromLua<int>(L, 1)));
    return 0;
}

// A time, step or amplitude not above 0 (NaN included) is reported and
// starts nothing: the shaker takes such values for a fault of its own.
int shaker_start(lua_State* L)
{
    const float time = fromLua<float>(L, 1);
    const float step = fromLua<float>(L, 2);
    const float amplitude = fromLua<float>(L, 3);
    const float fade = fromLua<float>(L, 4);
    if (ZYR_CHECK(time > 0 && step > 0 && amplitude > 0))
        shaker::start(time, step, amplitude, fade);
    return 0;
}

int shaker_stop(lua_State*)
{
    shaker::stop();
    return 0;
}

// ---- Game sprite functions -------------------------------------------------------

int GameSprite_createFromSprite(lua_State* L)
{
    Sprite* sprite = fromLua<Sprite*>(L, 1);
    // The new game sprite would own the sprite and destroy it when it goes,
    // under the game sprite or the owner that already has it.
    if (!sprite || refusedGameSpriteOf(sprite, "GameSprite_createFromSprite"))
        return toLua(L, static_cast<GameSprite*>(nullptr));
    return toLua(L, GameSprite::createFromSprite(sprite, kOwnSprite, nullptr, kDefaultQueue));
}

int GameSprite_remove(lua_State* L)
{
    if (GameSprite* gameSprite = fromLua<GameSprite*>(L, 1))
        gameSprite->remove();
    return 0;
}

const luaL_Reg kGameSpriteFunctions[] = {
    {"shaker_init", shaker_init},
    {"shaker_start", shaker_start},
    {"shaker_stop", shaker_stop},
    {"GameSprite_createFromSprite", GameSprite_createFromSprite},
    {"GameSprite_remove", GameSprite_remove},
};

// ---- Sprite affectors ------------------------------------------------------------

// The affector of a method; null on the class table.
Affector* affectorSelf(lua_State* L)
{
    return luaSelf<Affector>(L);
}

// The affector's step on a game sprite; an affector is never run without one.
int affector_update(lua_State* L)
{
    Affector* self = affectorSelf(L);
    GameSprite* gameSprite = fromLua<GameSprite*>(L, 2);
    const float dt = fromLua<float>(L, 3);
    return toLua(L, self && gameSprite && self->update(gameSprite, dt));
}

int affector_clone(lua_State* L)
{
    Affector* self = affectorSelf(L);
    return self ? toLua(L, self->clone()) : pushNil(L);
}

const luaL_Reg kAffectorMethods[] = {
    {"update", affector_update},
    {"clone", affector_clone},
};

// ---- Game sprites ------------------------------------------------------------------
// The game sprite reports use after GameSprite_remove itself and goes on with
// what it holds.

GameSprite* gameSpriteSelf(lua_State* L)
{
    return luaSelf<GameSprite>(L);
}

int gameSprite_getSprite(lua_State* L)
{
    const GameSprite* self = gameSpriteSelf(L);
    return self ? toLua(L, self->getSprite()) : pushNil(L);
}

int gameSprite_getElapsedTime(lua_State* L)
{
    const GameSprite* self = gameSpriteSelf(L);
    return self ? toLua(L, self->getElapsedTime()) : pushNil(L);
}

int gameSprite_getUID(lua_State* L)
{
    const GameSprite* self = gameSpriteSelf(L);
    return self ? toLua(L, self->getUID()) : pushNil(L);
}

// The flags are a byte: higher bits are dropped.
int gameSprite_setFlag(lua_State* L)
{
    GameSprite* self = gameSpriteSelf(L);
    const int flag = fromLua<int>(L, 2);
    const bool on = fromLua<bool>(L, 3);
    if (self)
        self->setFlag(uint8_t(flag), on);
    return 0;
}

int gameSprite_pause(lua_State* L)
{
    if (GameSprite* self = gameSpriteSelf(L))
        self->pause();
    return 0;
}

int gameSprite_isPaused(lua_State* L)
{
    const GameSprite* self = gameSpriteSelf(L);
    return toLua(L, self && self->isPaused());
}

int gameSprite_play(lua_State* L)
{
    if (GameSprite* self = gameSpriteSelf(L))
        self->play();
    return 0;
}

int gameSprite_getPosition(lua_State* L)
{
    const GameSprite* self = gameSpriteSelf(L);
    return self ? toLua(L, self->getPosition()) : pushNil(L);
}

int gameSprite_setPosition(lua_State* L)
{
    GameSprite* self = gameSpriteSelf(L);
    const Vec2 position = fromLua<Vec2>(L, 2);
    if (self)
        self->setPosition(position);
    return 0;
}

// The game sprite takes the affector: it keeps it or releases it.
int gameSprite_addAffector(lua_State* L)
{
    GameSprite* self = gameSpriteSelf(L);
    Affector* affector = fromLua<Affector*>(L, 2);
    return toLua(L, self && affector && self->addAffector(affector));
}

int gameSprite_clearAffectors(lua_State* L)
{
    if (GameSprite* self = gameSpriteSelf(L))
        self->clearAffectors();
    return 0;
}

// Only script objects of a class declared as a game-sprite listener are
// taken; nil clears the listener, anything else is reported and clears it too.
int gameSprite_setListener(lua_State* L)
{
    GameSprite* self = gameSpriteSelf(L);
    GameSprite::Listener* listener = fromLua<GameSprite::Listener*>(L, 2);
    if (self)
        self->setListener(listener);
    return 0;
}

const luaL_Reg kGameSpriteMethods[] = {
    {"getSprite", gameSprite_getSprite},
    {"getElapsedTime", gameSprite_getElapsedTime},
    {"getUID", gameSprite_getUID},
    {"setFlag", gameSprite_setFlag},
    {"pause", gameSprite_pause},
    {"isPaused", gameSprite_isPaused},
    {"play", gameSprite_play},
    {"getPosition", gameSprite_getPosition},
    {"setPosition", gameSprite_setPosition},
    {"addAffector", gameSprite_addAffector},
    {"clearAffectors", gameSprite_clearAffectors},
    {"setListener", gameSprite_setListener},
};

// ---- Sprite templates --------------------------------------------------------------

GameSpriteTemplate* templateSelf(lua_State* L)
{
    return luaSelf<GameSpriteTemplate>(L);
}

// Argument 1 is the class table or any template.
int template_get(lua_State* L)
{
    (void)templateSelf(L);
    return toLua(L, GameSpriteTemplate::get(fromLua<const char*>(L, 2)));
}

int template_obtain(lua_State* L)
{
    const GameSpriteTemplate* self = templateSelf(L);
    return self ? toLua(L, self->obtain()) : pushNil(L);
}

int template_getName(lua_State* L)
{
    const GameSpriteTemplate* self = templateSelf(L);
    return self ? toLua(L, self->getName()) : pushNil(L);
}

// The template takes a reference on the material.
int template_addMaterial(lua_State* L)
{
    GameSpriteTemplate* self = templateSelf(L);
    Material* material = fromLua<Material*>(L, 2);
    return toLua(L, self && self->addMaterial(material));
}

int template_addAnimFrame(lua_State* L)
{
    GameSpriteTemplate* self = templateSelf(L);
    const int slot = fromLua<int>(L, 2);
    return toLua(L, self && self->addAnimFrame(slot));
}

int template_setAnimFrameRate(lua_State* L)
{
    GameSpriteTemplate* self = templateSelf(L);
    const int rate = fromLua<int>(L, 2);
    if (self)
        self->setAnimFrameRate(rate);
    return 0;
}

int template_setSpriteFlags(lua_State* L)
{
    GameSpriteTemplate* self = templateSelf(L);
    const unsigned short flags = fromLua<unsigned short>(L, 2);
    if (self)
        self->setSpriteFlags(flags);
    return 0;
}

int template_setQueue(lua_State* L)
{
    GameSpriteTemplate* self = templateSelf(L);
    const int queue = fromLua<int>(L, 2);
    if (self)
        self->setQueue(queue);
    return 0;
}

// The template owns an affector it takes, as the prototype of the clones
// that each game sprite it makes gets.
int template_addAffector(lua_State* L)
{
    GameSpriteTemplate* self = templateSelf(L);
    Affector* affector = fromLua<Affector*>(L, 2);
    return toLua(L, self && self->addAffector(affector));
}

const luaL_Reg kTemplateMethods[] = {
    {"get", template_get},
    {"obtain", template_obtain},
    {"getName", template_getName},
    {"addMaterial", template_addMaterial},
    {"addAnimFrame", template_addAnimFrame},
    {"setAnimFrameRate", template_setAnimFrameRate},
    {"setSpriteFlags", template_setSpriteFlags},
    {"setQueue", template_setQueue},
    {"addAffector", template_addAffector},
};

// ---- Template functions ------------------------------------------------------------

int GameSpriteTemplate_create(lua_State* L)
{
    const char* name = fromLua<const char*>(L, 1);
    const short layer = fromLua<short>(L, 2);
    return toLua(L, GameSpriteTemplate::create(name, layer, kOwnSprite, kDefaultQueue));
}

int GameSpriteTemplate_remove(lua_State* L)
{
    if (GameSpriteTemplate* gameSpriteTemplate = fromLua<GameSpriteTemplate*>(L, 1))
        GameSpriteTemplate::remove(gameSpriteTemplate);
    return 0;
}

int GameSpriteTemplate_removeAll(lua_State*)
{
    GameSpriteTemplate::removeAll();
    return 0;
}

const luaL_Reg kTemplateFunctions[] = {
    {"GameSpriteTemplate_create", GameSpriteTemplate_create},
    {"GameSpriteTemplate_remove", GameSpriteTemplate_remove},
    {"GameSpriteTemplate_removeAll", GameSpriteTemplate_removeAll},
};
}  // namespace

void addGameSpriteBindings()
{
    luaZyr::addLuaFunctions(kGameSpriteFunctions);
    luaZyr::addLuaClass<Affector>(kAffectorMethods);
    luaZyr::addLuaClass<GameSprite>(kGameSpriteMethods);
    luaZyr::addLuaClass<GameSpriteTemplate>(kTemplateMethods);
    luaZyr::addLuaFunctions(kTemplateFunctions);
}

const char* getGameSpriteAffectorMetatableName()
{
    return luaZyr::LuaType<Affector>::luaClass().getMetatableName();
}

const char* getGameSpriteMetatableName()
{
    return luaZyr::LuaType<GameSprite>::luaClass().getMetatableName();
}

const char* getGameSpriteTemplateMetatableName()
{
    return luaZyr::LuaType<GameSpriteTemplate>::luaClass().getMetatableName();
}
}  // namespace luaZyrEngineExport
