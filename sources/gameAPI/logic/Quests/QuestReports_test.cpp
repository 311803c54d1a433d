// The research reports of the quests, from their callers: a unit research
// that ends and a unit level that a bought offer sets each check the quests
// that research the unit.
#include "gameAPI/logic/Quests/QuestList.h"
#include "gameAPI/logic/units/UnitResearchFixture.h"

#include "quests.pb.h"

namespace
{
using namespace qor_test;
using gameAPI::BaseUnitResearch;
using gameAPI::Quest;
using gameAPI::StarBase;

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
            for (auto [group, name, level] : {std::tuple{"first", "q_raider2", 2}, std::tuple{"second", "q_raider3", 3}})
            {
                plist::Elem entry = plist::addDict(plist::addArray(root, group), nullptr);
                plist::addString(entry, "name", name);
                plist::addString(entry, "action", "research");
                plist::addString(entry, "target", "raider");
                plist::addInt(entry, "level", level);
                plist::addInt(entry, "amount", 1);
            }
        });
        mProfile.clear_quests();
        for (auto [group, name] : {std::pair{"first", "q_raider2"}, std::pair{"second", "q_raider3"}})
        {
            auto* quest = mProfile.add_quests();
            quest->set_name(name);
            quest->set_group(group);
        }
    }
};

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
    ASSERT_TRUE(building->setUnitLevelByOffer(utRider, 3));
    EXPECT_TRUE(third->isActionCompleted());
    EXPECT_EQ(journal(), "onQuestCompleted q_raider3");
}
}  // namespace
