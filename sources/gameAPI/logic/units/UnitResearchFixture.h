/*
 * Sets up a base on which unit upgrades can be researched, and gives tests the helpers to drive
 * and observe that research. SetUp replaces the building table, adds the unit, unlock and crystal
 * price tables and places a headquarters and a pod. A test then adds an academy and cards to the
 * profile, calls loadStarted, and moves time on with run. The results are read back through
 * academy, listed, cards and unitActions. The academy and the cards are written to the profile, so
 * they belong before the load.
 */
#pragma once

// An own base for the unit research buildings: unit levels with their
// research prices and researchers, the academy's unlock of the marine's top
// level, a headquarters at level 2 with 1000 titan and one drone pod.

#include "gameAPI/logic/buildings/BaseUnitResearch.h"
#include "gameAPI/logic/resources/ResourceWS.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"

#include "builds.pb.h"
#include "units.pb.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace qor_test
{
using namespace gameAPI::buildings;
using namespace gameAPI::units;

// Building ids in the profile. addAcademy and academy share kAcademy, which is how the lookup
// finds the building that was added. SetUp places kPod but not kPod2.
constexpr uint32_t kAcademy = 10;
constexpr uint32_t kPod = 5;
constexpr uint32_t kPod2 = 6;

// Unit levels 0..3 of the marine and the raider (researched at the academy),
// the grenadier (machine shop) and the helicopter (heavy vehicle factory);
// the light robot names the headquarters as its researcher. Level L's entry
// prices the research from L to L + 1: titan 100 * (L + 1), cards L + 2,
// a minute; the academy needs level L + 1 for it, level 2 for the marine's
// first. The marine's level 3 needs a space unlock, which the academy
// researches at its level 1.
class UnitResearchTest : public ConstructionScriptTest
{
protected:
    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        // The building table is dropped before one of the same name is added, so the levels below
        // stand in place of the old ones.
        dropConfig("buildings");
        addConfig("buildings", [](plist::Elem root) {
            for (const char* name :
                 {"headquarters", "dron_pod", "academy", "machine_shop", "heavy_vehicle_factory", "space_sb_academy"})
            {
                plist::Elem levels = plist::addArray(root, name);
                // Every level of every building has the same values, so a building's level matters
                // here through the researcher levels and unlock lists, not through its own stats.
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
        addConfig("units", [](plist::Elem root) {
            struct Kind
            {
                const char* name;
                const char* researcher;
            };
            for (Kind kind : {Kind{"space_marine", ""}, Kind{"raider", "academy"}, Kind{"grenadier", "machine_shop"},
                              Kind{"helicopter", "heavy_vehicle_factory"}, Kind{"light_robot", "headquarters"}})
            {
                plist::Elem levels = plist::addArray(root, kind.name);
                for (int32_t level = 0; level < 4; ++level)
                {
                    plist::Elem entry = plist::addDict(levels, nullptr);
                    plist::addString(entry, "researcher", kind.researcher);
                    const bool marine = strcmp(kind.name, "space_marine") == 0;
                    // For the marine this gives 2, 2, 3, 4 at levels 0 to 3, so its first two
                    // upgrades both need a level 2 researcher. The other units get 1, 2, 3, 4.
                    plist::addInt(entry, "researcher_level", marine && level == 0 ? 2 : level + 1);
                    plist::addString(entry, "research_time", "1m");
                    plist::addString(entry, "research_cost_resource", "titan");
                    // The prices come to 101, 201, 301 and 401 titan for levels 0 to 3, and the
                    // cards below to 2, 3, 4 and 5.
                    plist::addInt(entry, "research_cost", 100 * (level + 1) + 1);
                    plist::addInt(entry, "cards_required", level + 2);
                    // With the mark on level 3, the marine's highest level without an unlock is 2,
                    // though its maximum is 3.
                    if (marine && level == 3)
                        plist::addBool(entry, "required_space_unlock", true);
                }
            }
        });
        // Without this table no cap lowers a unit's level, so getUnitLevelLimit answers the
        // maximum of 3.
        dropConfig("building_level_limits");
        addConfig("research_unlocks", [](plist::Elem root) {
            plist::Elem info = plist::addDict(root, "unlocks_info");
            plist::Elem academy = plist::addArray(info, "academy");
            plist::addArray(academy, nullptr);
            // This is the second array under the academy, index 1, so the offer belongs to academy
            // level 1.
            plist::Elem one = plist::addDict(plist::addArray(academy, nullptr), nullptr);
            plist::addString(one, "research_type", "unit");
            plist::addString(one, "target_type", "space_marine");
            plist::addInt(one, "level", 3);
            plist::addString(one, "duration", "1m");
            plist::addString(one, "resource_type", "titan");
            plist::addInt(one, "resource_cost", 50);
            // The space academy researches the raider's top level.
            plist::Elem space = plist::addArray(info, "space_sb_academy");
            // No empty array comes first here, so this offer sits at index 0. It carries no
            // duration or price keys.
            plist::Elem raider = plist::addDict(plist::addArray(space, nullptr), nullptr);
            plist::addString(raider, "research_type", "unit");
            plist::addString(raider, "target_type", "raider");
            plist::addInt(raider, "level", 3);
        });
        addConfig("resource_crystals", [](plist::Elem root) {
            plist::Elem rows = plist::addArray(root, "resource_crystals");
            // Two price points: 1000 of a resource for 10 crystals and 10000 for 50.
            for (auto [count, cost] : {std::pair{1000, 10}, std::pair{10000, 50}})
            {
                plist::Elem row = plist::addDict(rows, nullptr);
                plist::addInt(row, "resource_count", count);
                plist::addInt(row, "crystal_cost", cost);
            }
        });
        addHeadquarters(2, 1000);
        addBuilding(kPod, btDronPod, 1);
    }

    // The pairs are unit type, in the game's own numbering, and the level reached. The returned
    // record belongs to the profile and lets a test change the building further before loading.
    game_logic::builds::Build* addAcademy(uint32_t level, std::initializer_list<std::pair<int32_t, uint32_t>> units)
    {
        game_logic::builds::Build* record = addBuilding(kAcademy, btAcademy, level, 40, 40);
        for (auto [type, unitLevel] : units)
        {
            game_logic::units::UnitLevel* entry = record->add_unit_levels();
            entry->set_level_type(game_logic::units::UnitLevelType(1));
            entry->set_type(game_logic::units::UnitType(gameAPI::units::typeToProto(type)));
            entry->set_level(unitLevel);
        }
        return record;
    }
    void addCards(int32_t unitType, uint32_t count)
    {
        auto* cards = mProfile.add_resources_without_storage();
        // The protocol numbers these resources one higher than the game does, hence the + 1. The
        // cards helper below reads with the game's number and adds nothing.
        cards->set_type(
            game_logic::resources::ResourceTypeWithoutStorage(::ResourceWS::getCardTypeForUnit(unitType) + 1));
        cards->set_count(count);
    }
    int32_t cards(gameAPI::StarBase* base, int32_t unitType)
    {
        return base->getResourcesWS().getCount(::ResourceWS::getCardTypeForUnit(unitType));
    }
    gameAPI::StarBase* loadStarted(game_logic::profile_data::StarBaseMode mode = game_logic::profile_data::MODE_OWN)
    {
        gameAPI::StarBase* base = load(mode);
        if (base)
        {
            // The handler is set before start, so the scripts' recorder is in place for events
            // raised while the base starts.
            base->setEventHandler(GameAPIEventHandler::createFromScripts());
            base->start();
        }
        // The text is dropped; this runs even when the load gave null, which is then returned to
        // the test.
        journal();
        return base;
    }
    static gameAPI::BaseUnitResearch* academy(gameAPI::StarBase* base)
    {
        return gameAPI::BaseUnitResearch::fromBuilding(base->getBuildingByUID(kAcademy));
    }
    void run(float seconds)
    {
        // Rounds to the nearest count of quarter-second frames: 60 seconds give 240, while 0.1
        // gives int(0.9) = 0 and runs nothing.
        const int frames = int(seconds / 0.25f + 0.5f);
        for (int i = 0; i < frames; ++i)
        {
            // Transfers are waited for before time moves. The clock and the update then advance by
            // the same step, which keeps the two in agreement.
            awaitTransfers();
            mClock.advanceSeconds(0.25f);
            vary::update(0.25f);
        }
    }
    // Reduces the building's units to type and level pairs in their listed order, so a test can
    // compare them with a plain list.
    static std::vector<std::pair<int32_t, int32_t>> listed(const gameAPI::BaseUnitResearch& building)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const gameAPI::BaseUnitResearch::UnitEntry& entry : building.getUnits())
            out.emplace_back(entry.type, entry.level);
        return out;
    }
    static std::vector<PostedAction> unitActions(std::vector<PostedAction> actions)
    {
        // Drops the actions without "research" in their name and keeps the rest in order. The list
        // was taken by value, so the caller's own stays whole.
        std::erase_if(actions, [](const PostedAction& a) { return a.name.find("research") == std::string::npos; });
        return actions;
    }
};

}  // namespace qor_test
