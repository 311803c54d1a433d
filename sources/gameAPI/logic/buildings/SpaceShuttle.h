#pragma once

#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/buildings/TechProducer.h"
#include "gameAPI/logic/buildings/UnitProducer.h"

#include <memory>

namespace gameAPI
{
// The ground building that carries an attack to a space base (type 36): it
// trains and keeps troops like a star port and makes battle technologies
// like the tech centre, at its own speed; its level sets the store sizes
// and how many heroes go with it.
class SpaceShuttle : public Building
{
public:
    SpaceShuttle(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace);
    ~SpaceShuttle() override;

    // The building as a shuttle; null for any other.
    static SpaceShuttle* fromBuilding(Building* building);

    // "space_shuttle"."shuttle"[level]: troop places ("units_capacity"),
    // technology places and speed ("technology_info.capacity", ".speed")
    // and the heroes an attack takes ("attack_hero_slots_count"), each 1 by
    // default; a missing entry or key is reported.
    static int32_t getUnitsCapacity(int32_t level);
    static int32_t getTechsCapacity(int32_t level);
    static int32_t getHeroesCapacity(int32_t level);
    static float getProductionTechSpeedCoef(int32_t level);
    // The first level whose hero slots equal `slots`; the number of levels
    // when none does.
    static int32_t getHeroesSlotRequirementLevel(int32_t slots);

    // The building's, then both producers from the same record; true when
    // both loaded.
    bool load(const game_logic::builds::Build* info) override;
    // The building's, then the producers' capacities of the level.
    void updateLevelParams() override;

    UnitProducer& getUnitProducer() { return *mUnitProducer; }
    const UnitProducer& getUnitProducer() const { return *mUnitProducer; }
    TechProducer& getTechProducer() { return *mTechProducer; }
    const TechProducer& getTechProducer() const { return *mTechProducer; }
    // The production processes hand themselves to the producers.
    void setUnitProcess(Process* process);
    void setTechProcess(Process* process);

private:
    void updateCapacities();

    std::unique_ptr<UnitProducer> mUnitProducer;
    std::unique_ptr<TechProducer> mTechProducer;
};
}  // namespace gameAPI
