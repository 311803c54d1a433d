#pragma once

#include "math/Vec2.h"

#include <cstdint>

class GameLuaObject;
struct InputEvent;

// The touch input on the map: turns the main page's map touches (event 128)
// into picks, selections, drags and placements of scene objects, and hands
// what it does not keep to the camera. It tells the scripts through the
// scene objects' Lua methods and sends nothing to the server itself.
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

// Release, move or begin by the record's kind; then the camera gets the
// record unless the drag or the pre-builder kept it. The record's counts
// come from the platform and are clamped to 0..10 before any position is read.
void onTouch(const InputEvent& record);
// Every value back to its start; the scene's start, game reset and shutdown.
void reset();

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
