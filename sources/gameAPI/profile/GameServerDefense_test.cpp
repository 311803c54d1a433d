// The loopback server's defense base as the game meets it: the two defense
// requests and their keys, the defense record of the answer, the wave
// reports in the transcript with their parameters checked, and the own
// base after the run with its reward collected.
#include "GameMode.h"

#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/buildings/HeroPad.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameAPI/profile/DefenseRequests.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/defense/defense_logic.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
using gameAPI::AttackInfo;
using gameAPI::StarBase;
using namespace qor_test;
namespace profile = gameAPI::profile;

// Runs the two defense requests and a defense battle against the loopback server's game mode.
// Unlike the attack tests, SetUp installs the game mode itself and without a scenario, so a test
// can start with its request. Client actions wait in the action channel until flushed sends them;
// only then can transcriptText show them. The checks compare the client's defense record with what
// the server wrote down, including its list of problems.
class GameServerDefenseTest : public GameAPITest
{
protected:
    void SetUp() override
    {
        GameAPITest::SetUp();
        // Takes off the base fixture's recording hook, so these tests judge the posts by the
        // server's transcript alone.
        gameAPI::protocol::setRequestHook(nullptr);
        vary::QueueParams recorder;
        recorder.capacity = 1;
        recorder.minStep = 0.0f;
        recorder.maxStep = 1.0f;
        recorder.name = "GAME_ATTACK_LOG_QUEUE";
        ASSERT_TRUE(vary::createQueue(game_queues::kAttackLog, recorder));
        loadDataConfigs({"units", "technologies", "heroes", "attack", "buildings", "mining", "defense_mode"});
        gameserver::GameModeOptions options;
        options.ownProfileFile = qor_test::ownProfilePath();
        options.clientDataDir = qor_test::dataPath();
        ASSERT_TRUE(mGameMode.install(mServer, options));
    }
    void TearDown() override
    {
        // The root is shut down before the attack log's queue is destroyed, and then a second time
        // by the base TearDown.
        profile::shutdown();
        vary::destroyQueue(game_queues::kAttackLog);
        GameAPITest::TearDown();
    }
    // The request flag drops after a failure as well, so a base must also be there.
    bool loaded()
    {
        return pumpUntil([] { return !profile::isStarBaseRequesting(); }) && profile::getStarBase();
    }
    // Joins the transcript into one text with a line for each action, so that a search with a line
    // break in it can check that two actions follow each other directly.
    std::string transcriptText() const
    {
        std::string text;
        for (const gameserver::TranscriptAction& action : mGameMode.transcript())
        {
            // Without the number and time: "name args".
            const std::string line = action.toString();
            // For "#0 t=0 set_name name=s:Nova" the "t=" is at 3, the search for a space starts at
            // 5 and finds it at 6, and the text from 7 on is "set_name name=s:Nova".
            const size_t at = line.find(' ', line.find("t=") + 2);
            text += line.substr(at + 1) + "\n";
        }
        return text;
    }
    // Sends the waiting actions and runs frames until no action request is in flight. Without this
    // the transcript would be read before the server had the actions.
    bool flushed()
    {
        gameAPI::protocol::sendActionsForced(false);
        return pumpUntil([] { return !gameAPI::protocol::isActionRequestInFlight(); });
    }

    gameserver::GameMode mGameMode;
};

// Makes the developer's request first and the ordinary one second. The base checked at the end is
// therefore the one from the preview answer.
TEST_F(GameServerDefenseTest, TheDefenseRequestsSendTheirKeysAndLoadADefenseBaseWithItsRecord)
{
    ASSERT_TRUE(profile::requestDevStarBaseForDefense("p-9", 2));
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(profile::requestStarBaseForDefense());
    ASSERT_TRUE(loaded());
    std::vector<Call> calls;
    // Keeps the calls whose path starts with the defense prefix: rfind with position 0 can match
    // only at the start.
    for (const Call& call : mServer.calls())
        if (call.path.rfind("proto_gs_api/star_base/defense/", 0) == 0)
            calls.push_back(call);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].path, "proto_gs_api/star_base/defense/select_starbase");
    EXPECT_EQ(calls[0].arg("player_id"), "p-9");
    // The number travels as its four raw bytes and not as digits. The size is checked first so
    // that the copy below cannot read past the end; client and server share the machine, so the
    // byte order is the same.
    const std::string difficulty = calls[0].arg("difficulty");
    ASSERT_EQ(difficulty.size(), 4u);
    int32_t value = 0;
    memcpy(&value, difficulty.data(), 4);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(calls[1].path, "proto_gs_api/star_base/defense/preview");
    EXPECT_FALSE(calls[1].arg("player_id").size());
    // The line break right after "defense/preview" shows that this call had no arguments, and the
    // joined text shows that it came straight after the other one.
    EXPECT_NE(transcriptText().find("defense/select_starbase player_id=s:p-9 difficulty=i:2\ndefense/preview\n"),
              std::string::npos)
        << transcriptText();

    StarBase& base = profile::getStarBaseRef();
    ASSERT_TRUE(base.isDefenseBase());
    // A defense base has the attack mode too. What tells it apart is isDefenseBase and the attack
    // info's isDefenseMode.
    EXPECT_EQ(base.getMode(), StarBase::modeAttack);
    EXPECT_TRUE(base.getAttackInfo().isDefenseMode());
    const gameAPI::DefenseInfo& record = base.getDefenseInfo();
    EXPECT_EQ(record.getWaveNumber(), 3u);
    EXPECT_EQ(record.getEarnedRewards().getCount(ResourceWS::RED_CREDITS), 25);
    EXPECT_FLOAT_EQ(record.getHeroHealth(1), 0.0f);  // the killer fell
    EXPECT_FLOAT_EQ(record.getHeroHealth(0), 0.6f);  // the tank is wounded
    EXPECT_EQ(record.getBattleRemainedTime(), 300);
    // The fallen killer's pad stands empty; the tank's still holds it.
    const std::vector<gameAPI::Building*>* pads = base.getBuildingsOfType(gameAPI::buildings::btHeroPad);
    ASSERT_NE(pads, nullptr);
    // Counts the pads that hold a hero. Only the tank's does, so the count is 1 however many pads
    // there are.
    int32_t manned = 0;
    for (gameAPI::Building* pad : *pads)
        manned += static_cast<gameAPI::HeroPad*>(pad)->getHeroesSize() > 0 ? 1 : 0;
    EXPECT_EQ(manned, 1);
    EXPECT_TRUE(mGameMode.problems().empty());
}

// Follows one run from the battle to the collected reward. It sends one good and one incomplete
// wave report, so exactly one problem must stand at the end.
TEST_F(GameServerDefenseTest, WaveReportsReachTheTranscriptAndTheOwnBaseThenCollectsTheFinishedRun)
{
    ASSERT_TRUE(profile::requestStarBaseForDefense());
    ASSERT_TRUE(loaded());
    AttackInfo& info = profile::getStarBaseRef().getAttackInfo();
    defense_logic::prepareToStart();
    ASSERT_TRUE(info.startPreview());
    ASSERT_TRUE(info.goToBattle());
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return info.inBattle(); }));
    // Ends the wave directly, without fighting it out. The report goes out with the statistics as
    // they are, which is why the buildings' part is an empty "{}" and the damage is 0.
    defense_logic::_finishWave();
    // A report without its parameters is the server's problem to see.
    gameAPI::protocol::sendAttackAction(gameAPI::protocol::aaFinishWave, {{"damage", static_cast<const char*>("1.0")}});
    ASSERT_TRUE(flushed());
    const std::string text = transcriptText();
    EXPECT_NE(text.find("finish_wave buildings_stats=s:{} heroes_stats=s:{"), std::string::npos) << text;
    EXPECT_NE(text.find("damage=s:0.000000 battle_time=i:"), std::string::npos) << text;
    // A copy of the list: the good report adds nothing to it, and the report with only its damage
    // adds one entry.
    const std::vector<std::string> problems = mGameMode.problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("does not carry its five parameters in order"), std::string::npos) << problems[0];

    // Home: the run is over and its reward waits; collecting it tells the server once.
    ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));
    ASSERT_TRUE(loaded());
    // The record belongs to the base just loaded, so it is fetched anew after each load and not
    // kept from the defense base.
    gameAPI::DefenseInfo& record = profile::getStarBaseRef().getDefenseInfo();
    EXPECT_TRUE(record.isFinished());
    ASSERT_TRUE(record.canCollectReward());
    ASSERT_TRUE(record.collectReward());
    ASSERT_TRUE(flushed());
    EXPECT_NE(transcriptText().find("collect_defense_match_reward\n"), std::string::npos) << transcriptText();
    // Loads the base once more to see the server's side of it: the reward must be gone there too,
    // not only in the client's record.
    ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));
    ASSERT_TRUE(loaded());
    const gameAPI::DefenseInfo& after = profile::getStarBaseRef().getDefenseInfo();
    EXPECT_FALSE(after.canCollectReward());
    EXPECT_EQ(after.getNumLastResults(), 2);
    // Still the one problem from the incomplete report, so collecting the reward added none.
    EXPECT_EQ(mGameMode.problems().size(), 1u);
}
}  // namespace
