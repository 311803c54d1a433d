/*
 * Keeps a star base's running boosts in a fixed array and tells the base's event handler when they
 * change. Server records enter through load and purchases through buy, and both add entries by way
 * of append, which guards the room. Calls to update take out expired entries, while onFinish only
 * has the star ports' capacity recomputed. Without a star base a paid purchase is refused and no
 * handler is told.
 */
#include "gameAPI/logic/boosts/MiniBoosts.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/GSProtocol/ServerTime.h"

#include "mini_boosts.pb.h"

#include <algorithm>
#include <climits>

namespace gameAPI
{
bool MiniBoosts::append(const MiniBoost& boost)
{
    // load ignores the result, so each surplus record is reported and dropped while the earlier
    // ones stay.
    if (!ZYR_CHECK_TEXT(mBoosts.canAdd(), "canAdd()"))
        return false;
    mBoosts.pushBack(boost);
    return true;
}

void MiniBoosts::load(int32_t starBaseMode, const Records& profile, const Records* attack)
{
    mBoosts.clear();
    const bool split = starBaseMode == StarBase::modeAttack || starBaseMode == StarBase::modeReplay;
    auto take = [this](const Records& records, bool onlyAttack, bool onlyDefence) {
        for (const game_logic::mini_boosts::MiniBoost& record : records)
        {
            const bool attackSet = MiniBoost::isAttackSet(int32_t(record.mini_boost_type()));
            // With both flags false nothing is skipped; that is how the modes without a split take
            // the whole list.
            if ((onlyAttack && !attackSet) || (onlyDefence && attackSet))
                continue;
            MiniBoost boost;
            if (boost.load(record))
                append(boost);
        }
    };
    if (!split)
    {
        take(profile, false, false);
        return;
    }
    take(profile, false, true);
    if (attack)
        take(*attack, true, false);
}

const MiniBoost* MiniBoosts::findActiveBoost(const MiniBoost::Key& key) const
{
    // load does not reject repeated keys, so with duplicates the first in array order is the one
    // found and extended.
    for (const MiniBoost& boost : mBoosts)
        if (boost.getKey() == key)
            return &boost;
    return nullptr;
}

void MiniBoosts::buy(const MiniBoost::Key& key, bool paid)
{
    MiniBoost* active = const_cast<MiniBoost*>(findActiveBoost(key));
    GameAPIEventHandler* handler = mStarBase ? mStarBase->getEventHandler() : nullptr;
    bool granted = true;
    if (!active && !mBoosts.canAdd())
    {
        // No room for it: refused before anything is paid.
        ZYR_REPORT("canAdd()");
        granted = false;
    }
    else if (paid)
    {
        // Levels count from 1 and price entries from 0: a new boost pays level_info[0], an active
        // one at level 1 pays level_info[1].
        const int32_t price = MiniBoost::getPrice(key, active ? active->getLevel() : 0);
        granted = mStarBase && mStarBase->addCrystals(-price, "buy mini boost");
        if (granted && key.type != MiniBoost::mbpHelicopters)
            protocol::sendStarBaseAction(protocol::sbaMiniBoostBuy,
                                         {protocol::NamedUniParam("mini_boost_type", MiniBoost::toProtoType(key))});
    }
    if (granted)
    {
        const int64_t duration = MiniBoost::getBoostDuration(key);
        // The duration is added to the old end, not to the current time, so no remaining time is
        // lost: 5100 + 600 gives 5700. The 64-bit sum is capped to fit the field.
        if (active)
            active->setEndTime(uint32_t(std::min<int64_t>(int64_t(active->getEndTime()) + duration, UINT32_MAX)));
        else
        {
            const int64_t end = GSProtocol::getServerTimeCurrent() + duration;
            append(MiniBoost(key, 1, MiniBoost::getBoostValue(key, 1), uint32_t(std::min<int64_t>(end, UINT32_MAX))));
        }
        // This runs after the list has changed, so the recomputation can find the new boost.
        if (key.type == MiniBoost::mbpCapacity && mStarBase)
            mStarBase->updateStarPortsCapacity();
        if (handler)
            handler->onChangeResourcesCount();
    }
    if (handler)
        handler->onBuyMiniboost(key.type, key.param);
}

void MiniBoosts::onFinish(int32_t type)
{
    if (type == MiniBoost::mbpCapacity && mStarBase)
        mStarBase->updateStarPortsCapacity();
}

void MiniBoosts::update()
{
    const int64_t now = GSProtocol::getServerTimeCurrent();
    uint32_t index = 0;
    while (index < mBoosts.size())
    {
        if (int64_t(mBoosts[index].getEndTime()) >= now)
        {
            ++index;
            continue;
        }
        // The key is copied because removeAt puts another record into this slot before the handler
        // is called.
        const MiniBoost::Key key = mBoosts[index].getKey();
        // The last record moves into its place and is looked at next.
        mBoosts.removeAt(index, false);
        if (GameAPIEventHandler* handler = mStarBase ? mStarBase->getEventHandler() : nullptr)
            handler->onMiniBoostFinished(key.type, key.param);
    }
}
}  // namespace gameAPI
