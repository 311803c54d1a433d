#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace game_logic::heroes
{
class Hero;
}

namespace gameAPI
{
class Hero;
class StarBase;

// The heroes of one side, in load or creation order (a hero's index is its
// ID); clones of a type keep their relative order. The heroes are shared: a
// hero pad and a script's value copy hold them too, so a copy made from this
// inventory sees the same heroes and refers to the same star base. Hero cards
// are the star base's resources without storage. Main thread only.
class HeroesInventory
{
public:
    using HeroPtr = std::shared_ptr<Hero>;

    explicit HeroesInventory(StarBase* starBase) : mStarBase(starBase) {}

    // The heroes of one hero record: each clone (only the first on a base in
    // defense mode; with `skipDamaged` those in repair are passed over), or
    // the record itself when it has no clones. False, reported, for a record
    // that does not load; the heroes appended before stay.
    bool load(const game_logic::heroes::Hero* record, bool skipDamaged);
    bool isLoaded() const { return mLoaded; }
    bool isTutorial() const { return mTutorial; }

    // Null, logged, for an index outside the list.
    Hero* getHeroByID(int32_t index) const;
    Hero* getHeroByType(int32_t type) const;
    Hero* getHeroByTypeAndCloneUID(int32_t type, int32_t cloneUID) const;
    std::vector<HeroPtr> getHeroesByType(int32_t type) const;
    const std::vector<HeroPtr>& getHeroes() const { return mHeroes; }
    int32_t getHeroesCount() const { return int32_t(mHeroes.size()); }
    int32_t getHeroesCountByType(int32_t type) const;
    // The first clone of the type neither in repair nor in the battle.
    Hero* getHeroForSpawn(int32_t type) const;
    Hero* getFirstHeroInRepair(int32_t type) const;
    int32_t getAvailableHeroesCount(int32_t type) const;
    // The sum of the total repair times of the clones in repair.
    int32_t getTotalHeroRepairTime(int32_t type) const;
    // The largest remaining repair (whole seconds); 0 when none runs.
    int32_t getTotalHeroRepairRemainedTime(int32_t type) const;
    // The first hero of the type starts its level-up; true when there is one.
    bool startLevelUp(int32_t type);

    // The smallest attack slot (1 up to "attack_slots_count" at the
    // headquarters level) no hero uses for that kind; 1 without heroes, -1
    // when none is free or the count is 0 or less.
    int32_t getFreeAttackerSlot(bool space) const;

    // Hero cards of a type; a bad type or a negative count is reported.
    int32_t getHeroCardNum(int32_t type) const;
    bool addHeroCards(int32_t type, int32_t count);
    bool hasHeroCards(int32_t type, int32_t count) const;
    // A count of 0 or less succeeds untouched.
    bool spendHeroCards(int32_t type, int32_t count);

    bool canUnlockHero(int32_t type) const;
    // Spends the grade-1 cards, makes a grade-1 hero and sends the unlock at
    // once; null when not allowed.
    Hero* unlockHero(int32_t type);
    // A fresh clone after the largest of its type (marked made in battle);
    // nothing is sent.
    Hero* addHero(int32_t type);
    // The module inventory has loaded: nothing to do here.
    bool onModulesLoaded() { return true; }

    StarBase* getStarBase() const { return mStarBase; }

private:
    HeroPtr makeHero() const;

    StarBase* mStarBase;
    bool mLoaded = false;
    std::vector<HeroPtr> mHeroes;
    bool mTutorial = false;  // field 12 of the last hero record loaded
};
}  // namespace gameAPI
