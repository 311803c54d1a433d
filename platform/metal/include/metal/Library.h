#pragma once
// Shader functions written in C++ and the default library that names them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "metal/Resources.h"

namespace mtl
{

constexpr uint32_t kMaxBufferSlots = 31;

struct Float4
{
    float x = 0, y = 0, z = 0, w = 0;
};

// What a vertex function hands the rasteriser; every field but position is
// interpolated across the primitive.
struct Varyings
{
    Float4 position;  // clip space
    float uv[2] = {0, 0};
    Float4 color = {1, 1, 1, 1};
    float pointSize = 1;
};

// The buffers bound to one stage, each already advanced by its offset.
struct StageBuffers
{
    const uint8_t* bytes[kMaxBufferSlots] = {};
    size_t length[kMaxBufferSlots] = {};

    // Reads a plain value at a byte offset of slot i; false when out of range.
    template <class T>
    bool read(uint32_t slot, size_t offset, T& out) const;
};

class Sampler;  // texture plus sampler state, made by the rasteriser

struct VertexInput
{
    const StageBuffers& buffers;
    uint32_t vertexId;
};

struct FragmentInput
{
    const StageBuffers& buffers;
    const Sampler* sampler;  // null when the pipeline samples nothing
    const Varyings& in;
};

// Samples fragment texture 0 with fragment sampler 0 at (u, v).
Float4 sample(const Sampler& sampler, float u, float v);

using VertexFn = void (*)(const VertexInput& input, Varyings& out);
using FragmentFn = Float4 (*)(const FragmentInput& input);

enum class FunctionType : uint32_t
{
    Vertex = 1,
    Fragment = 2
};

// One named shader function and what it reads, so that strict validation can
// tell a missing binding or a short vertex buffer.
struct FunctionInfo
{
    const char* name;
    FunctionType type;
    VertexFn vertex;        // for vertex functions
    FragmentFn fragment;    // for fragment functions
    uint32_t vertexStride;  // bytes read per vertex from buffer 0 (vertex functions)
    uint32_t bufferMask;    // bit i: reads buffer i of its stage (besides vertex buffer 0)
    bool samplesTexture;    // fragment functions: reads texture 0 with sampler 0
};

class Function
{
public:
    explicit Function(const FunctionInfo& info) : mInfo(info) {}
    const char* name() const { return mInfo.name; }
    FunctionType functionType() const { return mInfo.type; }
    const FunctionInfo& info() const { return mInfo; }

private:
    FunctionInfo mInfo;
};

using FunctionRef = std::shared_ptr<Function>;

// Text of a function for "%@"-style logging: "(null)" for none.
std::string description(const Function* function);

class Library
{
public:
    // The function of that name, or null.
    FunctionRef newFunctionWithName(const char* name) const;
};

using LibraryRef = std::shared_ptr<Library>;

template <class T>
bool StageBuffers::read(uint32_t slot, size_t offset, T& out) const
{
    if (slot >= kMaxBufferSlots || !bytes[slot] || offset + sizeof(T) > length[slot])
        return false;
    __builtin_memcpy(&out, bytes[slot] + offset, sizeof(T));
    return true;
}

}  // namespace mtl
