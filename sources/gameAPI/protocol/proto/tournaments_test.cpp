/*
 * Checks the two tournament info messages at the edges of the wire format: empty bodies, extreme
 * integers, refused enum values, unknown fields, odd booleans and damaged input. Round-trip tests
 * feed bytes in an awkward order and compare the serialized result, where known fields ascend and
 * unknown ones follow. Messages are local to each test, so no state carries over.
 */
#include <gtest/gtest.h>

#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "tournaments.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace tournaments = game_logic::tournaments;

namespace
{
// Gives the 64-bit pattern protobuf uses for a negative int32 varint. For example, -2 becomes
// fffffffffffffffe in hex, which takes ten bytes on the wire.
uint64_t signExtended(int32_t value)
{
    return static_cast<uint64_t>(static_cast<int64_t>(value));
}

TEST(TournamentInfos, EmptyMessagesReadTheirDefaults)
{
    tournaments::TournamentRewardEventInfo info;
    // Set beforehand so that the checks below prove a parse of zero bytes still clears the old
    // value.
    info.set_win_criteria(tournaments::WIN_CRITERIA_3);
    ASSERT_TRUE(info.ParseFromArray("", 0));
    EXPECT_EQ(info.reward_group(), 0);
    EXPECT_EQ(info.place(), 0u);
    EXPECT_FALSE(info.has_win_criteria());
    EXPECT_EQ(info.win_criteria(), tournaments::WIN_CRITERIA_1);
    EXPECT_EQ(info.criteria_value(), 0);
    EXPECT_FALSE(info.for_top_player());
    EXPECT_EQ(info.group_id(), "");
    EXPECT_EQ(info.tournament_id(), 0);
    EXPECT_EQ(info.GetTypeName(), "game_logic.tournaments.TournamentRewardEventInfo");

    tournaments::LeagueTournamentEventInfo league;
    ASSERT_TRUE(league.ParseFromArray("", 0));
    EXPECT_EQ(league.reward_group(), 0);
    EXPECT_EQ(league.place(), 0u);
    EXPECT_EQ(league.league(), 0u);
    EXPECT_EQ(league.group_id(), "");
    EXPECT_EQ(league.GetTypeName(), "game_logic.tournaments.LeagueTournamentEventInfo");
}

TEST(TournamentInfos, WinCriteriaOutsideOneToFourIsKeptAsUnknown)
{
    using Info = tournaments::TournamentRewardEventInfo;
    // Field number 3, accepted bounds 1 to 4, and 1 as the value read when unset.
    qor_test::expectEnumFieldRange({"win_criteria", qor_test::makeMessage<Info>(),
                                    qor_test::hasOf(&Info::has_win_criteria), qor_test::getOf(&Info::win_criteria), 3,
                                    1, 4, 1});

    // Written back after the known fields, and kept through a second round.
    Info info;
    ASSERT_TRUE(info.ParseFromString(WireWriter().varint(3, 5).varint(2, 9).str()));
    const std::string once = info.SerializeAsString();
    // The bytes are 10 09 18 05: place first, then the refused criterion 5.
    EXPECT_EQ(hex(once), hex(WireWriter().varint(2, 9).varint(3, 5).str()));
    Info again;
    ASSERT_TRUE(again.ParseFromString(once));
    EXPECT_EQ(hex(again.SerializeAsString()), hex(once));
}

TEST(TournamentInfos, EveryFieldRoundTripsInFieldOrder)
{
    // Fields run from 7 down to 1, so ascending output must come from the message and not from the
    // input. In the bytes, -40 starts with d8: its low seven bits are 58, plus the continuation
    // bit 80.
    const WireWriter input = WireWriter()
                                 .varint(7, signExtended(-7))
                                 .bytes(6, "grp-1")
                                 .varint(5, 1)
                                 .varint(4, signExtended(-40))
                                 .varint(3, 4)
                                 .varint(2, 0xffffffffu)
                                 .varint(1, signExtended(-2));
    tournaments::TournamentRewardEventInfo info;
    ASSERT_TRUE(info.ParseFromString(input.str()));
    EXPECT_EQ(info.reward_group(), -2);
    EXPECT_EQ(info.place(), 0xffffffffu);
    EXPECT_EQ(info.win_criteria(), tournaments::WIN_CRITERIA_4);
    EXPECT_EQ(info.criteria_value(), -40);
    EXPECT_TRUE(info.for_top_player());
    EXPECT_EQ(info.group_id(), "grp-1");
    EXPECT_EQ(info.tournament_id(), -7);
    // Negative int32 values take ten bytes; the largest uint32 takes five.
    EXPECT_EQ(hex(info.SerializeAsString()), "08 fe ff ff ff ff ff ff ff ff 01 "
                                             "10 ff ff ff ff 0f "
                                             "18 04 "
                                             "20 d8 ff ff ff ff ff ff ff ff 01 "
                                             "28 01 "
                                             "32 05 67 72 70 2d 31 "
                                             "38 f9 ff ff ff ff ff ff ff ff 01");

    tournaments::LeagueTournamentEventInfo league;
    // Field 2 occurs twice, first as 3 and then as 4, to show how a repeated singular field is
    // resolved.
    const WireWriter leagueInput =
        WireWriter().varint(1, 1).varint(2, 3).varint(3, 12).bytes(4, "L-7").fixed32(5, 9).varint(2, 4);
    ASSERT_TRUE(league.ParseFromString(leagueInput.str()));
    EXPECT_EQ(league.reward_group(), 1);
    EXPECT_EQ(league.place(), 4u);  // the last occurrence wins
    EXPECT_EQ(league.league(), 12u);
    EXPECT_EQ(league.group_id(), "L-7");
    // Field 2 is written once, with the later value, and the fixed32 field 5 returns unchanged at
    // the end.
    EXPECT_EQ(hex(league.SerializeAsString()),
              hex(WireWriter().varint(1, 1).varint(2, 4).varint(3, 12).bytes(4, "L-7").fixed32(5, 9).str()));
}

TEST(TournamentInfos, UnknownNumbersAndWireTypesAreKept)
{
    // Number 8 is not declared; number 2 as fixed32 is not a uint32 varint.
    const WireWriter unknown = WireWriter().varint(8, 3).fixed32(2, 77);
    tournaments::TournamentRewardEventInfo info;
    // The unknown bytes go in first, ahead of a field the message does accept.
    ASSERT_TRUE(info.ParseFromString(WireWriter().raw(unknown.str()).varint(1, 6).str()));
    EXPECT_FALSE(info.has_place());
    // Field 1 moves to the front, while the unknown fields keep their arrival order, 8 before 2,
    // and are not sorted.
    EXPECT_EQ(hex(info.SerializeAsString()), hex(WireWriter().varint(1, 6).raw(unknown.str()).str()));
}

TEST(TournamentInfos, AnyNonZeroBoolReadsTrueAndIsWrittenAsOne)
{
    // 2 and 300 have a clear lowest bit, and 1 << 40 has 32 clear low bits, so a reader that kept
    // only those bits would get false.
    for (const uint64_t raw : {uint64_t{1}, uint64_t{2}, uint64_t{300}, uint64_t{1} << 40, ~uint64_t{0}})
    {
        tournaments::TournamentRewardEventInfo info;
        ASSERT_TRUE(info.ParseFromString(WireWriter().varint(5, raw).str())) << raw;
        EXPECT_TRUE(info.for_top_player()) << raw;
        EXPECT_EQ(hex(info.SerializeAsString()), "28 01") << raw;
    }
    tournaments::TournamentRewardEventInfo off;
    ASSERT_TRUE(off.ParseFromString(WireWriter().varint(5, 0).str()));
    // An explicit zero counts as present; only the has_ call separates it from a missing field.
    EXPECT_TRUE(off.has_for_top_player());
    EXPECT_FALSE(off.for_top_player());
}

TEST(TournamentInfos, TruncatedInputFails)
{
    // The first entry keeps the tag and five bytes that all promise another. The second announces
    // six characters but holds three. The third is not short: it exceeds the ten-byte limit of a
    // varint.
    const std::string cut[] = {
        WireWriter().varint(1, signExtended(-1)).str().substr(0, 6),          // varint cut short
        WireWriter().bytes(6, "abcdef").str().substr(0, 5),                   // length past the end
        std::string("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12),  // eleven-byte varint
    };
    for (const std::string& input : cut)
    {
        tournaments::TournamentRewardEventInfo info;
        EXPECT_FALSE(info.ParseFromString(input)) << hex(input);
    }
}
}  // namespace
