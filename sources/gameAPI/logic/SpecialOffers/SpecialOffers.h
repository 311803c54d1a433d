#pragma once

#include <cstdint>

namespace gameAPI
{
// The special offers of a star base.
class SpecialOffers
{
public:
    // One slot per type. Protocol offer types 1 to 5 are 0 to 4, protocol 7
    // is SOT_CRYSTALS_DISCOUNT_V2; the DLC offer has no protocol type.
    enum OfferType : int32_t
    {
        SOT_CRYSTALS_DISCOUNT,
        SOT_CONSTRUCTOR,
        SOT_WHELL_OF_FORTUNE,
        SOT_MONETIZER,
        SOT_BUILDINGS,
        SOT_DLC_OFFER,
        SOT_CRYSTALS_DISCOUNT_V2,
        SOT_END,
    };

    enum PurchaseType : int32_t
    {
        PT_ON_CRYSTALS,
        PT_INN_APP_PURCHASE,
        PT_FOR_SHARING,
        PT_FREE_GIFT,
        PT_END,
    };

    // The protocol's design type minus 1.
    enum DesignBackgroundType : int32_t
    {
        DBT_DEFAULT,
        DBT_RAMADAN,
        DBT_NEW_YEAR,
        DBT_END,
    };

    // What a bought offer applies; the protocol's number is the type + 1.
    enum SyncActionType : int32_t
    {
        satBuildAdd,
        satBuildUpgrade,
        satRemoveGarbage,
        satModuleAdd,
        satModuleUpdate,
        satAntimatterAdd,
        satCrystalsAdd,
        satReinforcementAdd,
        satSetResourcesCount,
        satEnabledOrExtendPremiumAdvisor,
        satStarShipAdd,
        satStarShipUpgrade,
        satUnitUpgrade,
        satError,
        satCrystalsJeckpotAdd,
        satNotApplied,       // no script constant: not applied by the game
        satAdditionalDrone,  // no script constant
        satHeroCards,        // no script constant
        satSurface,          // no script constant
        numSyncActionTypes,
    };

    // The protocol's fortune apply type minus 1.
    enum FortuneApplyType : int32_t
    {
        fatWithVideo,
        fatFree,
        fatWithForceVideo,
        numFortuneApplyType,
    };
};
}  // namespace gameAPI
