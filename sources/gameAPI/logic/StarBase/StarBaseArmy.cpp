// The star base's prices of unit, technology, hero and unlock research and
// of production, and the maximum levels that researched unlocks raise.

#include "gameAPI/logic/StarBase/StarBase.h"
#include "core/Assert.h"
#include "gameAPI/logic/buildings/SpaceShuttle.h"
#include "gameAPI/logic/buildings/TechCenter.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/technology/Techs.h"
#include "gameAPI/logic/units/Units.h"

#include <algorithm>

namespace gameAPI
{
// The table price is cut by the ground drones' cost bonus and by nothing else; VIP abilities act
// on research times, not on prices. Technologies and hero level-ups below go through the same
// drone cost bonus, so a change to that getter moves all three prices at once.
int32_t StarBase::getUnitResearchCost(int32_t unitType, int32_t level) const
{
    return reduceByPercent(units::getUnitResearchCost(unitType, level),
                           groundDroneBonus(getDroneUnitResearchCostBonus));
}

// The price in cards comes straight from the unit table, without the drone cut that the other
// research price gets.
int32_t StarBase::getUnitResearchCostCards(int32_t unitType, int32_t level) const
{
    return units::getUnitResearchCostCards(unitType, level);
}

int32_t StarBase::getUnitResearchTime(int32_t unitType, int32_t level) const
{
    // The drone cut comes first and the VIP speed-up then works on the reduced seconds, in place.
    // Swapping the two steps could change the rounding of the result.
    int32_t seconds = reduceByPercent(int32_t(units::getUnitResearchTime(unitType, level)),
                                      groundDroneBonus(getDroneUnitResearchTimeBonus));
    mVip.getAbilityBonus(seconds, Vip::atUnitUpgradeSpeedup);
    return seconds;
}

// Technologies have no drone bonus of their own here: they use the same getters as units, for the
// price as well as for the time.
int32_t StarBase::getTechResearchCost(int32_t techType, int32_t level) const
{
    return reduceByPercent(techs::getTechResearchCost(techType, level),
                           groundDroneBonus(getDroneUnitResearchCostBonus));
}

int32_t StarBase::getTechResearchCostCards(int32_t techType, int32_t level) const
{
    return techs::getTechResearchCostCards(techType, level);
}

int32_t StarBase::getTechResearchTime(int32_t techType, int32_t level) const
{
    int32_t seconds = reduceByPercent(int32_t(techs::getTechResearchTime(techType, level)),
                                      groundDroneBonus(getDroneUnitResearchTimeBonus));
    mVip.getAbilityBonus(seconds, Vip::atTechUpgradeSpeedup);
    return seconds;
}

int32_t StarBase::getResearchUnlockCost(int32_t type, int32_t target, int32_t level) const
{
    return ResearchedUnlocks::getResearchCost(type, target, level);
}

// Unlock research gets the VIP speed-up only; the drone time bonus is not applied, unlike for
// units, technologies and heroes.
int32_t StarBase::getResearchUnlockTime(int32_t type, int32_t target, int32_t level) const
{
    int32_t seconds = ResearchedUnlocks::getResearchDuration(type, target, level);
    mVip.getAbilityBonus(seconds, Vip::atResearchingSpeedup);
    return seconds;
}

int32_t StarBase::getHeroLevelUpCost(int32_t heroType, int32_t level) const
{
    return reduceByPercent(Hero::getLevelUpBaseCost(heroType, level), groundDroneBonus(getDroneUnitResearchCostBonus));
}

// Follows the order of unit research: base time, drone cut, then the VIP ability, here the one for
// hero upgrades.
int32_t StarBase::getHeroLevelUpTime(int32_t heroType, int32_t level) const
{
    int32_t seconds =
        reduceByPercent(Hero::getLevelUpBaseTime(heroType, level), groundDroneBonus(getDroneUnitResearchTimeBonus));
    mVip.getAbilityBonus(seconds, Vip::atHeroUpgradeSpeedup);
    return seconds;
}

// Outside the tutorial case the table price applies with no drone or VIP cut. A level 2 marine
// costs its table price even during the tutorial.
int32_t StarBase::getUnitProductionCost(int32_t unitType, int32_t level) const
{
    // The tutorial's first marines are free until an energy generator (type 3) stands.
    if (unitType == units::utMarine && level <= 1 && mTutorial.isActive() &&
        mBuildings[buildings::btEnergyGenerator].empty())
        return 0;
    return units::getUnitProductionCost(unitType, level);
}

int32_t StarBase::getTechProductionCost(int32_t techType, int32_t level) const
{
    return techs::getTechProductionCost(techType, level);
}

// The coefficient is a speed, so the table time is divided by it: a building speed of 1.5 plus an
// advisor excess of 0.25 gives 1.75, and 350 seconds become 200. The cast drops any fraction of a
// second.
int32_t StarBase::getTechProductionTime(int32_t techType, int32_t level, bool shuttle) const
{
    double timeCoef = 1.0;
    // Only the first building of the matching kind counts. If it is absent the speed stays 1.0; a
    // shuttle request does not fall back to the tech center.
    if (shuttle && !mBuildings[buildings::btSpaceShuttle].empty())
        timeCoef = SpaceShuttle::getProductionTechSpeedCoef(mBuildings[buildings::btSpaceShuttle][0]->getLevel());
    else if (!shuttle && !mBuildings[buildings::btTechCenter].empty())
        timeCoef = TechCenter::getProductionSpeedCoef(mBuildings[buildings::btTechCenter][0]->getLevel());
    timeCoef += getAdvisorsProductionExcess();
    // Keeps the division below away from a zero or negative speed, which the added advisor excess
    // could otherwise produce.
    if (!ZYR_CHECK_TEXT(timeCoef > 0, "timeCoef > 0"))
        timeCoef = 1.0;
    return int32_t(double(techs::getTechProductionTime(techType, level)) / timeCoef);
}

// A positive force unit counter makes the time zero; otherwise the seconds pass through unchanged.
int32_t StarBase::applyTechProductionSpeedUp(int32_t seconds) const
{
    return mPlayerInfo.getForceUnitCounter() > 0 ? 0 : seconds;
}

int32_t StarBase::getTechProductionTimeForCrystalsCost(int32_t techType, int32_t level, bool shuttle) const
{
    return applyTechProductionSpeedUp(getTechProductionTime(techType, level, shuttle));
}

// A researched level of 0 or less means there is no unlock, so the level allowed without research
// is used. Either way the unit's limit caps the result: a researched 7 with a limit of 5 gives 5.
int32_t StarBase::getUnitMaxLevel(int32_t unitType) const
{
    int32_t level = mResearchedUnlocks.getLevel(researchedUnlocks::tUnit, unitType);
    if (level <= 0)
        level = units::getUnitWithoutResearchMaxLevel(unitType);
    return std::min(level, units::getUnitLevelLimit(unitType));
}

// A researched level replaces the table maximum outright, even when it is lower, and no limit is
// applied afterwards as it is for units.
int32_t StarBase::getTechMaxLevel(int32_t techType) const
{
    const int32_t level = mResearchedUnlocks.getLevel(researchedUnlocks::tTech, techType);
    return level > 0 ? level : techs::getTechMaxLevel(techType);
}

// Chooses as for technologies: the researched grade if it is positive, else the hero's own
// maximum.
int32_t StarBase::getHeroMaxGrade(int32_t heroType) const
{
    const int32_t grade = mResearchedUnlocks.getLevel(researchedUnlocks::tHero, heroType);
    return grade > 0 ? grade : Hero::getMaxGrade(heroType, true);
}
}  // namespace gameAPI
