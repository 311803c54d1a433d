#pragma once

#include "gameAPI/logic/buildings/BaseStorage.h"
#include "gameAPI/logic/unlocks/UnlockResearcher.h"

#include <memory>

#include <vector>

namespace gameAPI
{
// The ground headquarters: stores all three resources. Antimatter above its
// antimatter capacity ("am_capacity") is kept as an overflow that
// getResource includes and a spend drains first. It also runs the heroes'
// level-ups and repairs: the processes are in its lists until they end.
class Headquarters : public BaseStorage
{
public:
    Headquarters(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace)
        : BaseStorage(type, uid, starBase, isSpace)
    {
    }
    // Deletes the hero processes still listed; the heroes forget them first.
    ~Headquarters() override;

    // The storage's load; the first headquarters loaded fills the hero
    // inventory from its hero records, with their repairs and level-ups;
    // then the running unlock research of the record (own base only).
    bool load(const game_logic::builds::Build* info) override;

    bool canStoreResource(int32_t resourceType) const override;
    double getResource(int32_t resourceType) const override;
    bool addResource(int32_t resourceType, double amount) override;
    int32_t getResourceCapacity(int32_t resourceType) const override;
    void updateLevelParams() override;

    double getAntimatterOverflow() const { return mAntimatterOverflow; }
    // Puts antimatter beyond every capacity into the overflow.
    void addAntimatterOverflow(double amount) { mAntimatterOverflow += amount; }
    // Takes up to `amount` from the overflow; what it took.
    double takeAntimatterOverflow(double amount);

    // Whether every other building would still be allowed one headquarters
    // level lower; false below level 2.
    bool canDecreaseLevel() const;
    // The lowest headquarters level that allows every other building; the
    // current level when none lower does.
    int32_t getMinLevelWithCurrentStarbase() const;

    // ---- Heroes ----
    // A started level-up to `level`, kept in the list; null when refused.
    Process* startHeroLevelUp(int32_t heroType, int32_t level);
    // The end (or, `cancelled`, the cancel) of a level-up: its hero is told.
    void onHeroLevelUpProcessFinished(Process* process, bool cancelled);
    // The end of a repair: the clone is told and the process leaves the list.
    void onHeroRepairProcessFinished(Process* process);
    // Every repair of the type: the whole part of (remaining - seconds) to go.
    void speedUpHeroRepair(int32_t heroType, float seconds);
    bool canFinishHeroProcess(const Process* process) const { return canFinishProcess(process); }
    int32_t getNumCrystalsForFinishHeroProcess(const Process* process) const
    {
        return getNumCrystalsForFinishProcess(process);
    }
    const std::vector<Process*>& getHeroLevelUpProcesses() const { return mHeroLevelUpProcesses; }
    const std::vector<Process*>& getHeroRepairProcesses() const { return mHeroRepairProcesses; }

    // ---- Unlock research: the buildings' maximum levels ----
    // The research's drone first, then the upgrade's.
    bool hasDrone() const override;
    int32_t droneUID() const override;
    void onProcessFinished(Process* process) override;
    UnlockResearcher& getUnlockResearcher() { return *mUnlockResearcher; }
    const UnlockResearcher& getUnlockResearcher() const { return *mUnlockResearcher; }

protected:
    void loadHeroes(const game_logic::builds::Build& info);

    std::vector<Process*> mHeroLevelUpProcesses;  // kind HeroLevelUp, owned
    std::vector<Process*> mHeroRepairProcesses;   // kind HeroRepair, owned
    // Offers the research of building unlocks only.
    std::unique_ptr<UnlockResearcher> mUnlockResearcher{makeUnlockResearcher()};
    int32_t mAntimatterCapacity = 0;
    double mAntimatterOverflow = 0;

private:
    std::unique_ptr<UnlockResearcher> makeUnlockResearcher();
};

// The space headquarters: antimatter only, clamped like any storage, its
// antimatter capacity the storage capacity.
class SpaceHeadquarters : public Headquarters
{
public:
    using Headquarters::Headquarters;

    bool canStoreResource(int32_t resourceType) const override;
    double getResource(int32_t resourceType) const override { return BaseStorage::getResource(resourceType); }
    bool addResource(int32_t resourceType, double amount) override
    {
        return BaseStorage::addResource(resourceType, amount);
    }
    void updateLevelParams() override;
};
}  // namespace gameAPI
