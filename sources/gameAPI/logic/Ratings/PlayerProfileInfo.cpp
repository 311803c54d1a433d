/*
 * Copies a profile answer from the ratings into a plain record and turns that record into a
 * dictionary for the scripts. The two steps are separate: a load does not touch the dictionary, so
 * buildDict() has to be called again before scripts see new values. For the player's own profile
 * the load also passes the rating on to the current star base.
 */
#include "gameAPI/logic/Ratings/PlayerProfileInfo.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"

#include "ratings.pb.h"

namespace gameAPI
{
// Plain fields are overwritten on each load, and one missing from the answer reads as its protobuf
// default. The rating info, logo and season info are loaded only when present, so a reused record
// keeps its earlier ones.
void PlayerProfileInfo::load(const game_logic::ratings::PlayerProfileResponse& response, bool ownProfile)
{
    loadRatingText(commonInfo.playerID, response.player_id(), "playerID.CAPACITY >= info->player_id().size()");
    loadRatingText(commonInfo.playerName, response.player_name(), "playerName.CAPACITY >= info->player_name().size()");
    loadRatingText(commonInfo.countryCode, response.player_country_code(),
                   "countryCode.CAPACITY >= info->player_country_code().size()");
    commonInfo.rank = response.rank();
    if (response.has_player_rating_info())
        commonInfo.ratingInfo.load(&response.player_rating_info());
    loadRatingText(commonInfo.corporationID, response.corporation_id(),
                   "corporationID.CAPACITY >= info->corporation_id().size()");
    loadRatingText(commonInfo.corporationName, response.corporation_name(),
                   "corporationName.CAPACITY >= info->corporation_name().size()");
    loadRatingText(corporationRole, response.corporation_role(),
                   "corporationRole.CAPACITY >= info->corporation_role().size()");
    if (response.has_corporation_logo())
        logo.load(response.corporation_logo());
    globalRank = response.global_rank();
    globalChanges = response.global_changes();
    countryRank = response.country_rank();
    countryRankChanges = response.country_rank_changes();
    // Loaded without a presence check: protobuf gives a default message when the field is not set.
    performance.load(response.performance());
    seasonState = int32_t(response.season_state());
    if (response.has_season_info())
        seasonInfo.load(response.season_info());
    playerLeague = response.player_league();
    // Needs the own profile, a rating in the answer and a loaded base; without any of them the
    // base's rank stays as it was.
    if (ownProfile && response.has_player_rating_info())
        if (StarBase* base = profile::getStarBase())
            base->getPlayerInfo().getRating().loadAndPublish(&response.player_rating_info());
}

// Replaces the former dictionary, which mDict holds. The corporation role is a field of this class
// but goes into the "commonInfo" part, next to the corporation's other texts.
plist::Elem PlayerProfileInfo::buildDict()
{
    plist::Elem dict = mDict.rebuild();
    plist::Elem common = plist::addDict(dict, "commonInfo");
    commonInfo.writeDict(common);
    plist::addString(common, "corporationRole", corporationRole.c_str());
    logo.writeDict(plist::addDict(dict, "logo"));
    // The dictionary takes signed integers, so larger values stop at INT32_MAX: 3000000000 becomes
    // 2147483647, where a plain cast would give -1294967296.
    const auto toInt = [](uint32_t v) { return v > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(v); };
    plist::addInt(dict, "globalRank", toInt(globalRank));
    plist::addInt(dict, "globalChanges", globalChanges);
    plist::addInt(dict, "countryRank", toInt(countryRank));
    plist::addInt(dict, "countryRankChanges", countryRankChanges);
    performance.writeDict(plist::addDict(dict, "performance"));
    plist::addInt(dict, "seasonState", seasonState);
    seasonInfo.writeDict(plist::addDict(dict, "seasonInfo"));
    plist::addInt(dict, "playerLeague", toInt(playerLeague));
    return dict;
}
}  // namespace gameAPI
