/*
 * Keeps the table of entity shader sets and binds what one entity needs for drawing. apply()
 * settles the material, mesh and shader first and touches the renderer only once all are there;
 * then it sets the uniforms through the handles stored in the set. The sets live in one static
 * table, so pointers from get() stay valid after shutdown(), which empties the entries in place.
 */
#include "graphics/3d/SSIEntityDefault.h"

#include "core/Log.h"
#include "graphics/2d/Material.h"
#include "graphics/3d/Model.h"
#include "graphics/render/Entity.h"
#include "graphics/render/Matrix4.h"
#include "graphics/render/Render.h"
#include "graphics/render/Shader.h"

namespace
{
EntityShaderSet gSets[SSIEntityDefault::kNumSets];

// A negative handle marks a uniform the set does not have and counts as success, so such a set can
// still be applied.
bool setUniform(Shader* shader, int32_t handle, const void* data, int32_t type, uint32_t count, bool fragment)
{
    return handle < 0 || shader->setUniformData(handle, data, type, count, fragment);
}

// Rotation from the quaternion, translation in the fourth column.
Matrix4 boneMatrix(const JointTransform& t)
{
    // The first index of `m` is the column. The formula needs a unit quaternion: a quarter turn
    // about z (z = w = 0.7071) gives m[0][1] = 1 and m[1][0] = -1, taking x to y. The bottom row
    // is left as Matrix4's constructor made it.
    const float x = t.orientation[0], y = t.orientation[1], z = t.orientation[2], w = t.orientation[3];
    Matrix4 m;
    m.m[0][0] = 1 - 2 * (y * y + z * z);
    m.m[0][1] = 2 * (x * y + z * w);
    m.m[0][2] = 2 * (x * z - y * w);
    m.m[1][0] = 2 * (x * y - z * w);
    m.m[1][1] = 1 - 2 * (x * x + z * z);
    m.m[1][2] = 2 * (y * z + x * w);
    m.m[2][0] = 2 * (x * z + y * w);
    m.m[2][1] = 2 * (y * z - x * w);
    m.m[2][2] = 1 - 2 * (x * x + y * y);
    m.m[3][0] = t.position[0];
    m.m[3][1] = t.position[1];
    m.m[3][2] = t.position[2];
    return m;
}
}  // namespace

namespace SSIEntityDefault
{
EntityShaderSet* get(uint32_t index)
{
    return index < kNumSets ? &gSets[index] : nullptr;
}

void shutdown()
{
    for (EntityShaderSet& set : gSets)
    {
        if (set.shader)
            set.shader->release();
        // Clearing the pointer and handles makes a second shutdown() harmless, since the shader is
        // not released twice.
        set = EntityShaderSet{};
    }
}

bool apply(const EntityShaderSet& set, const Entity& entity, const Matrix4& first, const Matrix4& second)
{
    Model* model = entity.getModel();
    const char* modelName = model ? model->getName() : "";
    // The entity's own material wins over its model's.
    Material* material = entity.getMaterial() ? entity.getMaterial() : model ? model->getMaterial() : nullptr;
    if (!material)
    {
        ZYR_LOG_WARNING("Entity with model with name '%s' has no any material and skip for render!", modelName);
        return false;
    }
    Mesh* mesh = model ? model->getMesh() : nullptr;
    if (!mesh || !set.shader)
    {
        ZYR_LOG_WARNING("Entity with model with name '%s' has no any mesh or shader and skip for render!", modelName);
        return false;
    }
    Render* render = Render::get();
    if (!render)
        return false;
    render->setMesh(mesh);
    render->setTexture(material->getTexture(), 0);
    render->setShader(set.shader, nullptr);
    const int32_t textureUnit = 0;
    Shader* shader = set.shader;
    // The chain stops at the first uniform that fails, and the bone matrices are then skipped too.
    bool ok =
        setUniform(shader, set.handles[EntityShaderSet::hTexture], &textureUnit, Shader::utTextureUnit, 1, true) &&
        setUniform(shader, set.handles[EntityShaderSet::hFirstMatrix], &first, Shader::utMatrix4, 1, false) &&
        setUniform(shader, set.handles[EntityShaderSet::hSecondMatrix], &second, Shader::utMatrix4, 1, false) &&
        setUniform(shader, set.handles[EntityShaderSet::hColor], entity.getColor(), Shader::utFloat4, 1, true);
    // `model` cannot be null here: without a model there is no mesh, and that case has returned
    // above.
    const uint32_t bones = model->getNumBones();
    if (ok && entity.getPose() && bones > 0)
    {
        Matrix4 matrices[Model::kMaxBones];
        for (uint32_t i = 0; i < bones && i < Model::kMaxBones; ++i)
            matrices[i] = boneMatrix(entity.getPose()[i]);
        ok = setUniform(shader, set.handles[EntityShaderSet::hBoneMatrices], matrices, Shader::utMatrix4, bones, false);
    }
    return ok;
}
}  // namespace SSIEntityDefault
