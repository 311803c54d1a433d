/*
 * Tests the shader table, the pipeline keys of the Metal back end and the behaviour of shaders
 * inside a running frame. The registry tests work through a fixture that remembers the shaders it
 * made and releases them at the end. The key test needs no renderer and compares descriptors
 * alone. The frame tests open a frame with a small render target bound, then check pipeline reuse,
 * late failure of a missing function, and uniform uploads into the view's shared buffer.
 */
#include "graphics/render/Shader.h"

#include "graphics/2d/SSI/SSISpriteDefault.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/MT/ShaderMT.h"
#include "graphics/render/RenderTestFixture.h"
#include "graphics/render/Texture.h"
#include "testing/NumberedName.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
using zyr_test::RenderTest;
using zyr_test::SmallFrameTest;

// Our own shaders beside the five the renderer's start made.
class ShaderRegistryTest : public RenderTest
{
protected:
    // Set in the constructor because GoogleTest runs it before SetUp, where the base fixture can
    // then see the flag.
    ShaderRegistryTest() { mMakeView = false; }

    // Releases our shaders ahead of the base teardown, since a shader still listed when the
    // subsystem stops is logged as not released and removed by force.
    void TearDown() override
    {
        for (Shader* shader : mMade)
            shader->release();
        RenderTest::TearDown();
    }

    Shader* make(const std::string& name)
    {
        Shader* shader = Shader::createShader(name.c_str());
        // Refused names give null and are not recorded, so tests can try bad names without any
        // cleanup.
        if (shader)
            mMade.push_back(shader);
        return shader;
    }

    // Holds one reference per shader. A test that gives up a shader itself must take it out of
    // here first.
    std::vector<Shader*> mMade;
};

TEST_F(ShaderRegistryTest, NamesAreUniqueAndShorterThan32Characters)
{
    const uint32_t before = Shader::getNumShaders();
    EXPECT_NE(make(std::string(31, 'a')), nullptr);
    EXPECT_EQ(make(std::string(32, 'b')), nullptr);
    EXPECT_EQ(make(""), nullptr);
    // Called directly, because a std::string cannot be built from null. With the 32 b's and the
    // empty name this makes the three invalid names counted below.
    EXPECT_EQ(Shader::createShader(nullptr), nullptr);
    EXPECT_EQ(mLog.count("Fail to create shader! Shader name is invalid!\n"), 3);

    // The later name goes in first, so apple has to be inserted ahead of zebra and both must still
    // be found by the binary search.
    Shader* zebra = make("zebra");
    Shader* apple = make("apple");
    EXPECT_EQ(make("apple"), nullptr);
    EXPECT_EQ(mLog.count("Fail to create shader! Shader with name 'apple' already exist!\n"), 1);
    EXPECT_EQ(Shader::find("apple"), apple);
    EXPECT_EQ(Shader::find("zebra"), zebra);
    EXPECT_EQ(Shader::find("sprite"), SSISpriteDefault::getShader());
    EXPECT_EQ(Shader::find(""), nullptr);
    // Three creations succeeded: the 31 a's, zebra and apple.
    EXPECT_EQ(Shader::getNumShaders(), before + 3);
}

TEST_F(ShaderRegistryTest, The33rdShaderIsRefusedAndTheLastReleaseUnregisters)
{
    // The table already holds the renderer's own shaders, so the loop fills up to the limit
    // instead of making 32. The number in the name is the count before the creation, which makes
    // the 32nd shader s31.
    while (Shader::getNumShaders() < Shader::kMaxShaders)
        ASSERT_NE(make(zyr_test::numberedName("s", Shader::getNumShaders())), nullptr);
    EXPECT_EQ(make("one_too_many"), nullptr);
    EXPECT_EQ(mLog.count("Fail to create shader! Max number of  shaders reached!\n"), 1);

    Shader* last = mMade.back();
    // Taken out before the release, or TearDown would release it a second time.
    mMade.pop_back();
    last->release();
    EXPECT_EQ(Shader::find("s31"), nullptr);
    EXPECT_NE(make("fits_again"), nullptr);
}

TEST_F(ShaderRegistryTest, WithoutTheSubsystemNothingIsCreatedAndLeftoversAreReported)
{
    make("left_over");
    mMade.clear();  // the shutdown removes it
    Render::shutdown();
    // The count of 1 also shows that the renderer gave back its own shaders before the table was
    // checked for leftovers.
    EXPECT_EQ(mLog.count("Not all shaders released while shutdown: 1\n"), 1);
    // The shutdown cleared the create hook, and that is tested before the name or the free space.
    EXPECT_EQ(Shader::createShader("late"), nullptr);
    EXPECT_EQ(mLog.count("Fail to create shader! Shader subsystem not initialized!\n"), 1);
}

TEST(ShaderPipelineKey, EveryBlendModeStencilAndMaskStateHasItsOwnKey)
{
    using mtl::BlendFactor;
    // Columns are source RGB, source alpha, destination RGB and destination alpha. The last row
    // differs from the sixth in the destination alpha factor alone, so a key that drops that field
    // makes the two collide.
    const BlendFactor rows[][4] = {
        {BlendFactor::SourceAlpha, BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha,
         BlendFactor::OneMinusSourceAlpha},
        {BlendFactor::SourceAlpha, BlendFactor::SourceAlpha, BlendFactor::One, BlendFactor::One},
        {BlendFactor::One, BlendFactor::One, BlendFactor::Zero, BlendFactor::Zero},
        {BlendFactor::Zero, BlendFactor::One, BlendFactor::Zero, BlendFactor::Zero},
        {BlendFactor::Zero, BlendFactor::DestinationColor, BlendFactor::Zero, BlendFactor::Zero},
        // Destination alpha factors (8, 9) overflow three-bit fields.
        {BlendFactor::DestinationAlpha, BlendFactor::DestinationAlpha, BlendFactor::OneMinusDestinationAlpha,
         BlendFactor::OneMinusDestinationAlpha},
        {BlendFactor::DestinationAlpha, BlendFactor::DestinationAlpha, BlendFactor::One, BlendFactor::One},
        {BlendFactor::DestinationAlpha, BlendFactor::DestinationAlpha, BlendFactor::OneMinusDestinationAlpha,
         BlendFactor::SourceAlpha},
    };
    std::set<uint32_t> keys;
    int states = 0;
    for (const auto& row : rows)
        for (bool stencil : {false, true})
            for (uint32_t mask : {uint32_t(mtl::ColorWriteMaskAll), uint32_t(mtl::ColorWriteMaskAlpha)})
            {
                mtl::RenderPipelineDescriptor d;
                d.colorAttachment0.sourceRGBBlendFactor = row[0];
                d.colorAttachment0.sourceAlphaBlendFactor = row[1];
                d.colorAttachment0.destinationRGBBlendFactor = row[2];
                d.colorAttachment0.destinationAlphaBlendFactor = row[3];
                d.colorAttachment0.writeMask = mask;
                d.stencilAttachmentPixelFormat = stencil ? mtl::PixelFormat::Stencil8 : mtl::PixelFormat::Invalid;
                keys.insert(ShaderMT::pipelineKey(d));
                ++states;
            }
    // 8 rows, 2 stencil settings and 2 masks give 32 descriptors. The set drops duplicates, so its
    // size reaches 32 only if no two keys are equal.
    EXPECT_EQ(keys.size(), size_t(states));
}

class ShaderFrameTest : public SmallFrameTest
{
protected:
    // A frame drawing into a fresh render target, nothing bound yet.
    void SetUp() override
    {
        SmallFrameTest::SetUp();
        beginFrame();
        mTarget = Texture::createRT("shader_target");
        Texture::setRTSizePolicy(mTarget, Texture::rtFixedSize, 16, 16);
        // With a fixed size the reference sides are not read, so zeros do. This call gives the
        // target its 16x16 backing, which must happen before it is bound.
        Texture::updateRTSize(mTarget, 0, 0, nullptr);
        Render::get()->setRenderTarget(mTarget, true, nullptr);
    }

    void TearDown() override
    {
        // The frame is closed first, as the target is still bound for drawing until then.
        endFrame();
        mTarget->release();
        SmallFrameTest::TearDown();
    }

    Texture* mTarget = nullptr;
};

TEST_F(ShaderFrameTest, OnePipelineStatePerBlendStateReusedOnReturn)
{
    Render* render = Render::get();
    auto* sprite = static_cast<ShaderMT*>(SSISpriteDefault::getShader());
    // Earlier use may already have built the state for mode 0, so the first apply adds one state
    // or none, which the last check allows for.
    const uint32_t before = sprite->getNumPipelineStates();
    render->applyBlendMode(0);
    ASSERT_TRUE(render->setShader(sprite, nullptr));
    const uint32_t afterFirst = sprite->getNumPipelineStates();
    render->applyBlendMode(1);
    EXPECT_EQ(render->getBoundShader(), nullptr);  // the new factors need a new state
    ASSERT_TRUE(render->setShader(sprite, nullptr));
    EXPECT_EQ(sprite->getNumPipelineStates(), afterFirst + 1);
    render->applyBlendMode(0);
    ASSERT_TRUE(render->setShader(sprite, nullptr));
    // Going back to mode 0 finds the cached state, so the count stays where mode 1 left it.
    EXPECT_EQ(sprite->getNumPipelineStates(), afterFirst + 1);
    EXPECT_LE(afterFirst, before + 1);
}

TEST_F(ShaderFrameTest, AMissingFunctionFailsAtTheFirstApply)
{
    // The program arguments are function names here, not source text, and their sizes are passed
    // as 0. Creation only logs the missing function and leaves the status at stOk; the error
    // appears when the first apply builds the pipeline state.
    Shader* broken = Shader::create("broken", "vertexSprite", 0, "noSuchFunction", 0,
                                    SpriteShaderInfo::spriteVertexLayout(), nullptr, 0);
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->getStatus(), Shader::stOk);
    EXPECT_EQ(Shader::find("broken"), broken);
    EXPECT_EQ(mLog.count("Failed create shader 'broken', mVertextFunction(<Function: vertexSprite, vertex>), "
                         "mFragmentFunction((null))"),
              1);

    EXPECT_FALSE(Render::get()->setShader(broken, nullptr));
    EXPECT_EQ(broken->getStatus(), Shader::stApiError);
    EXPECT_EQ(mLog.count("Failed to create pipeline state, error "), 1);
    EXPECT_EQ(mAsserts.countExpression("Metal API error!"), 1);
    EXPECT_EQ(Render::get()->getBoundShader(), nullptr);
    broken->release();
}

TEST_F(ShaderFrameTest, UniformsGoToTheSharedBufferAtAlignedOffsets)
{
    Shader* shader = SSISpriteDefault::getShader();
    const float one = 1.5f;
    const Matrix4 matrix = Matrix4::zero();
    const int32_t ints[3] = {7, 8, 9};
    const int64_t start = mView->writeDataToCommonBuffer(&one, 0);
    // A write of zero bytes moves nothing and returns the running offset, so the difference of two
    // calls is what an upload between them used.
    auto next = [&] { return mView->writeDataToCommonBuffer(&one, 0) - start; };

    struct Case
    {
        int32_t handle;
        int32_t type;
        const void* data;
        bool ok;
        int64_t advance;  // bytes the running offset moves, 16-byte aligned
    };
    // The 4-byte float and the 12-byte utInt3 both round up to 16, while the 64 bytes of a matrix
    // are already a multiple of 16.
    const Case cases[] = {
        {1, Shader::utFloat, &one, true, 16},      {1, Shader::utMatrix4, &matrix, true, 64},
        {0, Shader::utInt3, ints, true, 16},       {0, Shader::utTextureUnit, ints, true, 0},  // ignored
        {-1, Shader::utMatrix4, &matrix, true, 0},                                             // no handle
    };
    for (const Case& c : cases)
    {
        const int64_t before = next();
        EXPECT_EQ(shader->setUniformData(c.handle, c.data, c.type, 1, false), c.ok) << c.type;
        EXPECT_EQ(next() - before, c.advance) << c.type;
    }
    // Ignored types and negative handles must pass without an assert, unlike the two refused types
    // that follow.
    EXPECT_EQ(mAsserts.count(), 0u);

    EXPECT_FALSE(shader->setUniformData(1, &matrix, Shader::utRefused, 1, false));
    // 12 is one past utInt4, the last uniform type.
    EXPECT_FALSE(shader->setUniformData(1, &matrix, 12, 1, false));
    EXPECT_EQ(mAsserts.countExpression("0"), 2);

    // The matrix really landed: the bytes at its offset are the matrix.
    const int64_t at = mView->writeDataToCommonBuffer(&matrix, 0);
    // The probe above gave the offset where this upload must land. The bytes compared are the
    // three ints, 12 in all, sent with the fragment flag set.
    ASSERT_TRUE(shader->setUniformData(1, ints, Shader::utInt3, 1, true));
    EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(mView->storedCommonBuffer()->contents()) + at, ints, 12), 0);
}

TEST_F(ShaderFrameTest, AFullSharedBufferRefusesTheUploadAndTheBufferGrowsForALaterFrame)
{
    const size_t length = mView->storedCommonBuffer()->length();
    // The filler runs from the present offset to 64 bytes before the end. The test expects a
    // 64-byte matrix to be refused from there on.
    std::vector<uint8_t> filler(length - 64 - size_t(mView->writeDataToCommonBuffer(&length, 0)));
    ASSERT_GE(mView->writeDataToCommonBuffer(filler.data(), filler.size()), 0);
    const Matrix4 matrix;
    EXPECT_FALSE(SSISpriteDefault::getShader()->setUniformData(1, &matrix, Shader::utMatrix4, 1, false));

    // The default info's draw is skipped and its set forgotten, so the next draw sets it again.
    SSISpriteDefault* info = SSISpriteDefault::obtain();
    EXPECT_FALSE(info->apply(nullptr, &matrix, nullptr));
    EXPECT_EQ(Render::get()->getBoundShader(), nullptr);
    info->release();

    // Three frames later this slot's buffer is back, twice as large.
    endFrame();
    // The first two frames are closed again. The third stays open, so that its buffer can be
    // examined and TearDown's endFrame has a frame to close.
    for (int i = 0; i < 3; ++i)
    {
        beginFrame();
        if (i < 2)
            endFrame();
    }
    EXPECT_EQ(mView->storedCommonBuffer()->length(), 2 * length);
}
}  // namespace
