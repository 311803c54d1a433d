#include "game/shaker/Shaker.h"

#include "core/Time.h"
#include "core/Vary.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/MT/TextureMT.h"
#include "graphics/render/RenderTestFixture.h"
#include "graphics/render/Texture.h"
#include "graphics/render/View.h"
#include "math/Random.h"
#include "metal/Png.h"

#include <cmath>
#include <vector>

namespace
{
// The random values the shaker draws, in turn: raw values mapped by
// math::randomFloat to [0, 1] (0 and 10000 are the ends).
std::vector<uint32_t> gRandom;
size_t gNextRandom = 0;

uint32_t pinnedRandom()
{
    return gRandom[gNextRandom++ % gRandom.size()];
}

class ShakerTest : public zyr_test::RenderTest
{
protected:
    ShakerTest()
    {
        mViewWidth = 64;
        mViewHeight = 48;
    }

    void SetUp() override
    {
        RenderTest::SetUp();
        vary::init();
        ASSERT_TRUE(vary::createQueue(vary::kAppQueue, vary::appQueueParams()));
        shaker::init(vary::kAppQueue);
        gRandom = {0, 10000, 2500, 7500};
        gNextRandom = 0;
        math::setRandomSource(pinnedRandom);
        mLastTicks = zyr_time::getTicks();
    }

    void TearDown() override
    {
        shaker::stop();
        math::setRandomSource(nullptr);
        vary::shutdown();
        RenderTest::TearDown();
    }

    Vec2 offset() const { return Render::get()->getView2D()->getOffset(); }
    bool shaking() const { return Render::get()->getShaking() != 0; }

    // One frame's update: the clock moves by a 60th of a second and the
    // queues advance by the time the clock says has passed.
    void tick()
    {
        mClock.advanceSeconds(1.0 / 60);
        uint64_t now = 0;
        const double ms = zyr_time::getElapsedMs(mLastTicks, &now);
        mLastTicks = now;
        vary::update(float(ms / 1000));
    }

    struct Frame
    {
        float timeLeftBefore;
        Vec2 offset;
        bool shaking;
        size_t draws;  // random values drawn by the frame's update
    };

    // Ticks for that many seconds, recording every frame.
    std::vector<Frame> run(double seconds)
    {
        std::vector<Frame> frames;
        for (int i = 0; i < int(std::lround(seconds * 60)); ++i)
        {
            const float before = shaker::getTimeLeft();
            const size_t drawn = gNextRandom;
            tick();
            frames.push_back({before, offset(), shaking(), gNextRandom - drawn});
        }
        return frames;
    }

    // The frames that drew a new offset; every other frame keeps the offset
    // of the frame before, or ends the shake.
    static std::vector<Frame> changes(const std::vector<Frame>& frames)
    {
        std::vector<Frame> out;
        Vec2 last(0, 0);
        for (const Frame& f : frames)
        {
            EXPECT_TRUE(f.draws == 0 || f.draws == 2) << f.timeLeftBefore;
            if (f.draws > 0)
                out.push_back(f);
            else if (f.shaking)
            {
                EXPECT_EQ(f.offset.x, last.x) << f.timeLeftBefore;
                EXPECT_EQ(f.offset.y, last.y) << f.timeLeftBefore;
            }
            last = f.offset;
        }
        return out;
    }

    uint64_t mLastTicks = 0;
};

TEST_F(ShakerTest, AShakeMovesTheOffsetEveryStepWithinTheAmplitudeAndEnds)
{
    EXPECT_FALSE(shaking());
    shaker::start(1, 0.1f, 10, 0);
    EXPECT_TRUE(shaking());
    const std::vector<Frame> frames = run(1.1);

    const std::vector<Frame> moved = changes(frames);
    // One new offset per step boundary crossed: nine to ten in one second.
    ASSERT_GE(moved.size(), 9u);
    EXPECT_LE(moved.size(), 10u);
    for (size_t i = 0; i < moved.size(); ++i)
    {
        EXPECT_TRUE(moved[i].shaking) << i;
        EXPECT_LE(std::fabs(moved[i].offset.x), 10) << i;
        EXPECT_LE(std::fabs(moved[i].offset.y), 10) << i;
    }
    // The pinned values reach both ends of the range.
    EXPECT_FLOAT_EQ(moved[0].offset.x, -10);
    EXPECT_FLOAT_EQ(moved[0].offset.y, 10);
    EXPECT_FLOAT_EQ(moved[1].offset.x, -5);
    EXPECT_FLOAT_EQ(moved[1].offset.y, 5);

    EXPECT_FLOAT_EQ(offset().x, 0);
    EXPECT_FLOAT_EQ(offset().y, 0);
    EXPECT_FALSE(shaking());
    EXPECT_EQ(shaker::getTimeLeft(), 0);
    EXPECT_EQ(shaker::getAmplitude(), 0);

    // Idle: further frames leave the view alone.
    const size_t drawn = gNextRandom;
    run(0.5);
    EXPECT_EQ(gNextRandom, drawn);
}

TEST_F(ShakerTest, TheOffsetFadesOverTheLastFadeSeconds)
{
    gRandom = {10000};  // every offset at +amplitude, times the fade
    shaker::start(1, 0.1f, 10, 0.5f);
    const std::vector<Frame> moved = changes(run(1.1));
    ASSERT_GE(moved.size(), 9u);
    int faded = 0;
    for (const Frame& f : moved)
    {
        const float fade = std::min(f.timeLeftBefore / 0.5f, 1.0f);
        EXPECT_NEAR(f.offset.x, 10 * fade, 1e-4) << f.timeLeftBefore;
        EXPECT_NEAR(f.offset.y, 10 * fade, 1e-4) << f.timeLeftBefore;
        faded += fade < 1 ? 1 : 0;
    }
    EXPECT_GE(faded, 4);
}

TEST_F(ShakerTest, AWeakerStartIsIgnoredAndAStrongerOneExtendsTheShake)
{
    shaker::start(1, 0.1f, 10, 0);
    run(0.5);
    const float left = shaker::getTimeLeft();
    ASSERT_GT(left, 0);

    struct Case
    {
        float amplitude;
        float expectedAmplitude;
        float addedTime;
    };
    const Case cases[] = {
        {5, 10, 0},
        {10, 10, 0},  // not greater: ignored too
        {20, 20, 2},
    };
    float expectedLeft = left;
    for (const Case& c : cases)
    {
        shaker::start(2, 0.2f, c.amplitude, 0);
        expectedLeft += c.addedTime;
        EXPECT_FLOAT_EQ(shaker::getAmplitude(), c.expectedAmplitude) << c.amplitude;
        EXPECT_FLOAT_EQ(shaker::getTimeLeft(), expectedLeft) << c.amplitude;
    }
    // The extended shake runs to its new end.
    run(expectedLeft - 0.1);
    EXPECT_TRUE(shaking());
    run(0.2);
    EXPECT_FALSE(shaking());

    // After a stop a start counts from zero, whatever its amplitude.
    shaker::start(0.5f, 0.1f, 1, 0);
    EXPECT_FLOAT_EQ(shaker::getTimeLeft(), 0.5f);
}

TEST_F(ShakerTest, StopEndsTheShakeAtOnce)
{
    shaker::start(5, 0.1f, 10, 0);
    run(0.3);
    ASSERT_NE(offset().x, 0);
    shaker::stop();
    EXPECT_FLOAT_EQ(offset().x, 0);
    EXPECT_FLOAT_EQ(offset().y, 0);
    EXPECT_FALSE(shaking());
    run(0.3);
    EXPECT_FLOAT_EQ(offset().x, 0);
    EXPECT_EQ(shaker::getTimeLeft(), 0);
}

TEST_F(ShakerTest, TheShakenViewMovesTheDrawnScene)
{
    Texture* texture = Texture::create(Texture::fmt8888, 64, 48, 0xFFFFFFFFu, "shaken_tex");
    Material* material = Material::create(texture, nullptr, nullptr);
    Sprite* sprite = Sprite::create(material, 0);
    sprite->setPosition(Vec2(20, 20));
    sprite->setSize(Vec2(4, 4));
    Render* render = Render::get();
    mView->setResizeHandler([render](uint32_t w, uint32_t h) { render->resize(int32_t(w), int32_t(h)); });
    auto whiteAt = [&](uint32_t x, uint32_t y) {
        mView->startFrame();
        render->beginFrame();
        render->draw();
        render->endFrame();
        mView->finishFrame();
        const mtl::Image image = mtl::captureTexture(*static_cast<TextureMT*>(render->getMainRT())->getMTLTexture());
        return image.rgba[(size_t(y) * image.width + x) * 4] == 255;
    };
    EXPECT_TRUE(whiteAt(21, 21));

    gRandom = {10000};  // offset (+10, +10): the scene moves up and left by 10
    shaker::start(1, 0.1f, 10, 0);
    run(0.2);
    ASSERT_FLOAT_EQ(offset().x, 10);
    EXPECT_TRUE(whiteAt(11, 11));
    EXPECT_FALSE(whiteAt(21, 21));

    shaker::stop();
    EXPECT_TRUE(whiteAt(21, 21));
    Sprite::remove(sprite);
    material->release();
    texture->release();
}

TEST(Shaker, StartNeedsPositiveTimeStepAndAmplitude)
{
    const float bad[][3] = {{0, 0.1f, 1}, {1, 0, 1}, {1, 0.1f, -1}};
    for (const auto& args : bad)
    {
        EXPECT_DEATH(
            {
                zyr_test::logToStderr();
                shaker::start(args[0], args[1], args[2], 0);
            },
            "time > 0 && step > 0 && amplitude > 0");
    }
}
}  // namespace
