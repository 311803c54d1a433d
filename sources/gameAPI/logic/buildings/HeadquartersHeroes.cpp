// The headquarters' hero side: the level-up and repair processes of the
// heroes, and the hero records of its building record.

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Headquarters.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/heroes/HeroesInventory.h"
#include "gameAPI/logic/processes/HeroProcesses.h"
#include "network/GSProtocol/ServerTime.h"

#include "builds.pb.h"

#include <algorithm>
#include <cmath>

namespace gameAPI
{
namespace
{
// Takes `process` out of `list`; false when it was not there.
bool takeOut(std::vector<Process*>& list, const Process* process)
{
    const auto found = std::find(list.begin(), list.end(), process);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}
}  // namespace

Headquarters::~Headquarters()
{
    // The heroes were handed raw process pointers through setLevelUpProcess and setRepairProcess,
    // so they must hear of the deletion before those processes are destroyed.
    if (mStarBase)
        for (const HeroesInventory::HeroPtr& hero : mStarBase->getHeroesInventory().getHeroes())
            hero->onHeadquartersDeleted(this);
    // Moved out first: a destroyed process must not find itself listed.
    std::vector<Process*> processes;
    processes.swap(mHeroLevelUpProcesses);
    processes.insert(processes.end(), mHeroRepairProcesses.begin(), mHeroRepairProcesses.end());
    mHeroRepairProcesses.clear();
    for (Process* process : processes)
        Process::destroy(process);
}

bool Headquarters::load(const game_logic::builds::Build* info)
{
    const bool loaded = BaseStorage::load(info);
    // Hero and research loading depend on the record being present, not on the storage's result,
    // which is only passed back at the end.
    if (info && mStarBase && !mStarBase->getHeroesInventory().isLoaded())
        loadHeroes(*info);
    if (info)
        mUnlockResearcher->load(*info);
    return loaded;
}

void Headquarters::loadHeroes(const game_logic::builds::Build& info)
{
    HeroesInventory& inventory = mStarBase->getHeroesInventory();
    // Read once, so that all clones are judged against the same moment.
    const int64_t now = GSProtocol::getServerTimeCurrent();
    for (const game_logic::heroes::Hero& record : info.heroes())
    {
        inventory.load(&record, false);
        const int32_t heroType = Hero::typeFromProto(record.hero_type());
        // One record's type can match several clones, and each unfinished repair gets its own
        // process. Clones that already have one, perhaps from an earlier record of the same type,
        // are skipped. With now at 1000, an end at 1000 counts as over and 1001 does not.
        for (const HeroesInventory::HeroPtr& hero : inventory.getHeroesByType(heroType))
        {
            // A repair whose end has passed is over: the clone stays as loaded.
            if (hero->isRepairInProgress() || int64_t(hero->getFinishRepairTimestamp()) <= now)
                continue;
            auto* process = static_cast<HeroRepairProcess*>(Process::create(Process::ptHeroRepair, mStarBase, this));
            if (!process)
                continue;
            // The process is listed and given to the hero only after it has started, so a failed
            // one can be destroyed with neither of them pointing to it.
            if (!process->start(heroType, hero->getFinishRepairTimestamp()))
            {
                Process::destroy(process);
                continue;
            }
            // Clones share a hero type, so the UID is what lets onHeroRepairProcessFinished find
            // the right one.
            process->setHeroUID(hero->getCloneUID());
            mHeroRepairProcesses.push_back(process);
            hero->setRepairProcess(process);
        }
    }
    // Level-ups come after the hero records because they look up heroes in the inventory filled
    // above. They are matched by hero type alone, not by clone.
    for (const game_logic::builds::ResearchHeroProcess& record : info.research_hero_processes())
    {
        auto* process = static_cast<HeroLevelUpProcess*>(Process::create(Process::ptHeroLevelUp, mStarBase, this));
        if (!process)
            continue;
        if (!process->load(record))
        {
            Process::destroy(process);
            continue;
        }
        Hero* hero = inventory.getHeroByType(process->getHeroType());
        // A hero holds one level-up at a time, so a second record for the same hero is dropped
        // instead of replacing the first process.
        if (!ZYR_CHECK_TEXT(hero != nullptr && !hero->isLevelUpInProgress(), "hero"))
        {
            Process::destroy(process);
            continue;
        }
        mHeroLevelUpProcesses.push_back(process);
        hero->setLevelUpProcess(process);
    }
}

Process* Headquarters::startHeroLevelUp(int32_t heroType, int32_t level)
{
    if (!mStarBase)
        return nullptr;
    auto* process = static_cast<HeroLevelUpProcess*>(mStarBase->createProcess(Process::ptHeroLevelUp, this));
    if (!process)
        return nullptr;
    if (!process->start(heroType, level))
    {
        Process::destroy(process);
        return nullptr;
    }
    // Listing the process makes the headquarters its owner, so the caller receives a pointer it
    // must not destroy. This method does not itself call setLevelUpProcess on the hero, as
    // loadHeroes does.
    mHeroLevelUpProcesses.push_back(process);
    return process;
}

void Headquarters::onHeroLevelUpProcessFinished(Process* process, bool cancelled)
{
    // Taken out before the hero is looked up, so the process leaves the list even when no hero is
    // found. The process must not be null, as its hero type is read next.
    ZYR_CHECK_TEXT(takeOut(mHeroLevelUpProcesses, process), "processFound");
    const auto* levelUp = static_cast<const HeroLevelUpProcess*>(process);
    Hero* hero = mStarBase ? mStarBase->getHeroesInventory().getHeroByType(levelUp->getHeroType()) : nullptr;
    if (!ZYR_CHECK_TEXT(hero != nullptr, "hero"))
        return;
    if (cancelled)
        hero->onLevelUpCancelled();
    else
        hero->onLevelUpFinished();
}

void Headquarters::onHeroRepairProcessFinished(Process* process)
{
    // Only looks the process up. Unlike a level-up, a repair stays listed while its hero is told
    // and is removed at the end.
    const bool found =
        std::find(mHeroRepairProcesses.begin(), mHeroRepairProcesses.end(), process) != mHeroRepairProcesses.end();
    ZYR_CHECK_TEXT(found, "processFound");
    const auto* repair = static_cast<const HeroRepairProcess*>(process);
    Hero* hero = mStarBase ? mStarBase->getHeroesInventory().getHeroByTypeAndCloneUID(repair->getHeroType(),
                                                                                      repair->getHeroUID())
                           : nullptr;
    // The process is destroyed after this: it leaves the list even when its
    // clone is gone, so that no listed pointer outlives it.
    if (ZYR_CHECK_TEXT(hero != nullptr, "hero"))
        hero->onRepairFinished();
    takeOut(mHeroRepairProcesses, process);
}

void Headquarters::speedUpHeroRepair(int32_t heroType, float seconds)
{
    for (Process* process : mHeroRepairProcesses)
    {
        auto* repair = static_cast<HeroRepairProcess*>(process);
        // Matching by type shortens the repairs of all its clones. The fraction is cut towards
        // zero: 90 seconds left minus 30.5 gives 59.5, set as 59. A negative result is passed on
        // as it is.
        if (repair->getHeroType() == heroType)
            repair->setRemainedTime(int32_t(std::trunc(repair->getRemainedTime() - seconds)));
    }
}
}  // namespace gameAPI
