#pragma once

#include "math/Vec2.h"
#include "root/Root.h"

#include <cstdint>

namespace gameAPI
{
class Building;
class Decoration;
class Garbage;
class StarBase;
}

// The game script host: between the engine's events and the game scripts
// ("scripts/GameLogic.lua" and what it loads). It starts the scripts once a
// requested base has arrived and the application is active, lets them load
// the base's resources, and makes the scene ready. Main thread only.
namespace game
{
// The profile root's current base, or null.
gameAPI::StarBase* getStarBase();
// The same; a base must be loaded.
gameAPI::StarBase& getStarBaseRef();
bool isInited();

// Subscribes to the base's arrival (event 130), then asks the profile root
// for the own base of that kind; true when the request was posted.
bool requestOwnStarBase(int32_t kind);
// The next base's arrival (event 130) runs the game start; every script
// request of a base subscribes so before it posts.
void listenForStarBase();
// A base to attack (a search without a player id); the loading time-out of
// the last attack scene goes with it as "after_download_content", once.
bool requestStarBaseForAttack(const char* playerId, bool withReinforcement, bool isEvent);

// The game start: events, "scripts/GameLogic.lua" and "GameLogicInit", the
// download check; `mode` is the loaded base's.
void init(int32_t mode);
// Asks the scripts whether the base needs downloads; without, they load its
// resources and event 76 ends the load.
void downloadCheck();
// Event 76 with 0: the loaded scene is ready (nothing before init). An
// attack scene that took longer than "game.max_loading_time" (60 s without
// it) to load with its battle timer on is not made ready: the main page is
// entered again and the time-out is kept for the next attack request.
void onSceneLoaded();
// The loading time-out, cleared by the reading; the own base's request
// clears it too.
bool takeLoadingTimedOut();
// The scene object of a building, bound and established at the building's
// cell; false (logged, the object destroyed) when it cannot stand there.
bool createBuildingMapObject(gameAPI::Building* building);
// The same for a garbage object and a decoration, bound through the scene
// object's "setStarbaseObjectAPI"; the caller deletes one that cannot stand.
bool createGarbageMapObject(gameAPI::Garbage* garbage);
bool createBaseObjectMapObject(gameAPI::Decoration* decoration);
// Whether a decoration of `type` can stand at `cell` on its footprint of the
// type table, with the same check and log line as the scene object's; asked
// before anything is spent or sent for a new one.
bool canDecorationStand(int32_t type, const Vec2& cell);
// Script "gameUpdate", once per frame: the camera, then the input.
void update(float dt);
// The touch input's pre-builder mode, and that mode with a building chosen
// to place.
bool editorIsPrebuilderMode();
bool editorIsPlacingBuilding();
// Script "gameStartListenInput": map touches (event 128) reach the touch
// input from now on; fires event 142.
void startListenInput();
// Script "gameShutdown": unloads the scene and clears initialised.
void shutdown();
// Script "toggleSpaceStarBase": the loaded own base in its other form
// (ground or space) without a request: the scene is ended, the base
// stopped and switched, and a new game start follows (event 149, then 130);
// the profile root points the actions at the form's path.
bool reset();
// The next game start on a ground base with a space part enters the space
// part (a restart from the own space base); consumed by that start.
void setReenterSpaceBase();
// The scripts' wish for the space part: the next game start on a ground
// base with a space part enters it and clears the wish.
void setDesiredSpaceStarBaseOnNextLoad();
bool isDesiredSpaceStarBaseOnNextLoad();

void onEvent(unsigned char id, void* data);

// The chat rooms as the game uses them.
constexpr int32_t kChatRoomGlobal = 0;
constexpr int32_t kChatRoomCorporation = 1;
constexpr int32_t kChatRoomTournament = 2;
constexpr int32_t kChatRoomCorporationDonate = 3;
// With the chat connected: the corporation's room and its donation room
// ("%s@%s" and "donate_%s@%s" in the group-chat domain) joined, or both set
// empty without a corporation; then "onCorporationChanged".
void joinChatRooms();
// The player's chosen country, else the detected one; "" without a base.
const char* getPlayerCountryCode();

// "game_setCanReceiveDownloadSize": the size of a content size query goes to
// the script function "luaOnGotDownloadContentSize", or to none.
void setCanReceiveDownloadSize(bool receive);
// The time factor of the game-time queues (10, 11, 12, 13, 14 and 16).
void setGameSpeed(int32_t factor);

// The step lists of the game start, the scene-ready step and the shutdown;
// modules not yet part of the game are absent from them.
root::StepList initSteps();
root::StepList sceneLoadedSteps();
root::StepList shutdownSteps();
// Told of every step just before it runs; null stops the trace.
void setStepObserver(root::StepObserver observer);

// The metatable name of the main page's script class ("luaL_BasePage").
const char* getBasePageMetatableName();
}  // namespace game
