#include "Verdict.h"

#include "core/EventIds.h"
#include "gameAPI/protocol/protocol.h"
#include "network/GSProtocol/GSProtocol.h"
#include "root/Root.h"

#include <algorithm>

namespace qor
{
namespace
{
std::string plural(uint32_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}
}  // namespace

Judgement judge(const RunFacts& facts)
{
    std::vector<std::string> faults;
    if (facts.scenesLoaded == 0)
        faults.push_back("the scene of the base never loaded (no event 131)");
    const uint32_t expectedScript = uint32_t(facts.expectedScriptErrorsSeen.size());
    const uint32_t scriptErrors = facts.scriptErrors > expectedScript ? facts.scriptErrors - expectedScript : 0;
    if (scriptErrors)
        faults.push_back(plural(scriptErrors, "script error", "script errors"));
    for (const std::string& text : facts.missedExpectedScriptErrors)
        faults.push_back("the expected script error '" + text + "' never came");
    if (facts.networkErrors)
        faults.push_back(plural(facts.networkErrors, "game network error", "game network errors") +
                         " (event 129, first code " + std::to_string(facts.firstNetworkError) + ")");
    for (int32_t code : facts.missedExpectedErrors)
        faults.push_back("the expected game network error " + std::to_string(code) + " never came");
    const uint32_t refused =
        facts.batchesFailed > facts.expectedBatchRefusals ? facts.batchesFailed - facts.expectedBatchRefusals : 0;
    if (refused)
        faults.push_back(plural(refused, "action batch", "action batches") + " refused");
    const uint32_t answered = facts.batchesAccepted + facts.batchesFailed;
    if (facts.batchesPosted > answered)
        faults.push_back(plural(facts.batchesPosted - answered, "action batch", "action batches") +
                         " still unanswered at the end");
    for (const std::string& tap : facts.tapFailures)
        faults.push_back(tap);

    Judgement out;
    out.passed = faults.empty();
    if (out.passed)
    {
        out.line = "qor: verdict: passed: the scene loaded, no script error, no game network error, " +
                   plural(facts.batchesAccepted, "action batch", "action batches") + " accepted";
        if (!facts.expectedErrorsSeen.empty())
        {
            std::string codes = "; expected errors:";
            for (int32_t code : facts.expectedErrorsSeen)
            {
                codes.push_back(' ');
                codes.append(std::to_string(code));
            }
            out.line.append(codes);
        }
        if (expectedScript)
            out.line.append("; expected script errors: " + std::to_string(expectedScript));
        return out;
    }
    out.line = "qor: verdict: failed: ";
    for (size_t i = 0; i < faults.size(); ++i)
        out.line += (i ? "; " : "") + faults[i];
    return out;
}

namespace
{
RunRecorder* gListening = nullptr;  // the recorder the game root tells of script errors

void tellScriptError(const char* message)
{
    if (gListening)
        gListening->onScriptError(message);
}
}  // namespace

RunRecorder::~RunRecorder()
{
    stop();
}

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
    if (gListening == this)
    {
        gListening = nullptr;
        root::setLuaErrorObserver(nullptr);
    }
    mListening = false;
}

void RunRecorder::setExpectedErrors(const std::vector<int32_t>& codes)
{
    mExpected = codes;
}

void RunRecorder::setExpectedScriptErrors(const std::vector<std::string>& texts)
{
    mExpectedScriptErrors = texts;
}

void RunRecorder::onScriptError(const char* message)
{
    mScriptErrors.emplace_back(message ? message : "");
}

void RunRecorder::onEvent(unsigned char id, void* data)
{
    if (id == EVENT_SCENE_LOADED)
        ++mScenesLoaded;
    else if (id == EVENT_GAME_NETWORK_ERROR)
    {
        // The data is the failed request's answer (null when none was made).
        HeardError heard;
        if (const auto* response = static_cast<const GSProtocol::Response*>(data))
        {
            heard.code = response->errorCode;
            const std::string url = response->url ? response->url : "";
            heard.batch = url.size() >= 14 && url.compare(url.size() - 14, 14, "/apply_actions") == 0;
        }
        mErrors.push_back(heard);
    }
}

RunFacts RunRecorder::facts() const
{
    RunFacts out;
    out.scenesLoaded = mScenesLoaded;
    // Each expected code takes the first error of its code; the rest are faults.
    std::vector<int32_t> open = mExpected;
    for (const HeardError& heard : mErrors)
    {
        const auto found = std::find(open.begin(), open.end(), heard.code);
        if (heard.code != 0 && found != open.end())
        {
            open.erase(found);
            out.expectedErrorsSeen.push_back(heard.code);
            out.expectedBatchRefusals += heard.batch ? 1 : 0;
            continue;
        }
        if (out.networkErrors++ == 0)
            out.firstNetworkError = heard.code;
    }
    out.missedExpectedErrors = open;
    std::vector<std::string> openTexts = mExpectedScriptErrors;
    for (const std::string& message : mScriptErrors)
    {
        const auto found = std::find_if(openTexts.begin(), openTexts.end(), [&](const std::string& text) {
            return message.find(text) != std::string::npos;
        });
        if (found == openTexts.end())
            continue;
        out.expectedScriptErrorsSeen.push_back(*found);
        openTexts.erase(found);
    }
    out.missedExpectedScriptErrors = openTexts;
    out.scriptErrors = root::getLuaErrorCount();
    // The whole run's batches: the session's restarts start the channel anew.
    const gameAPI::protocol::BatchCounts batches = gameAPI::protocol::getProcessBatchCounts();
    out.batchesPosted = batches.posted;
    out.batchesAccepted = batches.accepted;
    out.batchesFailed = batches.failed;
    return out;
}
}  // namespace qor
