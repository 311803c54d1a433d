// The daily missions and the periodical event of the sample game: the
// missions' update request, counted from the player's actions, and the
// event's own base, entered at "event_owner" with its missions, reward
// ladder, automatic-attack record and notifications.
#include "GameMode.h"

#include "missions.pb.h"
#include "periodic_event.pb.h"
#include "profile_data.pb.h"
#include "rewards.pb.h"

#include <algorithm>
#include <string>
#include <utility>

namespace gameserver
{
namespace
{
constexpr const char* kUpdateMissions = "proto_gs_api/star_base/owner/update_missions";
constexpr const char* kEventEnter = "proto_gs_api/star_base/event_owner/enter";
constexpr const char* kEventApplyActions = "proto_gs_api/star_base/event_owner/apply_actions";
// The automatic attacks of the event base: the last one ten minutes before
// the answer, the next an hour after it.
constexpr uint32_t kAttackDelay = 3600;
constexpr uint32_t kLastAttackAgo = 600;

// The "i:<n>" value of a named argument; -1 without it.
int64_t intArg(const TranscriptAction& action, const std::string& name)
{
    const std::string prefix = name + "=i:";
    for (const std::string& arg : action.args)
        if (arg.rfind(prefix, 0) == 0)
            return std::stoll(arg.substr(prefix.size()));
    return -1;
}

// A level's next mission once its last one is claimed, skipped or due:
// energy to collect, for crystals.
void setNextMission(game_logic::missions::MissionLevel& level)
{
    level.clear_update_timestamp();
    level.clear_hero_cards();
    level.set_is_new(true);
    level.set_reward_crystals(15);
    game_logic::missions::Mission* mission = level.mutable_mission();
    mission->Clear();
    mission->set_type(game_logic::missions::MISSION_ENERGY);
    mission->set_counter(0);
    mission->set_required(200);
}

void addEventMission(game_logic::profile_data::ProfileData& profile, game_logic::missions::MissionType type,
                     uint32_t counter, uint32_t required, uint32_t points)
{
    game_logic::missions::EventMission* mission = profile.add_event_missions();
    mission->set_type(type);
    mission->set_counter(counter);
    mission->set_required(required);
    mission->set_reward_points(points);
}
}  // namespace

void GameMode::installEvent(GameServer& server)
{
    server.setHandler(kUpdateMissions, withScenario([this](const Call& call) { return onUpdateMissions(call); }));
    server.setHandler(kEventEnter, withScenario([this](const Call& call) { return onEventEnter(call); }));
    server.setHandler(kEventApplyActions, withScenario([this](const Call& call) { return onApplyActions(call); }));
}

void GameMode::serveMissions(game_logic::profile_data::ProfileData& profile, int32_t now)
{
    game_logic::missions::Missions served;
    if (mServedMissions.empty())
    {
        // A level without a mission is due the profile's seconds after the
        // run's first answer.
        for (game_logic::missions::MissionLevel& level : *profile.mutable_missions())
            if (!level.has_mission() && level.has_update_timestamp())
                level.set_update_timestamp(uint32_t(now) + level.update_timestamp());
        *served.mutable_mission_levels() = profile.missions();
        mServedMissions = served.SerializeAsString();
        return;
    }
    // Later bases carry the missions as the player's actions left them.
    served.ParseFromString(mServedMissions);
    *profile.mutable_missions() = served.mission_levels();
}

void GameMode::applyMissionAction(const TranscriptAction& action)
{
    game_logic::missions::Missions served;
    if (mServedMissions.empty() || !served.ParseFromString(mServedMissions))
        return;
    const bool claim = action.name == "mission_claim_reward";
    const bool skip = action.name == "mission_skip";
    const int64_t level = claim || skip ? intArg(action, "mission_level") : -1;
    int64_t collected = 0;
    game_logic::missions::MissionType collectType = game_logic::missions::MISSION_TITAN;
    if (action.name == "mine_collect_resources")
    {
        collected = intArg(action, "value");
        collectType =
            intArg(action, "type") == 2 ? game_logic::missions::MISSION_ENERGY : game_logic::missions::MISSION_TITAN;
    }
    const bool upgrade = action.name == "building_upgrade_instantly" || action.name == "building_upgrade_finish_now";
    bool replaced = false;
    for (game_logic::missions::MissionLevel& entry : *served.mutable_mission_levels())
    {
        if (!entry.has_mission())
            continue;
        game_logic::missions::Mission& mission = *entry.mutable_mission();
        // A counter past the signed range reads as none, as the client reads it.
        const uint32_t counter = mission.counter() > 0x7fffffffu ? 0 : mission.counter();
        const bool complete = counter >= mission.required();
        if (!replaced && level == int64_t(entry.level()) && complete == claim)
        {
            setNextMission(entry);
            replaced = true;
            continue;
        }
        if (complete)
            continue;
        uint64_t next = counter;
        if (collected > 0 && mission.type() == collectType)
            next += uint64_t(collected);
        if (upgrade && mission.type() == game_logic::missions::MISSION_UPGRADE_BUILDING)
            next += 1;
        mission.set_counter(uint32_t(std::min<uint64_t>(next, mission.required())));
    }
    mServedMissions = served.SerializeAsString();
}

Reply GameMode::onUpdateMissions(const Call&)
{
    const int32_t now = serverTimeNow();
    std::lock_guard<std::mutex> guard(mLock);
    TranscriptAction request;
    request.name = "update_missions";
    recordRequest(request);
    game_logic::missions::Missions served;
    served.ParseFromString(mServedMissions);
    // The client asks when a waiting level's countdown has ended: every
    // waiting level gets its next mission (the client's clock, not ours).
    for (game_logic::missions::MissionLevel& entry : *served.mutable_mission_levels())
        if (!entry.has_mission())
            setNextMission(entry);
    mServedMissions = served.SerializeAsString();
    return Reply::success(mServedMissions, now);
}

Reply GameMode::onEventEnter(const Call& call)
{
    // The own base's answer, made the event's own base.
    Reply reply = onEnter(call);
    game_logic::profile_data::ProfileData profile;
    if (!reply.response.success() || !profile.ParseFromString(reply.response.data()))
        return reply;
    const int32_t now = serverTimeNow();
    profile.set_mode(game_logic::profile_data::MODE_EVENT_OWN);
    profile.clear_missions();
    profile.clear_daily_rewards();
    // Five missions to do, the fourth of them buildings to have; one done.
    using namespace game_logic::missions;
    addEventMission(profile, MISSION_ENERGY, 0, 1000, 10);
    addEventMission(profile, MISSION_TITAN, 0, 5, 40);
    addEventMission(profile, MISSION_TITAN, 2, 2000, 10);
    addEventMission(profile, MISSION_UPGRADE_BUILDING, 0, 1, 20);
    profile.mutable_event_missions(3)->mutable_upgrade_build_mission_info()->set_build_type(
        game_logic::builds::btTitanStorage);
    profile.mutable_event_missions(3)->mutable_upgrade_build_mission_info()->set_build_level(1);
    addEventMission(profile, MISSION_ENERGY, 0, 500, 10);
    addEventMission(profile, MISSION_TYPE_1, 3, 3, 5);
    for (auto [type, id] : {std::pair{EVENT_MISSION_NOTIFICATION_1, 0u}, std::pair{EVENT_MISSION_NOTIFICATION_2, 5u}})
    {
        EventMissionNotification* note = profile.add_event_mission_notifications();
        note->set_type(type);
        note->set_mission_id(id);
    }
    profile.mutable_player_info()->set_event_points(15);
    profile.mutable_player_info()->set_remaining_event_points(10);
    // The ladder: 50 crystals for 20 points, a choice of two artifacts for
    // 30, an artifact for 100.
    game_logic::rewards::EventReward* crystals = profile.add_event_rewards();
    crystals->mutable_reward_item()->set_item_type(game_logic::reward_item_types::CRYSTALS);
    crystals->mutable_reward_item()->set_count(50);
    crystals->set_points(20);
    game_logic::rewards::EventReward* choice = profile.add_event_rewards();
    choice->set_points(30);
    choice->set_highlighted(true);
    for (auto type : {game_logic::modules::BERSERK, game_logic::modules::TOWERS_DURABILITY})
    {
        game_logic::rewards::RewardForChooseOfferItem* item = choice->mutable_reward_for_choose_offer()->add_items();
        item->mutable_reward_item()->set_item_type(game_logic::reward_item_types::ARTIFACT);
        item->mutable_reward_item()->set_artifact_type(type);
        item->mutable_reward_item()->set_count(1);
        item->set_cost(40);
    }
    choice->mutable_reward_for_choose_offer()->set_duration(3600);
    game_logic::rewards::EventReward* artifact = profile.add_event_rewards();
    artifact->mutable_reward_item()->set_item_type(game_logic::reward_item_types::ARTIFACT);
    artifact->mutable_reward_item()->set_artifact_type(game_logic::modules::BERSERK);
    artifact->mutable_reward_item()->set_count(1);
    artifact->set_points(100);
    // The last automatic attack took resources; the next one comes later.
    game_logic::periodic_event::EventAttackInfo* attack = profile.mutable_event_attack_info();
    attack->add_attacker_names("Raider Vex");
    attack->add_attacker_names("Captain Ogg");
    attack->set_outcome(game_logic::periodic_event::ATTACK_RESOURCES_LOST);
    for (auto [type, count] :
         {std::pair{game_logic::resources::TITAN, 120u}, std::pair{game_logic::resources::ENERGY, 80u}})
    {
        game_logic::resources::Resource* resource = attack->add_resources();
        resource->set_type(type);
        resource->set_count(count);
    }
    attack->set_next_attack_bonus(25);
    attack->set_next_attack_delay(kAttackDelay);
    attack->set_next_attack_timestamp(uint32_t(now) - kLastAttackAgo);
    reply.response.set_data(profile.SerializeAsString());
    return reply;
}
}  // namespace gameserver
