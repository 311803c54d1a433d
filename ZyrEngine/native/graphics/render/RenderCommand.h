#pragma once

#include <cstddef>
#include <cstdint>

class Entity;
class Sprite;
class SpriteShaderInfo;
class Texture;
struct SpriteRenderPass;

// One vertex of the uploaded sprite array: logical screen position,
// texture coordinate, colour.
struct SpriteVertex
{
    float x, y, u, v, r, g, b, a;
};
static_assert(sizeof(SpriteVertex) == 32, "the uploaded layout is 32 bytes a vertex");

// One step of a sprite run, stored by value in the command buffer's list.
struct RenderCommand
{
    enum Type : uint32_t
    {
        tNone = 0,  // merged into another command and consumed
        tDrawSprite = 1,
        tBatchedSprite = 2,
        tDrawMeshSprite = 3,
        tDrawEntities = 4,
        tClip = 5,
        numTypes = 6
    };

    // What the batcher and the vertex fill read of every command lies in the
    // command's first cache line; the vertices follow.
    struct DrawSprite
    {
        bool batchable;
        uint8_t filterMin, filterMag, blendMode, wrapS, wrapT;
        uint32_t vertsCapacity;
        uint32_t vertsCount;
        uint32_t firstVertex;
        Texture* texture;
        SpriteShaderInfo* shaderInfo;
        Sprite* mask;
        SpriteRenderPass* pass;
        float rect[4];  // bounding-box minimum and size
        SpriteVertex* verts;
        SpriteVertex v[4];
    };

    // A draw sprite turned into one merged into an earlier draw keeps its
    // vertices in place: v lies where DrawSprite's v lies.
    struct BatchedSprite
    {
        uint32_t target;  // index of the tDrawSprite command that draws them
        uint32_t drawSpriteFields[19];
        SpriteVertex v[4];
    };

    struct MeshSprite
    {
        Sprite* sprite;
        float rect[4];
        Texture* texture;
        SpriteShaderInfo* shaderInfo;
        uint8_t filterMin, filterMag, blendMode, wrapS, wrapT;
    };

    struct Entities
    {
        Entity* first;
    };

    struct Clip
    {
        uint8_t push;  // 1 push, 0 pop
        float x, y, width, height;
    };

    uint32_t type;
    uint32_t index;
    union
    {
        DrawSprite drawSprite;
        BatchedSprite batchedSprite;
        MeshSprite meshSprite;
        Entities entities;
        Clip clip;
    };
};
static_assert(offsetof(RenderCommand, drawSprite.v) == offsetof(RenderCommand, batchedSprite.v),
              "a merged sprite's vertices stay where they were made");
static_assert(offsetof(RenderCommand, drawSprite.rect) == 64, "the batcher's fields fill the first cache line");
