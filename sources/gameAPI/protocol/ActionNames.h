/*
 * Numbers the player actions and works out where each group of names begins in the shared table.
 * Each enum counts from 0 and ends in a count value, and the group starts are running sums of
 * those counts, so a name is found at group start plus index. Adding an action therefore moves the
 * later starts by itself, but gActionNames must get its name at the same place, or the names after
 * it no longer match. The tutorial attack enum lies outside the table, and the sixth group, the
 * resource grab keys, has no enum.
 */
#pragma once

#include <cstdint>

// The names of the player actions the game server understands, in one
// table of six consecutive groups. A sender adds its group's start to the
// index it is given; the indices below are what callers pass, and their
// positions are part of the server interface.
namespace gameAPI::protocol
{
// The values turn into uint32_t without a cast, so the compiler does not notice an index of one
// group used with the start of another. This group starts at 0, so here index and table place are
// the same.
enum StarBaseAction : uint32_t
{
    sbaAddBuilding,
    sbaAddBuildingWithDiscount,
    sbaBuildingUpgradeStart,
    sbaBuildingUpgradeCancel,
    sbaBuildingUpgradeFinishNow,
    sbaBuildingSetPosition,
    sbaBuildingUpgradeForce,
    sbaBuildingUpgradeInstantly,
    sbaMineCollectResources,
    sbaEnableBoost,
    sbaFillGenerator,
    sbaStarShipUpgradeStart,
    sbaStarShipUpgradeCancel,
    sbaStarShipUpgradeFinishNow,
    sbaStarPortProductionAddUnit,
    sbaStarPortProductionRemoveUnit,
    sbaStarPortProductionFinishNow,
    sbaStarPortProductionForce,
    sbaUnitResearchStart,
    sbaUnitResearchCancel,
    sbaUnitResearchFinishNow,
    sbaUnitResearchInstantly,
    sbaTechnologyProductionAdd,
    sbaTechnologyProductionRemove,
    sbaTechnologyProductionFinishNow,
    sbaTechnologyProductionForce,
    sbaTechnologyResearchStart,
    sbaTechnologyResearchCancel,
    sbaTechnologyResearchFinishNow,
    sbaTechnologyResearchInstantly,
    sbaGarbageRemoveStart,
    sbaGarbageRemoveCancel,
    sbaGarbageMarkFalled,
    sbaShieldPurchase,
    sbaBuyCrystals,
    sbaResourceBuyV2,
    sbaDecorationBuy,
    sbaDecorationSell,
    sbaDecorationSetPosition,
    sbaDecorationSet,
    sbaDecorationRemove,
    sbaSetTutorialInfo,
    sbaTutorialAddNecessaryResources,
    sbaRemoveBuilding,
    sbaSetTutorialComplete,
    sbaSetHqLevel,
    sbaBuyAdviserByCrystals,
    sbaBuyOrExtendAdviserBySubscription,
    sbaFinancialAdviserResourceExchange,
    sbaBuyPremiumAdviser,
    sbaExtendPremiumAdviser,
    sbaAchievementClaimReward,
    sbaSetLocalisation,
    sbaQuestSetProgress,
    sbaQuestClaimReward,
    sbaQuestSetIsFail,
    sbaRewardOnWatchVideo,
    sbaRewardForAdCrystals,
    sbaRewardForAdAntimatter,
    sbaRewardForAdAdvisorTime,
    sbaApplyWarReward,
    sbaApplyTournamentReward,
    sbaApplyLeagueTournamentReward,
    sbaClaimReward,
    sbaRemoveReinforcementsFromStarport,
    sbaPurchaseBackground,
    sbaSetBackgroundId,
    sbaOnNewLeagueSee,
    sbaChatIgnoreUser,
    sbaChatBlameUser,
    sbaMissionClaimReward,
    sbaMissionSkip,
    sbaMissionPlayerSee,
    sbaClaimDailyReward,
    sbaUpdateDailyRewards,
    sbaChipsBuy,
    sbaMiniBoostBuy,
    sbaStartWatchVideo,
    sbaFinishWatchVideo,
    sbaDisableWatchVideo,
    sbaGarbageRemoveForce,
    sbaCloseRateWindow,
    sbaSetUnlockState,
    sbaBuyCorpCrystals,
    sbaHeroResearchStart,
    sbaHeroResearchCancel,
    sbaHeroResearchFinishNow,
    sbaHeroResearchFinishInstantly,
    sbaClearShowNewHeroLevel,
    sbaHeroUpgrade,
    sbaHeroRepairFinishNow,
    sbaHeroEnableToAttack,
    sbaHeroDisableToAttack,
    sbaHeroEnableToDefense,
    sbaHeroDisableToDefense,
    sbaHeroEnableToSpaceAttack,
    sbaHeroDisableToSpaceAttack,
    sbaUiAction,
    sbaRemovePhantomObject,
    sbaSpecialOfferPlayerRepeatSee,
    sbaSeeAuthorizationSpecialOffer,
    sbaClearMissionNotifications,
    sbaExchangeEventPoints,
    sbaClaimRewardByIndex,
    sbaDoAutoattack,
    sbaShowFinishWindowSee,
    sbaAgreementsView,
    sbaPlayerSeeHeroesUnlockWindow,
    sbaPlayerSeeTemporaryDroneWindow,
    sbaPlayerSeeDiscountV2,
    sbaSellExcessModuleParts,
    sbaStartUpgradeModule,
    sbaFinishNowUpgradeModule,
    sbaModulesSetPlayerSeeSetup,
    sbaModuleEnable,
    sbaModuleDisable,
    sbaUnlockResearchStart,
    sbaUnlockResearchCancel,
    sbaUnlockResearchFinishNow,
    sbaUnlockResearchInstant,
    sbaBuildTile,
    sbaMoveTile,
    sbaBuildTileFinishNow,
    sbaDestroyTower,
    sbaStartGenerateAntimatter,
    sbaGenerateAntimatterFinishNow,
    sbaGenerateAntimatterInstantly,
    sbaSellExcessArtifactParts,
    sbaStartUpgradeArtifact,
    sbaFinishNowUpgradeArtifact,
    sbaTakeoffArtifact,
    sbaSetArtifactToUnits,
    sbaSetArtifactToTower,
    sbaSetArtifactToHero,
    sbaArtifactsSetPlayerSeeSetup,
    sbaAddCompensationArtifacts,
    sbaTrackEnter,
    sbaClearTopDuelState,
    sbaSeeSpaceMap,
    sbaChooseReward,
    sbaBuyCredits,
    sbaCollectDefenseMatchReward,
    sbaCollectVipLevelReward,
    sbaUpgradeArtifactProtection,
    sbaExchangeAmplifyingPoints,
    sbaDowngradeDefenseProgress,
    // 146, the size of this group and not an action. It must stay last: an action put after it
    // would get 147, which is the place of the developer group's second name.
    numStarBaseActions,
};

// Sent in developer mode only; several reuse star-base names.
enum StarBaseDeveloperAction : uint32_t
{
    // Numbering restarts at 0, so this is place 146 + 0 in the table, while sbaAddBuilding is
    // place 0.
    sbdaAddBuilding,
    sbdaSetBuildLevel,
    sbdaBuildingSetPosition,
    sbdaRemoveBuilding,
    sbdaBuildingUpgradeFinishNow,
    sbdaAddStarShip,
    sbdaRemoveStarShip,
    sbdaIncrStarShipLevel,
    sbdaDecrStarShipLevel,
    sbdaSetUnitsCount,
    sbdaStarShipUpgradeFinishNow,
    sbdaStarPortProductionFinishNow,
    sbdaIncrUnitsLevel,
    sbdaDecrUnitsLevel,
    sbdaUnitResearchFinishNow,
    sbdaAddGarbage,
    sbdaRemoveGarbage,
    sbdaGarbageSetPosition,
    sbdaSetResource,
    sbdaSetCrystals,
    sbdaSetAntimatter,
    sbdaSetResourceToMineBuild,
    sbdaSetDebugUnitsCountForAttack,
    sbdaRemoveDebugUnitsGroupForAttack,
    sbdaSetDebugTechnologiesCountForAttack,
    sbdaRemoveDebugTechnologiesGroupForAttack,
    sbdaSetDebugHeroesCountForAttack,
    sbdaRemoveDebugHeroesGroupForAttack,
    sbdaSetPlayerName,
    sbdaAddDecoration,
    sbdaRemoveDecoration,
    sbdaDecorationSetPosition,
    sbdaAdviserEnableOrExtend,
    sbdaAdviserSetDuration,
    sbdaAdviserSetExp,
    sbdaAdviserDisable,
    sbdaAdviserClear,
    sbdaDropEpicState,
    sbdaBuildTile,
    sbdaMoveTile,
    sbdaBuildTileFinishNow,
    sbdaRemoveTile,
    numStarBaseDeveloperActions,
};

// Six actions at places 188 to 193; sbeaResetPositions, for example, is 188 + 3 = 191.
enum StarBaseEditorAction : uint32_t
{
    sbeaBuildingSetPosition,
    sbeaBuildingRemovePosition,
    sbeaRemoveAllPositions,
    sbeaResetPositions,
    sbeaDecorationSetPosition,
    sbeaDecorationRemovePosition,
    numStarBaseEditorActions,
};

// aaBuildingHit is only ever sent by the hit folding, never by a sender.
enum AttackAction : uint32_t
{
    aaUnitSpawn,
    aaMercSpawn,
    aaTechnologySpawn,
    // Holds its place even though senders do not pass it: without it aaAttackProgress would move
    // from place 198 to 197, and the names after it would shift as well.
    aaBuildingHit,
    aaAttackProgress,
    aaAdditionalUnitsSpawn,
    aaHeroClonesSpawn,
    aaHeroDamage,
    aaDefenseHeroDamage,
    aaFinishWave,
    aaWatchVideo,
    numAttackActions,
};

// Places 205 to 208; maSetCountryCode, for example, is 205 + 2 = 207.
enum MiscellaneousAction : uint32_t
{
    maSpecialOfferSetPlayerSee,
    maSpecialOfferUse,
    maSetCountryCode,
    maCollectCorporationJoinReward,
    numMiscellaneousActions,
};

// This enum has no start in the table: its one name is kTutorialAttackActionName below, and its
// count takes no part in the sums.
enum TutorialAttackAction : uint32_t
{
    taaSetTutorialInfo,
    numTutorialAttackActions,
};

// Start of each group in the table.
constexpr uint32_t kStarBaseActionsStart = 0;
// With 146, 42, 6, 11 and 4 actions, the starts from here on are 146, 188, 194, 205 and 209. Each
// sum builds on the one before, so the order of groups here must be the order of the names in the
// table.
constexpr uint32_t kDeveloperActionsStart = kStarBaseActionsStart + numStarBaseActions;
constexpr uint32_t kEditorActionsStart = kDeveloperActionsStart + numStarBaseDeveloperActions;
constexpr uint32_t kAttackActionsStart = kEditorActionsStart + numStarBaseEditorActions;
constexpr uint32_t kMiscActionsStart = kAttackActionsStart + numAttackActions;
constexpr uint32_t kResourceGrabKeysStart = kMiscActionsStart + numMiscellaneousActions;
// The 3 counts the resource grab keys, places 209 to 211, by hand because no enum gives their
// number. The result, 212, also sizes gActionNames, with one more slot for the null. An array of
// that size refuses extra entries at compile time, but missing ones are silently filled with null
// pointers.
constexpr uint32_t kNumActionNames = kResourceGrabKeysStart + 3;

// The 212 names, then a null pointer.
extern const char* const gActionNames[kNumActionNames + 1];

// Names sent outside the table.
constexpr const char* kTutorialAttackActionName = "set_tutorial_info";
// Compare these names by their text, not by pointer: equal string literals need not share an
// address.
constexpr const char* kStarPortAddUnitActionName = "star_port_production_add_unit";
constexpr const char* kBuildingHitActionName = "building_hit";
constexpr const char* kOnlineActionName = "is_online";
constexpr const char* kAttackLogActionName = "attack_log";
}  // namespace gameAPI::protocol
