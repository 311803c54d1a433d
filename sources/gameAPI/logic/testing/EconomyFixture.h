/*
 * Builds a profile with economy configs and loads the player's own base from it. SetUp writes the
 * tables into mProfile through addConfig, which turns a plist tree into the bytes a profile
 * carries. A test then adds storages and, where it needs them, drone bonuses, and calls load(),
 * which requests the base and waits until it has arrived. Everything placed in mProfile must be
 * there before that call to be part of the loaded base. The constants are shared with the tests so
 * that expected amounts can be computed from the same numbers.
 */
#pragma once

// A loaded own base with small economy configs: storages whose capacities
// grow with the level, a headquarters with an antimatter capacity, price
// tables and a resource shop. The configs go with the server's profile.

#include "core/Memory.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/buildings/BaseStorage.h"
#include "gameAPI/profile/GameAPITestFixture.h"

#include "builds.pb.h"

#include <functional>
#include <iterator>
#include <map>
#include <string>

namespace qor_test
{
// Capacity of the storages by level; the headquarters' antimatter capacity
// at every level above 0.
constexpr int32_t kStorageCapacity[] = {0, 10, 50, 100, 200, 400};
constexpr int32_t kHQAntimatterCapacity = 1000;
constexpr int32_t kExpPerRank = 100;
// The mines' store and rate by level: level 1 mines one a second.
constexpr int32_t kMineCapacity[] = {0, 100, 1000, 2000, 5000, 10000};
// Read together with the capacities, index by index. Level 2 mines 7200 / 3600 = 2 a second and
// fills its 1000 in 500 seconds; level 5 mines 100 a second and fills 10000 in 100. Both arrays
// need the same length, because the loops run over the size of kMineCapacity.
constexpr int32_t kMineRPH[] = {0, 3600, 7200, 36000, 72000, 360000};
// Their boosts: level 1 doubles for 10 s at 10 crystals; level 2 has none;
// levels 3 to 5 add half for an hour at 50 crystals.
constexpr const char* kMineTypeNames[] = {"titan_mine", "energy_generator", "am_titan_mine", "am_energy_generator"};

// Base for tests that need known capacities, prices and rates. A derived fixture may swap single
// configs after this SetUp, as long as it does so before load().
class EconomyTest : public GameAPITest
{
protected:
    void SetUp() override
    {
        GameAPITest::SetUp();
        // Starts from no buildings, so the base holds only what a test adds itself.
        mProfile.mutable_star_base()->clear_buildings();
        mProfile.mutable_player_info()->set_crystals(500);
        mProfile.mutable_player_info()->set_rank(1);

        addConfig("buildings", [](plist::Elem root) {
            for (const char* name : {"headquarters", "titan_storage", "energy_storage", "space_sb_antimatter_storage",
                                     "space_sb_headquarters", "wall", "titan_mine", "energy_generator", "am_titan_mine",
                                     "am_energy_generator"})
            {
                plist::Elem levels = plist::addArray(root, name);
                // Six levels, 0 to 5, to match the six entries of the capacity arrays above.
                for (int32_t level = 0; level < 6; ++level)
                {
                    plist::Elem entry = plist::addDict(levels, nullptr);
                    plist::addInt(entry, "health", 100);
                    plist::addInt(entry, "hq_level", level + 1);
                    // 100 at level 0 up to 600 at level 5.
                    plist::addInt(entry, "cost", 100 * (level + 1));
                    plist::addInt(entry, "cards_required", level);
                    // Level 1 combines two units in one string, 3900 seconds in all; the other
                    // levels take 30.
                    plist::addString(entry, "build_time", level == 1 ? "1h 5m" : "30s");
                }
            }
        });
        addConfig("mining", [](plist::Elem root) {
            for (const char* name : {"headquarters", "titan_storage", "energy_storage", "space_sb_antimatter_storage",
                                     "space_sb_headquarters"})
            {
                plist::Elem levels = plist::addArray(root, name);
                // The position in the array is the level, so the third row, level 2, holds 50.
                for (int32_t capacity : kStorageCapacity)
                {
                    plist::Elem entry = plist::addDict(levels, nullptr);
                    plist::addInt(entry, "capacity", capacity);
                    // Level 0 has capacity 0 and gets no antimatter capacity either; every other
                    // level gets the same 1000, so it does not grow with the level.
                    plist::addInt(entry, "am_capacity", capacity ? kHQAntimatterCapacity : 0);
                }
            }
            for (const char* name : kMineTypeNames)
            {
                plist::Elem levels = plist::addArray(root, name);
                for (size_t level = 0; level < std::size(kMineCapacity); ++level)
                {
                    plist::Elem entry = plist::addDict(levels, nullptr);
                    plist::addInt(entry, "capacity", kMineCapacity[level]);
                    plist::addInt(entry, "rph", kMineRPH[level]);
                }
            }
        });
        addConfig("production_boosts", [](plist::Elem root) {
            for (const char* name : kMineTypeNames)
            {
                plist::Elem levels = plist::addArray(root, name);
                for (size_t level = 0; level < std::size(kMineCapacity); ++level)
                {
                    plist::Elem entry = plist::addDict(levels, nullptr);
                    // Levels 0 and 2 fall through to a cost of 0. Their coef is still 1.5, so the
                    // factor alone does not tell whether a level has a boost.
                    plist::addInt(entry, "crystal_cost", level == 1 ? 10 : level > 2 ? 50 : 0);
                    plist::addString(entry, "time", level == 1 ? "10s" : level > 2 ? "1h" : "");
                    plist::addFloat(entry, "coef", level == 1 ? 2.0f : 1.5f);
                }
            }
        });
        addConfig("resources", [](plist::Elem root) { plist::addInt(root, "expPerRank", kExpPerRank); });
        addConfig("resource_crystals", [](plist::Elem root) {
            for (const char* table : {"resource_crystals", "antimatter_crystals"})
            {
                plist::Elem rows = plist::addArray(root, table);
                // The larger pack is cheaper per unit: 1000 for 10 crystals is 100 a crystal,
                // 10000 for 50 is 200. Both tables get the same rows.
                for (auto [count, cost] : {std::pair{1000, 10}, std::pair{10000, 50}})
                {
                    plist::Elem row = plist::addDict(rows, nullptr);
                    plist::addInt(row, "resource_count", count);
                    plist::addInt(row, "crystal_cost", cost);
                }
            }
        });
        addConfig("resource_pack_shop", [](plist::Elem root) {
            // Packs are keyed by their name in a dictionary, whereas the price rows above are
            // found by position.
            plist::Elem item = plist::addDict(root, "titan_pack_10");
            plist::addString(item, "resource", "titan");
            plist::addInt(item, "size", 10);
            item = plist::addDict(root, "stone_pack");
            plist::addString(item, "resource", "stone");
            plist::addInt(item, "size", 10);
        });
        addConfig("pvp_duel", [](plist::Elem root) { plist::addInt(root, "max_tickets", 5); });
    }

    // A config built by `fill`, sent with the profile.
    void addConfig(const char* name, const std::function<void(plist::Elem)>& fill)
    {
        // The tree belongs to this function: `fill` only adds to it, and it is destroyed below
        // once its bytes are saved. An entry is always appended, so replacing a config means
        // removing the old one first.
        plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
        fill(root);
        uint32_t length = 0;
        uint8_t* bytes = plist::save(root, true, &length);
        auto* entry = mProfile.add_configs();
        entry->set_name(name);
        // The message copies the bytes, which is why the buffer can be freed right after.
        entry->set_data(bytes, length);
        entry->set_md5("");
        zyr_free(bytes);
        plist::destroyElement(root);
    }

    // The drones' bonuses of "advisor_premium" by drone count n (0..3):
    // building upgrades 10 n percent cheaper and 20 n percent faster, unit,
    // technology and hero research 5 n percent cheaper and 25 n percent faster.
    void addDroneBonuses()
    {
        // Removes earlier entries from the back, so deletions do not shift those still to be
        // visited and a repeated call leaves a single config.
        auto* configs = mProfile.mutable_configs();
        for (int i = configs->size() - 1; i >= 0; --i)
            if (configs->Get(i).name() == "advisor_premium")
                configs->DeleteSubrange(i, 1);
        addConfig("advisor_premium", [](plist::Elem root) {
            plist::Elem drones = plist::addArray(root, "drones");
            // The index is the drone count. With 3 drones, building costs 30 percent less and runs
            // 60 percent faster, while research costs 15 percent less and runs 75 percent faster.
            for (int32_t count = 0; count < 4; ++count)
            {
                plist::Elem entry = plist::addDict(drones, nullptr);
                plist::addInt(entry, "build_cost_decrease_percent", 10 * count);
                plist::addInt(entry, "build_time_speedup_percent", 20 * count);
                plist::addInt(entry, "units_upgrade_cost_decrease_percent", 5 * count);
                plist::addInt(entry, "units_upgrade_time_speedup_percent", 25 * count);
            }
        });
    }
    // `value` less `percent` percent, in whole units as the prices drop it.
    static int32_t lessPercent(int32_t value, int32_t percent)
    {
        // Multiplies in 64 bits, since a value of 30000000 times 100 would not fit in 32. The
        // division drops the fraction: 101 less 10 percent is 9090 / 100 = 90.
        return int32_t(int64_t(value) * (100 - percent) / 100);
    }

    // A storage building with what it holds: {protocol resource type, count}.
    void addStorage(uint32_t uid, int32_t type, uint32_t level, std::map<int32_t, uint32_t> held = {})
    {
        game_logic::builds::Build* build = mProfile.mutable_star_base()->add_buildings();
        build->set_uid(uid);
        build->set_type(game_logic::builds::BuildType(gameAPI::buildings::typeToProto(type)));
        // Spreads the storages by uid, ten apart, so different uids never share a place.
        build->mutable_position()->set_x(int32_t(uid) * 10);
        build->mutable_position()->set_y(10);
        build->set_state(0);
        build->set_level(level);
        build->set_health_percent(100);
        // One resource entry per type, as the map's keys are unique. The default empty map leaves
        // the storage without any entry.
        for (auto [proto, count] : held)
        {
            auto* resource = build->add_resources();
            resource->set_type(game_logic::resources::ResourcesType(proto));
            resource->set_count(count);
        }
    }

    // Returns null when the request is refused or the wait ends without a base, so callers should
    // check the result before using it.
    gameAPI::StarBase* load(game_logic::profile_data::StarBaseMode mode = game_logic::profile_data::MODE_OWN)
    {
        mProfile.set_mode(mode);
        if (!gameAPI::profile::requestOwnStarBase(gameAPI::profile::btOwn) ||
            !pumpUntil([] { return gameAPI::profile::getStarBase() && !gameAPI::profile::isStarBaseRequesting(); }))
            return nullptr;
        // Drops what the load itself posted and called, so a test sees only the traffic of its own
        // steps.
        gPosted.clear();
        mServer.clearCalls();
        return gameAPI::profile::getStarBase();
    }

    static gameAPI::BaseStorage* storage(gameAPI::StarBase* base, uint32_t uid)
    {
        // The cast is unchecked, so the uid must belong to a storage building. A null pointer
        // stays null through it.
        return static_cast<gameAPI::BaseStorage*>(base->getBuildingByUID(uid));
    }
};
}  // namespace qor_test
