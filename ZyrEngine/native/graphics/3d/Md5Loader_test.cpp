/*
 * Runs the MD5 mesh and animation loaders on small hand-made texts and checks what they build, log
 * and refuse. The tests write their text to a private temporary folder, load it from disk and
 * compare bones, vertices or frames with values worked out by hand. Mesh tests go through the
 * fixture's load(), which shares one bone array and joint count between calls and keeps the meshes
 * until TearDown releases them; a loaded animation is released by its own test. Refusal tests
 * mainly alter one detail of a good text, so the expected error has a single cause.
 */
#include "graphics/3d/Md5Loader.h"

#include "graphics/3d/Anim.h"
#include "graphics/3d/Bone.h"
#include "graphics/3d/Md5TestFiles.h"
#include "graphics/render/MT/MeshMT.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/RenderTestFixture.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Mirrors the loader's vertex byte for byte: 3 + 2 + 3 + 4 + 4 floats are 64 bytes, the stride.
// Buffer contents are copied straight into it, so the field order and sizes must follow the
// offsets in Md5Loader.h.
struct SkinnedVertex
{
    float position[3];
    float texCoord[2];
    float normal[3];
    float boneIndices[4];
    float boneWeights[4];
};

// The length of `want` decides how many floats are read, so `got` must point to at least that
// many.
void expectMd5Near(const float* got, const std::vector<float>& want, const std::string& what)
{
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5) << what << " component " << i;
}

class Md5LoaderTest : public zyr_test::RenderTest
{
protected:
    Md5LoaderTest()
    {
        mViewWidth = 16;
        mViewHeight = 16;
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        // Process id, suite and test name together keep tests that run at the same time out of
        // each other's files.
        mFolder = std::filesystem::temp_directory_path() /
                  ("zyr_md5_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::create_directories(mFolder);
    }
    void TearDown() override
    {
        // Meshes go before the base fixture is torn down, and the folder goes last.
        for (Mesh* mesh : mMade)
            mesh->release();
        RenderTest::TearDown();
        std::filesystem::remove_all(mFolder);
    }

    std::string write(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path at = mFolder / name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a loader opens it. Writing the same name again replaces the old content.
        std::ofstream(at, std::ios::binary) << text;
        return at.string();
    }

    // `room` may not exceed 32, the size of mBones. Bones are not cleared between calls, so
    // entries a load leaves alone still show the previous one.
    Mesh* load(const std::string& text, uint32_t room = 32)
    {
        // A value no test file announces, so a count the loader failed to set would show.
        mJointCount = 1234;
        Mesh* mesh = md5_loader::loadMesh(write("hero.md5mesh", text).c_str(), file::stNone, mBones, room, mJointCount);
        if (mesh)
            mMade.push_back(mesh);
        return mesh;
    }

    // The vertex count comes from the buffer's byte length, which lets a test check it against the
    // mesh's own count. A mesh without a buffer gives an empty list.
    static std::vector<SkinnedVertex> verticesOf(Mesh* mesh)
    {
        const mtl::BufferRef& buffer = static_cast<MeshMT*>(mesh)->vertexBuffer();
        std::vector<SkinnedVertex> vertices(buffer ? buffer->length() / sizeof(SkinnedVertex) : 0);
        if (buffer)
            std::memcpy(vertices.data(), buffer->contents(), vertices.size() * sizeof(SkinnedVertex));
        return vertices;
    }

    // Here the count comes from the mesh, and the indices are read as 16-bit values.
    static std::vector<uint16_t> indicesOf(Mesh* mesh)
    {
        const mtl::BufferRef& buffer = static_cast<MeshMT*>(mesh)->indexBuffer();
        std::vector<uint16_t> indices(buffer ? mesh->getIndexCount() : 0);
        if (buffer)
            std::memcpy(indices.data(), buffer->contents(), indices.size() * sizeof(uint16_t));
        return indices;
    }

    std::filesystem::path mFolder;
    std::vector<Mesh*> mMade;
    Bone mBones[32];
    uint32_t mJointCount = 0;
};

TEST_F(Md5LoaderTest, AMeshBecomesOneIndexedSkinnedMeshWithItsBindPose)
{
    Mesh* mesh = load(md5_test::mesh());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mJointCount, 3u);
    EXPECT_EQ(mesh->getStatus(), Mesh::stOk);
    EXPECT_EQ(mesh->getIndexCount(), 6u);
    EXPECT_EQ(mesh->getPrimitiveCount(), 2u);
    EXPECT_EQ(mesh->getVertexLayout().stride, 64);

    // The joints composed into model space: the arm's turn moves the hand.
    EXPECT_EQ(std::string(mBones[0].name.c_str()), "\"root\"");
    EXPECT_EQ(mBones[0].parent, -1);
    EXPECT_EQ(mBones[2].parent, 1);
    expectMd5Near(mBones[1].position, {1, 0, 0}, "arm");
    // The root's derived w is -1: the composed quaternions carry its sign.
    expectMd5Near(mBones[1].orientation, {0, 0, -0.7071068f, 0.7071068f}, "arm");
    // The arm's -90 degrees turn the hand's offset (1, 0, 0) into (0, -1, 0); added to the arm's
    // (1, 0, 0) that gives (1, -1, 0).
    expectMd5Near(mBones[2].position, {1, -1, 0}, "hand");
    // The hand's own derived w is -1 as well, which flips the sign of the arm's quaternion once
    // more.
    expectMd5Near(mBones[2].orientation, {0, 0, 0.7071068f, -0.7071068f}, "hand");
    EXPECT_STREQ(mBones[3].name.c_str(), "");

    // Corners sharing position and data are joined; the bone data follows
    // each output vertex from the corner it came from.
    const std::vector<SkinnedVertex> vertices = verticesOf(mesh);
    const std::vector<uint16_t> indices = indicesOf(mesh);
    // Must stop the test on failure, since corner() below indexes this list unchecked.
    ASSERT_EQ(indices.size(), 6u);
    EXPECT_EQ(vertices.size(), mesh->getVertexCount());
    // The triangles 0 1 2 and 2 1 3 lie in one plane and face the same way, so their shared
    // corners 1 and 2 join: six corners, four vertices.
    EXPECT_EQ(vertices.size(), 4u);
    auto corner = [&](size_t i) -> const SkinnedVertex& { return vertices.at(indices[i]); };
    expectMd5Near(corner(0).position, {0, 0, 0}, "corner 0");
    expectMd5Near(corner(0).boneIndices, {0, 0, 0, 0}, "corner 0");
    expectMd5Near(corner(0).boneWeights, {1, 0, 0, 0}, "corner 0");
    expectMd5Near(corner(4).position, {1, 0, 0}, "corner 4");
    expectMd5Near(corner(4).boneIndices, {1, 0, 0, 0}, "corner 4");
    // Five weights: the first four kept; the one below the threshold neither moves it nor counts.
    const SkinnedVertex& heavy = corner(5);
    // All five weights of bias 0.2 count here: 5 * 0.2 * (1, 1, 0). Weight positions are summed as
    // written, without the joint's transform. The sixth would add 0.0005 * 100 = 0.05, far beyond
    // the tolerance.
    expectMd5Near(heavy.position, {1, 1, 0}, "heavy");
    expectMd5Near(heavy.texCoord, {1, 1}, "heavy");
    expectMd5Near(heavy.boneIndices, {0, 1, 2, 0}, "heavy");
    // The four kept weights add up to 0.8; they are not scaled back to 1.
    expectMd5Near(heavy.boneWeights, {0.2f, 0.2f, 0.2f, 0.2f}, "heavy");
    // Either facing along z is accepted.
    for (const SkinnedVertex& v : vertices)
        EXPECT_NEAR(std::fabs(v.normal[2]), 1.0f, 1e-5);
    EXPECT_EQ(md5_test::countAtLevel(mLog, "[?]", "Mesh has more than 4 bones on vertex (5)!\n"), 1) << mLog.text();
    EXPECT_FALSE(mLog.contains("Couldn't mend"));
}

TEST_F(Md5LoaderTest, OnlyJointsWithRoomAndAHoldableParentBecomeBones)
{
    ASSERT_NE(load(md5_test::chainMesh(30)), nullptr);
    EXPECT_EQ(mJointCount, 30u);
    // Joint 24's parent is 23: the last bone. Joint 25's parent 24 is too deep.
    EXPECT_STREQ(mBones[24].name.c_str(), "\"j24\"");
    // Joint k sits k + 1 units along x, as the root is itself one unit out.
    expectMd5Near(mBones[24].position, {25, 0, 0}, "bone 24");
    EXPECT_STREQ(mBones[25].name.c_str(), "");
    EXPECT_EQ(mBones[25].parent, -1);

    // Without this reset, bone 2 would keep "j2" from the first load and the check for an empty
    // name would fail.
    for (Bone& bone : mBones)
        bone = Bone{};
    ASSERT_NE(load(md5_test::chainMesh(30), 2), nullptr);
    EXPECT_EQ(mJointCount, 30u);
    EXPECT_STREQ(mBones[1].name.c_str(), "\"j1\"");
    EXPECT_STREQ(mBones[2].name.c_str(), "");

    // Names are cut to 31 characters without a report.
    const std::string longName = "\"" + std::string(40, 'n') + "\"";
    ASSERT_NE(load(md5_test::replaced(md5_test::mesh(), "\"hand\"", longName)), nullptr);
    // The 42-character token, quotes included, fits the reader's limit of 63; the bone name keeps
    // the opening quote and 30 letters.
    EXPECT_EQ(std::string(mBones[2].name.c_str()), longName.substr(0, 31));
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(Md5LoaderTest, BrokenMeshFilesAreRefusedWithNothingLeft)
{
    const std::string good = md5_test::mesh();
    struct Case
    {
        std::string text;
        std::string message;
    };
    // The good file has 3 joints, 4 vertices, 2 triangles and 9 weights, so indices 3, 4, 2 and 9
    // are each the first one out of range. Vertex 3 with 7 weights from 3 on would need weight 9,
    // and a hand with parent 2 would be its own parent. replaced() returns the text unchanged when
    // its pattern is absent, so edits to Md5TestFiles.h must be matched here.
    const Case cases[] = {
        {md5_test::replaced(good, "MD5Version 10", "MD5Version 11"), "Error: bad model version\n"},
        {md5_test::replaced(good, "weight 3 0 0.2", "weight 3 3 0.2"), "Error: bad data in"},
        {md5_test::replaced(good, "weight 8 2", "weight 9 2"), "Error: bad data in"},
        {md5_test::replaced(good, "vert 3 ( 1 1 ) 3 6", "vert 3 ( 1 1 ) 3 7"), "Error: bad data in"},
        {md5_test::replaced(good, "vert 3 ( 1 1 ) 3 6", "vert 4 ( 1 1 ) 3 6"), "Error: bad data in"},
        {md5_test::replaced(good, "tri 1 2 1 3", "tri 1 2 1 4"), "Error: bad data in"},
        {md5_test::replaced(good, "tri 1 2 1 3", "tri 2 2 1 3"), "Error: bad data in"},
        {md5_test::replaced(good, "\t\"hand\"\t1", "\t\"hand\"\t2"), "Error: bad data in"},
        {md5_test::replaced(good, "\t\"hand\"\t1 ( 1 0 0 )", "\t\"hand\"\t1 ( 1 x 0 )"), "Error: bad data in"},
        {md5_test::replaced(good, "numverts 4", "numverts 4000000000"), "Error: bad data in"},
        {md5_test::replaced(good, "numtris 2", "numtris -2"), "Error: bad data in"},
        {good + md5_test::meshBlock(), "Error: bad data in"},
        {good.substr(0, good.size() - 2), "Error: bad data in"},
        {"MD5Version 10\nnumJoints 0\nnumMeshes 0\n", "Error: bad data in"},
    };
    for (const Case& c : cases)
    {
        mLog.clear();
        EXPECT_EQ(load(c.text), nullptr) << c.text;
        EXPECT_EQ(mLog.count(c.message), 1) << c.text << mLog.text();
        // The empty text matches any record, so this allows exactly one error per refused file,
        // whatever its wording.
        EXPECT_EQ(md5_test::countAtLevel(mLog, "[!!!ERROR!!!]", ""), 1) << c.text << mLog.text();
        // Counts live meshes: a half-built one left behind by the failed load would show here.
        EXPECT_EQ(Mesh::getNumMeshes(), 0u);
    }
    const std::string missing = (mFolder / "missing.md5mesh").string();
    uint32_t joints = 0;
    EXPECT_EQ(md5_loader::loadMesh(missing.c_str(), file::stNone, mBones, 32, joints), nullptr);
    EXPECT_EQ(mLog.count("Error: couldn't open '" + missing + "'!\n"), 1);
    // An empty file is reported just like a missing one.
    const std::string empty = write("empty.md5mesh", "");
    EXPECT_EQ(md5_loader::loadMesh(empty.c_str(), file::stNone, mBones, 32, joints), nullptr);
    EXPECT_EQ(mLog.count("Error: couldn't open '" + empty + "'!\n"), 1);
}

TEST_F(Md5LoaderTest, AnAnimationComposesEachFrameWithTheParents)
{
    Anim* anim = md5_loader::loadAnim(write("walk.md5anim", md5_test::anim()).c_str(), file::stNone, "walk");
    ASSERT_NE(anim, nullptr);
    EXPECT_STREQ(anim->getName(), "walk");
    EXPECT_EQ(anim->getFrameCount(), 3u);
    EXPECT_EQ(anim->getJointCount(), 2u);
    EXPECT_EQ(anim->getFrameRate(), 24u);  // whatever the file says
    // 3 frames at 24 per second; the file's 30 would give 0.1.
    EXPECT_FLOAT_EQ(anim->getDuration(), 0.125f);
    const JointTransform* f0 = anim->getFrame(0);
    expectMd5Near(f0[1].position, {1, 0, 0}, "frame 0 hand");
    // Root and hand both derive w = -1, and the product of the two is +1.
    expectMd5Near(f0[1].orientation, {0, 0, 0, 1}, "frame 0 hand");
    const JointTransform* f1 = anim->getFrame(1);
    // Frame 1 supplies "2 0.7071068": the first replaces the root's x, the second its
    // orientation's z, from which w = -sqrt(1 - 0.5) follows.
    expectMd5Near(f1[0].position, {2, 0, 0}, "frame 1 root");
    expectMd5Near(f1[0].orientation, {0, 0, 0.7071068f, -0.7071068f}, "frame 1 root");
    // The root's -90 degrees about z turn the hand's offset to -y.
    expectMd5Near(f1[1].position, {2, -1, 0}, "frame 1 hand");
    expectMd5Near(f1[1].orientation, {0, 0, -0.7071068f, 0.7071068f}, "frame 1 hand");
    // The root is at x = 4 without a turn, so the hand's unit offset lands at 5.
    expectMd5Near(anim->getFrame(2)[1].position, {5, 0, 0}, "frame 2 hand");
    anim->release();
}

TEST_F(Md5LoaderTest, BrokenAnimationFilesAreRefused)
{
    const std::string good = md5_test::anim();
    struct Case
    {
        std::string text;
        std::string message;
    };
    std::string manyJoints = md5_test::replaced(good, "numJoints 2", "numJoints 25");
    // Two kinds of refusal: text that breaks its own counts is bad data, while a zero frame rate
    // or a bare version line gets as far as creating the animation and fails there. Hand flags of
    // 1 with start 2 ask for a third component where only two are announced.
    const Case cases[] = {
        {md5_test::replaced(good, "MD5Version 10", "MD5Version 11"), "Error: bad animation version\n"},
        {md5_test::replaced(good, "frame 2 {", "frame 3 {"), "Error: bad data in"},
        {md5_test::replaced(good, "\"root\"\t-1", "\"root\"\t1"), "Error: bad data in"},
        {md5_test::replaced(good, "\"hand\"\t0 0 2", "\"hand\"\t0 1 2"), "Error: bad data in"},
        {md5_test::replaced(good, "\"hand\"\t0 0 2", "\"hand\"\t0 0 -1"), "Error: bad data in"},
        {md5_test::replaced(good, "( 1 0 0 ) ( 0 0 0 )\n}", "( 1 0 0 )\n}"), "Error: bad data in"},
        {md5_test::anim("0"), "Fail to create anim! Param is invalid!\n"},
        {md5_test::replaced(good, "numFrames 3", "numFrames 0"), "Error: bad data in"},
        {"MD5Version 10\n", "Fail to create anim! Param is invalid!\n"},
    };
    for (const Case& c : cases)
    {
        mLog.clear();
        EXPECT_EQ(md5_loader::loadAnim(write("bad.md5anim", c.text).c_str(), file::stNone, "bad"), nullptr) << c.text;
        EXPECT_EQ(mLog.count(c.message), 1) << c.text << mLog.text();
        EXPECT_EQ(md5_test::countAtLevel(mLog, "[!!!ERROR!!!]", ""), 1) << c.text << mLog.text();
    }
    const std::string missing = (mFolder / "missing.md5anim").string();
    EXPECT_EQ(md5_loader::loadAnim(missing.c_str(), file::stNone, "x"), nullptr);
    // This message starts with a small "error", unlike the mesh loader's.
    EXPECT_EQ(mLog.count("error: couldn't open '" + missing + "'!\n"), 1);
}
}  // namespace
