// The sample scripts' attack (data/scripts/battle/Attack.lua) against the
// loopback server's attack base: the scripted battle with its orders, its
// statistics and its finish reason, the panel's figures, and the return to
// the own base of a session left going to battle.
#include "gameAPI/logic/attack/testing/AttackScriptFixture.h"
#include "gameplay/game/Game.h"

#include <string>

namespace
{
using gameAPI::AttackInfo;
using gameAPI::StarBase;
using namespace qor_test;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class AttackScriptTest : public AttackScriptFixture
{
};

// Plays one battle from search to finish and checks it from two sides: the journal the Lua handler
// wrote and the actions the loopback server received. Both are read only after the status reaches
// sFinished, so the lines of the ending are in them.
TEST_F(AttackScriptTest, TheScriptedBattleRunsItsOrdersAndFinishesWithItsReasonAndStatistics)
{
    StarBase* base = searchAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    ASSERT_TRUE(enterBattle(info));
    ASSERT_TRUE(pumpUntil([&] { return info.getStatus() == AttackInfo::sFinished; }));
    const std::string journal = scriptJournal();
    for (const char* line :
         {"attack status 4", "attack battle starts", "attack order 1 at 1 s: three riders of the main army",
          "attack rider: true uid 10000", "attack rider: true uid 10002", "attack fourth rider: false",
          "attack helicopter: true uid 10004", "attack grenadier: true uid 10005", "attack mercenary: true uid 10007",
          "attack tank: true uid 10008", "attack technology: true", "attack rider hit: true",
          "attack rider killed: true", "attack building 2 takes 100%: true, health 0", "attack tank hit: true",
          "attack finish: true", "attack status 6"})
        EXPECT_NE(journal.find(line), std::string::npos) << line << "\n" << journal;
    // The orders run once each, in order.
    EXPECT_LT(journal.find("order 1 at"), journal.find("order 2 at"));
    // The second search starts one character past the first match, so it can only find a repeat of
    // the order.
    EXPECT_EQ(journal.find("order 9 at", journal.find("order 9 at") + 1), std::string::npos);

    // The server heard the spawns, the technology, the hero and the finish
    // with the scripts' reason and statistics; its match came back.
    const std::string transcript = transcriptText();
    // Each entry is a piece of a transcript line, which transcriptText() builds as the action's
    // name followed by its arguments, split by spaces. Entries that stop after "i:" accept
    // whatever number follows.
    for (const char* line : {"enter player_id=s:enemy-7 star_port_build_id=i:51", "unit_spawn type=i:3",
                             "additional_units_spawn units_type=i:6", "additional_units_spawn units_type=i:2",
                             "merc_spawn", "hero_clones_spawn hero_type=i:1 clone_uid=i:0",
                             "technology_spawn technology_type=i:", "hero_damage hero_type=i:1",
                             "end_reason=s:scripted_end", "stats=s:spawned 1:1,2:3,5:2 destroyed 20", "trailer ok"})
        EXPECT_NE(transcript.find(line), std::string::npos) << line << "\n" << transcript;
    EXPECT_EQ(countOf(transcript, "merc_spawn"), 1);
    EXPECT_EQ(countOf(transcript, "unit_spawn type=i:3"), 3);
    // The streamed front() is evaluated only when the expectation fails, that is when the list has
    // an entry.
    EXPECT_TRUE(mGameMode.problems().empty()) << mGameMode.problems().front();
    EXPECT_NE(journal.find("attack match match-"), std::string::npos) << journal;
    EXPECT_EQ(eval("return StarBaseHelper:getBattleMatchLog():isValid()"), "true");
}

// Reads the panel's text twice, before and after the preview starts, because the status, the timer
// and the loot change with it while the battle has not begun.
TEST_F(AttackScriptTest, ThePanelShowsTheStatusTimerDestructionLootAndStarPort)
{
    StarBase* base = searchAttack();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(eval("return table.concat(Attack.describe(), ' | ')"),
              "attack on Raider Nine: set up, 0 s left | destroyed 0%, loot 0 titan (0 with bonuses) of 0 | "
              "star port 2 of 5 (uid 51, 30 places)");
    ASSERT_TRUE(base->getAttackInfo().startPreview());
    const std::string preview = eval("return Attack.describe()[1] .. ' | ' .. Attack.describe()[2]");
    // The two lines were joined with " | ", so cutting at the first " |" leaves the status line
    // alone for an exact comparison.
    EXPECT_EQ(preview.substr(0, preview.find(" |")), "attack on Raider Nine: preview, 30 s left");
    // Finding no such text means the loot figures have moved away from the zeros shown before the
    // preview.
    EXPECT_EQ(preview.find("loot 0 titan (0 with bonuses) of 0"), std::string::npos) << preview;
    EXPECT_EQ(eval("return Attack.describeMatch()"), "no match log");
}

// The server refuses the battle's start, so the session stays in sGoingToBattle and the script's
// own waiting limit has to end it.
TEST_F(AttackScriptTest, ASessionLeftGoingToBattleReturnsToTheOwnBaseAfterItsLimit)
{
    // Must come before searchAttack(), which hands the scenario file to the game mode when it
    // installs it.
    failAttackEnter();
    StarBase* base = searchAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    ASSERT_TRUE(info.startPreview() && info.goToBattle());
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    ASSERT_TRUE(pumpUntil([] { return !gNetworkErrors.empty(); }));
    EXPECT_EQ(info.getStatus(), AttackInfo::sGoingToBattle);
    const size_t ownEnters = callsTo(kEnter);
    // Three updates of 6 s make 18 s, still under the limit of 20; the update of 2 s below reaches
    // it.
    for (int i = 0; i < 3; ++i)
        eval("Attack.update(6)");
    EXPECT_EQ(callsTo(kEnter), ownEnters);
    EXPECT_EQ(scriptJournal().find("back to the own base"), std::string::npos);
    eval("Attack.update(2)");
    EXPECT_NE(scriptJournal().find("attack no battle after 20 s: back to the own base"), std::string::npos);
    // The game's start on the own base is not this test's.
    event::unregCallback(EVENT_STAR_BASE_LOADED, game::onEvent);
    // The base pointer is tested first because there may be none while one base replaces the
    // other.
    ASSERT_TRUE(pumpUntil([] {
        return gameAPI::profile::getStarBase() && gameAPI::profile::getStarBase()->getMode() == StarBase::modeOwn;
    }));
    // Exactly one more enter call: the return asks for the own base once.
    EXPECT_EQ(callsTo(kEnter), ownEnters + 1);
}
}  // namespace
