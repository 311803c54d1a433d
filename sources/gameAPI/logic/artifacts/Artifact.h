#pragma once

#include <cstdint>

namespace gameAPI
{
// An artifact. Unit artifacts are 0 to 7, 9 and 11; hero artifacts 8, 10
// and 12 to 15; tower artifacts 16 to 21. The protocol's type is the type + 1.
class Artifact
{
public:
    enum Type : int32_t
    {
        tResurrection,        // "resurrection"
        tClonning,            // "clonning"
        tDestruction,         // "destruction"
        tBerserk,             // "berserk"
        tQuantum,             // "quantum"
        tDurability,          // "durability"
        tAbsorption,          // "absorption"
        tReactivity,          // "reactivity"
        tHeroesDestruction,   // "heroes_destruction"
        tReversibility,       // "reversibility"
        tHeroesReactivity,    // "heroes_reactivity"
        tReflection,          // "reflection"
        tHeroesDurability,    // "heroes_durability"
        tHeroesQuantum,       // "heroes_quantum"
        tHeroesResurrection,  // "heroes_resurrection"
        tHeroesBerserk,       // "heroes_berserk"
        tTowersDurability,    // "towers_durability"
        tTowersDestruction,   // "towers_destruction"
        tTowersRampage,       // "towers_rampage"
        tTowersAbsorption,    // "towers_absorption"
        tTowersQuantum,       // "towers_quantum"
        tTowersReflection,    // "towers_reflection"
        numTypes,
    };
};
}  // namespace gameAPI
