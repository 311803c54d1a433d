#pragma once

#include <cstdint>
#include <functional>

namespace game_logic::builds
{
class Build;
}

namespace gameAPI
{
class Building;
class Process;
class ResearchUnlockProcess;
class StarBase;

// The part of a building that researches unlocks: the next maximum level of
// a target (a building, unit, hero or technology type), paid in the unlock's
// resource and run as a process with a drone. The owner decides with its
// filter which (research type, target) pairs it offers. One research at a
// time; the researcher owns its process. Main thread only.
class UnlockResearcher
{
public:
    using Filter = std::function<bool(int32_t researchType, int32_t targetType)>;

    // `owner` carries the researcher and outlives it.
    UnlockResearcher(Building* owner, Filter filter);
    ~UnlockResearcher();
    UnlockResearcher(const UnlockResearcher&) = delete;
    UnlockResearcher& operator=(const UnlockResearcher&) = delete;

    // The target's current maximum on the star base and its absolute
    // maximum; 0 for a research type outside 1..4 or a target outside its kind.
    int32_t getCurrentMax(int32_t researchType, int32_t targetType) const;
    int32_t getAbsoluteMax(int32_t researchType, int32_t targetType) const;

    // Offered here, both maxima known, the owner's level high enough for the
    // next unlock and the current maximum below the absolute one.
    bool isResearchAvailable(int32_t researchType, int32_t targetType) const;
    // Available, nothing running, the price in stock and a drone free.
    bool canResearch(int32_t researchType, int32_t targetType) const;
    bool isResearching() const;
    // 5 (no type) and -1 when nothing runs.
    int32_t getResearchingUnlockType() const;
    int32_t getResearchingTargetType() const;

    bool startResearch(int32_t researchType, int32_t targetType);
    // Refunds the restore share of the price.
    bool cancelResearch();
    bool canFinishResearch() const;
    int32_t getNumCrystalsForFinishResearch() const;
    bool finishResearch();

    bool canResearchInstantly(int32_t researchType, int32_t targetType) const;
    int32_t getNumCrystalsForResearchInstantly(int32_t researchType, int32_t targetType) const;
    // Refused, with nothing spent, when the next level would pass the
    // absolute maximum.
    bool researchInstantly(int32_t researchType, int32_t targetType);

    // Seconds left and percent done; -1, reported, when nothing runs.
    float getResearchRemainedTime() const;
    int32_t getResearchPercent() const;

    // The running research of the building's record, own base only. False,
    // reported, when the record's research cannot be restored.
    bool load(const game_logic::builds::Build& record);
    // The end of the research: the researched level rises and experience is
    // added for its duration. False, reported, for another process.
    bool onResearchUnlockProcessFinished(Process* process);

    // Drone queries for the owner's hasDrone and droneUID.
    bool hasDrone() const;
    int32_t droneUID() const;
    const ResearchUnlockProcess* getProcess() const { return mProcess; }

private:
    StarBase* starBase() const;
    bool admits(int32_t researchType, int32_t targetType) const;
    void sendWithTarget(uint32_t action, int32_t researchType, int32_t targetType, const int32_t* crystals) const;

    Building* mOwner;                           // not owned
    ResearchUnlockProcess* mProcess = nullptr;  // the running research, owned
    Filter mFilter;                             // the pairs the owner offers
};
}  // namespace gameAPI
