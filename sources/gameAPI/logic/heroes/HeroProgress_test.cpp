// Level-ups, grades and repairs of heroes, run by the headquarters on the
// virtual clock.

#include "gameAPI/logic/heroes/HeroesFixture.h"

#include "gameAPI/logic/resources/resources.h"
#include "testing/LogCapture.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace qor_test;
using gameAPI::Hero;
using gameAPI::HeroLevelUpProcess;
using gameAPI::HeroRepairProcess;
using gameAPI::Process;
using gameAPI::StarBase;

using Args = std::vector<std::pair<std::string, std::string>>;

// Base for the level-up tests: a headquarters and two heroes competing for its drone, with the
// titan stock chosen by the test.
class HeroLevelUpTest : public HeroesTest
{
protected:
    // Both heroes start at level 1 and grade 1 with a single copy, uid 0. The default 5000 titan
    // covers the next level with ease, and tests pass less to make the stock too small. The record
    // has to be complete before loadStarted, which loads the base from it.
    StarBase* loadTankAndKiller(int32_t titan = 5000)
    {
        game_logic::builds::Build* record = addHQ();
        record->mutable_resources(0)->set_count(uint32_t(titan));
        addHero(record, 0, 1, 1, {{0}});
        addHero(record, 1, 1, 1, {{0}});
        return loadStarted();
    }
};

TEST_F(HeroLevelUpTest, ALevelUpPaysRunsOnTheClockAndMarksTheNewLevel)
{
    StarBase* base = loadTankAndKiller();
    ASSERT_NE(base, nullptr);
    Hero* tank = heroes(base).getHeroByType(0);
    Hero* killer = heroes(base).getHeroByType(1);
    ASSERT_TRUE(tank->canLevelUp());
    ASSERT_TRUE(tank->startLevelUp());
    // Reading the journal also empties it, which is why the later check expects the completion
    // event alone.
    EXPECT_EQ(heroJournal(), "onHeroLevelUpStarted 0");
    EXPECT_EQ(base->getResource(resources::titan), 5000 - heroLevelCost(2));
    ASSERT_TRUE(tank->isLevelUpInProgress());
    EXPECT_EQ(hq(base)->getHeroLevelUpProcesses().size(), 1u);
    EXPECT_FLOAT_EQ(tank->getLevelUpTotalTime(), float(heroLevelSeconds(2)));
    // The drone is the link between the two heroes: it blocks the killer below and frees it again
    // when the tank is done.
    EXPECT_TRUE(tank->hasDrone());
    // The one drone works on it: the other hero waits.
    EXPECT_FALSE(killer->canLevelUp());
    // The tank is refused for another reason than the killer: its own level-up is already running.
    EXPECT_FALSE(tank->canLevelUp());

    // The actions are read at the end: waiting for the server's answer runs
    // frames, which would move the level-up on by a load-dependent time.
    run(float(heroLevelSeconds(2)) - 1);
    // One second before the end nothing may have changed; the next run of 2 seconds crosses the
    // end by one.
    EXPECT_EQ(tank->getLevel(), 1);
    run(2);
    EXPECT_EQ(tank->getLevel(), 2);
    EXPECT_FALSE(tank->isLevelUpInProgress());
    EXPECT_TRUE(tank->isNeedShowNewLevel());
    EXPECT_TRUE(hq(base)->getHeroLevelUpProcesses().empty());
    EXPECT_EQ(heroJournal(), "onHeroLevelUpComplete 0");
    EXPECT_TRUE(killer->canLevelUp());

    tank->newLevelShowed();
    // The second call finds the mark already cleared, so the list below holds a single clear
    // action.
    tank->newLevelShowed();
    EXPECT_FALSE(tank->isNeedShowNewLevel());
    const std::vector<PostedAction> sent = heroActions();
    ASSERT_EQ(names(sent), (std::vector<std::string>{"hero_research_start", "clear_show_new_hero_level"}));
    // Type 0 goes out as 1, because the protocol counts hero types from 1.
    EXPECT_EQ(sent[0].args, (Args{{"hero_type", "i:1"}}));
}

TEST_F(HeroLevelUpTest, LevelUpNeedsTheCostAFreeDroneAndRoomInTheGrade)
{
    // One unit below the cost, 200 of 201, so the stock is what refuses the level-up while the
    // drone is still free.
    StarBase* base = loadTankAndKiller(heroLevelCost(2) - 1);
    ASSERT_NE(base, nullptr);
    Hero* tank = heroes(base).getHeroByType(0);
    EXPECT_FALSE(tank->canLevelUp());
    // Declared before the refused start so that its failed check is counted; it also collects the
    // reports of setLevel further down.
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(tank->startLevelUp());
    EXPECT_EQ(asserts.countExpression("can"), 1);
    EXPECT_TRUE(heroActions().empty());
    // At the grade's top level (3 for grade 1) there is no next level.
    ASSERT_TRUE(tank->setLevel(3));
    EXPECT_FALSE(tank->isLevelUpAvailable());
    // Setting the same level returns false without a report, so just the levels 4 and 0 make up
    // the count of 2.
    EXPECT_FALSE(tank->setLevel(3));
    EXPECT_FALSE(tank->setLevel(4));
    EXPECT_FALSE(tank->setLevel(0));
    EXPECT_EQ(asserts.countExpression("!\"Invalid hero level!\""), 2);
}

TEST_F(HeroLevelUpTest, CancelTellsTheHeadquartersAtOnceAndRefundsThePercent)
{
    StarBase* base = loadTankAndKiller();
    ASSERT_NE(base, nullptr);
    Hero* tank = heroes(base).getHeroByType(0);
    ASSERT_TRUE(tank->startLevelUp());
    // Reading both here discards what the start produced, so the checks below see the cancel
    // alone.
    journal();
    heroActions();
    ASSERT_TRUE(tank->cancelLevelUp());
    // Checked without running any frames: the cancel has to reach the hero and the headquarters
    // within the call.
    EXPECT_FALSE(tank->isLevelUpInProgress());
    EXPECT_TRUE(hq(base)->getHeroLevelUpProcesses().empty());
    EXPECT_EQ(heroJournal(), "onHeroLevelUpCancel 0");
    // 50 percent of 201, in whole units: 100.
    EXPECT_EQ(base->getResource(resources::titan), 5000 - heroLevelCost(2) + heroLevelCost(2) * 50 / 100);
    const std::vector<PostedAction> sent = heroActions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "hero_research_cancel");
    // Runs past the original end to show that the cancelled process no longer raises the level.
    run(float(heroLevelSeconds(2)) + 5);
    EXPECT_EQ(tank->getLevel(), 1);
    EXPECT_TRUE(tank->canLevelUp());  // the drone is back

    zyr_test::AssertCapture asserts;
    // With nothing running the cancel is refused and reported, and the remaining time falls back
    // to -1 with a report of its own.
    EXPECT_FALSE(tank->cancelLevelUp());
    EXPECT_EQ(asserts.countExpression("isLevelUpInProgress()"), 1);
    EXPECT_FLOAT_EQ(tank->getLevelUpRemainedTime(), -1.0f);
    EXPECT_EQ(asserts.countExpression("mLevelUpProcess"), 1);
}

TEST_F(HeroLevelUpTest, FinishingForCrystalsPaysOnlyAfterTheProcessEnded)
{
    StarBase* base = loadTankAndKiller();
    ASSERT_NE(base, nullptr);
    Hero* tank = heroes(base).getHeroByType(0);
    ASSERT_TRUE(tank->startLevelUp());
    run(30);
    // Throws away the start action, leaving the finish as the single action expected later.
    heroActions();
    journal();
    ASSERT_TRUE(tank->canFinishLevelUp());
    const int32_t price = tank->getNumCrystalsForFinishLevelUp();
    // The price follows the time still left, so the 30 seconds already run are not paid for.
    EXPECT_EQ(price, resources::getCrystalsForTime(heroLevelSeconds(2) - 30));
    // Taken before the finish, as the price is compared with the difference it makes.
    const int32_t crystals = base->getCrystals();
    ASSERT_TRUE(tank->finishLevelUp());
    EXPECT_EQ(tank->getLevel(), 2);
    EXPECT_EQ(base->getCrystals(), crystals - price);
    EXPECT_NE(heroJournal().find("onHeroLevelUpComplete 0"), std::string::npos);
    EXPECT_EQ(names(heroActions()), (std::vector<std::string>{"hero_research_finish_now"}));
    // The level-up is over, so a second finish is refused before anything is paid or sent.
    EXPECT_FALSE(tank->finishLevelUp());
    EXPECT_TRUE(heroActions().empty());
}

TEST_F(HeroLevelUpTest, InstantLevelUpSpendsTheStockAndPricesTheRest)
{
    // 30 titan against a cost of 201: too little for a normal level-up, enough to show the split
    // between stock and crystals.
    StarBase* base = loadTankAndKiller(30);
    ASSERT_NE(base, nullptr);
    Hero* tank = heroes(base).getHeroByType(0);
    // The full time of the level plus the 171 titan that the stock does not cover.
    const int32_t expected = resources::getCrystalsForTime(heroLevelSeconds(2)) +
                             resources::getCrystalsForResources(resources::titan, heroLevelCost(2) - 30);
    EXPECT_EQ(tank->getNumCrystalsForLevelUpInstantly(), expected);
    ASSERT_TRUE(tank->canLevelUpInstantly());
    const int32_t crystals = base->getCrystals();
    ASSERT_TRUE(tank->levelUpInstantly());
    // The 30 units are used up first, and crystals pay for the remainder, so the stock ends at
    // exactly 0.
    EXPECT_EQ(base->getResource(resources::titan), 0);
    EXPECT_EQ(base->getCrystals(), crystals - expected);
    EXPECT_EQ(tank->getLevel(), 2);
    EXPECT_TRUE(tank->isNeedShowNewLevel());
    EXPECT_NE(heroJournal().find("onHeroLevelUpComplete 0"), std::string::npos);
    // No start action comes first: an instant level-up runs no process and sends this one action.
    EXPECT_EQ(names(heroActions()), (std::vector<std::string>{"hero_research_finish_instantly"}));
}

TEST_F(HeroLevelUpTest, GradesUseTheUnlimitedMaximumAndTheNextGradesCards)
{
    game_logic::builds::Build* record = addHQ();
    addHero(record, 0, 1, 1, {{0}});
    addHero(record, 1, 1, 2, {{0}});
    // The table is indexed by grade - 1, so entry 1 holds the cards for grade 2, exactly what the
    // tank needs. The killer is at grade 2 and gets one card less than grade 3 costs.
    addHeroCards(0, uint32_t(kGradeCards[1]));
    addHeroCards(1, uint32_t(kGradeCards[2]) - 1);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    Hero* tank = heroes(base).getHeroByType(0);
    Hero* killer = heroes(base).getHeroByType(1);
    // Grade 3 needs the space unlock, yet the hero's own test allows it.
    EXPECT_EQ(Hero::getMaxGrade(1, true), 2);
    // Availability goes by the grade and holds even though the cards are short; canUpgrade also
    // counts the cards.
    EXPECT_TRUE(killer->isUpgradeAvailable());
    EXPECT_FALSE(killer->canUpgrade());
    EXPECT_FALSE(killer->upgrade());
    ASSERT_TRUE(tank->canUpgrade());
    ASSERT_TRUE(tank->upgrade());
    EXPECT_EQ(tank->getGrade(), 2);
    // A higher grade makes room for more levels: the maximum goes from 3 at grade 1 to 5.
    EXPECT_EQ(tank->getMaxLevel(), 5);
    EXPECT_EQ(heroes(base).getHeroCardNum(0), 0);
    const std::vector<PostedAction> sent = heroActions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "hero_upgrade");
    EXPECT_EQ(sent[0].args, (Args{{"hero_type", "i:1"}}));
}

TEST_F(HeroesTest, TheHeadquartersRestoresRepairsInTheFutureAndLevelUps)
{
    game_logic::builds::Build* record = addHQ();
    addHero(record, 0, 1, 1, {{0}});
    // A copy is given as uid, damage, finish and start. Copy 0 ends in 600 seconds and copy 3 in
    // 300, while copy 5 ends right now and must not get a process.
    addHero(record, 1, 1, 1, {{0, 40, mNow + 600, mNow - 400}, {3, 20, mNow + 300, mNow}, {5, 30, mNow, mNow - 50}});
    auto* levelUp = record->add_research_hero_processes();
    levelUp->set_hero_type(game_logic::heroes::TANK);
    // 50 of 80 seconds have passed, which agrees with an end time 30 seconds ahead.
    levelUp->mutable_process_data()->set_passed_time(50);
    levelUp->mutable_process_data()->set_total_time(80);
    levelUp->mutable_process_data()->set_end_time(uint32_t(mNow + 30));
    levelUp->mutable_process_data()->set_drone_uid(kHeroPod);
    // A level-up of a hero the base lacks is dropped.
    auto* orphan = record->add_research_hero_processes();
    orphan->set_hero_type(game_logic::heroes::HEALER);
    orphan->mutable_process_data()->set_passed_time(0);
    orphan->mutable_process_data()->set_total_time(80);
    orphan->mutable_process_data()->set_end_time(uint32_t(mNow + 80));
    zyr_test::AssertCapture asserts;
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // The single report comes from the healer's level-up, for which the base has no hero.
    EXPECT_EQ(asserts.countExpression("hero"), 1);
    EXPECT_EQ(hq(base)->getHeroRepairProcesses().size(), 2u);
    Hero* far = heroes(base).getHeroByTypeAndCloneUID(1, 0);
    Hero* near = heroes(base).getHeroByTypeAndCloneUID(1, 3);
    Hero* ended = heroes(base).getHeroByTypeAndCloneUID(1, 5);
    EXPECT_FALSE(ended->isRepairInProgress());
    ASSERT_TRUE(far->isRepairInProgress());
    // Repair times are compared with a second of tolerance because they are measured against the
    // server's clock.
    EXPECT_NEAR(far->getRepairRemainedTime(), 600.0f, 1.0f);
    EXPECT_EQ(far->getRepairProcess()->getHeroUID(), 0);
    Hero* tank = heroes(base).getHeroByType(0);
    ASSERT_TRUE(tank->isLevelUpInProgress());
    EXPECT_FLOAT_EQ(tank->getLevelUpRemainedTime(), 30.0f);
    EXPECT_TRUE(tank->hasDrone());

    // One second past the tank's remaining 30.
    run(31);
    EXPECT_EQ(tank->getLevel(), 2);
    // 31 + 270 makes 301 seconds, just past the 300 of copy 3, with about 299 still left for copy
    // 0.
    run(270);
    EXPECT_FALSE(near->isRepairInProgress());
    EXPECT_EQ(near->getFinishRepairTimestamp(), 0);
    EXPECT_EQ(near->getRepairTotalTime(), 0);
    // The end of a repair clears its times but leaves the damage value standing.
    EXPECT_EQ(near->getReceiveDamage(), 20);
    EXPECT_TRUE(far->isRepairInProgress());
    // One string checks the order as well: the level-up ended at 30 seconds, the repair at 300.
    EXPECT_EQ(heroJournal(), "onHeroLevelUpComplete 0; onHeroRepairCallback 1");
    EXPECT_EQ(hq(base)->getHeroRepairProcesses().size(), 1u);
}

// The base's answer may take a while in real time; the frames wait for it
// without moving the virtual clock, and the loaded repairs count from the
// answer's time.
TEST_F(HeroesTest, ASlowBaseAnswerLeavesTheLoadedRepairTimesAsRecorded)
{
    game_logic::builds::Build* record = addHQ();
    // The second repair is just 5 seconds long, so a clock wrongly moved on by the wait would show
    // up clearly in it.
    addHero(record, 1, 1, 1, {{0, 40, mNow + 600, mNow - 400}, {3, 20, mNow + 5, mNow}});
    // Sleeps in real time on the server side and then answers with mNow, so the wait itself must
    // not count as repair time.
    mServer.setHandler(kEnter, [this](const Call&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return Reply::success(mProfile.SerializeAsString(), mNow);
    });
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    Hero* far = heroes(base).getHeroByTypeAndCloneUID(1, 0);
    Hero* near = heroes(base).getHeroByTypeAndCloneUID(1, 3);
    ASSERT_TRUE(far->isRepairInProgress());
    ASSERT_TRUE(near->isRepairInProgress());
    EXPECT_NEAR(far->getRepairRemainedTime(), 600.0f, 1.0f);
    EXPECT_NEAR(near->getRepairRemainedTime(), 5.0f, 1.0f);
    // The total of a type is the time of its longest repair, about 600, and not the sum of 600 and
    // 5.
    EXPECT_EQ(heroes(base).getTotalHeroRepairRemainedTime(1), int32_t(far->getRepairRemainedTime()));
}

TEST_F(HeroesTest, FinishingOneRepairShortensTheOthersOfItsType)
{
    game_logic::builds::Build* record = addHQ();
    // A hero of another type, there to show that its repair is not shortened.
    addHero(record, 0, 1, 1, {{0, 5, mNow + 900, mNow}});
    addHero(record, 1, 1, 1, {{0, 40, mNow + 600, mNow}, {3, 20, mNow + 200, mNow}, {4, 20, mNow + 100, mNow}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    Hero* tank = heroes(base).getHeroByType(0);
    Hero* far = heroes(base).getHeroByTypeAndCloneUID(1, 0);
    Hero* mid = heroes(base).getHeroByTypeAndCloneUID(1, 3);
    Hero* soon = heroes(base).getHeroByTypeAndCloneUID(1, 4);
    ASSERT_TRUE(mid->canFinishRepair());
    // Read before the finish, after which the copy has no process to ask.
    const float remained = mid->getRepairRemainedTime();
    const int32_t price = mid->getNumCrystalsForFinishRepair();
    EXPECT_EQ(price, resources::getCrystalsForTime(int32_t(remained)));
    const int32_t crystals = base->getCrystals();
    ASSERT_TRUE(mid->finishRepair());
    EXPECT_FALSE(mid->isRepairInProgress());
    EXPECT_EQ(base->getCrystals(), crystals - price);
    EXPECT_EQ(heroJournal().find("onHeroRepairCallback 1") == std::string::npos, false);
    // 600 - 200 and, for the shorter one, nothing left: it ends next update.
    EXPECT_NEAR(far->getRepairRemainedTime(), 400.0f, 1.0f);
    EXPECT_FLOAT_EQ(soon->getRepairRemainedTime(), 0.0f);
    // The tank keeps its 900 seconds, as the speed-up stays within one type.
    EXPECT_NEAR(tank->getRepairRemainedTime(), 900.0f, 1.0f);
    const std::vector<PostedAction> sent = heroActions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "hero_repair_finish_now");
    ASSERT_EQ(sent[0].args.size(), 2u);
    EXPECT_EQ(sent[0].args[0], (std::pair<std::string, std::string>{"hero_type", "i:2"}));
    EXPECT_EQ(sent[0].args[1].first, "clone_uid");
    // The check looks at the number behind the type prefix: the uid of the copy that was finished,
    // 3.
    EXPECT_NE(sent[0].args[1].second.find(":3"), std::string::npos);
    // Gives the repair with no time left an update to end in. Copy 0 and the tank then make up the
    // two remaining processes.
    run(1);
    EXPECT_FALSE(soon->isRepairInProgress());
    EXPECT_EQ(hq(base)->getHeroRepairProcesses().size(), 2u);
}

TEST_F(HeroesTest, ARepairNotInTheFutureIsRefused)
{
    game_logic::builds::Build* record = addHQ();
    addHero(record, 1, 1, 1, {{0}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // Taken from the clock that the start compares with, so the first row below sits exactly on
    // the limit.
    const int32_t now = int32_t(GSProtocol::getServerTimeCurrent());
    struct Case
    {
        int32_t type, finish;
        bool starts;
        // The expression expected to be reported once, or null where the start must succeed.
        const char* report;
    };
    // The finish has to be strictly later than now, so an equal time is refused. Type 2 is a valid
    // type but has no hero in this base, and -1 fails the range check before any hero is looked
    // up.
    const Case cases[] = {
        {1, now, false, "finishRepairTimestamp > GSProtocol::getServerTimeCurrent()"},
        {1, now - 100, false, "finishRepairTimestamp > GSProtocol::getServerTimeCurrent()"},
        {2, now + 100, false, "hero"},
        {-1, now + 100, false, "heroType < Hero::numTypes"},
        {1, now + 100, true, nullptr},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for every row, so reports of earlier rows do not add to the count.
        zyr_test::AssertCapture asserts;
        auto* process = static_cast<HeroRepairProcess*>(Process::create(Process::ptHeroRepair, base, hq(base)));
        ASSERT_NE(process, nullptr);
        EXPECT_EQ(process->start(c.type, c.finish), c.starts) << c.finish;
        if (c.report)
        {
            EXPECT_EQ(asserts.countExpression(c.report), 1) << c.report;
        }
        else
        {
            EXPECT_NEAR(process->getRemainedTime(), 100.0f, 1.0f);
        }
        // The test created this process by hand, so it also destroys it before the next row.
        Process::destroy(process);
    }
}

TEST_F(HeroesTest, HeroesForgetTheProcessesOfADeletedHeadquarters)
{
    game_logic::builds::Build* record = addHQ();
    addHero(record, 0, 1, 1, {{0, 5, mNow + 900, mNow}});
    addHero(record, 1, 1, 1, {{0}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    Hero* tank = heroes(base).getHeroByType(0);
    Hero* killer = heroes(base).getHeroByType(1);
    ASSERT_TRUE(killer->startLevelUp());
    ASSERT_TRUE(tank->isRepairInProgress());
    // Counted once the repair and the level-up are both running, so deleting their owner has to
    // remove exactly these two.
    const uint32_t processes = base->getProcessesCount();
    hq(base)->removeAndDelete();
    EXPECT_EQ(base->getProcessesCount(), processes - 2);
    EXPECT_FALSE(tank->isRepairInProgress());
    EXPECT_FALSE(killer->isLevelUpInProgress());
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(killer->startLevelUp());
    EXPECT_FALSE(tank->finishRepair());
    // Both calls stop at the headquarters check, their first one, and each adds one report.
    EXPECT_EQ(asserts.countExpression("mHQ != nullptr"), 2);
    // Runs beyond the 900 seconds of the repair, so anything left behind by the deleted processes
    // would get its chance to fire.
    run(1000);
}

TEST_F(HeroLevelUpTest, GroundDronesDiscountTheLevelUpTheHeroPays)
{
    // The bonuses have to be in place before the base is loaded.
    addDroneBonuses();
    StarBase* base = loadTankAndKiller();
    ASSERT_NE(base, nullptr);
    const int32_t drones = base->getDronesOfKind(false).getDronsCount();
    // Without a drone both discounts would be 0 percent and the checks below would prove nothing.
    ASSERT_GE(drones, 1);
    Hero* tank = heroes(base).getHeroByType(0);
    ASSERT_TRUE(tank->startLevelUp());
    // Each drone takes 5 percent off the cost and 25 percent off the time, added up before they
    // are applied: two drones give 10 and 50.
    EXPECT_EQ(base->getResource(resources::titan), 5000 - lessPercent(heroLevelCost(2), 5 * drones));
    EXPECT_FLOAT_EQ(tank->getLevelUpTotalTime(), float(lessPercent(heroLevelSeconds(2), 25 * drones)));
}
}  // namespace
