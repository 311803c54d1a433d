#pragma once

// The script classes of the space base's buildings and of the buildings
// that join them in the export unit's class order: the shuttle, the
// amplifying tower, the helicopter platform, the space platform, the space
// headquarters, the two antimatter generators, the antimatter storage and
// the corporation headquarters; and the static SpaceConcentrateMine lookups.

#include "gameAPI/logic/buildings/BaseStorage.h"
#include "gameAPI/logic/buildings/BaseTotem.h"
#include "gameAPI/logic/buildings/CorporateHQ.h"
#include "gameAPI/logic/buildings/Headquarters.h"
#include "gameAPI/logic/buildings/MercenaryBuildings.h"
#include "gameAPI/logic/buildings/SpaceConcentrateMine.h"
#include "gameAPI/logic/buildings/SpacePlatform.h"
#include "gameAPI/logic/buildings/SpaceShuttle.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(gameAPI::SpaceShuttle)
ZYR_LUA_TYPE(gameAPI::AmplifyingTower)
ZYR_LUA_TYPE(gameAPI::HelicopterPlatform)
ZYR_LUA_TYPE(gameAPI::SpacePlatform)
ZYR_LUA_TYPE(gameAPI::SpaceHeadquarters)
ZYR_LUA_TYPE(gameAPI::SpaceAntimatterEnergyGenerator)
ZYR_LUA_TYPE(gameAPI::SpaceAntimatterTitanGenerator)
ZYR_LUA_TYPE(gameAPI::AntimatterStorage)
ZYR_LUA_TYPE(gameAPI::CorporateHQ)

namespace lua_support
{
// The static class SpaceConcentrateMine, after BaseStorage.
void addSpaceConcentrateMineClass();
// SpaceShuttle, after StarPort.
void addSpaceShuttleClass();
// AmplifyingTower, HelicopterPlatform, SpacePlatform, SpaceHeadquarters,
// SpaceAntimatterEnergyGenerator, SpaceAntimatterTitanGenerator,
// AntimatterStorage and CorporateHQ, in this order, before Garbage.
void addSpaceBuildingClasses();
// The rows a class of this unit was registered with, in order (the
// registrar adds __gc after them); empty for another name.
const std::vector<luaL_Reg>& spaceClassMethods(const char* className);
// Pushes the building under its class when it is one of these; false (and
// nothing pushed) otherwise.
bool pushSpaceBuilding(lua_State* L, gameAPI::Building* building);

// The rows the other units give these classes: the unit and technology
// production sets on the shuttle, the storage and mine sets, the unlock
// research set on the space headquarters.
void appendShuttleUnitRows(std::vector<luaL_Reg>& rows);
void appendShuttleTechRows(std::vector<luaL_Reg>& rows);
template <class T>
void appendStorageRows(std::vector<luaL_Reg>& rows);
template <class T>
void appendMineRows(std::vector<luaL_Reg>& rows);
void appendSpaceHeadquartersResearchSet(std::vector<luaL_Reg>& rows);
}  // namespace lua_support
