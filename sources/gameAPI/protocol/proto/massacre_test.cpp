/*
 * Builds protobuf wire bytes by hand, parses them into the generated massacre messages and checks
 * the fields, the presence flags and the bytes written back. WireWriter produces both the input
 * and the expected output, and hex turns both sides into readable text so that a mismatch shows
 * the differing byte. Required fields are probed through the result of the checked parse, or
 * through IsInitialized after a partial one. Where a log capture is declared, its line count shows
 * how many parses were refused. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "massacre.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace massacre = game_logic::massacre;

namespace
{
TEST(MassacreMessages, StatusIsTheCorporationMassacreEnumeration)
{
    // Declared before the first parse because both line counts below cover everything logged since
    // this point: none after the good parse, two after the refused ones.
    qor_test::ProtobufLogCapture log;
    massacre::MassacreState state;
    ASSERT_TRUE(state.ParseFromString(WireWriter().varint(4, 1).str()));
    EXPECT_EQ(state.status(), game_logic::corp_massacre::ACTIVE);
    EXPECT_EQ(state.members_size(), 0);
    EXPECT_EQ(state.last_war_results_size(), 0);
    EXPECT_EQ(state.finish_time(), 0u);
    EXPECT_EQ(state.current_blue_credits(), 0u);
    EXPECT_EQ(state.reset_progress_timestamp(), 0u);
    EXPECT_TRUE(log.lines().empty());

    // 3 is outside the status set, so it goes to the unknown fields and the required status counts
    // as missing. Field 6 was read all the same, and the partial output therefore has 6 first and
    // the unknown 4 after it.
    EXPECT_FALSE(state.ParseFromString(WireWriter().varint(4, 3).varint(6, 20).str()));
    EXPECT_FALSE(state.has_status());
    EXPECT_EQ(state.status(), game_logic::corp_massacre::NO_ACTIVE);
    EXPECT_EQ(hex(state.SerializePartialAsString()), hex(WireWriter().varint(6, 20).varint(4, 3).str()));
    // Empty input lacks the status too, which gives the second log line.
    EXPECT_FALSE(state.ParseFromString(""));
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(MassacreMessages, MembersNeedDamageAndName)
{
    struct Case
    {
        const char* label;
        WireWriter member;
        bool initialised;
    };
    // Fields 1 and 2 are the required ones. The id in field 3 cannot stand in for either of them.
    const Case cases[] = {
        {"damage and name", WireWriter().varint(1, 5).bytes(2, "Ann"), true},
        {"without damage", WireWriter().bytes(2, "Ann").bytes(3, "id"), false},
        {"without name", WireWriter().varint(1, 5).bytes(3, "id"), false},
    };
    for (const Case& c : cases)
    {
        massacre::MassacreState state;
        // Status is set to 0 so that the state itself is complete and IsInitialized depends on the
        // member alone. The partial parse is needed because a checked one would already fail on
        // the incomplete rows.
        ASSERT_TRUE(state.ParsePartialFromString(WireWriter().varint(4, 0).message(3, c.member).str())) << c.label;
        EXPECT_EQ(state.IsInitialized(), c.initialised) << c.label;
    }

    massacre::MassacreMember member;
    ASSERT_TRUE(member.ParseFromString(WireWriter().varint(1, 5).bytes(2, "Ann").str()));
    // Reading through the absent rating info yields default values, so a grade can be read
    // although the presence flag is false.
    EXPECT_FALSE(member.has_player_rating_info());
    EXPECT_EQ(member.player_id(), "");
    EXPECT_EQ(member.player_rating_info().grade(), game_logic::ratings::PrivateSoldier);
    EXPECT_EQ(member.player_rating_info().medals(), 0u);

    ASSERT_TRUE(member.ParseFromString(
        WireWriter().varint(1, 5).bytes(2, "Ann").message(9, WireWriter().varint(1, 190).varint(2, 3)).str()));
    EXPECT_EQ(member.player_rating_info().grade(), game_logic::ratings::GeneralOfArmy);
}

TEST(MassacreMessages, LastResultsParsePackedOrNotAndAreWrittenOnePerElement)
{
    // The packed form is one length-delimited field 5 with the values back to back: 300 takes two
    // bytes (ac 02), 0 and 7 one each, so its length is 4.
    std::string packedBody = qor_test::encodeVarint(300) + qor_test::encodeVarint(0) + qor_test::encodeVarint(7);
    const WireWriter unpacked = WireWriter().varint(5, 300).varint(5, 0).varint(5, 7);
    for (const WireWriter& list : {WireWriter().bytes(5, packedBody), unpacked})
    {
        massacre::MassacreState state;
        ASSERT_TRUE(state.ParseFromString(WireWriter().varint(4, 0).raw(list.str()).str()));
        ASSERT_EQ(state.last_war_results_size(), 3);
        EXPECT_EQ(state.last_war_results(0), 300u);
        EXPECT_EQ(state.last_war_results(2), 7u);
        // Both inputs must give the same output, with a tag before each value. A packed list is
        // therefore not echoed in the form it arrived in.
        EXPECT_EQ(hex(state.SerializeAsString()), hex(WireWriter().varint(4, 0).raw(unpacked.str()).str()));
    }
}

TEST(MassacreMessages, AParsedStateIsWrittenInFieldOrderThenItsUnknownFields)
{
    const WireWriter member =
        WireWriter().varint(1, 10).bytes(2, "Bo").bytes(3, "p1").message(9, WireWriter().varint(2, 4));
    const WireWriter unknown = WireWriter().varint(8, 1).fixed32(30, 9);
    // Known fields arrive from 7 down to 1, with the unknown fields 8 and 30 between them. The
    // output must sort the known ones and put 8 and 30 at the end in their order of arrival.
    const WireWriter input = WireWriter()
                                 .varint(7, 900)
                                 .raw(WireWriter().varint(8, 1).str())
                                 .varint(6, 12)
                                 .varint(5, 2)
                                 .varint(4, 2)
                                 .message(3, member)
                                 .raw(WireWriter().fixed32(30, 9).str())
                                 .varint(2, 800)
                                 .varint(1, 1);
    massacre::MassacreState state;
    ASSERT_TRUE(state.ParseFromString(input.str()));
    EXPECT_EQ(state.members(0).player_rating_info().medals(), 4u);
    EXPECT_EQ(state.value_1(), 1u);
    EXPECT_EQ(hex(state.SerializeAsString()), hex(WireWriter()
                                                      .varint(1, 1)
                                                      .varint(2, 800)
                                                      .message(3, member)
                                                      .varint(4, 2)
                                                      .varint(5, 2)
                                                      .varint(6, 12)
                                                      .varint(7, 900)
                                                      .raw(unknown.str())
                                                      .str()));
}

TEST(MassacreMessages, AttackDataNeedsCompleteBases)
{
    qor_test::ProtobufLogCapture log;
    // All five fields are set here, while the second base below has just 1 and 2, both zero, and
    // still parses: presence counts, not the value.
    const WireWriter base = WireWriter().varint(1, 100).varint(2, 1).varint(3, 50).varint(4, 70).varint(5, 3);
    massacre::MassacreAttackModeData data;
    EXPECT_TRUE(data.ParseFromString(""));
    ASSERT_TRUE(
        data.ParseFromString(WireWriter().message(1, base).message(1, WireWriter().varint(1, 0).varint(2, 0)).str()));
    EXPECT_TRUE(data.star_bases(0).selected());
    EXPECT_EQ(data.star_bases(0).base_number(), 3u);
    EXPECT_EQ(data.star_bases(0).max_reward(), 70u);
    EXPECT_EQ(hex(data.star_bases(0).SerializeAsString()), hex(base.str()));

    // One bad entry fails the whole message: here the second base lacks field 1, and in the next
    // parse the single base lacks field 2. Each refusal logs one line.
    EXPECT_FALSE(data.ParseFromString(WireWriter().message(1, base).message(1, WireWriter().varint(2, 1)).str()));
    EXPECT_FALSE(data.ParseFromString(WireWriter().message(1, WireWriter().varint(1, 30)).str()));
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(MassacreMessages, TypeNamesArePackageAndMessage)
{
    // A plain array builds each unique_ptr in place; a std::vector filled from a braced list would
    // have to copy them, which does not compile.
    const std::pair<std::unique_ptr<google::protobuf::MessageLite>, const char*> cases[] = {
        {std::make_unique<massacre::MassacreState>(), "game_logic.massacre.MassacreState"},
        {std::make_unique<massacre::MassacreMember>(), "game_logic.massacre.MassacreMember"},
        {std::make_unique<massacre::MassacreAttackModeData>(), "game_logic.massacre.MassacreAttackModeData"},
        {std::make_unique<massacre::MassacreStarBase>(), "game_logic.massacre.MassacreStarBase"},
    };
    for (const auto& [message, name] : cases)
        EXPECT_EQ(message->GetTypeName(), name);
}
}  // namespace
