/*
 * Keeps the heroes of one star base as a flat list of shared pointers, filled from hero records,
 * by unlocking or by adding clones. Queries scan that list from the front, so where several clones
 * match, the earliest loaded or created one wins. Hero cards are not stored here but read from and
 * written to the star base, and without a base their count is 0. Unlocking ties these together: it
 * checks and spends cards, creates the hero, sends the action and updates the base's power.
 */
#include "gameAPI/logic/heroes/HeroesInventory.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/resources/ResourceWS.h"
#include "gameAPI/protocol/protocol.h"

#include "heroes.pb.h"

#include <algorithm>

namespace gameAPI
{
using protocol::NamedUniParam;
namespace
{
constexpr uint32_t kConfigHeroes = 13;

// The silent range check, for callers to whom a bad type is an ordinary "no". checkCardType makes
// the same test but reports a failure.
bool isHeroType(int32_t type)
{
    return type >= 0 && type < Hero::numTypes;
}

bool checkCardType(int32_t type)
{
    // The reported text names only the upper bound, but a negative type fails and is reported
    // under it too.
    return ZYR_CHECK_TEXT(type >= 0 && type < Hero::numTypes, "heroType < Hero::numTypes");
}
}  // namespace

HeroesInventory::HeroPtr HeroesInventory::makeHero() const
{
    return std::make_shared<Hero>(mStarBase);
}

bool HeroesInventory::load(const game_logic::heroes::Hero* record, bool skipDamaged)
{
    if (!record)
        return false;
    // Both flags are set before any hero is built, so a record that fails further down still
    // leaves the inventory loaded and replaces the tutorial flag. A null record changes neither.
    mLoaded = true;
    mTutorial = record->is_tutorial();
    if (record->clones_size() > 0)
    {
        const bool firstOnly = mStarBase && mStarBase->isDefenseBase();
        for (int i = 0; i < record->clones_size(); ++i)
        {
            // On a defense base the loop ends after the first clone even if that one was skipped
            // as damaged, so the call can succeed without adding a hero.
            if (firstOnly && i > 0)
                return true;
            const game_logic::heroes::HeroClones& clone = record->clones(i);
            // Any non-zero finish time counts as damaged here. It is not compared with the clock,
            // so a repair that has already ended is skipped as well.
            if (skipDamaged && clone.finish_repair_timestamp() != 0)
                continue;
            // Each clone becomes a Hero of its own: the shared record supplies type, level and
            // grade, then the clone adds its own data. The hero joins the list only after both
            // steps succeed.
            HeroPtr hero = makeHero();
            if (!hero->load(*record))
            {
                ZYR_REPORT("!\"Fail to load hero!\"");
                return false;
            }
            if (!hero->loadClone(clone))
            {
                ZYR_REPORT("!\"Fail to load clone hero info!\"");
                return false;
            }
            mHeroes.push_back(std::move(hero));
        }
        return true;
    }
    HeroPtr hero = makeHero();
    if (!hero->loadOld(*record))
    {
        ZYR_REPORT("!\"Fail to load old logic hero info!\"");
        return false;
    }
    mHeroes.push_back(std::move(hero));
    return true;
}

Hero* HeroesInventory::getHeroByID(int32_t index) const
{
    if (index < 0 || index >= int32_t(mHeroes.size()))
    {
        ZYR_LOG_ERROR("Try get hero from HeroesInventory by wrong id(%d), heroes_count = %d!\n", index,
                      int32_t(mHeroes.size()));
        return nullptr;
    }
    return mHeroes[size_t(index)].get();
}

Hero* HeroesInventory::getHeroByType(int32_t type) const
{
    // The type is not range-checked, so an unknown one simply finds nothing and gives null without
    // a report.
    for (const HeroPtr& hero : mHeroes)
        if (hero->getType() == type)
            return hero.get();
    return nullptr;
}

Hero* HeroesInventory::getHeroByTypeAndCloneUID(int32_t type, int32_t cloneUID) const
{
    for (const HeroPtr& hero : mHeroes)
        if (hero->getType() == type && hero->getCloneUID() == cloneUID)
            return hero.get();
    return nullptr;
}

std::vector<HeroesInventory::HeroPtr> HeroesInventory::getHeroesByType(int32_t type) const
{
    std::vector<HeroPtr> out;
    for (const HeroPtr& hero : mHeroes)
        if (hero->getType() == type)
            out.push_back(hero);
    return out;
}

int32_t HeroesInventory::getHeroesCountByType(int32_t type) const
{
    return int32_t(
        std::count_if(mHeroes.begin(), mHeroes.end(), [type](const HeroPtr& hero) { return hero->getType() == type; }));
}

Hero* HeroesInventory::getHeroForSpawn(int32_t type) const
{
    for (const HeroPtr& hero : mHeroes)
        if (hero->getType() == type && !hero->isRepairInProgress() && !hero->isInBattle())
            return hero.get();
    return nullptr;
}

Hero* HeroesInventory::getFirstHeroInRepair(int32_t type) const
{
    for (const HeroPtr& hero : mHeroes)
        if (hero->getType() == type && hero->isRepairInProgress())
            return hero.get();
    return nullptr;
}

int32_t HeroesInventory::getAvailableHeroesCount(int32_t type) const
{
    // Heroes in battle are still counted, so this can be above 0 while getHeroForSpawn finds
    // nobody.
    return int32_t(std::count_if(mHeroes.begin(), mHeroes.end(), [type](const HeroPtr& hero) {
        return hero->getType() == type && !hero->isRepairInProgress();
    }));
}

int32_t HeroesInventory::getTotalHeroRepairTime(int32_t type) const
{
    int32_t total = 0;
    for (const HeroPtr& hero : mHeroes)
        if (hero->getType() == type && hero->isRepairInProgress())
            total += hero->getRepairTotalTime();
    return total;
}

int32_t HeroesInventory::getTotalHeroRepairRemainedTime(int32_t type) const
{
    int32_t longest = 0;
    // Takes the maximum, unlike the sum above: clones with 600 and 300 seconds left give 600.
    for (const HeroPtr& hero : mHeroes)
        if (hero->getType() == type && hero->isRepairInProgress())
            longest = std::max(longest, int32_t(hero->getRepairRemainedTime()));
    return longest;
}

bool HeroesInventory::startLevelUp(int32_t type)
{
    Hero* hero = getHeroByType(type);
    if (!hero)
        return false;
    // The result tells only that a hero of the type exists, not whether its level-up began.
    hero->startLevelUp();
    return true;
}

int32_t HeroesInventory::getFreeAttackerSlot(bool space) const
{
    const int32_t hqLevel = mStarBase ? mStarBase->getHeadquartersLevel() : 0;
    const plist::Elem slots = plist::getElem(config::getConfig(kConfigHeroes), "attack_slots_count");
    // The level is tested before the cast, since a negative one would turn into a huge unsigned
    // index. A missing entry reads as 0 slots.
    const int32_t count = hqLevel < 0 ? 0 : plist::getInt(plist::getElemByIndex(slots, uint32_t(hqLevel)), 0);
    if (count <= 0)
        return -1;
    if (mHeroes.empty())
        return 1;
    // Searches upwards so that gaps are filled first: with three slots and 1 and 3 taken, the
    // answer is 2. Ground and space slots are compared separately through `space`.
    for (int32_t slot = 1; slot <= count; ++slot)
    {
        const bool used = std::any_of(mHeroes.begin(), mHeroes.end(), [slot, space](const HeroPtr& hero) {
            return hero->getAttackSlotNumber(space) == slot;
        });
        if (!used)
            return slot;
    }
    return -1;
}

int32_t HeroesInventory::getHeroCardNum(int32_t type) const
{
    // The type is checked before the base, so a bad type is reported even when there is no base.
    if (!checkCardType(type) || !mStarBase)
        return 0;
    return mStarBase->getResourcesWS().getCount(ResourceWS::getCardTypeForHero(type));
}

bool HeroesInventory::addHeroCards(int32_t type, int32_t count)
{
    if (!checkCardType(type) || !ZYR_CHECK_TEXT(count >= 0, "cardNum >= 0") || !mStarBase)
        return false;
    mStarBase->addResourceWS(ResourceWS::getCardTypeForHero(type), count);
    return true;
}

bool HeroesInventory::hasHeroCards(int32_t type, int32_t count) const
{
    if (!checkCardType(type) || !ZYR_CHECK_TEXT(count >= 0, "cardNum >= 0"))
        return false;
    return getHeroCardNum(type) >= count;
}

bool HeroesInventory::spendHeroCards(int32_t type, int32_t count)
{
    if (!checkCardType(type))
        return false;
    // Comes after the type check, so a bad type fails even for a count of 0.
    if (count <= 0)
        return true;
    if (!mStarBase || getHeroCardNum(type) < count)
        return false;
    mStarBase->spendResourceWS(ResourceWS::getCardTypeForHero(type), count);
    return true;
}

bool HeroesInventory::canUnlockHero(int32_t type) const
{
    if (!isHeroType(type) || getHeroByType(type))
        return false;
    // Compares with the card price of grade 1, the same figure unlockHero then spends.
    return getHeroCardNum(type) >= Hero::getNumCardForUpgrade(type, 1);
}

Hero* HeroesInventory::unlockHero(int32_t type)
{
    if (!canUnlockHero(type))
        return nullptr;
    const int32_t cards = Hero::getNumCardForUpgrade(type, 1);
    // The result can be ignored because canUnlockHero has just compared the same price with the
    // same card count.
    if (cards > 0)
        spendHeroCards(type, cards);
    HeroPtr hero = makeHero();
    hero->init(type);
    protocol::sendStarBaseAction(protocol::sbaHeroUpgrade, {NamedUniParam("hero_type", Hero::typeToProto(type))});
    // Pushes the queued unlock out now instead of leaving it to the batch timer.
    protocol::sendActionsForced(false);
    mHeroes.push_back(hero);
    // Runs after the append, so the new hero is already in the list when the power is updated.
    if (mStarBase)
        mStarBase->updatePower("heroes");
    return hero.get();
}

Hero* HeroesInventory::addHero(int32_t type)
{
    if (!ZYR_CHECK_TEXT(isHeroType(type), "type < numTypes"))
        return nullptr;
    HeroPtr hero = makeHero();
    hero->init(type);
    // -1 means no other hero of the type, and the new one then keeps the clone number init gave
    // it. Otherwise it goes one past the largest: 0 and 4 give 5, and the gap is not reused.
    int32_t largest = -1;
    for (const HeroPtr& other : mHeroes)
        if (other->getType() == type)
            largest = std::max(largest, other->getCloneUID());
    if (largest >= 0)
        hero->setCloneUID(largest + 1);
    mHeroes.push_back(hero);
    return hero.get();
}
}  // namespace gameAPI
