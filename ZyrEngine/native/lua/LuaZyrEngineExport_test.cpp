/*
 * Runs short Lua snippets against a state made in SetUp and compares the text that eval() returns
 * with the expected text, covering the time, file, debug-draw and plist functions that scripts
 * see. Many plist tests keep trees and handles in Lua globals such as `root` and `gone`, which
 * later snippets of the same test go on using, so the order of the eval() calls matters. The
 * lifetime tests also reach elements from C++, through luaZyr::toLua and fromLua, so that a tree
 * can end on one side while a handle is held on the other. What the returned text can't show is
 * read from the log, the saved files, the recorded draw batches or the count of followed elements.
 */
#include "lua/LuaZyrEngineExport.h"

#include "common/config/Config.h"
#include "core/plist/Plist.h"
#include "lua/LuaTestSupport.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "tools/debug_draw/DebugDraw.h"
#include "testing/ScopedEnv.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace
{
using zyr_test::ScopedTimeZone;

// Gives each test body a Lua state that already exists; the plist tests further down use this same
// fixture under another name.
class LuaExportTest : public zyr_test::LuaFixture
{
protected:
    void SetUp() override
    {
        // Overriding SetUp() hides the base version, so it has to be called by hand, and before
        // createState(), which builds on what it prepared.
        LuaFixture::SetUp();
        createState();
    }
};

// A printf format whose single %s takes the Lua expression yielding a date object. The getters are
// joined in a fixed order, so "2023 11 318 14 3 22 13 20" reads as year, month, day of the year,
// day of the month, weekday, then the time; Tuesday being 3 means that weekdays count from Sunday
// as 1.
const char* const kFields = "local d = %s return table.concat({d:getYear(), d:getMonth(), d:getYDay(), "
                            "d:getMDay(), d:getWDay(), d:getHour(), d:getMinute(), d:getSecond()}, ' ')";

// The tree that testdata/scripts/fleet.lua builds, as its walk writes it.
const char* const kFleet =
    "{active=true,base={hangar={slots=12}},level=7,name=Vanguard,ships=[frigate,-3],speed=1.500000}";

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, which then fails the prefix and content checks of the caller.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Puts the expression into kFields. The buffer holds 511 characters plus the terminator and
// snprintf cuts off the rest, so a long expression would arrive as broken Lua rather than overrun
// the array.
std::string fields(const std::string& expression)
{
    char code[512];
    snprintf(code, sizeof code, kFields, expression.c_str());
    return code;
}

TEST_F(LuaExportTest, TimeFunctionsReadTheClockInTheLocalZone)
{
    // The virtual clock stands at 1700000000 s: 2023-11-14 22:13:20 UTC, a Tuesday.
    const struct
    {
        // A POSIX zone string counts hours west of UTC, so "ZYR-3" lies three hours east: 22:13:20
        // on the 14th becomes 01:13:20 on the 15th, and the day of the year, the day of the month
        // and the weekday each go up by one.
        const char* zone;
        const char* date;
    } cases[] = {
        {"UTC", "2023 11 318 14 3 22 13 20"},
        {"ZYR-3", "2023 11 319 15 4 1 13 20"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.zone);
        ScopedTimeZone zone(c.zone);
        // The seconds count from a fixed instant and must not move with the zone, unlike the two
        // date checks below.
        EXPECT_EQ(eval("return zyr_time_getSecondsSince1970()"), "1700000000");
        EXPECT_EQ(eval(fields("zyr_time_getTimeDate()")), c.date);
        EXPECT_EQ(eval(fields("zyr_time_convertUtcSecondsToTimeDate(1700000000)")), c.date);
    }
    // The `and` hands on the year only if the object's metatable is the global TimeDate table;
    // otherwise the answer would be "false". Called on the class table without an object, getYear
    // answers 0 instead of raising.
    EXPECT_EQ(eval("return getmetatable(zyr_time_getTimeDate()) == TimeDate and TimeDate.getYear()"), "0");
    EXPECT_STREQ(luaZyrEngineExport::getTimeDateMetatableName(), "luaL_TimeDate");
}

TEST_F(LuaExportTest, FileExistsAndStorageConstants)
{
    // numStorageTypes is 7 although the six names listed here run from 0 to 5, so it can't be
    // worked out by counting them.
    EXPECT_EQ(eval("return table.concat({file.stData, file.stDocuments, file.stPersistentStorage, file.stCache, "
                   "file.stNone, file.stLocal, file.numStorageTypes}, ' ')"),
              "0 1 2 3 4 5 7");
    EXPECT_EQ(eval("return file_isExists(file.stData, 'scripts/greeting.lua')"), "true");
    EXPECT_EQ(eval("return file_isExists(file.stData, 'scripts/absent.lua')"), "false");
    // The same path that was found in the data storage is absent here, which shows that the first
    // argument picks the place that is searched.
    EXPECT_EQ(eval("return file_isExists(file.stDocuments, 'scripts/greeting.lua')"), "false");
    // A storage that is not a number is logged and read as the data storage.
    EXPECT_EQ(eval("return file_isExists('docs', 'scripts/greeting.lua')"), "true");
    // The text is that of logWrongType. 'docs' has no numeric value, so lua_tonumber gives 0, and
    // 0 is file.stData: that is how the call above still found the script.
    EXPECT_EQ(mLog.count("function must return a number, actual return type is [string]\n"), 1);
    // Leaving out the file name answers false and raises no error in the script.
    EXPECT_EQ(eval("return file_isExists(0)"), "false");
}
// ---- Debug drawing ------------------------------------------------------------------

std::string gDebugDrawScript;
// Filled side by side with gDebugBatchIsLines: entry i of both describes the same flush. They
// stand at file scope because the observer is a plain function that can't reach the fixture.
std::vector<std::vector<debug_draw::Vertex>> gDebugBatches;
std::vector<bool> gDebugBatchIsLines;

// Event callback that runs gDebugDrawScript while the debug-draw pass is open. The script comes
// from a global because the callback's own arguments carry nothing it uses.
void runDebugDrawScript(unsigned char, void*)
{
    lua_State* L = luaZyr::getState();
    if (luaL_dostring(L, gDebugDrawScript.c_str()) != 0)
        ADD_FAILURE() << lua_tostring(L, -1);
    // Drops the results or the error text, and also whatever lay on the stack before, so draw()
    // must not be called with values on it that are still needed.
    lua_settop(L, 0);
}

// Copies the vertices, so the test can examine them after the flush without relying on the
// renderer's buffer.
void recordDebugBatch(const debug_draw::Vertex* vertices, uint32_t count, bool lines)
{
    gDebugBatches.emplace_back(vertices, vertices + count);
    gDebugBatchIsLines.push_back(lines);
}

TEST_F(LuaExportTest, DebugDrawFunctionsAddShapesOnlyDuringThePass)
{
    // The snippets below build their arguments with Vec2(...), a global that this script supplies.
    ASSERT_TRUE(luaZyr::loadScript("scripts/vec2.lua", 0));
    debug_draw::setFlushObserver(recordDebugBatch);
    // Drawing outside the pass must raise nothing and queue nothing, which the pending count below
    // confirms.
    EXPECT_EQ(eval("debugDraw_setColor(1, 0, 0, 1) debugDraw_drawPoint2D(Vec2(1, 1)) return 0"), "0");
    EXPECT_EQ(debug_draw::getNumPendingVertices(), 0u);

    gDebugDrawScript = "debugDraw_setPointSize(2) debugDraw_setColor(0, 0, 1, 0.5) "
                       "debugDraw_drawPoint2D(Vec2(3, 4)) debugDraw_drawCircle2D(Vec2(0, 0), 10) "
                       "debugDraw_drawEllipse2D(Vec2(5, 5), Vec2(20, 4))";
    event::regCallback(EVENT_DEBUG_DRAW, runDebugDrawScript);
    debug_draw::draw();
    // Callback and observer are taken out before the first ASSERT on the batches, since a failing
    // ASSERT leaves the function at once and would keep them installed for later tests.
    event::unregCallback(EVENT_DEBUG_DRAW, runDebugDrawScript);
    debug_draw::setFlushObserver(nullptr);

    // The point, then both loops in one batch of lines, all in the script's colour.
    ASSERT_EQ(gDebugBatches.size(), 2u);
    EXPECT_EQ(gDebugBatchIsLines, (std::vector<bool>{false, true}));
    // Checked with ASSERT because the next lines index into the batch.
    ASSERT_EQ(gDebugBatches[0].size(), 1u);
    EXPECT_EQ(gDebugBatches[0][0].x, 3.0f);
    EXPECT_EQ(gDebugBatches[0][0].y, 4.0f);
    // Each loop has 32 vertices, so the ellipse starts at index 32. Both start at their highest y:
    // 0 + 10 for the circle, 5 + 4 for the ellipse, which shows that Vec2(20, 4) gives radii and
    // not full sizes.
    ASSERT_EQ(gDebugBatches[1].size(), 64u);
    EXPECT_NEAR(gDebugBatches[1][0].y, 10.0f, 1e-4);
    EXPECT_NEAR(gDebugBatches[1][32].y, 9.0f, 1e-4);
    // ASSERT stops at the first vertex with a wrong colour instead of reporting up to 65 of them.
    for (const auto& batch : gDebugBatches)
        for (const debug_draw::Vertex& v : batch)
            ASSERT_EQ((std::vector<float>{v.r, v.g, v.b, v.a}), (std::vector<float>{0, 0, 1, 0.5f}));
}
}  // namespace

namespace
{
using LuaPlistTest = LuaExportTest;

// The alias gives the plist tests a suite name of their own on the same fixture. In the joined
// answers an empty name shows up as two spaces in a row.
TEST_F(LuaPlistTest, ConstantsAndTheElemClass)
{
    // tNum is 7, which is also the type an invalid element reports, so a script can tell the two
    // cases apart by this value.
    EXPECT_EQ(eval("return table.concat({plist.tBool, plist.tInt, plist.tFloat, plist.tData, plist.tString, "
                   "plist.tArray, plist.tDict, plist.tNum}, ' ')"),
              "0 1 2 3 4 5 6 7");
    EXPECT_STREQ(luaZyrEngineExport::getElemMetatableName(), "luaL_Elem");
    // The object's metatable, the global class table and the registry entry under the metatable
    // name have to be one and the same table, or lookups by name and by class would part ways.
    EXPECT_EQ(eval("return getmetatable(plist_createNewDict()) == Elem and Elem == debug.getregistry().luaL_Elem"),
              "true");
    // On the class table a method has no object: an invalid element.
    EXPECT_EQ(eval("return table.concat({tostring(Elem.isValid()), Elem.getType(), Elem:getName(), "
                   "tostring(Elem.getElem(Elem, 'x'):isValid()), select('#', Elem.clear())}, ' ')"),
              "false 7  false 0");
    // A number as the object is a script error, unlike a call on the class table. eval() renders a
    // raised error as text between angle brackets.
    EXPECT_EQ(eval("return Elem.getType(5)"),
              "<error: [string \"return Elem.getType(5)\"]:1: bad argument #1 to 'getType' "
              "(luaL_Elem expected, got number)>");
}

// A handle and its element have separate lives: the second half makes 50 temporary handles and
// collects them, and 50 (the value of n50) + 50 children = 100 shows that no element went with its
// handle.
TEST_F(LuaPlistTest, NewDictIsValidUntilClearedAndCollectingLeavesTheTree)
{
    // `before` has to be built ahead of clear(), after which the same handle answers type 7 and no
    // children. The empty name accounts for the double space in front of the slash.
    EXPECT_EQ(
        eval("local d = plist_createNewDict() "
             "local before = table.concat({tostring(d:isValid()), d:getType(), d:getNumElems(), d:getName()}, ' ') "
             "d:clear() "
             "return before .. ' / ' .. tostring(d:isValid()) .. ' ' .. d:getType() .. ' ' .. d:getNumElems()"),
        "true 6 0  / false 7 0");
    // Handles of a child are collected while the tree lives on.
    EXPECT_EQ(eval("root = plist_createNewDict() "
                   "for i = 1, 50 do root:addInt('n' .. i, i) end "
                   "collectgarbage('collect') "
                   "return root:getElem('n50'):getInt() + root:getNumElems()"),
              "100");
    // Clearing a root that the script has already cleared does nothing and is not logged as a
    // refusal.
    EXPECT_EQ(eval("root:clear() root:clear() return root:isValid()"), "false");
    EXPECT_FALSE(mLog.contains("refused"));
}

TEST_F(LuaPlistTest, GettersAnswerTheirDefaults)
{
    // Every case below reads the global `root` that this snippet sets, so a failure here ends the
    // test.
    ASSERT_EQ(eval("fleet = require 'fleet' root = fleet.build() return fleet.describe(root)"), kFleet);
    // The cases share one tree and none of them may change it: both adds in the table are expected
    // to fail, so the count of 6 (active, base, level, name, ships, speed) holds in whatever order
    // they run.
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"root:getElem('name'):getString()", "Vanguard"},
        {"root:getElem('level'):getInt()", "7"},
        {"root:getElem('speed'):getFloat()", "1.5"},
        {"root:getElem('speed'):getInt()", "1"},  // a float is truncated
        {"root:getElem('level'):getFloat()", "7"},
        {"root:getElem('active'):getBool()", "true"},
        {"root:getElem('level'):getName()", "level"},
        // Another type answers the default.
        {"root:getElem('level'):getString()", ""},
        {"root:getElem('name'):getInt()", "0"},
        {"root:getElem('name'):getBool()", "false"},
        {"root:getNumElems()", "6"},
        {"root:getElem('level'):getNumElems()", "0"},
        // A missing element is an invalid object, never nil.
        {"type(root:getElem('missing'))", "userdata"},
        {"root:getElem('missing'):isValid()", "false"},
        {"root:getElem('missing'):getType()", "7"},
        {"root:getElem('missing'):getString()", ""},
        {"root:getElem('missing'):getFloat()", "0"},
        {"root:getElem('missing'):getName()", ""},
        {"root:getElem('missing'):addInt('x', 1):isValid()", "false"},
        // A dictionary refuses a nameless child.
        {"root:addInt('', 1):isValid()", "false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("return ") + c.expression), c.expected) << c.expression;
    EXPECT_EQ(eval("root:clear() return root:isValid()"), "false");
}

TEST_F(LuaPlistTest, PathsIndicesAndText)
{
    ASSERT_EQ(eval("fleet = require 'fleet' root = fleet.build() return root:getNumElems()"), "6");
    // A path is split at its dots, and a missing step or a step into a plain number gives an
    // invalid element. Indices start at 0, so index 2 is already past the end of the two ships.
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"root:getElemByPath('base.hangar.slots'):getInt()", "12"},
        {"root:getElemByPath('name'):getString()", "Vanguard"},
        {"root:getElemByPath('base.dock.slots'):isValid()", "false"},
        {"root:getElemByPath('base.hangar.slots.deeper'):isValid()", "false"},
        {"plist_getElemByIndex(root:getElem('ships'), 1):getInt()", "-3"},
        // Dictionaries keep their children in name order.
        {"plist_getElemByIndex(root, 0):getName()", "active"},
        {"plist_getElemByIndex(root:getElem('ships'), 2):isValid()", "false"},
        {"plist_getElemByIndex(root:getElem('ships'), -1):isValid()", "false"},
        {"plist_getElemByIndex(root:getElem('name'), 0):isValid()", "false"},
        {"plist_elemToString(root:getElem('ships'))", "[array]"},
        {"plist_elemToString(root)", "[dict]"},
        {"plist_elemToString(root:getElem('active'))", "true"},
        {"plist_elemToString(root:getElem('speed'))", "1.500000"},
        {"plist_elemToString(root:getElem('missing'))", ""},
        // An object of another class is reported and read as no element.
        {"plist_elemToString(zyr_time_getTimeDate())", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("return ") + c.expression), c.expected) << c.expression;
    // Just one case passes an object of a foreign class. Missing elements and bad indices are
    // ordinary answers and must not log this line.
    EXPECT_EQ(mLog.count("function must return a userdata of class [Elem], actual class is [TimeDate], index: 1\n"), 1);
}

TEST_F(LuaPlistTest, SaveAndLoadRoundTripInBothForms)
{
    // The last argument picks the form: false writes XML text, true the binary form. Both files
    // hold the same tree, so the loop below can expect the same text from each.
    EXPECT_EQ(eval("fleet = require 'fleet' root = fleet.build() "
                   "return tostring(plist_saveToFile('fleet.xml', file.stDocuments, root, false)) .. ' ' .. "
                   "tostring(plist_saveToFile('fleet.bin', file.stDocuments, root, true))"),
              "true true");
    // rfind with position 0 can match at the start of the file and nowhere else, which makes it a
    // prefix test.
    EXPECT_EQ(readFile(mRoot / "docs" / "fleet.xml").rfind("<?xml", 0), 0u);
    EXPECT_NE(readFile(mRoot / "docs" / "fleet.xml").find("<key>slots</key>"), std::string::npos);
    EXPECT_EQ(readFile(mRoot / "docs" / "fleet.bin").rfind("KVL7_PBH", 0), 0u);
    for (const char* name : {"fleet.xml", "fleet.bin"})
    {
        SCOPED_TRACE(name);
        // Relies on the global `fleet` set by the first snippet. The text is taken before
        // e:clear(), because afterwards the handle has no tree left to describe.
        EXPECT_EQ(eval(std::string("local e = plist_loadFromFile('") + name +
                       "', file.stDocuments) local text = fleet.describe(e) e:clear() "
                       "return text .. ' ' .. tostring(e:isValid())"),
                  std::string(kFleet) + " false");
    }
    // A loaded root belongs to the script just as a created one does, so clearing it must not be
    // refused.
    EXPECT_FALSE(mLog.contains("refused"));
}

TEST_F(LuaPlistTest, SaveAndLoadFailures)
{
    // Both files go to the data storage, so asking for tiny.plist in the documents storage below
    // has to fail.
    writeData("notes.txt", "not a property list");
    writeData("tiny.plist", "<plist version=\"1.0\"><dict><key>hp</key><integer>5</integer></dict></plist>");
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"plist_saveToFile('f.xml', file.stData, plist_createNewDict(), false)", "false"},  // not writable
        {"plist_saveToFile('f.xml', file.stDocuments, Elem.getElem(), false)", "false"},
        {"plist_saveToFile(nil, file.stDocuments, plist_createNewDict(), true)", "false"},
        {"plist_loadFromFile('absent.plist', file.stData):isValid()", "false"},
        {"plist_loadFromFile('notes.txt', file.stData):isValid()", "false"},
        {"plist_loadFromFile('tiny.plist', file.stDocuments):isValid()", "false"},
        {"plist_loadFromFile('tiny.plist', file.stData):getElem('hp'):getInt()", "5"},
        // A storage that is not a number is read as the data storage.
        {"plist_loadFromFile('tiny.plist', 'docs'):getElem('hp'):getInt()", "5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("return ") + c.expression), c.expected) << c.expression;
    // Two cases save to f.xml, one into a read-only storage and one with an invalid element;
    // exactly one of them may log this line.
    EXPECT_EQ(mLog.count("Couldn't prepare plist for save to f.xml\n"), 1);
    EXPECT_EQ(mLog.count("function must return a number, actual return type is [string]\n"), 1);
    // The refused save must not leave a file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(mRoot / "data" / "f.xml"));
}

TEST_F(LuaPlistTest, ClearDestroysOnlyRootsTheScriptOwns)
{
    // A tree of the engine's, handed to the script.
    plist::Element* config = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::addInt(config, "hp", 40);
    lua_State* L = luaZyr::getState();
    // Pushing an Elem from C++ gives the script a handle but not the tree: clear() on it is
    // refused, and the test itself has to destroy the tree at the end.
    luaZyr::toLua(L, plist::Elem(config));
    lua_setglobal(L, "config");

    const char* const refused = "[?] Elem:clear refused: the element is not a root the script created or loaded\n";
    const char* const ended = "[?] Elem:clear does nothing: the element was destroyed while the script held it\n";
    // `warning` holds one of the two pointers above, which lets the loop tell them apart by
    // comparing addresses.
    const struct
    {
        const char* code;
        const char* expected;
        const char* warning;
    } cases[] = {
        {"config:clear() return config:isValid()", "true", refused},
        {"local hp = config:getElem('hp') hp:clear() return tostring(hp:isValid()) .. ' ' .. hp:getInt()", "true 40",
         refused},
        {"local d = plist_createNewDict() local c = d:addDict('child') c:clear() "
         "local kept = d:getNumElems() d:clear() return kept",
         "1", refused},
        // A child of a cleared root is gone: its handle is invalid, never read.
        {"local d = plist_createNewDict() local c = d:addArray('child') d:clear() c:clear() c:clear() "
         "return tostring(d:isValid()) .. ' ' .. tostring(c:isValid())",
         "false false", ended},
    };
    for (const auto& c : cases)
    {
        // Emptied for each case, so that the counts below belong to this snippet alone.
        mLog.clear();
        EXPECT_EQ(eval(c.code), c.expected) << c.code;
        // The last case calls clear() twice on the ended child and still expects one line: the
        // warning is given once per handle.
        EXPECT_EQ(countLine(c.warning), 1) << c.code;
        EXPECT_EQ(countLine(c.warning == refused ? ended : refused), 0) << c.code;
    }
    // Read from C++ to show that hp:clear() left the engine's element and its value untouched.
    EXPECT_EQ(plist::getInt(plist::getElem(config, "hp"), 0), 40);
    plist::destroyElement(config);
}

// What every handle whose element ended answers: an invalid element's
// defaults, with adds that make nothing.
const char* const kEndedReads =
    "return table.concat({tostring(gone:isValid()), gone:getType(), gone:getName(), gone:getString(), "
    "gone:getInt(), gone:getFloat(), tostring(gone:getBool()), gone:getNumElems(), "
    "tostring(gone:getElem('n'):isValid()), tostring(gone:getElemByPath('n.m'):isValid()), "
    "tostring(plist_getElemByIndex(gone, 0):isValid()), plist_elemToString(gone), "
    "tostring(gone:addInt('x', 1):isValid()), tostring(gone:addDict('y'):isValid()), "
    "tostring(gone:addString('z', 'w'):isValid())}, ' ')";
// The fifteen answers joined by spaces. Empty strings leave nothing between their separators,
// hence three spaces after the 7 (name and string) and two before the last three values
// (plist_elemToString).
const char* const kEndedAnswers = "false 7   0 0 false 0 false false false  false false false";

TEST_F(LuaPlistTest, HandlesOfDestroyedElementsReadAsInvalid)
{
    writeData("tiny.plist", "<plist version=\"1.0\"><dict><key>hp</key><integer>5</integer></dict></plist>");
    // The snippets end an element in three ways: by adding its key again, by the same with a
    // further add that may take over its memory, and by clearing the root two levels above. The
    // third moves `root` to a new tree first, so that a live one remains to be checked.
    const struct
    {
        const char* name;
        const char* code;  // leaves `gone` naming an element that ended, `root` a live tree
        const char* rest;  // what the live tree still holds
    } cases[] = {
        {"a child replaced by adding its key again",
         "root = plist_createNewDict() gone = root:addDict('k') gone:addInt('n', 1) root:addInt('k', 2)",
         "return root:getNumElems() .. ' ' .. root:getElem('k'):getInt()"},
        {"a child whose slot serves the next element",
         "root = plist_loadFromFile('tiny.plist', file.stData) gone = root:getElem('hp') root:addInt('hp', 6) "
         "root:addInt('zz', 7)",
         "return root:getElem('hp'):getInt() .. ' ' .. root:getElem('zz'):getInt()"},
        {"a grandchild of a cleared root",
         "root = plist_createNewDict() gone = root:addArray('a'):addDict('') gone:addInt('n', 1) "
         "local other = root root = plist_createNewDict() other:clear() root:addInt('k', 3)",
         "return root:getNumElems() .. ' ' .. root:getElem('k'):getInt()"},
    };
    // Answers to the `rest` snippets, in the order of the cases. In the first, adding 'k' again
    // replaces the dictionary, so the count stays at 1 and the value is 2.
    const char* const rests[] = {"1 2", "6 7", "1 3"};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        // The snippets return nothing, which eval() reports as "nil"; an error in one of them
        // would show up here as different text.
        ASSERT_EQ(eval(cases[i].code), "nil");
        mLog.clear();
        EXPECT_EQ(eval(kEndedReads), kEndedAnswers);
        // The first add warns, naming the call; the others say nothing more.
        EXPECT_EQ(countLine("[?] Elem:addInt does nothing: the element was destroyed while the script held it\n"), 1);
        // Matches any warning from an Elem method, so the single line counted above must be the
        // only one of its kind.
        EXPECT_EQ(countLine("[?] Elem:"), 1);
        EXPECT_EQ(eval(cases[i].rest), rests[i]);
        EXPECT_EQ(eval("root:clear() return root:isValid()"), "false");
    }
}

TEST_F(LuaPlistTest, ASlotServingTheNextElementIsNotReachedThroughTheOldHandle)
{
    // The fault this guards against: the old handle's pointer names the new
    // element (same slot), so a check by address alone would read it.
    writeData("tiny.plist", "<plist version=\"1.0\"><dict><key>hp</key><integer>5</integer></dict></plist>");
    lua_State* L = luaZyr::getState();
    // Run with luaL_dostring instead of eval(), because fromLua needs the object itself on the
    // stack and not its text.
    ASSERT_EQ(luaL_dostring(L, "root = plist_loadFromFile('tiny.plist', file.stData) old = root:getElem('hp') "
                               "return old"),
              0);
    // Kept as an address to compare with; the element it names is ended by the next snippet, so it
    // must not be read through.
    const plist::Element* oldElement = luaZyr::fromLua<plist::Elem>(L, -1).elem;
    lua_settop(L, 0);
    // Adding hp again ends the old element, and zz, added next, gets its memory. The check below
    // proves this, since without the reuse the rest of the test would show nothing.
    ASSERT_EQ(luaL_dostring(L, "root:addInt('hp', 6) return root:addDict('zz')"), 0);
    EXPECT_EQ(luaZyr::fromLua<plist::Elem>(L, -1).elem, oldElement) << "the pool hands the freed slot out again";
    lua_settop(L, 0);
    // The last value counts the children of zz: had the add through `old` reached the new element,
    // it would be 1.
    EXPECT_EQ(eval("return table.concat({tostring(old:isValid()), old:getType(), old:getNumElems(), "
                   "tostring(old:addInt('n', 1):isValid()), root:getElem('zz'):getNumElems()}, ' ')"),
              "false 7 0 false 0");
    // The two sixes differ in meaning: the first is plist.tDict, the second the value stored under
    // hp.
    EXPECT_EQ(eval("return root:getElem('zz'):getType() .. ' ' .. root:getElem('hp'):getInt()"), "6 6");
    EXPECT_EQ(eval("root:clear() return root:isValid()"), "false");
}

TEST_F(LuaPlistTest, HandlesIntoTreesTheEngineFreesEndWithThem)
{
    lua_State* L = luaZyr::getState();
    // A config, as the engine loads it (a tree freed with its allocator at
    // once), replaced while the script keeps handles into it.
    const std::string first = "<plist version=\"1.0\"><dict><key>v</key><integer>1</integer>"
                              "<key>list</key><array><integer>4</integer></array></dict></plist>";
    const std::string second = "<plist version=\"1.0\"><dict><key>v</key><integer>2</integer></dict></plist>";
    ASSERT_TRUE(config::setConfig(57, plist::load(first.data(), uint32_t(first.size())), ""));
    luaZyr::toLua(L, plist::Elem(config::getConfig(57)));
    lua_setglobal(L, "cfg");
    // Keeps handles at three depths: the root, a named child and a nameless array entry. 1 + 4 = 5
    // shows that they are alive before the replacement.
    ASSERT_EQ(eval("v = cfg:getElem('v') item = plist_getElemByIndex(cfg:getElem('list'), 0) "
                   "return v:getInt() + item:getInt()"),
              "5");
    // Storing a new tree under the same number frees the first one, with nothing said to the
    // script that holds handles into it.
    ASSERT_TRUE(config::setConfig(57, plist::load(second.data(), uint32_t(second.size())), ""));
    for (const char* name : {"cfg", "v", "item"})
    {
        SCOPED_TRACE(name);
        // kEndedReads works on the global `gone`, so each handle is assigned to it first, in the
        // same snippet.
        EXPECT_EQ(eval(std::string("gone = ") + name + " " + kEndedReads), kEndedAnswers);
    }
    // The script's `cfg` still names the ended tree, and a handle does not move on to the
    // replacement, so a new one has to be pushed.
    luaZyr::toLua(L, plist::Elem(config::getConfig(57)));
    lua_setglobal(L, "cfg");
    EXPECT_EQ(eval("return cfg:getElem('v'):getInt()"), "2");

    // A tree of the engine's heap, its elements ended one by one.
    plist::Element* info = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::addInt(plist::addDict(info, "inner"), "n", 9);
    luaZyr::toLua(L, plist::Elem(info));
    lua_setglobal(L, "info");
    ASSERT_EQ(eval("inner = info:getElem('inner') return inner:getElem('n'):getInt()"), "9");
    // Ending the root ends "inner" too, although the script took that handle itself and nobody
    // destroyed the child directly.
    plist::destroyElement(info);
    for (const char* name : {"info", "inner"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(eval(std::string("gone = ") + name + " " + kEndedReads), kEndedAnswers);
    }
}

TEST_F(LuaPlistTest, HandlesCopiedAndCollectedFollowTheirElement)
{
    // Counts followed elements, not Lua objects. The later checks are made relative to this value,
    // so they don't depend on what was followed before.
    const size_t before = luaZyrEngineExport::getNumHandedOutElements();
    // `b = a` is a second name for one Lua object, while c and d are objects of their own for the
    // same element; each reads 4, which makes 12.
    ASSERT_EQ(eval("root = plist_createNewDict() a = root:addDict('k') a:addInt('n', 4) "
                   "b = a c = root:getElem('k') d = plist_getElemByIndex(root, 0) "
                   "return b:getElem('n'):getInt() + c:getElem('n'):getInt() + d:getElem('n'):getInt()"),
              "12");
    // Objects collected while the tree lives leave the others as they were;
    // the root and its child stay followed, the child's child (whose objects
    // are all collected) no longer.
    EXPECT_EQ(eval("a = nil c = nil collectgarbage('collect') collectgarbage('collect') "
                   "return b:getElem('n'):getInt() + d:getElem('n'):getInt()"),
              "8");
    // The snippet above made new temporary handles to n; they have to be collected before the
    // count is taken.
    EXPECT_EQ(eval("collectgarbage('collect') return 0"), "0");
    // The two are the root and its child k, which counts once although b and d both name it.
    EXPECT_EQ(luaZyrEngineExport::getNumHandedOutElements(), before + 2);
    // A finaliser called by the script ends that object; Lua's own collection
    // later finds it ended.
    EXPECT_EQ(eval("local e = root:getElem('k') e:__gc() e:__gc() "
                   "return tostring(pcall(e.isValid, e)) .. ' ' .. b:getElem('n'):getInt()"),
              "false 4");
    // Every object of the child collected: the child is no longer followed.
    EXPECT_EQ(eval("b = nil d = nil collectgarbage('collect') collectgarbage('collect') "
                   "return root:getNumElems()"),
              "1");
    // Just the root is left: k is still in the tree, but no Lua object names it any more.
    EXPECT_EQ(luaZyrEngineExport::getNumHandedOutElements(), before + 1);
    // A copy made before the root is cleared ends with it.
    EXPECT_EQ(eval("local child = root:getElem('k') copy = child root:clear() "
                   "return tostring(child:isValid()) .. ' ' .. tostring(copy:isValid())"),
              "false false");
    // clear() ends the following at once, while the Lua objects for the root and the child still
    // exist.
    EXPECT_EQ(luaZyrEngineExport::getNumHandedOutElements(), before);
    EXPECT_EQ(eval("copy = nil root = nil collectgarbage('collect') return 0"), "0");
    // Collecting those objects later must not count their elements down a second time.
    EXPECT_EQ(luaZyrEngineExport::getNumHandedOutElements(), before);
}

TEST_F(LuaPlistTest, ClosingTheStateDestroysRootsTheScriptKept)
{
    writeData("tiny.plist", "<plist version=\"1.0\"><dict><key>hp</key><integer>5</integer></dict></plist>");
    lua_State* L = luaZyr::getState();
    ASSERT_EQ(luaL_dostring(L, "kept = plist_loadFromFile('tiny.plist', file.stData) return kept"), 0);
    // A C++ copy of the handle, taken while the tree is alive, gives the way to its allocator.
    const plist::Elem kept = luaZyr::fromLua<plist::Elem>(L, -1);
    lua_settop(L, 0);
    ASSERT_TRUE(kept);
    // A loaded tree holds its allocator; a reference of ours outlives it.
    plist::Allocator* allocator = kept.elem->getAllocator();
    ASSERT_NE(allocator, nullptr);
    // Without this reference the allocator could go together with the tree, and reading its count
    // after destroy() would touch freed memory.
    allocator->addRef();
    const int32_t held = allocator->getRefCount();
    luaZyr::destroy();
    EXPECT_LT(allocator->getRefCount(), held);
    // The reference taken above is the last one left, so closing the state has let go of the whole
    // tree.
    EXPECT_EQ(allocator->getRefCount(), 1);
    allocator->release();
}
}  // namespace
