// The news module against the loopback server's news paths and file area:
// the active list, the texts, votes, private messages, the message of the
// day, the cache and the state request's rules.
#include "gameAPI/protocol/news/news.h"

#include "FileArea.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "GameMode.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "core/file/File.h"
#include "network/GSProtocol/ServerTime.h"
#include "network/testing/ProtocolFixture.h"
#include "testing/LogCapture.h"

#include "news.pb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* kState = "proto_gs_api/news/state";
// Base moment for both the server's answer and the module's clock, so that item windows can be
// checked as exact offsets from it.
constexpr int64_t kNow = 1700000000;

// A test moves time by assigning this after SetUp has installed testClock. SetUp puts it back to
// kNow, so a shift in one test does not reach the next.
int64_t gClockNow = kNow;
int64_t testClock()
{
    return gClockNow;
}

// Addresses handed to the platform's open call, in call order. The hook is a plain function
// pointer without user data, so the record has to be a global.
std::vector<std::string> gOpened;
void recordOpen(const char* url)
{
    // Building a std::string from a null pointer is undefined, so null is recorded as an empty
    // entry.
    gOpened.push_back(url ? url : "");
}

// Gives each test a loopback server with a ready state answer, a pinned clock and no news files on
// disk. The module keeps its state globally, so every test has to go through SetUp and TearDown to
// be independent of the others.
class NewsTest : public zyr_test::ProtocolTest
{
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);  // client information for signing
        gameserver::installFileArea(mServer);
        gClockNow = kNow;
        news::setClock(testClock);
        gOpened.clear();
        platform::setOpenURL(recordOpen);
        // Saved news would be shown by init as the cache, and a leftover picture would count as
        // already downloaded. Removing both makes each test start from nothing.
        for (const char* file : {"news/last.data", "news/last.info"})
            file::remove(file::stDocuments, file);
        for (const char* id : {"fleet_update", "space_event", "short_sale", "lost_picture"})
            file::remove(file::stDocuments, (std::string("news/") + id + ".png").c_str());
        // The default answer. A test that needs another one replaces the handler before it sends
        // its request.
        answerWith(gameserver::newsStateAnswer(mServer.baseUrl(), kNow));
        news::setPlayerName("Nova");
    }
    void TearDown() override
    {
        // The module stops first, while its clock, the open hook and the server are still there;
        // the base class tears down last.
        news::shutdown();
        news::setClock(nullptr);
        platform::setOpenURL(nullptr);
        ProtocolTest::TearDown();
    }

    void answerWith(const std::string& bytes)
    {
        // The handler outlives this call, so it captures its own copy of the bytes. Replies are
        // stamped with kNow and do not follow gClockNow, even when a test has moved the clock.
        mServer.setHandler(
            kState, [bytes](const gameserver::Call&) { return gameserver::Reply::success(bytes, int32_t(kNow)); });
    }
    // Asks for the state and waits for the answer and its three pictures.
    bool loadState()
    {
        news::init();
        // True forces the request past the once-an-hour rule.
        news::requestState(true);
        return pumpUntil([] {
            // Four items arrive but only three pictures can, since the one for lost_picture
            // answers 404. Waiting for a fourth picture would run into the timeout.
            return news::getNumAllNews() == 4 && news::hasPictureFile("fleet_update") &&
                   news::hasPictureFile("space_event") && news::hasPictureFile("short_sale");
        });
    }
    // Copies the names in display order, so one comparison checks both which items are active and
    // how they are sorted.
    std::vector<std::string> active() const
    {
        std::vector<std::string> ids;
        for (int32_t i = 0; i < news::getNumNews(); ++i)
            ids.push_back(news::getNewsName(i));
        return ids;
    }
    void pumpFrames(int frames)
    {
        int n = 0;
        // Uses pumpUntil as a frame counter: with 40 the condition is false for 40 checks and true
        // on the 41st. Tests use it to give something unwanted time to happen.
        pumpUntil([&] { return ++n > frames; });
    }
    size_t callsTo(const std::string& path) const
    {
        size_t n = 0;
        // The comparison is a bool and adds 0 or 1. The count covers the calls recorded since the
        // last clearCalls.
        for (const gameserver::Call& call : mServer.calls())
            n += call.path == path;
        return n;
    }
};

TEST_F(NewsTest, TheActiveListHoldsItemsInTheirWindowWithAPictureNewestFirst)
{
    ASSERT_TRUE(loadState());
    // Equal starts: the later item first; the 404 picture keeps its item out.
    EXPECT_EQ(active(), (std::vector<std::string>{"short_sale", "space_event", "fleet_update"}));
    EXPECT_FALSE(news::hasPictureFile("lost_picture"));
    EXPECT_TRUE(file::isExists(file::stDocuments, "news/fleet_update.png"));
    EXPECT_TRUE(news::hasNewNews());
    EXPECT_EQ(news::getNewsEventStartTime("space_event"), int32_t(kNow + 7200));
    EXPECT_EQ(news::getNewsStartTime("fleet_update"), int32_t(kNow - 3600));

    // Titles per language: the own text where one came, else the neutral one.
    EXPECT_STREQ(news::getNewsTitle("fleet_update", 2), "Flotten-Update");
    EXPECT_STREQ(news::getNewsTitle("fleet_update", 0), "Fleet update");
    EXPECT_STREQ(news::getNewsDesc("fleet_update", 1), "Новые корабли в порту.");
    {
        // Bad arguments both trip an assertion and return a neutral value: language 18 gives an
        // empty title, a null name gives 0 likes, and index 3 is one past the last of three active
        // items. The capture counts the assertions by their expression text.
        zyr_test::AssertCapture asserts;
        EXPECT_STREQ(news::getNewsTitle("fleet_update", 18), "");
        EXPECT_EQ(asserts.countExpression("language < numLanguages"), 1);
        EXPECT_EQ(news::getNewsLikeCount(nullptr), 0u);
        EXPECT_EQ(asserts.countExpression("name && *name"), 1);
        EXPECT_STREQ(news::getNewsName(3), "");
        EXPECT_EQ(asserts.countExpression("index >= 0 && index < gActiveNews.size()"), 1);
    }
    // An item still without its picture answers every function's default.
    EXPECT_FALSE(news::setNewsPlayerSee("lost_picture"));
    EXPECT_STREQ(news::getNewsTitle("lost_picture", 0), "");
    EXPECT_EQ(news::createNewsImage("lost_picture"), nullptr);

    // The window: an item ending now is gone, one starting now is shown.
    gClockNow = kNow + 300;
    // The temporary string lives until the end of the full expression, so data() stays valid
    // during the call. The answer is built twice, and both builds must give the same bytes for the
    // size to fit.
    news::applyAnswer(gameserver::newsStateAnswer(mServer.baseUrl(), kNow).data(),
                      uint32_t(gameserver::newsStateAnswer(mServer.baseUrl(), kNow).size()));
    EXPECT_EQ(active(), (std::vector<std::string>{"space_event", "fleet_update"}));
}

TEST_F(NewsTest, SeenVotesAndTheForumAreReportedAndVotingHappensOnce)
{
    ASSERT_TRUE(loadState());
    // Drops the calls made while loading, so the counts below cover just the reports this test
    // causes.
    mServer.clearCalls();
    EXPECT_TRUE(news::setNewsPlayerSee("fleet_update"));
    EXPECT_TRUE(news::isNewsPlayerSee("fleet_update"));
    EXPECT_FALSE(news::newsVote("short_sale", true));  // the answer says voted
    EXPECT_TRUE(news::newsVote("fleet_update", false));
    // No frame has been pumped since the vote, so the module raises the count itself instead of
    // waiting for the server.
    EXPECT_EQ(news::getNewsDisikeCount("fleet_update"), 4u);
    EXPECT_TRUE(news::isNewsVoted("fleet_update"));
    // The first vote is final: switching to a like is refused, the like count stays at 12, and the
    // server sees a single vote call.
    EXPECT_FALSE(news::newsVote("fleet_update", true));
    EXPECT_EQ(news::getNewsLikeCount("fleet_update"), 12u);
    EXPECT_TRUE(news::openNewsForum("fleet_update"));
    // Without a forum of its own the fallback for the language opens.
    news::setFallbackForumAddresses("https://forum.test/ru", "https://forum.test/en");
    EXPECT_TRUE(news::openNewsForum("space_event"));
    // Reports travel asynchronously. The two forum clicks are the last ones issued, so the test
    // waits for them before it counts the view and the vote.
    ASSERT_TRUE(pumpUntil([this] { return callsTo("proto_gs_api/news/news_click_forum_thread") == 2; }));
    EXPECT_EQ(gOpened, (std::vector<std::string>{"http://127.0.0.1/forum/fleet", "https://forum.test/en"}));
    EXPECT_EQ(callsTo("proto_gs_api/news/news_view"), 1u);
    EXPECT_EQ(callsTo("proto_gs_api/news/news_vote"), 1u);
    for (const gameserver::Call& call : mServer.calls())
    {
        // The record also holds the view and the forum clicks, which carry no vote to check.
        if (call.path == "proto_gs_api/news/news_vote")
        {
            EXPECT_EQ(call.arg("vote"), "dislike");
        }
    }

    // A forum address that is no web address is not opened.
    news::setFallbackForumAddresses("file:///etc/passwd", "javascript:alert(1)");
    EXPECT_FALSE(news::openNewsForum("space_event"));
    EXPECT_EQ(gOpened.size(), 2u);
}

TEST_F(NewsTest, ANameKnownOnlyAfterTheAnswerReachesTheMessagesAlreadyThere)
{
    // An empty name leaves the placeholder in the text as it came, so a missing name does not
    // produce "Hello, !".
    news::setPlayerName("");
    ASSERT_TRUE(loadState());
    EXPECT_STREQ(news::getPrivateMessageDesc(0), "Hello, %player_name%! Good luck, %player_name%.");
    news::setPlayerName("Nova");
    EXPECT_STREQ(news::getPrivateMessageDesc(0), "Hello, Nova! Good luck, Nova.");
    // A second name works only because the module keeps the text with its placeholders. Had "Nova"
    // been written into the stored text, nothing would be left to replace with "Vega".
    news::setPlayerName("Vega");
    EXPECT_STREQ(news::getPrivateMessageDesc(0), "Hello, Vega! Good luck, Vega.");
    EXPECT_STREQ(news::getPrivateMessageDesc(1), "Hello, commander.");
}

TEST_F(NewsTest, PrivateMessagesComeFirstInFirstOutWithThePlayersName)
{
    ASSERT_TRUE(loadState());
    ASSERT_TRUE(news::hasPrivateMessage());
    // The argument is the language, not a position in the queue: there is one message here, and a
    // single pop below empties the queue.
    EXPECT_STREQ(news::getPrivateMessageTitle(0), "Welcome back");
    EXPECT_STREQ(news::getPrivateMessageDesc(0), "Hello, Nova! Good luck, Nova.");
    EXPECT_STREQ(news::getPrivateMessageDesc(1), "Hello, commander.");  // the neutral text is kept
    EXPECT_STREQ(news::getPrivateMessageForumURL(), "https://127.0.0.1/forum/welcome");
    // One call opens the address, removes the message and reports both a view and a forum click.
    EXPECT_TRUE(news::openPrivateMessageForumAndPop());
    EXPECT_EQ(gOpened, std::vector<std::string>{"https://127.0.0.1/forum/welcome"});
    EXPECT_FALSE(news::hasPrivateMessage());
    // On an empty queue a pop returns false and the title reads as an empty string.
    EXPECT_FALSE(news::popPrivateMessage());
    EXPECT_STREQ(news::getPrivateMessageTitle(0), "");
    ASSERT_TRUE(pumpUntil([this] { return callsTo("proto_gs_api/news/private_message_view") == 1; }));
    EXPECT_EQ(callsTo("proto_gs_api/news/private_message_click_forum_thread"), 1u);
}

TEST_F(NewsTest, TheMessageOfTheDayIsDueOncePerPeriod)
{
    // SetUp removed the saved files, so init finds neither a cached answer nor the time of an
    // earlier showing.
    news::init();
    // Before any answer: the default period.
    EXPECT_TRUE(news::hasMessageOfTheDay());
    // loadState calls init again, so the module is shut down first.
    news::shutdown();
    ASSERT_TRUE(loadState());
    EXPECT_STREQ(news::getMessageOfTheDayText(3), "Message of the day: keep your shields up.");
    const int64_t before = GSProtocol::getServerTimeCurrent();
    const int64_t first = news::updateMessageOfTheDayTime();
    // The server time when it was shown: a second may pass on a loaded machine.
    EXPECT_GE(first, before);
    EXPECT_LE(first, GSProtocol::getServerTimeCurrent());
    // Within the period a second call returns the stored time instead of moving it, so repeated
    // calls cannot postpone the next showing.
    EXPECT_EQ(news::updateMessageOfTheDayTime(), first);
    EXPECT_TRUE(file::isExists(file::stDocuments, "news/last.info"));

    // An answer without it ends it.
    game_logic::news::NewsServiceResponse other;
    // An answer with one private message and no message of the day; it has to be accepted for the
    // absence to take effect.
    other.add_private_messages()->set_id("x");
    other.mutable_private_messages(0)->set_value_2(0);
    other.mutable_private_messages(0)->mutable_title()->set_text("t");
    other.mutable_private_messages(0)->mutable_message()->set_text("m");
    const std::string bytes = other.SerializeAsString();
    ASSERT_TRUE(news::applyAnswer(bytes.data(), uint32_t(bytes.size())));
    EXPECT_FALSE(news::hasMessageOfTheDay());
    EXPECT_EQ(news::updateMessageOfTheDayTime(), 0);
    zyr_test::AssertCapture asserts;
    // Without a message the text getter asserts and returns an empty string, so a caller has to
    // ask hasMessageOfTheDay first.
    EXPECT_STREQ(news::getMessageOfTheDayText(0), "");
    EXPECT_EQ(asserts.countExpression("can"), 1);
}

TEST_F(NewsTest, TheCacheLoadsAtStartAndAVanishedItemLosesItsPicture)
{
    ASSERT_TRUE(loadState());
    ASSERT_TRUE(file::isExists(file::stDocuments, "news/last.data"));
    // Shutdown empties the lists in memory and leaves the files on disk for the next init.
    news::shutdown();
    EXPECT_EQ(news::getNumNews(), 0);

    // The next start shows the cached items with the pictures on disk; nothing is downloaded again.
    mServer.clearCalls();
    news::init();
    // No request is made and no frame is pumped after init, so the cache is read within init
    // itself.
    EXPECT_EQ(active(), (std::vector<std::string>{"short_sale", "space_event", "fleet_update"}));

    // An answer without the fleet update deletes its picture.
    game_logic::news::NewsServiceResponse answer;
    ASSERT_TRUE(answer.ParseFromString(gameserver::newsStateAnswer(mServer.baseUrl(), kNow)));
    // Relies on fleet_update being the first item of the server's answer.
    answer.mutable_news()->DeleteSubrange(0, 1);
    const std::string bytes = answer.SerializeAsString();
    ASSERT_TRUE(news::applyAnswer(bytes.data(), uint32_t(bytes.size())));
    EXPECT_FALSE(file::isExists(file::stDocuments, "news/fleet_update.png"));
    EXPECT_EQ(active(), (std::vector<std::string>{"short_sale", "space_event"}));
    EXPECT_EQ(callsTo("files/img/news/event.png"), 0u);
}

TEST_F(NewsTest, AFailedOrUnparsableAnswerChangesNothingAndTheHourlyRuleHolds)
{
    ASSERT_TRUE(loadState());
    const size_t before = callsTo(kState);
    // Within the same hour an unforced request is not sent.
    news::requestState(false);
    // An unwanted request would need some frames to reach the server, so the count is compared
    // only after 40 of them.
    pumpFrames(40);
    EXPECT_EQ(callsTo(kState), before);

    struct Case
    {
        const char* what;
        gameserver::Reply reply;
    };
    // The two cases fail at different layers: the first is an error reply, the second a successful
    // reply whose content does not parse.
    const Case cases[] = {
        {"failed", gameserver::Reply::error(500, "INTERNAL", "scenario")},
        {"unparsable", gameserver::Reply::success("these bytes are no news", int32_t(kNow))},
    };
    for (const Case& c : cases)
    {
        // The handler stays installed after the loop iteration, so it captures a reply of its own.
        const gameserver::Reply reply = c.reply;
        mServer.setHandler(kState, [reply](const gameserver::Call&) { return reply; });
        const size_t sent = callsTo(kState);
        news::requestState(true);
        ASSERT_TRUE(pumpUntil([&] { return callsTo(kState) == sent + 1; })) << c.what;
        // The wait above ends when the request reaches the server, which is before the client has
        // handled the answer. These frames let it do so.
        pumpFrames(40);
        EXPECT_EQ(active(), (std::vector<std::string>{"short_sale", "space_event", "fleet_update"})) << c.what;
        EXPECT_TRUE(news::hasPrivateMessage()) << c.what;
    }
    // A new hour asks again.
    gClockNow += 3600;
    const size_t sent = callsTo(kState);
    news::requestState(false);
    EXPECT_TRUE(pumpUntil([&] { return callsTo(kState) == sent + 1; }));
}

TEST_F(NewsTest, TheServersNewsSwitchesFailOneStateCallAndGarbleAnother)
{
    // The process id keeps test processes that run at the same time from sharing the file.
    const std::string scenario = "/tmp/qor_news_scenario_" + std::to_string(getpid());
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before install reads it.
    std::ofstream(scenario) << "news_state_fails 1\nnews_state_unparsable 2\nnews_state_fails 0\n";
    gameserver::GameModeOptions options;
    options.ownProfileFile = qor_test::ownProfilePath();
    options.scenarioFile = scenario;
    gameserver::GameMode mode;
    // From here the mode answers the state path in place of the handler from SetUp.
    ASSERT_TRUE(mode.install(mServer, options));
    // The switches still work below although the file is gone, since install has already read it.
    std::remove(scenario.c_str());

    zyr_test::LogCapture log;
    news::init();
    for (size_t call = 1; call <= 2; ++call)
    {
        news::requestState(true);
        ASSERT_TRUE(pumpUntil([&] { return callsTo(kState) == call; })) << call;
        pumpFrames(40);
        EXPECT_EQ(news::getNumAllNews(), 0) << call;
    }
    // Neither bad answer may leave a cache file, or the next start would load it.
    EXPECT_FALSE(file::isExists(file::stDocuments, "news/last.data"));
    // The third call is answered as always.
    news::requestState(true);
    EXPECT_TRUE(pumpUntil([] { return news::getNumAllNews() == 4; }));
    std::vector<std::string> requests;
    // The transcript lists the failed and the garbled call like the good one, under the path
    // without its proto_gs_api prefix.
    for (const gameserver::TranscriptAction& action : mode.transcript())
        requests.push_back(action.name);
    EXPECT_EQ(requests, (std::vector<std::string>{"news/state", "news/state", "news/state"}));
}

TEST_F(NewsTest, IdsThatCannotNameAFileGetNoPicture)
{
    EXPECT_TRUE(news::isSafeId("fleet_update-2"));
    // Separators, dots, spaces, percent signs and the empty id are refused, and so is length: the
    // last id has only allowed characters but is 32 long.
    for (const char* bad : {"", "../evil", "a/b", "name.png", "spaced id", "%s%n", "abcdefghijklmnopqrstuvwxyz012345"})
        EXPECT_FALSE(news::isSafeId(bad)) << bad;

    game_logic::news::NewsServiceResponse answer;
    ASSERT_TRUE(answer.ParseFromString(gameserver::newsStateAnswer(mServer.baseUrl(), kNow)));
    // Replaces the id of fleet_update, the first item, and leaves the others as they were.
    answer.mutable_news(0)->set_id("../../evil%s");
    const std::string bytes = answer.SerializeAsString();
    answerWith(bytes);
    news::init();
    zyr_test::LogCapture log;
    news::requestState(true);
    // loadState cannot be used here, because it waits for the picture of fleet_update. One bad id
    // must not hold up the other items.
    ASSERT_TRUE(pumpUntil([] { return news::hasPictureFile("space_event") && news::hasPictureFile("short_sale"); }));
    EXPECT_EQ(active(), (std::vector<std::string>{"short_sale", "space_event"}));
    EXPECT_TRUE(log.contains("cannot name a picture"));
}
}  // namespace
