#pragma once

#include "gameAPI/logic/processes/CountdownProcess.h"

#include <cstdint>

namespace gameAPI
{
// The upgrade of one star-port ship, with a drone; the star port sets its
// duration. Finished free when the whole duration is within the configured
// free minutes.
class StarPortShipUpgradeProcess : public CountdownProcess
{
public:
    StarPortShipUpgradeProcess(StarBase* starBase, BaseObject* owner);

    int32_t getType() const override { return ptStarPortShipUpgrade; }
    bool canFinishNow() const override { return true; }
    float getTotalTime() const override { return float(mDuration); }
    int32_t getNumCrystalsForFinish() const override;
    void onFinish() override;
    // Whole seconds.
    void setDuration(float seconds) { mDuration = int32_t(seconds); }
    bool load(const game_logic::processes::ProcessData& data);
};

// A star port's mercenaries cooldown: it counts the remaining seconds down
// from the server's end time, within 0 and the configured cooldown. No
// drone; it cannot be cancelled.
class MercenariesTimeProcess : public Process
{
public:
    MercenariesTimeProcess(StarBase* starBase, BaseObject* owner);

    int32_t getType() const override { return ptMercTime; }
    // Ends at 0.001 s or less.
    bool update(float seconds) override;
    bool canFinishNow() const override { return true; }
    float getRemainedTime() const override;
    void onFinish() override;
    // The server second the cooldown ends at.
    void setFinishTimestamp(uint32_t timestamp);
    int32_t getCooldown() const { return mCooldown; }

private:
    float mRemaining = 0;   // seconds
    int32_t mCooldown = 0;  // the configured cooldown, seconds
};
}  // namespace gameAPI
