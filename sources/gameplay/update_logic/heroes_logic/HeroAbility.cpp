/*
 * Runs a hero ability through its timed phases and applies the effect at each start. The base
 * class keeps the timers. update counts them down, waiting for the first start, then alternating
 * an active phase with a reload, and calls onStart at the moment of activation. Each derived class
 * first lets the base setup load the shared timings, then reads its own numbers. Its onStart acts
 * through mOwner, as a buff, a script call or healing over the unit, hero and building lists, so
 * the owner must outlive the ability.
 */
#include "gameplay/update_logic/heroes_logic/HeroAbility.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "game/GameSound/GameSound.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/heroes_logic/HeroUpdateLogic.h"

namespace
{
using gameAPI::Hero;

// Config radii are tenths of a cell, doubled on the battle map.
constexpr float kRadiusScale = 2.0f / 10.0f;

// Passes 0 as the fallback for a key without a number; a first start countdown of 0 makes the
// ability start on its first update.
float floatKey(const plist::Elem& entry, const char* key)
{
    return plist::getFloat(plist::getElem(entry, key), 0.0f);
}

float squaredDistance(const Vec2& a, const Vec2& b)
{
    const Vec2 d = a - b;
    return d.x * d.x + d.y * d.y;
}

// Having no star base counts as not being in a replay.
bool inReplay()
{
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    return base && base->getMode() == gameAPI::StarBase::modeReplay;
}
}  // namespace

std::unique_ptr<HeroAbility> HeroAbility::create(int32_t type, HeroUpdateLogic* owner)
{
    switch (type)
    {
    case Hero::fullShield:
        return std::make_unique<FullShieldAbility>(owner);
    case Hero::criticalDamage:
        return std::make_unique<CriticalDamageAbility>(owner);
    case Hero::healing:
        return std::make_unique<HealingAbility>(owner);
    default:
        ZYR_LOG_ERROR("Wrong ability type(%d)!\n", type);
        ZYR_CHECK_TEXT(false, "0");
        return nullptr;
    }
}

HeroAbility::HeroAbility(int32_t type, HeroUpdateLogic* owner) : mType(type), mOwner(owner)
{
    ZYR_CHECK_TEXT(type >= 0 && type < Hero::numAbilityTypes, "mType < gameAPI::Hero::numAbilityTypes");
}

// Refills the running timers from the config but leaves mActive and mStarted alone, so it suits a
// fresh ability rather than a restart.
bool HeroAbility::setup(int32_t level)
{
    const plist::Elem entry = Hero::getAbilityConfig(mType);
    if (!entry)
        return false;
    mFirstStartCountdown = floatKey(entry, "first_start_countdown");
    mReloadCountdown = floatKey(entry, "reload_countdown");
    mDuration = floatKey(entry, "duration");
    mRemainingFirstStart = mFirstStartCountdown;
    mReloadTimer = mReloadCountdown;
    mRemainingActiveTime = mDuration;
    mLevel = level;
    return true;
}

// At most one start happens per call, however large dt is. The returned flag describes the state
// after this tick, so the tick that ends an active phase can already return false.
bool HeroAbility::update(float dt, float performance)
{
    if (mActive)
    {
        mRemainingActiveTime -= dt;
        if (mRemainingActiveTime <= 0.0f)
        {
            mActive = false;
            onEnd();
            // The part of the tick after the end counts towards the reload.
            dt = mRemainingActiveTime + dt;
        }
    }
    if (!mStarted)
    {
        mRemainingFirstStart -= dt;
        if (mRemainingFirstStart > 0.0f)
            return mActive;
        mStarted = true;
        // A zero reload lets the first activation fall in this same tick instead of waiting a full
        // reload after the first start.
        mReloadTimer = 0.0f;
    }
    // The reload timer stands still during the active phase, since this return comes before it is
    // decreased.
    if (mActive)
        return true;
    mReloadTimer -= dt;
    if (mReloadTimer > 0.0f)
        return false;
    mActive = true;
    // An overrun of the active time shortens the next reload.
    mReloadTimer = mReloadCountdown - mRemainingActiveTime;
    mRemainingActiveTime = mDuration;
    // Called last, with the state already set, so a script reached from onStart finds the ability
    // active and its timers renewed.
    onStart(performance);
    return true;
}

// Leaves the first start countdown running: an ability that has not started yet keeps its original
// wait, because update zeroes the reload timer at the first start anyway. Since onEnd is empty for
// the three kinds here, a buff already given is not withdrawn.
void HeroAbility::interrupt()
{
    if (mActive)
    {
        mActive = false;
        onEnd();
    }
    mReloadTimer = mReloadCountdown;
    mRemainingActiveTime = mDuration;
}

// Overwrites the configured values together with the running timers, so it has to follow setup,
// which would replace them again.
void HeroAbility::setTimes(float firstStart, float duration, float reload)
{
    mFirstStartCountdown = mRemainingFirstStart = firstStart;
    mReloadCountdown = mReloadTimer = reload;
    mDuration = mRemainingActiveTime = duration;
}

// ---- Full shield

FullShieldAbility::FullShieldAbility(HeroUpdateLogic* owner) : HeroAbility(Hero::fullShield, owner) {}

bool FullShieldAbility::setup(int32_t level)
{
    if (!HeroAbility::setup(level))
        return false;
    mShieldPercent = floatKey(Hero::getAbilityConfig(mType), "shield_percent");
    ZYR_LOG_INFO("setup mShieldPercent: %f\n", double(mShieldPercent));
    return true;
}

void FullShieldAbility::onStart(float performance)
{
    // With 50 percent, 800 maximum health and performance 0.5 the shield absorbs 200. The buff
    // gets mDuration as its own lifetime, which is why no onEnd is needed.
    const float amount = mShieldPercent * 0.01f * mOwner->getMaxHealth() * performance;
    mOwner->addBuffForce(BuffType::kineticArmorHeroAbility, amount, mDuration);
    GameSound::playByName("tech_energy_shield_drop", nullptr);
}

// ---- Critical damage

CriticalDamageAbility::CriticalDamageAbility(HeroUpdateLogic* owner) : HeroAbility(Hero::criticalDamage, owner) {}

bool CriticalDamageAbility::setup(int32_t level)
{
    if (!HeroAbility::setup(level))
        return false;
    const plist::Elem entry = Hero::getAbilityConfig(mType);
    mDamageCoef = floatKey(entry, "dps_coef");
    mShotsCount = plist::getInt(plist::getElem(entry, "shots_count"), 0);
    return true;
}

void CriticalDamageAbility::onStart(float performance)
{
    // Performance scales the coefficient only: 3 at performance 0.5 reaches the script as 1.5,
    // with the shot count unchanged.
    mOwner->callProc("onStartAbility", mType, mDamageCoef * performance, mShotsCount);
}

// ---- Healing

HealingAbility::HealingAbility(HeroUpdateLogic* owner) : HeroAbility(Hero::healing, owner) {}

bool HealingAbility::setup(int32_t level)
{
    if (!HeroAbility::setup(level))
        return false;
    const plist::Elem entry = Hero::getAbilityConfig(mType);
    // A config radius of 50 becomes 10 map cells.
    mRadius = floatKey(entry, "radius") * kRadiusScale;
    mHpRecoverPercent = floatKey(entry, "hp_recover_percent");
    return true;
}

void HealingAbility::onStart(float performance)
{
    // In a replay the script is still told of the start, but no health is changed and no sound is
    // played from here.
    if (inReplay())
    {
        mOwner->callProc("onStartAbility", mType, mRadius, mDuration);
        return;
    }
    const GamePosition* own = mOwner->getPosition();
    const Vec2 centre = own ? own->getCenterPosition() : Vec2();
    // Comparing squares avoids a square root. The edge is excluded: with radius 10, a target 6 by
    // 8 cells away gives 100 against 100 and is not healed.
    const float r2 = mRadius * mRadius;
    auto healUnit = [&](UnitUpdateLogic* target) {
        if (!target || target == mOwner || !target->isAlive() || target->isEnemy() != mOwner->isEnemy() ||
            !target->getPosition() || squaredDistance(target->getPosition()->getCenterPosition(), centre) >= r2)
            return;
        // 20 percent of 500 maximum health at performance 1 restores 100. The effect is shown only
        // when heal reports success.
        const float amount = mHpRecoverPercent * 0.01f * target->getMaxHealth() * performance;
        if (amount > UnitUpdateLogic::kMinAmount && target->heal(amount))
            target->onHealEffect();
    };
    // Heroes are listed units too: a hero in range is healed from both lists.
    UnitUpdateLogic::forEachUnit([&](UnitUpdateLogic* unit) {
        healUnit(unit);
        return true;
    });
    for (int32_t i = 0; i < HeroUpdateLogic::getHeroesCount(); ++i)
        healUnit(HeroUpdateLogic::getHero(i));
    if (!mOwner->isEnemy())
    {
        const int32_t count = BuildingUpdateLogic::getCount();
        for (int32_t i = 0; i < count; ++i)
        {
            // Destroyed buildings, those being hacked and those without a footprint are passed
            // over before any distance is measured.
            BuildingUpdateLogic* logic = BuildingUpdateLogic::getAt(i);
            if (!logic || logic->isStateDestroyed() || logic->isHacking() || !logic->getFootprint())
                continue;
            if (squaredDistance(logic->getFootprint()->getCenterPosition(), centre) >= r2)
                continue;
            gameAPI::Building* building = logic->getBuilding();
            if (!ZYR_CHECK_TEXT(building, "buildingApi"))
                continue;
            // Same share as for units, but taken from the building's API object and without the
            // kMinAmount threshold.
            const float amount = performance * (mHpRecoverPercent * 0.01f * float(building->getMaxHealth()));
            if (logic->heal(amount))
                logic->onHealEffect();
        }
    }
    GameSound::playByName("tech_heal_drop", nullptr);
    mOwner->callProc("onStartAbility", mType, mRadius, mDuration);
}
