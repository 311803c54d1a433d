/*
 * Keeps a list of the living towers and drives what a tower does in a step: pick a target, turn to
 * it, count down the attack cycle and call the subclass's fire(). Subclasses steer it through
 * attackStep, towerCommonStep, idleTurning and advanceBullets; shots either hit at once through
 * instantHit or become bullets that the tower owns. Script calls, artifacts, EMP blocks and
 * hacking change the damage, the target kind or whether it can act. Target changes and shots are
 * reported to the profile's attack record. While the file-wide replay flag is set, attackStep only
 * aims, and the static replay functions set targets and fire instead.
 */
#include "gameplay/update_logic/towers/TowerLogicBase.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "game/GameSound/GameSound.h"
#include "game/GameSound/GameSoundTemplate.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/artifacts/Artifact.h"
#include "gameAPI/logic/artifacts/ArtifactList.h"
#include "gameAPI/logic/buildings/Towers.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "lua/LuaZyrEngineExport.h"
#include "math/Random.h"
#include "tools/game_tools/GameTools.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace towers_logic
{
namespace
{
// Every tower logic, besides the building registry.
SimpleArray<TowerLogicBase*, TowerLogicBase::kMaxTowers> gTowers;
// Set while the replay player lives: the towers take targets and shots from it.
bool gReplayDriving = false;

constexpr float kTwoPi = 2.0f * 3.1415927f;
// Half the idle turn's span, and the span (radians).
constexpr float kIdleTurn = 0.628318f;
constexpr float kIdleTurnSpan = 1.256636f;
// The idle time restarts below this many seconds after a turn.
constexpr float kIdleRestart = 7.0f;

// Brings an angle into [0, 2 pi). fmod keeps the sign of its input, so -1 stays -1 and becomes
// about 5.283 after adding a turn. A tiny negative angle can round up to exactly 2 pi in that
// addition, and the last test turns it into 0.
float wrapAngle(float angle)
{
    angle = std::fmod(angle, kTwoPi);
    if (angle < 0.0f)
        angle += kTwoPi;
    return angle >= kTwoPi ? 0.0f : angle;
}

// A uniform value in [0, 1).
float random01()
{
    // The clamp holds the upper bound even when the generator answers 1, which would otherwise
    // give a full span in the scaled draws below.
    const float r = math::randomFloat();
    return r >= 1.0f ? 0.9999f : r;
}

// Null when the profile has no star base, so each caller tests it before recording.
gameAPI::AttackInfo* attackInfo()
{
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    return base ? &base->getAttackInfo() : nullptr;
}

// A name format from scripts, printed with the integers given: refused (the
// log line of the frame loader) when it holds any conversion but integer
// ones and "%%", or more of them than values.
bool printName(char* out, size_t size, const char* format, int32_t maxValues, int32_t a, int32_t b)
{
    // Script text reaches snprintf as a format, so it is counted first: a conversion without a
    // matching integer argument would read garbage. Having fewer conversions than values is fine,
    // since printf ignores surplus arguments.
    const int32_t conversions = game_tools::countIntegerConversions(format);
    if (conversions < 0 || conversions > maxValues)
    {
        ZYR_LOG_WARNING("_loadAnimFrames: refused the name format '%s'\n", format ? format : "null");
        return false;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(out, size, format, a, b);
#pragma GCC diagnostic pop
    return true;
}
}  // namespace

TowerLogicBase::TowerLogicBase(GamePosition* footprint) : BuildingUpdateLogic(footprint)
{
    // Running out of room is fatal here because a constructor cannot answer null; canCreate() is
    // the test to make before constructing.
    ZYR_FATAL_CHECK(gTowers.canAdd());
    gTowers.pushBack(this);
    mRotation = wrapAngle(random01() * kTwoPi);
}

TowerLogicBase::~TowerLogicBase()
{
    // The bullets belong to the tower, so shots still in flight vanish with it and never land.
    for (LogicalBullet* bullet : mBullets)
        delete bullet;
    mBullets.clear();
    releaseAttackSound();
    mAttackSoundTemplate = nullptr;
    // The sprites are the logic's own; the script's plate is left to it.
    if (mTurret)
        AnimSprite::remove(mTurret);
    if (mShadow)
        Sprite::remove(mShadow);
    mTurret = nullptr;
    mShadow = nullptr;
    // Frame storages go after the turret that plays from them has been removed. The -1 marks a
    // slot as empty.
    for (int32_t& id : mFrameStorageIds)
    {
        if (id >= 0)
            AnimSprite::removeFramesStorage(id);
        id = -1;
    }
    leaveRegistries();
    mArtifacts.clear();
}

void TowerLogicBase::leaveRegistries()
{
    // The lookup makes a second call harmless to the tower list: once the tower is out, find()
    // gives a negative index and only the base class part runs.
    const int32_t index = gTowers.find(this);
    if (index >= 0)
        gTowers.removeAt(uint32_t(index), false);
    BuildingUpdateLogic::leaveRegistries();
}

bool TowerLogicBase::canAddTower()
{
    return gTowers.canAdd();
}

bool TowerLogicBase::canCreate()
{
    // The second registry is tested, and reported, only when the first has room. A tower takes a
    // place in both.
    return ZYR_CHECK_TEXT(gTowers.canAdd(), "mTowers.canAdd()") &&
           ZYR_CHECK_TEXT(BuildingUpdateLogic::getCount() < int32_t(BuildingUpdateLogic::kMaxBuildings),
                          "mBuildings.canAdd()");
}

int32_t TowerLogicBase::getTowerCount()
{
    return int32_t(gTowers.size());
}

TowerLogicBase* TowerLogicBase::getTowerAt(int32_t index)
{
    if (!ZYR_CHECK(index >= 0 && index < int32_t(gTowers.size())))
        return nullptr;
    return gTowers[uint32_t(index)];
}

gameAPI::BaseTower* TowerLogicBase::getTowerBuilding() const
{
    // The remembered base is compared with the profile's current one before the uid is looked up,
    // so a uid is not resolved in a different base after the profile changes. The stored pointer
    // itself is not followed. A building that is not a tower also gives null.
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    if (!mTowerBase || base != mTowerBase)
        return nullptr;
    return dynamic_cast<gameAPI::BaseTower*>(base->getBuildingByUID(mTowerUid));
}

bool TowerLogicBase::isTowerUpgrading() const
{
    const gameAPI::BaseTower* tower = getTowerBuilding();
    return tower && tower->isUpgrading();
}

const gameAPI::Building* TowerLogicBase::towerOrBuilding() const
{
    // A tower bound by uid answers only through that binding: if its building can no longer be
    // found the result is null, with no fallback to the footprint's building.
    if (mTowerBase)
        return getTowerBuilding();
    return getBuilding();
}

TowerLogicBase* TowerLogicBase::getTowerByBuildingUID(int32_t uid)
{
    // towerUid() is 0 for a logic without a building, so the second test keeps such a logic from
    // matching a search for uid 0.
    for (TowerLogicBase* tower : gTowers)
        if (tower->towerUid() == uid && tower->towerOrBuilding())
            return tower;
    return nullptr;
}

int32_t TowerLogicBase::towerUid() const
{
    if (mTowerBase)
        return int32_t(mTowerUid);
    return getBuilding() ? getBuildingUID() : 0;
}

// ---- Configuration

void TowerLogicBase::pause()
{
    // Pauses are counted, so the tower stays inactive until the count is back to zero; two pauses
    // need two releases.
    ++mPauseCount;
    if (mAttackSound)
        GameSound::pause(mAttackSound, true);
}

bool TowerLogicBase::isActive() const
{
    return !isTowerUpgrading() && mPauseCount <= 0;
}

void TowerLogicBase::setDestroyed()
{
    // The flag makes canAct() and idleTurning() refuse from now on. The logic stays registered and
    // keeps its sprites, which are only hidden.
    mDestroyed = true;
    releaseAttackSound();
    setVisible(false);
}

bool TowerLogicBase::setAttackCycleTime(float seconds)
{
    // attackStep adds the cycle to a negative cooldown until it is no longer negative, so a zero
    // or negative cycle would loop without end. NaN fails this comparison as well and is refused;
    // the old cycle stays.
    if (!ZYR_CHECK_TEXT(seconds > 0.0f, "attackCycleTime > 0"))
    {
        ZYR_LOG_WARNING("setAttackCycleTime: refused the cycle %g s, kept %g s\n", double(seconds),
                        double(mAttackCycleTime));
        return false;
    }
    mAttackCycleTime = seconds;
    return true;
}

void TowerLogicBase::configureAttackSound(const char* templateName, bool looped)
{
    if (!ZYR_CHECK_TEXT(templateName, "soundTemplName"))
    {
        ZYR_LOG_ERROR("NULL passed as soundTemplName!\n");
        return;
    }
    // The held sound was made from the old template, so it is let go before the template changes.
    // If the new name is not found the template stays null and playAttackSound() is silent.
    releaseAttackSound();
    mAttackSoundTemplate = GameSoundTemplate::get(templateName);
    if (mAttackSoundTemplate)
        GameSoundTemplate::setLoop(mAttackSoundTemplate, looped);
}

void TowerLogicBase::copyName(char* to, const char* from)
{
    // Null is copied as an empty name. A name that does not fit is reported and cut to kNameSize -
    // 1 characters, so the buffer always ends in a zero.
    if (!from)
        from = "";
    const size_t length = std::strlen(from);
    ZYR_CHECK_TEXT(length < kNameSize, "!*p");
    const size_t kept = length < kNameSize ? length : kNameSize - 1;
    std::memcpy(to, from, kept);
    to[kept] = '\0';
}

void TowerLogicBase::setSpriteNames(const char* turretFormat, const char* shadowFormat)
{
    copyName(mTurretFormat, turretFormat);
    copyName(mShadowFormat, shadowFormat);
}

// Only stores the values; the frames and the shadow are built from them by the next
// createSprites().
void TowerLogicBase::configureAnimation(const char* turretFormat, const char* shadowFormat, const Vec2& offset,
                                        float frameRate, int32_t frameCount, float shadowAlpha)
{
    setSpriteNames(turretFormat, shadowFormat);
    mOffset = offset;
    mFrameRate = frameRate;
    mFrameCount = frameCount;
    mShadowAlpha = shadowAlpha;
}

void TowerLogicBase::setGameAPIBaseObjectUniqueID(uint32_t uid)
{
    // The base is set first because getTowerBuilding() needs it for the lookup. The favourite is
    // reset before the lookup, so a failed binding leaves no damage bonus; it also clears the
    // base, which sends towerOrBuilding() back to the footprint's building.
    mTowerBase = gameAPI::profile::getStarBase();
    mTowerUid = uid;
    mFavouriteUnit = kNoFavourite;
    mFavouriteFactor = 1.0f;
    const gameAPI::BaseTower* tower = getTowerBuilding();
    if (!tower)
    {
        mTowerBase = nullptr;
        return;
    }
    const int32_t type = tower->getBuildingType();
    const int32_t level = tower->getLevel();
    mFavouriteUnit = gameAPI::BaseTower::getFavoriteUnit(type, level);
    mFavouriteFactor = gameAPI::BaseTower::getFavoriteDmgCoef(type, level);
}

// ---- Artifacts

void TowerLogicBase::onBuildingSet()
{
    // Everything drawn from the old building is dropped first, so binding to nothing leaves no
    // artifacts. The rampage factor is not reset, as the health it raised stays raised.
    mArtifacts.clear();
    mDurabilityDuration = 0.0f;
    mQuantumEnabled = false;
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    gameAPI::Building* building = getBuilding();
    if (!base || !building)
        return;
    // The map holds one artifact per type, and emplace keeps the first when the list has several
    // of the same type.
    for (const auto& artifact : base->getArtifacts().getArtifactsForTower(building->getBuildingType()))
        if (artifact)
            mArtifacts.emplace(artifact->getType(), artifact);
    using gameAPI::Artifact;
    if (auto it = mArtifacts.find(Artifact::tTowersDurability); it != mArtifacts.end())
        mDurabilityDuration = float(it->second->getEffectValue("duration"));
    if (auto it = mArtifacts.find(Artifact::tTowersQuantum); it != mArtifacts.end())
        mQuantumEnabled = it->second->isActive();
    // The health is raised once per logic, however often the building is bound.
    auto rampage = mArtifacts.find(Artifact::tTowersRampage);
    // A factor of exactly 1 means not raised yet. After a failed draw it is still 1, so a later
    // binding draws again.
    if (mRampageFactor == 1.0f && rampage != mArtifacts.end() && rampage->second->isActive())
    {
        Artifact& artifact = *rampage->second;
        const bool success = artifact.hasRandomTrigger() && artifact.getRandomTrigger().getRandomValue();
        artifact.setUsing(success);
        if (success)
        {
            // The coefficient is a percentage: 50 gives a factor of 1.5, and a building with 1000
            // health gets 1500 as both its health and its maximum. shotDamage() uses the same
            // factor.
            mRampageFactor = 1.0f + float(artifact.getEffectValue("coef")) * 0.01f;
            const double health = building->getHealth();
            building->setMaxHealth(int32_t(double(mRampageFactor) * health));
            building->setHealthUnclamped(double(mRampageFactor) * health);
        }
    }
}

namespace
{
// One draw of an attached artifact's trigger; the result is kept on it.
bool rollArtifact(std::map<int32_t, std::shared_ptr<gameAPI::Artifact>>& artifacts, int32_t type)
{
    // Each call is a fresh draw that overwrites the using flag read by isUsingArtifact(), so draw
    // once per event. An absent artifact gives false; one without a trigger also has its flag
    // cleared.
    auto it = artifacts.find(type);
    if (it == artifacts.end())
        return false;
    gameAPI::Artifact& artifact = *it->second;
    const bool success = artifact.hasRandomTrigger() && artifact.getRandomTrigger().getRandomValue();
    artifact.setUsing(success);
    return success;
}

float effect(std::map<int32_t, std::shared_ptr<gameAPI::Artifact>>& artifacts, int32_t type, const char* key)
{
    auto it = artifacts.find(type);
    // A missing artifact contributes 0, so a product built on it becomes 0.
    return it == artifacts.end() ? 0.0f : float(it->second->getEffectValue(key));
}
}  // namespace

bool TowerLogicBase::canUseDurabilityArtifact()
{
    return rollArtifact(mArtifacts, gameAPI::Artifact::tTowersDurability);
}

bool TowerLogicBase::isUsingArtifact(int32_t artifactType)
{
    // Rampage is drawn when the building is bound and then lasts, so the raised factor answers for
    // it. The other types answer with their latest draw.
    if (artifactType == gameAPI::Artifact::tTowersRampage)
        return mRampageFactor > 1.0f;
    auto it = mArtifacts.find(artifactType);
    return it != mArtifacts.end() && it->second->isUsing();
}

float TowerLogicBase::rollCritical(bool& critical)
{
    critical = rollArtifact(mArtifacts, gameAPI::Artifact::tTowersDestruction);
    // critCoef is the extra damage in percent: 50 gives a factor of 1.5. Without a critical the
    // factor is 1, so callers can multiply in either case.
    return critical ? 1.0f + effect(mArtifacts, gameAPI::Artifact::tTowersDestruction, "critCoef") * 0.01f : 1.0f;
}

// Absorption and reflection are drawn first and act even when the quantum draw then cancels the
// hit. Quantum comes last, needs positive damage, and returns before the base class is reached, so
// no health is lost.
bool TowerLogicBase::receiveDamage(int32_t attackerRef, float damage)
{
    using gameAPI::Artifact;
    if (areArtifactsEnabled())
    {
        const LuaObjArg attacker{attackerRef};
        // restore_coef is taken as a percentage of the tower's DPS and scaled by a further 0.01:
        // 50 with a DPS of 200 passes 1 to the script.
        if (rollArtifact(mArtifacts, Artifact::tTowersAbsorption))
            callProc("absorbDamageFromTarget", attacker,
                     effect(mArtifacts, Artifact::tTowersAbsorption, "restore_coef") * 0.01f * mDPS * 0.01f);
        // Here the percentage is of the incoming damage: 50 with a hit of 80 passes 40.
        if (rollArtifact(mArtifacts, Artifact::tTowersReflection))
            callProc("tryToUseReflectionArtifact", attacker,
                     effect(mArtifacts, Artifact::tTowersReflection, "damage_coef") * 0.01f * damage);
        if (damage > 0.0f && mQuantumEnabled && rollArtifact(mArtifacts, Artifact::tTowersQuantum))
        {
            callProc("startQuantumFX");
            if (gameAPI::AttackInfo* info = attackInfo())
                info->towerStartQuantumEffect(towerUid());
            return false;
        }
    }
    return BuildingUpdateLogic::receiveDamage(attackerRef, damage);
}

// ---- Positions and sprites

Vec2 TowerLogicBase::getCenter() const
{
    // The centre used for ranges and angles. Sprites and sounds use getScenePosition(), which is
    // in points, so the two must not be mixed.
    return getFootprint() ? getFootprint()->getCenterPosition() : Vec2();
}

Vec2 TowerLogicBase::getScenePosition() const
{
    return getFootprint() ? getFootprint()->getCenterPositionInPoints() : Vec2();
}

int32_t TowerLogicBase::getProtoBuildType() const
{
    const gameAPI::Building* building = towerOrBuilding();
    return building ? gameAPI::buildings::typeToProto(building->getBuildingType()) : 0;
}

void TowerLogicBase::setRotation(float radians)
{
    mRotation = wrapAngle(radians);
}

int32_t TowerLogicBase::getDirection() const
{
    // Shifts by half a turn, then by half of a 45-degree sector so that each direction is centred
    // on its angle. With eight directions, rotation 0 gives 0.5625 of a turn, times eight is 4.5,
    // so direction 4. The clamp keeps the result a valid index into the frame storages.
    const float turns = (mRotation + 3.14159f + 0.39269876f) / kTwoPi;
    const int32_t direction = int32_t((turns - std::floor(turns)) * float(kDirections));
    return direction < 0 ? 0 : (direction >= kDirections ? kDirections - 1 : direction);
}

int32_t TowerLogicBase::getFrameStorageId(int32_t direction) const
{
    return direction >= 0 && direction < kDirections ? mFrameStorageIds[direction] : -1;
}

Sprite* TowerLogicBase::makeShadow(int32_t level, int32_t direction)
{
    char name[kNameSize * 2];
    // Null means a refused format or a missing material, and callers carry on without a shadow.
    // The sprite returned belongs to the caller, who must remove it.
    if (!printName(name, sizeof(name), mShadowFormat, 2, level, direction))
        return nullptr;
    Material* material = Material::get(name);
    if (!material)
    {
        ZYR_LOG_WARNING("tower shadow material '%s' not found\n", name);
        return nullptr;
    }
    Sprite* shadow = Sprite::create(material, kShadowLayer);
    if (shadow)
    {
        shadow->keepForOwner();
        shadow->setAlpha(mShadowAlpha);
    }
    return shadow;
}

void TowerLogicBase::createSprites()
{
    // Removes the previous set first, so that a rebuild, for instance at another visual level,
    // does not leave old sprites and storages behind.
    if (mTurret || mShadow)
        destroySprites();
    auto visualLevel = [this] {
        const int32_t level = callInt("getVisualLevel");
        return level < 1 ? 1 : level;
    };
    char name[kNameSize * 2];
    if (mCanRotate)
    {
        // One frame storage per direction. Names count directions from 1 while the array counts
        // from 0, hence i + 1 here and direction + 1 for the shadow.
        for (int32_t i = 0; i < kDirections; ++i)
        {
            const int32_t level = visualLevel();
            mFrameStorageIds[i] = printName(name, sizeof(name), mTurretFormat, 2, level, i + 1)
                                      ? game_tools::_loadAnimFrames(name, 0, mFrameCount, false, true, nullptr)
                                      : -1;
            ZYR_CHECK_TEXT(mFrameStorageIds[i] >= 0, "mSpriteFrameStorageIds[i]>0");
        }
    }
    else
    {
        const int32_t level = visualLevel();
        // A tower that cannot rotate uses slot 0 alone, and its format may take only the level; a
        // second conversion is refused.
        mFrameStorageIds[0] = printName(name, sizeof(name), mTurretFormat, 1, level, 0)
                                  ? game_tools::_loadAnimFrames(name, 0, mFrameCount, false, true, nullptr)
                                  : -1;
        ZYR_CHECK_TEXT(mFrameStorageIds[0] >= 0, "mSpriteFrameStorageIds[0]>0");
    }
    const int32_t direction = mCanRotate ? getDirection() : 0;
    // A direction whose frames failed to load gives no turret, but the shadow and the plate are
    // still made. The sprite code below therefore tests both pointers.
    if (mFrameStorageIds[direction] >= 0)
    {
        mTurret = AnimSprite::create(mFrameStorageIds[direction], 1);
        if (mTurret)
        {
            mTurret->keepForOwner();
            mTurret->setFrameRate(mFrameRate);
            mTurret->setFrame(0);
        }
    }
    mShadow = makeShadow(visualLevel(), mCanRotate ? direction + 1 : 0);
    updateSpritePosition(getFootprint() ? getFootprint()->getZ() : 0);
    callProc("createPlateIfEmpty");
    callProc("updatePlatePosition");
}

void TowerLogicBase::destroySprites()
{
    if (mTurret)
        AnimSprite::remove(mTurret);
    if (mShadow)
        Sprite::remove(mShadow);
    mTurret = nullptr;
    mShadow = nullptr;
    for (int32_t& id : mFrameStorageIds)
    {
        if (id >= 0)
            AnimSprite::removeFramesStorage(id);
        id = -1;
    }
    callProc("destroyPlate");
}

void TowerLogicBase::setVisible(bool visible)
{
    if (mTurret)
        mTurret->setVisible(visible);
    if (mShadow)
        mShadow->setVisible(visible);
}

void TowerLogicBase::updateSpritePosition(int32_t layer)
{
    const Vec2 at = getScenePosition() + mOffset;
    if (mTurret)
    {
        // Subtracting half the size centres the sprite on the point: a 40 by 20 turret at (100,
        // 100) is placed at (80, 90). Only the turret takes the given layer; the shadow keeps its
        // own.
        mTurret->setPosition(at - mTurret->getSize() * 0.5f);
        mTurret->setLayer(layer);
    }
    if (mShadow)
        mShadow->setPosition(at - mShadow->getSize() * 0.5f);
}

void TowerLogicBase::plateStep()
{
    if (mShadow)
        mShadow->setPosition(getScenePosition() + mOffset - mShadow->getSize() * 0.5f);
    callProc("updatePlatePosition");
}

// Swaps the turret frames and the shadow only when the direction changes. The caller keeps the
// last shown direction; starting it at -1 forces a swap on the first call. Without a turret it is
// left untouched, so the change is still pending when one appears.
void TowerLogicBase::showDirection(int32_t& shownDirection)
{
    const int32_t direction = getDirection();
    if (direction == shownDirection || !mTurret)
        return;
    shownDirection = direction;
    const int32_t storage = mFrameStorageIds[mCanRotate ? direction : 0];
    if (storage >= 0)
        mTurret->changeFrames(storage, false);
    if (!mCanRotate)
        return;
    const int32_t level = std::max(1, callInt("getVisualLevel"));
    // The new shadow is made before the old one is removed, so if its material is missing the old
    // shadow stays on screen.
    Sprite* shadow = makeShadow(level, direction + 1);
    if (!shadow)
        return;
    if (mShadow)
    {
        // Keeps the centre when sizes differ: an old shadow 40 wide at x 100 and a new one 20 wide
        // give x 110.
        shadow->setPosition(mShadow->getPosition() + (mShadow->getSize() - shadow->getSize()) * 0.5f);
        Sprite::remove(mShadow);
    }
    // A new sprite has its own visibility, so it takes the turret's; a hidden tower must not show
    // a shadow after turning.
    shadow->setVisible(mTurret->isVisible());
    mShadow = shadow;
}

// ---- Sound

void TowerLogicBase::playAttackSound()
{
    if (!mAttackSoundTemplate)
        return;
    const Vec2 at = getScenePosition();
    // A one-shot sound is started anew for each shot and not kept. A looping one is created once
    // and held, so later shots return early until releaseAttackSound() lets it go.
    if (!mAttackSoundTemplate->isLooping())
    {
        GameSound::playByName(mAttackSoundTemplate->getName(), &at);
        return;
    }
    if (mAttackSound)
        return;
    mAttackSound = GameSound::create(mAttackSoundTemplate->getName(), &at);
    if (mAttackSound)
        GameSound::play(mAttackSound);
}

void TowerLogicBase::stopAttackSound()
{
    releaseAttackSound();
}

void TowerLogicBase::releaseAttackSound()
{
    if (!mAttackSound)
        return;
    GameSound::pause(mAttackSound, true);
    GameSound::stop(mAttackSound);
    mAttackSound->release();
    mAttackSound = nullptr;
}

// ---- Targets

void TowerLogicBase::recordTarget(int32_t targetUid, bool isUnit)
{
    gameAPI::AttackInfo* info = attackInfo();
    const gameAPI::Building* tower = towerOrBuilding();
    if (info && tower)
        info->towerTarget(tower, targetUid, isUnit);
}

void TowerLogicBase::resetTarget()
{
    // Only a target that is really held is cleared and recorded, so repeated calls add no further
    // entries. The uid -1 stands for no target.
    if (mTarget.holdsUnit())
    {
        mTarget.setUnit(nullptr);
        recordTarget(-1, true);
    }
    if (mTarget.holdsBuilding())
    {
        mTarget.setBuilding(nullptr);
        recordTarget(-1, false);
    }
}

bool TowerLogicBase::isValidUnitTarget(UnitUpdateLogic* unit, const Vec2& from, float range, float deadZone)
{
    if (!unit || !unit->isAlive() || !unit->isEnemy() || (unit->isHero() && unit->isHacked()) ||
        !unit->canBeAttackedBy(mTarget.getTargetType()) || !unit->getPosition())
        return false;
    const float d = (unit->getPosition()->getCenterPosition() - from).length();
    if (d > range)
        return false;
    // The larger dead zone wins: with 2 for the tower and 3 for the unit, a unit at distance 2.5
    // is refused. Both limits are inclusive, so exactly 3 is accepted.
    return d >= std::max(deadZone, unit->getRoboMineDeadZone());
}

bool TowerLogicBase::isValidBuildingTarget(BuildingUpdateLogic* building, const Vec2& from, float range, float deadZone)
{
    // Buildings qualify only while the target kind is buildings, which addHacking() switches on.
    // Walls, destroyed, hacking and not yet appeared buildings are passed over.
    if (!building || !building->getBuilding() || !building->getFootprint() || !mTarget.isBuildingKind())
        return false;
    const int32_t type = building->getBuilding()->getBuildingType();
    if (type == gameAPI::buildings::btWall || type == gameAPI::buildings::btSpaceWall)
        return false;
    if (building->isStateDestroyed() || building->isHacking() || !building->hasAppeared())
        return false;
    const float d = (building->getFootprint()->getCenterPosition() - from).length();
    return d >= deadZone && d <= range;
}

// A target that is still valid is kept even when a nearer one exists; otherwise the nearest valid
// one is taken, and the first found wins a tie. Finding none clears the target. The earlier target
// is only compared, to record real changes, and is not dereferenced.
void TowerLogicBase::selectTarget(float range, float deadZone)
{
    const Vec2 p = getCenter();
    if (mTarget.isBuildingKind())
    {
        BuildingUpdateLogic* before = mTarget.heldBuilding();
        BuildingUpdateLogic* current = mTarget.getBuilding();
        if (current && isValidBuildingTarget(current, p, range, deadZone))
            return;
        BuildingUpdateLogic* best = nullptr;
        float bestDistance = 0.0f;
        const int32_t count = BuildingUpdateLogic::getCount();
        for (int32_t i = 0; i < count; ++i)
        {
            BuildingUpdateLogic* candidate = BuildingUpdateLogic::getAt(i);
            if (!isValidBuildingTarget(candidate, p, range, deadZone))
                continue;
            const float d = (candidate->getFootprint()->getCenterPosition() - p).length();
            if (!best || d < bestDistance)
            {
                best = candidate;
                bestDistance = d;
            }
        }
        mTarget.setBuilding(best);
        if (best != before)
            recordTarget(best ? best->getBuildingUID() : -1, false);
        return;
    }
    UnitUpdateLogic* before = mTarget.heldUnit();
    UnitUpdateLogic* current = mTarget.getUnit();
    if (current && isValidUnitTarget(current, p, range, deadZone))
        return;
    UnitUpdateLogic* best = nullptr;
    float bestDistance = 0.0f;
    UnitUpdateLogic::forEachUnit([&](UnitUpdateLogic* unit) {
        if (isValidUnitTarget(unit, p, range, deadZone))
        {
            const float d = (unit->getPosition()->getCenterPosition() - p).length();
            if (!best || d < bestDistance)
            {
                best = unit;
                bestDistance = d;
            }
        }
        return true;
    });
    mTarget.setUnit(best);
    if (best != before)
        recordTarget(best ? best->getUID() : -1, true);
}

bool TowerLogicBase::targetCanBeShot() const
{
    if (mTarget.isBuildingKind())
    {
        BuildingUpdateLogic* building = mTarget.getBuilding();
        return building && !building->isStateDestroyed();
    }
    UnitUpdateLogic* unit = mTarget.getUnit();
    return unit && unit->isAlive();
}

float TowerLogicBase::shotDamage(UnitUpdateLogic* unit)
{
    // Damage per shot is DPS times the cycle, so changing the cycle keeps the damage over time: 50
    // DPS at 0.5 s gives 25. A rampage factor of 1.5 makes it 37.5, and a favourite factor of 2
    // makes it 75. Pass null for a building target, which gets no favourite bonus.
    float damage = mRampageFactor * mDPS * mAttackCycleTime;
    if (isHacking())
        damage *= mHackedDamageFactor;
    if (unit && mFavouriteUnit < kNoFavourite && unit->getUnitCType() == mFavouriteUnit)
        damage *= mFavouriteFactor;
    return damage;
}

void TowerLogicBase::turnTo(const Vec2& position)
{
    const Vec2 p = getCenter();
    // atan2 answers in [-pi, pi], so it is wrapped: a target straight along negative y gives
    // -pi/2, stored as about 4.712.
    mRotation = wrapAngle(std::atan2(position.y - p.y, position.x - p.x));
}

bool TowerLogicBase::turnToTarget()
{
    Vec2 at;
    if (!mTarget.getPosition(at))
        return false;
    turnTo(at);
    return true;
}

// ---- Steps

bool TowerLogicBase::canAct() const
{
    return !isTowerUpgrading() && mPauseCount <= 0 && !mDestroyed;
}

void TowerLogicBase::attackStep(float dt, bool fireAllowed)
{
    if (!canAct())
        return;
    if (!gReplayDriving)
    {
        selectTarget(mAttackRange, mDeadZone);
        // The countdown stops once it is negative, so a tower without a target saves up no shots
        // beyond the overshoot of one step. The cooldown runs on during an EMP block.
        if (mCooldown >= 0.0f)
            mCooldown -= dt;
    }
    // Comes after the selection, so a target picked in this very step is dropped too and a blocked
    // tower neither turns nor fires.
    if (isEmpBlocking())
        resetTarget();
    if (!mTarget.hasTarget())
    {
        stopAttackSound();
        return;
    }
    turnToTarget();
    // The tower has already turned by now, so it keeps aiming when firing is not allowed. The
    // negative cooldown is kept and the shot comes as soon as firing is allowed.
    if (gReplayDriving || !fireAllowed)
        return;
    // The cycle is positive (its setter refuses anything else), so the debt ends.
    while (mCooldown < 0.0f && targetCanBeShot())
    {
        // One step can owe several shots: a cooldown of -0.15 with a cycle of 0.1 fires at -0.15
        // and at -0.05, then rests at 0.05. The target is tested again before each shot, since the
        // one before may have killed it.
        mCooldown += mAttackCycleTime;
        if (gameAPI::AttackInfo* info = attackInfo())
        {
            const gameAPI::Building* tower = towerOrBuilding();
            if (tower)
                info->towerResetTarget(tower);
        }
        playAttackSound();
        fire();
    }
}

void TowerLogicBase::advanceBullets(float dt)
{
    // The size is read again on each pass, so bullets added by a hit are also advanced in this
    // step.
    for (uint32_t i = 0; i < mBullets.size();)
    {
        LogicalBullet* bullet = mBullets[i];
        if (bullet->update(dt))
        {
            ++i;
            continue;
        }
        // The hit may have added bullets (a chain); the index still holds this one.
        const int32_t at = mBullets.find(bullet);
        delete bullet;
        if (at >= 0)
        {
            mBullets.removeAt(uint32_t(at), false);
            // The index is not moved on after a removal, because another bullet may now sit in
            // this slot and would be skipped.
            i = uint32_t(at);
        }
    }
}

// Takes ownership in either case: a bullet that finds no room is deleted here, so the caller must
// not touch the pointer after false.
bool TowerLogicBase::addBullet(LogicalBullet* bullet)
{
    if (!ZYR_CHECK_TEXT(bullet, "bullet"))
    {
        ZYR_LOG_ERROR("tried to add bullet == NULL!\n");
        return false;
    }
    if (!ZYR_CHECK_TEXT(mBullets.canAdd(), "mBullets.canAdd()"))
    {
        ZYR_LOG_ERROR("trying to add bullet, but no space left in bullet array!\n");
        delete bullet;
        return false;
    }
    mBullets.pushBack(bullet);
    return true;
}

void TowerLogicBase::instantHit(float damage)
{
    bool critical = false;
    const float factor = rollCritical(critical);
    const float dealt = damage * factor;
    // Analytics gets the damage before the critical factor: with 40 and a factor of 1.5 it is told
    // 40 while the target takes 60.
    UpdateLogic::callGlobalProc(nullptr, "onAnalyticsReceiveDamage", damage, getProtoBuildType());
    if (mTarget.isBuildingKind())
    {
        BuildingUpdateLogic* building = mTarget.getBuilding();
        if (!building)
            return;
        building->receiveDamage(getLuaObj(), dealt);
        if (critical)
            callProc("onCritDamage");
        return;
    }
    UnitUpdateLogic* unit = mTarget.getUnit();
    if (!unit)
        return;
    // The uid is read before the hit because the unit may be gone afterwards. For the same reason
    // the unit is fetched again from the target below instead of using the old pointer.
    const int32_t uid = unit->getUID();
    unit->receiveDamage(getLuaObj(), dealt);
    if (critical && (unit = mTarget.getUnit()) != nullptr)
    {
        unit->callProc("onCritDamage");
        if (gameAPI::AttackInfo* info = attackInfo())
            info->towerTargetCrit(towerUid(), uid);
    }
}

void TowerLogicBase::idleTurning(float dt)
{
    if (mPauseCount > 0 || mDestroyed || mTarget.hasTarget() || mCooldown > 0.0f)
        return;
    mIdleTime += dt;
    if (mIdleTime <= kIdleTime)
        return;
    // Starting from a random value below 7 s shortens the next wait by that much, so turns do not
    // come at a fixed beat.
    mIdleTime = random01() * kIdleRestart;
    const float r = random01();
    // The turn is even around the current angle: r = 0 gives +36 degrees, 0.5 gives none, and r
    // near 1 gives almost -36.
    mRotation = wrapAngle(mRotation + kIdleTurn - r * kIdleTurnSpan);
}

// Runs the EMP and hacking timers, then the base class step, whose result it returns. Each removal
// proc is called once, in the step where its timer runs out, as the outer test fails from then on.
bool TowerLogicBase::towerCommonStep(float dt)
{
    if (mEmpBlockTime > 0.0f)
    {
        mEmpBlockTime -= dt;
        if (mEmpBlockTime <= 0.0f)
            callProc("removeEmpBlock");
    }
    if (mHackingTime > 0.0f)
    {
        mHackingTime -= dt;
        if (mHackingTime <= 0.0f)
        {
            // The building target is dropped and recorded before the kind goes back to units, so
            // the next selection starts afresh among units.
            resetTarget();
            mTarget.setBuildingKind(false);
            callProc("removeHacking");
        }
    }
    return BuildingUpdateLogic::update(dt);
}

// ---- Battle technologies

void TowerLogicBase::addEmpBlock(float duration)
{
    // The script is told whether a block is already running, so the call must come before the
    // timer is overwritten. The new duration replaces the rest: 3 s left and a new block of 5 s
    // gives 5, not 8.
    callProc("addEmpBlock", getScenePosition(), mEmpBlockTime > 0.0f);
    mEmpBlockTime = duration;
}

void TowerLogicBase::addHacking(float duration, float damageFactor)
{
    // As with the EMP block, the script sees the old timer and the new duration replaces it. The
    // unit target is then dropped and the tower looks for buildings until towerCommonStep() ends
    // the hacking.
    callProc("addHacking", getScenePosition(), mHackingTime > 0.0f);
    mHackingTime = duration;
    mHackedDamageFactor = damageFactor;
    resetTarget();
    mTarget.setBuildingKind(true);
}

// ---- The replay

void TowerLogicBase::setReplayDriving(bool on)
{
    gReplayDriving = on;
}

bool TowerLogicBase::isReplayDriving()
{
    return gReplayDriving;
}

bool TowerLogicBase::replaySetUnitTarget(int32_t towerUid, int32_t unitUid)
{
    TowerLogicBase* tower = getTowerByBuildingUID(towerUid);
    if (!ZYR_CHECK_TEXT(tower, "tower"))
        return false;
    // A negative uid or the stream's own marker means no target and counts as success. An unknown
    // tower or unit gives false and leaves the target as it was. The target is set directly, so
    // the replay records nothing here.
    if (unitUid < 0 || unitUid == kStreamNoTarget)
    {
        tower->mTarget.setUnit(nullptr);
        return true;
    }
    UnitUpdateLogic* unit = UnitUpdateLogic::getUnitByUID(unitUid);
    if (!ZYR_CHECK_TEXT(unit, "unit"))
        return false;
    tower->mTarget.setBuildingKind(false);
    tower->mTarget.setUnit(unit);
    return true;
}

bool TowerLogicBase::replaySetBuildingTarget(int32_t towerUid, int32_t buildingUid)
{
    TowerLogicBase* tower = getTowerByBuildingUID(towerUid);
    if (!ZYR_CHECK_TEXT(tower, "tower"))
        return false;
    if (buildingUid < 0 || buildingUid == kStreamNoTarget)
    {
        tower->mTarget.setBuilding(nullptr);
        return true;
    }
    BuildingUpdateLogic* building = BuildingUpdateLogic::getByObjectUID(buildingUid);
    if (!ZYR_CHECK_TEXT(building, "building"))
        return false;
    // The kind is switched along with the target because targetCanBeShot() and instantHit() look
    // only at the side the kind selects.
    tower->mTarget.setBuildingKind(true);
    tower->mTarget.setBuilding(building);
    return true;
}

bool TowerLogicBase::replayResetTarget(int32_t towerUid)
{
    TowerLogicBase* tower = getTowerByBuildingUID(towerUid);
    if (!ZYR_CHECK_TEXT(tower, "tower"))
        return false;
    // Both sides are cleared, so the caller need not know which kind the tower was aiming at.
    tower->mTarget.setUnit(nullptr);
    tower->mTarget.setBuilding(nullptr);
    return true;
}

bool TowerLogicBase::replayFire(int32_t towerUid)
{
    TowerLogicBase* tower = getTowerByBuildingUID(towerUid);
    if (!ZYR_CHECK_TEXT(tower, "tower"))
        return false;
    // A missing target is reported but the shot still goes ahead, so fire() has to cope with an
    // empty target. The cooldown, pauses and the destroyed flag are not consulted either: the
    // replay decides when to shoot.
    ZYR_CHECK_TEXT(tower->mTarget.hasTarget(), "mTarget.hasTarget()");
    tower->playAttackSound();
    tower->fire();
    return true;
}
}  // namespace towers_logic
