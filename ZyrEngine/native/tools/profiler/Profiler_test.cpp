/*
 * Drives the profiler through its public functions on a virtual clock, so that expected times can
 * be written as plain numbers. Most of the state under test is process-wide: registered nodes and
 * statistic names stay for good, hence the numbered name prefixes, while the root, the texts and
 * the frame clock are cleared by shutdown between tests. A frame helper puts a body between
 * beginFrame and endFrame and moves the clock, and many tests open with a frame of 0 ms because
 * the first frame end only starts the clock. The later fixtures run inside the engine and check
 * the overlay sprites and the engine's own timed sections.
 */
#include "tools/profiler/Profiler.h"

#include "app/App.h"
#include "core/ClockSource.h"
#include "core/file/FileTestSupport.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Render.h"
#include "graphics/text/TextRenderer.h"
#include "metal/FrameState.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using profiler::Node;
using profiler::ScopedTimer;

// Nodes live for the whole process and their names are unique, so every
// test names its own.
class ProfilerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        profiler::setOverlayVisible(true);
        profiler::setSelectedLine(-1);
    }
    void TearDown() override { profiler::shutdown(); }

    // One frame of `ms` milliseconds; `body` runs inside it.
    void frame(double ms, const std::function<void()>& body = {})
    {
        // The body's own time is subtracted from the final advance, so the frame lasts exactly
        // `ms`: a body that spends 7 of 20 ms is followed by an advance of 13. A body must not
        // spend more than `ms`, or the advance turns negative.
        profiler::beginFrame();
        if (body)
            body();
        mClock.advanceMs(ms - mSpentInBody);
        mSpentInBody = 0;
        profiler::endFrame();
    }

    // Time spent inside a frame's body counts toward that frame.
    void spend(double ms)
    {
        // Advances the clock at once, so timers open at this moment see the time pass, and notes
        // the amount for frame() to subtract.
        mClock.advanceMs(ms);
        mSpentInBody += ms;
    }

    // Declared before the scoped source that refers to it, so it is built first and destroyed
    // last.
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    double mSpentInBody = 0;
};

TEST_F(ProfilerTest, OnlySectionsInsideTheRootAreMeasuredAndTheyRestartEachFrame)
{
    static Node root("t1.root");
    static Node child("t1.child");
    static Node grandchild("t1.grandchild");
    static Node outside("t1.outside");
    profiler::setRootName("t1.root");

    // The root is open for 2 + 3 + 1 + 1 = 7 ms. The child is entered twice, for 3 + 1 and for 1
    // ms, which makes 5, and the grandchild's 1 ms counts in the child and in the root as well.
    frame(20, [&] {
        {
            // Entered before the root's timer exists, so this section must leave no call and no
            // time behind.
            ScopedTimer timer(outside);
            spend(1);
        }
        ScopedTimer rootTimer(root);
        EXPECT_TRUE(profiler::isMeasuring());
        spend(2);
        {
            ScopedTimer timer(child);
            spend(3);
            ScopedTimer inner(grandchild);
            spend(1);
        }
        {
            ScopedTimer timer(child);
            spend(1);
        }
    });
    EXPECT_EQ(profiler::getRoot(), &root);
    // Measuring ends with the root's timer, which the body's end destroys, while the sums stay
    // readable until the next frame begins.
    EXPECT_FALSE(profiler::isMeasuring());
    EXPECT_DOUBLE_EQ(root.getTotalMs(), 7);
    EXPECT_EQ(root.getCalls(), 1u);
    EXPECT_DOUBLE_EQ(child.getTotalMs(), 5);
    EXPECT_EQ(child.getCalls(), 2u);
    EXPECT_EQ(child.getParent(), &root);
    EXPECT_DOUBLE_EQ(grandchild.getTotalMs(), 1);
    EXPECT_EQ(grandchild.getParent(), &child);
    EXPECT_EQ(outside.getCalls(), 0u);
    EXPECT_DOUBLE_EQ(outside.getTotalMs(), 0);

    // No timer runs in this frame, so zeros here can only come from the reset at its begin.
    frame(20);
    EXPECT_EQ(root.getCalls(), 0u);
    EXPECT_DOUBLE_EQ(child.getTotalMs(), 0);
}

TEST_F(ProfilerTest, ARootNameWaitsUntilItsNodeExists)
{
    // No node has this name yet. The name has to stay pending through the first frame, and the
    // node registered after it is picked up when the second one begins.
    profiler::setRootName("t2.late");
    frame(20);
    EXPECT_EQ(profiler::getRoot(), nullptr);
    static Node late("t2.late");
    EXPECT_EQ(profiler::getNode("t2.late"), &late);
    EXPECT_EQ(profiler::getNode("t2.unknown"), nullptr);
    // Null is a permitted lookup and finds nothing.
    EXPECT_EQ(profiler::getNode(nullptr), nullptr);
    frame(20);
    EXPECT_EQ(profiler::getRoot(), &late);

    // An unknown name leaves the current root in place.
    profiler::setRootName("t2.never");
    frame(20);
    EXPECT_EQ(profiler::getRoot(), &late);
}

TEST_F(ProfilerTest, ANodeEnteredInsideItselfLeavesTheOpenNodesAsTheyWere)
{
    static Node root("t3.root");
    static Node recursive("t3.recursive");
    static Node after("t3.after");
    profiler::setRootName("t3.root");
    frame(20, [&] {
        ScopedTimer rootTimer(root);
        {
            ScopedTimer outer(recursive);
            spend(1);
            // The second entry must not make the node its own parent, and when both timers stop
            // the root has to be the open node again. The parent of `after` shows the latter.
            ScopedTimer inner(recursive);
            spend(2);
        }
        ScopedTimer next(after);
        spend(1);
    });
    EXPECT_EQ(recursive.getParent(), &root);
    EXPECT_EQ(recursive.getCalls(), 2u);
    // The outer call lasts 1 + 2 = 3 ms and the inner one 2 ms; both are added, so nested time
    // counts twice.
    EXPECT_DOUBLE_EQ(recursive.getTotalMs(), 5);  // the outer call holds the inner one
    EXPECT_EQ(after.getParent(), &root);
}

TEST_F(ProfilerTest, TheFrameRateAveragesTheLastEightFramesAndSkipsTinyOnes)
{
    frame(0);  // the first frame end starts the clock
    EXPECT_DOUBLE_EQ(profiler::getLastFrameMs(), 0);
    EXPECT_FLOAT_EQ(profiler::getFps(), 0);
    for (int i = 0; i < 4; ++i)
        frame(20);
    // The mean divides by all eight entries from the start, so unfilled ones count as zero: 4 * 50
    // / 8 = 25.
    EXPECT_FLOAT_EQ(profiler::getFps(), 25);  // four of eight entries at 50
    for (int i = 0; i < 4; ++i)
        frame(20);
    EXPECT_FLOAT_EQ(profiler::getFps(), 50);

    // A frame this short is still reported as the last frame's time but adds no entry to the
    // average; its rate of 20000 would swamp the other values.
    frame(0.05);
    EXPECT_DOUBLE_EQ(profiler::getLastFrameMs(), 0.05);
    EXPECT_FLOAT_EQ(profiler::getFps(), 50);

    // A 10 ms frame has a rate of 100, which gives (7 * 50 + 100) / 8 = 56.25.
    frame(10);  // replaces the oldest entry
    EXPECT_FLOAT_EQ(profiler::getFps(), (7 * 50 + 100) / 8.0f);
}

// Eight measured frames of 125 ms: the root takes 50 ms, its child "a" 30 ms
// in one call and its child "b" 10 ms in two.
class ProfilerReportTest : public ProfilerTest
{
protected:
    // The nodes are created before the first frame begins, so the root name resolves in that frame
    // and each of the `count` frames is measured. Later calls reuse the same nodes.
    void runFrames(int count)
    {
        static Node root("t4.root");
        static Node a("t4.a");
        static Node b("t4.b");
        static Node belowA("t4.belowA");
        profiler::setRootName("t4.root");
        for (int i = 0; i < count; ++i)
            frame(125, [&] {
                ScopedTimer rootTimer(root);
                {
                    ScopedTimer timer(a);
                    spend(20);
                    // Nested in `a`, so its 10 ms are part of the 30 ms of `a`. It exists to show
                    // that the report stops at the root's direct children.
                    ScopedTimer inner(belowA);
                    spend(10);
                }
                for (int call = 0; call < 2; ++call)
                {
                    ScopedTimer timer(b);
                    spend(5);
                }
                spend(10);
            });
    }
};

TEST_F(ProfilerReportTest, EveryHalfSecondTheRootAndItsChildrenAreReported)
{
    frame(0);
    runFrames(3);
    EXPECT_STREQ(profiler::getTimingsText(), "");  // 375 ms: no report yet
    EXPECT_EQ(profiler::getNumReportLines(), 0u);
    // The total is now 1000 ms, enough for a second report. By then all eight history entries are
    // filled, so the means equal one frame's totals; after only four frames they would be half as
    // large.
    runFrames(5);

    ASSERT_EQ(profiler::getNumReportLines(), 3u);
    struct Expected
    {
        const char* name;
        uint32_t calls;
        float msPerCall;
        float percent;
    };
    // The root's share is taken from the frame, 50 / 125 = 40 %, the children's from the root: 30
    // / 50 = 60 % and 10 / 50 = 20 %. The 10 ms of "t4.b" are spread over two calls, hence 5 ms
    // per call.
    const Expected expected[] = {{"t4.root", 1, 50, 40}, {"t4.a", 1, 30, 60}, {"t4.b", 2, 5, 20}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        const profiler::ReportLine* line = profiler::getReportLine(i);
        ASSERT_NE(line, nullptr);
        EXPECT_STREQ(line->name, expected[i].name);
        EXPECT_EQ(line->calls, expected[i].calls) << i;
        EXPECT_FLOAT_EQ(line->msPerCall, expected[i].msPerCall) << i;
        EXPECT_FLOAT_EQ(line->percent, expected[i].percent) << i;
    }
    // One past the last line gives null rather than a stale line.
    EXPECT_EQ(profiler::getReportLine(3), nullptr);

    EXPECT_STREQ(profiler::getTimingsText(), "FPS  8.0\n"
                                             "                  name          calls     msec        %\n"
                                             "               t4.root (root)       1     50.000       40\n"
                                             "                  t4.a              1     30.000       60\n"
                                             "                  t4.b              2     5.000       20\n");
}

TEST_F(ProfilerReportTest, TheSelectedLineIsMarkedAndKeptWithinTheLines)
{
    frame(0);
    profiler::setSelectedLine(1);
    // Four frames of 125 ms reach the half second, so this makes exactly one report.
    runFrames(4);
    EXPECT_NE(strstr(profiler::getTimingsText(), ">>                t4.a "), nullptr);
    // The leading newline pins the start of the row, which proves that the root's row carries no
    // marker.
    EXPECT_NE(strstr(profiler::getTimingsText(), "\n               t4.root (root)"), nullptr);

    // Three lines have the indices 0 to 2, so the next report pulls 10 back to 2, and the getter
    // returns the corrected index.
    profiler::setSelectedLine(10);
    runFrames(4);
    EXPECT_EQ(profiler::getSelectedLine(), 2);
    EXPECT_NE(strstr(profiler::getTimingsText(), ">>                t4.b "), nullptr);
}

TEST_F(ProfilerReportTest, WithTheOverlayOffOnlyTheFrameRateIsWritten)
{
    frame(0);
    profiler::setOverlayVisible(false);
    runFrames(4);
    // The flag affects the text alone; the report lines are still collected for callers that read
    // them.
    EXPECT_EQ(profiler::getNumReportLines(), 3u);
    EXPECT_STREQ(profiler::getTimingsText(), "FPS  4.0\n");  // four of eight entries at 8
}

TEST_F(ProfilerTest, WithoutARootTheReportHoldsTheFrameRateAlone)
{
    static Node unused("t5.unused");
    frame(0);
    // Eight frames of 62.5 ms add up to the 500 ms of one report and fill all eight rate entries,
    // so the rate is the full 1000 / 62.5 = 16.
    for (int i = 0; i < 8; ++i)
        frame(62.5, [&] {
            ScopedTimer timer(unused);
            spend(1);
        });
    EXPECT_EQ(profiler::getNumReportLines(), 0u);
    EXPECT_EQ(unused.getCalls(), 0u);
    EXPECT_STREQ(profiler::getTimingsText(), "FPS 16.0\n");
}

TEST_F(ProfilerTest, AReportHoldsAtMostThirtyTwoLinesAndEndsWithTheLastThatFits)
{
    struct Case
    {
        const char* prefix;  // names of 40 children
        size_t nameLength;
        bool allRowsFit;
    };
    const Case cases[] = {
        {"t6.s", 10, true},   // 32 rows of 57 characters fit
        {"t6.l", 60, false},  // rows of 97 characters: the text is cut
    };
    // Names and nodes live as long as the process, as nodes do.
    static std::vector<std::string> names[2];
    static std::vector<Node*> nodes[2];
    for (size_t c = 0; c < std::size(cases); ++c)
    {
        const Case& item = cases[c];
        // Entry 0 is the root and the other 40 are its children, more than the 32 lines a report
        // can hold.
        names[c].reserve(41);
        for (int i = 0; i <= 40; ++i)
        {
            std::string name = std::string(item.prefix) + std::to_string(i);
            // Padding with a letter gives each row the same width and keeps the names unique:
            // "t6.s1xxxxx" and "t6.s10xxxx" still differ.
            name.resize(item.nameLength, 'x');
            names[c].push_back(name);
        }
        for (const std::string& name : names[c])
            nodes[c].push_back(new Node(name.c_str()));
        profiler::setRootName(names[c][0].c_str());
        frame(0);
        for (int f = 0; f < 4; ++f)
            frame(125, [&] {
                ScopedTimer rootTimer(*nodes[c][0]);
                for (size_t i = 1; i < nodes[c].size(); ++i)
                {
                    ScopedTimer timer(*nodes[c][i]);
                    spend(0.5);
                }
            });
        EXPECT_EQ(profiler::getNumReportLines(), 32u) << item.prefix;
        const std::string text = profiler::getTimingsText();
        // The short rows need 32 * 57 = 1824 characters and fit beside the heading. The long ones
        // would need 32 * 97 = 3104, more than the 2048 bytes of the buffer.
        EXPECT_LT(text.size(), 2046u);
        // The two newlines taken off belong to the frame rate line and the column heading.
        const size_t rows = size_t(std::count(text.begin(), text.end(), '\n')) - 2;
        if (item.allRowsFit)
            EXPECT_EQ(rows, 32u);
        else
            EXPECT_LT(rows, 32u);
        // A cut text ends after a whole row, never in the middle of one.
        EXPECT_EQ(text.back(), '\n');
        // Forgets this case's root and restarts the clock, so the next case begins like a fresh
        // test.
        profiler::shutdown();
    }
}

TEST_F(ProfilerTest, StatisticsAreCollectedOnlyInsideAFrame)
{
    profiler::addStat("outside", 1);
    EXPECT_STREQ(profiler::getStatsText(), "");
    profiler::beginFrame();
    profiler::addStat("sprites", 120);
    profiler::addStat("100%s", -5);  // a name is text, not a format
    EXPECT_STREQ(profiler::getStatsText(), "sprites 120\n100%s -5\n");
    profiler::endFrame();
    // The frame's end empties the buffer, so statistics never carry over into the next frame.
    EXPECT_STREQ(profiler::getStatsText(), "");
    profiler::addStat("late", 2);
    EXPECT_STREQ(profiler::getStatsText(), "");
}

TEST_F(ProfilerTest, StatisticNamesHaveIdsAndOneCanBeSelected)
{
    static profiler::StatsBlock first("t7.first");
    static profiler::StatsBlock second("t7.second");
    EXPECT_EQ(profiler::getStatId("t7.first"), first.getId());
    // Ids are handed out in order of registration, and nothing is registered between these two.
    EXPECT_EQ(profiler::getStatId("t7.second"), first.getId() + 1);
    EXPECT_EQ(profiler::getStatId("t7.none"), -1);
    EXPECT_EQ(profiler::getStatId(nullptr), -1);

    profiler::setSelectedStat(second.getId());
    EXPECT_TRUE(profiler::isSelectedStat("t7.second"));
    EXPECT_FALSE(profiler::isSelectedStat("t7.first"));
    profiler::setSelectedStat(-1);
    EXPECT_FALSE(profiler::isSelectedStat("t7.second"));
    // An unknown name has the id -1, the same value that means "none selected"; the two must not
    // be taken for a match.
    EXPECT_FALSE(profiler::isSelectedStat("t7.none"));
}

TEST(ProfilerDeathTest, MisusedRegistriesStopTheProgram)
{
    // Each statement runs in a child process, so the nodes and statistics it registers never reach
    // the other tests. The log goes to stderr because that is where the expected message is
    // searched for.
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            static Node first("t8.same");
            static Node second("t8.same");
        },
        "node with this name already exists!");
    // One node more than the registry holds. The names are reserved up front because the nodes are
    // created between the insertions: a growing vector would move the strings and invalidate the
    // pointers already handed out.
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            static std::vector<std::string> names;
            names.reserve(profiler::kMaxNodes + 1);
            for (uint32_t i = 0; i <= profiler::kMaxNodes; ++i)
            {
                names.push_back("t8.many" + std::to_string(i));
                new Node(names.back().c_str());
            }
        },
        "canAdd\\(\\)");
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            static profiler::StatsBlock a("t8.stat");
            static profiler::StatsBlock b("t8.stat");
        },
        "name && \\*name && getStatId\\(name\\) == -1");
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            static profiler::StatsBlock empty("");
        },
        "getStatId\\(name\\) == -1");
    // A line such as "a statistic name 0" takes at least 19 characters with its newline, so 200 of
    // them come to about 4000 and overrun the 2048-byte buffer.
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            profiler::beginFrame();
            for (int i = 0; i < 200; ++i)
                profiler::addStat("a statistic name", i);
        },
        "res >= 0 && bufLen.res < ARR_SZ.gProfilerStr.-2");
}

// The overlay texts in a running engine with the font "Bender".
class ProfilerOverlayTest : public zyr_test::FileFixture
{
protected:
    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);
        FileFixture::SetUp();
        std::filesystem::copy_file(ZYR_TEST_FONT, host("data", "bender.ttf"));
        ASSERT_TRUE(zyr_freetype::loadFont("Bender", "bender.ttf"));
        profiler::setOverlayVisible(true);
        profiler::setOverlayPosition(10, 20);
        // A baseline taken after the setup, so the tests count only the sprites that the overlay
        // adds.
        mSprites = Sprite::getNumObtained();
    }

    void TearDown() override
    {
        FileFixture::TearDown();
        profiler::setOverlayPosition(0, 0);
    }

    // The bodies used here spend no clock time, so the whole of `ms` is added after them.
    void frame(double ms, const std::function<void()>& body = {})
    {
        profiler::beginFrame();
        if (body)
            body();
        mClock.advanceMs(ms);
        profiler::endFrame();
    }

    std::shared_ptr<mtl::FrameState> mView;
    int32_t mSprites = 0;
};

TEST_F(ProfilerOverlayTest, TheStatisticsTextSitsBelowTheTimingsAndFollowsTheOverlayFlag)
{
    frame(0);
    for (int i = 0; i < 4; ++i)
        frame(125, [] { profiler::addStat("units", 7); });
    Sprite* timings = profiler::getOverlayText(0);
    Sprite* stats = profiler::getOverlayText(1);
    ASSERT_NE(timings, nullptr);
    ASSERT_NE(stats, nullptr);
    EXPECT_TRUE(timings->isKeptByOwner() && stats->isKeptByOwner());  // the profiler's to destroy
    EXPECT_EQ(timings->getLayer(), INT_MAX);
    EXPECT_FLOAT_EQ(timings->getPosition().x, 10);
    EXPECT_FLOAT_EQ(timings->getPosition().y, 20);
    EXPECT_FLOAT_EQ(stats->getPosition().x, 10);
    EXPECT_FLOAT_EQ(stats->getPosition().y, 20 + timings->getSize().y);
    EXPECT_TRUE(stats->isVisible());
    EXPECT_EQ(Sprite::getNumObtained(), mSprites + 2);

    // Off: the last statistics text stays, hidden.
    profiler::setOverlayVisible(false);
    frame(20, [] { profiler::addStat("units", 8); });
    // The same sprite is kept while hidden, not destroyed and made again.
    EXPECT_EQ(profiler::getOverlayText(1), stats);
    EXPECT_FALSE(stats->isVisible());

    // On again with nothing to show: no statistics text.
    profiler::setOverlayVisible(true);
    frame(20);
    EXPECT_EQ(profiler::getOverlayText(1), nullptr);
    // Only the statistics sprite is given back; the timings sprite of the last report remains.
    EXPECT_EQ(Sprite::getNumObtained(), mSprites + 1);
    EXPECT_EQ(mLog.count("could not render text"), 0);
}

TEST_F(ProfilerOverlayTest, NoTextIsMadeWhileInactiveAndShutdownRemovesThem)
{
    frame(0);
    app::onResignActive();
    for (int i = 0; i < 4; ++i)
        frame(125, [] { profiler::addStat("units", 7); });
    EXPECT_EQ(profiler::getOverlayText(0), nullptr);
    EXPECT_EQ(profiler::getOverlayText(1), nullptr);
    // The text buffer is filled even though no sprite is made: four entries of 8 out of eight give
    // 4.0.
    EXPECT_STREQ(profiler::getTimingsText(), "FPS  4.0\n");

    app::onBecomeActive();
    for (int i = 0; i < 4; ++i)
        frame(125, [] { profiler::addStat("units", 7); });
    ASSERT_NE(profiler::getOverlayText(0), nullptr);
    ASSERT_NE(profiler::getOverlayText(1), nullptr);

    // Shutting down the engine has to take the profiler down with it; the test never calls
    // profiler::shutdown itself.
    app::shutdown();
    EXPECT_EQ(profiler::getOverlayText(0), nullptr);
    EXPECT_EQ(profiler::getOverlayText(1), nullptr);
    EXPECT_STREQ(profiler::getTimingsText(), "");
    EXPECT_EQ(profiler::getRoot(), nullptr);
}

// Whole frames of the running engine, timed under a root of the test's own
// around the update and the draw, as the platform's frame loop does.
class ProfilerFrameTest : public zyr_test::FileFixture
{
protected:
    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);
        FileFixture::SetUp();
        Render* render = Render::get();
        // The handler captures a bare pointer, so it must not be called after that Render is gone.
        mView->setResizeHandler([render](uint32_t w, uint32_t h) { render->resize(int32_t(w), int32_t(h)); });
        profiler::setRootName("engine frame");
    }

    void TearDown() override
    {
        FileFixture::TearDown();
        mView.reset();
    }

    void frame()
    {
        // Registered before beginFrame, so the name set in SetUp already resolves in the very
        // first frame.
        static Node root("engine frame");
        profiler::beginFrame();
        mView->startFrame();
        {
            ScopedTimer timer(root);
            mClock.advanceMs(20);
            app::update(0.02f);
            app::draw();
        }
        mView->finishFrame();
        profiler::endFrame();
    }

    // Gives 0 both for a node that was not entered this frame and for one that does not exist yet,
    // since a section's node is registered only when its code first runs.
    static uint32_t callsOf(const char* name)
    {
        const Node* node = profiler::getNode(name);
        return node ? node->getCalls() : 0;
    }

    std::shared_ptr<mtl::FrameState> mView;
};

TEST_F(ProfilerFrameTest, TheSoundAndRendererSectionsAreTimedInsideTheFramesRoot)
{
    frame();
    ASSERT_NE(profiler::getRoot(), nullptr);
    EXPECT_STREQ(profiler::getRoot()->getName(), "engine frame");
    for (const char* name :
         {"SoundManager::update", "sortZLayers", "drawSprites", "executeRenderCommands", "drawFinalQuad"})
    {
        SCOPED_TRACE(name);
        const Node* node = profiler::getNode(name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getCalls(), 1u);
        EXPECT_EQ(node->getParent(), profiler::getRoot());
    }
    // Without a split layer there is one sprite run.
    EXPECT_EQ(callsOf("drawSprites2"), 0u);
    EXPECT_EQ(callsOf("executeRenderCommands2"), 0u);

    // With a split layer the sprites are drawn in two runs, and the second run has nodes of its
    // own.
    Render::get()->setSplitLayer(100);
    frame();
    EXPECT_EQ(callsOf("drawSprites"), 1u);
    EXPECT_EQ(callsOf("drawSprites2"), 1u);
    EXPECT_EQ(callsOf("executeRenderCommands2"), 1u);

    // Half a second on: the report lists the root and the sections under it.
    for (int i = 0; i < 25; ++i)
        frame();
    std::vector<std::string> reported;
    // The first frame only started the clock; the 26 after it add up to 520 ms, so one report has
    // been made.
    for (uint32_t i = 0; i < profiler::getNumReportLines(); ++i)
        reported.push_back(profiler::getReportLine(i)->name);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.front(), "engine frame");
    for (const char* name : {"SoundManager::update", "sortZLayers", "drawSprites", "executeRenderCommands",
                             "drawSprites2", "executeRenderCommands2", "drawFinalQuad"})
        EXPECT_NE(std::find(reported.begin(), reported.end(), name), reported.end()) << name;
    // Each frame lasts 20 ms and more than eight have passed, so the average is full at 50, give
    // or take rounding.
    EXPECT_NEAR(profiler::getFps(), 50.0f, 0.01f);
}
}  // namespace
