/*
 * Keeps track of which base surfaces are owned and which one is selected. Load fills both from the
 * profile without sending anything; purchases and selections are checked against that state,
 * applied locally and sent to the server as star base actions. Names and prices come from a table
 * indexed by surface type, the prices by way of the "backgrounds" config.
 */
#include "gameAPI/logic/Surfaces/Surfaces.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/protocol/protocol.h"

#include "profile_data.pb.h"

#include <cstring>

namespace gameAPI
{
namespace
{
struct TypeRow
{
    const char* name;       // the type name scripts see
    const char* configKey;  // its entry in "backgrounds"
};
// Types 0 and 4 share a name and a config entry, so they cost the same but are owned separately.
const TypeRow kTypes[Surfaces::numSurfaces] = {
    {"landscape_default", "native"}, {"landscape_moon", "moon"},      {"landscape_winters", "winter"},
    {"landscape_mars", "mars"},      {"landscape_default", "native"}, {"landscape_space", "space"},
};

bool validType(int32_t type)
{
    return ZYR_CHECK_TEXT(type >= 0 && type < Surfaces::numSurfaces, "surfaceType < numSurfaces");
}
}  // namespace

Surfaces::Surfaces(StarBase* starBase) : mStarBase(starBase) {}

bool Surfaces::isPurchased(int32_t type) const
{
    return validType(type) && mPurchased[type];
}

bool Surfaces::canPurchase(int32_t type) const
{
    if (!validType(type))
        return false;
    // An owned surface can't be bought twice, and without a star base nothing can be bought.
    if (mPurchased[type] || !mStarBase || !mStarBase->canChange())
        return false;
    return mStarBase->hasCrystals(getCostCrystals(type));
}

bool Surfaces::purchase(int32_t type)
{
    // Rechecked here, so mStarBase is known to be non-null and the crystals sufficient before
    // anything is spent.
    if (!ZYR_CHECK_TEXT(canPurchase(type), "can"))
        return false;
    mStarBase->addCrystals(-getCostCrystals(type), "purchase surface");
    protocol::sendStarBaseAction(protocol::sbaPurchaseBackground, {protocol::NamedUniParam("background_id", type)});
    // Buying doesn't select the surface; that takes a separate setCurrentSurfaceType call.
    mPurchased[type] = true;
    return true;
}

bool Surfaces::setCurrentSurfaceType(int32_t type)
{
    if (!validType(type))
        return false;
    // Only an owned surface can be selected, so a purchase has to come first.
    if (!ZYR_CHECK_TEXT(mPurchased[type], "can"))
        return false;
    mCurrent = type;
    protocol::sendStarBaseAction(protocol::sbaSetBackgroundId, {protocol::NamedUniParam("background_id", type)});
    return true;
}

void Surfaces::markPurchased(int32_t type)
{
    if (validType(type))
        mPurchased[type] = true;
}

bool Surfaces::isNewYear() const
{
    return mStarBase && mStarBase->isNewYear();
}

bool Surfaces::load(const game_logic::profile_data::ProfileData* profile)
{
    if (!profile)
        return false;
    const auto& record = profile->star_base();
    if (record.has_background_id())
    {
        // The id is unsigned, so the upper bound is enough. A bad id is reported and the current
        // surface stays as it was.
        if (ZYR_CHECK_TEXT(record.background_id() < uint32_t(numSurfaces), "selectedSurface < numSurfaces"))
            mCurrent = int32_t(record.background_id());
    }
    // A bad id is skipped on its own; the remaining ones still load.
    for (uint32_t id : record.purchased_backgrounds())
        if (ZYR_CHECK_TEXT(id < uint32_t(numSurfaces), "purchasedSurface < numSurfaces"))
            mPurchased[id] = true;
    return true;
}

const char* Surfaces::getTypeName(int32_t type)
{
    if (!ZYR_CHECK_TEXT(type >= 0 && type < numSurfaces, "type < numSurfaces"))
        return "";
    return kTypes[type].name;
}

int32_t Surfaces::getTypeByName(const char* name)
{
    // The first match wins, so "landscape_default" gives 0 and never 4.
    if (name)
        for (int32_t type = 0; type < numSurfaces; ++type)
            if (strcmp(kTypes[type].name, name) == 0)
                return type;
    ZYR_REPORT("!\"Unknown surface type name!\"");
    // Callers must test for numSurfaces, which is not a valid index.
    return numSurfaces;
}

int32_t Surfaces::getCostCrystals(int32_t type)
{
    if (!validType(type))
        return 0;
    plist::Element* root = config::getConfigByName("backgrounds");
    const plist::Elem cost = plist::getElem(plist::getElem(root, kTypes[type].configKey), "cost");
    // A missing price is reported and then read as 0.
    ZYR_CHECK_TEXT(bool(cost), "costElem.isValid()");
    return plist::getInt(cost, 0);
}
}  // namespace gameAPI
