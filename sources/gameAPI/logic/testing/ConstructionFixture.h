/*
 * Replaces the economy tables with ones made for building and upgrading, then lets a test fill the
 * profile and load it. The order is fixed: SetUp writes the configs, the test adds a headquarters
 * and other buildings to mProfile, and load() requests the base from that profile. The test then
 * acts on the base and reads the outcome through flushedActions(). ConstructionScriptTest adds a
 * Lua state, a path finder and a map around the same steps, and loadWithHandler() connects the
 * base to the scripts so that their calls can be read from the journal.
 */
#pragma once

// An own base for construction and upgrades: level tables of a few types
// with their prices in titan, antimatter or crystals, the count limits per
// headquarters level, a recorder of the scripts' notifications, and the
// actions the channel posts.

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/testing/EconomyFixture.h"
#include "gameAPI/logic/testing/ScriptRecorder.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/game/GameLuaExport.h"
#include "gameplay/map/Map.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "lua/LuaZyr.h"

#include <lua.hpp>

#include <cstring>

#include <string>
#include <vector>

namespace qor_test
{
// The profile has no buildings after SetUp, so a test adds the ones it needs, the headquarters
// included, before calling load().
class ConstructionTest : public EconomyTest
{
protected:
    // Every type of the tables below has these levels, 0 to kLevels - 1.
    static constexpr int32_t kLevels = 4;
    static constexpr int32_t kCapacityPerLevel = 5000;  // of every storage, per level

    void SetUp() override
    {
        // Must come first: it adds the economy configs that are dropped and replaced below.
        EconomyTest::SetUp();
        mProfile.clear_drones();
        mProfile.mutable_player_info()->set_exp(0);
        // addConfig appends without looking for an existing name, so the old entries go first to
        // leave one config per name. The economy configs not dropped here, such as the crystal
        // prices, stay in force.
        dropConfig("buildings");
        dropConfig("resources");
        dropConfig("mining");
        addConfig("mining", [](plist::Elem root) {
            for (const char* name : {"headquarters", "titan_storage", "energy_storage", "space_sb_antimatter_storage",
                                     "space_sb_headquarters"})
            {
                plist::Elem levels = plist::addArray(root, name);
                for (int32_t level = 0; level < kLevels; ++level)
                {
                    plist::Elem entry = plist::addDict(levels, nullptr);
                    // Level 0 holds nothing, level 1 holds 5000 and level 3 holds 15000. Unlike in
                    // the economy tables, the antimatter capacity grows with the level too.
                    plist::addInt(entry, "capacity", kCapacityPerLevel * level);
                    plist::addInt(entry, "am_capacity", kCapacityPerLevel * level);
                }
            }
        });
        addConfig("buildings", [](plist::Elem root) {
            struct Kind
            {
                const char* name;
                const char* resource;
                const char* firstBuildTime;  // of level 0
            };
            // Types absent from this list, the mines among them, have no level table in these
            // tests. The zero times make level 0 of the headquarters, wall and hero pad take no
            // building time.
            const Kind kinds[] = {
                {"headquarters", "titan", "0s"},
                {"space_sb_headquarters", "antimatter", "0s"},
                {"titan_storage", "titan", "30s"},
                {"energy_storage", "energy", "30s"},
                {"dron_pod", "titan", "10s"},
                {"space_sb_dron_pod", "antimatter", "10s"},
                {"wall", "titan", "0s"},
                {"gattling_tower", "titan", "1m"},
                {"am_gattling_tower", "antimatter", "1m"},
                {"hero_pad", "titan", "0s"},
                {"space_sb_gattling_tower", "antimatter", "1m"},
                {"space_sb_rocket_launcher", "antimatter", "1m"},
                {"space_sb_antimatter_storage", "antimatter", "30s"},
                {"amplifying_tower", "titan", "1m"},
            };
            for (const Kind& kind : kinds)
            {
                plist::Elem levels = plist::addArray(root, kind.name);
                for (int32_t level = 0; level < kLevels; ++level)
                {
                    plist::Elem entry = plist::addDict(levels, nullptr);
                    plist::addInt(entry, "health", 100 * (level + 1));
                    // Level 0 needs headquarters level 1 (the antimatter tower 2),
                    // the next levels 1, 2, 3.
                    const bool late = strcmp(kind.name, "am_gattling_tower") == 0;
                    plist::addInt(entry, "hq_level", level == 0 ? (late ? 2 : 1) : level);
                    // Gives 101, 201, 301 and 401. The prices are odd so that a half is never
                    // whole: the 50 percent restored on a cancel would be 50.5 of 101, which makes
                    // rounding visible.
                    plist::addInt(entry, "cost", 100 * (level + 1) + 1);
                    plist::addString(entry, "cost_resource", kind.resource);
                    // Level 0 needs no cards, level 3 needs three.
                    plist::addInt(entry, "cards_required", level);
                    plist::addString(entry, "build_time", level == 0 ? kind.firstBuildTime : "1h");
                    // Only the last level of this one tower carries the mark, so its levels 0 to 2
                    // and the other types stay free of it.
                    if (level == 3 && strcmp(kind.name, "gattling_tower") == 0)
                        plist::addBool(entry, "required_space_unlock", true);
                }
            }
        });
        // The position in a row is the headquarters level: none at level 0, two at level 1, four
        // at level 3.
        addConfig("building_limits", [](plist::Elem root) {
            // Per headquarters level 0..3.
            for (const char* name :
                 {"titan_storage", "energy_storage", "dron_pod", "wall", "gattling_tower", "am_gattling_tower",
                  "hero_pad", "space_sb_dron_pod", "space_sb_antimatter_storage"})
            {
                plist::Elem row = plist::addArray(root, name);
                for (int32_t count : {0, 2, 3, 4})
                    plist::addInt(row, nullptr, count);
            }
            // The space towers have no rows of their own here, only this one under a common name.
            // The count stays 2 from headquarters level 1 to 2, so that step adds no tower.
            plist::Elem towers = plist::addArray(root, "space_sb_towers");
            for (int32_t count : {0, 2, 2, 3})
                plist::addInt(towers, nullptr, count);
        });
        addConfig("buildings_crystals", [](plist::Elem root) {
            plist::Elem rows = plist::addArray(root, "hero_pad");
            // -2 is a marker local to this loop for a row without a discount key. The rows become
            // 50 with discount 30, 80 without one, and 120 with discount 90.
            for (auto [cost, discount] : {std::pair{50, 30}, std::pair{80, -2}, std::pair{120, 90}})
            {
                plist::Elem entry = plist::addDict(rows, nullptr);
                plist::addInt(entry, "crystal_cost", cost);
                if (discount != -2)
                    plist::addInt(entry, "crystal_discount_cost", discount);
            }
        });
        addConfig("space_star_base", [](plist::Elem root) {
            plist::Elem limits = plist::addArray(root, "tile_build_limit");
            for (int32_t count : {1, 2, 4})
                plist::addInt(limits, nullptr, count);
            plist::Elem rows = plist::addArray(root, "tile_build_info");
            for (int32_t cost : {50, 70})
            {
                plist::Elem row = plist::addDict(rows, nullptr);
                plist::addInt(row, "resource_count", cost);
                plist::addString(row, "resource_type", "antimatter");
                plist::addString(row, "build_duration", "10s");
            }
        });
        // A cap below the level table, which goes up to 3, so the limit is met before the entries
        // run out.
        addConfig("building_level_limits", [](plist::Elem root) { plist::addInt(root, "energy_storage", 2); });
        // Replaces the whole economy "resources" config, so expPerRank has to be given again.
        addConfig("resources", [](plist::Elem root) {
            plist::addInt(root, "expPerRank", kExpPerRank);
            plist::addInt(root, "cancelResourceRestorePercent", 50);
            plist::addInt(root, "freeTimeForUpgradingBuildingAndShip", 5);
        });
    }

    // Removes every config of that name from the profile; a name that is not there changes
    // nothing.
    void dropConfig(const char* name)
    {
        auto* configs = mProfile.mutable_configs();
        // Runs from the back because a deletion shifts the later entries down: after removing
        // entry 2, entries 1 and 0 are still in place to be visited.
        for (int i = configs->size() - 1; i >= 0; --i)
            if (configs->Get(i).name() == name)
                configs->DeleteSubrange(i, 1);
    }

    // A building of the profile; `upgradeElapsed` >= 0 gives it a running
    // upgrade of `upgradeTotal` seconds with `drone` (0: none recorded).
    game_logic::builds::Build* addBuilding(uint32_t uid, int32_t type, uint32_t level, int32_t x = 10, int32_t y = 10)
    {
        // The profile owns the message. The caller may set more fields through the returned
        // pointer before load().
        game_logic::builds::Build* build = mProfile.mutable_star_base()->add_buildings();
        build->set_uid(uid);
        build->set_type(game_logic::builds::BuildType(gameAPI::buildings::typeToProto(type)));
        build->mutable_position()->set_x(x);
        build->mutable_position()->set_y(y);
        build->set_state(0);
        build->set_level(level);
        build->set_health_percent(100);
        return build;
    }
    // Takes uid 1, so other buildings of the same test need different uids. addStorage derives the
    // position from the uid, which puts the headquarters at x 10, y 10.
    void addHeadquarters(uint32_t level, int32_t titan = 1000)
    {
        addStorage(1, gameAPI::buildings::btHeadquarters, level, {{kProtoTitan, uint32_t(titan)}});
    }
    // Keys for the `held` map of addStorage: protocol resource types, not the game's own resource
    // indices.
    static constexpr int32_t kProtoTitan = 1;
    static constexpr int32_t kProtoAntimatter = 4;

    // The actions posted once the pending batch is forced out.
    std::vector<PostedAction> flushedActions()
    {
        // Forcing the batch and settling must both come before the read, or actions still waiting
        // in the batch would be missing from the result.
        gameAPI::protocol::sendActionsForced(false);
        settle();
        std::vector<PostedAction> all = postedActions();
        // Cleared after the copy, so the next call returns only what was posted since this one.
        gPosted.clear();
        return all;
    }
};

// The same with the scripts' handler recording each notification.
class ConstructionScriptTest : public ConstructionTest
{
protected:
    // The Lua state comes before the script chunks that run in it, and the path finder, sized to
    // the map, before the map's own initialisation.
    void SetUp() override
    {
        ConstructionTest::SetUp();
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kScriptRecorder), 0);
        // The metatable answers any method name with a function that writes to the journal, so
        // scene objects need no method list. Calling show on an object created as "wall" adds "map
        // wall show".
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), R"(
            -- Scene objects journal their set-up: "map <name> <method>".
            function LuaCreateGameObject(name)
                return setmetatable({}, {__index = function(t, method)
                    return function() journal[#journal + 1] = 'map ' .. name .. ' ' .. method end
                end})
            end
        )"),
                  0);
        PathFinder::create(map::kMapWidth, map::kMapHeight, false);
        map::init();
    }
    // Undoes SetUp in reverse order, so each part goes before the ones that were set up ahead of
    // it.
    void TearDown() override
    {
        map::shutdown();
        PathFinder::destroy();
        luaZyr::destroy();
        ConstructionTest::TearDown();
    }
    // The handler is created after the load, so notifications raised during the load do not reach
    // it. A failed load is passed on as null for the test to assert on.
    gameAPI::StarBase* loadWithHandler()
    {
        gameAPI::StarBase* base = load();
        if (base)
            base->setEventHandler(GameAPIEventHandler::createFromScripts());
        return base;
    }
    static std::string journal() { return takeJournal(); }
};
}  // namespace qor_test
