#pragma once

#include "graphics/render/Shader.h"
#include "metal/Device.h"

#include <map>

namespace mtl
{
struct RenderPipelineDescriptor;
}

// The Metal shader: two functions of the view's default library, and the
// pipeline states made from them under each state of the renderer's pipeline
// descriptor (blend factors, write mask, stencil format), made on first use.
class ShaderMT : public Shader
{
public:
    explicit ShaderMT(const char* name) : Shader(name) {}
    ~ShaderMT() override = default;

    bool apply() override;
    void unapply() override {}
    // Metal callers use fixed buffer indices as handles.
    int32_t getUniformHandle(const char*) override { return -1; }
    bool setUniformData(int32_t handle, const void* data, int32_t type, uint32_t count, bool fragment) override;
    int32_t getAttributeHandle(const char*) override { return -1; }

    // Distinct for every distinct pipeline state the descriptor can hold.
    static uint32_t pipelineKey(const mtl::RenderPipelineDescriptor& descriptor);
    uint32_t getNumPipelineStates() const { return uint32_t(mPipelines.size()); }
    const mtl::FunctionRef& vertexFunction() const { return mVertexFunction; }
    const mtl::FunctionRef& fragmentFunction() const { return mFragmentFunction; }

protected:
    void initImpl(const char* vertexProgram, uint32_t vertexSize, const char* fragmentProgram, uint32_t fragmentSize,
                  const VertexLayout& layout, const char* const* extra, uint32_t extraCount) override;

private:
    mtl::FunctionRef mVertexFunction;
    mtl::FunctionRef mFragmentFunction;
    std::map<uint32_t, mtl::RenderPipelineStateRef> mPipelines;
};

namespace shader_mt
{
// The hooks the shader registry installs for the Metal back end.
Shader::Backend backend();
// The device's default library kept in the view, and dropped from it.
void attachDefaultLibrary();
void detachDefaultLibrary();
}  // namespace shader_mt
