// The game script host over the profile root and the loopback server: the
// game start after the base's arrival, the download check, the scene-ready
// step, the shutdown, the forwarded events and the script-call wrappers.
#include "gameplay/game/Game.h"
#include "gameplay/game/GameLuaCalls.h"
#include "gameplay/game/GameLuaExport.h"

#include "app/App.h"
#include "app/InputEvent.h"
#include "gameplay/input/InputManager.h"
#include "core/Vary.h"
#include "core/file/File.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "lua/LuaZyr.h"
#include "root/Root.h"
#include "testing/EngineTestParams.h"

#include <lua.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>

namespace
{
namespace fs = std::filesystem;
using namespace qor_test;

// A game logic script that writes down every callback with its arguments.
const char* const kGameLogic = R"(
calls = {}
local function note(text) calls[#calls + 1] = text end
needDownload = needDownload or false
function GameLogicInit() note("GameLogicInit") end
function luaCheckNeedDownloadResources(base) note("check " .. tostring(base:getMode())) return needDownload end
function luaShowDownloadResourcesConfirmationDialog() note("confirm") end
function luaUnloadUnneededAndLoad(base) note("load " .. tostring(base:getMode())) end
function onLoadingProgressChanged(p) note("progress " .. p) end
function onResourcesLoaded() note("onResourcesLoaded") end
function onAfterSceneLoaded() note("onAfterSceneLoaded") end
function onAppActivate() note("activate") end
function onAppDeactivate() note("deactivate") end
function onBeforeShutdownGame() note("onBeforeShutdownGame") end
function onShutdownGame() note("onShutdownGame") end
Loading = {}
function Loading.finishDownloading() note("finishDownloading") end
function fails() error("broken on purpose") end
function failsToo() error("broken on purpose too") end
function answersText() return "text" end
Table = {}
function Table.inTable(a, b) note("inTable " .. a .. " " .. b) end
function globalOnly() note("globalOnly") end
function onLoadProfile(p) end
function onLoadProfileServer(p) end
function onSaveProfile(p) end
function onSaveProfileServer(p) end
function onChatNotConnected() end
function onChatConnected() end
function onAttackStatusChanged() note("onAttackStatusChanged") end
)";

// Texts handed to the Lua error callback. The callback is a plain lambda without a capture, so it
// can reach only something of static storage like this list; SetUp() empties it for the next test.
std::vector<std::string> gErrors;

// Gives the tests a storage root of their own with the recording script in it, a new Lua state and
// a record of the scene-loaded and game-shut-down events. The host, the event bus and the
// application state are shared by the whole process, so TearDown() has to undo what a test changed
// there.
class GameHostTest : public GameAPITest
{
protected:
    void adjustParams(app::InitParams& params) override
    {
        // mkdtemp() writes the chosen name over the X's, so the pattern must be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/qor_host_XXXXXX";
        mRoot = mkdtemp(pattern);
        zyr_test::useStorageRoots(params, mRoot);
        // The directories must exist first, because an ofstream does not create them. The unnamed
        // stream on the next line closes at the end of its statement, so the script is fully
        // written before a game start reads it.
        fs::create_directories(mRoot + "/data/scripts");
        std::ofstream(mRoot + "/data/scripts/GameLogic.lua") << kGameLogic;
    }
    void SetUp() override
    {
        GameAPITest::SetUp();
        game::shutdown();  // a game an earlier test started
        gErrors.clear();
        luaZyr::create([](const char* text) { gErrors.push_back(text); });
        // The recording starts after the leftover game has been shut down, so that game's own
        // shut-down event is not taken for one of this test's.
        for (unsigned char id : {EVENT_SCENE_LOADED, EVENT_GAME_SHUT_DOWN})
            event::regCallback(id, recordGameEvent);
    }
    void TearDown() override
    {
        // The shutdown comes before luaZyr::destroy(), because a started game calls
        // onBeforeShutdownGame and onShutdownGame and needs the Lua state for that.
        game::shutdown();
        for (unsigned char id : {EVENT_SCENE_LOADED, EVENT_GAME_SHUT_DOWN})
            event::unregCallback(id, recordGameEvent);
        // Some tests leave through an assertion while the application is still inactive; without
        // this the next test's game start would wait in its queue.
        app::onBecomeActive();
        luaZyr::destroy();
        GameAPITest::TearDown();
        fs::remove_all(mRoot);
    }

    // Runs a piece of Lua in the shared state and returns its first result as text. A value with
    // no text form yields its type name, so "return true" gives "boolean" and callers wrap such
    // results in tostring(). An error comes back as "<error: ...>" and does not fail the test by
    // itself, so a caller that ignores the result will not notice it.
    static std::string eval(const std::string& code)
    {
        lua_State* L = luaZyr::getState();
        std::string result;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
            result = std::string("<error: ") + lua_tostring(L, -1) + ">";
        else
            result = lua_tostring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
        // The text from lua_tostring() belongs to the value on the stack, so the stack is cleared
        // only after the result has been copied into the string.
        lua_settop(L, 0);
        return result;
    }
    // The script creates the table when a game start loads it. Until then "calls or {}" makes this
    // an empty string, which the tests read as "no script has run".
    static std::string calls() { return eval("return table.concat(calls or {}, ', ')"); }

    // The deferred game starts waiting in the root's queue (the channel's ping shares it).
    static int32_t rootQueueCount()
    {
        int32_t count = 0;
        // The lookup may give no array at all, hence the null check in the loop. The entries are
        // told apart by their dynamic type: typeid's name is compiler-dependent text, so the class
        // name is searched for inside it and not compared whole.
        Vary** objects = vary::getQueueObjects(game_queues::kRoot, count);
        int32_t starts = 0;
        for (int32_t i = 0; objects && i < count; ++i)
            if (std::string(typeid(*objects[i]).name()).find("DeferredGameStartCaller") != std::string::npos)
                ++starts;
        return starts;
    }

    // The own base through the host's request; the game start is queued.
    bool requestBase()
    {
        // False when the request is refused or the wait runs out. Success says that the base is
        // there and the request has finished, not that the game has started; startGame() adds that
        // wait.
        return game::requestOwnStarBase(gameAPI::profile::btOwn) &&
               pumpUntil([] { return gameAPI::profile::getStarBase() && !gameAPI::profile::isStarBaseRequesting(); });
    }
    bool startGame()
    {
        return requestBase() && pumpUntil([] { return game::isInited(); });
    }

    // The temporary directory made in adjustParams(); TearDown() deletes it with everything in it.
    std::string mRoot;
};

TEST_F(GameHostTest, TheBasesArrivalQueuesOneGameStartThatWaitsWhileTheApplicationIsInactive)
{
    // The application goes inactive before the request, since requestBase() pumps frames and an
    // active application could run the queued start during them.
    app::onResignActive();
    mLogLines.clear();
    ASSERT_TRUE(requestBase());
    EXPECT_EQ(rootQueueCount(), 1);
    frames(3);
    EXPECT_FALSE(game::isInited());
    EXPECT_EQ(rootQueueCount(), 1);
    int waits = 0;
    // A record counts when it begins with ">" and holds "wait" at the end of a line. Three frames
    // were run, so at least three such records are due; the frames pumped by requestBase() may add
    // more.
    for (const std::string& record : mLogLines.records())
        waits += record.rfind(">", 0) == 0 && record.find("wait\n") != std::string::npos ? 1 : 0;
    EXPECT_GE(waits, 3);  // at the information level, once per frame
    EXPECT_EQ(calls(), "");

    app::onBecomeActive();
    frames(1);
    EXPECT_TRUE(game::isInited());
    EXPECT_EQ(rootQueueCount(), 0);
    // The trace of a start without downloads: the check sees mode 0 and returns false, so the
    // download is reported finished and the load begins for the same base.
    EXPECT_EQ(calls(), "GameLogicInit, check 0, finishDownloading, load 0");
    // The arrival is heard once per request: a second announcement queues nothing.
    event::fireEvent(EVENT_STAR_BASE_LOADED, gameAPI::profile::getStarBase());
    EXPECT_EQ(rootQueueCount(), 0);
}

TEST_F(GameHostTest, AGameStartWhoseBaseWentWhileWaitingLeavesWithoutStarting)
{
    app::onResignActive();
    ASSERT_TRUE(requestBase());
    ASSERT_EQ(rootQueueCount(), 1);
    // Restarting the profile takes the base away while the start is still queued. Once the
    // application is active, the start must leave the queue without loading the script, so even
    // GameLogicInit is missing from the calls.
    gameAPI::profile::shutdown();
    gameAPI::profile::init();
    app::onBecomeActive();
    frames(2);
    EXPECT_EQ(rootQueueCount(), 0);
    EXPECT_FALSE(game::isInited());
    EXPECT_EQ(calls(), "");
}

TEST_F(GameHostTest, TheEndOfTheResourceLoadMakesTheSceneReadyWithTheBaseStartedOnItsQueue)
{
    ASSERT_TRUE(startGame());
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    ASSERT_NE(base, nullptr);
    EXPECT_FALSE(base->isStarted());
    // The progress travels as a number inside the pointer argument and is not an address: 40
    // arrives in the script as "progress 40".
    event::fireEvent(EVENT_LOADING_PROGRESS, reinterpret_cast<void*>(intptr_t(40)));
    gGameEvents.clear();
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    EXPECT_EQ(calls(), "GameLogicInit, check 0, finishDownloading, load 0, progress 40, onResourcesLoaded, "
                       "onAfterSceneLoaded");
    EXPECT_TRUE(base->isStarted());
    // The base is put on its queue in the same step that starts it; before the load's end
    // isStarted() was still false.
    EXPECT_EQ(base->_getQueue(), int32_t(game_queues::kGameAPI));
    EXPECT_EQ(gGameEvents, std::vector<unsigned char>{EVENT_SCENE_LOADED});
    // The load's events are dropped with its end.
    event::fireEvent(EVENT_LOADING_PROGRESS, reinterpret_cast<void*>(intptr_t(50)));
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    EXPECT_EQ(gGameEvents, std::vector<unsigned char>{EVENT_SCENE_LOADED});
    EXPECT_EQ(calls().find("progress 50"), std::string::npos);
}

TEST_F(GameHostTest, ACancelledLoadOnlyUnsubscribes)
{
    ASSERT_TRUE(startGame());
    gGameEvents.clear();
    // A non-null argument marks the load as cancelled: no script callback and no scene-loaded
    // event follow. The null one sent after it would normally make the scene ready, so its silence
    // shows that the subscription has gone.
    event::fireEvent(EVENT_LOADING_ENDED, reinterpret_cast<void*>(intptr_t(1)));
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    EXPECT_EQ(calls(), "GameLogicInit, check 0, finishDownloading, load 0");
    EXPECT_TRUE(gGameEvents.empty());
    EXPECT_FALSE(gameAPI::profile::getStarBase()->isStarted());
}

TEST_F(GameHostTest, ABaseThatNeedsDownloadsAsksForConfirmationInsteadOfLoading)
{
    // Set before the script is loaded. The script keeps an existing value through "needDownload or
    // false", so the check made during the start already returns true.
    eval("needDownload = true");
    ASSERT_TRUE(startGame());
    EXPECT_EQ(calls(), "GameLogicInit, check 0, confirm");
    gGameEvents.clear();
    // No load was begun on this path, so the end of one must not make the scene ready.
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    EXPECT_TRUE(gGameEvents.empty());
}

TEST_F(GameHostTest, BackgroundAndForegroundReachTheScriptsOnceTheGameStarted)
{
    event::fireEvent(EVENT_ENTERED_BACKGROUND, nullptr);
    EXPECT_EQ(calls(), "");
    ASSERT_TRUE(startGame());
    // Drops the calls of the start, so that the comparison below holds just the two background and
    // foreground callbacks.
    eval("calls = {}");
    event::fireEvent(EVENT_ENTERED_BACKGROUND, nullptr);
    event::fireEvent(EVENT_ENTERING_FOREGROUND, nullptr);
    EXPECT_EQ(calls(), "deactivate, activate");
}

TEST_F(GameHostTest, TheShutdownUnloadsTheGameAndBeforeTheStartOnlyDropsTheSubscriptions)
{
    // Before any start: the base's arrival is no longer heard.
    ASSERT_TRUE(game::requestOwnStarBase(gameAPI::profile::btOwn));
    // The shutdown falls between the request and its answer. The base still reaches the profile,
    // but the host no longer hears of it and queues no start.
    game::shutdown();
    ASSERT_TRUE(pumpUntil([] { return gameAPI::profile::getStarBase() && !gameAPI::profile::isStarBaseRequesting(); }));
    EXPECT_EQ(rootQueueCount(), 0);
    EXPECT_EQ(calls(), "");

    // The same host can be started again after that early shutdown, because a new request
    // subscribes to the base's arrival anew.
    ASSERT_TRUE(startGame());
    eval("calls = {}");
    gGameEvents.clear();
    game::shutdown();
    EXPECT_FALSE(game::isInited());
    EXPECT_EQ(calls(), "onBeforeShutdownGame, onShutdownGame");
    EXPECT_EQ(gGameEvents, std::vector<unsigned char>{EVENT_GAME_SHUT_DOWN});
    // The game is gone but the Lua state is still alive, so a subscription left behind would show
    // up as an additional call in the list.
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    event::fireEvent(EVENT_ENTERED_BACKGROUND, nullptr);
    EXPECT_EQ(calls(), "onBeforeShutdownGame, onShutdownGame");
}

TEST_F(GameHostTest, MapTouchesReachTheTouchInputOnlyOnceTheScriptsListenUntilTheShutdown)
{
    // SetUp() has already created a state. It is created again after the bindings are linked, so
    // that the script can call requestOwnStarBase(), gameStartListenInput() and gameShutdown() by
    // name.
    gameLuaExport::linkBindings();
    luaZyr::create([](const char* text) { gErrors.push_back(text); });
    ASSERT_EQ(eval("return tostring(requestOwnStarBase(0))"), "true");
    ASSERT_TRUE(pumpUntil([] { return game::isInited(); }));
    int32_t ready = 0;
    // Counts the main-page-ready events. The bus holds the address of this local object, so it
    // must be unregistered before the test returns; past the registration there are only EXPECTs,
    // which do not leave the function early.
    struct Counter : event::Listener
    {
        int32_t* n;
        explicit Counter(int32_t* c) : n(c) {}
        void onEvent(unsigned char, void*) override { ++*n; }
    } counter(&ready);
    event::regListener(EVENT_MAIN_PAGE_READY, &counter);

    // A release ends the pre-builder mode: the sign that the touch arrived.
    InputEvent release;
    release.type = InputEvent::itEnded;
    // The mode serves as a probe: a release that reaches the touch input clears it. Before the
    // scripts listen it must survive the touch, afterwards it must not.
    input_manager::setPrebuilderMode();
    event::fireEvent(EVENT_MAP_TOUCHED, &release);
    EXPECT_TRUE(input_manager::isPrebuilderMode());
    eval("gameStartListenInput()");
    EXPECT_EQ(ready, 1);
    event::fireEvent(EVENT_MAP_TOUCHED, &release);
    EXPECT_FALSE(input_manager::isPrebuilderMode());

    // The shutdown resets the touch input and stops listening.
    input_manager::setPrebuilderMode();
    eval("gameShutdown()");
    EXPECT_FALSE(input_manager::isPrebuilderMode());
    // The shutdown itself has cleared the mode, so it is set once more to find out whether a later
    // touch still gets through.
    input_manager::setPrebuilderMode();
    event::fireEvent(EVENT_MAP_TOUCHED, &release);
    EXPECT_TRUE(input_manager::isPrebuilderMode());
    // The mode belongs to the process and not to the fixture, and is still set here; the reset
    // keeps it out of the next test.
    input_manager::reset();
    event::unregListener(EVENT_MAIN_PAGE_READY, &counter);
    for (const std::string& error : gErrors)
        ADD_FAILURE() << error;
}

TEST_F(GameHostTest, TheScriptsRequestTheirBaseAndShutTheGameDownByName)
{
    gameLuaExport::linkBindings();
    luaZyr::create([](const char* text) { gErrors.push_back(text); });
    ASSERT_EQ(eval("return tostring(requestOwnStarBase(0))"), "true");
    ASSERT_TRUE(pumpUntil([] { return game::isInited(); }));
    eval("calls = {}");
    eval("gameShutdown()");
    EXPECT_FALSE(game::isInited());
    EXPECT_EQ(calls(), "onBeforeShutdownGame, onShutdownGame");
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(gErrors.empty()) << gErrors.front();
}

TEST_F(GameHostTest, AFailingCallIsLoggedUnderItsWrapperAndReachesTheErrorCallback)
{
    // The script is loaded directly and no game is started: the wrappers need nothing but the Lua
    // state and the functions in it.
    ASSERT_TRUE(luaZyr::loadScript("scripts/GameLogic.lua", file::stData));
    struct Case
    {
        std::function<void()> call;
        const char* line;  // what the log must hold
    };
    // Two functions that raise an error and one that does not exist. The log line must carry the
    // name of the wrapper used, and a failing callLuaFunc<bool> must also return false.
    const Case kCases[] = {
        {[] { game::callLuaProc(nullptr, "fails"); }, "callLuaProc() ["},
        {[] { EXPECT_FALSE(game::callLuaFunc<bool>(nullptr, "failsToo")); }, "callLuaFunc() ["},
        {[] { game::callLuaProc(nullptr, "missingFunction"); }, "callLuaProc() ["},
    };
    for (const Case& c : kCases)
    {
        mLogLines.clear();
        // Log and errors are emptied for each case, so a size of one means that this call reported
        // exactly one error.
        gErrors.clear();
        c.call();
        EXPECT_TRUE(mLogLines.contains(c.line)) << mLogLines.text();
        ASSERT_EQ(gErrors.size(), 1u);
        EXPECT_NE(gErrors[0].find("stack traceback:"), std::string::npos) << gErrors[0];
    }
    // The loop clears the log before a case, so what remains here comes from the last one, the
    // missing function.
    EXPECT_TRUE(mLogLines.contains("missingFunction attempt to call a nil value"));
    // The same failure again is counted, not logged under its wrapper nor passed on.
    mLogLines.clear();
    gErrors.clear();
    // Other failures came between the two calls of "fails", so a repeat is recognised by more than
    // a comparison with the latest error.
    game::callLuaProc(nullptr, "fails");
    EXPECT_TRUE(mLogLines.contains("broken on purpose' came again; its repeats are counted")) << mLogLines.text();
    EXPECT_FALSE(mLogLines.contains("fails [string \"scripts/GameLogic.lua\"]"));
    EXPECT_TRUE(gErrors.empty());

    // A missing table falls back to the global function; a wrong result type reads as the default.
    game::callLuaProc("Table", "inTable", "a", 7);
    // There is no table "NoTable", so the global function runs. The call is still recorded under
    // the name it was asked for, "NoTable.globalOnly", as the list below expects.
    game::callLuaProc("NoTable", "globalOnly");
    mLogLines.clear();
    // The function returns the string "text"; the call itself succeeds, but the value cannot be
    // used as an int, so the result is 0 and the mismatch goes to the log.
    EXPECT_EQ(game::callLuaFunc<int>(nullptr, "answersText"), 0);
    EXPECT_TRUE(mLogLines.contains("function must return a int, actual return type is [string]")) << mLogLines.text();
    EXPECT_EQ(calls(), "inTable a 7, globalOnly");
    for (const char* name : {"fails", "missingFunction", "Table.inTable", "NoTable.globalOnly", "answersText"})
        EXPECT_EQ(game::calledScriptNames().count(name), 1u) << name;
}

// Callers may pass buffers that later hold other names at the same address.
TEST(ScriptCallNamesTest, NamesAreRecordedByTheirTextWhateverHoldsThem)
{
    // This test has no fixture and creates no Lua state: a name must be recorded whether or not
    // the call can reach a script.
    char table[16] = "First";
    char name[16] = "call";
    game::callLuaProc(table, name);
    // The buffer keeps its address and changes its text. A record that went by the pointer would
    // take this for "First.call" again and miss "Second.call".
    strcpy(table, "Second");
    game::callLuaProc(table, name);
    strcpy(name, "other");
    game::callLuaProc(table, name);
    game::callLuaProc(table, name);
    game::callLuaProc(nullptr, name);
    // A table name of 300 characters must be recorded in full, followed by ".f", and not cut off.
    const std::string longTable(300, 't');
    game::callLuaProc(longTable.c_str(), "f");
    for (const std::string& called : {std::string("First.call"), std::string("Second.call"),
                                      std::string("Second.other"), std::string("other"), longTable + ".f"})
        EXPECT_EQ(game::calledScriptNames().count(called), 1u) << called;
    // The table buffer already said "Second" when the function's name became "other", so this pair
    // was never called; finding it would mean that an old table name was reused.
    EXPECT_EQ(game::calledScriptNames().count("First.other"), 0u);
}

TEST_F(GameHostTest, TheGameSpeedScalesTheGameTimeQueuesOnly)
{
    vary::QueueParams params;
    params.capacity = 4;
    // Queue 10 is checked below but not created here, as it already exists; the others are made
    // for this test and destroyed at its end.
    for (uint32_t queue : {11u, 12u, 13u, 14u, 16u})
        ASSERT_TRUE(vary::createQueue(queue, params));
    game::setGameSpeed(3);
    for (uint32_t queue : {10u, 11u, 12u, 13u, 14u, 16u})
        EXPECT_EQ(vary::getQueueSpeed(queue), 3.0f) << queue;
    EXPECT_EQ(vary::getQueueSpeed(game_queues::kRoot), 1.0f);
    // Queue 10 outlives this test, so its speed has to be put back to normal.
    game::setGameSpeed(1);
    for (uint32_t queue : {11u, 12u, 13u, 14u, 16u})
        vary::destroyQueue(queue);
}
}  // namespace

namespace
{
TEST_F(GameHostTest, AtSceneReadyTheOwnBaseAnnouncesItsAdditionalDronesBeforeTheBuildings)
{
    // The profile's two additional drones; the first works on the first building's upgrade.
    ASSERT_GE(mProfile.drones_size(), 2);
    const uint32_t busyDrone = mProfile.drones(0).uid();
    // The profile is edited before startGame(), because the server's answer is built from it. The
    // upgrade has run 10 of its 3600 seconds, so it is still under way, and its drone_uid ties it
    // to the first drone.
    auto* building = mProfile.mutable_star_base()->mutable_buildings(0);
    auto* data = building->mutable_upgrade_process()->mutable_process_data();
    data->set_passed_time(10);
    data->set_total_time(3600);
    data->set_end_time(0);
    data->set_drone_uid(busyDrone);
    ASSERT_TRUE(startGame());
    // Installed after the start, since loading the script sets up its own globals and empties the
    // calls, and before the load's end, which triggers the announcements. The __index function
    // answers to whatever method name is asked for and notes the name with its arguments, leaving
    // out self; LuaCreateGameObject notes "map" and the object's name.
    ASSERT_EQ(eval("function luaCreateGameAPIEventHandler() "
                   "  return setmetatable({}, {__index = function(t, name) "
                   "    return function(self, ...) "
                   "      local parts = {name} "
                   "      for i = 1, select('#', ...) do parts[#parts + 1] = tostring(select(i, ...)) end "
                   "      calls[#calls + 1] = table.concat(parts, ' ') end end}) end "
                   "function LuaCreateGameObject(name) calls[#calls + 1] = 'map ' .. name return nil end "
                   "calls = {} return 'ok'"),
              "ok");
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    const std::string text = calls();
    // One unbroken run of text: first drone, its target, second drone, then the first map object.
    // The closing ", map " is what proves that both drones come before the buildings.
    const std::string drones = "onSpawnAdditionalDron " + std::to_string(busyDrone) +
                               ", onAdditionalDroneGainedTarget " + std::to_string(busyDrone) + " " +
                               std::to_string(building->uid()) + ", onSpawnAdditionalDron " +
                               std::to_string(mProfile.drones(1).uid()) + ", map ";
    EXPECT_NE(text.find(drones), std::string::npos) << text;
}

// ---- The ground and space forms of the own base ----

class GameHostSpaceTest : public GameHostTest
{
protected:
    // Adds the space part to the profile after the base fixture's setup and before a test requests
    // the base, so that the loaded base has both forms.
    void SetUp() override
    {
        GameHostTest::SetUp();
        // The space part: two platforms side by side, a generator on them.
        auto* space = mProfile.mutable_space_star_base();
        space->set_last_uid(0);
        space->set_is_space_base(true);
        for (uint32_t i = 0; i < 2; ++i)
        {
            auto* tile = space->add_space_tiles();
            tile->set_uid(700 + i);
            tile->mutable_position()->set_x(int32_t(10 * i));
            tile->mutable_position()->set_y(0);
        }
        auto* generator = space->add_buildings();
        generator->set_uid(710);
        generator->mutable_position()->set_x(1);
        generator->mutable_position()->set_y(1);
        generator->set_type(game_logic::builds::btGenerator_TT_am);
        generator->set_state(0);
        generator->set_level(1);
    }

    // The actions posted so far, each as "<path's owner part> <name>".
    static std::vector<std::string> postedOn()
    {
        // gPosted and gPostedPaths run in parallel: entry i of one holds the actions of a batch,
        // entry i of the other the path it went to. With the common prefix removed, a batch for
        // the ground form reads "owner/apply_actions mine_collect_resources".
        std::vector<std::string> out;
        for (size_t i = 0; i < gPosted.size(); ++i)
            for (const PostedAction& action : gPosted[i])
                out.push_back(gPostedPaths[i].substr(std::string("proto_gs_api/star_base/").size()) + " " +
                              action.name);
        return out;
    }
};

TEST_F(GameHostSpaceTest, TheToggleRestartsTheGameOnTheOtherFormAndPointsTheActionsAtItsPath)
{
    ASSERT_TRUE(startGame());
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    ASSERT_TRUE(base->hasSpaceStarBase());
    ASSERT_FALSE(base->isSpaceBase());
    ASSERT_TRUE(base->isStarted());
    // Collects the assertions raised from here on, so that the end of the test can count those
    // about double registration.
    zyr_test::AssertCapture asserts;
    // An action of the ground form goes out with it, on its path.
    gameAPI::protocol::sendStarBaseAction(gameAPI::protocol::sbaMineCollectResources,
                                          {gameAPI::protocol::NamedUniParam("objUID", int32_t(1))});
    // Each form is entered twice: a second entry must find nothing left
    // registered by the first.
    for (bool space : {true, false, true, false})
    {
        // The reset swaps the form of the base already in the profile and does not request another
        // one; the pointer comparison below relies on that.
        ASSERT_TRUE(game::reset());
        EXPECT_EQ(base->isSpaceBase(), space);
        EXPECT_FALSE(base->isStarted());
        EXPECT_STREQ(gameAPI::profile::getRequestBaseUrl(),
                     space ? "proto_gs_api/star_base/space_sb_owner" : "proto_gs_api/star_base/owner");
        // The same base starts the game again: the scripts anew, then the scene.
        EXPECT_EQ(rootQueueCount(), 1);
        ASSERT_TRUE(pumpUntil([] { return rootQueueCount() == 0; }));
        EXPECT_EQ(gameAPI::profile::getStarBase(), base);
        EXPECT_EQ(calls(), "GameLogicInit, check 0, finishDownloading, load 0");
        event::fireEvent(EVENT_LOADING_ENDED, nullptr);
        EXPECT_TRUE(base->isStarted());
    }
    gameAPI::protocol::sendStarBaseAction(gameAPI::protocol::sbaMineCollectResources,
                                          {gameAPI::protocol::NamedUniParam("objUID", int32_t(1))});
    gameAPI::protocol::flushActions(true);
    ASSERT_TRUE(settle());
    // The first switch sends the ground action on the ground path. The two entries into space give
    // one track_enter each on the space path. The loop ends on the ground, so the last action goes
    // to the owner path again.
    EXPECT_EQ(postedOn(), (std::vector<std::string>{"owner/apply_actions mine_collect_resources",
                                                    "space_sb_owner/apply_actions track_enter",
                                                    "space_sb_owner/apply_actions track_enter",
                                                    "owner/apply_actions mine_collect_resources"}));
    // Each start subscribed anew: the bus met no registration twice.
    EXPECT_EQ(asserts.countExpression("this event already registered!"), 0);
}

// The switch's own flush cannot post while the request queue is full: the
// ground form's action still reaches the ground path, ahead of the space
// form's first, once the queue has room.
TEST_F(GameHostSpaceTest, AnActionTheSwitchCouldNotPostStillGoesOutOnItsOwnFormsPath)
{
    mServer.setHandler("proto_gs_api/test/hold", [](const Call&) { return Reply::success("", 1000); });
    mServer.setHandler("proto_gs_api/star_base/space_sb_owner/apply_actions",
                       [](const Call&) { return Reply::success("", 1000); });
    ASSERT_TRUE(startGame());
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    zyr_test::AssertCapture asserts;
    // Requests of another caller fill the queue.
    int held = 0;
    // Requests are made until one is refused with an invalid handle. The bound of 64 keeps the
    // loop finite, and the check that held stayed below it proves that the queue really filled up.
    while (held < 64 && GSProtocol::makeRequest("proto_gs_api/test/hold", gs_protocol::KeyValues(),
                                                gameAPI::profile::getGameAPIQueue()) != GSProtocol::GS_HANDLE_INVALID)
        ++held;
    ASSERT_GT(held, 0);
    ASSERT_LT(held, 64);
    mServer.clearCalls();
    gameAPI::protocol::sendStarBaseAction(gameAPI::protocol::sbaMineCollectResources,
                                          {gameAPI::protocol::NamedUniParam("objUID", int32_t(1))});
    ASSERT_TRUE(game::reset());
    // The captured assertion confirms that the switch's own post was refused; without it the test
    // could pass without having met the full queue.
    EXPECT_GE(asserts.countExpression("handle != GSProtocol::GS_HANDLE_INVALID"), 1);
    ASSERT_TRUE(pumpUntil([] { return rootQueueCount() == 0; }));
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    // The timed flushes post once the held requests have gone.
    auto applied = [this] {
        size_t count = 0;
        for (const Call& call : mServer.calls())
            count += call.path.find("apply_actions") != std::string::npos;
        return count;
    };
    // Two batches are awaited, one for each form. The held requests are recorded by the server as
    // well, which is why the count looks at the path.
    ASSERT_TRUE(pumpUntil([&] { return applied() >= 2; }));
    ASSERT_TRUE(settle());
    std::vector<std::string> received;
    for (const Call& call : mServer.calls())
    {
        // The recorded arguments are copied into a KeyValues message, the form in which
        // decodeBatch() takes a batch.
        gs_protocol::KeyValues keys;
        *keys.mutable_pairs() = call.request.args();
        for (const PostedAction& action : decodeBatch(keys))
            if (action.name != "is_online")  // the ping, whenever the wait reaches it
                received.push_back(call.path.substr(std::string("proto_gs_api/star_base/").size()) + " " + action.name);
    }
    EXPECT_EQ(received, (std::vector<std::string>{"owner/apply_actions mine_collect_resources",
                                                  "space_sb_owner/apply_actions track_enter"}));
}

TEST_F(GameHostSpaceTest, ARestartFromTheSpaceFormAndTheScriptsWishEnterTheSpacePartOnce)
{
    struct Case
    {
        const char* name;
        void (*arm)();
    };
    // Two separate ways to ask for the space form at the next start. Both must be used up by the
    // first start, so the second one, with nothing armed in between, shows the ground.
    const Case cases[] = {{"the restart's re-entry", game::setReenterSpaceBase},
                          {"the scripts' wish", game::setDesiredSpaceStarBaseOnNextLoad}};
    for (const Case& c : cases)
    {
        c.arm();
        ASSERT_TRUE(startGame()) << c.name;
        gameAPI::StarBase* base = gameAPI::profile::getStarBase();
        EXPECT_TRUE(base->isSpaceBase()) << c.name;
        EXPECT_FALSE(game::isDesiredSpaceStarBaseOnNextLoad()) << c.name;
        EXPECT_STREQ(gameAPI::profile::getRequestBaseUrl(), "proto_gs_api/star_base/space_sb_owner") << c.name;
        game::shutdown();
        // The next load of the ground base stays on the ground.
        ASSERT_TRUE(startGame()) << c.name;
        EXPECT_FALSE(gameAPI::profile::getStarBase()->isSpaceBase()) << c.name;
        game::shutdown();
    }

    // The space part loaded directly keeps the wish; a ground base without
    // a space part does too.
    game::setDesiredSpaceStarBaseOnNextLoad();
    // The copy is taken first because the next line overwrites the ground base in mProfile; it is
    // later used to restore the profile. With the space part in the place of the main base, the
    // base arrives in space form, no switch is needed and the wish stays.
    game_logic::profile_data::ProfileData ground = mProfile;
    *mProfile.mutable_star_base() = ground.space_star_base();
    mProfile.clear_space_star_base();
    ASSERT_TRUE(startGame());
    EXPECT_TRUE(gameAPI::profile::getStarBase()->isSpaceBase());
    EXPECT_TRUE(game::isDesiredSpaceStarBaseOnNextLoad());
    game::shutdown();
    mProfile = ground;
    // A ground base without a space part has nothing to switch to, so the wish must outlast this
    // start too.
    mProfile.clear_space_star_base();
    ASSERT_TRUE(startGame());
    EXPECT_FALSE(gameAPI::profile::getStarBase()->isSpaceBase());
    EXPECT_TRUE(game::isDesiredSpaceStarBaseOnNextLoad());
    game::shutdown();
    // The next ground base with its space part takes the wish.
    mProfile = ground;
    ASSERT_TRUE(startGame());
    EXPECT_TRUE(gameAPI::profile::getStarBase()->isSpaceBase());
    EXPECT_FALSE(game::isDesiredSpaceStarBaseOnNextLoad());
}

// The session restart's first step, run on the base each form leaves: only
// the own base's space form has the next game start switch to space again.
TEST_F(GameHostSpaceTest, TheRestartsFirstStepArmsTheSpaceReentryOnlyFromTheOwnSpaceForm)
{
    const root::StepList steps = root::restartSteps();
    ASSERT_GT(steps.count, 0u);
    // The step is run by its index, so its name is checked first; a reordered list stops the test
    // here and does not run some other step.
    ASSERT_STREQ(steps.steps[0].name, "space re-entry");
    // Without a base the step does nothing.
    steps.steps[0].run();
    struct Case
    {
        const char* name;
        bool toSpace;   // the form the restart leaves
        bool expected;  // the form the next start shows
    };
    for (const Case& c : {Case{"from the ground", false, false}, Case{"from space", true, true}})
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(startGame());
        event::fireEvent(EVENT_LOADING_ENDED, nullptr);
        if (c.toSpace)
        {
            // A start from the server's answer gives the ground form, so the space form is reached
            // through a reset, as the player's toggle does it.
            ASSERT_TRUE(game::reset());
            ASSERT_TRUE(pumpUntil([] { return rootQueueCount() == 0; }));
        }
        ASSERT_EQ(gameAPI::profile::getStarBase()->isSpaceBase(), c.toSpace);
        // Run while the base is still loaded, because the step decides by the form of the current
        // base; after the shutdown and a new request that form would be lost.
        steps.steps[0].run();
        game::shutdown();
        // The server answers the ground base again.
        ASSERT_TRUE(startGame());
        EXPECT_EQ(gameAPI::profile::getStarBase()->isSpaceBase(), c.expected);
        game::shutdown();
        // One re-entry only: the start after that stays on the ground.
        ASSERT_TRUE(startGame());
        EXPECT_FALSE(gameAPI::profile::getStarBase()->isSpaceBase());
        game::shutdown();
    }
}

// ---- Attack bases ----

constexpr const char* kAttackSearch = "proto_gs_api/star_base/attack/search";

class GameHostAttackTest : public GameHostTest
{
protected:
    void SetUp() override
    {
        GameHostTest::SetUp();
        // The answer is built anew for each search, as a copy of the own profile in attack mode.
        // It reads mTimerEnabled at that moment, so a test can change the flag between searches.
        mServer.setHandler(kAttackSearch, [this](const Call&) {
            game_logic::profile_data::ProfileData attack = mProfile;
            attack.set_mode(game_logic::profile_data::MODE_ATTACK);
            auto* data = attack.mutable_attack_mode_data();
            data->set_timer_enabled(mTimerEnabled);
            data->set_hq_level(1);
            auto* attacker = data->mutable_player_info();
            attacker->set_name("Attacker");
            attacker->set_exp(0);
            attacker->set_rank(1);
            attacker->set_trophies(0);
            attacker->set_is_tutorial(false);
            return Reply::success(attack.SerializeAsString(), 1000);
        });
    }
    // A search for a base to attack through the host, its game started.
    bool startAttack()
    {
        // Waits for the started game and for the end of the request, since a search made while the
        // last one is still running is not what these tests are after.
        return game::requestStarBaseForAttack("", false, false) &&
               pumpUntil([] { return game::isInited() && !gameAPI::profile::isStarBaseRequesting(); });
    }
    // The "after_download_content" byte of each search, "-" without one.
    std::string searchFlags() const
    {
        // One character per search, in the order received: three searches of which the second
        // carries the flag read "-1-".
        std::string out;
        for (const Call& call : mServer.calls())
            if (call.path == kAttackSearch)
                out += call.arg("after_download_content").empty() ? "-" : "1";
        return out;
    }

    bool mTimerEnabled = true;
};

TEST_F(GameHostAttackTest, AnAttackSceneLoadedTooLongIsNotMadeReadyAndTheNextSearchSaysSoOnce)
{
    struct Case
    {
        int32_t seconds;
        bool timerEnabled;
        bool ready;
    };
    // The limit is "game.max_loading_time", 60 s without it; only a timed battle waits for it.
    // The load counts whole seconds from the base's arrival, and the frames
    // that wait for the game to start run on after it for a load-dependent
    // time: 59 s stays inside the limit whatever they add.
    const Case kCases[] = {{59, true, true}, {61, true, false}, {61, false, true}};
    for (const Case& c : kCases)
    {
        mTimerEnabled = c.timerEnabled;
        mServer.clearCalls();
        ASSERT_TRUE(startAttack()) << c.seconds;
        eval("calls = {}");
        gGameEvents.clear();
        // The clock jumps without a frame being run, between the start and the load's end, so the
        // whole wait counts as loading time.
        mClock.advanceSeconds(float(c.seconds));
        event::fireEvent(EVENT_LOADING_ENDED, nullptr);
        EXPECT_EQ(calls().find("onResourcesLoaded") != std::string::npos, c.ready) << c.seconds;
        EXPECT_EQ(gGameEvents == std::vector<unsigned char>{EVENT_SCENE_LOADED}, c.ready) << c.seconds;
        game::shutdown();
        // The next two searches: only the first carries the time-out.
        ASSERT_TRUE(startAttack());
        game::shutdown();
        ASSERT_TRUE(startAttack());
        game::shutdown();
        // The first search was made before any time-out, so it has no flag. After a load that took
        // too long the second carries it and thereby uses it up, which leaves the third without:
        // "-1-". A load that became ready gives "---".
        EXPECT_EQ(searchFlags(), c.ready ? "---" : "-1-") << c.seconds;
    }
}

TEST_F(GameHostAttackTest, TheOwnBaseRequestForgetsTheTimeOutAndAnOwnBaseNeverWaitsForIt)
{
    ASSERT_TRUE(startAttack());
    // 90 s is beyond the 60 s limit, so this timed battle leaves a time-out to be reported. The
    // own base's request must clear it, and the later search goes out without the flag.
    mClock.advanceSeconds(90);
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    game::shutdown();
    ASSERT_TRUE(startGame());
    eval("calls = {}");
    // The same 90 s on an own base: the scene still becomes ready, because the limit applies to
    // timed battles.
    mClock.advanceSeconds(90);
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    EXPECT_NE(calls().find("onResourcesLoaded"), std::string::npos);
    game::shutdown();
    ASSERT_TRUE(startAttack());
    // The calls were not cleared in between, so the two characters are the first search and the
    // one after the own base.
    EXPECT_EQ(searchFlags(), "--");
}

TEST_F(GameHostAttackTest, AttackStatusChangesReachTheScriptsWhileTheGameRuns)
{
    ASSERT_TRUE(startAttack());
    gameAPI::AttackInfo& info = gameAPI::profile::getStarBaseRef().getAttackInfo();
    eval("calls = {}");
    EXPECT_TRUE(info.setStatus(gameAPI::AttackInfo::sPreview));
    EXPECT_FALSE(info.setStatus(gameAPI::AttackInfo::sPreview));  // no change, no event
    EXPECT_EQ(calls(), "onAttackStatusChanged");
    game::shutdown();
    eval("calls = {}");
    // This is a real change of status, so an event is due; the empty list shows that the host
    // stopped passing it on at the shutdown, although the Lua state is still there.
    info.setStatus(gameAPI::AttackInfo::sGoingToBattle);
    EXPECT_EQ(calls(), "");
}
}  // namespace
