// The map camera: its start, the clamp of every target, the glide and zoom
// factors, the scripts' forced and animated moves, and the resize reset.
#include "gameplay/camera/Camera.h"

#include "core/Event.h"
#include "core/EventIds.h"
#include "gameplay/map/Map.h"
#include "gameplay/map/MapTestFixture.h"
#include "graphics/render/Render.h"

namespace
{
using namespace qor_test;

class CameraTest : public MapTest
{
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        camera::init();
        mScreen = Render::get()->getScreenSize();
    }
    void TearDown() override
    {
        camera::shutdown();
        MapTest::TearDown();
    }
    // The bounds of the view position at the current scale.
    Vec2 lower() const { return mScreen * 0.5f; }
    Vec2 upper() const { return map::getWorldSize() * camera::getScale() - mScreen * 0.5f; }

    Vec2 mScreen;
};

TEST_F(CameraTest, StartsAtHalfScaleOnTheMapsLayerRange)
{
    EXPECT_FLOAT_EQ(camera::getScale(), 0.5f);
    EXPECT_FLOAT_EQ(Render::get()->getLayerScale(-4000), 0.5f);
    EXPECT_FLOAT_EQ(Render::get()->getLayerScale(6000), 0.5f);
    EXPECT_FLOAT_EQ(Render::get()->getLayerScale(6001), 1.0f);
    EXPECT_FLOAT_EQ(camera::getMaxScale(), 1.0f);
    EXPECT_FLOAT_EQ(camera::getMinScale(), std::max(mScreen.x / 6144.0f, mScreen.y / 3601.0f));
    camera::shutdown();
    EXPECT_FLOAT_EQ(Render::get()->getLayerScale(-4000), 1.0f);
    camera::init();
}

TEST_F(CameraTest, EveryTargetIsClampedToTheMapWithTheLowerBoundWinning)
{
    struct Case
    {
        Vec2 asked;
        bool lowX, lowY, highX, highY;
    };
    const Case cases[] = {
        {{-500, -500}, true, true, false, false},
        {{1e6f, 1e6f}, false, false, true, true},
        {{-500, 1e6f}, true, false, false, true},
    };
    for (const Case& c : cases)
    {
        camera::setTarget(camera::aForce, c.asked.x, c.asked.y);
        const Vec2 v = camera::getView();
        if (c.lowX)
        {
            EXPECT_FLOAT_EQ(v.x, lower().x);
        }
        if (c.lowY)
        {
            EXPECT_FLOAT_EQ(v.y, lower().y);
        }
        if (c.highX)
        {
            EXPECT_FLOAT_EQ(v.x, upper().x);
        }
        if (c.highY)
        {
            EXPECT_FLOAT_EQ(v.y, upper().y);
        }
    }
    // Zoomed out to the minimum, the map's short axis is no larger than the
    // screen: the view stays at half the screen there.
    camera::applyZoom(mScreen * 0.5f, 0.0f);
    camera::setTarget(camera::aForce, 1e6f, 1e6f);
    EXPECT_FLOAT_EQ(camera::getScale(), camera::getMinScale());
    const Vec2 v = camera::getView();
    EXPECT_TRUE(std::fabs(v.x - lower().x) < 0.5f || std::fabs(v.y - lower().y) < 0.5f);
}

TEST_F(CameraTest, ScriptsJumpWithForceAndGlideWithAnimateByTheGlideFactor)
{
    camera::setTarget(camera::aForce, 1500, 900);
    EXPECT_EQ(eval("camera_setPos(1000, 800, cameraqor.aForce) local p = camera_getPos() return p.x .. ',' .. p.y"),
              "1000,800");
    eval("camera_setPos(1100, 900, cameraqor.aAnimate)");
    EXPECT_EQ(camera::getView(), Vec2(1000, 800));
    camera::update(0.1f);
    EXPECT_NEAR(camera::getView().x, 1000 + 100 * 0.4f, 1e-3f);
    EXPECT_NEAR(camera::getView().y, 800 + 100 * 0.4f, 1e-3f);
    camera::setSlow(true);
    const Vec2 before = camera::getView();
    camera::update(0.1f);
    EXPECT_NEAR(camera::getView().x, before.x + (1100 - before.x) * 0.06f, 1e-3f);
    camera::setSlow(false);
    for (int i = 0; i < 40; ++i)
        camera::update(0.1f);
    EXPECT_NEAR(camera::getView().x, 1100, 0.2f);
}

TEST_F(CameraTest, AScriptZoomGlidesByTheZoomFactorAndKeepsThePointUnderTheScreenPoint)
{
    camera::setTarget(camera::aForce, 1500, 900);
    const Vec2 point(100, 200);
    const Vec2 scene = camera::screenToScene(point);
    eval("camera_setScale(1.0, Vec2(100, 200), cameraqor.aAnimate)");
    EXPECT_FLOAT_EQ(camera::getScale(), 0.5f);
    camera::update(0.1f);
    EXPECT_FLOAT_EQ(camera::getScale(), 0.5f + 0.5f * 0.25f);
    EXPECT_NEAR(camera::screenToScene(point).x, scene.x, 0.01f);
    EXPECT_NEAR(camera::screenToScene(point).y, scene.y, 0.01f);
    int frames = 1;
    while (camera::getScale() < 1.0f && frames < 100)
    {
        camera::update(0.1f);
        ++frames;
    }
    EXPECT_FLOAT_EQ(camera::getScale(), 1.0f);
    EXPECT_LT(frames, 20);
    EXPECT_EQ(eval("return camera_getScalePrc()"), "1");
    // Screen and scene conversions are each other's inverse.
    const Vec2 back = camera::sceneToScreen(camera::screenToScene(Vec2(30, 40)));
    EXPECT_NEAR(back.x, 30, 1e-3f);
    EXPECT_NEAR(back.y, 40, 1e-3f);
}

TEST_F(CameraTest, AResizeMakesTheViewTheTargetAndResets)
{
    camera::setTarget(camera::aForce, 1500, 900);
    eval("camera_setPos(1800, 1000, cameraqor.aAnimate)");
    event::fireEvent(EVENT_SCREEN_RESIZED, nullptr);
    EXPECT_EQ(camera::getTarget(), Vec2(1500, 900));
    camera::update(0.1f);
    EXPECT_EQ(camera::getView(), Vec2(1500, 900));
}
}  // namespace
