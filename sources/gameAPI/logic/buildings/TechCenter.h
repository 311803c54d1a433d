#pragma once

#include "common/SimpleArray.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/buildings/TechProducer.h"
#include "gameAPI/logic/unlocks/UnlockResearcher.h"

#include <memory>

namespace gameAPI
{
class UpgradeTechProcess;

// The tech facility: the ground one (34) and the space one (52). It keeps
// the researched level of each battle technology it is responsible for and
// raises one level at a time, with a drone, or at once for crystals. Level 0
// of a technology means known but not usable. The ground facility owns the
// technology producer, whose capacity follows the facility's level; the
// space one owns an unlock researcher for technology levels instead, and a
// finished level there is recorded as a researched unlock.
class TechCenter : public Building
{
public:
    static constexpr uint32_t kMaxTechs = 16;

    struct TechEntry
    {
        int32_t type = techs::numTechTypes;
        int32_t level = -1;
    };

    TechCenter(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace);
    ~TechCenter() override;

    // The building as a tech centre; null for any other.
    static TechCenter* fromBuilding(Building* building);
    static const TechCenter* fromBuilding(const Building* building);

    // "tech_facility"[level]: store places (default 1) and production speed
    // factor (default 1); a missing entry or key is reported.
    static int32_t getCapacity(int32_t level);
    static float getProductionSpeedCoef(int32_t level);
    // The technology's current level on the base: the first building of its
    // researcher type (34) asked; 0 without one, -1 for a type it does not list.
    static int32_t getTechLevelInStarBase(int32_t techType, const StarBase* starBase);
    // The type's maximum level, not limited by the space unlock; -1 outside the types.
    static int32_t getTechTypeMaxLevel(int32_t techType);

    // The level upgrade's drone first, then the unlock research's, then the
    // building's own.
    bool hasDrone() const override;
    int32_t droneUID() const override;
    // The levels (field 23), the running research (field 22, own ground base
    // only), the producer and the researcher. Entries accepted before a bad
    // one are kept.
    bool load(const game_logic::builds::Build* info) override;
    // Listed technologies at level 0 become usable once the facility reaches
    // their "researcher_level"; the producer's capacity follows the level.
    void updateLevelParams() override;
    void onProcessFinished(Process* process) override;

    const SimpleArray<TechEntry, kMaxTechs>& getTechs() const { return mTechLevels; }
    // An unlisted type is reported: false, and level -1.
    bool isTechAvailable(int32_t techType) const;
    int32_t getTechLevel(int32_t techType) const;
    bool isTechUpgradeAvailable(int32_t techType) const;
    bool canTechUpgrade(int32_t techType) const;
    bool canAnyTechUpgrade() const;
    bool startTechUpgrade(int32_t techType);
    // Refunds the restore share of the resource and every card.
    bool cancelTechUpgrade();
    bool isTechUpgrading() const;
    // techs::numTechTypes when idle.
    int32_t getUpgradingTechType() const;
    bool canFinishTechUpgrade() const;
    int32_t getNumCrystalsForFinishTechUpgrade() const;
    bool finishTechUpgrade();
    // For bought offers: the upgrade ends without price or action.
    bool finishTechUpgradeByOffer();
    bool canUpgradeTechInstantly(int32_t techType) const;
    int32_t getNumCrystalsForUpgradeTechInstantly(int32_t techType) const;
    // Refused, nothing spent, for an unlisted type or a level past the maximum.
    bool upgradeTechInstantly(int32_t techType);
    // Seconds left and percent done; -1, reported, without an upgrade.
    float getTechUpgradeRemainedTime() const;
    int32_t getTechUpgradePercent() const;

    // 0..maximum, listed types only.
    bool setTechLevel(int32_t techType, int32_t level);
    bool onUpgradeTechProcessFinished(Process* process);

    // The ground facility's producer; null on the space one.
    TechProducer* getTechProducer() { return mTechProducer.get(); }
    const TechProducer* getTechProducer() const { return mTechProducer.get(); }
    // The space facility's researcher; null on the ground one.
    UnlockResearcher* getUnlockResearcher() { return mUnlockResearcher.get(); }
    const UnlockResearcher* getUnlockResearcher() const { return mUnlockResearcher.get(); }
    const UpgradeTechProcess* getUpgradeTechProcess() const { return mUpgradeTechProcess; }

private:
    TechEntry* findTech(int32_t techType);
    const TechEntry* findTech(int32_t techType) const;
    // getTechLevel without the report.
    int32_t listedLevel(int32_t techType) const;
    // The building type that researches the type: on a space base the one
    // whose research unlock reaches the type's maximum, on the ground 34.
    int32_t researcherOf(int32_t techType) const;
    bool hasCards(int32_t techType, int32_t level) const;
    void updateCapacity();

    UpgradeTechProcess* mUpgradeTechProcess = nullptr;    // the running level upgrade, owned
    SimpleArray<TechEntry, kMaxTechs> mTechLevels;        // the types researched here
    std::unique_ptr<TechProducer> mTechProducer;          // ground facility only
    std::unique_ptr<UnlockResearcher> mUnlockResearcher;  // space facility only
};
}  // namespace gameAPI
