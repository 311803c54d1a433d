/*
 * Counts down the two kinds of hero work a headquarters owns, gaining a level and repairing a
 * clone. A process from the factory is idle, marked by Hero::numTypes, until start (or load, for a
 * level-up) gives it a hero and a duration. An idle one answers false to its first update and so
 * ends, which is why start or load must come before that. The end is passed on to the
 * headquarters.
 */
#include "gameAPI/logic/processes/HeroProcesses.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Headquarters.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/heroes/HeroesInventory.h"
#include "network/GSProtocol/ServerTime.h"

#include "builds.pb.h"

#include <algorithm>
#include <climits>

namespace gameAPI
{
namespace
{
// Hero::numTypes, the idle mark, is out of range here, so this check also tells a running process
// from an idle one.
bool isHeroType(int32_t type)
{
    return type >= 0 && type < Hero::numTypes;
}

// The headquarters owning a hero process; null for any other owner.
Headquarters* headquartersOf(BaseObject* owner)
{
    // Both type checks must pass before the casts: static_cast tests nothing at run time, so a
    // wrong type would be undefined behaviour.
    if (!owner || owner->getObjectType() != BaseObject::otBuilding)
        return nullptr;
    auto* building = static_cast<Building*>(owner);
    const int32_t type = building->getBuildingType();
    if (type != buildings::btHeadquarters && type != buildings::btSpaceHeadquarters)
        return nullptr;
    return static_cast<Headquarters*>(building);
}

Hero* inventoryHero(const StarBase* base, int32_t heroType)
{
    return base && isHeroType(heroType) ? base->getHeroesInventory().getHeroByType(heroType) : nullptr;
}
}  // namespace

// ---- Level-up ----

HeroLevelUpProcess::HeroLevelUpProcess(StarBase* starBase, BaseObject* owner) : CountdownProcess(starBase, owner, true)
{
}

Headquarters* HeroLevelUpProcess::headquarters() const
{
    return headquartersOf(mOwner);
}

bool HeroLevelUpProcess::update(float seconds)
{
    if (!isHeroType(mHeroType))
        return false;
    return CountdownProcess::update(seconds);
}

bool HeroLevelUpProcess::canFinishNow() const
{
    return isHeroType(mHeroType) && mTargetLevel >= 0;
}

float HeroLevelUpProcess::getRemainedTime() const
{
    ZYR_CHECK_TEXT(isHeroType(mHeroType), "mHeroType < Hero::numTypes");
    return CountdownProcess::getRemainedTime();
}

void HeroLevelUpProcess::setup(int32_t heroType, int32_t level)
{
    mHeroType = heroType;
    mTargetLevel = level;
    mElapsed = 0;
    mDuration = mStarBase ? mStarBase->getHeroLevelUpTime(heroType, level) : 0;
}

// The refusals come before setup, so a refused start leaves hero, level and times as they were. A
// hero at level 4 accepts only level 5.
bool HeroLevelUpProcess::start(int32_t heroType, int32_t level)
{
    ZYR_CHECK_TEXT(headquarters() != nullptr, "hq");
    ZYR_CHECK_TEXT(mHeroType == Hero::numTypes, "mHeroType == Hero::numTypes");
    if (!ZYR_CHECK_TEXT(isHeroType(heroType), "heroType < Hero::numTypes"))
        return false;
    if (mHeroType != Hero::numTypes)
        return false;
    const Hero* hero = inventoryHero(mStarBase, heroType);
    if (!ZYR_CHECK_TEXT(hero != nullptr, "hero"))
        return false;
    if (!ZYR_CHECK_TEXT(level == hero->getLevel() + 1, "level == curLevel+1"))
        return false;
    setup(heroType, level);
    return true;
}

bool HeroLevelUpProcess::load(const game_logic::builds::ResearchHeroProcess& record)
{
    const int32_t heroType = Hero::typeFromProto(record.hero_type());
    const Hero* hero = inventoryHero(mStarBase, heroType);
    if (!ZYR_CHECK_TEXT(hero != nullptr, "hero"))
        return false;
    // The target is the hero's present level plus one, not a value of the record, so the inventory
    // must be filled first. setup must precede loadTimes, because it resets both times and would
    // wipe the restored ones.
    setup(heroType, hero->getLevel() + 1);
    loadTimes(record.process_data());
    return true;
}

bool HeroLevelUpProcess::cancel()
{
    // The base marks the process and frees its drone first, so the headquarters hears of a process
    // already cancelled; it gets true for abandoned, where onFinish passes false.
    if (!CountdownProcess::cancel())
        return false;
    if (Headquarters* hq = headquarters())
        hq->onHeroLevelUpProcessFinished(this, true);
    return true;
}

void HeroLevelUpProcess::onFinish()
{
    if (Headquarters* hq = headquarters())
        hq->onHeroLevelUpProcessFinished(this, false);
}

// ---- Repair ----

HeroRepairProcess::HeroRepairProcess(StarBase* starBase, BaseObject* owner) : CountdownProcess(starBase, owner, false)
{
}

Headquarters* HeroRepairProcess::headquarters() const
{
    return headquartersOf(mOwner);
}

bool HeroRepairProcess::update(float seconds)
{
    if (!isHeroType(mHeroType))
        return false;
    return CountdownProcess::update(seconds);
}

bool HeroRepairProcess::canFinishNow() const
{
    return isHeroType(mHeroType);
}

float HeroRepairProcess::getRemainedTime() const
{
    ZYR_CHECK_TEXT(isHeroType(mHeroType), "mHeroType < Hero::numTypes");
    return CountdownProcess::getRemainedTime();
}

bool HeroRepairProcess::start(int32_t heroType, int32_t finishTimestamp)
{
    ZYR_CHECK_TEXT(headquarters() != nullptr, "hq");
    ZYR_CHECK_TEXT(mHeroType == Hero::numTypes, "mHeroType == Hero::numTypes");
    if (!ZYR_CHECK_TEXT(isHeroType(heroType), "heroType < Hero::numTypes"))
        return false;
    if (mHeroType != Hero::numTypes)
        return false;
    const int64_t now = GSProtocol::getServerTimeCurrent();
    // A timestamp equal to now is refused too, so a started repair lasts at least one second.
    if (!ZYR_CHECK_TEXT(finishTimestamp > now, "finishRepairTimestamp > GSProtocol::getServerTimeCurrent()"))
        return false;
    if (!ZYR_CHECK_TEXT(inventoryHero(mStarBase, heroType) != nullptr, "hero"))
        return false;
    mHeroType = heroType;
    mElapsed = 0;
    // Subtracted in 64 bits and capped to fit the field: a finish at 1000 with the clock at 940
    // gives 60 seconds.
    mDuration = int32_t(std::min<int64_t>(int64_t(finishTimestamp) - now, INT32_MAX));
    return true;
}

void HeroRepairProcess::setRemainedTime(int32_t seconds)
{
    // The elapsed time must go back to 0 or it would be taken off the new value: with 200 of 600
    // seconds run, a call with 50 leaves 50 of 50.
    mElapsed = 0;
    mDuration = std::max(seconds, 0);
}

void HeroRepairProcess::onFinish()
{
    if (Headquarters* hq = headquarters())
        hq->onHeroRepairProcessFinished(this);
}
}  // namespace gameAPI
