#pragma once

#include "common/SimpleArray.h"
#include "common/SimpleString.h"
#include "core/Vary.h"
#include "gameAPI/logic/StarBaseEditor/StarBaseEditor.h"
#include "gameAPI/logic/StarBase/StarBasePower.h"
#include "gameAPI/logic/Achievements/Achievements.h"
#include "gameAPI/logic/CorporationInfo/CorporationInfo.h"
#include "gameAPI/logic/DailyRewards/DailyRewards.h"
#include "gameAPI/logic/Defense/DefenseInfo.h"
#include "gameAPI/logic/MatchLogs/MatchLogList.h"
#include "gameAPI/logic/PlayerInfo/PlayerInfo.h"
#include "gameAPI/logic/PlayerRewards/PlayerRewards.h"
#include "gameAPI/logic/Quests/QuestList.h"
#include "gameAPI/logic/Revenge/Revenge.h"
#include "gameAPI/logic/RewardForChooseOffer/RewardForChooseOffer.h"
#include "gameAPI/logic/Shield/Shield.h"
#include "gameAPI/logic/ShopOffers/ShopOffers.h"
#include "gameAPI/logic/SinglePlayer/SinglePlayer.h"
#include "gameAPI/logic/SpaceMap/SpaceMap.h"
#include "gameAPI/logic/Surfaces/Surfaces.h"
#include "gameAPI/logic/Tutorial/Tutorial.h"
#include "gameAPI/logic/Vip/Vip.h"
#include "gameAPI/logic/WarGames/WarGames.h"
#include "gameAPI/logic/artifacts/ArtifactList.h"
#include "gameAPI/logic/artifacts/ArtifactProtections.h"
#include "gameAPI/logic/advisors/PremiumAdvisor.h"
#include "gameAPI/logic/buildings/SpacePlatform.h"
#include "gameAPI/logic/boosts/MiniBoosts.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/drones/Drones.h"
#include "gameAPI/logic/heroes/HeroesInventory.h"
#include "gameAPI/logic/modules/Inventory.h"
#include "gameAPI/logic/resources/CardsShop.h"
#include "gameAPI/logic/resources/CreditsShop.h"
#include "gameAPI/logic/resources/ResourceWS.h"
#include "gameAPI/logic/unlocks/ResearchedUnlocks.h"
#include "gameAPI/logic/unlocks/Unlocks.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "math/Vec2.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <string>
#include <vector>

class GameAPIEventHandler;

namespace game_logic::profile_data
{
class ProfileData;
class StarBase;
}

namespace gameAPI
{
class BaseObject;
class BaseStorage;
class Building;
class Decoration;
class Garbage;
class CorporateHQ;
class Headquarters;
class MatchLog;
class Process;
class SpecialOffers;
class StarPort;
struct StarBaseAccountRecords;
struct StarBaseEvents;
struct StarBaseMissions;

// The record of the player whose base is looked at in guest mode.
class GuestInfo
{
public:
    explicit GuestInfo(StarBase* starBase) : mStarBase(starBase) {}
    // The guest mode's player record; false, reported, outside guest mode.
    bool load(const game_logic::profile_data::ProfileData* profile);
    const PlayerInfo& getPlayerInfo() const { return mPlayerInfo; }

private:
    StarBase* mStarBase;
    PlayerInfo mPlayerInfo;  // made without a star base: it changes nothing
};

// The game state of one loaded base, built from the server's profile. The
// mode decides what may change locally: only the own base changes and reports
// its changes; a developer base accepts every change without recording it;
// the other modes only show a base. Driven by the game-API update queue once
// started. Main thread only.
class StarBase : public Vary
{
public:
    enum Mode : int32_t
    {
        modeOwn,
        modeGuest,
        modeAttack,
        modeReplay,
        modeDeveloper,
        modeEditor,
        numModes,
    };

    // The base kinds: what getBaseKind answers.
    enum BaseKind : int32_t
    {
        stateOwn,    // the ground base
        stateSpace,  // the space base
        numStates,
    };

    // The match type of a replay, as the protocol numbers PvP matches; 0
    // (no constant) when the replay data carries none.
    enum ReplayType : int32_t
    {
        ReplayBase = 1,
        ReplayDuel,
        ReplayWar,
        ReplayRaid,
        ReplayRevenge,
        numReplayTypes,
    };

    // Developer tool rights, from the profile's list of available actions.
    enum AccessRole : int32_t
    {
        arManageOwnStarBase,
        arManageOtherStarBase,
        arManageMission,
        numAccessRoles,
    };

    // Reads the profile, and creates the star-base record in it when absent.
    explicit StarBase(game_logic::profile_data::ProfileData& profile);
    ~StarBase() override;

    // Enters the game-API queue once; the result of the first call after.
    bool start();
    void stop();
    bool isStarted() const { return mStarted; }
    // The first base after the game started or restarted.
    bool isRestarted() const { return mRestarted; }
    bool inQueue() const { return _getQueue() != -1; }
    // Advances by the real time elapsed since the last update, scaled by the
    // queue's speed. Stays in the queue until stopped.
    bool update(float dt) override;

    Mode getMode() const { return mMode; }
    // Outside attack and replay mode the device's idle timer is enabled
    // again; an attack or a replay keeps the screen on until its battle is over.
    void setCurrentDeviceBGMode() const;
    // Seconds the application may keep running in the background: none
    // while content downloads or its differences are asked for; a battle
    // that is starting or running keeps its time left and 10 s more;
    // otherwise "network.run_in_bg" (0 without it).
    int32_t getBackgroundRunSeconds() const;
    static constexpr int32_t kBattleBackgroundExtraSeconds = 10;
    // The battle's speed, 0 to 4, attack mode only; a change goes to the game's speed.
    bool setAttackSpeed(int32_t speed);
    int32_t getAttackSpeed() const { return mAttackSpeed; }
    // The attack session of an attack, replay or defense base.
    AttackInfo& getAttackInfo() { return mAttackInfo; }
    const AttackInfo& getAttackInfo() const { return mAttackInfo; }
    // The match type of a replay; 0 when none.
    int32_t getReplayType() const { return mReplayType; }
    // "mode_own", ...; "" with a report for a mode out of range.
    static const char* getModeName(int32_t mode);
    // Only the own base may change.
    bool canChange() const { return mMode == modeOwn; }
    bool isDeveloper() const { return mMode == modeDeveloper; }

    const char* getPlayerId() const { return mPlayerId.c_str(); }
    // The signed-in account owns this base: its id is the base owner's.
    bool isItMyBase() const;
    int32_t getBaseKind() const { return mBaseKind; }
    bool isSpaceBase() const { return mBaseKind == 1; }
    bool isRevenge() const { return mRevenge; }
    bool isEpicBase() const { return mEpicBase; }
    bool isEventBase() const { return mEventBase; }
    bool isDefenseBase() const { return mDefenseBase; }
    // The ground base was loaded with the player's space base (its platforms
    // and buildings are in the lists too, ready for the switch).
    bool hasSpaceStarBase() const { return mHasSpaceStarBase; }
    int32_t getNumMissionsNeedToCompleteForMultiplayer() const { return mMissionsForMultiplayer; }
    bool canManageOwnStarBase() const { return mAccessRoles[arManageOwnStarBase]; }
    bool canManageOtherStarBase() const { return mAccessRoles[arManageOtherStarBase]; }
    bool canManageMission() const { return mAccessRoles[arManageMission]; }
    // The buildings, one list per type in insertion order. Buildings enter
    // and leave through the building factory and removeAndDelete.
    void addBuilding(Building* building);
    void removeBuilding(Building* building);
    Building* getBuildingByUID(uint32_t uid) const;
    // Whether `building` is one of the base's, still with the id `uid`. Only
    // compares addresses until it knows: a deleted building is not touched.
    bool isLiveBuilding(const Building* building, uint32_t uid) const;
    // How many buildings have left the lists. While it stays the same, a
    // building found live is still one of the base's, so a caller may keep
    // that answer instead of asking again.
    uint64_t getBuildingRemovals() const { return mBuildingRemovals; }
    // Null, with a report, for a type past the table.
    const std::vector<Building*>* getBuildingsOfType(int32_t buildingType) const;
    // -1, with a report, for a type past the table.
    int32_t getBuildingsCount(int32_t buildingType) const;
    Building* getBuildingOfType(int32_t buildingType, uint32_t index) const;
    // The six space tower types together.
    int32_t getSpaceTowersCount() const;
    // The platforms of a space base and the count that prices the next one.
    SpacePlatforms& getSpacePlatforms() { return mSpacePlatforms; }
    const SpacePlatforms& getSpacePlatforms() const { return mSpacePlatforms; }
    // The highest level the type may reach now: the researched one, else the
    // configured maximum within "building_level_limits".
    int32_t getBuildingMaxLevel(int32_t buildingType) const;
    // Own base only ("canChange()"): places a new building through the
    // building's construction; null when it is refused.
    Building* createBuilding(int32_t buildingType, const Vec2& position, bool withDiscount);
    // Recomputes the base power of `category` ("towers", "buildings", ...;
    // empty: everything) for the base kind in view and tells the scripts.
    void updatePower(const char* category);
    // The power category a change of a building of `buildingType` refreshes:
    // "towers" for towers and totems, else "buildings".
    static const char* powerCategoryOf(int32_t buildingType);
    const StarBasePower& getPower() const { return mPower; }
    // Stores the base kind in view (0 ground, 1 space) and recomputes the
    // whole power for it.
    void setBaseKind(int32_t kind);

    // The registry of timed processes, in insertion order. Processes enter
    // through the process factory and leave through their destructor.
    static constexpr uint32_t kMaxProcesses = 128;
    // False, reported, for null, a process already registered or a full registry.
    bool addProcess(Process* process);
    // Reported ("index >= 0") for a process not registered; keeps the others' order.
    void removeProcess(Process* process);
    // New work in play: own base only ("canChange()"); null when the factory refuses.
    Process* createProcess(int32_t type, BaseObject* owner);
    // Runs the process's update with that many seconds; a process that ends
    // is deleted. Answers whether it still runs.
    bool advanceProcess(Process* process, float seconds);
    // Own base only: gives the process's drone back to its set, reported when
    // the set does not know it.
    void releaseProcessDrone(Process* process);
    // Destroys every process working for `owner`, which is going away.
    void dropProcessesOf(const BaseObject* owner);
    uint32_t getProcessesCount() const { return mProcesses.size(); }
    Process* getProcess(uint32_t index) const { return index < mProcesses.size() ? mProcesses[index] : nullptr; }

    // The scripts' game events; null when the scene has not made one. The
    // base owns it: a new one deletes the one it replaces.
    void setEventHandler(GameAPIEventHandler* handler);
    GameAPIEventHandler* getEventHandler() const { return mEventHandler.get(); }

    // The drone set of the base kind in view, and of a chosen kind.
    Drones& getDrones() { return mDrones[isSpaceBase() ? stateSpace : stateOwn]; }
    const Drones& getDrones() const { return mDrones[isSpaceBase() ? stateSpace : stateOwn]; }
    Drones& getDronesOfKind(bool space) { return mDrones[space ? stateSpace : stateOwn]; }
    const Drones& getDronesOfKind(bool space) const { return mDrones[space ? stateSpace : stateOwn]; }

    // Seconds of game time the base has advanced (processes and shields run on it).
    double getElapsedGameTime() const { return mElapsedGameTime; }

    // The player's record, unlock states and resources without storage.
    PlayerInfo& getPlayerInfo() { return mPlayerInfo; }
    const PlayerInfo& getPlayerInfo() const { return mPlayerInfo; }
    // The player's corporation, loaded from the profile when it has one.
    CorporationInfo& getCorporationInfo() { return mCorporationInfo; }
    const CorporationInfo& getCorporationInfo() const { return mCorporationInfo; }
    // The unlock instance a mode reads: the attacked base's in an attack or
    // replay, the visited base's as a guest, else the player's own.
    Unlocks& getUnlocksOfMode(int32_t mode);
    ResourceWSList& getResourcesWS() { return mResourcesWS; }
    const ResourceWSList& getResourcesWS() const { return mResourcesWS; }
    // The player's VIP level and the player's rewards.
    Vip& getVip() { return mVip; }
    const Vip& getVip() const { return mVip; }
    PlayerRewards& getPlayerRewards() { return mPlayerRewards; }
    const PlayerRewards& getPlayerRewards() const { return mPlayerRewards; }
    // The daily login calendar, the cards shop and the credits shop.
    DailyRewards& getDailyRewards() { return mDailyRewards; }
    const DailyRewards& getDailyRewards() const { return mDailyRewards; }
    CardsShop& getCardsShop() { return mCardsShop; }
    const CardsShop& getCardsShop() const { return mCardsShop; }
    CreditsShop& getCreditsShop() { return mCreditsShop; }
    const CreditsShop& getCreditsShop() const { return mCreditsShop; }
    Achievements& getAchievements() { return mAchievements; }
    const Achievements& getAchievements() const { return mAchievements; }
    RewardForChooseOffer& getRewardForChooseOffer() { return mRewardForChooseOffer; }
    const RewardForChooseOffer& getRewardForChooseOffer() const { return mRewardForChooseOffer; }
    ShopOffers& getShopOffers() { return mShopOffers; }
    const ShopOffers& getShopOffers() const { return mShopOffers; }
    // The tutorial, the quests, the single-player missions and the revenge.
    Tutorial& getTutorial() { return mTutorial; }
    const Tutorial& getTutorial() const { return mTutorial; }
    QuestList& getQuests() { return mQuests; }
    const QuestList& getQuests() const { return mQuests; }
    SinglePlayer& getSinglePlayer() { return mSinglePlayer; }
    const SinglePlayer& getSinglePlayer() const { return mSinglePlayer; }
    Revenge& getRevengeInfo() { return mRevengeInfo; }
    const Revenge& getRevengeInfo() const { return mRevengeInfo; }

    // Headquarters.
    Building* getCurrentHQ() const;
    int32_t getMainHeadquartersLevel() const;   // -1, reported, without one
    int32_t getSpaceHeadquartersLevel() const;  // 0 without one
    int32_t getHeadquartersLevel() const;       // of the current base kind

    // Stored resources. The totals are kept equal to what the storages hold.
    static constexpr uint32_t kMaxStorages = 16;
    // The storages of a type in type then list order, with some of it and
    // with free space when asked; false when none qualifies.
    bool getStorages(int32_t resourceType, std::vector<BaseStorage*>& out, bool withResource, bool withFreeSpace) const;
    int32_t getResource(int32_t resourceType) const;
    int32_t getResourceCapacity(int32_t resourceType) const;
    int32_t getFreeCapacity(int32_t resourceType) const;
    bool canSpendResource(int32_t resourceType, int32_t count) const;
    // Own base only (a developer base answers true and keeps its figures).
    // A positive count is shared over the storages, a negative one spent;
    // antimatter without force is capped at the free capacity, with force
    // what no storage takes goes to the headquarters' overflow.
    bool addResource(int32_t resourceType, int32_t count, bool force);

    // Crystals, experience and rank, kept in the player's record.
    int32_t getCrystals() const { return mPlayerInfo.getCrystals(); }
    bool hasCrystals(int32_t count) const;
    bool addCrystals(int32_t delta, const char* reason);
    int32_t getExp() const { return mPlayerInfo.getExp(); }
    int32_t getRank() const { return mPlayerInfo.getRank(); }
    int32_t getTrophies() const { return mPlayerInfo.getTrophies(); }
    int32_t getExpForRankUp() const;
    // Experience counts within the rank: whole ranks' worth raise the rank.
    bool addExp(int32_t exp);
    // The truncated square root of the seconds.
    bool addExpForSeconds(int32_t seconds);

    // Building upgrades: the configured price, cards and duration of a level.
    int32_t getBuildingUpgradeCost(int32_t buildingType, int32_t level) const;
    int32_t getBuildingUpgradeCostCards(int32_t buildingType, int32_t level) const;
    int32_t getBuildingUpgradeTime(int32_t buildingType, int32_t level) const;
    // A mine level's resources per hour ("mining" "rph"); the space
    // generators' (38, 39) raised by the VIP level's bonus.
    int32_t getBuildingRPH(int32_t buildingType, int32_t level) const;
    // A generator's concentrating duration, shortened so that the VIP rate
    // gives the run's plain output; other types their configured duration.
    int32_t getConcentrateAMDuration(int32_t buildingType, int32_t level) const;

    // The resource shop and bought resources.
    int32_t getShopItemResourceCount(const char* item) const;
    int32_t getShopItemCrystalCost(const char* item) const;
    bool canBuyShopItem(const char* item) const;
    bool canBuyResource(int32_t resourceType, int32_t count) const;
    bool buyShopItem(const char* item);
    // Pays the crystals, adds with force and tells the server ("resource_buy_v2").
    bool buyResource(int32_t resourceType, int32_t count);

    // Research and production prices of units, technologies, heroes and
    // unlocks: the configured values, less the ground drones' bonuses on a
    // ground base, and durations less the VIP level's speed-up. Until the
    // tutorial reaches these prices, they stand as for a player without it.
    int32_t getUnitResearchCost(int32_t unitType, int32_t level) const;
    int32_t getUnitResearchCostCards(int32_t unitType, int32_t level) const;
    int32_t getUnitResearchTime(int32_t unitType, int32_t level) const;
    int32_t getTechResearchCost(int32_t techType, int32_t level) const;
    int32_t getTechResearchCostCards(int32_t techType, int32_t level) const;
    int32_t getTechResearchTime(int32_t techType, int32_t level) const;
    int32_t getResearchUnlockCost(int32_t type, int32_t target, int32_t level) const;
    int32_t getResearchUnlockTime(int32_t type, int32_t target, int32_t level) const;
    // The entry of the target level alone; the hero type does not enter.
    int32_t getHeroLevelUpCost(int32_t heroType, int32_t level) const;
    int32_t getHeroLevelUpTime(int32_t heroType, int32_t level) const;
    int32_t getUnitProductionCost(int32_t unitType, int32_t level) const;
    int32_t getTechProductionCost(int32_t techType, int32_t level) const;

    // Maximum levels: the researched unlock level when above 0, else the
    // configured one (units below their first space unlock, heroes below
    // their first space-unlock grade); a unit's is capped by its level limit.
    int32_t getUnitMaxLevel(int32_t unitType) const;
    int32_t getTechMaxLevel(int32_t techType) const;
    int32_t getHeroMaxGrade(int32_t heroType) const;
    ResearchedUnlocks& getResearchedUnlocks() { return mResearchedUnlocks; }
    const ResearchedUnlocks& getResearchedUnlocks() const { return mResearchedUnlocks; }

    // Resources without storage; duel tickets are capped at "pvp_duel"."max_tickets",
    // VIP experience also goes to the VIP level.
    void addResourceWS(int32_t type, int32_t count);
    void spendResourceWS(int32_t type, int32_t count);

    // The heroes of the base; the first headquarters loaded fills it.
    HeroesInventory& getHeroesInventory() { return mHeroes; }
    const HeroesInventory& getHeroesInventory() const { return mHeroes; }
    // The modules of the base's owner.
    Inventory& getInventory() { return mInventory; }
    const Inventory& getInventory() const { return mInventory; }
    // A revenge base shows its pads without the heroes it lost: a pad whose
    // first hero took all its damage (100 or more) is emptied.
    void emptyBeatenHeroPads();
    // The player's artifacts and the base's protections against them.
    ArtifactList& getArtifacts() { return mArtifacts; }
    const ArtifactList& getArtifacts() const { return mArtifacts; }
    ArtifactProtections& getArtifactProtections() { return mArtifactProtections; }
    const ArtifactProtections& getArtifactProtections() const { return mArtifactProtections; }
    // The premium and the special advisor, loaded from the advisers record.
    PremiumAdvisor& getPremiumAdvisor() { return mPremiumAdvisor; }
    const PremiumAdvisor& getPremiumAdvisor() const { return mPremiumAdvisor; }
    PremiumAdvisor& getSpecialAdvisor() { return mSpecialAdvisor; }
    const PremiumAdvisor& getSpecialAdvisor() const { return mSpecialAdvisor; }
    // The active mini boosts.
    MiniBoosts& getMiniBoosts() { return mMiniBoosts; }
    const MiniBoosts& getMiniBoosts() const { return mMiniBoosts; }
    // The value of the active boost of the key; 0 without one.
    int32_t getBoostValue(const MiniBoost::Key& key) const;
    // A boost granted without crystals (the resources without storage).
    void buyMiniBoost(const MiniBoost::Key& key) { mMiniBoosts.buy(key, false); }
    // ---- Garbage and decorations (registries of at most 64 each) ----
    static constexpr uint32_t kMaxGarbages = 64;
    static constexpr uint32_t kMaxDecorations = 64;
    // False, reported, for null, a duplicate or a full registry.
    bool addGarbage(Garbage* garbage);
    void removeGarbage(Garbage* garbage);
    int32_t getGarbageCount() const { return int32_t(mGarbages.size()); }
    // Null, reported, outside the registry.
    Garbage* getGarbageByIndex(int32_t index) const;
    Garbage* getGarbageByUID(uint32_t uid) const;
    // Whether `garbage` is one of the base's, still with the id `uid`;
    // compares addresses only until it knows.
    bool isLiveGarbage(const Garbage* garbage, uint32_t uid) const;
    // Own base only, with a free slot; null when refused.
    Garbage* createGarbage(int32_t type, const Vec2& cell);
    bool addDecoration(Decoration* decoration);
    void removeDecoration(Decoration* decoration);
    int32_t getDecorationsCount() const { return int32_t(mDecorations.size()); }
    // -1, reported, for a type past the table.
    int32_t getDecorationsCountOfType(int32_t type) const;
    Decoration* getDecoration(int32_t index) const;
    bool isLiveDecoration(const Decoration* decoration, uint32_t uid) const;
    // Own base only, with a free slot: bought, or the tutorial's free one.
    Decoration* createDecoration(int32_t type, const Vec2& cell);
    Decoration* tutorCreateDecoration(int32_t type, const Vec2& cell);

    Shield& getShield() { return mShield; }
    const Shield& getShield() const { return mShield; }
    Surfaces& getSurfaces() { return mSurfaces; }
    const Surfaces& getSurfaces() const { return mSurfaces; }
    const GuestInfo& getGuestInfo() const { return mGuestInfo; }
    bool isShieldResetNeeded() const { return mShieldResetNeeded; }
    // The holiday decoration is shown ("christmas_tree").
    bool isNewYear() const { return mNewYear; }
    // The own base shows the event ship: the server time lies strictly
    // inside the periodical event's window, or it is an event base.
    bool isEventShipVisible() const;

    // ---- Player services ----
    static constexpr uint32_t kMaxIgnoredPlayers = 16;
    // Both only tell the server; the local list stays as it is.
    void ignorePlayerInChat(const char* playerId);
    void blamePlayerInChat(const char* playerId);
    int32_t getNumIgnoredPlayersInChat() const { return int32_t(mIgnoredPlayers.size()); }
    // "" outside the list.
    const char* getIgnoredPlayerInChat(int32_t index) const;
    bool isBannedInChat() const;
    int32_t timestampBannedInChat() const { return mChatBanEnd; }
    // The heroes discount ends its duration after the first call.
    void setPlayerSeeHeroesUnlockWindow();
    void setPlayerSeeTemporaryDroneWindow();
    void setPlayerSeeDiscountV2();
    int32_t getHeroesDiscountDuration() const { return mHeroesDiscountDuration; }
    int32_t getEndHeroesDiscountTimestamp() const { return mHeroesDiscountEndTime; }
    bool rateIsNeedShowPopup() const { return mShowRatePopup; }
    // Server seconds of the ratings' last update (profile field 32).
    int32_t getLastRatingsUpdateTime() const { return mLastRatingsUpdateTime; }
    // The strongest top's notice and the galaxy emperor, on the own ground base.
    bool hasStrongestTopNotif() const { return mStrongestTopNotif; }
    void clearStrongestTopNotif() { mStrongestTopNotif = false; }
    const char* getGalaxyEmperorName() const { return mGalaxyEmperorName.c_str(); }
    void rateOnShowPopup() { mShowRatePopup = false; }
    void rateOnPopupCloseWithoutAction();
    void hudAnalytics(const char* eventType, const char* labelType);
    // One-shot requests between screens: each answer puts the reset value back.
    void setWantResearchUnlock(int32_t value) { mWantResearchUnlock = value; }
    int32_t getAndClearWantResearchUnlock();
    void setWantUpgradeInBuilding(int32_t value) { mWantUpgradeInBuilding = value; }
    int32_t getAndClearWantUpgradeInBuilding();
    void setWantOpenShopForBuilding(int32_t value) { mWantOpenShopForBuilding = value; }
    int32_t getAndClearWantOpenShopForBuilding();
    // Reaching the configured count starts a day's free-video cooldown when none runs.
    void setVideoWatchCount(int32_t count);
    int32_t getVideoWatchCount() const { return mVideoWatchCount; }
    int32_t getFreeVideoCooldownEnd() const { return mFreeVideoCooldownEnd; }
    // The antimatter an attacker may grab from this base; -1 outside an attack.
    int32_t getAntimatterForGrabCount() const { return mAntimatterForGrabCount; }

    // ---- Star ports, the command centre and reinforcements ----
    // The configured ship upgrade of a level; -1, reported, outside the ship levels.
    int32_t getStarPortShipUpgradeCost(int32_t level) const;
    int32_t getStarPortShipUpgradeTime(int32_t level) const;
    // The first command centre's production speed; 1 without one.
    float getCommandCenterSpeedCoef() const;
    // What the advisors add to a production speed: each active advisor's
    // build-time modifier less 1 (0 while neither is active).
    double getAdvisorsProductionExcess() const;
    // The configured production time divided by the production speed: the
    // command centre's plus both advisors' excess, times the active unit
    // production boost.
    int32_t getUnitProductionTime(int32_t unitType, int32_t level) const;
    // The seconds a finish is priced for: 0 while the player has free
    // production finishes, else times the command centre's speed.
    int32_t applyProductionSpeedUp(int32_t seconds) const;
    int32_t getUnitProductionTimeForCrystalsCost(int32_t unitType, int32_t level) const;
    int32_t convertToUnitsProductionTimeWithCommandCenter(int32_t seconds) const;
    // The configured technology production time divided by the production
    // speed: the first tech centre's, or with `shuttle` the first space
    // shuttle's (1 without one), plus both advisors' excess.
    int32_t getTechProductionTime(int32_t techType, int32_t level, bool shuttle) const;
    // 0 while the player has free production finishes, else the seconds.
    int32_t applyTechProductionSpeedUp(int32_t seconds) const;
    int32_t getTechProductionTimeForCrystalsCost(int32_t techType, int32_t level, bool shuttle) const;
    int32_t getStarportsCount() const;
    // By ascending UID (the base's own order is kept); null out of range.
    StarPort* getStarportAtIndex(int32_t index) const;
    CorporateHQ* getCorporateHQ() const;
    // A building of the types 4, 7, 23 or 33 stands.
    bool hasMercenariesBuildings() const;
    // Every star port's mercenaries cooldown ends now.
    void finishStarPortProcessesNow();
    void updateStarPortsCapacity();
    // Takes units out of the port's store and tells the server.
    bool removeReinforcementsFromStarport(uint32_t starPortUID, int32_t unitType, int32_t count);

    // ---- The managers the base owns, made in its construction and gone with it ----
    // Their own headers give the accessors (getMissions, getSettings,
    // getCorporateWars, SpecialOffers::of, ...); this one only declares them.
    // The daily missions, the periodical event and the event missions; null
    // only before the construction's step and after the destruction's.
    StarBaseMissions* getMissionRecords() const { return mMissionRecords.get(); }
    // The language setting and the authorization offer; null as above.
    StarBaseAccountRecords* getAccountRecords() const { return mAccountRecords.get(); }
    // The corporation war and the massacres; asked for before the
    // construction's step, they are made empty (the step makes them anew).
    StarBaseEvents& getEventRecords();
    // One special-offer slot per kind.
    static constexpr int32_t kSpecialOfferKinds = 7;
    // Null for a kind out of range and once the slots are released.
    SpecialOffers* getSpecialOfferSlot(int32_t kind) const;

    // ---- Match logs and the defense mode ----
    MatchLogList& getMatchLogs() { return mMatchLogs; }
    const MatchLogList& getMatchLogs() const { return mMatchLogs; }
    DefenseInfo& getDefenseInfo() { return mDefenseInfo; }
    WarGames& getWarGames() { return mWarGames; }
    // The war games' unlock (type 13) was open when the base was built.
    bool isWarGamesUnlocked() const { return mWarGamesUnlocked; }
    const DefenseInfo& getDefenseInfo() const { return mDefenseInfo; }
    // The last space-defence battle of the profile; null when it has none.
    MatchLog* getLastSpaceDefenceLog() const { return mLastSpaceDefenceLog.get(); }
    // The other players' space bases on the galaxy map; loaded on the own ground base only.
    SpaceMap& getSpaceMap() { return mSpaceMap; }
    const SpaceMap& getSpaceMap() const { return mSpaceMap; }
    void clearLastSpaceDefenceLog();

    // ---- Developer mode: direct edits, each also sent as a developer action ----
    // A debug attack group: the units, technologies and heroes a developer
    // attack brings, by type. A free record has the id -1.
    struct DevAttackGroup
    {
        int32_t id = -1;
        int32_t unitCount[10] = {};
        int32_t unitLevel[10] = {};
        int32_t techCount[10] = {};
        int32_t techLevel[10] = {};
        int32_t heroCount[3] = {};
        int32_t heroLevel[3] = {};
        int32_t heroGrade[3] = {};
    };
    static constexpr uint32_t kMaxDevAttackGroups = 152;
    static constexpr int32_t kDevUnitTypes = 10;
    static constexpr int32_t kDevTechTypes = 10;
    static constexpr int32_t kDevHeroTypes = 3;

    // Outside developer mode each refuses with a report: null, false or -1.
    Building* devCreateBuilding(int32_t type, const Vec2& cell);
    bool devRemoveBuilding(Building* building);
    Garbage* devCreateGarbage(int32_t type, const Vec2& cell);
    bool devRemoveGarbage(Garbage* garbage);
    Decoration* devCreateDecoration(int32_t type, const Vec2& cell);
    bool devRemoveDecoration(Decoration* decoration);
    // Sets the stored amount through its difference; "set_resource" goes in
    // every case that names a valid type and count.
    bool devSetResource(int32_t resourceType, int32_t count);
    bool devSetCrystals(int32_t count);
    bool devSetAntimatter(int32_t count);
    // Flushes the pending batch at once.
    bool devSaveChanges();
    bool devDropEpicState();
    // The epic state of an epic base (profile field 73).
    int32_t getTotalEpicAttacks() const { return mTotalEpicAttacks; }

    // Groups by index; the getters need no developer mode and answer -1 for
    // a bad index or type.
    int32_t devGetAttackGroupsCount() const { return int32_t(mDevAttackGroups.size()); }
    int32_t devAddAttackGroup();
    bool devRemoveAttackGroup(int32_t group);
    int32_t devGetAttackUnitsCount(int32_t group, int32_t unitType) const;
    int32_t devGetAttackUnitsLevel(int32_t group, int32_t unitType) const;
    bool devSetupAttackUnits(int32_t group, int32_t unitType, int32_t count, int32_t level);
    int32_t devGetAttackTechsCount(int32_t group, int32_t techType) const;
    int32_t devGetAttackTechsLevel(int32_t group, int32_t techType) const;
    bool devSetupAttackTechs(int32_t group, int32_t techType, int32_t count, int32_t level);
    int32_t devGetAttackHeroesCount(int32_t group, int32_t heroType) const;
    int32_t devGetAttackHeroesLevel(int32_t group, int32_t heroType) const;
    int32_t devGetAttackHeroesGrade(int32_t group, int32_t heroType) const;
    bool devSetupAttackHeroes(int32_t group, int32_t heroType, int32_t count, int32_t level, int32_t grade);
    // The group's server id; -1, reported, for a bad index.
    int32_t getDevAttackGroup(int32_t group) const;

    // ---- The layout editor (editor mode; elsewhere each reports "mMode == modeEditor") ----
    StarBaseEditor& getEditor() { return mEditor; }
    const StarBaseEditor& getEditor() const { return mEditor; }
    void editorRemove(bool isDecor, uint32_t uid);
    void editorRemoveAll();
    void editorResetPositions();
    void editorReset();
    Vec2 editorGetPosition(bool isDecor, uint32_t uid) const;
    bool editorIsAllBuildingsInstalled() const;
    void editorPublish();
    int32_t editorGetGroupSize(int32_t group) const;
    // The entry, or null when it is placed already.
    const StarBaseEditor::BuildInfo* editorGetGroupBuilding(int32_t group, int32_t index) const;
    // Places a catalogue entry on the first free cell near the screen centre
    // (or the pre-builder's cell) and sends its position. A placed UID is refused.
    void editorBuild(bool isDecor, uint32_t uid);
    // Finds the first free square of `size` cells near `start`, keeping the
    // start's parity, ring by ring inside the map.
    bool editorFindFreeCell(int32_t size, const Vec2& start, Vec2& result) const;
    bool editorBuildingRemove(Building* building);
    bool editorDecorationRemove(Decoration* decoration);

private:
    // A price or duration after a drone bonus: value x (100 - percent) / 100, truncated.
    static int32_t reduceByPercent(int32_t value, int32_t percent);
    // The ground set's drone count's bonus on a ground base; 0 on a space base.
    int32_t groundDroneBonus(int32_t (*bonus)(int32_t)) const;
    bool addToStorages(int32_t resourceType, int32_t count, bool force);
    bool spendFromStorages(int32_t resourceType, int32_t count);
    Headquarters* getFirstHeadquarters() const;
    void notifyResources() const;
    // Advances every process by `seconds`, destroying each that ends.
    void updateProcesses(float seconds);
    // The process takes its drone; with `mark` its set marks it busy for the owner.
    void handOverDrone(Process& process, bool mark);

    void loadDevAttackGroups(const game_logic::profile_data::ProfileData& profile);
    DevAttackGroup* devGroup(int32_t group);
    const DevAttackGroup* devGroup(int32_t group) const;
    bool isEditor() const;
    // The editor's buildings and decorations with positions, at their cells.
    void createEditorBuildings(const game_logic::profile_data::ProfileData& profile);
    void createEditorDecorations(const game_logic::profile_data::ProfileData& profile);

    void readMode(const game_logic::profile_data::ProfileData& profile);
    // The attack session for an attack, a replay or the defense mode.
    void setUpAttackSession(const game_logic::profile_data::ProfileData& profile);

    // The space base's platforms from its tiles, the buildings of the
    // records, then the platforms' built count.
    void createBuildings(game_logic::profile_data::ProfileData& profile);
    // The platforms of a star-base record's tiles; one that fails is gone.
    void createPlatforms(const game_logic::profile_data::StarBase& record);
    // Load order: drone pods, headquarters, command centres, star ports,
    // totems, research, the rest; each rank by record id.
    static void sortBuildingRecords(game_logic::profile_data::StarBase& record);
    void createBuildingRecords(const game_logic::profile_data::ProfileData& profile);
    void loadPlayerInfo(const game_logic::profile_data::ProfileData& profile);
    // The last space defence (field 105).
    void loadMatchRecords(const game_logic::profile_data::ProfileData& profile);
    // The garbage, phantom and decoration records of the star-base record.
    void loadPlacedObjects(const game_logic::profile_data::ProfileData& profile);
    // Shield, surfaces, chat moderation and the small flags of the profile.
    void loadServices(const game_logic::profile_data::ProfileData& profile);
    void deletePlacedObjects();
    // The own base's queues re-timed and the named port's started; the
    // corporation headquarters' reinforcements.
    void loadStarPortsAndReinforcements(const game_logic::profile_data::ProfileData& profile);
    // No later base may find a port of this one in the production turn.
    static void releaseStarPortTurn();
    // Attack and replay: the active tower modules' bonus on the other buildings' health.
    void applyModulesHealthBonus();

    SimpleString<64> mPlayerId;
    Mode mMode = modeOwn;
    int32_t mBaseKind = 0;  // 0 ground, 1 space
    bool mRevenge = false;
    int32_t mMissionsForMultiplayer = 0;
    std::vector<Building*> mBuildings[buildings::numBuildingTypes];
    std::unordered_set<const Building*> mLiveBuildings;  // every building of the lists
    uint64_t mBuildingRemovals = 0;                      // buildings that left the lists
    bool mAccessRoles[numAccessRoles] = {};
    uint64_t mLastUpdateTicks = 0;
    bool mStarted = false;
    bool mRestarted = false;  // the restart checker's one-shot flag, taken at construction
    double mElapsedGameTime = 0;
    // Flags record.
    bool mEpicBase = false;          // the owner's id begins with "EpicBase"
    bool mEventBase = false;         // profile mode 7
    bool mDefenseBase = false;       // profile mode 10
    bool mHasSpaceStarBase = false;  // the profile carried the player's space base too
    std::unique_ptr<GameAPIEventHandler> mEventHandler;
    SimpleArray<Process*, kMaxProcesses> mProcesses;
    Drones mDrones[numStates]{Drones{this}, Drones{this}};  // ground, space
    SpacePlatforms mSpacePlatforms{this};
    int32_t mResources[resources::numResourceTypes] = {};
    PlayerInfo mPlayerInfo{this};
    StarBasePower mPower{this};
    Unlocks mGuestUnlocks;
    Unlocks mAttackUnlocks;
    ResearchedUnlocks mResearchedUnlocks;  // profile field 101
    ResourceWSList mResourcesWS{this};
    CorporationInfo mCorporationInfo{this};
    HeroesInventory mHeroes{this};  // outlives the buildings, which share its heroes
    Inventory mInventory{this};
    ArtifactList mArtifacts{this};
    ArtifactProtections mArtifactProtections{this};
    SimpleArray<Garbage*, kMaxGarbages> mGarbages;
    SimpleArray<Decoration*, kMaxDecorations> mDecorations;
    Shield mShield{this};
    Surfaces mSurfaces{this};
    GuestInfo mGuestInfo{this};
    // Chat moderation.
    int32_t mChatBanEnd = 0;  // server seconds
    SimpleArray<SimpleString<64>, kMaxIgnoredPlayers> mIgnoredPlayers;
    // Seen markers and the rate popup.
    int32_t mHeroesDiscountDuration = 0;
    int32_t mHeroesDiscountEndTime = 0;  // server seconds; 0 until the window was seen
    bool mShowRatePopup = false;
    int32_t mLastRatingsUpdateTime = 0;
    bool mStrongestTopNotif = false;
    std::string mGalaxyEmperorName;  // bytes as the server sent them
    // Want-flags at their reset values.
    int32_t mWantResearchUnlock = 0;
    int32_t mWantUpgradeInBuilding = -1;
    int32_t mWantOpenShopForBuilding = buildings::numBuildingTypes;
    int32_t mVideoWatchCount = 0;
    int32_t mFreeVideoCooldownEnd = 0;  // server seconds; 0 none
    int32_t mAntimatterForGrabCount = -1;
    bool mShieldResetNeeded = true;
    bool mNewYear = false;        // the holiday decoration
    int64_t mEventShipStart = 0;  // the periodical event's window, server seconds
    int64_t mEventShipEnd = 0;
    MatchLogList mMatchLogs{this};
    std::unique_ptr<MatchLog> mLastSpaceDefenceLog;  // profile field 105
    SpaceMap mSpaceMap{this};                        // the galaxy map of the own ground base
    DefenseInfo mDefenseInfo{this};
    WarGames mWarGames{this};
    bool mWarGamesUnlocked = false;
    PremiumAdvisor mPremiumAdvisor{this, BaseAdvisor::atPremium};
    PremiumAdvisor mSpecialAdvisor{this, BaseAdvisor::atSpecial};
    MiniBoosts mMiniBoosts{this};
    Vip mVip{this};
    PlayerRewards mPlayerRewards{this};
    DailyRewards mDailyRewards{this};
    CardsShop mCardsShop{this};
    CreditsShop mCreditsShop{this};
    Achievements mAchievements{this};                   // profile field 25
    RewardForChooseOffer mRewardForChooseOffer{*this};  // profile field 107, own base
    ShopOffers mShopOffers{this};                       // profile field 111, every mode
    SinglePlayer mSinglePlayer{this};                   // profile field 14
    Tutorial mTutorial{this};                           // profile field 21
    QuestList mQuests{this};                            // profile field 27, own base
    Revenge mRevengeInfo{this};                         // profile field 66, own base
    int32_t mAttackSpeed = 1;
    int32_t mReplayType = 0;
    SimpleArray<DevAttackGroup, kMaxDevAttackGroups> mDevAttackGroups;
    int32_t mTotalEpicAttacks = 0;  // profile field 73
    StarBaseEditor mEditor;
    // The managers, created with the base; the destructor lets them go
    // first (the special-offer slots one by one, after the buildings).
    std::unique_ptr<StarBaseMissions> mMissionRecords;
    std::unique_ptr<StarBaseAccountRecords> mAccountRecords;
    std::unique_ptr<StarBaseEvents> mEventRecords;
    std::array<std::unique_ptr<SpecialOffers>, kSpecialOfferKinds> mSpecialOffers;
    // Last: its end may still tell the scripts and reads the members above.
    AttackInfo mAttackInfo{this};
};
}  // namespace gameAPI
