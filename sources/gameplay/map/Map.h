#pragma once

#include "core/plist/PlistAccess.h"
#include "gameplay/map/MapCoords.h"
#include "math/Vec2.h"

#include <cstdint>
#include <vector>

class GameLuaObject;
class Sprite;

namespace gameAPI
{
class Building;
}

// The star base's ground: the cell grid's operations and conversions, the
// map description, the scene object queue and factory, and the tile
// pictures. The grid itself is the path finder's.
namespace map
{
constexpr int32_t kMapWidth = 84;
constexpr int32_t kMapHeight = 84;
// Cells in which anything may be established, on both axes.
constexpr int32_t kFirstBuildableCell = 6;
constexpr int32_t kLastBuildableCell = 77;
// The whole map picture, in pixels.
constexpr float kWorldWidth = 6144.0f;
constexpr float kWorldHeight = 3601.0f;
// Half width and half height of a cell's diamond, and the picture's origin.
constexpr float kCellHalfWidth = 35.4717f;
constexpr float kCellHalfHeight = 20.503145f;
constexpr float kOriginX = 177.8868f;
constexpr float kOriginY = 1784.0251f;
// Tile sprites per surface kind, at most.
constexpr uint32_t kMaxTileSprites = 32;
constexpr int32_t kSpaceSurface = 5;
constexpr int32_t kNumSurfaces = 6;

inline int32_t toServerCoord(int32_t c)
{
    return c - 2;
}

// ---- Conversions
Vec2 cellToPos(const Vec2& cell);
// With `withCamera` the screen point is first shifted by the 2D view's
// position less half the screen.
Vec2 posToCell(const Vec2& pos, bool withCamera = false);
Vec2 scaleCellToMap(const Vec2& vector);
Vec2 getCellSizes();
Vec2 getMapSize();
Vec2 getWorldSize();

// ---- Cells (the footprint's first cell, truncated; n x n cells)
bool isCellFree(const Vec2& cell);
bool canEstablishRect(const Vec2& cell, const Vec2& size);
bool canEstablishSquare(const Vec2& cell, int32_t n);
void fillCellsWithObject(const Vec2& cell, int32_t n, GameLuaObject* object);
void releaseCellsWithObject(const Vec2& cell, int32_t n);
void fillCellsWithWeight(const Vec2& cell, int32_t n, float weight, GameLuaObject* object);
void releaseCellsWithWeight(const Vec2& cell, int32_t n);
void fillCellsWithObjectType(const Vec2& cell, int32_t n, int32_t type);
GameLuaObject* getObjectAt(int32_t x, int32_t y);
bool isCellOutOfSpace(const Vec2& cell);

// ---- Space platforms: the cells of a space base are usable only under one
// Inside cells 6..77, no corner of the footprint on a platform, and with
// `checkConnection` every platform there is joined to the new one side to
// side (at one platform's width) through the others.
bool canEstablishPlatform(const Vec2& cell, int32_t n, bool checkConnection);
// The cells carry the platform; usable (walkable and buildable) once the
// platform is built, or at once in an attack or replay. A cell that another
// platform holds keeps it, reported.
void fillCellsWithSpacePlatform(const Vec2& cell, int32_t n, GameLuaObject* platform);
void releaseCellsWithSpacePlatform(const Vec2& cell, int32_t n);
// None, reported, outside the grid.
GameLuaObject* getSpacePlatformAt(int32_t x, int32_t y);
// The first cell of every platform, found on the lattice of its size from cell 6 (rows outer).
std::vector<Vec2> getPlatforms();
// Where a wandering unit heads next: a random cell on a random edge of a
// ground base, or a random cell of a random platform of a space base ((0, 0)
// without platforms).
Vec2 getUnitLastJourneyDestination();
// Only one coordinate outside: that one goes to the nearest edge; the
// result is also written back.
Vec2 clampToGrid(Vec2& cell);

// ---- The module
// Creates the scene queue.
void init();
// Replaces the map description with the file's; a missing file is logged.
void loadFromPlist(const char* path, int32_t storage);
plist::Elem getLoadedInfo();
// Destroys the scene queue and frees the description.
void shutdown();

// A new scene object bound to the Lua object "LuaCreateGameObject" makes
// for `name`, in the scene queue; null when the queue refuses it.
GameLuaObject* createGameObject(const char* name);
// The scene queue's objects.
GameLuaObject** getGameObjects(int32_t& count);
void destroyGameObject(GameLuaObject* object);
// Hands the object its building under the building's class.
void bindBuilding(GameLuaObject* object, gameAPI::Building* building);

// The base's surface kind's tiles; false without a description or when a
// tile is missing.
bool createSprites();
bool createTileSprites(int32_t kind);
void destroySprites();
const std::vector<Sprite*>& getTileSprites();
}  // namespace map
