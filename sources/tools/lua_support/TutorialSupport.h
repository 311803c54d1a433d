#pragma once

// The tutorial's and the revenge's script classes, all helpers called on
// their class tables: TutorialHelper (the flags, the resource grant, the
// reference mission), TutorialManagerHelper (the themes), TutorialModuleHelper
// and RevengeHelper, whose attacker's rating is a PlayerRating.

#include "tools/lua_support/StarBaseSupport.h"

namespace lua_support
{
// Each at its place in the export unit's class order.
void addTutorialClasses();  // TutorialHelper, TutorialManagerHelper
void addRevengeHelperClass();
void addTutorialModuleHelperClass();
}  // namespace lua_support
