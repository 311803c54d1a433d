// The game mode's corporation war and massacres: their starts, states and
// ratings, each request into the transcript with its arguments.
#include "GameModeCorps.h"

#include "corp_massacre.pb.h"
#include "corporation_war.pb.h"
#include "massacre.pb.h"
#include "ratings.pb.h"

#include <iterator>
#include <map>
#include <mutex>

namespace gameserver::corps
{
namespace
{
// Full paths, which the handlers compare with call.path to tell a start, a state and a rating
// apart; they also serve as keys in gCalls.
constexpr const char* kWarStart = "proto_gs_api/corporation_war_v2/start_war";
constexpr const char* kWarState = "proto_gs_api/corporation_war_v2/war_state";
constexpr const char* kWarRating = "proto_gs_api/corporation_war_v2/war_rating";
constexpr const char* kCorpStart = "proto_gs_api/corporation_massacre/start_massacre";
constexpr const char* kCorpState = "proto_gs_api/corporation_massacre/massacre_state";
constexpr const char* kCorpRating = "proto_gs_api/corporation_massacre/massacre_rating";
// The player's own massacre has no rating path, so onPlayerMassacre answers both of its paths with
// a state.
constexpr const char* kPlayerStart = "proto_gs_api/massacre/start_massacre";
constexpr const char* kPlayerState = "proto_gs_api/massacre/massacre_state";
// The player's corporation in the sample own profile.
constexpr const char* kOwnCorporation = "corp7";

std::mutex gLock;                        // handlers run on the server's threads
std::map<std::string, uint32_t> gCalls;  // per path kind, under gLock
// Set by a scenario line and left alone by install, like the base count below, so lines read
// before install still apply. Neither is under gLock: read the scenario before requests are
// served.
bool gSeventhMember = false;
// The attack bases use this count as well, through eventBaseCount.
uint32_t gEventBaseCount = 10;
Record gRecord;

// Counts the call of `kind` and records the request; the count from 1.
uint32_t take(const std::string& kind, const TranscriptAction& request, bool count = true)
{
    std::lock_guard<std::mutex> guard(gLock);
    // Recorded under the same lock as the count, so the transcript's order matches the answers'
    // order. The record function must not lead back into take, since the mutex is not recursive.
    gRecord(request);
    // An uncounted call gets 0, which no counted call can get, and leaves the sequence of states
    // where it was.
    return count ? ++gCalls[kind] : 0;
}

// The path's last two parts, as the transcript names the request.
std::string requestName(const std::string& path)
{
    // "proto_gs_api/massacre/massacre_state" becomes "massacre/massacre_state". The path needs a
    // slash that is not its first character; the installed ones all have two.
    const size_t last = path.rfind('/');
    const size_t before = path.rfind('/', last - 1);
    return path.substr(before + 1, last - before - 1) + "/" + path.substr(last + 1);
}

// Every argument; "reset_progress" as the integer its four bytes hold.
TranscriptAction corpsRequest(const Call& call)
{
    TranscriptAction request;
    request.name = requestName(call.path);
    for (const auto& pair : call.request.args())
    {
        // Any other length falls through to the text form, so a malformed value still shows in the
        // transcript.
        if (pair.key() == "reset_progress" && pair.value().size() == 4)
            request.args.push_back(pair.key() + "=i:" + std::to_string(le32(pair.value())));
        else
            request.args.push_back(pair.key() + "=s:" + pair.value());
    }
    return request;
}

// A template because the war and the corporation massacre have their own message types with the
// same setters. Index 1 is the player's own corporation.
template <class Corporation>
void fillCorporation(Corporation& corporation, uint32_t index)
{
    // Falls from 7500 for index 1 to 3000 for index 4, so the list comes in order of damage. The
    // arithmetic is unsigned: an index above 6 would wrap to a huge number.
    corporation.set_total_damage(9000 - 1500 * index);
    corporation.set_corporation_name(index == 1 ? "Wolves" : "Corporation " + std::to_string(index));
    auto* logo = corporation.mutable_logo();
    logo->set_bg(index);
    logo->set_fg(index + 10);
    logo->set_shape(index + 20);
    // The index is the sixth hex digit ("#102031" for 1), so this is a valid colour only for an
    // index of one digit.
    logo->set_bg_color("#10203" + std::to_string(index));
    logo->set_fg_color("#a0b0c0");
    logo->set_shape_color("#ffffff");
    corporation.set_corporation_id(index == 1 ? kOwnCorporation : "corp_" + std::to_string(index));
    corporation.set_members_count(10 + index);
}

// A rating answer as the scripts read it: a property list of the places.
std::string ratingPlist(const std::string& corporationId)
{
    // Only the corporation id depends on the request. The places are fixed and separate from
    // fillCorporation's figures: Wolves have 9000 here but 7500 in a state.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
           "<key>corporation_id</key><string>" +
           corporationId +
           "</string><key>places</key><array>"
           "<dict><key>name</key><string>Wolves</string><key>damage</key><integer>9000</integer></dict>"
           "<dict><key>name</key><string>Corporation 2</string><key>damage</key><integer>7500</integer></dict>"
           "</array></dict></plist>";
}
// Declared ahead because install takes their addresses before the definitions, which follow in the
// same unnamed namespace.
Reply onCorpWar(const Call& call);
Reply onCorpMassacre(const Call& call);
Reply onPlayerMassacre(const Call& call);
}  // namespace

bool takeScenarioLine(const std::string& word, std::istream& words)
{
    // The stream is read only when the word is "event_base_count", so for any other word it stays
    // untouched for the next reader. A count that does not parse makes the line refused.
    if (word == "massacre_seventh_member")
        gSeventhMember = true;
    else if (word != "event_base_count" || !(words >> gEventBaseCount))
        return false;
    return true;
}

uint32_t eventBaseCount()
{
    return gEventBaseCount;
}

void install(GameServer& server, const Record& record, const Wrap& wrap)
{
    {
        std::lock_guard<std::mutex> guard(gLock);
        // The counts start again, so the first state after an install is the first of its
        // sequence. The record function has to be in place before any handler is set, as each
        // handler begins by calling it.
        gCalls.clear();
        gRecord = record;
    }
    for (const char* path : {kWarStart, kWarState, kWarRating})
        server.setHandler(path, wrap(onCorpWar));
    for (const char* path : {kCorpStart, kCorpState, kCorpRating})
        server.setHandler(path, wrap(onCorpMassacre));
    for (const char* path : {kPlayerStart, kPlayerState})
        server.setHandler(path, wrap(onPlayerMassacre));
}

namespace
{
Reply onCorpWar(const Call& call)
{
    // Counted per path, so starts and ratings do not move the war's state on; recorded before the
    // branches, so each of the three requests reaches the transcript.
    const uint32_t calls = take(call.path, corpsRequest(call));
    const int32_t now = serverTimeNow();
    if (call.path == kWarStart)
        return Reply::success("", now);
    if (call.path == kWarRating)
        return Reply::success(ratingPlist(call.arg("corporation_id")), now);
    namespace war = game_logic::corporation_war;
    static const war::CorporationWarStatus kStatuses[] = {war::QUALIFICATION, war::WAITING, war::WAR,
                                                          war::WAITING_RESULTS, war::NO_ACTIVE};
    // The states go round with the calls: the first gets QUALIFICATION, the third WAR, the fifth
    // NO_ACTIVE and the sixth QUALIFICATION again.
    const war::CorporationWarStatus status = kStatuses[(calls - 1) % std::size(kStatuses)];
    war::CorporationWarState state;
    state.set_status(status);
    state.set_finish_time(uint32_t(now) + 7200);
    for (uint32_t i = 1; i <= 4; ++i)
        fillCorporation(*state.add_corporations(), i);
    for (int32_t chest = 1; chest <= 3; ++chest)
    {
        auto* reward = state.add_rewards();
        reward->set_chest_type(game_logic::rewards::RewardVisualizationType(chest));
        // Three chests of type 1, two of type 2 and one of type 3.
        reward->set_chest_count(4 - chest);
    }
    // The last results come with every state; the client keeps them only
    // while no war runs.
    for (uint32_t result : {2u, 1u, 3u})
        state.add_last_war_results(result);
    // Only WAITING and WAR set the join flag; for the other states it and the two waiting times
    // stay unset.
    if (status == war::WAITING)
    {
        // Joining is closed for ten minutes.
        state.set_can_join_war(false);
        state.set_cant_join_time(uint32_t(now) + 600);
        state.set_waiting_time(uint32_t(now) + 1800);
    }
    else if (status == war::WAR)
        state.set_can_join_war(true);
    return Reply::success(state.SerializeAsString(), now);
}

Reply onCorpMassacre(const Call& call)
{
    // A start and a state share one count, as both answer with the state: after a start answered
    // as active, the first state request is already the second call. A rating is recorded but not
    // counted.
    const uint32_t calls = take(kCorpState, corpsRequest(call), call.path != kCorpRating);
    const int32_t now = serverTimeNow();
    if (call.path == kCorpRating)
        return Reply::success(ratingPlist(call.arg("corporation_id")), now);
    namespace cm = game_logic::corp_massacre;
    cm::CorporationMassacreState state;
    // Active at its first answer, waiting for its results after.
    state.set_status(calls == 1 ? cm::ACTIVE : cm::WAITING_RESULTS);
    state.set_finish_time(uint32_t(now) + 5400);
    for (uint32_t i = 1; i <= 3; ++i)
        fillCorporation(*state.add_corporations(), i);
    for (uint32_t result : {4u, 2u})
        state.add_last_war_results(result);
    state.set_can_join_war(true);
    auto* army = state.mutable_available_army();
    for (int32_t unit : {1, 2, 5})
        army->add_units(game_logic::units::UnitType(unit));
    army->add_technologies(game_logic::technology::TechnologyType(1));
    army->add_heroes(game_logic::heroes::HeroType(1));
    // Above 100, so this value is not bounded like a single base's percentage.
    state.set_current_destroy_percent(135);
    state.set_current_blue_credits(400);
    // An hour from now, half an hour before the finish time above.
    state.set_reset_progress_timestamp(uint32_t(now) + 3600);
    return Reply::success(state.SerializeAsString(), now);
}

Reply onPlayerMassacre(const Call& call)
{
    // Starts and states are counted together under the state's path, so a start uses up the one
    // active answer.
    const uint32_t calls = take(kPlayerState, corpsRequest(call));
    const int32_t now = serverTimeNow();
    namespace massacre = game_logic::massacre;
    massacre::MassacreState state;
    // Active at its first answer, over after with its results.
    state.set_status(calls == 1 ? game_logic::corp_massacre::ACTIVE : game_logic::corp_massacre::NO_ACTIVE);
    state.set_finish_time(uint32_t(now) + 3600);
    const uint32_t members = gSeventhMember ? 7 : 6;
    for (uint32_t i = 1; i <= members; ++i)
    {
        auto* member = state.add_members();
        // From 600 for the first member down to 100 for the sixth and 0 for the seventh. An eighth
        // would wrap, as the arithmetic is unsigned.
        member->set_total_damage(700 - 100 * i);
        member->set_player_name("Raider " + std::to_string(i));
        member->set_player_id("raider_" + std::to_string(i));
        // Grades go up in steps of 20, from 20 for the first member to 120 for the sixth, so the
        // member with the least damage has the highest grade.
        member->mutable_player_rating_info()->set_grade(game_logic::ratings::Grade(10 * (2 * i)));
    }
    for (uint32_t result : {3u, 1u, 2u})
        state.add_last_war_results(result);
    state.set_current_blue_credits(300);
    state.set_reset_progress_timestamp(uint32_t(now) + 1800);
    return Reply::success(state.SerializeAsString(), now);
}
}  // namespace
}  // namespace gameserver::corps
