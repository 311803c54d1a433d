/*
 * Checks the rating messages against hand-built wire bytes: enum ranges and defaults, out-of-set
 * enum values, presence, wide numbers and field order. None of the messages tested has required
 * fields, so ordinary parsing and serializing work even on empty ones. The recurring rule is that
 * known fields are written by ascending number and unknown ones follow, which lets a test shuffle
 * its input and still predict the output exactly. Expected bytes are compared as hex so that a
 * mismatch is readable.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "ratings.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace ratings = game_logic::ratings;

namespace
{
TEST(RatingMessages, GradeAndSeasonStateAcceptExactlyTheirValues)
{
    // The range overshoots on both sides, so 0 and 210 show that being a multiple of ten is not
    // enough for a grade. Inside it, values such as 15 must be refused too.
    for (int value = -1; value <= 210; ++value)
    {
        const bool grade = value >= 10 && value <= 200 && value % 10 == 0;
        EXPECT_EQ(ratings::Grade_IsValid(value), grade) << value;
        EXPECT_EQ(ratings::SeasonState_IsValid(value), value >= 1 && value <= 3) << value;
    }
    // Pins a few names to their numbers, since the range check alone would not notice two names
    // trading values.
    EXPECT_EQ(ratings::PrivateSoldier, 10);
    EXPECT_EQ(ratings::Major, 120);
    EXPECT_EQ(ratings::GeneralOfGalaxy, 200);
    EXPECT_EQ(ratings::Finish, 3);
}

TEST(RatingMessages, EnumFieldsReadTheirFirstValueWhenAbsent)
{
    // A proto2 enum field without an explicit default reads as the first declared value. Here that
    // is 10 and not 0, so callers must use the presence check to tell an absent grade from a real
    // lowest one.
    EXPECT_EQ(ratings::PlayerRating().grade(), ratings::PrivateSoldier);
    EXPECT_EQ(ratings::RatingsSeasonEventInfo().grade(), ratings::PrivateSoldier);
    EXPECT_EQ(ratings::PlayerProfileResponse().season_state(), ratings::OutOfSeason);
    EXPECT_EQ(ratings::PlayersRatingsResponse().season_state(), ratings::OutOfSeason);
    EXPECT_EQ(ratings::CorporationRatingResponse().season_state(), ratings::OutOfSeason);

    const ratings::PlayerRating empty;
    EXPECT_EQ(empty.medals(), 0u);
    EXPECT_FALSE(empty.is_gold());
    EXPECT_EQ(empty.strongest_top_position(), 0u);
    // Reading getters must not set presence; an untouched message writes no bytes.
    EXPECT_EQ(empty.SerializeAsString(), "");
}

TEST(RatingMessages, AnOutOfSetEnumValueReadsTheDefaultAndIsWrittenBackLast)
{
    // The input is split into the part that is understood and the part that is kept as unknown.
    // The expected output is the first followed by the second, whatever order they arrived in.
    struct Case
    {
        const char* label;
        // Held through the common base so that one loop can drive different message types. The
        // pointer makes the struct move-only, which is why the cases live in a plain array and not
        // in a vector built from an initializer list.
        std::unique_ptr<google::protobuf::MessageLite> message;
        WireWriter input;
        WireWriter known;    // the known fields, as written again
        WireWriter unknown;  // the kept pair
    };
    Case cases[] = {
        {"grade 15", std::make_unique<ratings::PlayerRating>(), WireWriter().varint(1, 15).varint(2, 4),
         WireWriter().varint(2, 4), WireWriter().varint(1, 15)},
        {"season grade 0 and field 1", std::make_unique<ratings::RatingsSeasonEventInfo>(),
         WireWriter().varint(1, 9).varint(3, 0).varint(4, 2024), WireWriter().varint(4, 2024),
         WireWriter().varint(1, 9).varint(3, 0)},
        {"season state 4", std::make_unique<ratings::PlayersRatingsResponse>(),
         WireWriter().varint(1, 4).message(3, WireWriter().bytes(1, "S1")),
         WireWriter().message(3, WireWriter().bytes(1, "S1")), WireWriter().varint(1, 4)},
        {"season state 0 in a profile", std::make_unique<ratings::PlayerProfileResponse>(),
         WireWriter().varint(13, 0).varint(15, 3), WireWriter().varint(15, 3), WireWriter().varint(13, 0)},
    };
    for (Case& c : cases)
    {
        // A value outside the enum is not a parse error; it only leaves the field unset.
        ASSERT_TRUE(c.message->ParseFromString(c.input.str())) << c.label;
        EXPECT_EQ(hex(c.message->SerializeAsString()), hex(c.known.str() + c.unknown.str())) << c.label;
    }

    ratings::PlayerRating rating;
    ASSERT_TRUE(rating.ParseFromString(WireWriter().varint(1, 15).str()));
    // The 15 was set aside, so the grade counts as absent and reads as its default, just as if
    // nothing had been sent.
    EXPECT_FALSE(rating.has_grade());
    EXPECT_EQ(rating.grade(), ratings::PrivateSoldier);
    ratings::RatingsSeasonEventInfo season;
    ASSERT_TRUE(season.ParseFromString(WireWriter().varint(1, 9).varint(3, 200).str()));
    // Grades step by ten from 10, so dividing by ten and subtracting one gives a zero-based index:
    // 10 gives 0 and 200 gives 19.
    EXPECT_EQ(season.grade() / 10 - 1, 19);
    // Field 1 is unknown to this message and arrived first, yet it is written after field 3.
    EXPECT_EQ(hex(season.SerializeAsString()), hex(WireWriter().varint(3, 200).varint(1, 9).str()));
}

// Guards against a required field being added to one of these messages, which would make empty or
// older data fail to parse.
TEST(RatingMessages, EveryMessageIsAlwaysInitialised)
{
    const std::unique_ptr<google::protobuf::MessageLite> messages[] = {
        std::make_unique<ratings::SeasonInfo>(),
        std::make_unique<ratings::PlayerRating>(),
        std::make_unique<ratings::RatingsSeasonEventInfo>(),
        std::make_unique<ratings::PlayerRatingsInfo>(),
        std::make_unique<ratings::Counter>(),
        std::make_unique<ratings::PlayerPerformance>(),
        std::make_unique<ratings::PlayerProfileResponse>(),
        std::make_unique<ratings::PlayersRatingsResponse>(),
        std::make_unique<ratings::CorporationRatingInfo>(),
        std::make_unique<ratings::CorporationRatingResponse>(),
    };
    // Runs parallel to the messages above and is indexed by a bare counter, so both lists must
    // keep the same order and length.
    const char* names[] = {"SeasonInfo",
                           "PlayerRating",
                           "RatingsSeasonEventInfo",
                           "PlayerRatingsInfo",
                           "Counter",
                           "PlayerPerformance",
                           "PlayerProfileResponse",
                           "PlayersRatingsResponse",
                           "CorporationRatingInfo",
                           "CorporationRatingResponse"};
    qor_test::ProtobufLogCapture log;
    int i = 0;
    for (const auto& message : messages)
    {
        EXPECT_EQ(message->GetTypeName(), std::string("game_logic.ratings.") + names[i++]);
        EXPECT_TRUE(message->IsInitialized()) << message->GetTypeName();
        EXPECT_TRUE(message->ParseFromString("")) << message->GetTypeName();
    }
    // Nested messages with nothing in them as well.
    ratings::PlayersRatingsResponse list;
    // The first player has only an empty field 5, the second only an id.
    const WireWriter input =
        WireWriter().message(2, WireWriter().message(5, WireWriter())).message(2, WireWriter().bytes(1, "p2"));
    ASSERT_TRUE(list.ParseFromString(input.str()));
    EXPECT_EQ(list.players_size(), 2);
    // A nested message of length zero still counts as present, unlike one that was not sent.
    EXPECT_TRUE(list.players(0).has_player_rating_info());
    EXPECT_EQ(list.players(1).player_id(), "p2");
    // The capture has been active since before the loop, so this covers the parses there as well
    // as the list.
    EXPECT_TRUE(log.lines().empty());
}

TEST(RatingMessages, AnEmptyBodyIsAListWithTheDefaultSeason)
{
    ratings::PlayersRatingsResponse list;
    // Set beforehand to show that parsing zero bytes still clears the old state; without that
    // clearing the list would keep reading as finished.
    list.set_season_state(ratings::Finish);
    ASSERT_TRUE(list.ParseFromArray("", 0));
    EXPECT_FALSE(list.has_season_state());
    EXPECT_EQ(list.season_state(), ratings::OutOfSeason);
    EXPECT_EQ(list.players_size(), 0);
    EXPECT_FALSE(list.has_season_info());
    // Reading an unset nested message returns its default instance, so no presence check is needed
    // before the chained getters, and the read does not create it.
    EXPECT_EQ(list.season_info().name(), "");
    EXPECT_EQ(list.season_info().start_timestamp(), 0u);
    EXPECT_EQ(list.season_info().end_timestamp(), 0u);
}

TEST(RatingMessages, WideAndSignedNumbersRoundTrip)
{
    ratings::PlayerProfileResponse profile;
    profile.set_global_changes(-3);
    profile.set_country_rank_changes(2);
    // Each mutable call creates the nested message if it is absent and marks it present, so
    // setting one counter puts both enclosing levels on the wire.
    profile.mutable_performance()->mutable_massacre()->set_overall(5'000'000'000ull);
    // Nested messages and byte strings share the length-delimited wire type, so the encoded
    // counter can be embedded as bytes in field 7 of the performance record.
    const std::string counter = WireWriter().varint(1, 5'000'000'000ull).str();
    EXPECT_EQ(hex(profile.SerializeAsString()), hex(WireWriter()
                                                        .varint(9, uint64_t(int64_t(-3)))
                                                        .varint(11, 2)
                                                        .message(12, WireWriter().bytes(7, counter))
                                                        .str()));
    // Spells out the negative encoding literally, since the comparison above builds both sides
    // from the same assumption. 48 is the tag for field 9, and -3 is sign-extended to ten varint
    // bytes starting with fd.
    EXPECT_EQ(hex(WireWriter().varint(9, uint64_t(int64_t(-3))).str()), "48 fd ff ff ff ff ff ff ff ff 01");

    ratings::PlayerProfileResponse back;
    ASSERT_TRUE(back.ParseFromString(profile.SerializeAsString()));
    EXPECT_EQ(back.global_changes(), -3);
    EXPECT_EQ(back.performance().massacre().overall(), 5'000'000'000ull);
    // An absent counter reads as zeros.
    EXPECT_EQ(back.performance().duels().overall(), 0u);
    EXPECT_EQ(back.performance().duels().day(), 0u);
}

TEST(RatingMessages, ProfileFields100And101HaveTwoByteTagsAndComeLast)
{
    ratings::PlayerProfileResponse logoOnly;
    logoOnly.mutable_corporation_logo()->set_shape(7);
    // The tag is 101 * 8 + 2 = 810, or 6 * 128 + 42. The low part 42 is written first with the
    // continuation bit as aa, then 06. Then come the length 02 and the logo's own field 3 as 18
    // 07.
    EXPECT_EQ(hex(logoOnly.SerializeAsString()), "aa 06 02 18 07");

    // Hand-made profile: every field, the high ones first on the wire.
    const WireWriter rating = WireWriter().varint(1, 130).varint(2, 55).varint(3, 1).varint(6, 4).varint(7, 2);
    const WireWriter season = WireWriter().bytes(1, "Winter").varint(2, 100).varint(3, 200);
    const WireWriter logo = WireWriter().varint(1, 1).varint(2, 2).varint(3, 3).bytes(4, "#fff");
    // Kept apart from the low fields so that the two halves can be swapped between input and
    // expected output.
    const WireWriter high = WireWriter().bytes(100, "officer").message(101, logo);
    const WireWriter low = WireWriter()
                               .bytes(1, "pid")
                               .bytes(2, "Name")
                               .bytes(3, "DE")
                               .varint(4, 12)
                               .message(5, rating)
                               .bytes(6, "cid")
                               .bytes(7, "Corp")
                               .varint(8, 1000)
                               .varint(9, uint64_t(int64_t(-20)))
                               .varint(10, 50)
                               .varint(11, 5)
                               .message(12, WireWriter().message(1, WireWriter().varint(1, 9).varint(4, 1)))
                               .varint(13, 2)
                               .message(14, season)
                               .varint(15, 6);
    ratings::PlayerProfileResponse profile;
    ASSERT_TRUE(profile.ParseFromString(high.str() + low.str()));
    // The rating inside carries 130 as its grade, and the enum constant must agree.
    EXPECT_EQ(profile.player_rating_info().grade(), ratings::LtColonel);
    EXPECT_TRUE(profile.player_rating_info().is_gold());
    EXPECT_EQ(profile.player_rating_info().strongest_top_country_position(), 2u);
    EXPECT_EQ(profile.corporation_name(), "Corp");
    EXPECT_EQ(profile.global_changes(), -20);
    // Both overall and day are set in the nested counter, to 9 and 1, so reading the wrong one
    // would show.
    EXPECT_EQ(profile.performance().duels().day(), 1u);
    EXPECT_EQ(profile.season_state(), ratings::InProgress);
    EXPECT_EQ(profile.season_info().end_timestamp(), 200u);
    EXPECT_EQ(profile.player_league(), 6u);
    EXPECT_EQ(profile.corporation_role(), "officer");
    EXPECT_EQ(profile.corporation_logo().bg_color(), "#fff");
    // The halves have changed places: the input began with fields 100 and 101, the output ends
    // with them.
    EXPECT_EQ(hex(profile.SerializeAsString()), hex(low.str() + high.str()));
}

TEST(RatingMessages, ListEntriesCarryTheirFieldsInOrder)
{
    const WireWriter corporation = WireWriter()
                                       .bytes(1, "c1")
                                       .bytes(2, "Corp")
                                       .varint(3, 77)
                                       .message(4, WireWriter().varint(3, 2))
                                       .varint(5, 10)
                                       .varint(6, 3)
                                       .varint(7, 8)
                                       .bytes(8, "FR")
                                       .varint(9, 1);
    // One full entry and one with only an id, so the second also shows that entries do not inherit
    // values from the one before.
    const WireWriter input = WireWriter().varint(1, 3).message(2, corporation).message(2, WireWriter().bytes(1, "c2"));
    ratings::CorporationRatingResponse response;
    ASSERT_TRUE(response.ParseFromString(input.str()));
    ASSERT_EQ(response.corporations_size(), 2);
    // Refers into the response, so it is valid only while the response is not parsed again or
    // changed.
    const ratings::CorporationRatingInfo& first = response.corporations(0);
    EXPECT_EQ(first.medals(), 77u);
    EXPECT_EQ(first.logo().shape(), 2u);
    EXPECT_EQ(first.war_wins_streak(), 3u);
    EXPECT_EQ(first.level(), 8u);
    EXPECT_EQ(first.country_code(), "FR");
    EXPECT_EQ(first.value_9(), 1u);
    EXPECT_EQ(response.corporations(1).corporation_id(), "c2");
    EXPECT_EQ(hex(response.SerializeAsString()), hex(input.str()));

    const WireWriter player = WireWriter()
                                  .bytes(1, "p")
                                  .bytes(2, "n")
                                  .bytes(3, "US")
                                  .varint(4, 9)
                                  .message(5, WireWriter().varint(4, 1).varint(5, 0))
                                  .bytes(6, "c")
                                  .bytes(7, "C");
    ratings::PlayerRatingsInfo info;
    ASSERT_TRUE(info.ParseFromString(player.str()));
    EXPECT_EQ(info.rank(), 9u);
    EXPECT_TRUE(info.player_rating_info().value_4());
    // Field 5 was sent as 0, so presence is what distinguishes it from an absent field, and it
    // must be written back.
    EXPECT_TRUE(info.player_rating_info().has_value_5());
    EXPECT_EQ(hex(info.SerializeAsString()), hex(player.str()));
}
}  // namespace
