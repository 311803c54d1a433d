#pragma once

#include "gameAPI/protocol/ActionNames.h"
#include "gameAPI/protocol/NamedUniParam.h"
#include "network/GSProtocol/GSProtocol.h"

#include <cstdint>
#include <initializer_list>

namespace gs_protocol
{
class KeyValues;
}

// The player-action channel. Every lasting change the player makes to the
// loaded base is applied locally at once and queued here as a named action;
// the channel posts the pending batch to the base's "/apply_actions" path on
// the game-API queue, on a timer or when forced. Only a failed batch matters
// (event 129). It also pings "is_online", ends the session after a period
// without player actions (error 667), folds star-port orders and battle hits,
// and gives the game's requests one entry point that sends the pending
// actions first. Main thread only; file-level state.
namespace gameAPI::protocol
{
constexpr uint32_t kMaxActionParams = 6;
// The array senders carry a whole record (a tutorial theme's parameters), so
// their bound is the size a batch entry may reasonably reach, not six.
constexpr uint32_t kMaxArrayActionParams = 64;
// The mode value of a stopped channel (one past the star base's modes).
constexpr int32_t kModeStopped = 6;
// Server error code of an expired session, also made locally.
constexpr int32_t kErrorSessionExpired = 667;

// Replaces the game's request posting (path, queue) → handle; a null answer
// falls back to the request protocol.
using RequestHook = GSProtocol::Handle (*)(const char* path, const gs_protocol::KeyValues& keys,
                                           GSProtocol::Queue* queue);

// Life cycle of the game session.
void init();
void shutdown();

// One loaded base: its mode, whether the online ping runs in attack mode, the
// actions path, the send interval and the number of the first action.
void start(int32_t mode, bool online, const char* actionsUrl, int32_t intervalMs, uint32_t firstActionNumber);
// Sends what is pending (except in developer mode) and stops.
void stop();
bool isStarted();
int32_t getMode();

void setActionsUrl(const char* path);
const char* getActionsUrl();
int32_t getSendIntervalMs();
uint32_t getActionCounter();
bool isActionRequestInFlight();
// The action batches since init: posted, answered with success, failed
// (cancelled ones are neither).
struct BatchCounts
{
    uint32_t posted = 0;
    uint32_t accepted = 0;
    uint32_t failed = 0;
};
BatchCounts getBatchCounts();
// The same over every run of the channel in this process (a restart inits
// it again); of an earlier run only the answered batches count.
BatchCounts getProcessBatchCounts();
void setRequestHook(RequestHook hook);

// Senders: they queue, never post. Each takes an index into its group of
// action names and at most six arguments (more queue nothing); the array
// senders take up to kMaxArrayActionParams. True when
// queued or ignored for the mode, false when refused.
using Params = std::initializer_list<NamedUniParam>;
bool sendStarBaseAction(uint32_t action, Params params = {});
bool sendStarBaseActionArgs(uint32_t action, const NamedUniParam* params, uint32_t count);
bool sendDeveloperAction(uint32_t action, Params params = {});
bool sendEditorAction(uint32_t action, Params params = {});
bool sendAttackAction(uint32_t action, Params params = {});
bool sendTutorialAttackAction(uint32_t action, const NamedUniParam* params, uint32_t count);
bool sendMiscAction(uint32_t action, Params params = {});
bool sendAttackLog(const void* data, uint32_t size);

// Folded actions.
bool sendStarPortProductionAddUnit(int32_t starPortId, int32_t unitType, uint32_t count);
bool addBuildingHit(int32_t buildingId, double damage);
bool addBuildingLoot(int32_t buildingId, int32_t resourceType, int32_t amount);

// The step behind every sender. `time` 0 or less stamps the server time.
void appendAction(const char* name, const NamedUniParam* params, uint32_t count, int64_t time, bool flushCoalesced,
                  bool resetNoAction, bool force);
// Posts the batch; a timed flush waits for the batch in flight.
void flushActions(bool forced);
// At once, or (nextTick) at the next flush tick.
bool sendActionsForced(bool nextTick);
// Sends the pending actions, then posts the request (through the hook when
// one answers).
GSProtocol::Handle makeRequest(const char* path, const gs_protocol::KeyValues& keys, GSProtocol::Queue* queue);

void markSessionExpired();
bool isSessionExpired();
void resetNoActionTimer();
void setActionsDisabled(bool disabled);
bool areActionsDisabled();

// A script-built action: a name, the server time, and at most six arguments.
class Action
{
public:
    explicit Action(const char* name) : mName(name) {}

    const char* getName() const { return mName.c_str(); }
    uint32_t getParamsCount() const { return mCount; }
    // False, with a report, past six.
    template <typename T>
    bool addParam(const char* name, const T& value)
    {
        if (!checkCanAdd())
            return false;
        mParams[mCount++] = NamedUniParam(name, value);
        return true;
    }
    // Queued as a star-base action is, under its own name.
    void go() const;

private:
    bool checkCanAdd() const;

    SimpleString<64> mName;
    NamedUniParam mParams[kMaxActionParams];
    uint32_t mCount = 0;
};
}  // namespace gameAPI::protocol
