#pragma once

#include "math/Vec2.h"

#include <cstdint>

class GameLuaObject;
struct InputEvent;

// The touch input on the map: turns the main page's map touches (event 128)
// into picks, selections, drags and placements of scene objects, and hands
// what it does not keep to the camera. It tells the scripts through the
// scene objects' Lua methods and sends nothing to the server itself.
namespace techs_logic
{
class TeleportUpdateLogic;
}

namespace input_manager
{
// Squared screen distance (points) a drag must pass before the object moves.
constexpr float kDragStartDistanceSq = 1521.0f;  // 39 points
// Two releases on one object at most this far apart are a double tap.
constexpr double kDoubleTapMs = 200.0;
// Dragged and pre-builder cells stay inside the buildable area.
constexpr int32_t kFirstDragCell = 6;
constexpr int32_t kDragAreaEnd = 78;  // a footprint of n cells starts at most at 78 - n
constexpr int32_t kLastPrebuilderCell = 74;
// The cells of one record's changed touches, at most.
constexpr uint32_t kMaxTouchCells = 12;
// An attack finger held longer than this spawns a burst every interval.
constexpr float kHoldThreshold = 0.3f;
constexpr float kBurstInterval = 0.1f;
// Spawn types: unit types below 100, the special army, heroes from 1000
// (1000 + hero type), choosing space spawn zones.
constexpr int32_t kMaxUnitSpawnType = 100;
constexpr int32_t kSpecialArmySpawn = 101;
constexpr int32_t kFirstHeroSpawn = 1000;
constexpr int32_t kSpawnZones = 5000;
constexpr int32_t kLastHeroType = 2;
// An aimed technology is let go once the finger moves this far (points).
constexpr float kTechCancelDistance = 20.0f;
// The technology that shows the headquarters' range while chosen.
constexpr int32_t kHQRangeTech = 6;

// Release, move or begin by the record's kind; then the camera gets the
// record unless the drag or the pre-builder kept it. The record's counts
// come from the platform and are clamped to 0..10 before any position is read.
void onTouch(const InputEvent& record);
// Every value back to its start; the scene's start, game reset and shutdown.
void reset();
// Once a frame after the camera: hold-to-spawn bursts and the robomine's path.
void update(float dt);

// ---- The attack side: spawns and aiming, told to the scripts' globals.
// Refusals ("spawnUnitEmptyUnitGroups", "spawnUnitWrongPlace",
// "spawnUnitWrongState", "useTechEmptyTechGroups") come once per touch.
void spawnUnit(int32_t unitType, const Vec2& cell, bool release);
// The special army `army` (the mercenaries) around the cell.
void spawnSpecialUnits(const Vec2& cell, int32_t army);
void spawnHero(int32_t heroType, const Vec2& cell);
// The places of a special army's units; -1 (reported) without any.
int32_t getSpecialArmyPlaces(int32_t army);
// The cell itself when free, else the first of its twelve neighbours that
// is free and open to the places, else (off a space base) the first free
// one, else (for a spawn with places) a free cell of a teleport zone; false
// when none is.
bool findSpawnCell(Vec2& cell, int32_t places);
// Closed cells (the base's, unless a teleport zone with room for the
// places opens them) are refused, then the search runs; the teleport that
// accepted the cell goes to `teleport`. A refusal tells the wrong-place
// message, or the teleport's lack of room.
bool checkSpawnCell(Vec2& cell, int32_t places, techs_logic::TeleportUpdateLogic** teleport = nullptr);
void useTech(int32_t techType, const Vec2& scenePoint);
void setSpawnType(int32_t type);
int32_t getSpawnType();
// Also tells "setHQRangeEnabled" whether the type shows the range.
void setTechType(int32_t type);
int32_t getTechType();
bool isTouchActive();
bool isSpawnArmed();
bool isTechArmed();
bool isRobominePathShown();

// Puts the previous selection back or establishes it, then selects `object`
// (null deselects).
void selectObject(GameLuaObject* object);
GameLuaObject* getSelectedObject();
// Forgets the selection and the last tapped object when they are `object`;
// every scene object tells this as it ends.
void onObjectDestroyed(GameLuaObject* object);

// The object a release at scene point `point` picks: among the objects whose
// "getInside" answers true, other objects before space platforms, then the
// nearest centre (the first found wins a tie). Null when none.
GameLuaObject* pick(const Vec2& point);

bool isDragging();
bool isDragStarted();
bool isPrebuilderMode();
void setPrebuilderMode();
// Pre-builder mode with an editor scroll element chosen.
bool isBuilderMode();
void selectScrollElem(int32_t element);
Vec2 getPrebuilderCell();
}  // namespace input_manager
