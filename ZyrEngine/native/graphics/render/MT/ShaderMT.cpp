#include "graphics/render/MT/ShaderMT.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "metal/FrameState.h"

namespace
{
Shader* createShaderMT(const char* name)
{
    return new ShaderMT(name);
}

void destroyShaderMT(Shader* shader)
{
    delete shader;
}

// Blend factors take values 0 to 9: four bits each keep every state apart.
constexpr uint32_t kFactorBits = 4;
}  // namespace

namespace shader_mt
{
Shader::Backend backend()
{
    return {createShaderMT, destroyShaderMT};
}

void attachDefaultLibrary()
{
    if (mtl::FrameState* view = mtl::FrameState::get())
        view->setStoredDefaultLibrary(view->device()->newDefaultLibrary());
}

void detachDefaultLibrary()
{
    if (mtl::FrameState* view = mtl::FrameState::get())
        view->setStoredDefaultLibrary(nullptr);
}
}  // namespace shader_mt

uint32_t ShaderMT::pipelineKey(const mtl::RenderPipelineDescriptor& descriptor)
{
    const mtl::RenderPipelineColorAttachmentDescriptor& colour = descriptor.colorAttachment0;
    const bool stencil = descriptor.stencilAttachmentPixelFormat == mtl::PixelFormat::Stencil8;
    return uint32_t(colour.sourceRGBBlendFactor) | uint32_t(colour.sourceAlphaBlendFactor) << kFactorBits |
           uint32_t(colour.destinationRGBBlendFactor) << (2 * kFactorBits) |
           uint32_t(colour.destinationAlphaBlendFactor) << (3 * kFactorBits) | uint32_t(stencil) << (4 * kFactorBits) |
           (colour.writeMask & 0xF) << (4 * kFactorBits + 1);
}

void ShaderMT::initImpl(const char* vertexProgram, uint32_t, const char* fragmentProgram, uint32_t,
                        const VertexLayout& layout, const char* const*, uint32_t)
{
    mVertexLayout = layout;
    // Without a view (before the platform made one) device work is skipped.
    mtl::FrameState* view = mtl::FrameState::get();
    if (!view)
        return;
    if (const mtl::LibraryRef& library = view->storedDefaultLibrary())
    {
        mVertexFunction = library->newFunctionWithName(vertexProgram);
        mFragmentFunction = library->newFunctionWithName(fragmentProgram);
    }
    if (!mVertexFunction || !mFragmentFunction)
        ZYR_LOG_ERROR("Failed create shader '%s', mVertextFunction(%s), mFragmentFunction(%s)", getName(),
                      mtl::description(mVertexFunction.get()).c_str(),
                      mtl::description(mFragmentFunction.get()).c_str());
}

bool ShaderMT::apply()
{
    mtl::FrameState* view = mtl::FrameState::get();
    mtl::RenderPipelineDescriptor* descriptor = view ? view->currentPipelineDescriptor() : nullptr;
    if (!descriptor)
        return false;
    const uint32_t key = pipelineKey(*descriptor);
    auto found = mPipelines.find(key);
    if (found == mPipelines.end())
    {
        descriptor->vertexFunction = mVertexFunction;
        descriptor->fragmentFunction = mFragmentFunction;
        mtl::ErrorRef error;
        mtl::RenderPipelineStateRef state = view->device()->newRenderPipelineStateWithDescriptor(*descriptor, &error);
        if (!state)
        {
            ZYR_LOG_ERROR("Failed to create pipeline state, error %s", error ? error->description().c_str() : "(null)");
            mStatus = stApiError;
            ZYR_REPORT("Metal API error!");
            return false;
        }
        found = mPipelines.emplace(key, std::move(state)).first;
    }
    const mtl::RenderCommandEncoderRef& encoder = view->storedFrameRenderEncoder();
    if (!encoder)
        return false;
    encoder->setRenderPipelineState(found->second);
    encoder->setFragmentTexture(view->storedCurrentTexture(), 0);
    encoder->setFragmentSamplerState(view->storedSamplerState(), 0);
    return true;
}

bool ShaderMT::setUniformData(int32_t handle, const void* data, int32_t type, uint32_t count, bool fragment)
{
    if (handle < 0 || type == utTextureUnit)
        return true;
    const uint32_t element = uniformElementSize(type);
    if (element == 0)
    {
        ZYR_REPORT("0");
        return false;
    }
    mtl::FrameState* view = mtl::FrameState::get();
    const mtl::RenderCommandEncoderRef& encoder = view ? view->storedFrameRenderEncoder() : nullptr;
    if (!encoder)
        return false;
    // No room left this frame: the view grows the buffer for a later one.
    const int64_t offset = view->writeDataToCommonBuffer(data, size_t(element) * count);
    if (offset < 0)
        return false;
    if (fragment)
        encoder->setFragmentBuffer(view->storedCommonBuffer(), size_t(offset), uint32_t(handle));
    else
        encoder->setVertexBuffer(view->storedCommonBuffer(), size_t(offset), uint32_t(handle));
    return true;
}
