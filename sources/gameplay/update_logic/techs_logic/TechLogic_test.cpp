// Battle technologies: the life of a technology, its level, UIDs and
// registry, the defenders' targets, the five strikes, the four area effects,
// the teleport and its zones on the map, and what a replay leaves undone.
#include "gameplay/update_logic/techs_logic/TechKinds.h"

#include "gameAPI/logic/attack/testing/AttackFixture.h"
#include "gameAPI/logic/attack/testing/RecordingListener.h"
#include "gameAPI/logic/modules/ModulesFixture.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameplay/input/InputManager.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/map/Map.h"
#include "gameplay/map/TeleportZones.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "gameplay/update_logic/heroes_logic/HeroUpdateLogic.h"
#include "gameplay/update_logic/towers/TowerKinds.h"
#include "testing/LogCapture.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using namespace techs_logic;

// Script objects that note every call as "name:method args"; the two
// damage procedures note "hit" and "debug" with the target's name.
const char* const kScript = R"(
calls = {}
local function note(name, key, ...)
    local parts = {name .. ':' .. key}
    for i = 1, select('#', ...) do
        local v = select(i, ...)
        if type(v) == 'table' then v = v.name or 'table' end
        if type(v) == 'number' then v = string.format('%g', v) end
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
function inflictDamageToDefenser(target, amount) note('hit', target and target.name or 'nil', amount) end
function techDebug_inflictDamageToDefenser(target, amount) note('debug', target and target.name or 'nil', amount) end
)";

// A technology that counts its steps, for the life every kind shares.
class CountingTech : public TechUpdateLogic
{
public:
    explicit CountingTech(GamePosition* footprint) : TechUpdateLogic(footprint) {}
    bool updateTech(float) override
    {
        ++updates;
        return true;
    }
    // Counted rather than flagged, because a technology can be ended more than once and the life
    // tests compare the exact number.
    void end() override { ++ends; }
    // A borrowed kind: the test of forceEnd asks hasAliveTech for this same type, so the two have
    // to agree.
    int32_t getTechType() const override { return gameAPI::techs::ttKineticArmor; }
    int32_t updates = 0;
    int32_t ends = 0;
};

// Owns the objects the tests make. The factory helpers hand out plain pointers borrowed from the
// vectors below, so mTechs.pop_back() or mHeroes.clear() in a test really destroys the object, and
// pointers to it must not be used afterwards.
class TechLogicTest : public AttackTest
{
protected:
    void SetUp() override
    {
        AttackTest::SetUp();
        PathFinder::create(map::kMapWidth, map::kMapHeight, false);
        // Must come before the first scriptObject() call, which needs makeObject and the calls
        // list to exist in this Lua state.
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kScript), 0);
        // Every unit takes two places.
        addUnitsConfig(2);
        // The technologies config is replaced as a whole, so the numbers expected in the tests
        // depend on nothing but the table built here.
        dropConfig("technologies");
        addConfig("technologies", [](plist::Elem root) {
            for (int32_t type = 0; type < gameAPI::techs::numTechTypes; ++type)
            {
                // Each technology type gets the same three levels under its own name. Only the
                // duration differs between levels, so a test picks a level to choose a live time.
                plist::Elem levels = plist::addArray(root, gameAPI::techs::getTechName(type));
                for (int32_t level = 0; level < 3; ++level)
                {
                    plist::Elem e = plist::addDict(levels, nullptr);
                    // The EMP's levels give 0.5, 1.5 and 3.9 s: one, two and three ticks.
                    const float empDurations[] = {0.5f, 1.5f, 3.9f};
                    // Apart from the EMP, levels 0, 1 and 2 last 2, 3 and 4 s. Many tests step
                    // just short of these times and then just past them.
                    plist::addFloat(e, "duration",
                                    type == gameAPI::techs::ttEMPBlock ? empDurations[level] : 2.0f + float(level));
                    plist::addFloat(e, "radius", 4.0f);
                    plist::addFloat(e, "damage", 100.0f);
                    plist::addFloat(e, "dps", 10.0f);
                    plist::addFloat(e, "hps", 20.0f);
                    plist::addFloat(e, "shield", 50.0f);
                    plist::addInt(e, "capacity", 3);
                    plist::addFloat(e, "perfomance", 2.0f);
                    plist::Elem rates = plist::addDict(e, "rates");
                    // Groups left out here matter too: the rates test expects 1 for the
                    // headquarters and for the healer, which none of these four entries covers.
                    plist::addFloat(rates, "towers_rate", 0.5f);
                    plist::addFloat(rates, "walls_rate", 0.25f);
                    plist::addFloat(rates, "groud_units_rate", 2.0f);
                    plist::addFloat(rates, "ground_heroes_rate", 3.0f);
                }
            }
        });
    }
    void TearDown() override
    {
        // The technologies go first, while the units and towers they act on still exist:
        // destroying an energy shield, for example, takes its buffs off the units it covered.
        mTechs.clear();
        mTowers.clear();
        mBuildings.clear();
        mHeroes.clear();
        mUnits.clear();
        // The spawn type that the teleport tests set is kept outside the fixture, so it has to be
        // reset or it would carry over into the next test.
        input_manager::reset();
        PathFinder::destroy();
        AttackTest::TearDown();
    }

    // Builds a new recording object by running a line of Lua. `answers` is the source of a Lua
    // table that maps method names to return values; a method without an entry is still noted and
    // answers nil. The returned reference can go to setLuaObj() or straight to addTarget().
    static int32_t scriptObject(const std::string& name, const std::string& answers = "{}")
    {
        lua_State* L = luaZyr::getState();
        // The name is pasted between single quotes, so it must not contain a quote or a backslash.
        EXPECT_EQ(luaL_dostring(L, ("return makeObject('" + name + "', " + answers + ")").c_str()), 0);
        // The reference is taken before the pop, so the object stays reachable once it has left
        // the Lua stack.
        const int32_t ref = luaZyr::makeRegistryRef(L, -1);
        lua_pop(L, 1);
        return ref;
    }
    // Returns the noted calls joined by '|' and empties the list, so a result covers only what
    // happened since the previous call. Tests also call it without using the result, to throw away
    // the notes of their setup.
    static std::string takeCalls()
    {
        lua_State* L = luaZyr::getState();
        luaL_dostring(L, "local t = table.concat(calls, '|') calls = {} return t");
        // Copied before the pop: the pointer from lua_tostring is only guaranteed while the string
        // is on the stack.
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }
    // Only the damage procedures' calls.
    static std::string hits()
    {
        // This empties the whole list, so calls that are not hits are lost as well. A test that
        // needs both has to use takeCalls(). For "hq:getHealth|hit:hq 100|debug:hq 100" the result
        // is "hit:hq 100".
        std::string all = takeCalls(), out;
        size_t at = 0;
        // `<=` lets an empty text pass through once; it has no bar, so the loop leaves at the
        // break with an empty result.
        while (at <= all.size())
        {
            const size_t bar = all.find('|', at);
            const std::string call = all.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
            if (call.rfind("hit:", 0) == 0)
                out += (out.empty() ? "" : "|") + call;
            if (bar == std::string::npos)
                break;
            at = bar + 1;
        }
        return out;
    }

    // Gives each object a position of its own, so moving one with setPosFromCenter() moves nothing
    // else. The fixture keeps the ownership.
    GamePosition* footprint(const Vec2& center, int32_t size = 1)
    {
        mPositions.emplace_back();
        mPositions.back().setSize(size);
        mPositions.back().setPosFromCenter(center);
        return &mPositions.back();
    }
    // Makes a technology of kind K with a recording script object and keeps it in mTechs, newest
    // last. The tests rely on that order when they call pop_back() to destroy the one they made
    // last.
    template <class K>
    K* tech(const Vec2& center = Vec2(20, 20), const std::string& name = "tech")
    {
        std::unique_ptr<K> made = TechUpdateLogic::create<K>(footprint(center));
        K* kind = made.get();
        // create() gives null when the registry is full. Nothing is stored then and the caller
        // gets the null, which the registry test checks.
        if (kind)
        {
            kind->setLuaObj(scriptObject(name));
            mTechs.push_back(std::move(made));
        }
        return kind;
    }
    // An attacker unless `enemy` is false; the area effects pass over a unit made with false.
    // Health is 50 of 100, so a nano heal has something to restore.
    UnitUpdateLogic* unit(const std::string& name, const Vec2& cell, bool enemy = true)
    {
        mUnits.push_back(UnitUpdateLogic::create(footprint(cell), nullptr, true));
        mUnits.back()->setLuaObj(scriptObject(name, "{getUnitCType = 0, getHealth = 50, getMaxHealth = 100}"));
        mUnits.back()->setIsEnemy(enemy);
        return mUnits.back().get();
    }
    // The maximum health of 400 enters the EMP's expected damage. The hero type chooses the rate:
    // the tank gets 3 from the config above, the healer 1.
    HeroUpdateLogic* hero(const std::string& name, const Vec2& cell, bool enemy, int32_t type = 0)
    {
        mHeroes.push_back(HeroUpdateLogic::create(footprint(cell), nullptr));
        mHeroes.back()->setLuaObj(scriptObject(name, "{getMaxHealth = 400, getHealth = 400}"));
        mHeroes.back()->setIsEnemy(enemy);
        mHeroes.back()->setHeroType(type);
        return mHeroes.back().get();
    }
    // The UID ties the object to a building of the loaded base, so the tests load the base first.
    // Setting that building's health to 0 is how they bring the object into its destroyed state.
    BuildingUpdateLogic* building(uint32_t uid, const std::string& name, const Vec2& center = Vec2(20, 21))
    {
        mBuildings.push_back(BuildingUpdateLogic::create(footprint(center, 2)));
        mBuildings.back()->setLuaObj(scriptObject(name, "{receiveDamage = true}"));
        mBuildings.back()->setBuildingUID(uid);
        return mBuildings.back().get();
    }
    towers_logic::GatlingUpdateLogic* tower(const std::string& name = "tower")
    {
        std::unique_ptr<towers_logic::GatlingUpdateLogic> made =
            towers_logic::GatlingUpdateLogic::create(footprint(Vec2(21, 20), 2));
        // The typed pointer is taken before the move, because mTowers holds the towers by their
        // base class.
        towers_logic::GatlingUpdateLogic* t = made.get();
        t->setLuaObj(scriptObject(name, "{getVisualLevel = 1}"));
        t->setBuildingUID(kEnemyTower);
        t->setGameAPIBaseObjectUniqueID(kEnemyTower);
        mTowers.push_back(std::move(made));
        return t;
    }
    // Loads an attack and takes it into its battle, or returns null when either step fails. Most
    // tests check this first, since buildings and modules come from the loaded base.
    gameAPI::StarBase* battleBase()
    {
        gameAPI::StarBase* base = loadAttack();
        if (!base || !toBattle(base->getAttackInfo()))
            return nullptr;
        return base;
    }
    // A replay of an empty battle, in its battle.
    gameAPI::StarBase* replayBase()
    {
        gameAPI::StarBase* attackBase = battleBase();
        if (!attackBase)
            return nullptr;
        gameAPI::AttackInfo& recorded = attackBase->getAttackInfo();
        // The finished status is not there at once, so the log is read only after pumping until
        // sFinished.
        if (!recorded.finishBattle("done") ||
            !pumpUntil([&] { return recorded.getStatus() == gameAPI::AttackInfo::sFinished; }))
            return nullptr;
        // The log's bytes are copied into the profile first, because the load below has to find
        // them there as the replay to play.
        mProfile.mutable_replay_mode_data()->set_replay_data(std::string(
            reinterpret_cast<const char*>(recorded.getAttackLog().getData()), recorded.getAttackLog().getDataSize()));
        gameAPI::StarBase* base = load(game_logic::profile_data::MODE_REPLAY);
        if (!base || !base->getAttackInfo().startPreview() || !base->getAttackInfo().goToBattle())
            return nullptr;
        return base;
    }
    // Steps of `dt` until `seconds` have passed.
    static void run(UpdateLogic& t, float seconds, float dt = 0.1f)
    {
        // The small margin absorbs rounding: repeated additions of 0.1 can land just under the
        // target, which would otherwise cost one step too many. The result of update() is ignored,
        // so a run may go on past the end into the linger.
        for (float passed = 0.0f; passed < seconds - 1e-4f; passed += dt)
            t.update(dt);
    }

    // A deque, because adding at its end leaves the addresses of the earlier elements valid, and
    // the objects hold pointers into it. It is declared before the object vectors, so it is also
    // destroyed after them.
    std::deque<GamePosition> mPositions;
    std::vector<std::unique_ptr<UnitUpdateLogic>> mUnits;
    std::vector<std::unique_ptr<HeroUpdateLogic>> mHeroes;
    std::vector<std::unique_ptr<BuildingUpdateLogic>> mBuildings;
    std::vector<std::unique_ptr<towers_logic::TowerLogicBase>> mTowers;
    std::vector<std::unique_ptr<TechUpdateLogic>> mTechs;
    zyr_test::AssertCapture mAsserts;
    zyr_test::LogCapture mLogs;
};

// ---- Life, level and identity

TEST_F(TechLogicTest, ATechnologyActsForItsLiveTimeEndsOnceAndLingersBeforeItsObjectEnds)
{
    struct Row
    {
        float liveTime;
        int32_t updatesBeforeEnd;  // -1: never ends
    };
    // With steps of 0.1 s, 1.05 s leaves about 0.05 s after ten steps and falls below 0 in the
    // eleventh, which still counts as an update. A live time of 0 allows one update, and a
    // negative one means no time limit and no updates at all. 1.05 is not a multiple of the step,
    // so rounding cannot move the result.
    for (const Row& row : {Row{1.05f, 11}, Row{0.0f, 1}, Row{-1.0f, 0}})
    {
        SCOPED_TRACE(row.liveTime);
        CountingTech* t = tech<CountingTech>();
        t->setLiveTime(row.liveTime);
        bool alive = true;
        int32_t steps = 0;
        // The limit of 1000 steps is what stops the loop for the negative live time, which never
        // ends by itself.
        while (alive && steps < 1000 && t->ends == 0)
        {
            alive = t->update(0.1f);
            ++steps;
        }
        if (row.updatesBeforeEnd == 0)
        {
            EXPECT_EQ(t->ends, 0);
            EXPECT_TRUE(alive);
            EXPECT_EQ(t->updates, 0);
            continue;
        }
        EXPECT_EQ(t->updates, row.updatesBeforeEnd);
        EXPECT_EQ(t->ends, 1);
        EXPECT_FLOAT_EQ(t->getLingerTime(), TechUpdateLogic::kLingerTime);
        // The linger: true until its 60 s run out, then the object ends; no more steps.
        int32_t lingering = 0;
        // The linger starts at the full 60 s in the ending step. Eight steps of 7 s leave 4 s, the
        // ninth leaves -3 s and answers false.
        while (lingering < 100 && t->update(7.0f))
            ++lingering;
        EXPECT_EQ(lingering, 8) << "the ninth step of 7 s leaves the linger below 0";
        EXPECT_EQ(t->ends, 1);
        EXPECT_EQ(t->updates, row.updatesBeforeEnd);
    }
}

TEST_F(TechLogicTest, ALingerLeftAtExactlyZeroStillAnswersTrueAndEndsOnTheNextStep)
{
    CountingTech* t = tech<CountingTech>();
    t->setLiveTime(0.0f);
    ASSERT_TRUE(t->update(0.5f));  // the live time falls below 0: end, linger 60 s
    ASSERT_EQ(t->ends, 1);
    // Steps of 1 s leave 59 .. 0 s: the step that reaches 0 still answers true.
    for (int32_t i = 1; i <= 60; ++i)
        ASSERT_TRUE(t->update(1.0f)) << i;
    // An exact comparison is fine here: 60 and 1 are whole numbers, so the subtractions leave no
    // rounding error.
    EXPECT_EQ(t->getLingerTime(), 0.0f);
    EXPECT_FALSE(t->update(1.0f)) << "the next step ends it";
    EXPECT_EQ(t->ends, 1);
}

TEST_F(TechLogicTest, EndAndForceEndLeaveTheLiveTimeAndOnlyAnAttackRecordsTheFinish)
{
    gameAPI::StarBase* base = battleBase();
    ASSERT_NE(base, nullptr);
    CountingTech* t = tech<CountingTech>();
    t->setLiveTime(0.5f);
    // A chosen UID, so that this technology can be recognised later among the calls the played log
    // makes.
    t->setUID(77);
    // forceEnd() reaches end() but leaves the live time alone, so the technology still counts as
    // alive and goes on running.
    t->forceEnd();
    EXPECT_EQ(t->ends, 1);
    EXPECT_FLOAT_EQ(t->getLiveTime(), 0.5f);
    EXPECT_TRUE(TechUpdateLogic::hasAliveTech(gameAPI::techs::ttKineticArmor));
    // Six steps of 0.1 s for a live time of 0.5 s: the sixth makes sure it falls below 0, whatever
    // rounding leaves after the fifth.
    run(*t, 0.6f);
    EXPECT_EQ(t->ends, 2);  // the time running out ends it once more
    EXPECT_FALSE(TechUpdateLogic::hasAliveTech(gameAPI::techs::ttKineticArmor));  // lingering
    EXPECT_TRUE(t->update(0.1f));

    gameAPI::AttackInfo& info = base->getAttackInfo();
    // The battle has to be finished before its log can be played back to see what was recorded.
    ASSERT_TRUE(info.finishBattle("done"));
    ASSERT_TRUE(pumpUntil([&] { return info.getStatus() == gameAPI::AttackInfo::sFinished; }));
    RecordingListener listener;
    gameAPI::AttackLog player;
    ASSERT_TRUE(player.initPlayer(info.getAttackLog().getData(), info.getAttackLog().getDataSize()));
    player.setListener(&listener);
    listener.stopOnFinish = &player;
    ASSERT_TRUE(player.startPlaying(180));
    // The limit, 2000 s of play time, turns a player that never finishes into a failed test rather
    // than a hang.
    for (int32_t i = 0; i < 20000 && player.getStatus() == gameAPI::AttackLog::sPlaying; ++i)
        player.update(0.1f);
    int32_t finishes = 0;
    for (const std::string& call : listener.calls)
        finishes += call.rfind("onTechFinish", 0) == 0 && call.find("77") != std::string::npos ? 1 : 0;
    // end() ran twice, but the log holds a single finish for this UID.
    EXPECT_EQ(finishes, 1);
}

TEST_F(TechLogicTest, TheLevelSetsLiveTimeAndRangeFromTheConfigAndTheAttackersModule)
{
    dropConfig("modules");
    addConfig("modules", [](plist::Elem root) { fillModulesConfig(root); });
    auto* record = attack()->mutable_player_modules()->add_modules();
    // The stored type and tier are one above the game's own values, hence the + 1 here and for the
    // tier.
    record->set_module_type(
        game_logic::modules::ModuleType(gameAPI::Module::getTypeForTech(gameAPI::techs::ttAirStrike) + 1));
    record->set_tier_type(game_logic::modules::TierType(gameAPI::Module::tSimple + 1));
    record->set_level(0);
    record->set_is_active(true);
    record->set_parts_count(0);
    record->set_upgrade_notification_seen(true);
    // The module record is filled in before the load, so the battle's inventory finds it.
    ASSERT_NE(battleBase(), nullptr);

    AirStrikeUpdateLogic* strike = tech<AirStrikeUpdateLogic>();
    strike->setLevel(1);
    const float percent = float(moduleStat(gameAPI::Module::tSimple, 0, gameAPI::Module::aDuration));
    EXPECT_EQ(strike->getLevel(), 1);
    // Level 1 gives 3 s and the module adds its percentage of that. A stat of 10, for example,
    // would give 3 + 3 x 10 x 0.01 = 3.3 s.
    EXPECT_FLOAT_EQ(strike->getLiveTime(), 3.0f + 3.0f * percent * 0.01f);
    EXPECT_FLOAT_EQ(strike->getTotalLiveTime(), strike->getLiveTime());
    EXPECT_FLOAT_EQ(strike->getRange(), 4.0f);  // the simple tier has no range attribute
    ASSERT_NE(strike->getModule(), nullptr);
    // Loading the attacker's modules again deletes the one the strike found:
    // the strike has none from then on.
    const game_logic::modules::PlayerModules none;
    ASSERT_TRUE(battleBase()->getAttackInfo().getInventory().load(&none));
    EXPECT_EQ(strike->getModule(), nullptr);

    // Without a module: the config's values; a negative level changes nothing.
    FuryUpdateLogic* fury = tech<FuryUpdateLogic>();
    fury->setLevel(2);
    EXPECT_FLOAT_EQ(fury->getLiveTime(), 4.0f);
    // A refused level is logged and leaves both the level and the live time of level 2 in place.
    fury->setLevel(-3);
    EXPECT_EQ(fury->getLevel(), 2);
    EXPECT_FLOAT_EQ(fury->getLiveTime(), 4.0f);
    EXPECT_TRUE(mLogs.contains("Wrong Tech level(-3)!"));
    // The kind's own getTechType() decides the type, so setType() with another value only leaves a
    // message in the log.
    fury->setType(5);
    EXPECT_TRUE(mLogs.contains("Wrong Tech Type(5)!"));
    EXPECT_EQ(fury->getTechType(), gameAPI::techs::ttFury);
}

TEST_F(TechLogicTest, TheRatesTableGoesByObjectsGroupAndHeroTypeWithTheModulesDamage)
{
    ASSERT_NE(loadAttack(), nullptr);
    TechRatesTable rates;
    // Without a module the table holds the config's rates alone.
    rates.fill(gameAPI::techs::ttAirStrike, 0, nullptr);
    EXPECT_FLOAT_EQ(rates.forBuilding(gameAPI::buildings::btGattlingTower), 0.5f);
    EXPECT_FLOAT_EQ(rates.forBuilding(gameAPI::buildings::btWall), 0.25f);
    EXPECT_FLOAT_EQ(rates.forBuilding(gameAPI::buildings::btHeadquarters), 1.0f);  // no entry: 1
    EXPECT_FLOAT_EQ(rates.forHero(gameAPI::heroes::tank), 3.0f);
    EXPECT_FLOAT_EQ(rates.forHero(gameAPI::heroes::healer), 1.0f);
    // 0, not 1: this type gets no damage at all, while a building whose group merely has no entry
    // takes the full damage.
    EXPECT_FLOAT_EQ(rates.forBuilding(57), 0.0f);
}

TEST_F(TechLogicTest, UIDsComeFromOneCounterAndTheRegistryFindsAndRefuses)
{
    ASSERT_NE(loadAttack(), nullptr);
    // Peeking does not use the number up, so the first technology made after it gets exactly this
    // UID.
    const int32_t next = TechUpdateLogic::peekNextUID();
    CountingTech* a = tech<CountingTech>();
    CountingTech* b = tech<CountingTech>();
    EXPECT_EQ(a->getUID(), next);
    EXPECT_EQ(b->getUID(), next + 1);
    // Now two technologies share a UID. The search returns the one registered first, and the UID
    // that `b` gave up finds nothing.
    b->setUID(a->getUID());
    EXPECT_EQ(TechUpdateLogic::findByUID(next), a);  // the first registered
    EXPECT_EQ(TechUpdateLogic::findByUID(next + 1), nullptr);

    // Fills the registry to its limit. The two technologies above count as well, so the loop asks
    // the registry instead of counting its own.
    while (TechUpdateLogic::getCount() < int32_t(TechUpdateLogic::kMaxTechs))
        ASSERT_NE(tech<CountingTech>(), nullptr);
    EXPECT_EQ(tech<CountingTech>(), nullptr);
    EXPECT_EQ(mAsserts.reports().back().expression, "canAdd()");
    // Destroying a technology frees its place in the registry, so the next one can be made again.
    mTechs.pop_back();
    EXPECT_NE(tech<CountingTech>(), nullptr);
}

// ---- Targets

TEST_F(TechLogicTest, AddTargetTakesValidBuildingsByReferenceElseDefendingHeroes)
{
    ASSERT_NE(battleBase(), nullptr);
    BuildingUpdateLogic* hq = building(kEnemyHQ, "hq");
    BuildingUpdateLogic* wall = building(kEnemyWallA, "wall");
    towers_logic::GatlingUpdateLogic* gun = tower();
    HeroUpdateLogic* defender = hero("defender", Vec2(20, 22), false);
    HeroUpdateLogic* attacker = hero("attacker", Vec2(20, 22), true);
    // The wall has to be destroyed before it is offered: the check is made when a target is added.
    wall->getBuilding()->setHealth(0);
    ASSERT_TRUE(wall->isStateDestroyed());

    AirStrikeUpdateLogic* strike = tech<AirStrikeUpdateLogic>();
    EXPECT_TRUE(strike->addTarget(hq->getLuaObj()));
    EXPECT_FALSE(strike->addTarget(wall->getLuaObj()));  // destroyed when added
    EXPECT_TRUE(strike->addTarget(defender->getLuaObj()));
    EXPECT_FALSE(strike->addTarget(attacker->getLuaObj()));
    EXPECT_FALSE(strike->addTarget(scriptObject("stranger")));
    EXPECT_TRUE(strike->addTarget(hq->getLuaObj()));  // listed twice
    // The headquarters twice and the defending hero once. The list keeps duplicates, and the
    // refused objects leave no entry.
    EXPECT_EQ(strike->getNumTargets(), 3u);

    // The EMP and the hacking take only towers, each not held by the other.
    EmpStrikeUpdateLogic* emp = tech<EmpStrikeUpdateLogic>();
    HackingUpdateLogic* hack = tech<HackingUpdateLogic>();
    EXPECT_FALSE(emp->addTarget(hq->getLuaObj()));
    EXPECT_FALSE(hack->addTarget(hq->getLuaObj()));
    EXPECT_TRUE(emp->addTarget(defender->getLuaObj()));  // heroes are not checked
    gun->addHacking(5.0f, 1.0f);
    EXPECT_FALSE(emp->addTarget(gun->getLuaObj()));
    // The direct call blocks the tower although it is hacked: the mutual exclusion lies in the
    // strikes' target check, not in the tower.
    gun->addEmpBlock(5.0f);
    EXPECT_FALSE(hack->addTarget(gun->getLuaObj()));
    // Longer than both 5 s effects, so the tower is free again for either strike.
    run(*gun, 6.0f);
    EXPECT_TRUE(emp->addTarget(gun->getLuaObj()));
    // The EMP has listed the tower but not started, so the tower is not blocked yet and the
    // hacking may list it too.
    EXPECT_TRUE(hack->addTarget(gun->getLuaObj()));
}

// ---- Strikes

TEST_F(TechLogicTest, TheRocketStrikeHitsTheTargetsStillCountingAtItsEndByTheirRates)
{
    ASSERT_NE(battleBase(), nullptr);
    BuildingUpdateLogic* hq = building(kEnemyHQ, "hq");
    BuildingUpdateLogic* wall = building(kEnemyWallA, "wall");
    HeroUpdateLogic* defender = hero("defender", Vec2(20, 22), false, gameAPI::heroes::tank);
    AirStrikeUpdateLogic* strike = tech<AirStrikeUpdateLogic>();
    strike->setLevel(0);
    for (UpdateLogic* l : std::vector<UpdateLogic*>{hq, wall, defender})
        ASSERT_TRUE(strike->addTarget(l->getLuaObj()));
    strike->start();
    // Level 0 lives 2 s. At 1.9 s nothing may have been hit, since this strike does all its damage
    // at the end.
    run(*strike, 1.9f);
    EXPECT_EQ(hits(), "");
    wall->getBuilding()->setHealth(0);  // destroyed after being added: no hit
    mHeroes.clear();                    // a hero deleted meanwhile is skipped
    run(*strike, 0.3f);
    // The headquarters has no rate of its own, so it takes 1 x 100.
    EXPECT_EQ(hits(), "hit:hq 100");
    EXPECT_EQ(takeCalls(), "");
}

TEST_F(TechLogicTest, EachStrikeKindDealsItsDamageOnItsOwnSchedule)
{
    ASSERT_NE(battleBase(), nullptr);
    BuildingUpdateLogic* hq = building(kEnemyHQ, "hq");
    HeroUpdateLogic* defender = hero("defender", Vec2(20, 22), false, gameAPI::heroes::tank);
    // Drops the calls that making the objects caused.
    takeCalls();

    // Earthquake: each target once, in the first update after it was added.
    EarthquakeUpdateLogic* quake = tech<EarthquakeUpdateLogic>();
    quake->setLevel(0);
    quake->addTarget(hq->getLuaObj());
    quake->start();
    quake->update(0.1f);
    EXPECT_EQ(hits(), "hit:hq 100");
    // A target may be added while the quake runs; it is hit in the next update, and the
    // headquarters is not hit again.
    quake->addTarget(defender->getLuaObj());
    quake->update(0.1f);
    // The tank's rate of 3 x 100 damage.
    EXPECT_EQ(hits(), "hit:defender 300");
    // This carries the quake past its 2 s. Its end would hit targets not processed yet, and there
    // are none.
    run(*quake, 2.0f);
    EXPECT_EQ(hits(), "");

    // Dirty bomb: impact a second after its first update, then per second.
    DurtyBombUpdateLogic* bomb = tech<DurtyBombUpdateLogic>();
    bomb->setLevel(0);
    // Replaces the level's 2 s, so that the bomb does not end during the ticks watched below.
    bomb->setLiveTime(10.0f);
    bomb->addTarget(hq->getLuaObj());
    bomb->start();
    run(*bomb, 0.9f);
    EXPECT_EQ(hits(), "");
    run(*bomb, 0.2f);
    // At 1.1 s the first tick has come. It uses the damage of 100; the later ones use the 10 per
    // second. The hero is in range but not on the list yet, so he is spared the impact.
    EXPECT_EQ(hits(), "hit:hq 100");
    // From the second tick the defending heroes in range join, and leave.
    run(*bomb, 1.0f);
    // 1 x 10 for the headquarters and 3 x 10 for the tank.
    EXPECT_EQ(hits(), "hit:hq 10|hit:defender 30");
    // About 14 cells from the bomb, whose range is 4. The next tick reviews the heroes and takes
    // him off the list.
    defender->getPosition()->setPosFromCenter(Vec2(30, 30));
    run(*bomb, 1.0f);
    EXPECT_EQ(hits(), "hit:hq 10");
    EXPECT_EQ(bomb->getNumTargets(), 1u);
}

TEST_F(TechLogicTest, TheEmpTicksAShareOfMaximumHealthAtMostOncePerUpdate)
{
    ASSERT_NE(battleBase(), nullptr);
    HeroUpdateLogic* defender = hero("defender", Vec2(20, 22), false, gameAPI::heroes::tank);
    for (int32_t level = 0; level < 3; ++level)
    {
        SCOPED_TRACE(level);
        EmpStrikeUpdateLogic* emp = tech<EmpStrikeUpdateLogic>();
        emp->setLevel(level);
        // Follows from the EMP durations in the config: 0.5, 1.5 and 3.9 s give 1, 2 and 3 ticks.
        const int32_t ticks = level + 1;
        EXPECT_EQ(emp->getTicksTotal(), ticks);
        ASSERT_TRUE(emp->addTarget(defender->getLuaObj()));
        emp->start();
        takeCalls();
        // Steps of a whole second: still one tick per step.
        std::string h;
        // Six seconds are more than the longest live time of 3.9 s, so the damage of every tick
        // has been dealt by then, whether in an update or at the end.
        for (int32_t i = 0; i < 6; ++i)
        {
            emp->update(1.0f);
            const std::string step = hits();
            // A bar would mean two hits in one step.
            EXPECT_EQ(step.find('|'), std::string::npos);
            h += step.empty() ? "" : (h.empty() ? "" : "|") + step;
        }
        std::string expected;
        char amount[32];
        // Damage x tank's rate x maximum health, split over the ticks: 120000 for one tick, 60000
        // for each of two, 40000 for each of three. The script writes its numbers with %g as well,
        // so the texts can be compared directly.
        std::snprintf(amount, sizeof amount, "%g", 100.0 * 3.0 * 400.0 / ticks);
        for (int32_t i = 0; i < ticks; ++i)
        {
            expected += i ? "|hit:defender " : "hit:defender ";
            expected += amount;
        }
        EXPECT_EQ(h, expected);
        EXPECT_EQ(emp->getTicksLeft(), 0);
        // The strike goes before the next level's one is made, so the ticks of different levels
        // never mix.
        mTechs.pop_back();
    }
}

TEST_F(TechLogicTest, TheEmpBlocksItsTargetsAndItsLoopFadesOnlyAfterTheLastRunningStrike)
{
    ASSERT_NE(battleBase(), nullptr);
    HeroUpdateLogic* defender = hero("defender", Vec2(20, 22), false, gameAPI::heroes::tank);
    towers_logic::GatlingUpdateLogic* gun = tower();
    EmpStrikeUpdateLogic* first = tech<EmpStrikeUpdateLogic>();
    first->setLevel(2);
    ASSERT_TRUE(first->addTarget(defender->getLuaObj()));
    ASSERT_TRUE(first->addTarget(gun->getLuaObj()));
    takeCalls();
    first->start();
    const std::string calls = takeCalls();
    EXPECT_NE(calls.find("defender:addEmpBlock"), std::string::npos);
    EXPECT_NE(calls.find("tower:addEmpBlock"), std::string::npos);
    // The block lasts as long as the strike's live time, 3.9 s at level 2.
    EXPECT_FLOAT_EQ(gun->getEmpBlockTime(), 3.9f);
    EXPECT_FLOAT_EQ(defender->getEmpBlockTime(), 3.9f);
    EXPECT_EQ(empLoop().count, 1);

    EmpStrikeUpdateLogic* second = tech<EmpStrikeUpdateLogic>();
    second->setLevel(0);
    ASSERT_TRUE(second->addTarget(defender->getLuaObj()));
    second->start();
    EXPECT_EQ(empLoop().count, 2);
    second->end();
    second->end();  // a second end does not count again
    EXPECT_EQ(empLoop().count, 1);
    // A strike that has not ended goes: only its own share of the count.
    EmpStrikeUpdateLogic* third = tech<EmpStrikeUpdateLogic>();
    third->setLevel(0);
    ASSERT_TRUE(third->addTarget(defender->getLuaObj()));
    third->start();
    EXPECT_EQ(empLoop().count, 2);
    // Destroys the third strike, the last one in mTechs. The second has already given back its
    // share, so the first alone remains counted.
    mTechs.pop_back();
    EXPECT_EQ(empLoop().count, 1);
    first->end();
    EXPECT_EQ(empLoop().count, 0);
    // No targets: no loop.
    EmpStrikeUpdateLogic* empty = tech<EmpStrikeUpdateLogic>();
    empty->start();
    EXPECT_EQ(empLoop().count, 0);
}

TEST_F(TechLogicTest, TheHackingTurnsItsTowersWithThePerformanceTimesTheRate)
{
    ASSERT_NE(battleBase(), nullptr);
    towers_logic::GatlingUpdateLogic* gun = tower();
    HackingUpdateLogic* hack = tech<HackingUpdateLogic>();
    hack->setLevel(1);
    ASSERT_TRUE(hack->addTarget(gun->getLuaObj()));
    takeCalls();
    hack->start();
    EXPECT_NE(takeCalls().find("tower:addHacking"), std::string::npos);
    // Level 1 lives 3 s, and the hacking holds the tower for the same time.
    EXPECT_FLOAT_EQ(gun->getHackingTime(), 3.0f);
    EXPECT_TRUE(gun->isHacking());
    EXPECT_EQ(hackingLoop().count, 1);
    // Just past the 3 s, so that the strike ends by itself and leaves the shared loop.
    run(*hack, 3.1f);
    EXPECT_EQ(hackingLoop().count, 0);
}

// ---- Area effects

TEST_F(TechLogicTest, TheFuryBuffsAttackersWhileInsideAndClearsOnlyTheLivingAtItsEnd)
{
    ASSERT_NE(battleBase(), nullptr);
    UnitUpdateLogic* inside = unit("in", Vec2(21, 20));
    UnitUpdateLogic* dying = unit("dying", Vec2(20, 21));
    UnitUpdateLogic* defender = unit("defender", Vec2(20, 20), false);
    UnitUpdateLogic* edge = unit("edge", Vec2(24, 20));  // exactly at the range: outside
    FuryUpdateLogic* fury = tech<FuryUpdateLogic>();
    fury->setLevel(0);
    fury->start();
    fury->update(0.1f);
    EXPECT_TRUE(inside->hasBuff(BuffType::attackDPS));
    EXPECT_FLOAT_EQ(inside->getBuff(BuffType::attackDPS).value, 2.0f * 10.0f);  // ground units' rate x dps
    EXPECT_TRUE(dying->hasBuff(BuffType::attackDPS));
    EXPECT_FALSE(defender->hasBuff(BuffType::attackDPS));
    EXPECT_FALSE(edge->hasBuff(BuffType::attackDPS));
    // Only the two attackers inside. The defending unit is refused for its side, the one on the
    // edge for its distance.
    EXPECT_EQ(fury->getNumFlagged(), 2);

    inside->getPosition()->setPosFromCenter(Vec2(30, 30));
    fury->update(0.1f);
    EXPECT_FALSE(inside->hasBuff(BuffType::attackDPS));
    // The buff comes back when the unit does: the test is made anew in each update, not once per
    // unit.
    inside->getPosition()->setPosFromCenter(Vec2(21, 20));
    fury->update(0.1f);
    EXPECT_TRUE(inside->hasBuff(BuffType::attackDPS));

    // The state is set directly, so the unit stays where it is, inside the range, and only its
    // death can make a difference.
    dying->setState(UnitUpdateLogic::stateDead);
    fury->update(0.1f);
    EXPECT_TRUE(fury->isFlagged(dying->getUID()));  // dead, not rising: flag kept
    fury->end();
    EXPECT_FALSE(inside->hasBuff(BuffType::attackDPS));
    EXPECT_TRUE(dying->hasBuff(BuffType::attackDPS));  // not alive: left alone
    // end() clears the flags of the dead unit too, although its buff is left in place.
    EXPECT_EQ(fury->getNumFlagged(), 0);
}

TEST_F(TechLogicTest, AUnitOutsideTheFlagRangeIsReportedAndSkipped)
{
    ASSERT_NE(battleBase(), nullptr);
    // The flag index is the UID less 10000. 12047 gives 2047, the last valid index, so 12048 is
    // the first UID refused.
    EXPECT_EQ(TechUpdateLogicForAttackers::flagIndex(12048), -1);
    EXPECT_EQ(mAsserts.reports().back().expression, "index >= 0 && index < ARR_SZ(mUnits)");
    EXPECT_EQ(TechUpdateLogicForAttackers::flagIndex(12047), 2047);
}

TEST_F(TechLogicTest, TheEnergyShieldCoversUnitsInPassOrderUpToItsCapacity)
{
    ASSERT_NE(battleBase(), nullptr);
    std::vector<UnitUpdateLogic*> units;
    for (int32_t i = 0; i < 4; ++i)
        units.push_back(unit("u" + std::to_string(i), Vec2(20.0f + 0.5f * float(i), 20)));
    EnergyShieldUpdateLogic* shield = tech<EnergyShieldUpdateLogic>();
    shield->setLevel(0);
    EXPECT_EQ(shield->getCapacity(), 3);
    shield->update(0.1f);
    // All four stand within 1.5 cells of the centre, so the capacity of 3 decides, not the range.
    // The unit made last goes without.
    const std::vector<bool> first = {true, true, true, false};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(units[size_t(i)]->hasBuff(BuffType::invulnerability), first[size_t(i)]) << i;
    // Leaving the range gives the place back, and the fourth unit takes it in the same update.
    units[0]->getPosition()->setPosFromCenter(Vec2(40, 40));
    shield->update(0.1f);
    EXPECT_FALSE(units[0]->hasBuff(BuffType::invulnerability));
    EXPECT_TRUE(units[3]->hasBuff(BuffType::invulnerability));
    // Destroyed: every buff it placed goes.
    mTechs.pop_back();
    for (UnitUpdateLogic* u : units)
        EXPECT_FALSE(u->hasBuff(BuffType::invulnerability));
}

TEST_F(TechLogicTest, TheKineticArmourShieldsOnlyTheAttackersInsideAtItsStart)
{
    ASSERT_NE(battleBase(), nullptr);
    UnitUpdateLogic* inside = unit("in", Vec2(21, 20));
    UnitUpdateLogic* later = unit("later", Vec2(40, 40));
    HeroUpdateLogic* attacker = hero("hero", Vec2(20, 21), true, gameAPI::heroes::tank);
    KineticArmorUpdateLogic* armor = tech<KineticArmorUpdateLogic>();
    armor->setLevel(0);
    EXPECT_FLOAT_EQ(armor->getStrength(), 50.0f);
    armor->start();
    // The ground units' rate of 2 x the shield strength of 50. The buff's time is the 2 s live
    // time of level 0.
    EXPECT_FLOAT_EQ(inside->getBuff(BuffType::kineticArmor).value, 2.0f * 50.0f);
    EXPECT_FLOAT_EQ(inside->getBuff(BuffType::kineticArmor).time, 2.0f);
    // The hero is met in both passes; the second replaces the first.
    EXPECT_FLOAT_EQ(attacker->getBuff(BuffType::kineticArmor).value, 3.0f * 50.0f);
    // One reference shows that the two passes did not stack: the hero carries 3 x 50 = 150, not
    // twice that.
    EXPECT_EQ(attacker->getBuff(BuffType::kineticArmor).refs, 1);
    // Moved inside after the start. The armour is handed out only in start(), so later updates
    // give this unit nothing.
    later->getPosition()->setPosFromCenter(Vec2(20, 20));
    run(*armor, 1.0f);
    EXPECT_FALSE(later->hasBuff(BuffType::kineticArmor));
}

TEST_F(TechLogicTest, OverlappingNanoHealsHealOnceASecondWithTheLastMadesValues)
{
    ASSERT_NE(battleBase(), nullptr);
    UnitUpdateLogic* near = unit("near", Vec2(20, 20));
    UnitUpdateLogic* far = unit("far", Vec2(40, 40));
    // The two heals stand far apart and each marks its own unit. The newer one, made last, then
    // heals both, which shows that the marks are shared.
    NanoHealUpdateLogic* older = tech<NanoHealUpdateLogic>(Vec2(20, 20));
    older->setLevel(2);
    NanoHealUpdateLogic* newer = tech<NanoHealUpdateLogic>(Vec2(40, 40));
    newer->setLevel(0);
    // Level 0 would last only 2 s, but up to 27 steps of 0.1 s follow, so the driver could end
    // before the counting is over. The older heal's 4 s are enough.
    newer->setLiveTime(10.0f);
    EXPECT_EQ(NanoHealUpdateLogic::getHealDriver(), newer->getUID());
    // The shared timer runs on from earlier heals: wait for one, then
    // count over a second and a half.
    auto step = [&] {
        older->update(0.1f);
        newer->update(0.1f);
        return takeCalls();
    };
    takeCalls();
    bool healed = false;
    // Twelve steps are 1.2 s, a little over one period, so a heal must fall into them wherever the
    // shared timer stands.
    for (int32_t i = 0; i < 12 && !healed; ++i)
        healed = step().find("near:heal") != std::string::npos;
    ASSERT_TRUE(healed);
    EXPECT_TRUE(near->hasBuff(BuffType::healthRecover));
    EXPECT_TRUE(far->hasBuff(BuffType::healthRecover));
    std::string calls;
    // Beginning right after a heal, 1.5 s contain exactly one more: the next is due after 1 s, the
    // one after that at 2 s.
    for (int32_t i = 0; i < 15; ++i)
        calls += step() + "|";
    size_t heals = 0;
    // 40 is the ground units' rate of 2 x 20 per second. `++at` steps past the match just found,
    // or the search would return it forever.
    for (size_t at = 0; (at = calls.find("near:heal 40", at)) != std::string::npos; ++at)
        ++heals;
    EXPECT_EQ(heals, 1u);  // once a second in all, with the newer's values
    EXPECT_NE(calls.find("far:heal 40"), std::string::npos);
    // Ending a heal clears the marks it placed itself; the unit marked by the newer one keeps its
    // buff.
    older->end();
    EXPECT_FALSE(near->hasBuff(BuffType::healthRecover));
    EXPECT_TRUE(far->hasBuff(BuffType::healthRecover));
}

// ---- Replays

TEST_F(TechLogicTest, InAReplayOnlyTheTeleportAndTheEarthquakesEndAct)
{
    ASSERT_NE(replayBase(), nullptr);
    BuildingUpdateLogic* hq = building(kEnemyHQ, "hq");
    towers_logic::GatlingUpdateLogic* gun = tower();
    UnitUpdateLogic* attacker = unit("attacker", Vec2(20, 20));
    takeCalls();
    struct Row
    {
        const char* kind;
        // A function rather than a finished object, so that each technology is made only when its
        // row runs.
        std::function<TechUpdateLogic*()> make;
    };
    const Row rows[] = {
        {"rocket strike", [&] { return tech<AirStrikeUpdateLogic>(); }},
        {"EMP", [&] { return tech<EmpStrikeUpdateLogic>(); }},
        {"dirty bomb", [&] { return tech<DurtyBombUpdateLogic>(); }},
        {"hacking", [&] { return tech<HackingUpdateLogic>(); }},
        {"kinetic armour", [&] { return tech<KineticArmorUpdateLogic>(); }},
        {"fury", [&] { return tech<FuryUpdateLogic>(); }},
        {"nano heal", [&] { return tech<NanoHealUpdateLogic>(); }},
        {"energy shield", [&] { return tech<EnergyShieldUpdateLogic>(); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.kind);
        TechUpdateLogic* t = row.make();
        ASSERT_TRUE(t->isReplay());
        t->setLevel(0);
        // Only the strikes take targets; for the area effects the cast gives null and the step is
        // skipped.
        if (auto* d = dynamic_cast<TechUpdateLogicForDefensers*>(t))
        {
            // The results are ignored on purpose: the EMP and the hacking refuse the headquarters
            // and take the tower, while the others take both.
            d->addTarget(hq->getLuaObj());
            d->addTarget(gun->getLuaObj());
        }
        t->start();
        // Longer than every level 0 live time, so the ends have run as well as the starts and
        // updates.
        run(*t, 4.5f);
        EXPECT_EQ(hits(), "");
        EXPECT_FALSE(gun->isEmpBlocking());
        EXPECT_FALSE(gun->isHacking());
        for (int32_t kind = 0; kind < BuffType::NUM; ++kind)
            EXPECT_FALSE(attacker->hasBuff(kind)) << kind;
    }
    EXPECT_EQ(empLoop().count, 0);
    EXPECT_EQ(hackingLoop().count, 0);

    // The earthquake: its updates do nothing, its end strikes once.
    EarthquakeUpdateLogic* quake = tech<EarthquakeUpdateLogic>();
    quake->setLevel(0);
    quake->addTarget(hq->getLuaObj());
    quake->start();
    run(*quake, 1.0f);
    EXPECT_EQ(hits(), "");
    // With the first second this makes 2.2 s, past the live time of 2 s, so the quake reaches its
    // end.
    run(*quake, 1.2f);
    EXPECT_EQ(hits(), "hit:hq 100");
    // The target has already been processed, so a second end does not hit it again.
    quake->end();
    EXPECT_EQ(hits(), "");

    // The teleport opens its zone and follows the spawn type.
    TeleportUpdateLogic* teleport = tech<TeleportUpdateLogic>(Vec2(40, 40), "teleport");
    teleport->setLevel(0);
    teleport->start();
    EXPECT_EQ(map::getNumTeleportZones(), 1);
    input_manager::setSpawnType(1000);
    // Takes all 3 places of the capacity, which ends the teleport and closes its zone even in a
    // replay.
    teleport->takePlaces(3);
    EXPECT_EQ(map::getNumTeleportZones(), 0);
}

// ---- Teleport zones

TEST_F(TechLogicTest, TeleportZonesOpenBaseCellsOnlyForASpawnThatFitsTheirCapacity)
{
    ASSERT_NE(battleBase(), nullptr);
    TeleportUpdateLogic* teleport = tech<TeleportUpdateLogic>(Vec2(40, 40), "teleport");
    teleport->setLevel(0);  // capacity 3
    // Overrides the config's range of 4 with the radius that the zone checks below count on.
    teleport->setRange(3.0f);
    teleport->takePlaces(1);  // 2 left
    takeCalls();
    teleport->start();
    // start() tells the script the places left and the total, so the place taken beforehand
    // already shows.
    EXPECT_EQ(takeCalls(), "teleport:setCapacity 2 3");
    ASSERT_EQ(map::getNumTeleportZones(), 1);
    teleport->start();
    EXPECT_EQ(map::getNumTeleportZones(), 1);  // listed once

    TeleportUpdateLogic* met = nullptr;
    // Two places fit the two left, so the zone alone decides: the cell does not count as the
    // base's, and `met` names the teleport.
    EXPECT_FALSE(map::isBaseCell(Vec2(41, 40), 2, &met));
    EXPECT_EQ(met, teleport);
    met = nullptr;
    // Too many places: the zone is met, the border test answers (no border view: false).
    EXPECT_FALSE(map::isBaseCell(Vec2(41, 40), 3, &met));
    EXPECT_EQ(met, teleport);
    met = nullptr;
    // With no places asked for, the zones are not consulted and `met` stays null.
    EXPECT_FALSE(map::isBaseCell(Vec2(41, 40), 0, &met));
    EXPECT_EQ(met, nullptr);
    EXPECT_TRUE(map::isInTeleportZone(Vec2(42.9f, 40)));
    // The radius is 3 around (40, 40). A point at exactly that distance is outside, one at 2.9
    // inside.
    EXPECT_FALSE(map::isInTeleportZone(Vec2(43, 40)));

    Vec2 cell(41, 41);
    // The cell is both input and result: on success it holds the free cell found, which must lie
    // within the radius, so the squared distance is at most 9.
    EXPECT_TRUE(map::findFreeCellInTeleportZone(cell));
    EXPECT_LE((cell.x - 40) * (cell.x - 40) + (cell.y - 40) * (cell.y - 40), 9.0f);
    Vec2 far(60, 60);
    EXPECT_FALSE(map::findFreeCellInTeleportZone(far));
    // When no zone holds the point, it is left as it was.
    EXPECT_EQ(far.x, 60.0f);
    // Without the base's border view no cell is the base's.
    EXPECT_FALSE(TeleportUpdateLogic::isCanPlaceTeleportHere(Vec2(40, 40), 3.0f));

    // A second zone's range is used for every zone.
    TeleportUpdateLogic* wide = tech<TeleportUpdateLogic>(Vec2(10, 10), "wide");
    wide->setRange(5.0f);
    wide->start();
    EXPECT_TRUE(map::isInTeleportZone(Vec2(44.5f, 40)));
    mTechs.pop_back();  // destroyed: its zone goes
    EXPECT_EQ(map::getNumTeleportZones(), 1);
    // Ending takes the zone off the map at once; the object itself still exists, closed.
    teleport->end();
    EXPECT_EQ(map::getNumTeleportZones(), 0);
    EXPECT_TRUE(teleport->isClosed());
}

TEST_F(TechLogicTest, TheTeleportTakesPlacesAndEndsAtNoneLeftAndTellsWhetherTheNextSpawnFits)
{
    ASSERT_NE(battleBase(), nullptr);
    TeleportUpdateLogic* teleport = tech<TeleportUpdateLogic>(Vec2(40, 40), "teleport");
    teleport->setLevel(0);
    teleport->start();
    takeCalls();
    const int32_t twoPlaces = gameAPI::units::getUnitPlacesCount(gameAPI::units::utMarine, 1);
    // The numbers below are worked out for two places per unit, so a change of the units' config
    // stops the test here.
    ASSERT_EQ(twoPlaces, 2);
    input_manager::setSpawnType(gameAPI::units::utMarine);
    teleport->update(0.1f);
    EXPECT_EQ(takeCalls(), "");  // 3 places cover it: still active
    // Takes 3 - 2 + 1 = 2 places and leaves 1, one too few for the next marine.
    teleport->takePlaces(3 - twoPlaces + 1);
    EXPECT_EQ(takeCalls(), "teleport:setCapacity " + std::to_string(twoPlaces - 1) + " 3");
    teleport->update(0.1f);
    EXPECT_EQ(takeCalls(), "teleport:setActive false");
    // The script is told only when the state changes, so a second update with the same answer
    // makes no call.
    teleport->update(0.1f);
    EXPECT_EQ(takeCalls(), "");
    // Without a chosen spawn type there is nothing that might not fit, so the teleport turns
    // active again although only one place is left.
    input_manager::setSpawnType(-1);
    teleport->update(0.1f);
    EXPECT_EQ(takeCalls(), "teleport:setActive true");
    // Takes the last place. The script first hears the capacity of 0 and then the forced end, and
    // the zone closes.
    teleport->takePlaces(twoPlaces - 1);
    EXPECT_EQ(takeCalls(), "teleport:setCapacity 0 3|teleport:forceEnd");
    EXPECT_TRUE(teleport->isClosed());
    EXPECT_EQ(map::getNumTeleportZones(), 0);
}
}  // namespace
