/*
 * Judges one run of the game and words the verdict. RunRecorder gathers scene events, network
 * errors, script errors and classified log lines as they come, each error and line stamped with
 * its frame. Its facts() pairs the errors heard with the errors expected, works out which log
 * lines belong to them, and fills a RunFacts, from which judge() builds the pass or fail line. Log
 * records may come from any thread and are kept under a lock; the other lists have none, so
 * events, script errors and facts() belong on one thread. Each start needs its stop, which the
 * destructor also makes.
 */
#include "Verdict.h"

#include "core/EventIds.h"
#include "gameAPI/protocol/protocol.h"
#include "network/GSProtocol/GSProtocol.h"
#include "root/Root.h"

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <thread>

namespace qor
{
namespace
{
// Examples in the verdict's lines are cut to this many characters.
constexpr size_t kMaxExample = 160;
// The frames before an expected network error in which the lines naming its
// request and its code may be written: the answer is read, then handled.
constexpr uint64_t kErrorLineFrames = 5;

// Zero takes the plural form, as in "0 action batches".
std::string plural(uint32_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string shortened(const std::string& text)
{
    if (text.size() <= kMaxExample)
        return text;
    // The three dots count towards the limit: 157 characters are kept, so the result is exactly
    // 160 long.
    return text.substr(0, kMaxExample - 3) + "...";
}

struct Fault
{
    std::string summary;  // "3 unexpected warnings"
    std::string first;    // the first example, empty when the summary says it all
};

// Whether `text` holds `code` as a number of its own (no digit or minus sign
// joined to it).
bool holdsCode(const std::string& text, int32_t code)
{
    const std::string number = std::to_string(code);
    // The search resumes one character further after a rejected match. With code 12, "112 12" is
    // refused at the first 12 because a digit stands before it, then accepted at the second.
    for (size_t at = text.find(number); at != std::string::npos; at = text.find(number, at + 1))
    {
        // The minus sign matters only for a positive code, so that "-12" doesn't hold 12. A
        // negative code carries its own sign in the searched number.
        const bool before =
            at > 0 && ((text[at - 1] >= '0' && text[at - 1] <= '9') || (code > 0 && text[at - 1] == '-'));
        const size_t end = at + number.size();
        const bool after = end < text.size() && text[end] >= '0' && text[end] <= '9';
        if (!before && !after)
            return true;
    }
    return false;
}

// Whether an expectation with a frame is checked in a run that reached
// `lastFrame`: always on a whole run, else once the run got that far.
bool checked(const Session::Expected& expected, uint64_t lastFrame, bool whole)
{
    // An expectation without a frame (0) can still be met until the run ends, so only a whole run
    // reports it as missed. With frame 300, a partial run that reached 299 leaves it out and one
    // that reached 300 checks it.
    return whole || (expected.byFrame && lastFrame >= expected.byFrame);
}

bool inTime(const Session::Expected& expected, uint64_t frame)
{
    // The limit is inclusive: something heard in frame 300 still meets an expectation for frame
    // 300.
    return !expected.byFrame || frame <= expected.byFrame;
}

// An address without its scheme and host: "proto_gs_api/star_base/owner/enter".
std::string addressPath(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    // Starting after the three characters of "://" keeps its own slashes from being taken as the
    // start of the path. An address that ends at the host gives an empty path, which
    // markRequestErrorLines skips.
    const size_t path = url.find('/', scheme + 3);
    return path == std::string::npos ? std::string() : url.substr(path + 1);
}

// A line's message, after its "File.cpp > function() [line]:  " head.
std::string_view messageOf(const std::string& text)
{
    // The head's closing mark is four characters long, counting its two spaces. The view returned
    // points into `text`, so it must not outlive that string.
    const size_t head = text.find("]:  ");
    return head == std::string::npos ? std::string_view(text) : std::string_view(text).substr(head + 4);
}

// The typed reader's report of a script call's missing answer, and the call
// stack it writes after it.
bool readsMissingAnswer(const LoggedLine& line)
{
    const std::string_view message = messageOf(line.text);
    return line.kind == LoggedLine::kWarning && message.starts_with("function must return a ") &&
           message.ends_with(", actual return type is [nil]");
}
bool isCallStack(const LoggedLine& line)
{
    return line.kind == LoggedLine::kWarning && messageOf(line.text) == "Callstack:";
}

// The lines a script error wrote itself, marked in `own`: the first line of
// its frame that holds the message's first line (the host's report of the
// failed call), then, straight after it, each reading of the answer the
// call left missing with its call stack. Another line breaks the run.
void markScriptErrorLines(const std::vector<LoggedLine>& lines, const std::string& message, uint64_t frame,
                          std::vector<bool>& own)
{
    // A long message is held by the report only as far as the line's kept length.
    constexpr size_t kHeld = kMaxLoggedText / 2;
    const std::string firstLine = message.substr(0, std::min(message.find('\n'), kHeld));
    // An empty text would be found in every line, so a message that is empty or begins with a line
    // break marks nothing.
    if (firstLine.empty())
        return;
    size_t at = 0;
    // Lines already marked are passed over, so two errors with the same message in one frame each
    // claim a report of their own. Assertion lines never qualify, whatever they hold.
    while (at < lines.size() && (own[at] || lines[at].frame != frame || lines[at].kind == LoggedLine::kAssertion ||
                                 lines[at].text.find(firstLine) == std::string::npos))
        ++at;
    if (at == lines.size())
        return;
    own[at] = true;
    for (++at; at < lines.size() && lines[at].frame == frame && readsMissingAnswer(lines[at]); ++at)
    {
        own[at] = true;
        // The call stack is optional. When it is there, the inner step moves onto it and the
        // loop's own step then moves past it.
        if (at + 1 < lines.size() && lines[at + 1].frame == frame && isCallStack(lines[at + 1]))
            own[++at] = true;
    }
}

// The lines a failed request wrote itself, marked in `own`: those that name
// its address and its code, written in the frames up to its error.
void markRequestErrorLines(const std::vector<LoggedLine>& lines, const std::string& path, int32_t code, uint64_t frame,
                           std::vector<bool>& own)
{
    // Without a path, the search below would shrink to a slash and a quote and could match
    // unrelated lines.
    if (path.empty() || code == 0)
        return;
    // Frames are unsigned, so the start is held at 0 instead of wrapping. An error in frame 100
    // looks at frames 95 to 100, one in frame 3 at frames 0 to 3.
    const uint64_t from = frame > kErrorLineFrames ? frame - kErrorLineFrames : 0;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const LoggedLine& line = lines[i];
        // The slash before and the quote after make the path match as a whole end of a quoted
        // address, so "owner/enter" isn't found in ".../owner/enter_all'". Both path and code must
        // be in the same line; every such line is marked, not just the first.
        if (line.kind != LoggedLine::kAssertion && line.frame >= from && line.frame <= frame &&
            line.text.find("/" + path + "'") != std::string::npos && holdsCode(line.text, code))
            own[i] = true;
    }
}
}  // namespace

// Each check adds at most one fault, and the run passes when none was added. The order of the
// checks is the order of the faults in the verdict.
Judgement judge(const RunFacts& facts)
{
    std::vector<Fault> faults;
    if (facts.scenesLoaded == 0)
        faults.push_back({"the scene of the base never loaded (no event 131)", ""});
    if (facts.assertionReports.count)
        faults.push_back({plural(facts.assertionReports.count, "assertion report", "assertion reports"),
                          facts.assertionReports.first});
    const uint32_t expectedScript = uint32_t(facts.expectedScriptErrorsSeen.size());
    // The total comes from the root's counter and the expected ones from the recorder's list, so
    // the difference is held at 0 to keep the unsigned value from wrapping. With 3 errors and 1
    // expected, 2 are faults.
    const uint32_t scriptErrors = facts.scriptErrors > expectedScript ? facts.scriptErrors - expectedScript : 0;
    if (scriptErrors)
        faults.push_back({plural(scriptErrors, "script error", "script errors"), facts.firstScriptError});
    if (!facts.missedExpectedScriptErrors.empty())
        faults.push_back({plural(uint32_t(facts.missedExpectedScriptErrors.size()), "expected script error",
                                 "expected script errors") +
                              " never came",
                          "'" + facts.missedExpectedScriptErrors[0] + "'"});
    // No subtraction is needed here: facts() counts only the errors that no expectation took.
    if (facts.networkErrors)
        faults.push_back({plural(facts.networkErrors, "game network error", "game network errors") + " (event 129)",
                          "code " + std::to_string(facts.firstNetworkError)});
    if (!facts.missedExpectedErrors.empty())
        faults.push_back({plural(uint32_t(facts.missedExpectedErrors.size()), "expected game network error",
                                 "expected game network errors") +
                              " never came",
                          "code " + std::to_string(facts.missedExpectedErrors[0])});
    // An expected network error on a batch request also shows up as a refused batch, so it is
    // taken off here. With 2 refused and 1 of them expected, 1 is a fault.
    const uint32_t refused =
        facts.batchesFailed > facts.expectedBatchRefusals ? facts.batchesFailed - facts.expectedBatchRefusals : 0;
    if (refused)
        faults.push_back({plural(refused, "action batch", "action batches") + " refused", ""});
    // A refusal is an answer too. With 10 posted, 7 accepted and 2 refused, 1 is still unanswered.
    const uint32_t answered = facts.batchesAccepted + facts.batchesFailed;
    if (facts.batchesPosted > answered)
        faults.push_back(
            {plural(facts.batchesPosted - answered, "action batch", "action batches") + " still unanswered at the end",
             ""});
    if (!facts.tapFailures.empty())
        faults.push_back(
            {plural(uint32_t(facts.tapFailures.size()), "session input that failed", "session inputs that failed"),
             facts.tapFailures[0]});
    if (facts.unexpectedErrors.count)
        faults.push_back({plural(facts.unexpectedErrors.count, "unexpected error line", "unexpected error lines"),
                          facts.unexpectedErrors.first});
    if (facts.unexpectedWarnings.count)
        faults.push_back({plural(facts.unexpectedWarnings.count, "unexpected warning line", "unexpected warning lines"),
                          facts.unexpectedWarnings.first});
    if (!facts.missedExpectedLogs.empty())
        faults.push_back({plural(uint32_t(facts.missedExpectedLogs.size()), "expected log line", "expected log lines") +
                              " never came",
                          "'" + facts.missedExpectedLogs[0] + "'"});

    Judgement out;
    out.passed = faults.empty();
    if (out.passed)
    {
        out.line = "qor: verdict: passed: the scene loaded, " +
                   plural(facts.batchesAccepted, "action batch", "action batches") +
                   " accepted, no assertion report, no script error, no game network error, no unexpected "
                   "warning or error";
        // Failures that were expected don't spoil the pass, but they are listed after it so that a
        // reader sees what the run went through.
        std::vector<std::string> expected;
        if (!facts.expectedErrorsSeen.empty())
        {
            std::string codes =
                plural(uint32_t(facts.expectedErrorsSeen.size()), "game network error", "game network errors") + " (";
            for (size_t i = 0; i < facts.expectedErrorsSeen.size(); ++i)
                codes += (i ? " " : "") + std::to_string(facts.expectedErrorsSeen[i]);
            expected.push_back(codes + ")");
        }
        if (expectedScript)
            expected.push_back(plural(expectedScript, "script error", "script errors"));
        if (facts.expectedLogsMet)
            expected.push_back(plural(facts.expectedLogsMet, "expect_log line", "expect_log lines") + " met");
        if (facts.expectedLinesMet)
            expected.push_back(plural(facts.expectedLinesMet, "warning or error line", "warning or error lines") +
                               " named");
        // The first entry brings the heading and the later ones a comma, so a run with nothing
        // expected gets no "expected" part at all.
        for (size_t i = 0; i < expected.size(); ++i)
            out.line += (i ? ", " : "; expected: ") + expected[i];
        return out;
    }
    out.line = "qor: verdict: failed: ";
    for (size_t i = 0; i < faults.size(); ++i)
    {
        const Fault& fault = faults[i];
        out.line += (i ? ", " : "") + fault.summary;
        // The verdict line carries the summaries alone; each fault also gets a reason line of its
        // own, where its first example is added, cut to length.
        out.reasons.push_back("qor: verdict: " + fault.summary +
                              (fault.first.empty() ? "" : ", first: " + shortened(fault.first)));
    }
    return out;
}

// Sorts a record by the start of its first line and keeps that line without its level tag; later
// lines of the record are ignored. The kept text is a copy, so it doesn't depend on the caller's
// buffer.
LoggedLine classifyLogRecord(const char* text, size_t length)
{
    LoggedLine out;
    if (!text)
        return out;
    std::string_view record(text, length);
    const std::string_view firstLine = record.substr(0, record.find('\n'));
    std::string_view rest = firstLine;
    static constexpr std::string_view kError = "[!!!ERROR!!!]";
    static constexpr std::string_view kCritical = "[!!!CRIT!!!!]";
    static constexpr std::string_view kWarning = "[?]";
    static constexpr std::string_view kBanner = "!!!!!assertion fault";
    if (firstLine.starts_with(kError) || firstLine.starts_with(kCritical))
    {
        out.kind = LoggedLine::kError;
        // Both tags are 13 characters long, so the one size serves for either. A tag of another
        // length would need its own.
        rest.remove_prefix(kError.size());
    }
    else if (firstLine.starts_with(kWarning))
    {
        out.kind = LoggedLine::kWarning;
        rest.remove_prefix(kWarning.size());
    }
    else if (firstLine.starts_with("## ") && !firstLine.starts_with("## [=LUA=]"))
    {
        // The banner's level has no tag: "## Assert.cpp > _zyr_log_assert() [33]:  !!!!!assertion fault ...".
        const size_t banner = firstLine.find(kBanner);
        const size_t head = firstLine.find("]:  ");
        // The banner must be the very start of the message, right after the four characters that
        // close the head. A line that merely quotes it further on stays unclassified.
        if (banner != std::string_view::npos && head != std::string_view::npos && banner == head + 4)
        {
            out.kind = LoggedLine::kAssertion;
            // Drops the head and the five exclamation marks, so the kept text begins with
            // "assertion fault".
            rest.remove_prefix(banner + 5);
        }
    }
    if (out.kind == LoggedLine::kOther)
        return out;
    // A tagged line may still have the "## " mark before its file name. Without it, "[?]## A.cpp >
    // f() [3]:  text" is kept as "A.cpp > f() [3]:  text".
    if (rest.starts_with("## "))
        rest.remove_prefix(3);
    // The limit counts the head as well as the message, which is why markScriptErrorLines searches
    // for no more than half of it.
    out.text = std::string(rest.substr(0, kMaxLoggedText));
    return out;
}

namespace
{
RunRecorder* gListening = nullptr;  // the recorder the game root tells of script errors
// The recorder the log sink tells of each record, from any thread, and the
// calls of the sink still inside it, which stopLog waits out.
std::atomic<RunRecorder*> gLogging{nullptr};
std::atomic<int32_t> gSinkCalls{0};

void tellScriptError(const char* message)
{
    if (gListening)
        gListening->onScriptError(message);
}

void recordLog(const char* text, size_t length)
{
    // The count must go up before the pointer is read. The other way round, stopLog could see 0
    // and return while this thread was about to use the recorder it had just read.
    ++gSinkCalls;
    if (RunRecorder* recorder = gLogging.load())
        recorder->onLogRecord(text, length);
    --gSinkCalls;
}
}  // namespace

// The event system, the root's observer and the log sink all lead to this object, so they must be
// detached before its members go.
RunRecorder::~RunRecorder()
{
    stop();
    stopLog();
}

// A second call does nothing, so the listeners are registered once. There is one script error
// observer for the whole process, and the recorder started last receives the errors.
void RunRecorder::start()
{
    if (mListening)
        return;
    event::regListener(EVENT_SCENE_LOADED, this);
    event::regListener(EVENT_GAME_NETWORK_ERROR, this);
    gListening = this;
    root::setLuaErrorObserver(tellScriptError);
    mListening = true;
}

void RunRecorder::stop()
{
    if (!mListening)
        return;
    event::unregListener(EVENT_SCENE_LOADED, this);
    event::unregListener(EVENT_GAME_NETWORK_ERROR, this);
    // Another recorder may have started since and taken over the observer; it must not be cut off
    // by this one stopping.
    if (gListening == this)
    {
        gListening = nullptr;
        root::setLuaErrorObserver(nullptr);
    }
    mListening = false;
}

void RunRecorder::startLog(std::function<uint64_t()> frameNow)
{
    // One recorder at a time may take the log. A call while this or another one holds it changes
    // nothing, and the later stopLog of the refused recorder does nothing either.
    if (mLogging || gLogging.load())
        return;
    mFrameNow = std::move(frameNow);
    // The frame function and the pointer are set before the sink goes in, so the first record to
    // arrive finds both.
    gLogging = this;
    mPreviousSink = zyr_log::setSink(recordLog);
    mLogging = true;
}

// Must not be called from within the sink, for instance by the previous sink or the frame
// function: that call is itself counted, and the wait below would never end.
void RunRecorder::stopLog()
{
    if (!mLogging)
        return;
    // The order matters: the old sink goes back first so that new records go there, then the
    // pointer is cleared, and last the calls already inside are waited out. After that no thread
    // uses this recorder for logging.
    zyr_log::setSink(mPreviousSink);
    gLogging = nullptr;
    // A record another thread is writing still reaches this recorder.
    while (gSinkCalls.load() != 0)
        std::this_thread::yield();
    mLogging = false;
}

uint64_t RunRecorder::frameNow() const
{
    // The function comes from startLog and also runs on the threads that log, so it must be
    // callable from any of them. Until it is given, everything is stamped with frame 0, which is
    // in time for every expectation.
    return mFrameNow ? mFrameNow() : 0;
}

void RunRecorder::onLogRecord(const char* text, size_t length)
{
    // The record is passed on first, whole and whatever its kind, so recording doesn't remove it
    // from the normal output. This happens outside mLogLock.
    if (mPreviousSink)
        mPreviousSink(text, length);
    else
    {
        fwrite(text, 1, length, stdout);
        fflush(stdout);
    }
    LoggedLine line = classifyLogRecord(text, length);
    if (line.kind == LoggedLine::kOther)
        return;
    line.frame = frameNow();
    std::lock_guard<std::mutex> lock(mLogLock);
    // The earliest lines are kept, since the first one is what the verdict quotes. Those past the
    // limit are only counted, and addLogFacts turns that count into a fault.
    if (mLines.size() < kMaxRecordedLines)
        mLines.push_back(std::move(line));
    else
        ++mLinesDropped;
}

void RunRecorder::setExpectedErrors(const std::vector<Session::Expected>& expected)
{
    mExpected = expected;
}

void RunRecorder::setExpectedScriptErrors(const std::vector<Session::Expected>& expected)
{
    mExpectedScriptErrors = expected;
}

void RunRecorder::setExpectedLogs(const std::vector<Session::Expected>& expected)
{
    mExpectedLogs = expected;
}

void RunRecorder::onScriptError(const char* message)
{
    // A null message is kept as an empty one, so the error still has its place and its frame in
    // the list.
    mScriptErrors.push_back({message ? message : "", frameNow()});
}

void RunRecorder::onEvent(unsigned char id, void* data)
{
    if (id == EVENT_SCENE_LOADED)
        ++mScenesLoaded;
    else if (id == EVENT_GAME_NETWORK_ERROR)
    {
        // The data is the failed request's answer (null when none was made).
        HeardError heard;
        heard.frame = frameNow();
        // With no answer the code stays 0 if that is its starting value, and pairExpectations
        // never lets code 0 meet an expectation.
        if (const auto* response = static_cast<const GSProtocol::Response*>(data))
        {
            heard.code = response->errorCode;
            const std::string url = response->url ? response->url : "";
            // The compared ending is 14 characters long; the size check keeps the start position
            // from wrapping on shorter addresses.
            heard.batch = url.size() >= 14 && url.compare(url.size() - 14, 14, "/apply_actions") == 0;
            heard.path = addressPath(url);
        }
        mErrors.push_back(heard);
    }
}

// Pairs one to one, in the order heard: if a code is expected twice and heard three times, the
// first two are taken and the third is left over as a fault. The results are indexes into the
// recorder's lists, and expectations left open are returned as missed even when their frame hasn't
// come yet; facts() filters those with checked().
RunRecorder::Pairing RunRecorder::pairExpectations() const
{
    Pairing out;
    // Each heard one takes the first open expectation it fits.
    const auto pair = [](size_t expectations, size_t heard, const auto& fits, std::vector<size_t>& takers,
                         std::vector<size_t>* taken, std::vector<size_t>& missed) {
        std::vector<bool> open(expectations, true);
        for (size_t h = 0; h < heard; ++h)
            for (size_t e = 0; e < expectations; ++e)
                if (open[e] && fits(e, h))
                {
                    open[e] = false;
                    // The outer loop goes through the heard ones in order, so `takers` is
                    // ascending, which facts() relies on. `taken`, when asked for, runs parallel
                    // to it.
                    takers.push_back(h);
                    if (taken)
                        taken->push_back(e);
                    // Stops one heard error from using up several equal expectations.
                    break;
                }
        for (size_t e = 0; e < expectations; ++e)
            if (open[e])
                missed.push_back(e);
    };
    pair(
        mExpected.size(), mErrors.size(),
        [&](size_t e, size_t h) {
            const HeardError& heard = mErrors[h];
            return heard.code != 0 && mExpected[e].code == heard.code && inTime(mExpected[e], heard.frame);
        },
        out.errors, nullptr, out.missedErrors);
    pair(
        mExpectedScriptErrors.size(), mScriptErrors.size(),
        [&](size_t e, size_t h) {
            const HeardScriptError& heard = mScriptErrors[h];
            // The expected text may be any part of the message, while a network error has to match
            // its code exactly.
            return heard.message.find(mExpectedScriptErrors[e].text) != std::string::npos &&
                   inTime(mExpectedScriptErrors[e], heard.frame);
        },
        out.scriptErrors, &out.scriptTexts, out.missedScriptErrors);
    return out;
}

// Changes nothing in the recorder, so it can be asked during a run with `whole` false and again at
// the end.
RunFacts RunRecorder::facts(uint64_t lastFrame, bool whole) const
{
    RunFacts out;
    out.scenesLoaded = mScenesLoaded;
    const Pairing pairing = pairExpectations();
    // The errors no expectation took are faults.
    for (size_t h = 0, taken = 0; h < mErrors.size(); ++h)
    {
        const HeardError& heard = mErrors[h];
        if (taken < pairing.errors.size() && pairing.errors[taken] == h)
        {
            ++taken;
            out.expectedErrorsSeen.push_back(heard.code);
            out.expectedBatchRefusals += heard.batch ? 1 : 0;
            continue;
        }
        // The count is tested before it goes up, so only the first unpaired error leaves its code.
        if (out.networkErrors++ == 0)
            out.firstNetworkError = heard.code;
    }
    for (size_t e : pairing.missedErrors)
        if (checked(mExpected[e], lastFrame, whole))
            out.missedExpectedErrors.push_back(mExpected[e].code);

    for (size_t h = 0, taken = 0; h < mScriptErrors.size(); ++h)
    {
        if (taken < pairing.scriptErrors.size() && pairing.scriptErrors[taken] == h)
        {
            // Records the expected text, not the message heard; both lists of the pairing share
            // the same position.
            out.expectedScriptErrorsSeen.push_back(mExpectedScriptErrors[pairing.scriptTexts[taken]].text);
            ++taken;
            continue;
        }
        if (out.firstScriptError.empty())
            out.firstScriptError = mScriptErrors[h].message;
    }
    for (size_t e : pairing.missedScriptErrors)
        if (checked(mExpectedScriptErrors[e], lastFrame, whole))
            out.missedExpectedScriptErrors.push_back(mExpectedScriptErrors[e].text);

    addLogFacts(out, lastFrame, whole);
    // This is the total with the expected errors still in it; judge() subtracts those.
    out.scriptErrors = root::getLuaErrorCount();
    // The whole run's batches: the session's restarts start the channel anew.
    const gameAPI::protocol::BatchCounts batches = gameAPI::protocol::getProcessBatchCounts();
    out.batchesPosted = batches.posted;
    out.batchesAccepted = batches.accepted;
    out.batchesFailed = batches.failed;
    return out;
}

// Clears the fields it fills, so it can be run again on the same facts without counting twice. It
// makes its own pairing because it needs to know which heard errors were expected, which RunFacts
// doesn't hold.
void RunRecorder::addLogFacts(RunFacts& out, uint64_t lastFrame, bool whole) const
{
    out.assertionReports = {};
    out.unexpectedErrors = {};
    out.unexpectedWarnings = {};
    out.expectedLinesMet = 0;
    out.expectedLogsMet = 0;
    out.missedExpectedLogs.clear();
    const Pairing pairing = pairExpectations();
    std::vector<bool> logMet(mExpectedLogs.size(), false);
    {
        // Held for the whole pass: `ownLines` has one entry for each line, and a line added by
        // another thread midway would have none.
        std::lock_guard<std::mutex> lock(mLogLock);
        // The lines the deliberate failures wrote themselves: each expected
        // script error's report, with the reading of the answer it left
        // missing; each expected network error's report of its request.
        std::vector<bool> ownLines(mLines.size(), false);
        for (size_t h : pairing.scriptErrors)
            markScriptErrorLines(mLines, mScriptErrors[h].message, mScriptErrors[h].frame, ownLines);
        for (size_t h : pairing.errors)
            markRequestErrorLines(mLines, mErrors[h].path, mErrors[h].code, mErrors[h].frame, ownLines);
        // An assertion report is never expected; a warning or error line is
        // no fault when an expect_log text is in it or a deliberate failure
        // wrote it.
        for (size_t i = 0; i < mLines.size(); ++i)
        {
            const LoggedLine& line = mLines[i];
            // Frame 0 means no frame is known, so the example then goes without one.
            const std::string example =
                line.frame ? "frame " + std::to_string(line.frame) + ": " + line.text : line.text;
            if (line.kind == LoggedLine::kAssertion)
            {
                out.assertionReports.add(example);
                continue;
            }
            bool named = ownLines[i];
            // Unlike the pairing of errors, this isn't one to one: a line can hold several
            // expected texts, and one text can account for many lines.
            for (size_t e = 0; e < mExpectedLogs.size(); ++e)
                if (line.text.find(mExpectedLogs[e].text) != std::string::npos)
                {
                    named = true;
                    // A late line is still named, so it is no fault itself, but it doesn't meet
                    // the expectation. For frame 100, a line in frame 120 counts among the named
                    // ones while the text is reported as missed.
                    logMet[e] = logMet[e] || inTime(mExpectedLogs[e], line.frame);
                }
            if (named)
                ++out.expectedLinesMet;
            else
                (line.kind == LoggedLine::kError ? out.unexpectedErrors : out.unexpectedWarnings).add(example);
        }
        // Lines that weren't kept can't be matched with any expectation, so dropping even one
        // fails the run.
        if (mLinesDropped > 0)
        {
            out.unexpectedErrors.add("more warning and error lines than the verdict keeps (" +
                                     std::to_string(kMaxRecordedLines) + ")");
            // The added example stands for one of the dropped lines, so the rest are put on top: 2
            // more when 3 were dropped.
            out.unexpectedErrors.count += mLinesDropped - 1;
        }
    }
    for (size_t e = 0; e < mExpectedLogs.size(); ++e)
    {
        if (logMet[e])
            ++out.expectedLogsMet;
        else if (checked(mExpectedLogs[e], lastFrame, whole))
            out.missedExpectedLogs.push_back(mExpectedLogs[e].text);
    }
}
}  // namespace qor
