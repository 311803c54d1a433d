#pragma once

#include "graphics/2d/GameSprite.h"
#include "math/Vec2.h"

#include <cstdint>
#include <memory>

class MeshSprite;
class Texture;

// The base's border view: where the base is, drawn over the map and asked
// by the map's placement rules. The grid is coarse: grid cell (gx, gy)
// covers map cells 2gx..2gx+1 x 2gy..2gy+1.
class StarBaseBorderVisualizatorBase
{
public:
    static constexpr int32_t kGridWidth = 42;
    static constexpr int32_t kGridHeight = 42;
    enum Kind : int32_t
    {
        kGround = 0,
        kSpace = 1,
    };

    StarBaseBorderVisualizatorBase() = default;
    virtual ~StarBaseBorderVisualizatorBase() = default;
    StarBaseBorderVisualizatorBase(const StarBaseBorderVisualizatorBase&) = delete;
    StarBaseBorderVisualizatorBase& operator=(const StarBaseBorderVisualizatorBase&) = delete;

    virtual int32_t getKind() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // Rebuilds the grid (and the ground meshes) from the base as it stands.
    virtual void recreate() = 0;
    virtual bool isInside(const Vec2& cell) const = 0;
    virtual bool isOutsidePlatforms(const Vec2& cell) const = 0;
    // Stored; acts at the next show, hide or recreate.
    virtual void setAlwaysVisible(bool alwaysVisible) = 0;
    // The scripts' settings: seconds shown, fill and border colours
    // (0xAARRGGBB) and the border's layer offset.
    virtual void setup(float duration, uint32_t fillColor, uint32_t borderColor, int32_t layerOffset) = 0;

    // The grid value of a map cell's grid cell; -1 outside the grid.
    int32_t gridValueAt(const Vec2& cell) const;
    uint8_t getGridCell(int32_t gx, int32_t gy) const { return mGrid[gy * kGridWidth + gx]; }

protected:
    void clearGrid(uint8_t value);
    void setGridCell(int32_t gx, int32_t gy, uint8_t value) { mGrid[gy * kGridWidth + gx] = value; }

    uint8_t mGrid[kGridWidth * kGridHeight] = {};
};

// The border's geometry, kept apart from the sprites so that it can be
// checked and timed on its own.
namespace border_mesh
{
struct Vertex
{
    float x, y, u, v;
};

// Up to `capacity` vertices. A write of six needs seven places left; a
// write that does not fit is reported once ("0") and dropped with the rest.
class VertexWriter
{
public:
    VertexWriter(Vertex* data, uint32_t capacity) : mData(data), mCapacity(capacity) {}
    bool addQuad(const Vertex (&six)[6]);
    uint32_t size() const { return mCount; }
    const Vertex* data() const { return mData; }
    bool isFull() const { return mFull; }

private:
    Vertex* mData;
    uint32_t mCapacity;
    uint32_t mCount = 0;
    bool mFull = false;
};

// Marked grid cells: non-zero. Cells outside the grid count as unmarked.
using Grid = uint8_t[StarBaseBorderVisualizatorBase::kGridWidth * StarBaseBorderVisualizatorBase::kGridHeight];

// A footprint of n map cells from (x, y), with one grid cell of margin.
void markFootprint(Grid& grid, int32_t x, int32_t y, int32_t n);
// Two triangles per marked cell, rows then columns.
void buildFill(const Grid& grid, VertexWriter& out);
// One strip per marked cell's edge that faces an unmarked cell.
void buildBorder(const Grid& grid, VertexWriter& out);

// How far a strip's end reaches past its corner along the edge: convex
// corners +8, straight on 0, concave corners -8.
enum EdgeKind : int32_t
{
    ekLowerLeft = 0,
    ekUpperRight = 1,
    ekUpperLeft = 2,
    ekLowerRight = 3,
};
float stripEndExtension(const Grid& grid, int32_t gx, int32_t gy, int32_t edge, bool atEnd);
}  // namespace border_mesh

// The ground base's view: a translucent area and an outlined edge around all
// buildings, flashed for a few seconds on request.
class StarBaseBorderVisualizator : public StarBaseBorderVisualizatorBase, public GameSprite::Listener
{
public:
    static constexpr uint32_t kMaxVertices = kGridWidth * kGridHeight * 18;
    static constexpr int32_t kLayer = 1020;
    static constexpr float kFillAlpha = 0.15f;
    static constexpr float kBorderAlpha = 0.6f;
    static constexpr float kFade = 0.25f;  // seconds of each fade

    StarBaseBorderVisualizator();
    ~StarBaseBorderVisualizator() override;

    int32_t getKind() const override { return kGround; }
    void show() override;
    void hide() override;
    void recreate() override;
    bool isInside(const Vec2& cell) const override;
    bool isOutsidePlatforms(const Vec2&) const override { return false; }
    void setAlwaysVisible(bool alwaysVisible) override { mAlwaysVisible = alwaysVisible; }
    void setup(float duration, uint32_t fillColor, uint32_t borderColor, int32_t layerOffset) override;
    void onFinished(GameSprite* gameSprite) override;

    // 0 the fill, 1 the border.
    MeshSprite* getMeshSprite(int32_t i) const { return mMeshSprites[i]; }
    GameSprite* getEffect(int32_t i) const { return mEffects[i]; }
    float getShowDuration() const { return mShowDuration; }

private:
    void deleteEffects();
    void deleteMeshes();
    // A hidden mesh sprite of the written vertices; null when none.
    MeshSprite* makeMeshSprite(const border_mesh::VertexWriter& vertices, int32_t layer);

    std::unique_ptr<border_mesh::Vertex[]> mVertices;
    Texture* mTexture = nullptr;  // one plain white texture, counted
    MeshSprite* mMeshSprites[2] = {};
    GameSprite* mEffects[2] = {};
    uint32_t mFillColor = 0;
    uint32_t mBorderColor = 0;
    float mShowDuration = 2.0f;  // seconds at full alpha
    int32_t mLayerOffset = 0;    // of the border over the fill
    bool mAlwaysVisible = false;
};
