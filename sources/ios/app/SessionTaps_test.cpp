#include "SessionTaps.h"

#include "QorAppDelegate.h"
#include "SessionClock.h"
#include "app/App.h"
#include "app/GameHooks.h"
#include "app/InputEvent.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "core/Time.h"
#include "core/Vary.h"
#include "foundation/Device.h"
#include "gameplay/camera/Camera.h"
#include "gameplay/map/Map.h"
#include "ios/VirtualRunLoopClock.h"
#include "testing/LogCapture.h"
#include "ui/elems/UIElement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct TouchSeen
{
    uint64_t turn;
    int32_t type;
    Vec2 position;
};
std::vector<TouchSeen> gTouches;
// Screen points (design units) of the cells the camera test touches, taken
// while its camera lives.
const Vec2 kCells[] = {{30, 30}, {40, 20}, {32, 30}};
Vec2 gCellPoints[3];
uikit::Application* gApplication = nullptr;

void recordTouches(unsigned char, void* data)
{
    const auto* event = static_cast<const InputEvent*>(data);
    if (event->count > 0)
        gTouches.push_back({gApplication->turns(), int32_t(event->type), event->positions[0]});
    else if (event->type == InputEvent::itWheel)
        gTouches.push_back({gApplication->turns(), int32_t(event->type), event->wheelDelta});
    else if (event->type == InputEvent::itKeyDown || event->type == InputEvent::itKeyUp)
        gTouches.push_back({gApplication->turns(), int32_t(event->type),
                            Vec2(float(app::inputKeys().keyCode), app::inputKeys().modifier ? 1.0f : 0.0f)});
}

// The game launched through its delegate on an empty bundle, with elements
// put into its UI tree on the first turn and the session's taps played.
class SessionTapsTest : public testing::Test
{
protected:
    SessionTapsTest()
    {
        char pattern[] = "/tmp/qor_taps_XXXXXX";
        mRoot = mkdtemp(pattern);
        fs::create_directories(mRoot + "/bundle/data");
        mOptions.dataFolder = mRoot + "/bundle/data";
        mOptions.homeFolder = mRoot + "/home";
        mOptions.logEverySeconds = 0;
        app::setGameHooks({[] { return "http://127.0.0.1:9/"; }});
        foundation::mainBundle().info.clear();
        gTouches.clear();
    }
    ~SessionTapsTest() override
    {
        ::platform::resetCallbacks();
        app::setGameHooks({});
        fs::remove_all(mRoot);
    }

    // Runs until the engine has drawn `frames` frames; on the first, a "hud"
    // holding "other" and a 100 x 40 "move" at (200, 300), then a second
    // "move" that is not found.
    void run(const std::vector<qor::Session::Tap>& taps, uint64_t frames,
             const std::vector<qor::Session::Gesture>& gestures = {}, bool withCamera = false,
             const std::vector<qor::Session::Key>& keys = {})
    {
        qor::QorAppDelegate delegate(mOptions, nullptr);
        uikit::Application application(delegate, mKitClock);
        gApplication = &application;
        delegate.setFrameLimit(frames);
        delegate.scheduleAtFrame(1, [] {
            UIElement* hud = UIElement::create("hud", UIElement::getRoot(), 0, true);
            UIElement::create("other", hud, 0, true);
            UIElement* move = UIElement::create("move", hud, 0, true);
            move->setPosition(Vec2(200, 300), true);
            move->setSize(Vec2(100, 40));
            UIElement* late = UIElement::create("move", UIElement::getRoot(), 0, true);
            late->setPosition(Vec2(0, 0), true);
            late->setSize(Vec2(10, 10));
            mTouchScale = app::getInitParams().touchScale;
            event::regCallback(EVENT_TOUCHES, recordTouches, true);
        });
        if (withCamera)
        {
            delegate.scheduleAtFrame(1, [] { camera::init(); });
            // After the launch's screen set-up, before the first gesture.
            delegate.scheduleAtFrame(2, [] {
                camera::setTarget(camera::aForce, 1000, 900);
                for (size_t i = 0; i < std::size(kCells); ++i)
                    gCellPoints[i] = camera::sceneToScreen(map::cellToPos(kCells[i]));
            });
        }
        mTaps.schedule(delegate, application, taps);
        mTaps.scheduleGestures(delegate, application, gestures);
        mTaps.scheduleKeys(delegate, keys);
        ASSERT_EQ(application.run({frames + 100, 0}), 0);
        camera::shutdown();
        gApplication = nullptr;
        mStartTurn = delegate.engineStartTurn();
        mEngineStarted = delegate.isEngineStarted();
        ASSERT_EQ(delegate.framesShown(), frames);
    }

    static qor::Session::Gesture gesture(qor::Session::Gesture::Kind kind, Vec2 from, Vec2 to, uint64_t frame,
                                         uint32_t steps = 0)
    {
        qor::Session::Gesture g;
        g.kind = kind;
        g.from[0] = from.x;
        g.from[1] = from.y;
        g.to[0] = to.x;
        g.to[1] = to.y;
        g.frame = frame;
        g.steps = steps;
        return g;
    }

    std::string mRoot;
    zyr_ios::LaunchOptions mOptions;
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_ios::VirtualRunLoopClock mRunLoopClock{mClock};
    // The launch's consent chain answers from the kits' threads; each turn
    // first lets them arrive.
    qor::KitQueueClock mKitClock{mRunLoopClock, 10.0};
    zyr_test::LogCapture mLog;
    qor::SessionTaps mTaps;
    uint64_t mStartTurn = 0;
    bool mEngineStarted = false;
    static inline float mTouchScale = 0;
};

TEST_F(SessionTapsTest, ATapTouchesTheCentreOfTheNamedElementOnItsFrameAndLiftsOnTheNext)
{
    run({{"move", 3}}, 6);
    ASSERT_GT(mTouchScale, 0);
    ASSERT_EQ(gTouches.size(), 2u);
    // Frame 3 is two turns after the engine's start; the engine's touch
    // event reports design units. The start's own turn depends on when the
    // kits' consent answers come: the first turn when they come at once.
    EXPECT_TRUE(mEngineStarted);
    EXPECT_EQ(gTouches[0].turn, mStartTurn + 2);
    EXPECT_EQ(gTouches[0].type, int32_t(InputEvent::itBegan));
    EXPECT_EQ(gTouches[1].turn, mStartTurn + 3);
    EXPECT_EQ(gTouches[1].type, int32_t(InputEvent::itEnded));
    for (const TouchSeen& touch : gTouches)
    {
        EXPECT_NEAR(touch.position.x, 250, 0.01);
        EXPECT_NEAR(touch.position.y, 320, 0.01);
    }
    EXPECT_EQ(mTaps.tapsLanded(), 1u);
    EXPECT_TRUE(mTaps.failures().empty());
    EXPECT_EQ(mLog.count("qor: frame 3: tap on 'move'"), 1);
}

TEST_F(SessionTapsTest, ATapThatFindsNoElementOrNeverComesIsAFailure)
{
    run({{"moved", 2}, {"move", 9}}, 4);
    EXPECT_TRUE(gTouches.empty());
    EXPECT_EQ(mTaps.tapsLanded(), 0u);
    EXPECT_EQ(mTaps.failures(),
              (std::vector<std::string>{"the tap on 'moved' at frame 2 found no such element",
                                        "the tap on 'move' at frame 9 never came (the run ended first)"}));
    EXPECT_EQ(mLog.count("qor: the tap on 'moved' at frame 2 found no such element"), 1);
    // A run cut short by the command line was not to reach frame 9; the
    // tap that found nothing is still a failure.
    EXPECT_EQ(mTaps.failures(false), std::vector<std::string>{"the tap on 'moved' at frame 2 found no such element"});
}

TEST_F(SessionTapsTest, AScreenDragMovesAStepAFrameAndLiftsAfterAndAWheelGoesToTheEngine)
{
    using G = qor::Session::Gesture;
    run({}, 10, {gesture(G::kDrag, {100, 100}, {160, 40}, 2, 3), gesture(G::kWheel, {0, -1}, {}, 8)});
    const struct
    {
        uint64_t turn;
        InputEvent::Type type;
        Vec2 points;  // view points; the wheel: its delta
    } expected[] = {
        {1, InputEvent::itBegan, {100, 100}}, {2, InputEvent::itMoved, {120, 80}}, {3, InputEvent::itMoved, {140, 60}},
        {4, InputEvent::itMoved, {160, 40}},  {5, InputEvent::itEnded, {160, 40}}, {7, InputEvent::itWheel, {0, -1}},
    };
    ASSERT_EQ(gTouches.size(), std::size(expected));
    for (size_t i = 0; i < gTouches.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(gTouches[i].turn, mStartTurn + expected[i].turn);  // turns from the engine's start
        EXPECT_EQ(gTouches[i].type, int32_t(expected[i].type));
        const float scale = expected[i].type == InputEvent::itWheel ? 1.0f : mTouchScale;
        EXPECT_NEAR(gTouches[i].position.x, expected[i].points.x * scale, 0.01);
        EXPECT_NEAR(gTouches[i].position.y, expected[i].points.y * scale, 0.01);
    }
    EXPECT_EQ(mTaps.tapsLanded(), 2u);
    EXPECT_TRUE(mTaps.failures().empty());
}

TEST_F(SessionTapsTest, CellGesturesTouchTheCellsScreenPointThroughTheCameraAndNeedTheMap)
{
    using G = qor::Session::Gesture;
    const std::vector<G> gestures = {gesture(G::kTapCell, {30, 30}, {}, 2), gesture(G::kDoubleTapCell, {40, 20}, {}, 4),
                                     gesture(G::kDragCell, {30, 30}, {32, 30}, 7, 1)};
    // Without a camera each refuses; the last never comes.
    run({}, 6, gestures);
    EXPECT_TRUE(gTouches.empty());
    EXPECT_EQ(mTaps.failures(), (std::vector<std::string>{"the tapcell at frame 2 found no map",
                                                          "the doubletapcell at frame 4 found no map",
                                                          "the dragcell at frame 7 never came (the run ended first)"}));
    EXPECT_EQ(mLog.count("qor: the tapcell at frame 2 found no map"), 1);

    gTouches.clear();
    qor::SessionTaps fresh;
    std::swap(mTaps, fresh);
    run({}, 12, gestures, true);
    EXPECT_TRUE(mTaps.failures().empty());
    // A tap begins and ends on its frame; a double tap is two on consecutive frames.
    const struct
    {
        uint64_t turn;
        InputEvent::Type type;
        int cell;  // index into kCells
    } expected[] = {
        {1, InputEvent::itBegan, 0}, {1, InputEvent::itEnded, 0}, {3, InputEvent::itBegan, 1},
        {3, InputEvent::itEnded, 1}, {4, InputEvent::itBegan, 1}, {4, InputEvent::itEnded, 1},
        {6, InputEvent::itBegan, 0}, {7, InputEvent::itMoved, 2}, {8, InputEvent::itEnded, 2},
    };
    ASSERT_EQ(gTouches.size(), std::size(expected));
    for (size_t i = 0; i < gTouches.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(gTouches[i].turn, mStartTurn + expected[i].turn);  // turns from the engine's start
        EXPECT_EQ(gTouches[i].type, int32_t(expected[i].type));
        EXPECT_NEAR(gTouches[i].position.x, gCellPoints[expected[i].cell].x, 0.05);
        EXPECT_NEAR(gTouches[i].position.y, gCellPoints[expected[i].cell].y, 0.05);
    }
    EXPECT_EQ(mTaps.tapsLanded(), 3u);
}

TEST_F(SessionTapsTest, AKeyGoesDownOnItsFrameAndUpOnTheNextAndOneThatNeverComesIsAFailure)
{
    run({}, 8, {}, false, {{qor::kKeyF1, 3}, {qor::kKeyF12, 5}, {qor::kKeyF1 + 2, 9}});
    const struct
    {
        uint64_t turn;
        InputEvent::Type type;
        int32_t code;
    } expected[] = {
        {2, InputEvent::itKeyDown, 112},
        {3, InputEvent::itKeyUp, 112},
        {4, InputEvent::itKeyDown, 123},
        {5, InputEvent::itKeyUp, 123},
    };
    ASSERT_EQ(gTouches.size(), std::size(expected));
    for (size_t i = 0; i < gTouches.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(gTouches[i].turn, mStartTurn + expected[i].turn);  // turns from the engine's start
        EXPECT_EQ(gTouches[i].type, int32_t(expected[i].type));
        EXPECT_EQ(gTouches[i].position.x, float(expected[i].code));
        EXPECT_EQ(gTouches[i].position.y, 0.0f) << "no modifier is held";
    }
    EXPECT_EQ(mTaps.tapsLanded(), 2u);
    EXPECT_EQ(mTaps.failures(), std::vector<std::string>{"the key F3 at frame 9 never came (the run ended first)"});
    EXPECT_EQ(mLog.count("qor: frame 3: key F1"), 1);
}

TEST(FindElementByNameTest, TheFirstElementOfTheNameDepthFirstIsFound)
{
    vary::init();
    vary::createQueue(vary::kAppQueue, vary::appQueueParams());
    UIElement::init();
    UIElement* root = UIElement::getRoot();
    UIElement* a = UIElement::create("a", root, 0, true);
    UIElement* deep = UIElement::create("x", UIElement::create("b", a, 0, true), 0, true);
    UIElement* later = UIElement::create("x", root, 0, true);
    EXPECT_EQ(qor::findElementByName(root, "x"), deep);
    EXPECT_EQ(qor::findElementByName(root, "screen"), root);
    EXPECT_EQ(qor::findElementByName(root, "c"), nullptr);
    EXPECT_EQ(qor::findElementByName(root, ""), nullptr);
    EXPECT_EQ(qor::findElementByName(nullptr, "x"), nullptr);
    a->remove();  // a removed subtree is passed over
    EXPECT_EQ(qor::findElementByName(root, "x"), later);
    UIElement::shutdown();
    vary::shutdown();
}
}  // namespace
