// The defense mode's config as the server sends it: one property list taken
// as "defense_mode", then waves 0, 12 and one the input picks built from it
// (entries, spawn points, the queue, its reward) and the technologies read.
#include "FuzzSupport.h"

#include "gameplay/defense/defense_logic.h"
#include "math/Random.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (zyr_fuzz::startConfigModules(), true);
    (void)started;
    if (size > 1u << 20)
        return 0;
    if (!zyr_fuzz::setConfigFromBytes("defense_mode", data, size))
        return 0;
    math::seedRandom(size);
    // The first wave, the last and one the input's last byte picks: each
    // wave's queue is built whole, so every wave of every input would
    // spend the run on a few large queues.
    const int32_t picked = int32_t(size ? data[size - 1] % 13 : 0);
    for (const int32_t wave : {0, picked, 12})
    {
        defense_logic::buildWave(wave);
        for (int32_t type = -1; type <= defense_logic::numDefenseTechTypes; ++type)
        {
            defense_logic::getTechRadius(type);
            defense_logic::getTechPower(type);
            defense_logic::getTechCooldownMax(type);
        }
        defense_logic::getRepairHealRate();
        defense_logic::getEarnedRewards();
        defense_logic::getRewardsToEarnInWave();
    }
    math::unseedRandom();
    return 0;
}
