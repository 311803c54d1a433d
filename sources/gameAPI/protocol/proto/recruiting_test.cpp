/*
 * Checks the recruiting request and board messages: defaults, out-of-set enum values, repeated
 * strings and a full page round trip from hand-written bytes. Neither message has required fields,
 * so empty ones parse and serialize normally. Parsing keeps an invalid enum value as unknown data,
 * whereas the setter asserts on it, and both sides of that difference are tested.
 */
#include <gtest/gtest.h>

#include <string>

#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "recruiting.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace recruiting = game_logic::recruiting;

namespace
{
TEST(Recruiting, EmptyMessagesWriteNothingAndReadTheirDefaults)
{
    EXPECT_EQ(recruiting::RecruitingRequest().GetTypeName(), "game_logic.recruiting.RecruitingRequest");
    EXPECT_EQ(recruiting::RecruitingBoard().GetTypeName(), "game_logic.recruiting.RecruitingBoard");

    recruiting::RecruitingRequest request;
    recruiting::RecruitingBoard board;
    // The first pass sees fresh objects. The end of the body fills them with non-default values
    // and clears them, so the second pass proves that a cleared message matches a new one.
    for (const char* when : {"new", "cleared"})
    {
        EXPECT_EQ(request.status(), recruiting::New) << when;
        EXPECT_EQ(request.player_grade(), game_logic::ratings::PrivateSoldier) << when;
        EXPECT_FALSE(request.has_status()) << when;
        EXPECT_FALSE(request.has_player_grade()) << when;
        EXPECT_EQ(request.SerializeAsString(), "") << when;
        EXPECT_TRUE(request.IsInitialized()) << when;
        // The field itself is called has_more and defaults to true; has_has_more is its presence
        // check. An absent flag therefore means that more pages exist.
        EXPECT_TRUE(board.has_more()) << when;
        EXPECT_FALSE(board.has_has_more()) << when;
        EXPECT_EQ(board.SerializeAsString(), "") << when;

        ASSERT_TRUE(request.ParseFromString(WireWriter().varint(1, 4).varint(4, 200).str()));
        EXPECT_EQ(request.status(), recruiting::Purchased);
        EXPECT_EQ(request.player_grade(), game_logic::ratings::GeneralOfGalaxy);
        ASSERT_TRUE(board.ParseFromString(WireWriter().varint(6, 0).str()));
        EXPECT_FALSE(board.has_more());
        request.Clear();
        board.Clear();
    }
}

TEST(Recruiting, StatusAndGradeOutsideTheirSetsAreKeptAsUnknown)
{
    using R = recruiting::RecruitingRequest;
    qor_test::expectEnumFieldRange({"RecruitingRequest.status", qor_test::makeMessage<R>(),
                                    qor_test::hasOf(&R::has_status), qor_test::getOf(&R::status), 1, 1, 4,
                                    recruiting::New});

    recruiting::RecruitingRequest request;
    // Field 4 arrives twice, first as 15, which is no grade, then as 30, which is. Only the valid
    // one is stored, and the other does not disturb it.
    ASSERT_TRUE(request.ParseFromString(WireWriter().varint(1, 5).varint(4, 15).varint(4, 30).str()));
    EXPECT_FALSE(request.has_status());
    EXPECT_EQ(request.player_grade(), game_logic::ratings::Corporal);
    // The stored grade 30 comes first as 20 1e. The rejected values follow in order of arrival, 08
    // 05 and then 20 0f, so field 4 appears twice in the output.
    EXPECT_EQ(hex(request.SerializeAsString()), "20 1e 08 05 20 0f");
}

TEST(Recruiting, ListsAreWrittenOneTagPerElement)
{
    recruiting::RecruitingRequest request;
    request.add_languages("en");
    request.add_languages("de");
    // Strings are never packed, so each element repeats the tag 42, which is 8 * 8 + 2, followed
    // by its own length.
    EXPECT_EQ(hex(request.SerializeAsString()), "42 02 65 6e 42 02 64 65");

    recruiting::RecruitingBoard board;
    board.add_countries("US");
    // An empty string is still an element: it is written as the tag and a zero length, and the
    // count is preserved.
    board.add_countries("");
    EXPECT_EQ(hex(board.SerializeAsString()), "42 02 55 53 42 00");
}

TEST(Recruiting, ABoardPageParsesFieldByFieldAndWritesBackByteForByte)
{
    const WireWriter first = WireWriter()
                                 .varint(1, 2)
                                 .bytes(2, "p-1")
                                 .bytes(3, "Recruit")
                                 .varint(4, 120)
                                 .varint(5, 4321)
                                 .varint(6, 17)
                                 .varint(7, 250)
                                 .bytes(8, "en")
                                 .bytes(8, "fr")
                                 .bytes(9, "FR")
                                 .varint(10, 1);
    // The second request has only an id, and has_more is sent as 0, so that defaults and explicit
    // values are both covered.
    const WireWriter known = WireWriter()
                                 .message(5, first)
                                 .message(5, WireWriter().bytes(2, "p-2"))
                                 .varint(6, 0)
                                 .bytes(7, "cur-9")
                                 .bytes(8, "FR")
                                 .bytes(8, "DEU");
    // The board does not define fields 1 and 4. They go first in the input and must come out last.
    const WireWriter unused = WireWriter().varint(1, 3).bytes(4, "x");
    recruiting::RecruitingBoard board;
    ASSERT_TRUE(board.ParseFromString(unused.str() + known.str()));
    ASSERT_EQ(board.requests_size(), 2);
    const recruiting::RecruitingRequest& r = board.requests(0);
    EXPECT_EQ(r.status(), recruiting::Active);
    EXPECT_EQ(r.player_id(), "p-1");
    EXPECT_EQ(r.player_name(), "Recruit");
    EXPECT_EQ(r.player_grade(), 120);
    EXPECT_EQ(r.war_destruction(), 4321u);
    EXPECT_EQ(r.assaults(), 17u);
    EXPECT_EQ(r.price(), 250u);
    ASSERT_EQ(r.languages_size(), 2);
    EXPECT_EQ(r.languages(1), "fr");
    EXPECT_EQ(r.country(), "FR");
    EXPECT_TRUE(r.is_expired());
    // This request sent no status, so it reads the default and not the Active of its predecessor.
    EXPECT_EQ(board.requests(1).status(), recruiting::New);
    EXPECT_FALSE(board.has_more());
    EXPECT_EQ(board.cursor(), "cur-9");
    ASSERT_EQ(board.countries_size(), 2);
    EXPECT_EQ(board.countries(1), "DEU");
    // Covers repeated entries, the explicit 0 and the unknown fields in a single comparison.
    EXPECT_EQ(hex(board.SerializeAsString()), hex(known.str() + unused.str()));
}

using RecruitingDeathTest = ::testing::Test;

// The DeathTest suffix makes GoogleTest run this suite ahead of the ordinary ones, because forking
// is more reliable before other tests have started threads.
TEST_F(RecruitingDeathTest, TheGradeSetterAssertsTheSet)
{
    // The statement runs in a child process, whose error output must match the pattern; the
    // parentheses are escaped because it is a regular expression. The check depends on assertions
    // being compiled in, as a build without them would not abort.
    EXPECT_DEATH(recruiting::RecruitingRequest().set_player_grade(static_cast<game_logic::ratings::Grade>(15)),
                 "set_player_grade.*::game_logic::ratings::Grade_IsValid\\(value\\)");
}
}  // namespace
