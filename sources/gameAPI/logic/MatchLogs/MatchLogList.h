#pragma once

#include "common/SimpleString.h"
#include "network/GSProtocol/GSProtocol.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace game_logic::pvp_match
{
class PVPMatchLog;
}

namespace gameAPI
{
class MatchLog;
class StarBase;

// The star base's two match-log lists: the player's attacks and the attacks
// on the player, each fetched from the server once per base and holding at
// most 20 logs of a pool of 40. One pair of script callback names serves
// both kinds: the script hears once, when the last awaited answer came.
// The callback names, the awaited count and the current list (the last one
// made) are process-wide. Main thread only.
class MatchLogList
{
public:
    enum LogType : int32_t
    {
        ltAttack,   // the player's attacks ("attack")
        ltDefense,  // attacks on the player ("defence")
        numLogTypes,
    };
    static constexpr uint32_t kMaxLogs = 20;
    static constexpr uint32_t kPoolSize = kMaxLogs * numLogTypes;
    static constexpr const char* kRequestPath = "/proto_gs_api/star_base/owner/match_log";

    explicit MatchLogList(StarBase* starBase);
    // Cancels the requests in flight; no script hears of them.
    ~MatchLogList();
    MatchLogList(const MatchLogList&) = delete;
    MatchLogList& operator=(const MatchLogList&) = delete;

    // `type` is "attack" or "defence"; each type is fetched once per base.
    // The callback names (the table may be empty: a global function) replace
    // the stored ones, also when no request is made for a type in flight.
    bool makeMatchLogsRequest(const char* type, const char* callbackTable, const char* callbackFunction);
    void abortCallBack();

    bool isLoaded(int32_t type) const;
    bool isRequesting(int32_t type) const;
    int32_t getNum(int32_t type) const;
    MatchLog* getLog(int32_t type, int32_t index) const;
    // The log with the greatest time above 0, the first of equal ones; -1 when none.
    int32_t getLastLogIndex(int32_t type) const;
    int32_t getNumNewLogs(int32_t type) const;

    static MatchLogList* getCurrent();
    static const char* getCallbackTable();
    static const char* getCallbackFunction();
    static int32_t getAwaitedCount();

private:
    static void onEvent(unsigned char id, void* data);
    void onResponse(int32_t type, const GSProtocol::Response& response);
    void loadType(int32_t type, const game_logic::pvp_match::PVPMatchLog& answer);
    void abort();

    StarBase* mStarBase;
    std::unique_ptr<MatchLog[]> mPool;  // attack slots 0..19, defence slots 20..39
    std::vector<MatchLog*> mLogs[numLogTypes];
    bool mLoaded[numLogTypes] = {};
    GSProtocol::Handle mRequests[numLogTypes] = {};
};
}  // namespace gameAPI
