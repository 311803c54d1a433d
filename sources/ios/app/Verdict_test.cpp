/*
 * Exercises the verdict on a scripted run at three levels: facts filled in by hand and judged,
 * single log records classified, and a recorder fed with events, script errors and log lines whose
 * facts are then read. Most tests are tables in which each case builds its own facts or recorder,
 * so no count carries over from case to case. The event system, the message box hook and the log
 * sink are shared by the whole process, so a test that changes one puts it back before it ends.
 * Facts that come from the game root or the channel are overwritten before judging, because other
 * tests may have moved those counters.
 */
#include "Verdict.h"

#include "core/Assert.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "network/GSProtocol/GSProtocol.h"
#include "root/Root.h"

#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Expectations of codes or of texts, without a frame.
std::vector<qor::Session::Expected> codes(const std::vector<int32_t>& list)
{
    // The fields are code, text and frame. Frame 0 means the expectation has no deadline, so
    // whether it was met depends only on what was heard.
    std::vector<qor::Session::Expected> out;
    for (int32_t code : list)
        out.push_back({code, "", 0});
    return out;
}
std::vector<qor::Session::Expected> texts(const std::vector<std::string>& list)
{
    // The code stays 0 because script error and log expectations are matched by their text. A text
    // given twice makes two separate expectations.
    std::vector<qor::Session::Expected> out;
    for (const std::string& text : list)
        out.push_back({0, text, 0});
    return out;
}

// The smallest set of facts that passes: one scene, and as many batches accepted as posted, so
// that none is refused or left unanswered. Cases start from it and spoil one thing, which ties the
// resulting failure to that change.
qor::RunFacts good()
{
    qor::RunFacts facts;
    facts.scenesLoaded = 1;
    facts.batchesPosted = 3;
    facts.batchesAccepted = 3;
    return facts;
}

// Checks the exact wording of both outputs. The verdict line lists each kind of fault with its
// count only, while the reason lines add the first example, so a change of wording in judge must
// be made here too.
TEST(VerdictTest, ARunPassesOnlyWithTheSceneAndNoErrorAndEveryBatchAccepted)
{
    const struct
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture anything; each works
        // only on the facts it is given.
        void (*change)(qor::RunFacts&);
        const char* line;
        const char* reason;  // the first reason line; null when passed
    } cases[] = {
        {"good", [](qor::RunFacts&) {},
         "qor: verdict: passed: the scene loaded, 3 action batches accepted, no assertion report, no script error, no "
         "game network error, no unexpected warning or error",
         nullptr},
        {"no scene", [](qor::RunFacts& f) { f.scenesLoaded = 0; },
         "qor: verdict: failed: the scene of the base never loaded (no event 131)",
         "qor: verdict: the scene of the base never loaded (no event 131)"},
        {"script error",
         [](qor::RunFacts& f) {
             // The count and the message are separate facts: the verdict line shows only the
             // count, the reason line both.
             f.scriptErrors = 1;
             f.firstScriptError = "HUD.lua:9: attempt to index a nil value";
         },
         "qor: verdict: failed: 1 script error",
         "qor: verdict: 1 script error, first: HUD.lua:9: attempt to index a nil value"},
        {"network error",
         [](qor::RunFacts& f) {
             // Two errors, so that the plural form is covered; the script error case above covers
             // the singular.
             f.networkErrors = 2;
             f.firstNetworkError = 667;
         },
         "qor: verdict: failed: 2 game network errors (event 129)",
         "qor: verdict: 2 game network errors (event 129), first: code 667"},
        {"refused batch",
         [](qor::RunFacts& f) {
             // Of 3 posted batches 2 are accepted and 1 is refused, which leaves 3 - 2 - 1 = 0
             // unanswered. Without the lowered accepted count the numbers would not add up.
             f.batchesAccepted = 2;
             f.batchesFailed = 1;
         },
         "qor: verdict: failed: 1 action batch refused", "qor: verdict: 1 action batch refused"},
        {"unanswered batch", [](qor::RunFacts& f) { f.batchesAccepted = 1; },
         "qor: verdict: failed: 2 action batches still unanswered at the end",
         "qor: verdict: 2 action batches still unanswered at the end"},
        {"missed tap",
         [](qor::RunFacts& f) {
             // The count is the size of the list. A missed tap and a missing key are the same kind
             // of fault, and the entry at index 0 becomes the example.
             f.tapFailures = {"the tap on 'move' at frame 9 found no such element", "the key F3 at frame 9 never came"};
         },
         "qor: verdict: failed: 2 session inputs that failed",
         "qor: verdict: 2 session inputs that failed, first: the tap on 'move' at frame 9 found no such element"},
        {"assertion",
         [](qor::RunFacts& f) {
             // The second add raises the count to 2 but leaves the text alone, so the reason must
             // quote frame 12 and not frame 13.
             f.assertionReports.add("frame 12: assertion fault in file Texture.cpp at line 3 with expresion 'ok'");
             f.assertionReports.add("frame 13: assertion fault in file Texture.cpp at line 3 with expresion 'ok'");
         },
         "qor: verdict: failed: 2 assertion reports",
         "qor: verdict: 2 assertion reports, first: frame 12: assertion fault in file Texture.cpp at line 3 with "
         "expresion 'ok'"},
        {"warning",
         [](qor::RunFacts& f) {
             f.unexpectedWarnings.add("frame 4: Localization.cpp > get() [80]:  no string 'CRYSTALS'");
         },
         "qor: verdict: failed: 1 unexpected warning line",
         "qor: verdict: 1 unexpected warning line, first: frame 4: Localization.cpp > get() [80]:  no string "
         "'CRYSTALS'"},
        {"missed log line",
         [](qor::RunFacts& f) {
             // A missed text is quoted in the reason, as it is the session's own text and not a
             // line that was logged.
             f.missedExpectedLogs = {"Network not reachable", "other"};
         },
         "qor: verdict: failed: 2 expected log lines never came",
         "qor: verdict: 2 expected log lines never came, first: 'Network not reachable'"},
        {"everything",
         [](qor::RunFacts& f) {
             // Several kinds at once fix the order in which they are listed: scene, script errors,
             // network errors, batches, then log lines. The one posted batch is refused, so 1 - 0
             // - 1 = 0 are unanswered and no such entry appears.
             f.scenesLoaded = 0;
             f.scriptErrors = 4;
             f.networkErrors = 1;
             f.batchesPosted = 1;
             f.batchesAccepted = 0;
             f.batchesFailed = 1;
             f.unexpectedErrors.add("a");
             f.unexpectedErrors.add("b");
         },
         "qor: verdict: failed: the scene of the base never loaded (no event 131), 4 script errors, 1 game network "
         "error (event 129), 1 action batch refused, 2 unexpected error lines",
         "qor: verdict: the scene of the base never loaded (no event 131)"},
    };
    // A null reason also stands for an expected pass, so one field drives both the check of the
    // flag and the check of the reason list.
    for (const auto& c : cases)
    {
        qor::RunFacts facts = good();
        c.change(facts);
        const qor::Judgement judgement = qor::judge(facts);
        EXPECT_EQ(judgement.passed, c.reason == nullptr) << c.name;
        EXPECT_EQ(judgement.line, c.line) << c.name;
        if (c.reason)
        {
            // Must be an ASSERT: going on with an empty list would read element 0 out of bounds.
            ASSERT_FALSE(judgement.reasons.empty()) << c.name;
            EXPECT_EQ(judgement.reasons[0], c.reason) << c.name;
        }
        else
            EXPECT_TRUE(judgement.reasons.empty()) << c.name;
    }
}

// Guards the size of the report: 800 faults of two kinds must come out as two lines, however long
// the examples are.
TEST(VerdictTest, EachKindOfFaultIsOneShortLineWithItsCountAndItsFirstExample)
{
    qor::RunFacts facts = good();
    // Each example is over 400 characters long, far above the limit checked below, so the reason
    // can only fit if the example is shortened.
    for (int i = 0; i < 500; ++i)
        facts.unexpectedWarnings.add("warning " + std::to_string(i) + " " + std::string(400, 'w'));
    for (int i = 0; i < 300; ++i)
        facts.tapFailures.push_back("the tap on 't" + std::to_string(i) + "' at frame 9 never came");
    const qor::Judgement judgement = qor::judge(facts);
    ASSERT_EQ(judgement.reasons.size(), 2u);
    EXPECT_EQ(judgement.reasons[0], "qor: verdict: 300 session inputs that failed, first: the tap on 't0' at frame 9 "
                                    "never came");
    // rfind with position 0 looks only at the start of the string, so a result of 0 means that the
    // reason begins with this text. The tail is left open because the example is cut.
    EXPECT_EQ(judgement.reasons[1].rfind("qor: verdict: 500 unexpected warning lines, first: warning 0 www", 0), 0u);
    EXPECT_LE(judgement.reasons[1].size(), 240u);
    EXPECT_EQ(judgement.line, "qor: verdict: failed: 300 session inputs that failed, 500 unexpected warning lines");
}

// Follows a recorder through its whole life: before start, while listening, after stop, and
// destroyed while it still listens.
TEST(VerdictTest, TheRecorderCountsScenesAndNetworkErrorsWhileItListens)
{
    // Events here go through the real event system, unlike in the later tests that call onEvent
    // directly, because it is the registration that is tested.
    event::enable();
    {
        qor::RunRecorder recorder;
        event::fireEvent(EVENT_SCENE_LOADED, nullptr);  // before it listens
        recorder.start();
        // A second start must not register the listener again; if it did, the one scene event
        // below would be counted twice and scenesLoaded would be 2.
        recorder.start();  // once only
        event::fireEvent(EVENT_SCENE_LOADED, nullptr);
        // A neighbouring event that must not count as a loaded scene: the total below stays at 1.
        event::fireEvent(EVENT_STAR_BASE_LOADED, nullptr);
        // The first error's code is kept; an error without an answer has none.
        GSProtocol::Response refused;
        refused.errorCode = 4100;
        event::fireEvent(EVENT_GAME_NETWORK_ERROR, &refused);
        GSProtocol::Response expired;
        expired.errorCode = 667;
        event::fireEvent(EVENT_GAME_NETWORK_ERROR, &expired);
        // The event may carry no answer at all. It still counts as an error, which makes 3 with
        // the two above, and the recorder must not read through the null pointer.
        event::fireEvent(EVENT_GAME_NETWORK_ERROR, nullptr);

        qor::RunFacts facts = recorder.facts();
        EXPECT_EQ(facts.scenesLoaded, 1u);
        // No expectation was set, so all three errors are faults, and the code kept is 4100 from
        // the first one, not the latest.
        EXPECT_EQ(facts.networkErrors, 3u);
        EXPECT_EQ(facts.firstNetworkError, 4100);
        EXPECT_FALSE(qor::judge(facts).passed);

        recorder.stop();
        event::fireEvent(EVENT_SCENE_LOADED, nullptr);
        EXPECT_EQ(recorder.facts().scenesLoaded, 1u);
        // Leaves the recorder registered when the block ends, so its destructor has to unregister
        // it. If it did not, the event fired after the block would call a destroyed listener.
        recorder.start();  // destroyed while listening: it lets go itself
    }
    event::fireEvent(EVENT_SCENE_LOADED, nullptr);
    event::disableAndClear();
}

// The first error is first by order of arrival, not the first with a code. The later 503 must not
// fill the gap, or the reason would pair the first error with another one's code.
TEST(VerdictTest, AFirstErrorWithoutAnAnswerLeavesTheCodeAtZero)
{
    event::enable();
    qor::RunRecorder recorder;
    recorder.start();
    event::fireEvent(EVENT_GAME_NETWORK_ERROR, nullptr);
    GSProtocol::Response later;
    later.errorCode = 503;
    event::fireEvent(EVENT_GAME_NETWORK_ERROR, &later);
    EXPECT_EQ(recorder.facts().firstNetworkError, 0);
    EXPECT_EQ(recorder.facts().networkErrors, 2u);
    // The recorder outlives the clearing of the event system in this scope, so it stops listening
    // before that.
    recorder.stop();
    event::disableAndClear();
}
}  // namespace

namespace
{
// An answer with just the two fields these tests vary. The address matters as much as the code: it
// tells an action batch from another request, and a logged request report is matched against it.
GSProtocol::Response errorFrom(const char* url, int32_t code)
{
    GSProtocol::Response r;
    r.url = url;
    r.errorCode = code;
    return r;
}

// Each expectation excuses one error, and an excused error that came from an action batch excuses
// one refused batch with it. What is left over on either side is a fault.
TEST(VerdictTest, ExpectedErrorsAreNoFaultOnceEachWhileOthersAndMissingOnesAre)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> expected;
        std::vector<int32_t> heard;  // each from an action batch
        uint32_t failedBatches;
        const char* line;
    };
    // With 667 expected once and heard twice, the first is excused and the second is a fault; of
    // the 2 refused batches 1 is excused as well. In the first case the codes are listed as heard,
    // 667 before 503, not as expected.
    const Case kCases[] = {
        {"both came",
         {503, 667},
         {667, 503},
         2,
         "qor: verdict: passed: the scene loaded, 3 action batches accepted, no assertion report, no script error, no "
         "game network error, no unexpected warning or error; expected: 2 game network errors (667 503)"},
        {"one twice",
         {667},
         {667, 667},
         2,
         "qor: verdict: failed: 1 game network error (event 129), 1 action batch refused"},
        {"another code",
         {667},
         {4300},
         1,
         "qor: verdict: failed: 1 game network error (event 129), 1 expected game network error never came, 1 action "
         "batch refused"},
        {"never came", {503}, {}, 0, "qor: verdict: failed: 1 expected game network error never came"},
    };
    for (const Case& c : kCases)
    {
        qor::RunRecorder recorder;
        recorder.setExpectedErrors(codes(c.expected));
        recorder.start();
        for (int32_t code : c.heard)
        {
            // The path ends in apply_actions, which marks the answer as one to an action batch.
            // That is what lets an expected code also excuse a refusal.
            GSProtocol::Response r = errorFrom("http://127.0.0.1:1/proto_gs_api/star_base/owner/apply_actions", code);
            recorder.onEvent(EVENT_GAME_NETWORK_ERROR, &r);
        }
        recorder.onEvent(EVENT_SCENE_LOADED, nullptr);
        qor::RunFacts facts = recorder.facts();
        recorder.stop();
        facts.scriptErrors = 0;  // the game root's count, of other tests
        // The refused batches are added on top of the 3 accepted, so none stays unanswered: with 2
        // refused, 5 - 3 - 2 = 0.
        facts.batchesPosted = 3 + c.failedBatches;
        facts.batchesAccepted = 3;
        facts.batchesFailed = c.failedBatches;
        EXPECT_EQ(qor::judge(facts).line, c.line) << c.name;
    }
}

// The code alone must not excuse a refusal. Here the expected 667 is used up by the enter request,
// so the one refused batch has nothing to excuse it and stays a fault, while no network error is
// reported.
TEST(VerdictTest, AnExpectedCodeFromAnotherRequestAllowsNoRefusedBatch)
{
    qor::RunRecorder recorder;
    recorder.setExpectedErrors(codes({667}));
    GSProtocol::Response enter = errorFrom("http://127.0.0.1:1/proto_gs_api/star_base/owner/enter", 667);
    // The recorder was never started: start only registers it with the event system, and onEvent
    // counts whatever it is handed.
    recorder.onEvent(EVENT_GAME_NETWORK_ERROR, &enter);
    recorder.onEvent(EVENT_SCENE_LOADED, nullptr);
    qor::RunFacts facts = recorder.facts();
    facts.scriptErrors = 0;
    facts.batchesPosted = 1;
    facts.batchesFailed = 1;
    EXPECT_EQ(qor::judge(facts).line, "qor: verdict: failed: 1 action batch refused");
}
}  // namespace

namespace
{
// A text matches when the message contains it, so the script name and line in front of it don't
// matter. One expectation takes one message: heard twice, the second is a fault, and an unrelated
// error gives two faults, itself and the missing one.
TEST(VerdictTest, AnExpectedScriptErrorTakesOneErrorThatHoldsItsTextAndEveryOtherIsAFault)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> expected;
        std::vector<std::string> heard;
        const char* line;
    };
    const Case kCases[] = {
        {"came",
         {"a deliberate script error"},
         {"scripts/ui/HUD.lua:315: a deliberate script error"},
         "qor: verdict: passed: the scene loaded, 3 action batches accepted, no assertion report, no script error, no "
         "game network error, no unexpected warning or error; expected: 1 script error"},
        {"came twice",
         {"a deliberate script error"},
         {"HUD.lua:1: a deliberate script error", "HUD.lua:1: a deliberate script error"},
         "qor: verdict: failed: 1 script error"},
        {"another error",
         {"a deliberate script error"},
         {"HUD.lua:9: attempt to index a nil value"},
         "qor: verdict: failed: 1 script error, 1 expected script error never came"},
        {"never came", {"a deliberate script error"}, {}, "qor: verdict: failed: 1 expected script error never came"},
        {"unexpected", {}, {"HUD.lua:315: a deliberate script error"}, "qor: verdict: failed: 1 script error"},
    };
    for (const Case& c : kCases)
    {
        qor::RunRecorder recorder;
        recorder.setExpectedScriptErrors(texts(c.expected));
        for (const std::string& message : c.heard)
            recorder.onScriptError(message.c_str());
        recorder.onEvent(EVENT_SCENE_LOADED, nullptr);
        qor::RunFacts facts = recorder.facts();
        // Has to be the total with the expected errors included, since the expected ones are taken
        // off it: one heard and one excused leaves none, two heard and one excused leaves 1.
        facts.scriptErrors = uint32_t(c.heard.size());  // the game root's count, of this case only
        facts.batchesPosted = 3;
        facts.batchesAccepted = 3;
        facts.batchesFailed = 0;
        EXPECT_EQ(qor::judge(facts).line, c.line) << c.name;
    }
}

// Checks the link between the game root and the recorder, which exists only between start and
// stop. All three messages hold the expected text, so the text can't be what keeps the outer two
// out.
TEST(VerdictTest, WhileItListensTheRecorderHearsTheGameRootsScriptErrors)
{
    event::enable();
    // Each error's alert closes at once, so that no alert stays for later tests.
    platform::setShowMessageBox([](const char*, const char*, platform::VoidCallback onClose) {
        if (onClose)
            onClose();
    });
    qor::RunRecorder recorder;
    recorder.setExpectedScriptErrors(texts({"on purpose"}));
    root::onLuaError("before: on purpose");  // not heard
    recorder.start();
    root::onLuaError("HUD.lua:3: on purpose");
    recorder.stop();
    root::onLuaError("after: on purpose");
    // This alone would also hold if all three messages had been heard, since one expectation takes
    // only one of them.
    EXPECT_EQ(recorder.facts().expectedScriptErrorsSeen, std::vector<std::string>{"on purpose"});
    // Asking for two proves that just one message arrived: the second expectation finds nothing
    // left. It also shows that pairing is done when facts is called, so expectations can be
    // replaced after the errors were heard.
    recorder.setExpectedScriptErrors(texts({"on purpose", "on purpose"}));
    EXPECT_EQ(recorder.facts().missedExpectedScriptErrors, std::vector<std::string>{"on purpose"});
    // The hook is global and would otherwise stay in place for later tests.
    platform::setShowMessageBox(nullptr);
    event::disableAndClear();
}
}  // namespace

namespace
{
// The level is read from the tag a record starts with, so tags inside the message change nothing.
// An assertion counts only when its banner directly follows the assert function's own prefix; the
// same words from a script or later in a line are ordinary text. Only the first line is kept, and
// a record of the other kind keeps no text.
TEST(VerdictTest, ALogRecordIsAWarningAnErrorOrAnAssertionReportByItsLevelTagOnly)
{
    const struct
    {
        const char* record;
        qor::LoggedLine::Kind kind;
        const char* text;
    } cases[] = {
        {"[?]## Session.cpp > skip() [12]:  line 3 skipped\n", qor::LoggedLine::kWarning,
         "Session.cpp > skip() [12]:  line 3 skipped"},
        {"[!!!ERROR!!!]## A.cpp > f() [1]:  bad\nsecond line\n", qor::LoggedLine::kError, "A.cpp > f() [1]:  bad"},
        {"[!!!CRIT!!!!]## A.cpp > f() [1]:  worse\n", qor::LoggedLine::kError, "A.cpp > f() [1]:  worse"},
        {"## Assert.cpp > _zyr_log_assert() [35]:  !!!!!assertion fault in file T.cpp at line 3 with expresion 'e'\n",
         qor::LoggedLine::kAssertion, "assertion fault in file T.cpp at line 3 with expresion 'e'"},
        {">## A.cpp > f() [1]:  [?] [!!!ERROR!!!] in an info line\n", qor::LoggedLine::kOther, ""},
        {"## [=LUA=] >  HUD.lua:  !!!!!assertion fault printed by a script\n", qor::LoggedLine::kOther, ""},
        {"## A.cpp > f() [1]:  a text, then !!!!!assertion fault\n", qor::LoggedLine::kOther, ""},
        {"", qor::LoggedLine::kOther, ""},
    };
    for (const auto& c : cases)
    {
        const qor::LoggedLine line = qor::classifyLogRecord(c.record, strlen(c.record));
        EXPECT_EQ(line.kind, c.kind) << c.record;
        EXPECT_EQ(line.text, c.text) << c.record;
    }
    // The text is still over 1000 characters once the tag is removed, so the result must be
    // exactly the limit and not merely below it.
    const std::string longLine = "[?]## A.cpp > f() [1]:  " + std::string(1000, 'x');
    EXPECT_EQ(qor::classifyLogRecord(longLine.data(), longLine.size()).text.size(), qor::kMaxLoggedText);
}

// A recorder of the real log, at a frame the test sets.
struct LoggedRun
{
    // Declared before the recorder and so destroyed after it: the callback given to the recorder
    // reads this field for as long as the recorder logs.
    uint64_t frame = 0;
    qor::RunRecorder recorder;
    // The unused parameter forces the caller to have a capture already, so that the capture is the
    // sink the recorder passes records on to. Declared after the capture, the run is also
    // destroyed first and gives the log back in reverse order.
    explicit LoggedRun(const zyr_test::LogCapture&)
    {
        // The callback holds this object's address, so a LoggedRun must not be copied or moved
        // once it is built.
        recorder.startLog([this] { return frame; });
    }
};

// One run with each sort of line in it, so that the rules are tested against each other: excused
// lines, lines that only look excused, and an assertion that nothing may excuse.
TEST(VerdictTest, AnUnexpectedWarningFailsTheRunAndIsNamedWhileTheSessionsExpectedLinesAreNoFault)
{
    zyr_test::LogCapture log;
    zyr_test::AssertCapture asserts;
    LoggedRun run(log);
    // The second text is a trap. The assertion report below contains it, yet must neither be
    // excused by it nor count as meeting it, so this expectation ends up missed.
    run.recorder.setExpectedLogs({{0, "Network not reachable", 0}, {0, "assertion fault", 0}});
    run.recorder.setExpectedErrors(codes({667}));
    run.recorder.setExpectedScriptErrors(texts({"on purpose"}));
    run.frame = 3;
    ZYR_LOG_WARNING("Network not reachable\n");
    ZYR_LOG_INFO("an info line is never a fault: [?]\n");
    run.frame = 10;
    // The request's report is written at frame 10 and its error event comes at frame 11. A report
    // that comes shortly before its event still belongs to it.
    ZYR_LOG_ERROR("Request to url 'http://127.0.0.1:1/proto_gs_api/star_base/owner/enter' returned error with code: "
                  "SCENARIO_ERROR (code: 667) - session taken");
    run.frame = 11;
    GSProtocol::Response taken = errorFrom("http://127.0.0.1:1/proto_gs_api/star_base/owner/enter", 667);
    run.recorder.onEvent(EVENT_GAME_NETWORK_ERROR, &taken);
    ZYR_LOG_ERROR("HUD.lua:3: on purpose\n");
    run.recorder.onScriptError("HUD.lua:3: on purpose");
    // The failed call's own reading of the answer it left missing, straight after its report.
    ZYR_LOG_WARNING("function must return a boolean, actual return type is [nil]\n");
    run.frame = 12;
    // 16670 contains the digits 667, so a plain search for the code would wrongly excuse this
    // line.
    ZYR_LOG_ERROR("a code 16670 is another\n");
    run.frame = 20;
    ZYR_LOG_WARNING("no string 'CRYSTALS'\n");
    run.frame = 40;
    // Names the expected code but is not the report of the failed request, so it stays a fault and
    // makes the second unexpected warning after the one at frame 20.
    ZYR_LOG_WARNING("error code 667 again, long after the expected one\n");
    EXPECT_FALSE(ZYR_CHECK(run.frame == 0));  // never excused, not even by an expect_log text it holds
    run.recorder.stopLog();
    // Written after stopLog, so it reaches the capture but not the recorder; otherwise there would
    // be 3 unexpected warnings below.
    ZYR_LOG_WARNING("after the recorder stopped\n");

    // Every record still reached the sink that was in place.
    EXPECT_EQ(log.count("Network not reachable"), 1);
    EXPECT_EQ(log.count("after the recorder stopped"), 1);
    EXPECT_EQ(asserts.count(), 1u);

    qor::RunFacts facts = run.recorder.facts(40, true);
    EXPECT_EQ(facts.assertionReports.count, 1u);
    EXPECT_EQ(facts.assertionReports.first.rfind("frame 40: assertion fault in file ", 0), 0u)
        << facts.assertionReports.first;
    EXPECT_NE(facts.assertionReports.first.find("Verdict_test.cpp"), std::string::npos);
    // The lines at frames 20 and 40. The example is the earlier one, with the frame it was written
    // at put in front.
    EXPECT_EQ(facts.unexpectedWarnings.count, 2u);
    EXPECT_NE(facts.unexpectedWarnings.first.find("frame 20: "), std::string::npos);
    EXPECT_NE(facts.unexpectedWarnings.first.find("no string 'CRYSTALS'"), std::string::npos);
    EXPECT_EQ(facts.unexpectedErrors.count, 1u);
    EXPECT_NE(facts.unexpectedErrors.first.find("16670"), std::string::npos);
    // The lines are those at frame 3, at frame 10 and the two at frame 11. Only the first of them
    // meets an expect_log text, which is why the next count is 1.
    EXPECT_EQ(facts.expectedLinesMet, 4u);  // not reachable, the code's own line, the script error's two
    EXPECT_EQ(facts.expectedLogsMet, 1u);
    EXPECT_EQ(facts.missedExpectedLogs, std::vector<std::string>{"assertion fault"});
    EXPECT_EQ(facts.expectedErrorsSeen, std::vector<int32_t>{667});
    EXPECT_EQ(facts.expectedScriptErrorsSeen, std::vector<std::string>{"on purpose"});

    // Sets everything outside the log to passing values, with the single script error being the
    // expected one, so that the verdict shows the log's faults alone.
    facts.scenesLoaded = 1;
    facts.scriptErrors = 1;
    facts.batchesPosted = facts.batchesAccepted = 1;
    facts.batchesFailed = 0;
    const qor::Judgement judgement = qor::judge(facts);
    EXPECT_FALSE(judgement.passed);
    EXPECT_EQ(judgement.line, "qor: verdict: failed: 1 assertion report, 1 unexpected error line, 2 unexpected "
                              "warning lines, 1 expected log line never came");
    // The size is asserted because fixed positions are read next: assertions, errors, warnings,
    // then missed lines.
    ASSERT_EQ(judgement.reasons.size(), 4u);
    EXPECT_NE(judgement.reasons[2].find("2 unexpected warning lines, first: frame 20: "), std::string::npos);
    EXPECT_NE(judgement.reasons[2].find("no string 'CRYSTALS'"), std::string::npos);
    EXPECT_EQ(judgement.reasons[3], "qor: verdict: 1 expected log line never came, first: 'assertion fault'");
}

// An expected failure excuses the lines it causes, not every line that resembles it or shares its
// frame. The failures are the same in all cases; only the log lines around them change.
TEST(VerdictTest, ADeliberateFailureExcusesOnlyTheLinesItWritesItself)
{
    struct Line
    {
        uint64_t frame;
        bool error;  // else a warning
        const char* text;
    };
    struct Case
    {
        const char* name;
        std::vector<Line> lines;
        uint32_t unexpected;  // lines of those that stay faults
    };
    // Both failures come at frame 11: the script error of an "onButtonClicked"
    // call that answers a boolean, and the refused "owner/enter".
    const char* kReport = "onButtonClicked [string \"HUD.lua\"]:3: on purpose";
    // This line and the call stack are excused only as a chain straight after the report. A stray
    // line in between breaks the chain: of report, stray and reading, only the report is excused
    // and 2 stay faults.
    const char* kReading = "function must return a boolean, actual return type is [nil]";
    const char* kCallStack = "Callstack:\nstack traceback:\n\t[C]: in ?";
    const char* kEnter = "Request to url 'http://127.0.0.1:1/proto_gs_api/star_base/owner/enter' returned error with "
                         "code: SCENARIO_ERROR (code: 667) - session taken";
    // A script error's report must be in the error's own frame, and one error excuses one report.
    // A request's report may come a little earlier, as at frame 8 for an error at 11, but not
    // later, as at 12, and both its path and its exact code must fit.
    const Case kCases[] = {
        {"the script error's report", {{11, false, kReport}}, 0},
        {"its reading of the missing answer with the call stack",
         {{11, false, kReport}, {11, false, kReading}, {11, false, kCallStack}},
         0},
        {"a stray warning in its frame", {{11, false, kReport}, {11, false, "no string 'CRYSTALS'"}}, 1},
        {"a reading after a stray line",
         {{11, false, kReport}, {11, false, "no string 'CRYSTALS'"}, {11, false, kReading}},
         2},
        {"a reading without a report", {{11, false, kReading}, {11, false, kCallStack}}, 2},
        {"a second report in its frame", {{11, false, kReport}, {11, false, kReport}}, 1},
        {"its report in another frame", {{12, false, kReport}}, 1},
        {"the request's report", {{11, true, kEnter}}, 0},
        {"the request's report a few frames before its error", {{8, true, kEnter}}, 0},
        {"the request's report after its error", {{12, true, kEnter}}, 1},
        {"another request with the code",
         {{11, true,
           "Request to url 'http://127.0.0.1:1/proto_gs_api/star_base/owner/set_name' returned error with code: "
           "NAME_REFUSED (code: 667) - refused"}},
         1},
        {"the request with another code",
         {{11, true,
           "Request to url 'http://127.0.0.1:1/proto_gs_api/star_base/owner/enter' returned error with code: "
           "SCENARIO_ERROR (code: 6670) - session taken"}},
         1},
        {"a stray error with the code", {{11, true, "error code 667 'session taken'"}}, 1},
        {"a stray warning with the script error's text", {{11, false, "still on purpose"}}, 1},
    };
    for (const Case& c : kCases)
    {
        zyr_test::LogCapture log;
        LoggedRun run(log);
        run.recorder.setExpectedErrors(codes({667}));
        run.recorder.setExpectedScriptErrors(texts({"on purpose"}));
        // All lines are written before either failure is told to the recorder, even those dated
        // frame 12. Only the recorded frame decides what came before or after, not the order of
        // the calls.
        for (const Line& line : c.lines)
        {
            run.frame = line.frame;
            if (line.error)
                ZYR_LOG_ERROR("%s\n", line.text);
            else
                ZYR_LOG_WARNING("%s\n", line.text);
        }
        run.frame = 11;
        // The message carries a stack trace after its first line, while the logged report has the
        // called function's name in front of it. The two must be matched in spite of both
        // differences.
        run.recorder.onScriptError("[string \"HUD.lua\"]:3: on purpose\nstack traceback:\n\t[C]: in function 'error'");
        GSProtocol::Response taken = errorFrom("http://127.0.0.1:1/proto_gs_api/star_base/owner/enter", 667);
        run.recorder.onEvent(EVENT_GAME_NETWORK_ERROR, &taken);
        const qor::RunFacts facts = run.recorder.facts(20, true);
        EXPECT_EQ(facts.unexpectedWarnings.count + facts.unexpectedErrors.count, c.unexpected) << c.name;
        // Each line is either excused or a fault, so the two counts add up to the number of lines:
        // 3 lines with 2 faults leave 1 excused.
        EXPECT_EQ(facts.expectedLinesMet, uint32_t(c.lines.size()) - c.unexpected) << c.name;
        // Holds even where the log lines stay faults: an expected failure counts as seen once it
        // is heard, whatever was logged about it.
        EXPECT_EQ(facts.expectedErrorsSeen, std::vector<int32_t>{667}) << c.name;
        EXPECT_EQ(facts.expectedScriptErrorsSeen, std::vector<std::string>{"on purpose"}) << c.name;
    }
}

// A run that was cut short can't be blamed for what it had no time to show. An expectation due by
// frame 80 is not checked when the run ended at 50, one due by 40 is, and one without a frame is
// checked only in a whole run.
TEST(VerdictTest, ARunCutShortChecksOnlyTheExpectationsWhoseFrameItReached)
{
    struct Case
    {
        const char* name;
        uint64_t byFrame;    // the expectation's frame, 0 for none
        uint64_t lineFrame;  // when the expected line, error and script error come; 0: never
        uint64_t lastFrame;
        bool whole;
        bool missed;  // each of the three is a fault
    };
    const Case kCases[] = {
        {"whole run, never came", 0, 0, 100, true, true},
        {"whole run, came", 0, 50, 100, true, false},
        {"cut short, no frame", 0, 0, 50, false, false},
        {"cut short, its frame reached", 40, 0, 50, false, true},
        {"cut short, its frame not reached", 80, 0, 50, false, false},
        {"cut short, came in time", 40, 40, 50, false, false},
        {"came too late", 40, 45, 100, true, true},
        {"whole run shorter than its frame", 200, 0, 100, true, true},
    };
    for (const Case& c : kCases)
    {
        zyr_test::LogCapture log;
        LoggedRun run(log);
        // The three sorts of expectation get the same deadline and the same arrival frame, since
        // each must follow the same rule; one missed flag then serves for all of them.
        run.recorder.setExpectedLogs({{0, "Network not reachable", c.byFrame}});
        run.recorder.setExpectedErrors({{503, "", c.byFrame}});
        run.recorder.setExpectedScriptErrors({{0, "on purpose", c.byFrame}});
        if (c.lineFrame)
        {
            // Set before the three reports, because the recorder asks for the frame when each
            // arrives and later compares it with the deadline.
            run.frame = c.lineFrame;
            ZYR_LOG_WARNING("Network not reachable\n");
            GSProtocol::Response later = errorFrom("http://127.0.0.1:1/proto_gs_api/star_base/owner/enter", 503);
            run.recorder.onEvent(EVENT_GAME_NETWORK_ERROR, &later);
            run.recorder.onScriptError("HUD.lua:1: on purpose");
        }
        const qor::RunFacts facts = run.recorder.facts(c.lastFrame, c.whole);
        // A line that holds the text is no fault, in time or not.
        EXPECT_EQ(facts.unexpectedWarnings.count, 0u) << c.name;
        EXPECT_EQ(facts.missedExpectedLogs.size(), c.missed ? 1u : 0u) << c.name;
        EXPECT_EQ(facts.missedExpectedErrors.size(), c.missed ? 1u : 0u) << c.name;
        EXPECT_EQ(facts.missedExpectedScriptErrors.size(), c.missed ? 1u : 0u) << c.name;
        // A late line is excused but does not meet its expectation: due by frame 40 and written at
        // 45, it counts as missed and not as met. Where nothing came and nothing was due, neither
        // count moves.
        EXPECT_EQ(facts.expectedLogsMet, c.lineFrame && !c.missed ? 1u : 0u) << c.name;
    }
}
}  // namespace
