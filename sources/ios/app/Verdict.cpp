#include "Verdict.h"

#include "core/EventIds.h"
#include "gameAPI/protocol/protocol.h"
#include "network/GSProtocol/GSProtocol.h"
#include "root/Root.h"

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
    if (facts.scriptErrors)
        faults.push_back(plural(facts.scriptErrors, "script error", "script errors"));
    if (facts.networkErrors)
        faults.push_back(plural(facts.networkErrors, "game network error", "game network errors") +
                         " (event 129, first code " + std::to_string(facts.firstNetworkError) + ")");
    if (facts.batchesFailed)
        faults.push_back(plural(facts.batchesFailed, "action batch", "action batches") + " refused");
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
        return out;
    }
    out.line = "qor: verdict: failed: ";
    for (size_t i = 0; i < faults.size(); ++i)
        out.line += (i ? "; " : "") + faults[i];
    return out;
}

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
    mListening = true;
}

void RunRecorder::stop()
{
    if (!mListening)
        return;
    event::unregListener(EVENT_SCENE_LOADED, this);
    event::unregListener(EVENT_GAME_NETWORK_ERROR, this);
    mListening = false;
}

void RunRecorder::onEvent(unsigned char id, void* data)
{
    if (id == EVENT_SCENE_LOADED)
        ++mScenesLoaded;
    else if (id == EVENT_GAME_NETWORK_ERROR)
    {
        // The data is the failed request's answer (null when none was made).
        if (mNetworkErrors++ == 0 && data)
            mFirstNetworkError = static_cast<const GSProtocol::Response*>(data)->errorCode;
    }
}

RunFacts RunRecorder::facts() const
{
    RunFacts out;
    out.scenesLoaded = mScenesLoaded;
    out.networkErrors = mNetworkErrors;
    out.firstNetworkError = mFirstNetworkError;
    out.scriptErrors = root::getLuaErrorCount();
    const gameAPI::protocol::BatchCounts batches = gameAPI::protocol::getBatchCounts();
    out.batchesPosted = batches.posted;
    out.batchesAccepted = batches.accepted;
    out.batchesFailed = batches.failed;
    return out;
}
}  // namespace qor
