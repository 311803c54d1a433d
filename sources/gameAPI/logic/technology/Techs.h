#pragma once

#include "gameAPI/protocol/ProtocolKinds.h"

#include <cstdint>

namespace gameAPI::techs
{
// What a technology is used on ("all", "building", "unit").
enum TargetType : int32_t
{
    ttAny,
    ttBase,
    ttUnits,
    numTargetTypes,
};

// The battle objects for which a technology's configuration gives its own
// rate; the comment is the rate's key.
enum ObjectsGroup : int32_t
{
    ogFlyUnits,      // "fly_units_rate"
    ogGroundUnits,   // "groud_units_rate"
    ogHQ,            // "hq_rate"
    ogTowers,        // "towers_rate"
    ogBuildings,     // "buildings_rate"
    ogStorages,      // "storages_rate"
    ogMinings,       // "minings_rate"
    ogWalls,         // "walls_rate"
    ogFlyHeroes,     // "fly_heroes_rate"
    ogGroundHeroes,  // "ground_heroes_rate"
    numObjectsGroups,
};
}  // namespace gameAPI::techs
