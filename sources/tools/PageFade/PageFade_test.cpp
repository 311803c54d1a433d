// The page fader on a running engine: the cover's darkness over a fade, a
// change of direction that continues from the same darkness, the end of a
// fade told to the listener and the cover that stays black or hides.
#include "tools/PageFade/PageFade.h"

#include "app/App.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Render.h"
#include "metal/FrameState.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace qor_test;

class RecordingListener : public PageFader::Listener
{
public:
    void onFadeDone(int32_t status) override { ended.push_back(status); }
    std::vector<int32_t> ended;
};

class PageFadeTest : public GameAPITest
{
protected:
    // The software GPU's view, so that the cover's texture can be made.
    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);
        GameAPITest::SetUp();
    }
    void TearDown() override
    {
        GameAPITest::TearDown();
        mView.reset();
    }

    // One frame of the root's queue.
    static void frame(float dt) { app::update(dt); }

    std::shared_ptr<mtl::FrameState> mView;
    RecordingListener mListener;
};

TEST_F(PageFadeTest, AFadeOfNoTimeEndsWithinItsStart)
{
    PageFader fader(&mListener);
    fader.fadeOut(0.0f);
    EXPECT_EQ(mListener.ended, std::vector<int32_t>{PageFader::sFadeOut});
    EXPECT_FALSE(fader.isFading());
    EXPECT_EQ(fader._getQueue(), -1);
    ASSERT_NE(fader.getCover(), nullptr);
    EXPECT_TRUE(fader.getCover()->isKeptByOwner());  // the fader's to destroy, not a script's
    EXPECT_FALSE(fader.getCover()->isVisible());

    fader.fadeIn(0.0f);
    EXPECT_EQ(mListener.ended, (std::vector<int32_t>{PageFader::sFadeOut, PageFader::sFadeIn}));
    EXPECT_TRUE(fader.getCover()->isVisible());
    EXPECT_FLOAT_EQ(fader.getCover()->getAlpha(), 1.0f);
}

TEST_F(PageFadeTest, TheCoverIsABlackScreenJustBelowTheTopmostLayer)
{
    PageFader fader(&mListener);
    fader.fadeIn(1.0f);
    Sprite* cover = fader.getCover();
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->getLayer(), 0x7ffffff5);
    EXPECT_EQ(cover->getSize(), Render::get()->getScreenSize());
    EXPECT_NE(Material::get("_fade_mat_"), nullptr);
    EXPECT_FLOAT_EQ(cover->getAlpha(), 0.0f);
    EXPECT_EQ(fader._getQueue(), 9);

    // A resize gives the cover the new screen size.
    cover->setSize(Vec2(3, 3));
    fader.onScreenResized();
    EXPECT_EQ(cover->getSize(), Render::get()->getScreenSize());
}

TEST_F(PageFadeTest, ADarkeningFadeEndsBlackAndAClearingOneEndsHidden)
{
    PageFader fader(&mListener);
    fader.fadeIn(1.0f);
    for (int i = 0; i < 5; ++i)
        frame(0.1f);
    EXPECT_NEAR(fader.getCover()->getAlpha(), 0.5f, 1e-4);
    EXPECT_TRUE(mListener.ended.empty());
    for (int i = 0; i < 5; ++i)
        frame(0.1f);
    EXPECT_EQ(mListener.ended, std::vector<int32_t>{PageFader::sFadeIn});
    EXPECT_FALSE(fader.isFading());
    EXPECT_EQ(fader._getQueue(), -1);
    EXPECT_TRUE(fader.getCover()->isVisible());
    EXPECT_FLOAT_EQ(fader.getCover()->getAlpha(), 1.0f);

    // Idle frames change nothing.
    frame(0.1f);
    EXPECT_EQ(mListener.ended.size(), 1u);

    fader.fadeOut(0.4f);
    for (int i = 0; i < 4; ++i)
        frame(0.1f);
    EXPECT_EQ(mListener.ended, (std::vector<int32_t>{PageFader::sFadeIn, PageFader::sFadeOut}));
    EXPECT_FALSE(fader.getCover()->isVisible());
}

TEST_F(PageFadeTest, TurningAroundHalfwayContinuesFromTheSameDarkness)
{
    struct Case
    {
        bool firstIn;  // the first fade darkens
        float firstSeconds;
        float secondSeconds;
    };
    const Case cases[] = {{true, 1.0f, 2.0f}, {false, 1.0f, 0.5f}, {true, 0.6f, 0.6f}};
    for (const Case& c : cases)
    {
        RecordingListener listener;
        PageFader fader(&listener);
        c.firstIn ? fader.fadeIn(c.firstSeconds) : fader.fadeOut(c.firstSeconds);
        const int halfFrames = int(c.firstSeconds / 0.1f / 2.0f + 0.5f);
        for (int i = 0; i < halfFrames; ++i)
            frame(0.1f);
        EXPECT_NEAR(fader.getCover()->getAlpha(), 0.5f, 1e-3) << c.firstSeconds;
        c.firstIn ? fader.fadeOut(c.secondSeconds) : fader.fadeIn(c.secondSeconds);
        EXPECT_NEAR(fader.getCover()->getAlpha(), 0.5f, 1e-3) << c.secondSeconds;
        EXPECT_TRUE(listener.ended.empty());
        // The rest of the new direction takes half of its duration.
        const int restFrames = int(c.secondSeconds / 0.1f / 2.0f + 0.5f);
        for (int i = 0; i < restFrames - 1; ++i)
            frame(0.1f);
        EXPECT_TRUE(listener.ended.empty()) << c.secondSeconds;
        frame(0.1f);
        EXPECT_EQ(listener.ended, std::vector<int32_t>{c.firstIn ? PageFader::sFadeOut : PageFader::sFadeIn});
    }
}

TEST_F(PageFadeTest, TheSameDirectionAgainKeepsItsProgressOverTheNewDuration)
{
    PageFader fader(&mListener);
    fader.fadeIn(1.0f);
    for (int i = 0; i < 3; ++i)
        frame(0.1f);
    fader.fadeIn(2.0f);
    EXPECT_NEAR(fader.getCover()->getAlpha(), 0.3f, 1e-3);
    for (int i = 0; i < 13; ++i)
        frame(0.1f);
    EXPECT_TRUE(mListener.ended.empty());
    frame(0.1f);
    EXPECT_EQ(mListener.ended, std::vector<int32_t>{PageFader::sFadeIn});
}
}  // namespace

namespace
{
// The covers share one material while any lives; the last one's end frees
// it, so the engine's shutdown finds none left.
TEST_F(PageFadeTest, TheCoversShareTheirMaterialWhichGoesWithTheLastCover)
{
    {
        PageFader first(&mListener);
        first.fadeIn(1.0f);
        Material* material = Material::get(PageFader::kMaterialName);
        ASSERT_NE(material, nullptr);
        {
            PageFader second(&mListener);
            second.fadeOut(1.0f);
            ASSERT_NE(second.getCover(), nullptr);
            EXPECT_EQ(Material::get(PageFader::kMaterialName), material);
        }
        frame(0.1f);
        EXPECT_EQ(Material::get(PageFader::kMaterialName), material) << "the first cover still holds it";
    }
    frame(0.1f);
    EXPECT_EQ(Material::get(PageFader::kMaterialName), nullptr);
    // A later fader makes it again.
    PageFader later(&mListener);
    later.fadeIn(1.0f);
    EXPECT_NE(Material::get(PageFader::kMaterialName), nullptr);
}
}  // namespace
