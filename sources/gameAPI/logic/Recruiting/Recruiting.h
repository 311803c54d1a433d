#pragma once

#include <cstdint>

namespace gameAPI::recruiting
{
// The recruiting board's sort orders: the first three send "sort"; the last
// two send none.
enum Filter : int32_t
{
    AverageDamage,  // "average_damage"
    PlayerRank,     // "player_grade"
    CrystalsPrice,  // "crystals_price"
    FiltersCount,
    None,
    numFilters,
};

// A recruiting request's status.
enum Status : int32_t
{
    New = 1,
    Active,
    Reserved,
    Purchased,
    numStatuses,
};
}  // namespace gameAPI::recruiting
