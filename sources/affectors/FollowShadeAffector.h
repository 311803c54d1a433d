#pragma once

#include "affectors/SceneRef.h"
#include "graphics/2d/GameSprite.h"
#include "math/Vec2.h"

#include <cstdint>
#include <vector>

class AnimSprite;
class GameLuaObject;

// One recorded step of the owner: where it was (scene point plus the
// shade's offset), the layer the shade takes there and the animation the
// owner showed.
struct ShadeWaypoint
{
    Vec2 position;
    int32_t layer = 0;           // the owner's sprite layer - 1
    int32_t framesStorage = -1;  // the owner's frames storage then
};

// Makes the game sprite's animated sprite a shade of a unit or hero: every
// 0.1 s the owner's place and animation are recorded, and the shade walks
// that path behind it at its own speed, taking each waypoint's animation
// and layer as it reaches it. Once the owner dies (or ends) recording stops
// and the shade finishes the path it has. Never a prototype: it cannot be
// cloned.
class FollowShadeAffector : public TimeRangeAffector
{
public:
    static constexpr float kSampleInterval = 0.1f;  // seconds between waypoints
    // Health at or below this counts as dead.
    static constexpr float kDeadHealth = 0.001f;

    // Null (reported) when the owner is no scene object whose logic is a
    // unit or a hero logic.
    static FollowShadeAffector* create(const TimeRange& range, AnimSprite* target, const Vec2& speed,
                                       GameLuaObject* owner, const Vec2& offset);

    ~FollowShadeAffector() override = default;

    void release() override;
    bool update(GameSprite* gameSprite, float dt) override;
    // Reported; answers null, which every caller of clone skips.
    GameSprite::Affector* clone() override;

    // Appends the owner's present waypoint while the target is set.
    void sample();

    // ---- Read by tests.
    const AnimSprite* getTarget() const { return mTargetAnimSprite; }
    // Waypoints still ahead of the shade, the current one first.
    uint32_t getNumWaypointsAhead() const;
    const ShadeWaypoint& getWaypointAhead(uint32_t i) const { return mWaypoints[size_t(mIndex) + i]; }
    const Vec2& getShadeCentre() const { return mCentre; }
    // Waypoints kept, walked ones included.
    uint32_t getNumWaypointsKept() const { return uint32_t(mWaypoints.size()); }

private:
    FollowShadeAffector(const TimeRange& range, AnimSprite* target, const Vec2& speed, GameLuaObject* owner,
                        const Vec2& offset);

    // Whether the owner still records: its logic alive, healthy, with sprites.
    void checkOwner();
    // Takes the game sprite's sprite as the shade and copies the target's
    // look onto it; false (reported) when it cannot.
    bool takeShade(GameSprite* gameSprite);
    void walk(float dt);
    // Waypoints behind the current one are never read again; dropping them
    // keeps a long-lived owner's list short.
    void dropPassedWaypoints();

    AnimSprite* mTargetAnimSprite;  // the owner's sprite; null once the owner is dead; not owned
    Vec2 mSpeed;                    // scene units per second along x and y
    AnimSprite* mShade = nullptr;   // the game sprite's own sprite, from the first use on
    Vec2 mOffset;                   // added to every recorded point
    std::vector<ShadeWaypoint> mWaypoints;
    float mSampleTimer = 0;  // seconds until the next waypoint
    int32_t mIndex = -1;     // the waypoint walked to; -1 before the first active step
    Vec2 mCentre;            // the shade's centre as last placed
    SceneRef mOwner;
};
