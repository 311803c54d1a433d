// The game's chat against a real XMPP server on loopback and the loopback
// game server's chat paths: the start of the own base connects the player,
// the connection joins the global and corporation rooms and tells the
// scripts, and a change of country reconnects.
#include "gameplay/game/Game.h"
#include "gameplay/game/GameLuaExport.h"

#include "ChatMode.h"
#include "XmppServer.h"
#include "app/App.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "lua/LuaZyr.h"
#include "network/chat/chat.h"
#include "network/chat/impl/XMPPImpl_native.h"
#include "root/Root.h"
#include "testing/EngineTestParams.h"

#include <lua.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using namespace qor_test;

xmppserver::XmppServer* gXmpp = nullptr;

const char* const kGameLogic = R"(
calls = {}
local function note(text) calls[#calls + 1] = text end
function GameLogicInit() end
function luaCheckNeedDownloadResources(base) return false end
function luaUnloadUnneededAndLoad(base) end
Loading = {}
function Loading.finishDownloading() end
function onChatConnected() note("connected") end
function onChatNotConnected() note("not connected") end
function onChatDisconnected() note("disconnected") end
function onChatRoomConnected(index) note("room " .. index) end
function onChatMessageReceived(message) note("message") end
function onSaveProfile(p) end
function onSaveProfileServer(p) end
)";

class GameChatTest : public GameAPITest
{
protected:
    static void SetUpTestSuite()
    {
        gXmpp = new xmppserver::XmppServer();
        if (!gXmpp->start({{"alice", "alice-pw"}}))
        {
            delete gXmpp;
            gXmpp = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete gXmpp;
        gXmpp = nullptr;
    }

    void adjustParams(app::InitParams& params) override
    {
        char pattern[] = "/tmp/qor_chat_XXXXXX";
        mRoot = mkdtemp(pattern);
        zyr_test::useStorageRoots(params, mRoot);
        fs::create_directories(mRoot + "/data/scripts");
        std::ofstream(mRoot + "/data/scripts/GameLogic.lua") << kGameLogic;
    }
    void SetUp() override
    {
        ASSERT_NE(gXmpp, nullptr) << "the XMPP server did not start";
        GameAPITest::SetUp();
        game::shutdown();
        chat::shutdown();  // a chat an earlier game start left
        mChat.install(mServer);
        gameserver::ChatCredentialsAnswer c;
        c.url = "wss://chat.invalid/ws";
        c.jid = "alice@localhost/game";
        c.password = "alice-pw";
        c.groupChatDomain = xmppserver::XmppServer::mucDomain();
        c.clientDomain = xmppserver::XmppServer::domain();
        c.systemChat = "system@localhost/sys";
        c.globalChat = "global@conference.localhost";
        c.customPort = gXmpp->port();
        mChat.setCredentials(c);
        chat::XMPPImpl_native::setConnectHost("127.0.0.1");
        chat::XMPPImpl_native::setCAFile(gXmpp->caFile().c_str());
        app::onBecomeActive();
        gameLuaExport::linkBindings();
        luaZyr::create([](const char*) {});
        // The root's part: the release after a requested disconnect reconnects.
        event::regCallback(EVENT_CHAT_STATE, root::onEvent);
    }
    void TearDown() override
    {
        event::unregCallback(EVENT_CHAT_STATE, root::onEvent);
        game::shutdown();
        chat::shutdown();
        luaZyr::destroy();
        GameAPITest::TearDown();
        fs::remove_all(mRoot);
    }

    static std::string eval(const std::string& code)
    {
        lua_State* L = luaZyr::getState();
        std::string result;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
            result = std::string("<error: ") + lua_tostring(L, -1) + ">";
        else
            result = lua_tostring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
        lua_settop(L, 0);
        return result;
    }
    static std::string calls() { return eval("return table.concat(calls or {}, ', ')"); }
    bool callsHold(const std::string& text)
    {
        return pumpUntil([&] { return calls().find(text) != std::string::npos; });
    }

    bool startGame()
    {
        return game::requestOwnStarBase(gameAPI::profile::btOwn) && pumpUntil([] { return game::isInited(); });
    }
    void giveCorporation()
    {
        auto* corp = mProfile.mutable_corporation_info();
        corp->set_corporation_id("corp7");
        corp->set_name("Wolves");
        corp->set_level(1);
        corp->set_trophies(0);
        corp->set_player_position("member");
    }

    std::string mRoot;
    gameserver::ChatMode mChat;
};

TEST_F(GameChatTest, TheOwnBaseConnectsTheChatAndJoinsTheGlobalAndCorporationRooms)
{
    giveCorporation();
    ASSERT_TRUE(startGame());
    ASSERT_TRUE(pumpUntil(chat::isConnected));
    ASSERT_TRUE(callsHold("room 3"));
    EXPECT_STREQ(chat::getChatRoom(game::kChatRoomGlobal), "global@conference.localhost");
    EXPECT_STREQ(chat::getChatRoom(game::kChatRoomCorporation), "corp7@conference.localhost");
    EXPECT_STREQ(chat::getChatRoom(game::kChatRoomCorporationDonate), "donate_corp7@conference.localhost");
    EXPECT_TRUE(chat::isChatRoomAvailable(game::kChatRoomCorporation));
    const std::string told = calls();
    EXPECT_EQ(told.rfind("connected", 0), 0u) << told;
    EXPECT_NE(told.find("room 1"), std::string::npos) << told;
    EXPECT_EQ(eval("return GameChatRooms.rCorporationDonate"), "3");
    EXPECT_EQ(mServer.callCount(gameserver::kChatCredentialsPath), 1u);
}

TEST_F(GameChatTest, WithoutACorporationItsRoomsStayEmptyAndAScriptCanAskAgain)
{
    ASSERT_TRUE(startGame());
    ASSERT_TRUE(callsHold("connected"));
    EXPECT_STREQ(chat::getChatRoom(game::kChatRoomCorporation), "");
    EXPECT_STREQ(chat::getChatRoom(game::kChatRoomCorporationDonate), "");
    // The player joins one: the script asks for the rooms again.
    gameAPI::profile::getStarBase()->getCorporationInfo().setId("corp9");
    eval("game_updateCorporationChatRoomAddress()");
    EXPECT_STREQ(chat::getChatRoom(game::kChatRoomCorporation), "corp9@conference.localhost");
    ASSERT_TRUE(callsHold("room 1"));
}

TEST_F(GameChatTest, ASecondGameStartKeepsTheConnection)
{
    ASSERT_TRUE(startGame());
    ASSERT_TRUE(pumpUntil(chat::isConnected));
    game::shutdown();
    gameAPI::profile::shutdown();
    gameAPI::profile::init();
    ASSERT_TRUE(startGame());
    EXPECT_TRUE(chat::isConnected());
    EXPECT_EQ(mServer.callCount(gameserver::kChatCredentialsPath), 1u);
}

TEST_F(GameChatTest, AnotherCountryDisconnectsAndTheReleaseConnectsAgain)
{
    ASSERT_TRUE(startGame());
    ASSERT_TRUE(callsHold("connected"));
    eval("calls = {}");
    ASSERT_TRUE(gameAPI::profile::getStarBase()->getPlayerInfo().selectCountry("de"));
    EXPECT_TRUE(root::isChatReconnectRequested());
    ASSERT_TRUE(callsHold("disconnected"));
    ASSERT_TRUE(callsHold("disconnected, connected"));
    EXPECT_FALSE(root::isChatReconnectRequested());
    EXPECT_TRUE(chat::isConnected());
    // The credentials were asked for again, with the new country.
    EXPECT_EQ(mServer.callCount(gameserver::kChatCredentialsPath), 2u);
    EXPECT_STREQ(game::getPlayerCountryCode(), "de");
}

TEST_F(GameChatTest, OutsideTheOwnBaseTheChatIsNotStarted)
{
    mProfile.set_mode(game_logic::profile_data::MODE_GUEST);
    ASSERT_TRUE(startGame());
    EXPECT_FALSE(chat::isConnected());
    EXPECT_FALSE(chat::isConnecting());
    EXPECT_EQ(mServer.callCount(gameserver::kChatCredentialsPath), 0u);
}
}  // namespace
