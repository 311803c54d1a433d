// The loopback server's game mode as the game meets it: the own base from
// the encoded profile, the player actions in the transcript, the scenario
// switches.
#include "GameMode.h"

#include "gameAPI/logic/buildings/Building.h"
#include "common/config/Config.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "network/GSProtocol/ServerTime.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using gameAPI::Building;
using gameAPI::StarBase;
using namespace qor_test;
namespace buildings = gameAPI::buildings;
namespace profile = gameAPI::profile;

class GameServerGameModeTest : public GameAPITest
{
protected:
    void SetUp() override
    {
        GameAPITest::SetUp();
        gameAPI::protocol::setRequestHook(nullptr);  // the real server's view only
    }

    bool install(const std::string& scenario = std::string())
    {
        gameserver::GameModeOptions options;
        options.ownProfileFile = QOR_OWN_PROFILE;
        options.clientDataDir = QOR_DATA_DIR;
        if (!scenario.empty())
        {
            mScenarioFile = "/tmp/qor_scenario_" + std::to_string(getpid());
            std::ofstream(mScenarioFile) << scenario;
            options.scenarioFile = mScenarioFile;
        }
        return mGameMode.install(mServer, options);
    }

    void TearDown() override
    {
        if (!mScenarioFile.empty())
            std::remove(mScenarioFile.c_str());
        GameAPITest::TearDown();
    }

    bool loadOwnBase()
    {
        return profile::requestOwnStarBase(profile::btOwn) &&
               pumpUntil([] { return !profile::isStarBaseRequesting(); }) && profile::getStarBase();
    }

    gameserver::GameMode mGameMode;
    std::string mScenarioFile;
};

TEST_F(GameServerGameModeTest, TheOwnBaseComesWithTheSevenStartingBuildingsAndTheRequestersId)
{
    ASSERT_TRUE(install());
    ASSERT_TRUE(loadOwnBase());
    const StarBase& base = profile::getStarBaseRef();
    EXPECT_EQ(base.getMode(), StarBase::modeOwn);
    EXPECT_STREQ(base.getPlayerId(), "A1");  // the account the test client signs with
    for (int32_t type : {buildings::btHeadquarters, buildings::btDronPod, buildings::btTitanMine,
                         buildings::btTitanStorage, buildings::btGattlingTower, buildings::btWall,
                         buildings::btEnergyGenerator})
        EXPECT_EQ(base.getBuildingsCount(type), 1) << type;
    // The headquarters' running upgrade holds the pod's drone.
    EXPECT_EQ(base.getDrones().getDronsCount(), 1);
    EXPECT_EQ(base.getDrones().getPodDrone(0)->busy, 1);
    EXPECT_TRUE(base.getCurrentHQ()->isUpgrading());
    EXPECT_FLOAT_EQ(base.getCurrentHQ()->getUpgradeRemainedTime(), 6600.0f);
    // The additional drones: one for good, one ending 125 s after the answer.
    ASSERT_EQ(base.getDrones().getAdditionalDronesCount(), 2);
    EXPECT_EQ(base.getDrones().getAdditionalDroneEndTimestamp(0), gameAPI::Drones::kNever);
    EXPECT_NEAR(double(base.getDrones().getAdditionalDroneEndTimestamp(1)),
                double(GSProtocol::getServerTimeLastSync() + 125), 2.0);
    EXPECT_EQ(gameAPI::protocol::getSendIntervalMs(), 5000);
    EXPECT_EQ(gameAPI::protocol::getActionCounter(), 1u);
    EXPECT_EQ(gameAPI::BaseObjectUID::getLastUID(), 21u);
    // The configs the client sent match its data folder.
    EXPECT_TRUE(mGameMode.problems().empty());
}

TEST_F(GameServerGameModeTest, PlayerActionsReachTheTranscriptWithTheirNumbersRunningOn)
{
    ASSERT_TRUE(install());
    ASSERT_TRUE(loadOwnBase());
    Building* hq = profile::getStarBaseRef().getBuildingByUID(1);
    ASSERT_NE(hq, nullptr);
    ASSERT_TRUE(hq->setPosition(Vec2(hq->getPosition().x + 1, hq->getPosition().y)));
    gameAPI::protocol::sendStarBaseAction(gameAPI::protocol::sbaMineCollectResources,
                                          {gameAPI::protocol::NamedUniParam("objUID", int32_t(3))});
    gameAPI::protocol::flushActions(true);
    ASSERT_TRUE(pumpUntil([this] { return mGameMode.batchesAccepted() == 1; }));
    const std::vector<gameserver::TranscriptAction> transcript = mGameMode.transcript();
    ASSERT_EQ(transcript.size(), 2u);
    EXPECT_EQ(transcript[0].name, "building_set_position");
    EXPECT_EQ(transcript[0].number, 1u);
    EXPECT_EQ(transcript[0].args, (std::vector<std::string>{"objUID=i:1", "x=i:21", "y=i:20"}));
    EXPECT_EQ(transcript[1].number, 2u);
    EXPECT_EQ(transcript[1].toString().substr(0, 3), "#2 ");
    EXPECT_TRUE(mGameMode.problems().empty());
}

TEST_F(GameServerGameModeTest, ScenarioSwitchesFailTheirAnswersAndUnknownPathsAreNamed)
{
    ASSERT_TRUE(install("# the second batch is refused\nfail_apply_actions 1\n"));
    ASSERT_TRUE(loadOwnBase());
    gameAPI::protocol::sendStarBaseAction(gameAPI::protocol::sbaBuildingUpgradeStart);
    gameAPI::protocol::flushActions(true);
    ASSERT_TRUE(pumpUntil([] { return !gNetworkErrors.empty(); }));
    EXPECT_EQ(gNetworkErrors.back(), 4100);
    EXPECT_EQ(mGameMode.batchesAccepted(), 0u);

    gs_protocol::KeyValues none;
    ASSERT_NE(GSProtocol::makeRequest("proto_gs_api/nowhere", none, profile::getGameAPIQueue()),
              GSProtocol::GS_HANDLE_INVALID);
    ASSERT_TRUE(pumpUntil([this] { return !mGameMode.problems().empty(); }));
    EXPECT_EQ(mGameMode.problems().back(), "no answer for 'proto_gs_api/nowhere'");
}

TEST_F(GameServerGameModeTest, AFailingEnterLeavesNoBase)
{
    ASSERT_TRUE(install("fail_enter\n"));
    ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));
    ASSERT_TRUE(pumpUntil([] { return !profile::isStarBaseRequesting(); }));
    EXPECT_EQ(profile::getStarBase(), nullptr);
    EXPECT_EQ(gNetworkErrors, (std::vector<int32_t>{503}));
}
std::vector<std::pair<int32_t, std::string>> gNameResults;  // event 135, in order
void recordNameResult(unsigned char, void* data)
{
    const auto* result = static_cast<const profile::PlayerNameResult*>(data);
    gNameResults.emplace_back(result->result, result->name);
}

TEST_F(GameServerGameModeTest, TheOwnRecordCarriesTheFiguresAndSetNameTakesOrRefusesByScenario)
{
    ASSERT_TRUE(install("refuse_set_name 2 555405\n"));
    ASSERT_TRUE(loadOwnBase());
    StarBase* base = profile::getStarBase();
    EXPECT_STREQ(base->getPlayerInfo().getName(), "Commander");
    EXPECT_EQ(base->getCrystals(), 500);
    EXPECT_EQ(base->getRank(), 2);
    EXPECT_EQ(base->getPlayerInfo().getResourceCapacity(2), 200);
    EXPECT_EQ(base->getPlayerInfo().getUnlocks().getState(gameAPI::Unlocks::MAIN), gameAPI::Unlocks::OPENED);

    gNameResults.clear();
    event::regCallback(EVENT_PLAYER_NAME_CHANGE, recordNameResult);
    ASSERT_TRUE(base->getPlayerInfo().setPlayerName("Nova", false));
    ASSERT_TRUE(pumpUntil([] { return gNameResults.size() == 1; }));
    ASSERT_TRUE(base->getPlayerInfo().setPlayerName("Vega", true));
    ASSERT_TRUE(pumpUntil([] { return gNameResults.size() == 2; }));
    event::unregCallback(EVENT_PLAYER_NAME_CHANGE, recordNameResult);
    EXPECT_EQ(gNameResults[0], (std::pair<int32_t, std::string>{0, "Nova"}));
    EXPECT_EQ(gNameResults[1].first, 2);
    EXPECT_STREQ(base->getPlayerInfo().getName(), "Nova");

    std::vector<std::string> requests;
    for (const gameserver::TranscriptAction& action : mGameMode.transcript())
        if (action.name == "set_name")
            requests.push_back(action.toString());
    EXPECT_EQ(requests, (std::vector<std::string>{"#0 t=0 set_name name=s:Nova set_to_zero=s:false",
                                                  "#0 t=0 set_name name=s:Vega set_to_zero=s:true"}));
}

std::vector<int32_t> gConfigChecks;  // event 30, in order
void recordConfigCheck(unsigned char, void* data)
{
    gConfigChecks.push_back(*static_cast<const int32_t*>(data));
}

TEST_F(GameServerGameModeTest, TheEnginesConfigCheckFindsEveryConfigCurrentAndOddPairsAreNamed)
{
    ASSERT_TRUE(install());
    gConfigChecks.clear();
    event::regCallback(EVENT_CONFIG_CHECK_FINISHED, recordConfigCheck, true);
    config::checkForUpdates(~uint64_t(0), nullptr);
    ASSERT_TRUE(pumpUntil([] { return !gConfigChecks.empty(); }));
    event::unregCallback(EVENT_CONFIG_CHECK_FINISHED, recordConfigCheck);
    EXPECT_EQ(gConfigChecks, std::vector<int32_t>{0});
    EXPECT_EQ(mServer.callCount("proto_gs_api/configs/check_updates"), 1u);
    EXPECT_TRUE(mGameMode.problems().empty());

    // A pair that names no engine config, or a value that is no MD5 text.
    gs_protocol::KeyValues odd;
    gs_protocol::addKeyValue(odd, "maps", "");
    gs_protocol::addKeyValue(odd, "sounds", "not-a-digest");
    ASSERT_NE(GSProtocol::makeRequest("proto_gs_api/configs/check_updates", odd, profile::getGameAPIQueue()),
              GSProtocol::GS_HANDLE_INVALID);
    ASSERT_TRUE(pumpUntil([this] { return mGameMode.problems().size() == 2; }));
    EXPECT_EQ(mGameMode.problems(),
              (std::vector<std::string>{"check_updates: 'maps' is no config the engine checks",
                                        "check_updates: config 'sounds' sent with 'not-a-digest', which is no MD5 text"}));
}
}  // namespace
