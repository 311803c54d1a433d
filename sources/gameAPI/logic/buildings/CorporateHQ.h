#pragma once

#include "common/SimpleArray.h"
#include "gameAPI/logic/buildings/Building.h"

#include <cstdint>

namespace gameAPI
{
// The corporation headquarters (type 15): the reinforcements the
// corporation lent the player, one entry per unit type and level, within
// the troop places of its level. The star base fills them from the profile.
class CorporateHQ : public Building
{
public:
    static constexpr uint32_t kMaxReinforcements = 32;

    struct Reinforcement
    {
        int32_t unitType = 10;
        int32_t unitLevel = -1;
        int32_t count = 0;
    };

    using Building::Building;

    // "corporateHQ"."corporate_hq"[level]."reinf_capacity"; 0 when absent.
    static int32_t getInfo_reinforcementCapacity(int32_t level);

    void updateLevelParams() override;

    int32_t getReinforcementsCount() const { return int32_t(mReinforcements.size()); }
    // 10 (type) or -1 (level, count) for a bad index.
    int32_t getReinforcementUnitType(int32_t index) const;
    int32_t getReinforcementUnitLevel(int32_t index) const;
    int32_t getReinforcementUnitCount(int32_t index) const;
    bool canAddReinforcement(int32_t unitType, int32_t unitLevel, int32_t count) const;
    // Units of one type and level join one entry.
    bool addReinforcement(int32_t unitType, int32_t unitLevel, int32_t count);
    int32_t getCapacity() const { return mCapacity; }
    int32_t getUsedPlaces() const { return mUsedPlaces; }

private:
    bool validIndex(int32_t index) const;

    SimpleArray<Reinforcement, kMaxReinforcements> mReinforcements;
    int32_t mCapacity = 0;  // troop places
    int32_t mUsedPlaces = 0;
};
}  // namespace gameAPI
