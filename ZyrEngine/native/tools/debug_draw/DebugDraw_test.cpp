/*
 * Runs debug drawing inside a small rendered frame and checks the batches it passes to the flush
 * observer. A test stores a lambda for the 3D or 2D phase, calls frame(), and then reads the
 * recorded batches, the trace of events and flushes, or the captured screen. Observer and
 * callbacks are plain function pointers, so the lambdas and records they share are globals, which
 * the main fixture's TearDown empties. A second fixture without a renderer checks that nothing
 * starts.
 */
#include "tools/debug_draw/DebugDraw.h"

#include "core/EventIds.h"
#include "graphics/render/RenderTestFixture.h"
#include "metal/Png.h"
#include "testing/TestPaths.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using debugDraw::Vertex;

struct Batch
{
    bool lines;
    std::vector<Vertex> vertices;
};

std::vector<Batch> gBatches;
std::vector<std::string> gTrace;
// What the current test draws in each phase. Left empty, the event is still traced but adds no
// shapes.
std::function<void()> gDraw3D;
std::function<void()> gDraw2D;

void recordBatch(const Vertex* vertices, uint32_t count, bool lines)
{
    // Copies the vertices, because they are examined after the frame, when the one fixed array may
    // have been refilled.
    gBatches.push_back({lines, std::vector<Vertex>(vertices, vertices + count)});
    gTrace.push_back(std::string(lines ? "lines " : "points ") + std::to_string(count));
}

void onDraw3D(unsigned char, void*)
{
    // Traced before the test draws, so flushes caused by the drawing itself come after their
    // event.
    gTrace.push_back("event 22");
    if (gDraw3D)
        gDraw3D();
}

void onDraw2D(unsigned char, void*)
{
    gTrace.push_back("event 21");
    if (gDraw2D)
        gDraw2D();
}

// Points (i, 0, 0): a vertex's x tells which input point it came from.
std::vector<float> numberedPoints(uint32_t n)
{
    std::vector<float> points(size_t(n) * 3, 0.0f);
    for (uint32_t i = 0; i < n; ++i)
        points[size_t(i) * 3] = float(i);
    return points;
}

// Meant for shapes made from numberedPoints: each x is a small whole number that a float holds
// exactly, so the cast loses nothing.
std::vector<int> sourceIndices(const Batch& batch)
{
    std::vector<int> out;
    for (const Vertex& v : batch.vertices)
        out.push_back(int(v.x));
    return out;
}

std::vector<uint32_t> batchSizes()
{
    std::vector<uint32_t> out;
    for (const Batch& batch : gBatches)
        out.push_back(uint32_t(batch.vertices.size()));
    return out;
}

// A 64 x 48 screen at scale 1 with debug drawing started and its batches recorded.
class DebugDrawTest : public zyr_test::SmallFrameTest
{
protected:
    void SetUp() override
    {
        // The base comes first because debugDraw::init() needs a running renderer.
        SmallFrameTest::SetUp();
        debugDraw::init();
        debugDraw::setFlushObserver(recordBatch);
        event::regCallback(EVENT_DEBUG_DRAW_FIRST, onDraw3D);
        event::regCallback(EVENT_DEBUG_DRAW, onDraw2D);
    }

    void TearDown() override
    {
        debugDraw::shutdown();
        debugDraw::setFlushObserver(nullptr);
        gBatches.clear();
        gTrace.clear();
        // The lambdas capture locals of the test body by reference. Those are gone by now, so no
        // later pass may run them.
        gDraw3D = nullptr;
        gDraw2D = nullptr;
        SmallFrameTest::TearDown();
    }

    // Debug drawing as the application adds it, the screen captured before the frame ends.
    void afterDraw() override
    {
        // The events fire in here, so a test's lambda runs within frame(), before the capture.
        debugDraw::draw();
        mScreen = mtl::captureTexture(*mView->getDrawableTexture());
    }

    mtl::Image mScreen;
};

TEST_F(DebugDrawTest, ThePassRunsTheThreeDThenTheTwoDPhaseAndCallsOutsideItAreIgnored)
{
    // None of this may leak into the pass: the first vertex recorded below is still white although
    // red was asked for here.
    debugDraw::setColor(1, 0, 0, 1);
    debugDraw::setPointSize(4);
    debugDraw::drawPoint2D(Vec2(1, 1));
    debugDraw::drawCircle2D(Vec2(10, 10), 5);
    EXPECT_EQ(debugDraw::getNumPendingVertices(), 0u);
    EXPECT_FALSE(debugDraw::isActive());

    bool activeInside = false;
    gDraw3D = [&] {
        // Saved in a local because the flag is false again once frame() returns.
        activeInside = debugDraw::isActive();
        debugDraw::drawPoint2D(Vec2(1, 2));
    };
    gDraw2D = [] {
        debugDraw::drawPoint2D(Vec2(3, 4));
        // A colour change does not flush. Both points arrive in one batch, each with its own
        // colour.
        debugDraw::setColor(1, 0, 0, 1);
        debugDraw::drawPoint2D(Vec2(5, 6));
    };
    frame();
    EXPECT_TRUE(activeInside);
    EXPECT_FALSE(debugDraw::isActive());
    // Each phase ends with a flush of what it added.
    EXPECT_EQ(gTrace, (std::vector<std::string>{"event 22", "points 1", "event 21", "points 2"}));
    ASSERT_EQ(gBatches.size(), 2u);
    const Vertex& first = gBatches[0].vertices[0];
    EXPECT_EQ((std::vector<float>{first.x, first.y, first.z, first.w, first.r, first.g, first.b, first.a}),
              (std::vector<float>{1, 2, 0, 1, 1, 1, 1, 1}));
    // Green tells white from red, and this is the point added after the change.
    EXPECT_EQ(gBatches[1].vertices[1].g, 0.0f);

    // The colour set in one pass does not reach the next, which starts white.
    gBatches.clear();
    gDraw2D = [] { debugDraw::drawPoint2D(Vec2(3, 4)); };
    frame();
    ASSERT_EQ(gBatches.size(), 2u);
    EXPECT_EQ(gBatches[1].vertices[0].g, 1.0f);
}

TEST_F(DebugDrawTest, EachKindTurnsItsPointsIntoTheVerticesDrawn)
{
    const std::vector<float> points = numberedPoints(3);
    // The kinds share the same three points, and n says how many are used. A strip of 3 gives the
    // segments 0-1 and 1-2. A loop adds 2-0, and a loop of 1 closes on itself as 0-0. Kinds
    // outside 0 to 3 add nothing.
    const struct
    {
        int32_t kind;
        uint32_t n;
        bool lines;
        std::vector<int> drawn;  // source points, in order; empty: no batch
    } cases[] = {
        {debugDraw::pkPoints, 3, false, {0, 1, 2}},
        {debugDraw::pkLineList, 2, true, {0, 1}},
        {debugDraw::pkLineList, 3, true, {0, 1}},  // the unpaired point is dropped
        {debugDraw::pkLineStrip, 1, true, {}},
        {debugDraw::pkLineStrip, 3, true, {0, 1, 1, 2}},
        {debugDraw::pkLineLoop, 1, true, {0, 0}},
        {debugDraw::pkLineLoop, 3, true, {0, 1, 1, 2, 2, 0}},
        {4, 3, true, {}},
        {-1, 3, true, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.n << " points");
        // The observer appends for the whole test, so each case starts from an empty list.
        gBatches.clear();
        gDraw2D = [&] { debugDraw::addPrimitives(c.kind, points.data(), c.n); };
        frame();
        if (c.drawn.empty())
        {
            EXPECT_TRUE(gBatches.empty());
            continue;
        }
        ASSERT_EQ(gBatches.size(), 1u);
        EXPECT_EQ(gBatches[0].lines, c.lines);
        EXPECT_EQ(sourceIndices(gBatches[0]), c.drawn);
    }
}

TEST_F(DebugDrawTest, CirclesAndEllipsesAreClosedSixteenSegmentLoops)
{
    gDraw2D = [] {
        debugDraw::setColor(0, 1, 0, 0.5f);
        debugDraw::drawCircle2D(Vec2(0, 0), 10);
        debugDraw::drawEllipse2D(Vec2(5, 5), Vec2(20, 4));
    };
    frame();
    ASSERT_EQ(gBatches.size(), 1u);
    const std::vector<Vertex>& v = gBatches[0].vertices;
    // Two shapes of 16 segments with two vertices each. Both are lines, so they stay in one batch.
    ASSERT_EQ(v.size(), 64u);
    for (uint32_t shape = 0; shape < 2; ++shape)
    {
        const Vertex* s = v.data() + 32 * shape;
        for (uint32_t i = 0; i < 16; ++i)
        {
            // Segment i runs from point i to point i + 1, the last back to point 0.
            const Vertex& to = s[2 * i + 1];
            // For i = 15 the index is 32 % 32 = 0, which compares the last end with the first
            // start. The comparison is exact, so even a gap of rounding size fails.
            const Vertex& next = s[(2 * i + 2) % 32];
            EXPECT_EQ(to.x, next.x);
            EXPECT_EQ(to.y, next.y);
            EXPECT_EQ((std::vector<float>{to.z, to.w, to.r, to.g, to.b, to.a}),
                      (std::vector<float>{0, 1, 0, 1, 0, 0.5f}));
        }
    }
    // Vertex 2k starts segment k, so vertex 8 is point 4, a quarter turn on. Point 0 lies at +y
    // and the points go towards +x. The ellipse starts at vertex 32, and its vertex 40 is (5 + 20,
    // 5) = (25, 5).
    const struct
    {
        uint32_t vertex;
        float x, y;
    } expected[] = {
        {0, 0, 10}, {8, 10, 0},  {16, 0, -10}, {24, -10, 0},  // the circle's points 0, 4, 8, 12
        {32, 5, 9}, {40, 25, 5}, {48, 5, 1},   {56, -15, 5},  // the ellipse's
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.vertex);
        EXPECT_NEAR(v[e.vertex].x, e.x, 1e-4);
        EXPECT_NEAR(v[e.vertex].y, e.y, 1e-4);
    }
    // Even vertices are the segment starts, so this covers all 16 points of the circle.
    for (uint32_t i = 0; i < 32; i += 2)
        EXPECT_NEAR(std::hypot(v[i].x, v[i].y), 10.0, 1e-4);
}

TEST_F(DebugDrawTest, AChangeOfPrimitiveOrPointSizeDrawsThePendingBatch)
{
    const std::vector<float> points = numberedPoints(2);
    gDraw2D = [&] {
        debugDraw::addPrimitives(debugDraw::pkLineList, points.data(), 2);
        debugDraw::drawPoint2D(Vec2(0, 0));  // flushes the lines
        debugDraw::drawPoint2D(Vec2(1, 0));
        debugDraw::setPointSize(1);  // unchanged: no flush
        debugDraw::drawPoint2D(Vec2(2, 0));
        // Draws the three points added since the lines, at the old size.
        debugDraw::setPointSize(3);
        debugDraw::drawPoint2D(Vec2(3, 0));
        debugDraw::addPrimitives(debugDraw::pkLineStrip, points.data(), 2);  // flushes the point
    };
    frame();
    EXPECT_EQ(gTrace, (std::vector<std::string>{"event 22", "event 21", "lines 2", "points 3", "points 1", "lines 2"}));
}

TEST_F(DebugDrawTest, CallsLargerThanTheArrayAreDrawnInPartsOfWholeSegments)
{
    const uint32_t full = debugDraw::kMaxVertices;
    // A strip of 3000 points has 2999 segments, so 5998 vertices: 4096 and then 1902. A loop of
    // 2100 has 4200: 4096 and then 104, after the 10 pending points are drawn because the kind
    // changes.
    const struct
    {
        const char* name;
        uint32_t pending;  // points added first
        int32_t kind;
        uint32_t n;
        // Expected batch sizes in order. With 2000 pending, 1048 points count as 2096 and reach
        // 4096, so the pending ones go first. 1047 count as 2094 and reach 4094, so they join the
        // batch.
        std::vector<uint32_t> sizes;
    } cases[] = {
        {"a long strip", 0, debugDraw::pkLineStrip, 3000, {full, 5998 - full}},
        {"many points", 0, debugDraw::pkPoints, 5000, {full, 5000 - full}},
        {"a long list", 0, debugDraw::pkLineList, 2 * full, {full, full}},
        {"a long loop after points", 10, debugDraw::pkLineLoop, 2100, {10, full, 4200 - full}},
        // Below the array's size the batch is drawn first when the call could
        // take it past 4095, counting two vertices a point.
        {"points that might not fit", 2000, debugDraw::pkPoints, 1048, {2000, 1048}},
        {"points that fit", 2000, debugDraw::pkPoints, 1047, {3047}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<float> before = numberedPoints(c.pending);
        const std::vector<float> points = numberedPoints(c.n);
        gBatches.clear();
        gDraw2D = [&] {
            debugDraw::addPrimitives(debugDraw::pkPoints, before.data(), c.pending);
            debugDraw::addPrimitives(c.kind, points.data(), c.n);
        };
        frame();
        EXPECT_EQ(batchSizes(), c.sizes);
        // The parts together hold every vertex in order, segments never split.
        std::vector<int> drawn;
        // Batch 0 begins with the pending points, which have a numbering of their own, so it is
        // left out.
        for (size_t i = c.pending ? 1 : 0; i < gBatches.size(); ++i)
        {
            const std::vector<int> part = sourceIndices(gBatches[i]);
            drawn.insert(drawn.end(), part.begin(), part.end());
        }
        for (size_t i = 0; i < drawn.size(); ++i)
        {
            const size_t segment = i / 2;
            // An even i is a segment's start and an odd one its end. In the loop of 2100, vertex
            // 4199 belongs to segment 2099 and gives (2099 + 1) % 2100 = 0, the closing point. A
            // strip never reaches the wrap.
            const int expected = c.kind == debugDraw::pkPoints || c.kind == debugDraw::pkLineList
                                     ? int(i)
                                     : int((segment + i % 2) % c.n);
            ASSERT_EQ(drawn[i], expected) << "vertex " << i;
        }
    }
}

TEST_F(DebugDrawTest, ACircleALineAndAPointMakeTheReferenceFrameInEveryFrame)
{
    gDraw2D = [] {
        debugDraw::setColor(1, 0, 0, 1);
        debugDraw::drawCircle2D(Vec2(32, 24), 16);
        // The colour is stored in each vertex, so this affects only shapes added from here on.
        debugDraw::setColor(0, 1, 0, 1);
        const float line[] = {4, 44, 0, 60, 4, 0};
        debugDraw::addPrimitives(debugDraw::pkLineList, line, 2);
        debugDraw::setColor(1, 1, 0, 1);
        debugDraw::setPointSize(4);
        debugDraw::drawPoint2D(Vec2(32, 24));
    };
    const std::string path = zyr_test::sourcePath("ZyrEngine/native/tools/debug_draw/testdata/circle_line_point.png");
    // The second frame needs its uniforms set again.
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        frame();
        if (i == 0)
            zyr_test::expectGoldenImage(mScreen, path);
        else
            zyr_test::expectSameImage(mScreen, path);
    }
    EXPECT_EQ(mAsserts.count(), 0u);
}

class DebugDrawWithoutRendererTest : public zyr_test::RenderTest
{
protected:
    // Set in the constructor because GoogleTest calls SetUp after it.
    DebugDrawWithoutRendererTest() { mStartRenderer = false; }
};

TEST_F(DebugDrawWithoutRendererTest, DebugDrawingDoesNotStartAndItsPassDoesNothing)
{
    // Registered only to show that it is not called: the trace has to stay empty.
    event::regCallback(EVENT_DEBUG_DRAW, onDraw2D);
    debugDraw::init();
    EXPECT_TRUE(mLog.contains("Couldn't initialize debugDraw subsytem because Render system not initialized!!!\n"));
    debugDraw::draw();
    EXPECT_TRUE(gTrace.empty());
    // A renderer that comes later does not start it either.
    ASSERT_TRUE(Render::init(1));
    debugDraw::draw();
    EXPECT_TRUE(gTrace.empty());
    // Called although init started nothing, so shutdown has to cope with that.
    debugDraw::shutdown();
}
}  // namespace
