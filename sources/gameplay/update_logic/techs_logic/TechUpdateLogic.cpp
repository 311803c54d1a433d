#include "gameplay/update_logic/techs_logic/TechUpdateLogic.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/modules/Inventory.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/logic/technology/Techs.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "gameplay/update_logic/heroes_logic/HeroUpdateLogic.h"

#include <algorithm>

namespace
{
// Every technology logic in creation order.
std::vector<TechUpdateLogic*>& registry()
{
    static std::vector<TechUpdateLogic*> techs;
    return techs;
}

// The process's UID counter: it starts at 0 and only grows.
int32_t gNextUID = 0;

TechUpdateLogic::DamageHook gDamageHook = nullptr;

gameAPI::StarBase* currentBase()
{
    return gameAPI::profile::getStarBase();
}

const gameAPI::Inventory& inventoryOf(const gameAPI::StarBase& base, bool attacker)
{
    return attacker ? base.getAttackInfo().getInventory() : base.getInventory();
}
}  // namespace

// ---- TechUpdateLogic

TechUpdateLogic::TechUpdateLogic(GamePosition* footprint) : mUID(gNextUID++), mFootprint(footprint)
{
    gameAPI::StarBase* base = currentBase();
    mIsReplay = base && base->getMode() == gameAPI::StarBase::modeReplay;
    mIsDefenseMode = base && base->isDefenseBase();
    ZYR_FATAL_CHECK(registry().size() < kMaxTechs);
    registry().push_back(this);
}

TechUpdateLogic::~TechUpdateLogic()
{
    leaveRegistries();
}

void TechUpdateLogic::leaveRegistries()
{
    std::vector<TechUpdateLogic*>& techs = registry();
    const auto it = std::find(techs.begin(), techs.end(), this);
    if (it != techs.end())
        techs.erase(it);
}

bool TechUpdateLogic::canCreate()
{
    return ZYR_CHECK_TEXT(registry().size() < kMaxTechs, "canAdd()");
}

int32_t TechUpdateLogic::getCount()
{
    return int32_t(registry().size());
}

TechUpdateLogic* TechUpdateLogic::getAt(int32_t index)
{
    if (index < 0 || index >= getCount())
        return nullptr;
    return registry()[size_t(index)];
}

TechUpdateLogic* TechUpdateLogic::findByUID(int32_t uid)
{
    for (TechUpdateLogic* tech : registry())
        if (tech->mUID == uid)
            return tech;
    return nullptr;
}

bool TechUpdateLogic::hasAliveTech(int32_t techType)
{
    for (TechUpdateLogic* tech : registry())
        if (tech->getTechType() == techType && tech->mLiveTime > 0.0f)
            return true;
    return false;
}

int32_t TechUpdateLogic::peekNextUID()
{
    return gNextUID;
}

void TechUpdateLogic::inflictDamageToDefenser(int32_t targetRef, float amount)
{
    if (gDamageHook)
    {
        gDamageHook(targetRef, amount);
        return;
    }
    callGlobalProc(nullptr, "inflictDamageToDefenser", LuaObjArg{targetRef}, amount);
    callGlobalProc(nullptr, "techDebug_inflictDamageToDefenser", LuaObjArg{targetRef}, amount);
}

void TechUpdateLogic::setDamageHook(DamageHook hook)
{
    gDamageHook = hook;
}

bool TechUpdateLogic::update(float dt)
{
    if (mLiveTime >= 0.0f)
    {
        mLiveTime -= dt;
        updateTech(dt);
        if (mLiveTime < 0.0f)
        {
            end();
            mLingerTime = kLingerTime;
        }
    }
    else if (mLingerTime > 0.0f)
    {
        mLingerTime -= dt;
        if (mLingerTime < 0.0f)
            return false;
    }
    else if (mLingerTime == 0.0f)
    {
        // A linger that ran out exactly at 0 ends on the next step; left
        // alone it would keep the object for ever.
        return false;
    }
    return true;
}

void TechUpdateLogic::setLevel(int32_t level)
{
    if (level < 0)
    {
        ZYR_LOG_ERROR("Wrong Tech level(%d)!\n", level);
        return;
    }
    mLevel = level;
    gameAPI::StarBase* base = currentBase();
    mModule = nullptr;
    if (base)
    {
        // In a battle the technologies are the attacker's, and so are their modules.
        mModuleOfAttacker =
            base->getMode() == gameAPI::StarBase::modeAttack || base->getMode() == gameAPI::StarBase::modeReplay;
        const gameAPI::Inventory& inventory = inventoryOf(*base, mModuleOfAttacker);
        mModule = inventory.getActiveModuleByType(gameAPI::Module::getTypeForTech(getTechType()));
        mModuleLoad = inventory.getLoadCount();
        mModuleGeneration = gameAPI::profile::getStarBaseGeneration();
    }
    const float duration = gameAPI::techs::getTechDuration(getTechType(), level);
    mLiveTime = mTotalLiveTime = duration + duration * moduleAttribute(gameAPI::Module::aDuration) * 0.01f;
    const float range = gameAPI::techs::getTechRange(getTechType(), level);
    mRange = range + range * moduleAttribute(gameAPI::Module::aRange) * 0.01f;
}

bool TechUpdateLogic::updateTech(float dt)
{
    (void)dt;
    return true;
}

void TechUpdateLogic::forceEnd()
{
    gameAPI::StarBase* base = currentBase();
    if (base && base->getMode() == gameAPI::StarBase::modeAttack)
        base->getAttackInfo().techFinish(mUID);
    end();
}

void TechUpdateLogic::setType(int32_t type)
{
    ZYR_LOG_ERROR("Wrong Tech Type(%d)!\n", type);
}

void TechUpdateLogic::setState(float range, float liveTime, float strength)
{
    mRange = range;
    mLiveTime = mTotalLiveTime = liveTime;
    mStrength = strength;
}

Vec2 TechUpdateLogic::getCenterPosition() const
{
    return mFootprint ? mFootprint->getCenterPosition() : Vec2(-1.0f, -1.0f);
}

void TechUpdateLogic::setPosition(const Vec2& corner)
{
    if (mFootprint)
        mFootprint->setPosition(corner);
}

const gameAPI::Module* TechUpdateLogic::getModule() const
{
    const gameAPI::StarBase* base = currentBase();
    if (!mModule || !base || mModuleGeneration != gameAPI::profile::getStarBaseGeneration() ||
        !inventoryOf(*base, mModuleOfAttacker).isLiveModule(mModule, mModuleLoad))
        return nullptr;
    return mModule;
}

float TechUpdateLogic::moduleAttribute(int32_t attribute) const
{
    const gameAPI::Module* module = getModule();
    return module ? float(module->getAttributeValue(attribute, false)) : 0.0f;
}

float TechUpdateLogic::moduleFactor(int32_t attribute) const
{
    return getModule() ? 1.0f + moduleAttribute(attribute) * 0.01f : 1.0f;
}

float TechUpdateLogic::distanceSq(const Vec2& cell) const
{
    const Vec2 c = getCenterPosition();
    const float dx = cell.x - c.x;
    const float dy = cell.y - c.y;
    return dx * dx + dy * dy;
}

bool TechUpdateLogic::isInside(const Vec2& cell) const
{
    return distanceSq(cell) < mRange * mRange;
}

// ---- TechRatesTable

void TechRatesTable::fill(int32_t techType, int32_t level, const gameAPI::Module* module)
{
    using namespace gameAPI::techs;
    const plist::Elem rates = plist::getElem(getTechLevelParams(techType, level), "rates");
    const float factor =
        module ? 1.0f + float(module->getAttributeValue(gameAPI::Module::aDamage, false)) * 0.01f : 1.0f;
    auto rateOf = [&](int32_t group) {
        if (group < 0 || group > ogGroundHeroes)
            return 0.0f;
        return plist::getFloat(plist::getElem(rates, getObjectsGroupName(group)), 1.0f) * factor;
    };
    for (int32_t b = 0; b < kBuildings; ++b)
        mRates[b] = rateOf(getObjectsGroupByBuildingType(b));
    for (int32_t h = 0; h < kHeroes; ++h)
        mRates[kBuildings + h] = rateOf(getObjectsGroupByHeroType(h));
}

float TechRatesTable::forBuilding(int32_t buildingType) const
{
    return buildingType >= 0 && buildingType < kBuildings ? mRates[buildingType] : 0.0f;
}

float TechRatesTable::forHero(int32_t heroType) const
{
    return heroType >= 0 && heroType < kHeroes ? mRates[kBuildings + heroType] : 0.0f;
}

// ---- TechUpdateLogicForAttackers

void TechUpdateLogicForAttackers::forEachUnitAndHero(const std::function<void(UnitUpdateLogic*)>& fn)
{
    UnitUpdateLogic::forEachUnit([&](UnitUpdateLogic* unit) {
        fn(unit);
        return true;
    });
    for (int32_t i = 0; i < HeroUpdateLogic::getHeroesCount(); ++i)
        fn(HeroUpdateLogic::getHero(i));
}

int32_t TechUpdateLogicForAttackers::flagIndex(int32_t uid)
{
    const int32_t index = uid - kFirstUID;
    if (!ZYR_CHECK_TEXT(index >= 0 && index < kUnitFlags, "index >= 0 && index < ARR_SZ(mUnits)"))
        return -1;
    return index;
}

bool TechUpdateLogicForAttackers::isFlagged(int32_t uid) const
{
    const int32_t index = uid - kFirstUID;
    return index >= 0 && index < kUnitFlags && mUnits.test(size_t(index));
}

void TechUpdateLogicForAttackers::clearBuffs(int32_t kind)
{
    if (mUnits.none())
        return;
    for (int32_t i = 0; i < kUnitFlags; ++i)
    {
        if (!mUnits.test(size_t(i)))
            continue;
        UnitUpdateLogic* unit = UnitUpdateLogic::getUnitByUID(kFirstUID + i);
        if (unit && unit->isAlive())
            unit->removeBuff(kind);
    }
    mUnits.reset();
}

void TechUpdateLogicForAttackers::unitPass(int32_t kind,
                                           const std::function<void(UnitUpdateLogic*, int32_t flag)>& inside)
{
    forEachUnitAndHero([&](UnitUpdateLogic* unit) {
        if (!unit || !unit->isEnemy() || (unit->isHero() && unit->isHacked()))
            return;
        const int32_t uid = unit->getUID();
        if (uid < kFirstUID || uid >= kFirstUID + kUnitFlags)
        {
            flagIndex(uid);  // reported; the unit is skipped
            return;
        }
        const int32_t flag = uid - kFirstUID;
        if (unit->isAlive())
        {
            if (isInside(unit->getPosition() ? unit->getPosition()->getCenterPosition() : Vec2(-1e6f, -1e6f)))
                inside(unit, flag);
            else if (mUnits.test(size_t(flag)))
            {
                unit->removeBuff(kind);
                mUnits.reset(size_t(flag));
            }
        }
        else if (unit->isRising())
            mUnits.reset(size_t(flag));
    });
}

float TechUpdateLogicForAttackers::unitRate(UnitUpdateLogic* unit, int32_t attribute)
{
    using namespace gameAPI::techs;
    const int32_t group = unit->isHero() ? getObjectsGroupByHeroType(static_cast<HeroUpdateLogic*>(unit)->getHeroType())
                                         : getObjectsGroupByUnitType(unit->getUnitCType());
    const float rate = group >= 0 && group < numObjectsGroups ? getTechRate(getTechType(), mLevel, group) : 1.0f;
    return rate * moduleFactor(attribute);
}

// ---- TechUpdateLogicForDefensers

bool TechUpdateLogicForDefensers::isValidTarget(UpdateLogic* logic)
{
    auto* building = dynamic_cast<BuildingUpdateLogic*>(logic);
    return building && !building->isStateDestroyed();
}

bool TechUpdateLogicForDefensers::addTarget(int32_t luaRef)
{
    for (int32_t i = 0; i < BuildingUpdateLogic::getCount(); ++i)
    {
        BuildingUpdateLogic* building = BuildingUpdateLogic::getAt(i);
        if (building && building->getLuaObj() == luaRef)
        {
            if (!isValidTarget(building))
                return false;
            mTargets.push_back({building, luaRef});
            return true;
        }
    }
    for (int32_t i = 0; i < HeroUpdateLogic::getHeroesCount(); ++i)
    {
        HeroUpdateLogic* hero = HeroUpdateLogic::getHero(i);
        if (hero && !hero->isEnemy() && hero->getLuaObj() == luaRef)
        {
            mTargets.push_back({hero, luaRef});
            return true;
        }
    }
    return false;
}

UpdateLogic* TechUpdateLogicForDefensers::liveTarget(const Target& target)
{
    for (int32_t i = 0; i < BuildingUpdateLogic::getCount(); ++i)
        if (BuildingUpdateLogic::getAt(i) == target.updateLogic)
            return target.updateLogic;
    for (int32_t i = 0; i < HeroUpdateLogic::getHeroesCount(); ++i)
        if (HeroUpdateLogic::getHero(i) == target.updateLogic)
            return target.updateLogic;
    return nullptr;
}

float TechUpdateLogicForDefensers::countingRate(const Target& target, const TechRatesTable& rates) const
{
    UpdateLogic* logic = liveTarget(target);
    if (!logic)
        return -1.0f;
    if (logic->getLogicType() != ltBuilding)
    {
        if (logic->getLogicType() != ltHero)
            return -1.0f;
        auto* hero = static_cast<HeroUpdateLogic*>(logic);
        return hero->isEnemy() ? -1.0f : rates.forHero(hero->getHeroType());
    }
    auto* building = static_cast<BuildingUpdateLogic*>(logic);
    if (building->isStateDestroyed() || !building->hasAppeared())
        return -1.0f;
    return rates.forBuilding(building->getBuilding() ? building->getBuilding()->getBuildingType() : -1);
}

void TechUpdateLogicForDefensers::strikeTargets(uint32_t from, uint32_t to, float amount, const TechRatesTable& rates)
{
    // The procedures may add or drop targets: read the list by index.
    for (uint32_t i = from; i < to && i < mTargets.size(); ++i)
    {
        const Target target = mTargets[i];
        const float rate = countingRate(target, rates);
        if (rate >= 0.0f)
            inflictDamageToDefenser(target.luaRef, rate * amount);
    }
}
