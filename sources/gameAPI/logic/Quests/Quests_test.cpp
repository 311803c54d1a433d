// The quest list on a loaded own base: what the load keeps, the active
// choice per group, progress by action type (each report from the caller
// that makes it), completion, the claim and its action, and manual quests.
#include "gameAPI/logic/Quests/QuestList.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"

#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/CorporationInfo/CorporationInfo.h"
#include "gameAPI/logic/buildings/Building.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "testing/LogCapture.h"

#include "quests.pb.h"

#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using gameAPI::Building;
using gameAPI::Quest;
using gameAPI::QuestList;
using gameAPI::StarBase;
using namespace gameAPI::buildings;

// One quest entry of the config. A null target or startCondition leaves its key out, while amount
// and level are written even when they are 0.
struct QuestEntry
{
    const char* name;
    const char* action;
    const char* target;
    int32_t amount;
    int32_t level;
    const char* startCondition;
};

// Builds the two halves a quest needs: its config entry through configure() and its saved record
// through addQuest(). Both have to be in place before loadWithHandler(), which makes the quest
// list from them by name.
class QuestsTest : public ConstructionScriptTest
{
protected:
    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        // Starts from no saved quests, so each test sees only the ones it adds.
        mProfile.clear_quests();
        // Without this opened unlock the load would keep no quests at all, which
        // TheQuestsWaitForTheirUnlock shows.
        auto* unlock = mProfile.mutable_player_info()->add_unlocks();
        unlock->set_unlock_type(game_logic::unlocks::QUESTS);
        unlock->set_unlock_state(game_logic::unlocks::OPENED);
        addHeadquarters(1, 1000);
        addBuilding(5, btDronPod, 1);
    }
    // The config "quests" with these groups, each quest paying 50 titan and
    // 5 crystals.
    void configure(const std::vector<std::pair<const char*, std::vector<QuestEntry>>>& groups)
    {
        // The lambda copies the groups, so it does not depend on the caller's temporary vector.
        // The names inside are plain pointers and must outlive it, as string literals do.
        addConfig("quests", [groups](plist::Elem root) {
            for (const auto& [group, entries] : groups)
            {
                plist::Elem list = plist::addArray(root, group);
                for (const QuestEntry& e : entries)
                {
                    // Elements of a plist array have no key, hence the null name.
                    plist::Elem entry = plist::addDict(list, nullptr);
                    plist::addString(entry, "name", e.name);
                    plist::addString(entry, "action", e.action);
                    if (e.target)
                        plist::addString(entry, "target", e.target);
                    plist::addInt(entry, "amount", e.amount);
                    plist::addInt(entry, "level", e.level);
                    plist::addInt(entry, "reward_titan", 50);
                    plist::addInt(entry, "reward_crystals", 5);
                    if (e.startCondition)
                        plist::addString(plist::addDict(entry, "start_condition"), "quest_name", e.startCondition);
                }
            }
        });
    }
    // Adds the server's saved record of a quest. The order of the calls matters: it sets the order
    // of the groups and of the quests within a group. The returned record stays owned by mProfile.
    game_logic::quests::Quest* addQuest(const char* group, const char* name, bool completed = false,
                                        bool claimed = false, bool failed = false, int32_t progress = 0)
    {
        game_logic::quests::Quest* quest = mProfile.add_quests();
        quest->set_name(name);
        quest->set_group(group);
        quest->set_action_completed(completed);
        quest->set_reward_claimed(claimed);
        quest->set_action_failed(failed);
        quest->set_progress(progress);
        return quest;
    }
    // Flushing takes the posted actions, so each call sees only what was sent since the one before
    // it. Actions with other names are dropped by the same call.
    std::vector<PostedAction> actionsNamed(const char* name)
    {
        std::vector<PostedAction> out;
        for (const PostedAction& action : flushedActions())
            if (action.name == name)
                out.push_back(action);
        return out;
    }
};

using Args = std::vector<std::pair<std::string, std::string>>;

TEST_F(QuestsTest, TheLoadKeepsOnlyQuestsWithAValidEntryInAtMostFourGroups)
{
    // Group g1 holds one quest that loads among several that do not. titan_miner has the same
    // action and target as the q_build quest of other tests, which loads, so it is the name that
    // is refused here.
    configure({
        {"g1",
         {{"titan_miner", "build", "titan_storage", 1, 0, nullptr},
          {"q_ok", "client_manual", nullptr, 3, 0, nullptr},
          {"q_badaction", "dance", nullptr, 1, 0, nullptr},
          {"q_badbuilding", "build", "castle", 1, 0, nullptr},
          {"q_badunit", "research", "dragon", 1, 1, nullptr}}},
        {"g2", {{"q2", "client_manual", nullptr, 1, 0, nullptr}}},
        {"g3", {{"q3", "client_manual", nullptr, 1, 0, nullptr}}},
        {"g4", {{"q4", "client_manual", nullptr, 1, 0, nullptr}}},
        {"g5", {{"q5", "client_manual", nullptr, 1, 0, nullptr}}},
    });
    // q_nocfg has a saved record but no config entry, the one case here that configure() does not
    // mention.
    for (const char* name : {"titan_miner", "q_ok", "q_nocfg", "q_badaction", "q_badbuilding", "q_badunit"})
        addQuest("g1", name);
    addQuest("", "q_nogroup");
    // The quest name takes the digit of its group: "g3" gives "q3".
    for (const char* group : {"g2", "g3", "g4", "g5"})
        addQuest(group, (std::string("q") + group[1]).c_str());
    // Both captures must exist before the load, because the asserts and log lines they look for
    // come from it.
    zyr_test::AssertCapture asserts;
    zyr_test::LogCapture logs;
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    const QuestList& quests = base->getQuests();
    const struct
    {
        const char* name;
        bool loaded;
    } cases[] = {
        {"titan_miner", false},
        {"q_ok", true},
        {"q_nocfg", false},
        {"q_badaction", false},
        {"q_badbuilding", false},
        {"q_badunit", false},
        {"q_nogroup", false},
        {"q2", true},
        {"q3", true},
        {"q4", true},
        {"q5", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(quests.findQuest(c.name) != nullptr, c.loaded) << c.name;
    }
    // g1 to g4 take the four places, so g5 is refused and its quest q5 with it. q_nogroup takes no
    // place, otherwise g4 would have been refused too.
    EXPECT_EQ(quests.getNumGroups(), 4u);
    // One assert for g5, and below one for q_badaction. The unknown building and unit are dropped
    // without adding to either count.
    EXPECT_EQ(asserts.countExpression("mQuestGroups.canAdd()"), 1);
    EXPECT_EQ(asserts.countExpression("Unknown action type!"), 1);
    EXPECT_TRUE(logs.contains("Unknown quest action type!"));
    // The list never moves its quests: the pointers scripts keep stay valid.
    const Quest* kept = quests.findQuest("q_ok");
    // q_ok is the only quest of g1 that was kept, so it is the active one although other records
    // came before it.
    EXPECT_EQ(quests.getActiveQuest("g1"), kept);
}

// The choice walks a group in order and passes over claimed and failed quests. The first one left
// decides: if its start condition holds it is active, otherwise the group has none and later
// quests are not tried.
TEST_F(QuestsTest, EachGroupsFirstOpenQuestDecidesTheActiveOne)
{
    // Every group is one case of the choice.
    configure({
        {"skip",
         {{"a1", "client_manual", nullptr, 1, 0, nullptr},
          {"a2", "client_manual", nullptr, 1, 0, nullptr},
          {"a3", "client_manual", nullptr, 1, 0, nullptr}}},
        {"blocked", {{"b1", "client_manual", nullptr, 1, 0, "a3"}, {"b2", "client_manual", nullptr, 1, 0, nullptr}}},
        {"done", {{"c1", "client_manual", nullptr, 1, 0, nullptr}, {"c2", "client_manual", nullptr, 1, 0, nullptr}}},
        {"over", {{"d1", "client_manual", nullptr, 1, 0, nullptr}, {"d2", "client_manual", nullptr, 1, 0, "a1"}}},
    });
    addQuest("skip", "a1", true, true);         // claimed
    addQuest("skip", "a2", true, false, true);  // failed
    addQuest("skip", "a3");
    addQuest("blocked", "b1");     // its condition a3 is not claimed
    addQuest("blocked", "b2");     // would hold, is not considered
    // A completed quest still counts as open until its reward is claimed, so c1 keeps c2 waiting.
    addQuest("done", "c1", true);  // completed, unclaimed
    addQuest("done", "c2");
    addQuest("over", "d1", true, true);
    // The condition names a quest of another group, so conditions are looked up across the whole
    // list.
    addQuest("over", "d2");  // a1 is claimed: it holds
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    QuestList& quests = base->getQuests();
    const struct
    {
        const char* group;
        const char* active;  // null: none
    } cases[] = {{"skip", "a3"}, {"blocked", nullptr}, {"done", "c1"}, {"over", "d2"}};
    for (const auto& c : cases)
    {
        // Asked for all four groups, while getActiveQuest below is called only where a quest is
        // expected, because it asserts otherwise.
        EXPECT_EQ(quests.hasActiveQuest(c.group), c.active != nullptr) << c.group;
        if (c.active)
        {
            EXPECT_STREQ(quests.getActiveQuest(c.group)->getName(), c.active) << c.group;
            EXPECT_TRUE(quests.getActiveQuest(c.group)->isActive());
        }
    }
    // b2 has no condition of its own and is still not active: being active means being the group's
    // choice, not just being open.
    EXPECT_FALSE(quests.findQuest("b2")->isActive());
    // An empty name takes the first group with an active quest.
    EXPECT_STREQ(quests.getActiveQuest("")->getName(), "a3");
    // Skipping picks the same quest again: nothing else changed.
    EXPECT_TRUE(quests.skipActiveQuest("skip"));
    EXPECT_STREQ(quests.getActiveQuest("skip")->getName(), "a3");
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(quests.getActiveQuest("blocked"), nullptr);
        // Counted before the skip below, so this is the one assert of getActiveQuest, which
        // answers null after it.
        EXPECT_EQ(asserts.countExpression("has"), 1);
        EXPECT_FALSE(quests.skipActiveQuest("blocked"));
    }
}

// Follows a group of two quests through its whole course: a refused claim, the construction that
// completes the first quest, the paid claim, and the second quest that this claim opens.
TEST_F(QuestsTest, ABuildQuestCompletesFromTheUpgradesEndAndItsClaimPaysAndOpensTheNext)
{
    configure({{"main",
                {{"q_build", "build", "titan_storage", 1, 0, nullptr},
                 {"q_up", "upgrade", "titan_storage", 1, 2, "q_build"}}}});
    addQuest("main", "q_build");
    addQuest("main", "q_up");
    // The card that the storage's level 2 needs.
    auto* cards = mProfile.add_resources_without_storage();
    // The protocol's card type is one above the value that getCardTypeForBuilding gives, hence the
    // + 1. The cards go into the profile before the load, for the upgrade at the end of the test.
    cards->set_type(
        game_logic::resources::ResourceTypeWithoutStorage(ResourceWS::getCardTypeForBuilding(btTitanStorage) + 1));
    cards->set_count(5);
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    base->start();
    // Empties the journal of what the load and the start wrote, so that the later searches see
    // only the quests' events.
    takeJournal();
    QuestList& quests = base->getQuests();
    Quest* build = quests.getActiveQuest("main");
    ASSERT_STREQ(build->getName(), "q_build");
    // Not completed: no claim, nothing sent.
    {
        zyr_test::AssertCapture asserts;
        // The early claim is refused with an assert and posts nothing. A claim sent here would
        // also spoil the count of exactly one further down.
        EXPECT_FALSE(quests.claimRewardForActiveQuest("main"));
        EXPECT_EQ(asserts.countExpression("canClaimReward"), 1);
    }
    EXPECT_TRUE(actionsNamed("quest_claim_reward").empty());

    Building* storage = base->createBuilding(btTitanStorage, Vec2(20, 31), false);
    ASSERT_NE(storage, nullptr);
    // Placing the building is not enough: the quest counts it when construction ends and the
    // storage reaches level 1.
    EXPECT_FALSE(build->isActionCompleted());
    // Passes 140 steps of 0.25 seconds, 35 seconds in all, for the construction to end. The clock
    // and vary advance by the same step so that they stay together, and transfers are awaited
    // before each step.
    for (int i = 0; i < 140; ++i)
    {
        awaitTransfers();
        mClock.advanceSeconds(0.25f);
        vary::update(0.25f);
    }
    ASSERT_EQ(storage->getLevel(), 1);
    EXPECT_TRUE(build->isActionCompleted());
    // The progress of 1 meets the configured amount of 1, which is what completes the quest.
    EXPECT_EQ(build->getProgress(), 1);
    EXPECT_NE(takeJournal().find("onQuestCompleted q_build"), std::string::npos);
    // The completed quest stays active until it is claimed.
    EXPECT_EQ(quests.getActiveQuest("main"), build);

    const int32_t titan = base->getResource(resources::titan);
    const int32_t crystals = base->getCrystals();
    EXPECT_TRUE(quests.claimRewardForActiveQuest("main"));
    // The reward is the 50 titan and 5 crystals that configure() gives each quest. The check
    // expects them in full, so the storages must have room for 50 more titan.
    EXPECT_EQ(base->getResource(resources::titan), titan + 50);
    EXPECT_EQ(base->getCrystals(), crystals + 5);
    EXPECT_TRUE(build->isRewardClaimed());
    EXPECT_FALSE(build->isActive());
    EXPECT_NE(takeJournal().find("onQuestRewardClaimed q_build"), std::string::npos);
    const std::vector<PostedAction> claims = actionsNamed("quest_claim_reward");
    ASSERT_EQ(claims.size(), 1u);
    // The claim names the quest by its config name; the "s:" in front marks a string argument, as
    // "i:" marks an integer.
    EXPECT_EQ(claims[0].args, (Args{{"quest_id", "s:q_build"}}));
    // Its claim opens the next quest's condition.
    ASSERT_TRUE(quests.hasActiveQuest("main"));
    // q_up has q_build as its start condition, and a completed q_build was not enough: it could
    // become active only after the claim.
    Quest* upgrade = quests.getActiveQuest("main");
    EXPECT_STREQ(upgrade->getName(), "q_up");

    // An instant upgrade to level 2 is the upgrade quest's report.
    EXPECT_TRUE(storage->upgradeInstantly(true));
    EXPECT_EQ(storage->getLevel(), 2);
    EXPECT_TRUE(upgrade->isActionCompleted());
}

// Covers setProgressForManual at its limits, then its two refusals, and last the failing of all
// quests that are still incomplete.
TEST_F(QuestsTest, ManualProgressStaysInItsBoundsAndIsSentOnlyWhenItChanges)
{
    configure({{"main",
                {{"q_manual", "client_manual", nullptr, 5, 0, nullptr},
                 {"q_build", "build", "titan_storage", 1, 0, nullptr},
                 {"q_fail", "client_manual", nullptr, 5, 0, nullptr}}}});
    addQuest("main", "q_manual");
    addQuest("main", "q_build");
    addQuest("main", "q_fail");
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    takeJournal();
    QuestList& quests = base->getQuests();
    Quest* manual = quests.findQuest("q_manual");
    const struct
    {
        int32_t value;
        int32_t stored;
        bool sent;
    } steps[] = {{-3, 0, false}, {2, 2, true}, {2, 2, false}, {4, 4, true}, {99, 5, true}};
    // The amount is 5. The value -3 is raised to 0, which is already stored, so nothing is sent; 2
    // is sent once and not again when repeated; 99 is cut to 5, which is sent and completes the
    // quest.
    for (const auto& step : steps)
    {
        manual->setProgressForManual(step.value);
        EXPECT_EQ(manual->getProgress(), step.stored) << step.value;
        const std::vector<PostedAction> sent = actionsNamed("quest_set_progress");
        // Each step flushes on its own, so an action that should not have been sent is blamed on
        // the step that caused it.
        ASSERT_EQ(sent.size(), step.sent ? 1u : 0u) << step.value;
        if (step.sent)
        {
            // The server gets the stored value, not the requested one: the last step sends 5, not
            // 99.
            EXPECT_EQ(sent[0].args,
                      (Args{{"quest_name", "s:q_manual"}, {"progress", "i:" + std::to_string(step.stored)}}));
        }
    }
    EXPECT_TRUE(manual->isActionCompleted());
    // The whole journal is compared, so the five steps told the scripts of one completion and
    // nothing else.
    EXPECT_EQ(takeJournal(), "onQuestCompleted q_manual");
    // Completed: refused.
    {
        zyr_test::AssertCapture asserts;
        manual->setProgressForManual(1);
        EXPECT_EQ(asserts.countExpression("!mActionCompleted"), 1);
    }
    // Not a manual quest: left as it is.
    {
        // The refusal depends on the action type: a build quest gets its progress from the
        // buildings, so the call asserts and the progress stays 0.
        zyr_test::AssertCapture asserts;
        quests.findQuest("q_build")->setProgressForManual(1);
        EXPECT_EQ(asserts.countExpression("mActionType == atManual"), 1);
        EXPECT_EQ(quests.findQuest("q_build")->getProgress(), 0);
    }
    EXPECT_TRUE(actionsNamed("quest_set_progress").empty());

    // Failing the incomplete ones: each told and sent, the completed one kept.
    EXPECT_TRUE(quests.failedAllIncompleteQuests("main"));
    EXPECT_TRUE(quests.findQuest("q_fail")->isActionFailed());
    EXPECT_FALSE(manual->isActionFailed());
    // A failed quest is told through the same onQuestCompleted event as a completed one, so a
    // handler has to ask isActionFailed() to tell them apart.
    EXPECT_EQ(takeJournal(), "onQuestCompleted q_build; onQuestCompleted q_fail");
    // Two actions, for q_build and q_fail. q_manual was completed before and is left out.
    EXPECT_EQ(actionsNamed("quest_set_is_fail").size(), 2u);
}

TEST_F(QuestsTest, JoiningACorporationCompletesAJoinQuest)
{
    configure({{"corp", {{"q_join", "join_corp", nullptr, 1, 0, nullptr}}}});
    addQuest("corp", "q_join");
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    takeJournal();
    Quest* join = base->getQuests().findQuest("q_join");
    // Clearing the id is no join.
    base->getCorporationInfo().setId("");
    EXPECT_FALSE(join->isActionCompleted());
    // Setting a corporation id that is not empty is itself the report: the quest completes inside
    // this call, with no clock or server answer needed.
    base->getCorporationInfo().setId("corp-7");
    EXPECT_TRUE(join->isActionCompleted());
    EXPECT_EQ(join->getProgress(), 1);
    EXPECT_EQ(takeJournal(), "onQuestCompleted q_join");
}

TEST_F(QuestsTest, TheQuestsWaitForTheirUnlock)
{
    configure({{"main", {{"q_manual", "client_manual", nullptr, 5, 0, nullptr}}}});
    addQuest("main", "q_manual");
    // Removes the opened unlock that SetUp added and puts a locked one in its place. This counts
    // on the QUESTS record being the last in the list.
    mProfile.mutable_player_info()->mutable_unlocks()->RemoveLast();
    auto* unlock = mProfile.mutable_player_info()->add_unlocks();
    unlock->set_unlock_type(game_logic::unlocks::QUESTS);
    unlock->set_unlock_state(game_logic::unlocks::LOCKED);
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    // The quest has both a valid entry and a saved record, so only the locked state keeps it out
    // of the list.
    EXPECT_EQ(base->getQuests().findQuest("q_manual"), nullptr);
}

// A downloadable quest's archive is named after the quest and the screen's
// resolution; a name from the server that cannot name a file leaves the
// quest loaded and working, without an archive to wait for.
TEST_F(QuestsTest, TheArchiveNameFollowsTheResolutionAndAnUnsafeNameGivesNone)
{
    // One quest name with the archive name expected at each resolution. An empty archive name
    // means that the quest has none.
    struct Case
    {
        const char* name;
        bool downloadable;
        const char* archive;
        const char* archiveHiRes;
    };
    // The last three are downloadable but hold a slash, a backslash or a control byte. In the last
    // name the hex escape ends before the "u", which is no hex digit, so the name is "q", the byte
    // 1 and "up".
    const Case cases[] = {
        {"q_pic", true, "quest_q_pic", "quest_q_pic_2x"},
        {"q_plain", false, "", ""},
        {"q/up", true, "", ""},
        {"q\\up", true, "", ""},
        {"q\x01up", true, "", ""},
    };
    // The lambda refers to the table instead of copying it, which holds because the table lives
    // until the end of the test, past both loads.
    addConfig("quests", [&cases](plist::Elem root) {
        plist::Elem list = plist::addArray(root, "g1");
        for (const Case& c : cases)
        {
            plist::Elem entry = plist::addDict(list, nullptr);
            plist::addString(entry, "name", c.name);
            plist::addString(entry, "action", "client_manual");
            // An amount of 2 lets the progress of 1 set below be stored without completing the
            // quest.
            plist::addInt(entry, "amount", 2);
            plist::addBool(entry, "downloadable", c.downloadable);
        }
    });
    for (const Case& c : cases)
        addQuest("g1", c.name);
    // The setting is static and shared with other tests, so its former value is kept here and put
    // back at the end.
    const bool hiResBefore = TextureLoader::isHiResEnabled();
    for (const bool hiRes : {false, true})
    {
        SCOPED_TRACE(hiRes ? "high resolution" : "low resolution");
        // Set before the load, so that the base loaded in this pass takes its archive names from
        // this resolution.
        TextureLoader::setHiResEnabled(hiRes);
        zyr_test::LogCapture logs;
        StarBase* base = loadWithHandler();
        ASSERT_NE(base, nullptr);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Quest* quest = base->getQuests().findQuest(c.name);
            ASSERT_NE(quest, nullptr);
            EXPECT_STREQ(quest->getContentName(), hiRes ? c.archiveHiRes : c.archive);
            // Picks the downloadable quests whose name cannot be used for a file. q_plain also has
            // an empty archive name, but it asks for no download and so logs nothing.
            if (c.downloadable && !*c.archive)
            {
                // The log gives the full refused name with the prefix and the resolution's suffix,
                // for example quest_q/up_2x.
                EXPECT_TRUE(logs.contains(std::string("Couldn't add content, name 'quest_") + c.name +
                                          (hiRes ? "_2x" : "") + "' may not name a file!"));
                // With no archive to wait for, the resources count as loaded although the state
                // stays rsNotLoaded. Code that waits must therefore ask isResourcesLoaded() and
                // not compare the state.
                EXPECT_TRUE(quest->isResourcesLoaded());
                EXPECT_EQ(quest->getResourcesState(), Quest::rsNotLoaded);
                quest->setProgressForManual(1);
                EXPECT_EQ(quest->getProgress(), 1);
            }
        }
    }
    TextureLoader::setHiResEnabled(hiResBefore);
}
}  // namespace
