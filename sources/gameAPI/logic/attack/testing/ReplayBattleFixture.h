/*
 * Plays one attack, fetches its replay and lets a test compare the two. A test calls playAttack
 * first, since it stores the match id that loadReplay asks for, then startReplay on the loaded
 * base, then playFrames until its own end condition holds. During the replay the stream calls the
 * tee, which records, forwards and only then looks at the battle objects. Mismatches are counted
 * in pairs such as moves and movesOff instead of failing on the spot, so the test judges the
 * totals afterwards.
 */
#pragma once

// The scripted battle on the battle map (as the golden record plays it:
// every building a scene object with its logic, the attackers under their
// unit and hero logics, the towers under theirs, battle/Replay.lua loaded
// over them), then its replay from the profile the loopback server builds
// of the kept battle, played on the map of the replay base with the
// scripts' listener. A tee between the stream and the listener writes down
// every call and checks, right after the listener acted, that the battle
// objects stand as the record says.

#include "gameAPI/logic/attack/testing/AttackScriptFixture.h"
#include "gameAPI/logic/attack/testing/RecordingListener.h"
#include "gameplay/game/Game.h"
#include "gameplay/map/Map.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "gameplay/pathfinder/UnitPath.h"
#include "gameplay/update_logic/heroes_logic/HeroSpawnUpdateLogic.h"
#include "gameplay/update_logic/heroes_logic/HeroUpdateLogic.h"
#include "gameplay/update_logic/towers/TowerLogicBase.h"
#include "tools/GameRandom/GameRandom.h"
#include "gameAPI/profile/ReplayRequest.h"
#include "tools/lua_support/AttackLogHelper.h"

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace qor_test
{
// Writes each call down, hands it to the scripts' listener, and checks the
// objects it names against the record.
class TeeListener : public RecordingListener
{
public:
    // The target is borrowed and has to live until onFinish. That has to be the last call, because
    // the other overrides use mTarget without testing it.
    explicit TeeListener(gameAPI::AttackListener* target) : mTarget(target) {}

    // Each total counts the calls seen and its Off partner those that disagreed with the battle. A
    // test should look at both, since no mismatches among no calls proves nothing.
    int32_t moves = 0, movesOff = 0;
    int32_t towerTargets = 0, towerTargetsOff = 0;
    int32_t abilities = 0, abilitiesOff = 0;
    std::map<int32_t, double> hitPercents;  // unit uid -> the recorded percents, summed

    void onUnitMove(int32_t uid, const Vec2& position, const Vec2& destination, const int8_t* cells, int32_t length,
                    float speed) override
    {
        RecordingListener::onUnitMove(uid, position, destination, cells, length, speed);
        mTarget->onUnitMove(uid, position, destination, cells, length, speed);
        // The lookup comes after the target has acted, so it sees the state this move produced. A
        // unit that is missing or has no path counts as off, as does one more than 0.01 from the
        // recorded position: recorded x 10.0 passes at 10.005 and fails at 10.02.
        const UnitUpdateLogic* unit = UnitUpdateLogic::getUnitByUID(uid);
        ++moves;
        if (!unit || !unit->getPath() || (unit->getPath()->getPosition() - position).length() > 0.01f)
            ++movesOff;
    }
    void onTowerTarget(int32_t tower, int32_t target, bool isUnit) override
    {
        RecordingListener::onTowerTarget(tower, target, isUnit);
        mTarget->onTowerTarget(tower, target, isUnit);
        ++towerTargets;
        const towers_logic::TowerLogicBase* logic = towers_logic::TowerLogicBase::getTowerByBuildingUID(tower);
        if (!logic)
        {
            ++towerTargetsOff;
            return;
        }
        const towers_logic::Target& t = logic->getTarget();
        // The stream marks a dropped target with a special value in place of a uid. Then the tower
        // must no longer hold a target of the kind isUnit names; a target of the other kind is
        // accepted. Otherwise the held object of that kind must exist and carry the recorded uid.
        const bool cleared = target == towers_logic::TowerLogicBase::kStreamNoTarget;
        const bool matches = cleared ? !(isUnit ? t.holdsUnit() : t.holdsBuilding())
                                     : (isUnit ? t.getUnit() && t.getUnit()->getUID() == target
                                               : t.getBuilding() && t.getBuilding()->getBuildingUID() == target);
        if (!matches)
            ++towerTargetsOff;
    }
    // A defender the pads send records its ability before its spawn: its
    // times are checked once the spawn has made it.
    void onHeroAbility(int32_t uid, int32_t ability, float a, float b, float c) override
    {
        RecordingListener::onHeroAbility(uid, ability, a, b, c);
        mTarget->onHeroAbility(uid, ability, a, b, c);
        ++abilities;
        // The values are queued first and checked at once, so a hero already in battle is settled
        // within this call, while one not yet made stays queued. A later ability or defender spawn
        // tries the queue again; onSpawnHero does not.
        mPendingAbilities.push_back({uid, ability, a, b, c});
        checkAbilities();
    }
    void onDefenderSpawn(int32_t type) override
    {
        RecordingListener::onDefenderSpawn(type);
        mTarget->onDefenderSpawn(type);
        checkAbilities();
    }
    // Counts abilities whose hero was not found at any check so far. They are not part of
    // abilitiesOff, so a test has to look at this number as well.
    size_t abilitiesPending() const { return mPendingAbilities.size(); }
    void onHitUnit(int32_t uid, int32_t percent) override
    {
        RecordingListener::onHitUnit(uid, percent);
        // The first hit on a uid creates its entry at 0, so recorded percents of 10 and 25 add up
        // to 35. The sum is taken from the record alone, whether or not the unit exists in the
        // battle.
        hitPercents[uid] += percent;
        mTarget->onHitUnit(uid, percent);
    }

// Builds an override that records and forwards without a check. params and args carry their own
// brackets, so "op args" expands to a full call such as onHealEffect(uid). The RecordingListener::
// prefix makes that call non-virtual; without it the override would call itself forever.
#define QOR_TEE(op, params, args)                                                                                      \
    void op params override                                                                                            \
    {                                                                                                                  \
        RecordingListener::op args;                                                                                    \
        mTarget->op args;                                                                                              \
    }
    // A callback that needs a check or a sum is written out by hand above and must not be listed
    // here too, or it would be defined twice. One left out of both would still be recorded by the
    // base class but would never reach the target.
    QOR_TEE(onSpawnUnit, (int32_t g, int32_t x, int32_t y), (g, x, y))
    QOR_TEE(onSpawnReinforcement, (int32_t g, int32_t x, int32_t y), (g, x, y))
    QOR_TEE(onSpawnMercenary, (int32_t g, int32_t x, int32_t y), (g, x, y))
    QOR_TEE(onSpawnDailyUnit, (int32_t g, int32_t x, int32_t y), (g, x, y))
    QOR_TEE(onCloneUnit, (int32_t g, int32_t x, int32_t y), (g, x, y))
    QOR_TEE(onRespawnUnit, (int32_t uid), (uid))
    QOR_TEE(onAnabiosisUnit, (int32_t uid), (uid))
    QOR_TEE(onDurabilityUnit, (int32_t uid, bool v), (uid, v))
    QOR_TEE(onDurabilityTower, (int32_t uid, bool v), (uid, v))
    QOR_TEE(onAbsorbDamageTower, (int32_t uid), (uid))
    QOR_TEE(onAbsorbDamageUnit, (int32_t uid), (uid))
    QOR_TEE(onReactivityUnit, (int32_t uid, float v), (uid, v))
    QOR_TEE(onReversibilityUnit, (int32_t uid), (uid))
    QOR_TEE(onUnitAttack, (int32_t uid), (uid))
    QOR_TEE(onUnitTarget, (int32_t uid, int32_t kind, int32_t target), (uid, kind, target))
    QOR_TEE(onUnitTargetCrit, (int32_t uid), (uid))
    QOR_TEE(onTowerTargetCrit, (int32_t uid, int32_t v), (uid, v))
    QOR_TEE(onUnitStartBerserkEffect, (int32_t uid), (uid))
    QOR_TEE(onTowerStartBerserkEffect, (int32_t uid), (uid))
    QOR_TEE(onUnitStartQuantumEffect, (int32_t uid), (uid))
    QOR_TEE(onUnitReflectDamage, (int32_t uid, int32_t v), (uid, v))
    QOR_TEE(onTowerReflectDamage, (int32_t uid, int32_t v), (uid, v))
    QOR_TEE(onTowerStartQuantumEffect, (int32_t uid), (uid))
    QOR_TEE(onSetUnitShield, (int32_t uid, bool v), (uid, v))
    QOR_TEE(onRestoreHero, (int32_t type), (type))
    QOR_TEE(onSpawnHero, (int32_t type, int32_t x, int32_t y), (type, x, y))
    QOR_TEE(onHitHero, (int32_t uid, int32_t percent), (uid, percent))
    QOR_TEE(onHeroGoToHeroPad, (int32_t uid), (uid))
    QOR_TEE(onHealEffect, (int32_t uid), (uid))
    QOR_TEE(onHitBuilding, (int32_t uid, int32_t percent), (uid, percent))
    QOR_TEE(onTowerResetTarget, (int32_t tower), (tower))
    QOR_TEE(onBattleTimer, (float remaining), (remaining))
    QOR_TEE(onTechUse, (int32_t army, int32_t group, int32_t x, int32_t y), (army, group, x, y))
    QOR_TEE(onTechAction, (int32_t kind, int32_t uid, bool v), (kind, uid, v))
    QOR_TEE(onTechUpdateBuff, (int32_t kind, int32_t a, int32_t b, int32_t c), (kind, a, b, c))
    QOR_TEE(onTechFinish, (int32_t uid), (uid))
#undef QOR_TEE
    // The listener deletes itself here: it is not touched afterwards.
    void onFinish() override
    {
        // If stopOnFinish is set, the base call stops the player before the target hears of the
        // finish.
        RecordingListener::onFinish();
        // The pointer moves to a local and the member is cleared before the call, so a second
        // onFinish, even one raised from inside the target's own, finds null and forwards nothing.
        gameAPI::AttackListener* target = mTarget;
        mTarget = nullptr;
        if (target)
            target->onFinish();
    }

private:
    // One recorded ability waiting for its hero. The fields follow the argument order of
    // onHeroAbility, which the braced push_back there relies on.
    struct Ability
    {
        int32_t uid, type;
        float firstStart, duration, reload;
    };
    void checkAbilities()
    {
        // There is no step in the loop header: an entry without a hero advances i, while an erased
        // one lets its successor slide into the same index. With entries A, B, C and only B's hero
        // present, i goes 0, 1, 1, 2, and A and C remain in order.
        for (size_t i = 0; i < mPendingAbilities.size();)
        {
            const Ability& want = mPendingAbilities[i];
            const HeroUpdateLogic* hero = HeroUpdateLogic::getHeroByUID(want.uid);
            if (!hero)
            {
                ++i;
                continue;
            }
            const HeroAbility* made = hero->getAbility(want.type);
            // The times are compared for exact equality, without the tolerance used for positions.
            // An absent ability counts as off too.
            if (!made || made->getFirstStartCountdown() != want.firstStart || made->getDuration() != want.duration ||
                made->getReloadCountdown() != want.reload)
                ++abilitiesOff;
            // The entry goes whether it matched or not, so an ability adds at most one to
            // abilitiesOff. want refers into the vector and must not be used after this line.
            mPendingAbilities.erase(mPendingAbilities.begin() + std::ptrdiff_t(i));
        }
    }

    gameAPI::AttackListener* mTarget;
    std::vector<Ability> mPendingAbilities;
};

class ReplayBattleTest : public AttackScriptFixture
{
protected:
    static constexpr float kFirstFrame = 1.0f;
    // Uneven steps, so the battle is not tied to one frame rate. The six add up to 1 second, so
    // the kMaxFrames limit of 4000 allows about 666 seconds of play.
    static constexpr float kFrameTimes[] = {0.016f, 0.017f, 0.05f, 0.2f, 0.3f, 0.417f};
    static constexpr int32_t kMaxFrames = 4000;

    void SetUp() override
    {
        // The base fixture comes first and the path finder and map exist before the scripts load.
        // A failed ASSERT leaves SetUp at that line and the test body is skipped, but TearDown
        // still runs, so it has to cope with a partial setup.
        AttackScriptFixture::SetUp();
        PathFinder::create(map::kMapWidth, map::kMapHeight, false);
        map::init();
        ASSERT_TRUE(runFile("scripts/map/MapObject.lua"));
        ASSERT_TRUE(runFile("scripts/battle/Attack.lua"));
        ASSERT_TRUE(runFile("scripts/battle/Units.lua"));
        ASSERT_TRUE(runFile("scripts/battle/Towers.lua"));
        ASSERT_TRUE(runFile("scripts/battle/Heroes.lua"));
        ASSERT_TRUE(runFile("scripts/battle/Replay.lua"));
    }
    void TearDown() override
    {
        gameAPI::AttackListener::shutdown();
        // playAttack also shuts this down on its full path; the call here covers its early returns
        // and a test that enters a battle another way. A normal run therefore shuts it down twice.
        HeroSpawnUpdateLogic::shutdown();
        vary::clearQueue(game_queues::kLuaObjects);
        map::shutdown();
        PathFinder::destroy();
        // Undoes the fixed seed set by playAttack, so later tests do not inherit it.
        GameRandom::setSeedSetting(false, 0);
        AttackScriptFixture::TearDown();
    }

    // The next server's replays change the stream's byte at `index`.
    void changeReplayByte(int32_t index)
    {
        // mkstemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal. The descriptor is closed at once because the file is reopened by
        // name below; for index 12 it holds "replay_change_byte 12".
        char pattern[] = "/tmp/qor_replay_scenario_XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        mScenarioFile = pattern;
        std::ofstream(mScenarioFile) << "replay_change_byte " << index << "\n";
    }

    static int32_t placeOnMap(gameAPI::StarBase& base)
    {
        // Entries queued for the previous base's objects are dropped before new ones are made, as
        // the replay base is placed in the same process after the attack base.
        vary::clearQueue(game_queues::kLuaObjects);
        int32_t placed = 0;
        // Covers building types 0 to 36; a higher type would be left off the map until this bound
        // is raised. A type without a list is skipped, and the result counts only buildings that
        // got a map object.
        for (int32_t type = 0; type <= 36; ++type)
            if (const std::vector<gameAPI::Building*>* list = base.getBuildingsOfType(type))
                for (gameAPI::Building* building : *list)
                    placed += game::createBuildingMapObject(building) ? 1 : 0;
        return placed;
    }
    static void setBattleQueueSpeed(float speed)
    {
        // The two queues must change together. Both callers hold them at 0 while a battle is being
        // entered and return them to 1 before any frame is played.
        vary::setQueueSpeed(game_queues::kGameAPI, speed);
        vary::setQueueSpeed(game_queues::kAttackLog, speed);
    }
    void frame(float dt)
    {
        // Transfers are waited for before the update, and the test clock moves after it, so the
        // update still sees the time at which the previous frame ended.
        awaitTransfers();
        app::update(dt);
        mClock.advanceSeconds(dt);
    }
    template <class Done>
    void playFrames(Done done)
    {
        // The long first frame runs before done is asked, so at least one frame is played even if
        // done would hold at once. After it the times repeat by index: frame 5 takes 0.417 and
        // frame 6 is back at 0.016. Reaching the limit is not reported here, so the caller has to
        // check the outcome itself.
        frame(kFirstFrame);
        for (int32_t i = 0; i < kMaxFrames && !done(); ++i)
            frame(kFrameTimes[i % std::size(kFrameTimes)]);
    }

    // The scripted battle to its finish answer; its stream, or "".
    std::string playAttack()
    {
        gameAPI::AttackInfo::clearRememberedStarPort();
        // The seed is fixed before the search, so the opponent search and the battle both run
        // under it.
        GameRandom::setSeedSetting(true, 533);
        gameAPI::StarBase* base = searchAttack();
        // EXPECT with an explicit return is used because ASSERT needs a function that returns
        // void.
        EXPECT_NE(base, nullptr);
        if (!base)
            return "";
        placeOnMap(*base);
        HeroSpawnUpdateLogic::init();
        gameAPI::AttackInfo& info = base->getAttackInfo();
        setBattleQueueSpeed(0);
        const bool started = enterBattle(info);
        setBattleQueueSpeed(1);
        EXPECT_TRUE(started);
        if (!started)
            return "";
        playFrames([&] { return !info.inBattle(); });
        // The shots of the battle itself: the towers go on while the finish
        // answer is awaited.
        mAttackShots = towerShots();
        EXPECT_TRUE(pumpUntil([&] { return info.getStatus() == gameAPI::AttackInfo::sFinished; }));
        HeroSpawnUpdateLogic::shutdown();
        mMatchId = info.getMatchLog().getMatchId();
        const gameAPI::AttackLog& log = info.getAttackLog();
        // The length is passed explicitly because the stream is binary: a zero byte would
        // otherwise end the string early. The copy also keeps the bytes usable once the attack's
        // base is gone.
        return std::string(reinterpret_cast<const char*>(log.getData()), log.getDataSize());
    }

    // Each tower's shots so far, "uid:shots" by uid.
    static std::string towerShots()
    {
        // Sorted keys give the same order on each call, so the attack's text can be compared
        // directly with the replay's. A tower that has not fired counts as 0, as in "12:3 15:0".
        return eval("local t = {} for _, uid in ipairs(sortedKeys(Towers.byUID)) do "
                    "t[#t + 1] = uid .. ':' .. (Towers.byUID[uid].shots or 0) end return table.concat(t, ' ')");
    }

    // The replay base of the attack's match, on the map; null after a failure.
    gameAPI::StarBase* loadReplay()
    {
        // A refused request returns at once without pumping. The wait needs both a base and no
        // request in progress, so a base left from before is not taken while the new one is
        // loading.
        if (!gameAPI::profile::requestStarBaseForReplay(mMatchId.c_str(), false, false) ||
            !pumpUntil([] { return gameAPI::profile::getStarBase() && !gameAPI::profile::isStarBaseRequesting(); }))
            return nullptr;
        gameAPI::StarBase* base = gameAPI::profile::getStarBase();
        if (base->getMode() != gameAPI::StarBase::modeReplay)
            return nullptr;
        // The event handler is set before start, so events raised while starting already reach the
        // scripts. The buildings are placed last, on the started base.
        base->setEventHandler(GameAPIEventHandler::createFromScripts());
        base->start();
        placeOnMap(*base);
        return base;
    }

    // The scripts' scene-ready step sets the listener up and starts the
    // battle; the tee goes between the stream and the listener.
    bool startReplay(gameAPI::StarBase& base, TeeListener*& tee)
    {
        setBattleQueueSpeed(0);
        eval("Replay.onSceneReady()");
        setBattleQueueSpeed(1);
        gameAPI::AttackListener* listener = gameAPI::AttackListener::get();
        gameAPI::AttackLog& log = base.getAttackInfo().getAttackLog();
        // Proves that the scripts installed their listener on this very log and entered the
        // battle. On failure tee is left as it was and the log keeps its listener.
        if (!listener || log.getListener() != listener || !base.getAttackInfo().inBattle())
            return false;
        mTee = std::make_unique<TeeListener>(listener);
        // The log gets a plain pointer while the fixture keeps ownership, so mTee has to outlive
        // the playing. No frame runs between the scene-ready step and this swap, so the tee is in
        // place before the first one.
        log.setListener(mTee.get());
        tee = mTee.get();
        return true;
    }

    // Filled by playAttack after the finish answer and read by loadReplay.
    std::string mMatchId;
    std::string mAttackShots;
    std::unique_ptr<TeeListener> mTee;
};
}  // namespace qor_test
