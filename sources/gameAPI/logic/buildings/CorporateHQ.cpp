/*
 * Keeps a tally of lent units per type and level, and holds their total troop places within the
 * capacity of the building's level. updateLevelParams refreshes the capacity, and addReinforcement
 * changes the entries and the used places together after asking canAddReinforcement.
 */
#include "gameAPI/logic/buildings/CorporateHQ.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "gameAPI/logic/units/Units.h"

#include <algorithm>
#include <climits>

namespace gameAPI
{
namespace
{
constexpr uint32_t kConfigCorporateHQ = 19;
}  // namespace

int32_t CorporateHQ::getInfo_reinforcementCapacity(int32_t level)
{
    const plist::Elem levels = plist::getElem(plist::Elem(config::getConfig(kConfigCorporateHQ)), "corporate_hq");
    const plist::Elem attr = level >= 0 ? plist::getElemByIndex(levels, uint32_t(level)) : plist::Elem();
    if (!ZYR_CHECK_TEXT(attr, "attr.isValid()"))
        return 0;
    return plist::getInt(plist::getElem(attr, "reinf_capacity"), 0);
}

void CorporateHQ::updateLevelParams()
{
    Building::updateLevelParams();
    // Only the capacity changes here. Units already held stay, even if they exceed a lower
    // capacity; they then just block further additions.
    mCapacity = getInfo_reinforcementCapacity(mLevel);
}

bool CorporateHQ::validIndex(int32_t index) const
{
    return ZYR_CHECK_TEXT(index >= 0 && uint32_t(index) < mReinforcements.size(),
                          "(uint)index < mReinforcements.size()");
}

int32_t CorporateHQ::getReinforcementUnitType(int32_t index) const
{
    return validIndex(index) ? mReinforcements[uint32_t(index)].unitType : units::numUnitTypes;
}

int32_t CorporateHQ::getReinforcementUnitLevel(int32_t index) const
{
    return validIndex(index) ? mReinforcements[uint32_t(index)].unitLevel : -1;
}

int32_t CorporateHQ::getReinforcementUnitCount(int32_t index) const
{
    return validIndex(index) ? mReinforcements[uint32_t(index)].count : -1;
}

bool CorporateHQ::canAddReinforcement(int32_t unitType, int32_t unitLevel, int32_t count) const
{
    if (!ZYR_CHECK(count > 0))
        return false;
    // Computed in 64 bits so that a large count cannot overflow. With 90 of 100 places used and 5
    // places per unit, 2 units reach exactly 100 and fit, while 3 reach 105 and are refused.
    const int64_t places = int64_t(count) * units::getUnitPlacesCount(unitType, unitLevel);
    return mUsedPlaces + places <= mCapacity;
}

bool CorporateHQ::addReinforcement(int32_t unitType, int32_t unitLevel, int32_t count)
{
    if (!canAddReinforcement(unitType, unitLevel, count))
        return false;
    Reinforcement* entry = nullptr;
    for (Reinforcement& candidate : mReinforcements)
        if (candidate.unitType == unitType && candidate.unitLevel == unitLevel)
            entry = &candidate;
    if (!entry)
    {
        // A full array refuses only a new pair of type and level; existing entries can still grow.
        if (!ZYR_CHECK_TEXT(mReinforcements.canAdd(), "mReinforcements.canAdd()"))
            return false;
        mReinforcements.pushBack(Reinforcement{unitType, unitLevel, 0});
        entry = &mReinforcements[mReinforcements.size() - 1];
    }
    // Written as a subtraction so the test itself cannot overflow, count being positive by now. A
    // new entry starts at 0 and passes, so no empty entry is left behind.
    if (!ZYR_CHECK_TEXT(entry->count <= INT32_MAX - count, "entry.count <= INT32_MAX - count"))
        return false;
    entry->count += count;
    const int64_t used = mUsedPlaces + int64_t(count) * units::getUnitPlacesCount(unitType, unitLevel);
    mUsedPlaces = int32_t(std::clamp<int64_t>(used, INT32_MIN, INT32_MAX));
    return true;
}
}  // namespace gameAPI
