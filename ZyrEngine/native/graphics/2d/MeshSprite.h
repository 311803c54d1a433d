#pragma once

#include "graphics/2d/Sprite.h"

#include <cstdint>

class Mesh;
class Texture;

// A sprite that draws a mesh with a texture instead of a material quad: the
// renderer gives it a mesh-sprite command of its own. Its size is the mesh's
// bounding size; it is drawn with SSISpriteDefault until the caller gives it
// another shader info (SSISpriteMesh, or SSISpriteBatching for the batches
// of static batching). Never statically batched itself.
class MeshSprite : public Sprite
{
public:
    // Nothing to start or stop; the renderer calls both.
    static void init() {}
    static void shutdown() {}

    // References the mesh and the texture; null for a null mesh.
    static MeshSprite* create(Mesh* mesh, Texture* texture, int32_t layer);

    void setSBatchingEnabled(bool enabled) override;
    bool isMeshSprite() const override { return true; }
    Mesh* getMesh() const override { return mMesh; }
    Texture* getMeshTexture() const override { return mTexture; }

protected:
    MeshSprite(Mesh* mesh, Texture* texture, int32_t layer);
    ~MeshSprite() override;

private:
    Mesh* mMesh = nullptr;        // counted reference
    Texture* mTexture = nullptr;  // counted reference, or null
};
