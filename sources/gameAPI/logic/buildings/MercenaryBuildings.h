#pragma once

#include "gameAPI/logic/buildings/Building.h"

#include <cstdint>

namespace gameAPI
{
// A building that lends mercenaries (types 4, 7, 23, "buildings_mercenary").
// Its finished upgrade ends every star port's mercenaries cooldown at once;
// so does the end of its life time when no mercenary building is left.
class MercenariesBuildingBase : public Building
{
public:
    using Building::Building;

    // The unit type ("units_type", a unit name) and the count it gives.
    int32_t getUnitType() const;
    int32_t getUnitCount() const;

    bool onUpgradeProcessFinished(Process* upgradeProcess) override;
    bool onLimitedTimeProcessFinished(Process* timeProcess) override;
};

class AtomicCavalry : public MercenariesBuildingBase
{
public:
    using MercenariesBuildingBase::MercenariesBuildingBase;
};

class ShellSquadron : public MercenariesBuildingBase
{
public:
    using MercenariesBuildingBase::MercenariesBuildingBase;
};

class TechForceZeta : public MercenariesBuildingBase
{
public:
    using MercenariesBuildingBase::MercenariesBuildingBase;
};

// The platforms' base (group "platform").
class Platform : public Building
{
public:
    using Building::Building;
};

// The helicopter platform (type 33) counts as a mercenary building: its
// finished upgrade, and its removal when it was the last one, end the star
// ports' mercenaries cooldown; its finished upgrade also buys the
// helicopters' mini boost.
class HelicopterPlatform : public Platform
{
public:
    using Platform::Platform;

    // Seconds left of the active helicopters' boost; 0 without one or once over.
    int32_t getBoostLimitedTime() const;
    // Its configured duration.
    static int32_t getBoostTotalTime();

    bool onUpgradeProcessFinished(Process* upgradeProcess) override;
    bool removeSelf() override;
};
}  // namespace gameAPI
