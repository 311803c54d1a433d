#pragma once

#include "graphics/render/Mesh.h"
#include "metal/Device.h"

// The Metal mesh: a vertex buffer and, for indexed meshes, a 16-bit index
// buffer on the view's device.
class MeshMT : public Mesh
{
public:
    MeshMT() = default;
    ~MeshMT() override = default;

    void bind() override {}
    void draw() override;
    void unbind() override {}

    const mtl::BufferRef& vertexBuffer() const { return mVertexBuffer; }
    const mtl::BufferRef& indexBuffer() const { return mIndexBuffer; }

protected:
    void createImpl(const void* vertices, uint32_t vertexCount, int32_t primitive, const VertexLayout& layout) override;
    void createImpl(const void* vertices, uint32_t vertexCount, int32_t primitive, const VertexLayout& layout,
                    const void* indices, uint32_t indexCount, int32_t indexType) override;

private:
    mtl::PrimitiveType mMTLPrimitive = mtl::PrimitiveType::Triangle;
    mtl::BufferRef mVertexBuffer;
    mtl::BufferRef mIndexBuffer;
    mtl::IndexType mIndexType = mtl::IndexType::UInt16;
};

namespace mesh_mt
{
// The hooks the mesh registry installs for the Metal back end.
Mesh::Backend backend();
// The Metal primitive of an engine primitive; false for those without one.
bool primitiveOf(int32_t primitive, mtl::PrimitiveType& out);
}  // namespace mesh_mt
