// The game root on the launched game: its start, deferred start, restart
// and stop lists as traced, the events it answers and the Lua-error alert.
#include "ios/app/QorAppDelegate.h"
#include "ios/app/SessionClock.h"
#include "root/Root.h"

#include "affectors/affector_buffer.h"
#include "gameAPI/protocol/image_loader/image_loader.h"
#include "graphics/2d/GameSprite.h"
#include "graphics/2d/Sprite.h"
#include "root/BuildInfo.h"
#include "lua/LuaZyr.h"
#include "pages/BasePage.h"
#include "ui/pages/PageManager.h"

#include "app/GameHooks.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "core/Time.h"
#include "core/Vary.h"
#include "core/file/File.h"
#include "foundation/Device.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "ios/VirtualRunLoopClock.h"
#include "testing/LogCapture.h"
#include "uikit/Alert.h"
#include "uikit/Application.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::vector<std::string> gTrace;

void record(const char* list, const char* step)
{
    gTrace.push_back(std::string(list) + ": " + step);
}

std::vector<std::string> traced(const char* list, const root::StepList& steps)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < steps.count; ++i)
        out.push_back(std::string(list) + ": " + steps.steps[i].name);
    return out;
}

std::vector<std::string> only(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : gTrace)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

class RootTest : public testing::Test
{
protected:
    RootTest()
    {
        char pattern[] = "/tmp/qor_root_XXXXXX";
        mRoot = mkdtemp(pattern);
        fs::create_directories(mRoot + "/bundle/data");
        mOptions.dataFolder = qor_test::dataPath();
        mOptions.homeFolder = mRoot + "/home";
        mOptions.logEverySeconds = 0;
        app::setGameHooks({[] { return "http://127.0.0.1:9/"; }});
        foundation::mainBundle().info.clear();
        gTrace.clear();
        root::setStepObserver(record);
        // Alerts earlier runs left open (a Lua error of a game without its
        // scripts) would hold the root's next one back.
        while (!uikit::openAlerts().empty())
            uikit::openAlerts().front()->press(0);
    }
    ~RootTest() override
    {
        root::setStepObserver(nullptr);
        ::platform::resetCallbacks();
        app::setGameHooks({});
        fs::remove_all(mRoot);
    }

    // Runs the game until the engine has drawn `frames` frames; `during`
    // runs at the top of the third, with the root started.
    int run(uint64_t frames, std::function<void()> during)
    {
        qor::QorAppDelegate delegate(mOptions, nullptr);
        uikit::Application application(delegate, mKitClock);
        delegate.setFrameLimit(frames);
        delegate.scheduleAtFrame(3, std::move(during));
        return application.run({frames + kStartTurns, 0});
    }
    static constexpr uint64_t kStartTurns = 100;

    std::string mRoot;
    zyr_ios::LaunchOptions mOptions;
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_ios::VirtualRunLoopClock mRunLoopClock{mClock};
    // The launch's consent chain answers from the kits' threads; each turn
    // first lets them arrive.
    qor::KitQueueClock mKitClock{mRunLoopClock, 10.0};
    zyr_test::LogCapture mLog;
};

TEST_F(RootTest, StartsAndStopsInItsListedOrderWithTheQueuesAndTheMarker)
{
    bool queues = false;
    bool sprites = false;
    std::string marker;
    ASSERT_EQ(run(3,
                  [&] {
                      // Game sprites go to the effects queue; the affector pools exist.
                      sprites = GameSprite::getDefaultQueue() == 12 && affector_buffer::getCreator(0).hasStorage();
                      queues = true;
                      const std::pair<uint32_t, const char*> kQueues[] = {{9, "VARY_ROOT_QUEUE"},
                                                                          {12, "VARY_GAME_EFFECTS_QUEUE"},
                                                                          {15, "VARY_PARTICLES_QUEUE"},
                                                                          {14, "GAME_ATTACK_LOG_QUEUE"},
                                                                          {16, "VARY_GAME_TOOLS_QUEUE"}};
                      for (const auto& queue : kQueues)
                          queues = queues && vary::hasQueue(queue.first);
                      uint32_t size = 0;
                      uint8_t* data = file::readData(file::stDocuments, "5.0.15_r533.installed", &size);
                      if (data)
                          marker.assign(reinterpret_cast<const char*>(data), size);
                      free(data);
                  }),
              0);
    EXPECT_TRUE(queues);
    EXPECT_TRUE(sprites);
    // The stop gave every pool back, each full.
    for (uint32_t i = 0; i < affector_buffer::getNumCreators(); ++i)
        EXPECT_FALSE(affector_buffer::getCreator(i).hasStorage()) << affector_buffer::getCreator(i).kind;
    EXPECT_EQ(marker, "yay!");
    EXPECT_EQ(only("start: "), traced("start", root::startSteps()));
    EXPECT_EQ(only("stop: "), traced("stop", root::stopSteps()));
    const std::vector<std::string> kStart = {"start: platform hooks",
                                             "start: fonts",
                                             "start: first-run marker",
                                             "start: flags",
                                             "start: config count",
                                             "start: inactivity limit",
                                             "start: update queues",
                                             "start: events",
                                             "start: video ads",
                                             "start: profiler overlay",
                                             "start: asynchronous requests",
                                             "start: music manager",
                                             "start: game sprites",
                                             "start: restart checker",
                                             "start: game account and consent agreements",
                                             "start: developer centre",
                                             "start: performance levels",
                                             "start: analytics parameters",
                                             "start: game analytics",
                                             "start: affector pools",
                                             "start: server-error checker and hot keys",
                                             "start: premium mark"};
    EXPECT_EQ(only("start: "), kStart);
    // The stop comes last.
    ASSERT_FALSE(gTrace.empty());
    EXPECT_EQ(gTrace.back(), "stop: server-error checker and hot keys");
    EXPECT_FALSE(root::isGameStarted());
    EXPECT_EQ(root::getInactivityLimit(), 5);
}

TEST_F(RootTest, InitialLoadingCompleteRunsTheDeferredStartOnceThenTheRestart)
{
    bool startedAfter = false;
    ASSERT_EQ(run(4,
                  [&] {
                      event::fireEvent(EVENT_INITIAL_LOADING_COMPLETE, nullptr);
                      event::fireEvent(EVENT_INITIAL_LOADING_COMPLETE, nullptr);
                      startedAfter = root::isGameStarted();
                  }),
              0);
    EXPECT_TRUE(startedAfter);
    const std::vector<std::string> expected = traced("deferred start", root::deferredStartSteps());
    const std::vector<std::string> restart = traced("restart", root::restartSteps());
    // The engine may fire the event itself before the third frame; the start still runs once.
    EXPECT_EQ(only("deferred start: "), expected);
    EXPECT_EQ(only("restart: "), restart);
    ASSERT_GE(expected.size(), 2u);
    EXPECT_EQ(expected[expected.size() - 2], "deferred start: restart");
    EXPECT_EQ(expected.back(), "deferred start: build-info label");
}

TEST_F(RootTest, TheBuildInfoLabelComesWithTheDeferredStartFollowsResizesAndGoesFirstAtTheStop)
{
    bool built = false;
    bool rebuilt = false;
    bool keptHidden = false;
    bool refreshedOnIdentity = false;
    ASSERT_EQ(run(4,
                  [&] {
                      event::fireEvent(EVENT_INITIAL_LOADING_COMPLETE, nullptr);
                      // Labels are told apart by their serials, which are
                      // never given twice: a new label may take the freed
                      // address of the one it replaces.
                      const auto serialOf = [](const Sprite* label) {
                          return label ? label->getScriptSerial() : uint64_t(0);
                      };
                      Sprite* first = root::getHomeBuildInfoLabel();
                      built = first != nullptr;
                      const uint64_t firstSerial = serialOf(first);
                      root::setHomeBuildInfoVisible(false);
                      event::fireEvent(EVENT_SCREEN_RESIZED, nullptr);
                      Sprite* second = root::getHomeBuildInfoLabel();
                      const uint64_t secondSerial = serialOf(second);
                      rebuilt = second && secondSerial != firstSerial && !luaZyr::ScriptLife::isLive(firstSerial);
                      keptHidden = second && !second->isVisible();
                      event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
                      refreshedOnIdentity = serialOf(root::getHomeBuildInfoLabel()) != secondSerial;
                  }),
              0);
    EXPECT_TRUE(built);
    EXPECT_TRUE(rebuilt);
    EXPECT_TRUE(keptHidden);
    EXPECT_TRUE(refreshedOnIdentity);
    EXPECT_EQ(root::getHomeBuildInfoLabel(), nullptr);
    const std::vector<std::string> stop = only("stop: ");
    ASSERT_FALSE(stop.empty());
    EXPECT_EQ(stop.front(), "stop: build-info label");
}

TEST_F(RootTest, TheDeferredStartStartsTheImageLoaderAfterTheBigRequestCacheAndTheStopEndsItAfterTheScripts)
{
    bool started = false;
    bool folder = false;
    ASSERT_EQ(run(4,
                  [&] {
                      event::fireEvent(EVENT_INITIAL_LOADING_COMPLETE, nullptr);
                      started = image_loader::isInited();
                      folder = file::isDirectory(file::stDocuments, "ild");
                  }),
              0);
    EXPECT_TRUE(started);
    EXPECT_TRUE(folder);
    EXPECT_FALSE(image_loader::isInited());
    auto position = [](const std::string& step) {
        for (size_t i = 0; i < gTrace.size(); ++i)
            if (gTrace[i] == step)
                return int(i);
        return -1;
    };
    const int bigRequests = position("deferred start: big request cache");
    ASSERT_GE(bigRequests, 0);
    EXPECT_EQ(position("deferred start: news"), bigRequests + 1);
    EXPECT_EQ(position("deferred start: image loader"), bigRequests + 2);
    const int stop = position("stop: image loader");
    EXPECT_GT(stop, position("stop: Lua state"));
    EXPECT_LT(stop, position("stop: events"));
}

TEST_F(RootTest, AMemoryWarningIsOnlyLogged)
{
    ASSERT_EQ(run(3, [&] { event::fireEvent(EVENT_MEMORY_WARNING, nullptr); }), 0);
    EXPECT_EQ(mLog.count("!!!MEMORY WARNING DETECTED!!!"), 1);
}

std::vector<std::string> gObservedLuaErrors;

TEST_F(RootTest, LuaErrorsAreCountedAndShownOneAlertAtATime)
{
    gObservedLuaErrors.clear();
    root::setLuaErrorObserver([](const char* message) { gObservedLuaErrors.push_back(message); });
    std::vector<std::string> shown;
    uint32_t counted = 0;
    size_t afterDismiss = 0;
    ASSERT_EQ(run(3,
                  [&] {
                      const uint32_t before = root::getLuaErrorCount();
                      const size_t open = uikit::openAlerts().size();
                      root::onLuaError("first");
                      root::onLuaError("second");
                      counted = root::getLuaErrorCount() - before;
                      for (size_t i = open; i < uikit::openAlerts().size(); ++i)
                          shown.push_back(uikit::openAlerts()[i]->title() + "/" + uikit::openAlerts()[i]->message());
                      if (uikit::openAlerts().size() > open)
                          uikit::openAlerts().back()->press(0);
                      root::onLuaError("third");
                      afterDismiss = uikit::openAlerts().size() - open;
                      if (afterDismiss)
                          uikit::openAlerts().back()->press(0);
                  }),
              0);
    root::setLuaErrorObserver(nullptr);
    EXPECT_EQ(counted, 2u);
    EXPECT_EQ(shown, std::vector<std::string>{"Lua error/first"});
    EXPECT_EQ(afterDismiss, 1u);
    // The observer hears every error, also those an open alert leaves unshown.
    EXPECT_EQ(gObservedLuaErrors, (std::vector<std::string>{"first", "second", "third"}));
}

TEST(RootServerUrl, TheOverrideWinsElseTheHostOfTheCountry)
{
    struct Case
    {
        const char* overrideUrl;
        const char* country;
        const char* expected;
    };
    const Case kCases[] = {
        {"http://127.0.0.1:8080", "RU", "http://127.0.0.1:8080"},
        {"", "RU", "https://proxy.example.test"},
        {"", "ru", "https://proxy.example.test"},
        {"", "us", "https://main.example.test"},
        {"", "", "https://main.example.test"},
        {"", "rus", "https://main.example.test"},
    };
    static const char* sCountry = "";
    ::platform::setGetClientInfo([](int32_t kind, char* buffer, uint32_t size) {
        snprintf(buffer, size, "%s", kind == 8 ? sCountry : "");
        return true;
    });
    // An unset host gives no address rather than a made-up one.
    root::setServerHosts("", "");
    sCountry = "us";
    EXPECT_STREQ(root::getServerUrl(), "");
    root::setServerHosts("main.example.test", "proxy.example.test");
    for (const Case& c : kCases)
    {
        sCountry = c.country;
        root::setServerUrlOverride(c.overrideUrl);
        EXPECT_STREQ(root::getServerUrl(), c.expected) << c.overrideUrl << " " << c.country;
    }
    root::setServerUrlOverride(nullptr);
    ::platform::resetCallbacks();
}
}  // namespace

namespace
{
TEST_F(RootTest, AnAssertionIsShownUnderItsTitleWithTheLuaStack)
{
    std::string title;
    std::string text;
    ASSERT_EQ(run(3,
                  [&] {
                      const size_t open = uikit::openAlerts().size();
                      ::platform::onAssertion("a.cpp", 12, "p != 0", "stack");
                      if (uikit::openAlerts().size() == open + 1)
                      {
                          title = uikit::openAlerts().back()->title();
                          text = uikit::openAlerts().back()->message();
                          uikit::openAlerts().back()->press(0);
                      }
                  }),
              0);
    EXPECT_EQ(title, "Assertion fault");
    EXPECT_EQ(text, "file a.cpp at line 12 with expresion 'p != 0'...\n Lua: 'stack'.\n");
}
}  // namespace

namespace
{
std::vector<std::string> gCrashLines;

TEST_F(RootTest, TheRestartReopensTheHudsMainPageOnANewPageManagerAndProfileRoot)
{
    gCrashLines.clear();
    std::string firstPage;
    std::string secondPage;
    std::string markerAfter;
    std::vector<std::string> linesAtRestart;
    qor::QorAppDelegate delegate(mOptions, nullptr);
    uikit::Application application(delegate, mKitClock);
    delegate.setFrameLimit(8);
    // After the analytics centre has taken the crash-log slot at the start.
    delegate.scheduleAtFrame(1, [] {
        ::platform::setCrashLogMessage([](const char* text) {
            gCrashLines.push_back(text);
            return int32_t(0);
        });
    });
    delegate.scheduleAtFrame(3, [] { event::fireEvent(EVENT_INITIAL_LOADING_COMPLETE, nullptr); });
    delegate.scheduleAtFrame(5, [&] {
        const auto* page = dynamic_cast<const BasePage*>(page_manager::getCurrentPage());
        firstPage = page ? page->getName() + "/" + page->getPageName().c_str() : "none";
        luaL_dostring(luaZyr::getState(), "restartMarker = 'old'");
        linesAtRestart = gCrashLines;
        root::restartGame();
    });
    delegate.scheduleAtFrame(7, [&] {
        const auto* page = dynamic_cast<const BasePage*>(page_manager::getCurrentPage());
        secondPage = page ? page->getName() + "/" + page->getPageName().c_str() : "none";
        lua_State* L = luaZyr::getState();
        if (L)
        {
            lua_getglobal(L, "restartMarker");
            markerAfter = lua_isnil(L, -1) ? "nil" : "kept";
            lua_settop(L, 0);
        }
    });
    ASSERT_EQ(application.run({8 + kStartTurns, 0}), 0);
    EXPECT_EQ(delegate.framesShown(), 8u);
    EXPECT_EQ(firstPage, "GUIPage/HUD");
    EXPECT_EQ(secondPage, "GUIPage/HUD");
    EXPECT_EQ(markerAfter, "nil");
    EXPECT_EQ(linesAtRestart, std::vector<std::string>{"show page: HUD"});
    ASSERT_GE(gCrashLines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(gCrashLines.begin(), gCrashLines.begin() + 3),
              (std::vector<std::string>{"show page: HUD", "return to page: none", "show page: HUD"}));
    // Both sessions made their own page manager and profile root before the page.
    const std::vector<std::string> restart = traced("restart", root::restartSteps());
    std::vector<std::string> twice = restart;
    twice.insert(twice.end(), restart.begin(), restart.end());
    EXPECT_EQ(only("restart: "), twice);
    const std::vector<std::string> kRestart = {"restart: space re-entry", "restart: alert shown",
                                               "restart: page manager",   "restart: profile root",
                                               "restart: account switch", "restart: main page"};
    EXPECT_EQ(restart, kRestart);
}
}  // namespace

namespace
{
TEST(RootConfigCount, AnotherNumberOfConfigsStopsTheStart)
{
    const root::StepList steps = root::startSteps();
    const root::Step* check = nullptr;
    for (uint32_t i = 0; i < steps.count; ++i)
        if (std::string(steps.steps[i].name) == "config count")
            check = &steps.steps[i];
    ASSERT_NE(check, nullptr);
    // Without the engine the config table is empty.
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            check->run();
        },
        "config::getNum\\(\\) == numConfigs");
}
}  // namespace

namespace
{
TEST_F(RootTest, TheFontsCopiedAtBuildTimeLoadUnderTheirNamesAndOnlyTheMissingOnesAreLogged)
{
    ASSERT_EQ(run(3, [] {}), 0);
    for (const char* present : {"japan", "chinese", "korean", "default_add", "Bender", "Arial-BoldMT", "farsi"})
        EXPECT_EQ(mLog.count(std::string("font '") + present + "'"), 0) << present;
    for (const char* file :
         {"japan.ttf", "chinese.ttf", "korean.otf", "default.ttf", "Bender.otf", "Arial-Bold.ttf", "farsi-bold.ttf"})
        EXPECT_TRUE(fs::exists(fs::path(qor_test::dataPath()) / "fonts" / file)) << file;
}
}  // namespace
