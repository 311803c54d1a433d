#include "graphics/render/RenderCommandBuffer.h"

#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
void setCorners(SpriteCorners& corners, float base)
{
    for (int i = 0; i < 4; ++i)
        corners.xy[2 * i] = base + float(i);
}

TEST(RenderCommandBufferTest, ExecutionCountsKindsAndWritesTwoTrianglesPerQuad)
{
    zyr_test::AssertCapture asserts;
    RenderCommandBuffer buffer;
    buffer.setMode(RenderCommandBuffer::numModes);
    EXPECT_EQ(asserts.countExpression("mode < numModes"), 1);

    buffer.setMode(RenderCommandBuffer::modeCommandCreation);
    RenderCommand& first = buffer.obtainSprite();
    first.drawSprite.vertsCapacity = 12;  // takes one merged quad
    setCorners(first.drawSprite.corners, 0);
    buffer.obtainClip();
    RenderCommand& merged = buffer.obtainSprite();
    merged.type = RenderCommand::tBatchedSprite;
    merged.batchedSprite.target = 0;
    setCorners(merged.batchedSprite.corners, 10);
    RenderCommand& last = buffer.obtainSprite();
    last.drawSprite.vertsCapacity = 6;
    setCorners(last.drawSprite.corners, 20);
    EXPECT_EQ(last.index, 3u);

    buffer.setMode(RenderCommandBuffer::modeCommandExecution);
    EXPECT_EQ(buffer.getCount(RenderCommand::tDrawSprite), 2u);
    EXPECT_EQ(buffer.getCount(RenderCommand::tBatchedSprite), 1u);
    EXPECT_EQ(buffer.getCount(RenderCommand::tClip), 1u);
    EXPECT_EQ(buffer.getCount(6), 0u);
    EXPECT_EQ(buffer.getVertexCapacity(), 118u);  // the need plus slack

    uint32_t bytes = 0;
    const SpriteVertex* vertices = buffer.getVertexBuffer(&bytes);
    ASSERT_EQ(bytes, 18u * 32);
    std::vector<float> xs;
    for (uint32_t i = 0; i < 18; ++i)
        xs.push_back(vertices[i].x);
    EXPECT_EQ(xs, (std::vector<float>{0, 1, 2, 2, 1, 3, 10, 11, 12, 12, 11, 13, 20, 21, 22, 22, 21, 23}));
    EXPECT_EQ(buffer.getCommand(0)->drawSprite.vertsCount, 12u);
    EXPECT_EQ(buffer.getCommand(2)->type, uint32_t(RenderCommand::tNone));
    EXPECT_EQ(buffer.getCommand(3)->drawSprite.firstVertex, 12u);
    EXPECT_EQ(buffer.getCommand(4), nullptr);
    EXPECT_EQ(asserts.countExpression("Invalid command index!"), 1);

    buffer.setMode(RenderCommandBuffer::modeIdle);
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.getCount(RenderCommand::tDrawSprite), 0u);
}

// A run that needs more vertices than the array kept from the last one: the
// array grows where the walk finds it short, and every quad, written before
// the growth or after it, lands where a fresh array of the whole need would
// have it.
TEST(RenderCommandBufferTest, ARunBiggerThanTheKeptArrayMovesTheQuadsWrittenBeforeTheGrowth)
{
    RenderCommandBuffer buffer;
    buffer.setMode(RenderCommandBuffer::modeCommandCreation);
    RenderCommand& small = buffer.obtainSprite();
    small.drawSprite.vertsCapacity = 6;
    buffer.setMode(RenderCommandBuffer::modeCommandExecution);
    ASSERT_EQ(buffer.getVertexCapacity(), 106u);
    buffer.setMode(RenderCommandBuffer::modeIdle);

    buffer.setMode(RenderCommandBuffer::modeCommandCreation);
    RenderCommand& a = buffer.obtainSprite();  // fits the kept array
    a.drawSprite.vertsCapacity = 60;
    setCorners(a.drawSprite.corners, 0);
    RenderCommand& b = buffer.obtainSprite();  // does not
    b.drawSprite.vertsCapacity = 60;
    setCorners(b.drawSprite.corners, 10);
    buffer.obtainClip();
    RenderCommand& merged = buffer.obtainSprite();  // after the growth, into a draw call before it
    merged.type = RenderCommand::tBatchedSprite;
    merged.batchedSprite.target = 0;
    setCorners(merged.batchedSprite.corners, 20);
    RenderCommand& c = buffer.obtainSprite();
    c.drawSprite.vertsCapacity = 6;
    setCorners(c.drawSprite.corners, 30);

    buffer.setMode(RenderCommandBuffer::modeCommandExecution);
    EXPECT_EQ(buffer.getVertexCapacity(), 226u);  // 126 needed, plus slack
    EXPECT_EQ(buffer.getCount(RenderCommand::tDrawSprite), 3u);
    EXPECT_EQ(buffer.getCount(RenderCommand::tBatchedSprite), 1u);
    EXPECT_EQ(buffer.getCount(RenderCommand::tClip), 1u);
    uint32_t bytes = 0;
    const SpriteVertex* vertices = buffer.getVertexBuffer(&bytes);
    ASSERT_EQ(bytes, 126u * 32);
    struct Expected
    {
        uint32_t command, firstVertex, count;
        float x0;
    };
    for (const Expected& e : {Expected{0, 0, 12, 0}, Expected{1, 60, 6, 10}, Expected{4, 120, 6, 30}})
    {
        const RenderCommand::DrawSprite& ds = buffer.getCommand(e.command)->drawSprite;
        EXPECT_EQ(ds.firstVertex, e.firstVertex) << e.command;
        EXPECT_EQ(ds.vertsCount, e.count) << e.command;
        EXPECT_EQ(buffer.getDrawVertices(ds), vertices + e.firstVertex) << e.command;
        std::vector<float> xs;
        for (uint32_t i = 0; i < 6; ++i)
            xs.push_back(vertices[e.firstVertex + i].x);
        EXPECT_EQ(xs, (std::vector<float>{e.x0, e.x0 + 1, e.x0 + 2, e.x0 + 2, e.x0 + 1, e.x0 + 3})) << e.command;
    }
    std::vector<float> mergedXs;
    for (uint32_t i = 6; i < 12; ++i)
        mergedXs.push_back(vertices[i].x);
    EXPECT_EQ(mergedXs, (std::vector<float>{20, 21, 22, 22, 21, 23}));
    EXPECT_EQ(buffer.getCommand(3)->type, uint32_t(RenderCommand::tNone));
}
// Each vertex takes its corner's position, the texture rectangle's side of
// that corner and the one colour; the triangles are V0 V1 V2 and V2 V1 V3.
TEST(RenderCommandBufferTest, AQuadsCornersBecomeSixVerticesOfTwoTriangles)
{
    SpriteCorners corners = {{1, 2, 3, 4, 5, 6, 7, 8}, {0.25f, 0.5f, 0.75f, 1}, {0.1f, 0.2f, 0.3f, 0.4f}};
    SpriteVertex out[6];
    writeQuadVertices(out, corners);
    const SpriteVertex expected[4] = {{1, 2, 0.25f, 0.5f, 0.1f, 0.2f, 0.3f, 0.4f},
                                      {3, 4, 0.75f, 0.5f, 0.1f, 0.2f, 0.3f, 0.4f},
                                      {5, 6, 0.25f, 1, 0.1f, 0.2f, 0.3f, 0.4f},
                                      {7, 8, 0.75f, 1, 0.1f, 0.2f, 0.3f, 0.4f}};
    const int order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(std::memcmp(&out[i], &expected[order[i]], sizeof out[i]), 0) << "vertex " << i;
    }
}

// A run of more vertex bytes than a core's cache holds writes its vertices
// another way (streamed to memory); they are the same: each quad's six
// vertices from its corners, merged quads after their draw call's.
TEST(RenderCommandBufferTest, ARunBiggerThanTheCacheWritesTheSameVertices)
{
    constexpr uint32_t kQuads = 8000;  // 1.5 MB of vertices
    auto cornersOf = [](uint32_t i) {
        const float f = float(i);
        return SpriteCorners{{f, f + 0.5f, f + 1, f + 1.5f, f + 2, f + 2.5f, f + 3, f + 3.5f},
                             {f / 8, f / 16, f / 32, f / 64},
                             {1, 0.5f, 0.25f, f / kQuads}};
    };
    RenderCommandBuffer buffer;
    // Run 0 keeps an array too small for run 1, which grows it midway.
    for (uint32_t quads : {kQuads / 2, kQuads})
    {
        buffer.setMode(RenderCommandBuffer::modeIdle);
        buffer.setMode(RenderCommandBuffer::modeCommandCreation);
        // Every third command merged into the draw call before it.
        for (uint32_t i = 0; i < quads; ++i)
        {
            RenderCommand& command = buffer.obtainSprite();
            command.drawSprite.corners = cornersOf(i);
            if (i % 3 == 2)
            {
                command.type = RenderCommand::tBatchedSprite;
                command.batchedSprite.target = i - 1;
                buffer.getCommand(i - 1)->drawSprite.vertsCapacity = 12;
            }
            else
            {
                command.drawSprite.vertsCapacity = 6;
            }
        }
        buffer.setMode(RenderCommandBuffer::modeCommandExecution);
        uint32_t bytes = 0;
        const SpriteVertex* vertices = buffer.getVertexBuffer(&bytes);
        ASSERT_EQ(bytes, quads * 6 * sizeof(SpriteVertex));
        SpriteVertex expected[6];
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < quads; ++i)
        {
            writeQuadVertices(expected, cornersOf(i));
            wrong += std::memcmp(expected, vertices + 6 * i, sizeof expected) != 0 ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u) << quads << " quads";
    }
}

// The box skips a NaN corner, as a fold from a box far outside any screen
// does; with every corner NaN it stays that far box, minimum above maximum.
TEST(RenderCommandBufferTest, ACornersBoxSkipsNaNCorners)
{
    const float nan = std::nanf("");
    struct Case
    {
        const char* what;
        float xy[8];
        float rect[4];
    };
    const Case cases[] = {
        {"rotated", {10, 0, 20, 10, 0, 10, 10, 20}, {0, 0, 20, 20}},
        {"one corner NaN", {nan, nan, 20, 10, 0, 10, 10, 20}, {0, 10, 20, 10}},
        {"an x NaN", {10, 0, nan, 10, 0, 10, 10, 20}, {0, 0, 10, 20}},
        {"every corner NaN", {nan, nan, nan, nan, nan, nan, nan, nan}, {1e7f, 1e7f, -2e7f, -2e7f}},
    };
    for (const Case& c : cases)
    {
        SpriteCorners corners = {};
        std::copy(c.xy, c.xy + 8, corners.xy);
        float rect[4];
        corners.bounds(rect);
        EXPECT_EQ(std::vector<float>(rect, rect + 4), std::vector<float>(c.rect, c.rect + 4)) << c.what;
    }
}
}  // namespace
