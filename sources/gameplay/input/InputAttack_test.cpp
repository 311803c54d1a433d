// The attack side of the touch input and the camera following the army: a
// held finger's bursts, the spawn-cell search, the preview and timer rule,
// the special army and heroes, the robomine's path, technology aiming and
// its cancel, and each refusal once per touch.
#include "gameplay/input/InputManager.h"

#include "app/InputEvent.h"
#include "gameAPI/logic/attack/testing/AttackFixture.h"
#include "gameplay/camera/Camera.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/map/Map.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "math/Random.h"

#include <deque>
#include <memory>
#include <string>

namespace
{
using namespace qor_test;

// The globals the touch input calls, noting "name args".
const char* const kSpawnScript = R"(
function Vec2(x, y) return {x = x, y = y} end
spawnCalls = {}
local function noteCall(name, ...)
    local parts = {name}
    for i = 1, select('#', ...) do
        local v = select(i, ...)
        if type(v) == 'table' and v.x then v = string.format('%g,%g', v.x, v.y) end
        parts[#parts + 1] = tostring(v)
    end
    spawnCalls[#spawnCalls + 1] = table.concat(parts, ' ')
end
for _, name in ipairs({'spawnUnitWrongState', 'spawnUnitEmptyUnitGroups', 'spawnUnitWrongPlace',
                       'useTechEmptyTechGroups', 'setHQRangeEnabled'}) do
    _G[name] = function(...) noteCall(name, ...) end
end
function spawnUnit(t, c, release)
    noteCall('spawnUnit', t, c, release)
    StarBaseHelper:spawnUnitAll(t, c, false)
end
function spawnSpecialUnit(a, g, c)
    noteCall('spawnSpecialUnit', a, g)
    StarBaseHelper:spawnMercs(g, c)
end
function spawnHero(h, c) noteCall('spawnHero', h, c) end
function useTech(t, p) noteCall('useTech', t) end
TechnologyHelper = {untouch = function(p, c) noteCall('untouch', c) end}
RobomineTrajectory = {showAtCell = function(c) noteCall('show', c) end, hide = function() noteCall('hide') end}
)";

// Drives the touch input as a player would, with touch records and frame updates, and reads the
// result from the list of Lua calls it makes. The script's spawnUnit and spawnSpecialUnit note the
// call and then pass it on to StarBaseHelper, so the attacker's stock does change; spawnHero and
// useTech only note it.
class InputAttackTest : public AttackTest
{
protected:
    void SetUp() override
    {
        AttackTest::SetUp();
        // Two robomines and ten marines beside the riders of the default port.
        addUnits(attack()->mutable_units(), gameAPI::units::utRoboMine, 2, 1, 102);
        addUnits(attack()->mutable_units(), gameAPI::units::utMarine, 10, 1, 102);
        // Replaces the global functions the input calls, so it has to run before the first touch.
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kSpawnScript), 0);
        camera::init();
        camera::setScale(1.0f, Vec2(), camera::aForce);
        input_manager::reset();
    }
    void TearDown() override
    {
        input_manager::reset();
        camera::shutdown();
        // Reset and cleared before the base fixture goes down; a pinned random source would
        // otherwise stay in force for later tests.
        mUnits.clear();
        math::setRandomSource(nullptr);
        AttackTest::TearDown();
    }

    // Loads the attack and takes it into battle. It returns null when either step fails, so
    // callers assert on the result before they go on.
    gameAPI::AttackInfo* battle()
    {
        gameAPI::StarBase* base = loadAttack();
        if (!base || !toBattle(base->getAttackInfo()))
            return nullptr;
        return &base->getAttackInfo();
    }
    // Joins the noted calls with "|" and empties the list, so each check sees only what came since
    // the last one. The text is copied before the pop, because Lua's pointer is good only while
    // the value is on the stack.
    static std::string takeCalls()
    {
        lua_State* L = luaZyr::getState();
        luaL_dostring(L, "local t = table.concat(spawnCalls, '|') spawnCalls = {} return t");
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }
    static int countOf(const std::string& text, const std::string& part)
    {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++n;
        return n;
    }
    // The screen point over a cell's centre.
    static Vec2 screenOf(const Vec2& cell) { return camera::sceneToScreen(map::cellToPos(cell)); }
    // One finger over the cell, with the previous position equal to the current one, so the record
    // itself carries no movement. Both the plain and the "all" positions are filled.
    static void touch(InputEvent::Type type, const Vec2& cell)
    {
        InputEvent record;
        record.type = type;
        record.positions[0] = record.previousPositions[0] = screenOf(cell);
        record.allPositions[0] = record.allPreviousPositions[0] = record.positions[0];
        record.count = record.allCount = 1;
        input_manager::onTouch(record);
    }
    static void tap(const Vec2& cell)
    {
        touch(InputEvent::itBegan, cell);
        touch(InputEvent::itEnded, cell);
    }
    // Puts the finger down and runs frames without lifting it; the caller sends the end of the
    // touch.
    static void hold(const Vec2& cell, int32_t frames, float dt = 1.0f / 60.0f)
    {
        touch(InputEvent::itBegan, cell);
        for (int32_t i = 0; i < frames; ++i)
            input_manager::update(dt);
    }
    static void block(const Vec2& cell) { map::fillCellsWithWeight(cell, 1, 10.0f, nullptr); }

    // A deque, because each unit keeps a pointer to its position and appending to a deque does not
    // move the elements already there. A vector could move them as it grows.
    std::deque<GamePosition> mPositions;
    std::vector<std::unique_ptr<UnitUpdateLogic>> mUnits;
    zyr_test::AssertCapture mAsserts;
};

// A raw 1 among the three values -1, 0 and 1 picks the middle one, so a burst lands on the touched
// cell itself.
uint32_t zeroRandom()
{
    return 1;  // -1..1 draws 0
}

TEST_F(InputAttackTest, AHeldFingerSpawnsABurstEveryTenthOfASecondAfterTheThreshold)
{
    ASSERT_NE(battle(), nullptr);
    math::setRandomSource(zeroRandom);
    input_manager::setSpawnType(gameAPI::units::utRider);
    takeCalls();
    struct Case
    {
        int32_t frames;
        int bursts;
    };
    // At 60 frames a second the rows last 0.28, 0.35 and 0.45 s. The first falls short of the
    // threshold, the second brings one burst, and the 0.1 s more of the third brings another.
    for (Case c : {Case{17, 0}, Case{21, 1}, Case{27, 2}})
    {
        SCOPED_TRACE(c.frames);
        // Set again in every round, because the round before ended with the type at -1.
        input_manager::setSpawnType(gameAPI::units::utRider);
        hold(Vec2(8, 8), c.frames);
        EXPECT_EQ(input_manager::isSpawnArmed(), c.bursts > 0);
        // The last noted value is the release flag: false for a burst under a held finger, true
        // for the spawn at the end of a tap.
        EXPECT_EQ(countOf(takeCalls(), "spawnUnit 2 8,8 false"), c.bursts);
        // Lifted without a spawn type: the release spawns nothing.
        input_manager::setSpawnType(-1);
        touch(InputEvent::itEnded, Vec2(8, 8));
        EXPECT_EQ(takeCalls(), "");
        EXPECT_FALSE(input_manager::isTouchActive());
        EXPECT_FALSE(input_manager::isSpawnArmed());
    }
}

TEST_F(InputAttackTest, TheSpawnCellMovesToTheFirstFreeNeighbourInItsOrder)
{
    ASSERT_NE(battle(), nullptr);
    input_manager::setSpawnType(gameAPI::units::utMarine);
    struct Case
    {
        const char* name;
        std::vector<Vec2> blocked;
        const char* calls;
    };
    // With (20, 20) taken the search tries (21, 20), then (19, 20). The last row blocks the cell
    // and its twelve neighbours, up to three cells away along each axis. A spawn that goes through
    // is noted as spawnUnitWrongState followed by spawnUnit; with no free cell only
    // spawnUnitWrongPlace comes.
    const Case cases[] = {
        {"free", {}, "spawnUnitWrongState|spawnUnit 0 20,20 true"},
        {"(1, 0) first", {Vec2(20, 20)}, "spawnUnitWrongState|spawnUnit 0 21,20 true"},
        {"(-1, 0) when (1, 0) is blocked", {Vec2(20, 20), Vec2(21, 20)}, "spawnUnitWrongState|spawnUnit 0 19,20 true"},
        {"all twelve blocked",
         {Vec2(20, 20), Vec2(21, 20), Vec2(19, 20), Vec2(20, 21), Vec2(20, 19), Vec2(22, 20), Vec2(18, 20),
          Vec2(20, 22), Vec2(20, 18), Vec2(23, 20), Vec2(17, 20), Vec2(20, 23), Vec2(20, 17)},
         "spawnUnitWrongPlace"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const Vec2& cell : c.blocked)
            block(cell);
        tap(Vec2(20, 20));
        EXPECT_EQ(takeCalls(), c.calls);
        // The blocks are taken away again, so each row starts from a free map.
        for (const Vec2& cell : c.blocked)
            map::releaseCellsWithWeight(cell, 1);
    }
}

TEST_F(InputAttackTest, InThePreviewTheFirstSpawnOnlyStartsTheBattleUnlessTheTimerRuns)
{
    struct Case
    {
        bool timer;
        const char* calls;
        gameAPI::AttackInfo::Status status;
    };
    // Without the timer the tap makes no script call and moves the attack from the preview toward
    // the battle. With it the tap notes spawnUnitWrongState and the preview stays. Neither spawns
    // a unit.
    for (Case c : {Case{false, "", gameAPI::AttackInfo::sGoingToBattle},
                   Case{true, "spawnUnitWrongState", gameAPI::AttackInfo::sPreview}})
    {
        SCOPED_TRACE(c.timer);
        // Set before loadAttack, so that the attack is loaded with the timer setting of this
        // round.
        attack()->set_timer_enabled(c.timer);
        gameAPI::StarBase* base = loadAttack();
        ASSERT_NE(base, nullptr);
        gameAPI::AttackInfo& info = base->getAttackInfo();
        ASSERT_TRUE(info.startPreview());
        input_manager::setSpawnType(gameAPI::units::utRider);
        tap(Vec2(20, 20));
        EXPECT_EQ(takeCalls(), c.calls);
        EXPECT_EQ(info.getStatus(), c.status);
        EXPECT_EQ(info.getNumSpawnedUnits(), 0);
    }
    // Once the battle runs, the spawn comes.
    gameAPI::AttackInfo& info = gameAPI::profile::getStarBase()->getAttackInfo();
    // The last round, with the timer, left the attack in its preview, so the battle is started by
    // hand here. It is not running at once: the loading event is fired and the test pumps until
    // inBattle holds.
    ASSERT_TRUE(info.goToBattle());
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return info.inBattle(); }));
    tap(Vec2(20, 20));
    EXPECT_EQ(takeCalls(), "spawnUnitWrongState|spawnUnit 2 20,20 true");
}

TEST_F(InputAttackTest, EachRefusalComesOncePerTouch)
{
    gameAPI::AttackInfo* info = battle();
    ASSERT_NE(info, nullptr);
    math::setRandomSource(zeroRandom);
    // No battle cruisers: a held finger's bursts all refuse, the message once.
    input_manager::setSpawnType(gameAPI::units::utBattleCruiser);
    // 40 frames are about 0.67 s, long enough for several bursts, yet the message comes once. The
    // tap that follows is a new touch and is told again.
    hold(Vec2(8, 8), 40);
    touch(InputEvent::itEnded, Vec2(8, 8));
    EXPECT_EQ(takeCalls(), "spawnUnitEmptyUnitGroups");
    tap(Vec2(8, 8));
    EXPECT_EQ(takeCalls(), "spawnUnitEmptyUnitGroups");

    // The mercenaries come once, each unit told; a second tap refuses.
    input_manager::setSpawnType(input_manager::kSpecialArmySpawn);
    tap(Vec2(30, 40));
    // Three units in two groups: group 0 is called twice and group 1 once, all from a single tap.
    EXPECT_EQ(takeCalls(), "spawnUnitWrongState|spawnSpecialUnit 2 0|spawnSpecialUnit 2 0|spawnSpecialUnit 2 1");
    EXPECT_TRUE(info->isAnyUnitSpawned(gameAPI::AttackInfo::atMercenaries));
    tap(Vec2(30, 40));
    EXPECT_EQ(takeCalls(), "spawnUnitEmptyUnitGroups");
    // The fixture's units take no places: the army's count is refused.
    mAsserts.clear();
    EXPECT_EQ(input_manager::getSpecialArmyPlaces(gameAPI::AttackInfo::atMercenaries), -1);
    ASSERT_EQ(mAsserts.count(), 1u);
    EXPECT_EQ(mAsserts.reports().back().expression, "Logic error!!!");

    // Heroes: the tank comes; a type above the last spawns nothing.
    input_manager::setSpawnType(input_manager::kFirstHeroSpawn + 0);
    tap(Vec2(30, 44));
    EXPECT_EQ(takeCalls(), "spawnUnitWrongState|spawnHero 0 30,44");
    // The offset 3 lies past the last hero. The tap still gets as far as spawnUnitWrongState, but
    // no spawnHero follows.
    input_manager::setSpawnType(input_manager::kFirstHeroSpawn + 3);
    tap(Vec2(30, 44));
    EXPECT_EQ(takeCalls(), "spawnUnitWrongState");
}

TEST_F(InputAttackTest, ARobominesPathFollowsTheFingerAndTheMineComesAtTheRelease)
{
    ASSERT_NE(battle(), nullptr);
    input_manager::setSpawnType(gameAPI::units::utRoboMine);
    // Frames of 1/64 s add up exactly: the 20th passes the threshold.
    hold(Vec2(12, 12), 19, 1.0f / 64.0f);
    EXPECT_FALSE(input_manager::isRobominePathShown());
    input_manager::update(1.0f / 64.0f);
    input_manager::update(1.0f / 64.0f);
    EXPECT_TRUE(input_manager::isRobominePathShown());
    EXPECT_EQ(takeCalls(), "show 12,12|show 12,12");
    // The finger moves: the armed touch keeps the record from the camera.
    touch(InputEvent::itMoved, Vec2(15, 12));
    // With the finger's own cell blocked, the path has to go to the first free neighbour, (16,
    // 12), the same search a spawn uses.
    block(Vec2(15, 12));
    input_manager::update(1.0f / 60.0f);
    EXPECT_EQ(takeCalls(), "show 16,12");
    touch(InputEvent::itEnded, Vec2(15, 12));
    // The release spawns at the cell last shown, not at the one under the finger, and the path is
    // hidden only after that.
    EXPECT_EQ(takeCalls(), "spawnUnitWrongState|spawnUnit 4 16,12 true|hide");
    EXPECT_FALSE(input_manager::isRobominePathShown());

    // Without a robomine left the path is never shown; a release still hides nothing.
    input_manager::setSpawnType(gameAPI::units::utRoboMine);
    // Uses up any robomine still left; its calls are dropped, so the check below sees the refusal
    // alone.
    tap(Vec2(20, 12));
    takeCalls();
    hold(Vec2(20, 14), 30);
    EXPECT_FALSE(input_manager::isRobominePathShown());
    touch(InputEvent::itEnded, Vec2(20, 14));
    EXPECT_EQ(takeCalls(), "spawnUnitEmptyUnitGroups");
}

TEST_F(InputAttackTest, ATechnologyIsAimedByOneFingerAndLetGoPastTwentyPoints)
{
    ASSERT_NE(battle(), nullptr);
    input_manager::setTechType(gameAPI::techs::ttAirStrike);
    input_manager::setTechType(6);
    input_manager::setTechType(gameAPI::techs::ttAirStrike);
    // The calls match the three choices in turn: only technology 6 turns the headquarters range
    // on, and going back to the air strike turns it off.
    EXPECT_EQ(takeCalls(), "setHQRangeEnabled false|setHQRangeEnabled true|setHQRangeEnabled false");
    touch(InputEvent::itBegan, Vec2(30, 30));
    EXPECT_TRUE(input_manager::isTechArmed());
    touch(InputEvent::itEnded, Vec2(30, 30));
    // Lifting the finger ends the aim with the cell it was over.
    EXPECT_EQ(takeCalls(), "useTech " + std::to_string(gameAPI::techs::ttAirStrike) + "|untouch 30,30");
    EXPECT_FALSE(input_manager::isTechArmed());

    // A move of more than 20 points cancels the aim.
    touch(InputEvent::itBegan, Vec2(30, 30));
    InputEvent move;
    move.type = InputEvent::itMoved;
    // 21 points to the side, just past the limit of 20.
    move.positions[0] = move.allPositions[0] = screenOf(Vec2(30, 30)) + Vec2(21, 0);
    move.count = move.allCount = 1;
    input_manager::onTouch(move);
    EXPECT_FALSE(input_manager::isTechArmed());
    touch(InputEvent::itEnded, Vec2(30, 30));
    // useTech is noted although the aim was dropped before the release, so it comes ahead of the
    // cancel. The touch then ends with -1,-1 in place of a cell.
    EXPECT_EQ(takeCalls(), "useTech " + std::to_string(gameAPI::techs::ttAirStrike) + "|untouch -1,-1");

    // A technology the attacker has none of is refused.
    input_manager::setTechType(gameAPI::techs::ttFury);
    // Choosing a technology makes a call of its own, which is dropped here.
    takeCalls();
    tap(Vec2(30, 30));
    EXPECT_EQ(takeCalls(), "useTechEmptyTechGroups");
}

TEST_F(InputAttackTest, TheCameraFollowsTheAttackingArmyTowardTheHeadquarters)
{
    // Adds a unit at a cell. The position is stored first, because the unit is created with a
    // pointer to it.
    auto unitAt = [&](const Vec2& cell, bool enemy, int32_t state) {
        mPositions.emplace_back();
        mPositions.back().setPosFromCenter(cell);
        mUnits.push_back(UnitUpdateLogic::create(&mPositions.back(), nullptr, true));
        mUnits.back()->setIsEnemy(enemy);
        mUnits.back()->setState(state);
    };
    unitAt(Vec2(10, 40), true, UnitUpdateLogic::stateAlive);
    // No base, no headquarters: reported, and the view stays.
    camera::setFollowingArmy(true);
    const Vec2 before = camera::getTarget();
    mAsserts.clear();
    camera::update(0.0f);
    ASSERT_EQ(mAsserts.count(), 1u);
    EXPECT_EQ(mAsserts.reports().back().expression, "hqBuilding");
    EXPECT_EQ(camera::getTarget(), before);
    // Turned off again so that the army is not followed while the base loads and the view is set.
    camera::setFollowingArmy(false);

    gameAPI::StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    // Together with the first unit at (10, 40) this puts the army's middle at (15, 40). The dead
    // unit and the one not marked as enemy stand far away, so counting either would shift the
    // expected point clearly.
    unitAt(Vec2(20, 40), true, UnitUpdateLogic::stateAlive);
    unitAt(Vec2(70, 70), true, UnitUpdateLogic::stateDead);
    unitAt(Vec2(70, 10), false, UnitUpdateLogic::stateAlive);
    // From the map's middle, where no bound of the view interferes.
    camera::setTarget(camera::aForce, 1500.0f, 1800.0f);
    const Vec2 view = camera::getView();
    camera::setFollowingArmy(true);
    camera::update(0.0f);
    const Vec2 army = map::cellToPos(Vec2(15, 40));
    // The headquarters is aimed at by its middle, 1.5 cells from its position on each axis.
    const Vec2 hq = map::cellToPos(base->getCurrentHQ()->getPosition() + Vec2(1.5f, 1.5f));
    const Vec2 goal = (army + hq) * 0.5f * camera::getScale();
    // The goal is halfway between army and headquarters in scaled coordinates, and one update goes
    // 4% of the way there, even with a time step of 0.
    const Vec2 expected = view + (goal - view) * 0.04f;
    // The target, clamped to the map, is where the view glides.
    const Vec2 target = camera::getTarget();
    EXPECT_NEAR(target.x, expected.x, 0.5f);
    EXPECT_NEAR(target.y, expected.y, 0.5f);
    camera::setFollowingArmy(false);
}
}  // namespace
