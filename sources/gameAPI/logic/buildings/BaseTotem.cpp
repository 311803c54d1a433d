/*
 * Reads a totem's target group, property, radius and value from the configuration; every getter
 * looks its level entry up anew through one shared helper, and nothing is cached.
 */
#include "gameAPI/logic/buildings/BaseTotem.h"

#include "common/config/Config.h"
#include "core/Assert.h"

#include <cmath>
#include <cstring>

namespace gameAPI
{
namespace
{
// Entry min(level, entries - 1) of the type's table.
plist::Elem totemParams(int32_t type, int32_t level)
{
    // A negative level uses the first entry, and with 5 entries level 7 uses index 4. An unknown
    // type or an empty table gives an empty element, which is reported.
    const int32_t index = config::getIndexByName("daily_rewards");
    plist::Elem levels;
    if (index >= 0 && type >= 0 && type < Building::numBuildingTypes)
        levels = plist::getElem(plist::getElem(plist::Elem(config::getConfig(uint32_t(index))), "buildings"),
                                Building::getTypeName(type));
    const uint32_t count = levels ? plist::getNumElems(levels) : 0;
    plist::Elem attr;
    if (count > 0)
        attr = plist::getElemByIndex(levels, level < 0 ? 0 : (uint32_t(level) < count ? uint32_t(level) : count - 1));
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return attr;
}
}  // namespace

int32_t BaseTotem::getTargetType(int32_t type, int32_t level)
{
    return Building::getGroupByName(plist::getString(plist::getElem(totemParams(type, level), "building_group"), ""));
}

int32_t BaseTotem::getTargetProperty(int32_t type, int32_t level)
{
    const char* property = plist::getString(plist::getElem(totemParams(type, level), "property"), "");
    // A missing property reads as empty text and so ends here too, as an unknown name.
    if (!ZYR_CHECK_TEXT(strcmp(property, "dps") == 0, "!\"Unknown totem property name!\""))
        return tpNumProperties;
    return tpDPS;
}

float BaseTotem::getActionRadius(int32_t type, int32_t level)
{
    return plist::getFloat(plist::getElem(totemParams(type, level), "radius"), 0.0f);
}

int32_t BaseTotem::getActionValue(int32_t type, int32_t level)
{
    const float value = plist::getFloat(plist::getElem(totemParams(type, level), "value"), 0.0f);
    // The fraction is dropped toward zero, 12.9 becoming 12, before the result is limited to the
    // range of an int.
    return plist::clampToInt(std::trunc(double(value)));
}
}  // namespace gameAPI
