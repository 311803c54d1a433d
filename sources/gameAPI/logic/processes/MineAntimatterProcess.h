#pragma once

#include "gameAPI/logic/processes/Process.h"

namespace game_logic::builds
{
class MineAntimatterProcess;
}

namespace gameAPI
{
// One concentrating run of a space antimatter generator: for a fixed number
// of whole seconds it turns each second that passes into the generator's
// antimatter, nothing while the generator upgrades (its seconds still pass),
// and ends when the run is over. A run finished early delivers the rest of
// its output at once. No drone; the generator pays and tells the scripts.
class MineAntimatterProcess : public Process
{
public:
    MineAntimatterProcess(StarBase* starBase, BaseObject* owner);

    // A new run of the generator's type and level; false, reported, for a
    // negative level.
    bool start(int32_t type, int32_t level);
    // The run of the building's record: elapsed and duration of its times.
    bool load(const game_logic::builds::MineAntimatterProcess& record);
    // Delivers the output of `seconds` whole seconds into the owner's store.
    void produce(int32_t seconds);

    int32_t getType() const override { return ptMineAntimatter; }
    bool update(float seconds) override;
    bool canFinishNow() const override { return true; }
    // Duration less elapsed, within 0..duration, whole seconds.
    float getRemainedTime() const override;
    float getTotalTime() const override { return float(mDuration); }
    void onFinish() override;

    int32_t getElapsed() const { return mElapsed; }
    int32_t getDuration() const { return mDuration; }

private:
    int32_t mElapsed = 0;    // whole seconds of the run already delivered
    float mAccumulated = 0;  // seconds passed but not yet delivered
    int32_t mDuration = 0;   // whole seconds of the run
};
}  // namespace gameAPI
