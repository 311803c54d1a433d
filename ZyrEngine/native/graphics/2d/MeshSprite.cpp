/*
 * Creates a sprite that keeps a counted mesh and an optional texture and takes its size from the
 * mesh's bounds.
 */
#include "graphics/2d/MeshSprite.h"

#include "core/Assert.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/Texture.h"

MeshSprite* MeshSprite::create(Mesh* mesh, Texture* texture, int32_t layer)
{
    if (!ZYR_CHECK(mesh))
        return nullptr;
    return new MeshSprite(mesh, texture, layer);
}

MeshSprite::MeshSprite(Mesh* mesh, Texture* texture, int32_t layer) : Sprite(layer), mMesh(mesh), mTexture(texture)
{
    // The destructor gives these references back; the caller's own remain the caller's to release.
    mMesh->addRef();
    if (mTexture)
        mTexture->addRef();
    setSize(Vec2(mesh->getBoundingSize()[0], mesh->getBoundingSize()[1]));
}

MeshSprite::~MeshSprite()
{
    mMesh->release();
    if (mTexture)
        mTexture->release();
}

void MeshSprite::setSBatchingEnabled(bool)
{
    ZYR_REPORT("Not available!");
}
