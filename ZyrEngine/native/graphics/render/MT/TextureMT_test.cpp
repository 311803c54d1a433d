#include "graphics/render/MT/TextureMT.h"

#include "graphics/render/RenderTestFixture.h"

#include <vector>

namespace
{
// A Metal texture outside the registry, so images of any format reach the
// storage creation as a loader hands them over.
class LoadedTexture : public TextureMT
{
public:
    LoadedTexture() : TextureMT("loaded") {}
    ~LoadedTexture() override = default;
    using TextureMT::createImpl;
};

using TextureMTTest = zyr_test::RenderTest;

TEST_F(TextureMTTest, CompressedImagesNeedPowerOfTwoSides)
{
    std::vector<uint8_t> bytes(128 * 128 / 2);
    LoadedTexture odd;
    odd.createImpl(Texture::fmtPVRTC4, 100, 100, bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(odd.getStatus(), Texture::stSizeNotPowerOfTwo);
    EXPECT_EQ(odd.getMTLTexture(), nullptr);
    EXPECT_EQ(odd.getFormat(), Texture::fmtNone);

    LoadedTexture square;
    square.createImpl(Texture::fmtPVRTC4, 128, 128, bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(square.getStatus(), Texture::stOk);
    ASSERT_NE(square.getMTLTexture(), nullptr);
    EXPECT_EQ(square.getMTLTexture()->pixelFormat(), mtl::PixelFormat::PVRTC_RGBA_4BPP);
    EXPECT_FALSE(square.update(0, 0, 4, 4, bytes.data()));  // compressed: no region updates
}

TEST_F(TextureMTTest, ATexelBufferShorterThanTheImageIsRefused)
{
    struct Case
    {
        int32_t format;
        uint32_t side;
        size_t bytes;
        int32_t status;
    };
    // Compressed levels hold at least 2 x 2 blocks of 8 bytes, however small the image.
    const Case cases[] = {
        {Texture::fmtPVRTC4, 64, 64 * 64 / 2 - 1, Texture::stInvalidParam},
        {Texture::fmtPVRTC4, 4, 4 * 4 / 2, Texture::stInvalidParam},
        {Texture::fmtPVRTC4, 4, 32, Texture::stOk},
        {Texture::fmtPVRTC2, 8, 31, Texture::stInvalidParam},
        {Texture::fmtPVRTC2, 8, 32, Texture::stOk},
        {Texture::fmt565, 4, 4 * 4 * 2 - 1, Texture::stInvalidParam},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes(c.bytes);
        LoadedTexture texture;
        texture.createImpl(c.format, c.side, c.side, bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(texture.getStatus(), c.status) << c.format << " " << c.side << " " << c.bytes;
        EXPECT_EQ(texture.getMTLTexture() != nullptr, c.status == Texture::stOk) << c.format << " " << c.side;
    }
}

TEST_F(TextureMTTest, FormatsMapToTheirMetalPixelFormats)
{
    EXPECT_EQ(TextureMT::pixelFormatOf(Texture::fmt8888), mtl::PixelFormat::RGBA8Unorm);
    EXPECT_EQ(uint32_t(TextureMT::pixelFormatOf(Texture::fmt4444)), 42u);
    EXPECT_EQ(uint32_t(TextureMT::pixelFormatOf(Texture::fmt565)), 40u);
    EXPECT_EQ(uint32_t(TextureMT::pixelFormatOf(Texture::fmtPVRTC2)), 164u);
    EXPECT_EQ(TextureMT::pixelFormatOf(Texture::fmtETC1), mtl::PixelFormat::Invalid);
    EXPECT_EQ(mAsserts.countExpression("Invalid format!"), 1);
}
}  // namespace
