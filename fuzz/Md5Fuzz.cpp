// The MD5 mesh and animation readers, from one file (no renderer: the
// vertices are built, the mesh is not).
#include "FuzzSupport.h"

#include "graphics/3d/Anim.h"
#include "graphics/3d/Bone.h"
#include "graphics/3d/Md5Loader.h"
#include "graphics/render/Mesh.h"

#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    const std::string path = zyr_fuzz::rootFolder() + "/model.md5";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    Bone bones[24];
    uint32_t joints = 0;
    if (Mesh* mesh = md5_loader::loadMesh(path.c_str(), file::stNone, bones, 24, joints))
        Mesh::removeMesh(mesh);
    if (Anim* anim = md5_loader::loadAnim(path.c_str(), file::stNone, "fuzz"))
        anim->release();
    return 0;
}
