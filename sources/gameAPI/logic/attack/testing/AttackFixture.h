/*
 * Provides a test fixture that builds an attack session by hand: configs, a defender's base and an
 * attacker's army go into one profile message, and handlers on the mock server return it. SetUp()
 * prepares all of this, loadAttack() then requests the base, and toBattle() takes its session
 * through the preview into the running battle. The handlers serialize the profile and the match
 * when a call arrives, so a test can change either one up to that moment. The remembered star port
 * and the recorder queue live outside the fixture object, so they are reset around each test.
 */
#pragma once

// An attack base on the loopback server: the defender's small base (a
// headquarters, storages, walls and a tower), the attacker's data (five star
// ports, one empty and one in its cooldown, armies 1 to 3, technologies,
// heroes with a damaged clone) and the configs a battle reads. The server
// answers "star_base/attack" "preview", "search", "enter", "finish" and the
// action batches; the scripts' handler journals what the session tells it.

#include "core/EventIds.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"
#include "network/GSProtocol/ServerTime.h"

#include "heroes.pb.h"
#include "pvp_match.pb.h"

#include <string>

namespace qor_test
{
namespace attack_paths
{
// The paths serve both as keys for the server's handlers and as arguments to callsTo(), which
// compares them exactly.
constexpr const char* kPreview = "proto_gs_api/star_base/attack/preview";
constexpr const char* kSearch = "proto_gs_api/star_base/attack/search";
constexpr const char* kEnter = "proto_gs_api/star_base/attack/enter";
constexpr const char* kFinish = "proto_gs_api/star_base/attack/finish";
constexpr const char* kApply = "proto_gs_api/star_base/attack/apply_actions";
}  // namespace attack_paths

// Unit health by level 0..3; every unit type has these levels.
constexpr int32_t kUnitHealth[] = {10, 100, 200, 300};
// The heroes config multiplies this by the level: the tank below, at level 2, is listed with 200
// hit points.
constexpr int32_t kHeroHealthPerLevel = 100;
// The defender's buildings.
constexpr uint32_t kEnemyHQ = 1, kEnemyStorage = 5, kEnemyWallA = 6, kEnemyWallB = 7, kEnemyTower = 8,
                   kEnemyStorage2 = 9;

// Builds on the construction tests' fixture, whose profile, server and config helpers it uses, and
// adds what an attack needs. Tests adjust mProfile through attack() or replace a config before
// they call loadAttack().
class AttackTest : public ConstructionScriptTest
{
protected:
    // The base class goes first because the profile, the server and the config helpers used below
    // come from it.
    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        // The remembered port is static state of AttackInfo, so a choice made in an earlier test
        // would otherwise carry over into this one.
        gameAPI::AttackInfo::clearRememberedStarPort();
        vary::QueueParams recorder;
        recorder.capacity = 1;
        recorder.minStep = 0.0f;
        recorder.maxStep = 1.0f;
        recorder.name = "GAME_ATTACK_LOG_QUEUE";
        // A failure here ends SetUp() and skips the test's body, while TearDown() still runs.
        ASSERT_TRUE(vary::createQueue(game_queues::kAttackLog, recorder));
        // Zero places leaves "places_count" out of the units; a test that needs the key calls this
        // again with a positive number.
        addUnitsConfig(0);
        addConfig("technologies", [](plist::Elem root) {
            for (int32_t type = 0; type < gameAPI::techs::numTechTypes; ++type)
            {
                // One list per technology with entries for levels 0 to 3, where the damage equals
                // the level. The air strike added below at level 1 therefore has damage 1.
                plist::Elem levels = plist::addArray(root, gameAPI::techs::getTechName(type));
                for (int32_t level = 0; level < 4; ++level)
                    plist::addInt(plist::addDict(levels, nullptr), "damage", level);
            }
        });
        addHeroesConfig(10);
        addConfig("attack", [](plist::Elem root) {
            plist::addString(root, "preview_time", "30s");
            plist::addString(root, "battle_time", "3m");
            plist::addString(root, "mercenaries_cooldown", "10m");
            plist::Elem loot = plist::addDict(root, "resource_loot_percent");
            plist::addInt(loot, "headquarters", 10);
            plist::addInt(loot, "titan_storage", 20);
        });

        // The defender's base.
        mProfile.set_player_id("enemy-3");
        mProfile.set_mode(game_logic::profile_data::MODE_ATTACK);
        // With the two titan storages below, the base holds 1000 + 2000 + 500 = 3500 titan, split
        // so that each building's share can be told apart by its amount.
        addStorage(kEnemyHQ, gameAPI::buildings::btHeadquarters, 2, {{kProtoTitan, 1000}});
        addStorage(kEnemyStorage, gameAPI::buildings::btTitanStorage, 2, {{kProtoTitan, 2000}});
        addBuilding(kEnemyWallA, gameAPI::buildings::btWall, 1, 30, 30);
        addBuilding(kEnemyWallB, gameAPI::buildings::btWall, 1, 31, 30);
        addBuilding(kEnemyTower, gameAPI::buildings::btGattlingTower, 1, 40, 30);
        addStorage(kEnemyStorage2, gameAPI::buildings::btTitanStorage, 1, {{kProtoTitan, 500}});

        // The attacker.
        auto* a = attack();
        auto* player = a->mutable_player_info();
        player->set_name("Owner");
        player->set_exp(0);
        player->set_rank(12);
        player->set_trophies(300);
        player->set_is_tutorial(false);
        a->set_hq_level(6);
        a->set_query_session("qs-1");
        // Taken from the server's clock but never below 1000 + 3600 = 4600, so times set relative
        // to it stay positive even when the clock has no value yet. The cooldown and repair ends
        // are offsets from this one moment.
        mNow = int32_t(std::max<int64_t>(GSProtocol::getServerTimeCurrent(), 1000) + 3600);
        // Five ports: 20, 0 (empty), 30 in a 2-minute cooldown, 30, 10.
        const int32_t capacities[] = {20, 0, 30, 30, 10};
        // The uids run from 100 to 104 in the order of the capacities, so index 2, the port in its
        // cooldown, is 102.
        for (uint32_t i = 0; i < 5; ++i)
        {
            auto* port = a->add_star_ports();
            port->set_star_port_uid(100 + i);
            port->set_units_capacity(uint32_t(capacities[i]));
            if (i == 2)
                port->set_mercenaries_cooldown_end_time(uint32_t(mNow + 120));
        }
        // Marines, riders and grenadiers stand on ports 100, 102 and 103, one group to a port; the
        // empty port 101 and the small port 104 get none.
        addUnits(a->mutable_units(), gameAPI::units::utMarine, 10, 1, 100);
        // The default port is the first of the largest: the riders' 102.
        addUnits(a->mutable_units(), gameAPI::units::utRider, 3, 1, 102);
        addUnits(a->mutable_units(), gameAPI::units::utGrenadier, 5, 2, 103);
        // The reinforcement, mercenary and daily groups name no port, so addUnits() leaves that
        // field unset.
        addUnits(a->mutable_reinforcement_units(), gameAPI::units::utHelicopter, 2, 1);
        addUnits(a->mutable_mercenary_units(), gameAPI::units::utBuggy, 2, 1);
        addUnits(a->mutable_mercenary_units(), gameAPI::units::utLightRobot, 1, 1);
        addUnits(a->mutable_daily_units(), gameAPI::units::utHeavyRobot, 1, 3);
        auto* tech = a->add_technologies();
        // The message's enum is one higher than the game's technology index, the same shift
        // addUnits() makes for unit types.
        tech->set_type(game_logic::technology::TechnologyType(gameAPI::techs::ttAirStrike + 1));
        tech->set_count(2);
        tech->set_level(1);
        // Tank clones 0 and 3 ready, 2 in repair; one killer.
        auto* tank = a->add_heroes();
        tank->set_hero_type(game_logic::heroes::HeroType(1));
        tank->set_level(2);
        tank->set_grade(1);
        // Each pair is a clone's uid and the end of its repair, with 0 for a clone that needs
        // none. The uids skip 1, so a clone's uid is not its position in the list: uid 3 is the
        // third entry.
        for (auto [uid, finish] : {std::pair{0, 0}, std::pair{2, mNow + 600}, std::pair{3, 0}})
        {
            auto* clone = tank->add_clones();
            clone->set_clone_uid(uint32_t(uid));
            clone->set_hero_type(game_logic::heroes::HeroType(1));
            clone->set_finish_repair_timestamp(uint32_t(finish));
        }
        auto* killer = a->add_heroes();
        killer->set_hero_type(game_logic::heroes::HeroType(2));
        killer->set_level(1);
        killer->set_grade(1);
        auto* grab = a->mutable_grab_resource_percent();
        grab->set_storage_percent(50);
        grab->set_mine_percent(30);
        // The index is the number of stars, so the entries 0, 10, 20 and 30 belong to 0, 1, 2 and
        // 3 stars.
        for (int stars = 0; stars < 4; ++stars)
            a->add_trophies_by_stars(stars * 10);

        // Captures the fixture and not the message, so the reply is made from mProfile as it
        // stands when the call arrives. The preview and the search give the same base.
        auto answerProfile = [this](const Call&) { return Reply::success(mProfile.SerializeAsString(), mNow); };
        mServer.setHandler(attack_paths::kPreview, answerProfile);
        mServer.setHandler(attack_paths::kSearch, answerProfile);
        mServer.setHandler(attack_paths::kEnter, [](const Call&) { return Reply::success("", 0); });
        // Serializes mMatch at the time of the call, which is why the match can be filled after
        // this line and changed by a test before the battle finishes.
        mServer.setHandler(attack_paths::kFinish,
                           [this](const Call&) { return Reply::success(mMatch.SerializeAsString(), 0); });
        mServer.setHandler(attack_paths::kApply, [](const Call&) { return Reply::success("", 0); });

        mMatch.set_match_id("m-77");
        mMatch.set_time(uint32_t(mNow));
        // Both sides get identical player data, so a test that must tell attacker from defender
        // has to set its own.
        for (auto* info : {mMatch.mutable_attacker_player_info(), mMatch.mutable_defenser_player_info()})
        {
            info->set_name("p");
            info->set_exp(0);
            info->set_rank(1);
            info->set_trophies(1);
            info->set_is_tutorial(false);
        }
        mMatch.set_num_stars(2);
        mMatch.set_num_trophies(12);
        mMatch.set_destroyed_percent(60);
        mMatch.set_is_attacker_win(true);
    }

    // Units of every type with the levels' health of kUnitHealth; each takes
    // `places` places when above 0 (else the configuration names none).
    void addUnitsConfig(int32_t places)
    {
        // Dropping the old config first lets a test call this again after SetUp() to replace the
        // units.
        dropConfig("units");
        addConfig("units", [places](plist::Elem root) {
            for (int32_t type = 0; type < gameAPI::units::numUnitTypes; ++type)
            {
                // The position in the list is the level, starting at 0: the marines at level 1
                // have 100 health, the grenadiers at level 2 have 200, and the heavy robot at
                // level 3 has 300.
                plist::Elem levels = plist::addArray(root, gameAPI::units::getUnitName(type));
                for (int32_t health : kUnitHealth)
                {
                    plist::Elem level = plist::addDict(levels, nullptr);
                    plist::addInt(level, "health", health);
                    if (places > 0)
                        plist::addInt(level, "places_count", places);
                }
            }
        });
    }

    // Heroes of three types, 100 hit points a level; a limit below 0 leaves
    // "max_heroes_in_battle" out.
    void addHeroesConfig(int32_t maxHeroesInBattle)
    {
        // Replaces the config that SetUp() made with a limit of 10, so a test can set another
        // limit or none.
        dropConfig("heroes");
        addConfig("heroes", [maxHeroesInBattle](plist::Elem root) {
            plist::Elem params = plist::addDict(root, "heroes_params");
            plist::Elem grades = plist::addDict(root, "grade_info");
            for (const char* name : {"tank", "killer", "healer"})
            {
                plist::Elem levels = plist::addArray(params, name);
                // Unlike the units' list this one starts at level 1, so its first entry holds 100
                // hit points and its sixth 600.
                for (int32_t level = 1; level <= 6; ++level)
                    plist::addInt(plist::addDict(levels, nullptr), "hp", kHeroHealthPerLevel * level);
                plist::Elem list = plist::addArray(grades, name);
                for (int32_t grade = 1; grade <= 3; ++grade)
                    plist::addInt(plist::addDict(list, nullptr), "max_hero_level", 10);
            }
            // Zero is written as a real limit; only a negative number leaves the key out.
            if (maxHeroesInBattle >= 0)
                plist::addInt(root, "max_heroes_in_battle", maxHeroesInBattle);
        });
    }

    // The mutable accessor creates the attack data on first use, so SetUp() and the tests work on
    // the same message inside mProfile.
    game_logic::profile_data::AttackModeData* attack() { return mProfile.mutable_attack_mode_data(); }

    // Appends one group to whichever of the attacker's lists is passed. The type is the game's
    // index and is raised by one for the message's enum; a port of 0 means the group names none.
    static void addUnits(google::protobuf::RepeatedPtrField<game_logic::units::UnitAttack>* list, int32_t type,
                         uint32_t count, uint32_t level, uint32_t starPort = 0)
    {
        auto* group = list->Add();
        group->set_type(game_logic::units::UnitType(type + 1));
        group->set_count(count);
        group->set_level(level);
        if (starPort)
            group->set_star_port_uid(starPort);
    }

    // The preview of the attack base, loaded.
    gameAPI::StarBase* loadAttack()
    {
        // Waits until the base exists and the request has ended, since either one alone could be
        // seen halfway. A refused request or a wait that fails gives null, which tests must check
        // before using the base.
        if (!gameAPI::profile::requestStarBaseForAttack("enemy-3", false, false, false) ||
            !pumpUntil([] { return gameAPI::profile::getStarBase() && !gameAPI::profile::isStarBaseRequesting(); }))
            return nullptr;
        gameAPI::StarBase* base = gameAPI::profile::getStarBase();
        base->setEventHandler(GameAPIEventHandler::createFromScripts());
        // Forgets the traffic of loading, so what a test later finds in the posted actions and the
        // server's calls comes from its own steps; the preview request is no longer among them.
        gPosted.clear();
        gPostedPaths.clear();
        mServer.clearCalls();
        return base;
    }

    // Preview (unless it runs already), going to battle, the scene ready
    // and the start answered.
    bool toBattle(gameAPI::AttackInfo& info)
    {
        // startPreview() is called only from sInited, so a test may have started the preview
        // itself.
        if (info.getStatus() == gameAPI::AttackInfo::sInited && !info.startPreview())
            return false;
        if (!info.goToBattle())
            return false;
        event::fireEvent(EVENT_LOADING_ENDED, nullptr);
        // Leaving sGoingToBattle is not enough, as the session could have gone elsewhere, so the
        // result also asks for inBattle().
        return pumpUntil([&] { return info.getStatus() != gameAPI::AttackInfo::sGoingToBattle; }) && info.inBattle();
    }

    // The calls the server had for a path.
    std::vector<Call> callsTo(const std::string& path) const
    {
        // Copies the matching calls in the order the server keeps them, so the result stays valid
        // after clearCalls().
        std::vector<Call> out;
        for (const Call& call : mServer.calls())
            if (call.path == path)
                out.push_back(call);
        return out;
    }

    // The attack actions posted once the batch is forced out, without the
    // replay stream's slices.
    std::vector<PostedAction> attackActions()
    {
        std::vector<PostedAction> out;
        for (PostedAction& action : flushedActions())
            if (action.name != "attack_log")
                out.push_back(action);
        return out;
    }

    // A fixed number of frames, for what must not happen.
    void pumpFrames(int32_t frames)
    {
        // The condition counts its own checks: with 3 frames it answers no three times and yes on
        // the fourth. The result is ignored because reaching the count is the only aim.
        int32_t n = 0;
        pumpUntil([&] { return ++n > frames; });
    }

    // Shuts the profile down while the recorder queue and the base fixture still exist, then
    // removes them in the reverse order of SetUp().
    void TearDown() override
    {
        gameAPI::profile::shutdown();
        vary::destroyQueue(game_queues::kAttackLog);
        gameAPI::AttackInfo::clearRememberedStarPort();
        ConstructionScriptTest::TearDown();
    }

    int32_t mNow = 0;
    // The answer to the finish call: a won attack with two stars, 12 trophies and 60% destroyed,
    // until a test changes it.
    game_logic::pvp_match::PVPMatch mMatch;
};
}  // namespace qor_test
