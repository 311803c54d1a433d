/*
 * Drives the profile root against the fixture's test server and checks what a request, its answer
 * or a base installed by hand leaves behind. A request is only posted by the call; its answer
 * takes effect while pumpUntil runs, so the tests look at the state both before and after pumping.
 * The evidence is the loaded base, the server's recorded calls, the captured asserts and log
 * lines, and the global event and error lists, which a test clears when it wants only later
 * entries. The last test skips the network and feeds property lists straight to the two answer
 * readers.
 */
#include "gameAPI/profile/profile.h"

#include "common/config/Config.h"
#include "core/Memory.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/GameAPITestFixture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
using gameAPI::StarBase;
using namespace qor_test;
namespace profile = gameAPI::profile;

class ProfileRootTest : public GameAPITest
{
protected:
    // The keys of the last "enter" call, by name.
    std::vector<std::string> configNamesSent() const
    {
        // An enter call whose argument parses starts the list afresh, so the last such call wins.
        // Calls to other paths, or with configs that do not parse, leave the list as it was, and
        // with no fitting call it stays empty.
        std::vector<std::string> out;
        for (const Call& call : mServer.calls())
        {
            if (call.path != kEnter)
                continue;
            gs_protocol::KeyValues configs;
            if (!configs.ParseFromString(call.arg("configs")))
                continue;
            out.clear();
            for (const auto& pair : configs.pairs())
                out.push_back(pair.key());
        }
        return out;
    }
};

TEST_F(ProfileRootTest, TheOwnBaseComesFromTheAnsweredProfileAndStartsTheChannel)
{
    ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));
    EXPECT_TRUE(profile::isStarBaseRequesting());
    {
        // The capture keeps the refusal's assert countable. Nothing is pumped before this second
        // request, so the first is still in flight.
        zyr_test::AssertCapture asserts;
        EXPECT_FALSE(profile::requestOwnStarBase(profile::btOwn));  // one at a time
        EXPECT_EQ(asserts.countExpression("!isStarBaseRequesting()"), 1);
    }
    ASSERT_TRUE(pumpUntil([] { return profile::getStarBase() != nullptr; }));
    EXPECT_FALSE(profile::isStarBaseRequesting());
    EXPECT_STREQ(profile::getStarBaseRef().getPlayerId(), "P1");
    EXPECT_STREQ(profile::getRequestBaseUrl(), "proto_gs_api/star_base/owner");
    // Comparing the whole list fixes the order and rules out extra events: the releasing event
    // belongs to the posting, the loaded event to the answer.
    EXPECT_EQ(gGameEvents, (std::vector<unsigned char>{EVENT_STAR_BASE_RELEASING, EVENT_STAR_BASE_LOADED}));
    EXPECT_TRUE(mLogLines.contains("Request star base with action 'proto_gs_api/star_base/owner/enter'"));
    // No personal data of the profile in the log.
    EXPECT_FALSE(mLogLines.contains("P1"));

    EXPECT_TRUE(gameAPI::protocol::isStarted());
    EXPECT_EQ(gameAPI::protocol::getActionCounter(), 7u);
    EXPECT_EQ(gameAPI::protocol::getSendIntervalMs(), 2000);
    EXPECT_STREQ(gameAPI::protocol::getActionsUrl(), kApply);

    // Every config the engine does not check itself goes with its MD5.
    std::vector<std::string> expected;
    // Names are collected in index order and compared as an ordered list, so the request must send
    // its configs in that order too, without gaps or repeats.
    for (int32_t i = 0; i < config::getNum(); ++i)
        if (!config::isCheckForUpdate(uint32_t(i)))
            expected.push_back(config::getName(uint32_t(i)));
    // Without this, two empty lists would compare equal and the next check would prove nothing.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(configNamesSent(), expected);
}

TEST_F(ProfileRootTest, ANewRequestReleasesTheOldBaseBeforeItIsPostedAndAFailedAnswerLeavesNone)
{
    // A base is loaded first so that the first case has one to lose. The later cases begin with
    // none, since the case before them failed, and still expect the releasing event.
    ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));
    ASSERT_TRUE(pumpUntil([] { return profile::getStarBase() != nullptr; }));

    struct Case
    {
        const char* what;
        Reply reply;
    };
    // In the second row the hex escape ends at the first z, which is no hex digit; a letter from a
    // to f there would become part of the escape and change the bytes.
    const Case cases[] = {
        {"no data", Reply::success("", 1000)},
        {"bytes that are no profile", Reply::success("\x0a\x02zz", 1000)},
        {"a server error", Reply::error(503, "DOWN", "maintenance")},
    };
    for (const Case& c : cases)
    {
        // The handler refers to the case instead of copying it, which works because the array
        // outlives the pumping below.
        mServer.setHandler(kEnter, [&c](const Call&) { return c.reply; });
        gGameEvents.clear();
        gNetworkErrors.clear();
        ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn)) << c.what;
        // Checked before any pumping: the old base and its action channel are already gone when
        // the request returns, whatever the server will answer.
        EXPECT_EQ(profile::getStarBase(), nullptr) << c.what;
        EXPECT_FALSE(gameAPI::protocol::isStarted()) << c.what;
        ASSERT_TRUE(pumpUntil([] { return !profile::isStarBaseRequesting(); })) << c.what;
        EXPECT_EQ(profile::getStarBase(), nullptr) << c.what;
        // Only the ends of the list are fixed, releasing first and the network error last, so
        // other events may come between them. The single entry in gNetworkErrors shows that a
        // failure is told once.
        EXPECT_EQ(gGameEvents.front(), EVENT_STAR_BASE_RELEASING) << c.what;
        EXPECT_EQ(gGameEvents.back(), EVENT_GAME_NETWORK_ERROR) << c.what;
        EXPECT_EQ(gNetworkErrors.size(), 1u) << c.what;
    }
}

// A base built in place: each install releases the one before it, as a
// request does, and asks the server nothing.
TEST_F(ProfileRootTest, AnInstalledBaseIsTheLoadedOneUntilAnotherOrNoneReplacesIt)
{
    // Builds a small profile for these checks: a player id to tell the bases apart, own mode, and
    // a star_base part, which mutable_star_base creates. The caller gets sole ownership and hands
    // it on to the profile.
    const auto built = [](const char* player) {
        game_logic::profile_data::ProfileData data;
        data.set_player_id(player);
        data.set_mode(game_logic::profile_data::MODE_OWN);
        data.mutable_star_base()->set_last_uid(1);
        return std::make_unique<StarBase>(data);
    };
    const size_t callsBefore = mServer.calls().size();
    gGameEvents.clear();

    const uint32_t generation = profile::getStarBaseGeneration();
    std::unique_ptr<StarBase> first = built("first");
    // The address is noted before the move, since first is null afterwards.
    StarBase* firstAt = first.get();
    profile::installStarBase(std::move(first));
    EXPECT_EQ(profile::getStarBase(), firstAt);
    EXPECT_EQ(profile::getStarBaseGeneration(), generation);  // nothing was released
    EXPECT_TRUE(gGameEvents.empty());

    // This install has a base to release, so the generation changes and one releasing event is
    // seen. No loaded event follows it, because an install announces nothing.
    profile::installStarBase(built("second"));
    ASSERT_NE(profile::getStarBase(), nullptr);
    EXPECT_STREQ(profile::getStarBaseRef().getPlayerId(), "second");
    EXPECT_NE(profile::getStarBaseGeneration(), generation);
    EXPECT_EQ(gGameEvents, (std::vector<unsigned char>{EVENT_STAR_BASE_RELEASING}));

    // Taken anew so that the null install is seen to move the generation once more, by releasing
    // the second base.
    const uint32_t secondGeneration = profile::getStarBaseGeneration();
    profile::installStarBase(nullptr);
    EXPECT_EQ(profile::getStarBase(), nullptr);
    EXPECT_NE(profile::getStarBaseGeneration(), secondGeneration);
    EXPECT_FALSE(profile::isStarBaseRequesting());
    EXPECT_FALSE(gameAPI::protocol::isStarted());
    EXPECT_EQ(mServer.calls().size(), callsBefore);
}

TEST_F(ProfileRootTest, ConfigsInTheProfileReplaceKnownConfigsOnly)
{
    // A dictionary with the one entry answer = 42 is saved to bytes, to serve as config data that
    // loads. The bytes are copied into data before the buffer from save is freed.
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::addInt(plist::Elem(root), "answer", 42);
    uint32_t length = 0;
    uint8_t* bytes = plist::save(root, true, &length);
    plist::destroyElement(root);
    const std::string data(reinterpret_cast<const char*>(bytes), length);
    zyr_free(bytes);

    const int32_t buildings = config::getIndexByName("buildings");
    const int32_t purchases = config::getIndexByName("purchases");
    ASSERT_GE(buildings, 0);
    // Kept as a string of its own, so that the check after the load compares against the value
    // from before it.
    const std::string purchasesMd5 = config::getMD5(uint32_t(purchases));
    auto add = [this](const char* name, const std::string& bytes, const char* md5) {
        auto* entry = mProfile.add_configs();
        entry->set_name(name);
        entry->set_data(bytes);
        entry->set_md5(md5);
    };
    // Four outcomes in one profile: buildings is replaced, purchases keeps its MD5 although it
    // gets the same good bytes, a name shaped like a path stands for an unknown config, and
    // resources gets data that does not load. The base must load all the same, so a bad entry does
    // not stop the rest.
    add("buildings", data, "0123456789abcdef0123456789abcdef");
    add("purchases", data, "ffffffffffffffffffffffffffffffff");
    add("../../etc/passwd", data, "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee");
    add("resources", "not a property list", "dddddddddddddddddddddddddddddddd");

    zyr_test::AssertCapture asserts;
    ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));
    ASSERT_TRUE(pumpUntil([] { return profile::getStarBase() != nullptr; }));
    EXPECT_EQ(config::getInt(uint32_t(buildings), "answer", 0), 42);
    EXPECT_STREQ(config::getMD5(uint32_t(buildings)), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(config::getMD5(uint32_t(purchases)), purchasesMd5);
    EXPECT_NE(std::string(config::getMD5(uint32_t(config::getIndexByName("resources")))),
              "dddddddddddddddddddddddddddddddd");
    // 19 is the length of the text given as the data of resources, so the log tells which entry
    // failed and how long it was.
    EXPECT_TRUE(mLogLines.contains("dataSize='19', cfgName='resources'"));
    EXPECT_EQ(asserts.countExpression("e"), 1);
}

TEST_F(ProfileRootTest, TheAfterVideoExtrasGoWithThePostedRequestOnly)
{
    // Three requests follow but the server sees two: the first carries duel, the refused one in
    // between sends nothing, and the last carries an empty match type because the extras went with
    // the first.
    profile::setAfterVideoAd();
    profile::setTypeAfterVideoAdForRequestStarBase("duel");
    ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));
    {
        zyr_test::AssertCapture asserts;
        EXPECT_FALSE(profile::requestOwnStarBase(profile::btOwn));  // refused: the extras are not used up
    }
    ASSERT_TRUE(pumpUntil([] { return profile::getStarBase() != nullptr; }));
    ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));
    ASSERT_TRUE(pumpUntil([] { return profile::getStarBase() != nullptr; }));
    std::vector<std::string> matchTypes;
    for (const Call& call : mServer.calls())
        if (call.path == kEnter)
            matchTypes.push_back(call.arg("match_type"));
    EXPECT_EQ(matchTypes, (std::vector<std::string>{"duel", ""}));
}
TEST_F(ProfileRootTest, TheOwnBasesAccountFlagIsKeptAndGoesWithTheNextRequests)
{
    // Marked, then unmarked: each own base's answer sets the flag anew.
    for (const bool marked : {true, false})
    {
        mProfile.set_is_marked_account(marked);
        ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));
        ASSERT_TRUE(pumpUntil([] { return profile::getStarBase() != nullptr; }));
        EXPECT_EQ(profile::getAccountFlag(), marked);
        // A second request is needed because the first was posted before its answer set the flag;
        // only one made after that answer can carry the new value.
        ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));
        ASSERT_TRUE(pumpUntil([] { return profile::getStarBase() != nullptr; }));
        const Call last = mServer.calls().back();
        ASSERT_TRUE(last.parsed);
        EXPECT_EQ(last.request.client_info().account().profile_flag(), marked) << marked;
    }
}
}  // namespace

namespace
{
// The answer's property list of `body` (inside <plist>).
plist::Element* answerOf(const std::string& body)
{
    // Wraps the fragment so that plist::load gets a complete XML property list. The caller owns
    // the returned tree and destroys it.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + body + "</plist>";
    return plist::load(text.data(), uint32_t(text.size()));
}

TEST_F(ProfileRootTest, TheSetNameAndSearchAnswersGiveTheirStringsAndReportANameMissing)
{
    struct Case
    {
        const char* name;
        const char* body;
        const char* playerName;  // "" reports the answer
        const char* playerId;
        bool online;
    };
    // The second row has all three keys, each with another type: the integer 3 and the real 1.5
    // must not turn into text, nor the string yes into true. The third has no dictionary, so there
    // is no key to look up. Both must read as absent values.
    const Case cases[] = {
        {"both",
         "<dict><key>player_name</key><string>Ann</string><key>player_id</key><string>P4</string>"
         "<key>player_online</key><true/></dict>",
         "Ann", "P4", true},
        {"of_other_types",
         "<dict><key>player_name</key><integer>3</integer><key>player_id</key><real>1.5</real>"
         "<key>player_online</key><string>yes</string></dict>",
         "", "", false},
        {"no_dictionary", "<string>Ann</string>", "", "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        plist::Element* info = answerOf(c.body);
        ASSERT_NE(info, nullptr);
        zyr_test::AssertCapture asserts;
        mLogLines.clear();
        EXPECT_EQ(profile::readSetNameAnswer(plist::Elem(info)), c.playerName);
        // The expected name doubles as the switch: empty means one assert and one log line, a name
        // means none. Both counts are taken before the search answer is read, so they speak for
        // the set_name reader alone.
        const bool missing = *c.playerName == '\0';
        EXPECT_EQ(asserts.countExpression("!\"wtf?\""), missing ? 1 : 0);
        EXPECT_EQ(mLogLines.count("The set_name answer names no player_name\n"), missing ? 1 : 0);
        const profile::SearchAnswer found = profile::readSearchAnswer(plist::Elem(info));
        EXPECT_EQ(found.playerId, c.playerId);
        EXPECT_EQ(found.online, c.online);
        plist::destroyElement(info);
    }
}
}  // namespace
