/*
 * Writes each interpolated value to its sprite; the base template's update calls these while the
 * window runs.
 */
#include "graphics/2d/Affectors.h"

#include "graphics/2d/Sprite.h"

void LinearAlphaAffector::apply(Sprite& sprite, float alpha)
{
    sprite.setAlpha(alpha);
}

void LinearScaleAffector::apply(Sprite& sprite, const Vec2& scale)
{
    sprite.setScale(scale);
}

void LinearRotateAffector::apply(Sprite& sprite, float angle)
{
    sprite.setAngle(angle);
}
