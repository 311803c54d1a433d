#pragma once

#include <cstdint>

namespace gameAPI
{
// The player ranks; the protocol's grade is (rank + 1) * 10.
enum class RankType : int32_t
{
    PrivateSoldier,     // "private"
    Private1stClass,    // "private_first_class"
    Corporal,           // "corporal"
    Sergeant,           // "sergeant"
    MasterSergeant,     // "master_sergeant"
    FirstSergeant,      // "first_sergeant"
    SergeantMajor,      // "sergeant_major"
    WarrantOfficer,     // "warent_officer"
    SecondLieutenant,   // "second_lieutenant"
    FirstLieutenant,    // "first_lieutenant"
    Captain,            // "captain"
    Major,              // "major"
    LtColonel,          // "lieutenant_colonel"
    Colonel,            // "colonel"
    BrigadierGeneral,   // "brigadier_general"
    MajorGeneral,       // "major_general"
    LieutenantGeneral,  // "lieutenant_general"
    General,            // "general"
    GeneralOfArmy,      // "army_general"
    GeneralOfGalaxy,    // "general_of_the_galaxy"
    RanksCount,
};
}  // namespace gameAPI
