// The server's answer of match logs: any bytes parsed as a match-log list,
// each match loaded into a battle record and read through its getters,
// its reward modules too.
#include "FuzzSupport.h"

#include "core/Log.h"
#include "gameAPI/logic/MatchLogs/MatchLog.h"

#include "pvp_match.pb.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    game_logic::pvp_match::PVPMatchLog answer;
    // What a broken answer still yields is loaded, as the game does.
    answer.ParseFromArray(data, int(size));
    for (const game_logic::pvp_match::PVPMatch& match : answer.matches())
    {
        auto log = std::make_unique<gameAPI::MatchLog>();
        log->load(match);
        // Summed as 64-bit: a getter may answer the largest int.
        int64_t sum = int64_t(log->getNumStars()) + int64_t(log->getGrabResources(0)) +
                      int64_t(log->getTechsRecreationCostByResource(2));
        for (int32_t i = 0; i < log->getNumSpawnedUnitGroups(); ++i)
            sum += int64_t(log->getSpawnedUnitType(i)) + int64_t(log->getSpawnedUnitCount(i));
        for (int32_t i = 0; i < log->getNumUsedHeroes(); ++i)
            sum += int64_t(log->getUsedHeroType(i));
        for (int32_t i = 0; i < log->getNumRewardModules(); ++i)
            sum += int64_t(log->getRewardModule(i)->getType()) +
                   int64_t(log->getRewardModule(i)->getAttributeValue(0, false));
        if (sum == 0x7fffffff)
            ZYR_LOG_INFO("%s %s\n", log->getMatchId(), log->getForceVideoId());
    }
    return 0;
}
