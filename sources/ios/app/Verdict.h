#pragma once

#include "core/Event.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qor
{
// What a scripted run must show to pass: the scene of the loaded base came
// (event 131) with no script error, no game network error (event 129), every
// action batch the channel posted was accepted, and every tap found its
// element.
struct RunFacts
{
    uint32_t scenesLoaded = 0;     // events 131
    uint32_t networkErrors = 0;    // events 129 the session did not expect
    int32_t firstNetworkError = 0; // the error code of the first of them
    // Codes the session expected (one error each) that never came.
    std::vector<int32_t> missedExpectedErrors;
    std::vector<int32_t> expectedErrorsSeen;  // in order
    // Refused action batches that were expected errors.
    uint32_t expectedBatchRefusals = 0;
    uint32_t scriptErrors = 0;     // the game root's count, the expected ones included
    // Texts of script errors the session expected (one error each): those
    // that never came, and those heard, in order.
    std::vector<std::string> missedExpectedScriptErrors;
    std::vector<std::string> expectedScriptErrorsSeen;
    uint32_t batchesPosted = 0;
    uint32_t batchesAccepted = 0;
    uint32_t batchesFailed = 0;
    std::vector<std::string> tapFailures;  // one line per tap that did not land
};

struct Judgement
{
    bool passed = false;
    std::string line;  // "qor: verdict: passed: ..." or "qor: verdict: failed: ..."
};

Judgement judge(const RunFacts& facts);

// Counts events 131 and 129 while it listens.
class RunRecorder : public event::Listener
{
public:
    ~RunRecorder() override;

    void start();
    void stop();
    // The error codes the session provokes on purpose, one event 129 each;
    // they count as no fault, and one that never comes is one.
    void setExpectedErrors(const std::vector<int32_t>& codes);
    // Texts of the script errors the session raises on purpose: each takes
    // the first error whose message holds it; the rest are faults.
    void setExpectedScriptErrors(const std::vector<std::string>& texts);
    void onEvent(unsigned char id, void* data) override;
    // A script error's message; while it listens, the game root tells it each.
    void onScriptError(const char* message);

    // The counts heard, with the script errors and the channel's batches of
    // this moment; the tap failures are the caller's.
    RunFacts facts() const;

private:
    struct HeardError
    {
        int32_t code = 0;      // 0 without an answer
        bool batch = false;    // the answer to an action batch
    };
    bool mListening = false;
    uint32_t mScenesLoaded = 0;
    std::vector<HeardError> mErrors;
    std::vector<int32_t> mExpected;
    std::vector<std::string> mExpectedScriptErrors;
    std::vector<std::string> mScriptErrors;  // messages heard, in order
};
}  // namespace qor
