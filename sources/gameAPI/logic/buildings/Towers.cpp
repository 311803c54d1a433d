#include "gameAPI/logic/buildings/Towers.h"

#include "common/config/Config.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/levels/LevelTable.h"
#include "gameAPI/logic/modules/Inventory.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/logic/units/Units.h"

#include <cmath>
#include <cstring>

namespace gameAPI
{
void BaseTower::updateLevelParams()
{
    Building::updateLevelParams();
    StarBase* base = getStarBase();
    if (!base || !base->getAttackInfo().isValid() || mMaxHealth <= 0)
        return;
    double health = mMaxHealth * buildsDefenseFactor(base, mType);
    const Module* module = base->getInventory().getActiveModuleByType(Module::getTypeForBuilding(mType));
    if (module && module->hasAttribute(Module::aHealth))
        health *= 1.0 + double(module->getAttributeValue(Module::aHealth, false)) / 100.0;
    if (std::fabs(health - mMaxHealth) >= 0.001)
        mMaxHealth = mHealth = health;
}

bool BaseTower::isTowerType(int32_t type)
{
    using namespace buildings;
    switch (type)
    {
    case btGattlingTower:
    case btRocketLauncher:
    case btMultiRocket:
    case btAntiAircraftTower:
    case btTeslaTower:
    case btPlasmaTower:
    case btGattlingTower_am:
    case btRocketLauncher_am:
    case btMultiRocket_am:
    case btAntiAircraftTower_am:
    case btTeslaTower_am:
    case btPlasmaTower_am:
    case btSpaceGattlingTower:
    case btSpaceRocketLauncher:
    case btSpaceMultiRocket:
    case btSpaceAntiAircraftTower:
    case btSpaceTeslaTower:
    case btSpacePlasmaTower:
        return true;
    default:
        return false;
    }
}

namespace
{
// The level's entry of the tower type; empty, reported, when absent.
plist::Elem towerParams(int32_t type, int32_t level)
{
    const int32_t index = config::getIndexByName("towers");
    plist::Elem levels;
    if (index >= 0 && BaseTower::isTowerType(type))
        levels = plist::getElem(plist::Elem(config::getConfig(uint32_t(index))), Building::getTypeName(type));
    return level_table::levelParams(levels, level);
}

plist::Elem towerValue(int32_t type, int32_t level, const char* key)
{
    return plist::getElem(towerParams(type, level), key);
}
}  // namespace

int32_t BaseTower::getTargetType(int32_t type, int32_t level)
{
    return units::getTargetTypeByName(plist::getString(towerValue(type, level, "target"), ""));
}

int32_t BaseTower::getDamageType(int32_t type, int32_t level)
{
    return units::getDamageTypeByName(plist::getString(towerValue(type, level, "damage"), ""));
}

float BaseTower::getSplashSize(int32_t type, int32_t level)
{
    return plist::getFloat(towerValue(type, level, "splash_size"), 0.0f);
}

int32_t BaseTower::getPriorityTarget(int32_t type, int32_t level)
{
    return units::getPriorityTargetTypeByName(plist::getString(towerValue(type, level, "priority"), ""));
}

int32_t BaseTower::getFavoriteUnit(int32_t type, int32_t level)
{
    const char* name = plist::getString(towerValue(type, level, "favorite_unit"), "none");
    if (strcmp(name, "none") == 0)
        return units::numUnitTypes;
    return units::getUnitTypeByName(name);
}

float BaseTower::getFavoriteDmgCoef(int32_t type, int32_t level)
{
    return plist::getFloat(towerValue(type, level, "favorite_dmg_coef"), 1.0f);
}

float BaseTower::getMaxDist(int32_t type, int32_t level)
{
    return plist::getFloat(towerValue(type, level, "max_dist"), 0.0f);
}

float BaseTower::getMinDist(int32_t type, int32_t level)
{
    return plist::getFloat(towerValue(type, level, "min_dist"), 0.0f);
}

int32_t BaseTower::getDPS(int32_t type, int32_t level)
{
    return plist::getInt(towerValue(type, level, "dps"), 0);
}

float BaseTower::getShotSpeed(int32_t type, int32_t level)
{
    return plist::getFloat(towerValue(type, level, "speed"), 0.0f);
}
}  // namespace gameAPI
