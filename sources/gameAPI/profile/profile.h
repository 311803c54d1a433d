#pragma once

#include "network/GSProtocol/GSProtocol.h"

#include <cstdint>
#include <memory>
#include <string>

namespace gameAPI
{
class StarBase;
}

namespace plist
{
struct Elem;
}

// The profile root: owns the one loaded star base and the requests that load
// a base from the game server. The server answers a star-base request with
// the player's whole profile; the root installs the configs it carries,
// builds the base from it, starts the player-action channel and announces the
// base (event 130). Event 132 goes out just before a base is released.
// Main thread only.
namespace gameAPI::profile
{
// Kinds of the player's own base, for requestOwnStarBase.
enum BaseType : int32_t
{
    btOwn,
    btEditor,
    btEvent,
};

void init();
void shutdown();
bool isInited();

StarBase* getStarBase();
// Changes whenever the loaded base is released, never repeating a value in a
// run: what holds a base's objects by pointer keeps it to tell that the base
// it points into is gone.
uint32_t getStarBaseGeneration();
// The loaded base; only while one is loaded.
StarBase& getStarBaseRef();
// For benchmarks and tests that build a base of their own: `base` becomes the
// loaded base in place of the one loaded before, which is released as a new
// request would release it. The profile owns it from now on; nothing is
// requested, announced or started (no configs, no action channel), and a
// null base only releases the loaded one.
void installStarBase(std::unique_ptr<StarBase> base);
// The queue every game request shares: 32 requests, one at a time, 45 s, 4 attempts.
GSProtocol::Queue* getGameAPIQueue();
// The path of the loaded base, without an action ("proto_gs_api/star_base/owner").
const char* getRequestBaseUrl();
bool isStarBaseRequesting();
bool isRevengeRequest();
// The account flag of the last own base answered (its profile's marked-account
// field); the request protocol's client account carries it too.
bool getAccountFlag();
// The payer flag: the own profile marked the player as a payer, or a store
// purchase succeeded since the game started.
bool hasPurchasedInSession();
// A store purchase succeeded.
void setPurchasedInSession();

// The next star-base request follows a watched video advertisement, of this match type.
void setAfterVideoAd();
void setTypeAfterVideoAdForRequestStarBase(const char* matchType);

// Requests the player's own base of a kind; true when the request was
// posted. A kept base is entered again instead (own kind only), without a
// request: event 130 comes at once and the action channel goes on with the
// kept interval and counter.
bool requestOwnStarBase(int32_t kind);
// Puts the loaded base aside, stopped, for an instant re-entry by the next
// own-base request (the developer's F1 restart), with the action channel's
// interval and counter; a release does not delete it. Only the own base.
void keepStarBase();
StarBase* getKeptStarBase();
// Deletes a kept base that was never entered again (the game root's shutdown).
void releaseKeptStarBase();
// The loaded own base was switched to its other form: the base path and the
// actions path become the space owner's ("proto_gs_api/star_base/space_sb_owner")
// or the ground owner's, and entering the space form is told ("track_enter").
void onBaseKindToggled();

// Another player's base to look at, ground or space; event 130 with it.
bool requestGuestStarBase(const char* playerId);
bool requestGuestSpaceStarBase(const char* playerId);
// A base to attack: the named player's preview, or without a player a search
// that carries the loaded attack's query session. An event attack has paths
// of its own. A search with a query session that the server answers with
// 404 is made once more without one.
bool requestStarBaseForAttack(const char* playerId, bool afterDownloadContent, bool addReinforcementSquad,
                              bool isEvent);
// A space base to attack with the chosen shuttle.
bool requestSpaceStarBaseForAttack(const char* playerId, int32_t shuttleBuildId);
// The last attacker's base for a revenge ("star_base/revenge", no key sent);
// a star port of 0 or less is refused. A posted request marks the base as a
// revenge: its attack start sends no player id.
bool requestStarBaseForRevenge(int32_t starPortUID);
// The tutorial's attack on a mission base ("company_mission_id").
bool requestStarBaseForTutorialAttack(const char* missionId);
// A single-player mission's base ("player_id" = the mission's name).
bool requestMission(const char* missionName);
// The loaded attack base's start ("enter") and finish ("finish"); their
// answers fire event 133 and event 134 with the response, a failure 129.
bool requestAttackStart(int32_t starPortUID);
bool requestAttackFinish(bool sukaFlag, const char* stats, const char* savedUnits, const char* endReason,
                         int32_t battleTime);

// ---- Developer requests (the loaded base's access roles decide)
// The developer base of a player, event or space form; on the own base it
// needs the role to manage the own base, and for another player's id the
// role to manage other bases too (a missing role shows "error", whose
// button restarts the game).
bool devRequestStarBase(const char* playerId, bool isEvent, bool isSpace);
// A mission's developer base.
bool devRequestMission(const char* playerId, bool isSpace);
// A developer attack with the loaded base's debug attack group `groupIndex`:
// the named player's preview on the path of `kind`, or a search.
bool devRequestStarBaseForAttack(const char* playerId, int32_t groupIndex, int32_t kind);

// The developer player search's keys: "game_center_id", "email", "fb_id",
// "player_name".
enum StarBaseSearchParam : int32_t
{
    sbspGameCenter,
    sbspEmail,
    sbspFBId,
    sbspPlayerName,
    numStarBaseSearchParams,
};
// The data of event 136.
struct StarBaseSearchResult
{
    const char* playerId;
    bool online;
};
// Posts "star_base/developer/search_player_id"; refused while a star-base
// request or another search is in flight. Its answer fires event 136.
bool searchStarBase(int32_t searchType, const char* value, const char* playerName);
// A completed search answer's "player_id" ("" when it names none: nobody
// found) and "player_online".
struct SearchAnswer
{
    std::string playerId;
    bool online = false;
};
SearchAnswer readSearchAnswer(plist::Elem info);

// The data of event 135. Results: 0 done, 1, 2 and 4 the server's refusals
// 555400, 555405 and 555406, 3 any other failure or an answer without a name.
struct PlayerNameResult
{
    int32_t result;
    const char* name;
};
// Posts "set_name" on the loaded own base's path with "name" and
// "set_to_zero"; its answer fires event 135.
bool requestToSetupPlayerName(const char* playerName, bool setToZero);
// A completed set_name answer's "player_name"; "" (warned and reported) when
// it names none.
std::string readSetNameAnswer(plist::Elem info);
}  // namespace gameAPI::profile
