#pragma once

// The game's request side on a running engine and a loopback game server:
// the profile root with its queue and action channel, the root's update
// queue, a recording of every batch posted and of the game's events.

#include "common/config/Config.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameAPI/protocol/testing/ProfileFixtures.h"
#include "gameplay/game/Game.h"
#include "network/testing/ProtocolFixture.h"
#include "testing/LogCapture.h"
#include "tools/game_tools/GameTools.h"

#include "profile_data.pb.h"
#include "user_actions.pb.h"

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace qor_test
{
using game_logic::user_actions::StarBaseUserAction;
using gameserver::Call;
using gameserver::Reply;

constexpr const char* kEnter = "proto_gs_api/star_base/owner/enter";
constexpr const char* kApply = "proto_gs_api/star_base/owner/apply_actions";

// Sets the sample data folder's configs of these names, as the client holds
// them once the server's configs have come.
inline void loadDataConfigs(std::initializer_list<const char*> names)
{
    for (const char* name : names)
    {
        std::ifstream in(qor_test::dataPath("configs/logic/") + name + ".plist", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        plist::Element* root =
            game_tools::loadPlistFromBuffer(bytes.data(), uint32_t(bytes.size()), nullptr, name, __FILE__, __LINE__);
        ASSERT_NE(root, nullptr) << name;
        ASSERT_TRUE(config::setConfig(uint32_t(config::getIndexByName(name)), root, config::MD5Text())) << name;
    }
}

// One decoded action argument: its typed value as text, for comparisons.
inline std::string argText(const game_logic::user_actions::StarBaseUserActionArg& arg)
{
    if (arg.has_int_value())
        return "i:" + std::to_string(arg.int_value());
    if (arg.has_float_value())
        return "f:" + std::to_string(arg.float_value());
    if (arg.has_bool_value())
        return std::string("b:") + (arg.bool_value() ? "1" : "0");
    if (arg.has_string_value())
        return "s:" + arg.string_value();
    return "raw:" + std::to_string(arg.raw_value().size());
}

struct PostedAction
{
    std::string name;
    uint32_t time = 0;
    uint32_t number = 0;
    std::vector<std::pair<std::string, std::string>> args;  // name, typed value
};

inline std::vector<PostedAction> decodeBatch(const gs_protocol::KeyValues& keys)
{
    std::vector<PostedAction> actions;
    for (const gs_protocol::KeyValue& pair : keys.pairs())
    {
        StarBaseUserAction message;
        if (pair.key() != "action" || !message.ParseFromString(pair.value()))
            continue;
        PostedAction action{message.name(), message.time(), message.action_number(), {}};
        for (const auto& arg : message.args())
            action.args.emplace_back(arg.name(), argText(arg));
        actions.push_back(action);
    }
    return actions;
}

inline std::vector<std::string> names(const std::vector<PostedAction>& actions)
{
    std::vector<std::string> out;
    for (const PostedAction& a : actions)
        out.push_back(a.name);
    return out;
}

// Every batch posted, as the request hook saw it (it then lets the post go on).
inline std::vector<std::vector<PostedAction>> gPosted;
inline std::vector<std::string> gPostedPaths;

inline GSProtocol::Handle recordPost(const char* path, const gs_protocol::KeyValues& keys, GSProtocol::Queue*)
{
    gPostedPaths.push_back(path);
    gPosted.push_back(decodeBatch(keys));
    return GSProtocol::GS_HANDLE_INVALID;
}

inline std::vector<int32_t> gNetworkErrors;  // error codes of events 129; -999 for no data
inline std::vector<unsigned char> gGameEvents;

inline void recordGameEvent(unsigned char id, void* data)
{
    gGameEvents.push_back(id);
    if (id == EVENT_GAME_NETWORK_ERROR)
        gNetworkErrors.push_back(data ? static_cast<GSProtocol::Response*>(data)->errorCode : -999);
}

inline game_logic::profile_data::ProfileData ownProfile()
{
    game_logic::profile_data::ProfileData profile;
    qor_fixture::OwnBaseOptions small;
    small.buildings = 4;
    small.garbage = small.decorations = small.matches = 0;
    qor_fixture::buildOwnBaseProfile(profile, small);
    // The fixture's space part is sized, not typed, as a space base: tests
    // that need one give the base their own.
    profile.clear_space_star_base();
    profile.set_player_id("P1");
    profile.mutable_star_base()->set_last_uid(10);
    profile.mutable_star_base()->set_next_action_number(7);
    profile.set_mode(game_logic::profile_data::MODE_OWN);
    profile.set_actions_send_interval(2000);
    return profile;
}

// The game's request side on a running engine and loopback server: the
// profile root with its queue and channel, and the root's update queue.
class GameAPITest : public zyr_test::ProtocolTest
{
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);  // client information for signing
        vary::QueueParams root;
        root.capacity = 16;
        root.minStep = 0.01f;
        root.maxStep = 0.25f;
        root.name = "VARY_ROOT_QUEUE";
        ASSERT_TRUE(vary::createQueue(game_queues::kRoot, root));
        gameAPI::profile::init();
        gPosted.clear();
        gPostedPaths.clear();
        gNetworkErrors.clear();
        gGameEvents.clear();
        gameAPI::protocol::setRequestHook(recordPost);
        for (unsigned char id : {EVENT_GAME_NETWORK_ERROR, EVENT_STAR_BASE_LOADED, EVENT_STAR_BASE_RELEASING})
            event::regCallback(id, recordGameEvent);
        mServer.setHandler(kEnter, [this](const Call&) { return Reply::success(mProfile.SerializeAsString(), 1000); });
        mServer.setHandler(kApply, [](const Call&) { return Reply::success("", 1000); });
    }

    void TearDown() override
    {
        for (unsigned char id : {EVENT_GAME_NETWORK_ERROR, EVENT_STAR_BASE_LOADED, EVENT_STAR_BASE_RELEASING})
            event::unregCallback(id, recordGameEvent);
        gameAPI::protocol::setRequestHook(nullptr);
        // A base the scripts asked for starts the game when it arrives: the
        // game stops before its base goes.
        game::shutdown();
        gameAPI::profile::shutdown();
        gameAPI::profile::releaseKeptStarBase();
        vary::destroyQueue(game_queues::kRoot);
        ProtocolTest::TearDown();
    }

    bool loadOwnBase()
    {
        if (!gameAPI::profile::requestOwnStarBase(gameAPI::profile::btOwn))
            return false;
        const bool loaded =
            pumpUntil([] { return gameAPI::profile::getStarBase() && !gameAPI::profile::isStarBaseRequesting(); });
        // What the tests look at starts after the base request.
        gPosted.clear();
        gPostedPaths.clear();
        mServer.clearCalls();
        return loaded;
    }

    // Runs frames until every batch posted so far has been answered.
    bool settle()
    {
        return pumpUntil([] { return !gameAPI::protocol::isActionRequestInFlight(); });
    }

    // The actions of every batch posted so far, in order.
    static std::vector<PostedAction> postedActions()
    {
        std::vector<PostedAction> all;
        for (const auto& batch : gPosted)
            all.insert(all.end(), batch.begin(), batch.end());
        return all;
    }

    game_logic::profile_data::ProfileData mProfile = ownProfile();
    zyr_test::LogCapture mLogLines;
};

}  // namespace qor_test
