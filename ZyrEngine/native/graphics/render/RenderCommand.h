#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace render_lanes
{
// Four floats in one register; each lane computes what the scalar
// expression would.
using Float4 = float __attribute__((vector_size(16)));

inline Float4 load(const float* at)
{
    Float4 lanes;
    std::memcpy(&lanes, at, sizeof lanes);
    return lanes;
}

inline void store(float* at, const Float4& lanes)
{
    std::memcpy(at, &lanes, sizeof lanes);
}
}  // namespace render_lanes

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

// A sprite quad's four corners V0 to V3 (top left, top right, bottom left,
// bottom right unrotated) as the vertex array's six vertices are made from
// them: a position each, one texture rectangle and one colour for all four.
struct SpriteCorners
{
    float xy[8];      // x and y of V0, V1, V2, V3
    float uv[4];      // u of V0 and V2, v of V0 and V1, u of V1 and V3, v of V2 and V3
    float colour[4];  // r, g, b, a

    // The box of the corners: minimum x, minimum y, maximum x, maximum y.
    render_lanes::Float4 box() const;
    // The box as minimum and size.
    void bounds(float rect[4]) const;
};
static_assert(sizeof(SpriteCorners) == 64, "a quad's corners fill one cache line");

// The box of four corners given as x and y of V0 and V1, then of V2 and V3:
// minimum x, minimum y, maximum x, maximum y. Folded corner by corner from a
// box far outside any screen, so that a NaN corner is skipped; the maxima
// are folded as negated minima, each lane choosing as std::min and std::max
// would.
namespace render_lanes
{
inline Float4 cornerBox(const Float4& xy01, const Float4& xy23)
{
    constexpr float kFar = 10000000;
    Float4 folded = {kFar, kFar, kFar, kFar};
    const Float4 lanes[4] = {
        __builtin_shufflevector(xy01, -xy01, 0, 1, 4, 5),
        __builtin_shufflevector(xy01, -xy01, 2, 3, 6, 7),
        __builtin_shufflevector(xy23, -xy23, 0, 1, 4, 5),
        __builtin_shufflevector(xy23, -xy23, 2, 3, 6, 7),
    };
    for (const Float4& corner : lanes)
        folded = corner < folded ? corner : folded;
    const Float4 sign = {1, 1, -1, -1};
    return folded * sign;
}
}  // namespace render_lanes

inline render_lanes::Float4 SpriteCorners::box() const
{
    return render_lanes::cornerBox(render_lanes::load(xy), render_lanes::load(xy + 4));
}

inline void SpriteCorners::bounds(float rect[4]) const
{
    const render_lanes::Float4 b = box();
    rect[0] = b[0];
    rect[1] = b[1];
    rect[2] = b[2] - b[0];
    rect[3] = b[3] - b[1];
}

// The two triangles V0 V1 V2, V2 V1 V3 of a quad, as six vertices: per
// vertex a store of position and texture coordinate and one of the colour.
inline void writeQuadVertices(SpriteVertex* out, const SpriteCorners& corners)
{
    using render_lanes::Float4;
    const Float4 xy01 = render_lanes::load(corners.xy);
    const Float4 xy23 = render_lanes::load(corners.xy + 4);
    const Float4 uv = render_lanes::load(corners.uv);
    const Float4 colour = render_lanes::load(corners.colour);
    const Float4 v0 = __builtin_shufflevector(xy01, uv, 0, 1, 4, 5);
    const Float4 v1 = __builtin_shufflevector(xy01, uv, 2, 3, 6, 5);
    const Float4 v2 = __builtin_shufflevector(xy23, uv, 0, 1, 4, 7);
    const Float4 v3 = __builtin_shufflevector(xy23, uv, 2, 3, 6, 7);
    const Float4* const order[6] = {&v0, &v1, &v2, &v2, &v1, &v3};
    for (int i = 0; i < 6; ++i)
    {
        render_lanes::store(&out[i].x, *order[i]);
        render_lanes::store(&out[i].r, colour);
    }
}

// One step of a sprite run, stored by value in the command buffer's list:
// two cache lines, the state the batcher reads in the first, the corners the
// vertex fill reads in the second.
struct alignas(64) RenderCommand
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
        uint8_t filterMin, filterMag, blendMode, wrapS, wrapT;
        uint32_t vertsCapacity;
        uint32_t vertsCount;
        uint32_t firstVertex;  // in the vertex array, once the run is executed
        Texture* texture;
        SpriteShaderInfo* shaderInfo;
        Sprite* mask;
        SpriteRenderPass* pass;
        SpriteCorners corners;
    };

    // A draw sprite turned into one merged into an earlier draw keeps its
    // corners in place: they lie where DrawSprite's lie.
    struct BatchedSprite
    {
        uint32_t target;  // index of the tDrawSprite command that draws them
        uint32_t drawSpriteFields[13];
        SpriteCorners corners;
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
static_assert(offsetof(RenderCommand, drawSprite.corners) == offsetof(RenderCommand, batchedSprite.corners),
              "a merged sprite's corners stay where they were made");
static_assert(offsetof(RenderCommand, drawSprite.corners) == 64, "the corners fill the second cache line");
static_assert(sizeof(RenderCommand) == 128, "a command is two cache lines");
