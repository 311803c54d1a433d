#include "gameplay/update_logic/UnitUpdateLogic.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/services/debug_logic/debug_logic.h"
#include "gameplay/defense/defense_logic.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/map/Map.h"
#include "gameplay/map/SpacePlatformsDistance.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "gameplay/pathfinder/UnitPath.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/heroes_logic/HeroUpdateLogic.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/Sprite.h"
#include "math/Random.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Listed units (and heroes) in creation order; a unit that ends leaves a
// gap closed by the ones after it, so target ties stay the same run to run.
std::vector<UnitUpdateLogic*> gUnits;
// Every unit logic, listed or not, for paths that end before their units.
std::vector<UnitUpdateLogic*> gAllUnits;
int32_t gNextId = UnitUpdateLogic::kFirstUnitId;
bool gDefenseDamageTally = false;

constexpr float kRadToDeg = 57.295779513f;
// Building groups: walls are targets only as the priority group.
constexpr int32_t kWallGroup = 3;
// Plasma towers hide until they have appeared.
constexpr int32_t kPlasmaTypes[] = {21, 31, 50};
constexpr int32_t kDefaultRoboMineDeadZone = 25;

float squaredDistance(const Vec2& a, const Vec2& b)
{
    const Vec2 d = a - b;
    return d.x * d.x + d.y * d.y;
}

// The closer-candidate rule off a space base.
bool closerOnGround(const Vec2& from, const Vec2& to, float radius, float bestSoFar, float& out)
{
    const float d = squaredDistance(to, from) - radius * radius;
    if (d < bestSoFar)
    {
        out = d;
        return true;
    }
    return false;
}

bool isPlasmaType(int32_t type)
{
    return std::find(std::begin(kPlasmaTypes), std::end(kPlasmaTypes), type) != std::end(kPlasmaTypes);
}

// A building logic an attacker may aim at: bound to a live building that
// stands, on the map, and not a plasma tower yet to appear; its building's
// group then goes to `group`. Everything is read as it is now.
bool standsAsTarget(BuildingUpdateLogic& logic, int32_t& group)
{
    const gameAPI::Building* building = logic.getBuilding();
    // The destroyed state, read from the building already at hand.
    if (!building || float(building->getHealth()) < BuildingUpdateLogic::kMinAmount || !logic.getFootprint())
        return false;
    if (isPlasmaType(building->getBuildingType()) && !logic.hasAppeared())
        return false;
    group = building->getBuildingGroup();
    return true;
}

// The attacker's choice among the buildings off a space base, over the
// registry's spatial search: the nearest of the priority group when it has
// any target, else the nearest other non-wall; equal distances go to the
// earlier in the registry, as in the plain walk over it.
class GroundTargetSearch final : public BuildingUpdateLogic::NearSearch
{
public:
    GroundTargetSearch(const Vec2& from, int32_t group) : mFrom(from), mGroup(group) {}

    float limit() const override
    {
        const Best& wanted = mGroup != 0 ? mInGroup : mOther;
        return wanted.logic ? wanted.d : std::numeric_limits<float>::infinity();
    }
    void visit(BuildingUpdateLogic& logic, int32_t index) override
    {
        int32_t buildingGroup = 0;
        if (!standsAsTarget(logic, buildingGroup))
            return;
        const bool inGroup = mGroup != 0 && buildingGroup == mGroup;
        if (!inGroup && buildingGroup == kWallGroup)
            return;
        const float radius = logic.getRadius();
        const float d = squaredDistance(logic.getFootprint()->getCenterPosition(), mFrom) - radius * radius;
        Best& best = inGroup ? mInGroup : mOther;
        if (!best.logic || d < best.d || (d == best.d && index < best.index))
            best = Best{&logic, d, index};
    }
    const BuildingUpdateLogic* best() const { return mInGroup.logic ? mInGroup.logic : mOther.logic; }
    bool bestInGroup() const { return mInGroup.logic != nullptr; }

private:
    struct Best
    {
        const BuildingUpdateLogic* logic = nullptr;
        float d = 0.0f;
        int32_t index = 0;
    };

    Vec2 mFrom;
    int32_t mGroup;
    Best mInGroup;
    Best mOther;
};

void eraseFrom(std::vector<UnitUpdateLogic*>& list, const UnitUpdateLogic* unit)
{
    auto it = std::find(list.begin(), list.end(), unit);
    if (it != list.end())
        list.erase(it);
}

// A method of another script object (an attacker), the stack left as it was.
template <class T>
T askObject(int32_t ref, const char* method)
{
    ScriptObject attacker("attacker");
    attacker.setRef(ref);
    return attacker.callFunc<T>(method);
}

gameAPI::StarBase* currentBase()
{
    return gameAPI::profile::getStarBase();
}

bool onSpaceBase()
{
    gameAPI::StarBase* base = currentBase();
    return base && base->isSpaceBase();
}

bool insideGrid(const Vec2& c)
{
    return c.x >= 0.0f && c.y >= 0.0f && c.x < float(map::kMapWidth) && c.y < float(map::kMapHeight);
}

// The platform under a cell, else the one nearest to it (squared centre
// distance less squared radius); its building uid, -1 when there is none.
int32_t platformFor(const Vec2& cell)
{
    GameLuaObject* platform = insideGrid(cell) ? map::getSpacePlatformAt(int32_t(cell.x), int32_t(cell.y)) : nullptr;
    if (!platform)
    {
        float best = std::numeric_limits<float>::infinity();
        for (const Vec2& first : map::getPlatforms())
        {
            GameLuaObject* candidate = map::getSpacePlatformAt(int32_t(first.x), int32_t(first.y));
            if (!candidate)
                continue;
            const float r = candidate->getGamePosition()->getRadius();
            const float d = squaredDistance(candidate->getCenterPosition(), cell) - r * r;
            if (d < best)
            {
                best = d;
                platform = candidate;
            }
        }
    }
    gameAPI::Building* building = platform ? platform->getBuilding() : nullptr;
    return building ? int32_t(building->getUID()) : -1;
}
}  // namespace

std::unique_ptr<UnitUpdateLogic> UnitUpdateLogic::create(GamePosition* position, UnitPath* path, bool registered)
{
    return std::unique_ptr<UnitUpdateLogic>(new UnitUpdateLogic(position, path, registered));
}

UnitUpdateLogic::UnitUpdateLogic(GamePosition* position, UnitPath* path, bool registered)
    : mPosition(position), mPath(path), mRegistered(registered)
{
    gameAPI::StarBase* base = currentBase();
    mIsReplay = base && base->getMode() == gameAPI::StarBase::modeReplay ? 1 : 0;
    gAllUnits.push_back(this);
    if (registered)
    {
        mUnitID = gNextId++;
        gUnits.push_back(this);
    }
}

UnitUpdateLogic::~UnitUpdateLogic()
{
    leaveRegistries();
    for (UnitBuff& buff : mBuffs)
        buff = UnitBuff();
}

void UnitUpdateLogic::leaveRegistries()
{
    eraseFrom(gUnits, this);
    eraseFrom(gAllUnits, this);
}

void UnitUpdateLogic::resetIdCounter()
{
    gNextId = kFirstUnitId;
}

int32_t UnitUpdateLogic::peekNextId()
{
    return gNextId;
}

int32_t UnitUpdateLogic::getCount()
{
    return int32_t(gUnits.size());
}

UnitUpdateLogic* UnitUpdateLogic::getUnit(int32_t index)
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < int32_t(gUnits.size()), "index >= 0 && index < msUnits.size()"))
    {
        ZYR_LOG_ERROR("UnitUpdateLogic::getUnit - invalid index: %d\n", index);
        return nullptr;
    }
    return gUnits[size_t(index)];
}

UnitUpdateLogic* UnitUpdateLogic::getUnitByUID(int32_t id)
{
    for (UnitUpdateLogic* unit : gUnits)
        if (unit->mUnitID == id)
            return unit;
    return nullptr;
}

void UnitUpdateLogic::forEachUnit(const std::function<bool(UnitUpdateLogic*)>& fn)
{
    if (!fn)
        return;
    for (size_t i = 0; i < gUnits.size(); ++i)
        if (!fn(gUnits[i]))
            return;
}

void UnitUpdateLogic::forgetPath(const UnitPath* path)
{
    if (!path)
        return;
    for (UnitUpdateLogic* unit : gAllUnits)
        if (unit->mPath == path)
            unit->mPath = nullptr;
}

// ---- Update

bool UnitUpdateLogic::tickRemovalCountdown(float dt)
{
    if (!(mRemovalCountdown > 0.0f))
        return true;
    mRemovalCountdown -= dt;
    return mRemovalCountdown > 0.0f;
}

bool UnitUpdateLogic::update(float dt)
{
    if (!tickRemovalCountdown(dt))
        return false;
    return updateUnit(dt);
}

bool UnitUpdateLogic::updateUnit(float dt)
{
    if (mLifeTime > 0.0f)
    {
        mLifeTime -= dt;
        if (mLifeTime <= 0.0f)
            return false;
    }
    if (mRemoved)
        return true;
    if (mState == stateAlive || mState == stateDurability)
        updateAlive(dt);
    if (mState != stateDead)
        updateView(dt);
    return true;
}

void UnitUpdateLogic::updateAlive(float dt)
{
    if (mShieldArmed && !mShieldActive && !mIsReplay)
        activateShield();
    for (int32_t kind = 0; kind < BuffType::NUM; ++kind)
        if (!mBuffs[kind].tick(dt))
            removeBuff(kind);
    // Each script call may end the path; the logic then holds none.
    if (!isEmpBlocked() && mPath && !mPath->isFinished())
    {
        if (!mPath->isWaiting())
        {
            mPath->advance(dt);
            onMoved();
            if (mPath && mPath->isFinished())
                callProc("onDestinationReached");
        }
        else
        {
            mPath->retry();
            if (mPath && mPath->getResult() == 0)
                callProc("onDestinationFailed");
            else if (mPath && mPath->isFinished())
                callProc("onDestinationReached");
        }
    }
    if (mShieldActive && !mIsReplay)
    {
        mShieldTime -= dt;
        if (mShieldTime <= 0.0f)
            endShield();
    }
    if (mIsEnemy && getUnitCType() == kHealerType)
        callProc("onMakeHeal", dt);
}

void UnitUpdateLogic::updateView(float dt)
{
    if (mPath && mPath->getDir() != mRotationIndex)
    {
        mRotationIndex = mPath->getDir();
        callProc("onRotationIndexChanged", mPath->getAngle() * kRadToDeg);
    }
    if (!mPosition)
        return;
    const Vec2 centre = mPosition->getCenterPositionInPoints();
    const int32_t layer = mPosition->getZ();
    for (SpriteEntry& entry : mSprites)
    {
        // Looked up once: each look-up asks the sprites' life registry.
        Sprite* const sprite = entry.sprite.get();
        if (!sprite || !sprite->isVisible())
            continue;
        sprite->setPosition(centre + entry.offset - sprite->getSize() * 0.5f);
        if (!entry.keepLayer)
            sprite->setLayer(spriteLayer(layer, entry.layerOffset));
        if (entry.animate)
        {
            auto* aminSpr = dynamic_cast<AnimSprite*>(sprite);
            if (ZYR_CHECK(aminSpr))
                aminSpr->update(dt);
        }
    }
}

std::unique_ptr<DronUpdateLogic> DronUpdateLogic::create(GamePosition* position, UnitPath* path)
{
    return std::unique_ptr<DronUpdateLogic>(new DronUpdateLogic(position, path));
}

bool DronUpdateLogic::update(float dt)
{
    if (getState() != stateAlive)
        return true;
    if (mPath && !mPath->isFinished())
    {
        if (!mPath->isWaiting())
        {
            mPath->advance(dt);
            if (mPath && mPath->isFinished())
                callProc("onDestinationReached");
        }
        else
            mPath->retry();
    }
    updateView(dt);
    return true;
}

// ---- Queries

int32_t UnitUpdateLogic::getUnitCType()
{
    if (mUnitCType < kNoUnitType)
        return mUnitCType;
    mUnitCType = callInt("getUnitCType");
    return mUnitCType;
}

int32_t UnitUpdateLogic::getPriorityBuildingGroup()
{
    if (mPriorityBuildingGroup < 0)
        mPriorityBuildingGroup = std::max(0, callInt("getPriorityBuildingGroup"));
    return mPriorityBuildingGroup;
}

float UnitUpdateLogic::getRoboMineDeadZone()
{
    if (mRoboMineDeadZone >= 0.0f)
        return mRoboMineDeadZone;
    mRoboMineDeadZone = 0.0f;
    if (getUnitCType() == kRoboMineType)
    {
        plist::Element* root = config::getConfigByName("attack");
        const plist::Elem battle = root ? plist::getElem(root, "battle") : plist::Elem();
        const int32_t zone = plist::getInt(plist::getElem(battle, "robomine_dead_zone"), kDefaultRoboMineDeadZone);
        mRoboMineDeadZone = float(std::max(zone, 0));
    }
    return mRoboMineDeadZone;
}

bool UnitUpdateLogic::canBeAttackedBy(int32_t targetType) const
{
    return targetType == ttAll || (mIsFlying ? targetType == ttAir : targetType == ttGround);
}

bool UnitUpdateLogic::passesTargetType(const UnitUpdateLogic& candidate) const
{
    return mTargetType == ttAll || (mTargetType == ttAir && candidate.isFlying()) ||
           (mTargetType == ttGround && !candidate.isFlying());
}

bool UnitUpdateLogic::isEnemyHero(const UnitUpdateLogic& hero) const
{
    if (hero.isEnemy() != isEnemy())
        return !hero.isHacked();
    return isEnemy() && hero.isHacked();
}

bool UnitUpdateLogic::isCloser(bool space, const Vec2& from, const Vec2& to, float radius, float bestSoFar, float& out,
                               int32_t& minSteps)
{
    if (space)
    {
        const float d = squaredDistance(to, from) - radius * radius;
        const int32_t fromPlatform = platformFor(from);
        if (fromPlatform >= 0)
        {
            const int32_t toPlatform = platformFor(to);
            int32_t steps = toPlatform >= 0 ? space_map::getPlatformsDistance(fromPlatform, toPlatform) : -1;
            // An unreachable platform is as far as can be, never nearer.
            if (steps < 0)
                steps = INT_MAX;
            if (steps <= minSteps && d < bestSoFar)
            {
                out = d;
                minSteps = steps;
                return true;
            }
            return false;
        }
    }
    return closerOnGround(from, to, radius, bestSoFar, out);
}

int32_t UnitUpdateLogic::findNearestHero(float range)
{
    if (!mPosition)
        return -1;
    const Vec2 from = mPosition->getCenterPosition();
    const UnitUpdateLogic* best = nullptr;
    float bestD = std::numeric_limits<float>::infinity();
    int32_t minSteps = INT_MAX;
    // Platform steps count on a space base only: asked once, not per hero.
    const bool space = onSpaceBase();
    // The hero list holds the heroes of the unit list in the same order, so
    // that ties go the same way; walking it leaves the other units out,
    // which would make a battle's searches grow with the square of its units.
    const int32_t heroes = HeroUpdateLogic::getHeroesCount();
    for (int32_t i = 0; i < heroes; ++i)
    {
        HeroUpdateLogic* hero = HeroUpdateLogic::getHero(i);
        if (hero == this || hero->getState() != stateAlive || !hero->getPosition())
            continue;
        if (!isEnemyHero(*hero) || !passesTargetType(*hero))
            continue;
        float d = 0.0f;
        if (isCloser(space, from, hero->getPosition()->getCenterPosition(), 0.0f, bestD, d, minSteps) &&
            d <= range * range)
        {
            best = hero;
            bestD = d;
        }
    }
    return best ? best->getLuaObj() : -1;
}

int32_t UnitUpdateLogic::findClosestTarget(float range)
{
    const int32_t group = getPriorityBuildingGroup();
    if (group == 0)
    {
        const int32_t hero = findNearestHero(range);
        if (hero >= 0)
            return hero;
    }
    if (!mPosition)
        return -1;
    const Vec2 from = mPosition->getCenterPosition();
    if (!isEnemy())
    {
        const UnitUpdateLogic* best = nullptr;
        int32_t minSteps = INT_MAX;
        const bool space = onSpaceBase();
        for (UnitUpdateLogic* unit : gUnits)
        {
            if (unit == this || unit->getState() != stateAlive || !unit->isEnemy() || !unit->getPosition())
                continue;
            if ((unit->isHero() && unit->isHacked()) || !passesTargetType(*unit))
                continue;
            const Vec2 to = unit->getPosition()->getCenterPosition();
            float d = 0.0f;
            if (!best || isCloser(space, from, to, 0.0f,
                                  squaredDistance(from, best->getPosition()->getCenterPosition()), d, minSteps))
                best = unit;
        }
        return best ? best->getLuaObj() : -1;
    }
    const BuildingUpdateLogic* best = nullptr;
    bool bestInGroup = false;
    // Platform steps count on a space base only: asked once, not per building.
    const bool space = onSpaceBase();
    GroundTargetSearch search(from, group);
    if (!space && BuildingUpdateLogic::searchNear(from, search))
    {
        best = search.best();
        bestInGroup = search.bestInGroup();
    }
    else
        best = scanForTarget(from, group, space, bestInGroup);
    if (group != 0 && !bestInGroup)
    {
        const int32_t hero = findNearestHero(range);
        if (hero >= 0)
            return hero;
    }
    return best ? best->getLuaObj() : -1;
}

const BuildingUpdateLogic* UnitUpdateLogic::scanForTarget(const Vec2& from, int32_t group, bool space,
                                                          bool& bestInGroup)
{
    const BuildingUpdateLogic* best = nullptr;
    bestInGroup = false;
    float bestD = 0.0f;
    int32_t minSteps = INT_MAX;
    const int32_t count = BuildingUpdateLogic::getCount();
    for (int32_t i = 0; i < count; ++i)
    {
        BuildingUpdateLogic* logic = BuildingUpdateLogic::getAt(i);
        int32_t buildingGroup = 0;
        if (!logic || !standsAsTarget(*logic, buildingGroup))
            continue;
        const bool inGroup = group != 0 && buildingGroup == group;
        if (!inGroup && buildingGroup == kWallGroup)
            continue;
        const Vec2 to = logic->getFootprint()->getCenterPosition();
        const float radius = logic->getRadius();
        if (!best || (inGroup && !bestInGroup))
        {
            if (best)
                minSteps = INT_MAX;
            best = logic;
            bestInGroup = inGroup;
            bestD = squaredDistance(to, from) - radius * radius;
            continue;
        }
        if (!inGroup && bestInGroup)
            continue;
        float d = 0.0f;
        if (isCloser(space, from, to, radius, bestD, d, minSteps))
        {
            best = logic;
            bestD = d;
        }
    }
    return best;
}

GameLuaObject* UnitUpdateLogic::findTargetOnAttackLines(bool lowerY, bool higherY, bool lowerX, bool higherX) const
{
    if (!mPosition || !PathFinder::getGrid())
        return nullptr;
    return PathFinder::findClosestWallOnAttackLines(mPosition->getPosition(), lowerY, higherY, lowerX, higherX);
}

bool UnitUpdateLogic::hasCompanionAtSamePosition() const
{
    if (!mPosition)
        return false;
    int32_t companions = 0;
    for (const UnitUpdateLogic* unit : gUnits)
        if (unit != this && unit->getPosition() &&
            unit->getPosition()->getCenterPosition() == mPosition->getCenterPosition())
            if (++companions >= 2)
                return true;
    return false;
}

Vec2 UnitUpdateLogic::gotoAnotherPointNearTarget(const Vec2& p, GameLuaObject* target, float range)
{
    const Vec2 none(-1.0f, -1.0f);
    if (!target || !PathFinder::getGrid())
        return none;
    const bool ignoreLineOfSight = mPath && mPath->doesShootOverWall();
    bool found = false;
    Vec2 best;
    float bestD = 0.0f;
    int32_t bestMark = 0;
    for (int32_t j = -kNearTargetScan; j <= kNearTargetScan; ++j)
        for (int32_t k = -kNearTargetScan; k <= kNearTargetScan; ++k)
        {
            if (j == 0 && k == 0)
                continue;
            const Vec2 c(p.x + float(j), p.y + float(k));
            if (!map::isCellFree(c) || !PathFinder::targetInRange(target, c, ignoreLineOfSight, range) ||
                PathFinder::isLineBlocked(p, c, nullptr))
                continue;
            const float d = squaredDistance(c, p);
            const int32_t mark = PathFinder::getMark(c);
            if (!found || (d <= bestD && mark <= bestMark))
            {
                found = true;
                best = c;
                bestD = d;
                bestMark = mark;
            }
        }
    if (!found)
        return none;
    if (mTriedTarget != target)
    {
        mTriedPositions.clear();
        mTriedTarget = target;
    }
    if (std::find(mTriedPositions.begin(), mTriedPositions.end(), best) != mTriedPositions.end())
    {
        mTriedPositions.clear();
        mTriedTarget = nullptr;
        return none;
    }
    if (mTriedPositions.size() >= kMaxTriedPositions)
    {
        ZYR_LOG_WARNING("UnitUpdateLogic::gotoAnotherPointNearTarget - %u positions tried, starting again\n",
                        kMaxTriedPositions);
        mTriedPositions.clear();
    }
    mTriedPositions.push_back(best);
    return best;
}

Vec2 UnitUpdateLogic::getFreePosNearInRange(float maxRange, float minRange, float step) const
{
    const Vec2 p = mPosition ? mPosition->getCenterPosition() : Vec2();
    if (!ZYR_CHECK(maxRange > minRange))
        return p;
    // The scan would never advance.
    if (!ZYR_CHECK(step > 0))
        return p;
    std::vector<Vec2> kept;
    for (float g = -maxRange; g <= maxRange; g += step)
        for (float h = -maxRange; h <= maxRange; h += step)
        {
            const Vec2 c(p.x + g, p.y + h);
            if (std::sqrt(g * g + h * h) < minRange || !map::isCellFree(c))
                continue;
            if (PathFinder::getGrid() && PathFinder::isLineBlocked(p, c, nullptr))
                continue;
            kept.push_back(c);
        }
    if (kept.empty())
        return p;
    return kept[size_t(math::randomInt(0, int32_t(kept.size()) - 1))];
}

// ---- Sprites

bool UnitUpdateLogic::addSpriteToUpdateList(Sprite* sprite, const Vec2& offset, int16_t layerOffset, bool keepLayer,
                                            bool animate)
{
    if (!sprite)
        return false;
    if (!ZYR_CHECK(mSprites.canAdd()))
    {
        ZYR_LOG_WARNING("UnitUpdateLogic::addSpriteToUpdateList - the list holds %u sprites, one more refused\n",
                        kMaxSprites);
        return false;
    }
    mSprites.pushBack(SpriteEntry{sprite, offset, layerOffset, keepLayer, animate});
    return true;
}

void UnitUpdateLogic::removeSpriteFromUpdateList(Sprite* sprite)
{
    removeListedSprite(mSprites, sprite);
}

void UnitUpdateLogic::removeAllSpritesFromUpdateList()
{
    mRemoved = 1;
    mSprites.clear();
}

// ---- Buffs

bool UnitUpdateLogic::addBuff(int32_t kind, float value, float time)
{
    if (kind < 0 || kind >= BuffType::NUM)
    {
        ZYR_LOG_ERROR("Wrong Buff type(%d)!\n", kind);
        return false;
    }
    UnitBuff& buff = mBuffs[kind];
    if (kind == BuffType::attackDPS && buff.isActive())
        return buff.add(kind, value, time);
    const bool activated = buff.add(kind, value, time);
    callProc("onAddBuff", kind, buff.value, buff.time);
    return activated;
}

bool UnitUpdateLogic::removeBuff(int32_t kind)
{
    if (kind < 0 || kind >= BuffType::NUM)
    {
        ZYR_LOG_ERROR("Wrong Buff type(%d)!\n", kind);
        return false;
    }
    if (!mBuffs[kind].destroy())
        return false;
    callProc("onRemoveBuff", kind);
    return true;
}

bool UnitUpdateLogic::hasBuff(int32_t kind) const
{
    if (kind < 0 || kind >= BuffType::NUM)
    {
        ZYR_LOG_ERROR("Wrong Buff type(%d)!\n", kind);
        return false;
    }
    return mBuffs[kind].refs > 0;
}

// ---- Shield and damage

void UnitUpdateLogic::setupShield(float seconds)
{
    if (!(seconds > 0.0f))
        return;
    mShieldArmed = 1;
    mShieldActive = 0;
    mShieldTime = seconds;
}

void UnitUpdateLogic::activateShield()
{
    ZYR_CHECK_TEXT(mShieldTime > 0.0f, "mShieldTime > 0");
    ZYR_CHECK_TEXT(!mShieldActive, "mUseShield == false");
    mShieldActive = 1;
    callProc("onShieldActivated");
}

void UnitUpdateLogic::endShield()
{
    mShieldArmed = 0;
    mShieldActive = 0;
    mShieldTime = -1.0f;
    callProc("onShieldIsOver");
}

bool UnitUpdateLogic::heal(float amount)
{
    if (!(amount > kMinAmount))
        return false;
    return callBool("heal", amount);
}

bool UnitUpdateLogic::receiveDamage(int32_t attacker, float damage)
{
    const LuaObjArg attackerArg{attacker};
    // Asked once, and only when a rule needs it.
    int32_t attackerIsBuilding = -1;
    auto isBuilding = [&] {
        if (attackerIsBuilding < 0)
            attackerIsBuilding = attacker >= 0 && askObject<bool>(attacker, "isBuilding") ? 1 : 0;
        return attackerIsBuilding == 1;
    };
    bool breaksShield = false;
    if (debug_logic::getTowerShieldAttackType() == debug_logic::eDeactivate && isBuilding())
    {
        breaksShield = debug_logic::canUseTowerShieldAttackFor(askObject<int32_t>(attacker, "getBuildingType"));
        if (breaksShield && mShieldArmed && mShieldActive)
            endShield();
    }
    if (mShieldArmed && mShieldActive && isBuilding() && askObject<bool>(attacker, "canDeactivateShield"))
    {
        mShieldArmed = 0;
        mShieldActive = 0;
        mShieldTime = -1.0f;
        callProc("onShieldIsOver", true);
    }
    if (mShieldArmed && !mShieldActive && !mIsReplay && !breaksShield)
        activateShield();
    if (damage > 0.0f && hasBuff(BuffType::invulnerability))
        return false;
    const bool artifactsApply = !mShieldActive && attacker >= 0 && mState != stateDurability;
    bool quantumPending = mHasQuantumArtifact && artifactsApply;
    bool reflectionPending = mHasReflectionArtifact && artifactsApply;
    for (int32_t kind : {int32_t(BuffType::kineticArmor), int32_t(BuffType::kineticArmorHeroAbility)})
    {
        UnitBuff& buff = mBuffs[kind];
        if (!buff.isActive())
            continue;
        if (damage > 0.0f && quantumPending)
        {
            if (callBool("tryToUseQuantumArtifact"))
                return false;
            quantumPending = false;
        }
        if (damage > 0.0f && reflectionPending)
        {
            callProc("tryToUseReflectionArtifact", damage, attackerArg);
            reflectionPending = false;
        }
        if (damage < buff.value)
        {
            if (!mShieldActive)
            {
                buff.value -= damage;
                callProc("onUpdateBuff", kind, buff.value, buff.maxValue);
            }
            return false;
        }
        damage -= buff.value;
        removeBuff(kind);
    }
    if (damage > 0.0f && quantumPending && callBool("tryToUseQuantumArtifact"))
        return false;
    if (damage > 0.0f && reflectionPending)
        callProc("tryToUseReflectionArtifact", damage, attackerArg);
    if (damage <= kMinAmount)
        return false;
    if (gDefenseDamageTally && mIsEnemy)
        defense_logic::addWaveDamage(damage);
    return callBool("receiveDamage", damage, attackerArg);
}

void UnitUpdateLogic::setDefenseDamageTally(bool on)
{
    gDefenseDamageTally = on;
}

bool UnitUpdateLogic::isDefenseDamageTally()
{
    return gDefenseDamageTally;
}

// ---- Replay

void UnitUpdateLogic::replayMove(const Vec2& position, const Vec2& lastPoint, const int8_t* cells, int32_t count,
                                 float angle)
{
    if (mPath)
        mPath->setFromReplay(position, lastPoint, cells, count, angle);
    callProc("gotoNewDestination");
}

void UnitUpdateLogic::replaySetTarget(int32_t targetUid, int32_t targetKind) const
{
    // The target object is a unit's; a building target (kind 0) reaches the
    // script by its uid alone.
    int32_t ref = -1;
    if (targetKind != 0)
        if (const UnitUpdateLogic* unit = getUnitByUID(targetUid))
            ref = unit->getLuaObj();
    callProc("replay_setTargetByUID", targetUid, LuaObjArg{ref});
}

void UnitUpdateLogic::replayShield(bool on)
{
    if (on)
        activateShield();
    else
        endShield();
}

void UnitUpdateLogic::replayBuff(int32_t kind, bool added) const
{
    callProc(added ? "onAddBuff" : "onRemoveBuff", kind, 0, 0);
}
