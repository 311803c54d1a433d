// The scripts' local and server profiles over a started game and the
// loopback server: loading, the language, the hand-over at scene ready, the
// saves and their delay, the digest rule of the server copy, and the copy
// that comes back with the own base.
#include "gameplay/game/ScriptProfiles.h"
#include "tools/lua_support/AdvisorsSupport.h"

#include "gameplay/game/Game.h"
#include "gameplay/game/GameLuaExport.h"

#include "app/App.h"
#include "common/localization/Localization.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "core/file/File.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "lua/LuaZyr.h"
#include "testing/EngineTestParams.h"
#include "tools/Tools.h"

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;
using namespace qor_test;

// Has no leading slash, unlike the path the game requests, because the loopback server reports its
// calls in this form.
constexpr const char* kSetKeyValue = "proto_gs_api/star_base/owner/set_key_value";

// Each save counts in both dictionaries; the server one changes only when
// `changeServer` is set.
const char* const kProfiledGameLogic = R"(
saves = 0
changeServer = true
function GameLogicInit() end
function luaCheckNeedDownloadResources(base) return false end
function luaUnloadUnneededAndLoad(base) end
Loading = {}
function Loading.finishDownloading() end
function onLoadProfile(p) local e = p and p:getElem("count") loadedCount = e and e:getInt() or -1 end
function onLoadProfileServer(p)
  loadedServerSize = p and p:getNumElems() or -1
  local e = p and p:getElem("count") loadedServer = e and e:getInt() or -1
end
function onSaveProfile(p)
  saves = saves + 1
  p:addInt("count", saves)
end
function onSaveProfileServer(p)
  if changeServer then p:addInt("count", saves) end
end
)";

// Gives each test its own storage folder, a small GameLogic script that counts saves, and a server
// that remembers the posted key values. No game runs after SetUp: a test first prepares the file
// or the server's store, then calls loadProfiles and startGame itself.
class ScriptProfilesTest : public GameAPITest
{
protected:
    void adjustParams(app::InitParams& params) override
    {
        char pattern[] = "/tmp/qor_profiles_XXXXXX";
        // mkdtemp writes the folder's final name over the six X letters, which is why the pattern
        // is a writable array and not a literal.
        mRoot = mkdtemp(pattern);
        zyr_test::useStorageRoots(params, mRoot);
        fs::create_directories(mRoot + "/data/scripts");
        // The temporary stream closes at the end of the statement, so the script is complete on
        // disk before anything reads it.
        std::ofstream(mRoot + "/data/scripts/GameLogic.lua") << kProfiledGameLogic;
    }
    void SetUp() override
    {
        GameAPITest::SetUp();
        game::shutdown();
        luaZyr::create([](const char*) {});
        // Keeps the last value for each key, as a key-value store would; a second post of
        // "profileServer" replaces the first.
        mServer.setHandler(kSetKeyValue, [this](const Call& call) {
            std::lock_guard<std::mutex> lock(mStoredLock);
            mStored[call.arg("key")] = call.arg("value");
            return Reply::success("", 1000);
        });
    }
    void TearDown() override
    {
        // The shutdown may still call the scripts to save and may post the result, so it has to
        // run while the Lua state and the server exist.
        game::shutdown();
        // The shutdown keeps both dictionaries for a restart, so they are let go separately, or
        // the next test would begin with them.
        game::releaseProfiles();
        app::onBecomeActive();
        luaZyr::destroy();
        GameAPITest::TearDown();
        fs::remove_all(mRoot);
    }

    // Runs a chunk and gives its one result as text. Numbers come back as their digits, so 5 reads
    // "5"; values without a text form give their type's name, such as "nil"; a failure gives
    // "<error: ...>", which no expected value equals.
    static std::string eval(const std::string& code)
    {
        lua_State* L = luaZyr::getState();
        std::string result;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
            result = std::string("<error: ") + lua_tostring(L, -1) + ">";
        else
            result = lua_tostring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
        // Empties the stack only after the text was copied, because lua_tostring's pointer is good
        // only while the value stays on the stack.
        lua_settop(L, 0);
        return result;
    }

    std::string profilePath() const { return mRoot + "/docs/" + game::kProfileFile; }
    void writeProfileFile(const std::string& text) const
    {
        fs::create_directories(mRoot + "/docs");
        std::ofstream(profilePath()) << text;
    }
    // A file that does not exist gives an empty text, so a search in it fails instead of throwing.
    std::string profileFileText() const
    {
        std::ifstream in(profilePath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The own base arrives and the game starts on it.
    bool startGame()
    {
        // False when the request is refused, without pumping, or when the game is not up before
        // the wait ends.
        return game::requestOwnStarBase(gameAPI::profile::btOwn) && pumpUntil([] { return game::isInited(); });
    }
    // The set_key_value requests the game posted so far (counted as they leave).
    static int keyValuesPosted()
    {
        // Reads the game's side, where a post shows as soon as it is made. That lets a test state
        // that nothing more was posted without waiting for something that should not come.
        int n = 0;
        for (const std::string& path : gPostedPaths)
            n += path.find("set_key_value") != std::string::npos ? 1 : 0;
        return n;
    }
    size_t keyValuePosts() const { return mServer.callCount(kSetKeyValue); }
    bool settlePosts(size_t count)
    {
        // A counted call may not have stored its value yet, so the wait also asks for both keys,
        // "profileServer" and "profileServerMD5". A count of zero asks for neither.
        return pumpUntil([&] { return keyValuePosts() >= count && stored().size() >= (count ? 2u : 0u); });
    }

    // What the server keeps, as of now.
    std::map<std::string, std::string> stored() const
    {
        // Returns a copy made under the lock, so the caller can read it while the server's thread
        // goes on storing.
        std::lock_guard<std::mutex> lock(mStoredLock);
        return mStored;
    }
    void setStored(std::map<std::string, std::string> values)
    {
        std::lock_guard<std::mutex> lock(mStoredLock);
        mStored = std::move(values);
    }

    std::string mRoot;
    mutable std::mutex mStoredLock;  // the server's handlers run on its own thread
    std::map<std::string, std::string> mStored;
};

std::string xmlProfile(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>" + body + "</dict>\n</plist>\n";
}

TEST_F(ScriptProfilesTest, AMissingOrUnreadableFileGivesAnEmptyDictionaryAndAnEmptyServerProfile)
{
    // Three ways to have no usable profile: no file, text that is no property list, and a valid
    // list whose root is an array. The last one parses, so only the type check in loadProfiles
    // turns it into an empty dictionary.
    for (const char* content : {static_cast<const char*>(nullptr), "not a property list",
                                "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"})
    {
        // Removes what the previous round wrote; removing a file that is not there is no error.
        fs::remove(profilePath());
        if (content)
            writeProfileFile(content);
        game::loadProfiles();
        ASSERT_NE(game::getLocalProfile(), nullptr);
        EXPECT_EQ(game::getLocalProfile()->getType(), plist::tDict) << (content ? content : "missing");
        EXPECT_EQ(plist::getNumElems(game::getLocalProfile()), 0u);
        ASSERT_NE(game::getServerProfile(), nullptr);
        EXPECT_EQ(plist::getNumElems(game::getServerProfile()), 0u);
    }
}

TEST_F(ScriptProfilesTest, TheLanguageComesFromTheProfileOrElseFromThePlatform)
{
    struct Case
    {
        std::string settings;  // the dictionary's body
        int32_t language;      // -1: the platform's
    };
    const Case cases[] = {
        {"<key>settings</key><dict><key>language</key><string>english</string></dict>", localization::lEnglish},
        {"<key>settings</key><dict><key>language</key><string>klingon</string></dict>", -1},
        {"", -1},
    };
    // The test platform names no language of its own.
    ASSERT_EQ(platform::getLanguage(), localization::kNumLanguages);
    for (const Case& c : cases)
    {
        // Starts from a language other than the expected one: from none when English is expected,
        // from English when the platform's is. A load that set nothing would fail in each case.
        localization::setLanguage(c.language < 0 ? localization::lEnglish : localization::kNumLanguages, false);
        writeProfileFile(xmlProfile(c.settings));
        game::loadProfiles();
        const int32_t expected = c.language < 0 ? platform::getLanguage() : c.language;
        EXPECT_EQ(localization::getLanguage(), expected) << c.settings;
    }
}

TEST_F(ScriptProfilesTest, TheScriptsReceiveBothDictionariesAtSceneReadyOnTheOwnBase)
{
    // Written before loadProfiles, which is the only place that reads the file.
    writeProfileFile(xmlProfile("<key>count</key><integer>5</integer>"));
    game::loadProfiles();
    ASSERT_TRUE(startGame());
    // Called directly in place of the scene's own hand-over, so the values below come from this
    // call.
    game::loadProfileIntoScripts();
    EXPECT_EQ(eval("return loadedCount"), "5");
    EXPECT_EQ(eval("return loadedServerSize"), "0");  // the server one starts empty
}

TEST_F(ScriptProfilesTest, UnchangedServerDataIsPostedOnceWhileTheLocalFileIsWrittenEveryTime)
{
    game::loadProfiles();
    ASSERT_TRUE(startGame());

    // The first save sets count to 1 in both dictionaries, and the submit skips the one-second
    // wait.
    game::saveProfiles();
    game::submitProfile();
    ASSERT_TRUE(settlePosts(2));
    EXPECT_NE(profileFileText().find("<key>count</key>"), std::string::npos);
    // The server got the binary list and its digest, in that order.
    const std::vector<Call> calls = mServer.calls();
    // Only the key-value calls count here; starting the game made other requests to the same
    // server.
    std::vector<std::string> keys;
    for (const Call& call : calls)
        if (call.path == kSetKeyValue)
            keys.push_back(call.arg("key"));
    EXPECT_EQ(keys, (std::vector<std::string>{"profileServer", "profileServerMD5"}));
    SimpleString<33> digest;
    std::map<std::string, std::string> kept = stored();
    // Hashes what arrived at the server, not what the game holds, so this also shows that the
    // binary bytes came through the request unchanged.
    tools::md5Hex(kept["profileServer"].data(), uint32_t(kept["profileServer"].size()), digest);
    EXPECT_EQ(kept["profileServerMD5"], digest.c_str());
    EXPECT_STREQ(game::getLastServerDigest(), digest.c_str());
    EXPECT_TRUE(plist::isPlist(kept["profileServer"].data(), uint32_t(kept["profileServer"].size())));

    // Unchanged server data: the file again, nothing posted.
    eval("changeServer = false");
    // With the old file gone, the text read below can only come from the second submit.
    fs::remove(profilePath());
    game::saveProfiles();
    game::submitProfile();
    // The second save raised the script's counter to 2 but left the server dictionary at 1, so its
    // bytes and digest are the same and the count stays at the first two posts.
    EXPECT_EQ(keyValuesPosted(), 2);
    EXPECT_NE(profileFileText().find("<integer>2</integer>"), std::string::npos);
}

TEST_F(ScriptProfilesTest, ASaveSubmitsAfterOneSecondOfGameUpdates)
{
    game::loadProfiles();
    ASSERT_TRUE(startGame());
    game::saveProfiles();
    EXPECT_FLOAT_EQ(game::getProfileSaveDelay(), 1.0f);
    // The delay runs from 1.0 over about 0.6 to 0.2, still above zero, so no file may exist yet.
    // The third step takes it to about -0.2, and the submit then sets it to 0.
    game::update(0.4f);
    game::update(0.4f);
    EXPECT_FALSE(fs::exists(profilePath()));
    game::update(0.4f);  // the third step runs it out
    EXPECT_TRUE(fs::exists(profilePath()));
    EXPECT_LE(game::getProfileSaveDelay(), 0.0f);
    EXPECT_TRUE(settlePosts(2));
}

TEST_F(ScriptProfilesTest, OutsideTheOwnAndAttackedBasesNothingIsSavedOrSubmitted)
{
    // Set before startGame, because the base takes its mode from the profile the server answers
    // with.
    mProfile.set_mode(game_logic::profile_data::MODE_GUEST);
    game::loadProfiles();
    ASSERT_TRUE(startGame());
    game::saveProfiles();
    // On an own base this event saves and submits; here the mode check stops both, like the direct
    // calls around it.
    event::fireEvent(EVENT_APP_WILL_RESIGN_ACTIVE, nullptr);
    game::submitProfile();
    // The count is still 0, so the save callbacks were not called, rather than called and their
    // result dropped.
    EXPECT_EQ(eval("return saves"), "0");
    EXPECT_FLOAT_EQ(game::getProfileSaveDelay(), 0.0f);
    EXPECT_FALSE(fs::exists(profilePath()));
}

TEST_F(ScriptProfilesTest, ResigningActiveAndTheShutdownSaveAndSubmitAtOnce)
{
    game::loadProfiles();
    ASSERT_TRUE(startGame());
    gameAPI::profile::getStarBase()->start();
    // No update runs between the event and the checks, so the file cannot come from the countdown.
    event::fireEvent(EVENT_APP_WILL_RESIGN_ACTIVE, nullptr);
    EXPECT_EQ(eval("return saves"), "1");
    EXPECT_TRUE(fs::exists(profilePath()));
    ASSERT_TRUE(settlePosts(2));
    game::shutdown();
    EXPECT_EQ(eval("return saves"), "2");
    EXPECT_NE(profileFileText().find("<integer>2</integer>"), std::string::npos);
    // Two posts for each submit: the second save changed count from 1 to 2 and with it the digest,
    // so data and MD5 went out again.
    EXPECT_TRUE(pumpUntil([&] { return keyValuePosts() == 4; }));
}

TEST_F(ScriptProfilesTest, AFailedSecondPostKeepsTheDigestSoTheNextSubmitSendsBothAgain)
{
    game::loadProfiles();
    ASSERT_TRUE(startGame());
    // The default queue holds 16: fill it to one place short with stalled requests.
    mServer.setHandler("stall", [](const Call&) { return Reply::stall(60000); });
    gs_protocol::KeyValues none;
    GSProtocol::Queue* queue = GSProtocol::getDefaultQueue();
    while (queue->count < queue->capacity - 1)
        ASSERT_NE(GSProtocol::makeRequest("stall", none, queue), GSProtocol::GS_HANDLE_INVALID);
    // Catches the report that the refused second post raises, so that it can be counted here.
    zyr_test::AssertCapture asserts;
    // The submit finds one free place: "profileServer" takes it and "profileServerMD5" is refused,
    // so the digest is not kept.
    game::saveProfiles();
    game::submitProfile();
    EXPECT_EQ(asserts.countExpression("handle != GS_HANDLE_INVALID"), 1);
    EXPECT_EQ(mLogLines.count("Couldn't send profileMD5 to server."), 1);
    EXPECT_STREQ(game::getLastServerDigest(), "");

    GSProtocol::cancelQueue(queue);
    // The places must be free again before the next submit, or its posts would be refused as well.
    ASSERT_TRUE(pumpUntil([&] { return queue->count == 0; }));
    mServer.clearCalls();
    // Forgets whatever the first try delivered, so both keys found later come from the second
    // submit.
    setStored({});
    // The server dictionary now stays as it was. Only the digest that was not kept can make the
    // next submit post, which is the point of the test.
    eval("changeServer = false");
    game::saveProfiles();
    game::submitProfile();
    ASSERT_TRUE(settlePosts(2));
    EXPECT_EQ(keyValuePosts(), 2u);
    EXPECT_STRNE(game::getLastServerDigest(), "");
}

// A server profile as the scripts would have saved it: {count = n}.
std::string binaryProfile(int32_t count)
{
    // Made without an allocator, so it does not depend on a running game and is destroyed here by
    // hand.
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::addInt(root, "count", count);
    uint32_t length = 0;
    uint8_t* bytes = plist::save(root, true, &length);
    // Built with the length, since binary data may hold zero bytes, and copied before the buffer
    // is freed.
    std::string out(reinterpret_cast<const char*>(bytes), length);
    zyr_free(bytes);
    root->destroy();
    return out;
}

// Uses the game's own hash function, so the text has the same form as the stored digest.
std::string md5Of(const std::string& bytes)
{
    SimpleString<33> digest;
    tools::md5Hex(bytes.data(), uint32_t(bytes.size()), digest);
    return digest.c_str();
}

TEST_F(ScriptProfilesTest, AStoredCopyIsTakenByItsDigest)
{
    game::loadProfiles();
    // Two lists that differ only in their number, enough for two different digests.
    const std::string seven = binaryProfile(7);
    const std::string eight = binaryProfile(8);

    // A wrong digest ignores the data; an empty one takes any property list.
    game::setProfile(seven.data(), uint32_t(seven.size()), "0123456789abcdef0123456789abcdef");
    // The dictionary is still the empty one from loadProfiles, so it has no count.
    EXPECT_EQ(plist::getElem(game::getServerProfile(), "count"), plist::Elem());
    game::setProfile(seven.data(), uint32_t(seven.size()), "");
    EXPECT_EQ(plist::getInt(plist::getElem(game::getServerProfile(), "count"), 0), 7);
    EXPECT_EQ(game::getLastServerDigest(), md5Of(seven));

    // The same data again changes nothing, even the scripts' changes since.
    plist::addInt(game::getServerProfile(), "count", 9);
    // The digest equals the last one taken, so setProfile returns before it reads the data, and
    // the 9 set since is not put back to 7.
    game::setProfile(seven.data(), uint32_t(seven.size()), md5Of(seven).c_str());
    EXPECT_EQ(plist::getInt(plist::getElem(game::getServerProfile(), "count"), 0), 9);

    // A new digest that fits its data replaces the whole dictionary, including the 9.
    game::setProfile(eight.data(), uint32_t(eight.size()), md5Of(eight).c_str());
    EXPECT_EQ(plist::getInt(plist::getElem(game::getServerProfile(), "count"), 0), 8);

    zyr_test::AssertCapture asserts;
    const std::string junk = "neither form";
    // The empty digest lets the text past the comparison, and the check for a property list stops
    // it. That check comes before the old dictionary is released, so the 8 is still there.
    game::setProfile(junk.data(), uint32_t(junk.size()), "");
    EXPECT_EQ(asserts.countExpression("!\"wtf!?\""), 1);
    EXPECT_EQ(plist::getInt(plist::getElem(game::getServerProfile(), "count"), 0), 8);
}

TEST_F(ScriptProfilesTest, TheOwnBaseBringsBackWhatWasStoredAndARestartKeepsTheDictionaries)
{
    // The server keeps what was posted and sends it with the own base.
    mServer.setHandler(kEnter, [this](const Call&) {
        // Works on a copy, so the entries added for one answer do not pile up in the fixture's
        // profile over repeated requests.
        game_logic::profile_data::ProfileData profile = mProfile;
        for (const auto& [key, value] : stored())
        {
            auto* entry = profile.mutable_key_value_storage()->add_key_values();
            entry->set_key(key);
            entry->set_value(value);
        }
        return Reply::success(profile.SerializeAsString(), 1000);
    });
    const std::string binary = binaryProfile(4);
    setStored({{"profileServer", binary}, {"profileServerMD5", md5Of(binary)}});
    // Has to come before startGame: it empties the server profile and the digest, and would throw
    // away the copy that arrives with the base.
    game::loadProfiles();
    ASSERT_TRUE(startGame());
    // The base's arrival alone passed the stored copy to setProfile; no script has run a save yet.
    EXPECT_EQ(game::getLastServerDigest(), md5Of(binary));
    game::loadProfileIntoScripts();
    EXPECT_EQ(eval("return loadedServer"), "4");

    // The shutdown posts the scripts' change; the base that comes next
    // carries it, and the scripts get the very dictionaries they had.
    game::shutdown();
    // The scripts' first save sets count to 1 in place of the stored 4, so the digest differs and
    // both keys are posted.
    ASSERT_TRUE(pumpUntil([&] { return keyValuePosts() == 2; }));
    // The game keeps the digest once the posts are queued, while the server may store them later.
    // Without this wait the next base could carry the older copy, which would replace the
    // dictionary.
    ASSERT_TRUE(pumpUntil([&] { return stored()["profileServerMD5"] == game::getLastServerDigest(); }));
    plist::Element* local = game::getLocalProfile();
    plist::Element* server = game::getServerProfile();
    gameAPI::profile::shutdown();
    gameAPI::profile::init();
    // The new base brings data with the digest just posted, so setProfile leaves the dictionary
    // alone and the pointers below stay the same.
    ASSERT_TRUE(startGame());
    EXPECT_EQ(game::getLocalProfile(), local);
    EXPECT_EQ(game::getServerProfile(), server);
    game::loadProfileIntoScripts();
    EXPECT_EQ(eval("return loadedCount"), "1");
    EXPECT_EQ(eval("return loadedServer"), "1");
}

TEST_F(ScriptProfilesTest, TheAdvisorOfferIsSavedInTheServerProfileAndReadBackServerLast)
{
    gameAPI::OfferForAdvisor& offer = lua_support::getOfferForAdvisor();
    // The offer state is shared by the whole process, so it is reset here and again at the end to
    // keep tests apart.
    offer = gameAPI::OfferForAdvisor();
    // The local profile's entry, then the server's: the server's wins where both have one.
    writeProfileFile(xmlProfile("<key>offer_for_advisor</key><dict>"
                                "<key>oatMine</key><dict><key>countdown</key><integer>111</integer></dict>"
                                "<key>oatDron</key><dict><key>countdown</key><integer>222</integer></dict></dict>"));
    game::loadProfiles();
    ASSERT_TRUE(startGame());
    // Put straight into the server dictionary after the start, as if the scripts had stored it, so
    // both profiles hold an entry for oatMine: 111 locally and 333 here.
    plist::Elem fromServer =
        plist::addDict(plist::addDict(plist::Elem(game::getServerProfile()), "offer_for_advisor"), "oatMine");
    plist::addInt(fromServer, "countdown", 333);
    plist::addInt(fromServer, "delayIndex", 2);
    game::loadProfileIntoScripts();
    EXPECT_EQ(offer.getCountdown(gameAPI::OfferForAdvisor::oatMine), 333);
    EXPECT_EQ(offer.getDelayIndex(gameAPI::OfferForAdvisor::oatMine), 2);
    EXPECT_EQ(offer.getCountdown(gameAPI::OfferForAdvisor::oatDron), 0);  // the server's entry had none

    // The save writes the state anew into the server profile.
    offer.setCountdown(gameAPI::OfferForAdvisor::oatUnits);
    // Read back instead of written as a number, because the value comes from the offer's own
    // rules.
    const int32_t countdown = offer.getCountdown(gameAPI::OfferForAdvisor::oatUnits);
    game::saveProfiles();
    const plist::Elem saved = plist::getElem(plist::Elem(game::getServerProfile()), "offer_for_advisor");
    EXPECT_EQ(plist::getInt(plist::getElemByPath(saved, "oatUnits.countdown"), -1), countdown);
    EXPECT_EQ(plist::getInt(plist::getElemByPath(saved, "oatMine.countdown"), -1), 333);
    EXPECT_EQ(plist::getNumElems(saved), 4u);

    // An entry that is no dictionary is left out with a warning.
    plist::removeElem(plist::Elem(game::getServerProfile()), "offer_for_advisor");
    // The key exists but holds an integer, which reaches the type check and not the earlier return
    // for a missing entry.
    plist::addInt(plist::Elem(game::getServerProfile()), "offer_for_advisor", 5);
    // The local entry is still in place and is loaded first, replacing the state; the server's
    // integer is then refused, so the local values remain.
    game::loadProfileIntoScripts();
    EXPECT_TRUE(mLogLines.contains("\"offer_for_advisor\" is no dictionary"));
    EXPECT_EQ(offer.getCountdown(gameAPI::OfferForAdvisor::oatUnits), 0);  // the local entry's: none
    offer = gameAPI::OfferForAdvisor();
}
}  // namespace
