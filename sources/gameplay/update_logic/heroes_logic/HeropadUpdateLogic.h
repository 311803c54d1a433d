#pragma once

#include "gameplay/update_logic/BuildingUpdateLogic.h"

#include <cstdint>
#include <memory>

// The battle logic of a hero pad: a building logic that counts the heroes
// it has sent out and asks its script ("spawnHero") for the next one.
class HeropadUpdateLogic : public BuildingUpdateLogic
{
public:
    // Null (reported) when the building registry is full.
    static std::unique_ptr<HeropadUpdateLogic> create(GamePosition* footprint);
    ~HeropadUpdateLogic() override;
    void leaveRegistries() override;

    // The first hero stands on a pad that has heroes from the start.
    void onBuildingSet() override;
    bool receiveDamage(int32_t attackerRef, float damage) override
    {
        return BuildingUpdateLogic::receiveDamage(attackerRef, damage);
    }
    bool makeDamage(double damage) override { return BuildingUpdateLogic::makeDamage(damage); }

    // The script's answer to "spawnHero"; a yes counts one more hero out.
    bool spawnHero();
    int32_t getSpawnedCount() const { return mSpawnedCount; }

    // ---- The pad list, in creation order.
    static int32_t getHeroPadsCount();
    // Null (reported) outside the list.
    static HeropadUpdateLogic* getHeroPad(int32_t index);
    // The first pad whose building is a hero pad of that hero type.
    static HeropadUpdateLogic* findByHeroType(int32_t heroType);

private:
    explicit HeropadUpdateLogic(GamePosition* footprint);

    int32_t mSpawnedCount = 0;
};
