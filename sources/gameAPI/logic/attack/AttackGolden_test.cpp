// The golden record of the scripted battle: the sample scripts' attack
// (data/scripts/battle/Attack.lua) on the loopback server's attack base,
// played on a fixed sequence of frame times with the scripts' fixed seed
// (scripts/init.lua), with the base on the battle map (every building a
// scene object with its logic, map/MapObject.lua; the walkers' paths found
// by the battle's director; every spawned attacker a unit logic that walks
// to its target and hits it, battle/Units.lua; every tower a tower logic
// that chooses its targets and fires, battle/Towers.lua), records a replay stream that
// is the same byte for byte in every run and equal to the committed
// reference: the hits on the buildings and units and the paths' moves are
// in it, with the defenders' heroes from the pads and the heroes' abilities.
//
// A change that alters the battle on purpose (a new battle logic, another
// order of the scripted battle) regenerates the reference: run this test
// with QOR_REGENERATE_ATTACK_GOLDEN=1 in the environment, which writes the
// stream over testdata/scripted_battle.attack_log, and look at the
// difference before committing it.
#include "gameAPI/logic/attack/testing/AttackScriptFixture.h"
#include "gameAPI/logic/attack/testing/RecordingListener.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameplay/game/Game.h"
#include "gameplay/map/Map.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "testing/TestPaths.h"
#include "tools/GameRandom/GameRandom.h"
#include "gameplay/update_logic/heroes_logic/HeroSpawnUpdateLogic.h"
#include "testing/LogCapture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace
{
using gameAPI::AttackInfo;
using gameAPI::StarBase;
using namespace qor_test;

const std::string kReference = zyr_test::sourcePath("sources/gameAPI/logic/attack/testdata/scripted_battle.attack_log");

// The first frame takes a whole second, so that the base's one-second queue
// starts its steps with the battle; then frames of mixed lengths, a second
// each round.
constexpr float kFirstFrame = 1.0f;
constexpr float kFrameTimes[] = {0.016f, 0.017f, 0.05f, 0.2f, 0.3f, 0.417f};
constexpr int32_t kMaxFrames = 2000;

class AttackGoldenTest : public AttackScriptFixture
{
protected:
    // The battle map: its grid, the scene queue and the map scripts, with
    // the battle's script loaded again over them so that its director's
    // scene objects are made beside the buildings'.
    void SetUp() override
    {
        AttackScriptFixture::SetUp();
        PathFinder::create(map::kMapWidth, map::kMapHeight, false);
        map::init();
        ASSERT_TRUE(runFile("scripts/map/MapObject.lua"));
        ASSERT_TRUE(runFile("scripts/battle/Attack.lua"));
        ASSERT_TRUE(runFile("scripts/battle/Units.lua"));
        ASSERT_TRUE(runFile("scripts/battle/Towers.lua"));
        ASSERT_TRUE(runFile("scripts/battle/Heroes.lua"));
        ASSERT_TRUE(runFile("scripts/battle/Techs.lua"));
    }
    void TearDown() override
    {
        HeroSpawnUpdateLogic::shutdown();
        // The scene objects end while their scripts still run.
        vary::clearQueue(game_queues::kLuaObjects);
        map::shutdown();
        PathFinder::destroy();
        GameRandom::setSeedSetting(false, 0);
        AttackScriptFixture::TearDown();
    }

    // Every building of the base a scene object at its cell, as the game
    // puts a base on the map; the last base's objects go first.
    static int32_t placeOnMap(StarBase& base)
    {
        vary::clearQueue(game_queues::kLuaObjects);
        int32_t placed = 0;
        for (int32_t type = 0; type <= 36; ++type)
            if (const std::vector<gameAPI::Building*>* list = base.getBuildingsOfType(type))
                for (gameAPI::Building* building : *list)
                    placed += game::createBuildingMapObject(building) ? 1 : 0;
        return placed;
    }

    // One scripted battle from the search to its trailer; its stream, or
    // "" after a failure reported here.
    std::string playScriptedBattle()
    {
        gameAPI::AttackInfo::clearRememberedStarPort();
        // The towers' artifact rolls and turret turns draw from seeded sources.
        GameRandom::setSeedSetting(true, 533);
        StarBase* base = searchAttack();
        EXPECT_NE(base, nullptr);
        if (!base)
            return "";
        mPlaced = placeOnMap(*base);
        // The game start's pacing of the defenders' heroes.
        HeroSpawnUpdateLogic::init();
        AttackInfo& info = base->getAttackInfo();
        // While the server's answers are waited for, the battle's queues
        // stand still and keep no time, so that the battle starts on their
        // first step whatever the wait took.
        setBattleQueueSpeed(0);
        const bool started = enterBattle(info);
        setBattleQueueSpeed(1);
        EXPECT_TRUE(started);
        if (!started)
            return "";
        frame(kFirstFrame);
        for (int32_t i = 0; i < kMaxFrames && info.inBattle(); ++i)
            frame(kFrameTimes[i % std::size(kFrameTimes)]);
        EXPECT_FALSE(info.inBattle());
        const gameAPI::AttackLog& log = info.getAttackLog();
        std::string stream(reinterpret_cast<const char*>(log.getData()), log.getDataSize());
        // The finish is answered before the next battle.
        EXPECT_TRUE(pumpUntil([&] { return info.getStatus() == AttackInfo::sFinished; }));
        return stream;
    }

    static void setBattleQueueSpeed(float speed)
    {
        vary::setQueueSpeed(game_queues::kGameAPI, speed);
        vary::setQueueSpeed(game_queues::kAttackLog, speed);
    }
    int32_t mPlaced = 0;

    void frame(float dt)
    {
        awaitTransfers();
        app::update(dt);
        mClock.advanceSeconds(dt);
    }
};

TEST_F(AttackGoldenTest, TheScriptedBattleRecordsTheSameStreamAsTheReference)
{
    const std::string first = playScriptedBattle();
    ASSERT_FALSE(first.empty());
    const std::string second = playScriptedBattle();
    EXPECT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second) << "two runs of the scripted battle recorded different streams";
    // The battle's orders are all in it: its journal ends with the finish.
    const std::string journal = scriptJournal();
    EXPECT_NE(journal.find("attack finish: true"), std::string::npos);
    // Every building stood on the map, and each walker's path was found.
    EXPECT_EQ(mPlaced, 37);
    for (const char* walker :
         {"path of rider 10002 to headquarters 1: result 1", "path of grenadier", "path of helicopter"})
        EXPECT_NE(journal.find(walker), std::string::npos) << walker;

    // Played back, the stream holds the buildings' hits and the paths' moves.
    RecordingListener listener;
    gameAPI::AttackLog player;
    ASSERT_TRUE(player.initPlayer(reinterpret_cast<const uint8_t*>(first.data()), uint32_t(first.size())));
    player.setListener(&listener);
    listener.stopOnFinish = &player;
    ASSERT_TRUE(player.startPlaying(180));
    for (int32_t i = 0; i < 20000 && player.getStatus() == gameAPI::AttackLog::sPlaying; ++i)
        player.update(0.1f);
    int32_t hits = 0;
    int32_t moves = 0;
    int32_t unitHits = 0;
    int32_t towerTargets = 0;
    int32_t towerShots = 0;
    std::set<std::string> movers;
    for (const std::string& call : listener.calls)
    {
        towerTargets += call.rfind("onTowerTarget(", 0) == 0 ? 1 : 0;
        towerShots += call.rfind("onTowerResetTarget(", 0) == 0 ? 1 : 0;
        hits += call.rfind("onHitBuilding(", 0) == 0 ? 1 : 0;
        unitHits += call.rfind("onHitUnit(", 0) == 0 ? 1 : 0;
        if (call.rfind("onUnitMove(", 0) == 0)
        {
            ++moves;
            movers.insert(call.substr(0, call.find(',')));
        }
    }
    EXPECT_GE(hits, 4);
    EXPECT_GE(moves, 2);
    // The unit logics walk the spawned attackers (the three riders, two
    // helicopters, the grenadier, the mercenaries and the tank) and take
    // the scripted hits, so most spawns move in the record, and units are hit.
    EXPECT_GE(movers.size(), 6u);
    EXPECT_GE(unitHits, 2);
    EXPECT_NE(journal.find("units 10003 falls"), std::string::npos);
    // The heroes on the pads join the battle, the pacing sends one more out,
    // and the scripted tank fights under its hero logic with its ability.
    for (const char* line :
         {"heroes defender tank 10000 from pad 26 stands: true",
          "heroes defender killer 10001 from pad 37 stands: true",
          "heroes defender tank 10010 from pad 26 comes out: true", "heroes hero tank 10011 full shield 440 for 3 s",
          "heroes defender killer 10001 critical damage x2.5 for 3 shots"})
        EXPECT_NE(journal.find(line), std::string::npos) << line;
    // The rocket strike of order 5 lands on the buildings in its range when its time is up.
    EXPECT_NE(journal.find("techs rocket strike 1 level 1 at 22,22"), std::string::npos);
    EXPECT_NE(journal.find(" hit for "), std::string::npos);
    // The towers' logics choose targets and record their shots.
    EXPECT_GE(towerTargets, 2);
    EXPECT_GE(towerShots, 2);

    if (const char* regenerate = std::getenv("QOR_REGENERATE_ATTACK_GOLDEN"); regenerate && *regenerate == '1')
    {
        const std::string temporary = kReference + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(first.data(), std::streamsize(first.size()));
            ASSERT_TRUE(out.good());
        }
        ASSERT_EQ(std::rename(temporary.c_str(), kReference.c_str()), 0);
        GTEST_SKIP() << "the reference was written anew: " << kReference;
    }
    std::ifstream in(kReference, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no reference at " << kReference;
    const std::string reference((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(first.size(), reference.size());
    EXPECT_TRUE(first == reference) << "the scripted battle's stream differs from " << kReference;
}

// The sample space attack (ui/FxScene's "fx sattack" and "fx zones"): the
// loopback server's space base on the battle map, the battle the player's
// (no scripted orders), and a unit spawned beside the platforms. Once the
// headquarters fell its target is a platform, which it hits through the
// platform's logic: no script error comes of it, and the platform falls.
TEST_F(AttackGoldenTest, TheSpaceAttacksUnitHitsAPlatformThroughItsLiveLogic)
{
    gameAPI::AttackInfo::clearRememberedStarPort();
    GameRandom::setSeedSetting(true, 533);
    gameserver::GameModeOptions options;
    options.ownProfileFile = qor_test::ownProfilePath();
    ASSERT_TRUE(mGameMode.install(mServer, options));
    mInstalled = true;
    zyr_test::LogCapture logs;
    // The base loaded, the game's start lays it out on the map: the
    // platforms first, then what stands on them.
    ASSERT_EQ(eval("Attack.scripted = false; return tostring(requestSpaceStarBaseForAttack('space-enemy', 0))"),
              "true");
    ASSERT_TRUE(pumpUntil([] { return gameAPI::profile::getStarBase() && !gameAPI::profile::isStarBaseRequesting(); }));
    StarBase* base = gameAPI::profile::getStarBase();
    ASSERT_EQ(base->getMode(), StarBase::modeAttack);
    ASSERT_TRUE(base->isSpaceBase());
    base->setEventHandler(GameAPIEventHandler::createFromScripts());
    base->start();
    AttackInfo& info = base->getAttackInfo();
    setBattleQueueSpeed(0);
    const bool started = enterBattle(info);
    setBattleQueueSpeed(1);
    ASSERT_TRUE(started);
    ASSERT_EQ(eval("local n = 0 for _ in pairs(MapObject.buildings) do n = n + 1 end return n"), "4");
    ASSERT_GT(info.getNumUnitGroups(0), 0);
    const int32_t unitType = info.getUnitGroupType(0, 0);
    // Beside the second platform (cells 36 to 45 by 26 to 35); the
    // headquarters on the first is its first target.
    ASSERT_EQ(eval("spawnUnit(" + std::to_string(unitType) + ", Vec2(49, 30), true); return 'ok'"), "ok");
    frame(kFirstFrame);
    for (int32_t i = 0; i < 600 && info.inBattle(); ++i)
        frame(kFrameTimes[i % std::size(kFrameTimes)]);
    const std::string journal = scriptJournal();
    // The headquarters falls first, then the platform beside the unit.
    EXPECT_NE(journal.find("10000 destroyed b903"), std::string::npos) << journal;
    EXPECT_NE(journal.find("10000 reached b901"), std::string::npos) << journal;
    EXPECT_NE(journal.find("10000 destroyed b901"), std::string::npos) << journal;
    EXPECT_EQ(logs.count("used after"), 0) << logs.text();
    const gameAPI::Building* platform = base->getBuildingByUID(901);
    ASSERT_NE(platform, nullptr);
    EXPECT_LE(platform->getHealth(), 0.0);
}
}  // namespace
