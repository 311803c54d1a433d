/*
 * Gives a sprite a shader info whose colours can be adjusted, reusing the one it has so that
 * repeated adjustments reach the same object.
 */
#include "ui/elems/props/SpriteColorMatrix.h"

#include "core/Assert.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/Sprite.h"

SpriteShaderInfo* getSpriteColorMatrix(Sprite* sprite)
{
    if (!ZYR_CHECK(sprite))
        return nullptr;
    SpriteShaderInfo* info = sprite->getShaderInfo();
    if (info && info->getKind() == SpriteShaderInfo::kColorMatrix)
        return info;
    // obtain logs when the shader set is missing.
    SSISpriteColorMatrix* matrix = SSISpriteColorMatrix::obtain();
    if (!matrix)
        return nullptr;
    sprite->setShaderInfo(matrix);
    // Gives up the reference from obtain(); the returned pointer is borrowed from the sprite.
    matrix->release();
    return matrix;
}
