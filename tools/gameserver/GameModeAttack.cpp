// The game mode's attack base: the three attack kinds' search and preview
// answered with the attack profile, the battle's start and finish, its
// action batches with the replay stream's slices, and the guest paths.
#include "GameMode.h"
#include "GameModeCorps.h"

#include "profile_data.pb.h"
#include "pvp_match.pb.h"
#include "user_actions.pb.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace gameserver
{
namespace
{
// Path prefixes without a trailing slash. installAttack appends the last part ("/search", "/enter"
// and so on), and the handlers get the kind back by cutting the path at its last slash.
constexpr const char* kAttackKinds[] = {"proto_gs_api/star_base/attack",
                                        "proto_gs_api/star_base/event_attack",
                                        "proto_gs_api/space_star_base/attack",
                                        "proto_gs_api/star_base/revenge",
                                        "proto_gs_api/tutorial/attack",
                                        "proto_gs_api/company/attack",
                                        "proto_gs_api/corporation_war_v2_attack",
                                        "proto_gs_api/corporation_massacre_attack",
                                        "proto_gs_api/massacre_attack",
                                        "proto_gs_api/pvp_duel_attack",
                                        "proto_gs_api/pvp_duel_tournament_attack",
                                        "proto_gs_api/strongest_top_attack"};
// The player-against-player kinds answer a "replay" of a match too.
constexpr const char* kPvPKinds[] = {"proto_gs_api/pvp_duel_attack", "proto_gs_api/pvp_duel_tournament_attack",
                                     "proto_gs_api/strongest_top_attack"};
// The event attacks: their profiles carry the war's or the massacre's bases.
constexpr const char* kWarAttack = "proto_gs_api/corporation_war_v2_attack";
// This constant, like its neighbours, repeats an entry of kAttackKinds and is compared with the
// cut path as text, so the two spellings must stay identical or the kind falls back to the plain
// attack's treatment.
constexpr const char* kCorpMassacreAttack = "proto_gs_api/corporation_massacre_attack";
constexpr const char* kMassacreAttack = "proto_gs_api/massacre_attack";
constexpr const char* kSpaceAttack = "proto_gs_api/space_star_base/attack";

// The attack base in its space form: three built platforms in an L (first
// cells 26,26, 36,26 and 26,36 on the client's map) with the space
// headquarters on the first; the zones along their edges are the
// attacker's landing ground.
void makeSpaceAttackBase(game_logic::profile_data::ProfileData& profile)
{
    auto* base = profile.mutable_star_base();
    base->set_is_space_base(true);
    // The attack profile's own buildings and tiles go first; otherwise they would stand among the
    // three platforms added below.
    base->clear_buildings();
    base->clear_space_tiles();
    const int32_t tiles[][2] = {{24, 24}, {34, 24}, {24, 34}};  // server cells: the client's less 2
    // One counter numbers tiles and building alike: the platforms get 900 to 902 and the
    // headquarters 903, so no two share a uid.
    uint32_t uid = 900;
    for (const auto& t : tiles)
    {
        auto* tile = base->add_space_tiles();
        tile->set_uid(uid++);
        tile->mutable_position()->set_x(t[0]);
        tile->mutable_position()->set_y(t[1]);
    }
    auto* hq = base->add_buildings();
    hq->set_uid(uid);
    // One cell in from the first platform's corner (24, 24), which is cell 27, 27 on the client's
    // map.
    hq->mutable_position()->set_x(25);
    hq->mutable_position()->set_y(25);
    hq->set_type(game_logic::builds::btSpaceHeadquarters);
    hq->set_state(0);
    hq->set_level(1);
    hq->set_health_percent(100);
}
// The three ways of recreating a finished attack's lost units.
constexpr const char* kRecreations[] = {"recreate_spawn_units", "recreate_spawn_units_instantly",
                                        "recreate_units_for_corp_crystals"};
// The order matters: onGuestBase compares with entry 1 to tell the space form.
constexpr const char* kGuestPaths[] = {"proto_gs_api/star_base/guest/enter",
                                       "proto_gs_api/space_star_base/guest/enter"};
// The stream's end: code 14, the size of everything up to it, 33 digit bytes.
constexpr uint8_t kTrailerCode = 14;
// Four size bytes, then 32 hex digits and a closing zero byte: 37 bytes after the code byte.
constexpr size_t kTrailerTail = 4 + 33;

// Two lower-case hex digits a byte, high half first, so byte 0xA7 gives "a7" and a digest 32
// characters. checkBattleStream compares this with the stream's digits as text, so the letter case
// counts.
std::string md5Text(const std::string& bytes)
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

// Writes a value behind a one-letter type and a colon. argNumber relies on that two-character
// prefix when it reads the number back, so a longer prefix would break the sums in onAttackFinish.
std::string typed(const game_logic::user_actions::StarBaseUserActionArg& arg)
{
    char number[64];
    if (arg.has_int_value())
        return "i:" + std::to_string(arg.int_value());
    if (arg.has_float_value())
    {
        // %g keeps six significant digits and drops trailing zeros: 0.5 becomes "f:0.5" and
        // 1234567 becomes "f:1.23457e+06". A float read back through argNumber therefore has only
        // this precision.
        snprintf(number, sizeof(number), "f:%g", double(arg.float_value()));
        return number;
    }
    if (arg.has_bool_value())
        return arg.bool_value() ? "b:1" : "b:0";
    if (arg.has_string_value())
        return "s:" + arg.string_value();
    // Whatever has none of the four other kinds ends here with its byte count alone, so binary
    // data such as a stream slice stays out of the transcript.
    return "raw:" + std::to_string(arg.raw_value().size());
}

// The value of "name=x:value" as a number; 0 when absent.
double argNumber(const TranscriptAction& action, const std::string& name)
{
    // The name is matched together with its "=", from the start, so "type" does not match
    // "units_type=i:4". For "type=i:12" the offset is 4 + 3 = 7, which leaves "12". The first
    // match with a value wins, and text that is no number gives 0.
    for (const std::string& arg : action.args)
        if (arg.compare(0, name.size() + 1, name + "=") == 0 && arg.size() > name.size() + 3)
            return atof(arg.c_str() + name.size() + 3);
    return 0;
}

// Tells an argument sent with an empty value from one not sent at all, which the transcript lines
// depend on.
bool hasArg(const Call& call, const std::string& key)
{
    for (const gs_protocol::KeyValue& pair : call.request.args())
        if (pair.key() == key)
            return true;
    return false;
}

// The match type a battle of the kind's path leaves for its replay.
int32_t matchTypeOf(const std::string& kind)
{
    // Takes the path without its last part. onAttackBase stores the result next to the served
    // base, and onAttackFinish keeps it with the battle for onAttackReplay.
    if (kind == "proto_gs_api/star_base/revenge")
        return game_logic::pvp_match::MATCH_REVENGE;
    if (kind == kWarAttack)
        return game_logic::pvp_match::MATCH_WAR;
    if (kind == kCorpMassacreAttack || kind == kMassacreAttack)
        return game_logic::pvp_match::MATCH_RAID;
    // Every other kind ends here, the duel kinds included; onPvPReplay picks their match type
    // itself.
    return game_logic::pvp_match::MATCH_BASE;
}

// A search with the query session it carried, or a preview with its player.
TranscriptAction attackRequest(const Call& call, bool search)
{
    // Works from the call alone and touches no shared state, so it needs no lock. onAttackBase
    // uses it for an answered request and the wrapper in installAttack for a refused one, which
    // keeps both transcript lines alike.
    TranscriptAction request;
    request.name = search ? "search" : "preview";
    // A mission id wins over a player id when a preview carries both; a preview with neither gets
    // no line for it.
    if (search)
        request.args.push_back("query_session=s:" + call.arg("query_session"));
    else if (hasArg(call, "company_mission_id"))
        request.args.push_back("company_mission_id=s:" + call.arg("company_mission_id"));
    else if (hasArg(call, "player_id"))
        request.args.push_back("player_id=s:" + call.arg("player_id"));
    for (const char* key : {"star_base_id", "star_port_build_id"})
        if (hasArg(call, key))
            request.args.push_back(std::string(key) + "=i:" + std::to_string(call.int32Arg(key)));
    // The kinds other than the plain attack show their path's kind.
    const size_t at = call.path.rfind('/');
    // For "proto_gs_api/space_star_base/attack/search" the base is the path up to "/attack", and
    // the transcript shows "kind=s:space_star_base/attack".
    const std::string base = at == std::string::npos ? call.path : call.path.substr(0, at);
    if (base != "proto_gs_api/star_base/attack")
        request.args.push_back("kind=s:" + base.substr(base.find('/') + 1));
    return request;
}
}  // namespace

void GameMode::installAttack(GameServer& server)
{
    // Without an attack profile there is no base to answer with, so none of the attack and guest
    // paths is installed.
    if (mAttackProfile.empty())
        return;
    for (const char* kind : kAttackKinds)
    {
        const std::string base = kind;
        // A search or preview that a scenario refuses shows in the transcript
        // with the refusal's code.
        for (bool search : {true, false})
        {
            const Handler answer =
                withScenario([this, search](const Call& call) { return onAttackBase(call, search); });
            // The handler outlives this loop, so search and answer are captured by value. The
            // captured this means the GameMode has to live as long as the server may call its
            // handlers.
            server.setHandler(base + (search ? "/search" : "/preview"), [this, search, answer](const Call& call) {
                Reply reply = answer(call);
                // onAttackBase itself answers only with success, so an error seen here comes from
                // the scenario wrapper.
                if (!reply.response.success() && reply.response.has_error())
                {
                    TranscriptAction request = attackRequest(call, search);
                    request.args.push_back("refused=i:" + std::to_string(reply.response.error().code()));
                    // Locked only after answer(call) has returned: onAttackBase takes mLock itself
                    // and the mutex is not recursive, so holding it around the call would
                    // deadlock.
                    std::lock_guard<std::mutex> guard(mLock);
                    recordRequest(request);
                }
                return reply;
            });
        }
        // A battle runs through these in order: enter empties the stream and the action list,
        // apply_actions fills them, finish checks and keeps them, and replay reads what finish
        // kept.
        server.setHandler(base + "/enter", withScenario([this](const Call& call) { return onAttackEnter(call); }));
        server.setHandler(base + "/replay", withScenario([this](const Call& call) { return onAttackReplay(call); }));
        server.setHandler(base + "/finish", withScenario([this](const Call& call) { return onAttackFinish(call); }));
        server.setHandler(base + "/apply_actions",
                          withScenario([this](const Call& call) { return onAttackActions(call); }));
        // The action pointer is captured by value and points to a string literal, so it stays
        // valid after the loop.
        for (const char* action : kRecreations)
            server.setHandler(base + "/" + action,
                              withScenario([this, action](const Call& call) { return onRecreation(call, action); }));
    }
    for (const char* path : kGuestPaths)
        server.setHandler(path, withScenario([this](const Call& call) { return onGuestBase(call); }));
    // These kinds are in kAttackKinds too, so the loop above has already set their "/replay" with
    // onAttackReplay; this loop sets it again with onPvPReplay and has to stay after it.
    for (const char* kind : kPvPKinds)
        server.setHandler(std::string(kind) + "/replay",
                          withScenario([this](const Call& call) { return onPvPReplay(call); }));
}

// Unlike onAttackReplay, this looks no match up: the id is only recorded, and the base is the
// attack profile itself, not the one kept with a battle.
Reply GameMode::onPvPReplay(const Call& call)
{
    game_logic::profile_data::ProfileData profile;
    profile.ParseFromString(mAttackProfile);
    std::lock_guard<std::mutex> guard(mLock);
    TranscriptAction request;
    request.name = "replay";
    request.args.push_back("match_id=s:" + call.arg("match_id"));
    const std::string kind = call.path.substr(0, call.path.rfind('/'));
    request.args.push_back("kind=s:" + kind.substr(kind.find('/') + 1));
    recordRequest(request);
    // The next action batch must start from number 0 again, as after an attack base.
    mLastNumber = -1;
    // The match shown again is the run's last battle; none before the first.
    profile.set_mode(game_logic::profile_data::MODE_REPLAY);
    auto* replay = profile.mutable_replay_mode_data();
    replay->set_replay_data(mBattleStream);
    // Only the plain duel, entry 0, is a MATCH_DUEL; the tournament and strongest-top kinds are
    // shown as MATCH_BASE.
    replay->set_match_type(kind == kPvPKinds[0] ? game_logic::pvp_match::MATCH_DUEL
                                                : game_logic::pvp_match::MATCH_BASE);
    return Reply::success(profile.SerializeAsString(), serverTimeNow());
}

// Builds the answer from a fresh copy of the attack profile, so changes for one request never
// reach the next. The lock is taken twice, briefly: first to number and record the request, then
// to store the finished base for the battle.
Reply GameMode::onAttackBase(const Call& call, bool search)
{
    game_logic::profile_data::ProfileData profile;
    profile.ParseFromString(mAttackProfile);
    const int32_t now = serverTimeNow();
    uint32_t number = 0;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Previews count as well as searches. The number is copied to a local under the lock, so
        // the session name below belongs to this very request.
        number = ++mAttackSearches;
        mLastNumber = -1;  // an attack base numbers its actions from 0
        recordRequest(attackRequest(call, search));
    }
    // A preview shows the asked player's id on the same base. The mission check comes after it, so
    // a mission id overrides a player id.
    if (!search && !call.arg("player_id").empty())
        profile.set_player_id(call.arg("player_id"));
    // A tutorial attack's base is the mission's.
    if (!search && !call.arg("company_mission_id").empty())
        profile.set_player_id(call.arg("company_mission_id"));
    auto* attack = profile.mutable_attack_mode_data();
    // The first answer carries "qs-1". A later search can send it back, and attackRequest then
    // shows it in the transcript.
    attack->set_query_session("qs-" + std::to_string(number));
    // A war or massacre base comes with the event's bases, the asked one
    // (else the fourth) selected.
    const size_t at = call.path.rfind('/');
    const std::string kind = at == std::string::npos ? call.path : call.path.substr(0, at);
    if (kind == kSpaceAttack)
        makeSpaceAttackBase(profile);
    const int32_t asked = call.int32Arg("star_base_id");
    // The sign is checked before the cast, as a negative id would turn into a huge unsigned one.
    // With ten bases, 9 selects index 9, while 10 or -1 selects index 3. With fewer than four
    // bases, such an id selects none.
    const uint32_t selected = asked >= 0 && uint32_t(asked) < corps::eventBaseCount() ? uint32_t(asked) : 3;
    for (uint32_t i = 0; i < corps::eventBaseCount(); ++i)
    {
        // A fixed spread of percentages within 0 to 100: bases 0 to 4 get 0, 37, 74, 10 and 47,
        // the same on every request.
        const uint32_t destroyed = (i * 37) % 101;
        if (kind == kWarAttack)
        {
            auto* base = attack->add_war_star_bases();
            base->set_destroy_percent(destroyed);
            base->set_is_selected(i == selected);
        }
        else if (kind == kCorpMassacreAttack || kind == kMassacreAttack)
        {
            // The two massacre messages are different types with the same setters, hence a generic
            // lambda. The reward bounds grow with the index: base 3 gets 130 and 260.
            auto fill = [&](auto* base) {
                base->set_destroy_percent(destroyed);
                base->set_selected(i == selected);
                base->set_prev_reward(100 + 10 * i);
                base->set_max_reward(200 + 20 * i);
                // Numbered from 1, while star_base_id and the selection count from 0: id 3 selects
                // the base numbered 4.
                base->set_base_number(i + 1);
            };
            if (kind == kMassacreAttack)
                fill(attack->mutable_massacre_data()->add_star_bases());
            else
                fill(attack->mutable_corp_massacre_data()->add_star_bases());
        }
    }
    if (kind == kCorpMassacreAttack)
    {
        // Only the corporation massacre limits the army; the mutable call creates its data even
        // when the event has no bases.
        auto* army = attack->mutable_corp_massacre_data()->mutable_available_army();
        army->add_units(game_logic::units::UnitType(1));
        army->add_units(game_logic::units::UnitType(3));
        army->add_technologies(game_logic::technology::TechnologyType(2));
        army->add_heroes(game_logic::heroes::HeroType(1));
    }
    // Cooldown ends count seconds from this answer.
    for (auto& port : *attack->mutable_star_ports())
        if (port.has_mercenaries_cooldown_end_time())
            port.set_mercenaries_cooldown_end_time(uint32_t(now) + port.mercenaries_cooldown_end_time());
    std::string answer = profile.SerializeAsString();
    {
        std::lock_guard<std::mutex> guard(mLock);
        // The exact bytes of the answer are kept, so a replay starts from the base the client was
        // given. The copy must come before the move in the return. Each further search or preview
        // replaces it, so the last base served is the one a finish keeps.
        mBattleBase = answer;
        mBattleMatchType = matchTypeOf(kind);
    }
    return Reply::success(std::move(answer), now);
}

// Turns the attack profile into a visit: the player id is the asked one, and the owner's info is
// copied to the guest data. mBattleBase is left alone, so a visit does not change the base that a
// finish keeps.
Reply GameMode::onGuestBase(const Call& call)
{
    game_logic::profile_data::ProfileData profile;
    profile.ParseFromString(mAttackProfile);
    profile.set_player_id(call.arg("player_id"));
    profile.set_mode(game_logic::profile_data::MODE_GUEST);
    *profile.mutable_guest_mode_data()->mutable_player_info() = profile.player_info();
    // The attack data came with the copied profile and has no place in guest mode.
    profile.clear_attack_mode_data();
    if (call.path == kGuestPaths[1])
        profile.mutable_star_base()->set_is_space_base(true);
    {
        std::lock_guard<std::mutex> guard(mLock);
        mLastNumber = -1;
        TranscriptAction request;
        request.name = "guest";
        request.args.push_back("player_id=s:" + call.arg("player_id"));
        recordRequest(request);
    }
    return Reply::success(profile.SerializeAsString(), serverTimeNow());
}

Reply GameMode::onAttackEnter(const Call& call)
{
    std::lock_guard<std::mutex> guard(mLock);
    // The count names the match in onAttackFinish, so the first battle becomes "match-1".
    ++mBattles;
    // Both must be emptied here, or finish would check two streams joined together and add up the
    // spawns of two battles. mLastNumber is not reset: the numbering runs on from the base's
    // answer.
    mBattleStream.clear();
    mBattleActions.clear();
    TranscriptAction request;
    request.name = "enter";
    // A revenge's start names no player; a tutorial attack's names its mission.
    if (hasArg(call, "company_mission_id"))
        request.args.push_back("company_mission_id=s:" + call.arg("company_mission_id"));
    // "player_id=none" appears only when neither a player nor a mission was named; a mission alone
    // gets no player line.
    if (hasArg(call, "player_id") || !hasArg(call, "company_mission_id"))
        request.args.push_back(hasArg(call, "player_id") ? "player_id=s:" + call.arg("player_id") : "player_id=none");
    request.args.push_back("star_port_build_id=i:" + std::to_string(call.int32Arg("star_port_build_id", 0)));
    if (hasArg(call, "star_base_id"))
        request.args.push_back("star_base_id=i:" + std::to_string(call.int32Arg("star_base_id")));
    recordRequest(request);
    // A wrong length is reported as a problem, but the battle still starts and the answer is a
    // success.
    if (call.arg("defender_star_base_strength").size() != 8)
        problem("enter: no 8-byte \"defender_star_base_strength\"");
    return Reply::success("", serverTimeNow());
}

// Returns an empty text for a good stream, else what is wrong with it. It reads mBattleStream
// without locking, so the caller must hold mLock, as onAttackFinish does.
std::string GameMode::checkBattleStream()
{
    const std::string& stream = mBattleStream;
    // At least 38 bytes are needed for the trailer; with fewer, the unsigned subtraction below
    // would wrap.
    if (stream.size() < 1 + kTrailerTail)
        return "too short (" + std::to_string(stream.size()) + " bytes)";
    // For a 100-byte stream the code is at 100 - 37 - 1 = 62, the size at 63 to 66, the digits at
    // 67 to 98 and the zero byte at 99. The size must then read 63.
    const size_t codeAt = stream.size() - kTrailerTail - 1;
    uint32_t size = 0;
    // Copied byte by byte because the field may lie at an unaligned address; the value is read in
    // the host's byte order.
    memcpy(&size, stream.data() + codeAt + 1, 4);
    const std::string digits(stream.data() + codeAt + 5, 32);
    if (uint8_t(stream[codeAt]) != kTrailerCode || size != codeAt + 1 || stream.back() != '\0')
        return "no trailer";
    // The digest covers everything up to and including the code byte, but not the size or the
    // digits.
    if (md5Text(stream.substr(0, size)) != digits)
        return "trailer digest differs";
    return "";
}

// Checks the battle's stream, derives the match from the actions gathered since enter, and keeps
// both with the base for a later replay. The lock is held throughout, so no batch can change the
// battle meanwhile.
Reply GameMode::onAttackFinish(const Call& call)
{
    game_logic::profile_data::ProfileData profile;
    profile.ParseFromString(mAttackProfile);
    std::lock_guard<std::mutex> guard(mLock);
    TranscriptAction request;
    request.name = "finish";
    request.args.push_back("battle_time=i:" + std::to_string(call.int32Arg("battle_time")));
    request.args.push_back("end_reason=s:" + call.arg("end_reason"));
    request.args.push_back("stats=s:" + call.arg("stats"));
    const std::string verdict = checkBattleStream();
    request.args.push_back("attack_log=" + std::to_string(mBattleStream.size()) + " bytes, " +
                           (verdict.empty() ? "trailer ok" : verdict));
    // A bad stream is a problem in the report only; the match is still built, kept and answered.
    if (!verdict.empty())
        problem("finish: the battle's replay stream: " + verdict);
    recordRequest(request);

    // The match as the battle reported it.
    game_logic::pvp_match::PVPMatch match;
    match.set_match_id("match-" + std::to_string(mBattles));
    match.set_time(uint32_t(serverTimeNow()));
    *match.mutable_attacker_player_info() = profile.attack_mode_data().player_info();
    *match.mutable_defenser_player_info() = profile.player_info();
    match.set_attacker_player_id(call.request.client_info().account().id());
    match.set_defenser_player_id(profile.player_id());
    int32_t percent = 0;
    bool hq = false;
    // Keyed by unit type, so the match lists its units in rising type order whatever the order of
    // spawning.
    std::map<int32_t, uint32_t> spawned;
    double titan = 0;
    for (const TranscriptAction& action : mBattleActions)
    {
        if (action.name == "attack_progress")
        {
            // Each progress report overwrites the one before, so the last one decides the stars;
            // spawns and titan are summed instead.
            percent = int32_t(argNumber(action, "total_destroyed_persent"));
            hq = argNumber(action, "hq_destroyed") != 0;
        }
        else if (action.name == "unit_spawn")
            ++spawned[int32_t(argNumber(action, "type"))];
        else if (action.name == "additional_units_spawn")
            ++spawned[int32_t(argNumber(action, "units_type"))];
        else if (action.name == "building_hit")
            titan += argNumber(action, "titan_grab_count");
        else if (action.name == "watch_video")
        {
            // The battle videos with a cooldown come back with the time they were watched.
            const auto type = int32_t(argNumber(action, "video_type"));
            // The range check rests on the numeric order of the enum, with both ends included.
            if (type >= game_logic::video::MULTIPLICATION_OF_RESOURCES && type <= game_logic::video::INSTANT_TRAINING)
            {
                game_logic::video::VideoInfo* video = match.mutable_player_video()->add_videos();
                video->set_video_type(game_logic::video::VideoType(type));
                video->set_last_watch_time(uint32_t(serverTimeNow()));
            }
        }
    }
    // Full destruction gives 3 whatever hq says. Below that, half the base and the headquarters
    // give one star each: 60 percent with the headquarters is 2, 30 percent with it is 1, 60
    // percent without it is 1.
    const uint32_t stars = uint32_t(percent >= 100 ? 3 : (percent >= 50 ? 1 : 0) + (hq ? 1 : 0));
    match.set_num_stars(stars);
    const auto& trophies = profile.attack_mode_data().trophies_by_stars();
    // The table is indexed by the stars, entry 0 being for none; a table too short for the count
    // gives 0 trophies.
    match.set_num_trophies(int32_t(stars) < trophies.size() ? trophies.Get(int32_t(stars)) : 0);
    match.set_destroyed_percent(uint32_t(percent));
    match.set_is_attacker_win(stars > 0);
    for (const auto& [type, count] : spawned)
    {
        auto* units = match.add_spawned_units();
        units->set_type(game_logic::units::UnitType(type));
        units->set_count(count);
        units->set_level(1);
    }
    // No entry at all when nothing was grabbed; a fraction of the sum is cut off.
    if (titan > 0)
    {
        auto* grab = match.add_grab_resources();
        grab->set_type(game_logic::resources::ResourcesType(1));
        grab->set_count(uint32_t(titan));
    }
    // A second finish without a new enter has the same match id and overwrites this entry, while
    // mKeptMatches gets one more.
    KeptBattle& kept = mKeptBattles[match.match_id()];
    kept.base = mBattleBase;
    kept.stream = mBattleStream;
    kept.matchType = mBattleMatchType;
    kept.match = match.SerializeAsString();
    mKeptMatches.push_back(kept.match);
    return Reply::success(kept.match, serverTimeNow());
}

// Replays a battle kept by onAttackFinish, on the base that was served for it and not on the
// current attack profile.
Reply GameMode::onAttackReplay(const Call& call)
{
    const std::string matchId = call.arg("match_id");
    std::lock_guard<std::mutex> guard(mLock);
    TranscriptAction request;
    request.name = "replay";
    request.args.push_back("match_id=s:" + matchId);
    const auto found = mKeptBattles.find(matchId);
    // An empty base means that the battle was finished without a search or preview having served
    // one, so it is refused like an unknown id.
    if (found == mKeptBattles.end() || found->second.base.empty())
    {
        request.args.push_back("refused=i:404");
        recordRequest(request);
        return Reply::error(404, "MATCH_NOT_FOUND", "no battle kept under match id '" + matchId + "'", "", 200);
    }
    const KeptBattle& kept = found->second;
    game_logic::profile_data::ProfileData profile;
    profile.ParseFromString(kept.base);
    profile.set_mode(game_logic::profile_data::MODE_REPLAY);
    auto* replay = profile.mutable_replay_mode_data();
    // A copy, so that the changed byte below does not touch the kept stream and each replay starts
    // from the original.
    std::string stream = kept.stream;
    // INT32_MIN stands for no change, as every other negative value counts from the end: with 100
    // bytes, -1 is byte 99 and -38 is byte 62, the trailer's code.
    if (mReplayChangedByte != INT32_MIN && !stream.empty())
    {
        const int64_t size = int64_t(stream.size());
        const int64_t at = mReplayChangedByte < 0 ? size + mReplayChangedByte : mReplayChangedByte;
        // A position outside the stream changes nothing, though the transcript still shows it.
        // Inside, flipping the lowest bit always gives a different byte.
        if (at >= 0 && at < size)
            stream[size_t(at)] = char(stream[size_t(at)] ^ 0x01);
        request.args.push_back("changed_byte=i:" + std::to_string(at));
    }
    replay->set_replay_data(stream);
    replay->set_match_type(game_logic::pvp_match::MatchType(kept.matchType));
    request.args.push_back("attack_log=" + std::to_string(stream.size()) + " bytes");
    request.args.push_back("match_type=i:" + std::to_string(kept.matchType));
    recordRequest(request);
    return Reply::success(profile.SerializeAsString(), serverTimeNow());
}

// One handler for the three paths; the action name is the path's last part. The request is only
// recorded, and the match id is not looked up.
Reply GameMode::onRecreation(const Call& call, const char* action)
{
    std::lock_guard<std::mutex> guard(mLock);
    TranscriptAction request;
    request.name = action;
    request.args.push_back("match_id=s:" + call.arg("match_id"));
    recordRequest(request);
    return Reply::success("", serverTimeNow());
}

// Parses the whole batch into locals first and takes the lock only to add it to the battle, so the
// actions of two batches never mix.
Reply GameMode::onAttackActions(const Call& call)
{
    std::vector<TranscriptAction> batch;
    std::string slices;
    for (const gs_protocol::KeyValue& pair : call.request.args())
    {
        if (pair.key() != "action")
            continue;
        game_logic::user_actions::StarBaseUserAction message;
        // A broken action is reported and left out while the rest of the batch goes on; the gap it
        // leaves shows again in the number check below.
        if (!message.ParseFromString(pair.value()))
        {
            problem("apply_actions: an attack action that does not parse");
            continue;
        }
        TranscriptAction action;
        action.name = message.name();
        action.time = message.time();
        action.number = message.action_number();
        for (const auto& arg : message.args())
        {
            // The raw bytes are joined in the order of the actions and their arguments, which is
            // the order checkBattleStream needs to find the trailer at the end.
            if (action.name == "attack_log" && arg.has_raw_value())
                slices += arg.raw_value();
            action.args.push_back(arg.name() + "=" + typed(arg));
        }
        batch.push_back(action);
    }
    std::lock_guard<std::mutex> guard(mLock);
    mBattleStream += slices;
    uint64_t entryCall = 0;
    for (TranscriptAction& action : batch)
    {
        stampEntry(action, entryCall);
        // Numbers must run on without a gap, across batches too: #6 after #4 is reported as a
        // problem, yet still taken.
        if (mLastNumber >= 0 && int64_t(action.number) != mLastNumber + 1)
            problem("apply_actions: attack action #" + std::to_string(action.number) + " follows #" +
                    std::to_string(mLastNumber));
        if (mLastNumber < 0 && action.number != 0)
            problem("apply_actions: an attack base's first action is #" + std::to_string(action.number));
        // Takes the number received, not the expected one, so one gap gives one report and not one
        // for each later action.
        mLastNumber = action.number;
        checkDefenseAction(action);
        // This list lasts until the next enter and feeds the sums in onAttackFinish; the
        // transcript below covers the whole run.
        mBattleActions.push_back(action);
        mTranscript.push_back(action);
        printf("gameserver: action %s\n", action.toString().c_str());
    }
    fflush(stdout);
    ++mBatches;
    ++mAccepted;
    return Reply::success("", serverTimeNow());
}
}  // namespace gameserver
