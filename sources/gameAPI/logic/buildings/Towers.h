#pragma once

#include "gameAPI/logic/buildings/Building.h"

namespace gameAPI
{
// The defence towers. Each kind has a ground class, an antimatter-built
// variant deriving from it and a space type built as the ground class on the
// space base; the scripts reach all three types through the kind's one
// script class. Their fire in battle is the battle's part, which reads the
// parameters below: each is the level's entry of "towers".<type name>, a
// missing entry reported ("attr.isValid()") and answered with the default.
class BaseTower : public Building
{
public:
    using Building::Building;
    int32_t getBuildingGroup() const override { return bgTower; }
    // The configured health; in a battle raised by the corporation's defence
    // bonus and the base's active health module of the tower's type.
    void updateLevelParams() override;

    // The 18 tower types: the six kinds, their antimatter and space types.
    static bool isTowerType(int32_t type);

    // "target": ground 0, air 1, all 2; 3, reported, for another text.
    static int32_t getTargetType(int32_t type, int32_t level);
    // "damage": unit 0, splash 1; 2, reported, for another text.
    static int32_t getDamageType(int32_t type, int32_t level);
    static float getSplashSize(int32_t type, int32_t level);  // "splash_size", 0
    // "priority": closest 0, favorite 1; 2, reported, for another text.
    static int32_t getPriorityTarget(int32_t type, int32_t level);
    // "favorite_unit": a unit's name; "none" (and no name) gives 10, no favourite.
    static int32_t getFavoriteUnit(int32_t type, int32_t level);
    // "favorite_dmg_coef": the damage factor against the favourite; 1.
    static float getFavoriteDmgCoef(int32_t type, int32_t level);
    static float getMaxDist(int32_t type, int32_t level);    // "max_dist": range, 0
    static float getMinDist(int32_t type, int32_t level);    // "min_dist": dead zone, 0
    static int32_t getDPS(int32_t type, int32_t level);      // "dps": damage a second, 0
    static float getShotSpeed(int32_t type, int32_t level);  // "speed", 0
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
    bool isWall() const override { return true; }
};
}  // namespace gameAPI
