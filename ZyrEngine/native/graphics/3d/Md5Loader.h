#pragma once

#include "core/file/File.h"
#include "graphics/render/VertexLayout.h"

#include <cstdint>

class Anim;
class Mesh;
struct Bone;

// id Software's MD5 text formats, version 10: skinned meshes (".md5mesh")
// and skeletal animations (".md5anim"). Every number the files use as an
// index is checked against the count announced before it; a violation fails
// the load.
namespace md5_loader
{
// Skinned vertex: position (3 floats), texture coordinates (2), normal (3),
// bone indices (4 floats holding joint numbers), bone weights (4).
constexpr uint16_t kVertexStride = 64;
constexpr uint16_t kTexCoordOffset = 12;
constexpr uint16_t kNormalOffset = 20;
constexpr uint16_t kBoneIndicesOffset = 32;
constexpr uint16_t kBoneWeightsOffset = 48;
// Name tokens are read up to this many characters.
constexpr uint32_t kMaxTokenLength = 63;
// Weights below this bias count for neither the position nor the bones.
constexpr float kMinBias = 0.001f;

const VertexLayout& skinnedVertexLayout();

// The indexed skinned mesh of every mesh block of the file, or null after a
// logged failure. Joints below `boneRoom` whose parent is at most 23 fill
// `bones` (composed into model space); `outJointCount` gets the file's
// joint count.
Mesh* loadMesh(const char* path, file::StorageType storage, Bone* bones, uint32_t boneRoom, uint32_t& outJointCount);

// A new animation named `name`, or null after a logged failure.
Anim* loadAnim(const char* path, file::StorageType storage, const char* name);
}  // namespace md5_loader
