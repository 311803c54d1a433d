#pragma once

// The script classes of the army's types and the player's unlocks:
// UnitsHelper, TechsHelper, ResearchedUnlocksHelper and UnlocksHelper, and
// the global type-name functions of units, technologies and heroes. The
// classes have no objects: scripts call them on their class tables.
namespace lua_support
{
// The four classes, in that order.
void addArmyHelperClasses();
// "getProtoUnitTypeByUnitType", "getUnitTypeName", "getUnitTypeByName",
// "getHeroTypeName", "getHeroTypeByName", "getTechTypeName".
void addArmyTypeNameFunctions();
}  // namespace lua_support
