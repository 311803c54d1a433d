/*
 * Fills protobuf profile messages with made-up content for an own base, an attack and a replay.
 * The values come from loop indices, levels and one fixed time, with no clock or random source.
 * Each public builder clears the caller's message and then passes its parts to shared helpers for
 * players, bases, matches and timed processes, which append to repeated fields and so expect empty
 * parts. The replay is built on top of a complete attack profile. A separate function turns a
 * wanted byte size into object counts for the own base.
 */
#include "gameAPI/protocol/testing/ProfileFixtures.h"

#include <cstdint>
#include <string>

namespace qor_fixture
{
namespace
{
namespace pd = game_logic::profile_data;
namespace builds = game_logic::builds;
namespace res = game_logic::resources;

constexpr uint32_t kNow = 1700000000;  // the fixed server time of every fixture

// Lays indices out row by row on a grid of 40 by 40 cells that starts at (2, 2). Index 41 gives x
// 3 and y 3. After 1600 indices the grid starts over, so index 1600 shares the cell of index 0.
void setPosition(game_logic::common::Position* p, int index)
{
    p->set_x(2 + index % 40);
    p->set_y(2 + index / 40 % 40);
}

// Places a process around kNow so that the end minus the start equals total. With 30 of 120 passed
// it started at kNow - 30 and ends at kNow + 90. A passed value above total would put the end
// before kNow.
void setProcess(game_logic::processes::ProcessData* p, uint32_t passed, uint32_t total)
{
    p->set_passed_time(passed);
    p->set_total_time(total);
    p->set_end_time(kNow + total - passed);
    p->set_start_time(kNow - passed);
}

// Derives the numbers from the level: level 12 gives 12000 exp, 444 trophies and 132 crystals. The
// resources are appended, so a second call on the same message would list them twice.
void fillPlayer(game_logic::player_info::PlayerInfo* p, const std::string& name, uint32_t level)
{
    p->set_name(name);
    p->set_exp(level * 1000);
    p->set_rank(level);
    p->set_trophies(level * 37);
    p->set_crystals(level * 11);
    p->set_is_tutorial(false);
    for (const auto type : {res::TITAN, res::ENERGY, res::ANTIMATTER})
    {
        auto* r = p->add_resources();
        r->set_type(type);
        // The type's own number is added so that the counts differ between resources. At level 12
        // each is 60000 plus the type, below the maximum of 240000 set next.
        r->set_count(level * 5000 + type);
        auto* cap = p->add_max_resources();
        cap->set_type(type);
        cap->set_max_count(level * 20000);
    }
    p->set_selected_country_code("ZZ");
}

// The kinds that the own base cycles through; the star port and the
// factories carry production queues, the rest upgrade.
const builds::BuildType kKinds[] = {builds::btHeadquarters, builds::btTitanMine, builds::btStarPort, builds::btWall,
                                    builds::btDronPod};

// The index decides the kind, position, level, contents and process of the building; the uid only
// identifies it. Two bases filled from different first uids therefore hold alike buildings at the
// same index.
void addBuilding(pd::StarBase* base, uint32_t uid, int index, const OwnBaseOptions& o)
{
    builds::Build* b = base->add_buildings();
    // The divisor must match the length of kKinds. Indices 2, 7, 12 and so on become star ports,
    // which the tests and the attack profile's port uids rely on.
    const builds::BuildType kind = kKinds[index % 5];
    b->set_uid(uid);
    setPosition(b->mutable_position(), index);
    b->set_type(kind);
    b->set_state(1);
    b->set_level(1 + index % 12);
    for (const auto type : {res::TITAN, res::ENERGY, res::ANTIMATTER})
    {
        // A mine holds only what it mines.
        if (kind == builds::btTitanMine && type != res::TITAN)
            continue;
        auto* stored = b->add_resources();
        stored->set_type(type);
        stored->set_count(100u * index + type);
    }
    // Stays between 51 and 100: index 49 gives 51 and index 50 starts again at 100.
    b->set_health_percent(100.0f - index % 50);
    // Every building knows the unit levels that apply to it.
    for (int unit = 1; unit <= 8; ++unit)
    {
        auto* level = b->add_unit_levels();
        level->set_level_type(game_logic::units::UnitLevelType(1 + unit % 2));
        level->set_type(game_logic::units::UnitType(unit));
        // Levels run from 1 to 10 and shift with the building, so neighbours differ. Unit 8 has
        // level 9 in building 0 and level 1 in building 2.
        level->set_level(1 + (index + unit) % 10);
    }
    if (kind == builds::btStarPort)
    {
        auto* production = b->mutable_production_unit_process();
        setProcess(production->mutable_process_data(), 30, 120);
        production->set_unit_type(game_logic::units::GRENADIER);
        // Task 0 asks for 5 units of type 1 for 250 energy, task 2 for 7 units of type 3 for 750.
        // A count of zero leaves the port with its running process and no queue.
        for (int t = 0; t < o.tasksPerFactory; ++t)
        {
            auto* task = b->add_production_unit_tasks();
            task->set_unit_type(game_logic::units::UnitType(1 + t % 3));
            task->set_count(5 + t);
            auto* spend = task->add_spend_resources();
            spend->set_type(res::ENERGY);
            spend->set_count(250u * (t + 1));
        }
        auto* hero = b->add_heroes();
        hero->set_hero_type(game_logic::heroes::HeroType(1 + index % 3));
        hero->set_level(3);
        hero->set_enabled_for_attack(true);
    }
    else if (index % 3 == 0)
    {
        // Reached at indices 0, 3, 6 and 9, but not at 12: that one is a star port and took the
        // branch above. The index in the total gives each upgrade its own duration.
        setProcess(b->mutable_upgrade_process()->mutable_process_data(), 600, 3600 + index);
    }
}

// Match 1, for example, lies an hour before kNow, has an attacker of level 11, one star, 25
// percent destroyed, 12 trophies lost and no win for the attacker.
game_logic::pvp_match::PVPMatch* fillMatch(game_logic::pvp_match::PVPMatch* m, int index)
{
    m->set_match_id("match-" + std::to_string(index));
    m->set_time(kNow - 3600u * index);
    fillPlayer(m->mutable_attacker_player_info(), "Attacker " + std::to_string(index), 10 + index % 7);
    fillPlayer(m->mutable_defenser_player_info(), "Owner", 12);
    m->set_num_stars(index % 4);
    m->set_num_trophies(index % 2 ? -12 : 25);
    m->set_destroyed_percent(25u * (index % 5));
    m->set_is_attacker_win(index % 2 == 0);
    auto* spawned = m->add_spawned_units();
    spawned->set_type(game_logic::units::SPACE_MARINE);
    spawned->set_count(20);
    spawned->set_level(2);
    auto* grabbed = m->add_grab_resources();
    grabbed->set_type(res::ENERGY);
    grabbed->set_count(4000);
    m->set_attacker_player_id("att-" + std::to_string(index));
    m->set_defenser_player_id("own-1");
    // The value does not fit in 32 bits, so it has to survive as a 64-bit number on the way
    // through the wire format.
    m->set_star_base_power(uint64_t{5000000000} + index);
    return m;
}

// One uid sequence runs through buildings, garbage and decorations in this order. Starting at 1
// with 300, 40 and 60 objects, they take 1 to 300, 301 to 340 and 341 to 400. The number of
// buildings is the argument; the buildings and matches fields of the options are not read here.
void fillStarBase(pd::StarBase* base, int buildings, uint32_t firstUid, const OwnBaseOptions& o)
{
    uint32_t uid = firstUid;
    for (int i = 0; i < buildings; ++i)
        addBuilding(base, uid++, i, o);
    for (int i = 0; i < o.garbage; ++i)
    {
        auto* g = base->add_garbage();
        g->set_uid(uid++);
        // The offset only shifts the start on the grid. Garbage 0 gets the same cell as building
        // 7, so positions are not unique between the lists.
        setPosition(g->mutable_position(), i + 7);
        g->set_garbage_type(game_logic::garbage::GarbageType(1 + i % 20));
        g->set_sprite(1 + i % 3);
        g->set_decal(1 + i % 5);
        g->set_player_see(i % 2 == 0);
        g->set_crystals_count(i % 7);
        if (i % 4 == 0)
            setProcess(g->mutable_remove_process()->mutable_process_data(), 5, 30);
    }
    for (int i = 0; i < o.decorations; ++i)
    {
        auto* d = base->add_decorations();
        d->set_uid(uid++);
        setPosition(d->mutable_position(), i + 11);
        d->set_decoration_type(game_logic::decorations::DecorationType(1 + i % 20));
    }
    // After the loops uid is the next free number, so the last one used is one less. This has to
    // stay below all three loops.
    base->set_last_uid(uid - 1);
    base->set_next_action_number(812);
    base->set_background_id(2);
    base->add_purchased_backgrounds(0);
    base->add_purchased_backgrounds(2);
    auto* module = base->mutable_player_modules()->add_modules();
    module->set_level(2);
}
}  // namespace

OwnBaseOptions ownBaseOfAbout(size_t bytes)
{
    // About 4000 bytes of fixed content and 137 per building with its share
    // of garbage and decorations; the test of the fixtures pins the estimate.
    OwnBaseOptions o;
    // A target of 204800 bytes gives 200800 / 137 = 1465 buildings, and from them 183 pieces of
    // garbage and 293 decorations. The comparison comes first because the subtraction is unsigned
    // and would wrap for a target below 4000.
    o.buildings = static_cast<int>(bytes > 4000 ? (bytes - 4000) / 137 : 1);
    o.garbage = o.buildings / 8;
    o.decorations = o.buildings / 5;
    o.matches = 10;
    return o;
}

void buildOwnBaseProfile(pd::ProfileData& out, const OwnBaseOptions& o)
{
    // The message may hold an earlier profile, and the add calls below would append to its lists.
    out.Clear();
    out.set_player_id("own-1");
    fillPlayer(out.mutable_player_info(), "Owner", 12);
    // The uids from 1 stay apart from the space base's at 50000, its tiles' at 60000 and the
    // drones' at 90000 as long as this base has fewer than 50000 objects.
    fillStarBase(out.mutable_star_base(), o.buildings, 1, o);
    out.set_mode(pd::MODE_OWN);
    auto* config = out.add_configs();
    config->set_name("buildings");
    config->set_data("<plist version=\"1.0\"><dict/></plist>");
    config->set_md5("");
    for (const auto type : {game_logic::shield::ONE_DAY, game_logic::shield::WEEK})
    {
        auto* s = out.add_shields();
        s->set_shield_type(type);
        s->set_is_active(false);
        s->set_reload_time(kNow + 86400);
    }
    out.add_available_developer_actions(pd::MANAGE_OWN_STAR_BASE);
    out.set_actions_send_interval(2000);
    for (int i = 0; i < o.matches; ++i)
        fillMatch(out.add_pvp_matches(), i);
    auto* offer = out.add_special_offers();
    offer->set_offer_key("starter_pack");
    offer->set_expired_timestamp(kNow + 7200);
    offer->set_player_see(false);
    offer->set_offer_type(game_logic::special_offers::CRYSTALS_DISCOUNT);
    for (int i = 0; i < 4; ++i)
    {
        auto* mission = out.add_missions();
        mission->set_level(game_logic::missions::MissionLevelType(1 + i % 3));
        mission->mutable_mission()->set_counter(i);
        mission->set_reward_crystals(5 + i);
    }
    for (uint32_t i = 0; i < 3; ++i)
    {
        auto* reward = out.add_player_rewards();
        reward->set_reward_id(100 + i);
        auto* item = reward->add_items();
        item->set_item_type(game_logic::reward_item_types::CRYSTALS);
        item->set_count(50);
    }
    out.add_not_applied_rewards(game_logic::rewards::RewardEventType(0));
    auto* kv = out.mutable_key_value_storage()->add_key_values();
    kv->set_key("profileServerMD5");
    kv->set_value("0123456789abcdef0123456789abcdef");
    auto* revenge = out.mutable_revenge();
    revenge->set_is_active(true);
    revenge->set_finish_time(kNow + 1800);
    for (uint32_t t : {10u, 20u, 30u})
        revenge->add_trophies_by_result(t);
    // Index 99 keeps this match's id apart from those in the list above while that list has at
    // most 99 entries.
    fillMatch(revenge->mutable_attack_match(), 99);
    revenge->set_num_new_logs(1);
    for (uint32_t i = 0; i < 2; ++i)
    {
        auto* drone = out.add_drones();
        drone->set_uid(90000 + i);
        drone->set_end_time(kNow + 600);
    }
    out.set_email("player@example.invalid");
    // The space base has no garbage or decorations but keeps the default of three tasks for each
    // star port. Its size is the 12 passed below, not the buildings field.
    OwnBaseOptions space;
    space.garbage = 0;
    space.decorations = 0;
    pd::StarBase* spaceBase = out.mutable_space_star_base();
    fillStarBase(spaceBase, 12, 50000, space);
    spaceBase->set_is_space_base(true);
    for (int i = 0; i < 4; ++i)
    {
        auto* tile = spaceBase->add_space_tiles();
        // The tiles are added after fillStarBase has set the last uid to 50011, so that value does
        // not count them.
        tile->set_uid(60000 + i);
        setPosition(tile->mutable_position(), i);
    }
    auto* entry = out.add_space_maps();
    entry->set_player_id("space-7");
    entry->set_expire_time(kNow + 3600);
    entry->set_player_name("Neighbour");
    out.mutable_vip_level()->set_level(2);
    out.set_is_payer(false);
    out.set_ads_segment(-1);
}

// The outer player and star base belong to the enemy under attack, while the attacking player goes
// into the attack mode data.
void buildAttackProfile(pd::ProfileData& out)
{
    out.Clear();
    out.set_player_id("enemy-3");
    fillPlayer(out.mutable_player_info(), "Enemy", 14);
    OwnBaseOptions enemy;
    fillStarBase(out.mutable_star_base(), 120, 1, enemy);
    out.set_mode(pd::MODE_ATTACK);
    pd::AttackModeData* a = out.mutable_attack_mode_data();
    fillPlayer(a->mutable_player_info(), "Owner", 12);
    a->set_hq_level(8);
    a->set_query_session("qs-000042");
    for (uint32_t port = 0; port < 3; ++port)
    {
        auto* p = a->add_star_ports();
        // Gives 3, 8 and 13, which are the uids that fillStarBase hands to the star ports at
        // indices 2, 7 and 12 when it numbers from 1.
        p->set_star_port_uid(3 + port * 5);
        p->set_units_capacity(30);
        auto* group = a->add_units();
        group->set_type(game_logic::units::UnitType(1 + port));
        group->set_count(10);
        group->set_level(2);
        group->set_star_port_uid(p->star_port_uid());
    }
    for (int stars = 0; stars < 4; ++stars)
    {
        // The position in the list is the number of stars: -5, 5, 15 and 25 trophies, with 0, 3, 6
        // and 9 war points.
        a->add_trophies_by_stars(stars * 10 - 5);
        a->add_war_points_by_stars(stars * 3);
    }
    a->mutable_grab_resource_percent()->set_storage_percent(20);
    a->set_battle_start_time(kNow);
    a->set_battle_end_time(kNow + 180);
    a->add_heroes()->set_level(4);
    auto* corp = a->mutable_corporation_info();
    corp->set_corporation_id("corp-1");
    corp->set_name("Night Fleet");
    corp->set_level(3);
    corp->set_trophies(4000);
    corp->set_player_position("officer");
    corp->set_is_in_war(true);
    // The three lists have the same length but different percentages and a different selected
    // entry (4, 2 and 9), so lists swapped by mistake can be told apart.
    for (int i = 0; i < 10; ++i)
    {
        auto* war = a->add_war_star_bases();
        war->set_destroy_percent(10u * i);
        war->set_is_selected(i == 4);
        auto* corpBase = a->mutable_corp_massacre_data()->add_star_bases();
        corpBase->set_destroy_percent(5u * i);
        corpBase->set_selected(i == 2);
        auto* massacreBase = a->mutable_massacre_data()->add_star_bases();
        massacreBase->set_destroy_percent(7u * i);
        massacreBase->set_selected(i == 9);
    }
}

void buildReplayProfile(pd::ProfileData& out)
{
    // Must come first, because it clears the message. The attack mode data stays in the replay;
    // only the mode is overwritten.
    buildAttackProfile(out);
    out.set_mode(pd::MODE_REPLAY);
    pd::ReplayModeData* r = out.mutable_replay_mode_data();
    std::string stream(2048, '\0');
    // The pattern runs through all 256 byte values and repeats after 256 bytes. Byte 73 is 512 cut
    // to 8 bits, which is zero, so the data only survives where its length is carried along.
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<char>(i * 7 + 1);
    r->set_replay_data(stream);
    r->set_match_type(game_logic::pvp_match::MATCH_WAR);
}

std::string serialise(const pd::ProfileData& profile)
{
    std::string bytes;
    profile.SerializeToString(&bytes);
    return bytes;
}
}  // namespace qor_fixture
