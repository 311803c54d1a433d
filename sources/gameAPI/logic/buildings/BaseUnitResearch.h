#pragma once

#include "common/SimpleArray.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/unlocks/UnlockResearcher.h"

#include <memory>

namespace gameAPI
{
class UpgradeUnitProcess;

// A building that researches the levels of the unit types the config gives
// it (the academy, the machine shop, the heavy vehicle factory and their
// space variants). Level 0 of a unit means known but not usable; the level
// reached here is the unit's current level everywhere else. One level
// upgrade at a time, with a drone; its unlock researcher raises the maximum
// levels of the listed types. On a space base a finished level is recorded
// as a researched unlock instead of in the list.
class BaseUnitResearch : public Building
{
public:
    static constexpr uint32_t kMaxUnits = 8;

    struct UnitEntry
    {
        int32_t type = units::numUnitTypes;
        int32_t level = -1;
    };

    // The building as a unit research building; null for any other.
    static BaseUnitResearch* fromBuilding(Building* building);
    static const BaseUnitResearch* fromBuilding(const Building* building);
    static bool isUnitResearchType(int32_t buildingType);

    ~BaseUnitResearch() override;

    // The upgrade of the type first, then the unlock research, then the
    // building's own upgrade.
    bool hasDrone() const override;
    int32_t droneUID() const override;
    // The unit levels (field 15), the running unit research (field 9, own
    // ground base only) and the unlock research. Entries accepted before a
    // bad one are kept.
    bool load(const game_logic::builds::Build* info) override;
    // Listed units at level 0 become usable once the building reaches their
    // "researcher_level".
    void updateLevelParams() override;
    void onProcessFinished(Process* process) override;

    // The type's maximum level, not limited by the space unlock.
    static int32_t getUnitTypeMaxLevel(int32_t unitType);
    const SimpleArray<UnitEntry, kMaxUnits>& getUnits() const { return mUnits; }
    // An unlisted type is reported: false, and level -1.
    bool isUnitAvailable(int32_t unitType) const;
    int32_t getUnitLevel(int32_t unitType) const;
    bool canUnitUpgrade(int32_t unitType) const;
    bool canAnyUnitUpgrade() const;
    bool startUnitUpgrade(int32_t unitType);
    bool cancelUnitUpgrade();
    bool isUnitUpgrading() const;
    // units::numUnitTypes when idle.
    int32_t getUpgradingUnitType() const;
    bool canFinishUnitUpgrade() const;
    int32_t getNumCrystalsForFinishUnitUpgrade() const;
    bool finishUnitUpgrade();
    bool canUpgradeUnitInstantly(int32_t unitType) const;
    int32_t getNumCrystalsForUpgradeUnitInstantly(int32_t unitType) const;
    // Refused, nothing spent, for an unlisted type or a level past the maximum.
    bool upgradeUnitInstantly(int32_t unitType);
    // Seconds left and percent done; -1, reported, without an upgrade.
    float getUnitUpgradeRemainedTime() const;
    int32_t getUnitUpgradePercent() const;

    // The unit's current level on the base: the first ground building of
    // its level-0 researcher type; without one 1 for the space marine and 0
    // for the others; -1 when the researcher is no unit research building.
    static int32_t getUnitCurrentLevel(int32_t unitType, const StarBase* starBase);

    // 0..maximum, listed types only.
    bool setUnitLevel(int32_t unitType, int32_t level);
    bool onUpgradeUnitProcessFinished(Process* process);
    // For bought offers: the upgrade ends without price or action; the level is set.
    bool finishUnitUpgradeByOffer();
    bool setUnitLevelByOffer(int32_t unitType, int32_t level);

    UnlockResearcher& getUnlockResearcher() { return *mUnlockResearcher; }
    const UnlockResearcher& getUnlockResearcher() const { return *mUnlockResearcher; }
    const UpgradeUnitProcess* getUpgradeUnitProcess() const { return mUpgradeUnitProcess; }

protected:
    BaseUnitResearch(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace);

private:
    UnitEntry* findUnit(int32_t unitType);
    const UnitEntry* findUnit(int32_t unitType) const;
    // getUnitLevel without the report.
    int32_t listedLevel(int32_t unitType) const;
    // The building type that researches the type at `level`: on a space
    // base the one whose research unlock reaches the type's maximum, on the
    // ground the configured "researcher" of the level.
    int32_t researcherOf(int32_t unitType, int32_t level) const;
    bool isUnitUpgradeAvailable(int32_t unitType) const;
    bool hasCards(int32_t unitType, int32_t level) const;

    UpgradeUnitProcess* mUpgradeUnitProcess = nullptr;  // the running level upgrade, owned
    SimpleArray<UnitEntry, kMaxUnits> mUnits;           // the types researched here
    std::unique_ptr<UnlockResearcher> mUnlockResearcher;
};

class Academy : public BaseUnitResearch
{
public:
    Academy(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace)
        : BaseUnitResearch(type, uid, starBase, isSpace)
    {
    }
};

class MachineShop : public BaseUnitResearch
{
public:
    MachineShop(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace)
        : BaseUnitResearch(type, uid, starBase, isSpace)
    {
    }
};

class HeavyVehicleFactory : public BaseUnitResearch
{
public:
    HeavyVehicleFactory(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace)
        : BaseUnitResearch(type, uid, starBase, isSpace)
    {
    }
};
}  // namespace gameAPI
