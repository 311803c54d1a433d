#include "graphics/2d/Material.h"

#include "core/Event.h"
#include "core/Memory.h"
#include "core/EventIds.h"
#include "core/file/FileTestSupport.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "graphics/TextureLoaders/TextureFileTestSupport.h"
#include "graphics/render/Texture.h"
#include "graphics/text/TextRenderRequest.h"
#include "graphics/text/TextRenderer.h"
#include "metal/ZyrMTKView.h"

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
        mView = ZyrMTKView::create(64, 48);  // textures need the device
        FileFixture::SetUp();
        gProblems.clear();
        event::regCallback(EVENT_ATLAS_LOAD_FAILED, [](unsigned char, void* data) {
            gProblems.push_back(*static_cast<AtlasProblem*>(data));
        });
        mAsserts.clear();  // what the start reported
    }

    // An image of the given size and a frame list in "docs".
    void writeAtlas(const char* name, uint32_t width, uint32_t height, const std::vector<Frame>& frames,
                    bool layoutB = false, int32_t metaWidth = 0)
    {
        writeHost("docs", std::string(name) + ".png", pngFile(width, height));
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
        plist::Elem size = plist::addDict(root, layoutB ? "meta" : "texture");
        plist::addInt(size, "width", layoutB ? metaWidth : int32_t(width));
        plist::addInt(size, "height", int32_t(height));
        ASSERT_TRUE(tools::savePlistToFile((std::string(name) + ".plist").c_str(), file::stDocuments, root, false));
        plist::destroyElement(root);
    }

    static Texture* makeTexture(const char* name)
    {
        return Texture::create(Texture::fmt8888, 4, 4, 0xFFFFFFFFu, name);
    }

    void TearDown() override
    {
        FileFixture::TearDown();
        mView.reset();
    }

    std::shared_ptr<ZyrMTKView> mView;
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
    EXPECT_EQ(material->getTexture()->getRefCount(), 1);  // the material's own
    EXPECT_EQ(Material::createFromFile("pic", "", file::stDocuments), nullptr);  // the texture name is taken
    material->release();

    EXPECT_EQ(Material::createFromFile("none", "", file::stDocuments), nullptr);
    EXPECT_TRUE(mLog.contains("Create material from filename 'none' fail. Error is"));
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
}  // namespace
