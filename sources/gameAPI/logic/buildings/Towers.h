#pragma once

#include "gameAPI/logic/buildings/Building.h"

namespace gameAPI
{
// The defence towers. Each kind has a ground class, an antimatter-built
// variant deriving from it and a space type built as the ground class on the
// space base; the scripts reach all three types through the kind's one
// script class. Their fire in battle is the battle's part.
class BaseTower : public Building
{
public:
    using Building::Building;
    int32_t getBuildingGroup() const override { return bgTower; }

    // The 18 tower types: the six kinds, their antimatter and space types.
    static bool isTowerType(int32_t type);
    // "dps" of the level's entry in "towers"; 0 when absent, a missing entry
    // reported.
    static int32_t getDPS(int32_t type, int32_t level);
};

class GattlingTower : public BaseTower
{
public:
    using BaseTower::BaseTower;
};
class GattlingTower_am : public GattlingTower
{
public:
    using GattlingTower::GattlingTower;
};

class RocketLauncher : public BaseTower
{
public:
    using BaseTower::BaseTower;
};
class RocketLauncher_am : public RocketLauncher
{
public:
    using RocketLauncher::RocketLauncher;
};

class AntiAircraftTower : public BaseTower
{
public:
    using BaseTower::BaseTower;
};
class AntiAircraftTower_am : public AntiAircraftTower
{
public:
    using AntiAircraftTower::AntiAircraftTower;
};

class PlasmaTower : public BaseTower
{
public:
    using BaseTower::BaseTower;
};
class PlasmaTower_am : public PlasmaTower
{
public:
    using PlasmaTower::PlasmaTower;
};

class TeslaTower : public BaseTower
{
public:
    using BaseTower::BaseTower;
};
class TeslaTower_am : public TeslaTower
{
public:
    using TeslaTower::TeslaTower;
};

class MultiRocket : public BaseTower
{
public:
    using BaseTower::BaseTower;
};
class MultiRocket_am : public MultiRocket
{
public:
    using MultiRocket::MultiRocket;
};

// The ground and space walls (types 22 and 54).
class Wall : public Building
{
public:
    using Building::Building;
    int32_t getBuildingGroup() const override { return bgWall; }
};
}  // namespace gameAPI
