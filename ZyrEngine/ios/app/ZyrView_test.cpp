/*
 * Checks how the view starts the engine, how the installed platform functions answer, and how
 * touches reach the engine as events. The start tests compare the parameter block with the bundle,
 * home folder and screen prepared by the fixture, and cover the starts that are refused or stop
 * the program. The slot tests change the simulated device or its services, call through the
 * platform layer and read the answer, the log or the recorded state. The touch tests hand touches
 * to the view and record the events a registered callback receives. One view may exist at a time,
 * so a test that starts repeatedly must drop the old view first.
 */
#include "ios/app/ZyrViewTestFixture.h"

#include "core/Event.h"
#include "core/EventIds.h"
#include "foundation/FileManager.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "ios/ClientInfo.h"
#include "notifications/NotificationCenter.h"
#include "uikit/Services.h"

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

namespace
{
using zyr_ios_test::EngineViewTest;

// The base view: no graphics of its own.
class PlainView : public zyr_ios::ZyrView
{
public:
    using ZyrView::ZyrView;
};

// Follows one engine from start to invalidate. The paths come from the two folders the fixture
// made, and the default screen gives a scale of 1 throughout.
TEST_F(EngineViewTest, InitEngineFillsTheBlockFromTheBundleAndTheHome)
{
    zyr_ios::ZyrMTKView& view = startEngine();
    // A reference to the engine's own block, not a copy, so the values are checked while the
    // engine is still running.
    const app::InitParams& p = app::getInitParams();
    EXPECT_EQ(std::string(p.dataPath), mRoot + "/bundle/data");
    EXPECT_EQ(std::string(p.documentsPath), mRoot + "/home/Documents");
    EXPECT_STREQ(p.sparePath, "");
    EXPECT_EQ(std::string(p.persistentPath), mRoot + "/home/Documents");
    EXPECT_EQ(std::string(p.cachePath), mRoot + "/home/Library/Caches");
    EXPECT_EQ(std::string(p.resourcePath), mRoot + "/bundle");
    // The length of a UUID in text form: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(std::string(p.deviceId).size(), 36u);
    EXPECT_STREQ(p.advertisingId, "");
    EXPECT_STREQ(p.thirdId, "");
    EXPECT_EQ(p.renderApi, 1);
    EXPECT_FLOAT_EQ(p.uiScale, 1.0f);
    EXPECT_FLOAT_EQ(p.spareScale, 1.0f);
    EXPECT_FLOAT_EQ(p.touchScale, 1.0f);
    EXPECT_EQ(zyr_ios::ZyrView::getDataDir(), mRoot + "/bundle/data");

    EXPECT_TRUE(mLog.contains("ZYR Device UID is\n'" + std::string(p.deviceId) + "'"));
    EXPECT_TRUE(mLog.contains("ZYR Advertising UID is\n''"));
    EXPECT_STREQ(TextureLoader::getCompressedExtension(), ".pvrtc");
    EXPECT_FALSE(view.isAnimating());
    EXPECT_NE(app::getInitCount(), 0u);
    EXPECT_EQ(mAsserts.count(), 0u);

    // The view's slots, and none of the others'.
    for (uint32_t slot :
         {0u, 1u, 2u, 3u, 4u, 5u, 6u, 8u, 9u, 10u, 14u, 15u, 28u, 40u, 42u, 43u, 44u, 52u, 73u, 83u, 84u, 87u, 96u})
        EXPECT_TRUE(::platform::isInstalled(slot)) << slot;
    // The game centre's class fills the game-service slots before the engine starts.
    for (uint32_t slot : {53u, 54u, 60u, 66u, 72u})
        EXPECT_TRUE(::platform::isInstalled(slot)) << slot;
    // Slots that neither the view nor the game centre's class fills; an entry here would mean that
    // a start installs more than it should.
    for (uint32_t slot : {7u, 16u, 30u, 36u, 45u, 67u, 75u, 85u, 88u})
        EXPECT_FALSE(::platform::isInstalled(slot)) << slot;

    // Ends the engine without destroying the view: the init count returns to 0, the instance
    // pointer is cleared and the Metal view is released, while the object itself can still be
    // asked.
    view.invalidate();
    EXPECT_EQ(app::getInitCount(), 0u);
    EXPECT_EQ(zyr_ios::ZyrView::get(), nullptr);
    EXPECT_EQ(view.metalView(), nullptr);
}

// The identifier survives an engine restart as long as the home folder is the same, and another
// home gets a different one.
TEST_F(EngineViewTest, TheDeviceIdentifierIsKeptPerHomeFolder)
{
    auto idOf = [this](const std::string& home) {
        foundation::setHomeFolder(home);
        foundation::prepareHomeFolders();
        startEngine();
        // Copied into a string before the view is reset, since the parameter block belongs to the
        // engine being shut down.
        const std::string id = app::getInitParams().deviceId;
        // The next startEngine constructs its view before the assignment drops the old one, and
        // two views at once trip the instance assertion. The reset here prevents that.
        mView.reset();
        return id;
    };
    const std::string first = idOf(mRoot + "/home");
    EXPECT_EQ(idOf(mRoot + "/home"), first);
    EXPECT_NE(idOf(mRoot + "/other"), first);
}

// The UI scale is the smaller of width and height in pixels over the design size, 1024 x 768 for a
// tablet and 960 x 640 for a phone. At 533 x 400 points and 2x, 1066 / 960 is 1.11 and 800 / 640
// is 1.25, so the width decides.
TEST_F(EngineViewTest, ScalesFitTheDesignSizeOfTheIdiom)
{
    using uikit::UserInterfaceIdiom;
    const struct
    {
        uikit::Screen screen;
        float ui;
    } cases[] = {
        {{1024, 768, 1, UserInterfaceIdiom::pad}, 1.0f},
        {{1024, 768, 2, UserInterfaceIdiom::pad}, 2.0f},
        {{1366, 1024, 2, UserInterfaceIdiom::pad}, 2048.0f / 768.0f},  // height is the tighter fit
        {{667, 375, 2, UserInterfaceIdiom::phone}, 750.0f / 640.0f},   // 1334 x 750 pixels
        {{533, 400, 2, UserInterfaceIdiom::phone}, 1066.0f / 960.0f},  // width is the tighter fit
    };
    for (const auto& c : cases)
    {
        // The application has to be rebuilt before the start, because the view takes its size from
        // the application's screen.
        makeApplication(c.screen);
        startEngine();
        EXPECT_FLOAT_EQ(app::getInitParams().uiScale, c.ui) << c.screen.width;
        // Touches go the opposite way, from pixels to design units, hence the reciprocal.
        EXPECT_FLOAT_EQ(app::getInitParams().touchScale, 1.0f / c.ui) << c.screen.width;
        // The drawable is measured in pixels: 1366 points at 2x make 2732.
        EXPECT_EQ(mView->metalView()->mtkView().drawableWidth(), uint32_t(c.screen.width * c.screen.scale));
        mView.reset();
    }
}

// The base view cannot set up graphics, so initEngine returns false after a captured assertion.
// The engine is not started, and slot 28, which a successful start fills, stays empty.
TEST_F(EngineViewTest, WithoutGraphicsTheStartIsRefused)
{
    PlainView view(uikit::Rect::make(0, 0, 1024, 768));
    EXPECT_FALSE(view.initEngine());
    EXPECT_EQ(mAsserts.countExpression("Fail to init graphics subsystem!"), 1);
    EXPECT_EQ(app::getInitCount(), 0u);
    EXPECT_FALSE(::platform::isInstalled(28));
}

using EngineViewDeathTest = EngineViewTest;

// Each statement runs in a child process, so changes to the bundle or home folder there do not
// reach the other cases.
TEST_F(EngineViewDeathTest, ASecondViewOrAPathTooLongStopsTheProgram)
{
    // In this style googletest runs the test binary again for each child instead of only forking,
    // which suits a process that may already have threads.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The expected text is matched against the child's stderr, so the log must be sent there
    // before the failure. The second constructor is the one that stops, as the first view is still
    // alive.
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            PlainView first(uikit::Rect::make(0, 0, 10, 10));
            PlainView second(uikit::Rect::make(0, 0, 10, 10));
        },
        "!gInstance");
    // A resource path of 301 characters does not fit its field in the parameter block, and the
    // check over all the path copies fails.
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            foundation::mainBundle().resourcePath = "/" + std::string(300, 'r');
            startEngine();
        },
        "res1 && res2 && res3 && res4 && res5 && res6 && res7");
    // This path is short, but its "é" is outside ASCII, and that is enough to stop the start.
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            foundation::setHomeFolder(mRoot + "/h\xc3\xa9me");
            startEngine();
        },
        "res1 && res2");
}

// --- Slots ---------------------------------------------------------------

class EngineSlotsTest : public EngineViewTest
{
protected:
    // These tests call through the platform slots, which are filled by the engine start.
    EngineSlotsTest() { startEngine(); }
};

// Only the first entry of the list counts, and only its language code: "pt-BR" answers as
// Portuguese, and both Chinese scripts give 9.
TEST_F(EngineSlotsTest, TheLanguageIsTheFirstPreferredOnesCode)
{
    // An unknown code and an empty list both answer 18. {"de", "en"} gives 2 for "de"; the later
    // entry is not used as a fallback.
    const struct
    {
        std::vector<std::string> languages;
        int32_t index;
    } cases[] = {
        {{"en-US"}, 0},  {{"ru"}, 1},  {{"pt-BR"}, 6}, {{"zh-Hans"}, 9},  {{"zh-Hant-TW"}, 9}, {{"tr"}, 17},
        {{"ar-SA"}, 13}, {{"sv"}, 18}, {{}, 18},       {{"de", "en"}, 2}, {{"fr-CA"}, 3},      {{"id-ID", "ru"}, 11},
    };
    for (const auto& c : cases)
    {
        foundation::device().preferredLanguages = c.languages;
        EXPECT_EQ(::platform::getLanguage(), c.index) << (c.languages.empty() ? "none" : c.languages[0]);
    }
    EXPECT_EQ(mLog.count("Unknown platform language: 'sv'"), 1);
    EXPECT_EQ(mLog.count("Unknown platform language"), 1);  // none for a missing list
}

// Has no engine start of its own: the question is answered from the application's screen alone.
class TallPhoneTest : public EngineViewTest
{
};

// The longer side decides, so both orientations of 812 x 375 count. A tablet never does here, even
// at 1366 points.
TEST_F(TallPhoneTest, OnlyAPhoneWithALongSideOf812PointsOrMoreIsTall)
{
    using uikit::UserInterfaceIdiom;
    // The limit has a little slack: 811.9 passes and 811.8 does not. This is not rounding to whole
    // points, which would let 811.8 through as well.
    const struct
    {
        uikit::Screen screen;
        bool tall;
    } cases[] = {
        {{812, 375, 3, UserInterfaceIdiom::phone}, true},     {{375, 812, 3, UserInterfaceIdiom::phone}, true},
        {{896, 414, 2, UserInterfaceIdiom::phone}, true},     {{811.9f, 375, 3, UserInterfaceIdiom::phone}, true},
        {{811.8f, 375, 3, UserInterfaceIdiom::phone}, false}, {{736, 414, 3, UserInterfaceIdiom::phone}, false},
        {{1366, 1024, 2, UserInterfaceIdiom::pad}, false},
    };
    for (const auto& c : cases)
    {
        makeApplication(c.screen);
        EXPECT_EQ(zyr_ios::platform::isTallPhoneScreen(), c.tall) << c.screen.width;
    }
}

// A missing folder gives the system's own error, code 2 being ENOENT. The forced error then shows
// that domain and code are logged as received, not fixed text.
TEST_F(EngineSlotsTest, FreeSpaceAnswersBytesOrMinusOneWithTheErrorLogged)
{
    EXPECT_GT(::platform::getAvailableStorageSpace(mRoot.c_str()), 0);
    EXPECT_EQ(::platform::getAvailableStorageSpace((mRoot + "/missing").c_str()), -1);
    EXPECT_TRUE(mLog.contains("Error obtaining system memory info: domain = NSPOSIXErrorDomain, error code = 2"));
    foundation::forceStorageSpaceError({"NSCocoaErrorDomain", 256});
    EXPECT_EQ(::platform::getAvailableStorageSpace(mRoot.c_str()), -1);
    // Removes the forced error, which would otherwise stay in effect for later queries.
    foundation::forceStorageSpaceError({});
    EXPECT_TRUE(mLog.contains("domain = NSCocoaErrorDomain, error code = 256"));
}

// The same call fails with 0 and a log line while the file is missing, and succeeds with 1 once it
// exists.
TEST_F(EngineSlotsTest, TheBackupMarkNeedsAnExistingFile)
{
    const std::string file = mRoot + "/home/Documents/save.dat";
    EXPECT_EQ(::platform::excludeFromBackup(file.c_str()), 0);
    EXPECT_TRUE(mLog.contains("Fail to setup skip backup attribute to file at path '" + file +
                              "', because no such file found!"));
    // The temporary stream is closed at the end of this statement, so the file is on disk before
    // the next call.
    std::ofstream(file) << "x";
    EXPECT_EQ(::platform::excludeFromBackup(file.c_str()), 1);
    EXPECT_TRUE(foundation::isExcludedFromBackup(file.c_str()));
}

TEST_F(EngineSlotsTest, MemoryUuidIdleTimerUrlsAndSettings)
{
    // The 1023 extra bytes are less than one kilobyte and are dropped by the division: the answer
    // is exactly 3145728.
    foundation::device().physicalMemoryBytes = 3ull * 1024 * 1024 * 1024 + 1023;
    EXPECT_EQ(::platform::getPhysicalMemoryKb(), 3 * 1024 * 1024);

    SimpleString<64> a, b;
    EXPECT_TRUE(::platform::generateUuid(a));
    EXPECT_TRUE(::platform::generateUuid(b));
    EXPECT_EQ(strlen(a.c_str()), 36u);
    EXPECT_STRNE(a.c_str(), b.c_str());

    ::platform::setIdleTimerEnabled(false);
    // The application stores the opposite sense, disabled instead of enabled, so the flag is
    // inverted on the way.
    EXPECT_TRUE(mApplication->isIdleTimerDisabled());
    ::platform::setIdleTimerEnabled(true);
    EXPECT_FALSE(mApplication->isIdleTimerDisabled());

    // Recorded, never handed to another program.
    ::platform::openURL("https://example.invalid/a?b=c;rm -rf /");
    zyr_ios::platform::openAppSettings();
    EXPECT_EQ(mApplication->openedURLs(),
              (std::vector<std::string>{"https://example.invalid/a?b=c;rm -rf /", "app-settings:"}));

    EXPECT_EQ(::platform::createGraphicsContextForLoading(), 1);
    EXPECT_EQ(::platform::releaseGraphicsContextForLoading(), 1);
}

// Statuses 0 to 3 are passed on as they are, and larger ones are capped: 7 answers 3.
TEST_F(EngineSlotsTest, ReachabilityMonitorIsMadeOnceAndLargeStatusesAnswerThree)
{
    // Read after the engine start, so the later comparison with made + 1 shows that five queries
    // share one monitor.
    const uint32_t made = foundation::Reachability::createdCount();
    const struct
    {
        int32_t status;
        int32_t answer;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 3}};
    for (const auto& c : cases)
    {
        foundation::Reachability::internet().setStatus(c.status);
        EXPECT_EQ(::platform::isNetworkReachable(), c.answer) << c.status;
    }
    EXPECT_EQ(foundation::Reachability::createdCount(), made + 1);
    EXPECT_TRUE(foundation::Reachability::internet().isNotifying());
    // Shutting the view down must also stop the monitor's notifications, because the monitor
    // itself outlives the view.
    mView->invalidate();
    EXPECT_FALSE(foundation::Reachability::internet().isNotifying());
    // The loop left the status at 7; this gives later tests an ordinary one.
    foundation::Reachability::internet().setStatus(1);
}

// When the device cannot send mail, the call returns false and presents nothing.
TEST_F(EngineSlotsTest, MailOpensTheComposerOnlyWhenTheDeviceCanSend)
{
    uikit::MailComposer::setCanSendMail(false);
    EXPECT_FALSE(::platform::composeMail("a@b.c", "s", "b"));
    EXPECT_EQ(mRootController.presented(), nullptr);
    uikit::MailComposer::setCanSendMail(true);

    // An empty recipient gives an empty list, not a list with one empty address.
    const struct
    {
        const char* recipient;
        std::vector<std::string> recipients;
    } cases[] = {{"support@example.invalid", {"support@example.invalid"}}, {"", {}}};
    for (const auto& c : cases)
    {
        EXPECT_TRUE(::platform::composeMail(c.recipient, "Subject", "Body <b>text</b>"));
        const uikit::MailComposer* mail = mView->mailComposer();
        ASSERT_NE(mail, nullptr);
        EXPECT_EQ(mail->recipients, c.recipients);
        EXPECT_EQ(mail->subject, "Subject");
        EXPECT_EQ(mail->body, "Body <b>text</b>");
        // The body is sent as plain text, so the tags in it stay visible characters.
        EXPECT_FALSE(mail->bodyIsHTML);
        ASSERT_NE(mRootController.presented(), nullptr);
        EXPECT_EQ(mRootController.presented()->kind, "mail");
        // Whatever the result, the composer is dismissed.
        mView->mailComposeDidFinish(const_cast<uikit::MailComposer&>(*mail), 2);
        // Nothing is left presented, so the next round starts from a clean controller, and the
        // composer pointer should not be used past this point.
        EXPECT_EQ(mRootController.presented(), nullptr);
    }
    mView->previewControllerDidFinish();
    EXPECT_EQ(mLog.count("Replay preview finished!"), 1);
}

// A failing session call is logged and otherwise ignored: nothing is returned or thrown to the
// caller.
TEST_F(EngineSlotsTest, AudioSessionErrorsAreLoggedAndTheGameGoesOn)
{
    uikit::AudioSession& session = uikit::AudioSession::shared();
    zyr_ios::platform::setAudioSessionAmbient();
    zyr_ios::platform::setAudioSessionActive(true);
    EXPECT_EQ(session.category(), uikit::AudioSessionCategory::ambient);
    EXPECT_TRUE(session.isActive());
    EXPECT_FALSE(mLog.contains("AudioSession"));

    // The error stays in force until it is replaced, so both calls below fail and the count is 2.
    // The session remains active because the deactivation did not take effect.
    session.injectError("Session busy");
    zyr_ios::platform::setAudioSessionActive(false);
    zyr_ios::platform::setAudioSessionAmbient();
    session.injectError("");
    EXPECT_EQ(mLog.count("AudioSession setAtive error: Session busy"), 2);
    EXPECT_TRUE(session.isActive());
    // The session is shared by the process, so it is switched off again for later tests.
    zyr_ios::platform::setAudioSessionActive(false);
}

// Status and alert setting must both be 2; either one alone is not enough.
TEST_F(EngineSlotsTest, NotificationPermissionNeedsAuthorisationAndAlerts)
{
    // The first case is repeated at the end to show that a refusal is not final: the stored answer
    // turns true again.
    const struct
    {
        int32_t status;
        int32_t alert;
        bool can;
    } cases[] = {{2, 2, true}, {2, 1, false}, {1, 2, false}, {0, 0, false}, {2, 2, true}};
    for (const auto& c : cases)
    {
        notifications::setSettings({c.status, c.alert});
        zyr_ios::ZyrView::checkForNotificationsAvailable();
        // The check only asks the question and the answer arrives later, so reading the result
        // before this wait could give the previous case's value.
        ASSERT_TRUE(notifications::waitForAnswers());
        EXPECT_EQ(zyr_ios::ZyrView::canSendNotifications(), c.can) << c.status << c.alert;
    }
    notifications::setSettings({});
}

// --- Touches -------------------------------------------------------------

std::vector<InputEvent> gTouches;
// Copies the event, because the pointer is only known to be valid during the callback.
void recordTouches(unsigned char, void* data)
{
    gTouches.push_back(*static_cast<InputEvent*>(data));
}

// The 2x tablet gives a UI scale of 2 and a touch scale of 0.5. The callback is registered after
// the start and removed in this destructor, which runs before the base class shuts the engine
// down.
class TouchTest : public EngineViewTest
{
protected:
    TouchTest() : EngineViewTest(uikit::Screen{1024, 768, 2, uikit::UserInterfaceIdiom::pad})
    {
        startEngine();
        gTouches.clear();
        event::regCallback(EVENT_TOUCHES, recordTouches, 0);
    }
    ~TouchTest() override { event::unregCallback(EVENT_TOUCHES, recordTouches); }

    // The set holds pointers into the given vector, so that vector must outlive the set and must
    // not grow meanwhile.
    static uikit::TouchSet set(const std::vector<uikit::Touch>& touches)
    {
        uikit::TouchSet s;
        for (const uikit::Touch& t : touches)
            s.push_back(&t);
        return s;
    }
};

// Follows positions through both steps: the view multiplies points by the screen scale, then the
// engine multiplies by the touch scale. The point (10, 20) becomes (20, 40) and then (10, 20)
// again.
TEST_F(TouchTest, PositionsArePointsTimesTheScaleAndTheEngineScalesThemToDesignUnits)
{
    const std::vector<uikit::Touch> changed = {{{10, 20}, {11, 22}}};
    const std::vector<uikit::Touch> all = {{{10, 20}, {11, 22}}, {{300, 400}, {300, 401}}};
    InputEvent raw;
    zyr_ios::ZyrView::convertTouchesToNativeCode(set(changed), raw);
    // Fills the "all" fields of the same event and leaves the changed touches alone: count is
    // still 1 afterwards.
    zyr_ios::ZyrView::convertAllTouchesToNativeCode(set(all), raw);
    EXPECT_EQ(raw.count, 1);
    EXPECT_FLOAT_EQ(raw.positions[0].x, 20.0f);
    EXPECT_FLOAT_EQ(raw.positions[0].y, 40.0f);
    EXPECT_FLOAT_EQ(raw.previousPositions[0].y, 44.0f);
    EXPECT_EQ(raw.allCount, 2);
    EXPECT_FLOAT_EQ(raw.allPositions[1].x, 600.0f);
    EXPECT_FLOAT_EQ(raw.allPreviousPositions[1].y, 802.0f);

    // Began, moved, ended, and a cancel reported as ended.
    mView->touchesBegan(set(changed), set(all));
    mView->touchesMoved(set(changed), set(all));
    mView->touchesEnded(set(changed), set(all));
    mView->touchesCancelled(set(changed), set(all));
    // Four calls give four events, each carrying the changed touches and all current ones.
    ASSERT_EQ(gTouches.size(), 4u);
    EXPECT_EQ((std::vector<int32_t>{gTouches[0].type, gTouches[1].type, gTouches[2].type, gTouches[3].type}),
              (std::vector<int32_t>{0, 1, 2, 2}));
    // The touch scale of a 2x tablet takes pixels back to points, its design units.
    EXPECT_FLOAT_EQ(gTouches[0].positions[0].x, 10.0f);
    // The second finger's y of 400 points becomes 800 pixels and returns to 400 design units.
    EXPECT_FLOAT_EQ(gTouches[0].allPositions[1].y, 400.0f);
    EXPECT_FLOAT_EQ(gTouches[3].previousPositions[0].x, 11.0f);
}

// An event holds ten touches. The eleventh is dropped from both lists, and the first ten keep the
// order of the set.
TEST_F(TouchTest, ElevenFingersGiveTenInEnumerationOrder)
{
    std::vector<uikit::Touch> fingers;
    // Each finger's position equals its index, so a wrong order or a skipped finger shows up as a
    // wrong number.
    for (int i = 0; i < 11; ++i)
        fingers.push_back({{float(i), float(i)}, {float(i), float(i)}});
    mView->touchesBegan(set(fingers), set(fingers));
    ASSERT_EQ(gTouches.size(), 1u);
    EXPECT_EQ(gTouches[0].count, 10);
    EXPECT_EQ(gTouches[0].allCount, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(gTouches[0].positions[i].x, float(i)) << i;
}
}  // namespace
