/*
 * Handles production rates, collection and boosts for buildings that fill their own store. Level
 * changes set the hourly rate and create the mining process, which also keeps the time of a boost;
 * load restores a running boost into that process, and boost starts a bought one. Collected
 * amounts go to the star base first and leave the mine only if the base accepts them, after which
 * the server and the missions are told.
 */
#include "gameAPI/logic/buildings/BaseMine.h"
#include "gameAPI/logic/Missions/StarBaseMissions.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/boosts/MineBoost.h"
#include "gameAPI/logic/processes/MiningProcess.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"

#include "builds.pb.h"

#include <algorithm>
#include <cmath>

namespace gameAPI
{
using protocol::NamedUniParam;

BaseMine::~BaseMine()
{
    Process::destroy(mMiningProcess);
}

float BaseMine::getProductionCoef(const StarBase* starBase, int32_t resourceType)
{
    // The premium and special advisors' mining ratios (1 each while
    // inactive) and the active production boost of the resource (0 percent
    // without one).
    const double advisors =
        starBase ? starBase->getPremiumAdvisor().getMiningRatio() + starBase->getSpecialAdvisor().getMiningRatio() - 1.0
                 : 1.0;
    // The corporation's titan or energy mining bonus, 1 outside a corporation.
    double corporation = 1.0;
    if (starBase && resourceType == resources::titan)
        corporation = starBase->getCorporationInfo().titanMiningFactor();
    else if (starBase && resourceType == resources::energy)
        corporation = starBase->getCorporationInfo().energyMiningFactor();
    const double miniBoostPercent =
        starBase ? double(starBase->getBoostValue({MiniBoost::mbpResourceProduce, resourceType})) : 0.0;
    // The advisors' bonuses add up while the other factors multiply: ratios of 1.2 and 1.1 give
    // 1.3, and a 50 percent boost then makes it 1.95.
    return float(advisors * corporation * (1.0 + miniBoostPercent / 100.0));
}

void BaseMine::updateLevelParams()
{
    BaseStorage::updateLevelParams();
    mRPH = mStarBase ? mStarBase->getBuildingRPH(mType, mLevel) : 0;
    // The null test keeps an existing process, and any boost time it holds, when the level
    // parameters are computed again.
    if (!mMiningProcess && !isUpgrading() && mStarBase && mStarBase->canChange())
        mMiningProcess = static_cast<MiningProcess*>(Process::create(Process::ptMining, mStarBase, this));
}

bool BaseMine::load(const game_logic::builds::Build* info)
{
    if (!BaseStorage::load(info))
        return false;
    // A record's boost needs a mining process to count its time, so without one it is ignored and
    // the load still succeeds.
    if (!info->has_boost() || !mMiningProcess)
        return true;
    if (!ZYR_CHECK_TEXT(isBoostAvailable(), "available"))
    {
        // The server's record boosts a level that offers no boost.
        ZYR_LOG_WARNING("Mine %u from the profile has a boost its level %d does not offer\n", getUID(), mLevel);
        return true;
    }
    const game_logic::builds::Boost& record = info->boost();
    // Both times are widened before the subtraction, so a passed time beyond the total gives a
    // negative result and no boost. A total of 3600 with 3000 passed leaves 600 seconds.
    const int64_t remaining = int64_t(record.total_time()) - int64_t(record.passed_time());
    if (remaining > 0)
    {
        mBoosting = true;
        // The coefficient comes from the record, whereas a newly bought boost takes it from the
        // configuration.
        mBoostCoef = record.coef();
        mMiningProcess->setBoostTime(int32_t(std::min<int64_t>(remaining, INT32_MAX)));
    }
    return true;
}

int32_t BaseMine::getCollected() const
{
    // The store holds fractions, but only whole units can be collected: 12.9 counts as 12, and the
    // 0.9 stays in the mine.
    return int32_t(mResources[getResourceType()]);
}

bool BaseMine::collectResources()
{
    const Hold hold(*this);
    const int32_t resourceType = getResourceType();
    const int32_t waiting = getCollected();
    if (waiting <= 0 || !mStarBase)
        return false;
    // With 250 waiting and room for 100, 100 are moved and 150 stay for a later collection.
    const int32_t moved = std::min(waiting, mStarBase->getFreeCapacity(resourceType));
    if (!mStarBase->addResource(resourceType, moved, false))
        return false;
    // Only the moved amount is subtracted, and only after the base has taken it, so a refusal
    // leaves the store as it was.
    addResource(resourceType, -double(moved));
    protocol::sendStarBaseAction(protocol::sbaMineCollectResources,
                                 {NamedUniParam("objUID", int32_t(mUID)),
                                  NamedUniParam("type", resources::toProtoResourceType(resourceType)),
                                  NamedUniParam("value", moved)});
    // A mine's or generator's collection counts for both kinds of missions.
    if (resourceType == resources::titan || resourceType == resources::energy)
    {
        const int32_t type = resourceType == resources::titan ? Missions::dmCollectTitan : Missions::dmCollectEnergy;
        getMissions(*mStarBase).addProgress(type, moved);
        getEventMissions(*mStarBase).addProgress(type, EventMissions::kNoBuilding, moved);
    }
    return true;
}

bool BaseMine::fillResources()
{
    // Sets the store to the capacity whatever it held before; nothing is added to the base's
    // storages.
    mResources[getResourceType()] = double(mCapacity);
    protocol::sendStarBaseAction(protocol::sbaFillGenerator, {NamedUniParam("objUID", int32_t(mUID))});
    return true;
}

bool BaseMine::isBoostAvailable() const
{
    return MineBoost::exists(mType, mLevel);
}

bool BaseMine::canBoost() const
{
    // The order matters: the star base is tested before it is asked about crystals, and the price
    // is looked up only for a level that offers a boost.
    return !mBoosting && !isUpgrading() && isBoostAvailable() && mMiningProcess && mStarBase &&
           mStarBase->hasCrystals(MineBoost::getInfo_crystalCost(mType, mLevel));
}

bool BaseMine::boost()
{
    const Hold hold(*this);
    // This check also guarantees the star base and the mining process that the lines below use
    // without testing them.
    if (!ZYR_CHECK_TEXT(canBoost(), "can"))
        return false;
    // Payment comes before the action and the state change, so a failed payment leaves the mine
    // unboosted and the server untold.
    if (!ZYR_CHECK_TEXT(mStarBase->addCrystals(-MineBoost::getInfo_crystalCost(mType, mLevel), "boost mine"), "res"))
        return false;
    protocol::sendStarBaseAction(protocol::sbaEnableBoost, {NamedUniParam("objUID", int32_t(mUID))});
    mBoosting = true;
    mBoostCoef = MineBoost::getInfo_coef(mType, mLevel);
    mMiningProcess->setBoostTime(MineBoost::getInfo_time(mType, mLevel));
    if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
        handler->onMineBoostStarted(mUID);
    return true;
}

void BaseMine::stopBoost()
{
    const Hold hold(*this);
    ZYR_CHECK(isBoosting());
    mBoosting = false;
    // Back to the neutral multiplier, so that readers of the coefficient need not ask whether a
    // boost is running.
    mBoostCoef = 1.0f;
    if (mStarBase)
        if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
            handler->onMineBoostFinished(mUID);
}

int32_t BaseMine::getBoostTimeRemained() const
{
    if (!ZYR_CHECK(isBoosting()))
        return 0;
    // The process keeps the countdown; a boosting mine without one has 0 seconds left.
    return mMiningProcess ? mMiningProcess->getBoostTimeRemained() : 0;
}
}  // namespace gameAPI
