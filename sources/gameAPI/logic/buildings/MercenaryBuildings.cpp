/*
 * Reads which units a mercenary building lends from the configuration, and ends the star ports'
 * cooldown when an upgrade finishes or the last such building goes. The event handlers share one
 * order: remember the base, run the inherited handler, stop if it refuses, and only then touch the
 * base through the saved pointer.
 */
#include "gameAPI/logic/buildings/MercenaryBuildings.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/units/Units.h"
#include "network/GSProtocol/ServerTime.h"

#include <cstring>

namespace gameAPI
{
namespace
{
constexpr uint32_t kConfigBuildingsMercenary = 6;

// A missing entry or key is reported and handed on as an invalid element, so the callers' defaults
// apply: an empty name or a count of -1.
plist::Elem mercenaryAttr(int32_t type, const char* key)
{
    const plist::Elem entry =
        plist::getElem(plist::Elem(config::getConfig(kConfigBuildingsMercenary)), Building::getTypeName(type));
    const plist::Elem attr = plist::getElem(entry, key);
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return attr;
}
}  // namespace

// Matches the configured name against the unit names one by one; without a match the answer is
// numUnitTypes, one past the last valid type.
int32_t MercenariesBuildingBase::getUnitType() const
{
    const char* name = plist::getString(mercenaryAttr(mType, "units_type"), "");
    for (int32_t unitType = 0; unitType < units::numUnitTypes; ++unitType)
        if (strcmp(units::getUnitName(unitType), name) == 0)
            return unitType;
    return units::numUnitTypes;
}

int32_t MercenariesBuildingBase::getUnitCount() const
{
    return plist::getInt(mercenaryAttr(mType, "units_count"), -1);
}

bool MercenariesBuildingBase::onUpgradeProcessFinished(Process* upgradeProcess)
{
    StarBase* base = mStarBase;
    if (!Building::onUpgradeProcessFinished(upgradeProcess))
        return false;
    if (base)
        base->finishStarPortProcessesNow();
    return true;
}

bool MercenariesBuildingBase::onLimitedTimeProcessFinished(Process* timeProcess)
{
    // The handler deletes this building.
    StarBase* base = mStarBase;
    if (!Building::onLimitedTimeProcessFinished(timeProcess))
        return false;
    // Asked after the inherited handler, when this building no longer counts; asked earlier, the
    // last one would still find itself.
    if (base && !base->hasMercenariesBuildings())
        base->finishStarPortProcessesNow();
    return true;
}

bool HelicopterPlatform::onUpgradeProcessFinished(Process* upgradeProcess)
{
    StarBase* base = mStarBase;
    if (!Platform::onUpgradeProcessFinished(upgradeProcess))
        return false;
    if (base)
    {
        base->getMiniBoosts().buy({MiniBoost::mbpHelicopters, -1}, true);
        base->finishStarPortProcessesNow();
    }
    return true;
}

int32_t HelicopterPlatform::getBoostLimitedTime() const
{
    const MiniBoost* boost =
        mStarBase ? mStarBase->getMiniBoosts().findActiveBoost({MiniBoost::mbpHelicopters, -1}) : nullptr;
    if (!boost)
        return 0;
    const int64_t now = GSProtocol::getServerTimeCurrent();
    // With an end at 1000, a time of 940 leaves 60 seconds, and 1000 or later leaves 0. Widening
    // to 64 bits keeps the subtraction signed.
    return now >= int64_t(boost->getEndTime()) ? 0 : int32_t(int64_t(boost->getEndTime()) - now);
}

int32_t HelicopterPlatform::getBoostTotalTime()
{
    return MiniBoost::getBoostDuration({MiniBoost::mbpHelicopters, -1});
}

bool HelicopterPlatform::removeSelf()
{
    // Read up front, so that nothing of this object is needed once it has been removed.
    StarBase* base = mStarBase;
    if (!Platform::removeSelf())
        return false;
    if (base && !base->hasMercenariesBuildings())
        base->finishStarPortProcessesNow();
    return true;
}
}  // namespace gameAPI
