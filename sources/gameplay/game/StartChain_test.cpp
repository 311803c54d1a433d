// The whole start of the game, in process, on the loopback game server: from
// the account's authentication to the scene of the own base and the first
// batch the action channel posts. Each step is recorded with its virtual
// time; the run fails after 30 virtual seconds naming the last step reached.
#include "GameMode.h"
#include "GameServer.h"
#include "ios/app/QorAppDelegate.h"

#include "app/App.h"
#include "app/GameHooks.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "core/Time.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/Game.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/game/GameLuaCalls.h"
#include "foundation/Device.h"
#include "ios/VirtualRunLoopClock.h"
#include "lua/LuaZyr.h"
#include "root/Root.h"
#include "ios/app/SessionClock.h"
#include "ios/app/SessionTaps.h"
#include "ui/elems/UIElement.h"
#include "uikit/Application.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct Reached
{
    std::string step;
    uint64_t ms;  // virtual time
};

// The steps of the start in their order. Alternatives of one step are
// separated by "|".
const char* const kChain[] = {
    "event 116",
    // The engine fires these nested inside each other, in no order of their own.
    "configs and content checked",
    "event 5",
    "deferred start: Lua state",
    "HUD.onCreate",
    "star base request",
    "show page: HUD",
    "answer owner/enter",
    "channel started",
    "event 130",
    "game start: events",
    "game start: game logic",
    "GameLogicInit",
    "game start: download check",
    "luaCheckNeedDownloadResources",
    "luaUnloadUnneededAndLoad",
    "event 76 (0)",
    "onResourcesLoaded",
    "star base in queue 10",
    "onAfterSceneLoaded",
    "event 131",
    "HUD.onButtonClicked",
    "answer owner/apply_actions",
};

// The recorders go ahead of the handlers registered so far.
constexpr unsigned char kRecordedEvents[] = {EVENT_ACCOUNT_IDENTITY,
                                             EVENT_CONFIG_CHECK_FINISHED,
                                             EVENT_CONFIGS_APPLIED,
                                             EVENT_CONTENT_REQUEST_COMPLETE,
                                             EVENT_CONTENT_DOWNLOADING_COMPLETE,
                                             EVENT_INITIAL_LOADING_COMPLETE,
                                             EVENT_GS_REQUEST_FINISHED,
                                             EVENT_STAR_BASE_LOADED,
                                             EVENT_LOADING_ENDED,
                                             EVENT_SCENE_LOADED};

// Every script function the host and the pages may call.
const char* const kListedScriptNames[] = {
    "GameLogicInit",
    "onAppDeactivate",
    "onAppActivate",
    "onLoadingProgressChanged",
    "onResourcesLoaded",
    "onAfterSceneLoaded",
    "onBeforeShutdownGame",
    "onShutdownGame",
    "onPageDestroy",
    "luaCheckNeedDownloadResources",
    "luaShowDownloadResourcesConfirmationDialog",
    "luaUnloadUnneededAndLoad",
    "Loading.finishDownloading",
    "GUICallbackCenter.onChangedAccountServiceStatus",
    "GUICallbackCenter.onStarBasePlayerIsCheater",
    "HUD.onCreate",
    "HUD.onDestroy",
    "HUD.onUpdate",
    "HUD.onButtonClicked",
    "HUD.onCustomPropEvent",
    "HUD.onChangeRootSize",
    "HUD.onCloseTopPopup",
    "HUD.onTouchMap",
    "IconsManager.unload",
    "Notification.onUpdate",
    "NoInternetNotification.onUpdate",
    "PopupManager.checkNeededPopup",
    "PopupManager.onInputEvent",
    "UITools.exit",
    "luaCreateGameAPIEventHandler",
    "onLoadProfile",
    "onLoadProfileServer",
    "onSaveProfile",
    "onSaveProfileServer",
    "onChatConnected",
    "onChatNotConnected",
    "onChatDisconnected",
    "onChatRoomConnected",
    "onChatMessageReceived",
};

// Whether "table.name" or "name" is a function of our scripts in the running state.
bool isScriptFunction(const std::string& qualified)
{
    lua_State* L = luaZyr::getState();
    const size_t dot = qualified.find('.');
    if (dot == std::string::npos)
        lua_getglobal(L, qualified.c_str());
    else
    {
        lua_getglobal(L, qualified.substr(0, dot).c_str());
        if (!lua_istable(L, -1))
        {
            lua_settop(L, 0);
            return false;
        }
        lua_getfield(L, -1, qualified.substr(dot + 1).c_str());
    }
    const bool found = lua_isfunction(L, -1) && !lua_iscfunction(L, -1);
    lua_settop(L, 0);
    return found;
}

std::string evalText(const char* code)
{
    lua_State* L = luaZyr::getState();
    std::string result;
    if (luaL_loadstring(L, code) == 0 && lua_pcall(L, 0, 1, 0) == 0 && lua_isstring(L, -1))
        result = lua_tostring(L, -1);
    lua_settop(L, 0);
    return result;
}

class StartChainTest : public testing::Test
{
protected:
    StartChainTest()
    {
        sTest = this;
        char pattern[] = "/tmp/qor_chain_XXXXXX";
        mRoot = mkdtemp(pattern);
        mOptions.dataFolder = qor_test::dataPath();
        mOptions.homeFolder = mRoot + "/home";
        mOptions.logEverySeconds = 0;
        foundation::mainBundle().info.clear();
        gameserver::Options server;
        server.dataDir = qor_test::dataPath("server");
        EXPECT_TRUE(mServer.start(server));
        gameserver::GameModeOptions game;
        game.ownProfileFile = qor_test::ownProfilePath();
        game.clientDataDir = qor_test::dataPath();
        EXPECT_TRUE(mGameMode.install(mServer, game));
        root::setServerUrlOverride(mServer.baseUrl().c_str());
        app::setGameHooks({root::getServerUrl});
        mPreviousSink = zyr_log::setSink(onLog);
        root::setStepObserver(onStep);
        game::setStepObserver(onStep);
        game::setScriptCallObserver([](const char* table, const char* name) {
            reach(table ? std::string(table) + "." + name : std::string(name));
        });
    }
    ~StartChainTest() override
    {
        game::setScriptCallObserver(nullptr);
        game::setStepObserver(nullptr);
        root::setStepObserver(nullptr);
        zyr_log::setSink(mPreviousSink);
        ::platform::resetCallbacks();
        app::setGameHooks({});
        root::setServerUrlOverride(nullptr);
        mServer.stop();
        fs::remove_all(mRoot);
        sTest = nullptr;
    }

    static void reach(const std::string& step)
    {
        if (sTest)
            sTest->mReached.push_back({step, sTest->mClock.getTicks() / 1000000});
    }

    static void onLog(const char* text, size_t length)
    {
        const std::string record(text, length);
        if (sTest)
            sTest->mLog += record;
        if (record.find("Request star base with action 'proto_gs_api/star_base/owner/enter'") != std::string::npos)
            reach("star base request");
    }

    // From the engine's start on: the event recorders, and the crash log's
    // lines (the slot the analytics centre took at the start).
    static void recordEventsFirst()
    {
        ::platform::setCrashLogMessage([](const char* text) {
            reach(text ? text : "");
            return int32_t(0);
        });
        for (unsigned char id : kRecordedEvents)
        {
            event::unregCallback(id, onEvent);
            event::regCallback(id, onEvent);
        }
    }

    static void onStep(const char* list, const char* step)
    {
        reach(std::string(list) + ": " + step);
        // The profile root and the host subscribe at these steps' predecessors.
        const std::string name = std::string(list) + ": " + step;
        if (name == "restart: main page" || name == "game start: initialised")
            recordEventsFirst();
        // The scene-ready step after the base's start shows where it went.
        if (std::string(step) == "onAfterSceneLoaded")
        {
            const gameAPI::StarBase* base = game::getStarBase();
            if (base && base->isStarted() && base->_getQueue() == int32_t(game_queues::kGameAPI))
                reach("star base in queue 10");
        }
    }

    static void onEvent(unsigned char id, void* data)
    {
        switch (id)
        {
        case EVENT_GS_REQUEST_FINISHED:
        {
            const std::string url = data ? static_cast<GSProtocol::Response*>(data)->url : "";
            for (const char* path : {"owner/enter", "owner/apply_actions"})
                if (url.find(path) != std::string::npos)
                    reach(std::string("answer ") + path);
            break;
        }
        case EVENT_STAR_BASE_LOADED:
            if (gameAPI::protocol::isStarted())
                reach("channel started");
            reach("event 130");
            break;
        case EVENT_LOADING_ENDED:
            reach(data ? "event 76 (1)" : "event 76 (0)");
            break;
        default:
            reach("event " + std::to_string(id));
            break;
        }
        if (id == EVENT_CONFIG_CHECK_FINISHED || id == EVENT_CONFIGS_APPLIED)
            sTest->mConfigsChecked = true;
        if (id == EVENT_CONTENT_REQUEST_COMPLETE)
            sTest->mContentChecked = true;
        if (id == EVENT_CONTENT_DOWNLOADING_COMPLETE)
            sTest->mContentDownloaded = true;
        if (id == EVENT_CONFIG_CHECK_FINISHED || id == EVENT_CONFIGS_APPLIED || id == EVENT_CONTENT_REQUEST_COMPLETE ||
            id == EVENT_CONTENT_DOWNLOADING_COMPLETE)
        {
            if (sTest->mConfigsChecked && sTest->mContentChecked && sTest->mContentDownloaded)
                reach("configs and content checked");
        }
        if (id == EVENT_SCENE_LOADED)
            sTest->mSceneData = data;
    }

    // The steps of the chain that were reached, in the order they were first reached.
    std::vector<std::string> chainReached() const
    {
        std::vector<std::string> out;
        for (const Reached& r : mReached)
        {
            for (const char* step : kChain)
            {
                const std::string alternatives = std::string("|") + step + "|";
                if (alternatives.find("|" + r.step + "|") != std::string::npos &&
                    std::find(out.begin(), out.end(), step) == out.end())
                    out.push_back(step);
            }
        }
        return out;
    }

    std::string trace() const
    {
        std::string out;
        for (const Reached& r : mReached)
            out += "  " + std::to_string(r.ms) + " ms  " + r.step + "\n";
        return out;
    }

    // Turns the game until the last step is reached or 30 virtual seconds pass.
    void runChain(std::function<void()> atEnd)
    {
        qor::QorAppDelegate delegate(mOptions, nullptr);
        uikit::Application application(delegate, mKitClock);
        // The engine's events exist from its start, which waits for the
        // launch's consent chain.
        delegate.scheduleAtFrame(1, recordEventsFirst);
        const uint64_t turnsPerSecond = 60;
        for (uint64_t turn = 1; turn < 30 * turnsPerSecond; ++turn)
        {
            application.scheduleAtTurn(turn, [&] {
                if (mDone)
                    return;
                const std::vector<std::string> reached = chainReached();
                // The scene's move button: the headquarters' move is the first action.
                if (!mMoved && !reached.empty() && reached.back() == "event 131")
                {
                    mMoved = true;
                    mHudBeforeMove = evalText("return HUD.text");
                    mMoveHandled = game::callLuaFunc<bool>("HUD", "onButtonClicked", "move");
                    // Read at once: how many seconds the chain takes after it
                    // waits on the loopback server, not on the virtual clock.
                    mHudAfterMove = evalText("return HUD.text");
                }
                if (reached.size() == std::size(kChain))
                {
                    mDone = true;
                    if (atEnd)
                        atEnd();
                    application.terminate();
                }
            });
        }
        application.run({30 * turnsPerSecond, 30.0});
    }

    std::string mRoot;
    zyr_ios::LaunchOptions mOptions;
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_ios::VirtualRunLoopClock mRunLoopClock{mClock};
    // The consent chain's answers come from the kits' threads: each turn
    // first lets them arrive.
    qor::KitQueueClock mKitClock{mRunLoopClock, 10.0};
    gameserver::GameServer mServer;
    gameserver::GameMode mGameMode;
    zyr_log::Sink mPreviousSink = nullptr;
    std::vector<Reached> mReached;
    std::string mLog;
    bool mDone = false;
    bool mMoved = false;
    bool mConfigsChecked = false;
    bool mContentChecked = false;
    bool mContentDownloaded = false;
    bool mMoveHandled = false;
    std::string mHudBeforeMove;
    std::string mHudAfterMove;
    void* mSceneData = nullptr;
    static inline StartChainTest* sTest = nullptr;
};

TEST_F(StartChainTest, TheOwnBaseComesFromTheServerThroughTheScriptsToItsSceneAndTheFirstBatch)
{
    uint32_t errorsBefore = 0;
    uint32_t errorsAfter = 0;
    bool sceneWithBase = false;
    std::vector<std::string> notScriptFunctions;
    std::string hqAfterDrop;
    bool handlerMade = false;
    std::vector<std::string> missingEvents;
    std::string armyPanel;
    std::vector<std::string> deckSteps;
    std::vector<std::string> offScreenSelectors;
    size_t deckCount = 0;
    runChain([&] {
        sceneWithBase = mSceneData && mSceneData == game::getStarBase();
        // One deck is shown at a time: the space deck hides the main deck's
        // buttons, its own buttons reach its scene by their path, and
        // "deck_main" brings the main deck back. Unknown decks are not taken.
        auto shown = [](const char* name) {
            const UIElement* element = qor::findElementByName(UIElement::getRoot(), name);
            return element ? (element->isVisible() ? "shown" : "hidden") : "missing";
        };
        auto step = [&](const char* button) {
            const bool taken = game::callLuaFunc<bool>("HUD", "onButtonClicked", button);
            deckSteps.push_back(std::string(button) + ": " + (taken ? "taken" : "not taken") + ", move " +
                                shown("move") + ", galaxy " + shown("galaxy") + ", last " +
                                evalText("return tostring(HUD.lastPanel)"));
        };
        // Every deck's selector lies on the screen, where a tap reaches it.
        const std::string deckNames = evalText("return table.concat(HUD.deckOrder, ' ')");
        std::istringstream decks(deckNames);
        for (std::string deck; decks >> deck;)
        {
            const UIElement* selector = qor::findElementByName(UIElement::getRoot(), ("deck_" + deck).c_str());
            Vec2 inflate;
            const Rect area = selector ? selector->getInputRect(inflate) : Rect{};
            if (!selector || area.pos.x < 0 || area.pos.x + area.size.x > UIElement::getRoot()->getSize().x)
                offScreenSelectors.push_back(deck);
        }
        deckCount = std::count(deckNames.begin(), deckNames.end(), ' ') + 1;
        deckSteps.push_back(std::string("start: move ") + shown("move") + ", galaxy " + shown("galaxy"));
        step("deck_space");
        step("deck_space_panel.galaxy");
        step("deck_nowhere");
        step("deck_main");
        armyPanel = evalText("require('ui/ArmyPanel') return table.concat(ArmyPanel.describe(), '\\n')");
        // The move took the headquarters' map object along: selecting and
        // dropping it again leaves the building where it is.
        hqAfterDrop = evalText("local o = MapObject.buildings[1] input_selectObject(o.object) input_unselectObject() "
                               "local c, b = o.object:getGamePosition():getPosition(), o.building:getPosition() "
                               "return c.x .. ',' .. c.y .. ' ' .. b.x .. ',' .. b.y");
        // Every name the host called or may call is a function of its table in our scripts.
        std::vector<std::string> names(std::begin(kListedScriptNames), std::end(kListedScriptNames));
        names.insert(names.end(), game::calledScriptNames().begin(), game::calledScriptNames().end());
        for (const std::string& name : names)
            if (!isScriptFunction(name))
                notScriptFunctions.push_back(name);
        // The scene's handler has a method of our scripts for every game event,
        // and each call writes its journal line to the log.
        GameAPIEventHandler* handler = game::getStarBase() ? game::getStarBase()->getEventHandler() : nullptr;
        handlerMade = handler != nullptr;
        if (handler)
        {
            lua_State* L = luaZyr::getState();
            for (const game::NotifierRow& row : game::kNotifierRows)
            {
                luaZyr::pushRegistryRef(L, handler->getLuaObjectRef());
                lua_getfield(L, -1, row.method);
                if (!lua_isfunction(L, -1) || lua_iscfunction(L, -1))
                    missingEvents.push_back(row.method);
                lua_settop(L, 0);
            }
            handler->onUnitAddedToProduction(12u, 3, 5);
            handler->onCrystalsChange(-20);
        }
        // A failing script call reaches the root's error callback.
        errorsBefore = root::getLuaErrorCount();
        game::callLuaProc(nullptr, "noSuchScriptFunction");
        errorsAfter = root::getLuaErrorCount();
    });
    const std::vector<std::string> reached = chainReached();
    const std::vector<std::string> expected(std::begin(kChain), std::end(kChain));
    ASSERT_EQ(reached, expected) << "last step reached: " << (reached.empty() ? "none" : reached.back()) << "\ntrace:\n"
                                 << trace();
    // The load's progress, when the loader reports one before its end, lies inside the load.
    const auto firstAt = [&](const std::string& step) {
        for (size_t i = 0; i < mReached.size(); ++i)
            if (mReached[i].step == step)
                return i;
        return mReached.size();
    };
    const size_t progress = firstAt("onLoadingProgressChanged");
    if (progress < mReached.size())
    {
        EXPECT_GT(progress, firstAt("luaUnloadUnneededAndLoad")) << trace();
        EXPECT_LT(progress, firstAt("event 76 (0)")) << trace();
    }
    EXPECT_TRUE(sceneWithBase);
    EXPECT_TRUE(notScriptFunctions.empty()) << testing::PrintToString(notScriptFunctions);
    EXPECT_TRUE(handlerMade);
    EXPECT_TRUE(missingEvents.empty()) << testing::PrintToString(missingEvents);
    EXPECT_NE(mLog.find("journal: handler ready\n"), std::string::npos) << mLog;
    EXPECT_NE(mLog.find("journal: onUnitAddedToProduction 12 3 5\n"), std::string::npos) << mLog;
    EXPECT_NE(mLog.find("journal: onCrystalsChange -20 not specified\n"), std::string::npos) << mLog;
    // The HUD lists the owner, the mode and the buildings with their levels and cells.
    // Each with its type's constant, read through the Building table and through the object.
    const std::string kBuildings = "dron_pod [btDronPod 1/1]: level 1 at 32,22\n"
                                   "dron_pod [btDronPod 1/1]: level 1 at 22,40\n"
                                   "dron_pod [btDronPod 1/1]: level 1 at 26,40\n"
                                   "dron_pod [btDronPod 1/1]: level 1 at 39,58\n"
                                   "titan_mine [btTitanMine 2/2]: level 1 at 22,32\n"
                                   "energy_generator [btEnergyGenerator 3/3]: level 1 at 54,38\n"
                                   "atomic_cavalry [btAtomicCavalry 4/4]: level 1 at 42,48\n"
                                   "titan_storage [btTitanStorage 5/5]: level 1 at 30,32\n"
                                   "command_center [btCommandCenter 8/8]: level 1 at 28,48\n"
                                   "star_port [btStarPort 9/9]: level 1 at 10,48\n"
                                   "star_port [btStarPort 9/9]: level 2 at 19,48\n"
                                   "academy [btAcademy 10/10]: level 1 at 34,40\n"
                                   "corporate_hq [btCorporateHQ 15/15]: level 1 at 35,48\n"
                                   "gattling_tower [btGattlingTower 16/16]: level 1 at 38,22\n"
                                   "gattling_tower [btGattlingTower 16/16]: level 1 at 12,59\n"
                                   "wall [btWall 22/22]: level 1 at 38,28\n"
                                   "amplifying_tower [btAmplifyingTower 32/32]: level 1 at 18,60\n"
                                   "tech_facility [btTechCenter 34/34]: level 2 at 32,58\n"
                                   "hero_pad [btHeroPad 35/35]: level 1 at 30,40\n"
                                   "hero_pad [btHeroPad 35/35]: level 1 at 24,59\n"
                                   // The space part the ground base carries: the shuttle, the
                                   // platforms (the last one being built) and what stands on them.
                                   "space_shuttle [btSpaceShuttle 36/36]: level 1 at 72,72\n"
                                   "space_platform [btSpacePlatform 37/37]: level 1 at 22,22\n"
                                   "space_platform [btSpacePlatform 37/37]: level 1 at 32,22\n"
                                   "space_platform [btSpacePlatform 37/37]: level 1 at 42,22\n"
                                   "space_platform [btSpacePlatform 37/37]: level 1 at 32,32\n"
                                   "space_platform [btSpacePlatform 37/37]: level 1 at 22,32\n"
                                   "space_platform [btSpacePlatform 37/37]: level 0 at 42,32\n"
                                   "space_sb_antimatter_generator_tt [btGenerator_TT_am 38/38]: level 1 at 43,23\n"
                                   "space_sb_antimatter_generator_te [btGenerator_TE_am 39/39]: level 1 at 33,33\n"
                                   "space_sb_antimatter_storage [btAntimatterStorage 40/40]: level 1 at 33,23\n"
                                   "space_sb_dron_pod [btSpaceDronPod 44/44]: level 1 at 39,23\n"
                                   "space_sb_dron_pod [btSpaceDronPod 44/44]: level 1 at 39,33\n"
                                   "space_sb_headquarters [btSpaceHeadquarters 46/46]: level 1 at 23,23\n"
                                   "space_sb_tech_facility [btSpaceTechCenter 52/52]: level 1 at 23,33";
    // The player's figures as the sample profile and configs give them; the
    // space part's antimatter storage adds its capacity.
    const std::string kPlayer = "player: Commander  rank 2  exp 40/200  crystals 500\n"
                                "titan 1400/12000  energy 0/2000  antimatter 150/2500\n";
    // Then each mine's map object: the sample mine mines 2 titan a second,
    // twice that while its kept boost runs; the HUD is read just before and
    // just after the move, which refreshes it.
    // Then the garbage with its folded picture variant and decal (the
    // satellite's removal and the after-battle shield count down), the
    // decorations, the shield and the surface.
    auto placed = [](int32_t removing, int32_t shield) {
        return "garbage asteroid1 30 v1 d2: idle\ngarbage satellite3 31 v3 d1: removing " + std::to_string(removing) +
               " s, drone 21\ngarbage ship1 32 v1 d3: idle\ngarbage old_tesla 33 v1 d1: idle\n"
               "garbage phantom_energy 34 v1 d1: idle\ngarbage phantom_dron_pod 35 v1 d1: idle\n"
               "decoration flag_usa 36 at 44,32\ndecoration dec_ancient_idol_1 37 at 48,32\nshield: " +
               std::to_string(shield) +
               " s left of 3600, one_day reload 0\n"
               "surface: landscape_winters, moon owned false";
    };
    EXPECT_EQ(mHudBeforeMove, "owner: player_1\nmode: own\n" + kPlayer +
                                  "headquarters [btHeadquarters 0/0]: level 1 at 22,22\n" + kBuildings +
                                  "\ntitan_mine 3: waiting 150/2000, boost x2 100 s\n"
                                  "energy_generator 7: waiting 300/2000, no boost\n" +
                                  placed(540, 3600));
    EXPECT_EQ(mHudAfterMove, "owner: player_1\nmode: own\n" + kPlayer +
                                 "headquarters [btHeadquarters 0/0]: level 1 at 23,22\n" + kBuildings +
                                 "\ntitan_mine 3: waiting 150/2000, boost x2 100 s\n"
                                 "energy_generator 7: waiting 300/2000, no boost\n" +
                                 placed(540, 3600));
    EXPECT_TRUE(mMoveHandled);
    EXPECT_EQ(deckSteps, (std::vector<std::string>{
                             "start: move shown, galaxy hidden",
                             "deck_space: taken, move hidden, galaxy shown, last deck_space",
                             "deck_space_panel.galaxy: taken, move hidden, galaxy shown, last galaxy",
                             "deck_nowhere: not taken, move hidden, galaxy shown, last deck_nowhere",
                             "deck_main: taken, move shown, galaxy hidden, last deck_main",
                         }));
    EXPECT_GT(deckCount, 14u);
    EXPECT_EQ(offScreenSelectors, std::vector<std::string>{});
    EXPECT_EQ(hqAfterDrop, "23,22 23,22");
    // The scripts let go of the materials they made when their page ended,
    // before the engine stopped.
    for (const char* made : {"'map_tile_", "'map_object_", "'base_object_", "'effect_", "'idle_cloud_"})
        EXPECT_EQ(mLog.find(std::string("forgotten: ") + made), std::string::npos) << made;
    // The army panel of the sample configs: the raider at its researched
    // maximum; every entry of the sample profile is valid (the skipped ones
    // are the unlocks' own tests).
    EXPECT_EQ(armyPanel, "units:\n"
                         "  space_marine: max 2, cost 20 energy, by academy; next max academy 1\n"
                         "  grenadier: max 2, cost 30 energy, by academy; next max none\n"
                         "  raider: max 3, cost 40 energy, by machine_shop; next max none\n"
                         "  helicopter: max 2, cost 60 energy, by heavy_vehicle_factory; next max none\n"
                         "technologies:\n"
                         "  rocket_strike: max 2, cost 100 energy, by tech_facility; next max headquarters 2\n"
                         "  kinetic_armor: max 2, cost 100 energy, by tech_facility; next max none\n"
                         "  fury: max 1, cost 100 energy, by tech_facility; next max none\n"
                         "  earthquake: max 2, cost 100 energy, by tech_facility; next max none");
    size_t skipped = 0;
    for (size_t at = mLog.find("ResearchedUnlocks: the profile's entry"); at != std::string::npos;
         at = mLog.find("ResearchedUnlocks: the profile's entry", at + 1))
        ++skipped;
    EXPECT_EQ(skipped, 0u) << mLog;
    // Every building of the sample base has its level table in the sample
    // buildings config, and its corporation's level its bonuses: no level
    // check of either fails while the base loads and mines.
    EXPECT_EQ(mLog.find("buildings/Building.cpp at line"), std::string::npos) << mLog;
    EXPECT_EQ(mLog.find("CorporationInfo/CorporationInfo.cpp at line"), std::string::npos) << mLog;
    // The headquarters' move, one cell right of (20, 20) in server cells.
    const std::vector<gameserver::TranscriptAction> transcript = mGameMode.transcript();
    // The first player action; the requests the server records stand beside them.
    const auto firstAction =
        std::find_if(transcript.begin(), transcript.end(),
                     [](const gameserver::TranscriptAction& a) { return a.name.find('/') == std::string::npos; });
    ASSERT_NE(firstAction, transcript.end());
    EXPECT_EQ(firstAction->name, "building_set_position");
    EXPECT_EQ(firstAction->args, (std::vector<std::string>{"objUID=i:1", "x=i:21", "y=i:20"}));
    EXPECT_EQ(errorsAfter, errorsBefore + 1);
    EXPECT_NE(mLog.find("noSuchScriptFunction attempt to call a nil value"), std::string::npos) << mLog;
    // The server took the batch, and nothing went wrong on its side.
    EXPECT_GE(mGameMode.batchesAccepted(), 1u);
    EXPECT_EQ(root::getLuaErrorCount(), errorsAfter) << mLog;
}
}  // namespace
