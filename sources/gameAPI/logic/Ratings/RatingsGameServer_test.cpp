// Ratings, the strongest top, recruiting and the player's league and rank
// against the loopback server's sample game: requests and their arguments in
// the transcript, answers stored and handed to the scripts as dictionaries,
// the cached boards, failures that notify nothing, and the league and rank
// calls from a claimed reward.
#include "common/config/Config.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/plist/Plist.h"
#include "gameAPI/logic/PlayerLeague/PlayerLeague.h"
#include "gameAPI/logic/PlayerRewards/PlayerReward.h"
#include "gameAPI/logic/PlayerRewards/PlayerRewards.h"
#include "gameAPI/logic/Ratings/Ratings.h"
#include "gameAPI/logic/Ratings/StrongestTop.h"
#include "gameAPI/logic/Recruiting/Recruiting.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/testing/SampleServerFixture.h"
#include "lua/LuaTestEval.h"
#include "network/GSProtocol/GSProtocol.h"
#include "testing/LogCapture.h"

#include "player_info.pb.h"
#include "recruiting.pb.h"
#include "rewards.pb.h"

#include <string>
#include <vector>

namespace
{
using gameAPI::PlayerLeague;
using gameAPI::StarBase;
using namespace qor_test;
namespace ratings = gameAPI::ratings;
namespace strongestTop = gameAPI::strongestTop;
namespace recruiting = gameAPI::recruiting;

// Drives the game's ratings, strongest top, recruiting and league code through real requests and
// compares three results: what the scripts were told, what dictionaries they can read and what the
// server was sent. A case first calls install, with scenario lines where it needs the server to
// misbehave, and then works on the base that install returns. Requests finish while frames are
// pumped, so a case waits on the journal or on the pending state before it reads a record. Journal
// text is taken out when it is read, so a notification has to be consumed before the next one can
// be told apart. The transcript keeps growing through a case, and for that reason its checks
// usually stand at the end.
class RatingsGameServerTest : public SampleServerTest
{
protected:
    void SetUp() override
    {
        // No game is installed here. A case calls install itself, so that it can pass its own
        // scenario lines before the first answer is served.
        SampleServerTest::SetUp();
        startScripts({"buildings", "league_tournament", "strongest_top", "vip", "mini_boosts", "heroes"});
    }
    // The transcript's lines of these requests and actions.
    std::vector<std::string> requests(const char* prefix) const
    {
        // A prefix selects a group by request name alone, while the lines returned also carry the
        // arguments: "ratings_" gives both "ratings_global" and "ratings_league", and
        // "ratings_profile" gives lines such as "ratings_profile player_id=s:P9".
        const std::string p = prefix;
        return transcriptOf([&](const std::string& name) { return name.compare(0, p.size(), p) == 0; });
    }
    // Waits on the pending state instead of the journal, which suits answers that must notify
    // nothing. Recruiting requests are not polled here, so cases about them have to wait for their
    // journal line. False means the requests were still pending when the pumping gave up.
    bool idle()
    {
        return pumpUntil([] {
            // Counting from 0 up to numKinds reaches all five kinds, because the enumerators are
            // numbered from 0 without gaps. A kind given its own value in the enum would break
            // this loop.
            for (int32_t kind = 0; kind < ratings::numKinds; ++kind)
                if (ratings::isRequesting(ratings::Kind(kind)))
                    return false;
            return !strongestTop::isListRequesting() && !strongestTop::isDuelStateRequesting();
        });
    }
    // Frames until the journal holds a line; the journal's text then.
    std::string journalAfterAnswer()
    {
        std::string text;
        // Text is added up because takeJournal empties what it returns. If nothing ever arrives,
        // the empty string goes back to the caller, whose comparison with the expected line then
        // fails.
        pumpUntil([&] {
            text += takeJournal();
            return !text.empty();
        });
        return text;
    }
    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }
};

TEST_F(RatingsGameServerTest, TheGlobalBoardAnswersFromItsRecordOnceTheScriptsReadItUntilCleared)
{
    ASSERT_NE(install(), nullptr);
    ASSERT_TRUE(ratings::getGlobalRating());
    EXPECT_FALSE(ratings::getGlobalRating());  // pending: nothing more is sent
    EXPECT_EQ(journalAfterAnswer(), "onGlobalRatingResponse");
    // This read is what lets the next getGlobalRating answer from the record. A stored answer that
    // nobody has read is not enough for that.
    plist::Elem data = ratings::getGlobalRatingData();
    EXPECT_EQ(plist::getNumElems(plist::getElem(data, "players")), 50u);
    // Read since the last clear: the notification comes at once, without a request.
    ASSERT_TRUE(ratings::getGlobalRating());
    EXPECT_EQ(takeJournal(), "onGlobalRatingResponse");
    EXPECT_FALSE(ratings::isRequesting(ratings::kGlobal));
    ratings::clear();
    // Looking at the emptied board also counts as a read, so the next request would be answered
    // from the empty record. The second clear below takes that mark away again.
    EXPECT_EQ(plist::getNumElems(plist::getElem(ratings::getGlobalRatingData(), "players")), 0u);
    ratings::clear();
    ASSERT_TRUE(ratings::getGlobalRating());
    // Being pending proves that this call really went to the server, unlike the cached one above,
    // which left nothing pending.
    EXPECT_TRUE(ratings::isRequesting(ratings::kGlobal));
    EXPECT_EQ(journalAfterAnswer(), "onGlobalRatingResponse");
    // The second answer of 20 replaces the 50.
    data = ratings::getGlobalRatingData();
    const plist::Elem players = plist::getElem(data, "players");
    ASSERT_EQ(plist::getNumElems(players), 20u);
    EXPECT_STREQ(plist::getName(plist::getElemByIndex(players, 0)), "player");
    // State 2 is InProgress, since the enum starts at 1 with OutOfSeason.
    EXPECT_EQ(plist::getInt(plist::getElem(data, "seasonState"), 0), 2);
    EXPECT_STREQ(plist::getString(plist::getElemByPath(data, "seasonInfo.name"), ""), "Season of the Nebula");
    // Four calls leave two lines: the one refused while pending and the one answered from the
    // record sent nothing.
    EXPECT_EQ(requests("ratings_"), (std::vector<std::string>{"ratings_global", "ratings_global"}));
}

TEST_F(RatingsGameServerTest, TheProfileSendsAnEmptyIdForTheOwnProfileAndNoIdForNil)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    // The rank starts from values the server does not send, no gold nick and 1 medal, so that an
    // overwrite by the own profile's answer shows up below.
    base->getPlayerInfo().getRating().setGoldNick(false);
    base->getPlayerInfo().getRating().setMedals(1);
    ASSERT_TRUE(ratings::getPlayerProfile("P9"));
    // The limit is one request per kind and not per player: a different id is refused as well
    // while P9 is pending.
    EXPECT_FALSE(ratings::getPlayerProfile(""));
    EXPECT_EQ(journalAfterAnswer(), "onPlayerProfileResponse");
    // Another player's profile leaves the base's rank alone.
    EXPECT_EQ(base->getPlayerInfo().getRating().getMedals(), 1u);
    EXPECT_STREQ(plist::getString(plist::getElemByPath(ratings::getPlayerProfileData(), "commonInfo.playerID"), ""),
                 "P9");
    ASSERT_TRUE(ratings::getPlayerProfile(""));
    EXPECT_EQ(journalAfterAnswer(), "onPlayerProfileResponse");
    // The empty id marked the request as the player's own, so its answer is also written to the
    // base's rank: 1 medal becomes 360 and the gold nick returns.
    EXPECT_EQ(base->getPlayerInfo().getRating().getMedals(), 360u);
    EXPECT_TRUE(base->getPlayerInfo().getRating().isGold());
    // Null and empty differ on the wire: null leaves the argument out, while the empty id is sent
    // as "player_id=s:" with nothing after it.
    ASSERT_TRUE(ratings::getPlayerProfile(nullptr));
    EXPECT_EQ(journalAfterAnswer(), "onPlayerProfileResponse");
    const plist::Elem data = ratings::getPlayerProfileData();
    // The overall figure travels as text, since 12000000000 does not fit a 32-bit integer, whose
    // largest value is 2147483647.
    EXPECT_STREQ(plist::getString(plist::getElemByPath(data, "performance.duels.overall"), ""), "12000000000");
    EXPECT_EQ(plist::getInt(plist::getElem(data, "playerLeague"), 0), 3);
    EXPECT_EQ(requests("ratings_profile"),
              (std::vector<std::string>{"ratings_profile player_id=s:P9",
                                        "ratings_profile player_id=s:", "ratings_profile"}));
}

TEST_F(RatingsGameServerTest, FailedAndUnparsableAnswersNotifyNothingAndKeepTheRecord)
{
    // The number after a path picks the call that goes wrong. The first country request succeeds,
    // the second gets an error and the third a body that cannot be parsed, while the top list
    // fails on its first call.
    ASSERT_NE(install("error proto_gs_api/ratings_v2/country_ratings 2 4444\n"
                      "bad_body proto_gs_api/ratings_v2/country_ratings 3\n"
                      "error proto_gs_api/strongest_top/list 1 4444\n"),
              nullptr);
    ASSERT_TRUE(ratings::getCountryRating("A1"));
    EXPECT_EQ(journalAfterAnswer(), "onCountryRatingResponse");
    // With the record cleared, neither attempt below can be answered from it, so both have to ask
    // the server and meet their failures.
    ratings::clear();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        ASSERT_TRUE(ratings::getCountryRating(nullptr));
        // No notification is expected, so the wait is for the request to end. Waiting for a
        // journal line would only run until the pumping gave up.
        ASSERT_TRUE(idle());
        EXPECT_EQ(takeJournal(), "") << attempt;
    }
    EXPECT_TRUE(mLogLines.contains(
        "onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is gCountryRatingHandle."));
    ASSERT_TRUE(strongestTop::requestList());
    ASSERT_TRUE(idle());
    EXPECT_EQ(takeJournal(), "");
    EXPECT_TRUE(mLogLines.contains(
        "onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is gListRequestHandle."));
    // The scenario answers the failing calls before they reach the transcript.
    EXPECT_EQ(requests("ratings_country"), (std::vector<std::string>{"ratings_country player_id=s:A1"}));
}

TEST_F(RatingsGameServerTest, CorporationBoardsAndTheLeagueLoadTheirRecords)
{
    ASSERT_NE(install("league_without_corporation\n"), nullptr);
    ASSERT_TRUE(ratings::getCorporationsRating());
    EXPECT_EQ(journalAfterAnswer(), "onCorporationsRatingResponse");
    plist::Elem data = ratings::getCorporationRatingData();
    const plist::Elem corporations = plist::getElem(data, "players");
    ASSERT_EQ(plist::getNumElems(corporations), 3u);
    // The default of -1 tells a stored shape of 0 from a missing logo, which would otherwise read
    // the same.
    EXPECT_EQ(plist::getInt(plist::getElemByPath(plist::getElemByIndex(corporations, 1), "logo.shape"), -1), 0);
    // The sample corporations' country (a longer code's cut is RatingRecords' own test).
    EXPECT_STREQ(plist::getString(plist::getElem(plist::getElemByIndex(corporations, 2), "countryCode"), ""), "FR");
    ASSERT_TRUE(ratings::getCorporationsLeagueRating());
    EXPECT_EQ(journalAfterAnswer(), "onCorporationsLeagueRatingResponse");
    data = ratings::getCorporationLeagueRatingData();
    EXPECT_EQ(plist::getNumElems(plist::getElem(data, "corporations")), 3u);
    // The "?" default separates an empty id, which a player without a corporation must have, from
    // an element that is not there.
    EXPECT_STREQ(plist::getString(plist::getElemByPath(data, "playerCorporation.id"), "?"), "");
    // The league is always asked again.
    ASSERT_TRUE(ratings::getCorporationsLeagueRating());
    // The league's data was read just above, which would have let a cached board answer without a
    // request. Here a second "ratings_league" line is expected in the transcript.
    EXPECT_EQ(journalAfterAnswer(), "onCorporationsLeagueRatingResponse");
    EXPECT_EQ(requests("ratings_"),
              (std::vector<std::string>{"ratings_corporations", "ratings_league", "ratings_league"}));
}

TEST_F(RatingsGameServerTest, TheLeagueWithThePlayersCorporation)
{
    ASSERT_NE(install(), nullptr);
    ASSERT_TRUE(ratings::getCorporationsLeagueRating());
    EXPECT_EQ(journalAfterAnswer(), "onCorporationsLeagueRatingResponse");
    const plist::Elem data = ratings::getCorporationLeagueRatingData();
    EXPECT_STREQ(plist::getString(plist::getElemByPath(data, "playerCorporation.id"), ""), "corp_2");
    // These values come from the player's own corporation entry, which stands beside the list of
    // corporations and is empty in the scenario without a corporation.
    EXPECT_EQ(plist::getInt(plist::getElemByPath(data, "playerCorporation.blueCreditsNumber"), 0), 300);
}

TEST_F(RatingsGameServerTest, ReleasingTheBaseCancelsThePendingRequests)
{
    ASSERT_NE(install(), nullptr);
    ASSERT_TRUE(ratings::getGlobalRating());
    ASSERT_TRUE(strongestTop::requestList());
    // The event is fired by hand with the current base, so the cancelling is tested alone, without
    // a new base being loaded in its place.
    event::fireEvent(EVENT_STAR_BASE_RELEASING, gameAPI::profile::getStarBase());
    EXPECT_FALSE(ratings::isRequesting(ratings::kGlobal));
    EXPECT_FALSE(strongestTop::isListRequesting());
    // The condition counts frames and looks at nothing else, so the pumping runs on to the 41st
    // check. That gives the answer of a request that was not cancelled time to arrive and write
    // its journal line.
    int32_t frames = 0;
    pumpUntil([&] { return ++frames > 40; });
    EXPECT_EQ(takeJournal(), "");
}

// With the game's request queue full no request can be made: each call
// reports it, logs its line and answers false, and none counts as pending.
TEST_F(RatingsGameServerTest, ARequestThatCannotBeMadeAnswersFalse)
{
    ASSERT_NE(install(), nullptr);
    // Calls to this path are held without an answer, so they keep their places and the queue stays
    // full while the cases below run.
    mServer.setHandler("proto_gs_api/test/stall", [](const Call&) { return Reply::stall(60000); });
    GSProtocol::Queue* queue = gameAPI::profile::getGameAPIQueue();
    // Fills whatever room is left, however many requests the queue already holds. The assertion in
    // the loop ends the test when a request cannot be made; otherwise the count would stop rising
    // and the loop would never end.
    while (queue->count < queue->capacity)
        ASSERT_NE(GSProtocol::makeRequest("proto_gs_api/test/stall", gs_protocol::KeyValues(), queue),
                  GSProtocol::GS_HANDLE_INVALID);
    const struct
    {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        // Arguments are therefore fixed inside each lambda.
        bool (*call)();
        // The source text of the failing check, compared as a string. Renaming a handle variable
        // in the tested code therefore means changing its row here too.
        const char* check;
        // Logged text is matched as it is written in the code, including the spelling
        // "recruitinig" in the board's row.
        const char* line;
    } cases[] = {
        {"profile", [] { return ratings::getPlayerProfile("P2"); }, "gProfileRequestHandle != GS_HANDLE_INVALID",
         "requestPlayerProfile(): error."},
        {"global", [] { return ratings::getGlobalRating(); }, "gGlobalRatingHandle != GS_HANDLE_INVALID",
         "requestGlobalRating(): error."},
        {"country", [] { return ratings::getCountryRating(nullptr); }, "gCountryRatingHandle != GS_HANDLE_INVALID",
         "requestCountryRating(): error."},
        {"corporations", [] { return ratings::getCorporationsRating(); },
         "gCorporationsRatingHandle != GS_HANDLE_INVALID", "requestCorporationsRating(): error."},
        {"league", [] { return ratings::getCorporationsLeagueRating(); },
         "gCorporationsLeagueRatingHandle != GS_HANDLE_INVALID", "requestCorporationsLeagueRating(): error."},
        {"top list", [] { return strongestTop::requestList(); }, "gListRequestHandle != GS_HANDLE_INVALID",
         "requestList(): error."},
        {"duel state", [] { return strongestTop::requestDuelState(); }, "gDuelStateRequestHandle != GS_HANDLE_INVALID",
         "requestDuelState(): error."},
        {"own request", [] { return recruiting::getPlayerRecruitingRequest(); }, "handle != GS_HANDLE_INVALID",
         "player recruiting request error"},
        {"post", [] { return recruiting::addRequestToBoard("en"); }, "handle != GS_HANDLE_INVALID",
         "add request to board error"},
        {"board", [] { return recruiting::getRecruitingBoardState("", 20, 0, 1, "", 0); },
         "handle != GS_HANDLE_INVALID", "get recruitinig board error"},
        {"buy", [] { return recruiting::buyRequest("P2"); }, "handle != GS_HANDLE_INVALID", "buy request error"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Fresh captures for each row keep the counts apart: exactly one report must come from
        // this call, and its log line cannot be left over from an earlier one.
        zyr_test::AssertCapture asserts;
        zyr_test::LogCapture logs;
        EXPECT_FALSE(c.call());
        EXPECT_EQ(asserts.countExpression(c.check), 1);
        EXPECT_TRUE(logs.contains(c.line));
    }
    // None counts as pending: once there is room, the same calls go out.
    EXPECT_FALSE(ratings::isRequesting(ratings::kGlobal));
    EXPECT_FALSE(strongestTop::isListRequesting());
    GSProtocol::cancelQueue(queue);
    // Cancelling is not taken to free the places at once, so frames are pumped until the count
    // reaches 0 before new requests are tried.
    ASSERT_TRUE(pumpUntil([&] { return queue->count == 0; }));
    // A failed call that had left its handle set would make this one answer false, as a second
    // request of the same kind does.
    EXPECT_TRUE(ratings::getGlobalRating());
    EXPECT_TRUE(strongestTop::requestList());
    EXPECT_TRUE(recruiting::buyRequest("P2"));
    EXPECT_TRUE(idle());
}

TEST_F(RatingsGameServerTest, TheTutorShownOpensTheRatingsUnlockAndMarksTheRank)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    // The sample player is in the ratings' tutorial.
    EXPECT_TRUE(base->getPlayerInfo().getRating().isTutor());
    EXPECT_FALSE(base->getPlayerInfo().getRating().isTutorComplete());
    ratings::tutorShown();
    // The rank is marked in the call itself, before the unlock has been flushed to the server.
    EXPECT_TRUE(base->getPlayerInfo().getRating().isTutorComplete());
    ASSERT_TRUE(flushed());
    EXPECT_EQ(transcriptOf([](const std::string& name) { return name == "set_unlock_state"; }),
              (std::vector<std::string>{"set_unlock_state unlock_type=i:6 unlock_state=i:3"}));
}

TEST_F(RatingsGameServerTest, TheTopListFindsThePlayerAndKeepsTheReward)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(strongestTop::requestList());
    EXPECT_EQ(journalAfterAnswer(), "onStrongestTopListResponse");
    const plist::Elem list = strongestTop::getListData();
    // The player's place in the list; the test of a top without the player expects 0 here, and -1
    // would mean that the element is missing.
    EXPECT_EQ(plist::getInt(plist::getElem(list, "myIndex"), -1), 2);
    ASSERT_EQ(plist::getNumElems(plist::getElem(list, "players")), 5u);
    EXPECT_EQ(strongestTop::getDuelStatus(), gameAPI::StrongestTop::dsActive);
    EXPECT_EQ(strongestTop::getReward().getId(), 1901);
    // The amount is noted before the claim, so the check depends on the reward's 800 and not on
    // what the sample player happens to own.
    const int32_t blue = base->getResourcesWS().getCount(ResourceWS::BLUE_CREDITS);
    strongestTop::requestClaimReward();
    // The credits arrive within the call: they are already counted here, before the claim has been
    // flushed to the server.
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::BLUE_CREDITS), blue + 800);
    ASSERT_TRUE(flushed());
    EXPECT_EQ(transcriptOf([](const std::string& name) { return name == "claim_reward"; }).back(),
              "claim_reward reward_id=i:1901");
    // Clearing the duel result tells the server and leaves the stored state.
    EXPECT_TRUE(strongestTop::clearDuelResult());
    EXPECT_EQ(plist::getInt(plist::getElem(strongestTop::getDuelStateData(), "status"), 0), 3);
    ASSERT_TRUE(flushed());
    EXPECT_EQ(transcriptOf([](const std::string& name) { return name == "clear_top_duel_state"; }).size(), 1u);
}

TEST_F(RatingsGameServerTest, ATopWithoutThePlayerClearsTheRewardOfAnEarlierAnswer)
{
    ASSERT_NE(install("top_without_player\n"), nullptr);
    strongestTop::getReward().clear();
    ASSERT_TRUE(strongestTop::requestList());
    // A second ask replaces the first: one answer reaches the scripts.
    ASSERT_TRUE(strongestTop::requestList());
    // Both requests must be over before the journal is read. journalAfterAnswer would stop at the
    // first line and could miss a second notification.
    ASSERT_TRUE(idle());
    EXPECT_EQ(takeJournal(), "onStrongestTopListResponse");
    // 0 says that the player is not in the list. The -1 default would show a missing element
    // instead.
    EXPECT_EQ(plist::getInt(plist::getElem(strongestTop::getListData(), "myIndex"), -1), 0);
    // An empty reward: no id, no items.
    EXPECT_EQ(strongestTop::getReward().getId(), -1);
    EXPECT_EQ(strongestTop::getReward().getItemsCount(), 0u);
}

TEST_F(RatingsGameServerTest, DuelPlayersKeepTheFieldsALaterAnswerOmits)
{
    ASSERT_NE(install(), nullptr);
    ASSERT_TRUE(strongestTop::requestDuelState());
    EXPECT_EQ(journalAfterAnswer(), "onStrongestTopDuelResponse");
    // The second answer leaves out fields that the first one had. Both must be loaded, one after
    // the other, for the checks below to mean anything.
    ASSERT_TRUE(strongestTop::requestDuelState());
    EXPECT_EQ(journalAfterAnswer(), "onStrongestTopDuelResponse");
    const plist::Elem duel = strongestTop::getDuelStateData();
    const plist::Elem players = plist::getElem(duel, "players");
    // Still one player after two answers: the later answer was loaded over the existing entry and
    // not added behind it.
    ASSERT_EQ(plist::getNumElems(players), 1u);
    const plist::Elem first = plist::getElemByIndex(players, 0);
    // The defaults 0, empty and false are what an entry rebuilt from the second answer alone would
    // show for its omitted fields, so the expected values differ from them.
    EXPECT_EQ(plist::getInt(plist::getElem(first, "match_duration"), 0), 91);
    EXPECT_STREQ(plist::getString(plist::getElem(first, "playerID"), ""), "duelist_1");
    EXPECT_TRUE(plist::getBool(plist::getElem(first, "is_winner"), false));
}

TEST_F(RatingsGameServerTest, RewardCreditsComeFromTheGreatestThresholdNotAboveThePlace)
{
    // The data folder's table: 1 -> 1000, 2 -> 800, 4 -> 500, 10 -> 200.
    const struct
    {
        int32_t place;
        uint32_t credits;
    } cases[] = {{0, 0}, {-3, 0}, {1, 1000}, {3, 800}, {5, 500}, {9, 500}, {10, 200}, {500, 200}};
    // Place 3 has no row of its own and takes the one for 2, which pays 800. Place 9 falls back to
    // 4 and gets 500, and 500 lies past the last row and keeps its 200. Places 0 and -3 are below
    // the first threshold and earn nothing.
    for (const auto& c : cases)
        EXPECT_EQ(strongestTop::getRewardCreditsCount(c.place), c.credits) << c.place;
    // The table was read once: a new config changes nothing.
    const int32_t index = config::getIndexByName("strongest_top");
    // This table would pay 5 for the first place. Code that looked it up again on each call would
    // answer 5 below instead of 1000.
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::addInt(plist::addDict(root, "rewards"), "1", 5);
    ASSERT_TRUE(config::setConfig(uint32_t(index), root, config::MD5Text()));
    EXPECT_EQ(strongestTop::getRewardCreditsCount(1), 1000u);
}

TEST_F(RatingsGameServerTest, RecruitingSplitsLanguagesAndSendsTheBoardArgumentsInOrder)
{
    ASSERT_NE(install(), nullptr);
    const struct
    {
        const char* languages;
        const char* sent;
    } posts[] = {{"en,ru", "recruiting_accept languages=s:en languages=s:ru"},
                 {"de,", "recruiting_accept languages=s:de,"},
                 {"", "recruiting_accept"}};
    std::vector<std::string> expected;
    // "en,ru" goes out as two arguments, "de," stays one argument with its comma, and an empty
    // text sends no languages at all.
    for (const auto& c : posts)
    {
        ASSERT_TRUE(recruiting::addRequestToBoard(c.languages));
        // A second post is refused while the first is pending. The wait below ends that state, so
        // the next row's post is accepted.
        EXPECT_FALSE(recruiting::addRequestToBoard(c.languages));
        EXPECT_EQ(journalAfterAnswer(), "onPlayerRequestResponse");
        expected.push_back(c.sent);
    }
    EXPECT_EQ(requests("recruiting_accept"), expected);

    const struct
    {
        const char* cursor;
        uint32_t limit;
        int32_t sort;
        int32_t grade;
        // The board sends its languages as one argument, "en,ru", where posting a request splits
        // the same text in two.
        const char* languages;
        uint32_t maxPrice;
        const char* sent;
        // The sort remembered after the row's call. The rows depend on their order: sort 4 sends
        // none and leaves the starting 3, sorts 1 and 2 are sent by name and remembered, and sort
        // 3 is neither sent nor remembered, so the 2 of the row before stays.
        int32_t lastSort;
    } boards[] = {
        {"", 0, 4, 3, "", 0, "recruiting_board grade=i:3", 3},
        {"c9", 20, 1, 0, "en,ru", 300,
         "recruiting_board sort=s:player_grade languages=s:en,ru max_price=i:300 limit=i:20 grade=i:0 cursor=s:c9", 1},
        {"", 5, 2, 7, "", 0, "recruiting_board sort=s:crystals_price limit=i:5 grade=i:7", 2},
        {"", 0, 3, 1, "de", 0, "recruiting_board languages=s:de grade=i:1", 2},
    };
    // The vector still holds the posted requests, which are not board requests.
    expected.clear();
    for (const auto& c : boards)
    {
        // An empty cursor or language text and a limit or price of 0 are left out of the request.
        // The grade is sent even when it is 0, as the second row shows.
        ASSERT_TRUE(recruiting::getRecruitingBoardState(c.cursor, c.limit, c.sort, c.grade, c.languages, c.maxPrice));
        // Checked before the answer is awaited, since the sort is remembered when the request is
        // made.
        EXPECT_EQ(recruiting::getLastSort(), c.lastSort);
        EXPECT_EQ(journalAfterAnswer(), "onRecruitingBoardStateResponse");
        expected.push_back(c.sent);
    }
    EXPECT_EQ(requests("recruiting_board"), expected);
}

TEST_F(RatingsGameServerTest, RecruitingAnswersLoadTheBoardThePlayersRequestAndThePurchase)
{
    ASSERT_NE(install(), nullptr);
    ASSERT_TRUE(recruiting::getRecruitingBoardState("", 0, 0, 2, "", 0));
    EXPECT_EQ(journalAfterAnswer(), "onRecruitingBoardStateResponse");
    const plist::Elem board = recruiting::getRecruitingBoardData();
    const plist::Elem list = plist::getElem(board, "requests");
    ASSERT_EQ(plist::getNumElems(list), 3u);
    // Grade 40 is rank 3.
    EXPECT_EQ(plist::getInt(plist::getElem(plist::getElemByIndex(list, 0), "rank"), -1), 3);
    EXPECT_EQ(plist::getInt(plist::getElem(plist::getElemByIndex(list, 2), "price"), 0), 150);
    const plist::Elem countries = plist::getElem(board, "countries");
    ASSERT_EQ(plist::getNumElems(countries), 3u);
    EXPECT_STREQ(plist::getString(plist::getElemByIndex(countries, 1), ""), "DEU");

    // A purchase is answered into the same record as the player's own request and with the same
    // notification. The record then holds the bought player's id and the Purchased status.
    ASSERT_TRUE(recruiting::buyRequest("recruit_2"));
    EXPECT_EQ(journalAfterAnswer(), "onPlayerRequestResponse");
    plist::Elem own = recruiting::playerRecruitingRequest();
    EXPECT_EQ(plist::getInt(plist::getElem(own, "status"), 0), gameAPI::recruiting::Purchased);
    EXPECT_STREQ(plist::getString(plist::getElem(own, "playerID"), ""), "recruit_2");
    ASSERT_TRUE(recruiting::getPlayerRecruitingRequest());
    EXPECT_EQ(journalAfterAnswer(), "onPlayerRequestResponse");
    // The dictionary is fetched again because the element in hand was built from the purchase
    // answer. The new one shows the player's own request, Active and with rank 6.
    own = recruiting::playerRecruitingRequest();
    EXPECT_EQ(plist::getInt(plist::getElem(own, "status"), 0), gameAPI::recruiting::Active);
    EXPECT_EQ(plist::getInt(plist::getElem(own, "rank"), 0), 6);
    EXPECT_EQ(requests("recruiting_purchase"), (std::vector<std::string>{"recruiting_purchase player_id=s:recruit_2"}));
}

TEST_F(RatingsGameServerTest, TheBoardsCountryCodesKeepThreeLettersAndALongerOneIsReported)
{
    ASSERT_NE(install(), nullptr);
    game_logic::recruiting::RecruitingBoard board;
    // Four codes go in and three come out: "RU" and "FRA" are kept as they are, the empty one is
    // dropped and "DEUT" is cut to "DEU".
    for (const char* code : {"RU", "", "DEUT", "FRA"})
        board.add_countries(code);
    const std::string bytes = board.SerializeAsString();
    zyr_test::AssertCapture asserts;
    recruiting::loadBoardAnswer(bytes.data(), int32_t(bytes.size()));
    // The one report belongs to "DEUT". The empty code is skipped without a report.
    EXPECT_EQ(asserts.count(), 1u);
    const plist::Elem countries = plist::getElem(recruiting::getRecruitingBoardData(), "countries");
    ASSERT_EQ(plist::getNumElems(countries), 3u);
    EXPECT_STREQ(plist::getString(plist::getElemByIndex(countries, 0), ""), "RU");
    EXPECT_STREQ(plist::getString(plist::getElemByIndex(countries, 1), ""), "DEU");
    EXPECT_STREQ(plist::getString(plist::getElemByIndex(countries, 2), ""), "FRA");
}

// The board and the last sort outlive the module's stop, as they do across a
// session restart; only a reset outside a start forgets them.
TEST_F(RatingsGameServerTest, RecruitingKeepsItsBoardAcrossAStopAndOnlyAResetForgetsIt)
{
    ASSERT_NE(install(), nullptr);
    ASSERT_TRUE(recruiting::getRecruitingBoardState("", 0, 1, 2, "", 0));
    EXPECT_EQ(journalAfterAnswer(), "onRecruitingBoardStateResponse");
    // Builds the data anew at each call, so the same check can be repeated after the stop and
    // after the reset.
    const auto boardSize = [] {
        return plist::getNumElems(plist::getElem(recruiting::getRecruitingBoardData(), "requests"));
    };
    ASSERT_EQ(boardSize(), 3u);
    // Refused while the module is started, and the remembered sort is left as it was.
    EXPECT_FALSE(recruiting::resetToProgramStart());
    EXPECT_EQ(recruiting::getLastSort(), 1);

    recruiting::shutdown();
    EXPECT_EQ(recruiting::getLastSort(), 1);
    EXPECT_EQ(boardSize(), 3u);
    EXPECT_TRUE(recruiting::resetToProgramStart());
    // 3 is the starting value of the sort, the same one the board rows of the language test begin
    // with.
    EXPECT_EQ(recruiting::getLastSort(), 3);
    EXPECT_EQ(boardSize(), 0u);
    // Undoes the stop above, so the case ends with the module started, as it was at the beginning.
    recruiting::init();
}

TEST_F(RatingsGameServerTest, AFailedRecruitingAnswerStillRaisesTheEventAndKeepsTheRecord)
{
    // The second board request fails, so the first answer's three requests are already stored when
    // the error comes.
    ASSERT_NE(install("error proto_gs_api/recruiting/board/state 2 4444\n"), nullptr);
    ASSERT_TRUE(recruiting::getRecruitingBoardState("", 0, 4, 1, "", 0));
    EXPECT_EQ(journalAfterAnswer(), "onRecruitingBoardStateResponse");
    ASSERT_TRUE(recruiting::getRecruitingBoardState("", 0, 4, 1, "", 0));
    // Unlike the ratings, recruiting notifies the scripts after a failed answer too. A script that
    // reads the board at this point finds the earlier one.
    EXPECT_EQ(journalAfterAnswer(), "onRecruitingBoardStateResponse");
    EXPECT_EQ(plist::getNumElems(plist::getElem(recruiting::getRecruitingBoardData(), "requests")), 3u);
    EXPECT_TRUE(mLogLines.contains("isn't completed, response is gRecruitingBoardStateHandle."));
}

TEST_F(RatingsGameServerTest, TheExpiredNoticeComesFromTheProfileAndIsAcknowledgedOnce)
{
    ASSERT_NE(install(), nullptr);
    // True before any recruiting request was made in this case, so the notice must have come with
    // the installed game.
    EXPECT_TRUE(recruiting::isPlayerRequestExpired());
    recruiting::setPlayerRequestExpiredSee();
    // The repeated call is intended: the notice is already acknowledged, so it must not send a
    // second line.
    recruiting::setPlayerRequestExpiredSee();
    EXPECT_FALSE(recruiting::isPlayerRequestExpired());
    // Waits for the first acknowledgement and then flushes, so that a second one, if it had been
    // queued, would be in the transcript before the lines are counted.
    pumpUntil([this] { return !requests("recruiting_see_expired").empty(); });
    ASSERT_TRUE(flushed());
    EXPECT_EQ(requests("recruiting_see_expired").size(), 1u);
    // The sample base has a corporate headquarters above level 0.
    EXPECT_TRUE(recruiting::isShowCorporateUI());
}

TEST_F(RatingsGameServerTest, TheProfileBringsTheLeagueRankAndStrongestTopNotice)
{
    // Opened before the game is installed, so reports raised while the profile loads are counted
    // as well.
    zyr_test::AssertCapture asserts;
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    const PlayerLeague& league = base->getPlayerInfo().getLeague();
    EXPECT_EQ(league.getLeagueId(), 2);
    EXPECT_EQ(league.getLeagueProgress(), 100);
    EXPECT_EQ(asserts.countExpression("mLeagueProgress >= 0 && mLeagueProgress <= 100"), 0);
    // A progress past 100 from the server is reported and read as 100.
    {
        game_logic::player_info::PlayerInfo past;
        past.set_league_id(2);
        past.set_league_progress(130);
        // A separate object takes the bad progress, leaving the league of the base untouched for
        // the checks that follow.
        PlayerLeague other;
        other.load(&past);
        EXPECT_EQ(other.getLeagueProgress(), 100);
        EXPECT_EQ(asserts.countExpression("mLeagueProgress >= 0 && mLeagueProgress <= 100"), 1);
    }
    // The league is still marked as new to the player, who came to 2 from league 1.
    EXPECT_FALSE(league.isPlayerSee());
    EXPECT_EQ(league.getLastLeagueId(), 1);
    const gameAPI::PlayerRank& rank = base->getPlayerInfo().getRating();
    EXPECT_EQ(rank.getRank(), 6);
    EXPECT_TRUE(rank.isGold());
    EXPECT_TRUE(base->getPlayerInfo().isGoldNick());
    EXPECT_EQ(rank.getStrongestTopPlace(), 2u);
    EXPECT_TRUE(base->hasStrongestTopNotif());
    EXPECT_STREQ(base->getGalaxyEmperorName(), "Emperor Zed");
    EXPECT_EQ(base->getLastRatingsUpdateTime(), 1700000500);
}

TEST_F(RatingsGameServerTest, ALeagueRewardOfThePlayersLeaguePromotesIt)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    gameAPI::PlayerRewards& rewards = base->getPlayerRewards();
    ASSERT_TRUE(rewards.loadEventsRewardsList(gameAPI::PlayerReward::LEAGUE_TUTORIAL));
    // The list comes from the server, so its rewards can be looked up only after the request has
    // ended.
    ASSERT_TRUE(pumpUntil([&] { return !rewards.isListRequesting(); }));
    // Drops what loading the list wrote, so that a promotion line found below must come from the
    // reward.
    takeJournal();
    const PlayerLeague& league = base->getPlayerInfo().getLeague();
    const int32_t id = rewards.getRewardByIndex(gameAPI::PlayerRewards::EVENTS, 0)->getId();
    rewards.applyReward(gameAPI::PlayerRewards::EVENTS, id);
    // Applying the reward moves the league from 2 to 3, remembers 2 as the last league and marks
    // the new one as not yet seen.
    EXPECT_EQ(league.getLeagueId(), 3);
    EXPECT_EQ(league.getLastLeagueId(), 2);
    EXPECT_FALSE(league.isPlayerSee());
    // Searches the text instead of comparing it whole, so other lines written while the reward is
    // applied do not matter.
    EXPECT_NE(takeJournal().find("onChangePlayerLeague"), std::string::npos);
    // The league-1 rewards of another list promote nothing.
    ASSERT_TRUE(rewards.loadEventsRewardsList(gameAPI::PlayerReward::LEAGUE_REWARD));
    ASSERT_TRUE(pumpUntil([&] { return !rewards.isListRequesting(); }));
    takeJournal();
    for (int32_t i = 0; i < rewards.getCount(gameAPI::PlayerRewards::EVENTS); ++i)
    {
        const gameAPI::PlayerReward* reward = rewards.getRewardByIndex(gameAPI::PlayerRewards::EVENTS, i);
        // Rewards that were claimed before are passed over and only the open ones are applied.
        if (!reward->isClaimed())
            rewards.applyReward(gameAPI::PlayerRewards::EVENTS, reward->getId());
    }
    EXPECT_EQ(league.getLeagueId(), 3);
    EXPECT_EQ(takeJournal().find("onChangePlayerLeague"), std::string::npos);
}

TEST_F(RatingsGameServerTest, AGoldNickItemGivesTheRankTheGoldNick)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    // The sample player already has the gold nick, so it is taken away first. Otherwise the final
    // check would hold without the item doing anything.
    base->getPlayerInfo().getRating().setGoldNick(false);
    game_logic::rewards::PlayerReward message;
    message.set_reward_id(77);
    message.add_items()->set_item_type(game_logic::reward_item_types::GOLD_NICK_NAME);
    gameAPI::PlayerReward reward;
    reward.load(message, base);
    reward.apply(*base);
    EXPECT_TRUE(base->getPlayerInfo().getRating().isGold());
}

TEST_F(RatingsGameServerTest, TheLeagueFollowsItsUpdateAndPromotionRules)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    PlayerLeague& league = base->getPlayerInfo().getLeague();
    // The table rests on this number: 3 is the top league, which makes 4 and -1 out of range.
    ASSERT_EQ(PlayerLeague::getMaxLeague(), 3);
    const struct
    {
        int32_t league;
        int32_t progress;
        int32_t keptLeague;
        int32_t keptProgress;
        bool notified;
        // Text of the one check expected to report, or null when the update must pass without any
        // report.
        const char* report;
    } updates[] = {
        {2, 40, 2, 40, false, nullptr},
        {1, 50, 2, 50, false, "leagueId >= mLeagueId"},
        {4, 60, 2, 60, false, "leagueId >= minLeagueValue && leagueId <= maxLeagueValue"},
        {-1, 61, 2, 61, false, "leagueId >= minLeagueValue && leagueId <= maxLeagueValue"},
        {3, 101, 3, 61, true, "leagueProgress >= 0 && leagueProgress <= 100"},
        {3, -5, 3, 61, false, "leagueProgress >= 0 && leagueProgress <= 100"},
        {3, 0, 3, 0, false, nullptr},
    };
    for (const auto& c : updates)
    {
        zyr_test::AssertCapture asserts;
        // The rows run on the same league, each starting from what the last one left. League and
        // progress are judged apart: {1, 50} is refused the lower league but its 50 is kept, while
        // {3, 101} raises the league, notifies and keeps the earlier 61.
        league.update(c.league, c.progress);
        EXPECT_EQ(league.getLeagueId(), c.keptLeague) << c.league << " " << c.progress;
        EXPECT_EQ(league.getLeagueProgress(), c.keptProgress) << c.league << " " << c.progress;
        EXPECT_EQ(takeJournal(), c.notified ? "onChangePlayerLeague" : "") << c.league;
        // One report at most: a league of -1 fails the range check and must not be reported again
        // for being below the current league.
        EXPECT_EQ(int(asserts.count()), c.report ? 1 : 0) << c.league << " " << c.progress;
        if (c.report)
        {
            EXPECT_EQ(asserts.countExpression(c.report), 1) << c.league << " " << c.progress;
        }
    }
    // At the top a promotion changes nothing.
    league.promote();
    EXPECT_EQ(league.getLeagueId(), 3);
    EXPECT_EQ(takeJournal(), "");
    // Marking the league as seen also sends the current progress, which the last row of the table
    // left at 0.
    league.setPlayerSee();
    EXPECT_TRUE(league.isPlayerSee());
    ASSERT_TRUE(flushed());
    EXPECT_EQ(transcriptOf([](const std::string& name) { return name == "on_new_league_see"; }),
              (std::vector<std::string>{"on_new_league_see league_progress=i:0"}));
    const struct
    {
        int32_t league;
        int32_t hq;
    } minHQ[] = {{0, 1}, {3, 3}, {4, 0}, {5, 0}, {-1, 0}, {1000, 0}};
    // League 0 needs 1 and league 3 needs 3. Numbers outside 0 to 3 answer 0, far ones such as
    // 1000 included, so callers may ask without checking the range first.
    for (const auto& c : minHQ)
        EXPECT_EQ(PlayerLeague::getInfo_minHQ(c.league), c.hq) << c.league;
}

TEST_F(RatingsGameServerTest, LeagueLoadsClampTheLeagueAndTheProgress)
{
    ASSERT_NE(install(), nullptr);
    const struct
    {
        // 64 bits let one column hold both a negative number and 4294967295 before they are
        // narrowed for the message.
        int64_t league;
        int64_t progress;
        bool newLeague;
        bool hasLast;
        int32_t leagueId;
        int32_t leagueProgress;
        bool seen;
        int32_t last;
    } cases[] = {
        {2, 50, false, false, 2, 50, true, -1},
        {9, 130, true, true, 3, 100, false, 7},
        {0, -5, false, true, 0, 0, true, 7},
        {4294967295, 100, true, false, 3, 100, false, -1},
    };
    for (const auto& c : cases)
    {
        game_logic::player_info::PlayerInfo message;
        message.set_league_id(uint32_t(c.league));
        // The cast turns -5 into 4294967291, and the load is still expected to give a progress of
        // 0 and not 100. A league of 4294967295, in contrast, loads as 3, the top.
        message.set_league_progress(uint32_t(c.progress));
        message.set_is_new_league(c.newLeague);
        // The field is set only in some rows, because a message without it must load as -1 and not
        // as league 0.
        if (c.hasLast)
            message.set_last_league_id(7);
        PlayerLeague league;
        league.load(&message);
        EXPECT_EQ(league.getLeagueId(), c.leagueId) << c.league;
        EXPECT_EQ(league.getLeagueProgress(), c.leagueProgress) << c.progress;
        // Seen is the opposite of the message's new-league flag.
        EXPECT_EQ(league.isPlayerSee(), c.seen);
        EXPECT_EQ(league.getLastLeagueId(), c.last);
    }
    PlayerLeague untouched;
    // A null message is accepted and leaves the last league at -1, the value that stands for none.
    untouched.load(nullptr);
    EXPECT_EQ(untouched.getLastLeagueId(), -1);
}

TEST_F(RatingsGameServerTest, ScriptsReachTheRecordsThroughTheGlobalsAndClasses)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    const struct
    {
        // Each chunk returns a single value that is compared as text, so several results are
        // joined with spaces and booleans go through tostring.
        const char* code;
        const char* expected;
    } rows[] = {
        {"return ratings_getRankName(7) .. ' ' .. ratings_getRankByName('colonel')", "warent_officer 13"},
        {"return StarBaseHelper:getPlayerLeague():getLeagueId()", "2"},
        {"return StarBaseHelper:getStarBase():getPlayerInfoPtr():getLeague():getLeagueId()", "2"},
        {"return StarBaseHelper:getPlayerLeague():getLastLeagueId()", "1"},
        {"return tostring(StarBaseHelper:getPlayerLeague():isPlayerSee())", "false"},
        {"return PlayerLeague:getInfo_minHQ(3) .. ' ' .. PlayerLeague:getInfo_minHQ(-1)", "3 0"},
        {"local r = StarBaseHelper:getPlayerRankHelper() return r:currentRank() .. ' ' .. r:currentMedals() .. ' ' "
         ".. r:nextMedals() .. ' ' .. tostring(r:isCurrentRankGold()) .. ' ' .. r:strongestTopPlace()",
         "6 340 340 true 2"},
        {"return PlayerRank.SergeantMajor .. ' ' .. PlayerRank.GeneralOfGalaxy", "6 19"},
        {"return tostring(StarBaseHelper:hasStrongestTopNotif()) .. ' ' .. StarBaseHelper:getGalaxyImperorName()",
         "true Emperor Zed"},
        {"StarBaseHelper:clearStrongestTopNotif() return tostring(StarBaseHelper:hasStrongestTopNotif())", "false"},
        {"return tostring(recruiting_isPlayerRequestExpired()) .. ' ' .. tostring(recruiting_isShowCorporateUI())",
         "true true"},
        {"return RecruitinigFilter.None .. ' ' .. RecruitingStatus.Purchased .. ' ' .. strongest_top.dsFinished",
         "4 4 4"},
        {"return strongestTop_getRewardCreditsCount(3)", "800"},
        {"return strongestTop_getReward():getId()", "-1"},
        {"local d = ratings_globalRatingData() return d:getElem('seasonState'):getInt()", "1"},
        {"return ratings_getPlayerProfile(nil) and ratings_getPlayerProfile('x') == false and 'ok'", "ok"},
    };
    // The rows share one base and run in order. The row that clears the strongest top notice must
    // follow the one that reads it as true, and the last row leaves a profile request pending,
    // which is why its second call gets false.
    for (const auto& row : rows)
        EXPECT_EQ(eval(row.code), row.expected) << row.code;
    // An element a script holds stays readable after its data is built again.
    EXPECT_EQ(eval("held = strongestTop_getListData() strongestTop_getListData() "
                   "return held:getElem('myIndex'):getInt() == strongestTop_getListData():getElem('myIndex'):getInt() "
                   "and held:getElem('players'):getType() == plist.tArray"),
              "true");
}

TEST_F(RatingsGameServerTest, ObjectsKeptPastTheirBaseAreRefused)
{
    ASSERT_NE(install(), nullptr);
    // The two names are Lua globals on purpose: a local would end with this chunk, and the later
    // ones could not reach the kept objects.
    ASSERT_EQ(eval("league = StarBaseHelper:getPlayerLeague() rank = StarBaseHelper:getPlayerRankHelper() "
                   "return league:getLeagueId()"),
              "2");
    // Asking for the own base again replaces the installed one, which releases the base that the
    // kept objects belong to.
    ASSERT_TRUE(gameAPI::profile::requestOwnStarBase(gameAPI::profile::btOwn));
    ASSERT_TRUE(pumpUntil([] { return !gameAPI::profile::isStarBaseRequesting(); }));
    // Both kinds of object are tried. The error raised by the script comes back as the text of
    // eval, so the refusal is found by searching that text.
    for (const char* code : {"return league:getLeagueId()", "return rank:currentRank()"})
        EXPECT_NE(eval(code).find("used after its star base was released"), std::string::npos) << code;
}
}  // namespace
