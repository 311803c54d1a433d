// The HUD's data-set script (data/scripts/ui/BigRequests.lua) against the
// loopback server's file area: its four button steps, their journal lines
// and the text it shows.
#include "FileArea.h"
#include "common/config/Config.h"
#include "core/file/File.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameAPI/protocol/big_request_loader/big_request_loader.h"
#include "lua/LuaZyr.h"
#include "network/testing/ProtocolFixture.h"
#include "testing/EngineTestParams.h"
#include "testing/LogCapture.h"

#include <lua.hpp>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace
{
// Same storage number as the loader's own constant, so the file checks look where the loader
// writes.
constexpr file::StorageType kDocuments = file::StorageType(1);

// Runs the real script, loader and network code against the loopback server, with a storage
// directory of its own for each test.
class BigRequestsScriptTest : public zyr_test::ProtocolTest
{
protected:
    // The order matters: the base brings up the engine and server, the Lua state must exist before
    // the script is loaded into it, and init() reads the stored index before the script can query.
    void SetUp() override
    {
        ProtocolTest::SetUp();
        gameserver::installFileArea(mServer);
        luaZyr::create(nullptr);
        big_request_loader::init();
        // The script is read from the source tree, outside the storages: the test, not a script, runs it.
        ASSERT_EQ(luaL_dofile(luaZyr::getState(), qor_test::dataPath("scripts/ui/BigRequests.lua").c_str()), 0)
            << lua_tostring(luaZyr::getState(), -1);
    }

    // Undoes SetUp() backwards. The directory goes last, when nothing can write to it any more.
    void TearDown() override
    {
        big_request_loader::shutdown();
        luaZyr::destroy();
        ProtocolTest::TearDown();
        std::filesystem::remove_all(mRoot);
    }

    void adjustParams(app::InitParams& params) override
    {
        // The directory is chosen and emptied on the first call only, so a later call in the same
        // test keeps the files already stored. Process id and test name keep parallel runs apart.
        if (mRoot.empty())
        {
            mRoot = std::filesystem::temp_directory_path() /
                    ("qor_big_requests_script_" + std::to_string(getpid()) + "_" +
                     testing::UnitTest::GetInstance()->current_test_info()->name());
            std::filesystem::remove_all(mRoot);
        }
        zyr_test::useStorageRoots(params, mRoot);
    }

    // The player settings as the server sends them: each set's address.
    void nameSets()
    {
        plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
        const plist::Elem sets = plist::addDict(root, "big_requests");
        for (const char* name : {"news", "daily"})
            plist::addString(sets, name, (mServer.baseUrl() + "files/sets/" + name + ".plist").c_str());
        const int32_t index = config::getIndexByName("player_settings");
        ASSERT_GE(index, 0);
        ASSERT_TRUE(config::setConfig(uint32_t(index), root, config::MD5Text()));
    }

    // Runs a piece of Lua and gives its last result as text: "" for a value that is neither string
    // nor number, and "error: " plus the message on failure.
    std::string eval(const std::string& code)
    {
        lua_State* L = luaZyr::getState();
        if (luaL_dostring(L, code.c_str()) != 0)
        {
            std::string error = lua_tostring(L, -1);
            lua_settop(L, 0);
            return "error: " + error;
        }
        // Copied before the stack is emptied, because Lua may collect the string once nothing
        // refers to it.
        std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, 0);
        return out;
    }

    // Also true at once for a name the loader does not know, so query the set before waiting for
    // it.
    bool waitDone(const char* name)
    {
        return pumpUntil([name] { return !big_request_loader::isDownloading(name); });
    }

    std::filesystem::path mRoot;
};

// Four taps in a row. The log counts add up over the whole test, so the answers to "news" go from
// 1 to 2 to 3, while the server's call count shows which taps really fetched.
TEST_F(BigRequestsScriptTest, TheButtonQueriesWaitsThenAnswersAtOnceRefreshesAndQueriesTheTemporarySet)
{
    nameSets();
    zyr_test::LogCapture log;
    eval("BigRequests.onTap()");
    EXPECT_TRUE(log.contains("journal: data set news queried: answered at once false"));
    ASSERT_TRUE(waitDone("news"));
    EXPECT_EQ(log.count("journal: data set news answered: failed 0, Fleet news: alpha, beta (received "), 1);
    // rfind() with position 0 tests for a prefix and gives 0 on a match. The time of receipt that
    // follows varies and is left out.
    EXPECT_EQ(eval("return BigRequests.describe()").rfind("news = Fleet news: alpha, beta (received ", 0), 0u);

    eval("BigRequests.onTap()");
    EXPECT_TRUE(log.contains("journal: data set news queried: answered at once true"));
    EXPECT_EQ(log.count("journal: data set news answered: failed 0"), 2);
    // Still one call: the second answer came from memory.
    EXPECT_EQ(mServer.callCount("files/sets/news.plist"), 1u);

    // The loader counts as downloading although it holds the earlier set, and the answer goes to
    // the callback registered by the previous query.
    eval("BigRequests.onTap()");
    EXPECT_TRUE(log.contains("journal: data set news refreshed with time "));
    EXPECT_TRUE(big_request_loader::isDownloading("news"));
    ASSERT_TRUE(waitDone("news"));
    EXPECT_EQ(mServer.callCount("files/sets/news.plist"), 2u);
    EXPECT_EQ(log.count("journal: data set news answered: failed 0"), 3);

    eval("BigRequests.onTap()");
    EXPECT_TRUE(log.contains("journal: data set daily queried: answered at once false"));
    ASSERT_TRUE(waitDone("daily"));
    EXPECT_EQ(log.count("journal: data set daily answered: failed 0, Daily offers: daily offer"), 1);
    const std::string shown = eval("return BigRequests.describe()");
    EXPECT_NE(shown.find("\ndaily = Daily offers: daily offer (received "), std::string::npos) << shown;
    // The temporary set is never stored; the named one is.
    EXPECT_TRUE(file::isExists(kDocuments, "big_req_news.plist"));
    EXPECT_FALSE(file::isExists(kDocuments, "big_req_daily.plist"));
}

// Without an address the set is marked as downloading while no request is sent.
TEST_F(BigRequestsScriptTest, WithoutPlayerSettingsASetWaitsForItsAddress)
{
    zyr_test::LogCapture log;
    EXPECT_EQ(eval("return BigRequests.address('news')"), "");
    eval("BigRequests.onTap()");
    EXPECT_TRUE(log.contains("journal: data set news queried: answered at once false"));
    EXPECT_TRUE(big_request_loader::isDownloading("news"));
    // Twenty frames of 0.05 s make one second of game time, in which neither a server call nor an
    // answer may appear.
    for (int frame = 0; frame < 20; ++frame)
        app::update(0.05f);
    EXPECT_EQ(mServer.callCount("files/sets/news.plist"), 0u);
    EXPECT_FALSE(log.contains("answered: failed"));
}
}  // namespace
