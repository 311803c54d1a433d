/*
 * Joins a unit producer and a technology producer in one building and sizes both by the building's
 * level. Capacities, technology speed and hero slots come from one config table indexed by level,
 * through a shared lookup that reports gaps and lets each getter fall back to 1. Loading and level
 * changes both end in updateCapacities, which keeps the producers in step with the level. The
 * process setters check the process type before they cast and pass it on.
 */
#include "gameAPI/logic/buildings/SpaceShuttle.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "gameAPI/logic/processes/ProductionProcess.h"

#include "builds.pb.h"

namespace gameAPI
{
namespace
{
plist::Elem shuttleLevels()
{
    const plist::Elem root = config::getConfigByName("space_shuttle");
    return plist::getElem(root, "shuttle");
}

// The level's value at the dotted `path`; invalid, reported, when missing.
plist::Elem shuttleValue(int32_t level, const char* path)
{
    const plist::Elem levels = shuttleLevels();
    // The sign is tested before the unsigned cast, so a negative level is reported as a missing
    // row and not looked up as a huge index.
    const plist::Elem params = level >= 0 ? plist::getElemByIndex(levels, uint32_t(level)) : plist::Elem();
    if (!ZYR_CHECK_TEXT(params, "params.isValid()"))
        return plist::Elem();
    const plist::Elem valueAttr = plist::getElemByPath(params, path);
    ZYR_CHECK_TEXT(valueAttr, "valueAttr.isValid()");
    return valueAttr;
}
}  // namespace

SpaceShuttle::SpaceShuttle(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace)
    : Building(type, uid, starBase, isSpace), mUnitProducer(std::make_unique<UnitProducer>(this)),
      mTechProducer(std::make_unique<TechProducer>(this))
{
}

SpaceShuttle::~SpaceShuttle() = default;

SpaceShuttle* SpaceShuttle::fromBuilding(Building* building)
{
    // The building type is what makes the static_cast valid, so the check has to come first.
    return building && building->getBuildingType() == buildings::btSpaceShuttle ? static_cast<SpaceShuttle*>(building)
                                                                                : nullptr;
}

int32_t SpaceShuttle::getUnitsCapacity(int32_t level)
{
    return plist::getInt(shuttleValue(level, "units_capacity"), 1);
}

int32_t SpaceShuttle::getTechsCapacity(int32_t level)
{
    return plist::getInt(shuttleValue(level, "technology_info.capacity"), 1);
}

int32_t SpaceShuttle::getHeroesCapacity(int32_t level)
{
    return plist::getInt(shuttleValue(level, "attack_hero_slots_count"), 1);
}

float SpaceShuttle::getProductionTechSpeedCoef(int32_t level)
{
    return plist::getFloat(shuttleValue(level, "technology_info.speed"), 1.0f);
}

int32_t SpaceShuttle::getHeroesSlotRequirementLevel(int32_t slots)
{
    const int32_t count = int32_t(plist::getNumElems(shuttleLevels()));
    // Scans from level 0 and needs an exact match. With slots of 1, 1, 2 per level, asking for 2
    // gives level 2, asking for 1 gives level 0, and asking for 3 gives 3, which is one past the
    // last level.
    for (int32_t level = 0; level < count; ++level)
        if (getHeroesCapacity(level) == slots)
            return level;
    return count;
}

bool SpaceShuttle::load(const game_logic::builds::Build* info)
{
    if (!Building::load(info))
        return false;
    // Both loads run before the results are combined, so a failure in the units does not leave the
    // technologies unread.
    const bool units = mUnitProducer->load(*info);
    const bool techs = mTechProducer->load(*info);
    // Set again after the producers have read their records, so the capacities follow the level
    // even when one of them failed.
    updateCapacities();
    return units && techs;
}

void SpaceShuttle::updateLevelParams()
{
    Building::updateLevelParams();
    updateCapacities();
}

void SpaceShuttle::updateCapacities()
{
    mUnitProducer->setCapacity(getUnitsCapacity(mLevel));
    mTechProducer->setCapacity(getTechsCapacity(mLevel));
}

void SpaceShuttle::setUnitProcess(Process* process)
{
    // Null is let through because it detaches the current process; a process of another type would
    // make the cast below invalid.
    if (!ZYR_CHECK(!process || process->getType() == Process::ptProductionUnit))
        return;
    mUnitProducer->setProcess(static_cast<ProductionUnitProcess*>(process));
}

void SpaceShuttle::setTechProcess(Process* process)
{
    if (!ZYR_CHECK(!process || process->getType() == Process::ptProductionTech))
        return;
    mTechProducer->setProcess(static_cast<ProductionTechProcess*>(process));
}
}  // namespace gameAPI
