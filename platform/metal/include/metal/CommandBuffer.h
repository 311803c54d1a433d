#pragma once
// Command queue, command buffers and render encoders. Draws execute eagerly
// on the encoding thread; commit presents and runs the completion handlers
// synchronously, which keeps frames deterministic.
#include <functional>
#include <memory>
#include <vector>

#include "metal/Library.h"
#include "metal/Resources.h"
#include "metal/Types.h"

namespace mtl
{

class CommandBuffer;
class RenderCommandEncoder;
using CommandBufferRef = std::shared_ptr<CommandBuffer>;
using RenderCommandEncoderRef = std::shared_ptr<RenderCommandEncoder>;

// A presentable target. present() hands the texture to whoever made the
// drawable (the view stores it as the screen).
class Drawable
{
public:
    Drawable(TextureRef texture, std::function<void(const TextureRef&)> onPresent)
        : mTexture(std::move(texture)), mOnPresent(std::move(onPresent))
    {
    }
    const TextureRef& texture() const { return mTexture; }
    void present();

private:
    TextureRef mTexture;
    std::function<void(const TextureRef&)> mOnPresent;
};

using DrawableRef = std::shared_ptr<Drawable>;

class CommandQueue
{
public:
    CommandBufferRef commandBuffer();
};

using CommandQueueRef = std::shared_ptr<CommandQueue>;

class CommandBuffer : public std::enable_shared_from_this<CommandBuffer>
{
public:
    using CompletedHandler = std::function<void(CommandBuffer&)>;

    // Runs the pass's load actions at once. A second encoder while one is
    // still open, or encoding after commit, is reported and refused (null).
    RenderCommandEncoderRef renderCommandEncoderWithDescriptor(const RenderPassDescriptor& pass);
    void presentDrawable(const DrawableRef& drawable);
    void addCompletedHandler(CompletedHandler handler);
    // Presents, then calls the completion handlers in order (or holds them,
    // see below).
    void commit();

    // While held, commit presents but keeps the completion handlers of every
    // command buffer, in commit order, until a test releases them; a release
    // runs on the releasing thread, as the GPU's completion thread would.
    static void holdCompletions(bool hold);
    // Runs the oldest held completion; false when none is held.
    static bool releaseHeldCompletion();
    static size_t heldCompletionCount();

    bool isCommitted() const { return mCommitted; }

private:
    friend class RenderCommandEncoder;
    std::weak_ptr<RenderCommandEncoder> mOpenEncoder;
    std::vector<DrawableRef> mDrawables;
    std::vector<CompletedHandler> mHandlers;
    bool mCommitted = false;
};

class RenderCommandEncoder
{
public:
    explicit RenderCommandEncoder(const RenderPassDescriptor& pass);

    void setRenderPipelineState(const RenderPipelineStateRef& state);
    void setViewport(const Viewport& viewport);
    void setCullMode(CullMode mode);
    void setFrontFacingWinding(Winding winding);
    void setDepthStencilState(const DepthStencilStateRef& state);
    void setStencilReferenceValue(uint32_t value);
    // A null buffer unbinds the slot.
    void setVertexBuffer(const BufferRef& buffer, size_t offset, uint32_t index);
    void setFragmentBuffer(const BufferRef& buffer, size_t offset, uint32_t index);
    void setFragmentTexture(const TextureRef& texture, uint32_t index);
    void setFragmentSamplerState(const SamplerStateRef& sampler, uint32_t index);

    void drawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount);
    void drawIndexedPrimitives(PrimitiveType type, uint32_t indexCount, IndexType indexType,
                               const BufferRef& indexBuffer, size_t indexBufferOffset);
    void endEncoding();

    bool isEnded() const { return mEnded; }

    // Everything a draw reads; the rasteriser takes it whole.
    struct State
    {
        RenderPassDescriptor pass;
        RenderPipelineStateRef pipeline;
        Viewport viewport;
        CullMode cullMode = CullMode::None;
        Winding winding = Winding::Clockwise;
        DepthStencilStateRef depthStencil;
        uint32_t stencilReference = 0;
        BufferRef vertexBuffers[kMaxBufferSlots];
        size_t vertexOffsets[kMaxBufferSlots] = {};
        BufferRef fragmentBuffers[kMaxBufferSlots];
        size_t fragmentOffsets[kMaxBufferSlots] = {};
        // Bit i: slot i holds a buffer, so that a draw visits only those.
        uint32_t vertexBound = 0, fragmentBound = 0;
        TextureRef fragmentTexture;
        SamplerStateRef fragmentSampler;
    };

private:
    bool usable(const char* call) const;
    void draw(PrimitiveType type, const uint32_t* indices, uint32_t first, uint32_t count);

    State mState;
    bool mEnded = false;
};

}  // namespace mtl
