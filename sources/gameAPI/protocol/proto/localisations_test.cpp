/*
 * Fixes the language enum at the numbers 1 to 15 and checks how a localised text behaves when its
 * language or its text is absent or unknown. An unset language reads English, yet both fields are
 * required, so has_localisation() and IsInitialized() are what reveal the gap. Unknown language
 * numbers survive a parse and write cycle at the end of the output. The last test covers the
 * setter, which, unlike the parser, aborts on a number outside the set.
 */
#include <gtest/gtest.h>

#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "localisations.pb.h"

using qor_test::hex;
using qor_test::WireWriter;

namespace
{
TEST(LocalizedText, TheLanguageSetIsOneToFifteenWithEnglishFirst)
{
    EXPECT_EQ(localisations::LocalizedText().GetTypeName(), "localisations.LocalizedText");
    // The range reaches past both ends, so 0 and 16, the nearest invalid numbers, are tested along
    // with a negative one.
    for (int value = -1; value <= 19; ++value)
        EXPECT_EQ(localisations::Localisation_IsValid(value), value >= 1 && value <= 15) << value;
    EXPECT_EQ(localisations::Localisation_MIN, localisations::ENGLISH);
    EXPECT_EQ(localisations::Localisation_MAX, localisations::POLISH);
    EXPECT_EQ(localisations::CHINESE_SIMPLIFIED, 10);
    EXPECT_EQ(localisations::IRAN, 14);

    using Text = localisations::LocalizedText;
    qor_test::expectEnumFieldRange({"LocalizedText.localisation", qor_test::makeMessage<Text>(),
                                    qor_test::hasOf(&Text::has_localisation), qor_test::getOf(&Text::localisation), 2,
                                    1, 15, localisations::ENGLISH});
}

TEST(LocalizedText, ANewOrClearedTextReadsEnglishAndWritesNothing)
{
    localisations::LocalizedText text;
    EXPECT_EQ(text.localisation(), localisations::ENGLISH);
    EXPECT_FALSE(text.has_localisation());
    EXPECT_FALSE(text.has_text());
    // Both required fields are missing here, so the partial call is needed to write the text
    // without the completeness check.
    EXPECT_EQ(text.SerializePartialAsString(), "");
    EXPECT_FALSE(text.IsInitialized());

    text.set_text("Hallo");
    text.set_localisation(localisations::PORTUGUESE);
    EXPECT_TRUE(text.IsInitialized());
    // The text is field 1 with length 5 (0a 05 and the letters), followed by the language, 10 07
    // for PORTUGUESE.
    EXPECT_EQ(hex(text.SerializeAsString()), "0a 05 48 61 6c 6c 6f 10 07");
    text.Clear();
    EXPECT_EQ(text.localisation(), localisations::ENGLISH);
    EXPECT_FALSE(text.has_localisation());
    EXPECT_EQ(text.text(), "");
    EXPECT_EQ(text.SerializePartialAsString(), "");
}

// The languages that the game lists after the fifteenth have no value: such a
// text keeps its number as unknown and lacks its required language.
TEST(LocalizedText, ALanguageOutsideTheSetIsKeptAndLeavesTheTextIncomplete)
{
    for (uint64_t language : {0u, 16u, 17u, 18u})
    {
        const std::string input = WireWriter().bytes(1, "Merhaba").varint(2, language).str();
        localisations::LocalizedText text;
        ASSERT_TRUE(text.ParsePartialFromString(input)) << language;
        EXPECT_TRUE(text.has_text());
        EXPECT_EQ(text.text(), "Merhaba");
        EXPECT_FALSE(text.has_localisation()) << language;
        EXPECT_EQ(text.localisation(), localisations::ENGLISH);
        EXPECT_FALSE(text.IsInitialized()) << language;
        // The input already has the language last, which is where unknown fields are written, so
        // the bytes match exactly.
        EXPECT_EQ(hex(text.SerializePartialAsString()), hex(input)) << language;

        qor_test::ProtobufLogCapture log;
        EXPECT_FALSE(localisations::LocalizedText().ParseFromString(input)) << language;
        // The capture is created anew in each pass, so exactly one line is expected for the strict
        // parse. It must exist before the next statement indexes it.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].message.find("\"localisations.LocalizedText\" because it is missing required"),
                  std::string::npos)
            << log.lines()[0].message;
    }

    // Language first, text second: the unknown language still goes last.
    localisations::LocalizedText text;
    // The input is 10 10 0a 01 78. The unknown pair 10 10 moves behind the text on output.
    ASSERT_TRUE(text.ParsePartialFromString(WireWriter().varint(2, 16).bytes(1, "x").str()));
    EXPECT_EQ(hex(text.SerializePartialAsString()), "0a 01 78 10 10");

    // A text without its text is incomplete as well.
    ASSERT_TRUE(text.ParsePartialFromString(WireWriter().varint(2, 3).str()));
    // Parsing again drops the earlier "x", so the missing text alone makes the message incomplete.
    // Language 3 itself is valid.
    EXPECT_EQ(text.localisation(), localisations::GERMAN);
    EXPECT_FALSE(text.IsInitialized());
}

using LocalizedTextDeathTest = ::testing::Test;

// Names ending in DeathTest are run by googletest before other suites. The setter's check is an
// assertion, so this test needs a build with assertions enabled.
TEST_F(LocalizedTextDeathTest, TheLanguageSetterAssertsTheSet)
{
    // The statement runs in a child process and its error output is matched against the pattern.
    // The values 16 and 0 lie just outside the two ends of the set.
    EXPECT_DEATH(localisations::LocalizedText().set_localisation(static_cast<localisations::Localisation>(16)),
                 "set_localisation.*::localisations::Localisation_IsValid\\(value\\)");
    EXPECT_DEATH(localisations::LocalizedText().set_localisation(static_cast<localisations::Localisation>(0)),
                 "::localisations::Localisation_IsValid\\(value\\)");
}
}  // namespace
