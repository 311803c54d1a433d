#include "graphics/render/Mesh.h"

#include "graphics/2d/SSI/SSISpriteDefault.h"
#include "graphics/render/MT/MeshMT.h"
#include "graphics/render/RenderTestFixture.h"
#include "graphics/render/Texture.h"

#include <cstring>
#include <vector>

namespace
{
using zyr_test::RenderTest;
using zyr_test::SmallFrameTest;

const VertexLayout& layout2D()
{
    return SpriteShaderInfo::positionVertexLayout();
}

class MeshTest : public RenderTest
{
protected:
    MeshTest()
    {
        mViewWidth = 64;
        mViewHeight = 48;
    }
    void TearDown() override
    {
        for (Mesh* mesh : mMade)
            mesh->release();
        RenderTest::TearDown();
    }
    Mesh* keep(Mesh* mesh)
    {
        if (mesh)
            mMade.push_back(mesh);
        return mesh;
    }
    std::vector<Mesh*> mMade;
};

TEST_F(MeshTest, ElementCountsFollowThePrimitiveRules)
{
    const std::vector<float> points(2 * 8, 1.0f);
    struct Case
    {
        int32_t primitive;
        uint32_t vertices;
        int32_t status;
        uint32_t primitives;
    };
    const Case cases[] = {
        {Mesh::ptTriangles, 7, Mesh::stInvalidParam, 0},
        {Mesh::ptTriangles, 6, Mesh::stOk, 2},
        {Mesh::ptTriangleStrip, 2, Mesh::stInvalidParam, 0},
        {Mesh::ptTriangleStrip, 5, Mesh::stOk, 3},
        {Mesh::ptLines, 3, Mesh::stInvalidParam, 0},
        {Mesh::ptLines, 4, Mesh::stOk, 2},
        {Mesh::ptLineStrip, 0, Mesh::stInvalidParam, 0},
        {Mesh::ptLineStrip, 4, Mesh::stOk, 3},
        {Mesh::ptPoints, 5, Mesh::stOk, 5},
        {Mesh::ptTriangleFan, 6, Mesh::stUnsupported, 0},
        {Mesh::ptLineLoop, 6, Mesh::stUnsupported, 0},
    };
    for (const Case& c : cases)
    {
        auto* mesh = static_cast<MeshMT*>(keep(Mesh::create(points.data(), c.vertices, c.primitive, layout2D())));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getStatus(), c.status) << c.primitive << " x " << c.vertices;
        EXPECT_EQ(mesh->getPrimitiveCount(), c.primitives) << c.primitive << " x " << c.vertices;
        EXPECT_EQ(mesh->vertexBuffer() != nullptr, c.status == Mesh::stOk) << c.primitive << " x " << c.vertices;
    }
    EXPECT_EQ(mAsserts.countExpression("0"), 6);
}

TEST_F(MeshTest, TheBoundingBoxCoversThePositions)
{
    const float flat[] = {0, 0, 10, 0, 0, 5};
    Mesh* mesh = keep(Mesh::create(flat, 3, Mesh::ptTriangles, layout2D()));
    EXPECT_EQ(std::vector<float>(mesh->getBoundingSize(), mesh->getBoundingSize() + 3), (std::vector<float>{10, 5, 0}));
    EXPECT_EQ(std::vector<float>(mesh->getBoundingMin(), mesh->getBoundingMin() + 3), (std::vector<float>{0, 0, 0}));

    // Three components, with a texture coordinate first in the vertex.
    const VertexLayout::Attribute attributes[] = {{VertexLayout::usTexCoord, 2, VertexLayout::ctFloat, 0},
                                                  {VertexLayout::usPosition, 3, VertexLayout::ctFloat, 8}};
    const VertexLayout spatial = VertexLayout::make(20, attributes, 2);
    const float deep[] = {9, 9, -1, 2, 3, 9, 9, 4, -2, 7, 9, 9, 0, 0, 0};
    mesh = keep(Mesh::create(deep, 3, Mesh::ptTriangles, spatial));
    EXPECT_EQ(std::vector<float>(mesh->getBoundingSize(), mesh->getBoundingSize() + 3), (std::vector<float>{5, 4, 7}));
    EXPECT_EQ(std::vector<float>(mesh->getBoundingMin(), mesh->getBoundingMin() + 3), (std::vector<float>{-1, -2, 0}));

    const VertexLayout::Attribute bytes[] = {{VertexLayout::usPosition, 2, VertexLayout::ctUnsignedByte, 0}};
    keep(Mesh::create(flat, 3, Mesh::ptTriangles, VertexLayout::make(8, bytes, 1)));
    EXPECT_EQ(mAsserts.countExpression("Position attribute has unsupported component type!"), 1);
}

TEST_F(MeshTest, IndicesAreWidenedTo16BitsAndGivenOnce)
{
    const float flat[] = {0, 0, 10, 0, 0, 5, 10, 5};
    const uint8_t narrow[] = {1, 2, 3, 0, 1, 255};
    auto* mesh =
        static_cast<MeshMT*>(keep(Mesh::create(flat, 4, Mesh::ptTriangles, layout2D(), narrow, 6, Mesh::itUInt8)));
    ASSERT_EQ(mesh->getStatus(), Mesh::stOk);
    EXPECT_EQ(mesh->getIndexCount(), 6u);
    EXPECT_EQ(mesh->getPrimitiveCount(), 2u);
    ASSERT_NE(mesh->indexBuffer(), nullptr);
    const uint16_t wide[] = {1, 2, 3, 0, 1, 255};
    ASSERT_EQ(mesh->indexBuffer()->length(), sizeof(wide));
    EXPECT_EQ(std::memcmp(mesh->indexBuffer()->contents(), wide, sizeof(wide)), 0);

    // Index count 4 breaks the triangle rule; a bad index type is refused.
    const uint16_t four[] = {0, 1, 2, 3};
    EXPECT_EQ(keep(Mesh::create(flat, 4, Mesh::ptTriangles, layout2D(), four, 4, Mesh::itUInt16))->getStatus(),
              Mesh::stInvalidParam);
    EXPECT_EQ(keep(Mesh::create(flat, 4, Mesh::ptTriangles, layout2D(), four, 3, 2))->getStatus(),
              Mesh::stInvalidParam);
    EXPECT_EQ(keep(Mesh::create(flat, 4, Mesh::ptTriangles, layout2D(), nullptr, 3, 1))->getStatus(),
              Mesh::stInvalidParam);
}

TEST_F(MeshTest, The129thMeshIsRefusedAndLeftoversAreRemovedAtShutdown)
{
    while (Mesh::getNumMeshes() < Mesh::kMaxMeshes)
        ASSERT_NE(keep(Mesh::createMesh()), nullptr);
    EXPECT_EQ(Mesh::createMesh(), nullptr);
    EXPECT_EQ(mLog.count("Fail to create mesh! Max number of meshes reached!\n"), 1);

    mMade.pop_back() /* left for the shutdown */;
    for (Mesh* mesh : mMade)
        mesh->release();
    mMade.clear();
    EXPECT_EQ(Mesh::getNumMeshes(), 1u);
    Render::shutdown();
    EXPECT_EQ(mLog.count("Not all meshes released while shutdown: 1\n"), 1);
    EXPECT_EQ(Mesh::getNumMeshes(), 0u);
    EXPECT_EQ(Mesh::createMesh(), nullptr);
    EXPECT_EQ(mLog.count("Fail to create mesh! Mesh subsystem not initialized!\n"), 1);
}

TEST(MeshInit, AnyRendererButMetalIsFatal)
{
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            Mesh::init();
        },
        "Fail to initialize Mesh subsystem! Unsupported render API detected!");
}

class MeshDrawTest : public SmallFrameTest
{
};

TEST_F(MeshDrawTest, ClientVerticesDrawWithTheBoundShaderButNeverAsLoopsOrFans)
{
    beginFrame();
    Render* render = Render::get();
    Texture* target = render->getMainRT();
    Texture::updateRTSize(target, 0, 0, nullptr);
    render->setRenderTarget(target, true, nullptr);
    const float vertices[3 * 8] = {};
    EXPECT_FALSE(Mesh::drawClientVertices(vertices, 3, Mesh::ptTriangles));  // no shader bound

    Texture* white = Texture::create(Texture::fmt8888, 1, 1, 0xFFFFFFFFu, "white");
    render->setTexture(white, 0);
    render->applyBlendMode(0);
    SSISpriteDefault* info = SSISpriteDefault::obtain();
    const Matrix4 projection;
    ASSERT_TRUE(info->apply(nullptr, &projection, vertices));
    const int64_t before = mView->writeDataToCommonBuffer(vertices, 0);
    EXPECT_FALSE(Mesh::drawClientVertices(vertices, 3, Mesh::ptLineLoop));
    EXPECT_FALSE(Mesh::drawClientVertices(vertices, 3, Mesh::ptTriangleFan));
    EXPECT_EQ(mView->writeDataToCommonBuffer(vertices, 0), before);  // nothing copied
    EXPECT_TRUE(Mesh::drawClientVertices(vertices, 3, Mesh::ptTriangles));
    EXPECT_EQ(mView->writeDataToCommonBuffer(vertices, 0), before + 96);  // 3 x the 32-byte stride
    info->release();
    endFrame();
    white->release();
}
}  // namespace
