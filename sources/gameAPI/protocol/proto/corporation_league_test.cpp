/*
 * Checks the corporation_league messages, above all how a missing required field deep inside a
 * response affects the whole parse. The corporation() helper writes a full entry or one with a
 * single field left out, and the tests place such entries in the list or in the response's
 * own-corporation slot. A strict parse of incomplete data returns false and logs, yet the fields
 * already read stay in the message. The last test sets the response apart from its namesake in the
 * ratings package.
 */
#include <gtest/gtest.h>

#include "corporation_league.pb.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "ratings.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace league = game_logic::corporation_league;

namespace
{
// A complete corporation, field by field, leaving out `skip` (0: none).
WireWriter corporation(const char* id, uint32_t skip = 0)
{
    // Fields are numbered from 1, so skip = 0 matches none of the conditions below. Later
    // assertions rely on the values written here: level 12 in field 5, place 2 in field 6 and 300
    // credits in field 7.
    WireWriter w;
    if (skip != 1)
        w.bytes(1, id);
    if (skip != 2)
        w.bytes(2, "Name");
    if (skip != 3)
        w.message(3, WireWriter().varint(1, 4).bytes(6, "#000"));
    if (skip != 4)
        w.bytes(4, "SE");
    if (skip != 5)
        w.varint(5, 12);
    if (skip != 6)
        w.varint(6, 2);
    if (skip != 7)
        w.varint(7, 300);
    return w;
}

TEST(CorporationLeagueMessages, ACorporationNeedsAllSevenFields)
{
    league::Corporation entry;
    ASSERT_TRUE(entry.ParseFromString(corporation("c").str()));
    EXPECT_EQ(entry.logo().shape_color(), "#000");
    EXPECT_EQ(entry.blue_credits_number(), 300u);

    qor_test::ProtobufLogCapture log;
    for (uint32_t skip = 1; skip <= 7; ++skip)
    {
        EXPECT_FALSE(entry.ParseFromString(corporation("c", skip).str())) << skip;
        // The same bytes pass the partial parse, which shows that the strict one failed over the
        // missing field and not over malformed input.
        EXPECT_TRUE(entry.ParsePartialFromString(corporation("c", skip).str())) << skip;
        EXPECT_FALSE(entry.IsInitialized()) << skip;
    }
    // An empty logo counts: the logo has no required fields.
    const WireWriter emptyLogo = WireWriter()
                                     .bytes(1, "c")
                                     .bytes(2, "n")
                                     .message(3, WireWriter())
                                     .bytes(4, "x")
                                     .varint(5, 0)
                                     .varint(6, 0)
                                     .varint(7, 0);
    EXPECT_TRUE(entry.ParseFromString(emptyLogo.str()));
}

TEST(CorporationLeagueMessages, AnIncompleteElementFailsTheParseButKeepsWhatWasRead)
{
    qor_test::ProtobufLogCapture log;
    // The second entry lacks field 6, its place, and so makes the whole response incomplete.
    const WireWriter input = WireWriter().message(1, corporation("first")).message(1, corporation("second", 6));
    league::CorporationRatingResponse response;
    EXPECT_FALSE(response.ParseFromString(input.str()));
    // The failure is logged once, for the message that was parsed, so the line names the response
    // and not the nested corporation.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].message.find("game_logic.corporation_league.CorporationRatingResponse"),
              std::string::npos);
    ASSERT_EQ(response.corporations_size(), 2);
    EXPECT_EQ(response.corporations(0).place(), 2u);
    const league::Corporation& second = response.corporations(1);
    EXPECT_EQ(second.id(), "second");
    // Only the skipped field is missing; credits, which follow it on the wire, were still read.
    EXPECT_FALSE(second.has_place());
    EXPECT_EQ(second.level(), 12u);
    EXPECT_EQ(second.blue_credits_number(), 300u);
    EXPECT_EQ(second.country(), "SE");
}

TEST(CorporationLeagueMessages, TheOwnCorporationIsOptionalButCompleteWhenPresent)
{
    qor_test::ProtobufLogCapture log;
    league::CorporationRatingResponse response;
    ASSERT_TRUE(response.ParseFromString(""));
    EXPECT_EQ(response.corporations_size(), 0);
    EXPECT_FALSE(response.has_corporation());
    // Reading an absent submessage returns a default instance, so these nested accessors work
    // without a has_ check and do not make the corporation present.
    EXPECT_EQ(response.corporation().place(), 0u);
    EXPECT_EQ(response.corporation().name(), "");
    EXPECT_EQ(response.corporation().logo().bg(), 0u);

    const WireWriter list = WireWriter().message(1, corporation("a"));
    EXPECT_TRUE(response.ParseFromString(list.str()));
    // WireWriter(list) copies the list first, so the own corporation is appended to the copy and
    // list can be used again for the next parse.
    EXPECT_FALSE(response.ParseFromString(WireWriter(list).message(2, corporation("own", 7)).str()));
    EXPECT_TRUE(response.ParseFromString(WireWriter(list).message(2, corporation("own")).str()));
    EXPECT_EQ(response.corporation().id(), "own");
    // The capture spans all four parses; only the one whose own corporation lacks field 7 adds a
    // line.
    EXPECT_TRUE(log.lines().size() == 1u);
}

TEST(CorporationLeagueMessages, ACorporationWritesItsLogoThird)
{
    league::Corporation entry;
    // The setters run from field 7 down to field 1 to show that output order follows field
    // numbers, not call order.
    entry.set_blue_credits_number(1);
    entry.set_place(2);
    entry.set_level(3);
    entry.set_country("C");
    entry.mutable_logo()->set_fg(5);
    entry.set_name("N");
    entry.set_id("I");
    // The logo is 1a 02 10 05: field 3, two bytes long, holding fg (field 2) = 5.
    EXPECT_EQ(hex(entry.SerializeAsString()), "0a 01 49 12 01 4e 1a 02 10 05 22 01 43 28 03 30 02 38 01");
}

TEST(CorporationLeagueMessages, TheTwoCorporationRatingResponsesAreDifferentTypes)
{
    EXPECT_EQ(league::CorporationRatingResponse().GetTypeName(),
              "game_logic.corporation_league.CorporationRatingResponse");
    EXPECT_EQ(league::Corporation().GetTypeName(), "game_logic.corporation_league.Corporation");
    EXPECT_EQ(game_logic::ratings::CorporationRatingResponse().GetTypeName(),
              "game_logic.ratings.CorporationRatingResponse");
    // The same bytes mean different things to each.
    const WireWriter input = WireWriter().message(2, WireWriter().bytes(1, "x"));
    // Here field 2 is the repeated list, so the bytes yield one entry, and an entry with only
    // field 1 set is complete enough.
    game_logic::ratings::CorporationRatingResponse rating;
    ASSERT_TRUE(rating.ParseFromString(input.str()));
    EXPECT_EQ(rating.corporations_size(), 1);
    qor_test::ProtobufLogCapture log;
    // Here field 2 is the single own corporation. Having only its id, it lacks the other six
    // required fields, so the parse fails.
    league::CorporationRatingResponse standings;
    EXPECT_FALSE(standings.ParseFromString(input.str()));
}
}  // namespace
