/*
 * Tests the engine's start, stop, loading chain, input and allocation failures by running the app
 * functions against fake platform slots. The fakes, a step observer and event handlers append
 * lines to one trace, so a test can compare the order of calls that come from different sources.
 * The main fixture prepares parameters, hooks and a virtual clock but leaves the start to the
 * test, and stops an engine that is still running afterwards. Shutdown empties the platform table,
 * so tests that need the slots in a second run install them again. Cases that end the process or
 * could hang run in a child process.
 */
#include "app/App.h"

#include "app/AppModules.h"
#include "app/GameHooks.h"
#include "app/InputEvent.h"
#include "core/ClockSource.h"
#include "core/CriticalSection.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "core/Task.h"
#include "core/Vary.h"
#include "graphics/render/Render.h"
#include "testing/EngineTestParams.h"
#include "testing/InChildProcess.h"
#include "testing/LogCapture.h"
#include "tools/texture_cache/TextureCache.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// What the fake platform slots, the step observer and the event handlers
// saw, in order.
std::vector<std::string> gTrace;
// What the game hook answers when app::fetchServerUrl asks; null plays a game without an address.
const char* gServerUrlAnswer = nullptr;

// Gives lines such as "event 0 game_exit []": the brackets make an empty parameter text visible.
// The texts are joined into a std::string, so none may be null.
int32_t fakeLogEvent(int32_t kind, const char* name, const char* parameters)
{
    gTrace.push_back("event " + std::to_string(kind) + " " + name + " [" + parameters + "]");
    return 0;
}
int32_t fakeSetCustomParam(int32_t kind, const char* name, const char* value)
{
    gTrace.push_back("param " + std::to_string(kind) + " " + name + "=" + value);
    return 0;
}
// The progress is a number carried in the pointer itself, never an address to read: event data 7
// gives "progress 7".
void fakeProgress(void* value)
{
    gTrace.push_back("progress " + std::to_string(reinterpret_cast<uintptr_t>(value)));
}
// The word "slot" keeps this line apart from "fired 5", the event that announces the same moment
// on the bus.
void fakeLoadingComplete()
{
    gTrace.push_back("slot loading complete");
}
void fakeHideSplash()
{
    gTrace.push_back("slot hide splash");
}
// The first word lets traceWith separate the two directions when one trace holds both.
void traceStep(bool starting, const char* name)
{
    gTrace.push_back(std::string(starting ? "start " : "stop ") + name);
}
void traceEvent(unsigned char id, void*)
{
    gTrace.push_back("fired " + std::to_string(id));
}
// Reads the variable at the time of the call, so a changed answer counts from the next init on.
const char* answerServerUrl()
{
    return gServerUrlAnswer;
}

// Every client-information text, so that the game-server protocol starts.
bool fakeClientInfo(int32_t, char* buffer, uint32_t size)
{
    snprintf(buffer, size, "test");
    return true;
}

// SetUp calls it for the first run. A test calls it again after app::shutdown, whose "platform
// table" step has cleared these slots.
void installPlatform()
{
    platform::setGetClientInfo(fakeClientInfo);
    platform::setAnalyticsLogEvent(fakeLogEvent);
    platform::setAnalyticsSetCustomParam(fakeSetCustomParam);
    platform::setOnInitialLoadingProgress(fakeProgress);
    platform::setOnInitialLoadingComplete(fakeLoadingComplete);
    platform::setHideSplashScreen(fakeHideSplash);
}

// Searching backwards from position 0 can only match at the start of a line, which makes this a
// prefix test. The lines keep the order in which they were traced.
std::vector<std::string> traceWith(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : gTrace)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

// Compares whole lines, so "fired 15" does not count as "fired 5".
int countOf(const std::string& line)
{
    int n = 0;
    for (const std::string& l : gTrace)
        n += l == line ? 1 : 0;
    return n;
}

// The engine is prepared here but not started: each test calls app::init or start() itself and can
// change parameters or hooks before that.
class AppTest : public testing::Test
{
protected:
    // The parameter fields are written after initDefaultParams, which wipes the whole block. The
    // data path comes after useStorageRoots, so this value is the one that holds.
    void SetUp() override
    {
        gTrace.clear();
        // The identity event starts a config check: it must stay on loopback,
        // where nothing listens on the discard port.
        gServerUrlAnswer = "http://127.0.0.1:9/";
        app::setGameHooks({answerServerUrl});
        app::initDefaultParams(mParams);
        zyr_test::useStorageRoots(mParams, zyr_test::processStorageRoot());
        mParams.renderApi = 1;
        // Both scales differ from the default 1, so a scale that is not applied shows up: the
        // renderer must get 1 / 2.0 = 0.5, and touch positions must be halved.
        mParams.uiScale = 2.0f;
        mParams.touchScale = 0.5f;
        app::setParamText(mParams.dataPath, "/srv/qor/data");
        installPlatform();
    }

    // A run number other than 0 means the test left the engine running. Without this check, a test
    // that has already stopped it would hit the fatal check in shutdown.
    void TearDown() override
    {
        if (app::getInitCount() != 0)
            app::shutdown();
        // The observer, the hooks and the allocator are process-wide and would otherwise carry
        // over into the next test.
        app::setStepObserver(nullptr);
        app::setGameHooks({});
        zyr_memory::setAllocator(nullptr);
    }

    // The handler can only be registered after init, because one of init's steps enables the bus.
    // Shutdown clears the bus, so every run that wants event 5 traced goes through here again.
    void start()
    {
        app::init(mParams);
        event::regCallback(EVENT_INITIAL_LOADING_COMPLETE, traceEvent, true);
    }

    // Drives the loading chain to its last event. With no archive to report
    // the content check answers 33 at once and its empty run 35.
    void runChainTo35()
    {
        // The order matters: onEvent listens for 30 only once it has handled 116, so a 30 fired
        // first would be lost.
        event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
        event::fireEvent(EVENT_CONFIG_CHECK_FINISHED, nullptr);
    }

    // Must stay declared before mScopedClock, which is built from it; members are destroyed in
    // reverse, so the clock outlives its user. Time moves by what a test advances, which makes the
    // time rank predictable.
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_test::LogCapture mLog;
    app::InitParams mParams;
};

// Compares with the first number instead of 1, since earlier tests in this process may already
// have raised the counter, which is never set back.
TEST_F(AppTest, RunNumberCountsRunsAndIsZeroWhileStopped)
{
    app::init(mParams);
    const uint32_t first = app::getInitCount();
    EXPECT_GE(first, 1u);
    app::shutdown();
    EXPECT_EQ(app::getInitCount(), 0u);
    app::init(mParams);
    EXPECT_EQ(app::getInitCount(), first + 1);
}

// The parent cannot see the child's variables, so the verdict travels as the exit code: 0 when the
// numbers read 1, 0 and 2. std::_Exit leaves at once, without running static destructors.
TEST(AppFreshProcessTest, TheFirstRunIsNumberOneAndTheSecondTwo)
{
    // A child process starts with no earlier runs.
    EXPECT_EXIT(
        {
            app::InitParams params;
            app::initDefaultParams(params);
            params.renderApi = 1;
            app::init(params);
            const uint32_t a = app::getInitCount();
            app::shutdown();
            const uint32_t b = app::getInitCount();
            app::init(params);
            const uint32_t c = app::getInitCount();
            app::shutdown();
            std::_Exit(a == 1 && b == 0 && c == 2 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(AppTest, GreetsAndTakesLeaveAtInfoLevel)
{
    app::init(mParams);
    app::shutdown();
    for (const char* text : {"Hello world!\n", "Shutdowning...\n", "Good bye...\n"})
    {
        int found = 0;
        for (const std::string& record : mLog.records())
            if (record.find(text) != std::string::npos)
            {
                ++found;
                // The test takes a leading '>' as the mark of an info record.
                EXPECT_EQ(record[0], '>') << record;
            }
        // A text that is missing fails here just as one logged twice does.
        EXPECT_EQ(found, 1) << text;
    }
}

// EXPECT_DEATH matches its pattern against the child's standard error, so the log is sent there
// inside the dying process. The patterns are the conditions written in the fatal checks of
// app::init and app::shutdown.
TEST(AppDeathTest, InitTwiceOrShutdownFirstIsFatal)
{
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            app::InitParams params;
            app::initDefaultParams(params);
            params.renderApi = 1;
            app::init(params);
            app::init(params);
        },
        "gIsInited == false");
    // No run is open, so the first check of shutdown ends the process before any module is
    // touched.
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            app::shutdown();
        },
        "gIsInited == true");
}

// Spells out both tables of AppModules.cpp row by row: whoever adds, moves or removes a module
// must change the list here too. traceWith leaves out the analytics lines that the same run writes
// into the trace.
TEST_F(AppTest, ModulesStartAndStopInTheirOwnOrders)
{
    app::setStepObserver(traceStep);
    app::init(mParams);
    EXPECT_EQ(traceWith("start "), (std::vector<std::string>{"start prerequisites",
                                                             "start game-server address",
                                                             "start time",
                                                             "start file storages",
                                                             "start update queues",
                                                             "start app queue",
                                                             "start event bus",
                                                             "start tasks",
                                                             "start property lists",
                                                             "start fonts",
                                                             "start renderer",
                                                             "start text sheet",
                                                             "start debug drawing",
                                                             "start localisation",
                                                             "start sound manager",
                                                             "start sound loaders",
                                                             "start music",
                                                             "start game-sound types",
                                                             "start download streams",
                                                             "start game-server protocol",
                                                             "start account",
                                                             "start downloadable content",
                                                             "start notifications",
                                                             "start resource loader",
                                                             "start page manager",
                                                             "start UI root",
                                                             "start advertising glue",
                                                             "start game services",
                                                             "start purchases",
                                                             "start configs",
                                                             "start texture cache",
                                                             "start Lua host"}));
    app::shutdown();
    EXPECT_EQ(traceWith("stop "), (std::vector<std::string>{"stop page manager",
                                                            "stop Lua host",
                                                            "stop UI root",
                                                            "stop configs",
                                                            "stop purchases",
                                                            "stop game services",
                                                            "stop advertising glue",
                                                            "stop notifications",
                                                            "stop account",
                                                            "stop game-server protocol",
                                                            "stop download streams",
                                                            "stop downloadable content",
                                                            "stop resource loader",
                                                            "stop game sounds",
                                                            "stop music",
                                                            "stop sound loaders",
                                                            "stop sound manager",
                                                            "stop debug drawing",
                                                            "stop text sheet",
                                                            "stop renderer",
                                                            "stop fonts",
                                                            "stop update queues",
                                                            "stop file storages",
                                                            "stop localisation",
                                                            "stop texture cache",
                                                            "stop property lists",
                                                            "stop event bus",
                                                            "stop platform table",
                                                            "stop time",
                                                            "stop prerequisites",
                                                            "stop tasks"}));
}

TEST_F(AppTest, TheRendererRunsWithTheReciprocalUiScaleAndDrawsFramesUntilShutdown)
{
    app::draw();  // no renderer yet: nothing happens
    app::init(mParams);
    ASSERT_NE(Render::get(), nullptr);
    EXPECT_FLOAT_EQ(Render::get()->getScale(), 0.5f);

    // The debug-draw pass (3D phase, then 2D) runs between the scene and the frame end.
    for (EventId id : {EVENT_FRAME_BEGIN, EVENT_DEBUG_DRAW_FIRST, EVENT_DEBUG_DRAW, EVENT_FRAME_END})
        event::regCallback(id, traceEvent);
    // Drops what init traced, so that the comparison covers one frame and nothing else.
    gTrace.clear();
    app::draw();
    // Events 11 and 12 enclose the frame. Between them 22 comes before 21, so the order is not
    // that of the numbers.
    EXPECT_EQ(gTrace, (std::vector<std::string>{"fired 11", "fired 22", "fired 21", "fired 12"}));
    app::shutdown();
    EXPECT_EQ(Render::get(), nullptr);
}

// Render::init answers false, and the check in startRenderer ends the process instead of letting
// the later steps run without a renderer. The pattern is the name of the variable it checks.
TEST(AppDeathTest, ARendererThatDoesNotStartIsFatal)
{
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            app::InitParams params;
            app::initDefaultParams(params);  // render API -1: no back end
            app::init(params);
        },
        "renderInit");
}

TEST_F(AppTest, ARunHasQueueZeroTheBusAndTasksAndShutdownTakesThemDown)
{
    app::init(mParams);
    ASSERT_TRUE(VaryManager::hasDefaultManager());
    EXPECT_TRUE(vary::hasQueue(vary::kAppQueue));
    EXPECT_TRUE(event::isEnabled());
    EXPECT_TRUE(task::isInitialized());
    EXPECT_STREQ(app::getServerUrl(), "http://127.0.0.1:9/");
    EXPECT_STREQ(app::getInitParams().dataPath, "/srv/qor/data");
    EXPECT_EQ(app::getInitParams().touchScale, 0.5f);

    // Queue 0 holds 24 objects; the task poll, the sound manager, the
    // music's and the game sounds' steps, the download streams', the
    // game-server protocol's and the page manager's updates and the UI root's
    // deletion flush take eight.
    struct Idle : Vary
    {
        // True keeps an object in its queue; false takes it out after the update, which is how the
        // loading announcement runs just once.
        bool update(float) override { return true; }
    } idle[24];
    int added = 0;
    for (Idle& object : idle)
        added += vary::add(&object, vary::kAppQueue) ? 1 : 0;
    // 24 places less the eight taken leave 16, so the last eight adds are refused. A module that
    // begins or ceases to use queue 0 changes this number.
    EXPECT_EQ(added, 16);

    // Done here and not left to TearDown, because the queue still holds pointers to the idle
    // objects of this stack frame.
    app::shutdown();
    EXPECT_FALSE(VaryManager::hasDefaultManager());
    EXPECT_FALSE(event::isEnabled());
    EXPECT_FALSE(task::isInitialized());
    // The platform table is reset: the analytics slot is empty again.
    EXPECT_FALSE(platform::isInstalled(platform::slAnalyticsLogEvent));
}

// Covers two ways to have no address: no hook at all, and a hook that answers null. Either way
// init succeeds and the address reads as an empty text.
TEST_F(AppTest, WithoutAGameHookTheServerAddressIsEmpty)
{
    app::setGameHooks({});
    app::init(mParams);
    EXPECT_STREQ(app::getServerUrl(), "");
    EXPECT_TRUE(mLog.contains("No game-server address"));
    app::shutdown();

    gServerUrlAnswer = nullptr;
    app::setGameHooks({answerServerUrl});
    // The shutdown above cleared the slots, among them the client information that the game-server
    // protocol needs to start.
    installPlatform();
    app::init(mParams);
    EXPECT_STREQ(app::getServerUrl(), "");
}

TEST_F(AppTest, AnalyticsTellStartAndExit)
{
    app::init(mParams);
    const std::string version = app::getAppVersion();
    EXPECT_FALSE(version.empty());
    // The account then starts without an id and reports its empty one.
    EXPECT_EQ(gTrace, (std::vector<std::string>{"param 0 zyr_env=ios", "param 0 zyr_app_version=" + version,
                                                "event 0 game_start_native []",
                                                "param 0 zyr_account_id=", "param 4 zyr_account_id="}));
    gTrace.clear();
    app::shutdown();
    // The exact match also demands that no module sends analytics of its own while it stops. The
    // event has to go out before the stop steps, one of which empties the analytics slot.
    EXPECT_EQ(gTrace, (std::vector<std::string>{"event 0 game_exit []"}));
}

TEST_F(AppTest, ShutdownAnnouncesItselfBeforeAnyModuleStops)
{
    app::init(mParams);
    // Set after init, so the trace holds no start steps.
    app::setStepObserver(traceStep);
    event::regCallback(EVENT_ENGINE_SHUTDOWN, traceEvent);
    gTrace.clear();
    app::shutdown();
    // An assertion, because the lines below index the trace and would read past the end of a
    // shorter one.
    ASSERT_GE(gTrace.size(), 3u);
    EXPECT_EQ(gTrace[0], "event 0 game_exit []");
    // Event 15 goes out while all modules are still up, so its listeners can still use them.
    EXPECT_EQ(gTrace[1], "fired 15");
    EXPECT_EQ(gTrace[2], "stop page manager");
}

TEST_F(AppTest, TheLoadingChainAnnouncesOnTheNextQueueUpdate)
{
    start();
    // 12345 ms divided by 100 and cut to a whole number gives the 123 expected in the time rank
    // below.
    mClock.advanceMs(12345);
    zyr_test::AssertCapture asserts;
    // This first identity takes onEvent off event 116, so the one that runChainTo35 fires no
    // longer reaches the chain.
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    // A second identity in the same run must not restart the chain (it
    // would register twice, which the bus reports).
    runChainTo35();
    EXPECT_EQ(asserts.count(), 0u);
    // Event 35 has only put the announcing object into queue 0; the flag and event 5 wait for that
    // queue's next update.
    EXPECT_EQ(countOf("fired 5"), 0);
    EXPECT_FALSE(app::isInitialLoadingComplete());

    // Progress after the downloads finished is no longer forwarded.
    event::fireEvent(EVENT_CONTENT_DOWNLOAD_PROGRESS, reinterpret_cast<void*>(uintptr_t(7)));
    EXPECT_EQ(countOf("progress 7"), 0);

    // Below the queue's minimum step queue 0 does not run.
    app::update(0.005f);
    EXPECT_EQ(countOf("fired 5"), 0);

    // From here the trace shows just the announcement: analytics first, then event 5, then the two
    // platform slots, in the order of app::onInitialLoadingComplete.
    gTrace.clear();
    app::update(0.02f);
    EXPECT_TRUE(app::isInitialLoadingComplete());
    EXPECT_EQ(gTrace, (std::vector<std::string>{"event 0 initial_loading_complete [time_rank|123]", "fired 5",
                                                "slot loading complete", "slot hide splash"}));
    // The announcing object answered false and has left the queue, so another update must not
    // repeat event 5.
    app::update(0.02f);
    EXPECT_EQ(countOf("fired 5"), 1);
}

// After start the chain listens for 116 alone, so 33, 34 and 35 find no handler of it. The update
// of 0.05 s is long enough for queue 0 to run and would bring out an announcement queued by
// mistake.
TEST_F(AppTest, ChainEventsOutOfTurnDoNothing)
{
    start();
    event::fireEvent(EVENT_CONTENT_REQUEST_COMPLETE, nullptr);
    event::fireEvent(EVENT_CONTENT_DOWNLOAD_PROGRESS, reinterpret_cast<void*>(uintptr_t(9)));
    event::fireEvent(EVENT_CONTENT_DOWNLOADING_COMPLETE, nullptr);
    app::update(0.05f);
    EXPECT_EQ(countOf("progress 9"), 0);
    EXPECT_EQ(countOf("fired 5"), 0);
    EXPECT_FALSE(app::isInitialLoadingComplete());
}

TEST_F(AppTest, AFullQueueZeroStillGetsTheLoadingAnnounced)
{
    start();
    struct Idle : Vary
    {
        bool update(float) override { return true; }
    } idle[24];
    // The results are ignored on purpose: the first 16 objects take the free places, the rest are
    // refused, and the queue is full.
    for (Idle& object : idle)
        vary::add(&object, vary::kAppQueue);
    // With no place left for the announcing object, the announcement is made inside this call.
    // That is why the checks below need no update.
    runChainTo35();
    EXPECT_EQ(countOf("fired 5"), 1);
    EXPECT_TRUE(app::isInitialLoadingComplete());
    // The single error is the one about the full queue; the refused idle objects must not log
    // errors.
    EXPECT_EQ(mLog.count("[!!!ERROR!!!]"), 1);
    app::shutdown();
}

// A restart works because shutdown takes onEvent off every id of the chain and init registers it
// for the first one again.
TEST_F(AppTest, APendingAnnouncementDiesWithTheRunAndANewRunLoadsAgain)
{
    start();
    runChainTo35();
    app::shutdown();  // the caller sits in queue 0 and goes with it
    EXPECT_EQ(countOf("fired 5"), 0);
    EXPECT_FALSE(app::isInitialLoadingComplete());

    installPlatform();
    start();
    runChainTo35();
    app::update(0.02f);
    // The trace was not cleared between the runs, so one "fired 5" shows that the second run
    // announced itself and the first never did.
    EXPECT_EQ(countOf("fired 5"), 1);
}

// One row gives the counts the platform sends and those the listeners must see. A count of 15 is
// cut to the array size 10, and -4 becomes 0.
struct TouchCase
{
    int32_t count;
    int32_t allCount;
    int32_t scaledCount;     // entries expected scaled in the first lists
    int32_t scaledAllCount;  // and in the "all" lists
};

// Used only to tell whether a delivery took place and at which address. The record is a local of
// app::onTouches and is gone after the call, so the handler copies its contents into gSeenTouches.
InputEvent* gLastTouches = nullptr;
InputEvent gSeenTouches;
void captureTouches(unsigned char, void* data)
{
    gLastTouches = static_cast<InputEvent*>(data);
    gSeenTouches = *gLastTouches;
}

TEST_F(AppTest, TouchesAreScaledToDesignUnitsWithinTheirCounts)
{
    start();
    event::regCallback(EVENT_TOUCHES, captureTouches);
    const TouchCase cases[] = {
        {0, 0, 0, 0},                                       // forwarded unscaled
        {3, 1, 3, 1},  {10, 10, 10, 10}, {15, 99, 10, 10},  // counts past the arrays are clamped
        {-4, 2, 0, 2},
    };
    for (const TouchCase& c : cases)
    {
        InputEvent touches;
        touches.type = InputEvent::itMoved;
        // Fills every place, even past the counts, so that the entries beyond a count can be
        // checked as untouched. The factors 10, 20, 30 and 40 differ per list, which would expose
        // a mix-up between lists.
        for (int32_t i = 0; i < InputEvent::kMaxTouches; ++i)
        {
            touches.positions[i] = {float(10 * i), 4.0f};
            touches.previousPositions[i] = {2.0f, float(20 * i)};
            touches.allPositions[i] = {float(30 * i), 8.0f};
            touches.allPreviousPositions[i] = {6.0f, float(40 * i)};
        }
        touches.count = c.count;
        touches.allCount = c.allCount;
        touches.wheelPosition = {100.0f, 200.0f};
        touches.wheelDelta = {3.0f, -3.0f};
        const InputEvent original = touches;
        gLastTouches = nullptr;

        app::onTouches(touches);

        ASSERT_NE(gLastTouches, nullptr);
        // The listeners must get a copy: scaling in place would change the caller's record and
        // scale it again if it were sent twice.
        EXPECT_NE(gLastTouches, &touches);
        const InputEvent& seen = gSeenTouches;
        EXPECT_EQ(seen.type, InputEvent::itMoved);
        EXPECT_EQ(seen.count, c.scaledCount) << c.count;
        EXPECT_EQ(seen.allCount, c.scaledAllCount) << c.allCount;
        for (int32_t i = 0; i < InputEvent::kMaxTouches; ++i)
        {
            // With a count of 3, entry 2 goes from (20, 4) to (10, 2), while entry 3 stays at (30,
            // 4).
            const float f = i < c.scaledCount ? 0.5f : 1.0f;
            const float g = i < c.scaledAllCount ? 0.5f : 1.0f;
            EXPECT_EQ(seen.positions[i], original.positions[i] * f) << c.count << " " << i;
            EXPECT_EQ(seen.previousPositions[i], original.previousPositions[i] * f) << c.count << " " << i;
            EXPECT_EQ(seen.allPositions[i], original.allPositions[i] * g) << c.allCount << " " << i;
            EXPECT_EQ(seen.allPreviousPositions[i], original.allPreviousPositions[i] * g) << c.allCount;
        }
        // The wheel values are passed on as they came, although the touch scale is 0.5.
        EXPECT_EQ(seen.wheelPosition, original.wheelPosition);
        EXPECT_EQ(seen.wheelDelta, original.wheelDelta);
        EXPECT_EQ(touches.positions[1], original.positions[1]);  // the caller's record is left alone
    }
}

// A copy made during the delivery: app::inputKeys() then refers to a local of app::onTouches and
// afterwards to the empty keys again.
InputKeys gKeysSeen;
void captureKeys(unsigned char, void* data)
{
    gSeenTouches = *static_cast<InputEvent*>(data);
    gKeysSeen = app::inputKeys();
}

TEST_F(AppTest, InputRecordKeepsItsLayoutAndKeysTravelBesideIt)
{
    // The record is 356 bytes: wheel position at 332, wheel delta at 340,
    // then 8 reserved bytes at 348 that stay zero.
    static_assert(sizeof(InputEvent) == 356);
    // The offsets follow from lists of 10 positions with 8 bytes each: 4 + 80 = 84 and 84 + 80 =
    // 164. The 4-byte count and two more lists lead to 168, 248 and 328, and 4 more bytes to the
    // wheel position at 332. A moved member fails at compile time.
    static_assert(offsetof(InputEvent, type) == 0);
    static_assert(offsetof(InputEvent, positions) == 4);
    static_assert(offsetof(InputEvent, previousPositions) == 84);
    static_assert(offsetof(InputEvent, count) == 164);
    static_assert(offsetof(InputEvent, allPreviousPositions) == 248);
    static_assert(offsetof(InputEvent, wheelDelta) == 340);
    static_assert(offsetof(InputEvent, reserved) == 348);
    static_assert(sizeof(InputEvent::reserved) == 8);

    start();
    event::regCallback(EVENT_TOUCHES, captureKeys);
    InputEvent key;
    key.type = InputEvent::itKeyUp;
    InputKeys keys;
    // Both values differ from those of an empty InputKeys, so the checks can tell delivered keys
    // from none.
    keys.keyCode = 113;
    keys.modifier = true;
    app::onTouches(key, keys);
    EXPECT_EQ(gKeysSeen.keyCode, 113);
    EXPECT_TRUE(gKeysSeen.modifier);
    unsigned char tail[8];
    // Reads the bytes at their fixed offset, as code that knows only the layout would.
    memcpy(tail, reinterpret_cast<const unsigned char*>(&gSeenTouches) + 348, sizeof(tail));
    for (unsigned char b : tail)
        EXPECT_EQ(b, 0) << "the reserved bytes stay zero";
    EXPECT_EQ(app::inputKeys().keyCode, 0) << "no keys outside a delivery";

    InputEvent touch;
    touch.count = 1;
    app::onTouches(touch);
    // The overload without keys passes the empty ones, so those of the previous event must not
    // linger.
    EXPECT_EQ(gKeysSeen.keyCode, 0) << "a touch carries no keys";
    EXPECT_FALSE(gKeysSeen.modifier);
    event::unregCallback(EVENT_TOUCHES, captureKeys);
}

// `flag` is null for a call that changes no flag; `expected` is then not looked at.
struct LifeCycleCase
{
    const char* name;
    void (*call)();
    unsigned char event;
    bool (*flag)();
    bool expected;
};

TEST_F(AppTest, LifeCycleCallsSetTheirFlagsAndFireTheirEvents)
{
    start();
    EXPECT_TRUE(app::isActive());
    EXPECT_FALSE(app::isInBackground());
    // The rows run in this order and undo each other, so each flag is seen to change both ways:
    // active goes from true to false and back, background from false to true and back.
    const LifeCycleCase cases[] = {
        {"resign", app::onResignActive, EVENT_APP_WILL_RESIGN_ACTIVE, app::isActive, false},
        {"active", app::onBecomeActive, EVENT_APP_ACTIVE, app::isActive, true},
        {"background", app::onEnterBackground, EVENT_ENTERED_BACKGROUND, app::isInBackground, true},
        {"foreground", app::onEnterForeground, EVENT_ENTERING_FOREGROUND, app::isInBackground, false},
        {"memory", app::onMemoryWarning, EVENT_MEMORY_WARNING, nullptr, false},
    };
    // All handlers are in place before the first call, so a call that also fired another row's
    // event would leave an extra line in the trace.
    for (const LifeCycleCase& c : cases)
        event::regCallback(c.event, traceEvent);
    for (const LifeCycleCase& c : cases)
    {
        gTrace.clear();
        c.call();
        EXPECT_EQ(gTrace, (std::vector<std::string>{"fired " + std::to_string(c.event)})) << c.name;
        if (c.flag)
        {
            EXPECT_EQ(c.flag(), c.expected) << c.name;
        }
    }

    // A new run starts active and in the foreground again.
    app::onResignActive();
    app::onEnterBackground();
    app::shutdown();
    installPlatform();
    // Shutdown leaves both flags as they were; it is init that sets them, so the resigned,
    // background state of the last run must not survive this call.
    app::init(mParams);
    EXPECT_TRUE(app::isActive());
    EXPECT_FALSE(app::isInBackground());
}

uintptr_t gFailedSize = 0;
void captureFailure(unsigned char, void* data)
{
    gFailedSize = reinterpret_cast<uintptr_t>(data);
}
void* refuseAll(size_t)
{
    return nullptr;
}

TEST_F(AppTest, AFailedAllocationIsAnnouncedWithItsSize)
{
    start();
    event::regCallback(EVENT_ALLOCATION_FAILED, captureFailure);
    // Set only after start(), so that init still runs with the normal allocator.
    zyr_memory::setAllocator(refuseAll);
    gFailedSize = 0;
    EXPECT_EQ(zyr_malloc(4321), nullptr);
    // This thread holds no critical section, so event 7 is delivered inside the zyr_malloc call
    // and no update is needed.
    EXPECT_EQ(gFailedSize, 4321u);
}

// The allocator's failure notice outside a run: sizes of 1000 and more are
// refused; every event 7 is counted with its size.
class AllocationFailureNotice : public testing::Test
{
protected:
    // Smaller requests still go to malloc, so only the oversized ones a test makes on purpose
    // fail.
    static constexpr uint32_t kRefused = 1000;
    static void* refuseLarge(size_t size) { return size >= kRefused ? nullptr : malloc(size); }
    static void count(unsigned char, void* data) { gAnnounced.push_back(reinterpret_cast<uintptr_t>(data)); }

    // Enables only the bus and the notice, without app::init. No queues exist then, so app::update
    // does nothing here but announce the stored failures.
    void SetUp() override
    {
        gAnnounced.clear();
        event::enable();
        event::regCallback(EVENT_ALLOCATION_FAILED, count);
        zyr_memory::setAllocationFailureNotice(app::onAllocationFailure);
        zyr_memory::setAllocator(refuseLarge);
    }
    // The allocator and the notice are withdrawn first, so that nothing the later steps do can be
    // refused or reported any more.
    void TearDown() override
    {
        zyr_memory::setAllocator(nullptr);
        zyr_memory::setAllocationFailureNotice(nullptr);
        event::disableAndClear();
        task::destroyCriticalSection(mModuleLock);
    }

    static std::vector<uintptr_t> gAnnounced;
    // Plays the lock of some module. It is created with the fixture, before SetUp, and destroyed
    // at the end of TearDown.
    CriticalSection* mModuleLock = task::createCriticalSection();
    zyr_test::LogCapture mLog;
};
std::vector<uintptr_t> AllocationFailureNotice::gAnnounced;

// A failure under a module's lock would take the bus's lock after the
// module's: it waits for the next update, on the main thread. Without a lock,
// or inside a delivery (the bus's lock held first), it comes at once.
TEST_F(AllocationFailureNotice, ComesAtOnceUnlessAModulesLockIsHeldOutsideADelivery)
{
    constexpr unsigned char kDelivery = 42;
    struct Case
    {
        const char* name;
        bool underModuleLock;
        bool insideDelivery;
        // Announcements already counted when zyr_malloc returns: 1 if delivered on the spot, 0 if
        // left for the next update.
        size_t announcedAtOnce;
    };
    const Case cases[] = {
        {"no lock", false, false, 1},
        {"a module's lock", true, false, 0},
        {"a module's lock inside a delivery", true, true, 1},
    };
    for (const Case& c : cases)
    {
        gAnnounced.clear();
        // Static because failOnce captures nothing, so that it can be registered as a handler;
        // each round sets them afresh.
        static const Case* sCase = nullptr;
        static CriticalSection* sLock = nullptr;
        static size_t sAtOnce = 0;
        sCase = &c;
        sLock = mModuleLock;
        const auto failOnce = [](unsigned char, void*) {
            if (sCase->underModuleLock)
                task::lockCriticalSection(sLock);
            EXPECT_EQ(zyr_malloc(kRefused + 1), nullptr);
            // Read before the unlock and before any update, so it counts only what came from
            // inside the allocation.
            sAtOnce = gAnnounced.size();
            if (sCase->underModuleLock)
                task::unlockCriticalSection(sLock);
        };
        if (c.insideDelivery)
        {
            event::regCallback(kDelivery, failOnce);
            // While this call delivers, the thread already holds the bus's lock, so the failure
            // may be announced directly even though the module's lock is taken inside.
            event::fireEvent(kDelivery, nullptr);
            event::unregCallback(kDelivery, failOnce);
        }
        else
        {
            failOnce(0, nullptr);
        }
        EXPECT_EQ(sAtOnce, c.announcedAtOnce) << c.name;
        // Brings out a stored failure. In the rows announced at once the list is empty and nothing
        // is added, so each row ends with exactly one entry of 1001.
        app::update(0.02f);
        EXPECT_EQ(gAnnounced, std::vector<uintptr_t>{kRefused + 1}) << c.name;
        // A second update shows that the first one emptied the list.
        app::update(0.02f);
        EXPECT_EQ(gAnnounced.size(), 1u) << c.name << ": announced once";
    }
}

// Another thread's allocation fails while it holds a module's lock, and a
// delivery here waits for that lock. Announced on the spot, the failure would
// wait for the bus's lock that this delivery holds: both threads would hang.
TEST_F(AllocationFailureNotice, AFailureUnderAModulesLockOnAnotherThreadDoesNotWaitForADelivery)
{
    // A deadlock would stop the whole test program, so the scene plays in a child process that is
    // given up after 30 seconds and then reported as hung.
    const zyr_test::ChildEnd end = zyr_test::inChildProcess(
        [this] {
            constexpr unsigned char kDelivery = 43;
            // The two flags force the dangerous overlap: the delivery goes for the module's lock
            // only once the worker has it, and the worker allocates only once the delivery is
            // running.
            static std::atomic<bool> delivering{false};
            static std::atomic<bool> workerHolds{false};
            static CriticalSection* sLock = nullptr;
            sLock = mModuleLock;
            const auto takeTheModulesLock = [](unsigned char, void*) {
                delivering = true;
                while (!workerHolds)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                task::lockCriticalSection(sLock);
                task::unlockCriticalSection(sLock);
            };
            event::regCallback(kDelivery, takeTheModulesLock);
            std::thread worker([] {
                task::lockCriticalSection(sLock);
                workerHolds = true;
                while (!delivering)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Time for the delivery to reach the lock.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // This thread holds the module's lock but not the bus's, so the failure of 1002
                // bytes must be stored and the call must return without waiting.
                void* refused = zyr_malloc(kRefused + 2);
                // Lets the waiting delivery go on, which ends the fireEvent call on the main
                // thread.
                task::unlockCriticalSection(sLock);
                // Status 2 tells an allocation that was not refused apart from status 1, a wrong
                // list of announcements.
                if (refused)
                    _exit(2);
            });
            event::fireEvent(kDelivery, nullptr);
            worker.join();
            // The worker has ended, so its stored failure is complete, and this update announces
            // it on the main thread.
            app::update(0.02f);
            return gAnnounced == std::vector<uintptr_t>{kRefused + 2} ? 0 : 1;
        },
        std::chrono::seconds(30));
    EXPECT_FALSE(end.hung);
    EXPECT_EQ(end.status, 0);
}

// Also covers the calls a platform may still make after shutdown: update finds no queue manager,
// draw finds no renderer, and both return.
TEST_F(AppTest, UpdateAdvancesTheQueuesAndDrawWithoutRendererDoesNothing)
{
    start();
    struct Counter : Vary
    {
        int updates = 0;
        float last = 0.0f;
        bool update(float dt) override
        {
            ++updates;
            last = dt;
            return true;
        }
    } counter;
    ASSERT_TRUE(vary::add(&counter, vary::kAppQueue));
    app::draw();
    app::update(0.03f);
    EXPECT_EQ(counter.updates, 1);
    // A step of 0.03 s passes unchanged, since it lies below the 0.05 s limit that cuts the 0.2 s
    // one further down.
    EXPECT_FLOAT_EQ(counter.last, 0.03f);
    app::draw();
    app::update(0.2f);  // one step of at most 0.05 s
    EXPECT_EQ(counter.updates, 2);
    EXPECT_FLOAT_EQ(counter.last, 0.05f);
    // The queue holds a pointer to the local counter, so the engine has to stop before this
    // function returns.
    app::shutdown();
    app::update(0.03f);  // stopped: nothing to advance, nothing breaks
    app::draw();
}

TEST(AppParamsTest, DefaultsAndTextFields)
{
    app::InitParams params;
    // Fills the block with a non-zero pattern, so that the defaults checked below can only come
    // from initDefaultParams and not from memory that was zero by chance.
    memset(&params, 0x7f, sizeof(params));
    app::initDefaultParams(params);
    EXPECT_STREQ(params.dataPath, "");
    EXPECT_STREQ(params.thirdId, "");
    EXPECT_EQ(params.renderApi, -1);
    EXPECT_EQ(params.uiScale, 1.0f);
    EXPECT_EQ(params.spareScale, 1.0f);
    EXPECT_EQ(params.touchScale, 1.0f);

    // The field has 64 places and the closing zero takes one, so 63 characters are the longest
    // text that fits.
    EXPECT_TRUE(app::setParamText(params.deviceId, std::string(63, 'd').c_str()));
    EXPECT_EQ(std::string(params.deviceId), std::string(63, 'd'));
    zyr_test::AssertCapture asserts;
    zyr_test::LogCapture log;
    EXPECT_FALSE(app::setParamText(params.deviceId, std::string(64, 'd').c_str()));
    // The 63 characters stored before are gone too: setParamText empties the field before it
    // measures the new text.
    EXPECT_STREQ(params.deviceId, "");
    EXPECT_EQ(asserts.count(), 1u);
}
TEST_F(AppTest, TheTextureCacheTakesItsSettingsFromTheMainConfig)
{
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folder.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("zyr_app_cache_" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "configs");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before init reads it.
    std::ofstream(root / "configs" / "config.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>texture_cache</key><dict><key>enabled</key><true/></dict></dict></plist>\n";
    // Replaces the folder chosen in SetUp, so that the configs are loaded from the one just
    // written.
    app::setParamText(mParams.dataPath, root.c_str());

    app::init(mParams);
    EXPECT_TRUE(texture_cache::isEnabled());
    app::shutdown();
    std::filesystem::remove_all(root);

    // Without a config the cache keeps its default: off.
    app::setParamText(mParams.dataPath, "/srv/qor/data");
    app::init(mParams);
    // The setting read in the first run must not carry over into this one.
    EXPECT_FALSE(texture_cache::isEnabled());
}
}  // namespace
