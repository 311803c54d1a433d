/*
 * Gives the star port tests small config tables, a server clock at a known reading and helpers
 * that write star ports into the player profile. The constants are the numbers the tables are
 * built from, so a test can compute what it expects from them. A test first adds its records and
 * extra configs, then loads the base, acts on it and reads the outcome back through the journal
 * and the posted actions. Both can hold entries that have nothing to do with star ports, which is
 * why the last two helpers filter them by name.
 */
#pragma once

// An own base for the star ports: the unit research base (a headquarters at
// level 2 with 1000 titan, one drone pod) with production prices and times,
// star-port levels and ship levels, command-centre speeds, the mercenaries'
// cooldown and the corporation headquarters' places.

#include "gameAPI/logic/buildings/StarPort.h"
#include "gameAPI/logic/units/UnitResearchFixture.h"
#include "network/GSProtocol/ServerTime.h"

#include "builds.pb.h"
#include "processes.pb.h"
#include "units.pb.h"

#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qor_test
{
// The journal and the actions show these numbers as they are, for example 46 for the first port. A
// test that numbers more than two ports on from kPortA runs into the uids below kPortB, so it must
// not place those buildings as well.
constexpr uint32_t kPortA = 46;
constexpr uint32_t kPortB = 47;
constexpr uint32_t kCommandCenter = 48;
constexpr uint32_t kCorporateHQ = 49;
constexpr uint32_t kCavalry = 50;
constexpr uint32_t kHelipad = 51;

// Ships: level L upgrades for 100 * (L + 1) titan in kShipTimes[L] and
// gives kShipPlaces[L] places; it needs a port of level L. A port of level
// L holds L + 1 ships (level 3: 4).
constexpr const char* kShipTimes[] = {"1m", "10m", "1h", "2h"};
// A ship of level 0 is still being built and adds no places. A port with ships of levels 3 and 1
// holds 20 + 5 = 25.
constexpr int32_t kShipPlaces[] = {0, 5, 10, 20};
// The marine takes 10 s and 10 titan, one place; the raider (the academy's)
// 20 s and 20 titan, two places.
constexpr int32_t kMarineTime = 10;
constexpr int32_t kMarineCost = 10;
// Indexed by the centre's level. Levels 0 and 1 leave the times alone; at level 2 a marine's 10 s
// become 5 s.
constexpr float kCommandCenterSpeed[] = {1.0f, 1.0f, 2.0f, 4.0f};
// In seconds, the same length as the "1h" given to the attack config below. The two have to be
// changed together, because the tests cap the remaining time at this number.
constexpr int32_t kCooldown = 3600;

class StarPortTest : public UnitResearchTest
{
protected:
    // The base fixture goes first, because two of its tables are dropped and written anew here.
    void SetUp() override
    {
        UnitResearchTest::SetUp();
        dropConfig("buildings");
        // The kinds in the list share one set of values and open at headquarters level 1, so the
        // level-2 headquarters of the tests meets their requirement.
        addConfig("buildings", [](plist::Elem root) {
            for (const char* name : {"headquarters", "dron_pod", "academy", "star_port", "command_center",
                                     "corporate_hq", "atomic_cavalry", "helipad"})
            {
                plist::Elem levels = plist::addArray(root, name);
                for (int32_t level = 0; level < kLevels; ++level)
                {
                    plist::Elem entry = plist::addDict(levels, nullptr);
                    plist::addInt(entry, "health", 100);
                    plist::addInt(entry, "hq_level", 1);
                    plist::addInt(entry, "cost", 10);
                    plist::addString(entry, "cost_resource", "titan");
                    plist::addString(entry, "build_time", "1m");
                }
            }
        });
        dropConfig("units");
        addConfig("units", [](plist::Elem root) {
            struct Kind
            {
                const char* name;
                const char* researcher;
                int32_t time, cost, places;
            };
            // Price, time and places are the same in all four level entries, so the expected
            // numbers do not depend on a unit's level.
            for (Kind kind :
                 {Kind{"space_marine", "", kMarineTime, kMarineCost, 1}, Kind{"raider", "academy", 20, 20, 2}})
            {
                plist::Elem levels = plist::addArray(root, kind.name);
                for (int32_t level = 0; level < 4; ++level)
                {
                    plist::Elem entry = plist::addDict(levels, nullptr);
                    plist::addString(entry, "researcher", kind.researcher);
                    // Entry 0 asks for a researcher of level 1, entry 3 for one of level 4.
                    plist::addInt(entry, "researcher_level", level + 1);
                    plist::addString(entry, "research_time", "1m");
                    plist::addString(entry, "research_cost_resource", "titan");
                    plist::addInt(entry, "research_cost", 100);
                    plist::addString(entry, "prod_time", (std::to_string(kind.time) + "s").c_str());
                    plist::addString(entry, "prod_cost_resource", "titan");
                    plist::addInt(entry, "prod_cost", kind.cost);
                    plist::addInt(entry, "places_count", kind.places);
                }
            }
        });
        addConfig("star_port", [](plist::Elem root) {
            plist::Elem levels = plist::addArray(root, "star_port");
            for (int32_t count : {1, 2, 3, 4})
                plist::addInt(plist::addDict(levels, nullptr), "ships_max_count", count);
        });
        addConfig("star_port_ship", [](plist::Elem root) {
            plist::Elem levels = plist::addArray(root, "star_port_ship");
            for (int32_t level = 0; level < 4; ++level)
            {
                plist::Elem entry = plist::addDict(levels, nullptr);
                plist::addInt(entry, "star_port_level", level);
                plist::addString(entry, "cost_resource", "titan");
                plist::addInt(entry, "cost", 100 * (level + 1));
                plist::addString(entry, "build_time", kShipTimes[level]);
                plist::addInt(entry, "places_count", kShipPlaces[level]);
            }
        });
        addConfig("command_center", [](plist::Elem root) {
            plist::Elem levels = plist::addArray(root, "command_center");
            for (float speed : kCommandCenterSpeed)
                plist::addFloat(plist::addDict(levels, nullptr), "speed", speed);
        });
        addConfig("attack", [](plist::Elem root) { plist::addString(root, "mercenaries_cooldown", "1h"); });
        // Indexed by level: a corporation headquarters of level 2 gives 40 places.
        addConfig("corporateHQ", [](plist::Elem root) {
            plist::Elem levels = plist::addArray(root, "corporate_hq");
            for (int32_t places : {0, 10, 40})
                plist::addInt(plist::addDict(levels, nullptr), "reinf_capacity", places);
        });
        addConfig("buildings_mercenary", [](plist::Elem root) {
            plist::Elem cavalry = plist::addDict(root, "atomic_cavalry");
            plist::addString(cavalry, "units_type", "raider");
            plist::addInt(cavalry, "units_count", 6);
        });
        // Times set against the server clock stay where the test puts them.
        GSProtocol::syncServerTime(std::max<int64_t>(GSProtocol::getServerTimeCurrent(), 1000) + 10, 0);
        // Read after the sync, which puts the clock at 1010 or later, so that offsets such as mNow
        // - 50 stay positive when the tests cast them to unsigned timestamps.
        mNow = int32_t(GSProtocol::getServerTimeCurrent());
    }

    struct Queued
    {
        int32_t type;
        uint32_t count;
    };

    // A star port of `level` with ships of the levels given, stored units and a queue.
    game_logic::builds::Build* addStarPort(uint32_t uid, uint32_t level, std::initializer_list<uint32_t> ships,
                                           std::initializer_list<Queued> stored = {},
                                           std::initializer_list<Queued> queue = {})
    {
        // The position follows the uid: port 46 stands at x 10, port 47 at x 20. A smaller uid
        // works too: for 30 the unsigned difference wraps, the cast turns it into -16 and x
        // becomes -150.
        game_logic::builds::Build* record = addBuilding(uid, btStarPort, level, 10 + int32_t(uid - kPortA) * 10, 50);
        // Ids count from 1 in list order, so id 1 is the ship at index 0. The player actions
        // number ships the same way.
        uint32_t id = 1;
        for (uint32_t shipLevel : ships)
        {
            auto* ship = record->add_star_ships();
            ship->set_id(id++);
            ship->set_level(shipLevel);
        }
        for (Queued units : stored)
        {
            // The record numbers types differently from the game: the marine is 0 in the journal
            // and 1 here, hence typeToProto.
            auto* entry = record->add_stored_units();
            entry->set_type(game_logic::units::UnitType(gameAPI::units::typeToProto(units.type)));
            entry->set_count(units.count);
        }
        for (Queued units : queue)
        {
            // Only types and counts are written. For a queue that is partly done, the test fills
            // in production_unit_process through the returned record.
            auto* task = record->add_production_unit_tasks();
            task->set_unit_type(game_logic::units::UnitType(gameAPI::units::typeToProto(units.type)));
            task->set_count(units.count);
        }
        return record;
    }
    static gameAPI::StarPort* port(gameAPI::StarBase* base, uint32_t uid)
    {
        // The cast is unchecked, so the uid has to belong to a loaded star port.
        return static_cast<gameAPI::StarPort*>(base->getBuildingByUID(uid));
    }
    // The journal's lines that contain `filter`, joined with "; ".
    static std::string journalOf(const std::string& filter)
    {
        // Reading the journal also empties it: a second call finds only what was written since the
        // first, and lines that the filter skipped are gone too.
        std::stringstream all(journal());
        std::string line, out;
        while (std::getline(all, line, ';'))
        {
            if (!line.empty() && line[0] == ' ')
                line.erase(0, 1);
            if (line.find(filter) != std::string::npos)
                out += (out.empty() ? "" : "; ") + line;
        }
        return out;
    }
    static std::vector<PostedAction> starPortActions(std::vector<PostedAction> actions)
    {
        // The second search is needed because "remove_reinforcements_from_starport" has no "star_"
        // in it.
        std::erase_if(actions, [](const PostedAction& a) {
            return a.name.find("star_") == std::string::npos && a.name.find("reinforcements") == std::string::npos;
        });
        return actions;
    }

    // Server time in seconds at the end of SetUp. Loading a base can move the clock on, so a test
    // that needs the present time has to read it again.
    int32_t mNow = 0;
};
}  // namespace qor_test
