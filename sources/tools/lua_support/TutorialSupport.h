#pragma once

// The tutorial's and the revenge's script classes, all helpers called on
// their class tables: TutorialHelper (the flags, the resource grant, the
// reference mission), TutorialManagerHelper (the themes), TutorialModuleHelper
// and RevengeHelper; and PlayerRating, a pointer object of a rating record
// (the revenge attacker's).

#include "tools/lua_support/StarBaseSupport.h"

namespace lua_support
{
// Each at its place in the export unit's class order.
void addTutorialClasses();  // TutorialHelper, TutorialManagerHelper
void addRevengeHelperClass();
void addPlayerRatingClass();
void addTutorialModuleHelperClass();
}  // namespace lua_support
