#pragma once

// The scripts' constant tables, published from the game's own enumerations:
// each row names an enumerator, so no value is written twice, and a
// compile-time check ties every run of rows to the enumeration it publishes.

#include "lua/LuaZyrPrivate.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace gameLuaConstants
{
// One published value of the enumeration E, under its script name.
template <class E>
struct EnumRow
{
    const char* name;
    E value;
};

// Whether `rows` publish E's values from `first` up to `end` (its count)
// exactly once each, except the values in `unnamed`, which have no
// constant; a row for `end` itself is the count constant and may appear once.
// Nothing else may appear.
template <class E, size_t N>
constexpr bool publishes(const EnumRow<E> (&rows)[N], E first, E end, std::initializer_list<int64_t> unnamed = {})
{
    const int64_t lo = int64_t(first);
    const int64_t hi = int64_t(end);
    int countRows = 0;
    for (const EnumRow<E>& row : rows)
    {
        const int64_t v = int64_t(row.value);
        if (v == hi)
            ++countRows;
        else if (v < lo || v > hi)
            return false;
        for (int64_t skipped : unnamed)
            if (v == skipped)
                return false;
    }
    if (countRows > 1)
        return false;
    for (int64_t v = lo; v < hi; ++v)
    {
        bool skipped = false;
        for (int64_t u : unnamed)
            skipped = skipped || u == v;
        int seen = 0;
        for (const EnumRow<E>& row : rows)
            seen += int64_t(row.value) == v ? 1 : 0;
        if (seen != (skipped ? 0 : 1))
            return false;
    }
    return true;
}

// The rows as the host's constants.
template <class E, size_t N>
constexpr std::array<luaZyr::LuaConstant, N> toConstants(const EnumRow<E> (&rows)[N])
{
    std::array<luaZyr::LuaConstant, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = {rows[i].name, double(int64_t(rows[i].value))};
    return out;
}

// Appends every constant table to the host's "enums" registry; called once
// by the export unit's registration.
void addConstants();
}  // namespace gameLuaConstants
