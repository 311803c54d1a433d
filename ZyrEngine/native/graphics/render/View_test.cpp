/*
 * Checks the 2D and 3D camera matrices and the frame statistics against values worked out by hand.
 * The matrix tests with a renderer first resize the screen to 1024 x 768, since the projections
 * depend on its logical size, then change a view owned by the renderer and compare. The statistics
 * test advances the fixture's clock itself, so its times are exact.
 */
#include "graphics/render/View.h"

#include "graphics/render/FrameStats.h"
#include "graphics/render/RenderTestFixture.h"

#include <cmath>

namespace
{
using ViewTest = zyr_test::RenderTest;

// The first index is the column, so a translation stands in m[3][0] and m[3][1].
void expectMatrix(const Matrix4& got, const Matrix4& want)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(got.m[c][r], want.m[c][r], 1e-6) << "m[" << c << "][" << r << "]";
}

TEST(ViewWithoutRendererTest, ProjectionsAreTheIdentity)
{
    View2D view2D;
    View3D view3D;
    expectMatrix(view2D.getMatrix(), Matrix4::identity());
    expectMatrix(view3D.getPerspectiveMatrix(), Matrix4::identity());
    expectMatrix(view3D.getOrthoMatrix(), Matrix4::identity());
}

TEST_F(ViewTest, TheTwoDimensionalViewCentresOnItsWholePosition)
{
    Render::get()->resize(1024, 768);  // scale 1: logical 1024 x 768, centred on (512, 384)
    View2D* view = Render::get()->getView2D();
    Matrix4 want;
    want.m[0][0] = 2.0f / 1024;
    want.m[1][1] = -2.0f / 768;
    want.m[2][2] = -1;
    want.m[3][0] = -1;
    want.m[3][1] = 1;
    expectMatrix(view->getMatrix(), want);

    // The fractions tell truncation from other roundings: 100.6 would round to 101 and -50.4 would
    // floor to -51, but the centre must be (100, -50). The translation is then -2 * 100 / 1024 and
    // 2 * -50 / 768.
    view->setPosition(Vec2(100.6f, -50.4f));
    want.m[3][0] = -200.0f / 1024;
    want.m[3][1] = -100.0f / 768;
    expectMatrix(view->getMatrix(), want);

    // The frame's culling rectangle follows the same whole centre.
    Render::get()->beginFrame();
    // Half the screen, (512, 384), on either side of (100, -50).
    const Render::FrameView& frame = Render::get()->getFrameView();
    EXPECT_EQ(frame.centre, Vec2(100, -50));
    EXPECT_EQ(frame.visibleMin, Vec2(-412, -434));
    EXPECT_EQ(frame.visibleMax, Vec2(612, 334));
    Render::get()->endFrame();
}

TEST_F(ViewTest, PerspectiveFollowsFieldOfViewAndZoom)
{
    Render::get()->resize(1024, 768);
    View3D* view = Render::get()->getView3D();
    Matrix4 want = Matrix4::zero();
    want.m[0][0] = 0.75f;  // fov 90: tan 45 = 1, aspect 4:3
    want.m[1][1] = 1;
    want.m[2][2] = -(0.1f + 10000) / (10000 - 0.1f);
    want.m[2][3] = -1;
    want.m[3][2] = -2 * 10000 * 0.1f / (10000 - 0.1f);
    expectMatrix(view->getPerspectiveMatrix(), want);
    view->setZoom(0);  // no zoom: the field of view as it is
    expectMatrix(view->getPerspectiveMatrix(), want);
    // Zoom divides the angle: 90 / 2 = 45 degrees, whose half, 22.5, goes into the tangent in
    // radians.
    view->setZoom(2);  // 45 degrees
    const float e = std::tan(22.5f * 0.017453292f);
    EXPECT_NEAR(view->getPerspectiveMatrix().m[1][1], 1 / e, 1e-5);
}

TEST_F(ViewTest, LookAtAndOrthographicCameraFollowTheEye)
{
    Render::get()->resize(1024, 768);
    View3D* view = Render::get()->getView3D();
    view->setEyePosition(10, 20, 0);
    Matrix4 want;
    want.m[0][0] = -1;  // s = direction x up = (-1, 0, 0)
    want.m[2][2] = -1;  // third row -direction
    // The translation is the eye projected on the negated axes: -(s . eye) = 10 and -(up . eye) =
    // -20.
    want.m[3][0] = 10;
    want.m[3][1] = -20;
    expectMatrix(view->getViewMatrix(), want);
    view->setViewMode(1);
    expectMatrix(view->getViewMatrix(), Matrix4::identity());

    // View mode 1 is still set here; it does not affect the orthographic matrix.
    view->setEyePosition(100.7f, 50.2f, 0);
    view->setMirrored(true);
    const Matrix4 ortho = view->getOrthoMatrix();
    EXPECT_NEAR(ortho.m[3][0], -200.0f / 1024, 1e-6);
    EXPECT_NEAR(ortho.m[3][1], 100.0f / 768, 1e-6);  // mirrored: centre y -50
    EXPECT_NEAR(ortho.m[1][1], 2.0f / 768, 1e-6);
    EXPECT_NEAR(ortho.m[2][2], -2 / (10000 - 0.1f), 1e-9);
}

TEST_F(ViewTest, FrameStatisticsCountFramesAndAverageOverHalfSecondWindows)
{
    FrameStats stats;
    stats.beginFrame();
    stats.endFrame();
    stats.beginFrame();  // no time passed: 0 fps, not infinity
    EXPECT_EQ(stats.values[FrameStats::stFps], 0);
    stats.endFrame();

    FrameStats window;
    int frames = 0;
    bool averaged = false;
    // Averages stay 0 until a window closes, which ends the loop; the cap of 100 stops it if none
    // does. Frame n ends at 16 * (n - 1) + 4 ms, so frame 32 ends at exactly 500 ms and does not
    // yet close the window.
    while (!averaged && frames < 100)
    {
        window.beginFrame();
        window.add(FrameStats::stSprites, 3);
        mClock.advanceMs(4);
        window.endFrame();
        mClock.advanceMs(12);
        ++frames;
        averaged = window.averages[FrameStats::stSprites] != 0;
    }
    // The window began at the first frame: frame 33 ends 516 ms after it.
    EXPECT_EQ(frames, 33);
    EXPECT_DOUBLE_EQ(window.averages[FrameStats::stSprites], 3);
    EXPECT_DOUBLE_EQ(window.averages[FrameStats::stRenderTime], 4);
    EXPECT_EQ(window.framesInWindow, 0u);
    EXPECT_DOUBLE_EQ(window.values[FrameStats::stFrameInterval], 16);
    EXPECT_DOUBLE_EQ(window.values[FrameStats::stFps], 62.5);
    EXPECT_DOUBLE_EQ(window.maxima[FrameStats::stSprites], 3);

    // Indices on both sides of the valid range each raise the assertion and leave the sprite count
    // at 3.
    window.add(6, 1);
    window.add(-1, 1);
    EXPECT_EQ(mAsserts.countExpression("Invalid stat type!"), 2);
    EXPECT_DOUBLE_EQ(window.values[FrameStats::stSprites], 3);
}
}  // namespace
