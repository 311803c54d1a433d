/*
 * Keeps a countdown in whole seconds for the base's shield, and beside it a reload and a remaining
 * time for each kind. Profile records set these counters, a purchase raises them, and an update
 * lowers them by at most one second. Durations, reloads and prices are looked up in the
 * configuration on each call rather than kept here. That lookup goes by the kind's name, so the
 * name table and the enum have to agree.
 */
#include "gameAPI/logic/Shield/Shield.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/protocol/protocol.h"
#include "tools/game_tools/GameTools.h"

#include "profile_data.pb.h"

#include <algorithm>
#include <climits>

namespace gameAPI
{
namespace
{
// Indexed by Shield::Type and used as keys into the configuration, so the order must follow the
// enum.
const char* const kNames[Shield::numShieldTypes] = {"one_day", "two_days", "week", "after_battle"};

bool validType(int32_t type)
{
    return ZYR_CHECK_TEXT(type >= 0 && type < Shield::numShieldTypes, "shieldType < numShieldTypes");
}

plist::Elem typeAttributes(int32_t type)
{
    plist::Element* root = config::getConfigByName("shield");
    const plist::Elem attr = plist::getElem(root, Shield::getTypeName(type));
    ZYR_CHECK_TEXT(bool(attr), "attr.isValid()");
    return attr;
}

int32_t seconds(int32_t type, const char* key)
{
    const uint32_t value =
        game_tools::parseConfigTimeStr(plist::getString(plist::getElem(typeAttributes(type), key), ""));
    // The parsed value is unsigned; the cap keeps a huge one from turning negative in the cast.
    return int32_t(std::min<uint32_t>(value, INT32_MAX));
}
}  // namespace

Shield::Shield(StarBase* starBase) : mStarBase(starBase)
{
    ZYR_CHECK(mStarBase);
}

int32_t Shield::getReloadTime(int32_t type) const
{
    return validType(type) ? mReload[type] : -1;
}

int32_t Shield::getRemainedTimeByType(int32_t type) const
{
    return validType(type) ? mRemainingByType[type] : -1;
}

bool Shield::canPurchase(int32_t type) const
{
    // The kind is tested before it indexes mReload below. This refusal and the next are reported,
    // while a running reload or too few crystals is an ordinary false.
    if (!ZYR_CHECK_TEXT(type >= 0 && type < numShieldTypes && mStarBase && type != stAfterBattle,
                        "shieldType < numShieldTypes && mStarBase && shieldType != stAfterBattle"))
        return false;
    if (!ZYR_CHECK(mStarBase->canChange()))
        return false;
    if (mReload[type] >= 1)
        return false;
    return mStarBase->getCrystals() >= getCrystalCost(type);
}

bool Shield::purchase(int32_t type)
{
    if (!ZYR_CHECK_TEXT(canPurchase(type), "can"))
        return false;
    // Must come after canPurchase, which has made sure that the kind is a valid index and its
    // reload is over.
    activate(type);
    protocol::sendStarBaseAction(protocol::sbaShieldPurchase, {protocol::NamedUniParam("shield_type", type + 1)});
    mStarBase->addCrystals(-getCrystalCost(type), "purchase shield");
    return true;
}

void Shield::activate(int32_t type)
{
    ZYR_CHECK_TEXT(getReloadTime(type) <= 0, "getReloadTime(shieldType) <= 0");
    // Summed in 64 bits so that the cap is applied before anything can overflow. With 3600 seconds
    // left, a kind of 172800 seconds gives 176400.
    mRemaining = int32_t(std::min<int64_t>(int64_t(mRemaining) + getDuration(type), INT32_MAX));
    mFull = mRemaining;
    mReload[type] = getConfigReloadTime(type);
    mRemainingByType[type] = mRemaining;
    mAccumulator = 0;
}

bool Shield::load(const game_logic::profile_data::ProfileData* profile)
{
    if (!ZYR_CHECK_TEXT(profile, "info"))
        return false;
    // Cleared first because the loop only ever raises mRemaining and doesn't touch a kind without
    // a record.
    mRemaining = 0;
    std::fill(std::begin(mReload), std::end(mReload), 0);
    std::fill(std::begin(mRemainingByType), std::end(mRemainingByType), 0);
    mAccumulator = 0;
    for (const auto& record : profile->shields())
    {
        const int32_t protoType = int32_t(record.shield_type());
        if (!ZYR_CHECK_TEXT(protoType >= 1 && protoType <= numShieldTypes, "shieldType < numShieldTypes"))
            continue;
        const int32_t t = protoType - 1;
        if (record.is_active())
        {
            // An end before the start is a record gone wrong: no time left.
            const int64_t d =
                std::clamp<int64_t>(int64_t(record.end_time()) - int64_t(record.start_time()), 0, INT32_MAX);
            // Active records don't add up: 3600 and 7200 seconds give 7200 for the whole shield,
            // while each kind keeps its own figure.
            if (d > mRemaining)
                mRemaining = mFull = int32_t(d);
            mRemainingByType[t] = int32_t(d);
        }
        mReload[t] = int32_t(std::min<uint32_t>(record.reload_time(), INT32_MAX));
    }
    return true;
}

void Shield::update(float seconds)
{
    mAccumulator += seconds;
    if (mAccumulator < 1)
        return;
    // One second a call: a long gap is caught up over the following updates.
    mAccumulator -= 1;
    for (int32_t type = 0; type < numShieldTypes; ++type)
    {
        // Done before the test of mRemaining, so that reloads go on running while no shield is
        // active.
        if (mReload[type] > 0)
            --mReload[type];
        if (mRemainingByType[type] > 0)
            --mRemainingByType[type];
    }
    if (mRemaining <= 0)
        return;
    if (--mRemaining == 0)
    {
        for (int32_t type = 0; type < numShieldTypes; ++type)
        {
            // Replaces whatever reload the kind had left. As the decrement has already run in this
            // call, the new reload loses its first second in a later one.
            mReload[type] = getConfigReloadTime(type);
            mRemainingByType[type] = 0;
        }
        // Time gathered beyond this second is dropped, so it doesn't shorten the reloads just
        // started.
        mAccumulator = 0;
    }
}

int32_t Shield::getDuration(int32_t type)
{
    return seconds(type, "duration_days");
}

int32_t Shield::getConfigReloadTime(int32_t type)
{
    return seconds(type, "reload_days");
}

int32_t Shield::getCrystalCost(int32_t type)
{
    return plist::getInt(plist::getElem(typeAttributes(type), "crystal_cost"), 0);
}

const char* Shield::getTypeName(int32_t type)
{
    return validType(type) ? kNames[type] : "";
}
}  // namespace gameAPI
