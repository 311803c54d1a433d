/*
 * Checks the Achievement message at the wire level: hand-built bytes are parsed and the result is
 * compared with what the message writes back. The builder can leave out one field at a time, which
 * shows that each is required.
 */
#include <gtest/gtest.h>

#include <string>

#include "achievements.pb.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace achievements = game_logic::achievements;

namespace
{
// Builds the three fields without number `skip`; 0 matches no field and gives the complete
// message.
WireWriter achievement(uint32_t skip)
{
    WireWriter w;
    if (skip != 1)
        w.bytes(1, "win_battles");
    if (skip != 2)
        w.varint(2, 2);
    if (skip != 3)
        w.varint(3, 0xffffffffu);
    return w;
}

TEST(Achievement, AllThreeFieldsAreRequired)
{
    for (uint32_t skip = 0; skip <= 3; ++skip)
    {
        const std::string input = achievement(skip).str();
        achievements::Achievement a;
        ASSERT_TRUE(a.ParsePartialFromString(input)) << skip;
        EXPECT_EQ(a.IsInitialized(), skip == 0) << skip;
        EXPECT_EQ(hex(a.SerializePartialAsString()), hex(input)) << skip;

        // Partial parsing above accepts a missing field, while a full parse fails and logs exactly
        // one line that names the type.
        qor_test::ProtobufLogCapture log;
        EXPECT_EQ(achievements::Achievement().ParseFromString(input), skip == 0) << skip;
        ASSERT_EQ(log.lines().size(), skip == 0 ? 0u : 1u) << skip;
        if (skip != 0)
        {
            EXPECT_NE(log.lines()[0].message.find("\"game_logic.achievements.Achievement\""), std::string::npos)
                << log.lines()[0].message;
        }
    }
}

TEST(Achievement, TheFieldsKeepTheirFullUnsignedRange)
{
    achievements::Achievement a;
    EXPECT_EQ(a.GetTypeName(), "game_logic.achievements.Achievement");
    ASSERT_TRUE(a.ParseFromString(achievement(0).str()));
    EXPECT_EQ(a.achievement_key(), "win_battles");
    EXPECT_EQ(a.star(), 2u);
    EXPECT_EQ(a.progress(), 0xffffffffu);
    // 0a 0b opens field 1 with 11 bytes of text, and the largest progress takes the five bytes ff
    // ff ff ff 0f.
    EXPECT_EQ(hex(a.SerializeAsString()), "0a 0b 77 69 6e 5f 62 61 74 74 6c 65 73 10 02 18 ff ff ff ff 0f");
}
}  // namespace
