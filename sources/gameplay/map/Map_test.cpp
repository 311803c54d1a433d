// The cell grid's conversions, establish checks, fills and releases, and the
// map module: its queue, its description, the scene object factory and the
// tiles.
#include "gameplay/map/MapTestFixture.h"

#include "core/Vary.h"
#include "core/file/File.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/buildings/SpacePlatform.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/game/Game.h"
#include "gameplay/idle/Idle.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Render.h"
#include "graphics/render/Texture.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "space_tile.pb.h"

namespace
{
using namespace qor_test;

// The node is looked up in the current grid at each call, so a test that replaces the grid gets
// the new one's cells. The pointer is dereferenced unchecked: a grid must exist and the
// coordinates must lie within it.
GridNode& cell(int32_t x, int32_t y)
{
    return *PathFinder::getGrid()->node(x, y);
}

TEST(MapCoords, CellsAndScenePositionsConvertBothWaysWithinSinglePrecision)
{
    // Cell (0, 0) does not map to the scene's origin. The next expectations give the step for one
    // cell along x: 213.3585 - 177.8868 = 35.4717, and 1763.522 - 1784.0251 = -20.5031.
    const Vec2 origin = map::cellToPos(Vec2(0, 0));
    EXPECT_FLOAT_EQ(origin.x, 177.8868f);
    EXPECT_FLOAT_EQ(origin.y, 1784.0251f);
    const Vec2 right = map::cellToPos(Vec2(1, 0));
    EXPECT_FLOAT_EQ(right.x, 213.3585f);
    EXPECT_FLOAT_EQ(right.y, 1763.522f);
    // The list mixes corners, a fractional cell and one off the map, (-3, 90), so neither
    // direction may round or clamp.
    for (const Vec2& c : {Vec2(0, 0), Vec2(83, 83), Vec2(6.5f, 70.25f), Vec2(40, 2), Vec2(-3, 90)})
    {
        const Vec2 back = map::posToCell(map::cellToPos(c));
        EXPECT_NEAR(back.x, c.x, 1e-3f) << c.x << "," << c.y;
        EXPECT_NEAR(back.y, c.y, 1e-3f) << c.x << "," << c.y;
    }
    // A direction is scaled without the origin's offset, so (1, 0) gives just the step between the
    // two cells above.
    const Vec2 v = map::scaleCellToMap(Vec2(1, 0));
    EXPECT_FLOAT_EQ(v.x, 35.4717f);
    EXPECT_FLOAT_EQ(v.y, -20.503145f);
    // Server coordinates start two cells into the map: server 0 is map 2, and back. The platform
    // tests below rely on this shift, where a recorded 14 becomes cell 16.
    EXPECT_EQ(map::fromServerCoord(0, 0), Vec2(2, 2));
    EXPECT_EQ(map::toServerCoord(2), 0);
    EXPECT_EQ(map::getMapSize(), Vec2(84, 84));
    EXPECT_EQ(map::getWorldSize(), Vec2(6144, 3601));
}

TEST(MapCoords, AWholeCellIsTheWholePartLimitedFarOffTheMap)
{
    // Converting an infinity, a NaN or 3e9 straight to int32_t is undefined in C++, so wholeCell
    // has to settle these before the cast. Large values stop at 2^20 either way and NaN becomes
    // -1, all of them off the 84-cell grid. Ordinary values are cut toward zero: -2.5 gives -2,
    // not -3.
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float in;
        int32_t out;
    } cases[] = {{3.7f, 3},       {-2.5f, -2},        {0, 0}, {inf, 1 << 20}, {-inf, -(1 << 20)},
                 {3e9f, 1 << 20}, {std::nanf(""), -1}};
    for (const auto& c : cases)
        EXPECT_EQ(map::wholeCell(c.in), c.out) << c.in;
}

TEST(MapCoords, ClampToGridMovesOnlyALoneOutsideCoordinate)
{
    struct Case
    {
        Vec2 in, out;
    };
    // One outside coordinate is pulled to the nearest edge cell, 0 or 83. With both outside, as in
    // (-3, 90), the point stays as it is. 83.5 is still inside cell 83 and keeps its fraction,
    // while 84 is the first value outside.
    const Case cases[] = {
        {{-3, 40}, {0, 40}},  {{90, 40}, {83, 40}}, {{40, 90}, {40, 83}}, {{40, -0.5f}, {40, 0}},
        {{-3, 90}, {-3, 90}}, {{40, 40}, {40, 40}}, {{84, 10}, {83, 10}}, {{83.5f, 10}, {83.5f, 10}},
    };
    for (const Case& c : cases)
    {
        // clampToGrid writes through its argument as well as returning the result, so the case is
        // copied first and both are compared.
        Vec2 arg = c.in;
        EXPECT_EQ(map::clampToGrid(arg), c.out) << c.in.x << "," << c.in.y;
        EXPECT_EQ(arg, c.out);
    }
    EXPECT_TRUE(map::isCellOutOfSpace(Vec2(84, 10)));
    EXPECT_TRUE(map::isCellOutOfSpace(Vec2(10, -0.5f)));
    EXPECT_FALSE(map::isCellOutOfSpace(Vec2(83.5f, 10)));
}

TEST_F(MapTest, EstablishChecksStopAtBothEdgesOfTheBuildableArea)
{
    struct Case
    {
        Vec2 cell;
        int32_t n;
        bool fits;
    };
    // The buildable area runs from cell 6 to cell 77 on both axes. A square of 3 at 75 covers 75
    // to 77 and fits; at 76 it would need 78. Fractions are cut before the check, so 5.9 counts as
    // cell 5 and fails while 6.9 counts as 6 and passes.
    const Case cases[] = {
        {{5, 10}, 1, false},    {{6, 10}, 3, true},    {{75, 10}, 3, true}, {{76, 10}, 3, false},
        {{10, 5.9f}, 2, false}, {{10, 6.9f}, 2, true}, {{77, 77}, 1, true}, {{77, 77}, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map::canEstablishSquare(c.cell, c.n), c.fits) << c.cell.x << "," << c.cell.y << " n " << c.n;
    // A width of 8 from 70 ends on 77, the last buildable cell; a width of 9 would reach 78.
    EXPECT_TRUE(map::canEstablishRect(Vec2(70, 10), Vec2(8, 1)));
    EXPECT_FALSE(map::canEstablishRect(Vec2(70, 10), Vec2(9, 1)));

    // One bad cell inside the 3 by 3 square at (10, 10) is enough to refuse it. Each flag is tried
    // alone, which is why buildable is restored before walkable is cleared.
    cell(12, 11).buildable = 0;
    EXPECT_FALSE(map::canEstablishSquare(Vec2(10, 10), 3));
    cell(12, 11).buildable = 1;
    cell(11, 12).walkable = 0;
    EXPECT_FALSE(map::canEstablishSquare(Vec2(10, 10), 3));
    // Cell (11, 12) is still blocked, but a square of 1 covers just (10, 10), so it passes.
    EXPECT_TRUE(map::canEstablishSquare(Vec2(10, 10), 1));
}

TEST_F(MapTest, AFillOfThreeOrMoreKeepsAWalkableRingASmallerOneTakesTheScriptsAnswer)
{
    GameLuaObject* big = create("big", "{isWalkable = false}");
    GameLuaObject* small = create("small", "{isWalkable = false}");
    GameLuaObject* open = create("open", "{isWalkable = true}");
    map::fillCellsWithObject(Vec2(10, 10), 3, big);
    // The fractions are cut, not rounded: 20.7 starts the fill at 20, so it covers 20 and 21. The
    // check of (22, 20) below would fail if it had started at 21.
    map::fillCellsWithObject(Vec2(20.7f, 20.2f), 2, small);
    map::fillCellsWithObject(Vec2(30, 30), 2, open);
    EXPECT_EQ(takeCalls(), "big:isWalkable|small:isWalkable|open:isWalkable");

    // All nine cells belong to the object and lose buildable, but with a side of 3 the only cell
    // inside the one-cell ring is (11, 11). That makes the expected blocked count 1, although the
    // script answered that the object is not walkable.
    int blocked = 0;
    for (int x = 10; x < 13; ++x)
        for (int y = 10; y < 13; ++y)
        {
            EXPECT_EQ(cell(x, y).object, big);
            EXPECT_EQ(cell(x, y).buildable, 0);
            blocked += cell(x, y).walkable ? 0 : 1;
        }
    EXPECT_EQ(blocked, 1);
    EXPECT_EQ(cell(11, 11).walkable, 0);
    for (int x = 20; x < 22; ++x)
        for (int y = 20; y < 22; ++y)
            EXPECT_EQ(cell(x, y).walkable, 0);
    EXPECT_EQ(cell(22, 20).object, nullptr);
    // A walkable answer keeps units passing, yet the cell is still taken for building. The two
    // flags are set independently.
    EXPECT_EQ(cell(31, 31).walkable, 1);
    EXPECT_EQ(cell(31, 31).buildable, 0);
    EXPECT_EQ(map::getObjectAt(31, 31), open);
    // isCellFree asks whether a unit may stand there, not whether one may build: ring cell (10,
    // 10) is free while its buildable flag is 0.
    EXPECT_FALSE(map::isCellFree(Vec2(11, 11)));
    EXPECT_TRUE(map::isCellFree(Vec2(10, 10)));

    // Releasing an object's cells makes the blocked centre walkable again, so the same square can
    // be built on at once. The weight release in the next test differs in this.
    map::releaseCellsWithObject(Vec2(10, 10), 3);
    EXPECT_EQ(cell(11, 11).walkable, 1);
    EXPECT_EQ(cell(11, 11).buildable, 1);
    EXPECT_EQ(map::getObjectAt(11, 11), nullptr);
    EXPECT_TRUE(map::canEstablishSquare(Vec2(10, 10), 3));
}

TEST_F(MapTest, WeightsMarkCellsAndTheirReleaseLeavesWalkableAsItWas)
{
    GameLuaObject* wall = create("wall", "{isWalkable = false}");
    map::fillCellsWithObject(Vec2(10, 10), 2, wall);
    // The weight goes onto cells the wall has already made unwalkable. This sets up the release
    // below, which must undo the weight without opening the wall's cells.
    map::fillCellsWithWeight(Vec2(10, 10), 2, 5.0f, wall);
    EXPECT_FLOAT_EQ(PathFinder::getGrid()->getWeight(11, 11), 5.0f);
    map::fillCellsWithWeight(Vec2(40, 40), 1, 1.0f, nullptr);
    EXPECT_TRUE(map::isCellFree(Vec2(40, 40)));  // a weight of 1 still lets units through
    map::fillCellsWithWeight(Vec2(40, 40), 1, 2.0f, nullptr);
    EXPECT_FALSE(map::isCellFree(Vec2(40, 40)));

    // This release clears the weight and the object and gives buildable back, but leaves walkable
    // at 0. Code that needs the cells passable again must use releaseCellsWithObject.
    map::releaseCellsWithWeight(Vec2(10, 10), 2);
    EXPECT_EQ(cell(10, 10).walkable, 0);
    EXPECT_EQ(cell(10, 10).buildable, 1);
    EXPECT_EQ(cell(10, 10).object, nullptr);
    EXPECT_FLOAT_EQ(PathFinder::getGrid()->getWeight(11, 11), 0.0f);

    // A side of 2 from 50 covers 50 and 51, so (51, 51) takes the type and (52, 51) keeps 0.
    map::fillCellsWithObjectType(Vec2(50, 50), 2, 7);
    EXPECT_EQ(cell(51, 51).objectType, 7);
    EXPECT_EQ(cell(52, 51).objectType, 0);
}

// A script's numbers may be infinite, not a number or far past any int: the
// checks answer "no" for them, as for any cell off the buildable area.
TEST_F(MapTest, EstablishAndFreeChecksRefuseNumbersNoCellHas)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each pair has one ordinary coordinate, 10, so a refusal can come from the odd one alone, on
    // either axis.
    const Vec2 cells[] = {{-inf, 10}, {10, inf}, {nan, 10}, {10, nan}, {3e9f, 10}, {10, -3e9f}};
    for (const Vec2& c : cells)
    {
        EXPECT_FALSE(map::isCellFree(c)) << c.x << "," << c.y;
        EXPECT_FALSE(map::canEstablishSquare(c, 1)) << c.x << "," << c.y;
        EXPECT_FALSE(map::canEstablishRect(c, Vec2(1, 1))) << c.x << "," << c.y;
    }
    // Here the start is valid and the size is not. Start plus size, such as 10 + 3e9, does not fit
    // an int32_t, so the end cell must be limited before it is compared. The 2 by 2 rectangle at
    // the end shows that the same start is accepted with a normal size.
    const Vec2 sizes[] = {{inf, 1}, {1, inf}, {3e9f, 1}, {1, 3e9f}};
    for (const Vec2& size : sizes)
        EXPECT_FALSE(map::canEstablishRect(Vec2(10, 10), size)) << size.x << "," << size.y;
    EXPECT_TRUE(map::canEstablishRect(Vec2(10, 10), Vec2(2, 2)));
}

TEST_F(MapTest, SettersOutsideTheGridReportAndChangeNothing)
{
    GameLuaObject* object = create("edge", "{isWalkable = false}");
    // A side of 2 from 83 needs column 84, which does not exist. The whole fill is dropped with a
    // single report, so even the valid cell (83, 10) stays empty.
    map::fillCellsWithObject(Vec2(83, 10), 2, object);
    EXPECT_EQ(mAsserts.countExpression("Try to set object from invalid coords!"), 1);
    EXPECT_EQ(cell(83, 10).object, nullptr);
    map::fillCellsWithObject(Vec2(10, 10), 2, nullptr);  // none: nothing happens
    EXPECT_EQ(cell(10, 10).object, nullptr);
    // Plain setters and readers ignore cells outside.
    map::releaseCellsWithObject(Vec2(-5, -5), 3);
    // Releases, weights and readers stay silent outside the grid, unlike the object fill above.
    // The final count of 1 covers the whole test and proves they added no report.
    map::fillCellsWithWeight(Vec2(90, 90), 2, 3.0f, nullptr);
    EXPECT_EQ(map::getObjectAt(-1, 0), nullptr);
    EXPECT_FALSE(map::isCellFree(Vec2(84, 0)));
    EXPECT_EQ(mAsserts.count(), 1u);
}

TEST_F(MapTest, ASpaceGridStartsWithNoUsableCell)
{
    // SetUp already made a ground grid; this call replaces it with a space one.
    PathFinder::create(map::kMapWidth, map::kMapHeight, true);
    Grid* grid = PathFinder::getGrid();
    EXPECT_TRUE(grid->isSpace());
    // Both flags are summed over all 84 by 84 nodes, so a single usable cell would make the total
    // differ from 0.
    int usable = 0;
    for (int y = 0; y < 84; ++y)
        for (int x = 0; x < 84; ++x)
            usable += grid->node(x, y)->walkable + grid->node(x, y)->buildable;
    EXPECT_EQ(usable, 0);
    EXPECT_FALSE(map::canEstablishSquare(Vec2(10, 10), 1));
    // The unequal pair (83, 2) would expose a node lookup that swaps x and y.
    EXPECT_EQ(grid->node(83, 2)->x, 83);
    EXPECT_EQ(grid->node(83, 2)->y, 2);
    // With no grid the establish check must answer no instead of reading one. TearDown calls
    // destroy again, so destroying twice has to work.
    PathFinder::destroy();
    EXPECT_EQ(PathFinder::getGrid(), nullptr);
    EXPECT_FALSE(map::canEstablishSquare(Vec2(10, 10), 1));
}

TEST_F(MapTest, InitMakesTheSceneQueueAndShutdownFreesItAndTheDescription)
{
    EXPECT_TRUE(vary::hasQueue(game_queues::kLuaObjects));
    map::init();  // a second init with no description loaded only finds the queue there
    EXPECT_EQ(mAsserts.countExpression("!gLoadedInfo.isValid()"), 0);
    // The description is loaded between two calls of init. The first repeat, without one, reports
    // nothing; the second finds it loaded and reports once.
    map::loadFromPlist("configs/map.plist", file::stData);
    EXPECT_TRUE(map::getLoadedInfo());
    map::init();
    EXPECT_EQ(mAsserts.countExpression("!gLoadedInfo.isValid()"), 1);
    map::shutdown();
    EXPECT_FALSE(vary::hasQueue(game_queues::kLuaObjects));
    EXPECT_FALSE(map::getLoadedInfo());
    // Brings back the queue that SetUp had made, so TearDown's shutdown runs from the usual state.
    map::init();
}

TEST_F(MapTest, AMissingDescriptionIsLoggedAndLeavesNone)
{
    map::loadFromPlist("configs/absent_map.plist", file::stData);
    EXPECT_EQ(mLogs.count("file not found (configs/absent_map.plist)\n"), 1);
    EXPECT_FALSE(map::getLoadedInfo());
}

TEST_F(MapTest, TheSceneQueueStepsAtItsFixedMinimumAndLongestStep)
{
    // A member that records what the queue passes it.
    struct Probe : Vary
    {
        std::vector<float> steps;
        bool update(float dt) override
        {
            steps.push_back(dt);
            return true;
        }
    } probe;
    // The probe lives on the stack, so it has to leave the queue before the test returns.
    ASSERT_TRUE(vary::add(&probe, game_queues::kLuaObjects));
    // The first 0.004 s is below the 0.01 s minimum and is held back. The next 0.008 s brings the
    // sum to 0.012 s, delivered as one step. The full second that follows gives one step of 0.25
    // s; the rest is not made up in further steps, so the probe sees two in all.
    vary::update(0.004f);  // gathers until 0.01 s
    EXPECT_TRUE(probe.steps.empty());
    vary::update(0.008f);
    vary::update(1.0f);
    vary::remove(&probe);
    ASSERT_EQ(probe.steps.size(), 2u);
    EXPECT_NEAR(probe.steps[0], 0.012f, 1e-6f);
    EXPECT_FLOAT_EQ(probe.steps[1], 0.25f);
}

TEST_F(MapTest, CreateGameObjectAsksTheScriptOnceAndQueuesTheObject)
{
    GameLuaObject* object = map::createGameObject("headquarters");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(takeCalls(), "LuaCreateGameObject headquarters");
    EXPECT_EQ(object->_getQueue(), int32_t(game_queues::kLuaObjects));
    EXPECT_EQ(queueCount(), 1);
    int32_t count = 0;
    EXPECT_EQ(map::getGameObjects(count)[0], object);
    // The script object handed to the script is the scene object; the table it
    // returned is the one its reference designates.
    EXPECT_EQ(eval("return created[1].object:getLuaObj() == created[1]"), "true");
    // The same link is checked from the C++ side: the object's reference is pushed and the table's
    // name read. Clearing the stack afterwards removes both values.
    lua_State* L = luaZyr::getState();
    luaZyr::pushRegistryRef(L, object->getLuaObj());
    lua_getfield(L, -1, "name");
    EXPECT_STREQ(lua_tostring(L, -1), "headquarters");
    lua_settop(L, 0);

    // From the script, the same through "createGameObject".
    EXPECT_EQ(eval("local o = createGameObject('mine') return o:getSize()"), "1");
    // The object made directly and the one made from the script share the queue.
    EXPECT_EQ(queueCount(), 2);
}

TEST_F(MapTest, TheScriptsAnswerIsReadAsARegistryNumberOrAsAnObject)
{
    lua_State* L = luaZyr::getState();
    lua_newtable(L);
    lua_pushstring(L, "premade");
    lua_setfield(L, -2, "name");
    // The reference keeps the table alive once the stack is cleared. Its number goes into the
    // script's numberRef, which LuaCreateGameObject returns while returnAs is "number".
    const int32_t premade = luaZyr::makeRegistryRef(L, -1);
    lua_settop(L, 0);
    eval("numberRef = " + std::to_string(premade) + " returnAs = 'number'");
    GameLuaObject* byNumber = map::createGameObject("a");
    ASSERT_NE(byNumber, nullptr);
    // A number is taken as an existing reference and stored unchanged; no new reference is made
    // for it.
    EXPECT_EQ(byNumber->getLuaObj(), premade);

    eval("returnAs = 'table'");
    GameLuaObject* byTable = map::createGameObject("b");
    ASSERT_NE(byTable, nullptr);
    EXPECT_GE(byTable->getLuaObj(), 1);
    EXPECT_NE(byTable->getLuaObj(), premade);
    // The same table always gets the same reference.
    lua_rawgeti(L, LUA_REGISTRYINDEX, byTable->getLuaObj());
    EXPECT_EQ(luaZyr::makeRegistryRef(L, -1), byTable->getLuaObj());
    lua_settop(L, 0);

    eval("returnAs = 'nothing'");
    GameLuaObject* none = map::createGameObject("c");
    ASSERT_NE(none, nullptr);
    // A script that returns nothing still yields a scene object. Its reference is -1, which users
    // of getLuaObj must expect.
    EXPECT_EQ(none->getLuaObj(), -1);
}

TEST_F(MapTest, AnObjectTheQueueRefusesIsReportedDestroyedAndNil)
{
    // Shutting the map down removes the queue, so adding the new object must fail. The script has
    // been asked by then, so its table receives destroy before createGameObject answers nil.
    map::shutdown();
    EXPECT_EQ(eval("return createGameObject('lost')"), "nil");
    EXPECT_EQ(mAsserts.countExpression("res"), 1);
    EXPECT_EQ(takeCalls(), "LuaCreateGameObject lost|lost:destroy");
    map::init();
}

TEST_F(MapTest, BindingHandsTheBuildingToTheScriptUnderItsClass)
{
    ASSERT_TRUE(loadOwnBase());
    gameAPI::StarBase& base = gameAPI::profile::getStarBaseRef();
    const std::vector<gameAPI::Building*>* hqs = base.getBuildingsOfType(0);
    ASSERT_TRUE(hqs && !hqs->empty());
    GameLuaObject* object = create("headquarters");
    ASSERT_EQ(
        eval("function Obj.setStarbaseObjectAPI(self, b) note('api ' .. tostring(getmetatable(b) == Headquarters) "
             ".. ' ' .. b:getBuildingType()) end"),
        "nil");
    map::bindBuilding(object, hqs->front());
    EXPECT_EQ(takeCalls(), "api true 0");
    EXPECT_EQ(eval("return type(created[1].object)"), "userdata");

    // A type without a class of its own is refused.
    struct Unknown : gameAPI::Building
    {
        Unknown(gameAPI::StarBase* b) : Building(13, 1, b, false) {}
    } unknown(&base);
    map::bindBuilding(object, &unknown);
    EXPECT_EQ(mAsserts.countExpression("Unknown building type!"), 1);
    // The refusal comes before the script is called, so the object does not receive a building it
    // has no class for.
    EXPECT_EQ(takeCalls(), "");
}

// Adds a loaded map description and named materials to the map fixture, because tiles are made
// from both. Each test registers just the materials it wants the map to find, then creates the
// tiles and reads the sprites back. The fixture holds a reference to each texture and material
// until TearDown.
class MapTilesTest : public MapTest
{
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        map::loadFromPlist("configs/map.plist", file::stData);
    }
    void TearDown() override
    {
        // Sprites use the materials and materials use the textures, so they go in that order, and
        // all of them before the base class takes the engine down.
        map::destroySprites();
        for (Material* m : mMaterials)
            m->release();
        for (Texture* t : mTextures)
            t->release();
        MapTest::TearDown();
    }
    void makeMaterial(const std::string& name)
    {
        // The 8 by 4 size is what the ground tiles are later expected to have, as a tile takes its
        // size from its material.
        Texture* texture = Texture::create(Texture::fmt8888, 8, 4, 0xff00ff00u, nullptr);
        mTextures.push_back(texture);
        mMaterials.push_back(Material::create(texture, name.c_str(), nullptr));
    }
    std::vector<Material*> mMaterials;
    std::vector<Texture*> mTextures;
};

TEST_F(MapTilesTest, GroundTilesUseTheKindsPrefixLayerAndPlaces)
{
    for (int i = 0; i < 6; ++i)
        makeMaterial("winter_map_tile_" + std::to_string(i));
    EXPECT_EQ(eval("return map_createSprites(2)"), "true");
    const std::vector<Sprite*>& tiles = map::getTileSprites();
    ASSERT_EQ(tiles.size(), 6u);
    // Tile i stands at column i % 3 and row i / 3, 2048 apart: tile 4 is at (2048, 2048). The
    // spacing does not depend on the small test textures.
    const Vec2 places[] = {{0, 0}, {2048, 0}, {4096, 0}, {0, 2048}, {2048, 2048}, {4096, 2048}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(tiles[i]->getMaterial(), mMaterials[i]);
        EXPECT_EQ(tiles[i]->getLayer(), -4000);
        EXPECT_EQ(tiles[i]->getPosition(), places[i]);
        EXPECT_EQ(tiles[i]->getSize(), Vec2(8, 4));
        EXPECT_TRUE(tiles[i]->isKeptByOwner());  // the map's to destroy, not a script's
    }
    EXPECT_EQ(eval("return map_createSprites(2)"), "false");
    EXPECT_EQ(mAsserts.countExpression("Map sprites already created!"), 1);
    // The old tiles have to go first; otherwise the next call would stop at "already created" and
    // not reach the check of the kind.
    eval("map_destroySprites()");
    EXPECT_TRUE(map::getTileSprites().empty());
    EXPECT_EQ(eval("return map_createSprites(6)"), "false");
    EXPECT_EQ(mAsserts.countExpression("Invalid map sprites type!"), 1);
}

TEST_F(MapTilesTest, AMissingTileIsReportedAndTheOthersStillCome)
{
    // Index 3 is left out. The result is false although five tiles exist, so a caller must still
    // destroy the sprites after a failure.
    for (int i : {0, 1, 2, 4, 5})
        makeMaterial("lava_map_tile_" + std::to_string(i));
    EXPECT_FALSE(map::createTileSprites(3));
    EXPECT_EQ(mAsserts.countExpression("tileMat"), 1);
    EXPECT_EQ(map::getTileSprites().size(), 5u);
}

TEST_F(MapTilesTest, TheSpaceTileFillsTheScreenAndFollowsItsSize)
{
    makeMaterial("space_map_tile_0");
    ASSERT_TRUE(map::createTileSprites(5));
    ASSERT_EQ(map::getTileSprites().size(), 1u);
    Sprite* tile = map::getTileSprites()[0];
    EXPECT_EQ(tile->getLayer(), -4001);
    EXPECT_TRUE(tile->getFlags() & SPRITE_FLAG_SCREEN_SPACE);
    const Vec2 screen = Render::get()->getScreenSize();
    // The larger ratio wins, so the tile covers the screen on both axes. For a screen of 1014 by
    // 1200 the ratios are 0.5 and 1, which gives a tile of 2028 by 2048. The height ratio is taken
    // against 1200 while the tile's own height is 2048.
    const float scale = std::max(screen.x / 2028.0f, screen.y / 1200.0f);
    EXPECT_FLOAT_EQ(tile->getSize().x, 2028.0f * scale);
    EXPECT_FLOAT_EQ(tile->getSize().y, 2048.0f * scale);
}

// The ground under the loaded base is its chosen surface; a space base
// always shows space, whatever the record chose.
TEST_F(MapTilesTest, TheBasesTilesFollowItsSurfaceForLoad)
{
    // All four prefixes get a full set, so a wrongly chosen surface would still find its materials
    // and show up as a wrong name, not as a missing tile.
    for (const char* prefix : {"", "crystals_", "winter_", "space_"})
        for (int i = 0; i < 6; ++i)
            makeMaterial(std::string(prefix) + "map_tile_" + std::to_string(i));
    struct Case
    {
        const char* what;
        int32_t background;  // -1: none recorded
        bool space;
        const char* firstTile;
        size_t tiles;
    };
    const Case cases[] = {
        {"no surface recorded", -1, false, "map_tile_0", 6},
        {"winter", 2, false, "winter_map_tile_0", 6},
        {"crystals", 1, false, "crystals_map_tile_0", 6},
        {"a space base with winter chosen", 2, true, "space_map_tile_0", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* record = mProfile.mutable_star_base();
        // The cases share one record, so the surface chosen by the case before must be cleared.
        // Otherwise "no surface recorded" would hold just because it comes first.
        record->clear_background_id();
        if (c.background >= 0)
        {
            record->set_background_id(uint32_t(c.background));
            record->add_purchased_backgrounds(uint32_t(c.background));
        }
        record->set_is_space_base(c.space);
        ASSERT_TRUE(loadOwnBase());
        ASSERT_TRUE(map::createSprites());
        const std::vector<Sprite*>& tiles = map::getTileSprites();
        ASSERT_EQ(tiles.size(), c.tiles);
        EXPECT_STREQ(tiles[0]->getMaterial()->getName(), c.firstTile);
        // The last tile's name is the first one's with its final digit replaced:
        // "winter_map_tile_0" becomes "winter_map_tile_5". Space has one tile, so there the last
        // is the first.
        EXPECT_STREQ(tiles.back()->getMaterial()->getName(),
                     c.tiles == 1 ? c.firstTile : (std::string(c.firstTile, strlen(c.firstTile) - 1) + "5").c_str());
        // Creation is refused while tiles exist, so each case removes its own before the next.
        map::destroySprites();
        idle::shutdown();
    }
}

TEST_F(MapTilesTest, WithoutADescriptionNoTileIsMade)
{
    // Shutdown drops the description this fixture's SetUp loaded, and init brings back the queue
    // but not the description. The material is present, so the missing description alone explains
    // the failure.
    map::shutdown();
    map::init();
    makeMaterial("map_tile_0");
    EXPECT_FALSE(map::createSprites());
    EXPECT_EQ(mAsserts.countExpression("gLoadedInfo.isValid()"), 1);
    EXPECT_TRUE(map::getTileSprites().empty());
}
}  // namespace

namespace
{
using namespace qor_test;

// The host's scene-ready step that makes the buildings' map objects.
void runSceneStep(const char* name)
{
    // Steps are matched by name. A name that matches none runs nothing and reports nothing, so the
    // caller's expectations have to catch it.
    const root::StepList steps = game::sceneLoadedSteps();
    for (uint32_t i = 0; i < steps.count; ++i)
        if (std::string(steps.steps[i].name) == name)
            steps.steps[i].run();
}

TEST_F(MapTest, EveryBuildingGetsItsMapObjectInTypeOrderAndOneThatCannotStandIsRemoved)
{
    ASSERT_TRUE(loadOwnBase());
    gameAPI::StarBase& base = gameAPI::profile::getStarBaseRef();
    // The fixture's buildings in a row along the area's first cells.
    float x = 6;
    for (int32_t type = 0; type <= 36; ++type)
        if (const auto* list = base.getBuildingsOfType(type))
            for (gameAPI::Building* b : *list)
            {
                // Starts ten cells apart keep the row free of overlaps: 6, 16, 26 and so on, with
                // y fixed at 6.
                b->setMapPosition(Vec2(x, 6));
                x += 10;
            }
    // x is now one step past the last building. A value of 66 means six buildings, the last
    // starting at 56, well short of the area's last cell, 77.
    ASSERT_LE(x, 70);
    // Cells taken before the walk: a mine placed on them cannot stand, the
    // walk goes on with the one after it.
    GameLuaObject* blocker = create("blocker", "{isWalkable = false}");
    // The blocker takes cells 60 to 65 on both axes. A mine's side is 6, so the one at (62, 62)
    // overlaps it, while the one at (60, 70) covers rows 70 to 75 and stays clear. Both lie inside
    // the area, so the overlap is the sole reason for a refusal.
    map::fillCellsWithObject(Vec2(60, 60), 6, blocker);
    gameAPI::Building* overlapping = gameAPI::Building::create(2, 0, &base);
    gameAPI::Building* after = gameAPI::Building::create(2, 0, &base);
    ASSERT_TRUE(overlapping && after);
    overlapping->setMapPosition(Vec2(62, 62));
    after->setMapPosition(Vec2(60, 70));
    // Counted with both new mines in place, so the step must lower it by exactly one.
    const size_t minesBefore = base.getBuildingsOfType(2)->size();
    runSceneStep("map objects");

    EXPECT_EQ(base.getBuildingsOfType(2)->size(), minesBefore - 1);
    for (gameAPI::Building* b : *base.getBuildingsOfType(2))
        EXPECT_NE(b->getPosition(), Vec2(62, 62));
    EXPECT_EQ(mLogs.count("titan_mine cannot establish (62:62, 6)\n"), 1);
    const std::string calls = takeCalls();
    // Types in ascending order, each object set up then established.
    EXPECT_EQ(calls.find("blocker:isWalkable|LuaCreateGameObject headquarters|headquarters:setStarbaseObjectAPI"), 0u)
        << calls;
    // The calls are joined in order, so finding this text proves that establishHere comes directly
    // after setupWithAPI.
    EXPECT_NE(calls.find("headquarters:setupWithAPI|headquarters:establishHere"), std::string::npos) << calls;
    EXPECT_LT(calls.find("headquarters"), calls.find("titan_mine"));
    // The refused mine had already received a script object, which has to be destroyed along with
    // the building.
    EXPECT_NE(calls.find("titan_mine:destroy"), std::string::npos);
    int32_t established = 0;
    // Searching on from at + 1 counts every occurrence. The total below is taken after the
    // removal, so equality means each remaining building was established once on average and the
    // refused one adds no extra call.
    for (size_t at = calls.find(":establishHere"); at != std::string::npos; at = calls.find(":establishHere", at + 1))
        ++established;
    int32_t total = 0;
    for (int32_t type = 0; type <= 36; ++type)
        if (const auto* list = base.getBuildingsOfType(type))
            total += int32_t(list->size());
    EXPECT_EQ(established, total);
    // The refused mine's scene object must have left the queue too, or the count would be one
    // higher.
    EXPECT_EQ(queueCount(), total + 1);  // and the blocker
}
}  // namespace

// ---- Space platforms ----

namespace
{
// Does the same as cell above under another name: unnamed namespaces in one source file are a
// single namespace, so a second cell with these parameters would clash. It also leaves the name
// free for a local variable in the tests below.
GridNode& cell_(int32_t x, int32_t y)
{
    return *PathFinder::getGrid()->node(x, y);
}

// Runs the map on a space grid, where no cell is usable until a platform is put on it. proxy makes
// a scene object that counts as a platform through its script's answers, with no building behind
// it; placed also enters it in the grid. Both give the object its logic, size and position before
// the map is asked about it.
class MapPlatformsTest : public MapTest
{
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        // The base SetUp has just made a ground grid, so it is swapped here. The inherited
        // TearDown destroys whichever grid is current.
        PathFinder::destroy();
        PathFinder::create(map::kMapWidth, map::kMapHeight, true);
    }

    // A platform proxy of the scripts at `at`.
    GameLuaObject* proxy(const std::string& name, const Vec2& at)
    {
        GameLuaObject* object = create(name, "{isProxy = true, getType = 'space_platform'}");
        object->setLogic(BuildingUpdateLogic::create(object->getGamePosition()));
        object->getGamePosition()->setSize(kSide);
        object->getGamePosition()->setPosition(at);
        return object;
    }
    GameLuaObject* placed(const std::string& name, const Vec2& at)
    {
        GameLuaObject* object = proxy(name, at);
        map::fillCellsWithSpacePlatform(at, kSide, object);
        return object;
    }

    static constexpr int32_t kSide = 10;  // the platform's footprint
};

TEST_F(MapPlatformsTest, APlatformStaysInsideTheAreaOffOtherPlatformsAndJoinsThemSideToSide)
{
    // Ties the side used throughout these tests to the game's own footprint; a change there fails
    // here first.
    ASSERT_EQ(gameAPI::Building::getSizeOnMap(gameAPI::buildings::btSpacePlatform), kSide);
    struct Case
    {
        const char* name;
        Vec2 cell;
        bool alone, joined;  // without, with the connection check
    };
    // One platform stands at (16, 16).
    placed("first", Vec2(16, 16));
    // The first platform covers 16 to 25 on both axes. (25, 25) shares one cell with it and fails.
    // (26, 25) touches its side along row 25 and joins, while (26, 26) meets it at a corner alone,
    // which is no connection. At the area's edge, 68 + 9 = 77 is the last start that fits.
    const Case cases[] = {
        {"before the area", {5, 30}, false, false},
        {"the area's first cell", {6, 30}, true, false},
        {"its last cells", {68, 30}, true, false},
        {"past them", {69, 30}, false, false},
        {"on the platform", {16, 16}, false, false},
        {"a corner on it", {25, 25}, false, false},
        {"beside it", {26, 16}, true, true},
        {"beside it, shifted by less than a side", {26, 25}, true, true},
        {"diagonally beside it", {26, 26}, true, false},
        {"below it", {16, 26}, true, true},
        {"two sides away", {36, 16}, true, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(map::canEstablishPlatform(c.cell, kSide, false), c.alone) << c.name;
        EXPECT_EQ(map::canEstablishPlatform(c.cell, kSide, true), c.joined) << c.name;
    }
    // With two apart, a new one must join both.
    placed("second", Vec2(36, 16));
    // A platform at (26, 16) covers columns 26 to 35 and touches both neighbours. One at (16, 26)
    // touches the first but leaves the second apart, so the joined check refuses it.
    EXPECT_TRUE(map::canEstablishPlatform(Vec2(26, 16), kSide, true));
    EXPECT_FALSE(map::canEstablishPlatform(Vec2(16, 26), kSide, true));
    const std::vector<Vec2> platforms = map::getPlatforms();
    ASSERT_EQ(platforms.size(), 2u);
    EXPECT_EQ(platforms[0], Vec2(16, 16));
    EXPECT_EQ(platforms[1], Vec2(36, 16));
    // The script's own check is the joined one.
    EXPECT_EQ(eval("return tostring(checkEstablishPlatformHere({x = 26, y = 16}, 10)) .. ' ' .. "
                   "tostring(checkEstablishPlatformHere({x = 16, y = 26}, 10))"),
              "true false");
}

TEST_F(MapPlatformsTest, TheCellsOfAPlatformAreUsableOnceItIsBuiltAndEmptyAgainOnRelease)
{
    auto* record = mProfile.mutable_star_base();
    record->set_is_space_base(true);
    for (auto [uid, building] : {std::pair{800u, false}, std::pair{801u, true}})
    {
        auto* tile = record->add_space_tiles();
        tile->set_uid(uid);
        // Recorded positions are server coordinates, two less than map cells: 14 and 24 stand for
        // the cells 16 and 26 used below.
        tile->mutable_position()->set_x(int32_t(uid - 800) * kSide + 14);
        tile->mutable_position()->set_y(14);
        if (building)
        {
            // One of ten time units has passed, so tile 801 loads as still under construction.
            auto* data = tile->mutable_build_process()->mutable_process_data();
            data->set_passed_time(1);
            data->set_total_time(10);
            data->set_end_time(0);
        }
    }
    ASSERT_TRUE(loadOwnBase());
    for (uint32_t uid : {800u, 801u})
    {
        // No script answers are set here, so the recorder says false to everything. The object
        // counts as a platform through the building its logic finds by UID, which is why the UID
        // is set on the logic.
        GameLuaObject* object = create("space_platform");
        auto logic = BuildingUpdateLogic::create(object->getGamePosition());
        logic->setBuildingUID(uid);
        object->setLogic(std::move(logic));
        ASSERT_TRUE(object->isSpacePlatform()) << uid;
        const Vec2 cell(float(uid - 800) * kSide + 16, 16);
        map::fillCellsWithSpacePlatform(cell, kSide, object);
        // Takes a cell well inside each footprint: column 20 lies in 16 to 25, column 30 in 26 to
        // 35.
        const GridNode& node = cell.x == 16 ? cell_(20, 20) : cell_(30, 20);
        EXPECT_EQ(node.spacePlatform, object) << uid;
        // Built (level 1) it carries units and buildings; being built (level 0) not yet.
        EXPECT_EQ(node.walkable, uid == 800 ? 1 : 0) << uid;
        EXPECT_EQ(node.buildable, uid == 800 ? 1 : 0) << uid;
    }
    EXPECT_EQ(eval("return tostring(map_getSpacePlatformAt({x = 20, y = 20}) ~= nil)"), "true");
    // A plain object is no platform; a platform's cells are not taken twice.
    GameLuaObject* plain = create("plain");
    plain->setLogic(BuildingUpdateLogic::create(plain->getGamePosition()));
    map::fillCellsWithSpacePlatform(Vec2(40, 40), kSide, plain);
    EXPECT_EQ(mAsserts.countExpression("Try to fill cells with object!"), 1);
    // Columns 20 to 29 overlap both platforms already standing. The number of reports is not
    // fixed, so at least one is asked for; what matters is that the old owner stays.
    GameLuaObject* other = proxy("other", Vec2(20, 16));
    map::fillCellsWithSpacePlatform(Vec2(20, 16), kSide, other);
    EXPECT_GE(mAsserts.countExpression("Try to move space platform to seized cell!"), 1);
    EXPECT_NE(cell_(20, 20).spacePlatform, other);

    map::releaseCellsWithSpacePlatform(Vec2(16, 16), kSide);
    EXPECT_EQ(cell_(20, 20).spacePlatform, nullptr);
    // On a space grid a release returns the cells to empty space, so walkable goes to 0, where
    // releasing a ground object sets it to 1.
    EXPECT_EQ(cell_(20, 20).walkable, 0);
    // Unlike getObjectAt, which is silent outside the grid, this reader reports the bad
    // coordinates as well as returning null.
    EXPECT_EQ(map::getSpacePlatformAt(84, 10), nullptr);
    EXPECT_EQ(mAsserts.countExpression("Try to get space platform from invalid coords!"), 1);
}

TEST_F(MapPlatformsTest, TheSpaceFormGetsItsPlatformsThenTheSpaceBuildingsAndNothingOfTheGround)
{
    auto* record = mProfile.mutable_star_base();
    record->set_is_space_base(true);
    auto* tile = record->add_space_tiles();
    tile->set_uid(800);
    tile->mutable_position()->set_x(14);
    tile->mutable_position()->set_y(14);
    auto* outside = record->add_space_tiles();
    outside->set_uid(801);
    // Server 70 is cell 72, and a side of 10 would reach 81, past the last buildable cell, 77.
    outside->mutable_position()->set_x(70);
    outside->mutable_position()->set_y(14);
    ASSERT_TRUE(loadOwnBase());
    gameAPI::StarBase& base = gameAPI::profile::getStarBaseRef();
    gameAPI::Building* generator = gameAPI::Building::create(gameAPI::buildings::btGenerator_TT_am, 0, &base);
    ASSERT_NE(generator, nullptr);
    // (18, 18) lies on platform 800, which covers 16 to 25. Space cells become buildable once a
    // platform is there, so the generator can stand only if the platforms are handled first.
    generator->setMapPosition(Vec2(18, 18));
    const int32_t groundBefore = base.getBuildingsCount(gameAPI::buildings::btHeadquarters);
    runSceneStep("map objects");
    const std::string calls = takeCalls();
    EXPECT_EQ(calls.find("LuaCreateGameObject space_platform"), 0u) << calls;
    EXPECT_LT(calls.find("space_platform:establishHere"), calls.find("space_sb_antimatter_generator_tt")) << calls;
    EXPECT_EQ(calls.find("LuaCreateGameObject headquarters"), std::string::npos) << calls;
    // The platform past the area's last cell leaves the base.
    EXPECT_EQ(base.getBuildingByUID(801), nullptr);
    EXPECT_NE(base.getBuildingByUID(800), nullptr);
    EXPECT_EQ(mLogs.count("space_platform cannot establish (72:16, 10)"), 1);
    // The headquarters gets no map object in the space form, yet it stays in the base. Skipping a
    // ground building is not the same as removing one that cannot stand.
    EXPECT_EQ(base.getBuildingsCount(gameAPI::buildings::btHeadquarters), groundBefore);
}
}  // namespace
