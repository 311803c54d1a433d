#pragma once

#include <cstdint>

namespace gameAPI
{
// Garbage on a base. The forest and phantom kinds have no script constant
// but reach scripts by number like the others.
class Garbage
{
public:
    enum Type : int32_t
    {
        gtAsteroid1,     // "asteroid1"
        gtAsteroid2,     // "asteroid2"
        gtSatellite1,    // "satellite1"
        gtSatellite2,    // "satellite2"
        gtSatellite3,    // "satellite3"
        gtShip1,         // "ship1"
        gtShip2,         // "ship2"
        gtShip3,         // "ship3"
        gtTitanWagon,    // "titan_wagon"
        gtRadioModule,   // "radio_module"
        gtOldTurret,     // "old_turret"
        gtOldPlasma,     // "old_plasma"
        gtOldTesla,      // "old_tesla"
        gtOldGenerator,  // "old_generator"
        gtForestLittle1,  // "forest_little_1"
        gtForestLittle2,  // "forest_little_2"
        gtForestLittle3,  // "forest_little_3"
        gtForestBig1,     // "forest_big_1"
        gtForestBig2,     // "forest_big_2"
        gtForestBig3,     // "forest_big_3"
        gtPhantomArmy,    // "phantom_army"
        gtPhantomRocket,  // "phantom_rocket"
        gtPhantomTitan,   // "phantom_titan"
        gtPhantomEnergy,  // "phantom_energy"
        gtPhantomHeroPad,  // "phantom_hero_pad"
        gtPhantomDronPod,  // "phantom_dron_pod"
        numGarbageTypes,
    };
};
}  // namespace gameAPI
