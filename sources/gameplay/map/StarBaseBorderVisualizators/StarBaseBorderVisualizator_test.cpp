/*
 * Checks the border views at three levels. The mesh tests call the geometry functions on a bare
 * grid and compare marked cells, vertex counts and strip ends with values worked out by hand. The
 * ground tests put scripted objects on the map, then follow the view from recreate() through
 * show() and hide() by stepping time. The space tests load a profile base with platforms, and read
 * the grid and the selection frame. The view under test is the global one behind starbase_border,
 * so each view fixture shuts it down before the map's fixture goes.
 */
#include "gameplay/map/StarBaseBorderVisualizators/StarBaseBorderVisualizator.h"

#include "affectors/AffectorTestFixture.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameplay/input/InputManager.h"
#include "gameplay/map/StarBaseBorderVisualizators/StarBaseBorder.h"
#include "gameplay/map/StarBaseBorderVisualizators/StarBaseBorderVisualizatorSpace.h"
#include "gameplay/map/TeleportZones.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "graphics/2d/MeshSprite.h"
#include "graphics/2d/SSI/SpriteShaderInfo.h"
#include "graphics/render/Mesh.h"
#include "metal/FrameState.h"

#include <cstring>
#include <vector>

namespace
{
using border_mesh::buildBorder;
using border_mesh::buildFill;
using border_mesh::markFootprint;
using border_mesh::stripEndExtension;
using border_mesh::Vertex;
using border_mesh::VertexWriter;
constexpr int32_t ekLowerLeft = border_mesh::ekLowerLeft;
constexpr int32_t ekUpperRight = border_mesh::ekUpperRight;
constexpr int32_t ekUpperLeft = border_mesh::ekUpperLeft;
constexpr int32_t ekLowerRight = border_mesh::ekLowerRight;
using qor_test::AffectorTest;
using Base = StarBaseBorderVisualizatorBase;

// A bare grid with one vertex buffer. build() writes the fill and then the border into the same
// buffer, so afterwards the fill's count is kept but the vertices are the border's.
struct GridFixture
{
    border_mesh::Grid grid{};
    uint32_t fill = 0, border = 0;
    std::vector<Vertex> vertices = std::vector<Vertex>(StarBaseBorderVisualizator::kMaxVertices);

    bool at(int32_t gx, int32_t gy) const { return grid[gy * Base::kGridWidth + gx] != 0; }
    void build()
    {
        VertexWriter f(vertices.data(), uint32_t(vertices.size()));
        buildFill(grid, f);
        fill = f.size();
        VertexWriter b(vertices.data(), uint32_t(vertices.size()));
        buildBorder(grid, b);
        border = b.size();
    }
};

TEST(BorderMeshTest, OneSmallBuildingMarksNineCellsAndDrawsTwelveStripsExtendedAtTheOuterCorners)
{
    GridFixture f;
    // Map cell 10 is grid cell 5; with the margin the footprint runs from 5 - 1 = 4 to 5 + 1 = 6
    // on both axes.
    markFootprint(f.grid, 10, 10, 2);
    int32_t marked = 0;
    for (int32_t gy = 0; gy < Base::kGridHeight; ++gy)
        for (int32_t gx = 0; gx < Base::kGridWidth; ++gx)
            if (f.at(gx, gy))
            {
                ++marked;
                EXPECT_TRUE(gx >= 4 && gx <= 6 && gy >= 4 && gy <= 6) << gx << "," << gy;
            }
    EXPECT_EQ(marked, 9);
    f.build();
    EXPECT_EQ(f.fill, 9u * 6u);
    // Three cells on each of the square's four sides face outwards, which gives 12 strips of six
    // vertices.
    EXPECT_EQ(f.border, 12u * 6u);
    // Each edge's start and end: convex where the square turns, straight along it.
    const struct
    {
        int32_t gx, gy, edge;
        bool atEnd;
        float e;
    } cases[] = {
        {4, 4, ekLowerLeft, false, 8},  {4, 4, ekLowerLeft, true, 0},  {4, 6, ekLowerLeft, true, 8},
        {4, 4, ekUpperLeft, false, 8},  {5, 4, ekUpperLeft, false, 0}, {6, 4, ekUpperLeft, true, 8},
        {6, 4, ekUpperRight, false, 8}, {6, 6, ekUpperRight, true, 8}, {4, 6, ekLowerRight, false, 8},
        {6, 6, ekLowerRight, true, 8},  {5, 6, ekLowerRight, true, 0},
    };
    // For example, the lower-left edge of (4, 4) starts at a corner where (4, 3) and (3, 3) are
    // both unmarked, so it reaches 8 past it. At its other end (4, 5) is marked and (3, 5) is not,
    // so the edge runs straight on and the reach is 0.
    for (const auto& c : cases)
        EXPECT_EQ(stripEndExtension(f.grid, c.gx, c.gy, c.edge, c.atEnd), c.e)
            << c.gx << "," << c.gy << " edge " << c.edge << (c.atEnd ? " end" : " start");
}

TEST(BorderMeshTest, AreasTouchingAtACornerMeetWithConcaveEnds)
{
    GridFixture f;
    markFootprint(f.grid, 10, 10, 2);  // cells 4..6 x 4..6
    markFootprint(f.grid, 16, 4, 2);   // cells 7..9 x 1..3: (7, 3) diagonal to (6, 4)
    // The two areas share one corner point and no edge; the other two cells at that point are
    // free.
    ASSERT_TRUE(f.at(6, 4) && f.at(7, 3) && !f.at(7, 4) && !f.at(6, 3));
    // The diagonal cell is looked at before the straight one. Here (7, 3) is marked, so the result
    // is -8 although (6, 3), which would continue the edge, is not. The next three lines check the
    // other strip ends that meet at the same point.
    EXPECT_EQ(stripEndExtension(f.grid, 6, 4, ekUpperRight, false), -8.0f);
    EXPECT_EQ(stripEndExtension(f.grid, 6, 4, ekUpperLeft, true), -8.0f);
    EXPECT_EQ(stripEndExtension(f.grid, 7, 3, ekLowerLeft, true), -8.0f);
    EXPECT_EQ(stripEndExtension(f.grid, 7, 3, ekLowerRight, false), -8.0f);
}

TEST(BorderMeshTest, TheMapEdgeCountsAsOutsideAndAStraightStripLiesEightOffItsEdge)
{
    GridFixture f;
    markFootprint(f.grid, 0, 20, 2);  // cells 0..1 x 9..11, clipped at the edge
    ASSERT_TRUE(f.at(0, 9) && f.at(1, 11) && !f.at(2, 9));
    f.build();
    // The area is 2 by 3 cells, so its outline has 2 * (2 + 3) = 10 edges. The three on the map's
    // edge are among them, because a neighbour off the grid counts as unmarked.
    EXPECT_EQ(f.border, 10u * 6u);
    // The first strip is (0, 9)'s lower-left one, which goes straight on at B:
    // its end's width runs across the edge, 4 to either side of the offset line.
    const Vec2 centre = map::cellToPos(Vec2(0, 18)) + Vec2(35.4717f, 0);
    const Vec2 b = centre + Vec2(0, 41.00629f);
    const Vec2 offset(-6.926211f, 4.003448f);
    // Vertices 2 and 5 are the two sides of the strip's end. The offset is 8 long and the half
    // width is 4, so they lie at half and one and a half times the offset from B.
    EXPECT_VEC_NEAR(Vec2(f.vertices[2].x, f.vertices[2].y), b + offset * 0.5f, 1e-3f);
    EXPECT_VEC_NEAR(Vec2(f.vertices[5].x, f.vertices[5].y), b + offset * 1.5f, 1e-3f);
    EXPECT_EQ(f.vertices[5].u, 1.0f);
    EXPECT_EQ(f.vertices[5].v, 1.0f);
}

TEST(BorderMeshTest, AWriteWithoutSevenPlacesLeftIsReportedOnceAndTheRestDropped)
{
    zyr_test::AssertCapture asserts;
    GridFixture f;
    markFootprint(f.grid, 10, 10, 2);
    // Thirteen is the smallest capacity that takes two quads: after the first, exactly seven
    // places are left. The third finds one place, is refused, and buildFill() stops there.
    VertexWriter small(f.vertices.data(), 13);
    buildFill(f.grid, small);
    EXPECT_EQ(small.size(), 12u);
    EXPECT_TRUE(small.isFull());
    EXPECT_EQ(asserts.countExpression("0"), 1);
}

// The map's fixture with a small software view, whose device makes the meshes.
class MeshTest : public AffectorTest
{
protected:
    void SetUp() override
    {
        AffectorTest::SetUp();
        mFrameView = mtl::FrameState::create(64, 48);
    }
    void TearDown() override
    {
        AffectorTest::TearDown();
        // Released after the map's fixture and not before it, so that the device outlasts whatever
        // that fixture still holds.
        mFrameView.reset();
    }
    std::shared_ptr<mtl::FrameState> mFrameView;
};

// ---- The ground view on scene objects

class GroundBorderTest : public MeshTest
{
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        starbase_border::init(false);
        // The cast relies on init(false) having made the ground kind.
        mView = static_cast<StarBaseBorderVisualizator*>(starbase_border::get());
        // Reports from the set-up are dropped, so that a test counts just its own.
        mAsserts.clear();
    }
    void TearDown() override
    {
        // The view goes while its effects are still queued, so its destructor can delete them; the
        // queue is emptied after that.
        starbase_border::shutdown();
        vary::clearQueue(game_queues::kGameEffects);
        MeshTest::TearDown();
    }
    // The answers are a Lua table that stands for the object's script. recreate() asks it for
    // isHidden and isBuilding, and a missing entry counts as false.
    GameLuaObject* building(const std::string& name, const Vec2& cell, int32_t size, const std::string& answers)
    {
        GameLuaObject* object = create(name, answers);
        object->getGamePosition()->setSize(size);
        object->getGamePosition()->setPosition(cell);
        return object;
    }
    float alpha(int32_t i) const { return mView->getMeshSprite(i)->getAlpha(); }
    bool visible(int32_t i) const { return mView->getMeshSprite(i)->isVisible(); }

    StarBaseBorderVisualizator* mView = nullptr;
};

TEST_F(GroundBorderTest, RecreateMarksOnlyBuildingsInSightAndBuildsTheTwoHiddenMeshes)
{
    building("hq", Vec2(20, 20), 4, "{isBuilding = true}");
    building("hidden", Vec2(50, 50), 2, "{isBuilding = true, isHidden = true}");
    building("tree", Vec2(60, 20), 2, "{}");
    mView->setup(2.0f, 0x4000ff00u, 0xff00ff00u, 3);
    mView->recreate();
    const struct
    {
        Vec2 cell;
        bool inside;
    } cases[] = {{{20, 20}, true},  {{18, 18}, true},  {{25, 25}, true},  {{17, 20}, false},
                 {{50, 50}, false}, {{60, 20}, false}, {{-1, -1}, false}, {{84, 10}, false}};
    // The building at 20 with size 4 marks grid cells 9 to 12, which are map cells 18 to 25; 17
    // falls in grid cell 8. Cell (-1, -1) is read as grid cell (0, 0), which is unmarked, while 84
    // is grid column 42, one past the last, and gives -1.
    for (const auto& c : cases)
        EXPECT_EQ(starbase_border::isInside(c.cell), c.inside) << c.cell.x << "," << c.cell.y;
    ASSERT_NE(mView->getMeshSprite(0), nullptr);
    ASSERT_NE(mView->getMeshSprite(1), nullptr);
    // The view's to destroy, not a script's.
    EXPECT_TRUE(mView->getMeshSprite(0)->isKeptByOwner());
    EXPECT_TRUE(mView->getMeshSprite(1)->isKeptByOwner());
    // Grid cells 9..12 x 9..12: 16 diamonds and 16 strips.
    EXPECT_EQ(mView->getMeshSprite(0)->getMesh()->getVertexCount(), 16u * 6u);
    EXPECT_EQ(mView->getMeshSprite(1)->getMesh()->getVertexCount(), 16u * 6u);
    EXPECT_EQ(mView->getMeshSprite(0)->getLayer(), 1020);
    EXPECT_TRUE(mView->getMeshSprite(0)->hasFlag(SPRITE_FLAG_ADDITIVE));
    EXPECT_EQ(mView->getMeshSprite(1)->getLayer(), 1023);
    EXPECT_FALSE(visible(0));
    EXPECT_FALSE(visible(1));
    EXPECT_FALSE(starbase_border::isOutsidePlatforms(Vec2(70, 70)));
}

// The border's inside test is the map's base check: no spawning on the base's
// cells, and a teleport only where its circle holds a base cell and a free one.
TEST_F(GroundBorderTest, TheBaseCellsAndTheTeleportPlacementFollowTheBorder)
{
    building("hq", Vec2(20, 20), 4, "{isBuilding = true}");
    mView->setup(2.0f, 0x4000ff00u, 0xff00ff00u, 3);
    // The building already stands, but the view's grid is empty until recreate() reads the map.
    EXPECT_FALSE(map::isBaseCell(Vec2(20, 20), 1, nullptr));
    EXPECT_FALSE(map::canPlaceTeleport(Vec2(17, 20), 3.0f));
    mView->recreate();
    EXPECT_TRUE(map::isBaseCell(Vec2(20, 20), 1, nullptr));
    EXPECT_FALSE(map::isBaseCell(Vec2(17, 20), 1, nullptr));
    // The centre lies just outside the base, whose cells begin at 18, so a radius of 3 takes in
    // both kinds of cell. Around (60, 40) below there is no base cell at all.
    EXPECT_TRUE(map::canPlaceTeleport(Vec2(17, 20), 3.0f));
    EXPECT_FALSE(map::canPlaceTeleport(Vec2(60, 40), 3.0f));
}

TEST_F(GroundBorderTest, ShowFadesInHoldsAndFadesOutThenHidesTheMeshes)
{
    building("hq", Vec2(20, 20), 4, "{isBuilding = true}");
    mView->setup(1.0f, 0x4000ff00u, 0xff0000ffu, 0);
    mView->recreate();
    mView->show();
    EXPECT_TRUE(visible(0));
    // The mask leaves out the alpha byte, which the fade drives.
    EXPECT_EQ(mView->getMeshSprite(1)->getColorARGB() & 0x00ffffffu, 0x000000ffu);
    EXPECT_FLOAT_EQ(alpha(0), 0.0f);
    // With a duration of 1 the fade in ends at 0.25, the hold at 1.25 and the fade out at 1.5.
    // This step is half way in, so both alphas are half of 0.15 and 0.6.
    step(0.125f);
    EXPECT_NEAR(alpha(0), 0.075f, 1e-4f);
    EXPECT_NEAR(alpha(1), 0.3f, 1e-4f);
    // 0.625 seconds in, within the hold.
    step(0.5f);
    EXPECT_NEAR(alpha(0), 0.15f, 1e-4f);
    EXPECT_NEAR(alpha(1), 0.6f, 1e-4f);
    for (int i = 0; i < 6; ++i)
        step(0.125f);  // 1.375: half way out
    EXPECT_NEAR(alpha(1), 0.3f, 1e-3f);
    // Passes 1.5, where both effects end: the meshes are hidden again and onFinished() clears the
    // view's pointers.
    step(0.25f);
    step(0.1f);
    EXPECT_FALSE(visible(0));
    EXPECT_FALSE(visible(1));
    EXPECT_EQ(mView->getEffect(0), nullptr);
    EXPECT_EQ(mView->getEffect(1), nullptr);
}

TEST_F(GroundBorderTest, HideEndsTheFadeAndAlwaysVisibleActsOnlyFromTheNextCall)
{
    building("hq", Vec2(20, 20), 4, "{isBuilding = true}");
    mView->recreate();
    mView->show();
    // Past the fade in, so hide() has to cut a running hold short.
    step(0.3f);
    starbase_border::hide();
    EXPECT_FALSE(visible(0));
    EXPECT_EQ(mView->getEffect(0), nullptr);

    ASSERT_EQ(eval("starbase_border_dev_setAlwaysVisible(true) return true"), "true");
    EXPECT_FALSE(visible(0));  // stored only
    mView->recreate();         // which shows at full alpha, without fades
    EXPECT_TRUE(visible(0));
    EXPECT_FLOAT_EQ(alpha(0), 0.15f);
    EXPECT_FLOAT_EQ(alpha(1), 0.6f);
    // In this mode show() sets the alpha on the sprites directly and makes no effects.
    EXPECT_EQ(mView->getEffect(0), nullptr);
    mView->hide();
    // Twice the 2.5 seconds that a default show with its fades would last; hide() did nothing, so
    // the border stays.
    step(5.0f);
    EXPECT_TRUE(visible(1));
}

TEST_F(GroundBorderTest, ShowBeforeRecreateIsReportedAndTheScriptsReachTheView)
{
    mView->show();
    // The sprites do not exist before recreate(), so show() reports its check and returns without
    // touching them.
    EXPECT_EQ(mAsserts.countExpression("mMeshSprites[0] != NULL && mMeshSprites[1] != NULL"), 1);
    building("hq", Vec2(20, 20), 4, "{isBuilding = true}");
    // The order matters: the layer offset is used when recreate() makes the border sprite, so the
    // setup comes first and gives 1020 + 5.
    ASSERT_EQ(eval("starbase_border_setup(3, 0x2000ff00, 0xff00ff00, 5) starbase_border_recreate() "
                   "starbase_border_show() return true"),
              "true");
    EXPECT_FLOAT_EQ(mView->getShowDuration(), 3.0f);
    EXPECT_EQ(mView->getMeshSprite(1)->getLayer(), 1025);
    EXPECT_TRUE(visible(1));
    ASSERT_EQ(eval("starbase_border_hide() return true"), "true");
    EXPECT_FALSE(visible(1));
    // Without a view every function does nothing.
    starbase_border::shutdown();
    // mView points to a deleted view from here on, so the rest goes through the scripts and the
    // namespace functions.
    EXPECT_EQ(eval("starbase_border_setup(1, 0, 0, 0) starbase_border_recreate() starbase_border_show() "
                   "starbase_border_hide() starbase_border_dev_setAlwaysVisible(true) return true"),
              "true");
    EXPECT_FALSE(starbase_border::isInside(Vec2(20, 20)));
}

// ---- The space view on the own space base

class SpaceBorderTest : public MeshTest
{
protected:
    static constexpr int32_t kSide = 10;

    void SetUp() override
    {
        MeshTest::SetUp();
        vary::QueueParams params;
        params.capacity = 16;
        params.minStep = 0.0f;
        params.maxStep = 100.0f;
        params.name = "VARY_GAME_TOOLS_QUEUE";
        // The space view joins this queue in its constructor, so the queue has to exist before
        // loadPlatforms() makes the view.
        if (!vary::hasQueue(game_queues::kGameTools))
        {
            ASSERT_TRUE(vary::createQueue(game_queues::kGameTools, params));
        }
        PathFinder::destroy();
        PathFinder::create(map::kMapWidth, map::kMapHeight, true);
    }
    void TearDown() override
    {
        starbase_border::shutdown();
        // The selection lives outside the fixture and would otherwise carry over to the next test.
        input_manager::reset();
        MeshTest::TearDown();
    }
    // The own base in its space form with built platforms at those cells.
    void loadPlatforms(const std::vector<Vec2>& cells)
    {
        auto* record = mProfile.mutable_star_base();
        record->set_is_space_base(true);
        record->clear_space_tiles();
        uint32_t uid = 800;
        for (const Vec2& cell : cells)
        {
            auto* tile = record->add_space_tiles();
            tile->set_uid(uid++);
            // A stored tile position is two less than the map cell on both axes: a tile saved at
            // 18 becomes a platform at map cell 20.
            tile->mutable_position()->set_x(int32_t(cell.x) - 2);
            tile->mutable_position()->set_y(int32_t(cell.y) - 2);
        }
        ASSERT_TRUE(loadOwnBase());
        ASSERT_TRUE(gameAPI::profile::getStarBase()->isSpaceBase());
        starbase_border::init(true);
        mView = static_cast<StarBaseBorderVisualizatorSpace*>(starbase_border::get());
    }
    // A scene object to select. It is separate from the base's platforms: the frame asks the
    // selected object what it is, while the grid is read from the profile's base.
    GameLuaObject* platformObject(const Vec2& cell)
    {
        GameLuaObject* object = create("platform", "{getType = 'space_platform', isProxy = true}");
        object->setLogic(BuildingUpdateLogic::create(object->getGamePosition()));
        object->getGamePosition()->setSize(kSide);
        object->getGamePosition()->setPosition(cell);
        return object;
    }

    StarBaseBorderVisualizatorSpace* mView = nullptr;
};

TEST_F(SpaceBorderTest, ThePlatformsAndTwoRingsAroundEachFillTheGrid)
{
    loadPlatforms({Vec2(20, 20)});
    ASSERT_EQ(gameAPI::Building::getSizeOnMap(gameAPI::buildings::btSpacePlatform), kSide);
    starbase_border::recreate();
    const struct
    {
        int32_t gx, gy, value;
    } grid[] = {{10, 10, 1}, {14, 14, 1}, {9, 12, 2}, {15, 9, 2}, {8, 12, 3}, {16, 16, 3}, {7, 12, 99}, {17, 10, 99}};
    // Side 10 at map cell 20 covers grid cells 10 to 14. Columns 9 and 15 are one away, 8 and 16
    // two away, 7 and 17 beyond the rings. The larger of the two axis distances counts, so (15,
    // 9), off by one on both, is still in the first ring.
    for (const auto& g : grid)
        EXPECT_EQ(mView->getGridCell(g.gx, g.gy), g.value) << g.gx << "," << g.gy;
    EXPECT_TRUE(starbase_border::isInside(Vec2(24, 24)));
    // Map cell (17, 25) is grid cell (8, 12), in the second ring: neither inside nor outside the
    // platforms.
    EXPECT_FALSE(starbase_border::isInside(Vec2(17, 25)));
    EXPECT_FALSE(starbase_border::isOutsidePlatforms(Vec2(17, 25)));
    EXPECT_TRUE(starbase_border::isOutsidePlatforms(Vec2(40, 40)));
    // The map's out-of-space test asks the view inside the grid.
    EXPECT_TRUE(map::isCellOutOfSpace(Vec2(40, 40)));
    EXPECT_FALSE(map::isCellOutOfSpace(Vec2(17, 25)));
    // Column 42 is past the grid, where the view itself answers false, so this answer is the map's
    // own.
    EXPECT_TRUE(map::isCellOutOfSpace(Vec2(84, 10)));
}

TEST_F(SpaceBorderTest, RingsNearTheLowEdgesAreCutAndASmallerValueIsNeverOverwritten)
{
    // The platforms cover grid columns 3 to 7 and 8 to 12, both in rows 1 to 5.
    loadPlatforms({Vec2(6, 2), Vec2(16, 2)});
    starbase_border::recreate();
    // Platform rows start at grid row 1: one ring row above, none beyond.
    EXPECT_EQ(mView->getGridCell(3, 0), 2);
    EXPECT_EQ(mView->getGridCell(1, 1), 3);
    // Between two platforms side by side every cell is a platform.
    EXPECT_EQ(mView->getGridCell(7, 3), 1);
    // The first platform's ring wrote 2 here before the second lowered it to 1. At (7, 3) it is
    // the other way round: the second platform's ring finds a 1 and leaves it.
    EXPECT_EQ(mView->getGridCell(8, 3), 1);
    EXPECT_EQ(mView->getGridCell(13, 3), 2);
}

TEST_F(SpaceBorderTest, TheFrameIsBuiltAtTheFirstPlatformSelectionAndFadesWithIt)
{
    loadPlatforms({Vec2(26, 26)});
    step(1.0f);
    EXPECT_EQ(mView->getFrame(), nullptr);
    GameLuaObject* platform = platformObject(Vec2(26, 26));
    ASSERT_TRUE(platform->isSpacePlatform());
    // There is no frame yet, so the colour is just stored, and used when the frame is built.
    ASSERT_EQ(eval("starbase_border_setup(1, 0, 0xff20a0ff, 0) return true"), "true");
    input_manager::selectObject(platform);
    // Built in the step that sees the selection, from alpha 0.
    step(0.125f);
    MeshSprite* frame = mView->getFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isKeptByOwner());  // the view's to destroy, not a script's
    EXPECT_EQ(frame->getLayer(), 5900);
    EXPECT_EQ(frame->getMesh()->getVertexCount(), 24u);
    EXPECT_EQ(frame->getColorARGB() & 0x00ffffffu, 0x0020a0ffu);
    // The step that builds the frame also fades it: 2.4 * 0.125 = 0.3.
    EXPECT_NEAR(frame->getAlpha(), 0.3f, 1e-4f);
    // Would add another 0.6, but the alpha stops at 0.6.
    step(0.25f);
    EXPECT_FLOAT_EQ(frame->getAlpha(), 0.6f);
    // A new colour keeps the alpha.
    mView->setup(1, 0, 0xff0000ffu, 0);
    EXPECT_FLOAT_EQ(frame->getAlpha(), 0.6f);
    input_manager::selectObject(nullptr);
    step(0.125f);
    EXPECT_NEAR(frame->getAlpha(), 0.3f, 1e-4f);
    step(0.5f);
    EXPECT_FLOAT_EQ(frame->getAlpha(), 0.0f);
    // The faded-out frame is kept for the next selection and not rebuilt.
    EXPECT_EQ(mView->getFrame(), frame);
}

TEST_F(SpaceBorderTest, AFrameThatCannotBeMadeIsReportedAndTheViewLeavesItsQueue)
{
    loadPlatforms({Vec2(26, 26)});
    GameLuaObject* platform = platformObject(Vec2(26, 26));
    input_manager::selectObject(platform);
    // The renderer holds no more meshes.
    const float points[] = {0, 0, 0, 0, 10, 0, 1, 0, 0, 10, 0, 1};
    std::vector<Mesh*> meshes;
    // Takes meshes until creation fails, so that the view's own attempt in the next step fails
    // too.
    while (Mesh* m = Mesh::create(points, 3, Mesh::ptTriangles, SpriteShaderInfo::meshVertexLayout()))
        meshes.push_back(m);
    step(0.1f);
    for (Mesh* m : meshes)
        m->release();
    EXPECT_EQ(mView->getFrame(), nullptr);
    EXPECT_EQ(mLogs.count("Fail to create border mesh sprite!"), 1);
    // update() answered false, which took the view off its queue; -1 means it is in none.
    EXPECT_EQ(mView->_getQueue(), -1);
    // The meshes have been released by now, so a second attempt would have room; that there is
    // still no frame shows that none is made.
    step(0.1f);
    EXPECT_EQ(mView->getFrame(), nullptr);
}
}  // namespace
