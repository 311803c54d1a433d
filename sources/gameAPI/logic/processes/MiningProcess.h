#pragma once

#include "gameAPI/logic/processes/Process.h"

namespace gameAPI
{
class BaseMine;

// The production of a titan mine or an energy generator: runs for the mine's
// whole life and turns each whole second that passes into the mine's
// resource, faster while the mine is boosted. Never ends, cannot be
// cancelled or finished; the mine deletes it with itself.
class MiningProcess : public Process
{
public:
    MiningProcess(StarBase* starBase, BaseObject* owner);

    // The length of the mine's boost, set when it buys or restores one.
    void setBoostTime(int32_t seconds) { mBoostTimeRemained = seconds; }
    int32_t getBoostTimeRemained() const { return mBoostTimeRemained; }

    int32_t getType() const override { return ptMining; }
    bool update(float seconds) override;
    bool canFinishNow() const override { return false; }
    bool finishNow() override { return false; }
    float getRemainedTime() const override { return 0; }
    bool cancel() override;
    void onFinish() override {}

private:
    float mAccumulated = 0;          // seconds passed but not yet mined
    int32_t mBoostTimeRemained = 0;  // seconds of the mine's boost still to run
};
}  // namespace gameAPI
