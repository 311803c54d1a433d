#pragma once

#include "math/Vec2.h"

#include <cstdint>

class StarBaseBorderVisualizatorBase;

// The one border view of the base scene, made by the game start and deleted
// by the game's reset and shutdown. Every operation does nothing (or
// answers false) while there is no view.
namespace starbase_border
{
// Makes a view of the kind (space or ground) the current one; an earlier
// one is deleted first.
void init(bool space);
void shutdown();
StarBaseBorderVisualizatorBase* get();

void show();
void hide();
void recreate();
// Whether the map cell lies inside the base: on a ground base near a
// building, on a space base on a platform. The placement rules ask it.
bool isInside(const Vec2& cell);
// On a space base: farther than two grid cells from every platform.
bool isOutsidePlatforms(const Vec2& cell);
}  // namespace starbase_border
