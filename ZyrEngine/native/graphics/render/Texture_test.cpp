#include "graphics/render/Texture.h"

#include "graphics/render/MT/TextureMT.h"
#include "graphics/render/RenderTestFixture.h"

#include <cstring>
#include <thread>
#include <vector>

namespace
{
using zyr_test::RenderTest;

class TextureTest : public RenderTest
{
protected:
    std::vector<uint8_t> readBack(const Texture* texture, uint32_t bytesPerTexel)
    {
        const auto& mtlTexture = static_cast<const TextureMT*>(texture)->getMTLTexture();
        std::vector<uint8_t> out(size_t(texture->getWidth()) * texture->getHeight() * bytesPerTexel);
        EXPECT_TRUE(mtlTexture->getBytes(out.data(), texture->getWidth() * bytesPerTexel,
                                         mtl::Region::make2D(0, 0, texture->getWidth(), texture->getHeight())));
        return out;
    }
};

TEST_F(TextureTest, AnImageIsPaddedToPowersOfTwoWithZerosAndCountedInMemory)
{
    std::vector<uint8_t> image(100 * 60 * 4);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(1 + i % 251);
    Texture* texture = Texture::create(Texture::fmt8888, 100, 60, image.data(), uint32_t(image.size()), "ship");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getStatus(), Texture::stOk);
    EXPECT_EQ(texture->getWidth(), 128u);
    EXPECT_EQ(texture->getHeight(), 64u);
    EXPECT_EQ(Texture::getMemorySize(texture), 32768u);

    const std::vector<uint8_t> texels = readBack(texture, 4);
    for (uint32_t row = 0; row < 64; ++row)
        for (uint32_t column = 0; column < 128; ++column)
        {
            const uint8_t* got = &texels[(row * 128 + column) * 4];
            if (row < 60 && column < 100)
                ASSERT_EQ(0, memcmp(got, &image[(row * 100 + column) * 4], 4)) << row << "," << column;
            else
                ASSERT_EQ(got[0] | got[1] | got[2] | got[3], 0) << row << "," << column;
        }

    Texture* unformatted = Texture::createRT("rt_without_storage");
    Texture::_debugPrintAllTextures();
    EXPECT_TRUE(mLog.contains("texture name: 'ship', size: 128x64, texture mem size: 32768 \n"));
    EXPECT_TRUE(mLog.contains("texture name: 'rt_without_storage', size: 0x0, texture mem size: 0 \n"));
    EXPECT_EQ(Texture::getTotalMemory(), 32768u);
    EXPECT_TRUE(mLog.contains("total texture mem size: 32768\n"));
    unformatted->release();
    texture->release();
    EXPECT_EQ(Texture::find("ship"), nullptr);
}

TEST_F(TextureTest, NamesAreUniqueSortedAndGeneratedWhenMissing)
{
    Texture* first = Texture::create(Texture::fmt8888, 4, 4, 0u, "b_name");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Texture::create(Texture::fmt8888, 8, 8, 0u, "b_name"), nullptr);
    EXPECT_TRUE(mLog.contains("Fail to create texture! Texture with name 'b_name' already exist!\n"));
    EXPECT_EQ(Texture::find("b_name"), first);
    EXPECT_EQ(first->getWidth(), 4u);

    Texture* a = Texture::create(Texture::fmt8888, 4, 4, 0u, nullptr);
    Texture* b = Texture::create(Texture::fmt8888, 4, 4, 0u, "");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(a->getName()).rfind("_tex_", 0), 0u);
    EXPECT_EQ(std::string(b->getName()).rfind("_tex_", 0), 0u);
    EXPECT_STRNE(a->getName(), b->getName());

    EXPECT_EQ(Texture::createTexture(std::string(128, 'n').c_str()), nullptr);
    EXPECT_TRUE(mLog.contains("Fail to create texture! Texture name is invalid!\n"));

    // The registry is in byte order of names (the render targets included).
    for (uint32_t i = 1; i < Texture::getNumTextures(); ++i)
        EXPECT_LT(strcmp(Texture::getTexture(i - 1)->getName(), Texture::getTexture(i)->getName()), 0);
    EXPECT_EQ(Texture::getTexture(Texture::getNumTextures()), nullptr);
    EXPECT_EQ(mAsserts.countExpression("i < gTextures.size()"), 1);

    for (Texture* t : {first, a, b})
        t->release();
}

TEST_F(TextureTest, TexelSizeFormatAndSideProblemsGiveARegisteredTextureWithAStatus)
{
    struct Case
    {
        int32_t format;
        uint32_t width, height, bytes;
        int32_t status;
    };
    const Case cases[] = {
        {Texture::fmt8888, 16, 16, 16 * 16 * 4 - 1, Texture::stInvalidParam},  // one byte short
        {Texture::fmt565, 16, 16, 16 * 16 * 2, Texture::stOk},
        {Texture::fmtPVRTC4, 16, 16, 128, Texture::stInvalidFormat},
        {Texture::fmtDXT5, 16, 16, 256, Texture::stInvalidFormat},
        {15, 16, 16, 0, Texture::stInvalidFormat},
        {-1, 16, 16, 0, Texture::stInvalidFormat},
        // 65536 x 65536 x 4 wraps to 0 in 32 bits: refused before any allocation.
        {Texture::fmt8888, 65536, 65536, 0, Texture::stInvalidParam},
        {Texture::fmt8888, 8193, 1, 8193 * 4, Texture::stInvalidParam},
    };
    std::vector<uint8_t> texels(8193 * 4);
    for (const Case& c : cases)
    {
        Texture* texture = Texture::create(c.format, c.width, c.height, texels.data(), c.bytes, "case");
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getStatus(), c.status) << c.format << " " << c.width << "x" << c.height;
        EXPECT_EQ(Texture::find("case"), texture);
        if (c.status != Texture::stOk)
        {
            EXPECT_EQ(texture->getFormat(), Texture::fmtNone);
        }
        texture->release();
    }
    EXPECT_EQ(mLog.count("Invalid texels size while creating texture\n"), 1);
}

TEST_F(TextureTest, FillColoursFollowEachFormatsBitLayout)
{
    struct Case
    {
        int32_t format;
        uint32_t colour;
        std::vector<uint8_t> texel;  // as read back from the device
    };
    const Case cases[] = {
        {Texture::fmt8888, 0xffffffff, {255, 255, 255, 255}},
        {Texture::fmt8888, 0x80402010, {0x10, 0x20, 0x40, 0x80}},
        {Texture::fmt565, 0xff000000, {0, 0}},
        // B 0x40 >> 3 = 8, G 0x20 >> 2 = 8, R 0x18 >> 3 = 3: 0x4103
        {Texture::fmt565, 0x00402018, {0x03, 0x41}},
        // A 8, B 4, G 2, R 1
        {Texture::fmt4444, 0x80402010, {0x21, 0x84}},
        {Texture::fmt888, 0x00302010, {0x10, 0x20, 0x30, 255}},  // widened, alpha 255
        {Texture::fmt888, 0, {0, 0, 0, 255}},
    };
    for (const Case& c : cases)
    {
        Texture* texture = Texture::create(c.format, 32, 32, c.colour, "fill");
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->getStatus(), Texture::stOk);
        const auto bytes = readBack(texture, uint32_t(c.texel.size()));
        for (size_t i = 0; i < bytes.size(); i += c.texel.size())
            ASSERT_EQ(0, memcmp(&bytes[i], c.texel.data(), c.texel.size())) << c.format << " " << std::hex << c.colour;
        texture->release();
    }
    EXPECT_EQ(mLog.count("Fail to create texture with format rgb888, autoconverting to rgba8888...\n"), 2);
}

TEST_F(TextureTest, RenderTargetsFollowTheirSizePolicy)
{
    Texture* target = Texture::createRT("target");
    ASSERT_NE(target, nullptr);
    Vec2 coords(-1, -1);
    EXPECT_FALSE(Texture::setRTSizePolicy(target, Texture::rtFixedSize, 0, 60));
    EXPECT_FALSE(Texture::setRTSizePolicy(target, 2, 10, 10));
    EXPECT_FALSE(Texture::updateRTSize(target, 0, 0, &coords));
    EXPECT_EQ(mAsserts.countExpression("Invalid RT size policy!"), 1);

    ASSERT_TRUE(Texture::setRTSizePolicy(target, Texture::rtFixedSize, 100, 60));
    ASSERT_TRUE(Texture::updateRTSize(target, 0, 0, &coords));
    EXPECT_EQ(target->getWidth(), 128u);
    EXPECT_EQ(target->getHeight(), 64u);
    EXPECT_FLOAT_EQ(coords.x, 0.78125f);
    EXPECT_FLOAT_EQ(coords.y, 0.9375f);
    const mtl::TextureRef storage = static_cast<TextureMT*>(target)->getMTLTexture();
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->pixelFormat(), mtl::PixelFormat::BGRA8Unorm);
    EXPECT_EQ(storage->usage(), uint32_t(mtl::TextureUsageShaderRead | mtl::TextureUsageRenderTarget));

    Texture::setRTFilled(target);
    ASSERT_TRUE(Texture::updateRTSize(target, 0, 0, nullptr));
    EXPECT_EQ(static_cast<TextureMT*>(target)->getMTLTexture(), storage);
    EXPECT_TRUE(Texture::isRTFilled(target));

    ASSERT_TRUE(Texture::setRTSizePolicy(target, Texture::rtPercentOfReference, 50, 150));
    ASSERT_TRUE(Texture::updateRTSize(target, 1000, 700, &coords));
    EXPECT_EQ(target->getRTWantedWidth(), 500);
    EXPECT_EQ(target->getRTWantedHeight(), 700);  // the percentage stops at 100
    EXPECT_EQ(target->getWidth(), 512u);
    EXPECT_EQ(target->getHeight(), 1024u);
    EXPECT_FALSE(Texture::isRTFilled(target));  // new storage starts unfilled
    target->release();

    Texture* plain = Texture::create(Texture::fmt8888, 4, 4, 0u, "plain");
    Texture::setRTFilled(plain);
    EXPECT_EQ(mAsserts.countExpression("mIsRT"), 1);
    plain->release();
}

TEST_F(TextureTest, RegionUpdatesStayInsideAnUncompressedTexture)
{
    Texture* texture = Texture::create(Texture::fmt8888, 8, 8, 0u, "region");
    ASSERT_NE(texture, nullptr);
    const uint8_t red[2 * 4] = {255, 0, 0, 255, 255, 0, 0, 255};
    EXPECT_FALSE(texture->update(7, 0, 2, 1, red));  // one texel beyond the width
    EXPECT_FALSE(texture->update(0, 8, 1, 1, red));
    EXPECT_FALSE(texture->update(0, 0, 1, 1, nullptr));
    EXPECT_TRUE(texture->update(6, 7, 2, 1, red));
    const auto bytes = readBack(texture, 4);
    EXPECT_EQ(0, memcmp(&bytes[(7 * 8 + 6) * 4], red, 8));
    EXPECT_EQ(bytes[(7 * 8 + 5) * 4], 0);
    texture->release();
}

TEST_F(TextureTest, BindingRecordsTheViewsCurrentTextureAndUnbindingClearsIt)
{
    Texture* texture = Texture::create(Texture::fmt8888, 4, 4, 0u, "bound");
    const auto& storage = static_cast<TextureMT*>(texture)->getMTLTexture();
    texture->bind(0);
    EXPECT_EQ(mView->storedCurrentTexture(), storage);
    texture->unbind(0);
    EXPECT_EQ(mView->storedCurrentTexture(), nullptr);
    texture->release();
}

TEST_F(TextureTest, TexturesAreMadeFromALoadingThread)
{
    Texture* made = nullptr;
    std::thread loader([&made] { made = Texture::create(Texture::fmt565, 64, 64, 0x00ff00ffu, "loaded"); });
    loader.join();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getStatus(), Texture::stOk);
    EXPECT_EQ(Texture::find("loaded"), made);
    made->release();
}

TEST_F(TextureTest, StatusTextsAndLimits)
{
    EXPECT_STREQ(Texture::getStatusText(0), "OK");
    EXPECT_STREQ(Texture::getStatusText(5), "API error");
    EXPECT_STREQ(Texture::getStatusText(8), "Unknown error!");
    EXPECT_EQ(Texture::getMaxTextureSize(), 4096u);
    EXPECT_EQ(Texture::formatGetBitsPerPixel(Texture::fmtRGBA_DXT1), 5u);
    EXPECT_TRUE(Texture::formatIsCompressed(Texture::fmtETC1));
}

TEST_F(TextureTest, TexturesLeftAtShutdownAreReportedAndRemoved)
{
    Texture::create(Texture::fmt8888, 4, 4, 0u, "forgotten");
    Render::shutdown();
    EXPECT_TRUE(mLog.contains("Not all textures released while shutdown: 1\n"));
    EXPECT_EQ(Texture::getNumTextures(), 0u);
    EXPECT_EQ(Texture::getMaxTextureSize(), 4096u);
    EXPECT_EQ(Texture::create(Texture::fmt8888, 4, 4, 0u, "late"), nullptr);
    EXPECT_TRUE(mLog.contains("Fail to create texture! Texture subsystem not initialized!\n"));
}

// Without the platform's view there is no device: the texture says so.
class TextureWithoutDeviceTest : public RenderTest
{
protected:
    TextureWithoutDeviceTest() { mMakeView = false; }
};

TEST_F(TextureWithoutDeviceTest, NoDeviceTextureIsAnApiError)
{
    Texture* texture = Texture::create(Texture::fmt8888, 4, 4, 0u, "orphan");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getStatus(), Texture::stApiError);
    texture->release();
}
}  // namespace
