/*
 * Fetches the player's attack and defence match logs from the server, one request per type, and
 * keeps the accepted ones for lookup by type and index. A request registers the static event
 * handler, which finds the current list through a file-level pointer and matches the answer by its
 * handle. The parsed answer fills a pool of logs, and the per-type lists point into that pool.
 * When no request is left running, the stored script function is called once. The callback names
 * and the count of awaited answers are file-level state, shared by both types.
 */
#include "gameAPI/logic/MatchLogs/MatchLogList.h"

#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "gameAPI/logic/MatchLogs/MatchLog.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameLuaCalls.h"
#include "network/protocol/KeyValues.h"

#include "pvp_match.pb.h"

#include <algorithm>
#include <cstring>

namespace gameAPI
{
namespace
{
// The type texts the server knows, by log type.
constexpr const char* kTypeTexts[MatchLogList::numLogTypes] = {"attack", "defence"};
constexpr const char* kHandleNames[MatchLogList::numLogTypes] = {"gAttackMatchLogsHandle", "gDefenceMatchLogsHandle"};

// The event handler gets no list pointer, so it works on this one: the last list constructed.
MatchLogList* gCurrent = nullptr;
SimpleString<64> gCallbackTable;
SimpleString<64> gCallbackFunction;
// Requests sent and not yet answered. The event handler is registered when this leaves 0 and
// unregistered when it returns to 0.
int32_t gAwaited = 0;

void clearCallbackNames()
{
    gCallbackTable.clear();
    gCallbackFunction.clear();
}

// Must pass before a type indexes the per-type arrays; the getters return false, 0, null or -1
// when it fails.
bool validType(int32_t type)
{
    return ZYR_CHECK_TEXT(type >= 0 && type < MatchLogList::numLogTypes, "type < numLogTypes");
}

// Cut to 63 characters, with the string's report when longer.
void storeName(SimpleString<64>& out, const char* name)
{
    out = name ? name : "";
}
}  // namespace

MatchLogList::MatchLogList(StarBase* starBase) : mStarBase(starBase)
{
    ZYR_CHECK(mStarBase);
    gCurrent = this;
    clearCallbackNames();
}

MatchLogList::~MatchLogList()
{
    abort();
    // A list constructed later has already replaced this one as current and must stay so.
    if (gCurrent == this)
        gCurrent = nullptr;
    clearCallbackNames();
}

// Drops the running requests; logs already loaded and the callback names stay.
void MatchLogList::abort()
{
    // Unregistered first: a cancel may be answered at once.
    event::unregCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    gAwaited = 0;
    for (GSProtocol::Handle& request : mRequests)
    {
        if (request != GSProtocol::GS_HANDLE_INVALID)
            GSProtocol::cancelRequest(request);
        request = GSProtocol::GS_HANDLE_INVALID;
    }
}

bool MatchLogList::makeMatchLogsRequest(const char* type, const char* callbackTable, const char* callbackFunction)
{
    // Starts as the "not found" mark, so a null or unknown text falls into the error branch below.
    int32_t logType = numLogTypes;
    for (int32_t i = 0; i < numLogTypes; ++i)
        if (type && strcmp(type, kTypeTexts[i]) == 0)
            logType = i;
    if (logType == numLogTypes)
    {
        ZYR_LOG_ERROR("Wrong type('%s')! Valid types: 'attack', 'defence'\n", type ? type : "");
        return false;
    }
    // A loaded type is not fetched again, and the stored callback names stay as they were.
    if (mLoaded[logType])
        return false;
    storeName(gCallbackTable, callbackTable);
    storeName(gCallbackFunction, callbackFunction);
    // The names were replaced just above, so a repeated call while the request runs sends nothing
    // but redirects the coming callback.
    if (mRequests[logType] != GSProtocol::GS_HANDLE_INVALID)
        return false;

    protocol::sendActionsForced(false);
    if (gAwaited == 0)
        event::regCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    ++gAwaited;
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "log_type", kTypeTexts[logType]);
    mRequests[logType] = GSProtocol::makeRequest(kRequestPath, keys, profile::getGameAPIQueue());
    if (mRequests[logType] == GSProtocol::GS_HANDLE_INVALID)
    {
        ZYR_LOG_ERROR("makeRequest '%s' Failed!\n", kRequestPath);
        // Takes back the count made above. With the other type still awaited it goes from 2 to 1
        // and the handler stays registered.
        if (--gAwaited <= 0)
        {
            gAwaited = 0;
            event::unregCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
        }
        return false;
    }
    return true;
}

// The requests go on and their logs are still loaded; with the function name empty, no script is
// called.
void MatchLogList::abortCallBack()
{
    clearCallbackNames();
}

void MatchLogList::onEvent(unsigned char id, void* data)
{
    if (id != EVENT_GS_REQUEST_FINISHED || !data || !gCurrent)
        return;
    const auto& response = *static_cast<const GSProtocol::Response*>(data);
    // The event also reports requests made elsewhere, so only a matching handle counts. Idle slots
    // hold the invalid handle, which is why that value is ruled out first.
    for (int32_t type = 0; type < numLogTypes; ++type)
        if (response.request != GSProtocol::GS_HANDLE_INVALID && response.request == gCurrent->mRequests[type])
        {
            gCurrent->onResponse(type, response);
            return;
        }
}

void MatchLogList::onResponse(int32_t type, const GSProtocol::Response& response)
{
    // Cleared first, so the check for running requests sees only the other type and the script can
    // ask again after a failed answer.
    mRequests[type] = GSProtocol::GS_HANDLE_INVALID;
    if (response.status != GSProtocol::sCompleted)
        ZYR_LOG_ERROR("(EVENT_GS_REQUEST_FINISHED): response(%s) isn't completed!\n\n", kHandleNames[type]);
    else
    {
        game_logic::pvp_match::PVPMatchLog answer;
        if (!answer.ParseFromArray(response.data, response.dataSize))
            ZYR_LOG_WARNING("MatchLogList: the \"%s\" answer of %s does not parse; what was read is listed\n",
                            kTypeTexts[type], kRequestPath);
        loadType(type, answer);
        // Set even for an empty or partly parsed answer, so this type is not requested again.
        mLoaded[type] = true;
    }
    // With both types requested, the first answer calls nothing and the second calls the script,
    // also when an answer failed.
    const bool anyRunning = std::any_of(std::begin(mRequests), std::end(mRequests),
                                        [](GSProtocol::Handle h) { return h != GSProtocol::GS_HANDLE_INVALID; });
    if (!anyRunning && !gCallbackFunction.empty())
    {
        // Copied: the script may make a new request, which stores new names.
        const SimpleString<64> table = gCallbackTable;
        const SimpleString<64> function = gCallbackFunction;
        clearCallbackNames();
        game::callLuaProc(table.empty() ? nullptr : table.c_str(), function.c_str());
    }
    // The last awaited answer has come: nothing more to listen for.
    if (--gAwaited <= 0)
    {
        // The count is lowered only after the script call: a request made there raises it from 1
        // to 2, and it ends at 1 with the handler kept. If the call led to an abort, it goes from
        // 0 to -1 and is reset here.
        gAwaited = 0;
        event::unregCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    }
}

void MatchLogList::loadType(int32_t type, const game_logic::pvp_match::PVPMatchLog& answer)
{
    if (answer.matches_size() == 0)
        return;
    if (!mPool)
        mPool.reset(new MatchLog[kPoolSize]);
    const char* self = mStarBase ? mStarBase->getPlayerId() : "";
    // Each type owns kMaxLogs slots in a row, so entry 2 of type 1 lands in slot kMaxLogs + 2.
    // Further matches are ignored, as they would run out of the type's range.
    const int32_t count = std::min(answer.matches_size(), int32_t(kMaxLogs));
    for (int32_t i = 0; i < count; ++i)
    {
        MatchLog& log = mPool[uint32_t(type) * kMaxLogs + uint32_t(i)];
        if (!log.load(answer.matches(i)))
            continue;
        // This also keeps an empty own id, used when there is no base, from matching in the checks
        // below.
        if (!*log.getAttackerPlayerID() || !*log.getDefenserPlayerID())
        {
            ZYR_LOG_ERROR("Wrong match log with match_id(%s), defenserPlayerID or attackerPlayerID is Empty!\n",
                          log.getMatchId());
            continue;
        }
        if (type == ltAttack && strcmp(log.getDefenserPlayerID(), self) == 0)
        {
            ZYR_LOG_WARNING(
                "Wrong match log with match_id(%s), not fit with Attack log type, defencer == playerSelf!\n",
                log.getMatchId());
            continue;
        }
        if (type == ltDefense && strcmp(log.getAttackerPlayerID(), self) == 0)
        {
            ZYR_LOG_WARNING(
                "Wrong match log with match_id(%s), not fit with Defence log type, attaker == playerSelf!\n",
                log.getMatchId());
            continue;
        }
        // Rejected entries leave their slot unlisted: if entry 1 of 0..2 is dropped, indices 0 and
        // 1 lead to slots 0 and 2 of the type.
        mLogs[type].push_back(&log);
    }
}

bool MatchLogList::isLoaded(int32_t type) const
{
    return validType(type) && mLoaded[type];
}

bool MatchLogList::isRequesting(int32_t type) const
{
    return validType(type) && mRequests[type] != GSProtocol::GS_HANDLE_INVALID;
}

int32_t MatchLogList::getNum(int32_t type) const
{
    return validType(type) ? int32_t(mLogs[type].size()) : 0;
}

MatchLog* MatchLogList::getLog(int32_t type, int32_t index) const
{
    if (!validType(type))
        return nullptr;
    if (!ZYR_CHECK_TEXT(index >= 0 && uint32_t(index) < mLogs[type].size(), "index < logs.size()"))
        return nullptr;
    // The log stays owned by the list's pool, so the pointer must not outlive the list.
    return mLogs[type][uint32_t(index)];
}

int32_t MatchLogList::getLastLogIndex(int32_t type) const
{
    if (!validType(type))
        return -1;
    int32_t best = -1;
    uint32_t bestTime = 0;
    // Picks the latest time by a strict comparison, so the first of equals wins: times 50, 70, 70
    // give index 1. An empty list gives -1.
    for (uint32_t i = 0; i < mLogs[type].size(); ++i)
        if (mLogs[type][i]->getTime() > bestTime)
        {
            bestTime = mLogs[type][i]->getTime();
            best = int32_t(i);
        }
    return best;
}

int32_t MatchLogList::getNumNewLogs(int32_t type) const
{
    if (!validType(type))
        return 0;
    int32_t count = 0;
    for (const MatchLog* log : mLogs[type])
        count += log->isNew() ? 1 : 0;
    return count;
}

MatchLogList* MatchLogList::getCurrent()
{
    return gCurrent;
}

const char* MatchLogList::getCallbackTable()
{
    return gCallbackTable.c_str();
}

const char* MatchLogList::getCallbackFunction()
{
    return gCallbackFunction.c_str();
}

int32_t MatchLogList::getAwaitedCount()
{
    return gAwaited;
}
}  // namespace gameAPI
