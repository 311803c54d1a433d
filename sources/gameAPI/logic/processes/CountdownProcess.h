#pragma once

#include "gameAPI/logic/processes/Process.h"

namespace game_logic::processes
{
class ProcessData;
}

namespace gameAPI
{
class Building;

// A process that counts the seconds the star base gives it up to a whole
// number of seconds, then runs its finish effect once. A cancelled one ends
// at its next update without it.
class CountdownProcess : public Process
{
public:
    bool update(float seconds) override;
    // Duration less elapsed, within 0..duration.
    float getRemainedTime() const override;

    float getElapsed() const { return mElapsed; }
    int32_t getDuration() const { return mDuration; }

protected:
    using Process::Process;
    // Elapsed and duration of the server's record (fields 2 and 3); its drone
    // (field 8), or none when the record names none.
    void loadTimes(const game_logic::processes::ProcessData& data);
    Building* ownerBuilding() const;

    float mElapsed = 0;     // seconds run so far
    int32_t mDuration = 0;  // whole seconds it lasts
};

// A building's upgrade to its next level, with a drone. Its duration is the
// star base's upgrade time of the owner's level once the base has started;
// while the base is being built from the profile its record gives it.
class UpgradeProcess : public CountdownProcess
{
public:
    UpgradeProcess(StarBase* starBase, BaseObject* owner);

    int32_t getType() const override { return ptUpgrade; }
    bool canFinishNow() const override { return true; }
    float getTotalTime() const override { return float(mDuration); }
    // Free when the whole duration is within the configured free minutes.
    int32_t getNumCrystalsForFinish() const override;
    void onFinish() override;
    // From the building's upgrade record or a space platform's build record.
    bool load(const game_logic::processes::ProcessData& data);
};

// The life time of a limited-time building ("active_time"); it cannot be
// finished early nor cancelled, and its end removes the building.
class LimitedTimeProcess : public CountdownProcess
{
public:
    LimitedTimeProcess(StarBase* starBase, BaseObject* owner);

    int32_t getType() const override { return ptLimitedTime; }
    bool canFinishNow() const override { return false; }
    void onFinish() override;
    bool load(const game_logic::processes::ProcessData& data);
};
}  // namespace gameAPI
