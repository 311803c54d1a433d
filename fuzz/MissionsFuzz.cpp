// The profile's daily missions, periodical event, event missions, reward
// ladder and attack record: any bytes parsed as a profile and built into an
// own, an event or an attack base (with the missions unlock open), then every
// slot, mission, rung and figure read and driven; the same bytes as an
// "update_missions" answer loaded into the own base's missions.
#include "FuzzSupport.h"
#include "gameAPI/logic/Missions/StarBaseMissions.h"

#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"

#include "missions.pb.h"
#include "profile_data.pb.h"

#include <cstring>

namespace
{
void driveMissions(gameAPI::Missions& missions, int64_t& sum, uint32_t seed)
{
    for (uint32_t i = 0; i <= missions.missionsCount(); ++i)
        sum += int64_t(missions.getMissionCounter(i)) + missions.getMissionOldCounter(i) +
               missions.getMissionRequired(i) + missions.getMissionState(i) + missions.getMissionType(i) +
               missions.getMissionUpdateCounter(i) + missions.getMissionOptionalTarget(i) +
               missions.getMissionRewardCrystals(i) + missions.getMissionRewardHeroCardsType(i) +
               missions.getMissionRewardHeroCardsCount(i) + missions.isNewMission(i);
    for (int32_t type = 0; type <= gameAPI::Missions::dmTypes; ++type)
        if (type != gameAPI::Missions::dmDuelVictory)  // a request: no server here
            missions.addProgress(type, int32_t(seed % 40) - 5);
    missions.setMissionsSeen();
    for (uint32_t i = 0; i <= missions.missionsCount(); ++i)
    {
        missions.claimReward(i);
        missions.abortMission(i);
    }
}

void driveEvent(gameAPI::StarBase& base, int64_t& sum, uint32_t seed)
{
    gameAPI::EventMissions& missions = gameAPI::getEventMissions(base);
    for (uint32_t i = 0; i <= missions.missionsCount(); ++i)
        sum += int64_t(missions.getMissionCounter(i)) + missions.getMissionOldCounter(i) +
               missions.getMissionRequired(i) + missions.isNewMission(i) + missions.getMissionState(i) +
               missions.getMissionReward(i) + missions.getMissionType(i) + missions.getBuildingType(i) +
               missions.getBuildingLevel(i);
    for (uint32_t i = 0; i <= missions.notificationsCount(); ++i)
        sum += int64_t(missions.getNotificationType(i)) + missions.getNotificationMissionId(i);
    for (int32_t type = 0; type <= gameAPI::Missions::dmTypes; ++type)
        for (int32_t building : {0, int32_t(seed % 57), 57})
            missions.addProgress(type, building, int32_t(seed % 3000));
    missions.useSavedPoints();
    missions.setMissionsSeen();
    missions.clearNotifications();
    const gameAPI::EventRewards& ladder = gameAPI::getEventRewards(base);
    for (int32_t i = -1; i <= ladder.getNum(); ++i)
        sum += int64_t(ladder.isCollected(i)) + ladder.isHighlighted(i) + ladder.getPoints(i) +
               (ladder.getRewardItem(i) != nullptr) + (ladder.getRewardForChooseOffer(i) != nullptr);
    sum += int64_t(ladder.getNumCollected()) + ladder.getCurrentRewardIndex();

    gameAPI::PeriodicalEvent& event = gameAPI::getPeriodicalEvent(base);
    sum += int64_t(event.getRewardType()) + event.getRewardsCount() + event.getArtifactType() +
           event.getHeroCloneType() + event.getResourceWSType() + event.getArtifactLevel() + event.getModuleType() +
           event.getModuleTier() + event.getModuleLevel() + int64_t(event.getEventName().size()) +
           int64_t(event.getEventDesc().size()) + event.hasAutoAttackInfo() + event.hasAutoNextAttackInfo() +
           event.getFinishTimestamp();
    for (int32_t type = -1; type <= 3; ++type)
        sum += int64_t(event.getAutoAttackResource(type));
    for (uint32_t i = 0; i <= event.getOfferArtifactCount(); ++i)
        sum += int64_t(event.getOfferArtifactType(i));
    event.doManualAutoAttack();
    event.clearEventAutoAttackInfo();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (zyr_fuzz::startConfigModules(), true);
    (void)started;
    if (size > 1u << 20)
        return 0;
    int64_t sum = 0;
    game_logic::profile_data::ProfileData profile;
    // One base a profile, of the mode the input's size picks: building all
    // three from every input took three times as long, and the modes still
    // all come round.
    static constexpr game_logic::profile_data::StarBaseMode kModes[] = {game_logic::profile_data::MODE_OWN,
                                                                        game_logic::profile_data::MODE_EVENT_OWN,
                                                                        game_logic::profile_data::MODE_ATTACK};
    if (profile.ParseFromArray(data, int(size)))
    {
        profile.set_mode(kModes[size % 3]);
        auto* unlock = profile.mutable_player_info()->add_unlocks();
        unlock->set_unlock_type(game_logic::unlocks::MISSIONS);
        unlock->set_unlock_state(game_logic::unlocks::OPENED);
        gameAPI::StarBase base(profile);
        driveMissions(gameAPI::getMissions(base), sum, uint32_t(size));
        driveEvent(base, sum, uint32_t(size));
    }
    game_logic::missions::Missions answer;
    if (answer.ParseFromArray(data, int(size)))
    {
        game_logic::profile_data::ProfileData empty;
        empty.set_mode(game_logic::profile_data::MODE_OWN);
        gameAPI::StarBase base(empty);
        gameAPI::getMissions(base).load(&answer);
        driveMissions(gameAPI::getMissions(base), sum, uint32_t(size) + 1);
    }
    if (sum == 0x7fffffff)
        ZYR_LOG_INFO("%lld\n", static_cast<long long>(sum));
    return 0;
}
