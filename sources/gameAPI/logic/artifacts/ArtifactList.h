#pragma once

#include "core/Event.h"
#include "gameAPI/logic/artifacts/Artifact.h"
#include "network/GSProtocol/GSProtocol.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace game_logic::modules
{
class PlayerModules;
}

namespace gameAPI
{
class StarBase;

// The artifacts of one side: the main list, the duplicates shown for
// compensation and the artifacts remaining after a reset, with the reset
// counters of the module record. Every change is applied here and reported
// as a star-base action; a reset is a request of its own whose answer
// replaces the lists. Artifacts are shared: the tower logics and script
// objects that hold one keep it valid after it left the lists, and one that
// left is no longer the list's to tell. Main thread only.
class ArtifactList : public event::Listener, public Artifact::Listener
{
public:
    using ArtifactPtr = std::shared_ptr<Artifact>;

    // Registers for the request-finished event.
    explicit ArtifactList(StarBase* starBase);
    // Cancels a pending reset and lets every artifact go.
    ~ArtifactList() override;

    // Replaces the lists with the record's; an artifact that fails to load
    // is left out (its record reported by the artifact).
    bool load(const game_logic::modules::PlayerModules& record);
    void clear();

    int32_t getArtifactsCount() const { return int32_t(mArtifacts.size()); }
    // Null, reported, for a bad index.
    Artifact* getArtifactByIndex(int32_t index) const;
    ArtifactPtr getArtifactPtrByIndex(int32_t index) const;
    Artifact* getArtifactByType(int32_t type) const;
    ArtifactPtr getArtifactPtrByType(int32_t type) const;
    bool hasArtifact(int32_t type) const { return getArtifactByType(type) != nullptr; }
    const std::vector<ArtifactPtr>& getArtifacts() const { return mArtifacts; }
    // Artifacts put on any variant of the base tower type of `buildingType`
    // (an artifact keeps the type it was put on), in list order.
    int32_t getArtifactCountByOwnerType(int32_t buildingType) const;
    std::vector<ArtifactPtr> getArtifactsForTower(int32_t buildingType) const;
    bool checkArtifactWithParams(int32_t type, int32_t unitType) const;
    bool checkArtifactWithParamsForHero(int32_t type, int32_t heroType) const;
    bool checkArtifactWithParamsForTower(int32_t type, int32_t buildingType) const;
    // The level of the first such artifact; 0 when none.
    int32_t getArtifactLevelForUnit(int32_t type, int32_t unitType) const;
    int32_t getArtifactLevelForHero(int32_t type, int32_t heroType) const;
    int32_t getArtifactLevelForTower(int32_t type, int32_t buildingType) const;

    // Putting on and taking off; each sends its action. A hero artifact's
    // change recomputes the heroes' power, a tower artifact's the towers'.
    bool activateArtifactForUnit(Artifact* artifact, int32_t unitType);
    bool activateArtifactForHero(Artifact* artifact, int32_t heroType);
    bool activateArtifactForTower(Artifact* artifact, int32_t buildingType);
    bool deactivateArtifact(Artifact* artifact);

    // The titan price of the artifact's level and its parts; refused before
    // anything is paid at the maximum level, while an upgrade runs, without
    // the next level's entry, or without the titan or the parts.
    bool startUpgrade(int32_t type);
    // The crystals of the time left; refused without a running upgrade. One
    // whose end has passed finishes for nothing.
    bool finishNowUpgrade(int32_t type);
    bool sellArtifactParts(int32_t type);
    bool setArtifactPlayerSeen(int32_t type);
    // `count` levels from the duplicates: a count below 1 or above what is
    // left is reported and refused.
    void addCompensationArtifacts(int32_t type, int32_t count);
    // Rewards: `count` more parts, or a new artifact that is the first of them.
    bool addArtifactParts(int32_t type, int32_t count);
    // Flushes the batch, then asks the server to reset every artifact; one
    // request at a time.
    void resetArtifacts();
    bool isResetPending() const { return mRequestHandle != GSProtocol::GS_HANDLE_INVALID; }
    bool isNeedHUDNotification() const;
    // Finishes the upgrades the server clock has reached.
    void update();

    int32_t getResetCounter() const { return mResetCounter; }
    int32_t getDuplicateArtifactsSumLevel() const { return mDuplicateArtifactsSumLevel; }
    int32_t getExpiringResetTimestamp() const { return mExpiringResetTimestamp; }
    int32_t getSumCompensationLevels() const { return mSumCompensationLevels; }
    int32_t getAdditionalCompensationArtifacts() const { return mAdditionalCompensationArtifacts; }
    int32_t getDuplicateArtifactsCount() const { return int32_t(mDuplicates.size()); }
    Artifact* getDuplicateArtifactByIndex(int32_t index) const;
    ArtifactPtr getDuplicateArtifactPtrByIndex(int32_t index) const;
    int32_t getRemainingArtifactsCount() const { return int32_t(mRemaining.size()); }
    Artifact* getRemainingArtifactByIndex(int32_t index) const;
    ArtifactPtr getRemainingArtifactPtrByIndex(int32_t index) const;

    void onEvent(unsigned char id, void* data) override;
    void onArtifactUpgradeFinished(int32_t artifactType) override;

private:
    // A new artifact of the main list; false, reported, for a bad type or level.
    Artifact* addArtifact(int32_t type, int32_t level);
    void onResetAnswer(const GSProtocol::Response& response);
    void notifyListUpdated(bool applied) const;
    // The power category an artifact's change touches; null for units.
    static const char* powerCategoryOf(int32_t type);
    void updatePowerFor(int32_t type) const;

    std::vector<ArtifactPtr> mArtifacts;   // the main list; each has this list as its listener
    std::vector<ArtifactPtr> mDuplicates;  // shown for compensation
    std::vector<ArtifactPtr> mRemaining;   // shown as remaining after a reset
    StarBase* mStarBase;
    int32_t mResetCounter = 0;
    int32_t mDuplicateArtifactsSumLevel = 0;  // levels left for compensation
    int32_t mExpiringResetTimestamp = 0;      // server seconds; 0: none
    int32_t mSumCompensationLevels = 0;
    int32_t mAdditionalCompensationArtifacts = 0;
    GSProtocol::Handle mRequestHandle = GSProtocol::GS_HANDLE_INVALID;  // the pending reset
};
}  // namespace gameAPI
