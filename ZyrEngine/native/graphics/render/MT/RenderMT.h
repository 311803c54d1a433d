#pragma once

#include "graphics/render/Render.h"
#include "metal/Device.h"

#include <memory>

namespace mtl
{
class FrameState;
}

// The Metal back end. The engine's Metal view owns the frame loop and the
// drawable; this configures the view's pipeline descriptor, keeps sampler and
// depth-stencil state caches, switches render encoders on every render-target
// or stencil change, and uploads the frame's sprite vertices. Without a view
// (before the platform made one) every device call is skipped.
class RenderMT : public Render
{
public:
    static constexpr uint32_t kSamplerSlots = 36;
    static constexpr uint32_t kDepthStencilSlots = 6;

    RenderMT();
    ~RenderMT() override;

    int32_t getApi() override { return 1; }
    void beginFrame() override;
    void endFrame() override;

    mtl::RenderPipelineDescriptor& pipelineDescriptor() { return mPipeline; }
    const mtl::Viewport& viewport() const { return mViewport; }
    const mtl::TextureRef& stencilTexture() const { return mStencilPass.stencilAttachment.texture; }
    const mtl::SamplerStateRef& samplerAt(uint32_t index) const { return mSamplers[index]; }
    const mtl::DepthStencilStateRef& depthStencilAt(uint32_t index) const { return mDepthStencils[index]; }
    const mtl::RenderPassDescriptor* currentPass() const { return mCurrentPass; }

protected:
    bool initImpl() override;
    void setTextureFilter(int32_t min, int32_t mag) override;
    void setTextureWrap(int32_t s, int32_t t) override;
    void setBlendMode(int32_t mode) override;
    void setDepthTest(bool, bool) override {}
    void setDepthWrite(bool) override {}
    void setCullFace(bool enable) override;
    void setColorMask(bool r, bool g, bool b, bool a) override;
    void setStencilEnabled(bool enable) override;
    void setStencilFunc(int32_t func, uint8_t ref, int32_t op) override;
    void beginRenderTarget(Texture* target, bool clear, const uint8_t* rgba) override;
    void uploadVertices(const void* data, uint32_t bytes) override;
    void bindVertexBuffer() override;
    void unbindVertexBuffer() override;
    int32_t checkError(const char*, int32_t) override { return 0; }

private:
    void applySampler();
    // Makes the stencil texture of width x height when there is none yet; it
    // keeps that first size.
    void ensureStencilTexture(uint32_t width, uint32_t height);
    void restartEncoder(mtl::RenderPassDescriptor* pass);

    mtl::FrameState* mView = nullptr;
    mtl::DeviceRef mDevice;
    mtl::CommandQueueRef mQueue;
    mtl::RenderPipelineDescriptor mPipeline;
    mtl::RenderPassDescriptor mPass;
    mtl::RenderPassDescriptor mStencilPass;
    mtl::RenderPassDescriptor* mCurrentPass = &mPass;
    mtl::TextureRef mDrawableTexture;
    mtl::Viewport mViewport;
    mtl::SamplerStateRef mSamplers[kSamplerSlots];
    mtl::DepthStencilStateRef mDepthStencils[kDepthStencilSlots];
    int32_t mFilterMin = 2, mFilterMag = 2;
    int32_t mWrapS = 3, mWrapT = 3;
    bool mFirstStencilUse = false;
    // The stencil state in force while the stencil is on (-1 none); a new
    // encoder starts without one, so a target switch sets it again.
    int32_t mStencilStateIndex = -1;
    uint8_t mStencilReference = 0;
    mtl::BufferRef mVertexBuffer;
};
