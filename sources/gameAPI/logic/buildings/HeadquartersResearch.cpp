// The headquarters' unlock research: it raises the maximum levels of the
// building types.

#include "gameAPI/logic/buildings/Headquarters.h"
#include "gameAPI/logic/processes/Process.h"
#include "gameAPI/protocol/ProtocolKinds.h"

namespace gameAPI
{
std::unique_ptr<UnlockResearcher> Headquarters::makeUnlockResearcher()
{
    // Runs from a member initializer, so the headquarters is still under construction when the
    // researcher receives its pointer. The filter ignores its second argument.
    return std::make_unique<UnlockResearcher>(
        this, [](int32_t researchType, int32_t) { return researchType == researchedUnlocks::tBuilding; });
}

bool Headquarters::hasDrone() const
{
    return mUnlockResearcher->hasDrone() || BaseStorage::hasDrone();
}

int32_t Headquarters::droneUID() const
{
    // Follows the order of hasDrone, so both speak of the same drone.
    return mUnlockResearcher->hasDrone() ? mUnlockResearcher->droneUID() : BaseStorage::droneUID();
}

void Headquarters::onProcessFinished(Process* process)
{
    // Hero processes are ignored here; they have their own finish methods.
    if (process && process->getType() == Process::ptUnlockResearch)
        mUnlockResearcher->onResearchUnlockProcessFinished(process);
}
}  // namespace gameAPI
