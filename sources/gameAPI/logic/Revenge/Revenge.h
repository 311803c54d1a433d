#pragma once

#include "common/SimpleString.h"
#include "gameAPI/logic/Ratings/PlayerRank.h"

#include <cstdint>
#include <memory>

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class MatchLog;
class StarBase;

// A time-limited chance to attack back the last attacker. Per own base: who
// the attacker was and the match logs of the attack suffered and of the best
// attempt. Class-wide (one record for the process, so that the revenge
// attack base still reads it): whether a revenge is open, its end, the
// trophies of each result, the result reached and the attempt's saved log id.
class Revenge
{
public:
    explicit Revenge(StarBase* starBase);
    ~Revenge();

    // The profile's revenge record (field 66); own bases only, with the
    // revenge unlock (9) open or in its tutorial.
    bool load(const game_logic::profile_data::ProfileData* profile);

    bool isLoaded() const { return mLoaded; }
    const char* getAttackPlayerName() const { return mAttackPlayerName.c_str(); }
    uint32_t getAttackPlayerLevel() const { return mAttackPlayerLevel; }
    PlayerRank& getAttackPlayerRating() { return mAttackPlayerRating; }
    MatchLog* getBestMatchLog() const { return mBestMatchLog.get(); }
    MatchLog* getHasBeenAttackedMatchLog() const { return mAttackMatchLog.get(); }
    int32_t getNumNewLogs() const { return mNumNewLogs; }
    void clearNumNewLogs() { mNumNewLogs = 0; }

    // ---- Class-wide ----
    static bool isActive();
    static bool isTutorial();
    static int64_t getFinishTime();
    static uint32_t getDurationTime();
    static uint32_t getBonusDurationTime();
    static uint32_t getCurrentResult();
    static uint32_t getAvaibleTrophies(uint32_t result);
    static void updateCurrentResult(uint32_t result);
    // Moves the end by the bonus when less than the bonus is left; the bonus
    // given, 0 when none.
    static uint32_t addBonusTime();
    static void abortRevenge();
    static void saveCurrentMatchLogID(const char* id);
    static const char* getSavedMatchLogID();
    // The start state, as at the process's start.
    static void resetClassState();

private:
    std::unique_ptr<MatchLog> mBestMatchLog;
    std::unique_ptr<MatchLog> mAttackMatchLog;
    int32_t mNumNewLogs = 0;
    bool mLoaded = false;
    SimpleString<64> mAttackPlayerName;
    uint32_t mAttackPlayerLevel = 0;
    PlayerRank mAttackPlayerRating;
    StarBase* mStarBase;
};
}  // namespace gameAPI
