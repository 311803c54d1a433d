/*
 * Checks render passes and draws and hands them to the rasterizer and the capture. A queue makes
 * command buffers, a command buffer opens one encoder at a time, and the encoder's setters gather
 * a state that is checked as a whole at each draw. Clears run as soon as an encoder is made, while
 * draws may wait in a queue until something flushes it, such as the commit. The commit then
 * presents the drawables and runs the completion handlers, or parks them in a list that all
 * command buffers share under one lock. Misuse is reported through reportValidation and not
 * thrown.
 */
#include "metal/CommandBuffer.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "PixelCodec.h"
#include "Rasterizer.h"
#include "metal/Capture.h"
#include "metal/Validation.h"

namespace mtl
{
namespace
{

// Why a draw cannot run, or null when it can.
const char* drawRefusal(const RenderCommandEncoder::State& s)
{
    // The order of the checks matters: later ones dereference the pipeline, the colour texture and
    // the fragment texture that earlier ones have found to be set. Only the first reason is
    // returned.
    if (!s.pipeline)
        return "draw without a render pipeline state";
    const RenderPipelineDescriptor& pipe = s.pipeline->descriptor();
    const Texture* color = s.pass.colorAttachment0.texture.get();
    if (!color)
        return "draw without a colour attachment";
    if (!(color->usage() & TextureUsageRenderTarget))
        return "colour attachment lacks render-target usage";
    if (pipe.colorAttachment0.pixelFormat != color->pixelFormat())
        return "pipeline colour format does not match the colour attachment";
    bool passStencil = s.pass.stencilAttachment.texture != nullptr;
    // Refuses a mismatch in both directions, a stencil pipeline without an attachment and an
    // attachment without a stencil pipeline.
    if ((pipe.stencilAttachmentPixelFormat == PixelFormat::Stencil8) != passStencil)
        return "pipeline stencil format does not match the pass";
    // Required whatever the function's mask says, because vertexReadsFit dereferences this buffer.
    if (!s.vertexBuffers[0])
        return "draw without vertex buffer 0";
    const FunctionInfo& vf = pipe.vertexFunction->info();
    const FunctionInfo& ff = pipe.fragmentFunction->info();
    constexpr uint32_t kSlots = (1u << kMaxBufferSlots) - 1;
    // Slot 0 is masked out since it was checked above. Example: a function that reads slots 0, 1
    // and 2 has mask 0111; with 0 and 1 bound (0011), what remains is 0100, so the draw is
    // refused.
    if (vf.bufferMask & kSlots & ~1u & ~s.vertexBound)
        return "vertex function reads a buffer that is not bound";
    if (ff.bufferMask & kSlots & ~s.fragmentBound)
        return "fragment function reads a buffer that is not bound";
    if (ff.samplesTexture && (!s.fragmentTexture || !s.fragmentSampler))
        return "fragment function samples a null texture or sampler";
    // A texture that is bound but not sampled by the function does no harm and passes.
    if (ff.samplesTexture && s.fragmentTexture.get() == color)
        return "fragment texture is the colour attachment";
    if (ff.samplesTexture && s.fragmentTexture->pixelFormat() == PixelFormat::Stencil8)
        return "fragment texture is a stencil texture";
    return nullptr;
}

// Call only after drawRefusal has returned null, as the pipeline and buffer 0 are dereferenced
// unchecked.
bool vertexReadsFit(const RenderCommandEncoder::State& s, uint32_t maxVertex)
{
    uint32_t stride = s.pipeline->descriptor().vertexFunction->info().vertexStride;
    const Buffer& b = *s.vertexBuffers[0];
    size_t offset = s.vertexOffsets[0];
    // The offset is compared first so that the subtraction cannot wrap, and the product is taken
    // in 64 bits so that the highest 32-bit index cannot wrap to 0. With a stride of 32 and a
    // highest vertex of 5, 192 bytes must follow the offset.
    return offset <= b.length() && (uint64_t(maxVertex) + 1) * stride <= b.length() - offset;
}

}  // namespace

void Drawable::present()
{
    if (mOnPresent)
        mOnPresent(mTexture);
}

CommandBufferRef CommandQueue::commandBuffer()
{
    // Must be owned by a shared pointer, because commit calls shared_from_this when completions
    // are held.
    return std::make_shared<CommandBuffer>();
}

// Returns null after a report when a check fails. All checks come before the flush and the clears,
// so a refused pass leaves the textures as they were.
RenderCommandEncoderRef CommandBuffer::renderCommandEncoderWithDescriptor(const RenderPassDescriptor& pass)
{
    if (mCommitted)
    {
        reportValidation("renderCommandEncoder: the command buffer is committed");
        return nullptr;
    }
    // Held weakly: an encoder that was dropped without endEncoding has expired and does not block
    // the next pass.
    RenderCommandEncoderRef open = mOpenEncoder.lock();
    if (open && !open->isEnded())
    {
        reportValidation("renderCommandEncoder: the previous encoder was not ended");
        return nullptr;
    }
    const RenderPassColorAttachmentDescriptor& c = pass.colorAttachment0;
    const RenderPassStencilAttachmentDescriptor& st = pass.stencilAttachment;
    if (c.texture && !detail::isColorRenderable(c.texture->pixelFormat()))
    {
        reportValidation("renderCommandEncoder: colour attachment format is not renderable");
        return nullptr;
    }
    if (st.texture && st.texture->pixelFormat() != PixelFormat::Stencil8)
    {
        reportValidation("renderCommandEncoder: stencil attachment is not Stencil8");
        return nullptr;
    }
    // Draws still queued from earlier passes run before a clear overwrites
    // what they read or write. A pass that loads its attachments (the
    // stencil pass switched on and off within a frame) lets them wait, and
    // so does one that clears textures they do not touch (the screen's pass
    // after the scene's), so that the draws of several passes share one run
    // of the raster threads; a draw that cannot join them runs them first
    // itself.
    const bool clears = (c.texture && c.loadAction == LoadAction::Clear && detail::drawsQueuedWith(c.texture.get())) ||
                        (st.texture && st.loadAction == LoadAction::Clear && detail::drawsQueuedWith(st.texture.get()));
    // While recording, every pass flushes first, so no earlier draw is still waiting when
    // capturePass runs.
    if (clears || capture::recording())
        detail::flushDraws();
    detail::capturePass(pass);
    // Clearing happens here and not at the first draw, so a pass without draws still clears its
    // attachments.
    if (c.texture && c.loadAction == LoadAction::Clear)
        detail::clearColorTarget(*c.texture, c.clearColor);
    if (st.texture && st.loadAction == LoadAction::Clear)
        detail::clearStencilTarget(*st.texture, st.clearStencil);
    auto encoder = std::make_shared<RenderCommandEncoder>(pass);
    mOpenEncoder = encoder;
    return encoder;
}

void CommandBuffer::presentDrawable(const DrawableRef& drawable)
{
    if (drawable)
        mDrawables.push_back(drawable);
}

void CommandBuffer::addCompletedHandler(CompletedHandler handler)
{
    if (handler)
        mHandlers.push_back(std::move(handler));
}

namespace
{

// The reference keeps the command buffer alive until its handlers have run, even if the caller has
// let go of it.
struct HeldCompletion
{
    CommandBufferRef buffer;
    std::vector<CommandBuffer::CompletedHandler> handlers;
};

// Guards both the flag and the list below.
std::mutex gHeldLock;
bool gHolding = false;
std::deque<HeldCompletion> gHeld;

}  // namespace

// Switching the hold off does not run what is already held; those entries still wait for
// releaseHeldCompletion.
void CommandBuffer::holdCompletions(bool hold)
{
    std::lock_guard<std::mutex> lock(gHeldLock);
    gHolding = hold;
}

// Runs the handlers of the oldest held commit on the calling thread. Returns false when there is
// none.
bool CommandBuffer::releaseHeldCompletion()
{
    HeldCompletion held;
    {
        // The lock ends with this block, before the handlers run. A handler may commit another
        // buffer, which takes the same mutex and would otherwise deadlock.
        std::lock_guard<std::mutex> lock(gHeldLock);
        if (gHeld.empty())
            return false;
        held = std::move(gHeld.front());
        gHeld.pop_front();
    }
    for (CompletedHandler& h : held.handlers)
        h(*held.buffer);
    return true;
}

size_t CommandBuffer::heldCompletionCount()
{
    std::lock_guard<std::mutex> lock(gHeldLock);
    return gHeld.size();
}

// Does its work on the calling thread: unless completions are held, the draws have run and the
// handlers have been called by the time it returns.
void CommandBuffer::commit()
{
    if (mCommitted)
    {
        reportValidation("commit: the command buffer is already committed");
        return;
    }
    RenderCommandEncoderRef open = mOpenEncoder.lock();
    // Only reported; the commit goes on with the draws made so far.
    if (open && !open->isEnded())
        reportValidation("commit: an encoder was not ended");
    // Set before the callbacks below, so that one of them that commits this buffer again or asks
    // it for an encoder is refused.
    mCommitted = true;
    // Has to come before presenting, so that the drawables' textures hold the finished draws.
    detail::flushDraws();
    for (const DrawableRef& d : mDrawables)
        d->present();
    mDrawables.clear();
    std::vector<CompletedHandler> handlers = std::move(mHandlers);
    {
        std::lock_guard<std::mutex> lock(gHeldLock);
        if (gHolding)
        {
            // A commit without handlers is held too, so the held count is a count of commits.
            gHeld.push_back({shared_from_this(), std::move(handlers)});
            return;
        }
    }
    // Reached with the lock released, for the same reason as in releaseHeldCompletion.
    for (CompletedHandler& h : handlers)
        h(*this);
}

RenderCommandEncoder::RenderCommandEncoder(const RenderPassDescriptor& pass)
{
    mState.pass = pass;
    // The viewport starts as the whole colour target with depth 0 to 1. Without a colour texture
    // it keeps its default, and draws are refused anyway.
    if (const Texture* t = pass.colorAttachment0.texture.get())
        mState.viewport = {0, 0, double(t->width()), double(t->height()), 0, 1};
}

// Each public call asks this first. After endEncoding the call is reported by name and has no
// effect.
bool RenderCommandEncoder::usable(const char* call) const
{
    if (mEnded)
        reportValidation(std::string(call) + ": the encoder has ended");
    return !mEnded;
}

void RenderCommandEncoder::setRenderPipelineState(const RenderPipelineStateRef& state)
{
    // The setters store their value without checking how it fits the rest, as bindings may come in
    // any order; drawRefusal judges the combination.
    if (usable("setRenderPipelineState"))
        mState.pipeline = state;
}

void RenderCommandEncoder::setViewport(const Viewport& viewport)
{
    if (usable("setViewport"))
        mState.viewport = viewport;
}

void RenderCommandEncoder::setCullMode(CullMode mode)
{
    if (usable("setCullMode"))
        mState.cullMode = mode;
}

void RenderCommandEncoder::setFrontFacingWinding(Winding winding)
{
    if (usable("setFrontFacingWinding"))
        mState.winding = winding;
}

void RenderCommandEncoder::setDepthStencilState(const DepthStencilStateRef& state)
{
    if (usable("setDepthStencilState"))
        mState.depthStencil = state;
}

void RenderCommandEncoder::setStencilReferenceValue(uint32_t value)
{
    if (usable("setStencilReferenceValue"))
        mState.stencilReference = value;
}

void RenderCommandEncoder::setVertexBuffer(const BufferRef& buffer, size_t offset, uint32_t index)
{
    if (!usable("setVertexBuffer"))
        return;
    if (index >= kMaxBufferSlots)
    {
        reportValidation("setVertexBuffer: index out of range");
        return;
    }
    // A null buffer unbinds the slot: the offset goes to 0 and the slot's bit is cleared. The mask
    // has to stay in step with the array, since drawRefusal looks only at the mask for slots above
    // 0. Binding index 2 sets bit value 4.
    mState.vertexBuffers[index] = buffer;
    mState.vertexOffsets[index] = buffer ? offset : 0;
    mState.vertexBound = buffer ? mState.vertexBound | 1u << index : mState.vertexBound & ~(1u << index);
}

void RenderCommandEncoder::setFragmentBuffer(const BufferRef& buffer, size_t offset, uint32_t index)
{
    if (!usable("setFragmentBuffer"))
        return;
    if (index >= kMaxBufferSlots)
    {
        reportValidation("setFragmentBuffer: index out of range");
        return;
    }
    mState.fragmentBuffers[index] = buffer;
    mState.fragmentOffsets[index] = buffer ? offset : 0;
    mState.fragmentBound = buffer ? mState.fragmentBound | 1u << index : mState.fragmentBound & ~(1u << index);
}

void RenderCommandEncoder::setFragmentTexture(const TextureRef& texture, uint32_t index)
{
    if (!usable("setFragmentTexture"))
        return;
    if (index != 0)
    {
        reportValidation("setFragmentTexture: only index 0 is sampled");
        return;
    }
    // Null is accepted here and matters only when a draw's fragment function samples.
    mState.fragmentTexture = texture;
}

void RenderCommandEncoder::setFragmentSamplerState(const SamplerStateRef& sampler, uint32_t index)
{
    if (!usable("setFragmentSamplerState"))
        return;
    if (index != 0)
    {
        reportValidation("setFragmentSamplerState: only index 0 is sampled");
        return;
    }
    mState.fragmentSampler = sampler;
}

// Common path of both draw calls. A null index pointer means consecutive vertices from first;
// otherwise first and count select a range of the indices.
void RenderCommandEncoder::draw(PrimitiveType type, const uint32_t* indices, uint32_t first, uint32_t count)
{
    if (const char* why = drawRefusal(mState))
    {
        reportValidation(why);
        return;
    }
    // Must come before the next line: with no indices max_element would return the end pointer,
    // and 0 + 0 - 1 would wrap to the highest 32-bit value.
    if (count == 0)
        return;
    // Six vertices from 0 give 5; the indices 0, 1, 2, 1, 3, 2 give 3.
    uint32_t maxVertex = indices ? *std::max_element(indices + first, indices + first + count) : first + count - 1;
    if (!vertexReadsFit(mState, maxVertex))
    {
        reportValidation("draw reads vertices beyond vertex buffer 0");
        return;
    }
    // Captured only after all checks, so a refused or empty draw never enters the recording.
    detail::captureDraw(mState, type, indices, first, count);
    detail::executeDraw(mState, type, indices, first, count);
}

void RenderCommandEncoder::drawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount)
{
    if (usable("drawPrimitives"))
        draw(type, nullptr, vertexStart, vertexCount);
}

void RenderCommandEncoder::drawIndexedPrimitives(PrimitiveType type, uint32_t indexCount, IndexType indexType,
                                                 const BufferRef& indexBuffer, size_t indexBufferOffset)
{
    if (!usable("drawIndexedPrimitives"))
        return;
    // The offset is checked before it is subtracted, and dividing the rest by 2 avoids a product
    // that could overflow. A buffer of 12 bytes holds 6 indices at offset 0 but only 5 at offset
    // 2.
    if (indexType != IndexType::UInt16 || !indexBuffer || indexBufferOffset > indexBuffer->length() ||
        (indexBuffer->length() - indexBufferOffset) / 2 < indexCount)
    {
        reportValidation("drawIndexedPrimitives: index buffer missing or too short");
        return;
    }
    // Widened into storage the thread keeps from draw to draw.
    static thread_local std::vector<uint32_t> indices;
    // The next indexed draw on this thread overwrites these values, so the pointer passed to draw
    // is good for that call only.
    indices.resize(indexCount);
    const uint8_t* src = static_cast<const uint8_t*>(indexBuffer->contents()) + indexBufferOffset;
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        uint16_t v;
        // Copied bytewise because an odd offset would leave the index unaligned.
        std::memcpy(&v, src + 2 * i, 2);
        indices[i] = v;
    }
    draw(type, indices.data(), 0, indexCount);
}

// The encoder's draws may stay queued: whatever reads or overwrites their
// targets (a clearing pass, the commit, a texture's bytes read or replaced)
// runs them first.
void RenderCommandEncoder::endEncoding()
{
    // A second call is reported like any other use after the end.
    if (usable("endEncoding"))
        mEnded = true;
}

}  // namespace mtl
