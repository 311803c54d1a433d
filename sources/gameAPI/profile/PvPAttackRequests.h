#pragma once

namespace gameAPI::profile
{
// The base of a duel ("proto_gs_api/pvp_duel_attack"), of the war games'
// tournament ("proto_gs_api/pvp_duel_tournament_attack", which wins over the
// strongest top) or of the strongest top ("proto_gs_api/strongest_top_attack"):
// its "preview" to attack it, its "replay" with "match_id" to watch a match
// again. An empty match id is refused. True when posted.
bool requestStarBaseForPVPAttack(bool isTournament, bool isStrongestTop);
bool requestStarBaseForPVPReplay(bool isTournament, bool isStrongestTop, const char* matchId);
}  // namespace gameAPI::profile
