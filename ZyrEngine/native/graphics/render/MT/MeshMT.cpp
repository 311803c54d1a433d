/*
 * Creates and draws meshes with Metal. The createImpl overloads copy vertices and indices into
 * device buffers, and draw() encodes them into the render encoder that the current frame state
 * holds. Vertices that live only in client memory are instead copied into the frame's common
 * buffer at each draw. Problems during creation end up in mStatus, while drawing without an open
 * encoder is skipped.
 */
#include "graphics/render/MT/MeshMT.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "graphics/render/Render.h"
#include "graphics/render/Shader.h"
#include "metal/FrameState.h"

#include <vector>

namespace
{
Mesh* createMeshMT()
{
    return new MeshMT;
}

void destroyMeshMT(Mesh* mesh)
{
    delete mesh;
}

mtl::DeviceRef device()
{
    // Looked up on each call rather than kept, and null when there is no frame state, so callers
    // must test the result.
    mtl::FrameState* view = mtl::FrameState::get();
    return view ? view->device() : nullptr;
}

mtl::RenderCommandEncoderRef encoder()
{
    mtl::FrameState* view = mtl::FrameState::get();
    return view ? view->storedFrameRenderEncoder() : nullptr;
}

bool drawClientVerticesMT(const void* vertices, uint32_t count, int32_t primitive)
{
    mtl::PrimitiveType type;
    if (!mesh_mt::primitiveOf(primitive, type))
        return false;
    Render* render = Render::get();
    const Shader* shader = render ? render->getBoundShader() : nullptr;
    mtl::FrameState* view = mtl::FrameState::get();
    const mtl::RenderCommandEncoderRef open = encoder();
    if (!shader || !open || !vertices)
        return false;
    // The size comes from the bound shader's layout, so the client data must have that stride: 6
    // vertices of 24 bytes take 144 bytes. A negative offset means that nothing was written, and
    // the draw is given up.
    const int64_t offset = view->writeDataToCommonBuffer(vertices, size_t(count) * shader->getVertexLayout().stride);
    if (offset < 0)
        return false;
    open->setVertexBuffer(view->storedCommonBuffer(), size_t(offset), 0);
    open->drawPrimitives(type, 0, count);
    return true;
}

bool drawBufferedVerticesMT(uint32_t first, uint32_t count, int32_t primitive)
{
    mtl::PrimitiveType type;
    const mtl::RenderCommandEncoderRef open = encoder();
    if (!mesh_mt::primitiveOf(primitive, type) || !open)
        return false;
    // Binds no vertex buffer: it draws from what the caller has bound on the open encoder,
    // starting at vertex first.
    open->drawPrimitives(type, first, count);
    return true;
}
}  // namespace

namespace mesh_mt
{
Mesh::Backend backend()
{
    // The order of the four functions must match the fields of Mesh::Backend.
    return {createMeshMT, destroyMeshMT, drawClientVerticesMT, drawBufferedVerticesMT};
}

bool primitiveOf(int32_t primitive, mtl::PrimitiveType& out)
{
    // For an unknown value out is left unchanged, so callers may use it only after a true result.
    switch (primitive)
    {
    case Mesh::ptTriangles:
        out = mtl::PrimitiveType::Triangle;
        return true;
    case Mesh::ptTriangleStrip:
        out = mtl::PrimitiveType::TriangleStrip;
        return true;
    case Mesh::ptLines:
        out = mtl::PrimitiveType::Line;
        return true;
    case Mesh::ptLineStrip:
        out = mtl::PrimitiveType::LineStrip;
        return true;
    case Mesh::ptPoints:
        out = mtl::PrimitiveType::Point;
        return true;
    default:
        return false;
    }
}
}  // namespace mesh_mt

void MeshMT::createImpl(const void* vertices, uint32_t vertexCount, int32_t primitive, const VertexLayout& layout)
{
    mtl::PrimitiveType type;
    if (!mesh_mt::primitiveOf(primitive, type))
    {
        ZYR_REPORT("0");
        mStatus = stUnsupported;
        return;
    }
    // The indexed overload sets mIndexCount before it calls this one, so primitives are counted
    // from the indices when there are any: a quad with 4 vertices and 6 indices gives 2 triangles.
    // A negative count means the number does not suit the primitive.
    const int64_t primitives = primitiveCountOf(primitive, mIndexCount ? mIndexCount : vertexCount);
    if (primitives < 0 || !vertices)
    {
        ZYR_REPORT("0");
        mStatus = stInvalidParam;
        return;
    }
    mPrimitiveCount = uint32_t(primitives);
    computeBoundingBox(vertices, vertexCount, layout);
    const mtl::DeviceRef gpu = device();
    if (gpu)
        mVertexBuffer =
            gpu->newBufferWithBytes(vertices, size_t(vertexCount) * layout.stride, mtl::ResourceOptionDefault);
    // Covers both a missing device and a failed allocation.
    if (!mVertexBuffer)
    {
        ZYR_REPORT("0");
        mStatus = stApiError;
        return;
    }
    // Set only once the buffer exists, as draw() takes its counts and primitive from here.
    mVertexCount = vertexCount;
    mPrimitiveType = primitive;
    mVertexLayout = layout;
    mMTLPrimitive = type;
}

void MeshMT::createImpl(const void* vertices, uint32_t vertexCount, int32_t primitive, const VertexLayout& layout,
                        const void* indices, uint32_t indexCount, int32_t indexType)
{
    // Indices can be given once per mesh: a second call leaves the existing buffers as they are.
    if (mIndexBuffer)
    {
        ZYR_LOG_ERROR("Create mesh index buffer fail, because its already exists!\n");
        ZYR_REPORT("0");
        mStatus = stIndicesExist;
        return;
    }
    if (!indices || indexCount == 0 || indexType < itUInt8 || indexType > itUInt16)
    {
        mStatus = stInvalidParam;
        return;
    }
    // Must be set before the vertex overload runs, since that counts primitives from it.
    mIndexCount = indexCount;
    // The GPU buffer always holds 16-bit indices, so bytes are widened first: 6 byte indices
    // become 12 bytes. The vector is declared out here because indices16 may point into it until
    // the buffer is made.
    std::vector<uint16_t> widened;
    const void* indices16 = indices;
    if (indexType == itUInt8)
    {
        const uint8_t* narrow = static_cast<const uint8_t*>(indices);
        widened.assign(narrow, narrow + indexCount);
        indices16 = widened.data();
    }
    createImpl(vertices, vertexCount, primitive, layout);
    if (mStatus != stOk)
        return;
    mIndexBuffer = device()->newBufferWithBytes(indices16, size_t(indexCount) * 2, mtl::ResourceOptionDefault);
    if (!mIndexBuffer)
        mStatus = stApiError;
}

void MeshMT::draw()
{
    const mtl::RenderCommandEncoderRef open = encoder();
    if (!open || !mVertexBuffer)
        return;
    open->setVertexBuffer(mVertexBuffer, 0, 0);
    // With indices the index count decides how much is drawn, otherwise the vertex count.
    if (mIndexBuffer)
        open->drawIndexedPrimitives(mMTLPrimitive, mIndexCount, mIndexType, mIndexBuffer, 0);
    else
        open->drawPrimitives(mMTLPrimitive, 0, mVertexCount);
}
