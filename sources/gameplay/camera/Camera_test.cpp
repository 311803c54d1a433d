// The map camera: its start, the clamp of every target, the glide and zoom
// factors, the scripts' forced and animated moves, and the resize reset.
#include "gameplay/camera/Camera.h"

#include "app/InputEvent.h"
#include "game/GameSound/GameSoundGroup.h"
#include "ui/elems/UIElement.h"

#include "core/Event.h"
#include "core/EventIds.h"
#include "gameplay/map/Map.h"
#include "gameplay/map/MapTestFixture.h"
#include "graphics/TextureLoaders/TextureLoader.h"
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

    // A record of `fingers` touches at `at` that were at `from` before.
    static InputEvent record(InputEvent::Type type, std::initializer_list<Vec2> at, std::initializer_list<Vec2> from)
    {
        InputEvent r;
        r.type = type;
        int32_t i = 0;
        for (const Vec2& p : at)
            r.allPositions[i++] = p;
        r.allCount = i;
        i = 0;
        for (const Vec2& p : from)
            r.allPreviousPositions[i++] = p;
        r.count = r.allCount;
        for (int32_t k = 0; k < r.allCount; ++k)
        {
            r.positions[k] = r.allPositions[k];
            r.previousPositions[k] = r.allPreviousPositions[k];
        }
        return r;
    }
    static void finger(InputEvent::Type type, const Vec2& at, const Vec2& from)
    {
        camera::onTouch(record(type, {at}, {from}), InputKeys());
    }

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
TEST_F(CameraTest, AFingerDragsOnlyPastTheThresholdOfTheZoom)
{
    struct Case
    {
        float scale;
        float moved;  // screen points along x
        bool drags;
    };
    // At the maximum zoom of 1 the threshold is 20 scene units; a quarter of
    // the way up from the minimum it is 75 scene units, fewer screen points.
    const float quarter = camera::getMinScale() + 0.25f * (camera::getMaxScale() - camera::getMinScale());
    const Case cases[] = {
        {1.0f, 19, false}, {1.0f, 21, true}, {quarter, 74 * quarter, false}, {quarter, 76 * quarter, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.moved);
        camera::setScale(c.scale, mScreen * 0.5f, camera::aForce);
        camera::setTarget(camera::aForce, 1500, 1000);
        const Vec2 start(300, 300);
        finger(InputEvent::itBegan, start, start);
        finger(InputEvent::itMoved, start + Vec2(c.moved, 0), start);
        EXPECT_EQ(camera::isDragging(), c.drags);
        finger(InputEvent::itEnded, start + Vec2(c.moved, 0), start + Vec2(c.moved, 0));
        EXPECT_FALSE(camera::isDragging());
    }
}

TEST_F(CameraTest, ADragPansAgainstTheFingerAndInertiaCarriesTheViewAfterTheRelease)
{
    camera::setScale(1.0f, mScreen * 0.5f, camera::aForce);
    camera::setTarget(camera::aForce, 1500, 1000);
    const Vec2 start(300, 300);
    finger(InputEvent::itBegan, start, start);
    finger(InputEvent::itMoved, start + Vec2(50, 0), start);
    ASSERT_TRUE(camera::isDragging());
    finger(InputEvent::itMoved, start + Vec2(40, 10), start + Vec2(50, 0));
    // The view goes the other way from the finger: (a' - a) = (10, -10).
    EXPECT_EQ(camera::getTarget(), Vec2(1510, 990));
    EXPECT_EQ(camera::getVelocity(), Vec2(3.75f, -3.75f));
    camera::update(0.1f);
    EXPECT_NEAR(camera::getView().x, 1500 + 10 * 0.3f, 1e-3f);
    finger(InputEvent::itEnded, start + Vec2(40, 10), start + Vec2(40, 10));
    EXPECT_FALSE(camera::isDragging());
    const Vec2 before = camera::getView();
    camera::update(0.1f);
    // Inertia: the target jumps by the velocity, which then decays by 0.9.
    EXPECT_NEAR(camera::getTarget().x, before.x + 3.75f, 1e-3f);
    EXPECT_NEAR(camera::getVelocity().x, 3.75f * 0.9f, 1e-4f);
    for (int i = 0; i < 200; ++i)
        camera::update(0.1f);
    EXPECT_EQ(camera::getVelocity(), Vec2(0, 0));
}

TEST_F(CameraTest, APinchZoomsByTheFingersDistanceRatioAndLosingOneFingerKeepsDragging)
{
    camera::setScale(0.5f, mScreen * 0.5f, camera::aForce);
    camera::setTarget(camera::aForce, 1500, 900);
    const Vec2 a(200, 300), c(400, 300);
    camera::onTouch(record(InputEvent::itBegan, {a, c}, {a, c}), InputKeys());
    // 200 points apart, then 300: past the threshold, a zoom of 1.5 times.
    const Vec2 a1(150, 300), c1(450, 300);
    camera::onTouch(record(InputEvent::itMoved, {a1, c1}, {a, c}), InputKeys());
    ASSERT_TRUE(camera::isDragging());
    const Vec2 mid = (a1 + c1) * 0.5f;
    const Vec2 under = camera::screenToScene(mid);
    camera::onTouch(record(InputEvent::itMoved, {a1 + Vec2(-30, 0), c1 + Vec2(30, 0)}, {a1, c1}), InputKeys());
    EXPECT_FLOAT_EQ(camera::getTargetScale(), 0.5f * 360.0f / 300.0f);
    EXPECT_FLOAT_EQ(camera::getScale(), 0.6f);
    EXPECT_NEAR(camera::screenToScene(mid).x, under.x, 0.05f);
    EXPECT_NEAR(camera::screenToScene(mid).y, under.y, 0.05f);
    // The scene's touches and sounds follow the scale.
    EXPECT_FLOAT_EQ(UIElement::getRoot()->getInputScale().x, 0.6f);
    EXPECT_FLOAT_EQ(GameSoundGroup::getScale(), 0.6f);
    // One finger lifts: the record still counts both.
    camera::onTouch(record(InputEvent::itEnded, {a1, c1}, {a1, c1}), InputKeys());
    EXPECT_TRUE(camera::isDragging());
    camera::onTouch(record(InputEvent::itEnded, {c1}, {c1}), InputKeys());
    EXPECT_FALSE(camera::isDragging());
}

TEST_F(CameraTest, TheWheelStepsAQuarterOfTheRangeAndArrowKeysPan)
{
    camera::setScale(0.5f, mScreen * 0.5f, camera::aForce);
    const float range = camera::getMaxScale() - camera::getMinScale();
    InputEvent wheel;
    wheel.type = InputEvent::itWheel;
    wheel.wheelDelta = Vec2(0, -1);
    camera::onTouch(wheel, InputKeys());
    EXPECT_FLOAT_EQ(camera::getTargetScale(), 0.5f + 0.25f * range);
    wheel.wheelDelta = Vec2(0, 1);
    camera::setScale(camera::getMinScale(), mScreen * 0.5f, camera::aForce);
    camera::onTouch(wheel, InputKeys());
    EXPECT_FLOAT_EQ(camera::getTargetScale(), camera::getMinScale());  // clamped

    struct Case
    {
        int32_t code;
        Vec2 step;  // view change of one 0.1 s update
    };
    const Case cases[] = {{37, {-100, 0}},   {38, {0, -100}},  {39, {100, 0}},    {40, {0, 100}}, {1103, {100, 0}},
                          {1104, {-100, 0}}, {1105, {0, 100}}, {1106, {0, -100}}, {65, {0, 0}}};
    camera::setScale(1.0f, mScreen * 0.5f, camera::aForce);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        camera::setTarget(camera::aForce, 2000, 1500);
        InputEvent key;
        key.type = InputEvent::itKeyDown;
        InputKeys keys;
        keys.keyCode = c.code;
        camera::onTouch(key, keys);
        camera::update(0.1f);
        EXPECT_NEAR(camera::getView().x, 2000 + c.step.x, 1e-2f);
        EXPECT_NEAR(camera::getView().y, 1500 + c.step.y, 1e-2f);
        key.type = InputEvent::itKeyUp;
        camera::onTouch(key, keys);
        camera::update(0.1f);
        EXPECT_NEAR(camera::getView().x, 2000 + c.step.x, 1e-2f);
    }
}

TEST_F(CameraTest, AFrozenCameraIgnoresGestures)
{
    eval("camera_setFreeze(true)");
    const Vec2 start(300, 300);
    finger(InputEvent::itBegan, start, start);
    finger(InputEvent::itMoved, start + Vec2(300, 0), start);
    EXPECT_FALSE(camera::isDragging());
    InputEvent wheel;
    wheel.type = InputEvent::itWheel;
    wheel.wheelDelta = Vec2(0, -1);
    camera::onTouch(wheel, InputKeys());
    EXPECT_FLOAT_EQ(camera::getTargetScale(), camera::getScale());
    eval("camera_setFreeze(false)");
}
TEST_F(CameraTest, WithLowResolutionTexturesTheCameraNeverZoomsInPastHalfScale)
{
    TextureLoader::setLowResEnabled(true);
    camera::reset();
    EXPECT_FLOAT_EQ(camera::getMaxScale(), 0.5f);
    camera::applyZoom(mScreen * 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(camera::getScale(), 0.5f);
    InputEvent wheel;
    wheel.type = InputEvent::itWheel;
    wheel.wheelDelta = Vec2(0, -1);
    camera::onTouch(wheel, InputKeys());
    EXPECT_LE(camera::getTargetScale(), 0.5f);
    TextureLoader::setLowResEnabled(false);
    camera::reset();
    EXPECT_FLOAT_EQ(camera::getMaxScale(), 1.0f);
}
}  // namespace
