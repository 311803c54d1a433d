/*
 * Tests loading, querying and changing heroes against a star base built by the fixture. Records
 * are prepared first, then the base is loaded, and its inventory or a separate one on the same
 * base is examined. Tests that look at network traffic start the base and read the posted actions,
 * which shows both what is sent and that refused or unchanged requests send nothing. Hero and
 * HeroesInventory are covered together because loading, slots and repair state pass through both.
 */
#include "gameAPI/logic/heroes/HeroesFixture.h"

#include "testing/LogCapture.h"

#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using gameAPI::Hero;
using gameAPI::HeroesInventory;
using gameAPI::StarBase;

TEST_F(HeroesTest, HeroRecordsLoadOnlyWithinTheirLimits)
{
    addHQ();
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    struct Case
    {
        // Names the row in failure messages, since the numbers alone would not tell which limit
        // was broken.
        const char* what;
        int32_t proto, level, grade;
        bool loads;
    };
    // Grade 1 allows level 3, grade 2 level 5 (six level entries, less one).
    const Case cases[] = {
        {"first level", 1, 1, 1, true}, {"grade 1 top", 2, 3, 1, true},        {"above grade 1", 3, 4, 1, false},
        {"grade 2 top", 1, 5, 2, true}, {"above the entries", 1, 6, 2, false}, {"level 0", 1, 0, 1, false},
        {"grade 0", 1, 1, 0, false},
    };
    for (const Case& c : cases)
    {
        game_logic::heroes::Hero record;
        record.set_hero_type(game_logic::heroes::HeroType(c.proto));
        record.set_level(uint32_t(c.level));
        record.set_grade(uint32_t(c.grade));
        zyr_test::AssertCapture asserts;
        // A new hero for each row keeps the fields of an accepted record from hiding what a
        // refused one does.
        Hero hero(base);
        EXPECT_EQ(hero.load(record), c.loads) << c.what;
        EXPECT_EQ(asserts.countExpression("!\"Fail to load, invalid hero params!\""), c.loads ? 0 : 1) << c.what;
        // Type and level are stored even when the record is refused, so a caller must go by the
        // result of load and not by the fields. Protocol types start at 1, hence the minus one.
        EXPECT_EQ(hero.getType(), c.proto - 1) << c.what;
        EXPECT_EQ(hero.getLevel(), c.level) << c.what;
    }
}

TEST_F(HeroesTest, SlotsAreReadOnlyWhenPresentAndClonesCarryTheirRepair)
{
    addHQ();
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    game_logic::heroes::Hero record;
    record.set_hero_type(game_logic::heroes::HEALER);
    record.set_level(2);
    record.set_grade(1);
    record.set_enabled_for_attack(true);
    record.set_need_show_new_level(true);
    record.set_space_attack_slot_number(0);  // 0: not a slot
    // The ground slot was not set at all and the space slot was set to 0, yet both read as -1.
    // Being enabled for attack therefore does not imply having a slot.
    Hero bare(base);
    ASSERT_TRUE(bare.load(record));
    EXPECT_EQ(bare.getAttackSlotNumber(false), -1);
    EXPECT_EQ(bare.getAttackSlotNumber(true), -1);
    EXPECT_TRUE(bare.isEnabledForAttack(false));
    EXPECT_TRUE(bare.isNeedShowNewLevel());

    record.set_attack_slot_number(0);  // present, so taken even as 0
    record.set_space_attack_slot_number(2);
    Hero slotted(base);
    ASSERT_TRUE(slotted.load(record));
    EXPECT_EQ(slotted.getAttackSlotNumber(false), 0);
    EXPECT_EQ(slotted.getAttackSlotNumber(true), 2);

    game_logic::heroes::HeroClones clone;
    clone.set_clone_uid(4);
    clone.set_receive_damage(70);
    clone.set_finish_repair_timestamp(5000);
    clone.set_start_repair_timestamp(4200);
    // The clone is loaded over a hero that already has its record, the same order the inventory
    // uses.
    ASSERT_TRUE(slotted.loadClone(clone));
    EXPECT_EQ(slotted.getCloneUID(), 4);
    EXPECT_EQ(slotted.getReceiveDamage(), 70);
    EXPECT_EQ(slotted.getFinishRepairTimestamp(), 5000);
    // The total is finish minus start, 5000 - 4200 = 800, and does not depend on the current time.
    EXPECT_EQ(slotted.getRepairTotalTime(), 800);

    // The old form keeps the repair in the hero record itself.
    record.set_receive_damage(33);
    record.set_finish_repair_timestamp(900);
    record.set_start_repair_timestamp(600);
    Hero old(base);
    // loadOld takes damage and repair times from the hero record, so the total here is 900 - 600 =
    // 300, with no clone involved.
    ASSERT_TRUE(old.loadOld(record));
    EXPECT_EQ(old.getReceiveDamage(), 33);
    EXPECT_EQ(old.getFinishRepairTimestamp(), 900);
    EXPECT_EQ(old.getRepairTotalTime(), 300);
}

TEST_F(HeroesTest, InventoryLoadTakesClonesOrTheOldRecord)
{
    addHQ();
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    game_logic::heroes::Hero record;
    record.set_hero_type(game_logic::heroes::KILLER);
    record.set_level(1);
    record.set_grade(1);
    record.set_is_tutorial(true);
    for (uint32_t uid : {0u, 2u, 7u})
    {
        auto* clone = record.add_clones();
        clone->set_clone_uid(uid);
        // Only clone 2 gets a finish time. Its value is of no importance to the skipping, which
        // asks just whether it is non-zero.
        clone->set_finish_repair_timestamp(uid == 2 ? 123456 : 0);
    }
    struct Case
    {
        const char* what;
        bool skipDamaged;
        std::vector<int32_t> clones;
    };
    const Case cases[] = {
        {"every clone", false, {0, 2, 7}},
        {"damaged stay at home", true, {0, 7}},
    };
    for (const Case& c : cases)
    {
        // Loading appends, so a shared inventory would carry the clones of the first row into the
        // second.
        HeroesInventory inventory(base);
        EXPECT_FALSE(inventory.isLoaded());
        ASSERT_TRUE(inventory.load(&record, c.skipDamaged)) << c.what;
        EXPECT_TRUE(inventory.isLoaded());
        EXPECT_TRUE(inventory.isTutorial());
        std::vector<int32_t> uids;
        for (const auto& hero : inventory.getHeroes())
            uids.push_back(hero->getCloneUID());
        EXPECT_EQ(uids, c.clones) << c.what;
    }

    HeroesInventory inventory(base);
    // A null record is refused before the loaded flag is set, which is why the inventory still
    // counts as not loaded.
    EXPECT_FALSE(inventory.load(nullptr, false));
    EXPECT_FALSE(inventory.isLoaded());
    // Without clones the same record takes the old path and gives exactly one hero.
    record.clear_clones();
    ASSERT_TRUE(inventory.load(&record, false));
    EXPECT_EQ(inventory.getHeroesCount(), 1);

    zyr_test::AssertCapture asserts;
    // Level 9 is beyond what grade 1 allows, so both paths must refuse the record. The report
    // tells which path ran: first the old one, then, once a clone is added, the one for clones.
    record.set_level(9);
    EXPECT_FALSE(inventory.load(&record, false));
    EXPECT_EQ(asserts.countExpression("!\"Fail to load old logic hero info!\""), 1);
    record.add_clones()->set_clone_uid(1);
    EXPECT_FALSE(inventory.load(&record, false));
    EXPECT_EQ(asserts.countExpression("!\"Fail to load hero!\""), 1);
    EXPECT_EQ(inventory.getHeroesCount(), 1);  // what loaded before stays
}

TEST_F(HeroesTest, ADefenseBaseTakesTheFirstCloneOnly)
{
    game_logic::builds::Build* record = addHQ();
    // Three healthy clones, so it is the defense mode and not a repair that leaves out the last
    // two.
    addHero(record, 0, 1, 1, {{0}, {1}, {2}});
    StarBase* base = load(game_logic::profile_data::MODE_DEFENSE);
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(base->isDefenseBase());
    EXPECT_EQ(heroes(base).getHeroesCountByType(0), 1);
    EXPECT_EQ(heroes(base).getHeroByType(0)->getCloneUID(), 0);
}

TEST_F(HeroesTest, QueriesByTypeCloneAndRepair)
{
    game_logic::builds::Build* record = addHQ();
    addHero(record, 0, 2, 1, {{0}});
    // Clone 0 has 600 of 1000 seconds left and clone 3 all of its 300. The repair of clone 5 ended
    // ten seconds ago, so it counts as available although its finish time is not zero.
    addHero(record, 1, 1, 1,
            {{0, 10, mNow + 600, mNow - 400}, {3, 20, mNow + 300, mNow}, {5, 30, mNow - 10, mNow - 50}});
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    HeroesInventory& inventory = heroes(base);
    ASSERT_EQ(inventory.getHeroesCount(), 4);
    EXPECT_EQ(inventory.getHeroesCountByType(1), 3);
    // The ID is a position in the whole list, not within a type: index 0 is the hero of type 0, so
    // index 1 is the first clone of type 1.
    EXPECT_EQ(inventory.getHeroByID(1)->getCloneUID(), 0);
    // The finished repair has not cleared the damage the clone was loaded with.
    EXPECT_EQ(inventory.getHeroByTypeAndCloneUID(1, 5)->getReceiveDamage(), 30);
    EXPECT_EQ(inventory.getHeroByType(2), nullptr);
    EXPECT_EQ(inventory.getHeroByType(-1), nullptr);
    EXPECT_EQ(inventory.getFirstHeroInRepair(1)->getCloneUID(), 0);
    EXPECT_EQ(inventory.getFirstHeroInRepair(0), nullptr);
    EXPECT_EQ(inventory.getAvailableHeroesCount(1), 1);
    EXPECT_EQ(inventory.getHeroForSpawn(1)->getCloneUID(), 5);
    // Clones 0 and 3 are in repair, so with clone 5 in battle nobody is left to spawn.
    inventory.getHeroByTypeAndCloneUID(1, 5)->setInBattle(true);
    EXPECT_EQ(inventory.getHeroForSpawn(1), nullptr);
    // Totals of the clones in repair: 1000 + 300 seconds, the longest 600 to go.
    EXPECT_EQ(inventory.getTotalHeroRepairTime(1), 1300);
    // The remaining time is read from a running clock, so a second of drift is allowed. The total
    // above comes from stored times and is compared exactly.
    EXPECT_NEAR(inventory.getTotalHeroRepairRemainedTime(1), 600, 1);
    EXPECT_EQ(inventory.getTotalHeroRepairRemainedTime(0), 0);

    zyr_test::LogCapture log;
    // With four heroes the last valid ID is 3, so 4 is the first one past the end.
    for (int32_t id : {-1, 4})
        EXPECT_EQ(inventory.getHeroByID(id), nullptr);
    EXPECT_EQ(log.count("Try get hero from HeroesInventory by wrong id(4), heroes_count = 4!"), 1);
    EXPECT_EQ(log.count("Try get hero from HeroesInventory by wrong id(-1), heroes_count = 4!"), 1);
}

TEST_F(HeroesTest, FreeAttackerSlotIsTheSmallestUnused)
{
    addHQ(2);  // three slots
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    struct Case
    {
        const char* what;
        bool space;
        std::vector<int32_t> groundSlots, spaceSlots;
        int32_t hqLevel, expected;
    };
    // The level picks the slot count: 3 at level 2, 2 at level 1 and 0 at level 0. The last row
    // has no heroes either, yet expects -1, because the count is checked before the shortcut that
    // gives slot 1 to an empty inventory.
    const Case cases[] = {
        {"no heroes", false, {}, {}, 2, 1},
        {"a gap", false, {1, 3}, {}, 2, 2},
        {"all taken", false, {1, 2, 3}, {}, 2, -1},
        {"slots of the other kind", true, {1, 2}, {}, 2, 1},
        {"space gap", true, {}, {2, 1}, 2, 3},
        {"two at level 1", false, {1, 2}, {}, 1, -1},
        {"no slots at level 0", false, {}, {}, 0, -1},
    };
    for (const Case& c : cases)
    {
        // The level is changed on the shared base, which the local inventory reads when asked, so
        // it is set anew for each row.
        ASSERT_TRUE(hq(base)->setLevel(c.hqLevel));
        HeroesInventory inventory(base);
        // Each call adds another clone and puts it in one slot. Ground slots go to type 0 and
        // space slots to type 1, so no hero holds both kinds.
        for (int32_t slot : c.groundSlots)
            inventory.addHero(0)->setToAttack(false, slot, true);
        for (int32_t slot : c.spaceSlots)
            inventory.addHero(1)->setToAttack(true, slot, true);
        EXPECT_EQ(inventory.getFreeAttackerSlot(c.space), c.expected) << c.what;
    }
}

TEST_F(HeroesTest, CardsUnlockATypeAndTheBatchGoesAtOnce)
{
    game_logic::builds::Build* record = addHQ();
    addHero(record, 0, 1, 1, {{0}});
    // Three cards cover the price of 2 for grade 1 and leave 1 over. Type 0 gets more than enough,
    // so only its being owned can stop its unlock.
    addHeroCards(1, 3);
    addHeroCards(0, 9);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    HeroesInventory& inventory = heroes(base);
    EXPECT_EQ(inventory.getHeroCardNum(1), 3);
    EXPECT_TRUE(inventory.hasHeroCards(1, 3));
    EXPECT_FALSE(inventory.hasHeroCards(1, 4));
    EXPECT_TRUE(inventory.spendHeroCards(1, 0));
    EXPECT_TRUE(inventory.spendHeroCards(1, -2));
    EXPECT_EQ(inventory.getHeroCardNum(1), 3);
    // A spend that cannot be covered takes nothing, not even the cards there are. The unlock below
    // relies on the 3 still being there.
    EXPECT_FALSE(inventory.spendHeroCards(1, 4));

    // A type already owned is not unlocked again, whatever the cards.
    EXPECT_FALSE(inventory.canUnlockHero(0));
    EXPECT_EQ(inventory.unlockHero(0), nullptr);
    EXPECT_FALSE(inventory.canUnlockHero(2));  // no cards
    ASSERT_TRUE(inventory.canUnlockHero(1));
    // Lets earlier traffic finish and drops it, so that what is posted afterwards comes from the
    // unlock.
    settle();
    gPosted.clear();
    Hero* unlocked = inventory.unlockHero(1);
    ASSERT_NE(unlocked, nullptr);
    EXPECT_EQ(unlocked->getGrade(), 1);
    EXPECT_EQ(unlocked->getLevel(), 1);
    EXPECT_EQ(inventory.getHeroCardNum(1), 1);
    EXPECT_EQ(inventory.getHeroByType(1), unlocked);
    // Sent without waiting for the timer.
    settle();
    // Reads what has been posted without flushing. heroActions would force the batch out itself
    // and so hide a missing immediate send.
    const std::vector<PostedAction> sent = postedActions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "hero_upgrade");
    // The type goes out in protocol numbering, one higher than the index: type 1 is sent as 2.
    EXPECT_EQ(sent[0].args, (std::vector<std::pair<std::string, std::string>>{{"hero_type", "i:2"}}));

    zyr_test::AssertCapture asserts;
    for (int32_t type : {-1, 3})
    {
        EXPECT_EQ(inventory.getHeroCardNum(type), 0);
        EXPECT_FALSE(inventory.addHeroCards(type, 1));
        EXPECT_FALSE(inventory.canUnlockHero(type));
    }
    EXPECT_FALSE(inventory.addHeroCards(0, -1));
    // Two bad types times two reporting calls make 4. canUnlockHero refuses the same types
    // silently and adds nothing.
    EXPECT_EQ(asserts.countExpression("heroType < Hero::numTypes"), 4);
    EXPECT_EQ(asserts.countExpression("cardNum >= 0"), 1);
}

TEST_F(HeroesTest, AddHeroNumbersAfterTheLargestCloneAndSendsNothing)
{
    game_logic::builds::Build* record = addHQ();
    // The gap between the clone numbers tells the largest number plus one, 5, from the count of
    // clones, which would be 2.
    addHero(record, 0, 1, 1, {{0}, {4}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    Hero* added = heroes(base).addHero(0);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->getCloneUID(), 5);
    EXPECT_TRUE(added->isCreatedInBattle());
    Hero* first = heroes(base).addHero(2);
    EXPECT_EQ(first->getCloneUID(), 0);
    // The first hero of a type gets no new clone number from addHero and is not marked as made in
    // battle, unlike the clone added above.
    EXPECT_FALSE(first->isCreatedInBattle());
    // Flushes the batch before looking, so an action still waiting in the queue would be caught
    // too.
    EXPECT_TRUE(heroActions().empty());
}

TEST_F(HeroesTest, AttackAssignmentSendsOnlyOnAChange)
{
    game_logic::builds::Build* record = addHQ();
    addHero(record, 2, 1, 1, {{0}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    Hero* hero = heroes(base).getHeroByType(2);
    struct Step
    {
        bool space;
        int32_t slot;
        bool enable, changed;
        const char* action;  // "" for none
        std::vector<std::pair<std::string, std::string>> args;
        int32_t groundSlot, spaceSlot;
    };
    // The steps act on one hero in order, and each starts from the state the last one left.
    // Enabling twice keeps slot 2 and ignores the requested 3. Disabling clears the slot of that
    // kind to -1 whatever number is passed, as with 9 in the last step, and leaves the other kind
    // alone.
    const Step steps[] = {
        {false, 2, true, true, "hero_enable_to_attack", {{"hero_type", "i:3"}, {"slot_number", "i:2"}}, 2, -1},
        {false, 3, true, false, "", {}, 2, -1},
        {true, 1, true, true, "hero_enable_to_space_attack", {{"hero_type", "i:3"}, {"slot_number", "i:1"}}, 2, 1},
        {true, 1, false, true, "hero_disable_to_space_attack", {{"hero_type", "i:3"}}, 2, -1},
        {true, 1, false, false, "", {}, 2, -1},
        {false, 9, false, true, "hero_disable_to_attack", {{"hero_type", "i:3"}}, -1, -1},
    };
    for (const Step& s : steps)
    {
        EXPECT_EQ(hero->setToAttack(s.space, s.slot, s.enable), s.changed) << s.action;
        EXPECT_EQ(hero->isEnabledForAttack(s.space), s.enable);
        EXPECT_EQ(hero->getAttackSlotNumber(false), s.groundSlot) << s.action;
        EXPECT_EQ(hero->getAttackSlotNumber(true), s.spaceSlot) << s.action;
        // Collected in every step, also the silent ones, so that an unexpected action is blamed on
        // the step that caused it.
        const std::vector<PostedAction> sent = heroActions();
        if (*s.action == '\0')
        {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        // A fatal check, because the lines below read the first element and must not run on an
        // empty list.
        ASSERT_EQ(sent.size(), 1u) << s.action;
        EXPECT_EQ(sent[0].name, s.action);
        EXPECT_EQ(sent[0].args, s.args) << s.action;
    }
}
}  // namespace
