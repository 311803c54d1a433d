/*
 * Keeps a building's resources within the capacity of its level and gives them up as loot when it
 * is damaged. Capacities and rates come from the "mining" configuration; load() fills the store
 * from the profile through addResource, so the capacity must be set by then or the amounts are cut
 * to 0. For a battle, updateLootableResources has to run before the first damage: it records the
 * starting amounts that makeDamage scales by health, and without them the first loss of health
 * would empty the store. Loot is passed on to the base's AttackInfo.
 */
#include "gameAPI/logic/buildings/BaseStorage.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"

#include "builds.pb.h"

#include <algorithm>
#include <cmath>

namespace gameAPI
{
namespace
{
// The level is used directly as an index. A negative one gives an empty element, since the cast to
// unsigned would turn it into a huge index.
plist::Elem miningLevel(int32_t type, int32_t level)
{
    const plist::Elem levels = plist::getElem(config::getConfigByName("mining"), Building::getTypeName(type));
    return level >= 0 ? plist::getElemByIndex(levels, uint32_t(level)) : plist::Elem();
}
}  // namespace

int32_t BaseStorage::getCapacity(int32_t type, int32_t level)
{
    const plist::Elem capacity = plist::getElem(miningLevel(type, level), "capacity");
    // A missing capacity is reported and then counts as 0, which leaves no room for anything.
    ZYR_CHECK_TEXT(capacity, "attr.isValid()");
    return plist::getInt(capacity, 0);
}

// Unlike getCapacity, a missing value is not reported and simply gives 0.
int32_t BaseStorage::getInfo_am_capacity(int32_t type, int32_t level)
{
    return plist::getInt(plist::getElem(miningLevel(type, level), "am_capacity"), 0);
}

int32_t BaseStorage::getRPH(int32_t type, int32_t level)
{
    const plist::Elem entry = miningLevel(type, level);
    // Only a missing level entry is reported; an entry without "rph" quietly gives 0.
    ZYR_CHECK_TEXT(entry, "attr.isValid()");
    return plist::getInt(plist::getElem(entry, "rph"), 0);
}

int32_t BaseStorage::getResourceAvailableForLoot(int32_t resourceType) const
{
    if (!ZYR_CHECK_TEXT(canStoreResource(resourceType), "canStore"))
        return -1;
    // A building without maximum health has nothing to take. Otherwise, at 50 percent health and
    // 301 lootable, 150.5 is cut to 150.
    const double percent = mMaxHealth > 0 ? double(getHealthPercent()) : 0.0;
    return int32_t(percent / 100.0 * double(mLootableResources[resourceType]));
}

double BaseStorage::getResource(int32_t resourceType) const
{
    // The type is checked before it is used as an index.
    return canStoreResource(resourceType) ? mResources[resourceType] : -1.0;
}

bool BaseStorage::addResource(int32_t resourceType, double amount)
{
    if (!ZYR_CHECK_TEXT(canStoreResource(resourceType), "canStoreResource(resourceType)"))
        return false;
    const double n = mResources[resourceType] + amount;
    // Taking more than is held is refused outright, while adding too much is cut: with 8 held and
    // a capacity of 10, -9 changes nothing and returns false, +5 leaves 10 and returns true.
    if (n < 0)
        return false;
    mResources[resourceType] = std::fmin(n, double(getResourceCapacity(resourceType)));
    return true;
}

int32_t BaseStorage::getResourceCapacity(int32_t resourceType) const
{
    if (!canStoreResource(resourceType))
    {
        ZYR_REPORT("Wrong resource type!");
        return 0;
    }
    return mCapacity;
}

int32_t BaseStorage::getFreeSpace(int32_t resourceType) const
{
    if (!ZYR_CHECK_TEXT(canStoreResource(resourceType), "canStoreResource(resourceType)"))
        return -1;
    const int32_t capacity = getResourceCapacity(resourceType);
    // Truncation means that less than one whole unit of room counts as none: 100 - 99.5 gives 0.
    // The difference is negative when more is held than the capacity allows.
    const double free = std::trunc(double(capacity) - mResources[resourceType]);
    return free < 0 ? 0 : free > capacity ? capacity : int32_t(free);
}

bool BaseStorage::load(const game_logic::builds::Build* info)
{
    if (!Building::load(info))
        return false;
    // The entries below are added up, so old amounts must go first or a second load would count on
    // top of them.
    for (double& amount : mResources)
        amount = 0;
    bool result = true;
    for (const game_logic::resources::Resource& entry : info->resources())
    {
        const int32_t type = resources::fromProtoResourceType(int32_t(entry.type()));
        if (!ZYR_CHECK_TEXT(type < resources::numResourceTypes && canStoreResource(type), "canStore"))
        {
            // The server's record names a resource this building cannot hold.
            ZYR_LOG_WARNING("Building %u from the profile holds resource %d it cannot store\n", getUID(),
                            int32_t(entry.type()));
            result = false;
            // One bad entry makes the result false but does not stop the others from being loaded.
            continue;
        }
        addResource(type, double(entry.count()));
    }
    return result;
}

void BaseStorage::updateLevelParams()
{
    // The base class goes first because mLootHealth copies the health it leaves behind. Stored
    // amounts are not cut here if the capacity falls.
    Building::updateLevelParams();
    mCapacity = getCapacity(mType, mLevel);
    mLootHealth = float(mHealth);
}

bool BaseStorage::applyHealthCoef(float coefficient)
{
    const bool result = Building::applyHealthCoef(coefficient);
    mLootHealth = float(mHealth);
    return result;
}
void BaseStorage::updateLootableResources()
{
    StarBase* base = getStarBase();
    if (!base)
        return;
    AttackInfo& attack = base->getAttackInfo();
    double share = 1.0;
    if (!attack.getIgnoreResourceLootCoef())
    {
        int32_t percent = isMine() ? attack.getMineGrabPercent() : attack.getStorageGrabPercent();
        // A percentage below 1 counts as not set, and the type's configured one is used instead.
        if (percent < 1)
            percent = AttackInfo::getInfo_resourceLootPercent(mType);
        share = double(percent) / 100.0;
    }
    for (int32_t type = 0; type < resources::numResourceTypes; ++type)
    {
        // Fractions are left out of the battle: 1000.7 held starts as 1000, and a share of 25
        // percent makes 250 lootable.
        mBattleStartResources[type] = int32_t(std::trunc(mResources[type]));
        const double lootable = share * double(mBattleStartResources[type]);
        if (mBattleStartResources[type] > 0 && mMaxHealth > 0 && lootable > 0)
        {
            mLootableResources[type] = int32_t(lootable);
            attack.addAvailableResource(type, mLootableResources[type]);
        }
    }
}

bool BaseStorage::makeDamage(double damage)
{
    // Loot is measured from the lowest health so far: a healed building
    // gives nothing twice.
    const double before = std::min(double(mLootHealth), mHealth);
    if (!Building::makeDamage(damage))
        return false;
    const double health = mHealth;
    // Health has not fallen below its lowest point, so the damage stands but the store and the
    // loot stay as they are.
    if (health >= double(mLootHealth) || mMaxHealth <= 0)
        return true;
    mLootHealth = float(health);
    StarBase* base = getStarBase();
    for (int32_t type = 0; type < resources::numResourceTypes; ++type)
    {
        // Scaled from the amount at the start of the battle rather than the current one, so
        // repeated hits do not compound: 1000 at half health is 500 however many hits it took.
        mResources[type] = std::max(0.0, health / mMaxHealth * double(mBattleStartResources[type]));
        const double lootable = double(mLootableResources[type]);
        // Subtracting truncated totals, not truncating each hit, keeps the sum exact. With 250
        // lootable and 200 maximum health, falling to 90 gives 250 - 112 = 138, and falling to 0
        // gives the other 112.
        const int32_t taken = int32_t(before / mMaxHealth * lootable) - int32_t(health / mMaxHealth * lootable);
        if (taken > 0 && base)
            base->getAttackInfo().lootResource(this, type, taken);
    }
    return true;
}

int32_t BaseStorage::getLootableResource(int32_t resourceType) const
{
    if (!ZYR_CHECK_TEXT(resourceType >= 0 && resourceType < resources::numResourceTypes,
                        "resourceType < numResourceTypes"))
        return 0;
    // This is the total set up for the battle and does not shrink with damage, unlike
    // getResourceAvailableForLoot.
    return mLootableResources[resourceType];
}
}  // namespace gameAPI
