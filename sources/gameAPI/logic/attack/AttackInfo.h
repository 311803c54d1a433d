#pragma once

#include "core/Event.h"
#include "common/SimpleArray.h"
#include "common/SimpleString.h"
#include "gameAPI/logic/CorporationInfo/CorporationInfo.h"
#include "gameAPI/logic/MatchLogs/MatchLog.h"
#include "gameAPI/logic/PlayerInfo/PlayerInfo.h"
#include "gameAPI/logic/advisors/PremiumAdvisor.h"
#include "gameAPI/logic/artifacts/ArtifactList.h"
#include "gameAPI/logic/attack/AttackLog.h"
#include "gameAPI/logic/heroes/HeroesInventory.h"
#include "gameAPI/logic/modules/Inventory.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "math/Vec2.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace game_logic::profile_data
{
class ProfileData;
class AttackModeData;
}  // namespace game_logic::profile_data

namespace gameAPI
{
class AttackInfoAdsHelper;
class Building;
class SpaceMap;
class StarBase;

// The attack session of one star base: what exists only while a battle is
// prepared, fought, replayed or defended. It owns the battle's state machine,
// the preview and battle timers, the attacker's star ports, armies,
// technologies and heroes, the counts of destroyed buildings and loot, the
// record of every object spawned, the replay recorder or player and the match
// log of the finished battle. It tells the server through attack actions and
// starts and finishes the attack through the profile root's "/enter" and
// "/finish". Every star base embeds one. Main thread only.
class AttackInfo : public event::Listener
{
public:
    enum Status : int32_t
    {
        sInvalid,        // no attack set up
        sInited,         // set up from the server's data
        sPreview,        // the preview before the battle
        sGoingToBattle,  // waiting for the scene and the server's start
        sBattle,
        sFinishing,
        sFinished,
        numStatuses,
    };

    enum ArmyType : int32_t
    {
        atMain,  // the selected star port's units
        atReinforcements,
        atMercenaries,
        atDaily,
        numArmyTypes,
    };

    struct UnitGroup
    {
        int32_t type = units::numUnitTypes;
        int32_t level = 0;
        int32_t count = 0;
        int32_t spawned = 0;
        int32_t killed = 0;
        int32_t freeSpawns = 0;  // spawns the server knows of already: they send nothing
    };
    struct TechGroup
    {
        int32_t type = techs::numTechTypes;
        int32_t level = 0;
        int32_t count = 0;
        int32_t used = 0;
    };
    // One object put on the field in the battle, unit or hero, in spawn order.
    struct SpawnedUnit
    {
        bool isHero = false;
        bool isDefender = false;
        int32_t group = -1;  // -1 for heroes
        int32_t armyType = 0;
        float maxHitPoints = 0;
        float hitPoints = 0;
        int32_t cloneUID = -1;     // heroes: 0 for the first of a type, 2 and above for clones
        bool isLocalHero = false;  // added in the battle, unknown to the server
    };
    struct StarPort
    {
        uint32_t uid = 0;
        int32_t capacity = 0;
        float cooldown = 0;  // seconds left of the mercenaries cooldown
    };
    struct HeroTypeCount
    {
        int32_t alive = 0;
        int32_t killed = 0;
        int32_t total = 0;
    };

    static constexpr uint32_t kMaxStarports = 5;
    // The battle numbers the objects it spawns from here on.
    static constexpr int32_t kFirstBattleObjectId = 10000;
    static constexpr uint32_t kMaxQuerySession = 511;

    explicit AttackInfo(StarBase* starBase);
    ~AttackInfo() override;

    // ---- Set-up ----
    bool initForAttack(const game_logic::profile_data::ProfileData& profile);
    // The replay's attack data and its recorded stream (copied).
    bool initForReplay(const game_logic::profile_data::AttackModeData& info, const void* data, uint32_t size);
    bool initForDefense(const game_logic::profile_data::ProfileData& profile);
    // A group of an army; army 0 with a star-port index 0..4 goes to that
    // port's army instead. Refuses a bad type, a count below 1 or a level
    // outside 0..the unit's maximum.
    bool addUnitGroup(int32_t armyType, int32_t unitType, int32_t level, int32_t count, int32_t starPortIndex = -1);
    bool addTechGroup(int32_t armyType, int32_t techType, int32_t level, int32_t count);
    // The tutorial's scripted armies: meant for the tutorial only (reported
    // outside it, and still done). A group without a star port; an army emptied.
    bool addUnitGroupTutorial(int32_t armyType, int32_t unitType, int32_t level, int32_t count);
    void clearUnitGroups(int32_t armyType);

    int32_t getNumStarports() const { return int32_t(mStarports.size()); }
    uint32_t getStarPortUID(int32_t index) const;
    int32_t getStarPortUnitsCapacity(int32_t index) const;
    int32_t getSelectedStarPortIndex() const { return mSelectedStarPortIndex; }
    // Army 0 becomes a copy of the port's army; remembered for the next attack.
    bool selectStartPort(int32_t index);
    // The selected port's cooldown, whole seconds; 999 without one.
    int32_t getMercenariesCooldown() const;
    void setMaxMercenariesCooldown();
    // The attack config's "mercenaries_cooldown", in seconds (0 when absent).
    static int32_t getInfo_mercenariesCooldownTime();
    // The attack config's "resource_loot_percent" of the building type.
    static int32_t getInfo_resourceLootPercent(int32_t buildingType);
    // The star port index an attack selects by default while it is usable;
    // the own base's request forgets it.
    static void clearRememberedStarPort();
    static int32_t getRememberedStarPort();

    // The boosts this attack pays with rewarded videos; the session owns
    // them and they go with it. They are not the session's own state, so a
    // read-only session still hands them out to change.
    AttackInfoAdsHelper& getAdsHelper() const { return *mAdsHelper; }
    // The galaxy map of the attacked space base, loaded with the attack;
    // null for any other attack and before it is loaded.
    SpaceMap* getAttackerSpaceMap() const { return mSpaceMap.get(); }

    int32_t getHQLevel() const { return mHQLevel; }
    bool canSearchOther() const { return mCanSearchOther; }
    bool getHasNext() const { return mHasNext; }
    bool getIgnoreResourceLootCoef() const { return mIgnoreResourceLootCoef; }
    bool getTimerEnabled() const { return mTimerEnabled; }
    bool getAllowEmptyStarPort() const { return mAllowEmptyStarPort; }
    bool isDefenseMode() const { return mDefenseMode; }
    const char* getQuerySession() const { return mQuerySession.c_str(); }
    const PlayerInfo& getAttackerInfo() const { return mAttacker; }
    PlayerInfo* getAttackerInfoPtr() { return &mAttacker; }
    HeroesInventory& getHeroesInventory() { return mHeroes; }
    const HeroesInventory& getHeroesInventory() const { return mHeroes; }
    Inventory& getInventory() { return mModules; }
    const Inventory& getInventory() const { return mModules; }
    ArtifactList& getArtifacts() { return mArtifacts; }
    // The attacker's advisers; their loot multipliers raise the loot
    // coefficient (never on a space base).
    const PremiumAdvisor& getPremiumAdviser() const { return mPremiumAdviser; }
    const PremiumAdvisor& getSpecialAdviser() const { return mSpecialAdviser; }
    const CorporationInfo& getCorporationInfo() const { return mCorporation; }
    MatchLog& getMatchLog() { return mMatchLog; }
    const MatchLog& getMatchLog() const { return mMatchLog; }
    AttackLog& getAttackLog() { return mLog; }
    const AttackLog& getAttackLog() const { return mLog; }
    int32_t getTrophiesForStars(int32_t stars) const;
    int32_t getWarPointsForStars(int32_t stars) const;
    int32_t getStorageGrabPercent() const { return mStorageGrabPercent; }
    int32_t getMineGrabPercent() const { return mMineGrabPercent; }
    int32_t getBattleStartTime() const { return mBattleTimeBounds[0]; }
    int32_t getBattleEndTime() const { return mBattleTimeBounds[1]; }
    float getLootCoef() const { return mLootCoef; }
    int32_t getBaseObjectIdOffset() const { return mBaseObjectIdOffset; }
    uint8_t getFinishFlag() const { return mFinishFlag; }
    void setFinishFlag() { mFinishFlag = 1; }

    // ---- Armies, technologies and heroes ----
    int32_t getNumUnitGroups(int32_t armyType) const;
    int32_t getUnitGroupType(int32_t armyType, int32_t group) const;
    int32_t getUnitGroupByType(int32_t armyType, int32_t unitType) const;
    int32_t getUnitGroupLevel(int32_t armyType, int32_t group) const;
    int32_t getUnitGroupCount(int32_t armyType, int32_t group) const;
    int32_t getUnitGroupNumSpawned(int32_t armyType, int32_t group) const;
    int32_t getUnitGroupNumKilled(int32_t armyType, int32_t group) const;
    bool isAnyUnitSpawned(int32_t armyType) const;
    // A per-group field summed over the groups of a unit type in the
    // additional armies (1 and 3), and also army 0 unless only they count.
    using GroupField = int32_t UnitGroup::*;
    int32_t sumUnitGroupsOfType(int32_t unitType, GroupField field, bool onlyAdditional) const;
    int32_t getNumTechGroups(int32_t armyType) const;
    int32_t getTechGroupType(int32_t armyType, int32_t group) const;
    int32_t getTechGroupByType(int32_t armyType, int32_t techType) const;
    int32_t getTechGroupLevel(int32_t armyType, int32_t group) const;
    int32_t getTechGroupSize(int32_t armyType, int32_t group) const;
    int32_t getTechGroupNumUsed(int32_t armyType, int32_t group) const;
    bool isAnyTechUsed(int32_t armyType) const;
    bool isAllTechsUsed(int32_t armyType) const;
    int32_t getHeroLevelByType(int32_t type) const;
    int32_t getHeroGradeByType(int32_t type) const;
    int32_t getAvailableHeroesSizeByType(int32_t type) const;
    const HeroTypeCount& getHeroTypeCount(int32_t type) const;
    bool canSpawnHero(int32_t type) const;
    // Null for a uid without a record.
    const SpawnedUnit* getSpawnedUnit(int32_t uid) const;
    int32_t getSpawnedUnitArmyType(int32_t uid) const;
    int32_t getNumSpawnedUnits() const { return int32_t(mSpawnedUnits.size()); }
    int32_t getAliveBuildingsCount(int32_t buildingType) const;

    // ---- Flow ----
    Status getStatus() const { return mStatus; }
    bool isValid() const { return mStatus >= sInited && mStatus < numStatuses; }
    bool inBattle() const { return mStatus == sBattle; }
    float getTimer() const { return mTimer; }
    // Fires event 137 on a change; true when it changed.
    bool setStatus(int32_t status);
    bool startPreview();
    bool goToBattle();
    bool startBattle();
    void setTimer(float seconds);
    void update(float dt);
    bool finishBattle(const char* reason);
    int32_t getBattleTime() const;
    void onEvent(unsigned char id, void* data) override;

    // ---- Battle events: false and nothing recorded outside the battle ----
    bool spawnUnit(int32_t armyType, int32_t group, const Vec2& position, bool isClone);
    bool hitUnit(int32_t uid, float percent);
    bool respawnUnit(int32_t uid);
    bool anabiosisUnit(int32_t uid);
    bool durabilityUnit(int32_t uid, bool value);
    bool absorbDamageUnit(int32_t uid);
    bool reactivityUnit(int32_t uid, float value);
    bool reversibilityUnit(int32_t uid);
    bool unitAttack(int32_t uid);
    bool unitStartBerserkEffect(int32_t uid);
    // `speed` is recorded x 1000 in 0 .. 65535; unit paths put their facing
    // angle there, in [0, 2 pi), which the replay gives back as the angle.
    bool unitMove(int32_t uid, const Vec2& position, const Vec2* path, int32_t pathLength, float speed);
    bool unitTarget(int32_t uid, int32_t targetKind, int32_t targetUid);
    bool unitTargetCrit(int32_t uid);
    bool unitStartQuantumEffect(int32_t uid);
    bool unitReflectDamage(int32_t uid, int32_t value);
    bool setUnitShield(int32_t uid, bool value);
    bool towerTarget(const Building* tower, int32_t targetUid, bool targetIsUnit);
    bool towerResetTarget(const Building* tower);
    bool durabilityTower(int32_t towerUid, bool value);
    bool towerReflectDamage(int32_t towerUid, int32_t value);
    bool towerTargetCrit(int32_t towerUid, int32_t value);
    bool towerStartQuantumEffect(int32_t towerUid);
    bool towerStartBerserkEffect(int32_t towerUid);
    bool heroAbility(int32_t heroUid, int32_t ability, float a, float b, float c);
    bool hitBuilding(int32_t buildingUid, int32_t percent);
    bool buildingHit(Building* building, float damage);
    bool countDestroyedOnLoad(const Building* building);
    bool techUse(int32_t armyType, int32_t group, const Vec2& position);
    bool techFinish(int32_t techUid);
    bool techAction(int32_t kind, int32_t uid, bool value);
    bool techUpdateBuff(int32_t kind, int32_t a, int32_t b, int32_t c);
    bool spawnHero(int32_t type, const Vec2& position);
    bool restoreHero(int32_t type);
    bool hitHero(int32_t type, int32_t uid, int32_t healthPercent);
    bool onDefenderStartBattle(int32_t type, int32_t uid);
    bool defenderSpawn(const Vec2& position, int32_t heroType, int32_t level, int32_t grade, int32_t cloneUID);
    bool heroGoToHeroPad(int32_t uid);
    bool healEffect(int32_t uid);
    bool lootResource(const Building* building, int32_t resourceType, int32_t count);
    bool addAvailableResource(int32_t resourceType, int32_t amount);

    // ---- Destruction and loot ----
    int32_t getDestroyedPercent() const;
    int32_t getAllBuildings() const { return mAllBuildings; }
    int32_t getDestroyedBuildings() const { return mDestroyedBuildings; }
    bool isHQDestroyed() const { return mHQDestroyed; }
    int32_t getAvailableResource(int32_t resourceType) const;
    int32_t getLootedResource(int32_t resourceType) const;
    int32_t getLootedResourceWithBonuses(int32_t resourceType) const;
    int32_t getResultResource(int32_t resourceType, bool withBonuses) const;

private:
    // What the attack and the replay share of the attack data.
    bool loadAttackModeData(const game_logic::profile_data::AttackModeData& info);
    void selectDefaultStarPort();
    std::vector<UnitGroup>* armyOf(int32_t armyType);
    const std::vector<UnitGroup>* armyOf(int32_t armyType) const;
    const UnitGroup* groupOf(int32_t armyType, int32_t group) const;
    const std::vector<TechGroup>* techsOf(int32_t armyType) const;
    const TechGroup* techGroupOf(int32_t armyType, int32_t group) const;
    // The record of a battle uid; null, reported, without one.
    SpawnedUnit* recordOf(int32_t uid);
    bool recording() const { return mStarBaseIsAttack && mLog.getMode() == AttackLog::modeRecorder; }
    bool isAttackNotDefense() const { return mStarBaseIsAttack && !mDefenseMode; }
    void onSceneReady(bool loaded);
    void tryStartBattle();
    void stopListening(unsigned char id);
    void listen(unsigned char id);
    bool allMercenariesSpawned() const;

    StarBase* mStarBase;
    std::unique_ptr<AttackInfoAdsHelper> mAdsHelper;
    std::unique_ptr<SpaceMap> mSpaceMap;  // a space base's attack only
    bool mStarBaseIsAttack = false;       // the star base is in attack mode (attack or defense)
    HeroesInventory mHeroes;
    int32_t mAvailableHeroes[heroes::numTypes] = {};
    Status mStatus = sInvalid;
    float mTimer = 0;
    std::vector<UnitGroup> mArmies[numArmyTypes];
    std::vector<HeroTypeCount> mHeroTypes;
    SimpleArray<StarPort, kMaxStarports> mStarports;
    std::vector<UnitGroup> mArmiesByStarport[kMaxStarports];
    int32_t mSelectedStarPortIndex = -1;
    std::vector<TechGroup> mTechs[numArmyTypes];
    int32_t mAvailableLoot[resources::numResourceTypes] = {};
    int32_t mLooted[resources::numResourceTypes] = {};
    float mLootCoef = 1.0f;
    int32_t mAllBuildings = 0;
    int32_t mDestroyedBuildings = 0;
    bool mHQDestroyed = false;
    int32_t mSpacePlatformBuildCount = 0;
    PlayerInfo mAttacker;  // made without a star base: a read-only record
    int32_t mHQLevel = 0;
    Inventory mModules;
    ArtifactList mArtifacts;
    PremiumAdvisor mPremiumAdviser;
    PremiumAdvisor mSpecialAdviser;
    std::vector<SpawnedUnit> mSpawnedUnits;
    AttackLog mLog;
    SimpleString<kMaxQuerySession + 1> mQuerySession;
    bool mCanSearchOther = false;
    bool mStartAnswered = false;
    bool mSceneReady = false;
    int32_t mBattleTimeBounds[2] = {};
    MatchLog mMatchLog;
    CorporationInfo mCorporation;
    int32_t mTrophiesByStars[4] = {};
    int32_t mWarPointsByStars[4] = {};
    int32_t mStorageGrabPercent = 0;
    int32_t mMineGrabPercent = 0;
    uint8_t mFinishFlag = 0;
    bool mHasNext = true;
    bool mIgnoreResourceLootCoef = false;
    bool mTimerEnabled = true;
    int32_t mBattleTimeAtFinish = 0;
    bool mAllowEmptyStarPort = false;
    int32_t mBaseObjectIdOffset = -1;
    bool mDefenseMode = false;
    bool mListening[256] = {};
};
}  // namespace gameAPI
