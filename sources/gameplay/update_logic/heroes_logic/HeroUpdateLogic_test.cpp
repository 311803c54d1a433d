// Hero logics: waiting for the battle and losing the abilities at its end,
// the two lists, EMP and hacking with their countdowns, the abilities'
// timers, limits, record and effects, the wall portal of a defender, the
// moving layer, and what a replay changes.
#include "gameplay/update_logic/heroes_logic/HeroUpdateLogic.h"

#include "gameAPI/logic/attack/testing/RecordingListener.h"
#include "gameplay/pathfinder/Grid.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/heroes_logic/HeroLogicFixture.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Texture.h"

#include <algorithm>
#include <functional>
#include <string>

namespace
{
using namespace qor_test;
using gameAPI::AttackInfo;
using gameAPI::Hero;

// The script answers 300 as the maximum health, so the shares checked below come out round: 20 %
// gives a heal of 60 and 50 % gives a shield of 150.
const char* const kHealthy = "{getMaxHealth = 300, heal = true}";

// The ability's active flag after each of `ticks` ticks of `dt`, as a row of
// '#' (active) and '.'; `interruptAt` (1-based tick) interrupts before that tick's update.
std::string activity(HeroAbility& ability, int32_t ticks, float dt, int32_t interruptAt = 0)
{
    std::string row;
    for (int32_t t = 1; t <= ticks; ++t)
    {
        // Ticks count from 1, so the default of 0 never matches and the ability runs undisturbed.
        if (t == interruptAt)
            ability.interrupt();
        // The value update() returns is taken as the flag of that same tick, so a start shows in
        // the step that uses up the countdown: a first start of 5 with a step of 1 gives four dots
        // and then '#'.
        row += ability.update(dt, 1.0f) ? '#' : '.';
    }
    return row;
}

class HeroUpdateLogicTest : public HeroLogicTest
{
};

// Goes through a hero's whole battle in order: preview, battle, finishing, destruction. Each stage
// builds on the one before, so the checks can't be moved around freely.
TEST_F(HeroUpdateLogicTest, AHeroWaitsForTheBattleStandsInBothListsAndLosesItsAbilitiesAtTheEnd)
{
    gameAPI::StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    ASSERT_TRUE(info.startPreview());
    UnitPath* walk = path(Vec2(10, 10));
    // The walk already has a goal, so a position that stays put shows that the hero is waiting and
    // not merely that it has nowhere to go.
    ASSERT_TRUE(walk->goTo(Vec2(20, 10), nullptr, false));
    HeroUpdateLogic* h = hero("h", Vec2(10, 10), kHealthy, walk);
    ASSERT_TRUE(h->addAbility(Hero::healing, 1));
    EXPECT_TRUE(h->isWaitingForBattle());
    for (int i = 0; i < 3; ++i)
        h->update(1.0f);
    // Only the view: the path stands and the first start has not come nearer.
    EXPECT_EQ(walk->getPosition(), Vec2(10, 10));
    EXPECT_EQ(h->getAbility(Hero::healing)->getRemainingFirstStart(), kHealingNumbers.firstStart);

    ASSERT_TRUE(toBattle(info));
    EXPECT_FALSE(h->isWaitingForBattle());
    // Empties the record of script calls, so that the search below sees only what the battle
    // updates cause.
    takeCalls();
    h->update(1.0f);
    h->update(0.5f);
    EXPECT_NE(walk->getPosition(), Vec2(10, 10));
    // The call names ability type 2 and its radius of 10 cells. Its first start is 1 s away, so
    // the first of the two updates is enough to reach it.
    EXPECT_NE(takeCalls().find("h:onStartAbility 2 10 2"), std::string::npos);

    // Found through both lists.
    ASSERT_EQ(HeroUpdateLogic::getHeroesCount(), 1);
    EXPECT_EQ(HeroUpdateLogic::getHero(0), h);
    EXPECT_EQ(HeroUpdateLogic::getHeroByUID(h->getUID()), h);
    EXPECT_EQ(UnitUpdateLogic::getUnitByUID(h->getUID()), h);
    // One hero is listed, so index 1 is the first one past the end; it is refused with null and
    // reported.
    EXPECT_EQ(HeroUpdateLogic::getHero(1), nullptr);
    EXPECT_EQ(lastAssert(), "index >= 0 && index < msHeroes.size()");

    // The change of status alone takes the abilities away: no update runs in between, and the hero
    // itself still exists.
    ASSERT_TRUE(info.setStatus(AttackInfo::sFinishing));
    EXPECT_EQ(h->getNumAbilities(), 0u);
    mHeroes.clear();
    EXPECT_EQ(HeroUpdateLogic::getHeroesCount(), 0);
    EXPECT_EQ(UnitUpdateLogic::getCount(), 0);
}

TEST_F(HeroUpdateLogicTest, AbilityTimersFollowTheirCountdowns)
{
    ASSERT_NE(battleBase(), nullptr);
    // The abilities below are made apart from this hero and never added to it, so nothing but
    // activity() moves their timers.
    HeroUpdateLogic* h = hero("h", Vec2(10, 10), kHealthy);
    struct Row
    {
        const char* name;
        // The reload stands before the duration here, while setTimes() takes the duration before
        // the reload; the call below swaps them by name.
        float first, reload, duration;
        float dt;
        int32_t ticks;
        int32_t interruptAt;
        const char* expected;
    };
    // In the first row the second start comes 11 s after the first, less than duration plus reload
    // (16 s), so the reload already runs while the ability is active. In the second row the reload
    // of 12 counts from tick 7 itself, which puts the next start at tick 18. In the third row the
    // start due at tick 4 moves to tick 7. In the last row 0.05 s is passed in tick 2, and 0.08 s
    // needs three steps of 1/30 s.
    const Row rows[] = {
        // Starts in the tick at 5 s, ends in the one at 9 s, again at 16 s.
        {"first start, end and reload", 5, 12, 4, 1.0f, 20, 0, "....####.......####."},
        // An interrupt while active ends it; the next start is a full reload later.
        {"interrupt while active", 5, 12, 4, 1.0f, 20, 7, "....##...........###"},
        // An interrupt while reloading starts the reload again.
        {"interrupt while reloading", 1, 4, 1, 1.0f, 10, 4, "#.....#..#"},
        {"sub-steps of the scene clock", 0.05f, 0.2f, 0.08f, 1.0f / 30.0f, 12, 0, ".###....###."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::unique_ptr<HeroAbility> ability = HeroAbility::create(Hero::criticalDamage, h);
        ASSERT_TRUE(ability);
        ability->setTimes(row.first, row.duration, row.reload);
        EXPECT_EQ(activity(*ability, row.ticks, row.dt, row.interruptAt), row.expected);
    }
    // Unknown kinds make no ability.
    for (int32_t bad : {-1, 3})
    {
        // The kinds run from 0 to 2, so these two values lie just outside at either end.
        EXPECT_EQ(HeroAbility::create(bad, h), nullptr);
        EXPECT_EQ(lastAssert(), "0");
    }
}

TEST_F(HeroUpdateLogicTest, AHeroTakesOneAbilityPerTypeAndTheAttackRecordsEachWithItsTimes)
{
    gameAPI::StarBase* base = battleBase();
    ASSERT_NE(base, nullptr);
    HeroUpdateLogic* h = hero("h", Vec2(10, 10), kHealthy);
    EXPECT_TRUE(h->addAbility(Hero::fullShield, 1));
    // A second ability of a type is refused even at another level; it doesn't replace the first
    // one.
    EXPECT_FALSE(h->addAbility(Hero::fullShield, 2));
    for (int32_t bad : {-1, 3})
    {
        EXPECT_FALSE(h->addAbility(bad, 1));
        // The reported text names only the upper bound, yet -1 trips it as well, so the count goes
        // from 1 to 2 over the two rounds.
        EXPECT_EQ(mAsserts.countExpression("type < gameAPI::Hero::numAbilityTypes"), bad == -1 ? 1 : 2);
    }
    EXPECT_TRUE(h->addAbility(Hero::criticalDamage, 1));
    EXPECT_TRUE(h->addAbility(Hero::healing, 1));
    // The hero is full by now, and that is what gets reported, although the type is a duplicate
    // too.
    EXPECT_FALSE(h->addAbility(Hero::healing, 1));
    EXPECT_EQ(lastAssert(), "mAbilities.canAdd()");
    EXPECT_EQ(h->getNumAbilities(), 3u);
    const HeroAbility* shield = h->getAbility(Hero::fullShield);
    ASSERT_NE(shield, nullptr);
    EXPECT_EQ(shield->getFirstStartCountdown(), kShieldNumbers.firstStart);
    EXPECT_EQ(shield->getReloadCountdown(), kShieldNumbers.reload);
    EXPECT_EQ(shield->getDuration(), kShieldNumbers.duration);
    // The reload timer holds the full reload before the first start, and doesn't begin at zero.
    EXPECT_EQ(shield->getReloadTimer(), kShieldNumbers.reload);

    // The record plays back each ability: first start, duration, reload.
    AttackInfo& info = base->getAttackInfo();
    ASSERT_TRUE(info.finishBattle("done"));
    // The log is read only once the attack is finished, as the finish takes some pumping to
    // complete.
    ASSERT_TRUE(pumpUntil([&] { return info.getStatus() == AttackInfo::sFinished; }));
    gameAPI::AttackLog player;
    RecordingListener listener;
    ASSERT_TRUE(player.initPlayer(info.getAttackLog().getData(), info.getAttackLog().getDataSize()));
    player.setListener(&listener);
    ASSERT_TRUE(player.startPlaying(90));
    // At most 50 steps of 0.1 s, or 5 s of playing, so a record that doesn't come to its end fails
    // the comparison and can't hang the test.
    for (int32_t i = 0; i < 50 && player.getStatus() == gameAPI::AttackLog::sPlaying; ++i)
        player.update(0.1f);
    // Keeps the hero ability calls and cuts each one after its first comma. What stays is type,
    // first start, duration and reload, so \"0,5,4,12)\" is the full shield starting at 5 s for 4
    // s with a reload of 12 s.
    std::vector<std::string> abilities;
    for (const std::string& call : listener.calls)
        if (call.rfind("onHeroAbility(", 0) == 0)
            abilities.push_back(call.substr(call.find(',') + 1));
    EXPECT_EQ(abilities, (std::vector<std::string>{"0,5,4,12)", "1,2,1,6)", "2,1,2,5)"}));
}

TEST_F(HeroUpdateLogicTest, EachKindStartsItsEffectScaledByTheHackingPerformance)
{
    ASSERT_NE(battleBase(), nullptr);
    for (float performance : {1.0f, 0.5f})
    {
        SCOPED_TRACE(performance);
        // Fresh heroes for the second round, so that no buff or timer of the first one carries
        // over.
        mHeroes.clear();
        HeroUpdateLogic* tank = hero("tank", Vec2(10, 10), kHealthy);
        HeroUpdateLogic* killer = hero("killer", Vec2(40, 40), kHealthy);
        ASSERT_TRUE(tank->addAbility(Hero::fullShield, 1));
        ASSERT_TRUE(killer->addAbility(Hero::criticalDamage, 1));
        // Full performance is tested on heroes that are not hacked at all; only the half
        // performance needs the effect. Its 100 s outlast the five ticks, so the value can't fall
        // back to 1 on the way.
        if (performance < 1.0f)
        {
            tank->applyHacking(100.0f, performance);
            killer->applyHacking(100.0f, performance);
        }
        takeCalls();
        // The critical damage starts in the second tick and the shield in the fifth. The loop
        // stops right there, so the shield's buff still has its whole time left when it is read.
        for (int i = 0; i < 5; ++i)
        {
            tank->update(1.0f);
            killer->update(1.0f);
        }
        // 50 % of 300 as the ability's absorbing buff, for its duration.
        const UnitBuff& buff = tank->getBuff(BuffType::kineticArmorHeroAbility);
        EXPECT_TRUE(buff.isActive());
        // Hacking scales the strength and not the time: at 0.5 the buff absorbs 75 instead of 150,
        // but still lasts 4 s.
        EXPECT_FLOAT_EQ(buff.value, 150.0f * performance);
        EXPECT_FLOAT_EQ(buff.time, 4.0f);
        const std::string calls = takeCalls();
        // Only the middle number follows the performance, 3 at full and 1.5 at half; the last one
        // is 4 in both rounds.
        EXPECT_NE(calls.find("killer:onStartAbility 1 " + std::string(performance < 1 ? "1.5" : "3") + " 4"),
                  std::string::npos)
            << calls;
        EXPECT_NE(calls.find("tank:onAddBuff 6"), std::string::npos) << calls;
    }
    // The buff kinds stop at 6.
    EXPECT_FALSE(mHeroes.front()->addBuffForce(7, 10, 1));
}

TEST_F(HeroUpdateLogicTest, HealingReachesFriendsInItsRadiusAndADefendersBuildings)
{
    ASSERT_NE(battleBase(), nullptr);
    struct Row
    {
        const char* name;
        bool healerIsAttacker;
        const char* expected;  // the heal calls, in order
    };
    // Radius 50 in the config is 10 cells; 20 % of 300 is 60.
    const Row rows[] = {
        {"an attacking healer heals friendly units and heroes, no buildings", true,
         "near:heal 60|near:onHealEffect|friend:heal 60|friend:onHealEffect|friend:heal 60|friend:onHealEffect"},
        {"a defending healer also heals the buildings in its radius", false,
         "near:heal 60|near:onHealEffect|friend:heal 60|friend:onHealEffect|friend:heal 60|friend:onHealEffect|"
         "pad:receiveDamage -20|pad:onHealEffect"},
    };
    mPositions.emplace_back();
    mPositions.back().setSize(2);
    // The pad's centre is about 2.8 cells from the healer at (10, 10), well inside the radius, so
    // only the healer's side decides whether it is mended.
    mPositions.back().setPosFromCenter(Vec2(12, 12));
    std::unique_ptr<BuildingUpdateLogic> pad = BuildingUpdateLogic::create(&mPositions.back());
    pad->setLuaObj(scriptObject("pad", "{receiveDamage = true}"));
    pad->setBuildingUID(kEnemyStorage2);
    ASSERT_NE(pad->getBuilding(), nullptr);
    // The pad's maximum health comes from its building and not from the script above, so the
    // expected amount has to be worked out from it at run time.
    const double maxHealth = pad->getBuilding()->getMaxHealth();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        mUnits.clear();
        mHeroes.clear();
        HeroUpdateLogic* healer = hero("healer", Vec2(10, 10), kHealthy);
        healer->setIsEnemy(row.healerIsAttacker);
        // Of the four units only this one qualifies: it is 5 cells away. The next is 11 cells away
        // and so beyond the radius of 10, the third is near but on the other side, and the last is
        // near but dead.
        unit("near", Vec2(15, 10), kHealthy)->setIsEnemy(row.healerIsAttacker);
        unit("far", Vec2(21, 10), kHealthy)->setIsEnemy(row.healerIsAttacker);
        unit("other side", Vec2(11, 10), kHealthy)->setIsEnemy(!row.healerIsAttacker);
        UnitUpdateLogic* dead = unit("dead", Vec2(11, 11), kHealthy);
        dead->setIsEnemy(row.healerIsAttacker);
        dead->setState(UnitUpdateLogic::stateDead);
        // A hero is healed from both lists.
        hero("friend", Vec2(10, 12), kHealthy)->setIsEnemy(row.healerIsAttacker);
        ASSERT_TRUE(healer->addAbility(Hero::healing, 1));
        const auto* healing = static_cast<const HealingAbility*>(healer->getAbility(Hero::healing));
        EXPECT_FLOAT_EQ(healing->getRadius(), 10.0f);
        takeCalls();
        // One step of 1 s uses up the healing's first start, so this single update gives exactly
        // one round of heals.
        healer->update(1.0f);
        std::string calls = takeCalls();
        std::string heals;
        size_t at = 0;
        while (at < calls.size())
        {
            // Splits the calls at '|'. The last call has no separator behind it, so the end is
            // clamped to the size; the step past it then ends the loop.
            const size_t end = std::min(calls.find('|', at), calls.size());
            const std::string call = calls.substr(at, end - at);
            // The filter would let a heal of the healer itself through, so the exact comparison
            // below also shows that it doesn't heal itself. Its start call has no \":heal\" in it
            // and is checked separately.
            if (call.find(":heal") != std::string::npos || call.find("onHealEffect") != std::string::npos ||
                call.find("pad:receiveDamage") != std::string::npos)
                heals += (heals.empty() ? "" : "|") + call;
            at = end + 1;
        }
        std::string expected = row.expected;
        const std::string padHeal = "pad:receiveDamage -20";
        // The -20 in the table only marks the place and is replaced by 20 % of the pad's real
        // maximum health. The attacker's row has no such entry and stays as it is.
        if (const size_t p = expected.find(padHeal); p != std::string::npos)
        {
            char amount[32];
            std::snprintf(amount, sizeof amount, "%g", 0.2 * maxHealth);
            expected.replace(p, padHeal.size(), std::string("pad:receiveDamage -") + amount);
        }
        EXPECT_EQ(heals, expected);
        EXPECT_NE(calls.find("healer:onStartAbility 2 10 2"), std::string::npos);
    }
}

TEST_F(HeroUpdateLogicTest, EmpAndHackingHoldTheHeroForTheirTimeAndInterruptItsAbilities)
{
    ASSERT_NE(battleBase(), nullptr);
    UnitPath* walk = path(Vec2(10, 10));
    ASSERT_TRUE(walk->goTo(Vec2(40, 10), nullptr, false));
    HeroUpdateLogic* h = hero("h", Vec2(10, 10), kHealthy, walk);
    ASSERT_TRUE(h->addAbility(Hero::criticalDamage, 1));
    h->update(1.0f);
    h->update(1.0f);
    // Two ticks of 1 s reach the first start of 2 s; the ability must be running for the interrupt
    // below to have something to end.
    ASSERT_TRUE(h->getAbility(Hero::criticalDamage)->isActive());
    takeCalls();
    h->applyEmp(5.0f);
    EXPECT_FALSE(h->getAbility(Hero::criticalDamage)->isActive());
    // The second block comes while the first still runs. The script hears true this time, and the
    // time is not added up: the block ends after 5 s and not after 10.
    h->applyEmp(5.0f);
    const Vec2 screen = mPositions.back().getCenterPositionInPoints();
    char at[64];
    std::snprintf(at, sizeof at, "%g,%g", screen.x, screen.y);
    EXPECT_EQ(takeCalls(), std::string("h:addEmpBlock ") + at + " false|h:addEmpBlock " + at + " true");
    // Five ticks of nothing; the fifth tells the script; the sixth moves.
    const Vec2 held = walk->getPosition();
    // Read after the interrupt, to show that the reload stands still during the block and goes on
    // only afterwards.
    const float reload = h->getAbility(Hero::criticalDamage)->getReloadTimer();
    for (int tick = 1; tick <= 5; ++tick)
    {
        h->update(1.0f);
        EXPECT_EQ(walk->getPosition(), held) << tick;
        // The script must be told in the fifth tick and in no other, though the hero still doesn't
        // move in that tick.
        EXPECT_EQ(takeCalls().find("removeEmpBlock") != std::string::npos, tick == 5) << tick;
    }
    EXPECT_EQ(h->getAbility(Hero::criticalDamage)->getReloadTimer(), reload);
    h->update(1.0f);
    EXPECT_NE(walk->getPosition(), held);
    EXPECT_LT(h->getAbility(Hero::criticalDamage)->getReloadTimer(), reload);

    // Hacking: the abilities run at its performance, then 1.0 again.
    h->applyHacking(2.0f, 0.5f);
    EXPECT_TRUE(h->isHacked());
    EXPECT_FLOAT_EQ(h->getHackingPerformance(), 0.5f);
    takeCalls();
    // The first tick leaves 1 s of the 2 s of hacking, so the script must not hear of an end yet.
    h->update(1.0f);
    EXPECT_EQ(takeCalls().find("removeHacking"), std::string::npos);
    h->update(1.0f);
    EXPECT_NE(takeCalls().find("h:removeHacking"), std::string::npos);
    EXPECT_FALSE(h->isHacked());
    EXPECT_FLOAT_EQ(h->getHackingPerformance(), 1.0f);

    // Rising ends both at once.
    h->applyEmp(10.0f);
    // Both effects get 10 s and no update follows, so their end can only come from the change of
    // state.
    h->applyHacking(10.0f, 0.3f);
    takeCalls();
    h->setState(UnitUpdateLogic::stateRising);
    EXPECT_EQ(takeCalls(), "h:removeEmpBlock|h:removeHacking");
    EXPECT_FALSE(h->isEmpBlocked());
    EXPECT_FLOAT_EQ(h->getHackingPerformance(), 1.0f);
}

TEST_F(HeroUpdateLogicTest, ADefenderCallsTheWallPortalOnceOnEnteringAndOnceOnLeavingAWall)
{
    ASSERT_NE(battleBase(), nullptr);
    Grid* grid = PathFinder::getGrid();
    ASSERT_NE(grid, nullptr);
    // The weight of 50 makes cells 12 and 13 of this row count as wall; the cells around them stay
    // open.
    grid->setWeight(12, 10, 50.0f);
    grid->setWeight(13, 10, 50.0f);
    for (int32_t walker : {int32_t(PathFinder::kHeroDefencer), int32_t(PathFinder::kDefaulWalker)})
    {
        SCOPED_TRACE(walker);
        UnitPath* walk = path(Vec2(10, 10), walker);
        HeroUpdateLogic* h = hero("d", Vec2(10, 10), kHealthy, walk);
        takeCalls();
        std::string flags;
        // Steps over the wall cell by cell. Going from 12 to 13 stays on the wall and must not
        // call the portal again.
        for (float x : {11.0f, 12.0f, 13.0f, 14.0f, 15.0f})
        {
            walk->setPosition(Vec2(x, 10.0f));
            h->onMoved();
            flags += h->isOnWall() ? '#' : '.';
        }
        // The flag follows the wall for both kinds of walker; only the script calls depend on the
        // hero defender's walker.
        EXPECT_EQ(flags, ".##..");
        EXPECT_EQ(takeCalls(),
                  walker == PathFinder::kHeroDefencer ? "d:onSpawnWallPortalFX|d:onFinishWallPortalFX" : "");
    }
}

TEST_F(HeroUpdateLogicTest, AMovingHeroDrawsItsSpritesOnTheMovingLayer)
{
    ASSERT_NE(battleBase(), nullptr);
    HeroUpdateLogic* h = hero("h", Vec2(10, 10), kHealthy);
    Texture* texture = Texture::create(Texture::fmt8888, 8, 8, 0xffffffffu, nullptr);
    ASSERT_NE(texture, nullptr);
    Material* material = Material::create(texture, "hero_test", nullptr);
    texture->release();
    ASSERT_NE(material, nullptr);
    Sprite* loose = Sprite::create(material, 0);
    Sprite* kept = Sprite::create(material, 0);

    ASSERT_TRUE(loose && kept);
    kept->setLayer(77);
    ASSERT_TRUE(h->addSpriteToUpdateList(loose, Vec2(), 3, false, false));
    // The same offset of 3 for both sprites, but this one is added with the fourth argument true
    // and so keeps the layer 77 it was given.
    ASSERT_TRUE(h->addSpriteToUpdateList(kept, Vec2(), 3, true, false));
    const int32_t z = mPositions.back().getZ();
    h->update(0.1f);
    EXPECT_EQ(loose->getLayer(), z + 3);
    // Setting the layer changes nothing by itself; it takes effect once the hero is marked as
    // moving and is updated.
    h->setMovingZ(9000);
    h->setMoving(true);
    h->update(0.1f);
    EXPECT_EQ(loose->getLayer(), 9000);
    EXPECT_EQ(kept->getLayer(), 77);
    h->setMoving(false);
    h->update(0.1f);
    EXPECT_EQ(loose->getLayer(), z + 3);
    // The hero goes before the sprites, because they are still in its update list.
    mHeroes.clear();
    loose->destroy();
    kept->destroy();
}
// ---- Replays: the record drives the abilities, EMP and hacking.

TEST_F(HeroUpdateLogicTest, InAReplayTheRecordDrivesTheAbilitiesAndTheEffects)
{
    gameAPI::StarBase* attackBase = battleBase();
    ASSERT_NE(attackBase, nullptr);
    AttackInfo& recorded = attackBase->getAttackInfo();
    ASSERT_TRUE(recorded.finishBattle("done"));
    ASSERT_TRUE(pumpUntil([&] { return recorded.getStatus() == AttackInfo::sFinished; }));
    // The string takes a copy of the finished log before the base is loaded again in replay mode.
    mProfile.mutable_replay_mode_data()->set_replay_data(std::string(
        reinterpret_cast<const char*>(recorded.getAttackLog().getData()), recorded.getAttackLog().getDataSize()));
    gameAPI::StarBase* base = load(game_logic::profile_data::MODE_REPLAY);
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    ASSERT_TRUE(info.startPreview() && info.goToBattle());
    // The replay enters the battle only after the loading-ended event and some pumping; a hero
    // made before that would still be waiting.
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return info.inBattle(); }));

    HeroUpdateLogic* h = hero("h", Vec2(10, 10), kHealthy);
    ASSERT_TRUE(h->isReplay());
    ASSERT_FALSE(h->isWaitingForBattle());
    // The replay makes the ability first, at level -1, then gives its times.
    ASSERT_TRUE(h->addAbility(Hero::healing, -1));
    // Giving the times also resets the running timers, as the remaining values below show. Without
    // an ability of the type there is nothing to set, and the next call says so.
    EXPECT_TRUE(h->setAbilityTimes(Hero::healing, 0.5f, 3.0f, 7.0f));
    EXPECT_FALSE(h->setAbilityTimes(Hero::fullShield, 1, 1, 1));
    const HeroAbility* healing = h->getAbility(Hero::healing);
    EXPECT_EQ(healing->getFirstStartCountdown(), 0.5f);
    EXPECT_EQ(healing->getRemainingFirstStart(), 0.5f);
    EXPECT_EQ(healing->getDuration(), 3.0f);
    EXPECT_EQ(healing->getRemainingActiveTime(), 3.0f);
    EXPECT_EQ(healing->getReloadCountdown(), 7.0f);
    EXPECT_EQ(healing->getReloadTimer(), 7.0f);
    // No ability ticks and no EMP countdown in a replay.
    h->setEmpBlocked(true);
    h->setHacked(true);
    // Switching an effect on sets the long replay time, and the updates below leave it as it is.
    // The performance stays at 1.
    EXPECT_FLOAT_EQ(h->getEmpBlockTime(), HeroUpdateLogic::kReplayEffectTime);
    EXPECT_FLOAT_EQ(h->getHackingTime(), HeroUpdateLogic::kReplayEffectTime);
    EXPECT_FLOAT_EQ(h->getHackingPerformance(), 1.0f);
    takeCalls();
    for (int i = 0; i < 3; ++i)
        h->update(1.0f);
    EXPECT_FLOAT_EQ(h->getEmpBlockTime(), HeroUpdateLogic::kReplayEffectTime);
    EXPECT_EQ(healing->getRemainingFirstStart(), 0.5f);
    EXPECT_EQ(takeCalls().find("onStartAbility"), std::string::npos);
    h->setEmpBlocked(false);
    h->setHacked(false);
    EXPECT_FALSE(h->isEmpBlocked() || h->isHacked());
    EXPECT_EQ(takeCalls(), "h:removeEmpBlock|h:removeHacking");
    h->goToHeroPad();
    EXPECT_EQ(takeCalls(), "h:replay_goToHeroPad");

    // A replayed heal only tells the healer's script: no target is asked.
    unit("near", Vec2(11, 10), kHealthy);
    std::unique_ptr<HeroAbility> heal = HeroAbility::create(Hero::healing, h);
    ASSERT_TRUE(heal->setup(1));
    // With a first start of 0 the ability starts in its first step, however short.
    heal->setTimes(0.0f, 2.0f, 5.0f);
    EXPECT_TRUE(heal->update(0.1f, 1.0f));
    EXPECT_EQ(takeCalls(), "h:onStartAbility 2 10 2");
}

// The units' hero search weighs the heroes alone, in their order: the
// nearest enemy hero within range that passes the target type, the earlier
// one on a tie, whatever units stand nearer.
TEST_F(HeroUpdateLogicTest, TheNearestEnemyHeroInRangeIsFoundAmongTheHeroesInTheirOrder)
{
    auto nameOf = [](int32_t ref) -> std::string {
        // A negative reference stands for no hero found.
        if (ref < 0)
            return "-";
        lua_State* L = luaZyr::getState();
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_getfield(L, -1, "name");
        // The name is copied before the pop, since Lua may collect the string once it has left the
        // stack. The pop takes both the field and the table, which leaves the stack as it was.
        std::string name = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 2);
        return name;
    };
    struct Case
    {
        const char* name;
        float range;
        int32_t targetType;
        bool firstDead;
        bool firstHacked;
        const char* found;
    };
    // First and second both stand 3 cells from the attacker and the flyer 4 cells, so a range of 5
    // takes in all three while 2.9 just misses the nearest two.
    const Case cases[] = {
        {"a tie keeps the earlier hero", 5, UnitUpdateLogic::ttAll, false, false, "first"},
        {"a dead hero is passed over", 5, UnitUpdateLogic::ttAll, true, false, "second"},
        {"a hacked defender is no enemy", 5, UnitUpdateLogic::ttAll, false, true, "second"},
        {"beyond the range there is none", 2.9f, UnitUpdateLogic::ttAll, false, false, "-"},
        {"air only: the flyer farther away", 5, UnitUpdateLogic::ttAir, false, false, "flyer"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mUnits.clear();
        mHeroes.clear();
        UnitUpdateLogic* attacker = unit("attacker", Vec2(10, 10));
        // The attacker is on the enemy side, so the heroes left on the default side are the ones
        // it may find.
        attacker->setIsEnemy(true);
        attacker->setTargetType(c.targetType);
        // Plain units and a hero of the attacker's own side, all nearer.
        for (int32_t i = 0; i < 6; ++i)
            unit("unit" + std::to_string(i), Vec2(11, float(9 + i % 3)))->setIsEnemy(i % 2 == 0);
        hero("own", Vec2(10, 11))->setIsEnemy(true);
        HeroUpdateLogic* first = hero("first", Vec2(13, 10));
        hero("second", Vec2(10, 7));
        hero("flyer", Vec2(14, 10))->setIsFlying(true);
        if (c.firstDead)
            first->setState(UnitUpdateLogic::stateDead);
        if (c.firstHacked)
            first->setHackingTime(3);
        EXPECT_EQ(nameOf(attacker->findNearestHero(c.range)), c.found);
    }
}

}  // namespace
