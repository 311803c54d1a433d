/*
 * Plays the game's server: it loads a profile and an optional scenario, then answers requests with
 * protobuf messages or XML property lists. install() must come first, since it fills the state the
 * handlers read. A call passes through withScenario(), which counts it and may answer with a
 * scripted error, then reaches its handler, which may record it in the transcript and change
 * shared state that the next onEnter() sends back. mLock guards that state and is not recursive,
 * so recordRequest() and playerModulesNow() expect the caller to hold it; problem() has its own
 * lock.
 */
#include "GameMode.h"
#include "GameModeAccounts.h"
#include "GameModeCorps.h"
#include "GameModeDuel.h"

#include "artifact_protection.pb.h"
#include "daily_rewards.pb.h"
#include "modules.pb.h"
#include "periodic_event.pb.h"
#include "profile_data.pb.h"
#include "pvp_match.pb.h"
#include "rewards.pb.h"
#include "settings.pb.h"
#include "user_actions.pb.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

namespace gameserver
{
namespace
{
constexpr const char* kEnter = "proto_gs_api/star_base/owner/enter";
constexpr const char* kApplyActions = "proto_gs_api/star_base/owner/apply_actions";
// The actions made on the space part of the own base.
constexpr const char* kSpaceApplyActions = "proto_gs_api/star_base/space_sb_owner/apply_actions";
constexpr const char* kSetName = "proto_gs_api/star_base/owner/set_name";
constexpr const char* kSetKeyValue = "proto_gs_api/star_base/owner/set_key_value";
constexpr const char* kSetAttributionId = "proto_gs_api/star_base/owner/set_appsflyer_id";
constexpr const char* kMatchLog = "proto_gs_api/star_base/owner/match_log";
// The sample scripts' own request.
constexpr const char* kScriptsHello = "proto_gs_api/scripts/hello";
constexpr const char* kCheckConfigs = "proto_gs_api/configs/check_updates";
constexpr const char* kPlayerModules = "proto_gs_api/star_base/owner/player_modules";
// One handler, onModulePurchase(), serves all three. It tells them apart by the last part of the
// path, and a path added here without a branch there would be treated as "buy_random_module".
constexpr const char* kModulePurchases[] = {"proto_gs_api/star_base/owner/buy_supply_pack",
                                            "proto_gs_api/star_base/owner/buy_module",
                                            "proto_gs_api/star_base/owner/buy_random_module"};
// Upgrade ends below this in the profile are seconds from the answer.
constexpr uint32_t kRelativeTimeLimit = 1000000;
// How long a module upgrade started on this server lasts.
constexpr uint32_t kModuleUpgradeSeconds = 5;
constexpr const char* kResetArtifacts = "proto_gs_api/star_base/owner/reset_artifacts";
constexpr const char* kPlayerRewards = "proto_gs_api/star_base/rewards/player_rewards";
constexpr const char* kUpdateDailyRewards = "proto_gs_api/star_base/owner/update_daily_rewards";
constexpr const char* kBuyCardsSafe = "proto_gs_api/star_base/owner/buy_cards_safe";
// The ids of the rewards a list answer makes: this base, plus 100 per event type.
constexpr uint32_t kListedRewardIdBase = 5000;
// Titan given back per artifact level by a reset.
constexpr uint32_t kResetTitanPerLevel = 25;
// Stands for the server's address (with its closing "/") in profile configs.
constexpr const char* kServerPlaceholder = "$SERVER/";
constexpr const char* kCheckContent = "proto_gs_api/static_content/check_updates";
// The quests' picture archives: "quest_<name>", "_2x" for high-resolution
// screens; the broken one is announced but its file is missing.
constexpr const char* kQuestArchives[] = {"quest_q_pictures", "quest_q_pictures_2x", "quest_q_broken",
                                          "quest_q_broken_2x"};
// Compared as a prefix in install(), so it covers the "_2x" variant as well.
constexpr const char* kBrokenQuestArchive = "quest_q_broken";
// Used both to register the file and as the download address in onCheckContent(); the two must
// stay the same for the download to be found.
constexpr const char* kArchiveFilePath = "static/ios_common_sample.zip";
// The configs the engine asks about; the game's own go with "enter".
constexpr const char* kEngineConfigs[] = {"config", "content", "sounds", "purchases"};

// Accepts lower-case digits only: a 32-character text with an "A" in it is refused.
bool isMd5Text(const std::string& text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// `out` is replaced only when the file opens; on failure it keeps its old content. An empty file
// counts as read and gives an empty string.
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

// The prefix names the value's type, and the code that acts on actions relies on it:
// applyModuleAction() looks for "module_type=i:", so the same argument sent as a string would not
// match. Raw bytes are shown by their length only.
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

// A request key's value as the transcript shows it: printable text as
// "s:", one byte as a flag "b:", four bytes as a little-endian "i:", else
// its length.
std::string keyValueText(const std::string& value)
{
    // The printable test comes first, so it wins over the sizes. The single byte 0x01 gives "b:1"
    // but the byte 0x31 gives "s:1"; the bytes 05 00 00 00 give "i:5". An empty value passes the
    // test too and gives "s:".
    const bool printable = std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
    if (printable)
        return "s:" + value;
    if (value.size() == 1)
        return "b:" + std::to_string(uint8_t(value[0]));
    if (value.size() == 4)
        return "i:" + std::to_string(le32(value));
    return "raw:" + std::to_string(value.size());
}

// An exchange's message in full: the option, then "module <type>/<tier>x<count>"
// and "artifact <type>x<count>" per batch (protocol values).
std::string exchangeText(const std::string& bytes)
{
    // For example, option 2 with four modules of type 3 and tier 1 and one artifact of type 5
    // gives "{option 2 module 3/1x4 artifact 5x1}". Bytes that don't parse are shown by their
    // length instead, so the action still gets a transcript entry.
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

// Writes the lowest byte first, as the zip format wants it: 0x0102 in 4 bytes becomes 02 01 00 00.
// Bits above the given number of bytes are dropped.
void putLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
}

// An uncompressed zip of the given entries.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // `out` collects the local headers with their data and `directory` the central directory,
    // which has to follow all of them. One entry with a 5-byte name and 10 bytes of data gives 30
    // + 5 + 10 = 45 bytes, a directory of 46 + 5 = 51 bytes at offset 45 and a closing record of
    // 22 bytes, 118 in all.
    std::string out;
    std::string directory;
    for (const auto& [name, bytes] : entries)
    {
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
        // Taken before the local header is written, because the directory entry must point at the
        // header's first byte and not at the data.
        const uint32_t offset = uint32_t(out.size());
        putLe(out, 0x04034b50, 4);
        putLe(out, 10, 2);  // version needed
        putLe(out, 0, 2);   // flags
        putLe(out, 0, 2);   // stored
        // A constant time instead of the clock's makes equal entries give equal bytes. The MD5 and
        // size announced by onCheckContent() depend on that, as the archive is built anew there.
        putLe(out, 0, 4);   // time and date
        putLe(out, crc, 4);
        // The compressed and the plain size are the same number, since the data is stored as it
        // is.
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
    // Must be read before the directory is appended; the closing record needs the place where the
    // directory starts.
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

// `type` must have four characters. The length counts the data alone, while the CRC covers type
// and data. PNG numbers are big-endian, unlike those of putLe(), so an empty "IEND" chunk is four
// zero bytes, the type and the CRC: 12 bytes.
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

// A 4x4 opaque PNG of one colour, RGBA: the device takes that format as it
// is (an RGB picture is converted on every load).
std::string smallPng()
{
    // The length is given explicitly here and for the literals below; a zero byte inside a literal
    // would otherwise end the string early.
    std::string header("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    for (uint32_t v : {4u, 4u})
        for (int i = 3; i >= 0; --i)
            ihdr += char((v >> (8 * i)) & 0xff);
    // Completes the 13 bytes of the header after width and height: 8 bits per channel, colour type
    // 6 (RGBA), then the standard compression and filter methods and no interlacing.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    std::string raw;
    for (int y = 0; y < 4; ++y)
    {
        // Each row starts with its filter type, 0 for none. The raw picture is thus 4 x (1 + 16) =
        // 68 bytes.
        raw += '\0';
        for (int x = 0; x < 4; ++x)
            raw += std::string("\x20\x80\xe0\xff", 4);
    }
    // `size` goes in as the room available and comes back as the bytes used, so the string is cut
    // to it afterwards. compressBound() gives enough room for the worst case.
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             uLong(raw.size()));
    packed.resize(size);
    return header + pngChunk("IHDR", ihdr) + pngChunk("IDAT", packed) + pngChunk("IEND", "");
}

// Gives 32 lower-case digits, the form isMd5Text() accepts. The high half of a byte comes first:
// 0x3f becomes "3f".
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

// Gives the same bytes on every call. install() registers one build of it and onCheckContent()
// measures another, so anything variable in here would make the announced MD5 differ from the
// served file.
std::string sampleArchive()
{
    return storedZip({{"sample/readme.txt", "The sample archive of the loopback server.\n"},
                      {"sample/sample_tile.png", smallPng()}});
}

// The archive's name decides the name of the picture inside, so archives of different names also
// differ in their MD5. The picture itself is the same for all.
std::string questArchive(const std::string& name)
{
    return storedZip({{"quests/" + name + ".png", smallPng()}});
}

std::string maintenanceBody(const std::string& message)
{
    const std::string plist = xmlDictionary({{"message", message}, {"duration", "600"}});
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock() adds a
    // zero byte, for which the extra 1 makes room. A list of 100 bytes needs 4 x 34 + 1 = 137; the
    // call returns 136, and the string is cut to that.
    std::string out(4 * ((plist.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(plist.data()), int(plist.size()));
    out.resize(size_t(written));
    return out;
}

// A line reads like "#12 t=340 add_building objUID=i:57 type=i:3". transcript() also uses this
// text to order calls that arrived in the same millisecond, so a change of the format can change
// that order.
std::string TranscriptAction::toString() const
{
    std::ostringstream line;
    line << '#' << number << " t=" << time << ' ' << name;
    for (const std::string& arg : args)
        line << ' ' << arg;
    return line.str();
}

// Seconds of a day. Event and repair times count from a day before the first answer, which lets an
// unsigned number in the profile name a moment before the run: values below 86400 lie before its
// start.
constexpr int32_t kDay = 86400;

// Reads one setting per line; blank lines and lines starting with "#" are passed over. Only a file
// that can't be opened makes it fail. An unknown or incomplete line is reported on stderr and
// skipped, and an empty file name means a run without a scenario.
bool GameMode::readScenario(const std::string& scenarioFile)
{
    // These settings go back to their defaults before the file name is looked at, so they are
    // cleared for a run without a scenario too. -1 stands for no stored language.
    duels::resetScenario();
    mStoredLanguage = -1;
    {
        std::lock_guard<std::mutex> guard(mLock);
        mKeepAddedBuildings = false;
        mAddedBuildings.clear();
    }
    if (!scenarioFile.empty())
    {
        std::ifstream in(scenarioFile);
        if (!in)
        {
            fprintf(stderr, "gameserver: cannot read the scenario '%s'\n", scenarioFile.c_str());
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
            // A branch that needs a number tests the word first and then reads the number as part
            // of its condition. If the number is missing, the condition is false and the line
            // falls through to the "unknown line" message at the end. A new setting therefore
            // belongs before that last branch.
            if (word == "fail_enter")
                mFailEnter = true;
            else if (word == "match_logs_many")
                mManyMatchLogs = true;
            else if (word == "match_logs_invalid")
                mInvalidMatchLogs = true;
            else if (word == "enter_space_part")
                mEnterSpacePart = true;
            else if (word == "keep_added_buildings")
                mKeepAddedBuildings = true;
            else if (int32_t index = 0; word == "replay_change_byte" && (words >> index))
                mReplayChangedByte = index;
            else if (word == "league_without_corporation")
                mLeagueWithoutCorporation = true;
            else if (word == "top_without_player")
                mTopWithoutPlayer = true;
            else if (word == "tutorial_active")
                mTutorialActive = true;
            else if (corps::takeScenarioLine(word, words))
                continue;
            else if (accounts::takeScenarioLine(word))
                continue;
            else if (duels::takeScenarioLine(word, words))
                continue;
            else if (takeNewsScenarioLine(word, words))
                continue;
            else if (uint32_t call = 0; word == "garbled_match_log" && (words >> call))
                mGarbledMatchLogs.push_back(call);
            else if (word == "fail_apply_actions" && (words >> mFailApplyBatch))
                continue;
            else if (word == "stored_language" && (words >> mStoredLanguage))
                continue;
            else if (uint32_t call = 0; word == "refuse_receipt" && (words >> call))
                mRefusedReceipts.push_back(call);
            else if (std::string key; word == "offer_reward" && (words >> key))
                mRewardedOffers.insert(key);
            else if (word == "special_offer_constructor" && (words >> mSpecialConstructor))
                continue;
            else if (uint32_t call = 0; word == "reset_artifacts_garbage" && (words >> call))
                mResetGarbageCalls.push_back(call);
            else if (uint32_t call = 0; word == "refuse_set_name" && (words >> call))
            {
                // The call number is valid at this point, and only the code may be missing. Such a
                // line is reported and leaves no refusal behind. "refuse_set_name 2 4001" makes
                // the second set_name call fail with code 4001.
                int32_t code = 0;
                if (words >> code)
                    mSetNameRefusals[call] = code;
                else
                    fprintf(stderr, "gameserver: scenario '%s': '%s' names no error code\n", scenarioFile.c_str(),
                            line.c_str());
            }
            else if (ScenarioError stall; word == "stall" && (words >> stall.path >> stall.call >> stall.stallMs))
            {
                // The line gives path, call number and milliseconds, such as "stall * 5 3000" for
                // a wait of three seconds at the fifth call.
                stall.kind = ScenarioError::kStall;
                mErrors.push_back(stall);
            }
            else if (ScenarioError bad; word == "bad_body" && (words >> bad.path >> bad.call))
            {
                bad.kind = ScenarioError::kBadBody;
                mErrors.push_back(bad);
            }
            else if (ScenarioError error;
                     (word == "error" && (words >> error.path >> error.call >> error.code)) ||
                     (word == "error_session" && (words >> error.session >> error.path >> error.call >> error.code) &&
                      error.session > 0))
            {
                // The message is the rest of the line with its inner spaces; it may be absent and
                // is then empty. "error_session" puts a session number before the path, and it
                // must be above 0, because a session of 0 means that an error counts over the
                // whole run.
                std::getline(words >> std::ws, error.message);
                mErrors.push_back(error);
            }
            else
                fprintf(stderr, "gameserver: scenario '%s': unknown line '%s' skipped\n", scenarioFile.c_str(),
                        line.c_str());
        }
    }
    return true;
}

// Loads everything that can fail before the first handler is registered, so a false return leaves
// the server without any. `server` is kept by address and must outlive this object's use.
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
    // The profile stays in its encoded form and each enter parses a fresh copy, so the changes
    // made for one answer don't pile up in the next. The modules are kept apart in mModules
    // because actions and purchases change them.
    mProfile = encoded;
    mModules = profile.star_base().player_modules().SerializeAsString();
    // Without an option, the attack profile is looked for as "attack_profile.pb" beside the own
    // one.
    const std::string attackFile =
        !options.attackProfileFile.empty()
            ? options.attackProfileFile
            : (std::filesystem::path(options.ownProfileFile).parent_path() / "attack_profile.pb").string();
    // A missing file is accepted; a file that is there but doesn't read or parse is an error.
    // `profile` serves only as the target of the trial parse here and is overwritten, which is why
    // the modules were taken from it earlier.
    if (std::filesystem::exists(attackFile) &&
        (!readWhole(attackFile, mAttackProfile) || !profile.ParseFromString(mAttackProfile)))
    {
        fprintf(stderr, "gameserver: cannot read the attack profile '%s'\n", attackFile.c_str());
        return false;
    }

    if (!readScenario(options.scenarioFile))
        return false;

    if (!loadStoreOptions(options))
        return false;
    // Set before the handlers are registered, because onEnter() asks it for the server's address.
    mServer = &server;
    installStore(server);
    installSpecialOffers(server);
    installNews(server);
    server.setHandler(kEnter, withScenario([this](const Call& call) { return onEnter(call); }));
    server.setHandler(kApplyActions, withScenario([this](const Call& call) { return onApplyActions(call); }));
    // Actions on the space part share the handler, and with it the batch counter and the check of
    // the action numbers.
    server.setHandler(kSpaceApplyActions, withScenario([this](const Call& call) { return onApplyActions(call); }));
    server.setHandler(kCheckConfigs, withScenario([this](const Call& call) { return onCheckConfigs(call); }));
    server.setHandler(kSetName, withScenario([this](const Call& call) { return onSetName(call); }));
    server.setHandler(kCheckContent, withScenario([this](const Call& call) { return onCheckContent(call); }));
    server.setHandler(kSetKeyValue, withScenario([this](const Call& call) { return onSetKeyValue(call); }));
    server.setHandler(kTrackExceptionPath, withScenario([this](const Call& call) { return onTrackException(call); }));
    server.setHandler(kSetAttributionId, withScenario([this](const Call& call) { return onSetAttributionId(call); }));
    server.setHandler(kScriptsHello, withScenario([this](const Call& call) { return onScriptsHello(call); }));
    server.setHandler(kMatchLog, withScenario([this](const Call& call) { return onMatchLog(call); }));
    server.setHandler(kPlayerModules, withScenario([this](const Call& call) { return onPlayerModules(call); }));
    for (const char* path : kModulePurchases)
        server.setHandler(path, withScenario([this](const Call& call) { return onModulePurchase(call); }));
    server.setHandler(kResetArtifacts, withScenario([this](const Call& call) { return onResetArtifacts(call); }));
    server.setHandler(kPlayerRewards, withScenario([this](const Call& call) { return onPlayerRewards(call); }));
    server.setHandler(kUpdateDailyRewards,
                      withScenario([this](const Call& call) { return onUpdateDailyRewards(call); }));
    server.setHandler(kBuyCardsSafe, withScenario([this](const Call& call) { return onBuyCardsSafe(call); }));
    installAttack(server);
    installDefense(server);
    installRatings(server);
    installEvent(server);
    installDeveloper(server);
    // The callbacks take mLock themselves, so the account, corporation and duel code must not call
    // them while that lock is held. The last one gives the accounts the current state of the
    // modules.
    accounts::install(
        server,
        [this](const TranscriptAction& request) {
            std::lock_guard<std::mutex> guard(mLock);
            recordRequest(request);
        },
        [this](Handler handler) { return withScenario(handler); },
        [this](int32_t now) {
            std::lock_guard<std::mutex> guard(mLock);
            return playerModulesNow(now);
        });
    corps::install(
        server,
        [this](const TranscriptAction& request) {
            std::lock_guard<std::mutex> guard(mLock);
            recordRequest(request);
        },
        [this](Handler handler) { return withScenario(handler); });
    duels::install(
        server, options.playerId,
        [this](const TranscriptAction& request) {
            std::lock_guard<std::mutex> guard(mLock);
            recordRequest(request);
        },
        [this](Handler handler) { return withScenario(handler); });
    // The fallback passes through withScenario() too, so calls to unknown paths are counted and
    // can be given scripted errors.
    server.setFallbackHandler(withScenario([this](const Call& call) { return onUnknown(call); }));
    // The control-parameters service answers every device: nothing to change.
    server.setControlParams("*", xmlDictionary({}));
    FileReply archive;
    archive.bytes = sampleArchive();
    server.setFile(kArchiveFilePath, archive);
    for (const char* name : kQuestArchives)
    {
        // The archive is skipped here while onCheckContent() still announces it, which makes its
        // download fail on the client.
        if (std::string(name).rfind(kBrokenQuestArchive, 0) == 0)
            continue;
        FileReply pictures;
        pictures.bytes = questArchive(name);
        server.setFile(std::string("static/") + name + ".zip", pictures);
    }
    return true;
}

// Wraps a handler so that the scenario sees the call first. A scripted error replaces the handler
// completely: nothing is recorded or changed by that call. A stall lets the handler run and only
// delays its answer. scenarioError() releases mLock before it returns, so the handler is free to
// take it.
Handler GameMode::withScenario(Handler handler)
{
    return [this, handler](const Call& call) {
        Reply reply;
        int32_t stallMs = 0;
        if (scenarioError(call, reply, stallMs))
            return reply;
        reply = handler(call);
        if (stallMs > 0)
        {
            reply.failure = Reply::fStall;
            reply.stallMs = stallMs;
        }
        return reply;
    };
}

// Returns true when `out` holds a finished answer, and false when the handler should run, with
// `stallMs` above 0 if its answer should wait. Calls are counted whether or not an error fits.
bool GameMode::scenarioError(const Call& call, Reply& out, int32_t& stallMs)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (call.path == kEnter)
    {
        // An enter opens a new session. The session's counters are cleared before the counting
        // below, so the enter itself is call 1 of its session.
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
        // Picks one of four counters: per path or for all paths, and in this session or in the
        // whole run. The line "error_session 2 * 3 503" hits the third call of the second session,
        // which is the second call after its enter.
        const uint32_t count = error.session ? (any ? ofSession : ofSessionPath) : (any ? ofAll : ofPath);
        if (count != error.call || (!any && error.path != call.path))
            continue;
        // The loop goes on after a stall, so a later error for the same call still wins and is
        // then sent without the wait. With several stalls for one call the last one counts.
        if (error.kind == ScenarioError::kStall)
        {
            printf("gameserver: scenario stall of %d ms for '%s'\n", error.stallMs, call.path.c_str());
            fflush(stdout);
            // The handler's answer follows the wait.
            stallMs = error.stallMs;
            continue;
        }
        if (error.kind == ScenarioError::kBadBody)
        {
            printf("gameserver: scenario bad body for '%s'\n", call.path.c_str());
            fflush(stdout);
            // The first byte announces a field with a length, and the following bytes are a length
            // that never ends, as each has its continuation bit set. The reply reports success,
            // but its data does not parse as a protobuf message.
            out = Reply::success(std::string("\x0a\xff\xff\xff", 4), serverTimeNow());
            return true;
        }
        printf("gameserver: scenario error %d for '%s'\n", error.code, call.path.c_str());
        fflush(stdout);
        out = Reply::error(error.code, "SCENARIO_ERROR", error.message);
        // These two codes also carry a property list with the message and a duration, which
        // maintenanceBody() encodes.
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
    // The archives are built again to get their size and MD5, and this works because a rebuild
    // gives the same bytes as the served file. Names that match no known archive are ignored.
    std::vector<ContentDiff> diffs;
    const std::string archive = sampleArchive();
    const std::string md5 = md5Hex(archive);
    for (const gs_protocol::KeyValue& pair : call.request.args())
    {
        if (pair.value() != "0")
            continue;
        if (pair.key() == kSampleArchiveName)
        {
            ContentDiff diff;
            diff.name = kSampleArchiveName;
            diff.type = "full";
            diff.url = kArchiveFilePath;
            diff.size = int64_t(archive.size());
            diff.state = md5;
            diffs.push_back(diff);
            continue;
        }
        for (const char* name : kQuestArchives)
        {
            if (pair.key() != name)
                continue;
            // The broken archive's file is not served: its download fails.
            const std::string pictures = questArchive(name);
            ContentDiff diff;
            diff.name = name;
            diff.type = "full";
            diff.url = std::string("static/") + name + ".zip";
            diff.size = int64_t(pictures.size());
            diff.state = md5Hex(pictures);
            diffs.push_back(diff);
        }
    }
    // No "info" text: the client takes every child of the answer for an
    // archive's and names the one that is none.
    return Reply::success(contentDiffAnswer("", diffs), serverTimeNow());
}

// `name` comes without folder or extension: "units" is looked for as configs/units.plist and
// configs/logic/units.plist. With the error_code form a missing folder counts as no file and
// doesn't throw.
bool GameMode::hasClientConfig(const std::string& name) const
{
    std::error_code error;
    for (const char* folder : {"/configs/", "/configs/logic/"})
        if (std::filesystem::is_regular_file(mOptions.clientDataDir + folder + name + ".plist", error))
            return true;
    return false;
}

// Answers with a fresh copy of the loaded profile, adapted step by step. What earlier calls
// changed is put in: modules, key values, added buildings, tutorial, missions and defence.
// Relative times become absolute ones, counted either from this answer (`now`) or from the first
// enter of the run (`first`). mLock is taken in short blocks, because problem reports, the account
// code and the server's address don't need it.
Reply GameMode::onEnter(const Call& call)
{
    if (mFailEnter)
        return Reply::error(503, "SERVICE_UNAVAILABLE", "scenario: enter fails");
    gs_protocol::KeyValues configs;
    // A request without the list is refused. Doubtful entries in the list are only reported as
    // problems, and the enter goes on.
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
        // Checked only when the client's data folder is known.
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
    // The space part as the base itself, as when the player last left the
    // game on it: the ground part stays with the server.
    if (mEnterSpacePart && profile.has_space_star_base())
    {
        // Copied out first, because clearing the field on the next line would destroy the message
        // it is copied from.
        game_logic::profile_data::StarBase space = profile.space_star_base();
        profile.clear_space_star_base();
        *profile.mutable_star_base() = space;
    }
    {
        // The client's object UIDs count on from the entered base's last one.
        std::lock_guard<std::mutex> guard(mLock);
        // Read after the space part may have taken the base's place, so it belongs to the base the
        // client gets. onApplyActions() raises it as actions name higher ids.
        mLastUid = int64_t(profile.star_base().last_uid());
    }
    profile.set_player_id(mOptions.playerId.empty() ? call.request.client_info().account().id() : mOptions.playerId);
    accounts::adjustProfile(profile);
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Each entry holds uid, type, x and y, in this order. onApplyActions() has checked the
        // type before keeping it, so the cast gives a real building type.
        for (const std::array<int64_t, 4>& added : mAddedBuildings)
        {
            game_logic::builds::Build* build = profile.mutable_star_base()->add_buildings();
            build->set_uid(uint32_t(added[0]));
            build->set_type(game_logic::builds::BuildType(added[1]));
            build->mutable_position()->set_x(int32_t(added[2]));
            build->mutable_position()->set_y(int32_t(added[3]));
            build->set_state(1);
            build->set_level(1);
        }
    }
    // The request's keys beside the configs: the source account of a move,
    // the extras after a video ad, the watched video's id.
    TranscriptAction enter;
    enter.name = "owner/enter";
    // The configs are left out as they come with every enter. An enter without other keys leaves
    // no transcript entry at all.
    for (const gs_protocol::KeyValue& pair : call.request.args())
        if (pair.key() != "configs")
            enter.args.push_back(pair.key() + "=" + keyValueText(pair.value()));
    if (!enter.args.empty())
    {
        std::lock_guard<std::mutex> guard(mLock);
        recordRequest(enter);
    }
    // Addresses of the server's own files, as a real server names them.
    const std::string base = mServer->baseUrl();
    // "$SERVER/files/img/icon.png" becomes the base address followed by "files/img/icon.png"; the
    // placeholder's slash goes too, so the address must bring its own. Each search starts behind
    // the inserted address, so inserted text is never searched again.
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
        // These are the values the client stored with onSetKeyValue(); they are added behind those
        // of the profile.
        for (const auto& [key, value] : mKeyValues)
        {
            game_logic::profile_data::KeyValue* entry = profile.mutable_key_value_storage()->add_key_values();
            entry->set_key(key);
            entry->set_value(value);
        }
    }
    // The sample profile's drone end times count seconds from this answer.
    const int32_t now = serverTimeNow();
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Replaces the profile's modules by the kept ones, so upgrades and purchases survive a
        // restart of the client. This comes after the exchange of the space part, so the base that
        // is sent gets them.
        profile.mutable_star_base()->mutable_player_modules()->ParseFromString(playerModulesNow(now));
    }
    // An end time of 600 becomes ten minutes after this answer. The sum starts from the file's
    // value each time, because the profile was parsed anew.
    for (auto& drone : *profile.mutable_drones())
        if (drone.has_end_time())
            drone.set_end_time(uint32_t(now) + drone.end_time());
    // So do its star ports' mercenaries cooldown ends.
    for (auto& building : *profile.mutable_star_base()->mutable_buildings())
        if (building.has_mercenaries_end_time())
            building.set_mercenaries_end_time(uint32_t(now) + building.mercenaries_end_time());
    // Its hero clones' repair times count seconds from a day before the
    // first answer of the run, so that a repair ends at the same moment of
    // the run in every session.
    int32_t first = now;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // 0 means that nobody has entered yet. The first enter fixes the moment, and later ones
        // reuse it.
        if (mFirstEnterTime == 0)
            mFirstEnterTime = now;
        first = mFirstEnterTime;
    }
    {
        // Both functions are called with mLock held and so must not take it themselves; the same
        // goes for adjustDefense() and serveMissions() below.
        std::lock_guard<std::mutex> guard(mLock);
        adjustPlayerOffers(profile, base, first);
        adjustSpecialOffers(profile, base, first);
    }
    // The advisers' finish times and the mini boosts' ends count seconds
    // from the first answer of the run, so that they fall at the same moment
    // of the run after a restart too.
    if (profile.has_profile_advisers())
    {
        auto* advisers = profile.mutable_profile_advisers();
        // A finish time of 0 is left alone; adding `first` to it would turn it into a real date.
        if (advisers->has_premium_adviser() && advisers->premium_adviser().finish_time() != 0)
            advisers->mutable_premium_adviser()->set_finish_time(uint32_t(first) +
                                                                 advisers->premium_adviser().finish_time());
        if (advisers->has_special_adviser() && advisers->special_adviser().finish_time() != 0)
            advisers->mutable_special_adviser()->set_finish_time(uint32_t(first) +
                                                                 advisers->special_adviser().finish_time());
    }
    for (auto& boost : *profile.mutable_mini_boosts())
        boost.set_end_time(uint32_t(first) + boost.end_time());
    // The revenge's end counts seconds from this answer; the tutorial runs
    // while the actions left it running.
    if (profile.has_revenge() && profile.revenge().has_finish_time())
        profile.mutable_revenge()->set_finish_time(uint32_t(now) + profile.revenge().finish_time());
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (profile.has_tutorial_data())
            profile.mutable_tutorial_data()->set_is_finished(!mTutorialActive);
    }
    {
        std::lock_guard<std::mutex> guard(mLock);
        adjustDefense(profile);
    }
    // A number the protocol has no language for is ignored, and the profile keeps its own.
    if (mStoredLanguage >= 0 && game_logic::settings::Language_IsValid(mStoredLanguage))
        profile.mutable_settings()->set_language(game_logic::settings::Language(mStoredLanguage));
    // The event's window counts seconds from a day before the run's first answer; the
    // missions go on from what the actions left.
    if (profile.has_periodic_event())
    {
        auto* event = profile.mutable_periodic_event();
        // Goes over three getter and setter pairs, so that preview, start and finish move by the
        // same amount. A start of 90000 becomes first - 86400 + 90000, which is an hour after the
        // run's first answer.
        for (auto [get, set] : {std::pair{&game_logic::periodic_event::PeriodicEvent::preview_timestamp,
                                          &game_logic::periodic_event::PeriodicEvent::set_preview_timestamp},
                                std::pair{&game_logic::periodic_event::PeriodicEvent::start_timestamp,
                                          &game_logic::periodic_event::PeriodicEvent::set_start_timestamp},
                                std::pair{&game_logic::periodic_event::PeriodicEvent::finish_timestamp,
                                          &game_logic::periodic_event::PeriodicEvent::set_finish_timestamp}})
            (event->*set)(uint32_t(first - kDay) + (event->*get)());
    }
    {
        std::lock_guard<std::mutex> guard(mLock);
        serveMissions(profile, first);
    }
    // The daily table's reset counts seconds from this answer.
    if (profile.has_daily_rewards_reset_time())
        profile.set_daily_rewards_reset_time(uint32_t(now) + profile.daily_rewards_reset_time());
    // Runs over the base that is being sent, whichever part that is. A finish time of 0 is
    // skipped, and with it the start time. A finish of 88200 ends the repair half an hour after
    // the first answer, and a start of 84600 puts its beginning half an hour before it.
    for (auto& building : *profile.mutable_star_base()->mutable_buildings())
        for (auto& hero : *building.mutable_heroes())
            for (auto& clone : *hero.mutable_clones())
                if (clone.finish_repair_timestamp() != 0)
                {
                    clone.set_finish_repair_timestamp(uint32_t(first - kDay) + clone.finish_repair_timestamp());
                    clone.set_start_repair_timestamp(uint32_t(first - kDay) + clone.start_repair_timestamp());
                }
    // The reply's server time is the same `now` that the relative times were added to, so the
    // client sees exactly the intended remaining seconds.
    return Reply::success(profile.SerializeAsString(), now);
}

// Only checks what was sent. An empty MD5 is accepted, and the answer is the same whatever the
// checks find.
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

// Parses the whole batch before taking mLock, then records and applies it under one lock. The
// entries of a batch therefore stay together in the transcript and no other request changes the
// state between its actions. Arguments with other keys are ignored, and an action that doesn't
// parse is reported and left out.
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
        // Gives "name=type:value" texts such as "objUID=i:57". Later steps find arguments by these
        // prefixes, so the format is shared with applyModuleAction(), applyTutorialAction() and
        // the building code below.
        for (const auto& arg : message.args())
            action.args.push_back(
                arg.name() + "=" +
                (arg.name() == "exchange_amplifying_points_data" ? exchangeText(arg.raw_value()) : typedValue(arg)));
        batch.push_back(action);
    }

    std::lock_guard<std::mutex> guard(mLock);
    const uint32_t batchNumber = ++mBatches;
    // Starts at 0 so that the first stampEntry() draws a call number; the rest of the batch then
    // gets the same one.
    uint64_t entryCall = 0;
    for (TranscriptAction& action : batch)
    {
        stampEntry(action, entryCall);
        // The first action after an enter may have any number, as mLastNumber is -1 then. After
        // that each must be one higher: 7 after 5 is reported, and 8 after that is fine, because
        // the check goes on from the number that came.
        if (mLastNumber >= 0 && int64_t(action.number) != mLastNumber + 1)
            problem("apply_actions: action #" + std::to_string(action.number) + " follows #" +
                    std::to_string(mLastNumber));
        mLastNumber = action.number;
        // The prefix has 9 characters, so the number starts at index 9. The highest id is kept, as
        // actions may name older objects too.
        for (const std::string& arg : action.args)
            if (arg.rfind("objUID=i:", 0) == 0)
                mLastUid = std::max<int64_t>(mLastUid, atoll(arg.c_str() + 9));
        applyModuleAction(action);
        applyTutorialAction(action);
        applyMissionAction(action);
        applyDefenseAction(action);
        mTranscript.push_back(action);
        printf("gameserver: action %s\n", action.toString().c_str());
    }
    fflush(stdout);
    // A refused batch is already in the transcript and its actions have been applied. It is not
    // counted as accepted, and its buildings are not kept.
    if (batchNumber == mFailApplyBatch)
        return Reply::error(4100, "ACTION_REFUSED", "scenario: this batch fails");
    if (mKeepAddedBuildings)
        for (const TranscriptAction& action : batch)
        {
            if (action.name != "add_building" && action.name != "add_building_with_discount")
                continue;
            // -1 marks a value that no argument gave. "objUID=i:57" matches the first prefix and
            // sets added[0] to 57. Without an id or a known type the building is not kept.
            std::array<int64_t, 4> added = {-1, -1, -1, -1};
            const char* const keys[] = {"objUID=i:", "type=i:", "x=i:", "y=i:"};
            for (const std::string& arg : action.args)
                for (size_t i = 0; i < 4; ++i)
                    if (arg.rfind(keys[i], 0) == 0)
                        added[i] = atoll(arg.c_str() + strlen(keys[i]));
            if (added[0] >= 0 && game_logic::builds::BuildType_IsValid(int(added[1])))
                mAddedBuildings.push_back(added);
        }
    ++mAccepted;
    return Reply::success("", serverTimeNow());
}

// Entries that share `call` belong to one request; 0 asks for a new number, which is handed back
// through the reference. Needs mLock, since it moves mTranscriptCalls.
void GameMode::stampEntry(TranscriptAction& entry, uint64_t& call)
{
    if (call == 0)
        call = ++mTranscriptCalls;
    entry.call = call;
    entry.receivedMs = serverTimeNowMs();
}

// Needs mLock held by the caller. Each use draws a call number of its own, so it suits requests
// with a single entry; a batch of actions stamps its entries itself.
void GameMode::recordRequest(const TranscriptAction& request)
{
    TranscriptAction entry = request;
    uint64_t entryCall = 0;
    stampEntry(entry, entryCall);
    mTranscript.push_back(entry);
    printf("gameserver: request %s\n", request.toString().c_str());
    fflush(stdout);
}

// The name comes back as the player's new name, or the scenario's refusal.
Reply GameMode::onSetName(const Call& call)
{
    const std::string name = call.arg("name");
    const std::string setToZero = call.arg("set_to_zero");
    std::lock_guard<std::mutex> guard(mLock);
    // Counts only the calls that get here; one that a scenario error answered is not included. The
    // refusals use this number.
    const uint32_t number = ++mSetNameCalls;
    TranscriptAction request;
    request.name = "set_name";
    request.args = {"name=s:" + name, "set_to_zero=s:" + setToZero};
    recordRequest(request);
    if (setToZero != "true" && setToZero != "false")
        problem("set_name: set_to_zero is '" + setToZero + "'");
    // Looked up after the recording, so a refused name shows in the transcript. A refusal wins
    // over the check for an empty name.
    const auto refusal = mSetNameRefusals.find(number);
    if (refusal != mSetNameRefusals.end())
        return Reply::error(refusal->second, "NAME_REFUSED", "scenario: this name is refused");
    if (name.empty())
        return Reply::error(400, "BAD_REQUEST", "no name");
    return Reply::success(xmlDictionary({{"player_name", name}}), serverTimeNow());
}

// Keeps the value for the next enter, and a second value for the same key replaces the first. The
// transcript shows only its length, as it may be any bytes.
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
    recordRequest(request);
    return Reply::success("", serverTimeNow());
}

// A report that can't be read is noted as a problem and refused without a transcript entry. The
// details follow the message as "key=s:value", in the order of the report.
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
    recordRequest(request);
    return Reply::success("", serverTimeNow());
}

// The arguments are recorded as they came, with no check of their names or values.
Reply GameMode::onSetAttributionId(const Call& call)
{
    TranscriptAction request;
    request.name = "set_appsflyer_id";
    for (const gs_protocol::KeyValue& pair : call.request.args())
        request.args.push_back(pair.key() + "=s:" + pair.value());
    std::lock_guard<std::mutex> guard(mLock);
    recordRequest(request);
    return Reply::success("", serverTimeNow());
}

namespace
{
// One match of the sample logs: the two players with their names, rank and
// trophies, a result and a small army.
game_logic::pvp_match::PVPMatch sampleMatch(const std::string& id, const std::string& attacker,
                                            const std::string& attackerName, const std::string& defender,
                                            const std::string& defenderName, uint32_t time, uint32_t stars)
{
    game_logic::pvp_match::PVPMatch match;
    match.set_match_id(id);
    match.set_time(time);
    match.set_start_time(time - 180);
    // The pointers lead into `match`, so filling in a side here changes the match itself. Each
    // side gets its own name and otherwise the same data.
    const std::pair<game_logic::player_info::PlayerInfo*, const std::string*> sides[] = {
        {match.mutable_attacker_player_info(), &attackerName}, {match.mutable_defenser_player_info(), &defenderName}};
    for (const auto& [info, name] : sides)
    {
        info->set_name(*name);
        info->set_exp(0);
        info->set_rank(3);
        info->set_trophies(1200);
        info->set_is_tutorial(false);
    }
    match.set_num_stars(stars);
    // Two stars make a win. Three stars give +18 trophies and 3 x 30 + 5 = 95 percent destroyed;
    // one star gives -9 and 35 percent.
    match.set_num_trophies(stars >= 2 ? 18 : -9);
    match.set_destroyed_percent(stars * 30 + 5);
    match.set_is_attacker_win(stars >= 2);
    match.set_attacker_player_id(attacker);
    match.set_defenser_player_id(defender);
    auto* units = match.add_spawned_units();
    units->set_type(game_logic::units::SPACE_MARINE);
    units->set_count(20);
    units->set_level(2);
    auto* grab = match.add_grab_resources();
    grab->set_type(game_logic::resources::TITAN);
    grab->set_count(1500);
    return match;
}
}  // namespace

// The kept battles' times in the attack logs: above every sample log.
constexpr uint32_t kKeptMatchTime = 1900000001;

// Depends only on its arguments, so a caller with the same ones gets the same log. `many` is
// tested first and leaves no room for `invalid`, which matters only for the attack log. Any other
// log type gives an empty log.
std::string matchLogAnswer(const std::string& logType, const std::string& ownPlayerId, bool many, bool invalid)
{
    game_logic::pvp_match::PVPMatchLog log;
    // Times count back from a fixed moment, so that answers compare.
    constexpr uint32_t kNewest = 1900000000;
    if (logType == "attack" && many)
    {
        // Twenty-five matches an hour apart, the oldest a day before the newest. The stars run 0,
        // 1, 2, 3 and start over, so wins and losses are both in the list.
        for (uint32_t i = 0; i < 25; ++i)
            *log.add_matches() = sampleMatch("many_" + std::to_string(i + 1), ownPlayerId, "Commander",
                                             "target_" + std::to_string(i + 1), "Target " + std::to_string(i + 1),
                                             kNewest - 3600 * i, i % 4);
    }
    else if (logType == "attack")
    {
        game_logic::pvp_match::PVPMatch first =
            sampleMatch("atk_1", ownPlayerId, "Commander", "rival_1", "Nebula", kNewest - 600, 3);
        first.set_is_new(true);
        // The attacker's name shows in gold, with the medals of its rating.
        auto* rating = first.mutable_attacker_player_info()->mutable_player_ratings();
        rating->set_is_gold(true);
        rating->set_medals(42);
        // The battle gave two modules.
        for (auto [type, tier, level] : {std::tuple{game_logic::modules::TOWER_TESLA, game_logic::modules::RARE, 2u},
                                         {game_logic::modules::UNIT_RAIDER, game_logic::modules::SIMPLE, 1u}})
        {
            auto* module = first.mutable_rewards_modules()->add_modules();
            module->set_module_type(type);
            module->set_tier_type(tier);
            module->set_level(level);
        }
        *log.add_matches() = first;
        if (invalid)
        {
            // Listed in the defence logs, not here; no defender; a unit of level 0.
            *log.add_matches() =
                sampleMatch("atk_defended", "rival_2", "Orion", ownPlayerId, "Commander", kNewest - 900, 1);
            *log.add_matches() =
                sampleMatch("atk_no_defender", ownPlayerId, "Commander", "", "Ghost", kNewest - 1200, 2);
            game_logic::pvp_match::PVPMatch levelZero =
                sampleMatch("atk_level_zero", ownPlayerId, "Commander", "rival_3", "Vega", kNewest - 1500, 2);
            levelZero.mutable_spawned_units(0)->set_level(0);
            *log.add_matches() = levelZero;
        }
        *log.add_matches() = sampleMatch("atk_2", ownPlayerId, "Commander", "rival_4", "Lyra", kNewest - 7200, 1);
    }
    else if (logType == "defence")
    {
        game_logic::pvp_match::PVPMatch first =
            sampleMatch("def_1", "rival_5", "Draco", ownPlayerId, "Commander", kNewest - 300, 2);
        // Only the first match is marked as new; the second keeps the flag's default.
        first.set_is_new(true);
        *log.add_matches() = first;
        *log.add_matches() = sampleMatch("def_2", "rival_6", "Auriga", ownPlayerId, "Commander", kNewest - 5400, 0);
    }
    return log.SerializeAsString();
}

Reply GameMode::onMatchLog(const Call& call)
{
    const std::string type = call.arg("log_type");
    TranscriptAction request;
    request.name = "match_log";
    request.args = {"log_type=s:" + type};
    uint32_t number = 0;
    {
        std::lock_guard<std::mutex> guard(mLock);
        recordRequest(request);
        // Counted with the calls a scenario error answered.
        number = mPathCalls[call.path];
    }
    if (type != "attack" && type != "defence")
        problem("match_log: log_type is '" + type + "'");
    // The number counts all calls to this path, including those for the other log type. The five
    // bytes announce a field of 33554431 bytes that never follows, so the client's parse fails
    // although the reply reports success.
    for (uint32_t garbled : mGarbledMatchLogs)
        if (garbled == number)
            return Reply::success(std::string("\x0a\xff\xff\xff\x0f", 5), serverTimeNow());
    const std::string own = mOptions.playerId.empty() ? call.request.client_info().account().id() : mOptions.playerId;
    std::string answer = matchLogAnswer(type, own, mManyMatchLogs, mInvalidMatchLogs);
    if (type == "attack")
    {
        // The battles fought in this run come first, newest above all.
        game_logic::pvp_match::PVPMatchLog log;
        log.ParseFromString(answer);
        std::lock_guard<std::mutex> guard(mLock);
        // Goes from the newest battle to the oldest. With three kept, the indices 2, 1 and 0 get
        // times ending in 003, 002 and 001. The matches are appended behind the samples, so it is
        // the time and not the place in the list that puts them on top. One that doesn't parse is
        // left out.
        for (size_t i = mKeptMatches.size(); i-- > 0;)
        {
            game_logic::pvp_match::PVPMatch match;
            if (!match.ParseFromString(mKeptMatches[i]))
                continue;
            match.set_attacker_player_id(own);
            match.set_time(kKeptMatchTime + uint32_t(i));
            *log.add_matches() = match;
        }
        answer = log.SerializeAsString();
    }
    return Reply::success(answer, serverTimeNow());
}

Reply GameMode::onScriptsHello(const Call& call)
{
    const std::string name = call.arg("name");
    const std::string save = call.arg("save");
    // The size is checked only after the recording, so the transcript shows a request with a wrong
    // `save` as well. The greeting is answered in either case.
    const uint32_t number = littleEndian32(save);
    TranscriptAction request;
    request.name = "scripts/hello";
    request.args = {"name=s:" + name, "save=i:" + std::to_string(number)};
    {
        std::lock_guard<std::mutex> guard(mLock);
        recordRequest(request);
    }
    if (save.size() != 4)
        problem("scripts/hello: save is not a 4-byte integer");
    return Reply::success(xmlDictionary({{"greeting", "hello " + name}}), serverTimeNow());
}

// Needs mLock. Works on a copy and leaves mModules as it is, so each answer is computed from the
// kept state again. A timestamp of 600 is relative and becomes now + 600. One of at least 1000000
// is an absolute end: if it has passed, the answer shows the next level and no running upgrade,
// otherwise it stays unchanged.
std::string GameMode::playerModulesNow(int32_t now) const
{
    game_logic::modules::PlayerModules modules;
    modules.ParseFromString(mModules);
    for (game_logic::modules::Module& module : *modules.mutable_modules())
    {
        if (module.upgrade_timestamp() != 0 && module.upgrade_timestamp() < kRelativeTimeLimit)
            module.set_upgrade_timestamp(uint32_t(now) + module.upgrade_timestamp());
        // An upgrade whose end has passed is finished by the time of the answer.
        else if (module.upgrade_timestamp() >= kRelativeTimeLimit && int64_t(module.upgrade_timestamp()) <= now)
        {
            module.set_level(module.level() + 1);
            module.set_upgrade_timestamp(0);
        }
    }
    // So do the artifacts', in every answer that carries them.
    for (auto& artifact : *modules.mutable_artifacts())
        if (artifact.upgrade_timestamp() != 0 && artifact.upgrade_timestamp() < kRelativeTimeLimit)
            artifact.set_upgrade_timestamp(uint32_t(now) + artifact.upgrade_timestamp());
    return modules.SerializeAsString();
}

// Keeps mTutorialActive, from which the next enter sets the tutorial's finished flag. The other
// two actions change nothing here; their arguments are only checked and reported. Runs under
// mLock, which problem() doesn't need.
void GameMode::applyTutorialAction(const TranscriptAction& action)
{
    if (action.name == "set_hq_level")
        mTutorialActive = true;
    else if (action.name == "set_tutorial_complete")
        mTutorialActive = false;
    else if (action.name == "set_tutorial_info")
    {
        // The theme's three fixed values come first, then its parameters.
        const char* const fixed[] = {"tutorial_name=s:", "is_complete=b:", "complete_steps=i:"};
        for (size_t i = 0; i < 3; ++i)
            if (action.args.size() <= i || action.args[i].rfind(fixed[i], 0) != 0)
                problem("set_tutorial_info: argument " + std::to_string(i + 1) + " is not '" + fixed[i] + "...'");
    }
    else if (action.name == "tutorial_add_necessary_resources")
    {
        // The amounts are the client's word: each must be a plain count the
        // tutorial could need, and the three must come together.
        const char* const names[] = {"crystals=i:", "titan=i:", "energy=i:"};
        if (action.args.size() != 3)
            problem("tutorial_add_necessary_resources: " + std::to_string(action.args.size()) + " arguments");
        // Bounded by both counts, so a short list is not read past its end and surplus arguments
        // only show in the message above.
        for (size_t i = 0; i < 3 && i < action.args.size(); ++i)
        {
            const std::string& arg = action.args[i];
            const std::string prefix = names[i];
            // An argument with a wrong name or type becomes -1 and fails the same range check as a
            // wrong amount. 0 and 100000 are still accepted.
            const long long amount = arg.rfind(prefix, 0) == 0 ? atoll(arg.c_str() + prefix.size()) : -1;
            if (amount < 0 || amount > 100000)
                problem("tutorial_add_necessary_resources: '" + arg + "' is no amount the tutorial gives");
        }
    }
}

// Brings mModules up to date with one action; the caller holds mLock. Actions without both a
// module type and a tier of at least 1 are left alone, so every action can be passed in. A module
// the player doesn't have is not created.
void GameMode::applyModuleAction(const TranscriptAction& action)
{
    int64_t type = -1, tier = -1;
    for (const std::string& arg : action.args)
    {
        // "module_type=i:" and "module_tier=i:" both have 14 characters, which is where the number
        // starts.
        if (arg.rfind("module_type=i:", 0) == 0)
            type = std::stoll(arg.substr(14));
        else if (arg.rfind("module_tier=i:", 0) == 0)
            tier = std::stoll(arg.substr(14));
    }
    if (type < 1 || tier < 1)
        return;
    game_logic::modules::PlayerModules modules;
    modules.ParseFromString(mModules);
    for (game_logic::modules::Module& module : *modules.mutable_modules())
    {
        if (int64_t(module.module_type()) != type)
            continue;
        // One type can be present in several tiers. Enabling tier 2 of a type switches its tier 1
        // off when the type is at most 26; for higher types the other tiers stay as they are.
        // Every other action touches only the tier it names.
        const bool same = int64_t(module.tier_type()) == tier;
        // A tower, unit or technology module replaces the active one of its type.
        if (action.name == "module_enable" && !same && type <= 26)
            module.set_is_active(false);
        if (!same)
            continue;
        if (action.name == "module_enable")
            module.set_is_active(true);
        else if (action.name == "module_disable")
            module.set_is_active(false);
        else if (action.name == "modules_set_player_see_setup")
        {
            module.set_not_seen_count(0);
            module.set_upgrade_notification_seen(true);
        }
        else if (action.name == "sell_excess_module_parts")
            module.set_parts_count(0);
        else if (action.name == "finish_now_upgrade_module")
        {
            // The level rises at once, and the cleared timestamp keeps playerModulesNow() from
            // adding another one.
            module.set_level(module.level() + 1);
            module.set_upgrade_timestamp(0);
        }
        else if (action.name == "start_upgrade_module")
        {
            // This server's upgrades all take one part and five seconds (the
            // sample config's first level) from the action's time.
            module.set_parts_count(module.parts_count() > 0 ? module.parts_count() - 1 : 0);
            const uint32_t start = action.time != 0 ? action.time : uint32_t(serverTimeNow());
            // The end must not fall below kRelativeTimeLimit, or playerModulesNow() would read it
            // as seconds from the answer. A start of 500 is raised to 1000000 and ends at 1000005;
            // a real clock time is far above the limit and just gets 5 seconds more.
            module.set_upgrade_timestamp(std::max(start, kRelativeTimeLimit) + kModuleUpgradeSeconds);
        }
    }
    mModules = modules.SerializeAsString();
}

// Each call adds one more reward of the asked event type and then lists all given so far, so the
// client finds its earlier ones again. The lock is held throughout, because both the list and the
// transcript are read while the answer is built.
Reply GameMode::onPlayerRewards(const Call& call)
{
    const int64_t eventType = le32(call.arg("event_type"));
    if (eventType < 0 || eventType > 23)
    {
        problem("player_rewards: no 4-byte \"event_type\" of a reward event");
        return Reply::error(400, "BAD_REQUEST", "no event type");
    }
    std::lock_guard<std::mutex> guard(mLock);
    TranscriptAction request;
    request.name = "player_rewards";
    request.args = {"event_type=i:" + std::to_string(eventType)};
    uint64_t entryCall = 0;
    stampEntry(request, entryCall);
    mTranscript.push_back(request);
    printf("gameserver: request %s\n", request.toString().c_str());
    fflush(stdout);

    std::vector<uint32_t>& given = mListedRewards[int32_t(eventType)];
    // The second reward of event type 3 gets 5000 + 300 + 1 = 5301. The ids of two types stay
    // apart as long as a type has no more than 100 rewards.
    given.push_back(kListedRewardIdBase + 100 * uint32_t(eventType) + uint32_t(given.size()));
    game_logic::rewards::PlayerRewards answer;
    for (uint32_t id : given)
    {
        game_logic::rewards::PlayerReward* reward = answer.add_rewards();
        reward->set_reward_id(id);
        reward->set_event_type(game_logic::rewards::RewardEventType(eventType));
        reward->set_add_timestamp(uint32_t(serverTimeNow()));
        bool claimed = false;
        // There is no separate record of claims: a reward counts as claimed once the transcript
        // holds a "claim_reward" action whose first argument names its id. The text must match the
        // form that typedValue() gives.
        for (const TranscriptAction& action : mTranscript)
            claimed = claimed || (action.name == "claim_reward" && !action.args.empty() &&
                                  action.args[0] == "reward_id=i:" + std::to_string(id));
        reward->set_claimed(claimed);
        game_logic::rewards::RewardItem* crystals = reward->add_items();
        crystals->set_item_type(game_logic::reward_item_types::CRYSTALS);
        crystals->set_count(25);
        game_logic::rewards::RewardItem* credits = reward->add_items();
        credits->set_item_type(game_logic::reward_item_types::RESOURCE_WITHOUT_STORAGE);
        credits->set_count(30);
        credits->set_resources_without_storage_type(game_logic::resources::BLUE_CREDITS);
        if (eventType == game_logic::rewards::LEAGUE_REWARD)
        {
            auto* league = reward->mutable_league_tournament_event_info();
            league->set_reward_group(2);
            league->set_place(uint32_t(given.size()));
            league->set_league(1);
        }
        // The league tutorial's rewards belong to the sample player's league (2): a promotion.
        if (eventType == game_logic::rewards::LEAGUE_TUTORIAL)
        {
            auto* league = reward->mutable_league_tournament_event_info();
            league->set_reward_group(1);
            league->set_place(1);
            league->set_league(2);
        }
    }
    return Reply::success(answer.SerializeAsString(), serverTimeNow());
}

// Gives a table of three days with 60, 70 and 80 crystals, of which only the first can be taken.
// The reset lies an hour after `now`, which is also the reply's server time, so the client counts
// from exactly 3600 seconds.
Reply GameMode::onUpdateDailyRewards(const Call&)
{
    const int32_t now = serverTimeNow();
    {
        std::lock_guard<std::mutex> guard(mLock);
        TranscriptAction request;
        request.name = "update_daily_rewards_table";
        recordRequest(request);
    }
    game_logic::daily_rewards::DailyRewards table;
    table.set_reset_rewards_time(uint32_t(now) + 3600);
    table.set_current_day(0);
    for (uint32_t i = 0; i < 3; ++i)
    {
        game_logic::daily_rewards::DailyReward* day = table.add_rewards();
        day->set_is_available(i == 0);
        day->set_crystals(60 + 10 * i);
    }
    return Reply::success(table.SerializeAsString(), now);
}

// The answer holds two safes whatever type was asked for, and the type is only checked and
// recorded. The id sets the size of the second card stack: 2 + id, so id 2 gives 4 cards beside
// the 5 wall cards. Nothing is kept, so a later enter doesn't show the cards.
Reply GameMode::onBuyCardsSafe(const Call& call)
{
    const int64_t type = le32(call.arg("safe_type"));
    const int64_t id = le32(call.arg("safe_id"));
    if (type < 1 || type > 3 || id < 0 || id > 2)
    {
        problem("buy_cards_safe: no 4-byte \"safe_type\" 1..3 and \"safe_id\" 0..2");
        return Reply::error(400, "BAD_REQUEST", "no safe");
    }
    {
        std::lock_guard<std::mutex> guard(mLock);
        TranscriptAction request;
        request.name = "buy_cards_safe";
        request.args = {"safe_type=i:" + std::to_string(type), "safe_id=i:" + std::to_string(id)};
        recordRequest(request);
    }
    game_logic::modules::BuyCardsSafeResponse answer;
    for (int32_t safe = 0; safe < 2; ++safe)
    {
        game_logic::modules::CardsSafe* entry = answer.add_cards_safes();
        game_logic::resources::ResourceWithoutStorage* walls = entry->add_resources();
        walls->set_type(game_logic::resources::WALL_CARD);
        walls->set_count(5);
        game_logic::resources::ResourceWithoutStorage* other = entry->add_resources();
        other->set_type(safe == 0 ? game_logic::resources::TANK_CARD : game_logic::resources::SPACE_MARINE_CARD);
        other->set_count(2 + uint32_t(id));
    }
    return Reply::success(answer.SerializeAsString(), serverTimeNow());
}

// The lock covers both the recording and the reading of mModules. The same `now` goes into the
// timestamps and the reply.
Reply GameMode::onPlayerModules(const Call&)
{
    std::lock_guard<std::mutex> guard(mLock);
    TranscriptAction request;
    request.name = "player_modules";
    recordRequest(request);
    const int32_t now = serverTimeNow();
    return Reply::success(playerModulesNow(now), now);
}

// Handles the three purchase paths. Each checks and records its own arguments and picks a fixed
// module; the rest is common: the module is added to mModules and the answer carries the new
// inventory with the content of the pack. Arguments that look wrong are reported, but the purchase
// still goes through.
Reply GameMode::onModulePurchase(const Call& call)
{
    TranscriptAction request;
    // "proto_gs_api/star_base/owner/buy_module" gives "buy_module", which also becomes the name in
    // the transcript.
    request.name = call.path.substr(call.path.rfind('/') + 1);
    // What a purchase gives: a module of the kind the sample's shop sells.
    game_logic::modules::ModuleType type = game_logic::modules::TOWER_ROCKET_LAUNCHER;
    game_logic::modules::TierType tier = game_logic::modules::RARE;
    if (request.name == "buy_supply_pack")
    {
        const std::string tutorial = call.arg("is_module_tutorial");
        request.args = {"pack_name=s:" + call.arg("pack_name"), "is_module_tutorial=s:" + tutorial};
        if (tutorial != "true" && tutorial != "false")
            problem("buy_supply_pack: is_module_tutorial is '" + tutorial + "'");
    }
    else if (request.name == "buy_module")
    {
        request.args = {"instance_name=s:" + call.arg("instance_name"),
                        "count=i:" + std::to_string(le32(call.arg("count")))};
        type = game_logic::modules::UNIT_MARINE;
        tier = game_logic::modules::SIMPLE;
    }
    else
    {
        const std::string isFree = call.arg("is_free");
        // Only the single byte 0x01 counts as free; any other value is recorded as 0.
        request.args = {std::string("is_free=b:") + (isFree == std::string(1, '\1') ? "1" : "0"),
                        "safe_id=i:" + std::to_string(le32(call.arg("safe_id"))),
                        "free_count=i:" + std::to_string(le32(call.arg("free_count")))};
        if (isFree.size() != 1)
            problem("buy_random_module: is_free is not one byte");
        type = game_logic::modules::TOWER_ANTI_AIR;
        tier = game_logic::modules::SIMPLE;
    }
    // Finds number arguments whose recorded value starts with -1 and names them: "count=i:-1" is
    // reported as "count". Done before mLock is taken.
    for (const std::string& arg : request.args)
        if (arg.find("=i:-1") != std::string::npos)
            problem(request.name + ": " + arg.substr(0, arg.find('=')) + " is not a 4-byte integer");

    std::lock_guard<std::mutex> guard(mLock);
    recordRequest(request);
    game_logic::modules::PlayerModules modules;
    modules.ParseFromString(mModules);
    game_logic::modules::Module* held = nullptr;
    for (game_logic::modules::Module& module : *modules.mutable_modules())
        if (module.module_type() == type && module.tier_type() == tier)
            held = &module;
    // A module the player has gains one part, for instance from 3 to 4. Otherwise it is added at
    // level 0 without setting a parts count. Either way it counts as one more not yet seen.
    if (held)
        held->set_parts_count(held->parts_count() + 1);
    else
    {
        held = modules.add_modules();
        held->set_module_type(type);
        held->set_tier_type(tier);
        held->set_level(0);
        held->set_upgrade_notification_seen(true);
    }
    held->set_not_seen_count(held->not_seen_count() + 1);
    // Stored before playerModulesNow() is called below, as that reads mModules and would otherwise
    // answer without the purchase.
    mModules = modules.SerializeAsString();

    const int32_t now = serverTimeNow();
    game_logic::modules::BuySupplyPackResponse answer;
    answer.mutable_player_modules()->ParseFromString(playerModulesNow(now));
    game_logic::modules::Module* slot = answer.mutable_supply_pack_content()->add_slots()->mutable_module();
    slot->set_module_type(type);
    slot->set_tier_type(tier);
    game_logic::heroes::HeroCard* cards = answer.mutable_supply_pack_content()->add_slots()->mutable_hero_cards();
    cards->set_hero_type(game_logic::heroes::KILLER);
    cards->set_count(3);
    return Reply::success(answer.SerializeAsString(), now);
}

// Answers with the inventory after a reset: all artifacts at level 0 and titan in return for their
// levels. It is computed from the profile as loaded, so repeated calls differ only in the reset
// counter.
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
        recordRequest(request);
    }
    // The first byte asks for wire type 7, which protobuf doesn't have, so the parse fails at
    // once. The request has been recorded by then.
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
        // Built from scratch and then assigned, so fields not copied here, such as a running
        // upgrade's timestamp, are gone. Type and parts are kept. The level must be added to the
        // sum before that.
        game_logic::modules::Artifact reset;
        reset.set_artifact_type(artifact.artifact_type());
        reset.set_level(0);
        reset.set_parts_count(artifact.parts_count());
        artifact = reset;
    }
    modules.clear_duplicate_artifacts();
    // With a counter of 2 in the profile, the third call answers 5. The client thus sees a higher
    // number after each reset.
    modules.set_reset_counter(modules.reset_counter() + number);
    modules.set_duplicate_artifacts_sum_level(levels);
    auto* titan = answer.add_resources();
    titan->set_type(game_logic::resources::TITAN);
    // Artifacts of levels 3 and 4 give 7 x 25 = 175 titan.
    titan->set_count(levels * kResetTitanPerLevel);
    return Reply::success(answer.SerializeAsString(), serverTimeNow());
}

// Reached by calls whose path has no handler. The problem entry makes such a request visible after
// the run, and not just as a 404 on the client.
Reply GameMode::onUnknown(const Call& call)
{
    problem("no answer for '" + call.path + "'");
    return Reply::status(404, "no handler for " + call.path);
}

// Uses mProblemLock, so handlers can call it with mLock held. It must not take mLock itself, or
// those handlers would block forever.
void GameMode::problem(const std::string& text)
{
    std::lock_guard<std::mutex> guard(mProblemLock);
    mProblems.push_back(text);
    fprintf(stderr, "gameserver: %s\n", text.c_str());
}

// The transcript is copied under the lock and sorted outside it, so handlers don't wait for the
// sort. Entries of one call compare as equal, and the stable sort keeps them in their recorded
// order.
std::vector<TranscriptAction> GameMode::arrivals() const
{
    std::vector<TranscriptAction> entries;
    {
        std::lock_guard<std::mutex> guard(mLock);
        entries = mTranscript;
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TranscriptAction& a, const TranscriptAction& b) { return a.call < b.call; });
    return entries;
}

std::vector<TranscriptAction> GameMode::transcript() const
{
    std::vector<TranscriptAction> entries = arrivals();
    // In the order of the calls' arrival times; calls that arrived at the
    // same time (a scripted run's transfers of one frame, which race each
    // other) by their first entry's text, each call's entries kept together
    // and in order.
    std::map<uint64_t, std::pair<int64_t, std::string>> keys;  // call -> time, first entry
    // emplace() leaves an existing key alone. Since arrivals() keeps each call's entries together
    // and in order, the time and text kept are those of the call's first entry.
    for (const TranscriptAction& entry : entries)
        keys.emplace(entry.call, std::make_pair(entry.receivedMs, entry.toString()));
    // Compares whole calls and not entries, which keeps a batch together even if its entries have
    // different times. If calls 4 and 5 both came at 1000 ms and their first entries read "b" and
    // "a", call 5 goes first. Equal texts fall back to the call number, so two different calls
    // never compare as equal.
    std::stable_sort(entries.begin(), entries.end(), [&](const TranscriptAction& a, const TranscriptAction& b) {
        if (a.call == b.call)
            return false;
        const auto& ka = keys[a.call];
        const auto& kb = keys[b.call];
        if (ka != kb)
            return ka < kb;
        return a.call < b.call;
    });
    return entries;
}

// Returns a copy, so the caller can go through it while handlers still add problems.
std::vector<std::string> GameMode::problems() const
{
    std::lock_guard<std::mutex> guard(mProblemLock);
    return mProblems;
}

// Counts the batches that onApplyActions() answered with success. Those refused by the scenario's
// batch number are left out, and so are those a scenario error answered before the handler ran.
size_t GameMode::batchesAccepted() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mAccepted;
}
}  // namespace gameserver
