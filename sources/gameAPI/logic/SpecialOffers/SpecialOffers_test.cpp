// The slot paths, the offer type codes and the choice of pictures and
// videos by list, format, language and quality.
#include "gameAPI/logic/SpecialOffers/SpecialOffers.h"

#include "common/localization/Localization.h"
#include "gameplay/perf_manager/PerfManager.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "testing/LogCapture.h"

#include "special_offers.pb.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using gameAPI::SpecialOffers;
namespace so = game_logic::special_offers;

// Checks the static helpers of SpecialOffers by calling them directly, without building an offer
// or a base. Plain tests cover the request paths and type codes with tables of expected answers.
// The choice tests build protobuf messages through addVariant, set the hi-res switch or the
// language, and compare the url that comes back. Those settings outlive a test, so the fixture
// puts the hi-res switch back, while the background test handles the language itself.
TEST(SpecialOffersPaths, EachKindSendsInItsOwnFolder)
{
    struct Case
    {
        int32_t kind;
        const char* path;
    };
    // Constructor and DLC offers keep the plain special_offer folder, and so does SOT_END, which
    // stands here for a kind without a folder of its own.
    const Case cases[] = {
        {SpecialOffers::SOT_CRYSTALS_DISCOUNT, "proto_gs_api/special_offer_discount/start_buy_offer"},
        {SpecialOffers::SOT_CONSTRUCTOR, "proto_gs_api/special_offer/start_buy_offer"},
        {SpecialOffers::SOT_WHELL_OF_FORTUNE, "proto_gs_api/special_offer_fortune/start_buy_offer"},
        {SpecialOffers::SOT_MONETIZER, "proto_gs_api/special_offer_monetizer/start_buy_offer"},
        {SpecialOffers::SOT_BUILDINGS, "proto_gs_api/special_offer_buildings/start_buy_offer"},
        {SpecialOffers::SOT_DLC_OFFER, "proto_gs_api/special_offer/start_buy_offer"},
        {SpecialOffers::SOT_CRYSTALS_DISCOUNT_V2, "proto_gs_api/special_offer_discount_v2/start_buy_offer"},
        {SpecialOffers::SOT_END, "proto_gs_api/special_offer/start_buy_offer"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(SpecialOffers::getSlotPath("proto_gs_api/special_offer/start_buy_offer", c.kind), c.path)
            << c.kind;
    // Every match is replaced; a replacement that would pass 255 characters stops the search.
    EXPECT_STREQ(SpecialOffers::getSlotPath("/special_offer/x/special_offer/", SpecialOffers::SOT_MONETIZER),
                 "/special_offer_monetizer/x/special_offer_monetizer/");
    // 220 letters and the 26 characters of the suffix make 246. The V2 folder adds the 12 of
    // "_discount_v2", giving 258, which is over 255, so the path must come back unchanged.
    const std::string longPath = std::string(220, 'a') + "/special_offer/get_current";
    EXPECT_EQ(SpecialOffers::getSlotPath(longPath.c_str(), SpecialOffers::SOT_CRYSTALS_DISCOUNT_V2), longPath);
}

TEST(SpecialOffersPaths, TheOfferTypeCodeIsTheKindsProtocolType)
{
    // Indexed by kind. The code 3 appears twice because the DLC kind gets the same answer as an
    // unknown kind.
    const int32_t codes[SpecialOffers::SOT_END] = {1, 2, 3, 4, 5, 3, 7};
    for (int32_t kind = 0; kind < SpecialOffers::SOT_END; ++kind)
    {
        // A new capture for each kind keeps the counts apart: one assertion for the DLC kind, none
        // for the others.
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(SpecialOffers::getOfferTypeCode(kind), codes[kind]) << kind;
        EXPECT_EQ(asserts.count(), kind == SpecialOffers::SOT_DLC_OFFER ? 1u : 0u) << kind;
    }
    // An unknown kind such as 9 is reported once and still gets a usable code, 3.
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(SpecialOffers::getOfferTypeCode(9), 3);
    EXPECT_EQ(asserts.countExpression("false && \"Unknown special offer type\""), 1);
}

// Appends one entry, so the order of calls is the order in the list. The setters copy both
// strings, which lets a caller pass the text of a temporary.
void addVariant(google::protobuf::RepeatedPtrField<so::ResourceUrlWithFormat>* list, const char* format,
                const char* url)
{
    so::ResourceUrlWithFormat* variant = list->Add();
    variant->set_format(format);
    variant->set_url(url);
}

class SpecialOffersChoiceTest : public ::testing::Test
{
protected:
    void TearDown() override { TextureLoader::setHiResEnabled(mHiRes); }
    // Read when the fixture is constructed, before the test body can change the switch. GoogleTest
    // makes a new fixture for every test.
    const bool mHiRes = TextureLoader::isHiResEnabled();
};

TEST_F(SpecialOffersChoiceTest, APictureIsTheListsWebpElseItsPngWhateverTheirOrder)
{
    struct Variant
    {
        const char* format;
        const char* url;
    };
    struct Case
    {
        const char* what;
        std::vector<Variant> variants;
        const char* chosen;
    };
    // Lower-case and upper-case spellings count, but a mixed one such as "Png" does not. With no
    // usable entry the answer is an empty string.
    const Case cases[] = {
        {"png then webp", {{"png", "a.png"}, {"webp", "a.webp"}}, "a.webp"},
        {"upper-case spellings", {{"PNG", "b.png"}, {"WEBP", "b.webp"}}, "b.webp"},
        {"an empty webp falls back to png", {{"webp", ""}, {"png", "c.png"}}, "c.png"},
        {"only png", {{"PNG", "d.png"}}, "d.png"},
        {"formats are exact", {{"jpg", "e.jpg"}, {"Png", "e.png"}, {"webp2", "e.webp"}}, ""},
        {"the first png of several", {{"png", "f1.png"}, {"png", "f2.png"}}, "f1.png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        so::ResourceUrl url;
        for (const Variant& v : c.variants)
            addVariant(url.mutable_hi_res_urls(), v.format, v.url);
        // The low list always holds one png, so the "formats are exact" row also shows that an
        // empty result from the hi-res list does not fall back to the low one.
        addVariant(url.mutable_low_res_urls(), "png", "standard.png");
        TextureLoader::setHiResEnabled(true);
        EXPECT_STREQ(SpecialOffers::chooseImageUrl(url).c_str(), c.chosen);
        TextureLoader::setHiResEnabled(false);
        EXPECT_STREQ(SpecialOffers::chooseImageUrl(url).c_str(), "standard.png");
    }
}

TEST_F(SpecialOffersChoiceTest, ABackgroundIsTheCurrentLanguagesAndLocalisationOneOnlyWhenNothingIsChosen)
{
    // The entries below fill only the hi-res lists, so the switch must be on for their pictures to
    // be found.
    TextureLoader::setHiResEnabled(true);
    const int32_t language = localization::getLanguage();
    localization::setLanguageSupported(2, true);
    ASSERT_TRUE(localization::setLanguage(2, false));  // protocol localisation 3
    struct Case
    {
        const char* what;
        std::vector<int32_t> localisations;
        const char* chosen;
    };
    // Localisation 1 is English and 3 the current language. English gives way to 3 in either
    // order, while 4 alone is neither and yields an empty string.
    const Case cases[] = {
        {"english then the language", {1, 3}, "bg3.png"},
        {"the language then english", {3, 1}, "bg3.png"},
        {"english only", {1}, "bg1.png"},
        {"another language only", {4}, ""},
        {"a later entry of the language replaces the first", {3, 5, 3}, "bg3.png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        google::protobuf::RepeatedPtrField<so::LocalisedBackground> list;
        for (int32_t localisation : c.localisations)
        {
            so::LocalisedBackground* entry = list.Add();
            entry->set_localisation(localisations::Localisation(localisation));
            // The url carries the localisation, so 3 becomes "bg3.png" and the result tells which
            // entry was chosen.
            addVariant(entry->mutable_image_url()->mutable_hi_res_urls(), "png",
                       ("bg" + std::to_string(localisation) + ".png").c_str());
        }
        EXPECT_STREQ(SpecialOffers::chooseBackground(list).c_str(), c.chosen);
    }
    localization::setLanguage(language, false);
}

TEST_F(SpecialOffersChoiceTest, AVideoIsTheFirstEntryOfTheListOfTheQualityLevel)
{
    so::ResourceUrl url;
    addVariant(url.mutable_hi_res_urls(), "zip", "high.zip");
    addVariant(url.mutable_low_res_urls(), "mp4", "low.mp4");
    addVariant(url.mutable_low_res_urls(), "zip", "low.zip");
    const std::string chosen = SpecialOffers::chooseVideoUrl(url).c_str();
    // The test takes the quality level as it finds it, so one run checks one list. At level 0 the
    // mp4 wins over the zip only because it was added first.
    EXPECT_EQ(chosen, perf_manager::getQualityLevel() == 0 ? "low.mp4" : "high.zip");
    EXPECT_STREQ(SpecialOffers::chooseVideoUrl(so::ResourceUrl()).c_str(), "");
}
}  // namespace
