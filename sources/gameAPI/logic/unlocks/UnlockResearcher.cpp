/*
 * Runs the research of one unlock at a time for a building: it decides what may be researched,
 * holds the running process, takes the price and tells the server. A research goes from
 * isResearchAvailable() and canResearch() through startResearch(), and ends in
 * onResearchUnlockProcessFinished(), which raises the level in the base's ResearchedUnlocks;
 * researchInstantly() raises it directly without a process. The next level is not stored but
 * derived as the current maximum plus one, so it must be read before that maximum is raised. The
 * process pointer is the state they share and is cleared when a research ends or is cancelled.
 */
#include "gameAPI/logic/unlocks/UnlockResearcher.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/processes/ResearchUnlockProcess.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/logic/technology/Techs.h"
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
using protocol::NamedUniParam;

// Valid types are 1..4. Callers use it to answer a wrong type quietly, without an assert.
bool validResearchType(int32_t type)
{
    return type > researchedUnlocks::tInvalid && type < researchedUnlocks::numResearchedUnlockTypes;
}

// A target the configs can name: a type of its kind.
bool knownTarget(int32_t researchType, int32_t targetType)
{
    // An unknown research type has no target names either, so a null name covers both arguments.
    return ResearchedUnlocks::getTargetName(researchType, targetType) != nullptr;
}

// The wire value of a target: its kind's protocol value.
int32_t targetToProto(int32_t researchType, int32_t targetType)
{
    // Units and technologies are numbered from 1 on the wire, so unit 0 is sent as 1. Buildings
    // and heroes have mappings of their own.
    switch (researchType)
    {
    case researchedUnlocks::tBuilding:
        return buildings::typeToProto(targetType);
    case researchedUnlocks::tHero:
        return Hero::typeToProto(targetType);
    default:
        return targetType + 1;
    }
}
}  // namespace

// The owner is only referred to and is not destroyed here. It may be null, in which case
// starBase() answers null and no research is available.
UnlockResearcher::UnlockResearcher(Building* owner, Filter filter) : mOwner(owner), mFilter(std::move(filter)) {}

// Destroys the process still held. cancelResearch() and the finish callback clear the pointer
// because the process is then ended elsewhere and must not be destroyed a second time.
UnlockResearcher::~UnlockResearcher()
{
    Process::destroy(mProcess);
}

StarBase* UnlockResearcher::starBase() const
{
    return mOwner ? mOwner->getStarBase() : nullptr;
}

// Without a filter nothing is admitted.
bool UnlockResearcher::admits(int32_t researchType, int32_t targetType) const
{
    return mFilter && mFilter(researchType, targetType);
}

// The maximum that holds for the player now, with the researched levels counted in. The level to
// research next is this value plus one. 0 means there is no base or no such target.
int32_t UnlockResearcher::getCurrentMax(int32_t researchType, int32_t targetType) const
{
    const StarBase* base = starBase();
    if (!base || !knownTarget(researchType, targetType))
        return 0;
    switch (researchType)
    {
    case researchedUnlocks::tBuilding:
        return base->getBuildingMaxLevel(targetType);
    case researchedUnlocks::tUnit:
        return base->getUnitMaxLevel(targetType);
    case researchedUnlocks::tHero:
        return base->getHeroMaxGrade(targetType);
    case researchedUnlocks::tTech:
        return base->getTechMaxLevel(targetType);
    default:
        return 0;
    }
}

// The ceiling the config sets, whatever the player has researched, so no base is needed.
int32_t UnlockResearcher::getAbsoluteMax(int32_t researchType, int32_t targetType) const
{
    if (!knownTarget(researchType, targetType))
        return 0;
    switch (researchType)
    {
    case researchedUnlocks::tBuilding:
        return Building::getMaxLevelWithLimits(targetType);
    case researchedUnlocks::tUnit:
        return units::getUnitLevelLimit(targetType);
    case researchedUnlocks::tHero:
        return Hero::getMaxGrade(targetType, false);
    case researchedUnlocks::tTech:
        return techs::getTechMaxLevel(targetType);
    default:
        return 0;
    }
}

// Says whether a next level exists and the building may offer it; price, drones and a running
// research are left to canResearch(). For example, a marine with current maximum 2 and ceiling 3
// can go to 3 once the owner has reached the researcher level of that unlock; at 3 of 3 the answer
// is false.
bool UnlockResearcher::isResearchAvailable(int32_t researchType, int32_t targetType) const
{
    if (!mOwner || !admits(researchType, targetType))
        return false;
    const int32_t current = getCurrentMax(researchType, targetType);
    const int32_t absolute = getAbsoluteMax(researchType, targetType);
    // 0 marks a target that is unknown or has no levels, and also a missing base, so research
    // cannot start from it.
    if (current == 0 || absolute == 0)
        return false;
    if (mOwner->getLevel() < ResearchedUnlocks::getResearcherLevel(researchType, targetType, current + 1))
        return false;
    return current < absolute;
}

bool UnlockResearcher::canResearch(int32_t researchType, int32_t targetType) const
{
    if (isResearching() || !isResearchAvailable(researchType, targetType))
        return false;
    // No null test is needed: without a base the current maximum is 0 and isResearchAvailable()
    // has already answered false.
    const StarBase* base = starBase();
    const int32_t level = getCurrentMax(researchType, targetType) + 1;
    if (!base->canSpendResource(ResearchedUnlocks::getResearchResouceType(researchType, targetType, level),
                                base->getResearchUnlockCost(researchType, targetType, level)))
        return false;
    // Space and ground buildings draw on separate drones, so the owner's kind picks which are
    // asked.
    return base->getDronesOfKind(mOwner->isSpace()).hasFreeDrones(false);
}

// A cancelled process no longer counts, even while the pointer is still held.
bool UnlockResearcher::isResearching() const
{
    return mProcess && !mProcess->isCancelled();
}

// Idle answers the count of the types, which is no valid research type.
int32_t UnlockResearcher::getResearchingUnlockType() const
{
    return isResearching() ? mProcess->getResearchType() : int32_t(researchedUnlocks::numResearchedUnlockTypes);
}

int32_t UnlockResearcher::getResearchingTargetType() const
{
    // Idle answers -1, because 0 is a real target.
    return isResearching() ? mProcess->getTargetType() : -1;
}

// Sends an action with the building, the research type and the wire value of the target. The
// crystals are passed by pointer so that null leaves the parameter out; only the instant research
// sends them.
void UnlockResearcher::sendWithTarget(uint32_t action, int32_t researchType, int32_t targetType,
                                      const int32_t* crystals) const
{
    const NamedUniParam uid("objUID", int32_t(mOwner->getUID()));
    const NamedUniParam type("research_type", researchType);
    const NamedUniParam target("target_type", targetToProto(researchType, targetType));
    if (crystals)
        protocol::sendStarBaseAction(action, {uid, type, target, NamedUniParam("crystals", *crystals)});
    else
        protocol::sendStarBaseAction(action, {uid, type, target});
}

bool UnlockResearcher::startResearch(int32_t researchType, int32_t targetType)
{
    // Stricter than canResearch(), which looks past a cancelled process: a pointer still held must
    // not be overwritten.
    if (!ZYR_CHECK_TEXT(!mProcess, "!mProcess"))
        return false;
    if (!ZYR_CHECK_TEXT(canResearch(researchType, targetType), "can"))
        return false;
    StarBase* base = starBase();
    if (!base->getDronesOfKind(mOwner->isSpace()).hasFreeDrones(false))
        return false;
    auto* process = static_cast<ResearchUnlockProcess*>(base->createProcess(Process::ptUnlockResearch, mOwner));
    if (!ZYR_CHECK_TEXT(process, "mProcess"))
        return false;
    // Read once and used for both the process and the price, so that both mean the same level.
    const int32_t level = getCurrentMax(researchType, targetType) + 1;
    // A process that does not start is destroyed before it is held. Nothing has been sent or paid
    // by then, so the building stays idle.
    if (!process->start(researchType, targetType, level))
    {
        Process::destroy(process);
        return false;
    }
    // From here on the research counts as running. The message, the payment and the event come
    // after the last step that can fail.
    mProcess = process;
    sendWithTarget(protocol::sbaUnlockResearchStart, researchType, targetType, nullptr);
    base->addResource(ResearchedUnlocks::getResearchResouceType(researchType, targetType, level),
                      -base->getResearchUnlockCost(researchType, targetType, level), false);
    if (GameAPIEventHandler* handler = base->getEventHandler())
        handler->onUnlockResearchStarted(mOwner->getUID());
    return true;
}

bool UnlockResearcher::cancelResearch()
{
    if (!ZYR_CHECK_TEXT(isResearching(), "isResearching()"))
        return false;
    // Read before the cancel, because the pointer is dropped below and the refund still needs
    // them.
    const int32_t researchType = mProcess->getResearchType();
    const int32_t targetType = mProcess->getTargetType();
    if (!mProcess->cancel())
        return false;
    protocol::sendStarBaseAction(protocol::sbaUnlockResearchCancel,
                                 {NamedUniParam("objUID", int32_t(mOwner->getUID()))});
    StarBase* base = starBase();
    // The cancelled research did not raise the maximum, so this is the same level that was paid
    // for at the start.
    const int32_t level = getCurrentMax(researchType, targetType) + 1;
    const int32_t cost = base->getResearchUnlockCost(researchType, targetType, level);
    // Multiplied in 64 bits, since cost times percent can pass the int32 range: 50000000 at 50
    // percent is 2500000000 before the division. The result is rounded down, so 25 at 50 percent
    // gives back 12.
    const int32_t back = int32_t(int64_t(cost) * resources::getCancelResourceRestorePercent() / 100);
    if (back > 0)
        base->addResource(ResearchedUnlocks::getResearchResouceType(researchType, targetType, level), back, false);
    // The cancelled process ends at the star base's next update.
    mProcess = nullptr;
    return true;
}

bool UnlockResearcher::canFinishResearch() const
{
    return isResearching() && mOwner->canFinishProcess(mProcess);
}

int32_t UnlockResearcher::getNumCrystalsForFinishResearch() const
{
    // -1 means nothing is running, which leaves 0 free as a price.
    return isResearching() ? mOwner->getNumCrystalsForFinishProcess(mProcess) : -1;
}

bool UnlockResearcher::finishResearch()
{
    if (!canFinishResearch())
        return false;
    // Price and UID are read first, because the finish destroys the process and the price can no
    // longer be asked for afterwards.
    const int32_t price = mProcess->getNumCrystalsForFinish();
    StarBase* base = starBase();
    const uint32_t uid = mOwner->getUID();
    // The finish ends the research through onResearchUnlockProcessFinished
    // and destroys the process.
    if (!mProcess->finishNow())
        return false;
    // Charged only once the finish has succeeded, so a refused finish costs nothing.
    if (price > 0)
        base->addCrystals(-price, "finish unit new max level upgrade");
    protocol::sendStarBaseAction(protocol::sbaUnlockResearchFinishNow, {NamedUniParam("objUID", int32_t(uid))});
    return true;
}

// The price is the research time turned into crystals plus the crystals for the part of the cost
// the player does not hold. A wrong research type answers 0 quietly, while a negative target is
// reported.
int32_t UnlockResearcher::getNumCrystalsForResearchInstantly(int32_t researchType, int32_t targetType) const
{
    if (!validResearchType(researchType))
        return 0;
    if (!ZYR_CHECK_TEXT(targetType >= 0, "targetType >= 0"))
        return 0;
    const StarBase* base = starBase();
    if (!base)
        return 0;
    const int32_t level = getCurrentMax(researchType, targetType) + 1;
    int32_t crystals = resources::getCrystalsForTime(base->getResearchUnlockTime(researchType, targetType, level));
    const int32_t resource = ResearchedUnlocks::getResearchResouceType(researchType, targetType, level);
    const int32_t cost = base->getResearchUnlockCost(researchType, targetType, level);
    const int32_t held = base->getResource(resource);
    // Only the shortfall is bought: with a cost of 500 and 200 held, 300 are turned into crystals.
    // A negative stock counts as 0, so the shortfall never exceeds the cost.
    if (held < cost)
        crystals += resources::getCrystalsForResources(resource, cost - std::max(held, 0));
    return crystals;
}

// Tests the filter, the idle state and the crystals, but not the ceiling of the level;
// researchInstantly() compares that itself.
bool UnlockResearcher::canResearchInstantly(int32_t researchType, int32_t targetType) const
{
    if (!validResearchType(researchType))
        return false;
    if (!ZYR_CHECK_TEXT(targetType >= 0, "targetType >= 0"))
        return false;
    if (isResearching() || !admits(researchType, targetType) || !starBase())
        return false;
    return starBase()->hasCrystals(getNumCrystalsForResearchInstantly(researchType, targetType));
}

bool UnlockResearcher::researchInstantly(int32_t researchType, int32_t targetType)
{
    // The next level must exist before anything is paid for it.
    const bool withinMax = getCurrentMax(researchType, targetType) + 1 <= getAbsoluteMax(researchType, targetType);
    if (!ZYR_CHECK_TEXT(withinMax && canResearchInstantly(researchType, targetType), "can"))
        return false;
    StarBase* base = starBase();
    // Level, price and resource are all taken before setLevel() below. Afterwards the current
    // maximum is one higher and the same calls would describe the following level.
    const int32_t level = getCurrentMax(researchType, targetType) + 1;
    const int32_t price = getNumCrystalsForResearchInstantly(researchType, targetType);
    const int32_t resource = ResearchedUnlocks::getResearchResouceType(researchType, targetType, level);
    // The part paid in resources is what the player holds, up to the cost: with 200 held of 500,
    // 200 are spent here and the other 300 are already in the crystal price. A negative stock
    // makes this negative and is filtered out by the next test.
    const int32_t spend =
        std::min(base->getResource(resource), base->getResearchUnlockCost(researchType, targetType, level));
    if (spend > 0)
        base->addResource(resource, -spend, false);
    if (price > 0)
        base->addCrystals(-price, "tech research new max level instantly");
    if (!base->getResearchedUnlocks().setLevel(researchType, targetType, level))
        return false;
    // Grants the same experience as a timed research of this length, although no time passes. The
    // level is passed in, so the raised maximum does not shift it.
    base->addExpForSeconds(base->getResearchUnlockTime(researchType, targetType, level));
    sendWithTarget(protocol::sbaUnlockResearchInstant, researchType, targetType, &price);
    return true;
}

float UnlockResearcher::getResearchRemainedTime() const
{
    // Asks for a held process, so idle callers should test isResearching() first; otherwise it is
    // reported and -1 returned.
    if (!ZYR_CHECK_TEXT(mProcess, "mProcess"))
        return -1;
    return mProcess->getRemainedTime();
}

int32_t UnlockResearcher::getResearchPercent() const
{
    if (!ZYR_CHECK_TEXT(mProcess, "mProcess"))
        return -1;
    // At least 1, so that a research of zero length does not divide by zero.
    const int32_t duration = std::max(mProcess->getDuration(), 1);
    const float elapsed = float(mProcess->getDuration()) - mProcess->getRemainedTime();
    // With a duration of 3600 and 900 seconds left, 2700 have passed, which is 75 percent. The
    // clamp holds the result in 0..100 if the remaining time lies outside the duration.
    return std::clamp(int32_t(elapsed * 100.0f / float(duration)), 0, 100);
}

// Restores a running research from the profile. True also covers having nothing to restore: no
// base, a base that is not the player's own, or a record without a process. False means that a
// process was there but could not be taken over.
bool UnlockResearcher::load(const game_logic::builds::Build& record)
{
    StarBase* base = starBase();
    if (!base || base->getMode() != StarBase::modeOwn || !record.has_research_unlock_process())
        return true;
    auto* process = static_cast<ResearchUnlockProcess*>(Process::create(Process::ptUnlockResearch, base, mOwner));
    if (!process)
        return false;
    // The process is held only after it has loaded, so a dropped record leaves the building idle
    // and able to start a new research.
    if (!process->load(record.research_unlock_process()))
    {
        ZYR_REPORT("res");
        ZYR_LOG_WARNING("UnlockResearcher: the profile's building %u has a research unlock process that names no "
                        "research; it is dropped\n",
                        record.uid());
        Process::destroy(process);
        return false;
    }
    mProcess = process;
    return true;
}

// Called when the process is done, whether its time ran out or finishResearch() ended it. This is
// where a timed research takes effect.
bool UnlockResearcher::onResearchUnlockProcessFinished(Process* process)
{
    // A process other than the one held must not raise a level or clear the running one.
    if (!ZYR_CHECK_TEXT(process && process == mProcess, "process && mProcess == process"))
        return false;
    // Copied out before the pointer is cleared. The level comes from the process and is not
    // derived again, so what was started is what gets unlocked.
    const int32_t researchType = mProcess->getResearchType();
    const int32_t targetType = mProcess->getTargetType();
    const int32_t level = mProcess->getLevel();
    const int32_t duration = mProcess->getDuration();
    // Cleared before the base is touched, so the building already counts as idle while the level
    // and the experience are added.
    mProcess = nullptr;
    StarBase* base = starBase();
    if (!base || !base->getResearchedUnlocks().setLevel(researchType, targetType, level))
        return false;
    base->addExpForSeconds(duration);
    return true;
}

bool UnlockResearcher::hasDrone() const
{
    // A running research does not always occupy a drone; the process decides.
    return isResearching() && mProcess->needsDrone();
}

int32_t UnlockResearcher::droneUID() const
{
    // -1 when nothing is running.
    return isResearching() ? mProcess->getDroneUID() : -1;
}
}  // namespace gameAPI
