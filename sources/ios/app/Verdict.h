#pragma once

#include "Session.h"
#include "core/Event.h"
#include "core/Log.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qor
{
// A count of one kind of fault with its first example.
struct FaultCount
{
    uint32_t count = 0;
    std::string first;  // the first one's line, shortened

    void add(const std::string& example)
    {
        if (count++ == 0)
            first = example;
    }
};

// What a scripted run must show to pass: the scene of the loaded base came
// (event 131) with no script error, no game network error (event 129), every
// action batch the channel posted was accepted, every tap found its element,
// no assertion report was made and every log line at warning level or above
// was one the session expects; and every expected failure came.
struct RunFacts
{
    uint32_t scenesLoaded = 0;      // events 131
    uint32_t networkErrors = 0;     // events 129 the session did not expect
    int32_t firstNetworkError = 0;  // the error code of the first of them
    // Codes the session expected (one error each) that never came.
    std::vector<int32_t> missedExpectedErrors;
    std::vector<int32_t> expectedErrorsSeen;  // in order
    // Refused action batches that were expected errors.
    uint32_t expectedBatchRefusals = 0;
    uint32_t scriptErrors = 0;     // the game root's count, the expected ones included
    std::string firstScriptError;  // the first message heard that no expectation took
    // Texts of script errors the session expected (one error each): those
    // that never came, and those heard, in order.
    std::vector<std::string> missedExpectedScriptErrors;
    std::vector<std::string> expectedScriptErrorsSeen;
    uint32_t batchesPosted = 0;
    uint32_t batchesAccepted = 0;
    uint32_t batchesFailed = 0;
    std::vector<std::string> tapFailures;  // one line per tap that did not land
    // The log: assertion reports (never expected), warning and error lines
    // that no expectation names, the expected lines' count and the
    // expect_log texts that no line held.
    FaultCount assertionReports;
    FaultCount unexpectedErrors;
    FaultCount unexpectedWarnings;
    uint32_t expectedLinesMet = 0;  // warning and error lines an expectation names
    uint32_t expectedLogsMet = 0;   // expect_log lines that some line met
    std::vector<std::string> missedExpectedLogs;
};

struct Judgement
{
    bool passed = false;
    // One line per kind of fault, with its count and its first example.
    std::vector<std::string> reasons;
    // The last line: "qor: verdict: passed: ..." or "qor: verdict: failed: ..."
    std::string line;
};

Judgement judge(const RunFacts& facts);

// A log record as the verdict sees it: its level and its first line.
struct LoggedLine
{
    enum Kind
    {
        kOther,
        kWarning,
        kError,      // error and critical levels
        kAssertion,  // an assertion report's banner
    };
    Kind kind = kOther;
    std::string text;    // the record's first line, without its level tag, at most kMaxLoggedText
    uint64_t frame = 0;  // the frame being drawn when it was written (0 before the first)
};
constexpr size_t kMaxLoggedText = 300;
// The kind and first line of one whole record of the log sink.
LoggedLine classifyLogRecord(const char* text, size_t length);

// Counts events 131 and 129 while it listens, and the log's warning, error
// and assertion records while it records the log.
class RunRecorder : public event::Listener
{
public:
    ~RunRecorder() override;

    void start();
    void stop();
    // The log's records from here on go through the recorder to the sink
    // that was in place; `frameNow` tells the frame being drawn (any thread
    // may log). Stopped by stopLog or the recorder's end.
    void startLog(std::function<uint64_t()> frameNow);
    void stopLog();
    // The error codes the session provokes on purpose, one event 129 each;
    // they count as no fault, and one that never comes is one.
    void setExpectedErrors(const std::vector<Session::Expected>& expected);
    // Texts of the script errors the session raises on purpose: each takes
    // the first error whose message holds it; the rest are faults.
    void setExpectedScriptErrors(const std::vector<Session::Expected>& expected);
    // Texts of warning and error lines written on purpose.
    void setExpectedLogs(const std::vector<Session::Expected>& expected);
    void onEvent(unsigned char id, void* data) override;
    // A script error's message; while it listens, the game root tells it each.
    void onScriptError(const char* message);
    // One whole log record, as the sink receives it.
    void onLogRecord(const char* text, size_t length);

    // The counts heard, with the script errors and the channel's batches of
    // this moment; the tap failures are the caller's. `lastFrame` is the
    // last frame the run drew; a run that is not `whole` (cut short by the
    // command line) checks only the expectations whose frame it reached.
    RunFacts facts(uint64_t lastFrame = 0, bool whole = true) const;
    // Only the log's part of those facts, into `out`: the counts of lines
    // written until now, for a verdict made after the game has stopped.
    void addLogFacts(RunFacts& out, uint64_t lastFrame, bool whole) const;

private:
    struct HeardError
    {
        int32_t code = 0;    // 0 without an answer
        bool batch = false;  // the answer to an action batch
        std::string path;    // the failed request's address without its scheme and host
        uint64_t frame = 0;
    };
    struct HeardScriptError
    {
        std::string message;
        uint64_t frame = 0;
    };
    // The expectations paired with what was heard: each heard error, in
    // order, takes the first expectation still open that it fits in time.
    struct Pairing
    {
        std::vector<size_t> errors;              // indexes of the heard errors an expect_error took
        std::vector<size_t> missedErrors;        // indexes of the expect_error lines no error took
        std::vector<size_t> scriptErrors;        // indexes of the heard script errors an expectation took
        std::vector<size_t> scriptTexts;         // ... and of the expectation each took, alike
        std::vector<size_t> missedScriptErrors;  // indexes of the expect_script_error lines none took
    };
    Pairing pairExpectations() const;
    uint64_t frameNow() const;

    bool mListening = false;
    bool mLogging = false;
    zyr_log::Sink mPreviousSink = nullptr;
    std::function<uint64_t()> mFrameNow;
    uint32_t mScenesLoaded = 0;
    std::vector<HeardError> mErrors;
    std::vector<Session::Expected> mExpected;
    std::vector<Session::Expected> mExpectedScriptErrors;
    std::vector<Session::Expected> mExpectedLogs;
    std::vector<HeardScriptError> mScriptErrors;  // messages heard, in order
    mutable std::mutex mLogLock;                  // records come from any thread
    std::vector<LoggedLine> mLines;               // the warning, error and assertion records, up to kMaxRecordedLines
    uint32_t mLinesDropped = 0;                   // beyond that bound: counted as unexpected
};
// Records kept for the verdict; a run that logs more fails on the rest.
constexpr size_t kMaxRecordedLines = 100000;
}  // namespace qor
