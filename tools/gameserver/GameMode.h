#pragma once

#include "GameServer.h"
#include "ServerClock.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The loopback server as the game sees it: the player's own base answered to
// "proto_gs_api/star_base/owner/enter" from a profile built with the server,
// player actions taken from ".../owner/apply_actions" (and from the space
// part's ".../space_sb_owner/apply_actions") into one transcript, the
// key-value storage of the base (".../owner/set_key_value", each key's bytes
// served back in the next own profile), the
// engine's config check ("proto_gs_api/configs/check_updates") answered with
// every config current, the server's time in every answer. Configs carried
// in the profile name the server's own files as "$SERVER/<path>", which the
// answer gives with the server's address. The reward lists
// (".../rewards/player_rewards") answer per event type. Scenario switches change single answers so
// that a run can show the game's failure paths.
namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameserver
{
// One player action as the server received it.
struct TranscriptAction
{
    std::string name;
    uint32_t time = 0;
    uint32_t number = 0;
    // "name=typed value" per argument, in order: i:5, f:1.5, b:1, s:text, raw:<bytes>.
    std::vector<std::string> args;
    // The call that brought it: its number and the server's time of its
    // arrival, in milliseconds.
    uint64_t call = 0;
    int64_t receivedMs = 0;

    std::string toString() const;
};

struct GameModeOptions
{
    std::string ownProfileFile;  // the encoded own profile
    // The owner of the base; empty: the account the request names.
    std::string playerId;
    // The client's data folder: every config a client names must have its
    // default copy there ("configs/<name>.plist" or "configs/logic/<name>.plist").
    // Empty: not checked.
    std::string clientDataDir;
    // Switch lines: "fail_enter", "fail_apply_actions <batch number from 1>",
    // "refuse_set_name <call number from 1> <error code>",
    // "error <path or *> <call number from 1> <error code> [message]": that
    // call of the path (of every game request for "*") is answered with the
    // error; a maintenance code (503, 4110) carries a base64 property-list
    // body ("message", "duration"), an update (505) the message as its address;
    // "error_session <enter number> <path> <call number> <error code> [message]":
    // the same, counting the path's calls since that enter (from 1) opened
    // its session; "match_logs_many": the attack logs are 25;
    // "replay_change_byte <index>": every replay's stream has that byte
    // (counted from the end when negative) changed;
    // "enter_space_part": the own base is answered as its space part (field
    // 97 as the star base);
    // "league_without_corporation", "top_without_player": the league and the
    // strongest top answer without the player's own entry;
    // "garbled_match_log <call number from 1>": that match-log answer's body
    // does not parse; "stall <path> <call number> <ms>": that call is answered
    // after the time; "bad_body <path> <call number>": that call is answered
    // with success and data that no message parses from;
    // "reset_artifacts_garbage <call number from 1>": that
    // artifact reset is answered with a body that is no reset answer;
    // "keep_added_buildings": the buildings that accepted action batches add
    // are on the own base from the next enter on.
    std::string scenarioFile;
    // The encoded base offered to attack; empty: "attack_profile.pb" beside
    // the own profile, when it is there.
    std::string attackProfileFile;
    // The key of the store's receipt digests; empty: the environment's
    // QOR_STORE_RECEIPT_KEY, else the store double's default.
    std::string receiptKey;
    // Special offers: "special_offer_constructor <offer key>": the offer
    // slot holds the profile's field-31 entry of that key.
    // Shop switches: "refuse_receipt <call number from 1>": that receipt
    // check is refused as forged; "offer_reward <offer key>": a bought
    // offer of that key answers "offer_reward", the encoded OfferReward
    // "offer_reward.pb" beside the own profile.
    // News switches: "news_state_fails <call number from 1>": that news state
    // call is answered with an error; "news_state_unparsable <call number>":
    // with success and data that are no news state.
};

// One "error" switch of a scenario.
struct ScenarioError
{
    enum Kind
    {
        kError,
        kStall,
        kBadBody,
    };
    Kind kind = kError;
    int32_t stallMs = 0;
    uint32_t session = 0;  // the enter whose session counts the calls; 0: since the start
    std::string path;      // "*" for any
    uint32_t call = 0;
    int32_t code = 0;
    std::string message;
};

// The small archive that the content path offers: "<name>.zip" with a text
// entry and a 4x4 PNG, stored uncompressed.
inline constexpr const char* kSampleArchiveName = "ios_common_sample";
std::string sampleArchive();
// The maintenance body of a scenario error: base64 of an XML property list.
std::string maintenanceBody(const std::string& message);

class GameMode
{
public:
    // False (with a line on stderr) when the profile or the scenario cannot be read.
    bool install(GameServer& server, const GameModeOptions& options);
    // The scenario's switch lines (see GameModeOptions::scenarioFile), as
    // install reads them; empty: none. False (with a line on stderr) when
    // the file cannot be read.
    bool readScenario(const std::string& scenarioFile);

    std::vector<TranscriptAction> transcript() const;
    // The transcript's entries in the order their calls came (by call
    // number), each call's together: the order a client that sends each call
    // after the last one's answer sent them. The transcript orders calls
    // that came within one millisecond of the server's clock by their text.
    std::vector<TranscriptAction> arrivals() const;
    // Problems the server saw (refused configs, numbers that do not run on, unknown paths).
    std::vector<std::string> problems() const;
    size_t batchesAccepted() const;

private:
    Reply onEnter(const Call& call);
    Reply onApplyActions(const Call& call);
    Reply onCheckConfigs(const Call& call);
    Reply onSetName(const Call& call);
    // Stores a key's bytes; the next own profile carries them (field 40).
    Reply onSetKeyValue(const Call& call);
    // An error report, decoded into the transcript.
    Reply onTrackException(const Call& call);
    // The attribution id with the install data, into the transcript.
    Reply onSetAttributionId(const Call& call);
    // The player's attack or defence logs, by "log_type".
    Reply onMatchLog(const Call& call);
    // The sample scripts' own request: a greeting for the name.
    Reply onScriptsHello(const Call& call);
    // Every artifact back at level 0 on nothing, with the titan of the levels
    // given back; the own profile's module record keeps the reset.
    Reply onResetArtifacts(const Call& call);
    Reply onUnknown(const Call& call);
    // The player's modules: kept from the own profile's star-base record,
    // changed by the module actions and the purchases.
    Reply onPlayerModules(const Call& call);
    // "buy_supply_pack", "buy_module", "buy_random_module": one module (a
    // part more of one held) and hero cards, with the modules after it.
    Reply onModulePurchase(const Call& call);
    void applyModuleAction(const TranscriptAction& action);  // under mLock
    // The tutorial's state as its actions leave it, and their checks; under mLock.
    void applyTutorialAction(const TranscriptAction& action);
    // The modules as answered now: upgrade ends of the profile count seconds from the answer.
    std::string playerModulesNow(int32_t now) const;  // under mLock
    Reply onCheckContent(const Call& call);
    // The rewards of one "event_type": each call brings one new reward (25
    // crystals and 30 blue credits) and repeats the type's earlier ones,
    // claimed when a "claim_reward" action named them.
    Reply onPlayerRewards(const Call& call);
    // A new daily-rewards table: three days, the first one current, ending
    // an hour after the answer.
    Reply onUpdateDailyRewards(const Call& call);
    // A cards safe by "safe_type" and "safe_id" (4-byte integers): two safes
    // that share a card type.
    Reply onBuyCardsSafe(const Call& call);
    // The scenario's error for this call, counted per path and over all; false: none.
    // A stall of the call is given in `stallMs` (0: none) and answers false.
    bool scenarioError(const Call& call, Reply& out, int32_t& stallMs);
    Handler withScenario(Handler handler);
    void problem(const std::string& text);
    // A request into the transcript and onto the server's output; under mLock.
    void recordRequest(const TranscriptAction& request);
    bool hasClientConfig(const std::string& name) const;

    // ---- The shop and the store (GameModeStore.cpp) ----
    // The offers' start, cancel and seen paths, into the transcript, and
    // the receipt check: only receipts the store double signed, once each,
    // for the product they name.
    bool loadStoreOptions(const GameModeOptions& options);
    void installStore(GameServer& server);
    Reply onOfferRequest(const Call& call, const char* action);
    Reply onCheckReceipt(const Call& call);
    // The profile's offers as this run left them: addresses of the server's
    // own files, times from the run's first answer, purchases and seen marks
    // taken off; under mLock.
    void adjustPlayerOffers(game_logic::profile_data::ProfileData& profile, const std::string& base,
                            int32_t first) const;
    std::map<std::string, uint32_t> mOfferPurchases;  // offer key -> validated purchases, under mLock
    std::set<std::string> mSeenOffers;                // under mLock
    std::string mReceiptKey;
    std::string mOfferReward;                           // encoded OfferReward; empty: none
    std::set<std::string> mRewardedOffers;              // offer keys that answer it
    std::vector<uint32_t> mRefusedReceipts;             // receipt check numbers from 1
    uint32_t mReceiptChecks = 0;                        // under mLock
    std::set<std::string> mConsumedTransactions;        // under mLock
    std::map<std::string, std::string> mStartedOffers;  // product -> offer key of its last start, under mLock

    GameModeOptions mOptions;
    const GameServer* mServer = nullptr;
    std::string mProfile;  // encoded, as read
    bool mFailEnter = false;
    uint32_t mFailApplyBatch = 0;                  // 0: none
    std::map<uint32_t, int32_t> mSetNameRefusals;  // call number -> error code
    uint32_t mSetNameCalls = 0;
    bool mManyMatchLogs = false;
    // "match_logs_invalid": the attack logs also hold three the client drops
    // (its own defended battle, one without a defender, one with a level-0 unit).
    bool mInvalidMatchLogs = false;
    bool mEnterSpacePart = false;  // "enter_space_part"
    // The own profile's tutorial runs ("tutorial_active"); a reset of the
    // base ("set_hq_level") starts it again, "set_tutorial_complete" ends it.
    bool mTutorialActive = false;  // under mLock
    // "stored_language N": the language the own profile's settings store
    // (their protocol value); -1 keeps the profile file's.
    int32_t mStoredLanguage = -1;
    std::vector<uint32_t> mGarbledMatchLogs;                  // call numbers from 1
    std::vector<uint32_t> mResetGarbageCalls;                 // reset calls answered with a bad body
    uint32_t mResetCalls = 0;                                 // under mLock
    std::map<std::string, std::string> mKeyValues;            // under mLock
    std::string mModules;                                     // encoded PlayerModules, under mLock
    std::map<int32_t, std::vector<uint32_t>> mListedRewards;  // event type -> reward ids given, under mLock
    std::vector<ScenarioError> mErrors;
    std::map<std::string, uint32_t> mPathCalls;     // under mLock
    uint32_t mAllCalls = 0;                         // under mLock
    uint32_t mEnters = 0;                           // under mLock
    int32_t mFirstEnterTime = 0;                    // server time of the first enter answer; under mLock
    std::map<std::string, uint32_t> mSessionCalls;  // since the last enter, under mLock
    uint32_t mAllSessionCalls = 0;                  // under mLock

    // ---- The special offers (GameModeSpecial.cpp) ----
    // Every slot folder's "get_current", "set_current_player_see",
    // "start_buy_offer", "apply_offer" (its sync actions), "cancel_buy_offer"
    // and "cancel_offer", the crystal price and the wheel's "set_ad_see",
    // each into the transcript as "<folder>/<action>".
    void installSpecialOffers(GameServer& server);
    // The news state, views, clicks and votes (GameModeNews.cpp).
    void installNews(GameServer& server);
    // Takes a news switch of the scenario; false for any other line.
    bool takeNewsScenarioLine(const std::string& word, std::istream& words);
    std::vector<uint32_t> mNewsFailedCalls;      // state calls answered with an error
    std::vector<uint32_t> mNewsUnparsableCalls;  // state calls answered with no news state
    uint32_t mNewsStateCalls = 0;                // under mLock
    Reply onSpecialOfferRequest(const Call& call, const char* action);
    // The profile's offers as this run left them: the scenario's offer
    // slot entry, the server's addresses, the seen ends, bought and
    // cancelled offers taken out; under mLock.
    void adjustSpecialOffers(game_logic::profile_data::ProfileData& profile, const std::string& base,
                             int32_t first) const;
    // The folder's current offer message and an "apply_offer" answer; under mLock.
    std::string specialOfferOf(const std::string& folder, int32_t now) const;
    std::string specialOfferActions(const std::string& folder, int32_t now);
    std::string mSpecialConstructor;              // "special_offer_constructor <key>"; empty: the profile's
    std::map<std::string, int32_t> mSpecialSeen;  // offer key -> server time of the sight, under mLock
    std::set<std::string> mSpecialGone;           // bought or cancelled offer keys, under mLock
    bool mSpecialAdSeen = false;                  // under mLock
    // ---- The attack base (GameModeAttack.cpp) ----
    // "search" and "preview" of the three attack kinds, their "enter",
    // "finish" and action batches, and the two guest paths.
    void installAttack(GameServer& server);
    Reply onAttackBase(const Call& call, bool search);
    Reply onGuestBase(const Call& call);
    // A duel's, tournament's or strongest top's match again: the attack
    // profile as a replay of the run's last battle stream.
    Reply onPvPReplay(const Call& call);
    Reply onAttackEnter(const Call& call);
    // A match made of what the battle sent: spawns, progress and loot.
    Reply onAttackFinish(const Call& call);
    Reply onAttackActions(const Call& call);
    // A recreation of the lost units ("recreate_spawn_units" and its two
    // crystal forms), into the transcript.
    Reply onRecreation(const Call& call, const char* action);
    // The battle's replay stream, its slices joined, with its trailer checked.
    std::string checkBattleStream();  // under mLock
    // "replay" of the attack kinds: the kept battle of "match_id" as a
    // replay profile (mode 4): the defender's base and the attacker's data as
    // they were sent, the joined stream and the match type; an unknown id
    // is answered with an error.
    Reply onAttackReplay(const Call& call);
    // What a finished battle leaves for its replay.
    struct KeptBattle
    {
        std::string base;  // the encoded attack profile the battle was fought on
        std::string stream;
        int32_t matchType = 1;
        std::string match;  // the encoded PVPMatch the finish answered
    };
    // The kept battles' matches, newest last, for the attack logs; under mLock.
    std::vector<std::string> mKeptMatches;
    std::map<std::string, KeptBattle> mKeptBattles;  // by match id, under mLock
    std::string mBattleBase;                         // the last attack profile answered, under mLock
    int32_t mBattleMatchType = 1;                    // its kind's match type, under mLock
    // "replay_change_byte"; INT32_MIN: none.
    int32_t mReplayChangedByte = INT32_MIN;
    std::string mAttackProfile;                    // encoded; empty: no attack base
    uint32_t mAttackSearches = 0;                  // under mLock
    uint32_t mBattles = 0;                         // under mLock
    std::string mBattleStream;                     // under mLock
    std::vector<TranscriptAction> mBattleActions;  // since the last attack enter, under mLock

    // ---- The defense mode (GameModeDefense.cpp) ----
    // "star_base/defense" "preview" and "select_starbase" (with "player_id"
    // and "difficulty"): the own base as a defense base (mode 10) with a run
    // that goes on, the killer fallen and the tank wounded; its batches are
    // the attack batches'.
    void installDefense(GameServer& server);
    Reply onDefenseBase(const Call& call, bool select);
    // "finish_wave" with its five parameters in order; under mLock.
    void checkDefenseAction(const TranscriptAction& action);
    // The reward's collection and the run's reset; under mLock.
    void applyDefenseAction(const TranscriptAction& action);
    // The own profile's record after what the run did; under mLock.
    void adjustDefense(game_logic::profile_data::ProfileData& profile) const;
    uint32_t mDefenseBattles = 0;    // under mLock
    uint32_t mDefenseWaves = 0;      // "finish_wave" actions taken, under mLock
    bool mDefenseCollected = false;  // under mLock
    bool mDefenseReset = false;      // under mLock

    // ---- The missions and the periodical event (GameModeEvent.cpp) ----
    // "update_missions" (a waiting level gets its next mission; claims and
    // skips replace theirs; collections and instant upgrades count) and the
    // event's own base at "event_owner".
    void installEvent(GameServer& server);
    Reply onUpdateMissions(const Call& call);
    Reply onEventEnter(const Call& call);
    // The missions of an own profile answered now: the run's first answer
    // sets them from the profile, later ones carry them on; under mLock.
    void serveMissions(game_logic::profile_data::ProfileData& profile, int32_t now);
    void applyMissionAction(const TranscriptAction& action);  // under mLock
    std::string mServedMissions;                              // encoded Missions; under mLock

    // ---- The developer tools (GameModeDeveloper.cpp) ----
    // The developer base (an epic owner with debug attack groups), the
    // mission and debug-attack bases, the player search, the editor base
    // (its preset places some objects) and the editor's publish; their
    // action batches go to the transcript as the own base's do.
    void installDeveloper(GameServer& server);
    Reply onDeveloperEnter(const Call& call, int32_t mode);
    Reply onEditorEnter(const Call& call);
    Reply onDeveloperSearch(const Call& call);
    Reply onEditorPublish(const Call& call);

    // ---- The rating screens (GameModeRatings.cpp) ----
    // The player profile (the own one for an empty or missing "player_id"),
    // the global board (50 players, then 20), the country board, the
    // corporations (one without a logo), the league (with the player's
    // corporation unless "league_without_corporation"), the strongest top
    // (the player second with a reward unless "top_without_player"; its duel
    // players omit the match duration from the second state answer on) and
    // the recruiting board (country codes long and empty).
    void installRatings(GameServer& server);
    Reply onRatingsProfile(const Call& call);
    Reply onRatingsBoard(const Call& call);
    Reply onStrongestTop(const Call& call);
    Reply onRecruiting(const Call& call);
    std::map<std::string, uint32_t> mRatingCalls;  // per path, under mLock
    bool mLeagueWithoutCorporation = false;
    bool mTopWithoutPlayer = false;

    mutable std::mutex mLock;  // handlers run on the server's threads
    std::vector<TranscriptAction> mTranscript;
    uint64_t mTranscriptCalls = 0;  // under mLock
    // Stamps an entry with its call; under mLock. `call` 0 opens a new call.
    void stampEntry(TranscriptAction& entry, uint64_t& call);
    mutable std::mutex mProblemLock;  // taken alone, also while mLock is held
    std::vector<std::string> mProblems;
    uint32_t mBatches = 0;
    size_t mAccepted = 0;
    int64_t mLastNumber = -1;  // of the last action taken
    // The entered base's object UID counter as the client keeps it: the
    // profile's last UID, then the highest UID its actions named. A sync
    // action that adds an object names the UID the client draws next.
    int64_t mLastUid = 0;
    // "keep_added_buildings": the buildings that accepted batches added
    // (uid, proto type, x, y), on the own base from the next enter on.
    bool mKeepAddedBuildings = false;
    std::vector<std::array<int64_t, 4>> mAddedBuildings;  // under mLock
};

// The match logs the server keeps for `ownPlayerId`, by "log_type" ("attack"
// or "defence"; any other type has none). With `invalid` the attack logs
// also hold one the player defended, one with an empty defender id and one
// with a unit entry of level 0 beside the player's own; with `many`, 25 of
// the player's own.
// The sample news state for a server at `base` (ending in "/") at server time `now`:
// items in several languages, two with equal starts, one ending within minutes, one
// whose picture answers 404, a private message naming the player, a message of the day.
std::string newsStateAnswer(const std::string& base, int64_t now);
std::string matchLogAnswer(const std::string& logType, const std::string& ownPlayerId, bool many, bool invalid = false);
}  // namespace gameserver
