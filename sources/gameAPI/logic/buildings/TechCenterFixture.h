/*
 * Supplies the configuration tables and profile helpers that the tech centre tests share. SetUp
 * puts the tables in place; a test then writes building and card records into the profile, loads a
 * base from it, and reads the result back through the small query helpers. Records and loaded
 * objects are separate, so a record added after a load is seen by the next load, not by the base
 * already in hand. Prices, places and cards grow in step with the level, which lets a test work
 * out an expected value from the level alone.
 */
#pragma once

// An own base for the tech centres, on the star ports' base (a headquarters
// at level 2 with 1000 titan, one drone pod): technology levels with their
// production and research prices, the facility's capacities and speeds, and
// the space facility's unlock of the kinetic armour's top level.

#include "gameAPI/logic/buildings/StarPortFixture.h"
#include "gameAPI/logic/buildings/TechCenter.h"

#include "technology.pb.h"

namespace qor_test
{
using namespace gameAPI::techs;

// This number also appears as text in expected journal lines and action arguments, such as
// onTechUpgradeStarted 70 0 and i:70, so a change here has to be made there too.
constexpr uint32_t kTechCenter = 70;
constexpr uint32_t kSpaceTechCenter = 71;

// Levels 0..3 of the air strike and the kinetic armour, 0..1 of the
// earthquake. Level L's entry: an item of 10 s for 10 * L titan taking L
// places; its research to L + 1 for 100 * (L + 1) + 1 titan and L cards in
// a minute, at facility level L + 1. The facility stores 1, 4, 8 and 12
// places and produces at speeds 1, 1, 2 and 2 by level.
constexpr int32_t kTechItemTime = 10;
// Indexed by facility level 0 to 3, like the speeds below; the tech_facility config loop in SetUp
// writes exactly these four rows, so its bound must match the array length.
constexpr int32_t kTechCapacity[] = {1, 4, 8, 12};
constexpr float kTechSpeed[] = {1.0f, 1.0f, 2.0f, 2.0f};

class TechCenterTest : public StarPortTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the lines below replace some of its configs and
        // rely on the rest of it.
        StarPortTest::SetUp();
        dropConfig("buildings");
        addConfig("buildings", [](plist::Elem root) {
            // A cancelled research paid at 201 titan gives back 100: half is 100.5 and the
            // fraction is dropped.
            plist::addInt(root, "cancelResourceRestorePercent", 50);
            for (const char* name :
                 {"headquarters", "dron_pod", "star_port", "tech_facility", "space_sb_tech_facility", "space_shuttle"})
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
        addConfig("technologies", [](plist::Elem root) {
            // The count includes level 0, so the highest level is one less: 3 for the strike and
            // the armour, 1 for the earthquake.
            for (auto [type, levelCount] :
                 {std::pair{ttAirStrike, 4}, std::pair{ttKineticArmor, 4}, std::pair{ttEarthQuake, 2}})
            {
                plist::Elem levels = plist::addArray(root, gameAPI::techs::getTechName(type));
                for (int32_t level = 0; level < levelCount; ++level)
                {
                    // A row serves its own level for production and the step out of it for
                    // research. At strike level 1 an item costs 10 titan and one place, while
                    // going to level 2 costs 201 titan and one card and needs the facility at
                    // level 2.
                    plist::Elem entry = plist::addDict(levels, nullptr);
                    plist::addString(entry, "prod_time", (std::to_string(kTechItemTime) + "s").c_str());
                    plist::addString(entry, "prod_cost_resource", "titan");
                    plist::addInt(entry, "prod_cost", 10 * level);
                    plist::addInt(entry, "places_count", level);
                    // Row 0 gives 1 here, which is also the facility level at which a technology
                    // still at level 0 becomes usable.
                    plist::addInt(entry, "researcher_level", level + 1);
                    plist::addString(entry, "research_time", "1m");
                    plist::addString(entry, "research_cost_resource", "titan");
                    plist::addInt(entry, "research_cost", 100 * (level + 1) + 1);
                    plist::addInt(entry, "cards_required", level);
                }
            }
        });
        addConfig("tech_facility", [](plist::Elem root) {
            plist::Elem levels = plist::addArray(root, "tech_facility");
            for (int32_t level = 0; level < 4; ++level)
            {
                plist::Elem entry = plist::addDict(levels, nullptr);
                plist::addInt(entry, "capacity", kTechCapacity[level]);
                plist::addFloat(entry, "speed", kTechSpeed[level]);
            }
        });
        dropConfig("research_unlocks");
        addConfig("research_unlocks", [](plist::Elem root) {
            plist::Elem info = plist::addDict(root, "unlocks_info");
            plist::Elem space = plist::addArray(info, "space_sb_tech_facility");
            plist::Elem armor = plist::addDict(plist::addArray(space, nullptr), nullptr);
            plist::addString(armor, "research_type", "tech");
            plist::addString(armor, "target_type", "kinetic_armor");
            // Matches the armour's last row, level 3. A space facility lists a technology when its
            // unlock reaches that maximum, so adding armour rows without raising this number would
            // drop the armour from the list.
            plist::addInt(armor, "level", 3);
            plist::addString(armor, "duration", "1m");
            plist::addString(armor, "resource_type", "titan");
            plist::addInt(armor, "resource_cost", 50);
        });
    }

    struct Techs
    {
        int32_t type;
        uint32_t count;
    };

    // A tech centre with technology levels, stored technologies and a queue.
    game_logic::builds::Build* addTechCenter(uint32_t level, std::initializer_list<std::pair<int32_t, uint32_t>> levels,
                                             std::initializer_list<Techs> stored = {},
                                             std::initializer_list<Techs> queue = {}, uint32_t uid = kTechCenter,
                                             int32_t type = btTechCenter)
    {
        // Writes a record into the profile; the building itself appears at the next load. Two
        // centres in one base need different uids, which is why the space facility's test passes
        // its own.
        game_logic::builds::Build* record = addBuilding(uid, type, level, 60, 20);
        for (auto [techType, techLevel] : levels)
        {
            auto* entry = record->add_technology_levels();
            entry->set_level_type(game_logic::technology::TECHNOLOGY_LEVEL_TYPE_1);
            entry->set_type(game_logic::technology::TechnologyType(gameAPI::techs::typeToProto(techType)));
            entry->set_level(techLevel);
        }
        for (Techs techs : stored)
        {
            auto* entry = record->add_stored_technologies();
            entry->set_type(game_logic::technology::TechnologyType(gameAPI::techs::typeToProto(techs.type)));
            entry->set_count(techs.count);
        }
        for (Techs techs : queue)
        {
            auto* task = record->add_production_technology_tasks();
            task->set_technology_type(game_logic::technology::TechnologyType(gameAPI::techs::typeToProto(techs.type)));
            task->set_count(techs.count);
        }
        // Handed back so that a test can add a running research or queue to the same record before
        // loading it.
        return record;
    }
    void addTechCards(int32_t techType, uint32_t count)
    {
        auto* cards = mProfile.add_resources_without_storage();
        // The profile numbers these resources one above the game's own card types, hence the added
        // 1; techCards asks the loaded base with the game's number and leaves it out.
        cards->set_type(
            game_logic::resources::ResourceTypeWithoutStorage(::ResourceWS::getCardTypeForTech(techType) + 1));
        cards->set_count(count);
    }
    int32_t techCards(gameAPI::StarBase* base, int32_t techType)
    {
        return base->getResourcesWS().getCount(::ResourceWS::getCardTypeForTech(techType));
    }
    static gameAPI::TechCenter* center(gameAPI::StarBase* base, uint32_t uid = kTechCenter)
    {
        return gameAPI::TechCenter::fromBuilding(base->getBuildingByUID(uid));
    }
    static std::vector<std::pair<int32_t, int32_t>> listedTechs(const gameAPI::TechCenter& building)
    {
        // Keeps the building's own order, so comparing with an expected list checks the order of
        // the technologies as well as their levels.
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const gameAPI::TechCenter::TechEntry& entry : building.getTechs())
            out.emplace_back(entry.type, entry.level);
        return out;
    }
    static std::vector<PostedAction> techActions(std::vector<PostedAction> actions)
    {
        // Works on its own copy of the list. Research and production actions both pass the filter
        // and keep their sending order, so tests can index the result.
        std::erase_if(actions, [](const PostedAction& a) { return a.name.find("technology_") == std::string::npos; });
        return actions;
    }
};
}  // namespace qor_test
