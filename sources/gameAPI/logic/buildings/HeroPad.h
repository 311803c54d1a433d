#pragma once

#include "gameAPI/logic/buildings/Building.h"

#include <memory>
#include <vector>

namespace gameAPI
{
class Hero;

// The hero pad (ground type 35, space type 55): the clones of one hero type
// stand on it to defend the base, each carrying the pad's UID as the pad of
// the pad's kind. The pad shares the heroes with the inventory.
class HeroPad : public Building
{
public:
    HeroPad(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace) : Building(type, uid, starBase, isSpace) {}

    int32_t getBuildingType() const override;
    // The building's load, then the defender of the record: its clones from
    // the inventory (which the headquarters filled when it loaded first).
    bool load(const game_logic::builds::Build* info) override;

    // "detection_radius" of the type's level entry; 50 when missing (reported).
    static float getDetectionRadius(int32_t buildingType, int32_t level);

    // Of the first hero: its type (numTypes when empty), level and grade (0).
    int32_t getHeroType() const;
    int32_t getHeroLevel() const;
    int32_t getHeroGrade() const;
    int32_t getHeroesSize() const { return int32_t(mHeroes.size()); }
    Hero* getHero() const { return mHeroes.empty() ? nullptr : mHeroes.front().get(); }
    const std::vector<std::shared_ptr<Hero>>& getHeroes() const { return mHeroes; }

    // Places every clone of the type and sends the defence at once; true.
    bool setHero(int32_t heroType);
    // Sends the defence of the first hero; false for an empty pad.
    bool setHeroToDefence();
    // The heroes leave (told to the server); false for an empty pad.
    bool removeHero();
    // The heroes leave without a word to the server.
    void clearHeroes();

private:
    void takeHeroes(int32_t heroType);
    void markHeroes(uint32_t uid);

    std::vector<std::shared_ptr<Hero>> mHeroes;
};
}  // namespace gameAPI
