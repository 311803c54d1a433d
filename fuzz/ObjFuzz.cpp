// The OBJ loader, from a file (no renderer: the vertices are built, the mesh
// is not).
#include "FuzzSupport.h"

#include "graphics/3d/ObjLoader.h"
#include "graphics/render/Mesh.h"

#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    const std::string path = zyr_fuzz::rootFolder() + "/model.obj";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    Mesh* mesh = obj_loader::loadMesh(path.c_str(), file::stNone);
    if (mesh)
        Mesh::removeMesh(mesh);
    return 0;
}
