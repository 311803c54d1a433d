/*
 * Holds what the concrete shader infos share: the vertex layouts, the sprite's matrix, and the
 * loading, binding and releasing of a shader set. loadShaderSet fills a class's static shader and
 * handles once; the apply functions then bind the shader, learn from bindShaderSet whether it was
 * newly bound, and upload the per-set uniforms only in that case. A failed upload unbinds the
 * shader, so the next apply starts over. Sprite data arrives through the installed placement
 * reader, which fills a SpritePlacement from which modelViewProjection builds the matrix.
 */
#include "graphics/2d/SSI/SpriteShaderInfo.h"

#include "core/Log.h"
#include "core/file/File.h"
#include "graphics/render/Render.h"
#include "graphics/render/Shader.h"

#include <cmath>

namespace
{
SpritePlacementReader gReader = nullptr;

constexpr float kRadiansPerDegree = 0.017453292f;

// Two floats take 8 bytes, so texture coordinates start at 8 and colour at 16; four colour floats
// end the vertex at 32.
const VertexLayout gSpriteLayout = [] {
    const VertexLayout::Attribute attributes[] = {
        {VertexLayout::usPosition, 2, VertexLayout::ctFloat, 0},
        {VertexLayout::usTexCoord, 2, VertexLayout::ctFloat, 8},
        {VertexLayout::usColor, 4, VertexLayout::ctFloat, 16},
    };
    return VertexLayout::make(32, attributes, 3);
}();

const VertexLayout gMeshLayout = [] {
    const VertexLayout::Attribute attributes[] = {
        {VertexLayout::usPosition, 2, VertexLayout::ctFloat, 0},
        {VertexLayout::usTexCoord, 2, VertexLayout::ctFloat, 8},
    };
    return VertexLayout::make(16, attributes, 2);
}();

const VertexLayout gPositionLayout = [] {
    const VertexLayout::Attribute attributes[] = {{VertexLayout::usPosition, 2, VertexLayout::ctFloat, 0}};
    return VertexLayout::make(8, attributes, 1);
}();

// The file-based path: programs read from the data storage.
Shader* loadFromFiles(const ssi_internal::ShaderSetDesc& desc, int32_t api)
{
    const bool hlsl = api == 2;
    const char* vertex = hlsl ? desc.hlslVertex : desc.glslVertex;
    const char* fragment = hlsl ? desc.hlslFragment : desc.glslFragment;
    if (!file::isExists(file::stData, vertex) || !file::isExists(file::stData, fragment))
    {
        ZYR_LOG_ERROR("Couldn't load shader, because files do not exist!\n");
        return nullptr;
    }
    Shader* shader = Shader::createFromFiles(desc.fileSetName, vertex, fragment, file::stData, desc.layout(),
                                             desc.attributeNames, desc.attributeCount);
    if (!shader || shader->getStatus() != Shader::stOk)
    {
        ZYR_LOG_ERROR("Couldn't load shader!\n");
        // A shader whose status is not stOk still holds a reference, which must be dropped here.
        if (shader)
            shader->release();
        return nullptr;
    }
    return shader;
}
}  // namespace

void SpriteShaderInfo::setPlacementReader(SpritePlacementReader reader)
{
    gReader = reader;
}

SpritePlacement SpriteShaderInfo::readPlacement(const Sprite* sprite)
{
    SpritePlacement placement;
    // A reader that fails may have written part of the placement, so the defaults are restored.
    if (sprite && gReader && !gReader(sprite, placement))
        placement = SpritePlacement();
    return placement;
}

Matrix4 SpriteShaderInfo::modelViewProjection(const Matrix4& projection, const SpritePlacement& placement)
{
    // The layer scale applies to both position and size, so a layer grows about its origin. With s
    // = 2, position (10, 20) gives t = (20, 40); in screen space, with the view at (100, 50), no
    // offset and an 800 x 600 screen, t becomes (-280, -210).
    const float s = placement.layerScale;
    Vec2 t(placement.position.x * s, placement.position.y * s);
    if (placement.screenSpace)
    {
        if (Render* render = Render::get())
        {
            const View2D* view = render->getView2D();
            const Vec2 half = render->getScreenSize() / 2;
            t = t + view->getPosition() + view->getOffset() - half;
        }
    }
    Matrix4 model;
    model.m[3][0] = t.x;
    model.m[3][1] = t.y;
    Matrix4 result = projection * model;
    if (placement.angle != 0)
    {
        const float a = placement.angle * kRadiansPerDegree;
        Matrix4 rotation;
        rotation.m[0][0] = std::cos(a);
        rotation.m[0][1] = std::sin(a);
        rotation.m[1][0] = -std::sin(a);
        rotation.m[1][1] = std::cos(a);
        result = result * rotation;
    }
    Matrix4 scale;
    scale.m[0][0] = placement.scale.x * s;
    scale.m[1][1] = placement.scale.y * s;
    // Scale acts first, then rotation, then translation: at 90 degrees with a total x scale of 3,
    // the point (1, 0) goes to (3, 0), then (0, 3), then moves by t.
    return result * scale;
}

// The set tables store this function's address, not the layout, since statics in different source
// files are built in no fixed order.
const VertexLayout& SpriteShaderInfo::spriteVertexLayout()
{
    return gSpriteLayout;
}

const VertexLayout& SpriteShaderInfo::meshVertexLayout()
{
    return gMeshLayout;
}

const VertexLayout& SpriteShaderInfo::positionVertexLayout()
{
    return gPositionLayout;
}

namespace ssi_internal
{
bool loadShaderSet(const ShaderSetDesc& desc, Shader*& shader, int32_t* handles)
{
    if (shader)
        return true;
    Render* render = Render::get();
    const int32_t api = render ? render->getApi() : 0;
    // 1 takes the Metal names with fixed handles, 2 the HLSL files, and other values, including 0
    // without a renderer, the GLSL files.
    if (api == 1)
    {
        shader = Shader::create(desc.metalSetName, desc.vertexFunction, 0, desc.fragmentFunction, 0, desc.layout(),
                                nullptr, 0);
        if (!shader)
            return false;
        for (uint32_t i = 0; i < desc.uniformCount; ++i)
            handles[i] = desc.uniforms[i].metalHandle;
        return true;
    }
    shader = loadFromFiles(desc, api);
    if (!shader)
        return false;
    bool found = true;
    for (uint32_t i = 0; i < desc.uniformCount; ++i)
    {
        const Uniform& uniform = desc.uniforms[i];
        // For HLSL the texture gets 0 without a lookup, which also passes the check for missing
        // handles.
        handles[i] = uniform.texture && api == 2 ? 0 : shader->getUniformHandle(uniform.name);
        found = found && handles[i] >= 0;
    }
    if (found)
        return true;
    ZYR_LOG_ERROR("Couldn't load shader! Fail to get uniform handles!\n");
    // This also nulls the shader; otherwise the next call would take the set for loaded.
    releaseShaderSet(shader, handles, desc.uniformCount);
    return false;
}

void releaseShaderSet(Shader*& shader, int32_t* handles, uint32_t count)
{
    if (shader)
        shader->release();
    shader = nullptr;
    for (uint32_t i = 0; i < count; ++i)
        handles[i] = -1;
}

bool bindShaderSet(Shader* shader, const void* vertexData, bool& switched)
{
    Render* render = Render::get();
    if (!render)
        return false;
    // Read before setShader, which would make the two equal.
    switched = render->getBoundShader() != shader;
    render->setShader(shader, vertexData);
    return render->getBoundShader() == shader;
}

bool setUniform(Shader* shader, int32_t handle, const void* data, int32_t type, bool fragment)
{
    if (shader->setUniformData(handle, data, type, 1, fragment))
        return true;
    // Forget the set, so that the next draw sets its per-set uniforms again.
    if (Render* render = Render::get())
        render->setShader(nullptr, nullptr);
    return false;
}
bool setTextureUnit(Shader* shader, int32_t handle)
{
    const int32_t unit = 0;
    return setUniform(shader, handle, &unit, Shader::utTextureUnit, false);
}

bool applyProjectedSet(Shader* shader, int32_t projectionHandle, int32_t textureHandle, const Matrix4* projection,
                       const void* vertexData)
{
    if (!ZYR_CHECK(shader))
        return false;
    bool switched = false;
    if (!bindShaderSet(shader, vertexData, switched))
        return false;
    // The projection stays from when the set was bound; a different one passed meanwhile is not
    // uploaded.
    if (!switched)
        return true;
    const Matrix4 proj = projection ? *projection : Matrix4();
    return setUniform(shader, projectionHandle, &proj, Shader::utMatrix4, false) &&
           (textureHandle < 0 || setTextureUnit(shader, textureHandle));
}

bool applyTintedSprite(Shader* shader, const int32_t* handles, const Sprite* sprite, const Matrix4* projection,
                       const void* vertexData)
{
    if (!ZYR_CHECK(shader))
        return false;
    bool switched = false;
    if (!bindShaderSet(shader, vertexData, switched))
        return false;
    // The texture unit is set once per binding of the set; matrix and tint depend on the sprite
    // and are uploaded for each one.
    if (switched && !setTextureUnit(shader, handles[1]))
        return false;
    const SpritePlacement placement = SpriteShaderInfo::readPlacement(sprite);
    const Matrix4 mvp = SpriteShaderInfo::modelViewProjection(projection ? *projection : Matrix4(), placement);
    return setUniform(shader, handles[0], &mvp, Shader::utMatrix4, false) &&
           setUniform(shader, handles[2], placement.color, Shader::utFloat4, true);
}
}  // namespace ssi_internal
