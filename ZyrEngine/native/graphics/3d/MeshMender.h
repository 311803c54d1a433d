#pragma once

#include <cstdint>
#include <vector>

// Per-vertex normals, tangents and binormals for a triangle list. Corners
// that share a position are smoothed together while their faces stay within
// the crease limits; corners that end up with different data become
// separate vertices, equal ones are joined, and the triangles are re-indexed.
// Normals are always computed from the faces (input normals are ignored),
// input vertices that share a position are smoothed across as one (existing
// splits are not respected), and texture wrapping is left as it is.
class MeshMender
{
public:
    struct Vertex
    {
        float pos[3];
        float normal[3];
        float s;
        float t;
        float tangent[3];
        float binormal[3];
    };

    struct Settings
    {
        // Smallest cosine between two faces' directions that are still
        // smoothed together: 0 smooths edges up to 90 degrees.
        float minNormalsCreaseCosAngle = 0.0f;
        float minTangentsCreaseCosAngle = 0.0f;
        float minBinormalsCreaseCosAngle = 0.0f;
        // 0: every face counts alike; 1: a face counts by its area.
        float weightNormalsByArea = 1.0f;
    };

    // Rewrites `vertices` and `indices` (three per triangle, triangle order
    // kept) and fills `indexMap` with, for every output vertex, the input
    // vertex it was made from. False, with the lists unchanged, when the
    // index list is not whole triangles or names a vertex that is not there.
    bool mend(std::vector<Vertex>& vertices, std::vector<uint32_t>& indices, std::vector<uint32_t>& indexMap,
              const Settings& settings) const;
    // With the default settings.
    bool mend(std::vector<Vertex>& vertices, std::vector<uint32_t>& indices, std::vector<uint32_t>& indexMap) const
    {
        return mend(vertices, indices, indexMap, Settings{});
    }
};

// Whether two faces' unit directions may be averaged: their cosine reaches
// the limit.
struct CanSmoothChecker
{
    float minCosAngle;
    bool operator()(const float* a, const float* b) const
    {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] >= minCosAngle;
    }
};
struct CanSmoothNormalsChecker : CanSmoothChecker
{
};
struct CanSmoothTangentsChecker : CanSmoothChecker
{
};
struct CanSmoothBinormalsChecker : CanSmoothChecker
{
};
