#include "Session.h"

#include "gameAPI/logic/testing/GameTestPaths.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{
TEST(SessionTest, ASessionGivesItsLengthStepCapturesTapsAndServerSwitches)
{
    zyr_test::LogCapture log;
    qor::Session session;
    const uint32_t skipped = qor::readSession("# the skeleton\r\n"
                                              "frames 800\n"
                                              "\tstep   0.1  \n"
                                              "capture 1\n"
                                              "capture 99-101\n"
                                              "tap move 100  # a comment is a word of its own\n"
                                              "tap hud.move-2_b 800\n"
                                              "server fail_apply_actions   2\n"
                                              "store crys500 4.99\n"
                                              "store qorpromo999 9.99 declines\n"
                                              "ad closed\n"
                                              "ad watched\n"
                                              "ad failed\n"
                                              "\n",
                                              "skeleton.session", session);
    // The comment after the tap makes that line one word too long.
    EXPECT_EQ(skipped, 1u);
    EXPECT_EQ(log.count("Session 'skeleton.session' line 6 skipped"), 1);
    EXPECT_EQ(session.frames, 800u);
    EXPECT_EQ(session.step, 0.1);
    ASSERT_EQ(session.captures.size(), 2u);
    for (uint64_t frame : {1, 99, 100, 101})
        EXPECT_TRUE(session.isCaptured(frame)) << frame;
    for (uint64_t frame : {0, 2, 98, 102, 800})
        EXPECT_FALSE(session.isCaptured(frame)) << frame;
    ASSERT_EQ(session.taps.size(), 1u);
    EXPECT_EQ(session.taps[0].target, "hud.move-2_b");
    EXPECT_EQ(session.taps[0].frame, 800u);
    EXPECT_EQ(session.serverSwitches, std::vector<std::string>{"fail_apply_actions 2"});
    ASSERT_EQ(session.storeProducts.size(), 2u);
    EXPECT_EQ(session.storeProducts[0].productId, "crys500");
    EXPECT_EQ(session.storeProducts[0].dollars, 4.99);
    EXPECT_FALSE(session.storeProducts[0].declines);
    EXPECT_TRUE(session.storeProducts[1].declines);
    using Show = qor::Session::AdShow;
    EXPECT_EQ(session.adShows, (std::vector<Show>{Show::kClosed, Show::kWatched, Show::kFailed}));
}

TEST(SessionTest, EachBadLineIsSkippedWithOneWarningThatNamesTheFileAndLine)
{
    const struct
    {
        const char* line;
        const char* why;
    } cases[] = {
        {"frames", "'frames' takes one count"},
        {"frames 0", "'frames' takes one count"},
        {"frames 1000001", "'frames' takes one count"},
        {"frames -5", "'frames' takes one count"},
        {"frames 5 6", "'frames' takes one count"},
        {"frames 18446744073709551616", "'frames' takes one count"},
        {"step 0", "'step' takes seconds"},
        {"step 0.3", "'step' takes seconds"},
        {"step 1e-2", "'step' takes seconds"},
        {"step nan", "'step' takes seconds"},
        {"scale", "'scale' takes the screen's pixels per point"},
        {"scale 3", "'scale' takes the screen's pixels per point"},
        {"scale 1.5", "'scale' takes the screen's pixels per point"},
        {"scale 02", "'scale' takes the screen's pixels per point"},
        {"scale 2 2", "'scale' takes the screen's pixels per point"},
        {"capture", "'capture' takes a frame"},
        {"capture 0", "'capture' takes a frame"},
        {"capture 5-4", "'capture' takes a frame"},
        {"capture 5-", "'capture' takes a frame"},
        {"capture -5", "'capture' takes a frame"},
        {"capture 1-2-3", "'capture' takes a frame"},
        {"tap move", "'tap' takes an element name"},
        {"tap 10", "'tap' takes an element name"},
        {"tap ../x 10", "'tap' takes an element name"},
        {"tap mo\xc3\xa9ve 10", "'tap' takes an element name"},
        {"tap move 0", "'tap' takes an element name"},
        {"server", "'server' takes a switch"},
        {"store crys500", "'store' takes a product id"},
        {"store crys500 0", "'store' takes a product id"},
        {"store crys500 -1", "'store' takes a product id"},
        {"store crys500 10001", "'store' takes a product id"},
        {"store crys500 4.99 refuses", "'store' takes a product id"},
        {"store ../x 4.99", "'store' takes a product id"},
        {"ad", "'ad' takes one of watched, closed and failed"},
        {"ad Watched", "'ad' takes one of watched, closed and failed"},
        {"ad closed 8800", "'ad' takes one of watched, closed and failed"},
        {"Frames 10", "unknown directive"},
        {"run 10", "unknown directive"},
        {"frames 10\x01", "a control character"},
        {"tap move\x7f 10", "a control character"},
        {"tapcell 24 10", "'tapcell' takes a cell"},
        {"tapcell 24 x 10", "'tapcell' takes a cell"},
        {"tapcell 1e3 2 10", "'tapcell' takes a cell"},
        {"tapcell 0x10 2 10", "'tapcell' takes a cell"},
        {"tapcell nan 2 10", "'tapcell' takes a cell"},
        {"tapcell 100001 2 10", "'tapcell' takes a cell"},
        {"doubletapcell 1 2 0", "'doubletapcell' takes a cell"},
        {"dragcell 1 2 3 4 10", "'dragcell' takes two cells"},
        {"dragcell 1 2 3 4 10 0", "'dragcell' takes two cells"},
        {"dragcell 1 2 3 4 10 601", "'dragcell' takes two cells"},
        {"drag 1 2 3 4 10 -1", "'drag' takes two screen points"},
        {"wheel 0 10", "'wheel' takes a non-zero delta"},
        {"wheel -1", "'wheel' takes a non-zero delta"},
        {"key F1", "'key' takes a function key"},
        {"key F0 10", "'key' takes a function key"},
        {"key F13 10", "'key' takes a function key"},
        {"key F01 10", "'key' takes a function key"},
        {"key f1 10", "'key' takes a function key"},
        {"key F 10", "'key' takes a function key"},
        {"key F1x 10", "'key' takes a function key"},
        {"key F1 0", "'key' takes a function key"},
        {"key F1 10 11", "'key' takes a function key"},
        {"launch", "'launch' takes one name=value"},
        {"launch a=1 b=2", "'launch' takes one name=value"},
        {"launch offline_mode", "'launch' offline_mode: not of the form name=value"},
        {"launch =1", "'launch' =1: the name must be"},
        {"launch off-line=1", "'launch' off-line=1: the name must be"},
        {"launch k=\xff\x01", "a control character"},
    };
    for (const auto& c : cases)
    {
        zyr_test::LogCapture log;
        qor::Session session;
        EXPECT_EQ(qor::readSession(std::string("frames 50\n") + c.line + "\ntap ok 3\n", "s.session", session), 1u)
            << c.line;
        EXPECT_EQ(log.records().size(), 1u) << c.line;
        EXPECT_EQ(log.count(std::string("Session 's.session' line 2 skipped: ") + c.why), 1) << c.line;
        // The lines around it are still read.
        EXPECT_EQ(session.frames, 50u) << c.line;
        EXPECT_EQ(session.taps.size(), 1u) << c.line;
    }

    // A tap name of 63 characters is the longest taken.
    qor::Session session;
    EXPECT_EQ(
        qor::readSession("tap " + std::string(63, 'a') + " 1\ntap " + std::string(64, 'a') + " 1\n", "s", session), 1u);
    EXPECT_EQ(session.taps.size(), 1u);
}

TEST(SessionTest, ASecondLengthOrStepIsRefusedAndWhatFallsAfterTheLengthIsDropped)
{
    zyr_test::LogCapture log;
    qor::Session session;
    EXPECT_EQ(qor::readSession("frames 10\nstep 0.05\nscale 2\nframes 20\nstep 0.1\nscale 1\ncapture 8-30\ncapture 11\n"
                               "capture 12-13\ntap a 10\ntap b 11\n",
                               "s", session),
              3u);
    EXPECT_EQ(log.count("the length is already given"), 1);
    EXPECT_EQ(log.count("the step is already given"), 1);
    EXPECT_EQ(log.count("the scale is already given"), 1);
    EXPECT_EQ(session.frames, 10u);
    EXPECT_EQ(session.step, 0.05);
    EXPECT_EQ(session.scale, 2.0f);
    // A range running past the end is cut to it; one warning per kind dropped.
    ASSERT_EQ(session.captures.size(), 1u);
    EXPECT_EQ(session.captures[0].first, 8u);
    EXPECT_EQ(session.captures[0].last, 10u);
    EXPECT_EQ(log.count("Session 's': captures after the last frame are dropped"), 1);
    ASSERT_EQ(session.taps.size(), 1u);
    EXPECT_EQ(session.taps[0].target, "a");
    EXPECT_EQ(log.count("Session 's': taps after the last frame are dropped"), 1);
}

TEST(SessionTest, GesturesGiveTheirPointsFramesAndMovesAndThoseEndingPastTheLengthAreDropped)
{
    zyr_test::LogCapture log;
    qor::Session session;
    EXPECT_EQ(qor::readSession("frames 100\n"
                               "tapcell 24.5 -3 10\n"
                               "doubletapcell 30 22 20\n"
                               "dragcell 24 24 30 26.25 30 10\n"
                               "drag 400 300 -200 200.5 50 3\n"
                               "wheel -1.5 60\n"
                               "doubletapcell 1 1 100\n"  // its second tap would fall on frame 101
                               "drag 1 1 2 2 90 9\n"      // lifted on frame 100: kept
                               "drag 1 1 2 2 91 9\n",
                               "g", session),
              0u);
    using G = qor::Session::Gesture;
    ASSERT_EQ(session.gestures.size(), 6u);
    const struct
    {
        G::Kind kind;
        float from0, from1, to0, to1;
        uint64_t frame, last;
        uint32_t steps;
    } expected[] = {
        {G::kTapCell, 24.5f, -3, 0, 0, 10, 10, 0},      {G::kDoubleTapCell, 30, 22, 0, 0, 20, 21, 0},
        {G::kDragCell, 24, 24, 30, 26.25f, 30, 41, 10}, {G::kDrag, 400, 300, -200, 200.5f, 50, 54, 3},
        {G::kWheel, 0, -1.5f, 0, 0, 60, 60, 0},         {G::kDrag, 1, 1, 2, 2, 90, 100, 9},
    };
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(i);
        const G& g = session.gestures[i];
        EXPECT_EQ(g.kind, expected[i].kind);
        EXPECT_EQ(g.from[0], expected[i].from0);
        EXPECT_EQ(g.from[1], expected[i].from1);
        EXPECT_EQ(g.to[0], expected[i].to0);
        EXPECT_EQ(g.to[1], expected[i].to1);
        EXPECT_EQ(g.frame, expected[i].frame);
        EXPECT_EQ(g.lastFrame(), expected[i].last);
        EXPECT_EQ(g.steps, expected[i].steps);
    }
    EXPECT_EQ(log.count("Session 'g': gestures that end after the last frame are dropped"), 1);
}

TEST(SessionTest, TheEntriesOfOneKindAreBounded)
{
    std::string text;
    for (size_t i = 0; i <= qor::kMaxSessionEntries; ++i)
        text += "capture 1\ntap a 1\nserver x\nwheel 1 1\n";
    zyr_test::LogCapture log;
    qor::Session session;
    EXPECT_EQ(qor::readSession(text, "big", session), 4u);
    EXPECT_EQ(session.gestures.size(), qor::kMaxSessionEntries);
    EXPECT_EQ(session.captures.size(), qor::kMaxSessionEntries);
    EXPECT_EQ(session.taps.size(), qor::kMaxSessionEntries);
    EXPECT_EQ(session.serverSwitches.size(), qor::kMaxSessionEntries);
    EXPECT_EQ(log.count("too many"), 4);
}

TEST(SessionTest, AFileThatIsNotThereOrNotAReadableFileIsRefusedAtOnceWithOneWarning)
{
    namespace fs = std::filesystem;
    const std::string path = "/tmp/qor_session_" + std::to_string(getpid());
    struct Case
    {
        const char* what;
        std::function<void()> make;
        std::string warning;
    };
    const Case cases[] = {
        {"missing", [] {}, "Session '" + path + "' cannot be read: it is missing\n"},
        {"a folder", [&] { fs::create_directories(path + "/inner"); },
         "Session '" + path + "' cannot be read: it is a folder\n"},
        // A FIFO with no writer would block an ordinary open for ever.
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
         "Session '" + path + "' cannot be read: it is not a regular file\n"},
        {"too large", [&] { std::ofstream(path) << "frames 12\n"
                                                << std::string(qor::kMaxSessionBytes, '#'); },
         "Session '" + path + "' cannot be read: it is over its size limit\n"},
    };
    for (const Case& c : cases)
    {
        fs::remove_all(path);
        c.make();
        zyr_test::LogCapture log;
        qor::Session session;
        session.frames = 7;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(qor::readSessionFile(path, session)) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.what;
        EXPECT_EQ(session.frames, 0u) << c.what;
        EXPECT_EQ(log.records().size(), 1u) << c.what << "\n" << log.text();
        EXPECT_EQ(log.count(c.warning), 1) << c.what << "\n" << log.text();
    }
    fs::remove_all(path);

    zyr_test::LogCapture log;
    qor::Session session;
    std::ofstream(path) << "frames 12\ncapture 2";  // no newline at the end
    EXPECT_TRUE(qor::readSessionFile(path, session));
    EXPECT_EQ(session.frames, 12u);
    EXPECT_TRUE(session.isCaptured(2));
    std::remove(path.c_str());
    EXPECT_EQ(log.records().size(), 0u) << log.text();
}

TEST(SessionTest, TheSkeletonSessionOfTheDataFolderReadsWithoutWarnings)
{
    zyr_test::LogCapture log;
    qor::Session session;
    ASSERT_TRUE(qor::readSessionFile(qor_test::dataPath("sessions/skeleton.session"), session));
    EXPECT_EQ(log.records().size(), 0u) << log.text();
    EXPECT_GT(session.frames, 0u);
    ASSERT_FALSE(session.taps.empty());
    EXPECT_EQ(session.taps[0].target, "move");
}
}  // namespace

namespace
{
TEST(SessionTest, DismissalsStaysInTheBackgroundAndExpectedErrorsAreReadAndBadOnesSkipped)
{
    zyr_test::LogCapture log;
    qor::Session session;
    const char* const kLines[] = {
        "dismiss 40",
        "background 30 10",
        "background 31 0.5",
        "expect_error 667",
        "expect_error -101",
        "expect_error 555405",
        // refused:
        "dismiss",
        "dismiss 0",
        "background 30",
        "background 30 -1",
        "background 30 90000",
        "expect_error 0",
        "expect_error 6.5",
        "expect_error 1e3",
        "expect_error 1234567890",
        "expect_error",
        "expect_error -",
    };
    std::string text = "frames 100\n";
    for (const char* line : kLines)
        text += std::string(line) + "\n";
    EXPECT_EQ(qor::readSession(text, "scenes.session", session), 11u);
    EXPECT_EQ(session.dismissals, std::vector<uint64_t>{40});
    ASSERT_EQ(session.backgrounds.size(), 2u);
    EXPECT_EQ(session.backgrounds[0].frame, 30u);
    EXPECT_EQ(session.backgrounds[0].seconds, 10.0);
    EXPECT_EQ(session.backgrounds[1].seconds, 0.5);
    std::vector<int32_t> codes;
    for (const qor::Session::Expected& expected : session.expectedErrors)
        codes.push_back(expected.code);
    EXPECT_EQ(codes, (std::vector<int32_t>{667, -101, 555405}));
    EXPECT_EQ(log.count("Session 'scenes.session' line 13 skipped"), 1);  // "expect_error 0"
}
}  // namespace

namespace
{
TEST(SessionTest, ExpectedScriptErrorsKeepTheirTextWithBlanksFoldedAndEmptyOrLongOnesSkipped)
{
    zyr_test::LogCapture log;
    qor::Session session;
    const std::string longest(qor::kMaxScriptErrorText, 'x');
    const std::string text = "frames 100\n"
                             "expect_script_error a deliberate script error\n"
                             "expect_script_error   two\t blanks  \n"
                             "expect_script_error " +
                             longest +
                             "\n"
                             // refused:
                             "expect_script_error\n"
                             "expect_script_error   \n"
                             "expect_script_error " +
                             longest + "y\n";
    EXPECT_EQ(qor::readSession(text, "errors.session", session), 3u);
    std::vector<std::string> texts;
    for (const qor::Session::Expected& expected : session.expectedScriptErrors)
        texts.push_back(expected.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a deliberate script error", "two blanks", longest}));
    EXPECT_EQ(log.count("Session 'errors.session' line 5 skipped"), 1);
    EXPECT_EQ(log.count("Session 'errors.session' line 7 skipped"), 1);
}
}  // namespace

namespace
{
TEST(SessionTest, ExpectationsTakeAnOptionalFrameByWhichTheyMustHaveCome)
{
    zyr_test::LogCapture log;
    qor::Session session;
    const std::string longest(qor::kMaxScriptErrorText, 'x');
    const std::string text = "frames 100\n"
                             "expect_log Network not reachable\n"
                             "expect_log   a text\t ending by 40 \n"
                             "expect_log " +
                             longest +
                             " by 7\n"
                             "expect_log stand by\n"   // "by" without a frame
                             "expect_log by 5\n"       // a frame and no text
                             "expect_log text by 0\n"  // frames count from 1
                             "expect_log text by 5x\n"
                             "expect_log " +
                             longest +
                             "y\n"
                             "expect_error 667 by 300\n"
                             "expect_error 667 by\n"
                             "expect_error by 300\n"
                             "expect_error 667 503\n"
                             "expect_script_error on purpose by 12\n"
                             "expect_script_error by 12\n";
    EXPECT_EQ(qor::readSession(text, "expect.session", session), 9u) << log.text();
    const std::vector<qor::Session::Expected> logs = {
        {0, "Network not reachable", 0}, {0, "a text ending", 40}, {0, longest, 7}};
    EXPECT_EQ(session.expectedLogs, logs);
    EXPECT_EQ(session.expectedErrors, (std::vector<qor::Session::Expected>{{667, "", 300}}));
    EXPECT_EQ(session.expectedScriptErrors, (std::vector<qor::Session::Expected>{{0, "on purpose", 12}}));
    for (int line : {5, 6, 7, 8, 9, 11, 12, 13, 15})
        EXPECT_EQ(log.count("Session 'expect.session' line " + std::to_string(line) + " skipped"), 1) << line;
}
}  // namespace

namespace
{
TEST(SessionTest, KeysGiveTheirCodesAndAKeyReleasedPastTheLengthIsDropped)
{
    zyr_test::LogCapture log;
    qor::Session session;
    // The release comes the frame after the press: a press on the last frame
    // would never be released.
    EXPECT_EQ(qor::readSession("frames 40\nkey F1 10\nkey F12 39\nkey F10 20\nkey F2 40\n", "k", session), 0u);
    const struct
    {
        int32_t code;
        uint64_t frame;
    } expected[] = {{112, 10}, {123, 39}, {121, 20}};
    ASSERT_EQ(session.keys.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(session.keys[i].code, expected[i].code) << i;
        EXPECT_EQ(session.keys[i].frame, expected[i].frame) << i;
    }
    EXPECT_EQ(log.count("Session 'k': keys released after the last frame are dropped"), 1);

    std::string text;
    for (size_t i = 0; i <= qor::kMaxSessionEntries; ++i)
        text += "key F3 1\n";
    EXPECT_EQ(qor::readSession(text, "big", session), 1u);
    EXPECT_EQ(session.keys.size(), qor::kMaxSessionEntries);
    EXPECT_EQ(log.count("Session 'big' line 1001 skipped: too many keys"), 1);
}
TEST(SessionTest, LaunchParametersAreCheckedAndALaterOneOfTheSameNameReplacesIt)
{
    zyr_test::LogCapture log;
    qor::Session session;
    const std::string longValue(256, 'v');
    EXPECT_EQ(qor::readSession("launch offline_mode=0\n"
                               "launch offline_mode_key=0x1234\n"
                               "launch offline_mode=1\n"
                               "launch host=" +
                                   longValue +
                                   "\n"
                                   "launch empty=\n",
                               "l.session", session),
              1u);
    EXPECT_EQ(log.count("Session 'l.session' line 4 skipped: 'launch' host="), 1);
    ASSERT_EQ(session.launchParameters.size(), 3u);
    EXPECT_EQ(session.launchParameters[0].name, "offline_mode");
    EXPECT_EQ(session.launchParameters[0].value, "1");
    EXPECT_EQ(session.launchParameters[1].value, "0x1234");
    EXPECT_EQ(session.launchParameters[2].name, "empty");
    EXPECT_EQ(session.launchParameters[2].value, "");

    // One name per parameter, and no more of them than the layer keeps.
    std::string many;
    for (size_t i = 0; i <= launch::kMaxParameters; ++i)
        many += "launch p" + std::to_string(i) + "=x\n";
    many += "launch p0=y\n";
    EXPECT_EQ(qor::readSession(many, "m.session", session), 1u);
    EXPECT_EQ(session.launchParameters.size(), launch::kMaxParameters);
    EXPECT_EQ(session.launchParameters[0].value, "y");
}

TEST(SessionTest, NetworkChangesGiveTheirStatusAndFrameAndBadOrLateOnesAreSkipped)
{
    zyr_test::LogCapture log;
    qor::Session session;
    EXPECT_EQ(qor::readSession("frames 100\n"
                               "network off 10\n"
                               "network wifi 20\n"
                               "network cellular 30\n"
                               "network on 40\n"
                               "network none 50\n"
                               "network off\n"
                               "network off 0\n"
                               "network on 60 70\n"
                               "network off 101\n",
                               "n.session", session),
              4u);
    ASSERT_EQ(session.networkChanges.size(), 4u);
    const int32_t statuses[] = {0, 1, 2, qor::Session::kNetworkOn};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(session.networkChanges[i].frame, 10 * (i + 1));
        EXPECT_EQ(session.networkChanges[i].status, statuses[i]);
    }
    EXPECT_EQ(log.count("'network' takes one of off, on, wifi and cellular and a frame from 1"), 4);
    EXPECT_EQ(log.count("Session 'n.session' line 6 skipped"), 1);
    EXPECT_EQ(log.count("network changes after the last frame are dropped"), 1);
}
}  // namespace

TEST(SessionTest, TheStartTimeIsReadInUtcAndABadOneKeepsTheDefaultWithOneWarning)
{
    {
        qor::Session session;
        EXPECT_EQ(qor::readSession("frames 10\n", "plain.session", session), 0u);
        EXPECT_EQ(session.startMs, qor::kDefaultSessionStartMs);
    }
    const struct
    {
        const char* text;
        int64_t ms;
    } good[] = {
        {"2023-11-14T22:13:20Z", 1700000000000LL},  {"1970-01-01T00:00:00Z", 0},
        {"2000-02-29T12:00:00Z", 951825600000LL},   {"2024-12-31T23:59:59Z", 1735689599000LL},
        {"2999-12-31T23:59:59Z", 32503679999000LL},
    };
    for (const auto& c : good)
    {
        zyr_test::LogCapture log;
        qor::Session session;
        EXPECT_EQ(qor::readSession(std::string("start ") + c.text + "\n", "start.session", session), 0u) << c.text;
        EXPECT_EQ(session.startMs, c.ms) << c.text;
        EXPECT_EQ(log.count("skipped"), 0) << c.text;
    }
    const char* bad[] = {
        "start",
        "start 2023-11-14T22:13:20Z extra",
        "start 2023-11-14 22:13:20",
        "start 2023-11-14T22:13:20",
        "start 2023-11-14T22:13:20+01:00",
        "start 1700000000",
        "start 1969-12-31T23:59:59Z",
        "start 3000-01-01T00:00:00Z",
        "start 2023-13-01T00:00:00Z",
        "start 2023-02-29T00:00:00Z",
        "start 2023-04-31T00:00:00Z",
        "start 2023-11-00T00:00:00Z",
        "start 2023-11-14T24:00:00Z",
        "start 2023-11-14T22:60:00Z",
        "start 2023-11-14T22:13:60Z",
        "start 2023-1a-14T22:13:20Z",
        "start -023-11-14T22:13:20Z",
    };
    for (const char* line : bad)
    {
        zyr_test::LogCapture log;
        qor::Session session;
        EXPECT_EQ(qor::readSession(std::string("frames 5\n") + line + "\n", "bad.session", session), 1u) << line;
        EXPECT_EQ(log.count("Session 'bad.session' line 2 skipped: 'start' takes a calendar time"), 1) << line;
        EXPECT_EQ(session.startMs, qor::kDefaultSessionStartMs) << line;
    }
    // The first start time holds; a second is refused.
    zyr_test::LogCapture log;
    qor::Session session;
    EXPECT_EQ(qor::readSession("start 2024-01-01T00:00:00Z\nstart 2025-01-01T00:00:00Z\n", "twice.session", session),
              1u);
    EXPECT_EQ(session.startMs, 1704067200000LL);
    EXPECT_EQ(log.count("Session 'twice.session' line 2 skipped: the start time is already given"), 1);
}
