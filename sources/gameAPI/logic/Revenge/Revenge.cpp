/*
 * Holds one revenge record for the whole process in a file-local state and fills it, together with
 * the fields of one base, from the player's profile. The load first runs its refusal tests, then
 * writes the shared state and the base's own attacker data and match logs. The static methods work
 * on the shared state alone, so they need no instance and answer with start values until a load
 * succeeds. During the attempt the result, the saved log id and the end time change there, and an
 * abort closes the revenge.
 */
#include "gameAPI/logic/Revenge/Revenge.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/MatchLogs/MatchLog.h"
#include "gameAPI/logic/unlocks/Unlocks.h"
#include "tools/game_tools/GameTools.h"

#include "profile_data.pb.h"
#include "pvp_match.pb.h"
#include "ratings.pb.h"

namespace gameAPI
{
namespace
{
// The process-wide revenge: it outlives every star base.
struct ClassState
{
    bool active = false;
    bool tutorial = false;
    int64_t finishTime = 0;  // server seconds
    // Not zero even before a load; a missing config key also leaves this value standing.
    uint32_t duration = 1;   // seconds
    uint32_t bonusDuration = 0;
    uint32_t trophies[3] = {5, 10, 30};  // for results 1 to 3
    // 0 means no result reached; updateCurrentResult accepts 0 to 3.
    uint32_t currentResult = 0;
    // Not part of the profile's record: it is set by saveCurrentMatchLogID and emptied by an abort
    // without a result or by a reset.
    SimpleString<64> savedMatchLogId;
};
ClassState gState;

// A duration of the config "revenge"; false when the key is missing.
bool readDuration(const char* key, const char* def, uint32_t& out)
{
    // On a missing key `out` is left untouched, so the caller keeps the value from before, be it
    // the start value or that of an earlier load.
    const plist::Elem root = config::getConfigByName("revenge");
    const plist::Elem value = plist::getElem(root, key);
    if (!value)
        return false;
    out = game_tools::parseConfigTimeStr(plist::getString(value, def));
    return true;
}
}  // namespace

Revenge::Revenge(StarBase* starBase) : mStarBase(starBase)
{
    ZYR_CHECK_TEXT(mStarBase, "mStarBase");
}

// Defined here and not in the header, because unique_ptr needs the complete MatchLog to delete it
// and the header only declares that class.
Revenge::~Revenge() = default;

bool Revenge::load(const game_logic::profile_data::ProfileData* profile)
{
    if (!mStarBase || !profile)
    {
        ZYR_LOG_ERROR("load failed, mStarBase = null or ProfileData isn't contain Revenge!\n");
        return false;
    }
    if (!profile->has_revenge())
    {
        ZYR_LOG_INFO("can't load: ProfileData isn't contain Revenge!\n");
        return false;
    }
    // The state comes from the current unlocks, not from the profile passed in, so those must be
    // loaded first: NOTLOADED is refused just like LOCKED.
    const int32_t state = Unlocks::getCurrentUnlocks().getState(Unlocks::REVENGE);
    if (state == Unlocks::NOTLOADED || state == Unlocks::LOCKED)
    {
        ZYR_LOG_INFO("Revenge loked, skip revenge loading.\n");
        return false;
    }
    const game_logic::profile_data::Revenge& revenge = profile->revenge();
    // No member or shared field is written above this point, so a refused load changes nothing.
    // From here on, failures are logged and the load still returns true.
    mLoaded = true;
    gState.active = revenge.is_active();
    gState.tutorial = state == Unlocks::TUTORIAL;
    gState.finishTime = int64_t(revenge.finish_time());
    if (!readDuration("revenge_duration", "1s", gState.duration))
        ZYR_LOG_ERROR("can't get 'config:Attack:revenge_duration'!\n");
    if (!readDuration("revenge_duration_bonus", "0s", gState.bonusDuration))
        ZYR_LOG_ERROR("can't get 'config:Attack:revenge_duration_bonus'!\n");
    // Entries the profile does not send keep their value: with 7 and 11 sent after a reset, the
    // trophies are 7, 11 and 30. Entries past the third are ignored.
    for (int32_t i = 0; i < revenge.trophies_by_result_size() && i < 3; ++i)
        gState.trophies[i] = revenge.trophies_by_result(i);
    gState.currentResult = revenge.current_result();
    mAttackPlayerName = revenge.attack_player_name().c_str();
    if (revenge.has_attack_player_rating_info() && !mAttackPlayerRating.load(&revenge.attack_player_rating_info()))
        ZYR_LOG_ERROR("Can't load attack_player_rating_info!\n");
    mAttackPlayerLevel = revenge.attack_player_level();
    if (revenge.has_best_match())
    {
        // The log object stays even when its load reports a failure, so a non-null log may be
        // filled only in part.
        mBestMatchLog = std::make_unique<MatchLog>();
        if (!mBestMatchLog->load(revenge.best_match()))
            ZYR_LOG_WARNING("Revenge: the best match log did not load whole\n");
    }
    if (revenge.has_attack_match())
    {
        mAttackMatchLog = std::make_unique<MatchLog>();
        if (!mAttackMatchLog->load(revenge.attack_match()))
            ZYR_LOG_WARNING("Revenge: the attack's match log did not load whole\n");
        // The count is taken only along with the attack's log; without that log it keeps its old
        // value.
        mNumNewLogs = int32_t(revenge.num_new_logs());
    }
    return true;
}

bool Revenge::isActive()
{
    return gState.active;
}

bool Revenge::isTutorial()
{
    return gState.tutorial;
}

int64_t Revenge::getFinishTime()
{
    return gState.finishTime;
}

uint32_t Revenge::getDurationTime()
{
    return gState.duration;
}

uint32_t Revenge::getBonusDurationTime()
{
    return gState.bonusDuration;
}

uint32_t Revenge::getCurrentResult()
{
    return gState.currentResult;
}

uint32_t Revenge::getAvaibleTrophies(uint32_t result)
{
    if (result == 0)
        return 0;
    if (result > 3)
    {
        ZYR_LOG_ERROR("wrong value = %d, det to 0\n", int32_t(result));
        return 0;
    }
    // Results count from 1 and the array from 0: result 2 reads trophies[1], which is 10 at the
    // start.
    return gState.trophies[result - 1];
}

void Revenge::updateCurrentResult(uint32_t result)
{
    if (result > 3)
    {
        ZYR_LOG_ERROR("wrong value = %d\n", int32_t(result));
        return;
    }
    gState.currentResult = result;
}

uint32_t Revenge::addBonusTime()
{
    const int64_t now = game_tools::getServerTime();
    // With a bonus of 300 s: 600 s left gives nothing, 180 s left becomes 480 s, and a revenge
    // that ended 50 s ago ends 300 s from now, not 250 s.
    const int64_t remaining = gState.finishTime - now;
    if (remaining >= int64_t(gState.bonusDuration))
        return 0;
    if (remaining < 0)
        gState.finishTime = now + gState.bonusDuration;
    else
        gState.finishTime += gState.bonusDuration;
    return gState.bonusDuration;
}

void Revenge::abortRevenge()
{
    gState.active = false;
    gState.tutorial = false;
    gState.finishTime = 0;
    // An id that belongs to a reached result survives the abort, and so does the result itself;
    // without a result the id is dropped.
    if (gState.currentResult == 0)
        gState.savedMatchLogId.clear();
    ZYR_LOG_INFO("Revenge has been aborted!\n");
}

void Revenge::saveCurrentMatchLogID(const char* id)
{
    ZYR_CHECK_TEXT(id && *id != '\0', "id && *id != '\\0'");
    gState.savedMatchLogId = id ? id : "";
}

const char* Revenge::getSavedMatchLogID()
{
    // Points into the shared state, so copy the text if it must outlast the next save, abort or
    // reset.
    return gState.savedMatchLogId.c_str();
}

void Revenge::resetClassState()
{
    gState = ClassState();
}
}  // namespace gameAPI
