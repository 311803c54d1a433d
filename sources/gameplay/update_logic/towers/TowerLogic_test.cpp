// Tower logics in battle: the target choice, the attack step over long
// steps, bullets and their hits, the six kinds' own timing, the tower
// artifacts, the turret's sprites and direction, the registry and the replay.
#include "gameplay/update_logic/towers/TowerKinds.h"

#include "gameAPI/logic/artifacts/Artifact.h"
#include "gameAPI/logic/attack/testing/AttackFixture.h"
#include "gameAPI/logic/attack/testing/RecordingListener.h"
#include "gameAPI/logic/buildings/Towers.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Texture.h"
#include "math/Random.h"
#include "testing/LogCapture.h"

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using namespace towers_logic;
using gameAPI::Artifact;

// Script objects that note every call as "name:method args" and answer
// from their table of answers (a function answers with its result).
const char* const kTowerScript = R"(
calls = {}
local function note(name, key, ...)
    local parts = {name .. ':' .. key}
    for i = 1, select('#', ...) do
        local v = select(i, ...)
        if type(v) == 'table' then v = v.name or 'table' end
        if type(v) == 'number' then v = string.format('%g', v) end
        if type(v) == 'userdata' then v = 'sprite' end
        parts[#parts + 1] = tostring(v)
    end
    calls[#calls + 1] = table.concat(parts, ' ')
end
function makeObject(name, answers)
    answers = answers or {}
    return setmetatable({name = name, answers = answers}, {__index = function(t, key)
        return function(self, ...)
            note(name, key, ...)
            local a = answers[key]
            if type(a) == 'function' then return a(self, ...) end
            return a
        end
    end})
end
function onAnalyticsReceiveDamage(...) note('global', 'analytics', ...) end
)";

// Tower artifacts of the defender: every roll succeeds unless a type is told to fail.
struct ArtifactRow
{
    // The game's own artifact type number. The saved profile's enum runs one higher, so
    // addTowerArtifacts() adds 1 when it writes the record.
    int32_t type;
    // Picks a chance of 1 in 1 or 0 in 1, so the outcome of a roll does not depend on the random
    // source.
    bool succeeds;
};

// Fixture that puts tower logics, units and buildings with recording Lua scripts into a loaded
// battle. A test usually drains the shared call list with takeCalls(), steps a tower with update()
// and then reads the new calls, the tower's state or the battle's own record. The raw pointers its
// helpers return stay owned by the vectors below, so clearing a vector ends them.
class TowerLogicTest : public AttackTest
{
protected:
    void SetUp() override
    {
        AttackTest::SetUp();
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kTowerScript), 0);
        dropConfig("towers");
        addConfig("towers", [](plist::Elem root) {
            plist::Elem levels = plist::addArray(root, "gattling_tower");
            // The three levels hold the same unit and factor, so the expected favourite does not
            // depend on which of them the tower stands at.
            for (int32_t level = 0; level < 3; ++level)
            {
                plist::Elem entry = plist::addDict(levels, nullptr);
                plist::addString(entry, "favorite_unit", "raider");
                plist::addFloat(entry, "favorite_dmg_coef", 3.0f);
            }
        });
    }
    // The towers go first, while the units and buildings that their targets and bullets refer to
    // still exist. The replay flag and the random source are shared by the whole process, so a
    // test that sets them would otherwise change the next one.
    void TearDown() override
    {
        mTowers.clear();
        mBuildings.clear();
        mUnits.clear();
        TowerLogicBase::setReplayDriving(false);
        math::setRandomSource(nullptr);
        AttackTest::TearDown();
    }

    // The defender's towers carry these artifacts (on the gatling type).
    void addTowerArtifacts(const std::vector<ArtifactRow>& rows)
    {
        // Replaces the modules config and then fills the profile. The tests call this before
        // battleBase(), so that both are in place when the attack is loaded.
        dropConfig("modules");
        addConfig("modules", [rows](plist::Elem root) {
            plist::addInt(root, "artifacts_max_level", 4);
            plist::Elem artifacts = plist::addDict(root, "artifacts");
            for (const ArtifactRow& row : rows)
            {
                plist::Elem entry = plist::addDict(artifacts, Artifact::getTypeName(row.type));
                plist::Elem levels = plist::addArray(entry, "levels");
                plist::Elem level = plist::addDict(levels, nullptr);
                // Artifact types read their strength under different keys. Giving the four keys
                // the same 50 means a test can count on 50 % whatever type it adds, for example a
                // factor of 1 + 0.5 = 1.5.
                for (const char* key : {"critCoef", "coef", "restore_coef", "damage_coef"})
                    plist::addInt(level, key, 50);
                plist::addInt(level, "duration", 7);
                plist::Elem probability = plist::addDict(level, "probability");
                // 1 action in 1 attempt is a certain success, 0 in 1 a certain failure.
                plist::addInt(probability, "actions", row.succeeds ? 1 : 0);
                plist::addInt(probability, "attempts", 1);
            }
        });
        for (const ArtifactRow& row : rows)
        {
            auto* record = mProfile.mutable_star_base()->mutable_player_modules()->add_artifacts();
            record->set_artifact_type(game_logic::modules::ArtifactType(row.type + 1));
            record->set_level(0);
            record->set_tower_type(
                game_logic::builds::BuildType(gameAPI::buildings::typeToProto(gameAPI::buildings::btGattlingTower)));
        }
    }

    // Makes a recording script object and returns a registry reference to it. Both arguments are
    // pasted into Lua source: the name must hold no single quote, and the answers must be a Lua
    // table written as text.
    static int32_t scriptObject(const std::string& name, const std::string& answers = "{}")
    {
        lua_State* L = luaZyr::getState();
        EXPECT_EQ(luaL_dostring(L, ("return makeObject('" + name + "', " + answers + ")").c_str()), 0);
        // The reference is taken while the object is still on the stack. It keeps the object alive
        // after the pop, which leaves the stack as it was found.
        const int32_t ref = luaZyr::makeRegistryRef(L, -1);
        lua_pop(L, 1);
        return ref;
    }
    // Returns the noted calls joined by '|' and starts a new list. Calls made during setup, such
    // as those of createSprites(), stay in the list until taken, so tests drain it just before the
    // step they measure.
    static std::string takeCalls()
    {
        lua_State* L = luaZyr::getState();
        luaL_dostring(L, "local t = table.concat(calls, '|') calls = {} return t");
        // The text is copied before the pop, because Lua owns the characters and may free them
        // once the value is off the stack.
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }
    // The calls whose text starts with `prefix`.
    static int32_t countCalls(const std::string& calls, const std::string& prefix)
    {
        int32_t n = 0;
        size_t at = 0;
        while ((at = calls.find(prefix, at)) != std::string::npos)
        {
            // A match counts at the start of the text or right after a separator. In "cat:x|t:x"
            // the prefix "t:x" counts once, not twice. Nothing is checked after the prefix, so
            // "analytics 4" would also match "analytics 40".
            if (at == 0 || calls[at - 1] == '|')
                ++n;
            at += prefix.size();
        }
        return n;
    }

    // An attacking unit at `cell`, its script named `name`.
    UnitUpdateLogic* unit(const std::string& name, const Vec2& cell, const std::string& answers = "{}",
                          bool enemy = true, bool flying = false)
    {
        mPositions.emplace_back();
        mPositions.back().setPosFromCenter(cell);
        // The logic is handed the address of the position just added, which therefore has to stay
        // in place as long as the unit lives.
        mUnits.push_back(UnitUpdateLogic::create(&mPositions.back(), nullptr, true));
        mUnits.back()->setLuaObj(scriptObject(name, answers));
        mUnits.back()->setIsEnemy(enemy);
        mUnits.back()->setIsFlying(flying);
        return mUnits.back().get();
    }
    BuildingUpdateLogic* building(uint32_t uid, const Vec2& center, const std::string& name)
    {
        // Unlike a unit, a building gets a size of 2 before it is centred, and a script that
        // answers receiveDamage with true.
        mPositions.emplace_back();
        mPositions.back().setSize(2);
        mPositions.back().setPosFromCenter(center);
        mBuildings.push_back(BuildingUpdateLogic::create(&mPositions.back()));
        mBuildings.back()->setLuaObj(scriptObject(name, "{receiveDamage = true}"));
        mBuildings.back()->setBuildingUID(uid);
        return mBuildings.back().get();
    }
    // A tower of a kind centred on `center`, bound to the defender's tower.
    template <class Kind>
    Kind* tower(const Vec2& center = Vec2(20, 20), float range = 10.0f, uint32_t uid = kEnemyTower,
                const std::string& answers = "{getVisualLevel = 1}")
    {
        // Every tower made here gets a script named "t", whatever its kind, so calls of two towers
        // cannot be told apart in the list. With 10 DPS and the default cycle of 1 s a plain shot
        // does 10 damage.
        mPositions.emplace_back();
        mPositions.back().setSize(2);
        mPositions.back().setPosFromCenter(center);
        std::unique_ptr<Kind> made = Kind::create(&mPositions.back());
        Kind* kind = made.get();
        // create() answers null when the tower registry is full, so the pointer is checked before
        // the tower is set up. A null result is passed on for the test to assert.
        if (!kind)
            return nullptr;
        kind->setLuaObj(scriptObject("t", answers));
        kind->setBuildingUID(uid);
        kind->setGameAPIBaseObjectUniqueID(uid);
        kind->setAttackRange(range);
        kind->setDPS(10.0f);
        mTowers.push_back(std::move(made));
        return kind;
    }
    // Loads the attack and moves it on to the battle. The result is null if either part fails, so
    // tests assert it before they make towers.
    gameAPI::StarBase* battleBase()
    {
        gameAPI::StarBase* base = loadAttack();
        if (!base || !toBattle(base->getAttackInfo()))
            return nullptr;
        return base;
    }
    // The tower records of the battle so far: the battle is finished and its
    // stream played back.
    std::vector<std::string> towerRecords(gameAPI::AttackInfo& info)
    {
        // Reading the records ends the battle, so tests do this last. Finishing takes a while,
        // hence the pumping until the status says so.
        EXPECT_TRUE(info.finishBattle("done"));
        EXPECT_TRUE(pumpUntil([&] { return info.getStatus() == gameAPI::AttackInfo::sFinished; }));
        const gameAPI::AttackLog& log = info.getAttackLog();
        RecordingListener listener;
        // A second log plays back the bytes of the first, so the tests check what was really
        // written to the stream and how it reads back, not what the tower meant to record.
        gameAPI::AttackLog player;
        EXPECT_TRUE(player.initPlayer(log.getData(), log.getDataSize()));
        player.setListener(&listener);
        listener.stopOnFinish = &player;
        EXPECT_TRUE(player.startPlaying(180));
        // The step limit, 20000 x 0.1 s = 2000 s of playback, keeps a stream that does not end
        // from hanging the test.
        for (int32_t i = 0; i < 20000 && player.getStatus() == gameAPI::AttackLog::sPlaying; ++i)
            player.update(0.1f);
        std::vector<std::string> out;
        for (const std::string& call : listener.calls)
            if (call.rfind("onTower", 0) == 0)
                out.push_back(call);
        return out;
    }
    static std::string joined(const std::vector<std::string>& lines)
    {
        std::string out;
        for (const std::string& line : lines)
            out += (out.empty() ? "" : " ") + line;
        return out;
    }
    // The text of the last reported condition, or an empty string without reports. Tests compare
    // it with the condition as written in the tower code, so rewording a condition there means
    // changing the tests too.
    std::string lastAssert() const { return mAsserts.count() ? mAsserts.reports().back().expression : ""; }

    // A deque, because the logics hold pointers to these positions and adding at the end of a
    // deque leaves existing elements where they are; a vector could move them. Being declared
    // before the logics, it is also destroyed after them.
    std::deque<GamePosition> mPositions;
    std::vector<std::unique_ptr<UnitUpdateLogic>> mUnits;
    std::vector<std::unique_ptr<BuildingUpdateLogic>> mBuildings;
    std::vector<std::unique_ptr<TowerLogicBase>> mTowers;
    zyr_test::AssertCapture mAsserts;
    zyr_test::LogCapture mLogs;
};

// ---- Target choice

TEST_F(TowerLogicTest, TheTargetIsTheNearestValidAttackerInRangeOutsideTheDeadZones)
{
    ASSERT_NE(battleBase(), nullptr);
    struct Candidate
    {
        const char* name;
        Vec2 cell;
        const char* answers;
        bool enemy;
        bool flying;
    };
    struct Row
    {
        const char* what;
        std::vector<Candidate> units;
        // As the rows use it, 0 passes over flyers, 1 passes over walkers and 2 accepts walkers.
        int32_t targetType;
        float deadZone;
        const char* chosen;  // "-" for none
    };
    const char* plain = "{}";
    // The script's answer to getUnitCType makes the unit a robomine, a type with a minimum
    // distance of its own on top of the tower's dead zone.
    const char* mine = "{getUnitCType = 4}";
    // The tower stands at (20, 20) with a range of 10. A unit at (30, 20) is exactly 10 away and
    // still valid, one at 30.1 is not. In the tie both units are 5 away, so a later unit has to be
    // strictly nearer to win. With a dead zone of 3 the unit at 2 is skipped for the one at 7.
    const Row rows[] = {
        {"exactly at the range is valid", {{"far", {30, 20}, plain, true, false}}, 2, 0, "far"},
        {"past the range is not", {{"past", {30.1f, 20}, plain, true, false}}, 2, 0, "-"},
        {"the nearest wins", {{"b", {26, 20}, plain, true, false}, {"a", {23, 20}, plain, true, false}}, 2, 0, "a"},
        {"ties keep the earlier unit",
         {{"first", {20, 25}, plain, true, false}, {"second", {25, 20}, plain, true, false}},
         2,
         0,
         "first"},
        {"inside the dead zone is not",
         {{"near", {22, 20}, plain, true, false}, {"out", {27, 20}, plain, true, false}},
         2,
         3,
         "out"},
        {"a defender is not", {{"friend", {22, 20}, plain, false, false}}, 2, 0, "-"},
        {"a flyer for a ground tower is not",
         {{"fly", {22, 20}, plain, true, true}, {"walk", {28, 20}, plain, true, false}},
         0,
         0,
         "walk"},
        {"a walker for an air tower is not", {{"walk", {22, 20}, plain, true, false}}, 1, 0, "-"},
        {"a robomine nearer than its own zone is not", {{"mine", {22, 20}, mine, true, false}}, 2, 0, "-"},
    };
    for (const Row& row : rows)
    {
        // Units and towers of the previous row must go first, or its units would still be
        // candidates in this one.
        mUnits.clear();
        mTowers.clear();
        GatlingUpdateLogic* t = tower<GatlingUpdateLogic>();
        ASSERT_NE(t, nullptr);
        t->setTargetType(row.targetType);
        t->setDeadZone(row.deadZone);
        std::vector<UnitUpdateLogic*> made;
        for (const Candidate& c : row.units)
            made.push_back(unit(c.name, c.cell, c.answers, c.enemy, c.flying));
        t->selectTarget(t->getAttackRange(), row.deadZone);
        const UnitUpdateLogic* chosen = t->getTarget().getUnit();
        std::string name = "-";
        // Turns the chosen pointer back into a name, so that a failure prints which unit was
        // taken. A null target matches no entry and leaves "-".
        for (size_t i = 0; i < made.size(); ++i)
            if (made[i] == chosen)
                name = row.units[i].name;
        EXPECT_EQ(name, row.chosen) << row.what;
    }
}

// Selecting again with a valid target writes no record. The two choices and the reset below
// therefore leave three records, although selectTarget() runs three times as well.
TEST_F(TowerLogicTest, AKeptTargetStaysWhileValidAndEachChangeAndResetIsRecorded)
{
    gameAPI::StarBase* base = battleBase();
    ASSERT_NE(base, nullptr);
    GatlingUpdateLogic* t = tower<GatlingUpdateLogic>();
    ASSERT_NE(t, nullptr);
    UnitUpdateLogic* far = unit("far", Vec2(26, 20));
    t->selectTarget(10, 0);
    ASSERT_EQ(t->getTarget().getUnit(), far);
    // A nearer unit does not take a valid target's place.
    UnitUpdateLogic* nearer = unit("near", Vec2(22, 20));
    t->selectTarget(10, 0);
    EXPECT_EQ(t->getTarget().getUnit(), far);
    // Once the kept one dies the nearest is taken.
    far->setState(UnitUpdateLogic::stateDead);
    t->selectTarget(10, 0);
    EXPECT_EQ(t->getTarget().getUnit(), nearer);
    t->clearTarget();
    EXPECT_FALSE(t->getTarget().hasTarget());
    // The reset's -1 travels in the record's 16-bit target field.
    const std::string tower = std::to_string(kEnemyTower);
    // The fields are the tower's building UID, the target's UID and 1 for a unit. The reset is
    // written as a target change too, not as a record of its own kind.
    EXPECT_EQ(joined(towerRecords(base->getAttackInfo())),
              "onTowerTarget(" + tower + "," + std::to_string(far->getUID()) + ",1) onTowerTarget(" + tower + "," +
                  std::to_string(nearer->getUID()) + ",1) onTowerTarget(" + tower + ",65535,1)");
}

// From the tower the wall is about 1.4 cells away, "store" 4 and "store2" 7, and the unit is 1
// away. Choosing "store" thus shows both that the wall is skipped and that units do not count
// while the tower is hacked.
TEST_F(TowerLogicTest, AHackedTowerShootsTheNearestOtherBuildingAndReturnsToUnits)
{
    ASSERT_NE(battleBase(), nullptr);
    GatlingUpdateLogic* t = tower<GatlingUpdateLogic>();
    ASSERT_NE(t, nullptr);
    unit("u", Vec2(21, 20));
    building(kEnemyWallA, Vec2(21, 21), "wall");  // walls are never targets
    building(kEnemyStorage2, Vec2(27, 20), "store2");
    BuildingUpdateLogic* store = building(kEnemyStorage, Vec2(24, 20), "store");
    t->addHacking(2.0f, 0.5f);
    EXPECT_TRUE(t->isHacking());
    // The target changes its kind as soon as the hacking is added, before any step has run.
    EXPECT_TRUE(t->getTarget().isBuildingKind());
    takeCalls();
    // A cooldown just below zero makes a shot due at once, so one step both chooses the building
    // and hits it.
    t->setCooldown(-0.01f);
    t->update(0.1f);
    EXPECT_EQ(t->getTarget().getBuilding(), store);
    // 10 DPS x 1 s x the hacked factor 0.5.
    const std::string calls = takeCalls();
    EXPECT_NE(calls.find("store:receiveDamage 5"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("wall:"), std::string::npos) << calls;
    // Hacked towers are not valid targets themselves; its hacking ends with the time.
    for (int i = 0; i < 20; ++i)
        t->update(0.1f);
    // The step above and these twenty make 2.1 s, just past the 2 s of hacking. The tower then
    // goes back to unit targets by itself.
    EXPECT_FALSE(t->isHacking());
    EXPECT_FALSE(t->getTarget().isBuildingKind());
    EXPECT_NE(takeCalls().find("t:removeHacking"), std::string::npos);
    t->update(0.1f);
    ASSERT_NE(t->getTarget().getUnit(), nullptr);
}

// ---- The attack step

TEST_F(TowerLogicTest, ALongStepOwesSeveralShotsEachRecordedBeforeItFires)
{
    struct Row
    {
        float cycle;
        float startCooldown;
        float dt;
        int32_t shots;
        float cooldownAfter;
    };
    // The rows follow one rule: a cooldown of zero or more is lowered by dt, one already below
    // zero is left alone, and while it is negative a shot is fired and one cycle added. Second
    // row: 0 - 0.5 = -0.5, one shot, +1 gives 0.5. Last row: -0.05 stays, one shot, +1 gives 0.95
    // and not 0.85.
    const Row rows[] = {
        {0.1f, 0.0f, 0.25f, 3, 0.05f},  // -0.25 -> -0.15 -> -0.05 -> 0.05
        {1.0f, 0.0f, 0.5f, 1, 0.5f},
        {1.0f, 0.5f, 0.25f, 0, 0.25f},
        // A due cooldown that waited without a target fires at once.
        {1.0f, -0.05f, 0.1f, 1, 0.95f},
    };
    gameAPI::StarBase* base = battleBase();
    ASSERT_NE(base, nullptr);
    // Summed over the rows, because they all fight in the same battle and so write to one record.
    int32_t shots = 0;
    for (const Row& row : rows)
    {
        mTowers.clear();
        mUnits.clear();
        GatlingUpdateLogic* t = tower<GatlingUpdateLogic>();
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(t->setAttackCycleTime(row.cycle));
        t->setCooldown(row.startCooldown);
        unit("u", Vec2(22, 20), "{receiveDamage = true}");
        takeCalls();
        t->update(row.dt);
        const std::string calls = takeCalls();
        EXPECT_EQ(countCalls(calls, "t:startHitAnimation"), row.shots) << row.cycle << " " << row.dt;
        EXPECT_NEAR(t->getCooldown(), row.cooldownAfter, 1e-4) << row.cycle << " " << row.dt;
        shots += row.shots;
    }
    // Each shot went into the record as the tower's shot.
    int32_t recordedShots = 0;
    // A shot comes back from the stream as onTowerResetTarget, despite that name. The rows should
    // leave 3 + 1 + 0 + 1 = 5 of them.
    for (const std::string& record : towerRecords(base->getAttackInfo()))
        recordedShots += record == "onTowerResetTarget(" + std::to_string(kEnemyTower) + ")" ? 1 : 0;
    EXPECT_EQ(recordedShots, shots);
}

// The refused cycles leave the default of 1 s in place, and the cooldown figures below are worked
// out with it.
TEST_F(TowerLogicTest, APausedDestroyedOrTargetlessTowerDoesNotFireAndAZeroCycleIsRefused)
{
    ASSERT_NE(battleBase(), nullptr);
    GatlingUpdateLogic* t = tower<GatlingUpdateLogic>();
    ASSERT_NE(t, nullptr);
    for (float bad : {0.0f, -1.0f})
    {
        mAsserts.clear();
        EXPECT_FALSE(t->setAttackCycleTime(bad));
        EXPECT_EQ(lastAssert(), "attackCycleTime > 0");
        EXPECT_EQ(t->getAttackCycleTime(), 1.0f);
    }
    // No target: the cooldown runs to its first negative value and stops.
    t->update(0.5f);
    // The first step brought the cooldown from 0 to -0.5. These two find it negative already and
    // leave it, so time without a target does not pile up shots.
    t->update(0.6f);
    t->update(0.6f);
    EXPECT_NEAR(t->getCooldown(), -0.5f, 1e-5);
    unit("u", Vec2(22, 20), "{receiveDamage = true}");
    GatlingUpdateLogic* paused = tower<GatlingUpdateLogic>(Vec2(20, 22));
    paused->setCooldown(-1.0f);
    // The three towers share the script name "t", so the paused and the destroyed one are stepped
    // on their own and their calls taken before the working tower moves.
    paused->pause();
    EXPECT_FALSE(paused->isActive());
    GatlingUpdateLogic* destroyed = tower<GatlingUpdateLogic>(Vec2(20, 24));
    destroyed->setCooldown(-1.0f);
    destroyed->setDestroyed();
    takeCalls();
    paused->update(0.1f);
    destroyed->update(0.1f);
    EXPECT_EQ(countCalls(takeCalls(), "t:startHitAnimation"), 0);
    EXPECT_FALSE(paused->getTarget().hasTarget());
    // 1.7 s passed without a target, yet one shot is owed: -0.5 + 1 = 0.5 is no longer negative.
    t->update(0.1f);
    EXPECT_EQ(countCalls(takeCalls(), "t:startHitAnimation"), 1);
}

// The cooldown of -1 would fire on the first step, so the missing shots are due to the block
// alone.
TEST_F(TowerLogicTest, AnEmpBlockDropsTheTargetEveryStepAndEndsOnce)
{
    ASSERT_NE(battleBase(), nullptr);
    GatlingUpdateLogic* t = tower<GatlingUpdateLogic>();
    ASSERT_NE(t, nullptr);
    unit("u", Vec2(22, 20), "{receiveDamage = true}");
    t->setCooldown(-1.0f);
    t->addEmpBlock(0.25f);
    EXPECT_TRUE(t->isEmpBlocking());
    const float rotation = t->getRotation();
    takeCalls();
    for (int i = 0; i < 5; ++i)
    {
        t->update(0.1f);
        // Two steps leave 0.25 - 0.2 = 0.05 s of the block. The third ends it, so the target and
        // the rotation are checked for the first two steps only.
        if (i < 2)
        {
            EXPECT_FALSE(t->getTarget().hasTarget());
            EXPECT_EQ(t->getRotation(), rotation);
        }
    }
    const std::string calls = takeCalls();
    EXPECT_EQ(countCalls(calls, "t:removeEmpBlock"), 1) << calls;
    // The number of shots depends on how many steps are left after the block, so the test asks for
    // a minimum, while the removal must be announced exactly once.
    EXPECT_GE(countCalls(calls, "t:startHitAnimation"), 1) << calls;
    EXPECT_TRUE(t->getTarget().hasTarget());
}

TEST_F(TowerLogicTest, TheShotDamageTakesTheRampageHackedAndFavouriteFactors)
{
    ASSERT_NE(battleBase(), nullptr);
    GatlingUpdateLogic* t = tower<GatlingUpdateLogic>();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->getTowerBuilding(), nullptr);
    // Both values come from the towers config that SetUp() wrote, taken when the tower was bound
    // to its game-state tower.
    EXPECT_EQ(t->getFavouriteUnit(), gameAPI::units::utRider);
    EXPECT_EQ(t->getFavouriteFactor(), 3.0f);
    t->setAttackCycleTime(0.5f);
    UnitUpdateLogic* rider = unit("rider", Vec2(22, 20), "{getUnitCType = 2}");
    UnitUpdateLogic* marine = unit("marine", Vec2(22, 21), "{getUnitCType = 0}");
    // Damage is DPS times cycle: 10 x 0.5 = 5. The favourite unit triples it to 15, and a null
    // unit stands for a building, which has no favourite factor.
    EXPECT_FLOAT_EQ(t->shotDamage(marine), 5.0f);
    EXPECT_FLOAT_EQ(t->shotDamage(rider), 15.0f);
    EXPECT_FLOAT_EQ(t->shotDamage(nullptr), 5.0f);
    t->addHacking(1.0f, 0.5f);
    // The hacked factor multiplies what is already there: 5 x 3 x 0.5 = 7.5 for the favourite unit
    // and 5 x 0.5 = 2.5 for a building.
    EXPECT_FLOAT_EQ(t->shotDamage(rider), 7.5f);
    EXPECT_FLOAT_EQ(t->shotDamage(nullptr), 2.5f);
}

// ---- Bullets

TEST_F(TowerLogicTest, ABulletHitsOnceOnlyAnAliveAttackerAndItsRemovalVisitsTheMovedOne)
{
    ASSERT_NE(battleBase(), nullptr);
    RocketLauncherUpdateLogic* t = tower<RocketLauncherUpdateLogic>();
    ASSERT_NE(t, nullptr);
    UnitUpdateLogic* a = unit("a", Vec2(22, 20), "{receiveDamage = true}");
    UnitUpdateLogic* b = unit("b", Vec2(22, 22), "{receiveDamage = true}");
    UnitUpdateLogic* c = unit("c", Vec2(22, 24), "{receiveDamage = true}");
    // Lands now, lands later, lands now (moved into the first gap and hit in the same step).
    ASSERT_TRUE(t->addBullet(new LogicalBullet(t, a, 0.05f, 4.0f)));
    ASSERT_TRUE(t->addBullet(new LogicalBullet(t, b, 0.5f, 4.0f)));
    ASSERT_TRUE(t->addBullet(new LogicalBullet(t, c, 0.05f, 4.0f)));
    t->pause();  // only the bullets move
    takeCalls();
    // The step covers the two flights of 0.05 s but not the one of 0.5 s. When the first bullet
    // goes, the last one takes its index, so that index has to be looked at again; moving straight
    // on would leave the hit on "c" for the next step.
    t->update(0.1f);
    std::string calls = takeCalls();
    EXPECT_EQ(countCalls(calls, "a:receiveDamage"), 1) << calls;
    EXPECT_EQ(countCalls(calls, "c:receiveDamage"), 1) << calls;
    EXPECT_EQ(countCalls(calls, "global:analytics 4"), 2) << calls;
    EXPECT_EQ(t->getNumBullets(), 1u);
    // The unit died in flight: nothing is applied, the bullet goes.
    b->setState(UnitUpdateLogic::stateDead);
    // The second bullet had 0.4 s left, so it lands in this step and finds its unit dead.
    t->update(0.5f);
    calls = takeCalls();
    EXPECT_EQ(calls.find("b:receiveDamage"), std::string::npos) << calls;
    EXPECT_EQ(t->getNumBullets(), 0u);
    // A unit that ended before the hit is not reached at all.
    ASSERT_TRUE(t->addBullet(new LogicalBullet(t, a, 0.05f, 4.0f)));
    // Erasing the entry destroys the unit while a bullet is still on its way to it. The bullet has
    // to notice this and must not use the old pointer.
    mUnits.erase(mUnits.begin());
    t->update(0.1f);
    EXPECT_EQ(takeCalls().find("a:"), std::string::npos);
    EXPECT_EQ(t->getNumBullets(), 0u);
}

TEST_F(TowerLogicTest, TheBulletArrayRefusesANullBulletAndThe301stWithTheirLogLines)
{
    ASSERT_NE(battleBase(), nullptr);
    RocketLauncherUpdateLogic* t = tower<RocketLauncherUpdateLogic>();
    ASSERT_NE(t, nullptr);
    UnitUpdateLogic* a = unit("a", Vec2(22, 20));
    mAsserts.clear();
    EXPECT_FALSE(t->addBullet(nullptr));
    EXPECT_EQ(lastAssert(), "bullet");
    EXPECT_TRUE(mLogs.contains("tried to add bullet == NULL!"));
    // The long flight of 5 s and the absence of updates keep the bullets in the array, so it fills
    // up to the limit.
    for (uint32_t i = 0; i < TowerLogicBase::kMaxBullets; ++i)
        ASSERT_TRUE(t->addBullet(new LogicalBullet(t, a, 5.0f, 1.0f)));
    EXPECT_FALSE(t->addBullet(new LogicalBullet(t, a, 5.0f, 1.0f)));
    EXPECT_EQ(lastAssert(), "mBullets.canAdd()");
    EXPECT_TRUE(mLogs.contains("trying to add bullet, but no space left in bullet array!"));
    EXPECT_EQ(t->getNumBullets(), TowerLogicBase::kMaxBullets);
    mAsserts.clear();
    // The cast gives the null the unit type, so the constructor for a unit target is the one
    // tested. The bullet is made all the same; the constructor can report a null target but not
    // refuse it.
    LogicalBullet orphan(t, static_cast<UnitUpdateLogic*>(nullptr), 1.0f, 1.0f);
    EXPECT_EQ(lastAssert(), "mUnit");
    EXPECT_TRUE(mLogs.contains("created bullet with target unit == NULL!"));
}

// ---- The kinds

TEST_F(TowerLogicTest, TheAntiAirDelaysItsShotDropsMissedCyclesWaitsForATargetAndSplashes)
{
    gameAPI::StarBase* base = battleBase();
    ASSERT_NE(base, nullptr);
    AntiAirUpdateLogic* t = tower<AntiAirUpdateLogic>();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->setAttackCycleTime(0.25f));
    // Fast enough for the splash bullets further down to land within a single step of 0.1 s.
    t->setBulletSpeed(100.0f);
    UnitUpdateLogic* a = unit("a", Vec2(22, 20), "{receiveDamage = true}");
    takeCalls();
    // dt 1.0 with a cycle of 0.25: one shot is scheduled, not four.
    t->update(1.0f);
    // The cooldown falls to -1.0 and four cycles of 0.25 bring it back to 0. The missed cycles are
    // used up although a single shot comes of them.
    EXPECT_NEAR(t->getCooldown(), 0.0f, 1e-6);
    // The full delay is still there after a step of 1 s: the step that schedules a shot does not
    // run its delay down as well.
    EXPECT_FLOAT_EQ(t->getShotDelay(), AntiAirUpdateLogic::kShotDelay);
    EXPECT_EQ(countCalls(takeCalls(), "t:spawnBulletEffects"), 0);
    // The target dies within the delay: the shot waits for the next one.
    t->setCooldown(5.0f);
    a->setState(UnitUpdateLogic::stateDead);
    // The delay runs out in this step with no living target. The cooldown of 5 set above keeps a
    // newly scheduled shot from hiding what happens to the old one.
    t->update(0.3f);
    EXPECT_FLOAT_EQ(t->getShotDelay(), AntiAirUpdateLogic::kWaitingDelay);
    EXPECT_EQ(countCalls(takeCalls(), "t:spawnBulletEffects"), 0);
    // Splash bullets for the units around the new target.
    t->setSplashRange(2.0f);
    // "b" is nearest to the tower at 4 cells. With a splash range of 2 around it, "c" at 1 cell is
    // hit and "d" at 5 is not, which makes two bullets.
    unit("b", Vec2(24, 20), "{receiveDamage = true}");
    unit("c", Vec2(25, 20), "{receiveDamage = true}");
    unit("d", Vec2(29, 20), "{receiveDamage = true}");
    t->update(0.01f);  // b is chosen
    t->update(0.01f);  // the waiting shot fires
    std::string calls = takeCalls();
    EXPECT_EQ(countCalls(calls, "t:spawnBulletEffects"), 1) << calls;
    EXPECT_EQ(t->getNumBullets(), 2u);
    // Targets hit divided by shots: one shot at two units gives 2 / 1. The shot that had to wait
    // is counted once, when it fires.
    EXPECT_FLOAT_EQ(t->getTargetsAvg(), 2.0f);
    t->update(0.1f);
    calls = takeCalls();
    EXPECT_EQ(countCalls(calls, "b:receiveDamage"), 1) << calls;
    EXPECT_EQ(countCalls(calls, "c:receiveDamage"), 1) << calls;
    EXPECT_EQ(calls.find("d:receiveDamage"), std::string::npos) << calls;
    // The anti-air records target changes but no shots.
    for (const std::string& record : towerRecords(base->getAttackInfo()))
        EXPECT_NE(record.rfind("onTowerResetTarget(", 0), 0u) << record;
}

TEST_F(TowerLogicTest, APlasmaTowerWithoutDelayFightsAtOnceAndWithOneAppearsOnItsTarget)
{
    ASSERT_NE(battleBase(), nullptr);
    PlasmaUpdateLogic* now = tower<PlasmaUpdateLogic>();
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->hasAppeared());
    // Its range of 5 keeps the first unit, placed beside the other tower, well out of reach, so it
    // has no reason to appear yet.
    PlasmaUpdateLogic* later = tower<PlasmaUpdateLogic>(Vec2(40, 40), 5.0f);
    later->setAppearDelay(1.0f);
    EXPECT_FALSE(later->hasAppeared());
    // Not yet appeared it is no target for a hacked tower.
    GatlingUpdateLogic* hacked = tower<GatlingUpdateLogic>(Vec2(40, 43), 10.0f);
    hacked->addHacking(10.0f, 1.0f);
    EXPECT_FALSE(hacked->isValidBuildingTarget(later, Vec2(40, 43), 10, 0));
    // No attacker in range: it stays hidden.
    unit("u", Vec2(22, 20), "{receiveDamage = true}");
    now->setCooldown(-0.1f);
    later->setCooldown(-0.1f);
    takeCalls();
    // 3 s with a cycle of 1 s and a shot due at the start make at least three shots. Both towers
    // write as "t", so the separate checks on the second one show that it stayed hidden.
    for (int i = 0; i < 30; ++i)
    {
        now->update(0.1f);
        later->update(0.1f);
    }
    std::string calls = takeCalls();
    EXPECT_GE(countCalls(calls, "t:startShootFx"), 3) << calls;
    EXPECT_FALSE(later->hasAppeared());
    EXPECT_FALSE(later->isAppearing());
    // An attacker in its range starts the appearing; it fights once the timer is over.
    unit("v", Vec2(42, 40), "{receiveDamage = true}");
    later->update(0.1f);
    EXPECT_TRUE(later->isAppearing());
    EXPECT_EQ(countCalls(takeCalls(), "t:startAppearAnimation"), 1);
    // 15 steps are 1.5 s, enough for the delay of 1 s and a limit if the tower does not appear.
    // The loop stops once it has appeared, leaving the first shot to the step below.
    for (int i = 0; i < 15 && !later->hasAppeared(); ++i)
        later->update(0.1f);
    EXPECT_TRUE(later->hasAppeared());
    EXPECT_TRUE(hacked->isValidBuildingTarget(later, Vec2(40, 43), 10, 0));
    later->update(0.1f);
    // Counts everything since the appearing began. Exactly one shot means that none was fired
    // during the animation and that the due cooldown was kept for the end of it.
    EXPECT_EQ(countCalls(takeCalls(), "t:startShootFx"), 1);
}

TEST_F(TowerLogicTest, TheTeslaFiresAtACooldownOfZeroChainsToEveryUnitInItsExtraRangeAndSoundsOnImpact)
{
    ASSERT_NE(battleBase(), nullptr);
    TeslaUpdateLogic* t = tower<TeslaUpdateLogic>();
    ASSERT_NE(t, nullptr);
    t->setLightningsDelays(0.2f, 0.5f);
    t->setAdditionalAttackRange(3.0f);
    // The chain is measured from the first unit hit, not from the tower. From (22, 20) the next
    // two are 2 and 2.5 cells away, inside the extra range of 3, and the last is 4 away, although
    // the tower itself could reach it.
    unit("main", Vec2(22, 20), "{receiveDamage = true}");
    unit("near1", Vec2(24, 20), "{receiveDamage = true}");
    unit("near2", Vec2(22, 22.5f), "{receiveDamage = true}");
    unit("far", Vec2(26, 20), "{receiveDamage = true}");
    t->setCooldown(0.1f);
    takeCalls();
    // Here a cooldown of exactly 0 is enough, while the attack step shared by other kinds waits
    // for a negative one.
    t->update(0.1f);  // the cooldown reaches exactly 0: it fires
    std::string calls = takeCalls();
    EXPECT_EQ(countCalls(calls, "t:startedAttack"), 1) << calls;
    EXPECT_EQ(t->getNumBullets(), 1u);
    t->update(0.2f);
    calls = takeCalls();
    EXPECT_EQ(countCalls(calls, "main:receiveDamage 10"), 1) << calls;
    EXPECT_EQ(countCalls(calls, "t:startFirstLightningFx main"), 1) << calls;
    EXPECT_EQ(t->getNumBullets(), 2u);
    // The impact was 0.35 s ago at most, less than the second delay of 0.5 s, so that delay cannot
    // run in full from the impact. Counted from the shot it fits: 0.2 + 0.35 = 0.55. The cycle of
    // 1 s keeps a second shot out of these steps.
    t->update(0.35f);
    calls = takeCalls();
    EXPECT_EQ(countCalls(calls, "near1:receiveDamage"), 1) << calls;
    EXPECT_EQ(countCalls(calls, "near2:receiveDamage"), 1) << calls;
    EXPECT_EQ(calls.find("far:receiveDamage"), std::string::npos) << calls;
    EXPECT_EQ(countCalls(calls, "t:startSmallChildLightningFx main"), 2) << calls;
}

TEST_F(TowerLogicTest, TheMultiRocketFiresOnlyPreparedAndSplashesWithOneRoll)
{
    ASSERT_NE(battleBase(), nullptr);
    MultiRocketUpdateLogic* t = tower<MultiRocketUpdateLogic>();
    ASSERT_NE(t, nullptr);
    // The prepare states: 1 always, 0 and 2 only from 1.
    struct Row
    {
        int32_t from;
        int32_t to;
        bool reported;
    };
    for (const Row& row : {Row{0, 1, false}, Row{1, 2, false}, Row{2, 1, false}, Row{1, 0, false}, Row{0, 2, true},
                           Row{2, 0, true}, Row{2, 2, true}})
    {
        // State 1 is accepted from any state and both others are accepted from 1, so going through
        // it reaches the row's starting state. The reports are cleared again afterwards, so that
        // only the last change is judged.
        mAsserts.clear();
        t->setPrepareForAttackState(1);
        t->setPrepareForAttackState(row.from);
        mAsserts.clear();
        t->setPrepareForAttackState(row.to);
        EXPECT_EQ(mAsserts.count() > 0, row.reported) << row.from << "->" << row.to;
        // A change out of order is reported but still made, so the new state holds in every row.
        EXPECT_EQ(t->getPrepareForAttackState(), row.to);
    }
    t->setPrepareForAttackState(1);
    t->setPrepareForAttackState(0);
    t->setSplashRange(3.0f);
    t->setTimeToTarget(0.2f);
    unit("a", Vec2(22, 20), "{receiveDamage = true}");
    unit("b", Vec2(24, 20), "{receiveDamage = true}");
    t->setCooldown(-0.1f);
    takeCalls();
    // The target is chosen in this step, after the tower has looked whether it needs to prepare.
    // The request to the script therefore comes one step later.
    t->update(0.1f);
    std::string calls = takeCalls();
    EXPECT_EQ(countCalls(calls, "t:prepareForAttack"), 0) << calls;  // no target before this step
    t->update(0.1f);
    calls = takeCalls();
    EXPECT_EQ(countCalls(calls, "t:prepareForAttack"), 1) << calls;
    // Preparing: it turns but never fires.
    t->setPrepareForAttackState(1);
    for (int i = 0; i < 5; ++i)
        t->update(0.1f);
    EXPECT_EQ(countCalls(takeCalls(), "t:spawnBulletEffects"), 0);
    t->setPrepareForAttackState(2);
    // In state 2 the shot that has been due since the start is let go. While the tower was
    // preparing, it was held back and not lost.
    t->update(0.1f);
    EXPECT_EQ(countCalls(takeCalls(), "t:spawnBulletEffects"), 1);
    // The step equals the time to target, so both rockets land: one on the target and one on the
    // unit 2 cells from it, inside the splash range of 3.
    t->update(0.2f);
    calls = takeCalls();
    EXPECT_EQ(countCalls(calls, "a:receiveDamage"), 1) << calls;
    EXPECT_EQ(countCalls(calls, "b:receiveDamage"), 1) << calls;
    EXPECT_FLOAT_EQ(t->getTargetsAvg(), 2.0f);
}

TEST_F(TowerLogicTest, ACriticalGatlingHitOnABuildingWhileHackedCallsItsOwnScriptAndRecordsNothing)
{
    // The certain roll makes the hit critical without a fixed random source.
    addTowerArtifacts({{Artifact::tTowersDestruction, true}});
    gameAPI::StarBase* base = battleBase();
    ASSERT_NE(base, nullptr);
    GatlingUpdateLogic* t = tower<GatlingUpdateLogic>();
    ASSERT_NE(t, nullptr);
    building(kEnemyStorage, Vec2(24, 20), "store");
    t->addHacking(5.0f, 1.0f);
    t->setCooldown(-0.1f);
    takeCalls();
    t->update(0.1f);
    std::string calls = takeCalls();
    // 10 DPS x 1 s, x (1 + 50 %) critical; the analytics see the damage before the bonus.
    EXPECT_EQ(countCalls(calls, "store:receiveDamage 15"), 1) << calls;
    EXPECT_EQ(countCalls(calls, "t:onCritDamage"), 1) << calls;
    EXPECT_EQ(calls.find("store:onCritDamage"), std::string::npos) << calls;
    EXPECT_EQ(countCalls(calls, "global:analytics 10"), 1) << calls;
    EXPECT_TRUE(t->isUsingArtifact(Artifact::tTowersDestruction));
    for (const std::string& record : towerRecords(base->getAttackInfo()))
        EXPECT_NE(record.rfind("onTowerTargetCrit(", 0), 0u) << record;
}

// ---- Artifacts

TEST_F(TowerLogicTest, ArtifactsAreReadAtBindingAndReceivedDamageRollsAbsorptionReflectionThenQuantum)
{
    // The order here differs from the order of the calls expected below, which shows that the
    // rolls do not follow the order of the profile.
    addTowerArtifacts({{Artifact::tTowersDurability, true},
                       {Artifact::tTowersRampage, true},
                       {Artifact::tTowersAbsorption, true},
                       {Artifact::tTowersQuantum, true},
                       {Artifact::tTowersReflection, true}});
    gameAPI::StarBase* base = battleBase();
    ASSERT_NE(base, nullptr);
    gameAPI::Building* state = base->getBuildingByUID(kEnemyTower);
    ASSERT_NE(state, nullptr);
    // Has to be read before the tower is made, because binding already raises the health of the
    // game-state building.
    const double health = state->getHealth();
    GatlingUpdateLogic* t = tower<GatlingUpdateLogic>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getDurabilityDuration(), 7);
    EXPECT_TRUE(t->isQuantumEnabled());
    // The rampage raised the health once, by 50 %, however often it is bound.
    EXPECT_FLOAT_EQ(t->getRampageFactor(), 1.5f);
    EXPECT_TRUE(t->isUsingArtifact(Artifact::tTowersRampage));
    EXPECT_DOUBLE_EQ(state->getHealth(), 1.5 * health);
    // Setting the same UID again must not apply the bonus twice, which would give 1.5 x 1.5 = 2.25
    // times the health.
    t->setBuildingUID(kEnemyTower);
    EXPECT_DOUBLE_EQ(state->getHealth(), 1.5 * health);
    EXPECT_TRUE(t->canUseDurabilityArtifact());

    t->setEnabledArtifacts(true);
    takeCalls();
    const int32_t attacker = scriptObject("raider");
    // False means that the hit was cancelled. The script's own receiveDamage is therefore missing
    // from the calls below, while absorption and reflection have already taken effect by then.
    EXPECT_FALSE(t->receiveDamage(attacker, 20.0f));
    // restore 50 % x 0.01 x DPS 10 x 0.01; reflection 50 % x 0.01 x 20.
    EXPECT_EQ(takeCalls(), "t:absorbDamageFromTarget raider 0.05|t:tryToUseReflectionArtifact raider 10|"
                           "t:startQuantumFX");
    const std::string tower = std::to_string(kEnemyTower);
    const std::string records = joined(towerRecords(base->getAttackInfo()));
    EXPECT_NE(records.find("onTowerStartQuantumEffect(" + tower + ")"), std::string::npos) << records;
}

TEST_F(TowerLogicTest, AFailedQuantumRollLetsTheScriptTakeTheDamage)
{
    addTowerArtifacts({{Artifact::tTowersQuantum, false}});
    ASSERT_NE(battleBase(), nullptr);
    GatlingUpdateLogic* t =
        tower<GatlingUpdateLogic>(Vec2(20, 20), 10.0f, kEnemyTower, "{getVisualLevel = 1, receiveDamage = true}");
    ASSERT_NE(t, nullptr);
    t->setEnabledArtifacts(true);
    takeCalls();
    // The result is the script's own answer, which is why this tower's table holds receiveDamage =
    // true. The reference -1 stands for no attacker, and the script is given the damage alone.
    EXPECT_TRUE(t->receiveDamage(-1, 20.0f));
    EXPECT_EQ(takeCalls(), "t:receiveDamage 20");
    EXPECT_FALSE(t->isUsingArtifact(Artifact::tTowersQuantum));
}

// ---- Sprites, direction, idle turning

TEST_F(TowerLogicTest, TheDirectionIsTheSectorCentredOnTheRotation)
{
    ASSERT_NE(battleBase(), nullptr);
    GatlingUpdateLogic* t = tower<GatlingUpdateLogic>();
    ASSERT_NE(t, nullptr);
    const float pi = 3.14159265f;
    struct Row
    {
        float rotation;
        int32_t direction;
    };
    // A sector spans pi / 4 and the count starts at 4 for a rotation of 0: direction = (rotation /
    // (pi / 4) + 4) mod 8. For 3 pi / 2 that is 6 + 4 = 10, so 2. The rows use the middle of their
    // sectors, away from the borders.
    for (const Row& row : {Row{0, 4}, Row{pi / 2, 6}, Row{pi, 0}, Row{3 * pi / 2, 2}, Row{pi / 4, 5}})
    {
        t->setRotation(row.rotation);
        EXPECT_EQ(t->getDirection(), row.direction) << row.rotation;
    }
}

TEST_F(TowerLogicTest, AnIdleTowerTurnsAfterItsIdleTimeByTheSeededAmount)
{
    ASSERT_NE(battleBase(), nullptr);
    math::setRandomSource([]() -> uint32_t { return 0; });  // every draw 0
    GatlingUpdateLogic* t = tower<GatlingUpdateLogic>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getRotation(), 0.0f);
    // Steps of 0.5 are exact in binary, so twenty of them add up to precisely 10 and the test can
    // tell "more than" from "at least" the idle time.
    for (int i = 0; i < 20; ++i)
        t->update(0.5f);
    EXPECT_FLOAT_EQ(t->getRotation(), 0.0f);  // exactly 10 s: not yet
    t->update(0.5f);
    // A draw of 0 gives a tenth of a full turn, 2 pi / 10. The idle time starts again at 0, so the
    // next turn is another full wait away.
    EXPECT_NEAR(t->getRotation(), 0.628318f, 1e-5);
    EXPECT_EQ(t->getIdleTime(), 0.0f);
}

TEST_F(TowerLogicTest, CreateSpritesAsksTheVisualLevelAndBuildsEightStoragesFromIntegerFormats)
{
    ASSERT_NE(battleBase(), nullptr);
    Texture* texture = Texture::create(Texture::fmt8888, 8, 16, 0xffffffffu, nullptr);
    ASSERT_NE(texture, nullptr);
    // The shadow of the tower without rotation further down: its format filled with level 2 and
    // direction 0.
    for (const std::string& name : {std::string("tur_2_shadow_0")})
        ASSERT_NE(Material::create(texture, name.c_str(), nullptr), nullptr);
    // Directions run from 1 to 8 in the material names but from 0 to 7 in getFrameStorageId().
    for (int32_t d = 1; d <= 8; ++d)
    {
        for (int32_t frame = 0; frame < 3; ++frame)
            ASSERT_NE(Material::create(texture, ("tur_2_" + std::to_string(d) + "_" + std::to_string(frame)).c_str(),
                                       nullptr),
                      nullptr);
        ASSERT_NE(Material::create(texture, ("sh_2_" + std::to_string(d)).c_str(), nullptr), nullptr);
    }
    for (int32_t frame = 0; frame < 2; ++frame)
        ASSERT_NE(Material::create(texture, ("one_2_" + std::to_string(frame)).c_str(), nullptr), nullptr);
    texture->release();

    GatlingUpdateLogic* t = tower<GatlingUpdateLogic>(Vec2(20, 20), 10, kEnemyTower, "{getVisualLevel = 2}");
    ASSERT_NE(t, nullptr);
    t->setCanRotate(true);
    // The turret's format is filled in two passes. The first puts in level and direction and turns
    // "%%d" into "%d", so "tur_2_1_%d" is left for the frame number.
    t->configureAnimation("tur_%d_%d_%%d", "sh_%d_%d", Vec2(0, 0), 10.0f, 2, 0.5f);
    takeCalls();
    t->createSprites();
    std::string calls = takeCalls();
    // One question for each of the eight directions and one for the shadow.
    EXPECT_EQ(countCalls(calls, "t:getVisualLevel"), 9) << calls;
    EXPECT_NE(calls.find("t:createPlateIfEmpty|t:updatePlatePosition"), std::string::npos) << calls;
    for (int32_t d = 0; d < 8; ++d)
        EXPECT_GE(t->getFrameStorageId(d), 0) << d;
    ASSERT_NE(t->getSprite(), nullptr);
    ASSERT_NE(t->getShadowSprite(), nullptr);
    // The frame count of 2 passed above takes in frames 0, 1 and 2, which makes three.
    EXPECT_EQ(t->getSprite()->getNumFrames(), 3);
    EXPECT_EQ(t->getShadowSprite()->getLayer(), TowerLogicBase::kShadowLayer);
    EXPECT_FLOAT_EQ(t->getShadowSprite()->getAlpha(), 0.5f);
    // The tower destroys both: a script that reaches them (its getters, the
    // sprite list) may neither destroy them nor give them to a game sprite.
    EXPECT_TRUE(t->getSprite()->isKeptByOwner());
    EXPECT_TRUE(t->getShadowSprite()->isKeptByOwner());
    t->setDestroyed();
    EXPECT_FALSE(t->getSprite()->isVisible());
    EXPECT_FALSE(t->getShadowSprite()->isVisible());
    t->destroySprites();
    EXPECT_EQ(t->getSprite(), nullptr);
    // The storage ids go back to -1 together with the sprites, so a later createSprites() starts
    // afresh.
    EXPECT_EQ(t->getFrameStorageId(0), -1);
    EXPECT_NE(takeCalls().find("t:destroyPlate"), std::string::npos);

    // Without rotation: one storage, the level asked twice; a level below 1 counts as 1.
    GatlingUpdateLogic* flat = tower<GatlingUpdateLogic>(Vec2(30, 30), 10, kEnemyTower, "{getVisualLevel = 2}");
    flat->configureAnimation("one_%d_%%d", "tur_%d_shadow_%d", Vec2(0, 0), 10.0f, 5, 1.0f);
    takeCalls();
    flat->createSprites();
    // One question for the single storage and one for the shadow.
    EXPECT_EQ(countCalls(takeCalls(), "t:getVisualLevel"), 2);
    ASSERT_NE(flat->getSprite(), nullptr);
    EXPECT_EQ(flat->getSprite()->getNumFrames(), 2);  // frames up to the first missing one
    ASSERT_NE(flat->getShadowSprite(), nullptr);

    // Formats other than integer ones, or with too many conversions, are refused.
    struct Row
    {
        const char* turret;
        bool rotate;
    };
    // "%s" and "%n" are not integer conversions; the first would read a number as a pointer and
    // the second would write to memory. Four conversions are more than level, direction and frame
    // can fill. The third format is fine for a turning tower, but without rotation there is no
    // direction for its second "%d". The shadow's "%s" is refused on the same grounds.
    for (const Row& row :
         {Row{"tur_%s_%d", true}, Row{"tur_%d_%d_%d_%d", true}, Row{"tur_%d_%d_%%d", false}, Row{"tur_%n", false}})
    {
        GatlingUpdateLogic* bad = tower<GatlingUpdateLogic>(Vec2(40, 40), 10, kEnemyTower, "{getVisualLevel = 2}");
        bad->setCanRotate(row.rotate);
        bad->configureAnimation(row.turret, "sh_%s", Vec2(0, 0), 10.0f, 2, 1.0f);
        mLogs.clear();
        mAsserts.clear();
        bad->createSprites();
        EXPECT_EQ(bad->getSprite(), nullptr) << row.turret;
        EXPECT_EQ(bad->getShadowSprite(), nullptr) << row.turret;
        EXPECT_TRUE(mLogs.contains("refused the name format")) << row.turret;
        EXPECT_EQ(lastAssert(), row.rotate ? "mSpriteFrameStorageIds[i]>0" : "mSpriteFrameStorageIds[0]>0")
            << row.turret;
    }
}

TEST_F(TowerLogicTest, ALongSpriteNameIsCutAndReported)
{
    ASSERT_NE(battleBase(), nullptr);
    GatlingUpdateLogic* t = tower<GatlingUpdateLogic>();
    ASSERT_NE(t, nullptr);
    mAsserts.clear();
    // The buffer holds 63 characters and the end, so 17 of these 80 are left over, and that
    // remainder is what gets reported.
    t->setSpriteNames(std::string(80, 'a').c_str(), "b");
    EXPECT_EQ(lastAssert(), "!*p");
}

// ---- Registry and replay

// A new search releases the base while the battle's scene still runs: the
// tower no longer reaches the released tower, keeps its UID and still steps.
TEST_F(TowerLogicTest, ATowerOutlivesTheBaseItWasBoundTo)
{
    gameAPI::StarBase* first = battleBase();
    ASSERT_NE(first, nullptr);
    GatlingUpdateLogic* t = tower<GatlingUpdateLogic>();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->getTowerBuilding(), first->getBuildingByUID(kEnemyTower));
    UnitUpdateLogic* u = unit("u", Vec2(22, 20), "{receiveDamage = true}");
    // Loading again releases the first base. From here on its pointer is compared but not
    // followed.
    gameAPI::StarBase* second = loadAttack();
    ASSERT_NE(second, nullptr);
    // The same address may come back; the lookup then finds the new base's tower.
    const gameAPI::Building* expected = second == first ? second->getBuildingByUID(kEnemyTower) : nullptr;
    EXPECT_EQ(t->getTowerBuilding(), expected);
    // The logic keeps the UID itself, so records and replay lookups by UID still work without the
    // game-state tower.
    EXPECT_EQ(t->towerUid(), int32_t(kEnemyTower));
    t->setCooldown(-0.1f);
    t->update(0.1f);
    EXPECT_EQ(t->getTarget().getUnit(), u);
    EXPECT_TRUE(t->isActive());
}

TEST_F(TowerLogicTest, AFullTowerRegistryRefusesTheLogicAndTowersAreFoundByBuildingUid)
{
    ASSERT_NE(battleBase(), nullptr);
    GatlingUpdateLogic* first = tower<GatlingUpdateLogic>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TowerLogicBase::getTowerByBuildingUID(kEnemyTower), first);
    EXPECT_EQ(TowerLogicBase::getTowerByBuildingUID(999), nullptr);
    // The filling towers carry a UID of 999, so the lookup that expects nothing under 999 has to
    // come before this loop.
    while (TowerLogicBase::getTowerCount() < int32_t(TowerLogicBase::kMaxTowers))
        ASSERT_NE(tower<TeslaUpdateLogic>(Vec2(1, 1), 1, 999), nullptr);
    mAsserts.clear();
    GamePosition spare;
    EXPECT_EQ(AntiAirUpdateLogic::create(&spare), nullptr);
    EXPECT_EQ(lastAssert(), "mTowers.canAdd()");
    // Destroying one tower frees its place in the registry, and the next create() succeeds.
    mTowers.pop_back();
    EXPECT_NE(AntiAirUpdateLogic::create(&spare), nullptr);
}

TEST_F(TowerLogicTest, DrivenByTheReplayATowerChoosesNothingAndFiresOnlyReplayedShots)
{
    ASSERT_NE(battleBase(), nullptr);
    GatlingUpdateLogic* gatling = tower<GatlingUpdateLogic>();
    // The replay finds towers by building UID, so the three need different ones. This tower and
    // the next borrow the UIDs of storages.
    AntiAirUpdateLogic* antiAir = tower<AntiAirUpdateLogic>(Vec2(20, 22), 10, kEnemyStorage);
    TeslaUpdateLogic* tesla = tower<TeslaUpdateLogic>(Vec2(20, 24), 10, kEnemyStorage2);
    ASSERT_TRUE(gatling && antiAir && tesla);
    UnitUpdateLogic* u = unit("u", Vec2(22, 20), "{receiveDamage = true}");
    TowerLogicBase::setReplayDriving(true);
    gatling->setCooldown(-1.0f);
    antiAir->setCooldown(-1.0f);
    tesla->setCooldown(-0.5f);
    takeCalls();
    gatling->update(0.1f);
    antiAir->update(0.1f);
    tesla->update(0.1f);
    EXPECT_FALSE(gatling->getTarget().hasTarget());
    EXPECT_FALSE(tesla->getTarget().hasTarget());
    EXPECT_EQ(antiAir->getTarget().getUnit(), u);  // the anti-air still chooses
    EXPECT_EQ(antiAir->getShotDelay(), 0.0f);      // but schedules no shot
    EXPECT_EQ(takeCalls().find("receiveDamage"), std::string::npos);

    // Replayed target changes and shots drive the tower.
    EXPECT_TRUE(TowerLogicBase::replaySetUnitTarget(kEnemyTower, u->getUID()));
    const float before = gatling->getRotation();
    // The tower turns toward the target the replay gave it, but holds its fire although its
    // cooldown of -1 has long been due.
    gatling->update(0.1f);
    EXPECT_NE(gatling->getRotation(), before);
    EXPECT_EQ(takeCalls().find("u:receiveDamage"), std::string::npos);
    EXPECT_TRUE(TowerLogicBase::replayFire(kEnemyTower));
    EXPECT_EQ(countCalls(takeCalls(), "u:receiveDamage"), 1);
    // The Tesla fires on its own cooldown at the target the replay set.
    EXPECT_TRUE(TowerLogicBase::replaySetUnitTarget(kEnemyStorage2, u->getUID()));
    tesla->update(0.1f);
    EXPECT_EQ(countCalls(takeCalls(), "t:startedAttack"), 1);

    EXPECT_TRUE(TowerLogicBase::replayResetTarget(kEnemyTower));
    EXPECT_FALSE(gatling->getTarget().hasTarget());
    // A recorded clear, as -1 or as the record's 16-bit form of it, drops the target.
    for (int32_t cleared : {-1, TowerLogicBase::kStreamNoTarget})
    {
        // A target is set anew for both forms, so that the clearing below has something to drop.
        ASSERT_TRUE(TowerLogicBase::replaySetUnitTarget(kEnemyTower, u->getUID()));
        mAsserts.clear();
        EXPECT_TRUE(TowerLogicBase::replaySetUnitTarget(kEnemyTower, cleared)) << cleared;
        EXPECT_FALSE(gatling->getTarget().hasTarget()) << cleared;
        EXPECT_EQ(mAsserts.count(), 0u) << cleared;
    }
    mAsserts.clear();
    // The result says whether the tower was found, not whether a shot was fired. The missing
    // target is reported, and the call still returns true.
    EXPECT_TRUE(TowerLogicBase::replayFire(kEnemyTower));
    EXPECT_EQ(lastAssert(), "mTarget.hasTarget()");
    EXPECT_FALSE(TowerLogicBase::replayFire(4242));
    EXPECT_EQ(lastAssert(), "tower");
    // Here the tower is known and the target is not. That returns false, unlike the clearing
    // values above, which are accepted without a report.
    EXPECT_FALSE(TowerLogicBase::replaySetUnitTarget(kEnemyTower, 77777));
    EXPECT_EQ(lastAssert(), "unit");
    EXPECT_FALSE(TowerLogicBase::replaySetBuildingTarget(kEnemyTower, 4242));
    EXPECT_EQ(lastAssert(), "building");
}
}  // namespace
