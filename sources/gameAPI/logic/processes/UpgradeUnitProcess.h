#pragma once

#include "gameAPI/logic/processes/CountdownProcess.h"

namespace game_logic::builds
{
class ResearchUnitProcess;
}

namespace gameAPI
{
class BaseUnitResearch;

// The research of a unit type's next level at a unit research building.
// Idle (no unit type) until started or loaded; an idle one ends at its first
// update and cannot be finished. Never free to finish: its total time is 0.
class UpgradeUnitProcess : public CountdownProcess
{
public:
    UpgradeUnitProcess(StarBase* starBase, BaseObject* owner);

    int32_t getType() const override { return ptUpgradeUnit; }
    bool update(float seconds) override;
    float getRemainedTime() const override;
    bool canFinishNow() const override;
    void onFinish() override;

    // Stores the type and target level and takes the research time of the
    // level below; a bad pair is reported and stored as it is.
    void setup(int32_t unitType, int32_t level);
    // The owner's next level of the type: `level` must be its current level + 1.
    bool start(int32_t unitType, int32_t level);
    // The server's record: the type's next level after the owner's listed
    // one, with the record's times and drone.
    bool load(const game_logic::builds::ResearchUnitProcess& record);

    bool isIdle() const;
    int32_t getUnitType() const { return mUnitType; }
    int32_t getLevel() const { return mLevel; }

private:
    BaseUnitResearch* researcher() const;

    int32_t mLevel = -1;  // the level the research reaches
    int32_t mUnitType;    // units::numUnitTypes while idle
};
}  // namespace gameAPI
