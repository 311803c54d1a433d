#pragma once

#include "core/plist/PlistAccess.h"

#include <cstdint>

namespace gameAPI::ratings
{
// The rating season, the protocol's state unchanged.
enum SeasonState : int32_t
{
    OutOfSeason = 1,
    InProgress,
    Finish,
    numSeasonStates,
};

// The five requests of the rating screens, each answered into its record.
enum Kind : int32_t
{
    kProfile,
    kCorporations,
    kCorporationsLeague,
    kGlobal,
    kCountry,
    numKinds,
};

// Started and stopped with the game-API profile module.
void init();
void shutdown();

// The requests go on the game-API queue after the pending actions were sent;
// one of each kind at a time (a second answers false). A null id sends no
// "player_id"; an empty one marks the answer as the player's own profile.
bool getPlayerProfile(const char* playerId);
// These three answer from the stored record, with its notification at once,
// when the scripts read its data since the last clear.
bool getCorporationsRating();
bool getGlobalRating();
bool getCountryRating(const char* playerId);
bool getCorporationsLeagueRating();
bool isRequesting(Kind kind);

// Each rebuilds the kind's dictionary from the stored answer.
plist::Elem getPlayerProfileData();
plist::Elem getCorporationRatingData();
plist::Elem getCorporationLeagueRatingData();
plist::Elem getGlobalRatingData();
plist::Elem getCountryRatingData();

// Forgets the stored answers (the league keeps its player corporation).
void clear();
// The ratings' tutorial is over: opens its unlock, sends it at once and marks
// the base's rank record.
void tutorShown();

// 0..19 from the rank table; a rank out of range is reported and answers the
// nearest end's name.
const char* getRankName(int32_t rank);
// The rank of an exact name; 20, reported, for any other.
int32_t getRankByName(const char* name);

// Loads an answer's body into the kind's record as a finished request does
// (the profile with `ownProfile`); false, changing nothing, when it does not
// parse. No notification.
bool loadAnswer(Kind kind, const void* data, int32_t size, bool ownProfile = false);
}  // namespace gameAPI::ratings
