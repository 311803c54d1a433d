/*
 * Finds a pack in the shop's config by the base's headquarters level and the pack key, and reads
 * its credits, price and credits type. The getters and the purchase share one lookup, so a price
 * shown and a price paid come from the same entry as long as the level stays the same. A purchase
 * makes its checks before it touches the base, then adds the credits, takes the crystals and sends
 * the action, in that order.
 */
#include "gameAPI/logic/resources/CreditsShop.h"

#include "common/SimpleString.h"
#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/protocol/ActionNames.h"
#include "gameAPI/protocol/protocol.h"

#include <algorithm>
#include <cstring>

namespace
{
// The pack's entry at the current headquarters level; invalid when missing.
plist::Elem packInfo(const gameAPI::StarBase* base, const char* packKey)
{
    const plist::Elem root = config::getConfigByName("resources_without_storage_shop");
    const plist::Elem byHQ = plist::getElemByPath(root, "credits_shop.credits_by_hq");
    if (!ZYR_CHECK_TEXT(bool(byHQ), "purchasesInfosByHQ.isValid()") || !base)
        return plist::Elem();
    SimpleString<16> level;
    // A negative level is raised to 0 before the unsigned cast, which would otherwise turn -1 into
    // the key "4294967295".
    level.format("%u", uint32_t(std::max(base->getMainHeadquartersLevel(), 0)));
    // A level without packs sells nothing; that is no fault.
    const plist::Elem ofLevel = plist::getElem(byHQ, level.c_str());
    if (!ofLevel)
        return plist::Elem();
    // A null key gives an invalid element and so meets the same check as a key that the level
    // lacks.
    const plist::Elem pack = packKey ? plist::getElem(ofLevel, packKey) : plist::Elem();
    ZYR_CHECK_TEXT(bool(pack), "purchaseInfo.isValid()");
    return pack;
}

uint32_t readCount(plist::Elem pack, const char* key)
{
    // A missing number and a negative one both read as 0, so a price of -5 costs nothing instead
    // of paying out crystals.
    return uint32_t(std::max(plist::getInt(plist::getElem(pack, key), 0), 0));
}
}  // namespace

uint32_t CreditsShop::getCount(const char* packKey, bool free) const
{
    return readCount(packInfo(mStarBase, packKey), free ? "free_credits" : "credits");
}

uint32_t CreditsShop::getCrystalsCost(const char* packKey) const
{
    return readCount(packInfo(mStarBase, packKey), "crystals_cost");
}

ResourceWS::ResourceType CreditsShop::getCreditsType(const char* packKey) const
{
    const plist::Elem pack = packInfo(mStarBase, packKey);
    if (!pack)
        return ResourceWS::numResourceWSTypes;
    return ResourceWS::getResourceTypeByName(plist::getString(plist::getElem(pack, "credits_type"), ""));
}

void CreditsShop::buy(const char* packKey)
{
    if (!mStarBase)
        return;
    // Checked before the base changes: the action could not carry a longer key.
    if (!packKey || strlen(packKey) > kMaxPackKeyLength)
    {
        ZYR_LOG_ERROR("Failed send Action to buy credits( %s )!\n", packKey ? packKey : "");
        return;
    }
    const plist::Elem pack = packInfo(mStarBase, packKey);
    if (!pack)
        return;
    // The first operand is widened so that the sum is made in 64 bits: two counts of 2147483647
    // give 4294967294, which is cut to INT32_MAX when the credits are added.
    const int64_t credits = int64_t(readCount(pack, "credits")) + readCount(pack, "free_credits");
    const ResourceWS::ResourceType type = getCreditsType(packKey);
    const int32_t cost = int32_t(readCount(pack, "crystals_cost"));
    if (!mStarBase->hasCrystals(cost))
        return;
    mStarBase->addResourceWS(type, int32_t(std::min<int64_t>(credits, INT32_MAX)));
    mStarBase->addCrystals(-cost, "buy credits");
    if (!gameAPI::protocol::sendStarBaseAction(gameAPI::protocol::sbaBuyCredits,
                                               {gameAPI::protocol::NamedUniParam("pack_key", packKey)}))
        ZYR_LOG_ERROR("Failed send Action to buy credits( %s )!\n", packKey);
}
