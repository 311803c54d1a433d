/*
 * Pins down how three small protobuf messages encode and which fields they insist on. Messages are
 * built through setters, serialised, and then compared as spaced hex or parsed into a second
 * object. Expected bytes come from a literal or from WireWriter, so the generated code is not its
 * own reference. Position needs both coordinates, while the logo and the counter are complete with
 * nothing set.
 */
#include <gtest/gtest.h>

#include "common.pb.h"
#include "gameAPI/protocol/testing/WireFormat.h"

using qor_test::hex;
using qor_test::WireWriter;

namespace
{
TEST(Position, NegativeCoordinateIsTheTenByteVarint)
{
    game_logic::common::Position position;
    position.set_x(-1);
    position.set_y(2);
    const std::string out = position.SerializeAsString();
    // 08 is field 1 as a varint. A negative int32 is sign-extended to 64 bits, so -1 fills nine
    // seven-bit groups (nine ff bytes) and leaves one bit for the final 01. 10 02 is y.
    EXPECT_EQ(hex(out), "08 ff ff ff ff ff ff ff ff ff 01 10 02");
    EXPECT_EQ(hex(out), hex(WireWriter().varint(1, static_cast<uint64_t>(int64_t{-1})).varint(2, 2).str()));

    game_logic::common::Position back;
    ASSERT_TRUE(back.ParseFromString(out));
    EXPECT_EQ(back.x(), -1);
    EXPECT_EQ(back.y(), 2);
}

TEST(Position, BothCoordinatesAreRequiredAndMergeSuppliesTheMissingOne)
{
    game_logic::common::Position onlyX;
    onlyX.set_x(3);
    game_logic::common::Position onlyY;
    onlyY.set_y(4);
    EXPECT_FALSE(onlyX.IsInitialized());
    EXPECT_FALSE(onlyY.IsInitialized());

    // Merging copies only fields set in the source, so onlyX brings x = 3 and leaves y = 4 alone.
    onlyY.MergeFrom(onlyX);
    EXPECT_TRUE(onlyY.IsInitialized());
    EXPECT_EQ(onlyY.x(), 3);
    EXPECT_EQ(onlyY.y(), 4);

    // The partial calls skip the required-field check, which this message without y would not
    // pass.
    const std::string partial = onlyX.SerializePartialAsString();
    game_logic::common::Position parsed;
    EXPECT_FALSE(parsed.ParseFromString(partial));
    EXPECT_TRUE(parsed.ParsePartialFromString(partial));
    EXPECT_EQ(parsed.x(), 3);
}

TEST(CorporationLogo, EmptyWritesNothingAndFullRoundTrips)
{
    game_logic::common::CorporationLogo logo;
    EXPECT_EQ(logo.SerializeAsString(), "");
    EXPECT_EQ(logo.bg(), 0u);
    EXPECT_EQ(logo.shape_color(), "");
    EXPECT_TRUE(logo.IsInitialized());

    logo.set_bg(1);
    logo.set_fg(2);
    logo.set_shape(3);
    logo.set_bg_color("ff0000");
    logo.set_fg_color("00ff00");
    logo.set_shape_color("0000ff");
    const std::string out = logo.SerializeAsString();
    EXPECT_EQ(hex(out), hex(WireWriter()
                                .varint(1, 1)
                                .varint(2, 2)
                                .varint(3, 3)
                                .bytes(4, "ff0000")
                                .bytes(5, "00ff00")
                                .bytes(6, "0000ff")
                                .str()));
    game_logic::common::CorporationLogo back;
    ASSERT_TRUE(back.ParseFromString(out));
    EXPECT_EQ(back.fg(), 2u);
    EXPECT_EQ(back.fg_color(), "00ff00");
    EXPECT_EQ(back.shape_color(), "0000ff");
}

TEST(Counter, RoundTripsAndHasNoRequiredFields)
{
    game_logic::common::Counter counter;
    counter.set_count(2);
    counter.set_reset_time(1700000000u);
    game_logic::common::Counter back;
    ASSERT_TRUE(back.ParseFromString(counter.SerializeAsString()));
    EXPECT_EQ(back.count(), 2u);
    EXPECT_EQ(back.reset_time(), 1700000000u);
    EXPECT_TRUE(game_logic::common::Counter().IsInitialized());
}
}  // namespace
