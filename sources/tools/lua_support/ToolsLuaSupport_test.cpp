// The tool functions as scripts call them: layers, durations, sprites, frame
// groups, configs, e-mail syntax, pointers, the shuffled random's class, the
// render helper's hidden ranges, files and folders kept inside their
// storages, and the store's subscription page.
#include "tools/lua_support/ToolsLuaSupport.h"

#include "core/PlatformCallbacks.h"
#include "graphics/2d/Sprite.h"
#include "tools/lua_support/ToolsLuaSupportTestFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace
{
using namespace qor_test;

// Adds a config file, helpers for the docs folder and the linked bindings to the running engine of
// ToolsTest.
class ToolFunctionsTest : public ToolsTest
{
protected:
    void SetUp() override
    {
        // Refers to the bindings' unit so that it is linked in; the base SetUp() then creates the
        // Lua state that uses them.
        lua_support::linkToolBindings();
        ToolsTest::SetUp();
    }
    void prepareData() override
    {
        // Written before app::init() runs, because the base SetUp() calls prepareData() first; the
        // value 40 is what the config test reads back.
        writeData("configs/config.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>game</key><dict>"
                  "<key>musicVolume</key><integer>40</integer></dict></dict></plist>");
    }
    void writeDocs(const std::string& path, const std::string& content) const
    {
        // The docs folder is what scripts reach as storage 1, while writeData() fills storage 0.
        const std::filesystem::path at = std::filesystem::path(mRoot) / "docs" / path;
        std::filesystem::create_directories(at.parent_path());
        std::ofstream(at) << content;
    }
    bool docsExists(const std::string& path) const
    {
        return std::filesystem::exists(std::filesystem::path(mRoot) / "docs" / path);
    }
};

TEST_F(ToolFunctionsTest, LayersDurationsDirectionsAndPlatform)
{
    // Each row is a Lua expression and its result as text. '1d12h' is 86400 + 43200 = 129600
    // seconds, and a quarter turn backwards out of 4 directions gives 3. In the tagged text the
    // colour tags add nothing and the image counts as one, so "ab" and the image make 3. Clock
    // values are checked by type or range because they change.
    const std::pair<const char*, const char*> kCases[] = {
        {"toGameLayer(0)", "1000"},
        {"toGameLayer(-5)", "995"},
        {"maxGameLayer()", "6000"},
        {"tools_parseConfigTimeStr('1d12h')", "129600"},
        {"tools_parseConfigTimeStr('')", "0"},
        {"tools_parseConfigTimeStr(nil)", "0"},
        {"rotationToIntRange(-math.pi / 2, 4)", "3"},
        {"rotationToIntRange(math.pi / 4 + 0.001, 8)", "1"},
        {"rotationToIntRange(1, 0)", "0"},
        {"tools_getPlatform()", "ios"},
        {"tools_getBuildName()", "ios"},
        {"textLengthWithoutTags('<clr:ff00ff00>ab</clr>[img:x]')", "3"},
        {"ctConfig", "0"},
        {"ctResources", "18"},
        {"ctCorporationLeague", "61"},
        {"ctSpecialOffers", "52"},
        {"type(tools_getServerTime())", "number"},
        {"tools_getDayOfWeek() >= 1 and tools_getDayOfWeek() <= 7", "true"},
        {"tools_getLocalTimeOfDaySeconds() < 86400", "true"},
    };
    for (const auto& [code, answer] : kCases)
        EXPECT_EQ(eval(std::string("return ") + code), answer) << code;
}

TEST_F(ToolFunctionsTest, AConfigIsPushedByValue)
{
    EXPECT_EQ(eval("return config_get(ctConfig):getElemByPath('game.musicVolume'):getInt()"), "40");
    // The root belongs to the config table: collecting the value leaves it.
    eval("local c = config_get(ctConfig) c = nil collectgarbage()");
    // Reading the same value after the collection shows that the script value did not take the
    // config's data with it.
    EXPECT_EQ(eval("return config_get(ctConfig):getElemByPath('game.musicVolume'):getInt()"), "40");
    zyr_test::AssertCapture asserts;
    // A number past the end gives an invalid element instead of an error; the capture above takes
    // any assertion raised on the way.
    EXPECT_EQ(eval("return config_get(99):isValid()"), "false");
}

TEST_F(ToolFunctionsTest, EmailsFollowTheirSyntaxRules)
{
    const std::pair<const char*, bool> kCases[] = {
        {"a@b.cd", true},    {"a@bc.d", false},    {"a@b..cd", false},  {"a@.bcd", false},
        {"ab@cdef", false},  {"a.b@cd.ef", true},  {"a@b@c.de", false}, {"@ab.cde", false},
        {".a@bc.de", false}, {"a b@cd.ef", false}, {"a@b.c", false},    {"", false},
    };
    for (const auto& [text, valid] : kCases)
        EXPECT_EQ(eval(std::string("return tools_emailIsValid('") + text + "')"), valid ? "true" : "false") << text;
    EXPECT_EQ(eval("return tools_emailIsValid(nil)"), "false");
}

TEST_F(ToolFunctionsTest, SpritesOfUnknownMaterialsAreReportedAndNil)
{
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(eval("return tools_createSprite('no_such_material', 5, Vec2(1, 2))"), "nil");
    // "sp" is the expression text handed to ZYR_REPORT, so this ties the assertion to the sprite
    // creation.
    EXPECT_EQ(asserts.countExpression("sp"), 1);
    EXPECT_TRUE(mLog.contains("createSprite failed: no_such_material"));

    // A plain colour material is enough to make a sprite without any texture file.
    eval("Material_createWithColor('dot', 0xff0000ff)");
    EXPECT_EQ(eval("s = tools_createSprite('dot', 5, Vec2(1, 2)) return s ~= nil"), "true");
    // Taken while `s` exists. Creating `t` adds one and destroying both takes two away, which
    // leaves one less than before; destroying nil changes nothing.
    const int before = Sprite::getNumObtained();
    EXPECT_EQ(eval("return tools_arePointersEaqual(s, s)"), "true");
    EXPECT_EQ(eval("return tools_arePointersEaqual(nil, nil)"), "true");
    EXPECT_EQ(eval("t = tools_createSprite('dot', 5, Vec2(1, 2)) return tools_arePointersEaqual(s, t)"), "false");
    eval("tools_destroySprite(s) tools_destroySprite(t) tools_destroySprite(nil)");
    EXPECT_EQ(Sprite::getNumObtained(), before - 1);
}

TEST_F(ToolFunctionsTest, ScriptObjectsOfOneLivingObjectCompareEqualAndAGoneOneIsRefused)
{
    eval("Material_createWithColor('dot', 0xff0000ff)");
    // Three script objects of one element: each push makes another Lua value.
    ASSERT_EQ(eval("s = tools_createSprite('dot', 5, Vec2(1, 2)) e = UIElement_create('same', true) "
                   "page = UIElement_create('page', true) page:addChild(e) "
                   "return rawequal(e, page:getFirstChild())"),
              "false");
    // Covers two lookup paths, by position and by name; both wrap the same element as `e`,
    // although the raw comparison above is false.
    EXPECT_EQ(eval("return tools_arePointersEaqual(e, page:getFirstChild()) and "
                   "tools_arePointersEaqual(page:getFirstChild(), page:getChild('same'))"),
              "true");
    EXPECT_EQ(eval("return tools_arePointersEaqual(e, page)"), "false");
    EXPECT_EQ(eval("t = tools_createSprite('dot', 5, Vec2(1, 2)) return tools_arePointersEaqual(s, t)"), "false");
    // A destroyed sprite is no object to compare: the call is refused.
    eval("tools_destroySprite(s)");
    // pcall() returns false and then the message, so select(2, ...) picks the message. The living
    // sprite `t` goes first, which is why the text names argument 2.
    EXPECT_EQ(eval("return select(2, pcall(tools_arePointersEaqual, t, s))"),
              "luaL_Sprite object used after it was destroyed, as argument 2 of tools_arePointersEaqual");
    eval("tools_destroySprite(t) UIElement:remove(page)");
}

TEST_F(ToolFunctionsTest, FrameGroupsReportWhyNoneWasMade)
{
    // No material 'zz_1' exists, so the group is refused with -1 and the reason waits in the
    // getter.
    EXPECT_EQ(eval("return createAnimFramesGroup('zz_%d', 1, 3, false)"), "-1");
    EXPECT_NE(eval("return getCreateAnimFramesGroupError()").find("numFrames is zero"), std::string::npos);
    // A format without a number placeholder cannot name frames and is refused as well.
    EXPECT_EQ(eval("return createAnimFramesGroup('%s', 1, 3, false)"), "-1");
    eval("Material_createWithColor('yy_1', 0xff0000ff) Material_createWithColor('yy_2', 0xff0000ff)");
    // With -1 as the last number the search runs until a material is missing: yy_1 and yy_2 are
    // found and yy_3 ends it. The group is valid although the error text is filled.
    EXPECT_EQ(eval("g = createAnimFramesGroup('yy_%d', 1, -1, true) return g >= 0"), "true");
    EXPECT_EQ(eval("return getCreateAnimFramesGroupError()"),
              "_loadAnimFrames() Couldn't find material with name 'yy_3'\n");
    EXPECT_EQ(eval("a = createAnimSprite(g, 3, Vec2(0, 0)) return a ~= nil"), "true");
    eval("tools_destroySprite(a)");
}

TEST_F(ToolFunctionsTest, TheGameRandomClassDrawsExactCycles)
{
    EXPECT_EQ(eval("r = createGameRandom() return r:init(3, 10, 0)"), "true");
    // init(3, 10, 0) means 3 hits in 10 draws, so 30 draws are three full cycles with exactly 9
    // hits. The count is fixed although the order is random.
    EXPECT_EQ(eval("local n = 0 for i = 1, 30 do if r:getRandomValue() then n = n + 1 end end return n"), "9");
    eval("r:shiftProbability(5)");
    EXPECT_EQ(eval("local n = 0 for i = 1, 17 do if r:getRandomValue() then n = n + 1 end end return n"), "6");
    // A copy in another script value is its own record.
    EXPECT_EQ(eval("fresh = createGameRandom() return fresh:getRandomValue()"), "false");
    // Zero attempts is refused by init(), which answers false.
    EXPECT_EQ(eval("return r:init(1, 0, 0)"), "false");
    // Calling the method on a number raises an error whose text names the expected class.
    EXPECT_NE(eval("return GameRandom.getRandomValue(5)").find("GameRandom"), std::string::npos);
    eval("r = nil fresh = nil collectgarbage()");
}

TEST_F(ToolFunctionsTest, TheRenderHelperHidesTheLayersOutsideItsThresholds)
{
    // Both sides are limited, so each one must hold a range id.
    eval("RenderHelper:setLayerThresholds(100, 200)");
    EXPECT_GE(lua_support::getHiddenRangeBelow(), 0);
    EXPECT_GE(lua_support::getHiddenRangeAbove(), 0);
    // The smallest int means no lower limit: the range set by the previous call is removed and its
    // id falls back to -1.
    eval("RenderHelper:setLayerThresholds(-2147483648, 200)");
    EXPECT_EQ(lua_support::getHiddenRangeBelow(), -1);
    EXPECT_GE(lua_support::getHiddenRangeAbove(), 0);
    // With both ends open nothing stays hidden, which also undoes what this test did to the
    // renderer.
    eval("RenderHelper:setLayerThresholds(-2147483648, 2147483647)");
    EXPECT_EQ(lua_support::getHiddenRangeBelow(), -1);
    EXPECT_EQ(lua_support::getHiddenRangeAbove(), -1);
}

TEST_F(ToolFunctionsTest, FilesAndFoldersStayInsideTheirStorages)
{
    writeDocs("note.txt", "x");
    writeDocs("keep/other.txt", "x");
    // 'keep/../note.txt' would end up inside the storage, yet it is refused because any ".." part
    // is.
    const char* const kRefused[] = {"'/etc/passwd'", "'../note.txt'", "'keep/../note.txt'", "'..'", "''", "nil"};
    for (const char* path : kRefused)
    {
        // Keeps the log of one refused path from mixing with the next.
        mLog.clear();
        EXPECT_EQ(eval(std::string("return tools_removeFile(1, ") + path + ")"), "false") << path;
        EXPECT_EQ(eval(std::string("return file_openDir(1, ") + path + ")"), "false") << path;
    }
    // Here the full path names a file that does exist, so the false comes from the path rules; the
    // next check confirms that the file is still there.
    EXPECT_EQ(eval("return tools_removeFile(4, '" + mRoot + "/docs/note.txt')"), "false");
    EXPECT_TRUE(docsExists("note.txt"));
    EXPECT_EQ(eval("return tools_removeFile(1, 'note.txt')"), "true");
    EXPECT_FALSE(docsExists("note.txt"));
    // The file is already gone, so a second removal answers false.
    EXPECT_EQ(eval("return tools_removeFile(1, 'note.txt')"), "false");

    writeData("list/a.txt", "a");
    writeData("list/b.txt", "b");
    EXPECT_EQ(eval("return file_openDir(0, 'list')"), "true");
    // The loop ends at the first nil. The names are sorted because a directory listing comes in no
    // promised order.
    EXPECT_EQ(eval("local names = {} for name in file_getNextNameInDir do names[#names + 1] = name end "
                   "table.sort(names) return table.concat(names, ',')"),
              "a.txt,b.txt");
    eval("file_closeDir()");
    EXPECT_EQ(eval("return file_getNextNameInDir()"), "nil");
    mLog.clear();
    EXPECT_EQ(eval("return file_openDir(0, 'missing')"), "false");
    // A missing directory passes the path check and fails at opening, which logs a different
    // message than a refusal.
    EXPECT_TRUE(mLog.contains("Fail to open dir 'missing' to scan!"));
}
}  // namespace

namespace
{
// Kept at namespace level because the callback below captures nothing and has no other place to
// count.
int gSubscriptionPagesOpened = 0;

TEST_F(ToolFunctionsTest, TheSubscriptionPageIsAskedOfTheStoreThroughThePlatform)
{
    gSubscriptionPagesOpened = 0;
    ::platform::setOpenSubscriptionSettings([] {
        ++gSubscriptionPagesOpened;
        return int32_t(1);
    });
    // The platform callback returns 1, but the binding pushes no result, so the script sees nil.
    EXPECT_EQ(eval("return tools_openSubscriptionSettings()"), "nil");  // no value for scripts
    EXPECT_EQ(gSubscriptionPagesOpened, 1);
    ::platform::setOpenSubscriptionSettings(nullptr);
    // Without a store nothing opens and the script goes on.
    EXPECT_EQ(eval("tools_openSubscriptionSettings() return true"), "true");
    // The count has not moved, so the removed callback was not called again.
    EXPECT_EQ(gSubscriptionPagesOpened, 1);
}
}  // namespace

namespace
{
TEST_F(ToolFunctionsTest, TheDeveloperCentreTablesAndFunctions)
{
    // The constants and the refused empty account name have fixed answers. The current server
    // type, speed limit and purchase test flag are checked by type alone, since their values
    // depend on the settings in force.
    const std::pair<const char*, const char*> kCases[] = {
        {"dev_center.Dev", "0"},
        {"dev_center.Custom", "4"},
        {"purchase.YooKassa", "1"},
        {"purchase.Num", "2"},
        {"dev_center_changeAccount('')", "false"},
        {"type(dev_center_getServerType())", "number"},
        {"type(dev_center_getNetSpeedLimit())", "number"},
        {"type(dev_center_getPurchaseIsTest())", "boolean"},
    };
    for (const auto& [code, answer] : kCases)
        EXPECT_EQ(eval(std::string("return ") + code), answer) << code;
}
}  // namespace
