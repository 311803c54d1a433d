// The developer tools of the sample game: the developer base of any player
// (an epic owner with debug attack groups), the developer mission and
// debug-attack bases, the player search, the layout editor's base with a
// preset that places some of its objects, and the editor's publish.
#include "GameMode.h"

#include "heroes.pb.h"
#include "profile_data.pb.h"
#include "technology.pb.h"
#include "units.pb.h"

#include <string>

namespace gameserver
{
namespace
{
// These paths share onDeveloperEnter; the path decides only the name under which the request goes
// into the transcript.
constexpr const char* kDeveloperEnters[] = {
    "proto_gs_api/star_base/developer/enter", "proto_gs_api/star_base/event_developer/enter",
    "proto_gs_api/space_star_base/developer/enter", "proto_gs_api/company/developer/enter",
    "proto_gs_api/space_company/developer/enter"};
// The last entry belongs to the layout editor, so its edits go through the same onApplyActions as
// those of the developer bases.
constexpr const char* kDeveloperApplyActions[] = {
    "proto_gs_api/star_base/developer/apply_actions",       "proto_gs_api/star_base/event_developer/apply_actions",
    "proto_gs_api/space_star_base/developer/apply_actions", "proto_gs_api/company/developer/apply_actions",
    "proto_gs_api/space_company/developer/apply_actions",   "proto_gs_api/star_base/editor/apply_actions"};
// A debug attack's preview or search gets the same answer as a developer enter, since that base
// already carries the debug attack groups.
constexpr const char* kDebugAttacks[] = {
    "proto_gs_api/star_base/attack_debug/preview",     "proto_gs_api/star_base/attack_debug/search",
    "proto_gs_api/company/attack_debug/preview",       "proto_gs_api/space_star_base/attack_debug/preview",
    "proto_gs_api/space_company/attack_debug/preview", "proto_gs_api/corporation_massacre_attack_debug/preview"};
constexpr const char* kSearch = "proto_gs_api/star_base/developer/search_player_id";
constexpr const char* kEditorEnter = "proto_gs_api/star_base/editor/enter";
constexpr const char* kEditorPublish = "proto_gs_api/star_base/editor/publish";
// The searched player: online when found by name.
constexpr const char* kFoundPlayer = "P_found";

// Appends a group with a single unit type at level 1. It doesn't look for a group with the same
// id, so the caller clears the list first.
void addUnitGroup(game_logic::profile_data::ProfileData& profile, uint32_t id, int32_t unitType, uint32_t count)
{
    auto* group = profile.add_debug_units_attack_groups();
    group->set_group_id(id);
    auto* unit = group->add_units();
    unit->set_type(game_logic::units::UnitType(unitType));
    unit->set_count(count);
    unit->set_level(1);
}
}  // namespace

void GameMode::installDeveloper(GameServer& server)
{
    // The handlers keep a bare this, so the GameMode has to live as long as the server can call
    // them.
    for (const char* path : kDeveloperEnters)
        server.setHandler(path, withScenario([this](const Call& call) {
                              return onDeveloperEnter(call, game_logic::profile_data::MODE_DEVELOPER);
                          }));
    for (const char* path : kDeveloperApplyActions)
        server.setHandler(path, withScenario([this](const Call& call) { return onApplyActions(call); }));
    for (const char* path : kDebugAttacks)
        server.setHandler(path, withScenario([this](const Call& call) {
                              return onDeveloperEnter(call, game_logic::profile_data::MODE_DEVELOPER);
                          }));
    server.setHandler(kSearch, withScenario([this](const Call& call) { return onDeveloperSearch(call); }));
    server.setHandler(kEditorEnter, withScenario([this](const Call& call) { return onEditorEnter(call); }));
    server.setHandler(kEditorPublish, withScenario([this](const Call& call) { return onEditorPublish(call); }));
}

// The own base's answer made a developer base of an epic owner, with three
// debug attack groups: units for 1 and 4, technologies for 4, heroes for 4.
Reply GameMode::onDeveloperEnter(const Call& call, int32_t mode)
{
    TranscriptAction request;
    // The prefix "proto_gs_api/" has 13 characters and is cut only at the very start:
    // "proto_gs_api/star_base/attack_debug/search" is recorded as "star_base/attack_debug/search".
    // A path without it is recorded whole.
    request.name = call.path.substr(call.path.find("proto_gs_api/") == 0 ? 13 : 0);
    if (!call.arg("player_id").empty())
        request.args.push_back("player_id=s:" + call.arg("player_id"));
    {
        // The lock covers the recording alone and is released before onEnter runs below.
        std::lock_guard<std::mutex> guard(mLock);
        recordRequest(request);
    }
    // The incoming call is const, so the missing argument is added to a copy; the caller's request
    // stays as it was sent.
    Call own = call;
    gs_protocol::KeyValue* configs = own.request.add_args();
    configs->set_key("configs");
    if (call.arg("configs").empty())
    {
        // The "configs" value is itself a serialized KeyValues message, so a stand-alone one is
        // built with a single empty "config" pair and stored as bytes.
        gs_protocol::KeyValues none;
        gs_protocol::KeyValue* entry = none.add_pairs();
        entry->set_key("config");
        entry->set_value("");
        configs->set_value(none.SerializeAsString());
    }
    // The copy is used only when the request came without configs; otherwise the original goes on
    // and the copy is dropped.
    Reply reply = onEnter(call.arg("configs").empty() ? own : call);
    game_logic::profile_data::ProfileData profile;
    // A refused enter, or data that is no profile, goes back unchanged, so an error from onEnter
    // reaches the client as it is.
    if (!reply.response.success() || !profile.ParseFromString(reply.response.data()))
        return reply;
    profile.set_mode(game_logic::profile_data::StarBaseMode(mode));
    // The id is fixed: whichever player was asked for, the answer names this one, and the
    // requested id shows up only in the transcript.
    profile.set_player_id("EpicBase_dev");
    profile.set_total_epic_attacks(2);
    // Unit groups that came with the own base would stand beside the ones added here, under
    // possibly equal ids.
    profile.clear_debug_units_attack_groups();
    // The arguments are group id, unit type and count: group 1 gets ten units of type 1, group 4
    // two of type 3.
    addUnitGroup(profile, 1, 1, 10);
    addUnitGroup(profile, 4, 3, 2);
    // The technology and the hero carry group id 4 as well, so that group has an entry in all
    // three lists while group 1 has units only.
    auto* techs = profile.add_debug_technology_attack_groups();
    techs->set_group_id(4);
    auto* tech = techs->add_technologies();
    tech->set_type(game_logic::technology::TechnologyType(1));
    tech->set_count(1);
    tech->set_level(1);
    auto* heroes = profile.add_debug_heroes_attack_groups();
    heroes->set_group_id(4);
    auto* hero = heroes->add_heroes();
    hero->set_hero_type(game_logic::heroes::HeroType(1));
    hero->set_count(1);
    hero->set_level(1);
    hero->set_grade(1);
    // Only the data is replaced; the other fields of the reply stay as onEnter set them.
    reply.response.set_data(profile.SerializeAsString());
    return reply;
}

// The own base's answer made an editor base: the preset places the
// headquarters and every other building record but the last two, and the
// first decoration.
Reply GameMode::onEditorEnter(const Call& call)
{
    Reply reply = onEnter(call);
    game_logic::profile_data::ProfileData profile;
    if (!reply.response.success() || !profile.ParseFromString(reply.response.data()))
        return reply;
    profile.set_mode(game_logic::profile_data::MODE_EDITOR);
    // Presets of the own base are dropped, so the one built here is the only one in the answer.
    profile.clear_star_base_presets();
    game_logic::profile_data::StarBasePreset* preset = profile.add_star_base_presets();
    const auto& buildings = profile.star_base().buildings();
    // With ten buildings this copies indexes 0 to 7; with two or fewer the preset gets no
    // building. The records left out remain in the base itself, which gives the editor objects
    // that are not placed by the preset.
    for (int i = 0; i + 2 < buildings.size(); ++i)
    {
        game_logic::builds::BuildPreset* entry = preset->add_build_presets();
        // The uid ties the preset's entry to the building record it was copied from.
        entry->set_uid(buildings.Get(i).uid());
        *entry->mutable_position() = buildings.Get(i).position();
        entry->set_type(buildings.Get(i).type());
    }
    // Reading decoration 0 of an empty list would be out of range.
    if (profile.star_base().decorations_size() > 0)
        *preset->add_decorations() = profile.star_base().decorations(0);
    reply.response.set_data(profile.SerializeAsString());
    return reply;
}

// "player_id" of the player searched for, online when found by name.
Reply GameMode::onDeveloperSearch(const Call& call)
{
    TranscriptAction request;
    request.name = "developer/search_player_id";
    // Only the keys that were filled in are recorded, in this list's order and not the request's,
    // so the transcript does not depend on how the client sorts them.
    for (const char* key : {"game_center_id", "email", "fb_id", "player_name"})
        if (!call.arg(key).empty())
            request.args.push_back(std::string(key) + "=s:" + call.arg(key));
    {
        std::lock_guard<std::mutex> guard(mLock);
        recordRequest(request);
    }
    // A name decides even when other keys are given too; a search by mail or game account alone
    // answers offline.
    const bool byName = !call.arg("player_name").empty();
    // The answer is a property list in text form, not a serialized message like the enters'
    // answers.
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    body += "<key>player_id</key><string>" + std::string(kFoundPlayer) + "</string>";
    // A property list writes a boolean as an empty element, so the value is the tag itself.
    body += std::string("<key>player_online</key>") + (byName ? "<true/>" : "<false/>");
    body += "</dict></plist>\n";
    return Reply::success(body, serverTimeNow());
}

// Publishing is recorded and confirmed with an empty body. The layout is not stored here, and the
// request's arguments are neither read nor put into the transcript.
Reply GameMode::onEditorPublish(const Call&)
{
    TranscriptAction request;
    request.name = "editor/publish";
    {
        std::lock_guard<std::mutex> guard(mLock);
        recordRequest(request);
    }
    return Reply::success("", serverTimeNow());
}
}  // namespace gameserver
