// The game mode's defense base: "star_base/defense" "preview" and
// "select_starbase" answer the own base as a defense base (mode 10) with its
// defense record, its action batches go through the attack batches, and the
// own profiles after a defense battle carry the run as finished; the
// reward's collection and the run's reset change the record that follows.
#include "GameMode.h"

#include "defense_mode.pb.h"
#include "profile_data.pb.h"
#include "user_actions.pb.h"

#include <cstring>

namespace gameserver
{
namespace
{
constexpr const char* kDefensePath = "proto_gs_api/star_base/defense";
// A run lasts three days from the answer; one battle 300 s.
constexpr uint32_t kRunSeconds = 3 * 86400;
constexpr uint32_t kBattleSeconds = 300;
// "finish_wave"'s parameters in their order and their kinds.
constexpr const char* kFinishWaveArgs[] = {
    "buildings_stats=s:", "heroes_stats=s:", "damage=s:", "battle_time=i:", "total_wave_hp=s:"};

// A text of the report that is a JSON-like object of "id":percent entries.
bool isStatsText(const std::string& text)
{
    return text.size() >= 2 && text.front() == '{' && text.back() == '}';
}
}  // namespace

void GameMode::installDefense(GameServer& server)
{
    const std::string base = kDefensePath;
    server.setHandler(base + "/preview", withScenario([this](const Call& call) { return onDefenseBase(call, false); }));
    server.setHandler(base + "/select_starbase",
                      withScenario([this](const Call& call) { return onDefenseBase(call, true); }));
    server.setHandler(base + "/apply_actions",
                      withScenario([this](const Call& call) { return onAttackActions(call); }));
}

Reply GameMode::onDefenseBase(const Call& call, bool select)
{
    game_logic::profile_data::ProfileData profile;
    profile.ParseFromString(mProfile);
    const int32_t now = serverTimeNow();
    {
        std::lock_guard<std::mutex> guard(mLock);
        mLastNumber = -1;  // a defense base numbers its actions from 0
        TranscriptAction request;
        request.name = select ? "defense/select_starbase" : "defense/preview";
        if (select)
        {
            request.args.push_back("player_id=s:" + call.arg("player_id"));
            request.args.push_back("difficulty=i:" + std::to_string(call.int32Arg("difficulty")));
        }
        recordRequest(request);
        mDefenseBattles += 1;
    }
    profile.set_mode(game_logic::profile_data::MODE_DEFENSE);
    profile.set_player_id(mOptions.playerId.empty() ? call.request.client_info().account().id() : mOptions.playerId);
    // The run's record: the sample's wave and earned credits, a run that
    // goes on, and the heroes as the last battles left them: the killer
    // fell, the tank is wounded.
    auto* record = profile.mutable_defense_mode_data();
    record->set_end_time(uint32_t(now) + kRunSeconds);
    record->set_battle_time_left(kBattleSeconds);
    record->set_is_finished(false);
    record->clear_hero_states();
    for (auto [type, health] : {std::pair{1u, 0.0f}, std::pair{0u, 0.6f}})
    {
        auto* state = record->add_hero_states();
        state->set_hero_type(type);
        state->set_health(health);
    }
    return Reply::success(profile.SerializeAsString(), now);
}

void GameMode::checkDefenseAction(const TranscriptAction& action)
{
    if (action.name != "finish_wave")
        return;
    ++mDefenseWaves;
    bool ordered = action.args.size() == std::size(kFinishWaveArgs);
    for (size_t i = 0; ordered && i < action.args.size(); ++i)
        ordered = action.args[i].rfind(kFinishWaveArgs[i], 0) == 0;
    if (!ordered)
    {
        problem("apply_actions: finish_wave #" + std::to_string(action.number) +
                " does not carry its five parameters in order");
        return;
    }
    const size_t prefix = std::strlen(kFinishWaveArgs[0]);
    if (!isStatsText(action.args[0].substr(prefix)) ||
        !isStatsText(action.args[1].substr(std::strlen(kFinishWaveArgs[1]))))
        problem("apply_actions: finish_wave #" + std::to_string(action.number) +
                " carries a stats text that is no {...}");
}

void GameMode::applyDefenseAction(const TranscriptAction& action)
{
    if (action.name == "collect_defense_match_reward")
    {
        if (mDefenseCollected)
            problem("apply_actions: the defense reward is collected twice");
        mDefenseCollected = true;
    }
    else if (action.name == "downgrade_defense_progress")
    {
        mDefenseReset = true;
    }
}

void GameMode::adjustDefense(game_logic::profile_data::ProfileData& profile) const
{
    if (!profile.has_defense_mode_data())
        return;
    auto* record = profile.mutable_defense_mode_data();
    if (mDefenseReset)
    {
        profile.clear_defense_mode_data();
        return;
    }
    // After a defense battle the run is over and its reward waits.
    if (mDefenseWaves > 0)
    {
        record->set_is_finished(true);
        record->set_wave_number(record->wave_number() + mDefenseWaves);
    }
    if (mDefenseCollected)
    {
        auto* last = record->add_last_results();
        *last->mutable_resources() = record->rewards();
        record->clear_rewards();
        record->set_reward_collected(true);
    }
}
}  // namespace gameserver
