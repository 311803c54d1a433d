/*
 * Makes processes of each kind from one table and holds the rules the kinds share for price, early
 * finish, cancelling and drones. create builds and registers one; the kind's own start or load
 * follows. It leaves when its update answers false, by finishNow or by destroy, and the destructor
 * then takes it out of the star base's registry.
 */
#include "gameAPI/logic/processes/Process.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/processes/CountdownProcess.h"
#include "gameAPI/logic/processes/HeroProcesses.h"
#include "gameAPI/logic/processes/MineAntimatterProcess.h"
#include "gameAPI/logic/processes/MiningProcess.h"
#include "gameAPI/logic/processes/ProductionProcess.h"
#include "gameAPI/logic/processes/RemoveGarbageProcess.h"
#include "gameAPI/logic/processes/ResearchUnlockProcess.h"
#include "gameAPI/logic/processes/StarPortProcesses.h"
#include "gameAPI/logic/processes/UpgradeTechProcess.h"
#include "gameAPI/logic/processes/UpgradeUnitProcess.h"
#include "gameAPI/logic/resources/resources.h"

namespace gameAPI
{
namespace
{
using Maker = Process* (*)(StarBase*, BaseObject*);

template <class Kind>
Process* make(StarBase* starBase, BaseObject* owner)
{
    return new Kind(starBase, owner);
}

// One row a kind, in kind order. A kind whose class has not been built has no
// maker and is refused as an unknown kind is. `cancellable` false: cancel
// answers false and changes nothing.
struct KindRow
{
    const char* name;
    Maker maker;
    bool cancellable;
};

// Indexed by Process::Type, so the rows must keep the enum's order: ptLimitedTime is 6 and must be
// the seventh row. A new kind needs its enum value, its row and its entry in kNames together.
const KindRow kKinds[Process::numProcessTypes] = {
    {"Upgrade", make<UpgradeProcess>, true},
    {"Mining", make<MiningProcess>, false},
    {"ProductionUnit", make<ProductionUnitProcess>, true},
    {"UpgradeUnit", make<UpgradeUnitProcess>, true},
    {"StarPortShipUpgrade", make<StarPortShipUpgradeProcess>, true},
    {"RemoveGarbage", make<RemoveGarbageProcess>, true},
    {"LimitedTime", make<LimitedTimeProcess>, false},
    {"MercTime", make<MercenariesTimeProcess>, false},
    {"ProductionTech", make<ProductionTechProcess>, true},
    {"UpgradeTech", make<UpgradeTechProcess>, true},
    {"HeroLevelUp", make<HeroLevelUpProcess>, true},
    {"HeroRepair", make<HeroRepairProcess>, true},
    {"UnlockResearch", make<ResearchUnlockProcess>, true},
    {"MineAntimatter", make<MineAntimatterProcess>, true},
};

// The names getTypeName gives: the kinds, then the count.
const char* const kNames[Process::numProcessTypes + 1] = {
    kKinds[0].name,  kKinds[1].name,  kKinds[2].name,  kKinds[3].name,  kKinds[4].name,
    kKinds[5].name,  kKinds[6].name,  kKinds[7].name,  kKinds[8].name,  kKinds[9].name,
    kKinds[10].name, kKinds[11].name, kKinds[12].name, kKinds[13].name, "numProcessTypes",
};
}  // namespace

Process::Process(StarBase* starBase, BaseObject* owner, bool needDrone)
    : BaseObject(starBase), mNeedDrone(needDrone), mOwner(owner)
{
    if (!ZYR_CHECK_TEXT(owner != nullptr, "owner != NULL"))
        return;
    // Read once, here; takeDrone later picks the drone set by it.
    if (owner->getObjectType() == otBuilding)
        mSpace = static_cast<const Building*>(owner)->isSpace();
}

Process::~Process()
{
    // A process the registry refused was never marked, and removeProcess reports one it does not
    // hold.
    if (mRegistered && mStarBase)
        mStarBase->removeProcess(this);
}

Process* Process::create(int32_t type, StarBase* starBase, BaseObject* owner)
{
    if (!ZYR_CHECK(starBase))
        return nullptr;
    if (!ZYR_CHECK(type < numProcessTypes && owner && starBase))
        return nullptr;
    // Types at or past the count were refused above, and the negative test must run before the
    // table is indexed: 14 stops there, -1 here.
    if (type < 0 || !kKinds[type].maker)
    {
        ZYR_REPORT("!\"Unknown process type!\"");
        return nullptr;
    }
    Process* process = kKinds[type].maker(starBase, owner);
    if (!starBase->addProcess(process))
    {
        // A full registry: the process could not be advanced or found again.
        delete process;
        return nullptr;
    }
    return process;
}

void Process::destroy(Process* process)
{
    delete process;
}

const char* Process::getTypeName(const Process* process)
{
    return getTypeName(process ? process->getType() : -1);
}

const char* Process::getTypeName(int32_t type)
{
    // The table holds one name more than there are kinds: 14 gives "numProcessTypes", 15 gives
    // "InvalidType".
    if (!ZYR_CHECK_TEXT(type >= 0 && type < int32_t(std::size(kNames)), "type >= 0 && type < ARR_SZ(names)"))
        return "InvalidType";
    return kNames[type];
}

bool Process::setOwner(BaseObject* owner)
{
    mOwner = owner;
    // Lets a cancelled process run on under the new owner; the drone that cancel released is not
    // taken back here.
    mCancelled = false;
    return true;
}

int32_t Process::getNumCrystalsForFinish() const
{
    if (mCancelled)
        return -1;
    // The cast drops the fraction: 0.99 seconds becomes 0 and has no price, 1.9 is priced as 1.
    const int32_t seconds = int32_t(getRemainedTime());
    if (seconds < 1)
        return -1;
    return resources::getCrystalsForTime(seconds);
}

bool Process::finishNow()
{
    if (!ZYR_CHECK(canFinishNow()))
        return false;
    // The owner is called while the process still exists; destroy deletes this object, so no
    // member may be used after it.
    onFinish();
    destroy(this);
    return true;
}

bool Process::cancel()
{
    const int32_t type = getType();
    // The range test comes first because getType is virtual and its answer indexes the table.
    if (type >= 0 && type < numProcessTypes && !kKinds[type].cancellable)
        return false;
    if (mCancelled)
        return true;
    // The drone goes back to its set at once; the process ends at its next update.
    if (mStarBase)
        mStarBase->releaseProcessDrone(this);
    mCancelled = true;
    return true;
}
void Process::takeDrone()
{
    if (!mStarBase)
        return;
    const Drones& drones = mStarBase->getDronesOfKind(mSpace);
    // A drone already named is kept; only -1 asks for a free one. If none is found the id stays -1
    // and the validity is left as it was.
    if (mNeedDrone && mDroneUID == -1)
        mDroneUID = drones.findFreeDrone();
    if (mDroneUID != -1)
        mDroneValid = drones.hasDrone(mDroneUID);
}
}  // namespace gameAPI
