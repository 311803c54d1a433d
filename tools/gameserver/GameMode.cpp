#include "GameMode.h"

#include "profile_data.pb.h"
#include "user_actions.pb.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace gameserver
{
namespace
{
constexpr const char* kEnter = "proto_gs_api/star_base/owner/enter";
constexpr const char* kApplyActions = "proto_gs_api/star_base/owner/apply_actions";
constexpr const char* kSetName = "proto_gs_api/star_base/owner/set_name";
constexpr const char* kCheckConfigs = "proto_gs_api/configs/check_updates";
// The configs the engine asks about; the game's own go with "enter".
constexpr const char* kEngineConfigs[] = {"config", "content", "sounds", "purchases"};

bool isMd5Text(const std::string& text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool readWhole(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out = bytes.str();
    return true;
}


std::string typedValue(const game_logic::user_actions::StarBaseUserActionArg& arg)
{
    char number[64];
    if (arg.has_int_value())
        return "i:" + std::to_string(arg.int_value());
    if (arg.has_float_value())
    {
        snprintf(number, sizeof(number), "f:%g", double(arg.float_value()));
        return number;
    }
    if (arg.has_bool_value())
        return arg.bool_value() ? "b:1" : "b:0";
    if (arg.has_string_value())
        return "s:" + arg.string_value();
    return "raw:" + std::to_string(arg.raw_value().size());
}
}  // namespace

std::string TranscriptAction::toString() const
{
    std::ostringstream line;
    line << '#' << number << " t=" << time << ' ' << name;
    for (const std::string& arg : args)
        line << ' ' << arg;
    return line.str();
}

int32_t serverTimeNow()
{
    return int32_t(time(nullptr));
}

bool GameMode::install(GameServer& server, const GameModeOptions& options)
{
    mOptions = options;
    std::string encoded;
    game_logic::profile_data::ProfileData profile;
    if (!readWhole(options.ownProfileFile, encoded) || !profile.ParseFromString(encoded))
    {
        fprintf(stderr, "gameserver: cannot read the own profile '%s'\n", options.ownProfileFile.c_str());
        return false;
    }
    mProfile = encoded;

    if (!options.scenarioFile.empty())
    {
        std::ifstream in(options.scenarioFile);
        if (!in)
        {
            fprintf(stderr, "gameserver: cannot read the scenario '%s'\n", options.scenarioFile.c_str());
            return false;
        }
        std::string line;
        while (std::getline(in, line))
        {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word.empty() || word[0] == '#')
                continue;
            if (word == "fail_enter")
                mFailEnter = true;
            else if (word == "fail_apply_actions" && (words >> mFailApplyBatch))
                continue;
            else if (uint32_t call = 0; word == "refuse_set_name" && (words >> call))
            {
                int32_t code = 0;
                if (words >> code)
                    mSetNameRefusals[call] = code;
                else
                    fprintf(stderr, "gameserver: scenario '%s': '%s' names no error code\n",
                            options.scenarioFile.c_str(), line.c_str());
            }
            else
                fprintf(stderr, "gameserver: scenario '%s': unknown line '%s' skipped\n", options.scenarioFile.c_str(),
                        line.c_str());
        }
    }

    server.setHandler(kEnter, [this](const Call& call) { return onEnter(call); });
    server.setHandler(kApplyActions, [this](const Call& call) { return onApplyActions(call); });
    server.setHandler(kCheckConfigs, [this](const Call& call) { return onCheckConfigs(call); });
    server.setHandler(kSetName, [this](const Call& call) { return onSetName(call); });
    server.setFallbackHandler([this](const Call& call) { return onUnknown(call); });
    return true;
}

bool GameMode::hasClientConfig(const std::string& name) const
{
    std::error_code error;
    for (const char* folder : {"/configs/", "/configs/logic/"})
        if (std::filesystem::is_regular_file(mOptions.clientDataDir + folder + name + ".plist", error))
            return true;
    return false;
}

Reply GameMode::onEnter(const Call& call)
{
    if (mFailEnter)
        return Reply::error(503, "SERVICE_UNAVAILABLE", "scenario: enter fails");
    gs_protocol::KeyValues configs;
    if (!configs.ParseFromString(call.arg("configs")) || configs.pairs_size() == 0)
    {
        problem("enter: no \"configs\" list");
        return Reply::error(400, "BAD_REQUEST", "no configs");
    }
    for (const gs_protocol::KeyValue& pair : configs.pairs())
    {
        const std::string& md5 = pair.value();
        if (!md5.empty() && !isMd5Text(md5))
            problem("enter: config '" + pair.key() + "' sent with '" + md5 + "', which is no MD5 text");
        if (!mOptions.clientDataDir.empty() && !hasClientConfig(pair.key()))
            problem("enter: config '" + pair.key() + "' is not in the client's data folder");
    }
    game_logic::profile_data::ProfileData profile;
    profile.ParseFromString(mProfile);
    profile.set_player_id(mOptions.playerId.empty() ? call.request.client_info().account().id() : mOptions.playerId);
    // The sample profile's drone end times count seconds from this answer.
    const int32_t now = serverTimeNow();
    for (auto& drone : *profile.mutable_drones())
        if (drone.has_end_time())
            drone.set_end_time(uint32_t(now) + drone.end_time());
    return Reply::success(profile.SerializeAsString(), now);
}

Reply GameMode::onCheckConfigs(const Call& call)
{
    for (const gs_protocol::KeyValue& pair : call.request.args())
    {
        bool known = false;
        for (const char* name : kEngineConfigs)
            known = known || pair.key() == name;
        if (!known)
            problem("check_updates: '" + pair.key() + "' is no config the engine checks");
        else if (!pair.value().empty() && !isMd5Text(pair.value()))
            problem("check_updates: config '" + pair.key() + "' sent with '" + pair.value() +
                    "', which is no MD5 text");
    }
    // The client's data folder holds the configs this server would send:
    // every config is current, so the answer names none.
    return Reply::success(xmlDictionary({}), serverTimeNow());
}

Reply GameMode::onApplyActions(const Call& call)
{
    std::vector<TranscriptAction> batch;
    for (const gs_protocol::KeyValue& pair : call.request.args())
    {
        if (pair.key() != "action")
            continue;
        game_logic::user_actions::StarBaseUserAction message;
        if (!message.ParseFromString(pair.value()))
        {
            problem("apply_actions: an action that does not parse");
            continue;
        }
        TranscriptAction action;
        action.name = message.name();
        action.time = message.time();
        action.number = message.action_number();
        for (const auto& arg : message.args())
            action.args.push_back(arg.name() + "=" + typedValue(arg));
        batch.push_back(action);
    }

    std::lock_guard<std::mutex> guard(mLock);
    const uint32_t batchNumber = ++mBatches;
    for (const TranscriptAction& action : batch)
    {
        if (mLastNumber >= 0 && int64_t(action.number) != mLastNumber + 1)
            problem("apply_actions: action #" + std::to_string(action.number) + " follows #" +
                    std::to_string(mLastNumber));
        mLastNumber = action.number;
        mTranscript.push_back(action);
        printf("gameserver: action %s\n", action.toString().c_str());
    }
    fflush(stdout);
    if (batchNumber == mFailApplyBatch)
        return Reply::error(4100, "ACTION_REFUSED", "scenario: this batch fails");
    ++mAccepted;
    return Reply::success("", serverTimeNow());
}

// The name comes back as the player's new name, or the scenario's refusal.
Reply GameMode::onSetName(const Call& call)
{
    const std::string name = call.arg("name");
    const std::string setToZero = call.arg("set_to_zero");
    std::lock_guard<std::mutex> guard(mLock);
    const uint32_t number = ++mSetNameCalls;
    TranscriptAction request;
    request.name = "set_name";
    request.args = {"name=s:" + name, "set_to_zero=s:" + setToZero};
    mTranscript.push_back(request);
    printf("gameserver: request %s\n", request.toString().c_str());
    fflush(stdout);
    if (setToZero != "true" && setToZero != "false")
        problem("set_name: set_to_zero is '" + setToZero + "'");
    const auto refusal = mSetNameRefusals.find(number);
    if (refusal != mSetNameRefusals.end())
        return Reply::error(refusal->second, "NAME_REFUSED", "scenario: this name is refused");
    if (name.empty())
        return Reply::error(400, "BAD_REQUEST", "no name");
    return Reply::success(xmlDictionary({{"player_name", name}}), serverTimeNow());
}

Reply GameMode::onUnknown(const Call& call)
{
    problem("no answer for '" + call.path + "'");
    return Reply::status(404, "no handler for " + call.path);
}

void GameMode::problem(const std::string& text)
{
    std::lock_guard<std::mutex> guard(mProblemLock);
    mProblems.push_back(text);
    fprintf(stderr, "gameserver: %s\n", text.c_str());
}

std::vector<TranscriptAction> GameMode::transcript() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mTranscript;
}

std::vector<std::string> GameMode::problems() const
{
    std::lock_guard<std::mutex> guard(mProblemLock);
    return mProblems;
}

size_t GameMode::batchesAccepted() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mAccepted;
}
}  // namespace gameserver
