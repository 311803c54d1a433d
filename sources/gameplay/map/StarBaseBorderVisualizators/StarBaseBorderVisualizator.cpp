#include "gameplay/map/StarBaseBorderVisualizators/StarBaseBorderVisualizator.h"

#include "affectors/AppearanceAffectors.h"
#include "core/Assert.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/Map.h"
#include "graphics/2d/MeshSprite.h"
#include "graphics/2d/SSI/SSISpriteMesh.h"
#include "graphics/2d/SSI/SpriteShaderInfo.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- The shared grid

int32_t StarBaseBorderVisualizatorBase::gridValueAt(const Vec2& cell) const
{
    const int32_t x = int32_t(cell.x);
    const int32_t y = int32_t(cell.y);
    if (x < -1 || y < -1 || x / 2 >= kGridWidth || y / 2 >= kGridHeight)
        return -1;
    // -1 / 2 is 0: the cell just before the grid belongs to its first row.
    return mGrid[(y / 2) * kGridWidth + x / 2];
}

void StarBaseBorderVisualizatorBase::clearGrid(uint8_t value)
{
    std::memset(mGrid, value, sizeof(mGrid));
}

// ---- Geometry

namespace border_mesh
{
namespace
{
constexpr int32_t kW = StarBaseBorderVisualizatorBase::kGridWidth;
constexpr int32_t kH = StarBaseBorderVisualizatorBase::kGridHeight;
// A grid cell's diamond: half width and half height, and its centre's
// distance right of its first map cell's screen point.
constexpr float kHalfWidth = 70.9434f;
constexpr float kHalfHeight = 41.00629f;
constexpr float kCentreShift = 35.4717f;
constexpr float kStripHalfWidth = 4.0f;  // the strip is 8 wide
constexpr float kCornerReach = 8.0f;     // a convex end's reach past its corner
constexpr float kMovedEndWidth = 1.3f;   // the width at an end moved along its edge

bool marked(const Grid& grid, int32_t gx, int32_t gy)
{
    return gx >= 0 && gy >= 0 && gx < kW && gy < kH && grid[gy * kW + gx] != 0;
}

struct Corners
{
    Vec2 l, r, t, b;
};

Corners cornersOf(int32_t gx, int32_t gy)
{
    const Vec2 c = map::cellToPos(Vec2(float(2 * gx), float(2 * gy))) + Vec2(kCentreShift, 0);
    return {c - Vec2(kHalfWidth, 0), c + Vec2(kHalfWidth, 0), c - Vec2(0, kHalfHeight), c + Vec2(0, kHalfHeight)};
}

// One edge of a cell: the neighbour across it, its corners and the offset
// of its strip, and for each end the cell that continues the edge (S) and
// the one diagonally across the corner (D).
struct EdgeRule
{
    int32_t acrossX, acrossY;
    Vec2 Corners::*from;
    Vec2 Corners::*to;
    Vec2 offset;
    int32_t startS[2], startD[2];
    int32_t endS[2], endD[2];
};

const EdgeRule kEdges[] = {
    // lower-left: L -> B, offset 8 along T -> L
    {-1, 0, &Corners::l, &Corners::b, Vec2(-6.926211f, 4.003448f), {0, -1}, {-1, -1}, {0, 1}, {-1, 1}},
    // upper-right: T -> R, offset 8 along B -> R
    {1, 0, &Corners::t, &Corners::r, Vec2(6.926211f, -4.003448f), {0, -1}, {1, -1}, {0, 1}, {1, 1}},
    // upper-left: L -> T, offset 8 along B -> L
    {0, -1, &Corners::l, &Corners::t, Vec2(-6.926211f, -4.003448f), {-1, 0}, {-1, -1}, {1, 0}, {1, -1}},
    // lower-right: B -> R, offset 8 along L -> B
    {0, 1, &Corners::b, &Corners::r, Vec2(6.926211f, 4.003448f), {-1, 0}, {-1, 1}, {1, 0}, {1, 1}},
};

Vec2 unit(const Vec2& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0 ? v * (1.0f / length) : v;
}
}  // namespace

bool VertexWriter::addQuad(const Vertex (&six)[6])
{
    if (mFull)
        return false;
    if (mCapacity < mCount || mCapacity - mCount < 7)
    {
        ZYR_REPORT("0");
        mFull = true;
        return false;
    }
    std::copy(std::begin(six), std::end(six), mData + mCount);
    mCount += 6;
    return true;
}

void markFootprint(Grid& grid, int32_t x, int32_t y, int32_t n)
{
    const int32_t gx0 = std::max(0, x / 2 - 1);
    const int32_t gy0 = std::max(0, y / 2 - 1);
    const int32_t gx1 = std::min(kW - 1, x / 2 + n / 2);
    const int32_t gy1 = std::min(kH - 1, y / 2 + n / 2);
    for (int32_t gy = gy0; gy <= gy1; ++gy)
        for (int32_t gx = gx0; gx <= gx1; ++gx)
            grid[gy * kW + gx] = 1;
}

void buildFill(const Grid& grid, VertexWriter& out)
{
    for (int32_t gy = 0; gy < kH; ++gy)
        for (int32_t gx = 0; gx < kW; ++gx)
        {
            if (!marked(grid, gx, gy))
                continue;
            const Corners c = cornersOf(gx, gy);
            const Vertex six[6] = {{c.l.x, c.l.y, 0, 0}, {c.t.x, c.t.y, 1, 0}, {c.b.x, c.b.y, 0, 1},
                                   {c.b.x, c.b.y, 0, 1}, {c.t.x, c.t.y, 1, 0}, {c.r.x, c.r.y, 1, 1}};
            if (!out.addQuad(six))
                return;
        }
}

float stripEndExtension(const Grid& grid, int32_t gx, int32_t gy, int32_t edge, bool atEnd)
{
    const EdgeRule& rule = kEdges[edge];
    const int32_t* s = atEnd ? rule.endS : rule.startS;
    const int32_t* d = atEnd ? rule.endD : rule.startD;
    if (marked(grid, gx + d[0], gy + d[1]))
        return -kCornerReach;
    if (marked(grid, gx + s[0], gy + s[1]))
        return 0.0f;
    return kCornerReach;
}

void buildBorder(const Grid& grid, VertexWriter& out)
{
    for (int32_t gy = 0; gy < kH; ++gy)
        for (int32_t gx = 0; gx < kW; ++gx)
        {
            if (!marked(grid, gx, gy))
                continue;
            const Corners c = cornersOf(gx, gy);
            for (int32_t edge = 0; edge < 4; ++edge)
            {
                const EdgeRule& rule = kEdges[edge];
                if (marked(grid, gx + rule.acrossX, gy + rule.acrossY))
                    continue;
                const Vec2 from = c.*rule.from;
                const Vec2 to = c.*rule.to;
                const Vec2 dir = unit(to - from);
                const float eStart = stripEndExtension(grid, gx, gy, edge, false);
                const float eEnd = stripEndExtension(grid, gx, gy, edge, true);
                // A start reaches back past its corner, an end on past its.
                const Vec2 p = from + rule.offset - dir * eStart;
                const Vec2 q = to + rule.offset + dir * eEnd;
                const Vec2 pw = unit(p - from) * (eStart != 0 ? kMovedEndWidth : 1.0f) * kStripHalfWidth;
                const Vec2 qw = unit(q - to) * (eEnd != 0 ? kMovedEndWidth : 1.0f) * kStripHalfWidth;
                const Vec2 p0 = p - pw, p1 = p + pw, q0 = q - qw, q1 = q + qw;
                const Vertex six[6] = {{p0.x, p0.y, 0, 0}, {p1.x, p1.y, 1, 0}, {q0.x, q0.y, 0, 1},
                                       {q0.x, q0.y, 0, 1}, {p1.x, p1.y, 1, 0}, {q1.x, q1.y, 1, 1}};
                if (!out.addQuad(six))
                    return;
            }
        }
}
}  // namespace border_mesh

// ---- The ground view

StarBaseBorderVisualizator::StarBaseBorderVisualizator()
    : mVertices(new border_mesh::Vertex[kMaxVertices]),
      mTexture(Texture::create(Texture::fmt8888, 32, 32, 0xffffffffu, nullptr))
{
}

StarBaseBorderVisualizator::~StarBaseBorderVisualizator()
{
    deleteEffects();
    deleteMeshes();
    stopListening();
    if (mTexture)
        mTexture->release();
}

void StarBaseBorderVisualizator::setup(float duration, uint32_t fillColor, uint32_t borderColor, int32_t layerOffset)
{
    mShowDuration = duration;
    mFillColor = fillColor;
    mBorderColor = borderColor;
    mLayerOffset = layerOffset;
}

bool StarBaseBorderVisualizator::isInside(const Vec2& cell) const
{
    return gridValueAt(cell) > 0;
}

void StarBaseBorderVisualizator::deleteEffects()
{
    // Deleting an effect hides its mesh (the effects are made to). The two
    // are made and end together; when the effects' queue was cleared under
    // them (the game stops the view before it clears the queues), this view
    // listens to none any more and only forgets them.
    if (getNumGameSprites() == 0)
        mEffects[0] = mEffects[1] = nullptr;
    for (GameSprite*& effect : mEffects)
        GameSprite::safeDelete(&effect);
}

void StarBaseBorderVisualizator::deleteMeshes()
{
    for (MeshSprite*& sprite : mMeshSprites)
    {
        Sprite::remove(sprite);
        sprite = nullptr;
    }
}

MeshSprite* StarBaseBorderVisualizator::makeMeshSprite(const border_mesh::VertexWriter& vertices, int32_t layer)
{
    if (vertices.size() == 0)
        return nullptr;
    Mesh* mesh =
        Mesh::create(vertices.data(), vertices.size(), Mesh::ptTriangles, SpriteShaderInfo::meshVertexLayout());
    if (!mesh)
        return nullptr;
    if (mesh->getStatus() != Mesh::stOk)
    {
        mesh->release();
        return nullptr;
    }
    MeshSprite* sprite = MeshSprite::create(mesh, mTexture, layer);
    mesh->release();
    if (!sprite)
        return nullptr;
    sprite->keepForOwner();
    sprite->setVisible(false);
    if (SSISpriteMesh* info = SSISpriteMesh::obtain())
    {
        sprite->setShaderInfo(info);
        info->release();
    }
    return sprite;
}

void StarBaseBorderVisualizator::recreate()
{
    deleteEffects();
    deleteMeshes();
    clearGrid(0);
    int32_t count = 0;
    GameLuaObject** objects = map::getGameObjects(count);
    for (int32_t i = 0; i < count; ++i)
    {
        GameLuaObject* object = objects[i];
        if (!object)
            continue;
        // A missing answer counts as false (the call logs it).
        if (object->askScript("isHidden") || !object->askScript("isBuilding"))
            continue;
        const Vec2 cell = object->getPosition();
        border_mesh::markFootprint(mGrid, int32_t(cell.x), int32_t(cell.y), object->getSize());
    }
    border_mesh::VertexWriter fill(mVertices.get(), kMaxVertices);
    border_mesh::buildFill(mGrid, fill);
    mMeshSprites[0] = makeMeshSprite(fill, kLayer);
    if (mMeshSprites[0])
        mMeshSprites[0]->addFlags(SPRITE_FLAG_ADDITIVE);
    border_mesh::VertexWriter border(mVertices.get(), kMaxVertices);
    border_mesh::buildBorder(mGrid, border);
    mMeshSprites[1] = makeMeshSprite(border, kLayer + mLayerOffset);
    if (mAlwaysVisible)
        show();
}

void StarBaseBorderVisualizator::show()
{
    if (!ZYR_CHECK(mMeshSprites[0] != NULL && mMeshSprites[1] != NULL))
        return;
    deleteEffects();
    const float alphas[2] = {kFillAlpha, kBorderAlpha};
    const uint32_t colors[2] = {mFillColor, mBorderColor};
    for (int32_t i = 0; i < 2; ++i)
    {
        MeshSprite* sprite = mMeshSprites[i];
        const float a = alphas[i];
        sprite->setColorARGB(colors[i]);
        sprite->setVisible(true);
        if (mAlwaysVisible)
        {
            sprite->setAlpha(a);
            continue;
        }
        GameSprite* effect = GameSprite::createFromSprite(sprite, GAME_SPRITE_FLAG_HIDE_SPRITE, this, -1);
        if (!effect)
        {
            sprite->setVisible(false);
            continue;
        }
        mEffects[i] = effect;
        effect->addAffector(AlphaAffector::create(TimeRange(0, kFade), 0.0f, a));
        effect->addAffector(AlphaAffector::create(TimeRange(kFade, mShowDuration + kFade), a, a));
        effect->addAffector(
            AlphaAffector::create(TimeRange(mShowDuration + kFade, mShowDuration + 2 * kFade), a, 0.0f));
    }
}

void StarBaseBorderVisualizator::hide()
{
    if (!mAlwaysVisible)
        deleteEffects();
}

void StarBaseBorderVisualizator::onFinished(GameSprite* gameSprite)
{
    // Both fades end in the same step; each is forgotten as it ends, so that
    // none is ever deleted twice.
    for (GameSprite*& effect : mEffects)
        if (effect == gameSprite)
            effect = nullptr;
}
