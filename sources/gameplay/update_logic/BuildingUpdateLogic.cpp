#include "gameplay/update_logic/BuildingUpdateLogic.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/map/Map.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/Sprite.h"

#include <vector>

namespace
{
// Every building logic; removal moves the last entry into the gap.
SimpleArray<BuildingUpdateLogic*, BuildingUpdateLogic::kMaxBuildings> mBuildings;
// Health at or below which a tower's durability artifact fires.
constexpr double kDurabilityHealth = 0.1;
// A hit that leaves the percent unchanged is recorded at most this often.
constexpr float kHitRecordInterval = 1.0f;
// Group of a logic without a building.
constexpr int32_t kNoGroup = 7;
}  // namespace

std::unique_ptr<BuildingUpdateLogic> BuildingUpdateLogic::create(GamePosition* footprint)
{
    if (!ZYR_CHECK(mBuildings.canAdd()))
        return nullptr;
    return std::unique_ptr<BuildingUpdateLogic>(new BuildingUpdateLogic(footprint));
}

BuildingUpdateLogic::BuildingUpdateLogic(GamePosition* footprint) : mFootprint(footprint)
{
    // Subclasses come through create (or their own creators, which check first).
    ZYR_FATAL_CHECK(mBuildings.canAdd());
    mBuildings.pushBack(this);
}

BuildingUpdateLogic::~BuildingUpdateLogic()
{
    leaveRegistries();
}

void BuildingUpdateLogic::leaveRegistries()
{
    const int32_t index = mBuildings.find(this);
    if (index >= 0)
        mBuildings.removeAt(uint32_t(index), false);
}

bool BuildingUpdateLogic::update(float dt)
{
    mTimeSinceHit += dt;
    if (mNeedExternalUpdate)
        callProc("externalUpdate", dt);
    const Vec2 base = mFootprint ? mFootprint->getCenterPositionInPoints() : Vec2();
    const int32_t layer = mFootprint ? mFootprint->getZ() : 0;
    for (SpriteEntry& entry : mSprites)
    {
        if (!entry.sprite || !entry.sprite->isVisible())
            continue;
        entry.sprite->setPosition(base + entry.offset - entry.sprite->getSize() * 0.5f);
        if (!entry.keepLayer)
            entry.sprite->setLayer(layer + entry.layerOffset);
        if (entry.animate)
        {
            auto* aminSpr = dynamic_cast<AnimSprite*>(entry.sprite.get());
            if (ZYR_CHECK(aminSpr))
                aminSpr->update(dt);
        }
    }
    return true;
}

bool BuildingUpdateLogic::receiveDamage(int32_t attackerRef, float damage)
{
    (void)attackerRef;
    if (!(damage > kMinAmount))
        return false;
    return callBool("receiveDamage", damage);
}

bool BuildingUpdateLogic::heal(float amount)
{
    if (!(amount > kMinAmount))
        return false;
    return callBool("receiveDamage", -amount);
}

bool BuildingUpdateLogic::makeDamage(double damage)
{
    gameAPI::Building* building = getBuilding();
    if (!building)
        return false;
    const bool taken = building->makeDamage(damage);
    int32_t drop = building->getLastHitPercent();
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    bool startDurability = false;
    if (building->getHealth() <= kDurabilityHealth && canUseDurabilityArtifact())
    {
        if (base)
            base->getAttackInfo().durabilityTower(mBuildingUID, true);
        drop -= 1;
        startDurability = true;
    }
    if (taken && base && base->getAttackInfo().inBattle() && (drop != 0 || mTimeSinceHit >= kHitRecordInterval))
    {
        base->getAttackInfo().hitBuilding(mBuildingUID, drop);
        mTimeSinceHit = 0.0f;
    }
    if (startDurability)
        callProc("startDurability", getDurabilityDuration());
    return taken;
}

gameAPI::Building* BuildingUpdateLogic::getBuilding() const
{
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    if (!mBuilding || !base || mBaseGeneration != gameAPI::profile::getStarBaseGeneration() ||
        !base->isLiveBuilding(mBuilding, uint32_t(mBuildingUID)))
        return nullptr;
    return mBuilding;
}

void BuildingUpdateLogic::setBuildingUID(uint32_t uid)
{
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    mBuildingUID = int32_t(uid);
    mBuilding = base ? base->getBuildingByUID(uid) : nullptr;
    mBaseGeneration = gameAPI::profile::getStarBaseGeneration();
    onBuildingSet();
}

bool BuildingUpdateLogic::isStateDestroyed() const
{
    const gameAPI::Building* building = getBuilding();
    return building && float(building->getHealth()) < kMinAmount;
}

int32_t BuildingUpdateLogic::getBuildingGroup() const
{
    const gameAPI::Building* building = getBuilding();
    return building ? building->getBuildingGroup() : kNoGroup;
}

float BuildingUpdateLogic::getRadius() const
{
    return mFootprint ? mFootprint->getRadius() : 0.0f;
}

bool BuildingUpdateLogic::canSpacePlatformMove() const
{
    const gameAPI::Building* platform = getBuilding();
    if (!platform || platform->getBuildingType() != gameAPI::buildings::btSpacePlatform || !mFootprint)
    {
        ZYR_REPORT("!\"Invalid building type for check moving!\"");
        return false;
    }
    const Vec2 first = mFootprint->getPosition();
    const int32_t x0 = int32_t(first.x);
    const int32_t y0 = int32_t(first.y);
    const int32_t n = mFootprint->getSize();
    std::vector<const BuildingUpdateLogic*> carried;
    for (int32_t i = 0; 2 * i < n; ++i)
        for (int32_t j = 0; 2 * j < n; ++j)
        {
            GameLuaObject* object = map::getObjectAt(x0 + 2 * i, y0 + 2 * j);
            const UpdateLogic* logic = object ? object->getLogic() : nullptr;
            if (!logic || logic->getLogicType() != ltBuilding)
                continue;
            const auto* building = static_cast<const BuildingUpdateLogic*>(logic);
            if (std::find(carried.begin(), carried.end(), building) == carried.end())
                carried.push_back(building);
        }
    for (const BuildingUpdateLogic* building : carried)
    {
        const GamePosition* at = building->getFootprint();
        if (!at)
            return false;
        const Vec2 b = at->getPosition();
        const float m = float(at->getSize());
        if (b.x < float(x0) || b.y < float(y0) || b.x + m > float(x0 + n) || b.y + m > float(y0 + n))
            return false;
    }
    return true;
}

bool BuildingUpdateLogic::addSpriteToUpdateList(Sprite* sprite, const Vec2& offset, int16_t layerOffset, bool keepLayer,
                                                bool animate)
{
    if (!sprite)
        return false;
    if (!ZYR_CHECK(mSprites.canAdd()))
        return false;
    mSprites.pushBack(SpriteEntry{sprite, offset, layerOffset, keepLayer, animate});
    return true;
}

void BuildingUpdateLogic::removeAllSpritesFromUpdateList()
{
    mSprites.clear();
}

void BuildingUpdateLogic::removeSpriteFromUpdateList(Sprite* sprite)
{
    removeListedSprite(mSprites, sprite);
}

int32_t BuildingUpdateLogic::getCount()
{
    return int32_t(mBuildings.size());
}

BuildingUpdateLogic* BuildingUpdateLogic::getAt(int32_t index)
{
    if (!ZYR_CHECK(index >= 0 && index < (int)mBuildings.size()))
        return nullptr;
    return mBuildings[uint32_t(index)];
}

BuildingUpdateLogic* BuildingUpdateLogic::getByObjectUID(int32_t uid)
{
    for (BuildingUpdateLogic* logic : mBuildings)
        if (logic->mBuildingUID == uid)
            return logic;
    return nullptr;
}
