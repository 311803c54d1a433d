// The star base's star ports, command centre and reinforcements: ship and
// production prices and times, the star-port lookups and the operations on
// every star port.

#include "gameAPI/logic/StarBase/StarBase.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "gameAPI/logic/buildings/BaseUnitResearch.h"
#include "gameAPI/logic/buildings/CommandCenter.h"
#include "gameAPI/logic/buildings/CorporateHQ.h"
#include "gameAPI/logic/buildings/StarPort.h"
#include "gameAPI/logic/processes/ProductionProcess.h"
#include "gameAPI/logic/units/Units.h"
#include "gameAPI/protocol/protocol.h"
#include "tools/game_tools/GameTools.h"

#include "profile_data.pb.h"

#include <algorithm>
#include <limits>

namespace gameAPI
{
namespace
{
constexpr uint32_t kConfigStarPortShip = 10;

// Accepts levels from 0 up to and including the maximum. Another level is reported and gives
// false, which the price and time methods turn into -1 before they touch the config.
bool validShipLevel(int32_t level)
{
    return ZYR_CHECK_TEXT(level >= 0 && level <= StarPort::getShipMaxLevel(),
                          "level >= 0 && level <= StarPort::getInfo_shipMaxLevel()");
}

// The level becomes an unsigned index, so validShipLevel() has to pass first: a level of -1 would
// turn into 4294967295.
plist::Elem shipEntry(int32_t level)
{
    return plist::getElemByIndex(plist::getElem(plist::Elem(config::getConfig(kConfigStarPortShip)), "star_port_ship"),
                                 uint32_t(level));
}
}  // namespace

// Gives -1 for a level out of range and takes a missing price as 0. The discount depends on the
// number of drones, so the same level can cost less as drones are added.
int32_t StarBase::getStarPortShipUpgradeCost(int32_t level) const
{
    if (!validShipLevel(level))
        return -1;
    const int32_t cost = plist::getInt(plist::getElem(shipEntry(level), "cost"), 0);
    // The drones of the base in view, ground or space; antimatter prices take no discount.
    if (StarPort::getShipUpgradeResourceType(level) == resources::antimatter)
        return cost;
    return reduceByPercent(cost, getDroneBuildingUpgradeCostBonus(getDrones().getDronsCount()));
}

// The config holds the time as text, which is parsed to seconds before the reductions. A bad level
// gives -1, so callers must not take the result as a duration unchecked.
int32_t StarBase::getStarPortShipUpgradeTime(int32_t level) const
{
    if (!validShipLevel(level))
        return -1;
    const int32_t seconds =
        int32_t(game_tools::parseConfigTimeStr(plist::getString(plist::getElem(shipEntry(level), "build_time"), "")));
    int32_t reduced = reduceByPercent(seconds, getDroneBuildingUpgradeTimeBonus(getDrones().getDronsCount()));
    // Changes `reduced` in place. It runs after the drone reduction, so the VIP bonus works on the
    // time already shortened and not on the configured one.
    mVip.getAbilityBonus(reduced, Vip::atNonBattleBuildSpeedup);
    return reduced;
}

namespace
{
// A time scaled by a coefficient, truncated to whole seconds and held within
// the int range: a script's time, or a coefficient from the configs, may
// take it past either end; not a number is 0.
int32_t wholeSeconds(double seconds)
{
    // Not a number is the one value unequal to itself. It has to be caught first: both range tests
    // below are false for it, and converting it to an integer is undefined.
    if (!(seconds == seconds))
        return 0;
    if (seconds >= 2147483647.0)
        return INT32_MAX;
    if (seconds <= -2147483648.0)
        return INT32_MIN;
    // The range tests above make this conversion defined. It drops the fraction towards zero, so
    // 12.9 gives 12 and -12.9 gives -12.
    return int32_t(seconds);
}
}  // namespace

// Only the first command centre in the list counts, through its level. Without one the coefficient
// is 1, which leaves a time unchanged whether it is multiplied or divided.
float StarBase::getCommandCenterSpeedCoef() const
{
    const Building* center =
        mBuildings[buildings::btCommandCenter].empty() ? nullptr : mBuildings[buildings::btCommandCenter][0];
    return center ? CommandCenter::getProductionSpeedCoef(center->getLevel()) : 1.0f;
}

// Adds up what each advisor gives beyond 1 instead of multiplying the two: modifiers of 1.5 and
// 1.25 give 0.75. A modifier of 1 adds nothing.
double StarBase::getAdvisorsProductionExcess() const
{
    return (mPremiumAdvisor.getUnitsBuildTimeModifier() - 1.0) + (mSpecialAdvisor.getUnitsBuildTimeModifier() - 1.0);
}

// The speeds form one divisor. A centre coefficient of 1.5 and an advisor excess of 0.5 make 2; an
// active boost of 50 percent multiplies that to 3, so a unit of 3000 seconds takes 1000.
int32_t StarBase::getUnitProductionTime(int32_t unitType, int32_t level) const
{
    double timeCoef = double(getCommandCenterSpeedCoef()) + getAdvisorsProductionExcess();
    // Modifiers below 1 can pull the sum down to 0 or less: a coefficient of 1 with two modifiers
    // of 0.5 gives 0. The divisor then falls back to 1, as the division would otherwise give an
    // infinite or negative time.
    if (!ZYR_CHECK_TEXT(timeCoef > 0, "timeCoef > 0"))
        timeCoef = 1.0;
    if (const MiniBoost* boost = mMiniBoosts.findActiveBoost({MiniBoost::mbpUnitRecreation, -1}))
        timeCoef *= 1.0 + boost->getValue() / 100.0;
    return wholeSeconds(double(units::getUnitProductionTime(unitType, level)) / timeCoef);
}

// Multiplies by the centre's coefficient, so the time grows: 500 seconds at a coefficient of 2
// become 1000. While the player's force-unit counter is above 0 the result is 0 whatever the time.
int32_t StarBase::applyProductionSpeedUp(int32_t seconds) const
{
    if (mPlayerInfo.getForceUnitCounter() > 0)
        return 0;
    return wholeSeconds(float(seconds) * getCommandCenterSpeedCoef());
}

// Scales the shortened time back up by the centre's coefficient. In the case of 3000 seconds with
// a coefficient of 1.5, an excess of 0.5 and no boost, production takes 1500 seconds and this
// returns 2250.
int32_t StarBase::getUnitProductionTimeForCrystalsCost(int32_t unitType, int32_t level) const
{
    return applyProductionSpeedUp(getUnitProductionTime(unitType, level));
}

// Works the opposite way to applyProductionSpeedUp(): 1000 seconds at a coefficient of 2 become
// 500.
int32_t StarBase::convertToUnitsProductionTimeWithCommandCenter(int32_t seconds) const
{
    return wholeSeconds(float(seconds) / getCommandCenterSpeedCoef());
}

int32_t StarBase::getStarportsCount() const
{
    return int32_t(mBuildings[buildings::btStarPort].size());
}

StarPort* StarBase::getStarportAtIndex(int32_t index) const
{
    // A copy is sorted, so the base's own list keeps its order. Sorting by UID ties an index to
    // the set of ports and not to their place in the list: with UIDs 30, 10 and 20, index 0 is
    // port 10.
    std::vector<Building*> ports = mBuildings[buildings::btStarPort];
    if (index < 0 || index >= int32_t(ports.size()))
        return nullptr;
    std::sort(ports.begin(), ports.end(),
              [](const Building* a, const Building* b) { return a->getUID() < b->getUID(); });
    return static_cast<StarPort*>(ports[uint32_t(index)]);
}

// Returns the first one in the list, or null when the base has none, so callers must test the
// result.
CorporateHQ* StarBase::getCorporateHQ() const
{
    const std::vector<Building*>& list = mBuildings[buildings::btCorporateHQ];
    return list.empty() ? nullptr : static_cast<CorporateHQ*>(list[0]);
}

bool StarBase::hasMercenariesBuildings() const
{
    using namespace buildings;
    for (int32_t type : {btAtomicCavalry, btShellSquadron, btTechForceZeta, btHelicopterPlatform})
        if (!mBuildings[type].empty())
            return true;
    return false;
}

void StarBase::finishStarPortProcessesNow()
{
    // A finish may tell the scripts, who may change the list: a copy is walked.
    const std::vector<Building*> ports = mBuildings[buildings::btStarPort];
    for (Building* port : ports)
        if (isLiveBuilding(port, port->getUID()))
            static_cast<StarPort*>(port)->finishMercenariesProcessNow();
}

// Walks the list itself, not a copy, so recalcCapacity() must not add or remove star ports.
void StarBase::updateStarPortsCapacity()
{
    for (Building* port : mBuildings[buildings::btStarPort])
        static_cast<StarPort*>(port)->recalcCapacity();
}

bool StarBase::removeReinforcementsFromStarport(uint32_t starPortUID, int32_t unitType, int32_t count)
{
    // A bad unit type or a negative count is reported, while a count of 0 is refused silently. No
    // action is sent in either case.
    if (!ZYR_CHECK_TEXT(unitType >= 0 && unitType < units::numUnitTypes && count >= 0,
                        "unitType < numUnitTypes && count >= 0") ||
        count == 0)
        return false;
    Building* building = getBuildingByUID(starPortUID);
    // The type is compared before the cast, so the UID of another kind of building gives null and
    // is reported just like an unknown one.
    StarPort* starport =
        building && building->getBuildingType() == buildings::btStarPort ? static_cast<StarPort*>(building) : nullptr;
    if (!ZYR_CHECK(starport))
        return false;
    // The store is changed first. The action is sent whatever the store answered, and only the
    // return value tells the caller whether the units were removed.
    const bool removed = starport->getUnitProducer().removeFromStore(unitType, count);
    protocol::sendStarBaseAction(protocol::sbaRemoveReinforcementsFromStarport,
                                 {protocol::NamedUniParam("star_port_id", int32_t(starPortUID)),
                                  protocol::NamedUniParam("unit_type", units::typeToProto(unitType)),
                                  protocol::NamedUniParam("count", count)});
    return removed;
}

void StarBase::loadStarPortsAndReinforcements(const game_logic::profile_data::ProfileData& profile)
{
    // Production belongs to the own base alone. The reinforcements further down are loaded in any
    // mode, provided the base has a corporate HQ.
    if (mMode == modeOwn)
    {
        // All ports get their production times recalculated before the process of the recorded
        // port is started.
        for (Building* port : mBuildings[buildings::btStarPort])
            static_cast<StarPort*>(port)->getUnitProducer().recalcProductionTime();
        if (profile.star_base().has_star_port_uid())
        {
            Building* starPortBuilding = getBuildingByUID(profile.star_base().star_port_uid());
            if (ZYR_CHECK_TEXT(starPortBuilding && starPortBuilding->getBuildingType() == buildings::btStarPort,
                               "starPortBuilding && starPortBuilding->getBuildingType() == Building::btStarPort"))
                if (ProductionUnitProcess* process =
                        static_cast<StarPort*>(starPortBuilding)->getUnitProducer().getProcess())
                    process->startProduction();
        }
    }
    // Levels and counts are unsigned in the profile, so they are capped before the cast:
    // 3000000000 becomes 2147483647 and not a negative number.
    if (CorporateHQ* hq = getCorporateHQ())
        for (const game_logic::units::UnitAttack& record : profile.corporate_hq_units())
            hq->addReinforcement(units::typeFromProto(record.type()),
                                 int32_t(std::min<uint32_t>(record.level(), INT32_MAX)),
                                 int32_t(std::min<uint32_t>(record.count(), INT32_MAX)));
}

// The call goes to the process class and not to a port of this base, so the turn is not kept in
// the base's own fields.
void StarBase::releaseStarPortTurn()
{
    ProductionUnitProcess::clearProductionStarPort(nullptr);
}
}  // namespace gameAPI
