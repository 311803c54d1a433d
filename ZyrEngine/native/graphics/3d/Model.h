#pragma once

#include "common/RefCount.h"
#include "common/SimpleArray.h"
#include "common/SimpleString.h"
#include "graphics/3d/Bone.h"

#include <cstdint>

class Anim;
class Material;
class Mesh;

// A shared 3D asset: one mesh, an optional skeleton of at most 24 bones in
// its bind pose, an optional material and up to 32 named animations. Models
// live in one process-wide registry of 64, sorted by name; the last release
// takes a model out of it.
class Model : public RefCount
{
public:
    static constexpr uint32_t kMaxBones = 24;
    static constexpr uint32_t kMaxAnimations = 32;
    static constexpr uint32_t kMaxModels = 64;
    // Every model loaded from a file is registered under this name.
    static constexpr const char* kLoadedName = "hero_model";

    // The renderer's start and stop: the registry is a static array.
    static void init() {}
    static void shutdown() {}

    // A registered model holding one reference to `mesh`, or null (logged).
    // A null name gets a unique "_mdl_" one; bones make the model skinned.
    static Model* create(const char* name, Mesh* mesh, const Bone* bones, uint32_t boneCount);
    // "name.obj" (not skinned) or "name.md5mesh" (skinned) from `folder` on
    // the data storage; a name with an extension is skinned unless that is ".obj".
    static Model* load(const char* name, const char* folder, bool skinned);
    // An ".md5anim" file as a new animation named `name`, added to no model.
    static Anim* loadAnimation(const char* name, const char* folder);
    static Model* find(const char* name);
    static uint32_t getNumModels();

    // Adds one reference to `anim` and keeps the list sorted by name; false
    // for a null animation, a full list or a name already in it.
    bool addAnimation(Anim* anim);
    // -1 when absent, also for a null or empty name.
    int32_t findAnimation(const char* name) const;
    Anim* getAnimation(uint32_t index) const;
    uint32_t getNumAnimations() const { return mAnimations.size(); }
    // Holds one reference to the material (null clears it).
    void setMaterial(Material* material);
    Material* getMaterial() const { return mMaterial; }

    const char* getName() const { return mName.c_str(); }
    Mesh* getMesh() const { return mMesh; }
    bool isSkinned() const { return mSkinned != 0; }
    uint32_t getNumBones() const { return mBoneCount; }
    const Bone* getBones() const { return mBones; }

    // The release to zero: out of the registry, then deleted.
    void destroy() override;
    ~Model() override;

private:
    Model(const char* name, Mesh* mesh);

    uint8_t mSkinned = 0;
    SimpleString<32> mName;
    Mesh* mMesh = nullptr;
    Material* mMaterial = nullptr;
    SimpleArray<Anim*, kMaxAnimations> mAnimations;
    uint32_t mBoneCount = 0;
    Bone mBones[kMaxBones];
};
