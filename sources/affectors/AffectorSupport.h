#pragma once

#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/Map.h"
#include "graphics/2d/GameSprite.h"
#include "graphics/2d/Sprite.h"
#include "math/Vec2.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// What the kinds share: positions are sprite centres in scene coordinates.
namespace affector_support
{
// The game sprite's sprite through its checked accessor; null without one.
inline Sprite* spriteOf(GameSprite* gameSprite)
{
    return gameSprite ? gameSprite->getSprite() : nullptr;
}

inline Vec2 centreOf(const Sprite& sprite)
{
    return sprite.getCenter();
}

// Places the sprite's centre at `centre`.
inline void placeCentre(Sprite& sprite, const Vec2& centre)
{
    sprite.setPosition(centre - sprite.getSize() * 0.5f);
}

// A scene object's centre in cells, on the scene.
inline Vec2 sceneCentreOf(const GameLuaObject& object)
{
    return map::cellToPos(object.getCenterPosition());
}

// The layer `offset` past `base`, held within the int range: both may come
// from a script.
inline int32_t offsetLayer(int64_t base, int64_t offset)
{
    return int32_t(std::clamp<int64_t>(base + offset, INT32_MIN, INT32_MAX));
}

// The layer of a sprite whose centre is at height `y` (its whole part, plus
// 1000) and `offset`: a sprite lower on the scene is drawn over. A height
// that is not a number counts as 0, one far off the scene as its limit.
inline int32_t layerAtHeight(float y, int32_t offset)
{
    constexpr float kLimit = float(1 << 30);
    const float whole = std::isnan(y) ? 0.0f : std::trunc(std::clamp(y, -kLimit, kLimit));
    return offsetLayer(int64_t(whole) + 1000, offset);
}

inline Vec2 lerp(const Vec2& a, const Vec2& b, float t)
{
    return a + (b - a) * t;
}

// Logs that a kind's scene object or position record has ended; the
// affector then ends too.
void reportTargetGone(const char* kind);
}  // namespace affector_support
