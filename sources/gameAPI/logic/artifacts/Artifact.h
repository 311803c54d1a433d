#pragma once

#include "tools/GameRandom/GameRandom.h"

#include <cstdint>

namespace game_logic::modules
{
class Artifact;
}

namespace gameAPI
{
// One artifact of the player: a type at a level, put on (active for) at most
// one unit type, hero type or tower type that suits its kind. It is raised
// by a timed upgrade paid with its parts (the titan is the list's), or by
// compensation levels. Tower artifacts carry a random trigger that the tower
// logic asks each time the effect could apply, and read their effect value
// from the "modules" config. Unit artifacts are 0 to 7, 9 and 11; hero
// artifacts 8, 10 and 12 to 15; tower artifacts 16 to 21. The protocol's
// type is the type + 1.
class Artifact
{
public:
    enum Type : int32_t
    {
        tResurrection,        // "resurrection"
        tClonning,            // "clonning"
        tDestruction,         // "destruction"
        tBerserk,             // "berserk"
        tQuantum,             // "quantum"
        tDurability,          // "durability"
        tAbsorption,          // "absorption"
        tReactivity,          // "reactivity"
        tHeroesDestruction,   // "heroes_destruction"
        tReversibility,       // "reversibility"
        tHeroesReactivity,    // "heroes_reactivity"
        tReflection,          // "reflection"
        tHeroesDurability,    // "heroes_durability"
        tHeroesQuantum,       // "heroes_quantum"
        tHeroesResurrection,  // "heroes_resurrection"
        tHeroesBerserk,       // "heroes_berserk"
        tTowersDurability,    // "towers_durability"
        tTowersDestruction,   // "towers_destruction"
        tTowersRampage,       // "towers_rampage"
        tTowersAbsorption,    // "towers_absorption"
        tTowersQuantum,       // "towers_quantum"
        tTowersReflection,    // "towers_reflection"
        numTypes,
    };

    // The targets' "none" values: the counts of units, heroes and buildings.
    static constexpr int32_t kNoUnit = 10;
    static constexpr int32_t kNoHero = 3;
    static constexpr int32_t kNoTower = 57;

    // Told when an upgrade ends.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onArtifactUpgradeFinished(int32_t artifactType) = 0;
    };

    // A level above the maximum is reported and clamped; the not-seen count
    // is the level given + 1.
    Artifact(int32_t type, int32_t level);

    // ---- The type tables ----
    // "" for a type past the table (reported).
    static const char* getTypeName(int32_t type);
    // numTypes, reported, for an unknown name.
    static int32_t getTypeByName(const char* name);
    static int32_t typeFromProto(int32_t value);
    static int32_t typeToProto(int32_t type);
    // Kind tests; numTypes and unknown types are reported and answer false.
    static bool isForUnit(int32_t type);
    static bool isForHero(int32_t type);
    static bool isForTower(int32_t type);
    // The artifact's config entry exists and does not mark the target in
    // its "disabled_for_" dictionary.
    static bool isAvailableForUnit(int32_t type, int32_t unitType);
    static bool isAvailableForHero(int32_t type, int32_t heroType);
    static bool isAvailableForTower(int32_t type, int32_t buildingType);
    // "artifacts_max_level" - 1; 0 when that is 0 or less.
    static int32_t getMaxLevel();
    // The base tower type of an antimatter or space tower; any other type
    // maps to itself.
    static int32_t getTowerTypeByType(int32_t buildingType);

    // Reads the server's record. False when its level is past the maximum
    // (the fields read before stay). A tower artifact put on a tower sets up
    // its trigger from the level's "probability".
    bool load(const game_logic::modules::Artifact& record);

    int32_t getType() const { return mType; }
    int32_t getUnitsType() const { return mTargetUnit; }
    int32_t getHeroType() const { return mTargetHero; }
    int32_t getTowerType() const { return mTargetTower; }
    int32_t getLevel() const { return mLevel; }
    bool isActive() const { return mTargetUnit != kNoUnit || mTargetHero != kNoHero || mTargetTower != kNoTower; }
    bool isUsing() const { return mIsUsing; }
    int32_t getPartsCount() const { return mParts; }
    int32_t countPlayerNotSeen() const { return mNotSeen; }
    bool isNeedUpgradeNotification() const { return mNeedUpgradeNotification; }
    // Server seconds left of the running upgrade (negative once passed).
    int32_t getUpgradeTime() const;
    int32_t getUpgradeTimestamp() const { return mUpgradeEnd; }
    bool isUpgrading() const { return mUpgradeEnd != 0; }

    bool canActivateForUnit(int32_t unitType) const;
    bool canActivateForHero(int32_t heroType) const;
    bool canActivateForTower(int32_t buildingType) const;
    // The target stored as given when the check holds; a failure is reported.
    bool activateForUnit(int32_t unitType);
    bool activateForHero(int32_t heroType);
    bool activateForTower(int32_t buildingType);
    // False when inactive; otherwise every target back to none.
    bool deactivate();

    // A tower artifact's value of `key` at its level, read once and kept;
    // every other artifact answers 0.
    int32_t getEffectValue(const char* key);

    // A level past the maximum is reported and not stored.
    void setLevel(int32_t level);
    // Parts arriving at an artifact without any ask for the upgrade notice.
    void setPartsCount(int32_t count);
    void clearParts() { mParts = 0; }
    void clearPlayerNotSeen();
    // The player has not seen it since it came: not-seen = parts + 1.
    bool isShownAsNew() const { return mNotSeen == mParts + 1; }

    // The parts the next level takes: "upgrade.artifact_level_to_count"
    // [level + 1] - [level]; -1 when the next level has no entry.
    int32_t getPartsForNextLevel() const;
    // Below the maximum level, no upgrade running, the next level
    // configured and its parts held.
    bool canStartUpgrade() const;
    // Takes the parts and ends on the server clock after the level's
    // "duration"; false, nothing taken, when canStartUpgrade does not hold.
    bool startUpgrade();
    // The next level; the listener is told. False without a running upgrade.
    bool finishUpgrade();
    // Finishes an upgrade whose end the server clock has reached.
    void update();

    void setListener(Listener* listener) { mListener = listener; }
    Listener* getListener() const { return mListener; }

    // The tower logic's trigger; set up only for tower artifacts on a tower.
    bool hasRandomTrigger() const { return mHasTrigger; }
    GameRandom& getRandomTrigger() { return mTrigger; }
    // The outcome of the tower logic's last draw.
    void setUsing(bool value) { mIsUsing = value; }

private:
    int32_t mType;
    int32_t mTargetUnit = kNoUnit;
    int32_t mTargetHero = kNoHero;
    int32_t mTargetTower = kNoTower;
    int32_t mLevel = 0;
    GameRandom mTrigger;
    bool mHasTrigger = false;
    bool mIsUsing = false;
    int32_t mEffectValue = 0;
    bool mEffectCached = false;
    int32_t mParts = 0;
    int32_t mNotSeen = 0;
    bool mNeedUpgradeNotification = false;
    int32_t mUpgradeEnd = 0;  // server seconds; 0: none
    Listener* mListener = nullptr;
};
}  // namespace gameAPI
