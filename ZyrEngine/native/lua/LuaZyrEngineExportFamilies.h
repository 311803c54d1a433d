#pragma once

// The families of the engine's script API that live in sources of their own;
// the export unit's one static initialiser adds them in publication order.
namespace luaZyrEngineExport
{
// The resource loader's constants and functions, textures, materials and
// their functions (Sprite_adjustColor among them), then sprites and
// animated sprites.
void addGraphicsBindings();
// Every UI prop class, with the button and text constants.
void addUIPropBindings();
// UIListener, UIElement_create and the UI element class with its prop
// accessors.
void addUIElementBindings();
// The shaker and game-sprite functions, sprite affectors, game sprites and
// sprite templates, and the template functions.
void addGameSpriteBindings();
// The sound affectors and game sounds, and the game-sound functions.
void addSoundBindings();
// The language constants and the localisation functions.
void addLocalizationBindings();
// The server-answer statuses, Response and the server-time functions.
void addServerAnswerBindings();
// The device scores, the local notification, the consent flags and questions.
void addDeviceBindings();
// The account's id.
void addAccountBindings();
// The video statuses and the application's flags.
void addAppFlagBindings();
// The engine's version, the game-service functions and the case functions.
void addLastServiceBindings();
}  // namespace luaZyrEngineExport
