#include "gameAPI/profile/profile.h"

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
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/ScriptProfiles.h"
#include "network/protocol/KeyValues.h"
#include "tools/game_tools/GameTools.h"

#include "gs_protocol.pb.h"
#include "profile_data.pb.h"

#include <memory>

namespace gameAPI::profile
{
namespace
{
constexpr const char* kOwnerPath = "proto_gs_api/star_base/owner";
constexpr const char* kEditorPath = "proto_gs_api/star_base/editor";
constexpr const char* kEventOwnerPath = "proto_gs_api/star_base/event_owner";

bool gInited = false;
GSProtocol::Queue* gGameAPIQueue = GSProtocol::GS_QUEUE_INVALID;
StarBase* gStarBase = nullptr;  // owned
GSProtocol::Handle gRequestStarBaseHandle = GSProtocol::GS_HANDLE_INVALID;
GSProtocol::Handle gRequestSetPlayerNameHandle = GSProtocol::GS_HANDLE_INVALID;
SimpleString<256> gRequestBaseUrl;
// Parsed into for every star-base answer and cleared after it.
game_logic::profile_data::ProfileData* gProfile = nullptr;
bool gRevenge = false;
bool gAfterVideoAd = false;
bool gAccountFlag = false;
bool gPurchasedInSession = false;  // kept over bases until shutdown
SimpleString<64> gMatchTypeAfterVideo;
uint32_t gStarBaseGeneration = 1;  // counts the bases released

void releaseStarBase()
{
    event::fireEvent(EVENT_STAR_BASE_RELEASING, gStarBase);
    delete gStarBase;
    gStarBase = nullptr;
    ++gStarBaseGeneration;
    gameAPI::protocol::stop();
    gRevenge = false;
    // A preview that follows is an ordinary one until its request says otherwise.
    gameAPI::CorporateWars::setWarAttackPreview(false);
    gameAPI::BaseMassacre::setMassacreAttackPreview(false);
    gRequestSetPlayerNameHandle = GSProtocol::GS_HANDLE_INVALID;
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
        plist::Element* e = game_tools::loadPlistFromBuffer(entry.data().data(), uint32_t(entry.data().size()),
                                                            nullptr, context, __FILE__, __LINE__);
        if (!ZYR_CHECK(e))
            continue;
        config::MD5Text md5;
        md5 = entry.md5().substr(0, 32).c_str();
        if (!config::setConfig(uint32_t(index), e, md5))
        {
            ZYR_REPORT("!\"Something went wrong...\"");
            plist::destroyElement(e);
        }
    }
}

// The scripts' server profile as the server keeps it for the own base: its
// digest (at most 32 characters) and then its bytes.
void handStoredScriptProfile(const game_logic::profile_data::ProfileData& profile)
{
    const std::string* data = nullptr;
    SimpleString<33> digest;
    for (const game_logic::profile_data::KeyValue& entry : profile.key_value_storage().key_values())
        if (entry.key() == "profileServerMD5")
            digest = entry.value().substr(0, 32).c_str();
    for (const game_logic::profile_data::KeyValue& entry : profile.key_value_storage().key_values())
        if (entry.key() == "profileServer" && !data)
            data = &entry.value();
    if (data)
        game::setProfile(data->data(), uint32_t(data->size()), digest.c_str());
}

void onStarBaseAnswer(GSProtocol::Response& response)
{
    gRequestStarBaseHandle = GSProtocol::GS_HANDLE_INVALID;
    if (response.status == GSProtocol::sCompleted && response.data && response.dataSize > 0 &&
        gProfile->ParseFromArray(response.data, response.dataSize))
    {
        applyProfileConfigs(*gProfile);
        gStarBase = new StarBase(*gProfile);
        // In attack mode the numbering starts again at 0.
        const uint32_t firstAction =
            gStarBase->getMode() == StarBase::modeAttack ? 0 : gProfile->star_base().next_action_number();
        SimpleString<256> actionsUrl;
        actionsUrl.format("%s/apply_actions", gRequestBaseUrl.c_str());
        gameAPI::protocol::start(gStarBase->getMode(), true, actionsUrl.c_str(),
                                 int32_t(gProfile->actions_send_interval()), firstAction);
        if (gStarBase->getMode() == StarBase::modeOwn)
        {
            gAccountFlag = gProfile->is_marked_account();
            if (gProfile->is_payer())
                gPurchasedInSession = true;
            GSProtocol::setClientAccountFlag(gAccountFlag);
            handStoredScriptProfile(*gProfile);
        }
    }
    gProfile->Clear();
    if (response.status == GSProtocol::sCompleted && gStarBase)
        event::fireEvent(EVENT_STAR_BASE_LOADED, gStarBase);
    else
        event::fireEvent(EVENT_GAME_NETWORK_ERROR, &response);
}

// The server's refusals of a name, as the results of event 135.
int32_t playerNameResultOf(int32_t errorCode)
{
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
    PlayerNameResult result{3, ""};
    if (response.status == GSProtocol::sCompleted && response.errorCode == 0)
    {
        // The answer is a property-list dictionary.
        name = plist::getString(plist::getElem(response.info, "player_name"), "");
        if (name.empty())
        {
            ZYR_LOG_WARNING("The set_name answer names no player_name\n");
            ZYR_REPORT("!\"wtf?\"");
        }
        else
        {
            result.result = 0;
        }
    }
    else
    {
        result.result = playerNameResultOf(response.errorCode);
    }
    result.name = name.c_str();
    event::fireEvent(EVENT_PLAYER_NAME_CHANGE, &result);
}

void onEvent(unsigned char id, void* data)
{
    if (id != EVENT_GS_REQUEST_FINISHED || !data)
        return;
    auto* response = static_cast<GSProtocol::Response*>(data);
    if (response->request == GSProtocol::GS_HANDLE_INVALID)
        return;
    if (response->request == gRequestStarBaseHandle)
        onStarBaseAnswer(*response);
    else if (response->request == gRequestSetPlayerNameHandle)
        onSetPlayerNameAnswer(*response);
}

bool requestStarBaseImpl(const char* baseUrl, const char* action, gs_protocol::KeyValues& keys)
{
    if (!ZYR_CHECK(baseUrl && *baseUrl && action && *action))
        return false;
    ZYR_LOG_INFO("Request star base with action '%s/%s'\n", baseUrl, action);
    if (!ZYR_CHECK(!isStarBaseRequesting()))
        return false;
    // The extras of a watched video go with this request only once it is sure to be posted.
    if (gAfterVideoAd)
    {
        const uint8_t yes = 1;
        gs_protocol::addKeyValueBytes(keys, "after_video_ad", &yes, 1);
        gs_protocol::addKeyValue(keys, "match_type", gMatchTypeAfterVideo.c_str());
        gAfterVideoAd = false;
        gMatchTypeAfterVideo.clear();
    }
    releaseStarBase();
    config::processDownloaded(config::kAllConfigs);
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
    if (!ZYR_CHECK(!gInited) || !ZYR_CHECK(gGameAPIQueue == GSProtocol::GS_QUEUE_INVALID))
        return;
    gGameAPIQueue = GSProtocol::createQueue(32, false, 45, 4, false);
    GSProtocol::setQueueSlowThreshold(gGameAPIQueue, 5);
    gStarBase = nullptr;
    gProfile = new game_logic::profile_data::ProfileData();
    vary::QueueParams params;
    params.capacity = 4;
    params.minStep = 1.0f;
    params.maxStep = 1.0f;
    params.name = "VARY_GAME_API_QUEUE";
    vary::createQueue(game_queues::kGameAPI, params);
    event::regCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    gameAPI::protocol::init();
    gInited = true;
}

void shutdown()
{
    if (!gInited)
        return;
    gameAPI::protocol::shutdown();
    releaseStarBase();
    GSProtocol::removeQueue(gGameAPIQueue);
    gGameAPIQueue = GSProtocol::GS_QUEUE_INVALID;
    vary::destroyQueue(game_queues::kGameAPI);
    event::unregCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    gRequestStarBaseHandle = GSProtocol::GS_HANDLE_INVALID;
    gRequestSetPlayerNameHandle = GSProtocol::GS_HANDLE_INVALID;
    delete gProfile;
    gProfile = nullptr;
    gPurchasedInSession = false;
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

bool isStarBaseRequesting()
{
    return gRequestStarBaseHandle != GSProtocol::GS_HANDLE_INVALID;
}

bool getAccountFlag()
{
    return gAccountFlag;
}

bool hasPurchasedInSession()
{
    return gPurchasedInSession;
}

bool isRevengeRequest()
{
    return gRevenge;
}

void setAfterVideoAd()
{
    gAfterVideoAd = true;
}

void setTypeAfterVideoAdForRequestStarBase(const char* matchType)
{
    gMatchTypeAfterVideo = matchType ? matchType : "";
}

bool requestOwnStarBase(int32_t kind)
{
    config::setDirectory(kind == btEvent ? "event" : "");

    // Every config the server checks for us, with the MD5 of what we hold.
    gs_protocol::KeyValues configs;
    for (int32_t index = 0; index < config::getNum(); ++index)
        if (!config::isCheckForUpdate(uint32_t(index)))
            gs_protocol::addKeyValue(configs, config::getName(uint32_t(index)), config::getMD5(uint32_t(index)));
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValueMessage(keys, "configs", configs);

    const char* path = kind == btEditor ? kEditorPath : kind == btEvent ? kEventOwnerPath : kOwnerPath;
    return requestStarBaseImpl(path, "enter", keys);
}
}  // namespace gameAPI::profile

namespace gameAPI::profile
{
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
    gs_protocol::addKeyValue(keys, "set_to_zero", setToZero ? "true" : "false");
    SimpleString<512> path;
    path.format("%s/set_name", gRequestBaseUrl.c_str());
    gRequestSetPlayerNameHandle = gameAPI::protocol::makeRequest(path.c_str(), keys, gGameAPIQueue);
    return ZYR_CHECK_TEXT(gRequestSetPlayerNameHandle != GSProtocol::GS_HANDLE_INVALID,
                          "gRequestSetPlayerNameHandle != GS_HANDLE_INVALID");
}
}  // namespace gameAPI::profile
