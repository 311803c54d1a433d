#include "gameAPI/logic/StarBase/StarBasePower.h"

#include "common/config/Config.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/buildings/Towers.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace gameAPI
{
namespace
{
double attackValue(const char* path, double fallback)
{
    const int32_t index = config::getIndexByName("attack");
    if (index < 0)
        return fallback;
    const plist::Elem value = plist::getElemByPath(plist::Elem(config::getConfig(uint32_t(index))), path);
    return value ? double(plist::getFloat(value, float(fallback))) : fallback;
}

// What a total or component gives out: never negative, truncated.
uint64_t truncated(double value)
{
    return value > 0 ? uint64_t(value) : 0;
}

// A tower's damage per second. Modules, artifacts and totems would raise it
// by their percentages; a base without them takes each as 0.
double towerDPS(const Building& tower)
{
    return double(BaseTower::getDPS(tower.getBuildingType(), tower.getLevel()));
}

double hitPoints(const Building& building)
{
    return double(Building::getHealth(building.getBuildingType(), building.getLevel()));
}
}  // namespace

StarBasePower::StarBasePower(StarBase* starBase)
    : mStarBase(starBase),
      mWeightHP(attackValue("base_power_indicator.weight_hp", 2.0)),
      mWeightDPS(attackValue("base_power_indicator.weight_dps", 10.0))
{
}

bool StarBasePower::counts(const Building& building) const
{
    return building.isSpace() == mSide;
}

void StarBasePower::recalculate(bool side, const char* category)
{
    mSide = side;
    const char* name = category ? category : "";
    if (strcmp(name, "buildings") == 0)
        recalculateBuildings();
    else if (strcmp(name, "towers") == 0)
    {
        recalculateBuildings();
        recalculateTowersDPS();
    }
    else if (strcmp(name, "heroes") == 0 || strcmp(name, "anti_artifacts") == 0)
    {
        // Defending heroes and artifact protections join with their items.
    }
    else
    {
        recalculateBuildings();
        recalculateTowersDPS();
    }
    recalculateTotal();
}

void StarBasePower::recalculateBuildings()
{
    mBuildingsHP = mTowersHP = mWallsHP = 0;
    if (!mStarBase)
        return;
    for (int32_t type = 0; type < Building::numBuildingTypes; ++type)
    {
        const int32_t group = Building::getGroupByBuildingType(type);
        if (group == Building::bgSpacePlatform)
            continue;
        const std::vector<Building*>* list = mStarBase->getBuildingsOfType(type);
        for (size_t i = 0; list && i < list->size(); ++i)
        {
            const Building& building = *(*list)[i];
            if (!counts(building))
                continue;
            const double h = hitPoints(building);
            if (group == Building::bgTower)
                mTowersHP += h;
            else if (group == Building::bgWall)
                mWallsHP += h;
            else
                mBuildingsHP += h;
        }
    }
}

void StarBasePower::recalculateTowersDPS()
{
    mTowersDPS = 0;
    if (!mStarBase)
        return;
    for (int32_t type = 0; type < Building::numBuildingTypes; ++type)
    {
        if (!BaseTower::isTowerType(type))
            continue;
        const std::vector<Building*>* list = mStarBase->getBuildingsOfType(type);
        for (size_t i = 0; list && i < list->size(); ++i)
            if (counts(*(*list)[i]) && (*list)[i]->getBuildingGroup() == Building::bgTower)
                mTowersDPS += towerDPS(*(*list)[i]);
    }
}

void StarBasePower::recalculateTotal()
{
    const double hp = mBuildingsHP + mTowersHP + mWallsHP + mHeroesHP;
    const double total = hp * mWeightHP * (1.0 + mAntiArtifactBonus) + (mTowersDPS + mHeroesDPS) * mWeightDPS;
    mTotal = total > 0 ? total : 0;
}

uint64_t StarBasePower::getPower(const char* key) const
{
    const char* name = key ? key : "";
    if (strcmp(name, "base_total_dps") == 0)
        return truncated(mTowersDPS + mHeroesDPS);
    if (strcmp(name, "base_total_hp") == 0)
        return truncated(mBuildingsHP + mTowersHP + mWallsHP + mHeroesHP);
    if (strcmp(name, "towers_dps") == 0)
        return truncated(mTowersDPS);
    if (strcmp(name, "heroes_dps") == 0)
        return truncated(mHeroesDPS);
    if (strcmp(name, "buildings_hp") == 0)
        return truncated(mBuildingsHP);
    if (strcmp(name, "towers_hp") == 0)
        return truncated(mTowersHP);
    if (strcmp(name, "walls_hp") == 0)
        return truncated(mWallsHP);
    return truncated(mTotal);
}

uint64_t StarBasePower::getBuildingPower(int32_t objectUID) const
{
    const Building* building = mStarBase && objectUID > 0 ? mStarBase->getBuildingByUID(uint32_t(objectUID)) : nullptr;
    if (!building)
        return 0;
    const int32_t group = building->getBuildingGroup();
    double d = 0;
    if (group == Building::bgTower && counts(*building))
        d = towerDPS(*building);
    if (group == Building::bgSpacePlatform)
        return 0;
    const double h = counts(*building) ? hitPoints(*building) : 0;
    return truncated(h * mWeightHP + d * mWeightDPS);
}
}  // namespace gameAPI
