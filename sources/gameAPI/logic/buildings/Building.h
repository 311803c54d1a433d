#pragma once

#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/BaseObject/BaseObject.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "math/Vec2.h"

#include <cstdint>

namespace game_logic::builds
{
class Build;
}

namespace gameAPI
{
class Process;

// A building placed on a star base: its id, type, level, position and hit
// points. Kinds with behaviour of their own derive from it; a type without a
// class of its own is a plain Building of that type. The star base owns its
// buildings and keeps them in one list per type. Changes of the own base are
// reported as player actions when the local state changes.
class Building : public BaseObjectUID
{
public:
    using BuildingType = buildings::BuildingType;
    static constexpr int32_t numBuildingTypes = buildings::numBuildingTypes;

    enum BuildingGroup : int32_t
    {
        bgNone,
        bgResource,
        bgTower,
        bgWall,
        bgTotem,
        bgPlatform,
        bgSpacePlatform,
        numBuildingGroups,
    };

    // The factory: the class of the type, entered into the star base's lists.
    // `uid` 0 takes a new id. Null for a type past the table or one without
    // buildings (13, 14).
    static Building* create(int32_t type, uint32_t uid, StarBase* starBase);
    // Creates and loads a building from the server's record; null (nothing
    // left behind) when either fails.
    static Building* createFromProto(StarBase* starBase, const game_logic::builds::Build* info);

    // Type tables.
    static const char* getTypeName(int32_t type);
    // numBuildingTypes, with a report, for an unknown name.
    static int32_t getTypeByName(const char* name);
    static int32_t getGroupByName(const char* name);
    static int32_t getGroupByBuildingType(int32_t type);
    // The plain type of an antimatter variant; other types map to themselves.
    static int32_t getPlainType(int32_t type);
    // The side of the square the type covers, in cells; 0 for types without one.
    static int32_t getSizeOnMap(int32_t type);
    static bool isSpaceTowerType(int32_t type);

    // Per-level configuration.
    static plist::Elem getLevelParams(int32_t type, int32_t level);
    static int32_t getHealth(int32_t type, int32_t level);
    // The health of the profile's current base: towers take the corporation's
    // building-defence factor; whole part.
    static int32_t getHealthWithBonuses(int32_t type, int32_t level);
    // 1 + "builds_defense" / 100 of `base`'s corporation level, at least 1,
    // for the tower types; 1 for the other types and without a base.
    static double buildsDefenseFactor(const StarBase* base, int32_t type);
    // The highest level: the number of level entries less one.
    static int32_t getTypeMaxLevel(int32_t type);
    static bool isLimitedTimeType(int32_t type);
    static int32_t getBuildingLimitedTime(int32_t type);

    // Construction limits and prices, from the configs ("building_limits",
    // "buildings_crystals", the level entries, "building_level_limits").
    // How many of the type the headquarters level allows: the platforms'
    // "tile_build_limit", the space towers' shared limit, else the type's row.
    static int32_t getMaxCount(int32_t type, int32_t hqLevel);
    static int32_t getSpaceTowersMaxCount(int32_t hqLevel);
    // The headquarters level that upgrading from `level` needs.
    static int32_t getHqMinLevel(int32_t type, int32_t level);
    // The type is bought with crystals; the price of the n-th one (from 0).
    static bool needCrystalsForBuild(int32_t type);
    static int32_t getNumCrystalsForBuildNew(int32_t type, int32_t n);
    static int32_t getNumCrystalsForBuildNewWithDiscount(int32_t type, int32_t n);
    static int32_t getUpgradeCost(int32_t type, int32_t level);
    // Titan 0, energy 1, antimatter 2; 3 for any other name.
    static int32_t getUpgradeCostResource(int32_t type, int32_t level);
    static bool needAntimatterForBuild(int32_t type, int32_t level);
    // -1, reported, when the price is not antimatter.
    static int32_t getNumAntimatterForBuild(int32_t type, int32_t level);
    static int32_t getBuildTime(int32_t type, int32_t level);  // seconds
    static int32_t getCardsRequired(int32_t type, int32_t level);
    // With `limitBySpaceUnlock`, one below the first level that needs the
    // space unlock.
    static int32_t getTypeMaxLevel(int32_t type, bool limitBySpaceUnlock);
    static bool hasLockForMaxLevel(int32_t type);
    static int32_t getMaxLevelWithLimits(int32_t type);

    // Places a new building at level 0 and starts its first upgrade; null,
    // reported, when a rule refuses it (silently for the count and the
    // headquarters level on a developer base).
    static Building* build(int32_t type, StarBase* starBase, const Vec2& position, bool withDiscount);

    // Deletes the upgrade and the life-time process still set.
    ~Building() override;

    ObjectType getObjectType() const override { return otBuilding; }
    // The running upgrade's drone.
    bool hasDrone() const override;
    int32_t droneUID() const override;

    virtual int32_t getBuildingType() const { return mType; }
    virtual int32_t getBuildingGroup() const { return getGroupByBuildingType(mType); }
    virtual bool isWall() const
    {
        return mType == buildings::btWall || mType == buildings::btSpaceWall || mType == buildings::btSpacePlatform;
    }
    // Reads position, level and health from the server's record.
    virtual bool load(const game_logic::builds::Build* info);
    // Max health and health from the level's entry: a new level starts whole.
    virtual void updateLevelParams();
    virtual bool applyHealthCoef(float coefficient);
    // A battle's preview: what an attacker may take from the building. One
    // that holds no resources offers nothing.
    virtual void updateLootableResources() {}
    // Battle damage (a negative amount heals) in an attack or a replay while
    // its battle runs, told to the attack; false when nothing changed.
    virtual bool makeDamage(double damage);
    // Lets makeDamage work in any mode and status (a developer's switch).
    static void setIgnoreDamageRestrictions(bool ignore);
    // Only the six space towers may be deleted by the player.
    virtual bool onDelete();
    virtual bool removeSelf();
    // Moves the building; false when it stays within the same cells.
    virtual bool setPosition(const Vec2& position);

    int32_t getLevel() const { return mLevel; }
    bool setLevel(int32_t level);
    const Vec2& getPosition() const { return mPosition; }
    // Stores the position only, for loaders.
    void setMapPosition(const Vec2& position) { mPosition = position; }
    double getHealth() const { return mHealth; }
    double getMaxHealth() const { return mMaxHealth; }
    bool setHealth(float health);
    void setMaxHealth(int32_t maxHealth) { mMaxHealth = maxHealth; }
    bool setHealthPercent(int32_t percent);
    int32_t getHealthPercent() const;
    void setHealthUnclamped(double health) { mHealth = health; }
    bool isSpace() const { return mIsSpace; }
    bool isDestroyed() const { return mIsDestroyed; }
    void setDestroyed(bool destroyed) { mIsDestroyed = destroyed; }
    int32_t getLastHitPercent() const { return mLastHitPercent; }

    // Takes the building out of its star base's lists and deletes it; while
    // a Hold keeps it, it is taken out at once and deleted when the last
    // Hold ends. A second removal meanwhile does nothing.
    void removeAndDelete();

    // Keeps the building's memory across a call that reaches the scripts in
    // the middle of an operation on it (a resource change, a mission's
    // progress, an event): a handler may remove the building (a developer or
    // editor removal, the cancel of a level-0 upgrade), and the operation
    // still finishes on a valid object, which is no longer in its base.
    class Hold
    {
    public:
        explicit Hold(Building& building) : mBuilding(building) { ++building.mHolds; }
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        Building& mBuilding;
    };
    // Whether a removal is waiting for the last Hold.
    bool isRemovalPending() const { return mRemovalPending; }

    // ---- Upgrades: each raises the level by one through a timed process ----
    int32_t getMaxLevel() const { return getTypeMaxLevel(mType); }
    int32_t getMaxLevelForUI() const;
    bool isHqLevelEnoughForUpgrade() const;
    // The highest level the current headquarters level lets it reach; never
    // below the current level.
    int32_t getMaxLevelWithCurrentHq() const;
    // From level 1 always; a construction unless the type is bought with
    // crystals, for walls and whenever level 0 takes time.
    bool needsDroneForUpgrade() const;
    bool canUpgrade(bool withAdditionalDrones, bool withDiscount) const;
    bool startUpgrade(bool withAdditionalDrones) { return beginUpgrade(withAdditionalDrones, false); }
    bool beginUpgrade(bool withAdditionalDrones, bool withDiscount);
    // Creates the upgrade process with its drone, queues the start and pays.
    virtual bool startUpgradeProcess(bool withDiscount);
    bool isUpgrading() const { return mUpgradeProcess != nullptr; }
    Process* getUpgradeProcess() const { return mUpgradeProcess; }
    // Seconds; -1, reported, without an upgrade.
    float getUpgradeTime() const;
    float getUpgradeRemainedTime() const;
    // Stops the upgrade and refunds it; a cancelled construction removes the
    // building. dropUpgradeProcess does the same without action and refund.
    bool cancelUpgrade();
    bool dropUpgradeProcess();
    bool canFinishUpgrade() const;
    int32_t getNumCrystalsForFinishUpgrade() const;
    bool finishUpgrade();
    // Advances the upgrade by the seconds (it may end).
    bool forceUpgrade(int32_t seconds);
    // Ends the upgrade now without price or action.
    bool finishUpgradeProcessNow();
    bool canUpgradeInstantly() const;
    int32_t getNumCrystalsForUpgradeInstantly() const;
    bool upgradeInstantly(bool notifyScripts);
    // The end of the upgrade process: the next level, experience, the scripts told.
    virtual bool onUpgradeProcessFinished(Process* upgradeProcess);
    // The end of a process of the kinds a building type runs besides its
    // upgrade and life time (an unlock research, ...); a plain building runs none.
    virtual void onProcessFinished(Process* process) { (void)process; }

    // ---- Limited time ----
    bool isLimitedTimeBuilding() const;
    float getTotalLimitedTime() const { return float(getBuildingLimitedTime(mType)); }
    float getRemainedLimitedTime() const;
    // The end of the life time: the scripts told, the building removed.
    virtual bool onLimitedTimeProcessFinished(Process* timeProcess);

    // ---- Finishing a process now for crystals ----
    bool canFinishProcess(const Process* process) const;
    int32_t getNumCrystalsForFinishProcess(const Process* process) const;
    bool finishProcess(Process* process);
    // Takes the seconds off a live process (one that ends is deleted); false
    // for no process or a stopped one.
    bool forceProcess(Process* process, int32_t seconds);

    // ---- Developer base only ----
    bool dev_setLevel(int32_t level);
    virtual bool dev_setPosition(const Vec2& position);
    bool dev_finishUpgrade();

protected:
    Building(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace);

    // The running upgrade and the life time of the server's record.
    bool loadProcesses(const game_logic::builds::Build& info);
    bool checkUpgradeConditions(bool instant, bool withDiscount) const;
    bool isAtStarBaseLevelLimit() const;
    void payForUpgrade(bool withDiscount);
    void refundUpgrade();
    // Stops the upgrade; with `refund` the server is told and the price returned.
    bool stopUpgrade(bool refund);

    Process* mUpgradeProcess = nullptr;      // the running upgrade, owned
    Process* mLimitedTimeProcess = nullptr;  // the life time, owned

    int32_t mType;
    bool mIsSpace;
    Vec2 mPosition{-1.0f, -1.0f};
    int32_t mLevel = -1;
    double mHealth = 0;
    double mMaxHealth = 0;
    bool mIsDestroyed = false;
    int32_t mLastHitPercent = 0;
    bool mRemoving = false;  // removeSelf is telling the scripts

private:
    uint32_t mHolds = 0;           // Holds alive
    bool mRemovalPending = false;  // removed while held: deleted by the last Hold
};
}  // namespace gameAPI
