/*
 * Turns a destination into a list of points and moves a unit along it. goTo asks the path finder,
 * adjusts both ends of the answer to the exact positions and starts the first segment; advance
 * then carries the position from point to point by mIndex and mProgress and hands it to the owner.
 * When the search is put off, the unit stands still until a later goTo. A replay fills the same
 * state from recorded cells without searching. Living paths are kept in one list, through which
 * forgetObject clears pointers to an object that goes away.
 */
#include "gameplay/pathfinder/UnitPath.h"

#include "common/config/Config.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/pathfinder/PathFinder.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// The "pathfinding" settings of the attack config; null without them.
plist::Elem pathfindingSettings()
{
    plist::Element* root = config::getConfigByName("attack");
    return root ? plist::getElem(root, "pathfinding") : plist::Elem();
}

gameAPI::StarBase* attackBase()
{
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    return base && base->getMode() == gameAPI::StarBase::modeAttack ? base : nullptr;
}

// Every living path, for the end of a scene object they may point at.
std::vector<UnitPath*> gLivePaths;

float squaredDistance(const Vec2& a, const Vec2& b)
{
    const Vec2 d = a - b;
    return d.x * d.x + d.y * d.y;
}
}  // namespace

UnitPath::UnitPath(const Vec2& position, float speed, int32_t attackRange, int32_t walkerType, GameLuaObject* owner)
    : mPosition(position), mSpeed(speed), mWalkerType(walkerType), mRange(float(attackRange)), mOwner(owner)
{
    gLivePaths.push_back(this);
    if (plist::Elem settings = pathfindingSettings())
    {
        mWayProgressionCoef = plist::getFloat(plist::getElem(settings, "way_progression_coef"), 0.0f);
        mAttackerFactor = plist::getFloat(plist::getElem(settings, "attacker_factor"), 0.0f);
    }
}

// Swaps in the last entry, which keeps the removal short; nothing relies on the list's order.
UnitPath::~UnitPath()
{
    auto it = std::find(gLivePaths.begin(), gLivePaths.end(), this);
    if (it != gLivePaths.end())
    {
        *it = gLivePaths.back();
        gLivePaths.pop_back();
    }
}

// Has to run before an object goes: paths hold raw pointers, and moveOwner would write through a
// dead owner.
void UnitPath::forgetObject(const GameLuaObject* object)
{
    for (UnitPath* path : gLivePaths)
    {
        if (path->mOwner == object)
            path->mOwner = nullptr;
        if (path->mTarget == object)
            path->mTarget = nullptr;
        if (path->mObstacle == object)
            path->mObstacle = nullptr;
    }
}

int32_t UnitPath::dirFromAngle(float angle)
{
    // Rounds to sixteenths of a turn; the added 4 pi lifts headings down to -4 pi to zero or above
    // before fmod. pi / 2 gives 4, and -pi / 2 gives 12.
    return int32_t(std::fmod(double(angle) + 4.0 * kPi, 2.0 * kPi) / (kPi / 8.0) + 0.5);
}

void UnitPath::setAngle(float angle)
{
    mAngle = angle;
    mDir = dirFromAngle(angle);
}

void UnitPath::setPosition(const Vec2& position)
{
    mPosition = position;
    moveOwner();
}

void UnitPath::moveOwner()
{
    if (mOwner)
        mOwner->getGamePosition()->setPosition(mPosition);
}

void UnitPath::clear()
{
    mIsFinished = 1;
    mResult = 1;
    mMeetsObstacle = 0;
    mObstacle = nullptr;
    // Set so that a repeated goTo to the same spot writes no second stop record.
    mMoveUnlogged = 1;
}

void UnitPath::setStepSpeed(const Vec2& from, const Vec2& to)
{
    // Equal points have no heading and would divide by zero; the old angle and step speed stay.
    if (from == to)
    {
        ZYR_LOG(elError, "s == e, mStepSpeed = %.f, mAngle = %.f, mDir = %u, s=(%.2f,%.2f) e=(%.2f,%.2f)\n",
                double(mStepSpeed), double(mAngle), unsigned(mDir), double(from.x), double(from.y), double(to.x),
                double(to.y));
        return;
    }
    setAngle(std::atan2(to.y - from.y, to.x - from.x));
    // The share of the segment covered per unit of dt: speed 2 on a length of 4 gives 0.5.
    mStepSpeed = mSpeed / (to - from).length();
}

void UnitPath::recordMove(const Vec2* points, int32_t count)
{
    // The record's unsigned field (x 1000) carries the facing angle, which
    // the replay hands back to setFromReplay: taken in [0, 2 pi) so that a
    // heading below the x axis is not cut to 0.
    double angle = std::fmod(double(mAngle), 2.0 * kPi);
    if (angle < 0.0)
        angle += 2.0 * kPi;
    if (gameAPI::StarBase* base = attackBase())
        base->getAttackInfo().unitMove(mUnitID, mPosition, points, count, float(angle));
}

// Returns true when a path was stored or the search was put off, false when the unit is already
// there or no path was found. With mBypassWalls a failed strict search is followed by one that may
// go through walls; if that one is put off, a call with retry goes straight to it.
bool UnitPath::goTo(const Vec2& destination, GameLuaObject* target, bool retry)
{
    if (!retry)
        mSearchedOnce = 0;
    mDestination = destination;
    mTarget = target;
    if (mPosition == destination)
    {
        if (mMoveUnlogged == 0 && mCanWriteToLog && attackBase())
            recordMove(nullptr, 0);
        clear();
        return false;
    }

    // The start cell lies toward the destination; the goal is its cell.
    const int32_t sx = int32_t(destination.x < mPosition.x ? std::floor(mPosition.x) : std::ceil(mPosition.x));
    const int32_t sy = int32_t(destination.y < mPosition.y ? std::floor(mPosition.y) : std::ceil(mPosition.y));
    PathFinder::SearchRequest request;
    request.startX = sx;
    request.startY = sy;
    request.goalX = int32_t(destination.x);
    request.goalY = int32_t(destination.y);
    request.walkerType = mWalkerType;
    request.target = target;
    request.range = mRange;
    request.speed = mSpeed;
    request.dps = mDps;
    request.shootOverWall = mShootOverWall != 0;

    PathFinder::SearchResult found;
    bool fallback = false;
    if (retry && mSearchedOnce)
        fallback = mBypassWalls != 0;
    else
    {
        request.attackerFactor = mAttackerFactor;
        request.wayProgressionCoef = mWayProgressionCoef;
        request.bypassWalls = mBypassWalls != 0;
        request.afterBattle = mAfterBattle != 0;
        found = PathFinder::findPath(request);
        if (found.status != PathFinder::kTryLater)
        {
            // Not set on kTryLater, so the retry repeats the strict search.
            mSearchedOnce = 1;
            fallback = found.status == PathFinder::kNoPath && mBypassWalls;
        }
    }
    if (fallback)
    {
        request.attackerFactor = 1.0f;
        request.wayProgressionCoef = 0.0f;
        request.bypassWalls = false;
        request.afterBattle = false;
        found = PathFinder::findPath(request);
    }

    int32_t status = found.status;
    int32_t n = found.count;
    // One spare for the fix-ups' extra point.
    if (status == PathFinder::kFound && n > kMaxPoints - 1)
    {
        ZYR_LOG_WARNING("Couldn't keep a path of %d points\n", int(n));
        status = PathFinder::kNoPath;
        n = 0;
    }
    mIsFinished = 0;
    mResult = status;
    mMeetsObstacle = found.meetsObstacle ? 1 : 0;
    mObstacle = found.obstacle;
    // The old points stay in place, but advance holds the position while mResult is kTryLater.
    if (status == PathFinder::kTryLater)
        return true;

    // Room for the fix-ups' extra point, so that the list is allocated once.
    mPoints.reserve(size_t(n) + 1);
    mPoints.assign(found.points, found.points + n);
    if (n > 0)
    {
        // More than 0.1 away, the first point gives way to the real position; a lone point is kept
        // as the end of a segment instead. Either this or the later push_back can add a point, not
        // both.
        if (squaredDistance(mPoints[0], mPosition) > 0.01f)
        {
            if (n >= 2)
                mPoints[0] = mPosition;
            else
                mPoints.insert(mPoints.begin(), mPosition);
        }
        n = int32_t(mPoints.size());
        // A path cut short by range ends a cell or more away and keeps its end.
        if (n >= 2 && squaredDistance(mPoints.back(), destination) < 1.0f)
            mPoints.back() = destination;
        else if (n == 1)
        {
            const float d = squaredDistance(mPoints[0], destination);
            if (d > 0.1f && d < 1.0f)
                mPoints.push_back(destination);
        }
        n = int32_t(mPoints.size());
    }
    mIndex = 0;
    mProgress = 0.0f;
    if (status == PathFinder::kNoPath)
        return false;

    if (n >= 2)
        setStepSpeed(mPosition, mPoints[1]);
    else if (n == 1)
    {
        // The lone point is at most 0.1 away here, as a farther one got the position put before
        // it.
        mPosition = mPoints[0];
        moveOwner();
    }
    if (n <= 1)
    {
        mIsFinished = 1;
        setAngle(std::atan2(destination.y - float(sy), destination.x - float(sx)));
    }
    // Release comes before marking: if both are the same cell, it stays marked.
    PathFinder::markCell(mPosition, false);
    if (n > 0)
        PathFinder::markCell(mPoints.back(), true);
    if (n > 0 && attackBase())
    {
        if (mCanWriteToLog)
            recordMove(mPoints.data(), n);
        mMoveUnlogged = 0;
    }
    return true;
}

bool UnitPath::goToTarget(GameLuaObject* object)
{
    if (!object)
        return false;
    const UpdateLogic* logic = object->getLogic();
    Vec2 destination;
    if (logic && (logic->getLogicType() == UpdateLogic::ltUnit || logic->getLogicType() == UpdateLogic::ltHero))
        destination = object->getCenterPosition();
    else
    {
        // A size 2 object at (6, 1) is approached at (7, 2).
        const Vec2 first = object->getPosition();
        const float half = float(object->getSize()) * 0.5f;
        destination = Vec2(first.x + half, first.y + half);
    }
    return goTo(destination, object, false);
}

Vec2 UnitPath::advance(float dt)
{
    if (mResult == PathFinder::kTryLater)
        return mPosition;
    const int32_t n = int32_t(mPoints.size());
    if (!mIsFinished)
    {
        mProgress += dt * mStepSpeed;
        if (mProgress >= 1.0f)
        {
            mProgress -= 1.0f;
            mIndex += 1;
            // No segment starts at the last point: with 3 points, mIndex 2 ends the walk.
            if (mIndex < n - 1)
                setStepSpeed(mPosition, mPoints[size_t(mIndex + 1)]);
            else
                mIsFinished = 1;
        }
    }
    if (n > 0)
    {
        const int32_t i = mIndex < n ? mIndex : n - 1;
        if (mIsFinished)
            mPosition = mPoints[size_t(i)];
        else if (i < n - 1)
            mPosition = mPoints[size_t(i)] + (mPoints[size_t(i + 1)] - mPoints[size_t(i)]) * mProgress;
        moveOwner();
    }
    return mPosition;
}

// Takes count pairs of x and y from cells; advance then walks them as usual. The bytes hold whole
// cells, so the exact end comes in lastPoint.
void UnitPath::setFromReplay(const Vec2& position, const Vec2& lastPoint, const int8_t* cells, int32_t count,
                             float angle)
{
    mPosition = position;
    mTarget = nullptr;
    if (count < 0 || (count > 0 && !cells))
        count = 0;
    if (count > kMaxPoints)
    {
        ZYR_LOG_ERROR("Fail to replay a path of %d cells: %d kept\n", int(count), int(kMaxPoints));
        count = kMaxPoints;
    }
    mPoints.clear();
    mPoints.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        mPoints.emplace_back(float(cells[2 * i]), float(cells[2 * i + 1]));
    if (!mPoints.empty())
        mPoints.back() = lastPoint;
    mIndex = 0;
    mProgress = 0.0f;
    mIsFinished = 0;
    mResult = 1;
    mMeetsObstacle = 0;
    mObstacle = nullptr;
    if (mPoints.size() < 2)
    {
        mIsFinished = 1;
        setAngle(angle);
        return;
    }
    // When the first step leads to the truncated position, as from (3.6, 2) to (3, 2), the exact
    // position is used, since equal points would set no step speed.
    const Vec2 truncated(float(int32_t(position.x)), float(int32_t(position.y)));
    setStepSpeed(mPoints[1] == truncated ? position : truncated, mPoints[1]);
}

// Any missing entry leaves the coefficient as it was.
void UnitPath::updateWayProgressionCoef(const char* name)
{
    if (!name || !*name)
        return;
    plist::Elem settings = pathfindingSettings();
    plist::Elem named = settings ? plist::getElem(settings, name) : plist::Elem();
    plist::Elem value = named ? plist::getElem(named, "way_progression_coef") : plist::Elem();
    if (value)
        mWayProgressionCoef = plist::getFloat(value, mWayProgressionCoef);
}

// Counts the 2 x 2 cells from (x, y): (3, 4) also changes (4, 4), (3, 5) and (4, 5).
void UnitPath::setWallTargetsNumAt(int32_t x, int32_t y, bool add)
{
    PathFinder::addWallTarget(x, y, add);
    PathFinder::addWallTarget(x + 1, y, add);
    PathFinder::addWallTarget(x, y + 1, add);
    PathFinder::addWallTarget(x + 1, y + 1, add);
}
