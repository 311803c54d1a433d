#pragma once

#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/resources/ResourceWS.h"

#include <cstdint>
#include <vector>

namespace gameAPI
{
class Building;
}

// The defense mode: the player's own base against computer waves. The
// module reads the wave configuration ("defense_mode"), builds each wave's
// spawn schedule, spawns its units through the battle scripts, counts the
// damage done to the wave, ends the wave and starts the next one, and
// finishes the battle after the last wave. It also holds the three defense
// technologies' cooldowns, the red-credit reward of each wave and the wave
// report sent to the server ("finish_wave").
//
// One defense battle at a time: plain globals, main thread only (the frame
// callback, the synchronous event 137 and the script calls all run there).
namespace defense_logic
{
enum DefenseTechType : int32_t
{
    dttRepair = 0,
    dttAirStrike = 1,
    dttDurtyBomb = 2,
    numDefenseTechTypes = 3,
};

// One usable entry of "units_info" or "heroes_info" for the current wave.
struct UnitWaveInfo
{
    bool isHero = false;
    int32_t type = 0;            // unit type 0..9 or hero type 0..2
    bool leading = false;        // spawns at a leading point, without the attackers' delay
    uint32_t capacity = 1;       // budget cost of one unit, and its spawn time cost at a point
    uint32_t fromWave = 1;       // first wave the entry may spawn in
    uint32_t minSpawnCount = 1;  // size of one spawned group
    uint32_t maxSpawnCount = 1000;
    uint32_t baseHP = 0;   // already scaled by the wave power
    uint32_t baseDPS = 0;  // already scaled by the wave power
};

// A place on the map border where the wave's units come in.
struct SpawnPoint
{
    int32_t segment = 0;  // 0..15, four per side
    int32_t speed = 0;    // capacity units per second
    bool leading = false;
    float nextSpawnTime = 0.0f;  // seconds after the transition
    float x = 0.0f;
    float y = 0.0f;  // map cells
};

struct SpawnEntry
{
    int32_t unitInfoIndex = -1;
    float x = 0.0f;
    float y = 0.0f;
    float time = 0.0f;  // seconds after the end of the transition
};

struct WaveState
{
    int32_t waveNumber = 0;
    bool isLastWave = false;
    float transitionTimeLeft = 0.0f;
    float waveTimeLeft = 0.0f;
    std::vector<UnitWaveInfo> unitInfos;
    std::vector<SpawnEntry> spawnQueue;  // ascending time
    double totalWaveHP = 0.0;            // baseHP of every queued spawn at wave start
    float spawnClock = 0.0f;             // seconds since the end of the transition
    float heavyRobotBaseHP = 0.0f;       // first non-hero heavy robot entry, 0 without one
    float robomineSpawnPeriod = 0.0f;    // 0: no robomines this wave
    float robomineTimer = 0.0f;
    int32_t robomineInfoIndex = -1;
    std::vector<gameAPI::Building*> robomineWalls;  // the base's walls, not owned
    double waveDamage = 0.0;                        // 0..totalWaveHP
    int32_t rewardResourceCount = 0;
};

// Result of a wave-threshold lookup: the chosen child and its threshold
// (0 and none when nothing fits).
struct Threshold
{
    plist::Elem elem = nullptr;
    uint32_t threshold = 0;
};

// ---- Life of a defense battle
// Resets every field, registers the frame update (queue 16) and the
// attack-status listener, and turns the units' damage tally on.
// `owner` is the attack session that runs the battle.
void prepare(const void* owner = nullptr);
// Turns the tally off and unregisters both callbacks; a session other than
// the one that prepared the running battle changes nothing.
void shutdown(const void* owner = nullptr);
// The reward type, the earned rewards of the base's defense record and the
// record's wave loaded.
void prepareToStart();
// Builds wave `wave` (buildWave) on the current star base: its walls for
// the robomines, and its scripts hear of the new wave.
void loadConfig(int32_t wave);
// The wave from the configuration alone: its entries scaled by the wave
// power, four spawn points, the spawn queue filled within the wave capacity
// and sorted by time, its total health and its reward.
void buildWave(int32_t wave);
// Damage done to an enemy unit, while the engine runs; kept in 0..totalWaveHP.
void addWaveDamage(float damage);
void update(float dt);
void onEvent(unsigned char id, void* data);

bool isActive();
const WaveState& getWaveState();
// Null (reported) outside the array.
const UnitWaveInfo* getUnitWaveInfo(int32_t index);

// ---- Wave building, for tests as for the engine
// The child whose decimal name is the largest threshold not above `wave`.
Threshold findByWaveThreshold(plist::Elem dict, uint32_t wave);
// The wave's entries of "units_info" or "heroes_info", scaled by its power,
// appended to `out`.
void findWaveInfo(bool isHeroes, uint32_t wave, std::vector<UnitWaveInfo>& out);
// Two pairs of neighbouring, distinct border segments from the random
// source: the first point of each pair attacks, its neighbour leads.
std::vector<SpawnPoint> makeSpawnPoints(int32_t speed);
// The start cell of a border segment.
void segmentStartCell(int32_t segment, float& x, float& y);

// ---- Technologies
float getTechRadius(int32_t type);
// The strikes scale with the wave's heavy-robot health.
float getTechPower(int32_t type);
float getRepairHealTime();
// Repair per second: the power spread over the heal time (10 without one).
float getRepairHealRate();
float getTechCooldownMax(int32_t type);
float getTechCooldown(int32_t type);
// False while cooling down or inactive; else the cooldown starts.
bool useTech(int32_t type);

// ---- Rewards and totals
ResourceWSList getEarnedRewards();
ResourceWSList getRewardsToEarnInWave();
uint32_t getEarnedRedCreditsCountWithVip();
int32_t getRewardResourceType();
uint32_t getTotalDamage();
double getFinishedWavesDamage();

// ---- Steps of the update
void _processSpawn(float dt);
bool _isAllSpawnedUnitsAreDead();
void _finishWave();
}  // namespace defense_logic
