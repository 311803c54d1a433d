/*
 * Runs the texture loaders end to end: each test writes image files into the fixture's storages,
 * loads them through the static functions and checks the type, status, format and bytes that come
 * back. The first group covers the choice of file, colour reduction and the loader pool, the
 * second the records of the texture cache, and the third the step from a finished loader to a
 * texture. The loaders' switches are process-wide, so the fixtures put them back after each test.
 * Whoever loads also releases: a loader's fields must be read before its release, which resets it.
 */
#include "graphics/TextureLoaders/TextureLoader.h"

#include "graphics/TextureLoaders/TextureFileTestSupport.h"
#include "graphics/render/MT/TextureMT.h"
#include "graphics/render/Texture.h"
#include "metal/FrameState.h"
#include "tools/texture_cache/TextureCacheTestSupport.h"

#include <webp/encode.h>

#include <filesystem>
#include <set>

namespace
{
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using zyr_test::pngFile;

// Encodes RGBA texels as a WebP file. Lossless coding lets the cache tests compare decoded texels
// byte for byte with what they put in.
std::string webpFile(const Bytes& rgba, uint32_t width, uint32_t height)
{
    uint8_t* encoded = nullptr;
    // The stride is in bytes, four for each texel. The encoder allocates the output itself, so it
    // goes back through WebPFree once it is copied.
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), int(width), int(height), int(width * 4), &encoded);
    std::string out(reinterpret_cast<char*>(encoded), size);
    WebPFree(encoded);
    return out;
}

// Lowest byte first, whatever the host's byte order: 0x40000000 becomes 00 00 00 40. Three of
// these in a row make the 12-byte head of a cache record.
std::string le32(uint32_t v)
{
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

class TextureLoaderTest : public zyr_test::TextureCacheFixture
{
protected:
    void TearDown() override
    {
        // These settings are static and would otherwise leak into the next test. A switch that is
        // set in a test needs its reset here or in the derived fixture.
        TextureLoader::setCompressedExtension(".png");
        TextureLoader::setColorReduction(false);
        TextureLoader::setColorReductionFilter(nullptr);
        TextureLoader::setHiResEnabled(false);
        TextureCacheFixture::TearDown();
    }

    // Type and status of a load, or (-1, -1) for no loader.
    std::pair<int32_t, int32_t> loadKind(const char* name, const char* directory, file::StorageType storage)
    {
        TextureLoader* loader = TextureLoader::load(name, directory, storage);
        if (!loader)
            return {-1, -1};
        // Copied before the release, since that resets the loader or deletes it.
        const std::pair<int32_t, int32_t> kind{int32_t(loader->getType()), loader->getStatus()};
        loader->release();
        return kind;
    }
};

TEST_F(TextureLoaderTest, KindsComeFromTheExactExtension)
{
    struct Case
    {
        const char* path;
        const char* extension;
        uint32_t kind;
    };
    // The last dot decides, so "a.b.png" is a PNG, while a name that is nothing but ".png" has no
    // extension. Upper case and ".jpg" are unknown, although the enum has a JPG type.
    const Case cases[] = {
        {"ui/a.png", ".png", TextureLoader::tPNG},     {"ui/a.pvrtc", ".pvrtc", TextureLoader::tPVR},
        {"ui/a.webp", ".webp", TextureLoader::tWEBP},  {"ui/a.PNG", ".PNG", TextureLoader::tUnknown},
        {"ui/a.jpg", ".jpg", TextureLoader::tUnknown}, {"ui/a.b.png", ".png", TextureLoader::tPNG},
        {".png", nullptr, TextureLoader::tUnknown},    {"ui/a", nullptr, TextureLoader::tUnknown},
    };
    for (const Case& c : cases)
    {
        const char* extension = TextureLoader::getExtension(c.path);
        EXPECT_STREQ(extension ? extension : "(none)", c.extension ? c.extension : "(none)") << c.path;
        EXPECT_EQ(TextureLoader::kindFromExtension(extension), c.kind) << c.path;
    }
    // 7 and 9 are real status codes, 9 being the last one; 10 lies just past the enum and gets the
    // fallback text.
    EXPECT_STREQ(TextureLoader::getErrorText(7), "Size not square");
    EXPECT_STREQ(TextureLoader::getErrorText(9), "Unknown");
    EXPECT_STREQ(TextureLoader::getErrorText(10), "Unknown error code!");
}

TEST_F(TextureLoaderTest, UnknownKindsGiveNoLoader)
{
    EXPECT_EQ(loadKind("ui/photo.jpg", "", file::stDocuments), std::make_pair(-1, -1));
    EXPECT_TRUE(mLog.contains("Couldn't create loader, unknown type ('7')!"));
    EXPECT_EQ(loadKind("button.PNG", "ui", file::stDocuments), std::make_pair(-1, -1));
    // A death test matches its pattern against the stderr of the dying process, so the log has to
    // be sent there first.
    zyr_test::logToStderr();
    // tUnknown (7) is a legal argument that yields no loader, as above; numTypes (8) is outside
    // the range and trips the assertion.
    EXPECT_DEATH(TextureLoader::createLoader(TextureLoader::numTypes), "type < numTypes");
}

// Works from the last choice to the first: each new file has a higher priority than those already
// written, so the result must switch to it while the others still exist.
TEST_F(TextureLoaderTest, NamesWithoutExtensionTryCompressedThenWebpThenPng)
{
    TextureLoader::setCompressedExtension(".pvrtc");
    const std::pair<int32_t, int32_t> missingPng{TextureLoader::tPNG, TextureLoader::stFileNotFound};
    // With no file at all, the loader of the last attempt is returned, hence a PNG loader with the
    // status for a missing file.
    EXPECT_EQ(loadKind("button", "ui", file::stDocuments), missingPng);

    writeHost("docs", "ui/button.png", pngFile(2, 2, false, 1));
    EXPECT_EQ(loadKind("button", "ui", file::stDocuments), std::make_pair(int32_t(TextureLoader::tPNG), 0));
    // 16 bytes are the four RGBA texels of a 2x2 image.
    writeHost("docs", "ui/button.webp", webpFile(Bytes(16, 200), 2, 2));
    EXPECT_EQ(loadKind("button", "ui", file::stDocuments), std::make_pair(int32_t(TextureLoader::tWEBP), 0));
    // A found file that fails ends the search with its own status.
    writeHost("docs", "ui/button.pvrtc", "not a pvr");
    EXPECT_EQ(loadKind("button", "ui", file::stDocuments),
              std::make_pair(int32_t(TextureLoader::tPVR), int32_t(TextureLoader::stInvalidData)));
    // A name with an extension is loaded once, as it is.
    EXPECT_EQ(loadKind("ui/button.png", "", file::stDocuments), std::make_pair(int32_t(TextureLoader::tPNG), 0));
    // An empty file exists but has nothing to parse, so it is an open error and not a missing
    // file.
    writeHost("docs", "empty.png", "");
    EXPECT_EQ(loadKind("empty.png", "", file::stDocuments),
              std::make_pair(int32_t(TextureLoader::tPNG), int32_t(TextureLoader::stOpenError)));
}

TEST_F(TextureLoaderTest, HiResVariantIsTakenWhenPresent)
{
    // The two files differ in size, so the width shows which one was read. The loader reports the
    // variant's own path and its full width of 2; halving it is left to the texture.
    writeHost("docs", "a.png", pngFile(1, 1, false, 1));
    writeHost("docs", "a@2x.png", pngFile(2, 2, false, 1));
    TextureLoader::setHiResEnabled(true);
    TextureLoader* loader = TextureLoader::loadFile("a.png", file::stDocuments);
    EXPECT_TRUE(loader->isHiRes());
    EXPECT_STREQ(loader->getPath(), "a@2x.png");
    EXPECT_EQ(loader->getWidth(), 2u);
    loader->release();
}

TEST_F(TextureLoaderTest, ColourReductionFollowsTheSwitchAndTheFilter)
{
    writeHost("docs", "rgba.png", pngFile(4, 4, true, 0xFF));
    writeHost("docs", "rgb.png", pngFile(4, 4, false, 0xFF));
    writeHost("docs", "keep.png", pngFile(4, 4, true, 0xFF));
    TextureLoader::setColorReduction(true);
    // True means "reduce this file". The lambda captures nothing, which is what lets it convert to
    // the plain function pointer.
    TextureLoader::setColorReductionFilter([](const char* path) { return strcmp(path, "keep.png") != 0; });
    struct Case
    {
        const char* path;
        int32_t format;
        uint32_t dataSize;
    };
    // 4x4 is 16 texels: at two bytes each they take 32 bytes, whether they came from four or three
    // bytes, and the file that the filter spares keeps 16 * 4 = 64.
    const Case cases[] = {
        {"rgba.png", Texture::fmt4444, 32},
        {"rgb.png", Texture::fmt565, 32},
        {"keep.png", Texture::fmt8888, 64},
    };
    for (const Case& c : cases)
    {
        TextureLoader* loader = TextureLoader::loadFile(c.path, file::stDocuments);
        EXPECT_EQ(loader->getFormat(), c.format) << c.path;
        EXPECT_EQ(loader->getDataSize(), c.dataSize) << c.path;
        if (c.format != Texture::fmt8888)
        {
            // White sets every bit in both 16-bit formats, so the first texel is FF FF whatever
            // the order of channels or bytes.
            EXPECT_EQ(Bytes(loader->getData(), loader->getData() + 2), (Bytes{0xFF, 0xFF})) << c.path;
        }
        loader->release();
    }
}

TEST_F(TextureLoaderTest, PoolKeepsEightReleasedLoadersOnceLoadingIsComplete)
{
    // Before the initial loading is over a released loader is deleted, so the pool stays empty.
    TextureLoader* early = TextureLoader::createLoader(TextureLoader::tPNG);
    early->release();
    EXPECT_EQ(TextureLoader::getNumPooled(), 0u);

    completeInitialLoading();
    ASSERT_TRUE(app::isInitialLoadingComplete());
    // Nine is one more than kPoolSize, enough to force a single eviction.
    std::vector<TextureLoader*> loaders;
    for (int i = 0; i < 9; ++i)
        loaders.push_back(TextureLoader::createLoader(TextureLoader::tPNG));
    for (TextureLoader* loader : loaders)
        loader->release();
    EXPECT_EQ(TextureLoader::getNumPooled(), 8u);

    // The first one returned was deleted to make room; the other eight come back.
    const std::set<TextureLoader*> kept(loaders.begin() + 1, loaders.end());
    std::vector<TextureLoader*> again;
    for (int i = 0; i < 8; ++i)
    {
        again.push_back(TextureLoader::createLoader(TextureLoader::tPNG));
        // Membership is checked, not position, so the test does not depend on the order in which
        // the pool hands loaders out.
        EXPECT_EQ(kept.count(again.back()), 1u);
        // A pooled loader had dropped to zero references; it must come back with exactly one,
        // ready for a single release.
        EXPECT_EQ(again.back()->getRefCount(), 1);
    }
    EXPECT_EQ(TextureLoader::getNumPooled(), 0u);
    for (TextureLoader* loader : again)
        loader->release();
}

class TextureLoaderCacheTest : public TextureLoaderTest
{
protected:
    void SetUp() override
    {
        TextureLoaderTest::SetUp();
        // The bytes run 0, 9, 18 up to 135, so a shifted or swapped byte shows up. The alphas are
        // 27, 63, 99 and 135: the file therefore decodes with four channels, and none is zero,
        // since lossless coding need not keep the colour under a fully transparent texel.
        for (size_t i = 0; i < mTexels.size(); ++i)
            mTexels[i] = uint8_t(i * 9);
        writeHost("data", "ui/main.webp", webpFile(mTexels, 2, 2));
        enableCache();
    }

    // A record is named after the storage and the path, with each '/' of the path turned into a
    // dot.
    std::string recordPath() const { return entryHost("Data.ui.main.webp"); }

    Bytes mTexels = Bytes(16);
};

TEST_F(TextureLoaderCacheTest, DecodedWebpIsWrittenAsARecordAndReadBack)
{
    TextureLoader* first = TextureLoader::loadFile("ui/main.webp", file::stData);
    ASSERT_EQ(first->getStatus(), TextureLoader::stOk);
    first->release();
    const std::string texels(mTexels.begin(), mTexels.end());
    // The whole record is 28 bytes: format id 0 (fmt8888), width 2, height 2, then 2 * 2 * 4 = 16
    // bytes of texels.
    EXPECT_EQ(readText(file::stPersistentStorage, "texcache/5.0.15/Data.ui.main.webp"),
              le32(0) + le32(2) + le32(2) + texels);
    EXPECT_EQ(msExcluded.size(), 1u);

    // The file now fails to decode: the texels come from the record.
    writeHost("data", "ui/main.webp", "garbage");
    // The bytes in the storage no longer decode, so a good status can only come from the record.
    TextureLoader* second = TextureLoader::loadFile("ui/main.webp", file::stData);
    EXPECT_EQ(second->getStatus(), TextureLoader::stOk);
    EXPECT_EQ(Bytes(second->getData(), second->getData() + second->getDataSize()), mTexels);
    second->release();

    // PNG files are not kept.
    writeHost("data", "ui/plain.png", pngFile(1, 1, false, 1));
    TextureLoader::loadFile("ui/plain.png", file::stData)->release();
    EXPECT_FALSE(texture_cache::exists(file::stData, "ui/plain.png"));
}

// Each bad record goes through both ways in: loadFile, which falls back to the file itself, and
// loadFromCache, which reports the record's own failure. Both must remove the record.
TEST_F(TextureLoaderCacheTest, CorruptRecordsAreInvalidDataAndRemoved)
{
    const std::string texels(16, 'x');
    struct Case
    {
        const char* what;
        std::string record;
    };
    // The first two are too short for their heads: 2x2 texels of four bytes need 16 bytes, and the
    // records carry 0 and 15. The others have texels but a head that must be refused.
    const Case cases[] = {
        {"head only", le32(0) + le32(2) + le32(2)},
        {"texels short", le32(0) + le32(2) + le32(2) + texels.substr(1)},
        {"compressed format", le32(5) + le32(2) + le32(2) + texels},
        {"unknown format", le32(99) + le32(2) + le32(2) + texels},
        {"zero width", le32(0) + le32(0) + le32(2) + texels},
        // Its size in bytes wraps to 16 in 32 bits.
        {"huge", le32(0) + le32(0x40000000) + le32(0x40000000) + texels},
    };
    // The file itself no longer decodes, so nothing rewrites the record.
    writeHost("data", "ui/main.webp", "garbage");
    for (const Case& c : cases)
    {
        writeHost("persistent", "texcache/5.0.15/Data.ui.main.webp", c.record);
        TextureLoader* loader = TextureLoader::loadFile("ui/main.webp", file::stData);
        // This status belongs to the garbage file, whose header the WebP loader rejects after the
        // record has been dropped.
        EXPECT_EQ(loader->getStatus(), TextureLoader::stInvalidFormat) << c.what;
        EXPECT_FALSE(fs::exists(recordPath())) << c.what;

        // The first pass removed the record, so it is written again. The same loader serves the
        // second pass because it still holds the storage and path that loadFile gave it.
        writeHost("persistent", "texcache/5.0.15/Data.ui.main.webp", c.record);
        loader->loadFromCache();
        EXPECT_EQ(loader->getStatus(), TextureLoader::stInvalidData) << c.what;
        // A refused record must leave no texels behind, not even part of them.
        EXPECT_EQ(loader->getData(), nullptr) << c.what;
        EXPECT_FALSE(fs::exists(recordPath())) << c.what;
        loader->release();
    }
}
// Loaders turned into textures on the software GPU's device.
class TextureFromLoaderTest : public TextureLoaderTest
{
protected:
    void SetUp() override
    {
        // Created before the base fixture starts and dropped after it has ended, so the frame
        // state outlives whatever the base sets up.
        mView = mtl::FrameState::create(64, 48);
        TextureLoaderTest::SetUp();
    }

    void TearDown() override
    {
        // The base fixture resets only the high-resolution switch.
        TextureLoader::setLowResEnabled(false);
        TextureLoaderTest::TearDown();
        mView.reset();
    }

    // Loads a file and turns it into a texture that the caller must release. The loader is
    // released here whether or not a texture came out, as the texture does not need it afterwards.
    static Texture* textureOf(const char* path, const char* name)
    {
        TextureLoader* loader = TextureLoader::loadFile(path, file::stDocuments);
        Texture* texture = Texture::create(loader, name);
        if (loader)
            loader->release();
        return texture;
    }

    std::shared_ptr<mtl::FrameState> mView;
};

TEST_F(TextureFromLoaderTest, VariantsScaleTheSizeAndCompressedImagesKeepTheirFormat)
{
    using zyr_test::kPvrTypePVRTC2;
    using zyr_test::kPvrTypePVRTC4;
    using zyr_test::legacyPvrFile;
    struct Case
    {
        const char* path;
        std::vector<std::pair<std::string, std::string>> files;
        bool hiRes, lowRes;
        int32_t format;
        uint32_t width, height;  // the texture's
        uint32_t storageWidth, storageHeight;
        mtl::PixelFormat pixelFormat;
    };
    // Uncompressed sides are rounded up to powers of two, so 100x60 is stored as 128x64. A variant
    // then changes only the size the texture reports: the 512 texels of "@2x" count as 256, while
    // the 50x64 image of "@05x" is stored as 64x64 and counts as 128x128. That last image has no
    // alpha, yet it ends up as fmt8888 like the others.
    const Case cases[] = {
        {"plain.png",
         {{"plain.png", pngFile(100, 60)}},
         false,
         false,
         Texture::fmt8888,
         128,
         64,
         128,
         64,
         mtl::PixelFormat::RGBA8Unorm},
        {"big.png",
         {{"big.png", pngFile(8, 8)}, {"big@2x.png", pngFile(512, 512)}},
         true,
         false,
         Texture::fmt8888,
         256,
         256,
         512,
         512,
         mtl::PixelFormat::RGBA8Unorm},
        // Switched on but absent: the file's own size.
        {"one.png",
         {{"one.png", pngFile(32, 32)}},
         true,
         true,
         Texture::fmt8888,
         32,
         32,
         32,
         32,
         mtl::PixelFormat::RGBA8Unorm},
        {"small.png",
         {{"small.png", pngFile(8, 8)}, {"small@05x.png", pngFile(50, 64, false)}},
         false,
         true,
         Texture::fmt8888,
         128,
         128,
         64,
         64,
         mtl::PixelFormat::RGBA8Unorm},
        {"stone.pvrtc",
         {{"stone.pvrtc", legacyPvrFile(128, 128, kPvrTypePVRTC4)}},
         false,
         false,
         Texture::fmtPVRTC4,
         128,
         128,
         128,
         128,
         mtl::PixelFormat::PVRTC_RGBA_4BPP},
        {"glass.pvrtc",
         {{"glass.pvrtc", legacyPvrFile(8, 8, kPvrTypePVRTC2)},
          {"glass@2x.pvrtc", legacyPvrFile(64, 64, kPvrTypePVRTC2)}},
         true,
         false,
         Texture::fmtPVRTC2,
         32,
         32,
         64,
         64,
         mtl::PixelFormat::PVRTC_RGBA_2BPP},
    };
    // Compared again at the end, to show that releasing each texture really takes it out of the
    // count.
    const uint32_t before = Texture::getNumTextures();
    for (const Case& c : cases)
    {
        for (const auto& [path, content] : c.files)
            writeHost("docs", path, content);
        // Both switches are set for each case, so nothing carries over from the one before. The
        // files do stay, which is why the cases use different names.
        TextureLoader::setHiResEnabled(c.hiRes);
        TextureLoader::setLowResEnabled(c.lowRes);
        Texture* texture = textureOf(c.path, c.path);
        ASSERT_NE(texture, nullptr) << c.path;
        EXPECT_EQ(texture->getStatus(), Texture::stOk) << c.path;
        EXPECT_EQ(texture->getFormat(), c.format) << c.path;
        EXPECT_EQ(texture->getWidth(), c.width) << c.path;
        EXPECT_EQ(texture->getHeight(), c.height) << c.path;
        // The reported size and the storage's size are checked separately, because variants make
        // them differ.
        const mtl::TextureRef& storage = static_cast<TextureMT*>(texture)->getMTLTexture();
        ASSERT_NE(storage, nullptr) << c.path;
        EXPECT_EQ(storage->width(), c.storageWidth) << c.path;
        EXPECT_EQ(storage->height(), c.storageHeight) << c.path;
        EXPECT_EQ(storage->pixelFormat(), c.pixelFormat) << c.path;
        texture->release();
    }
    EXPECT_EQ(Texture::getNumTextures(), before);
}

TEST_F(TextureFromLoaderTest, CompressedTexturesCountTheirBitsInMemory)
{
    writeHost("docs", "stone.pvrtc", zyr_test::legacyPvrFile(128, 128, zyr_test::kPvrTypePVRTC4));
    Texture* texture = textureOf("stone.pvrtc", nullptr);
    // Without a name the texture gets a generated one. rfind with position 0 can match only at the
    // start, so 0 means "begins with".
    EXPECT_EQ(std::string(texture->getName()).rfind("_tex_", 0), 0u);
    // Four bits a texel: 128 * 128 * 4 / 8 = 8192 bytes.
    EXPECT_EQ(Texture::getMemorySize(texture), 128u * 128 * 4 / 8);
    EXPECT_FALSE(texture->update(0, 0, 4, 4, "texels"));  // no region updates of compressed storage
    texture->release();
}

TEST_F(TextureFromLoaderTest, MissingOrFailedLoadersAndOddCompressedSidesGiveAStatus)
{
    writeHost("docs", "odd.pvrtc", zyr_test::legacyPvrFile(100, 100, zyr_test::kPvrTypePVRTC4));
    writeHost("docs", "taken.png", pngFile(4, 4));
    struct Case
    {
        const char* path;  // null: no loader at all
        const char* name;
        int32_t status;
    };
    // A missing file still gives a loader, but one with a failed status, and the texture reports
    // it just like a null loader. The compressed 100x100 image cannot be padded the way the 100x60
    // PNG was, so its sides are refused.
    const Case cases[] = {
        {nullptr, "no loader", Texture::stInvalidParam},
        {"absent.png", "absent", Texture::stInvalidParam},
        {"odd.pvrtc", "odd", Texture::stSizeNotPowerOfTwo},
    };
    for (const Case& c : cases)
    {
        Texture* texture = c.path ? textureOf(c.path, c.name) : Texture::create(nullptr, c.name);
        ASSERT_NE(texture, nullptr) << c.name;
        // A failed texture is still a registered object: it can be found by its name, it has no
        // size and no storage, and it must be released like a good one.
        EXPECT_EQ(Texture::find(c.name), texture) << c.name;
        EXPECT_EQ(texture->getStatus(), c.status) << c.name;
        EXPECT_EQ(texture->getFormat(), Texture::fmtNone) << c.name;
        EXPECT_EQ(texture->getWidth(), 0u) << c.name;
        EXPECT_EQ(static_cast<TextureMT*>(texture)->getMTLTexture(), nullptr) << c.name;
        texture->release();
    }

    Texture* first = textureOf("taken.png", "taken");
    // A name already in use is the case that gives null instead of a texture with a status. The
    // first texture keeps the name and stays valid.
    EXPECT_EQ(textureOf("taken.png", "taken"), nullptr);
    EXPECT_TRUE(mLog.contains("Fail to create texture! Texture with name 'taken' already exist!"));
    first->release();
}

}  // namespace
