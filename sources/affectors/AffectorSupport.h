#pragma once

#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/Map.h"
#include "graphics/2d/GameSprite.h"
#include "graphics/2d/Sprite.h"
#include "math/Vec2.h"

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

inline Vec2 lerp(const Vec2& a, const Vec2& b, float t)
{
    return a + (b - a) * t;
}

// Logs that a kind's scene object or position record has ended; the
// affector then ends too.
void reportTargetGone(const char* kind);
}  // namespace affector_support
