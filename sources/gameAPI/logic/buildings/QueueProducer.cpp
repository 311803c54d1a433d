/*
 * Runs the single production queue of a building: queries are passed to the process, and without
 * one they give a neutral value such as 0, -1 or the kind's noType. The producer owns the process,
 * yet the process can end inside an update or a finish, so mProcess may be null after such a call
 * and has to be read again. The base used for prices and actions is reached through the owner.
 */
#include "gameAPI/logic/buildings/QueueProducer.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/processes/ProductionProcess.h"
#include "gameAPI/protocol/protocol.h"

#include <algorithm>
#include <cmath>

namespace gameAPI
{
using protocol::NamedUniParam;

QueueProducer::~QueueProducer()
{
    destroyProcess();
}

void QueueProducer::destroyProcess()
{
    // Forgotten first: the process's destructor looks for its producer.
    ProductionProcess* process = mProcess;
    mProcess = nullptr;
    Process::destroy(process);
}

StarBase* QueueProducer::starBase() const
{
    return mOwner ? mOwner->getStarBase() : nullptr;
}

uint32_t QueueProducer::ownerUID() const
{
    return mOwner ? mOwner->getUID() : 0;
}

// Takes over the process in both outcomes. A failed load destroys the new one and leaves the
// current queue as it was.
bool QueueProducer::adoptLoaded(ProductionProcess* process, bool loaded, const char* report)
{
    if (!ZYR_CHECK_TEXT(loaded, report))
    {
        Process::destroy(process);
        return false;
    }
    destroyProcess();
    // Also an empty queue: it ends itself at its first update.
    mProcess = process;
    return true;
}

bool QueueProducer::hasProduction() const
{
    return mProcess && mProcess->hasItems();
}

int32_t QueueProducer::getProductionTotalTime() const
{
    return mProcess ? mProcess->getTotalProductionTime() : 0;
}

float QueueProducer::getProductionRemainedTime() const
{
    if (!ZYR_CHECK_TEXT(mProcess, "mProcess != NULL"))
        return 0;
    return mProcess->getRemainedTime();
}

int32_t QueueProducer::getProductionRemainedTimeForCrystalsCost() const
{
    if (!ZYR_CHECK_TEXT(mProcess, "mProcess != NULL"))
        return 0;
    const StarBase* base = starBase();
    // The fraction of a second is dropped before the kind's bonus function, a pointer to a
    // StarBase member, lowers the seconds to be priced.
    const int32_t seconds = int32_t(mProcess->getRemainedTime());
    return base ? (base->*mKind.applySpeedUp)(seconds) : seconds;
}

int32_t QueueProducer::getProductionCurrentPercent() const
{
    if (!ZYR_CHECK_TEXT(mProcess, "mProcess != NULL"))
        return 0;
    if (!mProcess->hasItems())
        return 0;
    int32_t total = mProcess->getCurrentItemTime();
    // Keeps the divisor at 1 or more, so an item without a configured time cannot divide by zero.
    if (total < 2)
        total = 1;
    const int32_t remained = mProcess->getCurrentRemainedTime();
    // A total of 200 with 50 left gives 150 * 100 / 200 = 75. The product is formed in 64 bits,
    // and the clamp covers a remainder that is negative or longer than the total.
    return std::clamp(int32_t((int64_t(total) - remained) * 100 / total), 0, 100);
}

int32_t QueueProducer::getProductionCurrentRemainedTime() const
{
    if (!ZYR_CHECK_TEXT(mProcess, "mProcess"))
        return 0;
    return mProcess->getQueueSize() ? mProcess->getCurrentRemainedTime() : 0;
}

int32_t QueueProducer::getProductionCurrentType() const
{
    return mProcess ? mProcess->getCurrentType() : mKind.noType;
}

int32_t QueueProducer::getProductionNumGroups() const
{
    return mProcess ? int32_t(mProcess->getQueueSize()) : 0;
}

int32_t QueueProducer::getProductionType(int32_t group) const
{
    int32_t type = mKind.noType, count = 0;
    // When the group does not exist, noType is returned whatever the lookup left in `type`.
    if (!mProcess || !mProcess->getQueueItem(group, type, count))
        return mKind.noType;
    return type;
}

int32_t QueueProducer::getProductionCount(int32_t group) const
{
    return mProcess ? mProcess->getQueueItemCount(group) : 0;
}

bool QueueProducer::canFinishProduction() const
{
    return mOwner && mOwner->canFinishProcess(mProcess);
}

int32_t QueueProducer::getNumCrystalsForFinishProduction() const
{
    return mProcess ? mOwner->getNumCrystalsForFinishProcess(mProcess) : -1;
}

bool QueueProducer::finishQueueNow()
{
    if (!mOwner || !mOwner->finishProcess(mProcess))
        return false;
    // finishNow forgot the process: it is gone.
    PlayerInfo& player = starBase()->getPlayerInfo();
    // Lowered only while positive, so finishing without a forced unit leaves the counter at zero.
    if (player.getForceUnitCounter() > 0)
        player.setForceUnitCounter(player.getForceUnitCounter() - 1);
    return true;
}

bool QueueProducer::speedUpProduction(int32_t seconds)
{
    if (!mProcess || seconds < 0)
        return false;
    // Rounded up so that the last part of a second can be taken as well: with 12.3 seconds left, a
    // request for 60 takes 13 and ends the queue, while a request for 5 takes 5.
    const int32_t remained = int32_t(std::ceil(mProcess->getRemainedTime()));
    const int32_t taken = std::min(seconds, remained);
    const uint32_t uid = ownerUID();
    // The process may end here; the producer then forgets it.
    ProductionProcess* process = mProcess;
    if (!process->update(float(taken)))
    {
        // Cleared only if it still points to the process that ended, since the update may have
        // changed it; as in destroyProcess, forgetting comes before destroying.
        if (mProcess == process)
            mProcess = nullptr;
        Process::destroy(process);
    }
    // Sends the seconds really taken, not those asked for.
    protocol::sendStarBaseAction(mKind.speedUpAction,
                                 {NamedUniParam("objUID", int32_t(uid)), NamedUniParam("count_seconds", taken)});
    return true;
}

void QueueProducer::recalcProductionTime()
{
    if (mProcess)
        mProcess->updateItemTimes();
}
}  // namespace gameAPI
