/*
 * Keeps the level of each technology that one ground or space building researches, and runs the
 * upgrades that raise those levels. The constructor lists the techs at level 0, load copies in the
 * profile's levels, and updateLevelParams opens a tech once the building is high enough. A timed
 * upgrade lives in mUpgradeTechProcess, one at a time: starting it charges the cost, and its end
 * arrives in onUpgradeTechProcessFinished, which stores the new level. An instant upgrade uses no
 * process and writes the level directly. Costs, times and requirements are looked up by the level
 * a tech has now, not the one it is going to.
 */
#include "gameAPI/logic/buildings/TechCenter.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/processes/UpgradeTechProcess.h"
#include "gameAPI/logic/resources/ResourceWS.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/logic/technology/Techs.h"
#include "gameAPI/logic/unlocks/ResearchedUnlocks.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"

#include "builds.pb.h"

#include <algorithm>
#include <climits>

namespace gameAPI
{
namespace
{
using namespace buildings;
using protocol::NamedUniParam;

constexpr uint32_t kConfigTechFacility = 30;

bool validTechType(int32_t type)
{
    return type >= 0 && type < techs::numTechTypes;
}

// A type the config has levels for; the others are researched nowhere.
bool configuredTech(int32_t type)
{
    return plist::getNumElems(techs::getTechLevels(type)) > 0;
}

NamedUniParam protoType(int32_t techType)
{
    return NamedUniParam("technology_type", techs::typeToProto(techType));
}

// The key of "tech_facility"[level]; invalid, reported, when missing.
plist::Elem facilityKey(int32_t level, const char* key)
{
    const plist::Elem levels = plist::getElem(plist::Elem(config::getConfig(kConfigTechFacility)), "tech_facility");
    // The level is used directly as the index. A negative one must be caught before the cast,
    // since -1 would turn into index 4294967295.
    const plist::Elem params = level >= 0 ? plist::getElemByIndex(levels, uint32_t(level)) : plist::Elem();
    if (!ZYR_CHECK_TEXT(params, "params.isValid()"))
        return plist::Elem();
    const plist::Elem attr = plist::getElem(params, key);
    ZYR_CHECK_TEXT(attr, "speedAttr.isValid()");
    return attr;
}
}  // namespace

// Falls back to a capacity of 1 when the config has no value for the level.
int32_t TechCenter::getCapacity(int32_t level)
{
    return plist::getInt(facilityKey(level, "capacity"), 1);
}

float TechCenter::getProductionSpeedCoef(int32_t level)
{
    return plist::getFloat(facilityKey(level, "speed"), 1.0f);
}

// Returns -1 for a type that is out of range or has no configured levels, so callers can use a
// plain range test to reject it. The range test comes first so that the config is never asked
// about an invalid index.
int32_t TechCenter::getTechTypeMaxLevel(int32_t techType)
{
    return validTechType(techType) && configuredTech(techType) ? techs::getTechMaxLevel(techType) : -1;
}

// Gives null for a null building and for any building of another type, so callers can pass a
// lookup result straight in and test only the outcome.
TechCenter* TechCenter::fromBuilding(Building* building)
{
    const int32_t type = building ? building->getBuildingType() : -1;
    return type == btTechCenter || type == btSpaceTechCenter ? static_cast<TechCenter*>(building) : nullptr;
}

const TechCenter* TechCenter::fromBuilding(const Building* building)
{
    // The cast selects the non-const overload; without it this function would call itself forever.
    return fromBuilding(const_cast<Building*>(building));
}

TechCenter::TechCenter(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace)
    : Building(type, uid, starBase, isSpace)
{
    for (int32_t techType = 0; techType < techs::numTechTypes; ++techType)
    {
        // researcherOf reads mIsSpace, which the Building base has already set by now. The list
        // built here decides what the building can research: findTech fails for anything left out,
        // and load treats such a tech as an error.
        if (!configuredTech(techType) || researcherOf(techType) != mType)
            continue;
        if (!ZYR_CHECK_TEXT(mTechLevels.canAdd(), "mTechLevels.canAdd()"))
            break;
        mTechLevels.pushBack({techType, 0});
    }
    if (mType == btTechCenter)
        mTechProducer = std::make_unique<TechProducer>(this);
    // The callback accepts a target only if it is a tech in this building's list. It captures this
    // and searches the list when called, so the researcher must not outlive the building.
    if (mType == btSpaceTechCenter)
        mUnlockResearcher = std::make_unique<UnlockResearcher>(this, [this](int32_t researchType, int32_t target) {
            return researchType == researchedUnlocks::tTech && findTech(target) != nullptr;
        });
}

TechCenter::~TechCenter()
{
    // The helpers were given a pointer to this building, so they are released here in the body,
    // while the building's own members still exist.
    Process::destroy(mUpgradeTechProcess);
    mUnlockResearcher.reset();
    mTechProducer.reset();
}

// On the ground one building type researches every tech. In space the researcher is looked up per
// tech, using its maximum level, so different techs can belong to different building types.
int32_t TechCenter::researcherOf(int32_t techType) const
{
    if (mIsSpace)
        return ResearchedUnlocks::getResearcherType(researchedUnlocks::tTech, techType, getTechTypeMaxLevel(techType));
    return techs::kTechResearcher;
}

TechCenter::TechEntry* TechCenter::findTech(int32_t techType)
{
    for (TechEntry& entry : mTechLevels)
        if (entry.type == techType)
            return &entry;
    return nullptr;
}

const TechCenter::TechEntry* TechCenter::findTech(int32_t techType) const
{
    return const_cast<TechCenter*>(this)->findTech(techType);
}

// A running upgrade decides the answer alone, even when it needs no drone; only without one are
// the unlock researcher and then the base class asked. droneUID follows the same order, so change
// both together.
bool TechCenter::hasDrone() const
{
    if (isTechUpgrading())
        return mUpgradeTechProcess->needsDrone();
    if (mUnlockResearcher && mUnlockResearcher->hasDrone())
        return true;
    return Building::hasDrone();
}

int32_t TechCenter::droneUID() const
{
    if (isTechUpgrading())
        return mUpgradeTechProcess->getDroneUID();
    if (mUnlockResearcher && mUnlockResearcher->hasDrone())
        return mUnlockResearcher->droneUID();
    return Building::droneUID();
}

bool TechCenter::load(const game_logic::builds::Build* info)
{
    if (!Building::load(info))
        return false;
    bool result = true;
    for (const game_logic::technology::TechnologyLevel& entry : info->technology_levels())
    {
        // Profile types count from 1 and the list from 0, so profile type 1 is tech 0. A profile
        // type of 0 becomes -1 and is skipped without failing the load.
        const int32_t type = int32_t(entry.type()) - 1;
        if (type < 0 || type >= techs::numTechTypes)
            continue;
        const int32_t maxLevel = getTechTypeMaxLevel(type);
        TechEntry* tech = nullptr;
        // The test for maxLevel >= 0 must precede the unsigned comparison: -1 cast to uint32_t is
        // the largest value and would let any level through.
        if (ZYR_CHECK_TEXT(maxLevel >= 0 && entry.level() <= uint32_t(maxLevel) && researcherOf(type) == mType, "res"))
        {
            tech = findTech(type);
            ZYR_CHECK_TEXT(tech, "setupRes");
        }
        if (!tech)
        {
            ZYR_LOG_WARNING("TechCenter: the profile's building %u has a technology level (type %u, level %u) it "
                            "does not research; the rest of its levels are not read\n",
                            info->uid(), uint32_t(entry.type()), entry.level());
            result = false;
            break;
        }
        tech->level = int32_t(entry.level());
    }
    // A saved upgrade is resumed only on the player's own, non-space star base, and only if all
    // levels were read. In other cases the saved process is ignored and the load can still
    // succeed.
    if (result && info->has_research_technology_process() && mStarBase && mStarBase->getMode() == StarBase::modeOwn &&
        !mStarBase->isSpaceBase())
    {
        auto* process = static_cast<UpgradeTechProcess*>(Process::create(Process::ptUpgradeTech, mStarBase, this));
        if (!process || !process->load(info->research_technology_process()))
        {
            ZYR_REPORT("res");
            Process::destroy(process);
            result = false;
        }
        else
        {
            mUpgradeTechProcess = process;
        }
    }
    updateCapacity();
    // load stands left of && so that it runs even when an earlier step failed; swapping the
    // operands would skip it. The capacity is set just before, so the producer has it when it
    // loads.
    if (mTechProducer)
        result = mTechProducer->load(*info) && result;
    if (mUnlockResearcher)
        result = mUnlockResearcher->load(*info) && result;
    return result;
}

void TechCenter::updateCapacity()
{
    if (mTechProducer)
        mTechProducer->setCapacity(getCapacity(mLevel));
}

void TechCenter::updateLevelParams()
{
    Building::updateLevelParams();
    // A tech still at 0 becomes level 1 for free once the building reaches the level required for
    // the step from 0. Techs already at 1 or more are left alone, so repeated calls change
    // nothing.
    for (TechEntry& entry : mTechLevels)
        if (entry.level <= 0 && mLevel >= techs::getTechResearcherLevel(entry.type, 0))
            entry.level = 1;
    updateCapacity();
}

// Handles only finished unlock research. Finished tech upgrades are taken by
// onUpgradeTechProcessFinished.
void TechCenter::onProcessFinished(Process* process)
{
    if (process && process->getType() == Process::ptUnlockResearch && mUnlockResearcher)
        mUnlockResearcher->onResearchUnlockProcessFinished(process);
}

bool TechCenter::isTechAvailable(int32_t techType) const
{
    const TechEntry* tech = findTech(techType);
    ZYR_CHECK_TEXT(tech, "!\"Unknown tech type!\"");
    return tech && tech->level > 0;
}

// Reports a tech that is not in the list and returns -1 for it. listedLevel gives the same result
// silently, for callers that handle a missing tech themselves.
int32_t TechCenter::getTechLevel(int32_t techType) const
{
    const TechEntry* tech = findTech(techType);
    ZYR_CHECK_TEXT(tech, "!\"Unknown tech type!\"");
    return tech ? tech->level : -1;
}

int32_t TechCenter::listedLevel(int32_t techType) const
{
    const TechEntry* tech = findTech(techType);
    return tech ? tech->level : -1;
}

bool TechCenter::isTechUpgradeAvailable(int32_t techType) const
{
    const TechEntry* tech = findTech(techType);
    if (!tech || tech->level < 0)
        return false;
    // The building requirement is read at the tech's current level: going from 3 to 4 checks the
    // entry for 3. A tech already at its maximum is refused.
    return mLevel >= techs::getTechResearcherLevel(techType, tech->level) &&
           tech->level < getTechTypeMaxLevel(techType);
}

// A card cost of zero or less means no cards are needed. mStarBase is used without a test, so
// callers check it first.
bool TechCenter::hasCards(int32_t techType, int32_t level) const
{
    const int32_t cards = mStarBase->getTechResearchCostCards(techType, level);
    return cards <= 0 || mStarBase->getResourcesWS().getCount(ResourceWS::getCardTypeForTech(techType)) >= cards;
}

bool TechCenter::canTechUpgrade(int32_t techType) const
{
    // This test guards the rest: it ensures a star base to query and a listed tech, so the level
    // read below is at least 0 and valid for the cost lookups.
    if (!mStarBase || isTechUpgrading() || !isTechUpgradeAvailable(techType))
        return false;
    const int32_t level = listedLevel(techType);
    if (!mStarBase->canSpendResource(techs::getTechResearchResouceType(techType, level),
                                     mStarBase->getTechResearchCost(techType, level)))
        return false;
    if (!hasCards(techType, level))
        return false;
    return mStarBase->getDronesOfKind(mIsSpace).hasFreeDrones(false);
}

bool TechCenter::canAnyTechUpgrade() const
{
    for (const TechEntry& entry : mTechLevels)
        if (canTechUpgrade(entry.type))
            return true;
    return false;
}

bool TechCenter::startTechUpgrade(int32_t techType)
{
    const Hold hold(*this);
    // Tests the pointer itself, which is stricter than isTechUpgrading: a cancelled process that
    // is still held here also blocks a new start.
    if (!ZYR_CHECK_TEXT(!mUpgradeTechProcess, "!mUpgradeTechProcess"))
        return false;
    if (!ZYR_CHECK_TEXT(validTechType(techType) && canTechUpgrade(techType), "techType < numTechTypes && can"))
        return false;
    if (!mStarBase->getDronesOfKind(mIsSpace).hasFreeDrones(false))
        return false;
    auto* process = static_cast<UpgradeTechProcess*>(mStarBase->createProcess(Process::ptUpgradeTech, this));
    if (!ZYR_CHECK_TEXT(process, "mUpgradeTechProcess"))
        return false;
    const int32_t level = listedLevel(techType);
    // The process gets the target level, while the costs below use the current one. Nothing is
    // charged until the start has succeeded, so a failed start only has to destroy the process.
    if (!process->start(techType, level + 1))
    {
        Process::destroy(process);
        return false;
    }
    mUpgradeTechProcess = process;
    protocol::sendStarBaseAction(protocol::sbaTechnologyResearchStart, {protoType(techType)});
    mStarBase->addResource(techs::getTechResearchResouceType(techType, level),
                           -mStarBase->getTechResearchCost(techType, level), false);
    const int32_t cards = mStarBase->getTechResearchCostCards(techType, level);
    if (cards > 0)
        mStarBase->spendResourceWS(ResourceWS::getCardTypeForTech(techType), cards);
    if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
        handler->onTechUpgradeStarted(mUID, techType);
    return true;
}

bool TechCenter::cancelTechUpgrade()
{
    const Hold hold(*this);
    if (!ZYR_CHECK_TEXT(isTechUpgrading(), "isTechUpgrading()"))
        return false;
    // The type is read before cancelling, because the pointer is dropped afterwards. The tech's
    // level has not changed since the start, so the lookups below find the same cost entry that
    // was charged.
    const int32_t techType = mUpgradeTechProcess->getTechType();
    const int32_t level = listedLevel(techType);
    if (!mUpgradeTechProcess->cancel())
        return false;
    // The cancelled process ends at the star base's next update.
    mUpgradeTechProcess = nullptr;
    protocol::sendStarBaseAction(protocol::sbaTechnologyResearchCancel, {protoType(techType)});
    const int32_t cost = mStarBase->getTechResearchCost(techType, level);
    // The product is computed in 64 bits so that a large cost times the percentage cannot
    // overflow. The division rounds down: a cost of 75 at 50 percent gives back 37. Cards are
    // returned in full.
    const int32_t back = int32_t(int64_t(cost) * resources::getCancelResourceRestorePercent() / 100);
    if (back > 0)
        mStarBase->addResource(techs::getTechResearchResouceType(techType, level), back, false);
    const int32_t cards = mStarBase->getTechResearchCostCards(techType, level);
    if (cards > 0)
        mStarBase->addResourceWS(ResourceWS::getCardTypeForTech(techType), cards);
    return true;
}

// A cancelled process counts as no upgrade, even while the pointer is still set.
bool TechCenter::isTechUpgrading() const
{
    return mUpgradeTechProcess && !mUpgradeTechProcess->isCancelled();
}

// Returns numTechTypes when nothing is upgrading; valid types are all below it.
int32_t TechCenter::getUpgradingTechType() const
{
    return isTechUpgrading() ? mUpgradeTechProcess->getTechType() : int32_t(techs::numTechTypes);
}

bool TechCenter::canFinishTechUpgrade() const
{
    return isTechUpgrading() && canFinishProcess(mUpgradeTechProcess);
}

int32_t TechCenter::getNumCrystalsForFinishTechUpgrade() const
{
    return isTechUpgrading() ? getNumCrystalsForFinishProcess(mUpgradeTechProcess) : -1;
}

bool TechCenter::finishTechUpgrade()
{
    const Hold hold(*this);
    const int32_t techType = getUpgradingTechType();
    if (!canFinishTechUpgrade())
        return false;
    // Type and price are read before finishNow, since the process no longer exists after it.
    // Crystals are taken only once the finish has succeeded.
    const int32_t price = mUpgradeTechProcess->getNumCrystalsForFinish();
    // The finish ends the upgrade through onUpgradeTechProcessFinished and
    // destroys the process.
    if (!mUpgradeTechProcess->finishNow())
        return false;
    if (price > 0)
        mStarBase->addCrystals(-price, "finish tech upgrade");
    protocol::sendStarBaseAction(protocol::sbaTechnologyResearchFinishNow, {protoType(techType)});
    return true;
}

// Finishes the upgrade without taking crystals or sending the finish action, unlike
// finishTechUpgrade.
bool TechCenter::finishTechUpgradeByOffer()
{
    return canFinishTechUpgrade() && mUpgradeTechProcess->finishNow();
}

// The price is the crystals for the whole research time plus those for the missing part of the
// resource. With a cost of 500 and 200 held, 300 are bought; a negative balance counts as 0. Cards
// are not priced in and must be owned.
int32_t TechCenter::getNumCrystalsForUpgradeTechInstantly(int32_t techType) const
{
    if (!ZYR_CHECK_TEXT(validTechType(techType), "techType < techs::numTechTypes") || !mStarBase)
        return 0;
    const int32_t level = listedLevel(techType);
    int32_t crystals = resources::getCrystalsForTime(std::max(mStarBase->getTechResearchTime(techType, level), 0));
    const int32_t resource = techs::getTechResearchResouceType(techType, level);
    const int32_t cost = mStarBase->getTechResearchCost(techType, level);
    const int32_t held = mStarBase->getResource(resource);
    if (held < cost)
        crystals += resources::getCrystalsForResources(resource, cost - std::max(held, 0));
    return crystals;
}

// Needs no free drone and no full resource balance, since any shortfall is already part of the
// crystal price.
bool TechCenter::canUpgradeTechInstantly(int32_t techType) const
{
    if (!mStarBase || isTechUpgrading())
        return false;
    if (!ZYR_CHECK_TEXT(validTechType(techType), "techType < techs::numTechTypes"))
        return false;
    if (!hasCards(techType, listedLevel(techType)))
        return false;
    return mStarBase->hasCrystals(getNumCrystalsForUpgradeTechInstantly(techType));
}

bool TechCenter::upgradeTechInstantly(int32_t techType)
{
    const Hold hold(*this);
    if (!ZYR_CHECK_TEXT(canUpgradeTechInstantly(techType), "can"))
        return false;
    const int32_t level = listedLevel(techType);
    // The level must be one the list can take before anything is paid for it.
    if (!ZYR_CHECK_TEXT(level >= 0, "!\"Unknown tech type!\"") ||
        !ZYR_CHECK_TEXT(level + 1 <= getTechTypeMaxLevel(techType), "level >= 0 && level <= maxLevel"))
        return false;
    // The price must be fixed before the resource is spent. With a cost of 500 and 200 held it
    // covers 300; computed after taking the 200 it would cover all 500, charging the player twice
    // for that part.
    const int32_t price = getNumCrystalsForUpgradeTechInstantly(techType);
    const int32_t resource = techs::getTechResearchResouceType(techType, level);
    const int32_t spend = std::min(mStarBase->getResource(resource), mStarBase->getTechResearchCost(techType, level));
    if (spend > 0)
        mStarBase->addResource(resource, -spend, false);
    if (price > 0)
        mStarBase->addCrystals(-price, "tech upgrade instantly");
    const int32_t cards = mStarBase->getTechResearchCostCards(techType, level);
    if (cards > 0)
        mStarBase->spendResourceWS(ResourceWS::getCardTypeForTech(techType), cards);
    const int32_t seconds = mStarBase->getTechResearchTime(techType, level);
    if (!setTechLevel(techType, level + 1))
        return false;
    mStarBase->addExpForSeconds(seconds);
    protocol::sendStarBaseAction(protocol::sbaTechnologyResearchInstantly,
                                 {protoType(techType), NamedUniParam("crystals", price)});
    return true;
}

float TechCenter::getTechUpgradeRemainedTime() const
{
    if (!ZYR_CHECK_TEXT(mUpgradeTechProcess, "mUpgradeTechProcess"))
        return -1;
    return mUpgradeTechProcess->getRemainedTime();
}

int32_t TechCenter::getTechUpgradePercent() const
{
    if (!ZYR_CHECK_TEXT(mUpgradeTechProcess, "mUpgradeTechProcess"))
        return -1;
    // The divisor is at least 1, so a zero duration cannot divide by zero. For a duration of 200
    // with 50 remaining, the result is 75.
    const int32_t duration = std::max(mUpgradeTechProcess->getDuration(), 1);
    const float elapsed = float(mUpgradeTechProcess->getDuration()) - mUpgradeTechProcess->getRemainedTime();
    return std::clamp(int32_t(elapsed * 100.0f / float(duration)), 0, 100);
}

// Looks at the first ground tech center only. Returns 0 when the star base has none, but -1 when
// the center exists and does not list the tech.
int32_t TechCenter::getTechLevelInStarBase(int32_t techType, const StarBase* starBase)
{
    if (!ZYR_CHECK_TEXT(starBase, "starBase"))
        return 0;
    const int32_t researcher = techs::kTechResearcher;
    if (starBase->getBuildingsCount(researcher) <= 0)
        return 0;
    const TechCenter* center = fromBuilding(starBase->getBuildingOfType(researcher, 0));
    return center ? center->getTechLevel(techType) : 0;
}

bool TechCenter::setTechLevel(int32_t techType, int32_t level)
{
    // For an unknown or unconfigured type the maximum is -1, so every level fails this test.
    if (!ZYR_CHECK_TEXT(level >= 0 && level <= getTechTypeMaxLevel(techType), "level >= 0 && level <= maxLevel"))
        return false;
    TechEntry* tech = findTech(techType);
    if (!ZYR_CHECK_TEXT(tech, "!\"Unknown tech type!\""))
        return false;
    tech->level = level;
    return true;
}

bool TechCenter::onUpgradeTechProcessFinished(Process* process)
{
    const Hold hold(*this);
    if (!ZYR_CHECK_TEXT(process && process == mUpgradeTechProcess,
                        "upgradeTechProcess && mUpgradeTechProcess == upgradeTechProcess"))
        return false;
    // The values are copied before the pointer is cleared. Clearing it comes before anything else
    // is updated, so the building already counts as idle when the level and experience are
    // applied.
    const int32_t techType = mUpgradeTechProcess->getTechType();
    const int32_t level = mUpgradeTechProcess->getLevel();
    const int32_t duration = mUpgradeTechProcess->getDuration();
    mUpgradeTechProcess = nullptr;
    if (!mStarBase)
        return false;
    bool done = false;
    if (mType == btTechCenter)
        done = setTechLevel(techType, level);
    else if (mType == btSpaceTechCenter)
        done = mStarBase->getResearchedUnlocks().setLevel(researchedUnlocks::tTech, techType, level);
    // Experience is granted for the upgrade's full duration, and only if the level was stored, so
    // finishing early with crystals earns the same amount.
    if (done)
        mStarBase->addExpForSeconds(duration);
    return done;
}
}  // namespace gameAPI
