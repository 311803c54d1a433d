#pragma once

#include "common/SimpleArray.h"
#include "common/SimpleString.h"

#include <cstdint>

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// The player's progress in the single-player missions (the campaign of fixed
// enemy bases) as the profile reports it, and the reference names of the
// campaign's missions. Lives inside the star base.
class SinglePlayer
{
public:
    static constexpr uint32_t kMaxMissions = 64;
    static constexpr int32_t kNumReferenceMissions = 50;

    struct Mission
    {
        SimpleString<32> name;
        bool played = false;
        int32_t stars = 0;
    };

    explicit SinglePlayer(StarBase* starBase) : mStarBase(starBase) {}

    // The profile's missions (field 14), at most 64.
    bool load(const game_logic::profile_data::ProfileData* profile);

    int32_t getNumMissions() const { return int32_t(mMissions.size()); }
    // Null, reported, outside the records.
    const Mission* getMission(int32_t index) const;
    bool isMissionPlayed(int32_t index) const;
    int32_t getMissionNumStars(int32_t index) const;  // -1 without the record

    static int32_t getInfo_getReferenceNumMissions() { return kNumReferenceMissions; }
    // "singleplayer01".."singleplayer50"; "" outside 0..49.
    static const char* getInfo_getReferenceMissionName(int32_t index);

private:
    StarBase* mStarBase;
    SimpleArray<Mission, kMaxMissions> mMissions;
};
}  // namespace gameAPI
