// The sample game's quests, tutorial and revenge against the loopback
// server: the sample quests' groups, an upgrade quest claimed, picture
// archives downloaded or failing, the tutorial's saves and resources as the
// server's transcript shows them, and the revenge's bonus time.
#include "gameAPI/logic/Quests/QuestList.h"
#include "gameAPI/logic/Revenge/Revenge.h"
#include "gameAPI/logic/testing/SampleServerFixture.h"

#include "common/content/Content.h"
#include "gameAPI/logic/buildings/Building.h"
#include "testing/LogCapture.h"
#include "tools/game_tools/GameTools.h"

#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using gameAPI::Building;
using gameAPI::Quest;
using gameAPI::QuestList;
using gameAPI::Revenge;
using gameAPI::StarBase;

// Runs the sample game against the loopback server with the scripts these tests need. Journal
// checks read what the scripts were told, and transcript checks read what the server received, so
// a test can pin both ends of one action.
class QuestsGameServerTest : public SampleServerTest
{
protected:
    void SetUp() override
    {
        SampleServerTest::SetUp();
        // Revenge answers its trophies and times through static calls, so they belong to no single
        // base. Resetting them here and in TearDown keeps one test's finish time out of the next.
        Revenge::resetClassState();
        startScripts({"quests", "revenge", "buildings", "mining", "resources", "resource_crystals", "units",
                      "research_unlocks", "vip", "mini_boosts", "modules", "heroes", "pvp_duel"});
    }
    void TearDown() override
    {
        // The cleanup runs in the reverse order of SetUp: the opened archives and the revenge
        // state go first, while the base fixture is still up.
        content::closeAll();
        Revenge::resetClassState();
        SampleServerTest::TearDown();
    }
    // Gives the transcript entries whose action name starts with the prefix. Searching backwards
    // from position 0 can match only at the start, so "quest_" takes both quest_claim_reward and
    // quest_set_progress. The lambda holds its own copy of the prefix.
    std::vector<std::string> transcript(const char* prefix) const
    {
        const std::string wanted = prefix;
        return transcriptOf([wanted](const std::string& name) { return name.rfind(wanted, 0) == 0; });
    }
};

TEST_F(QuestsGameServerTest, TheSampleQuestsChooseTheirActiveQuestsAndAClaimOpensTheNext)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    QuestList& quests = base->getQuests();
    EXPECT_EQ(quests.getNumGroups(), 3u);
    EXPECT_EQ(quests.findQuest("titan_miner"), nullptr);
    EXPECT_EQ(quests.findQuest("q_dance"), nullptr);
    EXPECT_STREQ(quests.getActiveQuest("base")->getName(), "q_mine_upgrade");
    EXPECT_STREQ(quests.getActiveQuest("daily")->getName(), "q_done");
    // Asked with hasActiveQuest because getActiveQuest asserts when a group has no active quest.
    EXPECT_FALSE(quests.hasActiveQuest("league"));

    Building* mine = base->getBuildingByUID(3);
    ASSERT_NE(mine, nullptr);
    // The instant upgrade reports to the quest at once, so no clock has to run before the claim.
    ASSERT_TRUE(mine->upgradeInstantly(true));
    Quest* upgrade = quests.findQuest("q_mine_upgrade");
    EXPECT_TRUE(upgrade->isActionCompleted());
    // The balances are read after the upgrade and just before the claim, so that only the reward
    // lies between the two readings.
    const int32_t titan = base->getResource(resources::titan);
    const int32_t crystals = base->getCrystals();
    ASSERT_TRUE(quests.claimRewardForActiveQuest("base"));
    // The titan reward stops at the storage capacity: with 900 of 1000 held, a reward of 200 would
    // give 1000, not 1100. The crystals are expected in full.
    EXPECT_EQ(base->getResource(resources::titan), std::min(titan + 200, base->getResourceCapacity(resources::titan)));
    EXPECT_EQ(base->getCrystals(), crystals + 15);
    EXPECT_STREQ(quests.getActiveQuest("base")->getName(), "q_marines");
    quests.findQuest("q_manual")->setProgressForManual(3);
    // The transcript is the server's view, so the queued actions must be flushed before it is
    // read. Both come out in the order they were made, the claim first.
    ASSERT_TRUE(flushed());
    EXPECT_EQ(transcript("quest_"),
              (std::vector<std::string>{"quest_claim_reward quest_id=s:q_mine_upgrade",
                                        "quest_set_progress quest_name=s:q_manual progress=i:3"}));
    // Taking the journal empties it, so one copy is kept for both searches.
    const std::string events = takeJournal();
    EXPECT_NE(events.find("onQuestCompleted q_mine_upgrade"), std::string::npos);
    EXPECT_NE(events.find("onQuestRewardClaimed q_mine_upgrade"), std::string::npos);
}

TEST_F(QuestsGameServerTest, APictureArchiveIsDownloadedAndOpenedAndABrokenOneStaysDownloading)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    Quest* pictures = base->getQuests().findQuest("q_pictures");
    ASSERT_NE(pictures, nullptr);
    EXPECT_TRUE(pictures->isDownloadable());
    EXPECT_STREQ(pictures->getContentName(), "quest_q_pictures");
    EXPECT_TRUE(base->getQuests().findQuest("q_manual")->isResourcesLoaded());  // no archive
    EXPECT_FALSE(pictures->isResourcesLoaded());
    // The quest is already downloading once the query above has answered false; the caller has to
    // ask again later.
    EXPECT_EQ(pictures->getResourcesState(), Quest::rsDownloading);
    // The download finishes only while the loop is pumped, so the state is polled here instead of
    // being checked once.
    ASSERT_TRUE(pumpUntil([&] { return pictures->getResourcesState() == Quest::rsLoaded; }));
    EXPECT_TRUE(content::isDownloaded("quest_q_pictures"));
    // The exact match shows that one event was told, and it empties the journal for the check at
    // the end, which then covers the broken archive alone.
    EXPECT_EQ(takeJournal(), "onQuestContentDownloadingComplete");
    EXPECT_TRUE(pictures->isResourcesLoaded());

    Quest* broken = base->getQuests().findQuest("q_broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->isResourcesLoaded());
    {
        // This capture ends with its block, so the message about a repeated start is looked for in
        // a fresh one below.
        zyr_test::LogCapture logs;
        ASSERT_TRUE(pumpUntil([&] { return logs.contains("onEvent() EVENT_CONTENT_DOWNLOADING_ERROR."); }));
    }
    EXPECT_FALSE(content::isDownloaded("quest_q_broken"));
    EXPECT_EQ(broken->getResourcesState(), Quest::rsDownloading);
    zyr_test::LogCapture logs;
    // A failed download leaves the state at rsDownloading, so another start is turned away with a
    // log line and the scripts hear nothing.
    broken->startDownloadResources();
    EXPECT_TRUE(logs.contains("startDownloadResources() already downloading."));
    EXPECT_EQ(takeJournal(), "");
}

TEST_F(QuestsGameServerTest, TheRunningTutorialSavesItsThemesAndGetsItsResources)
{
    StarBase* base = install("tutorial_active\n");
    ASSERT_NE(base, nullptr);
    gameAPI::Tutorial& tutorial = base->getTutorial();
    ASSERT_TRUE(tutorial.isActive());
    const int32_t build = tutorial.getThemeIndex("TutorialBuild");
    // The index is used for each parameter below, so a theme that was not found has to stop the
    // test here.
    ASSERT_GE(build, 0);
    // The defaults passed here and below (0, false, empty) differ from the expected values, so a
    // missing parameter cannot pass for a stored one.
    EXPECT_EQ(tutorial.getThemeParamInt(build, "mine_uid", 0), 3);
    EXPECT_TRUE(tutorial.getThemeParamBool(build, "seen_hq", false));
    EXPECT_STREQ(tutorial.getThemeParamString(build, "hero", ""), "tank");
    // Setting one parameter sends the whole theme: the transcript below carries the stored zoom,
    // seen_hq and hero along with the new arrow.
    EXPECT_TRUE(tutorial.setThemeParamInt(build, "arrow", 2));
    EXPECT_TRUE(tutorial.addNecessaryResources(10, 40, 30));
    tutorial.setTutorialComplete();
    ASSERT_TRUE(flushed());
    EXPECT_EQ(
        transcript("set_tutorial_info"),
        (std::vector<std::string>{"set_tutorial_info tutorial_name=s:TutorialBuild is_complete=b:0 "
                                  "complete_steps=i:3 mine_uid=i:3 zoom=f:1.5 seen_hq=b:1 hero=s:tank arrow=i:2"}));
    EXPECT_EQ(transcript("tutorial_add"), (std::vector<std::string>{"tutorial_add_necessary_resources crystals=i:10 "
                                                                    "titan=i:40 energy=i:30"}));
    EXPECT_EQ(transcript("set_tutorial_complete").size(), 1u);
    EXPECT_TRUE(mGameMode.problems().empty());
    // The server keeps it finished.
    ASSERT_TRUE(gameAPI::profile::requestOwnStarBase(gameAPI::profile::btOwn));
    // Waits for both conditions, since a base may exist while its request is still running. The
    // result is then read through the profile, not through the earlier base pointer, which the new
    // load may have replaced.
    ASSERT_TRUE(pumpUntil([] { return gameAPI::profile::getStarBase() && !gameAPI::profile::isStarBaseRequesting(); }));
    EXPECT_FALSE(gameAPI::profile::getStarBase()->getTutorial().isActive());
}

TEST_F(QuestsGameServerTest, TheSampleRevengeTakesItsBonusOnceItsTimeIsShort)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    const Revenge& revenge = base->getRevengeInfo();
    ASSERT_TRUE(revenge.isLoaded());
    EXPECT_STREQ(revenge.getAttackPlayerName(), "Raider");
    EXPECT_EQ(Revenge::getAvaibleTrophies(1), 12u);
    EXPECT_EQ(Revenge::getAvaibleTrophies(2), 24u);
    EXPECT_EQ(Revenge::getAvaibleTrophies(3), 30u);
    EXPECT_EQ(Revenge::getDurationTime(), 3600u);
    EXPECT_NE(revenge.getBestMatchLog(), nullptr);
    EXPECT_NE(revenge.getHasBeenAttackedMatchLog(), nullptr);
    // About 240 seconds are left, with 5 seconds of tolerance for the time that passes between the
    // install and this line.
    const int64_t left = Revenge::getFinishTime() - game_tools::getServerTime();
    EXPECT_NEAR(double(left), 240.0, 5.0);
    // The bonus is given because 240 seconds are less than its 600. That leaves about 840, more
    // than 600, so the second call gives 0 and adds nothing.
    EXPECT_EQ(Revenge::addBonusTime(), 600u);
    EXPECT_EQ(Revenge::getFinishTime() - game_tools::getServerTime(), left + 600);
    // Now more than the bonus is left.
    EXPECT_EQ(Revenge::addBonusTime(), 0u);
    EXPECT_EQ(base->getSinglePlayer().getNumMissions(), 3);
    EXPECT_EQ(base->getSinglePlayer().getMissionNumStars(0), 3);
}
}  // namespace
