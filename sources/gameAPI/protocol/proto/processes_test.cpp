/*
 * Checks that process clocks, and the space tiles that nest them, keep the protobuf rules for
 * required fields, defaults and field order. The ProcessData tests cover the innermost record
 * alone; the SpaceTile tests then place it two levels deep, inside a build process inside a tile,
 * and show that completeness is decided through the whole chain. Values come from setters or from
 * parsed WireWriter bytes, and written output is compared as hex.
 */
#include <gtest/gtest.h>

#include "gameAPI/protocol/testing/WireFormat.h"
#include "processes.pb.h"
#include "space_tile.pb.h"

using game_logic::processes::ProcessData;
using game_logic::space_tile::BuildProcess;
using game_logic::space_tile::SpaceTile;
using qor_test::hex;
using qor_test::WireWriter;

namespace
{
TEST(ProcessData, NeedsPassedTotalAndEndTime)
{
    ProcessData data;
    data.set_passed_time(5);
    data.set_total_time(50);
    EXPECT_FALSE(data.IsInitialized());
    data.set_end_time(100);
    EXPECT_TRUE(data.IsInitialized());
}

TEST(ProcessData, WritesItsFieldsInNumberOrderAndRoundTrips)
{
    ProcessData data;
    // The setters run from field 8 down to field 2, yet the writer goes by field number, so call
    // order does not affect the bytes.
    data.set_drone_uid(8);
    data.set_start_time(7);
    data.set_spend_resource_type(game_logic::resources::ANTIMATTER);
    data.set_spend_resource_count(5);
    data.set_end_time(4);
    data.set_total_time(3);
    data.set_passed_time(2);
    const std::string out = data.SerializeAsString();
    EXPECT_EQ(hex(out), "10 02 18 03 20 04 28 05 30 04 38 07 40 08");

    ProcessData back;
    ASSERT_TRUE(back.ParseFromString(out));
    EXPECT_EQ(back.spend_resource_type(), game_logic::resources::ANTIMATTER);
    EXPECT_EQ(back.drone_uid(), 8u);
    EXPECT_EQ(back.SerializeAsString(), out);
}

TEST(ProcessData, DefaultSpendResourceIsTitanAndIsNotWritten)
{
    ProcessData data;
    EXPECT_EQ(data.spend_resource_type(), game_logic::resources::TITAN);
    EXPECT_FALSE(data.has_drone_uid());
    data.set_spend_resource_type(game_logic::resources::ENERGY);
    data.Clear();
    EXPECT_EQ(data.spend_resource_type(), game_logic::resources::TITAN);
    EXPECT_EQ(data.SerializePartialAsString(), "");
}

TEST(ProcessData, InvalidSpendResourceGoesBackOutAfterTheKnownFields)
{
    // Field 6 comes first with 3, which is not a declared resource. It is optional, so the parse
    // succeeds, and 30 03 ends up behind the required fields 2 to 4.
    const WireWriter input = WireWriter().varint(6, 3).varint(2, 1).varint(3, 2).varint(4, 3);
    ProcessData data;
    ASSERT_TRUE(data.ParseFromString(input.str()));
    EXPECT_FALSE(data.has_spend_resource_type());
    EXPECT_EQ(data.spend_resource_type(), game_logic::resources::TITAN);
    EXPECT_EQ(hex(data.SerializeAsString()), "10 01 18 02 20 03 30 03");
}

TEST(SpaceTile, InitialisationLooksIntoPositionAndBuildProcess)
{
    struct Case
    {
        const char* label;
        WireWriter tile;
        bool initialised;
    };
    const WireWriter fullClock = WireWriter().varint(2, 1).varint(3, 2).varint(4, 3);
    // An absent or empty build process is complete, since its clock is optional. A clock that is
    // present needs fields 2, 3 and 4, and one missing field makes the tile incomplete two levels
    // up.
    const Case cases[] = {
        {"no fields", WireWriter(), true},
        {"complete position", WireWriter().message(2, WireWriter().varint(1, 0).varint(2, 0)), true},
        {"position without y", WireWriter().varint(1, 9).message(2, WireWriter().varint(1, 4)), false},
        {"empty build process", WireWriter().message(3, WireWriter()), true},
        {"complete clock", WireWriter().message(3, WireWriter().message(1, fullClock)), true},
        {"clock without end time",
         WireWriter().message(3, WireWriter().message(1, WireWriter().varint(2, 1).varint(3, 2))), false},
    };
    for (const Case& c : cases)
    {
        SpaceTile tile;
        ASSERT_TRUE(tile.ParsePartialFromString(c.tile.str())) << c.label;
        EXPECT_EQ(tile.IsInitialized(), c.initialised) << c.label;
        EXPECT_EQ(tile.ParseFromString(c.tile.str()), c.initialised) << c.label;
    }
}

TEST(SpaceTile, RoundTripsWithNestedProcess)
{
    SpaceTile tile;
    tile.set_uid(42);
    tile.mutable_position()->set_x(-3);
    tile.mutable_position()->set_y(5);
    // Both mutable_ calls create their record on first use. The tile owns the clock, so the
    // pointer is valid only while the tile lives and is not cleared.
    ProcessData* clock = tile.mutable_build_process()->mutable_process_data();
    clock->set_passed_time(30);
    clock->set_total_time(90);
    clock->set_end_time(1000);
    clock->set_drone_uid(7);
    const std::string out = tile.SerializeAsString();
    EXPECT_EQ(tile.ByteSizeLong(), out.size());
    // x is -3 as a sign-extended ten-byte varint, not the short zigzag form, hence the cast
    // through int64_t.
    EXPECT_EQ(hex(out),
              hex(WireWriter()
                      .varint(1, 42)
                      .message(2, WireWriter().varint(1, static_cast<uint64_t>(int64_t{-3})).varint(2, 5))
                      .message(3, WireWriter().message(
                                      1, WireWriter().varint(2, 30).varint(3, 90).varint(4, 1000).varint(8, 7)))
                      .str()));

    SpaceTile back;
    ASSERT_TRUE(back.ParseFromString(out));
    EXPECT_EQ(back.position().x(), -3);
    EXPECT_EQ(back.build_process().process_data().drone_uid(), 7u);
}

TEST(SpaceTile, AbsentRecordsReadAsTheirDefaults)
{
    SpaceTile tile;
    EXPECT_FALSE(tile.has_position());
    EXPECT_EQ(tile.position().x(), 0);
    // Comparing addresses shows that the getter hands out the shared default record, so a read
    // does not make the position present.
    EXPECT_EQ(&tile.position(), &game_logic::common::Position::default_instance());
    EXPECT_FALSE(tile.has_build_process());

    BuildProcess empty;
    EXPECT_FALSE(empty.has_process_data());
    EXPECT_EQ(empty.process_data().passed_time(), 0u);
    EXPECT_EQ(empty.process_data().total_time(), 0u);
    EXPECT_TRUE(empty.IsInitialized());
}
}  // namespace
