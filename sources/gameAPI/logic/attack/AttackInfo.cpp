/*
 * Carries one attack on a base from loading to result, whether it is a live attack, the playback
 * of a replay or a defense game. One of three set-up calls fills the armies, heroes and
 * technologies, then the status moves from preview through the wait for the scene and the server
 * to the battle, the finishing and the end. During the battle the callers report what happens, and
 * a report may change the counts kept here, go into the attack log and be sent to the server.
 * Spawned units and heroes share one list in which the position gives the object's id, so records
 * must be added in the order the ids are handed out. The timer drives the flow: when it runs out,
 * the preview becomes a battle and a live battle finishes.
 */
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/attack/AttackInfoAdsHelper.h"
#include "gameplay/update_logic/heroes_logic/HeroSpawnUpdateLogic.h"
#include "gameplay/defense/defense_logic.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/CorporateWars/CorporateWars.h"
#include "gameAPI/logic/Massacre/BaseMassacre.h"
#include "gameAPI/logic/SpaceMap/SpaceMap.h"
#include "gameAPI/logic/Revenge/Revenge.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/technology/Techs.h"
#include "gameAPI/logic/units/Units.h"
#include "gameAPI/logic/unlocks/Unlocks.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/Game.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/game/GameLuaCalls.h"
#include "network/GSProtocol/ServerTime.h"
#include "tools/game_tools/GameTools.h"

#include "profile_data.pb.h"
#include "pvp_match.pb.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace gameAPI
{
namespace
{
using game_logic::profile_data::AttackModeData;
using game_logic::profile_data::ProfileData;

// One value for the whole program: the star port the last attack chose.
int32_t gRememberedStarPort = -1;

plist::Elem configRoot(const char* name)
{
    return config::getConfigByName(name);
}

// Times stand in the config as text, which is parsed to seconds. A fraction is dropped by the
// cast.
int32_t configSeconds(const char* config, const char* key)
{
    return int32_t(game_tools::parseConfigTimeStr(plist::getString(plist::getElem(configRoot(config), key), "")));
}

int32_t battleTimeSeconds()
{
    return configSeconds("attack", "battle_time");
}

// Asked when the battle starts and on each timer step, because the battle of this tutorial may
// outlast its timer.
bool leagueRoundInTutorial()
{
    return Unlocks::getCurrentUnlocks().getState(Unlocks::LEAGUE_ROUND) == Unlocks::TUTORIAL;
}

// A global script function that returns a text; empty on a script error
// (logged by the call) or a result that is not a text.
std::string scriptText(const char* name)
{
    int handler = 0;
    lua_State* L = game::script_call::begin(nullptr, name, handler);
    if (!L)
        return std::string();
    std::string text;
    // The type is tested first because lua_tolstring would turn a number into a text, and a number
    // is not an accepted answer here.
    if (game::script_call::finish(L, handler, name, 0, 1, "callLuaFunc") && lua_type(L, -1) == LUA_TSTRING)
    {
        size_t length = 0;
        const char* value = lua_tolstring(L, -1, &length);
        // The text is copied before the stack is cleared, since Lua keeps the pointer valid only
        // while the value is on the stack.
        text.assign(value, length);
    }
    // Clears the whole stack on success and failure alike, so that neither the result nor an error
    // handler stays behind for the next call.
    lua_settop(L, 0);
    return text;
}
}  // namespace

AttackInfo::AttackInfo(StarBase* starBase)
    : mStarBase(starBase), mAdsHelper(std::make_unique<AttackInfoAdsHelper>()), mHeroes(starBase),
      mHeroTypes(heroes::numTypes), mModules(starBase), mArtifacts(starBase),
      mPremiumAdviser(starBase, BaseAdvisor::atPremium), mSpecialAdviser(starBase, BaseAdvisor::atSpecial),
      mCorporation(starBase)
{
    ZYR_CHECK_TEXT(starBase, "starBase");
    // Up to 128 records are added without moving the list. Beyond that a push_back may reallocate
    // it, so a pointer from recordOf or getSpawnedUnit must not be kept across a spawn.
    mSpawnedUnits.reserve(128);
}

AttackInfo::~AttackInfo()
{
    mSpaceMap.reset();
    if (mStatus == sFinishing)
        stopListening(EVENT_MATCH_ANSWERED);
    // A session deleted while it still waits for the scene or the server has told the handler that
    // loading started, so the matching finish is reported here.
    if (mStatus == sGoingToBattle)
    {
        if (mStarBase && mStarBase->getEventHandler())
            mStarBase->getEventHandler()->onLoadingAttackFinish();
        stopListening(EVENT_BATTLE_START_CONFIRMED);
        stopListening(EVENT_LOADING_ENDED);
    }
    // Whatever a failure left registered must not outlive the session.
    for (unsigned char id : {EVENT_MATCH_ANSWERED, EVENT_BATTLE_START_CONFIRMED, EVENT_LOADING_ENDED})
        stopListening(id);
    // Undoes the prepare call of initForDefense, which sets the flag just before it.
    if (mDefenseMode)
        defense_logic::shutdown(this);
}

// The flag per event id makes this harmless to repeat: a second call for the same id does not
// register the listener twice.
void AttackInfo::listen(unsigned char id)
{
    if (mListening[id])
        return;
    mListening[id] = true;
    event::regListener(id, this);
}

// Returns at once for an id that is not registered, which lets the destructor run through all ids
// without knowing the state the session stopped in.
void AttackInfo::stopListening(unsigned char id)
{
    if (!mListening[id])
        return;
    mListening[id] = false;
    event::unregListener(id, this);
}

// ---- Set-up ----

bool AttackInfo::initForAttack(const ProfileData& profile)
{
    if (!ZYR_CHECK_TEXT(mStarBase && mStarBase->getMode() == StarBase::modeAttack,
                        "mStarBase && mStarBase->getMode() == StarBase::modeAttack"))
        return false;
    // This flag opens the recording of battle events further down. The replay set-up does not set
    // it, so events played back are not written into a log again.
    mStarBaseIsAttack = true;
    const AttackModeData& info = profile.attack_mode_data();
    if (!loadAttackModeData(info) || !mLog.initRecorder())
        return false;
    // Set after the default star port is chosen: the default is always a port
    // with places, and the allowance opens only the scripts' own choice.
    mAllowEmptyStarPort = (info.has_allow_empty_star_port() && info.allow_empty_star_port()) || info.heroes_size() > 0;
    if (info.has_query_session())
    {
        // The text is cut to kMaxQuerySession characters and then passed as a C string, so it also
        // ends at the first zero byte. A text that is too long is reported, yet its shortened form
        // is kept.
        mQuerySession = info.query_session().substr(0, kMaxQuerySession).c_str();
        if (info.query_session().size() > kMaxQuerySession)
            ZYR_REPORT("!*p");
    }
    if (info.has_can_search_other())
        mCanSearchOther = info.can_search_other();
    if (mStarBase->isSpaceBase())
    {
        // Another base to go on to exists when the galaxy map lists more than one.
        mSpaceMap = std::make_unique<SpaceMap>(mStarBase);
        mSpaceMap->load(&profile);
        // Overwrites both the has_next flag read by loadAttackModeData and the search permission
        // set above. With one item on the map both become false, with two or more both become
        // true.
        mHasNext = mCanSearchOther = mSpaceMap->getItemsCount() > 1;
        const plist::Elem count = plist::getElem(configRoot("space_star_base"), "space_attack_platform_build_count");
        mSpacePlatformBuildCount = count ? plist::getInt(count, 2) : 2;
    }
    // Set last, so that whoever reacts to the status event finds the session completely loaded.
    setStatus(sInited);
    return true;
}

bool AttackInfo::initForReplay(const AttackModeData& info, const void* data, uint32_t size)
{
    // A replay takes its armies from the same message as an attack, but the log is opened as a
    // player over the recorded data. The status stays unchanged if either part fails to load.
    if (!ZYR_CHECK_TEXT(mStarBase && mStarBase->getMode() == StarBase::modeReplay,
                        "mStarBase && mStarBase->getMode() == StarBase::modeReplay"))
        return false;
    if (!loadAttackModeData(info) || !mLog.initPlayer(data, size))
        return false;
    // Given after loading, so the choice of the default port was made without it. From here on
    // selectStartPort also accepts a port without places.
    mAllowEmptyStarPort = true;
    setStatus(sInited);
    return true;
}

bool AttackInfo::initForDefense(const ProfileData& profile)
{
    // No army comes from the server here: units and heroes are listed in the defense_mode config.
    // The profile contributes the wave number only, and the attack log is not opened.
    if (!ZYR_CHECK_TEXT(mStarBase && mStarBase->getMode() == StarBase::modeAttack,
                        "mStarBase && mStarBase->getMode() == StarBase::modeAttack"))
        return false;
    mStarBaseIsAttack = true;
    const plist::Elem defense = configRoot("defense_mode");
    // The units look as strong as the wave reached: the first level whose
    // threshold lies above it.
    int32_t level = 1;
    const plist::Elem levels = plist::getElem(defense, "units_visual_levels");
    const uint32_t numLevels = plist::getNumElems(levels);
    if (levels && numLevels > 0 && profile.has_defense_mode_data())
    {
        const int32_t wave = int32_t(profile.defense_mode_data().wave_number());
        // Starts from the highest level, which stays if no threshold lies above the wave. With
        // thresholds 10, 20 and 30, wave 15 gives level 2, wave 10 also gives level 2 because the
        // comparison is strict, and wave 30 gives level 3. Without defense data in the profile the
        // level remains 1.
        level = int32_t(numLevels);
        for (uint32_t k = 1; k <= numLevels; ++k)
        {
            const plist::Elem threshold = plist::getElem(levels, std::to_string(k).c_str());
            if (threshold && plist::getInt(threshold, 0) > wave)
            {
                level = int32_t(k);
                break;
            }
        }
    }
    const plist::Elem unitsElem = plist::getElemByIndex(plist::getElem(defense, "units_info"), 0);
    if (ZYR_CHECK_TEXT(unitsElem, "unitsElem.isValid()"))
        for (plist::Element* child : unitsElem)
        {
            const units::UnitType type = units::getUnitTypeByName(plist::getName(child));
            // A name that gives no valid type is skipped. The count of 999999 makes the supply
            // practically endless, and -1 puts the group straight into the main army since this
            // mode has no star ports.
            if (type < units::numUnitTypes)
                addUnitGroup(atMain, type, level, 999999, -1);
        }
    const plist::Elem heroesElem = plist::getElemByIndex(plist::getElem(defense, "heroes_info"), 0);
    if (ZYR_CHECK_TEXT(heroesElem, "heroesElem.isValid()"))
        for (plist::Element* child : heroesElem)
        {
            const int32_t type = Hero::getTypeByName(plist::getName(child));
            if (type < 0 || type >= heroes::numTypes || !mHeroes.addHero(type))
                continue;
            // One hero of each listed type is ready at the start. When it is used up, spawnHero
            // adds another in defense mode.
            mAvailableHeroes[type] = 1;
            mHeroTypes[type].total = mHeroes.getHeroesCountByType(type);
        }
    // Each group holds a single use, but techUse returns false in defense mode and so does not
    // consume it.
    for (int32_t tech : {techs::ttAirStrike, techs::ttDurtyBomb, techs::ttNanoHeal})
        addTechGroup(atMain, tech, 1, 1);
    mAllowEmptyStarPort = true;
    mDefenseMode = true;
    // Needs the armies and heroes filled in above. The flag is already set, so the destructor will
    // call the matching shutdown.
    defense_logic::prepare(this);
    setStatus(sInited);
    return true;
}

// Shared by the attack and the replay set-up. The order matters: ports come before units, which
// name their port by uid, and the default port is chosen after both. A failure returns at once and
// leaves what was loaded so far, so the session must not be used after false.
bool AttackInfo::loadAttackModeData(const AttackModeData& info)
{
    if (!ZYR_CHECK_TEXT(mStarBase, "info && mStarBase"))
        return false;
    if (!mAttacker.load(&info.player_info()))
        return false;
    mAdsHelper->loadInstallTime(info.player_info());
    mHQLevel = int32_t(info.hq_level());
    mStorageGrabPercent = int32_t(info.grab_resource_percent().storage_percent());
    mMineGrabPercent = int32_t(info.grab_resource_percent().mine_percent());

    const int64_t now = GSProtocol::getServerTimeCurrent();
    const int32_t maxCooldown = getInfo_mercenariesCooldownTime();
    for (const auto& port : info.star_ports())
    {
        // Ports beyond the list's capacity are dropped. Units that belong to a dropped port find
        // no index below and are treated as units without a port.
        if (!ZYR_CHECK_TEXT(mStarports.canAdd(), "mStarports.canAdd()"))
            break;
        StarPort entry;
        entry.uid = port.star_port_uid();
        entry.capacity = int32_t(port.units_capacity());
        // The server sends the moment the cooldown ends, which becomes the seconds left. With a
        // maximum of 3600, an end at 5000 and a server time of 4000 give 1000, and an end already
        // past gives 0. The inner max keeps the upper bound from falling below the lower one, for
        // which clamp is undefined.
        if (port.has_mercenaries_cooldown_end_time())
            entry.cooldown = float(
                std::clamp<int64_t>(int64_t(port.mercenaries_cooldown_end_time()) - now, 0, std::max(maxCooldown, 0)));
        mStarports.pushBack(entry);
    }
    for (const auto& group : info.units())
    {
        // Stays -1 for a group without a known port. Such a group goes directly into the main
        // army, where it lasts only until a port is selected, because selectStartPort replaces
        // that list.
        int32_t index = -1;
        for (uint32_t i = 0; i < mStarports.size(); ++i)
            if (group.has_star_port_uid() && mStarports[i].uid == group.star_port_uid())
            {
                index = int32_t(i);
                break;
            }
        // Type numbers in the messages start at 1 and those in the program at 0. Every type read
        // here is lowered by one, and the actions sent to the server add the one again.
        if (!addUnitGroup(atMain, int32_t(group.type()) - 1, int32_t(group.level()), int32_t(group.count()), index))
            return false;
    }
    // Must follow the loop above: selecting a port copies its groups into the main army, and
    // groups added to the port later would be missing there.
    selectDefaultStarPort();

    struct Extra
    {
        int32_t army;
        const google::protobuf::RepeatedPtrField<game_logic::units::UnitAttack>& groups;
    };
    // These armies do not depend on the chosen port, so their groups are stored directly and
    // survive a change of port.
    for (const Extra& extra : {Extra{atReinforcements, info.reinforcement_units()}, Extra{atDaily, info.daily_units()},
                               Extra{atMercenaries, info.mercenary_units()}})
        for (const auto& group : extra.groups)
            if (!addUnitGroup(extra.army, int32_t(group.type()) - 1, int32_t(group.level()), int32_t(group.count()),
                              -1))
                return false;
    for (const auto& tech : info.technologies())
        if (!addTechGroup(atMain, int32_t(tech.type()) - 1, int32_t(tech.level()), int32_t(tech.count())))
            return false;

    // The attacking heroes; clones in repair stay at home.
    for (const auto& record : info.heroes())
    {
        if (!mHeroes.load(&record, true) || mHeroes.getHeroesCount() == 0)
            continue;
        const int32_t type = mHeroes.getHeroes().back()->getType();
        if (type < 0 || type >= heroes::numTypes)
            continue;
        // The number is set from the inventory and not counted up, so looking at the same last
        // hero again after a record that added none does not count it twice.
        mAvailableHeroes[type] = mHeroes.getHeroesCountByType(type);
        mHeroTypes[type].total = mAvailableHeroes[type];
    }
    // Each adviser active for the attacker takes its share of the loot more.
    if (!mStarBase->isSpaceBase())
    {
        if (info.has_premium_adviser())
        {
            mPremiumAdviser.load(info.premium_adviser());
            // The shares are added and not multiplied: multipliers of 1.2 and 1.1 raise the
            // coefficient by 0.2 and 0.1, together 0.3. Attacks on a space base get neither.
            mLootCoef += float(mPremiumAdviser.getLootMultiplier() - 1.0);
        }
        if (info.has_special_adviser())
        {
            mSpecialAdviser.load(info.special_adviser());
            mLootCoef += float(mSpecialAdviser.getLootMultiplier() - 1.0);
        }
    }

    if (info.has_corporation_info())
        mCorporation.load(info.corporation_info());
    mModules.load(&info.player_modules());
    mArtifacts.load(info.player_modules());

    // The index is the number of stars, 0 to 3. Further entries are ignored, and missing ones
    // leave the array's value as it was.
    for (int i = 0; i < 4 && i < info.trophies_by_stars_size(); ++i)
        mTrophiesByStars[i] = info.trophies_by_stars(i);
    for (int i = 0; i < 4 && i < info.war_points_by_stars_size(); ++i)
        mWarPointsByStars[i] = info.war_points_by_stars(i);
    // Kept as server times, of which startBattle uses the difference as the battle's length if
    // both are set and in order.
    mBattleTimeBounds[0] = int32_t(info.battle_start_time());
    mBattleTimeBounds[1] = int32_t(info.battle_end_time());
    mHasNext = info.has_next();
    mIgnoreResourceLootCoef = info.ignore_resource_loot_coef();
    mTimerEnabled = info.timer_enabled();
    return true;
}

// Reuses the check of the const version. Casting the const away is allowed because this overload
// runs on an object that is not const.
std::vector<AttackInfo::UnitGroup>* AttackInfo::armyOf(int32_t armyType)
{
    return const_cast<std::vector<UnitGroup>*>(static_cast<const AttackInfo*>(this)->armyOf(armyType));
}

// Null for an army type out of range. The queries below turn that null into their own "absent"
// value.
const std::vector<AttackInfo::UnitGroup>* AttackInfo::armyOf(int32_t armyType) const
{
    if (!ZYR_CHECK_TEXT(armyType >= 0 && armyType < numArmyTypes, "armyType >= 0 && armyType < ARR_SZ(mArmies)"))
        return nullptr;
    return &mArmies[armyType];
}

const std::vector<AttackInfo::TechGroup>* AttackInfo::techsOf(int32_t armyType) const
{
    if (!ZYR_CHECK_TEXT(armyType >= 0 && armyType < numArmyTypes, "armyType >= 0 && armyType < ARR_SZ(mTechs)"))
        return nullptr;
    return &mTechs[armyType];
}

// The cast to unsigned lets one comparison catch both ends: a group of -1 becomes 4294967295 and
// fails like an index that is too large. The pointer is valid until the army's list changes.
const AttackInfo::UnitGroup* AttackInfo::groupOf(int32_t armyType, int32_t group) const
{
    const std::vector<UnitGroup>* army = armyOf(armyType);
    if (!army || !ZYR_CHECK_TEXT(uint32_t(group) < army->size(), "(uint)group < groups.size()"))
        return nullptr;
    return &(*army)[uint32_t(group)];
}

const AttackInfo::TechGroup* AttackInfo::techGroupOf(int32_t armyType, int32_t group) const
{
    const std::vector<TechGroup>* army = techsOf(armyType);
    if (!army || !ZYR_CHECK_TEXT(uint32_t(group) < army->size(), "(uint)group < groups.size()"))
        return nullptr;
    return &(*army)[uint32_t(group)];
}

bool AttackInfo::addUnitGroup(int32_t armyType, int32_t unitType, int32_t level, int32_t count, int32_t starPortIndex)
{
    std::vector<UnitGroup>* army = armyOf(armyType);
    if (!army)
        return false;
    // A count of zero is refused as well, so every stored group starts with at least one unit to
    // spawn. During loading a refusal makes the whole set-up fail.
    if (!ZYR_CHECK_TEXT(unitType >= 0 && unitType < units::numUnitTypes && count > 0 && level >= 0 &&
                            level <= units::getUnitMaxLevel(unitType),
                        "!\"Fail to add unit group!\""))
        return false;
    // With a port given, the group is kept in that port's own list and reaches the main army only
    // through selectStartPort.
    if (armyType == atMain && starPortIndex >= 0)
    {
        if (!ZYR_CHECK_TEXT(starPortIndex < int32_t(kMaxStarports), "starPortIndex < ARR_SZ(mArmiesByStarport)"))
            return false;
        army = &mArmiesByStarport[starPortIndex];
    }
    UnitGroup group;
    group.type = unitType;
    group.level = level;
    group.count = count;
    army->push_back(group);
    return true;
}

bool AttackInfo::addUnitGroupTutorial(int32_t armyType, int32_t unitType, int32_t level, int32_t count)
{
    ZYR_CHECK_TEXT(mStarBase && mStarBase->getTutorial().isActive(), "mStarBase->getTutorial().isActive()");
    if (!armyOf(armyType))
        return false;
    if (!ZYR_CHECK_TEXT(
            unitType >= 0 && unitType < units::numUnitTypes && count > 0 && level >= 0 &&
                level <= units::getUnitMaxLevel(unitType),
            "unitType < numUnitTypes && count > 0 && level >= 0 && level <= getInfo_unitMaxLevel(unitType)"))
        return false;
    // Passes -1 so that the group is usable at once in the named army, without a port having to be
    // selected.
    return addUnitGroup(armyType, unitType, level, count, -1);
}

void AttackInfo::clearUnitGroups(int32_t armyType)
{
    ZYR_CHECK_TEXT(mStarBase && mStarBase->getTutorial().isActive(), "mStarBase->getTutorial().isActive()");
    // Units already spawned from these groups keep their old group index. For that reason hitUnit
    // and reversibilityUnit compare the index with the list's size before they use it.
    if (std::vector<UnitGroup>* army = armyOf(armyType))
        army->clear();
}

bool AttackInfo::addTechGroup(int32_t armyType, int32_t techType, int32_t level, int32_t count)
{
    if (!techsOf(armyType))
        return false;
    if (!ZYR_CHECK_TEXT(techType >= 0 && techType < techs::numTechTypes && count > 0 && level >= 0 &&
                            level <= techs::getTechMaxLevel(techType),
                        "!\"Fail to add tech group!\""))
        return false;
    TechGroup group;
    group.type = techType;
    group.level = level;
    group.count = count;
    mTechs[armyType].push_back(group);
    return true;
}

// ---- Star ports ----

void AttackInfo::selectDefaultStarPort()
{
    // Prefers the port of the last attack if its index still exists and it has places, otherwise
    // the one with the largest capacity. Capacities 20, 30 and 30 give index 1, because an equal
    // one does not replace the first. With empty ports allowed the last equal one wins, so index
    // 2, and a port of capacity 0 can be chosen too.
    if (mStarports.size() == 0)
        return;
    const int32_t remembered = gRememberedStarPort;
    if (remembered >= 0 && remembered < int32_t(mStarports.size()) && mStarports[uint32_t(remembered)].capacity >= 1)
    {
        selectStartPort(remembered);
        return;
    }
    int32_t best = -1;
    int32_t bestCapacity = 0;
    for (uint32_t i = 0; i < mStarports.size(); ++i)
    {
        const int32_t capacity = mStarports[i].capacity;
        if (capacity > bestCapacity || (mAllowEmptyStarPort && capacity == bestCapacity))
        {
            best = int32_t(i);
            bestCapacity = capacity;
        }
    }
    if (best >= 0)
        selectStartPort(best);
}

bool AttackInfo::selectStartPort(int32_t index)
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < int32_t(mStarports.size()),
                        "index >= 0 && index < (int)mStarports.size()"))
        return false;
    if (mStarports[uint32_t(index)].capacity <= 0 && !mAllowEmptyStarPort)
        return false;
    mSelectedStarPortIndex = index;
    gRememberedStarPort = index;
    // This is a copy: spawns are counted in the main army and the port's list stays as loaded.
    // Selecting a port again therefore also resets the spawned and killed counts, which makes it a
    // step for before the battle.
    mArmies[atMain] = mArmiesByStarport[index];
    return true;
}

uint32_t AttackInfo::getStarPortUID(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < int32_t(mStarports.size()),
                        "index >= 0 && index < (int)mStarports.size()"))
        return 0;
    return mStarports[uint32_t(index)].uid;
}

int32_t AttackInfo::getStarPortUnitsCapacity(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < int32_t(mStarports.size()),
                        "index >= 0 && index < (int)mStarports.size()"))
        return 0;
    return mStarports[uint32_t(index)].capacity;
}

// Answers for the selected port in whole seconds, so a rest of 0.9 reads as 0. Without a valid
// selection it reports the error and returns 999.
int32_t AttackInfo::getMercenariesCooldown() const
{
    if (mSelectedStarPortIndex < 0 || mSelectedStarPortIndex >= int32_t(mStarports.size()))
    {
        ZYR_REPORT("!\"Invalid mSelectedStarPortIndex!\"");
        return 999;
    }
    return int32_t(mStarports[uint32_t(mSelectedStarPortIndex)].cooldown);
}

// Starts the full cooldown on the selected port only. From then on update counts it down.
void AttackInfo::setMaxMercenariesCooldown()
{
    if (mSelectedStarPortIndex < 0 || mSelectedStarPortIndex >= int32_t(mStarports.size()))
    {
        ZYR_REPORT("!\"Invalid mSelectedStarPortIndex2!\"");
        return;
    }
    mStarports[uint32_t(mSelectedStarPortIndex)].cooldown = float(getInfo_mercenariesCooldownTime());
}

int32_t AttackInfo::getInfo_mercenariesCooldownTime()
{
    return configSeconds("attack", "mercenaries_cooldown");
}

int32_t AttackInfo::getInfo_resourceLootPercent(int32_t buildingType)
{
    const plist::Elem dict = plist::getElem(configRoot("attack"), "resource_loot_percent");
    if (!ZYR_CHECK_TEXT(dict, "dict.isValid()"))
        return 0;
    const plist::Elem attr = plist::getElem(dict, Building::getTypeName(buildingType));
    if (!ZYR_CHECK_TEXT(attr, "attr.isValid()"))
        return 0;
    return plist::getInt(attr, 0);
}

void AttackInfo::clearRememberedStarPort()
{
    // The remembered index outlives the sessions, so without this call the port of one attack
    // influences the default of the next. Afterwards selectDefaultStarPort goes by capacity again.
    gRememberedStarPort = -1;
}

int32_t AttackInfo::getRememberedStarPort()
{
    return gRememberedStarPort;
}

int32_t AttackInfo::getTrophiesForStars(int32_t stars) const
{
    if (!ZYR_CHECK_TEXT(stars >= 0 && stars < 4, "star >= 0 && star < ARR_SZ(mTrophiesByStars)"))
        return 0;
    return mTrophiesByStars[stars];
}

int32_t AttackInfo::getWarPointsForStars(int32_t stars) const
{
    if (!ZYR_CHECK_TEXT(stars >= 0 && stars < 4, "star >= 0 && star < ARR_SZ(mWarPointsByStars)"))
        return 0;
    return mWarPointsByStars[stars];
}

// ---- Army queries ----

// The unit and the technology groups answer alike: a count, the first
// group of a type, a field of one group, each with its "absent" value.
namespace
{
// Tells an invalid army, -1, from an empty one, 0.
template <class Group>
int32_t groupCount(const std::vector<Group>* army)
{
    return army ? int32_t(army->size()) : -1;
}
// If a type occurs in several groups, for example at different levels, only the first is found. -1
// stands for both an invalid army and a type that is not in it.
template <class Group>
int32_t firstGroupOfType(const std::vector<Group>* army, int32_t type)
{
    if (!army)
        return -1;
    const auto it = std::find_if(army->begin(), army->end(), [type](const Group& g) { return g.type == type; });
    return it == army->end() ? -1 : int32_t(it - army->begin());
}
// The field is chosen by a pointer to member, so one function serves the level, count, spawned,
// killed and used queries of both group kinds.
template <class Group>
int32_t groupField(const Group* group, int32_t Group::*field, int32_t absent)
{
    return group ? group->*field : absent;
}
}  // namespace

int32_t AttackInfo::getNumUnitGroups(int32_t armyType) const
{
    return groupCount(armyOf(armyType));
}

int32_t AttackInfo::getUnitGroupType(int32_t armyType, int32_t group) const
{
    // For a type the absent value is numUnitTypes, one past the valid types, while level and
    // counts use -1. Callers must test for the right one.
    return groupField(groupOf(armyType, group), &UnitGroup::type, units::numUnitTypes);
}

int32_t AttackInfo::getUnitGroupByType(int32_t armyType, int32_t unitType) const
{
    return firstGroupOfType(armyOf(armyType), unitType);
}

int32_t AttackInfo::getUnitGroupLevel(int32_t armyType, int32_t group) const
{
    return groupField(groupOf(armyType, group), &UnitGroup::level, -1);
}

int32_t AttackInfo::getUnitGroupCount(int32_t armyType, int32_t group) const
{
    return groupField(groupOf(armyType, group), &UnitGroup::count, -1);
}

int32_t AttackInfo::getUnitGroupNumSpawned(int32_t armyType, int32_t group) const
{
    return groupField(groupOf(armyType, group), &UnitGroup::spawned, -1);
}

int32_t AttackInfo::getUnitGroupNumKilled(int32_t armyType, int32_t group) const
{
    return groupField(groupOf(armyType, group), &UnitGroup::killed, -1);
}

bool AttackInfo::isAnyUnitSpawned(int32_t armyType) const
{
    const std::vector<UnitGroup>* army = armyOf(armyType);
    return army && std::any_of(army->begin(), army->end(), [](const UnitGroup& g) { return g.spawned > 0; });
}

int32_t AttackInfo::sumUnitGroupsOfType(int32_t unitType, GroupField field, bool onlyAdditional) const
{
    // Counts come from the server and from scripts: two groups near the
    // int limit add up beyond it, so the sum is taken wide and held at the
    // limit.
    int64_t sum = 0;
    // Mercenaries are not part of the sum. With onlyAdditional the main army is left out too, so
    // reinforcements and daily units remain.
    for (int32_t army : {atMain, atReinforcements, atDaily})
    {
        if (army == atMain && onlyAdditional)
            continue;
        for (const UnitGroup& group : mArmies[army])
            if (group.type == unitType)
                sum += group.*field;
    }
    // Two groups of 2000000000 add up to 4000000000 and are returned as 2147483647 instead of
    // wrapping to a negative number.
    return int32_t(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t AttackInfo::getNumTechGroups(int32_t armyType) const
{
    return groupCount(techsOf(armyType));
}

int32_t AttackInfo::getTechGroupType(int32_t armyType, int32_t group) const
{
    return groupField(techGroupOf(armyType, group), &TechGroup::type, techs::numTechTypes);
}

int32_t AttackInfo::getTechGroupByType(int32_t armyType, int32_t techType) const
{
    return firstGroupOfType(techsOf(armyType), techType);
}

int32_t AttackInfo::getTechGroupLevel(int32_t armyType, int32_t group) const
{
    return groupField(techGroupOf(armyType, group), &TechGroup::level, -1);
}

int32_t AttackInfo::getTechGroupSize(int32_t armyType, int32_t group) const
{
    return groupField(techGroupOf(armyType, group), &TechGroup::count, -1);
}

int32_t AttackInfo::getTechGroupNumUsed(int32_t armyType, int32_t group) const
{
    return groupField(techGroupOf(armyType, group), &TechGroup::used, -1);
}

bool AttackInfo::isAnyTechUsed(int32_t armyType) const
{
    const std::vector<TechGroup>* army = techsOf(armyType);
    return army && std::any_of(army->begin(), army->end(), [](const TechGroup& g) { return g.used >= 1; });
}

bool AttackInfo::isAllTechsUsed(int32_t armyType) const
{
    // An army without technologies answers false. The empty test is needed because all_of is true
    // for an empty list.
    const std::vector<TechGroup>* army = techsOf(armyType);
    return army && !army->empty() &&
           std::all_of(army->begin(), army->end(), [](const TechGroup& g) { return g.used >= g.count; });
}

int32_t AttackInfo::getHeroLevelByType(int32_t type) const
{
    const Hero* hero = mHeroes.getHeroByType(type);
    return hero ? hero->getLevel() : -1;
}

int32_t AttackInfo::getHeroGradeByType(int32_t type) const
{
    const Hero* hero = mHeroes.getHeroByType(type);
    return hero ? hero->getGrade() : -1;
}

int32_t AttackInfo::getAvailableHeroesSizeByType(int32_t type) const
{
    if (!ZYR_CHECK_TEXT(type >= 0 && type < heroes::numTypes, "type < Hero::numTypes"))
        return 0;
    return mAvailableHeroes[type];
}

const AttackInfo::HeroTypeCount& AttackInfo::getHeroTypeCount(int32_t type) const
{
    // Static, so that the returned reference stays valid after an invalid type.
    static const HeroTypeCount kNone;
    if (!ZYR_CHECK_TEXT(type >= 0 && type < heroes::numTypes, "type < Hero::numTypes"))
        return kNone;
    return mHeroTypes[uint32_t(type)];
}

const AttackInfo::SpawnedUnit* AttackInfo::getSpawnedUnit(int32_t uid) const
{
    // A script's id may be anywhere in the int range: the difference is
    // taken wide.
    const int64_t index = int64_t(uid) - mBaseObjectIdOffset;
    // The offset is -1 until startBattle sets it. With an offset of 10000 the id 10003 means
    // record 3. Unlike recordOf this lookup answers null without a report, so it suits ids that
    // may be unknown.
    if (mBaseObjectIdOffset == -1 || index < 0 || index >= int64_t(mSpawnedUnits.size()))
        return nullptr;
    return &mSpawnedUnits[size_t(index)];
}

int32_t AttackInfo::getSpawnedUnitArmyType(int32_t uid) const
{
    const SpawnedUnit* unit = getSpawnedUnit(uid);
    // An unknown id gives 0, the same answer as for a unit of army type 0, so this call cannot be
    // used to test whether a unit exists.
    return unit ? unit->armyType : 0;
}

int32_t AttackInfo::getAliveBuildingsCount(int32_t buildingType) const
{
    const std::vector<Building*>* list = mStarBase->getBuildingsOfType(buildingType);
    if (!list)
        return 0;
    // Health is a floating-point value, so a remainder of up to 0.001 left by rounding counts as
    // destroyed.
    return int32_t(std::count_if(list->begin(), list->end(), [](const Building* b) { return b->getHealth() > 0.001; }));
}

// The lookup for ids that must exist: a call before the battle or an id without a record is
// reported. The pointer holds until the next record is added.
AttackInfo::SpawnedUnit* AttackInfo::recordOf(int32_t uid)
{
    if (!ZYR_CHECK_TEXT(mBaseObjectIdOffset != -1, "mBaseObjectIdOffset != -1"))
        return nullptr;
    const int64_t unitIndex = int64_t(uid) - mBaseObjectIdOffset;
    if (!ZYR_CHECK_TEXT(unitIndex >= 0 && uint64_t(unitIndex) < mSpawnedUnits.size(),
                        "(uint)unitIndex < mSpawnedUnits.size()"))
        return nullptr;
    return &mSpawnedUnits[uint32_t(unitIndex)];
}

// ---- Flow ----

bool AttackInfo::setStatus(int32_t status)
{
    if (!ZYR_CHECK_TEXT(status >= 0 && status < numStatuses, "status < numStatuses"))
        return false;
    // Setting the same status again fires no event and returns false, so listeners hear of real
    // changes only.
    if (status == mStatus)
        return false;
    mStatus = Status(status);
    event::fireEvent(EVENT_ATTACK_STATUS, nullptr);
    // Called after mStatus has changed, so that the base works from the new status when it sets
    // the device's background mode.
    mStarBase->setCurrentDeviceBGMode();
    return true;
}

void AttackInfo::setTimer(float seconds)
{
    const float shown = std::max(seconds, 0.0f);
    mLog.logBattleTimer(shown);
    // Compares whole seconds, so the handler is not called on every frame: 30.2 to 29.9 is a
    // change, 29.9 to 29.5 is not. The log gets every value. Log and handler see at least 0, while
    // mTimer itself keeps a negative value.
    const bool secondChanged = int32_t(mTimer) != int32_t(seconds);
    mTimer = seconds;
    if (secondChanged && mStarBase->getEventHandler())
        mStarBase->getEventHandler()->onBattleTimerSecondsChanged(shown);
}

bool AttackInfo::startPreview()
{
    if (!ZYR_CHECK_TEXT(mStatus == sInited, "mStatus == sInited"))
        return false;
    // The lootable amounts are brought up to date before the status change announces the preview.
    for (int32_t type = 0; type < buildings::numBuildingTypes; ++type)
        for (Building* building : *mStarBase->getBuildingsOfType(type))
            building->updateLootableResources();
    setStatus(sPreview);
    // Once these seconds have passed, update calls goToBattle by itself, except in the corporate
    // war and massacre previews.
    setTimer(float(configSeconds("attack", "preview_time")));
    return true;
}

bool AttackInfo::goToBattle()
{
    if (!ZYR_CHECK_TEXT(mStatus == sPreview, "mStatus == sPreview"))
        return false;
    setStatus(sGoingToBattle);
    // A replay needs neither a server nor a loading scene and starts at once. A live attack waits
    // for two things, the loaded scene and the start's confirmation, and tryStartBattle runs when
    // both have arrived.
    if (mStarBase->getMode() == StarBase::modeReplay)
        return startBattle();
    if (mStarBase->getMode() != StarBase::modeAttack)
        return true;
    // Both flags are cleared first, so that nothing left from an earlier attempt can start this
    // battle. The listener is registered before the handler is told to load, so a loading that
    // ends during that call is not missed.
    mStartAnswered = mSceneReady = false;
    listen(EVENT_LOADING_ENDED);
    if (mStarBase->getEventHandler())
        mStarBase->getEventHandler()->onLoadingAttackStart();
    return true;
}

void AttackInfo::onSceneReady(bool loaded)
{
    stopListening(EVENT_LOADING_ENDED);
    mSceneReady = loaded;
    if (!loaded)
        return;  // the scripts decide what follows
    // Without a selected port the value wraps to the largest unsigned number and reaches the
    // request as -1.
    const uint32_t starPort =
        mSelectedStarPortIndex >= 0 ? mStarports[uint32_t(mSelectedStarPortIndex)].uid : uint32_t(-1);
    // A defense game asks no server. It sets the answer flag itself, because it does not listen
    // for the confirmation event it fires for others. The caller's second tryStartBattle then
    // finds both flags cleared and does nothing.
    if (mDefenseMode)
    {
        mStartAnswered = true;
        event::fireEvent(EVENT_BATTLE_START_CONFIRMED, nullptr);
        tryStartBattle();
        return;
    }
    // The listener is registered before the request, so even an immediate answer is caught. If the
    // request cannot be made, it is removed again and the network error is announced while the
    // status stays sGoingToBattle.
    listen(EVENT_BATTLE_START_CONFIRMED);
    if (!profile::requestAttackStart(int32_t(starPort)))
    {
        stopListening(EVENT_BATTLE_START_CONFIRMED);
        event::fireEvent(EVENT_GAME_NETWORK_ERROR, nullptr);
    }
}

void AttackInfo::tryStartBattle()
{
    if (!mStartAnswered || !mSceneReady)
        return;
    // Cleared before the start, so that a further call does not start the battle a second time.
    mStartAnswered = mSceneReady = false;
    startBattle();
}

void AttackInfo::onEvent(unsigned char id, void* data)
{
    switch (id)
    {
    case EVENT_LOADING_ENDED:
        // The loader's data is 0 when the run finished, 1 when it was cancelled.
        onSceneReady(data == nullptr);
        tryStartBattle();
        break;
    case EVENT_BATTLE_START_CONFIRMED:
        // One answer is enough. Removing the listener first keeps a later confirmation from
        // setting the flag again.
        stopListening(EVENT_BATTLE_START_CONFIRMED);
        mStartAnswered = true;
        tryStartBattle();
        break;
    case EVENT_MATCH_ANSWERED:
    {
        stopListening(EVENT_MATCH_ANSWERED);
        if (!ZYR_CHECK_TEXT(mStatus == sFinishing, "mStatus == sFinishing"))
            return;
        const auto* response = static_cast<const GSProtocol::Response*>(data);
        game_logic::pvp_match::PVPMatch match;
        // An answer without a readable match is only logged. The session becomes finished either
        // way, so that whoever waits for the result is not held up for good.
        if (response && response->data && response->dataSize > 0 &&
            match.ParseFromArray(response->data, int(response->dataSize)))
        {
            if (!mMatchLog.load(match))
                ZYR_LOG_WARNING("The attack finish answer's match did not load whole\n");
            mAdsHelper->loadLastVideos(match);
        }
        else
        {
            ZYR_LOG_WARNING("The attack finish answer carries no match\n");
        }
        setStatus(sFinished);
        break;
    }
    default:
        break;
    }
}

bool AttackInfo::startBattle()
{
    if (!ZYR_CHECK_TEXT(mStatus == sGoingToBattle, "mStatus == sGoingToBattle"))
        return false;
    // From here on unit ids are valid. The first record gets this id, the second the next one, and
    // so on.
    mBaseObjectIdOffset = kFirstBattleObjectId;
    // Walls are left out, as they are when destroyed buildings are counted. Both sides of the
    // percentage must follow the same rule, or it could not reach 100 correctly.
    for (int32_t type = 0; type < buildings::numBuildingTypes; ++type)
        for (const Building* building : *mStarBase->getBuildingsOfType(type))
            if (!building->isWall())
                ++mAllBuildings;
    // Without the timer flag update returns at once, and a defense game would not count down.
    if (mDefenseMode)
        mTimerEnabled = true;
    if (mStarBase->getMode() == StarBase::modeAttack && mStarBase->getEventHandler())
    {
        // The end of loading is reported unless the attack runs without a timer and is neither a
        // revenge nor one of the tutorials named here.
        const bool timerless = !mDefenseMode && !mTimerEnabled &&
                               !(profile::isRevengeRequest() || leagueRoundInTutorial() || mHeroes.isTutorial());
        if (!timerless)
            mStarBase->getEventHandler()->onLoadingAttackFinish();
    }
    // The server's bounds come first: 1000 and 1180 give 180 seconds. If they are missing or not
    // in order, a defense game takes its remaining time and any other battle the configured
    // length.
    float seconds = 0;
    if (mBattleTimeBounds[0] >= 1 && mBattleTimeBounds[1] > mBattleTimeBounds[0])
        seconds = float(mBattleTimeBounds[1] - mBattleTimeBounds[0]);
    else if (mDefenseMode)
        seconds = float(mStarBase->getDefenseInfo().getBattleRemainedTime());
    else
        seconds = float(battleTimeSeconds());
    setTimer(seconds);
    if (mStarBase->getMode() == StarBase::modeReplay)
    {
        // The log gets the length just set and then dictates the timer itself, so that the display
        // follows the recording. If playback cannot start, the status stays sGoingToBattle.
        if (!mLog.startPlaying(int32_t(mTimer)))
            return false;
        setTimer(mLog.getRemainingTime());
    }
    else if (!mDefenseMode && (mTimerEnabled || mHeroes.isTutorial()))
    {
        // Comes after the timer is set, because the recording takes its length from it. Defense
        // games are not recorded, nor are attacks without a timer unless they belong to the hero
        // tutorial.
        mLog.startRecording(int32_t(mTimer));
    }
    setStatus(sBattle);
    return true;
}

void AttackInfo::update(float dt)
{
    // With the timer off nothing runs here, and the cooldowns of the star ports stand still as
    // well.
    if (!mTimerEnabled)
        return;
    if (mStatus == sBattle)
    {
        const bool replay = mStarBase->getMode() == StarBase::modeReplay;
        // A replay takes the time from its log and not from the frame time, so the timer cannot
        // drift away from the played events.
        setTimer(replay ? mLog.getRemainingTime() : mTimer - dt);
        // The revenge tutorial's battle outlasts its timer, as the league round's does.
        if (mTimer <= 0 && !Revenge::isTutorial() && !leagueRoundInTutorial())
        {
            // Puts the timer at exactly 0 before finishing, so that the battle time comes out as
            // the full length. A replay is only held at 0 and not finished from here.
            setTimer(0);
            if (!replay)
                finishBattle("time_out");
        }
    }
    else if (mStatus == sPreview)
    {
        setTimer(mTimer - dt);
        // In these two previews the timer may go below zero without starting the battle. The
        // display still shows 0, because setTimer holds the shown value there.
        if (mTimer <= 0 && !CorporateWars::isWarAttackPreview() && !BaseMassacre::isMassacreAttackPreview())
        {
            setTimer(0);
            goToBattle();
        }
    }
    // Runs in every status, not just in the battle, so a port's cooldown goes on during the
    // preview.
    for (StarPort& port : mStarports)
        if (port.cooldown > 0.001f)
            port.cooldown = std::max(port.cooldown - dt, 0.0f);
}

int32_t AttackInfo::getBattleTime() const
{
    // After the finish the stored value counts, because finishBattle sets the timer to 0 and the
    // calculation below would then give the full length.
    if (mBattleTimeAtFinish > 0)
        return mBattleTimeAtFinish;
    const int32_t t = int32_t(mTimer);
    if (mDefenseMode)
    {
        const int32_t w = int32_t(mStarBase->getDefenseInfo().getBattleDuration());
        // With a duration of 60 and 45 seconds left, 15 have been fought, and a negative timer
        // gives 60. If more time is left than the duration, the result is 0 for a normal duration.
        return w >= t ? w - std::max(t, 0) : std::min(w, 0);
    }
    const int32_t b = battleTimeSeconds();
    // A length of 180 with 50 seconds left gives 130. The bounds keep an overrun timer from
    // exceeding the length and a timer above the length from giving a negative time.
    return std::clamp(b - t, 0, std::max(b, 0));
}

bool AttackInfo::finishBattle(const char* reason)
{
    // Any status but the battle gives false, so a second finish, for example by time after one by
    // the player, has no effect.
    if (mStatus != sBattle)
        return false;
    if (mLog.getMode() == AttackLog::modePlayer)
        mLog.stopPlaying();
    else if (mLog.getStatus() == AttackLog::sRecording)
        mLog.stopRecording();
    // Must be taken before the timer is set to 0 below, or every battle would seem to have lasted
    // its full time.
    mBattleTimeAtFinish = getBattleTime();
    setStatus(sFinishing);
    setTimer(0);
    // Neither kind has a result to send, so the finishing status is passed through at once and the
    // game speed goes back to normal.
    if (mStarBase->getMode() == StarBase::modeReplay || mDefenseMode)
    {
        setStatus(sFinished);
        game::setGameSpeed(1);
        return true;
    }
    // Both texts come from the scripts and are empty if a script fails, which does not hold up the
    // finish.
    const std::string stats = scriptText("getBattleAnalyticsString");
    const std::string savedUnits = scriptText("getBattleAliveUnitsString");
    // Registered before the request for the same reason as at the start. On success the status
    // stays sFinishing until the answer arrives, and only then becomes sFinished.
    listen(EVENT_MATCH_ANSWERED);
    if (!profile::requestAttackFinish(mFinishFlag != 0, stats.c_str(), savedUnits.c_str(), reason ? reason : "",
                                      mBattleTimeAtFinish))
    {
        stopListening(EVENT_MATCH_ANSWERED);
        return false;
    }
    return true;
}

// ---- Battle events ----

bool AttackInfo::allMercenariesSpawned() const
{
    // Also true for an empty army. The caller asks right after a spawn, so there is at least one
    // group then.
    return std::all_of(mArmies[atMercenaries].begin(), mArmies[atMercenaries].end(),
                       [](const UnitGroup& g) { return g.spawned >= g.count; });
}

bool AttackInfo::spawnUnit(int32_t armyType, int32_t group, const Vec2& position, bool isClone)
{
    if (mStatus != sBattle)
        return false;
    std::vector<UnitGroup>* army = armyOf(armyType);
    UnitGroup* ug = army && ZYR_CHECK_TEXT(uint32_t(group) < army->size(), "(uint)group < groups.size()")
                        ? &(*army)[uint32_t(group)]
                        : nullptr;
    // A clone is not part of the supply, so the group is enlarged by one for it: 5 of 5 spawned
    // becomes 6 of 6. If the spawn is refused after all, the enlargement is taken back.
    if (ug && isClone)
        ++ug->count;
    if (!ZYR_CHECK_TEXT(ug && ug->spawned < ug->count, "ug && ug->spawned < ug->count"))
    {
        if (ug && isClone)
            --ug->count;
        return false;
    }
    SpawnedUnit unit;
    unit.group = group;
    unit.armyType = armyType;
    unit.maxHitPoints = unit.hitPoints = float(units::getUnitHealth(ug->type, ug->level));
    // The new unit's id follows from its place in the list. One record must be added for each
    // object created, in the same order, or all later ids point to the wrong unit.
    mSpawnedUnits.push_back(unit);
    ++ug->spawned;
    if (!isClone)
    {
        // A free spawn comes from reversibilityUnit, which gave a unit back to its group. The
        // server was told of that unit when it first spawned, so it is not told again.
        if (ug->freeSpawns > 0)
            --ug->freeSpawns;
        else if (!mDefenseMode)
            switch (armyType)
            {
            case atMain:
                protocol::sendAttackAction(protocol::aaUnitSpawn, {{"type", int32_t(ug->type + 1)}});
                break;
            case atReinforcements:
            case atDaily:
                protocol::sendAttackAction(protocol::aaAdditionalUnitsSpawn, {{"units_type", int32_t(ug->type + 1)}});
                break;
            case atMercenaries:
                // Mercenaries are reported once as a whole. The spawned count was raised above, so
                // the check already includes this unit and succeeds with the last one.
                if (allMercenariesSpawned())
                    protocol::sendAttackAction(protocol::aaMercSpawn);
                break;
            default:
                break;
            }
    }
    if (mStarBaseIsAttack)
        mLog.logSpawnUnit(armyType, group, position, isClone);
    return true;
}

bool AttackInfo::hitUnit(int32_t uid, float percent)
{
    if (mStatus != sBattle)
        return false;
    SpawnedUnit* unit = recordOf(uid);
    // A fallen unit takes no more hits, which keeps the log free of them and makes sure that a
    // death is counted once.
    if (!unit || unit->hitPoints <= 0)
        return false;
    if (mStarBaseIsAttack)
        mLog.logHitUnit(uid, percent);
    // The percentage is damage measured against the full health: 25 on a unit of 200 takes 50,
    // whatever it has left.
    unit->hitPoints -= percent * 0.01f * unit->maxHitPoints;
    // Repeated subtraction leaves small rounding remainders, so anything up to 0.001 counts as
    // dead and is set to exactly 0.
    if (unit->hitPoints <= 0.001f)
    {
        unit->hitPoints = 0;
        UnitGroup* ug = nullptr;
        // Heroes have no unit group and are counted by type in hitHero. The index is checked
        // because a tutorial may have cleared the group's list in the meantime.
        if (!unit->isHero && unit->armyType >= 0 && unit->armyType < numArmyTypes &&
            uint32_t(unit->group) < mArmies[unit->armyType].size())
            ug = &mArmies[unit->armyType][uint32_t(unit->group)];
        if (ZYR_CHECK_TEXT(ug && ug->killed < ug->count, "ug && ug->killed < ug->count"))
            ++ug->killed;
    }
    return true;
}

bool AttackInfo::respawnUnit(int32_t uid)
{
    if (mStatus != sBattle)
        return false;
    SpawnedUnit* unit = recordOf(uid);
    if (!unit)
        return false;
    // Brings the unit back to full health under its old id. The killed count of its group is not
    // lowered, and a defending hero's record is left as it is.
    if (!(unit->isHero && unit->isDefender))
        unit->hitPoints = unit->maxHitPoints;
    if (mStarBaseIsAttack)
        mLog.logRespawnUnit(uid);
    return true;
}

// The body shared by events that change nothing here and are only recorded. It expects a parameter
// named uid, returns from the calling method on every path and leaves the last semicolon to the
// caller. An unknown id gives false before anything is logged.
#define QOR_RECORDED_UNIT_EVENT(call)                                                                                  \
    if (mStatus != sBattle || !recordOf(uid))                                                                          \
        return false;                                                                                                  \
    if (mStarBaseIsAttack)                                                                                             \
        call;                                                                                                          \
    return true

bool AttackInfo::anabiosisUnit(int32_t uid)
{
    QOR_RECORDED_UNIT_EVENT(mLog.logAnabiosisUnit(uid));
}

bool AttackInfo::durabilityUnit(int32_t uid, bool value)
{
    QOR_RECORDED_UNIT_EVENT(mLog.logDurabilityUnit(uid, value));
}

bool AttackInfo::absorbDamageUnit(int32_t uid)
{
    QOR_RECORDED_UNIT_EVENT(mLog.logAbsorbDamageUnit(uid));
}

bool AttackInfo::reactivityUnit(int32_t uid, float value)
{
    QOR_RECORDED_UNIT_EVENT(mLog.logReactivityUnit(uid, value));
}

bool AttackInfo::unitAttack(int32_t uid)
{
    QOR_RECORDED_UNIT_EVENT(mLog.logUnitAttack(uid));
}

bool AttackInfo::unitStartBerserkEffect(int32_t uid)
{
    QOR_RECORDED_UNIT_EVENT(mLog.logUnitStartBerserkEffect(uid));
}

bool AttackInfo::unitMove(int32_t uid, const Vec2& position, const Vec2* path, int32_t pathLength, float speed)
{
    // A path of length 0 may come without an array, but a positive length needs one, since the log
    // is handed the pointer.
    if (pathLength < 0 || (pathLength > 0 && !path))
        return false;
    QOR_RECORDED_UNIT_EVENT(mLog.logUnitMove(uid, position, path, pathLength, speed));
}

#undef QOR_RECORDED_UNIT_EVENT

bool AttackInfo::reversibilityUnit(int32_t uid)
{
    if (mStatus != sBattle)
        return false;
    SpawnedUnit* unit = recordOf(uid);
    if (!unit)
        return false;
    if (!unit->isHero && unit->armyType >= 0 && unit->armyType < numArmyTypes &&
        uint32_t(unit->group) < mArmies[unit->armyType].size())
    {
        UnitGroup& ug = mArmies[unit->armyType][uint32_t(unit->group)];
        // The unit may be spawned once more: the larger count permits it, and the free spawn keeps
        // it from being sent to the server a second time. The record of the old unit stays, so the
        // ids after it do not shift.
        ++ug.count;
        ++ug.freeSpawns;
    }
    if (mStarBaseIsAttack && !mDefenseMode)
        mLog.logReversibilityUnit(uid);
    return true;
}

bool AttackInfo::unitTarget(int32_t uid, int32_t targetKind, int32_t targetUid)
{
    if (mStatus != sBattle)
        return false;
    // Here and in the similar calls below the id is not looked up. In an attack the log's own
    // answer is returned, and where nothing is recorded the result is true.
    return !mStarBaseIsAttack || mLog.logUnitTarget(uid, targetKind, targetUid);
}

bool AttackInfo::unitTargetCrit(int32_t uid)
{
    if (mStatus != sBattle)
        return false;
    return !mStarBaseIsAttack || mLog.logUnitTargetCrit(uid);
}

bool AttackInfo::unitStartQuantumEffect(int32_t uid)
{
    if (mStatus != sBattle)
        return false;
    return !mStarBaseIsAttack || mLog.logUnitStartQuantumEffect(uid);
}

bool AttackInfo::unitReflectDamage(int32_t uid, int32_t value)
{
    if (mStatus != sBattle)
        return false;
    return !mStarBaseIsAttack || mLog.logUnitReflectDamage(uid, value);
}

bool AttackInfo::setUnitShield(int32_t uid, bool value)
{
    if (mStatus != sBattle)
        return false;
    return !mStarBaseIsAttack || mLog.logSetUnitShield(uid, value);
}

bool AttackInfo::towerTarget(const Building* tower, int32_t targetUid, bool targetIsUnit)
{
    if (mStatus != sBattle || !ZYR_CHECK_TEXT(tower, "tower"))
        return false;
    // The log stores the tower's uid and not the pointer, so that a replay can find the building
    // on its own base.
    return !mStarBaseIsAttack || mLog.logTowerTarget(int32_t(tower->getUID()), targetUid, targetIsUnit);
}

bool AttackInfo::towerResetTarget(const Building* tower)
{
    if (mStatus != sBattle || !ZYR_CHECK_TEXT(tower, "tower"))
        return false;
    return !mStarBaseIsAttack || mLog.logTowerResetTarget(int32_t(tower->getUID()));
}

bool AttackInfo::durabilityTower(int32_t towerUid, bool value)
{
    if (mStatus != sBattle)
        return false;
    return !mStarBaseIsAttack || mLog.logDurabilityTower(towerUid, value);
}

bool AttackInfo::towerReflectDamage(int32_t towerUid, int32_t value)
{
    if (mStatus != sBattle)
        return false;
    return !mStarBaseIsAttack || mLog.logTowerReflectDamage(towerUid, value);
}

bool AttackInfo::towerTargetCrit(int32_t towerUid, int32_t value)
{
    if (mStatus != sBattle)
        return false;
    return !mStarBaseIsAttack || mLog.logTowerTargetCrit(towerUid, value);
}

bool AttackInfo::towerStartQuantumEffect(int32_t towerUid)
{
    if (mStatus != sBattle)
        return false;
    return !mStarBaseIsAttack || mLog.logTowerStartQuantumEffect(towerUid);
}

bool AttackInfo::towerStartBerserkEffect(int32_t towerUid)
{
    // This call, heroAbility and hitBuilding do not test the battle status themselves. In an
    // attack the result is whatever the log answers.
    return !mStarBaseIsAttack || mLog.logTowerStartBerserkEffect(towerUid);
}

bool AttackInfo::heroAbility(int32_t heroUid, int32_t ability, float a, float b, float c)
{
    return !mStarBaseIsAttack || mLog.logHeroAbility(heroUid, ability, a, b, c);
}

bool AttackInfo::hitBuilding(int32_t buildingUid, int32_t percent)
{
    // Records the hit for the replay and nothing more. Damage and destruction are counted
    // separately in buildingHit.
    return !mStarBaseIsAttack || mLog.logHitBuilding(buildingUid, percent);
}

bool AttackInfo::techFinish(int32_t techUid)
{
    if (mStatus != sBattle)
        return false;
    return !mStarBaseIsAttack || mLog.logTechFinish(techUid);
}

bool AttackInfo::techAction(int32_t kind, int32_t uid, bool value)
{
    if (mStatus != sBattle)
        return false;
    return !mStarBaseIsAttack || mLog.logTechAction(kind, uid, value);
}

bool AttackInfo::techUpdateBuff(int32_t kind, int32_t a, int32_t b, int32_t c)
{
    if (mStatus != sBattle)
        return false;
    return !mStarBaseIsAttack || mLog.logTechUpdateBuff(kind, a, b, c);
}

bool AttackInfo::heroGoToHeroPad(int32_t uid)
{
    if (mStatus != sBattle)
        return false;
    return !mStarBaseIsAttack || mLog.logHeroGoToHeroPad(uid);
}

bool AttackInfo::healEffect(int32_t uid)
{
    if (mStatus != sBattle)
        return false;
    return !mStarBaseIsAttack || mLog.logHealEffect(uid);
}

bool AttackInfo::techUse(int32_t armyType, int32_t group, const Vec2& position)
{
    if (mStatus != sBattle || mDefenseMode)
        return false;
    const TechGroup* found = techGroupOf(armyType, group);
    // Each group has a fixed number of uses, and a call beyond it is reported and changes nothing.
    if (!found || found->used >= found->count)
    {
        ZYR_REPORT("!\"Fail to use tech in battle!\"");
        return false;
    }
    TechGroup& tg = mTechs[armyType][uint32_t(group)];
    ++tg.used;
    // Uses from the other armies are counted in their group but neither sent nor recorded.
    if (armyType == atMain)
    {
        protocol::sendAttackAction(protocol::aaTechnologySpawn, {{"technology_type", int32_t(tg.type + 1)}});
        if (mStarBaseIsAttack)
            mLog.logTechUse(armyType, group, position);
    }
    return true;
}

bool AttackInfo::canSpawnHero(int32_t type) const
{
    if (!ZYR_CHECK_TEXT(type >= 0 && type < heroes::numTypes, "type < Hero::numTypes"))
        return false;
    if (mStarBaseIsAttack && !mDefenseMode)
    {
        // Without the key no hero may join an attack.
        const plist::Elem limitElem = plist::getElem(configRoot("heroes"), "max_heroes_in_battle");
        // A missing key gives a limit of -1, which any number of living heroes reaches, so every
        // spawn is refused. The limit concerns heroes alive at the moment: with a limit of 2, the
        // fall of one of two makes room for another.
        const int32_t limit = limitElem ? plist::getInt(limitElem, 10) : -1;
        int32_t alive = 0;
        for (const HeroTypeCount& count : mHeroTypes)
            alive += count.alive;
        if (alive >= limit)
            return false;
    }
    return mAvailableHeroes[type] > 0;
}

bool AttackInfo::spawnHero(int32_t type, const Vec2& position)
{
    if (mStatus != sBattle)
        return false;
    // In defense mode the supply is refilled when a type has run out, so the check that follows
    // does not fail for lack of heroes.
    if (mDefenseMode && type >= 0 && type < heroes::numTypes && mAvailableHeroes[type] <= 0 && mHeroes.addHero(type))
        ++mAvailableHeroes[type];
    if (!canSpawnHero(type))
        return false;
    Hero* hero = mHeroes.getHeroForSpawn(type);
    if (!hero)
    {
        ZYR_REPORT("!\"There is no hero to spawn!\"");
        return false;
    }
    // A hero created during the battle is recorded in the log but not sent to the server. The hero
    // tutorial is treated the same way.
    const bool local = hero->isCreatedInBattle();
    if (isAttackNotDefense())
    {
        if (!mHeroes.isTutorial() && !local)
            protocol::sendAttackAction(protocol::aaHeroClonesSpawn, {{"hero_type", int32_t(type + 1)},
                                                                     {"clone_uid", uint32_t(hero->getCloneUID())}});
        mLog.logSpawnHero(type, position);
    }
    // The hero moves from the available to the living ones. The living count is what canSpawnHero
    // compares with the limit, and hitHero lowers it when the hero falls.
    --mAvailableHeroes[type];
    hero->setInBattle(true);
    ++mHeroTypes[uint32_t(type)].alive;
    SpawnedUnit unit;
    // Marks the record as a hero, so that hitUnit and reversibilityUnit do not touch a unit group
    // on its behalf.
    unit.isHero = true;
    unit.maxHitPoints = unit.hitPoints = float(Hero::getHeroHealth(type, hero->getLevel(), hero->getGrade()));
    unit.cloneUID = hero->getCloneUID();
    unit.isLocalHero = local;
    mSpawnedUnits.push_back(unit);
    return true;
}

bool AttackInfo::restoreHero(int32_t type)
{
    if (mStatus != sBattle)
        return false;
    // Adds one more available hero of the type without placing it on the map, for which spawnHero
    // is still needed.
    if (type >= 0 && type < heroes::numTypes && mHeroes.addHero(type))
        ++mAvailableHeroes[type];
    if (isAttackNotDefense())
        mLog.logRestoreHero(type);
    return true;
}

// Unlike in hitUnit the percentage is the health that is left and not the damage, so 0 means the
// hero has fallen.
bool AttackInfo::hitHero(int32_t type, int32_t uid, int32_t healthPercent)
{
    if (mStatus != sBattle)
        return false;
    SpawnedUnit* sup = recordOf(uid);
    // Defending heroes take a path of their own: the record's hit points are not changed, and the
    // server hears of the damage only in a revenge attack outside the tutorial and the defense
    // mode.
    if (sup && sup->isHero && sup->isDefender)
    {
        if (mStarBaseIsAttack)
            mLog.logHitHero(uid, healthPercent);
        // A fallen defender lets the next one out of the pads.
        if (healthPercent < 1)
            HeroSpawnUpdateLogic::onDefenderKilled();
        if (profile::isRevengeRequest() && !mHeroes.isTutorial() && !mDefenseMode)
        {
            if (sup->cloneUID == 1)
                ZYR_REPORT("cloneHeroUID >= 2");
            else if (sup->cloneUID >= 2)
                protocol::sendAttackAction(protocol::aaDefenseHeroDamage, {{"hero_type", int32_t(type + 1)},
                                                                           {"hero_health_percent", healthPercent},
                                                                           {"clone_uid", uint32_t(sup->cloneUID)}});
            else
                protocol::sendAttackAction(protocol::aaDefenseHeroDamage,
                                           {{"hero_type", int32_t(type + 1)}, {"hero_health_percent", healthPercent}});
        }
        return true;
    }
    if (!ZYR_CHECK_TEXT(sup, "sup") ||
        !ZYR_CHECK_TEXT(sup->isHero && !sup->isDefender, "sup->isHero && !sup->isDefender"))
        return false;
    // A hero already down is ignored, so the living and killed counts below change once per fall.
    if (sup->hitPoints <= 0)
        return false;
    if (mStarBaseIsAttack)
        mLog.logHitHero(uid, healthPercent);
    if (!mHeroes.isTutorial() && !mDefenseMode && !sup->isLocalHero)
    {
        // Clone numbers sent to the server begin at 2. The value 1 is reported and not sent, and a
        // lower one is sent without the clone field.
        if (sup->cloneUID == 1)
            ZYR_REPORT("cloneHeroUID >= 2");
        else if (sup->cloneUID >= 2)
            protocol::sendAttackAction(protocol::aaHeroDamage, {{"hero_type", int32_t(type + 1)},
                                                                {"hero_health_percent", healthPercent},
                                                                {"clone_uid", uint32_t(sup->cloneUID)}});
        else
            protocol::sendAttackAction(protocol::aaHeroDamage,
                                       {{"hero_type", int32_t(type + 1)}, {"hero_health_percent", healthPercent}});
    }
    // Sets the health directly: 40 on a hero of 500 leaves 200, however much it had before.
    sup->hitPoints = float(healthPercent) * 0.01f * sup->maxHitPoints;
    if (sup->hitPoints <= 0.001f)
    {
        sup->hitPoints = 0;
        if (type >= 0 && type < heroes::numTypes)
        {
            --mHeroTypes[uint32_t(type)].alive;
            ++mHeroTypes[uint32_t(type)].killed;
        }
    }
    return true;
}

bool AttackInfo::onDefenderStartBattle(int32_t type, int32_t uid)
{
    // The id must be the next free one. With an offset of 10000 and three records it has to be
    // 10003, otherwise the record added below would belong to another id.
    if (mBaseObjectIdOffset == -1 || uid != mBaseObjectIdOffset + int32_t(mSpawnedUnits.size()))
    {
        ZYR_REPORT("!\"Defender UID is not in a valid position!\"");
        return false;
    }
    // Defenders come from the base's own inventory. mHeroes holds the attacker's heroes and would
    // give the wrong level and grade.
    const Hero* hero = mStarBase->getHeroesInventory().getHeroByType(type);
    if (!hero)
    {
        ZYR_REPORT("!\"Hero is invalid!\"");
        return false;
    }
    SpawnedUnit unit;
    unit.isHero = unit.isDefender = true;
    unit.maxHitPoints = unit.hitPoints = float(Hero::getHeroHealth(type, hero->getLevel(), hero->getGrade()));
    unit.cloneUID = hero->getCloneUID();
    mSpawnedUnits.push_back(unit);
    return true;
}

bool AttackInfo::defenderSpawn(const Vec2&, int32_t heroType, int32_t level, int32_t grade, int32_t cloneUID)
{
    if (mStatus != sBattle)
        return false;
    if (mStarBaseIsAttack)
        mLog.logDefenderSpawn(heroType);
    // Level and grade come from the caller here, and no id is compared. The caller has to create
    // the object that takes the next id.
    SpawnedUnit unit;
    unit.isHero = unit.isDefender = true;
    unit.maxHitPoints = unit.hitPoints = float(Hero::getHeroHealth(heroType, level, grade));
    unit.cloneUID = cloneUID;
    mSpawnedUnits.push_back(unit);
    return true;
}

// ---- Destruction and loot ----

int32_t AttackInfo::getDestroyedPercent() const
{
    // Guards the division before the buildings are counted or on a base of walls alone. The result
    // is cut and not rounded: 1 of 3 gives 33, and 2 of 3 gives 66.
    if (mAllBuildings < 1)
        return 0;
    return std::clamp(int32_t(float(mDestroyedBuildings) * 100.0f / float(mAllBuildings)), 0, 100);
}

bool AttackInfo::buildingHit(Building* building, float damage)
{
    if (mStatus != sBattle)
        return false;
    if (!ZYR_CHECK_TEXT(building, "building"))
        return false;
    if (!mDefenseMode)
        protocol::addBuildingHit(int32_t(building->getUID()), double(damage));
    // Reads the health after the damage, so the caller must have lowered it already. Every call
    // that finds the building at 0 counts it as destroyed, so one that has fallen must not be
    // passed in again.
    if (building->getHealth() <= 0 && !building->isWall())
    {
        const int32_t before = getDestroyedPercent();
        const bool hqBefore = mHQDestroyed;
        ++mDestroyedBuildings;
        const int32_t type = building->getBuildingType();
        if (type == buildings::btHeadquarters || type == buildings::btSpaceHeadquarters)
            mHQDestroyed = true;
        const int32_t after = getDestroyedPercent();
        // Progress is sent only when the whole percentage or the headquarters' state changes. On a
        // base of 250 buildings the first loss is 0.4 percent, still 0, and sends nothing unless
        // it is the headquarters.
        if (!mDefenseMode && (after != before || mHQDestroyed != hqBefore))
        {
            ZYR_LOG_INFO("newPercentDestroyed = %d, hq_destroyed = %d\n", after, int32_t(mHQDestroyed));
            protocol::sendAttackAction(protocol::aaAttackProgress,
                                       {{"total_destroyed_persent", after}, {"hq_destroyed", int32_t(mHQDestroyed)}});
        }
    }
    return true;
}

// For buildings that are already destroyed when the base is loaded. They count toward the
// percentage like those lost in battle, but no hit or progress goes to the server.
bool AttackInfo::countDestroyedOnLoad(const Building* building)
{
    if (!building || building->isWall())
        return false;
    ++mDestroyedBuildings;
    const int32_t type = building->getBuildingType();
    if (type == buildings::btHeadquarters || type == buildings::btSpaceHeadquarters)
        mHQDestroyed = true;
    return true;
}

bool AttackInfo::lootResource(const Building* building, int32_t resourceType, int32_t count)
{
    if (mStatus != sBattle || mDefenseMode)
        return false;
    if (!ZYR_CHECK_TEXT(building && resourceType >= 0 && resourceType < resources::numResourceTypes && count > 0,
                        "resourceType < numResourceTypes && count > 0"))
        return false;
    // What is left to loot stops at 0, while the loot itself grows by the full count: 80 taken
    // with 50 available leaves 0 and adds 80.
    mAvailableLoot[resourceType] = std::max(mAvailableLoot[resourceType] - count, 0);
    mLooted[resourceType] += count;
    protocol::addBuildingLoot(int32_t(building->getUID()), resourceType, count);
    return true;
}

bool AttackInfo::addAvailableResource(int32_t resourceType, int32_t amount)
{
    if (!ZYR_CHECK_TEXT(resourceType >= 0 && resourceType < resources::numResourceTypes,
                        "resourceType < numResourceTypes"))
        return false;
    mAvailableLoot[resourceType] += amount;
    return true;
}

int32_t AttackInfo::getAvailableResource(int32_t resourceType) const
{
    if (!ZYR_CHECK_TEXT(resourceType >= 0 && resourceType < resources::numResourceTypes,
                        "resourceType < numResourceTypes"))
        return -1;
    return mAvailableLoot[resourceType];
}

int32_t AttackInfo::getLootedResource(int32_t resourceType) const
{
    if (!ZYR_CHECK_TEXT(resourceType >= 0 && resourceType < resources::numResourceTypes,
                        "resourceType < numResourceTypes"))
        return -1;
    return mLooted[resourceType];
}

int32_t AttackInfo::getLootedResourceWithBonuses(int32_t resourceType) const
{
    // Adviser shares and the boost multiply each other. With 200 looted, a coefficient of 1.5 and
    // a boost of 30 the result is 390. The fraction is dropped only at the end.
    if (!ZYR_CHECK_TEXT(resourceType >= 0 && resourceType < resources::numResourceTypes,
                        "resourceType < numResourceTypes"))
        return -1;
    // The attacker's grab boost for this resource (in an attack the base's
    // boosts hold the attacker's attack set), in percent.
    const int32_t boost = mStarBase ? mStarBase->getBoostValue({MiniBoost::mbpResourceSteal, resourceType}) : 0;
    // Percent arithmetic in whole hundredths, so that 30 % does not truncate 130 to 129.
    return int32_t(double(mLooted[resourceType]) * double(mLootCoef) * double(100 + boost) / 100.0);
}

int32_t AttackInfo::getResultResource(int32_t resourceType, bool withBonuses) const
{
    if (!ZYR_CHECK_TEXT(resourceType >= 0 && resourceType < resources::numResourceTypes,
                        "resourceType < numResourceTypes"))
        return -1;
    // The attacker's own amount as loaded plus the loot, so this is the stock after the battle and
    // not the gain. An invalid type gives -1.
    return mAttacker.getResource(resourceType) +
           (withBonuses ? getLootedResourceWithBonuses(resourceType) : mLooted[resourceType]);
}
}  // namespace gameAPI
