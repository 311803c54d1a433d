/*
 * Checks how the variants of a remote image are built, ordered and picked. The first tests
 * construct single variants from bare addresses and compare the paths derived from them. The
 * fixture tests go through the engine's current language and its preferred compressed extension,
 * both global, so they set these before building anything. Server messages are assembled in memory
 * by a helper and passed through the address choice into the same variants.
 */
#include "gameAPI/protocol/image_loader/image_loader_image_infos.h"

#include "common/localization/Localization.h"
#include "gameAPI/protocol/image_loader/image_loader_test_fixture.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "testing/LogCapture.h"
#include "tools/Tools.h"

#include "special_offers.pb.h"

#include <string>

namespace
{
using image_loader::ImageInfos;
namespace offers = game_logic::special_offers;

// Computes the expected name apart from the class under test. An MD5 in hex has 32 characters, so
// 33 leaves room for the terminator.
std::string md5(const std::string& text)
{
    SimpleString<33> out;
    tools::md5Hex(text.data(), uint32_t(text.size()), out);
    return out.c_str();
}

// The whole address is hashed, query and fragment included, while the extension comes from the
// path alone: "offer.webp?v=12&x=.exe" ends in ".webp", not ".exe".
TEST(ImageInfoTest, TheFileIsTheMd5OfTheAddressWithTheExtensionOfItsPathOnly)
{
    struct Case
    {
        const char* url;
        const char* extension;  // "" when the address has none that counts
    };
    // The refused addresses fail for different reasons: dots in the host or in a directory do not
    // count, "verylongext" has 11 letters where 8 are allowed, "p-g" holds a hyphen and "a." has
    // nothing after the dot. An address without a scheme still passes.
    const Case cases[] = {
        {"http://127.0.0.1:8080/img/banner.png", ".png"},
        {"https://cdn.example/a/b/offer.webp?v=12&x=.exe", ".webp"},
        {"http://h/p/icon.jpg#part.zip", ".jpg"},
        {"http://h.example/img/banner", ""},
        {"http://127.0.0.1:8080/img", ""},
        {"http://h/img/dir.v2/banner", ""},
        {"http://h/a.verylongext", ""},
        {"http://h/a.p-g", ""},
        {"http://h/a.", ""},
        {"banner.png", ".png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        // Must exist before the variant, whose constructor makes the report. A fresh capture per
        // case keeps the counts separate.
        zyr_test::AssertCapture asserts;
        const ImageInfos::ImageInfo info(c.url, 3, 0, 0, "");
        if (*c.extension)
        {
            EXPECT_EQ(std::string(info.getFilePath()), "ild/" + md5(c.url) + c.extension);
            EXPECT_EQ(std::string(info.getImagePath()), info.getFilePath());
            EXPECT_EQ(asserts.count(), 0u);
        }
        else
        {
            EXPECT_STREQ(info.getFilePath(), "");
            EXPECT_EQ(asserts.countExpression("Url without extension!"), 1);
        }
        EXPECT_FALSE(info.isZip);
    }
}

TEST(ImageInfoTest, AZipIsReadFromItsUnpackedTextureAndABadTextureExtensionIsRefused)
{
    zyr_test::AssertCapture asserts;
    const ImageInfos::ImageInfo zip("http://h/offer.zip", 18, 200, 100, ".pvrtc");
    EXPECT_TRUE(zip.isZip);
    // The texture extension is appended to the complete zip name, so the unpacked path ends in
    // ".zip.pvrtc".
    const std::string path = "ild/" + md5("http://h/offer.zip") + ".zip";
    EXPECT_EQ(std::string(zip.getFilePath()), path);
    EXPECT_EQ(std::string(zip.getImagePath()), path + ".pvrtc");
    EXPECT_EQ(asserts.count(), 0u);

    // A zero width is reported but does not stop the variant from being built as a zip.
    const ImageInfos::ImageInfo sizeless("http://h/offer.zip", 18, 0, 100, ".pvrtc");
    EXPECT_TRUE(sizeless.isZip);
    EXPECT_EQ(asserts.countExpression("width != 0"), 1);

    // The extension becomes part of a file path, so one with slashes could lead out of "ild/". The
    // others lack the dot or exceed 8 letters. The size of 8 by 8 keeps the width report out,
    // leaving exactly one.
    for (const char* ext : {"/../../x", ".pvr/tc", "pvrtc", ".toolongname"})
    {
        SCOPED_TRACE(ext);
        asserts.clear();
        const ImageInfos::ImageInfo bad("http://h/offer.zip", 18, 8, 8, ext);
        EXPECT_STREQ(bad.getImagePath(), "");
        EXPECT_STREQ(bad.getFilePath(), "");
        EXPECT_EQ(asserts.count(), 1u);
    }
}

class ImageInfosTest : public image_loader_test::EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The tests below switch to these languages and assert that the switch succeeds.
        for (int32_t language : {2, 4, 7})
            localization::setLanguageSupported(language, true);
    }

    void TearDown() override
    {
        // The preferred extension is global and would otherwise leak into later tests.
        TextureLoader::setCompressedExtension(mExtension.c_str());
        EngineTest::TearDown();
    }
    // Initialised when the fixture is constructed, before a test body can change the value.
    std::string mExtension = TextureLoader::getCompressedExtension();
};

// Traces the order of insertion: 2 gives de; 0 goes in front, en de; 4 is appended, en de fr; 18
// goes in front, any en de fr. Language 7 has no variant, so it falls back to "any".
TEST_F(ImageInfosTest, TheCurrentLanguageIsPickedElseTheFrontWhichHoldsLanguageZeroOrNone)
{
    ASSERT_TRUE(localization::setLanguage(4, false));
    ImageInfos infos;
    EXPECT_EQ(infos.get(), nullptr);
    EXPECT_FALSE(infos.hasItems());
    EXPECT_TRUE(infos.add("http://h/de.png", 2, 0, 0, ""));
    EXPECT_TRUE(infos.add("http://h/en.png", 0, 0, 0, ""));
    EXPECT_TRUE(infos.add("http://h/fr.png", 4, 0, 0, ""));
    EXPECT_TRUE(infos.add("http://h/any.png", 18, 0, 0, ""));
    ASSERT_EQ(infos.size(), 4u);
    EXPECT_STREQ(infos.at(0)->url.c_str(), "http://h/any.png");
    EXPECT_STREQ(infos.at(1)->url.c_str(), "http://h/en.png");
    EXPECT_STREQ(infos.at(2)->url.c_str(), "http://h/de.png");
    EXPECT_STREQ(infos.get()->url.c_str(), "http://h/fr.png");

    ASSERT_TRUE(localization::setLanguage(7, false));
    EXPECT_STREQ(infos.get()->url.c_str(), "http://h/any.png");

    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(infos.add("", 7, 0, 0, ""));
    EXPECT_FALSE(infos.add(nullptr, 7, 0, 0, ""));
    EXPECT_EQ(asserts.countExpression("Invalid url"), 2);
    EXPECT_EQ(infos.size(), 4u);

    // Takes language 7, which was made current above.
    const ImageInfos single("http://h/one.png");
    ASSERT_TRUE(single.hasItems());
    EXPECT_EQ(single.get()->lang, 7);
}

// Builds a message with just the variants asked for. Calling a protobuf mutable_ accessor already
// marks the field as present, so each call stays behind its flag. The size belongs to the message,
// not to a variant.
offers::ResourceUrl resourceUrl(bool plain, bool pvrtc, bool etc2, bool dds)
{
    offers::ResourceUrl url;
    auto variant = [](offers::ResourceUrlWithFormat* v, const char* format, const char* address) {
        v->set_format(format);
        v->set_url(address);
    };
    if (plain)
    {
        // Two high resolution entries and a low resolution one let the tests see that the first
        // high resolution address wins.
        variant(url.add_hi_res_urls(), "png", "http://h/first.png");
        variant(url.add_hi_res_urls(), "webp", "http://h/second.webp");
        variant(url.add_low_res_urls(), "png", "http://h/low.png");
    }
    if (pvrtc)
        variant(url.mutable_pvrtc(), "pvrtc", "http://h/tex_pvrtc.zip");
    if (etc2)
        variant(url.mutable_etc2(), "etc2", "http://h/tex_etc2.zip");
    if (dds)
        variant(url.mutable_dds(), "dds", "http://h/tex_dds.zip");
    url.set_width(300);
    url.set_height(200);
    return url;
}

TEST_F(ImageInfosTest, ChooseUrlTakesThePreferredCompressedVariantOnlyWithOptimisationOn)
{
    struct Case
    {
        const char* name;
        const char* preferred;
        bool optimise, plain, pvrtc, etc2, dds;
        const char* url;
        const char* ext;
    };
    const Case cases[] = {
        {"pvrtc preferred and sent", ".pvrtc", true, true, true, true, true, "http://h/tex_pvrtc.zip", ".pvrtc"},
        {"etc2 preferred and sent", ".etc2", true, true, true, true, false, "http://h/tex_etc2.zip", ".etc2"},
        {"dds preferred and sent", ".dds", true, true, false, false, true, "http://h/tex_dds.zip", ".dds"},
        {"preferred not sent", ".pvrtc", true, true, false, true, true, "http://h/first.png", ""},
        {"optimisation off", ".pvrtc", false, true, true, true, true, "http://h/first.png", ""},
        {"nothing plain", ".pvrtc", false, false, true, false, false, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextureLoader::setCompressedExtension(c.preferred);
        // Filled beforehand, so the "nothing plain" case proves that both outputs are overwritten
        // with empty text.
        SimpleString<512> url("stale");
        SimpleString<256> ext("stale");
        image_loader::chooseUrl(resourceUrl(c.plain, c.pvrtc, c.etc2, c.dds), c.optimise, url, ext);
        EXPECT_STREQ(url.c_str(), c.url);
        EXPECT_STREQ(ext.c_str(), c.ext);
    }
}

TEST_F(ImageInfosTest, ServerMessagesGiveTheirSizeAndLanguage)
{
    TextureLoader::setCompressedExtension(".pvrtc");
    ASSERT_TRUE(localization::setLanguage(2, false));
    const ImageInfos fromUrl(resourceUrl(true, true, false, false));
    ASSERT_EQ(fromUrl.size(), 1u);
    const ImageInfos::ImageInfo* info = fromUrl.get();
    EXPECT_STREQ(info->url.c_str(), "http://h/tex_pvrtc.zip");
    EXPECT_STREQ(info->ext.c_str(), ".pvrtc");
    EXPECT_EQ(info->width, 300);
    EXPECT_EQ(info->height, 200);
    EXPECT_EQ(info->lang, 2);
    EXPECT_TRUE(info->isZip);

    // With no variant to choose, the address is empty and no item is added.
    EXPECT_FALSE(ImageInfos(resourceUrl(false, false, false, false)).hasItems());

    offers::LocalisedBackground background;
    *background.mutable_image_url() = resourceUrl(true, false, false, false);
    // The message's value 6 is expected as language 5, one less, and not as the current language
    // 2. With no compressed variant sent, the plain address is used.
    background.set_localisation(localisations::Localisation(6));
    const ImageInfos fromBackground(background);
    ASSERT_EQ(fromBackground.size(), 1u);
    EXPECT_EQ(fromBackground.at(0)->lang, 5);
    EXPECT_STREQ(fromBackground.at(0)->url.c_str(), "http://h/first.png");
}
}  // namespace
