// The hero object: loading, level-up, grade, repair and the assignments.

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Headquarters.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/heroes/HeroesInventory.h"
#include "gameAPI/logic/processes/HeroProcesses.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"

#include "heroes.pb.h"

#include <algorithm>

namespace gameAPI
{
using protocol::NamedUniParam;
namespace
{
// Accepts a null base. Callers test the returned pointer too, so a hero with no base or no handler
// still changes state, just without a notification.
GameAPIEventHandler* handlerOf(const StarBase* base)
{
    return base ? base->getEventHandler() : nullptr;
}
}  // namespace

// A hero of a base in another mode leaves early, without a headquarters lookup or a report. For
// the own base the buildings have to exist before its heroes are constructed, because the
// headquarters is looked up here.
Hero::Hero(StarBase* starBase) : mStarBase(starBase)
{
    if (!mStarBase || mStarBase->getMode() != StarBase::modeOwn)
        return;
    if (mStarBase->getBuildingsCount(buildings::btHeadquarters) > 0)
        mHQ = static_cast<Headquarters*>(mStarBase->getBuildingOfType(buildings::btHeadquarters, 0));
    ZYR_CHECK_TEXT(mHQ != nullptr, "mHQ");
}

Hero::~Hero() = default;

// Types count from 0 here and from 1 in the protocol. Level and grade start at 1 because load
// refuses anything lower, and slot -1 means not assigned.
void Hero::init(int32_t type)
{
    mType = type;
    mGrade = mLevel = 1;
    mFinishRepairTimestamp = mRepairTotalTime = mReceivedDamage = 0;
    mEnabledForAttack = mEnabledForSpaceAttack = false;
    mAttackSlot = mSpaceAttackSlot = -1;
    mInBattle = false;
}

// Restores what the copies of a hero share; damage and repair come from loadClone or loadOld. On
// false the type, level and grade are already overwritten while the assignments are untouched, so
// the caller should not go on using the hero as if it were unchanged.
bool Hero::load(const game_logic::heroes::Hero& record)
{
    const int32_t proto = int32_t(record.hero_type());
    // Protocol value 1 becomes type 0, and numTypes itself is still valid and becomes numTypes -
    // 1. Whatever falls outside is stored as numTypes, which is no real type.
    bool typeOk = proto >= 1 && proto <= numTypes;
    mType = typeOk ? proto - 1 : numTypes;
    if (proto > numTypes)
        ZYR_REPORT("!\"Unknown hero type from proto!\"");
    // Clamped before the cast, since an unsigned value above INT32_MAX would otherwise come out
    // negative: 3000000000 becomes 2147483647.
    mLevel = int32_t(std::min<uint32_t>(record.level(), INT32_MAX));
    mGrade = int32_t(std::min<uint32_t>(record.grade(), INT32_MAX));
    // The order matters: getMaxLevel is asked last, when type, level and grade are known to be in
    // range. A level equal to the maximum is accepted.
    if (!typeOk || mLevel <= 0 || mGrade <= 0 || getMaxLevel(mType, mGrade) < mLevel)
    {
        ZYR_REPORT("!\"Fail to load, invalid hero params!\"");
        return false;
    }
    mEnabledForAttack = record.enabled_for_attack();
    // Presence is tested and not the value, so a recorded slot 0 is kept, while an absent field
    // leaves the slot as it was, -1 after init.
    if (record.has_attack_slot_number())
        mAttackSlot = int32_t(std::min<uint32_t>(record.attack_slot_number(), INT32_MAX));
    mEnabledForSpaceAttack = record.enabled_for_space_attack();
    if (record.space_attack_slot_number() != 0)
        mSpaceAttackSlot = int32_t(std::min<uint32_t>(record.space_attack_slot_number(), INT32_MAX));
    mNeedShowNewLevel = record.need_show_new_level();
    return true;
}

// Fills in what differs between copies of one hero: uid, damage and repair times. It stores
// numbers and starts no repair process.
bool Hero::loadClone(const game_logic::heroes::HeroClones& record)
{
    mCloneUID = int32_t(std::min<uint32_t>(record.clone_uid(), INT32_MAX));
    mReceivedDamage = int32_t(std::min<uint32_t>(record.receive_damage(), INT32_MAX));
    mFinishRepairTimestamp = int32_t(std::min<uint32_t>(record.finish_repair_timestamp(), INT32_MAX));
    // Subtracted in 64 bits, because the fields are unsigned and a start later than the finish
    // would wrap around. A finish of now + 600 and a start of now - 400 give 1000 seconds.
    mRepairTotalTime = int32_t(int64_t(record.finish_repair_timestamp()) - int64_t(record.start_repair_timestamp()));
    return true;
}

// For records that keep damage and repair times in the hero itself instead of in a clone entry.
// These fields are filled even if load fails; the result is the one load gave.
bool Hero::loadOld(const game_logic::heroes::Hero& record)
{
    const bool loaded = load(record);
    mReceivedDamage = int32_t(std::min<uint32_t>(record.receive_damage(), INT32_MAX));
    mFinishRepairTimestamp = int32_t(std::min<uint32_t>(record.finish_repair_timestamp(), INT32_MAX));
    mRepairTotalTime = int32_t(int64_t(record.finish_repair_timestamp()) - int64_t(record.start_repair_timestamp()));
    return loaded;
}

// Also marks the hero as created in battle. loadClone writes the uid directly, so loaded copies do
// not get this mark.
void Hero::setCloneUID(int32_t uid)
{
    mCloneUID = uid;
    mCreatedInBattle = true;
}

// False has two meanings: a level outside 1..getMaxLevel() is reported, an unchanged level is not.
// The new-level mark, the event and the power update are left to the caller.
bool Hero::setLevel(int32_t level)
{
    if (level <= 0 || level > getMaxLevel())
    {
        ZYR_REPORT("!\"Invalid hero level!\"");
        return false;
    }
    if (level == mLevel)
        return false;
    mLevel = level;
    return true;
}

void Hero::sendTypeAction(uint32_t action) const
{
    protocol::sendStarBaseAction(action, {NamedUniParam("hero_type", typeToProto(mType))});
}

// ---- Attack and defence ----

bool Hero::setToAttack(bool space, int32_t slot, bool enable)
{
    // References pick the ground or the space pair of fields once, so the code below serves both
    // assignments.
    bool& flag = space ? mEnabledForSpaceAttack : mEnabledForAttack;
    int32_t& slotNumber = space ? mSpaceAttackSlot : mAttackSlot;
    // Enabling an enabled hero with a different slot also ends here and sends nothing. To change
    // the slot, disable the hero first.
    if (enable == flag)
        return false;
    if (enable)
    {
        protocol::sendStarBaseAction(
            space ? protocol::sbaHeroEnableToSpaceAttack : protocol::sbaHeroEnableToAttack,
            {NamedUniParam("hero_type", typeToProto(mType)), NamedUniParam("slot_number", slot)});
        slotNumber = slot;
    }
    else
    {
        sendTypeAction(space ? protocol::sbaHeroDisableToSpaceAttack : protocol::sbaHeroDisableToAttack);
        slotNumber = -1;
    }
    flag = enable;
    return true;
}

uint32_t Hero::getHeroPadUID() const
{
    return getHeroPadUID(mStarBase && mStarBase->isSpaceBase());
}

void Hero::setHeroPadUID(uint32_t uid, bool space)
{
    (space ? mSpaceHeroPadUID : mHeroPadUID) = uid;
}

// ---- Processes ----

void Hero::setLevelUpProcess(HeroLevelUpProcess* process)
{
    // Only null to process and process to null are expected; replacing one process by another is
    // reported. The result is not tested, so a failed check does not skip the assignment.
    ZYR_CHECK_TEXT((mLevelUpProcess && !process) || (!mLevelUpProcess && process),
                   "(mLevelUpProcess && !process) || (!mLevelUpProcess && process)");
    if (process)
        ZYR_CHECK_TEXT(process->getHeroType() == mType, "process->getHeroType() == mType");
    mLevelUpProcess = process;
}

void Hero::setRepairProcess(HeroRepairProcess* process)
{
    ZYR_CHECK_TEXT((mRepairProcess && !process) || (!mRepairProcess && process),
                   "(mRepairProcess && !process) || (!mRepairProcess && process)");
    if (process)
        ZYR_CHECK_TEXT(process->getHeroType() == mType, "process->getHeroType() == mType");
    mRepairProcess = process;
}

// Has to run while the processes still exist, because their owners are read. Without it the hero
// would keep pointers to freed objects. Processes with another owner stay, and the handler gets no
// event.
void Hero::onHeadquartersDeleted(const Headquarters* headquarters)
{
    if (mLevelUpProcess && mLevelUpProcess->getOwner() == headquarters)
        mLevelUpProcess = nullptr;
    if (mRepairProcess && mRepairProcess->getOwner() == headquarters)
        mRepairProcess = nullptr;
    if (mHQ == headquarters)
        mHQ = nullptr;
}

// ---- Repair ----

bool Hero::canFinishRepair() const
{
    if (!ZYR_CHECK_TEXT(mHQ != nullptr, "mHQ != nullptr"))
        return false;
    return mHQ->canFinishHeroProcess(mRepairProcess);
}

int32_t Hero::getNumCrystalsForFinishRepair() const
{
    if (!ZYR_CHECK_TEXT(mHQ != nullptr, "mHQ != nullptr"))
        return 0;
    return mHQ->getNumCrystalsForFinishHeroProcess(mRepairProcess);
}

bool Hero::finishRepair()
{
    if (!ZYR_CHECK_TEXT(mHQ != nullptr, "mHQ != nullptr"))
        return false;
    if (!canFinishRepair())
        return false;
    // Price and remaining time are read while the process exists; onRepairFinished clears the
    // pointer they depend on.
    const int32_t price = getNumCrystalsForFinishRepair();
    const float remained = mRepairProcess->getRemainedTime();
    // Takes this repair's remaining time off the other repairs of the same type. Finishing one
    // with 200 seconds left turns 600 into 400 and 100 into 0.
    mHQ->speedUpHeroRepair(mType, remained);
    // The repair's end reaches onRepairFinished and destroys the process.
    HeroRepairProcess* process = mRepairProcess;
    if (!process || !process->finishNow())
        return false;
    // Paid after finishNow has succeeded, so a refused finish costs no crystals.
    if (price > 0)
        mStarBase->addCrystals(-price, "finish hero repair");
    // Several copies of one type can be in repair at once, so the type alone would not tell the
    // server which one ended.
    protocol::sendStarBaseAction(protocol::sbaHeroRepairFinishNow, {NamedUniParam("hero_type", typeToProto(mType)),
                                                                    NamedUniParam("clone_uid", uint32_t(mCloneUID))});
    return true;
}

float Hero::getRepairRemainedTime() const
{
    if (!ZYR_CHECK_TEXT(mRepairProcess != nullptr, "mRepairProcess"))
        return -1;
    return mRepairProcess->getRemainedTime();
}

// Reached from the end of the repair process. The fields are cleared before the handler is called,
// so a listener already sees the hero out of repair. The received damage is left as it is.
void Hero::onRepairFinished()
{
    if (!ZYR_CHECK_TEXT(isRepairInProgress(), "isRepairInProgress()"))
        return;
    mRepairProcess = nullptr;
    mRepairTotalTime = 0;
    mFinishRepairTimestamp = 0;
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onHeroRepairCallback(mType);
}

// ---- Level-up ----

int32_t Hero::nextLevelCost() const
{
    // Derived from the current level, so callers read it before the level goes up.
    return mStarBase ? mStarBase->getHeroLevelUpCost(mType, mLevel + 1) : 0;
}

int32_t Hero::nextLevelResource() const
{
    return getHeroLevelUpResourceType(mLevel + 1);
}

// The null test of the base comes before its use below. Besides the cost a free drone is needed:
// while a single drone works on one hero, the others have to wait.
bool Hero::canLevelUp() const
{
    if (isLevelUpInProgress() || mLevel >= getMaxLevel() || !mStarBase)
        return false;
    return mStarBase->canSpendResource(nextLevelResource(), nextLevelCost()) &&
           mStarBase->getDrones().hasFreeDrones(false);
}

bool Hero::startLevelUp()
{
    if (!ZYR_CHECK_TEXT(mHQ != nullptr, "mHQ != nullptr"))
        return false;
    if (!ZYR_CHECK_TEXT(canLevelUp(), "can"))
        return false;
    const int32_t cost = nextLevelCost();
    const int32_t resource = nextLevelResource();
    // The headquarters creates the process; the hero keeps a plain pointer that is cleared when
    // the process finishes, is cancelled or loses its headquarters.
    auto* process = static_cast<HeroLevelUpProcess*>(mHQ->startHeroLevelUp(mType, mLevel + 1));
    // Nothing has been paid or sent yet, so a failure here leaves resources and server untouched.
    if (!ZYR_CHECK_TEXT(process != nullptr, "mLevelUpProcess"))
        return false;
    setLevelUpProcess(process);
    sendTypeAction(protocol::sbaHeroResearchStart);
    mStarBase->addResource(resource, -cost, false);
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onHeroLevelUpStarted(mType);
    return true;
}

bool Hero::cancelLevelUp()
{
    if (!ZYR_CHECK_TEXT(isLevelUpInProgress(), "isLevelUpInProgress()"))
        return false;
    // The price of the level being abandoned, taken before the cancel.
    const int32_t cost = nextLevelCost();
    const int32_t resource = nextLevelResource();
    // The cancel reaches onLevelUpCancelled, which clears mLevelUpProcess, so the pointer must not
    // be used below.
    if (!mLevelUpProcess->cancel())
        return false;
    sendTypeAction(protocol::sbaHeroResearchCancel);
    // Multiplied in 64 bits so a large cost cannot overflow, then cut to whole units: 50 * 201 /
    // 100 gives 100. The cost is the one in force at the cancel, not one remembered from the
    // start.
    const int32_t refund = int32_t(int64_t(resources::getCancelResourceRestorePercent()) * cost / 100);
    if (refund > 0)
        mStarBase->addResource(resource, refund, false);
    return true;
}

// Raises the level for timed level-ups and those finished for crystals. The process pointer goes
// first, so the handler sees the new level and no level-up running.
void Hero::onLevelUpFinished()
{
    if (!ZYR_CHECK_TEXT(isLevelUpInProgress(), "isLevelUpInProgress()"))
        return;
    mLevelUpProcess = nullptr;
    mLevel += 1;
    mNeedShowNewLevel = true;
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onHeroLevelUpComplete(mType);
    if (mStarBase)
        mStarBase->updatePower("heroes");
}

// Leaves the level alone and pays nothing back; the refund is given by cancelLevelUp.
void Hero::onLevelUpCancelled()
{
    if (!ZYR_CHECK_TEXT(isLevelUpInProgress(), "isLevelUpInProgress()"))
        return;
    mLevelUpProcess = nullptr;
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onHeroLevelUpCancel(mType);
}

bool Hero::canFinishLevelUp() const
{
    if (!ZYR_CHECK_TEXT(mHQ != nullptr, "mHQ != nullptr"))
        return false;
    return mHQ->canFinishHeroProcess(mLevelUpProcess);
}

int32_t Hero::getNumCrystalsForFinishLevelUp() const
{
    if (!ZYR_CHECK_TEXT(mHQ != nullptr, "mHQ != nullptr"))
        return 0;
    return mHQ->getNumCrystalsForFinishHeroProcess(mLevelUpProcess);
}

bool Hero::finishLevelUp()
{
    if (!canFinishLevelUp())
        return false;
    // Read before the finish, which clears the process that the price is worked out from.
    const int32_t price = getNumCrystalsForFinishLevelUp();
    // The end reaches onLevelUpFinished through the headquarters.
    if (!mLevelUpProcess->finishNow())
        return false;
    if (price > 0)
        mStarBase->addCrystals(-price, "finish hero upgrade");
    sendTypeAction(protocol::sbaHeroResearchFinishNow);
    return true;
}

float Hero::getLevelUpRemainedTime() const
{
    if (!ZYR_CHECK_TEXT(mLevelUpProcess != nullptr, "mLevelUpProcess"))
        return -1;
    return mLevelUpProcess->getRemainedTime();
}

float Hero::getLevelUpTotalTime() const
{
    if (!ZYR_CHECK_TEXT(mLevelUpProcess != nullptr, "mLevelUpProcess"))
        return -1;
    return float(mLevelUpProcess->getDuration());
}

// A level-up may need no drone at all, or need one and have none assigned yet, which is uid -1.
bool Hero::hasDrone() const
{
    return mLevelUpProcess && mLevelUpProcess->needsDrone() && mLevelUpProcess->getDroneUID() != -1;
}

// The price of the whole level-up time plus that of the missing resource. With 30 in stock and a
// cost of 201, the other 171 are priced in crystals.
int32_t Hero::getNumCrystalsForLevelUpInstantly() const
{
    if (!mStarBase)
        return 0;
    const int32_t cost = nextLevelCost();
    const int32_t resource = nextLevelResource();
    const int32_t have = mStarBase->getResource(resource);
    int32_t crystals = resources::getCrystalsForTime(mStarBase->getHeroLevelUpTime(mType, mLevel + 1));
    // A negative stock counts as 0, so the missing amount never exceeds the cost.
    if (have < cost)
        crystals += resources::getCrystalsForResources(resource, cost - std::max(have, 0));
    return crystals;
}

// Unlike canLevelUp this asks for no free drone and no full stock, just the crystals.
bool Hero::canLevelUpInstantly() const
{
    return !isLevelUpInProgress() && mLevel < getMaxLevel() && mStarBase &&
           mStarBase->hasCrystals(getNumCrystalsForLevelUpInstantly());
}

bool Hero::levelUpInstantly()
{
    if (!ZYR_CHECK_TEXT(canLevelUpInstantly(), "can"))
        return false;
    const int32_t cost = nextLevelCost();
    const int32_t resource = nextLevelResource();
    // Worked out before the stock is spent; afterwards the spent part would be priced a second
    // time.
    const int32_t crystals = getNumCrystalsForLevelUpInstantly();
    // Takes the stock up to the cost: 30 of 201 when short, 201 when there is plenty.
    const int32_t spend = std::min(std::max(mStarBase->getResource(resource), 0), cost);
    if (spend > 0)
        mStarBase->addResource(resource, -spend, false);
    if (crystals > 0)
        mStarBase->addCrystals(-crystals, "hero upgrade instantly");
    // No process runs here, so onLevelUpFinished is not reached and its steps are repeated in this
    // block.
    if (setLevel(mLevel + 1))
    {
        mNeedShowNewLevel = true;
        if (GameAPIEventHandler* handler = handlerOf(mStarBase))
            handler->onHeroLevelUpComplete(mType);
        sendTypeAction(protocol::sbaHeroResearchFinishInstantly);
        mStarBase->updatePower("heroes");
    }
    return true;
}

// Clearing the mark first makes repeated calls harmless: the server is told once for a new level.
void Hero::newLevelShowed()
{
    if (!mNeedShowNewLevel)
        return;
    mNeedShowNewLevel = false;
    sendTypeAction(protocol::sbaClearShowNewHeroLevel);
}

// ---- Grade ----

bool Hero::canUpgrade() const
{
    // Passing false asks for the maximum without the unlock limit, so a grade that still needs the
    // unlock passes this test.
    if (mGrade >= getMaxGrade(mType, false) || !mStarBase)
        return false;
    return mStarBase->getHeroesInventory().hasHeroCards(mType, getNumCardForUpgrade(mType, mGrade + 1));
}

bool Hero::upgrade()
{
    if (!canUpgrade())
        return false;
    // Must come before the grade is raised, since the card count is derived from mGrade + 1. From
    // grade 1 this spends the cards of grade 2.
    mStarBase->getHeroesInventory().spendHeroCards(mType, getNumCardForUpgrade(mType, mGrade + 1));
    mGrade += 1;
    sendTypeAction(protocol::sbaHeroUpgrade);
    mStarBase->updatePower("heroes");
    return true;
}
}  // namespace gameAPI
