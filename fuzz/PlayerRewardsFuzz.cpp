// The server's reward-list answer and the profile's VIP record: any bytes
// parsed as a reward list, each reward loaded, copied and read through its
// accessors; the same bytes parsed as a VIP record and loaded.
#include "FuzzSupport.h"

#include "core/Log.h"
#include "gameAPI/logic/PlayerRewards/PlayerReward.h"
#include "gameAPI/logic/Vip/Vip.h"

#include "profile_data.pb.h"
#include "rewards.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    game_logic::rewards::PlayerRewards answer;
    if (answer.ParseFromArray(data, int(size)))
        for (const game_logic::rewards::PlayerReward& message : answer.rewards())
        {
            gameAPI::PlayerReward reward;
            reward.load(message, nullptr);
            const gameAPI::PlayerReward copy(reward);
            int64_t sum = copy.getId() + copy.getMassacreRewardCount() + copy.getCorpMassacrePlaceBonus();
            for (uint32_t i = 0; i < copy.getItemsCount(); ++i)
                sum += copy.getItem(int32_t(i))->getCount() + copy.getItem(int32_t(i))->getResourceType();
            for (int32_t tier = 0; tier < 3; ++tier)
                sum += copy.getChipsCount(tier) + copy.getChipsModulesCount(tier);
            for (const auto& row : copy.getMassacreCorporations())
                sum += row.logo.bg + int64_t(row.name.length());
            for (const auto& row : copy.getMassacrePlayers())
                sum += row.rank.getRank();
            if (sum == 0x7fffffff)
                ZYR_LOG_INFO("%s %s\n", copy.getTitle().c_str(), copy.getLeagueGroupId().c_str());
        }
    game_logic::profile_data::PlayerVipLevel record;
    if (record.ParseFromArray(data, int(size)))
    {
        Vip vip;
        vip.load(&record);
        int32_t value = int32_t(size);
        vip.getAbilityBonus(value, int32_t(size % 12) - 1);
        if (vip.getEarnedRewardInCrystals() + uint32_t(value) == 0x7fffffff)
            ZYR_LOG_INFO("%u\n", vip.getLevel());
    }
    return 0;
}
