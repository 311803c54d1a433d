/*
 * Answers pack questions from the "corporations" config, looking the element up again for each
 * call and keeping none. An index gives a name, and the name then gives the price and the amounts.
 */
#include "gameAPI/logic/CorporationInfo/CorporationCrystalPacks.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/plist/PlistAccess.h"

namespace gameAPI
{
namespace
{
plist::Elem packs()
{
    const plist::Elem root = config::getConfigByName("corporations");
    return plist::getElem(root, "corp_crystals_pack");
}

int32_t packValue(const char* name, const char* key)
{
    const plist::Elem attr = name ? plist::getElem(packs(), name) : plist::Elem();
    // The same element is checked twice, so one bad name leaves two reports with different texts.
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    if (!ZYR_CHECK_TEXT(attr, "packParams.isValid()"))
        return 0;
    return plist::getInt(plist::getElem(attr, key), 0);
}
}  // namespace

int32_t CorporationCrystalPacks::getPacksCount()
{
    return int32_t(plist::getNumElems(packs()));
}

const char* CorporationCrystalPacks::getPackName(int32_t index)
{
    // A negative index becomes an empty element first; cast to unsigned it would turn into a huge
    // number.
    const plist::Elem elem = index >= 0 ? plist::getElemByIndex(packs(), uint32_t(index)) : plist::Elem();
    if (!ZYR_CHECK_TEXT(elem, "elem.isValid()"))
        return "";
    const char* name = plist::getName(elem);
    return name ? name : "";
}

int32_t CorporationCrystalPacks::getPackCost(const char* name)
{
    return packValue(name, "crystals_cost");
}

int32_t CorporationCrystalPacks::getPackAmount(const char* name)
{
    return packValue(name, "corp_crystals");
}

int32_t CorporationCrystalPacks::getPackFreeAmount(const char* name)
{
    return packValue(name, "corp_crystals_free");
}
}  // namespace gameAPI
