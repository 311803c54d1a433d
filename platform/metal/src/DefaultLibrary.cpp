// The default shader library: the engine's sprite, mesh, stencil and debug
// functions, written over the vertex layouts their shaders declare.
#include <cstring>

#include "Shaders.h"
#include "metal/Library.h"

namespace mtl
{
namespace detail
{
namespace
{

Float4 sampled(const FragmentInput& in)
{
    return in.sampler ? sample(*in.sampler, in.in.uv[0], in.in.uv[1]) : Float4{0, 0, 0, 0};
}

// Sprite vertex, stride 32: float2 position, float2 uv, float4 colour; buffer 1 "projMat".
void vertexSprite(const VertexInput& in, Varyings& out)
{
    size_t base = size_t(in.vertexId) * 32;
    float pos[2] = {0, 0};
    Mat4 proj = {};
    in.buffers.read(0, base, pos);
    in.buffers.read(0, base + 8, out.uv);
    in.buffers.read(0, base + 16, out.color);
    in.buffers.read(1, 0, proj);
    out.position = transform(proj, pos[0], pos[1], 0, 1);
}

}  // namespace

Float4 fragmentSprite(const FragmentInput& in)
{
    return mul(sampled(in), in.in.color);
}

// Fragment buffer 0 "colormatrix": the colour as a column vector times the 4x4 matrix.
Float4 fragmentSpriteHUE(const FragmentInput& in)
{
    Float4 c = mul(sampled(in), in.in.color);
    Mat4 m = {};
    in.buffers.read(0, 0, m);
    return hue(m, c);
}

namespace
{

// Mesh vertex, stride 16: float2 position, float2 uv; buffer 2 "mvp".
void vertexSpriteMesh(const VertexInput& in, Varyings& out)
{
    size_t base = size_t(in.vertexId) * 16;
    float pos[2] = {0, 0};
    Mat4 mvp = {};
    in.buffers.read(0, base, pos);
    in.buffers.read(0, base + 8, out.uv);
    in.buffers.read(2, 0, mvp);
    out.position = transform(mvp, pos[0], pos[1], 0, 1);
}

}  // namespace

// Fragment buffer 1 "color".
Float4 fragmentSpriteMesh(const FragmentInput& in)
{
    Float4 color = {1, 1, 1, 1};
    in.buffers.read(1, 0, color);
    return mul(sampled(in), color);
}

// Fragment buffer 1 "u_color", times the vertex colour.
Float4 fragmentSpriteColor(const FragmentInput& in)
{
    Float4 color = {1, 1, 1, 1};
    in.buffers.read(1, 0, color);
    return mul(mul(sampled(in), in.in.color), color);
}

namespace
{

// Position vertex, stride 8; buffer 1 "projMat".
void vertexStencil(const VertexInput& in, Varyings& out)
{
    float pos[2] = {0, 0};
    Mat4 proj = {};
    in.buffers.read(0, size_t(in.vertexId) * 8, pos);
    in.buffers.read(1, 0, proj);
    out.position = transform(proj, pos[0], pos[1], 0, 1);
}

}  // namespace

// Opaque white: restoring a target's alpha over a mask relies on alpha 1.
Float4 fragmentStencil(const FragmentInput&)
{
    return {1, 1, 1, 1};
}

namespace
{

// Debug vertex, stride 32: float4 position, float4 colour; buffer 2 the
// view-projection, buffer 3 the point size.
void vertexDebugDraw(const VertexInput& in, Varyings& out)
{
    size_t base = size_t(in.vertexId) * 32;
    Float4 pos = {0, 0, 0, 1};
    Mat4 vp = {};
    in.buffers.read(0, base, pos);
    in.buffers.read(0, base + 16, out.color);
    in.buffers.read(2, 0, vp);
    in.buffers.read(3, 0, out.pointSize);
    out.position = transform(vp, pos.x, pos.y, pos.z, pos.w);
}

}  // namespace

Float4 fragmentDebugDraw(const FragmentInput& in)
{
    return in.in.color;
}

namespace
{

constexpr uint32_t bit(uint32_t i)
{
    return 1u << i;
}

constexpr FunctionInfo kFunctions[] = {
    {"vertexSprite", FunctionType::Vertex, vertexSprite, nullptr, 32, bit(1), false},
    {"fragmentSprite", FunctionType::Fragment, nullptr, fragmentSprite, 0, 0, true},
    {"fragmentSpriteHUE", FunctionType::Fragment, nullptr, fragmentSpriteHUE, 0, bit(0), true},
    {"vertexSpriteMesh", FunctionType::Vertex, vertexSpriteMesh, nullptr, 16, bit(2), false},
    {"fragmentSpriteMesh", FunctionType::Fragment, nullptr, fragmentSpriteMesh, 0, bit(1), true},
    {"fragmentSpriteColor", FunctionType::Fragment, nullptr, fragmentSpriteColor, 0, bit(1), true},
    {"vertexStencil", FunctionType::Vertex, vertexStencil, nullptr, 8, bit(1), false},
    {"fragmentStencil", FunctionType::Fragment, nullptr, fragmentStencil, 0, 0, false},
    {"vertexDebugDraw", FunctionType::Vertex, vertexDebugDraw, nullptr, 32, bit(2) | bit(3), false},
    {"fragmentDebugDraw", FunctionType::Fragment, nullptr, fragmentDebugDraw, 0, 0, false},
};

}  // namespace
}  // namespace detail

FunctionRef Library::newFunctionWithName(const char* name) const
{
    if (!name)
        return nullptr;
    for (const FunctionInfo& info : detail::kFunctions)
        if (std::strcmp(info.name, name) == 0)
            return std::make_shared<Function>(info);
    return nullptr;
}

std::string description(const Function* function)
{
    if (!function)
        return "(null)";
    return std::string("<Function: ") + function->name() +
           (function->functionType() == FunctionType::Vertex ? ", vertex>" : ", fragment>");
}

}  // namespace mtl
