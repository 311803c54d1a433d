#pragma once

#include "common/RefCount.h"
#include "graphics/render/VertexLayout.h"

#include <cstdint>

// Vertex data on the graphics device, with an optional 16-bit index list, a
// primitive type and its vertex layout; it records the bounding box of its
// positions. At most 128 live at a time. Data problems land in the status of
// a registered mesh, which the caller tests and releases when unusable.
class Mesh : public RefCount
{
public:
    static constexpr uint32_t kMaxMeshes = 128;

    enum PrimitiveType : int32_t
    {
        ptTriangles = 0,
        ptTriangleStrip = 1,
        ptTriangleFan = 2,  // no Metal equivalent
        ptLines = 3,
        ptLineStrip = 4,
        ptLineLoop = 5,  // no Metal equivalent
        ptPoints = 6,
        ptNone = 7,
    };

    enum Status : int32_t
    {
        stOk = 0,
        stInvalidParam = 1,
        stApiError = 2,
        stIndicesExist = 4,
        stUnsupported = 6,
    };

    // Index types of the indexed creation.
    enum IndexType : int32_t
    {
        itUInt8 = 0,
        itUInt16 = 1,
    };

    struct Backend
    {
        Mesh* (*create)();
        void (*destroy)(Mesh* mesh);
        bool (*drawClientVertices)(const void* vertices, uint32_t count, int32_t primitive);
        bool (*drawBufferedVertices)(uint32_t first, uint32_t count, int32_t primitive);
    };

    // Needs the Metal renderer: anything else is fatal.
    static void init();
    static void shutdown();

    // A registered, empty mesh with one reference, or null (logged).
    static Mesh* createMesh();
    static Mesh* create(const void* vertices, uint32_t vertexCount, int32_t primitive, const VertexLayout& layout);
    static Mesh* create(const void* vertices, uint32_t vertexCount, int32_t primitive, const VertexLayout& layout,
                        const void* indices, uint32_t indexCount, int32_t indexType);
    static void removeMesh(Mesh* mesh);
    static uint32_t getNumMeshes();

    // Vertices copied into the frame's shared buffer, laid out as the bound
    // shader expects; false when nothing was drawn.
    static bool drawClientVertices(const void* vertices, uint32_t count, int32_t primitive);
    // Vertices of the array uploaded for the frame, already bound.
    static bool drawBufferedVertices(uint32_t first, uint32_t count, int32_t primitive);

    // Primitives of n elements, or -1 when n breaks the type's rule.
    static int64_t primitiveCountOf(int32_t primitive, uint32_t n);

    uint32_t getVertexCount() const { return mVertexCount; }
    uint32_t getPrimitiveCount() const { return mPrimitiveCount; }
    uint32_t getIndexCount() const { return mIndexCount; }
    int32_t getPrimitiveType() const { return mPrimitiveType; }
    const VertexLayout& getVertexLayout() const { return mVertexLayout; }
    int32_t getStatus() const { return mStatus; }
    const float* getBoundingSize() const { return mBoundingSize; }
    const float* getBoundingMin() const { return mBoundingMin; }

    // --- virtual operations, in slot order ---
    void destroy() override;
    virtual void bind() = 0;
    virtual void draw() = 0;
    virtual void unbind() = 0;
    ~Mesh() override;

protected:
    Mesh();
    virtual void createImpl(const void* vertices, uint32_t vertexCount, int32_t primitive,
                            const VertexLayout& layout) = 0;
    virtual void createImpl(const void* vertices, uint32_t vertexCount, int32_t primitive, const VertexLayout& layout,
                            const void* indices, uint32_t indexCount, int32_t indexType) = 0;
    void computeBoundingBox(const void* vertices, uint32_t vertexCount, const VertexLayout& layout);

    uint32_t mVertexCount = 0;
    uint32_t mPrimitiveCount = 0;
    uint32_t mIndexCount = 0;
    int32_t mPrimitiveType = ptNone;
    VertexLayout mVertexLayout{};
    int32_t mStatus = stOk;
    float mBoundingSize[3] = {};
    float mBoundingMin[3] = {};
};
