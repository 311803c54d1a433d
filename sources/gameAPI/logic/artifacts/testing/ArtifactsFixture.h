#pragma once

// An own base with artifacts: a "modules" config of four artifact levels
// (0 to 3) with the parts, titan and durations of each upgrade, the sale
// price of a part, the reset's compensation period, the config entries of a
// unit, a hero and a tower artifact (each with one disabled target), the
// tower modules' attribute, and an "artifact_protection" config of protection levels and exchange options.
// Artifact records go into the profile's module record.

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/artifacts/Artifact.h"
#include "gameAPI/logic/artifacts/ArtifactList.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"

#include "modules.pb.h"
#include "profile_data.pb.h"

namespace qor_test
{
// Parts to reach each level, counted from level 0.
constexpr int32_t kLevelToCount[] = {0, 2, 5, 9};
// Titan and minutes of the upgrade from each level.
constexpr int32_t kUpgradeTitan[] = {100, 200, 300};
constexpr int32_t kUpgradeMinutes[] = {1, 2, 5};
constexpr int32_t kPartSellTitan = 10;
// Protection levels 0..2 of every type: bonus, points, headquarters level.
constexpr int32_t kProtectionBonus[] = {0, 5, 12};
constexpr int32_t kProtectionPoints[] = {0, 30, 70};
constexpr int32_t kProtectionHQ[] = {0, 1, 3};

class ArtifactsTest : public ConstructionScriptTest
{
protected:
    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        addConfig("modules", [](plist::Elem root) {
            plist::addInt(root, "artifacts_max_level", 4);
            plist::Elem artifacts = plist::addDict(root, "artifacts");
            plist::Elem berserk = plist::addDict(artifacts, "berserk");
            plist::addBool(plist::addDict(berserk, "disabled_for_units"), "grenadier", true);
            plist::addDict(artifacts, "durability");
            plist::Elem heroes = plist::addDict(artifacts, "heroes_berserk");
            plist::addBool(plist::addDict(heroes, "disabled_for_heroes"), "healer", true);
            for (const char* name : {"towers_rampage", "towers_durability"})
            {
                plist::Elem tower = plist::addDict(artifacts, name);
                plist::addBool(plist::addDict(tower, "disabled_for_towers"), "plasma_tower", true);
                plist::Elem levels = plist::addArray(tower, "levels");
                for (int32_t level = 0; level < 4; ++level)
                {
                    plist::Elem entry = plist::addDict(levels, nullptr);
                    plist::addInt(entry, "coef", 10 * (level + 1));
                    plist::addInt(entry, "duration", 100 + level);
                    plist::Elem probability = plist::addDict(entry, "probability");
                    plist::addInt(probability, "actions", 1);
                    plist::addInt(probability, "attempts", 2 + level);
                    plist::addFloat(probability, "delay", 0.5f);
                }
            }
            plist::Elem upgrade = plist::addDict(root, "upgrade");
            plist::Elem counts = plist::addArray(upgrade, "artifact_level_to_count");
            for (int32_t count : kLevelToCount)
                plist::addInt(counts, nullptr, count);
            plist::Elem steps = plist::addArray(upgrade, "artifact_upgrade");
            for (int32_t level = 0; level < 3; ++level)
            {
                plist::Elem entry = plist::addDict(steps, nullptr);
                plist::addString(entry, "duration", (std::to_string(kUpgradeMinutes[level]) + "m").c_str());
                plist::addInt(entry, "resource_amount", kUpgradeTitan[level]);
                if (level == 0)
                {
                    plist::addString(entry, "sell_cost_resource_type", "titan");
                    plist::addInt(entry, "sell_cost_resource_amount", kPartSellTitan);
                }
            }
            plist::addString(upgrade, "time_for_reset_artifacts", "1d");
            // Tower modules have an attribute, so that their records load.
            plist::Elem towers = plist::addDict(
                plist::addDict(plist::addDict(root, "module_attributes"), "attributes_by_group"), "towers");
            for (const char* tier : {"simple", "rare", "legendary"})
                plist::addString(plist::addArray(towers, tier), nullptr, "attack");
        });
        addConfig("artifact_protection", [](plist::Elem root) {
            plist::Elem infos = plist::addDict(root, "upgrade_infos");
            for (const char* name : {"berserk", "towers_rampage", "heroes_berserk"})
            {
                plist::Elem levels = plist::addArray(infos, name);
                for (int32_t level = 0; level < 3; ++level)
                {
                    plist::Elem entry = plist::addDict(levels, nullptr);
                    plist::addInt(entry, "bonus", kProtectionBonus[level]);
                    plist::addInt(entry, "points_required", kProtectionPoints[level]);
                    plist::addInt(entry, "hq_required", kProtectionHQ[level]);
                }
            }
            // Options 1, 2, 3 and 7 are valid; 5 (no count) and 9 (no such
            // resource) are not.
            plist::Elem options = plist::addDict(root, "exchange_options");
            struct Option
            {
                const char* id;
                const char* key;
                const char* text;  // nullptr: the bool "artifact"
                int32_t count;
                int32_t points;
            };
            const Option rows[] = {
                {"3", "resource_type", "titan", 50, 10}, {"1", "resource_type", "crystal", 20, 5},
                {"7", "module_tier", "rare", 4, 20},     {"2", "artifact", nullptr, 3, 15},
                {"9", "resource_type", "stone", 5, 5},   {"5", "artifact", nullptr, 0, 5},
            };
            for (const Option& row : rows)
            {
                plist::Elem option = plist::addDict(options, row.id);
                if (row.text)
                    plist::addString(option, row.key, row.text);
                else
                    plist::addBool(option, row.key, true);
                plist::addInt(option, "count", row.count);
                plist::addInt(option, "points", row.points);
            }
        });
    }

    // An artifact record of the module record: `target` is the protocol
    // value of the field its kind reads (0: none).
    game_logic::modules::Artifact* addArtifact(int32_t type, uint32_t level, uint32_t parts = 0, int32_t target = -1)
    {
        auto* record = mProfile.mutable_star_base()->mutable_player_modules()->add_artifacts();
        record->set_artifact_type(game_logic::modules::ArtifactType(type + 1));
        record->set_level(level);
        record->set_parts_count(parts);
        if (target >= 0 && gameAPI::Artifact::isForUnit(type))
            record->set_units_type(game_logic::units::UnitType(target + 1));
        else if (target >= 0 && gameAPI::Artifact::isForHero(type))
            record->set_hero_type(game_logic::heroes::HeroType(target + 1));
        else if (target >= 0)
            record->set_tower_type(game_logic::builds::BuildType(gameAPI::buildings::typeToProto(target)));
        return record;
    }
    game_logic::modules::PlayerModules& modulesRecord()
    {
        return *mProfile.mutable_star_base()->mutable_player_modules();
    }

    // The artifact actions flushed since the last call, as "name artifact_type [second argument]".
    std::vector<std::string> actionLines()
    {
        std::vector<std::string> lines;
        for (const PostedAction& action : flushedActions())
        {
            std::string line = action.name;
            for (const auto& [name, value] : action.args)
                line += " " + name + "=" + value;
            lines.push_back(line);
        }
        return lines;
    }
};
}  // namespace qor_test
