/*
 * Turns each action of a replay stream into a call on the unit, building, hero or hero pad it
 * names, or into a global script function. setup() fills the single slot, attaches the listener to
 * the loaded base's stream, checks the trailer and puts the towers under replay control;
 * shutdown() undoes this and is reached from the scripts, from the stream's end and from the
 * base's release. The handlers treat their numbers as untrusted input: the lookup helpers check
 * ranges, log what they reject and return null, so a bad action is skipped and the replay goes on.
 */
#include "tools/lua_support/AttackLogHelper.h"

#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/game/GameLuaCalls.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/UnitBuff.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "gameplay/update_logic/heroes_logic/HeroUpdateLogic.h"
#include "gameplay/update_logic/heroes_logic/HeropadUpdateLogic.h"
#include "gameplay/update_logic/techs_logic/TechUpdateLogic.h"
#include "gameplay/update_logic/towers/TowerLogicBase.h"
#include "lua/LuaZyrPrivate.h"
#include "tools/Tools.h"

#include <cstring>

namespace gameAPI
{
namespace
{
// The one listener; owned.
AttackListener* gListener = nullptr;
// The release callback is registered while a listener exists.
bool gWatchingRelease = false;

// Technology action kinds that switch a hero's EMP block and hacking.
constexpr int32_t kTechEmpBlock = 4;
// Like 4, this kind has no entry in replayTechBuffType(), so onTechAction() has to pick both out
// before it asks for a buff.
constexpr int32_t kTechHacking = 9;

// The stream's uids are 16-bit; anything else cannot name a battle object.
bool uidInRange(int32_t uid, const char* operation)
{
    // Both ends are valid uids: 0 and kMaxStreamUid itself pass, -1 does not.
    if (uid >= 0 && uid <= AttackLog::kMaxStreamUid)
        return true;
    ZYR_LOG_WARNING("AttackListener::%s: uid %d from the replay stream is out of range; skipped\n", operation, uid);
    return false;
}

bool heroTypeInRange(int32_t heroType, const char* operation)
{
    // The upper end is excluded here, unlike for uids, because numTypes is a count.
    if (heroType >= 0 && heroType < heroes::numTypes)
        return true;
    ZYR_LOG_WARNING("AttackListener::%s: hero type %d from the replay stream is out of range; skipped\n", operation,
                    heroType);
    return false;
}

// The battle object a stream action names; the stream is the server's, so
// one that the battle does not hold is a warning naming the action and the
// kind, and the action is skipped.
void warnMissing(const char* operation, const char* kind, int32_t uid)
{
    // The operation's name is passed in as text by each handler; keep it equal to the handler's
    // name, since the log line has no other hint of which action was skipped.
    ZYR_LOG_WARNING("AttackListener::%s: the replay stream names %s %d, which the battle does not hold; skipped\n",
                    operation, kind, uid);
}

// Null means the action is to be skipped and the reason is already logged, either by the range
// check or by warnMissing(), so callers add no message of their own. towerOf() and heroOf() keep
// the same contract.
UnitUpdateLogic* unitOf(int32_t uid, const char* operation)
{
    if (!uidInRange(uid, operation))
        return nullptr;
    UnitUpdateLogic* unit = UnitUpdateLogic::getUnitByUID(uid);
    if (!unit)
        warnMissing(operation, "unit", uid);
    return unit;
}

BuildingUpdateLogic* towerOf(int32_t uid, const char* operation)
{
    if (!uidInRange(uid, operation))
        return nullptr;
    // The lookup goes by the object uid of a building, and the result is the general building
    // logic, not a tower class.
    BuildingUpdateLogic* tower = BuildingUpdateLogic::getByObjectUID(uid);
    if (!tower)
        warnMissing(operation, "tower", uid);
    return tower;
}

HeroUpdateLogic* heroOf(int32_t uid, const char* operation)
{
    if (!uidInRange(uid, operation))
        return nullptr;
    HeroUpdateLogic* hero = HeroUpdateLogic::getHeroByUID(uid);
    if (!hero)
        warnMissing(operation, "hero", uid);
    return hero;
}

// Runs only while a listener exists, because setup() and shutdown() pair the registration with it.
// The shutdown called here also unregisters this very callback while the event is still being
// delivered.
void onBaseReleasing(unsigned char, void*)
{
    // The stream goes with its base: no stream may keep the listener.
    AttackListener::shutdown();
}
}  // namespace

// Works backwards from the end of the data, as the trailer has a fixed length. Both the size and
// the digest must match for true, and each mismatch gets its own log line.
bool checkReplayTrailer(const AttackLog& log)
{
    // Code 14, the u32 size, 32 digits and their zero byte end the data.
    constexpr uint32_t kDigits = 32;
    // The sum is 38. In a stream of 138 bytes the code 14 is at offset 100, the recorded size at
    // 101 to 104, the digits at 105 to 136 and the zero byte at 137.
    constexpr uint32_t kTail = 1 + 4 + kDigits + 1;
    const uint8_t* data = log.getData();
    const uint32_t size = log.getDataSize();
    // The order of the tests matters: size is unsigned, so size - kTail would wrap to a huge index
    // if a shorter stream got past the size test.
    if (log.getMode() != AttackLog::modePlayer || !data || size < kTail || data[size - kTail] != attack_log::lcTrailer)
    {
        ZYR_LOG_ERROR("The replay stream (%u bytes) ends without its trailer\n", size);
        return false;
    }
    // The size counts the bytes up to and including the code 14.
    const uint32_t actual = size - kTail + 1;
    // With 138 bytes, actual is 138 - 38 + 1 = 101, and a sound trailer records 101 too.
    uint32_t recorded = 0;
    // Copied rather than read through a pointer, because the field follows a single code byte and
    // can lie at any alignment.
    memcpy(&recorded, data + actual, sizeof(recorded));
    // One byte more than is copied, so the text stays zero-terminated for the log line even if the
    // stream's digits are garbage.
    char digits[kDigits + 1] = {};
    memcpy(digits, data + actual + sizeof(recorded), kDigits);
    // No return here: the digest is still compared, so the log shows whether the contents differ
    // too. The last line then answers false for the size.
    if (recorded != actual)
        ZYR_LOG_ERROR("Recorded size '%u' not equal actual size '%u'\n", recorded, actual);
    // Holds 32 digits and the zero byte. The digest covers the actual length, never the recorded
    // one, so a wrong recorded size cannot make the read run past the data.
    SimpleString<33> computed;
    tools::md5Hex(data, actual, computed);
    if (memcmp(digits, computed.c_str(), kDigits) != 0)
    {
        ZYR_LOG_ERROR("Recorded md5 '%s' not equal actual md5 '%s'\n", digits, computed.c_str());
        return false;
    }
    return recorded == actual;
}

// The kinds are the stream's numbers, so they must stay as recorded replays have them. A kind
// added here starts to reach units through onTechAction() without any other change.
int32_t replayTechBuffType(int32_t kind)
{
    switch (kind)
    {
    case 1:
        return BuffType::kineticArmor;
    case 3:
        return BuffType::attackDPS;
    case 5:
        return BuffType::healthRecover;
    case 7:
        return BuffType::invulnerability;
    case 127:
        return BuffType::kineticArmorHeroAbility;
    default:
        return -1;
    }
}

bool forceEndReplayTechnology(int32_t techUid)
{
    TechUpdateLogic* tech = TechUpdateLogic::findByUID(techUid);
    if (!tech)
        return false;
    tech->forceEnd();
    return true;
}

// ---- The slot

void AttackListener::setup()
{
    // Comes before the base is checked, so a failed setup also leaves the slot empty, the old
    // listener detached and the towers' replay flag cleared.
    shutdown();
    StarBase* base = profile::getStarBase();
    if (!ZYR_CHECK_TEXT(base, "gStarBase != nullptr"))
        return;
    gListener = new AttackListener();
    // The stream takes a listener only in its player mode; the recorder's
    // refusal is reported there and the listener exists uncalled.
    AttackLog& log = base->getAttackInfo().getAttackLog();
    log.setListener(gListener);
    // A stream that fails its trailer is reported and still played.
    if (log.getMode() == AttackLog::modePlayer)
        checkReplayTrailer(log);
    towers_logic::TowerLogicBase::setReplayDriving(true);
    // The flag keeps the callback registered once per listener; after the shutdown above it is
    // false, so each successful setup registers anew.
    if (!gWatchingRelease)
    {
        event::regCallback(EVENT_STAR_BASE_RELEASING, onBaseReleasing);
        gWatchingRelease = true;
    }
}

// May be called at any time and repeatedly: the second call finds the slot empty and returns
// before it touches the stream, the flag or the callback.
void AttackListener::shutdown()
{
    if (!gListener)
        return;
    if (StarBase* base = profile::getStarBase())
    {
        AttackLog& log = base->getAttackInfo().getAttackLog();
        // The stream is touched only if it still holds this listener, so one that someone else
        // attached in the meantime stays in place.
        if (log.getMode() == AttackLog::modePlayer && log.getListener() == gListener)
            log.setListener(nullptr);
    }
    // The slot is emptied before the delete, so get() cannot hand out the dying object.
    AttackListener* listener = gListener;
    gListener = nullptr;
    delete listener;
    towers_logic::TowerLogicBase::setReplayDriving(false);
    if (gWatchingRelease)
    {
        event::unregCallback(EVENT_STAR_BASE_RELEASING, onBaseReleasing);
        gWatchingRelease = false;
    }
}

AttackListener* AttackListener::get()
{
    return gListener;
}

AttackInfo* AttackListener::attackInfo()
{
    // Looked up for each action and not kept, so the listener never holds a pointer into a base
    // that has been replaced.
    StarBase* base = profile::getStarBase();
    if (!ZYR_CHECK_TEXT(base, "gStarBase != nullptr"))
        return nullptr;
    return &base->getAttackInfo();
}

// ---- Spawns

void AttackListener::spawnArmyUnit(int32_t armyType, int32_t group, int32_t x, int32_t y, const char* operation)
{
    AttackInfo* info = attackInfo();
    if (!info)
        return;
    // Only the group comes from the stream; the army type is a constant given by the three
    // callers, which is why it is not checked here as it is in onTechUse().
    if (group < 0 || group >= info->getNumUnitGroups(armyType))
    {
        ZYR_LOG_WARNING("AttackListener::%s: army %d has no group %d; skipped\n", operation, armyType, group);
        return;
    }
    // The script receives the unit type of the group, not the group index that the stream
    // recorded.
    game::callLuaProc(nullptr, "spawnUnit", info->getUnitGroupType(armyType, group), Vec2(float(x), float(y)), true);
}

void AttackListener::onSpawnUnit(int32_t group, int32_t x, int32_t y)
{
    spawnArmyUnit(AttackInfo::atMain, group, x, y, "onSpawnUnit");
}

void AttackListener::onSpawnReinforcement(int32_t group, int32_t x, int32_t y)
{
    spawnArmyUnit(AttackInfo::atReinforcements, group, x, y, "onSpawnReinforcement");
}

void AttackListener::onSpawnMercenary(int32_t group, int32_t x, int32_t y)
{
    // Unlike the other spawns, this one hands the script the army and the raw group index. Nothing
    // is looked up here, so the group is not checked on this side.
    game::callLuaProc(nullptr, "spawnSpecialUnit", int32_t(AttackInfo::atMercenaries), group, Vec2(float(x), float(y)));
}

void AttackListener::onSpawnDailyUnit(int32_t group, int32_t x, int32_t y)
{
    spawnArmyUnit(AttackInfo::atDaily, group, x, y, "onSpawnDailyUnit");
}

void AttackListener::onCloneUnit(int32_t group, int32_t x, int32_t y)
{
    AttackInfo* info = attackInfo();
    if (!info)
        return;
    // Clones refer to groups of the main army, which is the "army 0" of the warning.
    if (group < 0 || group >= info->getNumUnitGroups(AttackInfo::atMain))
    {
        ZYR_LOG_WARNING("AttackListener::onCloneUnit: army 0 has no group %d; skipped\n", group);
        return;
    }
    game::callLuaProc(nullptr, "cloneUnit", info->getUnitGroupType(AttackInfo::atMain, group),
                      Vec2(float(x), float(y)));
}

void AttackListener::onRestoreHero(int32_t heroType)
{
    if (heroTypeInRange(heroType, "onRestoreHero"))
        game::callLuaProc(nullptr, "restoreHero", heroType);
}

void AttackListener::onSpawnHero(int32_t heroType, int32_t x, int32_t y)
{
    if (heroTypeInRange(heroType, "onSpawnHero"))
        game::callLuaProc(nullptr, "spawnHero", heroType, Vec2(float(x), float(y)));
}

void AttackListener::onDefenderSpawn(int32_t heroType)
{
    if (!heroTypeInRange(heroType, "onDefenderSpawn"))
        return;
    // The stream gives a hero type and not a uid, so the pad is searched by the type and none of
    // the uid helpers apply.
    HeropadUpdateLogic* pad = HeropadUpdateLogic::findByHeroType(heroType);
    if (!pad)
    {
        ZYR_REPORT("!\"Invalid hero pad!\"");
        return;
    }
    pad->spawnHero();
}

// ---- Units

void AttackListener::onHitUnit(int32_t uid, int32_t percent)
{
    // A null needs no else branch, as unitOf() has already logged the reason. The unit, tower and
    // hero handlers below that use these helpers follow the same pattern.
    if (UnitUpdateLogic* unit = unitOf(uid, "onHitUnit"))
        unit->replayReceiveDamage(percent);
}

void AttackListener::onRespawnUnit(int32_t uid)
{
    if (UnitUpdateLogic* unit = unitOf(uid, "onRespawnUnit"))
        unit->replayRespawn();
}

void AttackListener::onAnabiosisUnit(int32_t uid)
{
    if (UnitUpdateLogic* unit = unitOf(uid, "onAnabiosisUnit"))
        unit->replayAnabiosis();
}

void AttackListener::onDurabilityUnit(int32_t uid, bool value)
{
    if (UnitUpdateLogic* unit = unitOf(uid, "onDurabilityUnit"))
        unit->replayDurability(value);
}

void AttackListener::onAbsorbDamageUnit(int32_t uid)
{
    if (UnitUpdateLogic* unit = unitOf(uid, "onAbsorbDamageUnit"))
        unit->replayAbsorbDamage();
}

void AttackListener::onReactivityUnit(int32_t uid, float value)
{
    if (UnitUpdateLogic* unit = unitOf(uid, "onReactivityUnit"))
        unit->replayStartReactivity(value);
}

void AttackListener::onReversibilityUnit(int32_t uid)
{
    if (UnitUpdateLogic* unit = unitOf(uid, "onReversibilityUnit"))
        unit->replayStartReversibility();
}

void AttackListener::onUnitAttack(int32_t uid)
{
    if (UnitUpdateLogic* unit = unitOf(uid, "onUnitAttack"))
        unit->replayAttackTarget();
}

void AttackListener::onUnitMove(int32_t uid, const Vec2& position, const Vec2& destination, const int8_t* cells,
                                int32_t pathLength, float speed)
{
    // The length is forced to 0 when there are no cells, so the unit never gets a null path with a
    // positive length: null with 5 arrives as null with 0.
    if (UnitUpdateLogic* unit = unitOf(uid, "onUnitMove"))
        unit->replayMove(position, destination, cells, cells ? pathLength : 0, speed);
}

void AttackListener::onUnitTarget(int32_t uid, int32_t targetKind, int32_t targetUid)
{
    // The order changes here: the stream gives kind then uid, while replaySetTarget() takes uid
    // then kind. Both are int32_t, so the compiler would not notice a swap.
    if (UnitUpdateLogic* unit = unitOf(uid, "onUnitTarget"))
        unit->replaySetTarget(targetUid, targetKind);
}

void AttackListener::onUnitTargetCrit(int32_t uid)
{
    if (UnitUpdateLogic* unit = unitOf(uid, "onUnitTargetCrit"))
        unit->replayOnTargetCrit();
}

void AttackListener::onUnitStartBerserkEffect(int32_t uid)
{
    if (UnitUpdateLogic* unit = unitOf(uid, "onUnitStartBerserkEffect"))
        unit->replayOnUnitStartBerserkEffect();
}

void AttackListener::onUnitStartQuantumEffect(int32_t uid)
{
    if (UnitUpdateLogic* unit = unitOf(uid, "onUnitStartQuantumEffect"))
        unit->replayOnUnitStartQuantumEffect();
}

void AttackListener::onUnitReflectDamage(int32_t uid, int32_t value)
{
    if (UnitUpdateLogic* unit = unitOf(uid, "onUnitReflectDamage"))
        unit->replayOnUnitReflectionDamage(value);
}

void AttackListener::onSetUnitShield(int32_t uid, bool value)
{
    if (UnitUpdateLogic* unit = unitOf(uid, "onSetUnitShield"))
        unit->replayShield(value);
}

// ---- Towers and buildings

void AttackListener::onDurabilityTower(int32_t uid, bool value)
{
    if (BuildingUpdateLogic* tower = towerOf(uid, "onDurabilityTower"))
        tower->replayDurability(value);
}

void AttackListener::onAbsorbDamageTower(int32_t uid)
{
    if (BuildingUpdateLogic* tower = towerOf(uid, "onAbsorbDamageTower"))
        tower->replayAbsorbDamage();
}

void AttackListener::onTowerTargetCrit(int32_t uid, int32_t value)
{
    if (BuildingUpdateLogic* tower = towerOf(uid, "onTowerTargetCrit"))
        tower->replayOnTargetCrit(value);
}

void AttackListener::onTowerStartBerserkEffect(int32_t uid)
{
    if (BuildingUpdateLogic* tower = towerOf(uid, "onTowerStartBerserkEffect"))
        tower->replayOnTowerStartBerserkEffect();
}

void AttackListener::onTowerReflectDamage(int32_t uid, int32_t value)
{
    if (BuildingUpdateLogic* tower = towerOf(uid, "onTowerReflectDamage"))
        tower->replayOnTowerReflectionDamage(value);
}

void AttackListener::onTowerStartQuantumEffect(int32_t uid)
{
    if (BuildingUpdateLogic* tower = towerOf(uid, "onTowerStartQuantumEffect"))
        tower->replayTowerStartQuantumEffect();
}

void AttackListener::onHitBuilding(int32_t uid, int32_t percent)
{
    // The building is left for the script to find by its uid; this side checks just the range and
    // logs nothing about a building that is gone.
    if (uidInRange(uid, "onHitBuilding"))
        game::callLuaProc(nullptr, "replay_inflictDamageToBuildingByUID", uid, percent);
}

void AttackListener::onTowerTarget(int32_t towerUid, int32_t targetUid, bool isUnit)
{
    // The check covers the tower alone. The target's uid has to go through as it is, since a
    // negative one is a request to clear the target.
    if (!uidInRange(towerUid, "onTowerTarget"))
        return;
    // The stream's 16 bits carry a cleared target as 0xffff; the tower's
    // replay operations clear on it (and on any negative uid).
    if (isUnit)
        towers_logic::TowerLogicBase::replaySetUnitTarget(towerUid, targetUid);
    else
        towers_logic::TowerLogicBase::replaySetBuildingTarget(towerUid, targetUid);
}

void AttackListener::onTowerResetTarget(int32_t towerUid)
{
    if (uidInRange(towerUid, "onTowerResetTarget"))
        towers_logic::TowerLogicBase::replayFire(towerUid);
}

// ---- Heroes

void AttackListener::onHitHero(int32_t uid, int32_t percent)
{
    if (HeroUpdateLogic* hero = heroOf(uid, "onHitHero"))
        hero->replaySetHealthPercent(percent);
}

void AttackListener::onHeroAbility(int32_t uid, int32_t ability, float a, float b, float c)
{
    HeroUpdateLogic* hero = heroOf(uid, "onHeroAbility");
    if (!hero)
        return;
    // Checked before the hero is changed, so an unknown ability neither gets added nor has its
    // times set.
    if (ability < 0 || ability >= Hero::numAbilityTypes)
    {
        ZYR_LOG_WARNING("AttackListener::onHeroAbility: ability %d from the replay stream is out of range; skipped\n",
                        ability);
        return;
    }
    // One of each kind: the hero's own script may have given it already;
    // either way it runs on the recorded countdowns.
    hero->addAbility(ability, -1);
    // Set after the add, so the recorded times apply both to an ability just added and to one the
    // hero already had.
    hero->setAbilityTimes(ability, a, b, c);
}

void AttackListener::onHeroGoToHeroPad(int32_t uid)
{
    if (HeroUpdateLogic* hero = heroOf(uid, "onHeroGoToHeroPad"))
        hero->goToHeroPad();
}

void AttackListener::onHealEffect(int32_t uid)
{
    if (!uidInRange(uid, "onHealEffect"))
        return;
    // The lookups are made directly and not through unitOf(), which would log a warning for every
    // healed building. The unit is tried first, so a uid found as both goes to the unit, and the
    // warning comes only when both searches fail.
    if (UnitUpdateLogic* unit = UnitUpdateLogic::getUnitByUID(uid))
    {
        unit->replayOnHealEffect();
        return;
    }
    if (BuildingUpdateLogic* building = BuildingUpdateLogic::getByObjectUID(uid))
        building->replayOnHealEffect();
    else
        warnMissing("onHealEffect", "unit or building", uid);
}

// ---- Timer, technologies and the end

void AttackListener::onBattleTimer(float remainingSeconds)
{
    if (AttackInfo* info = attackInfo())
        info->setTimer(remainingSeconds);
}

void AttackListener::onTechUse(int32_t armyType, int32_t group, int32_t x, int32_t y)
{
    AttackInfo* info = attackInfo();
    if (!info)
        return;
    // Here the army comes from the stream as well. It is tested first, so getNumTechGroups() is
    // never asked about an army outside the range.
    if (armyType < 0 || armyType >= AttackInfo::numArmyTypes || group < 0 || group >= info->getNumTechGroups(armyType))
    {
        ZYR_LOG_WARNING("AttackListener::onTechUse: army %d has no technology group %d; skipped\n", armyType, group);
        return;
    }
    game::callLuaProc(nullptr, "startTech", info->getTechGroupType(armyType, group), Vec2(float(x), float(y)));
}

void AttackListener::onTechAction(int32_t kind, int32_t uid, bool value)
{
    // Sent before any check, so the script sees every action, including those with a uid or kind
    // that the code below drops.
    game::callLuaProc(nullptr, "techAction", kind, uid, value);
    if (!uidInRange(uid, "onTechAction"))
        return;
    // A missing object is no fault here: the technology may outlive it.
    if (kind == kTechEmpBlock || kind == kTechHacking)
    {
        if (HeroUpdateLogic* hero = HeroUpdateLogic::getHeroByUID(uid))
        {
            if (kind == kTechEmpBlock)
                hero->setEmpBlocked(value);
            else
                hero->setHacked(value);
        }
        // Ends these two kinds even when the hero was not found: their uid names a hero and must
        // not be tried as a unit.
        return;
    }
    // Kind 3 with true switches attackDPS on for the unit, and with false it switches it off; kind
    // 2 gives -1 and ends here.
    const int32_t buff = replayTechBuffType(kind);
    if (buff < 0)
        return;
    if (UnitUpdateLogic* unit = UnitUpdateLogic::getUnitByUID(uid))
        unit->replayBuff(buff, value);
}

void AttackListener::onTechUpdateBuff(int32_t kind, int32_t a, int32_t b, int32_t c)
{
    game::callLuaProc(nullptr, "techUpdateBuff", kind, a, b, c);
}

void AttackListener::onTechFinish(int32_t uid)
{
    // The script hears of the end first, while the technology logic may still exist; the forced
    // end follows.
    game::callLuaProc(nullptr, "techFinish", uid);
    // The answer is ignored on purpose of the contract: a technology that has already ended by
    // itself gives false, and that needs no warning.
    if (uidInRange(uid, "onTechFinish"))
        forceEndReplayTechnology(uid);
}

// When this is the slot's listener, it is deleted during its own call, so whoever plays the stream
// must not use the listener pointer after this returns.
void AttackListener::onFinish()
{
    if (AttackInfo* info = attackInfo())
        info->finishBattle("");
    // Deletes this listener when it is the slot's: nothing of it is touched afterwards.
    if (gListener == this)
        shutdown();
}
}  // namespace gameAPI

namespace lua_support
{
namespace
{
// Takes no script arguments and returns 0, the count of Lua results, so a script cannot tell from
// the call whether a listener was made.
int setupReplayListener(lua_State*)
{
    gameAPI::AttackListener::setup();
    return 0;
}

int shutdownReplayListener(lua_State*)
{
    gameAPI::AttackListener::shutdown();
    return 0;
}

// The strings are what the scripts call and must stay as they are; the C++ functions beside them
// can be renamed freely.
const luaL_Reg kFunctions[] = {
    {"setupReplayListener", setupReplayListener},
    {"shutdownReplayListener", shutdownReplayListener},
};
}  // namespace

void addReplayListenerFunctions()
{
    luaZyr::addLuaFunctions(kFunctions);
}
}  // namespace lua_support
