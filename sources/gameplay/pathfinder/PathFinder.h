#pragma once

#include "gameplay/pathfinder/Grid.h"
#include "math/Vec2.h"

#include <cstdint>

class GameLuaObject;

// The owner of the base's one grid: created at game start, destroyed at
// reset and shutdown. The cell operations of the map read and write it.
// Besides the grid it answers the battle's searches and geometric queries.
namespace PathFinder
{
// Who walks: which cells it may enter and which costs apply.
enum WalkerType : int32_t
{
    kDefaulWalker = 0,    // walkable cells, diagonals, wall costs
    kFlyWalker = 1,       // every cell on ground; platforms or walkable cells in space
    kCivilianWalker = 2,  // walkable cells, no wall costs
    kRoboMineWalker = 3,  // every cell, no diagonals, wall costs
    kHeroDefencer = 4,    // walkable cells, no wall costs, no wall check
};

// Search answers.
enum Status : int32_t
{
    kNoPath = 0,
    kFound = 1,
    kTryLater = 2,  // the frame's search time is spent
};

// The frame's search time (seconds) past which searches wait for the next frame.
constexpr double kFrameBudget = 0.01;
// A budget at or below this disables the limit.
constexpr double kBudgetFloor = 0.00001;

struct SearchRequest
{
    int32_t startX = 0;
    int32_t startY = 0;
    int32_t goalX = 0;
    int32_t goalY = 0;
    int32_t walkerType = kDefaulWalker;
    GameLuaObject* target = nullptr;  // may be none
    float range = 0.0f;               // attack range, cells
    float speed = 1.0f;               // cells per second
    float dps = 1.0f;
    float attackerFactor = 1.0f;
    float wayProgressionCoef = 0.0f;
    bool shootOverWall = false;
    bool bypassWalls = false;
    bool afterBattle = false;
};

struct SearchResult
{
    int32_t status = kNoPath;
    bool meetsObstacle = false;
    GameLuaObject* obstacle = nullptr;
    // The path from the start cell, in the finder's own buffer: valid until
    // the next search. Sized for the whole grid, so it never overflows.
    const Vec2* points = nullptr;
    int32_t count = 0;
};

// Replaces any grid that still exists; registers the frame callback that
// resets the search time when the root queue exists.
void create(int32_t width, int32_t height, bool isSpace);
void destroy();
// The grid, or null between destroy and create.
Grid* getGrid();

// The cheapest path from start to goal, in time; with a target the path is
// cut where the target (or a wall in the way) comes within range.
SearchResult findPath(const SearchRequest& request);

// The frame's search budget (seconds); tests change it.
void setFrameBudget(double seconds);
double getFrameBudget();
// Search time spent this frame, seconds.
double getFrameTime();
// The per-frame callback: the new frame has spent nothing yet.
void resetFrameTime(float dt = 0.0f);

// ---- Geometric queries
// The object's cell nearest to `p` that blocks walking (its centre cell for
// units and heroes).
Vec2 closestPointOfTarget(GameLuaObject* object, const Vec2& p);
// A cell with weight above 1 on the way from `from` (the end not sampled),
// other than the ignored object's.
bool isLineBlocked(const Vec2& from, const Vec2& to, GameLuaObject* ignored);
bool targetInRange(GameLuaObject* object, const Vec2& p, bool ignoreLineOfSight, float range);
// The nearest wall on the chosen lines through `p`: its scene object, or null.
GameLuaObject* findClosestWallOnAttackLines(const Vec2& p, bool lowerY, bool higherY, bool lowerX, bool higherX);
// How far one can walk from `from` toward `to` along the dominant axis.
Vec2 getLastWalkablePos(const Vec2& from, const Vec2& to, bool throughObjects);
// A cell that attackers may shoot at: a blocking cell, or a living hero pad.
bool isCellAttackable(int32_t x, int32_t y);

// ---- Destination marks and wall targets
void markCell(const Vec2& p, bool add);
// 0 for a point outside the marks.
int8_t getMark(const Vec2& p);
// One cell; outside the grid ignored.
void addWallTarget(int32_t x, int32_t y, bool add);
}  // namespace PathFinder
