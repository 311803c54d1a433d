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
#include "ios/VirtualRunLoopClock.h"
#include "testing/LogCapture.h"
#include "ui/elems/UIElement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
uikit::Application* gApplication = nullptr;

void recordTouches(unsigned char, void* data)
{
    const auto* event = static_cast<const InputEvent*>(data);
    if (event->count > 0)
        gTouches.push_back({gApplication->turns(), int32_t(event->type), event->positions[0]});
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
    void run(const std::vector<qor::Session::Tap>& taps, uint64_t frames)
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
        mTaps.schedule(delegate, application, taps);
        ASSERT_EQ(application.run({frames + 100, 0}), 0);
        gApplication = nullptr;
        mStartTurn = delegate.engineStartTurn();
        ASSERT_EQ(delegate.framesShown(), frames);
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
    static inline float mTouchScale = 0;
};

TEST_F(SessionTapsTest, ATapTouchesTheCentreOfTheNamedElementOnItsFrameAndLiftsOnTheNext)
{
    run({{"move", 3}}, 6);
    ASSERT_GT(mTouchScale, 0);
    ASSERT_EQ(gTouches.size(), 2u);
    // Frame 3 is two turns after the engine's start; the engine's touch
    // event reports design units.
    EXPECT_GT(mStartTurn, 0u);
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
