/*
 * Records where a unit or hero goes as a list of waypoints and walks the game sprite's animated
 * sprite along that list. In an active step checkOwner runs first, since it may clear the target
 * that sample and takeShade read; then come sampling, walking and dropping. The methods meet in
 * mWaypoints and mIndex: sample appends at the end, walk moves the index forward, and
 * dropPassedWaypoints erases in front of it. Sampling needs the target but walking needs only the
 * list, so a cleared target does not stop the shade.
 */
#include "affectors/FollowShadeAffector.h"

#include "affectors/AffectorSupport.h"
#include "affectors/affector_buffer.h"
#include "core/Assert.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "graphics/2d/AnimSprite.h"

#include <cmath>
#include <new>

namespace
{
// The owner's unit or hero logic, or null.
UnitUpdateLogic* unitLogicOf(GameLuaObject* owner)
{
    if (!owner || !owner->getLogic())
        return nullptr;
    const int32_t type = owner->getLogic()->getLogicType();
    if (type != UpdateLogic::ltUnit && type != UpdateLogic::ltHero)
        return nullptr;
    // The cast can still give null when the object is not of the class its type announces; callers
    // treat that like a wrong type.
    return dynamic_cast<UnitUpdateLogic*>(owner->getLogic());
}

// Past this many walked waypoints the list drops them.
constexpr int32_t kDropAfter = 64;
}  // namespace

FollowShadeAffector* FollowShadeAffector::create(const TimeRange& range, AnimSprite* target, const Vec2& speed,
                                                 GameLuaObject* owner, const Vec2& offset)
{
    // The check reports the text of its argument, so the name of this local is part of the report
    // that the tests count.
    GameLuaObject* mOwner = owner;
    if (!ZYR_CHECK(mOwner) || !ZYR_CHECK_TEXT(mOwner->getLogic(), "mOwner->getUpdateLogic()"))
        return nullptr;
    if (!ZYR_CHECK_TEXT(unitLogicOf(mOwner), "mOwner->getUpdateLogic()->getType() == UpdateLogic::LogicType::ltUnit "
                                             "|| mOwner->getUpdateLogic()->getType() == "
                                             "UpdateLogic::LogicType::ltHero"))
        return nullptr;
    // Memory is taken only after the checks, so a refused call has nothing to give back.
    void* memory = affector_buffer::getFromBuffer<FollowShadeAffector>();
    return memory ? new (memory) FollowShadeAffector(range, target, speed, owner, offset) : nullptr;
}

FollowShadeAffector::FollowShadeAffector(const TimeRange& range, AnimSprite* target, const Vec2& speed,
                                         GameLuaObject* owner, const Vec2& offset)
    : TimeRangeAffector(range), mTargetAnimSprite(target), mSpeed(speed), mOffset(offset), mOwner(owner)
{
}

void FollowShadeAffector::release()
{
    // The object was built by placement new in buffer memory, so it goes back there and must not
    // be deleted.
    affector_buffer::returnToBuffer(this);
}

GameSprite::Affector* FollowShadeAffector::clone()
{
    ZYR_REPORT("Clone not implemented!");
    return nullptr;
}

uint32_t FollowShadeAffector::getNumWaypointsAhead() const
{
    // The index rests on the last waypoint after arrival, so a finished path still counts 1: five
    // kept with index 4 give 1.
    return mIndex < 0 ? 0u : uint32_t(mWaypoints.size() - size_t(mIndex));
}

void FollowShadeAffector::sample()
{
    GameLuaObject* owner = mOwner.get();
    if (!mTargetAnimSprite || !owner)
        return;
    mWaypoints.push_back({affector_support::sceneCentreOf(*owner) + mOffset, mTargetAnimSprite->getLayer() - 1,
                          mTargetAnimSprite->getFrameStorageId()});
}

void FollowShadeAffector::checkOwner()
{
    if (!mTargetAnimSprite)
        return;
    GameLuaObject* owner = mOwner.get();
    // An owner that has ended takes its sprite with it.
    if (!owner)
    {
        mTargetAnimSprite = nullptr;
        return;
    }
    UnitUpdateLogic* unit = unitLogicOf(owner);
    if (!unit)
        return;
    // Clearing the target is final, as nothing sets it again: an owner that recovers is not
    // recorded anew.
    if (unit->getHealth() <= kDeadHealth || unit->getState() == UnitUpdateLogic::stateDead ||
        unit->getNumSprites() == 0)
        mTargetAnimSprite = nullptr;
}

bool FollowShadeAffector::takeShade(GameSprite* gameSprite)
{
    if (!ZYR_CHECK(mTargetAnimSprite))
        return false;
    AnimSprite* shade = dynamic_cast<AnimSprite*>(affector_support::spriteOf(gameSprite));
    if (!ZYR_CHECK_TEXT(shade, "dynamic_cast<AnimSprite*>(target->getSprite()) && \"Sprite must be anim!\""))
        return false;
    mShade = shade;
    const AnimSprite& target = *mTargetAnimSprite;
    // The storage must change before the frame is set: frame 2 exists in a storage of three frames
    // but not in one of two.
    shade->changeFrames(target.getFrameStorageId(), false);
    shade->setFlags(target.getFlags());
    shade->setColorARGB(target.getColorARGB());
    shade->setFrame(target.getCurFrame());
    shade->setSize(target.getSize());
    shade->setScale(target.getScale());
    shade->setLayer(target.getLayer() - 1);
    affector_support::placeCentre(*shade, mCentre);
    return true;
}

void FollowShadeAffector::walk(float dt)
{
    if (mIndex < 0 || size_t(mIndex) >= mWaypoints.size())
        return;
    const ShadeWaypoint* w = &mWaypoints[size_t(mIndex)];
    Vec2 d = w->position - mCentre;
    float dist = std::sqrt(d.x * d.x + d.y * d.y);
    Vec2 u = dist > 0 ? d * (1.0f / dist) : d;
    // Each axis has its own speed, weighted by the direction: speed (100, 50) along (0.6, 0.8)
    // gives (60, 40), about 72 units a second. On a waypoint the direction is zero, and so is the
    // step.
    const Vec2 paced(mSpeed.x * u.x, mSpeed.y * u.y);
    float step = std::sqrt(paced.x * paced.x + paced.y * paced.y) * dt;
    while (step >= dist)
    {
        mShade->changeFrames(w->framesStorage, false);
        affector_support::placeCentre(*mShade, w->position);
        mShade->setLayer(w->layer);
        mCentre = w->position;
        // The index never passes the last waypoint, so the walk resumes from there once another is
        // appended.
        if (size_t(mIndex) + 1 >= mWaypoints.size())
            return;
        // What is left of the step carries over, so one long step can pass several waypoints.
        step -= dist;
        ++mIndex;
        w = &mWaypoints[size_t(mIndex)];
        d = w->position - mCentre;
        dist = std::sqrt(d.x * d.x + d.y * d.y);
        u = dist > 0 ? d * (1.0f / dist) : d;
    }
    if (dist > 0 && step < dist)
    {
        mCentre = mCentre + u * step;
        affector_support::placeCentre(*mShade, mCentre);
    }
}

void FollowShadeAffector::dropPassedWaypoints()
{
    if (mIndex < kDropAfter)
        return;
    // The current waypoint moves to the front, hence index 0.
    mWaypoints.erase(mWaypoints.begin(), mWaypoints.begin() + mIndex);
    mIndex = 0;
}

bool FollowShadeAffector::update(GameSprite* gameSprite, float dt)
{
    mTimeRange.update(dt);
    if (!mTimeRange.isActive())
        return !mTimeRange.isFinished();
    checkOwner();
    if (mIndex < 0)
    {
        sample();
        // This same step subtracts dt further down, so adding it here puts the next waypoint a
        // full interval after the first, whatever dt is.
        mSampleTimer = dt + kSampleInterval;
        mIndex = 0;
        GameLuaObject* owner = mOwner.get();
        mCentre = (owner ? affector_support::sceneCentreOf(*owner) : Vec2()) + mOffset;
    }
    if (!mShade && !takeShade(gameSprite))
        return false;
    mSampleTimer -= dt;
    if (mSampleTimer <= 0)
    {
        sample();
        // Adding the interval keeps the overshoot: a timer at -0.02 becomes 0.08, so late steps do
        // not stretch the average spacing.
        mSampleTimer += kSampleInterval;
    }
    walk(dt);
    dropPassedWaypoints();
    return !mTimeRange.isFinished();
}
