/*
 * Keeps a port's list of ships, whose levels add up to the capacity of its unit producer, and runs
 * ship upgrades and the mercenaries' cooldown. A ship is named by its index in the list, while
 * records and server messages use index plus one. An upgrade goes from startShipUpgrade through
 * beginShipUpgrade to a process held by the ship, and comes back through
 * onShipUpgradeProcessFinished, which raises the level. A change to the ships or their levels has
 * to be followed by recalcCapacity, or the producer keeps the old limit. New upgrades are refused
 * while one is live.
 */
#include "gameAPI/logic/buildings/StarPort.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/levels/LevelTable.h"
#include "gameAPI/logic/processes/ProductionProcess.h"
#include "gameAPI/logic/processes/StarPortProcesses.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/GSProtocol/ServerTime.h"

#include "builds.pb.h"

#include <algorithm>
#include <climits>

namespace gameAPI
{
namespace
{
using protocol::NamedUniParam;

constexpr uint32_t kConfigStarPort = 9;
constexpr uint32_t kConfigStarPortShip = 10;
constexpr uint32_t kConfigBuildingLevelLimits = 48;

plist::Elem configRoot(uint32_t index)
{
    return plist::Elem(config::getConfig(index));
}

plist::Elem shipLevels()
{
    return plist::getElem(configRoot(kConfigStarPortShip), "star_port_ship");
}

// The ship level's entry; invalid, reported ("attr.isValid()"), when absent.
plist::Elem shipParams(int32_t shipLevel)
{
    return level_table::levelParams(shipLevels(), shipLevel);
}

GameAPIEventHandler* handlerOf(const StarBase* base)
{
    return base ? base->getEventHandler() : nullptr;
}
}  // namespace

StarPort::StarPort(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace)
    : Building(type, uid, starBase, isSpace)
{
}

StarPort::~StarPort()
{
    for (Ship& ship : mShips)
    {
        // The ship's pointer is cleared before the destroy, so code that looks at the ship during
        // the destruction finds no upgrade there.
        Process* process = ship.upgradeProcess;
        ship.upgradeProcess = nullptr;
        Process::destroy(process);
    }
    mUnitProducer.setCapacity(0);
    // The queue goes first: its process reads this port while it is destroyed.
    if (ProductionUnitProcess* process = mUnitProducer.getProcess())
    {
        mUnitProducer.setProcess(nullptr);
        Process::destroy(process);
    }
    Process* mercenaries = mMercenariesProcess;
    mMercenariesProcess = nullptr;
    Process::destroy(mercenaries);
    ProductionUnitProcess::clearProductionStarPort(this);
}

// ---- Configuration ----

int32_t StarPort::getShipsMaxCount(int32_t portLevel)
{
    const plist::Elem levels = plist::getElem(configRoot(kConfigStarPort), "star_port");
    const plist::Elem attr = portLevel >= 0
                                 ? plist::getElem(plist::getElemByIndex(levels, uint32_t(portLevel)), "ships_max_count")
                                 : plist::Elem();
    const int32_t count = plist::getInt(attr, 0);
    // A missing value and one above the array limit are both reported, and the result is clamped
    // to the range the ship list can hold. A missing entry thus allows 0 ships.
    if (!ZYR_CHECK_TEXT(attr && count <= int32_t(START_PORT_MAX_NUM_SHIPS),
                        "attr.isValid() && attr.getInt() <= START_PORT_MAX_NUM_SHIPS"))
        return std::clamp(count, 0, int32_t(START_PORT_MAX_NUM_SHIPS));
    return std::max(count, 0);
}

int32_t StarPort::getShipMaxLevel()
{
    // Levels are row indexes starting at 0, so a table of 11 rows has the maximum level 10, and an
    // empty table gives -1.
    return int32_t(plist::getNumElems(shipLevels())) - 1;
}

int32_t StarPort::getShipMaxLevelForUI()
{
    const int32_t maxLevel = getShipMaxLevel();
    // A missing limit falls back to the table's own maximum, so the interface then shows each
    // configured level.
    const int32_t levelLimit =
        plist::getInt(plist::getElem(configRoot(kConfigBuildingLevelLimits), "starship"), maxLevel);
    if (!ZYR_CHECK(levelLimit <= maxLevel))
        return maxLevel;
    return levelLimit;
}

int32_t StarPort::getShipUpgradeMinStarPortLevel(int32_t shipLevel)
{
    // The row is that of the ship's current level, so it holds what is needed to leave that level:
    // row 3 is the requirement for going from 3 to 4.
    return plist::getInt(plist::getElem(shipParams(shipLevel), "star_port_level"), 0);
}

int32_t StarPort::getShipUpgradeResourceType(int32_t shipLevel)
{
    return resources::getResourceTypeByName(
        plist::getString(plist::getElem(shipParams(shipLevel), "cost_resource"), ""));
}

int32_t StarPort::getShipCapacity(int32_t shipLevel)
{
    return plist::getInt(plist::getElem(shipParams(shipLevel), "places_count"), 0);
}

// ---- Building ----

bool StarPort::liveUpgrade(int32_t index) const
{
    const StarPortShipUpgradeProcess* process = mShips[uint32_t(index)].upgradeProcess;
    // A cancelled process can still exist until the star base's next update, so a pointer alone
    // does not prove a running upgrade.
    return process && !process->isCancelled();
}

bool StarPort::hasDrone() const
{
    // The first live ship upgrade decides the answer, even when it needs no drone; the building's
    // own upgrade is asked only when no ship is upgrading.
    for (int32_t i = 0; i < getNumShips(); ++i)
        if (liveUpgrade(i))
            return mShips[uint32_t(i)].upgradeProcess->needsDrone();
    return Building::hasDrone();
}

int32_t StarPort::droneUID() const
{
    // Follows the same order as hasDrone(), so that both answers speak of the same upgrade.
    for (int32_t i = 0; i < getNumShips(); ++i)
        if (liveUpgrade(i))
            return mShips[uint32_t(i)].upgradeProcess->getDroneUID();
    return Building::droneUID();
}

bool StarPort::load(const game_logic::builds::Build* info)
{
    if (!Building::load(info))
        return false;
    bool shipsLoaded = true;
    const int32_t maxNumShips = getShipsMaxCount(mLevel);
    for (const game_logic::builds::StarShip& entry : info->star_ships())
    {
        // Reading stops at the first ship beyond the level's limit. The ships read so far stay,
        // the saved ship upgrade is then skipped, and the load reports failure at the end.
        if (!ZYR_CHECK(getNumShips() < maxNumShips))
        {
            shipsLoaded = false;
            break;
        }
        // Ids in the record start at 1 and should follow the list order: id 1 belongs to index 0.
        // A mismatch is reported, but the ship is still appended at its position. The 64-bit type
        // lets id 0 become -1 without wrapping.
        const int64_t starShipId = int64_t(entry.id()) - 1;
        ZYR_CHECK_TEXT(starShipId == int64_t(mShips.size()), "starShipId == mShips.size()");
        Ship ship;
        // Limits the unsigned level before the cast, so a value above INT32_MAX cannot turn
        // negative.
        ship.level = int32_t(std::min<uint32_t>(entry.level(), INT32_MAX));
        mShips.pushBack(ship);
    }
    // The ships alone settle this value, so it can be set before the producer reads its record
    // below.
    recalcCapacity();
    if (shipsLoaded && info->has_upgrade_star_ship_process())
    {
        const game_logic::builds::UpgradeStarShipProcess& record = info->upgrade_star_ship_process();
        auto* process =
            static_cast<StarPortShipUpgradeProcess*>(Process::create(Process::ptStarPortShipUpgrade, mStarBase, this));
        const int64_t index = int64_t(record.star_ship_id()) - 1;
        // The short-circuit keeps the order: the index must name a loaded ship before the list is
        // read with it, and that ship must not have an upgrade yet. The process reads its data
        // only after that.
        bool res = process && index >= 0 && index < int64_t(mShips.size()) && !mShips[uint32_t(index)].upgradeProcess;
        res = res && process->load(record.process_data());
        if (!ZYR_CHECK(res))
        {
            Process::destroy(process);
            shipsLoaded = false;
        }
        else
            mShips[uint32_t(index)].upgradeProcess = process;
    }
    const bool producerLoaded = mUnitProducer.load(*info);
    // A cooldown that ended while the record was stored gets no process, so the port starts
    // without one and no expiry is announced.
    if (info->has_mercenaries_end_time() && int64_t(info->mercenaries_end_time()) > GSProtocol::getServerTimeCurrent())
    {
        auto* process = static_cast<MercenariesTimeProcess*>(Process::create(Process::ptMercTime, mStarBase, this));
        if (process)
        {
            process->setFinishTimestamp(info->mercenaries_end_time());
            mMercenariesProcess = process;
        }
    }
    return producerLoaded && shipsLoaded;
}

bool StarPort::onUpgradeProcessFinished(Process* upgradeProcess)
{
    if (!Building::onUpgradeProcessFinished(upgradeProcess))
        return false;
    // A port that has just reached level 1 gets its first ship here. An already filled list is
    // left alone, so the gift cannot be repeated.
    if (mLevel == 1 && mShips.empty())
        return buildShip();
    return true;
}

void StarPort::recalcCapacity()
{
    // Summed in 64 bits and limited only at the end. Ships of 20, 20 and 25 places with a boost of
    // 10 and a corporation bonus of 5 give 80.
    int64_t capacity = 0;
    for (const Ship& ship : mShips)
        capacity += getShipCapacity(ship.level);
    // Both bonuses belong to the star base; without one only the ships count.
    if (mStarBase)
    {
        capacity += mStarBase->getBoostValue({MiniBoost::mbpCapacity, -1});
        capacity += mStarBase->getCorporationInfo().getPlayerCapacityBonus();
    }
    mUnitProducer.setCapacity(int32_t(std::clamp<int64_t>(capacity, INT32_MIN, INT32_MAX)));
}

// ---- Ships ----

int32_t StarPort::getShipLevel(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < int32_t(mShips.size()), "index >= 0 && index < (int)mShips.size()"))
        return -1;
    return mShips[uint32_t(index)].level;
}

bool StarPort::canShipBuild() const
{
    // One ship upgrade at a time: while it runs, neither another ship nor another upgrade can be
    // started.
    if (isAnyShipUpgrading())
        return false;
    if (getNumShips() >= getShipsMaxCount(mLevel))
        return false;
    // The first ship is free.
    if (mShips.empty())
        return true;
    if (!mStarBase)
        return false;
    // A further ship is priced by the row of level 0, because buying one means upgrading a new
    // ship from level 0 to 1.
    const int32_t resource = getShipUpgradeResourceType(0);
    const int32_t cost = mStarBase->getStarPortShipUpgradeCost(0);
    return mStarBase->canSpendResource(resource, cost) && mStarBase->getDronesOfKind(mIsSpace).hasFreeDrones(false);
}

bool StarPort::buildShip()
{
    if (!ZYR_CHECK(canShipBuild()))
        return false;
    Ship ship;
    // The ship is complete at once and nothing is charged here. startShipUpgrade sets the level
    // back to 0 when the ship has to be built over time.
    ship.level = 1;
    mShips.pushBack(ship);
    recalcCapacity();
    return true;
}

bool StarPort::addShip(int32_t level)
{
    // Asks only whether the list has room; the port level's limit, the price and the drones are
    // not looked at, unlike in buildShip().
    if (!mShips.canAdd())
        return false;
    Ship ship;
    ship.level = level;
    mShips.pushBack(ship);
    recalcCapacity();
    return true;
}

bool StarPort::canShipUpgrade(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && uint32_t(index) < mShips.size(), "(uint)index < mShips.size()"))
        return false;
    if (isAnyShipUpgrading())
        return false;
    const int32_t level = mShips[uint32_t(index)].level;
    // The highest level has no next one. With a maximum of 10, a ship of level 9 may still upgrade
    // and one of level 10 may not.
    if (level >= getShipMaxLevel())
        return false;
    // The requirement is read from the row of the ship's present level and compared with the
    // port's own level.
    if (mLevel < getShipUpgradeMinStarPortLevel(level))
        return false;
    if (!mStarBase)
        return false;
    const int32_t resourceType = getShipUpgradeResourceType(level);
    const int32_t resourceCount = mStarBase->getStarPortShipUpgradeCost(level);
    // Reports a bad config entry but does not decide the result; that is left to the resource and
    // drone tests below.
    ZYR_CHECK(resourceType < resources::numResourceTypes && resourceCount > 0);
    return mStarBase->canSpendResource(resourceType, resourceCount) &&
           mStarBase->getDronesOfKind(mIsSpace).hasFreeDrones(false);
}

void StarPort::sendShipAction(uint32_t action, int32_t index) const
{
    // Ships are numbered from 1 for the server, so index 0 is sent as type 1. The load subtracts
    // the same 1.
    protocol::sendStarBaseAction(action, {NamedUniParam("objUID", uint32_t(mUID)), NamedUniParam("type", index + 1)});
}

bool StarPort::beginShipUpgrade(int32_t index)
{
    // Expects a valid index and a star base, and tests neither. Both calls in startShipUpgrade
    // come after canShipUpgrade has passed, which covers the two and the price.
    const Hold hold(*this);
    Ship& ship = mShips[uint32_t(index)];
    if (!ZYR_CHECK(!mShips[index].upgradeProcess))
        return false;
    auto* process =
        static_cast<StarPortShipUpgradeProcess*>(mStarBase->createProcess(Process::ptStarPortShipUpgrade, this));
    if (!ZYR_CHECK_TEXT(process, "mShips[index].upgradeProcess"))
        return false;
    ship.upgradeProcess = process;
    // The level before the upgrade selects the duration, the resource and the cost, so the three
    // come from the same row. The ship keeps this level until the process finishes.
    const int32_t level = ship.level;
    process->setDuration(float(mStarBase->getStarPortShipUpgradeTime(level)));
    sendShipAction(protocol::sbaStarShipUpgradeStart, index);
    mStarBase->addResource(getShipUpgradeResourceType(level), -mStarBase->getStarPortShipUpgradeCost(level), false);
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onStarshipUpgradeStart(mUID, index);
    return true;
}

bool StarPort::startShipUpgrade(int32_t index)
{
    if (!mStarBase)
        return false;
    // A negative index asks for a new ship; other values name an existing one.
    if (index < 0)
    {
        if (!buildShip())
            return false;
        index = getNumShips() - 1;
        // buildShip() leaves a finished ship of level 1. It is set back to 0 so that the upgrade
        // brings it to 1, and the capacity is recalculated at once so that the unfinished ship
        // does not count with the places of level 1.
        mShips[uint32_t(index)].level = 0;
        recalcCapacity();
        // canShipBuild() lets an empty port pass without looking at price or drones, so both are
        // tested here for the first ship too.
        const bool can = ZYR_CHECK_TEXT(canShipUpgrade(index), "canShipUpgrade(index)") &&
                         mStarBase->getDronesOfKind(mIsSpace).hasFreeDrones(true);
        if (!can || !beginShipUpgrade(index))
        {
            // The bought ship goes again: the list is as it was.
            mShips.removeAt(uint32_t(index), true);
            recalcCapacity();
            return false;
        }
        return true;
    }
    if (!ZYR_CHECK_TEXT(canShipUpgrade(index), "canShipUpgrade(index)") ||
        !mStarBase->getDronesOfKind(mIsSpace).hasFreeDrones(true))
        return false;
    // On failure there is nothing to undo, since this path added no ship and beginShipUpgrade
    // takes the price only after the process exists.
    return beginShipUpgrade(index);
}

bool StarPort::cancelShipUpgrade(int32_t index)
{
    const Hold hold(*this);
    if (!ZYR_CHECK_TEXT(index >= 0 && uint32_t(index) < mShips.size(), "(uint)index < mShips.size()"))
        return false;
    Ship& ship = mShips[uint32_t(index)];
    if (!ZYR_CHECK_TEXT(ship.upgradeProcess != nullptr, "mShips[index].upgradeProcess != NULL"))
        return false;
    // A refused cancel leaves the upgrade, the resources and the list as they were.
    if (!ship.upgradeProcess->cancel())
        return false;
    // The cancelled process ends at the star base's next update.
    ship.upgradeProcess = nullptr;
    sendShipAction(protocol::sbaStarShipUpgradeCancel, index);
    // Copied because ship refers into the list, and the removal below ends the use of that
    // reference.
    const int32_t level = ship.level;
    // The product is formed in 64 bits, since cost times percent can pass the 32-bit range. A cost
    // of 1001 at 50 percent gives 50050 / 100 = 500, rounded down.
    const int32_t back = int32_t(int64_t(mStarBase->getStarPortShipUpgradeCost(level)) *
                                 resources::getCancelResourceRestorePercent() / 100);
    if (back > 0)
        mStarBase->addResource(getShipUpgradeResourceType(level), back, false);
    // Level 0 means the ship was bought and its first upgrade never finished, so cancelling also
    // takes the ship away. Ships of a higher level stay and keep their level.
    if (level == 0)
    {
        mShips.removeAt(uint32_t(index), true);
        recalcCapacity();
    }
    return true;
}

bool StarPort::isShipUpgrading(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < int32_t(mShips.size()), "index < (int)mShips.size()"))
        return false;
    return liveUpgrade(index);
}

float StarPort::getShipUpgradeTime(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < int32_t(mShips.size()), "index < (int)mShips.size()"))
        return -1;
    // A result of -1 means there is no upgrade, as in getShipUpgradeRemainedTime(). Otherwise the
    // full time comes from the star base for the ship's level, not from the process.
    if (!mShips[uint32_t(index)].upgradeProcess || !mStarBase)
        return -1;
    return float(mStarBase->getStarPortShipUpgradeTime(mShips[uint32_t(index)].level));
}

float StarPort::getShipUpgradeRemainedTime(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < int32_t(mShips.size()), "index < (int)mShips.size()"))
        return -1;
    const Process* process = mShips[uint32_t(index)].upgradeProcess;
    // Asks for the pointer only, so unlike isShipUpgrading() this does not look at whether the
    // process was cancelled.
    return process ? process->getRemainedTime() : -1;
}

int32_t StarPort::getUpgradingShipIndex() const
{
    for (int32_t i = 0; i < getNumShips(); ++i)
        if (liveUpgrade(i))
            return i;
    // At most one upgrade is started at a time, so the first live one found is the answer, and -1
    // says there is none.
    return -1;
}

int32_t StarPort::getAnyShipUpgradePercent() const
{
    const int32_t index = getUpgradingShipIndex();
    if (index < 0 || !mStarBase)
        return 0;
    // At least 1, so a configured time of 0 does not divide by zero below.
    const float total = float(std::max(mStarBase->getStarPortShipUpgradeTime(mShips[uint32_t(index)].level), 1));
    const float remained = mShips[uint32_t(index)].upgradeProcess->getRemainedTime();
    // With a total of 200 seconds and 50 remaining this is 150 * 100 / 200 = 75. The clamp matters
    // when the process has more time left than the star base now gives for the level, which would
    // otherwise be negative.
    return std::clamp(int32_t((total - remained) * 100.0f / total), 0, 100);
}

float StarPort::getAnyShipUpgradeRemainedTime() const
{
    const int32_t index = getUpgradingShipIndex();
    return index < 0 ? 0.0f : mShips[uint32_t(index)].upgradeProcess->getRemainedTime();
}

bool StarPort::canFinishShipUpgrade(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && uint32_t(index) < mShips.size(), "(uint)index < mShips.size()"))
        return false;
    return canFinishProcess(mShips[uint32_t(index)].upgradeProcess);
}

int32_t StarPort::getNumCrystalsForFinishShipUpgrade(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && uint32_t(index) < mShips.size(), "(uint)index < mShips.size()"))
        return -1;
    const Process* process = mShips[uint32_t(index)].upgradeProcess;
    // A cancelled upgrade gives -1 like a missing one, so the caller can tell "nothing to finish"
    // from a price of 0.
    if (!process || process->isCancelled())
        return -1;
    return getNumCrystalsForFinishProcess(process);
}

bool StarPort::finishShipUpgrade(int32_t index)
{
    // The message goes out only after the finish succeeded. finishShipUpgradeByOffer() does the
    // same work without sending this action, so a caller of that one gets no server message from
    // here.
    if (!finishShipUpgradeByOffer(index))
        return false;
    sendShipAction(protocol::sbaStarShipUpgradeFinishNow, index);
    return true;
}

bool StarPort::finishShipUpgradeByOffer(int32_t index)
{
    if (!ZYR_CHECK_TEXT(index >= 0 && uint32_t(index) < mShips.size(), "(uint)index < mShips.size()"))
        return false;
    return finishProcess(mShips[uint32_t(index)].upgradeProcess);
}

bool StarPort::setShipLevel(int32_t index, int32_t level)
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < int32_t(mShips.size()) && level <= getShipMaxLevel() && level >= 0,
                        "index >= 0 && index < (int)mShips.size() && level <= getInfo_shipMaxLevel() && level >= 0"))
        return false;
    // Sets the level directly, without price, process or event, and then refreshes the capacity
    // that depends on it.
    mShips[uint32_t(index)].level = level;
    recalcCapacity();
    return true;
}

bool StarPort::onShipUpgradeProcessFinished(Process* upgradeProcess)
{
    const Hold hold(*this);
    if (!ZYR_CHECK(upgradeProcess))
        return false;
    int32_t index = -1;
    // The process does not say which ship it belongs to, so the ship is found by comparing
    // pointers. A process that no ship holds, such as one whose upgrade was cancelled through
    // cancelShipUpgrade(), ends here without raising a level.
    for (int32_t i = 0; i < getNumShips(); ++i)
        if (mShips[uint32_t(i)].upgradeProcess == upgradeProcess)
            index = i;
    if (index < 0)
        return false;
    // Cleared before the level rises and the handler is called, so the port already counts as free
    // for the next upgrade when others hear of it.
    mShips[uint32_t(index)].upgradeProcess = nullptr;
    // This also recalculates the capacity, so the handler and the capacity quest below see the new
    // value. At the maximum level it is refused, and neither event nor experience follows.
    if (!setShipLevel(index, mShips[uint32_t(index)].level + 1))
        return false;
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onStarshipUpgradeComplete(mUID, index);
    // The experience is measured by the upgrade's whole length in seconds. The process is still
    // read here although the ship has let go of it, so it must not be destroyed before this call
    // returns.
    if (mStarBase)
        mStarBase->addExpForSeconds(int32_t(upgradeProcess->getTotalTime()));
    if (mStarBase)
        mStarBase->getQuests().onAction(Quest::atStarPortCapacity);
    return true;
}

// ---- Mercenaries ----

float StarPort::getTotalMercenariesProcessTime() const
{
    // A result of -1 means no cooldown is running, which keeps it apart from one with 0 seconds
    // left.
    return mMercenariesProcess ? float(mMercenariesProcess->getCooldown()) : -1.0f;
}

float StarPort::getRemainedMercenariesProcessTime() const
{
    return mMercenariesProcess ? mMercenariesProcess->getRemainedTime() : -1.0f;
}

bool StarPort::onMercenariesProcessFinished(Process* timeProcess)
{
    const Hold hold(*this);
    // Only the cooldown the port holds now may end it; null or another process is reported and
    // changes nothing.
    if (!ZYR_CHECK_TEXT(timeProcess && mMercenariesProcess == timeProcess,
                        "timeProcess && mMercenariesProcess == timeProcess"))
        return false;
    // Cleared before the handler is told, so the remaining time already reads -1 when it asks.
    mMercenariesProcess = nullptr;
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onMercenariesCooldownExpired(mUID);
    return true;
}

bool StarPort::finishMercenariesProcessNow()
{
    // The finish clears the pointer through the handler and destroys the process.
    if (!mMercenariesProcess || !mMercenariesProcess->finishNow())
        return false;
    mMercenariesProcess = nullptr;
    return true;
}

bool StarPort::dev_setUnits(int32_t unitType, int32_t count)
{
    if (!ZYR_CHECK_TEXT(mStarBase && mStarBase->isDeveloper() && unitType >= 0 && unitType < units::numUnitTypes &&
                            count >= 0,
                        "getStarBase()->isDeveloper() && unitType < units::numUnitTypes && count >= 0"))
        return false;
    protocol::sendDeveloperAction(protocol::sbdaSetUnitsCount,
                                  {NamedUniParam("objUID", int32_t(mUID)),
                                   NamedUniParam("unit_type", units::typeToProto(unitType)),
                                   NamedUniParam("count", count)});
    const int32_t stored = mUnitProducer.getStoredCountOfType(unitType);
    if (stored == count)
        return true;
    // Fewer units than stored need no look at the free places; just the surplus is removed, so 10
    // stored and 4 asked removes 6.
    if (count < stored)
        return mUnitProducer.removeFromStore(unitType, stored - count);
    int32_t wanted = count - stored;
    const int32_t places = mUnitProducer.getUnitPlaces(unitType);
    const int32_t freePlaces = mUnitProducer.getTotalFreeSpace();
    // The places needed are compared in 64 bits because count is not limited above. With 6 units
    // of 5 places wanted and 22 places free, 30 do not fit, so 22 / 5 = 4 are added. The test of
    // places avoids a division by zero.
    if (int64_t(freePlaces) < int64_t(wanted) * places)
        wanted = places > 0 ? std::max(freePlaces, 0) / places : 0;
    // Not even one unit fits, so the store stays as it is and the call reports failure.
    if (wanted < 1)
        return false;
    return mUnitProducer.addToStore(unitType, wanted);
}
}  // namespace gameAPI
