/*
 * Feeds hand-built protobuf wire bytes to the duel messages and checks what parsing returns, what
 * the accessors then read and which bytes serializing gives back. The helpers at the top build
 * small inputs that parse, and the tests extend them or drop a field so that a failure has one
 * cause. Three protobuf rules run through the checks: a missing required field fails the parse at
 * any depth, an enum number outside its set is stored as an unknown field, and unknown fields are
 * written after the known ones. A failed parse logs one line, which the tests capture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "pvp_duel.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace pvp_duel = game_logic::pvp_duel;

namespace
{
// Holds the three required fields of PVPDuelConfig and no others, so leaving out number 4, 5 or 6
// makes a config fail. Tests that need more fields copy it with WireWriter(kConfig) and append to
// the copy.
const WireWriter kConfig = WireWriter().varint(4, 5).varint(5, 1).varint(6, 60);

// A participant with exactly the required fields 1 to 9, leaving out `skip`.
WireWriter participant(uint32_t skip = 0)
{
    // The default skip of 0 matches no field number, so all nine fields are written.
    // participant(7) gives fields 1 to 6, 8 and 9.
    WireWriter w;
    const char* texts[] = {"pid", "Ann", "cid", "Corp", "DE"};
    for (uint32_t field = 1; field <= 5; ++field)
        if (field != skip)
            w.bytes(field, texts[field - 1]);
    const uint64_t numbers[] = {70, 3, 1, 12};
    // Varint fields start at number 6, hence the offset: field 9 takes numbers[3], which is 12 and
    // reads back as opponent_wins().
    for (uint32_t field = 6; field <= 9; ++field)
        if (field != skip)
            w.varint(field, numbers[field - 6]);
    return w;
}

// Takes the status as a raw number rather than the enum type, so that tests can encode values the
// enum rejects. The player and config are complete, which leaves the status alone to decide
// whether the bytes parse.
WireWriter duelState(uint64_t status)
{
    return WireWriter().varint(1, status).message(2, participant()).message(3, kConfig).varint(4, 9);
}

// The status is both required and a closed enum. For the number 6 the parser moves the field to
// the unknown ones, has_status() stays false, and the required-field check at the end of the parse
// returns false.
TEST(DuelMessages, OnlyTheFiveStatusesParseAndTheRestFailTheState)
{
    qor_test::ProtobufLogCapture log;
    for (int value = -1; value <= 7; ++value)
        EXPECT_EQ(pvp_duel::DuelStatus_IsValid(value), value >= 1 && value <= 5) << value;

    const struct
    {
        uint64_t status;
        bool parses;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, true}, {5, true}, {6, false}, {1000, false}};
    for (const auto& c : cases)
    {
        pvp_duel::DuelStateInfo state;
        EXPECT_EQ(state.ParseFromString(duelState(c.status).str()), c.parses) << c.status;
        EXPECT_EQ(state.has_status(), c.parses) << c.status;
        EXPECT_EQ(state.rank(), 9u) << c.status;  // the rest was read either way
        // For a rejected number the accessor falls back to the field default, DUEL_STATUS_NO. The
        // value alone can't tell that apart from a status that was really sent; has_status() can.
        const int reads = c.parses ? static_cast<int>(c.status) : pvp_duel::DUEL_STATUS_NO;
        EXPECT_EQ(state.status(), reads) << c.status;
    }

    // The rejected status stays among the unknown fields, after the known ones.
    pvp_duel::DuelStateInfo state;
    EXPECT_FALSE(state.ParseFromString(duelState(6).str()));
    const WireWriter known = WireWriter().message(2, participant()).message(3, kConfig).varint(4, 9);
    // SerializePartialAsString skips the required-field check, which this state would not pass.
    // The output is fields 2, 3 and 4, then 1 with the value 6, although field 1 came first on the
    // wire.
    EXPECT_EQ(hex(state.SerializePartialAsString()), hex(known.str() + WireWriter().varint(1, 6).str()));
    // Parsing clears the message first, so the same object can be reused and nothing of the
    // rejected 6 remains.
    ASSERT_TRUE(state.ParseFromString(duelState(4).str()));
    EXPECT_EQ(state.status(), pvp_duel::DUEL_STATUS_STARTED);
}

TEST(DuelMessages, AMissingRequiredFieldAnywhereFailsTheWholeParse)
{
    struct Case
    {
        std::string label;
        // The base class pointer lets one table hold several message types, since parsing and the
        // type name are both reached through MessageLite.
        std::unique_ptr<google::protobuf::MessageLite> message;
        WireWriter input;
        bool parses;
    };
    const WireWriter unitLevel = WireWriter().varint(1, 1).varint(2, 3).varint(3, 4);
    const WireWriter units = WireWriter().varint(1, 3).varint(2, 20);
    const WireWriter reward = WireWriter().varint(1, 77).varint(9, 4);
    const WireWriter duelInfo = WireWriter().varint(1, 2).varint(2, 3).varint(3, 4).varint(4, 5).varint(5, 6);
    std::vector<Case> cases;
    // Cases are pushed one by one because the unique_ptr makes Case move-only, and a braced list
    // for the vector would have to copy its elements.
    cases.push_back(
        {"complete state", std::make_unique<pvp_duel::DuelStateInfo>(), duelState(1).message(11, reward), true});
    // Rank and reward are absent here too, but they are optional, so the missing config is what
    // fails the parse.
    cases.push_back({"state without config", std::make_unique<pvp_duel::DuelStateInfo>(),
                     WireWriter().varint(1, 1).message(2, participant()), false});
    cases.push_back(
        {"state without status", std::make_unique<pvp_duel::DuelStateInfo>(), WireWriter().message(3, kConfig), false});
    cases.push_back({"reward without reward_id", std::make_unique<pvp_duel::DuelStateInfo>(),
                     duelState(1).message(11, WireWriter().varint(9, 4)), false});
    // Each pass drops one participant field while the state around it keeps its status and config.
    // The gap in the nested message is therefore the sole reason for the outer parse to fail.
    for (uint32_t field = 1; field <= 9; ++field)
        cases.push_back({"participant without field " + std::to_string(field),
                         std::make_unique<pvp_duel::DuelStateInfo>(),
                         WireWriter().varint(1, 1).message(2, participant(field)).message(3, kConfig), false});
    cases.push_back({"config with complete lists", std::make_unique<pvp_duel::PVPDuelConfig>(),
                     WireWriter(kConfig).message(2, unitLevel).message(3, units), true});
    cases.push_back({"config without wins_to_next_level", std::make_unique<pvp_duel::PVPDuelConfig>(),
                     WireWriter().varint(5, 1).varint(6, 60), false});
    cases.push_back({"config without value_5", std::make_unique<pvp_duel::PVPDuelConfig>(),
                     WireWriter().varint(4, 5).varint(6, 60), false});
    cases.push_back({"config without update_period_state", std::make_unique<pvp_duel::PVPDuelConfig>(),
                     WireWriter().varint(4, 5).varint(5, 1), false});
    // An incomplete list element fails the config as surely as a gap in the config itself. This
    // element has fields 1 and 2 but lacks 3, the level.
    cases.push_back({"required unit without level", std::make_unique<pvp_duel::PVPDuelConfig>(),
                     WireWriter(kConfig).message(2, WireWriter().varint(1, 1).varint(2, 3)), false});
    cases.push_back({"units without count", std::make_unique<pvp_duel::PVPDuelConfig>(),
                     WireWriter(kConfig).message(3, WireWriter().varint(1, 3)), false});
    cases.push_back({"complete duel record", std::make_unique<pvp_duel::PlayerDuelInfo>(), duelInfo, true});
    cases.push_back({"duel record without value_5", std::make_unique<pvp_duel::PlayerDuelInfo>(),
                     WireWriter().varint(1, 2).varint(2, 3).varint(3, 4).varint(4, 5).varint(7, 1), false});
    cases.push_back({"duel record without rank", std::make_unique<pvp_duel::PlayerDuelInfo>(),
                     WireWriter().varint(2, 3).varint(3, 4).varint(4, 5).varint(5, 6), false});
    // Both submessages are sent with zero length. They count as present, and as nothing in them is
    // required the config still parses.
    cases.push_back({"price and rewards have no required field", std::make_unique<pvp_duel::PVPDuelConfig>(),
                     WireWriter(kConfig).message(8, WireWriter()).message(9, WireWriter()), true});

    for (Case& c : cases)
    {
        // A new capture for each case keeps the line count below tied to a single parse.
        qor_test::ProtobufLogCapture log;
        EXPECT_EQ(c.message->ParseFromString(c.input.str()), c.parses) << c.label << " " << hex(c.input.str());
        // This has to be an ASSERT: for a failing case lines()[0] is read next, which needs at
        // least one line.
        ASSERT_EQ(log.lines().size(), c.parses ? 0u : 1u) << c.label;
        if (!c.parses)
        {
            // The log names the message that was asked to parse, even if the gap lies deeper: a
            // participant without field 3 is reported under game_logic.pvp_duel.DuelStateInfo. The
            // quotes make the search match the whole type name and not a part of a longer one.
            std::string quoted = "\"";
            quoted += c.message->GetTypeName();
            quoted += '"';
            EXPECT_NE(log.lines()[0].message.find(quoted), std::string::npos) << log.lines()[0].message;
        }
    }
}

// The grade is optional, so a number outside its set does not fail the parse as a bad status does.
// It only leaves has_player_grade() false.
TEST(DuelMessages, AGradeOutsideTheSetReadsTheFirstGradeAndIsKept)
{
    const struct
    {
        uint64_t wire;
        bool kept;
    } cases[] = {{10, true}, {200, true}, {0, false}, {15, false}, {210, false}};
    for (const auto& c : cases)
    {
        pvp_duel::DuelPlayerStateInfo player;
        const WireWriter input = participant().varint(18, c.wire).varint(20, 1);
        ASSERT_TRUE(player.ParseFromString(input.str())) << c.wire;
        EXPECT_EQ(player.has_player_grade(), c.kept) << c.wire;
        EXPECT_EQ(player.player_grade(), c.kept ? static_cast<int>(c.wire) : game_logic::ratings::PrivateSoldier);
        EXPECT_TRUE(player.gold_nick());
        // A known grade is written in its place by number, 18 before 20. A grade of 15 is an
        // unknown field, so it moves behind 20: the participant fields, then 20 with 1, then 18
        // with 15.
        const std::string expected = c.kept ? input.str() : participant().varint(20, 1).varint(18, c.wire).str();
        EXPECT_EQ(hex(player.SerializeAsString()), hex(expected)) << c.wire;
    }
    // A grade that was never sent reads the same as a rejected one, and here no unknown field is
    // left behind.
    pvp_duel::DuelPlayerStateInfo absent;
    ASSERT_TRUE(absent.ParseFromString(participant().str()));
    EXPECT_EQ(absent.player_grade(), game_logic::ratings::PrivateSoldier);
}

TEST(DuelMessages, AbsentPartsReadAsDefaults)
{
    pvp_duel::DuelStateInfo state;
    // Status and config are enough for a state to parse; the player list may be empty and the rank
    // absent.
    ASSERT_TRUE(state.ParseFromString(WireWriter().varint(1, 5).message(3, kConfig).str()));
    const pvp_duel::PVPDuelConfig& config = state.config();
    EXPECT_FALSE(config.has_rewards());
    // Reading an absent submessage yields its default instance, not null, so chained reads need no
    // presence check and do not create the submessage.
    EXPECT_EQ(config.rewards().crystals(), 0u);
    EXPECT_EQ(config.rewards().antimatter(), 0u);
    EXPECT_EQ(config.rewards().medals(), 0u);
    EXPECT_EQ(config.rewards().red_credits(), 0u);
    EXPECT_EQ(config.price().value_4(), 0u);
    EXPECT_EQ(config.required_units_size(), 0);
    EXPECT_EQ(config.wins_to_next_level(), 5u);
    EXPECT_EQ(config.update_period_state(), 60u);
    EXPECT_FALSE(state.has_player_reward());
    EXPECT_EQ(state.player_reward().reward_id(), 0u);
    EXPECT_EQ(state.players_size(), 0);
    EXPECT_EQ(state.wait_timestamp(), 0u);

    EXPECT_EQ(pvp_duel::DuelStateInfo().status(), pvp_duel::DUEL_STATUS_NO);
    const pvp_duel::PlayerDuelInfo record;
    EXPECT_EQ(record.losses(), 0u);
    // Required fields of a new record read as defaults too, so a zero is no sign that the record
    // is complete. IsInitialized() is the check for that.
    EXPECT_FALSE(record.IsInitialized());
}

TEST(DuelMessages, AHistoryHoldsCompleteDuelsOnly)
{
    qor_test::ProtobufLogCapture log;
    pvp_duel::DuelHistory history;
    ASSERT_TRUE(history.ParseFromString(""));
    EXPECT_EQ(history.duel_states_size(), 0);

    const WireWriter two = WireWriter().message(2, duelState(5)).message(2, duelState(1));
    ASSERT_TRUE(history.ParseFromString(two.str()));
    ASSERT_EQ(history.duel_states_size(), 2);
    EXPECT_EQ(history.duel_states(0).status(), pvp_duel::DUEL_STATUS_FINISHED);
    EXPECT_EQ(history.duel_states(1).players(0).player_name(), "Ann");
    EXPECT_EQ(hex(history.SerializeAsString()), hex(two.str()));

    // The second state carries a status of 4 but no config, which fails the history as a whole.
    const WireWriter oneWithoutConfig = WireWriter().message(2, duelState(5)).message(2, WireWriter().varint(1, 4));
    EXPECT_FALSE(history.ParseFromString(oneWithoutConfig.str()));
    // The count comes from this failed parse: the old entries were cleared, then both new ones
    // were added, the incomplete one included. Callers must go by the return value, not by the
    // size.
    EXPECT_EQ(history.duel_states_size(), 2);
    // The capture spans the whole test so far, so the single line also shows that the two earlier
    // parses logged nothing.
    EXPECT_EQ(log.lines().size(), 1u);

    // Number 1 is not a field of the history: it is kept, not read.
    ASSERT_TRUE(history.ParseFromString(WireWriter().message(1, duelState(4)).str()));
    EXPECT_EQ(history.duel_states_size(), 0);
    EXPECT_EQ(hex(history.SerializeAsString()), hex(WireWriter().message(1, duelState(4)).str()));
}

TEST(DuelMessages, AParsedStateIsWrittenInFieldOrderThenItsUnknownFields)
{
    const WireWriter player = participant()
                                  .varint(10, 5001)
                                  .varint(11, 1700000000)
                                  .varint(12, 1)
                                  .varint(13, 40)
                                  .varint(14, 7)
                                  .varint(15, 3)
                                  .varint(17, 1700000100)
                                  .varint(18, 130)
                                  .varint(19, 2)
                                  .varint(20, 1);
    const WireWriter config = WireWriter()
                                  .varint(1, 11)
                                  .message(2, WireWriter().varint(1, 2).varint(2, 10).varint(3, 6))
                                  .message(3, WireWriter().varint(1, 4).varint(2, 15))
                                  .varint(4, 5)
                                  .varint(5, 2)
                                  .varint(6, 60)
                                  .varint(7, 8)
                                  .message(8, WireWriter().varint(1, 1).varint(2, 2).varint(3, 3).varint(4, 4))
                                  .message(9, WireWriter().varint(1, 50).varint(2, 1000).varint(3, 12).varint(4, 3));
    const WireWriter reward = WireWriter().varint(1, 88).varint(9, 4);
    // Fields out of order on the wire, with an unused number (7) and one the
    // file does not know (30) among them.
    const WireWriter input = WireWriter()
                                 .varint(12, 1700000500)
                                 .message(11, reward)
                                 .varint(7, 99)
                                 .varint(10, 6)
                                 .varint(9, 0)
                                 .varint(8, 1)
                                 .message(3, config)
                                 .varint(6, 14)
                                 .varint(5, 1700000200)
                                 .varint(4, 3)
                                 .bytes(30, "x")
                                 .message(2, player)
                                 .message(2, participant())
                                 .varint(1, 4);
    pvp_duel::DuelStateInfo state;
    ASSERT_TRUE(state.ParseFromString(input.str()));
    EXPECT_EQ(state.status(), pvp_duel::DUEL_STATUS_STARTED);
    // Guards the indexed reads of players(0) and players(1) below.
    ASSERT_EQ(state.players_size(), 2);
    const pvp_duel::DuelPlayerStateInfo& first = state.players(0);
    EXPECT_EQ(first.player_id(), "pid");
    EXPECT_EQ(first.country(), "DE");
    EXPECT_EQ(first.destroy_percent(), 70u);
    EXPECT_TRUE(first.is_winner());
    EXPECT_EQ(first.opponent_wins(), 12u);
    EXPECT_EQ(first.match_id(), 5001u);
    EXPECT_EQ(first.streak(), 3u);
    EXPECT_EQ(first.duel_finish_timestamp(), 1700000100u);
    EXPECT_EQ(first.player_grade(), game_logic::ratings::LtColonel);
    // List elements keep their wire order, so the player with the optional fields is first and the
    // bare participant second.
    EXPECT_FALSE(state.players(1).has_match_id());
    EXPECT_EQ(state.config().required_units(0).level(), 6u);
    EXPECT_EQ(state.config().units(0).count(), 15u);
    EXPECT_EQ(state.config().rewards().antimatter(), 1000u);
    EXPECT_EQ(state.config().rewards().red_credits(), 3u);
    EXPECT_EQ(state.finish_timestamp(), 1700000200u);
    EXPECT_TRUE(state.value_8());
    // Field 9 was sent as 0. It counts as present although it reads false, and it is written out
    // again as 0.
    EXPECT_TRUE(state.has_value_9());
    EXPECT_FALSE(state.value_9());
    EXPECT_EQ(state.player_reward().reward_id(), 88u);
    EXPECT_EQ(state.wait_timestamp(), 1700000500u);

    // Known fields come out by ascending number, whatever their order on the wire. Fields 7 and 30
    // are unknown to the state, so they follow field 12 in the order they arrived.
    const std::string expected = WireWriter()
                                     .varint(1, 4)
                                     .message(2, player)
                                     .message(2, participant())
                                     .message(3, config)
                                     .varint(4, 3)
                                     .varint(5, 1700000200)
                                     .varint(6, 14)
                                     .varint(8, 1)
                                     .varint(9, 0)
                                     .varint(10, 6)
                                     .message(11, reward)
                                     .varint(12, 1700000500)
                                     .varint(7, 99)
                                     .bytes(30, "x")
                                     .str();
    EXPECT_EQ(hex(state.SerializeAsString()), hex(expected));
}

TEST(DuelMessages, TypeNamesArePackageAndMessage)
{
    // A plain array builds its pairs in place, which the move-only unique_ptr needs.
    const std::pair<std::unique_ptr<google::protobuf::MessageLite>, const char*> cases[] = {
        {std::make_unique<pvp_duel::PlayerDuelInfo>(), "game_logic.pvp_duel.PlayerDuelInfo"},
        {std::make_unique<pvp_duel::DuelPrice>(), "game_logic.pvp_duel.DuelPrice"},
        {std::make_unique<pvp_duel::DuelRewards>(), "game_logic.pvp_duel.DuelRewards"},
        {std::make_unique<pvp_duel::PVPDuelConfig>(), "game_logic.pvp_duel.PVPDuelConfig"},
        {std::make_unique<pvp_duel::DuelPlayerStateInfo>(), "game_logic.pvp_duel.DuelPlayerStateInfo"},
        {std::make_unique<pvp_duel::DuelStateInfo>(), "game_logic.pvp_duel.DuelStateInfo"},
        {std::make_unique<pvp_duel::DuelHistory>(), "game_logic.pvp_duel.DuelHistory"},
    };
    for (const auto& [message, name] : cases)
        EXPECT_EQ(message->GetTypeName(), name);
}
}  // namespace
