// Shader sources read from files: the input cut at its first zero byte into
// the vertex and the fragment program (on the software GPU, the names of
// their functions), created from the files as the engine creates a shader,
// applied once for its pipeline state, and released.
#include "FuzzSupport.h"

#include "graphics/2d/SSI/SpriteShaderInfo.h"
#include "graphics/render/Render.h"
#include "graphics/render/Shader.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (zyr_fuzz::startEngine(), true);
    (void)started;
    if (size > 1u << 16)
        return 0;
    const void* zero = size ? memchr(data, 0, size) : nullptr;
    const size_t vertexSize = zero ? size_t(static_cast<const uint8_t*>(zero) - data) : size;
    zyr_fuzz::writeDataFile("shaders/fz.vsh", data, vertexSize);
    zyr_fuzz::writeDataFile("shaders/fz.fsh", zero ? data + vertexSize + 1 : nullptr, zero ? size - vertexSize - 1 : 0);
    Shader* shader = Shader::createFromFiles("fz", "shaders/fz.vsh", "shaders/fz.fsh", file::stData,
                                             SpriteShaderInfo::spriteVertexLayout(), nullptr, 0);
    if (!shader)
        return 0;
    if (shader->getStatus() == Shader::stOk)
        Render::get()->setShader(shader, nullptr);
    shader->release();
    return 0;
}
