/*
 * Runs Lua snippets against the game's script bindings and compares the text they give back with
 * literals or with values read directly from the C++ base. The fixture makes a new script state
 * for each test, and most tests then load the own base before querying it. Snippets of one test
 * share that state, so globals set by one eval, such as kept, b or sb, are used by later ones.
 * Actions built in scripts are only queued: a test forces them out, waits for the exchange to
 * settle and then reads what was posted.
 */
#include "gameplay/game/GameLuaExport.h"

#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "common/account/Account.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "gameplay/game/GameInitedForTests.h"
#include "network/GSProtocol/GSProtocol.h"
#include "core/PlatformCallbacks.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "lua/LuaZyr.h"
#include "testing/LogCapture.h"
#include "lua/LuaTestEval.h"
#include "testing/TestPaths.h"

#include <lua.hpp>

#include <string>

namespace
{
using namespace qor_test;
using gameAPI::Building;

// The game's bindings on the engine's script state, over the profile root
// and the loopback server.
class GameLuaTest : public GameAPITest
{
protected:
    // The order matters: the profile fixture comes first, the script state is created on top of
    // it, and the bridge can only be run once that state exists.
    void SetUp() override
    {
        GameAPITest::SetUp();
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        // The test's own bridge lies outside the storages: the test, not a script, runs it.
        const std::string bridge = zyr_test::sourcePath("sources/gameplay/game/testdata/bridge.lua");
        // luaL_dofile answers non-zero when the file fails to load or to run and leaves the
        // message on top of the stack, which is what gets printed. A fatal failure in SetUp keeps
        // the test body from running, while TearDown still runs.
        ASSERT_EQ(luaL_dofile(luaZyr::getState(), bridge.c_str()), 0) << lua_tostring(luaZyr::getState(), -1);
    }
    // Undoes SetUp in reverse, so that the script state goes while the profile its objects refer
    // to is still there.
    void TearDown() override
    {
        luaZyr::destroy();
        GameAPITest::TearDown();
    }

    // The first result as text; "<error: ...>" when the chunk raises.
    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }

    // As a member it exists before SetUp and outlives TearDown, so it also counts what the fixture
    // itself raises. A test that needs an exact total clears it first or counts one expression by
    // its text.
    zyr_test::AssertCapture mAsserts;
};

TEST_F(GameLuaTest, WithoutABaseTheModeAndStateAnswerTheirCountsAndOtherQueriesRaise)
{
    EXPECT_EQ(eval("return StarBaseHelper:getMode()"), "6");
    EXPECT_EQ(eval("return StarBaseHelper:getState()"), "2");
    EXPECT_EQ(eval("return StarBaseHelper:getStarBase()"), "nil");
    // The raised message comes back wrapped in eval's error text, hence a search for the part that
    // matters and not an exact comparison.
    EXPECT_NE(eval("return StarBaseHelper:getPlayerId()").find("no star base is loaded"), std::string::npos);
    // pcall returns false and the message, and select(2, ...) keeps the message. Handing the
    // method straight to pcall makes a C function its caller, so Lua has neither a name for it nor
    // a script line to put in front: that is why the text reads '?' and can be compared whole.
    EXPECT_EQ(eval("return select(2, pcall(StarBaseHelper.getMode, 5))"),
              "bad argument #1 to '?' (luaL_StarBaseHelper expected, got number)");
}

TEST_F(GameLuaTest, TheLoadedBaseIsReadThroughTheHelperAndItsBuildings)
{
    ASSERT_TRUE(loadOwnBase());
    // Take this reference only after a successful load, and don't use it past the next load, which
    // releases this base.
    gameAPI::StarBase& base = gameAPI::profile::getStarBaseRef();
    EXPECT_EQ(eval("return StarBaseHelper:getMode()"), "0");
    EXPECT_EQ(eval("return StarBaseHelper:getMode() == StarBase.modeOwn"), "true");
    EXPECT_EQ(eval("return StarBaseHelper:getStarBase():getMode()"), "0");
    EXPECT_EQ(eval("return StarBaseHelper:getPlayerId()"), "P1");
    EXPECT_EQ(eval("return StarBaseHelper:getIsEpicBase()"), "false");

    // The script's listing matches the base's own lists.
    std::string expected;
    for (int32_t type = 0; type < Building::numBuildingTypes; ++type)
        for (int32_t i = 0; i < base.getBuildingsCount(type); ++i)
        {
            const Building* b = base.getBuildingOfType(type, uint32_t(i));
            // Positions as Lua prints the same numbers.
            const std::string x = eval(std::string("return ").append(std::to_string(b->getPosition().x)));
            const std::string y = eval(std::string("return ").append(std::to_string(b->getPosition().y)));
            if (!expected.empty())
                expected += ' ';
            expected.append(Building::getTypeName(type)).append(":").append(std::to_string(b->getLevel()));
            expected.append("@").append(x).append(",").append(y);
        }
    // Two empty listings would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(eval("return listBuildings()"), expected);

    const Building* first = nullptr;
    // A type without buildings gives null, so the search moves on and stops at the first type that
    // has one.
    for (int32_t type = 0; type < Building::numBuildingTypes && !first; ++type)
        first = base.getBuildingOfType(type, 0);
    ASSERT_NE(first, nullptr);
    const std::string uid = std::to_string(first->getUID());
    EXPECT_EQ(eval("return StarBaseHelper:getBuildingByUID(" + uid + "):getUID()"), uid);
    EXPECT_EQ(eval("return StarBaseHelper:getBuildingByUID(999999)"), "nil");
    // An index below zero answers nil like an unknown UID does; neither raises.
    EXPECT_EQ(eval("return StarBaseHelper:getBuildingAtIndex(0, -1)"), "nil");
    EXPECT_EQ(eval("return firstBuilding():asBuilding():getLevel() == firstBuilding():getLevel()"), "true");

    // Constants read the same through the class table and through an object.
    EXPECT_EQ(eval("return Building.btHeadquarters .. ' ' .. firstBuilding().btHeadquarters"), "0 0");
    // With 57 types the valid values run from 0 to 56, which makes 57 the first one out of range
    // in the checks of this file.
    EXPECT_EQ(eval("return Building.numBuildingTypes .. ' ' .. Building.bgSpacePlatform"), "57 6");
    EXPECT_EQ(eval("return Building:getTypeByName('headquarters') .. ' ' .. Building:getTypeName(44)"),
              "0 space_sb_dron_pod");
    // Both arguments lie just outside the valid range, one on each side, and both fall back to
    // group 0 instead of raising.
    EXPECT_EQ(eval("return Building:getGroupByBuildingType(-1) .. ' ' .. Building:getGroupByBuildingType(57)"), "0 0");
    EXPECT_EQ(eval("return Building:getInfo_sizeOnMap(0) .. ' ' .. Building:getInfo_sizeOnMap(22)"), "8 2");
}

TEST_F(GameLuaTest, BuildingMethodsTakeOnlyBuildingObjects)
{
    ASSERT_TRUE(loadOwnBase());
    // A base object is userdata too, so the binding has to tell classes apart and not just Lua
    // types. The message still names only the Lua type it got.
    EXPECT_EQ(eval("return select(2, pcall(Building.getLevel, StarBaseHelper:getStarBase()))"),
              "bad argument #1 to '?' (luaL_Building expected, got userdata)");
    EXPECT_EQ(eval("return select(2, pcall(Building.getLevel))"),
              "bad argument #1 to '?' (luaL_Building expected, got no value)");
    EXPECT_EQ(eval("return select(2, pcall(Building.getLevel, 3))"),
              "bad argument #1 to '?' (luaL_Building expected, got number)");
    EXPECT_EQ(eval("return select(2, pcall(StarBase.getMode, firstBuilding()))"),
              "bad argument #1 to '?' (luaL_StarBase expected, got userdata)");
    // On the class table there is no building: the method answers nil.
    EXPECT_EQ(eval("return select(2, pcall(Building.getLevel, Building))"), "nil");
    // Counting the results tells one explicit nil from no result at all, which would look alike as
    // text.
    EXPECT_EQ(eval("return select('#', Building:getLevel())"), "1");
}

TEST_F(GameLuaTest, AMethodCalledOnItsClassTableAnswersNilForEveryClass)
{
    ASSERT_TRUE(loadOwnBase());
    // With the colon, or with the dot and the class table: no object, one nil.
    const char* const calls[] = {
        "StarBase:getMode()",
        "StarBase.getMode(StarBase)",
        "StarBase:getBuildingOfType(0, 0)",
        "StarBase:getAttackInfoPtr()",
        "Building:getLevel()",
        "Headquarters:getLevel()",
        "PlayerInfo:getName()",
        "protocol_Action:go()",
        "protocol_Action.addParamInt(protocol_Action, 'x', 1)",
    };
    for (const char* call : calls)
    {
        SCOPED_TRACE(call);
        EXPECT_EQ(eval(std::string("return select('#', ") + call + ")"), "1");
        EXPECT_EQ(eval(std::string("return ") + call), "nil");
        // The parentheses around pcall cut its results down to the first, the success flag, so
        // true means that the call did not raise.
        EXPECT_EQ(eval(std::string("return (pcall(function() return ") + call + " end))"), "true");
    }
    // With the dot and no argument it stays the argument error of argument 1.
    EXPECT_EQ(eval("return select(2, pcall(StarBase.getMode))"),
              "bad argument #1 to '?' (luaL_StarBase expected, got no value)");
    EXPECT_EQ(eval("return select(2, pcall(protocol_Action.go))"),
              "bad argument #1 to '?' (luaL_protocol_Action expected, got no value)");
    // Methods without an object keep answering on the class table (what they
    // raise there still reaches the script: see the test without a base).
    EXPECT_EQ(eval("return StarBaseHelper:getMode()"), "0");
    EXPECT_EQ(eval("return StarBaseHelper:getPlayerId()"), "P1");
}

TEST_F(GameLuaTest, ObjectsKeptPastTheirBaseRaiseInsteadOfReachingIt)
{
    ASSERT_TRUE(loadOwnBase());
    // The globals keep both script objects alive across later evals, though not the C++ objects
    // behind them. Reading the UID now proves that the building's object worked before the
    // release.
    ASSERT_EQ(eval("kept = firstBuilding() keptBase = StarBaseHelper:getStarBase() return kept:getUID() > 0"), "true");
    // A second request releases the first base (event 132) before it loads the next.
    ASSERT_TRUE(loadOwnBase());
    // The refusal must come before the stale object is touched, and it names the class and method
    // so that a script's author can find the call.
    EXPECT_EQ(eval("return select(2, pcall(kept.getLevel, kept))"),
              "luaL_Building object used after its star base was released, in Building:getLevel");
    EXPECT_EQ(eval("return select(2, pcall(keptBase.getMode, keptBase))"),
              "luaL_StarBase object used after its star base was released, in StarBase:getMode");
    // Objects of the new base work.
    EXPECT_EQ(eval("return firstBuilding():getUID() > 0"), "true");
    // Here the base goes without another one being loaded, so the refusal cannot depend on a newer
    // base having taken its place.
    gameAPI::profile::shutdown();
    gameAPI::profile::init();
    EXPECT_EQ(eval("return select(2, pcall(kept.getUID, kept))"),
              "luaL_Building object used after its star base was released, in Building:getUID");
}

TEST_F(GameLuaTest, MovingABuildingFromAScriptSendsItsNewServerCell)
{
    ASSERT_TRUE(loadOwnBase());
    // A shift of 0.2 answers false and must queue nothing: the single action expected below comes
    // from the whole-cell shift that follows.
    ASSERT_EQ(eval("b = firstBuilding() p = b:getPosition() return b:setPosition(Vec2(p.x + 0.2, p.y))"), "false");
    ASSERT_EQ(eval("p = b:getPosition() return b:setPosition(Vec2(p.x + 1, p.y))"), "true");
    // Forces the queued action out now; settle then lets the exchange finish, and only after that
    // are the posted actions read.
    eval("protocol_sendActionsForced()");
    ASSERT_TRUE(settle());
    const std::vector<PostedAction> actions = postedActions();
    ASSERT_EQ(names(actions), std::vector<std::string>{"building_set_position"});
    const Building* moved =
        gameAPI::profile::getStarBaseRef().getBuildingByUID(uint32_t(std::stoul(eval("return b:getUID()"))));
    ASSERT_NE(moved, nullptr);
    ASSERT_EQ(actions[0].args.size(), 3u);
    EXPECT_EQ(actions[0].args[0],
              (std::pair<std::string, std::string>("objUID", "i:" + std::to_string(moved->getUID()))));
    EXPECT_EQ(actions[0].args[1].first, "x");
    // The posted cell is the map position less 2, cut to a whole number: a building now standing
    // at x 14 posts i:12.
    EXPECT_EQ(actions[0].args[1].second, "i:" + std::to_string(int(moved->getPosition().x) - 2));
}

TEST_F(GameLuaTest, ScriptBuiltActionsKeepTypedParametersAndAtMostSix)
{
    ASSERT_TRUE(loadOwnBase());
    // Posted values carry their type as a prefix: i for whole numbers, b for booleans with true as
    // 1, s for strings. An action without parameters is sent as well.
    ASSERT_EQ(eval("createProtocolAction('is_online'):go() "
                   "a = createProtocolAction('tutorial_step') a:addParamInt('step', 3) "
                   "a:addParamBool('done', true) a:addParamString('name', 'intro') a:go() return true"),
              "true");
    ASSERT_EQ(mAsserts.countExpression("canAdd()"), 0);
    // Seven parameters are offered: p1 to p6 are kept, while p7 trips the canAdd() assert once and
    // is dropped. The action is still sent with its six.
    ASSERT_EQ(eval("c = createProtocolAction('many') for i = 1, 7 do c:addParamInt('p' .. i, i) end c:go() "
                   "return true"),
              "true");
    EXPECT_EQ(mAsserts.countExpression("canAdd()"), 1);
    EXPECT_EQ(eval("return createProtocolAction('')"), "nil");
    eval("protocol_sendActionsForced()");
    ASSERT_TRUE(settle());
    const std::vector<PostedAction> actions = postedActions();
    // Actions are posted in the order in which go() was called on them.
    ASSERT_EQ(names(actions), (std::vector<std::string>{"is_online", "tutorial_step", "many"}));
    EXPECT_TRUE(actions[0].args.empty());
    EXPECT_EQ(actions[1].args, (std::vector<std::pair<std::string, std::string>>{
                                   {"step", "i:3"}, {"done", "b:1"}, {"name", "s:intro"}}));
    ASSERT_EQ(actions[2].args.size(), 6u);
    EXPECT_EQ(actions[2].args[5], (std::pair<std::string, std::string>("p6", "i:6")));
}

TEST_F(GameLuaTest, ActionMethodsFetchTheirReceiverAndReadWholeNumbersSaturated)
{
    ASSERT_TRUE(loadOwnBase());
    // On the class table there is no action: the methods answer nil.
    EXPECT_EQ(eval("return protocol_Action:go()"), "nil");
    EXPECT_EQ(eval("return protocol_Action.addParamInt(protocol_Action, 'x', 1)"), "nil");
    // Each row pairs a Lua expression used as the receiver with the type name expected in the
    // message. The building shows that userdata of another class is refused too.
    const struct
    {
        const char* receiver;
        const char* type;
    } refused[] = {{"5", "number"}, {"nil", "nil"}, {"firstBuilding()", "userdata"}, {"'text'", "string"}};
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.receiver);
        EXPECT_EQ(eval(std::string("return select(2, pcall(protocol_Action.go, ") + r.receiver + "))"),
                  std::string("bad argument #1 to '?' (luaL_protocol_Action expected, got ") + r.type + ")");
    }
    // A copy finalised by the script is gone: its methods refuse it.
    EXPECT_EQ(eval("local gone = createProtocolAction('gone') gone:__gc() "
                   "return select(2, pcall(gone.go, gone))"),
              "luaL_protocol_Action object used after it was released, in protocol_Action:go");
    // The copy above is unreachable once its chunk ends, so this full collection finalises it
    // again after the script's own __gc call. The second run must not release the action twice.
    eval("collectgarbage('collect')");

    // Capturing starts only here, so the counts below cover the number conversions and not the
    // refusals above.
    zyr_test::LogCapture log;
    // Values beyond 32 bits stop at the nearest limit, so 1e12 becomes 2147483647 and -1e12
    // becomes -2147483648. The string '12' is read as 12, NaN becomes 0, and -7.9 is cut towards
    // zero to -7. None of these may log a complaint.
    ASSERT_EQ(eval("local a = createProtocolAction('wide') a:addParamInt('hi', 1e12) a:addParamInt('lo', -1e12) "
                   "a:addParamInt('digits', '12') a:addParamInt('nan', 0/0) a:addParamInt('cut', -7.9) a:go() "
                   "return true"),
              "true");
    EXPECT_EQ(log.count("function must return"), 0);
    // A table cannot be read as a number: the parameter is still added, as 0, and the mismatch is
    // logged once together with the call stack.
    ASSERT_EQ(eval("local a = createProtocolAction('odd') a:addParamInt('t', {}) a:go() return true"), "true");
    EXPECT_EQ(log.count("function must return a int, actual return type is [table]"), 1);
    EXPECT_EQ(log.count("Callstack:"), 1);
    eval("protocol_sendActionsForced()");
    ASSERT_TRUE(settle());
    const std::vector<PostedAction> actions = postedActions();
    ASSERT_EQ(names(actions), (std::vector<std::string>{"wide", "odd"}));
    EXPECT_EQ(
        actions[0].args,
        (std::vector<std::pair<std::string, std::string>>{
            {"hi", "i:2147483647"}, {"lo", "i:-2147483648"}, {"digits", "i:12"}, {"nan", "i:0"}, {"cut", "i:-7"}}));
    EXPECT_EQ(actions[1].args, (std::vector<std::pair<std::string, std::string>>{{"t", "i:0"}}));
}

TEST_F(GameLuaTest, TheChannelSwitchesAndTheOwnBaseRequestReachTheGame)
{
    EXPECT_EQ(eval("return profile_isStarBaseRequesting()"), "false");
    EXPECT_EQ(eval("return requestOwnStarBase(0)"), "true");
    // The flag is up as soon as the request is accepted, before any reply has been pumped, and
    // that is what makes the second request answer false.
    EXPECT_TRUE(gameAPI::profile::isStarBaseRequesting());
    EXPECT_EQ(eval("return profile_isStarBaseRequesting()"), "true");
    EXPECT_EQ(eval("return requestOwnStarBase(0)"), "false");  // one request at a time
    // Waits for both conditions, since the base has to be there and the request has to be over.
    ASSERT_TRUE(pumpUntil([] { return gameAPI::profile::getStarBase() && !gameAPI::profile::isStarBaseRequesting(); }));
    eval("protocol_disableActions(true)");
    EXPECT_TRUE(gameAPI::protocol::areActionsDisabled());
    eval("protocol_disableActions(false)");
    EXPECT_FALSE(gameAPI::protocol::areActionsDisabled());
    eval("protocol_resetNoActionTime()");
}

// The base object's own rows, and the helper's that read the base, whose
// owner is the signed-in account only when the ids agree.
TEST_F(GameLuaTest, TheBaseAnswersItsBuildingsOwnerAndSessionAndTheHelperItsOwnership)
{
    EXPECT_EQ(eval("return StarBaseHelper:getReplayType()"), "6");  // no base yet
    ASSERT_TRUE(loadOwnBase());
    gameAPI::StarBase& base = gameAPI::profile::getStarBaseRef();
    eval("sb = StarBaseHelper:getStarBase()");
    EXPECT_EQ(eval("return sb:getPlayerId()"), "P1");
    EXPECT_EQ(eval("return sb:getBuildingOfType(0, 0):getUID()"),
              std::to_string(base.getBuildingOfType(gameAPI::buildings::btHeadquarters, 0)->getUID()));
    // A type past the last one answers a count of -1.
    EXPECT_EQ(eval("return sb:getBuildingsCount(0) .. ' ' .. sb:getBuildingsCount(57)"),
              std::to_string(base.getBuildingsCount(gameAPI::buildings::btHeadquarters)) + " -1");
    // Drops whatever the earlier queries raised, so that the total of 2 below is one assert for
    // the bad type and one for the bad index.
    mAsserts.clear();
    EXPECT_EQ(eval("return tostring(sb:getBuildingOfType(57, 0)) .. ' ' .. tostring(sb:getBuildingOfType(0, 99))"),
              "nil nil");
    EXPECT_EQ(mAsserts.count(), 2u);
    EXPECT_EQ(eval("return sb:getSpaceTowersCount()"), std::to_string(base.getSpaceTowersCount()));
    EXPECT_EQ(eval("return sb:getAttackInfoPtr():getStatus()"), std::to_string(int(base.getAttackInfo().getStatus())));
    EXPECT_EQ(eval("return sb:getNumMissionsNeedToCompleteForMultiplayer() == "
                   "StarBaseHelper:getNumMissionsNeedToCompleteForMultiplayer()"),
              "true");
    EXPECT_EQ(eval("sb:setCurrentDeviceBGMode() return true"), "true");

    account::setAccountId("P1");
    EXPECT_EQ(eval("return StarBaseHelper:isItMyBase()"), "true");
    // P10 begins with P1, so a comparison by prefix would wrongly claim the base; the whole ids
    // have to agree.
    account::setAccountId("P10");
    EXPECT_EQ(eval("return StarBaseHelper:isItMyBase()"), "false");
    EXPECT_EQ(eval("return StarBaseHelper:isInCorporation()"), "false");  // the session carries none
    // Still true while the account is P10, so this answer does not follow isItMyBase.
    EXPECT_EQ(eval("return StarBaseHelper:isHomeBuild()"), "true");
    EXPECT_EQ(eval("return StarBaseHelper:isDevCenterEnabled()"), "true");
    EXPECT_EQ(eval("return StarBaseHelper:getReplayType()"), std::to_string(base.getReplayType()));
    EXPECT_EQ(eval("return StarBaseHelper:getVideoAdSpeedUpTimeSeconds()"), "900");
    EXPECT_EQ(eval("return game_getDeviceSpecificExtension()"), TextureLoader::getCompressedExtension());
}

// The scripts ask the platform to register for pushes once a process.
int gPushRegistrations = 0;
// Stands in for the platform's hook and only counts its calls; the token callback is left unused.
int32_t countPushRegistration(platform::PushTokenCallback)
{
    ++gPushRegistrations;
    return 1;
}

TEST_F(GameLuaTest, ThePushRegistrationIsAskedForOnce)
{
    platform::setRegisterForPushNotifications(countPushRegistration);
    // Both calls are made in one chunk, and only the first may reach the hook.
    eval("tools_registerForPushNotifications() tools_registerForPushNotifications()");
    EXPECT_EQ(gPushRegistrations, 1);
    // Takes the counting hook out again so that it does not stay installed for later tests.
    platform::setRegisterForPushNotifications(nullptr);
}

// A retried request of the base's own paths tells the scripts the
// connection's state, once the game runs; other paths tell nothing.
TEST_F(GameLuaTest, ARetriedRequestOfTheBaseTellsTheScriptsOfTheConnection)
{
    ASSERT_TRUE(loadOwnBase());
    // The game calls this global function by name; each call appends its state to the list, so the
    // list shows both how often it was called and with what.
    eval("states = {} function onInternetConnectionStateChanged(s) states[#states + 1] = s end");
    // The record lives on this lambda's stack, so the pointer handed to the listeners is good only
    // while the event is being fired.
    const auto trouble = [](const char* url) {
        GSProtocol::ConnectionTrouble record;
        record.url = url;
        event::fireEvent(EVENT_GS_REQUEST_SLOW, &record);
    };
    const char* const own = "http://127.0.0.1:1/proto_gs_api/star_base/owner/apply_actions";
    trouble(own);  // the game is not up yet
    // From here the game counts as running, so of the three reports only the next one passes both
    // conditions, the running game and the base's own path.
    game::setInitedForTests(true);
    trouble(own);
    trouble("http://127.0.0.1:1/proto_gs_api/news/state");
    // Puts the flag back so that it does not stay raised after this test.
    game::setInitedForTests(false);
    // A single 0 means exactly one call; a report let through by mistake would add a second entry
    // after a comma.
    EXPECT_EQ(eval("return table.concat(states, ',')"), "0");
}
}  // namespace
