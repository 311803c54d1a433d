#include "gameAPI/logic/buildings/UnitProducer.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/BaseUnitResearch.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/processes/ProductionProcess.h"
#include "gameAPI/logic/units/Units.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"

#include "builds.pb.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace gameAPI
{
using protocol::NamedUniParam;

UnitProducer::~UnitProducer()
{
    destroyProcess();
}

void UnitProducer::destroyProcess()
{
    // Forgotten first: the process's destructor looks for its producer.
    ProductionUnitProcess* process = mProcess;
    mProcess = nullptr;
    Process::destroy(process);
}

StarBase* UnitProducer::starBase() const
{
    return mOwner ? mOwner->getStarBase() : nullptr;
}

uint32_t UnitProducer::ownerUID() const
{
    return mOwner ? mOwner->getUID() : 0;
}

int32_t UnitProducer::currentLevel(int32_t unitType) const
{
    const StarBase* base = starBase();
    return base ? BaseUnitResearch::getUnitCurrentLevel(unitType, base) : 0;
}

int32_t UnitProducer::getUnitPlaces(int32_t unitType) const
{
    return units::getUnitPlacesCount(unitType, currentLevel(unitType));
}

bool UnitProducer::load(const game_logic::builds::Build& record)
{
    StarBase* base = starBase();
    if (!base || base->getMode() != StarBase::modeOwn)
        return true;
    bool res = true;
    for (const auto& entry : record.stored_units())
    {
        const int32_t count = int32_t(std::min<uint32_t>(entry.count(), uint32_t(std::numeric_limits<int32_t>::max())));
        if (!addToStore(units::typeFromProto(entry.type()), count))
        {
            res = false;
            break;
        }
    }
    auto* process = static_cast<ProductionUnitProcess*>(Process::create(Process::ptProductionUnit, base, mOwner));
    const bool loaded = process && process->load(record);
    if (!ZYR_CHECK(res && loaded))
    {
        Process::destroy(process);
        return false;
    }
    destroyProcess();
    // Also an empty queue: it ends itself at its first update.
    mProcess = process;
    return true;
}

bool UnitProducer::hasProduction() const
{
    return mProcess && mProcess->hasItems();
}

bool UnitProducer::isProductionInProgress() const
{
    return mProcess && mProcess->isProductionInProgress();
}

int32_t UnitProducer::getProductionTotalTime() const
{
    return mProcess ? mProcess->getTotalProductionTime() : 0;
}

float UnitProducer::getProductionRemainedTime() const
{
    if (!ZYR_CHECK_TEXT(mProcess, "mProcess != NULL"))
        return 0;
    return mProcess->getRemainedTime();
}

int32_t UnitProducer::getProductionRemainedTimeForCrystalsCost() const
{
    if (!ZYR_CHECK_TEXT(mProcess, "mProcess != NULL"))
        return 0;
    const StarBase* base = starBase();
    const int32_t seconds = int32_t(mProcess->getRemainedTime());
    return base ? base->applyProductionSpeedUp(seconds) : seconds;
}

int32_t UnitProducer::getProductionCurrentPercent() const
{
    if (!ZYR_CHECK_TEXT(mProcess, "mProcess != NULL"))
        return 0;
    if (!mProcess->hasItems())
        return 0;
    int32_t total = mProcess->getCurrentItemTime();
    if (total < 2)
        total = 1;
    const int32_t remained = mProcess->getCurrentRemainedTime();
    return std::clamp((total - remained) * 100 / total, 0, 100);
}

int32_t UnitProducer::getProductionCurrentRemainedTime() const
{
    if (!ZYR_CHECK_TEXT(mProcess, "mProcess"))
        return 0;
    return mProcess->getQueueSize() ? mProcess->getCurrentRemainedTime() : 0;
}

int32_t UnitProducer::getProductionCurrentType() const
{
    return mProcess ? mProcess->getCurrentType() : units::numUnitTypes;
}

int32_t UnitProducer::getProductionNumGroups() const
{
    return mProcess ? int32_t(mProcess->getQueueSize()) : 0;
}

int32_t UnitProducer::getProductionType(int32_t group) const
{
    int32_t type = units::numUnitTypes, count = 0;
    if (!mProcess || !mProcess->getQueueItem(group, type, count))
        return units::numUnitTypes;
    return type;
}

int32_t UnitProducer::getProductionCount(int32_t group) const
{
    return mProcess ? mProcess->getQueueItemCount(group) : 0;
}

bool UnitProducer::canAddToProduction(int32_t unitType, int32_t count) const
{
    if (!ZYR_CHECK_TEXT(unitType >= 0 && unitType < units::numUnitTypes && count > 0,
                        "unitType < units::numUnitTypes && count > 0"))
        return false;
    const StarBase* base = starBase();
    const int32_t level = currentLevel(unitType);
    if (!base || level <= 0)
        return false;
    const int64_t price = int64_t(base->getUnitProductionCost(unitType, level)) * count;
    if (price > std::numeric_limits<int32_t>::max())
        return false;
    return base->canSpendResource(units::getUnitResourceType(unitType, level), int32_t(price));
}

bool UnitProducer::addToProduction(int32_t unitType, int32_t count)
{
    if (!canAddToProduction(unitType, count))
        return false;
    StarBase* base = starBase();
    const bool created = !mProcess;
    if (created)
    {
        mProcess = static_cast<ProductionUnitProcess*>(base->createProcess(Process::ptProductionUnit, mOwner));
        if (!ZYR_CHECK(mProcess))
            return false;
    }
    const int32_t level = currentLevel(unitType);
    if (!ZYR_CHECK(level > 0) || !mProcess->addUnits(unitType, count))
    {
        if (created)
            destroyProcess();
        return false;
    }
    protocol::sendStarPortProductionAddUnit(int32_t(ownerUID()), unitType, uint32_t(count));
    const int32_t price = base->getUnitProductionCost(unitType, level);
    base->addResource(units::getUnitResourceType(unitType, level), -count * price, false);
    if (GameAPIEventHandler* handler = base->getEventHandler())
        handler->onUnitAddedToProduction(ownerUID(), unitType, count);
    return true;
}

bool UnitProducer::removeFromProduction(int32_t unitType, int32_t count)
{
    if (!ZYR_CHECK_TEXT(mProcess, "mProcess"))
        return false;
    if (!mProcess->removeUnits(unitType, count))
        return false;
    StarBase* base = starBase();
    protocol::sendStarBaseAction(protocol::sbaStarPortProductionRemoveUnit,
                                 {NamedUniParam("objUID", int32_t(ownerUID())),
                                  NamedUniParam("type", units::typeToProto(unitType)), NamedUniParam("value", count)});
    const int32_t level = currentLevel(unitType);
    const int64_t refund = int64_t(count) * base->getUnitProductionCost(unitType, level);
    base->addResource(units::getUnitResourceType(unitType, level),
                      int32_t(std::clamp<int64_t>(refund, INT32_MIN, INT32_MAX)), false);
    return true;
}

bool UnitProducer::canFinishProduction() const
{
    return mOwner && mOwner->canFinishProcess(mProcess);
}

int32_t UnitProducer::getNumCrystalsForFinishProduction() const
{
    return mProcess ? mOwner->getNumCrystalsForFinishProcess(mProcess) : -1;
}

bool UnitProducer::finishProduction()
{
    if (!mOwner || !mOwner->finishProcess(mProcess))
        return false;
    // finishNow forgot the process: it is gone.
    StarBase* base = starBase();
    PlayerInfo& player = base->getPlayerInfo();
    if (player.getForceUnitCounter() > 0)
        player.setForceUnitCounter(player.getForceUnitCounter() - 1);
    protocol::sendStarBaseAction(protocol::sbaStarPortProductionFinishNow,
                                 {NamedUniParam("objUID", int32_t(ownerUID()))});
    return true;
}

bool UnitProducer::speedUpProduction(int32_t seconds)
{
    if (!mProcess)
        return false;
    const int32_t remained = int32_t(std::ceil(mProcess->getRemainedTime()));
    const int32_t taken = std::min(seconds, remained);
    const uint32_t uid = ownerUID();
    // The process may end here; the producer then forgets it.
    ProductionUnitProcess* process = mProcess;
    if (!process->update(float(taken)))
    {
        if (mProcess == process)
            mProcess = nullptr;
        Process::destroy(process);
    }
    protocol::sendStarBaseAction(protocol::sbaStarPortProductionForce,
                                 {NamedUniParam("objUID", int32_t(uid)), NamedUniParam("count_seconds", taken)});
    return true;
}

void UnitProducer::recalcProductionTime()
{
    if (mProcess)
        mProcess->updateItemTimes();
}

bool UnitProducer::canStartProduction() const
{
    return mProcess && !mProcess->isProductionInProgress() && !mProcess->isCancelled();
}

void UnitProducer::startProduction()
{
    if (mProcess)
        mProcess->startProduction();
}

int32_t UnitProducer::getStartTime() const
{
    return mProcess ? int32_t(mProcess->getStartTimestamp()) : 0;
}

int32_t UnitProducer::getStoredSpaceSize() const
{
    int64_t size = 0;
    for (const StoredUnits& entry : mStoredUnits)
        size += int64_t(entry.count) * getUnitPlaces(entry.unitType);
    return int32_t(std::clamp<int64_t>(size, INT32_MIN, INT32_MAX));
}

int32_t UnitProducer::getTotalFreeSpace() const
{
    return int32_t(std::clamp<int64_t>(int64_t(mCapacity) - getStoredSpaceSize(), INT32_MIN, INT32_MAX));
}

int32_t UnitProducer::getStoredIndex(int32_t unitType) const
{
    if (!ZYR_CHECK_TEXT(unitType >= 0 && unitType < units::numUnitTypes, "unitType < units::numUnitTypes"))
        return -1;
    for (uint32_t i = 0; i < mStoredUnits.size(); ++i)
        if (mStoredUnits[i].unitType == unitType)
            return int32_t(i);
    return -1;
}

int32_t UnitProducer::getStoredCount(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < int32_t(mStoredUnits.size()),
                        "index >= 0 && index < (int)mStoredUnits.size()"))
        return 10;
    return mStoredUnits[uint32_t(index)].count;
}

int32_t UnitProducer::getStoredCountOfType(int32_t unitType) const
{
    for (const StoredUnits& entry : mStoredUnits)
        if (entry.unitType == unitType)
            return entry.count;
    return 0;
}

bool UnitProducer::addToStore(int32_t unitType, int32_t count)
{
    if (!ZYR_CHECK_TEXT(unitType >= 0 && unitType < units::numUnitTypes && count > 0,
                        "unitType < units::numUnitTypes && count > 0"))
        return false;
    for (StoredUnits& entry : mStoredUnits)
        if (entry.unitType == unitType)
        {
            if (!ZYR_CHECK_TEXT(entry.count <= INT32_MAX - count, "mStoredUnits[i].count <= INT32_MAX - count"))
                return false;
            entry.count += count;
            return true;
        }
    if (!ZYR_CHECK_TEXT(mStoredUnits.canAdd(), "mStoredUnits.canAdd()"))
        return false;
    mStoredUnits.pushBack(StoredUnits{unitType, count});
    return true;
}

bool UnitProducer::removeFromStore(int32_t unitType, int32_t count)
{
    if (!ZYR_CHECK_TEXT(unitType >= 0 && unitType < units::numUnitTypes && count >= 0,
                        "unitType < units::numUnitTypes && count >= 0"))
        return false;
    if (count == 0)
        return false;
    for (uint32_t i = 0; i < mStoredUnits.size(); ++i)
    {
        StoredUnits& entry = mStoredUnits[i];
        if (entry.unitType != unitType)
            continue;
        if (!ZYR_CHECK_TEXT(entry.count >= count, "mStoredUnits[i].count >= count"))
            return false;
        entry.count -= count;
        if (entry.count == 0)
            mStoredUnits.removeAt(i, true);
        return true;
    }
    return false;
}
}  // namespace gameAPI
