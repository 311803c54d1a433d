#pragma once

#include <cstdint>

// The VIP levels: the abilities a level's bonus applies to. The speed-ups
// (up to atResearchingSpeedup) divide a duration, the others multiply.
class Vip
{
public:
    enum AbilityType : int32_t
    {
        atNonBattleBuildSpeedup,   // "building_builds"
        atBattleBuildSpeedup,      // "building_towers"
        atHeroUpgradeSpeedup,      // "heroes_upgrade"
        atUnitUpgradeSpeedup,      // "units_upgrade"
        atTechUpgradeSpeedup,      // "technologies_upgrade"
        atResearchingSpeedup,      // "researching"
        atAMGenFromEnergySpeedup,  // "generate_am_from_energy"
        atAMGenFromTitanSpeedup,   // "generate_am_from_titan"
        atRedCreditsBonus,         // "receiving_red_credits"
        atBlueCreditsBonus,        // "receiving_blue_credits"
        numAbilityTypes,
    };
};
