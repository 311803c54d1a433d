#pragma once

#include <cstdint>

namespace gameAPI
{
// The reward of a shop offer. Its types are reward kinds, not resource types.
class ShopOfferReward
{
public:
    enum Type : int32_t
    {
        tAntimatter,
        tCrystals,
        tTitan,
        tEnergy,
        tResourceWS,
        tModule,
        tItemSet,
        tRandomItemSet,
        tArtifact,
        numShopOfferRewardItemTypes,
    };

    // The protocol's item type is the type + 1.
    enum ItemType : int32_t
    {
        itRedCrystals,  // corporation crystals
        itFreeTraining,
        numItemTypes,
    };

    // The protocol's random item type is the type + 1. The hero module sets
    // go tank, healer, killer.
    enum RandomItemType : int32_t
    {
        ritRandomHeroArtifactSet,
        ritRandomUnitArtifactSet,
        ritRandomTowerAritifactSet,
        ritLegendaryRandomTankModuleSet,
        ritLegendaryRandomHealerModuleSet,
        ritLegendaryRandomKillerModuleSet,
        ritRareRandomTankModuleSet,
        ritRareRandomHealerModuleSet,
        ritRareRandomKillerModuleSet,
        ritCommonRandomTankModuleSet,
        ritCommonRandomHealerModuleSet,
        ritCommonRandomKillerModuleSet,
        ritLegendaryRandomUnitModuleSet,
        ritRareRandomUnitModuleSet,
        ritCommonRandomUnitModuleSet,
        ritLegendaryRandomTowerModuleSet,
        ritRareRandomTowerModuleSet,
        ritCommonRandomTowerModuleSet,
        ritLegendaryRandomTechModuleSet,
        ritRareRandomTechModuleSet,
        ritCommonRandomTechModuleSet,
        ritCommonRandomModuleSet,
        ritRareRandomModuleSet,
        ritLegendaryRandomModuleSet,
        ritRandomArtifactSet,
        numRandomItemTypes,
    };
};
}  // namespace gameAPI
