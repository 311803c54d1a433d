/*
 * Checks how the duel, player and response messages decode protobuf wire bytes and what they write
 * back. The tests compose input with WireWriter in whatever field order they need, parse it, read
 * the getters, and compare serialized output as hex text. The rule behind the output checks is
 * that known fields leave in ascending number order and unaccepted ones follow. Each test builds
 * its own messages, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <type_traits>

#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "strongest_top.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace strongest_top = game_logic::strongest_top;

namespace
{
using qor_test::getOf;
using qor_test::hasOf;
using qor_test::makeMessage;

TEST(StrongestTopMessages, AnEmptyBodyIsADuelStateWithNoActiveDuel)
{
    // Created before the parse, because protobuf logs a line when required fields are missing; an
    // empty capture at the end shows that zero bytes already form a complete message.
    qor_test::ProtobufLogCapture log;
    strongest_top::StrongestTopDuelStateInfo state;
    ASSERT_TRUE(state.ParseFromString(""));
    EXPECT_EQ(state.status(), strongest_top::dsNoActive);
    EXPECT_EQ(state.players_size(), 0);
    EXPECT_EQ(state.finish_timestamp(), 0u);
    EXPECT_EQ(state.cooldown_timestamp(), 0u);
    EXPECT_TRUE(log.lines().empty());
}

TEST(StrongestTopMessages, AStatusOutsideOneToFourReadsNoActiveAndIsWrittenBackLast)
{
    // Probes both sides of the range: -1, 0 and 5 must be refused. Zero being invalid means the
    // default status has to come from the enum itself, not from zeroed memory.
    for (int value = -1; value <= 5; ++value)
        EXPECT_EQ(strongest_top::StrongestTopDuelStatus_IsValid(value), value >= 1 && value <= 4) << value;
    // The numbers passed are field number 1, then the accepted bounds 1 and 4, then the status
    // expected when the field is unset.
    qor_test::expectEnumFieldRange({"status", makeMessage<strongest_top::StrongestTopDuelStateInfo>(),
                                    hasOf(&strongest_top::StrongestTopDuelStateInfo::has_status),
                                    getOf(&strongest_top::StrongestTopDuelStateInfo::status), 1, 1, 4,
                                    strongest_top::dsNoActive});

    strongest_top::StrongestTopDuelStateInfo state;
    // Status 0 is well-formed on the wire, so the parse succeeds, but it is no member of this
    // closed enum and lands among the unknown fields.
    ASSERT_TRUE(state.ParseFromString(WireWriter().varint(1, 0).varint(4, 1700000000).varint(3, 5).str()));
    EXPECT_FALSE(state.has_status());
    EXPECT_EQ(state.status(), strongest_top::dsNoActive);
    // Input order was 1, 4, 3. The accepted fields 3 and 4 are written first, and the refused
    // status follows as 08 00, so the sender's value is not lost.
    EXPECT_EQ(hex(state.SerializeAsString()), hex(WireWriter().varint(3, 5).varint(4, 1700000000).varint(1, 0).str()));
}

TEST(StrongestTopMessages, AResponseWithoutDuelStateReadsTheDefaultState)
{
    strongest_top::StrongestTopResponse response;
    const WireWriter input = WireWriter().message(2, WireWriter().bytes(1, "p1").varint(4, 1));
    ASSERT_TRUE(response.ParseFromString(input.str()));
    // The getter for an absent submessage returns a shared default instance, so the reads below
    // work without a null check. Only has_duel_state tells absence from an empty state.
    EXPECT_FALSE(response.has_duel_state());
    EXPECT_EQ(response.duel_state().status(), strongest_top::dsNoActive);
    EXPECT_EQ(response.duel_state().players_size(), 0);
    EXPECT_EQ(response.duel_state().finish_timestamp(), 0u);
    EXPECT_FALSE(response.has_player_reward());
    ASSERT_EQ(response.players_size(), 1);
    EXPECT_EQ(response.players(0).player_id(), "p1");
    // Equal bytes also show that reading through duel_state() did not create field 1, which would
    // otherwise appear at the front of the output.
    EXPECT_EQ(hex(response.SerializeAsString()), hex(input.str()));
}

TEST(StrongestTopMessages, BooleansAreReadAsNonZeroAndWrittenAsOne)
{
    strongest_top::StrongestTopPlayerInfo player;
    // A stored bool forgets the original number: is_winner arrives as 2 and leaves as 1. An
    // explicit 0 still counts as present, so is_attacker is written as 28 00 and not dropped.
    ASSERT_TRUE(player.ParseFromString(WireWriter().varint(2, 2).varint(5, 0).str()));
    EXPECT_TRUE(player.is_winner());
    EXPECT_TRUE(player.has_is_attacker());
    EXPECT_FALSE(player.is_attacker());
    EXPECT_EQ(hex(player.SerializeAsString()), hex(WireWriter().varint(2, 1).varint(5, 0).str()));
}

TEST(StrongestTopMessages, TimeStampsAreUnsignedThirtyTwoBitValues)
{
    // Checked at compile time; the temporary inside decltype is never constructed.
    static_assert(std::is_same_v<decltype(strongest_top::StrongestTopDuelStateInfo().finish_timestamp()), uint32_t>);
    static_assert(std::is_same_v<decltype(strongest_top::StrongestTopDuelStateInfo().cooldown_timestamp()), uint32_t>);
    strongest_top::StrongestTopDuelStateInfo state;
    const WireWriter input = WireWriter().varint(3, 4294967295u).varint(4, 4294967294u);
    ASSERT_TRUE(state.ParseFromString(input.str()));
    // Widening to 64 bits exposes a signed getter: a value of -1 would become 18446744073709551615
    // here and not 4294967295.
    const uint64_t finish = state.finish_timestamp();
    EXPECT_EQ(finish, 4294967295ull);
    EXPECT_EQ(state.cooldown_timestamp(), 4294967294u);
    EXPECT_EQ(hex(state.SerializeAsString()), hex(input.str()));
    // 18 is the tag, (3 << 3) | 0. Each varint byte carries seven bits, so 32 set bits need four
    // full bytes and a last one holding the remaining four, 0f.
    EXPECT_EQ(hex(WireWriter().varint(3, 4294967295u).str()), "18 ff ff ff ff 0f");
}

TEST(StrongestTopMessages, AnIncompleteRewardFailsTheResponseButKeepsWhatWasRead)
{
    struct Case
    {
        const char* label;
        WireWriter reward;
        bool parses;
    };
    // Only the reward varies. The last case has its reward_id but holds an incomplete item,
    // showing that the required-field check descends into nested messages.
    const Case cases[] = {
        {"complete", WireWriter().varint(1, 19).varint(9, 19), true},
        {"without reward_id", WireWriter().varint(9, 19), false},
        {"item without kind", WireWriter().varint(1, 19).message(4, WireWriter().varint(3, 2)), false},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case keeps the line count limited to one parse.
        qor_test::ProtobufLogCapture log;
        strongest_top::StrongestTopResponse response;
        const WireWriter input = WireWriter()
                                     .message(1, WireWriter().varint(1, 3))
                                     .message(2, WireWriter().bytes(1, "p1"))
                                     .message(3, c.reward);
        // ParseFromString decodes everything first and checks required fields afterwards. A false
        // result therefore leaves the message filled, and callers that ignore the result would see
        // partial data.
        EXPECT_EQ(response.ParseFromString(input.str()), c.parses) << c.label;
        // A failed check logs a single line for the whole message, however deep the missing field
        // is.
        EXPECT_EQ(log.lines().size(), c.parses ? 0u : 1u) << c.label;
        EXPECT_EQ(response.duel_state().status(), strongest_top::dsActive) << c.label;
        EXPECT_EQ(response.players_size(), 1) << c.label;
        EXPECT_TRUE(response.has_player_reward()) << c.label;
    }
}

TEST(StrongestTopMessages, AParsedResponseIsWrittenInFieldOrderThenItsUnknownFields)
{
    const WireWriter rating = WireWriter().varint(1, 150).varint(2, 4000).varint(6, 3);
    const WireWriter ranked =
        WireWriter().bytes(1, "p1").bytes(2, "Ann").bytes(3, "FR").varint(4, 1).message(5, rating);
    const WireWriter participant =
        WireWriter().varint(1, 85).varint(2, 1).varint(3, 321).message(4, ranked).varint(5, 1).varint(6, 140);
    const WireWriter duel = WireWriter()
                                .varint(1, 4)
                                .message(2, participant)
                                .message(2, WireWriter().varint(1, 20).varint(2, 0))
                                .varint(3, 1700000000)
                                .varint(4, 1700003600);
    const WireWriter reward = WireWriter().varint(1, 7).varint(9, 19);
    // Deliberately scrambled: the top-level numbers arrive as 3, 9, 2, 2, 1, so matching the input
    // order would fail the final comparison.
    const WireWriter input = WireWriter()
                                 .message(3, reward)
                                 .varint(9, 1)
                                 .message(2, ranked)
                                 .message(2, WireWriter().bytes(1, "p2"))
                                 .message(1, duel);
    strongest_top::StrongestTopResponse response;
    ASSERT_TRUE(response.ParseFromString(input.str()));
    // Refers into response, so it is valid only while response lives and its duel state is not
    // cleared or replaced.
    const strongest_top::StrongestTopDuelStateInfo& state = response.duel_state();
    EXPECT_EQ(state.status(), strongest_top::dsFinished);
    ASSERT_EQ(state.players_size(), 2);
    EXPECT_EQ(state.players(0).destroy_percent(), 85u);
    EXPECT_TRUE(state.players(0).is_winner());
    EXPECT_EQ(state.players(0).match_id(), 321u);
    // Reached through the duel, the participant and the ranked player, so this one read covers
    // every level of nesting.
    EXPECT_EQ(state.players(0).player_info().player_rating_info().grade(), game_logic::ratings::BrigadierGeneral);
    EXPECT_TRUE(state.players(0).is_attacker());
    EXPECT_EQ(state.players(0).match_duration(), 140u);
    EXPECT_FALSE(state.players(1).is_winner());
    EXPECT_EQ(state.cooldown_timestamp(), 1700003600u);
    EXPECT_EQ(response.players(1).player_id(), "p2");
    EXPECT_EQ(response.player_reward().reward_id(), 7u);

    // Top-level numbers become 1, 2, 2, 3, 9, with the repeated players still p1 before p2. The
    // nested writers are reused because their own fields already ascend.
    const std::string expected = WireWriter()
                                     .message(1, duel)
                                     .message(2, ranked)
                                     .message(2, WireWriter().bytes(1, "p2"))
                                     .message(3, reward)
                                     .varint(9, 1)
                                     .str();
    EXPECT_EQ(hex(response.SerializeAsString()), hex(expected));
}

TEST(StrongestTopMessages, TypeNamesArePackageAndMessage)
{
    // The common MessageLite base lets one loop hold all three types, each owned by its
    // unique_ptr. The expected names use the dots of the proto package, not C++ scopes.
    const std::pair<std::unique_ptr<google::protobuf::MessageLite>, const char*> cases[] = {
        {std::make_unique<strongest_top::StrongestTopPlayerInfo>(), "game_logic.strongest_top.StrongestTopPlayerInfo"},
        {std::make_unique<strongest_top::StrongestTopDuelStateInfo>(),
         "game_logic.strongest_top.StrongestTopDuelStateInfo"},
        {std::make_unique<strongest_top::StrongestTopResponse>(), "game_logic.strongest_top.StrongestTopResponse"},
    };
    for (const auto& [message, name] : cases)
        EXPECT_EQ(message->GetTypeName(), name);
}
}  // namespace
