/*
 * Renders the scene with a running engine and judges it by the colours read back from the finished
 * picture. SetUp points the engine at a fresh storage folder and the sample data, and frame() then
 * plays one frame and keeps its picture in mScreen. The pixel helpers read only that copy, so a
 * change to the scene shows in them after the next frame() and not before.
 */
#include "SampleScene.h"

#include "app/App.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/RenderTestFixture.h"
#include "metal/Png.h"
#include "metal/ZyrMTKView.h"
#include "testing/EngineTestParams.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// The engine on the sample data folder, drawing 1024 x 768 frames at scale 1,
// so that screen pixels are design units.
class SampleSceneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mRoot = fs::temp_directory_path() / ("qor_scene_" + std::to_string(getpid()));
        fs::remove_all(mRoot);
        app::InitParams params = zyr_test::engineTestParams();
        zyr_test::useStorageRoots(params, mRoot);
        app::setParamText(params.dataPath, app::kPathSize, QOR_DATA_DIR);
        mView = ZyrMTKView::create(1024, 768);
        app::init(params);
        zyr_test::followViewSize(*mView);
    }

    void TearDown() override
    {
        // Goes before shutdown, since the scene's sprites need the engine; the member's own
        // destructor would run only after TearDown.
        mScene.destroy();
        app::shutdown();
        mView.reset();
        fs::remove_all(mRoot);
    }

    void frame()
    {
        // The capture sits between draw and finishFrame, so it takes the drawable of this very
        // frame.
        mView->startFrame();
        app::update(1.0f / 60);
        app::draw();
        mScreen = mtl::captureTexture(*mView->getDrawableTexture());
        mView->finishFrame();
    }

    // Rows follow one another, four bytes a pixel: (512, 420) at width 1024 starts at byte (420 *
    // 1024 + 512) * 4 = 1722368. Needs a captured frame and a point inside it.
    const uint8_t* pixel(uint32_t x, uint32_t y) const { return &mScreen.rgba[(size_t(y) * mScreen.width + x) * 4]; }

    // Whether some pixel of the rectangle passes the test.
    template <class Test>
    bool anyPixel(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Test test) const
    {
        // The right and bottom edges are excluded.
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                if (test(pixel(x, y)))
                    return true;
        return false;
    }

    fs::path mRoot;
    std::shared_ptr<ZyrMTKView> mView;
    qor::SampleScene mScene;
    mtl::Image mScreen;
    zyr_test::LogCapture mLog;
};

bool isBlack(const uint8_t* p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

TEST_F(SampleSceneTest, ThePlanetTheShipsTheTitleAndTheOrbitAreDrawnUntilTheSceneGoes)
{
    // Compared with the count after destroy(), so sprites obtained elsewhere do not matter.
    const int32_t before = Sprite::getNumObtained();
    ASSERT_TRUE(mScene.create());
    EXPECT_EQ(mScene.sprites().size(), 5u);  // planet, three ships, title
    frame();
    ASSERT_EQ(mScreen.width, 1024u);

    const uint8_t* planet = pixel(512, 420);
    EXPECT_GT(planet[2], planet[0]) << "the planet is blue";
    EXPECT_GT(planet[2], 60);
    EXPECT_TRUE(anyPixel(250, 60, 774, 130, [](const uint8_t* p) { return p[0] > 150 && p[1] > 120 && p[2] < 140; }))
        << "the title is drawn in its colour";
    // The ship at (200, 430), 96 units wide, rotated about its centre.
    EXPECT_TRUE(anyPixel(220, 450, 276, 506, [](const uint8_t* p) { return p[0] > 120 && p[1] > 120 && p[2] > 120; }));
    // The orbit's rightmost point, drawn by debug drawing over the scene.
    EXPECT_TRUE(anyPixel(758, 417, 764, 424, [](const uint8_t* p) { return p[2] > 150 && p[0] < 150; }));
    EXPECT_TRUE(isBlack(pixel(20, 740)));

    mScene.destroy();
    EXPECT_EQ(Sprite::getNumObtained(), before);
    // Without a new frame mScreen would still show the scene.
    frame();
    EXPECT_TRUE(isBlack(pixel(512, 420)));
    EXPECT_FALSE(anyPixel(758, 417, 764, 424, [](const uint8_t* p) { return !isBlack(p); }));
}
}  // namespace
