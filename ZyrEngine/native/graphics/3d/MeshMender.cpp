#include "graphics/3d/MeshMender.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

namespace
{
struct Vec3
{
    float x = 0, y = 0, z = 0;
};

Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(Vec3 a, float k)
{
    return {a.x * k, a.y * k, a.z * k};
}
float dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(Vec3 a)
{
    return std::sqrt(dot(a, a));
}
Vec3 load(const float* p)
{
    return {p[0], p[1], p[2]};
}
void store(Vec3 v, float* out)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The unit vector, or zero for a vector too short to have a direction.
Vec3 normalized(Vec3 a)
{
    const float l = length(a);
    return l > 1e-20f ? a * (1.0f / l) : Vec3{};
}

// One triangle's unit directions and the weight its normal counts with.
struct Face
{
    Vec3 normal, tangent, binormal;
    float weight = 0;
};

Face faceOf(const MeshMender::Vertex& a, const MeshMender::Vertex& b, const MeshMender::Vertex& c, float areaWeight)
{
    const Vec3 e1 = load(b.pos) - load(a.pos);
    const Vec3 e2 = load(c.pos) - load(a.pos);
    const Vec3 n = cross(e1, e2);
    Face face;
    face.normal = normalized(n);
    face.weight = (1.0f - areaWeight) + areaWeight * 0.5f * length(n);
    // Tangent and binormal follow u and v across the triangle.
    const float du1 = b.s - a.s, dv1 = b.t - a.t;
    const float du2 = c.s - a.s, dv2 = c.t - a.t;
    const float det = du1 * dv2 - du2 * dv1;
    if (std::fabs(det) > 1e-20f)
    {
        face.tangent = normalized((e1 * dv2 - e2 * dv1) * (1.0f / det));
        face.binormal = normalized((e2 * du1 - e1 * du2) * (1.0f / det));
    }
    return face;
}

// A position as a sortable key; -0 and +0 are the same position.
using PositionKey = std::array<uint32_t, 3>;
PositionKey keyOf(const float* pos)
{
    PositionKey key;
    for (int i = 0; i < 3; ++i)
    {
        const float value = pos[i] + 0.0f;
        std::memcpy(&key[size_t(i)], &value, sizeof(value));
    }
    return key;
}

// Any unit vector at right angles to `n` (zero when n is).
Vec3 perpendicular(Vec3 n)
{
    const Vec3 axis = std::fabs(n.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    return normalized(cross(axis, n));
}

// An orthonormal frame around the smoothed normal, keeping the binormal on
// the side the faces give it.
void orthogonalize(Vec3& n, Vec3& t, Vec3& b)
{
    n = normalized(n);
    t = normalized(t - n * dot(t, n));
    if (length(t) == 0.0f)
        t = perpendicular(n);
    const Vec3 side = cross(n, t);
    b = dot(side, b) < 0.0f ? side * -1.0f : side;
}

struct Corner
{
    Vec3 normal, tangent, binormal;
};

// Smooths every corner of one group of corners at the same position. Each
// corner gathers the faces of the group its own face may be smoothed with.
void smoothGroup(const uint32_t* group, size_t count, const std::vector<Face>& faces,
                 const MeshMender::Settings& settings, std::vector<Corner>& corners)
{
    const CanSmoothNormalsChecker normals{{settings.minNormalsCreaseCosAngle}};
    const CanSmoothTangentsChecker tangents{{settings.minTangentsCreaseCosAngle}};
    const CanSmoothBinormalsChecker binormals{{settings.minBinormalsCreaseCosAngle}};
    for (size_t i = 0; i < count; ++i)
    {
        const Face& own = faces[group[i] / 3];
        Corner sum;
        uint32_t lastFace = UINT32_MAX;
        for (size_t j = 0; j < count; ++j)
        {
            // A degenerate face may touch the position with several corners.
            const uint32_t faceIndex = group[j] / 3;
            if (faceIndex == lastFace)
                continue;
            lastFace = faceIndex;
            const Face& other = faces[faceIndex];
            if (!normals(&own.normal.x, &other.normal.x))
                continue;
            sum.normal = sum.normal + other.normal * other.weight;
            if (tangents(&own.tangent.x, &other.tangent.x))
                sum.tangent = sum.tangent + other.tangent * other.weight;
            if (binormals(&own.binormal.x, &other.binormal.x))
                sum.binormal = sum.binormal + other.binormal * other.weight;
        }
        orthogonalize(sum.normal, sum.tangent, sum.binormal);
        corners[group[i]] = sum;
    }
}

using VertexKey = std::array<uint32_t, sizeof(MeshMender::Vertex) / sizeof(float)>;
VertexKey keyOf(const MeshMender::Vertex& v)
{
    VertexKey key;
    std::memcpy(key.data(), &v, sizeof(v));
    return key;
}
}  // namespace

bool MeshMender::mend(std::vector<Vertex>& vertices, std::vector<uint32_t>& indices, std::vector<uint32_t>& indexMap,
                      const Settings& settings) const
{
    if (indices.size() % 3 != 0)
        return false;
    for (uint32_t index : indices)
        if (index >= vertices.size())
            return false;

    std::vector<Face> faces(indices.size() / 3);
    for (size_t f = 0; f < faces.size(); ++f)
        faces[f] = faceOf(vertices[indices[f * 3]], vertices[indices[f * 3 + 1]], vertices[indices[f * 3 + 2]],
                          settings.weightNormalsByArea);

    // Corners sorted by position, then by their own number.
    std::vector<uint32_t> order(indices.size());
    std::vector<PositionKey> positions(indices.size());
    for (uint32_t c = 0; c < order.size(); ++c)
    {
        order[c] = c;
        positions[c] = keyOf(vertices[indices[c]].pos);
    }
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return positions[a] != positions[b] ? positions[a] < positions[b] : a < b;
    });
    std::vector<Corner> corners(indices.size());
    for (size_t start = 0; start < order.size();)
    {
        size_t end = start + 1;
        while (end < order.size() && positions[order[end]] == positions[order[start]])
            ++end;
        smoothGroup(order.data() + start, end - start, faces, settings, corners);
        start = end;
    }

    // Corners with equal data share one output vertex, numbered in corner order.
    std::vector<Vertex> out;
    std::vector<uint32_t> outIndices(indices.size());
    std::vector<uint32_t> outMap;
    std::map<VertexKey, uint32_t> seen;
    for (size_t c = 0; c < indices.size(); ++c)
    {
        Vertex v = vertices[indices[c]];
        store(corners[c].normal, v.normal);
        store(corners[c].tangent, v.tangent);
        store(corners[c].binormal, v.binormal);
        const auto [at, added] = seen.emplace(keyOf(v), uint32_t(out.size()));
        if (added)
        {
            out.push_back(v);
            outMap.push_back(indices[c]);
        }
        outIndices[c] = at->second;
    }
    vertices.swap(out);
    indices.swap(outIndices);
    indexMap.swap(outMap);
    return true;
}
