#pragma once

#include "common/SimpleString.h"

#include <cstdint>

class Entity;
class Shader;
struct Matrix4;

// One shader set of 3D entities. The handles used are the first matrix, the
// second matrix, the colour, the texture and the bone-matrix array, in that
// order; the others stay -1.
struct EntityShaderSet
{
    enum Handle : uint32_t
    {
        hFirstMatrix = 0,
        hSecondMatrix = 1,
        hColor = 2,
        hTexture = 3,
        hBoneMatrices = 4,
    };

    Shader* shader = nullptr;  // counted reference, null when empty
    int32_t handles[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t extraHandle = -1;
    SimpleString<256> name;
    uint8_t enabled = 1;
};

// The table of the six entity shader sets. Entities take set 1 (models
// without bones) or 2 (with bones). Nothing loads programs into the sets,
// so an entity drawn with an empty set is skipped with its line.
namespace SSIEntityDefault
{
constexpr uint32_t kNumSets = 6;
constexpr uint32_t kPlainSet = 1;
constexpr uint32_t kSkinnedSet = 2;

// Null outside 0 to 5.
EntityShaderSet* get(uint32_t index);
// Releases the sets' shaders (the renderer's stop).
void shutdown();

// Binds the entity's mesh, its material's texture and the set's shader,
// then the uniforms and, for a posed skinned entity, one matrix per bone.
// False, logged, when the entity has no material or no mesh or the set no shader.
bool apply(const EntityShaderSet& set, const Entity& entity, const Matrix4& first, const Matrix4& second);
}  // namespace SSIEntityDefault
