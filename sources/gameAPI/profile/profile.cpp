/*
 * Holds the one current star base and the requests that replace it or act on it. A base request
 * releases the current base, posts to a path and remembers that path; the answer comes back as an
 * event, is matched by its handle, parsed into a shared profile and turned into the new base,
 * after which the action protocol starts and the game is told. Name changes, attack start and
 * finish build their paths on the remembered one. The state is file-wide: init must run before
 * requests, and between a post and its answer there is no current base.
 */
#include "gameAPI/profile/profile.h"

#include "common/account/Account.h"
#include "core/PlatformCallbacks.h"
#include "root/Root.h"
#include "gameAPI/profile/AdsSegment.h"
#include "gameAPI/profile/DefenseRequests.h"
#include "gameAPI/profile/ReplayRequest.h"
#include "gameAPI/profile/SourceAccount.h"
#include "gameAPI/services/account_migration/account_migration.h"
#include "gameAPI/services/coupons/coupons.h"
#include "gameAPI/services/gdpr/gdpr.h"

#include "gameAPI/profile/PurchaseItems.h"
#include "network/purchase/Purchase.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/CorporateWars/CorporateWars.h"
#include "gameAPI/logic/Massacre/BaseMassacre.h"
#include "gameAPI/logic/CorporateWars/StarBaseEvents.h"
#include "gameAPI/profile/EventAttackRequests.h"
#include "gameAPI/profile/PvPAttackRequests.h"
#include "gameAPI/logic/Ratings/Ratings.h"
#include "gameAPI/logic/Ratings/StrongestTop.h"
#include "gameAPI/logic/Recruiting/Recruiting.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/VideoAds/VideoAds.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/Game.h"
#include "gameplay/game/ScriptProfiles.h"
#include "lua/LuaZyrPrivate.h"
#include "network/protocol/KeyValues.h"
#include "tools/game_tools/GameTools.h"

#include "gs_protocol.pb.h"
#include "profile_data.pb.h"

#include <cstring>
#include <memory>

namespace gameAPI::profile
{
namespace
{
// These paths are also compared by text later: requestAttackStart picks its keys by the path of
// the loaded base, and the owner path alone gets the video extras. A changed path must stay the
// same constant in both places.
constexpr const char* kOwnerPath = "proto_gs_api/star_base/owner";
constexpr const char* kSpaceOwnerPath = "proto_gs_api/star_base/space_sb_owner";
constexpr const char* kEditorPath = "proto_gs_api/star_base/editor";
constexpr const char* kEventOwnerPath = "proto_gs_api/star_base/event_owner";
constexpr const char* kGuestPath = "proto_gs_api/star_base/guest";
constexpr const char* kSpaceGuestPath = "proto_gs_api/space_star_base/guest";
constexpr const char* kAttackPath = "proto_gs_api/star_base/attack";
constexpr const char* kEventAttackPath = "proto_gs_api/star_base/event_attack";
constexpr const char* kSpaceAttackPath = "proto_gs_api/space_star_base/attack";
constexpr const char* kTutorialAttackPath = "proto_gs_api/tutorial/attack";
constexpr const char* kRevengePath = "proto_gs_api/star_base/revenge";
constexpr const char* kMissionPath = "proto_gs_api/company/attack";
constexpr const char* kDefensePath = "proto_gs_api/star_base/defense";
constexpr const char* kWarAttackPath = "proto_gs_api/corporation_war_v2_attack";
constexpr const char* kCorpMassacreAttackPath = "proto_gs_api/corporation_massacre_attack";
constexpr const char* kMassacreAttackPath = "proto_gs_api/massacre_attack";
constexpr const char* kDevAttackPath = "proto_gs_api/star_base/attack_debug";
constexpr const char* kDevCompanyAttackPath = "proto_gs_api/company/attack_debug";
constexpr const char* kDevSpaceAttackPath = "proto_gs_api/space_star_base/attack_debug";
constexpr const char* kDevSpaceCompanyAttackPath = "proto_gs_api/space_company/attack_debug";
constexpr const char* kDevCorpMassacreAttackPath = "proto_gs_api/corporation_massacre_attack_debug";
constexpr const char* kSearchPath = "proto_gs_api/star_base/developer/search_player_id";

bool gInited = false;
GSProtocol::Queue* gGameAPIQueue = GSProtocol::GS_QUEUE_INVALID;
StarBase* gStarBase = nullptr;  // owned
// Put aside by keepStarBase until the next own-base request; owned. It
// outlives the restarts of this module, not the game root.
StarBase* gKeptStarBase = nullptr;
int32_t gKeptSendInterval = 0;  // milliseconds
uint32_t gKeptActionCounter = 0;
// A valid handle means the request is still unanswered. Answers are recognised by comparing
// against these handles, so setting one to invalid makes the module ignore that answer.
GSProtocol::Handle gRequestStarBaseHandle = GSProtocol::GS_HANDLE_INVALID;
GSProtocol::Handle gRequestSetPlayerNameHandle = GSProtocol::GS_HANDLE_INVALID;
GSProtocol::Handle gRequestAttackHandle = GSProtocol::GS_HANDLE_INVALID;   // the start or the finish
GSProtocol::Handle gSearchStarBaseHandle = GSProtocol::GS_HANDLE_INVALID;  // the developer player search
int32_t gAttackUnitGroup = -1;  // the developer attack's debug group id; -1 none
// Path of the last requested base without its action. It is set when the request is posted, not
// when it is answered, and stays after a release.
SimpleString<256> gRequestBaseUrl;
// The player actions' path of the loaded base: its request path + "/apply_actions".
SimpleString<256> actionsUrl()
{
    // For the own base this gives "proto_gs_api/star_base/owner/apply_actions".
    SimpleString<256> url;
    url.format("%s/apply_actions", gRequestBaseUrl.c_str());
    return url;
}
// Parsed into for every star-base answer and cleared after it.
game_logic::profile_data::ProfileData* gProfile = nullptr;
bool gRevenge = false;
// The attack asked for is on a war base, a corporation-massacre base or a
// massacre base: its start names the selected base instead of a player.
bool gWarAttack = false;
bool gCorpMassacreAttack = false;
bool gMassacreAttack = false;
bool gAfterVideoAd = false;
// Stays -1 until an own profile brings a segment, then survives changes of base until shutdown.
int32_t gAdsSegment = -1;
bool gAccountFlag = false;
SimpleString<64> gSourceAccountId;    // sent once with the next own base request
bool gPurchasedInSession = false;     // kept over bases until shutdown
bool gAddReinforcementSquad = false;  // remembered for the attack start
int32_t gSpaceShuttleBuildId = -1;    // remembered for the space attack start
bool gSearchedWithoutSession = true;  // the last attack search carried no query session
SimpleString<64> gMatchTypeAfterVideo;
uint32_t gStarBaseGeneration = 1;  // counts the bases released

// Ends the current base and the state that belongs to it. It also runs when there is no base, as
// on the first request or from keepStarBase, and then still stops the protocol and clears the
// flags.
void releaseStarBase()
{
    // Fired before the delete, so that listeners can still read the base and let go of it. The
    // pointer they get may be null.
    event::fireEvent(EVENT_STAR_BASE_RELEASING, gStarBase);
    delete gStarBase;
    gStarBase = nullptr;
    // Lets code that remembered something about a base notice that the base has been released
    // since.
    ++gStarBaseGeneration;
    gameAPI::protocol::stop();
    gRevenge = false;
    gWarAttack = gCorpMassacreAttack = gMassacreAttack = false;
    // A preview that follows is an ordinary one until its request says otherwise.
    gameAPI::CorporateWars::setWarAttackPreview(false);
    gameAPI::BaseMassacre::setMassacreAttackPreview(false);
    // Answers still on their way for the old base no longer match a handle and are dropped. The
    // handle of the base request itself is not touched here.
    gRequestSetPlayerNameHandle = GSProtocol::GS_HANDLE_INVALID;
    gRequestAttackHandle = GSProtocol::GS_HANDLE_INVALID;
    gAttackUnitGroup = -1;
}

// The configs the server sends with the profile replace the local ones.
// Configs are found by name only; an unknown name or the purchases config
// is skipped, and bad data never replaces a good config.
void applyProfileConfigs(const game_logic::profile_data::ProfileData& profile)
{
    for (const game_logic::profile_data::Config& entry : profile.configs())
    {
        const int32_t index = config::getIndexByName(entry.name().c_str());
        if (index < 0 || index == int32_t(config::kConfigPurchases))
            continue;
        char context[160];
        snprintf(context, sizeof(context), "dataSize='%d', cfgName='%s'", int32_t(entry.data().size()),
                 entry.name().c_str());
        plist::Element* e = game_tools::loadPlistFromBuffer(entry.data().data(), uint32_t(entry.data().size()), nullptr,
                                                            context, __FILE__, __LINE__);
        if (!ZYR_CHECK(e))
            continue;
        // An MD5 text has 32 hexadecimal digits; a longer value is cut to that.
        config::MD5Text md5;
        md5 = entry.md5().substr(0, 32).c_str();
        if (!config::setConfig(uint32_t(index), e, md5))
        {
            ZYR_REPORT("!\"Something went wrong...\"");
            // A refused element stays ours and must be destroyed here; an accepted one belongs to
            // the config module and must not be.
            plist::destroyElement(e);
        }
    }
}

// The scripts' server profile as the server keeps it for the own base: its
// digest (at most 32 characters) and then its bytes.
void handStoredScriptProfile(const game_logic::profile_data::ProfileData& profile)
{
    // Points into the profile message, so it must be used before the message is cleared.
    const std::string* data = nullptr;
    SimpleString<33> digest;
    // The digest has a pass of its own because its entry may come after the data, and setProfile
    // needs both together. If keys repeat, the last digest and the first data count.
    for (const game_logic::profile_data::KeyValue& entry : profile.key_value_storage().key_values())
        if (entry.key() == "profileServerMD5")
            digest = entry.value().substr(0, 32).c_str();
    for (const game_logic::profile_data::KeyValue& entry : profile.key_value_storage().key_values())
        if (entry.key() == "profileServer" && !data)
            data = &entry.value();
    if (data)
        game::setProfile(data->data(), uint32_t(data->size()), digest.c_str());
}

// Builds the new base from a good answer, or passes the failure on. The request released the old
// base, so a failed or unreadable answer leaves the game without one.
void onStarBaseAnswer(GSProtocol::Response& response)
{
    // Cleared before anything else: the plain search further down and listeners of the events may
    // post a new base request, which is refused while this handle is valid.
    gRequestStarBaseHandle = GSProtocol::GS_HANDLE_INVALID;
    if (response.status == GSProtocol::sCompleted && response.data && response.dataSize > 0 &&
        gProfile->ParseFromArray(response.data, response.dataSize))
    {
        // The configs go in before the base is constructed, so the base is built on what the
        // server sent with it.
        applyProfileConfigs(*gProfile);
        gStarBase = new StarBase(*gProfile);
        // In attack mode the numbering starts again at 0.
        const uint32_t firstAction =
            gStarBase->getMode() == StarBase::modeAttack ? 0 : gProfile->star_base().next_action_number();
        const SimpleString<256> actions = actionsUrl();
        // No online ping while an attack's timer runs.
        const bool online = !gStarBase->getAttackInfo().getTimerEnabled();
        gameAPI::protocol::start(gStarBase->getMode(), online, actions.c_str(),
                                 int32_t(gProfile->actions_send_interval()), firstAction);
        if (gStarBase->getMode() == StarBase::modeOwn)
        {
            gAccountFlag = gProfile->is_marked_account();
            // A profile without a segment keeps the value known so far.
            if (gProfile->has_ads_segment())
                gAdsSegment = gProfile->ads_segment();
            // The profile can only raise the flag. A purchase made in this session is not taken
            // back by a profile that does not name a payer yet.
            if (gProfile->is_payer())
                gPurchasedInSession = true;
            GSProtocol::setClientAccountFlag(gAccountFlag);
            handStoredScriptProfile(*gProfile);
            if (!gStarBase->getTutorial().isActive())
                gdpr::onProfileLoaded(*gProfile);
        }
        // Forgotten only after an answer that could be parsed; after a failed request the id is
        // still there for the next try.
        gSourceAccountId.clear();
    }
    // From here on the profile is empty, so whatever needs its data has to stand above this line.
    gProfile->Clear();
    if (response.status == GSProtocol::sCompleted && gStarBase)
        event::fireEvent(EVENT_STAR_BASE_LOADED, gStarBase);
    else if (response.errorCode == 404 && !gSearchedWithoutSession)
        // The session the search carried is gone on the server: a plain search.
        requestStarBaseForAttack("", false, false, false);
    else
        event::fireEvent(EVENT_GAME_NETWORK_ERROR, &response);
}

// Start and finish share one handle, so the attack's own status tells which of them was answered.
// A failed answer, or a status that fits neither, is passed on as a network error.
void onAttackAnswer(GSProtocol::Response& response)
{
    gRequestAttackHandle = GSProtocol::GS_HANDLE_INVALID;
    if (response.status == GSProtocol::sCompleted && response.errorCode == 0 && gStarBase)
    {
        const int32_t status = gStarBase->getAttackInfo().getStatus();
        if (status == AttackInfo::sFinishing)
        {
            event::fireEvent(EVENT_MATCH_ANSWERED, &response);
            return;
        }
        if (status == AttackInfo::sGoingToBattle)
        {
            event::fireEvent(EVENT_BATTLE_START_CONFIRMED, nullptr);
            return;
        }
    }
    event::fireEvent(EVENT_GAME_NETWORK_ERROR, &response);
}

// The server's refusals of a name, as the results of event 135.
int32_t playerNameResultOf(int32_t errorCode)
{
    // Codes not listed give 3, the same result as an answer that names no player. For example,
    // 555405 becomes 2.
    switch (errorCode)
    {
    case 555400:
        return 1;
    case 555405:
        return 2;
    case 555406:
        return 4;
    default:
        return 3;
    }
}

void onSetPlayerNameAnswer(GSProtocol::Response& response)
{
    gRequestSetPlayerNameHandle = GSProtocol::GS_HANDLE_INVALID;
    std::string name;
    // Starts as a refusal: result 3 stays when the server accepts the request but its answer holds
    // no name.
    PlayerNameResult result{3, ""};
    if (response.status == GSProtocol::sCompleted && response.errorCode == 0)
    {
        name = readSetNameAnswer(plist::Elem(response.info));
        if (!name.empty())
            result.result = 0;
    }
    else
    {
        result.result = playerNameResultOf(response.errorCode);
    }
    // Points into the local string, so it is set after the string has its final value, and
    // listeners must copy it if they keep it.
    result.name = name.c_str();
    event::fireEvent(EVENT_PLAYER_NAME_CHANGE, &result);
}

// A game request of the base is being retried: the scripts hear of the
// connection's state once the game runs.
void onConnectionTrouble(const GSProtocol::ConnectionTrouble& trouble)
{
    // A request belongs to the base when its URL contains the base's path: one ending in
    // "star_base/owner/apply_actions" matches the own base. The empty path is ruled out first
    // because strstr finds an empty text in every URL.
    if (!trouble.url || gRequestBaseUrl.empty() || !strstr(trouble.url, gRequestBaseUrl.c_str()) || !game::isInited())
        return;
    luaZyr::callLuaProc(nullptr, "onInternetConnectionStateChanged", trouble.state);
}

// Event 136 tells of a player found: a failed answer or one without a
// player id found nobody.
void onSearchAnswer(GSProtocol::Response& response)
{
    gSearchStarBaseHandle = GSProtocol::GS_HANDLE_INVALID;
    const SearchAnswer answer = response.status == GSProtocol::sCompleted && response.errorCode == 0
                                    ? readSearchAnswer(plist::Elem(response.info))
                                    : SearchAnswer();
    if (answer.playerId.empty())
    {
        ZYR_LOG_WARNING("'%s' found no player (status %d, error %d)\n", kSearchPath, int(response.status),
                        int(response.errorCode));
        return;
    }
    // The result borrows the id from the local answer and is valid only while the event is being
    // fired. The cast is there because fireEvent takes a plain pointer; listeners are not meant to
    // write to it.
    const StarBaseSearchResult result{answer.playerId.c_str(), answer.online};
    event::fireEvent(EVENT_PLAYER_ONLINE, const_cast<StarBaseSearchResult*>(&result));
}

// The one entry for the three events registered in init. A finished request is handed to the
// handler whose handle it carries; requests of other modules match none and are ignored.
void onEvent(unsigned char id, void* data)
{
    if (id == EVENT_PURCHASE_FINISHED && data)
    {
        onItemPurchased(*static_cast<const purchase::PurchaseFinished*>(data));
        return;
    }
    if (id == EVENT_GS_REQUEST_SLOW && data)
    {
        onConnectionTrouble(*static_cast<const GSProtocol::ConnectionTrouble*>(data));
        return;
    }
    if (id != EVENT_GS_REQUEST_FINISHED || !data)
        return;
    auto* response = static_cast<GSProtocol::Response*>(data);
    // Idle handles hold the invalid value too, so an answer without a valid handle would be taken
    // for one of them.
    if (response->request == GSProtocol::GS_HANDLE_INVALID)
        return;
    if (response->request == gRequestStarBaseHandle)
        onStarBaseAnswer(*response);
    else if (response->request == gRequestSetPlayerNameHandle)
        onSetPlayerNameAnswer(*response);
    else if (response->request == gRequestAttackHandle)
        onAttackAnswer(*response);
    else if (response->request == gSearchStarBaseHandle)
        onSearchAnswer(*response);
}

// The common way to a new base. A refusal before the release leaves the current base untouched; a
// failure after it leaves none. Callers get false in both cases.
bool requestStarBaseImpl(const char* baseUrl, const char* action, gs_protocol::KeyValues& keys)
{
    if (!ZYR_CHECK(baseUrl && *baseUrl && action && *action))
        return false;
    ZYR_LOG_INFO("Request star base with action '%s/%s'\n", baseUrl, action);
    // One base request or player search at a time: the base request has a single handle, and the
    // post below would overwrite it.
    if (!ZYR_CHECK(!isStarBaseRequesting()))
        return false;
    // The extras of a watched video go with this request only once it is sure to be posted.
    if (gAfterVideoAd)
    {
        const uint8_t yes = 1;
        gs_protocol::addKeyValueBytes(keys, "after_video_ad", &yes, 1);
        gs_protocol::addKeyValue(keys, "match_type", gMatchTypeAfterVideo.c_str());
        // The extras are used up by this request; the next one goes without them unless another
        // video is reported.
        gAfterVideoAd = false;
        gMatchTypeAfterVideo.clear();
    }
    if (strcmp(baseUrl, kOwnerPath) == 0)
        VideoAds::addLastVideoToRequest(keys);
    // The current base is deleted here. Callers must have read everything they need from it into
    // the keys by now, and flags that describe the new request must be set after this function
    // returns, because the release clears them.
    releaseStarBase();
    // Assumes a request without a session; requestStarBaseForAttack corrects this after a post
    // that carried one.
    gSearchedWithoutSession = true;
    // Runs between two bases: the old one is gone and the next is not built before the answer
    // comes.
    config::processDownloaded(config::kAllConfigs);
    // Set before the answer can arrive, since onStarBaseAnswer derives the actions path from it.
    gRequestBaseUrl = baseUrl;
    SimpleString<512> path;
    path.format("%s/%s", baseUrl, action);
    gRequestStarBaseHandle = gameAPI::protocol::makeRequest(path.c_str(), keys, gGameAPIQueue);
    if (!ZYR_CHECK(gRequestStarBaseHandle != GSProtocol::GS_HANDLE_INVALID))
    {
        // The old base is gone already: the game must hear that no new one comes.
        event::fireEvent(EVENT_GAME_NETWORK_ERROR, nullptr);
        return false;
    }
    return true;
}
}  // namespace

void init()
{
    // A second init without a shutdown is refused, as it would leak the queue and the profile and
    // register the callbacks twice.
    if (!ZYR_CHECK(!gInited) || !ZYR_CHECK(gGameAPIQueue == GSProtocol::GS_QUEUE_INVALID))
        return;
    gGameAPIQueue = GSProtocol::createQueue(32, false, 45, 4, false);
    GSProtocol::setQueueSlowThreshold(gGameAPIQueue, 5);
    gStarBase = nullptr;
    // Must exist before the callbacks are registered, because the answer handler parses straight
    // into it.
    gProfile = new game_logic::profile_data::ProfileData();
    vary::QueueParams params;
    params.capacity = 4;
    params.minStep = 1.0f;
    params.maxStep = 1.0f;
    params.name = "VARY_GAME_API_QUEUE";
    vary::createQueue(game_queues::kGameAPI, params);
    // The same function serves three event ids; shutdown has to remove each of these
    // registrations.
    event::regCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    event::regCallback(EVENT_PURCHASE_FINISHED, onEvent);
    event::regCallback(EVENT_GS_REQUEST_SLOW, onEvent);
    gSourceAccountId.clear();
    gameAPI::protocol::init();
    gameAPI::accMigration::subscribe();
    coupons::init();
    ratings::init();
    strongestTop::init();
    recruiting::init();
    gInited = true;
}

void shutdown()
{
    if (!gInited)
        return;
    coupons::shutdown();
    gameAPI::accMigration::unsubscribe();
    gameAPI::protocol::shutdown();
    // Releases the current base while the callbacks are still registered. A base put aside by
    // keepStarBase is not touched here.
    releaseStarBase();
    GSProtocol::removeQueue(gGameAPIQueue);
    gGameAPIQueue = GSProtocol::GS_QUEUE_INVALID;
    vary::destroyQueue(game_queues::kGameAPI);
    event::unregCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    event::unregCallback(EVENT_PURCHASE_FINISHED, onEvent);
    event::unregCallback(EVENT_GS_REQUEST_SLOW, onEvent);
    // No answer will come through the removed queue, and a handle left valid would make
    // isStarBaseRequesting refuse requests after the next init.
    gRequestStarBaseHandle = GSProtocol::GS_HANDLE_INVALID;
    gRequestSetPlayerNameHandle = GSProtocol::GS_HANDLE_INVALID;
    gRequestAttackHandle = GSProtocol::GS_HANDLE_INVALID;
    gSearchStarBaseHandle = GSProtocol::GS_HANDLE_INVALID;
    gAddReinforcementSquad = false;
    gSpaceShuttleBuildId = -1;
    gSearchedWithoutSession = true;
    delete gProfile;
    gProfile = nullptr;
    // This is where the session ends for the payer flag; changes of base leave it alone.
    gPurchasedInSession = false;
    gAdsSegment = -1;
    ratings::shutdown();
    strongestTop::shutdown();
    recruiting::shutdown();
    gSourceAccountId.clear();
    gInited = false;
}

bool isInited()
{
    return gInited;
}

uint32_t getStarBaseGeneration()
{
    return gStarBaseGeneration;
}

StarBase* getStarBase()
{
    return gStarBase;
}

// Makes a ready-built base the current one and takes ownership of it. Unlike the answer to a
// request, it neither starts the action protocol nor fires the loaded event.
void installStarBase(std::unique_ptr<StarBase> base)
{
    if (gStarBase)
        releaseStarBase();
    gStarBase = base.release();
}

// For callers that cannot go on without a base; getStarBase is the one to use where null is a
// normal answer.
StarBase& getStarBaseRef()
{
    ZYR_FATAL_CHECK(gStarBase != nullptr);
    return *gStarBase;
}

GSProtocol::Queue* getGameAPIQueue()
{
    return gGameAPIQueue;
}

const char* getRequestBaseUrl()
{
    return gRequestBaseUrl.c_str();
}

// Counts the base request and the developer search. An unanswered name change or attack start does
// not block a new base request.
bool isStarBaseRequesting()
{
    return gRequestStarBaseHandle != GSProtocol::GS_HANDLE_INVALID ||
           gSearchStarBaseHandle != GSProtocol::GS_HANDLE_INVALID;
}

void setSourceAccountId(const char* accountId)
{
    gSourceAccountId = accountId ? accountId : "";
}

const char* getSourceAccountId()
{
    return gSourceAccountId.c_str();
}

bool getAccountFlag()
{
    return gAccountFlag;
}

bool hasPurchasedInSession()
{
    return gPurchasedInSession;
}

void setPurchasedInSession()
{
    gPurchasedInSession = true;
}

bool isRevengeRequest()
{
    return gRevenge;
}

void setAfterVideoAd()
{
    gAfterVideoAd = true;
}

int32_t getAdSegment()
{
    return gAdsSegment;
}

// Kept until a request goes out after setAfterVideoAd; without that call the match type is not
// sent.
void setTypeAfterVideoAdForRequestStarBase(const char* matchType)
{
    gMatchTypeAfterVideo = matchType ? matchType : "";
}

// Enters an own base by one of two ways. A kept base is put back at once, without the server, and
// the loaded event fires before this returns; otherwise a request is posted and the event comes
// with its answer. True covers both.
bool requestOwnStarBase(int32_t kind)
{
    if (gKeptStarBase && kind == btOwn)
    {
        // Checked before the bases are swapped, so that a late answer cannot replace the base just
        // put back.
        if (!ZYR_CHECK(!isStarBaseRequesting()))
            return false;
        if (gStarBase)
            releaseStarBase();
        gStarBase = gKeptStarBase;
        gKeptStarBase = nullptr;
        const SimpleString<256> actions = actionsUrl();
        // Goes on with the interval and the action number saved by keepStarBase, so the numbering
        // continues where the base left off instead of starting again.
        gameAPI::protocol::start(gStarBase->getMode(), !gStarBase->getAttackInfo().getTimerEnabled(), actions.c_str(),
                                 gKeptSendInterval, gKeptActionCounter);
        ZYR_LOG_INFO("The kept star base is entered again\n");
        event::fireEvent(EVENT_STAR_BASE_LOADED, gStarBase);
        return true;
    }
    // Another kind of base replaces the kept one.
    releaseKeptStarBase();
    AttackInfo::clearRememberedStarPort();
    config::setDirectory(kind == btEvent ? "event" : "");

    // Every config the server checks for us, with the MD5 of what we hold.
    gs_protocol::KeyValues configs;
    for (int32_t index = 0; index < config::getNum(); ++index)
        if (!config::isCheckForUpdate(uint32_t(index)))
            gs_protocol::addKeyValue(configs, config::getName(uint32_t(index)), config::getMD5(uint32_t(index)));
    gs_protocol::KeyValues keys;
    // The list travels as one nested message under "configs", so config names cannot clash with
    // the request's other keys.
    gs_protocol::addKeyValueMessage(keys, "configs", configs);
    // Only read here. The answer handler clears it, so a request that fails can be repeated with
    // the same id.
    if (!gSourceAccountId.empty())
        gs_protocol::addKeyValue(keys, "source_account_id", gSourceAccountId.c_str());

    // Kinds other than the editor and the event base use the ordinary owner path.
    const char* path = kind == btEditor ? kEditorPath : kind == btEvent ? kEventOwnerPath : kOwnerPath;
    return requestStarBaseImpl(path, "enter", keys);
}
// Takes the current own base out of play without deleting it, so that requestOwnStarBase can bring
// it back. A base kept earlier is deleted, as there is room for one.
void keepStarBase()
{
    if (!ZYR_CHECK_TEXT(gStarBase && gStarBase->getMode() == StarBase::modeOwn,
                        "gStarBase && gStarBase->getMode() == StarBase::modeOwn"))
        return;
    releaseKeptStarBase();
    if (gStarBase->isStarted())
        gStarBase->stop();
    // Read before releaseStarBase below, which stops the protocol these values come from.
    gKeptSendInterval = gameAPI::protocol::getSendIntervalMs();
    gKeptActionCounter = gameAPI::protocol::getActionCounter();
    gKeptStarBase = gStarBase;
    // With the pointer already null the release deletes nothing, yet still stops the protocol,
    // clears the attack flags and raises the generation. Listeners of the releasing event get null
    // here.
    gStarBase = nullptr;
    releaseStarBase();
}

StarBase* getKeptStarBase()
{
    return gKeptStarBase;
}

// Deletes quietly: the releasing event and the new generation already came when the base was put
// aside. Does nothing when no base is kept.
void releaseKeptStarBase()
{
    delete gKeptStarBase;
    gKeptStarBase = nullptr;
}

// The loaded base changes between its ordinary and its space side without a new request, so the
// path that later requests and actions build on is switched by hand.
void onBaseKindToggled()
{
    const bool space = gStarBase && gStarBase->isSpaceBase();
    gRequestBaseUrl = space ? kSpaceOwnerPath : kOwnerPath;
    // The protocol got its address when it started and has to be told of the new one before the
    // next action, including the one sent below.
    gameAPI::protocol::setActionsUrl(actionsUrl().c_str());
    if (space)
        gameAPI::protocol::sendStarBaseAction(gameAPI::protocol::sbaTrackEnter);
}

// Returns an empty name, after reporting it, when the answer lacks one; onSetPlayerNameAnswer
// turns that into result 3.
std::string readSetNameAnswer(plist::Elem info)
{
    // The answer is a property-list dictionary.
    std::string name = plist::getString(plist::getElem(info, "player_name"), "");
    if (name.empty())
    {
        ZYR_LOG_WARNING("The set_name answer names no player_name\n");
        ZYR_REPORT("!\"wtf?\"");
    }
    return name;
}

// Missing entries read as an empty id and offline. The caller takes an empty id to mean that
// nobody was found.
SearchAnswer readSearchAnswer(plist::Elem info)
{
    return SearchAnswer{plist::getString(plist::getElem(info, "player_id"), ""),
                        plist::getBool(plist::getElem(info, "player_online"), false)};
}
}  // namespace gameAPI::profile

namespace gameAPI::profile
{
// Posts "set_name" under the path of the loaded base, so the name belongs to the base the player
// is in. The return value only says that the request was posted; the server's verdict arrives as
// the name-change event.
bool requestToSetupPlayerName(const char* playerName, bool setToZero)
{
    if (!ZYR_CHECK_TEXT(gStarBase && gStarBase->canChange() && playerName && *playerName,
                        "gStarBase && gStarBase->canChange() && playerName && *playerName"))
        return false;
    if (!ZYR_CHECK_TEXT(!gRequestBaseUrl.empty() && !isStarBaseRequesting(),
                        "!gRequestBaseUrl.empty() && !isStarBaseRequesting()"))
        return false;
    ZYR_LOG_INFO("Request for set player name '%s' with action '%s'\n", playerName, gRequestBaseUrl.c_str());
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "name", playerName);
    // Sent as the words "true" and "false", unlike the one-byte flags of the attack requests.
    gs_protocol::addKeyValue(keys, "set_to_zero", setToZero ? "true" : "false");
    SimpleString<512> path;
    path.format("%s/set_name", gRequestBaseUrl.c_str());
    gRequestSetPlayerNameHandle = gameAPI::protocol::makeRequest(path.c_str(), keys, gGameAPIQueue);
    return ZYR_CHECK_TEXT(gRequestSetPlayerNameHandle != GSProtocol::GS_HANDLE_INVALID,
                          "gRequestSetPlayerNameHandle != GS_HANDLE_INVALID");
}
}  // namespace gameAPI::profile

namespace gameAPI::profile
{
namespace
{
const uint8_t kYes = 1;

bool requestGuest(const char* path, const char* playerId)
{
    if (!ZYR_CHECK_TEXT(playerId && *playerId, "playerId && *playerId"))
        return false;
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "player_id", playerId);
    return requestStarBaseImpl(path, "enter", keys);
}

// Sends the four bytes of the number as they lie in memory, not its digits; the receiver must read
// the key as a binary int32.
void addInt32(gs_protocol::KeyValues& keys, const char* key, int32_t value)
{
    gs_protocol::addKeyValueBytes(keys, key, &value, sizeof(value));
}
}  // namespace

bool requestGuestStarBase(const char* playerId)
{
    return requestGuest(kGuestPath, playerId);
}

bool requestGuestSpaceStarBase(const char* playerId)
{
    return requestGuest(kSpaceGuestPath, playerId);
}

// Three requests in one: with a player id a preview of that base, without one a search that
// carries on the current attack's query session, or a plain search when there is no valid attack
// to carry on.
bool requestStarBaseForAttack(const char* playerId, bool afterDownloadContent, bool addReinforcementSquad, bool isEvent)
{
    gs_protocol::KeyValues keys;
    const bool preview = playerId && *playerId;
    bool sentSession = false;
    if (preview)
    {
        gs_protocol::addKeyValue(keys, "player_id", playerId);
    }
    else if (gStarBase && gStarBase->getAttackInfo().isValid())
    {
        // Has to be read here, because requestStarBaseImpl deletes the base that holds the
        // session.
        gs_protocol::addKeyValue(keys, "query_session", gStarBase->getAttackInfo().getQuerySession());
        sentSession = true;
    }
    if (addReinforcementSquad)
        gs_protocol::addKeyValueBytes(keys, "add_reinforcment_squad", &kYes, 1);
    if (afterDownloadContent)
        gs_protocol::addKeyValueBytes(keys, "after_download_content", &kYes, 1);
    // Kept for requestAttackStart, which sends the choice again. A release does not clear it, so
    // it may be set before the post.
    gAddReinforcementSquad = addReinforcementSquad;
    const bool posted =
        requestStarBaseImpl(isEvent ? kEventAttackPath : kAttackPath, preview ? "preview" : "search", keys);
    // Set after the post, which resets the flag to true. If the server then answers 404,
    // onStarBaseAnswer repeats the search without a session; that repeat leaves the flag true, so
    // a second 404 is passed on as an error instead of looping.
    if (posted && sentSession)
        gSearchedWithoutSession = false;
    return posted;
}

bool requestSpaceStarBaseForAttack(const char* playerId, int32_t shuttleBuildId)
{
    if (!playerId || !*playerId)
    {
        ZYR_REPORT("!\"Invalid player id for attack to space star base!\"");
        return false;
    }
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "player_id", playerId);
    addInt32(keys, "space_shuttle_build_id", shuttleBuildId);
    // requestAttackStart sends it in place of a star port and then forgets it.
    gSpaceShuttleBuildId = shuttleBuildId;
    return requestStarBaseImpl(kSpaceAttackPath, "preview", keys);
}

bool requestStarBaseForReplay(const char* matchId, bool isEvent, bool isSpace)
{
    if (!ZYR_CHECK_TEXT(matchId && *matchId, "matchId && *matchId"))
        return false;
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "match_id", matchId);
    // The event path wins when both flags are set.
    return requestStarBaseImpl(isEvent ? kEventAttackPath : (isSpace ? kSpaceAttackPath : kAttackPath), "replay", keys);
}

bool requestStarBaseForRevenge(int32_t starPortUID)
{
    // The star port is checked but not sent with the preview; the attack's start names the one to
    // use.
    if (!ZYR_CHECK_TEXT(starPortUID > 0, "starPortUID > 0"))
        return false;
    gs_protocol::KeyValues keys;
    if (!requestStarBaseImpl(kRevengePath, "preview", keys))
        return false;
    // Set after the post because the release inside it clears the flag. It makes the attack start
    // leave out the player id.
    gRevenge = true;
    return true;
}

namespace
{
gs_protocol::KeyValues eventBaseKeys(int32_t starBaseId, int32_t starPortBuildId)
{
    gs_protocol::KeyValues keys;
    addInt32(keys, "star_port_build_id", starPortBuildId);
    // A negative id means that no particular base was chosen, and the key is left out.
    if (starBaseId >= 0)
        addInt32(keys, "star_base_id", starBaseId);
    return keys;
}
}  // namespace

bool requestStarBaseForWarAttack(int32_t starBaseId, int32_t starPortBuildId)
{
    gs_protocol::KeyValues keys = eventBaseKeys(starBaseId, starPortBuildId);
    const bool posted = requestStarBaseImpl(kWarAttackPath, "preview", keys);
    // Set whatever the post gave: the release before it cleared them.
    gWarAttack = true;
    CorporateWars::setWarAttackPreview(true);
    return posted;
}

bool requestStarBaseForMassacreAttack(int32_t starBaseId, int32_t starPortBuildId, bool isCorporation)
{
    gs_protocol::KeyValues keys = eventBaseKeys(starBaseId, starPortBuildId);
    const bool posted =
        requestStarBaseImpl(isCorporation ? kCorpMassacreAttackPath : kMassacreAttackPath, "preview", keys);
    (isCorporation ? gCorpMassacreAttack : gMassacreAttack) = true;
    // Follows the post for the same reason as in the war attack: the release inside it has just
    // switched the preview off.
    BaseMassacre::setMassacreAttackPreview(true);
    return posted;
}

namespace
{
const char* pvpAttackPath(bool isTournament, bool isStrongestTop)
{
    return isTournament     ? "proto_gs_api/pvp_duel_tournament_attack"
           : isStrongestTop ? "proto_gs_api/strongest_top_attack"
                            : "proto_gs_api/pvp_duel_attack";
}
}  // namespace

bool requestStarBaseForPVPAttack(bool isTournament, bool isStrongestTop)
{
    gs_protocol::KeyValues keys;
    return requestStarBaseImpl(pvpAttackPath(isTournament, isStrongestTop), "preview", keys);
}

bool requestStarBaseForPVPReplay(bool isTournament, bool isStrongestTop, const char* matchId)
{
    if (!ZYR_CHECK_TEXT(matchId && *matchId, "matchId && *matchId"))
        return false;
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "match_id", matchId);
    return requestStarBaseImpl(pvpAttackPath(isTournament, isStrongestTop), "replay", keys);
}

bool requestStarBaseForTutorialAttack(const char* missionId)
{
    gs_protocol::KeyValues keys;
    // A null mission id is sent as an empty one, not refused.
    gs_protocol::addKeyValue(keys, "company_mission_id", missionId ? missionId : "");
    return requestStarBaseImpl(kTutorialAttackPath, "preview", keys);
}

bool requestStarBaseForDefense()
{
    gs_protocol::KeyValues keys;
    return requestStarBaseImpl(kDefensePath, "preview", keys);
}

bool requestDevStarBaseForDefense(const char* playerId, uint32_t difficulty)
{
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "player_id", playerId ? playerId : "");
    addInt32(keys, "difficulty", int32_t(difficulty));
    return requestStarBaseImpl(kDefensePath, "select_starbase", keys);
}

bool requestMission(const char* missionName)
{
    if (!ZYR_CHECK_TEXT(missionName && *missionName, "missionName && *missionName"))
        return false;
    gs_protocol::KeyValues keys;
    // The mission's name travels under "player_id", as the company path treats a mission as a
    // player's base.
    gs_protocol::addKeyValue(keys, "player_id", missionName);
    return requestStarBaseImpl(kMissionPath, "preview", keys);
}

// Asks the server to begin the battle on the base already loaded. The keys depend on how that base
// was requested, which is read from the remembered path and from the flags set after the post. The
// answer is handled in onAttackAnswer.
bool requestAttackStart(int32_t starPortUID)
{
    if (!ZYR_CHECK_TEXT(gStarBase && *gStarBase->getPlayerId(), "gStarBase && *gStarBase->getPlayerId()"))
        return false;
    if (!ZYR_CHECK_TEXT(!gRequestBaseUrl.empty() && !isStarBaseRequesting(),
                        "!gRequestBaseUrl.empty() && !isStarBaseRequesting()"))
        return false;
    gs_protocol::KeyValues keys;
    // On a tutorial base the loaded player id is the mission's id and goes out under the mission
    // key. Revenge, war and massacre attacks send no player id at all.
    if (strcmp(gRequestBaseUrl.c_str(), kTutorialAttackPath) == 0)
        gs_protocol::addKeyValue(keys, "company_mission_id", gStarBase->getPlayerId());
    else if (!gRevenge && !gWarAttack && !gCorpMassacreAttack && !gMassacreAttack)
        gs_protocol::addKeyValue(keys, "player_id", gStarBase->getPlayerId());
    // The three flags exclude each other, since each request clears them before setting its own.
    // The base is named by the one selected in that event.
    if (gWarAttack)
        addInt32(keys, "star_base_id", getCorporateWars(*gStarBase).selectedBase());
    else if (gCorpMassacreAttack)
        addInt32(keys, "star_base_id", getCorpMassacre(*gStarBase).selectedBase());
    else if (gMassacreAttack)
        addInt32(keys, "star_base_id", getPlayerMassacre(*gStarBase).selectedBase());
    if (gAddReinforcementSquad)
        gs_protocol::addKeyValueBytes(keys, "add_reinforcment_squad", &kYes, 1);
    // A developer attack brings its debug group in place of a star port.
    const char* base = gRequestBaseUrl.c_str();
    // With debug group 7 and star port 3, the developer star-base path sends 7 as the star port.
    // The developer company path keeps 3 there and sends 7 under its own key below.
    int32_t usedStarPort = starPortUID;
    if (gAttackUnitGroup > 0 && (strcmp(base, kDevAttackPath) == 0 || strcmp(base, kDevSpaceAttackPath) == 0 ||
                                 strcmp(base, kDevCorpMassacreAttackPath) == 0))
        usedStarPort = gAttackUnitGroup;
    if (strcmp(base, kDevCompanyAttackPath) == 0)
        addInt32(keys, "attack_unit_group_id", gAttackUnitGroup);
    // An ordinary space attack starts from a shuttle, so the shuttle's build id replaces the star
    // port key.
    if (strcmp(gRequestBaseUrl.c_str(), kSpaceAttackPath) == 0)
        addInt32(keys, "space_shuttle_build_id", gSpaceShuttleBuildId);
    else
        addInt32(keys, "star_port_build_id", usedStarPort);
    const uint64_t strength = gStarBase->getPower().getPower("");
    // Sent as the eight raw bytes of the number, so its type must stay 64 bits wide.
    gs_protocol::addKeyValueBytes(keys, "defender_star_base_strength", &strength, sizeof(strength));
    // Used up by this start, even if the post below fails.
    gSpaceShuttleBuildId = -1;
    SimpleString<512> path;
    path.format("%s/enter", gRequestBaseUrl.c_str());
    ZYR_LOG_INFO("Request for attack start with action '%s'\n", path.c_str());
    gRequestAttackHandle = gameAPI::protocol::makeRequest(path.c_str(), keys, gGameAPIQueue);
    return ZYR_CHECK_TEXT(gRequestAttackHandle != GSProtocol::GS_HANDLE_INVALID,
                          "gRequestAttackHandle != GS_HANDLE_INVALID");
}

// Sends the result of a battle. The attack must already be in its finishing state, because
// onAttackAnswer uses the same state to tell this answer from that of a start. Texts that are null
// or empty are left out.
bool requestAttackFinish(bool sukaFlag, const char* stats, const char* savedUnits, const char* endReason,
                         int32_t battleTime)
{
    if (!ZYR_CHECK_TEXT(gStarBase && gStarBase->getAttackInfo().getStatus() == AttackInfo::sFinishing,
                        "gStarBase && gStarBase->getAttackInfo().getStatus() == AttackInfo::sFinishing"))
        return false;
    if (!ZYR_CHECK_TEXT(!gRequestBaseUrl.empty() && !isStarBaseRequesting(),
                        "!gRequestBaseUrl.empty() && !isStarBaseRequesting()"))
        return false;
    SimpleString<512> path;
    path.format("%s/finish", gRequestBaseUrl.c_str());
    ZYR_LOG_INFO("Request for attack finish with action '%s' (%d)\n", path.c_str(), int32_t(sukaFlag));
    gs_protocol::KeyValues keys;
    if (sukaFlag)
        gs_protocol::addKeyValueBytes(keys, "suka", &kYes, 1);
    // Script texts travel as values, never as formats.
    if (stats && *stats)
        gs_protocol::addKeyValue(keys, "stats", stats);
    // Only -1 means that no time was given; a time of 0 is sent.
    if (battleTime != -1)
        addInt32(keys, "battle_time", battleTime);
    if (savedUnits && *savedUnits)
        gs_protocol::addKeyValue(keys, "saved_units", savedUnits);
    if (endReason && *endReason)
        gs_protocol::addKeyValue(keys, "end_reason", endReason);
    gRequestAttackHandle = gameAPI::protocol::makeRequest(path.c_str(), keys, gGameAPIQueue);
    return ZYR_CHECK_TEXT(gRequestAttackHandle != GSProtocol::GS_HANDLE_INVALID,
                          "gRequestAttackHandle != GS_HANDLE_INVALID");
}

// Opens a base through the developer paths. The rights are checked, and the player id is added,
// only while the loaded base is the player's own; from another base the request goes out without
// an id.
bool devRequestStarBase(const char* playerId, bool isEvent, bool isSpace)
{
    if (!ZYR_CHECK_TEXT(gStarBase, "gStarBase"))
        return false;
    gs_protocol::KeyValues keys;
    if (gStarBase->isItMyBase())
    {
        // No id, or the player's own id, counts as the own base and needs only the first of the
        // two rights.
        const bool other = playerId && *playerId && strcmp(playerId, gStarBase->getPlayerId()) != 0;
        if (!gStarBase->canManageOwnStarBase() || (other && !gStarBase->canManageOtherStarBase()))
        {
            platform::showMessageBox("error", "You have not permission for this action!", root::restartGame);
            return false;
        }
        if (playerId && *playerId)
            gs_protocol::addKeyValue(keys, "player_id", playerId);
    }
    const char* path = isEvent   ? "proto_gs_api/star_base/event_developer"
                       : isSpace ? "proto_gs_api/space_star_base/developer"
                                 : "proto_gs_api/star_base/developer";
    return requestStarBaseImpl(path, "enter", keys);
}

bool devRequestMission(const char* playerId, bool isSpace)
{
    if (!ZYR_CHECK_TEXT(playerId && *playerId, "playerId && *playerId") || !ZYR_CHECK_TEXT(gStarBase, "gStarBase"))
        return false;
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "player_id", playerId);
    return requestStarBaseImpl(isSpace ? "proto_gs_api/space_company/developer" : "proto_gs_api/company/developer",
                               "enter", keys);
}

bool devRequestStarBaseForAttack(const char* playerId, int32_t groupIndex, int32_t kind)
{
    if (!ZYR_CHECK_TEXT(gStarBase, "gStarBase"))
        return false;
    // Turns the index into the group's id while the base is still there. An unknown group ends the
    // call before anything is released.
    const int32_t groupId = gStarBase->getDevAttackGroup(groupIndex);
    if (groupId < 0)
        return false;
    gs_protocol::KeyValues keys;
    const char* path = kDevAttackPath;
    const bool preview = playerId && *playerId;
    if (preview)
    {
        gs_protocol::addKeyValue(keys, "player_id", playerId);
        // The kind matters only together with a player id; a search stays on the plain developer
        // path. Kinds 14 and 16 also send the group under "attack_unit_group_id", and an unlisted
        // kind keeps the default path.
        switch (kind)
        {
        case 14:
            path = kDevCompanyAttackPath;
            addInt32(keys, "attack_unit_group_id", groupId);
            break;
        case 15:
            path = kDevSpaceAttackPath;
            break;
        case 16:
            path = kDevSpaceCompanyAttackPath;
            addInt32(keys, "attack_unit_group_id", groupId);
            break;
        case 17:
            path = kDevCorpMassacreAttackPath;
            break;
        default:
            break;
        }
        // The first-launch and epic bases live on the company path whatever
        // the kind; the keys stay those of the kind asked for.
        if (strstr(playerId, "FirstLaunch") || strstr(playerId, "EpicBase"))
            path = kDevCompanyAttackPath;
    }
    else if (gStarBase->getAttackInfo().isValid())
    {
        gs_protocol::addKeyValue(keys, "query_session", gStarBase->getAttackInfo().getQuerySession());
    }
    // The debug group stands in the star port's place here as well, for previews and searches
    // alike.
    addInt32(keys, "star_port_build_id", groupId);
    if (!requestStarBaseImpl(path, preview ? "preview" : "search", keys))
        return false;
    // Set after the post, because the release inside it puts the group back to -1.
    // requestAttackStart reads it when the battle begins.
    gAttackUnitGroup = groupId;
    return true;
}

// Looks up a player for the developer tools. The current base stays loaded, but base requests are
// refused until the answer comes; a player found is told through the player-online event, and a
// failed search only leaves a log line.
bool searchStarBase(int32_t searchType, const char* value, const char* playerName)
{
    if (!ZYR_CHECK_TEXT(!isStarBaseRequesting(), "!isStarBaseRequesting()") ||
        !ZYR_CHECK_TEXT(searchType >= 0 && searchType < numStarBaseSearchParams,
                        "searchType < numStarBaseSearchParams"))
        return false;
    // Indexed by searchType, so the order of the keys must follow the search parameters' enum.
    static const char* const kKeys[numStarBaseSearchParams] = {"game_center_id", "email", "fb_id", "player_name"};
    // A name search takes its text from playerName and ignores value; the other types do the
    // reverse.
    const char* text = searchType == sbspPlayerName ? playerName : value;
    if (!text || !*text)
        return false;
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, kKeys[searchType], text);
    gSearchStarBaseHandle = gameAPI::protocol::makeRequest(kSearchPath, keys, gGameAPIQueue);
    return ZYR_CHECK_TEXT(gSearchStarBaseHandle != GSProtocol::GS_HANDLE_INVALID,
                          "gSearchStarBaseHandle != GS_HANDLE_INVALID");
}
}  // namespace gameAPI::profile
