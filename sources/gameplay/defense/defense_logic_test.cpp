// The defense mode on a defense base of the loopback fixture: the wave
// thresholds and power, the spawn points and the queue, the update with its
// spawns, robomines and wave ends, the status, the rewards, the wave report,
// the technologies, and the callers' side (the session, the units' damage
// tally, the three technologies' defense branches).
#include "gameplay/defense/defense_logic.h"

#include <algorithm>

#include "gameAPI/logic/attack/testing/AttackFixture.h"
#include "gameAPI/logic/Vip/Vip.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/testing/ScriptRecorder.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "gameplay/update_logic/heroes_logic/HeroUpdateLogic.h"
#include "gameplay/update_logic/techs_logic/TechKinds.h"
#include "common/config/Config.h"
#include "core/plist/Plist.h"
#include "lua/LuaTestEval.h"
#include "math/Random.h"
#include "testing/LogCapture.h"

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;
namespace dl = defense_logic;
using gameAPI::AttackInfo;
using gameAPI::StarBase;

// The random source: the listed values first, then a counter.
std::vector<uint32_t> gRandomValues;
// Index of the next scripted value. It has to go back to 0 whenever the list is replaced, or the
// new draws would be skipped.
size_t gRandomAt = 0;
uint32_t gRandomCounter = 0;
uint32_t scriptedRandom()
{
    // The listed draws go first. After them the counter gives 0, 1, 2 and so on, so a test that
    // draws more than it listed still gets the same numbers on each run.
    if (gRandomAt < gRandomValues.size())
        return gRandomValues[gRandomAt++];
    return gRandomCounter++;
}
// Segments 3 and 4 (attacking 3, leading 4), then 9 and 8 (attacking 9, leading 8).
const std::vector<uint32_t> kSegmentDraws = {3, 1, 9, 0};
// The next wave's draws start over.
void pinRandom()
{
    // List, index and counter are reset together. With the index left at 4, the next wave would
    // take its segments from the counter instead of from the pinned draws.
    gRandomValues = kSegmentDraws;
    gRandomAt = 0;
    gRandomCounter = 0;
}

// Spawn scripts that journal "unit|hero type x,y hp dps" and refuse the
// types listed in `refuse`.
const char* const kSpawnScripts = R"(
refuse = {}
function spawnUnitForDefenseMode(t, p, hp, dps)
    journal[#journal + 1] = string.format('unit %d %g,%g %d %d', t, p.x, p.y, hp, dps)
    return not refuse[t]
end
function spawnHeroForDefenseMode(t, p, hp, dps)
    journal[#journal + 1] = string.format('hero %d %g,%g %d %d', t, p.x, p.y, hp, dps)
    return true
end
)";

// One line of "units_info" or "heroes_info" as defenseConfig writes it. The tests fill it by
// position, so the field order matters: {"space_marine", 10, 3, 7, 100} means cost 10, groups of
// 3, at most 7 units, 100 health. The damage is not part of it, since defenseConfig gives each
// entry 5.
struct EntrySpec
{
    // Becomes the key of the entry's dict, and the engine finds the unit or hero type by that key.
    const char* name;
    int32_t capacity;
    int32_t minSpawn;
    int32_t maxSpawn;
    int32_t baseHP;
    // Left out in most specs, so the entry may spawn from the first wave. A sixth value of 3 keeps
    // it out of waves 1 and 2.
    int32_t fromWave = 1;
};

// Fixture with a defense record in the profile, a replaceable "defense_mode" config, pinned random
// draws and spawn scripts that write to the journal. The unit, hero and building logics it makes
// are owned here and handed out as raw pointers, which stay good until TearDown clears the
// vectors.
class DefenseLogicTest : public AttackTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the lines below write into its profile and read its
        // time.
        AttackTest::SetUp();
        pinRandom();
        math::setRandomSource(scriptedRandom);
        // Defines the two spawn functions the engine calls. A result other than 0 means the chunk
        // failed to compile or run, and later journal checks would then be meaningless.
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kSpawnScripts), 0);
        auto* record = mProfile.mutable_defense_mode_data();
        // The wave that prepareToStart loads. The last-wave test overwrites it with 3 before its
        // battle.
        record->set_wave_number(1);
        // The battle's 300 seconds. The report test sets the timer to 290 to stand for 10 seconds
        // fought, and the script test reads the 300 back.
        record->set_battle_time_left(300);
        record->set_end_time(uint32_t(mNow + 7200));  // the run goes on
        // 25 red credits earned by earlier waves of the run.
        auto* reward = record->add_rewards();
        // The message's resource enum is offset by one from ResourceWS, hence the + 1. Without it
        // the 25 would be credited to another resource, and the totals of 25 plus the wave's share
        // would not add up.
        reward->set_type(game_logic::resources::ResourceTypeWithoutStorage(ResourceWS::RED_CREDITS + 1));
        reward->set_count(25);
    }
    void TearDown() override
    {
        // The logics point at footprints in mPositions and hold script objects, so they are
        // destroyed while both still exist, ahead of the base fixture's own teardown.
        mUnits.clear();
        mHeroes.clear();
        mBuildings.clear();
        // Takes scriptedRandom out again, since the source is global and would otherwise stay in
        // place for the tests that follow.
        math::setRandomSource(nullptr);
        AttackTest::TearDown();
    }

    // The config goes with the next base's profile and is current at once.
    void useDefenseConfig(const std::function<void(plist::Elem)>& fill)
    {
        // Any earlier "defense_mode" goes first, so a test can call this repeatedly, once per
        // case, and the profile holds just the latest one.
        dropConfig("defense_mode");
        addConfig("defense_mode", fill);
        // The config just added is the last in the profile, so its bytes are the ones to parse.
        const std::string& bytes = mProfile.configs(mProfile.configs_size() - 1).data();
        plist::Element* root = plist::load(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
        ASSERT_NE(root, nullptr);
        // Installs the parsed tree under the config's index at once. This is what lets a test
        // change the configuration after its base is loaded and then call loadConfig again.
        ASSERT_TRUE(config::setConfig(uint32_t(config::getIndexByName("defense_mode")), root, config::MD5Text()));
    }

    // Three waves ("rewards" 0, 10, 20, 40), 2 s transitions, 10 s waves.
    void defenseConfig(const std::vector<EntrySpec>& units, const std::vector<EntrySpec>& heroes = {},
                       int32_t capacity = 300, const char* delay = "0s", float robominePeriod = 0.0f)
    {
        useDefenseConfig([=](plist::Elem root) {
            plist::addInt(root, "hq_level_required", 1);
            plist::addString(root, "wave_duration", "10s");
            plist::addString(root, "wave_transition_duration", "2s");
            plist::addString(root, "attacking_units_spawn_delay", delay);
            // Capacity units per second at one spawn point: a unit that costs 10 keeps its point
            // busy for 1 second, a group of three for 3 seconds.
            plist::addInt(root, "point_spawn_speed", 10);
            plist::addInt(root, "wave_capacity", capacity);
            plist::addString(root, "reward_resource_type", "red_credits");
            if (robominePeriod > 0.0f)
                plist::addFloat(root, "robomine_spawn_period", robominePeriod);
            // The array is indexed by wave number. Slot 0 belongs to no playable wave, and the
            // highest index, 3, makes wave 3 the last one.
            plist::Elem rewards = plist::addArray(root, "rewards");
            for (int32_t count : {0, 10, 20, 40})
                plist::addInt(rewards, nullptr, count);
            // The power grows by 0.5 for each wave above threshold 1: about 1 at wave 1, about 2
            // at wave 3.
            plist::addFloat(plist::addDict(root, "wave_power_coefs_diff"), "1", 0.5f);
            auto addEntries = [](plist::Elem wave, const std::vector<EntrySpec>& specs) {
                for (const EntrySpec& spec : specs)
                {
                    // The name is the dict's key, so two specs with the same name in one list
                    // would collide.
                    plist::Elem e = plist::addDict(wave, spec.name);
                    plist::addInt(e, "capacity", spec.capacity);
                    plist::addInt(e, "from_wave", spec.fromWave);
                    plist::addInt(e, "min_spawn_count", spec.minSpawn);
                    plist::addInt(e, "base_hp", spec.baseHP);
                    plist::addInt(e, "base_dps", 5);
                    plist::addInt(e, "max_spawn_count", spec.maxSpawn);
                }
            };
            // Both lists sit under threshold "1", so they serve wave 1 and the later ones alike.
            addEntries(plist::addDict(plist::addDict(root, "units_info"), "1"), units);
            // The heroes' dict is written even for an empty list, so the threshold lookup still
            // finds a child for them.
            addEntries(plist::addDict(plist::addDict(root, "heroes_info"), "1"), heroes);
            plist::Elem techs = plist::addDict(root, "techs");
            // Indexed by DefenseTechType, so the order must follow the enum: "nuclear_bomb" is the
            // key read for dttDurtyBomb.
            const char* names[] = {"repair", "air_strike", "nuclear_bomb"};
            // The key that holds the power differs by technology: the repair has a heal
            // percentage, the two strikes a damage percentage.
            const char* powers[] = {"healPercent", "damagePercent", "damagePercent"};
            for (int32_t t = 0; t < 3; ++t)
            {
                plist::Elem tech = plist::addDict(techs, names[t]);
                plist::addFloat(tech, "radius", 5.0f);
                plist::addFloat(tech, powers[t], 50.0f);
                // A cooldown of 0 lets the repair be used twice in a row. The strikes get 4
                // seconds, long enough to see the cooldown stand still during the 2 second
                // transition.
                plist::addFloat(tech, "cooldown", t == dl::dttRepair ? 0.0f : 4.0f);
                // Gives the repair rate its divisor: 50 of power over 2 seconds is 25 per second.
                if (t == dl::dttRepair)
                    plist::addFloat(tech, "healTime", 2.0f);
            }
        });
    }

    // The defense base, its handler journalling, in its battle.
    StarBase* defenseBattle()
    {
        // Loads a base in defense mode and takes it into battle. The engine is then active but has
        // no wave yet: the test still has to call prepareToStart or loadConfig. The result is null
        // when the load or the step into battle fails, so callers assert on it first.
        StarBase* base = load(game_logic::profile_data::MODE_DEFENSE);
        if (!base)
            return nullptr;
        base->setEventHandler(GameAPIEventHandler::createFromScripts());
        if (!toBattle(base->getAttackInfo()))
            return nullptr;
        // Drops what the way into battle has journalled, so a test's first expectation covers its
        // own steps alone.
        takeJournal();
        // Pinned again because the way into battle may have used up draws. The next wave built
        // then gets segments 3, 4, 9 and 8.
        pinRandom();
        return base;
    }
    // Frames of `dt` straight into the engine until `seconds` have passed.
    static void run(float seconds, float dt = 0.25f)
    {
        // The small tolerance keeps rounding in the running sum from adding a frame: 2 seconds at
        // 0.25 are 8 updates, 2.25 seconds are 9.
        for (float passed = 0.0f; passed < seconds - 1e-4f; passed += dt)
            dl::update(dt);
    }

    GamePosition* footprint(const Vec2& center, int32_t size = 1)
    {
        // The returned address is kept by a logic object. A deque leaves its existing elements in
        // place when it grows at the end, so earlier footprints stay valid.
        mPositions.emplace_back();
        mPositions.back().setSize(size);
        mPositions.back().setPosFromCenter(center);
        return &mPositions.back();
    }
    // Evaluates a Lua table expression and returns a registry reference to the result, which keeps
    // the table alive for the logic that receives it.
    static int32_t scriptObject(const std::string& table)
    {
        lua_State* L = luaZyr::getState();
        // An EXPECT, because the fatal ASSERT form cannot be used in a function that returns a
        // value.
        EXPECT_EQ(luaL_dostring(L, ("return " + table).c_str()), 0);
        const int32_t ref = luaZyr::makeRegistryRef(L, -1);
        // The table is still on the stack after the reference is taken. Popping it leaves the
        // stack as it was found.
        lua_pop(L, 1);
        return ref;
    }
    // An enemy unit of `type`; its script journals the damage it takes.
    UnitUpdateLogic* enemy(int32_t type, const Vec2& cell, bool enemySide = true)
    {
        // The vector owns the logic and the caller gets a raw pointer. Growth of the vector moves
        // the owning pointers, not the units themselves.
        mUnits.push_back(UnitUpdateLogic::create(footprint(cell), nullptr, true));
        const std::string t = std::to_string(type);
        // The script's health is a constant 50 of 100. Damage is journalled but does not lower it,
        // so a test that needs a dead unit sets the state itself.
        mUnits.back()->setLuaObj(
            scriptObject("{getUnitCType = function() return " + t +
                         " end, getHealth = function() return 50 end, getMaxHealth = function() return 100 end,"
                         " receiveDamage = function(self, d) journal[#journal + 1] = string.format('hit " +
                         t + " %g', d) return true end}"));
        mUnits.back()->setIsEnemy(enemySide);
        return mUnits.back().get();
    }
    HeroUpdateLogic* defender(int32_t type, float health, float maxHealth)
    {
        mHeroes.push_back(HeroUpdateLogic::create(footprint(Vec2(40, 40)), nullptr));
        // std::to_string writes a float with six decimals, such as "10.000000", which Lua reads as
        // a plain number.
        mHeroes.back()->setLuaObj(scriptObject("{getHealth = function() return " + std::to_string(health) +
                                               " end, getMaxHealth = function() return " + std::to_string(maxHealth) +
                                               " end}"));
        mHeroes.back()->setHeroType(type);
        return mHeroes.back().get();
    }
    // Journals the damage under the building's id. A repair reaches the same function as negative
    // damage, so it shows up as, for example, "building 1 -12.5".
    BuildingUpdateLogic* buildingLogic(uint32_t uid, const Vec2& center)
    {
        mBuildings.push_back(BuildingUpdateLogic::create(footprint(center, 2)));
        mBuildings.back()->setLuaObj(
            scriptObject("{receiveDamage = function(self, d) journal[#journal + 1] = string.format('building " +
                         std::to_string(uid) + " %g', d) return true end}"));
        // The id ties this logic to the base's building of the same id, whose health the wave
        // report reads.
        mBuildings.back()->setBuildingUID(uid);
        return mBuildings.back().get();
    }
    static std::string finishWaves(const std::vector<PostedAction>& actions)
    {
        // Reports are joined with a semicolon, so an empty result means no report was sent and a
        // semicolon in the text means more than one.
        std::string text;
        for (const PostedAction& action : actions)
        {
            if (action.name != "finish_wave")
                continue;
            text += text.empty() ? "" : "; ";
            for (const auto& [name, value] : action.args)
                text += name + "=" + value + " ";
        }
        return text;
    }

    // Declared ahead of the logics that point into it: members are destroyed in reverse order, so
    // the footprints go last.
    std::deque<GamePosition> mPositions;
    std::vector<std::unique_ptr<UnitUpdateLogic>> mUnits;
    std::vector<std::unique_ptr<HeroUpdateLogic>> mHeroes;
    std::vector<std::unique_ptr<BuildingUpdateLogic>> mBuildings;
};

// ---- Waves

TEST_F(DefenseLogicTest, TheThresholdLookupTakesTheLargestNumberedChildNotAboveTheWave)
{
    plist::Elem dict = plist::createElement(plist::tDict, nullptr, nullptr);
    // Besides three usable thresholds there are "0", "-3" and "x", none of which may be chosen.
    // Wave 0 therefore finds nothing although a child named "0" exists.
    for (const char* name : {"1", "5", "10", "0", "-3", "x"})
        plist::addInt(dict, name, 0);
    struct Case
    {
        uint32_t wave;
        uint32_t threshold;
        const char* name;  // null: none
    };
    // The names compare as numbers, not as text: wave 7 takes "5", and wave 10 takes "10" although
    // "5" sorts after it as a string.
    const Case cases[] = {
        {0, 0, nullptr}, {1, 1, "1"}, {4, 1, "1"}, {5, 5, "5"}, {7, 5, "5"}, {10, 10, "10"}, {1000, 10, "10"},
    };
    for (const Case& c : cases)
    {
        const dl::Threshold found = dl::findByWaveThreshold(dict, c.wave);
        EXPECT_EQ(found.threshold, c.threshold) << c.wave;
        if (c.name)
            EXPECT_STREQ(plist::getName(found.elem), c.name) << c.wave;
        else
            EXPECT_FALSE(found.elem) << c.wave;
    }
    // The dict has no parent to free it. The found elements refer into it, so it is destroyed
    // after the last of them has been read.
    plist::destroyElement(dict.elem);
}

// Calls findWaveInfo directly, without a base or a battle, to check scaling, defaults and which
// entries are dropped.
TEST_F(DefenseLogicTest, ThePowerScalesHealthAndDamageAndUnusableEntriesAreSkipped)
{
    useDefenseConfig([](plist::Elem root) {
        plist::Elem wave = plist::addDict(plist::addDict(root, "units_info"), "5");
        // "no_such_unit" matches no unit type, and the grenadier gets 0 health below. Both must be
        // skipped, which leaves the marine and the heavy robot.
        for (const char* name : {"space_marine", "no_such_unit", "grenadier", "heavy_robot"})
        {
            plist::Elem e = plist::addDict(wave, name);
            plist::addInt(e, "base_hp", std::string(name) == "grenadier" ? 0 : 1000);
            plist::addInt(e, "base_dps", 10);
        }
        // The killer is a bare number here, not a dict, so no health can be read from it and it is
        // skipped.
        plist::addInt(plist::addDict(plist::addDict(root, "heroes_info"), "5"), "killer", 0);
        plist::addDict(plist::getElem(plist::getElem(root, "heroes_info"), "5"), "tank");
        plist::Elem tank = plist::getElem(plist::getElem(plist::getElem(root, "heroes_info"), "5"), "tank");
        plist::addInt(tank, "base_hp", 500);
        // A step of 0.1 from threshold 5: wave 7 is two waves above it, so the factor is 1.2 and
        // 1000 health becomes 1200, 10 damage becomes 12.
        plist::addFloat(plist::addDict(root, "wave_power_coefs_diff"), "5", 0.1f);
    });
    zyr_test::AssertCapture asserts;
    struct Case
    {
        uint32_t wave;
        uint32_t hp;
        uint32_t dps;
    };
    for (const Case& c : {Case{5, 1000, 10}, Case{7, 1200, 12}})
    {
        std::vector<dl::UnitWaveInfo> infos;
        dl::findWaveInfo(false, c.wave, infos);
        ASSERT_EQ(infos.size(), 2u) << c.wave;  // the unknown name and the zero health are left out
        // The dict's order is the plist's; the test looks by type.
        std::sort(infos.begin(), infos.end(),
                  [](const dl::UnitWaveInfo& a, const dl::UnitWaveInfo& b) { return a.type < b.type; });
        EXPECT_EQ(infos[0].type, 0);
        EXPECT_TRUE(infos[0].leading);
        EXPECT_EQ(infos[0].baseHP, c.hp);
        EXPECT_EQ(infos[0].baseDPS, c.dps);
        EXPECT_EQ(infos[1].type, 9);
        // The config gives neither "capacity" nor "max_spawn_count", so these two are the fallback
        // values.
        EXPECT_EQ(infos[0].capacity, 1u);
        EXPECT_EQ(infos[0].maxSpawnCount, 1000u);
    }
    EXPECT_GE(asserts.countExpression("Unit baseHP is invalid! Skip it."), 2);
    // Heroes: the killer's health is 0, the tank leads.
    std::vector<dl::UnitWaveInfo> heroes;
    // Wave 6 is one above threshold 5, so the tank's 500 health is multiplied by 1.1 to 550.
    dl::findWaveInfo(true, 6, heroes);
    ASSERT_EQ(heroes.size(), 1u);
    EXPECT_TRUE(heroes[0].isHero);
    EXPECT_TRUE(heroes[0].leading);
    EXPECT_EQ(heroes[0].baseHP, 550u);
    // Wave 0 has no wave dict.
    asserts.clear();
    std::vector<dl::UnitWaveInfo> none;
    // The lowest threshold is 5, so the lookup for wave 0 comes back empty. The output list must
    // stay untouched and the failure is reported once.
    dl::findWaveInfo(false, 0, none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(asserts.countExpression("Fail to find available wave info!"), 1);
}

// The pinned draws are used in pairs, a segment and then a side: 3 with 1 gives segment 3 and its
// upper neighbour 4, while 9 with 0 gives segment 9 and its lower neighbour 8.
TEST_F(DefenseLogicTest, SpawnPointsAreTwoPairsOfNeighbouringDistinctSegmentsAtTheirStartCells)
{
    const std::vector<dl::SpawnPoint> pinned = dl::makeSpawnPoints(10);
    ASSERT_EQ(pinned.size(), 4u);
    EXPECT_EQ(pinned[0].segment, 3);
    EXPECT_FALSE(pinned[0].leading);
    EXPECT_EQ(pinned[1].segment, 4);
    EXPECT_TRUE(pinned[1].leading);
    EXPECT_EQ(pinned[2].segment, 9);
    EXPECT_EQ(pinned[3].segment, 8);
    EXPECT_FLOAT_EQ(pinned[1].x, 83.0f);
    EXPECT_FLOAT_EQ(pinned[1].y, 0.0f);
    EXPECT_FLOAT_EQ(pinned[2].x, 67.0f);
    EXPECT_FLOAT_EQ(pinned[2].y, 83.0f);
    // Segments are 16 cells long and run round the border. The first two sides count up from 0, so
    // segment 3 starts at x 48. The other two count down from 83, so segment 11 starts at x 83 -
    // 48 = 35.
    const struct
    {
        int32_t segment;
        float x, y;
    } cells[] = {{0, 0, 0}, {3, 48, 0}, {4, 83, 0}, {7, 83, 48}, {8, 83, 83}, {11, 35, 83}, {12, 0, 83}, {15, 0, 35}};
    for (const auto& c : cells)
    {
        // Starts outside the map, so a coordinate the function failed to write would not pass for
        // a valid 0.
        float x = -1, y = -1;
        dl::segmentStartCell(c.segment, x, y);
        EXPECT_FLOAT_EQ(x, c.x) << c.segment;
        EXPECT_FLOAT_EQ(y, c.y) << c.segment;
    }
    // A draw that hits a used segment is repeated; over many seeds the
    // partner is always a neighbour and the four differ.
    math::setRandomSource(nullptr);
    for (uint64_t seed = 1; seed <= 200; ++seed)
    {
        math::seedRandom(seed);
        const std::vector<dl::SpawnPoint> points = dl::makeSpawnPoints(10);
        ASSERT_EQ(points.size(), 4u);
        std::set<int32_t> segments;
        for (size_t p = 0; p < 4; p += 2)
        {
            // Distance round the ring of 16, with 16 added to keep it from going negative. 1 is
            // the next segment and 15 the previous one: from 15 to 0 it is (0 - 15 + 16) % 16 = 1.
            const int32_t d = (points[p + 1].segment - points[p].segment + 16) % 16;
            EXPECT_TRUE(d == 1 || d == 15) << seed;
        }
        for (const dl::SpawnPoint& point : points)
            segments.insert(point.segment);
        // A set drops duplicates, so four elements prove that the two pairs share no segment.
        EXPECT_EQ(segments.size(), 4u) << seed;
    }
    // Ends the seeded sequence, so later draws do not carry on from the last seed.
    math::unseedRandom();
}

// Builds one wave per case and checks the size, order, total health and positions of its queue.
// The points work in parallel: ten groups of three go to two leading points, five each. A point's
// fifth group starts at 12 seconds and its third unit comes at 14.
TEST_F(DefenseLogicTest, TheQueueFillsWithinTheWaveCapacityByGroups)
{
    struct Case
    {
        const char* what;
        std::vector<EntrySpec> units;
        int32_t capacity;
        const char* delay;
        size_t entries;
        // Time of the final queue entry. In the "max" case both points take a group at 0, and the
        // single unit left over follows at 3 seconds.
        float lastTime;
        double totalHP;
    };
    const Case cases[] = {
        // Ten groups of three at 30 each; a group moves its point 3 s on.
        {"groups", {{"space_marine", 10, 3, 1000, 100}}, 300, "0s", 30, 14.0f, 3000},
        // The second group no longer fits: dropped although two would.
        {"no fit", {{"space_marine", 10, 3, 1000, 100}}, 50, "0s", 3, 2.0f, 300},
        // The entry's most: 3 + 3 + 1.
        {"max", {{"space_marine", 10, 3, 7, 100}}, 300, "0s", 7, 3.0f, 700},
        // Attackers come after their delay.
        {"delay", {{"grenadier", 10, 1, 2, 100}}, 300, "5s", 2, 5.0f, 200},
        // Both lists.
        {"both", {{"space_marine", 10, 1, 1, 100}, {"grenadier", 20, 1, 1, 50}}, 300, "0s", 2, 0.0f, 150},
        // An entry from a later wave takes no part.
        {"later", {{"space_marine", 10, 1, 2, 100}, {"grenadier", 10, 1, 2, 50, 3}}, 300, "0s", 2, 0.0f, 200},
    };
    StarBase* base = load(game_logic::profile_data::MODE_DEFENSE);
    ASSERT_NE(base, nullptr);
    for (const Case& c : cases)
    {
        // Each case needs the same segments, since the position check below relies on 3, 4, 9 and
        // 8.
        pinRandom();
        defenseConfig(c.units, {}, c.capacity, c.delay);
        dl::loadConfig(1);
        const dl::WaveState& w = dl::getWaveState();
        ASSERT_EQ(w.spawnQueue.size(), c.entries) << c.what;
        EXPECT_FLOAT_EQ(w.spawnQueue.back().time, c.lastTime) << c.what;
        // An exact comparison works although the power at wave 1 is slightly above 1: the scaled
        // health is kept as a whole number, so 100 stays 100.
        EXPECT_DOUBLE_EQ(w.totalWaveHP, c.totalHP) << c.what;
        for (size_t i = 1; i < w.spawnQueue.size(); ++i)
            EXPECT_LE(w.spawnQueue[i - 1].time, w.spawnQueue[i].time) << c.what;
        // Leading entries come from the leading segments 4 and 8.
        for (const dl::SpawnEntry& e : w.spawnQueue)
        {
            // The queue refers to its entry by index, so unitInfos must not be reordered once the
            // queue is built.
            const bool leading = w.unitInfos[size_t(e.unitInfoIndex)].leading;
            // Segments 4 and 8 both start at x 83. The attacking ones differ: segment 3 starts at
            // (48, 0) and segment 9 at (67, 83), so y tells which x to expect.
            EXPECT_FLOAT_EQ(e.x, leading ? 83.0f : (e.y == 0.0f ? 48.0f : 67.0f)) << c.what;
        }
    }
}

TEST_F(DefenseLogicTest, ConfigurationFaultsUseTheirFallbacks)
{
    StarBase* base = load(game_logic::profile_data::MODE_DEFENSE);
    ASSERT_NE(base, nullptr);
    useDefenseConfig([](plist::Elem root) {
        plist::addInt(plist::addDict(plist::addDict(plist::addDict(root, "units_info"), "1"), "space_marine"),
                      "base_hp", 10);
    });
    zyr_test::AssertCapture asserts;
    pinRandom();
    dl::loadConfig(1);
    const dl::WaveState& w = dl::getWaveState();
    // The fallback duration of a wave, in seconds.
    EXPECT_FLOAT_EQ(w.waveTimeLeft, 60.0f);
    EXPECT_TRUE(w.isLastWave);  // no rewards: wave 0 is the last
    // 300 of capacity, one marine each, groups of one: the entry's 1000 are cut to 300.
    EXPECT_EQ(w.spawnQueue.size(), 300u);
    // The 300 marines share two leading points, 150 each at 0.1 seconds apiece, so the last comes
    // at 149 * 0.1 = 14.9. The tolerance allows for the error of adding 0.1 many times.
    EXPECT_NEAR(w.spawnQueue.back().time, 14.9f, 0.01f);
    for (const char* fault : {"Invalid wave duration!", "Invalid point spawn speed!", "Invalid wave capacity!",
                              "gCurWaveState.rewardResourceCount > 0", "wavePowerDiff > 0"})
        EXPECT_EQ(asserts.countExpression(fault), 1) << fault;
}

// ---- The battle

TEST_F(DefenseLogicTest, AWaveRunsItsTransitionSpawnsDropsRefusalsAndEndsWhenItsEnemiesAreGone)
{
    // Units cost 100 each against a capacity of 300. One marine, one grenadier and one killer fill
    // it, so the second marine that the entry allows finds no room.
    defenseConfig({{"space_marine", 100, 1, 2, 100}, {"grenadier", 100, 1, 1, 80}}, {{"killer", 100, 1, 1, 40}});
    StarBase* base = defenseBattle();
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(dl::isActive());
    // Scripts start the run: the record's wave 1.
    dl::prepareToStart();
    EXPECT_EQ(takeJournal(), "onDefenseModeWaveStarted 1 2");
    const dl::WaveState& w = dl::getWaveState();
    // Power: wave 1 at threshold 1 is 1.00001.
    ASSERT_EQ(w.spawnQueue.size(), 3u);
    // 100 for the marine, 80 for the grenadier and 40 for the killer.
    EXPECT_DOUBLE_EQ(w.totalWaveHP, 220.0);
    EXPECT_EQ(w.rewardResourceCount, 10);
    // Type 1 is the grenadier. The script journals the call before it refuses, so the attempt
    // remains visible.
    luaL_dostring(luaZyr::getState(), "refuse[1] = true");

    // The transition holds everything, the cooldowns too.
    ASSERT_TRUE(dl::useTech(dl::dttAirStrike));
    run(2.0f);
    EXPECT_EQ(takeJournal(), "");
    // Still the full 4 seconds after a 2 second transition: cooldowns run during the wave proper.
    EXPECT_FLOAT_EQ(dl::getTechCooldown(dl::dttAirStrike), 4.0f);
    EXPECT_FLOAT_EQ(w.waveTimeLeft, 10.0f);
    // A living enemy holds the wave; an emitter does not, nor a friend.
    UnitUpdateLogic* marine = enemy(0, Vec2(50, 50));
    enemy(7, Vec2(50, 51));
    enemy(1, Vec2(50, 52), false);
    zyr_test::LogCapture log;
    // 25 frames, or 6.25 seconds. That is short of the wave's 10, so the wave cannot end by time
    // here and the marine is what keeps it going.
    run(25.0f * 0.25f);
    // All three are due at once, in queue order: the grenadier first, then
    // the marine and the killer from their own segments (only the tank
    // leads); the refused grenadier is logged and dropped.
    EXPECT_EQ(takeJournal(), "unit 1 48,0 80 5; unit 0 83,0 100 5; hero 1 67,83 40 5");
    EXPECT_EQ(log.count("Failed to spawn unit with type 1"), 1);
    // The refused unit has left the queue too. If it stayed for another try, the wave could not
    // end by the death of its enemies.
    EXPECT_TRUE(w.spawnQueue.empty());
    EXPECT_LT(dl::getTechCooldown(dl::dttAirStrike), 4.0f);
    EXPECT_EQ(w.waveNumber, 1);
    // Goes through the units' damage tally into the wave's damage, the same way a technology's hit
    // does.
    marine->receiveDamageForTechs(99.0f);
    EXPECT_DOUBLE_EQ(w.waveDamage, 99.0);
    // The script's health stays at 50, so death has to be set by hand.
    marine->setState(UnitUpdateLogic::stateDead);
    // Discards the "hit" entry, so the next check sees only what the end of the wave journals.
    takeJournal();
    dl::update(0.25f);
    // The report, then wave 2.
    EXPECT_EQ(w.waveNumber, 2);
    EXPECT_EQ(takeJournal(), "onDefenseModeWaveStarted 2 2");
    // The end of the wave gives dead units 10 seconds before their logic is removed. The living
    // emitter keeps 0, which means no countdown.
    EXPECT_FLOAT_EQ(marine->getRemovalCountdown(), 10.0f);
    EXPECT_FLOAT_EQ(mUnits[1]->getRemovalCountdown(), 0.0f);  // alive
    EXPECT_DOUBLE_EQ(dl::getFinishedWavesDamage(), 99.0);
    // 99 of 220: 45% of 10 rounds to 5.
    EXPECT_EQ(dl::getEarnedRewards().getCount(ResourceWS::RED_CREDITS), 25 + 5);
    // In the recorded arguments "s:" marks a string and "i:" an integer. Damage and total health
    // travel as strings with six decimals.
    const std::vector<PostedAction> actions = attackActions();
    EXPECT_NE(finishWaves(actions).find("damage=s:99.000000 "), std::string::npos) << finishWaves(actions);
    EXPECT_NE(finishWaves(actions).find("total_wave_hp=s:220.000000"), std::string::npos);
}

TEST_F(DefenseLogicTest, TheLastWaveFinishesTheBattleAndReportsFromTheFinishingStatus)
{
    defenseConfig({{"space_marine", 100, 1, 1, 100}});
    // The highest index of the "rewards" array, so no wave follows. The record must be changed
    // before the base is loaded from the profile.
    mProfile.mutable_defense_mode_data()->set_wave_number(3);
    StarBase* base = defenseBattle();
    ASSERT_NE(base, nullptr);
    dl::prepareToStart();
    const dl::WaveState& w = dl::getWaveState();
    ASSERT_TRUE(w.isLastWave);
    // Eight frames for the transition and a ninth for the spawn, which empties the queue. From
    // then on the wave waits for its living enemies alone.
    run(2.25f);  // the transition and the marine
    UnitUpdateLogic* marine = enemy(0, Vec2(50, 50));
    marine->receiveDamageForTechs(40.0f);
    // Power 2.00001 at wave 3: the marine has 200 hp, 40 of them is 20%;
    // of 40 credits, 8 are earned and 32 remain to earn.
    EXPECT_EQ(dl::getRewardsToEarnInWave().getCount(ResourceWS::RED_CREDITS), 32);
    marine->setState(UnitUpdateLogic::stateDead);
    dl::update(0.25f);
    EXPECT_EQ(base->getAttackInfo().getStatus(), AttackInfo::sFinished);
    EXPECT_FALSE(dl::isActive());
    const std::string report = finishWaves(attackActions());
    EXPECT_NE(report.find("damage=s:40.000000"), std::string::npos) << report;
    // The battle's change to finished also reaches the engine's status listener, and that must not
    // send the same wave a second time.
    EXPECT_EQ(report.find(';'), std::string::npos);  // one report
    // Nothing counts once the engine is off.
    dl::addWaveDamage(5.0f);
    // The 40 dealt earlier are gone from the state as well, so this shows both that the state was
    // cleared and that the late 5 was ignored.
    EXPECT_DOUBLE_EQ(w.waveDamage, 0.0);
}

TEST_F(DefenseLogicTest, ABattleLeftEarlySendsNoReportAndASecondBattleStartsClean)
{
    defenseConfig({{"space_marine", 100, 1, 1, 100}});
    StarBase* base = defenseBattle();
    ASSERT_NE(base, nullptr);
    dl::prepareToStart();
    run(2.25f);
    // Gives the wave some damage, so the missing report below cannot be put down to there being
    // nothing to tell.
    dl::addWaveDamage(30.0f);
    ASSERT_TRUE(base->getAttackInfo().finishBattle("leave"));
    EXPECT_FALSE(dl::isActive());
    EXPECT_EQ(finishWaves(attackActions()), "");
    // Finishing the battle stops the engine but leaves the tally on. It goes off when the base
    // itself is left, as the end of this test shows.
    EXPECT_TRUE(UnitUpdateLogic::isDefenseDamageTally());

    // The next base: a fresh engine. Bases are told apart by the profile's
    // generation, since the second may take the freed address of the first.
    const uint32_t firstGeneration = gameAPI::profile::getStarBaseGeneration();
    // The first base is replaced while the second one starts. The tally must survive this: a
    // session that did not prepare the running battle may not switch it off.
    StarBase* second = defenseBattle();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(gameAPI::profile::getStarBaseGeneration(), firstGeneration);
    EXPECT_TRUE(dl::isActive());
    EXPECT_TRUE(UnitUpdateLogic::isDefenseDamageTally());
    // No wave is loaded until prepareToStart or loadConfig runs, so the fresh engine stands at 0.
    EXPECT_EQ(dl::getWaveState().waveNumber, 0);
    EXPECT_DOUBLE_EQ(dl::getWaveState().waveDamage, 0.0);
    EXPECT_FLOAT_EQ(dl::getTechCooldown(dl::dttAirStrike), 0.0f);
    // Leaving the base ends it for good.
    gameAPI::profile::shutdown();
    EXPECT_FALSE(UnitUpdateLogic::isDefenseDamageTally());
    EXPECT_FALSE(dl::isActive());
}

TEST_F(DefenseLogicTest, TheRewardSharesRoundAsTheWaveIsDestroyed)
{
    struct Case
    {
        int32_t reward;
        double total;
        double damage;
        int32_t earned;
        int32_t toEarn;
    };
    // Earned is reward * damage / total, rounded: 25 * 1500 / 4000 = 9.375 gives 9. A total of 0
    // earns nothing, and damage above the total counts as the total. The two shares are rounded
    // separately, so 7 at one half gives 3.5 and thus 4 on both sides.
    const Case cases[] = {
        {25, 4000, 1500, 9, 16}, {10, 1000, 400, 4, 6}, {10, 0, 0, 0, 10},
        {10, 1000, 5000, 10, 0}, {7, 1000, 500, 4, 4},
    };
    defenseConfig({{"space_marine", 1, 1, 1, 100}});
    StarBase* base = defenseBattle();
    ASSERT_NE(base, nullptr);
    dl::prepareToStart();
    for (const Case& c : cases)
    {
        // The accessor returns a const view of a global that is itself not const, so the cast lets
        // the test set up odd totals without building a wave for each.
        auto& w = const_cast<dl::WaveState&>(dl::getWaveState());
        w.rewardResourceCount = c.reward;
        w.totalWaveHP = c.total;
        // Cleared for each case because addWaveDamage adds to what is there.
        w.waveDamage = 0.0;
        dl::addWaveDamage(float(c.damage));
        // The 25 come from the record in SetUp. Rewards of earlier waves are part of the sum.
        EXPECT_EQ(dl::getEarnedRewards().getCount(ResourceWS::RED_CREDITS), 25 + c.earned) << c.reward;
        EXPECT_EQ(dl::getRewardsToEarnInWave().getCount(ResourceWS::RED_CREDITS), c.toEarn) << c.reward;
    }
    // Negative sums stop at 0.
    dl::addWaveDamage(-1e9f);
    EXPECT_DOUBLE_EQ(dl::getWaveState().waveDamage, 0.0);
}

TEST_F(DefenseLogicTest, TheReportListsDamagedBuildingsAndWoundedHeroesAndCarriesTheBattleTime)
{
    defenseConfig({{"space_marine", 1, 1, 1, 100}});
    StarBase* base = defenseBattle();
    ASSERT_NE(base, nullptr);
    dl::prepareToStart();
    // The headquarters at 37%, a storage destroyed, the rest whole.
    gameAPI::Building* hq = base->getBuildingByUID(kEnemyHQ);
    gameAPI::Building* storage = base->getBuildingByUID(kEnemyStorage);
    ASSERT_TRUE(hq && storage);
    buildingLogic(kEnemyHQ, Vec2(10, 10));
    buildingLogic(kEnemyStorage, Vec2(14, 10));
    // The tower has a logic too but stays at full health, so it must be absent from the report.
    buildingLogic(kEnemyTower, Vec2(18, 10));
    // 37.1% is reported as 37.00: the share is brought to a whole percentage.
    hq->setHealth(float(hq->getMaxHealth() * 0.371));
    storage->setHealth(0.0f);
    // The timer counts down from 300, so the time fought is 300 minus its value.
    base->getAttackInfo().setTimer(290.0f);  // 10 s of battle
    dl::_finishWave();
    // Ten seconds further on. The second report must again say 10 and not 20, because the time is
    // counted from the previous report.
    base->getAttackInfo().setTimer(280.0f);
    dl::_finishWave();
    std::vector<std::string> reports;
    for (const PostedAction& action : attackActions())
        if (action.name == "finish_wave")
        {
            std::string line;
            for (const auto& [name, value] : action.args)
                line += name + "=" + value + " ";
            reports.push_back(line);
        }
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "buildings_stats=s:{\"1\":37.00,\"5\":0.00} heroes_stats=s:{} damage=s:0.000000 "
                          "battle_time=i:10 total_wave_hp=s:100.000000 ");
    EXPECT_NE(reports[1].find("battle_time=i:10 "), std::string::npos) << reports[1];
}

TEST_F(DefenseLogicTest, ARemovalCountdownEndsItsUnitLogicAndNoneRunsAtZeroOrLess)
{
    struct Case
    {
        float countdown;
        int32_t framesAlive;  // updates of 0.25 s that answer true; -1: never ends
    };
    // Frames are 0.25 seconds. A countdown of 1 survives at 0.75, 0.5 and 0.25 and ends on the
    // fourth update, so three answer true. One of 0.1 ends on the first. Zero and negative values
    // mean that no countdown runs.
    const Case cases[] = {{0.0f, -1}, {-2.0f, -1}, {1.0f, 3}, {0.1f, 0}};
    for (const Case& c : cases)
    {
        UnitUpdateLogic* unit = enemy(0, Vec2(10, 10));
        HeroUpdateLogic* hero = defender(1, 10.0f, 100.0f);
        // The hero goes through the base type as well, so its own update has to honour the
        // countdown in the same way.
        for (UnitUpdateLogic* logic : {unit, static_cast<UnitUpdateLogic*>(hero)})
        {
            logic->setRemovalCountdown(c.countdown);
            int32_t alive = 0;
            // The limit of 20 frames stands for "does not end" and keeps the loop finite.
            while (alive < 20 && logic->update(0.25f))
                ++alive;
            EXPECT_EQ(alive, c.framesAlive < 0 ? 20 : c.framesAlive)
                << c.countdown << (logic == unit ? " unit " : " hero ") << logic->getRemovalCountdown();
        }
    }
}

// ---- Technologies

TEST_F(DefenseLogicTest, TechnologiesCoolDownOnlyWhileFightingAndScaleWithTheHeavyRobot)
{
    defenseConfig({{"heavy_robot", 300, 1, 1, 2000}});
    StarBase* base = load(game_logic::profile_data::MODE_DEFENSE);
    ASSERT_NE(base, nullptr);
    // Builds a wave without a battle. Radius and power can then be read, while useTech still
    // refuses.
    dl::loadConfig(1);
    // Inactive until the battle.
    EXPECT_FALSE(dl::useTech(dl::dttAirStrike));
    EXPECT_FLOAT_EQ(dl::getTechRadius(dl::dttAirStrike), 5.0f);
    // 50% of the heavy robot's 2000 health is 1000, the same for both strikes. The repair's 50 is
    // not scaled.
    EXPECT_NEAR(dl::getTechPower(dl::dttAirStrike), 50.0f * 2000.0f * 0.01f, 0.01f);
    EXPECT_NEAR(dl::getTechPower(dl::dttDurtyBomb), 1000.0f, 0.01f);
    EXPECT_FLOAT_EQ(dl::getTechPower(dl::dttRepair), 50.0f);
    EXPECT_FLOAT_EQ(dl::getRepairHealTime(), 2.0f);
    EXPECT_FLOAT_EQ(dl::getRepairHealRate(), 25.0f);
    zyr_test::AssertCapture asserts;
    // 3 is the count of types and so the first invalid one. Together with the -1 below it makes
    // two reports.
    EXPECT_FALSE(dl::useTech(3));
    EXPECT_FLOAT_EQ(dl::getTechCooldownMax(-1), 0.0f);
    EXPECT_EQ(asserts.countExpression("Invalid defense tech type"), 2);

    ASSERT_TRUE(toBattle(base->getAttackInfo()));
    // Loaded again because preparing the battle resets the wave state, and with it the heavy
    // robot's health.
    dl::loadConfig(1);
    enemy(0, Vec2(50, 50));  // holds the wave
    EXPECT_TRUE(dl::useTech(dl::dttAirStrike));
    EXPECT_FALSE(dl::useTech(dl::dttAirStrike));
    run(2.0f);  // the transition does not count
    EXPECT_FALSE(dl::useTech(dl::dttAirStrike));
    // Sixteen frames of the wave proper use up the 4 seconds. The wave lasts 10, so the living
    // marine keeps it from ending in between.
    run(4.0f);
    EXPECT_TRUE(dl::useTech(dl::dttAirStrike));
    // A cooldown of 0 fires every frame.
    EXPECT_TRUE(dl::useTech(dl::dttRepair));
    EXPECT_TRUE(dl::useTech(dl::dttRepair));

    // Without a heavy robot the strikes have no power.
    defenseConfig({{"space_marine", 10, 1, 1, 100}}, {{"tank", 10, 1, 1, 100}});
    dl::loadConfig(1);
    // The tank is a hero and the marine another type, so no heavy robot entry is found and its
    // health stays 0.
    EXPECT_FLOAT_EQ(dl::getTechPower(dl::dttAirStrike), 0.0f);
}

TEST_F(DefenseLogicTest, InADefenseBattleTheThreeTechnologiesTakeTheDefenseModesValues)
{
    // A heavy robot of 200 health makes a strike worth 50% of it, the 100 seen in the hits below.
    defenseConfig({{"heavy_robot", 300, 1, 1, 200}});
    StarBase* base = defenseBattle();
    ASSERT_NE(base, nullptr);
    dl::loadConfig(1);
    UnitUpdateLogic* near = enemy(0, Vec2(21, 20));
    enemy(1, Vec2(40, 40));         // out of range
    enemy(2, Vec2(20, 21), false);  // a defender
    takeJournal();
    std::vector<std::unique_ptr<TechUpdateLogic>> techs;
    // The first argument is a typed null pointer that is not dereferenced. It just carries the
    // class to create.
    auto make = [&](auto kind, const Vec2& at) {
        using K = std::remove_pointer_t<decltype(kind)>;
        std::unique_ptr<K> t = TechUpdateLogic::create<K>(footprint(at));
        // Taken before the owner moves into the list, which keeps the technology alive to the end
        // of the test.
        K* raw = t.get();
        raw->setLevel(0);
        techs.push_back(std::move(t));
        return raw;
    };
    // The rocket strike: its range and power, no targets of its own, the
    // attackers within range at its end.
    auto* strike = make(static_cast<techs_logic::AirStrikeUpdateLogic*>(nullptr), Vec2(20, 20));
    EXPECT_FLOAT_EQ(strike->getRange(), 5.0f);
    EXPECT_FLOAT_EQ(strike->getDamage(), 100.0f);
    EXPECT_FALSE(strike->addTarget(0));
    // Ends the strike at once, which is when its damage lands. The marine is 1 cell away, within
    // the range of 5. The unit at (40, 40) is beyond it, and the defender is spared although it is
    // near.
    strike->forceEnd();
    EXPECT_EQ(takeJournal(), "hit 0 100");
    // The dirty bomb: 2 s, every attacker at its end.
    auto* bomb = make(static_cast<techs_logic::DurtyBombUpdateLogic*>(nullptr), Vec2(20, 20));
    EXPECT_FLOAT_EQ(bomb->getLiveTime(), 2.0f);
    // Eight frames bring the bomb to exactly 2 seconds, where it has not gone off yet. The ninth
    // does it.
    for (int32_t i = 0; i < 8; ++i)
        bomb->update(0.25f);
    EXPECT_EQ(takeJournal(), "");
    bomb->update(0.25f);
    // Unlike the strike, the bomb ignores distance: the unit at (40, 40) is hit too, the defender
    // still not.
    EXPECT_EQ(takeJournal(), "hit 0 100; hit 1 100");
    // The repair: buildings within range mend frame by frame.
    buildingLogic(kEnemyHQ, Vec2(21, 21));
    buildingLogic(kEnemyTower, Vec2(50, 50));
    auto* repair = make(static_cast<techs_logic::NanoHealUpdateLogic*>(nullptr), Vec2(20, 20));
    EXPECT_FLOAT_EQ(repair->getLiveTime(), 2.0f);
    EXPECT_FLOAT_EQ(repair->getHealPerSecond(), 25.0f);
    // 25 per second over half a second mends 12.5. The tower, far beyond the 5 cells, gets
    // nothing.
    repair->update(0.5f);
    EXPECT_EQ(takeJournal(), "building 1 -12.5");
    (void)near;
}
// ---- Scripts

TEST_F(DefenseLogicTest, ScriptsReachTheEngineAndTheRecordThroughTheirFunctionsAndClass)
{
    defenseConfig({{"heavy_robot", 300, 1, 1, 200}});
    StarBase* base = defenseBattle();
    ASSERT_NE(base, nullptr);
    struct Case
    {
        const char* code;
        const char* expected;
    };
    const Case before[] = {
        {"defense_logic.dttRepair", "0"},
        {"defense_logic.dttAirStrike", "1"},
        {"defense_logic.dttDurtyBomb", "2"},
        {"defense_logic.numDefenseTechTypes", "3"},
        {"type(requestStarBaseForDefense)", "function"},
        {"type(requestDevStarBaseForDefense)", "function"},
    };
    for (const Case& c : before)
        EXPECT_EQ(zyr_test::evalLua(std::string("return ") + c.code), c.expected) << c.code;
    // Both calls run in one chunk, so the wave number is read after the record's wave has been
    // loaded.
    ASSERT_EQ(zyr_test::evalLua("defense_logic_prepareToStart() return defense_logic_getWaveNumber()"), "1");
    // The VIP bonus is the base's own (a VIP level left by an earlier test
    // raises it).
    int32_t withVip = 25;
    // Raises the passed amount in place, so the expected value follows whatever VIP level is in
    // force.
    base->getVip().getAbilityBonus(withVip, Vip::atRedCreditsBonus);
    // Kept in a named string because the table below stores its c_str pointer, which must stay
    // valid through the loop.
    const std::string withVipText = std::to_string(withVip);
    // The rows run in order and depend on it: the first useTech starts the cooldown that makes the
    // second fail and that getTechCooldown then reads as 4.
    const Case cases[] = {
        {"defense_logic_getTechRadius(defense_logic.dttAirStrike)", "5"},
        {"defense_logic_getTechPower(1)", "100"},
        {"defense_logic_getTechCooldownMax(2)", "4"},
        {"defense_logic_useTech(1)", "true"},
        {"defense_logic_useTech(1.7)", "false"},  // truncated to 1, cooling down
        {"defense_logic_getTechCooldown(1)", "4"},
        {"defense_logic_getTotalDamage()", "0"},
        {"defense_logic_getEarnedRedCreditsCount()", "25"},
        {"defense_logic_getRedCreditsToEarnInWaveCount()", "10"},
        {"defense_logic_getEarnedRedCreditsCountWithVip()", withVipText.c_str()},
        {"defense_logic_getHeroHealthPercent(2)", "1"},
        {"StarBaseHelper:getDefenseInfo():getWaveNumber()", "1"},
        {"StarBaseHelper:getDefenseInfo():isEnabled()", "true"},
        {"StarBaseHelper:getDefenseInfo():getEarnedRedCredits()", withVipText.c_str()},
        {"StarBaseHelper:getDefenseInfo():canCollectReward()", "false"},
        {"StarBaseHelper:getDefenseInfo():getBattleRemainedTime()", "300"},
        {"StarBaseHelper:getDefenseInfo():getNumLastResults()", "0"},
        {"DefenseInfo:getInfo_minHQLevel()", "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zyr_test::evalLua(std::string("return ") + c.code), c.expected) << c.code;
    // A type that is no number is reported and converted.
    zyr_test::LogCapture log;
    EXPECT_EQ(zyr_test::evalLua("return defense_logic_getTechRadius('x')"), "5");  // the repair's
    EXPECT_TRUE(log.contains("function must return a double, actual return type is [string]"));
    // The record's reward: nothing to collect in a run that goes on.
    zyr_test::AssertCapture asserts;
    // The record holds 25 credits, but its end time is two hours ahead, so the claim is refused
    // and reported once.
    EXPECT_EQ(zyr_test::evalLua("return StarBaseHelper:getDefenseInfo():collectReward()"), "false");
    EXPECT_EQ(asserts.countExpression("Invalid attempt to collect reward!"), 1);
}
}  // namespace
