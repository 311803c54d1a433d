/*
 * Looks up a mine's production boost by building type and level and reads its price, duration and
 * factor. Each reader fetches the entry anew through getProductionBoostInfo, so nothing is cached.
 */
#include "gameAPI/logic/boosts/MineBoost.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "gameAPI/logic/buildings/Building.h"
#include "tools/game_tools/GameTools.h"

namespace gameAPI
{
plist::Elem boost::getProductionBoostInfo(int32_t buildingType, int32_t level)
{
    const plist::Elem levels =
        plist::getElem(config::getConfigByName("production_boosts"), Building::getTypeName(buildingType));
    // level is a position in the list counted from 0. The sign is tested before the cast because
    // -1 would turn into index 4294967295; a negative level gives an empty element and is reported
    // like a missing one.
    const plist::Elem attr = level >= 0 ? plist::getElemByIndex(levels, uint32_t(level)) : plist::Elem();
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return attr;
}

int32_t MineBoost::getInfo_crystalCost(int32_t buildingType, int32_t level)
{
    return plist::getInt(plist::getElem(boost::getProductionBoostInfo(buildingType, level), "crystal_cost"), 0);
}

int32_t MineBoost::getInfo_time(int32_t buildingType, int32_t level)
{
    const plist::Elem time = plist::getElem(boost::getProductionBoostInfo(buildingType, level), "time");
    return int32_t(game_tools::parseConfigTimeStr(plist::getString(time, "")));
}

float MineBoost::getInfo_coef(int32_t buildingType, int32_t level)
{
    return plist::getFloat(plist::getElem(boost::getProductionBoostInfo(buildingType, level), "coef"), 0.0f);
}

bool MineBoost::exists(int32_t buildingType, int32_t level)
{
    // One lookup serves both tests, so a missing entry is reported once and then reads as 0 and
    // "", giving false.
    const plist::Elem attr = boost::getProductionBoostInfo(buildingType, level);
    return plist::getInt(plist::getElem(attr, "crystal_cost"), 0) > 0 &&
           game_tools::parseConfigTimeStr(plist::getString(plist::getElem(attr, "time"), "")) > 0;
}
}  // namespace gameAPI
