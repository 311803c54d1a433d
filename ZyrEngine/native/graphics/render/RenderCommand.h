#pragma once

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

    struct DrawSprite
    {
        bool batchable;
        SpriteVertex v[4];
        float rect[4];  // bounding-box minimum and size
        SpriteVertex* verts;
        uint32_t vertsCapacity;
        uint32_t vertsCount;
        uint32_t firstVertex;
        Texture* texture;
        SpriteShaderInfo* shaderInfo;
        uint8_t filterMin, filterMag, blendMode, wrapS, wrapT;
        Sprite* mask;
        SpriteRenderPass* pass;
    };

    struct BatchedSprite
    {
        SpriteVertex v[4];
        uint32_t target;  // index of the tDrawSprite command that draws them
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
