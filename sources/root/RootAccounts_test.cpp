// The game root's part in the player account, over the profile root and the
// loopback server: the restart after an account switch takes the pending
// account and names the source account only for another id; the scripts
// hear a service's connection; going to the background during a Game
// Center sign-in leaves everything as it is.
#include "root/Root.h"

#include "common/account/Account.h"
#include "core/PlatformCallbacks.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "gameAPI/profile/SourceAccount.h"
#include "gameAPI/services/account_migration/account_migration.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "lua/LuaZyr.h"
#include "network/game_center/GameCenter.h"
#include "testing/EngineTestParams.h"
#include "tools/GameRestartChecker/GameRestartChecker.h"

#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;

// Filled by the step observer as "list: step", such as "restart: account switch". It grows through
// a whole test, so counts taken from it are running totals.
std::vector<std::string> gRootSteps;

// states gathers one word and a space for each call, so a single string shows both how many calls
// came and in which order.
const char* const kScripts = R"(
Handler = {}
function luaCreateGameAPIEventHandler() return Handler end
states = ''
GUICallbackCenter = {}
function GUICallbackCenter.onChangedAccountServiceStatus(c) states = states .. tostring(c) .. ' ' end
)";

// Accepts the login but reports no outcome, so the sign-in stays under way until the test ends it
// through loggedInStatusChanged.
int32_t gcLogin()
{
    return 1;
}
bool gcSupported()
{
    return true;
}

class RootAccountsTest : public GameAPITest
{
protected:
    void adjustParams(app::InitParams& params) override
    {
        // mkdtemp writes the directory's name over the X's in place, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/qor_root_accounts_XXXXXX";
        mRoot = mkdtemp(pattern);
        zyr_test::useStorageRoots(params, mRoot);
    }
    void SetUp() override
    {
        GameAPITest::SetUp();
        gRootSteps.clear();
        // The observer is a plain function pointer, so the lambda can capture nothing and has to
        // write to a global.
        root::setStepObserver(
            [](const char* list, const char* step) { gRootSteps.push_back(std::string(list) + ": " + step); });
        freshBase();
    }
    void TearDown() override
    {
        root::setStepObserver(nullptr);
        GameRestartChecker::arm(false);
        luaZyr::destroy();
        GameAPITest::TearDown();
        // Removed after the fixture's TearDown, because the engine's storage roots lie inside this
        // directory.
        std::filesystem::remove_all(mRoot);
    }
    // May be called again within a test: a script state or base that is still there is kept, while
    // the script runs anew and so empties states. A failing ASSERT leaves just this helper, not
    // the test that called it.
    void freshBase()
    {
        if (!luaZyr::getState())
            luaZyr::create(nullptr);
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kScripts), 0);
        ASSERT_TRUE(gameAPI::profile::getStarBase() || loadOwnBase());
        gameAPI::profile::getStarBase()->setEventHandler(GameAPIEventHandler::createFromScripts());
    }
    static size_t restarts()
    {
        return size_t(std::count(gRootSteps.begin(), gRootSteps.end(), std::string("restart: account switch")));
    }
    static std::string lua(const char* expression)
    {
        lua_State* L = luaZyr::getState();
        luaL_dostring(L, (std::string("return ") + expression).c_str());
        // A value that is neither a string nor a number gives "". The text is copied before the
        // stack is cleared, since Lua's pointer is good only while the value stays there.
        std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, 0);
        return out;
    }
    std::string mRoot;
};

TEST_F(RootAccountsTest, TheRestartAfterASwitchTakesThePendingAccountAndNamesTheSourceOnlyForAnotherId)
{
    // Held as a copy, because the switch changes the current id before the comparison.
    const std::string before = account::getId();
    gameAPI::accMigration::performTrusted("player_switched");
    EXPECT_EQ(restarts(), 0u);  // one update later, from the root's queue
    ASSERT_TRUE(pumpUntil([] { return restarts() == 1; }));
    EXPECT_STREQ(account::getId(), "player_switched");
    EXPECT_EQ(gameAPI::profile::getSourceAccountId(), before);
    EXPECT_TRUE(mLogLines.contains("Account migration confirmed 'player_switched'"));
    SimpleString<64> pending;
    EXPECT_FALSE(gameAPI::accMigration::takePendingAccountId(pending));  // consumed
    // The same id again: no source account.
    gameAPI::profile::setSourceAccountId("");
    freshBase();
    gameAPI::accMigration::performTrusted("player_switched");
    // The steps were not cleared since the first switch, so the second restart brings the total to
    // 2.
    ASSERT_TRUE(pumpUntil([] { return restarts() == 2; }));
    // The current id was already "player_switched", so the restart leaves the emptied source id as
    // it is.
    EXPECT_STREQ(gameAPI::profile::getSourceAccountId(), "");
}

TEST_F(RootAccountsTest, TheScriptsHearTheServicesConnectionAndASignInUnderWayKeepsTheCheckerDisarmed)
{
    for (int32_t state : {account::ssConnected, account::ssSigningIn, account::ssDisconnected})
    {
        account::_setServiceState(account::sGameCenter, state);
        // The event's data is the service's number itself, carried in the pointer's value; it must
        // not be read as an address.
        root::onEvent(EVENT_ACCOUNT_SERVICE_STATE, reinterpret_cast<void*>(intptr_t(account::sGameCenter)));
    }
    root::onEvent(EVENT_ACCOUNT_SERVICE_STATE, reinterpret_cast<void*>(intptr_t(account::sYandex)));
    // Four events leave two entries: a state may reach the root without the scripts being called.
    EXPECT_EQ(lua("states"), "true false ");

    platform::setGameServicesIsSupported(gcSupported);
    platform::setGameServicesLogin(gcLogin);
    ASSERT_TRUE(game_center::login());
    ASSERT_TRUE(game_center::isLoginInProgress());
    // Disarmed beforehand, so that the check after the event can tell whether the event armed it.
    GameRestartChecker::arm(false);
    root::onEvent(EVENT_ENTERED_BACKGROUND, nullptr);
    EXPECT_FALSE(GameRestartChecker::isArmed());
    // Ends the sign-in without success, so the next background event meets no login under way.
    game_center::loggedInStatusChanged(0, false);
    platform::setGameServicesLogin(nullptr);
    platform::setGameServicesIsSupported(nullptr);
    // Without it, going away arms the checker.
    root::onEvent(EVENT_ENTERED_BACKGROUND, nullptr);
    EXPECT_TRUE(GameRestartChecker::isArmed());
}
}  // namespace
