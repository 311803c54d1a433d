/*
 * Runs timed production queues for units and technologies: orders gather in a queue, elapsed
 * seconds are spent on the first entry that has items, and finished items go into the owner's
 * store. The shared base drives this through update, calling hooks that the unit and technology
 * variants implement for item times, storing, events and speed-up. Star ports additionally share
 * one program-wide turn pointer, which mayStart consults, takeTurn clears and passTurn hands on. A
 * saved queue is rebuilt by load, which must add the items before restoring the elapsed time,
 * because that time belongs to an entry. When a queue runs out or is finished at once, the process
 * detaches itself from its producer.
 */
#include "gameAPI/logic/processes/ProductionProcess.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/BaseUnitResearch.h"
#include "gameAPI/logic/buildings/SpaceShuttle.h"
#include "gameAPI/logic/buildings/StarPort.h"
#include "gameAPI/logic/buildings/TechCenter.h"
#include "gameAPI/logic/buildings/TechProducer.h"
#include "gameAPI/logic/buildings/UnitProducer.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/GSProtocol/ServerTime.h"

#include "builds.pb.h"
#include "processes.pb.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace gameAPI
{
namespace
{
// Processes keep a reference to their descriptor, not a copy, so it has to outlive them; namespace
// scope ensures that.
const ProductionProcess::Kind kUnitKind = {
    Process::ptProductionUnit,          units::numUnitTypes,        "unitType < numUnitTypes",
    "!\"There is no unit to remove!\"", "starPort || spaceShuttle", "currentUnitIndex >= 0",
};

const ProductionProcess::Kind kTechKind = {
    Process::ptProductionTech,          techs::numTechTypes,          "techType < numTechTypes",
    "!\"There is no tech to remove!\"", "techCenter || spaceShuttle", "currentTechIndex >= 0",
};

// The star port whose turn it is to produce next; one for the program. Every
// holder of a pointer to a star port clears it before the port goes away.
const Building* gProductionStarPort = nullptr;
}  // namespace

// The start stamp is taken when the queue is created, not when production begins; restoreTimes may
// replace it with a saved one.
ProductionProcess::ProductionProcess(StarBase* starBase, BaseObject* owner, const Kind& kind)
    : Process(starBase, owner, false), mKind(kind), mStartTimestamp(GSProtocol::getServerTimeCurrent())
{
}

// Null when there is no owner or the owner is not a building. The type test has to come first
// because the downcast itself checks nothing.
Building* ProductionProcess::ownerBuilding() const
{
    if (!mOwner || mOwner->getObjectType() != otBuilding)
        return nullptr;
    return static_cast<Building*>(mOwner);
}

// Entries whose count is 0 are skipped, so the entry in production need not be at index 0. Returns
// -1 when no entry has items, which callers must test before converting the result to an unsigned
// index.
int32_t ProductionProcess::firstEntryWithItems() const
{
    for (uint32_t i = 0; i < mQueue.size(); ++i)
        if (mQueue[i].count > 0)
            return int32_t(i);
    return -1;
}

bool ProductionProcess::hasItems() const
{
    return firstEntryWithItems() >= 0;
}

// Merges an order into the queue. False means the order was refused: a bad type, a count below 1,
// no room for another entry, or counts that would overflow.
bool ProductionProcess::addItems(int32_t type, int32_t count)
{
    if (!ZYR_CHECK_TEXT(type >= 0 && type < mKind.numItemTypes, mKind.typeCheck))
        return false;
    if (!ZYR_CHECK(count > 0))
        return false;
    Entry* entry = nullptr;
    for (Entry& candidate : mQueue)
        if (candidate.type == type)
            entry = &candidate;
    // A type has at most one entry, so ordering it again raises the existing counts and keeps its
    // place. Only a new type needs a free slot.
    if (!entry)
    {
        if (!ZYR_CHECK_TEXT(mQueue.canAdd(), "mProductionQueue.canAdd()"))
            return false;
        Entry added;
        added.type = type;
        added.itemTime = itemTimeOf(type);
        mQueue.pushBack(added);
        entry = &mQueue[mQueue.size() - 1];
    }
    // Progress left on an entry without items must not shorten the first item of the new order.
    if (entry->count == 0)
        entry->progress = 0;
    // Written as a subtraction so that the test itself cannot overflow: a count of 2147483640 plus
    // 10 is refused because 2147483640 exceeds INT32_MAX - 10. A freshly added entry starts from 0
    // and passes for every positive count.
    if (!ZYR_CHECK_TEXT(entry->count <= INT32_MAX - count && entry->countMax <= INT32_MAX - count,
                        "mProductionQueue[i].count <= INT32_MAX - count"))
        return false;
    entry->count += count;
    entry->countMax += count;
    return true;
}

bool ProductionProcess::removeItems(int32_t type, int32_t count)
{
    if (!ZYR_CHECK_TEXT(type >= 0 && type < mKind.numItemTypes, mKind.typeCheck) || !ZYR_CHECK(count > 0))
        return false;
    for (uint32_t i = 0; i < mQueue.size(); ++i)
    {
        Entry& entry = mQueue[i];
        if (entry.type != type)
            continue;
        // Removing more than the entry holds would refund items never bought.
        if (!ZYR_CHECK_TEXT(entry.count >= count, "mProductionQueue[i].count >= count"))
            return false;
        // Both counts drop together, so items already made stay included in countMax. Progress is
        // kept while items remain; when the last one goes, the entry is removed together with its
        // progress.
        entry.count -= count;
        entry.countMax -= count;
        if (entry.count <= 0)
            mQueue.removeAt(i, true);
        return true;
    }
    ZYR_REPORT(mKind.nothingToRemove);
    return false;
}

// A production already running is reported but does not stop the call, while a star base that
// cannot change does. The in-progress flag is set before the turn is released, because other star
// ports test that flag once no turn is set.
void ProductionProcess::startProduction()
{
    ZYR_CHECK(!mProductionInProgress);
    if (!ZYR_CHECK_TEXT(mStarBase && mStarBase->canChange(), "getStarBase()->canChange()"))
        return;
    mProductionInProgress = true;
    takeTurn();
    if (ZYR_CHECK_TEXT(ownerAccepted(), mKind.ownerCheck))
        notifyStart();
}

// Advances the queue by the given seconds. False means the queue has ended or the owner is
// unsuitable; true means the process goes on, including while it waits for its turn.
bool ProductionProcess::update(float seconds)
{
    if (!ZYR_CHECK_TEXT(ownerAccepted(), mKind.ownerCheck))
        return false;
    // A queue emptied by removals ends here, without a finish event.
    if (mQueue.empty())
    {
        forgetInOwner();
        return false;
    }
    if (!mProductionInProgress)
    {
        if (!mayStart())
            return true;
        startProduction();
    }
    // Tested after the start, so a call with zero seconds can still begin production.
    if (seconds <= 0)
        return true;
    float t = seconds;
    // One call may complete several items. With 3 items of 10 seconds, 4 seconds done and 27
    // passed, progress is 31, then 21, then 11: all three are made and the last second goes to the
    // next entry.
    while (t > 0)
    {
        const int32_t current = firstEntryWithItems();
        if (current < 0)
            return true;
        Entry& entry = mQueue[uint32_t(current)];
        entry.progress += t;
        const int32_t itemTime = entry.itemTime;
        if (entry.progress < float(itemTime))
            return true;
        // Type and progress are copied because the entry is reset below and may be removed, after
        // which the reference no longer stands for it.
        const int32_t type = entry.type;
        const float progressBefore = entry.progress;
        // Items that take no time are all made at once.
        const int32_t made = itemTime > 0 ? 1 : entry.count;
        storeItems(type, made);
        entry.progress = 0;
        entry.count -= made;
        const bool emptied = entry.count <= 0;
        if (emptied)
            mQueue.removeAt(uint32_t(current), true);
        notifyItemMade();
        reportItemsMade(type, made);
        // The turn is passed and the owner forgets the process before the finish event, so a
        // handler already sees the producer without this queue.
        if (emptied && !hasItems())
        {
            passTurn();
            mQueue.clear();
            forgetInOwner();
            notifyFinish();
            return false;
        }
        // The item time is read again for the next item, since the type's level may have changed
        // meanwhile. The overflow below still uses the old time, the one the finished item was
        // measured against.
        if (!emptied)
            mQueue[uint32_t(current)].itemTime = itemTimeOf(type);
        // The overflow goes to the next item.
        t = itemTime > 0 ? progressBefore - float(itemTime) : t;
    }
    return true;
}

// Summed in double so that large queues don't overflow an integer. For 3 items of 10 seconds with
// 4.7 seconds done the result is 30 - 4 = 26. The floor of 0 covers progress greater than the time
// left, which a restored record can bring.
float ProductionProcess::getRemainedTime() const
{
    double total = 0;
    for (const Entry& entry : mQueue)
        total += double(entry.count) * double(entry.itemTime);
    const int32_t current = firstEntryWithItems();
    if (current >= 0)
        total -= std::trunc(mQueue[uint32_t(current)].progress);
    return float(std::max(total, 0.0));
}

// Added up in 64 bits and capped at INT32_MAX. Uses ordered counts, so the total does not shrink
// as items are made.
int32_t ProductionProcess::getTotalProductionTime() const
{
    int64_t total = 0;
    for (const Entry& entry : mQueue)
        total += int64_t(entry.countMax) * entry.itemTime;
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

// Gives -1 when there is nothing to price: the process is cancelled, less than one whole second
// remains, or the speed-up yields a negative time. The price is based on the time after the kind's
// speed-up, not on the raw remaining time.
int32_t ProductionProcess::getNumCrystalsForFinish() const
{
    if (mCancelled)
        return -1;
    int32_t seconds = int32_t(getRemainedTime());
    if (seconds < 1)
        return -1;
    seconds = speedUp(seconds);
    if (seconds < 0)
        return -1;
    return resources::getCrystalsForTime(seconds);
}

// Completes the queue without waiting. Fails before changing anything when no entry has items or
// the owner is of the wrong kind. After success the process is destroyed, so callers must not use
// it again.
bool ProductionProcess::finishNow()
{
    if (!ZYR_CHECK(canFinishNow()))
        return false;
    if (!ZYR_CHECK_TEXT(ownerAccepted(), mKind.ownerCheck))
        return false;
    // The store takes a type's items all or none (only the number of types is limited).
    for (Entry& entry : mQueue)
        if (entry.count > 0 && storeItems(entry.type, entry.count))
        {
            reportItemsMade(entry.type, entry.count);
            // Entries are zeroed rather than removed, because removal would disturb the loop over
            // the queue.
            entry.count = 0;
        }
    // What the store refused goes with the queue.
    passTurn();
    // Detaching needs the live object to compare with the producer's pointer, so destroy comes
    // last and no member is touched after it.
    forgetInOwner();
    destroy(this);
    return true;
}

// Whole seconds left of the item in production: 10 seconds with 4.7 done gives 10 - 4 = 6. An
// empty queue gives -1, a queue whose entries have no items gives 0, and progress past the item
// time also gives 0.
int32_t ProductionProcess::getCurrentRemainedTime() const
{
    if (!ZYR_CHECK_TEXT(!mQueue.empty(), "!mProductionQueue.empty()"))
        return -1;
    const int32_t current = firstEntryWithItems();
    if (current < 0)
        return 0;
    const Entry& entry = mQueue[uint32_t(current)];
    return std::max(entry.itemTime - int32_t(entry.progress), 0);
}

int32_t ProductionProcess::getCurrentItemTime() const
{
    if (!ZYR_CHECK_TEXT(!mQueue.empty(), "!mProductionQueue.empty()"))
        return -1;
    const int32_t current = firstEntryWithItems();
    if (!ZYR_CHECK_TEXT(current >= 0, mKind.currentCheck))
        return -1;
    return mQueue[uint32_t(current)].itemTime;
}

int32_t ProductionProcess::getCurrentType() const
{
    const int32_t current = firstEntryWithItems();
    return current < 0 ? mKind.numItemTypes : mQueue[uint32_t(current)].type;
}

bool ProductionProcess::getQueueItem(int32_t index, int32_t& type, int32_t& count) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && uint32_t(index) < mQueue.size(), "index >= 0 && index < mProductionQueue.size()"))
        return false;
    type = mQueue[uint32_t(index)].type;
    count = mQueue[uint32_t(index)].count;
    return true;
}

int32_t ProductionProcess::getQueueItemCount(int32_t index) const
{
    int32_t type = 0, count = 0;
    return getQueueItem(index, type, count) ? count : 0;
}

int32_t ProductionProcess::getQueueItemCountMax(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && uint32_t(index) < mQueue.size(), "index >= 0 && index < mProductionQueue.size()"))
        return 0;
    return mQueue[uint32_t(index)].countMax;
}

int32_t ProductionProcess::getGroupRemainedTime(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(!mQueue.empty(), "!mProductionQueue.empty()"))
        return -1;
    if (!ZYR_CHECK_TEXT(index >= 0 && uint32_t(index) < mQueue.size(), "index >= 0 && index < mProductionQueue.size()"))
        return -1;
    const Entry& entry = mQueue[uint32_t(index)];
    if (!ZYR_CHECK_TEXT(entry.count > 0, "mProductionQueue[index].count > 0"))
        return -1;
    // The product is formed in 64 bits before clamping. The lower bound matters for a single item
    // that takes no time: 1 * 0 + 0 - 1 would be -1 and becomes 0.
    const int64_t seconds = int64_t(entry.count) * entry.itemTime + getCurrentRemainedTime() - 1;
    return int32_t(std::clamp<int64_t>(seconds, 0, INT32_MAX));
}

// Progress is left as it is, so an item whose time drops below the seconds already spent completes
// at the next update with positive time.
void ProductionProcess::updateItemTimes()
{
    for (Entry& entry : mQueue)
        entry.itemTime = itemTimeOf(entry.type);
}

// Call only after the saved items were added: without items neither the start stamp nor the
// progress is restored. The elapsed time goes to the first entry that has items.
void ProductionProcess::restoreTimes(uint32_t elapsed, bool hasStart, uint32_t start)
{
    const int32_t current = firstEntryWithItems();
    if (current < 0)
        return;
    if (hasStart)
        mStartTimestamp = start;
    mQueue[uint32_t(current)].progress = float(elapsed);
}

// ---- Units ----

ProductionUnitProcess::ProductionUnitProcess(StarBase* starBase, BaseObject* owner)
    : ProductionProcess(starBase, owner, kUnitKind)
{
    const Building* building = ownerBuilding();
    if (building && building->getBuildingType() == buildings::btStarPort)
        mStarPort = static_cast<StarPort*>(ownerBuilding());
}

ProductionUnitProcess::~ProductionUnitProcess()
{
    // No call into the owner here: it may be the one going away.
    if (mStarPort)
    {
        clearProductionStarPort(mStarPort);
        // A producer still holding this process forgets it: nothing reads it after.
        if (UnitProducer& unitProducer = mStarPort->getUnitProducer(); unitProducer.getProcess() == this)
            unitProducer.setProcess(nullptr);
    }
}

const Building* ProductionUnitProcess::getProductionStarPort()
{
    return gProductionStarPort;
}

void ProductionUnitProcess::clearProductionStarPort(const Building* port)
{
    if (!port || gProductionStarPort == port)
        gProductionStarPort = nullptr;
}

void ProductionUnitProcess::takeTurn()
{
    gProductionStarPort = nullptr;
}

bool ProductionUnitProcess::ownerIsStarPort() const
{
    return mStarPort != nullptr;
}

bool ProductionUnitProcess::ownerAccepted() const
{
    const Building* owner = ownerBuilding();
    return owner &&
           (owner->getBuildingType() == buildings::btStarPort || owner->getBuildingType() == buildings::btSpaceShuttle);
}

UnitProducer* ProductionUnitProcess::producer() const
{
    if (mStarPort)
        return &mStarPort->getUnitProducer();
    SpaceShuttle* shuttle = SpaceShuttle::fromBuilding(ownerBuilding());
    return shuttle ? &shuttle->getUnitProducer() : nullptr;
}

int32_t ProductionUnitProcess::itemTimeOf(int32_t type) const
{
    if (!mStarBase)
        return 0;
    return mStarBase->getUnitProductionTime(type, BaseUnitResearch::getUnitCurrentLevel(type, mStarBase));
}

// Quests are told only after the store has accepted the whole batch, so refused units earn no
// progress. One call is made per unit, not one per batch.
bool ProductionUnitProcess::storeItems(int32_t type, int32_t count)
{
    UnitProducer* unitProducer = producer();
    if (!unitProducer || !unitProducer->addToStore(type, count))
        return false;
    // Each finished unit counts for the quests that train it.
    if (mStarBase)
        for (int32_t i = 0; i < count; ++i)
            mStarBase->getQuests().onUnitProduced(type);
    return true;
}

// The space shuttle never waits. A star port waits while the turn names another port or while any
// star port of the base is producing; with no turn set, the first port to ask may start.
bool ProductionUnitProcess::mayStart() const
{
    if (!ownerIsStarPort())
        return true;
    const Building* owner = ownerBuilding();
    if (gProductionStarPort && gProductionStarPort != owner)
        return false;
    const std::vector<Building*>* ports = mStarBase ? mStarBase->getBuildingsOfType(buildings::btStarPort) : nullptr;
    if (ports)
        for (const Building* port : *ports)
            if (static_cast<const StarPort*>(port)->getUnitProducer().isProductionInProgress())
                return false;
    return true;
}

void ProductionUnitProcess::passTurnToNextStarPort()
{
    if (!ownerIsStarPort())
        return;
    // Cleared before the search, so if no other port can start, the turn stays open to whichever
    // asks first.
    gProductionStarPort = nullptr;
    const std::vector<Building*>* ports = mStarBase->getBuildingsOfType(buildings::btStarPort);
    const Building* owner = ownerBuilding();
    const auto curIt = std::find(ports->begin(), ports->end(), owner);
    if (!ZYR_CHECK_TEXT(curIt != ports->end(), "curIt != starPorts->end()"))
        return;
    const size_t count = ports->size();
    const size_t at = size_t(curIt - ports->begin());
    // Walks the other ports in a circle, beginning after the owner. With 3 ports and the owner at
    // index 2 the order is 0, then 1; starting i at 1 keeps the owner itself from being chosen.
    for (size_t i = 1; i < count; ++i)
    {
        const auto* next = static_cast<const StarPort*>((*ports)[(at + i) % count]);
        if (next->getUnitProducer().canStartProduction())
        {
            gProductionStarPort = next;
            return;
        }
    }
}

void ProductionUnitProcess::forgetInOwner()
{
    // The identity test keeps this process from detaching another one that the producer may hold
    // by now.
    if (UnitProducer* unitProducer = producer(); unitProducer && unitProducer->getProcess() == this)
        unitProducer->setProcess(nullptr);
}

namespace
{
// Without a star base or a handler the notifications are silently skipped. The notify methods use
// the owner without a null test, so they rely on ownerAccepted having passed earlier in update or
// startProduction.
GameAPIEventHandler* handlerOf(const StarBase* base)
{
    return base ? base->getEventHandler() : nullptr;
}
}  // namespace

void ProductionUnitProcess::notifyStart()
{
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onProductionTroopsStart(ownerBuilding()->getUID());
}

void ProductionUnitProcess::notifyItemMade()
{
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onProductionTroopCompete(ownerBuilding()->getUID());
}

void ProductionUnitProcess::notifyFinish()
{
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onProductionTroopsFinish(ownerBuilding()->getUID());
}

int32_t ProductionUnitProcess::speedUp(int32_t seconds) const
{
    return mStarBase ? mStarBase->applyProductionSpeedUp(seconds) : seconds;
}

// Rebuilds the queue from its record. A refused task, such as one with count 0, makes the result
// false but does not stop the remaining tasks from loading.
bool ProductionUnitProcess::load(const game_logic::builds::Build& record)
{
    bool result = true;
    // The add call stands left of && so that it runs even after an earlier failure. Counts are
    // unsigned in the record and are capped first: 3000000000 becomes 2147483647 instead of a
    // negative number.
    for (const game_logic::builds::ProductionUnitTask& task : record.production_unit_tasks())
        result =
            addUnits(units::typeFromProto(task.unit_type()), int32_t(std::min<uint32_t>(task.count(), INT32_MAX))) &&
            result;
    if (record.has_production_unit_process())
    {
        const game_logic::processes::ProcessData& data = record.production_unit_process().process_data();
        restoreTimes(data.passed_time(), data.has_start_time(), data.start_time());
    }
    return result;
}
// ---- Technologies ----

ProductionTechProcess::ProductionTechProcess(StarBase* starBase, BaseObject* owner)
    : ProductionProcess(starBase, owner, kTechKind), mOwnerType(buildings::numBuildingTypes)
{
    // Without an owner building, mOwnerType keeps the out-of-range value numBuildingTypes.
    if (const Building* building = ownerBuilding())
        mOwnerType = building->getBuildingType();
}

bool ProductionTechProcess::ownerAccepted() const
{
    const Building* owner = ownerBuilding();
    return owner && (owner->getBuildingType() == buildings::btTechCenter ||
                     owner->getBuildingType() == buildings::btSpaceShuttle);
}

// The shuttle is tried first; any other owner must be a tech centre before the downcast. Callers
// have to handle null.
TechProducer* ProductionTechProcess::producer() const
{
    Building* owner = ownerBuilding();
    if (SpaceShuttle* shuttle = SpaceShuttle::fromBuilding(owner))
        return &shuttle->getTechProducer();
    if (!owner || owner->getBuildingType() != buildings::btTechCenter)
        return nullptr;
    return static_cast<TechCenter*>(owner)->getTechProducer();
}

// The time depends on the type's level in the star base and on whether the owner is the shuttle.
// Without a star base it is 0.
int32_t ProductionTechProcess::itemTimeOf(int32_t type) const
{
    if (!mStarBase)
        return 0;
    return mStarBase->getTechProductionTime(type, TechCenter::getTechLevelInStarBase(type, mStarBase),
                                            mOwnerType == buildings::btSpaceShuttle);
}

bool ProductionTechProcess::storeItems(int32_t type, int32_t count)
{
    TechProducer* techProducer = producer();
    return techProducer && techProducer->addToStore(type, count);
}

void ProductionTechProcess::forgetInOwner()
{
    if (TechProducer* techProducer = producer(); techProducer && techProducer->getProcess() == this)
        techProducer->setProcess(nullptr);
}

void ProductionTechProcess::notifyStart()
{
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onProductionTechsStart(ownerBuilding()->getUID());
}

void ProductionTechProcess::notifyItemMade()
{
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onProductionTechsCompete(ownerBuilding()->getUID());
}

void ProductionTechProcess::notifyFinish()
{
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onProductionTechsFinish(ownerBuilding()->getUID());
}

int32_t ProductionTechProcess::speedUp(int32_t seconds) const
{
    return mStarBase ? mStarBase->applyTechProductionSpeedUp(seconds) : seconds;
}

// Works like the unit queue's load: every task is tried, a refusal only lowers the result, and the
// times come last because they need an entry with items.
bool ProductionTechProcess::load(const game_logic::builds::Build& record)
{
    bool result = true;
    for (const game_logic::builds::ProductionTechnologyTask& task : record.production_technology_tasks())
        result = addTechs(techs::typeFromProto(task.technology_type()),
                          int32_t(std::min<uint32_t>(task.count(), INT32_MAX))) &&
                 result;
    if (record.has_production_technology_process())
    {
        const game_logic::processes::ProcessData& data = record.production_technology_process().process_data();
        restoreTimes(data.passed_time(), data.has_start_time(), data.start_time());
    }
    return result;
}
}  // namespace gameAPI
