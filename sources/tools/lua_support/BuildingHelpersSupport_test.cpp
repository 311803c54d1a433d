// The mercenary buildings' and the totems' script classes over an own base,
// and the wall row's preview helper over the map.
#include "tools/lua_support/BuildingHelpersSupport.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/testing/EconomyFixture.h"
#include "gameplay/map/MapTestFixture.h"
#include "gameplay/map/WallsHelper.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Texture.h"
#include "lua/LuaTestEval.h"
#include "tools/lua_support/StarBaseSupportBuildings.h"

#include <string>

namespace
{
using namespace qor_test;
using namespace gameAPI::buildings;

// Loads a base that holds one building of each mercenary type, with configs small enough to trace
// each expected answer back to a row in SetUp. Script code runs through eval, and pushTyped makes
// a C++ building visible to it as a global.
class MercenaryTotemBindingsTest : public EconomyTest
{
protected:
    // The configs and stored buildings have to be in place before load builds the base from them.
    // The Lua state is created here too, so each test starts with fresh globals.
    void SetUp() override
    {
        EconomyTest::SetUp();
        // Two buildings get a count of 6, while atomic_cavalry is left without one on purpose: its
        // getUnitCount has to answer -1.
        addConfig("buildings_mercenary", [](plist::Elem root) {
            for (const char* name : {"shell_squadron", "tech_force_zeta"})
            {
                plist::Elem entry = plist::addDict(root, name);
                plist::addString(entry, "units_type", "raider");
                plist::addInt(entry, "units_count", 6);
            }
            plist::addString(plist::addDict(root, "atomic_cavalry"), "units_type", "space_marine");
        });
        // One array entry per totem level, counted from 0. The radii are exact in binary, so they
        // print unchanged; 10.7 and -3.9 have fractions to show how the value is turned into an
        // integer.
        addConfig("daily_rewards", [](plist::Elem root) {
            plist::Elem levels = plist::addArray(plist::addDict(root, "buildings"), "amplifying_tower");
            const struct
            {
                const char* group;
                const char* property;
                float radius;
                float value;
            } rows[] = {{"tower", "dps", 4.5f, 10.7f}, {"wall", "dps", 6.0f, -3.9f}, {"tile", "hp", 8.25f, 30}};
            for (const auto& row : rows)
            {
                plist::Elem entry = plist::addDict(levels, nullptr);
                plist::addString(entry, "building_group", row.group);
                plist::addString(entry, "property", row.property);
                plist::addFloat(entry, "radius", row.radius);
                plist::addFloat(entry, "value", row.value);
            }
        });
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        addStorage(1, btHeadquarters, 1, {{1, 4}});
        // The uid of each mercenary building equals the number of its type (7, 4 and 23). The test
        // uses this when it expects the same number from getUID and getBuildingType.
        addStorage(7, btShellSquadron, 1);
        addStorage(4, btAtomicCavalry, 1);
        addStorage(23, btTechForceZeta, 1);
        ASSERT_NE(mBase = load(), nullptr);
        mAsserts.clear();
    }
    // The Lua state goes first, while the base that its userdata may refer to still exists.
    void TearDown() override
    {
        luaZyr::destroy();
        EconomyTest::TearDown();
    }
    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }
    // lua_setglobal pops the pushed building, so the stack is left as it was found.
    static void pushTyped(const char* name, gameAPI::Building* building)
    {
        lua_State* L = luaZyr::getState();
        lua_support::pushTypedBuilding(L, building);
        lua_setglobal(L, name);
    }

    gameAPI::StarBase* mBase = nullptr;
    // Cleared at the end of SetUp, so that nothing recorded while loading is left when a test body
    // starts.
    zyr_test::AssertCapture mAsserts;
};

// An answer is the unit type's number and the count: "raider" reads as 2 and "space_marine" as 0,
// so shell_squadron gives "2 6" and atomic_cavalry, without a count, "0 -1".
TEST_F(MercenaryTotemBindingsTest, TheMercenaryClassesAnswerTheirUnitTypeAndCountMinusOneWithoutACount)
{
    struct Row
    {
        uint32_t uid;
        const char* cls;
        const char* answer;  // "type count"
    };
    const Row rows[] = {{7, "ShellSquadron", "2 6"}, {4, "AtomicCavalry", "0 -1"}, {23, "TechForceZeta", "2 6"}};
    for (const Row& row : rows)
    {
        pushTyped("m", mBase->getBuildingByUID(row.uid));
        const std::string cls = row.cls;
        // The class table itself serves as the metatable, so comparing it with the global of that
        // name proves which class the building was pushed under.
        EXPECT_EQ(eval("return tostring(getmetatable(m) == " + cls + ")"), "true") << cls;
        EXPECT_EQ(eval("return m:getUnitType() .. ' ' .. m:getUnitCount()"), row.answer) << cls;
        // The building method set comes first, as in every building class.
        EXPECT_EQ(eval("return m:getUID() .. ' ' .. m:getBuildingType()"),
                  std::to_string(row.uid) + " " + std::to_string(row.uid))
            << cls;
    }
    // After the loop m is still the TechForceZeta, so a method of another mercenary class must
    // refuse it. select(2, ...) skips pcall's false and keeps the message.
    EXPECT_EQ(eval("return select(2, pcall(ShellSquadron.getUnitCount, m))"),
              "bad argument #1 to '?' (luaL_ShellSquadron expected, got userdata)");
}

// Level 0 reads the first config entry and level 2 the last; level 9 is past the end and gives the
// same as level 2. The value is cut toward zero, so 10.7 gives 10 and -3.9 gives -3, not -4.
TEST_F(MercenaryTotemBindingsTest, TotemQueriesRunOnTheClassTableAndLevelsPastTheEndUseTheLast)
{
    const std::string type = std::to_string(btAmplifyingTower);
    struct Row
    {
        int32_t level;
        const char* answer;  // group property radius value
    };
    for (const Row& row : {Row{0, "2 0 4.5 10"}, Row{1, "3 0 6 -3"}, Row{2, "6 1 8.25 30"}, Row{9, "6 1 8.25 30"}})
    {
        const std::string args = "(" + type + ", " + std::to_string(row.level) + ")";
        EXPECT_EQ(eval("return BaseTotem:getInfo_targetType" + args + " .. ' ' .. BaseTotem:getInfo_targetProperty" +
                       args + " .. ' ' .. BaseTotem:getInfo_actionRadius" + args + " .. ' ' .. " +
                       "BaseTotem:getInfo_actionValue" + args),
                  row.answer)
            << row.level;
    }
    // A plain call puts the type in argument 1: the argument error.
    EXPECT_EQ(eval("return select(2, pcall(BaseTotem.getInfo_actionRadius, " + type + ", 0))"),
              "bad argument #1 to '?' (luaL_BaseTotem expected, got number)");
}

// Supplies the materials by name, the script global `helper`, and wall segments made of a scene
// object and a sprite. The helper is a singleton that outlives a test, so its list has to be
// emptied between tests.
class WallsHelperTest : public MapTest
{
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        Texture* texture = Texture::create(Texture::fmt8888, 8, 4, 0xffffffffu, nullptr);
        ASSERT_NE(texture, nullptr);
        for (const char* name : {"ground_rect_red", "ground_rect_green", "wall_pic"})
            ASSERT_NE(Material::create(texture, name, nullptr), nullptr);
        // Drops the fixture's own reference once the three materials have been created from the
        // texture.
        texture->release();
        ASSERT_EQ(eval("helper = WallsHelper:getInstance() return true"), "true");
    }
    void TearDown() override
    {
        // Runs before the map is torn down, so the helper does not carry entries for this test's
        // objects into the next one.
        WallsHelper::getInstance().clearAll();
        MapTest::TearDown();
    }
    // A wall segment: a scene object (its footprint of 2) and a sprite, as
    // the globals `p<i>` and `s<i>`.
    void segment(int i)
    {
        // The script below takes the newest element of `created`, so nothing else may be created
        // between the two steps.
        create("w" + std::to_string(i));
        const std::string n = std::to_string(i);
        ASSERT_EQ(eval("p" + n + " = created[#created].object:getGamePosition() p" + n + ":setSize(2) s" + n +
                       " = Sprite.create(Material:get('wall_pic'), 5) return true"),
                  "true");
    }
    static const WallsHelper& helper() { return WallsHelper::getInstance(); }
};

// With offsets 0 and 2 and a position of (40, 40), the segments cover columns 40 to 41 and 42 to
// 43 on rows 40 and 41.
TEST_F(WallsHelperTest, OneHelperListsTheWallsAndSetPositionColoursEachByTheTwoByTwoFit)
{
    segment(1);
    segment(2);
    ASSERT_EQ(eval("helper:addWall(p1, s1, {x = 0, y = 0}) WallsHelper:getInstance():addWall(p2, s2, {x = 2, y = 0}) "
                   "return true"),
              "true");
    ASSERT_EQ(helper().getNumWalls(), 2u);
    EXPECT_EQ(helper().getWall(0).groundRect->getMaterial(), helper().getGreen());
    EXPECT_EQ(helper().getWall(0).groundRect->getLayer(), WallsHelper::kGroundRectLayer);
    EXPECT_TRUE(helper().getWall(0).groundRect->isKeptByOwner());  // the helper's to destroy, not a script's
    // A building on the second segment's cells turns only its rectangle red.
    GameLuaObject* blocker = create("blocker");
    // Cell (43, 40) belongs to the second segment only, so the first must stay green.
    map::fillCellsWithObject(Vec2(43, 40), 1, blocker);
    EXPECT_EQ(eval("helper:setPosition({x = 40, y = 40}) return true"), "true");
    EXPECT_EQ(helper().getWall(0).groundRect->getMaterial(), helper().getGreen());
    EXPECT_EQ(helper().getWall(1).groundRect->getMaterial(), helper().getRed());
    // The centre of a footprint of 2 that starts at cell 42 is 42 + (2 - 1) / 2 = 42.5, and
    // likewise 40.5 on the other axis.
    EXPECT_EQ(eval("local c = p2:getCenterPosition() return c.x .. ',' .. c.y"), "42.5,40.5");
    const Sprite* wall = helper().getWall(1).sprite;
    // A sprite's position is its corner, hence the half size taken off. The wall picture is
    // centred on the segment's first cell (42, 40), the rectangle on the middle of the footprint.
    EXPECT_EQ(wall->getPosition(), map::cellToPos(Vec2(42, 40)) - wall->getSize() * 0.5f);
    const Sprite* rect = helper().getWall(1).groundRect;
    EXPECT_EQ(rect->getPosition(), map::cellToPos(Vec2(42.5f, 40.5f)) - rect->getSize() * 0.5f);
    // Moved back onto free cells, it is green again.
    EXPECT_EQ(eval("helper:setPosition({x = 30, y = 30}) return true"), "true");
    EXPECT_EQ(helper().getWall(1).groundRect->getMaterial(), helper().getGreen());
    map::releaseCellsWithObject(Vec2(43, 40), 1);

    // clearAll forgets the materials; the next addWall looks them up again.
    const int32_t sprites = Sprite::getNumObtained();
    EXPECT_EQ(eval("helper:clearAll() return true"), "true");
    EXPECT_EQ(helper().getNumWalls(), 0u);
    EXPECT_EQ(helper().getGreen(), nullptr);
    EXPECT_EQ(Sprite::getNumObtained(), sprites - 2);
    // Moving an empty list has to be harmless, and s1 must still be usable for a new entry.
    EXPECT_EQ(eval("helper:setPosition({x = 1, y = 1}) helper:addWall(p1, s1, {x = 0, y = 0}) return true"), "true");
    EXPECT_NE(helper().getGreen(), nullptr);
}

// Covers a nil in either place, each object in the other's place, and a scene object's container
// where its position is expected. These calls are logged and skipped, not raised as script errors.
TEST_F(WallsHelperTest, OnlyAPositionAndASpriteObjectMakeAnEntryAndTheListGrowsPastItsReserve)
{
    segment(1);
    struct Row
    {
        const char* call;
    };
    for (const Row& row :
         {Row{"helper:addWall(nil, s1, {x = 0, y = 0})"}, Row{"helper:addWall(p1, nil, {x = 0, y = 0})"},
          Row{"helper:addWall(s1, s1, {x = 0, y = 0})"}, Row{"helper:addWall(p1, p1, {x = 0, y = 0})"},
          Row{"helper:addWall(created[#created], s1, {x = 0, y = 0})"}})
    {
        // Emptied for each row, so a message from an earlier call cannot satisfy the check below.
        mLogs.clear();
        EXPECT_EQ(eval(std::string(row.call) + " return true"), "true") << row.call;
        EXPECT_EQ(helper().getNumWalls(), 0u) << row.call;
        EXPECT_TRUE(mLogs.contains("no entry added")) << row.call;
    }
    // A plain call without the helper or the class table is an argument error.
    EXPECT_NE(eval("return select(2, pcall(WallsHelper.getInstance))").find("bad argument #1"), std::string::npos);
    // The same position and sprite are added each time: the list does not merge duplicates, so 251
    // calls make 251 entries.
    EXPECT_EQ(eval("for i = 1, 251 do helper:addWall(p1, s1, {x = i, y = 0}) end return true"), "true");
    EXPECT_EQ(helper().getNumWalls(), 251u);
}
}  // namespace
