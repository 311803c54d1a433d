/*
 * Runs a hero on top of the unit logic: a tick counts down removal, EMP block and hacking, lets
 * the unit act and then updates the abilities, while updateView keeps the 3D model turned along
 * the path and placed at the position. Live heroes stand in one list, which the constructor joins
 * and leaveRegistries or the destructor leaves. The attack status event ends the wait for the
 * battle and, at its end, destroys the abilities. Replays switch EMP and hacking on and off from
 * outside instead of counting them down here.
 */
#include "gameplay/update_logic/heroes_logic/HeroUpdateLogic.h"

#include "core/Assert.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/pathfinder/Grid.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "gameplay/pathfinder/UnitPath.h"
#include "gameplay/update_logic/heroes_logic/HeroModel.h"
#include "graphics/2d/Sprite.h"
#include "graphics/3d/Model.h"
#include "graphics/render/Entity.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using gameAPI::AttackInfo;

// Every live hero logic in creation order.
std::vector<HeroUpdateLogic*> gHeroes;

constexpr float kRadToDeg = 57.295779513f;
constexpr float kDegToRad = 0.017453292f;
// The model is drawn this many times larger than the script's scale.
constexpr float kModelScale = 4.0f;
constexpr float kSpeedEpsilon = 0.001f;

// The attack status of the base in view; sInvalid without one.
int32_t attackStatus()
{
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    return base ? base->getAttackInfo().getStatus() : AttackInfo::sInvalid;
}

// True before the battle and again past the finished status; the statuses from sBattle to
// sFinished, both included, are not waited at.
bool waitsAt(int32_t status)
{
    return status < AttackInfo::sBattle || status > AttackInfo::sFinished;
}
}  // namespace

std::unique_ptr<HeroUpdateLogic> HeroUpdateLogic::create(GamePosition* position, UnitPath* path)
{
    return std::unique_ptr<HeroUpdateLogic>(new HeroUpdateLogic(position, path));
}

HeroUpdateLogic::HeroUpdateLogic(GamePosition* position, UnitPath* path) : UnitUpdateLogic(position, path, true)
{
    // The fill starts at the second element; the first keeps the value its declaration gives it.
    std::fill(std::begin(mAppliedSpeeds) + 1, std::end(mAppliedSpeeds), 0.0f);
    std::fill(std::begin(mAnimationSpeeds) + 1, std::end(mAnimationSpeeds), 0.0f);
    gHeroes.push_back(this);
    // Without a base the hero does not wait, whatever sInvalid compares to.
    mWaitingForBattle = gameAPI::profile::getStarBase() && waitsAt(attackStatus());
    event::regListener(EVENT_ATTACK_STATUS, this);
}

HeroUpdateLogic::~HeroUpdateLogic()
{
    // Abilities were created with a pointer to this hero, so they go while the hero is still
    // whole.
    destroyAbilities();
    gHeroes.erase(std::remove(gHeroes.begin(), gHeroes.end(), this), gHeroes.end());
    destroyModel();
    event::unregListener(EVENT_ATTACK_STATUS, this);
}

// Takes the hero out of lookups before it is destroyed. The destructor erases again, which finds
// nothing then and does no harm.
void HeroUpdateLogic::leaveRegistries()
{
    gHeroes.erase(std::remove(gHeroes.begin(), gHeroes.end(), this), gHeroes.end());
    UnitUpdateLogic::leaveRegistries();
}

// The list owns its abilities through raw pointers, so it is cleared right after the deletes and
// no later update or lookup reaches a freed one.
void HeroUpdateLogic::destroyAbilities()
{
    for (HeroAbility* ability : mAbilities)
        delete ability;
    mAbilities.clear();
}

void HeroUpdateLogic::interruptAbilities()
{
    for (HeroAbility* ability : mAbilities)
        ability->interrupt();
}

// ---- The hero list

int32_t HeroUpdateLogic::getHeroesCount()
{
    return int32_t(gHeroes.size());
}

// A bad index is reported and gives null, so callers have to test the result.
HeroUpdateLogic* HeroUpdateLogic::getHero(int32_t index)
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < int32_t(gHeroes.size()), "index >= 0 && index < msHeroes.size()"))
    {
        ZYR_LOG_ERROR("HeroUpdateLogic::getUnit - invalid index: %d\n", index);
        return nullptr;
    }
    return gHeroes[size_t(index)];
}

HeroUpdateLogic* HeroUpdateLogic::getHeroByUID(int32_t uid)
{
    for (HeroUpdateLogic* hero : gHeroes)
        if (hero->getUID() == uid)
            return hero;
    return nullptr;
}

// ---- Status and update

void HeroUpdateLogic::onEvent(unsigned char id, void*)
{
    if (id != EVENT_ATTACK_STATUS)
        return;
    const int32_t status = attackStatus();
    // Once cleared here, the wait does not come back with later status events.
    if (status > AttackInfo::sGoingToBattle)
        mWaitingForBattle = false;
    if (status >= AttackInfo::sFinishing)
        destroyAbilities();
}

// Returns false only when the removal countdown says so; every other path returns true. The early
// returns are in order of strength: removed, waiting for the battle, EMP blocked.
bool HeroUpdateLogic::update(float dt)
{
    if (!tickRemovalCountdown(dt))
        return false;
    if (isRemoved())
        return true;
    if (mWaitingForBattle)
    {
        if (getState() != stateDead)
            updateView(dt);
        return true;
    }
    // In a replay both countdowns are skipped, so an effect there lasts until it is switched off.
    const bool acting = !isReplay() && (getState() == stateAlive || getState() == stateDurability);
    if (acting && getEmpBlockTime() > 0.0f)
    {
        // A blocked hero neither moves nor attacks nor uses its abilities,
        // also in the tick its block runs out.
        const float left = getEmpBlockTime() - dt;
        // With 0.1 left and a tick of 0.25 the time is stored as 0, not -0.15, and the script
        // hears of the end once. The hero acts again from the next tick.
        setEmpBlockTime(left > 0.0f ? left : 0.0f);
        if (left <= 0.0f)
            callProc("removeEmpBlock");
        if (getState() != stateDead)
            updateView(dt);
        return true;
    }
    if (acting && getHackingTime() > 0.0f)
    {
        // Unlike the EMP block this does not end the tick: a hacked hero goes on acting. When the
        // time runs out, the performance is back at 1 before the abilities are updated below, so
        // this tick already counts in full.
        const float left = getHackingTime() - dt;
        if (left > 0.0f)
            setHackingTime(left);
        else
        {
            setHackingTime(0.0f);
            setHackingPerformance(1.0f);
            callProc("removeHacking");
        }
    }
    // The unit's answer is not used: a hero ends only with its scene object.
    UnitUpdateLogic::updateUnit(dt);  // the countdown ticked above
    // The state and the block are read again because the unit's update may have changed them since
    // acting was worked out.
    if (!isReplay() && (getState() == stateAlive || getState() == stateDurability) && !isEmpBlocked())
        for (uint32_t i = 0; i < mAbilities.size(); ++i)
            mAbilities[i]->update(dt, getHackingPerformance());
    return true;
}

void HeroUpdateLogic::setState(int32_t state)
{
    UnitUpdateLogic::setState(state);
    // Rising ends both effects early and tells the script, but only for an effect that is active;
    // other states leave them running.
    if (state != stateRising)
        return;
    if (isEmpBlocked())
    {
        callProc("removeEmpBlock");
        setEmpBlockTime(0.0f);
    }
    if (isHacked())
    {
        setHackingTime(0.0f);
        setHackingPerformance(1.0f);
        callProc("removeHacking");
    }
}

int32_t HeroUpdateLogic::spriteLayer(int32_t objectLayer, int16_t layerOffset) const
{
    // While the hero moves, the object's layer and the offset are both ignored.
    return mMoving ? mMovingLayer : objectLayer + layerOffset;
}

void HeroUpdateLogic::updateView(float dt)
{
    UnitUpdateLogic::updateView(dt);
    if (!mModel)
        return;
    // Without a path the last angle stays.
    if (mPath)
        mModelAngle = mPath->getAngle() * kRadToDeg;
    // A rotation quaternion takes half the angle: facing 90 degrees gives sin and cos of 45, about
    // 0.707 each.
    const float half = mModelAngle * kDegToRad * 0.5f;
    // The model turns about its vertical axis to face along the path.
    mModel->setRotation(0.0f, std::sin(half), 0.0f, std::cos(half));
    if (mPosition)
    {
        const Vec2 at = mPosition->getCenterPositionInPoints();
        mModel->setPosition(at.x + mModelOffset[0], at.y + mModelOffset[1], mModelOffset[2]);
    }
    mModel->update(dt);
}

void HeroUpdateLogic::onMoved()
{
    if (!mPath)
        return;
    const Vec2& at = mPath->getPosition();
    const Grid* grid = PathFinder::getGrid();
    // A grid weight above 1 counts as wall; without a grid the hero is taken to be off the wall.
    const bool onWall = grid && grid->getWeight(int32_t(at.x), int32_t(at.y)) > 1.0f;
    if (mPath->getWalkerType() == PathFinder::kHeroDefencer)
    {
        // Compares with the step before, so the script is called once on entering a wall and once
        // on leaving it, not at every step between.
        if (onWall && !mOnWall)
            callProc("onSpawnWallPortalFX");
        else if (!onWall && mOnWall)
            callProc("onFinishWallPortalFX");
    }
    // Kept for every walker type, and set only after the comparison above has used the old value.
    mOnWall = onWall;
}

// ---- Abilities

HeroAbility* HeroUpdateLogic::getAbility(int32_t type) const
{
    for (HeroAbility* ability : mAbilities)
        if (ability->getType() == type)
            return ability;
    return nullptr;
}

// Adds an ability of a type the hero does not have yet. Gives false when the list is full, the
// type is already there or the factory refuses it; nothing is added then.
bool HeroUpdateLogic::addAbility(int32_t type, int32_t level)
{
    if (!ZYR_CHECK_TEXT(mAbilities.canAdd(), "mAbilities.canAdd()"))
        return false;
    // An unknown type is refused by the factory after the report.
    ZYR_CHECK_TEXT(type >= 0 && type < gameAPI::Hero::numAbilityTypes, "type < gameAPI::Hero::numAbilityTypes");
    if (getAbility(type))
        return false;
    std::unique_ptr<HeroAbility> ability = HeroAbility::create(type, this);
    if (!ability)
        return false;
    // From here the hero's list owns the ability and destroyAbilities deletes it.
    HeroAbility* added = ability.release();
    mAbilities.pushBack(added);
    added->setup(level);
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    // The session is told after setup, because the times it receives are read from the ability.
    if (base && base->getMode() == gameAPI::StarBase::modeAttack)
        base->getAttackInfo().heroAbility(getUID(), type, added->getFirstStartCountdown(), added->getDuration(),
                                          added->getReloadCountdown());
    return true;
}

bool HeroUpdateLogic::setAbilityTimes(int32_t type, float firstStart, float duration, float reload)
{
    HeroAbility* ability = getAbility(type);
    if (!ability)
        return false;
    ability->setTimes(firstStart, duration, reload);
    return true;
}

bool HeroUpdateLogic::addBuffForce(int32_t type, float value, float seconds)
{
    if (type < 0 || type >= BuffType::NUM)
    {
        ZYR_LOG_ERROR("Wrong Buff type(%d)!\n", type);
        return false;
    }
    // The unit's buff tells the script ("onAddBuff") itself.
    addBuff(type, value, seconds);
    // Answers whether such a buff is on the hero now, so one that was there before also gives
    // true.
    return hasBuff(type);
}

// ---- EMP and hacking

void HeroUpdateLogic::applyEmp(float seconds)
{
    const Vec2 at = mPosition ? mPosition->getCenterPositionInPoints() : Vec2();
    // Called before the new time is set, so that the script learns whether the hero was blocked
    // already.
    callProc("addEmpBlock", at, isEmpBlocked());
    if (isAlive() && !isRemoved())
        interruptAbilities();
    // The new time replaces what was left of an earlier block; the two are not added.
    setEmpBlockTime(seconds);
    startIdleAnimation();
}

// Same order as applyEmp, but the idle animation is not started, since a hacked hero keeps acting
// at the given performance.
void HeroUpdateLogic::applyHacking(float seconds, float performance)
{
    const Vec2 at = mPosition ? mPosition->getCenterPositionInPoints() : Vec2();
    callProc("addHacking", at, isHacked());
    if (isAlive() && !isRemoved())
        interruptAbilities();
    setHackingTime(seconds);
    setHackingPerformance(performance);
}

void HeroUpdateLogic::setEmpBlocked(bool on)
{
    if (on)
    {
        // A replay does not count this time down in update; the call with false ends the block.
        applyEmp(kReplayEffectTime);
        return;
    }
    setEmpBlockTime(0.0f);
    callProc("removeEmpBlock");
}

void HeroUpdateLogic::setHacked(bool on)
{
    if (on)
    {
        // A performance of 1 leaves the hero at full strength, so only the effect itself is
        // switched on.
        applyHacking(kReplayEffectTime, 1.0f);
        return;
    }
    setHackingTime(0.0f);
    setHackingPerformance(1.0f);
    callProc("removeHacking");
}

// ---- The 3D model

void HeroUpdateLogic::destroyModel()
{
    if (!mModel)
        return;
    // The sprite must let go of the model before it is destroyed, or it would keep a dangling
    // pointer. A sprite that holds another entity by now is left alone.
    if (Sprite* first = getSprite(0); first && first->getAttachedEntities() == mModel)
        first->setAttachedEntities(nullptr);
    // A flash taken off the model's chain goes on its own.
    for (Entity* flash : mMuzzleFlashes)
    {
        bool inChain = false;
        for (const Entity* e = mModel; e && !inChain; e = e->getNext())
            inChain = e == flash;
        // A flash still in the chain is destroyed together with the model below; destroying it
        // here as well would free it twice.
        if (flash && !inChain)
            Entity::destroy(flash);
    }
    Entity::destroy(mModel);
    mModel = nullptr;
    std::fill(std::begin(mMuzzleFlashes), std::end(mMuzzleFlashes), nullptr);
}

bool HeroUpdateLogic::ownsEntity(const Entity* entity) const
{
    // Null has to be refused first, because an empty flash slot is null and the search at the end
    // would match it.
    if (!entity)
        return false;
    for (const Entity* e = mModel; e; e = e->getNext())
        if (e == entity)
            return true;
    return std::find(std::begin(mMuzzleFlashes), std::end(mMuzzleFlashes), entity) != std::end(mMuzzleFlashes);
}

// Replaces any earlier model with a new one from the factory. Gives null when the factory hands
// out nothing; both flash warnings are logged in that case too.
Entity* HeroUpdateLogic::addHeroEntity(const Vec2& offset, float scale)
{
    destroyModel();
    mModel = hero_model::createHero();
    if (mModel)
    {
        mModelOffset[0] = offset.x;
        mModelOffset[1] = offset.y;
        if (Sprite* first = getSprite(0))
            first->setAttachedEntities(mModel);
        mModel->setScale(scale, scale, scale);
        const Model* model = mModel->getModel();
        // A missing animation and one past the speed arrays both become kNoAnimation, which
        // playAnimation ignores, so an index stored here can be used on those arrays.
        auto index = [&](const char* name) {
            const int32_t found = model ? model->findAnimation(name) : -1;
            return found >= 0 && found < int32_t(kNumAnimationSpeeds) ? uint8_t(found) : kNoAnimation;
        };
        mIdleAnimation = index(hero_model::kIdle);
        mWalkAnimation = index(hero_model::kWalk);
        mFireAnimation = index(hero_model::kFire);
        // The factory's model already loops its idle animation.
        mCurrentAnimation = mIdleAnimation == kNoAnimation ? -1 : int32_t(mIdleAnimation);
    }
    mMuzzleFlashes[0] = mModel ? mModel->findByName("fireLeft") : nullptr;
    mMuzzleFlashes[1] = mModel ? mModel->findByName("fireRigt") : nullptr;
    if (!mMuzzleFlashes[0])
        ZYR_LOG_WARNING("fireLeft NOT FOUND!\n");
    if (!mMuzzleFlashes[1])
        ZYR_LOG_WARNING("fireRigt NOT FOUND!\n");
    return mModel;
}

void HeroUpdateLogic::setHeroScale(float scale)
{
    // A script scale of 0.5 draws the model at 2. The scale given to addHeroEntity is used as it
    // is, without this factor.
    if (mModel)
        mModel->setScale(kModelScale * scale, kModelScale * scale, kModelScale * scale);
}

// Switches the model to a looping animation and shows the flashes only for the fire one. Without
// restart, a call for the animation already playing changes nothing in it, so it can be repeated
// freely.
void HeroUpdateLogic::playAnimation(uint8_t index, bool restart)
{
    if (!mModel || index == kNoAnimation)
        return;
    const bool fire = index == mFireAnimation;
    // Done before the early return below, so the flashes are right even when the animation itself
    // does not change.
    for (Entity* flash : mMuzzleFlashes)
        if (flash)
            flash->setHidden(!fire);
    mFiring = fire;
    if (mCurrentAnimation == int32_t(index) && !restart)
        return;
    if (mCurrentAnimation >= 0)
        mModel->stopAnimation(mCurrentAnimation, 0);
    // The stored speed reaches the model only here; a running animation keeps its speed until it
    // is started again.
    mAppliedSpeeds[index] = mAnimationSpeeds[index];
    mModel->playAnimation(index, 0, mBlendTime);
    mModel->setAnimationLoop(index, true);
    mModel->setAnimationSpeed(index, mAppliedSpeeds[index]);
    mCurrentAnimation = index;
}

void HeroUpdateLogic::startIdleAnimation()
{
    playAnimation(mIdleAnimation, false);
}

void HeroUpdateLogic::startWalkAnimation()
{
    playAnimation(mWalkAnimation, false);
}

void HeroUpdateLogic::startFireAnimation()
{
    // Restarts even when already firing, so that each call plays the shot from its beginning.
    playAnimation(mFireAnimation, true);
}

// Only stores the speeds for the next start in playAnimation. Without a model nothing is kept, so
// the speeds have to be set after addHeroEntity.
void HeroUpdateLogic::setMainAnimationsSpeed(float idle, float walk, float fire)
{
    if (!mModel)
        return;
    const std::pair<uint8_t, float> speeds[] = {{mIdleAnimation, idle}, {mWalkAnimation, walk}, {mFireAnimation, fire}};
    // A difference of up to 0.001 counts as no change and the old speed stays.
    for (const auto& [index, speed] : speeds)
        if (index < kNumAnimationSpeeds && std::fabs(mAnimationSpeeds[index] - speed) > kSpeedEpsilon)
            mAnimationSpeeds[index] = speed;
}
