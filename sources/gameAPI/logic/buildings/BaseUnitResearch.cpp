/*
 * Keeps the levels of the unit types one building researches and runs the single level upgrade it
 * may have in progress. The constructor picks the listed types from the config, load fills in
 * their levels from a record, and updateLevelParams turns level 0 into 1 as the building grows. A
 * timed upgrade goes from startUnitUpgrade through an UpgradeUnitProcess to
 * onUpgradeUnitProcessFinished, which stores the level; an instant upgrade stores it directly.
 * Prices, cards, drones and experience go through the star base, so those paths need mStarBase to
 * be set. mUpgradeUnitProcess is the shared state: most of the upgrade calls first ask whether it
 * is set and not cancelled.
 */
#include "gameAPI/logic/buildings/BaseUnitResearch.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/processes/UpgradeUnitProcess.h"
#include "gameAPI/logic/resources/ResourceWS.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/logic/units/Units.h"
#include "gameAPI/logic/unlocks/ResearchedUnlocks.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"

#include "builds.pb.h"

#include <algorithm>

namespace gameAPI
{
namespace
{
using namespace buildings;
using protocol::NamedUniParam;

// Guards lookups by type; the idle value units::numUnitTypes is one past the end and fails here.
bool validUnitType(int32_t type)
{
    return type >= 0 && type < units::numUnitTypes;
}

bool isGroundResearchType(int32_t type)
{
    return type == btAcademy || type == btMachineShop || type == btHeavyVehicleFactory;
}

// A type the config has levels for; the others are researched nowhere.
bool configuredUnit(int32_t type)
{
    return plist::getNumElems(units::getUnitLevels(type)) > 0;
}

NamedUniParam protoType(int32_t unitType)
{
    return NamedUniParam("type", units::typeToProto(unitType));
}
}  // namespace

bool BaseUnitResearch::isUnitResearchType(int32_t buildingType)
{
    return isGroundResearchType(buildingType) || buildingType == btSpaceAcademy || buildingType == btSpaceMachineShop ||
           buildingType == btSpaceHeavyVehicleFactory;
}

// The static_cast rests on the type test before it: a building of one of these six types has to be
// constructed as a BaseUnitResearch.
BaseUnitResearch* BaseUnitResearch::fromBuilding(Building* building)
{
    return building && isUnitResearchType(building->getBuildingType()) ? static_cast<BaseUnitResearch*>(building)
                                                                       : nullptr;
}

const BaseUnitResearch* BaseUnitResearch::fromBuilding(const Building* building)
{
    // The const is cast away only to share the lookup; the return type puts it back.
    return fromBuilding(const_cast<Building*>(building));
}

// The -1 for an unknown or unconfigured type is below every real level, so range checks against
// this maximum refuse all levels of such a type.
int32_t BaseUnitResearch::getUnitTypeMaxLevel(int32_t unitType)
{
    return validUnitType(unitType) && configuredUnit(unitType) ? units::getUnitMaxLevel(unitType) : -1;
}

BaseUnitResearch::BaseUnitResearch(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace)
    : Building(type, uid, starBase, isSpace)
{
    // Runs in type order, so mUnits is ordered by type whatever order a record uses later. Every
    // listed type starts at level 0.
    for (int32_t unitType = 0; unitType < units::numUnitTypes; ++unitType)
    {
        if (!configuredUnit(unitType) || researcherOf(unitType, 0) != mType)
            continue;
        // The list has kMaxUnits (8) places. A ninth matching type is reported once and ends the
        // loop, so the later types are left out too.
        if (!ZYR_CHECK_TEXT(mUnits.canAdd(), "mUnits.canAdd()"))
            break;
        mUnits.pushBack({unitType, 0});
    }
    // Limits the unlock research to units listed here. The lambda keeps a raw this, which holds
    // because the researcher is owned by the building and is reset in its destructor.
    mUnlockResearcher = std::make_unique<UnlockResearcher>(this, [this](int32_t researchType, int32_t target) {
        return researchType == researchedUnlocks::tUnit && findUnit(target) != nullptr;
    });
}

BaseUnitResearch::~BaseUnitResearch()
{
    // The process is held by a raw pointer, so it has to be released by hand.
    Process::destroy(mUpgradeUnitProcess);
    mUnlockResearcher.reset();
}

int32_t BaseUnitResearch::researcherOf(int32_t unitType, int32_t level) const
{
    // On a space building the level argument plays no part: the same researcher is answered for
    // all levels of a type. On the ground the researcher may differ from level to level.
    if (mIsSpace)
        return ResearchedUnlocks::getResearcherType(researchedUnlocks::tUnit, unitType, getUnitTypeMaxLevel(unitType));
    return units::getUnitResearcher(unitType, level);
}

BaseUnitResearch::UnitEntry* BaseUnitResearch::findUnit(int32_t unitType)
{
    for (UnitEntry& entry : mUnits)
        if (entry.type == unitType)
            return &entry;
    return nullptr;
}

const BaseUnitResearch::UnitEntry* BaseUnitResearch::findUnit(int32_t unitType) const
{
    return const_cast<BaseUnitResearch*>(this)->findUnit(unitType);
}

bool BaseUnitResearch::hasDrone() const
{
    // A running unit upgrade settles the answer alone: if its process needs no drone the result is
    // false, even while the building's own upgrade has one. A cancelled process no longer counts.
    if (isUnitUpgrading())
        return mUpgradeUnitProcess->needsDrone();
    if (mUnlockResearcher->hasDrone())
        return true;
    return Building::hasDrone();
}

int32_t BaseUnitResearch::droneUID() const
{
    if (isUnitUpgrading())
        return mUpgradeUnitProcess->getDroneUID();
    if (mUnlockResearcher->hasDrone())
        return mUnlockResearcher->droneUID();
    return Building::droneUID();
}

bool BaseUnitResearch::load(const game_logic::builds::Build* info)
{
    if (!Building::load(info))
        return false;
    bool result = true;
    for (const game_logic::units::UnitLevel& entry : info->unit_levels())
    {
        // The record numbers types from 1, so 1 becomes type 0, and a record value of 0 becomes -1
        // and is refused below.
        const int32_t type = int32_t(entry.type()) - 1;
        const int32_t maxLevel = getUnitTypeMaxLevel(type);
        // The comparison is unsigned so that a huge recorded level cannot turn negative and slip
        // under the maximum. With a maximum of 3, level 3 is kept and level 4 becomes -1.
        const int32_t level = maxLevel >= 0 && entry.level() <= uint32_t(maxLevel) ? int32_t(entry.level()) : -1;
        // A type of 10 or more cannot come from the record's enumeration; it ends the load all the same.
        UnitEntry* unit = nullptr;
        // The researcher is asked for the recorded level, not for level 0, since the list was
        // built from level 0 alone. A type outside the range skips this report but still ends at
        // the warning below.
        if (type >= 0 && type < units::numUnitTypes &&
            ZYR_CHECK_TEXT(level >= 0 && researcherOf(type, level) == mType, "res"))
        {
            unit = findUnit(type);
            ZYR_CHECK_TEXT(unit, "setupRes");
        }
        if (!unit)
        {
            ZYR_LOG_WARNING("BaseUnitResearch: the profile's building %u has a unit level (type %u, level %u) it "
                            "does not research; the rest of its levels are not read\n",
                            info->uid(), uint32_t(entry.type()), entry.level());
            result = false;
            break;
        }
        unit->level = level;
    }
    // The running upgrade is read only after all levels were accepted, because it continues from
    // the listed level: a marine at level 1 gets a process to level 2.
    if (result && info->has_research_unit_process() && mStarBase && mStarBase->getMode() == StarBase::modeOwn &&
        !mStarBase->isSpaceBase())
    {
        // Stays in a local until its load succeeds, so a failed process is destroyed here and the
        // member never points to it.
        auto* process = static_cast<UpgradeUnitProcess*>(Process::create(Process::ptUpgradeUnit, mStarBase, this));
        if (!process || !process->load(info->research_unit_process()))
        {
            ZYR_REPORT("res");
            Process::destroy(process);
            result = false;
        }
        else
        {
            mUpgradeUnitProcess = process;
        }
    }
    // The unlock load stands on the left of && on purpose: the other way round, a bad unit level
    // would skip it.
    return mUnlockResearcher->load(*info) && result;
}

void BaseUnitResearch::updateLevelParams()
{
    Building::updateLevelParams();
    // Touches only entries not yet usable, so loaded levels survive. If the raider needs building
    // level 1 and the marine level 2, a level 1 building raises the raider to 1 and leaves the
    // marine at 0.
    for (UnitEntry& entry : mUnits)
        if (entry.level <= 0 && mLevel >= units::getUnitResearcherLevel(entry.type, 0))
            entry.level = 1;
}

void BaseUnitResearch::onProcessFinished(Process* process)
{
    // Only unlock research is handled here; a finished level upgrade arrives through
    // onUpgradeUnitProcessFinished.
    if (process && process->getType() == Process::ptUnlockResearch)
        mUnlockResearcher->onResearchUnlockProcessFinished(process);
}

bool BaseUnitResearch::isUnitAvailable(int32_t unitType) const
{
    const UnitEntry* unit = findUnit(unitType);
    // The check only reports; the null case is still handled by the return.
    ZYR_CHECK_TEXT(unit, "!\"Unknown unit type!\"");
    return unit && unit->level > 0;
}

int32_t BaseUnitResearch::getUnitLevel(int32_t unitType) const
{
    const UnitEntry* unit = findUnit(unitType);
    ZYR_CHECK_TEXT(unit, "!\"Unknown unit type!\"");
    return unit ? unit->level : -1;
}

int32_t BaseUnitResearch::listedLevel(int32_t unitType) const
{
    const UnitEntry* unit = findUnit(unitType);
    return unit ? unit->level : -1;
}

bool BaseUnitResearch::isUnitUpgradeAvailable(int32_t unitType) const
{
    const UnitEntry* unit = findUnit(unitType);
    // Unlisted types are refused silently here, which lets canUnitUpgrade be asked about any type
    // without a report.
    if (!unit || unit->level < 0)
        return false;
    // The requirement is looked up by the level the unit has now, not the one it is going to. A
    // raider at level 1 whose entry asks for building level 2 is refused in a level 1 academy.
    return mLevel >= units::getUnitResearcherLevel(unitType, unit->level) &&
           unit->level < getUnitTypeMaxLevel(unitType);
}

bool BaseUnitResearch::hasCards(int32_t unitType, int32_t level) const
{
    // A cost of zero or less means no cards are needed, and the stock is not asked. mStarBase is
    // used unchecked, so callers test it first.
    const int32_t cards = mStarBase->getUnitResearchCostCards(unitType, level);
    return cards <= 0 || mStarBase->getResourcesWS().getCount(ResourceWS::getCardTypeForUnit(unitType)) >= cards;
}

bool BaseUnitResearch::canUnitUpgrade(int32_t unitType) const
{
    if (!mStarBase || isUnitUpgrading() || !isUnitUpgradeAvailable(unitType))
        return false;
    // The type is known to be listed after the test above, so this lookup reports nothing.
    const int32_t level = getUnitLevel(unitType);
    if (!mStarBase->canSpendResource(units::getUnitResearchResouceType(unitType, level),
                                     mStarBase->getUnitResearchCost(unitType, level)))
        return false;
    if (!hasCards(unitType, level))
        return false;
    return mStarBase->getDronesOfKind(mIsSpace).hasFreeDrones(false);
}

bool BaseUnitResearch::canAnyUnitUpgrade() const
{
    for (const UnitEntry& entry : mUnits)
        if (canUnitUpgrade(entry.type))
            return true;
    return false;
}

bool BaseUnitResearch::startUnitUpgrade(int32_t unitType)
{
    const Hold hold(*this);
    // Tests the pointer rather than isUnitUpgrading: storing a new process over any old one would
    // lose the only owning reference.
    if (!ZYR_CHECK_TEXT(!mUpgradeUnitProcess, "!mUpgradeUnitProcess"))
        return false;
    if (!ZYR_CHECK_TEXT(validUnitType(unitType) && canUnitUpgrade(unitType), "unitType < numUnitTypes && can"))
        return false;
    if (!mStarBase->getDronesOfKind(mIsSpace).hasFreeDrones(false))
        return false;
    auto* process = static_cast<UpgradeUnitProcess*>(mStarBase->createProcess(Process::ptUpgradeUnit, this));
    if (!ZYR_CHECK_TEXT(process, "mUpgradeUnitProcess"))
        return false;
    const int32_t level = getUnitLevel(unitType);
    // A failed start destroys the process before the member is set and before anything is paid or
    // sent.
    if (!process->start(unitType, level + 1))
    {
        Process::destroy(process);
        return false;
    }
    // From here on the building counts as upgrading, also for code that runs while the payment
    // below is made.
    mUpgradeUnitProcess = process;
    protocol::sendStarBaseAction(protocol::sbaUnitResearchStart, {protoType(unitType)});
    // The price belongs to the current level, which stays in the list until the process finishes.
    mStarBase->addResource(units::getUnitResearchResouceType(unitType, level),
                           -mStarBase->getUnitResearchCost(unitType, level), false);
    const int32_t cards = mStarBase->getUnitResearchCostCards(unitType, level);
    if (cards > 0)
        mStarBase->spendResourceWS(ResourceWS::getCardTypeForUnit(unitType), cards);
    if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
        handler->onUnitUpgradeStarted(mUID, unitType);
    return true;
}

bool BaseUnitResearch::cancelUnitUpgrade()
{
    const Hold hold(*this);
    if (!ZYR_CHECK_TEXT(isUnitUpgrading(), "isUnitUpgrading()"))
        return false;
    // Type and level are read first, because the member is cleared once the cancel succeeds.
    const int32_t unitType = mUpgradeUnitProcess->getUnitType();
    const int32_t level = getUnitLevel(unitType);
    if (!mUpgradeUnitProcess->cancel())
        return false;
    // The cancelled process ends at the star base's next update.
    mUpgradeUnitProcess = nullptr;
    protocol::sendStarBaseAction(protocol::sbaUnitResearchCancel, {protoType(unitType)});
    const int32_t cost = mStarBase->getUnitResearchCost(unitType, level);
    // The product is taken in 64 bits so that a large cost times the percentage cannot overflow. A
    // cost of 201 at 50 percent gives 10050 / 100 = 100, the fraction dropped. The cost is asked
    // anew, so the refund follows the price as it is now.
    const int32_t back = int32_t(int64_t(cost) * resources::getCancelResourceRestorePercent() / 100);
    if (back > 0)
        mStarBase->addResource(units::getUnitResearchResouceType(unitType, level), back, false);
    // Cards come back in full; the restore percentage applies to the resource only.
    const int32_t cards = mStarBase->getUnitResearchCostCards(unitType, level);
    if (cards > 0)
        mStarBase->addResourceWS(ResourceWS::getCardTypeForUnit(unitType), cards);
    return true;
}

bool BaseUnitResearch::isUnitUpgrading() const
{
    return mUpgradeUnitProcess && !mUpgradeUnitProcess->isCancelled();
}

int32_t BaseUnitResearch::getUpgradingUnitType() const
{
    return isUnitUpgrading() ? mUpgradeUnitProcess->getUnitType() : int32_t(units::numUnitTypes);
}

bool BaseUnitResearch::canFinishUnitUpgrade() const
{
    return isUnitUpgrading() && canFinishProcess(mUpgradeUnitProcess);
}

int32_t BaseUnitResearch::getNumCrystalsForFinishUnitUpgrade() const
{
    return isUnitUpgrading() ? getNumCrystalsForFinishProcess(mUpgradeUnitProcess) : -1;
}

bool BaseUnitResearch::finishUnitUpgrade()
{
    const Hold hold(*this);
    // Taken before the finish, which clears the member. When idle this is numUnitTypes, but the
    // next test returns before it is used.
    const int32_t unitType = getUpgradingUnitType();
    if (!canFinishUnitUpgrade())
        return false;
    // The price depends on the process, so it must be read while the process still exists.
    const int32_t price = mUpgradeUnitProcess->getNumCrystalsForFinish();
    // The finish ends the upgrade through onUpgradeUnitProcessFinished and
    // destroys the process.
    if (!mUpgradeUnitProcess->finishNow())
        return false;
    if (price > 0)
        mStarBase->addCrystals(-price, "finish unit upgrade");
    protocol::sendStarBaseAction(protocol::sbaUnitResearchFinishNow, {protoType(unitType)});
    return true;
}

bool BaseUnitResearch::finishUnitUpgradeByOffer()
{
    return isUnitUpgrading() && mUpgradeUnitProcess->finishNow();
}

int32_t BaseUnitResearch::getNumCrystalsForUpgradeUnitInstantly(int32_t unitType) const
{
    if (!ZYR_CHECK_TEXT(validUnitType(unitType), "unitType < units::numUnitTypes") || !mStarBase)
        return 0;
    // Uses the lookup without a report, so an unlisted type is priced with level -1.
    const int32_t level = listedLevel(unitType);
    int32_t crystals = resources::getCrystalsForTime(std::max(mStarBase->getUnitResearchTime(unitType, level), 0));
    const int32_t resource = units::getUnitResearchResouceType(unitType, level);
    const int32_t cost = mStarBase->getUnitResearchCost(unitType, level);
    const int32_t held = mStarBase->getResource(resource);
    // Only the missing part is bought. With 101 held of 201, the 100 short are converted and added
    // to the crystals for the time; a negative stock counts as 0 and does not raise the price.
    if (held < cost)
        crystals += resources::getCrystalsForResources(resource, cost - std::max(held, 0));
    return crystals;
}

bool BaseUnitResearch::canUpgradeUnitInstantly(int32_t unitType) const
{
    if (!mStarBase || isUnitUpgrading())
        return false;
    if (!ZYR_CHECK_TEXT(validUnitType(unitType), "unitType < units::numUnitTypes"))
        return false;
    // Looks at cards and crystals but not at the list or the maximum level; upgradeUnitInstantly
    // tests those itself.
    if (!hasCards(unitType, listedLevel(unitType)))
        return false;
    return mStarBase->hasCrystals(getNumCrystalsForUpgradeUnitInstantly(unitType));
}

bool BaseUnitResearch::upgradeUnitInstantly(int32_t unitType)
{
    const Hold hold(*this);
    if (!ZYR_CHECK_TEXT(canUpgradeUnitInstantly(unitType), "can"))
        return false;
    const int32_t level = listedLevel(unitType);
    // The level must be one the list can take before anything is paid for it.
    if (!ZYR_CHECK_TEXT(level >= 0 && level + 1 <= getUnitTypeMaxLevel(unitType), "level >= 0 && level <= maxLevel"))
        return false;
    // Must be computed before the resource is spent: a smaller stock would look like a larger
    // shortfall and raise the price.
    const int32_t price = getNumCrystalsForUpgradeUnitInstantly(unitType);
    const int32_t resource = units::getUnitResearchResouceType(unitType, level);
    // Takes what is there up to the cost, for example 101 of 201; the crystals cover the rest.
    const int32_t spend = std::min(mStarBase->getResource(resource), mStarBase->getUnitResearchCost(unitType, level));
    if (spend > 0)
        mStarBase->addResource(resource, -spend, false);
    if (price > 0)
        mStarBase->addCrystals(-price, "unit upgrade instantly");
    const int32_t cards = mStarBase->getUnitResearchCostCards(unitType, level);
    if (cards > 0)
        mStarBase->spendResourceWS(ResourceWS::getCardTypeForUnit(unitType), cards);
    const int32_t seconds = mStarBase->getUnitResearchTime(unitType, level);
    // The level test above already proved the type listed and the new level within the maximum.
    if (!setUnitLevel(unitType, level + 1))
        return false;
    mStarBase->addExpForSeconds(seconds);
    protocol::sendStarBaseAction(protocol::sbaUnitResearchInstantly,
                                 {protoType(unitType), NamedUniParam("crystals", price)});
    mStarBase->getQuests().onAction(Quest::atUnitResearch);
    return true;
}

float BaseUnitResearch::getUnitUpgradeRemainedTime() const
{
    if (!ZYR_CHECK_TEXT(mUpgradeUnitProcess, "mUpgradeUnitProcess"))
        return -1;
    return mUpgradeUnitProcess->getRemainedTime();
}

int32_t BaseUnitResearch::getUnitUpgradePercent() const
{
    if (!ZYR_CHECK_TEXT(mUpgradeUnitProcess, "mUpgradeUnitProcess"))
        return -1;
    // At least 1, so that a duration of 0 does not divide by zero. With 60 s in all and 45 s left,
    // 15 * 100 / 60 gives 25.
    const int32_t duration = std::max(mUpgradeUnitProcess->getDuration(), 1);
    const float elapsed = float(mUpgradeUnitProcess->getDuration()) - mUpgradeUnitProcess->getRemainedTime();
    return std::clamp(int32_t(elapsed * 100.0f / float(duration)), 0, 100);
}

int32_t BaseUnitResearch::getUnitCurrentLevel(int32_t unitType, const StarBase* starBase)
{
    if (!ZYR_CHECK_TEXT(starBase, "starBase"))
        return 0;
    if (!validUnitType(unitType) || !configuredUnit(unitType))
        return 0;
    const int32_t researcher = units::getUnitResearcher(unitType, 0);
    // Only ground research buildings may pass, which is also what makes the static_cast at the end
    // valid.
    if (!ZYR_CHECK_TEXT(isGroundResearchType(researcher), "researcherIsValid"))
        return -1;
    // Index 0 decides; further buildings of the same type are not consulted.
    const Building* building =
        starBase->getBuildingsCount(researcher) > 0 ? starBase->getBuildingOfType(researcher, 0) : nullptr;
    if (!building)
        return unitType == units::utMarine ? 1 : 0;
    return static_cast<const BaseUnitResearch*>(building)->getUnitLevel(unitType);
}

bool BaseUnitResearch::setUnitLevel(int32_t unitType, int32_t level)
{
    if (!ZYR_CHECK_TEXT(level >= 0 && level <= getUnitTypeMaxLevel(unitType), "level >= 0 && level <= maxLevel"))
        return false;
    UnitEntry* unit = findUnit(unitType);
    if (!ZYR_CHECK_TEXT(unit, "!\"Unknown unit type!\""))
        return false;
    // The new level may be lower than the old one; only the range is enforced.
    unit->level = level;
    return true;
}

bool BaseUnitResearch::setUnitLevelByOffer(int32_t unitType, int32_t level)
{
    const Hold hold(*this);
    if (!setUnitLevel(unitType, level))
        return false;
    if (mStarBase)
        mStarBase->getQuests().onAction(Quest::atUnitResearch);
    return true;
}

bool BaseUnitResearch::onUpgradeUnitProcessFinished(Process* process)
{
    const Hold hold(*this);
    if (!ZYR_CHECK_TEXT(process && process == mUpgradeUnitProcess,
                        "upgradeUnitProcess && mUpgradeUnitProcess == upgradeUnitProcess"))
        return false;
    // Everything needed from the process is copied before the member is cleared. The process
    // itself is not destroyed here.
    const int32_t unitType = mUpgradeUnitProcess->getUnitType();
    const int32_t level = mUpgradeUnitProcess->getLevel();
    const int32_t duration = mUpgradeUnitProcess->getDuration();
    mUpgradeUnitProcess = nullptr;
    if (!mStarBase)
        return false;
    bool done = false;
    // The building's own type decides, not the kind of base: a space academy standing on a ground
    // base still records an unlock and leaves its list unchanged.
    if (isGroundResearchType(mType))
        done = setUnitLevel(unitType, level);
    else if (isUnitResearchType(mType))
        done = mStarBase->getResearchedUnlocks().setLevel(researchedUnlocks::tUnit, unitType, level);
    // Experience and quest progress are given only when the level was really stored.
    if (done)
    {
        mStarBase->addExpForSeconds(duration);
        mStarBase->getQuests().onAction(Quest::atUnitResearch);
    }
    return done;
}
}  // namespace gameAPI
