#pragma once

#include "gameAPI/logic/buildings/Building.h"

#include <cstdint>

namespace gameAPI
{
// A totem: a building that raises a property of the buildings of one group
// standing within its reach. Its parameters are the level's entry of
// "daily_rewards"."buildings".<type name>; levels past the table use its
// last entry, and a missing table is reported ("attr.isValid()").
class BaseTotem : public Building
{
public:
    enum TotemProperty : int32_t
    {
        tpDPS,  // damage per second, configuration name "dps"
        tpNumProperties,
    };

    using Building::Building;
    int32_t getBuildingGroup() const override { return bgTotem; }

    // "building_group": the group it acts on (a group's name).
    static int32_t getTargetType(int32_t type, int32_t level);
    // "property": "dps" gives tpDPS; any other text, reported, tpNumProperties.
    static int32_t getTargetProperty(int32_t type, int32_t level);
    static float getActionRadius(int32_t type, int32_t level);  // "radius", 0
    // "value": its whole part, 0.
    static int32_t getActionValue(int32_t type, int32_t level);
};

// The amplifying towers of the ground and space bases (types 32 and 56).
class AmplifyingTower : public BaseTotem
{
public:
    using BaseTotem::BaseTotem;
};
}  // namespace gameAPI
