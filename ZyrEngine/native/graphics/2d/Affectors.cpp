#include "graphics/2d/Affectors.h"

#include "graphics/2d/Sprite.h"

void AlphaAffector::apply(Sprite& sprite, float alpha)
{
    sprite.setAlpha(alpha);
}

void ScaleAffector::apply(Sprite& sprite, const Vec2& scale)
{
    sprite.setScale(scale);
}

void RotateAffector::apply(Sprite& sprite, float angle)
{
    sprite.setAngle(angle);
}
