#pragma once

#include "gameAPI/logic/processes/CountdownProcess.h"

namespace game_logic::builds
{
class ResearchUnlockProcess;
}

namespace gameAPI
{
// The research of one unlock level: it raises the maximum level of a
// building or unit type, the maximum grade of a hero or the maximum level of
// a technology once its time is up. Idle until started or loaded; an idle
// one ends at its first update and cannot be finished. Its end goes to the
// owner building's process-finished handler.
class ResearchUnlockProcess : public CountdownProcess
{
public:
    ResearchUnlockProcess(StarBase* starBase, BaseObject* owner);

    int32_t getType() const override { return ptUnlockResearch; }
    bool update(float seconds) override;
    bool canFinishNow() const override;
    void onFinish() override;

    // Sets the process up for (research type 1..4, target of that kind,
    // level) with the star base's research time. A research type outside
    // 1..4 is refused silently, a negative target or level reported.
    bool start(int32_t researchType, int32_t targetType, int32_t level);
    // The server's record: research type, protocol target and level; `start`
    // must accept them, then the record's times and drone hold.
    bool load(const game_logic::builds::ResearchUnlockProcess& record);

    bool isIdle() const;
    int32_t getResearchType() const { return mResearchType; }
    int32_t getTargetType() const { return mTargetType; }
    int32_t getLevel() const { return mLevel; }

private:
    int32_t mLevel = -1;        // the maximum level the research grants
    int32_t mTargetType = -1;   // a building, unit, hero or technology type
    int32_t mResearchType = 0;  // researchedUnlocks::Type; 0 while idle
};
}  // namespace gameAPI
