// The sprite runs of a frame: sprites turned into commands, the commands
// into one uploaded vertex array and draw calls.
#include "core/Assert.h"
#include "core/Log.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/SSI/SSISpriteDefault.h"
#include "graphics/2d/SSI/SpriteShaderInfo.h"
#include "graphics/2d/Sprite.h"
#include "graphics/2d/internal/StaticBatching.h"
#include "graphics/render/Entity.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/Render.h"
#include "graphics/render/RenderCommandBatcher.h"
#include "graphics/render/RenderCommandBuffer.h"
#include "graphics/render/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using render_lanes::Float4;

namespace
{
constexpr float kMinAlpha = 0.001f;
constexpr float kDegreesToRadians = 0.017453294f;

struct StateBytes
{
    uint8_t filterMin, filterMag, blendMode, wrapS, wrapT;
};

uint8_t wrapOf(const Sprite* sprite, unsigned int repeat, unsigned int mirror)
{
    if (sprite->hasFlag(repeat))
        return 1;
    return sprite->hasFlag(mirror) ? 2 : 0;
}

// The flags that make any of a command's state bytes other than 0.
constexpr unsigned int kStateFlags = SPRITE_FLAG_NEAREST | SPRITE_FLAG_NEAREST_UNLESS_SHAKING | SPRITE_FLAG_ADDITIVE |
                                     SPRITE_FLAG_WRAP_S_REPEAT | SPRITE_FLAG_WRAP_S_MIRROR | SPRITE_FLAG_WRAP_T_REPEAT |
                                     SPRITE_FLAG_WRAP_T_MIRROR;

StateBytes stateOf(const Sprite* sprite, int32_t shaking)
{
    // Most sprites have none of them: one test instead of one a byte.
    if (!sprite->hasFlag(kStateFlags))
        return StateBytes{0, 0, 0, 0, 0};
    const bool nearest = sprite->hasFlag(SPRITE_FLAG_NEAREST);
    StateBytes state;
    state.filterMin = nearest ? 1 : 0;
    state.filterMag = nearest || (sprite->hasFlag(SPRITE_FLAG_NEAREST_UNLESS_SHAKING) && shaking == 0) ? 1 : 0;
    state.blendMode = sprite->hasFlag(SPRITE_FLAG_ADDITIVE) ? 1 : 0;
    state.wrapS = wrapOf(sprite, SPRITE_FLAG_WRAP_S_REPEAT, SPRITE_FLAG_WRAP_S_MIRROR);
    state.wrapT = wrapOf(sprite, SPRITE_FLAG_WRAP_T_REPEAT, SPRITE_FLAG_WRAP_T_MIRROR);
    return state;
}

// A mesh sprite's box: the mesh's bounding size, offset by its minimum.
void meshExtent(const Mesh* mesh, Vec2& size, float& ox, float& oy)
{
    if (!mesh)
    {
        size = Vec2(0, 0);
        ox = oy = 0;
        return;
    }
    size = Vec2(mesh->getBoundingSize()[0], mesh->getBoundingSize()[1]);
    ox = mesh->getBoundingMin()[0];
    oy = mesh->getBoundingMin()[1];
}

// Four lanes at a time: a plain copy goes eight bytes at a time.
void copyCorners(SpriteCorners& to, const SpriteCorners& from)
{
    render_lanes::store(to.xy, render_lanes::load(from.xy));
    render_lanes::store(to.xy + 4, render_lanes::load(from.xy + 4));
    render_lanes::store(to.uv, render_lanes::load(from.uv));
    render_lanes::store(to.colour, render_lanes::load(from.colour));
}

bool skippedAlways(const Sprite* sprite)
{
    const Vec2& size = sprite->getSize();
    const Vec2& scale = sprite->getScale();
    return sprite->hasFlag(SPRITE_FLAG_HIDDEN | SPRITE_FLAG_IS_MASK) || sprite->getAlpha() <= kMinAlpha ||
           size.x == 0 || size.y == 0 || scale.x == 0 || scale.y == 0 ||
           (sprite->getBatchEntry() && static_batching::isDrawnByBatch(sprite->getBatchEntry()));
}
void appendMeshSprite(RenderCommandBuffer* buffer, const Render::SpriteQuad& quad, const StateBytes& state)
{
    RenderCommand::MeshSprite& ms = buffer->obtainMeshSprite().meshSprite;
    ms.sprite = quad.sprite;
    ms.rect[0] = quad.min.x;
    ms.rect[1] = quad.min.y;
    ms.rect[2] = quad.max.x - quad.min.x;
    ms.rect[3] = quad.max.y - quad.min.y;
    ms.texture = quad.texture;
    ms.shaderInfo = quad.sprite->getShaderInfo();
    ms.filterMin = state.filterMin;
    ms.filterMag = state.filterMag;
    ms.blendMode = state.blendMode;
    ms.wrapS = state.wrapS;
    ms.wrapT = state.wrapT;
}
}  // namespace

bool Render::computeSpriteQuad(SpriteQuad& quad, Sprite* sprite, bool freshScale)
{
    // Everything is read into locals before the first store: the quad could
    // alias the sprite as far as the compiler knows, and would otherwise
    // make it read the sprite again after every vertex.
    const float s = freshScale ? layerScaleProduct(sprite->getLayer()) : mFrameView.layerScale;
    Vec2 centre = sprite->getCenter();
    if (sprite->hasFlag(SPRITE_FLAG_SCREEN_SPACE))
        centre = centre + mFrameView.origin;
    Vec2 size = sprite->getSize();
    const Vec2 scale = sprite->getScale();
    const Material* material = sprite->getMaterial();
    const bool flipX = sprite->hasFlag(SPRITE_FLAG_FLIP_X);
    const bool flipY = sprite->hasFlag(SPRITE_FLAG_FLIP_Y);
    float ox = material ? material->getOffsetX() : 0;
    float oy = material ? material->getOffsetY() : 0;
    if (flipX)
        ox = -ox;
    if (flipY)
        oy = -oy;
    const bool meshSprite = sprite->isMeshSprite();
    quad.mesh = meshSprite;
    if (meshSprite)
        meshExtent(sprite->getMesh(), size, ox, oy);
    const float angle = sprite->getAngle();
    const Float4 colour = render_lanes::load(sprite->getColor());

    // The four corners in the lanes of one register each for x and y; each
    // lane computes exactly what the scalar expression would.
    const Float4 cornersX = {-0.5f, 0.5f, -0.5f, 0.5f};
    const Float4 cornersY = {-0.5f, -0.5f, 0.5f, 0.5f};
    const Float4 f = (ox + cornersX * size.x) * scale.x;
    const Float4 g = (oy + cornersY * size.y) * scale.y;
    Float4 xs;
    Float4 ys;
    if (angle == 0)
    {
        xs = (centre.x + f) * s;
        ys = (centre.y + g) * s;
    }
    else
    {
        const float cosA = std::cos(angle * kDegreesToRadians);
        const float sinA = std::sin(angle * kDegreesToRadians);
        xs = (centre.x + f * cosA - g * sinA) * s;
        ys = (centre.y + f * sinA + g * cosA) * s;
    }
    // x and y of corners 0 and 1, then of 2 and 3.
    const Float4 xy01 = __builtin_shufflevector(xs, ys, 0, 4, 1, 5);
    const Float4 xy23 = __builtin_shufflevector(xs, ys, 2, 6, 3, 7);
    const Float4 box = render_lanes::cornerBox(xy01, xy23);
    const Vec2 boxMin(box[0], box[1]);
    const Vec2 boxMax(box[2], box[3]);
    quad.sprite = sprite;
    quad.min = boxMin;
    quad.max = boxMax;
    if (boxMin.x > mFrameView.visibleMax.x || boxMin.y > mFrameView.visibleMax.y ||
        boxMax.x < mFrameView.visibleMin.x || boxMax.y < mFrameView.visibleMin.y)
        return false;
    render_lanes::store(quad.corners.xy, xy01);
    render_lanes::store(quad.corners.xy + 4, xy23);
    if (meshSprite)
    {
        // The mesh carries its own vertices; the quad only its corners.
        quad.texture = sprite->getMeshTexture();
        return true;
    }

    Texture* const texture = material ? material->getTexture() : nullptr;
    quad.texture = texture;
    if (texture && Texture::isRT(texture) && sprite->getRenderPasses())
        Texture::updateRTSize(texture, int32_t(boxMax.x - boxMin.x), int32_t(boxMax.y - boxMin.y), nullptr);
    float uMin = material ? material->getUMin() : 0, uMax = material ? material->getUMax() : 1;
    float vMin = material ? material->getVMin() : 0, vMax = material ? material->getVMax() : 1;
    if (flipX)
        std::swap(uMin, uMax);
    if (flipY)
        std::swap(vMin, vMax);
    render_lanes::store(quad.corners.uv, Float4{uMin, vMin, uMax, vMax});
    render_lanes::store(quad.corners.colour, colour);
    return true;
}

namespace
{
// Starts reading all of a sprite ahead of its turn.
void prefetchSprite(const Sprite* sprite)
{
    const char* bytes = reinterpret_cast<const char*>(sprite);
    for (size_t line = 0; line < sizeof(Sprite); line += 64)
        __builtin_prefetch(bytes + line);
    __builtin_prefetch(bytes + sizeof(Sprite) - 1);
}

// Sprites read ahead of the one turned into a command: enough to cover the
// time a sprite takes to arrive from memory.
constexpr size_t kReadAhead = 8;
// Command slots fetched for writing ahead of their sprite, in a run of more
// sprites than this: its command lines left the cache since the last frame
// (a smaller run's are still there, and the fetch would only cost).
constexpr size_t kWriteAhead = 16;
constexpr size_t kWriteAheadFrom = 4096;
}  // namespace

void Render::drawSprites(int32_t minLayer, int32_t maxLayer)
{
    if (maxLayer < minLayer)
        return;
    mCommands->setMode(RenderCommandBuffer::modeCommandCreation);
    mBatcher->beginRun(mCommands, mFrameView.origin, getScreenSize());
    uint32_t drawn = 0;
    SpriteQuad quad;
    size_t count = 0;
    if (const Sprite::DrawEntry* order = Sprite::_drawOrder(count))
    {
        // The sorted list as an array: no link to follow, so several
        // sprites are read from memory at once.
        const Sprite::DrawEntry* const end = order + count;
        const Sprite::DrawEntry* entry = std::lower_bound(
            order, end, minLayer, [](const Sprite::DrawEntry& e, int32_t layer) { return e.layer < layer; });
        for (size_t i = 0; i < kReadAhead && entry + i < end; ++i)
            prefetchSprite(entry[i].sprite);
        const bool writeAhead = count > kWriteAheadFrom;
        for (; entry != end && entry->layer <= maxLayer; ++entry)
        {
            if (end - entry > ptrdiff_t(kReadAhead))
                prefetchSprite(entry[kReadAhead].sprite);
            if (writeAhead)
                mCommands->prefetchForAppend(kWriteAhead);
            drawn += drawListedSprite(entry->sprite, minLayer, quad) ? 1 : 0;
        }
    }
    else
    {
        for (Sprite* sprite = Sprite::_root(); sprite && sprite->getLayer() <= maxLayer; sprite = sprite->_next())
        {
            // The list jumps through memory: start reading all of the next
            // sprite while this one is turned into a command.
            if (const Sprite* next = sprite->_next())
                prefetchSprite(next);
            drawn += drawListedSprite(sprite, minLayer, quad) ? 1 : 0;
        }
    }
    mStats.add(FrameStats::stSprites, drawn);
}

// Flattened: the quad, the checks and the state are worked out inline, once a sprite.
[[gnu::flatten]] bool Render::drawListedSprite(Sprite* sprite, int32_t minLayer, SpriteQuad& quad)
{
    // Without a hidden range left this frame, no call is made.
    if (sprite->getLayer() < minLayer || skippedAlways(sprite) ||
        (mRS.passes.hiddenIndex >= 0 && isLayerHidden(sprite->getLayer())))
        return false;
    if (!mLayerPasses.scales.empty())
        updateLayerScales(sprite->getLayer());
    if (!computeSpriteQuad(quad, sprite, false))
        return false;
    if (!mLayerPasses.clipPasses.empty())
    {
        updateClipPasses(sprite->getLayer());
        if (!isInsideClipRects(quad))
            return false;
    }
    const StateBytes state = stateOf(sprite, mShaking);
    if (quad.mesh)
    {
        appendMeshSprite(mCommands, quad, state);
        return true;
    }
    if (Entity* entities = sprite->getAttachedEntities())
    {
        mCommands->obtainEntities().entities.first = entities;
        return true;
    }

    // Every field is written here.
    RenderCommand& command = mCommands->obtainUnsetSprite();
    RenderCommand::DrawSprite& ds = command.drawSprite;
    ds.batchable = false;
    ds.vertsCount = 0;
    ds.firstVertex = 0;
    ds.shaderInfo = sprite->getShaderInfo();
    ds.texture = quad.texture;
    copyCorners(ds.corners, quad.corners);
    ds.filterMin = state.filterMin;
    ds.filterMag = state.filterMag;
    ds.blendMode = state.blendMode;
    ds.wrapS = state.wrapS;
    ds.wrapT = state.wrapT;
    ds.vertsCapacity = 6;
    Sprite* mask = sprite->getMaskSprite().get();
    ds.mask = mask && mask->hasFlag(SPRITE_FLAG_IS_MASK) ? mask : nullptr;
    ds.pass = sprite->hasFlag(SPRITE_FLAG_PASSES_DONE) ? nullptr : sprite->getRenderPasses();
    if (sprite->hasFlag(SPRITE_FLAG_PASSES_ONCE))
    {
        sprite->removeFlags(SPRITE_FLAG_PASSES_ONCE);
        sprite->addFlags(SPRITE_FLAG_PASSES_DONE);
    }
    // Batched while the command is in the cache.
    mBatcher->takeSprite(Float4{quad.min.x, quad.min.y, quad.max.x, quad.max.y});
    return true;
}

void Render::uploadSpriteVertices()
{
    uint32_t bytes = 0;
    const SpriteVertex* vertices = mCommands->getVertexBuffer(&bytes);
    if (bytes > 0)
    {
        uploadVertices(vertices, bytes);
        // A new array: a binding of an earlier run's array is stale.
        mRS.vertexBufferBound = false;
    }
    if (!mRS.vertexBufferBound)
    {
        bindVertexBuffer();
        mRS.vertexBufferBound = true;
    }
    mRS.mesh = nullptr;
}

bool Render::drawVertices(SpriteShaderInfo* info, const Matrix4& matrix, const void* vertices, uint32_t count,
                          int32_t primitive)
{
    if (mRS.vertexBufferBound)
    {
        unbindVertexBuffer();
        mRS.vertexBufferBound = false;
    }
    if (!info || !info->apply(nullptr, &matrix, vertices))
        return false;
    return Mesh::drawClientVertices(vertices, count, primitive);
}

bool Render::drawBufferedVertices(SpriteShaderInfo* info, const Matrix4& matrix, uint32_t first, uint32_t count,
                                  int32_t primitive)
{
    if (!mRS.vertexBufferBound)
    {
        bindVertexBuffer();
        mRS.vertexBufferBound = true;
    }
    mRS.mesh = nullptr;
    if (!info || !info->apply(nullptr, &matrix, nullptr))
        return false;
    return Mesh::drawBufferedVertices(first, count, primitive);
}

void Render::applyCommandState(Texture* texture, uint8_t filterMin, uint8_t filterMag, uint8_t wrapS, uint8_t wrapT,
                               uint8_t blendMode)
{
    setTexture(texture, 0);
    if (filterMin <= 1 && filterMag <= 1)
        applyTextureFilter(filterMin, filterMag);
    if (wrapS <= 2 && wrapT <= 2)
        applyTextureWrap(wrapS, wrapT);
    applyBlendMode(blendMode);
}

void Render::executeSprite(RenderCommand& command, const Matrix4& matrix)
{
    RenderCommand::DrawSprite& ds = command.drawSprite;
    if (ds.pass)
        return drawBatchWithPasses(command, matrix);
    if (ds.mask)
        return drawBatchWithMask(command, matrix);
    applyCommandState(ds.texture, ds.filterMin, ds.filterMag, ds.wrapS, ds.wrapT, ds.blendMode);
    drawBufferedVertices(ds.shaderInfo ? ds.shaderInfo : mSSIDefault, matrix, ds.firstVertex, ds.vertsCount,
                         Mesh::ptTriangles);
}

void Render::executeMeshSprite(RenderCommand& command, const Matrix4& matrix)
{
    RenderCommand::MeshSprite& ms = command.meshSprite;
    Mesh* mesh = ms.sprite->getMesh();
    setMesh(mesh);
    applyCommandState(ms.texture, ms.filterMin, ms.filterMag, ms.wrapS, ms.wrapT, ms.blendMode);
    SpriteShaderInfo* info = ms.shaderInfo ? ms.shaderInfo : mSSIDefault;
    if (mesh && info && info->apply(ms.sprite, &matrix, nullptr))
        mesh->draw();
    setMesh(nullptr);
    setShader(nullptr, nullptr);
}

void Render::drawEntitiy(Entity* entity, const Matrix4& projection, const Matrix4& view)
{
    const float s = layerScaleProduct(mSplitLayer);
    const Matrix4 modelView = view * entity->modelMatrix(s, mView3D.isMirrored());
    if (entity->isHidden())
        return;
    if (entity->applyShader(projection, modelView))
    {
        entity->applyRenderState();
        entity->drawMesh();
    }
    else
    {
        ZYR_LOG_ERROR("Entity( '%s' ) isn't draw!\n", entity->getName());
    }
    setShader(nullptr, nullptr);
    setMesh(nullptr);
    setTexture(nullptr, 0);
    checkError(__FILE__, __LINE__);
}

void Render::executeEntities(RenderCommand& command, const Matrix4& projection, const Matrix4& view)
{
    for (Entity* entity = command.entities.first; entity; entity = entity->getNext())
        drawEntitiy(entity, projection, view);
    if (mRS.depthTest)
    {
        setDepthTest(false, false);
        mRS.depthTest = 0;
    }
    setCullFace(false);
}

void Render::executeRenderCommands()
{
    mBatcher->batchSprites(mCommands, mFrameView.origin, getScreenSize());
    mCommands->setMode(RenderCommandBuffer::modeCommandExecution);
    uploadSpriteVertices();
    if (mRS.blendMode != 0)
        applyBlendMode(0);
    const Matrix4 matrix = mView2D.getMatrix();
    const Matrix4 projection3D = mView3D.getOrthoMatrix();
    const Matrix4 view3D = mView3D.getViewMatrix();
    for (RenderCommand* command = mCommands->begin(); command != mCommands->end(); ++command)
    {
        switch (command->type)
        {
        case RenderCommand::tDrawSprite:
            executeSprite(*command, matrix);
            break;
        case RenderCommand::tDrawMeshSprite:
            executeMeshSprite(*command, matrix);
            break;
        case RenderCommand::tDrawEntities:
            executeEntities(*command, projection3D, view3D);
            break;
        case RenderCommand::tClip:
            executeClip(*command, matrix);
            break;
        default:
            break;
        }
    }
    mStats.add(FrameStats::stDrawCommands, mCommands->getCount(RenderCommand::tDrawSprite));
    mStats.add(FrameStats::stMergedSprites, mCommands->getCount(RenderCommand::tBatchedSprite));
    mCommands->setMode(RenderCommandBuffer::modeIdle);
}
