#include "gameplay/defense/defense_logic.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/Defense/DefenseInfo.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/Vip/Vip.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/heroes/HeroesInventory.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/game/GameLuaCalls.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "gameplay/update_logic/heroes_logic/HeroUpdateLogic.h"
#include "math/Random.h"
#include "tools/game_tools/GameTools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace defense_logic
{
namespace
{
namespace units = gameAPI::units;

constexpr const char* kConfigName = "defense_mode";
// Fallbacks for configuration faults.
constexpr float kDefaultWaveDuration = 60.0f;
constexpr int32_t kDefaultPointSpawnSpeed = 10;
constexpr int32_t kDefaultWaveCapacity = 300;
constexpr float kDefaultHealTime = 3.1f;
// The wall building type, and the unit types the engine treats itself.
constexpr int32_t kWallType = 22;
constexpr int32_t kRobomineType = 4;
constexpr int32_t kProtoplasmEmitterType = 7;
constexpr int32_t kHeavyRobotType = 9;
// Unit types that lead a wave: marines, light robots, helicopters,
// protoplasm emitters and heavy robots.
constexpr uint32_t kLeadingUnitsMask = 0x2A9;
constexpr int32_t kSegments = 16;
constexpr uint32_t kMaxSpawnPoints = 14;
// A wave holds at most this many spawns: an entry that costs nothing of the
// capacity would otherwise fill the queue up to its own maximum count.
constexpr size_t kMaxQueueEntries = 4096;
// The two map edges robomines come from.
constexpr float kRobomineEdgeLow = 6.0f;
constexpr float kRobomineEdgeHigh = 77.0f;
// Fallen enemies leave the battle this long after the wave's report.
constexpr float kRemovalCountdown = 10.0f;
constexpr float kTechConfigMissing = 0.0f;
constexpr float kMinHealthLeft = 0.001f;
constexpr float kDefaultHealRate = 10.0f;

struct TechInfo
{
    const char* configName;
    const char* powerKey;
};
constexpr TechInfo kTechs[numDefenseTechTypes] = {
    {"repair", "healPercent"},
    {"air_strike", "damagePercent"},
    {"nuclear_bomb", "damagePercent"},
};

// A pick among the queue's candidates: its entry and what it may still spawn.
struct Candidate
{
    int32_t index;
    uint32_t remaining;
};

WaveState gCurWaveState;
bool gIsActive = false;
bool gRegistered = false;
const void* gOwner = nullptr;  // the session that prepared the battle
float gTechCooldowns[numDefenseTechTypes] = {};
int32_t gRewardResourceType = ResourceWS::numResourceWSTypes;
ResourceWSList gEarnedRewards;
double gFinishedWavesDamage = 0.0;
int32_t gReportedBattleTime = 0;

plist::Elem configRoot()
{
    return config::getConfigByName(kConfigName);
}

plist::Elem configElem(const char* key)
{
    return plist::getElem(configRoot(), key);
}

float durationSeconds(const char* key)
{
    return float(game_tools::parseConfigTimeStr(plist::getString(configElem(key), "")));
}

gameAPI::StarBase* currentBase()
{
    return gameAPI::profile::getStarBase();
}

bool validTechType(int32_t type)
{
    return type >= 0 && type < numDefenseTechTypes;
}

int32_t roundShare(double v)
{
    return int32_t(v > 0.0 ? v + 0.5 : v - 0.5);
}

double destroyedRatio()
{
    const WaveState& w = gCurWaveState;
    if (!(w.totalWaveHP > 0.0))
        return 0.0;
    return std::clamp(w.waveDamage / w.totalWaveHP, 0.0, 1.0);
}

void resetWave()
{
    WaveState& w = gCurWaveState;
    w.unitInfos.clear();
    w.spawnQueue.clear();
    w.robomineWalls.clear();
    w.waveNumber = 0;
    w.isLastWave = false;
    w.transitionTimeLeft = 0.0f;
    w.waveTimeLeft = 0.0f;
    w.totalWaveHP = 0.0;
    w.spawnClock = 0.0f;
    w.heavyRobotBaseHP = 0.0f;
    w.robomineSpawnPeriod = 0.0f;
    w.robomineTimer = 0.0f;
    w.robomineInfoIndex = -1;
    w.waveDamage = 0.0;
    w.rewardResourceCount = 0;
}

// A unit's health or damage scaled by the wave's power, within 0 and the
// largest count (a power from the config may be anything, NaN included).
uint32_t scaledStat(uint32_t base, double power)
{
    const double scaled = double(base) * power;
    if (!(scaled > 0.0))
        return 0;
    return scaled >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(scaled);
}

// Fills the queue within the wave capacity (see the header of loadConfig).
void fillQueue(std::vector<SpawnPoint>& points, std::vector<Candidate>& leadingList,
               std::vector<Candidate>& attackingList, int32_t capacity, float attackersDelay)
{
    WaveState& w = gCurWaveState;
    int64_t capacityLeft = capacity;
    while (capacityLeft > 0 && (!leadingList.empty() || !attackingList.empty()))
    {
        if (w.spawnQueue.size() >= kMaxQueueEntries)
        {
            ZYR_LOG_WARNING("defense_logic: wave %d cut at %u spawns\n", w.waveNumber, uint32_t(kMaxQueueEntries));
            break;
        }
        std::stable_sort(points.begin(), points.end(),
                         [](const SpawnPoint& a, const SpawnPoint& b) { return a.nextSpawnTime < b.nextSpawnTime; });
        bool spawned = false;
        for (SpawnPoint& point : points)
        {
            std::vector<Candidate>& list = point.leading ? leadingList : attackingList;
            while (!list.empty())
            {
                const int32_t pick = math::randomInt(0, int32_t(list.size()) - 1);
                Candidate& candidate = list[size_t(pick)];
                const UnitWaveInfo& info = w.unitInfos[size_t(candidate.index)];
                const uint32_t n = std::min(info.minSpawnCount, candidate.remaining);
                if (n > 0 && int64_t(n) * int64_t(info.capacity) <= capacityLeft)
                {
                    for (uint32_t k = 0; k < n && w.spawnQueue.size() < kMaxQueueEntries; ++k)
                    {
                        SpawnEntry entry;
                        entry.unitInfoIndex = candidate.index;
                        entry.x = point.x;
                        entry.y = point.y;
                        entry.time = point.nextSpawnTime + (point.leading ? 0.0f : attackersDelay);
                        w.spawnQueue.push_back(entry);
                        point.nextSpawnTime += point.speed != 0 ? float(info.capacity) / float(point.speed) : 1.0f;
                        capacityLeft -= info.capacity;
                        --candidate.remaining;
                    }
                    spawned = true;
                    break;
                }
                // A group that no longer fits is dropped for the rest of the wave.
                list.erase(list.begin() + pick);
            }
            if (spawned)
                break;
        }
        if (!spawned)
            break;  // both lists ran dry at every point
    }
}

// Calls a spawn script with (type, {x, y}, hp, dps); false on a script error.
bool callSpawnScript(const char* name, int32_t type, float x, float y, uint32_t hp, uint32_t dps)
{
    int handler = 0;
    lua_State* L = game::script_call::begin(nullptr, name, handler);
    if (!L)
        return false;
    lua_pushnumber(L, lua_Number(uint32_t(type)));
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, lua_Number(x));
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, lua_Number(y));
    lua_setfield(L, -2, "y");
    lua_pushnumber(L, lua_Number(hp));
    lua_pushnumber(L, lua_Number(dps));
    const bool ok = game::script_call::finish(L, handler, name, 4, 1, "callLuaFunc") && lua_toboolean(L, -1) != 0;
    lua_settop(L, 0);
    return ok;
}

void spawnRobomine()
{
    WaveState& w = gCurWaveState;
    std::erase_if(w.robomineWalls,
                  [](const gameAPI::Building* wall) { return !wall || wall->getHealth() < double(kMinHealthLeft); });
    if (w.robomineWalls.empty())
        return;
    const gameAPI::Building* wall = w.robomineWalls[size_t(math::randomInt(0, int32_t(w.robomineWalls.size()) - 1))];
    const bool alongX = math::randomBool();
    const float edge = math::randomBool() ? kRobomineEdgeHigh : kRobomineEdgeLow;
    const float x = alongX ? edge : wall->getPosition().x;
    const float y = alongX ? wall->getPosition().y : edge;
    const UnitWaveInfo* info = getUnitWaveInfo(w.robomineInfoIndex);
    if (!info)
        return;
    if (!callSpawnScript("spawnUnitForDefenseMode", kRobomineType, x, y, info->baseHP, info->baseDPS))
        ZYR_LOG_ERROR("Robomine failed to spawn at pos %d,%d\n", int32_t(x + 0.5f), int32_t(y + 0.5f));
}

// "{"uid":percent,...}" with a bounded entry per element; no text from data
// reaches the format.
void appendEntry(std::string& text, uint32_t id, double percent)
{
    char entry[64];
    const int n = snprintf(entry, sizeof(entry), "\"%u\":%.2f,", id, percent);
    if (n > 0 && size_t(n) < sizeof(entry))
        text += entry;
}

std::string closeEntries(std::string text)
{
    if (!text.empty() && text.back() == ',')
        text.pop_back();
    return text + "}";
}

std::string buildingsText()
{
    std::string text = "{";
    for (int32_t i = 0; i < BuildingUpdateLogic::getCount(); ++i)
    {
        const BuildingUpdateLogic* logic = BuildingUpdateLogic::getAt(i);
        const gameAPI::Building* building = logic ? logic->getBuilding() : nullptr;
        if (!building)
            continue;
        const int32_t percent = building->getHealthPercent();
        if (percent <= 99)
            appendEntry(text, building->getUID(), double(percent));
    }
    return closeEntries(text);
}

HeroUpdateLogic* battleHero(int32_t heroId)
{
    for (int32_t i = 0; i < HeroUpdateLogic::getHeroesCount(); ++i)
    {
        HeroUpdateLogic* hero = HeroUpdateLogic::getHero(i);
        if (hero && !hero->isEnemy() && hero->getHeroType() == heroId)
            return hero;
    }
    return nullptr;
}

std::string heroesText(gameAPI::StarBase* base)
{
    if (!base)
        return std::string();
    std::string text = "{";
    for (const gameAPI::HeroesInventory::HeroPtr& hero : base->getHeroesInventory().getHeroes())
    {
        if (!hero)
            continue;
        const int32_t heroId = hero->getType();
        double percent = 0.0;
        if (const HeroUpdateLogic* logic = battleHero(heroId))
        {
            const double maxHealth = logic->getMaxHealth();
            percent = maxHealth > 0.0 ? double(logic->getHealth()) / maxHealth * 100.0001 : 0.0;
        }
        if (percent >= 100.0)
            continue;
        appendEntry(text, uint32_t(heroId), percent);
    }
    return closeEntries(text);
}

// A text parameter sent by pointer: the action is written when it is queued,
// so the text need only live through the call.
gameAPI::protocol::NamedUniParam textParam(const char* name, const std::string& text)
{
    gameAPI::protocol::NamedUniParam param;
    param.name = name;
    param.value.setValue<const char*>(text.c_str());
    return param;
}

std::string formatDouble(double value)
{
    char text[64];
    snprintf(text, sizeof(text), "%lf", value);
    return text;
}
}  // namespace

// ---- Life of a defense battle

void prepare(const void* owner)
{
    resetWave();
    for (float& cooldown : gTechCooldowns)
        cooldown = 0.0f;
    gIsActive = false;
    gFinishedWavesDamage = 0.0;
    gReportedBattleTime = 0;
    gOwner = owner;
    if (!gRegistered)
    {
        vary::addUpdateCallback(update, game_queues::kGameTools);
        event::regCallback(EVENT_ATTACK_STATUS, onEvent);
        gRegistered = true;
    }
    UnitUpdateLogic::setDefenseDamageTally(true);
}

void shutdown(const void* owner)
{
    // A session that did not prepare the running battle leaves it alone.
    if (owner && owner != gOwner)
        return;
    UnitUpdateLogic::setDefenseDamageTally(false);
    if (gRegistered)
    {
        event::unregCallback(EVENT_ATTACK_STATUS, onEvent);
        vary::removeUpdateCallback(update);
        gRegistered = false;
    }
    gIsActive = false;
    gOwner = nullptr;
}

void prepareToStart()
{
    gRewardResourceType = ResourceWS::numResourceWSTypes;
    const char* name = plist::getString(configElem("reward_resource_type"), "");
    if (name && *name)
        gRewardResourceType = ResourceWS::getResourceTypeByName(name);
    gameAPI::StarBase* base = currentBase();
    if (!base)
        return;
    gEarnedRewards.clear();
    ResourceWS::copy(gEarnedRewards, base->getDefenseInfo().getEarnedRewards());
    loadConfig(int32_t(base->getDefenseInfo().getWaveNumber()));
}

void loadConfig(int32_t wave)
{
    resetWave();
    WaveState& w = gCurWaveState;
    gameAPI::StarBase* base = currentBase();
    if (!ZYR_CHECK_TEXT(base, "WTF!?"))
        return;
    buildWave(wave);
    if (w.robomineSpawnPeriod > 0.0f)
        if (const std::vector<gameAPI::Building*>* walls = base->getBuildingsOfType(kWallType))
            w.robomineWalls = *walls;
    if (GameAPIEventHandler* handler = base->getEventHandler())
        handler->onDefenseModeWaveStarted(uint32_t(w.waveNumber), w.transitionTimeLeft);
}

void buildWave(int32_t wave)
{
    resetWave();
    WaveState& w = gCurWaveState;
    w.waveNumber = wave;
    const int32_t lastWave = std::max(int32_t(plist::getNumElems(configElem("rewards"))) - 1, 0);
    w.isLastWave = wave >= lastWave;
    w.transitionTimeLeft = durationSeconds("wave_transition_duration");
    w.waveTimeLeft = durationSeconds("wave_duration");
    if (!ZYR_CHECK_TEXT(w.waveTimeLeft >= 1.0f, "Invalid wave duration!"))
        w.waveTimeLeft = kDefaultWaveDuration;

    findWaveInfo(false, uint32_t(wave), w.unitInfos);
    findWaveInfo(true, uint32_t(wave), w.unitInfos);

    std::vector<Candidate> leadingList, attackingList;
    for (int32_t i = 0; i < int32_t(w.unitInfos.size()); ++i)
    {
        const UnitWaveInfo& info = w.unitInfos[size_t(i)];
        if (uint32_t(wave) < info.fromWave)
            continue;
        if (!info.isHero && info.type == kRobomineType)
        {
            w.robomineSpawnPeriod = plist::getFloat(configElem("robomine_spawn_period"), 0.0f);
            ZYR_CHECK_TEXT(w.robomineSpawnPeriod > 0.0f, "gCurWaveState.robomineSpawnPeriod > 0");
            w.robomineTimer = w.robomineSpawnPeriod;
            w.robomineInfoIndex = i;
            continue;
        }
        (info.leading ? leadingList : attackingList).push_back(Candidate{i, info.maxSpawnCount});
    }

    int32_t speed = plist::getInt(configElem("point_spawn_speed"), 0);
    if (!ZYR_CHECK_TEXT(speed != 0, "Invalid point spawn speed!"))
        speed = kDefaultPointSpawnSpeed;
    std::vector<SpawnPoint> points = makeSpawnPoints(speed);
    int32_t capacity = plist::getInt(configElem("wave_capacity"), 0);
    if (!ZYR_CHECK_TEXT(capacity != 0, "Invalid wave capacity!"))
        capacity = kDefaultWaveCapacity;
    const float delay = durationSeconds("attacking_units_spawn_delay");
    fillQueue(points, leadingList, attackingList, capacity, delay);

    std::stable_sort(w.spawnQueue.begin(), w.spawnQueue.end(),
                     [](const SpawnEntry& a, const SpawnEntry& b) { return a.time < b.time; });
    for (const UnitWaveInfo& info : w.unitInfos)
        if (!info.isHero && info.type == kHeavyRobotType)
        {
            w.heavyRobotBaseHP = float(info.baseHP);
            break;
        }
    for (const SpawnEntry& entry : w.spawnQueue)
        w.totalWaveHP += double(w.unitInfos[size_t(entry.unitInfoIndex)].baseHP);

    w.rewardResourceCount = plist::getInt(plist::getElemByIndex(configElem("rewards"), uint32_t(std::max(wave, 0))), 0);
    ZYR_CHECK_TEXT(w.rewardResourceCount > 0, "gCurWaveState.rewardResourceCount > 0");
}

void addWaveDamage(float damage)
{
    if (!gIsActive)
        return;
    WaveState& w = gCurWaveState;
    w.waveDamage = std::min(std::max(w.waveDamage + double(damage), 0.0), w.totalWaveHP);
}

void update(float dt)
{
    if (!gIsActive)
        return;
    WaveState& w = gCurWaveState;
    if (w.transitionTimeLeft > 0.0f)
    {
        w.transitionTimeLeft -= dt;
        return;
    }
    w.waveTimeLeft -= dt;
    for (float& cooldown : gTechCooldowns)
        if (cooldown > 0.0f)
            cooldown -= dt;
    if (w.waveTimeLeft > 0.0f && !w.spawnQueue.empty())
    {
        _processSpawn(dt);
        return;
    }
    if (!_isAllSpawnedUnitsAreDead() && w.waveTimeLeft > 0.0f)
        return;
    if (w.isLastWave)
    {
        // The report comes from the finishing status.
        if (gameAPI::StarBase* base = currentBase())
            base->getAttackInfo().finishBattle("max_wave_reached");
        return;
    }
    _finishWave();
    loadConfig(w.waveNumber + 1);
}

void onEvent(unsigned char id, void* data)
{
    (void)data;
    if (id != EVENT_ATTACK_STATUS)
        return;
    gameAPI::StarBase* base = currentBase();
    if (!base)
        return;
    const gameAPI::AttackInfo& info = base->getAttackInfo();
    switch (info.getStatus())
    {
    case gameAPI::AttackInfo::sBattle:
        gIsActive = true;
        break;
    case gameAPI::AttackInfo::sFinishing:
        // A battle left early sends no report of the running wave.
        if (gIsActive && (info.getDestroyedPercent() >= 100 || gCurWaveState.isLastWave || info.getTimer() < 0.001f))
            _finishWave();
        gIsActive = false;
        break;
    default:
        break;
    }
}

bool isActive()
{
    return gIsActive;
}

const WaveState& getWaveState()
{
    return gCurWaveState;
}

const UnitWaveInfo* getUnitWaveInfo(int32_t index)
{
    const std::vector<UnitWaveInfo>& infos = gCurWaveState.unitInfos;
    if (!ZYR_CHECK_TEXT(index >= 0 && size_t(index) < infos.size(), "WTF!?"))
        return nullptr;
    return &infos[size_t(index)];
}

// ---- Wave building

Threshold findByWaveThreshold(plist::Elem dict, uint32_t wave)
{
    Threshold best;
    for (plist::Element* child : dict)
    {
        const char* name = plist::getName(child);
        const int32_t threshold = name ? atoi(name) : 0;
        if (threshold <= 0 || uint32_t(threshold) > wave)
            continue;
        if (!best.elem || uint32_t(threshold) > best.threshold)
        {
            best.elem = child;
            best.threshold = uint32_t(threshold);
        }
    }
    return best;
}

void findWaveInfo(bool isHeroes, uint32_t wave, std::vector<UnitWaveInfo>& out)
{
    const Threshold waveInfo = findByWaveThreshold(configElem(isHeroes ? "heroes_info" : "units_info"), wave);
    if (!ZYR_CHECK_TEXT(waveInfo.elem, "Fail to find available wave info!"))
        return;
    const Threshold diffChoice = findByWaveThreshold(configElem("wave_power_coefs_diff"), wave);
    const float diff = plist::getFloat(diffChoice.elem, 0.0f);
    ZYR_CHECK_TEXT(diff > 0.0f, "wavePowerDiff > 0");
    const double power = double(diff) * double(uint32_t(wave - waveInfo.threshold)) + 1.00001;

    for (plist::Element* child : waveInfo.elem)
    {
        const char* name = plist::getName(child);
        UnitWaveInfo info;
        info.isHero = isHeroes;
        if (isHeroes)
        {
            const int32_t type = gameAPI::Hero::getTypeByName(name);
            if (type < 0 || type > 2)
                continue;
            info.type = type;
            info.leading = type == 0;
        }
        else
        {
            const int32_t type = int32_t(units::getUnitTypeByName(name));
            if (type < 0 || type > 9)
                continue;
            info.type = type;
            info.leading = ((kLeadingUnitsMask >> uint32_t(type)) & 1u) != 0;
        }
        auto readInt = [child](const char* key, int32_t def) {
            return uint32_t(plist::getInt(plist::getElem(child, key), def));
        };
        info.capacity = readInt("capacity", 1);
        info.fromWave = readInt("from_wave", 1);
        info.minSpawnCount = readInt("min_spawn_count", 1);
        const uint32_t baseHP = readInt("base_hp", 0);
        const uint32_t baseDPS = readInt("base_dps", 0);
        info.maxSpawnCount = readInt("max_spawn_count", 1000);
        ZYR_CHECK_TEXT(info.capacity > 0 && info.fromWave > 0 && info.minSpawnCount > 0,
                       "capacity > 0 && fromWave > 0 && minSpawnCount > 0");
        info.baseHP = scaledStat(baseHP, power);
        info.baseDPS = scaledStat(baseDPS, power);
        if (!ZYR_CHECK_TEXT(info.baseHP != 0, "Unit baseHP is invalid! Skip it."))
            continue;
        out.push_back(info);
    }
}

// Two pairs of neighbouring, distinct border segments: the first of each
// pair attacks, its neighbour leads.
std::vector<SpawnPoint> makeSpawnPoints(int32_t speed)
{
    std::vector<SpawnPoint> points;
    auto used = [&points](int32_t segment) {
        return std::any_of(points.begin(), points.end(),
                           [segment](const SpawnPoint& p) { return p.segment == segment; });
    };
    for (int32_t pair = 0; pair < 2 && points.size() < kMaxSpawnPoints; ++pair)
    {
        int32_t o = 0, t = 0;
        do
        {
            o = math::randomInt(0, kSegments - 1);
            t = math::randomBool() ? (o + 1) % kSegments : (o + kSegments - 1) % kSegments;
        } while (used(o) || used(t));
        for (auto [segment, leading] : {std::pair{o, false}, std::pair{t, true}})
        {
            SpawnPoint point;
            point.segment = segment;
            point.speed = speed;
            point.leading = leading;
            segmentStartCell(segment, point.x, point.y);
            points.push_back(point);
        }
    }
    return points;
}

void segmentStartCell(int32_t segment, float& x, float& y)
{
    const int32_t s = std::clamp(segment, 0, kSegments - 1);
    if (s < 4)
    {
        x = float(16 * s);
        y = 0.0f;
    }
    else if (s < 8)
    {
        x = 83.0f;
        y = float(16 * s - 64);
    }
    else if (s < 12)
    {
        x = float(211 - 16 * s);
        y = 83.0f;
    }
    else
    {
        x = 0.0f;
        y = float(275 - 16 * s);
    }
}

// ---- Technologies

namespace
{
plist::Elem techConfig(int32_t type, const char* key)
{
    if (!ZYR_CHECK_TEXT(validTechType(type), "Invalid defense tech type!"))
        return nullptr;
    char path[96];
    snprintf(path, sizeof(path), "techs.%s.%s", kTechs[type].configName, key);
    const plist::Elem elem = plist::getElemByPath(configRoot(), path);
    ZYR_CHECK_TEXT(elem, "elem.isValid()");
    return elem;
}
}  // namespace

float getTechRadius(int32_t type)
{
    return plist::getFloat(techConfig(type, "radius"), kTechConfigMissing);
}

float getTechPower(int32_t type)
{
    if (!ZYR_CHECK_TEXT(validTechType(type), "Invalid defense tech type!"))
        return 0.0f;
    const float power = plist::getFloat(techConfig(type, kTechs[type].powerKey), kTechConfigMissing);
    if (type == dttRepair)
        return power;
    return power * gCurWaveState.heavyRobotBaseHP * 0.01f;
}

float getRepairHealTime()
{
    return plist::getFloat(techConfig(dttRepair, "healTime"), kDefaultHealTime);
}

float getRepairHealRate()
{
    const float duration = getRepairHealTime();
    return duration > 0.0f ? getTechPower(dttRepair) / duration : kDefaultHealRate;
}

float getTechCooldownMax(int32_t type)
{
    if (!ZYR_CHECK_TEXT(validTechType(type), "Invalid defense tech type"))
        return 0.0f;
    return plist::getFloat(techConfig(type, "cooldown"), 0.0f);
}

float getTechCooldown(int32_t type)
{
    if (!ZYR_CHECK_TEXT(validTechType(type), "Invalid defense tech type"))
        return 0.0f;
    return gTechCooldowns[type];
}

bool useTech(int32_t type)
{
    if (!ZYR_CHECK_TEXT(validTechType(type), "Invalid defense tech type"))
        return false;
    if (gTechCooldowns[type] > 0.0f || !gIsActive)
        return false;
    gTechCooldowns[type] = getTechCooldownMax(type);
    return true;
}

// ---- Rewards and totals

ResourceWSList getEarnedRewards()
{
    ResourceWSList list;
    ResourceWS::copy(list, gEarnedRewards);
    list.add(gRewardResourceType, roundShare(destroyedRatio() * double(gCurWaveState.rewardResourceCount)));
    return list;
}

ResourceWSList getRewardsToEarnInWave()
{
    ResourceWSList list;
    list.add(gRewardResourceType, roundShare((1.0 - destroyedRatio()) * double(gCurWaveState.rewardResourceCount)));
    return list;
}

uint32_t getEarnedRedCreditsCountWithVip()
{
    int32_t count = getEarnedRewards().getCount(ResourceWS::RED_CREDITS);
    if (gameAPI::StarBase* base = currentBase())
        base->getVip().getAbilityBonus(count, Vip::atRedCreditsBonus);
    return uint32_t(count);
}

int32_t getRewardResourceType()
{
    return gRewardResourceType;
}

uint32_t getTotalDamage()
{
    return uint32_t(gFinishedWavesDamage + gCurWaveState.waveDamage);
}

double getFinishedWavesDamage()
{
    return gFinishedWavesDamage;
}

// ---- Steps of the update

void _processSpawn(float dt)
{
    WaveState& w = gCurWaveState;
    w.spawnClock += dt;
    while (!w.spawnQueue.empty() && w.spawnQueue.front().time <= w.spawnClock)
    {
        const SpawnEntry entry = w.spawnQueue.front();
        w.spawnQueue.erase(w.spawnQueue.begin());
        if (entry.unitInfoIndex < 0 || size_t(entry.unitInfoIndex) >= w.unitInfos.size())
            continue;
        const UnitWaveInfo info = w.unitInfos[size_t(entry.unitInfoIndex)];
        const char* script = info.isHero ? "spawnHeroForDefenseMode" : "spawnUnitForDefenseMode";
        // A refused spawn is dropped, never retried.
        if (!callSpawnScript(script, info.type, entry.x, entry.y, info.baseHP, info.baseDPS))
            ZYR_LOG_ERROR("Failed to spawn %s with type %d\n", info.isHero ? "hero" : "unit", info.type);
    }
    if (w.robomineSpawnPeriod > 0.0f && !w.robomineWalls.empty())
    {
        w.robomineTimer -= dt;
        if (w.robomineTimer <= 0.0f)
        {
            w.robomineTimer = w.robomineSpawnPeriod;
            spawnRobomine();
        }
    }
}

bool _isAllSpawnedUnitsAreDead()
{
    bool allDead = true;
    UnitUpdateLogic::forEachUnit([&allDead](UnitUpdateLogic* unit) {
        if (unit->isEnemy() && unit->getState() != UnitUpdateLogic::stateDead &&
            unit->getUnitCType() != kProtoplasmEmitterType)
        {
            allDead = false;
            return false;
        }
        return true;
    });
    return allDead;
}

void _finishWave()
{
    WaveState& w = gCurWaveState;
    UnitUpdateLogic::forEachUnit([](UnitUpdateLogic* unit) {
        if (unit->isEnemy() && unit->getState() != UnitUpdateLogic::stateAlive && !(unit->getRemovalCountdown() > 0.0f))
            unit->setRemovalCountdown(kRemovalCountdown);
        return true;
    });
    gameAPI::StarBase* base = currentBase();
    const std::string buildings = buildingsText();
    const std::string heroes = heroesText(base);
    const int32_t battleTime = (base ? base->getAttackInfo().getBattleTime() : 0) - gReportedBattleTime;
    gReportedBattleTime += battleTime;
    const std::string damage = formatDouble(w.waveDamage);
    const std::string total = formatDouble(w.totalWaveHP);
    namespace protocol = gameAPI::protocol;
    protocol::sendAttackAction(protocol::aaFinishWave,
                               {textParam("buildings_stats", buildings), textParam("heroes_stats", heroes),
                                textParam("damage", damage), protocol::NamedUniParam("battle_time", battleTime),
                                textParam("total_wave_hp", total)});
    gFinishedWavesDamage += w.waveDamage;
    ResourceWSList earned = getEarnedRewards();
    gEarnedRewards.clear();
    ResourceWS::copy(gEarnedRewards, earned);
    w.waveDamage = 0.0;
    w.rewardResourceCount = 0;
}
}  // namespace defense_logic
