#pragma once

#include "common/RefCount.h"
#include "core/Log.h"
#include "graphics/render/Matrix4.h"
#include "graphics/render/VertexLayout.h"
#include "math/Vec2.h"

#include <cstdint>

class Shader;
class Sprite;

// What the shader infos that place geometry themselves read of a sprite.
struct SpritePlacement
{
    Vec2 position;
    Vec2 scale{1, 1};
    float angle = 0;  // degrees
    float color[4] = {1, 1, 1, 1};
    float layerScale = 1;  // the renderer's layer scale for the sprite's layer
    bool screenSpace = false;
};

// Fills the placement of a sprite; installed by the sprite module.
using SpritePlacementReader = bool (*)(const Sprite* sprite, SpritePlacement& out);

// With which shader set a sprite is drawn; sets that set's uniforms for it.
// Each class owns one process-wide shader set, loaded when the renderer
// starts and released when it stops.
class SpriteShaderInfo : public RefCount
{
public:
    enum Kind : int32_t
    {
        kDefault = 1,
        kColorMatrix = 2,
        kMesh = 3,
        kBatching = 4,
        kStencil = 6,
    };

    // Binds the class's shader set through the renderer and sets its
    // uniforms; false when the draw must be skipped (nothing bound, or a
    // uniform that found no room this frame).
    virtual bool apply(const Sprite* sprite, const Matrix4* projection, const void* vertexData) = 0;
    virtual bool canBatchWith(const SpriteShaderInfo* other) const = 0;
    virtual int32_t getKind() const = 0;

    static void setPlacementReader(SpritePlacementReader reader);
    // The sprite's placement, or the default one without a reader or sprite.
    static SpritePlacement readPlacement(const Sprite* sprite);
    // projection x translation x rotation about z x scale, for the placement.
    static Matrix4 modelViewProjection(const Matrix4& projection, const SpritePlacement& placement);

    // The three vertex layouts the shader sets declare.
    static const VertexLayout& spriteVertexLayout();    // 32 bytes: position, texture coordinate, colour
    static const VertexLayout& meshVertexLayout();      // 16 bytes: position, texture coordinate
    static const VertexLayout& positionVertexLayout();  // 8 bytes: position

protected:
    SpriteShaderInfo() = default;
};

namespace ssi_internal
{
constexpr uint32_t kMaxUniforms = 3;

struct Uniform
{
    const char* name;
    int32_t metalHandle;
    bool texture;  // looked up only for GLSL; 0 for HLSL
};

// One class's shader set: its names, files, layout and uniforms.
struct ShaderSetDesc
{
    const char* fileSetName;
    const char* metalSetName;
    const char* vertexFunction;
    const char* fragmentFunction;
    const char* glslVertex;
    const char* glslFragment;
    const char* hlslVertex;
    const char* hlslFragment;
    const VertexLayout& (*layout)();
    const char* const* attributeNames;
    uint32_t attributeCount;
    Uniform uniforms[kMaxUniforms];
    uint32_t uniformCount;
};

// Loads the set for the current renderer into shader and handles.
bool loadShaderSet(const ShaderSetDesc& desc, Shader*& shader, int32_t* handles);
void releaseShaderSet(Shader*& shader, int32_t* handles, uint32_t count);
// Binds the shader; true in `switched` when another set was bound before.
bool bindShaderSet(Shader* shader, const void* vertexData, bool& switched);
bool setUniform(Shader* shader, int32_t handle, const void* data, int32_t type, bool fragment);
// The texture unit 0 for the set's texture uniform.
bool setTextureUnit(Shader* shader, int32_t handle);

// Applies a set drawn in screen space: the projection (and the texture unit,
// when textureHandle is not -1) are set only when the set was switched to.
bool applyProjectedSet(Shader* shader, int32_t projectionHandle, int32_t textureHandle, const Matrix4* projection,
                       const void* vertexData);

// Applies a set whose handles are {model-view-projection, texture, colour}:
// the texture unit when the set was switched to, then the sprite's matrix
// and tint. False when the set is missing or an upload failed.
bool applyTintedSprite(Shader* shader, const int32_t* handles, const Sprite* sprite, const Matrix4* projection,
                       const void* vertexData);

// The shared instance with one more reference, or null (logged) while the
// set or the instance is missing.
template <class T>
T* obtainShared(const Shader* shader, T* instance)
{
    if (!shader || !instance)
    {
        ZYR_LOG_ERROR("Fail to obtain, because it's not initialized!\n");
        return nullptr;
    }
    instance->addRef();
    return instance;
}
}  // namespace ssi_internal
