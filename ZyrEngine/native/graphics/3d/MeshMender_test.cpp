/*
 * Runs MeshMender on small hand-made triangle meshes and checks which corners end up sharing a
 * vertex and what normals, tangents and binormals they get. Each mesh is written as a list of
 * corners, turned into vertices and indices by soupOf, and passed through mend, which works on a
 * copy so that the input stays for comparison. expectMendedFrom then checks the rules common to
 * mended meshes, while the tests add exact counts, indices and directions. The last test covers
 * index lists that must be refused.
 */
#include "graphics/3d/MeshMender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using MenderVertex = MeshMender::Vertex;

struct Corner
{
    float x, y, z, u, v;
};

// One input vertex per corner, as the skinned-mesh loader gives them.
struct Soup
{
    std::vector<MenderVertex> vertices;
    std::vector<uint32_t> indices;
};

Soup soupOf(const std::vector<Corner>& corners)
{
    Soup soup;
    for (const Corner& c : corners)
    {
        // The index is taken before the push, so corner i refers to vertex i and no two corners
        // share a vertex at the start.
        soup.indices.push_back(uint32_t(soup.vertices.size()));
        // The empty braces zero the frame vectors, so unit lengths found later can only come from
        // the mender.
        soup.vertices.push_back(MenderVertex{{c.x, c.y, c.z}, {}, c.u, c.v, {}, {}});
    }
    return soup;
}

float dot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void expectNear3(const float* actual, float x, float y, float z, const std::string& what)
{
    EXPECT_NEAR(actual[0], x, 1e-5f) << what;
    EXPECT_NEAR(actual[1], y, 1e-5f) << what;
    EXPECT_NEAR(actual[2], z, 1e-5f) << what;
}

// What every mended mesh must hold: each corner keeps its triangle slot and
// its input's position and texture coordinates, the map leads back to such
// an input, and the frame at every vertex is orthonormal.
void expectMendedFrom(const Soup& input, const Soup& output, const std::vector<uint32_t>& map, const std::string& what)
{
    // ASSERT leaves only this function, so the caller goes on after a failure here. The size and
    // range checks come before the lookups they guard.
    ASSERT_EQ(output.indices.size(), input.indices.size()) << what;
    ASSERT_EQ(map.size(), output.vertices.size()) << what;
    for (size_t c = 0; c < input.indices.size(); ++c)
    {
        ASSERT_LT(output.indices[c], output.vertices.size()) << what;
        const MenderVertex& made = output.vertices[output.indices[c]];
        const MenderVertex& from = input.vertices[input.indices[c]];
        ASSERT_LT(map[output.indices[c]], input.vertices.size()) << what;
        // An output corner has two sources: the input vertex its own triangle slot named, and the
        // one the map gives. After a join they can differ: in the flat quad, corner 3 came from
        // input 3 but its vertex maps to input 0. Both must agree with the output in position and
        // texture coordinates.
        const MenderVertex& mapped = input.vertices[map[output.indices[c]]];
        for (const MenderVertex* source : {&from, &mapped})
        {
            EXPECT_EQ(std::vector<float>(made.pos, made.pos + 3), std::vector<float>(source->pos, source->pos + 3))
                << what << " corner " << c;
            EXPECT_EQ(made.s, source->s) << what << " corner " << c;
            EXPECT_EQ(made.t, source->t) << what << " corner " << c;
        }
    }
    for (const MenderVertex& v : output.vertices)
    {
        EXPECT_NEAR(dot3(v.normal, v.normal), 1.0f, 1e-5f) << what;
        EXPECT_NEAR(dot3(v.tangent, v.tangent), 1.0f, 1e-5f) << what;
        EXPECT_NEAR(dot3(v.binormal, v.binormal), 1.0f, 1e-5f) << what;
        EXPECT_NEAR(dot3(v.normal, v.tangent), 0.0f, 1e-5f) << what;
        EXPECT_NEAR(dot3(v.normal, v.binormal), 0.0f, 1e-5f) << what;
        EXPECT_NEAR(dot3(v.tangent, v.binormal), 0.0f, 1e-5f) << what;
    }
}

struct Mended
{
    Soup soup;
    std::vector<uint32_t> map;
};

Mended mend(const Soup& input, const MeshMender::Settings& settings = {})
{
    Mended result{input, {}};
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(MeshMender().mend(result.soup.vertices, result.soup.indices, result.map, settings));
    return result;
}

// The unit square in z = 0 as two triangles, u along x and v along y.
const std::vector<Corner> kFlatQuad = {
    {0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 0, 0, 0, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1},
};

// Triangle (0,0,0) (1,0,0) (0,1,0) with normal +z and a second one on the
// edge along y, folded so that the normals are `degrees` apart; the second
// one's texture is unfolded along its side.
std::vector<Corner> fold(float degrees)
{
    // The second face's normal is (0, 1, 0) x (dx, 0, dz) = (dz, 0, -dx). At 60 degrees dx = -0.5
    // and dz = 0.866, so it is (0.866, 0, 0.5), whose dot product with +z is 0.5, the cosine of 60
    // degrees.
    const float a = degrees * 3.14159265358979f / 180.0f;
    // A right angle uses exact numbers: the cosine of the rounded float angle isn't quite zero and
    // would put the case slightly to one side of 90 degrees.
    const float dx = degrees == 90 ? 0.0f : -std::cos(a);
    const float dz = degrees == 90 ? 1.0f : std::sin(a);
    return {
        {0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {0, 0, 0, 0, 0}, {0, 1, 0, 0, 1}, {dx, 0, dz, -1, 0},
    };
}

TEST(MeshMender, SharedCornersJoinOrSplitByTheCreaseLimits)
{
    struct Case
    {
        std::string name;
        std::vector<Corner> corners;
        size_t vertices;
    };
    // The counts follow from six corners with two positions common to both triangles: joining both
    // pairs leaves 4 vertices, keeping them apart leaves 6. The fold of exactly 90 degrees must
    // still join.
    const Case cases[] = {
        {"flat quad", kFlatQuad, 4},
        {"fold of 60 degrees", fold(60), 4},
        {"fold of 90 degrees", fold(90), 4},
        {"fold of 120 degrees", fold(120), 6},
        // Same positions, other texture coordinates: smoothed but kept apart.
        {"texture seam",
         {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 0, 0, 0.5f, 0}, {1, 1, 0, 0.5f, 1}, {0, 1, 0, 0, 1}},
         6},
        // Texture mirrored across the shared edge: tangents oppose.
        {"mirrored texture",
         {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {0, 0, 0, 0, 0}, {0, 1, 0, 0, 1}, {-1, 0, 0, 1, 0}},
         6},
        // No texture directions at all: any frame around the normal.
        {"flat texture",
         {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 1, 0, 0, 0}},
         4},
    };
    for (const Case& c : cases)
    {
        const Soup input = soupOf(c.corners);
        const Mended out = mend(input);
        EXPECT_EQ(out.soup.vertices.size(), c.vertices) << c.name;
        expectMendedFrom(input, out.soup, out.map, c.name);
    }
}

TEST(MeshMender, AFlatTexturedQuadGetsTheTextureFrame)
{
    const Soup input = soupOf(kFlatQuad);
    const Mended out = mend(input);
    ASSERT_EQ(out.soup.vertices.size(), 4u);
    // Corners 3 and 4 repeat corners 0 and 2 and take over their vertices; corner 5 becomes the
    // fourth vertex. The map names input vertices, hence 5 and not 3 in its last entry.
    EXPECT_EQ(out.soup.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(out.map, (std::vector<uint32_t>{0, 1, 2, 5}));
    for (const MenderVertex& v : out.soup.vertices)
    {
        expectNear3(v.normal, 0, 0, 1, "normal");
        expectNear3(v.tangent, 1, 0, 0, "tangent");
        expectNear3(v.binormal, 0, 1, 0, "binormal");
    }
}

TEST(MeshMender, NormalsAverageTheSmoothedFacesByArea)
{
    // A face of area 2 with normal +z and one of area 0.5 with normal +x
    // meet at right angles along the y axis.
    const Soup input =
        soupOf({{0, 0, 0, 0, 0}, {4, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {0, 0, 0, 0, 0}, {0, 1, 0, 0, 1}, {0, 0, 1, -1, 0}});
    struct Case
    {
        float weight;
        float x, z;
    };
    const float r = 1.0f / std::sqrt(2.0f);
    // With full weight the sum is 2 * (0, 0, 1) + 0.5 * (1, 0, 0), of length sqrt(4.25) = 2.06,
    // which gives about (0.243, 0, 0.970). With weight 0 both faces count alike and give (0.707,
    // 0, 0.707).
    const float len = std::sqrt(0.25f + 4.0f);
    const Case cases[] = {{1.0f, 0.5f / len, 2.0f / len}, {0.0f, r, r}};
    for (const Case& c : cases)
    {
        MeshMender::Settings settings;
        settings.weightNormalsByArea = c.weight;
        const Mended out = mend(input, settings);
        const std::string what = "weight " + std::to_string(c.weight);
        expectMendedFrom(input, out.soup, out.map, what);
        // Corner 0 lies on the shared edge, corner 1 only on the large face.
        expectNear3(out.soup.vertices[out.soup.indices[0]].normal, c.x, 0, c.z, what);
        expectNear3(out.soup.vertices[out.soup.indices[1]].normal, 0, 0, 1, what);
        expectNear3(out.soup.vertices[out.soup.indices[5]].normal, 1, 0, 0, what);
    }
}

TEST(MeshMender, FoldsPastTheLimitKeepTheirFaceNormals)
{
    const Soup input = soupOf(fold(120));
    const Mended out = mend(input);
    const float s = std::sin(120.0f * 3.14159265358979f / 180.0f);
    for (uint32_t c = 0; c < 3; ++c)
        expectNear3(out.soup.vertices[out.soup.indices[c]].normal, 0, 0, 1, "first face");
    for (uint32_t c = 3; c < 6; ++c)
        expectNear3(out.soup.vertices[out.soup.indices[c]].normal, s, 0, -0.5f, "second face");

    const Mended joined = mend(soupOf(fold(60)));
    const float h = std::sqrt(3.0f) / 2.0f;
    // Both faces have area 0.5, so area weighting changes nothing: (0, 0, 1) + (0.866, 0, 0.5) has
    // length sqrt(3) and gives (0.5, 0, 0.866).
    const float len = std::sqrt(h * h + 1.5f * 1.5f);
    expectNear3(joined.soup.vertices[joined.soup.indices[0]].normal, h / len, 0, 1.5f / len, "shared corner");
}

TEST(MeshMender, MirroredTexturesSplitTheTangentsOnly)
{
    const Soup input =
        soupOf({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {0, 0, 0, 0, 0}, {0, 1, 0, 0, 1}, {-1, 0, 0, 1, 0}});
    const Mended out = mend(input);
    for (uint32_t c = 0; c < 6; ++c)
    {
        const MenderVertex& v = out.soup.vertices[out.soup.indices[c]];
        const std::string what = "corner " + std::to_string(c);
        expectNear3(v.normal, 0, 0, 1, what);
        // In the second triangle u grows towards -x while v still grows along +y, so only the
        // tangent changes sign; averaging the two tangents would cancel them to zero.
        expectNear3(v.tangent, c < 3 ? 1.0f : -1.0f, 0, 0, what);
        expectNear3(v.binormal, 0, 1, 0, what);
    }
}

TEST(MeshMender, SharedInputVerticesSplitWhereTheirCornersDiffer)
{
    // Two faces 120 degrees apart naming the same two edge vertices.
    const std::vector<Corner> corners = fold(120);
    Soup input;
    for (uint32_t i : {0u, 1u, 2u, 5u})
        input.vertices.push_back(
            MenderVertex{{corners[i].x, corners[i].y, corners[i].z}, {}, corners[i].u, corners[i].v, {}, {}});
    input.indices = {0, 1, 2, 0, 2, 3};
    const Mended out = mend(input);
    EXPECT_EQ(out.soup.vertices.size(), 6u);
    // Input vertices 0 and 2 each appear twice: four vertices grow to six, and the map leads both
    // copies back to the one they came from.
    EXPECT_EQ(out.map, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    expectMendedFrom(input, out.soup, out.map, "shared input");
}

TEST(MeshMender, BrokenIndexListsAreRefusedUntouched)
{
    const Soup quad = soupOf(kFlatQuad);
    // A count that isn't a multiple of three, an index one past the six vertices, and the largest
    // 32-bit index.
    const std::vector<std::vector<uint32_t>> cases = {
        {0, 1, 2, 3},
        {0, 1, 6},
        {0, 1, 0xFFFFFFFFu},
    };
    for (const std::vector<uint32_t>& indices : cases)
    {
        std::vector<MenderVertex> vertices = quad.vertices;
        std::vector<uint32_t> kept = indices;
        std::vector<uint32_t> map;
        EXPECT_FALSE(MeshMender().mend(vertices, kept, map));
        EXPECT_EQ(kept, indices);
        EXPECT_EQ(vertices.size(), quad.vertices.size());
        EXPECT_TRUE(map.empty());
    }
}
}  // namespace
