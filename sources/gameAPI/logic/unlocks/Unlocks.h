#pragma once

#include <cstdint>

namespace gameAPI
{
// The player's unlock table: which parts of the game are switched on. The
// unlock types are the protocol's numbers; 0 is no type.
class Unlocks
{
public:
    enum UnlockType : int32_t
    {
        MAIN = 1,
        QUESTS,
        MISSIONS,
        DAILY_REWARDS,
        MODULES,
        RATING,
        LEAGUE_ROUND,
        ANTIMATTER,
        REVENGE,
        UNLOCK_10,        // no script constant
        UNLOCK_11,        // no script constant
        CORPORATION_WAR,  // no script constant
        RAID,
        DUEL,
        EDITOR,
        HEROES,
        NUM,
    };

    // NOTLOADED: a type outside the table, or before it was loaded; the
    // protocol carries the others unchanged.
    enum UnlockState : int32_t
    {
        NOTLOADED,
        LOCKED,
        TUTORIAL,
        OPENED,
        numUnlockStates,
    };
};
}  // namespace gameAPI
