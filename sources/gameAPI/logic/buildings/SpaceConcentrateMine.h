#pragma once

#include "core/Event.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/buildings/BaseMine.h"

namespace gameAPI
{
class MineAntimatterProcess;

// A space antimatter generator: it spends one batch of titan or energy and
// then, for the configured duration, concentrates antimatter into its own
// store at its rate; the player collects it from there. It mines nothing
// outside a run. The VIP state's change (event 150) recomputes the rate.
class SpaceConcentrateMine : public BaseMine, public event::Listener
{
public:
    // "space_star_base"."am_generating_info".<name>[level]: the run's price
    // resource ("resource"), its amount ("cost") and its duration text
    // ("duration"). A missing entry or key is reported: 3 (no resource), 0.
    static int32_t getConcentrateResource(int32_t type, int32_t level);
    static int32_t getConcentrateCost(int32_t type, int32_t level);
    static int32_t getConcentrateDuration(int32_t type, int32_t level);

    // Unregisters and deletes a running run.
    ~SpaceConcentrateMine() override;

    // The storage's, then a saved run (field 31).
    bool load(const game_logic::builds::Build* info) override;
    // The storage's, then the rate from the star base; never a mining process.
    void updateLevelParams() override;
    void onProcessFinished(Process* process) override;
    bool canStoreResource(int32_t resourceType) const override
    {
        return !isDestroyed() && resourceType == resources::antimatter;
    }
    int32_t getResourceType() const override { return resources::antimatter; }
    // What one run costs: titan 0, energy 1; 3 on the abstract generator.
    virtual int32_t getSourceResourceType() const { return resources::numResourceTypes; }
    void onEvent(unsigned char id, void* data) override;

    bool isConcentrating() const { return mMineAntimatterProcess != nullptr; }
    MineAntimatterProcess* getMineAntimatterProcess() const { return mMineAntimatterProcess; }
    // Not upgrading, no run, and the base holds the run's price.
    bool canStartConcentratingProcess() const;
    // Pays, starts the run, tells the server ("start_generate_antimatter")
    // and the scripts ("onMineAntimatterStart"). A run that cannot be made
    // or started gives the price back and sends nothing.
    bool startConcentratingProcess();
    // Seconds left of the run; 0 without one.
    float getConcentrationRemainedTime() const;
    bool canFinishConcentrating() const;
    int32_t getNumCrystalsForFinishConcentrating() const;
    // The run ends now with its remaining output, for crystals
    // ("finish concentrating"); "generate_antimatter_finish_now".
    bool finishConcentratingProcess();
    // The run's time in crystals plus the price of the missing resource.
    int32_t getNumCrystalsForConcentrateInstantly() const;
    bool canConcentrateInstantly() const;
    // Spends what the base holds of the price and crystals for the rest
    // ("concentrate antimatter instantly"), and stores the run's whole
    // output at once; "generate_antimatter_instantly".
    bool concentrateInstantly();

protected:
    SpaceConcentrateMine(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace);

    MineAntimatterProcess* mMineAntimatterProcess = nullptr;  // the running run, owned; null when idle
};

class SpaceAntimatterTitanGenerator : public SpaceConcentrateMine
{
public:
    SpaceAntimatterTitanGenerator(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace)
        : SpaceConcentrateMine(type, uid, starBase, isSpace)
    {
    }
    int32_t getSourceResourceType() const override { return resources::titan; }
};

class SpaceAntimatterEnergyGenerator : public SpaceConcentrateMine
{
public:
    SpaceAntimatterEnergyGenerator(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace)
        : SpaceConcentrateMine(type, uid, starBase, isSpace)
    {
    }
    int32_t getSourceResourceType() const override { return resources::energy; }
};
}  // namespace gameAPI
