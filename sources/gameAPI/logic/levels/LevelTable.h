#pragma once

#include "core/Assert.h"
#include "core/plist/PlistAccess.h"

#include <cstdint>

// The per-level arrays of the unit and technology configs: entry N holds the
// parameters of level N. Config data is outside input, so a missing entry is
// reported and answered empty.
namespace gameAPI::level_table
{
// Entry `level` of `levels`; empty, reported as "attr.isValid()", when absent
// or when `level` is negative.
inline plist::Elem levelParams(plist::Elem levels, int32_t level)
{
    plist::Elem attr;
    if (levels && level >= 0)
        attr = plist::getElemByIndex(levels, uint32_t(level));
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return attr;
}

// The highest level of `levels`; -1, reported, for a missing or empty table.
inline int32_t maxLevel(plist::Elem levels)
{
    if (!ZYR_CHECK_TEXT(levels, "attr.isValid()") ||
        !ZYR_CHECK_TEXT(plist::getNumElems(levels) > 0, "attr.getNumElems() > 0"))
        return -1;
    return int32_t(plist::getNumElems(levels)) - 1;
}

// The level below the first one marked "required_space_unlock"; maxLevel
// when none is marked.
inline int32_t withoutResearchMaxLevel(plist::Elem levels)
{
    const int32_t highest = maxLevel(levels);
    for (int32_t level = 0; level <= highest; ++level)
        if (plist::getBool(plist::getElem(plist::getElemByIndex(levels, uint32_t(level)), "required_space_unlock"),
                           false))
            return level - 1;
    return highest;
}
}  // namespace gameAPI::level_table
