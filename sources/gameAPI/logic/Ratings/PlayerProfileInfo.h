#pragma once

#include "gameAPI/logic/Ratings/RatingRecords.h"
#include "gameAPI/logic/Ratings/ScriptDictionary.h"

#include <cstdint>

namespace game_logic::ratings
{
class PlayerProfileResponse;
}

namespace gameAPI
{
// A player's rating profile as the ratings' profile request answers it.
class PlayerProfileInfo
{
public:
    // With `ownProfile` and a loaded star base, the base player's rank record
    // is loaded from the same rating and published.
    void load(const game_logic::ratings::PlayerProfileResponse& response, bool ownProfile);
    // Rebuilds the scripts' dictionary from the record and gives it.
    plist::Elem buildDict();
    void clearDict() { mDict.drop(); }

    PlayerRatingsInfo commonInfo;
    SimpleString<128> corporationRole;
    CorporationLogo logo;
    uint32_t globalRank = 0;
    int32_t globalChanges = 0;
    uint32_t countryRank = 0;
    int32_t countryRankChanges = 0;
    PlayerPerformance performance;
    int32_t seasonState = 1;
    SeasonInfo seasonInfo;
    uint32_t playerLeague = 0;

private:
    ScriptDictionary mDict;
};
}  // namespace gameAPI
