/*
 * Checks the wire behaviour of the one-field settings record: its default, its valid range, its
 * merging and its treatment of numbers outside the enum. Inputs are built with `WireWriter` or the
 * generated setters, then compared through the getters and the serialised hex. The range test also
 * ties this enum to the one used by localised texts, so a change to either must be made in both.
 */
#include <gtest/gtest.h>

#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "localisations.pb.h"
#include "settings.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace settings = game_logic::settings;

namespace
{
TEST(Settings, AnEmptyOrClearedRecordReadsEnglishAndWritesNothing)
{
    settings::Settings s;
    EXPECT_EQ(s.GetTypeName(), "game_logic.settings.Settings");
    EXPECT_EQ(s.language(), settings::ENGLISH);
    EXPECT_FALSE(s.has_language());
    EXPECT_TRUE(s.IsInitialized());
    EXPECT_EQ(s.SerializeAsString(), "");
    ASSERT_TRUE(s.ParseFromString(""));

    // RUSSIAN is 2, so the bytes are tag 08 (field 1, varint) and 02. The second set gives `Clear`
    // something to remove: both the value and its presence must go, or the record would still
    // write two bytes.
    s.set_language(settings::RUSSIAN);
    EXPECT_EQ(hex(s.SerializeAsString()), "08 02");
    s.set_language(settings::PORTUGUESE);
    s.Clear();
    EXPECT_EQ(s.language(), settings::ENGLISH);
    EXPECT_FALSE(s.has_language());
    EXPECT_EQ(s.SerializeAsString(), "");
}

// The settings' languages and the localised texts' languages are one
// numbering: the client sends the same number for both.
TEST(Settings, TheLanguagesMatchTheLocalisedTextNumbering)
{
    // The loop overshoots 1 to 15 on both sides, so a value added to just one enum shows up as a
    // mismatch at 16.
    for (int value = -1; value <= 19; ++value)
    {
        EXPECT_EQ(settings::Language_IsValid(value), value >= 1 && value <= 15) << value;
        EXPECT_EQ(settings::Language_IsValid(value), localisations::Localisation_IsValid(value)) << value;
        if (settings::Language_IsValid(value))
        {
            EXPECT_EQ(settings::Language_Name(static_cast<settings::Language>(value)),
                      localisations::Localisation_Name(static_cast<localisations::Localisation>(value)))
                << value;
        }
    }
    EXPECT_EQ(settings::Language_Name(settings::CHINESE_SIMPLIFIED), "CHINESE_SIMPLIFIED");
    EXPECT_EQ(settings::POLISH, 15);

    using S = settings::Settings;
    qor_test::expectEnumFieldRange({"Settings.language", qor_test::makeMessage<S>(), qor_test::hasOf(&S::has_language),
                                    qor_test::getOf(&S::language), 1, 1, 15, settings::ENGLISH});
}

TEST(Settings, AnOutOfRangeLanguageIsWrittenBackAsItCame)
{
    settings::Settings s;
    // 16 is one past the last language, so the parser files it with the unknown fields and leaves
    // presence unset.
    ASSERT_TRUE(s.ParseFromString(WireWriter().varint(1, 16).str()));
    EXPECT_FALSE(s.has_language());
    EXPECT_EQ(hex(s.SerializeAsString()), "08 10");

    // A valid language after it is stored; the unknown one stays behind it.
    ASSERT_TRUE(s.MergeFromString(WireWriter().varint(1, 9).str()));
    EXPECT_EQ(s.language(), settings::KOREAN);
    EXPECT_EQ(hex(s.SerializeAsString()), "08 09 08 10");
}

TEST(Settings, MergingOverwritesOnlyWithAPresentLanguage)
{
    settings::Settings target;
    target.set_language(settings::CZECH);
    // An empty source has no presence bit, so its default ENGLISH must not replace CZECH.
    target.MergeFrom(settings::Settings());
    EXPECT_EQ(target.language(), settings::CZECH);

    settings::Settings source;
    source.set_language(settings::IRAN);
    target.MergeFrom(source);
    EXPECT_EQ(target.language(), settings::IRAN);
    EXPECT_TRUE(target.has_language());
}

using SettingsDeathTest = ::testing::Test;

TEST_F(SettingsDeathTest, TheLanguageSetterAssertsTheSet)
{
    // These are the neighbours of the valid range plus a negative. The expected text is that of a
    // failed assert, so the test needs a build with asserts enabled.
    for (int value : {0, 16, -1})
        EXPECT_DEATH(settings::Settings().set_language(static_cast<settings::Language>(value)),
                     "set_language.*::game_logic::settings::Language_IsValid\\(value\\)")
            << value;
}
}  // namespace
