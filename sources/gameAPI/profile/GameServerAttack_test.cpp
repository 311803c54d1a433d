// The loopback server's attack base as the game meets it: searches with and
// without a query session and the not-found answer, the preview, the start,
// the battle's actions and replay stream, and the finish's match.
#include "GameMode.h"

#include "common/config/Config.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/attack/AttackInfoAdsHelper.h"
#include "gameAPI/logic/buildings/BaseStorage.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "tools/game_tools/GameTools.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{
using gameAPI::AttackInfo;
using gameAPI::StarBase;
using namespace qor_test;
namespace profile = gameAPI::profile;

// Plays a whole attack through the real client code against the loopback server. SetUp leaves the
// server with the base fixture's plain handlers, so a test calls install first, which puts the
// game mode in charge of the answers. The test then requests a base, waits in loaded, and compares
// two views of the same events: the client's AttackInfo and match log, and the server's
// transcript. The attack log's queue, the remembered star port and the scenario file live outside
// the fixture object, so TearDown clears them up.
class GameServerAttackTest : public GameAPITest
{
protected:
    void SetUp() override
    {
        GameAPITest::SetUp();
        // The base fixture has just set recordPost as the hook. With it taken off, gPosted stays
        // empty here and the transcript is what tells which requests were sent.
        gameAPI::protocol::setRequestHook(nullptr);
        // The remembered port is static and belongs to no single base, so a value left by an
        // earlier test would still be there when this test's base picks its port.
        AttackInfo::clearRememberedStarPort();
        // The attack log runs on its own queue, which the base fixture does not create. TearDown
        // destroys it under the same id.
        vary::QueueParams recorder;
        recorder.capacity = 1;
        recorder.minStep = 0.0f;
        recorder.maxStep = 1.0f;
        recorder.name = "GAME_ATTACK_LOG_QUEUE";
        ASSERT_TRUE(vary::createQueue(game_queues::kAttackLog, recorder));
        // The sample data folder's battle configs, as the client holds them.
        loadDataConfigs({"units", "technologies", "heroes", "attack", "buildings", "mining"});
    }
    void TearDown() override
    {
        // The profile root goes while the attack log's queue still exists. GameAPITest::TearDown
        // shuts the root down again, so profile::shutdown has to bear a second call.
        profile::shutdown();
        vary::destroyQueue(game_queues::kAttackLog);
        AttackInfo::clearRememberedStarPort();
        // The name is empty when the test ended before install chose one.
        if (!mScenarioFile.empty())
            std::remove(mScenarioFile.c_str());
        GameAPITest::TearDown();
    }
    // Writes the scenario to a file and starts the game mode with it. The process id in the name
    // keeps test processes that run side by side from overwriting each other's file. An empty
    // scenario still writes a file, with no switches in it.
    bool install(const std::string& scenario)
    {
        gameserver::GameModeOptions options;
        options.ownProfileFile = qor_test::ownProfilePath();
        options.clientDataDir = qor_test::dataPath();
        mScenarioFile = "/tmp/qor_attack_scenario_" + std::to_string(getpid());
        // The stream is a temporary, closed at the end of this statement, so the text is in the
        // file before the game mode gets its path.
        std::ofstream(mScenarioFile) << scenario;
        options.scenarioFile = mScenarioFile;
        return mGameMode.install(mServer, options);
    }
    // Waits for the running request to end. A failed request ends the wait too, so the result also
    // asks for a base.
    bool loaded()
    {
        return pumpUntil([] { return !profile::isStarBaseRequesting(); }) && profile::getStarBase();
    }
    std::vector<std::string> transcriptLines() const
    {
        std::vector<std::string> lines;
        for (const gameserver::TranscriptAction& action : mGameMode.transcript())
            lines.push_back(action.toString());
        return lines;
    }
    // Looks for part anywhere inside a line. A hit says nothing of how many lines match or in
    // which order they came.
    static bool has(const std::vector<std::string>& lines, const std::string& part)
    {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    gameserver::GameMode mGameMode;
    std::string mScenarioFile;
};

// Covers the path from search to match in one run, because later steps need the state of earlier
// ones: the enter call needs the chosen port, the match needs the battle, and the recreation needs
// the match id.
TEST_F(GameServerAttackTest, ASearchWhoseSessionIsGoneSearchesAgainAndTheBattleEndsInTheServersMatch)
{
    // The switch gives a path, which of its calls to refuse, and the code: here the second search
    // gets a 404.
    ASSERT_TRUE(install("error proto_gs_api/star_base/attack/search 2 404\n"));
    ASSERT_TRUE(profile::requestStarBaseForAttack("", false, false, false));
    ASSERT_TRUE(loaded());
    EXPECT_STREQ(profile::getStarBaseRef().getAttackInfo().getQuerySession(), "qs-1");
    ASSERT_TRUE(profile::requestStarBaseForAttack("", false, false, false));
    ASSERT_TRUE(loaded());
    // The refused search is not answered: the third search gives the second base.
    EXPECT_STREQ(profile::getStarBaseRef().getAttackInfo().getQuerySession(), "qs-2");
    // Two requests made three calls. The first had no session, the second carried qs-1 and was
    // refused, and the client then repeated it without a session on its own.
    std::vector<std::string> sessions;
    for (const Call& call : mServer.calls())
        if (call.path == "proto_gs_api/star_base/attack/search")
            sessions.push_back(call.arg("query_session"));
    EXPECT_EQ(sessions, (std::vector<std::string>{"", "qs-1", ""}));
    // The 404 led to the repeated search and was not raised as a network error event.
    EXPECT_TRUE(gNetworkErrors.empty());
    // With a player id the client asks for that player's base, which the transcript below shows as
    // a preview of enemy-7 and not as a search.
    ASSERT_TRUE(profile::requestStarBaseForAttack("enemy-7", false, false, false));
    ASSERT_TRUE(loaded());

    StarBase& base = profile::getStarBaseRef();
    AttackInfo& info = base.getAttackInfo();
    ASSERT_EQ(info.getStatus(), AttackInfo::sInited);
    EXPECT_EQ(info.getNumStarports(), 5);
    // The first of the largest; the heroes' allowance of empty ports comes after the default.
    EXPECT_EQ(info.getSelectedStarPortIndex(), 2);
    ASSERT_TRUE(info.selectStartPort(2));
    EXPECT_GT(info.getMercenariesCooldown(), 100);
    EXPECT_EQ(info.getAvailableHeroesSizeByType(0), 1);  // the clone in repair stays home
    EXPECT_EQ(info.getAllBuildings(), 0);
    ASSERT_TRUE(info.startPreview());
    EXPECT_GT(info.getAvailableResource(resources::titan), 0);
    ASSERT_TRUE(info.goToBattle());
    // The test reports the end of loading itself; the battle state is then reached over the next
    // frames.
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return info.inBattle(); }));
    ASSERT_TRUE(info.spawnUnit(0, 0, Vec2(5, 5), false));
    ASSERT_TRUE(info.spawnUnit(1, 0, Vec2(5, 6), false));
    ASSERT_TRUE(info.techUse(0, 0, Vec2(20, 20)));
    auto* storage = static_cast<gameAPI::BaseStorage*>(base.getBuildingByUID(2));
    ASSERT_NE(storage, nullptr);
    // One point more than the full health destroys the storage whatever health it has. This is the
    // hit on building 2 that the transcript must show.
    ASSERT_TRUE(storage->makeDamage(storage->getMaxHealth() + 1));
    // About a second of battle between the events: a slice goes out.
    int32_t frames = 0;
    // The condition is there only to count frames: it first holds on its 31st call. The result is
    // not checked, since passing time is all that is wanted.
    pumpUntil([&] { return ++frames > 30; });
    ASSERT_TRUE(info.hitUnit(AttackInfo::kFirstBattleObjectId, 100));
    // Two battle videos: the finish answer tells when the one with a cooldown was watched.
    gameAPI::AttackInfoAdsHelper& ads = gameAPI::AttackInfoAdsHelper::of(&info);
    ads.enableResources();
    ads.enablePowerUp();
    ASSERT_TRUE(info.finishBattle("surrender"));
    ASSERT_TRUE(pumpUntil([&] { return info.getStatus() == AttackInfo::sFinished; }));
    // The watch time follows the server's clock, so it is compared with that clock and given a
    // minute of slack. The other two videos were not watched and stay at 0.
    EXPECT_GE(int64_t(ads.getResourcesLastWatch()), int64_t(gameserver::serverTimeNow()) - 60);
    EXPECT_EQ(ads.getMedalsLastWatch(), 0u);
    EXPECT_EQ(ads.getFastConstructionLastWatch(), 0u);

    const gameAPI::MatchLog& log = info.getMatchLog();
    ASSERT_TRUE(log.isValid());
    EXPECT_STREQ(log.getMatchId(), "match-1");
    // The server's match and the client's own count of the destruction must agree.
    EXPECT_EQ(log.getDestroyedPersent(), info.getDestroyedPercent());
    EXPECT_GT(log.getGrabResources(resources::titan), 0);
    EXPECT_EQ(log.getNumSpawnedUnitGroups(), 2);
    // The match names no recreation price: both forms are offered.
    gameAPI::MatchLog& battleLog = info.getMatchLog();
    ASSERT_TRUE(battleLog.recreateUnitsForResource());
    ASSERT_TRUE(battleLog.recreateUnitsForCrystals());
    // Both recreation calls have to be answered before the transcript is copied, or their lines
    // could still be absent from it.
    ASSERT_TRUE(pumpUntil([&] { return !battleLog.isRecreationAwaited(); }));

    const std::vector<std::string> lines = transcriptLines();
    EXPECT_TRUE(has(lines, "search query_session=s:"));
    EXPECT_TRUE(has(lines, "search query_session=s:qs-1 refused=i:404"));
    EXPECT_TRUE(has(lines, "recreate_spawn_units match_id=s:match-1"));
    EXPECT_TRUE(has(lines, "recreate_spawn_units_instantly match_id=s:match-1"));
    EXPECT_TRUE(has(lines, "preview player_id=s:enemy-7"));
    EXPECT_TRUE(has(lines, "enter player_id=s:enemy-7 star_port_build_id=i:51"));
    // This is the index of the port in the selection, while the enter call above carries the
    // port's building id, 51.
    EXPECT_EQ(AttackInfo::getRememberedStarPort(), 2);
    EXPECT_TRUE(has(lines, "#0 "));                  // the attack base's actions count from 0
    EXPECT_TRUE(has(lines, "unit_spawn type=i:3"));  // the raiders of star port 51
    EXPECT_TRUE(has(lines, "technology_spawn technology_type=i:1"));
    EXPECT_TRUE(has(lines, "building_hit buildingUID=i:2"));
    EXPECT_TRUE(has(lines, "attack_progress"));
    EXPECT_TRUE(has(lines, "attack_log data=raw:"));
    EXPECT_TRUE(has(lines, "watch_video video_type=i:2 video_id=s:"));
    EXPECT_TRUE(has(lines, "watch_video video_type=i:5 video_id=s:"));
    EXPECT_TRUE(has(lines, "finish battle_time=i:"));
    EXPECT_TRUE(has(lines, "end_reason=s:surrender"));
    EXPECT_TRUE(has(lines, "trailer ok"));
    EXPECT_TRUE(mGameMode.problems().empty()) << (mGameMode.problems().empty() ? "" : mGameMode.problems()[0]);
}

// Asks for the same friend's base twice, first the ground one and then the space one. The loop
// variable chooses the request and is also the expected isSpaceBase.
TEST_F(GameServerAttackTest, TheGuestPathsAnswerTheDefendersBaseAsAGuest)
{
    ASSERT_TRUE(install(""));
    for (bool space : {false, true})
    {
        SCOPED_TRACE(space);
        ASSERT_TRUE(space ? profile::requestGuestSpaceStarBase("friend-5") : profile::requestGuestStarBase("friend-5"));
        ASSERT_TRUE(loaded());
        const StarBase& base = profile::getStarBaseRef();
        EXPECT_EQ(base.getMode(), StarBase::modeGuest);
        EXPECT_STREQ(base.getPlayerId(), "friend-5");
        EXPECT_EQ(base.isSpaceBase(), space);
        // A guest only looks at the base, so its attack info is never set up.
        EXPECT_EQ(base.getAttackInfo().getStatus(), AttackInfo::sInvalid);
    }
    EXPECT_TRUE(has(transcriptLines(), "guest player_id=s:friend-5"));
}
}  // namespace
