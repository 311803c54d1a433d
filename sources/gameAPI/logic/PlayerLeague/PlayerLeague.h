#pragma once

#include <cstdint>

namespace game_logic::player_info
{
class PlayerInfo;
}

namespace gameAPI
{
class StarBase;

// The player's league: a level climbed by league rewards, the progress in it
// and whether the scripts have shown the last change. The leagues run from 0
// to the headquarters' number of levels.
class PlayerLeague
{
public:
    // Null changes nothing; out-of-range values are clamped (the progress
    // with a report).
    void load(const game_logic::player_info::PlayerInfo* info);

    int32_t getLeagueId() const { return mLeagueId; }
    int32_t getLeagueProgress() const { return mLeagueProgress; }
    bool isPlayerSee() const { return mSeen; }
    int32_t getLastLeagueId() const { return mLastLeagueId; }

    // Marks the change shown and tells the server ("on_new_league_see").
    void setPlayerSee();
    // A higher league from the scripts: unseen, and "onChangePlayerLeague";
    // a lower or out-of-range one is reported and ignored. The progress is
    // stored when it lies in 0..100.
    void update(int32_t leagueId, int32_t progress);
    // One league up below the top (a claimed league reward); "onChangePlayerLeague".
    void promote();

    // "hq_required" of the league's entry in "league_tournament"; 0 past the list.
    static int32_t getInfo_minHQ(int32_t league);
    static int32_t getMaxLeague();

private:
    static void notifyChange();

    int32_t mLeagueId = 0;
    int32_t mLeagueProgress = 0;  // percent
    bool mSeen = false;
    int32_t mLastLeagueId = -1;  // as the server reported it; -1 until it did
};
}  // namespace gameAPI
