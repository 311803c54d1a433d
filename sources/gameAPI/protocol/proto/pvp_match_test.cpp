/*
 * Builds protobuf messages as raw wire bytes and checks how the match types parse, validate and
 * serialize them. Small builders supply reusable fragments: a player record, the required fields
 * with one optionally left out, and a video record. The tests append further fields to those
 * fragments, parse the result and compare accessors or output bytes. Bytes are written by hand
 * rather than through setters, so field numbers and wire types are checked independently of the
 * generated code. Input that lacks required fields has to go through the partial parse and
 * serialize calls, because the ordinary ones demand an initialised message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "pvp_match.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace pvp_match = game_logic::pvp_match;

namespace
{
// Field 8 is written although its value is 0, because a proto2 field counts as present once it is
// on the wire, whatever its value. The case table below shows that leaving out field 4 makes a
// match incomplete.
WireWriter matchPlayer(const char* name)
{
    return WireWriter().bytes(1, name).varint(2, 900).varint(3, 4).varint(4, 1500).varint(8, 0);
}

// Fields 2 to 8 in number order, leaving out `skip`.
WireWriter matchRequired(uint32_t skip = 0)
{
    WireWriter w;
    // The default skip of 0 matches none of the numbers tested here, so a plain call writes the
    // full required set.
    if (skip != 2)
        w.varint(2, 1700000000);
    if (skip != 3)
        w.message(3, matchPlayer("Raider"));
    if (skip != 4)
        w.message(4, matchPlayer("Keeper"));
    if (skip != 5)
        w.varint(5, 2);
    if (skip != 6)
        w.varint(6, 31);
    if (skip != 7)
        w.varint(7, 64);
    if (skip != 8)
        w.varint(8, 1);
    return w;
}

// The id sits three levels down: match field 51, then the repeated entry, then its field 2.
// Leaving it out therefore tests that a missing required field deep in the tree still makes the
// whole match uninitialised.
WireWriter video(bool withId)
{
    WireWriter forced;
    if (withId)
        forced.bytes(1, "vid-7");
    forced.message(2, WireWriter().message(1, WireWriter().varint(2, 1).varint(3, 25)));
    return WireWriter().message(1, WireWriter().varint(1, 1).message(2, forced));
}

// Each case is judged three ways: by IsInitialized after a partial parse, by the result of a full
// parse, and by the result of parsing a list that contains the match. The three must agree.
TEST(PVPMatch, RequiredFieldsOfTheMatchAndOfItsRecordsGateIt)
{
    EXPECT_EQ(pvp_match::PVPMatch().GetTypeName(), "game_logic.pvp_match.PVPMatch");
    EXPECT_EQ(pvp_match::PVPMatchLog().GetTypeName(), "game_logic.pvp_match.PVPMatchLog");
    EXPECT_EQ(pvp_match::CorporationMassacrePVPMatchData().GetTypeName(),
              "game_logic.pvp_match.CorporationMassacrePVPMatchData");
    EXPECT_EQ(pvp_match::MassacrePVPMatchData().GetTypeName(), "game_logic.pvp_match.MassacrePVPMatchData");

    // Field 3, the level, is the one left out. The complete case adds it to a copy, so this shared
    // fragment stays incomplete for the other cases.
    const WireWriter unitWithoutLevel = WireWriter().varint(1, 1).varint(2, 10);
    const WireWriter resourceWithoutType = WireWriter().varint(2, 500);
    struct Case
    {
        std::string label;
        WireWriter input;
        bool initialised;
    };
    // The attacker case skips field 3 before appending its own. Two occurrences of a singular
    // message field are merged, so keeping the complete player as well would fill in the missing
    // trophies and the case would wrongly count as initialised. Appending out of number order is
    // fine, since the parser accepts fields in any order.
    std::vector<Case> cases = {
        {"required fields", matchRequired(), true},
        {"attacker without trophies",
         matchRequired(3).message(3, WireWriter().bytes(1, "x").varint(2, 1).varint(3, 1).varint(8, 0)), false},
        {"spawned group without level", matchRequired().message(9, unitWithoutLevel), false},
        {"saved group without level", matchRequired().message(10, unitWithoutLevel), false},
        {"complete unit groups",
         matchRequired()
             .message(9, WireWriter(unitWithoutLevel).varint(3, 2))
             .message(10, WireWriter(unitWithoutLevel).varint(3, 2)),
         true},
        {"grabbed resource without type", matchRequired().message(11, resourceWithoutType), false},
        {"recreation price without type", matchRequired().message(24, resourceWithoutType), false},
        {"used technology without level", matchRequired().message(36, WireWriter().varint(1, 1).varint(2, 1)), false},
        {"tech recreation price without type", matchRequired().message(38, resourceWithoutType), false},
        {"empty reward modules, hero and credits",
         matchRequired()
             .message(23, WireWriter().message(1, WireWriter()))
             .message(41, WireWriter())
             .message(47, WireWriter())
             .message(48, WireWriter()),
         true},
        {"video with its id", matchRequired().message(51, video(true)), true},
        {"video without its id", matchRequired().message(51, video(false)), false},
    };
    // Adds one case for each of fields 2 to 8, so each is shown to be required on its own.
    for (uint32_t skip = 2; skip <= 8; ++skip)
        cases.push_back({"without field " + std::to_string(skip), matchRequired(skip), false});
    for (const Case& c : cases)
    {
        pvp_match::PVPMatch match;
        // The partial parse ignores missing required fields, so it must succeed even for
        // incomplete cases; a failure here means the bytes themselves are malformed.
        ASSERT_TRUE(match.ParsePartialFromString(c.input.str())) << c.label;
        EXPECT_EQ(match.IsInitialized(), c.initialised) << c.label;
        // Declared before the full parses because a parse that fails on missing required fields
        // also logs an error, which is expected for the incomplete cases.
        qor_test::ProtobufLogCapture log;
        EXPECT_EQ(pvp_match::PVPMatch().ParseFromString(c.input.str()), c.initialised) << c.label;

        // A list holding the match inherits its state.
        pvp_match::PVPMatchLog list;
        // The first match is complete, so only the second can make the list fail.
        EXPECT_EQ(list.ParseFromString(WireWriter().message(1, matchRequired()).message(1, c.input).str()),
                  c.initialised)
            << c.label;
        // Both entries are present even when the parse returned false: required fields are checked
        // after the data has been read, so the message keeps what was parsed.
        EXPECT_EQ(list.matches_size(), 2) << c.label;
    }
}

TEST(PVPMatch, UnitsMayBeRecreatedUnlessTheMatchSaysNo)
{
    pvp_match::PVPMatch match;
    // The field defaults to true, so the getter alone can't tell an absent field from an explicit
    // true; the presence check can.
    EXPECT_TRUE(match.can_recreate_units());
    EXPECT_FALSE(match.has_can_recreate_units());
    ASSERT_TRUE(match.ParseFromString(matchRequired().str()));
    EXPECT_TRUE(match.can_recreate_units());
    // The default is not written out. Reading true from an absent field must leave the bytes as
    // they were.
    EXPECT_EQ(hex(match.SerializeAsString()), hex(matchRequired().str()));

    ASSERT_TRUE(match.ParseFromString(matchRequired().varint(29, 0).str()));
    EXPECT_FALSE(match.can_recreate_units());
    // An explicit false differs from the default and has presence, so it must survive the round
    // trip; losing it would turn the answer back to true.
    EXPECT_EQ(hex(match.SerializeAsString()), hex(matchRequired().varint(29, 0).str()));
    // Clear has to restore the declared default of true, not just zero the storage.
    match.Clear();
    EXPECT_TRUE(match.can_recreate_units());
    EXPECT_FALSE(match.has_can_recreate_units());
    // The partial form is needed because a cleared match has no required fields.
    EXPECT_EQ(match.SerializePartialAsString(), "");
}

TEST(PVPMatch, WideValuesKeepTheirSign)
{
    pvp_match::PVPMatch match;
    match.set_num_trophies(-12);
    // A negative 32-bit value is sign-extended to 64 bits before encoding, so it takes ten varint
    // bytes. 30 is the tag, 6 * 8 + 0. The low seven bits of -12 are 74, which becomes f4 with the
    // continuation bit.
    EXPECT_EQ(hex(match.SerializePartialAsString()), "30 f4 ff ff ff ff ff ff ff ff 01");
    pvp_match::PVPMatch back;
    ASSERT_TRUE(back.ParsePartialFromString(match.SerializePartialAsString()));
    EXPECT_EQ(back.num_trophies(), -12);

    // Shift binds tighter than or, so the first value is 4294967301; cut to 32 bits it would read
    // as 5. The second has its top bit set and would turn negative if it were handled as signed.
    for (const uint64_t power : {uint64_t{1} << 32 | 5, uint64_t{0xfedcba9876543210}})
    {
        pvp_match::PVPMatch wide;
        ASSERT_TRUE(wide.ParsePartialFromString(WireWriter().varint(46, power).str())) << power;
        EXPECT_EQ(wide.star_base_power(), power);
        EXPECT_EQ(hex(wide.SerializePartialAsString()), hex(WireWriter().varint(46, power).str()));
    }
}

TEST(PVPMatch, AnEmptyLogHasNoMatchesAndALongIdStaysWhole)
{
    pvp_match::PVPMatchLog list;
    qor_test::ProtobufLogCapture log;
    // Zero bytes are a valid list, because the list has no required fields of its own and there is
    // no match to check. Nothing may be logged either.
    EXPECT_TRUE(list.ParseFromArray("", 0));
    EXPECT_EQ(list.matches_size(), 0);
    EXPECT_TRUE(log.lines().empty());

    // 100 characters exceed the usual inline buffer of a std::string, so the id must be held in
    // full on the heap.
    const std::string id(100, 'm');
    pvp_match::PVPMatch match;
    ASSERT_TRUE(match.ParseFromString(WireWriter().bytes(1, id).raw(matchRequired().str()).str()));
    EXPECT_EQ(match.match_id(), id);
}

TEST(PVPMatch, MatchTypeHoldsOneToFive)
{
    // Runs past both ends of the range, so 0 and 6 are shown to be rejected as well as -1 and 7.
    for (int value = -1; value <= 7; ++value)
        EXPECT_EQ(pvp_match::MatchType_IsValid(value), value >= 1 && value <= 5) << value;
    EXPECT_EQ(pvp_match::MATCH_BASE, 1);
    EXPECT_EQ(pvp_match::MATCH_REVENGE, 5);
}

// A whole match written by hand, every field in number order, with the
// unused numbers 15, 21 and 22 read as unknown and written back last.
TEST(PVPMatch, AWholeMatchParsesFieldByFieldAndWritesBackByteForByte)
{
    // The order matters for the final comparison: known fields are serialized by ascending number,
    // so only input in that order can be matched byte for byte. Values differ between neighbouring
    // fields of the same type where possible, so that a swapped field number shows up.
    const WireWriter known = WireWriter()
                                 .bytes(1, "m-4711")
                                 .raw(matchRequired().str())
                                 .message(9, WireWriter().varint(1, 2).varint(2, 20).varint(3, 3).varint(4, 41))
                                 .message(10, WireWriter().varint(1, 3).varint(2, 4).varint(3, 1))
                                 .message(11, WireWriter().varint(1, 1).varint(2, 12000))
                                 .message(11, WireWriter().varint(1, 4).varint(2, 30))
                                 .varint(12, 77)
                                 .bytes(13, "att-1")
                                 .bytes(14, "def-2")
                                 .bytes(16, "corp-a")
                                 .bytes(17, "\xd0\x90lpha")
                                 .bytes(18, "corp-d")
                                 .bytes(19, "Delta")
                                 .varint(20, 1)
                                 .message(23, WireWriter().message(1, WireWriter().varint(3, 2).varint(5, 3)))
                                 .message(24, WireWriter().varint(1, 2).varint(2, 800))
                                 .varint(25, 40)
                                 .varint(26, 3600)
                                 .varint(27, 55)
                                 .varint(28, 1699999800)
                                 .varint(29, 0)
                                 .varint(30, 1)
                                 .varint(31, 120)
                                 .varint(32, 1)
                                 .varint(33, 33)
                                 .varint(34, 1)
                                 .varint(35, 1)
                                 .message(36, WireWriter().varint(1, 1).varint(2, 2).varint(3, 4))
                                 .varint(37, 37)
                                 .message(38, WireWriter().varint(1, 1).varint(2, 150))
                                 .varint(39, 9)
                                 .varint(40, 1)
                                 .message(41, WireWriter().varint(1, 2).varint(2, 10).varint(4, 1699999900))
                                 .varint(42, 1)
                                 .varint(43, 1)
                                 .varint(44, 1)
                                 .bytes(45, "v45")
                                 .varint(46, 5000000000ull)
                                 .message(47, WireWriter().varint(1, 14))
                                 .message(48, WireWriter().varint(1, 15))
                                 .varint(49, 1)
                                 .varint(50, 50)
                                 .message(51, video(true));
    const WireWriter unused = WireWriter().varint(15, 1).bytes(21, "x").varint(22, 2);
    pvp_match::PVPMatch m;
    // The unused fields go in first, so finding them at the end of the output proves that they
    // were kept apart and not merely echoed in place.
    ASSERT_TRUE(m.ParseFromString(unused.str() + known.str()));
    EXPECT_EQ(m.match_id(), "m-4711");
    EXPECT_EQ(m.time(), 1700000000u);
    EXPECT_EQ(m.attacker_player_info().name(), "Raider");
    EXPECT_EQ(m.defenser_player_info().name(), "Keeper");
    EXPECT_EQ(m.num_stars(), 2u);
    EXPECT_EQ(m.num_trophies(), 31);
    EXPECT_EQ(m.destroyed_percent(), 64u);
    EXPECT_TRUE(m.is_attacker_win());
    // Asserted rather than expected, because the indexed reads that follow need the element to
    // exist.
    ASSERT_EQ(m.spawned_units_size(), 1);
    EXPECT_EQ(m.spawned_units(0).count(), 20u);
    EXPECT_EQ(m.spawned_units(0).star_port_uid(), 41u);
    EXPECT_EQ(m.saved_units(0).count(), 4u);
    ASSERT_EQ(m.grab_resources_size(), 2);
    // The second entry carries type 4; reading it by index also shows that repeated entries keep
    // their wire order.
    EXPECT_EQ(m.grab_resources(1).type(), game_logic::resources::ANTIMATTER);
    EXPECT_EQ(m.value_12(), 77u);
    EXPECT_EQ(m.attacker_player_id(), "att-1");
    EXPECT_EQ(m.defenser_player_id(), "def-2");
    EXPECT_EQ(m.attacker_corp_id(), "corp-a");
    // The first two bytes are the UTF-8 form of one Cyrillic letter, so this covers a name that is
    // not plain ASCII.
    EXPECT_EQ(m.attacker_corp_name(), "\xd0\x90lpha");
    EXPECT_EQ(m.defenser_corp_id(), "corp-d");
    EXPECT_EQ(m.defenser_corp_name(), "Delta");
    EXPECT_TRUE(m.is_new());
    EXPECT_EQ(m.rewards_modules().modules(0).level(), 3u);
    EXPECT_EQ(m.units_recreation_resource().count(), 800u);
    EXPECT_EQ(m.units_recreation_cost_crystals(), 40u);
    EXPECT_EQ(m.units_recreation_time(), 3600u);
    EXPECT_EQ(m.units_recreation_cost_crystals_without_discount(), 55u);
    EXPECT_EQ(m.start_time(), 1699999800u);
    // The default is true, so this passes only if the 0 in field 29 was really read.
    EXPECT_FALSE(m.can_recreate_units());
    EXPECT_TRUE(m.is_deleted());
    EXPECT_EQ(m.sharing_countdown(), 120u);
    EXPECT_TRUE(m.is_revenge());
    EXPECT_EQ(m.value_33(), 33u);
    EXPECT_TRUE(m.value_34());
    EXPECT_TRUE(m.value_35());
    EXPECT_EQ(m.used_techs(0).level(), 4u);
    EXPECT_EQ(m.value_37(), 37u);
    EXPECT_EQ(m.techs_recreation_cost(0).count(), 150u);
    EXPECT_EQ(m.attacker_corp_crystals(), 9u);
    EXPECT_TRUE(m.need_show_ads());
    EXPECT_EQ(m.used_heroes(0).timestamp(), 1699999900u);
    EXPECT_TRUE(m.is_space_base_detected());
    EXPECT_TRUE(m.is_space_attack());
    EXPECT_TRUE(m.value_44());
    EXPECT_EQ(m.value_45(), "v45");
    // 5000000000 is above 4294967295, the largest 32-bit value, so truncation would show.
    EXPECT_EQ(m.star_base_power(), 5000000000ull);
    // Fields 47 and 48 carry 14 and 15, so mixing up the two would fail here.
    EXPECT_EQ(m.corp_massacre_data().credits(), 14u);
    EXPECT_EQ(m.massacre_data().credits(), 15u);
    EXPECT_EQ(m.is_buyer(), 1u);
    EXPECT_EQ(m.value_50(), 50u);
    EXPECT_EQ(m.player_video().videos(0).forced_ads_video().video_id(), "vid-7");
    EXPECT_EQ(hex(m.SerializeAsString()), hex(known.str() + unused.str()));

    // A copy carries the unknown fields along.
    pvp_match::PVPMatch copy(m);
    EXPECT_EQ(hex(copy.SerializeAsString()), hex(known.str() + unused.str()));
}
}  // namespace
