#pragma once

#include "affectors/PooledAffector.h"
#include "affectors/SceneRef.h"
#include "graphics/2d/GameSprite.h"
#include "math/Vec2.h"

#include <cstdint>

class GameSpriteTemplate;

// Affectors that spawn sprites from a template (not owned) while their window
// is active; the spawned game sprites are on their own. An interval of 0 or
// less would spawn without end: one sprite a step then, reported once.

// Leaves a trail: the sprites go between the last emission point and the
// sprite's centre, several in a long step, each every interval + r x spread
// (r from affector_random::unit), on layer trunc(y) + offset + 1000.
class EmitterAffector : public PooledAffector<EmitterAffector, TimeRangeAffector>
{
public:
    EmitterAffector(const TimeRange& range, GameSpriteTemplate* spriteTemplate, float interval, float intervalSpread,
                    int16_t layerOffset)
        : PooledAffector(range), mTemplate(spriteTemplate), mInterval(interval), mIntervalSpread(intervalSpread),
          mLayerOffset(layerOffset)
    {
    }
    bool update(GameSprite* gameSprite, float dt) override;

private:
    float drawInterval() const;

    GameSpriteTemplate* mTemplate;
    float mInterval;
    float mIntervalSpread;
    float mCurrentInterval = 0;
    float mAccumulated = 0;
    Vec2 mLastPoint;
    bool mFirstFrame = true;
    int16_t mLayerOffset;
    bool mReported = false;
};

// Spawns at random points of a rectangle around the sprite's centre, or a
// scene object's, every math::randomFloatRange(minimum, minimum + spread).
// Without follow each sprite gets math::randomInt(layer, layer + spread)
// and angle + math::randomFloat x angle spread; with follow it is glued, at
// its offset, to the object (layer offset `layer`) or to this sprite and its
// layer, for the follow window. A negative layer spread is taken as 0, with
// a warning.
class RectEmitterAffector : public PooledAffector<RectEmitterAffector, TimeRangeAffector>
{
public:
    struct Params
    {
        float minimumInterval = 0;
        float intervalSpread = 0;
        Vec2 offset;
        Vec2 size;
        int32_t layer = 0;
        int16_t layerSpread = 0;
        float angle = 0;
        float angleSpread = 0;
        GameLuaObject* object = nullptr;  // followed, or the anchor
        float followStart = 0;
        float followEnd = 0;
        bool follow = false;
    };

    RectEmitterAffector(const TimeRange& range, GameSpriteTemplate* spriteTemplate, const Params& params);
    bool update(GameSprite* gameSprite, float dt) override;

private:
    float drawInterval() const;
    void emit(Sprite& emitter);

    GameSpriteTemplate* mTemplate;
    float mMinimumInterval;
    float mIntervalSpread;
    float mCurrentInterval;
    float mAccumulated = 0;
    Vec2 mOffset;
    Vec2 mSize;
    int32_t mLayer;
    int16_t mLayerSpread;
    float mAngle;
    float mAngleSpread;
    SceneRef mObject;
    float mFollowStart;
    float mFollowEnd;
    bool mFollow;
    bool mReported = false;
};
