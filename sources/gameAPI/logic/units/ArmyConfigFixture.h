/*
 * Builds the config tables that army tests read: unit and technology levels, hero levels, grades
 * and prices, level caps and research unlocks. SetUp runs the economy fixture's setup and then
 * adds one table after another. In the unit, technology and unlock arrays an entry's position is
 * its level, so the order of the add calls matters. Many numbers grow with the level, so a reader
 * that takes the wrong entry returns a visibly wrong value. addUnlock writes config rows by name,
 * while addResearched records unlocks in the profile by protocol number.
 */
#pragma once

// A loaded own base with small army configs: a few units (the space marine's
// level 3 needs a space unlock), technologies, hero tables, unit caps and the
// unlocks that the headquarters and the academy research.

#include "gameAPI/logic/testing/EconomyFixture.h"

#include "research_unlocks.pb.h"

#include <initializer_list>

namespace qor_test
{
// SetUp here adds no researched unlocks to the profile; a test that needs some calls addResearched
// itself.
class ArmyTest : public EconomyTest
{
protected:
    void SetUp() override
    {
        // The base fixture's setup comes first, and the tables below are then added on top of it.
        EconomyTest::SetUp();
        addConfig("units", [](plist::Elem root) {
            plist::Elem marine = plist::addArray(root, "space_marine");
            // The readers answer with their defaults for this entry, such as health 0 and a
            // favourite damage factor of 1. It still counts as a level: four entries give the
            // marine a maximum level of 3.
            plist::addDict(marine, nullptr);  // level 0: every key missing
            plist::Elem one = plist::addDict(marine, nullptr);
            // Read by getUnitProductionTime as 60 + 30 = 90 seconds; the research time below, 2h,
            // is 7200.
            plist::addString(one, "prod_time", "1m 30s");
            plist::addString(one, "prod_cost_resource", "titan");
            plist::addInt(one, "prod_cost", 25);
            plist::addInt(one, "health", 120);
            plist::addFloat(one, "speed", 1.5f);
            plist::addFloat(one, "range", 2.5f);
            plist::addInt(one, "dps", 14);
            plist::addFloat(one, "attack_speed", 0.75f);
            plist::addFloat(one, "splash_size", 0.5f);
            plist::addString(one, "target", "ground");
            plist::addString(one, "priority", "closest");
            plist::addInt(one, "places_count", 1);
            plist::addBool(one, "shoot_over_wall", true);
            plist::addString(one, "favorite_target", "");
            plist::addString(one, "researcher", "");
            plist::addInt(one, "researcher_level", 2);
            plist::addString(one, "research_time", "2h");
            plist::addString(one, "research_cost_resource", "energy");
            plist::addInt(one, "research_cost", 300);
            plist::addInt(one, "cards_required", 4);
            // Levels 2 and 3 set just a few keys. Nothing is inherited from the level below, so
            // level 3's production cost reads as 0, not as level 2's 30.
            plist::Elem two = plist::addDict(marine, nullptr);
            plist::addInt(two, "health", 150);
            plist::addInt(two, "prod_cost", 30);
            plist::addInt(two, "research_cost", 600);
            plist::Elem three = plist::addDict(marine, nullptr);
            plist::addInt(three, "health", 200);
            // The first marked entry is level 3, so getUnitWithoutResearchMaxLevel answers 2 for
            // the marine while getUnitMaxLevel answers 3.
            plist::addBool(three, "required_space_unlock", true);

            plist::Elem grenadier = plist::addArray(root, "grenadier");
            // Three entries make 2 the highest level. Health runs 80, 81, 82 and tells the levels
            // apart; the other keys are the same in all three.
            for (int32_t level = 0; level < 3; ++level)
            {
                plist::Elem entry = plist::addDict(grenadier, nullptr);
                plist::addInt(entry, "health", 80 + level);
                plist::addString(entry, "target", "air");
                plist::addString(entry, "priority", "favorite");
                plist::addString(entry, "favorite_target", "tower");
                plist::addFloat(entry, "favorite_damage_coef", 2.0f);
                plist::addString(entry, "researcher", "machine_shop");
            }
            // The name is present but its array is empty, so getUnitMaxLevel reports it and
            // answers 0 - 1 = -1.
            plist::addArray(root, "raider");  // no levels
        });
        addConfig("building_level_limits", [](plist::Elem root) {
            plist::Elem caps = plist::addDict(root, "units");
            // With a maximum level of 3, getUnitLevelLimit reports this 5 and answers 3. The
            // grenadier's cap of 1 is below its maximum of 2 and is answered as it stands.
            plist::addInt(caps, "space_marine", 5);  // above the configured maximum
            plist::addInt(caps, "grenadier", 1);
        });
        addConfig("technologies", [](plist::Elem root) {
            plist::Elem rocket = plist::addArray(root, "rocket_strike");
            // Levels 0 to 3 differ in production cost (40 to 43), damage (300 to 303), research
            // cost (1000 to 4000) and cards (0 to 3). The space unlock mark sits on level 2 alone,
            // with an unmarked level 3 above it.
            for (int32_t level = 0; level < 4; ++level)
            {
                plist::Elem entry = plist::addDict(rocket, nullptr);
                plist::addString(entry, "prod_time", "45s");
                plist::addString(entry, "prod_cost_resource", "energy");
                plist::addInt(entry, "prod_cost", 40 + level);
                plist::addInt(entry, "places_count", 2);
                plist::addFloat(entry, "damage", 300.0f + float(level));
                plist::addFloat(entry, "radius", 3.0f);
                plist::addString(entry, "favorite_target", "building");
                plist::addInt(entry, "researcher_level", level + 1);
                plist::addString(entry, "research_time", "1d");
                plist::addString(entry, "research_cost_resource", "titan");
                plist::addInt(entry, "research_cost", 1000 * (level + 1));
                plist::addInt(entry, "cards_required", level);
                plist::addBool(entry, "required_space_unlock", level == 2);
                // The rates are a dictionary inside the level entry, so reading one takes a second
                // lookup.
                plist::Elem rates = plist::addDict(entry, "rates");
                plist::addFloat(rates, "towers_rate", 0.5f);
                plist::addFloat(rates, "hq_rate", 0.25f);
            }
            // A single level with a different set of keys from the rocket strike: no production,
            // research or unlock keys at all.
            plist::Elem heal = plist::addArray(root, "nano_heal");
            plist::Elem entry = plist::addDict(heal, nullptr);
            plist::addFloat(entry, "hps", 12.5f);
            plist::addInt(entry, "capacity", 6);
            plist::addInt(entry, "work_time", 9);
            plist::addFloat(entry, "perfomance", 0.5f);
        });
        addConfig("heroes", [](plist::Elem root) {
            plist::Elem params = plist::addDict(root, "heroes_params");
            plist::Elem tank = plist::addArray(params, "tank");
            // Hero entries start at level 1, so level L sits at index L - 1: index 0 holds 1000 hp
            // and index 4 holds 5000.
            for (int32_t level = 1; level <= 5; ++level)
            {
                plist::Elem entry = plist::addDict(tank, nullptr);
                plist::addInt(entry, "hp", 1000 * level);
                plist::addInt(entry, "dps", 10 * level);
                plist::addFloat(entry, "speed", 1.0f);
                plist::addString(entry, "target", "all");
                plist::addString(entry, "priority", level == 1 ? "" : "favorite");
                plist::addString(entry, "favorite_target", level == 1 ? "" : "wall");
            }
            plist::Elem grades = plist::addDict(root, "grade_info");
            plist::Elem tankGrades = plist::addArray(grades, "tank");
            for (int32_t grade = 1; grade <= 4; ++grade)
            {
                plist::Elem entry = plist::addDict(tankGrades, nullptr);
                plist::addInt(entry, "hp", 100 * grade);
                plist::addInt(entry, "dps", grade);
                // Grade 1 stops the hero at level 2. The higher grades allow 10, more than the
                // five tank levels configured above.
                plist::addInt(entry, "max_hero_level", grade == 1 ? 2 : 10);
                plist::addInt(entry, "upgrade_price", 5 * grade);
                // Slots equal the grade up to 3; grade 4 holds -1 instead of a count.
                plist::addInt(entry, "module_slots", grade == 4 ? -1 : grade);
                plist::addBool(entry, "required_space_unlock", grade == 3);
            }
            plist::Elem prices = plist::addArray(root, "heroes_research_price");
            for (int32_t level = 1; level <= 3; ++level)
            {
                // Prices run 700, 1400, 2100. The third row also changes the resource and has a
                // duration of 3601 seconds, against 600 for the other two.
                plist::Elem entry = plist::addDict(prices, nullptr);
                plist::addInt(entry, "cost", 700 * level);
                plist::addString(entry, "cost_resource", level == 3 ? "antimatter" : "energy");
                plist::addString(entry, "research_duration", level == 3 ? "1h 1s" : "10m");
            }
            plist::Elem abilities = plist::addDict(root, "abilities");
            plist::Elem shield = plist::addDict(abilities, "full_shield");
            plist::addInt(shield, "duration", 4);
            plist::addFloat(shield, "ratio", 0.25f);
        });
        addConfig("research_unlocks", [](plist::Elem root) {
            plist::Elem info = plist::addDict(root, "unlocks_info");
            // Under a building's name, the outer array is indexed by building level and each inner
            // array lists what that level offers. A level without offers still needs its empty
            // array, or the later ones would move down by one.
            plist::Elem hq = plist::addArray(info, "headquarters");
            plist::addArray(hq, nullptr);  // level 0 offers nothing
            addUnlock(plist::addArray(hq, nullptr), "building", "titan_mine", 3, "1h", "titan", 500);
            // Headquarters level 2 offers three unlocks of different kinds, while level 1 offers
            // one.
            plist::Elem hq2 = plist::addArray(hq, nullptr);
            addUnlock(hq2, "unit", "space_marine", 4, "30m", "energy", 200);
            addUnlock(hq2, "hero", "tank", 4, "2h", "antimatter", 40);
            addUnlock(hq2, "tech", "rocket_strike", 4, "1d", "titan", 900);
            // Two empty arrays for levels 0 and 1 put the grenadier's unlock at academy level 2.
            plist::Elem academy = plist::addArray(info, "academy");
            plist::addArray(academy, nullptr);
            plist::addArray(academy, nullptr);
            addUnlock(plist::addArray(academy, nullptr), "unit", "grenadier", 2, "10m", "titan", 50);
        });
    }

    // Appends one offer to a building level's list. The type says which kind of thing the target
    // names, as in "unit" with "space_marine". The duration is config time text, such as "30m",
    // not a number.
    static void addUnlock(plist::Elem list, const char* type, const char* target, int32_t level, const char* duration,
                          const char* resource, int32_t cost)
    {
        plist::Elem entry = plist::addDict(list, nullptr);
        plist::addString(entry, "research_type", type);
        plist::addString(entry, "target_type", target);
        plist::addInt(entry, "level", level);
        plist::addString(entry, "duration", duration);
        plist::addString(entry, "resource_type", resource);
        plist::addInt(entry, "resource_cost", cost);
    }

    // A researched unlock of the profile: protocol research type and target.
    void addResearched(game_logic::research_unlocks::ResearchedUnlockType type, uint32_t target, uint32_t level)
    {
        // The target is a bare number whose meaning depends on the research type, so the two have
        // to be chosen together.
        auto* entry = mProfile.add_researched_unlocks();
        entry->set_research_type(type);
        entry->set_target_type(target);
        entry->set_level(level);
    }
};
}  // namespace qor_test
