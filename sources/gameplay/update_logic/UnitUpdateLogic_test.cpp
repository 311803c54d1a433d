// Unit logics: ids from the counter each star base resets, the unit list,
// the update's order, the target choice over units and buildings, the
// positions near a target, buffs, the shield and the damage intake, the
// sprite list, and what a replay changes.
#include "gameplay/update_logic/UnitUpdateLogic.h"

#include "gameAPI/logic/attack/testing/AttackFixture.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameAPI/services/debug_logic/debug_logic.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/map/Map.h"
#include "gameplay/map/SpacePlatformsDistance.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "gameplay/pathfinder/UnitPath.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/heroes_logic/HeroUpdateLogic.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Texture.h"
#include "math/Random.h"

#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;

// Script objects that note every call as "name:method args" and answer
// from their table of answers (a function answers with its result).
const char* const kUnitScript = R"(
unitCalls = {}
function makeUnit(name, answers)
    answers = answers or {}
    return setmetatable({name = name, answers = answers}, {__index = function(t, key)
        return function(self, ...)
            local parts = {name .. ':' .. key}
            for i = 1, select('#', ...) do
                local v = select(i, ...)
                if type(v) == 'table' then v = v.name or 'table' end
                if type(v) == 'number' then v = string.format('%g', v) end
                parts[#parts + 1] = tostring(v)
            end
            unitCalls[#unitCalls + 1] = table.concat(parts, ' ')
            local a = answers[key]
            if type(a) == 'function' then return a(self, ...) end
            return a
        end
    end})
end
)";

// Fixture for tests that drive unit logics against noting Lua objects. It owns what the logics
// only point to (footprints, paths) and the logics themselves. A test usually builds with unit()
// and building(), empties the noted calls with takeCalls(), acts, then compares the next
// takeCalls() text with an exact, ordered string.
class UnitUpdateLogicTest : public AttackTest
{
protected:
    // The base fixture runs first because the Lua state is taken from it; the script then defines
    // unitCalls and makeUnit, without which scriptObject() and takeCalls() cannot work.
    void SetUp() override
    {
        AttackTest::SetUp();
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kUnitScript), 0);
    }
    // Units go before the paths they point to, and the logics go while the base fixture is still
    // up. The random source and the debug settings are global, so they are put back here, or a
    // later test would inherit them.
    void TearDown() override
    {
        mUnits.clear();
        mBuildings.clear();
        mPaths.clear();
        math::setRandomSource(nullptr);
        debug_logic::reset();
        AttackTest::TearDown();
    }

    // The registry reference of a new noting script object.
    static int32_t scriptObject(const std::string& name, const std::string& answers = "{}")
    {
        // The answers text is pasted into the chunk as a Lua table, so a test can pass constants
        // such as {heal = true} or functions. The registry reference keeps the object alive once
        // the pop has taken the chunk's result off the stack.
        lua_State* L = luaZyr::getState();
        EXPECT_EQ(luaL_dostring(L, ("return makeUnit('" + name + "', " + answers + ")").c_str()), 0);
        const int32_t ref = luaZyr::makeRegistryRef(L, -1);
        lua_pop(L, 1);
        return ref;
    }
    static std::string takeCalls()
    {
        // The chunk joins the noted calls with '|' and empties the list in one go, so each take
        // holds just the calls since the one before, and an empty string means no call. The text
        // is copied before the pop, as Lua guarantees the pointer only while the string is on the
        // stack.
        lua_State* L = luaZyr::getState();
        luaL_dostring(L, "local t = table.concat(unitCalls, '|') unitCalls = {} return t");
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }

    // A unit standing at `cell`, its script named `name`.
    UnitUpdateLogic* unit(const std::string& name, const Vec2& cell, bool registered = true,
                          const std::string& answers = "{}", UnitPath* path = nullptr)
    {
        // The footprint is made first because the logic is created with its address. It keeps the
        // default size, and setPosFromCenter places it by its centre, whereas building() places a
        // footprint by its first cell.
        mPositions.emplace_back();
        mPositions.back().setPosFromCenter(cell);
        mUnits.push_back(UnitUpdateLogic::create(&mPositions.back(), path, registered));
        mUnits.back()->setLuaObj(scriptObject(name, answers));
        return mUnits.back().get();
    }
    // A building logic bound to the attack base's building `uid`, whose
    // footprint of `size` cells starts at `cell`.
    BuildingUpdateLogic* building(uint32_t uid, const Vec2& cell, int32_t size)
    {
        mPositions.emplace_back();
        mPositions.back().setSize(size);
        mPositions.back().setPosition(cell);
        mBuildings.push_back(BuildingUpdateLogic::create(&mPositions.back()));
        // The script name is 'b' plus the uid, which is how expectations name buildings:
        // kEnemyTower is uid 8, so choosing it reads as "b8".
        mBuildings.back()->setLuaObj(scriptObject("b" + std::to_string(uid)));
        mBuildings.back()->setBuildingUID(uid);
        return mBuildings.back().get();
    }
    UnitPath* path(const Vec2& cell)
    {
        // The fixture keeps ownership and hands out the bare pointer, so a path outlives the units
        // that follow it unless a test clears mPaths itself.
        mPaths.push_back(std::make_unique<UnitPath>(cell, 2.0f, 1, PathFinder::kDefaulWalker, nullptr));
        return mPaths.back().get();
    }
    // The name of the script object a reference designates, "-" for none.
    static std::string nameOf(int32_t ref)
    {
        // Target searches answer -1 for none, which reads here as "-". An object whose name is no
        // string reads as "?", since building a std::string from a null pointer is undefined.
        if (ref < 0)
            return "-";
        lua_State* L = luaZyr::getState();
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_getfield(L, -1, "name");
        std::string name = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        // Two values come off the stack: the name and the object it was read from.
        lua_pop(L, 2);
        return name;
    }
    // Loads the attacked base and takes it from preview into battle. Null stands for a failure of
    // either step, so a test needs one assertion on the result.
    gameAPI::StarBase* battleBase()
    {
        gameAPI::StarBase* base = loadAttack();
        if (!base || !toBattle(base->getAttackInfo()))
            return nullptr;
        return base;
    }
    // The expression text of the latest reported assert, or an empty string when there is none.
    // Reports pile up over a test, so tests clear mAsserts just before the step they check.
    std::string lastAssert() const { return mAsserts.count() ? mAsserts.reports().back().expression : ""; }

    // A deque, because adding at its end leaves the addresses of earlier elements valid. The
    // logics hold pointers into it, and a vector would move the footprints as it grew.
    std::deque<GamePosition> mPositions;
    std::vector<std::unique_ptr<UnitPath>> mPaths;
    std::vector<std::unique_ptr<BuildingUpdateLogic>> mBuildings;
    // Declared after the positions, paths and buildings: members are destroyed in reverse order,
    // so units also go first when something is left for the destructor.
    std::vector<std::unique_ptr<UnitUpdateLogic>> mUnits;
    zyr_test::AssertCapture mAsserts;
    zyr_test::LogCapture mLogs;
};

// ---- Identity

TEST_F(UnitUpdateLogicTest, RegisteredUnitsTakeIdsFromTheCounterEachStarBaseResets)
{
    unit("early", Vec2(5, 5));  // before any base: the counter runs on
    ASSERT_NE(loadAttack(), nullptr);
    // The unlisted drone is created between a and b to show that it uses up no id: a gets 10000
    // and b gets 10001.
    UnitUpdateLogic* a = unit("a", Vec2(5, 5));
    UnitUpdateLogic* drone = unit("drone", Vec2(5, 5), false);
    UnitUpdateLogic* b = unit("b", Vec2(5, 5));
    EXPECT_EQ(a->getUID(), UnitUpdateLogic::kFirstUnitId);
    EXPECT_EQ(b->getUID(), UnitUpdateLogic::kFirstUnitId + 1);
    EXPECT_EQ(drone->getUID(), -1);
    EXPECT_EQ(UnitUpdateLogic::getUnitByUID(UnitUpdateLogic::kFirstUnitId + 1), b);
    // The drone's own id is -1, yet the lookup finds nothing, because only listed units are
    // searched.
    EXPECT_EQ(UnitUpdateLogic::getUnitByUID(-1), nullptr);

    // The list keeps creation order; a unit that leaves keeps the others'.
    ASSERT_EQ(UnitUpdateLogic::getCount(), 3);
    // Three units were listed at this point: "early" stays in the list although the new base reset
    // the counter. With c the list is early, a, b, c.
    UnitUpdateLogic* c = unit("c", Vec2(5, 5));
    mUnits[1].reset();  // a
    std::vector<std::string> order;
    UnitUpdateLogic::forEachUnit([&](UnitUpdateLogic* u) {
        order.push_back(nameOf(u->getLuaObj()));
        // Answering false once two names are noted stops the walk, so c is not visited although it
        // is listed.
        return order.size() < 2;
    });
    EXPECT_EQ(order, (std::vector<std::string>{"early", "b"}));
    // With a gone, c has moved down from index 3 to 2, which leaves index 3 just past the end for
    // the next check.
    EXPECT_EQ(UnitUpdateLogic::getUnit(2), c);
    mAsserts.clear();
    EXPECT_EQ(UnitUpdateLogic::getUnit(3), nullptr);
    EXPECT_EQ(lastAssert(), "index >= 0 && index < msUnits.size()");
    EXPECT_TRUE(mLogs.contains("UnitUpdateLogic::getUnit - invalid index: 3"));

    // Another base: the numbering starts again.
    mProfile.set_player_id("enemy-4");
    ASSERT_NE(loadAttack(), nullptr);
    // The peek reads the id the next registered unit would get without creating one.
    EXPECT_EQ(UnitUpdateLogic::peekNextId(), UnitUpdateLogic::kFirstUnitId);
}

// The sample scripts' spawn: the unit logic's id and the session's record
// of the spawn name the same object, and a hit follows it there.
TEST_F(UnitUpdateLogicTest, SpawnsThroughTheScriptsNameTheSameObjectsAsTheirRecords)
{
    // The session must be in battle before the scripts spawn, as each spawn is also looked up in
    // its record below.
    gameAPI::StarBase* base = battleBase();
    ASSERT_NE(base, nullptr);
    lua_State* L = luaZyr::getState();
    for (const char* file : {"/scripts/init.lua", "/scripts/battle/Units.lua"})
        ASSERT_EQ(luaL_dofile(L, (qor_test::dataPath() + file).c_str()), 0) << lua_tostring(L, -1);
    // The small GameEvents table defined here just collects the lines written to it. Three units
    // are spawned, and the second then takes a quarter of its maximum health as damage with nil
    // for the attacker.
    ASSERT_EQ(luaL_dostring(L, R"(
        GameEvents = {journal = {}}
        function GameEvents.write(line) GameEvents.journal[#GameEvents.journal + 1] = line end
        spawnUnit(units.utRider, Vec2(10, 10), true)
        spawnUnit(units.utHelicopter, Vec2(12, 10), false)
        spawnUnit(units.utRider, Vec2(14, 10), true)
        local second = Units.order[2]
        second:receiveDamage(second:getMaxHealth() / 4, nil)
        return true)"),
              0)
        << lua_tostring(L, -1);
    gameAPI::AttackInfo& info = base->getAttackInfo();
    ASSERT_EQ(UnitUpdateLogic::getCount(), 3);
    ASSERT_EQ(info.getNumSpawnedUnits(), 3);
    // The types in the order of the spawnUnit calls above; unit i of the list and its session
    // record must both match entry i.
    const int32_t types[] = {gameAPI::units::utRider, gameAPI::units::utHelicopter, gameAPI::units::utRider};
    for (int32_t i = 0; i < 3; ++i)
    {
        const UnitUpdateLogic* unit = UnitUpdateLogic::getUnit(i);
        const gameAPI::AttackInfo::SpawnedUnit* record = info.getSpawnedUnit(unit->getUID());
        ASSERT_NE(record, nullptr);
        // The logic's id and the session's record id come from separate constants and counters.
        // Their agreement, unit by unit, is what lets a hit on the logic find its record.
        EXPECT_EQ(unit->getUID(), gameAPI::AttackInfo::kFirstBattleObjectId + i);
        EXPECT_EQ(info.getUnitGroupType(record->armyType, record->group), types[i]);
        // The path must carry the same id as the logic.
        EXPECT_EQ(unit->getPath()->getUnitID(), unit->getUID());
    }
    const gameAPI::AttackInfo::SpawnedUnit* hit = info.getSpawnedUnit(UnitUpdateLogic::getUnit(1)->getUID());
    // The second unit lost a quarter, so 0.75 of its maximum is left. The next check finds the
    // first unit at full health, so the hit did not land on a neighbouring record.
    EXPECT_FLOAT_EQ(hit->hitPoints, hit->maxHitPoints * 0.75f);
    EXPECT_FLOAT_EQ(info.getSpawnedUnit(UnitUpdateLogic::getUnit(0)->getUID())->hitPoints,
                    info.getSpawnedUnit(UnitUpdateLogic::getUnit(0)->getUID())->maxHitPoints);
    // The scripts created these objects, so they are not in mUnits and TearDown does not clear
    // them; the test has them remove themselves.
    ASSERT_EQ(luaL_dostring(L, "for _, u in ipairs(Units.order) do u.object:removeSelf() end return true"), 0);
}

// The sample scripts' health bar over a unit: walks with it, shows the
// share of the health left from the bar's left end in the colour of that
// share, and goes when the unit falls.
TEST_F(UnitUpdateLogicTest, TheSampleScriptsHealthBarShowsTheShareLeftFromItsLeftEnd)
{
    ASSERT_NE(battleBase(), nullptr);
    // The materials the scripts draw with, over one small texture.
    Texture* texture = Texture::create(Texture::fmt8888, 4, 4, 0xffffffffu, nullptr);
    ASSERT_NE(texture, nullptr);
    // Kept so that each material created here can be released at the end.
    std::vector<Material*> materials;
    for (const char* name :
         {"pic_unit_rider", "health_bar_back", "health_bar_fill_1", "health_bar_fill_2", "health_bar_fill_3"})
        materials.push_back(Material::create(texture, name, nullptr));
    lua_State* L = luaZyr::getState();
    for (const char* file : {"/scripts/init.lua", "/scripts/battle/Units.lua"})
        ASSERT_EQ(luaL_dofile(L, (qor_test::dataPath() + file).c_str()), 0) << lua_tostring(L, -1);
    // `unit` and `barText` are Lua globals on purpose: each luaL_dostring is a chunk of its own,
    // and locals would be gone by the next call. barText reports visibility, the fill's material,
    // both widths and the distance between the left edges.
    ASSERT_EQ(luaL_dostring(L, R"(
        GameEvents = {journal = {}}
        function GameEvents.write(line) GameEvents.journal[#GameEvents.journal + 1] = line end
        spawnUnit(units.utRider, Vec2(10, 10), true)
        unit = Units.order[1]
        assert(unit.sprite and unit.barBack, "the unit's picture and its bar")
        function barText()
            local back, fill = unit.barBack, unit.barFill
            if not fill then
                return string.format("back %s, no fill", tostring(back:isVisible()))
            end
            return string.format("back %s, fill %s %s at %g of %g, left %g", tostring(back:isVisible()),
                                 tostring(fill:isVisible()), fill:getMaterial():getName(), fill:getSize().x,
                                 back:getSize().x, fill:getPosition().x - back:getPosition().x)
        end
        return true)"),
              0)
        << lua_tostring(L, -1);
    UnitUpdateLogic* logic = UnitUpdateLogic::getUnit(0);
    ASSERT_NE(logic, nullptr);
    // Runs one round: deal the damage, have the script redraw the bar, update the logic, then read
    // the bar. The update has to come before the reading, because that is when listed sprites are
    // put on the unit's position.
    const auto shown = [&](const char* damage) {
        const std::string script = std::string(damage) + " HealthBar.show(unit) return true";
        EXPECT_EQ(luaL_dostring(L, script.c_str()), 0) << lua_tostring(L, -1);
        logic->update(0.01f);  // the listed sprites follow the unit
        EXPECT_EQ(luaL_dostring(L, "return barText()"), 0);
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    };
    // The share is drawn from two points inside the bar's left end, 60 points at full health.
    EXPECT_EQ(shown(""), "back true, fill true health_bar_fill_1 at 60 of 64, left 2");
    // 60 percent of the health is gone, so 0.4 is left and the fill is 60 * 0.4 = 24 wide. The
    // left distance stays 2, so the bar shrinks from its right end.
    EXPECT_EQ(shown("unit:receiveDamage(unit:getMaxHealth() * 0.6, nil)"),
              "back true, fill true health_bar_fill_2 at 24 of 64, left 2");
    // Damage adds up over the rounds: 0.6 and 0.3 leave 0.1, hence a width of 60 * 0.1 = 6 and the
    // third material.
    EXPECT_EQ(shown("unit:receiveDamage(unit:getMaxHealth() * 0.3, nil)"),
              "back true, fill true health_bar_fill_3 at 6 of 64, left 2");
    // The bar stands over the unit's picture, both centred on the unit.
    ASSERT_EQ(luaL_dostring(L, "return unit.barBack:getCenter().x - unit.sprite:getCenter().x, "
                               "unit.sprite:getCenter().y - unit.barBack:getCenter().y"),
              0);
    // Of the two returned values, index -2 is the first, the distance between the centres in x.
    // The second is positive when the bar has the smaller y, and y grows downward on the screen.
    EXPECT_FLOAT_EQ(float(lua_tonumber(L, -2)), 0.0f);
    EXPECT_GT(float(lua_tonumber(L, -1)), 0.0f);
    lua_pop(L, 2);
    // The fall hides both sprites and nothing more: the fill keeps the width and material of the
    // round before, which is why the text still says 6 of 64.
    EXPECT_EQ(shown("unit:receiveDamage(unit:getMaxHealth(), nil)"),
              "back false, fill false health_bar_fill_3 at 6 of 64, left 2");
    // The units and the scripts' own materials go first, then the references this test holds.
    ASSERT_EQ(luaL_dostring(L, "for _, u in ipairs(Units.order) do u.object:removeSelf() end "
                               "ScriptMaterials.releaseAll() return true"),
              0);
    for (Material* m : materials)
        m->release();
    texture->release();
}

// ---- Update

TEST_F(UnitUpdateLogicTest, TheUpdateRunsInItsOrderAndOnlyWhatTheStateAllows)
{
    // The numbers are chosen against a step of 0.03 s. The buff of 0.02 s ends in the first
    // update, while the shield of 0.05 s has 0.02 s left and ends in the second. Unit type 7 is
    // the healer type, which is what makes onMakeHeal appear.
    UnitPath* walk = path(Vec2(10, 10));
    UnitUpdateLogic* u = unit("u", Vec2(10, 10), true, "{getUnitCType = 7}", walk);
    u->setIsEnemy(true);
    ASSERT_TRUE(walk->goTo(Vec2(10, 12), nullptr, false));
    u->setupShield(0.05f);
    u->addBuff(BuffType::moveSpeed, 1.0f, 0.02f);
    // Throws away what the setup noted, such as the buff's onAddBuff, so the next take holds the
    // update's calls alone.
    takeCalls();
    ASSERT_TRUE(u->update(0.03f));
    // Shield on, the timed buff expires, one step along the path (facing
    // changed), the shield runs out, the healer heals, then the view.
    EXPECT_EQ(takeCalls(), "u:onShieldActivated|u:onRemoveBuff 1|u:getUnitCType|u:onMakeHeal 0.03|"
                           "u:onRotationIndexChanged 90");
    ASSERT_TRUE(u->update(0.03f));
    // The unit type is not asked a second time: the first answer is kept in the logic.
    EXPECT_EQ(takeCalls(), "u:onShieldIsOver|u:onMakeHeal 0.03");
    while (!walk->isFinished())
        u->update(0.1f);
    EXPECT_NE(takeCalls().find("u:onDestinationReached"), std::string::npos);

    // EMP-blocked: buffs still tick, the path does not move.
    ASSERT_TRUE(walk->goTo(Vec2(14, 12), nullptr, false));
    // The block of 1 s is longer than the 0.1 s update, so the unit is still blocked when the path
    // would have moved.
    u->setEmpBlockTime(1.0f);
    const Vec2 at = walk->getPosition();
    u->update(0.1f);
    EXPECT_EQ(walk->getPosition(), at);
    // The block has to be lifted by hand, or it would keep the unit still in the state checks that
    // follow.
    u->setEmpBlockTime(0.0f);

    // Dead: nothing at all; rising and paused: only the view.
    struct Case
    {
        int32_t state;
        bool moves;
    };
    for (Case c : {Case{UnitUpdateLogic::stateDead, false}, Case{UnitUpdateLogic::stateRising, false},
                   Case{UnitUpdateLogic::statePaused, false}, Case{UnitUpdateLogic::stateDurability, true}})
    {
        SCOPED_TRACE(c.state);
        u->setState(c.state);
        // The walk to (14, 12) is not finished yet, so a state that lets the unit move would show
        // as a changed position. Durability comes last because it is the one that moves.
        const Vec2 before = walk->getPosition();
        u->update(0.1f);
        EXPECT_EQ(walk->getPosition() != before, c.moves);
    }
    takeCalls();

    // A life time ends the logic; a removed unit does nothing more.
    u->setState(UnitUpdateLogic::stateAlive);
    // 0.15 s against steps of 0.1 s: the first update leaves 0.05 s and answers true, the second
    // runs it out and answers false, which tells the owner that the logic has ended.
    u->setLifeTime(0.15f);
    EXPECT_TRUE(u->update(0.1f));
    EXPECT_FALSE(u->update(0.1f));
    UnitUpdateLogic* v = unit("v", Vec2(3, 3), true, "{}", path(Vec2(3, 3)));
    // The shield is armed so that an update would have something to report; without the removal
    // below, the script would hear onShieldActivated.
    v->setupShield(1.0f);
    v->removeAllSpritesFromUpdateList();
    takeCalls();
    EXPECT_TRUE(v->update(0.1f));
    EXPECT_EQ(takeCalls(), "");
}

// A drone is created directly because unit() makes plain unit logics. It is a local, so it is gone
// before TearDown clears the path it follows.
TEST_F(UnitUpdateLogicTest, ADroneOnlyWalksWhileAliveAndRetriesWithoutCallbacks)
{
    UnitPath* walk = path(Vec2(10, 10));
    mPositions.emplace_back();
    std::unique_ptr<DronUpdateLogic> drone = DronUpdateLogic::create(&mPositions.back(), walk);
    drone->setLuaObj(scriptObject("d"));
    EXPECT_EQ(UnitUpdateLogic::getUnitByUID(drone->getUID()), nullptr);
    ASSERT_TRUE(walk->goTo(Vec2(12, 10), nullptr, false));
    // A rising drone has a path ready to walk and still must not move.
    drone->setState(UnitUpdateLogic::stateRising);
    drone->update(0.1f);
    EXPECT_EQ(walk->getPosition(), Vec2(10, 10));
    EXPECT_EQ(takeCalls(), "");
    drone->setState(UnitUpdateLogic::stateAlive);
    drone->setupShield(1.0f);  // a drone has no shield countdown
    while (!walk->isFinished())
        drone->update(0.1f);
    // The destination is the one call noted: unlike a full unit's update, the drone's tells the
    // script nothing of its shield and nothing of its changed facing.
    EXPECT_EQ(takeCalls(), "d:onDestinationReached");
    EXPECT_TRUE(drone->isShieldArmed());
    EXPECT_FALSE(drone->isShieldActive());
}

TEST_F(UnitUpdateLogicTest, ADestroyedPathIsDroppedByEveryUnitThatFollowsIt)
{
    // One path is shared by a listed and an unlisted unit, as forgetPath has to reach both and the
    // unit list knows only the first. It is called while the path still exists; after
    // mPaths.clear() a unit that kept the pointer would follow freed memory.
    UnitPath* walk = path(Vec2(10, 10));
    UnitUpdateLogic* listed = unit("a", Vec2(10, 10), true, "{}", walk);
    UnitUpdateLogic* unlisted = unit("b", Vec2(10, 10), false, "{}", walk);
    UnitUpdateLogic::forgetPath(walk);
    mPaths.clear();
    EXPECT_EQ(listed->getPath(), nullptr);
    EXPECT_EQ(unlisted->getPath(), nullptr);
    // An update with no path must still answer true: losing the path does not end the logic.
    EXPECT_TRUE(listed->update(0.1f));
    EXPECT_TRUE(unlisted->update(0.1f));
}

// ---- Targets

TEST_F(UnitUpdateLogicTest, AnAttackerChoosesAmongBuildingsByGroupDistanceAndTies)
{
    ASSERT_NE(loadAttack(), nullptr);
    building(kEnemyStorage, Vec2(20, 10), 2);   // resources, group 1
    building(kEnemyWallA, Vec2(12, 10), 1);     // wall, group 3
    building(kEnemyTower, Vec2(30, 10), 2);     // tower, group 2
    building(kEnemyStorage2, Vec2(20, 14), 2);  // resources, as far as the first
    struct Case
    {
        const char* name;
        int32_t group;  // the priority group the script answers
        Vec2 at;
        const char* target;
    };
    // From (10, 10) the wall at x 12 is nearest, yet group 0 gives the storage at x 20, as a wall
    // counts only when walls are the priority. Group 2 passes over that storage for the tower at x
    // 30. No building is in group 4, so the choice falls back to the nearest non-wall of another
    // group.
    const Case cases[] = {
        {"nearest non-wall", 0, Vec2(10, 10), "b5"},
        {"walls only as the priority", 3, Vec2(40, 10), "b6"},
        {"the priority group wins over a nearer one", 2, Vec2(10, 10), "b8"},
        {"equal distance keeps the earlier", 1, Vec2(20.5f, 12.5f), "b5"},
        {"a priority group without candidates", 4, Vec2(29, 10), "b8"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UnitUpdateLogic* u = unit("u", c.at, true, "{getPriorityBuildingGroup = " + std::to_string(c.group) + "}");
        u->setIsEnemy(true);
        // The range does not limit the choice of buildings: with 5, the storage that starts ten
        // cells away is still taken.
        EXPECT_EQ(nameOf(u->findClosestTarget(5.0f)), c.target);
        EXPECT_EQ(nameOf(u->findClosestTarget(5.0f)), c.target);
        // Asked once and kept.
        EXPECT_EQ(takeCalls(), "u:getPriorityBuildingGroup");
    }
    // A destroyed building is no target.
    gameAPI::Building* storage = gameAPI::profile::getStarBase()->getBuildingByUID(kEnemyStorage);
    // Health 0 is enough to rule the building out; its logic stays in the registry.
    storage->setHealthUnclamped(0);
    UnitUpdateLogic* u = unit("u", Vec2(10, 10), true, "{getPriorityBuildingGroup = 0}");
    u->setIsEnemy(true);
    EXPECT_EQ(nameOf(u->findClosestTarget(5.0f)), "b9");
}

// The registry's spatial index is built from the footprints, so every
// change to them or to the registry shows in the next choice, and what
// makes a building a target is read as it is at the time.
TEST_F(UnitUpdateLogicTest, TheChoiceFollowsMovesResizesRemovalsAndDeathsAtOnce)
{
    ASSERT_NE(loadAttack(), nullptr);
    // Indexes into mBuildings matter below: 0 is this storage (b5), 1 the second storage (b9) and
    // 2 the headquarters (b1).
    BuildingUpdateLogic* near = building(kEnemyStorage, Vec2(20, 10), 2);
    building(kEnemyStorage2, Vec2(30, 10), 2);
    building(kEnemyHQ, Vec2(40, 40), 2);
    UnitUpdateLogic* u = unit("u", Vec2(10, 10), true, "{getPriorityBuildingGroup = 0}");
    u->setIsEnemy(true);
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    struct Step
    {
        const char* name;
        std::function<void()> change;
        const char* target;
    };
    // The steps build on each other. With b5 moved to (60, 60) the choice is b9, and when b9
    // falls, b1 at (40, 40). Once b1 has left, only b5 remains. b8 then appears nearby and loses
    // to b5 only while b5's footprint is 200 cells wide. b9 stands again but is farther than b8
    // until the unit walks to (31, 11).
    const Step steps[] = {
        {"as built", [] {}, "b5"},
        {"the nearest moves away", [&] { near->getFootprint()->setPosition(Vec2(60, 60)); }, "b9"},
        {"the next one falls", [&] { base->getBuildingByUID(kEnemyStorage2)->setHealthUnclamped(0); }, "b1"},
        {"a logic leaves the registry", [&] { mBuildings[2].reset(); }, "b5"},
        {"a new logic nearby", [&] { building(kEnemyTower, Vec2(12, 10), 2); }, "b8"},
        {"a footprint grows over the unit", [&] { near->getFootprint()->setSize(200); }, "b5"},
        {"a logic loses its building", [&] { near->setBuildingUID(9999); }, "b8"},
        {"the fallen one stands again", [&] { base->getBuildingByUID(kEnemyStorage2)->setHealthUnclamped(500); }, "b8"},
        {"the unit walks over to it", [&] { u->getPosition()->setPosFromCenter(Vec2(31, 11)); }, "b9"},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.change();
        // The spatial search is asked first, so it is the one that meets a fresh change; the plain
        // walk must then give the same name.
        for (bool spatial : {true, false})
        {
            BuildingUpdateLogic::setSpatialSearch(spatial);
            EXPECT_EQ(nameOf(u->findClosestTarget(5.0f)), step.target) << "spatial " << spatial;
        }
        BuildingUpdateLogic::setSpatialSearch(true);
    }
}

// Over random layouts, with ties on a lattice, walls, groups without any
// target, fallen and unbound buildings, footprints off the grid and beyond
// the search's reach, and changes between the rounds, the spatial search
// chooses what the plain walk over the registry chooses.
TEST_F(UnitUpdateLogicTest, TheSpatialSearchChoosesAsTheWalkOverTheRegistryOnRandomLayouts)
{
    using namespace gameAPI::buildings;
    constexpr uint32_t kFirstUid = 300;
    constexpr int32_t kMost = 90;
    const int32_t types[] = {btTitanStorage, btGattlingTower, btWall, btAmplifyingTower, btEnergyStorage};
    // Twenty buildings to a row, four cells apart: k = 25 stands at (22, 54). The five types come
    // by turns, so uids 300, 305 and so on share a type.
    for (int32_t k = 0; k < kMost; ++k)
        addBuilding(kFirstUid + uint32_t(k), types[k % 5], 1, 2 + 4 * (k % 20), 50 + 4 * (k / 20));
    gameAPI::StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    struct Layout
    {
        const char* name;
        int32_t buildings;
        float low, high;   // where footprints start, both axes
        float lattice;     // positions are multiples of it
        int32_t size;      // of every footprint; 0: 1 to 4 cells by turns
        bool beyondReach;  // one footprint past the search's reach
    };
    const Layout layouts[] = {
        {"a dense block on a lattice", 60, 20, 36, 2, 0, false},
        {"equal footprints on a lattice: ties everywhere", 80, 10, 50, 2, 2, false},
        {"spread over the map", kMost, 0, 83, 1, 0, false},
        {"spread at fractions of cells", 50, 0, 83, 0.25f, 0, false},
        {"off the grid on all sides", 40, -30, 110, 1, 0, false},
        {"a few", 3, 0, 83, 1, 0, false},
        {"all on one cell", 12, 40, 40, 1, 0, false},
        {"one beyond reach", 30, 0, 83, 1, 0, true},
    };
    // One attacker per priority group (5: a group no building has).
    std::vector<UnitUpdateLogic*> attackers;
    // Group 0 asks for no priority and group 5 matches no building, so both reach the fallback to
    // the nearest non-wall.
    for (int32_t group = 0; group <= 5; ++group)
    {
        attackers.push_back(unit("u" + std::to_string(group), Vec2(0, 0), true,
                                 "{getPriorityBuildingGroup = " + std::to_string(group) + "}"));
        attackers.back()->setIsEnemy(true);
    }
    // A fixed seed makes a failing layout come back on the next run with the same standard
    // library; the distributions may give other values with another one.
    std::mt19937 random(20261219u);
    auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    // Draws 0 to 99 and compares, so 15 is true for 0 to 14, and 0 would never be true.
    auto chance = [&](int32_t percent) { return std::uniform_int_distribution<int32_t>(0, 99)(random) < percent; };
    // `searched` and `answered` run over the whole test, while `declined` is set back after each
    // layout.
    int32_t searched = 0;
    int32_t declined = 0;
    int32_t answered = 0;
    for (const Layout& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        mBuildings.clear();
        auto place = [&] {
            // Rounds to the nearest multiple of the lattice: with a lattice of 2, a draw of 21.3
            // becomes 22. Coarse lattices make equal distances common, which puts the tie rule to
            // the test.
            const float l = layout.lattice;
            return Vec2(std::round(uniform(layout.low, layout.high) / l) * l,
                        std::round(uniform(layout.low, layout.high) / l) * l);
        };
        int32_t next = 0;
        auto add = [&] {
            // The uid wraps after 90. In the layout with 90 buildings, the one added in the last
            // round gets uid 300 again, whose logic was dropped in the round before, so two logics
            // never share a name.
            const uint32_t uid = kFirstUid + uint32_t(next % kMost);
            base->getBuildingByUID(uid)->setHealthUnclamped(chance(15) ? 0 : 1000);
            building(uid, place(), layout.size ? layout.size : 1 + next % 4);
            ++next;
        };
        for (int32_t k = 0; k < layout.buildings; ++k)
            add();
        // One footprint at twice the search's reach has to make searchNear decline, and
        // findClosestTarget must still choose as the walk does.
        if (layout.beyondReach)
            mBuildings[1]->getFootprint()->setPosition(Vec2(BuildingUpdateLogic::kSearchReach * 2, 10));
        // Each round changes one thing more, so that each kind of change
        // shows on its own first.
        const std::function<void()> rounds[] = {
            [] {},
            [&] {
                for (auto& logic : mBuildings)
                    if (logic && chance(25))
                        logic->getFootprint()->setPosition(place());
            },
            [&] {
                for (int32_t k = 0; k < layout.buildings; ++k)
                    if (chance(10))
                        base->getBuildingByUID(kFirstUid + uint32_t(k))->setHealthUnclamped(chance(50) ? 0 : 1000);
            },
            [&] {
                if (BuildingUpdateLogic* other = mBuildings[mBuildings.size() / 2].get())
                    other->setBuildingUID(9999);
            },
            [&] { mBuildings.front().reset(); },
            [&] { add(); },
        };
        // Changes stay in place from round to round. Six rounds of 30 queries are 180 for a layout
        // and 1440 for the eight layouts.
        for (const auto& change : rounds)
        {
            change();
            for (int32_t query = 0; query < 30; ++query)
            {
                // Six attackers take turns, so each asks five times a round.
                UnitUpdateLogic* attacker = attackers[size_t(query) % attackers.size()];
                // On the lattice, on centres of footprints of two cells, or anywhere.
                const int32_t where = query % 3;
                const Vec2 at = where == 0   ? place()
                                : where == 1 ? place() + Vec2(0.5f, 0.5f)
                                             : Vec2(uniform(-20, 100), uniform(-20, 100));
                attacker->getPosition()->setPosFromCenter(at);
                // The plain walk over the registry sets the expected name; the spatial search is
                // then asked from the same spot with nothing changed in between.
                BuildingUpdateLogic::setSpatialSearch(false);
                const std::string walked = nameOf(attacker->findClosestTarget(5.0f));
                BuildingUpdateLogic::setSpatialSearch(true);
                const std::string found = nameOf(attacker->findClosestTarget(5.0f));
                EXPECT_EQ(found, walked) << "at " << at.x << ", " << at.y << ", group " << query % 6;
                answered += walked != "-" ? 1 : 0;
                // An infinite limit never lets the search stop early, so the number of visits
                // shows whether a logic was left out or offered twice.
                struct Counting final : BuildingUpdateLogic::NearSearch
                {
                    float limit() const override { return std::numeric_limits<float>::infinity(); }
                    void visit(BuildingUpdateLogic&, int32_t) override { ++visits; }
                    int32_t visits = 0;
                } counting;
                // False means that the search declines this registry.
                if (BuildingUpdateLogic::searchNear(at, counting))
                {
                    ++searched;
                    // Without a limit every logic with a footprint is offered once.
                    EXPECT_EQ(counting.visits, BuildingUpdateLogic::getCount());
                }
                else
                    ++declined;
            }
        }
        // Checked once for a layout rather than for each query, because the second round may move
        // the far footprint back within reach. Layouts without such a footprint must not decline
        // at all.
        EXPECT_EQ(declined > 0, layout.beyondReach);
        declined = 0;
    }
    // Keeps the comparison from passing on nothing. The seven layouts within reach give 7 * 180 =
    // 1260 searches, and most queries must find a target rather than agree on none.
    EXPECT_GT(searched, 1000);
    EXPECT_GT(answered, 1000);
}

// On a space base the steps between platforms come first: a nearer building
// or hero on a platform more steps away than the best so far is not taken.
TEST_F(UnitUpdateLogicTest, OnASpaceBaseAnAttackerWeighsThePlatformStepsBeforeTheDistance)
{
    // P0 (16,16) - P1 (26,16) - P2 (26,26): P2 touches P0 only at a corner,
    // so it is two steps away although it lies as near.
    constexpr uint32_t kP0 = 800, kP1 = 801, kP2 = 802;
    // Each platform is ten cells wide: P0 covers 16 to 25 on both axes, P1 begins at x 26 beside
    // it, and P2 begins at (26, 26), where it meets P0 at a corner.
    constexpr int32_t kSide = 10;
    const std::pair<uint32_t, Vec2> platforms[] = {{kP0, Vec2(16, 16)}, {kP1, Vec2(26, 16)}, {kP2, Vec2(26, 26)}};
    constexpr uint32_t kFar = 20, kBeside = 21, kNear = 22;  // three more storages, all of group 1
    for (uint32_t uid : {kFar, kBeside, kNear})
        addStorage(uid, gameAPI::buildings::btTitanStorage, 1, {{kProtoTitan, 100}});
    struct Case
    {
        const char* name;
        bool space;
        const char* target;
        const char* hero;
    };
    const Case cases[] = {
        {"space: the building and the hero one step away", true, "b21", "h_beside"},
        {"ground: the nearest", false, "b22", "h_near"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* record = mProfile.mutable_star_base();
        // Both cases reuse the same profile record, so the tiles of the first are cleared before
        // new ones are added.
        record->set_is_space_base(c.space);
        record->clear_space_tiles();
        for (const auto& [uid, cell] : platforms)
        {
            auto* tile = record->add_space_tiles();
            tile->set_uid(uid);
            tile->mutable_position()->set_x(int32_t(cell.x) - 2);
            tile->mutable_position()->set_y(int32_t(cell.y) - 2);
        }
        space_map::clear();
        ASSERT_NE(loadAttack(), nullptr);
        ASSERT_EQ(gameAPI::profile::getStarBase()->isSpaceBase(), c.space);
        // Remembered so that the platforms can be destroyed at the end of the case.
        std::vector<GameLuaObject*> objects;
        for (const auto& [uid, cell] : platforms)
        {
            GameLuaObject* object = map::createGameObject("space_platform");
            objects.push_back(object);
            ASSERT_NE(object, nullptr);
            auto logic = BuildingUpdateLogic::create(object->getGamePosition());
            logic->setBuildingUID(uid);
            // The scene object takes over the logic here, so platform logics end with their
            // objects and not with mBuildings.
            object->setLogic(std::move(logic));
            object->getGamePosition()->setSize(kSide);
            object->getGamePosition()->setPosition(cell);
            if (c.space)
                map::fillCellsWithSpacePlatform(cell, kSide, object);
        }
        // In list order: the first on P2 far off, then one on P1, then the
        // nearest, on P2 again.
        building(kFar, Vec2(34, 34), 2);     // 242 cells² away, two steps
        building(kBeside, Vec2(27, 17), 2);  // 52, one step
        building(kNear, Vec2(26, 26), 2);    // 18, two steps
        // The unit stands on P0. In list order, the far storage is taken first with two steps. The
        // one on P1 replaces it with one step. The nearest, 18 cells² away, needs two steps again
        // and is refused. On the ground the steps do not count and 18 wins.
        UnitUpdateLogic* u = unit("u", Vec2(24, 24), true, "{getPriorityBuildingGroup = 1}");
        u->setIsEnemy(true);
        EXPECT_EQ(nameOf(u->findClosestTarget(5.0f)), c.target);
        // Defending heroes the same way, in the same order: on P2 out of
        // reach, on P1 25 cells² away, on P2 18 cells² away.
        std::vector<std::unique_ptr<HeroUpdateLogic>> heroes;
        for (const auto& [name, cell] :
             {std::pair{"h_far", Vec2(34, 34)}, std::pair{"h_beside", Vec2(27, 20)}, std::pair{"h_near", Vec2(27, 27)}})
        {
            mPositions.emplace_back();
            mPositions.back().setPosFromCenter(cell);
            heroes.push_back(HeroUpdateLogic::create(&mPositions.back(), nullptr));
            heroes.back()->setLuaObj(scriptObject(name));
        }
        // A range of 6 allows 36 cells². The far hero is 10² + 10² = 200 away and drops out,
        // h_beside is 3² + 4² = 25 and h_near 3² + 3² = 18. On the space base the single step to
        // h_beside outweighs the shorter distance.
        EXPECT_EQ(nameOf(u->findNearestHero(6.0f)), c.hero);
        // The logics of this case must be gone before the next one builds its own, or the searches
        // would find leftovers with the same names.
        heroes.clear();
        mBuildings.clear();
        mUnits.clear();
        for (size_t i = 0; i < objects.size(); ++i)
        {
            // The cells were filled with the platform object, so they are released before that
            // object is destroyed.
            if (c.space)
                map::releaseCellsWithSpacePlatform(platforms[i].second, kSide);
            map::destroyGameObject(objects[i]);
        }
    }
    // The space map is shared state, so it is emptied again for the tests that follow.
    space_map::clear();
}

// A unit that is no enemy looks for enemy units instead of buildings. The friend and the dead
// enemy both stand one cell away, nearer than the flyer at 2 and the walker at 10, so choosing
// either would show a broken filter.
TEST_F(UnitUpdateLogicTest, ADefenderChoosesAmongAttackersByTargetTypeAndSide)
{
    struct Case
    {
        const char* name;
        int32_t targetType;
        const char* target;
    };
    const Case cases[] = {
        {"ground only: the farther walker", UnitUpdateLogic::ttGround, "walker"},
        {"air only: the flyer", UnitUpdateLogic::ttAir, "flyer"},
        {"both: the nearest", UnitUpdateLogic::ttAll, "flyer"},
    };
    unit("friend", Vec2(11, 10));
    UnitUpdateLogic* flyer = unit("flyer", Vec2(12, 10));
    flyer->setIsEnemy(true);
    flyer->setIsFlying(true);
    UnitUpdateLogic* dead = unit("dead", Vec2(10, 11));
    dead->setIsEnemy(true);
    dead->setState(UnitUpdateLogic::stateDead);
    UnitUpdateLogic* walker = unit("walker", Vec2(20, 10));
    walker->setIsEnemy(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row adds another defender on the same cell. The earlier ones are on its own side
        // and so do not disturb the choice.
        UnitUpdateLogic* d = unit("d", Vec2(10, 10), true, "{getPriorityBuildingGroup = 1}");
        d->setTargetType(c.targetType);
        // The range of 1 does not limit this choice either: the walker is taken from ten cells
        // away.
        EXPECT_EQ(nameOf(d->findClosestTarget(1.0f)), c.target);
    }
    EXPECT_TRUE(walker->canBeAttackedBy(UnitUpdateLogic::ttGround));
    EXPECT_FALSE(walker->canBeAttackedBy(UnitUpdateLogic::ttAir));
    EXPECT_TRUE(flyer->canBeAttackedBy(UnitUpdateLogic::ttAir));
    EXPECT_FALSE(flyer->canBeAttackedBy(UnitUpdateLogic::ttGround));
    EXPECT_TRUE(flyer->canBeAttackedBy(UnitUpdateLogic::ttAll));
    // No hero is on the field: the hero search answers none.
    EXPECT_EQ(walker->findNearestHero(100.0f), -1);
}

// ---- Positions

TEST_F(UnitUpdateLogicTest, AnotherPointNearTheTargetIsNotHandedOutTwice)
{
    GameLuaObject* target = map::createGameObject("target");
    ASSERT_NE(target, nullptr);
    target->getGamePosition()->setSize(2);
    target->getGamePosition()->setPosition(Vec2(30, 30));
    map::fillCellsWithObject(Vec2(30, 30), 2, target);
    UnitUpdateLogic* u = unit("u", Vec2(25, 30));
    // Three equal calls in a row show the memory at work. The first hands out the best point. The
    // second finds that same point already handed out, answers (-1, -1) and empties the memory.
    // The third therefore gets the first point again.
    const Vec2 first = u->gotoAnotherPointNearTarget(Vec2(27, 30), target, 3.0f);
    EXPECT_NE(first, Vec2(-1, -1));
    EXPECT_TRUE(PathFinder::targetInRange(target, first, true, 3.0f));
    EXPECT_EQ(u->gotoAnotherPointNearTarget(Vec2(27, 30), target, 3.0f), Vec2(-1, -1));
    EXPECT_EQ(u->getNumTriedPositions(), 0u);
    EXPECT_EQ(u->gotoAnotherPointNearTarget(Vec2(27, 30), target, 3.0f), first);
    // Nothing in range anywhere near.
    EXPECT_EQ(u->gotoAnotherPointNearTarget(Vec2(60, 60), target, 3.0f), Vec2(-1, -1));
    EXPECT_EQ(u->gotoAnotherPointNearTarget(Vec2(27, 30), nullptr, 3.0f), Vec2(-1, -1));

    // The memory holds 128 places; the 129th starts it again, with a log line.
    mLogs.clear();
    // A new unit starts with an empty memory of its own. With a range of 200 the target is in
    // range from each point tried, so distance does not decide here.
    UnitUpdateLogic* m = unit("m", Vec2(5, 40));
    int32_t handedOut = 0;
    // Each start point gives a different answer, (5, 40) giving (6, 40), so no answer is a repeat.
    // The loops stop after 129 answers: 70 from the first row and 59 from the second.
    for (int32_t y = 40; y < 44 && handedOut <= int32_t(UnitUpdateLogic::kMaxTriedPositions); ++y)
        for (int32_t x = 5; x < 75 && handedOut <= int32_t(UnitUpdateLogic::kMaxTriedPositions); ++x)
        {
            ASSERT_EQ(m->gotoAnotherPointNearTarget(Vec2(float(x), float(y)), target, 200.0f),
                      Vec2(float(x + 1), float(y)));  // the last of the nearest in the scan
            ++handedOut;
            // The count follows the answers up to 128; the 129th clears the memory and is stored
            // as its first entry.
            EXPECT_EQ(m->getNumTriedPositions(), handedOut <= 128 ? uint32_t(handedOut) : 1u);
        }
    EXPECT_TRUE(mLogs.contains("128 positions tried, starting again"));

    // Two companions on the same cell make another place worth finding.
    unit("v", Vec2(25, 30));
    // One companion on the cell is not enough; the rule asks for two other units.
    EXPECT_FALSE(u->hasCompanionAtSamePosition());
    unit("w", Vec2(25, 30));
    EXPECT_TRUE(u->hasCompanionAtSamePosition());
}

// The value fixedRandom() answers. It is a global because the random source is installed as a
// plain function, which cannot carry state of its own.
uint32_t gRandom = 0;
uint32_t fixedRandom()
{
    return gRandom;
}

// Draws of 0 to 47 must reach 48 different cells, which shows that each kept cell can be drawn.
// TearDown takes the fixed source out again.
TEST_F(UnitUpdateLogicTest, AFreePositionInRangeIsDrawnAmongTheKeptCells)
{
    UnitUpdateLogic* u = unit("u", Vec2(40, 40));
    math::setRandomSource(fixedRandom);
    std::vector<Vec2> seen;
    for (gRandom = 0; gRandom < 48; ++gRandom)
        seen.push_back(u->getFreePosNearInRange(3, 1, 1));
    for (const Vec2& c : seen)
    {
        const Vec2 d = c - Vec2(40, 40);
        // The two ranges are measured differently: the minimum is a straight distance, the maximum
        // holds for each axis. The corner (3, 3) is about 4.24 away and still counts.
        EXPECT_GE(d.x * d.x + d.y * d.y, 1.0f);
        EXPECT_LE(std::fabs(d.x), 3.0f);
        EXPECT_LE(std::fabs(d.y), 3.0f);
    }
    // std::unique drops only neighbouring duplicates, so the cells are sorted first.
    std::sort(seen.begin(), seen.end(),
              [](const Vec2& a, const Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    EXPECT_EQ(std::unique(seen.begin(), seen.end()) - seen.begin(), 48);  // 7 x 7 less the centre

    struct Case
    {
        float maxRange, minRange, step;
        const char* report;
    };
    // Equal ranges are refused as well as a step of zero or less. Each refusal is reported and
    // answers the unit's own cell.
    for (Case c : {Case{1, 1, 1, "maxRange > minRange"}, Case{3, 1, 0, "step > 0"}, Case{3, 1, -1, "step > 0"}})
    {
        mAsserts.clear();
        EXPECT_EQ(u->getFreePosNearInRange(c.maxRange, c.minRange, c.step), Vec2(40, 40));
        EXPECT_EQ(lastAssert(), c.report);
    }
    // Walled in: the unit's own cell.
    for (int32_t i = -2; i <= 2; ++i)
        for (int32_t j = -2; j <= 2; ++j)
            if (i || j)
                map::fillCellsWithWeight(Vec2(40.0f + float(i), 40.0f + float(j)), 1, 10.0f, nullptr);
    // The loops above blocked the 24 cells around the unit, which are the whole reach of a range
    // of 2, so no candidate is left.
    EXPECT_EQ(u->getFreePosNearInRange(2, 1, 1), Vec2(40, 40));
}

// ---- Buffs, shield and intake

TEST_F(UnitUpdateLogicTest, BuffsCountReferencesAndNotifyByKind)
{
    UnitUpdateLogic* u = unit("u", Vec2(5, 5));
    EXPECT_TRUE(u->addBuff(BuffType::attackDPS, 2, 5));
    // The kind is already active, so the second add only counts another reference: it answers
    // false and the script is not told again.
    EXPECT_FALSE(u->addBuff(BuffType::attackDPS, 3, 5));
    EXPECT_EQ(takeCalls(), "u:onAddBuff 2 2 5");  // once for the kind that notifies when inactive
    // One of two references goes and the buff stays. The next removal takes the last one, answers
    // true and tells the script.
    EXPECT_FALSE(u->removeBuff(BuffType::attackDPS));
    EXPECT_TRUE(u->hasBuff(BuffType::attackDPS));
    EXPECT_TRUE(u->removeBuff(BuffType::attackDPS));
    EXPECT_EQ(takeCalls(), "u:onRemoveBuff 2");

    // An empty add stays inactive but is told.
    EXPECT_FALSE(u->addBuff(BuffType::kineticArmor, 0, 0));
    EXPECT_FALSE(u->hasBuff(BuffType::kineticArmor));
    EXPECT_EQ(takeCalls(), "u:onAddBuff 0 0 0");
    mAsserts.clear();
    // The empty add took no reference, so there is nothing to remove, and the attempt is reported
    // and logged.
    EXPECT_FALSE(u->removeBuff(BuffType::kineticArmor));
    EXPECT_EQ(lastAssert(), "mRefs > 0");
    EXPECT_TRUE(mLogs.contains("error: try to destroy unreferenced buf!"));
    // The values just outside the range of kinds, 0 to 6. They are refused before anything reaches
    // the script.
    for (int32_t wrong : {-1, 7})
    {
        EXPECT_FALSE(u->addBuff(wrong, 1, 1));
        EXPECT_FALSE(u->hasBuff(wrong));
        EXPECT_FALSE(u->removeBuff(wrong));
    }
    EXPECT_TRUE(mLogs.contains("Wrong Buff type(7)!"));
    EXPECT_EQ(takeCalls(), "");
}

TEST_F(UnitUpdateLogicTest, DamagePassesShieldsBuffsAndArtifactsInOrder)
{
    // Attackers: a building that breaks shields and one that does not.
    const int32_t breaker =
        scriptObject("breaker", "{isBuilding = true, getBuildingType = 16, canDeactivateShield = true}");
    const int32_t tower =
        scriptObject("tower", "{isBuilding = true, getBuildingType = 17, canDeactivateShield = false}");
    struct Case
    {
        // `setup` is a list of words that the loop below turns into calls; `answer` is true when
        // the damage reached the unit's script, whose receiveDamage answers true in each row.
        const char* name;
        std::string setup;  // Lua on `u`, the unit logic's own test table
        float damage;
        int32_t attacker;  // -1, breaker or tower
        bool answer;
        const char* calls;
    };
    // Armour subtracts first: 130 against 100 passes 30 on, and 50 against 20 and the hero's 20
    // passes 10. From 10.0005 against 10 about 0.0005 is left, under the floor of 0.001, so the
    // script hears nothing. Reflection is told the full 30 before armour takes its 10, and 20
    // reaches the script.
    const Case cases[] = {
        {"absorbed by armour", "armor 100", 30, -1, false, "u:onUpdateBuff 0 70 100"},
        {"armour broken, the rest goes on", "armor 100", 130, -1, true, "u:onRemoveBuff 0|u:receiveDamage 30 nil"},
        {"armour then the hero's armour", "armor 20 hero 20", 50, -1, true,
         "u:onRemoveBuff 0|u:onRemoveBuff 6|u:receiveDamage 10 nil"},
        {"a remainder at the floor is nothing", "armor 10", 10.0005f, -1, false, "u:onRemoveBuff 0"},
        {"invulnerable", "invulnerable", 30, -1, false, ""},
        {"invulnerable lets a zero hit through", "invulnerable armor 100", 0, -1, false, "u:onUpdateBuff 0 100 100"},
        {"the first hit arms the shield; it keeps the armour", "shield armor 100", 30, tower, false,
         "u:onShieldActivated"},
        {"a building that deactivates shields", "shield on", 30, breaker, true,
         "breaker:isBuilding|breaker:canDeactivateShield|u:onShieldIsOver true|u:receiveDamage 30 breaker"},
        {"quantum asked once, before the armour", "quantum armor 100", 30, tower, false,
         "u:tryToUseQuantumArtifact|u:onUpdateBuff 0 70 100"},
        {"quantum that works ends the hit", "quantum yes", 30, tower, false, "u:tryToUseQuantumArtifact"},
        {"reflection once, then the damage", "reflection armor 10", 30, tower, true,
         "u:tryToUseReflectionArtifact 30 tower|u:onRemoveBuff 0|u:receiveDamage 20 tower"},
        {"no artifacts without an attacker", "quantum reflection", 30, -1, true, "u:receiveDamage 30 nil"},
        {"no artifacts in durability", "quantum durability", 30, tower, true, "u:receiveDamage 30 tower"},
        {"debug: a tower type that breaks shields", "debug shield on", 30, breaker, true,
         "breaker:isBuilding|breaker:getBuildingType|u:onShieldIsOver|u:receiveDamage 30 breaker"},
        {"debug: an armed shield stays off for the breaker", "debug shield", 30, breaker, true,
         "breaker:isBuilding|breaker:getBuildingType|u:receiveDamage 30 breaker"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The debug rows change global settings, so each row starts from the defaults.
        debug_logic::reset();
        const std::string& s = c.setup;
        auto has = [&](const char* phrase) {
            // Spaces around both texts make the phrase match whole words: "armor 10" is not found
            // in "armor 100", while "shield" is found in "shield on".
            return (" " + s + " ").find(std::string(" ") + phrase + " ") != std::string::npos;
        };
        UnitUpdateLogic* u =
            unit("u", Vec2(5, 5), true,
                 has("yes") ? "{receiveDamage = true, tryToUseQuantumArtifact = true}" : "{receiveDamage = true}");
        if (has("armor 100"))
            u->addBuff(BuffType::kineticArmor, 100, 0);
        if (has("armor 20"))
            u->addBuff(BuffType::kineticArmor, 20, 0);
        if (has("armor 10"))
            u->addBuff(BuffType::kineticArmor, 10, 0);
        if (has("hero 20"))
            u->addBuff(BuffType::kineticArmorHeroAbility, 20, 0);
        if (has("invulnerable"))
            u->addBuff(BuffType::invulnerability, 1, 0);
        if (has("shield"))
            u->setupShield(5);
        // The row needs both calls: setupShield arms the shield, then activateShield turns it on
        // before the hit comes.
        if (has("shield on"))
            u->activateShield();
        u->setHasQuantumArtifact(has("quantum"));
        u->setHasReflectionArtifact(has("reflection"));
        if (has("durability"))
            u->setState(UnitUpdateLogic::stateDurability);
        if (has("debug"))
        {
            // 16 is the type the breaker's script answers. With this setting the expected calls
            // ask for getBuildingType where the normal rows ask canDeactivateShield.
            debug_logic::setTowerShieldAttackType(debug_logic::eDeactivate);
            debug_logic::setTowerShieldAttackFor(16, true);
        }
        // Drops the calls from arming and adding buffs, so the comparison sees the hit alone.
        takeCalls();
        EXPECT_EQ(u->receiveDamage(c.attacker, c.damage), c.answer);
        EXPECT_EQ(takeCalls(), c.calls);
    }
}

TEST_F(UnitUpdateLogicTest, TheShieldArmsOnlyForAPositiveTimeAndHealingHasAFloor)
{
    UnitUpdateLogic* u = unit("u", Vec2(5, 5), true, "{heal = true}");
    // Zero and a negative time both leave the shield unarmed and the time at its starting value of
    // -1.
    for (float t : {0.0f, -1.0f})
    {
        u->setupShield(t);
        EXPECT_FALSE(u->isShieldArmed());
        EXPECT_FLOAT_EQ(u->getShieldTime(), -1.0f);
    }
    // An amount equal to the floor is refused, as the floor itself counts as nothing. The damage
    // of 0.0005 below falls under the same rule, so "heal 5" is the one call noted.
    EXPECT_FALSE(u->heal(0.001f));
    EXPECT_TRUE(u->heal(5));
    EXPECT_FALSE(u->receiveDamageForTechs(0.0005f));
    EXPECT_EQ(takeCalls(), "u:heal 5");
}

TEST_F(UnitUpdateLogicTest, TheSpriteListRefusesA25thSpriteWithALogLine)
{
    UnitUpdateLogic* u = unit("u", Vec2(5, 5));
    Texture* texture = Texture::create(Texture::fmt8888, 8, 16, 0xffffffffu, nullptr);
    ASSERT_NE(texture, nullptr);
    Material* material = Material::create(texture, "unit_test", nullptr);
    // The test gives up its own texture reference here and goes on with the material made over it.
    texture->release();
    ASSERT_NE(material, nullptr);
    // Sprites are ended through destroy(), so the owning pointers need this deleter instead of a
    // plain delete.
    struct Remove
    {
        void operator()(Sprite* s) const { s->destroy(); }
    };
    std::vector<std::unique_ptr<Sprite, Remove>> sprites;
    // The bound is inclusive and makes 25 sprites, one more than the list takes.
    for (uint32_t i = 0; i <= UnitUpdateLogic::kMaxSprites; ++i)
        sprites.emplace_back(Sprite::create(material, 0));
    for (uint32_t i = 0; i < UnitUpdateLogic::kMaxSprites; ++i)
        EXPECT_TRUE(u->addSpriteToUpdateList(sprites[i].get(), Vec2(), 0, false, false));
    mAsserts.clear();
    EXPECT_FALSE(u->addSpriteToUpdateList(sprites.back().get(), Vec2(), 0, false, false));
    // A refused sprite leaves the list as it was.
    EXPECT_EQ(u->getNumSprites(), UnitUpdateLogic::kMaxSprites);
    EXPECT_TRUE(mLogs.contains("one more refused"));
    EXPECT_FALSE(u->addSpriteToUpdateList(nullptr, Vec2(), 0, false, false));

    // Placed on the unit's centre plus the offset; the layer follows the unit.
    u->removeSpriteFromUpdateList(sprites[0].get());
    u->update(0.1f);
    // Half of the 8 by 16 picture, (4, 8), is taken off the centre point, which puts the middle of
    // the sprite on the middle of the unit. With no layer offset its layer equals the footprint's.
    EXPECT_EQ(sprites[1]->getPosition(), map::cellToPos(Vec2(5, 5)) - Vec2(4, 8));
    EXPECT_EQ(sprites[1]->getLayer(), mPositions.back().getZ());
    mAsserts.clear();
    // The sprite left the list above, so a second removal finds no index and is reported.
    u->removeSpriteFromUpdateList(sprites[0].get());
    EXPECT_EQ(lastAssert(), "index >= 0");
}

// ---- Replays: what a played stream changes for the unit logics. Each later
// battle item adds its rows here.

TEST_F(UnitUpdateLogicTest, AReplayArmsNoShieldSearchesNothingAndRecordsNothing)
{
    // A short recorded battle to replay.
    gameAPI::StarBase* attackBase = battleBase();
    ASSERT_NE(attackBase, nullptr);
    gameAPI::AttackInfo& recorded = attackBase->getAttackInfo();
    ASSERT_TRUE(recorded.spawnUnit(0, 0, Vec2(2, 2), false));
    ASSERT_TRUE(recorded.finishBattle("done"));
    // The status changes some time after finishBattle() has answered, so the test pumps until the
    // battle is finished before it copies the log.
    ASSERT_TRUE(pumpUntil([&] { return recorded.getStatus() == gameAPI::AttackInfo::sFinished; }));
    // The log is binary. Passing its size keeps the bytes after a zero, where a plain C string
    // would end.
    mProfile.mutable_replay_mode_data()->set_replay_data(std::string(
        reinterpret_cast<const char*>(recorded.getAttackLog().getData()), recorded.getAttackLog().getDataSize()));
    gameAPI::StarBase* base = load(game_logic::profile_data::MODE_REPLAY);
    ASSERT_NE(base, nullptr);
    gameAPI::AttackInfo& info = base->getAttackInfo();
    ASSERT_TRUE(info.startPreview() && info.goToBattle());
    // Gives the replayed target row a building with a known uid.
    building(kEnemyTower, Vec2(30, 10), 2);

    struct Row
    {
        const char* name;
        std::function<void(UnitUpdateLogic&, UnitUpdateLogic& other)> act;
        const char* calls;
    };
    // Two pairs for the count of 2 given to replayMove; their sum, (2, 0), is the way from (10,
    // 10) to (12, 10).
    const int8_t cells[] = {1, 0, 1, 0};
    const Row rows[] = {
        {"no shield arming or countdown",
         [](UnitUpdateLogic& u, UnitUpdateLogic&) {
             // Arming does nothing in a replay, so the hit below reaches the script at once with
             // no onShieldActivated before it.
             u.setupShield(0.05f);
             u.update(0.1f);
             u.receiveDamage(-1, 5);
         },
         "u:receiveDamage 5 nil"},
        {"a replayed shield reaches the script and does not run down",
         [](UnitUpdateLogic& u, UnitUpdateLogic&) {
             // The 0.05 s set here is ignored. The shield comes on by the record, stays on through
             // an update of 0.1 s that would outlast it, and ends when the record says so.
             u.setupShield(0.05f);
             u.replayShield(true);
             u.update(0.1f);
             u.replayShield(false);
         },
         "u:onShieldActivated|u:onShieldIsOver"},
        {"a replayed move takes the record's path",
         [&](UnitUpdateLogic& u, UnitUpdateLogic&) { u.replayMove(Vec2(10, 10), Vec2(12, 10), cells, 2, 0.0f); },
         "u:gotoNewDestination"},
        {"replayed targets: a building by its uid alone, a unit with its object, nothing else",
         [](UnitUpdateLogic& u, UnitUpdateLogic& other) {
             // A building is passed as its uid with nil for the object; a unit is passed with its
             // script object. An id that no unit has, 4242, is still told to the script, with nil.
             u.replaySetTarget(int32_t(kEnemyTower), 0);
             u.replaySetTarget(other.getUID(), 1);
             u.replaySetTarget(4242, 1);
         },
         "u:replay_setTargetByUID 8 nil|u:replay_setTargetByUID 10001 other|u:replay_setTargetByUID 4242 nil"},
        {"replayed buffs",
         [](UnitUpdateLogic& u, UnitUpdateLogic&) {
             // A replayed buff carries only its kind: the script gets 0 for both the value and the
             // time, on adding and on removing.
             u.replayBuff(BuffType::kineticArmor, true);
             u.replayBuff(BuffType::kineticArmor, false);
         },
         "u:onAddBuff 0 0 0|u:onRemoveBuff 0 0 0"},
        {"the script's own replay hooks",
         [](UnitUpdateLogic& u, UnitUpdateLogic&) {
             u.replayReceiveDamage(40);
             u.replayOnUnitReflectionDamage(3);
             u.replayStartReactivity(1.5f);
             u.replayAttackTarget();
         },
         "u:replay_receiveDamage 40|u:replay_onUnitReflectionDamage 3|u:replay_startReactivity 1.5|"
         "u:replay_attackTarget"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row starts with an empty list and a fresh counter, so u is 10000 and other is
        // 10001, the id that the target row expects as text.
        mUnits.clear();
        UnitUpdateLogic::resetIdCounter();
        UnitPath* walk = path(Vec2(10, 10));
        UnitUpdateLogic* u = unit("u", Vec2(10, 10), true, "{receiveDamage = true}", walk);
        UnitUpdateLogic* other = unit("other", Vec2(20, 10));
        ASSERT_TRUE(u->isReplay());
        takeCalls();
        // The path finder's time for the frame, read before the action. If it is unchanged
        // afterwards, no path search ran.
        const double searched = PathFinder::getFrameTime();
        row.act(*u, *other);
        EXPECT_EQ(takeCalls(), row.calls);
        EXPECT_FALSE(u->isShieldActive() && u->getShieldTime() < 0.05f);
        EXPECT_EQ(PathFinder::getFrameTime(), searched);
        // This check hangs on the row's name: it runs for a row whose name contains "move", so
        // renaming that row would silently drop it.
        if (std::string(row.name).find("move") != std::string::npos)
        {
            EXPECT_EQ(walk->getPoints().back(), Vec2(12, 10));
        }
        // Nothing is written while the session plays its stream.
        const uint32_t size = info.getAttackLog().getDataSize();
        // A hit and a new walk are tried while the stream plays; the log must keep its size.
        info.hitUnit(u->getUID(), 10);
        walk->goTo(Vec2(16, 10), nullptr, false);
        EXPECT_EQ(info.getAttackLog().getDataSize(), size);
    }
    // The log is still the one being played: nothing above has switched it to recording.
    EXPECT_EQ(info.getAttackLog().getMode(), gameAPI::AttackLog::modePlayer);
}
}  // namespace

namespace
{
TEST_F(UnitUpdateLogicTest, AListedSpriteDestroyedElsewhereIsSkippedAndReadsAsNone)
{
    UnitUpdateLogic* u = unit("u", Vec2(5, 5));
    Texture* texture = Texture::create(Texture::fmt8888, 8, 16, 0xffffffffu, nullptr);
    ASSERT_NE(texture, nullptr);
    Material* material = Material::create(texture, "unit_gone_test", nullptr);
    texture->release();
    ASSERT_NE(material, nullptr);
    Sprite* gone = Sprite::create(material, 0);
    Sprite* kept = Sprite::create(material, 0);
    // This sprite is listed with animation on, so the update would both place it and animate it if
    // it did not notice that it is gone.
    ASSERT_TRUE(u->addSpriteToUpdateList(gone, Vec2(), 0, false, true));
    ASSERT_TRUE(u->addSpriteToUpdateList(kept, Vec2(), 0, false, false));
    // Destroyed without being taken off the list, as happens when another owner ends a sprite.
    gone->destroy();
    mAsserts.clear();
    u->update(0.1f);
    EXPECT_EQ(kept->getPosition(), map::cellToPos(Vec2(5, 5)) - Vec2(4, 8));
    // The dead entry keeps its slot and reads as null, so the sprite after it stays at index 1.
    EXPECT_EQ(u->getSprite(0), nullptr);
    EXPECT_EQ(u->getSprite(1), kept);
    EXPECT_EQ(mAsserts.count(), 0u);
    // The list lets go of the sprite before the test destroys it.
    u->removeAllSpritesFromUpdateList();
    kept->destroy();
    material->release();
}
}  // namespace
