/*
 * Checks the appearance affectors by attaching them to game sprites on a running effects queue,
 * stepping the queue by chosen times and reading the sprite back. Most cases are tables: a row
 * builds a new affector, gives the value expected right after attaching, then the values after the
 * steps and whether the affector is still there. Attaching already applies the value for time 0,
 * so many checks come before the first step. After a step the affector count is read through
 * affectorsOf, because the queue may have deleted the game sprite by then.
 */
#include "affectors/AppearanceAffectors.h"

#include "affectors/AffectorTestFixture.h"
#include "graphics/2d/GameSpriteTemplate.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using qor_test::AffectorTest;

// Loose enough for the rounded pi and degree constants used on both sides.
constexpr float kEps = 1e-3f;

// The difference of two angles in degrees, in [-180, 180).
float angleBetween(float a, float b)
{
    // For 179 and -179 the plain difference is 358; the remainder brings it to -2, the short way
    // round.
    return std::remainder(a - b, 360.0f);
}

// One row entry of the table tests: step by dt, compare the value, then expect one affector if
// kept and none otherwise.
struct Step
{
    float dt;
    float value;  // read back after the step
    bool kept;
};

// ---- Alpha, sine alpha, rotate: range-and-final

TEST_F(AffectorTest, RangeAndFinalKindsActInsideTheWindowAndSetTheirFinalValue)
{
    using Make = std::function<GameSprite::Affector*()>;
    using Read = float (*)(const Sprite&);
    const Read alpha = [](const Sprite& s) { return s.getAlpha(); };
    const Read angle = [](const Sprite& s) { return s.getAngle(); };
    // The affector is made by a function so that it is built only when its row runs. In the row
    // for [1, 2] the third step reaches time 1.25, a progress of 0.25, so alpha is 0.2 + 0.6 x
    // 0.25 = 0.35. In the first sine row, time 0.5 gives 0.5 + 0.5 sin(pi / 2) = 1 and time 1.5
    // gives 0.
    const struct
    {
        const char* name;
        Make make;
        Read read;
        float atAttach;
        std::vector<Step> steps;
    } cases[] = {
        {"alpha 1 -> 0 over [0, 0.5]",
         [] { return AlphaAffector::create(TimeRange(0, 0.5f), 1.0f, 0.0f); },
         alpha,
         1,
         {{0.25f, 0.5f, true}, {0.25f, 0.0f, false}}},
        // Untouched (alpha 1) until the start.
        {"alpha in [1, 2]",
         [] { return AlphaAffector::create(TimeRange(1, 2), 0.2f, 0.8f); },
         alpha,
         1,
         {{0.5f, 1, true}, {0.5f, 0.2f, true}, {0.25f, 0.35f, true}, {5, 0.8f, false}}},
        {"alpha, empty window", [] { return AlphaAffector::create(TimeRange(0, 0), 1.0f, 0.3f); }, alpha, 0.3f, {}},
        {"rotate",
         [] { return RotateAffector::create(TimeRange(0, 2), 10.0f, 30.0f); },
         angle,
         10,
         {{1, 20, true}, {1.5f, 30, false}}},
        {"rotate before its start",
         [] { return RotateAffector::create(TimeRange(2, 4), 10.0f, 30.0f); },
         angle,
         0,
         {{1, 0, true}, {1, 10, true}, {3, 30, false}}},
        // Levels 0.25 and 0.75: d = 0.5, so the alpha swings over [0, 1].
        // Once over, the sine is of the end time itself: 0.5 + 0.5 sin(2).
        {"sine",
         [] { return AlphaAffectorSineStyle::create(TimeRange(0, 2), 0.25f, 0.75f, 3.14159f); },
         alpha,
         0.5f,
         {{0.5f, 1, true}, {1, 0, true}, {1, 0.5f + 0.5f * std::sin(2.0f), false}}},
        // The sine runs on the local time; the final value on the end (3).
        {"sine from 1",
         [] { return AlphaAffectorSineStyle::create(TimeRange(1, 3), 0.0f, 0.5f, 3.14159f); },
         alpha,
         1,
         {{1, 0.5f, true}, {0.5f, 1, true}, {2, 0.5f + 0.5f * std::sin(3.0f), false}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameSprite* gs = gameSprite();
        ASSERT_TRUE(gs->addAffector(c.make()));
        // A row without steps is one whose window is over at time 0: attaching sets the final
        // value and leaves no affector behind.
        EXPECT_EQ(gs->getNumAffectors(), c.steps.empty() ? 0u : 1u);
        EXPECT_NEAR(c.read(*spriteOf(gs)), c.atAttach, kEps);
        // The last step of a row ends its affector, so no earlier row is still running while this
        // one steps the shared queue.
        for (const Step& s : c.steps)
        {
            step(s.dt);
            EXPECT_NEAR(c.read(*spriteOf(gs)), s.value, kEps) << "after " << s.dt;
            EXPECT_EQ(affectorsOf(gs), s.kept ? 1u : 0u);
        }
    }
}

TEST_F(AffectorTest, AnAlphaFadeEndsExactlyOnItsTarget)
{
    // 0.3 + (0.7 - 0.3) x 1 is not 0.7 in floats; the final value is.
    GameSprite* gs = gameSprite();
    ASSERT_TRUE(gs->addAffector(AlphaAffector::create(TimeRange(0, 0.3f), 0.3f, 0.7f)));
    // The step goes past the end at 0.3, so only the final value is written; the comparison is
    // exact on purpose, as a tolerance would hide the rounding.
    step(0.5f);
    EXPECT_EQ(spriteOf(gs)->getAlpha(), 0.7f);
}

// ---- Blink

TEST_F(AffectorTest, ABlinkTogglesAtMostOnceAStepOnAClockFromTimeZero)
{
    // In the first row the clock reads 0.125, 0.25 (toggle to A), 0.375, 0.5 (to B), 0.75 (to A),
    // 0.875 and 1 (over, B). These times are exact in binary, so the comparison with the period
    // does not depend on rounding. In the long-step row the toggle at 0.35 is followed by 0.4125,
    // too soon for a period of 0.1, and by 0.475, which toggles to B.
    const struct
    {
        const char* name;
        float start, end, period;
        std::vector<Step> steps;  // value: the alpha (the sprite starts at 1)
    } cases[] = {
        // A = 0.8, B = 0.2 throughout.
        {"period 0.25 over [0, 1]",
         0,
         1,
         0.25f,
         {{0.125f, 1, true},
          {0.125f, 0.8f, true},
          {0.125f, 0.8f, true},
          {0.125f, 0.2f, true},
          {0.25f, 0.8f, true},
          {0.125f, 0.8f, true},
          {0.125f, 0.2f, false}}},
        // A long step toggles once; the next toggle counts from that step.
        {"long steps", 0, 10, 0.1f, {{0.35f, 0.8f, true}, {0.0625f, 0.8f, true}, {0.0625f, 0.2f, true}}},
        // The clock starts at 0, not at the start: the first in-range step toggles.
        {"late start", 1, 2, 0.25f, {{0.5f, 1, true}, {0.5f, 0.8f, true}, {0.125f, 0.8f, true}, {0.25f, 0.2f, true}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameSprite* gs = gameSprite();
        ASSERT_TRUE(gs->addAffector(BlinkAffector::create(TimeRange(c.start, c.end), 0.8f, 0.2f, c.period)));
        // At time 0 no period has passed, so attaching leaves the alpha alone.
        EXPECT_FLOAT_EQ(spriteOf(gs)->getAlpha(), 1);
        float t = 0;
        for (const Step& s : c.steps)
        {
            // The last two rows leave their affectors attached, so this moves an earlier row's
            // blink as well; each row reads only its own sprite.
            step(s.dt);
            t += s.dt;
            EXPECT_NEAR(spriteOf(gs)->getAlpha(), s.value, kEps) << "at " << t;
            EXPECT_EQ(affectorsOf(gs), s.kept ? 1u : 0u) << "at " << t;
        }
    }
}

// ---- Scale, pulse, random scale

TEST_F(AffectorTest, AScaleActsFromItsStartThroughItsEndStep)
{
    GameSprite* gs = gameSprite();
    ASSERT_TRUE(gs->addAffector(ScaleAffector::create(TimeRange(1, 3), Vec2(1, 1), Vec2(3, 5))));
    // The times reached are 0.5, before the start; 2, half way, giving 1 + 2 x 0.5 = 2 and 1 + 4 x
    // 0.5 = 3; and 3.5, past the end, where progress 1 gives the target and the affector leaves.
    step(0.5f);
    EXPECT_VEC_NEAR(spriteOf(gs)->getScale(), Vec2(1, 1), kEps);
    step(1.5f);
    EXPECT_VEC_NEAR(spriteOf(gs)->getScale(), Vec2(2, 3), kEps);
    step(1.5f);
    EXPECT_VEC_NEAR(spriteOf(gs)->getScale(), Vec2(3, 5), kEps);
    EXPECT_EQ(affectorsOf(gs), 0u);
}

TEST_F(AffectorTest, APulseStartsAtBSwingsThroughTwoAMinusBAndSetsNoFinalValue)
{
    // A = (1, 2), B = (2, 4), a period of 1 s.
    const struct
    {
        float dt;
        Vec2 scale;
        bool kept;
    } steps[] = {
        {0.5f, Vec2(0, 0), true},                                // half a period: 2A - B
        {0.25f, Vec2(1, 2), true},                               // a quarter on: A
        {0.25f, Vec2(2, 4), true},                               // the cycle comes round: B
        {0.5f, Vec2(0, 0), true},  {0.125f, Vec2(0, 0), false},  // over: the last pulse value stays
    };
    GameSprite* gs = gameSprite();
    ASSERT_TRUE(gs->addAffector(ScalePulseAffector::create(TimeRange(0, 1.6f), Vec2(1, 2), Vec2(2, 4), 1.0f)));
    // Attaching applies phase 0, where the cosine is 1 and the scale is B.
    EXPECT_VEC_NEAR(spriteOf(gs)->getScale(), Vec2(2, 4), kEps);
    for (const auto& s : steps)
    {
        // The cosine is -1, 0, 1 and -1 at times 0.5, 0.75, 1 and 1.5; with -1, x is 1 + (2 - 1) x
        // -1 = 0. The last step reaches 1.625, past the end at 1.6, and writes nothing.
        step(s.dt);
        EXPECT_VEC_NEAR(spriteOf(gs)->getScale(), s.scale, kEps);
        EXPECT_EQ(affectorsOf(gs), s.kept ? 1u : 0u);
    }

    // Nothing before its start.
    GameSprite* late = gameSprite();
    ASSERT_TRUE(late->addAffector(ScalePulseAffector::create(TimeRange(1, 5), Vec2(1, 2), Vec2(2, 4), 1.0f)));
    step(0.5f);
    EXPECT_VEC_NEAR(spriteOf(late)->getScale(), Vec2(1, 1), kEps);
    // The window runs to 5, so the affector is ended by hand.
    late->clearAffectors();
}

TEST_F(AffectorTest, ARandomScaleDrawsItsStartAndEachCopyDrawsAnew)
{
    const struct
    {
        const char* name;
        Vec2 minimum, maximum, multiplier;
        bool proportional;
    } cases[] = {
        {"free", Vec2(1, 10), Vec2(2, 30), Vec2(0.5f, 2), false},
        {"proportional", Vec2(1, 1), Vec2(2, 1), Vec2(0, 1), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The first four values after this seed are drawn as a reference. Seeding again below
        // gives the affector the first pair and its copy the second.
        affector_random::seed(42);
        const float r[4] = {affector_random::unit(), affector_random::unit(), affector_random::unit(),
                            affector_random::unit()};
        // Index i is the first draw of a pair: 0 for the original, 2 for the copy. A proportional
        // scale leaves r[i + 1] unused but still consumes it, so the copy's pair starts at 2 in
        // both rows.
        const auto expectedFrom = [&](int i) {
            const float x = c.minimum.x + r[i] * (c.maximum.x - c.minimum.x);
            return Vec2(x, c.proportional ? x : c.minimum.y + r[i + 1] * (c.maximum.y - c.minimum.y));
        };
        // In the proportional row the multiplier is (0, 1), so the end scale is (0, 0): the y
        // multiplier of 1 must have no effect.
        const auto expectedTo = [&](int i) {
            const Vec2 from = expectedFrom(i);
            return c.proportional ? Vec2(c.multiplier.x * from.x, c.multiplier.x * from.x)
                                  : Vec2(c.multiplier.x * from.x, c.multiplier.y * from.y);
        };
        affector_random::seed(42);
        RandomScaleAffector* a =
            RandomScaleAffector::create(TimeRange(0, 1), c.minimum, c.maximum, c.multiplier, c.proportional);
        EXPECT_VEC_NEAR(a->getFrom(), expectedFrom(0), 1e-5f);
        EXPECT_VEC_NEAR(a->getTo(), expectedTo(0), 1e-5f);
        EXPECT_GE(a->getFrom().x, c.minimum.x);
        EXPECT_LT(a->getFrom().x, c.maximum.x);

        GameSprite* gs = gameSprite();
        ASSERT_TRUE(gs->addAffector(a));
        EXPECT_VEC_NEAR(spriteOf(gs)->getScale(), expectedFrom(0), 1e-5f);
        step(0.5f);
        EXPECT_VEC_NEAR(spriteOf(gs)->getScale(), (expectedFrom(0) + expectedTo(0)) * 0.5f, 1e-4f);

        // The copy of a running one draws the next two values and starts at 0.
        auto* copy = static_cast<RandomScaleAffector*>(a->clone());
        EXPECT_VEC_NEAR(copy->getFrom(), expectedFrom(2), 1e-5f);
        EXPECT_FLOAT_EQ(copy->getTimeRange().getTime(), 0);
        // A copy made by the inherited clone would come from the plain scale affector's buffer and
        // fail here.
        EXPECT_TRUE(affector_buffer::gBuffer<RandomScaleAffector>.own(copy));
        // The copy was never attached, so the test must hand it back itself: TearDown expects the
        // buffers to be full again.
        copy->release();
        step(0.5f);
        EXPECT_VEC_NEAR(spriteOf(gs)->getScale(), expectedTo(0), 1e-4f);
        EXPECT_EQ(affectorsOf(gs), 0u);
    }
}

TEST_F(AffectorTest, TemplateCopiesOfARandomScaleEachGetTheirOwnScale)
{
    // The template holds one affector and copies it for each sprite obtained. The range from 1 to
    // 100 makes a shared draw easy to tell from two separate ones, and SetUp's fixed seed makes
    // the result repeatable.
    GameSpriteTemplate* t = GameSpriteTemplate::create("sparks", 1, GAME_SPRITE_FLAG_DESTROY_SPRITE, -1);
    t->addMaterial(mMaterial);
    ASSERT_TRUE(
        t->addAffector(RandomScaleAffector::create(TimeRange(0, 1), Vec2(1, 1), Vec2(100, 100), Vec2(1, 1), true)));
    GameSprite* first = t->obtain();
    GameSprite* second = t->obtain();
    ASSERT_TRUE(first && second);
    const Vec2 a = first->getSprite()->getScale();
    const Vec2 b = second->getSprite()->getScale();
    EXPECT_FLOAT_EQ(a.x, a.y);
    EXPECT_NE(a.x, b.x);
    // These sprites are not in the fixture's kept list, so TearDown would not destroy them; they
    // are removed here, ahead of their template.
    first->remove();
    second->remove();
    GameSpriteTemplate::remove(t);
    step(0.01f);
}

// ---- Random rotate

uint32_t gRaw = 0;
// The random source is a plain function, so the value it returns has to come from a global.
uint32_t pinned()
{
    return gRaw;
}

TEST_F(AffectorTest, ARandomRotateTurnsByItsDrawnTotalFromZeroBeforeItsStart)
{
    // TearDown puts the default source back.
    math::setRandomSource(pinned);
    // Raw 5000 is a draw of 0.5, so the second row's total is 1 + 0.5 x 2 = 2; raw 10000 is a draw
    // of 1, so the third's is -0.5 + 1 = 0.5.
    const struct
    {
        uint32_t raw;  // math::randomFloat gives raw / 10000
        float minimum, spread, total;
    } cases[] = {
        {5000, 1.0f, 0.0f, 1.0f},  // no spread: exactly the minimum
        {5000, 1.0f, 2.0f, 2.0f},
        {10000, -0.5f, 1.0f, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.total);
        gRaw = c.raw;
        RandomRotateAffector* a = RandomRotateAffector::create(TimeRange(1, 3), c.minimum, c.spread);
        EXPECT_NEAR(a->getTotalAngle(), c.total, 1e-5f);
        // With the source now at 0, a copy that drew again would get the bare minimum and differ
        // from the original in the last two rows.
        gRaw = 0;
        auto* copy = static_cast<RandomRotateAffector*>(a->clone());
        EXPECT_FLOAT_EQ(copy->getTotalAngle(), a->getTotalAngle());
        copy->release();

        GameSprite* gs = gameSprite();
        // An angle other than 0 shows that the affector writes to the sprite even before its
        // start, where the progress is 0.
        spriteOf(gs)->setAngle(33);
        ASSERT_TRUE(gs->addAffector(a));
        EXPECT_FLOAT_EQ(spriteOf(gs)->getAngle(), 0);  // before its start too
        // Time 2 is half way through [1, 3], hence half the total; the next step reaches the end.
        step(2);
        EXPECT_NEAR(spriteOf(gs)->getAngle(), 0.5f * c.total * 57.295826f, kEps);
        step(1);
        EXPECT_NEAR(spriteOf(gs)->getAngle(), c.total * 57.295826f, kEps);
        EXPECT_EQ(affectorsOf(gs), 0u);
    }
}

// ---- Brightness and hue

// The colour matrix adjustColor builds from the identity.
Matrix4 expectedMatrix(float hue, float saturation, float brightness)
{
    SSISpriteColorMatrix* m = SSISpriteColorMatrix::obtain();
    m->adjustColor(hue, saturation, brightness);
    // Copied by value before the release, after which the object is no longer ours to read.
    const Matrix4 result = m->getMatrix();
    m->release();
    return result;
}

bool hasColorMatrix(const Sprite& sprite)
{
    const SpriteShaderInfo* info = sprite.getShaderInfo();
    return info && info->getKind() == SpriteShaderInfo::kColorMatrix;
}

bool sameMatrix(const Sprite& sprite, const Matrix4& expected)
{
    const SpriteShaderInfo* info = sprite.getShaderInfo();
    // The kind must be checked before the static cast below, which checks nothing itself.
    if (!info || info->getKind() != SpriteShaderInfo::kColorMatrix)
        return false;
    const Matrix4& m = static_cast<const SSISpriteColorMatrix*>(info)->getMatrix();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (std::fabs(m.m[c][r] - expected.m[c][r]) > 1e-5f)
                return false;
    return true;
}

TEST_F(AffectorTest, BrightnessAndHueRebuildTheSpritesColourMatrix)
{
    // Without the shader set obtain() gives null and expectedMatrix would dereference it, so the
    // test stops here with a clear message instead.
    SSISpriteColorMatrix* probe = SSISpriteColorMatrix::obtain();
    ASSERT_NE(probe, nullptr) << "the colour-matrix shader set is loaded";
    probe->release();

    GameSprite* gs = gameSprite();
    Sprite* sprite = spriteOf(gs);
    // A hue first; the brightness then replaces the whole matrix.
    gs->addAffector(SetHueAffector::create(0, 1.5f));
    // With no delay the hue is applied while being attached, and the affector is not kept.
    EXPECT_EQ(gs->getNumAffectors(), 0u);
    EXPECT_TRUE(sameMatrix(*sprite, expectedMatrix(1.5f, -1, 0)));
    ASSERT_TRUE(gs->addAffector(BrightnessAffector::create(TimeRange(0, 1), 0.0f, 0.5f)));
    // The hue of 1.5 is gone at once: progress 0 already rebuilds the matrix with hue 0 and
    // brightness 0.
    EXPECT_TRUE(sameMatrix(*sprite, expectedMatrix(0, -1, 0)));
    step(0.5f);
    EXPECT_TRUE(sameMatrix(*sprite, expectedMatrix(0, -1, 0.25f)));
    step(0.75f);
    EXPECT_TRUE(sameMatrix(*sprite, expectedMatrix(0, -1, 0.5f)));
    EXPECT_EQ(affectorsOf(gs), 0u);

    // A delayed hue on a sprite that has none yet.
    GameSprite* later = gameSprite();
    ASSERT_TRUE(later->addAffector(SetHueAffector::create(0.5f, 0.75f)));
    // The hue asks for a matrix only when it is applied, so none exists during the delay.
    EXPECT_FALSE(hasColorMatrix(*spriteOf(later)));
    step(0.5f);
    EXPECT_TRUE(sameMatrix(*spriteOf(later), expectedMatrix(0.75f, -1, 0)));
    EXPECT_EQ(affectorsOf(later), 0u);
}

TEST_F(AffectorTest, WithoutAColourMatrixBrightnessStaysAndDoesNothing)
{
    // With the shader set shut down no colour matrix can be made, which is the case under test. It
    // is loaded again at the end for the tests that follow.
    SSISpriteColorMatrix::shutdown();
    GameSprite* gs = gameSprite();
    ASSERT_TRUE(gs->addAffector(BrightnessAffector::create(TimeRange(0, 0.5f), 0.0f, 1.0f)));
    // Both steps go beyond the window's end at 0.5, yet the affector remains, as its time does not
    // advance without a matrix.
    step(1);
    step(1);
    EXPECT_EQ(affectorsOf(gs), 1u);
    EXPECT_FALSE(hasColorMatrix(*spriteOf(gs)));
    // The hue has nothing to act on either, and is done.
    GameSprite* hued = gameSprite();
    hued->addAffector(SetHueAffector::create(0, 1));
    EXPECT_EQ(hued->getNumAffectors(), 0u);
    EXPECT_FALSE(hasColorMatrix(*spriteOf(hued)));
    // It would not end by itself, so it is taken off by hand.
    gs->clearAffectors();
    ASSERT_TRUE(SSISpriteColorMatrix::init());
}

// ---- One-shot colour and visibility

TEST_F(AffectorTest, ColourAndVisibilityApplyOnceAfterTheirDelay)
{
    const struct
    {
        const char* name;
        std::function<GameSprite::Affector*(float delay)> make;
        std::function<bool(const Sprite&)> applied;
    } kinds[] = {
        {"colour", [](float d) { return SetColorAffector::create(d, 0x80ff4000u); },
         [](const Sprite& s) {
             // 0x80ff4000 splits into alpha 0x80 = 128, red 0xff = 255, green 0x40 = 64 and blue
             // 0, each over 255. The colour thus sets the alpha too, to about 0.502.
             return std::fabs(s.getAlpha() - 128 / 255.0f) < 1e-5f && s.getColorR() == 1 &&
                    std::fabs(s.getColorG() - 64 / 255.0f) < 1e-5f && s.getColorB() == 0;
         }},
        {"hidden", [](float d) { return SetVisibleAffector::create(d, false); },
         [](const Sprite& s) { return !s.isVisible(); }},
    };
    for (const auto& k : kinds)
    {
        SCOPED_TRACE(k.name);
        GameSprite* now = gameSprite();
        now->addAffector(k.make(0));
        EXPECT_EQ(now->getNumAffectors(), 0u);
        EXPECT_TRUE(k.applied(*spriteOf(now)));

        GameSprite* later = gameSprite();
        ASSERT_TRUE(later->addAffector(k.make(0.5f)));
        // The first step stops at 0.25, short of the delay; the second reaches exactly 0.5, which
        // already counts as over.
        step(0.25f);
        EXPECT_FALSE(k.applied(*spriteOf(later)));
        EXPECT_EQ(affectorsOf(later), 1u);
        step(0.25f);
        EXPECT_TRUE(k.applied(*spriteOf(later)));
        EXPECT_EQ(affectorsOf(later), 0u);
    }
    // Shown again by a later one.
    GameSprite* gs = gameSprite();
    spriteOf(gs)->setVisible(false);
    gs->addAffector(SetVisibleAffector::create(0, true));
    EXPECT_TRUE(spriteOf(gs)->isVisible());
    // A plain sprite has no frames: a frame change leaves it as it is.
    gs->addAffector(SetFrameAffector::create(0, 1));
    // The affector is done although it changed nothing, and the sprite of the wrong kind raises no
    // assert.
    EXPECT_EQ(gs->getNumAffectors(), 0u);
    EXPECT_TRUE(mAsserts.reports().empty());
}

// ---- Stretchers

TEST_F(AffectorTest, AStretchSpansItsSpriteBetweenTwoEnds)
{
    // The stretched sprite is 10 wide; its y scale of 3 is kept.
    Sprite* a = keptSprite(Vec2(35, 10));  // centre (40, 20)
    Sprite* b = keptSprite(Vec2(-5, 10));  // centre (0, 20)
    Sprite* c = keptSprite(Vec2(25, 30));  // centre (30, 40)
    GameLuaObject* object = objectAt("tower", Vec2(12, 7));
    const Vec2 objectCentre = map::cellToPos(Vec2(12, 7));
    // In the row with offsets the ends are (40, 20) + (0, 10) = (40, 30) and (0, 20) + (0, -20) =
    // (0, 0), 50 apart, so the x scale is 5. The last row gives both a sprite and an object for
    // end A and expects the sprite's centre.
    const struct
    {
        const char* name;
        Sprite* endA;
        GameLuaObject* endAObject;
        Vec2 offsetA;
        Sprite* endB;
        Vec2 offsetB;
        Vec2 pointA, pointB;
    } cases[] = {
        {"two sprites", a, nullptr, Vec2(), b, Vec2(), Vec2(40, 20), Vec2(0, 20)},
        {"with offsets", a, nullptr, Vec2(0, 10), b, Vec2(0, -20), Vec2(40, 30), Vec2(0, 0)},
        // A missing end is (0, 0) plus its offset.
        {"no end B", c, nullptr, Vec2(), nullptr, Vec2(), Vec2(30, 40), Vec2(0, 0)},
        {"no ends", nullptr, nullptr, Vec2(100, 0), nullptr, Vec2(0, 0), Vec2(100, 0), Vec2(0, 0)},
        // A sprite at end A is preferred to the object.
        {"object", nullptr, object, Vec2(5, 0), b, Vec2(), objectCentre + Vec2(5, 0), Vec2(0, 20)},
        {"sprite before object", a, object, Vec2(), b, Vec2(), Vec2(40, 20), Vec2(0, 20)},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        GameSprite* gs = gameSprite();
        spriteOf(gs)->setScale(Vec2(1, 3));
        ASSERT_TRUE(gs->addAffector(StretchSpriteBetweenSpritesAffector::create(TimeRange(0, 1), k.endA, k.endAObject,
                                                                                k.offsetA, k.endB, k.offsetB)));
        const Vec2 d = k.pointA - k.pointB;
        const Sprite& s = *spriteOf(gs);
        EXPECT_NEAR(s.getScale().x, std::sqrt(d.x * d.x + d.y * d.y) / 10, kEps);
        EXPECT_FLOAT_EQ(s.getScale().y, 3);
        // The affector uses a slightly larger degree factor than this one; at half a turn that
        // makes about 0.00015 degrees, well inside the tolerance. The wrapped difference keeps 180
        // and -180 from counting as far apart.
        EXPECT_NEAR(angleBetween(s.getAngle(), std::atan2(d.y, d.x) * 57.2957795f), 0, kEps);
        EXPECT_VEC_NEAR(s.getCenter(), (k.pointA + k.pointB) * 0.5f, kEps);
        // Taken off here so that the step further down concerns only the sprite made there.
        gs->clearAffectors();
    }

    // It follows a moving end every step, and leaves with its window.
    GameSprite* gs = gameSprite();
    ASSERT_TRUE(
        gs->addAffector(StretchSpriteBetweenSpritesAffector::create(TimeRange(0, 1), a, nullptr, Vec2(), b, Vec2())));
    EXPECT_NEAR(spriteOf(gs)->getScale().x, 4, kEps);
    a->setPosition(Vec2(95, 10));  // centre (100, 20)
    // This step lands on the window's end, where the stretch is applied once more before the
    // affector leaves. The ends are now 100 apart, so the scale is 10 and not 2.5: the width
    // divided by is still the unscaled 10, although the sprite was already stretched by 4.
    step(1);
    EXPECT_NEAR(spriteOf(gs)->getScale().x, 10, kEps);
    EXPECT_VEC_NEAR(spriteOf(gs)->getCenter(), Vec2(50, 20), kEps);
    EXPECT_EQ(affectorsOf(gs), 0u);
}

TEST_F(AffectorTest, AnOverlapMovesEachEndAlongAndAcrossTheSegment)
{
    GameLuaObject* from = objectAt("left", Vec2(10, 10));
    GameLuaObject* to = objectAt("right", Vec2(16, 13));
    const Vec2 pa = map::cellToPos(Vec2(10, 10)) + Vec2(3, -2);
    const Vec2 pb = map::cellToPos(Vec2(16, 13)) + Vec2(-1, 4);
    const Vec2 d = pa - pb;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    const float angle = std::atan2(d.y, d.x) * 57.2957795f;
    // Guards the setup: at a length near 0 the segment has no clear direction and the 1 / length
    // below is meaningless.
    ASSERT_GT(length, 20);
    // Along: 10 beyond A and 4 beyond B add 14 to the length. Across: the ends move 6 each to
    // opposite sides, 12 apart in all, so the length becomes sqrt(length^2 + 144) and the beam
    // turns by atan2(12, length).
    const struct
    {
        const char* name;
        Vec2 overlapA, overlapB;
        float length;
        float angle;  // degrees
    } cases[] = {
        {"none", Vec2(), Vec2(), length, angle},
        // x lengthens the beam beyond each end; the centre moves by half the difference.
        {"along", Vec2(10, 0), Vec2(4, 0), length + 14, angle},
        // Equal y overlaps move the ends to opposite sides: the beam turns
        // about its centre.
        {"across", Vec2(0, 6), Vec2(0, 6), std::sqrt(length * length + 144),
         angle + std::atan2(12.0f, length) * 57.2957795f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameSprite* gs = gameSprite();
        ASSERT_TRUE(gs->addAffector(StretchSpriteBetweenPointsWithOverlapAffector::create(
            TimeRange(0, 1), from, to, Vec2(3, -2), c.overlapA, Vec2(-1, 4), c.overlapB)));
        const Sprite& s = *spriteOf(gs);
        EXPECT_NEAR(s.getScale().x * 10, c.length, 1e-2f);
        EXPECT_NEAR(angleBetween(s.getAngle(), c.angle), 0, 1e-2f);
        // This unit vector points from B to A, so the centre moves towards A by half of A's x
        // overlap less B's: (10 - 4) / 2 = 3 in the second case, and not at all in the others.
        const Vec2 unit = d * (1 / length);
        const Vec2 centre = (pa + pb) * 0.5f + unit * ((c.overlapA.x - c.overlapB.x) * 0.5f);
        EXPECT_VEC_NEAR(s.getCenter(), centre, 1e-2f);
        gs->clearAffectors();
    }
}
}  // namespace
