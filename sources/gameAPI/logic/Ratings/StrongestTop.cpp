#include "gameAPI/logic/Ratings/StrongestTop.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "gameAPI/logic/PlayerRewards/PlayerReward.h"
#include "gameAPI/logic/Ratings/RatingRecords.h"
#include "gameAPI/logic/Ratings/ScriptDictionary.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameAPI/protocol/RequestHandles.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/protocol/KeyValues.h"

#include "gs_protocol.pb.h"
#include "strongest_top.pb.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace gameAPI::strongestTop
{
namespace
{
constexpr const char* kListPath = "/proto_gs_api/strongest_top/list";
constexpr const char* kDuelStatePath = "/proto_gs_api/strongest_top/get_state";

struct TopList
{
    std::vector<PlayerRatingsInfo> players;
    int32_t myIndex = -1;  // the own player's entry
    ScriptDictionary dict;
};

struct DuelStateRecord
{
    int32_t status = StrongestTop::dsInvalid;
    int64_t finishTimestamp = 0;  // server seconds
    int64_t cooldownTimestamp = 0;
    std::vector<StrongestTopPlayerInfo> players;
    ScriptDictionary dict;
};

bool gInited = false;
GSProtocol::Handle gListRequestHandle = GSProtocol::GS_HANDLE_INVALID;
GSProtocol::Handle gDuelStateRequestHandle = GSProtocol::GS_HANDLE_INVALID;
TopList gList;
DuelStateRecord gDuel;
std::map<int32_t, int32_t> gRewardCredits;  // place threshold -> credits

PlayerReward& reward()
{
    static PlayerReward sReward;
    return sReward;
}

GameAPIEventHandler* handler()
{
    StarBase* base = profile::getStarBase();
    return base ? base->getEventHandler() : nullptr;
}

using requests::cancel;

void send(GSProtocol::Handle& handle, const char* path, const char* check, const char* errorLine)
{
    cancel(handle);
    protocol::sendActionsForced(false);
    handle = GSProtocol::makeRequest(path, gs_protocol::KeyValues(), profile::getGameAPIQueue());
    if (handle == GSProtocol::GS_HANDLE_INVALID)
    {
        ZYR_CHECK_TEXT(false, check);
        ZYR_LOG_ERROR("%s", errorLine);
    }
}

void loadDuel(const game_logic::strongest_top::StrongestTopDuelStateInfo& message)
{
    gDuel.status = int32_t(message.status());
    gDuel.finishTimestamp = int64_t(message.finish_timestamp());
    gDuel.cooldownTimestamp = int64_t(message.cooldown_timestamp());
    gDuel.players.resize(size_t(message.players_size()));
    for (int32_t i = 0; i < message.players_size(); ++i)
        gDuel.players[size_t(i)].load(message.players(i));
}

void onEvent(unsigned char id, void* data)
{
    if (id == EVENT_STAR_BASE_RELEASING)
    {
        cancel(gListRequestHandle);
        cancel(gDuelStateRequestHandle);
        return;
    }
    if (id != EVENT_GS_REQUEST_FINISHED || !data)
        return;
    const auto& response = *static_cast<const GSProtocol::Response*>(data);
    if (response.request == GSProtocol::GS_HANDLE_INVALID)
        return;
    if (response.request == gListRequestHandle)
    {
        gListRequestHandle = GSProtocol::GS_HANDLE_INVALID;
        if (response.status != GSProtocol::sCompleted)
            ZYR_LOG_INFO("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is "
                         "gListRequestHandle.\n");
        else if (!loadListAnswer(response.data, response.dataSize))
            ZYR_LOG_WARNING("strongestTop: the list answer does not parse\n");
        else if (GameAPIEventHandler* h = handler())
            h->onStrongestTopListResponse();
    }
    else if (response.request == gDuelStateRequestHandle)
    {
        gDuelStateRequestHandle = GSProtocol::GS_HANDLE_INVALID;
        if (response.status != GSProtocol::sCompleted)
            ZYR_LOG_INFO("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is "
                         "gDuelStateRequestHandle.\n");
        else if (!loadDuelStateAnswer(response.data, response.dataSize))
            ZYR_LOG_WARNING("strongestTop: the duel-state answer does not parse\n");
        else if (GameAPIEventHandler* h = handler())
            h->onStrongestTopDuelResponse();
    }
}

void readRewardTable()
{
    const plist::Elem root = config::getConfigByName("strongest_top");
    const plist::Elem rewards = plist::getElem(root, "rewards");
    for (uint32_t i = 0; i < plist::getNumElems(rewards); ++i)
    {
        const plist::Elem child = plist::getElemByIndex(rewards, i);
        // The name, held to 15 characters, read as a decimal number.
        SimpleString<16> name;
        const char* text = plist::getName(child);
        name.set(text ? text : "", uint32_t(text ? std::min<size_t>(strlen(text), 15) : 0));
        const int32_t threshold = int32_t(strtol(name.c_str(), nullptr, 10));
        gRewardCredits[threshold] = plist::getInt(child, 0);
    }
}
}  // namespace

void init()
{
    if (gInited)
        return;
    gListRequestHandle = gDuelStateRequestHandle = GSProtocol::GS_HANDLE_INVALID;
    event::regCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    event::regCallback(EVENT_STAR_BASE_RELEASING, onEvent);
    gInited = true;
}

void shutdown()
{
    if (!gInited)
        return;
    gList.players.clear();
    gList.dict.drop();
    gDuel.status = StrongestTop::dsInvalid;
    gDuel.players.clear();
    gDuel.dict.drop();
    reward() = PlayerReward();
    cancel(gListRequestHandle);
    cancel(gDuelStateRequestHandle);
    event::unregCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    event::unregCallback(EVENT_STAR_BASE_RELEASING, onEvent);
    gInited = false;
}

bool requestList()
{
    send(gListRequestHandle, kListPath, "gListRequestHandle != GS_HANDLE_INVALID", "requestList(): error.\n");
    return gListRequestHandle != GSProtocol::GS_HANDLE_INVALID;
}

bool requestDuelState()
{
    send(gDuelStateRequestHandle, kDuelStatePath, "gDuelStateRequestHandle != GS_HANDLE_INVALID",
         "requestDuelState(): error.\n");
    return gDuelStateRequestHandle != GSProtocol::GS_HANDLE_INVALID;
}

bool isListRequesting()
{
    return gListRequestHandle != GSProtocol::GS_HANDLE_INVALID;
}

bool isDuelStateRequesting()
{
    return gDuelStateRequestHandle != GSProtocol::GS_HANDLE_INVALID;
}

bool clearDuelResult()
{
    protocol::sendStarBaseAction(protocol::sbaClearTopDuelState);
    return true;
}

uint32_t getRewardCreditsCount(int32_t place)
{
    if (gRewardCredits.empty())
        readRewardTable();
    auto above = gRewardCredits.upper_bound(place);
    if (above == gRewardCredits.begin())
        return 0;
    return uint32_t(std::prev(above)->second);
}

plist::Elem getListData()
{
    plist::Elem dict = gList.dict.rebuild();
    plist::Elem players = plist::addArray(dict, "players");
    for (const PlayerRatingsInfo& player : gList.players)
        player.writeDict(plist::addDict(players, nullptr));
    plist::addInt(dict, "myIndex", gList.myIndex + 1);
    return dict;
}

plist::Elem getDuelStateData()
{
    plist::Elem dict = gDuel.dict.rebuild();
    plist::addInt(dict, "status", gDuel.status);
    plist::addInt(dict, "finish_timestamp", int32_t(gDuel.finishTimestamp));
    plist::addInt(dict, "cooldown_timestamp", int32_t(gDuel.cooldownTimestamp));
    plist::Elem players = plist::addArray(dict, "players");
    for (const StrongestTopPlayerInfo& player : gDuel.players)
        player.writeDict(plist::addDict(players, nullptr));
    return dict;
}

int32_t getDuelStatus()
{
    return gDuel.status;
}

PlayerReward& getReward()
{
    return reward();
}

void requestClaimReward()
{
    if (StarBase* base = profile::getStarBase(); ZYR_CHECK_TEXT(base, "gStarBase != nullptr"))
        reward().apply(*base);
}

bool loadListAnswer(const void* data, int32_t size)
{
    game_logic::strongest_top::StrongestTopResponse message;
    if (size < 0 || (!data && size > 0) || !message.ParseFromArray(data, size))
        return false;
    loadDuel(message.duel_state());
    gList.players.resize(size_t(message.players_size()));
    for (int32_t i = 0; i < message.players_size(); ++i)
        gList.players[size_t(i)].load(message.players(i));
    const StarBase* base = profile::getStarBase();
    gList.myIndex = -1;
    for (size_t i = 0; base && i < gList.players.size(); ++i)
        if (strcmp(gList.players[i].playerID.c_str(), base->getPlayerId()) == 0)
            gList.myIndex = int32_t(i);
    // A fresh record: the reward's own clear keeps its id and event.
    reward() = PlayerReward();
    if (message.has_player_reward())
        reward().load(message.player_reward(), base);
    return true;
}

bool loadDuelStateAnswer(const void* data, int32_t size)
{
    game_logic::strongest_top::StrongestTopDuelStateInfo message;
    if (size < 0 || (!data && size > 0) || !message.ParseFromArray(data, size))
        return false;
    loadDuel(message);
    return true;
}
}  // namespace gameAPI::strongestTop
