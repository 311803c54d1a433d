// The loopback server's module answers as the game meets them: the sample
// base's modules, the modules answer after the player's module actions, the
// three purchases, and the scenario switches that fail, garble or stall an
// answer.
#include "GameMode.h"

#include "common/config/Config.h"
#include "core/plist/Plist.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/artifacts/ArtifactList.h"
#include "gameAPI/logic/modules/Inventory.h"
#include "gameAPI/logic/modules/ModulesSupplyPacks.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "tools/game_tools/GameTools.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using gameAPI::Inventory;
using gameAPI::Module;
using namespace qor_test;
namespace profile = gameAPI::profile;

// Runs the real inventory code against a game server inside the test process. A test calls
// install() first, triggers actions on the inventory it gets, and waits with answered() before it
// looks at the result.
class ModulesGameServerTest : public GameAPITest
{
protected:
    void SetUp() override
    {
        GameAPITest::SetUp();
        // Done after the base set-up, so that no request hook is in place when the game mode is
        // installed, whatever the base put there.
        gameAPI::protocol::setRequestHook(nullptr);
        // The sample data folder's module configs, and the storages'
        // capacities that keep the titan an upgrade pays.
        loadDataConfigs({"modules", "supply_packs", "buildings", "mining"});
    }
    void TearDown() override
    {
        // The name is only set when a scenario was written, so a test without one has no file to
        // delete.
        if (!mScenarioFile.empty())
            std::remove(mScenarioFile.c_str());
        GameAPITest::TearDown();
    }
    // Returns null when any step fails, so tests assert on the pointer before going on. The
    // inventory belongs to the loaded star base; the caller must not delete it.
    Inventory* install(const std::string& scenario = std::string())
    {
        gameserver::GameModeOptions options;
        options.ownProfileFile = qor_test::ownProfilePath();
        options.clientDataDir = qor_test::dataPath();
        if (!scenario.empty())
        {
            // The process id keeps test processes running side by side from overwriting each
            // other's scenario.
            mScenarioFile = "/tmp/qor_modules_scenario_" + std::to_string(getpid());
            // The stream is a temporary, closed at the end of this statement, so the whole text is
            // on disk before the game mode is given the path.
            std::ofstream(mScenarioFile) << scenario;
            options.scenarioFile = mScenarioFile;
        }
        // The order matters: the server must be installed before the base is requested, and the
        // end of the request does not prove success, so the star base itself is checked last.
        if (!mGameMode.install(mServer, options) || !profile::requestOwnStarBase(profile::btOwn) ||
            !pumpUntil([] { return !profile::isStarBaseRequesting(); }) || !profile::getStarBase())
            return nullptr;
        return &profile::getStarBaseRef().getInventory();
    }
    // True once nothing is pending. It does not tell a good answer from a failed one: the scenario
    // test gets true for an error and for a garbled body too.
    bool answered(const Inventory& inventory)
    {
        return pumpUntil([&] { return !inventory.hasRequestPending(); });
    }
    // The transcript lines of the module requests.
    std::vector<std::string> requests() const
    {
        std::vector<std::string> out;
        for (const gameserver::TranscriptAction& action : mGameMode.transcript())
            if (action.name == "player_modules" || action.name.rfind("buy_", 0) == 0)
            {
                // The arguments follow the name in their transcript order, parted by spaces, as in
                // "buy_module instance_name=s:marine_simple count=i:1".
                std::string line = action.name;
                for (const std::string& arg : action.args)
                    line += " " + arg;
                out.push_back(line);
            }
        return out;
    }

    gameserver::GameMode mGameMode;
    // Empty unless install() was given a scenario; TearDown relies on that.
    std::string mScenarioFile;
};

TEST_F(ModulesGameServerTest, TheSampleBaseLoadsItsModulesSortedWithItsHeroSlotAndOneFreeModule)
{
    Inventory* inventory = install();
    ASSERT_NE(inventory, nullptr);
    std::vector<std::pair<int32_t, int32_t>> order;  // type, tier
    // Collected in list order, so the comparison below checks the sorting as well as the content:
    // legendary first, then the rare modules, then the simple ones.
    for (uint32_t i = 0; i < inventory->getNumModules(); ++i)
        order.emplace_back(inventory->getModule(i)->getType(), inventory->getModule(i)->getTier());
    EXPECT_EQ(order, (std::vector<std::pair<int32_t, int32_t>>{{Module::tHeroTank_attack, Module::tLegendary},
                                                               {Module::tTowerRocketLauncher, Module::tRare},
                                                               {Module::tUnitMarine, Module::tRare},
                                                               {Module::tTowerGatling, Module::tRare},
                                                               {Module::tTowerGatling, Module::tSimple},
                                                               {Module::tHeroKiller_health, Module::tSimple}}));
    EXPECT_EQ(inventory->getModuleFromHero(0, 0)->getType(), Module::tHeroTank_attack);
    // The gatling is owned in two tiers and the simple one is active; the next test switches to
    // the rare one.
    EXPECT_EQ(inventory->getActiveModuleByType(Module::tTowerGatling)->getTier(), Module::tSimple);
    const Module* marine = inventory->getModuleByTypeAndTier(Module::tUnitMarine, Module::tRare);
    // One hour is left on the upgrade; the 5 seconds of tolerance cover the time between the
    // server's answer and this line.
    EXPECT_NEAR(double(marine->getUpgradeTime()), 3600.0, 5.0);
    EXPECT_EQ(inventory->getFreeModulesNum(), 1);
    EXPECT_TRUE(inventory->isNeedHUDNotification());
}

TEST_F(ModulesGameServerTest, TheModulesAnswerFollowsThePlayersModuleActions)
{
    Inventory* inventory = install();
    ASSERT_NE(inventory, nullptr);
    // The four actions touch different modules or fields, so each can be recognised in the answer:
    // the active tier, the rocket launcher's parts, the marine's level and the gatling's upgrade.
    ASSERT_TRUE(inventory->activateModule(inventory->getModuleByTypeAndTier(Module::tTowerGatling, Module::tRare)));
    ASSERT_TRUE(inventory->sellModuleParts(Module::tTowerRocketLauncher, Module::tRare));
    ASSERT_TRUE(inventory->finishNowUpgrade(Module::tUnitMarine, Module::tRare));
    ASSERT_TRUE(inventory->startUpgrade(Module::tTowerGatling, Module::tRare));
    // The request sends the actions first.
    ASSERT_TRUE(inventory->requestCurrentModules());
    ASSERT_TRUE(answered(*inventory));
    EXPECT_EQ(inventory->getActiveModuleByType(Module::tTowerGatling)->getTier(), Module::tRare);
    // The server runs the started upgrade too: a part taken, five seconds on its clock from the
    // action's time, so what is left depends on how long the answer took on a busy machine.
    const Module* gatling = inventory->getModuleByTypeAndTier(Module::tTowerGatling, Module::tRare);
    EXPECT_TRUE(gatling->isUpgrading());
    EXPECT_EQ(gatling->getPartsCount(), 1);
    EXPECT_GT(double(gatling->getUpgradeTime()), 0.0);
    // The five seconds of the upgrade plus one second of slack.
    EXPECT_LE(double(gatling->getUpgradeTime()), 6.0);
    EXPECT_EQ(inventory->getModuleByTypeAndTier(Module::tTowerRocketLauncher, Module::tRare)->getPartsCount(), 0);
    const Module* marine = inventory->getModuleByTypeAndTier(Module::tUnitMarine, Module::tRare);
    EXPECT_EQ(marine->getLevel(), 2);
    EXPECT_FALSE(marine->isUpgrading());
    // The actions add no line of their own here: one player_modules request is all the filter
    // finds.
    EXPECT_EQ(requests(), std::vector<std::string>{"player_modules"});
}

TEST_F(ModulesGameServerTest, TheModulesAnswerReloadsTheArtifactsAndAPurchaseKeepsThem)
{
    Inventory* inventory = install();
    ASSERT_NE(inventory, nullptr);
    gameAPI::ArtifactList& artifacts = profile::getStarBaseRef().getArtifacts();
    using gameAPI::Artifact;
    // The pointer is held across the reload because the old object must still exist for the
    // address comparison below to tell it from the new one.
    const gameAPI::ArtifactList::ArtifactPtr loaded = artifacts.getArtifactPtrByType(Artifact::tTowersDestruction);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(inventory->requestCurrentModules());
    ASSERT_TRUE(answered(*inventory));
    const gameAPI::ArtifactList::ArtifactPtr fresh = artifacts.getArtifactPtrByType(Artifact::tTowersDestruction);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh.get(), loaded.get());
    EXPECT_EQ(artifacts.getArtifactsCount(), 5);
    // Its upgrade still ends on the server clock, ten minutes on.
    EXPECT_NEAR(double(fresh->getUpgradeTime()), 600.0, 5.0);
    EXPECT_EQ(artifacts.getDuplicateArtifactsCount(), 1);

    ASSERT_TRUE(inventory->buySupplyPack("rare_tower_pack", false));
    ASSERT_TRUE(answered(*inventory));
    // The same object as before the purchase, which shows that a purchase answer does not rebuild
    // the artifact list.
    EXPECT_EQ(artifacts.getArtifactPtrByType(Artifact::tTowersDestruction).get(), fresh.get());
}

TEST_F(ModulesGameServerTest, PurchasesAnswerAModuleSlotAndAHeroCardSlot)
{
    Inventory* inventory = install();
    ASSERT_NE(inventory, nullptr);
    // Each purchase is answered before the next starts, since a purchase is refused while another
    // is pending.
    ASSERT_TRUE(inventory->buySupplyPack("rare_tower_pack", false));
    ASSERT_TRUE(answered(*inventory));
    ASSERT_EQ(inventory->getBoughtSupplyPackSlotsNum(), 2);
    // Compares addresses: the slot must point at the inventory's own module, not at a copy.
    EXPECT_EQ(inventory->getSupplyPackSlotModule(0),
              inventory->getModuleByTypeAndTier(Module::tTowerRocketLauncher, Module::tRare));
    EXPECT_EQ(inventory->getSupplyPackSlotModule(0)->getPartsCount(), 3);
    EXPECT_EQ(inventory->getSupplyPackSlotHeroCardsType(1), 1);
    EXPECT_EQ(inventory->getSupplyPackSlotHeroCardsCount(1), 3);
    ASSERT_TRUE(inventory->buyModule("marine_simple", 1, 10, "crystals"));
    ASSERT_TRUE(answered(*inventory));
    EXPECT_NE(inventory->getModuleByTypeAndTier(Module::tUnitMarine, Module::tSimple), nullptr);
    ASSERT_TRUE(inventory->buyModuleFree());
    ASSERT_TRUE(answered(*inventory));
    EXPECT_NE(inventory->getModuleByTypeAndTier(Module::tTowerAntiAir, Module::tSimple), nullptr);
    // The lines also fix the argument types: is_module_tutorial travels as the string "false"
    // while is_free is a boolean. The price and currency given to buyModule are not sent.
    EXPECT_EQ(requests(),
              (std::vector<std::string>{"buy_supply_pack pack_name=s:rare_tower_pack is_module_tutorial=s:false",
                                        "buy_module instance_name=s:marine_simple count=i:1",
                                        "buy_random_module is_free=b:1 safe_id=i:0 free_count=i:1"}));
    EXPECT_TRUE(mGameMode.problems().empty());
}

TEST_F(ModulesGameServerTest, ScenarioSwitchesFailGarbleAndStallTheAnswers)
{
    // Each line names a fault, the action it hits and which request of that action, counted from
    // 1. The first modules request fails with code 4444, the second gets an unreadable body, and
    // the first pack purchase is delayed.
    Inventory* inventory = install("error proto_gs_api/star_base/owner/player_modules 1 4444\n"
                                   "bad_body proto_gs_api/star_base/owner/player_modules 2\n"
                                   "stall proto_gs_api/star_base/owner/buy_supply_pack 1 300\n");
    ASSERT_NE(inventory, nullptr);
    const uint32_t count = inventory->getNumModules();
    ASSERT_TRUE(inventory->requestCurrentModules());
    ASSERT_TRUE(answered(*inventory));
    EXPECT_EQ(gNetworkErrors, std::vector<int32_t>{4444});
    // Opened after the first failure, so the counts below start with the garbled answer.
    zyr_test::AssertCapture reports;
    ASSERT_TRUE(inventory->requestCurrentModules());
    ASSERT_TRUE(answered(*inventory));
    EXPECT_EQ(reports.countExpression("success"), 1);
    // A garbled answer must leave the loaded modules in place.
    EXPECT_EQ(inventory->getNumModules(), count);

    // While the stalled purchase is pending a second one is refused.
    ASSERT_TRUE(inventory->buySupplyPack("rare_tower_pack", false));
    // Read after the first purchase, so that the comparison below shows only whether the refused
    // one took crystals.
    const int32_t crystals = profile::getStarBaseRef().getCrystals();
    EXPECT_FALSE(inventory->buySupplyPack("rare_tower_pack", false));
    EXPECT_EQ(reports.countExpression("can"), 1);
    EXPECT_EQ(profile::getStarBaseRef().getCrystals(), crystals);
    // The delayed answer still arrives and fills both slots as an undelayed one does.
    ASSERT_TRUE(answered(*inventory));
    EXPECT_EQ(inventory->getBoughtSupplyPackSlotsNum(), 2);
}
}  // namespace
