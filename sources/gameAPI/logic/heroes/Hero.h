#pragma once

#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/units/Units.h"
#include "gameAPI/protocol/ProtocolKinds.h"

#include <cstdint>

namespace game_logic::heroes
{
class Hero;
class HeroClones;
}

namespace gameAPI
{
class Building;
class Headquarters;
class HeroLevelUpProcess;
class HeroRepairProcess;
class Process;
class StarBase;

// A hero; its types are heroes::Type. The static helpers name the hero,
// ability, target, damage and priority types and read the "heroes" config:
// "heroes_params" (per type, a list by level), "grade_info" (per type, a list
// by grade) and "heroes_research_price" (a list by target level). Levels and
// grades count from 1 and index their list at value - 1, 0 also taking the
// first entry. Bad types and missing entries are reported and give defaults.
//
// An object is one hero of the player: a type, a level raised by a timed
// research at the headquarters, a grade raised with hero cards, a clone
// number, its attack slots and the hero pad it defends, and the repair after
// a battle. The hero inventory owns it (shared with the pads and the value
// copies of scripts); its processes are the headquarters', the hero only
// points at them. Every change is applied locally first, then sent as a
// player action; refused operations send nothing. Main thread only.
class Hero
{
public:
    static constexpr int32_t HERO_MODULE_SLOTS_NUM = 3;

    explicit Hero(StarBase* starBase);
    ~Hero();
    Hero(const Hero&) = delete;
    Hero& operator=(const Hero&) = delete;

    // A fresh hero of the type: grade and level 1, no repair, no attack slot.
    void init(int32_t type);
    // The hero record: type, level, grade (within the maximum), the attack
    // flags and slots, the new-level marker. False, reported, for bad values.
    bool load(const game_logic::heroes::Hero& record);
    // A clone record: the clone number, the damage and the repair times.
    bool loadClone(const game_logic::heroes::HeroClones& record);
    // A record without clones keeps the damage and repair times itself.
    bool loadOld(const game_logic::heroes::Hero& record);

    int32_t getType() const { return mType; }
    int32_t getLevel() const { return mLevel; }
    int32_t getGrade() const { return mGrade; }
    int32_t getMaxLevel() const { return getMaxLevel(mType, mGrade); }
    const char* getTypeName() const { return getTypeName(mType); }
    const char* getAbilityTypeName() const { return getAbilityTypeName(getAbilityTypeByHeroType(mType)); }
    int32_t getHeroAbility() const { return getAbilityTypeByHeroType(mType); }
    int32_t getCloneUID() const { return mCloneUID; }
    // Also marks the clone as made during a battle.
    void setCloneUID(int32_t uid);
    bool isCreatedInBattle() const { return mCreatedInBattle; }
    bool isInBattle() const { return mInBattle; }
    void setInBattle(bool inBattle) { mInBattle = inBattle; }
    // False, reported, outside 1..getMaxLevel(); false when unchanged.
    bool setLevel(int32_t level);

    int32_t getFinishRepairTimestamp() const { return mFinishRepairTimestamp; }
    int32_t getRepairTotalTime() const { return mRepairTotalTime; }
    int32_t getReceiveDamage() const { return mReceivedDamage; }

    // ---- Attack and defence ----
    bool isEnabledForAttack(bool space) const { return space ? mEnabledForSpaceAttack : mEnabledForAttack; }
    int32_t getAttackSlotNumber(bool space) const { return space ? mSpaceAttackSlot : mAttackSlot; }
    // Enables with a slot or disables (the slot becomes -1); false, nothing
    // sent, when the flag already has that value.
    bool setToAttack(bool space, int32_t slot, bool enable);
    // The pad UID of the base kind in view (the space one on a space base).
    bool isEnabledForDefense() const { return getHeroPadUID() != 0; }
    uint32_t getHeroPadUID() const;
    uint32_t getHeroPadUID(bool space) const { return space ? mSpaceHeroPadUID : mHeroPadUID; }
    void setHeroPadUID(uint32_t uid, bool space);

    // ---- Repair (a process of the headquarters) ----
    bool isRepairInProgress() const { return mRepairProcess != nullptr; }
    bool canFinishRepair() const;
    int32_t getNumCrystalsForFinishRepair() const;
    // Shortens every repair of the type by this one's remaining time, then
    // finishes this one for crystals.
    bool finishRepair();
    float getRepairRemainedTime() const;  // -1, reported, without a repair

    // ---- Level-up (a research at the headquarters) ----
    bool isLevelUpAvailable() const { return mLevel < getMaxLevel(); }
    bool canLevelUp() const;
    bool startLevelUp();
    bool cancelLevelUp();
    bool isLevelUpInProgress() const { return mLevelUpProcess != nullptr; }
    bool canFinishLevelUp() const;
    int32_t getNumCrystalsForFinishLevelUp() const;
    bool finishLevelUp();
    float getLevelUpRemainedTime() const;  // -1, reported, without a level-up
    float getLevelUpTotalTime() const;
    bool hasDrone() const;
    bool canLevelUpInstantly() const;
    int32_t getNumCrystalsForLevelUpInstantly() const;
    bool levelUpInstantly();

    // ---- Grade (hero cards) ----
    bool isUpgradeAvailable() const { return mGrade < getMaxGrade(mType, false); }
    bool canUpgrade() const;
    bool upgrade();

    bool isNeedShowNewLevel() const { return mNeedShowNewLevel; }
    // Clears the marker and tells the server, only while it is set.
    void newLevelShowed();

    // ---- Called by the headquarters ----
    HeroLevelUpProcess* getLevelUpProcess() const { return mLevelUpProcess; }
    HeroRepairProcess* getRepairProcess() const { return mRepairProcess; }
    // One of the old and the new value must be null; a process must be of
    // the hero's type (both reported; the value is stored in any case).
    void setLevelUpProcess(HeroLevelUpProcess* process);
    void setRepairProcess(HeroRepairProcess* process);
    void onLevelUpFinished();
    void onLevelUpCancelled();
    void onRepairFinished();
    // The headquarters is going: its processes and the pointer to it are dropped.
    void onHeadquartersDeleted(const Headquarters* headquarters);

    using Type = heroes::Type;
    static constexpr int32_t numTypes = heroes::numTypes;

    enum AbilityType : int32_t
    {
        fullShield,      // "full_shield"
        criticalDamage,  // "critical_damage"
        healing,         // "healing"
        numAbilityTypes,
    };

    // Protocol value - 1; a value outside 1..3 reports and gives numTypes.
    static int32_t typeFromProto(int32_t protoType);
    static int32_t typeToProto(int32_t type);
    static const char* getTypeName(int32_t type);
    // numTypes, reported, for a null or unknown name.
    static int32_t getTypeByName(const char* name);
    static const char* getAbilityTypeName(int32_t type);
    // units::numTargetTypes, reported, for an unknown name.
    static int32_t getTargetTypeByName(const char* name);
    static const char* getDamageTypeName(int32_t damageType);
    // pttFavorite, reported, for an unknown name.
    static int32_t getPriorityTargetTypeByName(const char* name);
    // The ability with the hero type's number; numAbilityTypes otherwise.
    static int32_t getAbilityTypeByHeroType(int32_t type);

    // Level "hp"/"dps" plus grade "hp"/"dps".
    static int32_t getHeroHealth(int32_t type, int32_t level, int32_t grade);
    static int32_t getHeroDPS(int32_t type, int32_t level, int32_t grade);
    static float getHeroSpeed(int32_t type, int32_t level);
    static float getHeroRange(int32_t type, int32_t level);
    static float getHeroAttackSpeed(int32_t type, int32_t level);
    static float getHeroSplashSize(int32_t type, int32_t level);
    static bool getHeroShootOverWall(int32_t type, int32_t level);
    static int32_t getHeroTargetType(int32_t type, int32_t level);
    // units::numPriorityTargetTypes when the text is missing or empty.
    static int32_t getHeroPriorityTargetType(int32_t type, int32_t level);
    // A building group; numBuildingGroups when the text is empty.
    static int32_t getHeroFavoriteTarget(int32_t type, int32_t level);
    static float getHeroFavoriteTargetDamageCoef(int32_t type, int32_t level);

    // The smaller of the grade's "max_hero_level" and the level count - 1.
    static int32_t getMaxLevel(int32_t type, int32_t grade);
    // The grade count; limited: the grades before the first one marked
    // "required_space_unlock".
    static int32_t getMaxGrade(int32_t type, bool limited);
    static int32_t getNumCardForUpgrade(int32_t type, int32_t grade);
    static int32_t getNumModuleSlot(int32_t type, int32_t grade);

    // The research price of reaching `level`; the hero type does not enter.
    static int32_t getHeroLevelUpResourceType(int32_t level);
    static int32_t getLevelUpBaseCost(int32_t type, int32_t level);
    static int32_t getLevelUpBaseTime(int32_t type, int32_t level);  // seconds

    static plist::Elem getAbilityConfig(int32_t abilityType);
    static int32_t getHeroAbilityParameterInt(int32_t abilityType, const char* key);
    static float getHeroAbilityParameterFloat(int32_t abilityType, const char* key);
    // The room a hero takes in a transport.
    static int32_t getPlacesCount() { return 1; }

private:
    // The adjusted price of the next level and its resource.
    int32_t nextLevelCost() const;
    int32_t nextLevelResource() const;
    void sendTypeAction(uint32_t action) const;

    StarBase* mStarBase;
    Headquarters* mHQ = nullptr;  // the first headquarters of an own base
    int32_t mType = numTypes;
    int32_t mGrade = -1;
    int32_t mLevel = -1;
    int32_t mFinishRepairTimestamp = 0;  // server seconds; 0 when not damaged
    int32_t mRepairTotalTime = 0;        // seconds
    int32_t mReceivedDamage = 0;
    bool mEnabledForAttack = false;
    int32_t mAttackSlot = -1;
    bool mEnabledForSpaceAttack = false;
    int32_t mSpaceAttackSlot = -1;
    bool mInBattle = false;
    bool mCreatedInBattle = false;  // not reported to the server when sent into battle
    uint32_t mHeroPadUID = 0;
    uint32_t mSpaceHeroPadUID = 0;
    int32_t mCloneUID = 0;
    HeroLevelUpProcess* mLevelUpProcess = nullptr;  // the headquarters'
    HeroRepairProcess* mRepairProcess = nullptr;    // the headquarters'
    bool mNeedShowNewLevel = false;

    static plist::Elem getLevelParams(int32_t type, int32_t level);
    static plist::Elem getGradeParams(int32_t type, int32_t grade);
};
}  // namespace gameAPI
