/*
 * Gives tests a star base whose contents are written straight into the profile's protocol
 * messages, together with small configs that hold known prices and times. SetUp clears the shields
 * and surfaces and then adds the configs. A test places its objects with the add methods, which
 * all write to the shared mProfile and check nothing, so uids, types and times reach the code
 * under test exactly as given. After that, run() moves the clock and the game updates forward
 * together, and actionLines() turns the posted actions into text that can be compared whole.
 */
#pragma once

// An own base with small configs of garbage, decorations, shields and
// surfaces, the profile's records of them, the scripts' recorder and a map
// for the scene objects, and the actions the channel posts, each as one
// "name arg=value ..." line.

#include "core/Vary.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"

#include "decorations.pb.h"
#include "garbage.pb.h"
#include "phantom_objects.pb.h"
#include "shield.pb.h"

#include <string>
#include <vector>

namespace qor_test
{
class PlacedObjectsTest : public ConstructionScriptTest
{
protected:
    // SetUp writes this as the default; a test that needs another share calls setRefundPercent
    // again.
    static constexpr int32_t kRefundPercent = 50;

    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        // The shared profile's shields and surfaces would hide what the tests set.
        mProfile.clear_shields();
        mProfile.mutable_star_base()->clear_background_id();
        mProfile.mutable_star_base()->clear_purchased_backgrounds();
        setRefundPercent(kRefundPercent);
        addConfig("garbage", [](plist::Elem root) {
            struct Row
            {
                const char* name;
                const char* resource;
                int32_t cost;
                const char* time;
            };
            // The costs go from 1000 down to 0, and the priced rows use two different resources,
            // so a test can tell which resource a removal touched. The order here is only the
            // order of insertion, since each entry is found by its name.
            for (const Row& row : {Row{"asteroid1", "titan", 100, "10s"}, Row{"satellite3", "energy", 1000, "1m"},
                                   Row{"ship1", "titan", 10, "10s"}, Row{"old_tesla", "titan", 0, "5s"},
                                   Row{"phantom_energy", "", 0, ""}, Row{"phantom_dron_pod", "", 0, ""}})
            {
                plist::Elem entry = plist::addDict(root, row.name);
                plist::addString(entry, "remove_cost_resource", row.resource);
                plist::addInt(entry, "remove_cost", row.cost);
                plist::addString(entry, "remove_time", row.time);
            }
        });
        addConfig("decorations", [](plist::Elem root) {
            for (auto [name, cost] : {std::pair{"flag_rus", 15}, std::pair{"dec_bones", 40}, std::pair{"flag_usa", 0}})
                plist::addInt(plist::addDict(root, name), "cost_crystals", cost);
        });
        addConfig("decoration_limit", [](plist::Elem root) {
            plist::Elem rus = plist::addArray(root, "flag_rus");
            // Array elements are added with a null key because they are told apart by position.
            // Entries 0 to 3 equal their own index, but index 4 holds 5, so code that confuses the
            // index with the value shows a difference only at the last entry.
            for (int32_t count : {0, 1, 2, 3, 5})
                plist::addInt(rus, nullptr, count);
            plist::addInt(plist::addArray(root, "dec_bones"), nullptr, 1);
            plist::addInt(plist::addArray(root, "flag_usa"), nullptr, 64);
        });
        addConfig("shield", [](plist::Elem root) {
            struct Row
            {
                const char* name;
                int32_t cost;
                const char* duration;
                const char* reload;
            };
            // Times are text with a unit. The value under "duration_days" may also be in hours, as
            // "12h" for after_battle shows, so a reader of this config has to parse the suffix and
            // not assume days.
            for (const Row& row : {Row{"one_day", 10, "1d", "2d"}, Row{"two_days", 20, "2d", "3d"},
                                   Row{"week", 50, "7d", "7d"}, Row{"after_battle", 0, "12h", "1d"}})
            {
                plist::Elem entry = plist::addDict(root, row.name);
                plist::addInt(entry, "crystal_cost", row.cost);
                plist::addString(entry, "duration_days", row.duration);
                plist::addString(entry, "reload_days", row.reload);
            }
        });
        addConfig("backgrounds", [](plist::Elem root) {
            for (auto [key, cost] : {std::pair{"native", 25}, std::pair{"moon", 30}, std::pair{"winter", 40},
                                     std::pair{"mars", 50}, std::pair{"space", 60}})
                plist::addInt(plist::addDict(root, key), "cost", cost);
        });
    }

    // Replaces the whole "resources" config, which is why expPerRank has to be written again next
    // to the percent. Any other key a test had added to that config is lost by this call.
    void setRefundPercent(int32_t percent)
    {
        dropConfig("resources");
        addConfig("resources", [percent](plist::Elem root) {
            plist::addInt(root, "expPerRank", kExpPerRank);
            plist::addInt(root, "cancelResourceRestorePercent", percent);
        });
    }

    // Server coordinates: the cell is two more on each axis.
    game_logic::garbage::Garbage* addGarbage(uint32_t uid, int32_t type, int32_t x = 20, int32_t y = 20,
                                             uint32_t sprite = 1, uint32_t decal = 1)
    {
        // The record is owned by mProfile. The returned pointer lets a test adjust it further or
        // hand it to addRemoval, and it must not be deleted.
        auto* record = mProfile.mutable_star_base()->add_garbage();
        record->set_uid(uid);
        record->mutable_position()->set_x(x);
        record->mutable_position()->set_y(y);
        // Types are passed counting from 0 while the protocol value is one higher, so type 0 is
        // stored as 1. addDecoration and addShield shift in the same way.
        record->set_garbage_type(game_logic::garbage::GarbageType(type + 1));
        record->set_sprite(sprite);
        record->set_decal(decal);
        record->set_player_see(false);
        record->set_crystals_count(0);
        return record;
    }
    // Turns an existing garbage record into one that is being removed; asking for the mutable
    // process is what creates it. A negative drone leaves the uid field unset, which differs from
    // 0, as 0 is written as a real uid.
    void addRemoval(game_logic::garbage::Garbage* record, uint32_t passed, uint32_t total, int32_t drone = -1)
    {
        auto* data = record->mutable_remove_process()->mutable_process_data();
        data->set_passed_time(passed);
        data->set_total_time(total);
        data->set_end_time(0);
        if (drone >= 0)
            data->set_drone_uid(uint32_t(drone));
    }
    void addPhantom(uint32_t uid, int32_t phantomType, int32_t x, int32_t y, int32_t drone = -1)
    {
        auto* record = mProfile.mutable_star_base()->add_phantom_objects();
        record->set_uid(uid);
        record->mutable_position()->set_x(x);
        record->mutable_position()->set_y(y);
        // Unlike the other add methods, this one casts the type unchanged, so the caller passes
        // the protocol's own value and not one counted from 0.
        record->set_phantom_type(game_logic::phantom_objects::PhantomObjectType(phantomType));
        if (drone >= 0)
            record->set_drone_uid(uint32_t(drone));
    }
    void addDecoration(uint32_t uid, int32_t type, int32_t x, int32_t y)
    {
        auto* record = mProfile.mutable_star_base()->add_decorations();
        record->set_uid(uid);
        record->mutable_position()->set_x(x);
        record->mutable_position()->set_y(y);
        record->set_decoration_type(game_logic::decorations::DecorationType(type + 1));
    }
    void addShield(int32_t type, bool active, uint32_t start, uint32_t end, uint32_t reload)
    {
        auto* record = mProfile.add_shields();
        record->set_shield_type(game_logic::shield::ShieldType(type + 1));
        record->set_is_active(active);
        record->set_start_time(start);
        record->set_end_time(end);
        record->set_reload_time(reload);
    }

    // The actions posted since the last call, one line each.
    std::vector<std::string> actionLines()
    {
        std::vector<std::string> lines;
        for (const PostedAction& action : flushedActions())
        {
            std::string line = action.name;
            // Drops everything up to the first colon of a value, so "a:7" becomes "7" and "a:b:c"
            // becomes "b:c". Without a colon, find gives npos, adding 1 wraps it to 0, and the
            // value is kept whole.
            for (const auto& [name, value] : action.args)
                line += " " + name + "=" + value.substr(value.find(':') + 1);
            lines.push_back(line);
        }
        return lines;
    }

    // Runs the base on the virtual clock for `seconds`, a quarter second a step.
    void run(float seconds)
    {
        // Rounds to the nearest number of steps: 1 second gives 4, 0.3 gives 1, and 0.1 gives 0,
        // so nothing runs at all.
        const int steps = int(seconds / 0.25f + 0.5f);
        for (int i = 0; i < steps; ++i)
        {
            // Transfers are waited for first, so their results are there before the step's update.
            // The clock and the update move by the same quarter second; if the two differed, code
            // timed by the clock and code timed by the step would drift apart.
            awaitTransfers();
            mClock.advanceSeconds(0.25);
            vary::update(0.25f);
        }
    }
};
}  // namespace qor_test
