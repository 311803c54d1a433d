#pragma once

// An own base with a small "modules" config: attribute lists for towers,
// units, heroes and two technologies (the other technologies list none),
// value tables whose numbers tell the tier, level and attribute they belong
// to, upgrade tables for levels 0 to 3, free and ad summons, and a pack's
// guaranteed tiers. Modules go into the profile's star-base record.

#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"

#include "modules.pb.h"

#include <string>

namespace qor_test
{
// The value of a plain table's cell: tier (from 0), level, attribute.
constexpr int32_t moduleStat(int32_t tier, int32_t level, int32_t attribute)
{
    return 1000 * (tier + 1) + 100 * level + attribute;
}
// The hero table's cell.
constexpr int32_t heroModuleStat(int32_t tier, int32_t level, int32_t attribute)
{
    return 50000 + moduleStat(tier, level, attribute);
}
// Parts a module holds at each level since level 0.
constexpr int32_t kModuleLevelToCount[] = {0, 1, 3, 6};
// The upgrade from `level`: titan for the simple and rare tiers, energy for
// the legendary; level + 1 minutes; the headquarters level needed is level + 2.
constexpr int32_t moduleUpgradeCost(int32_t level, int32_t tier)
{
    return 10 * (level + 1) * (tier + 1);
}
constexpr int32_t moduleUpgradeSeconds(int32_t level)
{
    return 60 * (level + 1);
}
// Energy paid for one part of a tier.
constexpr int32_t moduleSalePrice(int32_t tier)
{
    return 5 * (tier + 1);
}
constexpr int32_t kFreeModulesNum = 2;
constexpr int32_t kFreeModulesTimer = 3600;

// The small "modules" config above, for any fixture that needs modules.
inline void fillModulesConfig(plist::Elem root)
{
    plist::Elem attributes = plist::addDict(root, "module_attributes");
    plist::Elem byGroup = plist::addDict(attributes, "attributes_by_group");
    const auto addLists = [](plist::Elem parent, const char* name,
                             std::initializer_list<std::initializer_list<const char*>> tiers) {
        plist::Elem group = plist::addDict(parent, name);
        int32_t tier = 0;
        for (const auto& names : tiers)
        {
            plist::Elem list = plist::addArray(group, gameAPI::Module::getTierName(tier++));
            for (const char* attribute : names)
                plist::addString(list, nullptr, attribute);
        }
    };
    addLists(byGroup, "towers",
             {{"attack", "health", "health_buildings"},
              {"attack", "health", "range", "health_buildings"},
              {"attack", "health", "health_buildings", "no_such_attribute"}});
    addLists(byGroup, "units", {{"attack"}, {"attack", "range"}, {"attack", "range", "personal_bonus"}});
    addLists(byGroup, "heroes_attack", {{"attack"}, {"attack"}, {"attack"}});
    addLists(byGroup, "heroes_health", {{"health"}, {"health"}, {"health"}});
    addLists(byGroup, "heroes_shield", {{"unit_shield"}, {"unit_shield"}, {"unit_shield"}});
    plist::Elem byModule = plist::addDict(attributes, "attributes_by_module");
    addLists(byModule, "rocket_strike", {{"duration"}, {"duration", "range"}, {"duration", "range"}});
    addLists(byModule, "fury", {{"attack"}, {"attack"}, {"attack"}});
    // A group of this name must not be read for the technology.
    addLists(byGroup, "rocket_strike", {{"health"}, {"health"}, {"health"}});

    for (bool forHero : {false, true})
    {
        plist::Elem rows = plist::addArray(root, forHero ? "module_stat_for_hero" : "module_stat");
        for (int32_t level = 0; level < 5; ++level)
        {
            plist::Elem row = plist::addDict(rows, nullptr);
            for (int32_t tier = 0; tier < gameAPI::Module::numTiers; ++tier)
                for (int32_t attribute :
                     {gameAPI::Module::aDamage, gameAPI::Module::aHealth, gameAPI::Module::aRange,
                      gameAPI::Module::aDuration, gameAPI::Module::aHealthBuildings, gameAPI::Module::aShield})
                {
                    const std::string key =
                        "tier" + std::to_string(tier + 1) + "_" + gameAPI::Module::getAttributeName(attribute);
                    plist::addInt(row, key.c_str(),
                                  forHero ? heroModuleStat(tier, level, attribute)
                                          : moduleStat(tier, level, attribute));
                }
        }
    }
    plist::Elem upgrade = plist::addDict(root, "upgrade");
    plist::Elem counts = plist::addArray(upgrade, "module_level_to_count");
    for (int32_t count : kModuleLevelToCount)
        plist::addInt(counts, nullptr, count);
    plist::Elem rows = plist::addArray(upgrade, "module_upgrade");
    for (int32_t level = 0; level < 3; ++level)
    {
        plist::Elem row = plist::addDict(rows, nullptr);
        for (int32_t tier = 0; tier < gameAPI::Module::numTiers; ++tier)
        {
            plist::Elem entry = plist::addDict(row, gameAPI::Module::getTierName(tier));
            plist::addString(entry, "resource_type", tier == gameAPI::Module::tLegendary ? "energy" : "titan");
            plist::addInt(entry, "resource_amount", moduleUpgradeCost(level, tier));
            plist::addString(entry, "duration", (std::to_string(level + 1) + "m").c_str());
            plist::addInt(entry, "hq_required", level + 2);
            plist::addInt(entry, "sell_cost_resource_amount", level == 0 ? moduleSalePrice(tier) : 0);
        }
    }
    plist::addString(root, "module_sale_resource", "energy");
    plist::addBool(root, "free_summon_enabled", true);
    plist::addInt(root, "free_modules_num", kFreeModulesNum);
    plist::addString(root, "free_modules_timer", "1h");
    plist::addBool(root, "ad_summon_enabled", true);
    plist::addBool(root, "ad_summon_enabled_for_payers", false);
    // Pack items by pack tier: each item a dictionary of tier chances.
    plist::Elem chests = plist::addDict(root, "chests_content");
    const auto addItems = [](plist::Elem parent, const char* name,
                             std::initializer_list<std::initializer_list<int32_t>> items) {
        plist::Elem list = plist::addArray(parent, name);
        for (const auto& chances : items)
        {
            plist::Elem item = plist::addDict(list, nullptr);
            int32_t tier = 0;
            for (int32_t chance : chances)
                plist::addInt(item, gameAPI::Module::getTierName(tier++), chance);
        }
    };
    addItems(chests, "simple", {{5, 0, 0}, {0, 3, 1}});
    addItems(chests, "rare", {{0, 0, 2}, {0, 0, 0}});
}

// A module record of a star-base record: type and tier as the game counts them.
inline game_logic::modules::Module* addModuleRecord(game_logic::profile_data::ProfileData& profile, int32_t type,
                                                    int32_t tier, uint32_t level, bool active = false,
                                                    uint32_t parts = 0)
{
    game_logic::modules::Module* record = profile.mutable_star_base()->mutable_player_modules()->add_modules();
    record->set_module_type(game_logic::modules::ModuleType(type + 1));
    record->set_tier_type(game_logic::modules::TierType(tier + 1));
    record->set_level(level);
    record->set_is_active(active);
    record->set_parts_count(parts);
    record->set_upgrade_notification_seen(true);
    return record;
}

class ModulesTest : public ConstructionScriptTest
{
protected:
    using Module = gameAPI::Module;

    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        addConfig("modules", [](plist::Elem root) { fillModulesConfig(root); });
    }

    // A headquarters with titan, an energy storage with energy, a gatling
    // tower and a wall.
    static constexpr uint32_t kEnergyStorage = 2, kTower = 3, kWall = 4;
    void addSmallBase(int32_t titan = 1000, uint32_t energy = 500)
    {
        addHeadquarters(2, titan);
        addStorage(kEnergyStorage, gameAPI::buildings::btEnergyStorage, 2, {{2, energy}});
        addBuilding(kTower, gameAPI::buildings::btGattlingTower, 1, 30, 10);
        addBuilding(kWall, gameAPI::buildings::btWall, 1, 40, 10);
    }

    // A module record of the sample's star base: type and tier as the game
    // counts them.
    game_logic::modules::Module* addModule(int32_t type, int32_t tier, uint32_t level, bool active = false,
                                           uint32_t parts = 0)
    {
        return addModuleRecord(mProfile, type, tier, level, active, parts);
    }
};
}  // namespace qor_test
