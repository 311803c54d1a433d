/*
 * Drives the handler against a real Lua state and compares what the script object was told with
 * what C++ sent. A test makes a handler through the scripts' factory function, fires notifiers,
 * then reads back the journal that the Lua recorder filled, the script errors that came in through
 * the state's callback, and the captured log. Expected text for the full sweep is built from the
 * same row table the notifiers use, so a second test pins a sample of rows by hand. The later
 * tests cover what the handler keeps in the Lua registry, a replaced state, building removal on a
 * loaded base, and the order of the scene and shutdown steps.
 */
#include "gameplay/game/GameAPIEventHandler.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "gameplay/game/Game.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"
#include "testing/LogCapture.h"
#include "lua/LuaTestEval.h"
#include "testing/TestPaths.h"

#include <lua.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace qor_test;
using game::Notifier;
using game::NotifyArg;

// A handler object that answers every method name with a recorder: each call
// becomes one journal line "name self|other type:value ...".
const char* const kRecorder = R"(
journal = {}
local function describe(v)
    local t = type(v)
    if t == 'userdata' then return 'userdata' end
    return t .. ':' .. tostring(v)
end
Recorder = setmetatable({}, {__index = function(t, name)
    return function(self, ...)
        local parts = {name, self == Recorder and 'self' or 'other'}
        for i = 1, select('#', ...) do parts[#parts + 1] = describe(select(i, ...)) end
        journal[#journal + 1] = table.concat(parts, ' ')
    end
end})
function luaCreateGameAPIEventHandler() return Recorder end
)";

// Gives each test a new Lua state with the bridge and the recorder loaded, on top of the game
// fixture. SetUp goes from the game fixture to the Lua state and TearDown goes back the other way,
// so a handler held in a test body is deleted while a state still runs.
class GameAPIEventHandlerTest : public GameAPITest
{
protected:
    void SetUp() override
    {
        GameAPITest::SetUp();
        gameLuaExport::linkBindings();
        // The callback given here receives the text of script errors, so a test can check the
        // message as well as the log line.
        luaZyr::create(recordError);
        // The list is static and outlives a test, so entries left by an earlier one would be
        // counted by the size checks.
        sErrors.clear();
        // The test's own bridge lies outside the storages: the test, not a script, runs it.
        const std::string bridge = zyr_test::sourcePath("sources/gameplay/game/testdata/bridge.lua");
        // A file that fails to load or run leaves its message on top of the stack, and the
        // assertion prints it.
        ASSERT_EQ(luaL_dofile(luaZyr::getState(), bridge.c_str()), 0) << lua_tostring(luaZyr::getState(), -1);
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kRecorder), 0);
    }
    void TearDown() override
    {
        // The state goes before the game data that its bindings were linked to work on.
        luaZyr::destroy();
        GameAPITest::TearDown();
    }

    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }
    // Returns the lines joined by newlines and starts an empty journal in the same call, so a
    // second read shows only what was added since the first. With no calls recorded the answer is
    // an empty string.
    static std::string journal() { return eval("local j = table.concat(journal, '\\n') journal = {} return j"); }

    // A static member, since the state's callback is passed as a plain function with no object to
    // write to. That is why the list it fills is static too.
    static void recordError(const char* text) { sErrors.push_back(text); }
    static inline std::vector<std::string> sErrors;
    zyr_test::LogCapture mLog;
};

// A value of each kind that tells its position in the row apart.
template <NotifyArg K>
GameAPIEventHandler::ArgType<K> sample(size_t position)
{
    // The base value shows the kind and the added position shows the slot, so swapped arguments
    // give different text. At position 1 a uid is 101, a uinteger 4000000001 and an integer -301.
    // The uinteger lies above 2147483647, the largest int32_t, so passing it as a signed number
    // would change it.
    if constexpr (K == NotifyArg::uid)
        return uint32_t(100 + position);
    else if constexpr (K == NotifyArg::uinteger)
        return uint32_t(4000000000u + position);
    else if constexpr (K == NotifyArg::integer)
        return -int32_t(300 + position);
    else if constexpr (K == NotifyArg::text)
    {
        // One text per slot a row can have: the four entries match kMaxNotifyArgs and have to grow
        // with it.
        static const char* const kTexts[] = {"t0", "t1", "t2", "t3"};
        return kTexts[position];
    }
    else if constexpr (K == NotifyArg::boolean)
        return position % 2 == 0;
    else if constexpr (K == NotifyArg::number)
        return float(position) + 0.5f;
    else
        return plist::Elem();
}

// What the recorder writes for that value.
std::string described(NotifyArg kind, size_t position)
{
    // Must mirror sample() case by case: a base value changed there has to change here as well.
    // For an elem only the type is compared, as the recorder writes no content for userdata.
    switch (kind)
    {
    case NotifyArg::uid:
        return "number:" + std::to_string(100 + position);
    case NotifyArg::uinteger:
        return "number:" + std::to_string(4000000000u + position);
    case NotifyArg::integer:
        return "number:-" + std::to_string(300 + position);
    case NotifyArg::text:
        return "string:t" + std::to_string(position);
    case NotifyArg::boolean:
        return position % 2 == 0 ? "boolean:true" : "boolean:false";
    case NotifyArg::number:
        // The half is exact in binary, so a float at position 1 prints as 1.5 with no rounding
        // digits.
        return "number:" + std::to_string(position) + ".5";
    case NotifyArg::elem:
        return "userdata";
    }
    return "";
}

// Builds the arguments of row N from its kinds, one per index. For onAdditionalDroneGainedTarget,
// whose row is integer then uid, this becomes notify(-300, 101).
template <Notifier N, size_t... I>
void fireSample(GameAPIEventHandler& handler, std::index_sequence<I...>)
{
    handler.notify<N>(sample<game::notifierRow(N).args[I]>(I)...);
}
// The fold over the comma operator runs left to right, so the calls come in row order. The journal
// comparison relies on that.
template <size_t... R>
void fireEveryRow(GameAPIEventHandler& handler, std::index_sequence<R...>)
{
    (fireSample<Notifier(R)>(handler, std::make_index_sequence<game::notifierRow(Notifier(R)).numArgs>{}), ...);
}

// Fires all rows once and compares the whole journal as one string, which catches a skipped,
// doubled or reordered call as well as a wrong argument.
TEST_F(GameAPIEventHandlerTest, EveryNotifierCallsItsMethodWithTheObjectFirstAndItsArgumentsInOrder)
{
    // createFromScripts() returns a plain pointer that the caller owns until it is handed to a
    // star base.
    std::unique_ptr<GameAPIEventHandler> handler(GameAPIEventHandler::createFromScripts());
    ASSERT_TRUE(handler);
    fireEveryRow(*handler, std::make_index_sequence<size_t(Notifier::count)>{});
    std::string expected;
    for (const game::NotifierRow& row : game::kNotifierRows)
    {
        // The separator goes before every line but the first, matching journal(), which leaves no
        // newline at the end.
        if (!expected.empty())
            expected += '\n';
        expected += row.method;
        expected += " self";
        for (size_t i = 0; i < row.numArgs; ++i)
        {
            // One space before each argument, as the recorder joins its parts. A full line reads
            // "onAdditionalDroneGainedTarget self number:-300 number:101".
            expected += ' ';
            expected += described(row.args[i], i);
        }
    }
    EXPECT_EQ(journal(), expected);
    EXPECT_TRUE(sErrors.empty());
    EXPECT_EQ(lua_gettop(luaZyr::getState()), 0);
}

// The rows themselves, where a slip would pass the test above.
TEST_F(GameAPIEventHandlerTest, TheRowsNameTheScriptsMethodsWithTheirArgumentKinds)
{
    // Adding or removing a row means changing this number, which makes a row lost by accident show
    // up.
    EXPECT_EQ(size_t(Notifier::count), 118u);
    // The sample covers all seven kinds and rows of zero to four arguments. The names are typed
    // out again, odd spellings included, because the scripts' methods are found by exactly these
    // strings.
    const struct
    {
        Notifier notifier;
        const char* method;
        std::vector<NotifyArg> args;
    } cases[] = {
        {Notifier::onProductionTroopCompete, "onProductionTroopCompete", {NotifyArg::uid}},
        {Notifier::onSpawnAdditionalDron, "onSpawnAdditionalDron", {NotifyArg::integer}},
        {Notifier::onAdditionalDroneGainedTarget,
         "onAdditionalDroneGainedTarget",
         {NotifyArg::integer, NotifyArg::uid}},
        {Notifier::onUnitAddedToProduction,
         "onUnitAddedToProduction",
         {NotifyArg::uid, NotifyArg::integer, NotifyArg::integer}},
        {Notifier::onCrystalsChange, "onCrystalsChange", {NotifyArg::integer, NotifyArg::text}},
        {Notifier::onDefenseModeWaveStarted, "onDefenseModeWaveStarted", {NotifyArg::uinteger, NotifyArg::number}},
        {Notifier::onOfferRewardAction,
         "onOfferRewardAction",
         {NotifyArg::integer, NotifyArg::integer, NotifyArg::integer, NotifyArg::integer}},
        {Notifier::onWarRatingLoaded, "onWarRatingLoaded", {NotifyArg::elem}},
        {Notifier::onNetworkError,
         "onNetworkError",
         {NotifyArg::text, NotifyArg::text, NotifyArg::text, NotifyArg::integer}},
        {Notifier::onSecretKeyValidated,
         "onSecretKeyValidated",
         {NotifyArg::text, NotifyArg::integer, NotifyArg::integer}},
        {Notifier::onRewardsLoaded, "onRewardsLoaded", {NotifyArg::boolean}},
        {Notifier::showDevCenter, "showDevCenter", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.method);
        const game::NotifierRow& row = game::notifierRow(c.notifier);
        EXPECT_STREQ(row.method, c.method);
        // Only the first numArgs entries are compared; the slots behind them are zero, which reads
        // as uid.
        EXPECT_EQ(std::vector<NotifyArg>(row.args, row.args + row.numArgs), c.args);
    }
}

// Uses the named methods with plain literals where the sweep used exact types: 7 is an int that
// becomes uint32_t, and 2.25 is a double that becomes float without loss.
TEST_F(GameAPIEventHandlerTest, TheNamedNotifiersConvertTheirArgumentsAndACrystalChangeHasAReason)
{
    std::unique_ptr<GameAPIEventHandler> handler(GameAPIEventHandler::createFromScripts());
    ASSERT_TRUE(handler);
    handler->onBuildingExpired(7);
    handler->onCrystalsChange(-25);
    handler->onCrystalsChange(40, "coupon");
    // A bare nullptr picks the overload for std::nullptr_t. Without that overload the variadic
    // template would be the better match, and a null text would be pushed in place of "not
    // specified".
    handler->onCrystalsChange(1, nullptr);
    handler->onBattleTimerSecondsChanged(2.25);
    handler->onCouponApplyResult(0, "wrong_key");
    handler->onVipLevelUp();
    EXPECT_EQ(journal(), "onBuildingExpired self number:7\n"
                         "onCrystalsChange self number:-25 string:not specified\n"
                         "onCrystalsChange self number:40 string:coupon\n"
                         "onCrystalsChange self number:1 string:not specified\n"
                         "onBattleTimerSecondsChanged self number:2.25\n"
                         "onCouponApplyResult self number:0 string:wrong_key\n"
                         "onVipLevelUp self");
}

// Three events in a row: one whose method raises an error, one with no method, and one that works.
// The last proves that the failures before it do not disturb later calls.
TEST_F(GameAPIEventHandlerTest, AMissingMethodOrAScriptErrorIsLoggedAndTheStackStaysAsItWas)
{
    ASSERT_EQ(eval("Quiet = {onUpgradeComplete = function(self, uid) error('broken ' .. uid) end, "
                   "onVipLevelUp = function(self) calls = (calls or 0) + 1 end} "
                   "function luaCreateGameAPIEventHandler() return Quiet end return true"),
              "true");
    std::unique_ptr<GameAPIEventHandler> handler(GameAPIEventHandler::createFromScripts());
    ASSERT_TRUE(handler);
    lua_State* L = luaZyr::getState();
    // A value planted below the calls: if a failed call popped too much or left something behind,
    // the stack size or this text would differ afterwards.
    lua_pushstring(L, "caller's value");
    mLog.clear();
    handler->onUpgradeComplete(3);
    handler->onRankChanged();
    handler->onVipLevelUp();
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "caller's value");
    lua_settop(L, 0);
    EXPECT_EQ(eval("return calls"), "1");
    // Both failures reach the callback, the raised error first and the missing method second.
    ASSERT_EQ(sErrors.size(), 2u);
    EXPECT_NE(sErrors[0].find("broken 3"), std::string::npos);
    EXPECT_NE(sErrors[0].find("stack traceback"), std::string::npos);
    EXPECT_EQ(mLog.count("!!!ERROR!!!"), 2);
    EXPECT_EQ(mLog.count("GameAPIEventHandler::onUpgradeComplete "), 1);
    // The missing method shows up as Lua's own error for calling nil, prefixed with the name of
    // the notifier.
    EXPECT_EQ(mLog.count("GameAPIEventHandler::onRankChanged attempt to call a nil value"), 1);
}

// The handler may keep the method's name between events but not the function found under it:
// scripts can replace, remove or inherit a method, and the next event has to follow.
TEST_F(GameAPIEventHandlerTest, EachEventCallsTheMethodTheObjectHoldsAtThatMoment)
{
    ASSERT_EQ(eval("Changing = {onVipLevelUp = function(self) journal[#journal + 1] = 'first' end} "
                   "function luaCreateGameAPIEventHandler() return Changing end return true"),
              "true");
    std::unique_ptr<GameAPIEventHandler> handler(GameAPIEventHandler::createFromScripts());
    ASSERT_TRUE(handler);
    handler->onVipLevelUp();
    ASSERT_EQ(eval("Changing.onVipLevelUp = function(self) journal[#journal + 1] = 'second' end return true"), "true");
    handler->onVipLevelUp();
    // Gone from the table, then answered by its metatable.
    ASSERT_EQ(eval("Changing.onVipLevelUp = nil return true"), "true");
    mLog.clear();
    handler->onVipLevelUp();
    EXPECT_EQ(mLog.count("GameAPIEventHandler::onVipLevelUp attempt to call a nil value"), 1);
    // The method is now reachable only through __index, so this step fails if the lookup ignores
    // metatables.
    ASSERT_EQ(eval("setmetatable(Changing, {__index = {onVipLevelUp = function(self) "
                   "journal[#journal + 1] = 'inherited' end}}) return true"),
              "true");
    handler->onVipLevelUp();
    // The event fired while the method was nil adds no line, hence three lines for four events.
    EXPECT_EQ(journal(), "first\nsecond\ninherited");
    EXPECT_EQ(lua_gettop(luaZyr::getState()), 0);
}

// The registry entries whose value is the string `text`.
std::string registryStrings(const std::string& text)
{
    // The text is pasted between single quotes in Lua code, so it must hold no quote or backslash.
    // The count comes back as a string such as "1".
    return zyr_test::evalLua("local n = 0 for k, v in pairs(debug.getregistry()) do if v == '" + text +
                             "' then n = n + 1 end end return n");
}

// Follows the registry entries through their life: made on first use, shared by later events,
// checked before use, and released with the handler.
TEST_F(GameAPIEventHandlerTest, WhatAHandlerKeepsInTheStateIsCheckedAtEachEventAndGivenBackWithIt)
{
    std::unique_ptr<GameAPIEventHandler> handler(GameAPIEventHandler::createFromScripts());
    ASSERT_TRUE(handler);
    handler->onExpChanged();
    handler->onExpChanged();
    // Two events of the same name leave one entry, so the second reused the first one's string.
    EXPECT_EQ(registryStrings("onExpChanged"), "1");
    // Someone else's value in the slots it keeps: another name where its
    // method name was, another function where its traceback handler was.
    ASSERT_EQ(eval("local r = debug.getregistry() for k, v in pairs(r) do "
                   "if v == 'onExpChanged' then r[k] = 'onRankChanged' end "
                   "if type(k) == 'number' and type(v) == 'function' then r[k] = function() return 'hidden' end end "
                   "end return true"),
              "true");
    // The slot now holds "onRankChanged", yet the third journal line must still say onExpChanged.
    handler->onExpChanged();
    EXPECT_EQ(journal(), "onExpChanged self\nonExpChanged self\nonExpChanged self");
    // A field set on Recorder itself hides its __index function, so this name raises an error
    // where it would have been recorded.
    ASSERT_EQ(eval("Recorder.onUpgradeComplete = function(self, uid) error('broken ' .. uid) end return true"), "true");
    sErrors.clear();
    handler->onUpgradeComplete(7);
    ASSERT_EQ(sErrors.size(), 1u);
    // The replaced function would have turned the message into "hidden". Finding the original text
    // followed by a traceback shows that the proper error handler ran.
    EXPECT_NE(sErrors[0].find("broken 7\nstack traceback:"), std::string::npos) << sErrors[0];
    EXPECT_EQ(lua_gettop(luaZyr::getState()), 0);
    // Deleted while its state still runs, as the destructor releases the entries only then.
    handler.reset();
    EXPECT_EQ(registryStrings("onExpChanged"), "0");
    EXPECT_EQ(registryStrings("onUpgradeComplete"), "0");
}

// The factory may return the object or a number that is its registry reference. Anything else
// yields null.
TEST_F(GameAPIEventHandlerTest, OnlyAnObjectMakesAHandler)
{
    // 4242 is a slot the case fills with Recorder first, while 4243 and -1 are numbers with no
    // object behind them. A null log means that no message is checked. For the raised error only
    // the start of the line is compared.
    const struct
    {
        const char* body;
        bool made;
        const char* log;
    } cases[] = {
        {"return Recorder", true, nullptr},
        {"local r = debug.getregistry() r[4242] = Recorder return 4242", true, nullptr},
        {"return nil", false, "luaCreateGameAPIEventHandler gave a nil, not a handler object"},
        {"return 4243", false, "luaCreateGameAPIEventHandler gave a number, not a handler object"},
        {"return -1", false, "luaCreateGameAPIEventHandler gave a number, not a handler object"},
        {"error('no handler today')", false, "luaCreateGameAPIEventHandler "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        ASSERT_EQ(eval(std::string("function luaCreateGameAPIEventHandler() ") + c.body + " end return true"), "true");
        mLog.clear();
        std::unique_ptr<GameAPIEventHandler> handler(GameAPIEventHandler::createFromScripts());
        EXPECT_EQ(handler != nullptr, c.made);
        if (c.log)
        {
            EXPECT_EQ(mLog.count(c.log), 1);
        }
        if (handler)
        {
            // The word self in the journal shows that both accepted forms lead to the very same
            // Recorder object.
            handler->onExpChanged();
            EXPECT_EQ(journal(), "onExpChanged self");
        }
    }
    // Comes last because it removes the factory altogether, which must also give null.
    ASSERT_EQ(eval("luaCreateGameAPIEventHandler = nil return true"), "true");
    EXPECT_EQ(GameAPIEventHandler::createFromScripts(), nullptr);
}

// Replaces the state under a living handler. The handler has to notice by itself, since its number
// could name some other value in the new registry.
TEST_F(GameAPIEventHandlerTest, AHandlerOfAStateThatIsGoneDeliversNothingAndSaysSoOnce)
{
    std::unique_ptr<GameAPIEventHandler> handler(GameAPIEventHandler::createFromScripts());
    ASSERT_TRUE(handler);
    EXPECT_TRUE(handler->isDeliverable());
    // A full-page switch makes a new state; the old reference means nothing there.
    luaZyr::destroy();
    luaZyr::create(recordError);
    // The new state has none of the old globals, so the journal and the factory have to be defined
    // again.
    ASSERT_EQ(luaL_dostring(luaZyr::getState(), kRecorder), 0);
    mLog.clear();
    EXPECT_FALSE(handler->isDeliverable());
    handler->onExpChanged();
    handler->onRankChanged();
    EXPECT_EQ(journal(), "");
    EXPECT_EQ(mLog.count("GameAPIEventHandler: onExpChanged not delivered: the handler belongs to a Lua state that "
                         "is gone"),
              1);
    // Two events were dropped but only the first, onExpChanged, is logged.
    EXPECT_EQ(mLog.count("not delivered"), 1);
    // The next scene's handler reaches the new state.
    std::unique_ptr<GameAPIEventHandler> next(GameAPIEventHandler::createFromScripts());
    // The old handler is still alive beside this one. Both are deleted at the end of the test
    // body, while the new state runs, so the old one also goes through its destructor with its own
    // state gone.
    ASSERT_TRUE(next);
    next->onRankChanged();
    EXPECT_EQ(journal(), "onRankChanged self");
}

// Runs removal without a handler, with one, and with a script that calls back into the removal.
TEST_F(GameAPIEventHandlerTest, ABuildingThatRemovesItselfIsAnnouncedWithItsUIDBeforeItGoes)
{
    ASSERT_TRUE(loadOwnBase());
    gameAPI::StarBase& base = gameAPI::profile::getStarBaseRef();
    // Without a handler the building goes and no script hears of it.
    gameAPI::Building* quiet = base.getBuildingOfType(gameAPI::buildings::btTitanMine, 0);
    ASSERT_TRUE(quiet);
    // Taken before the removal, so that the count afterwards can be compared with it.
    const size_t mines = base.getBuildingsOfType(gameAPI::buildings::btTitanMine)->size();
    EXPECT_TRUE(quiet->removeSelf());
    EXPECT_EQ(base.getBuildingsOfType(gameAPI::buildings::btTitanMine)->size(), mines - 1);
    EXPECT_EQ(journal(), "");

    // With one, the method sees the building still on the base.
    ASSERT_EQ(eval("Expiry = {onBuildingExpired = function(self, uid) "
                   "journal[#journal + 1] = 'expired ' .. uid .. ' ' .. tostring(StarBaseHelper:getBuildingByUID(uid) "
                   "~= nil) end} function luaCreateGameAPIEventHandler() return Expiry end return true"),
              "true");
    // The base takes ownership here, so this handler is not put in a unique_ptr.
    base.setEventHandler(GameAPIEventHandler::createFromScripts());
    gameAPI::Building* wall = base.getBuildingOfType(gameAPI::buildings::btWall, 0);
    ASSERT_TRUE(wall);
    // Read before the removal, as the building must not be used through its pointer afterwards.
    const uint32_t uid = wall->getUID();
    EXPECT_TRUE(wall->removeSelf());
    // The final "true" was worked out inside the script method, so the UID still led to a building
    // at that moment. The next check shows it gone once the call is over.
    EXPECT_EQ(journal(), "expired " + std::to_string(uid) + " true");
    EXPECT_EQ(base.getBuildingByUID(uid), nullptr);

    // A script that removes the building again while it hears of it is
    // refused: the building goes once.
    ASSERT_EQ(
        eval("function Expiry:onBuildingExpired(uid) "
             "journal[#journal + 1] = 'again ' .. tostring(StarBaseHelper:getBuildingByUID(uid):removeSelf()) end "
             "return true"),
        "true");
    gameAPI::Building* hq = base.getBuildingOfType(gameAPI::buildings::btHeadquarters, 0);
    ASSERT_TRUE(hq);
    const uint32_t hqUid = hq->getUID();
    EXPECT_TRUE(hq->removeSelf());
    // One line only: the inner call was refused with false and did not announce the building a
    // second time, while the outer call still succeeded.
    EXPECT_EQ(journal(), "again false");
    EXPECT_EQ(base.getBuildingByUID(hqUid), nullptr);
    // Handing the base the handler it has keeps it.
    GameAPIEventHandler* kept = base.getEventHandler();
    // Setting a new handler deletes the old one, so the same pointer must be recognised and left
    // alone.
    base.setEventHandler(kept);
    EXPECT_EQ(base.getEventHandler(), kept);
    // Still alive: the address sanitizer stops a call on a freed handler.
    EXPECT_TRUE(kept->isDeliverable());
}

// The scene-ready steps make the handler before the map objects, and the
// shutdown drops it before telling the scripts.
TEST_F(GameAPIEventHandlerTest, TheSceneMakesTheHandlerBeforeItsMapObjectsAndTheShutdownDropsItFirst)
{
    // Gives the index of the named step, or -1 when the list has none.
    const auto position = [](const root::StepList& list, const std::string& name) {
        for (uint32_t i = 0; i < list.count; ++i)
            if (name == list.steps[i].name)
                return int(i);
        return -1;
    };
    const root::StepList scene = game::sceneLoadedSteps();
    // Checked first because a missing step gives -1, which would pass the "comes before" check
    // below.
    ASSERT_GE(position(scene, "event handler"), 0);
    EXPECT_LT(position(scene, "event handler"), position(scene, "map objects"));
    const root::StepList shutdown = game::shutdownSteps();
    EXPECT_EQ(position(shutdown, "event handler"), 0);
    EXPECT_LT(position(shutdown, "event handler"), position(shutdown, "onBeforeShutdownGame"));

    ASSERT_TRUE(loadOwnBase());
    gameAPI::StarBase& base = gameAPI::profile::getStarBaseRef();
    // A handler already there is replaced (and deleted) by the scene's.
    base.setEventHandler(new GameAPIEventHandler(-1));
    // Runs this one step alone. The handler put in before it carries the reference -1, which tells
    // it apart from the one the step makes.
    scene.steps[position(scene, "event handler")].run();
    ASSERT_TRUE(base.getEventHandler());
    EXPECT_NE(base.getEventHandler()->getLuaObjectRef(), -1);
    base.getEventHandler()->onExpChanged();
    EXPECT_EQ(journal(), "onExpChanged self");
    // Index 0 is the handler's step, as checked above. Afterwards the base holds null.
    shutdown.steps[0].run();
    EXPECT_EQ(base.getEventHandler(), nullptr);
}
}  // namespace
