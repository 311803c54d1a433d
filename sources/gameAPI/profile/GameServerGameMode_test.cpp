// The loopback server's game mode as the game meets it: the own base from
// the encoded profile, the player actions in the transcript, the scenario
// switches.
#include "GameMode.h"
#include "ServerClock.h"

#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/buildings/Headquarters.h"
#include "gameAPI/logic/buildings/SpaceConcentrateMine.h"
#include "gameAPI/logic/buildings/SpacePlatform.h"
#include "gameAPI/logic/buildings/SpaceShuttle.h"
#include "gameAPI/logic/buildings/TechCenter.h"
#include "gameAPI/logic/resources/ResourceWS.h"
#include "common/config/Config.h"
#include "core/plist/Plist.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "gameplay/map/MapCoords.h"
#include "network/GSProtocol/ServerTime.h"

#include <cstdio>
#include <fstream>
#include <iterator>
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

// Checks the game mode's own base, its space part, the player's actions and the scenario switches
// through the real client code. A test calls install, usually with a few lines of scenario, before
// its first request. Most then load the own base, act on it, flush the action channel and wait
// until the server has accepted the batch, since the transcript shows an action only once it has
// arrived. Some skip the base and post to a path directly to look at the bare answer. An empty
// problems list means that the server found nothing odd in what it was sent.
class GameServerGameModeTest : public GameAPITest
{
protected:
    void SetUp() override
    {
        GameAPITest::SetUp();
        gameAPI::protocol::setRequestHook(nullptr);  // the real server's view only
    }

    // Without a scenario no file is written and mScenarioFile stays empty, which TearDown reads as
    // nothing to remove. A scenario holds one switch on a line, such as "fail_enter", and lines
    // that start with "#" are remarks.
    bool install(const std::string& scenario = std::string())
    {
        gameserver::GameModeOptions options;
        options.ownProfileFile = qor_test::ownProfilePath();
        options.clientDataDir = qor_test::dataPath();
        if (!scenario.empty())
        {
            mScenarioFile = "/tmp/qor_scenario_" + std::to_string(getpid());
            // The temporary stream closes with this statement, so the file is complete before its
            // path is handed on.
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

    // Hides GameAPITest's function of the same name. That one clears the server's recorded calls
    // after the load; this one leaves them, so a test can count the enter calls. The base is asked
    // for last because a refused request also ends the wait.
    bool loadOwnBase()
    {
        return profile::requestOwnStarBase(profile::btOwn) &&
               pumpUntil([] { return !profile::isStarBaseRequesting(); }) && profile::getStarBase();
    }

    gameserver::GameMode mGameMode;
    std::string mScenarioFile;
};

// Compares the loaded base with the sample profile figure by figure. A change to that profile has
// to be carried over to the numbers here.
TEST_F(GameServerGameModeTest, TheOwnBaseComesWithTheSevenStartingBuildingsAndTheRequestersId)
{
    ASSERT_TRUE(install());
    ASSERT_TRUE(loadOwnBase());
    const StarBase& base = profile::getStarBaseRef();
    EXPECT_EQ(base.getMode(), StarBase::modeOwn);
    EXPECT_STREQ(base.getPlayerId(), "A1");  // the account the test client signs with
    for (int32_t type : {buildings::btHeadquarters, buildings::btTitanMine, buildings::btTitanStorage,
                         buildings::btWall, buildings::btEnergyGenerator})
        EXPECT_EQ(base.getBuildingsCount(type), 1) << type;
    // The artifacts' own tower and totem stand beside the first tower.
    EXPECT_EQ(base.getBuildingsCount(buildings::btGattlingTower), 2);
    EXPECT_EQ(base.getBuildingsCount(buildings::btAmplifyingTower), 1);
    // Four drone pods (the last one beside the tech centre); the
    // headquarters' running upgrade holds the first one's drone.
    EXPECT_EQ(base.getBuildingsCount(buildings::btDronPod), 4);
    EXPECT_EQ(base.getDrones().getDronsCount(), 4);
    // busy holds the id of the building the drone works on: 1 is the headquarters, and a free
    // drone has -1.
    EXPECT_EQ(base.getDrones().getPodDrone(0)->busy, 1);
    EXPECT_TRUE(base.getCurrentHQ()->isUpgrading());
    EXPECT_FLOAT_EQ(base.getCurrentHQ()->getUpgradeRemainedTime(), 6600.0f);
    // The additional drones: one for good, one ending 125 s after the answer,
    // and the phantom drone pod's.
    ASSERT_EQ(base.getDrones().getAdditionalDronesCount(), 3);
    EXPECT_EQ(base.getDrones().getAdditionalDroneEndTimestamp(0), gameAPI::Drones::kNever);
    // The end is counted from the last time sync, so the exact value differs from run to run. With
    // a sync at 1000 the end may lie between 1123 and 1127.
    EXPECT_NEAR(double(base.getDrones().getAdditionalDroneEndTimestamp(1)),
                double(GSProtocol::getServerTimeLastSync() + 125), 2.0);
    // The interval and the counter come from the game mode's profile. The fixture's ownProfile,
    // with 2000 and 7, is not in use here.
    EXPECT_EQ(gameAPI::protocol::getSendIntervalMs(), 5000);
    EXPECT_EQ(gameAPI::protocol::getActionCounter(), 1u);
    // The highest id of the ground record. The space part's ids start at 200 and do not raise it.
    EXPECT_EQ(gameAPI::BaseObjectUID::getLastUID(), 69u);
    // Four garbage records and two phantom objects, two decorations.
    EXPECT_EQ(base.getGarbageCount(), 6);
    EXPECT_EQ(base.getDecorationsCount(), 2);
    // The configs the client sent match its data folder.
    EXPECT_TRUE(mGameMode.problems().empty());
}

// The space part of the sample profile: its platform tiles, the build
// running on the last one, and the buildings that stand on them.
constexpr uint32_t kSpaceTiles[] = {200, 201, 202, 203, 204, 205};
// The last of the tiles above. Its build is still running, so it is at level 0 while the others
// are at 1.
constexpr uint32_t kBeingBuiltTile = 205;
// Its saved run has 15 s left when the base loads.
constexpr uint32_t kConcentratingGenerator = 213;
constexpr uint32_t kSpaceTechFacility = 215;
constexpr uint32_t kShuttle = 216;

// Loads the profile in the ground form and checks that the space part comes along without mixing
// into it: the drones are kept in two sets, and the ground's own counts are the same as in the
// test above.
TEST_F(GameServerGameModeTest, TheGroundBaseCarriesTheSpacePartWithItsPlatformsAndBuildings)
{
    ASSERT_TRUE(install());
    ASSERT_TRUE(loadOwnBase());
    StarBase& base = profile::getStarBaseRef();
    // The base has a space part but is not in its space form. Only setBaseKind, or entering the
    // part directly, changes that.
    EXPECT_FALSE(base.isSpaceBase());
    EXPECT_TRUE(base.hasSpaceStarBase());
    // Every tile is a platform, the one being built at level 0; all count as built.
    const gameAPI::SpacePlatforms& platforms = base.getSpacePlatforms();
    ASSERT_EQ(platforms.getCount(), int32_t(std::size(kSpaceTiles)));
    // The tile under construction counts as built too, so this count is not the number of finished
    // platforms.
    EXPECT_EQ(platforms.getBuiltCount(), platforms.getCount());
    for (uint32_t uid : kSpaceTiles)
    {
        Building* platform = base.getBuildingByUID(uid);
        ASSERT_NE(platform, nullptr) << uid;
        EXPECT_EQ(platform->getBuildingType(), buildings::btSpacePlatform) << uid;
        EXPECT_EQ(platform->getLevel(), uid == kBeingBuiltTile ? 0 : 1) << uid;
        EXPECT_EQ(platform->isUpgrading(), uid == kBeingBuiltTile) << uid;
    }
    for (int32_t type : {buildings::btSpaceHeadquarters, buildings::btAntimatterStorage, buildings::btGenerator_TT_am,
                         buildings::btGenerator_TE_am, buildings::btSpaceShuttle})
        EXPECT_EQ(base.getBuildingsCount(type), 1) << type;
    EXPECT_EQ(base.getBuildingsCount(buildings::btSpaceDronPod), 2);
    // The space buildings are space objects; the ground ones stay as they were.
    EXPECT_TRUE(base.getBuildingByUID(kConcentratingGenerator)->isSpace());
    EXPECT_FALSE(base.getBuildingByUID(1)->isSpace());
    // Four pods as before: the two space pods are a type of their own and are not counted here.
    EXPECT_EQ(base.getBuildingsCount(buildings::btDronPod), 4);
    EXPECT_EQ(base.getDronesOfKind(false).getDronsCount(), 4);

    // The titan generator's saved run goes on: 15 of its 20 s are left.
    const auto* generator =
        dynamic_cast<const gameAPI::SpaceConcentrateMine*>(base.getBuildingByUID(kConcentratingGenerator));
    // The cast gives null when building 213 is of another type, and the test stops here before it
    // is used.
    ASSERT_NE(generator, nullptr);
    ASSERT_TRUE(generator->isConcentrating());
    EXPECT_FLOAT_EQ(generator->getConcentrationRemainedTime(), 15.0f);
    // The space pods' drones are the space set's.
    EXPECT_EQ(base.getDronesOfKind(true).getDronsCount(), 2);
    // The shuttle's stores and queues.
    const auto* shuttle = gameAPI::SpaceShuttle::fromBuilding(base.getBuildingByUID(kShuttle));
    ASSERT_NE(shuttle, nullptr);
    EXPECT_EQ(shuttle->getUnitProducer().getStoredCountOfType(gameAPI::units::utMarine), 3);
    EXPECT_EQ(shuttle->getTechProducer().getNumStoredGroups(), 1);
    // A process that is not null is one that runs, so besides the stored units and technologies
    // both queues have work going on.
    EXPECT_NE(shuttle->getUnitProducer().getProcess(), nullptr);
    EXPECT_NE(shuttle->getTechProducer().getProcess(), nullptr);
    // The ground numbering goes on from the ground record.
    EXPECT_EQ(gameAPI::BaseObjectUID::getLastUID(), 69u);
    EXPECT_TRUE(mGameMode.problems().empty());
}

// With this switch the answer to the ordinary enter request is the space part itself. No ground
// base stands behind it, so there is no headquarters and no space part to change to.
TEST_F(GameServerGameModeTest, TheSpacePartEnteredDirectlyIsASpaceBaseWithoutTheGroundResearch)
{
    ASSERT_TRUE(install("enter_space_part\n"));
    ASSERT_TRUE(loadOwnBase());
    StarBase& base = profile::getStarBaseRef();
    EXPECT_TRUE(base.isSpaceBase());
    EXPECT_FALSE(base.hasSpaceStarBase());
    EXPECT_EQ(base.getBuildingsCount(buildings::btHeadquarters), 0);
    EXPECT_EQ(base.getSpacePlatforms().getCount(), int32_t(std::size(kSpaceTiles)));
    // A research process is restored only on a ground base: the space
    // facility keeps its levels, its drone stays free (both pods' are).
    const auto* facility = gameAPI::TechCenter::fromBuilding(base.getBuildingByUID(kSpaceTechFacility));
    ASSERT_NE(facility, nullptr);
    EXPECT_FALSE(facility->isTechUpgrading());
    ASSERT_EQ(base.getDronesOfKind(true).getDronsCount(), 2);
    // -1 means free, where a drone at work holds the id of its building. Were the research
    // restored, one of the two would be busy.
    EXPECT_EQ(base.getDronesOfKind(true).getPodDrone(0)->busy, -1);
    EXPECT_EQ(base.getDronesOfKind(true).getPodDrone(1)->busy, -1);
    EXPECT_TRUE(mGameMode.problems().empty());
}

// Changes one loaded base from the ground form to the space form and back. The action numbers must
// run on across the two paths, because both feed the same counter and the same transcript.
TEST_F(GameServerGameModeTest, TheSpaceFormsActionsAndItsEntryReachTheSameTranscript)
{
    ASSERT_TRUE(install());
    ASSERT_TRUE(loadOwnBase());
    StarBase& base = profile::getStarBaseRef();
    gameAPI::protocol::sendStarBaseAction(gameAPI::protocol::sbaMineCollectResources,
                                          {gameAPI::protocol::NamedUniParam("objUID", int32_t(3))});
    gameAPI::protocol::flushActions(true);
    // The server must have the first batch before the form changes, so that action 1 surely goes
    // to the ground path.
    ASSERT_TRUE(pumpUntil([this] { return mGameMode.batchesAccepted() == 1; }));
    // Two steps in this order: setBaseKind changes the base, then onBaseKindToggled brings the
    // request paths in line with the new form and queues the track_enter action.
    base.setBaseKind(1);
    profile::onBaseKindToggled();
    EXPECT_STREQ(profile::getRequestBaseUrl(), "proto_gs_api/star_base/space_sb_owner");
    EXPECT_STREQ(gameAPI::protocol::getActionsUrl(), "proto_gs_api/star_base/space_sb_owner/apply_actions");
    gameAPI::protocol::sendStarBaseAction(
        gameAPI::protocol::sbaMineCollectResources,
        {gameAPI::protocol::NamedUniParam("objUID", int32_t(kConcentratingGenerator))});
    // This batch carries two actions, track_enter as number 2 and the collection as number 3.
    gameAPI::protocol::flushActions(true);
    ASSERT_TRUE(pumpUntil([this] { return mGameMode.batchesAccepted() == 2; }));
    // Back on the ground: its path again, and nothing told.
    base.setBaseKind(0);
    // The way back changes the paths but queues no action, so the flush below adds no line to the
    // transcript.
    profile::onBaseKindToggled();
    EXPECT_STREQ(gameAPI::protocol::getActionsUrl(), "proto_gs_api/star_base/owner/apply_actions");
    gameAPI::protocol::flushActions(true);
    std::vector<std::string> lines;
    for (const gameserver::TranscriptAction& action : mGameMode.transcript())
        lines.push_back(action.name + " " + std::to_string(action.number));
    // Three actions from two batches, numbered without a gap although they went to different
    // paths.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"mine_collect_resources 1", "track_enter 2", "mine_collect_resources 3"}));
    EXPECT_TRUE(mGameMode.problems().empty());
}

// A platform is built, finished and moved by the tile actions, never by the
// building ones, and a new one stands with one point of health.
TEST_F(GameServerGameModeTest, PlatformsSendTheTileActionsInPlaceOfTheBuildingOnes)
{
    ASSERT_TRUE(install());
    // The levels, prices and platform limits of the data folder.
    loadDataConfigs({"buildings", "mining", "space_star_base"});
    // The base comes after the configs, so its platforms are set up with the levels and limits
    // already known.
    ASSERT_TRUE(loadOwnBase());
    StarBase& base = profile::getStarBaseRef();
    // Platforms belong to the space form, so the base is changed to it first. This also queues the
    // track_enter action that leads the expected list below.
    base.setBaseKind(1);
    profile::onBaseKindToggled();
    ASSERT_TRUE(base.isSpaceBase());
    // Taken before the build, so that the check below holds for any number of tiles in the sample
    // profile.
    const int32_t built = base.getSpacePlatforms().getBuiltCount();
    // Enough antimatter for the new platform and enough crystals to finish the running build at
    // once; without them the steps below could be refused.
    base.addResource(resources::antimatter, 100000, true);
    base.addCrystals(1000, "test");

    Building* fresh = Building::build(buildings::btSpacePlatform, &base, Vec2(62, 22), false);
    ASSERT_NE(fresh, nullptr);
    EXPECT_DOUBLE_EQ(fresh->getHealth(), 1.0);
    EXPECT_DOUBLE_EQ(fresh->getMaxHealth(), 1.0);
    // The new platform counts as built from the moment it is placed, as the unfinished tile of the
    // sample does.
    EXPECT_EQ(base.getSpacePlatforms().getBuiltCount(), built + 1);
    // The tile was saved at level 0 with its build running. Finishing it brings it to level 1 and
    // sends build_tile_finish_now.
    Building* building = base.getBuildingByUID(kBeingBuiltTile);
    ASSERT_TRUE(building->canFinishUpgrade());
    ASSERT_TRUE(building->finishUpgrade());
    EXPECT_EQ(building->getLevel(), 1);
    Building* standing = base.getBuildingByUID(kSpaceTiles[0]);
    ASSERT_TRUE(standing->setPosition(Vec2(standing->getPosition().x, standing->getPosition().y + 10)));
    // Read back after the move, and turned into the server's coordinates by the same function that
    // serves the new platform's place, since the actions carry server coordinates.
    const Vec2 moved = map::toServerCoord(standing->getPosition());
    const Vec2 at = map::toServerCoord(Vec2(62, 22));

    gameAPI::protocol::flushActions(true);
    ASSERT_TRUE(pumpUntil([this] { return mGameMode.batchesAccepted() == 1; }));
    std::vector<std::string> lines;
    for (const gameserver::TranscriptAction& action : mGameMode.transcript())
    {
        // The action's number and time are left out: the time differs between runs, and the order
        // of the lines is compared anyway.
        std::string line = action.name;
        for (const std::string& arg : action.args)
            line += " " + arg;
        lines.push_back(line);
    }
    // Writes a coordinate as the transcript shows it. The fraction is cut off, not rounded:
    // cell("x", 21.0f) gives "x=i:21", and so would 21.9f.
    auto cell = [](const char* key, float value) { return std::string(key) + "=i:" + std::to_string(int32_t(value)); };
    const std::vector<std::string> expected = {
        "track_enter",
        "build_tile objUID=i:" + std::to_string(fresh->getUID()) + " " + cell("x", at.x) + " " + cell("y", at.y),
        "build_tile_finish_now objUID=i:" + std::to_string(kBeingBuiltTile),
        "move_tile objUID=i:" + std::to_string(kSpaceTiles[0]) + " " + cell("x", moved.x) + " " + cell("y", moved.y),
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(mGameMode.problems().empty());
    // Back on the ground form, whose paths the tests that follow expect.
    base.setBaseKind(0);
    profile::onBaseKindToggled();
}

// Checks that a kept base is the very same object when it is entered again, that this costs no
// enter call, and that the next action is number 2 and not 1 again.
TEST_F(GameServerGameModeTest, AKeptBaseIsEnteredAgainWithoutARequestAndCountsItsActionsOn)
{
    ASSERT_TRUE(install());
    ASSERT_TRUE(loadOwnBase());
    StarBase* base = profile::getStarBase();
    // Started so that keeping it has something to stop; isStarted is checked for that below.
    ASSERT_TRUE(base->start());
    gameAPI::protocol::sendStarBaseAction(gameAPI::protocol::sbaMineCollectResources,
                                          {gameAPI::protocol::NamedUniParam("objUID", int32_t(3))});
    gameAPI::protocol::flushActions(true);
    ASSERT_TRUE(pumpUntil([this] { return mGameMode.batchesAccepted() == 1; }));

    // Moves the base from the current place to the kept one. From here on getStarBase gives null
    // until the base is requested again.
    profile::keepStarBase();
    EXPECT_EQ(profile::getStarBase(), nullptr);
    EXPECT_EQ(profile::getKeptStarBase(), base);
    EXPECT_FALSE(base->isStarted());
    // The restart of the profile root does not release it.
    profile::shutdown();
    // The root was shut down just before, so its queue and action channel are set up anew while
    // the kept base waits outside them.
    profile::init();
    ASSERT_EQ(profile::getKeptStarBase(), base);

    // Counted before the second request; the same number at the end proves that no further enter
    // call was made.
    const size_t enters = mServer.callCount("proto_gs_api/star_base/owner/enter");
    gGameEvents.clear();
    // No frames are run after this call: a kept base is in place when it returns, and no request
    // is left running.
    ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));
    EXPECT_EQ(profile::getStarBase(), base);
    EXPECT_EQ(profile::getKeptStarBase(), nullptr);
    EXPECT_FALSE(profile::isStarBaseRequesting());
    // Events were cleared just before, so this also shows that the loaded event came once and that
    // no releasing or error event came with it.
    EXPECT_EQ(gGameEvents, std::vector<unsigned char>{EVENT_STAR_BASE_LOADED});
    // No profile was fetched this time, yet the interval from the first answer holds after the
    // restart of the root.
    EXPECT_EQ(gameAPI::protocol::getSendIntervalMs(), 5000);
    gameAPI::protocol::sendStarBaseAction(gameAPI::protocol::sbaMineCollectResources,
                                          {gameAPI::protocol::NamedUniParam("objUID", int32_t(3))});
    gameAPI::protocol::flushActions(true);
    ASSERT_TRUE(pumpUntil([this] { return mGameMode.batchesAccepted() == 2; }));
    EXPECT_EQ(mServer.callCount("proto_gs_api/star_base/owner/enter"), enters);
    EXPECT_EQ(mGameMode.transcript().back().number, 2u);
    EXPECT_TRUE(mGameMode.problems().empty());

    // Kept again and never entered: the next base of another kind replaces it.
    profile::keepStarBase();
    ASSERT_NE(profile::getKeptStarBase(), nullptr);
    // The result is not checked. What matters is that a request for another kind of base gives up
    // the kept one.
    profile::requestOwnStarBase(profile::btEditor);
    EXPECT_EQ(profile::getKeptStarBase(), nullptr);
}

// Makes one action through a building and one through the protocol directly. Both must land in the
// same batch, numbered in the order they were made.
TEST_F(GameServerGameModeTest, PlayerActionsReachTheTranscriptWithTheirNumbersRunningOn)
{
    ASSERT_TRUE(install());
    ASSERT_TRUE(loadOwnBase());
    Building* hq = profile::getStarBaseRef().getBuildingByUID(1);
    ASSERT_NE(hq, nullptr);
    // One step in x and none in y; the server sees this as x 21 and y 20.
    ASSERT_TRUE(hq->setPosition(Vec2(hq->getPosition().x + 1, hq->getPosition().y)));
    gameAPI::protocol::sendStarBaseAction(gameAPI::protocol::sbaMineCollectResources,
                                          {gameAPI::protocol::NamedUniParam("objUID", int32_t(3))});
    gameAPI::protocol::flushActions(true);
    ASSERT_TRUE(pumpUntil([this] { return mGameMode.batchesAccepted() == 1; }));
    const std::vector<gameserver::TranscriptAction> transcript = mGameMode.transcript();
    // The size is asserted first because the lines below index the list.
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
    // The server's code reaches the game's error event unchanged.
    EXPECT_EQ(gNetworkErrors.back(), 4100);
    EXPECT_EQ(mGameMode.batchesAccepted(), 0u);

    // Posted straight to the queue, because the path is one the server has no handler for. The
    // server notes it as a problem and names the path.
    gs_protocol::KeyValues none;
    ASSERT_NE(GSProtocol::makeRequest("proto_gs_api/nowhere", none, profile::getGameAPIQueue()),
              GSProtocol::GS_HANDLE_INVALID);
    ASSERT_TRUE(pumpUntil([this] { return !mGameMode.problems().empty(); }));
    EXPECT_EQ(mGameMode.problems().back(), "no answer for 'proto_gs_api/nowhere'");
}

// A refused enter ends the request like a successful one does, so the wait below returns and the
// missing base has to be checked on its own.
TEST_F(GameServerGameModeTest, AFailingEnterLeavesNoBase)
{
    ASSERT_TRUE(install("fail_enter\n"));
    ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));
    ASSERT_TRUE(pumpUntil([] { return !profile::isStarBaseRequesting(); }));
    EXPECT_EQ(profile::getStarBase(), nullptr);
    // Comparing the whole list shows that the error was reported once and with the server's code.
    EXPECT_EQ(gNetworkErrors, (std::vector<int32_t>{503}));
}
std::vector<std::pair<int32_t, std::string>> gNameResults;  // event 135, in order
// An event callback is a plain function and cannot capture, so it leaves its results in
// gNameResults. The name is copied into the list, which lets it be read after the event is over.
void recordNameResult(unsigned char, void* data)
{
    const auto* result = static_cast<const profile::PlayerNameResult*>(data);
    gNameResults.emplace_back(result->result, result->name);
}

// Reads the player's figures from the sample profile and then renames the player twice, the first
// time accepted and the second refused. The refused name must not replace the accepted one.
TEST_F(GameServerGameModeTest, TheOwnRecordCarriesTheFiguresAndSetNameTakesOrRefusesByScenario)
{
    // The second set_name call is refused with 555405. The client does not pass this code on: its
    // result event says 2.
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
    // Waiting for the first result before the second call keeps the order certain, and the order
    // decides which of the two is refused.
    ASSERT_TRUE(pumpUntil([] { return gNameResults.size() == 1; }));
    ASSERT_TRUE(base->getPlayerInfo().setPlayerName("Vega", true));
    ASSERT_TRUE(pumpUntil([] { return gNameResults.size() == 2; }));
    event::unregCallback(EVENT_PLAYER_NAME_CHANGE, recordNameResult);
    EXPECT_EQ(gNameResults[0], (std::pair<int32_t, std::string>{0, "Nova"}));
    EXPECT_EQ(gNameResults[1].first, 2);
    // "Vega" was refused, so the name from the first call still stands.
    EXPECT_STREQ(base->getPlayerInfo().getName(), "Nova");

    std::vector<std::string> requests;
    for (const gameserver::TranscriptAction& action : mGameMode.transcript())
        if (action.name == "set_name")
            requests.push_back(action.toString());
    // set_name is a request of its own and not an action of a batch, so it has number 0 and time
    // 0. The flag travels as the text "true" or "false".
    EXPECT_EQ(requests, (std::vector<std::string>{"#0 t=0 set_name name=s:Nova set_to_zero=s:false",
                                                  "#0 t=0 set_name name=s:Vega set_to_zero=s:true"}));
}

// The server's clock held at one millisecond while it runs.
class HeldServerClock
{
public:
    // The clock function keeps its own copy of ms, so it stays usable after the constructor has
    // returned.
    explicit HeldServerClock(int64_t ms)
    {
        gameserver::setServerClock([ms] { return ms; });
    }
    // Passing null puts the server's usual clock back, also when a failed ASSERT leaves the block
    // early.
    ~HeldServerClock() { gameserver::setServerClock(nullptr); }
    // A copy's destructor would let the clock go while the first object is still meant to hold it.
    HeldServerClock(const HeldServerClock&) = delete;
    HeldServerClock& operator=(const HeldServerClock&) = delete;
};

// Calls that come within one millisecond of the server's clock are in the
// transcript by their text; the arrivals keep the order they came in, which
// is the order a queue that sends each request after the last one's answer
// sent them.
TEST_F(GameServerGameModeTest, TheArrivalsKeepTheOrderOfCallsThatTheTranscriptSortsWithinAMillisecond)
{
    ASSERT_TRUE(install());
    ASSERT_TRUE(loadOwnBase());
    auto& player = profile::getStarBase()->getPlayerInfo();
    gNameResults.clear();
    event::regCallback(EVENT_PLAYER_NAME_CHANGE, recordNameResult);
    std::vector<std::string> transcript, arrivals;
    {
        // The cast comes before the multiplication because 1797000000 * 1000 does not fit into 32
        // bits. The clock is let go at the end of the block.
        const HeldServerClock held(int64_t(1797000000) * 1000);
        // Vega goes first because that is the reverse of the order by text. With the names the
        // other way round, the transcript and the arrivals would look the same.
        ASSERT_TRUE(player.setPlayerName("Vega", false));
        // Frames run until the answer is here, so the second call is made after the first is done
        // although the server's clock shows the same millisecond for both.
        ASSERT_TRUE(pumpUntil([] { return gNameResults.size() == 1; }));
        ASSERT_TRUE(player.setPlayerName("Nova", false));
        ASSERT_TRUE(pumpUntil([] { return gNameResults.size() == 2; }));
        for (const gameserver::TranscriptAction& action : mGameMode.transcript())
            if (action.name == "set_name")
                transcript.push_back(action.args.at(0));
        for (const gameserver::TranscriptAction& action : mGameMode.arrivals())
            if (action.name == "set_name")
                arrivals.push_back(action.args.at(0));
    }
    event::unregCallback(EVENT_PLAYER_NAME_CHANGE, recordNameResult);
    // Sorted by text, N before V; the arrivals below keep the order of the calls.
    EXPECT_EQ(transcript, (std::vector<std::string>{"name=s:Nova", "name=s:Vega"}));
    EXPECT_EQ(arrivals, (std::vector<std::string>{"name=s:Vega", "name=s:Nova"}));
}

std::vector<int32_t> gConfigChecks;  // event 30, in order
// The event's data is an int32_t, copied out at once so that nothing points to it later.
void recordConfigCheck(unsigned char, void* data)
{
    gConfigChecks.push_back(*static_cast<const int32_t*>(data));
}

// Checks the path from both sides: the engine's own request must raise no problem, and a request
// made by hand with two odd pairs must raise one for each pair.
TEST_F(GameServerGameModeTest, TheEnginesConfigCheckFindsEveryConfigCurrentAndOddPairsAreNamed)
{
    ASSERT_TRUE(install());
    gConfigChecks.clear();
    event::regCallback(EVENT_CONFIG_CHECK_FINISHED, recordConfigCheck, true);
    // With all 64 bits set, no config is left out of the check.
    config::checkForUpdates(~uint64_t(0), nullptr);
    ASSERT_TRUE(pumpUntil([] { return !gConfigChecks.empty(); }));
    event::unregCallback(EVENT_CONFIG_CHECK_FINISHED, recordConfigCheck);
    // One event with the value 0: the check finished once and found nothing to update.
    EXPECT_EQ(gConfigChecks, std::vector<int32_t>{0});
    // The configs are sent together in one call, not in a call for each.
    EXPECT_EQ(mServer.callCount("proto_gs_api/configs/check_updates"), 1u);
    EXPECT_TRUE(mGameMode.problems().empty());

    // A pair that names no engine config, or a value that is no MD5 text.
    gs_protocol::KeyValues odd;
    // Each pair is odd in its own way: "maps" is not a config the engine checks, while "sounds" is
    // one but comes with a value that is no digest.
    gs_protocol::addKeyValue(odd, "maps", "");
    gs_protocol::addKeyValue(odd, "sounds", "not-a-digest");
    ASSERT_NE(GSProtocol::makeRequest("proto_gs_api/configs/check_updates", odd, profile::getGameAPIQueue()),
              GSProtocol::GS_HANDLE_INVALID);
    ASSERT_TRUE(pumpUntil([this] { return mGameMode.problems().size() == 2; }));
    EXPECT_EQ(
        mGameMode.problems(),
        (std::vector<std::string>{"check_updates: 'maps' is no config the engine checks",
                                  "check_updates: config 'sounds' sent with 'not-a-digest', which is no MD5 text"}));
}
}  // namespace

namespace
{
// Checks the unlocks in both directions: those saved in the profile must load without a skipped
// entry, and one opened by the player must go out as an action.
TEST_F(GameServerGameModeTest, TheOwnProfilesResearchedUnlocksLoadAndAnOpenedUnlockReachesTheTranscript)
{
    ASSERT_TRUE(install());
    // Made before the load so that it catches what the load writes; the count of 0 below would
    // mean nothing otherwise.
    zyr_test::LogCapture log;
    ASSERT_TRUE(loadOwnBase());
    // The academy's and the raider's unlocks stand, and nothing is skipped.
    const auto& entries = profile::getStarBaseRef().getResearchedUnlocks().getEntries();
    // Exactly two, and asserted, because the entries are then read by index.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, gameAPI::researchedUnlocks::tBuilding);
    EXPECT_EQ(entries[0].target, buildings::btAcademy);
    EXPECT_EQ(entries[0].level, 1);
    EXPECT_EQ(entries[1].type, gameAPI::researchedUnlocks::tUnit);
    EXPECT_EQ(entries[1].target, gameAPI::units::utRider);
    EXPECT_EQ(entries[1].level, 3);
    EXPECT_EQ(log.count("ResearchedUnlocks: the profile's entry"), 0);
    // The headquarters researches the academy's level 2 on the second pod's
    // drone (the academy itself needs configs this test has not).
    const StarBase& base = profile::getStarBaseRef();
    const auto* hq = static_cast<const gameAPI::Headquarters*>(base.getCurrentHQ());
    EXPECT_EQ(hq->getUnlockResearcher().getResearchingTargetType(), buildings::btAcademy);
    EXPECT_FLOAT_EQ(hq->getUnlockResearcher().getResearchRemainedTime(), 26.0f);
    // 8 is the id of the drone pod whose drone does the research. The first pod's drone is taken
    // by the headquarters' upgrade.
    EXPECT_EQ(hq->droneUID(), 8);
    EXPECT_EQ(base.getResourcesWS().getCount(ResourceWS::getCardTypeForUnit(gameAPI::units::utMarine)), 10);

    gameAPI::Unlocks& unlocks = gameAPI::Unlocks::getCurrentUnlocks();
    // Still locked, so that opening it is a real change and produces an action.
    EXPECT_EQ(unlocks.getState(gameAPI::Unlocks::HEROES), gameAPI::Unlocks::LOCKED);
    unlocks.openState(gameAPI::Unlocks::HEROES);
    gameAPI::protocol::flushActions(true);
    ASSERT_TRUE(pumpUntil([this] { return mGameMode.batchesAccepted() == 1; }));
    const std::vector<gameserver::TranscriptAction> transcript = mGameMode.transcript();
    // One action only: loading the base put nothing of its own into the channel.
    ASSERT_EQ(transcript.size(), 1u);
    EXPECT_EQ(transcript[0].name, "set_unlock_state");
    // The unlock and its new state travel as numbers: HEROES is 16 and the state it was opened to
    // is 3.
    EXPECT_EQ(transcript[0].args, (std::vector<std::string>{"unlock_type=i:16", "unlock_state=i:3"}));
    EXPECT_TRUE(mGameMode.problems().empty());
}

// The settings must point to the server that is running, so the expected text is put together from
// its base address. For "news" the setting big_requests.news must end in files/sets/news.plist.
TEST_F(GameServerGameModeTest, TheProfilesPlayerSettingsNameTheDataSetsOnTheServersOwnAddress)
{
    ASSERT_TRUE(install());
    ASSERT_TRUE(loadOwnBase());
    const int32_t settings = config::getIndexByName("player_settings");
    // A negative index would mean an unknown name and would turn into a huge number in the cast
    // below.
    ASSERT_GE(settings, 0);
    for (const char* name : {"news", "counts", "daily"})
    {
        const std::string path = std::string("big_requests.") + name;
        EXPECT_EQ(config::getString(uint32_t(settings), path.c_str(), ""),
                  mServer.baseUrl() + "files/sets/" + name + ".plist");
    }
}

// The answers of the game requests in order, as the protocol told them.
std::vector<const zyr_test::Finished*> answers(const zyr_test::EventLog& log)
{
    // The pointers lead into log.events. They hold only until that list is cleared or grows, so
    // read them before the next post.
    std::vector<const zyr_test::Finished*> out;
    for (const zyr_test::Finished& f : log.events)
        if (f.id == EVENT_GS_REQUEST_FINISHED)
            out.push_back(&f);
    return out;
}

// Posts a fixed series of calls and checks which switch answers which call. A call raises two
// counts, that of its path and that of all paths, and it does so even when it is refused or the
// path is unknown. One call can therefore use up the turn of a switch that never gets to answer.
TEST_F(GameServerGameModeTest, ErrorSwitchesAnswerTheNamedCallOfAPathOrOfAllWithTheirCodeMessageAndBody)
{
    // A switch names a path, or * for all of them, then which call, the code, and the rest of the
    // line as message. The message may contain spaces.
    ASSERT_TRUE(install("error proto_gs_api/star_base/owner/enter 2 667 expired here\n"
                        "error * 4 505 https://update.example.test/qor\n"
                        "error proto_gs_api/star_base/owner/apply_actions 2 503 back soon\n"));
    gs_protocol::KeyValues none;
    // Clears the log before each call, so that the answers read afterwards belong to this call
    // alone. A failed ASSERT in here leaves only the lambda, not the test.
    auto post = [&](const char* path) {
        mLog.events.clear();
        ASSERT_NE(GSProtocol::makeRequest(path, none, profile::getGameAPIQueue()), GSProtocol::GS_HANDLE_INVALID);
        ASSERT_TRUE(pumpUntilFinished());
    };
    struct Step
    {
        const char* path;
        int32_t code;  // 0: answered as usual
        std::string message;
    };
    const Step kSteps[] = {
        {kApply, 0, ""},                                   // call 1 of all, 1 of apply
        {kEnter, 400, "no configs"},                       // 2 of all, 1 of enter: the usual refusal
        {kEnter, 667, "expired here"},                     // 3 of all, 2 of enter
        {kApply, 505, "https://update.example.test/qor"},  // 4 of all
        {kApply, 0, ""},                                   // 5 of all, 3 of apply: its 2nd was the 505
        {"proto_gs_api/nowhere", 0, ""},                   // unknown paths count too: 404
    };
    for (const Step& step : kSteps)
    {
        // The answers are collected right after the post because the next one clears the list they
        // point into.
        post(step.path);
        const auto got = answers(mLog);
        ASSERT_EQ(got.size(), 1u) << step.path;
        // A step with code 0 checks only that one answer came, not what it says, which is why the
        // unknown path can stand in the table with 0.
        if (step.code)
        {
            EXPECT_EQ(got[0]->errorCode, step.code) << step.path;
            EXPECT_EQ(got[0]->errorMessage, step.message) << step.path;
            // Only the maintenance codes carry a body.
            EXPECT_FALSE(got[0]->hasData) << step.path;
        }
    }
    // The apply switch named call 2 of its path, which the 505 took: it never fires.
    EXPECT_EQ(mServer.callCount(kApply), 3u);
}

// Shows the other side of the test above: a maintenance code brings its message in the answer's
// data, where 505 and 667 bring none.
TEST_F(GameServerGameModeTest, AMaintenanceErrorCarriesItsMessageInABase64PropertyListBody)
{
    // The first call of any path is refused, so the very first post below gets the maintenance
    // answer.
    ASSERT_TRUE(install("error * 1 4110 back at noon\n"));
    gs_protocol::KeyValues none;
    ASSERT_NE(GSProtocol::makeRequest(kApply, none, profile::getGameAPIQueue()), GSProtocol::GS_HANDLE_INVALID);
    ASSERT_TRUE(pumpUntilFinished());
    const zyr_test::Finished* answer = mLog.last(EVENT_GS_REQUEST_FINISHED);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->errorCode, 4110);
    ASSERT_TRUE(answer->hasData);
    // The expected body is built by the server's own function, so this check covers the way
    // through the network and the protocol, and the next one covers its form.
    EXPECT_EQ(answer->data, gameserver::maintenanceBody("back at noon"));
    EXPECT_EQ(answer->data.find('<'), std::string::npos);  // base64 text, not the property list itself
}

// Asks the content path three times: without the archive, with a digest for it, and for an archive
// of another name. Only the first may bring an offer. Then it looks at the archive's bytes.
TEST_F(GameServerGameModeTest, TheContentPathOffersTheSampleArchiveOnlyToAClientWithoutItAndServesItsFile)
{
    ASSERT_TRUE(install());
    // Sends one pair of name and digest and gives back the answer's data, or an empty text when no
    // answer came. It uses EXPECT and not ASSERT because ASSERT returns without a value, which a
    // lambda with a result cannot do.
    auto ask = [&](const char* name, const char* md5) {
        mLog.events.clear();
        gs_protocol::KeyValues args;
        gs_protocol::addKeyValue(args, name, md5);
        EXPECT_NE(
            GSProtocol::makeRequest("proto_gs_api/static_content/check_updates", args, profile::getGameAPIQueue()),
            GSProtocol::GS_HANDLE_INVALID);
        EXPECT_TRUE(pumpUntilFinished());
        const zyr_test::Finished* answer = mLog.last(EVENT_GS_REQUEST_FINISHED);
        return answer ? answer->data : std::string();
    };
    const std::string archive = gameserver::sampleArchive();
    // "0" in place of a digest is how a client says that it does not hold the archive.
    const std::string offered = ask(gameserver::kSampleArchiveName, "0");
    EXPECT_NE(offered.find("<string>ios_common_sample</string>"), std::string::npos) << offered;
    EXPECT_NE(offered.find("<string>static/ios_common_sample.zip</string>"), std::string::npos);
    // The offer gives the size in bytes, taken here from the archive itself so that a changed
    // sample does not break the test.
    EXPECT_NE(offered.find("<integer>" + std::to_string(archive.size()) + "</integer>"), std::string::npos);
    // Held already, or another archive: nothing offered.
    EXPECT_EQ(ask(gameserver::kSampleArchiveName, "5d41402abc4b2a76b9719d911017c592").find("<key>c0</key>"),
              std::string::npos);
    EXPECT_EQ(ask("ios_common_other", "0").find("<key>c0</key>"), std::string::npos);
    // A zip: the local header, then the end record with its two entries.
    ASSERT_GT(archive.size(), 22u);
    EXPECT_EQ(archive.substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_EQ(archive.substr(archive.size() - 22, 4), std::string("PK\x05\x06", 4));
    // Twelve bytes before the end is offset 10 of the 22-byte end record, the low byte of the
    // total number of entries.
    EXPECT_EQ(archive[archive.size() - 12], 2);
    EXPECT_TRUE(mGameMode.problems().empty());
}
}  // namespace

namespace
{
// A session starts with a call to the enter path, and the switch counts the calls of its path from
// there. This differs from the plain error switch, whose count never starts again.
TEST_F(GameServerGameModeTest, ASessionErrorCountsThePathsCallsSinceItsEnter)
{
    // In order: the second session, the path, its second call in that session, the code and the
    // message.
    ASSERT_TRUE(install("error_session 2 proto_gs_api/star_base/owner/apply_actions 2 667 taken\n"));
    gs_protocol::KeyValues none;
    std::vector<int32_t> codes;
    auto post = [&](const char* path) {
        mLog.events.clear();
        ASSERT_NE(GSProtocol::makeRequest(path, none, profile::getGameAPIQueue()), GSProtocol::GS_HANDLE_INVALID);
        ASSERT_TRUE(pumpUntilFinished());
        // Keeps the code of each answer, 0 for a success, so that the whole series can be compared
        // at once.
        codes.push_back(mLog.last(EVENT_GS_REQUEST_FINISHED)->errorCode);
    };
    // Session 1: the second batch is answered; session 2: its second batch is refused.
    for (const char* path : {kEnter, kApply, kApply, kEnter, kApply, kApply, kApply})
        post(path);
    // The enter calls carry no configs and get their usual 400, yet they still start a session. In
    // the second session the first batch passes, the second gets 667 and the third passes again,
    // so the switch answers a single call.
    EXPECT_EQ(codes, (std::vector<int32_t>{400, 0, 0, 400, 0, 667, 0}));
}
}  // namespace

namespace
{
// Resets the artifacts twice, the first time with a good answer and the second with one that
// cannot be read. The second must change nothing: the levels, the counter and the titan stay as
// the first reset left them.
TEST_F(GameServerGameModeTest, TheArtifactResetGivesEveryArtifactBackAtLevelZeroOrABodyThatDoesNotParse)
{
    // The artifact levels and the titan given back need the data folder's
    // configs (modules, storages), which this test does not otherwise load.
    for (int32_t index = 0; index < config::getNum(); ++index)
    {
        const config::ConfigInfo* info = config::getConfigInfo(uint32_t(index));
        std::ifstream file(qor_test::dataPath(info->directory) + "/" + info->name + ".plist", std::ios::binary);
        // The data folder need not have a file for each config the engine knows; those without one
        // are passed over.
        if (!file)
            continue;
        // The extra parentheses round the first argument keep this from being read as the
        // declaration of a function.
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        plist::Element* root = plist::load(bytes.data(), uint32_t(bytes.size()));
        ASSERT_NE(root, nullptr) << info->name;
        ASSERT_TRUE(config::setConfig(uint32_t(index), root, config::MD5Text())) << info->name;
    }
    // The second reset is answered with a body that does not parse.
    ASSERT_TRUE(install("reset_artifacts_garbage 2\n"));
    ASSERT_TRUE(loadOwnBase());
    StarBase& base = *gameAPI::profile::getStarBase();
    gameAPI::ArtifactList& list = base.getArtifacts();
    ASSERT_EQ(list.getArtifactsCount(), 5);
    // The running upgrade's end counts from the answer.
    EXPECT_GT(list.getArtifactByType(gameAPI::Artifact::tTowersDestruction)->getUpgradeTime(), 500);
    EXPECT_EQ(base.getArtifactProtections().getNumAmplifyingPoints(), 25);
    // Taken before the first reset, so that the check at the end measures only what the resets
    // gave back: 50, where a second payment would make it 100.
    const int32_t titan = base.getResource(resources::titan);
    // applied says whether this round's answer can be read. It only labels a failure, since the
    // expected values are the same in both rounds.
    for (bool applied : {true, false})
    {
        list.resetArtifacts();
        // The pending state ends with an unreadable answer too; otherwise the second round would
        // wait here in vain.
        ASSERT_TRUE(pumpUntil([&] { return !list.isResetPending(); }));
        EXPECT_EQ(list.getArtifactsCount(), 5) << applied;
        EXPECT_EQ(list.getArtifactByType(gameAPI::Artifact::tBerserk)->getLevel(), 0) << applied;
        EXPECT_EQ(list.getArtifactByType(gameAPI::Artifact::tHeroesDurability)->getHeroType(),
                  gameAPI::Artifact::kNoHero);
        // The good answer sets the counter to 2, and the unreadable one neither raises nor clears
        // it.
        EXPECT_EQ(list.getResetCounter(), 2) << applied;
    }
    // Berserk's and the tank's artifacts had a level each: 2 x 25 titan back, once.
    EXPECT_EQ(base.getResource(resources::titan), titan + 50);
    // Counts the resets the server saw. Both arrived, so the second one failed by its answer and
    // not because the client held it back.
    size_t resets = 0;
    for (const auto& action : mGameMode.transcript())
        resets += action.name == "reset_artifacts" ? 1 : 0;
    EXPECT_EQ(resets, 2u);
}
}  // namespace
