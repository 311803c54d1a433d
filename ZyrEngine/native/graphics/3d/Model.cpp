/*
 * Creates, loads, finds and destroys models held in one array sorted by name. load and
 * loadAnimation build a path and hand it to a file reader; load then goes through create, which
 * checks the name and the space and inserts the model. Lookup and insertion both use lowerBound,
 * so the array must stay sorted and its names unique. A model holds references to its mesh,
 * material and animations and drops them in its destructor, which destroy reaches after taking the
 * model off the array.
 */
#include "graphics/3d/Model.h"

#include "core/Log.h"
#include "graphics/2d/Material.h"
#include "graphics/3d/Anim.h"
#include "graphics/3d/Md5Loader.h"
#include "graphics/3d/ObjLoader.h"
#include "graphics/render/Mesh.h"
#include "tools/Tools.h"

#include <cstring>

namespace
{
SimpleArray<Model*, Model::kMaxModels> gModels;

// The first entry whose name is not below `name`.
uint32_t lowerBound(const char* name)
{
    // For "b" in {"a", "c"}, mid 1 gives hi = 1, then mid 0 gives lo = 1, and 1 is the place to
    // insert. The result equals the size when every name is smaller, so callers must check it
    // before indexing.
    uint32_t lo = 0, hi = gModels.size();
    while (lo < hi)
    {
        const uint32_t mid = (lo + hi) / 2;
        if (std::strcmp(gModels[mid]->getName(), name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int32_t indexOf(const char* name)
{
    const uint32_t at = lowerBound(name);
    return at < gModels.size() && std::strcmp(gModels[at]->getName(), name) == 0 ? int32_t(at) : -1;
}

// The extension from the name's last "."; null when it has none.
const char* extensionOf(const char* name)
{
    const char* ext = tools::getFileExtension(name);
    return ext && ext != name && *ext == '.' ? ext : nullptr;
}

// "folder/" (nothing for an empty folder), the name and the extension.
bool buildPath(SimpleString<256>& path, const char* name, const char* folder, const char* extension)
{
    const char* slash = folder && *folder ? "/" : "";
    // Measures first without writing. The limit of 255 leaves room for the terminating zero; a
    // longer path is refused rather than cut, as a cut one would name another file.
    const int n = std::snprintf(nullptr, 0, "%s%s%s%s", folder ? folder : "", slash, name, extension);
    if (n < 0 || n > 255)
    {
        ZYR_LOG_ERROR("Path '%s%s%s%s' is too long!\n", folder ? folder : "", slash, name, extension);
        return false;
    }
    path = SimpleString<256>::fromFormat("%s%s%s%s", folder ? folder : "", slash, name, extension);
    return true;
}
}  // namespace

Model::Model(const char* name, Mesh* mesh) : mName(name), mMesh(mesh)
{
    if (mMesh)
        mMesh->addRef();
}

Model::~Model()
{
    tools::releaseRef(mMesh);
    tools::releaseRef(mMaterial);
    for (Anim* anim : mAnimations)
        anim->release();
    mAnimations.clear();
}

Model* Model::create(const char* name, Mesh* mesh, const Bone* bones, uint32_t boneCount)
{
    // Declared outside the branch because name points into its buffer until the end of the
    // function.
    SimpleString<64> unique;
    if (!name)
    {
        unique = tools::makeUniqueName("_mdl_");
        name = unique.c_str();
    }
    // The checks come before the allocation, so a refusal takes no mesh reference and leaves
    // nothing to undo. The limit of 31 leaves room for the terminating zero in mName.
    if (std::strlen(name) > 31)
    {
        ZYR_LOG_ERROR("Fail to create model! Name '%s' is too long!\n", name);
        return nullptr;
    }
    if (indexOf(name) >= 0)
    {
        ZYR_LOG_ERROR("Model with name '%s' already exists, adding failed!\n", name);
        return nullptr;
    }
    if (!gModels.canAdd())
    {
        ZYR_LOG_ERROR("Fail to create model '%s'! Max number of models (%d) reached!\n", name, int32_t(kMaxModels));
        return nullptr;
    }
    Model* model = new Model(name, mesh);
    if (bones && boneCount)
    {
        model->mSkinned = 1;
        // Too many bones are reported but don't stop the creation: of 30, the first 24 are kept.
        if (boneCount > kMaxBones)
            ZYR_LOG_ERROR("Number of bones (%d) is greater than max allowed (%d) in model with name '%s'!!!\n",
                          int32_t(boneCount), int32_t(kMaxBones), name);
        model->mBoneCount = boneCount < kMaxBones ? boneCount : kMaxBones;
        for (uint32_t i = 0; i < model->mBoneCount; ++i)
            model->mBones[i] = bones[i];
    }
    gModels.insert(gModels.begin() + lowerBound(name), model);
    return model;
}

Model* Model::load(const char* name, const char* folder, bool skinned)
{
    if (!name || !*name)
        return nullptr;
    const char* ext = extensionOf(name);
    const char* extension;
    if (ext)
    {
        skinned = std::strcmp(ext, ".obj") != 0;
        extension = ext;
    }
    else
    {
        extension = skinned ? ".md5mesh" : ".obj";
    }
    SimpleString<256> path;
    if (!buildPath(path, name, folder, extension))
        return nullptr;

    Mesh* mesh = nullptr;
    // Larger than kMaxBones, so that a skeleton of 25 to 32 joints still arrives here and is cut
    // and reported by create.
    Bone bones[32];
    uint32_t jointCount = 0;
    if (skinned)
        mesh = md5_loader::loadMesh(path.c_str(), file::stData, bones, 32, jointCount);
    else
        mesh = obj_loader::loadMesh(path.c_str(), file::stData);
    if (!mesh)
    {
        ZYR_LOG_ERROR("Can't load mesh '%s'!\n", path.c_str());
        return nullptr;
    }
    // With the shared name this fails while an earlier loaded model is still registered, though
    // the file has been read by then.
    Model* model = create(kLoadedName, mesh, skinned ? bones : nullptr, skinned ? jointCount : 0);
    // The model holds its own reference; the loader's goes either way.
    mesh->release();
    return model;
}

Anim* Model::loadAnimation(const char* name, const char* folder)
{
    if (!name || !*name)
        return nullptr;
    const char* ext = extensionOf(name);
    if (ext && std::strcmp(ext, ".md5anim") != 0)
    {
        ZYR_LOG_ERROR("file extension '%s' not much extension for 3d animations(.md5anim only).\n", ext);
        return nullptr;
    }
    SimpleString<256> path;
    if (!buildPath(path, name, folder, ext ? ext : ".md5anim"))
        return nullptr;
    Anim* anim = md5_loader::loadAnim(path.c_str(), file::stData, name);
    if (!anim)
        ZYR_LOG_ERROR("Can't load animation '%s'!\n", path.c_str());
    return anim;
}

Model* Model::find(const char* name)
{
    if (!name)
        return nullptr;
    // No reference is added; a caller that keeps the model beyond its other holders must take one.
    const int32_t at = indexOf(name);
    return at >= 0 ? gModels[uint32_t(at)] : nullptr;
}

uint32_t Model::getNumModels()
{
    return gModels.size();
}

void Model::destroy()
{
    const int32_t at = indexOf(getName());
    // The pointer is compared too, so that a different model with the same name isn't removed. The
    // deletion below happens in either case.
    if (at >= 0 && gModels[uint32_t(at)] == this)
        gModels.removeAt(uint32_t(at), true);
    else
        ZYR_LOG_ERROR("Fail to remove model from list! Model with name '%s' not found!\n", getName());
    delete this;
}

bool Model::addAnimation(Anim* anim)
{
    if (!anim || !mAnimations.canAdd() || findAnimation(anim->getName()) >= 0)
        return false;
    Anim** at = mAnimations.begin();
    while (at != mAnimations.end() && std::strcmp((*at)->getName(), anim->getName()) < 0)
        ++at;
    anim->addRef();
    mAnimations.insert(at, anim);
    return true;
}

int32_t Model::findAnimation(const char* name) const
{
    if (!name || !*name)
        return -1;
    for (uint32_t i = 0; i < mAnimations.size(); ++i)
        if (std::strcmp(mAnimations[i]->getName(), name) == 0)
            return int32_t(i);
    return -1;
}

Anim* Model::getAnimation(uint32_t index) const
{
    return index < mAnimations.size() ? mAnimations[index] : nullptr;
}

void Model::setMaterial(Material* material)
{
    if (material == mMaterial)
        return;
    // The new reference is taken before the old one is dropped, so a material kept alive only
    // through the old one survives the change.
    if (material)
        material->addRef();
    tools::releaseRef(mMaterial);
    mMaterial = material;
}
