#include "graphics/render/RenderCommandBuffer.h"

#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
void setCorners(RenderCommand::DrawSprite& ds, float base)
{
    for (int i = 0; i < 4; ++i)
        ds.v[i].x = base + float(i);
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
    setCorners(first.drawSprite, 0);
    buffer.obtainClip();
    RenderCommand& merged = buffer.obtainSprite();
    merged.type = RenderCommand::tBatchedSprite;
    merged.batchedSprite.target = 0;
    for (int i = 0; i < 4; ++i)
        merged.batchedSprite.v[i].x = float(10 + i);
    RenderCommand& last = buffer.obtainSprite();
    last.drawSprite.vertsCapacity = 6;
    setCorners(last.drawSprite, 20);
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
}  // namespace
