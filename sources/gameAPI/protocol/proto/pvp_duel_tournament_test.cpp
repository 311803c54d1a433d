/*
 * Runs the tournament messages through the same cycle of hand-built wire bytes, parse, accessor
 * reads and serialized bytes. The state has no required field of its own, so an empty body parses;
 * its scoreboard rows and reward do have some, and a gap in either fails the whole state. Enum
 * numbers outside their sets are kept as unknown fields of the message that held them and read as
 * the default. The last tests check the order in which fields are written and the type names.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "pvp_duel_tournament.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace tournament = game_logic::pvp_duel_tournament;

namespace
{
using qor_test::getOf;
using qor_test::hasOf;
using qor_test::makeMessage;

// Fields 1 and 2 are the required ones of a scoreboard row, and a row lacking either fails. Being
// const, it is copied with WireWriter(kRow) before a test appends optional fields.
const WireWriter kRow = WireWriter().bytes(1, "p1").bytes(2, "Ann");

TEST(DuelTournamentMessages, AnEmptyBodyIsAnInactiveTournament)
{
    qor_test::ProtobufLogCapture log;
    tournament::TournamentPlayerStateInfo state;
    // Set beforehand to show that parsing clears the message: the old status is gone afterwards
    // even though the input sets no field.
    state.set_status(tournament::TOURNAMENT_FINISHED);
    ASSERT_TRUE(state.ParseFromString(""));
    EXPECT_FALSE(state.has_status());
    EXPECT_EQ(state.status(), tournament::TOURNAMENT_INACTIVE);
    EXPECT_EQ(state.status() - 1, 0);  // shown as the first war-games status
    EXPECT_EQ(state.scoreboard_size(), 0);
    EXPECT_FALSE(state.has_player_reward());
    EXPECT_FALSE(state.has_best_attack());
    EXPECT_EQ(state.player_grade(), game_logic::ratings::PrivateSoldier);
    EXPECT_FALSE(state.is_event());
    EXPECT_EQ(state.SerializeAsString(), "");
    EXPECT_TRUE(log.lines().empty());
}

TEST(DuelTournamentMessages, StatusAndRewardTypeOutsideTheirSetsReadTheFirstValueAndAreKept)
{
    // After the two accessors, each entry gives the field number, the lowest and highest number of
    // the set and the fallback value. Status is field 1 with 1 to 6; reward_type is field 5 with 0
    // to 3.
    const qor_test::EnumFieldCase cases[] = {
        {"state.status", makeMessage<tournament::TournamentPlayerStateInfo>(),
         hasOf(&tournament::TournamentPlayerStateInfo::has_status),
         getOf(&tournament::TournamentPlayerStateInfo::status), 1, 1, 6, tournament::TOURNAMENT_INACTIVE},
        {"row.reward_type", makeMessage<tournament::TournamentPlayerScoreboardInfo>(),
         hasOf(&tournament::TournamentPlayerScoreboardInfo::has_reward_type),
         getOf(&tournament::TournamentPlayerScoreboardInfo::reward_type), 5, 0, 3, tournament::REWARD_TYPE_0},
    };
    for (const qor_test::EnumFieldCase& c : cases)
        qor_test::expectEnumFieldRange(c);

    // Neither field is required: the message still parses, and the kept value
    // follows the known fields.
    tournament::TournamentPlayerStateInfo state;
    // Both enum numbers lie just past the end of their sets, 7 after 6 and 4 after 3.
    ASSERT_TRUE(state.ParseFromString(
        WireWriter().varint(1, 7).message(5, WireWriter(kRow).varint(5, 4)).varint(8, 900).str()));
    EXPECT_EQ(state.status(), tournament::TOURNAMENT_INACTIVE);
    EXPECT_EQ(state.scoreboard(0).reward_type(), tournament::REWARD_TYPE_0);
    // Each message keeps its own unknown fields. The status 7 moves behind field 8 of the state,
    // while the reward type 4 stays inside its row, behind the row's fields 1 and 2.
    EXPECT_EQ(hex(state.SerializeAsString()),
              hex(WireWriter().message(5, WireWriter(kRow).varint(5, 4)).varint(8, 900).varint(1, 7).str()));
    // REWARD_TYPE_0 is itself a valid value, so the accessor alone can't show whether the type was
    // sent, rejected or absent.
    EXPECT_FALSE(state.scoreboard(0).has_reward_type());
}

TEST(DuelTournamentMessages, GradesOutsideTheSetReadTheFirstGrade)
{
    tournament::TournamentPlayerStateInfo state;
    // The row has a grade outside the set, 25, and the state a valid one, 120. The two are judged
    // separately, so the state's grade reads as Major while the row's falls back.
    const WireWriter input = WireWriter().message(5, WireWriter(kRow).varint(10, 25)).varint(15, 120).varint(16, 3);
    ASSERT_TRUE(state.ParseFromString(input.str()));
    EXPECT_FALSE(state.scoreboard(0).has_player_grade());
    EXPECT_EQ(state.scoreboard(0).player_grade(), game_logic::ratings::PrivateSoldier);
    EXPECT_EQ(state.player_grade(), game_logic::ratings::Major);
    EXPECT_EQ(hex(state.scoreboard(0).SerializeAsString()), hex(WireWriter(kRow).varint(10, 25).str()));

    // Reuses the state that held grade 120. Parsing drops that grade and 0 is not in the set, so
    // has_player_grade() turns false.
    ASSERT_TRUE(state.ParseFromString(WireWriter().varint(15, 0).str()));
    EXPECT_FALSE(state.has_player_grade());
    EXPECT_EQ(state.player_grade(), game_logic::ratings::PrivateSoldier);
}

TEST(DuelTournamentMessages, IncompleteRowsOrRewardsFailTheState)
{
    struct Case
    {
        const char* label;
        WireWriter input;
        bool parses;
    };
    // One complete row does not make up for an incomplete one beside it. The reward item case puts
    // the gap two levels down, in field 4 of the reward, and still fails the state. Attacks pass
    // with zero length because nothing in them is required.
    const Case cases[] = {
        {"complete rows and reward",
         WireWriter().message(5, kRow).message(5, kRow).message(18, WireWriter().varint(1, 5)), true},
        {"row without player_id", WireWriter().message(5, kRow).message(5, WireWriter().bytes(2, "Bob")), false},
        {"row without player_name", WireWriter().message(5, WireWriter().bytes(1, "p2")), false},
        {"empty row", WireWriter().message(5, WireWriter()), false},
        {"reward without reward_id", WireWriter().varint(1, 3).message(18, WireWriter().varint(17, 9)), false},
        {"reward item without its required field",
         WireWriter().message(18, WireWriter().varint(1, 5).message(4, WireWriter())), false},
        {"attacks have no required field", WireWriter().message(13, WireWriter()).message(14, WireWriter()), true},
    };
    for (const Case& c : cases)
    {
        // Declared inside the loop so that each case starts with no captured lines: none are
        // expected after a successful parse and one after a failed parse.
        qor_test::ProtobufLogCapture log;
        tournament::TournamentPlayerStateInfo state;
        EXPECT_EQ(state.ParseFromString(c.input.str()), c.parses) << c.label;
        EXPECT_EQ(log.lines().size(), c.parses ? 0u : 1u) << c.label;
    }
}

TEST(DuelTournamentMessages, AnAbsentAttackReadsZeroAndAnEmptyMatchId)
{
    tournament::TournamentPlayerStateInfo state;
    ASSERT_TRUE(state.ParseFromString(WireWriter().varint(1, 3).message(5, kRow).str()));
    // None of the four attacks was sent, so these pointers refer to the default instance of the
    // attack message. They need no null check, and taking them adds nothing to the state.
    const tournament::TournamentPlayerAttackInfo* attacks[] = {&state.scoreboard(0).best_attack(),
                                                               &state.scoreboard(0).last_attack(), &state.best_attack(),
                                                               &state.last_attack()};
    for (const tournament::TournamentPlayerAttackInfo* attack : attacks)
    {
        EXPECT_EQ(attack->destroy_percent(), 0u);
        EXPECT_EQ(attack->destroy_duration(), 0u);
        EXPECT_EQ(attack->match_id(), "");
    }
    // Reading best_attack() above did not make it present.
    EXPECT_FALSE(state.scoreboard(0).has_best_attack());

    // Numbers 3 and 4 are not fields of an attack.
    tournament::TournamentPlayerAttackInfo attack;
    const WireWriter input = WireWriter().varint(3, 1).varint(4, 2).bytes(5, "m-1").varint(1, 80);
    ASSERT_TRUE(attack.ParseFromString(input.str()));
    EXPECT_EQ(attack.destroy_percent(), 80u);
    EXPECT_EQ(attack.match_id(), "m-1");
    // Fields 1 and 5 are written first, then the unknown 3 and 4, although 3 and 4 came first in
    // the input.
    EXPECT_EQ(hex(attack.SerializeAsString()),
              hex(WireWriter().varint(1, 80).bytes(5, "m-1").varint(3, 1).varint(4, 2).str()));
}

TEST(DuelTournamentMessages, AParsedStateIsWrittenInFieldOrderThenItsUnknownFields)
{
    // The two attacks differ in every field, so a mix-up of best and last would show in the reads
    // or in the bytes.
    const WireWriter best = WireWriter().varint(1, 100).varint(2, 95).bytes(5, "match-7");
    const WireWriter last = WireWriter().varint(1, 40).varint(2, 180).bytes(5, "match-9");
    const WireWriter row = WireWriter(kRow)
                               .bytes(4, "Corp")
                               .varint(5, 2)
                               .message(6, best)
                               .message(7, last)
                               .varint(8, 1)
                               .varint(9, 17)
                               .varint(10, 60)
                               .varint(11, 4)
                               .varint(12, 1);
    // reward_id is field 1 of the reward, and the 41 reads back through player_reward() below.
    const WireWriter reward = WireWriter().varint(1, 41).varint(9, 2);
    // Out of order on the wire, the unused numbers 6, 11 and 12 among them.
    const WireWriter input = WireWriter()
                                 .varint(21, 30)
                                 .varint(20, 1)
                                 .varint(19, 250)
                                 .message(18, reward)
                                 .varint(17, 1)
                                 .varint(16, 5)
                                 .varint(15, 200)
                                 .message(14, last)
                                 .message(13, best)
                                 .varint(12, 12)
                                 .raw(WireWriter().varint(6, 66).bytes(11, "eleven").str())
                                 .varint(10, 15)
                                 .varint(9, 1700000300)
                                 .varint(8, 1700000900)
                                 .varint(7, 2)
                                 .message(5, row)
                                 .message(5, WireWriter().bytes(1, "p2").bytes(2, "Bob"))
                                 .bytes(4, "Corp")
                                 .bytes(3, "Ann")
                                 .bytes(2, "p1")
                                 .varint(1, 4);
    // The unknown fields are kept in the order they arrived.
    const WireWriter unknownAsReceived = WireWriter().varint(12, 12).varint(6, 66).bytes(11, "eleven");

    tournament::TournamentPlayerStateInfo state;
    ASSERT_TRUE(state.ParseFromString(input.str()));
    EXPECT_EQ(state.status(), tournament::TOURNAMENT_COUNTDOWN);
    EXPECT_EQ(state.player_id(), "p1");
    EXPECT_EQ(state.corporation_name(), "Corp");
    // Stops the test before scoreboard(0) and scoreboard(1) are read if a row is missing.
    ASSERT_EQ(state.scoreboard_size(), 2);
    const tournament::TournamentPlayerScoreboardInfo& first = state.scoreboard(0);
    // Nested values are read through the row, which shows that its enums, flags and attacks were
    // parsed along with the state.
    EXPECT_EQ(first.reward_type(), tournament::REWARD_TYPE_2);
    EXPECT_EQ(first.best_attack().match_id(), "match-7");
    EXPECT_EQ(first.last_attack().destroy_duration(), 180u);
    EXPECT_TRUE(first.is_attacking());
    EXPECT_EQ(first.player_grade(), game_logic::ratings::FirstSergeant);
    EXPECT_TRUE(first.gold_nick());
    EXPECT_EQ(state.scoreboard(1).player_name(), "Bob");
    EXPECT_EQ(state.countdown_timestamp(), 1700000300u);
    EXPECT_EQ(state.countdown_skip_crystals(), 15u);
    EXPECT_EQ(state.best_attack().destroy_percent(), 100u);
    // The state's own grade, 200, is independent of the first row's 60, which reads as
    // FirstSergeant.
    EXPECT_EQ(state.player_grade(), game_logic::ratings::GeneralOfGalaxy);
    EXPECT_EQ(state.player_reward().reward_id(), 41u);
    EXPECT_EQ(state.crystals_reward(), 250u);
    EXPECT_TRUE(state.is_event());
    EXPECT_EQ(state.max_players_num(), 30u);

    // The input runs from field 21 down to 1, and the known fields come out ascending. The two
    // rows keep their order relative to each other. Unknown fields are not sorted: 12 stays ahead
    // of 6 and 11 because it arrived first, so raw() appends them as received.
    const std::string expected = WireWriter()
                                     .varint(1, 4)
                                     .bytes(2, "p1")
                                     .bytes(3, "Ann")
                                     .bytes(4, "Corp")
                                     .message(5, row)
                                     .message(5, WireWriter().bytes(1, "p2").bytes(2, "Bob"))
                                     .varint(7, 2)
                                     .varint(8, 1700000900)
                                     .varint(9, 1700000300)
                                     .varint(10, 15)
                                     .message(13, best)
                                     .message(14, last)
                                     .varint(15, 200)
                                     .varint(16, 5)
                                     .varint(17, 1)
                                     .message(18, reward)
                                     .varint(19, 250)
                                     .varint(20, 1)
                                     .varint(21, 30)
                                     .raw(unknownAsReceived.str())
                                     .str();
    EXPECT_EQ(hex(state.SerializeAsString()), hex(expected));
}

TEST(DuelTournamentMessages, TypeNamesArePackageAndMessage)
{
    // The names join the protobuf package and the message with dots, not with the C++ scope
    // operator. The pairs sit in a plain array because a unique_ptr can't be copied.
    const std::pair<std::unique_ptr<google::protobuf::MessageLite>, const char*> cases[] = {
        {std::make_unique<tournament::TournamentPlayerAttackInfo>(),
         "game_logic.pvp_duel_tournament.TournamentPlayerAttackInfo"},
        {std::make_unique<tournament::TournamentPlayerScoreboardInfo>(),
         "game_logic.pvp_duel_tournament.TournamentPlayerScoreboardInfo"},
        {std::make_unique<tournament::TournamentPlayerStateInfo>(),
         "game_logic.pvp_duel_tournament.TournamentPlayerStateInfo"},
    };
    // Binding by reference is required, since a copy of the pair would have to copy its
    // unique_ptr.
    for (const auto& [message, name] : cases)
        EXPECT_EQ(message->GetTypeName(), name);
}
}  // namespace
