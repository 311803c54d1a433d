#include "affectors/CompositionAffectors.h"

#include "affectors/AffectorTestFixture.h"
#include "affectors/AppearanceAffectors.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using qor_test::AffectorTest;

// What the recording affectors did since the last take, sorted: "name dt"
// for each update, "release name" for each release.
std::vector<std::string> gLog;

std::vector<std::string> take()
{
    std::vector<std::string> log;
    log.swap(gLog);
    std::sort(log.begin(), log.end());
    return log;
}

// Stays until its owner lets it go; its copies are named with a quote.
class Recorder : public GameSprite::Affector
{
public:
    explicit Recorder(std::string name) : mName(std::move(name)) {}
    ~Recorder() override { gLog.push_back("release " + mName); }
    void release() override { delete this; }
    bool update(GameSprite*, float dt) override
    {
        char text[32];
        std::snprintf(text, sizeof text, " %g", double(dt));
        gLog.push_back(mName + text);
        return true;
    }
    GameSprite::Affector* clone() override { return new Recorder(mName + "'"); }

private:
    std::string mName;
};

using Log = std::vector<std::string>;

TEST_F(AffectorTest, ASequenceAttachesItsFirstCopyAfterItsFirstDelayAndItsSecondAfterTheNext)
{
    struct Step
    {
        float dt;
        Log log;         // sorted
        uint32_t count;  // the sprite's affectors after the step
    };
    const struct
    {
        const char* name;
        float firstDelay, secondDelay;
        bool withFirst;
        std::vector<Step> steps;
        Log atAttach;
    } cases[] = {
        // Delays 0 and 0: the attach launches the first copy, the next step
        // the second; a copy attached in a step runs again in that step.
        {"no delays", 0, 0, true, {{0.25f, {"a' 0.25", "b' 0", "b' 0.25", "release a", "release b"}, 2}}, {"a' 0"}},
        {"1 then 2",
         1,
         2,
         true,
         {{0.5f, {}, 1},
          {0.5f, {"a' 0", "a' 0.5"}, 2},
          {1, {"a' 1"}, 2},
          {1, {"a' 1", "b' 0", "b' 1", "release a", "release b"}, 2}},
         {}},
        // A missing first prototype only skips its step.
        {"no first", 1, 2, false, {{1, {}, 1}, {1.5f, {}, 1}, {0.5f, {"b' 0", "b' 0.5", "release b"}, 1}}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameSprite* gs = gameSprite();
        ASSERT_TRUE(gs->addAffector(SequenceAffector::create(c.firstDelay, c.withFirst ? new Recorder("a") : nullptr,
                                                             c.secondDelay, new Recorder("b"))));
        EXPECT_EQ(take(), c.atAttach);
        for (const Step& s : c.steps)
        {
            step(s.dt);
            EXPECT_EQ(take(), s.log) << "after " << s.dt;
            EXPECT_EQ(affectorsOf(gs), s.count);
        }
        // The sequence has gone with its prototypes; the copies stay.
        gs->clearAffectors();
        EXPECT_EQ(take(), (c.withFirst ? Log{"release a'", "release b'"} : Log{"release b'"}));
    }
}

TEST_F(AffectorTest, ASequenceCopyStartsAgainWithCopiesOfBothPrototypes)
{
    GameSprite* gs = gameSprite();
    ASSERT_TRUE(gs->addAffector(SequenceAffector::create(0, new Recorder("a"), 1, new Recorder("b"))));
    take();
    // The first copy went in before the sequence itself.
    ASSERT_EQ(gs->getNumAffectors(), 2u);
    GameSprite::Affector* copy = gs->getAffector(1)->clone();
    GameSprite* other = gameSprite();
    ASSERT_TRUE(other->addAffector(copy));
    EXPECT_EQ(take(), (Log{"a'' 0"}));
    // It holds copies of its original's prototypes and releases them.
    other->clearAffectors();
    EXPECT_EQ(take(), (Log{"release a'", "release a''", "release b'"}));
    gs->clearAffectors();
    take();
}

TEST_F(AffectorTest, APrototypeWithAnOwnerStaysWithIt)
{
    GameSprite* gs = gameSprite();
    auto* fade = AlphaAffector::create(TimeRange(0, 10), 1.0f, 0.0f);
    ASSERT_TRUE(gs->addAffector(fade));
    mLogs.clear();
    SequenceAffector* sequence = SequenceAffector::create(0, fade, 0, nullptr);
    LoopAnotherAffector* loop = LoopAnotherAffector::create(1, 1, 0, fade);
    EXPECT_EQ(mLogs.count("already has an owner"), 2);
    sequence->release();
    loop->release();
    EXPECT_EQ(gs->getNumAffectors(), 1u);
    EXPECT_EQ(gs->getAffector(0), fade);
    gs->clearAffectors();
}

uint32_t gCompositionRaw = 0;
uint32_t compositionPinned()
{
    return gCompositionRaw;
}

TEST_F(AffectorTest, ALoopAttachesACopyAtMostOnceAStepAndNeverEnds)
{
    math::setRandomSource(compositionPinned);
    struct Step
    {
        float dt;
        uint32_t copies;  // attached so far
    };
    const struct
    {
        const char* name;
        float firstDelay, delay, randomDelay;
        uint32_t raw;  // math::randomFloat is raw / 10000
        std::vector<Step> steps;
    } cases[] = {
        // The overshoot of a step is dropped: the next delay counts from it.
        {"first 0.5, then 1", 0.5f, 1, 0, 0, {{0.25f, 0}, {0.25f, 1}, {0.5f, 1}, {0.75f, 2}, {0.5f, 2}, {0.5f, 3}}},
        // However long a step, one copy.
        {"long step", 0.5f, 0.1f, 0, 0, {{5, 1}, {5, 2}}},
        // delay + 0.5 x 2.
        {"random", 0, 1, 2, 5000, {{1.5f, 0}, {0.5f, 1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        gCompositionRaw = c.raw;
        GameSprite* gs = gameSprite();
        ASSERT_TRUE(
            gs->addAffector(LoopAnotherAffector::create(c.firstDelay, c.delay, c.randomDelay, new Recorder("p"))));
        const uint32_t atAttach = c.firstDelay <= 0 ? 1 : 0;
        EXPECT_EQ(gs->getNumAffectors(), 1 + atAttach);
        for (const Step& s : c.steps)
        {
            step(s.dt);
            EXPECT_EQ(affectorsOf(gs), 1 + atAttach + s.copies) << "after " << s.dt;
        }
        gs->clearAffectors();
        const Log log = take();
        EXPECT_EQ(std::count(log.begin(), log.end(), "release p"), 1);
    }
    EXPECT_TRUE(mAsserts.reports().empty());
}

TEST_F(AffectorTest, ALoopWithoutDelaysIsReportedAndAttachesACopyEveryStep)
{
    GameSprite* gs = gameSprite();
    LoopAnotherAffector* loop = LoopAnotherAffector::create(0, 0, 0, new Recorder("p"));
    EXPECT_EQ(mAsserts.countExpression("time > 0 || mDellay > 0 || mRandomDellay > 0"), 1);
    ASSERT_TRUE(gs->addAffector(loop));
    step(0.1f);
    step(0.1f);
    EXPECT_EQ(gs->getNumAffectors(), 4u);
    // Until the sprite is full: the copies it cannot take are released.
    for (int i = 0; i < 12; ++i)
        step(0.1f);
    EXPECT_EQ(gs->getNumAffectors(), 12u);
    gs->clearAffectors();
    take();

    // Without a prototype it attaches nothing.
    GameSprite* empty = gameSprite();
    mAsserts.clear();
    ASSERT_TRUE(empty->addAffector(LoopAnotherAffector::create(0.5f, 1, 0, nullptr)));
    step(1);
    EXPECT_EQ(affectorsOf(empty), 1u);
    EXPECT_TRUE(mAsserts.reports().empty());
    empty->clearAffectors();
}

TEST_F(AffectorTest, CompositionsOfFadesPlayThemInTurn)
{
    // A banner fades in over 0.5 s after 0.5 s, and out 1 s after that.
    GameSprite* gs = gameSprite();
    spriteOf(gs)->setAlpha(0);
    ASSERT_TRUE(gs->addAffector(SequenceAffector::create(0.5f, AlphaAffector::create(TimeRange(0, 0.5f), 0.0f, 1.0f), 1,
                                                         AlphaAffector::create(TimeRange(0, 0.5f), 1.0f, 0.0f))));
    const struct
    {
        float dt, alpha;
    } steps[] = {
        // A copy attached in a step runs that step's time too.
        {0.25f, 0}, {0.25f, 0.5f}, {0.25f, 1}, {0.5f, 1}, {0.125f, 1}, {0.25f, 0.5f}, {0.25f, 0},
    };
    for (const auto& s : steps)
    {
        step(s.dt);
        EXPECT_NEAR(spriteOf(gs)->getAlpha(), s.alpha, 1e-4f);
    }
    EXPECT_EQ(affectorsOf(gs), 0u);
}
}  // namespace
