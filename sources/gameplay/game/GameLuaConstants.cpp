#include "gameplay/game/GameLuaConstants.h"

#include "gameAPI/logic/Authorization/Authorization.h"
#include "gameAPI/services/gdpr/gdpr.h"
#include "gameAPI/logic/CorporateWars/CorporateWars.h"
#include "gameAPI/logic/DailyRewards/DailyRewards.h"
#include "gameAPI/logic/Decoration/Decoration.h"
#include "gameAPI/logic/Duel/DuelState.h"
#include "gameAPI/logic/Garbage/Garbage.h"
#include "gameAPI/logic/Massacre/BaseMassacre.h"
#include "gameAPI/logic/PeriodicalEvent/EventMissions.h"
#include "gameAPI/logic/Missions/Missions.h"
#include "gameAPI/logic/Quests/Quest.h"
#include "gameAPI/logic/Ratings/PlayerRank.h"
#include "gameAPI/logic/Ratings/Ratings.h"
#include "gameAPI/logic/Ratings/StrongestTop.h"
#include "gameAPI/logic/Recruiting/Recruiting.h"
#include "gameAPI/logic/Shield/Shield.h"
#include "gameAPI/logic/ShopOffers/ShopOfferReward.h"
#include "gameAPI/logic/resources/CardsShop.h"
#include "gameAPI/logic/SpecialOffers/SpecialOffers.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/Vip/Vip.h"
#include "gameAPI/logic/WarGames/WarGames.h"
#include "gameAPI/logic/advisors/BaseAdvisor.h"
#include "gameAPI/logic/artifacts/Artifact.h"
#include "gameAPI/logic/artifacts/ArtifactProtections.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/attack/AttackInfoAdsHelper.h"
#include "gameAPI/logic/MatchLogs/MatchLogList.h"
#include "gameAPI/logic/boosts/MiniBoost.h"
#include "gameAPI/logic/buildings/BaseTotem.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/debug/DebugLogic.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/logic/modules/ModulesSupplyPacks.h"
#include "gameAPI/logic/resources/ResourceWS.h"
#include "gameAPI/logic/technology/Techs.h"
#include "gameAPI/logic/units/Units.h"
#include "gameAPI/logic/unlocks/Unlocks.h"

namespace gameLuaConstants
{
namespace
{
using namespace gameAPI;

// A row whose script name is the enumerator's own, and one that differs.
// clang-format off
#define QOR_ROW(Scope, name) {#name, Scope::name}
#define QOR_AS(name, value) {name, value}
// clang-format on
// Rows of one enumeration, checked against it, and their constants.
#define QOR_ENUM(var, Enum, first, end, unnamed, ...)                                                                  \
    constexpr EnumRow<Enum> var##Rows[] = {__VA_ARGS__};                                                               \
    static_assert(publishes(var##Rows, first, end, unnamed), #var " does not publish " #Enum);                         \
    constexpr auto var = toConstants(var##Rows);
// clang-format off
#define QOR_NONE {}
// clang-format on

// ---- Star base and buildings ----

QOR_ENUM(kModes, StarBase::Mode, StarBase::modeOwn, StarBase::numModes, QOR_NONE, QOR_ROW(StarBase, modeOwn),
         QOR_ROW(StarBase, modeGuest), QOR_ROW(StarBase, modeAttack), QOR_ROW(StarBase, modeReplay),
         QOR_ROW(StarBase, modeDeveloper), QOR_ROW(StarBase, modeEditor), QOR_ROW(StarBase, numModes))
QOR_ENUM(kBaseKinds, StarBase::BaseKind, StarBase::stateOwn, StarBase::numStates, QOR_NONE, QOR_ROW(StarBase, stateOwn),
         QOR_ROW(StarBase, stateSpace), QOR_ROW(StarBase, numStates))
QOR_ENUM(kReplayTypes, StarBase::ReplayType, StarBase::ReplayBase, StarBase::numReplayTypes, QOR_NONE,
         QOR_ROW(StarBase, ReplayBase), QOR_ROW(StarBase, ReplayDuel), QOR_ROW(StarBase, ReplayWar),
         QOR_ROW(StarBase, ReplayRaid), QOR_ROW(StarBase, ReplayRevenge), QOR_ROW(StarBase, numReplayTypes))

QOR_ENUM(kResourceTypes, resources::ResourceType, resources::titan, resources::numResourceTypes, QOR_NONE,
         QOR_AS("rtTitan", resources::titan), QOR_AS("rtEnergy", resources::energy),
         QOR_AS("rtAntimatter", resources::antimatter), QOR_AS("numResourceTypes", resources::numResourceTypes))

#define QOR_BT(name) QOR_ROW(buildings, name)
QOR_ENUM(kBuildingTypes, buildings::BuildingType, buildings::btHeadquarters, buildings::numBuildingTypes, QOR_NONE,
         QOR_BT(btHeadquarters), QOR_BT(btDronPod), QOR_BT(btTitanMine), QOR_BT(btEnergyGenerator),
         QOR_BT(btAtomicCavalry), QOR_BT(btTitanStorage), QOR_BT(btEnergyStorage), QOR_BT(btShellSquadron),
         QOR_BT(btCommandCenter), QOR_BT(btStarPort), QOR_BT(btAcademy), QOR_BT(btMachineShop),
         QOR_BT(btHeavyVehicleFactory), QOR_BT(btScienceFacility), QOR_BT(btExperimentalLab), QOR_BT(btCorporateHQ),
         QOR_BT(btGattlingTower), QOR_BT(btRocketLauncher), QOR_BT(btMultiRocket), QOR_BT(btAntiAircraftTower),
         QOR_BT(btTeslaTower), QOR_BT(btPlasmaTower), QOR_BT(btWall), QOR_BT(btTechForceZeta), QOR_BT(btTitanMine_am),
         QOR_BT(btEnergyGenerator_am), QOR_BT(btGattlingTower_am), QOR_BT(btRocketLauncher_am),
         QOR_BT(btMultiRocket_am), QOR_BT(btAntiAircraftTower_am), QOR_BT(btTeslaTower_am), QOR_BT(btPlasmaTower_am),
         QOR_BT(btAmplifyingTower), QOR_BT(btHelicopterPlatform), QOR_BT(btTechCenter), QOR_BT(btHeroPad),
         QOR_BT(btSpaceShuttle), QOR_BT(btSpacePlatform), QOR_BT(btGenerator_TT_am), QOR_BT(btGenerator_TE_am),
         QOR_BT(btAntimatterStorage), QOR_BT(btSpaceAcademy), QOR_BT(btSpaceAntiAircraftTower),
         QOR_BT(btSpaceCommandCenter), QOR_BT(btSpaceDronPod), QOR_BT(btSpaceGattlingTower),
         QOR_BT(btSpaceHeadquarters), QOR_BT(btSpaceHeavyVehicleFactory), QOR_BT(btSpaceMachineShop),
         QOR_BT(btSpaceMultiRocket), QOR_BT(btSpacePlasmaTower), QOR_BT(btSpaceRocketLauncher),
         QOR_BT(btSpaceTechCenter), QOR_BT(btSpaceTeslaTower), QOR_BT(btSpaceWall), QOR_BT(btSpaceHeroPad),
         QOR_BT(btSpaceAmplifyingTower), QOR_BT(numBuildingTypes))
#undef QOR_BT
QOR_ENUM(kBuildingGroups, Building::BuildingGroup, Building::bgNone, Building::numBuildingGroups, QOR_NONE,
         QOR_ROW(Building, bgNone), QOR_ROW(Building, bgResource), QOR_ROW(Building, bgTower),
         QOR_ROW(Building, bgWall), QOR_ROW(Building, bgTotem), QOR_ROW(Building, bgPlatform),
         QOR_ROW(Building, bgSpacePlatform), QOR_ROW(Building, numBuildingGroups))

QOR_ENUM(kTotemProperties, BaseTotem::TotemProperty, BaseTotem::tpDPS, BaseTotem::tpNumProperties, QOR_NONE,
         QOR_ROW(BaseTotem, tpDPS), QOR_ROW(BaseTotem, tpNumProperties))

QOR_ENUM(kShieldTypes, Shield::Type, Shield::stOneDay, Shield::numShieldTypes, QOR_NONE, QOR_ROW(Shield, stOneDay),
         QOR_ROW(Shield, stTwoDays), QOR_ROW(Shield, stWeek), QOR_ROW(Shield, stAfterBattle))

// The forest and phantom kinds (14 to 25) have no constant.
QOR_ENUM(kGarbageTypes, Garbage::Type, Garbage::gtAsteroid1, Garbage::numGarbageTypes,
         (std::initializer_list<int64_t>{14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}),
         QOR_ROW(Garbage, gtAsteroid1), QOR_ROW(Garbage, gtAsteroid2), QOR_ROW(Garbage, gtSatellite1),
         QOR_ROW(Garbage, gtSatellite2), QOR_ROW(Garbage, gtSatellite3), QOR_ROW(Garbage, gtShip1),
         QOR_ROW(Garbage, gtShip2), QOR_ROW(Garbage, gtShip3), QOR_ROW(Garbage, gtTitanWagon),
         QOR_ROW(Garbage, gtRadioModule), QOR_ROW(Garbage, gtOldTurret), QOR_ROW(Garbage, gtOldPlasma),
         QOR_ROW(Garbage, gtOldTesla), QOR_ROW(Garbage, gtOldGenerator), QOR_ROW(Garbage, numGarbageTypes))

#define QOR_DT(name) QOR_ROW(Decoration, name)
QOR_ENUM(kDecorationTypes, Decoration::Type, Decoration::dtFlagRus, Decoration::numDecorationTypes, QOR_NONE,
         QOR_DT(dtFlagRus), QOR_DT(dtFlagAUS), QOR_DT(dtFlagBLR), QOR_DT(dtFlagBRA), QOR_DT(dtFlagCAN),
         QOR_DT(dtFlagDEU), QOR_DT(dtFlagDNK), QOR_DT(dtFlagFRA), QOR_DT(dtFlagGBR), QOR_DT(dtFlagIDN),
         QOR_DT(dtFlagIND), QOR_DT(dtFlagJPN), QOR_DT(dtFlagKAZ), QOR_DT(dtFlagKOR), QOR_DT(dtFlagMYS),
         QOR_DT(dtFlagSGP), QOR_DT(dtFlagSWE), QOR_DT(dtFlagUKR), QOR_DT(dtFlagUSA), QOR_DT(dtFlagVNM),
         QOR_DT(dtAncientIdol_1), QOR_DT(dtAncientIdol_2), QOR_DT(dtAncientIdol_3), QOR_DT(dtAncientIdol_4),
         QOR_DT(dtAncientIdol_5), QOR_DT(dtAtomium), QOR_DT(dtBones), QOR_DT(dtOldSpaceship),
         QOR_DT(numDecorationTypes))
#undef QOR_DT

#define QOR_WS(name) QOR_ROW(ResourceWS, name)
QOR_ENUM(kResourceWSTypes, ResourceWS::ResourceType, ResourceWS::HEADQUARTERS_CARD, ResourceWS::numResourceWSTypes,
         QOR_NONE, QOR_WS(HEADQUARTERS_CARD), QOR_WS(TITANMINE_CARD), QOR_WS(ENERGY_GENERATOR_CARD),
         QOR_WS(TITAN_STORAGE_CARD), QOR_WS(ENERGY_STORAGE_CARD), QOR_WS(COMMAND_CENTER_CARD), QOR_WS(STAR_PORT_CARD),
         QOR_WS(ACADEMY_CARD), QOR_WS(MACHINE_SHOP_CARD), QOR_WS(HEAVY_VEHICLE_FACTORY_CARD),
         QOR_WS(EXPERIMENTAL_LAB_CARD), QOR_WS(CORPORATEHQ_CARD), QOR_WS(GATTLING_TOWER_CARD),
         QOR_WS(ROCKET_LAUNCHER_CARD), QOR_WS(MULTI_ROCKET_CARD), QOR_WS(ANTIAIRCRAFT_TOWER_CARD),
         QOR_WS(TESLA_TOWER_CARD), QOR_WS(PLASMA_TOWER_CARD), QOR_WS(WALL_CARD), QOR_WS(AMPLIFYING_TOWER_CARD),
         QOR_WS(TECH_FACILITY_CARD), QOR_WS(HERO_PAD_CARD), QOR_WS(TANK_CARD), QOR_WS(KILLER_CARD), QOR_WS(HEALER_CARD),
         QOR_WS(SPACE_MARINE_CARD), QOR_WS(GRENADIERS_CARD), QOR_WS(RAIDERS_CARD), QOR_WS(LIGHT_ROBOTS_CARD),
         QOR_WS(ROBOTIC_MINES_CARD), QOR_WS(HELICOPTER_CARD), QOR_WS(BUGGY_CARD), QOR_WS(PROTOPLASM_EMITTERS_CARD),
         QOR_WS(BATTLE_CRUISERS_CARD), QOR_WS(HEAVY_ROBOTS_CARD), QOR_WS(SPACE_SHUTTLE_CARD),
         QOR_WS(SPACE_SB_ANTIMATTER_GENERATOR_TT_CARD), QOR_WS(SPACE_SB_ANTIMATTER_GENERATOR_TE_CARD),
         QOR_WS(SPACE_SB_ANTIMATTER_STORAGE_CARD), QOR_WS(RED_CREDITS), QOR_WS(BLUE_CREDITS),
         QOR_WS(ROCKET_STRIKE_CARD), QOR_WS(KINETIC_ARMOR_CARD), QOR_WS(EARTHQUAKE_CARD), QOR_WS(FURY_CARD),
         QOR_WS(EMP_STRIKE_CARD), QOR_WS(NANO_HEAL_CARD), QOR_WS(TELEPORT_CARD), QOR_WS(ENERGY_SHIELD_CARD),
         QOR_WS(DURTY_BOMB_CARD), QOR_WS(HACKING_CARD), QOR_WS(VIP_EXP), QOR_WS(DUEL_TICKET),
         QOR_WS(numResourceWSTypes))
QOR_ENUM(kResourceWSGroups, ResourceWS::ResourceGroup, ResourceWS::CARD_HERO, ResourceWS::numResourceGroups, QOR_NONE,
         QOR_WS(CARD_HERO), QOR_WS(CARD_UNIT), QOR_WS(CARD_TECH), QOR_WS(CARD_BUILDING), QOR_WS(CREDITS),
         QOR_WS(VIP_GROUP), QOR_WS(DUEL_GROUP), QOR_WS(numResourceGroups))
#undef QOR_WS

// The special advisor (1) has no constant.
QOR_ENUM(kAdvisorTypes, BaseAdvisor::Type, BaseAdvisor::atPremium, BaseAdvisor::atNum,
         (std::initializer_list<int64_t>{BaseAdvisor::atSpecial}), QOR_ROW(BaseAdvisor, atPremium),
         QOR_ROW(BaseAdvisor, atNum))

QOR_ENUM(kResearchedUnlockTypes, researchedUnlocks::Type, researchedUnlocks::tInvalid,
         researchedUnlocks::numResearchedUnlockTypes, QOR_NONE, QOR_ROW(researchedUnlocks, tInvalid),
         QOR_ROW(researchedUnlocks, tBuilding), QOR_ROW(researchedUnlocks, tUnit), QOR_ROW(researchedUnlocks, tHero),
         QOR_ROW(researchedUnlocks, tTech), QOR_ROW(researchedUnlocks, numResearchedUnlockTypes))

QOR_ENUM(kUnlockTypes, Unlocks::UnlockType, Unlocks::MAIN, Unlocks::NUM,
         (std::initializer_list<int64_t>{Unlocks::UNLOCK_10, Unlocks::UNLOCK_11, Unlocks::CORPORATION_WAR}),
         QOR_ROW(Unlocks, MAIN), QOR_ROW(Unlocks, QUESTS), QOR_ROW(Unlocks, MISSIONS), QOR_ROW(Unlocks, DAILY_REWARDS),
         QOR_ROW(Unlocks, MODULES), QOR_ROW(Unlocks, RATING), QOR_ROW(Unlocks, LEAGUE_ROUND),
         QOR_ROW(Unlocks, ANTIMATTER), QOR_ROW(Unlocks, REVENGE), QOR_ROW(Unlocks, RAID), QOR_ROW(Unlocks, DUEL),
         QOR_ROW(Unlocks, EDITOR), QOR_ROW(Unlocks, HEROES), QOR_ROW(Unlocks, NUM))
QOR_ENUM(kUnlockStates, Unlocks::UnlockState, Unlocks::NOTLOADED, Unlocks::numUnlockStates, QOR_NONE,
         QOR_ROW(Unlocks, NOTLOADED), QOR_ROW(Unlocks, LOCKED), QOR_ROW(Unlocks, TUTORIAL), QOR_ROW(Unlocks, OPENED))

// ---- Army and equipment ----

QOR_ENUM(kArmyTypes, units::ArmyType, units::atOwn, units::numArmyTypes, QOR_NONE, QOR_ROW(units, atOwn),
         QOR_ROW(units, atReinf), QOR_ROW(units, atMerc), QOR_ROW(units, atDailyUnits), QOR_ROW(units, numArmyTypes))
QOR_ENUM(kUnitTypes, units::UnitType, units::utMarine, units::numUnitTypes, QOR_NONE, QOR_ROW(units, utMarine),
         QOR_ROW(units, utGrenadier), QOR_ROW(units, utRider), QOR_ROW(units, utLightRobot), QOR_ROW(units, utRoboMine),
         QOR_ROW(units, utHelicopter), QOR_ROW(units, utBuggy), QOR_ROW(units, utProtoplasmemitter),
         QOR_ROW(units, utBattleCruiser), QOR_ROW(units, utHeavyRobot), QOR_ROW(units, numUnitTypes))
QOR_ENUM(kUnitTargetTypes, units::TargetType, units::ttGround, units::numTargetTypes, QOR_NONE,
         QOR_ROW(units, ttGround), QOR_ROW(units, ttAir), QOR_ROW(units, ttAll))
QOR_ENUM(kAttackTypes, units::AttackType, units::atDamage, units::numAttackTypes, QOR_NONE, QOR_ROW(units, atDamage),
         QOR_ROW(units, atHeal))
QOR_ENUM(kDamageTypes, units::DamageType, units::dtUnit, units::numDamageTypes, QOR_NONE, QOR_ROW(units, dtUnit),
         QOR_ROW(units, dtSplash), QOR_ROW(units, numDamageTypes))
QOR_ENUM(kPriorityTargetTypes, units::PriorityTargetType, units::pttClosest, units::numPriorityTargetTypes, QOR_NONE,
         QOR_ROW(units, pttClosest), QOR_ROW(units, pttFavorite))

QOR_ENUM(kHeroTypes, heroes::Type, heroes::tank, heroes::numTypes, QOR_NONE, QOR_ROW(heroes, tank),
         QOR_ROW(heroes, killer), QOR_ROW(heroes, healer), QOR_ROW(heroes, numTypes))
QOR_ENUM(kHeroAbilities, Hero::AbilityType, Hero::fullShield, Hero::numAbilityTypes, QOR_NONE,
         QOR_ROW(Hero, fullShield), QOR_ROW(Hero, criticalDamage), QOR_ROW(Hero, healing),
         QOR_AS("numHeroAbilities", Hero::numAbilityTypes))

QOR_ENUM(kTechTypes, techs::TechType, techs::ttAirStrike, techs::numTechTypes, QOR_NONE, QOR_ROW(techs, ttAirStrike),
         QOR_ROW(techs, ttKineticArmor), QOR_ROW(techs, ttEarthQuake), QOR_ROW(techs, ttFury),
         QOR_ROW(techs, ttEMPBlock), QOR_ROW(techs, ttNanoHeal), QOR_ROW(techs, ttTeleport),
         QOR_ROW(techs, ttEnergyShield), QOR_ROW(techs, ttDurtyBomb), QOR_ROW(techs, ttHacking),
         QOR_ROW(techs, numTechTypes))
QOR_ENUM(kTechTargetTypes, techs::TargetType, techs::ttAny, techs::numTargetTypes, QOR_NONE, QOR_ROW(techs, ttAny),
         QOR_ROW(techs, ttBase), QOR_ROW(techs, ttUnits), QOR_ROW(techs, numTargetTypes))
QOR_ENUM(kObjectsGroups, techs::ObjectsGroup, techs::ogFlyUnits, techs::numObjectsGroups, QOR_NONE,
         QOR_ROW(techs, ogFlyUnits), QOR_ROW(techs, ogGroundUnits), QOR_ROW(techs, ogHQ), QOR_ROW(techs, ogTowers),
         QOR_ROW(techs, ogBuildings), QOR_ROW(techs, ogStorages), QOR_ROW(techs, ogMinings), QOR_ROW(techs, ogWalls),
         QOR_ROW(techs, ogFlyHeroes), QOR_ROW(techs, ogGroundHeroes), QOR_ROW(techs, numObjectsGroups))

#define QOR_MT(name) QOR_ROW(Module, name)
QOR_ENUM(kModuleTypes, Module::Type, Module::tTowerGatling, Module::numTypes, QOR_NONE, QOR_MT(tTowerGatling),
         QOR_MT(tTowerRocketLauncher), QOR_MT(tTowerMultiRocket), QOR_MT(tTowerAntiAir), QOR_MT(tTowerTesla),
         QOR_MT(tTowerPlasma), QOR_MT(tUnitMarine), QOR_MT(tUnitGrenadier), QOR_MT(tUnitRaider),
         QOR_MT(tUnitLightRobot), QOR_MT(tUnitRoboMine), QOR_MT(tUnitHelicopter), QOR_MT(tUnitBuggy),
         QOR_MT(tUnitEmitter), QOR_MT(tUnitBattlecruiser), QOR_MT(tUnitHeavyRobot), QOR_MT(tTechAirStrike),
         QOR_MT(tTechKineticArmor), QOR_MT(tTechEarthQuake), QOR_MT(tTechFury), QOR_MT(tTechEMPBlock),
         QOR_MT(tTechNanoHeal), QOR_MT(tTechTeleport), QOR_MT(tTechEnergyShield), QOR_MT(tTechDurtyBomb),
         QOR_MT(tTechHacking), QOR_MT(tHeroTank_attack), QOR_MT(tHeroTank_health), QOR_MT(tHeroTank_shield),
         QOR_MT(tHeroKiller_attack), QOR_MT(tHeroKiller_health), QOR_MT(tHeroKiller_shield), QOR_MT(tHeroHealer_attack),
         QOR_MT(tHeroHealer_health), QOR_MT(tHeroHealer_shield), QOR_MT(numTypes))
QOR_ENUM(kModuleSubTypes, Module::SubType, Module::tsAttack, Module::tsNumSubTypes, QOR_NONE, QOR_MT(tsAttack),
         QOR_MT(tsHealth), QOR_MT(tsShield), QOR_MT(tsNumSubTypes))
QOR_ENUM(kModuleAttributes, Module::Attribute, Module::aDamage, Module::numAttributes, QOR_NONE, QOR_MT(aDamage),
         QOR_MT(aHealth), QOR_MT(aRange), QOR_MT(aShield), QOR_MT(aDuration), QOR_MT(aShieldCapacity), QOR_MT(aBonus),
         QOR_MT(aCapacity), QOR_MT(aPerfomance), QOR_MT(aDamageDOT), QOR_MT(aShieldDuration), QOR_MT(aHealthBuildings),
         QOR_MT(aDamageFury), QOR_MT(numAttributes))
QOR_ENUM(kModuleTiers, Module::Tier, Module::tSimple, Module::numTiers, QOR_NONE, QOR_MT(tSimple), QOR_MT(tRare),
         QOR_MT(tLegendary), QOR_MT(numTiers))
QOR_ENUM(kPersonalBonusTypes, Module::PersonalBonusType, Module::pbtUnit, Module::numPersonalBonusTypes, QOR_NONE,
         QOR_MT(pbtUnit), QOR_MT(pbtBuilding), QOR_MT(pbtAttackGroup), QOR_MT(pbtDefenceGroup),
         QOR_MT(numPersonalBonusTypes))
#undef QOR_MT

QOR_ENUM(kSupplySlotTypes, ModulesSupplyPacks::SlotType, ModulesSupplyPacks::stModule, ModulesSupplyPacks::numSlotTypes,
         QOR_NONE, QOR_ROW(ModulesSupplyPacks, stModule), QOR_ROW(ModulesSupplyPacks, stHeroCards),
         QOR_ROW(ModulesSupplyPacks, stMixed), QOR_ROW(ModulesSupplyPacks, numSlotTypes))

#define QOR_AT(name) QOR_ROW(Artifact, name)
QOR_ENUM(kArtifactTypes, Artifact::Type, Artifact::tResurrection, Artifact::numTypes, QOR_NONE, QOR_AT(tResurrection),
         QOR_AT(tClonning), QOR_AT(tDestruction), QOR_AT(tBerserk), QOR_AT(tQuantum), QOR_AT(tDurability),
         QOR_AT(tAbsorption), QOR_AT(tReactivity), QOR_AT(tHeroesDestruction), QOR_AT(tReversibility),
         QOR_AT(tHeroesReactivity), QOR_AT(tReflection), QOR_AT(tHeroesDurability), QOR_AT(tHeroesQuantum),
         QOR_AT(tHeroesResurrection), QOR_AT(tHeroesBerserk), QOR_AT(tTowersDurability), QOR_AT(tTowersDestruction),
         QOR_AT(tTowersRampage), QOR_AT(tTowersAbsorption), QOR_AT(tTowersQuantum), QOR_AT(tTowersReflection),
         QOR_AT(numTypes))
#undef QOR_AT
QOR_ENUM(kExchangeCostTypes, ArtifactProtections::ExchangeOptionCostType, ArtifactProtections::aptResource,
         ArtifactProtections::numExchangeOptionCostType, QOR_NONE, QOR_ROW(ArtifactProtections, aptResource),
         QOR_ROW(ArtifactProtections, aptCrystal), QOR_ROW(ArtifactProtections, aptModule),
         QOR_ROW(ArtifactProtections, aptArtifact), QOR_ROW(ArtifactProtections, numExchangeOptionCostType))

QOR_ENUM(kMiniBoostParams, MiniBoost::ParamType, MiniBoost::mbpCapacity, MiniBoost::numMiniBoostParamTypes, QOR_NONE,
         QOR_ROW(MiniBoost, mbpCapacity), QOR_ROW(MiniBoost, mbpHelicopters), QOR_ROW(MiniBoost, mbpResourceSteal),
         QOR_ROW(MiniBoost, mbpResourceProduce), QOR_ROW(MiniBoost, mbpDamageUnit), QOR_ROW(MiniBoost, mbpDamageBuild),
         QOR_ROW(MiniBoost, mbpUnitRecreation), QOR_ROW(MiniBoost, numMiniBoostParamTypes))

// ---- Meta-game ----

QOR_ENUM(kAttackStatuses, AttackInfo::Status, AttackInfo::sInvalid, AttackInfo::numStatuses, QOR_NONE,
         QOR_ROW(AttackInfo, sInvalid), QOR_ROW(AttackInfo, sInited), QOR_ROW(AttackInfo, sPreview),
         QOR_ROW(AttackInfo, sGoingToBattle), QOR_ROW(AttackInfo, sBattle), QOR_ROW(AttackInfo, sFinishing),
         QOR_ROW(AttackInfo, sFinished))
QOR_ENUM(kHeroesRestoreStates, AttackInfoAdsHelper::HeroesRestoreState, AttackInfoAdsHelper::hrsCanUse,
         AttackInfoAdsHelper::numHeroesRestoreStates, QOR_NONE, QOR_ROW(AttackInfoAdsHelper, hrsCanUse),
         QOR_ROW(AttackInfoAdsHelper, hrsAlreadyUsed), QOR_ROW(AttackInfoAdsHelper, hrsCantUse),
         QOR_ROW(AttackInfoAdsHelper, numHeroesRestoreStates))
QOR_ENUM(kMatchLogTypes, MatchLogList::LogType, MatchLogList::ltAttack, MatchLogList::numLogTypes, QOR_NONE,
         QOR_ROW(MatchLogList, ltAttack), QOR_ROW(MatchLogList, ltDefense), QOR_ROW(MatchLogList, numLogTypes))

// The corporation actions (4 to 6) have no constant.
QOR_ENUM(kQuestActions, Quest::ActionType, Quest::atBuildingBuild, Quest::numActionTypes,
         (std::initializer_list<int64_t>{Quest::atJoinCorp, Quest::atCorpWar, Quest::atCorpWin}),
         QOR_ROW(Quest, atBuildingBuild), QOR_ROW(Quest, atBuildingUpgrade), QOR_ROW(Quest, atUnitResearch),
         QOR_ROW(Quest, atUnitProduction), QOR_ROW(Quest, atStarPortCapacity), QOR_ROW(Quest, atEnterLeague),
         QOR_ROW(Quest, atManual), QOR_ROW(Quest, numActionTypes))

#define QOR_SO(name) QOR_ROW(SpecialOffers, name)
QOR_ENUM(kOfferTypes, SpecialOffers::OfferType, SpecialOffers::SOT_CRYSTALS_DISCOUNT, SpecialOffers::SOT_END, QOR_NONE,
         QOR_SO(SOT_CRYSTALS_DISCOUNT), QOR_SO(SOT_CONSTRUCTOR), QOR_SO(SOT_WHELL_OF_FORTUNE), QOR_SO(SOT_MONETIZER),
         QOR_SO(SOT_BUILDINGS), QOR_SO(SOT_DLC_OFFER), QOR_SO(SOT_CRYSTALS_DISCOUNT_V2), QOR_SO(SOT_END))
QOR_ENUM(kPurchaseTypes, SpecialOffers::PurchaseType, SpecialOffers::PT_ON_CRYSTALS, SpecialOffers::PT_END, QOR_NONE,
         QOR_SO(PT_ON_CRYSTALS), QOR_SO(PT_INN_APP_PURCHASE), QOR_SO(PT_FOR_SHARING), QOR_SO(PT_FREE_GIFT),
         QOR_SO(PT_END))
QOR_ENUM(kDesignTypes, SpecialOffers::DesignBackgroundType, SpecialOffers::DBT_DEFAULT, SpecialOffers::DBT_END,
         QOR_NONE, QOR_SO(DBT_DEFAULT), QOR_SO(DBT_RAMADAN), QOR_SO(DBT_NEW_YEAR), QOR_SO(DBT_END))
// Kinds 15 to 18 have no constant.
QOR_ENUM(kSyncActionTypes, SpecialOffers::SyncActionType, SpecialOffers::satBuildAdd, SpecialOffers::numSyncActionTypes,
         (std::initializer_list<int64_t>{15, 16, 17, 18}), QOR_SO(satBuildAdd), QOR_SO(satBuildUpgrade),
         QOR_SO(satRemoveGarbage), QOR_SO(satModuleAdd), QOR_SO(satModuleUpdate), QOR_SO(satAntimatterAdd),
         QOR_SO(satCrystalsAdd), QOR_SO(satReinforcementAdd), QOR_SO(satSetResourcesCount),
         QOR_SO(satEnabledOrExtendPremiumAdvisor), QOR_SO(satStarShipAdd), QOR_SO(satStarShipUpgrade),
         QOR_SO(satUnitUpgrade), QOR_SO(satError), QOR_SO(satCrystalsJeckpotAdd), QOR_SO(numSyncActionTypes))
QOR_ENUM(kFortuneApplyTypes, SpecialOffers::FortuneApplyType, SpecialOffers::fatWithVideo,
         SpecialOffers::numFortuneApplyType, QOR_NONE, QOR_SO(fatWithVideo), QOR_SO(fatFree), QOR_SO(fatWithForceVideo),
         QOR_SO(numFortuneApplyType))
#undef QOR_SO

QOR_ENUM(kDuelStatuses, DuelState::Status, DuelState::dsNo, DuelState::numDuelStatus, QOR_NONE,
         QOR_ROW(DuelState, dsNo), QOR_ROW(DuelState, dsStarted), QOR_ROW(DuelState, dsFinished),
         QOR_ROW(DuelState, numDuelStatus))
QOR_ENUM(kWarGamesStatuses, WarGames::Status, WarGames::wgsInactive, WarGames::numWarGameStatus, QOR_NONE,
         QOR_ROW(WarGames, wgsInactive), QOR_ROW(WarGames, wgsStarted), QOR_ROW(WarGames, wgsActive),
         QOR_ROW(WarGames, wgsCountdown), QOR_ROW(WarGames, wgsBuffering), QOR_ROW(WarGames, wgsFinished),
         QOR_ROW(WarGames, numWarGameStatus))
QOR_ENUM(kCorporateWarsStatuses, CorporateWars::Status, CorporateWars::FAIL_RESULTS, CorporateWars::STATUS_NUM,
         QOR_NONE, QOR_ROW(CorporateWars, NO_ACTIVE), QOR_ROW(CorporateWars, QUALIFICATION),
         QOR_ROW(CorporateWars, WAITING), QOR_ROW(CorporateWars, WAR), QOR_ROW(CorporateWars, WAITING_RESULTS),
         QOR_ROW(CorporateWars, FAIL_RESULTS), QOR_ROW(CorporateWars, STATUS_NUM))
QOR_ENUM(kMassacreStatuses, BaseMassacre::Status, BaseMassacre::NO_ACTIVE, BaseMassacre::STATUS_NUM, QOR_NONE,
         QOR_ROW(BaseMassacre, NO_ACTIVE), QOR_ROW(BaseMassacre, ACTIVE), QOR_ROW(BaseMassacre, WAITING_RESULTS),
         QOR_ROW(BaseMassacre, STATUS_NUM))
QOR_ENUM(kStrongestTopStates, StrongestTop::DuelState, StrongestTop::dsInvalid, StrongestTop::numDuelStates, QOR_NONE,
         QOR_ROW(StrongestTop, dsInvalid), QOR_ROW(StrongestTop, dsNoActive), QOR_ROW(StrongestTop, dsPlayerLocked),
         QOR_ROW(StrongestTop, dsActive), QOR_ROW(StrongestTop, dsFinished))

QOR_ENUM(kDailyRewardTypes, DailyRewards::RewardType, DailyRewards::drResources, DailyRewards::drTypes, QOR_NONE,
         QOR_ROW(DailyRewards, drResources), QOR_ROW(DailyRewards, drModule), QOR_ROW(DailyRewards, drUnits),
         QOR_ROW(DailyRewards, drBuilding), QOR_ROW(DailyRewards, drUnitProductionAccelerate),
         QOR_ROW(DailyRewards, drBoost), QOR_ROW(DailyRewards, drTypes))
QOR_ENUM(kDailyDayStates, DailyRewards::DayState, DailyRewards::dsCanTake, DailyRewards::numDayStates, QOR_NONE,
         QOR_ROW(DailyRewards, dsCanTake), QOR_ROW(DailyRewards, dsTaken), QOR_ROW(DailyRewards, dsProcessing),
         QOR_ROW(DailyRewards, dsNotAvailable))

QOR_ENUM(kMissionStates, Missions::State, Missions::msInactive, Missions::numStates, QOR_NONE,
         QOR_ROW(Missions, msInactive), QOR_ROW(Missions, msActive), QOR_ROW(Missions, msComplete))
QOR_ENUM(kMissionTypes, Missions::Type, Missions::dmAttackAlienBase, Missions::dmTypes, QOR_NONE,
         QOR_ROW(Missions, dmAttackAlienBase), QOR_ROW(Missions, dmDestroyAlienBase), QOR_ROW(Missions, dmStealTitan),
         QOR_ROW(Missions, dmStealEnergy), QOR_ROW(Missions, dmCollectTitan), QOR_ROW(Missions, dmCollectEnergy),
         QOR_ROW(Missions, dmWarGamesPositionUpperOrEqual), QOR_ROW(Missions, dmDuelVictory),
         QOR_ROW(Missions, dmDuelParticipate), QOR_ROW(Missions, dmAnyBuildingBuildOrUpgrade),
         QOR_ROW(Missions, dmTypes))
QOR_ENUM(kEventMissionNotifications, EventMissions::NotificationType, EventMissions::NOTIFICATION_NEW,
         EventMissions::numNotificationTypes, QOR_NONE, QOR_ROW(EventMissions, NOTIFICATION_NEW),
         QOR_ROW(EventMissions, NOTIFICATION_DONE))

#define QOR_RK(name) QOR_ROW(RankType, name)
QOR_ENUM(kRanks, RankType, RankType::PrivateSoldier, RankType::RanksCount, QOR_NONE, QOR_RK(PrivateSoldier),
         QOR_RK(Private1stClass), QOR_RK(Corporal), QOR_RK(Sergeant), QOR_RK(MasterSergeant), QOR_RK(FirstSergeant),
         QOR_RK(SergeantMajor), QOR_RK(WarrantOfficer), QOR_RK(SecondLieutenant), QOR_RK(FirstLieutenant),
         QOR_RK(Captain), QOR_RK(Major), QOR_RK(LtColonel), QOR_RK(Colonel), QOR_RK(BrigadierGeneral),
         QOR_RK(MajorGeneral), QOR_RK(LieutenantGeneral), QOR_RK(General), QOR_RK(GeneralOfArmy),
         QOR_RK(GeneralOfGalaxy))
#undef QOR_RK
QOR_ENUM(kSeasonStates, ratings::SeasonState, ratings::OutOfSeason, ratings::numSeasonStates, QOR_NONE,
         QOR_ROW(ratings, OutOfSeason), QOR_ROW(ratings, InProgress), QOR_ROW(ratings, Finish))
QOR_ENUM(kRecruitingFilters, recruiting::Filter, recruiting::AverageDamage, recruiting::numFilters, QOR_NONE,
         QOR_ROW(recruiting, AverageDamage), QOR_ROW(recruiting, PlayerRank), QOR_ROW(recruiting, CrystalsPrice),
         QOR_ROW(recruiting, FiltersCount), QOR_ROW(recruiting, None))
QOR_ENUM(kRecruitingStatuses, recruiting::Status, recruiting::New, recruiting::numStatuses, QOR_NONE,
         QOR_ROW(recruiting, New), QOR_ROW(recruiting, Active), QOR_ROW(recruiting, Reserved),
         QOR_ROW(recruiting, Purchased))
QOR_ENUM(kAuthorizationProviders, Authorization::Provider, Authorization::FACEBOOK, Authorization::numProviders,
         QOR_NONE, QOR_ROW(Authorization, FACEBOOK), QOR_ROW(Authorization, GOOGLE_PLAY),
         QOR_ROW(Authorization, GAME_CENTER))
QOR_ENUM(kAgreementTypes, gdpr::AgreementType, gdpr::TERMS_OF_SERVICE, gdpr::numAgreementTypes, QOR_NONE,
         QOR_ROW(gdpr, TERMS_OF_SERVICE), QOR_ROW(gdpr, PRIVACY_POLICY), QOR_ROW(gdpr, OPTING_OUT))
QOR_ENUM(kTowerShieldAttackTypes, debug_logic::TowerShieldAttackType, debug_logic::eNone,
         debug_logic::numTowerShieldAttackTypes, QOR_NONE, QOR_ROW(debug_logic, eNone), QOR_ROW(debug_logic, eIgnore),
         QOR_ROW(debug_logic, eDeactivate))
QOR_ENUM(kCardPackTypes, CardsShop::PackType, CardsShop::ptBuildingsCards, CardsShop::numPackTypes, QOR_NONE,
         QOR_ROW(CardsShop, ptBuildingsCards), QOR_ROW(CardsShop, ptAttackCards), QOR_ROW(CardsShop, ptRandomCards))
QOR_ENUM(kVipAbilities, ::Vip::AbilityType, ::Vip::atNonBattleBuildSpeedup, ::Vip::numAbilityTypes, QOR_NONE,
         QOR_ROW(::Vip, atNonBattleBuildSpeedup), QOR_ROW(::Vip, atBattleBuildSpeedup),
         QOR_ROW(::Vip, atHeroUpgradeSpeedup), QOR_ROW(::Vip, atUnitUpgradeSpeedup),
         QOR_ROW(::Vip, atTechUpgradeSpeedup), QOR_ROW(::Vip, atResearchingSpeedup),
         QOR_ROW(::Vip, atAMGenFromEnergySpeedup), QOR_ROW(::Vip, atAMGenFromTitanSpeedup),
         QOR_ROW(::Vip, atRedCreditsBonus), QOR_ROW(::Vip, atBlueCreditsBonus), QOR_ROW(::Vip, numAbilityTypes))

#define QOR_SR(name) QOR_ROW(ShopOfferReward, name)
QOR_ENUM(kShopRewardTypes, ShopOfferReward::Type, ShopOfferReward::tAntimatter,
         ShopOfferReward::numShopOfferRewardItemTypes, QOR_NONE, QOR_SR(tAntimatter), QOR_SR(tCrystals), QOR_SR(tTitan),
         QOR_SR(tEnergy), QOR_SR(tResourceWS), QOR_SR(tModule), QOR_SR(tItemSet), QOR_SR(tRandomItemSet),
         QOR_SR(tArtifact), QOR_SR(numShopOfferRewardItemTypes))
QOR_ENUM(kShopRewardItemTypes, ShopOfferReward::ItemType, ShopOfferReward::itRedCrystals, ShopOfferReward::numItemTypes,
         QOR_NONE, QOR_SR(itRedCrystals), QOR_SR(itFreeTraining),
         QOR_AS("numShopOfferRewardItemItemTypes", ShopOfferReward::numItemTypes))
QOR_ENUM(kShopRewardRandomTypes, ShopOfferReward::RandomItemType, ShopOfferReward::ritRandomHeroArtifactSet,
         ShopOfferReward::numRandomItemTypes, QOR_NONE, QOR_SR(ritRandomHeroArtifactSet),
         QOR_SR(ritRandomUnitArtifactSet), QOR_SR(ritRandomTowerAritifactSet), QOR_SR(ritLegendaryRandomTankModuleSet),
         QOR_SR(ritLegendaryRandomHealerModuleSet), QOR_SR(ritLegendaryRandomKillerModuleSet),
         QOR_SR(ritRareRandomTankModuleSet), QOR_SR(ritRareRandomHealerModuleSet), QOR_SR(ritRareRandomKillerModuleSet),
         QOR_SR(ritCommonRandomTankModuleSet), QOR_SR(ritCommonRandomHealerModuleSet),
         QOR_SR(ritCommonRandomKillerModuleSet), QOR_SR(ritLegendaryRandomUnitModuleSet),
         QOR_SR(ritRareRandomUnitModuleSet), QOR_SR(ritCommonRandomUnitModuleSet),
         QOR_SR(ritLegendaryRandomTowerModuleSet), QOR_SR(ritRareRandomTowerModuleSet),
         QOR_SR(ritCommonRandomTowerModuleSet), QOR_SR(ritLegendaryRandomTechModuleSet),
         QOR_SR(ritRareRandomTechModuleSet), QOR_SR(ritCommonRandomTechModuleSet), QOR_SR(ritCommonRandomModuleSet),
         QOR_SR(ritRareRandomModuleSet), QOR_SR(ritLegendaryRandomModuleSet), QOR_SR(ritRandomArtifactSet),
         QOR_AS("numShopOfferRewardItemRandomItemTypeTypes", ShopOfferReward::numRandomItemTypes))
#undef QOR_SR

#undef QOR_ENUM
#undef QOR_AS
#undef QOR_ROW
#undef QOR_NONE

template <size_t N>
void add(const char* table, const std::array<luaZyr::LuaConstant, N>& constants)
{
    luaZyr::addLuaConstants(table, constants.data(), uint32_t(N));
}
}  // namespace

void addConstants()
{
    add("StarBase", kModes);
    add("StarBase", kBaseKinds);
    add("StarBase", kReplayTypes);
    add("resources", kResourceTypes);
    add("Building", kBuildingTypes);
    add("Building", kBuildingGroups);
    add("BaseTotem", kTotemProperties);
    add("Shield", kShieldTypes);
    add("Garbage", kGarbageTypes);
    add("Decoration", kDecorationTypes);
    add("ResourceWS", kResourceWSTypes);
    add("ResourceWS", kResourceWSGroups);
    add("BaseAdvisor", kAdvisorTypes);
    add("ResearchedUnlocks", kResearchedUnlockTypes);
    add("UnlockType", kUnlockTypes);
    add("UnlockState", kUnlockStates);

    add("units", kArmyTypes);
    add("units", kUnitTypes);
    add("units", kUnitTargetTypes);
    add("units", kAttackTypes);
    add("units", kDamageTypes);
    add("units", kPriorityTargetTypes);
    add("heroes", kHeroTypes);
    add("HeroAbility", kHeroAbilities);
    add("techs", kTechTypes);
    add("techs", kTechTargetTypes);
    add("techs", kObjectsGroups);
    add("Module", kModuleTypes);
    add("Module", kModuleSubTypes);
    add("Module", kModuleAttributes);
    add("Module", kModuleTiers);
    add("Module", kPersonalBonusTypes);
    add("ModulesSupplyPacks", kSupplySlotTypes);
    add("Artifact", kArtifactTypes);
    add("ArtifactProtections", kExchangeCostTypes);
    add("MiniBoost", kMiniBoostParams);

    add("AttackInfo", kAttackStatuses);
    add("AttackInfoAdsHelper", kHeroesRestoreStates);
    add("MatchLogList", kMatchLogTypes);
    add("Quest", kQuestActions);
    add("SpecialOffers", kOfferTypes);
    add("SpecialOffers", kPurchaseTypes);
    add("SpecialOffers", kDesignTypes);
    add("SpecialOffers", kSyncActionTypes);
    add("SpecialOffers", kFortuneApplyTypes);
    add("DuelState", kDuelStatuses);
    add("WarGames", kWarGamesStatuses);
    add("CorporateWars", kCorporateWarsStatuses);
    add("BaseMassacre", kMassacreStatuses);
    add("strongest_top", kStrongestTopStates);
    add("DailyRewards", kDailyRewardTypes);
    add("DailyRewards", kDailyDayStates);
    add("Missions", kMissionStates);
    add("Missions", kMissionTypes);
    add("EventMissions", kEventMissionNotifications);
    add("PlayerRank", kRanks);
    add("SeasonState", kSeasonStates);
    add("RecruitinigFilter", kRecruitingFilters);
    add("RecruitingStatus", kRecruitingStatuses);
    add("Authorization", kAuthorizationProviders);
    add("gdpr", kAgreementTypes);
    add("debug_logic", kTowerShieldAttackTypes);
    add("CardsShop", kCardPackTypes);
    add("Vip", kVipAbilities);
    add("ShopOfferRewardItem", kShopRewardTypes);
    add("ShopOfferRewardItem", kShopRewardItemTypes);
    add("ShopOfferRewardItem", kShopRewardRandomTypes);
}
}  // namespace gameLuaConstants
