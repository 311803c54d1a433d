#pragma once

#include "math/Vec2.h"

#include <cstdint>

namespace techs_logic
{
class TeleportUpdateLogic;
}

// The teleport zones of the battle map: the open teleports, in the order
// they opened; every zone is tested with the range of the last one added.
// Distances are squared distances between cell coordinates.
namespace map
{
// A teleport already listed is not listed twice.
void addTeleportZone(techs_logic::TeleportUpdateLogic* teleport);
// Its first entry; order kept.
void removeTeleportZone(techs_logic::TeleportUpdateLogic* teleport);
int32_t getNumTeleportZones();
// Some zone's centre lies closer than the radius.
bool isInTeleportZone(const Vec2& cell);
// The first free cell within the radius of a zone near `cell` replaces it.
bool findFreeCellInTeleportZone(Vec2& cell);
// Closed to dropping `count` places: false inside a zone with that much
// capacity left (the zone met goes to `teleport`), else the base's inside
// test; zones are not looked at for a count of 0 or less.
bool isBaseCell(const Vec2& cell, int32_t count, techs_logic::TeleportUpdateLogic** teleport);
// A free cell and a base cell both lie strictly within `radius` of `cell`.
bool canPlaceTeleport(const Vec2& cell, float radius);
}  // namespace map
