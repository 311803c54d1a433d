#include "graphics/2d/Material.h"

#include "core/Event.h"
#include "core/Memory.h"
#include "core/EventIds.h"
#include "core/file/FileTestSupport.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "graphics/2d/TextSheet.h"
#include "graphics/TextureLoaders/TextureFileTestSupport.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "graphics/render/MT/TextureMT.h"
#include "graphics/render/Texture.h"
#include "graphics/text/TextRenderRequest.h"
#include "graphics/text/TextRenderer.h"
#include "metal/FrameState.h"

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using zyr_test::pngFile;

struct Frame
{
    const char* name;
    int32_t x, y, w, h;
};

std::vector<AtlasProblem> gProblems;

class MaterialTest : public zyr_test::FileFixture
{
protected:
    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);  // textures need the device
        FileFixture::SetUp();
        gProblems.clear();
        event::regCallback(EVENT_ATLAS_LOAD_FAILED,
                           [](unsigned char, void* data) { gProblems.push_back(*static_cast<AtlasProblem*>(data)); });
        mAsserts.clear();  // what the start reported
    }

    // An image of the given size and a frame list in "docs".
    void writeAtlas(const char* name, uint32_t width, uint32_t height, const std::vector<Frame>& frames,
                    bool layoutB = false, int32_t metaWidth = 0)
    {
        writeHost("docs", std::string(name) + ".png", pngFile(width, height));
        writeFrameList(name, width, height, frames, layoutB, metaWidth);
    }

    // "<name>.plist" in "docs"; without `withSize` a layout-A list names no texture size.
    void writeFrameList(const char* name, uint32_t width, uint32_t height, const std::vector<Frame>& frames,
                        bool layoutB = false, int32_t metaWidth = 0, bool withSize = true)
    {
        plist::Element* root = plist::createElement(plist::tDict, "root", nullptr);
        plist::Elem list = plist::addDict(root, "frames");
        for (const Frame& f : frames)
        {
            plist::Elem frame = plist::addDict(list, f.name);
            plist::addInt(frame, "x", f.x);
            plist::addInt(frame, "y", f.y);
            plist::addInt(frame, layoutB ? "w" : "width", f.w);
            plist::addInt(frame, layoutB ? "h" : "height", f.h);
        }
        if (withSize)
        {
            plist::Elem size = plist::addDict(root, layoutB ? "meta" : "texture");
            plist::addInt(size, "width", layoutB ? metaWidth : int32_t(width));
            plist::addInt(size, "height", int32_t(height));
        }
        ASSERT_TRUE(tools::savePlistToFile((std::string(name) + ".plist").c_str(), file::stDocuments, root, false));
        plist::destroyElement(root);
    }

    static Texture* makeTexture(const char* name) { return Texture::create(Texture::fmt8888, 4, 4, 0xFFFFFFFFu, name); }

    void TearDown() override
    {
        TextureLoader::setHiResEnabled(false);
        TextureLoader::setLowResEnabled(false);
        TextureLoader::setCompressedExtension(".png");
        text_sheet::setEnabled(false);
        FileFixture::TearDown();
        mView.reset();
    }

    std::shared_ptr<mtl::FrameState> mView;
    zyr_test::AssertCapture mAsserts;
};

TEST_F(MaterialTest, GetAddsPngOnlyToNamesWithoutIt)
{
    Texture* texture = makeTexture(nullptr);
    Material* icon = Material::create(texture, "icon.png", nullptr);
    Material* doubled = Material::create(texture, "logo.png.png", nullptr);
    EXPECT_EQ(Material::get("icon"), icon);
    EXPECT_EQ(Material::get("icon.png"), icon);
    EXPECT_EQ(Material::get("logo.png"), nullptr);
    EXPECT_EQ(Material::get("missing"), nullptr);
    icon->release();
    doubled->release();
    texture->release();
}

TEST_F(MaterialTest, CreateRefusesLongNamesAndNoTextureAndReturnsTheExistingName)
{
    Texture* texture = makeTexture("t1");
    const std::string longName(128, 'n');
    EXPECT_EQ(Material::create(texture, longName.c_str(), nullptr), nullptr);
    EXPECT_TRUE(mLog.contains("Fail to create material! Name '" + longName + "' is too long!"));
    EXPECT_EQ(Material::create(nullptr, "x", nullptr), nullptr);
    EXPECT_TRUE(mLog.contains("Fail to create material with name 'x'! Texture was not specified!"));

    Material* first = Material::create(texture, "same", nullptr);
    EXPECT_EQ(Material::create(texture, "same", nullptr), first);
    EXPECT_EQ(first->getRefCount(), 1);
    EXPECT_TRUE(mLog.contains("Material with name 'same' already exists!\nCurrent texture for material is 't1'"));

    Material* generated = Material::create(texture, nullptr, nullptr);
    EXPECT_EQ(std::string(generated->getName()).rfind("_mat_", 0), 0u);
    Material* copy = Material::clone(first, nullptr);
    EXPECT_NE(copy, first);
    EXPECT_EQ(copy->getTexture(), texture);
    EXPECT_EQ(Material::clone(first, "same"), nullptr);
    EXPECT_EQ(mAsserts.countExpression("0"), 1);
    for (Material* m : {first, generated, copy})
        m->release();
    EXPECT_EQ(texture->getRefCount(), 1);
    texture->release();
}

TEST_F(MaterialTest, FileMaterialCoversTheImageShareOfItsTexture)
{
    writeHost("docs", "pic.png", pngFile(100, 40));
    Material* material = Material::createFromFile("pic", "", file::stDocuments);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getTexture()->getWidth(), 128u);
    EXPECT_EQ(material->getTexture()->getHeight(), 64u);
    EXPECT_FLOAT_EQ(material->getUMax(), 0.78125f);
    EXPECT_FLOAT_EQ(material->getVMax(), 0.625f);
    EXPECT_EQ(material->getTexture()->getRefCount(), 1);                         // the material's own
    EXPECT_EQ(Material::createFromFile("pic", "", file::stDocuments), nullptr);  // the texture name is taken
    material->release();

    EXPECT_EQ(Material::createFromFile("none", "", file::stDocuments), nullptr);
    EXPECT_TRUE(mLog.contains("Create material from filename 'none' fail. Error is"));
}

TEST_F(MaterialTest, FileMaterialsOfVariantsAndCompressedImagesCoverTheNominalImage)
{
    using zyr_test::legacyPvrFile;
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        bool hiRes, lowRes;
        int32_t format;
        uint32_t width, height;  // the texture's
        float uMax, vMax;
    };
    // A 100 x 40 picture in each form: its share of a 128 x 64 texture.
    const Case cases[] = {
        {"hd",
         {{"hd.png", pngFile(4, 4)}, {"hd@2x.png", pngFile(200, 80)}},
         true,
         false,
         Texture::fmt8888,
         128,
         64,
         0.78125f,
         0.625f},
        {"ld",
         {{"ld.png", pngFile(4, 4)}, {"ld@05x.png", pngFile(50, 20)}},
         false,
         true,
         Texture::fmt8888,
         128,
         64,
         0.78125f,
         0.625f},
        // An odd "@2x" side: the nominal image rounds down, as the texture does.
        {"odd",
         {{"odd.png", pngFile(4, 4)}, {"odd@2x.png", pngFile(201, 81)}},
         true,
         false,
         Texture::fmt8888,
         128,
         64,
         0.78125f,
         0.625f},
        {"stone",
         {{"stone.pvrtc", legacyPvrFile(128, 128, zyr_test::kPvrTypePVRTC4)}},
         false,
         false,
         Texture::fmtPVRTC4,
         128,
         128,
         1,
         1},
        {"stone2x",
         {{"stone2x.pvrtc", legacyPvrFile(8, 8, zyr_test::kPvrTypePVRTC2)},
          {"stone2x@2x.pvrtc", legacyPvrFile(256, 256, zyr_test::kPvrTypePVRTC2)}},
         true,
         false,
         Texture::fmtPVRTC2,
         128,
         128,
         1,
         1},
    };
    TextureLoader::setCompressedExtension(".pvrtc");
    for (const Case& c : cases)
    {
        for (const auto& [path, content] : c.files)
            writeHost("docs", path, content);
        TextureLoader::setHiResEnabled(c.hiRes);
        TextureLoader::setLowResEnabled(c.lowRes);
        Material* material = Material::createFromFile(c.name, "", file::stDocuments);
        ASSERT_NE(material, nullptr) << c.name;
        const Texture* texture = material->getTexture();
        EXPECT_EQ(texture->getStatus(), Texture::stOk) << c.name;
        EXPECT_EQ(texture->getFormat(), c.format) << c.name;
        EXPECT_EQ(texture->getWidth(), c.width) << c.name;
        EXPECT_EQ(texture->getHeight(), c.height) << c.name;
        EXPECT_FLOAT_EQ(material->getUMax(), c.uMax) << c.name;
        EXPECT_FLOAT_EQ(material->getVMax(), c.vMax) << c.name;
        material->release();
    }
    EXPECT_FALSE(mLog.contains("Create material fail"));
}

TEST_F(MaterialTest, AtlasFramesBecomeCountedMaterialsWithCoordinatesAndOffsets)
{
    writeAtlas("ui", 256, 128, {{"a.png", 0, 0, 64, 32}, {"btn(3,-2).png", 64, 32, 32, 64}});
    ASSERT_TRUE(Material::loadAtlas("ui", "", file::stDocuments));
    ASSERT_TRUE(Material::loadAtlas("ui", "", file::stDocuments));
    Material* a = Material::get("a");
    Material* button = Material::get("btn.png");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(a->isAtlasFrame());
    EXPECT_FLOAT_EQ(a->getUMin(), 0);
    EXPECT_FLOAT_EQ(a->getVMin(), 0);
    EXPECT_FLOAT_EQ(a->getUMax(), 0.25f);
    EXPECT_FLOAT_EQ(a->getVMax(), 0.25f);
    EXPECT_FLOAT_EQ(button->getUMin(), 0.25f);
    EXPECT_FLOAT_EQ(button->getVMax(), 0.75f);
    EXPECT_FLOAT_EQ(button->getOffsetX(), 3);
    EXPECT_FLOAT_EQ(button->getOffsetY(), -2);
    EXPECT_EQ(a->getRefCount(), 2);

    EXPECT_TRUE(Material::unloadAtlas("ui"));
    EXPECT_EQ(Material::get("a"), a);
    EXPECT_NE(Texture::find("ui"), nullptr);
    EXPECT_TRUE(Material::unloadAtlas("ui"));
    EXPECT_EQ(Material::get("a"), nullptr);
    EXPECT_EQ(Material::get("btn.png"), nullptr);
    EXPECT_EQ(Texture::find("ui"), nullptr);
    EXPECT_EQ(mAsserts.count(), 0u);
    EXPECT_FALSE(Material::unloadAtlas("ui"));
    EXPECT_TRUE(mLog.contains("Couldn't find atlas for unload with name ui"));
}

TEST_F(MaterialTest, AtlasFramesWithoutANameAreRefusedWithAWarningNamingTheAtlas)
{
    // A frame list given as an array: no frame has a name.
    writeHost("docs", "list.png", pngFile(64, 64));
    writeHost("docs", "list.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict><key>frames</key><array>"
              "<dict><key>x</key><integer>0</integer><key>y</key><integer>0</integer><key>width</key><integer>8"
              "</integer><key>height</key><integer>8</integer></dict></array></dict>\n</plist>");
    mLog.clear();
    EXPECT_TRUE(Material::loadAtlas("list", "", file::stDocuments));
    EXPECT_EQ(mLog.count("A frame without a name in atlas 'list' is refused\n"), 1);

    // A binary dictionary whose second child has no name: the named one is kept.
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto key = [&](const std::string& k, int32_t v) {
        return std::string(1, char(k.size())) + k + "\x01" + u32(uint32_t(v));
    };
    auto frameDict = [&](const std::string& name) {
        return std::string(1, char(name.size())) + name + "\x06" + u32(4) + key("height", 8) + key("width", 8) +
               key("x", 0) + key("y", 0);
    };
    const std::string frames = std::string("\x06", 1) + u32(2) + frameDict("a.png") + frameDict("");
    const std::string root = std::string("\x06", 1) + u32(1) + std::string(1, char(6)) + "frames" + frames;
    writeHost("docs", "bin.png", pngFile(64, 64));
    writeHost("docs", "bin.plist", std::string("KVL7_PBH") + u32(0) + root);
    mLog.clear();
    EXPECT_TRUE(Material::loadAtlas("bin", "", file::stDocuments));
    EXPECT_EQ(mLog.count("A frame without a name in atlas 'bin' is refused\n"), 1);
    Material* a = Material::get("a");
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->getUMax(), 0.125f);
    EXPECT_TRUE(Material::unloadAtlas("bin"));
    EXPECT_TRUE(Material::unloadAtlas("list"));
}

TEST_F(MaterialTest, HiResAtlasesHalveTheTextureAndTheOffsetsButNotTheCoordinates)
{
    writeAtlas("hd@2x", 256, 128, {{"a.png", 0, 0, 64, 32}, {"btn(3,-2).png", 64, 32, 32, 64}});
    // No texture size in the list: the storage's size, in the list's texels, stands in.
    writeHost("docs", "bare@2x.png", pngFile(200, 100));
    writeFrameList("bare@2x", 200, 100, {{"f", 64, 32, 64, 32}}, false, 0, false);
    TextureLoader::setHiResEnabled(true);
    ASSERT_TRUE(Material::loadAtlas("hd", "", file::stDocuments));
    ASSERT_TRUE(Material::loadAtlas("bare", "", file::stDocuments));

    const Texture* texture = Texture::find("hd");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), 128u);
    EXPECT_EQ(texture->getHeight(), 64u);
    struct Expected
    {
        const char* material;
        float uMin, vMin, uMax, vMax, offsetX, offsetY;
    };
    const Expected frames[] = {
        {"a.png", 0, 0, 0.25f, 0.25f, 0, 0},
        {"btn.png", 0.25f, 0.25f, 0.375f, 0.75f, 1.5f, -1},
        {"f", 0.25f, 0.25f, 0.5f, 0.5f, 0, 0},
    };
    for (const Expected& e : frames)
    {
        const Material* m = Material::get(e.material);
        ASSERT_NE(m, nullptr) << e.material;
        EXPECT_FLOAT_EQ(m->getUMin(), e.uMin) << e.material;
        EXPECT_FLOAT_EQ(m->getVMin(), e.vMin) << e.material;
        EXPECT_FLOAT_EQ(m->getUMax(), e.uMax) << e.material;
        EXPECT_FLOAT_EQ(m->getVMax(), e.vMax) << e.material;
        EXPECT_FLOAT_EQ(m->getOffsetX(), e.offsetX) << e.material;
        EXPECT_FLOAT_EQ(m->getOffsetY(), e.offsetY) << e.material;
    }
    EXPECT_TRUE(Material::unloadAtlas("hd"));
    EXPECT_TRUE(Material::unloadAtlas("bare"));
    EXPECT_TRUE(gProblems.empty());
}

TEST_F(MaterialTest, CompressedAtlasesKeepTheirFormat)
{
    writeHost("docs", "rock.pvrtc", zyr_test::legacyPvrFile(128, 128, zyr_test::kPvrTypePVRTC4));
    writeFrameList("rock", 128, 128, {{"r", 32, 64, 32, 32}});
    TextureLoader::setCompressedExtension(".pvrtc");
    ASSERT_TRUE(Material::loadAtlas("rock", "", file::stDocuments));
    const Material* frame = Material::get("r");
    ASSERT_NE(frame, nullptr);
    const Texture* texture = frame->getTexture();
    EXPECT_EQ(texture, Texture::find("rock"));
    EXPECT_EQ(texture->getStatus(), Texture::stOk);
    EXPECT_EQ(texture->getFormat(), Texture::fmtPVRTC4);
    EXPECT_EQ(static_cast<const TextureMT*>(texture)->getMTLTexture()->pixelFormat(),
              mtl::PixelFormat::PVRTC_RGBA_4BPP);
    EXPECT_FLOAT_EQ(frame->getUMin(), 0.25f);
    EXPECT_FLOAT_EQ(frame->getVMin(), 0.5f);
    EXPECT_FLOAT_EQ(frame->getUMax(), 0.5f);
    EXPECT_FLOAT_EQ(frame->getVMax(), 0.75f);
    EXPECT_TRUE(Material::unloadAtlas("rock"));
    EXPECT_EQ(Texture::find("rock"), nullptr);
    EXPECT_TRUE(gProblems.empty());
}

TEST_F(MaterialTest, AtlasFailuresFireTheirKindAndLeaveNothingBehind)
{
    writeAtlas("bad", 64, 64, {{"f.png", 0, 0, 8, 8}}, true, 0);
    const uint32_t textures = Texture::getNumTextures();
    EXPECT_FALSE(Material::loadAtlas("bad", "", file::stDocuments));
    EXPECT_TRUE(mLog.contains("Plist info file for atlas 'bad' has wrong format!"));
    EXPECT_FALSE(Material::loadAtlas("absent", "", file::stDocuments));
    writeHost("docs", "nolist.png", pngFile(8, 8));
    EXPECT_FALSE(Material::loadAtlas("nolist.png", "", file::stDocuments));
    EXPECT_TRUE(mLog.contains("Couldn't load atlas info at path: nolist.plist"));

    ASSERT_EQ(gProblems.size(), 3u);
    EXPECT_EQ(gProblems[0].kind, AtlasProblem::kWrongFormat);
    EXPECT_STREQ(gProblems[0].text.c_str(), "bad");
    EXPECT_EQ(gProblems[1].kind, AtlasProblem::kImage);
    EXPECT_EQ(gProblems[2].kind, AtlasProblem::kFrameList);
    EXPECT_STREQ(gProblems[2].text.c_str(), "nolist.plist");
    EXPECT_EQ(Texture::getNumTextures(), textures);
    EXPECT_EQ(Material::get("f.png"), nullptr);
}

TEST_F(MaterialTest, LayoutBAndAnEmptyFrameListLoad)
{
    writeAtlas("b", 64, 32, {{"cell", 16, 8, 16, 8}}, true, 64);
    ASSERT_TRUE(Material::loadAtlas("b", "", file::stDocuments));
    ASSERT_NE(Material::get("cell"), nullptr);
    EXPECT_FLOAT_EQ(Material::get("cell")->getUMax(), 0.5f);
    EXPECT_FLOAT_EQ(Material::get("cell")->getVMax(), 0.5f);
    EXPECT_TRUE(Material::unloadAtlas("b"));

    writeAtlas("empty", 16, 16, {});
    EXPECT_TRUE(Material::loadAtlas("empty", "", file::stDocuments));
    EXPECT_NE(Texture::find("empty"), nullptr);
    EXPECT_TRUE(Material::unloadAtlas("empty"));
    EXPECT_EQ(Texture::find("empty"), nullptr);
    EXPECT_TRUE(gProblems.empty());
}

TEST_F(MaterialTest, LongFrameNamesAreSkippedWithTheirEvent)
{
    const std::string longName(128, 'q');
    writeAtlas("long", 16, 16, {{longName.c_str(), 0, 0, 4, 4}, {"ok", 0, 0, 4, 4}});
    ASSERT_TRUE(Material::loadAtlas("long", "", file::stDocuments));
    EXPECT_NE(Material::get("ok"), nullptr);
    ASSERT_EQ(gProblems.size(), 1u);
    EXPECT_EQ(gProblems[0].kind, AtlasProblem::kNameTooLong);
    EXPECT_TRUE(mLog.contains("in atlas 'long' is too long!"));
    EXPECT_TRUE(Material::unloadAtlas("long"));
}

TEST_F(MaterialTest, UnloadingWhileAFrameIsHeldReportsIt)
{
    writeAtlas("held", 32, 32, {{"kept", 0, 0, 8, 8}, {"gone", 8, 0, 8, 8}});
    ASSERT_TRUE(Material::loadAtlas("held", "", file::stDocuments));
    Material* kept = Material::get("kept");
    kept->addRef();
    EXPECT_TRUE(Material::unloadAtlas("held"));
    ASSERT_EQ(mAsserts.countExpression("Forgotten materials found!"), 1);
    EXPECT_EQ(mAsserts.reports()[0].info, "forgotten materials for 'held': kept, ");
    EXPECT_EQ(Material::get("gone"), nullptr);
    Texture* texture = kept->getTexture();
    EXPECT_EQ(texture->getRefCount(), 1);
    kept->release();
    EXPECT_EQ(Texture::find("held"), nullptr);
}

TEST_F(MaterialTest, ShutdownRemovesForgottenMaterials)
{
    Texture* texture = makeTexture(nullptr);
    Material::create(texture, "left", nullptr);
    texture->release();
    app::shutdown();
    EXPECT_TRUE(mLog.contains("Not all materials released while shutdown: 1"));
    EXPECT_TRUE(mLog.contains("forgotten: 'left'"));
}
TEST_F(MaterialTest, TextMaterialsShowTheTextShareOfAPowerOfTwoTextureAndGrowTheBuffer)
{
    std::filesystem::copy_file(ZYR_TEST_FONT, host("data", "sans.ttf"));
    ASSERT_TRUE(zyr_freetype::loadFont("sans", "sans.ttf"));
    TextRenderRequest request;
    request.fontName = "sans";
    request.fontSize = 20;
    request.text = "";
    EXPECT_EQ(Material::createText(request), nullptr);

    request.text = "Hello";
    Material* text = Material::createText(request);
    ASSERT_NE(text, nullptr);
    const Texture* texture = text->getTexture();
    TextRenderResult result;
    TextRenderRequest plain = request;
    ASSERT_TRUE(zyr_freetype::renderText(&plain, nullptr, 0, &result));
    zyr_free(result.pixels);
    EXPECT_EQ(texture->getWidth(), Texture::powerOfTwoAbove(result.textWidth));
    EXPECT_EQ(texture->getHeight(), Texture::powerOfTwoAbove(result.textHeight));
    EXPECT_FLOAT_EQ(text->getUMax(), float(result.textWidth) / float(texture->getWidth()));
    EXPECT_FLOAT_EQ(text->getVMax(), float(result.textHeight) / float(texture->getHeight()));
    EXPECT_EQ(text->getTextSlot(), nullptr);
    text->release();
    EXPECT_FALSE(mLog.contains("Text render buffer was enlarged"));

    // 2048 x 128 pixels of four bytes are more than the first 512 KiB.
    const std::string wide(400, 'W');
    request.text = wide.c_str();
    request.fontSize = 100;
    Material* large = Material::createText(request);
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(mLog.contains("Text render buffer was enlarged from 524288 to"));
    EXPECT_GT(Material::getTextBufferSize(), Material::kInitialTextBufferSize);
    large->release();
}
TEST_F(MaterialTest, TextMaterialsOnTheSheetShowTheirSlotAndFreeItWithThemselves)
{
    std::filesystem::copy_file(ZYR_TEST_FONT, host("data", "sans.ttf"));
    ASSERT_TRUE(zyr_freetype::loadFont("sans", "sans.ttf"));
    text_sheet::setEnabled(true);
    TextRenderRequest request;
    request.fontName = "sans";
    request.fontSize = 20;
    request.text = "Hello";
    // The pixels the sheet must hold: the text as rendered without power-of-two sides.
    TextRenderResult expected;
    TextRenderRequest plain = request;
    ASSERT_TRUE(zyr_freetype::renderText(&plain, nullptr, 0, &expected));
    const uint32_t w = expected.textWidth, h = expected.textHeight;
    ASSERT_LT(h + 2, text_sheet::kRowHeight);  // one row a text

    Material* first = Material::createText(request);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->getTextSlot(), nullptr);
    ASSERT_EQ(text_sheet::getNumSheets(), 1u);
    Texture* sheet = text_sheet::getSheetTexture(0);
    EXPECT_EQ(first->getTexture(), sheet);
    const float W = float(text_sheet::kSheetWidth), H = float(text_sheet::kSheetHeight);
    EXPECT_FLOAT_EQ(first->getUMin(), 1 / W);
    EXPECT_FLOAT_EQ(first->getVMin(), 1 / H);
    EXPECT_FLOAT_EQ(first->getUMax(), float(1 + w) / W);
    EXPECT_FLOAT_EQ(first->getVMax(), float(1 + h) / H);

    // The text inside a one-texel transparent border at the sheet's corner.
    std::vector<uint32_t> texels(size_t(w + 2) * (h + 2), 0xDEADBEEFu);
    ASSERT_TRUE(static_cast<TextureMT*>(sheet)->getMTLTexture()->getBytes(texels.data(), (w + 2) * 4,
                                                                          mtl::Region::make2D(0, 0, w + 2, h + 2)));
    const auto* pixels = static_cast<const uint32_t*>(expected.pixels);
    for (uint32_t row = 0; row < h + 2; ++row)
        for (uint32_t column = 0; column < w + 2; ++column)
        {
            const bool inside = row >= 1 && row <= h && column >= 1 && column <= w;
            const uint32_t want = inside ? pixels[(row - 1) * expected.bufferWidth + column - 1] : 0;
            ASSERT_EQ(texels[row * (w + 2) + column], want) << row << "," << column;
        }
    zyr_free(expected.pixels);

    Material* second = Material::createText(request);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getTexture(), sheet);
    EXPECT_FLOAT_EQ(second->getUMin(), float(w + 3) / W);
    // The first text's place is free again once its material goes.
    first->release();
    Material* third = Material::createText(request);
    ASSERT_NE(third, nullptr);
    EXPECT_FLOAT_EQ(third->getUMin(), 1 / W);
    EXPECT_FLOAT_EQ(third->getVMin(), 1 / H);

    // Too wide for a sheet: a texture of its own.
    const std::string wide(60, 'W');
    request.text = wide.c_str();
    Material* own = Material::createText(request);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->getTexture(), sheet);
    EXPECT_EQ(own->getTextSlot(), nullptr);
    EXPECT_GT(own->getTexture()->getWidth(), text_sheet::kSheetWidth / 2);

    for (Material* m : {second, third, own})
        m->release();
    EXPECT_EQ(text_sheet::getWidestFree(0, 0), text_sheet::kSheetWidth);
    EXPECT_EQ(sheet->getRefCount(), 1);  // the sheet's own, the materials' gone
}
}  // namespace
