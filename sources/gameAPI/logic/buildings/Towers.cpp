#include "gameAPI/logic/buildings/Towers.h"

#include "common/config/Config.h"
#include "gameAPI/logic/levels/LevelTable.h"

namespace gameAPI
{
bool BaseTower::isTowerType(int32_t type)
{
    using namespace buildings;
    switch (type)
    {
    case btGattlingTower: case btRocketLauncher: case btMultiRocket: case btAntiAircraftTower:
    case btTeslaTower: case btPlasmaTower: case btGattlingTower_am: case btRocketLauncher_am:
    case btMultiRocket_am: case btAntiAircraftTower_am: case btTeslaTower_am: case btPlasmaTower_am:
    case btSpaceGattlingTower: case btSpaceRocketLauncher: case btSpaceMultiRocket:
    case btSpaceAntiAircraftTower: case btSpaceTeslaTower: case btSpacePlasmaTower:
        return true;
    default:
        return false;
    }
}

int32_t BaseTower::getDPS(int32_t type, int32_t level)
{
    const int32_t index = config::getIndexByName("towers");
    if (index < 0 || !isTowerType(type))
        return 0;
    const plist::Elem levels = plist::getElem(plist::Elem(config::getConfig(uint32_t(index))), getTypeName(type));
    return plist::getInt(plist::getElem(level_table::levelParams(levels, level), "dps"), 0);
}
}  // namespace gameAPI
