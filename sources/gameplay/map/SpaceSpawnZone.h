#pragma once

#include "math/Vec2.h"

#include <cstdint>

class Sprite;

// The landing strips of a space attack: the empty cells along each space
// platform's edges, up to four deep, shown as a coarse overlay of tiles
// (one tile per 2 x 2 map cells). The attacker taps zones to select them;
// selected zones become walkable landing ground, and once the attack's
// allowed number is selected the others go. Built when the scene has
// loaded, cleared on reset and shutdown.
namespace space_spawn_zone
{
constexpr int32_t kOverlayWidth = 42;
constexpr int32_t kOverlayHeight = 42;
constexpr int32_t kMaxDepth = 4;  // map cells of a strip, at most
constexpr int32_t kTileLayerOffset = 850;

struct Zone
{
    int32_t x = 0, y = 0;  // the first map cell of the rectangle
    int32_t w = 0, h = 0;  // its size in map cells
    uint8_t spawned = 0;   // selected at a selection: walkable since
    uint8_t selected = 0;
};

struct OverlayCell
{
    int32_t count = 0;        // zones covering it
    int32_t highlighted = 0;  // selected zones covering it, never below 0
    Sprite* sprite = nullptr;
};

void build();
void clear();
// The zone under a scene point: the largest unspawned zone containing its
// cell, -1 for none or when a spawned zone contains it.
int32_t findZoneAt(const Vec2& point);
bool isSelected(int32_t index);
void select(int32_t index, bool selected);
// Shows or hides the tiles of zones nobody selected.
void setIsSpawnZoneAppeared(bool appeared);

// ---- Read by tests and the scene.
int32_t getNumZones();
const Zone* getZone(int32_t index);
// Null outside the overlay or before a build.
const OverlayCell* getOverlayCell(int32_t i, int32_t j);
int32_t getSelectedCount();
}  // namespace space_spawn_zone
