/*
 * Exercises mines inside a whole test base: mining by the second, collecting into the storages,
 * buying and restoring boosts, and running without a mining process. A test usually writes mines
 * into the profile with addMine, loads the base with loadWithHandler, acts on a mine, and then
 * compares three outputs: the state of the base, the events the Lua handler recorded, and the
 * actions posted to the server. Mines must be in the profile before the load that should see them.
 * Both journal() and sent() empty what they read, so each call covers only what happened since the
 * one before.
 */
#include "gameAPI/logic/buildings/BaseMine.h"

#include "core/ClockSource.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/boosts/MineBoost.h"
#include "gameAPI/logic/processes/MiningProcess.h"
#include "gameAPI/logic/testing/EconomyFixture.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"
#include "testing/LogCapture.h"

#include "builds.pb.h"

#include <lua.hpp>

#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using namespace gameAPI::buildings;
using gameAPI::BaseMine;
using gameAPI::Process;

// A process of the tests that never ends: stands for an upgrade, or fills
// the registry.
class StillProcess : public Process
{
public:
    // The owner matters beyond construction: the full-registry test gives its fillers to a storage
    // and frees their places by removing that storage.
    StillProcess(gameAPI::StarBase* base, gameAPI::BaseObject* owner) : Process(base, owner, false) {}
    int32_t getType() const override { return ptUpgrade; }
    // Returning true keeps the process registered however much time passes, so an upgrade started
    // by a test lasts until the test removes the mine.
    bool update(float) override { return true; }
    bool canFinishNow() const override { return false; }
    float getRemainedTime() const override { return 100; }
    void onFinish() override {}
};

// A titan mine whose upgrade the test starts.
class UpgradableMine : public gameAPI::TitanMine
{
public:
    using TitanMine::TitanMine;
    void startUpgrade()
    {
        // The same object goes into the mine's own pointer and into the base's registry; the
        // pointer marks the mine as upgrading, the registry keeps the process among the base's
        // running ones.
        mUpgradeProcess = new StillProcess(mStarBase, this);
        mStarBase->addProcess(mUpgradeProcess);
    }
};

// Scripts' events land in `journal`, one "name uid" line each.
const char* const kRecorder = R"(
journal = {}
Recorder = setmetatable({}, {__index = function(t, name)
    return function(self, uid) journal[#journal + 1] = name .. ' ' .. tostring(uid) end
end})
function luaCreateGameAPIEventHandler() return Recorder end
)";

// An own base with the headquarters at level 1 (10 titan, 10 energy), a
// titan storage at level 5 (400, holding 100), the mines the test adds, a
// Lua state whose handler records the events, and the virtual clock.
class MineTest : public EconomyTest
{
protected:
    void SetUp() override
    {
        EconomyTest::SetUp();
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        // The script's metatable answers every handler name that Recorder lacks with a function
        // that logs the name and its first argument only. A test can override one event by
        // defining that name on Recorder itself.
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kRecorder), 0);
        addStorage(1, btHeadquarters, 1);
        addStorage(100, btTitanStorage, 5, {{1, 100}});
    }
    void TearDown() override
    {
        luaZyr::destroy();
        EconomyTest::TearDown();
    }

    // A mine of the profile; with a boost record when `total` > 0.
    void addMine(uint32_t uid, int32_t type, uint32_t level, uint32_t held, uint32_t total = 0, uint32_t passed = 0,
                 float coef = 1.5f)
    {
        // The profile numbers titan 1 and energy 2, one more than the indexes 0 and 1 that
        // getResource and addResource take. Any type other than the two titan mines is given
        // energy.
        addStorage(uid, type, level, {{type == btTitanMine || type == btTitanMine_am ? 1 : 2, held}});
        if (total == 0)
            return;
        // The boost goes to the last building of the profile, which is the mine added just above,
        // so nothing may be added between the two steps.
        auto* boost = mProfile.mutable_star_base()->mutable_buildings()->rbegin()->mutable_boost();
        boost->set_start_time(1000);
        boost->set_total_time(total);
        boost->set_passed_time(passed);
        boost->set_coef(coef);
    }

    gameAPI::StarBase* loadWithHandler(game_logic::profile_data::StarBaseMode mode = game_logic::profile_data::MODE_OWN)
    {
        // The handler is attached only after the load, so the journal starts without events from
        // loading.
        gameAPI::StarBase* base = load(mode);
        if (base)
            base->setEventHandler(GameAPIEventHandler::createFromScripts());
        // Failed checks raised while loading are dropped here; the counts in a test cover only
        // what it does afterwards.
        mAsserts.clear();
        return base;
    }

    static BaseMine* mine(gameAPI::StarBase* base, uint32_t uid)
    {
        // Null both for a uid the base does not have and for a building that is not a mine, which
        // lets a test check that a mine is gone.
        return dynamic_cast<BaseMine*>(base->getBuildingByUID(uid));
    }

    static std::string journal()
    {
        lua_State* L = luaZyr::getState();
        luaL_dostring(L, "return table.concat(journal, ', ')");
        // The text is copied before the stack is cleared, because Lua owns the characters only as
        // long as the value is reachable. An empty journal reads as an empty string.
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, 0);
        // A fresh table makes the next call report only later events.
        luaL_dostring(L, "journal = {}");
        return text;
    }

    std::vector<PostedAction> sent()
    {
        // Actions are queued, so they are flushed and the exchange is left to settle before the
        // posted ones are read.
        gameAPI::protocol::flushActions(true);
        EXPECT_TRUE(settle());
        std::vector<PostedAction> actions = postedActions();
        // Without this the next call would return the same actions again.
        gPosted.clear();
        return actions;
    }

    // Collects failed checks by the text of their expression, so a test can demand that a refusal
    // was reported, or that nothing was.
    zyr_test::AssertCapture mAsserts;
};

TEST_F(MineTest, MiningTurnsWholeSecondsIntoTheStoreWithTheBoostAndWithinTheCapacity)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    struct Case
    {
        const char* name;
        double start;       // the store before
        // Not passed to boost(), which takes its length from the level's entry; the test asserts
        // that the two agree.
        int32_t boostTime;  // seconds of a boost of factor 2; 0: none
        bool upgrading;
        std::vector<float> updates;
        double stored;      // the store after
        // Compared only in boosted cases; the 0 of an unboosted case is a filler.
        int32_t boostLeft;  // -1: the boost has ended
    };
    // Level 1 mines one a second; its store holds 100.
    const Case cases[] = {
        {"below a second", 0, 0, false, {0.25f, 0.5f}, 0, 0},
        {"the fraction carries", 0, 0, false, {0.25f, 0.5f, 0.5f}, 1, 0},
        {"and adds up", 0, 0, false, {0.25f, 0.5f, 0.5f, 0.75f}, 2, 0},
        {"one long update", 0, 0, false, {2.5f, 0.5f}, 3, 0},
        {"boosted", 0, 10, false, {1, 1, 1, 1}, 8, 6},
        {"the boost ends on time", 0, 10, false, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 20, -1},
        {"then the plain rate", 0, 10, false, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 21, -1},
        {"a whole update at the boost's rate", 0, 10, false, {12}, 24, -1},
        {"upgrading mines nothing", 5, 0, true, {1, 1, 1}, 5, 0},
        {"while its boost runs down", 5, 10, true, {4, 4, 4}, 5, -1},
        {"the capacity caps", 99.5, 0, false, {3}, 100, 0},
        {"boosted up to the capacity", 90, 10, false, {8}, 100, 2},
    };
    // Worked values: updates of 0.25, 0.5 and 0.5 s make 1.25 s, so 1 is stored and 0.25 s carries
    // over. Eleven updates of 1 s with a 10 s boost give 10 * 2 + 1 = 21, but a single update of
    // 12 s gives 12 * 2 = 24, because the rate is chosen once for the whole update.
    for (const Case& c : cases)
    {
        // Created with uid 0, so the uid expected in the journal is read back from the building
        // once it is in the base.
        auto* made = new UpgradableMine(btTitanMine, 0, base, false);
        base->addBuilding(made);
        made->setLevel(1);
        gameAPI::MiningProcess* process = made->getMiningProcess();
        ASSERT_NE(process, nullptr) << c.name;
        made->addResource(0, c.start);
        if (c.boostTime > 0)
        {
            // The boost has to come before the upgrade, since an upgrading mine refuses one.
            ASSERT_TRUE(made->boost()) << c.name;
            ASSERT_EQ(process->getBoostTimeRemained(), c.boostTime) << c.name;
        }
        if (c.upgrading)
            made->startUpgrade();
        // Discards the events of buying the boost, leaving only those the updates cause.
        journal();
        // The process is driven directly instead of through the base's clock, which makes the
        // seconds exact. It must answer true even while upgrading, full, or past the end of its
        // boost, because mining itself never finishes.
        for (float seconds : c.updates)
            EXPECT_TRUE(process->update(seconds)) << c.name;
        EXPECT_DOUBLE_EQ(made->getResource(0), c.stored) << c.name;
        const std::string uid = std::to_string(made->getUID());
        if (c.boostLeft < 0)
        {
            EXPECT_FALSE(made->isBoosting()) << c.name;
            EXPECT_FLOAT_EQ(made->getBoostMiningCoef(), 1.0f) << c.name;
            // The whole journal is compared, so the end of the boost must be announced exactly
            // once, even when later updates follow it.
            EXPECT_EQ(journal(), "onMineBoostFinished " + uid) << c.name;
        }
        else
        {
            EXPECT_EQ(made->isBoosting(), c.boostTime > 0) << c.name;
            if (c.boostTime > 0)
            {
                EXPECT_EQ(made->getBoostTimeRemained(), c.boostLeft) << c.name;
            }
            EXPECT_EQ(journal(), "") << c.name;
        }
        // The cases share one base; removing the mine keeps it out of the next case.
        made->removeAndDelete();
    }
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(MineTest, TheOwnBaseMinesOnItsClockAndOtherModesHaveNoMiningProcess)
{
    addMine(200, btTitanMine, 1, 0);
    addMine(201, btEnergyGenerator_am, 3, 0);
    // The same profile is loaded twice, first as a guest's base and then as the player's own, so
    // only the mode can explain the different process counts.
    ASSERT_NE(loadWithHandler(game_logic::profile_data::MODE_GUEST), nullptr);
    EXPECT_EQ(mine(gameAPI::profile::getStarBase(), 200)->getMiningProcess(), nullptr);
    EXPECT_EQ(gameAPI::profile::getStarBase()->getProcessesCount(), 0u);

    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->getProcessesCount(), 2u);
    EXPECT_EQ(mine(base, 200)->getRPH(), kMineRPH[1]);
    EXPECT_EQ(mine(base, 201)->getResourceType(), resources::energy);
    // Started before the clock moves, so that the 30 s lie wholly after the start.
    ASSERT_TRUE(base->start());
    // The base measures 30 s of real time at its next update: level 1 mines
    // one a second, level 3 ten.
    mClock.advanceSeconds(30.0);
    ASSERT_TRUE(pumpUntil([&] { return mine(base, 200)->getCollected() >= 30; }));
    EXPECT_EQ(mine(base, 200)->getCollected(), 30);
    EXPECT_EQ(mine(base, 201)->getCollected(), 300);
    // One side is a std::string so that the texts are compared and not two pointers.
    EXPECT_EQ(Process::getTypeName(mine(base, 200)->getMiningProcess()), std::string("Mining"));
}

TEST_F(MineTest, CollectingMovesWhatWaitsAsFarAsTheStoragesHaveRoom)
{
    addMine(200, btTitanMine, 5, 1200);
    addMine(201, btEnergyGenerator, 1, 0);
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    // Room for titan: 10 in the headquarters and 300 in the storage.
    ASSERT_EQ(base->getFreeCapacity(0), 310);
    // 1200 wait but only 310 fit: the mine keeps 1200 - 310 = 890 and the base goes from 100 to
    // 410. The base's total does not include what still waits in the mine.
    EXPECT_TRUE(mine(base, 200)->collectResources());
    EXPECT_EQ(mine(base, 200)->getCollected(), 890);
    EXPECT_EQ(base->getResource(0), 410);
    std::vector<PostedAction> actions = sent();
    ASSERT_EQ(names(actions), std::vector<std::string>{"mine_collect_resources"});
    // The server is told the amount actually moved, 310, and the profile's number for titan, 1,
    // not the index 0.
    EXPECT_EQ(actions[0].args, (std::vector<std::pair<std::string, std::string>>{
                                   {"objUID", "i:200"}, {"type", "i:1"}, {"value", "i:310"}}));

    // Full storages take nothing: the collect changes nothing and sends nothing.
    EXPECT_FALSE(mine(base, 200)->collectResources());
    EXPECT_EQ(mine(base, 200)->getCollected(), 890);
    // Less than one waiting is nothing to collect.
    mine(base, 201)->addResource(1, 0.75);
    EXPECT_FALSE(mine(base, 201)->collectResources());
    // 0.75 + 0.5 = 1.25: the whole 1 moves to the headquarters and the fraction 0.25 stays for
    // later.
    mine(base, 201)->addResource(1, 0.5);
    EXPECT_TRUE(mine(base, 201)->collectResources());
    EXPECT_DOUBLE_EQ(mine(base, 201)->getResource(1), 0.25);
    actions = sent();
    // A single action shows that the two refused collects before it, one for lack of room and one
    // for lack of a whole unit, sent nothing.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].args, (std::vector<std::pair<std::string, std::string>>{
                                   {"objUID", "i:201"}, {"type", "i:2"}, {"value", "i:1"}}));

    // Filling sets the store to the capacity and tells the server.
    EXPECT_TRUE(mine(base, 201)->fillResources());
    EXPECT_EQ(mine(base, 201)->getCollected(), kMineCapacity[1]);
    actions = sent();
    ASSERT_EQ(names(actions), std::vector<std::string>{"fill_generator"});
    // Only the uid is sent here; unlike a collect, a fill names no amount.
    EXPECT_EQ(actions[0].args, (std::vector<std::pair<std::string, std::string>>{{"objUID", "i:201"}}));
    EXPECT_EQ(mAsserts.count(), 0u);
}

// The base whose buildings test_removeBuilding removes.
gameAPI::StarBase* gRemovingBase = nullptr;

// test_removeBuilding(uid): takes the building out of the base and deletes
// it, as a developer's or editor's removal does.
int removeBuildingFromScripts(lua_State* L)
{
    // A uid that is not in the base is ignored, as is any call while no base is set.
    if (gRemovingBase)
        if (gameAPI::Building* building = gRemovingBase->getBuildingByUID(uint32_t(luaL_checkinteger(L, 1))))
            building->removeAndDelete();
    return 0;
}

TEST_F(MineTest, AMineRemovedByAHandlerInTheMiddleOfItsCollectionFinishesTheCollection)
{
    addMine(200, btTitanMine, 5, 1200);
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    gRemovingBase = base;
    lua_State* L = luaZyr::getState();
    lua_register(L, "test_removeBuilding", removeBuildingFromScripts);
    // A function defined on Recorder takes precedence over the metatable's recorder, so this event
    // removes the mine instead of being logged.
    ASSERT_EQ(luaL_dostring(L, "function Recorder:onChangeResourcesCount() test_removeBuilding(200) end"), 0);

    // The storages' change reaches the handler, which removes the mine; the
    // collection still ends as one: the base holds the titan and the server
    // hears of it.
    EXPECT_TRUE(mine(base, 200)->collectResources());
    // Cleared before anything else can raise the event, so a later call from the script does
    // nothing.
    gRemovingBase = nullptr;
    EXPECT_EQ(mine(base, 200), nullptr);
    EXPECT_EQ(base->getResource(0), 410);
    std::vector<PostedAction> actions = sent();
    ASSERT_EQ(names(actions), std::vector<std::string>{"mine_collect_resources"});
    EXPECT_EQ(actions[0].args, (std::vector<std::pair<std::string, std::string>>{
                                   {"objUID", "i:200"}, {"type", "i:1"}, {"value", "i:310"}}));
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(MineTest, ABoostIsBoughtOnlyWhenTheMineMayTakeIt)
{
    addMine(200, btTitanMine, 1, 0);
    addMine(201, btTitanMine_am, 2, 0);  // its level has no boost
    addMine(202, btEnergyGenerator, 3, 0);
    // 55 crystals cover either boost alone, 10 at level 1 or 50 at level 3, but not both: after
    // the first purchase 45 are left and the level 3 mine is refused for its price.
    mProfile.mutable_player_info()->set_crystals(55);
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    EXPECT_FALSE(mine(base, 201)->isBoostAvailable());
    EXPECT_FALSE(mine(base, 201)->canBoost());
    EXPECT_TRUE(mine(base, 200)->canBoost());

    ASSERT_TRUE(mine(base, 200)->boost());
    EXPECT_EQ(base->getCrystals(), 45);
    EXPECT_TRUE(mine(base, 200)->isBoosting());
    EXPECT_FLOAT_EQ(mine(base, 200)->getBoostMiningCoef(), 2.0f);
    EXPECT_EQ(mine(base, 200)->getBoostTimeRemained(), 10);
    // The payment is announced before the start of the boost, and the crystal event carries the
    // change, -10, not the new total.
    EXPECT_EQ(journal(), "onCrystalsChange -10, onMineBoostStarted 200");
    std::vector<PostedAction> actions = sent();
    ASSERT_EQ(names(actions), std::vector<std::string>{"enable_boost"});
    EXPECT_EQ(actions[0].args, (std::vector<std::pair<std::string, std::string>>{{"objUID", "i:200"}}));

    // Boosting already; too few crystals (50 for level 3).
    EXPECT_FALSE(mine(base, 200)->canBoost());
    EXPECT_FALSE(mine(base, 202)->canBoost());
    // Separates the reports of the forced boost() below from anything raised earlier. Asking
    // canBoost() is the quiet way; calling boost() when it may not run is reported as a failed
    // "can".
    mAsserts.clear();
    EXPECT_FALSE(mine(base, 202)->boost());
    EXPECT_EQ(mAsserts.countExpression("can"), 1);
    EXPECT_EQ(base->getCrystals(), 45);
    // Reading the remaining time of a mine without a boost gives 0 and is itself reported, which
    // the next expectation counts.
    EXPECT_EQ(mine(base, 202)->getBoostTimeRemained(), 0);
    EXPECT_EQ(mAsserts.countExpression("isBoosting()"), 1);
    EXPECT_EQ(journal(), "");
    EXPECT_TRUE(sent().empty());

    // An upgrading mine cannot be boosted.
    auto* upgrading = new UpgradableMine(btTitanMine, 0, base, false);
    base->addBuilding(upgrading);
    upgrading->setLevel(1);
    // With 45 crystals and a price of 10 the mine can be boosted, so the later refusal is due to
    // the upgrade alone.
    EXPECT_TRUE(upgrading->canBoost());
    upgrading->startUpgrade();
    EXPECT_FALSE(upgrading->canBoost());
    EXPECT_EQ(gameAPI::MineBoost::getInfo_crystalCost(btTitanMine, 3), 50);
    EXPECT_EQ(gameAPI::MineBoost::getInfo_time(btTitanMine, 3), 3600);
}

TEST_F(MineTest, ALoadedBoostRunsOnOnlyWhenItsLevelOffersOne)
{
    // The time left is total minus passed, 3600 - 600 = 3000, and the factor is the record's own
    // 1.5.
    addMine(200, btEnergyGenerator, 3, 40, 3600, 600, 1.5f);  // 3000 s left
    addMine(201, btTitanMine, 2, 0, 3600, 600);               // no boost at level 2
    addMine(202, btTitanMine, 3, 0, 600, 600);                // ended
    addMine(203, btTitanMine, 3, 0, 600, 700);                // past its end
    // Has to exist before the load, which is when the warning is written.
    zyr_test::LogCapture log;
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(mine(base, 200)->isBoosting());
    EXPECT_FLOAT_EQ(mine(base, 200)->getBoostMiningCoef(), 1.5f);
    EXPECT_EQ(mine(base, 200)->getBoostTimeRemained(), 3000);
    EXPECT_EQ(mine(base, 200)->getCollected(), 40);
    // Three ways to have no boost after loading: a level without one, nothing left (600 - 600),
    // and time overrun (600 - 700). All of them mine at the plain factor 1.
    for (uint32_t uid : {201u, 202u, 203u})
    {
        EXPECT_FALSE(mine(base, uid)->isBoosting()) << uid;
        EXPECT_FLOAT_EQ(mine(base, uid)->getBoostMiningCoef(), 1.0f) << uid;
    }
    EXPECT_EQ(log.count("Mine 201 from the profile has a boost its level 2 does not offer"), 1);

    // A guest's mines run no process and so restore no boost.
    ASSERT_NE(loadWithHandler(game_logic::profile_data::MODE_GUEST), nullptr);
    EXPECT_FALSE(mine(gameAPI::profile::getStarBase(), 200)->isBoosting());
}

TEST_F(MineTest, AFullRegistryLeavesANewMineWithoutAProcessAndTheMineGoesOn)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    gameAPI::Building* holder = base->getBuildingByUID(100);
    // The storage owns the fillers, so removing it later empties their places at one stroke.
    while (base->getProcessesCount() < gameAPI::StarBase::kMaxProcesses)
        base->addProcess(new StillProcess(base, holder));
    EXPECT_EQ(Process::create(Process::ptMining, base, holder), nullptr);
    gameAPI::Building* made = gameAPI::Building::create(btTitanMine, 0, base);
    made->setLevel(1);
    EXPECT_EQ(mine(base, made->getUID())->getMiningProcess(), nullptr);
    EXPECT_FALSE(mine(base, made->getUID())->canBoost());
    // One report comes from the direct create above and one from the new mine's own attempt;
    // neither failure changes the number of processes.
    EXPECT_EQ(mAsserts.countExpression("process && mProcesses.find(process) < 0 && mProcesses.canAdd()"), 2);
    EXPECT_EQ(base->getProcessesCount(), gameAPI::StarBase::kMaxProcesses);

    // The mining kind cannot be cancelled; its finish cannot be bought.
    holder->removeAndDelete();
    // Once there is room, setting a level gives the mine the process it could not get before, so a
    // mine is not stuck without one.
    made->setLevel(2);
    gameAPI::MiningProcess* process = mine(base, made->getUID())->getMiningProcess();
    ASSERT_NE(process, nullptr);
    mAsserts.clear();
    EXPECT_FALSE(process->cancel());
    EXPECT_EQ(mAsserts.countExpression("!\"WTF!? Can't cancel mining process!\""), 1);
    EXPECT_FALSE(process->isCancelled());
    EXPECT_FALSE(process->finishNow());
    // -1 means that no price exists, in line with finishNow() refusing.
    EXPECT_EQ(process->getNumCrystalsForFinish(), -1);
}
TEST_F(MineTest, TheBoostTableIsReadByTypeNameAndLevelAndAMissingEntryGivesDefaults)
{
    ASSERT_NE(loadWithHandler(), nullptr);
    EXPECT_EQ(gameAPI::MineBoost::getInfo_crystalCost(btEnergyGenerator_am, 1), 10);
    EXPECT_EQ(gameAPI::MineBoost::getInfo_time(btEnergyGenerator_am, 1), 10);
    EXPECT_FLOAT_EQ(gameAPI::MineBoost::getInfo_coef(btEnergyGenerator_am, 1), 2.0f);
    EXPECT_TRUE(gameAPI::MineBoost::exists(btTitanMine, 5));
    EXPECT_FALSE(gameAPI::MineBoost::exists(btTitanMine, 2));  // priced 0, no time
    // So far every entry existed, so nothing is reported; an entry priced 0 without a time counts
    // as no boost, not as a missing one.
    EXPECT_EQ(mAsserts.count(), 0u);
    // A level past the table and a type without boosts.
    EXPECT_FALSE(gameAPI::boost::getProductionBoostInfo(btTitanMine, 6));
    EXPECT_EQ(gameAPI::MineBoost::getInfo_crystalCost(btTitanStorage, 1), 0);
    EXPECT_EQ(gameAPI::MineBoost::getInfo_time(btTitanMine, -1), 0);
    // The three lookups above, past the last level, for a type without boosts and at level -1,
    // fall back to defaults but are still reported.
    EXPECT_EQ(mAsserts.countExpression("attr.isValid()"), 3);
}
}  // namespace
