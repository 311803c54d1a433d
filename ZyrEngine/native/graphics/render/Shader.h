#pragma once

#include "common/RefCount.h"
#include "common/SimpleArray.h"
#include "common/SimpleString.h"
#include "core/file/File.h"
#include "graphics/render/VertexLayout.h"

#include <cstdint>

// A named pair of GPU programs (vertex and fragment) with the vertex layout
// they expect. At most 32 live at a time, registered under unique names kept
// in byte order. The last release unregisters and destroys a shader.
class Shader : public RefCount
{
public:
    static constexpr uint32_t kMaxShaders = 32;

    enum Status : int32_t
    {
        stOk = 0,
        stApiError = 2,      // the graphics API refused the pipeline
        stFilesMissing = 6,  // the program files were not found
    };

    // Uniform value types and the bytes one element takes.
    enum UniformType : int32_t
    {
        utFloat = 0,
        utFloat2 = 1,
        utFloat3 = 2,
        utFloat4 = 3,
        utMatrix2 = 4,
        utMatrix3 = 5,
        utMatrix4 = 6,
        utTextureUnit = 7,  // ignored on Metal
        utRefused = 8,      // refused on Metal
        utInt2 = 9,
        utInt3 = 10,
        utInt4 = 11,
    };

    // Back-end hooks: make an unregistered shader object for a name, destroy one.
    struct Backend
    {
        Shader* (*create)(const char* name);
        void (*destroy)(Shader* shader);
    };

    static void init();
    static void shutdown();

    // A registered shader with one reference, or null (logged).
    static Shader* createShader(const char* name);
    // createShader, then initImpl; test the status of the result.
    static Shader* create(const char* name, const char* vertexProgram, uint32_t vertexSize, const char* fragmentProgram,
                          uint32_t fragmentSize, const VertexLayout& layout, const char* const* extra,
                          uint32_t extraCount);
    // For renderers whose programs are source files: status 6 when either is missing.
    static Shader* createFromFiles(const char* name, const char* vertexFile, const char* fragmentFile,
                                   file::StorageType storage, const VertexLayout& layout,
                                   const char* const* attributeNames, uint32_t attributeCount);
    static Shader* find(const char* name);
    static void removeShader(Shader* shader);
    static uint32_t getNumShaders();
    // Bytes of one element of a uniform type; 0 for the types without data.
    static uint32_t uniformElementSize(int32_t type);

    const char* getName() const { return mName.c_str(); }
    const VertexLayout& getVertexLayout() const { return mVertexLayout; }
    int32_t getStatus() const { return mStatus; }

    // --- virtual operations, in slot order ---
    void destroy() override;
    // False when nothing could be bound.
    virtual bool apply() = 0;
    virtual void unapply() = 0;
    virtual int32_t getUniformHandle(const char* name) = 0;
    // False when the data could not be uploaded; the draw that needs it must
    // be skipped. Negative handles and ignored types succeed doing nothing.
    virtual bool setUniformData(int32_t handle, const void* data, int32_t type, uint32_t count, bool fragment) = 0;
    virtual int32_t getAttributeHandle(const char* name) = 0;
    ~Shader() override;

protected:
    explicit Shader(const char* name);
    virtual void initImpl(const char* vertexProgram, uint32_t vertexSize, const char* fragmentProgram,
                          uint32_t fragmentSize, const VertexLayout& layout, const char* const* extra,
                          uint32_t extraCount) = 0;

    SimpleString<32> mName;
    VertexLayout mVertexLayout{};
    int32_t mStatus = stOk;
};
