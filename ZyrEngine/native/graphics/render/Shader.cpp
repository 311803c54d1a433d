/*
 * Keeps the live shaders in one table sorted by name and leaves making and destroying the objects
 * to back-end hooks. init has to run first, with a renderer whose API is 1, or creation fails for
 * lack of hooks. create and createFromFiles register the object through createShader before
 * loading its programs, so a load failure shows in the status while the shader stays registered.
 */
#include "graphics/render/Shader.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "graphics/render/MT/ShaderMT.h"
#include "graphics/render/Render.h"

#include <cstring>

namespace
{
// Sorted by name in byte order.
SimpleArray<Shader*, Shader::kMaxShaders> gShaders;
Shader::Backend gBackend = {nullptr, nullptr};

// First position whose name is not below `name`.
uint32_t lowerBound(const char* name)
{
    // Names before low are below `name`, those from high on are not. With apple, sprite, zebra and
    // `name` sprite, mid 1 sets high to 1, mid 0 sets low to 1, and 1 is returned. A result equal
    // to the size means that no listed name is high enough.
    uint32_t low = 0, high = gShaders.size();
    while (low < high)
    {
        const uint32_t mid = (low + high) / 2;
        if (std::strcmp(gShaders[mid]->getName(), name) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

int32_t indexOf(const char* name)
{
    const uint32_t at = lowerBound(name);
    return at < gShaders.size() && std::strcmp(gShaders[at]->getName(), name) == 0 ? int32_t(at) : -1;
}
}  // namespace

Shader::Shader(const char* name) : mName(name) {}
Shader::~Shader() = default;

void Shader::destroy()
{
    removeShader(this);
}

void Shader::init()
{
    Render* render = Render::get();
    if (!render || render->getApi() != 1)
        return;
    shader_mt::attachDefaultLibrary();
    gBackend = shader_mt::backend();
}

void Shader::shutdown()
{
    if (!gShaders.empty())
    {
        ZYR_LOG_ERROR("Not all shaders released while shutdown: %d\n", int32_t(gShaders.size()));
        // Runs while the hooks are still set, because removeShader needs the destroy hook. The
        // objects go whatever references remain, so pointers kept elsewhere are dead afterwards.
        while (!gShaders.empty())
            removeShader(gShaders[gShaders.size() - 1]);
    }
    // Read before the hooks are cleared, as they are the record that init attached the library.
    const bool metal = gBackend.create == shader_mt::backend().create;
    gBackend = {nullptr, nullptr};
    if (metal)
        shader_mt::detachDefaultLibrary();
}

Shader* Shader::createShader(const char* name)
{
    if (!gBackend.create)
    {
        ZYR_LOG_ERROR("Fail to create shader! Shader subsystem not initialized!\n");
        return nullptr;
    }
    // Up to 31 characters pass, which with the terminator fill the 32 of mName.
    if (!name || !*name || std::strlen(name) >= 32)
    {
        ZYR_LOG_ERROR("Fail to create shader! Shader name is invalid!\n");
        return nullptr;
    }
    if (!gShaders.canAdd())
    {
        ZYR_LOG_ERROR("Fail to create shader! Max number of  shaders reached!\n");
        return nullptr;
    }
    if (indexOf(name) >= 0)
    {
        ZYR_LOG_ERROR("Fail to create shader! Shader with name '%s' already exist!\n", name);
        return nullptr;
    }
    Shader* shader = gBackend.create(name);
    // Inserting at lowerBound keeps the order that the binary search relies on.
    if (shader)
        gShaders.insert(gShaders.begin() + lowerBound(name), shader);
    return shader;
}

Shader* Shader::create(const char* name, const char* vertexProgram, uint32_t vertexSize, const char* fragmentProgram,
                       uint32_t fragmentSize, const VertexLayout& layout, const char* const* extra, uint32_t extraCount)
{
    Shader* shader = createShader(name);
    if (shader)
        shader->initImpl(vertexProgram, vertexSize, fragmentProgram, fragmentSize, layout, extra, extraCount);
    return shader;
}

Shader* Shader::createFromFiles(const char* name, const char* vertexFile, const char* fragmentFile,
                                file::StorageType storage, const VertexLayout& layout,
                                const char* const* attributeNames, uint32_t attributeCount)
{
    Shader* shader = createShader(name);
    if (!shader)
        return nullptr;
    if (!file::isExists(storage, vertexFile) || !file::isExists(storage, fragmentFile))
    {
        // The shader keeps its name taken until the caller releases it.
        shader->mStatus = stFilesMissing;
        return shader;
    }
    uint32_t vertexSize = 0, fragmentSize = 0;
    uint8_t* vertex = file::readData(storage, vertexFile, &vertexSize);
    uint8_t* fragment = file::readData(storage, fragmentFile, &fragmentSize);
    if (vertex && fragment)
        shader->initImpl(reinterpret_cast<const char*>(vertex), vertexSize, reinterpret_cast<const char*>(fragment),
                         fragmentSize, layout, attributeNames, attributeCount);
    else
        shader->mStatus = stFilesMissing;
    // The buffers go right after initImpl, so an implementation must not keep pointers into them.
    zyr_free(vertex);
    zyr_free(fragment);
    return shader;
}

Shader* Shader::find(const char* name)
{
    if (!name || !*name)
        return nullptr;
    const int32_t at = indexOf(name);
    return at >= 0 ? gShaders[uint32_t(at)] : nullptr;
}

void Shader::removeShader(Shader* shader)
{
    if (!shader)
        return;
    // Searched by pointer, not by name. An unlisted shader is logged and still goes on to the
    // destroy hook.
    const int32_t at = gShaders.find(shader);
    if (at < 0)
        ZYR_LOG_ERROR("Fail to remove shader from list! Shader with name '%s' not found!\n", shader->getName());
    else
        gShaders.removeAt(uint32_t(at), true);
    if (!gBackend.destroy)
    {
        ZYR_LOG_ERROR("Fail to remove shader with name '%s'! Shader subsystem not initialized!\n", shader->getName());
        return;
    }
    gBackend.destroy(shader);
}

uint32_t Shader::getNumShaders()
{
    return gShaders.size();
}

uint32_t Shader::uniformElementSize(int32_t type)
{
    // Indexed by UniformType, so the order must follow the enum. Sizes are unpadded: utMatrix3 is
    // 9 floats, 36 bytes.
    static constexpr uint32_t kSizes[] = {4, 8, 12, 16, 16, 36, 64, 0, 0, 8, 12, 16};
    return type >= 0 && type < int32_t(sizeof(kSizes) / sizeof(kSizes[0])) ? kSizes[type] : 0;
}
