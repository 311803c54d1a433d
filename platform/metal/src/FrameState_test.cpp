#include "metal/FrameState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

class FrameStateTest : public ::testing::Test
{
protected:
    void SetUp() override { view = mtl::FrameState::create(16, 8); }

    // One frame as the renderer runs it: a command buffer, an empty encoder, commit.
    void renderFrame(bool commit = true)
    {
        view->startFrame();
        view->setStoredCommandBuffer(view->device()->newCommandQueue()->commandBuffer());
        mtl::RenderPassDescriptor p;
        p.colorAttachment0.texture = view->getDrawableTexture();
        p.colorAttachment0.loadAction = mtl::LoadAction::Clear;
        p.colorAttachment0.clearColor = {1, 0, 0, 1};
        auto enc = view->storedCommandBuffer()->renderCommandEncoderWithDescriptor(p);
        enc->endEncoding();
        if (commit)
            view->commitRenderCommands();
        view->finishFrame();
    }

    // Ends a started frame by committing an empty command buffer, freeing its slot.
    void endFrame()
    {
        view->setStoredCommandBuffer(view->device()->newCommandQueue()->commandBuffer());
        view->commitRenderCommands();
        view->finishFrame();
    }

    std::shared_ptr<mtl::FrameState> view;
};

TEST_F(FrameStateTest, DrawableExistsBeforeTheFirstFrameAndFramesResizeAndPresent)
{
    EXPECT_EQ(view.get(), mtl::FrameState::get());
    auto early = view->getDrawableTexture();
    ASSERT_TRUE(early);
    EXPECT_EQ(16u, early->width());
    EXPECT_EQ(mtl::PixelFormat::BGRA8Unorm, early->pixelFormat());
    EXPECT_TRUE(early->usage() & mtl::TextureUsageRenderTarget);

    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    view->setResizeHandler([&](uint32_t w, uint32_t h) { sizes.emplace_back(w, h); });
    EXPECT_FALSE(view->mtkView().screen());
    renderFrame();
    ASSERT_EQ(1u, sizes.size());
    EXPECT_EQ(std::make_pair(16u, 8u), sizes[0]);
    auto screen = view->mtkView().screen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(early, screen);  // the early drawable was the first frame's
    EXPECT_FALSE(view->currentDrawable());
    EXPECT_FALSE(view->storedCommandBuffer());
}

TEST_F(FrameStateTest, CommonBufferOffsetsAreAlignedAndAnExactFitIsRefused)
{
    view->startFrame();
    const auto& buffer = view->storedCommonBuffer();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(mtl::FrameState::kInitialCommonBufferLength, buffer->length());
    std::vector<uint8_t> data(mtl::FrameState::kInitialCommonBufferLength, 7);
    EXPECT_EQ(0, view->writeDataToCommonBuffer(data.data(), 5));
    EXPECT_EQ(16, view->writeDataToCommonBuffer(data.data(), 16));
    EXPECT_EQ(32, view->writeDataToCommonBuffer(data.data(), 1));
    EXPECT_EQ(7, static_cast<uint8_t*>(buffer->contents())[32]);
    // From offset 48 the remainder is length - 48: that exact size is refused.
    EXPECT_EQ(-1, view->writeDataToCommonBuffer(data.data(), mtl::FrameState::kInitialCommonBufferLength - 48));
    EXPECT_EQ(48, view->writeDataToCommonBuffer(data.data(), mtl::FrameState::kInitialCommonBufferLength - 49));
}

TEST_F(FrameStateTest, OverflowedSlotDoublesWhenItComesRound)
{
    std::vector<uint8_t> big(mtl::FrameState::kInitialCommonBufferLength);
    view->startFrame();
    auto first = view->storedCommonBuffer();
    EXPECT_EQ(-1, view->writeDataToCommonBuffer(big.data(), big.size()));
    endFrame();
    // Slots 1 and 2 are new 1 MiB buffers; slot 0 comes round doubled.
    for (int i = 0; i < 2; ++i)
    {
        view->startFrame();
        EXPECT_EQ(mtl::FrameState::kInitialCommonBufferLength, view->storedCommonBuffer()->length());
        EXPECT_NE(first, view->storedCommonBuffer());
        endFrame();
    }
    view->startFrame();
    EXPECT_EQ(2 * mtl::FrameState::kInitialCommonBufferLength, view->storedCommonBuffer()->length());
    EXPECT_EQ(0, view->writeDataToCommonBuffer(big.data(), big.size()));
}

TEST_F(FrameStateTest, AFrameThatCommitsNothingFreesItsSlotAtItsEnd)
{
    // Without the slot coming back, the fourth frame would wait for good.
    for (int i = 0; i < 10; ++i)
    {
        renderFrame(false);
        EXPECT_EQ(0, view->framesInFlight());
    }
    ASSERT_TRUE(view->startFrameWithin(std::chrono::milliseconds(1000)));
    endFrame();

    // A frame without a command buffer at all, as before the renderer exists.
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(view->startFrameWithin(std::chrono::milliseconds(1000)));
        view->finishFrame();
    }
    EXPECT_EQ(0, view->framesInFlight());
}

TEST_F(FrameStateTest, WithCompletionsHeldTheFourthFrameWaitsUntilOneIsReleased)
{
    mtl::CommandBuffer::holdCompletions(true);
    for (int i = 0; i < 3; ++i)
        renderFrame(true);
    EXPECT_EQ(3, view->framesInFlight());
    EXPECT_EQ(3u, mtl::CommandBuffer::heldCompletionCount());
    EXPECT_FALSE(view->startFrameWithin(std::chrono::milliseconds(20)));

    std::atomic<bool> started{false};
    std::thread frame([&] {
        view->startFrame();  // blocks until a slot comes free
        started = true;
    });
    // The GPU finishes the oldest frame on a thread of its own.
    std::thread gpu([] { mtl::CommandBuffer::releaseHeldCompletion(); });
    gpu.join();
    frame.join();
    EXPECT_TRUE(started);
    EXPECT_EQ(3, view->framesInFlight());
    endFrame();
    mtl::CommandBuffer::holdCompletions(false);
    while (mtl::CommandBuffer::releaseHeldCompletion())
    {
    }
    EXPECT_EQ(0, view->framesInFlight());
}

}  // namespace
