/*
 * Checks the wire contract of the generated event message by building protobuf bytes by hand with
 * WireWriter, parsing them and comparing the re-serialised output as hex. The tests cover three
 * things: presence and default of the enabled flag, a full round trip with an undeclared field
 * number, and which missing fields make an event incomplete. Expected bytes are listed in
 * ascending field order because that is how the serialiser emits known fields.
 */
#include <gtest/gtest.h>

#include <string>

#include "event_message.pb.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace event_message = game_logic::event_message;

namespace
{
TEST(EventMessage, AnAbsentEnabledFlagReadsTrueAndIsNotWritten)
{
    event_message::EventMessage event;
    EXPECT_EQ(event.GetTypeName(), "game_logic.event_message.EventMessage");
    EXPECT_TRUE(event.is_enabled());
    EXPECT_FALSE(event.has_is_enabled());

    const WireWriter required = WireWriter().bytes(1, "sale").varint(2, 1700000000);
    const std::string input = required.str();
    ASSERT_TRUE(event.ParseFromString(input));
    EXPECT_EQ(event.name(), "sale");
    EXPECT_EQ(event.time(), 1700000000u);
    EXPECT_TRUE(event.is_enabled());
    EXPECT_FALSE(event.has_is_enabled());
    EXPECT_EQ(hex(event.SerializeAsString()), hex(input));

    // An explicit false is written and read back; Clear brings true back.
    event.set_is_enabled(false);
    // The writer is copied so that `required` stays unchanged. Presence decides what is written,
    // not the value: false differs from the default of true, and appears as the extra bytes 20 00.
    EXPECT_EQ(hex(event.SerializeAsString()), hex(WireWriter(required).varint(4, 0).str()));
    event_message::EventMessage back;
    ASSERT_TRUE(back.ParseFromString(event.SerializeAsString()));
    EXPECT_TRUE(back.has_is_enabled());
    EXPECT_FALSE(back.is_enabled());
    back.Clear();
    EXPECT_TRUE(back.is_enabled());
    EXPECT_FALSE(back.has_is_enabled());
    // Clear also drops the required name and time, so the partial form is used, which skips the
    // required-field check.
    EXPECT_EQ(back.SerializePartialAsString(), "");
}

TEST(EventMessage, EveryFieldRoundTripsAndTheUnusedNumberThreeIsKept)
{
    const WireWriter known = WireWriter()
                                 .bytes(1, "raid")
                                 .varint(2, 42)
                                 .varint(4, 1)
                                 .bytes(5, "Raid starts")
                                 .message(6, WireWriter().bytes(1, "level").varint(3, 7))
                                 .message(6, WireWriter().bytes(1, "boss").bytes(5, "kraken"));
    const WireWriter unused = WireWriter().varint(3, 9);
    event_message::EventMessage event;
    // Field 3 goes in first and comes out last, since unknown fields are stored apart and written
    // after the known ones. That is why the final comparison swaps the two halves.
    ASSERT_TRUE(event.ParseFromString(unused.str() + known.str()));
    EXPECT_EQ(event.text(), "Raid starts");
    ASSERT_EQ(event.params_size(), 2);
    EXPECT_EQ(event.params(0).name(), "level");
    EXPECT_EQ(event.params(0).int_value(), 7);
    EXPECT_EQ(event.params(1).string_value(), "kraken");
    EXPECT_EQ(hex(event.SerializeAsString()), hex(known.str() + unused.str()));
}

TEST(EventMessage, NameTimeAndEveryParameterNameAreRequired)
{
    const WireWriter named = WireWriter().bytes(1, "p").varint(6, 1);
    const struct
    {
        const char* label;
        WireWriter input;
        bool initialised;
    } cases[] = {
        {"name and time", WireWriter().bytes(1, "e").varint(2, 0), true},
        {"without name", WireWriter().varint(2, 5).varint(4, 1), false},
        {"without time", WireWriter().bytes(1, "e").bytes(5, "t"), false},
        {"named parameters", WireWriter().bytes(1, "e").varint(2, 0).message(6, named).message(6, named), true},
        {"a parameter without name",
         WireWriter().bytes(1, "e").varint(2, 0).message(6, named).message(6, WireWriter().varint(3, 1)), false},
    };
    for (const auto& c : cases)
    {
        event_message::EventMessage event;
        ASSERT_TRUE(event.ParsePartialFromString(c.input.str())) << c.label;
        EXPECT_EQ(event.IsInitialized(), c.initialised) << c.label;
        // The capture covers the strict parse below, which logs an error when a required field is
        // missing. The partial parse above accepts the same bytes without that check.
        qor_test::ProtobufLogCapture log;
        EXPECT_EQ(event_message::EventMessage().ParseFromString(c.input.str()), c.initialised) << c.label;
    }
}
}  // namespace
