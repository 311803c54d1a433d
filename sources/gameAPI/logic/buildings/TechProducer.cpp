#include "gameAPI/logic/buildings/TechProducer.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/buildings/TechCenter.h"
#include "gameAPI/logic/processes/ProductionProcess.h"
#include "gameAPI/logic/technology/Techs.h"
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

namespace
{
bool validTechType(int32_t type)
{
    return type >= 0 && type < techs::numTechTypes;
}

int32_t clampToInt(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
}  // namespace

TechProducer::~TechProducer()
{
    destroyProcess();
}

void TechProducer::destroyProcess()
{
    ProductionTechProcess* process = mProcess;
    mProcess = nullptr;
    Process::destroy(process);
}

StarBase* TechProducer::starBase() const
{
    return mOwner ? mOwner->getStarBase() : nullptr;
}

uint32_t TechProducer::ownerUID() const
{
    return mOwner ? mOwner->getUID() : 0;
}

int32_t TechProducer::currentLevel(int32_t techType) const
{
    const StarBase* base = starBase();
    return base ? TechCenter::getTechLevelInStarBase(techType, base) : 0;
}

int32_t TechProducer::getTechPlaces(int32_t techType) const
{
    return techs::getTechPlacesCount(techType, currentLevel(techType));
}

bool TechProducer::load(const game_logic::builds::Build& record)
{
    StarBase* base = starBase();
    if (!base || base->getMode() != StarBase::modeOwn)
        return true;
    bool res = true;
    for (const auto& entry : record.stored_technologies())
    {
        const int32_t count = int32_t(std::min<uint32_t>(entry.count(), uint32_t(std::numeric_limits<int32_t>::max())));
        if (!addToStore(techs::typeFromProto(entry.type()), count))
        {
            res = false;
            break;
        }
    }
    auto* process = static_cast<ProductionTechProcess*>(Process::create(Process::ptProductionTech, base, mOwner));
    const bool loaded = process && process->load(record);
    if (!ZYR_CHECK_TEXT(res && loaded, "res"))
    {
        Process::destroy(process);
        return false;
    }
    destroyProcess();
    // Also an empty queue: it ends itself at its first update.
    mProcess = process;
    return true;
}

bool TechProducer::hasProduction() const
{
    return mProcess && mProcess->hasItems();
}

int32_t TechProducer::getProductionTotalTime() const
{
    return mProcess ? mProcess->getTotalProductionTime() : 0;
}

float TechProducer::getProductionRemainedTime() const
{
    if (!ZYR_CHECK_TEXT(mProcess, "mProcess != NULL"))
        return 0;
    return mProcess->getRemainedTime();
}

int32_t TechProducer::getProductionRemainedTimeForCrystalsCost() const
{
    if (!ZYR_CHECK_TEXT(mProcess, "mProcess != NULL"))
        return 0;
    const StarBase* base = starBase();
    const int32_t seconds = int32_t(mProcess->getRemainedTime());
    return base ? base->applyTechProductionSpeedUp(seconds) : seconds;
}

int32_t TechProducer::getProductionCurrentPercent() const
{
    if (!ZYR_CHECK_TEXT(mProcess, "mProcess != NULL"))
        return 0;
    if (!mProcess->hasItems())
        return 0;
    int32_t total = mProcess->getCurrentItemTime();
    if (total < 2)
        total = 1;
    const int32_t remained = mProcess->getCurrentRemainedTime();
    return std::clamp(int32_t((int64_t(total) - remained) * 100 / total), 0, 100);
}

int32_t TechProducer::getProductionCurrentRemainedTime() const
{
    if (!ZYR_CHECK_TEXT(mProcess, "mProcess"))
        return 0;
    return mProcess->getQueueSize() ? mProcess->getCurrentRemainedTime() : 0;
}

int32_t TechProducer::getProductionCurrentType() const
{
    return mProcess ? mProcess->getCurrentType() : techs::numTechTypes;
}

int32_t TechProducer::getProductionNumGroups() const
{
    return mProcess ? int32_t(mProcess->getQueueSize()) : 0;
}

int32_t TechProducer::getProductionType(int32_t group) const
{
    int32_t type = techs::numTechTypes, count = 0;
    if (!mProcess || !mProcess->getQueueItem(group, type, count))
        return techs::numTechTypes;
    return type;
}

int32_t TechProducer::getProductionCount(int32_t group) const
{
    return mProcess ? mProcess->getQueueItemCount(group) : 0;
}

int32_t TechProducer::getProductionCountMax(int32_t group) const
{
    return mProcess ? mProcess->getQueueItemCountMax(group) : 0;
}

int32_t TechProducer::getProductionGroupRemainedTime(int32_t group) const
{
    return mProcess ? mProcess->getGroupRemainedTime(group) : 0;
}

bool TechProducer::canAddToProduction(int32_t techType, int32_t count) const
{
    if (!ZYR_CHECK_TEXT(validTechType(techType) && count > 0, "techType < techs::numTechTypes && count > 0"))
        return false;
    const StarBase* base = starBase();
    const int32_t level = currentLevel(techType);
    if (!base || level <= 0)
        return false;
    const int64_t price = int64_t(base->getTechProductionCost(techType, level)) * count;
    if (price > std::numeric_limits<int32_t>::max())
        return false;
    return base->canSpendResource(techs::getTechResourceType(techType, level), int32_t(price));
}

bool TechProducer::addToProduction(int32_t techType, int32_t count)
{
    if (!canAddToProduction(techType, count))
        return false;
    StarBase* base = starBase();
    const bool created = !mProcess;
    if (created)
    {
        mProcess = static_cast<ProductionTechProcess*>(base->createProcess(Process::ptProductionTech, mOwner));
        if (!ZYR_CHECK_TEXT(mProcess, "mProcess"))
            return false;
    }
    const int32_t level = currentLevel(techType);
    if (!ZYR_CHECK_TEXT(level > 0, "techLevel > 0") || !mProcess->addTechs(techType, count))
    {
        if (created)
            destroyProcess();
        return false;
    }
    protocol::sendStarBaseAction(protocol::sbaTechnologyProductionAdd,
                                 {NamedUniParam("objUID", int32_t(ownerUID())),
                                  NamedUniParam("technology_type", techs::typeToProto(techType)),
                                  NamedUniParam("value", count)});
    const int32_t price = base->getTechProductionCost(techType, level);
    base->addResource(techs::getTechResourceType(techType, level), -count * price, false);
    if (GameAPIEventHandler* handler = base->getEventHandler())
        handler->onTechAddedToProduction(ownerUID(), techType, count);
    return true;
}

bool TechProducer::removeFromProduction(int32_t techType, int32_t count)
{
    if (!ZYR_CHECK_TEXT(mProcess, "mProcess"))
        return false;
    if (!mProcess->removeTechs(techType, count))
        return false;
    StarBase* base = starBase();
    protocol::sendStarBaseAction(protocol::sbaTechnologyProductionRemove,
                                 {NamedUniParam("objUID", int32_t(ownerUID())),
                                  NamedUniParam("technology_type", techs::typeToProto(techType)),
                                  NamedUniParam("value", count)});
    const int32_t level = currentLevel(techType);
    const int64_t refund = int64_t(count) * base->getTechProductionCost(techType, level);
    base->addResource(techs::getTechResourceType(techType, level), clampToInt(refund), false);
    return true;
}

bool TechProducer::cancelProduction()
{
    if (!ZYR_CHECK_TEXT(mProcess, "mProcess"))
        return false;
    // Each removal takes the first group whole, so the loop ends with the queue.
    while (mProcess && mProcess->getQueueSize() > 0)
    {
        int32_t type = techs::numTechTypes, count = 0;
        mProcess->getQueueItem(0, type, count);
        if (!ZYR_CHECK_TEXT(removeFromProduction(type, count), "res"))
            return false;
    }
    return true;
}

bool TechProducer::canFinishProduction() const
{
    return mOwner && mOwner->canFinishProcess(mProcess);
}

int32_t TechProducer::getNumCrystalsForFinishProduction() const
{
    return mProcess ? mOwner->getNumCrystalsForFinishProcess(mProcess) : -1;
}

bool TechProducer::finishProduction()
{
    if (!mOwner || !mOwner->finishProcess(mProcess))
        return false;
    // finishNow forgot the process: it is gone.
    StarBase* base = starBase();
    PlayerInfo& player = base->getPlayerInfo();
    if (player.getForceUnitCounter() > 0)
        player.setForceUnitCounter(player.getForceUnitCounter() - 1);
    // The server reads the building's UID under both names it sends.
    const int32_t uid = int32_t(ownerUID());
    protocol::sendStarBaseAction(protocol::sbaTechnologyProductionFinishNow,
                                 {NamedUniParam("objUID", uid), NamedUniParam("objUID", uid)});
    return true;
}

bool TechProducer::speedUpProduction(int32_t seconds)
{
    if (!mProcess)
        return false;
    const int32_t remained = int32_t(std::ceil(mProcess->getRemainedTime()));
    const int32_t taken = std::min(seconds, remained);
    const uint32_t uid = ownerUID();
    // The process may end here; the producer then forgets it.
    ProductionTechProcess* process = mProcess;
    if (!process->update(float(taken)))
    {
        if (mProcess == process)
            mProcess = nullptr;
        Process::destroy(process);
    }
    protocol::sendStarBaseAction(protocol::sbaTechnologyProductionForce,
                                 {NamedUniParam("objUID", int32_t(uid)), NamedUniParam("count_seconds", taken)});
    return true;
}

void TechProducer::recalcProductionTime()
{
    if (mProcess)
        mProcess->updateItemTimes();
}

int32_t TechProducer::getStoredSpaceSize() const
{
    int64_t size = 0;
    for (const StoredTechs& entry : mStoredTechs)
        size += int64_t(entry.count) * getTechPlaces(entry.techType);
    return clampToInt(size);
}

int32_t TechProducer::getTotalFreeSpace() const
{
    return clampToInt(int64_t(mCapacity) - getStoredSpaceSize());
}

int32_t TechProducer::getStoredType(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < int32_t(mStoredTechs.size()),
                        "index >= 0 && index < (int)mStoredTechs.size()"))
        return techs::numTechTypes;
    return mStoredTechs[uint32_t(index)].techType;
}

int32_t TechProducer::getStoredIndex(int32_t techType) const
{
    if (!ZYR_CHECK_TEXT(validTechType(techType), "techType < techs::numTechTypes"))
        return -1;
    for (uint32_t i = 0; i < mStoredTechs.size(); ++i)
        if (mStoredTechs[i].techType == techType)
            return int32_t(i);
    return -1;
}

int32_t TechProducer::getStoredCount(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < int32_t(mStoredTechs.size()),
                        "index >= 0 && index < (int)mStoredTechs.size()"))
        return 10;
    return mStoredTechs[uint32_t(index)].count;
}

bool TechProducer::canAddToStore(int32_t techType, int32_t count) const
{
    if (!ZYR_CHECK_TEXT(validTechType(techType), "techType < techs::numTechTypes"))
        return false;
    return int64_t(getTotalFreeSpace()) >= int64_t(count) * getTechPlaces(techType);
}

bool TechProducer::addToStore(int32_t techType, int32_t count)
{
    if (!ZYR_CHECK_TEXT(validTechType(techType) && count > 0, "techType < techs::numTechTypes && count > 0"))
        return false;
    for (StoredTechs& entry : mStoredTechs)
        if (entry.techType == techType)
        {
            if (!ZYR_CHECK_TEXT(entry.count <= INT32_MAX - count, "mStoredTechs[i].count <= INT32_MAX - count"))
                return false;
            entry.count += count;
            return true;
        }
    if (!ZYR_CHECK_TEXT(mStoredTechs.canAdd(), "mStoredTechs.canAdd()"))
        return false;
    mStoredTechs.pushBack(StoredTechs{techType, count});
    return true;
}

bool TechProducer::hasInStore(int32_t techType, int32_t count) const
{
    if (count <= 0)
        return false;
    for (const StoredTechs& entry : mStoredTechs)
        if (entry.techType == techType)
            return entry.count >= count;
    return false;
}

bool TechProducer::removeFromStore(int32_t techType, int32_t count)
{
    if (!ZYR_CHECK_TEXT(validTechType(techType) && count >= 0, "techType < techs::numTechTypes && count >= 0"))
        return false;
    if (count == 0)
        return false;
    for (uint32_t i = 0; i < mStoredTechs.size(); ++i)
    {
        StoredTechs& entry = mStoredTechs[i];
        if (entry.techType != techType)
            continue;
        if (!ZYR_CHECK_TEXT(entry.count >= count, "mStoredTechs[i].count >= count"))
            return false;
        entry.count -= count;
        if (entry.count == 0)
            mStoredTechs.removeAt(i, true);
        return true;
    }
    return false;
}
}  // namespace gameAPI
