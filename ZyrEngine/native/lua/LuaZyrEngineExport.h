#pragma once

// The engine's own script API: property lists, files and time, the resource
// loader, textures, materials, sprites, the UI props, game sounds and localisation (and the classes
// other binding units push or test).

#include "core/Time.h"
#include "core/plist/PlistAccess.h"
#include "game/GameSound/GameSound.h"
#include "graphics/2d/GameSprite.h"
#include "lua/LuaZyrPrivate.h"
#include "ui/elems/UIElement.h"

class AnimSprite;
class Material;
class Sprite;
class GameSpriteTemplate;
class Texture;
class UIElement;
class UIPBar;
class UIPButton;
class UIPClipRect;
class UIPImage;
class UIPScaledBg;
class UIPScreenResizable;
class UIPScroller;
class UIPSlider;
class UIPText;
class UIPTextEdit;
class UIPTouchWall;

ZYR_LUA_TYPE(plist::Elem)
// Every Elem a unit pushes becomes a script object that knows when its
// element ends: from then on it reads as an invalid element.
template <>
int luaZyr::toLua<plist::Elem>(lua_State* L, const plist::Elem& value);
ZYR_LUA_TYPE(zyr_time::TimeDate)
ZYR_LUA_TYPE(Texture)
ZYR_LUA_TYPE(Material)
ZYR_LUA_TYPE(Sprite)
// A Sprite to every reader of sprites.
ZYR_LUA_TYPE(AnimSprite)
ZYR_LUA_TYPE(GameSound::Affector)
ZYR_LUA_TYPE(GameSound)
ZYR_LUA_TYPE(UIPImage)
ZYR_LUA_TYPE(UIPButton)
ZYR_LUA_TYPE(UIPText)
ZYR_LUA_TYPE(UIPBar)
ZYR_LUA_TYPE(UIPScaledBg)
ZYR_LUA_TYPE(UIPScreenResizable)
ZYR_LUA_TYPE(UIPScroller)
ZYR_LUA_TYPE(UIPSlider)
ZYR_LUA_TYPE(UIPTextEdit)
ZYR_LUA_TYPE(UIPTouchWall)
ZYR_LUA_TYPE(UIPClipRect)
ZYR_LUA_TYPE(UIElement)
// "UIListener": what addListener takes; units that push listeners declare
// their classes as its subclasses.
ZYR_LUA_TYPE(UIElement::Listener)
ZYR_LUA_TYPE(GameSprite::Affector)
ZYR_LUA_TYPE(GameSprite)
ZYR_LUA_TYPE(GameSpriteTemplate)
// Not published: the base of the script classes whose objects
// GameSprite:setListener takes.
ZYR_LUA_TYPE(GameSprite::Listener)

namespace luaZyr
{
// Each script object of a sound affector holds a reference of its own, which
// its finaliser drops.
int toLua(lua_State* L, GameSound::Affector* affector);
}  // namespace luaZyr

namespace luaZyrEngineExport
{
// Does nothing; the host calls it so that a program linking the engine
// library also links this unit and with it the registration of its bindings.
void linkBindings();

// Destroys the property-list roots that scripts made (plist_createNewDict,
// plist_loadFromFile) and never cleared; the host calls it when it closes the
// state, since no script can reach them afterwards.
void destroyScriptRoots();

// Elements that script objects hold handles to (each counted once), until
// the element ends or its last script object is finalised.
size_t getNumHandedOutElements();

// The sprites a script may not destroy or give to a game sprite: one that a
// game sprite holds, and one that an owner outside the scripts keeps (see
// Sprite::keepForOwner). Each answers true for a refused sprite, after one
// warning naming `call`, the script function that asked.
bool refusedScriptDestroy(const Sprite* sprite, const char* call);
bool refusedGameSpriteOf(const Sprite* sprite, const char* call);

// "luaL_Elem".
const char* getElemMetatableName();
// "luaL_TimeDate".
const char* getTimeDateMetatableName();
// "luaL_Texture", "luaL_Material", "luaL_Sprite", "luaL_AnimSprite".
const char* getTextureMetatableName();
const char* getMaterialMetatableName();
const char* getSpriteMetatableName();
const char* getAnimSpriteMetatableName();
// "luaL_GameSoundAffector", "luaL_GameSound".
const char* getGameSoundAffectorMetatableName();
const char* getGameSoundMetatableName();
// "luaL_UIElement", "luaL_UIListener".
const char* getUIElementMetatableName();
const char* getUIListenerMetatableName();
// "luaL_GameSpriteAffector", "luaL_GameSprite", "luaL_GameSpriteTemplate".
const char* getGameSpriteAffectorMetatableName();
const char* getGameSpriteMetatableName();
const char* getGameSpriteTemplateMetatableName();
}  // namespace luaZyrEngineExport
