/*
 * Stores antimatter as a capped amount plus an overflow, and works out how far the headquarters
 * level could drop without breaking another building's requirement. Reads and changes treat the
 * two antimatter parts as one total, split again at the capacity on each change. The space variant
 * accepts antimatter only and takes its capacity from the general storage.
 */
#include "gameAPI/logic/buildings/Headquarters.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"

namespace gameAPI
{
namespace
{
// The headquarters level a building at its level needs: "hq_level" of its
// previous level's entry. A building at level 0 needs none.
int32_t requiredHQLevel(const Building& building)
{
    if (building.getLevel() < 1)
        return 0;
    return plist::getInt(
        plist::getElem(Building::getLevelParams(building.getBuildingType(), building.getLevel() - 1), "hq_level"), 0);
}

// Whether every building but the headquarters needs at most `hqLevel`.
bool allowsAll(const StarBase* base, int32_t hqLevel)
{
    if (!base)
        return true;
    for (int32_t type = 0; type < Building::numBuildingTypes; ++type)
    {
        if (type == buildings::btHeadquarters || type == buildings::btSpaceHeadquarters)
            continue;
        for (const Building* building : *base->getBuildingsOfType(type))
            if (requiredHQLevel(*building) > hqLevel)
                return false;
    }
    return true;
}
}  // namespace

bool Headquarters::canStoreResource(int32_t resourceType) const
{
    return !isDestroyed() && resourceType >= 0 && resourceType < resources::numResourceTypes;
}

double Headquarters::getResource(int32_t resourceType) const
{
    const double held = BaseStorage::getResource(resourceType);
    // A negative result from the base is passed on unchanged, so the overflow cannot turn it into
    // a plausible amount.
    return resourceType == resources::antimatter && held >= 0 ? held + mAntimatterOverflow : held;
}

bool Headquarters::addResource(int32_t resourceType, double amount)
{
    if (resourceType != resources::antimatter)
        return BaseStorage::addResource(resourceType, amount);
    if (!ZYR_CHECK_TEXT(canStoreResource(resourceType), "canStoreResource(resourceType)"))
        return false;
    // With capacity 1000 and 900 stored, adding 250 gives 1150: 1000 stored and 150 overflow.
    // Adding -200 then gives 950, which empties the overflow before touching the store. A total
    // below zero is refused with both parts unchanged.
    const double n = mResources[resourceType] + mAntimatterOverflow + amount;
    if (n < 0)
        return false;
    const double capacity = double(mAntimatterCapacity);
    mAntimatterOverflow = n > capacity ? n - capacity : 0;
    mResources[resourceType] = n - mAntimatterOverflow;
    return true;
}

int32_t Headquarters::getResourceCapacity(int32_t resourceType) const
{
    if (resourceType == resources::antimatter && canStoreResource(resourceType))
        return mAntimatterCapacity;
    return BaseStorage::getResourceCapacity(resourceType);
}

void Headquarters::updateLevelParams()
{
    BaseStorage::updateLevelParams();
    // The stored amount and the overflow are not split again here; the next antimatter addResource
    // does that.
    mAntimatterCapacity = getInfo_am_capacity(mType, mLevel);
}

double Headquarters::takeAntimatterOverflow(double amount)
{
    const double taken = amount < mAntimatterOverflow ? amount : mAntimatterOverflow;
    // Covers both an empty overflow and an amount of zero or less.
    if (taken <= 0)
        return 0;
    mAntimatterOverflow -= taken;
    return taken;
}

bool Headquarters::canDecreaseLevel() const
{
    if (mLevel < 2)
        return false;
    return allowsAll(mStarBase, mLevel - 1);
}

int32_t Headquarters::getMinLevelWithCurrentStarbase() const
{
    // Levels are tried upwards, so the first that fits is the lowest. At level 5 with a strictest
    // need of 3, levels 1 and 2 fail and 3 is returned. The current level is the fallback and is
    // not tested itself.
    for (int32_t level = 1; level < mLevel; ++level)
        if (allowsAll(mStarBase, level))
            return level;
    return mLevel;
}

bool SpaceHeadquarters::canStoreResource(int32_t resourceType) const
{
    return !isDestroyed() && resourceType == resources::antimatter;
}

void SpaceHeadquarters::updateLevelParams()
{
    BaseStorage::updateLevelParams();
    mAntimatterCapacity = mCapacity;
}
}  // namespace gameAPI
