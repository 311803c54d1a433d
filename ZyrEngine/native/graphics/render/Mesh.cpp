#include "graphics/render/Mesh.h"

#include "common/SimpleArray.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "graphics/render/MT/MeshMT.h"
#include "graphics/render/Render.h"

#include <algorithm>
#include <cstring>

namespace
{
// In creation order.
SimpleArray<Mesh*, Mesh::kMaxMeshes> gMeshes;
Mesh::Backend gBackend = {nullptr, nullptr, nullptr, nullptr};
}  // namespace

Mesh::Mesh() = default;
Mesh::~Mesh() = default;

void Mesh::destroy()
{
    removeMesh(this);
}

void Mesh::init()
{
    Render* render = Render::get();
    ZYR_FATAL_CHECK_MSG(render && render->getApi() == 1,
                        "Fail to initialize Mesh subsystem! Unsupported render API detected!");
    gBackend = mesh_mt::backend();
}

void Mesh::shutdown()
{
    if (!gMeshes.empty())
    {
        ZYR_LOG_ERROR("Not all meshes released while shutdown: %d\n", int32_t(gMeshes.size()));
        while (!gMeshes.empty())
            removeMesh(gMeshes[gMeshes.size() - 1]);
    }
    gBackend = {nullptr, nullptr, nullptr, nullptr};
}

Mesh* Mesh::createMesh()
{
    if (!gBackend.create)
    {
        ZYR_LOG_ERROR("Fail to create mesh! Mesh subsystem not initialized!\n");
        return nullptr;
    }
    if (!gMeshes.canAdd())
    {
        ZYR_LOG_ERROR("Fail to create mesh! Max number of meshes reached!\n");
        return nullptr;
    }
    Mesh* mesh = gBackend.create();
    if (mesh)
        gMeshes.pushBack(mesh);
    return mesh;
}

Mesh* Mesh::create(const void* vertices, uint32_t vertexCount, int32_t primitive, const VertexLayout& layout)
{
    Mesh* mesh = createMesh();
    if (mesh)
        mesh->createImpl(vertices, vertexCount, primitive, layout);
    return mesh;
}

Mesh* Mesh::create(const void* vertices, uint32_t vertexCount, int32_t primitive, const VertexLayout& layout,
                   const void* indices, uint32_t indexCount, int32_t indexType)
{
    Mesh* mesh = createMesh();
    if (mesh)
        mesh->createImpl(vertices, vertexCount, primitive, layout, indices, indexCount, indexType);
    return mesh;
}

void Mesh::removeMesh(Mesh* mesh)
{
    if (!mesh)
        return;
    const int32_t at = gMeshes.find(mesh);
    if (at < 0)
        ZYR_LOG_ERROR("Fail to remove mesh from list! Mesh not found!\n");
    else
        gMeshes.removeAt(uint32_t(at), false);
    if (!gBackend.destroy)
    {
        ZYR_LOG_ERROR("Fail to remove mesh! Mesh subsystem not initialized!\n");
        return;
    }
    gBackend.destroy(mesh);
}

uint32_t Mesh::getNumMeshes()
{
    return gMeshes.size();
}

bool Mesh::drawClientVertices(const void* vertices, uint32_t count, int32_t primitive)
{
    return gBackend.drawClientVertices && gBackend.drawClientVertices(vertices, count, primitive);
}

bool Mesh::drawBufferedVertices(uint32_t first, uint32_t count, int32_t primitive)
{
    return gBackend.drawBufferedVertices && gBackend.drawBufferedVertices(first, count, primitive);
}

int64_t Mesh::primitiveCountOf(int32_t primitive, uint32_t count)
{
    const int64_t n = count;
    switch (primitive)
    {
    case ptTriangles:
        return n % 3 == 0 ? n / 3 : -1;
    case ptTriangleStrip:
    case ptTriangleFan:
        return n > 2 ? int64_t(n) - 2 : -1;
    case ptLines:
        return n % 2 == 0 ? n / 2 : -1;
    case ptLineStrip:
        return n >= 1 ? int64_t(n) - 1 : -1;
    case ptLineLoop:
    case ptPoints:
        return n;
    default:
        return -1;
    }
}

void Mesh::computeBoundingBox(const void* vertices, uint32_t vertexCount, const VertexLayout& layout)
{
    const VertexLayout::Attribute* position = nullptr;
    for (uint32_t i = 0; i < layout.attributeCount && i < VertexLayout::kMaxAttributes; ++i)
        if (layout.attributes[i].usage == VertexLayout::usPosition)
        {
            position = &layout.attributes[i];
            break;
        }
    if (!position)
    {
        ZYR_REPORT("Fail to find position attribute in mesh vertices!");
        return;
    }
    if (position->type != VertexLayout::ctFloat)
    {
        ZYR_REPORT("Position attribute has unsupported component type!");
        return;
    }
    if (position->components < 2)
    {
        ZYR_REPORT("Position attribute has invalid components count!");
        return;
    }
    const uint32_t axes = position->components > 2 ? 3 : 2;
    float low[3] = {1000000, 1000000, 1000000};
    float high[3] = {-1000000, -1000000, -1000000};
    const uint8_t* bytes = static_cast<const uint8_t*>(vertices);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        float p[3] = {};
        std::memcpy(p, bytes + size_t(v) * layout.stride + position->offset, axes * sizeof(float));
        for (uint32_t a = 0; a < axes; ++a)
        {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    }
    for (uint32_t a = 0; a < 3; ++a)
    {
        mBoundingSize[a] = a < axes ? high[a] - low[a] : 0;
        mBoundingMin[a] = a < axes ? low[a] : 0;
    }
}
