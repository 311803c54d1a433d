/*
 * Drives Metal for the renderer: beginFrame takes a command buffer and the drawable, the other
 * methods encode into the open encoder, and endFrame closes and commits it. The open encoder is
 * kept in the frame state, where the mesh code finds it too. Metal fixes the attachments and load
 * actions when an encoder is made, so each change of target and each stencil switch goes through
 * restartEncoder. Two pass descriptors, with and without stencil, share one colour texture.
 * Sampler and depth-stencil states are made at first use and kept by index. Without a frame state
 * the methods leave the GPU alone.
 */
#include "graphics/render/MT/RenderMT.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "graphics/render/MT/TextureMT.h"
#include "metal/FrameState.h"

#include <algorithm>

namespace
{
using mtl::BlendFactor;

struct BlendRow
{
    BlendFactor sourceRGB, sourceAlpha, destinationRGB, destinationAlpha;
};

// The position in the table is the mode number that setBlendMode receives, so rows must not be
// moved. Mode 7 yields zero colour and the source's alpha. Mode 9 weights a draw by the alpha
// already in the target: with 128 there, about half of the source and half of the old colour
// remain.
const BlendRow kBlendModes[] = {
    {BlendFactor::SourceAlpha, BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha,
     BlendFactor::OneMinusSourceAlpha},                                                                    // 0 normal
    {BlendFactor::SourceAlpha, BlendFactor::SourceAlpha, BlendFactor::One, BlendFactor::One},              // 1 additive
    {BlendFactor::DestinationColor, BlendFactor::DestinationColor, BlendFactor::Zero, BlendFactor::Zero},  // 2
    {BlendFactor::OneMinusDestinationColor, BlendFactor::OneMinusDestinationColor, BlendFactor::One,
     BlendFactor::One},                                                                                  // 3
    {BlendFactor::DestinationColor, BlendFactor::DestinationColor, BlendFactor::One, BlendFactor::One},  // 4
    {BlendFactor::DestinationColor, BlendFactor::DestinationColor, BlendFactor::SourceAlpha,
     BlendFactor::SourceAlpha},                                                                // 5
    {BlendFactor::One, BlendFactor::One, BlendFactor::Zero, BlendFactor::Zero},                // 6 copy
    {BlendFactor::Zero, BlendFactor::One, BlendFactor::Zero, BlendFactor::Zero},               // 7 mask alpha
    {BlendFactor::Zero, BlendFactor::DestinationColor, BlendFactor::Zero, BlendFactor::Zero},  // 8
    {BlendFactor::DestinationAlpha, BlendFactor::DestinationAlpha, BlendFactor::OneMinusDestinationAlpha,
     BlendFactor::OneMinusDestinationAlpha},                                                             // 9 masked
    {BlendFactor::DestinationAlpha, BlendFactor::DestinationAlpha, BlendFactor::One, BlendFactor::One},  // 10
};

mtl::SamplerMinMagFilter filterOf(int32_t value)
{
    // Only 1 selects nearest, any other value gives linear.
    return value == 1 ? mtl::SamplerMinMagFilter::Nearest : mtl::SamplerMinMagFilter::Linear;
}

mtl::SamplerAddressMode wrapOf(int32_t value)
{
    switch (value)
    {
    case 1:
        return mtl::SamplerAddressMode::Repeat;
    case 2:
        return mtl::SamplerAddressMode::MirrorRepeat;
    default:
        return mtl::SamplerAddressMode::ClampToEdge;
    }
}

mtl::ClearColor clearColourOf(const uint8_t* rgba)
{
    // Maps bytes to the 0 to 1 range that Metal expects: 255 becomes 1.0 and 128 about 0.502.
    return {rgba[0] / 255.0, rgba[1] / 255.0, rgba[2] / 255.0, rgba[3] / 255.0};
}
}  // namespace

RenderMT::RenderMT() = default;

RenderMT::~RenderMT()
{
    if (mView)
    {
        // The frame state is not owned here and may go on after this object. It holds a plain
        // pointer to mPipeline, which must be withdrawn before the member dies, but a descriptor
        // set by someone else is left in place.
        mView->setStoredSamplerState(nullptr);
        if (mView->currentPipelineDescriptor() == &mPipeline)
            mView->setCurrentPipelineDescriptor(nullptr);
        mView->setStoredFrameRenderEncoder(nullptr);
    }
}

bool RenderMT::initImpl()
{
    const bool result = Render::initImpl();
    if (!result)
        return false;
    mView = mtl::FrameState::get();
    // Still a success: the renderer runs without a view, and for that reason the other methods
    // test mView or mDevice before using them.
    if (!mView)
    {
        ZYR_LOG_WARNING("No Metal view: frames are not drawn\n");
        return result;
    }
    mDevice = mView->device();

    mPipeline.label = "Pipeline_Default";
    mPipeline.sampleCount = 1;
    mtl::RenderPipelineColorAttachmentDescriptor& colour = mPipeline.colorAttachment0;
    colour.pixelFormat = mtl::PixelFormat::BGRA8Unorm;
    colour.blendingEnabled = true;
    colour.writeMask = mtl::ColorWriteMaskAll;
    // The same factors as blend mode 0, so drawing before the first setBlendMode uses normal
    // blending.
    colour.sourceRGBBlendFactor = colour.sourceAlphaBlendFactor = BlendFactor::SourceAlpha;
    colour.destinationRGBBlendFactor = colour.destinationAlphaBlendFactor = BlendFactor::OneMinusSourceAlpha;

    // Load is the resting state of both passes. An encoder can be restarted in the middle of a
    // frame, and what was drawn before must survive that. Clearing is switched on only for a
    // single encoder.
    for (mtl::RenderPassDescriptor* pass : {&mPass, &mStencilPass})
    {
        pass->colorAttachment0.clearColor = clearColourOf(mClearColor);
        pass->colorAttachment0.loadAction = mtl::LoadAction::Load;
        pass->colorAttachment0.storeAction = mtl::StoreAction::Store;
    }
    // There may be no drawable yet, in which case setStencilEnabled makes the texture later.
    if (const mtl::TextureRef drawable = mView->getDrawableTexture())
        ensureStencilTexture(drawable->width(), drawable->height());
    mStencilPass.stencilAttachment.loadAction = mtl::LoadAction::Load;
    mStencilPass.stencilAttachment.storeAction = mtl::StoreAction::Store;
    mStencilPass.stencilAttachment.clearStencil = 0;
    mQueue = mDevice->newCommandQueue();
    return result;
}

void RenderMT::beginFrame()
{
    Render::beginFrame();
    if (!mView)
        return;
    // The first stencil use of each frame clears the stencil texture, and -1 says that no stencil
    // function has been chosen yet.
    mFirstStencilUse = true;
    mStencilStateIndex = -1;
    mView->setCurrentPipelineDescriptor(&mPipeline);
    // Has to be stored before beginRenderTarget, because restartEncoder makes its encoder from
    // this command buffer.
    mView->setStoredCommandBuffer(mQueue->commandBuffer());
    mDrawableTexture = mView->getDrawableTexture();
    // beginRenderTarget works through mCurrentPass, so it is set first. A null target then means
    // the drawable, and a null colour keeps the clear colour set in initImpl.
    mCurrentPass = &mPass;
    beginRenderTarget(nullptr, true, nullptr);
    // A new encoder has no sampler, so the default one is set once the encoder is open.
    setTextureFilter(0, 0);
    setTextureWrap(0, 0);
}

void RenderMT::endFrame()
{
    Render::endFrame();
    if (!mView)
        return;
    // Metal requires encoding to have ended before the command buffer is committed.
    if (const mtl::RenderCommandEncoderRef& encoder = mView->storedFrameRenderEncoder())
        encoder->endEncoding();
    // The frame slot is released by the commit: only a frame the view started has one.
    if (mView->currentDrawable())
        mView->commitRenderCommands();
    mView->setStoredFrameRenderEncoder(nullptr);
    mView->setCurrentPipelineDescriptor(nullptr);
    mDrawableTexture = nullptr;
}

void RenderMT::applySampler()
{
    // Values above the known range fall back to 0, which is linear for filters and clamp for
    // wraps.
    if (mFilterMin > 1)
        mFilterMin = 0;
    if (mFilterMag > 1)
        mFilterMag = 0;
    if (mWrapS > 2)
        mWrapS = 0;
    if (mWrapT > 2)
        mWrapT = 0;
    // Two filters with 2 values each and two wraps with 3 each make 36 combinations, numbered 0 to
    // 35. For example min 1, mag 0, s 2, t 1 gives 18 + 0 + 6 + 1 = 25.
    const int32_t index = mFilterMin * 18 + mFilterMag * 9 + mWrapS * 3 + mWrapT;
    if (index < 0 || index >= int32_t(kSamplerSlots))
    {
        ZYR_REPORT("WTF?!");
        return;
    }
    if (!mView)
        return;
    // A reference into the cache, so the sampler made below stays there for the next request.
    mtl::SamplerStateRef& sampler = mSamplers[index];
    if (!sampler)
    {
        mtl::SamplerDescriptor descriptor;
        descriptor.minFilter = filterOf(mFilterMin);
        descriptor.magFilter = filterOf(mFilterMag);
        descriptor.sAddressMode = wrapOf(mWrapS);
        descriptor.tAddressMode = wrapOf(mWrapT);
        sampler = mDevice->newSamplerStateWithDescriptor(descriptor);
    }
    mView->setStoredSamplerState(sampler);
    if (const mtl::RenderCommandEncoderRef& encoder = mView->storedFrameRenderEncoder())
        encoder->setFragmentSamplerState(sampler, 0);
}

void RenderMT::setTextureFilter(int32_t min, int32_t mag)
{
    mFilterMin = min;
    mFilterMag = mag;
    applySampler();
}

void RenderMT::setTextureWrap(int32_t s, int32_t t)
{
    mWrapS = s;
    mWrapT = t;
    applySampler();
}

void RenderMT::setBlendMode(int32_t mode)
{
    if (!ZYR_CHECK(mode >= 0 && mode <= 10))
        return;
    // The factors go into the pipeline descriptor and not to the encoder, as Metal makes blending
    // part of the pipeline state. Draws already encoded keep their blending.
    const BlendRow& row = kBlendModes[mode];
    mtl::RenderPipelineColorAttachmentDescriptor& colour = mPipeline.colorAttachment0;
    colour.sourceRGBBlendFactor = row.sourceRGB;
    colour.sourceAlphaBlendFactor = row.sourceAlpha;
    colour.destinationRGBBlendFactor = row.destinationRGB;
    colour.destinationAlphaBlendFactor = row.destinationAlpha;
    // The next shader use builds a pipeline state with the new factors.
    setShader(nullptr, nullptr);
}

void RenderMT::setCullFace(bool enable)
{
    if (!mView)
        return;
    // Set on the open encoder only and not remembered, so the mode does not carry over to the next
    // encoder.
    if (const mtl::RenderCommandEncoderRef& encoder = mView->storedFrameRenderEncoder())
        encoder->setCullMode(enable ? mtl::CullMode::Back : mtl::CullMode::None);
}

void RenderMT::setColorMask(bool r, bool g, bool b, bool a)
{
    const uint32_t none = mtl::ColorWriteMaskNone;
    const uint32_t mask =
        (r ? uint32_t(mtl::ColorWriteMaskRed) : none) | (g ? uint32_t(mtl::ColorWriteMaskGreen) : none) |
        (b ? uint32_t(mtl::ColorWriteMaskBlue) : none) | (a ? uint32_t(mtl::ColorWriteMaskAlpha) : none);
    // An unchanged mask returns early, which avoids unbinding the shader for nothing.
    if (mask == mPipeline.colorAttachment0.writeMask)
        return;
    mPipeline.colorAttachment0.writeMask = mask;
    setShader(nullptr, nullptr);
}

void RenderMT::restartEncoder(mtl::RenderPassDescriptor* pass)
{
    if (!mView)
        return;
    // A command buffer can have only one open encoder at a time, so the old one is ended before
    // the next is made.
    if (const mtl::RenderCommandEncoderRef& open = mView->storedFrameRenderEncoder())
        open->endEncoding();
    mCurrentPass = pass;
    mtl::RenderCommandEncoderRef encoder;
    if (const mtl::CommandBufferRef& commands = mView->storedCommandBuffer())
        encoder = commands->renderCommandEncoderWithDescriptor(*pass);
    mView->setStoredFrameRenderEncoder(encoder);
    if (encoder)
        encoder->setViewport(mViewport);
    // A new encoder starts without stencil state. The last function and reference are applied
    // again, so a clip stays in force when the target changes while the stencil is on. An index of
    // -1 means there is nothing to restore.
    if (encoder && pass == &mStencilPass && mStencilStateIndex >= 0)
    {
        encoder->setDepthStencilState(mDepthStencils[mStencilStateIndex]);
        encoder->setStencilReferenceValue(mStencilReference);
    }
    // Nothing stays bound across encoders.
    resetBindings();
}

void RenderMT::ensureStencilTexture(uint32_t width, uint32_t height)
{
    // Made once and kept at that size: a larger target is stenciled only
    // where the texture reaches.
    if (!mDevice || width == 0 || height == 0 || mStencilPass.stencilAttachment.texture)
        return;
    mtl::TextureDescriptor descriptor =
        mtl::TextureDescriptor::texture2D(mtl::PixelFormat::Stencil8, width, height, false);
    descriptor.usage = mtl::TextureUsageShaderRead | mtl::TextureUsageRenderTarget;
    mStencilPass.stencilAttachment.texture = mDevice->newTextureWithDescriptor(descriptor);
}

void RenderMT::setStencilEnabled(bool enable)
{
    if (enable)
    {
        // Without a drawable at the start, the screen's drawable once it has
        // one sets the size, else the first target stenciled: a small target
        // stenciled first would clip the screen's stenciled draws.
        if (const mtl::TextureRef drawable = mView ? mView->getDrawableTexture() : mtl::TextureRef())
            ensureStencilTexture(drawable->width(), drawable->height());
        else if (const mtl::TextureRef& colour = mStencilPass.colorAttachment0.texture)
            ensureStencilTexture(colour->width(), colour->height());
        // Stencil values left from the last frame are cleared once. Later uses in the same frame
        // load what is there.
        if (mFirstStencilUse)
        {
            mFirstStencilUse = false;
            mStencilPass.stencilAttachment.loadAction = mtl::LoadAction::Clear;
        }
        // The load action is read while the encoder is made, so it is put back to Load only after
        // this call. The colour attachment loads as well, which keeps the picture drawn so far.
        restartEncoder(&mStencilPass);
        // The pipeline's stencil format has to match the attachments of the open encoder, so it
        // changes together with the pass.
        mPipeline.stencilAttachmentPixelFormat = mtl::PixelFormat::Stencil8;
        mStencilPass.stencilAttachment.loadAction = mtl::LoadAction::Load;
    }
    else
    {
        // Forgets the function, so that the next stencil pass does not start with the state of a
        // clip that has ended.
        mStencilStateIndex = -1;
        restartEncoder(&mPass);
        mPipeline.stencilAttachmentPixelFormat = mtl::PixelFormat::Invalid;
    }
}

void RenderMT::setStencilFunc(int32_t func, uint8_t ref, int32_t op)
{
    // One slot for each pair of function and operation: func 1 with op 0 gives 1, func 0 with op 1
    // gives 2, func 0 with op 2 gives 4. The reference is no part of the state object and is set
    // separately.
    const int32_t index = func + op * 2;
    if (index < 0 || index >= int32_t(kDepthStencilSlots))
    {
        ZYR_REPORT("WTF?!");
        return;
    }
    if (!mView)
        return;
    mtl::DepthStencilStateRef& state = mDepthStencils[index];
    if (!state)
    {
        mtl::DepthStencilDescriptor descriptor;
        mtl::StencilDescriptor& front = descriptor.frontFaceStencil;
        // Function 0 with operation 1 adds one wherever a clip rectangle is drawn. Function 1 with
        // operation 0 then lets a pixel through only where the count equals the reference, and
        // leaves the count unchanged.
        front.stencilCompareFunction = func == 0   ? mtl::CompareFunction::Always
                                       : func == 1 ? mtl::CompareFunction::Equal
                                                   : mtl::CompareFunction::Never;
        front.stencilFailureOperation = mtl::StencilOperation::Keep;
        front.depthFailureOperation = mtl::StencilOperation::Keep;
        front.depthStencilPassOperation = op == 0   ? mtl::StencilOperation::Keep
                                          : op == 1 ? mtl::StencilOperation::IncrementClamp
                                          : op == 2 ? mtl::StencilOperation::DecrementClamp
                                                    : mtl::StencilOperation::Zero;
        // Only front faces are tested: a mirrored sprite (a back face) is
        // neither held nor counted by the stencil.
        descriptor.depthCompareFunction = mtl::CompareFunction::Always;
        descriptor.depthWriteEnabled = false;
        state = mDevice->newDepthStencilStateWithDescriptor(descriptor);
    }
    // Recorded even if no encoder is open, so that restartEncoder can apply it to the next one.
    mStencilStateIndex = index;
    mStencilReference = ref;
    if (const mtl::RenderCommandEncoderRef& encoder = mView->storedFrameRenderEncoder())
    {
        encoder->setDepthStencilState(state);
        encoder->setStencilReferenceValue(ref);
    }
}

void RenderMT::beginRenderTarget(Texture* target, bool clear, const uint8_t* rgba)
{
    if (!mView)
    {
        resetBindings();
        return;
    }
    // A target must be a TextureMT, as the cast is not checked. Null selects the drawable taken at
    // the start of the frame.
    mtl::TextureRef texture = target ? static_cast<TextureMT*>(target)->getMTLTexture() : mDrawableTexture;
    const double width = target ? target->getRTWantedWidth() : getHwScreenWidth();
    const double height = target ? target->getRTWantedHeight() : getHwScreenHeight();
    mViewport = {0, 0, width, height, 0, 1};

    // A colour passed in applies to this clear only. The old one is put back at the end, so later
    // clears without a colour still use the default.
    const mtl::ClearColor remembered = mCurrentPass->colorAttachment0.clearColor;
    if (clear && rgba)
        mCurrentPass->colorAttachment0.clearColor = clearColourOf(rgba);
    // Both passes get the texture, whichever is current, so that switching the stencil on or off
    // later stays on the same target.
    mPass.colorAttachment0.texture = texture;
    mStencilPass.colorAttachment0.texture = texture;
    mCurrentPass->colorAttachment0.loadAction = clear ? mtl::LoadAction::Clear : mtl::LoadAction::Load;
    restartEncoder(mCurrentPass);
    // Back to Load once the encoder exists, otherwise the next restart on this target would wipe
    // what has been drawn.
    mCurrentPass->colorAttachment0.loadAction = mtl::LoadAction::Load;
    mCurrentPass->colorAttachment0.clearColor = remembered;
}

void RenderMT::uploadVertices(const void* data, uint32_t bytes)
{
    // Dropped first, so that without a device no old vertices remain and bindVertexBuffer does
    // nothing. Each upload makes a new buffer, which leaves the data of draws already encoded
    // untouched.
    mVertexBuffer = nullptr;
    if (mDevice)
        mVertexBuffer = mDevice->newBufferWithBytes(data, bytes, mtl::ResourceOptionDefault);
}

void RenderMT::bindVertexBuffer()
{
    if (!mView || !mVertexBuffer)
        return;
    // The binding belongs to the open encoder and is lost at a restart, after which this has to be
    // called again.
    if (const mtl::RenderCommandEncoderRef& encoder = mView->storedFrameRenderEncoder())
        encoder->setVertexBuffer(mVertexBuffer, 0, 0);
}

void RenderMT::unbindVertexBuffer()
{
    if (!mView)
        return;
    if (const mtl::RenderCommandEncoderRef& encoder = mView->storedFrameRenderEncoder())
        encoder->setVertexBuffer(nullptr, 0, 0);
}
