/*
 * Gathers named game actions into one key-value batch and posts it to the server on a timer, on
 * demand, or before another request. Senders check the current mode and end in appendAction, or
 * for the attack log directly in addToBatch; star-port orders and building hits are folded first
 * and become actions only at a flush. flushActions posts the batch and onEvent matches the answer
 * to it by handle. The state lives in file-level variables: init() subscribes to answers, start()
 * selects mode and path and registers the ticks, stop() flushes and resets, and shutdown()
 * unsubscribes.
 */
#include "gameAPI/protocol/protocol.h"
#include "gameAPI/protocol/ProcessBatchCounts.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Time.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/ActionWriter.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "network/GSProtocol/ServerTime.h"
#include "network/protocol/KeyValues.h"

#include "gs_protocol.pb.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace gameAPI::protocol
{
namespace
{
constexpr int32_t kNoUnitType = 10;  // units::numUnitTypes: no pending star-port order

// The star-port production order being folded.
struct StarPortOrder
{
    // The default marks an empty order: flushStarPortOrder sends nothing unless the type is below
    // kNoUnitType.
    int32_t unitType = kNoUnitType;
    uint32_t count = 0;
    int32_t starPortId = 0;
    int64_t time = 0;
};

struct BuildingHit
{
    int32_t buildingId = 0;
    double damage = 0;
    double grab[resources::numResourceTypes] = {};
};

int32_t gMode = kModeStopped;
bool gOnline = false;
SimpleString<256> gRequestAction;
float gSendInterval = 0;      // seconds
float gFlushAccumulator = 0;  // seconds gathered by the flush tick
int64_t gNextPingTime = 0;    // local seconds
// Seconds left before the idle session is declared expired. Most senders wind it back through
// appendAction; the online ping does not.
float gNoActionCountdown = 0;
// Once set, appendAction drops whatever it is given, until the next start().
bool gSessionExpired = false;
bool gActionsDisabled = false;
bool gOnlineTickRegistered = false;
bool gFlushTickRegistered = false;
bool gEventSubscribed = false;
// Every batch in flight: a forced flush may post while another is on its way,
// and a failure of any of them is reported, by its number (1 for the first
// posted since init) rather than its handle, an address that changes from
// run to run.
struct InFlight
{
    GSProtocol::Handle handle;
    uint32_t number;
};
std::vector<InFlight> gInFlight;

// Actions waiting to be posted, in the order they were added. It is emptied after a successful
// post, when it is moved to gStranded, or by stop(); a failed post leaves it as it is.
gs_protocol::KeyValues gBatch;
// Batches left unposted when the path changed, each with the path it was
// made for, oldest first.
struct StrandedBatch
{
    std::string path;
    gs_protocol::KeyValues batch;
};
std::vector<StrandedBatch> gStranded;
ActionWriter gWriter;
std::string gSerialised;  // reused for every action's bytes
StarPortOrder gStarPortOrder;
std::vector<BuildingHit> gBuildingHits;  // in the order of first hit
// Each building's entry in gBuildingHits: a battle hits every building many
// times between two flushes.
std::unordered_map<int32_t, uint32_t> gBuildingHitIndex;
RequestHook gRequestHook = nullptr;
// Counts since the last init. `posted` also serves as the number of the newest batch.
BatchCounts gBatchCounts;

// Counts a batch just posted as in flight.
void addInFlight(GSProtocol::Handle handle)
{
    ++gBatchCounts.posted;
    gInFlight.push_back({handle, gBatchCounts.posted});
}

// The answered batches of the channel's earlier runs in this process
// (before its last init).
BatchCounts gEarlierBatchCounts;

float onlineStatusSeconds()
{
    return config::getFloat(0, "game.send_online_status_time", 60.0f);
}

float maxNoActionSeconds()
{
    return config::getFloat(0, "game.max_no_action_time", 600.0f);
}

GSProtocol::Queue* gameAPIQueue()
{
    return gameAPI::profile::getGameAPIQueue();
}

// Posts through the hook when one answers, else through the protocol.
GSProtocol::Handle post(const char* path, const gs_protocol::KeyValues& keys, GSProtocol::Queue* queue)
{
    // A hook that returns the invalid handle declines the request, which then takes the normal
    // way.
    if (gRequestHook)
        if (GSProtocol::Handle handle = gRequestHook(path, keys, queue); handle != GSProtocol::GS_HANDLE_INVALID)
            return handle;
    return GSProtocol::makeRequest(path, keys, queue);
}

// One action's wire form appended to the batch under "action".
bool addToBatch(const char* name, const NamedUniParam* params, uint32_t count, int64_t time)
{
    // If the action cannot be written, the batch stays unchanged.
    if (!gWriter.write(name, params, count, time, gSerialised))
        return false;
    gs_protocol::addKeyValueBytes(gBatch, "action", gSerialised.data(), uint32_t(gSerialised.size()));
    return true;
}

void resetStarPortOrder()
{
    gStarPortOrder = StarPortOrder();
}

void flushStarPortOrder()
{
    // Copied and reset before anything is sent, so the order cannot go out twice. The append below
    // passes false for flushCoalesced, which keeps it from calling back into this function.
    const StarPortOrder order = gStarPortOrder;
    resetStarPortOrder();
    if (gMode != StarBase::modeOwn || order.unitType >= kNoUnitType || order.starPortId == 0 || order.count == 0)
        return;
    // The type goes out counted from one: unit type 0 is sent as 1, and 9 as 10. The time is that
    // of the first unit folded into the order.
    const NamedUniParam params[] = {
        {"objUID", uint32_t(order.starPortId)},
        {"type", int32_t(order.unitType + 1)},
        {"value", order.count},
    };
    appendAction(kStarPortAddUnitActionName, params, 3, order.time, false, true, false);
}

void flushBuildingHits()
{
    // Taken first: appending must not see the list it is emptying.
    std::vector<BuildingHit> hits;
    // The index is cleared together with the list, since its entries are positions in that list
    // and would point nowhere afterwards.
    hits.swap(gBuildingHits);
    gBuildingHitIndex.clear();
    for (const BuildingHit& hit : hits)
    {
        // Room for the building, the damage and one entry per resource type. Resources with
        // nothing grabbed are left out, so a hit that looted two kinds sends four parameters.
        NamedUniParam params[2 + resources::numResourceTypes];
        uint32_t count = 0;
        params[count++] = NamedUniParam("buildingUID", hit.buildingId);
        params[count++] = NamedUniParam("damage", hit.damage);
        for (int32_t type = 0; type < resources::numResourceTypes; ++type)
            if (hit.grab[type] > 0)
                params[count++] = NamedUniParam(gActionNames[kResourceGrabKeysStart + type], hit.grab[type]);
        appendAction(kBuildingHitActionName, params, count, 0, false, true, false);
    }
}

// The pointer refers into gBuildingHits and becomes invalid when a new hit is pushed, so it must
// not be kept across calls.
BuildingHit* findHit(int32_t buildingId)
{
    const auto it = gBuildingHitIndex.find(buildingId);
    return it == gBuildingHitIndex.end() ? nullptr : &gBuildingHits[it->second];
}

// Copies an initializer list into an array; false (nothing queued) past six.
bool collect(Params params, NamedUniParam (&out)[kMaxActionParams], uint32_t& count)
{
    count = uint32_t(params.size());
    if (count > kMaxActionParams)
        return false;
    uint32_t i = 0;
    for (const NamedUniParam& param : params)
        out[i++] = param;
    return true;
}

// The common rule of the grouped senders: the mode, the index limit, the name.
bool sendGrouped(uint32_t start, uint32_t action, uint32_t limit, const char* limitText, int32_t mode,
                 bool mismatchResult, const NamedUniParam* params, uint32_t count)
{
    if (count > kMaxArrayActionParams)
        return false;
    // The mode is compared before the index, so in another mode even an index past the limit just
    // yields mismatchResult and nothing is queued.
    if (gMode != mode)
        return mismatchResult;
    if (!ZYR_CHECK_TEXT(action < limit, limitText))
        return false;
    // `start` is where the group begins in gActionNames, so action 3 of a group takes the name at
    // start + 3.
    appendAction(gActionNames[start + action], params, count, 0, true, true, false);
    return true;
}

bool sendGrouped(uint32_t start, uint32_t action, uint32_t limit, const char* limitText, int32_t mode,
                 bool mismatchResult, Params list)
{
    NamedUniParam params[kMaxActionParams];
    uint32_t count = 0;
    if (!collect(list, params, count))
        return false;
    return sendGrouped(start, action, limit, limitText, mode, mismatchResult, params, count);
}

// The answer to the batch in flight; the others' answers are not read.
void onEvent(unsigned char id, void* data)
{
    if (id != EVENT_GS_REQUEST_FINISHED || !data)
        return;
    auto* response = static_cast<GSProtocol::Response*>(data);
    // Answers to requests made elsewhere raise the same event; they match no batch in gInFlight
    // and are ignored.
    const auto found = std::find_if(gInFlight.begin(), gInFlight.end(),
                                    [response](const InFlight& batch) { return batch.handle == response->request; });
    if (response->request == GSProtocol::GS_HANDLE_INVALID || found == gInFlight.end())
        return;
    // Read before the erase, which invalidates the iterator. The batch has left the list by the
    // time a failure is announced.
    const uint32_t number = found->number;
    gInFlight.erase(found);
    // A cancelled batch counts as neither accepted nor failed, so the two need not add up to
    // `posted` even when nothing is in flight.
    if (response->status == GSProtocol::sCompleted)
        ++gBatchCounts.accepted;
    else if (response->status == GSProtocol::sCancelled)
        ZYR_LOG_INFO("Action batch %u cancelled\n", number);
    else
    {
        ++gBatchCounts.failed;
        ZYR_LOG_INFO("Action batch %u failed: %s (%s)!\n", number, response->errorName, response->errorMessage);
        event::fireEvent(EVENT_GAME_NETWORK_ERROR, response);
    }
}

// Posts the batches bound to older paths, oldest first; false while one
// cannot be posted.
bool postStranded(GSProtocol::Queue* queue)
{
    while (!gStranded.empty())
    {
        const GSProtocol::Handle handle = post(gStranded.front().path.c_str(), gStranded.front().batch, queue);
        // The front batch is erased only after it was posted, so a refused one stays first in line
        // for the next flush.
        if (!ZYR_CHECK(handle != GSProtocol::GS_HANDLE_INVALID))
            return false;
        addInFlight(handle);
        gStranded.erase(gStranded.begin());
    }
    return true;
}

void onFlushTick(float dt)
{
    gFlushAccumulator += dt;
    // Time keeps adding up while a batch is in flight. With an interval of 5 seconds and an answer
    // after 12, the next tick flushes at once and leaves about 7, so another flush is due as soon
    // as that batch is answered.
    if (gInFlight.empty() && gFlushAccumulator >= gSendInterval)
    {
        gFlushAccumulator -= gSendInterval;
        flushActions(false);
    }
}

void onOnlineTick(float dt)
{
    if (gMode == kModeStopped || gSessionExpired)
        return;
    const int64_t now = zyr_time::getSecondsSince1970();
    if (now >= gNextPingTime)
    {
        // Forced, so the ping is queued even while actions are disabled. It leaves the idle
        // countdown alone, otherwise a player doing nothing would never run it down.
        appendAction(kOnlineActionName, nullptr, 0, 0, true, false, true);
        gNextPingTime = now + int64_t(onlineStatusSeconds());
    }
    const StarBase* base = gameAPI::profile::getStarBase();
    // Idle time is counted only while the player's own base or the editor is running; in other
    // modes the countdown stands still.
    if (base && base->isStarted() && (base->getMode() == StarBase::modeOwn || base->getMode() == StarBase::modeEditor))
    {
        gNoActionCountdown -= dt;
        if (gNoActionCountdown <= 0)
        {
            // Set before the event is fired. The check at the top of the tick then returns early,
            // so expiry is announced once per start().
            gSessionExpired = true;
            GSProtocol::Response expired;
            GSProtocol::initResponse(expired, GSProtocol::GS_HANDLE_INVALID, GSProtocol::GS_QUEUE_INVALID, "", -1,
                                     nullptr);
            expired.errorCode = kErrorSessionExpired;
            event::fireEvent(EVENT_GAME_NETWORK_ERROR, &expired);
        }
    }
}
}  // namespace

// Begins a new run of the channel. The counts of the previous run are folded into
// gEarlierBatchCounts before they are reset, so getProcessBatchCounts keeps its totals; calling it
// again does not subscribe twice.
void init()
{
    gInFlight.clear();
    // A batch still in flight when the channel starts again gets no answer
    // (its request went with the old queue), so only answered ones carry on.
    gEarlierBatchCounts.posted += gBatchCounts.accepted + gBatchCounts.failed;
    gEarlierBatchCounts.accepted += gBatchCounts.accepted;
    gEarlierBatchCounts.failed += gBatchCounts.failed;
    gBatchCounts = BatchCounts();
    gWriter.start(0);
    resetStarPortOrder();
    if (!gEventSubscribed)
    {
        event::regCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
        gEventSubscribed = true;
    }
}

// stop() may post a last batch, but the list is cleared and the callback removed right after, so
// its answer is no longer counted.
void shutdown()
{
    stop();
    gInFlight.clear();
    if (gEventSubscribed)
    {
        event::unregCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
        gEventSubscribed = false;
    }
}

void start(int32_t mode, bool online, const char* actionsUrl, int32_t intervalMs, uint32_t firstActionNumber)
{
    if (!ZYR_CHECK(mode < StarBase::numModes && actionsUrl) || mode < 0)
        return;
    // Stopping first sends what is pending under the old mode and path, before both are
    // overwritten below.
    if (gMode != kModeStopped)
        stop();
    gMode = mode;
    gOnline = online;
    // Milliseconds to seconds: 2500 becomes 2.5.
    gSendInterval = float(intervalMs) * 0.001f;
    gFlushAccumulator = 0;
    gRequestAction = actionsUrl;
    gNextPingTime = zyr_time::getSecondsSince1970() + int64_t(onlineStatusSeconds());
    gNoActionCountdown = maxNoActionSeconds();
    gSessionExpired = false;
    gActionsDisabled = false;
    gWriter.start(firstActionNumber);
    resetStarPortOrder();

    // Attack mode pings only when played online; the other three modes listed do so in any case.
    const bool ping = mode == StarBase::modeOwn || mode == StarBase::modeDeveloper || mode == StarBase::modeEditor ||
                      (mode == StarBase::modeAttack && online);
    if (ping)
        gOnlineTickRegistered = vary::addUpdateCallback(onOnlineTick, game_queues::kRoot);
    // Developer mode has no timed flush.
    if (mode != StarBase::modeDeveloper)
        gFlushTickRegistered = vary::addUpdateCallback(onFlushTick, game_queues::kGameAPI);
}

void stop()
{
    if (gMode == kModeStopped)
        return;
    // Must come before gMode changes: flushActions does nothing once stopped, and it picks the
    // folded data to send by mode. Developer mode is not flushed, so actions still pending there
    // are dropped below.
    if (gMode != StarBase::modeDeveloper)
        flushActions(true);
    if (gFlushTickRegistered)
        vary::removeUpdateCallback(onFlushTick);
    if (gOnlineTickRegistered)
        vary::removeUpdateCallback(onOnlineTick);
    gFlushTickRegistered = gOnlineTickRegistered = false;
    // The batches in flight, the one just flushed among them, are still
    // answered and counted: only a restart of the channel forgets them.
    gMode = kModeStopped;
    gRequestAction.clear();
    gBatch.Clear();
    gStranded.clear();
    gBuildingHits.clear();
    gBuildingHitIndex.clear();
}

bool isStarted()
{
    return gMode != kModeStopped;
}

int32_t getMode()
{
    return gMode;
}

// Actions made for the old path that could not be posted yet (a full
// queue) stay bound to it: the next flush posts them there first.
void setActionsUrl(const char* path)
{
    const char* newActionUrl = path;
    // An unchanged path fails the check too, and then nothing is flushed.
    if (!ZYR_CHECK(newActionUrl) || !ZYR_CHECK(gRequestAction != newActionUrl))
        return;
    // What is pending belongs to the old path: posted there now, or kept
    // bound to it while the queue takes nothing more.
    if (gMode != kModeStopped)
    {
        flushActions(true);
        // Anything left after a forced flush could not be posted. Swap hands the content to the
        // new entry without copying and leaves gBatch empty for the new path.
        if (gBatch.pairs_size() > 0)
        {
            gStranded.push_back({gRequestAction.c_str(), gs_protocol::KeyValues()});
            gStranded.back().batch.Swap(&gBatch);
        }
    }
    gRequestAction = newActionUrl;
}

const char* getActionsUrl()
{
    return gRequestAction.c_str();
}

int32_t getSendIntervalMs()
{
    // The half rounds to the nearest millisecond, so a float product slightly below the whole
    // number is not cut down by one.
    return int32_t(gSendInterval * 1000.0f + 0.5f);
}

uint32_t getActionCounter()
{
    return gWriter.getNextActionNumber();
}

bool isActionRequestInFlight()
{
    return !gInFlight.empty();
}

BatchCounts getBatchCounts()
{
    return gBatchCounts;
}

BatchCounts getProcessBatchCounts()
{
    return {gEarlierBatchCounts.posted + gBatchCounts.posted, gEarlierBatchCounts.accepted + gBatchCounts.accepted,
            gEarlierBatchCounts.failed + gBatchCounts.failed};
}

bool resetProcessBatchCounts()
{
    // Refused between init() and shutdown(), while answers can still arrive and be counted.
    if (gEventSubscribed)
        return false;
    gBatchCounts = BatchCounts();
    gEarlierBatchCounts = BatchCounts();
    return true;
}

void setRequestHook(RequestHook hook)
{
    gRequestHook = hook;
}

// In any mode but the player's own this returns true with nothing queued, so true does not prove
// that an action was sent.
bool sendStarBaseAction(uint32_t action, Params params)
{
    return sendGrouped(kStarBaseActionsStart, action, numStarBaseActions, "action < numStarBaseActions",
                       StarBase::modeOwn, true, params);
}

bool sendStarBaseActionArgs(uint32_t action, const NamedUniParam* params, uint32_t count)
{
    return sendGrouped(kStarBaseActionsStart, action, numStarBaseActions, "action < numStarBaseActions",
                       StarBase::modeOwn, true, params, count);
}

bool sendDeveloperAction(uint32_t action, Params params)
{
    if (gMode != StarBase::modeDeveloper)
    {
        ZYR_REPORT("gMode == StarBase::modeDeveloper");
        return true;
    }
    return sendGrouped(kDeveloperActionsStart, action, numStarBaseDeveloperActions,
                       "action < numStarBaseDeveloperActions", StarBase::modeDeveloper, true, params);
}

bool sendEditorAction(uint32_t action, Params params)
{
    if (gMode != StarBase::modeEditor)
    {
        ZYR_REPORT("gMode == StarBase::modeEditor");
        return true;
    }
    return sendGrouped(kEditorActionsStart, action, numStarBaseEditorActions, "action < numStarBaseEditorActions",
                       StarBase::modeEditor, true, params);
}

bool sendAttackAction(uint32_t action, Params params)
{
    // Building hits must go through addBuildingHit, which folds them. The direct way is refused
    // only in attack mode; in other modes the call falls through and returns true without sending.
    if (gMode == StarBase::modeAttack && action == aaBuildingHit)
    {
        ZYR_REPORT("action < numAttackActions && action != aaBuildingHit");
        return false;
    }
    return sendGrouped(kAttackActionsStart, action, numAttackActions,
                       "action < numAttackActions && action != aaBuildingHit", StarBase::modeAttack, true, params);
}

bool sendTutorialAttackAction(uint32_t action, const NamedUniParam* params, uint32_t count)
{
    if (count > kMaxArrayActionParams)
        return false;
    if (gMode != StarBase::modeAttack)
        return true;
    if (!ZYR_CHECK_TEXT(action < numTutorialAttackActions, "action < numTutorialAttackActions"))
        return false;
    appendAction(kTutorialAttackActionName, params, count, 0, true, true, false);
    return true;
}

// Unlike the other groups this one returns false when the mode does not match.
bool sendMiscAction(uint32_t action, Params params)
{
    return sendGrouped(kMiscActionsStart, action, numMiscellaneousActions, "action < numMiscellaneousActions",
                       StarBase::modeOwn, false, params);
}

// Goes straight to the batch instead of through appendAction, so it does not restart the idle
// countdown, and it can return whether the action was written.
bool sendAttackLog(const void* data, uint32_t size)
{
    if (gMode != StarBase::modeAttack || gActionsDisabled)
        return true;
    const NamedUniParam param("data", RawBytes{data, size});
    return addToBatch(kAttackLogActionName, &param, 1, 0);
}

// Folds consecutive orders for the same port and unit: 3 and then 2 of one type become a single
// action with value 5. A different port or type first sends the order held so far. Returning true
// means accepted, not yet queued in the batch.
bool sendStarPortProductionAddUnit(int32_t starPortId, int32_t unitType, uint32_t count)
{
    if (count == 0 || gMode != StarBase::modeOwn)
        return true;
    const int32_t starPortUID = starPortId;
    if (!ZYR_CHECK(unitType < units::numUnitTypes && starPortUID > 0) || unitType < 0)
        return false;
    if (gStarPortOrder.starPortId != starPortId || gStarPortOrder.unitType != unitType)
    {
        flushStarPortOrder();
        gStarPortOrder.starPortId = starPortId;
        gStarPortOrder.unitType = unitType;
        gStarPortOrder.count = 0;
        // Taken once, when the order opens; units added later do not move it.
        gStarPortOrder.time = GSProtocol::getServerTimeCurrent();
    }
    gStarPortOrder.count += count;
    return true;
}

bool addBuildingHit(int32_t buildingId, double damage)
{
    if (gMode != StarBase::modeAttack)
        return true;
    BuildingHit* hit = findHit(buildingId);
    if (!hit)
    {
        // The size before the push is the position the new entry will get.
        gBuildingHitIndex.emplace(buildingId, uint32_t(gBuildingHits.size()));
        gBuildingHits.push_back(BuildingHit());
        hit = &gBuildingHits.back();
        hit->buildingId = buildingId;
    }
    hit->damage += damage;
    return true;
}

// Loot is added to an existing entry, so addBuildingHit must have been called for that building
// since the last flush that took the hits.
bool addBuildingLoot(int32_t buildingId, int32_t resourceType, int32_t amount)
{
    if (gMode != StarBase::modeAttack)
        return true;
    const int32_t type = resourceType;
    if (!ZYR_CHECK(type < resources::ResourceType::numResourceTypes) || type < 0)
        return false;
    BuildingHit* hit = findHit(buildingId);
    if (!hit)
    {
        ZYR_REPORT("!\"wtf?\"");
        return false;
    }
    hit->grab[type] += double(amount);
    return true;
}

// The common way into the batch. flushCoalesced lets a held star-port order go in first, so it
// keeps its place before the new action; force gets past setActionsDisabled, but not past an
// expired session.
void appendAction(const char* name, const NamedUniParam* params, uint32_t count, int64_t time, bool flushCoalesced,
                  bool resetNoAction, bool force)
{
    if (gSessionExpired)
        return;
    if (!gActionsDisabled || force)
    {
        if (flushCoalesced && gMode == StarBase::modeOwn)
            flushStarPortOrder();
        addToBatch(name, params, count, time);
    }
    // Runs even if the action was dropped because actions are disabled, as the player was still
    // active.
    if (resetNoAction)
        gNoActionCountdown = maxNoActionSeconds();
}

void flushActions(bool forced)
{
    if (gMode == kModeStopped)
        return;
    GSProtocol::Queue* queue = gameAPIQueue();
    ZYR_CHECK(GSProtocol::hasQueue(queue));
    // Returns before the folded orders and hits are turned into actions, so they go on folding
    // while an answer is awaited.
    if (!gInFlight.empty() && !forced)
        return;
    if (gMode == StarBase::modeOwn)
        flushStarPortOrder();
    else if (gMode == StarBase::modeAttack)
        flushBuildingHits();
    // The old path's actions go first, so the server takes them in order.
    if (!postStranded(queue) || gBatch.pairs_size() == 0)
        return;
    const GSProtocol::Handle handle = post(gRequestAction.c_str(), gBatch, queue);
    if (!ZYR_CHECK(handle != GSProtocol::GS_HANDLE_INVALID))
        return;  // the batch waits for the next flush
    addInFlight(handle);
    gBatch.Clear();
}

bool sendActionsForced(bool nextTick)
{
    if (!nextTick)
        flushActions(true);
    else if (gInFlight.empty())
        gFlushAccumulator = gSendInterval;
    return true;
}

GSProtocol::Handle makeRequest(const char* path, const gs_protocol::KeyValues& keys, GSProtocol::Queue* queue)
{
    // Pending actions are posted before the request, so those that led up to it are on their way
    // first.
    flushActions(true);
    return post(path, keys, queue);
}

void markSessionExpired()
{
    gSessionExpired = true;
}

bool isSessionExpired()
{
    return gSessionExpired;
}

void resetNoActionTimer()
{
    gNoActionCountdown = maxNoActionSeconds();
}

void setActionsDisabled(bool disabled)
{
    gActionsDisabled = disabled;
}

bool areActionsDisabled()
{
    return gActionsDisabled;
}

// To be asked before a parameter is added: with kMaxActionParams already held it reports and
// returns false.
bool Action::checkCanAdd() const
{
    const bool canAdd = mCount < kMaxActionParams;
    if (!canAdd)
        ZYR_REPORT("canAdd()");
    return canAdd;
}

// Queues the action without its own time, sends a held star-port order first and restarts the idle
// countdown, as the grouped senders do, but with no check of the mode here.
void Action::go() const
{
    appendAction(mName.c_str(), mParams, mCount, 0, true, true, false);
}
}  // namespace gameAPI::protocol
