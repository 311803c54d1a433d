/*
 * Keeps the defense-mode record loaded from the profile and answers how much time is left, what
 * was earned and whether it can be collected. load() copies the record and ends by setting the
 * enabled flag, on which update() and the countdowns depend. update() marks the run finished when
 * server time reaches its end, one of the conditions for collecting. Collecting and resetting send
 * their action first and then change the local state to match.
 */
#include "gameAPI/logic/Defense/DefenseInfo.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/HeroPad.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/protocol/protocol.h"
#include "network/GSProtocol/ServerTime.h"

#include "defense_mode.pb.h"

#include <algorithm>

namespace gameAPI
{
namespace
{
// A hero at or below this health stays off its pad. Compared as a double: the
// float nearest to 0.001 lies above it and is a living hero.
constexpr double kFallenHealth = 0.001;

int32_t redCredits(const ResourceWSList& list)
{
    return list.getCount(ResourceWS::RED_CREDITS);
}
}  // namespace

// Results and hero records are appended to those already held, so the object is expected to be
// fresh.
bool DefenseInfo::load(const game_logic::defense_mode::DefenseModeData* data)
{
    if (!data)
        return false;
    mEndTime = data->end_time();
    mFinished = data->is_finished();
    mWaveNumber = data->wave_number();
    mTotalDamage = data->total_damage();
    mRewardCollected = data->reward_collected();
    mBattleDuration = data->battle_time_left();
    ResourceWS::load(mEarnedRewards, data->rewards());
    for (const auto& container : data->last_results())
    {
        mLastResults.emplace_back();
        ResourceWS::load(mLastResults.back(), container.resources());
    }
    if (mStarBase && mStarBase->isDefenseBase())
    {
        // The records must be in place before the pads are gone through, because getHeroHealth
        // searches them. A hero without a record counts as full and stays on its pad.
        for (const auto& state : data->hero_states())
            mHeroHealth.push_back({state.hero_type(), state.health()});
        if (const std::vector<Building*>* pads = mStarBase->getBuildingsOfType(buildings::btHeroPad))
            for (Building* building : *pads)
            {
                auto* pad = static_cast<HeroPad*>(building);
                const Hero* hero = pad->getHero();
                if (hero && double(getHeroHealth(uint32_t(hero->getType()))) <= kFallenHealth)
                    pad->clearHeroes();
            }
    }
    // Without the field the time stays 0, and the countdown to the reset answers 0.
    if (data->has_reset_progress_time())
        mResetProgressTime = data->reset_progress_time();
    checkHQLevel();
    return true;
}

void DefenseInfo::update()
{
    // An end time below 1 means there is no run; without that test it would count as long over.
    if (mEnabled && !mFinished && mEndTime >= 1 && GSProtocol::getServerTimeCurrent() >= mEndTime)
        mFinished = true;
}

int32_t DefenseInfo::getInfo_minHQLevel()
{
    const int32_t minHQ =
        plist::getInt(plist::getElem(config::getConfigByName("defense_mode"), "hq_level_required"), 0);
    ZYR_CHECK(minHQ > 0);
    return minHQ;
}

void DefenseInfo::checkHQLevel()
{
    // Without a star base the level is 0. As unsigned, a required level of -1 becomes 4294967295
    // and keeps the mode closed, while 0 opens it to everyone.
    const int32_t level = mStarBase ? mStarBase->getHeadquartersLevel() : 0;
    // Compared unsigned, as the server's levels are.
    mEnabled = uint32_t(level) >= uint32_t(getInfo_minHQLevel());
}

int32_t DefenseInfo::getRemainedTime() const
{
    if (!mEnabled)
        return 0;
    const int64_t now = GSProtocol::getServerTimeCurrent();
    return mEndTime > now ? int32_t(mEndTime - now) : 0;
}

int32_t DefenseInfo::getBattleRemainedTime() const
{
    if (mFinished)
        return 0;
    // The battle cannot outlast the run: with 300 seconds of battle and 120 until the end, 120 are
    // left. getRemainedTime answers 0 when disabled, and so does this.
    return int32_t(std::min(mBattleDuration, uint32_t(getRemainedTime())));
}

int32_t DefenseInfo::getEarnedRedCredits() const
{
    // The bonus is applied to this copy, so the stored rewards keep the plain amount and repeated
    // calls do not add up.
    int32_t count = redCredits(mEarnedRewards);
    if (mStarBase)
        mStarBase->getVip().getAbilityBonus(count, Vip::atRedCreditsBonus);
    return count;
}

bool DefenseInfo::canCollectReward() const
{
    return mFinished && !mRewardCollected && !ResourceWS::isEmpty(mEarnedRewards);
}

bool DefenseInfo::collectReward()
{
    if (!canCollectReward())
    {
        ZYR_REPORT("Invalid attempt to collect reward!");
        return false;
    }
    protocol::sendStarBaseAction(protocol::sbaCollectDefenseMatchReward);
    // Taken before the earned rewards are cleared below. The base and the last result both get
    // this raised amount.
    const int32_t count = getEarnedRedCredits();
    if (mStarBase)
        mStarBase->addResourceWS(ResourceWS::RED_CREDITS, count);
    // Bars a second collection of the same run.
    mRewardCollected = true;
    mLastResults.emplace_back();
    mLastResults.back().add(ResourceWS::RED_CREDITS, count);
    mEarnedRewards.clear();
    return true;
}

int32_t DefenseInfo::getLastResultRedCreditsCount(int32_t index) const
{
    if (index < 0 || uint32_t(index) >= mLastResults.size())
    {
        ZYR_REPORT("Invalid index");
        return 0;
    }
    return redCredits(mLastResults[uint32_t(index)]);
}

int32_t DefenseInfo::getResetProgressRemainedTime() const
{
    if (!mEnabled)
        return 0;
    const int64_t now = GSProtocol::getServerTimeCurrent();
    // Widened to 64 bits before subtracting, so that the unsigned time cannot wrap.
    return int64_t(mResetProgressTime) > now ? int32_t(int64_t(mResetProgressTime) - now) : 0;
}

// The heroes' health records are kept; the enabled flag is worked out anew from the present
// headquarters level.
void DefenseInfo::resetProgress()
{
    protocol::sendStarBaseAction(protocol::sbaDowngradeDefenseProgress);
    mEndTime = 0;
    mFinished = false;
    mWaveNumber = 0;
    mTotalDamage = 0;
    mEarnedRewards.clear();
    mRewardCollected = false;
    mLastResults.clear();
    mBattleDuration = 0;
    mResetProgressTime = 0;
    checkHQLevel();
}

float DefenseInfo::getHeroHealth(uint32_t heroId) const
{
    for (const HeroHealth& record : mHeroHealth)
        if (record.heroId == heroId)
            return record.health;
    return 1.0f;
}
}  // namespace gameAPI
