// The duels' and war games' server answers: any bytes taken as a duel state
// (as a state and as a search answer), a duel history and a tournament
// state, then read back through every getter the scripts use.
#include "FuzzSupport.h"

#include "core/Log.h"
#include "gameAPI/logic/Duel/DuelInfo.h"
#include "gameAPI/logic/WarGames/WarGames.h"

namespace
{
uint64_t readDuel(const gameAPI::DuelState& duel)
{
    uint64_t sum = uint64_t(duel.getStatus()) + uint64_t(duel.getFinishTimestamp());
    for (int32_t i = -1; i <= duel.getPlayersNum(); ++i)
        sum += duel.getPlayerWins(i) + duel.getPlayerStreak(i) + duel.getPlayerMatchId(i) + duel.getPlayerIsLooser(i) +
               *duel.getPlayerId(i);
    for (int32_t i = 0; i <= duel.getRequiredUnitsNum(); ++i)
        sum += uint64_t(duel.requiredUnitType(i)) + uint64_t(duel.requiredUnitLevel(i));
    return sum + uint64_t(duel.getRealReward().redCredits) + uint64_t(duel.getRealReward().moduleTier);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    const int32_t length = int32_t(size);
    uint64_t sum = 0;
    {
        gameAPI::DuelInfo info;
        sum += info.takeStateAnswer(data, length, false) + info.takeStateAnswer(data, length, true);
        sum += readDuel(info.getCurrentDuelState());
        sum += info.takeHistoryAnswer(data, length);
        for (int32_t i = 0; i < info.getDuelHistoryNum(); ++i)
            sum += readDuel(*info.getDuelHistory(i));
    }
    {
        gameAPI::WarGames games(nullptr);
        sum += games.takeStateAnswer(data, length);
        for (int32_t i = 0; i < games.getScoreboardSize(); ++i)
            sum += games.getScoreboardEntry(i)->bestAttack.destroyPercent + *games.getScoreboardEntry(i)->id.c_str();
        for (int32_t i = 0; i < games.getRewardsCount(); ++i)
            sum += uint64_t(games.getRewardEntry(i)->count) + *games.getRewardEntry(i)->name.c_str();
        sum += uint64_t(games.getStatus()) + gameAPI::WarGames::getLastAttack().destroyDuration;
    }
    if (sum == 0xffffffffffffull)
        ZYR_LOG_INFO("%llu\n", static_cast<unsigned long long>(sum));
    return 0;
}
