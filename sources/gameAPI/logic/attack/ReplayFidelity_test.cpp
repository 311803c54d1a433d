// A replay end to end: the scripted battle is recorded and uploaded to the
// loopback server, which keeps it; its replay comes back as a replay profile
// built from the kept battle, and the sample scripts play it through their
// listener on the replay base's map. The listener hears exactly what the
// recorder wrote, the battle objects stand where the record puts them, and
// the replay itself records and sends nothing.
#include "gameAPI/logic/attack/testing/ReplayBattleFixture.h"
#include "testing/LogCapture.h"

#include <algorithm>
#include <cstdio>

namespace
{
using gameAPI::AttackInfo;
using gameAPI::StarBase;
using namespace qor_test;

// The recorder's calls: the attack's own stream played back alone.
std::vector<std::string> recordedCalls(const std::string& stream)
{
    RecordingListener listener;
    gameAPI::AttackLog player;
    EXPECT_TRUE(player.initPlayer(stream.data(), uint32_t(stream.size())));
    player.setListener(&listener);
    listener.stopOnFinish = &player;
    EXPECT_TRUE(player.startPlaying(180));
    for (int32_t i = 0; i < 20000 && player.getStatus() == gameAPI::AttackLog::sPlaying; ++i)
        player.update(0.1f);
    return listener.calls;
}

int32_t countPrefix(const std::vector<std::string>& calls, const std::string& prefix)
{
    return int32_t(
        std::count_if(calls.begin(), calls.end(), [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
}

// The attack's own actions the server heard (the replay's would add to them).
int32_t attackActionsHeard(const std::vector<gameserver::TranscriptAction>& transcript)
{
    int32_t n = 0;
    for (const gameserver::TranscriptAction& action : transcript)
        for (const char* name : {"attack_log", "unit_spawn", "additional_units_spawn", "merc_spawn", "technology_spawn",
                                 "building_hit", "attack_progress"})
            n += action.name == name ? 1 : 0;
    return n;
}

TEST_F(ReplayBattleTest, TheReplayOfTheKeptBattlePlaysWhatTheRecorderWroteOnTheSameObjects)
{
    const std::string stream = playAttack();
    ASSERT_FALSE(stream.empty());
    ASSERT_FALSE(mMatchId.empty());
    const std::vector<std::string> recorded = recordedCalls(stream);
    // The towers' shots in the attack, by tower.
    const std::string attackShots = mAttackShots;
    const int32_t heardBefore = attackActionsHeard(mGameMode.transcript());

    zyr_test::LogCapture log;
    StarBase* base = loadReplay();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    // The replay base carries the battle's match type.
    EXPECT_EQ(base->getReplayType(), int32_t(StarBase::ReplayBase));
    TeeListener* tee = nullptr;
    ASSERT_TRUE(startReplay(*base, tee));
    const uint32_t replaySize = info.getAttackLog().getDataSize();
    EXPECT_EQ(replaySize, stream.size());
    playFrames([&] { return info.getStatus() == AttackInfo::sFinished; });

    // The stream's end finished the battle and took the listener away.
    EXPECT_EQ(info.getStatus(), AttackInfo::sFinished);
    EXPECT_EQ(gameAPI::AttackListener::get(), nullptr);
    EXPECT_FALSE(towers_logic::TowerLogicBase::isReplayDriving());
    // The trailer's size and digest held.
    EXPECT_FALSE(log.contains("Recorded size")) << log.text();
    EXPECT_FALSE(log.contains("Recorded md5")) << log.text();

    // The listener heard the recorder's calls, in order, with their payloads.
    EXPECT_EQ(tee->calls, recorded);
    EXPECT_GE(countPrefix(recorded, "onUnitMove("), 2);
    EXPECT_GE(countPrefix(recorded, "onTowerTarget("), 2);
    EXPECT_GE(countPrefix(recorded, "onHeroAbility("), 1);
    // Each unit stood at its recorded position when it moved, each tower
    // held its recorded target, each hero ran its recorded ability times.
    EXPECT_EQ(tee->moves, countPrefix(recorded, "onUnitMove("));
    EXPECT_EQ(tee->movesOff, 0);
    EXPECT_EQ(tee->towerTargets, countPrefix(recorded, "onTowerTarget("));
    EXPECT_EQ(tee->towerTargetsOff, 0);
    EXPECT_EQ(tee->abilities, countPrefix(recorded, "onHeroAbility("));
    EXPECT_EQ(tee->abilitiesOff, 0);
    EXPECT_EQ(tee->abilitiesPending(), 0u);
    // The towers fired as often as in the attack.
    const std::string replayShots = towerShots();
    EXPECT_EQ(replayShots, attackShots);
    EXPECT_NE(replayShots.find(":"), std::string::npos);

    // Each unit lost what the record's hits say, once: the replayed shots'
    // own hits do not count again.
    ASSERT_FALSE(tee->hitPercents.empty());
    for (const auto& [uid, percent] : tee->hitPercents)
    {
        SCOPED_TRACE(uid);
        const std::string loss = eval("for _, u in ipairs(Units.order) do if u.uid == " + std::to_string(uid) +
                                      " then return string.format('%g %g', u.maxHealth - u.health, u.maxHealth) "
                                      "end end return 'none'");
        ASSERT_NE(loss, "none");
        double lost = 0, max = 0;
        ASSERT_EQ(sscanf(loss.c_str(), "%lf %lf", &lost, &max), 2);
        const double expected = std::min(max, max * percent / 100.0);
        // A unit left with less than a whole percent falls.
        EXPECT_TRUE(std::abs(lost - expected) < 1e-3 || (lost == max && expected >= max * 0.99))
            << lost << " of " << max << " for " << percent << "%";
    }

    // Nothing was recorded and no attack action went out during the replay.
    EXPECT_EQ(info.getAttackLog().getMode(), gameAPI::AttackLog::modePlayer);
    EXPECT_EQ(info.getAttackLog().getDataSize(), replaySize);
    gameAPI::protocol::sendActionsForced(false);
    pumpUntil([] { return !gameAPI::protocol::isActionRequestInFlight(); });
    EXPECT_EQ(attackActionsHeard(mGameMode.transcript()), heardBefore);
    const std::string journal = scriptJournal();
    EXPECT_NE(journal.find("replay listener set up; preview true, battle true"), std::string::npos) << journal;
    EXPECT_NE(journal.find("replay finished: units:"), std::string::npos) << journal;
}

TEST_F(ReplayBattleTest, AChangedByteIsReportedAndThePlaybackGoesOn)
{
    changeReplayByte(-2);  // the trailer's last digest digit
    ASSERT_FALSE(playAttack().empty());
    zyr_test::LogCapture log;
    StarBase* base = loadReplay();
    ASSERT_NE(base, nullptr);
    TeeListener* tee = nullptr;
    ASSERT_TRUE(startReplay(*base, tee));
    EXPECT_TRUE(log.contains("Recorded md5")) << log.text();
    AttackInfo& info = base->getAttackInfo();
    playFrames([&] { return info.getStatus() == AttackInfo::sFinished; });
    EXPECT_EQ(info.getStatus(), AttackInfo::sFinished);
    EXPECT_EQ(countPrefix(tee->calls, "onFinish("), 1);
    EXPECT_NE(transcriptText().find("replay match_id=s:" + mMatchId + " changed_byte=i:"), std::string::npos)
        << transcriptText();
}

TEST_F(ReplayBattleTest, AnUnknownMatchIsAnErrorAndLeavesNoBase)
{
    ASSERT_FALSE(playAttack().empty());
    gNetworkErrors.clear();
    ASSERT_TRUE(gameAPI::profile::requestStarBaseForReplay("no-such-match", false, false));
    ASSERT_TRUE(pumpUntil([] { return !gameAPI::profile::isStarBaseRequesting(); }));
    EXPECT_EQ(gameAPI::profile::getStarBase(), nullptr);
    EXPECT_EQ(gNetworkErrors, std::vector<int32_t>{404});
    EXPECT_NE(transcriptText().find("replay match_id=s:no-such-match refused=i:404"), std::string::npos);
}
}  // namespace
