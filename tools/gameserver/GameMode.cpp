#include "GameMode.h"

#include "artifact_protection.pb.h"
#include "modules.pb.h"
#include "profile_data.pb.h"
#include "user_actions.pb.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <cstring>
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
constexpr const char* kSetKeyValue = "proto_gs_api/star_base/owner/set_key_value";
constexpr const char* kSetAttributionId = "proto_gs_api/star_base/owner/set_appsflyer_id";
// The sample scripts' own request.
constexpr const char* kScriptsHello = "proto_gs_api/scripts/hello";
constexpr const char* kCheckConfigs = "proto_gs_api/configs/check_updates";
constexpr const char* kResetArtifacts = "proto_gs_api/star_base/owner/reset_artifacts";
// Titan given back per artifact level by a reset.
constexpr uint32_t kResetTitanPerLevel = 25;
// Stands for the server's address (with its closing "/") in profile configs.
constexpr const char* kServerPlaceholder = "$SERVER/";
constexpr const char* kCheckContent = "proto_gs_api/static_content/check_updates";
constexpr const char* kArchiveFilePath = "static/ios_common_sample.zip";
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

// An exchange's message in full: the option, then "module <type>/<tier>x<count>"
// and "artifact <type>x<count>" per batch (protocol values).
std::string exchangeText(const std::string& bytes)
{
    game_logic::artifact_protection::ExchangeAmplifyingPointsData data;
    if (!data.ParseFromString(bytes))
        return "raw:" + std::to_string(bytes.size()) + " (no exchange message)";
    std::string text = "{option " + std::to_string(data.option_id());
    for (const auto& module : data.modules())
        text += " module " + std::to_string(int(module.module_type())) + "/" + std::to_string(int(module.tier())) +
                "x" + std::to_string(module.count());
    for (const auto& artifact : data.artifacts())
        text += " artifact " + std::to_string(int(artifact.artifact_type())) + "x" + std::to_string(artifact.count());
    return text + "}";
}
void putLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
}

// An uncompressed zip of the given entries.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string out;
    std::string directory;
    for (const auto& [name, bytes] : entries)
    {
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
        const uint32_t offset = uint32_t(out.size());
        putLe(out, 0x04034b50, 4);
        putLe(out, 10, 2);  // version needed
        putLe(out, 0, 2);   // flags
        putLe(out, 0, 2);   // stored
        putLe(out, 0, 4);   // time and date
        putLe(out, crc, 4);
        putLe(out, uint32_t(bytes.size()), 4);
        putLe(out, uint32_t(bytes.size()), 4);
        putLe(out, uint32_t(name.size()), 2);
        putLe(out, 0, 2);
        out += name + bytes;
        putLe(directory, 0x02014b50, 4);
        putLe(directory, 20, 2);
        putLe(directory, 10, 2);
        putLe(directory, 0, 2);
        putLe(directory, 0, 2);
        putLe(directory, 0, 4);
        putLe(directory, crc, 4);
        putLe(directory, uint32_t(bytes.size()), 4);
        putLe(directory, uint32_t(bytes.size()), 4);
        putLe(directory, uint32_t(name.size()), 2);
        putLe(directory, 0, 2);  // extra
        putLe(directory, 0, 2);  // comment
        putLe(directory, 0, 2);  // disk
        putLe(directory, 0, 2);  // internal attributes
        putLe(directory, 0, 4);  // external attributes
        putLe(directory, offset, 4);
        directory += name;
    }
    const uint32_t directoryOffset = uint32_t(out.size());
    out += directory;
    putLe(out, 0x06054b50, 4);
    putLe(out, 0, 2);
    putLe(out, 0, 2);
    putLe(out, uint32_t(entries.size()), 2);
    putLe(out, uint32_t(entries.size()), 2);
    putLe(out, uint32_t(directory.size()), 4);
    putLe(out, directoryOffset, 4);
    putLe(out, 0, 2);
    return out;
}

std::string pngChunk(const char* type, const std::string& data)
{
    std::string out;
    const uint32_t length = uint32_t(data.size());
    for (int i = 3; i >= 0; --i)
        out += char((length >> (8 * i)) & 0xff);
    std::string body = std::string(type, 4) + data;
    out += body;
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    for (int i = 3; i >= 0; --i)
        out += char((crc >> (8 * i)) & 0xff);
    return out;
}

// A 4x4 opaque RGB PNG of one colour.
std::string smallPng()
{
    std::string header("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    for (uint32_t v : {4u, 4u})
        for (int i = 3; i >= 0; --i)
            ihdr += char((v >> (8 * i)) & 0xff);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    std::string raw;
    for (int y = 0; y < 4; ++y)
    {
        raw += '\0';
        for (int x = 0; x < 4; ++x)
            raw += std::string("\x20\x80\xe0", 3);
    }
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             uLong(raw.size()));
    packed.resize(size);
    return header + pngChunk("IHDR", ihdr) + pngChunk("IDAT", packed) + pngChunk("IEND", "");
}

std::string md5Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i)
    {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}
}  // namespace

std::string sampleArchive()
{
    return storedZip({{"sample/readme.txt", "The sample archive of the loopback server.\n"},
                      {"sample/sample_tile.png", smallPng()}});
}

std::string maintenanceBody(const std::string& message)
{
    const std::string plist = xmlDictionary({{"message", message}, {"duration", "600"}});
    std::string out(4 * ((plist.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(plist.data()), int(plist.size()));
    out.resize(size_t(written));
    return out;
}

std::string TranscriptAction::toString() const
{
    std::ostringstream line;
    line << '#' << number << " t=" << time << ' ' << name;
    for (const std::string& arg : args)
        line << ' ' << arg;
    return line.str();
}

constexpr int32_t kDay = 86400;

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
            else if (uint32_t call = 0; word == "reset_artifacts_garbage" && (words >> call))
                mResetGarbageCalls.push_back(call);
            else if (uint32_t call = 0; word == "refuse_set_name" && (words >> call))
            {
                int32_t code = 0;
                if (words >> code)
                    mSetNameRefusals[call] = code;
                else
                    fprintf(stderr, "gameserver: scenario '%s': '%s' names no error code\n",
                            options.scenarioFile.c_str(), line.c_str());
            }
            else if (ScenarioError error;
                     (word == "error" && (words >> error.path >> error.call >> error.code)) ||
                     (word == "error_session" && (words >> error.session >> error.path >> error.call >> error.code) &&
                      error.session > 0))
            {
                std::getline(words >> std::ws, error.message);
                mErrors.push_back(error);
            }
            else
                fprintf(stderr, "gameserver: scenario '%s': unknown line '%s' skipped\n", options.scenarioFile.c_str(),
                        line.c_str());
        }
    }

    mServer = &server;
    server.setHandler(kEnter, withScenario([this](const Call& call) { return onEnter(call); }));
    server.setHandler(kApplyActions, withScenario([this](const Call& call) { return onApplyActions(call); }));
    server.setHandler(kCheckConfigs, withScenario([this](const Call& call) { return onCheckConfigs(call); }));
    server.setHandler(kSetName, withScenario([this](const Call& call) { return onSetName(call); }));
    server.setHandler(kCheckContent, withScenario([this](const Call& call) { return onCheckContent(call); }));
    server.setHandler(kSetKeyValue, withScenario([this](const Call& call) { return onSetKeyValue(call); }));
    server.setHandler(kTrackExceptionPath, withScenario([this](const Call& call) { return onTrackException(call); }));
    server.setHandler(kSetAttributionId, withScenario([this](const Call& call) { return onSetAttributionId(call); }));
    server.setHandler(kScriptsHello, withScenario([this](const Call& call) { return onScriptsHello(call); }));
    server.setHandler(kResetArtifacts, withScenario([this](const Call& call) { return onResetArtifacts(call); }));
    server.setFallbackHandler(withScenario([this](const Call& call) { return onUnknown(call); }));
    FileReply archive;
    archive.bytes = sampleArchive();
    server.setFile(kArchiveFilePath, archive);
    return true;
}

Handler GameMode::withScenario(Handler handler)
{
    return [this, handler](const Call& call) {
        Reply reply;
        if (scenarioError(call, reply))
            return reply;
        return handler(call);
    };
}

bool GameMode::scenarioError(const Call& call, Reply& out)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (call.path == kEnter)
    {
        ++mEnters;
        mSessionCalls.clear();
        mAllSessionCalls = 0;
    }
    const uint32_t ofPath = ++mPathCalls[call.path];
    const uint32_t ofAll = ++mAllCalls;
    const uint32_t ofSessionPath = ++mSessionCalls[call.path];
    const uint32_t ofSession = ++mAllSessionCalls;
    for (const ScenarioError& error : mErrors)
    {
        if (error.session && error.session != mEnters)
            continue;
        const bool any = error.path == "*";
        const uint32_t count = error.session ? (any ? ofSession : ofSessionPath) : (any ? ofAll : ofPath);
        if (count != error.call || (!any && error.path != call.path))
            continue;
        printf("gameserver: scenario error %d for '%s'\n", error.code, call.path.c_str());
        fflush(stdout);
        out = Reply::error(error.code, "SCENARIO_ERROR", error.message);
        if (error.code == 503 || error.code == 4110)
            out.response.set_data(maintenanceBody(error.message));
        return true;
    }
    return false;
}

// The sample archive is offered when the client names it without having it
// ("0"); every other archive is current.
Reply GameMode::onCheckContent(const Call& call)
{
    std::vector<ContentDiff> diffs;
    const std::string archive = sampleArchive();
    const std::string md5 = md5Hex(archive);
    for (const gs_protocol::KeyValue& pair : call.request.args())
    {
        if (pair.key() != kSampleArchiveName || pair.value() != "0")
            continue;
        ContentDiff diff;
        diff.name = kSampleArchiveName;
        diff.type = "full";
        diff.url = kArchiveFilePath;
        diff.size = int64_t(archive.size());
        diff.state = md5;
        diffs.push_back(diff);
    }
    return Reply::success(contentDiffAnswer("loopback content", diffs), serverTimeNow());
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
    {
        // Each entered base numbers its actions from the profile's next number.
        std::lock_guard<std::mutex> guard(mLock);
        mLastNumber = -1;
    }
    game_logic::profile_data::ProfileData profile;
    profile.ParseFromString(mProfile);
    profile.set_player_id(mOptions.playerId.empty() ? call.request.client_info().account().id() : mOptions.playerId);
    // Addresses of the server's own files, as a real server names them.
    const std::string base = mServer->baseUrl();
    for (game_logic::profile_data::Config& config : *profile.mutable_configs())
    {
        std::string data = config.data();
        for (size_t at = data.find(kServerPlaceholder); at != std::string::npos;
             at = data.find(kServerPlaceholder, at + base.size()))
            data.replace(at, std::strlen(kServerPlaceholder), base);
        config.set_data(data);
    }
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (const auto& [key, value] : mKeyValues)
        {
            game_logic::profile_data::KeyValue* entry = profile.mutable_key_value_storage()->add_key_values();
            entry->set_key(key);
            entry->set_value(value);
        }
    }
    // The sample profile's drone end times count seconds from this answer.
    const int32_t now = serverTimeNow();
    for (auto& drone : *profile.mutable_drones())
        if (drone.has_end_time())
            drone.set_end_time(uint32_t(now) + drone.end_time());
    // So do its artifacts' upgrade ends.
    for (auto& artifact : *profile.mutable_star_base()->mutable_player_modules()->mutable_artifacts())
        if (artifact.upgrade_timestamp() != 0)
            artifact.set_upgrade_timestamp(uint32_t(now) + artifact.upgrade_timestamp());
    // Its hero clones' repair times count seconds from a day before the
    // first answer of the run, so that a repair ends at the same moment of
    // the run in every session.
    int32_t first = now;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mFirstEnterTime == 0)
            mFirstEnterTime = now;
        first = mFirstEnterTime;
    }
    for (auto& building : *profile.mutable_star_base()->mutable_buildings())
        for (auto& hero : *building.mutable_heroes())
            for (auto& clone : *hero.mutable_clones())
                if (clone.finish_repair_timestamp() != 0)
                {
                    clone.set_finish_repair_timestamp(uint32_t(first - kDay) + clone.finish_repair_timestamp());
                    clone.set_start_repair_timestamp(uint32_t(first - kDay) + clone.start_repair_timestamp());
                }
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
            action.args.push_back(arg.name() + "=" +
                                  (arg.name() == "exchange_amplifying_points_data" ? exchangeText(arg.raw_value())
                                                                                   : typedValue(arg)));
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

Reply GameMode::onSetKeyValue(const Call& call)
{
    const std::string key = call.arg("key");
    if (key.empty())
    {
        problem("set_key_value: no key");
        return Reply::error(400, "BAD_REQUEST", "no key");
    }
    std::lock_guard<std::mutex> guard(mLock);
    mKeyValues[key] = call.arg("value");
    TranscriptAction request;
    request.name = "set_key_value";
    request.args = {"key=s:" + key, "value=raw:" + std::to_string(mKeyValues[key].size())};
    mTranscript.push_back(request);
    printf("gameserver: request %s\n", request.toString().c_str());
    fflush(stdout);
    return Reply::success("", serverTimeNow());
}

Reply GameMode::onTrackException(const Call& call)
{
    zyr_proto::analytics::ExceptionEvent report;
    if (readExceptionReport(call, report) != ReportRead::ok)
    {
        problem("track_exception: a report that does not read");
        return Reply::error(400, "BAD_REQUEST", "no report");
    }
    TranscriptAction request;
    request.name = "track_exception";
    request.args.push_back("message=s:" + report.message());
    for (const auto& kwarg : report.kwargs())
        request.args.push_back(kwarg.key() + "=s:" + kwarg.string_value());
    std::lock_guard<std::mutex> guard(mLock);
    mTranscript.push_back(request);
    printf("gameserver: request %s\n", request.toString().c_str());
    fflush(stdout);
    return Reply::success("", serverTimeNow());
}

Reply GameMode::onSetAttributionId(const Call& call)
{
    TranscriptAction request;
    request.name = "set_appsflyer_id";
    for (const gs_protocol::KeyValue& pair : call.request.args())
        request.args.push_back(pair.key() + "=s:" + pair.value());
    std::lock_guard<std::mutex> guard(mLock);
    mTranscript.push_back(request);
    printf("gameserver: request %s\n", request.toString().c_str());
    fflush(stdout);
    return Reply::success("", serverTimeNow());
}

Reply GameMode::onScriptsHello(const Call& call)
{
    const std::string name = call.arg("name");
    const std::string save = call.arg("save");
    uint32_t number = 0;
    for (size_t i = 0; i < save.size() && i < 4; ++i)
        number |= uint32_t(uint8_t(save[i])) << (8 * i);
    TranscriptAction request;
    request.name = "scripts/hello";
    request.args = {"name=s:" + name, "save=i:" + std::to_string(number)};
    {
        std::lock_guard<std::mutex> guard(mLock);
        mTranscript.push_back(request);
    }
    printf("gameserver: request %s\n", request.toString().c_str());
    fflush(stdout);
    if (save.size() != 4)
        problem("scripts/hello: save is not a 4-byte integer");
    return Reply::success(xmlDictionary({{"greeting", "hello " + name}}), serverTimeNow());
}

Reply GameMode::onResetArtifacts(const Call&)
{
    uint32_t number = 0;
    game_logic::profile_data::ProfileData profile;
    {
        std::lock_guard<std::mutex> guard(mLock);
        number = ++mResetCalls;
        profile.ParseFromString(mProfile);
    }
    TranscriptAction request;
    request.name = "reset_artifacts";
    request.args = {"call=i:" + std::to_string(number)};
    {
        std::lock_guard<std::mutex> guard(mLock);
        mTranscript.push_back(request);
    }
    printf("gameserver: request %s\n", request.toString().c_str());
    fflush(stdout);
    for (uint32_t call : mResetGarbageCalls)
        if (call == number)
            return Reply::success(std::string("\xff\xff\xff no reset answer", 20), serverTimeNow());

    game_logic::modules::ResetArtifacts answer;
    game_logic::modules::PlayerModules& modules = *answer.mutable_inventory();
    modules = profile.star_base().player_modules();
    uint32_t levels = 0;
    for (auto& artifact : *modules.mutable_artifacts())
    {
        levels += artifact.level();
        game_logic::modules::Artifact reset;
        reset.set_artifact_type(artifact.artifact_type());
        reset.set_level(0);
        reset.set_parts_count(artifact.parts_count());
        artifact = reset;
    }
    modules.clear_duplicate_artifacts();
    modules.set_reset_counter(modules.reset_counter() + number);
    modules.set_duplicate_artifacts_sum_level(levels);
    auto* titan = answer.add_resources();
    titan->set_type(game_logic::resources::TITAN);
    titan->set_count(levels * kResetTitanPerLevel);
    return Reply::success(answer.SerializeAsString(), serverTimeNow());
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
