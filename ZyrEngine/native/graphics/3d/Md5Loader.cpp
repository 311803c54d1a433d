/*
 * Reads MD5 text files: loadMesh turns one into an indexed, skinned mesh and fills in its bones,
 * loadAnim turns one into an animation. Both load the whole text, walk it line by line into plain
 * tables and build the result from those. Counts must be announced before the tables they size,
 * and parents must precede their children, because transforms are composed in a single pass. Bad
 * data generally ends in one logged line and a null result, with the temporary tables freed by
 * their destructors.
 */
#include "graphics/3d/Md5Loader.h"

#include "core/Log.h"
#include "core/Memory.h"
#include "graphics/3d/Anim.h"
#include "graphics/3d/Bone.h"
#include "graphics/3d/MeshMender.h"
#include "graphics/3d/ObjLoader.h"
#include "graphics/3d/Quat.h"
#include "graphics/render/Mesh.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace md5_loader
{
namespace
{
using Line = char[obj_loader::kMaxLineLength + 1];

// The deepest parent a joint may have to become a bone: models hold 24.
constexpr int32_t kMaxBoneParent = 23;
// Indices are stored in 16 bits; with at most 65535 vertices the highest index is 65534.
constexpr uint32_t kMaxOutputVertices = 65535;
constexpr uint32_t kMaxWeightsPerVertex = 4;

// The file's text; the reader walks it line by line.
struct Text
{
    // Owned by this struct and freed by its destructor, also when read fails on an empty file.
    // cursor and end point into it, so they are valid only as long as the struct lives.
    uint8_t* data = nullptr;
    uint32_t size = 0;
    const char* cursor = nullptr;
    const char* end = nullptr;

    bool read(file::StorageType storage, const char* path)
    {
        data = path ? file::readData(storage, path, &size) : nullptr;
        if (!data || size == 0)
            return false;
        cursor = reinterpret_cast<const char*>(data);
        end = cursor + size;
        return true;
    }
    ~Text() { zyr_free(data); }
    bool next(Line& line) { return obj_loader::readLine(cursor, end, line); }
    // No table can have more entries than the file has bytes: one line each.
    bool countFits(int32_t count) const { return count >= 0 && uint32_t(count) <= size; }
};

bool startsWith(const char* line, const char* word)
{
    return std::strncmp(line, word, std::strlen(word)) == 0;
}

// Logs why a file was refused, once, naming the file.
bool refuse(const char* path, const char* what)
{
    // Returns false so that a reader can log and fail in one return statement. Callers of a reader
    // that fails this way add no message of their own.
    ZYR_LOG_ERROR("Error: bad data in '%s': %s!\n", path, what);
    return false;
}

struct Md5Joint
{
    // The scan writes up to 63 characters and a terminator, so kMaxTokenLength must not drop below
    // 63.
    char name[kMaxTokenLength + 1];
    int32_t parent;
    float position[3];
    float orientation[4];
};

// "name parent ( x y z ) ( qx qy qz )", w derived.
bool readJoint(const char* line, Md5Joint& j)
{
    float* p = j.position;
    float* q = j.orientation;
    // All eight values must be there. %s stops at white space, so a quoted name keeps its quotes.
    if (std::sscanf(line, " %63s %d ( %f %f %f ) ( %f %f %f )", j.name, &j.parent, &p[0], &p[1], &p[2], &q[0], &q[1],
                    &q[2]) != 8)
        return false;
    q[3] = quat::deriveW(q[0], q[1], q[2]);
    return true;
}

struct Md5Vert
{
    // The weights of a vertex are a run in the mesh's weight table: firstWeight 10 and weightCount
    // 3 mean entries 10, 11 and 12.
    float u, v;
    int32_t firstWeight, weightCount;
};

struct Md5Weight
{
    int32_t joint;
    float bias;
    float position[3];
};

struct Md5Mesh
{
    std::vector<Md5Vert> verts;
    std::vector<int32_t> tris;  // three vertex numbers each
    std::vector<Md5Weight> weights;
    // Set once a count has been read. An empty table couldn't tell a missing count from an
    // announced 0, and a second count would wipe entries already read.
    bool hasVerts = false, hasTris = false, hasWeights = false;
};

struct MeshFile
{
    // -1 until the file announces the count, which sets a missing count apart from 0.
    int32_t jointCount = -1;
    int32_t meshCount = -1;
    std::vector<Md5Joint> joints;
    std::vector<Md5Mesh> meshes;
};

// Reads one "mesh {" block up to its closing line.
bool readMeshBlock(Text& text, const char* path, const MeshFile& file, Md5Mesh& mesh)
{
    Line line;
    while (text.next(line))
    {
        // Only a brace that is the line's first character closes the block. If the text ends
        // first, the mesh is refused below.
        if (line[0] == '}')
            return true;
        int32_t n = 0;
        if (std::strstr(line, "shader "))
            continue;
        if (std::sscanf(line, " numverts %d", &n) == 1)
        {
            if (mesh.hasVerts || !text.countFits(n))
                return refuse(path, "vertex count");
            mesh.verts.assign(size_t(n), Md5Vert{0, 0, 0, 0});
            mesh.hasVerts = true;
        }
        else if (std::sscanf(line, " numtris %d", &n) == 1)
        {
            if (mesh.hasTris || !text.countFits(n))
                return refuse(path, "triangle count");
            mesh.tris.assign(size_t(n) * 3, 0);
            mesh.hasTris = true;
        }
        else if (std::sscanf(line, " numweights %d", &n) == 1)
        {
            if (mesh.hasWeights || !text.countFits(n))
                return refuse(path, "weight count");
            mesh.weights.assign(size_t(n), Md5Weight{0, 0, {0, 0, 0}});
            mesh.hasWeights = true;
        }
        else if (startsWith(line + std::strspn(line, " \t"), "vert "))
        {
            Md5Vert v;
            // The number is checked against the announced table, so a vertex line before numverts
            // is refused. Whether the run of weights fits can't be checked yet, because the weight
            // table may come later in the block; buildCorners does it.
            if (std::sscanf(line, " vert %d ( %f %f ) %d %d", &n, &v.u, &v.v, &v.firstWeight, &v.weightCount) != 5 ||
                n < 0 || size_t(n) >= mesh.verts.size() || v.firstWeight < 0 || v.weightCount < 0)
                return refuse(path, "vertex");
            mesh.verts[size_t(n)] = v;
        }
        else if (startsWith(line + std::strspn(line, " \t"), "tri "))
        {
            int32_t a, b, c;
            // Only the triangle's own number is checked here. The vertex numbers a, b and c are
            // stored as read and checked in buildCorners.
            if (std::sscanf(line, " tri %d %d %d %d", &n, &a, &b, &c) != 4 || n < 0 ||
                size_t(n) * 3 >= mesh.tris.size())
                return refuse(path, "triangle");
            mesh.tris[size_t(n) * 3] = a;
            mesh.tris[size_t(n) * 3 + 1] = b;
            mesh.tris[size_t(n) * 3 + 2] = c;
        }
        else if (startsWith(line + std::strspn(line, " \t"), "weight "))
        {
            Md5Weight w;
            // The joint is checked against the announced count, which is -1 until numJoints is
            // read; weights of a mesh placed before that line are therefore refused.
            if (std::sscanf(line, " weight %d %d %f ( %f %f %f )", &n, &w.joint, &w.bias, &w.position[0],
                            &w.position[1], &w.position[2]) != 6 ||
                n < 0 || size_t(n) >= mesh.weights.size() || w.joint < 0 || w.joint >= file.jointCount)
                return refuse(path, "weight");
            mesh.weights[size_t(n)] = w;
        }
    }
    return refuse(path, "unclosed mesh");
}

bool readMeshFile(Text& text, const char* path, MeshFile& file)
{
    Line line;
    // Lines that match no case are passed over, among them the closing brace of the joints block,
    // which the joint loop leaves unread.
    while (text.next(line))
    {
        int32_t n = 0;
        if (std::sscanf(line, " MD5Version %d", &n) == 1)
        {
            if (n != 10)
            {
                ZYR_LOG_ERROR("Error: bad model version\n");
                return false;
            }
        }
        else if (std::sscanf(line, " numJoints %d", &n) == 1)
        {
            if (file.jointCount >= 0 || !text.countFits(n))
                return refuse(path, "joint count");
            file.jointCount = n;
        }
        else if (std::sscanf(line, " numMeshes %d", &n) == 1)
        {
            if (file.meshCount >= 0 || !text.countFits(n))
                return refuse(path, "mesh count");
            file.meshCount = n;
        }
        else if (startsWith(line, "joints {"))
        {
            // A second joints block is refused, and so is one before its count.
            if (file.jointCount < 0 || !file.joints.empty())
                return refuse(path, "joints");
            file.joints.resize(size_t(file.jointCount));
            for (int32_t k = 0; k < file.jointCount; ++k)
            {
                Md5Joint& j = file.joints[size_t(k)];
                // Parents come before their children, so that they are composed first.
                if (!text.next(line) || !readJoint(line, j) || j.parent >= k)
                    return refuse(path, "joint");
            }
        }
        else if (startsWith(line, "mesh {"))
        {
            // The announced number is an upper limit; a file with fewer meshes is accepted.
            if (file.meshCount < 0 || file.meshes.size() >= size_t(file.meshCount))
                return refuse(path, "mesh");
            // The new entry is filled in place. The reference to it holds because nothing is added
            // to the vector until its block has been read.
            file.meshes.emplace_back();
            if (!readMeshBlock(text, path, file, file.meshes.back()))
                return false;
        }
    }
    return true;
}

// Joint k becomes bone k when there is room and its parent is one a model
// can hold; its transform is composed with its parent's.
void fillBones(const MeshFile& file, Bone* bones, uint32_t boneRoom)
{
    for (size_t k = 0; k < file.joints.size() && k < boneRoom; ++k)
    {
        const Md5Joint& j = file.joints[k];
        // Such a bone keeps whatever the caller's array held. A bone that passes can rely on its
        // parent: a parent numbered 23 or less has itself a parent below 23, so it wasn't skipped.
        if (j.parent > kMaxBoneParent)
            continue;
        Bone& bone = bones[k];
        bone.parent = j.parent;
        // Names longer than 31 characters are cut, leaving room for the terminator in the bone's
        // 32.
        bone.name.set(j.name, uint32_t(std::min<size_t>(std::strlen(j.name), 31)));
        if (j.parent < 0 || uint32_t(j.parent) >= boneRoom)
        {
            // A root has no parent to be relative to, so its values are taken as they are.
            std::memcpy(bone.position, j.position, sizeof(bone.position));
            std::memcpy(bone.orientation, j.orientation, sizeof(bone.orientation));
            continue;
        }
        const Bone& parent = bones[j.parent];
        float rotated[3];
        // The joint's offset is turned by its parent and then added to the parent's place. With a
        // parent at (1, 0, 0) turned a quarter about z, an offset of (2, 0, 0) becomes (0, 2, 0)
        // and the bone lands at (1, 2, 0).
        quat::rotate(parent.orientation, j.position, rotated);
        for (int i = 0; i < 3; ++i)
            bone.position[i] = parent.position[i] + rotated[i];
        quat::mul(parent.orientation, j.orientation, bone.orientation);
    }
}

struct SkinnedVertex
{
    float position[3];
    float texCoord[2];
    float normal[3];
    float boneIndices[4];
    float boneWeights[4];
};
// The 16 floats take 64 bytes. The vertices are handed to the mesh as raw memory, so a changed
// field must go along with the stride and the offsets of the layout.
static_assert(sizeof(SkinnedVertex) == kVertexStride);

// One vertex per triangle corner, of every mesh in order; false on a number
// outside its table.
bool buildCorners(const MeshFile& file, const char* path, std::vector<SkinnedVertex>& corners)
{
    uint32_t mostWeights = 0;
    for (const Md5Mesh& mesh : file.meshes)
        for (int32_t number : mesh.tris)
        {
            if (number < 0 || size_t(number) >= mesh.verts.size())
                return refuse(path, "triangle vertex");
            const Md5Vert& v = mesh.verts[size_t(number)];
            // Added in 64 bits, since two large 32-bit numbers from the file could overflow. Once
            // this holds, each index in the weight loop lies inside the table.
            if (uint64_t(v.firstWeight) + uint64_t(v.weightCount) > mesh.weights.size())
                return refuse(path, "vertex weights");
            // Caps the corners at 196605, that is 65535 triangles, before any vertices are joined;
            // makeMesh applies the final limit.
            if (corners.size() >= kMaxOutputVertices * 3ull)
                return refuse(path, "too many vertices");
            SkinnedVertex out{};
            out.texCoord[0] = v.u;
            out.texCoord[1] = v.v;
            uint32_t used = 0;
            for (int32_t w = 0; w < v.weightCount; ++w)
            {
                const Md5Weight& weight = mesh.weights[size_t(v.firstWeight + w)];
                if (weight.bias < kMinBias)
                    continue;
                for (int i = 0; i < 3; ++i)
                    out.position[i] += weight.bias * weight.position[i];
                // The first four weights in file order are stored, while the position sum takes in
                // the others as well. used goes on counting: six weights store four and leave it
                // at 6, which triggers the warning below.
                if (used < kMaxWeightsPerVertex)
                {
                    out.boneIndices[used] = float(weight.joint);
                    out.boneWeights[used] = weight.bias;
                }
                ++used;
            }
            mostWeights = std::max(mostWeights, used);
            corners.push_back(out);
        }
    if (mostWeights > kMaxWeightsPerVertex)
        ZYR_LOG_WARNING("Mesh has more than 4 bones on vertex (%d)!\n", int32_t(mostWeights));
    return true;
}

// Normals by the tangent-space generator, the bone data carried over
// through its index map; the indexed mesh, or null.
Mesh* makeMesh(const char* path, const std::vector<SkinnedVertex>& corners)
{
    // Corners start out unshared, three to a triangle, with indices 0, 1, 2 and so on. The
    // generator changes the vertices and indices in place and fills indexMap with the corner each
    // resulting vertex came from.
    std::vector<MeshMender::Vertex> mended(corners.size());
    std::vector<uint32_t> indices(corners.size());
    for (size_t i = 0; i < corners.size(); ++i)
    {
        MeshMender::Vertex& m = mended[i];
        m = MeshMender::Vertex{};
        std::memcpy(m.pos, corners[i].position, sizeof(m.pos));
        m.s = corners[i].texCoord[0];
        m.t = corners[i].texCoord[1];
        indices[i] = uint32_t(i);
    }
    std::vector<uint32_t> indexMap;
    if (!MeshMender().mend(mended, indices, indexMap))
    {
        ZYR_LOG_ERROR("Couldn't mend mesh vertices\n");
        // The generator may have left the arrays half changed, so they are rebuilt from the
        // corners: zero normals, no shared vertices, and a map from each corner to itself.
        mended.resize(corners.size());
        for (size_t i = 0; i < corners.size(); ++i)
        {
            std::memcpy(mended[i].pos, corners[i].position, sizeof(mended[i].pos));
            mended[i].s = corners[i].texCoord[0];
            mended[i].t = corners[i].texCoord[1];
            std::memset(mended[i].normal, 0, sizeof(mended[i].normal));
            indices[i] = uint32_t(i);
        }
        indexMap = indices;
    }
    // Checked after mending, when the real vertex count is known. Without shared vertices, 21845
    // triangles make 65535 vertices and just fit; one more triangle is refused. The loop below
    // also needs one map entry for each vertex.
    if (mended.size() > kMaxOutputVertices || indexMap.size() != mended.size())
    {
        refuse(path, "too many vertices");
        return nullptr;
    }
    std::vector<SkinnedVertex> vertices(mended.size());
    for (size_t i = 0; i < mended.size(); ++i)
    {
        const SkinnedVertex& from = corners[indexMap[i]];
        SkinnedVertex& v = vertices[i];
        // Brings over the bone indices and weights, which the generator doesn't carry. The fields
        // it does carry are then overwritten with its results.
        v = from;
        std::memcpy(v.position, mended[i].pos, sizeof(v.position));
        v.texCoord[0] = mended[i].s;
        v.texCoord[1] = mended[i].t;
        std::memcpy(v.normal, mended[i].normal, sizeof(v.normal));
    }
    // Narrowing loses nothing, as the vertex count was limited above.
    std::vector<uint16_t> shortIndices(indices.begin(), indices.end());
    return Mesh::create(vertices.data(), uint32_t(vertices.size()), Mesh::ptTriangles, skinnedVertexLayout(),
                        shortIndices.data(), uint32_t(shortIndices.size()), Mesh::itUInt16);
}
}  // namespace

const VertexLayout& skinnedVertexLayout()
{
    // Only position and texture coordinates are described; the stride still steps over the normal
    // and bone data. The texture coordinates start at byte 12 of SkinnedVertex, which the offset
    // has to match.
    static const VertexLayout::Attribute attributes[] = {
        {VertexLayout::usPosition, 3, VertexLayout::ctFloat, 0},
        {VertexLayout::usTexCoord, 2, VertexLayout::ctFloat, kTexCoordOffset},
    };
    static const VertexLayout layout = VertexLayout::make(kVertexStride, attributes, 2);
    return layout;
}

Mesh* loadMesh(const char* path, file::StorageType storage, Bone* bones, uint32_t boneRoom, uint32_t& outJointCount)
{
    // Cleared first, so that each failing return leaves 0 joints.
    outJointCount = 0;
    Text text;
    if (!text.read(storage, path))
    {
        ZYR_LOG_ERROR("Error: couldn't open '%s'!\n", path ? path : "");
        return nullptr;
    }
    MeshFile file;
    if (!readMeshFile(text, path, file))
        return nullptr;
    std::vector<SkinnedVertex> corners;
    if (!buildCorners(file, path, corners))
        return nullptr;
    if (corners.empty())
    {
        refuse(path, "no triangles");
        return nullptr;
    }
    Mesh* mesh = makeMesh(path, corners);
    if (!mesh)
        return nullptr;
    // Done only once the mesh exists, so a failed load leaves the caller's bones as they were.
    // bones may be null when only the mesh is wanted.
    if (bones)
        fillBones(file, bones, boneRoom);
    // The file's own count, which can be larger than boneRoom; callers must not take it for the
    // number of bones filled in.
    outJointCount = uint32_t(std::max(file.jointCount, 0));
    return mesh;
}

namespace
{
struct AnimJoint
{
    // Relative to the joints before it; negative for a root. The low six bits of flags tell which
    // of x, y, z and the orientation's x, y, z are animated, and firstComponent is where their
    // values start in a frame's component list.
    int32_t parent;
    int32_t flags;
    int32_t firstComponent;
    JointTransform base;
};

struct AnimFile
{
    int32_t frameCount = -1;
    int32_t jointCount = -1;
    int32_t frameRate = -1;
    int32_t componentCount = -1;
    std::vector<AnimJoint> joints;
    JointTransform* frames = nullptr;  // engine allocator, for the animation to own
    std::vector<float> components;
    // Frees the frames on each failing path. loadAnim clears the pointer once an animation has
    // taken them. Copying this struct would free them twice, so it is passed by reference.
    ~AnimFile() { zyr_free(frames); }
};

bool readBaseLine(const char* line, JointTransform& t)
{
    float* p = t.position;
    float* q = t.orientation;
    if (std::sscanf(line, " ( %f %f %f ) ( %f %f %f )", &p[0], &p[1], &p[2], &q[0], &q[1], &q[2]) != 6)
        return false;
    q[3] = quat::deriveW(q[0], q[1], q[2]);
    return true;
}

// The components of one frame, six a line, up to the announced number or
// the closing line; missing ones stay 0.
void readComponents(Text& text, std::vector<float>& components)
{
    // The same vector serves each frame, so values of the previous one would otherwise stay where
    // this frame has too few.
    std::fill(components.begin(), components.end(), 0.0f);
    size_t read = 0;
    Line line;
    // Stops as soon as the list is full and leaves the closing brace to readAnimFile, which passes
    // over it. Eight components are read as a line of six and a line of two.
    while (read < components.size() && text.next(line))
    {
        if (line[0 + std::strspn(line, " \t")] == '}')
            return;
        const char* at = line;
        for (int i = 0; i < 6 && read < components.size(); ++i)
        {
            char* after = nullptr;
            const float value = std::strtof(at, &after);
            // No number left on this line: go on with the next one.
            if (after == at)
                break;
            components[read++] = value;
            at = after;
        }
    }
}

// Each joint from its base values and its animated components, composed
// with its parent's values of the same frame.
void composeFrame(const AnimFile& file, JointTransform* frame)
{
    for (size_t k = 0; k < file.joints.size(); ++k)
    {
        const AnimJoint& j = file.joints[k];
        JointTransform t = j.base;
        int32_t c = j.firstComponent;
        float* targets[6] = {&t.position[0],    &t.position[1],    &t.position[2],
                             &t.orientation[0], &t.orientation[1], &t.orientation[2]};
        // Only animated values are replaced, and only they use up a component. With flags 5 and
        // firstComponent 7, component 7 goes to x and 8 to z, while y and the orientation keep
        // their base values. The hierarchy check guarantees that the run ends inside the list.
        for (int bit = 0; bit < 6; ++bit)
            if (j.flags & (1 << bit))
                *targets[bit] = file.components[size_t(c++)];
        // Derived after the replacements, because w depends on the final x, y and z.
        t.orientation[3] = quat::deriveW(t.orientation[0], t.orientation[1], t.orientation[2]);
        if (j.parent >= 0)
        {
            // Already composed for this frame, since a parent's number is lower than its child's.
            const JointTransform& parent = frame[j.parent];
            float rotated[3];
            quat::rotate(parent.orientation, t.position, rotated);
            for (int i = 0; i < 3; ++i)
                t.position[i] = parent.position[i] + rotated[i];
            float q[4];
            quat::mul(parent.orientation, t.orientation, q);
            // Keeps rounding errors from growing along a long chain of joints.
            quat::normalize(q);
            std::memcpy(t.orientation, q, sizeof(q));
        }
        frame[k] = t;
    }
}

uint32_t bitCount(int32_t flags)
{
    // Counts just the six bits composeFrame looks at; higher bits use no component. Flags of 71
    // (64 + 7) count as 3.
    return uint32_t(__builtin_popcount(uint32_t(flags) & 63u));
}

bool readAnimFile(Text& text, const char* path, AnimFile& file)
{
    Line line;
    while (text.next(line))
    {
        int32_t n = 0;
        if (std::sscanf(line, " MD5Version %d", &n) == 1)
        {
            if (n != 10)
            {
                ZYR_LOG_ERROR("Error: bad animation version\n");
                return false;
            }
        }
        else if (std::sscanf(line, " numFrames %d", &n) == 1)
        {
            if (file.frameCount >= 0 || !text.countFits(n))
                return refuse(path, "frame count");
            file.frameCount = n;
        }
        else if (std::sscanf(line, " numJoints %d", &n) == 1)
        {
            if (file.jointCount >= 0 || !text.countFits(n))
                return refuse(path, "joint count");
            file.jointCount = n;
        }
        else if (std::sscanf(line, " frameRate %d", &n) == 1)
        {
            file.frameRate = n;
        }
        else if (std::sscanf(line, " numAnimatedComponents %d", &n) == 1)
        {
            if (file.componentCount >= 0 || !text.countFits(n))
                return refuse(path, "component count");
            file.componentCount = n;
            file.components.assign(size_t(n), 0.0f);
        }
        else if (startsWith(line, "hierarchy {"))
        {
            // Both counts are needed first: one sizes the table, the other bounds each joint's run
            // of components.
            if (file.jointCount < 0 || file.componentCount < 0 || !file.joints.empty())
                return refuse(path, "hierarchy");
            file.joints.resize(size_t(file.jointCount));
            for (int32_t k = 0; k < file.jointCount; ++k)
            {
                AnimJoint& j = file.joints[size_t(k)];
                j.base = JointTransform{{0, 0, 0}, {0, 0, 0, 1}};
                char name[kMaxTokenLength + 1];
                // The name is read only to get past it. A parent must have a lower number than the
                // joint, and the run of components must fit: first 7 with two flags set needs at
                // least 9 components.
                if (!text.next(line) ||
                    std::sscanf(line, " %63s %d %d %d", name, &j.parent, &j.flags, &j.firstComponent) != 4 ||
                    j.parent >= k || j.firstComponent < 0 ||
                    uint64_t(j.firstComponent) + bitCount(j.flags) > uint64_t(file.componentCount))
                    return refuse(path, "hierarchy joint");
            }
        }
        else if (startsWith(line, "bounds {"))
        {
            // Skips one line per frame; the bounds aren't used.
            for (int32_t f = 0; f < file.frameCount && text.next(line); ++f)
                ;
        }
        else if (startsWith(line, "baseframe "))
        {
            // Needs the hierarchy, whose joints receive the base values. It also has to come
            // before the frames, as each frame is composed from the base values known when it is
            // read.
            if (file.joints.empty() && file.jointCount != 0)
                return refuse(path, "baseframe");
            for (AnimJoint& j : file.joints)
                if (!text.next(line) || !readBaseLine(line, j.base))
                    return refuse(path, "baseframe joint");
        }
        else if (std::sscanf(line, " frame %d", &n) == 1)
        {
            // Frames may come in any order, since the number picks the place; a repeated one
            // overwrites the earlier.
            if (n < 0 || n >= file.frameCount || file.joints.empty())
                return refuse(path, "frame");
            if (!file.frames)
            {
                // Worked out in 64 bits because the allocator takes a 32-bit size. A transform has
                // 28 bytes, so 100 frames of 24 joints need 67200.
                const uint64_t bytes = uint64_t(file.frameCount) * file.joints.size() * sizeof(JointTransform);
                if (bytes > 0xFFFFFFFFull)
                    return refuse(path, "frame count");
                file.frames = static_cast<JointTransform*>(zyr_calloc(uint32_t(bytes)));
                if (!file.frames)
                    return refuse(path, "frame count");
                // Zeroed memory isn't a valid rotation. Frames the file leaves out thus hold the
                // identity at the origin.
                for (uint64_t i = 0; i < uint64_t(file.frameCount) * file.joints.size(); ++i)
                    file.frames[i].orientation[3] = 1;
            }
            readComponents(text, file.components);
            composeFrame(file, file.frames + size_t(n) * file.joints.size());
        }
    }
    return true;
}
}  // namespace

Anim* loadAnim(const char* path, file::StorageType storage, const char* name)
{
    Text text;
    if (!text.read(storage, path))
    {
        ZYR_LOG_ERROR("error: couldn't open '%s'!\n", path ? path : "");
        return nullptr;
    }
    AnimFile file;
    if (!readAnimFile(text, path, file))
        return nullptr;
    // Counts the file never announced are still -1 and become 0 here, which create refuses; cast
    // directly they would turn into huge numbers. create also refuses missing frames and too many
    // joints, and on refusal the frames stay with file, whose destructor frees them.
    Anim* anim = Anim::create(name, uint32_t(std::max(file.frameCount, 0)), uint32_t(std::max(file.jointCount, 0)),
                              file.frames, uint32_t(std::max(file.frameRate, 0)));
    if (anim)
        file.frames = nullptr;  // the animation owns them now
    return anim;
}
}  // namespace md5_loader
