/*
 * Turns the text of an .obj file into a triangle mesh. loadMesh reads the file, and buildVertices
 * walks the text three times with readLine: countLines sizes the arrays, readRecords fills in
 * positions, normals and texture coordinates, and readFaces writes three vertices per face.
 * Because the records are complete before the first face is read, a face may stand above the lines
 * it names. The passes must tell line kinds by the same kindOf, since the counts of the first
 * bound the writes of the others.
 */
#include "graphics/3d/ObjLoader.h"

#include "core/Log.h"
#include "core/Memory.h"
#include "graphics/render/Mesh.h"

#include <cstdio>
#include <cstring>

namespace obj_loader
{
namespace
{
enum LineKind
{
    lkOther,
    lkPosition,
    lkNormal,
    lkTexCoord,
    lkFace,
};

// A character is looked at only when those before it matched, so the terminating zero of a short
// line ends the test. The space is part of the match, which keeps "vn" and "vt" from being taken
// for "v".
LineKind kindOf(const char* line)
{
    if (line[0] == 'v' && line[1] == ' ')
        return lkPosition;
    if (line[0] == 'v' && line[1] == 'n' && line[2] == ' ')
        return lkNormal;
    if (line[0] == 'v' && line[1] == 't' && line[2] == ' ')
        return lkTexCoord;
    if (line[0] == 'f' && line[1] == ' ')
        return lkFace;
    return lkOther;
}

struct Counts
{
    uint32_t positions = 0;
    uint32_t normals = 0;
    uint32_t texCoords = 0;
    uint32_t faces = 0;
};

Counts countLines(const char* text, const char* end)
{
    Counts counts;
    char line[kMaxLineLength + 1];
    while (readLine(text, end, line))
        switch (kindOf(line))
        {
        case lkPosition:
            ++counts.positions;
            break;
        case lkNormal:
            ++counts.normals;
            break;
        case lkTexCoord:
            ++counts.texCoords;
            break;
        case lkFace:
            ++counts.faces;
            break;
        default:
            break;
        }
    return counts;
}

struct Vertex
{
    float position[3];
    float texCoord[2];
    float normal[3];
};
static_assert(sizeof(Vertex) == kVertexStride);

// The file's records, all in one array: positions, then normals, then texture
// coordinates, three floats each.
struct Records
{
    float (*values)[3] = nullptr;
    Counts counts;
    Counts filled;

    // With 4 positions, 2 normals and 3 texture coordinates, normal 0 is values[4] and texture
    // coordinate 0 is values[6]. Indices count from 0 here, from 1 in the file, and must be
    // checked by the caller.
    const float* position(uint32_t i) const { return values[i]; }
    const float* normal(uint32_t i) const { return values[counts.positions + i]; }
    const float* texCoord(uint32_t i) const { return values[counts.positions + counts.normals + i]; }
};

// A zero-filled block of count * size bytes, or null when it does not fit
// the allocator's 32-bit sizes.
void* allocate(uint64_t count, uint64_t size)
{
    // Multiplied in 64 bits, so a large count is seen as too big instead of wrapping round to a
    // small block. A size of zero also gives null.
    const uint64_t bytes = count * size;
    if (bytes == 0 || bytes > 0xFFFFFFFFull)
        return nullptr;
    return zyr_calloc(uint32_t(bytes));
}

bool readRecord(const char* line, const char* format, float (&out)[3], const char* failure)
{
    // All three numbers must be there; a "vt" line with only two fails the whole load.
    if (std::sscanf(line, format, &out[0], &out[1], &out[2]) == 3)
        return true;
    ZYR_LOG_ERROR("%s", failure);
    return false;
}

// Numbers count from 1 and must name a record the file has.
bool inRange(int32_t number, uint32_t count)
{
    // The first test also keeps negative numbers from the cast, which would turn -1 into a huge
    // number.
    return number >= 1 && uint32_t(number) <= count;
}

bool readFace(const char* line, const Records& records, Vertex* out)
{
    int32_t n[9];
    const bool read = std::sscanf(line, "f %d/%d/%d %d/%d/%d %d/%d/%d", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6],
                                  &n[7], &n[8]) == 9;
    // With fewer than nine numbers read, parts of n are unset; the loop then doesn't run, so they
    // aren't looked at.
    bool valid = read;
    for (uint32_t corner = 0; valid && corner < 3; ++corner)
        valid = inRange(n[corner * 3], records.counts.positions) &&
                inRange(n[corner * 3 + 1], records.counts.texCoords) &&
                inRange(n[corner * 3 + 2], records.counts.normals);
    if (!valid)
    {
        ZYR_LOG_ERROR("Couldn't read faces data!\n");
        return false;
    }
    for (uint32_t k = 0; k < 3; ++k)
    {
        // Corners are taken last to first. The position change below, (x, y, z) to (z, y, -x), is
        // a rotation and keeps the winding, so this reversal alone turns it round. A corner at (1,
        // 2, 3) ends at (3, 2, -1).
        const int32_t* corner = &n[(2 - k) * 3];
        const float* p = records.position(uint32_t(corner[0] - 1));
        const float* t = records.texCoord(uint32_t(corner[1] - 1));
        const float* normal = records.normal(uint32_t(corner[2] - 1));
        Vertex& v = out[k];
        v.position[0] = p[2];
        v.position[1] = p[1];
        v.position[2] = -p[0];
        v.texCoord[0] = t[0];
        v.texCoord[1] = 1.0f - t[1];
        std::memcpy(v.normal, normal, sizeof(v.normal));
    }
    return true;
}

// First the records (their counts are known), then the faces that refer to them.
bool readRecords(const char* text, const char* end, Records& records)
{
    char line[kMaxLineLength + 1];
    while (readLine(text, end, line))
    {
        const LineKind kind = kindOf(line);
        Counts& f = records.filled;
        // The counts keep each kind of record within its own section of the array.
        if (kind == lkPosition && f.positions < records.counts.positions)
        {
            if (!readRecord(line, "v %f %f %f", records.values[f.positions++], "Couldn't read position data!\n"))
                return false;
        }
        else if (kind == lkNormal && f.normals < records.counts.normals)
        {
            float(&slot)[3] = records.values[records.counts.positions + f.normals++];
            if (!readRecord(line, "vn %f %f %f", slot, "Couldn't read normal data!\n"))
                return false;
        }
        else if (kind == lkTexCoord && f.texCoords < records.counts.texCoords)
        {
            float(&slot)[3] = records.values[records.counts.positions + records.counts.normals + f.texCoords++];
            if (!readRecord(line, "vt %f %f %f", slot, "Couldn't read texture coords data!\n"))
                return false;
        }
    }
    return true;
}

uint32_t readFaces(const char* text, const char* end, const Records& records, Vertex* vertices)
{
    uint32_t made = 0;
    char line[kMaxLineLength + 1];
    while (readLine(text, end, line))
    {
        // The array has room for three vertices per counted face, and made / 3 is the face about
        // to be written.
        if (kindOf(line) != lkFace || made / 3 >= records.counts.faces)
            continue;
        if (!readFace(line, records, vertices + made))
            return 0;
        made += 3;
    }
    return made;
}

// The vertices of the file's triangles (count in outCount), or null after a
// logged failure.
Vertex* buildVertices(const char* text, const char* end, uint32_t& outCount)
{
    Records records;
    records.counts = countLines(text, end);
    const Counts& c = records.counts;
    // One record at least, so that a file of faces alone fails on its face numbers.
    const uint64_t recordCount = uint64_t(c.positions) + c.normals + c.texCoords;
    records.values = static_cast<float(*)[3]>(allocate(recordCount ? recordCount : 1, sizeof(float[3])));
    // No faces means no mesh: the allocation of nothing fails here as well.
    Vertex* vertices = static_cast<Vertex*>(allocate(uint64_t(c.faces) * 3, sizeof(Vertex)));
    bool ok = false;
    if (!records.values || !vertices)
        ZYR_LOG_ERROR("Couldn't read data!\n");
    else if (readRecords(text, end, records))
    {
        // A failed face has logged its message and gives no vertices.
        outCount = readFaces(text, end, records, vertices);
        ok = outCount != 0;
        // The allocation above fits in 32 bits at 3 * 32 = 96 bytes a face, so faces * 3 can't
        // overflow here.
        if (ok && outCount != c.faces * 3)
        {
            ZYR_LOG_ERROR("Couldn't read data!\n");
            ok = false;
        }
    }
    zyr_free(records.values);
    if (ok)
        return vertices;
    zyr_free(vertices);
    return nullptr;
}
}  // namespace

const VertexLayout& vertexLayout()
{
    static const VertexLayout::Attribute attributes[] = {
        {VertexLayout::usPosition, 3, VertexLayout::ctFloat, 0},
        {VertexLayout::usTexCoord, 2, VertexLayout::ctFloat, kTexCoordOffset},
    };
    // Static, so the returned reference stays valid, and built once on the first call. The stride
    // covers the whole Vertex, not just the two attributes.
    static const VertexLayout layout = VertexLayout::make(kVertexStride, attributes, 2);
    return layout;
}

bool readLine(const char*& cursor, const char* end, char (&line)[kMaxLineLength + 1])
{
    line[0] = 0;
    if (!cursor || cursor >= end)
        return false;
    uint32_t length = 0;
    // A line of more than kMaxLineLength characters comes back in pieces, the rest as the next
    // line.
    while (cursor < end && *cursor != '\r' && *cursor != '\n' && length < kMaxLineLength)
        line[length++] = *cursor++;
    line[length] = 0;
    // Skips a whole run of line ends, so "\r\n" counts once and blank lines vanish; only one at
    // the very start of the text gives an empty line.
    while (cursor < end && (*cursor == '\r' || *cursor == '\n'))
        ++cursor;
    return true;
}

Mesh* loadMesh(const char* path, file::StorageType storage)
{
    uint32_t size = 0;
    uint8_t* data = path ? file::readData(storage, path, &size) : nullptr;
    if (!data || size == 0)
    {
        ZYR_LOG_ERROR("Error: couldn't open '%s'!\n", path ? path : "");
        zyr_free(data);
        return nullptr;
    }
    const char* text = reinterpret_cast<const char*>(data);
    uint32_t count = 0;
    Vertex* vertices = buildVertices(text, text + size, count);
    // Freed before the result is checked, so both outcomes release it; the vertices don't point
    // into the text.
    zyr_free(data);
    if (!vertices)
        return nullptr;
    Mesh* mesh = Mesh::create(vertices, count, Mesh::ptTriangles, vertexLayout());
    zyr_free(vertices);
    return mesh;
}
}  // namespace obj_loader
