/*
 * Sorts the coarse grid by distance from the space base's platforms, and draws a frame around the
 * playable square. recreate() refills the grid from the profile's base; isInside() and
 * isOutsidePlatforms() read what it last wrote, so their answers follow a changed base only after
 * another recreate(). The frame does not depend on the grid: each queue step looks at the selected
 * object, builds the frame when one is first needed and moves its alpha towards the target.
 */
#include "gameplay/map/StarBaseBorderVisualizators/StarBaseBorderVisualizatorSpace.h"

#include "core/Log.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/buildings/SpacePlatform.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/input/InputManager.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/Map.h"
#include "graphics/2d/MeshSprite.h"
#include "graphics/2d/SSI/SSISpriteMesh.h"
#include "graphics/2d/SSI/SpriteShaderInfo.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/Texture.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kRings = 2;
// The frame's corners in map cells, and its strips' inner and outer
// distances from the square.
constexpr float kFrameLow = 5.5f;
constexpr float kFrameHigh = 77.5f;
constexpr float kFrameInner = 8.0f;
constexpr float kFrameOuter = 20.0f;
}  // namespace

StarBaseBorderVisualizatorSpace::StarBaseBorderVisualizatorSpace()
{
    vary::add(this, game_queues::kGameTools);
}

StarBaseBorderVisualizatorSpace::~StarBaseBorderVisualizatorSpace()
{
    // The sprite goes before the texture it draws with. The texture is checked on its own, because
    // a failed buildFrame() can leave one without a frame.
    Sprite::remove(mFrame);
    if (mTexture)
        mTexture->release();
}

void StarBaseBorderVisualizatorSpace::setup(float, uint32_t, uint32_t borderColor, int32_t)
{
    mFrameColor = borderColor;
    if (!mFrame)
        return;
    // The colour carries an alpha byte of its own, so the current fade level is read first and put
    // back after the colour is set.
    const float alpha = mFrame->getAlpha();
    mFrame->setColorARGB(borderColor);
    mFrame->setAlpha(alpha);
}

bool StarBaseBorderVisualizatorSpace::isInside(const Vec2& cell) const
{
    return gridValueAt(cell) == kPlatform;
}

bool StarBaseBorderVisualizatorSpace::isOutsidePlatforms(const Vec2& cell) const
{
    // Off the grid gridValueAt() gives -1, which is neither kPlatform nor kFar, so such a cell
    // counts neither as inside nor as outside.
    return gridValueAt(cell) == kFar;
}

void StarBaseBorderVisualizatorSpace::recreate()
{
    // Filled first, so that after an early return below no cell is inside and every grid cell is
    // far. It also lets the loop just lower values.
    clearGrid(kFar);
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    if (!base)
        return;
    const int32_t n = gameAPI::Building::getSizeOnMap(gameAPI::buildings::btSpacePlatform);
    // A size below 2 would give n / 2 = 0: an empty footprint that still had rings around it.
    if (n < 2)
        return;
    // In attack mode there are no rings: every grid cell off a platform stays kFar.
    const bool rings = base->getMode() != gameAPI::StarBase::modeAttack;
    const gameAPI::SpacePlatforms& platforms = base->getSpacePlatforms();
    for (int32_t i = 0; i < platforms.getCount(); ++i)
    {
        const gameAPI::Building* platform = platforms.getPlatform(i);
        if (!platform)
            continue;
        const Vec2 cell = platform->getPosition();
        // Map cells become grid cells, two to one. A platform at map cell 20 with n = 10 covers
        // grid cells 10 to 14, so gx1 is 15.
        const int32_t gx0 = int32_t(cell.x) / 2;
        const int32_t gy0 = int32_t(cell.y) / 2;
        const int32_t gx1 = gx0 + n / 2;  // one past the footprint
        const int32_t gy1 = gy0 + n / 2;
        const int32_t reach = rings ? kRings : 0;
        for (int32_t gy = std::max(0, gy0 - reach); gy < std::min(kGridHeight, gy1 + reach); ++gy)
            for (int32_t gx = std::max(0, gx0 - reach); gx < std::min(kGridWidth, gx1 + reach); ++gx)
            {
                // Chebyshev distance from the footprint: 0 on it.
                const int32_t dx = gx < gx0 ? gx0 - gx : (gx >= gx1 ? gx - gx1 + 1 : 0);
                const int32_t dy = gy < gy0 ? gy0 - gy : (gy >= gy1 ? gy - gy1 + 1 : 0);
                const int32_t d = std::max(dx, dy);
                const uint8_t value = uint8_t(d == 0 ? kPlatform : d + 1);
                // The smaller value wins, so overlapping rings and platforms give the same grid in
                // whatever order the platforms come.
                if (value < getGridCell(gx, gy))
                    setGridCell(gx, gy, value);
            }
    }
}

bool StarBaseBorderVisualizatorSpace::buildFrame()
{
    // Set before anything can fail, so that a failed build counts as the one attempt.
    mFrameTried = true;
    const Vec2 s = map::getCellSizes();
    const float length = std::sqrt(s.x * s.x + s.y * s.y);
    const Vec2 u = length > 0 ? s * (1.0f / length) : s;
    struct Corner
    {
        Vec2 inner, outer;
    };
    const Vec2 p1 = map::cellToPos(Vec2(kFrameLow, kFrameLow));    // left
    const Vec2 p2 = map::cellToPos(Vec2(kFrameHigh, kFrameLow));   // top
    const Vec2 p3 = map::cellToPos(Vec2(kFrameLow, kFrameHigh));   // bottom
    const Vec2 p4 = map::cellToPos(Vec2(kFrameHigh, kFrameHigh));  // right
    const Corner left{p1 - Vec2(kFrameInner * u.x, 0), p1 - Vec2(kFrameOuter * u.x, 0)};
    const Corner top{p2 - Vec2(0, kFrameInner * u.y), p2 - Vec2(0, kFrameOuter * u.y)};
    const Corner bottom{p3 + Vec2(0, kFrameInner * u.y), p3 + Vec2(0, kFrameOuter * u.y)};
    const Corner right{p4 + Vec2(kFrameInner * u.x, 0), p4 + Vec2(kFrameOuter * u.x, 0)};
    // Neighbouring strips share a corner's inner and outer points, so the frame closes without
    // gaps.
    const Corner* strips[4][2] = {{&left, &top}, {&top, &right}, {&right, &bottom}, {&bottom, &left}};
    border_mesh::Vertex vertices[24];
    // The writer wants seven places left for a write of six. The fourth strip starts at 18, and 25
    // - 18 is just enough; the last vertex written is still number 24.
    border_mesh::VertexWriter out(vertices, 24 + 1);
    for (const auto& strip : strips)
    {
        const Corner& a = *strip[0];
        const Corner& b = *strip[1];
        const border_mesh::Vertex six[6] = {{a.outer.x, a.outer.y, 0, 0}, {a.inner.x, a.inner.y, 1, 0},
                                            {b.outer.x, b.outer.y, 0, 1}, {b.outer.x, b.outer.y, 0, 1},
                                            {a.inner.x, a.inner.y, 1, 0}, {b.inner.x, b.inner.y, 1, 1}};
        out.addQuad(six);
    }
    mTexture = Texture::create(Texture::fmt8888, 32, 32, 0xffffffffu, nullptr);
    Mesh* mesh = Mesh::create(vertices, out.size(), Mesh::ptTriangles, SpriteShaderInfo::meshVertexLayout());
    if (mesh && mesh->getStatus() == Mesh::stOk)
        mFrame = MeshSprite::create(mesh, mTexture, kFrameLayer);
    if (mesh)
        mesh->release();
    if (!mFrame)
        return false;
    mFrame->keepForOwner();
    mFrame->setColorARGB(mFrameColor);
    // Comes after the colour, whose alpha byte would otherwise show the frame at once; update()
    // fades it in from here.
    mFrame->setAlpha(0.0f);
    if (SSISpriteMesh* info = SSISpriteMesh::obtain())
    {
        mFrame->setShaderInfo(info);
        info->release();
    }
    return true;
}

bool StarBaseBorderVisualizatorSpace::update(float dt)
{
    GameLuaObject* selected = input_manager::getSelectedObject();
    const float target = selected && selected->isSpacePlatform() ? kFrameAlpha : 0.0f;
    if (!mFrame)
    {
        if (target == 0.0f || mFrameTried)
            return true;
        if (!buildFrame())
        {
            ZYR_LOG_ERROR("Fail to create border mesh sprite!\n");
            return false;
        }
    }
    float alpha = mFrame->getAlpha();
    if (std::fabs(alpha - target) >= 0.001f)
    {
        alpha += kFadeSpeed * dt * (target > alpha ? 1.0f : -1.0f);
        // Both targets are ends of this clamp, so a long step stops at the target and cannot swing
        // around it.
        mFrame->setAlpha(std::clamp(alpha, 0.0f, kFrameAlpha));
    }
    return true;
}
