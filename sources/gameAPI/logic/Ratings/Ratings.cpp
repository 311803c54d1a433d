#include "gameAPI/logic/Ratings/Ratings.h"
#include "tools/offline_mode/offline_mode.h"

#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "gameAPI/logic/Ratings/PlayerProfileInfo.h"
#include "gameAPI/logic/Ratings/RatingRecords.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/unlocks/Unlocks.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/protocol/KeyValues.h"

#include "corporation_league.pb.h"
#include "gs_protocol.pb.h"
#include "ratings.pb.h"

#include <cstring>
#include <vector>

namespace gameAPI::ratings
{
namespace
{
constexpr int32_t kRanksCount = int32_t(RankType::RanksCount);
constexpr const char* kRankNames[kRanksCount] = {
    "private",
    "private_first_class",
    "corporal",
    "sergeant",
    "master_sergeant",
    "first_sergeant",
    "sergeant_major",
    "warent_officer",
    "second_lieutenant",
    "first_lieutenant",
    "captain",
    "major",
    "lieutenant_colonel",
    "colonel",
    "brigadier_general",
    "major_general",
    "lieutenant_general",
    "general",
    "army_general",
    "general_of_the_galaxy",
};

// What each kind sends and says.
struct KindInfo
{
    const char* path;
    const char* handleName;
    const char* errorLine;
};
constexpr KindInfo kKinds[numKinds] = {
    {"/proto_gs_api/ratings_v2/player_profile", "gProfileRequestHandle", "requestPlayerProfile(): error.\n"},
    {"/proto_gs_api/ratings_v2/corporations_ratings", "gCorporationsRatingHandle",
     "requestCorporationsRating(): error.\n"},
    {"/proto_gs_api/corporation_league/rating", "gCorporationsLeagueRatingHandle",
     "requestCorporationsLeagueRating(): error.\n"},
    {"/proto_gs_api/ratings_v2/global_ratings", "gGlobalRatingHandle", "requestGlobalRating(): error.\n"},
    {"/proto_gs_api/ratings_v2/country_ratings", "gCountryRatingHandle", "requestCountryRating(): error.\n"},
};

// The global and the country players' rating.
struct PlayersRating
{
    int32_t seasonState = OutOfSeason;
    std::vector<PlayerRatingsInfo> players;
    SeasonInfo seasonInfo;
    ScriptDictionary dict;
};

struct CorporationsRating
{
    int32_t seasonState = OutOfSeason;
    std::vector<CorporationRatingInfo> corporations;
    SeasonInfo seasonInfo;
    ScriptDictionary dict;
};

struct LeagueRating
{
    std::vector<CorporationLeagueInfo> corporations;
    CorporationLeagueInfo playerCorporation;
    ScriptDictionary dict;
};

GSProtocol::Handle gHandles[numKinds] = {};
bool gInited = false;
bool gOwnProfileRequested = false;
PlayersRating gGlobal;
PlayersRating gCountry;
CorporationsRating gCorporations;
LeagueRating gLeague;
PlayerProfileInfo gProfile;

void notify(Kind kind)
{
    StarBase* base = profile::getStarBase();
    GameAPIEventHandler* handler = base ? base->getEventHandler() : nullptr;
    if (!handler)
        return;
    switch (kind)
    {
    case kProfile:
        handler->onPlayerProfileResponse();
        break;
    case kCorporations:
        handler->onCorporationsRatingResponse();
        break;
    case kCorporationsLeague:
        handler->onCorporationsLeagueRatingResponse();
        break;
    case kGlobal:
        handler->onGlobalRatingResponse();
        break;
    case kCountry:
        handler->onCountryRatingResponse();
        break;
    case numKinds:
        break;
    }
}

// Sends one kind's request; false when it is pending or none could be made.
bool send(Kind kind, const char* playerId)
{
    if (gHandles[kind] != GSProtocol::GS_HANDLE_INVALID)
        return false;
    protocol::sendActionsForced(false);
    gs_protocol::KeyValues keys;
    if (playerId)
        gs_protocol::addKeyValue(keys, "player_id", playerId);
    gHandles[kind] = GSProtocol::makeRequest(kKinds[kind].path, keys, profile::getGameAPIQueue());
    if (gHandles[kind] == GSProtocol::GS_HANDLE_INVALID)
    {
        char check[80];
        snprintf(check, sizeof(check), "%s != GS_HANDLE_INVALID", kKinds[kind].handleName);
        ZYR_CHECK_TEXT(false, check);
        ZYR_LOG_ERROR("%s", kKinds[kind].errorLine);
        return false;
    }
    return true;
}

// A cached kind answers from its record when the scripts read it since the last clear.
bool requestCached(Kind kind, const ScriptDictionary& dict, const char* playerId)
{
    if (dict.exists())
    {
        notify(kind);
        return true;
    }
    return send(kind, playerId);
}

template <class Record, class Message>
void resizeAndLoad(std::vector<Record>& records, const Message& list)
{
    records.resize(size_t(list.size()));
    for (int32_t i = 0; i < list.size(); ++i)
        records[size_t(i)].load(list.Get(i));
}

void loadPlayers(PlayersRating& rating, const game_logic::ratings::PlayersRatingsResponse& message)
{
    rating.seasonState = int32_t(message.season_state());
    if (message.has_season_info())
        rating.seasonInfo.load(message.season_info());
    resizeAndLoad(rating.players, message.players());
}

plist::Elem playersData(PlayersRating& rating)
{
    plist::Elem dict = rating.dict.rebuild();
    plist::addInt(dict, "seasonState", rating.seasonState);
    plist::Elem players = plist::addArray(dict, "players");
    for (const PlayerRatingsInfo& player : rating.players)
        player.writeDict(plist::addDict(players, "player"));
    rating.seasonInfo.writeDict(plist::addDict(dict, "seasonInfo"));
    return dict;
}

template <class Rating>
void clearRating(Rating& rating)
{
    rating.seasonState = OutOfSeason;
    rating.seasonInfo.clear();
    rating.dict.drop();
}

void cancelAll()
{
    for (GSProtocol::Handle& handle : gHandles)
    {
        if (handle != GSProtocol::GS_HANDLE_INVALID)
            GSProtocol::cancelRequest(handle);
        handle = GSProtocol::GS_HANDLE_INVALID;
    }
}

void onEvent(unsigned char id, void* data)
{
    if (id == EVENT_STAR_BASE_RELEASING)
    {
        cancelAll();
        return;
    }
    if (id != EVENT_GS_REQUEST_FINISHED || !data)
        return;
    const auto& response = *static_cast<const GSProtocol::Response*>(data);
    for (int32_t i = 0; i < numKinds; ++i)
    {
        if (response.request == GSProtocol::GS_HANDLE_INVALID || gHandles[i] != response.request)
            continue;
        gHandles[i] = GSProtocol::GS_HANDLE_INVALID;
        const Kind kind = Kind(i);
        if (response.status != GSProtocol::sCompleted)
        {
            ZYR_LOG_INFO("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is %s.\n",
                         kKinds[kind].handleName);
            continue;
        }
        if (!loadAnswer(kind, response.data, response.dataSize, gOwnProfileRequested))
        {
            ZYR_LOG_WARNING("ratings: the answer of %s does not parse\n", kKinds[kind].handleName);
            continue;
        }
        notify(kind);
    }
}
}  // namespace

void init()
{
    if (gInited)
        return;
    cancelAll();
    event::regCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    event::regCallback(EVENT_STAR_BASE_RELEASING, onEvent);
    gInited = true;
}

void shutdown()
{
    if (!gInited)
        return;
    gProfile.clearDict();
    clearRating(gGlobal);
    gGlobal.players.clear();
    clearRating(gCountry);
    gCountry.players.clear();
    clearRating(gCorporations);
    gCorporations.corporations.clear();
    gLeague.corporations.clear();
    cancelAll();
    event::unregCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    event::unregCallback(EVENT_STAR_BASE_RELEASING, onEvent);
    gInited = false;
}

bool getPlayerProfile(const char* playerId)
{
    // Offline, no server knows the players.
    if (offline_mode::isActive())
        return false;
    if (!send(kProfile, playerId))
        return false;
    gOwnProfileRequested = playerId && !*playerId;
    return true;
}

bool getCorporationsRating()
{
    return requestCached(kCorporations, gCorporations.dict, nullptr);
}

bool getGlobalRating()
{
    return requestCached(kGlobal, gGlobal.dict, nullptr);
}

bool getCountryRating(const char* playerId)
{
    return requestCached(kCountry, gCountry.dict, playerId);
}

bool getCorporationsLeagueRating()
{
    return send(kCorporationsLeague, nullptr);
}

bool isRequesting(Kind kind)
{
    return kind >= 0 && kind < numKinds && gHandles[kind] != GSProtocol::GS_HANDLE_INVALID;
}

plist::Elem getPlayerProfileData()
{
    return gProfile.buildDict();
}

plist::Elem getCorporationRatingData()
{
    plist::Elem dict = gCorporations.dict.rebuild();
    plist::addInt(dict, "seasonState", gCorporations.seasonState);
    plist::Elem players = plist::addArray(dict, "players");
    for (const CorporationRatingInfo& corporation : gCorporations.corporations)
        corporation.writeDict(plist::addDict(players, "player"));
    gCorporations.seasonInfo.writeDict(plist::addDict(dict, "seasonInfo"));
    return dict;
}

plist::Elem getCorporationLeagueRatingData()
{
    plist::Elem dict = gLeague.dict.rebuild();
    plist::Elem corporations = plist::addArray(dict, "corporations");
    for (const CorporationLeagueInfo& corporation : gLeague.corporations)
        corporation.writeDict(plist::addDict(corporations, "corporation"));
    gLeague.playerCorporation.writeDict(plist::addDict(dict, "playerCorporation"));
    return dict;
}

plist::Elem getGlobalRatingData()
{
    return playersData(gGlobal);
}

plist::Elem getCountryRatingData()
{
    return playersData(gCountry);
}

void clear()
{
    gProfile.clearDict();
    clearRating(gGlobal);
    gGlobal.players.clear();
    clearRating(gCountry);
    gCountry.players.clear();
    clearRating(gCorporations);
    gCorporations.corporations.clear();
    gLeague.corporations.clear();
}

void tutorShown()
{
    Unlocks::getCurrentUnlocks().openState(Unlocks::RATING);
    protocol::sendActionsForced(false);
    if (StarBase* base = profile::getStarBase())
        base->getPlayerInfo().getRating().setTutorComplete();
}

const char* getRankName(int32_t rank)
{
    // A negative rank lies below the table: reported as one above it, named as rank 0.
    if (!ZYR_CHECK_TEXT(rank >= 0 && rank < kRanksCount, "(int)rank < (int)RankType::RanksCount"))
        return rank < 0 ? kRankNames[0] : kRankNames[kRanksCount - 1];
    return kRankNames[rank];
}

int32_t getRankByName(const char* name)
{
    if (name)
        for (int32_t rank = 0; rank < kRanksCount; ++rank)
            if (strcmp(kRankNames[rank], name) == 0)
                return rank;
    ZYR_CHECK_TEXT(false, "!\"Unknown rank name!\"");
    return kRanksCount;
}

bool loadAnswer(Kind kind, const void* data, int32_t size, bool ownProfile)
{
    if (size < 0 || (!data && size > 0))
        return false;
    switch (kind)
    {
    case kProfile:
    {
        game_logic::ratings::PlayerProfileResponse message;
        if (!message.ParseFromArray(data, size))
            return false;
        gProfile.load(message, ownProfile);
        return true;
    }
    case kGlobal:
    case kCountry:
    {
        game_logic::ratings::PlayersRatingsResponse message;
        if (!message.ParseFromArray(data, size))
            return false;
        loadPlayers(kind == kGlobal ? gGlobal : gCountry, message);
        return true;
    }
    case kCorporations:
    {
        game_logic::ratings::CorporationRatingResponse message;
        if (!message.ParseFromArray(data, size))
            return false;
        gCorporations.seasonState = int32_t(message.season_state());
        if (message.has_season_info())
            gCorporations.seasonInfo.load(message.season_info());
        resizeAndLoad(gCorporations.corporations, message.corporations());
        return true;
    }
    case kCorporationsLeague:
    {
        game_logic::corporation_league::CorporationRatingResponse message;
        if (!message.ParseFromArray(data, size))
            return false;
        resizeAndLoad(gLeague.corporations, message.corporations());
        gLeague.playerCorporation.load(message.has_corporation() ? message.corporation()
                                                                 : game_logic::corporation_league::Corporation());
        return true;
    }
    case numKinds:
        break;
    }
    return false;
}
}  // namespace gameAPI::ratings
