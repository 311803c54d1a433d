/*
 * Runs small OBJ texts through the line reader and the mesh loader and checks the lines, vertices
 * and log messages that come out. The reader tests work on strings in memory. The loader tests go
 * through the fixture: a text is written to a temporary file, loaded, noted for release at
 * teardown, and its vertex buffer is copied back as plain structs. Refused texts must give null,
 * their message once, and no mesh left alive.
 */
#include "graphics/3d/ObjLoader.h"

#include "core/Memory.h"
#include "graphics/render/MT/MeshMT.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/RenderTestFixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Must match the loader's output byte for byte, as verticesOf() copies the buffer straight into
// it: 3 + 2 + 3 floats are 32 bytes, which puts texCoord at 12 and normal at 20.
struct Vertex
{
    float position[3];
    float texCoord[2];
    float normal[3];
};

// readLine() moves `cursor` forward itself, so the loop needs no step of its own and ends on the
// first false. The buffer is reused, hence the copy into a string per line.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    const char* cursor = text.data();
    char line[obj_loader::kMaxLineLength + 1];
    while (obj_loader::readLine(cursor, text.data() + text.size(), line))
        lines.emplace_back(line);
    return lines;
}

TEST(ObjLineReader, SplitsOnLineEndsAndSkipsTheirRuns)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> lines;
    };
    // Blank lines vanish, because a run of carriage returns and line feeds in any mix counts as
    // one break: "one\n\n\r\n\rtwo" gives two lines, not five. Empty text gives no line, and a
    // last line without a line end still counts.
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\ntwo\n", {"one", "two"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\n\n\r\n\rtwo", {"one", "two"}},
        {"v 1 2 3\r\rf 1/1/1", {"v 1 2 3", "f 1/1/1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linesOf(c.text), c.lines) << c.text;
}

TEST(ObjLineReader, ALongLineGoesOnAsALineOfItsOwn)
{
    // The head fills the buffer exactly. With "bcd" behind it the 514 characters come back as 511
    // and 3. With a line feed right behind it, the same call has to skip that line feed, or an
    // empty line would turn up before "next".
    const std::string head(obj_loader::kMaxLineLength, 'a');
    EXPECT_EQ(linesOf(head + "bcd\nnext"), (std::vector<std::string>{head, "bcd", "next"}));
    EXPECT_EQ(linesOf(head + "\nnext"), (std::vector<std::string>{head, "next"}));
}

// Files are written to a folder of their own and read through the storage
// that takes paths as they are.
class ObjLoaderTest : public zyr_test::RenderTest
{
protected:
    ObjLoaderTest()
    {
        mViewWidth = 16;
        mViewHeight = 16;
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        // Process id, suite and test name keep tests that run at the same time from overwriting
        // each other's model.obj.
        mFolder = std::filesystem::temp_directory_path() /
                  ("zyr_obj_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::create_directories(mFolder);
    }
    // The meshes are released while the base fixture is still up, and the folder goes last.
    void TearDown() override
    {
        for (Mesh* mesh : mMade)
            mesh->release();
        RenderTest::TearDown();
        std::filesystem::remove_all(mFolder);
    }

    // The stream is a temporary, so it is flushed and closed at the end of its statement, before
    // the path is handed to a reader. Binary mode keeps "\r\n" and "\n" as the test wrote them.
    std::string write(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path at = mFolder / name;
        std::ofstream(at, std::ios::binary) << text;
        return at.string();
    }

    // A further call in the same test overwrites the same file. The path string lives until
    // loadMesh() returns, so its c_str() stays valid. Null results are not noted, which leaves
    // teardown nothing to release for refused texts.
    Mesh* load(const std::string& text)
    {
        Mesh* mesh = obj_loader::loadMesh(write("model.obj", text).c_str(), file::stNone);
        if (mesh)
            mMade.push_back(mesh);
        return mesh;
    }

    // The cast holds only while the renderer under test makes MeshMT objects. The vertex count is
    // the buffer's length over 32, so 36 vertices need 1152 bytes; a mesh without a buffer gives
    // an empty vector.
    static std::vector<Vertex> verticesOf(Mesh* mesh)
    {
        const mtl::BufferRef& buffer = static_cast<MeshMT*>(mesh)->vertexBuffer();
        std::vector<Vertex> vertices(buffer ? buffer->length() / sizeof(Vertex) : 0);
        if (buffer)
            std::memcpy(vertices.data(), buffer->contents(), vertices.size() * sizeof(Vertex));
        return vertices;
    }

    std::filesystem::path mFolder;
    std::vector<Mesh*> mMade;
};

// The unit cube from (0, 0, 0) to (1, 1, 1), two triangles per side.
const char* const kCube = "# cube\n"
                          "mtllib cube.mtl\n"
                          "o Cube\n"
                          "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                          "vt 0 0 0\nvt 1 0 0\nvt 1 0.25 0\nvt 0 1 0\n"
                          "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn -1 0 0\nvn 1 0 0\n"
                          "g sides\nusemtl metal\ns off\n"
                          "f 1/1/1 4/4/1 3/3/1\nf 1/1/1 3/3/1 2/2/1\n"
                          "f 5/1/2 6/2/2 7/3/2\nf 5/1/2 7/3/2 8/4/2\n"
                          "f 1/1/3 2/2/3 6/3/3\nf 1/1/3 6/3/3 5/4/3\n"
                          "f 4/1/4 8/2/4 7/3/4\nf 4/1/4 7/3/4 3/4/4\n"
                          "f 1/1/5 5/2/5 8/3/5\nf 1/1/5 8/3/5 4/4/5\n"
                          "f 2/1/6 3/2/6 7/3/6\nf 2/1/6 7/3/6 6/4/6\n";

TEST_F(ObjLoaderTest, TheCubeBecomesThirtySixTurnedVertices)
{
    Mesh* mesh = load(kCube);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getStatus(), Mesh::stOk);
    // Twelve faces of three corners give 36 vertices, although the cube has only 8 positions:
    // nothing is shared, so there are no indices.
    EXPECT_EQ(mesh->getVertexCount(), 36u);
    EXPECT_EQ(mesh->getPrimitiveCount(), 12u);
    EXPECT_EQ(mesh->getIndexCount(), 0u);
    EXPECT_EQ(mesh->getPrimitiveType(), Mesh::ptTriangles);

    const VertexLayout& layout = mesh->getVertexLayout();
    EXPECT_EQ(layout.stride, 32);
    ASSERT_EQ(layout.attributeCount, 2);
    EXPECT_EQ(layout.attributes[0].usage, VertexLayout::usPosition);
    EXPECT_EQ(layout.attributes[0].components, 3);
    EXPECT_EQ(layout.attributes[0].offset, 0);
    EXPECT_EQ(layout.attributes[1].usage, VertexLayout::usTexCoord);
    EXPECT_EQ(layout.attributes[1].components, 2);
    EXPECT_EQ(layout.attributes[1].offset, 12);
    EXPECT_EQ(layout.usageMask, 3);

    // (x, y, z) becomes (z, y, -x): the box spans z from -1 to 0.
    EXPECT_EQ(std::vector<float>(mesh->getBoundingSize(), mesh->getBoundingSize() + 3), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(std::vector<float>(mesh->getBoundingMin(), mesh->getBoundingMin() + 3), (std::vector<float>{0, 0, -1}));

    // The second face "1/1/1 3/3/1 2/2/1" in reverse: corner 2, then 3, then 1.
    const std::vector<Vertex> vertices = verticesOf(mesh);
    ASSERT_EQ(vertices.size(), 36u);
    // Triangle n starts at vertex 3n, so the second face starts at 3 with its last corner,
    // "2/2/1". Position 2, (1, 0, 0), turns into (0, 0, -1), and texture v 0 flips to 1.
    const Vertex& fromTwo = vertices[3];
    EXPECT_EQ(std::vector<float>(fromTwo.position, fromTwo.position + 3), (std::vector<float>{0, 0, -1}));
    EXPECT_EQ(std::vector<float>(fromTwo.texCoord, fromTwo.texCoord + 2), (std::vector<float>{1, 1}));
    EXPECT_EQ(std::vector<float>(fromTwo.normal, fromTwo.normal + 3), (std::vector<float>{0, 0, -1}));
    // Corner "3/3/1" has texture v 0.25, which becomes 1 - 0.25 = 0.75. A value other than 0 or 1
    // shows that v is flipped and not merely swapped with another corner's.
    const Vertex& fromThree = vertices[4];
    EXPECT_EQ(std::vector<float>(fromThree.position, fromThree.position + 3), (std::vector<float>{0, 1, -1}));
    EXPECT_EQ(std::vector<float>(fromThree.texCoord, fromThree.texCoord + 2), (std::vector<float>{1, 0.75f}));
    const Vertex& fromOne = vertices[5];
    EXPECT_EQ(std::vector<float>(fromOne.position, fromOne.position + 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(std::vector<float>(fromOne.texCoord, fromOne.texCoord + 2), (std::vector<float>{0, 1}));
    // Normals are kept as read, not turned with the positions.
    const Vertex& right = vertices[33];
    // Vertex 33 opens the twelfth triangle and comes from corner "6/4/6", whose normal is (1, 0,
    // 0). Turned like a position it would read (0, 0, -1).
    EXPECT_EQ(std::vector<float>(right.normal, right.normal + 3), (std::vector<float>{1, 0, 0}));
    EXPECT_FALSE(mLog.contains("Couldn't"));
}

TEST_F(ObjLoaderTest, FacesTakeTheirFirstThreeCornersAndRecordsAnyOrder)
{
    // A quad face gives one triangle; records may follow the faces naming them.
    Mesh* mesh = load("f 1/1/1 2/1/1 3/1/1 4/1/1\r\n"
                      "v 0 0 0\r\nv 2 0 0\r\nv 2 3 0\r\nv 0 3 0\r\n"
                      "vt 0.5 0.5 0\r\nvn 0 0 1\r\n");
    ASSERT_NE(mesh, nullptr);
    // Splitting the quad into two triangles would give 6 vertices here; the fourth corner is
    // dropped instead.
    EXPECT_EQ(mesh->getVertexCount(), 3u);
    const std::vector<Vertex> vertices = verticesOf(mesh);
    ASSERT_EQ(vertices.size(), 3u);
    // Reversal puts the third corner first: (2, 3, 0) turns into (0, 3, -2).
    EXPECT_EQ(std::vector<float>(vertices[0].position, vertices[0].position + 3), (std::vector<float>{0, 3, -2}));
    EXPECT_EQ(std::vector<float>(vertices[2].position, vertices[2].position + 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(std::vector<float>(vertices[1].normal, vertices[1].normal + 3), (std::vector<float>{0, 0, 1}));
}

TEST_F(ObjLoaderTest, MalformedFilesAreRefusedWithTheirMessage)
{
    // Three positions, two texture coordinates and one normal, so 3/2/1 holds the highest number
    // allowed in each place. The cases below go past one of the three limits at a time.
    const std::string records = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0 0\nvt 1 1 0\nvn 0 0 1\n";
    struct Case
    {
        std::string text;
        std::string message;
    };
    // The case with 99999 has a good first face, yet the whole file is refused: no partial mesh is
    // returned. Records without a face end in a message of their own, "Couldn't read data!".
    const Case cases[] = {
        {"v 1 2\nvt 0 0 0\nvn 0 0 1\nf 1/1/1 1/1/1 1/1/1\n", "Couldn't read position data!\n"},
        {"v 1 2 3\nvt 0 0 0\nvn 0 x 1\nf 1/1/1 1/1/1 1/1/1\n", "Couldn't read normal data!\n"},
        {"v 1 2 3\nvt 0.5 0.5\nvn 0 0 1\nf 1/1/1 1/1/1 1/1/1\n", "Couldn't read texture coords data!\n"},
        {records + "f 1//1 2//1 3//1\n", "Couldn't read faces data!\n"},
        {records + "f 1 2 3\n", "Couldn't read faces data!\n"},
        {records + "f 1/1/1 2/2/1\n", "Couldn't read faces data!\n"},
        // Numbers count from 1 up to the file's records; relative ones are refused.
        {records + "f 0/1/1 2/2/1 3/1/1\n", "Couldn't read faces data!\n"},
        {records + "f 1/1/1 2/2/1 4/1/1\n", "Couldn't read faces data!\n"},
        {records + "f 1/1/1 2/3/1 3/1/1\n", "Couldn't read faces data!\n"},
        {records + "f 1/1/1 2/2/1 3/1/2\n", "Couldn't read faces data!\n"},
        {records + "f -1/-1/-1 -2/-2/-1 -3/-1/-1\n", "Couldn't read faces data!\n"},
        {records + "f 1/1/1 2/2/1 3/1/1\nf 1/1/1 2/2/1 99999/1/1\n", "Couldn't read faces data!\n"},
        {"f 1/1/1 1/1/1 1/1/1\n", "Couldn't read faces data!\n"},
        {records, "Couldn't read data!\n"},
    };
    for (const Case& c : cases)
    {
        // The counts below are per case, so the lines of the case before must go first.
        mLog.clear();
        EXPECT_EQ(load(c.text), nullptr) << c.text;
        EXPECT_EQ(mLog.count(c.message), 1) << c.text << mLog.text();
        // Together with the count above, this shows that the expected message is the sole
        // complaint and no second failure is logged after it.
        EXPECT_EQ(mLog.count("Couldn't"), 1) << c.text << mLog.text();
        EXPECT_EQ(Mesh::getNumMeshes(), 0u) << c.text;
    }
}

// A file that exists but holds no bytes is reported just like a missing one, with the path in the
// message.
TEST_F(ObjLoaderTest, MissingAndEmptyFilesCannotBeOpened)
{
    const std::string missing = (mFolder / "missing.obj").string();
    EXPECT_EQ(obj_loader::loadMesh(missing.c_str(), file::stNone), nullptr);
    EXPECT_EQ(mLog.count("Error: couldn't open '" + missing + "'!\n"), 1);

    const std::string empty = write("empty.obj", "");
    EXPECT_EQ(obj_loader::loadMesh(empty.c_str(), file::stNone), nullptr);
    EXPECT_EQ(mLog.count("Error: couldn't open '" + empty + "'!\n"), 1);
    EXPECT_EQ(Mesh::getNumMeshes(), 0u);
}
}  // namespace
