#pragma once

#include <cstdint>

namespace game_logic::player_info
{
class PlayerInfo;
}

namespace gameAPI
{
class StarBase;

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

    // The instance of the current base's mode: the attacked base's in an
    // attack or replay, the visited base's as a guest, else the player's;
    // without a base a cleared temporary instance (not kept).
    static Unlocks& getCurrentUnlocks();
    // The star base that the current instance is taken from; set by its
    // constructor, cleared by its destructor. Both forget the instance chosen.
    static void setCurrentStarBase(StarBase* starBase);
    // Clears the current star base when it is this one.
    static void releaseStarBase(const StarBase* starBase);

    // Replaces every state from the record's unlock entries. False for more
    // entries than types and for a bad entry, after which the instance stays
    // not loaded; no entries leave it not loaded and answer true.
    bool load(const game_logic::player_info::PlayerInfo* info);
    void clear();
    bool isLoaded() const { return mIsLoaded; }

    // NOTLOADED outside 1..16 (logged) and before a load. The base editor's
    // state, unless the server opened it, follows the headquarters level.
    int32_t getState(int32_t type) const;
    bool isStateLocked(int32_t type) const;
    // Sets OPENED and tells the server, also when it already was.
    void openState(int32_t type);

private:
    int32_t mStates[NUM] = {};
    bool mIsLoaded = false;
};
}  // namespace gameAPI
