// The game mode's duels and war games: the duel's state, search, history and
// clear, the tournament's state and countdown skip, each request into the
// transcript.
#include "GameModeDuel.h"

#include "pvp_duel.pb.h"
#include "pvp_duel_tournament.pb.h"
#include "rewards.pb.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace gameserver::duels
{
namespace
{
namespace duel = game_logic::pvp_duel;
namespace tournament = game_logic::pvp_duel_tournament;

// One handler serves these paths and tells them apart by the last part, so a new path here also
// needs its branch in onDuel.
constexpr const char* kDuelPaths[] = {"proto_gs_api/pvp_duel/state", "proto_gs_api/pvp_duel/search",
                                      "proto_gs_api/pvp_duel/history", "proto_gs_api/pvp_duel/clear"};
constexpr const char* kTournamentState = "proto_gs_api/pvp_duel_tournament/state";
constexpr const char* kTournamentSkip = "proto_gs_api/pvp_duel_tournament/skip_countdown";
// fillPlayer compares against this id to choose the opponent's corporation, country and win count.
constexpr const char* kOpponentId = "duelist_7";
// Reward ids of the duels' rewards: past the reward lists' own.
constexpr uint32_t kFirstDuelReward = 2001;
// Duel rewards count up from 2001 by duel number, so they would reach this id only with duel 901;
// the history's duels, numbered from 100, use 2100 to 2129 at most.
constexpr uint32_t kTournamentReward = 2901;

// A search leads from none to started, enough state requests lead on to finished, and a clear
// leads back to none from anywhere.
enum class Phase
{
    none,
    started,
    finished,
};

std::mutex gLock;  // handlers run on the server's threads
std::string gPlayerId;
Record gRecord;
// The switches.
std::string gResult = "won";
// The state request after a search that brings the result. With 1 the first one already answers
// finished; with 2 the first still answers started.
uint32_t gFinishAfter = 1;
bool gHistoryMany = false;
bool gCrowd = false;
// The statuses the tournament goes through, one per step; the last one repeats once it is reached.
std::vector<tournament::TournamentStatus> gStatuses;
bool gWithoutPlayer = false;
int32_t gEventPrice = -1;  // -1: not an event
bool gManyRewards = false;
// The run, under gLock.
Phase gPhase = Phase::none;
// It also serves as the running duel's number, from which its match ids and reward id are derived.
uint32_t gDuels = 0;  // duels started
uint32_t gStatesSinceStart = 0;
bool gCleared = false;  // a duel was cleared: the next one waits
size_t gStatusIndex = 0;

// The configured id wins; without one the player is whoever the request's account says.
std::string ownIdOf(const Call& call)
{
    return gPlayerId.empty() ? call.request.client_info().account().id() : gPlayerId;
}

// The path's last two parts, as the transcript names the request.
TranscriptAction requestOf(const Call& call)
{
    const size_t last = call.path.rfind('/');
    // Searching from before the last slash finds the one in front of it:
    // "proto_gs_api/pvp_duel/state" becomes "pvp_duel/state". With no earlier slash the result is
    // npos, and npos + 1 wraps to 0, which keeps the whole path.
    const size_t before = call.path.rfind('/', last - 1);
    TranscriptAction request;
    request.name = call.path.substr(before + 1);
    // The arguments are recorded in the order they were sent and as texts, numbers included.
    for (const auto& pair : call.request.args())
        request.args.push_back(pair.key() + "=s:" + pair.value());
    return request;
}

// Everyone but the opponent gets the own player's corporation and country, spectators included.
// The callers shift number so that match ids differ within a duel: in duel 1 the own player has
// 9101, the opponent 9151 and the spectators 9162 to 9164.
void fillPlayer(duel::DuelPlayerStateInfo& player, const std::string& id, const std::string& name, bool winner,
                uint32_t percent, uint32_t number)
{
    player.set_player_id(id);
    player.set_player_name(name);
    player.set_corporation_id(id == kOpponentId ? "corp_3" : "corp7");
    player.set_corporation_name(id == kOpponentId ? "Corporation 3" : "Star Wolves");
    player.set_country(id == kOpponentId ? "DE" : "RU");
    player.set_destroy_percent(percent);
    player.set_value_7(0);
    player.set_is_winner(winner);
    player.set_opponent_wins(id == kOpponentId ? 5 : 9);
    player.set_match_id(9100 + number);
    player.set_finish_timestamp(uint32_t(serverTimeNow()) + 1200);
}

// Duel `number` in `phase`, decided by `result` once finished.
duel::DuelStateInfo duelState(const std::string& ownId, Phase phase, uint32_t number, const std::string& result,
                              bool crowd, bool cleared)
{
    // The times are worked out anew for each answer, so the deadlines move along with the clock
    // instead of running down between two requests.
    const uint32_t now = uint32_t(serverTimeNow());
    duel::DuelStateInfo state;
    state.set_status(phase == Phase::none      ? duel::DUEL_STATUS_NO
                     : phase == Phase::started ? duel::DUEL_STATUS_STARTED
                                               : duel::DUEL_STATUS_FINISHED);
    auto* config = state.mutable_config();
    auto* required = config->add_required_units();
    required->set_level_type(game_logic::units::UnitLevelType(1));
    required->set_type(game_logic::units::UnitType(2));
    required->set_level(3);
    auto* unit = config->add_units();
    unit->set_type(game_logic::units::UnitType(1));
    unit->set_count(12);
    config->set_wins_to_next_level(3);
    config->set_value_5(0);
    config->set_update_period_state(1);
    auto* rewards = config->mutable_rewards();
    rewards->set_crystals(30);
    rewards->set_medals(12);
    rewards->set_red_credits(20);
    state.set_rank(4);
    state.set_finish_timestamp(now + 3600);
    // After a clear the next duel waits two minutes; before, the wait is over.
    state.set_wait_timestamp(phase == Phase::none && cleared ? now + 120 : now - 60);
    // Without a duel there are no players and no reward. This return also keeps number 0, which
    // holds before the first search, away from the reward id below.
    if (phase == Phase::none)
        return state;
    const bool finished = phase == Phase::finished;
    // A draw leaves both flags false, so nobody is marked as winner.
    const bool won = finished && result == "won";
    const bool lost = finished && result == "lost";
    // The server's counters are those from before this duel's result.
    auto* own = state.add_players();
    // The own player comes first and the opponent second. Own and opponent percent are 20 and 10
    // while the duel runs, then 80 and 45 when won, 45 and 80 when lost, and 45 each for a draw.
    fillPlayer(*own, ownId, "Commander", won, finished ? (won ? 80 : 45) : 20, number);
    own->set_wins(5);
    own->set_losses(2);
    own->set_streak(1);
    own->set_duel_finish_timestamp(now + 1800);
    own->set_gold_nick(true);
    auto* opponent = state.add_players();
    fillPlayer(*opponent, kOpponentId, "Rival Seven", lost, finished ? (lost ? 80 : 45) : 10, number + 50);
    opponent->set_wins(7);
    opponent->set_losses(3);
    opponent->set_streak(2);
    // The flag sits in the loop's condition, so there are either three spectators or none.
    for (uint32_t i = 1; crowd && i <= 3; ++i)
        fillPlayer(*state.add_players(), "spectator_" + std::to_string(i), "Spectator " + std::to_string(i), false, 0,
                   number + 60 + i);
    if (finished)
    {
        auto* reward = state.mutable_player_reward();
        // Duel 1 has reward 2001 and duel 2 has 2002. Repeated answers for the same duel carry the
        // same id.
        reward->set_reward_id(kFirstDuelReward + number - 1);
        reward->set_event_type(game_logic::rewards::PVP_DUEL_REWARD);
        // Returns the new item so that a resource entry can be given its resource type in the same
        // statement.
        auto add = [&](game_logic::reward_item_types::RewardItemType type, uint32_t count) {
            auto* item = reward->add_items();
            item->set_item_type(type);
            item->set_count(count);
            return item;
        };
        // A win pays the 20 red credits, 30 crystals and 12 medals that the config above promises;
        // a loss and a draw both pay 5, 5 and 2. The duel ticket comes with any result.
        add(game_logic::reward_item_types::RESOURCE_WITHOUT_STORAGE, won ? 20 : 5)
            ->set_resources_without_storage_type(game_logic::resources::RED_CREDITS);
        add(game_logic::reward_item_types::RESOURCE_WITHOUT_STORAGE, 1)
            ->set_resources_without_storage_type(game_logic::resources::DUEL_TICKET);
        add(game_logic::reward_item_types::CRYSTALS, won ? 30 : 5);
        add(game_logic::reward_item_types::MEDALS, won ? 12 : 2);
    }
    return state;
}

void fillAttack(tournament::TournamentPlayerAttackInfo& attack, uint32_t percent, uint32_t duration,
                const std::string& matchId)
{
    attack.set_destroy_percent(percent);
    attack.set_destroy_duration(duration);
    attack.set_match_id(matchId);
}

// Builds the whole answer from the status and the switches and changes no state, so the order of
// statuses is entirely up to onTournament.
tournament::TournamentPlayerStateInfo tournamentState(const std::string& ownId, tournament::TournamentStatus status)
{
    const uint32_t now = uint32_t(serverTimeNow());
    tournament::TournamentPlayerStateInfo state;
    state.set_status(status);
    state.set_player_id(ownId);
    state.set_player_name("Commander");
    state.set_corporation_name("Star Wolves");
    state.set_finish_timestamp(now + 3600);
    state.set_countdown_timestamp(now + 4 * 3600);
    state.set_gold_nick(true);
    state.set_max_players_num(20);
    // A price of 0 still makes an event, one whose countdown is skipped for free; only a negative
    // price means none. The check also keeps -1 from turning into a huge unsigned number.
    if (gEventPrice >= 0)
    {
        state.set_is_event(true);
        state.set_crystals_reward(50);
        state.set_countdown_skip_crystals(uint32_t(gEventPrice));
    }
    // In these two statuses the own player has no best attack yet, so the field is left unset.
    if (status != tournament::TOURNAMENT_INACTIVE && status != tournament::TOURNAMENT_STARTED)
        fillAttack(*state.mutable_best_attack(), 64, 95, "wg-match-3");
    for (uint32_t place = 1; place <= 5; ++place)
    {
        auto* row = state.add_scoreboard();
        // The own player holds the third place; with the switch that row goes to "warrior_3", and
        // the scoreboard lacks the player.
        const bool own = place == 3 && !gWithoutPlayer;
        row->set_player_id(own ? ownId : "warrior_" + std::to_string(place));
        row->set_player_name(own ? "Commander" : "Warrior " + std::to_string(place));
        row->set_corporation_name("Corporation " + std::to_string(place % 3));
        // Places 1 to 5 get the reward types 0, 1, 2, 3 and 3: from the fourth place on the type
        // stays the same.
        row->set_reward_type(tournament::TournamentRewardType(std::min<uint32_t>(place - 1, 3)));
        // The percent falls with the place: 92, 84, 76, 68 and 60. More than twelve rows would
        // take this unsigned subtraction below zero.
        fillAttack(*row->mutable_best_attack(), 100 - 8 * place, 60 + place, "wg-match-" + std::to_string(place));
        if (place != 5)  // the last row has attacked once, its best attack only
            fillAttack(*row->mutable_last_attack(), 50 - place, 90 + place, "wg-last-" + std::to_string(place));
        row->set_is_attacking(place == 2);
        row->set_gold_nick(place == 1);
    }
    // A finished tournament has a reward; the many-rewards switch adds it in the other statuses
    // too.
    if (status == tournament::TOURNAMENT_FINISHED || gManyRewards)
    {
        auto* reward = state.mutable_player_reward();
        reward->set_reward_id(kTournamentReward);
        reward->set_event_type(game_logic::rewards::TOURNAMENT_REWARD);
        // Unlike the duel's helper, this one marks the count as absolute.
        auto add = [&](game_logic::reward_item_types::RewardItemType type, uint32_t count) {
            auto* item = reward->add_items();
            item->set_item_type(type);
            item->set_count(count);
            item->set_absolute_count(true);
            return item;
        };
        namespace kinds = game_logic::reward_item_types;
        add(kinds::TITAN, 5000);
        add(kinds::ENERGY, 3000);
        add(kinds::CRYSTALS, 25);  // no named entry
        add(kinds::MEDALS, 40);
        auto* module = add(kinds::MODULE, 1)->mutable_module();
        module->set_module_type(game_logic::modules::TOWER_GATLING);
        module->set_tier_type(game_logic::modules::TierType(2));
        module->set_level(1);
        add(kinds::RESOURCE_WITHOUT_STORAGE, 150)
            ->set_resources_without_storage_type(game_logic::resources::BLUE_CREDITS);
        add(kinds::RESOURCE_WITHOUT_STORAGE, 2)->set_resources_without_storage_type(game_logic::resources::DUEL_TICKET);
        add(kinds::RESOURCE_WITHOUT_STORAGE, 10)
            ->set_resources_without_storage_type(game_logic::resources::RED_CREDITS);
        // Four more medal entries of 5, 6, 7 and 8 follow the eight items above, so the list has
        // twelve entries with the medals' type repeated.
        for (uint32_t i = 0; gManyRewards && i < 4; ++i)
            add(kinds::MEDALS, 5 + i);
    }
    return state;
}

// Serves the four duel paths. Clear and history return early; search and state may move the phase
// first and then both answer with the duel as it now stands.
Reply onDuel(const Call& call)
{
    const std::string action = call.path.substr(call.path.rfind('/') + 1);
    const std::string ownId = ownIdOf(call);
    std::lock_guard<std::mutex> guard(gLock);
    // Recording under the lock keeps the transcript in the order in which the requests change the
    // run. The mutex is not recursive, so the recorder must not call back into a function here
    // that takes it.
    gRecord(requestOf(call));
    if (action == "clear")
    {
        // The duel counter is left alone, so the next duel gets a new number and with it new match
        // and reward ids.
        gPhase = Phase::none;
        gCleared = true;
        return Reply::success("", serverTimeNow());
    }
    if (action == "history")
    {
        duel::DuelHistory history;
        const uint32_t count = gHistoryMany ? 30 : 3;
        static const char* const kResults[] = {"won", "lost", "draw"};
        // The results take turns: three entries are one won, one lost and one draw, thirty are ten
        // of each. Numbers from 100 keep them apart from the first duels of the run, which this
        // request doesn't touch.
        for (uint32_t i = 0; i < count; ++i)
            *history.add_duel_states() = duelState(ownId, Phase::finished, 100 + i, kResults[i % 3], false, false);
        return Reply::success(history.SerializeAsString(), serverTimeNow());
    }
    // A search starts a duel only when there is none; during a running or finished one it answers
    // with that duel and counts nothing.
    if (action == "search" && gPhase == Phase::none)
    {
        gPhase = Phase::started;
        gStatesSinceStart = 0;
        ++gDuels;
    }
    else if (action == "state" && gPhase == Phase::started && ++gStatesSinceStart >= gFinishAfter)
        gPhase = Phase::finished;
    return Reply::success(duelState(ownId, gPhase, gDuels, gResult, gCrowd, gCleared).SerializeAsString(),
                          serverTimeNow());
}

Reply onTournament(const Call& call)
{
    const std::string ownId = ownIdOf(call);
    std::lock_guard<std::mutex> guard(gLock);
    gRecord(requestOf(call));
    // The list must not be empty, or this would wrap around; install and the check in
    // takeScenarioLine see to that.
    const size_t last = gStatuses.size() - 1;
    // The index is limited again here because a scenario line or a reset can put in a shorter list
    // without setting the index back.
    const tournament::TournamentStatus current = gStatuses[std::min(gStatusIndex, last)];
    if (call.path == kTournamentSkip)
    {
        // A skip outside the countdown changes nothing but is confirmed all the same.
        if (current == tournament::TOURNAMENT_COUNTDOWN)
            gStatusIndex = std::min(gStatusIndex + 1, last);
        return Reply::success("", serverTimeNow());
    }
    // The countdown lasts until it is skipped.
    if (current != tournament::TOURNAMENT_COUNTDOWN)
        gStatusIndex = std::min(gStatusIndex + 1, last);
    return Reply::success(tournamentState(ownId, current).SerializeAsString(), serverTimeNow());
}

bool statusOf(const std::string& name, tournament::TournamentStatus& out)
{
    // The order has to follow the enum's values, which start at 1 here: "inactive" gives 1 and
    // "finished" 6. For an unknown name out is left unset.
    static const char* const kNames[] = {"inactive", "started", "active", "countdown", "buffering", "finished"};
    for (int32_t i = 0; i < 6; ++i)
        if (name == kNames[i])
        {
            out = tournament::TournamentStatus(i + 1);
            return true;
        }
    return false;
}
}  // namespace

// Sets back the switches only. The phase, the counters and the place in the status list belong to
// the run and are set back by install.
void resetScenario()
{
    std::lock_guard<std::mutex> guard(gLock);
    gResult = "won";
    gFinishAfter = 1;
    gHistoryMany = gCrowd = gWithoutPlayer = gManyRewards = false;
    gEventPrice = -1;
    gStatuses = {tournament::TOURNAMENT_ACTIVE, tournament::TOURNAMENT_COUNTDOWN, tournament::TOURNAMENT_FINISHED};
}

// False means either a word that is not of this part or one whose value is missing or unusable;
// the caller can't tell the two apart.
bool takeScenarioLine(const std::string& word, std::istream& words)
{
    std::lock_guard<std::mutex> guard(gLock);
    if (word == "duel_result")
        return (words >> gResult) && (gResult == "won" || gResult == "lost" || gResult == "draw");
    if (word == "duel_finish_after")
        return bool(words >> gFinishAfter);
    // An assignment, not a comparison: it sets the switch and returns true, since the word needs
    // no value.
    if (word == "duel_history_many")
        return gHistoryMany = true;
    if (word == "duel_crowd")
        return gCrowd = true;
    if (word == "war_games_without_player")
        return gWithoutPlayer = true;
    if (word == "war_games_many_rewards")
        return gManyRewards = true;
    if (word == "war_games_event")
        return bool(words >> gEventPrice) && gEventPrice >= 0;
    if (word == "war_games")
    {
        // The names are gathered in a local list first, so a line with an unknown name leaves the
        // earlier statuses in force.
        std::vector<tournament::TournamentStatus> statuses;
        std::string name;
        tournament::TournamentStatus status;
        while (words >> name)
        {
            if (!statusOf(name, status))
                return false;
            statuses.push_back(status);
        }
        // A line without names is refused, because onTournament needs at least one status.
        if (statuses.empty())
            return false;
        gStatuses = statuses;
        return true;
    }
    return false;
}

// Starts a new run but keeps the switches, so scenario lines read before it stay in effect.
void install(GameServer& server, const std::string& playerId, const Record& record, const Wrap& wrap)
{
    {
        std::lock_guard<std::mutex> guard(gLock);
        gPlayerId = playerId;
        gRecord = record;
        gPhase = Phase::none;
        gDuels = gStatesSinceStart = 0;
        gCleared = false;
        gStatusIndex = 0;
        // Covers a start without resetScenario; a list set by a scenario line is kept.
        if (gStatuses.empty())
            gStatuses = {tournament::TOURNAMENT_ACTIVE, tournament::TOURNAMENT_COUNTDOWN,
                         tournament::TOURNAMENT_FINISHED};
    }
    // The handlers are set after the lock is released and the run is ready, so the first request
    // finds its recorder and a filled status list.
    for (const char* path : kDuelPaths)
        server.setHandler(path, wrap(onDuel));
    server.setHandler(kTournamentState, wrap(onTournament));
    server.setHandler(kTournamentSkip, wrap(onTournament));
}
}  // namespace gameserver::duels
