// The replay listener of the battle scripts: its slot's set-up and shut-down
// with the towers' replay flag, and each of its operations on a replay base
// in battle: the global script function it calls or the battle object it
// drives, and what it does with an object that is not there.
#include "tools/lua_support/AttackLogHelper.h"

#include "gameAPI/profile/ReplayRequest.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "lua/LuaTestEval.h"

#include "gameAPI/logic/heroes/Hero.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/heroes_logic/HeroLogicFixture.h"
#include "gameplay/update_logic/techs_logic/TechUpdateLogic.h"
#include "gameplay/update_logic/towers/TowerKinds.h"
#include "testing/LogCapture.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace
{
using gameAPI::AttackInfo;
using gameAPI::AttackListener;
using gameAPI::AttackLog;
using towers_logic::TowerLogicBase;
using namespace qor_test;

// The global callbacks note their calls like the objects do.
const char* const kGlobals = R"(
for _, name in ipairs({'spawnUnit', 'spawnSpecialUnit', 'cloneUnit', 'restoreHero', 'spawnHero',
                       'replay_inflictDamageToBuildingByUID', 'startTech', 'techAction', 'techUpdateBuff',
                       'techFinish'}) do
    _G[name] = function(...) return makeHero('G')[name](nil, ...) end
end
)";

// A replay stream that plays nothing for five minutes, then ends.
std::string idleStream()
{
    // The bytes are laid out in the order they are read: one version byte, the four raw bytes of
    // the float in the machine's own byte order, five minute marks and the finish mark, 1 + 4 + 5
    // + 1 = 11 in all. A changed order or a wider mark would give a different stream.
    std::string s(1, char(gameAPI::attack_log::kVersion));
    const float header = 180.0f;
    s.append(reinterpret_cast<const char*>(&header), sizeof(header));
    s.append(5, char(gameAPI::attack_log::lcTimeMinute));
    s.push_back(char(gameAPI::attack_log::lcFinish));
    return s;
}

// A technology that counts its ends, for the recorded finish.
class EndCountingTech : public TechUpdateLogic
{
public:
    explicit EndCountingTech(GamePosition* footprint) : TechUpdateLogic(footprint) {}
    // Only counts, without calling the base class, so the test can read how often the technology
    // was ended and the object stays as it was.
    void end() override { ++ends; }
    int32_t getTechType() const override { return gameAPI::techs::ttKineticArmor; }
    int32_t ends = 0;
};

// Fixture that puts a replay base into battle and owns the buildings and towers the listener's
// operations are to find by uid. Each test starts without a listener and may leave one behind,
// since TearDown shuts it down.
class AttackListenerTest : public HeroLogicTest
{
protected:
    // The base set-up runs first, then the globals are defined in the Lua state. A global looks
    // makeHero up when it is called and passes nil as self, so spawnHero(2, ...) is noted as
    // "G:spawnHero 2 ...". A failed ASSERT here keeps gtest from running the test body.
    void SetUp() override
    {
        HeroLogicTest::SetUp();
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kGlobals), 0);
    }
    // The listener goes first, while the towers and buildings it can reach still exist, and these
    // go before the base fixture is taken down. A test that has already shut the listener down is
    // no problem, as a shut-down of an empty slot does nothing.
    void TearDown() override
    {
        AttackListener::shutdown();
        mTowers.clear();
        mBuildings.clear();
        HeroLogicTest::TearDown();
    }

    // The replay base of `stream`, its battle started.
    gameAPI::StarBase* replayBase(const std::string& stream = idleStream())
    {
        // The stream has to be in the profile before load() is called, because the base is built
        // from that profile.
        mProfile.mutable_replay_mode_data()->set_replay_data(stream);
        gameAPI::StarBase* base = load(game_logic::profile_data::MODE_REPLAY);
        if (!base)
            return nullptr;
        // The steps run in this order and stop at the first that fails. Null therefore means that
        // the base was not loaded or did not reach its battle, and the tests assert on the result
        // before they use it.
        AttackInfo& info = base->getAttackInfo();
        if (!info.startPreview() || !info.goToBattle() || !info.inBattle())
            return nullptr;
        return base;
    }
    BuildingUpdateLogic* building(uint32_t uid, const std::string& name)
    {
        // The footprint gets its size and centre before the building is created on its address.
        // The building keeps to that footprint, so TearDown clears mBuildings before the base
        // fixture is taken down.
        mPositions.emplace_back();
        mPositions.back().setSize(2);
        mPositions.back().setPosFromCenter(Vec2(30, 30));
        mBuildings.push_back(BuildingUpdateLogic::create(&mPositions.back()));
        // The name given to the script object becomes the prefix of its noted calls: "b1" yields
        // "b1:replay_onHealEffect" in the table below.
        mBuildings.back()->setLuaObj(scriptObject(name, "{receiveDamage = true}"));
        mBuildings.back()->setBuildingUID(uid);
        // The fixture keeps the ownership; the caller gets a plain pointer that is good until
        // TearDown.
        return mBuildings.back().get();
    }
    towers_logic::GatlingUpdateLogic* gatling()
    {
        mPositions.emplace_back();
        mPositions.back().setSize(2);
        mPositions.back().setPosFromCenter(Vec2(20, 20));
        // Held by its own type first, so the raw pointer can be returned as a gatling after the
        // owner has been moved into the vector of tower bases.
        std::unique_ptr<towers_logic::GatlingUpdateLogic> made =
            towers_logic::GatlingUpdateLogic::create(&mPositions.back());
        towers_logic::GatlingUpdateLogic* tower = made.get();
        tower->setLuaObj(scriptObject("t", "{getVisualLevel = 1}"));
        // Both ids get the same value, so the tower answers to kEnemyTower by either of them.
        tower->setBuildingUID(kEnemyTower);
        tower->setGameAPIBaseObjectUniqueID(kEnemyTower);
        tower->setAttackRange(30);
        tower->setDPS(10);
        mTowers.push_back(std::move(made));
        return tower;
    }
    static AttackListener& listener()
    {
        // Call it only after a set-up. EXPECT_NE stands here because gtest's ASSERT macros need a
        // function that returns void.
        EXPECT_NE(AttackListener::get(), nullptr);
        return *AttackListener::get();
    }

    // The elements are unique_ptrs, so growth of the vectors moves only the owners and the raw
    // pointers handed out by building() and gatling() stay good.
    std::vector<std::unique_ptr<BuildingUpdateLogic>> mBuildings;
    std::vector<std::unique_ptr<TowerLogicBase>> mTowers;
};

// The parts of this test share one slot and one flag, and each starts from the state the part
// before it left, so they can't be reordered freely.
TEST_F(AttackListenerTest, TheSlotHoldsOneListenerOnTheReplayStreamWithTheTowersFlag)
{
    // Without a base nothing is made.
    AttackListener::setup();
    EXPECT_EQ(AttackListener::get(), nullptr);
    // lastAssert() gives the failed condition as text, so rewording that condition in the
    // listener's set-up means changing this string too.
    EXPECT_EQ(lastAssert(), "gStarBase != nullptr");
    EXPECT_FALSE(TowerLogicBase::isReplayDriving());

    gameAPI::StarBase* base = replayBase();
    ASSERT_NE(base, nullptr);
    AttackLog& log = base->getAttackInfo().getAttackLog();
    AttackListener::setup();
    AttackListener* first = AttackListener::get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(log.getListener(), first);
    EXPECT_TRUE(TowerLogicBase::isReplayDriving());
    // A second set-up replaces it on the stream.
    AttackListener::setup();
    // The new listener is not compared with `first`: the old one is gone by now, and the allocator
    // may hand out the same address again. What counts is that the stream points to the one in the
    // slot.
    ASSERT_NE(AttackListener::get(), nullptr);
    EXPECT_EQ(log.getListener(), AttackListener::get());
    AttackListener::shutdown();
    EXPECT_EQ(AttackListener::get(), nullptr);
    EXPECT_EQ(log.getListener(), nullptr);
    EXPECT_FALSE(TowerLogicBase::isReplayDriving());
    // Cleared so that the count below covers the second shut-down alone, which finds the slot
    // empty and must not report that.
    mAsserts.clear();
    AttackListener::shutdown();
    EXPECT_EQ(mAsserts.count(), 0u);

    // Releasing the replay base takes the listener with it.
    AttackListener::setup();
    ASSERT_NE(AttackListener::get(), nullptr);
    // The replay data is dropped first, so that the profile loaded in attack mode carries no
    // stream. The load then replaces the replay base.
    mProfile.clear_replay_mode_data();
    ASSERT_NE(load(game_logic::profile_data::MODE_ATTACK), nullptr);
    EXPECT_EQ(AttackListener::get(), nullptr);
    EXPECT_FALSE(TowerLogicBase::isReplayDriving());

    // A recorder refuses it: it exists uncalled, the flag set.
    ASSERT_EQ(gameAPI::profile::getStarBase()->getMode(), gameAPI::StarBase::modeAttack);
    mAsserts.clear();
    AttackListener::setup();
    EXPECT_NE(AttackListener::get(), nullptr);
    EXPECT_EQ(lastAssert(), "mMode == modePlayer");
    EXPECT_EQ(gameAPI::profile::getStarBase()->getAttackInfo().getAttackLog().getListener(), nullptr);
    EXPECT_TRUE(TowerLogicBase::isReplayDriving());
    // The shut-down has to clear the slot and the flag even though the log never took this
    // listener.
    AttackListener::shutdown();
    EXPECT_FALSE(TowerLogicBase::isReplayDriving());
}

TEST_F(AttackListenerTest, TheScriptsSetItUpAndShutItDownAndTheStreamsEndFinishesTheBattle)
{
    gameAPI::StarBase* base = replayBase();
    ASSERT_NE(base, nullptr);
    lua_State* L = luaZyr::getState();
    // Goes through the script functions instead of the C++ calls; luaL_dostring answers 0 when the
    // chunk ran without an error.
    ASSERT_EQ(luaL_dostring(L, "setupReplayListener()"), 0);
    ASSERT_NE(AttackListener::get(), nullptr);
    // The stream's end action: the battle finishes with an empty reason and
    // the listener is gone; the scripts' shut-down afterwards does nothing.
    AttackInfo& info = base->getAttackInfo();
    // Called directly, without playing the stream to its end. The slot is empty when the call
    // returns, so a reference taken from listener() must not be kept across it.
    listener().onFinish();
    EXPECT_EQ(info.getStatus(), AttackInfo::sFinished);
    EXPECT_EQ(AttackListener::get(), nullptr);
    EXPECT_EQ(info.getAttackLog().getStatus(), AttackLog::sStopped);
    EXPECT_FALSE(TowerLogicBase::isReplayDriving());
    mAsserts.clear();
    ASSERT_EQ(luaL_dostring(L, "shutdownReplayListener()"), 0);
    EXPECT_EQ(mAsserts.count(), 0u);
}

// One table plays the listener's operations on the same unit, hero, building and tower. The rows
// run from top to bottom and leave their effects on these objects, which the checks after the loop
// read, so a new or moved row can change what those checks find.
TEST_F(AttackListenerTest, EachOperationReachesItsScriptFunctionOrBattleObject)
{
    gameAPI::StarBase* base = replayBase();
    ASSERT_NE(base, nullptr);
    AttackListener::setup();
    AttackInfo& info = base->getAttackInfo();
    UnitUpdateLogic* u = unit("u", Vec2(10, 10));
    UnitUpdateLogic* other = unit("o", Vec2(12, 10));
    HeroUpdateLogic* h = hero("h", Vec2(14, 10));
    BuildingUpdateLogic* hq = building(kEnemyHQ, "b1");
    towers_logic::GatlingUpdateLogic* tower = gatling();
    // The uids are read once from the objects and copied into the rows' lambdas; the expected
    // strings are built from the same values, so no row depends on which numbers the fixture deals
    // out.
    const int32_t ua = u->getUID(), ub = other->getUID(), hu = h->getUID();
    const int32_t tu = int32_t(kEnemyTower);
    ASSERT_NE(hq, nullptr);
    // Throws away what the set-up itself called, so that the first row sees only its own calls.
    takeCalls();
    // Two cells as x, y pairs, (11, 10) and (12, 10): the way from (10, 10) to (12, 10). The row
    // passes 2, the number of cells and not of bytes.
    const int8_t cells[] = {11, 10, 12, 10};
    // The expected types are read from the session, so the table follows the fixture's armies.
    // Group 0 of army 0 serves the main spawn, army 1 the reinforcements and army 3 the daily
    // units; the mercenary row expects the army and group themselves, "2 1".
    const std::string typeOf0 = std::to_string(info.getUnitGroupType(0, 0));
    const std::string typeOf1 = std::to_string(info.getUnitGroupType(1, 0));
    const std::string typeOf3 = std::to_string(info.getUnitGroupType(3, 0));
    const std::string techOf0 = std::to_string(info.getTechGroupType(0, 0));

    struct Row
    {
        // Names the row in a failure's trace and is also the key into `warnings`, so a row that
        // expects a warning must be spelled the same in both places.
        const char* slot;
        std::function<void(AttackListener&)> play;
        std::string calls;   // the script calls, in order
        const char* report;  // the assertion it gives, or ""
    };
    // The warnings of the rows that write one.
    const std::map<std::string, std::string> warnings = {
        {"a gone unit", "onHitUnit: the replay stream names unit 4242"},
        {"a gone tower", "onDurabilityTower: the replay stream names tower 4242"},
        {"a gone hero", "onHitHero: the replay stream names hero 4242"},
        {"a gone heal target", "onHealEffect: the replay stream names unit or building 4242"},
    };
    // Several calls of one row are joined by "|" in the order they were made: kind 3 first tells
    // the script, then adds the buff, "G:techAction 3 ... true|u:onAddBuff 2 0 0". A missing unit
    // leaves only the script's part. For a target, the last value is the unit found, "o", or nil
    // for a building.
    const Row rows[] = {
        {"onSpawnUnit", [](AttackListener& l) { l.onSpawnUnit(0, 10, -3); }, "G:spawnUnit " + typeOf0 + " 10,-3 true",
         ""},
        {"onSpawnReinforcement", [](AttackListener& l) { l.onSpawnReinforcement(0, 4, 5); },
         "G:spawnUnit " + typeOf1 + " 4,5 true", ""},
        {"onSpawnMercenary", [](AttackListener& l) { l.onSpawnMercenary(1, 4, 5); }, "G:spawnSpecialUnit 2 1 4,5", ""},
        {"onSpawnDailyUnit", [](AttackListener& l) { l.onSpawnDailyUnit(0, 6, 7); },
         "G:spawnUnit " + typeOf3 + " 6,7 true", ""},
        {"onCloneUnit", [](AttackListener& l) { l.onCloneUnit(0, 8, 9); }, "G:cloneUnit " + typeOf0 + " 8,9", ""},
        {"onHitUnit", [=](AttackListener& l) { l.onHitUnit(ua, -40); }, "u:replay_receiveDamage -40", ""},
        {"onRespawnUnit", [=](AttackListener& l) { l.onRespawnUnit(ua); }, "u:replay_respawn", ""},
        {"onAnabiosisUnit", [=](AttackListener& l) { l.onAnabiosisUnit(ua); }, "u:replay_anabiosis", ""},
        {"onDurabilityUnit", [=](AttackListener& l) { l.onDurabilityUnit(ua, true); }, "u:replay_durability true", ""},
        {"onDurabilityTower", [=](AttackListener& l) { l.onDurabilityTower(tu, false); }, "t:replay_durability false",
         ""},
        {"onAbsorbDamageTower", [=](AttackListener& l) { l.onAbsorbDamageTower(tu); }, "t:replay_absorbDamage", ""},
        {"onAbsorbDamageUnit", [=](AttackListener& l) { l.onAbsorbDamageUnit(ua); }, "u:replay_absorbDamage", ""},
        {"onReactivityUnit", [=](AttackListener& l) { l.onReactivityUnit(ua, 1.5f); }, "u:replay_startReactivity 1.5",
         ""},
        {"onReversibilityUnit", [=](AttackListener& l) { l.onReversibilityUnit(ua); }, "u:replay_startReversibility",
         ""},
        {"onUnitAttack", [=](AttackListener& l) { l.onUnitAttack(ua); }, "u:replay_attackTarget", ""},
        {"onUnitMove", [&](AttackListener& l) { l.onUnitMove(ua, Vec2(10, 10), Vec2(12, 10), cells, 2, 0.5f); },
         "u:gotoNewDestination", ""},
        {"onUnitTarget (a unit)", [=](AttackListener& l) { l.onUnitTarget(ua, 1, ub); },
         "u:replay_setTargetByUID " + std::to_string(ub) + " o", ""},
        {"onUnitTarget (a building)", [=](AttackListener& l) { l.onUnitTarget(ua, 0, int32_t(kEnemyHQ)); },
         "u:replay_setTargetByUID 1 nil", ""},
        {"onUnitTargetCrit", [=](AttackListener& l) { l.onUnitTargetCrit(ua); }, "u:replay_onTargetCrit", ""},
        {"onTowerTargetCrit", [=](AttackListener& l) { l.onTowerTargetCrit(tu, ua); },
         "t:replay_onTargetCrit " + std::to_string(ua), ""},
        {"onUnitStartBerserkEffect", [=](AttackListener& l) { l.onUnitStartBerserkEffect(ua); },
         "u:replay_onUnitStartBerserkEffect", ""},
        {"onTowerStartBerserkEffect", [=](AttackListener& l) { l.onTowerStartBerserkEffect(tu); },
         "t:replay_onTowerStartBerserkEffect", ""},
        {"onUnitStartQuantumEffect", [=](AttackListener& l) { l.onUnitStartQuantumEffect(ua); },
         "u:replay_onUnitStartQuantumEffect", ""},
        {"onUnitReflectDamage", [=](AttackListener& l) { l.onUnitReflectDamage(ua, 7); },
         "u:replay_onUnitReflectionDamage 7", ""},
        {"onTowerReflectDamage", [=](AttackListener& l) { l.onTowerReflectDamage(tu, 8); },
         "t:replay_onTowerReflectionDamage 8", ""},
        {"onTowerStartQuantumEffect", [=](AttackListener& l) { l.onTowerStartQuantumEffect(tu); },
         "t:replay_towerStartQuantumEffect", ""},
        {"onSetUnitShield",
         [=](AttackListener& l) {
             // The shield is set up inside the row, so that there is one to switch on and a call
             // made by setupShield itself would show up in this row's expected calls.
             u->setupShield(2.0f);
             l.onSetUnitShield(ua, true);
         },
         "u:onShieldActivated", ""},
        {"onRestoreHero", [](AttackListener& l) { l.onRestoreHero(1); }, "G:restoreHero 1", ""},
        {"onSpawnHero", [](AttackListener& l) { l.onSpawnHero(2, 3, 4); }, "G:spawnHero 2 3,4", ""},
        {"onDefenderSpawn without a pad", [](AttackListener& l) { l.onDefenderSpawn(0); }, "",
         "!\"Invalid hero pad!\""},
        {"onHitHero", [=](AttackListener& l) { l.onHitHero(hu, 60); }, "h:replay_setHealthPercent 60", ""},
        {"onHeroAbility", [=](AttackListener& l) { l.onHeroAbility(hu, gameAPI::Hero::healing, 0.5f, 3, 7); }, "", ""},
        {"onHeroGoToHeroPad", [=](AttackListener& l) { l.onHeroGoToHeroPad(hu); }, "h:replay_goToHeroPad", ""},
        {"onHealEffect (a unit)", [=](AttackListener& l) { l.onHealEffect(ua); }, "u:replay_onHealEffect", ""},
        {"onHealEffect (a building)", [=](AttackListener& l) { l.onHealEffect(int32_t(kEnemyHQ)); },
         "b1:replay_onHealEffect", ""},
        {"onHitBuilding", [](AttackListener& l) { l.onHitBuilding(int32_t(kEnemyHQ), -25); },
         "G:replay_inflictDamageToBuildingByUID 1 -25", ""},
        {"onTowerTarget (a unit)", [=](AttackListener& l) { l.onTowerTarget(tu, ua, true); }, "", ""},
        {"onTowerTarget (cleared)", [=](AttackListener& l) { l.onTowerTarget(tu, 0xffff, true); }, "", ""},
        {"onTowerTarget (a building)", [=](AttackListener& l) { l.onTowerTarget(tu, int32_t(kEnemyHQ), false); }, "",
         ""},
        {"onBattleTimer", [](AttackListener& l) { l.onBattleTimer(42.5f); }, "", ""},
        {"onTechUse", [](AttackListener& l) { l.onTechUse(0, 0, 22, 21); }, "G:startTech " + techOf0 + " 22,21", ""},
        {"onTechAction (kind 2: only the script)", [=](AttackListener& l) { l.onTechAction(2, ua, true); },
         "G:techAction 2 " + std::to_string(ua) + " true", ""},
        {"onTechAction (kind 3: attack DPS on)", [=](AttackListener& l) { l.onTechAction(3, ua, true); },
         "G:techAction 3 " + std::to_string(ua) + " true|u:onAddBuff 2 0 0", ""},
        {"onTechAction (kind 127 off)", [=](AttackListener& l) { l.onTechAction(127, ua, false); },
         "G:techAction 127 " + std::to_string(ua) + " false|u:onRemoveBuff 6 0 0", ""},
        {"onTechAction (kind 4: EMP block)", [=](AttackListener& l) { l.onTechAction(4, hu, true); },
         "G:techAction 4 " + std::to_string(hu) + " true|h:addEmpBlock", ""},
        {"onTechAction (kind 9 off: hacking ends)", [=](AttackListener& l) { l.onTechAction(9, hu, false); },
         "G:techAction 9 " + std::to_string(hu) + " false|h:removeHacking", ""},
        {"onTechAction (kind 5 on a missing unit)", [](AttackListener& l) { l.onTechAction(5, 4242, true); },
         "G:techAction 5 4242 true", ""},
        {"onTechUpdateBuff", [](AttackListener& l) { l.onTechUpdateBuff(3, 10, 20, 30); },
         "G:techUpdateBuff 3 10 20 30", ""},
        {"onTechFinish", [](AttackListener& l) { l.onTechFinish(77); }, "G:techFinish 77", ""},
        // Objects that are not there (the stream is the server's): a warning
        // naming the action and the kind, no report, nothing called.
        {"a gone unit", [](AttackListener& l) { l.onHitUnit(4242, 10); }, "", ""},
        {"a gone tower", [](AttackListener& l) { l.onDurabilityTower(4242, true); }, "", ""},
        {"a gone hero", [](AttackListener& l) { l.onHitHero(4242, 10); }, "", ""},
        {"a gone heal target", [](AttackListener& l) { l.onHealEffect(4242); }, "", ""},
        // The tower's own lookup of its target reports the kind it missed.
        {"a tower target that is gone", [=](AttackListener& l) { l.onTowerTarget(tu, 4242, true); }, "", "unit"},
        // Stream values out of range are skipped with a log line.
        {"a group the army lacks", [](AttackListener& l) { l.onSpawnUnit(9, 1, 1); }, "", ""},
        {"a hero type out of range", [](AttackListener& l) { l.onSpawnHero(7, 1, 1); }, "", ""},
        {"a technology army out of range", [](AttackListener& l) { l.onTechUse(9, 0, 1, 1); }, "", ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.slot);
        // Without this, lastAssert() could still hold the report of an earlier row, and the rows
        // that expect "" would fail.
        mAsserts.clear();
        // A capture for each row, so that the count of 1 below means once in this row and not once
        // in the whole table.
        zyr_test::LogCapture log;
        row.play(listener());
        // Only rows with an entry in the map have their log checked. The rows for values out of
        // range have none, so for them just the missing calls and reports are tested.
        if (const auto warning = warnings.find(row.slot); warning != warnings.end())
        {
            EXPECT_EQ(log.count(warning->second), 1) << log.text();
        }
        // Taken once for each row, since taking the calls also empties the list for the next one.
        std::string calls = takeCalls();
        // The EMP block carries its point and repeat flag.
        const size_t at = calls.find("h:addEmpBlock");
        // Cuts the text right after the name, so "G:techAction 4 ... true|h:addEmpBlock" remains
        // and the values that follow are not compared. The call before it is still checked.
        if (at != std::string::npos)
            calls = calls.substr(0, at + strlen("h:addEmpBlock"));
        EXPECT_EQ(calls, row.calls);
        EXPECT_EQ(lastAssert(), row.report);
    }
    // What the calls left on the objects.
    EXPECT_FLOAT_EQ(info.getTimer(), 42.5f);
    // Left by the row for kind 4. The later row for kind 9 removes hacking and must not lift the
    // block.
    EXPECT_TRUE(h->isEmpBlocked());
    // The ability row passed 0.5, 3 and 7, which have to arrive as first start countdown, duration
    // and reload countdown. This catches values handed on in the wrong order, which the row's
    // empty call list would not show.
    const HeroAbility* healing = h->getAbility(gameAPI::Hero::healing);
    ASSERT_NE(healing, nullptr);
    EXPECT_EQ(healing->getFirstStartCountdown(), 0.5f);
    EXPECT_EQ(healing->getDuration(), 3.0f);
    EXPECT_EQ(healing->getReloadCountdown(), 7.0f);
    // The target rows went unit, cleared, building, and then uid 4242, which was not found. The
    // tower still holds the building, so a failed lookup leaves the target alone.
    EXPECT_TRUE(tower->getTarget().holdsBuilding());
    // The tower fires once for each recorded shot, at its replayed target.
    listener().onTowerTarget(tu, ua, true);
    // Drops whatever the new target caused, so that `shot` holds only what the recorded shot
    // itself calls.
    takeCalls();
    listener().onTowerResetTarget(tu);
    const std::string shot = takeCalls();
    // rfind with position 0 can match only at the start, so this tests a prefix: the animation
    // starts at unit u, and the values after it are left open.
    EXPECT_EQ(shot.rfind("t:startHitAnimation u", 0), 0u) << shot;
    // No technology with uid 77 exists in this test, so there is nothing to end. The finish row
    // above therefore reached the script function alone.
    EXPECT_EQ(gameAPI::forceEndReplayTechnology(77), false);
}

TEST_F(AttackListenerTest, AScriptErrorInACallbackIsLoggedByNameAndPlaybackGoesOn)
{
    ASSERT_NE(replayBase(), nullptr);
    AttackListener::setup();
    // Replaces the noting global of the same name by one that raises an error; the other globals
    // stay as they were.
    ASSERT_EQ(luaL_dostring(luaZyr::getState(), "function spawnHero() error('no hero today') end"), 0);
    zyr_test::LogCapture log;
    listener().onSpawnHero(1, 2, 3);
    // A second operation straight after the failed one shows that the Lua state can still be used.
    listener().onRestoreHero(2);
    EXPECT_TRUE(log.contains("spawnHero")) << log.text();
    EXPECT_TRUE(log.contains("no hero today")) << log.text();
    // The replaced function raises before anything is noted, so only the second call is in the
    // list.
    EXPECT_EQ(takeCalls(), "G:restoreHero 2");
}

TEST_F(AttackListenerTest, TheReplayRequestsGoToTheirKindsPathsWithTheMatchId)
{
    namespace profile = gameAPI::profile;
    // The profile is filled in here but not loaded: the server handler below sends it as the
    // reply, and the request itself has to build the base.
    mProfile.mutable_replay_mode_data()->set_replay_data(idleStream());
    mProfile.mutable_replay_mode_data()->set_match_type(game_logic::pvp_match::MATCH_WAR);
    mProfile.set_mode(game_logic::profile_data::MODE_REPLAY);
    struct Case
    {
        const char* script;
        const char* path;
    };
    // For the star base, the second script argument picks the path: false the plain attack, true
    // the event attack. The space request has a function of its own.
    const Case cases[] = {
        {"return requestStarBaseForReplay('m-1', false)", "proto_gs_api/star_base/attack/replay"},
        {"return requestStarBaseForReplay('m-1', true)", "proto_gs_api/star_base/event_attack/replay"},
        {"return requestSpaceStarBaseForReplay('m-1')", "proto_gs_api/space_star_base/attack/replay"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // Serialises the profile when the request comes in, not when the handler is set.
        mServer.setHandler(c.path, [this](const Call&) { return Reply::success(mProfile.SerializeAsString(), mNow); });
        mServer.clearCalls();
        // True only says that the request was sent; the base comes later, with the reply.
        ASSERT_EQ(zyr_test::evalLua(c.script), "true");
        // Both halves are needed: from the second case on, the base of the case before is still
        // loaded, so its presence alone would not show that the new reply has been handled.
        ASSERT_TRUE(pumpUntil([] { return profile::getStarBase() && !profile::isStarBaseRequesting(); }));
        const std::vector<Call> calls = callsTo(c.path);
        // Fatal, because the next line reads calls[0].
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].arg("match_id"), "m-1");
        // The replay base: its mode, and the match type as its replay type.
        EXPECT_EQ(profile::getStarBase()->getMode(), gameAPI::StarBase::modeReplay);
        EXPECT_EQ(profile::getStarBase()->getReplayType(), int32_t(gameAPI::StarBase::ReplayWar));
    }
    // An empty or missing match id posts nothing.
    mServer.clearCalls();
    mAsserts.clear();
    EXPECT_FALSE(profile::requestStarBaseForReplay("", false, false));
    EXPECT_EQ(lastAssert(), "matchId && *matchId");
    // nil on the script side has to end like the empty id: "false" and no request. evalLua gives
    // the result as text.
    EXPECT_EQ(zyr_test::evalLua("return requestSpaceStarBaseForReplay(nil)"), "false");
    EXPECT_TRUE(mServer.calls().empty());
}

TEST_F(AttackListenerTest, TheTechnologyBuffsFollowTheKindTable)
{
    struct Case
    {
        int32_t kind;
        int32_t buff;
    };
    // -1 stands for a kind without a buff. Kinds 4 and 9 are among these although they do act on a
    // unit: the table test above shows them adding an EMP block and removing hacking.
    for (const Case& c :
         {Case{1, BuffType::kineticArmor}, Case{3, BuffType::attackDPS}, Case{5, BuffType::healthRecover},
          Case{7, BuffType::invulnerability}, Case{127, BuffType::kineticArmorHeroAbility}, Case{0, -1}, Case{2, -1},
          Case{4, -1}, Case{9, -1}, Case{126, -1}})
    {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(gameAPI::replayTechBuffType(c.kind), c.buff);
    }
}

TEST_F(AttackListenerTest, TheRecordedFinishForceEndsTheTechnologyWithThatUidOnly)
{
    ASSERT_NE(replayBase(), nullptr);
    AttackListener::setup();
    mPositions.emplace_back();
    mPositions.back().setSize(1);
    mPositions.back().setPosFromCenter(Vec2(20, 20));
    // Created on the footprint's address like the buildings, and held here, so the count can still
    // be read after the finish.
    std::unique_ptr<EndCountingTech> tech = TechUpdateLogic::create<EndCountingTech>(&mPositions.back());
    ASSERT_NE(tech, nullptr);
    tech->setUID(77);
    // First a uid that no technology has: the count must stay 0, which shows that the finish does
    // not end just whatever is there.
    listener().onTechFinish(78);
    EXPECT_EQ(tech->ends, 0);
    listener().onTechFinish(77);
    EXPECT_EQ(tech->ends, 1);
    // Searched for and not compared as a whole, since the list also holds the call for uid 78,
    // which reaches the script too.
    EXPECT_EQ(takeCalls().find("G:techFinish 77") != std::string::npos, true);
}

}  // namespace
