#pragma once

// The game mode's duels and war games. The duel goes from none to started
// (the search) to finished (after the set number of state answers; won,
// lost or drawn) to none again (the clear), its reward claimable once it is
// finished; the history holds past duels (30 with "duel_history_many"). The
// tournament answers its statuses in the set order, staying in the
// countdown until it is skipped, with five scoreboard rows (the player third
// unless "war_games_without_player") and a reward of named items. Each
// request goes into the transcript as "pvp_duel/<action>" or
// "pvp_duel_tournament/<action>".

#include "GameMode.h"

#include <functional>
#include <istream>
#include <string>

namespace gameserver::duels
{
// Forgets the switches of an earlier scenario.
void resetScenario();
// A scenario line of this part; false for another line:
// "duel_result won|lost|draw", "duel_finish_after <state answers>",
// "duel_history_many", "duel_crowd" (three more players than a duel holds),
// "war_games <status>..." (inactive started active countdown buffering
// finished), "war_games_without_player", "war_games_event <skip price>",
// "war_games_many_rewards" (more named items than the list holds).
bool takeScenarioLine(const std::string& word, std::istream& words);

using Record = std::function<void(const TranscriptAction&)>;
using Wrap = std::function<Handler(Handler)>;
// The paths on `server`; the player's id is `playerId`, else the account
// the request names. Counts and the duel start again.
void install(GameServer& server, const std::string& playerId, const Record& record, const Wrap& wrap);
}  // namespace gameserver::duels
