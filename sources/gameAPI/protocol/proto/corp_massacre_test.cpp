/*
 * Feeds hand-built wire bytes to the corp_massacre messages and checks what is accepted, what the
 * accessors return and what is written back. WireWriter supplies both input and expected output,
 * and hex makes a mismatch readable. The tests lean on three protobuf rules: required fields
 * decide whether a strict parse succeeds, unlisted enum values move to the unknown fields, and
 * those are written after the known ones. ProtobufLogCapture holds the lines that protobuf logs
 * while it is in scope.
 */
#include <gtest/gtest.h>

#include <memory>

#include "corp_massacre.pb.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace corp_massacre = game_logic::corp_massacre;

namespace
{
// Builds a packed repeated field: the varints sit back to back in one length-delimited field, with
// no tag per element. packed(6, {1, 0, 2}) gives 32 03 01 00 02, where 32 is field 6 with the
// length-delimited wire type and 03 is the body length.
WireWriter packed(uint32_t field, std::initializer_list<uint64_t> values)
{
    std::string body;
    for (uint64_t v : values)
        body += qor_test::encodeVarint(v);
    return WireWriter().bytes(field, body);
}

TEST(CorpMassacreMessages, StatusAloneMakesAStateWithDefaults)
{
    // Must exist before the parse whose silence is checked. The log is inspected before the empty
    // input at the end, because that parse fails on a missing required field.
    qor_test::ProtobufLogCapture log;
    corp_massacre::CorporationMassacreState state;
    ASSERT_TRUE(state.ParseFromString(WireWriter().varint(1, 0).str()));
    EXPECT_EQ(state.status(), corp_massacre::NO_ACTIVE);
    EXPECT_EQ(state.corporations_size(), 0);
    EXPECT_EQ(state.last_war_results_size(), 0);
    // The declared default of this bool is true, so the accessor alone cannot tell an absent field
    // from a sent true; only has_can_join_war() does.
    EXPECT_FALSE(state.has_can_join_war());
    EXPECT_TRUE(state.can_join_war());
    EXPECT_EQ(state.finish_time(), 0u);
    EXPECT_EQ(state.cant_join_time(), 0u);
    EXPECT_EQ(state.current_destroy_percent(), 0u);
    EXPECT_EQ(state.current_blue_credits(), 0u);
    EXPECT_EQ(state.reset_progress_timestamp(), 0u);
    EXPECT_EQ(state.available_army().units_size(), 0);
    EXPECT_TRUE(log.lines().empty());

    EXPECT_FALSE(state.ParseFromString(""));  // status is required
}

TEST(CorpMassacreMessages, AStatusOutsideZeroToTwoFailsAndIsKeptAsUnknown)
{
    qor_test::ProtobufLogCapture log;
    for (int value = 0; value <= 4; ++value)
        EXPECT_EQ(corp_massacre::CorporationMassacreStatus_IsValid(value), value <= 2) << value;

    corp_massacre::CorporationMassacreState state;
    // Status 3 has no enumerator, so the parser moves it to the unknown fields and leaves status
    // unset. The strict parse then fails on the missing required field, although reading went on
    // and stored finish_time = 50.
    const WireWriter three = WireWriter().varint(1, 3).varint(2, 50);
    EXPECT_FALSE(state.ParseFromString(three.str()));
    EXPECT_FALSE(state.has_status());
    EXPECT_EQ(state.finish_time(), 50u);
    // Known fields go out first, so the bytes change from 08 03 10 32 to 10 32 08 03. The partial
    // call is needed because status is still unset.
    EXPECT_EQ(hex(state.SerializePartialAsString()), hex(WireWriter().varint(2, 50).varint(1, 3).str()));

    // Parsing clears the message first, so neither the unknown 3 nor the earlier finish_time
    // carries over into this result.
    EXPECT_TRUE(state.ParseFromString(WireWriter().varint(1, 2).varint(2, 50).str()));
    EXPECT_EQ(state.status(), corp_massacre::WAITING_RESULTS);
}

TEST(CorpMassacreMessages, RequiredFieldsOfCorporationsAndBasesDecide)
{
    struct Case
    {
        const char* label;
        google::protobuf::MessageLite* message;
        WireWriter input;
        bool initialised;
    };
    // Both messages are shared by the table rows through base pointers. That works because each
    // parse clears its target, so no row sees the fields of the one before. They must outlive the
    // table.
    corp_massacre::CorporationMassacreState state;
    corp_massacre::CorporationMassacreAttackModeData attack;
    const WireWriter logo = WireWriter().varint(1, 1);
    const WireWriter full = WireWriter().varint(1, 900).bytes(2, "Corp").message(3, logo);
    // The explicit zero in field 2 still counts as present. A required field has to be on the
    // wire, whatever its value.
    const WireWriter base = WireWriter().varint(1, 40).varint(2, 0);
    const Case cases[] = {
        {"complete corporation", &state, WireWriter().varint(1, 1).message(5, full), true},
        {"corporation without damage", &state,
         WireWriter().varint(1, 1).message(5, WireWriter().bytes(2, "Corp").message(3, logo)), false},
        {"corporation without name", &state,
         WireWriter().varint(1, 1).message(5, WireWriter().varint(1, 9).message(3, logo)), false},
        {"corporation without logo", &state,
         WireWriter().varint(1, 1).message(5, WireWriter().varint(1, 9).bytes(2, "Corp")), false},
        {"empty attack data", &attack, WireWriter(), true},
        {"complete bases", &attack, WireWriter().message(1, base).message(1, base), true},
        {"base without selected", &attack, WireWriter().message(1, base).message(1, WireWriter().varint(1, 5)), false},
        {"base without destroy percent", &attack, WireWriter().message(1, WireWriter().varint(2, 1)), false},
    };
    // Parsing and completeness are checked apart: the partial parse proves that the bytes are well
    // formed, so a false IsInitialized() can only mean a missing required field. The check
    // descends into submessages, which is why one incomplete base among two makes the whole attack
    // message incomplete.
    for (const Case& c : cases)
    {
        ASSERT_TRUE(c.message->ParsePartialFromString(c.input.str())) << c.label;
        EXPECT_EQ(c.message->IsInitialized(), c.initialised) << c.label;
    }
}

TEST(CorpMassacreMessages, AvailableArmyKeepsValidTypesInOrderAndTheRestAsUnknown)
{
    corp_massacre::AvailableArmy army;
    // Unit 42 and hero 4 have no enumerator and go to the unknown fields. Unlike a bad required
    // status, this does not fail the parse, since a repeated field may have any number of
    // elements. The valid units 3 and 5 close up to indexes 0 and 1, so an index in the list need
    // not match the position on the wire.
    ASSERT_TRUE(
        army.ParseFromString(WireWriter().varint(1, 3).varint(1, 42).varint(1, 5).varint(3, 4).varint(3, 2).str()));
    ASSERT_EQ(army.units_size(), 2);
    EXPECT_EQ(army.units(0), game_logic::units::RAIDER);
    EXPECT_EQ(army.units(1), game_logic::units::ROBOMINE);
    ASSERT_EQ(army.heroes_size(), 1);
    EXPECT_EQ(army.heroes(0), game_logic::heroes::KILLER);
    // The rejected values follow all known fields, in the order in which they were read: 42 from
    // field 1, then 4 from field 3.
    EXPECT_EQ(hex(army.SerializeAsString()),
              hex(WireWriter().varint(1, 3).varint(1, 5).varint(3, 2).varint(1, 42).varint(3, 4).str()));

    // Packed input parses to the same lists and is written unpacked; an
    // invalid value inside a packed run is kept as a plain varint field.
    corp_massacre::AvailableArmy fromPacked;
    ASSERT_TRUE(fromPacked.ParseFromString(packed(1, {3, 42, 5}).raw(packed(2, {10, 1}).str()).str()));
    ASSERT_EQ(fromPacked.units_size(), 2);
    EXPECT_EQ(fromPacked.units(1), game_logic::units::ROBOMINE);
    ASSERT_EQ(fromPacked.technologies_size(), 2);
    EXPECT_EQ(fromPacked.technologies(0), game_logic::technology::HACKING);
    // The 42 from inside the packed run comes back as an ordinary field 1 varint behind the
    // technologies, so a reader that knows 42 would see the units as 3, 5, 42.
    EXPECT_EQ(hex(fromPacked.SerializeAsString()),
              hex(WireWriter().varint(1, 3).varint(1, 5).varint(2, 10).varint(2, 1).varint(1, 42).str()));
}

TEST(CorpMassacreMessages, AParsedStateIsWrittenInFieldOrderThenItsUnknownFields)
{
    const WireWriter corporation = WireWriter()
                                       .varint(1, 900)
                                       .bytes(2, "Corp")
                                       .message(3, WireWriter().bytes(4, "#123"))
                                       .bytes(4, "cid")
                                       .varint(5, 8);
    const WireWriter army = WireWriter().varint(1, 1).varint(2, 7).varint(3, 3);
    // The order here must match the order in which the two fields appear in the input. Field 4 has
    // no place between 3 and 5 in the output, because the parser does not recognise it and writes
    // it with the other unknown field at the end.
    const WireWriter unknown = WireWriter().varint(4, 77).bytes(20, "later");
    // Out of order on the wire, last results packed.
    const WireWriter input = WireWriter()
                                 .varint(12, 5000)
                                 .raw(WireWriter().varint(4, 77).str())
                                 .message(9, army)
                                 .varint(11, 30)
                                 .raw(packed(6, {1, 0, 2}).str())
                                 .varint(7, 0)
                                 .message(5, corporation)
                                 .varint(10, 35)
                                 .varint(8, 4000)
                                 .varint(3, 6)
                                 .raw(WireWriter().bytes(20, "later").str())
                                 .varint(2, 3000)
                                 .varint(1, 1);
    corp_massacre::CorporationMassacreState state;
    ASSERT_TRUE(state.ParseFromString(input.str()));
    EXPECT_EQ(state.status(), corp_massacre::ACTIVE);
    EXPECT_FALSE(state.can_join_war());
    // The packed run {1, 0, 2} expands to three elements in wire order, and the zero in the middle
    // is kept as an element.
    ASSERT_EQ(state.last_war_results_size(), 3);
    EXPECT_EQ(state.last_war_results(2), 2u);
    EXPECT_EQ(state.corporations(0).logo().bg_color(), "#123");
    EXPECT_EQ(state.corporations(0).members_count(), 8u);
    EXPECT_EQ(state.available_army().technologies(0), game_logic::technology::TELEPORT);
    EXPECT_EQ(state.current_destroy_percent(), 35u);

    // Known fields are sorted by number, the last results become three separate field 6 entries,
    // and can_join_war is written even as 0 because it was present in the input.
    const std::string expected = WireWriter()
                                     .varint(1, 1)
                                     .varint(2, 3000)
                                     .varint(3, 6)
                                     .message(5, corporation)
                                     .varint(6, 1)
                                     .varint(6, 0)
                                     .varint(6, 2)
                                     .varint(7, 0)
                                     .varint(8, 4000)
                                     .message(9, army)
                                     .varint(10, 35)
                                     .varint(11, 30)
                                     .varint(12, 5000)
                                     .raw(unknown.str())
                                     .str();
    EXPECT_EQ(hex(state.SerializeAsString()), hex(expected));
}

TEST(CorpMassacreMessages, TypeNamesArePackageAndMessage)
{
    const std::pair<std::unique_ptr<google::protobuf::MessageLite>, const char*> cases[] = {
        {std::make_unique<corp_massacre::Corporation>(), "game_logic.corp_massacre.Corporation"},
        {std::make_unique<corp_massacre::MassacreStarBase>(), "game_logic.corp_massacre.MassacreStarBase"},
        {std::make_unique<corp_massacre::AvailableArmy>(), "game_logic.corp_massacre.AvailableArmy"},
        {std::make_unique<corp_massacre::CorporationMassacreState>(),
         "game_logic.corp_massacre.CorporationMassacreState"},
        {std::make_unique<corp_massacre::CorporationMassacreAttackModeData>(),
         "game_logic.corp_massacre.CorporationMassacreAttackModeData"},
    };
    // Bound by reference because the unique_ptr in each pair cannot be copied. GetTypeName() is
    // virtual, so the base pointer reports the concrete message.
    for (const auto& [message, name] : cases)
        EXPECT_EQ(message->GetTypeName(), name);
}
}  // namespace
