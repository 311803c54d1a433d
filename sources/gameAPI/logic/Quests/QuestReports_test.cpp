// The quests' reports from their callers: a unit research that ends and a
// unit level that a bought offer sets each check the quests that research
// the unit; a ship upgrade's end checks the star-port capacity quests; each
// unit a star port finishes counts for the quests that train its type.
#include "gameAPI/logic/Quests/QuestList.h"
#include "gameAPI/logic/buildings/StarPortFixture.h"
#include "gameAPI/logic/units/UnitResearchFixture.h"

#include "quests.pb.h"

namespace
{
using namespace qor_test;
using gameAPI::BaseUnitResearch;
using gameAPI::Quest;
using gameAPI::StarBase;

// Gives each of the two research quests its own group, because a group has at most one active
// quest and both are to be open together. The config and the profile must be filled before the
// base is loaded from them.
class QuestReportsTest : public UnitResearchTest
{
protected:
    void SetUp() override
    {
        UnitResearchTest::SetUp();
        auto* unlock = mProfile.mutable_player_info()->add_unlocks();
        unlock->set_unlock_type(game_logic::unlocks::QUESTS);
        unlock->set_unlock_state(game_logic::unlocks::OPENED);
        // The raider's levels 2 and 3, one group each.
        addConfig("quests", [](plist::Elem root) {
            for (auto [group, name, level] :
                 {std::tuple{"first", "q_raider2", 2}, std::tuple{"second", "q_raider3", 3}})
            {
                plist::Elem entry = plist::addDict(plist::addArray(root, group), nullptr);
                plist::addString(entry, "name", name);
                plist::addString(entry, "action", "research");
                plist::addString(entry, "target", "raider");
                plist::addInt(entry, "level", level);
                plist::addInt(entry, "amount", 1);
            }
        });
        // Leaves only these two records in the profile. Name and group must match the config's
        // spelling, since a quest finds its entry by both, and load drops a quest without a valid
        // entry.
        mProfile.clear_quests();
        for (auto [group, name] : {std::pair{"first", "q_raider2"}, std::pair{"second", "q_raider3"}})
        {
            auto* quest = mProfile.add_quests();
            quest->set_name(name);
            quest->set_group(group);
        }
    }
};

// Takes the raider to level 2 by research and then to level 3 by the offer. The quest for level 2
// completes at the first step, with progress 1 of 1, while the quest for level 3 must stay open
// until the second.
TEST_F(QuestReportsTest, AResearchEndAndAnOffersLevelCompleteTheResearchQuestsTheyReach)
{
    addAcademy(2, {{utRider, 1}});
    addCards(utRider, 10);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    Quest* second = base->getQuests().findQuest("q_raider2");
    Quest* third = base->getQuests().findQuest("q_raider3");
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    BaseUnitResearch* building = academy(base);
    ASSERT_TRUE(building->startUnitUpgrade(utRider));
    EXPECT_FALSE(second->isActionCompleted());
    run(61.0f);
    ASSERT_EQ(building->getUnitLevel(utRider), 2);
    EXPECT_TRUE(second->isActionCompleted());
    EXPECT_EQ(second->getProgress(), 1);
    EXPECT_FALSE(third->isActionCompleted());
    EXPECT_NE(journal().find("onQuestCompleted q_raider2"), std::string::npos);
    // No time is run after this call, so the quest has to be checked within the call itself.
    ASSERT_TRUE(building->setUnitLevelByOffer(utRider, 3));
    EXPECT_TRUE(third->isActionCompleted());
    // The exact match holds only if the journal() call above has already taken out the entry of
    // q_raider2, so the two reads must stay in this order.
    EXPECT_EQ(journal(), "onQuestCompleted q_raider3");
}

// Quests over the star ports: their config entries and the profile's records, one group each.
class QuestStarPortReportsTest : public StarPortTest
{
protected:
    // The tests fill this by position, so the order of the fields matters. An empty target and a
    // capacity of 0 leave their keys out of the config entry.
    struct Entry
    {
        const char* name;
        const char* action;
        const char* target;
        int32_t level, amount, capacity;
    };
    void addQuests(std::initializer_list<Entry> entries)
    {
        auto* unlock = mProfile.mutable_player_info()->add_unlocks();
        unlock->set_unlock_type(game_logic::unlocks::QUESTS);
        unlock->set_unlock_state(game_logic::unlocks::OPENED);
        // The lambda captures a copy, because the array behind an initializer_list lasts only as
        // long as the caller's expression. The strings are not copied and must outlive the
        // config's use, as literals do.
        std::vector<Entry> list(entries);
        addConfig("quests", [list](plist::Elem root) {
            for (const Entry& e : list)
            {
                // The quest's name serves as its group name too, so that no quest waits behind
                // another. This limits a test to four entries, as load drops a fifth group.
                plist::Elem entry = plist::addDict(plist::addArray(root, e.name), nullptr);
                plist::addString(entry, "name", e.name);
                plist::addString(entry, "action", e.action);
                if (*e.target)
                    plist::addString(entry, "target", e.target);
                plist::addInt(entry, "level", e.level);
                plist::addInt(entry, "amount", e.amount);
                if (e.capacity > 0)
                    plist::addInt(entry, "star_port_capacity", e.capacity);
            }
        });
        mProfile.clear_quests();
        for (const Entry& e : list)
        {
            auto* quest = mProfile.add_quests();
            quest->set_name(e.name);
            quest->set_group(e.name);
        }
    }
};

// The upgrade must still be running after 590 seconds and be over after 610, which shows that its
// end, not its start, triggers the check. At level 2 the port reaches kShipPlaces[2] but not
// kShipPlaces[3], so the second quest stays open.
TEST_F(QuestStarPortReportsTest, AShipUpgradesEndChecksThePortsCapacityQuests)
{
    // The ship's next level gives 10 places: enough for the first quest only.
    addQuests({{"q_places10", "extend_star_port_capacity", "", 0, 1, kShipPlaces[2]},
               {"q_places20", "extend_star_port_capacity", "", 0, 1, kShipPlaces[3]}});
    addStarPort(kPortA, 1, {1});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    Quest* ten = base->getQuests().findQuest("q_places10");
    Quest* twenty = base->getQuests().findQuest("q_places20");
    ASSERT_NE(ten, nullptr);
    ASSERT_NE(twenty, nullptr);
    ASSERT_TRUE(port(base, kPortA)->startShipUpgrade(0));
    run(590.0f);
    EXPECT_FALSE(ten->isActionCompleted());
    run(20.0f);
    ASSERT_EQ(port(base, kPortA)->getShipLevel(0), 2);
    EXPECT_TRUE(ten->isActionCompleted());
    EXPECT_EQ(ten->getProgress(), 1);
    EXPECT_FALSE(twenty->isActionCompleted());
    EXPECT_EQ(journalOf("onQuestCompleted"), "onQuestCompleted q_places10");
}

// Three marines are ordered for a quest that wants 3. After two production times plus one second,
// exactly two are finished and the progress is 2; one more production time brings the third and
// completes it.
TEST_F(QuestStarPortReportsTest, EachFinishedUnitCountsForTheQuestsThatTrainItsTypeAtTheirLevel)
{
    addQuests({{"q_marines", "train", "space_marine", 1, 3, 0},
               {"q_marines_lv3", "train", "space_marine", 3, 1, 0},
               {"q_raiders", "train", "raider", 1, 1, 0}});
    addStarPort(kPortA, 1, {1});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    Quest* marines = base->getQuests().findQuest("q_marines");
    ASSERT_NE(marines, nullptr);
    ASSERT_TRUE(port(base, kPortA)->getUnitProducer().addToProduction(utMarine, 3));
    run(float(2 * kMarineTime) + 1.0f);
    EXPECT_EQ(marines->getProgress(), 2);
    EXPECT_FALSE(marines->isActionCompleted());
    run(float(kMarineTime));
    EXPECT_EQ(marines->getProgress(), 3);
    EXPECT_TRUE(marines->isActionCompleted());
    // A quest of a higher unit level and one of another type count nothing.
    EXPECT_EQ(base->getQuests().findQuest("q_marines_lv3")->getProgress(), 0);
    EXPECT_EQ(base->getQuests().findQuest("q_raiders")->getProgress(), 0);
    EXPECT_EQ(journalOf("onQuestCompleted"), "onQuestCompleted q_marines");
}
}  // namespace
