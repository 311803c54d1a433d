#include "lua/LuaZyr.h"

#include "lua/LuaTestSupport.h"
#include "lua/LuaZyrPrivate.h"
#include "tools/compression/CompressionTestData.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using zyr_test::LuaFixture;

// A global function for the tests: an assertion raised from inside a
// binding, and the traceback it sees.
SimpleString<2048> gSeenTraceback;
int test_traceback(lua_State*)
{
    gSeenTraceback.clear();
    luaZyr::getTraceback(gSeenTraceback);
    return 0;
}
int test_assert(lua_State*)
{
    ZYR_CHECK(1 == 2);
    return 0;
}
const luaL_Reg kTestFunctions[] = {{"test_traceback", test_traceback}, {"test_assert", test_assert}};
const luaZyr::LuaBindings gTestBindings([] { luaZyr::addLuaFunctions(kTestFunctions); });

using LuaHostTest = LuaFixture;

TEST_F(LuaHostTest, ModuleHooksOnlyLog)
{
    luaZyr::init();
    luaZyr::shutdown();
    EXPECT_EQ(lines(), (std::vector<std::string>{"> LUA init\n", "> LUA shutdown\n"}));
    EXPECT_EQ(luaZyr::getState(), nullptr);
}

TEST_F(LuaHostTest, CreatePublishesTheRegistriesInOrderThenRunsInitScript)
{
    writeData("scripts/init.lua", "initRan = bit32.band(6, 3)\n");
    luaZyr::create(recordError);
    const std::string funcs =
        "Registering " + std::to_string(luaZyr::getLuaFuncsRegistry().getNumEntries()) + " lua funcs\n";
    const std::string classes =
        "Registering " + std::to_string(luaZyr::getLuaClassesRegistry().getNumEntries()) + " lua classes\n";
    const std::string enums =
        "Registering " + std::to_string(luaZyr::getLuaEnumsRegistry().getNumEntries()) + " lua enums\n";
    const std::vector<std::string> records = lines();
    ASSERT_GE(records.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(records.begin(), records.begin() + 4),
              (std::vector<std::string>{"> luaZyr::create\n", "> " + funcs, "> " + classes, "> " + enums}));
    EXPECT_EQ(eval("return initRan"), "2");
    EXPECT_EQ(eval("return type(test_traceback)"), "function");
    // print is a function of ours that writes and answers nothing.
    EXPECT_EQ(eval("return select('#', print('hidden')) .. debug.getinfo(print).what"), "0C");
    EXPECT_EQ(eval("return package.path"), (mRoot / "data").string() + "/scripts/?.lua");
    EXPECT_TRUE(gErrors.empty()) << gErrors[0];
}

TEST_F(LuaHostTest, SecondCreateReplacesTheState)
{
    createState();
    eval("marker = 1");
    luaZyr::create(recordError);
    EXPECT_EQ(countLine("[!!!ERROR!!!] already initLua!  old lua_state will be destroyed\n"), 1);
    EXPECT_EQ(eval("return marker"), "nil");
    luaZyr::destroy();
    EXPECT_EQ(luaZyr::getState(), nullptr);
}

TEST_F(LuaHostTest, RequireReadsTheDataStorageBeforePackagePath)
{
    // A file of the same name that package.path would find first.
    std::filesystem::create_directories(mRoot / "docs" / "scripts");
    std::ofstream(mRoot / "docs" / "scripts" / "greeting.lua") << "return { text = 'from package.path' }";
    createState();
    eval("package.path = '" + (mRoot / "docs").string() + "/scripts/?.lua'");
    EXPECT_EQ(eval("return require('greeting').text"), "from the data storage");
}

TEST_F(LuaHostTest, PackedScriptsRunAsTheirPlainFormAndDamagedOnesRunNothing)
{
    const std::string source = "packedRan = (packedRan or 0) + 1\nreturn { answer = 6 * 7 }";
    const std::vector<uint8_t> packed = zyr_test::makeZyra(source, uint32_t(source.size()));
    writeData("scripts/packed.lua", std::string(packed.begin(), packed.end()));
    writeData("scripts/plain.lua", source);
    std::vector<uint8_t> damaged = zyr_test::makeZyra("damagedRan = true", 17, 9);
    writeData("scripts/damaged.lua", std::string(damaged.begin(), damaged.end()));
    createState();

    EXPECT_EQ(eval("return require('packed').answer .. ' ' .. packedRan"), "42 1");
    EXPECT_EQ(eval("packedRan = nil return require('plain').answer .. ' ' .. packedRan"), "42 1");
    EXPECT_EQ(eval("return type(zyr_loadfile('damaged'))"), "string");
    EXPECT_EQ(mLog.count("Lua script 'damaged' was failed to decompress\n"), 1);
    eval("pcall(require, 'damaged')");
    EXPECT_EQ(eval("return damagedRan"), "nil");
    EXPECT_TRUE(luaZyr::loadScript("scripts/packed.lua", 0));
}

TEST_F(LuaHostTest, LoaderRefusesNamesThatLeaveTheScriptsFolder)
{
    writeData("secret.lua", "leaked = true return {}");
    createState();
    const char* names[] = {"'../secret'", "'/etc/hostname'", "'\\\\secret'", "'greeting\\0tail'", "''"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        mLog.clear();
        EXPECT_EQ(eval(std::string("return type(zyr_loadfile(") + name + "))"), "string");
        EXPECT_EQ(mLog.count("no file with name '"), 1);
    }
    EXPECT_EQ(eval("return leaked"), "nil");
    EXPECT_EQ(eval("return type(zyr_loadfile('greeting'))"), "function");
    EXPECT_EQ(eval("return select(2, pcall(zyr_loadfile, {}))"), "bad argument #1 to '?' (string expected, got table)");
}

TEST_F(LuaHostTest, LoadToEnvironmentSetsTheChunksGlobals)
{
    createState();
    EXPECT_EQ(eval("local env = {} zyr_loadfileToEnvironment('setvalue', env)() return env.value .. ' ' .. "
                   "tostring(value)"),
              "42 nil");
    EXPECT_EQ(eval("return type(zyr_loadfileToEnvironment('missing', {}))"), "string");
    EXPECT_EQ(eval("return select(2, pcall(zyr_loadfileToEnvironment, 'setvalue', 5))"),
              "bad argument #2 to '?' (table expected, got number)");
}

TEST_F(LuaHostTest, SyntaxErrorInInitIsLoggedAndReportedOnce)
{
    writeData("scripts/init.lua", "local x = = 1\n");
    luaZyr::create(recordError);
    ASSERT_EQ(gErrors.size(), 1u);
    const std::string expected = "Fail to parse lua script: [scripts/init.lua]\n"
                                 "[string \"scripts/init.lua\"]:1: unexpected symbol near '='";
    EXPECT_EQ(gErrors[0], expected);
    EXPECT_EQ(mLog.count("Fail to parse lua script: [scripts/init.lua]\n"), 1);
    EXPECT_EQ(countLine("[!!!ERROR!!!] [string \"scripts/init.lua\"]:1: unexpected symbol near '='\n"), 1);
}

TEST_F(LuaHostTest, RuntimeErrorsReachTheCallbackOnceWithATraceback)
{
    writeData("scripts/table_error.lua", "error({})\n");
    writeData("scripts/text_error.lua", "error('broken')\n");
    createState();

    EXPECT_FALSE(luaZyr::loadScript("scripts/table_error.lua", 0));
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_EQ(gErrors[0].rfind("no error message\nstack traceback:\n\t[ [C] ]: in function 'error'", 0), 0u)
        << gErrors[0];
    EXPECT_NE(gErrors[0].find("[ [string \"scripts/table_error.lua\"] ]:1: in main chunk"), std::string::npos);

    EXPECT_FALSE(luaZyr::loadScript("scripts/text_error.lua", 0));
    ASSERT_EQ(gErrors.size(), 2u);
    EXPECT_EQ(gErrors[1].rfind("[string \"scripts/text_error.lua\"]:1: broken\nstack traceback:", 0), 0u);
    EXPECT_EQ(mLog.count("Something went wrong during execution: [string \"scripts/text_error.lua\"]:1: broken"), 1);
    EXPECT_EQ(lua_gettop(luaZyr::getState()), 0);
}

TEST_F(LuaHostTest, AScriptCannotReplaceTheTracebackHandler)
{
    writeData("scripts/text_error.lua", "error('broken')\n");
    createState();
    // Every function kept in the registry under a light-userdata key (the
    // handler among them) is swapped for one that hides the error.
    ASSERT_EQ(luaL_dostring(luaZyr::getState(), "local r = debug.getregistry() for k, v in pairs(r) do "
                                                "if type(k) == 'userdata' and type(v) == 'function' then "
                                                "r[k] = function() return 'hidden' end end end"),
              0);
    EXPECT_FALSE(luaZyr::loadScript("scripts/text_error.lua", 0));
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_EQ(gErrors[0].rfind("[string \"scripts/text_error.lua\"]:1: broken\nstack traceback:", 0), 0u) << gErrors[0];
}

TEST_F(LuaHostTest, LoadScriptRefusals)
{
    EXPECT_FALSE(luaZyr::loadScript("scripts/greeting.lua", 0));
    EXPECT_TRUE(mLog.contains("first call initLua!\n"));
    createState();
    EXPECT_FALSE(luaZyr::loadScript("", 0));
    EXPECT_FALSE(luaZyr::loadScript(nullptr, 0));
    EXPECT_EQ(mLog.text(), "");
    EXPECT_FALSE(luaZyr::loadScript("scripts/absent.lua", 0));
    EXPECT_EQ(gErrors, (std::vector<std::string>{"file not found [scripts/absent.lua]"}));
    EXPECT_TRUE(luaZyr::loadScript("scripts/greeting.lua", 0));
}

// The traceback lines of dive(depth): error, the bottom dive, the nested
// dives and the outermost, which C called and which therefore has no name.
std::vector<std::string> diveLevels(int depth)
{
    const std::string src = "\n\t[ [string \"scripts/dive.lua\"] ]:";
    std::vector<std::string> levels = {"\n\t[ [C] ]: in function 'error'", src + "5: in function 'dive'"};
    for (int i = 2; i < depth; ++i)
        levels.push_back(src + "7: in function 'dive'");
    levels.push_back(src + "7: in function <[ [string \"scripts/dive.lua\"] ]:3>");
    return levels;
}

TEST_F(LuaHostTest, TracebackKeepsTheFirstTenAndLastElevenOfLongStacks)
{
    struct Case
    {
        int levels;  // error plus the dives
        bool elided;
    };
    const Case cases[] = {{30, true}, {23, true}, {22, false}, {3, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.levels);
        // A state of its own: deep stacks give the same text, and a text
        // that came before is counted, not reported again.
        createState();
        ASSERT_TRUE(luaZyr::loadScript("scripts/dive.lua", 0));
        gErrors.clear();
        lua_State* L = luaZyr::getState();
        lua_getglobal(L, "dive");
        lua_pushinteger(L, c.levels - 1);
        ASSERT_NE(luaZyr::pcallWithTraceback(L, 1, 0), 0);
        lua_settop(L, 0);

        const std::vector<std::string> all = diveLevels(c.levels - 1);
        ASSERT_EQ(int(all.size()), c.levels);
        std::string expected = "[string \"scripts/dive.lua\"]:5: bottom\nstack traceback:";
        for (int level = 1; level <= c.levels; ++level)
        {
            if (c.elided && level == 11)
            {
                expected += "\n\t...";
                level = c.levels - 11;
                continue;
            }
            expected += all[level - 1];
        }
        ASSERT_EQ(gErrors.size(), 1u);
        EXPECT_EQ(gErrors[0], expected);
    }
}

TEST_F(LuaHostTest, TracebackNamesCFunctionsByTheirGlobalName)
{
    createState();
    eval("pcall(string.gsub, 'a', 'a', test_traceback)");
    EXPECT_EQ(std::string(gSeenTraceback.c_str()),
              "stack traceback:\n\t[ [C] ]: in function 'string.gsub'\n\t[ [C] ]: in function 'pcall'"
              "\n\t[ [string \"pcall(string.gsub, 'a', 'a', test_traceback...\"] ]:1: in main chunk");
}

// A C function's name is asked for again and again (every wrong argument a
// script passes): once found, it must still follow the globals as scripts
// change them, and never name a function that is no longer there.
TEST_F(LuaHostTest, TracebackNamesFollowTheGlobalsAsTheyChange)
{
    struct Case
    {
        const char* change;  // run before the traceback is taken again
        const char* name;    // the line of gsub's level
    };
    // In order: each change is made on the globals the cases before left.
    const Case cases[] = {
        {"", "function 'string.gsub'"},
        {"", "function 'string.gsub'"},  // the same name a second time
        {"text = string string = nil", "function 'text.gsub'"},
        {"other = {gsub = text.gsub} text = nil", "function 'other.gsub'"},
        // What the host keeps of the names it found, made to lead elsewhere.
        {"for k, kept in pairs(debug.getregistry()) do if type(k) == 'userdata' and type(kept) == 'table' then "
         "for f in pairs(kept) do if type(f) == 'function' then kept[f] = {'math', 'floor'} end end end end",
         "function 'other.gsub'"},
        {"other = nil", "?"},
        {"lib = {gsub = keep}", "function 'lib.gsub'"},
        {"lib.gsub = function() end", "?"},
    };
    createState();
    eval("keep = string.gsub");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.change);
        eval(c.change);
        gSeenTraceback.clear();
        // "keep" is a global too: it is hidden while the traceback is taken.
        eval("local f = keep keep = nil pcall(f, 'a', 'a', test_traceback) keep = f");
        const std::string seen = gSeenTraceback.c_str();
        EXPECT_NE(seen.find(std::string("\n\t[ [C] ]: in ") + c.name + "\n"), std::string::npos) << seen;
    }
}

TEST_F(LuaHostTest, AssertionReportsCarryTheScriptCallStack)
{
    zyr_test::AssertCapture asserts;
    SimpleString<2048> untouched("as prepared");
    luaZyr::getTraceback(untouched);
    EXPECT_STREQ(untouched.c_str(), "as prepared");

    createState();
    luaZyr::getTraceback(untouched);  // no script is running
    EXPECT_STREQ(untouched.c_str(), "as prepared");
    eval("test_assert()");
    ASSERT_EQ(asserts.countExpression("1 == 2"), 1);
    EXPECT_EQ(asserts.reports()[0].info,
              "lua callstackstack traceback:\n\t[ [string \"test_assert()\"] ]:1: in main chunk");
}

TEST_F(LuaHostTest, CallsIntoScriptsClearTheStackAndLogFailures)
{
    createState();
    eval("calls = {} function Obj_fail() error('nope') end "
         "Game = { start = function() calls[#calls + 1] = 'Game.start' end } "
         "function start() calls[#calls + 1] = 'start' end "
         "obj = { tick = function(self) self.ticked = (self.ticked or 0) + 1 end }");
    lua_State* L = luaZyr::getState();

    luaZyr::callLuaProc("Game", "start");
    luaZyr::callLuaProc(nullptr, "start");
    luaZyr::callLuaProc("NoSuchTable", "start");  // falls back to the globals
    EXPECT_EQ(eval("return table.concat(calls, ',')"), "Game.start,start,start");

    luaZyr::callLuaProc(nullptr, "Obj_fail");
    EXPECT_EQ(countLine("[?] callLuaProc error: Obj_fail [string"), 1);
    EXPECT_EQ(lua_gettop(L), 0);

    lua_getglobal(L, "obj");
    const int32_t ref = luaZyr::makeRegistryRef(L, -1);
    lua_settop(L, 0);
    luaZyr::callLuaObjProc(ref, "tick");
    luaZyr::callLuaObjProc(ref, "missing");
    EXPECT_EQ(eval("return obj.ticked"), "1");
    EXPECT_EQ(countLine("[!!!ERROR!!!] callLuaObjProc error: missing "), 1);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaHostTest, HasFunctionLooksInGlobalsOrOneTable)
{
    createState();
    eval("function top() end Game = { start = function() end } number = 5");
    struct Case
    {
        const char* table;
        const char* name;
        bool found;
    };
    const Case cases[] = {{nullptr, "top", true},  {nullptr, "absent", false}, {"Game", "start", true},
                          {"Game", "stop", false}, {"NoTable", "top", false},  {"number", "x", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(luaZyr::hasFunction(c.table, c.name), c.found);
        lua_settop(luaZyr::getState(), 0);
    }
}

TEST_F(LuaHostTest, RegistryReferencesAreStableAndNeverAFreedSlot)
{
    lua_State* L = createState();
    lua_newtable(L);
    lua_newtable(L);
    const int32_t first = luaZyr::makeRegistryRef(L, 1);
    EXPECT_EQ(luaZyr::makeRegistryRef(L, 1), first);
    const int32_t second = luaZyr::makeRegistryRef(L, 2);
    EXPECT_NE(second, first);
    lua_settop(L, 0);

    // A freed slot holds the free list's link, a number: a number value must
    // not be answered with that slot, which the next reference would take.
    luaL_unref(L, LUA_REGISTRYINDEX, first);
    lua_pushnumber(L, 0);
    const int32_t number = luaZyr::makeRegistryRef(L, -1);
    lua_newtable(L);
    const int32_t third = luaZyr::makeRegistryRef(L, -1);
    EXPECT_NE(number, third);
    lua_settop(L, 0);
    luaZyr::pushRegistryRef(L, number);
    EXPECT_EQ(lua_tonumber(L, -1), 0);
    luaZyr::pushRegistryRef(L, second);
    EXPECT_TRUE(lua_istable(L, -1));
    lua_settop(L, 0);
}

// The reverse index answers what a search of every slot made so far would:
// a value still held keeps its reference, a released one gets a new one,
// and a slot taken over by another value is never answered for the old.
TEST_F(LuaHostTest, RegistryReferencesAgreeWithASearchOfEverySlot)
{
    lua_State* L = createState();
    ASSERT_EQ(luaL_dostring(L, "values = {}"
                               " for i = 1, 40 do values[#values + 1] = {} end"
                               " for i = 1, 10 do values[#values + 1] = 's' .. i end"
                               " values[#values + 1] = true values[#values + 1] = false"
                               " values[#values + 1] = function() end values[#values + 1] = function() return 1 end"),
              0);
    int32_t highest = 0;
    // The slot 1 .. highest that holds a raw-equal value, 0 when none.
    auto search = [&](int at) {
        const int index = lua_gettop(L) + at + 1;
        for (int32_t ref = 1; ref <= highest; ++ref)
        {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            const bool same = lua_type(L, -1) != LUA_TNUMBER && lua_rawequal(L, -1, index);
            lua_pop(L, 1);
            if (same)
                return ref;
        }
        return 0;
    };
    auto make = [&](int value) {
        lua_getglobal(L, "values");
        lua_rawgeti(L, -1, value);
        const int32_t expected = search(-1);
        const int32_t ref = luaZyr::makeRegistryRef(L, -1);
        if (expected)
        {
            EXPECT_EQ(ref, expected) << value;
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        EXPECT_TRUE(lua_rawequal(L, -1, -2)) << value;
        lua_settop(L, 0);
        highest = std::max(highest, ref);
        return ref;
    };
    std::vector<int32_t> refs;
    for (int value = 1; value <= 54; ++value)
        refs.push_back(make(value));
    for (int value = 1; value <= 54; ++value)
        EXPECT_EQ(make(value), refs[size_t(value - 1)]);
    // Every third one released; other code takes a freed slot for a value
    // of its own; then everything is asked for again.
    for (int value = 3; value <= 54; value += 3)
        luaL_unref(L, LUA_REGISTRYINDEX, refs[size_t(value - 1)]);
    lua_newtable(L);
    const int32_t foreign = luaL_ref(L, LUA_REGISTRYINDEX);
    highest = std::max(highest, foreign);
    for (int value = 54; value >= 1; --value)
    {
        const int32_t ref = make(value);
        EXPECT_NE(ref, foreign);
        if (value % 3 != 0)
        {
            EXPECT_EQ(ref, refs[size_t(value - 1)]);
        }
    }
    // A released table that is collected leaves no entry that a new table,
    // maybe at the same address, could be answered with.
    const int32_t dropped = make(1);
    luaL_unref(L, LUA_REGISTRYINDEX, dropped);
    ASSERT_EQ(luaL_dostring(L, "values[1] = nil"), 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    ASSERT_EQ(luaL_dostring(L, "values[1] = {}"), 0);
    make(1);
    // Nil and numbers get a reference each time.
    lua_pushnumber(L, 5);
    const int32_t five = luaZyr::makeRegistryRef(L, -1);
    EXPECT_NE(luaZyr::makeRegistryRef(L, -1), five);
    lua_settop(L, 0);
}

TEST_F(LuaHostTest, FailedProtectedCallLeavesNilsBelowTheText)
{
    lua_State* L = createState();
    luaL_loadstring(L, "error('x', 0)");
    EXPECT_EQ(luaZyr::pcallWithTraceback(L, 0, 2), LUA_ERRRUN);
    ASSERT_EQ(lua_gettop(L), 3);
    EXPECT_TRUE(lua_isnil(L, 1) && lua_isnil(L, 2));
    EXPECT_EQ(std::string(lua_tostring(L, 3)).rfind("x\nstack traceback:", 0), 0u);
    lua_settop(L, 0);
    luaL_loadstring(L, "return ...");
    lua_pushinteger(L, 7);
    EXPECT_EQ(luaZyr::pcallWithTraceback(L, 1, 1), 0);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tointeger(L, 1), 7);
    lua_settop(L, 0);
}
}  // namespace
