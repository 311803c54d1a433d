#pragma once

#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/unlocks/UnlockResearcher.h"

#include <memory>

namespace gameAPI
{
// The command centre (types 8 and 43): its level sets the unit production
// speed of the star ports, and it researches the heroes' higher grades.
class CommandCenter : public Building
{
public:
    CommandCenter(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace);

    // "command_center"."command_center"[level]."speed"; 1 when absent.
    static float getProductionSpeedCoef(int32_t level);

    // The building's load, then the research of the record (own base only).
    bool load(const game_logic::builds::Build* info) override;
    // Every star port's queue is re-timed at the new speed.
    bool onUpgradeProcessFinished(Process* upgradeProcess) override;
    // The research's drone first, then the upgrade's.
    bool hasDrone() const override;
    int32_t droneUID() const override;
    void onProcessFinished(Process* process) override;

    UnlockResearcher& getUnlockResearcher() { return *mUnlockResearcher; }
    const UnlockResearcher& getUnlockResearcher() const { return *mUnlockResearcher; }

private:
    // Offers the heroes' researches only.
    std::unique_ptr<UnlockResearcher> mUnlockResearcher;
};
}  // namespace gameAPI
