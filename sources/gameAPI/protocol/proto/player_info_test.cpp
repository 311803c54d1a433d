/*
 * Checks how the player record reads from and writes to the protobuf wire format. The helper
 * required() supplies the smallest complete record as bytes, and tests append fields to it or
 * leave one out, then look at the parse result, the getters and the hex of the output.
 * expectDefaults is run on a new, a parsed and a cleared record, since three fields have defaults
 * that are not zero. kDuelInfo is a shared constant; the test that needs more fields extends a
 * copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "player_info.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace player_info = game_logic::player_info;

namespace
{
// The five required fields, in number order, leaving out `skip`.
WireWriter required(uint32_t skip = 0)
{
    // Fields 2 to 4 carry ten times their number, which is where the 40 trophies of field 4 come
    // from. Field 8 is sent as 0 and still counts as present. No field has number 0, so the
    // default for skip leaves the record complete.
    WireWriter w;
    if (skip != 1)
        w.bytes(1, "Nomad");
    for (uint32_t field = 2; field <= 4; ++field)
        if (field != skip)
            w.varint(field, field * 10);
    if (skip != 8)
        w.varint(8, 0);
    return w;
}

const WireWriter kDuelInfo = WireWriter().varint(1, 4).varint(2, 1).varint(3, 30).varint(4, 2).varint(5, 0);

// Looks at value and presence together: the getters must give true, 100 and true while the has_
// methods say that nothing was set. A field set to its own default would pass the first half and
// fail the second.
void expectDefaults(const player_info::PlayerInfo& p, const char* when)
{
    EXPECT_TRUE(p.corporation_join_crystals_received()) << when;
    EXPECT_EQ(p.corporation_join_crystals(), 100u) << when;
    EXPECT_TRUE(p.is_enabled()) << when;
    EXPECT_FALSE(p.has_corporation_join_crystals_received()) << when;
    EXPECT_FALSE(p.has_corporation_join_crystals()) << when;
    EXPECT_FALSE(p.has_is_enabled()) << when;
}

TEST(PlayerInfo, TheRequiredFieldsAloneLeaveTheDefaultsUnwritten)
{
    EXPECT_EQ(player_info::PlayerInfo().GetTypeName(), "game_logic.player_info.PlayerInfo");
    EXPECT_EQ(player_info::League().GetTypeName(), "game_logic.player_info.League");
    EXPECT_EQ(player_info::EventSee().GetTypeName(), "game_logic.player_info.EventSee");

    player_info::PlayerInfo p;
    expectDefaults(p, "new");
    ASSERT_TRUE(p.ParseFromString(required().str()));
    expectDefaults(p, "parsed");
    EXPECT_EQ(p.name(), "Nomad");
    EXPECT_EQ(p.trophies(), 40u);
    // In pairs after the name: 10 14 is field 2 with 20, 18 1e field 3 with 30, 20 28 field 4 with
    // 40, and 40 00 field 8 with 0. Fields 13, 14 and 26 are missing, so a reader depends on
    // having the same defaults.
    EXPECT_EQ(hex(p.SerializeAsString()), "0a 05 4e 6f 6d 61 64 10 14 18 1e 20 28 40 00");

    p.set_corporation_join_crystals_received(false);
    p.set_corporation_join_crystals(5);
    p.set_is_enabled(false);
    EXPECT_EQ(hex(p.SerializeAsString()), hex(required().varint(13, 0).varint(14, 5).varint(26, 0).str()));
    p.Clear();
    expectDefaults(p, "cleared");
    // The partial form is used because Clear has removed the required fields as well.
    EXPECT_EQ(p.SerializePartialAsString(), "");
}

TEST(PlayerInfo, TheValuesAreWrittenOnePerTagAndReadPackedToo)
{
    player_info::PlayerInfo p;
    for (int value : {1, 2, 3})
        p.add_values(value);
    EXPECT_EQ(hex(p.SerializePartialAsString()), "b0 01 01 b0 01 02 b0 01 03");

    // A reader of a repeated number field accepts both layouts, and in a mix the values are
    // appended in arrival order. The layout of the input is not remembered, so the three inputs
    // lead to the same unpacked output.
    const struct
    {
        const char* label;
        WireWriter input;
    } inputs[] = {
        {"unpacked", WireWriter().varint(22, 1).varint(22, 2).varint(22, 3)},
        {"packed", WireWriter().bytes(22, std::string("\x01\x02\x03", 3))},
        {"packed then unpacked", WireWriter().bytes(22, std::string("\x01\x02", 2)).varint(22, 3)},
    };
    for (const auto& c : inputs)
    {
        player_info::PlayerInfo back;
        ASSERT_TRUE(back.ParsePartialFromString(c.input.str())) << c.label;
        EXPECT_EQ(std::vector<int>(back.values().begin(), back.values().end()), (std::vector<int>{1, 2, 3})) << c.label;
        EXPECT_EQ(hex(back.SerializePartialAsString()), "b0 01 01 b0 01 02 b0 01 03") << c.label;
    }

    // A negative int32 is a sign-extended ten-byte varint.
    player_info::PlayerInfo negative;
    negative.add_values(-1);
    negative.set_delta(-2);
    EXPECT_EQ(hex(negative.SerializePartialAsString()),
              "b0 01 ff ff ff ff ff ff ff ff ff 01 c8 01 fe ff ff ff ff ff ff ff ff 01");
}

TEST(PlayerInfo, AnEventTypeOutsideTheSetIsKeptAndLeavesTheEntryIncomplete)
{
    using E = player_info::EventSee;
    qor_test::expectEnumFieldRange({"EventSee.event_type", qor_test::makeMessage<E>(),
                                    qor_test::hasOf(&E::has_event_type), qor_test::getOf(&E::event_type), 1, 0, 23,
                                    game_logic::rewards::COMPENSATION});

    player_info::EventSee seen;
    ASSERT_TRUE(seen.ParsePartialFromString(WireWriter().varint(1, 24).varint(2, 8).str()));
    EXPECT_FALSE(seen.IsInitialized());
    EXPECT_EQ(seen.event_id(), 8u);
    // The valid event_id, field 2, comes first; the unknown field 1 follows with hex 18, which is
    // 24.
    EXPECT_EQ(hex(seen.SerializePartialAsString()), "10 08 08 18");
    ASSERT_TRUE(seen.ParseFromString(WireWriter().varint(1, 23).str()));
    EXPECT_EQ(seen.event_type(), game_logic::rewards::REWARD_EVENT_TYPE_23);

    // The holder inherits it.
    qor_test::ProtobufLogCapture log;
    player_info::PlayerInfo p;
    EXPECT_FALSE(p.ParseFromString(required().message(29, WireWriter().varint(1, 24)).str()));
    // The entry is in the list although the parse failed: the bytes are read first and the
    // required fields checked afterwards.
    EXPECT_EQ(p.events_seen_size(), 1);
}

TEST(PlayerInfo, RequiredFieldsOfTheRecordAndOfItsNestedRecordsGateIt)
{
    struct Case
    {
        std::string label;
        WireWriter input;
        bool initialised;
    };
    // An optional nested record may be missing, but once present it must have its own required
    // fields. An enum number outside the set counts as missing, which matters only where the enum
    // is required: resource type 3 makes the record incomplete, while grade 15 in the ratings does
    // not, as even empty ratings are complete.
    std::vector<Case> cases = {
        {"required fields", required(), true},
        {"league with id", required().message(10, WireWriter().bytes(1, "gold").varint(3, 1)), true},
        {"league without id", required().message(10, WireWriter().bytes(2, "Gold")), false},
        {"complete duel info", required().message(27, kDuelInfo), true},
        {"ratings with a grade outside its set", required().message(32, WireWriter().varint(1, 15)), true},
        {"empty ratings", required().message(32, WireWriter()), true},
        {"resource without type", required().message(6, WireWriter().varint(2, 100)), false},
        {"resource of type 3", required().message(6, WireWriter().varint(1, 3).varint(2, 100)), false},
        {"other resource without type", required().message(7, WireWriter().varint(2, 1)), false},
        {"capacity without max_count", required().message(9, WireWriter().varint(1, 1)), false},
        {"complete capacity", required().message(9, WireWriter().varint(1, 4).varint(2, 9)), true},
        {"unlock without state", required().message(33, WireWriter().varint(1, 4)), false},
        {"complete unlock", required().message(33, WireWriter().varint(1, 4).varint(2, 3)), true},
        {"seen event without type", required().message(29, WireWriter().varint(2, 1)), false},
    };
    for (uint32_t skip : {1u, 2u, 3u, 4u, 8u})
        cases.push_back({"without field " + std::to_string(skip), required(skip), false});
    // Leaves out one of fields 1 to 5 per round while 6 and 7 are always there. With skip 2 the
    // record has 1, 3, 4, 5, 6 and 7 and must still be incomplete.
    for (uint32_t skip = 1; skip <= 5; ++skip)
    {
        WireWriter duel;
        for (uint32_t field = 1; field <= 7; ++field)
            if (field != skip)
                duel.varint(field, field);
        cases.push_back({"duel info without field " + std::to_string(skip), required().message(27, duel), false});
    }
    for (const Case& c : cases)
    {
        player_info::PlayerInfo p;
        // The partial parse does not check required fields, so a false row is shown to fail on
        // those and not on broken bytes.
        ASSERT_TRUE(p.ParsePartialFromString(c.input.str())) << c.label;
        EXPECT_EQ(p.IsInitialized(), c.initialised) << c.label;
        qor_test::ProtobufLogCapture log;
        EXPECT_EQ(player_info::PlayerInfo().ParseFromString(c.input.str()), c.initialised) << c.label;
    }
}

// A whole player record written by hand: every field in number order, the
// unused numbers 19 and 28 kept behind them.
TEST(PlayerInfo, AWholeRecordParsesAndWritesBackByteForByte)
{
    // Negative values go through int64_t before the cast to unsigned, which gives the ten-byte
    // form that negative int32 values have on the wire; a 32-bit cast would give five bytes and
    // the output would not match. The capacity of 3000000000 is above the signed 32-bit maximum of
    // 2147483647, so it shows that max_count is read as unsigned.
    const WireWriter known = WireWriter()
                                 .bytes(1, "Kapit\xc3\xa4n")
                                 .varint(2, 125000)
                                 .varint(3, 17)
                                 .varint(4, 2400)
                                 .varint(5, 880)
                                 .message(6, WireWriter().varint(1, 1).varint(2, 5000))
                                 .message(6, WireWriter().varint(1, 4).varint(2, 12))
                                 .message(7, WireWriter().varint(1, 2).varint(2, 7))
                                 .varint(8, 1)
                                 .message(9, WireWriter().varint(1, 1).varint(2, 3000000000u))
                                 .message(10, WireWriter().bytes(1, "L7").bytes(2, "Platinum").varint(3, 1))
                                 .bytes(11, "ZZ")
                                 .bytes(12, "DE")
                                 .varint(13, 0)
                                 .varint(14, 250)
                                 .varint(15, 40)
                                 .varint(16, 3)
                                 .varint(17, 1600000000)
                                 .varint(18, 2)
                                 .varint(20, 6)
                                 .varint(21, 100)
                                 .varint(22, 5)
                                 .varint(22, static_cast<uint64_t>(int64_t{-5}))
                                 .varint(23, 1)
                                 .varint(24, 9)
                                 .varint(25, static_cast<uint64_t>(int64_t{-300}))
                                 .varint(26, 0)
                                 .message(27, WireWriter(kDuelInfo).varint(6, 6).varint(7, 7))
                                 .message(29, WireWriter().varint(1, 0).varint(2, 11))
                                 .message(29, WireWriter().varint(1, 19))
                                 .varint(30, 5)
                                 .varint(31, static_cast<uint64_t>(int64_t{-1}))
                                 .message(32, WireWriter().varint(1, 20).varint(2, 333))
                                 .message(33, WireWriter().varint(1, 14).varint(2, 2))
                                 .varint(34, 1000)
                                 .varint(35, 250);
    const WireWriter unused = WireWriter().varint(19, 1).bytes(28, "x");
    player_info::PlayerInfo p;
    // The unknown fields are put in front here and expected at the end below, so a pass shows that
    // the writer moves them and keeps their order.
    ASSERT_TRUE(p.ParseFromString(unused.str() + known.str()));
    EXPECT_EQ(p.name(), "Kapit\xc3\xa4n");
    EXPECT_EQ(p.exp(), 125000u);
    EXPECT_EQ(p.rank(), 17u);
    EXPECT_EQ(p.crystals(), 880u);
    ASSERT_EQ(p.resources_size(), 2);
    EXPECT_EQ(p.resources(1).type(), game_logic::resources::ANTIMATTER);
    EXPECT_EQ(p.other_resources(0).count(), 7u);
    EXPECT_TRUE(p.is_tutorial());
    EXPECT_EQ(p.max_resources(0).max_count(), 3000000000u);
    EXPECT_EQ(p.league().name(), "Platinum");
    EXPECT_EQ(p.detected_country_code(), "ZZ");
    EXPECT_EQ(p.selected_country_code(), "DE");
    EXPECT_FALSE(p.corporation_join_crystals_received());
    EXPECT_EQ(p.corporation_join_crystals(), 250u);
    EXPECT_EQ(p.extra_antimatter(), 40u);
    EXPECT_EQ(p.number(), 3u);
    EXPECT_EQ(p.account_creation_timestamp(), 1600000000u);
    EXPECT_EQ(p.force_unit_counter(), 2u);
    EXPECT_EQ(p.league_id(), 6u);
    EXPECT_EQ(p.league_progress(), 100u);
    EXPECT_EQ(std::vector<int>(p.values().begin(), p.values().end()), (std::vector<int>{5, -5}));
    EXPECT_TRUE(p.is_new_league());
    EXPECT_EQ(p.amount(), 9u);
    EXPECT_EQ(p.delta(), -300);
    EXPECT_FALSE(p.is_enabled());
    EXPECT_EQ(p.duel_info().losses(), 7u);
    ASSERT_EQ(p.events_seen_size(), 2);
    EXPECT_EQ(p.events_seen(1).event_type(), game_logic::rewards::STRONGEST_TOP);
    EXPECT_EQ(p.last_league_id(), 5u);
    EXPECT_EQ(p.name_select_count(), -1);
    EXPECT_EQ(p.player_ratings().medals(), 333u);
    EXPECT_EQ(p.unlocks(0).unlock_type(), game_logic::unlocks::DUEL);
    EXPECT_EQ(p.event_points(), 1000);
    EXPECT_EQ(p.remaining_event_points(), 250);
    EXPECT_EQ(hex(p.SerializeAsString()), hex(known.str() + unused.str()));
}

using PlayerInfoDeathTest = ::testing::Test;

TEST_F(PlayerInfoDeathTest, TheEventTypeSetterAssertsTheSet)
{
    // Parsing puts 24 aside as an unknown field, but the setter ends the process through an
    // assert, so this check needs a build with asserts enabled. EXPECT_DEATH runs the statement in
    // a child process, and the doubled backslashes make the parentheses literal in the pattern.
    EXPECT_DEATH(player_info::EventSee().set_event_type(static_cast<game_logic::rewards::RewardEventType>(24)),
                 "set_event_type.*::game_logic::rewards::RewardEventType_IsValid\\(value\\)");
}
}  // namespace
