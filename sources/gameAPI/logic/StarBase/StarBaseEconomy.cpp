// The star base's stock and prices: stored resources shared over the
// storages, crystals, experience and rank, building prices, the resource
// shop and the resources without storage.

#include "common/config/Config.h"
#include "gameAPI/logic/Missions/StarBaseMissions.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Headquarters.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "tools/game_tools/GameTools.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gameAPI
{
namespace
{
using namespace buildings;
using protocol::NamedUniParam;

// Keeps the base's totals in mResources in step with what the storage buildings hold, and runs
// purchases and prices on top of that. A signed change enters through addResource, which sends
// gains to addToStorages and costs to spendFromStorages; both pick their buildings with
// getStorages, share the amount in passes and then adjust the total. Buying takes the crystals
// first, adds the resource second and tells the server last, so a failed add can still be paid
// back. A developer base answers true to changes of resources, crystals and experience without
// altering them.
bool isStorageType(int32_t type)
{
    return type == btHeadquarters || type == btTitanStorage || type == btEnergyStorage || type == btAntimatterStorage ||
           type == btSpaceHeadquarters;
}

// Reports a number outside the range and hands back the answer, so that callers can leave before
// they use it as an index into mResources.
bool validResource(int32_t resourceType)
{
    return ZYR_CHECK_TEXT(resourceType >= 0 && resourceType < resources::numResourceTypes,
                          "resourceType < numResourceTypes");
}

// The text goes to addCrystals, which reports an empty reason, so the default branch also returns
// words.
const char* buyReason(int32_t resourceType)
{
    switch (resourceType)
    {
    case resources::titan:
        return "buy titan";
    case resources::energy:
        return "buy energy";
    case resources::antimatter:
        return "buy antimatter";
    default:
        return "buy resource";
    }
}

// Removes in constant time by moving the last entry into the gap. The order changes and an
// unvisited entry now sits at index, so a loop must look at the same index again. The list must
// not be empty.
void dropAt(std::vector<BaseStorage*>& storages, size_t index)
{
    storages[index] = storages.back();
    storages.pop_back();
}
}  // namespace

// Attack and replay share one set and a guest visit has its own, so these modes leave the unlocks
// in mPlayerInfo alone. The result is a reference: a change made through it lands in the chosen
// set.
Unlocks& StarBase::getUnlocksOfMode(int32_t mode)
{
    if (mode == modeAttack || mode == modeReplay)
        return mAttackUnlocks;
    if (mode == modeGuest)
        return mGuestUnlocks;
    return mPlayerInfo.getUnlocks();
}

Building* StarBase::getCurrentHQ() const
{
    const std::vector<Building*>& list = mBuildings[isSpaceBase() ? btSpaceHeadquarters : btHeadquarters];
    return list.empty() ? nullptr : list.front();
}

// Looks for the ground headquarters even on a space base, unlike getCurrentHQ. The antimatter
// overflow is kept in this building, and null means there is nowhere to put it.
Headquarters* StarBase::getFirstHeadquarters() const
{
    const std::vector<Building*>& list = mBuildings[btHeadquarters];
    return list.empty() ? nullptr : static_cast<Headquarters*>(list.front());
}

// A missing headquarters is reported and gives -1, whereas getSpaceHeadquartersLevel quietly gives
// 0. Code that compares levels through getHeadquartersLevel can meet either value.
int32_t StarBase::getMainHeadquartersLevel() const
{
    const Headquarters* hq = getFirstHeadquarters();
    if (!hq)
    {
        ZYR_REPORT("Headquarters not found, wtf!?");
        return -1;
    }
    return hq->getLevel();
}

int32_t StarBase::getSpaceHeadquartersLevel() const
{
    const std::vector<Building*>& list = mBuildings[btSpaceHeadquarters];
    return list.empty() ? 0 : list.front()->getLevel();
}

int32_t StarBase::getHeadquartersLevel() const
{
    return isSpaceBase() ? getSpaceHeadquartersLevel() : getMainHeadquartersLevel();
}

// Fills out with the storages that can hold the resource and tells whether there are any. They
// come in order of building type and then of their place in mBuildings, which decides who is
// served first when an amount is too small to share.
bool StarBase::getStorages(int32_t resourceType, std::vector<BaseStorage*>& out, bool withResource,
                           bool withFreeSpace) const
{
    out.clear();
    if (!validResource(resourceType))
        return false;
    for (int32_t type = 0; type < buildings::numBuildingTypes; ++type)
    {
        if (!isStorageType(type))
            continue;
        for (Building* building : mBuildings[type])
        {
            // The cast relies on isStorageType: a type added there must derive from BaseStorage.
            auto* storage = static_cast<BaseStorage*>(building);
            if (storage->getLevel() == 0 || !storage->canStoreResource(resourceType))
                continue;
            // Written as "not above 0" so that a negative answer, which a storage can give instead
            // of an amount, is left out as well.
            if (withResource && !(storage->getResource(resourceType) > 0))
                continue;
            if (withFreeSpace && storage->getFreeSpace(resourceType) < 1)
                continue;
            // At the limit the search ends and the storages found so far are used; those after
            // them take no part.
            if (!ZYR_CHECK_TEXT(out.size() < kMaxStorages, "storages.canAdd()"))
                return !out.empty();
            out.push_back(storage);
        }
    }
    return !out.empty();
}

int32_t StarBase::getResource(int32_t resourceType) const
{
    return validResource(resourceType) ? mResources[resourceType] : 0;
}

// Sums in 64 bits and cuts at INT32_MAX, so many large storages cannot wrap the result. An invalid
// resource leaves the list empty and gives 0.
int32_t StarBase::getResourceCapacity(int32_t resourceType) const
{
    std::vector<BaseStorage*> storages;
    getStorages(resourceType, storages, false, false);
    int64_t sum = 0;
    for (const BaseStorage* storage : storages)
        sum += storage->getResourceCapacity(resourceType);
    return int32_t(std::min<int64_t>(sum, INT32_MAX));
}

int32_t StarBase::getFreeCapacity(int32_t resourceType) const
{
    std::vector<BaseStorage*> storages;
    // Storages with less than 1 unit free are left out, except for antimatter, where they are
    // counted with whatever free space they report.
    getStorages(resourceType, storages, false, resourceType != resources::antimatter);
    int64_t sum = 0;
    for (const BaseStorage* storage : storages)
        sum += storage->getFreeSpace(resourceType);
    return int32_t(std::min<int64_t>(sum, INT32_MAX));
}

// A negative count is reported and then refused, though a developer base accepts it. An unknown
// resource can be "spent" just for a count of 0.
bool StarBase::canSpendResource(int32_t resourceType, int32_t count) const
{
    ZYR_CHECK(count >= 0);
    if (isDeveloper())
        return true;
    if (!validResource(resourceType))
        return count == 0;
    return count >= 0 && mResources[resourceType] >= count;
}

void StarBase::notifyResources() const
{
    if (mEventHandler)
        mEventHandler->onChangeResourcesCount();
}

// Positive counts are stored, negative ones spent, and 0 returns false. force matters for
// antimatter alone: without it the count is cut to the free capacity, so adding 300 with 100 free
// adds 100, and a full base ends with 0 and false.
bool StarBase::addResource(int32_t resourceType, int32_t count, bool force)
{
    if (!canChange())
    {
        if (isDeveloper())
            return true;
        ZYR_REPORT("canChange()");
        return false;
    }
    if (!validResource(resourceType))
        return false;
    if (resourceType == resources::antimatter && count > 0 && !force)
        count = std::min(count, getFreeCapacity(resources::antimatter));
    bool result = false;
    // INT32_MIN has no positive counterpart in 32 bits, so it is refused before the sign is
    // turned.
    if (count > 0)
        result = addToStorages(resourceType, count, force);
    else if (count < 0)
        result = count != INT32_MIN && spendFromStorages(resourceType, -count);
    // Listeners are told even when the change failed; a notification is no proof that a total
    // moved.
    notifyResources();
    return result;
}

// Shares count evenly but by no more than the smallest free space, and repeats with the storages
// that still have room. Adding 30 to free spaces of 10 and 50 gives min(15, 10) = 10 to both; the
// first is full and leaves, and the next pass puts the last 10 into the second. True means
// storages were found, not that everything fitted.
bool StarBase::addToStorages(int32_t resourceType, int32_t count, bool force)
{
    if (!ZYR_CHECK(count > 0))
        return false;
    const bool forcedAntimatter = force && resourceType == resources::antimatter;
    std::vector<BaseStorage*> storages;
    // A forced antimatter add also accepts full storages. Otherwise a full headquarters would end
    // the call here and its overflow could not grow.
    if (!getStorages(resourceType, storages, false, !forcedAntimatter))
        return false;
    double left = count;
    // What the storages really took: the total always equals their sum.
    double placed = 0;
    while (left > 0)
    {
        if (storages.empty())
        {
            // Room has run out. Ordinary resources lose the rest, while forced antimatter goes
            // into the headquarters' overflow and counts as placed.
            if (!forcedAntimatter)
                break;
            if (Headquarters* hq = getFirstHeadquarters())
            {
                hq->addAntimatterOverflow(left);
                placed += left;
            }
            else
            {
                ZYR_LOG_WARNING("StarBase: %d antimatter found no headquarters to hold it\n", int32_t(left));
            }
            break;
        }
        double smallest = storages.front()->getFreeSpace(resourceType);
        for (const BaseStorage* storage : storages)
            smallest = std::min(smallest, double(storage->getFreeSpace(resourceType)));
        double share = std::min(std::floor(left / double(storages.size())), smallest);
        // The share is 0 when there are fewer units than storages or when one of them has no room.
        // Handing the whole rest to the first storage makes sure the loop ends; with a share of 0
        // it would repeat forever.
        if (share <= 0)
            share = left;
        for (size_t i = 0; i < storages.size() && left > 0;)
        {
            BaseStorage* storage = storages[i];
            const double give = std::min(share, left);
            const double before = storage->getResource(resourceType);
            storage->addResource(resourceType, give);
            // A storage may take less than it is given, so the growth is measured on the storage
            // itself. left still falls by the full amount given: what a storage turned away is not
            // offered to the next one.
            placed += storage->getResource(resourceType) - before;
            left -= give;
            if (storage->getFreeSpace(resourceType) < 1)
                dropAt(storages, i);
            else
                ++i;
        }
    }
    // The cut is made while the sum is still a double, because converting a value beyond int32_t
    // is undefined.
    mResources[resourceType] = int32_t(std::min<double>(double(mResources[resourceType]) + placed, INT32_MAX));
    return true;
}

// The total is checked before any storage is touched, so a spend that is too large changes
// nothing. Taking 30 from holdings of 10 and 40 gives a share of min(15, 10) = 10; the first is
// emptied and leaves, and the second pays 20 altogether.
bool StarBase::spendFromStorages(int32_t resourceType, int32_t count)
{
    if (!ZYR_CHECK(count > 0) || !validResource(resourceType))
        return false;
    if (!ZYR_CHECK_TEXT(mResources[resourceType] >= count, "mResources[resourceType] >= count"))
        return false;
    std::vector<BaseStorage*> storages;
    if (!getStorages(resourceType, storages, true, false))
        return false;
    double left = count;
    // The overflow goes first and lowers what the headquarters holds, so this must come before the
    // shares are worked out from the holdings.
    if (resourceType == resources::antimatter)
        if (Headquarters* hq = getFirstHeadquarters())
            left -= hq->takeAntimatterOverflow(left);
    while (left > 0 && !storages.empty())
    {
        double smallest = storages.front()->getResource(resourceType);
        for (const BaseStorage* storage : storages)
            smallest = std::min(smallest, storage->getResource(resourceType));
        double share = std::min(std::floor(left / double(storages.size())), smallest);
        // With fewer units left than storages the first one is asked for the whole rest. If it
        // holds less, the check below cuts the amount to its stock and the loop goes on with the
        // others.
        if (share <= 0)
            share = left;
        for (size_t i = 0; i < storages.size() && left > 0;)
        {
            BaseStorage* storage = storages[i];
            double take = std::min(share, left);
            const double held = storage->getResource(resourceType);
            if (!ZYR_CHECK_TEXT(held >= take, "storages[i]->getResource(resourceType) >= amountToSpend"))
                take = held;
            storage->addResource(resourceType, -take);
            left -= take;
            if (storage->getResource(resourceType) <= 0)
                dropAt(storages, i);
            else
                ++i;
        }
    }
    mResources[resourceType] -= count;
    return true;
}

bool StarBase::hasCrystals(int32_t count) const
{
    if (!ZYR_CHECK(count >= 0))
        return isDeveloper();
    return isDeveloper() || getCrystals() >= count;
}

// The new balance is worked out in 64 bits and must lie between 0 and INT32_MAX, otherwise nothing
// changes. A missing reason is reported but does not stop the change. The handler receives the
// difference, not the new balance.
bool StarBase::addCrystals(int32_t delta, const char* reason)
{
    if (isDeveloper())
        return true;
    ZYR_CHECK_TEXT(reason && strlen(reason) > 0, "reason && strlen(reason) > 0");
    if (!ZYR_CHECK_TEXT(canChange(), "canAddCrystals()"))
        return false;
    const int64_t newCrystals = int64_t(getCrystals()) + delta;
    if (!ZYR_CHECK(newCrystals >= 0) || newCrystals > INT32_MAX)
        return false;
    mPlayerInfo.setCrystals(int32_t(newCrystals));
    if (mEventHandler)
        mEventHandler->onCrystalsChange(delta, reason);
    return true;
}

// The cost of the next rank grows with the current one: with a step of 100, rank 2 needs 200 and
// rank 3 needs 300.
int32_t StarBase::getExpForRankUp() const
{
    const int32_t expPerRank = resources::getExpPerRank();
    if (!ZYR_CHECK(expPerRank > 0))
        return 0;
    return int32_t(std::min<int64_t>(int64_t(getRank()) * expPerRank, INT32_MAX));
}

// One call can raise several ranks, each paid for out of the experience. The rank must be above 0
// in the loop, since rank 0 would cost 0 and rise for free.
bool StarBase::addExp(int32_t exp)
{
    if (isDeveloper())
        return true;
    if (!ZYR_CHECK(canChange()) || !ZYR_CHECK(exp >= 0))
        return false;
    int64_t e = int64_t(getExp()) + exp;
    int64_t r = getRank();
    const int64_t p = resources::getExpPerRank();
    // Without a rank step the rank stays; the experience still counts.
    if (ZYR_CHECK(p > 0))
        while (r < INT32_MAX && r > 0 && e >= r * p)
        {
            e -= r * p;
            r += 1;
        }
    e = std::min<int64_t>(e, INT32_MAX);
    // Both flags are taken before the setters run, as they compare with the stored values. They
    // are independent: at rank 2 with 50 experience and a step of 100, a gain of 200 pays for the
    // rank and leaves 50, so the rank alone is announced.
    const bool expChanged = e != getExp();
    const bool rankChanged = r != getRank();
    if (expChanged)
        mPlayerInfo.setExp(int32_t(e));
    if (rankChanged)
        mPlayerInfo.setRank(int32_t(r));
    // Rank and experience are both stored before the first call, so a handler that reads them back
    // sees the finished state.
    if (mEventHandler)
    {
        if (rankChanged)
            mEventHandler->onRankChanged();
        if (expChanged)
            mEventHandler->onExpChanged();
    }
    return true;
}

// Grants the square root of the duration, truncated: 3600 seconds give 60.
bool StarBase::addExpForSeconds(int32_t seconds)
{
    if (seconds <= 0)
        return false;
    return addExp(int32_t(std::sqrt(float(seconds))));
}

// Multiplies in 64 bits before dividing, and the division drops the fraction: 99 less 15 percent
// is 8415 / 100 = 84.
int32_t StarBase::reduceByPercent(int32_t value, int32_t percent)
{
    return int32_t(int64_t(value) * (100 - int64_t(percent)) / 100);
}

// A space base gets 0 percent and bonus is not called, so its prices and times stay undiminished.
int32_t StarBase::groundDroneBonus(int32_t (*bonus)(int32_t)) const
{
    return isSpaceBase() ? 0 : bonus(getDronesOfKind(false).getDronsCount());
}

// Space platforms keep their price under another key than other buildings. A price that is not
// configured reads as 0.
int32_t StarBase::getBuildingUpgradeCost(int32_t buildingType, int32_t level) const
{
    const plist::Elem params = Building::getLevelParams(buildingType, level);
    const int32_t cost =
        plist::getInt(plist::getElem(params, buildingType == btSpacePlatform ? "resource_count" : "cost"), 0);
    // Antimatter prices take no drone discount.
    if (Building::getUpgradeCostResource(buildingType, level) == resources::antimatter)
        return cost;
    return reduceByPercent(cost, groundDroneBonus(getDroneBuildingUpgradeCostBonus));
}

int32_t StarBase::getBuildingUpgradeCostCards(int32_t buildingType, int32_t level) const
{
    return plist::getInt(plist::getElem(Building::getLevelParams(buildingType, level), "cards_required"), 0);
}

int32_t StarBase::getBuildingUpgradeTime(int32_t buildingType, int32_t level) const
{
    const plist::Elem params = Building::getLevelParams(buildingType, level);
    const char* text =
        plist::getString(plist::getElem(params, buildingType == btSpacePlatform ? "build_duration" : "build_time"), "");
    int32_t seconds = reduceByPercent(int32_t(game_tools::parseConfigTimeStr(text)),
                                      groundDroneBonus(getDroneBuildingUpgradeTimeBonus));
    // The VIP bonus changes seconds in place and comes after the drone discount, so it works on
    // the time already shortened.
    mVip.getAbilityBonus(seconds, Building::getGroupByBuildingType(buildingType) == Building::bgTower
                                      ? Vip::atBattleBuildSpeedup
                                      : Vip::atNonBattleBuildSpeedup);
    return seconds;
}

// An item's size is a percentage of the capacity, cut to the free space: size 10 with a capacity
// of 100 gives 10, or 4 if just 4 units fit. A count of 0 means full storages, while -1 means an
// unusable item.
int32_t StarBase::getShopItemResourceCount(const char* item) const
{
    const plist::Elem info = resources::getShopItemInfo(item);
    if (!info)
        return -1;
    const int32_t size = plist::getInt(plist::getElem(info, "size"), -1);
    const int32_t type = resources::getShopItemResourceType(item);
    if (size < 0 || type < 0 || type >= resources::numResourceTypes)
        return -1;
    const int64_t share = int64_t(getResourceCapacity(type)) * size / 100;
    return int32_t(std::min<int64_t>(getFreeCapacity(type), share));
}

int32_t StarBase::getShopItemCrystalCost(const char* item) const
{
    const int32_t count = getShopItemResourceCount(item);
    if (count < 0)
        return -1;
    return resources::getCrystalsForResources(resources::getShopItemResourceType(item), count);
}

// A price must be above 0, which turns away both a count of 0 and the -1 of a failed price lookup.
// Free space is not looked at here.
bool StarBase::canBuyResource(int32_t resourceType, int32_t count) const
{
    if (!canChange())
        return false;
    const int32_t price = resources::getCrystalsForResources(resourceType, count);
    return price > 0 && getCrystals() >= price;
}

bool StarBase::canBuyShopItem(const char* item) const
{
    const int32_t count = getShopItemResourceCount(item);
    return count >= 0 && canBuyResource(resources::getShopItemResourceType(item), count);
}

bool StarBase::buyShopItem(const char* item)
{
    const int32_t count = getShopItemResourceCount(item);
    if (count < 0)
        return false;
    return buyResource(resources::getShopItemResourceType(item), count);
}

// canChange guards the price lookup, and the -1 used in its place fails the check below, so that
// case is reported too.
bool StarBase::buyResource(int32_t resourceType, int32_t count)
{
    const int32_t price = canChange() ? resources::getCrystalsForResources(resourceType, count) : -1;
    if (!ZYR_CHECK_TEXT(canChange() && price > 0 && getCrystals() >= price, "can"))
        return false;
    if (!addCrystals(-price, buyReason(resourceType)))
        return false;
    if (!addResource(resourceType, count, true))
    {
        // Nothing was placed: the crystals go back rather than being lost.
        addCrystals(price, buyReason(resourceType));
        return false;
    }
    // Sent after payment and storing have both succeeded. It carries the amount paid for, even
    // where the storages took less.
    protocol::sendStarBaseAction(protocol::sbaResourceBuyV2,
                                 {NamedUniParam("resource_type", resources::toProtoResourceType(resourceType)),
                                  NamedUniParam("resource_count", count), NamedUniParam("crystals_count", price)});
    // Bought titan and energy count for the event missions, not the daily ones.
    if (resourceType == resources::titan || resourceType == resources::energy)
        getEventMissions(*this).addProgress(resourceType == resources::titan ? Missions::dmCollectTitan
                                                                             : Missions::dmCollectEnergy,
                                            EventMissions::kNoBuilding, count);
    return true;
}

// Tickets are filled up to the configured maximum: with 3 held, 4 added and a maximum of 5, 2 are
// added. A stock already above it gains 0 instead of shrinking, and a maximum of 0 means no limit.
void StarBase::addResourceWS(int32_t type, int32_t count)
{
    if (type == ResourceWS::DUEL_TICKET)
    {
        const int32_t maxTickets = plist::getInt(plist::getElem(config::getConfigByName("pvp_duel"), "max_tickets"), 0);
        const int32_t held = mResourcesWS.getCount(type);
        if (maxTickets > 0 && int64_t(held) + count > maxTickets)
            count = held > maxTickets ? 0 : maxTickets - held;
    }
    // VIP experience goes both to mVip and into the stock below. The sign is checked because a
    // negative count would turn into a huge unsigned one.
    if (type == ResourceWS::VIP_EXP && count > 0)
        mVip.addExp(uint32_t(count));
    mResourcesWS.add(type, count);
}

// Returns no result, so a caller that needs to know whether the stock suffices must ask
// beforehand.
void StarBase::spendResourceWS(int32_t type, int32_t count)
{
    mResourcesWS.spend(type, count);
}
}  // namespace gameAPI
