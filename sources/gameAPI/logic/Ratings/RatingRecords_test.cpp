// The rating records: ranks from grades, texts cut at their capacities with
// their reports, values kept when a message omits them, and the dictionary
// forms with their keys in order.
#include "gameAPI/logic/Ratings/PlayerProfileInfo.h"
#include "gameAPI/logic/Ratings/RatingRecords.h"
#include "gameAPI/logic/Ratings/Ratings.h"

#include "core/plist/Plist.h"
#include "testing/LogCapture.h"

#include "ratings.pb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace gameAPI;

// The names of a dictionary's children, sorted (the dictionary keeps them so).
std::vector<std::string> keys(plist::Elem dict)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < plist::getNumElems(dict); ++i)
        out.push_back(plist::getName(plist::getElemByIndex(dict, i)) ? plist::getName(plist::getElemByIndex(dict, i))
                                                                     : "");
    std::sort(out.begin(), out.end());
    return out;
}
std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RatingRecords, TheRankIsTheGradeByTenLessOneAndAnAbsentMessageChangesNothing)
{
    const struct
    {
        bool hasGrade;
        int32_t grade;
        int32_t rank;
    } cases[] = {{false, 0, 0}, {true, 10, 0}, {true, 70, 6}, {true, 200, 19}};
    for (const auto& c : cases)
    {
        game_logic::ratings::PlayerRating message;
        if (c.hasGrade)
            message.set_grade(game_logic::ratings::Grade(c.grade));
        PlayerRank rank;
        ASSERT_TRUE(rank.load(&message));
        EXPECT_EQ(rank.getRank(), c.rank) << c.grade;
    }
    PlayerRank rank;
    rank.setRank(5);
    EXPECT_FALSE(rank.load(nullptr));
    EXPECT_EQ(rank.getRank(), 5);
    EXPECT_TRUE(PlayerRank().isTutorComplete());
}

TEST(RatingRecords, TextsPastTheirCapacityAreReportedAndCut)
{
    const struct
    {
        std::string id;
        std::string country;
        std::string keptId;
        std::string keptCountry;
        int reports;
    } cases[] = {
        {std::string(63, 'a'), "RUS", std::string(63, 'a'), "RUS", 0},
        // 64 characters pass the capacity check and are still cut by the string.
        {std::string(64, 'b'), "RUS", std::string(63, 'b'), "RUS", 1},
        {std::string(70, 'c'), "ABCDEFGHI", std::string(63, 'c'), "ABCDEFG", 4},
    };
    for (const auto& c : cases)
    {
        zyr_test::AssertCapture asserts;
        game_logic::ratings::PlayerRatingsInfo message;
        message.set_player_id(c.id);
        message.set_player_country_code(c.country);
        PlayerRatingsInfo info;
        info.load(message);
        EXPECT_EQ(std::string(info.playerID.c_str()), c.keptId);
        EXPECT_EQ(std::string(info.countryCode.c_str()), c.keptCountry);
        EXPECT_EQ(int(asserts.count()), c.reports) << c.id.size();
    }
    zyr_test::AssertCapture asserts;
    game_logic::ratings::PlayerRatingsInfo message;
    message.set_player_id(std::string(70, 'x'));
    PlayerRatingsInfo info;
    info.load(message);
    EXPECT_EQ(asserts.countExpression("playerID.CAPACITY >= info->player_id().size()"), 1);
}

TEST(RatingRecords, AnUncheckedTextPastItsCapacityIsOneWarningNamingItsFieldAndIsCutWithoutAReport)
{
    const struct
    {
        const char* country;
        const char* kept;
        int warnings;
    } cases[] = {{"FR", "FR", 0}, {"FRA", "FRA", 0}, {"FRAN", "FRA", 1}, {"FRANCE", "FRA", 1}};
    for (const auto& c : cases)
    {
        zyr_test::AssertCapture asserts;
        zyr_test::LogCapture log;
        game_logic::ratings::CorporationRatingInfo message;
        message.set_country_code(c.country);
        CorporationRatingInfo corporation;
        corporation.load(message);
        EXPECT_STREQ(corporation.countryCode.c_str(), c.kept) << c.country;
        EXPECT_EQ(asserts.count(), 0u) << c.country;
        EXPECT_EQ(log.count("Ratings: the answer's corporation country_code '" + std::string(c.country) +
                            "' has more than 3 characters; it is cut"),
                  c.warnings)
            << log.text();
    }
}

TEST(RatingRecords, PartsAMessageOmitsKeepTheirValues)
{
    game_logic::ratings::PlayerRatingsInfo withRating;
    withRating.mutable_player_rating_info()->set_grade(game_logic::ratings::Colonel);
    PlayerRatingsInfo player;
    player.load(withRating);
    player.load(game_logic::ratings::PlayerRatingsInfo());
    EXPECT_EQ(player.ratingInfo.getRank(), 13);

    game_logic::ratings::CorporationRatingInfo withLogo;
    withLogo.mutable_logo()->set_shape(7);
    withLogo.mutable_logo()->set_bg_color("#123456");
    CorporationRatingInfo corporation;
    corporation.load(withLogo);
    corporation.load(game_logic::ratings::CorporationRatingInfo());
    EXPECT_EQ(corporation.logo.shape, 7);
    EXPECT_STREQ(corporation.logo.backgroundColor.c_str(), "#123456");

    game_logic::ratings::PlayerPerformance first;
    first.mutable_duels()->set_overall(5);
    first.mutable_pvp()->set_week(9);
    PlayerPerformance performance;
    performance.load(first);
    game_logic::ratings::PlayerPerformance second;
    second.mutable_pvp()->set_day(2);
    performance.load(second);
    EXPECT_EQ(performance.counters[PlayerPerformance::duels].overall, 5u);
    EXPECT_EQ(performance.counters[PlayerPerformance::pvp].week, 0u);
    EXPECT_EQ(performance.counters[PlayerPerformance::pvp].day, 2u);
}

TEST(RatingRecords, TheProfileDictionaryHasItsKeysAndCountersAsDecimalTexts)
{
    game_logic::ratings::PlayerProfileResponse message;
    message.set_player_id("P7");
    message.set_corporation_role("leader");
    message.mutable_performance()->mutable_duels()->set_overall(12000000000ull);
    message.mutable_performance()->mutable_massacre()->set_week(4000000000u);
    message.set_global_changes(-4);
    message.set_player_league(2);
    message.mutable_player_rating_info()->set_is_gold(true);
    PlayerProfileInfo profile;
    profile.load(message, false);
    const plist::Elem dict = profile.buildDict();
    EXPECT_EQ(keys(dict), sorted({"commonInfo", "logo", "globalRank", "globalChanges", "countryRank",
                                  "countryRankChanges", "performance", "seasonState", "seasonInfo", "playerLeague"}));
    const plist::Elem common = plist::getElem(dict, "commonInfo");
    EXPECT_EQ(keys(common), sorted({"playerID", "playerName", "countryCode", "rank", "ratingInfo", "corporationID",
                                    "corporationName", "corporationRole"}));
    EXPECT_EQ(keys(plist::getElem(common, "ratingInfo")),
              sorted({"currentRank", "isGold", "medals", "strongestTopPosition", "strongestTopCountryPosition"}));
    EXPECT_TRUE(plist::getBool(plist::getElemByPath(common, "ratingInfo.isGold"), false));
    EXPECT_STREQ(plist::getString(plist::getElemByPath(dict, "performance.duels.overall"), ""), "12000000000");
    EXPECT_STREQ(plist::getString(plist::getElemByPath(dict, "performance.massacre.week"), ""), "4000000000");
    EXPECT_EQ(keys(plist::getElem(dict, "performance")),
              sorted({"duels", "pvp", "corporationWar", "corpMassacre", "massacre", "titanLooted", "energyLooted"}));
    EXPECT_EQ(plist::getInt(plist::getElem(dict, "globalChanges"), 0), -4);
    EXPECT_EQ(plist::getInt(plist::getElem(dict, "seasonState"), 0), 1);
    EXPECT_EQ(keys(plist::getElem(dict, "logo")),
              sorted({"background", "foreground", "shape", "backgroundColor", "foregroundColor", "shapeColor"}));
}

TEST(RatingRecords, RankNamesAnswerBothWaysWithTheirFallbacks)
{
    const struct
    {
        int32_t rank;
        const char* name;
        int reports;
    } names[] = {{0, "private", 0},
                 {7, "warent_officer", 0},
                 {19, "general_of_the_galaxy", 0},
                 {20, "general_of_the_galaxy", 1},
                 {25, "general_of_the_galaxy", 1},
                 {-1, "private", 1}};
    for (const auto& c : names)
    {
        zyr_test::AssertCapture asserts;
        EXPECT_STREQ(ratings::getRankName(c.rank), c.name) << c.rank;
        EXPECT_EQ(asserts.countExpression("(int)rank < (int)RankType::RanksCount"), c.reports) << c.rank;
    }
    const struct
    {
        const char* name;
        int32_t rank;
    } ranks[] = {{"private", 0},  {"warent_officer", 7},   {"general_of_the_galaxy", 19},
                 {"Private", 20}, {"warrant_officer", 20}, {"", 20},
                 {nullptr, 20}};
    for (const auto& c : ranks)
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(ratings::getRankByName(c.name), c.rank) << (c.name ? c.name : "null");
        EXPECT_EQ(asserts.countExpression("!\"Unknown rank name!\""), c.rank == 20 ? 1 : 0);
    }
}
}  // namespace
