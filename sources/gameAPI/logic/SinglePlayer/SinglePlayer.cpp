/*
 * Copies the profile's mission records into a fixed array and answers queries by index from that
 * copy, so load must come first. Played state and stars both go through getMission and share its
 * range check. The reference names need no profile.
 */
#include "gameAPI/logic/SinglePlayer/SinglePlayer.h"

#include "core/Assert.h"

#include <climits>

#include "profile_data.pb.h"

namespace gameAPI
{
bool SinglePlayer::load(const game_logic::profile_data::ProfileData* profile)
{
    if (!ZYR_CHECK_TEXT(profile && mStarBase, "info && mStarBase"))
        return false;
    // Cleared only after the check, so a refused load keeps the earlier records.
    mMissions.clear();
    for (const game_logic::profile_data::CompanyMission& record : profile->company_missions())
    {
        // Records past the array's 64 places are dropped, and the load still returns true.
        if (!ZYR_CHECK_TEXT(mMissions.canAdd(), "mMissions.canAdd()"))
            break;
        Mission& mission = mMissions.add();
        mission.name = record.name().c_str();
        mission.played = record.is_played();
        // Stars are a small count; a value past the signed range is none.
        mission.stars = record.stars() > uint32_t(INT32_MAX) ? 0 : int32_t(record.stars());
    }
    return true;
}

const SinglePlayer::Mission* SinglePlayer::getMission(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < int32_t(mMissions.size()), "index >= 0 && index < (int)mMissions.size()"))
        return nullptr;
    return &mMissions.begin()[index];
}

bool SinglePlayer::isMissionPlayed(int32_t index) const
{
    const Mission* mission = getMission(index);
    return mission && mission->played;
}

int32_t SinglePlayer::getMissionNumStars(int32_t index) const
{
    const Mission* mission = getMission(index);
    return mission ? mission->stars : -1;
}

const char* SinglePlayer::getInfo_getReferenceMissionName(int32_t index)
{
    // One buffer serves all calls: the next call overwrites the name returned before, so copy it
    // to keep it.
    static SimpleString<32> sName;
    if (!ZYR_CHECK_TEXT(index >= 0 && index < getInfo_getReferenceNumMissions(),
                        "index >= 0 && index < getInfo_getReferenceNumMissions()"))
        return "";
    // Indexes start at 0 and names at 01: index 8 gives "singleplayer09".
    sName.format("singleplayer%02d", index + 1);
    return sName.c_str();
}
}  // namespace gameAPI
