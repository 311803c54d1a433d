#include "gameAPI/logic/buildings/MercenaryBuildings.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/units/Units.h"

#include <cstring>

namespace gameAPI
{
namespace
{
constexpr uint32_t kConfigBuildingsMercenary = 6;

plist::Elem mercenaryAttr(int32_t type, const char* key)
{
    const plist::Elem entry =
        plist::getElem(plist::Elem(config::getConfig(kConfigBuildingsMercenary)), Building::getTypeName(type));
    const plist::Elem attr = plist::getElem(entry, key);
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return attr;
}
}  // namespace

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
    if (base && !base->hasMercenariesBuildings())
        base->finishStarPortProcessesNow();
    return true;
}

bool HelicopterPlatform::onUpgradeProcessFinished(Process* upgradeProcess)
{
    StarBase* base = mStarBase;
    if (!Platform::onUpgradeProcessFinished(upgradeProcess))
        return false;
    // The helicopters' mini boost its finished upgrade buys joins with the mini boosts.
    if (base)
        base->finishStarPortProcessesNow();
    return true;
}

bool HelicopterPlatform::removeSelf()
{
    StarBase* base = mStarBase;
    if (!Platform::removeSelf())
        return false;
    if (base && !base->hasMercenariesBuildings())
        base->finishStarPortProcessesNow();
    return true;
}
}  // namespace gameAPI
