/*
 * Links the command centre's level to unit production speed and passes hero research to an
 * UnlockResearcher that the building owns. Loading runs the base building first and the researcher
 * second, while drone queries ask the researcher first. When an upgrade ends, the unit producers
 * of the same star base are re-timed.
 */
#include "gameAPI/logic/buildings/CommandCenter.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/SpaceShuttle.h"
#include "gameAPI/logic/buildings/StarPort.h"
#include "gameAPI/logic/processes/Process.h"
#include "gameAPI/logic/unlocks/ResearchedUnlocks.h"

#include "builds.pb.h"

namespace gameAPI
{
namespace
{
constexpr uint32_t kConfigCommandCenter = 29;
}  // namespace

CommandCenter::CommandCenter(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace)
    : Building(type, uid, starBase, isSpace),
      mUnlockResearcher(std::make_unique<UnlockResearcher>(
          this, [](int32_t researchType, int32_t) { return researchType == researchedUnlocks::tHero; }))
{
}

float CommandCenter::getProductionSpeedCoef(int32_t level)
{
    const plist::Elem levels = plist::getElem(plist::Elem(config::getConfig(kConfigCommandCenter)), "command_center");
    // A negative level becomes an empty element, so it fails the same check as a level without an
    // entry and yields 1.
    const plist::Elem params = level >= 0 ? plist::getElemByIndex(levels, uint32_t(level)) : plist::Elem();
    if (!ZYR_CHECK_TEXT(params, "params.isValid()"))
        return 1.0f;
    const plist::Elem speedAttr = plist::getElem(params, "speed");
    if (!ZYR_CHECK_TEXT(speedAttr, "speedAttr.isValid()"))
        return 1.0f;
    return plist::getFloat(speedAttr, 1.0f);
}

bool CommandCenter::load(const game_logic::builds::Build* info)
{
    if (!Building::load(info))
        return false;
    return mUnlockResearcher->load(*info);
}

bool CommandCenter::onUpgradeProcessFinished(Process* upgradeProcess)
{
    StarBase* base = mStarBase;
    if (!Building::onUpgradeProcessFinished(upgradeProcess))
        return false;
    // Re-timing waits until the base class has accepted the end of the upgrade. No star base or a
    // null list skips the loop, and the casts rely on each list holding only the type asked for.
    if (const std::vector<Building*>* ports = base ? base->getBuildingsOfType(buildings::btStarPort) : nullptr)
        for (Building* port : *ports)
            static_cast<StarPort*>(port)->getUnitProducer().recalcProductionTime();
    if (const std::vector<Building*>* shuttles = base ? base->getBuildingsOfType(buildings::btSpaceShuttle) : nullptr)
        for (Building* shuttle : *shuttles)
            static_cast<SpaceShuttle*>(shuttle)->getUnitProducer().recalcProductionTime();
    return true;
}

bool CommandCenter::hasDrone() const
{
    return mUnlockResearcher->hasDrone() || Building::hasDrone();
}

int32_t CommandCenter::droneUID() const
{
    // Uses the same test as hasDrone, so both answers refer to the same drone.
    return mUnlockResearcher->hasDrone() ? mUnlockResearcher->droneUID() : Building::droneUID();
}

void CommandCenter::onProcessFinished(Process* process)
{
    // Process types other than unlock research are ignored here.
    if (process && process->getType() == Process::ptUnlockResearch)
        mUnlockResearcher->onResearchUnlockProcessFinished(process);
}
}  // namespace gameAPI
