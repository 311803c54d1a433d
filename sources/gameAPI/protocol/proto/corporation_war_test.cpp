/*
 * Exercises the corporation_war messages by parsing bytes from WireWriter and comparing accessors,
 * log lines and re-serialised output. The tests cover required fields at the top level and inside
 * rewards and corporations, enum values outside the declared range, field presence, packed input
 * and negative numbers. A strict parse that fails is expected to log one line, so captures are
 * scoped to a single case wherever lines are counted. The two constants at the top are complete
 * building blocks that several tests embed or extend.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "corporation_war.pb.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace corporation_war = game_logic::corporation_war;

namespace
{
// Order matters for these two: namespace-scope objects in one source file are initialised from top
// to bottom, and kCorporation copies bytes out of kLogo.
const WireWriter kLogo = WireWriter().varint(1, 3).bytes(4, "#00ff00");
// Holds just the three required fields. The optional id and member count are left out, so tests
// can use it as the smallest useful corporation.
const WireWriter kCorporation = WireWriter().varint(1, 1200).bytes(2, "Stars").message(3, kLogo);

// Joins the varints without tags and wraps them in one length-delimited field. warPacked(6, {5, 7,
// 9}) gives 32 03 05 07 09.
WireWriter warPacked(uint32_t field, std::initializer_list<uint64_t> values)
{
    std::string body;
    for (uint64_t v : values)
        body += qor_test::encodeVarint(v);
    return WireWriter().bytes(field, body);
}

TEST(CorporationWarMessages, StatusAloneMakesAStateWithDefaults)
{
    qor_test::ProtobufLogCapture log;
    corporation_war::CorporationWarState state;
    ASSERT_TRUE(state.ParseFromString(WireWriter().varint(1, 3).str()));
    EXPECT_EQ(state.status(), corporation_war::WAR);
    EXPECT_EQ(state.rewards_size(), 0);
    EXPECT_EQ(state.corporations_size(), 0);
    EXPECT_EQ(state.last_war_results_size(), 0);
    // An absent can_join_war reads as true because that is its declared default, so
    // has_can_join_war() is needed to see that nothing was sent.
    EXPECT_FALSE(state.has_can_join_war());
    EXPECT_TRUE(state.can_join_war());
    EXPECT_EQ(state.finish_time(), 0u);
    EXPECT_EQ(state.waiting_time(), 0u);
    EXPECT_EQ(state.cant_join_time(), 0u);
    // Reading defaults does not set anything: the output is still only 08 03.
    EXPECT_EQ(hex(state.SerializeAsString()), hex(WireWriter().varint(1, 3).str()));
    EXPECT_TRUE(log.lines().empty());
}

TEST(CorporationWarMessages, OnlyStatusesZeroToFourParse)
{
    // The status is held in 64 bits so that -1 turns into the ten-byte varint protobuf uses for
    // negative enum values. Rows 4 and 5 sit on either side of the upper limit.
    const struct
    {
        int64_t status;
        bool parses;
    } cases[] = {{0, true}, {4, true}, {5, false}, {-1, false}, {6, false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(corporation_war::CorporationWarStatus_IsValid(static_cast<int>(c.status)), c.parses);
        // Created afresh for every row, since the expected line count is per parse: none on
        // success, one on failure.
        qor_test::ProtobufLogCapture log;
        corporation_war::CorporationWarState state;
        EXPECT_EQ(state.ParseFromString(WireWriter().varint(1, static_cast<uint64_t>(c.status)).varint(2, 9).str()),
                  c.parses)
            << c.status;
        EXPECT_EQ(state.has_status(), c.parses) << c.status;
        // finish_time comes after the status on the wire and is read in all rows, so a rejected
        // status does not stop the parser; the failure is only reported at the end, when status
        // turns out to be unset.
        EXPECT_EQ(state.finish_time(), 9u) << c.status;
        EXPECT_EQ(log.lines().size(), c.parses ? 0u : 1u) << c.status;
    }
    EXPECT_FALSE(corporation_war::CorporationWarState().ParseFromString(""));  // status is required
}

TEST(CorporationWarMessages, CanJoinWarIsWrittenOnlyWhenSent)
{
    corporation_war::CorporationWarState state;
    // An explicit false has to survive the round trip. If it were dropped, the next reader would
    // fall back to the default and see true.
    const WireWriter explicitFalse = WireWriter().varint(1, 1).varint(7, 0);
    ASSERT_TRUE(state.ParseFromString(explicitFalse.str()));
    EXPECT_TRUE(state.has_can_join_war());
    EXPECT_FALSE(state.can_join_war());
    EXPECT_EQ(hex(state.SerializeAsString()), hex(explicitFalse.str()));

    // The same object is used again on purpose: parsing clears the earlier false, so the default
    // true returns and field 7 is no longer written.
    ASSERT_TRUE(state.ParseFromString(WireWriter().varint(1, 1).str()));
    EXPECT_TRUE(state.can_join_war());
    EXPECT_EQ(hex(state.SerializeAsString()), hex(WireWriter().varint(1, 1).str()));
}

TEST(CorporationWarMessages, PackedLastResultsAreReadAndWrittenOnePerField)
{
    corporation_war::CorporationWarState state;
    // raw() appends the finished packed field as it is, tag included; wrapping it with bytes()
    // would add a second tag and length.
    ASSERT_TRUE(state.ParseFromString(WireWriter().varint(1, 0).raw(warPacked(6, {5, 7, 9}).str()).str()));
    ASSERT_EQ(state.last_war_results_size(), 3);
    EXPECT_EQ(state.last_war_results(0), 5u);
    EXPECT_EQ(state.last_war_results(2), 9u);
    EXPECT_EQ(hex(state.SerializeAsString()),
              hex(WireWriter().varint(1, 0).varint(6, 5).varint(6, 7).varint(6, 9).str()));
}

TEST(CorporationWarMessages, ANegativeChestCountTakesTenBytesAndComesBack)
{
    corporation_war::CorporationWarReward reward;
    reward.set_chest_type(game_logic::rewards::BRONZE_CHEST);
    reward.set_chest_count(-1);
    const std::string bytes = reward.SerializeAsString();
    // 08 03 is the chest type. 10 opens chest_count, where -1 is sign-extended to 64 bits and so
    // takes nine ff bytes and a closing 01.
    EXPECT_EQ(hex(bytes), "08 03 10 ff ff ff ff ff ff ff ff ff 01");

    corporation_war::CorporationWarReward back;
    ASSERT_TRUE(back.ParseFromString(bytes));
    EXPECT_EQ(back.chest_count(), -1);
    EXPECT_EQ(back.chest_type(), game_logic::rewards::BRONZE_CHEST);
}

TEST(CorporationWarMessages, IncompleteRewardsOrCorporationsFailTheState)
{
    struct Case
    {
        const char* label;
        WireWriter input;
        bool parses;
    };
    // Field 4 of the state carries a reward and field 5 a corporation. A reward needs both its
    // fields; a corporation needs damage, name and logo. An empty logo still goes out as 1a 00,
    // which is enough to make it present, whereas leaving the field out fails the state. Chest
    // type 4 has no enumerator, so that row fails in the same way as a missing type.
    const Case cases[] = {
        {"complete reward and corporation",
         WireWriter().varint(1, 3).message(4, WireWriter().varint(1, 1).varint(2, 2)).message(5, kCorporation), true},
        {"corporation without id and member count", WireWriter().varint(1, 3).message(5, kCorporation), true},
        {"corporation with an empty logo",
         WireWriter().varint(1, 3).message(5, WireWriter().varint(1, 1).bytes(2, "S").message(3, WireWriter())), true},
        {"corporation without logo", WireWriter().varint(1, 3).message(5, WireWriter().varint(1, 1).bytes(2, "S")),
         false},
        {"corporation without name", WireWriter().varint(1, 3).message(5, WireWriter().varint(1, 1).message(3, kLogo)),
         false},
        {"corporation without damage",
         WireWriter().varint(1, 3).message(5, WireWriter().bytes(2, "S").message(3, kLogo)), false},
        {"reward without chest_count", WireWriter().varint(1, 3).message(4, WireWriter().varint(1, 1)), false},
        {"reward without chest_type", WireWriter().varint(1, 3).message(4, WireWriter().varint(2, 4)), false},
        {"reward with chest_type 4", WireWriter().varint(1, 3).message(4, WireWriter().varint(1, 4).varint(2, 4)),
         false},
    };
    for (const Case& c : cases)
    {
        qor_test::ProtobufLogCapture log;
        corporation_war::CorporationWarState state;
        EXPECT_EQ(state.ParseFromString(c.input.str()), c.parses) << c.label;
        EXPECT_EQ(log.lines().size(), c.parses ? 0u : 1u) << c.label;
    }

    // The rejected chest type stays with the reward's unknown fields.
    corporation_war::CorporationWarState state;
    const WireWriter reward = WireWriter().varint(1, 4).varint(2, 4);
    qor_test::ProtobufLogCapture log;
    // The state has its own status, but the nested reward lost its type to the unknown fields, and
    // one incomplete submessage is enough to fail the outer parse.
    EXPECT_FALSE(state.ParseFromString(WireWriter().varint(1, 3).message(4, reward).str()));
    ASSERT_EQ(state.rewards_size(), 1);
    EXPECT_FALSE(state.rewards(0).has_chest_type());
    EXPECT_EQ(state.rewards(0).chest_count(), 4);
    // The count is known and goes first, the rejected type follows: 08 04 10 04 becomes 10 04 08
    // 04. The partial call is used because the reward still lacks its type.
    EXPECT_EQ(hex(state.rewards(0).SerializePartialAsString()), hex(WireWriter().varint(2, 4).varint(1, 4).str()));
}

TEST(CorporationWarMessages, AParsedStateIsWrittenInFieldOrderThenItsUnknownFields)
{
    // Extends a copy of the shared constant with the two optional fields, leaving kCorporation as
    // it was for the second entry below.
    const WireWriter corporation = WireWriter(kCorporation).bytes(4, "c1").varint(5, 25);
    const WireWriter gold = WireWriter().varint(1, 1).varint(2, 2);
    const WireWriter silver = WireWriter().varint(1, 2).varint(2, 5);
    // Field numbers are mostly descending, but repeated elements keep their arrival order. The two
    // field 6 values stand far apart, 2 near the start and 1 near the end, and still collect into
    // one list {2, 1}.
    const WireWriter input = WireWriter()
                                 .varint(9, 1700009000)
                                 .varint(8, 3600)
                                 .varint(7, 0)
                                 .varint(6, 2)
                                 .message(5, corporation)
                                 .message(5, kCorporation)
                                 .bytes(12, "later")
                                 .message(4, gold)
                                 .message(4, silver)
                                 .varint(3, 6)
                                 .varint(2, 1700000000)
                                 .varint(6, 1)
                                 .varint(1, 2);
    corporation_war::CorporationWarState state;
    ASSERT_TRUE(state.ParseFromString(input.str()));
    EXPECT_EQ(state.status(), corporation_war::WAITING);
    EXPECT_EQ(state.finish_time(), 1700000000u);
    EXPECT_EQ(state.value_3(), 6u);
    ASSERT_EQ(state.rewards_size(), 2);
    EXPECT_EQ(state.rewards(1).chest_type(), game_logic::rewards::SILVER_CHEST);
    EXPECT_EQ(state.rewards(1).chest_count(), 5);
    ASSERT_EQ(state.corporations_size(), 2);
    EXPECT_EQ(state.corporations(0).total_damage(), 1200u);
    EXPECT_EQ(state.corporations(0).logo().bg_color(), "#00ff00");
    EXPECT_EQ(state.corporations(0).corporation_id(), "c1");
    EXPECT_EQ(state.corporations(0).members_count(), 25u);
    // The second entry is the plain kCorporation, so its id must be absent and must not be carried
    // over from the first.
    EXPECT_FALSE(state.corporations(1).has_corporation_id());
    ASSERT_EQ(state.last_war_results_size(), 2);
    EXPECT_EQ(state.last_war_results(0), 2u);
    EXPECT_FALSE(state.can_join_war());
    EXPECT_EQ(state.waiting_time(), 3600u);
    EXPECT_EQ(state.cant_join_time(), 1700009000u);

    // Sorting by field number must not reorder elements within a field: gold stays before silver,
    // the fuller corporation before the plain one, and 2 before 1. The unrecognised field 12 comes
    // last.
    const std::string expected = WireWriter()
                                     .varint(1, 2)
                                     .varint(2, 1700000000)
                                     .varint(3, 6)
                                     .message(4, gold)
                                     .message(4, silver)
                                     .message(5, corporation)
                                     .message(5, kCorporation)
                                     .varint(6, 2)
                                     .varint(6, 1)
                                     .varint(7, 0)
                                     .varint(8, 3600)
                                     .varint(9, 1700009000)
                                     .bytes(12, "later")
                                     .str();
    EXPECT_EQ(hex(state.SerializeAsString()), hex(expected));
}

TEST(CorporationWarMessages, TypeNamesArePackageAndMessage)
{
    // Base pointers let one table hold different message types, and the unique_ptr elements free
    // them when the test ends.
    const std::pair<std::unique_ptr<google::protobuf::MessageLite>, const char*> cases[] = {
        {std::make_unique<corporation_war::CorporationWarReward>(), "game_logic.corporation_war.CorporationWarReward"},
        {std::make_unique<corporation_war::Corporation>(), "game_logic.corporation_war.Corporation"},
        {std::make_unique<corporation_war::CorporationWarState>(), "game_logic.corporation_war.CorporationWarState"},
    };
    for (const auto& [message, name] : cases)
        EXPECT_EQ(message->GetTypeName(), name);
}
}  // namespace
