/*
 * Carries out the effects of the single techs on top of the shared tech logic. setLevel() loads
 * the numbers of a level, then start(), updateTech() and end() apply them: strikes damage their
 * targets, EMP and hacking hold towers, the area techs put buffs on units and clear them again,
 * and the teleport offers a zone with limited places. In a replay the passes that add buffs or
 * deal periodic damage return early. Instances also meet in shared state: the two counted sound
 * loops, and the single driver and timer of the nano heal.
 */
#include "gameplay/update_logic/techs_logic/TechKinds.h"

#include "affectors/SoundAffectors.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "game/GameSound/GameSound.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/logic/technology/Techs.h"
#include "gameAPI/logic/units/Units.h"
#include "gameplay/defense/defense_logic.h"
#include "gameplay/input/InputManager.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/map/Map.h"
#include "gameplay/map/TeleportZones.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/UnitBuff.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "gameplay/update_logic/heroes_logic/HeroUpdateLogic.h"
#include "gameplay/update_logic/towers/TowerLogicBase.h"

#include <algorithm>
#include <limits>

namespace techs_logic
{
namespace
{
using gameAPI::Module;
namespace techs = gameAPI::techs;

// Seconds the last strike's loop takes to fade out.
constexpr float kLoopFade = 0.4f;
// The heal driver ticks once a second.
constexpr float kHealPeriod = 1.0f;
// Spawn types of the touch input: unit types below 100, the special army
// 2, heroes and the space zone from 1000 on.
constexpr int32_t kLastUnitSpawn = 99;
constexpr int32_t kSpecialArmySpawn = 101;
constexpr int32_t kSpecialArmy = 2;
constexpr int32_t kFirstHeroSpawn = 1000;

// The UID of the nano heal created last. Only that instance runs the heal tick, so several live
// ones don't each heal the same units.
int32_t gHealDriver = -1;
float gHealTimer = 1.0f;

bool playOnce(const char* name)
{
    return GameSound::playByName(name, nullptr);
}

// The tower logic of a target, or null.
towers_logic::TowerLogicBase* towerOf(UpdateLogic* logic)
{
    return dynamic_cast<towers_logic::TowerLogicBase*>(logic);
}

// Takes null, so the result of towerOf() can be passed on unchecked. A tower under upgrade is
// refused; one without building data is accepted.
bool towerCanBeTaken(towers_logic::TowerLogicBase* tower)
{
    if (!tower || tower->isStateDestroyed())
        return false;
    const gameAPI::Building* building = tower->getBuilding();
    return !(building && building->isUpgrading());
}

float buildingMaxHealth(const BuildingUpdateLogic* building)
{
    return building->getBuilding() ? float(building->getBuilding()->getMaxHealth()) : 0.0f;
}

float rateOfUnit(const TechUpdateLogic& tech, UnitUpdateLogic* unit, int32_t attribute)
{
    const int32_t group = unit->isHero()
                              ? techs::getObjectsGroupByHeroType(static_cast<HeroUpdateLogic*>(unit)->getHeroType())
                              : techs::getObjectsGroupByUnitType(unit->getUnitCType());
    // A group outside the table counts as a rate of 1. The module's attribute is a percentage on
    // top: a rate of 0.8 with an attribute of 25 gives 0.8 * 1.25 = 1.0.
    const float rate = group >= 0 && group < techs::numObjectsGroups
                           ? techs::getTechRate(tech.getTechType(), tech.getLevel(), group)
                           : 1.0f;
    const Module* module = tech.getModule();
    return rate * (module ? 1.0f + float(module->getAttributeValue(attribute, false)) * 0.01f : 1.0f);
}

Vec2 unitCell(const UnitUpdateLogic* unit)
{
    // A unit without a position gets a cell so far away that it falls outside any normal range,
    // and the callers need no check of their own.
    return unit->getPosition() ? unit->getPosition()->getCenterPosition() : Vec2(-1e6f, -1e6f);
}

// The defense mode's strikes: every alive attacking unit (inside `tech`'s
// range when asked) takes `damage`.
void strikeAttackers(const TechUpdateLogic& tech, float damage, bool withinRange,
                     bool (*inside)(const TechUpdateLogic&, const Vec2&))
{
    // The range test is called only when withinRange is set, so a caller that strikes everywhere
    // may pass null for it.
    std::vector<UnitUpdateLogic*> hit;
    UnitUpdateLogic::forEachUnit([&](UnitUpdateLogic* unit) {
        if (unit->isEnemy() && unit->isAlive() && (!withinRange || inside(tech, unitCell(unit))))
            hit.push_back(unit);
        return true;
    });
    // Collected first: a unit's script may end units while it takes damage.
    for (UnitUpdateLogic* unit : hit)
        if (UnitUpdateLogic::getUnitByUID(unit->getUID()) == unit)
            unit->receiveDamageForTechs(damage);
}
}  // namespace

// ---- The shared loops

TechLoopSound& empLoop()
{
    // Made on first use and shared by all EMP strikes, so overlapping strikes sound as one loop.
    static TechLoopSound loop{"tech_emp_loop"};
    return loop;
}

TechLoopSound& hackingLoop()
{
    static TechLoopSound loop{"tech_hacking_loop"};
    return loop;
}

void TechLoopSound::enter()
{
    // Only the step from 0 to 1 starts the loop. The count rises even when no sound could be made,
    // so that each later leave() or drop() still has its match.
    const bool first = count == 0;
    ++count;
    if (first && !sound)
    {
        sound = GameSound::create(name, nullptr);
        if (sound)
        {
            sound->setLoop(true);
            GameSound::play(sound);
        }
    }
}

void TechLoopSound::leave()
{
    if (count > 0)
        --count;
    // With two techs in the loop the first to leave only lowers the count from 2 to 1; the loop
    // goes on until the second leaves.
    if (count > 0 || !sound)
        return;
    stop();
    // The looping sound is stopped at once, and a second, unlooped copy plays the fade from 1 to 0
    // over 0.4 s. It ends with its affector, so nobody has to keep track of it.
    GameSound* fade = GameSound::create(name, nullptr);
    if (!fade)
        return;
    auto* affector = new VolumeAffector(TimeRange(0.0f, kLoopFade), 1.0f, 0.0f);
    GameSound::addAffector(fade, affector);
    affector->release();
    GameSound::setEndWithAffectors(fade, true);
    GameSound::play(fade);
    fade->release();
}

// Gives up a place in the loop without the fade; meant for a tech that is destroyed before its
// regular end.
void TechLoopSound::drop()
{
    if (count > 0)
        --count;
    if (count == 0)
        stop();
}

void TechLoopSound::stop()
{
    if (!sound)
        return;
    GameSound::stop(sound);
    sound->release();
    // Cleared so that a further stop() does nothing and the next enter() makes a new sound.
    sound = nullptr;
}

// ---- Rocket strike

void AirStrikeUpdateLogic::setLevel(int32_t level)
{
    TechUpdateLogic::setLevel(level);
    // A negative level has no entry in the tech tables, so the numbers are left as they are.
    if (level < 0)
        return;
    if (mIsDefenseMode)
    {
        // In defense mode the radius and the damage come from the defense settings, and the level
        // plays no part.
        mRange = defense_logic::getTechRadius(defense_logic::dttAirStrike);
        mDamage = defense_logic::getTechPower(defense_logic::dttAirStrike);
        return;
    }
    mDamage = techs::getTechDamage(getTechType(), level);
    mRates.fill(getTechType(), level, mModule);
}

bool AirStrikeUpdateLogic::addTarget(int32_t luaRef)
{
    // No targets are collected in defense mode, because end() looks for the attacking units itself
    // at the moment of impact.
    if (mIsDefenseMode)
        return false;
    return TechUpdateLogicForDefensers::addTarget(luaRef);
}

void AirStrikeUpdateLogic::end()
{
    if (mIsReplay)
        return;
    if (mIsDefenseMode)
    {
        // The lambda captures nothing, so it converts to the plain function pointer that
        // strikeAttackers() takes. The cast holds because the tech handed in is this one.
        strikeAttackers(*this, mDamage, true, [](const TechUpdateLogic& t, const Vec2& cell) {
            return static_cast<const AirStrikeUpdateLogic&>(t).isInside(cell);
        });
        return;
    }
    strikeTargets(0, uint32_t(mTargets.size()), mDamage, mRates);
}

// ---- Earthquake

void EarthquakeUpdateLogic::setLevel(int32_t level)
{
    TechUpdateLogic::setLevel(level);
    if (level < 0)
        return;
    mDamage = techs::getTechDamage(getTechType(), level);
    // Setting a level puts the cursor back to the first target.
    mProcessed = 0;
    mRates.fill(getTechType(), level, mModule);
}

bool EarthquakeUpdateLogic::updateTech(float dt)
{
    (void)dt;
    if (!mIsReplay)
        process();
    return true;
}

void EarthquakeUpdateLogic::end()
{
    // Catches the targets added since the last update; those already passed by the cursor are not
    // hit again.
    process();
}

void EarthquakeUpdateLogic::process()
{
    // The cursor moves past each target before its hit, so a script call
    // that comes back here never hits it twice.
    while (mProcessed < int32_t(mTargets.size()))
    {
        const uint32_t i = uint32_t(mProcessed++);
        strikeTargets(i, i + 1, mDamage, mRates);
    }
}

// ---- EMP strike

EmpStrikeUpdateLogic::~EmpStrikeUpdateLogic()
{
    // A strike destroyed while it is in the loop must give its place back, or the shared count
    // would never reach zero and the sound would go on.
    if (mInLoop)
        empLoop().drop();
}

void EmpStrikeUpdateLogic::setLevel(int32_t level)
{
    TechUpdateLogic::setLevel(level);
    if (level < 0)
        return;
    mDamage = techs::getTechDamage(getTechType(), level);
    mRates.fill(getTechType(), level, mModule);
    const int32_t n = int32_t(mTotalLiveTime);
    // One damage tick for each whole second, with one more for short strikes: 5 s give 5 ticks,
    // 1.5 s give 2 and 0.5 s gives 1. The total is therefore at least 1 and can be divided by.
    mTicksTotal = mTicksLeft = n < 2 ? n + 1 : n;
}

bool EmpStrikeUpdateLogic::isValidTarget(UpdateLogic* logic)
{
    towers_logic::TowerLogicBase* tower = towerOf(logic);
    // A hacked tower can't be chosen for an EMP, just as hacking refuses a blocked one.
    return towerCanBeTaken(tower) && !tower->isHacking();
}

void EmpStrikeUpdateLogic::start()
{
    if (mIsReplay)
        return;
    for (const Target& target : mTargets)
    {
        UpdateLogic* logic = liveTarget(target);
        if (!logic)
            continue;
        if (logic->getLogicType() == ltHero)
        {
            auto* hero = static_cast<HeroUpdateLogic*>(logic);
            // A hero on the attacking side is spared even when it is among the targets.
            if (!hero->isEnemy())
                hero->applyEmp(mLiveTime);
        }
        else if (towers_logic::TowerLogicBase* tower = towerOf(logic))
        {
            if (!tower->isStateDestroyed() && tower->hasAppeared())
                tower->addEmpBlock(mLiveTime);
        }
    }
    // The flag pairs one enter() with one leave() or drop(). The sounds depend on the list alone,
    // not on whether a target was really blocked.
    if (!mTargets.empty() && !mInLoop)
    {
        playOnce("tech_emp_hit");
        playOnce("tech_emp_drop");
        mInLoop = true;
        empLoop().enter();
    }
}

bool EmpStrikeUpdateLogic::updateTech(float dt)
{
    (void)dt;
    // A tick falls due once the remaining time drops below the number of ticks left. With 5 ticks
    // over 5 s they come just below 5, 4, 3, 2 and 1 s, at most one in each update.
    if (mIsReplay || mTicksLeft <= 0 || !(mLiveTime < float(mTicksLeft)))
        return true;
    for (uint32_t i = 0; i < mTargets.size(); ++i)
    {
        // The target is copied and the size is read anew in each round, so the loop holds even if
        // the list changes during a hit.
        const Target target = mTargets[i];
        const float rate = countingRate(target, mRates);
        if (rate < 0.0f)
            continue;
        UpdateLogic* logic = target.updateLogic;
        const float maxHealth = logic->getLogicType() == ltHero
                                    ? static_cast<HeroUpdateLogic*>(logic)->getMaxHealth()
                                    : buildingMaxHealth(static_cast<BuildingUpdateLogic*>(logic));
        // The damage is a share of the target's maximum health spread over the ticks: 0.2 of 1000
        // at rate 1 over 5 ticks is 40 a tick and 200 in all.
        inflictDamageToDefenser(target.luaRef, mDamage * rate * maxHealth / float(mTicksTotal));
    }
    --mTicksLeft;
    return true;
}

void EmpStrikeUpdateLogic::end()
{
    // With an empty list the flag stays set, and the destructor then gives the place in the loop
    // back without a fade.
    if (mIsReplay || mTargets.empty() || !mInLoop)
        return;
    mInLoop = false;
    empLoop().leave();
}

// ---- Dirty bomb

void DurtyBombUpdateLogic::setLevel(int32_t level)
{
    TechUpdateLogic::setLevel(level);
    if (level < 0)
        return;
    if (mIsDefenseMode)
    {
        mImpactDamage = defense_logic::getTechPower(defense_logic::dttDurtyBomb);
        // The defense mode has a single blow, dealt in end(), so there is no damage over time and
        // the live time is fixed.
        mDamagePerSecond = 0.0f;
        setLiveTime(kDefenseLiveTime);
        return;
    }
    mImpactDamage = techs::getTechDamage(getTechType(), level);
    mDamagePerSecond = techs::getTechDPS(getTechType(), level);
    mRates.fill(getTechType(), level, mModule);
}

void DurtyBombUpdateLogic::start()
{
    if (mIsDefenseMode)
        return;
    for (const Target& target : mTargets)
    {
        UpdateLogic* logic = liveTarget(target);
        if (logic && logic->getLogicType() == ltHero)
        {
            const int32_t type = static_cast<HeroUpdateLogic*>(logic)->getHeroType();
            // Marks the heroes that are targets from the start, so that reviewHeroes() doesn't add
            // them a second time. The types 0 to 2 index the array; 3, for no type, must stay out.
            if (type >= 0 && type < 3)
                mHeroInside[type] = true;
        }
    }
}

bool DurtyBombUpdateLogic::updateTech(float dt)
{
    if (mIsReplay || mIsDefenseMode)
        return true;
    mTickTimer -= dt;
    // A long step catches up on each second it covers: a timer at 0.2 and a step of 2.5 give three
    // ticks and leave 0.7.
    while (mTickTimer <= 0.0f)
    {
        mTickTimer += 1.0f;
        tick();
    }
    return true;
}

void DurtyBombUpdateLogic::end()
{
    if (mIsDefenseMode && !mIsReplay)
        strikeAttackers(*this, mImpactDamage, false, nullptr);
}

void DurtyBombUpdateLogic::tick()
{
    // The first tick deals the impact and the later ones the damage per second, so 100 and 10 give
    // 100, 10, 10 and so on. The heroes are reviewed before the strike, so one that has just
    // entered is hit and one that has just left is spared.
    const float amount = mFirstTick ? mImpactDamage : mDamagePerSecond;
    if (!mFirstTick)
        reviewHeroes();
    mFirstTick = false;
    strikeTargets(0, uint32_t(mTargets.size()), amount, mRates);
}

void DurtyBombUpdateLogic::reviewHeroes()
{
    for (int32_t i = 0; i < HeroUpdateLogic::getHeroesCount(); ++i)
    {
        HeroUpdateLogic* hero = HeroUpdateLogic::getHero(i);
        // A dead hero is passed over before the range test, so its flag and its place among the
        // targets stay as they were.
        if (!hero || !hero->isAlive() || hero->isEnemy())
            continue;
        const int32_t type = hero->getHeroType();
        if (type < 0 || type >= 3)
            continue;
        const bool inside = isInside(unitCell(hero));
        if (inside && !mHeroInside[type])
        {
            mHeroInside[type] = true;
            mTargets.push_back({hero, hero->getLuaObj()});
        }
        else if (!inside && mHeroInside[type])
        {
            mHeroInside[type] = false;
            const int32_t ref = hero->getLuaObj();
            const auto it =
                std::find_if(mTargets.begin(), mTargets.end(), [ref](const Target& t) { return t.luaRef == ref; });
            if (it != mTargets.end())
                mTargets.erase(it);
        }
    }
}

// ---- Hacking

HackingUpdateLogic::~HackingUpdateLogic()
{
    if (mInLoop)
        hackingLoop().drop();
}

void HackingUpdateLogic::setLevel(int32_t level)
{
    TechUpdateLogic::setLevel(level);
    if (level < 0)
        return;
    mPerformance = techs::getTechPerfomance(getTechType(), level);
    mRates.fill(getTechType(), level, mModule);
}

bool HackingUpdateLogic::isValidTarget(UpdateLogic* logic)
{
    towers_logic::TowerLogicBase* tower = towerOf(logic);
    return towerCanBeTaken(tower) && !tower->isEmpBlocking();
}

void HackingUpdateLogic::start()
{
    if (mIsReplay)
        return;
    for (const Target& target : mTargets)
    {
        UpdateLogic* logic = liveTarget(target);
        if (!logic || logic->getLogicType() != ltBuilding)
            continue;
        auto* building = static_cast<BuildingUpdateLogic*>(logic);
        // This check only reports a wrong group and doesn't skip the target; the tower test after
        // it does that.
        ZYR_CHECK_TEXT(building->getBuildingGroup() == gameAPI::Building::bgTower,
                       "mTargets[i].updateLogic->getBuildingGroup() == gameAPI::Building::bgTower");
        towers_logic::TowerLogicBase* tower = towerOf(logic);
        if (!tower || tower->isStateDestroyed() || !tower->hasAppeared())
            continue;
        const int32_t type = tower->getBuilding() ? tower->getBuilding()->getBuildingType() : -1;
        // The factors multiply: a performance of 0.5 with a building rate of 0.8 and a module
        // factor of 1.1 gives 0.44.
        tower->addHacking(mLiveTime, mPerformance * mRates.forBuilding(type) * moduleFactor(Module::aPerfomance));
    }
    if (!mTargets.empty() && !mInLoop)
    {
        playOnce("tech_hacking_hit");
        playOnce("tech_emp_hit");
        mInLoop = true;
        hackingLoop().enter();
    }
}

bool HackingUpdateLogic::updateTech(float dt)
{
    (void)dt;
    return true;
}

void HackingUpdateLogic::end()
{
    if (mIsReplay || mTargets.empty() || !mInLoop)
        return;
    mInLoop = false;
    hackingLoop().leave();
}

// ---- Kinetic armour

void KineticArmorUpdateLogic::setLevel(int32_t level)
{
    TechUpdateLogic::setLevel(level);
    if (level >= 0)
        mStrength = techs::getTechShield(getTechType(), level);
}

float KineticArmorUpdateLogic::unitRate(UnitUpdateLogic* unit) const
{
    return rateOfUnit(*this, unit, Module::aShieldCapacity);
}

void KineticArmorUpdateLogic::start()
{
    if (mIsReplay)
        return;
    TechUpdateLogicForAttackers::forEachUnitAndHero([this](UnitUpdateLogic* unit) {
        // A hacked hero gets no armour even though it still counts as an enemy here.
        if (!unit || !unit->isAlive() || !unit->isEnemy() || (unit->isHero() && unit->isHacked()) ||
            !isInside(unitCell(unit)))
            return;
        const float amount = unitRate(unit) * mStrength;
        // The old armour comes off first, so a second cast begins with its own amount and full
        // time.
        if (unit->hasBuff(BuffType::kineticArmor))
            unit->removeBuff(BuffType::kineticArmor);
        unit->addBuff(BuffType::kineticArmor, amount, mLiveTime);
    });
}

// ---- Fury

FuryUpdateLogic::~FuryUpdateLogic()
{
    // Clearing here as well as in end() covers a tech that is destroyed before it ends, whose
    // units would otherwise keep the buff.
    clearBuffs(BuffType::attackDPS);
}

void FuryUpdateLogic::setLevel(int32_t level)
{
    TechUpdateLogic::setLevel(level);
    if (level >= 0)
        mDamagePerSecond = techs::getTechDPS(getTechType(), level);
}

void FuryUpdateLogic::start()
{
    playOnce("tech_area_loop");
}

bool FuryUpdateLogic::updateTech(float dt)
{
    (void)dt;
    if (mIsReplay)
        return true;
    unitPass(BuffType::attackDPS, [this](UnitUpdateLogic* unit, int32_t flag) {
        // The flag marks the units this tech has already given the buff, so a unit that stays
        // inside gets it once and not in every update.
        if (mUnits.test(size_t(flag)))
            return;
        unit->addBuff(BuffType::attackDPS, unitRate(unit, Module::aDamage) * mDamagePerSecond, 0.0f);
        setFlag(flag, true);
    });
    return true;
}

void FuryUpdateLogic::end()
{
    clearBuffs(BuffType::attackDPS);
}

// ---- Nano heal

NanoHealUpdateLogic::NanoHealUpdateLogic(GamePosition* footprint) : TechUpdateLogicForAttackers(footprint)
{
    gHealDriver = mUID;
}

NanoHealUpdateLogic::~NanoHealUpdateLogic()
{
    clearBuffs(BuffType::healthRecover);
}

int32_t NanoHealUpdateLogic::getHealDriver()
{
    return gHealDriver;
}

float NanoHealUpdateLogic::getHealTimer()
{
    return gHealTimer;
}

void NanoHealUpdateLogic::setLevel(int32_t level)
{
    TechUpdateLogic::setLevel(level);
    if (level < 0)
        return;
    if (mIsDefenseMode)
    {
        mRange = defense_logic::getTechRadius(defense_logic::dttRepair);
        setLiveTime(defense_logic::getRepairHealTime());
        mHealPerSecond = defense_logic::getRepairHealRate();
        return;
    }
    mHealPerSecond = techs::getTechHPS(getTechType(), level);
}

void NanoHealUpdateLogic::start()
{
    playOnce("tech_area_loop");
}

bool NanoHealUpdateLogic::updateTech(float dt)
{
    if (mIsReplay)
        return true;
    if (mIsDefenseMode)
    {
        // The base's buildings within range mend at the repair's rate.
        for (int32_t i = 0; i < BuildingUpdateLogic::getCount(); ++i)
        {
            // Buildings mend a little in every update, in proportion to the step; the units below
            // are healed in whole one-second ticks instead.
            BuildingUpdateLogic* building = BuildingUpdateLogic::getAt(i);
            if (building && !building->isStateDestroyed() && building->getFootprint() &&
                isInside(building->getFootprint()->getCenterPosition()))
                building->heal(mHealPerSecond * dt);
        }
        return true;
    }
    unitPass(BuffType::healthRecover, [this](UnitUpdateLogic* unit, int32_t flag) {
        if (mUnits.test(size_t(flag)))
            return;
        // The buff has the value 0 and no end of its own: it only marks the unit for the heal tick
        // below and stays until the tech clears it.
        unit->addBuff(BuffType::healthRecover, 0.0f, std::numeric_limits<float>::infinity());
        setFlag(flag, true);
    });
    if (gHealDriver != mUID)
        return true;
    gHealTimer -= dt;
    if (gHealTimer > 0.0f)
        return true;
    // Adding the period instead of setting it keeps the rhythm: a timer at 0.1 and a step of 0.3
    // give -0.2, and the next tick is due in 0.8 s.
    gHealTimer += kHealPeriod;
    // The driver heals every unit that carries the mark, including those marked by other nano
    // heals, and uses its own numbers for all of them.
    forEachUnitAndHero([this](UnitUpdateLogic* unit) {
        if (unit && unit->isAlive() && unit->isEnemy() && unit->hasBuff(BuffType::healthRecover))
            unit->heal(unitRate(unit, Module::aHealth) * mHealPerSecond);
    });
    return true;
}

void NanoHealUpdateLogic::end()
{
    clearBuffs(BuffType::healthRecover);
}

// ---- Energy shield

EnergyShieldUpdateLogic::~EnergyShieldUpdateLogic()
{
    clearBuffs(BuffType::invulnerability);
}

void EnergyShieldUpdateLogic::setLevel(int32_t level)
{
    TechUpdateLogic::setLevel(level);
    if (level < 0)
        return;
    // The product is cut to a whole number, so 5 units with a factor of 1.25 make 6. The module's
    // duration is in milliseconds, so 1500 adds 1.5 s to both the remaining and the total time.
    mCapacity = int32_t(float(techs::getTechCapacity(getTechType(), level)) * moduleFactor(Module::aCapacity));
    mLiveTime = mTotalLiveTime = mLiveTime + moduleAttribute(Module::aShieldDuration) * 0.001f;
}

void EnergyShieldUpdateLogic::start()
{
    playOnce("tech_area_loop");
}

bool EnergyShieldUpdateLogic::updateTech(float dt)
{
    (void)dt;
    if (mIsReplay)
        return true;
    int32_t count = 0;
    unitPass(BuffType::invulnerability, [this, &count](UnitUpdateLogic* unit, int32_t flag) {
        if (!mUnits.test(size_t(flag)) && count < mCapacity)
        {
            unit->addBuff(BuffType::invulnerability, 1.0f, 0.0f);
            setFlag(flag, true);
        }
        // Units that already have the shield use up a place too. With a capacity of 3 and the
        // second unit shielded earlier, the first and third get one and the fourth goes without.
        ++count;
    });
    return true;
}

void EnergyShieldUpdateLogic::end()
{
    clearBuffs(BuffType::invulnerability);
}

// ---- Teleport

TeleportUpdateLogic::~TeleportUpdateLogic()
{
    close();
}

void TeleportUpdateLogic::setLevel(int32_t level)
{
    TechUpdateLogic::setLevel(level);
    if (level < 0)
        return;
    mCapacityTotal = mCapacityLeft =
        int32_t(float(techs::getTechCapacity(getTechType(), level)) * moduleFactor(Module::aCapacity));
}

void TeleportUpdateLogic::start()
{
    // Opened before the zone is registered, so that close() will take it out again.
    mClosed = false;
    map::addTeleportZone(this);
    callProc("setCapacity", mCapacityLeft, mCapacityTotal);
}

int32_t TeleportUpdateLogic::placesNeeded()
{
    const int32_t type = input_manager::getSpawnType();
    if (type >= 0 && type <= kLastUnitSpawn)
        return gameAPI::units::getUnitPlacesCount(type, 1);
    if (type == kSpecialArmySpawn)
        return input_manager::getSpecialArmyPlaces(kSpecialArmy);
    if (type >= kFirstHeroSpawn)
        return 1;
    // With nothing to place the need is 0, so the teleport shows as active as long as its capacity
    // hasn't gone below zero.
    return 0;
}

bool TeleportUpdateLogic::updateTech(float dt)
{
    (void)dt;
    const bool active = mCapacityLeft >= placesNeeded();
    // The script is told only when the answer changes, not in every update.
    if (active != mActive)
    {
        mActive = active;
        callProc("setActive", active);
    }
    return true;
}

void TeleportUpdateLogic::end()
{
    close();
}

void TeleportUpdateLogic::close()
{
    // Both end() and the destructor come here; the flag makes sure that the zone is removed only
    // once.
    if (mClosed)
        return;
    map::removeTeleportZone(this);
    mClosed = true;
}

void TeleportUpdateLogic::forceEnd()
{
    // The script hears of the early end before the base class carries it out.
    callProc("forceEnd");
    TechUpdateLogic::forceEnd();
}

void TeleportUpdateLogic::takePlaces(int32_t n)
{
    mCapacityLeft -= n;
    callProc("setCapacity", mCapacityLeft, mCapacityTotal);
    // A group may take more places than are left, so below zero counts as used up as well.
    if (mCapacityLeft <= 0)
        forceEnd();
}

bool TeleportUpdateLogic::isCanPlaceTeleportHere(const Vec2& cell, float radius)
{
    return map::canPlaceTeleport(cell, radius);
}
}  // namespace techs_logic
