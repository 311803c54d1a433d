#include "Verdict.h"

#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "network/GSProtocol/GSProtocol.h"
#include "root/Root.h"

#include <gtest/gtest.h>

namespace
{
qor::RunFacts good()
{
    qor::RunFacts facts;
    facts.scenesLoaded = 1;
    facts.batchesPosted = 3;
    facts.batchesAccepted = 3;
    return facts;
}

TEST(VerdictTest, ARunPassesOnlyWithTheSceneAndNoErrorAndEveryBatchAccepted)
{
    const struct
    {
        const char* name;
        void (*change)(qor::RunFacts&);
        const char* line;
    } cases[] = {
        {"good", [](qor::RunFacts&) {},
         "qor: verdict: passed: the scene loaded, no script error, no game network error, 3 action batches accepted"},
        {"no scene", [](qor::RunFacts& f) { f.scenesLoaded = 0; },
         "qor: verdict: failed: the scene of the base never loaded (no event 131)"},
        {"script error", [](qor::RunFacts& f) { f.scriptErrors = 1; }, "qor: verdict: failed: 1 script error"},
        {"network error",
         [](qor::RunFacts& f) {
             f.networkErrors = 2;
             f.firstNetworkError = 667;
         },
         "qor: verdict: failed: 2 game network errors (event 129, first code 667)"},
        {"refused batch",
         [](qor::RunFacts& f) {
             f.batchesAccepted = 2;
             f.batchesFailed = 1;
         },
         "qor: verdict: failed: 1 action batch refused"},
        {"unanswered batch", [](qor::RunFacts& f) { f.batchesAccepted = 1; },
         "qor: verdict: failed: 2 action batches still unanswered at the end"},
        {"missed tap", [](qor::RunFacts& f) { f.tapFailures = {"the tap on 'move' at frame 9 found no such element"}; },
         "qor: verdict: failed: the tap on 'move' at frame 9 found no such element"},
        {"everything",
         [](qor::RunFacts& f) {
             f.scenesLoaded = 0;
             f.scriptErrors = 4;
             f.networkErrors = 1;
             f.batchesPosted = 1;
             f.batchesAccepted = 0;
             f.batchesFailed = 1;
         },
         "qor: verdict: failed: the scene of the base never loaded (no event 131); 4 script errors; 1 game network "
         "error (event 129, first code 0); 1 action batch refused"},
    };
    for (const auto& c : cases)
    {
        qor::RunFacts facts = good();
        c.change(facts);
        const qor::Judgement judgement = qor::judge(facts);
        EXPECT_EQ(judgement.passed, std::string(c.name) == "good") << c.name;
        EXPECT_EQ(judgement.line, c.line) << c.name;
    }
}

TEST(VerdictTest, TheRecorderCountsScenesAndNetworkErrorsWhileItListens)
{
    event::enable();
    {
        qor::RunRecorder recorder;
        event::fireEvent(EVENT_SCENE_LOADED, nullptr);  // before it listens
        recorder.start();
        recorder.start();  // once only
        event::fireEvent(EVENT_SCENE_LOADED, nullptr);
        event::fireEvent(EVENT_STAR_BASE_LOADED, nullptr);
        // The first error's code is kept; an error without an answer has none.
        GSProtocol::Response refused;
        refused.errorCode = 4100;
        event::fireEvent(EVENT_GAME_NETWORK_ERROR, &refused);
        GSProtocol::Response expired;
        expired.errorCode = 667;
        event::fireEvent(EVENT_GAME_NETWORK_ERROR, &expired);
        event::fireEvent(EVENT_GAME_NETWORK_ERROR, nullptr);

        qor::RunFacts facts = recorder.facts();
        EXPECT_EQ(facts.scenesLoaded, 1u);
        EXPECT_EQ(facts.networkErrors, 3u);
        EXPECT_EQ(facts.firstNetworkError, 4100);
        EXPECT_FALSE(qor::judge(facts).passed);

        recorder.stop();
        event::fireEvent(EVENT_SCENE_LOADED, nullptr);
        EXPECT_EQ(recorder.facts().scenesLoaded, 1u);
        recorder.start();  // destroyed while listening: it lets go itself
    }
    event::fireEvent(EVENT_SCENE_LOADED, nullptr);
    event::disableAndClear();
}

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
    recorder.stop();
    event::disableAndClear();
}
}  // namespace

namespace
{
GSProtocol::Response errorFrom(const char* url, int32_t code)
{
    GSProtocol::Response r;
    r.url = url;
    r.errorCode = code;
    return r;
}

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
    const Case kCases[] = {
        {"both came", {503, 667}, {667, 503}, 2,
         "qor: verdict: passed: the scene loaded, no script error, no game network error, 3 action batches "
         "accepted; expected errors: 667 503"},
        {"one twice", {667}, {667, 667}, 2,
         "qor: verdict: failed: 1 game network error (event 129, first code 667); 1 action batch refused"},
        {"another code", {667}, {4300}, 1,
         "qor: verdict: failed: 1 game network error (event 129, first code 4300); the expected game network "
         "error 667 never came; 1 action batch refused"},
        {"never came", {503}, {}, 0, "qor: verdict: failed: the expected game network error 503 never came"},
    };
    for (const Case& c : kCases)
    {
        qor::RunRecorder recorder;
        recorder.setExpectedErrors(c.expected);
        recorder.start();
        for (int32_t code : c.heard)
        {
            GSProtocol::Response r = errorFrom("http://127.0.0.1:1/proto_gs_api/star_base/owner/apply_actions", code);
            recorder.onEvent(EVENT_GAME_NETWORK_ERROR, &r);
        }
        recorder.onEvent(EVENT_SCENE_LOADED, nullptr);
        qor::RunFacts facts = recorder.facts();
        recorder.stop();
        facts.scriptErrors = 0;  // the game root's count, of other tests
        facts.batchesPosted = 3 + c.failedBatches;
        facts.batchesAccepted = 3;
        facts.batchesFailed = c.failedBatches;
        EXPECT_EQ(qor::judge(facts).line, c.line) << c.name;
    }
}

TEST(VerdictTest, AnExpectedCodeFromAnotherRequestAllowsNoRefusedBatch)
{
    qor::RunRecorder recorder;
    recorder.setExpectedErrors({667});
    GSProtocol::Response enter = errorFrom("http://127.0.0.1:1/proto_gs_api/star_base/owner/enter", 667);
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
        {"came", {"a deliberate script error"}, {"scripts/ui/HUD.lua:315: a deliberate script error"},
         "qor: verdict: passed: the scene loaded, no script error, no game network error, 3 action batches "
         "accepted; expected script errors: 1"},
        {"came twice", {"a deliberate script error"}, {"HUD.lua:1: a deliberate script error", "HUD.lua:1: a deliberate script error"},
         "qor: verdict: failed: 1 script error"},
        {"another error", {"a deliberate script error"}, {"HUD.lua:9: attempt to index a nil value"},
         "qor: verdict: failed: 1 script error; the expected script error 'a deliberate script error' never came"},
        {"never came", {"a deliberate script error"}, {},
         "qor: verdict: failed: the expected script error 'a deliberate script error' never came"},
        {"unexpected", {}, {"HUD.lua:315: a deliberate script error"}, "qor: verdict: failed: 1 script error"},
    };
    for (const Case& c : kCases)
    {
        qor::RunRecorder recorder;
        recorder.setExpectedScriptErrors(c.expected);
        for (const std::string& message : c.heard)
            recorder.onScriptError(message.c_str());
        recorder.onEvent(EVENT_SCENE_LOADED, nullptr);
        qor::RunFacts facts = recorder.facts();
        facts.scriptErrors = uint32_t(c.heard.size());  // the game root's count, of this case only
        facts.batchesPosted = 3;
        facts.batchesAccepted = 3;
        facts.batchesFailed = 0;
        EXPECT_EQ(qor::judge(facts).line, c.line) << c.name;
    }
}

TEST(VerdictTest, WhileItListensTheRecorderHearsTheGameRootsScriptErrors)
{
    event::enable();
    // Each error's alert closes at once, so that no alert stays for later tests.
    platform::setShowMessageBox([](const char*, const char*, platform::VoidCallback onClose) {
        if (onClose)
            onClose();
    });
    qor::RunRecorder recorder;
    recorder.setExpectedScriptErrors({"on purpose"});
    root::onLuaError("before: on purpose");  // not heard
    recorder.start();
    root::onLuaError("HUD.lua:3: on purpose");
    recorder.stop();
    root::onLuaError("after: on purpose");
    EXPECT_EQ(recorder.facts().expectedScriptErrorsSeen, std::vector<std::string>{"on purpose"});
    recorder.setExpectedScriptErrors({"on purpose", "on purpose"});
    EXPECT_EQ(recorder.facts().missedExpectedScriptErrors, std::vector<std::string>{"on purpose"});
    platform::setShowMessageBox(nullptr);
    event::disableAndClear();
}
}  // namespace
